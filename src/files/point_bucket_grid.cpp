// Point bucket grid: cells chained newest first, nearest-point search over
// shells of cells around the query's cell, pruned by the distance from the
// query to each cell's box.
#include "files/point_bucket_grid.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

#include "quorvane/types.h"
#include "quorvane_stubs.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Number of cells along the axes from the extents, as the construction rule
// says: cubic cells of edge s = (product of the positive extents / n)^(1/k),
// k the number of such axes, then shrunk by 0.75 while the product exceeds
// 1.3 n. Taking only the positive extents keeps a flat box (a planar
// surface) spread over many cells instead of one.
void cell_counts(const double extent[3], int32_t n, int32_t counts[3]) {
    counts[0] = counts[1] = counts[2] = 1;
    int positive = 0;
    double product = 1.0, log_sum = 0.0;
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(extent[a]) || extent[a] < 0.0) return;  // one cell
        if (extent[a] > 0.0) {
            ++positive;
            product *= extent[a];
            log_sum += std::log(extent[a]);
        }
    }
    if (positive == 0) return;
    double s = 0.0;
    const double per_cell = product / n;
    if (std::isnormal(per_cell)) {
        s = positive == 3 ? std::pow(per_cell, 1.0 / 3.0)
                          : std::pow(per_cell, 1.0 / positive);
    } else {
        s = std::exp((log_sum - std::log(static_cast<double>(n))) / positive);
    }
    if (!(s > 0.0) || !std::isfinite(s)) s = 1.0;
    double f[3];
    for (int a = 0; a < 3; ++a) {
        f[a] = extent[a] > 0.0 ? extent[a] / s : 1.0;
        if (!(f[a] >= 1.0)) f[a] = 1.0;
    }
    const double limit = 1.3 * n;
    while (f[0] * f[1] * f[2] > limit) {
        for (double& v : f) {
            v *= 0.75;
            if (v < 1.0) v = 1.0;
            if (v > n) v = n;
        }
    }
    for (int a = 0; a < 3; ++a) counts[a] = static_cast<int32_t>(f[a]);
}

// Cell index along one axis: truncation of (x - origin) / d, a NaN or a value
// outside the int range taken as the lowest, then clamped to 0..n-1.
int32_t axis_cell(double x, double origin, double d, int32_t n) {
    const double q = (x - origin) / d;
    int32_t c = INT32_MIN;
    if (q == q && q > -2147483649.0 && q < 2147483648.0) c = static_cast<int32_t>(q);
    if (c < 0) c = 0;
    if (c > n - 1) c = n - 1;
    return c;
}

int32_t grow_entries(point_bucket_grid* g, int32_t m) {
    void* next = quorvane_realloc(g->next, (static_cast<uint64_t>(m) + 1) * sizeof(int32_t));
    if (!next) return QUORVANE_STATUS_NO_MEMORY;
    g->next = static_cast<int32_t*>(next);
    g->next[0] = 0;
    void* ids = quorvane_realloc(g->ids, (static_cast<uint64_t>(m) + 1) * sizeof(int32_t));
    if (!ids) return QUORVANE_STATUS_NO_MEMORY;
    g->ids = static_cast<int32_t*>(ids);
    g->capacity = m;
    return 0;
}

struct search {
    const point_bucket_grid* g;
    const double* q;
    point_distance_callback fn;
    void* user_data;
    double best_d;
    int32_t best_id = -1;
    double pad[3];

    // Walks one cell's chain; false when the callback fails.
    bool scan(int32_t cell) {
        for (int32_t e = g->heads[cell]; e != 0; e = g->next[e]) {
            double d = 0.0;
            const int32_t id = g->ids[e];
            if (fn(q, id, &d, user_data) != 0) return false;
            if (d < best_d || (best_id != -1 && d == best_d && id < best_id)) {
                best_d = d;
                best_id = id;
            }
        }
        return true;
    }

    // Squared distance along axis a from the query to the slab of cells
    // with index idx, the border cells reaching to infinity (points outside
    // the box are stored there) and every side padded for the rounding of the
    // cell assignment. The distance to a cell's box is the sum over its axes.
    double gap(int a, int32_t idx) const {
        const int32_t n = a == 0 ? g->nx : a == 1 ? g->ny : g->nz;
        const double d = a == 0 ? g->dx : a == 1 ? g->dy : g->dz;
        const double lo = idx == 0 ? -kInfinity : g->origin[a] + idx * d - pad[a];
        const double hi = idx == n - 1 ? kInfinity : g->origin[a] + (idx + 1) * d + pad[a];
        const double t = q[a] < lo ? lo - q[a] : q[a] > hi ? q[a] - hi : 0.0;
        return t * t;
    }

    // Scans the cells of one face of a shell: axis a at index fixed, the two
    // other axes (in increasing order) over [lo1, hi1] x [lo2, hi2]; only the
    // cells whose box may hold a point at the best distance or nearer, which
    // set *any. False when the callback fails.
    bool face(int a, int32_t fixed, int32_t lo1, int32_t hi1, int32_t lo2, int32_t hi2, bool* any) {
        const int b1 = a == 0 ? 1 : 0, b2 = a == 2 ? 1 : 2;
        const double ga = gap(a, fixed);
        if (!(ga <= best_d)) return true;
        int32_t idx[3];
        idx[a] = fixed;
        for (int32_t u = lo1; u <= hi1; ++u) {
            const double gu = ga + gap(b1, u);
            if (!(gu <= best_d)) continue;
            idx[b1] = u;
            for (int32_t w = lo2; w <= hi2; ++w) {
                if (!(gu + gap(b2, w) <= best_d)) continue;
                idx[b2] = w;
                *any = true;
                if (!scan((idx[0] * g->ny + idx[1]) * g->nz + idx[2])) return false;
            }
        }
        return true;
    }
};

}  // namespace

point_bucket_grid* point_bucket_grid_new(const double min[3], const double max[3],
                                         int32_t target_cells, int32_t capacity) {
    if (target_cells < 1) return nullptr;
    if (target_cells > point_bucket_grid_max_cells) target_cells = point_bucket_grid_max_cells;
    auto* g = static_cast<point_bucket_grid*>(quorvane_calloc(1, sizeof(point_bucket_grid)));
    if (!g) return nullptr;
    const double extent[3] = {max[0] - min[0], max[1] - min[1], max[2] - min[2]};
    int32_t counts[3];
    cell_counts(extent, target_cells, counts);
    bool finite = true;
    for (int a = 0; a < 3; ++a) finite = finite && std::isfinite(extent[a]) && extent[a] >= 0.0;
    g->nx = counts[0];
    g->ny = counts[1];
    g->nz = counts[2];
    // One cell and no cell size for a box that is not finite: every point
    // then falls into cell 0.
    g->dx = finite ? extent[0] / g->nx : 0.0;
    g->dy = finite ? extent[1] / g->ny : 0.0;
    g->dz = finite ? extent[2] / g->nz : 0.0;
    for (int a = 0; a < 3; ++a) g->origin[a] = finite ? min[a] : 0.0;
    const int64_t cells = static_cast<int64_t>(g->nx) * g->ny * g->nz;
    g->cell_count = static_cast<int32_t>(cells);
    g->heads = static_cast<int32_t*>(quorvane_calloc(static_cast<uint64_t>(cells), sizeof(int32_t)));
    if (!g->heads || grow_entries(g, capacity > 2 ? capacity : 2) != 0) {
        point_bucket_grid_free(g);
        return nullptr;
    }
    return g;
}

void point_bucket_grid_free(point_bucket_grid* grid) {
    if (!grid) return;
    quorvane_free(grid->heads);
    quorvane_free(grid->next);
    quorvane_free(grid->ids);
    quorvane_free(grid);
}

int32_t point_bucket_grid_resize(point_bucket_grid* grid, int32_t m) {
    if (!grid) return QUORVANE_STATUS_ERROR;
    if (m == grid->capacity) return 0;
    if (m < grid->count) return QUORVANE_STATUS_ERROR;
    if (m > 0) return grow_entries(grid, m);
    quorvane_free(grid->next);
    quorvane_free(grid->ids);
    grid->next = grid->ids = nullptr;
    grid->capacity = m;
    return 0;
}

int32_t point_bucket_grid_insert(point_bucket_grid* grid, const double p[3], int32_t id) {
    if (!grid) return QUORVANE_STATUS_ERROR;
    const int32_t i = axis_cell(p[0], grid->origin[0], grid->dx, grid->nx);
    const int32_t j = axis_cell(p[1], grid->origin[1], grid->dy, grid->ny);
    const int32_t k = axis_cell(p[2], grid->origin[2], grid->dz, grid->nz);
    const int32_t c = (i * grid->ny + j) * grid->nz + k;
    if (grid->count >= grid->capacity) {
        const int64_t cap = grid->capacity;
        int64_t grown = static_cast<int64_t>(1.2 * static_cast<double>(cap));
        if (grown < cap + 21) grown = cap + 21;
        if (grown > INT32_MAX - 1) grown = INT32_MAX - 1;
        if (grown <= grid->count || grow_entries(grid, static_cast<int32_t>(grown)) != 0)
            return QUORVANE_STATUS_NO_MEMORY;
    }
    const int32_t e = ++grid->count;
    grid->ids[e] = id;
    grid->next[e] = grid->heads[c];
    grid->heads[c] = e;
    return 0;
}

int32_t point_bucket_grid_find_nearest(const point_bucket_grid* grid, const double query[3],
                                       double bound, int32_t* found, int32_t* nearest_id,
                                       double* squared_distance, point_distance_callback fn,
                                       void* user_data) {
    *found = 0;
    if (!grid || !fn) return QUORVANE_STATUS_ERROR;
    search s{grid, query, fn, user_data, bound < 0.0 ? kInfinity : bound, -1, {0, 0, 0}};
    const double d[3] = {grid->dx, grid->dy, grid->dz};
    for (int a = 0; a < 3; ++a) {
        // A few units in the last place of the box's coordinates, and a
        // sliver of the cell: more than the rounding of (x - origin) / d.
        const double span = std::fabs(grid->origin[a]) + std::fabs(d[a]) * 4.0;
        s.pad[a] = 8.0 * DBL_EPSILON * span + 1e-9 * d[a];
    }
    const int32_t ci = axis_cell(query[0], grid->origin[0], grid->dx, grid->nx);
    const int32_t cj = axis_cell(query[1], grid->origin[1], grid->dy, grid->ny);
    const int32_t ck = axis_cell(query[2], grid->origin[2], grid->dz, grid->nz);
    if (!s.scan((ci * grid->ny + cj) * grid->nz + ck)) return QUORVANE_STATUS_ERROR;
    const int32_t nx = grid->nx, ny = grid->ny, nz = grid->nz;
    auto lo = [](int32_t c, int32_t r) { return c - r > 0 ? c - r : 0; };
    auto hi = [](int32_t c, int32_t r, int32_t n) { return c + r < n - 1 ? c + r : n - 1; };
    for (int64_t r64 = 1;; ++r64) {
        // Beyond every border no shell has a cell.
        if (r64 > nx && r64 > ny && r64 > nz) break;
        const int32_t r = static_cast<int32_t>(r64);
        bool any = false;
        // The six faces of the shell, each cell once: x faces whole, y faces
        // without their x edges, z faces without their x and y edges.
        for (int side = 0; side < 2; ++side) {
            const int32_t i = side == 0 ? ci - r : ci + r;
            if (i >= 0 && i < nx && !s.face(0, i, lo(cj, r), hi(cj, r, ny), lo(ck, r), hi(ck, r, nz), &any))
                return QUORVANE_STATUS_ERROR;
        }
        for (int side = 0; side < 2; ++side) {
            const int32_t j = side == 0 ? cj - r : cj + r;
            if (j >= 0 && j < ny &&
                !s.face(1, j, lo(ci, r - 1), hi(ci, r - 1, nx), lo(ck, r), hi(ck, r, nz), &any))
                return QUORVANE_STATUS_ERROR;
        }
        for (int side = 0; side < 2; ++side) {
            const int32_t k = side == 0 ? ck - r : ck + r;
            if (k >= 0 && k < nz &&
                !s.face(2, k, lo(ci, r - 1), hi(ci, r - 1, nx), lo(cj, r - 1), hi(cj, r - 1, ny), &any))
                return QUORVANE_STATUS_ERROR;
        }
        if (!any) break;
    }
    *found = s.best_id != -1 ? 1 : 0;
    *nearest_id = s.best_id;
    *squared_distance = s.best_d;
    return 0;
}

double point_segment_distance_squared(const double p[3], const double a[3], const double b[3],
                                      double* t) {
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double t0 = (p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1] + (p[2] - a[2]) * ab[2];
    *t = t0;
    auto squared = [p](const double x[3]) {
        const double u = x[0] - p[0], v = x[1] - p[1], w = x[2] - p[2];
        return u * u + v * v + w * w;
    };
    if (t0 <= 0.0) {
        *t = 0.0;
        return squared(a);
    }
    const double length = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    if (t0 >= length || length <= 0.0) {
        *t = 1.0;
        return squared(b);
    }
    const double u = t0 / length;
    *t = u;
    const double c[3] = {a[0] + u * ab[0], a[1] + u * ab[1], a[2] + u * ab[2]};
    return squared(c);
}
