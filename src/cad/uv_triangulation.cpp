// The uv-domain triangulation kernel: normalisation, bucket grid, point
// location, Bowyer-Watson insertion, boundary recovery by flips, region
// marking and compaction.
#include "cad/uv_triangulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/containers/hash_container_generic.h"
#include "quorvane_stubs.h"

namespace {

// Weights from -1e-4 to 1e-4 count as lying on an edge's line. The band is an absolute value in
// the normalised 0 to 10000 coordinates, so it doesn't grow or shrink with the size of a triangle
// or of the face's own uv range.
constexpr double kWalkBand = 1e-4;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Edge k of a triangle is the one opposite its vertex k and runs from v[next3(k)] to v[prev3(k)];
// adj[k] and mark[k] belong to that edge. For k = 2 it runs from v[0] to v[1].
inline int next3(int k) { return k == 2 ? 0 : k + 1; }
inline int prev3(int k) { return k == 0 ? 2 : k - 1; }

// Weights c_k of p in triangle t.
inline void weights(const uv_domain_triangulation* T, const uvtri_triangle& t, double px,
                    double py, double c[3]) {
    // c[k] is measured against the edge opposite vertex k and takes its sign from the side p lies
    // on. Triangles are kept counterclockwise, so a point inside gives three positive weights, and
    // a negative c[k] means p lies beyond edge k, towards adj[k].
    const uvtri_vertex* V = T->vertices;
    for (int k = 0; k < 3; ++k) {
        const uvtri_vertex& a = V[t.v[next3(k)]];
        const uvtri_vertex& b = V[t.v[prev3(k)]];
        c[k] = uvtri_area(px, py, a.x, a.y, b.x, b.y);
    }
}

inline double vertex_area(const uv_domain_triangulation* T, int32_t p, int32_t a, int32_t b) {
    const uvtri_vertex* V = T->vertices;
    return uvtri_area(V[p].x, V[p].y, V[a].x, V[a].y, V[b].x, V[b].y);
}

// Position of vertex v in t, -1 when absent.
inline int position_of(const uvtri_triangle& t, int32_t v) {
    for (int k = 0; k < 3; ++k)
        if (t.v[k] == v) return k;
    return -1;
}

// Edge index of t whose neighbour is n, -1 when none.
inline int edge_towards(const uvtri_triangle& t, int32_t n) {
    for (int k = 0; k < 3; ++k)
        if (t.adj[k] == n) return k;
    return -1;
}

// In neighbour n (0 ignored), the pointer to from becomes to.
inline void redirect(uv_domain_triangulation* T, int32_t n, int32_t from, int32_t to) {
    // Number 0 stands for the outside of the square. Slot 0 of the triangle array exists so that
    // its stamp can be read and written, but it has no neighbours to maintain.
    if (n == 0) return;
    const int k = edge_towards(T->triangles[n], from);
    if (k >= 0) T->triangles[n].adj[k] = to;
}

// A work list of T, made on first use and emptied; NULL out of memory.
int_vector* work_list(int_vector** slot, int32_t capacity) {
    // The list stays in T and is emptied on the next request for the same slot, so its contents
    // last only until then. Methods that share a slot overwrite one another: locating a point and
    // marking regions both use work_found, and the search and the region fill both use work_stack.
    if (!*slot) *slot = int_vector_new(capacity);
    if (*slot) (*slot)->count = 0;
    return *slot;
}

inline bool push(int_vector* list, int32_t value) { return int_vector_push(list, value) != 0; }

// Grows a record array to capacity + 1 slots, zeroing the new ones; false
// (array unchanged) out of memory.
template <class R>
bool resize_records(R** array, int32_t* capacity, int64_t wanted) {
    if (wanted == 0) {
        quorvane_free(*array);
        *array = nullptr;
        *capacity = 0;
        return true;
    }
    // Records are numbered from 1, so one slot more than the capacity is allocated to give slot 0
    // a place.
    const uint64_t bytes = static_cast<uint64_t>(wanted + 1) * sizeof(R);
    auto* grown = static_cast<R*>(quorvane_realloc(*array, bytes));
    if (!grown) return false;
    // The old array holds capacity + 1 slots, and zeroing starts right after them; a new array is
    // zeroed from slot 0. Growing from 4 to 10 clears slots 5 to 10. When shrinking, from lies
    // past the new end and nothing is cleared.
    const int64_t from = *array ? int64_t{*capacity} + 1 : 0;
    if (wanted + 1 > from)
        std::memset(static_cast<void*>(grown + from), 0,
                    static_cast<uint64_t>(wanted + 1 - from) * sizeof(R));
    *array = grown;
    *capacity = static_cast<int32_t>(wanted);
    return true;
}

// Cell coordinate of a normalised position, clamped in floating point so
// that far or huge positions never overflow the conversion.
inline int32_t cell_coordinate(double value, double origin, double size, int32_t side) {
    double c = (value - origin) / size;
    if (!(c >= 0.0)) return 0;  // negative or NaN
    if (c >= static_cast<double>(side - 1)) return side - 1;
    return static_cast<int32_t>(c);
}

// The x cell picks the row and the y cell the column, the layout that ring_search and the start
// caches read too. The stride nx serves because the grid is square. Positions outside the domain
// box, such as the square's corners, are filed in the nearest border cell.
inline int64_t cell_of(const uv_domain_triangulation* T, double x, double y) {
    const int32_t i = cell_coordinate(x, T->xmin, T->cell_width, T->nx);
    const int32_t j = cell_coordinate(y, T->ymin, T->cell_height, T->ny);
    return int64_t{i} * T->nx + j;
}

// The cached answers hold only for the grid contents they were computed from: a newly filled cell
// may be nearer than the vertex remembered for an empty one. Whoever changes the grid must
// therefore come through here first.
inline void drop_start_cache(uv_domain_triangulation* T) {
    // The query copy's cell starts come from the start cache's grid.
    if (T->query_triangles) uvtri_drop_query_mesh(T);
    if (!T->start_cache) return;
    quorvane_free(T->start_cache);
    T->start_cache = nullptr;
}

// A cell holds one vertex, and the last one filed replaces the one before. That is enough, since
// the grid gives a starting place for a walk and not a list of the vertices nearby.
inline void file_in_grid(uv_domain_triangulation* T, int32_t v) {
    if (!T->grid) return;
    drop_start_cache(T);
    T->grid[cell_of(T, T->vertices[v].x, T->vertices[v].y)] = v;
}

// Order of edges tried by the search, by the classes of the weights.
// Classes: 0 negative, 1 in the band, 2 positive; index c0 * 9 + c1 * 3 + c2.
constexpr int kSearchOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                     {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
// Gives the row of kSearchOrders for each combination of classes. For classes 0, 2, 1 the index is
// 0 * 9 + 2 * 3 + 1 = 7, the entry there is 1, and the order is 0, 2, 1: the edge with the
// negative weight is tried first. The entries noted as found are not read, since the search
// returns before the lookup.
constexpr int8_t kSearchRow[27] = {
    // c0 negative: (-,-,*) row 0; (-,0,-) 1, (-,0,0) 0, (-,0,+) 0; (-,+,*) 1
    0, 0, 0, 1, 0, 0, 1, 1, 1,
    // c0 in band: (0,-,-) 3, (0,-,0) 3, (0,-,+) 2; (0,0,-) 5, (0,0,0) 5,
    // (0,0,+) 0; (0,+,-) 4, (0,+,0) 4, (0,+,+) found
    3, 3, 2, 5, 5, 0, 4, 4, 0,
    // c0 positive: (+,-,-) 3, (+,-,0) 5, (+,-,+) 2; (+,0,-) 3, (+,0,0) 3,
    // (+,0,+) found; (+,+,-) 4, (+,+,0) found, (+,+,+) found
    3, 5, 2, 3, 3, 0, 4, 0, 0};

inline int weight_class(double c) { return c > kWalkBand ? 2 : (c < -kWalkBand ? 0 : 1); }

}  // namespace

// ---- Life ----------------------------------------------------------------------

uv_domain_triangulation* uv_domain_triangulation_new() {
    // Zeroed memory is the valid empty state: no arrays, counts of 0 and stamp 0. The work lists,
    // the grid and the query copy are made later, when first needed.
    return static_cast<uv_domain_triangulation*>(
        quorvane_calloc(1, sizeof(uv_domain_triangulation)));
}

void uv_domain_triangulation_free(uv_domain_triangulation* T) {
    if (!T) return;
    quorvane_free(T->vertices);
    quorvane_free(T->triangles);
    hash_set_free(T->boundary_edges);
    quorvane_free(T->grid);
    quorvane_free(T->start_cache);
    int_vector_free(T->work_found);
    int_vector_free(T->work_cavity);
    int_vector_free(T->work_stack);
    int_vector_free(T->work_fan);
    int_vector_free(T->work_next);
    hash_multimap_free(T->work_pairs);
    uvtri_drop_query_mesh(T);
    quorvane_free(T);
}

// A capacity of -1 leaves that array as it is, and 0 releases it. A capacity below the current
// count cuts the count down with it. The arrays may move, so pointers and references into them
// must be fetched again after this call; if the triangle step fails, the vertex array may already
// have its new size.
quorvane_status uvtri_reserve(uv_domain_triangulation* T, int64_t vertex_capacity,
                              int64_t triangle_capacity) {
    if (!T || vertex_capacity < -1 || triangle_capacity < -1) return -1;
    // Slot 0 comes on top, so the largest count is one below the int range.
    if (vertex_capacity >= INT32_MAX || triangle_capacity >= INT32_MAX) return -5;
    if (vertex_capacity != -1) {
        if (!resize_records(&T->vertices, &T->vertex_capacity, vertex_capacity)) return -5;
        if (T->vertex_count > T->vertex_capacity) T->vertex_count = T->vertex_capacity;
    }
    if (triangle_capacity != -1) {
        if (!resize_records(&T->triangles, &T->triangle_capacity, triangle_capacity)) return -5;
        if (T->triangle_count > T->triangle_capacity) T->triangle_count = T->triangle_capacity;
    }
    return 0;
}

quorvane_status uvtri_init_bounding_triangulation(uv_domain_triangulation* T, const double lo[2],
                                                  const double hi[2]) {
    // Maps the box to the middle of a 10000 by 10000 square, with one scale for both axes so that
    // circles stay circles. For lo = (0, 0) and hi = (2, 1), half is 2.22 and the scale about
    // 2252.25; x then runs from about 2747.7 to 7252.3 and y from about 3873.9 to 6126.1, which
    // leaves a wide margin between the domain and the corners.
    const double cu = (lo[0] + hi[0]) / 2, cv = (lo[1] + hi[1]) / 2;
    const double du = hi[0] - lo[0], dv = hi[1] - lo[1];
    double half = 1.11 * (du > dv ? du : dv);
    // A box without extent, or with a NaN extent, would make the scale infinite or NaN; the fixed
    // half size gives a scale of 0.5 instead. The negated test is what catches NaN.
    if (!(half > 0)) half = 10000.0;
    T->sx = T->sy = 10000.0 / (2 * half);
    T->ox = -T->sx * (cu - half);
    T->oy = -T->sy * (cv - half);
    T->xmin = T->sx * lo[0] + T->ox;
    T->ymin = T->sy * lo[1] + T->oy;
    T->xmax = T->sx * hi[0] + T->ox;
    T->ymax = T->sy * hi[1] + T->oy;
    if (uvtri_reserve(T, T->vertex_capacity < 4 ? 4 : -1, T->triangle_capacity < 2 ? 2 : -1))
        return -5;
    // The corners take vertex numbers 1 to 4, counterclockwise from the origin, so the caller's
    // own vertices have to start at 5. They count as inserted from the start, and their corner
    // flag later tells the region marking where the outside is.
    static constexpr double corners[4][2] = {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}};
    for (int i = 0; i < 4; ++i) {
        uvtri_vertex& v = T->vertices[i + 1];
        v = uvtri_vertex{};
        v.x = corners[i][0];
        v.y = corners[i][1];
        v.flags = kUvVertexBoundary | kUvVertexCorner | kUvVertexInserted | kUvVertexDefined;
        v.triangle = i < 2 ? 1 : 2;
    }
    uvtri_triangle& t1 = T->triangles[1];
    uvtri_triangle& t2 = T->triangles[2];
    // The two triangles share the diagonal between vertices 1 and 3. It lies opposite the middle
    // vertex of both, which is why adj[1] holds the other triangle and the remaining neighbours
    // are 0, the outside.
    t1 = uvtri_triangle{{1, 2, 3}, {0, 2, 0}, {0, 0, 0}, 0, 0, 0, 0, 0};
    t2 = uvtri_triangle{{3, 4, 1}, {0, 1, 0}, {0, 0, 0}, 0, 0, 0, 0, 0};
    if (T->vertex_count < 4) T->vertex_count = 4;
    T->triangle_count = 2;
    return uvtri_grid_rebuild(T);
}

quorvane_status uvtri_set_vertex(uv_domain_triangulation* T, int32_t n, const double uv[2],
                                 const double xyz[3], int boundary) {
    // The vertex is only recorded here, with triangle 0, and joins the mesh in
    // uvtri_insert_vertices. The scale and offset must already be set by
    // uvtri_init_bounding_triangulation. Slots skipped below n stay zeroed and lack the defined
    // flag, so the insertion passes over them.
    if (n < 1) return -1;
    if (n > T->vertex_capacity) {
        int64_t capacity = T->vertex_capacity;
        while (capacity < n) {
            // Capacity grows by a tenth or by 11, whichever is more, until n fits. From 100 with n
            // = 130 it goes to 111, 122 and then 134.
            const double tenth = 1.1 * static_cast<double>(capacity);
            const int64_t grown = static_cast<int64_t>(tenth);
            capacity = grown > capacity + 11 ? grown : capacity + 11;
        }
        if (uvtri_reserve(T, capacity, -1)) return -5;
    }
    uvtri_vertex& v = T->vertices[n];
    v.x = T->sx * uv[0] + T->ox;
    v.y = T->sy * uv[1] + T->oy;
    for (int i = 0; i < 3; ++i) v.xyz[i] = xyz ? xyz[i] : 0.0;
    v.flags = (boundary ? kUvVertexBoundary : 0u) | kUvVertexDefined;
    v.triangle = 0;
    if (n > T->vertex_count) T->vertex_count = n;
    return 0;
}

int32_t int_pair_entry24_hash_set_insert(hash_set* set, const uvtri_boundary_edge* entry) {
    // The bytes are copied into the set's own key type, since reading the entry through a pointer
    // to an unrelated struct would break the aliasing rules.
    entry24 key;
    std::memcpy(&key, entry, sizeof key);
    return hash_generic::set_ops<hash_generic::entry24_key_traits>::insert(set, &key);
}

int32_t uvtri_next_stamp(uv_domain_triangulation* T) {
    // A triangle counts as marked when its stamp equals the current one, so taking a new stamp
    // unmarks the whole mesh at no cost. Near the limit the stamps are cleared and counting
    // restarts at 1; without that, an old stamp could match again after a wrap. Marks made under
    // an earlier stamp are void after this call.
    if (T->stamp > kUvStampLimit) {
        if (T->triangles)
            for (int64_t t = 0; t <= T->triangle_capacity; ++t) T->triangles[t].stamp = 0;
        T->stamp = 1;
    } else {
        ++T->stamp;
    }
    return T->stamp;
}

// ---- Grid ------------------------------------------------------------------------

quorvane_status uvtri_grid_rebuild(uv_domain_triangulation* T) {
    // The side is chosen for roughly ten vertex slots per cell. A capacity of 999 gives sqrt(100)
    // = 10 and a side of 11, or 121 cells.
    const double root = std::ceil(std::sqrt((static_cast<double>(T->vertex_capacity) + 1) / 10));
    const int32_t side = static_cast<int32_t>(root) + 1;
    // A side that changes by less than 5 percent keeps the grid and what is filed in it. With nx =
    // 11 the bound is 0.55, so there only an equal side qualifies.
    if (T->grid && std::fabs(static_cast<double>(side - T->nx)) < 0.05 * T->nx) return 0;
    const int64_t cells = int64_t{side} * side;
    auto* grid = static_cast<int32_t*>(quorvane_calloc(static_cast<uint64_t>(cells), sizeof(int32_t)));
    // The new grid is allocated before the old one is released, so running out of memory leaves
    // the old grid usable.
    if (!grid) return -5;
    quorvane_free(T->grid);
    drop_start_cache(T);
    T->grid = grid;
    T->nx = T->ny = side;
    T->cell_width = (T->xmax - T->xmin) / side;
    T->cell_height = (T->ymax - T->ymin) / side;
    // A domain with no extent along one axis would give cells of width 0 and a division by zero in
    // cell_coordinate.
    if (!(T->cell_width > 0)) T->cell_width = 1.0;
    if (!(T->cell_height > 0)) T->cell_height = 1.0;
    // Vertices without a triangle are left out: they are not in the mesh yet, so a walk could not
    // start from them.
    for (int32_t v = 1; v <= T->vertex_count; ++v)
        if (T->vertices[v].triangle != 0) file_in_grid(T, v);
    return 0;
}

namespace {

// The first filled cell of the squares of growing radius r around (i, j),
// row by row. Every cell of the square of radius r - 1 is known empty, so
// only the cells of the ring at r are read: the same cell comes first.
int32_t ring_search(const uv_domain_triangulation* T, int32_t i, int32_t j) {
    // Around cell (3, 3) with r = 1 this reads row 2 from column 2 to 4, then (3, 2) and (3, 4),
    // then row 4. The radius stops at nx / 2, so 0 means that nothing was found within that
    // distance, not that the grid is empty; callers then fall back to triangle 1.
    const int32_t* grid = T->grid;
    for (int32_t r = 1; r <= T->nx / 2; ++r) {
        const int32_t r0 = i - r > 0 ? i - r : 0, r1 = i + r < T->nx - 1 ? i + r : T->nx - 1;
        const int32_t c0 = j - r > 0 ? j - r : 0, c1 = j + r < T->ny - 1 ? j + r : T->ny - 1;
        for (int32_t row = r0; row <= r1; ++row) {
            const int32_t* cells = grid + int64_t{row} * T->nx;
            // Just the top and bottom rows of the ring are read in full. When the grid's border
            // clips the ring, row r0 or r1 is an inner row, and this test keeps it from being
            // taken for a ring row.
            if (row == i - r || row == i + r) {
                for (int32_t col = c0; col <= c1; ++col)
                    if (cells[col]) return cells[col];
                continue;
            }
            if (j - r >= 0 && cells[j - r]) return cells[j - r];
            if (j + r <= T->ny - 1 && cells[j + r]) return cells[j + r];
        }
    }
    return 0;
}

}  // namespace

int32_t uvtri_grid_start_vertex(uv_domain_triangulation* T, const double p[2]) {
    if (!T->grid || T->nx < 1) return 0;
    const int32_t i = cell_coordinate(p[0], T->xmin, T->cell_width, T->nx);
    const int32_t j = cell_coordinate(p[1], T->ymin, T->cell_height, T->ny);
    const int64_t cell = int64_t{i} * T->nx + j;
    if (const int32_t v = T->grid[cell]) return v;
    // Queries come back to the same empty cells; their answer is kept once
    // the triangulation is complete.
    if (T->start_cache && T->start_cache[cell])
        return T->start_cache[cell] > 0 ? T->start_cache[cell] : 0;
    // In the cache 0 means not asked yet, a positive value is the vertex found and -1 records that
    // the ring search found nothing, so a failed search isn't repeated either.
    const int32_t v = ring_search(T, i, j);
    if (T->start_cache) T->start_cache[cell] = v ? v : -1;
    return v;
}

quorvane_status uvtri_prepare_queries(uv_domain_triangulation* T) {
    // Has to run after the last change to the grid, because filing a vertex drops the cache again.
    // Without a grid there is nothing to cache and location still works.
    drop_start_cache(T);
    if (!T->grid) return 0;
    T->start_cache = static_cast<int32_t*>(
        quorvane_calloc(static_cast<uint64_t>(int64_t{T->nx} * T->ny), sizeof(int32_t)));
    return T->start_cache ? 0 : -5;
}

int32_t uvtri_grid_start_triangle(uv_domain_triangulation* T, const double p[2]) {
    const int32_t v = uvtri_grid_start_vertex(T, p);
    if (v == 0) return 0;
    const int32_t t = T->vertices[v].triangle;
    // A vertex may have no triangle or point to a dead one, whose v[0] is 0. A walk from there
    // would read meaningless corners, so the live triangle with the highest number is taken
    // instead.
    if (t >= 1 && t <= T->triangle_count && T->triangles[t].v[0] != 0) return t;
    for (int32_t u = T->triangle_count; u >= 1; --u)
        if (T->triangles[u].v[0] != 0) return u;
    return 0;
}

// ---- Circles and location ---------------------------------------------------------

void uvtri_triangle_circumcircle(uv_domain_triangulation* T, int32_t t) {
    uvtri_triangle& tri = T->triangles[t];
    const uvtri_vertex& a = T->vertices[tri.v[0]];
    const double bx = T->vertices[tri.v[1]].x - a.x, by = T->vertices[tri.v[1]].y - a.y;
    const double cx = T->vertices[tri.v[2]].x - a.x, cy = T->vertices[tri.v[2]].y - a.y;
    // Coordinates are taken relative to the first vertex, which keeps the squared terms small. For
    // (0, 0), (2, 0), (0, 2) d is 8, the centre comes out at (1, 1) and r2 at 2.
    const double d = 2 * (cy * bx - by * cx);
    // Three collinear vertices have no circle. The infinite radius makes the cavity's circle test
    // succeed for any point, so such a flat triangle can be taken into a cavity and replaced.
    if (d == 0) {
        tri.cx = a.x;
        tri.cy = a.y;
        tri.r2 = kInfinity;
    } else {
        const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
        const double ux = (cy * b2 - by * c2) / d, uy = (bx * c2 - cx * b2) / d;
        tri.cx = a.x + ux;
        tri.cy = a.y + uy;
        tri.r2 = ux * ux + uy * uy;
    }
    // The circle is kept until the flag is cleared. Code that changes a triangle's vertices must
    // clear it, as the insertion and the flip do, or the cavity search would test against a stale
    // circle.
    tri.flags |= kUvTriangleCircleCached;
}

namespace {

// The walk and the search read a triangulation through a view, so that the
// triangulation being built and its query copy take exactly the same steps.
struct live_view {
    uv_domain_triangulation* T;
    int32_t next_stamp() const { return uvtri_next_stamp(T); }
    int32_t& stamp(int32_t t) const { return T->triangles[t].stamp; }
    int32_t adj(int32_t t, int k) const { return T->triangles[t].adj[k]; }
    void weights(int32_t t, double px, double py, double c[3]) const {
        ::weights(T, T->triangles[t], px, py, c);
    }
};

// The query copy has its own stamp counter, so queries don't disturb stamps in the triangulation.
// Corner coordinates are stored in the triangle itself, which spares the lookup of three vertices
// at each step, and the weights are formed in the same order as in the live triangles.
struct query_view {
    uv_domain_triangulation* T;
    int32_t next_stamp() const {
        if (T->query_stamp > kUvStampLimit) {
            for (int64_t t = 0; t <= T->triangle_count; ++t) T->query_triangles[t].stamp = 0;
            T->query_stamp = 1;
        } else {
            ++T->query_stamp;
        }
        return T->query_stamp;
    }
    int32_t& stamp(int32_t t) const { return T->query_triangles[t].stamp; }
    int32_t adj(int32_t t, int k) const { return T->query_triangles[t].adj[k]; }
    void weights(int32_t t, double px, double py, double c[3]) const {
        const uvtri_query_triangle& q = T->query_triangles[t];
        for (int k = 0; k < 3; ++k)
            c[k] = uvtri_area(px, py, q.x[next3(k)], q.y[next3(k)], q.x[prev3(k)], q.y[prev3(k)]);
    }
};

// Steps across the first edge that has p beyond it, until no such edge is left or the next
// triangle was visited already. An empty found is not an error: it means that the walk was
// blocked, or that p lies in the band of some edge, and last then tells the search where to go on.
template <class View>
quorvane_status walk(const View& m, const double p[2], int32_t first, int_vector* found,
                     int32_t* last) {
    const int32_t s = m.next_stamp();
    // Stamping slot 0 makes the outside look visited, so the walk stops at the square's border.
    // Since a step leads only to an unstamped triangle, the walk must end.
    m.stamp(0) = s;
    int32_t t = first;
    for (;;) {
        m.stamp(t) = s;
        double c[3];
        m.weights(t, p[0], p[1], c);
        int k = 0;
        while (k < 3 && !(c[k] < -kWalkBand)) ++k;
        if (k < 3) {
            const int32_t n = m.adj(t, k);
            if (m.stamp(n) == s) {
                if (last) *last = n ? n : first;
                return 0;
            }
            t = n;
            continue;
        }
        // A point within the band of an edge isn't reported here, because the walk knows just one
        // of the triangles beside it. The search that follows reports both.
        if (c[0] > kWalkBand && c[1] > kWalkBand && c[2] > kWalkBand && !push(found, t))
            return -5;
        if (last) *last = t;
        return 0;
    }
}

// Visits the mesh depth first, steered towards p by the order table, until a triangle holds p. It
// isn't stopped by a visited triangle as the walk is: it backtracks and can cover everything
// reachable, so it is the slower second attempt.
template <class View>
quorvane_status search(const View& m, const double p[2], int32_t first, int_vector* found) {
    int_vector* stack = work_list(&m.T->work_stack, 111);
    if (!stack) return -5;
    const int32_t s = m.next_stamp();
    m.stamp(0) = s;
    int32_t t = first;
    double best = kInfinity;
    int32_t best_triangle = 0;
    for (;;) {
        m.stamp(t) = s;
        double c[3];
        m.weights(t, p[0], p[1], c);
        const int k0 = weight_class(c[0]), k1 = weight_class(c[1]), k2 = weight_class(c[2]);
        const int positives = (k0 == 2) + (k1 == 2) + (k2 == 2);
        const int zeros = (k0 == 1) + (k1 == 1) + (k2 == 1);
        if (positives == 3) return push(found, t) ? 0 : -5;
        // Two positive weights and one in the band put p on the edge between t and its neighbour,
        // and both are reported. On the square's border the neighbour is 0 and t stands alone.
        if (positives == 2 && zeros == 1) {
            const int z = k0 == 1 ? 0 : (k1 == 1 ? 1 : 2);
            if (!push(found, t)) return -5;
            if (m.adj(t, z) != 0 && !push(found, m.adj(t, z))) return -5;
            return 0;
        }
        // Sums how far p lies beyond the edges: weights 5, -2 and -1 give 3. The triangle with the
        // smallest sum is the answer when no exit above applies, as for a point exactly on a
        // vertex, where the triangles around it have two zero weights. On a tie the first one
        // visited stays.
        double d = 0;
        for (int k = 0; k < 3; ++k)
            if (c[k] < -kWalkBand) d -= c[k];
        if (d < best) {
            best = d;
            best_triangle = t;
        }
        const int* order = kSearchOrders[kSearchRow[k0 * 9 + k1 * 3 + k2]];
        int32_t next = 0;
        bool more = false;
        // Goes on to the first unvisited neighbour in the chosen order and remembers t if another
        // one is still open. Slot 0 carries the stamp, so next can only be 0 when no neighbour is
        // left.
        for (int i = 0; i < 3; ++i) {
            const int32_t n = m.adj(t, order[i]);
            if (m.stamp(n) == s) continue;
            if (next == 0)
                next = n;
            else
                more = true;
        }
        if (more && !push(stack, t)) return -5;
        // Backtracks to a triangle that still has an open neighbour. It goes back on the stack
        // when edges after k remain unchecked; neighbours visited in the meantime are skipped by
        // their stamp.
        while (next == 0 && stack->count > 0) {
            const int32_t u = stack->data[--stack->count];
            for (int k = 0; k < 3; ++k) {
                const int32_t n = m.adj(u, k);
                if (m.stamp(n) == s) continue;
                next = n;
                if (k < 2 && !push(stack, u)) return -5;
                break;
            }
        }
        if (next == 0) return push(found, best_triangle) ? 0 : -5;
        t = next;
    }
}

}  // namespace

quorvane_status uvtri_walk_locate(uv_domain_triangulation* T, const double p[2], int32_t start,
                                  int_vector* found, int32_t* last) {
    return walk(live_view{T}, p, start ? start : 1, found, last);
}

quorvane_status uvtri_search_locate(uv_domain_triangulation* T, const double p[2], int32_t start,
                                    int_vector* found) {
    return search(live_view{T}, p, start ? start : 1, found);
}

// Tries the cheap walk first and searches from where it stopped. The returned list belongs to T
// and is overwritten by the next location, so a caller that needs it longer must copy it, as
// uvtri_find_cavity does.
int_vector* uvtri_locate(uv_domain_triangulation* T, const double p[2]) {
    int_vector* found = work_list(&T->work_found, 11);
    if (!found) return nullptr;
    int32_t last = 0;
    const int32_t start = uvtri_grid_start_triangle(T, p);
    if (uvtri_walk_locate(T, p, start, found, &last)) return nullptr;
    if (found->count == 0 && uvtri_search_locate(T, p, last, found)) return nullptr;
    return found;
}

namespace {

// Hilbert index of (x, y) on a 2^16 x 2^16 grid.
uint32_t hilbert_index(uint32_t x, uint32_t y) {
    constexpr uint32_t n = 1u << 16;
    uint32_t d = 0;
    for (uint32_t s = n / 2; s > 0; s /= 2) {
        const uint32_t rx = (x & s) ? 1u : 0u, ry = (y & s) ? 1u : 0u;
        // Each level picks one of four quadrants, and skipping a quadrant skips its s * s cells.
        // The order is (0, 0), (0, 1), (1, 1), (1, 0), for which the expression gives 0, 1, 2 and
        // 3. With 16 levels the index just fills 32 bits.
        d += s * s * ((3 * rx) ^ ry);
        // The first and last quadrants are turned, so that the curve inside them joins up with its
        // neighbours and consecutive indices stay adjacent in the plane.
        if (ry == 0) {
            if (rx == 1) {
                x = n - 1 - x;
                y = n - 1 - y;
            }
            const uint32_t swap = x;
            x = y;
            y = swap;
        }
    }
    return d;
}

inline uint32_t hilbert_coordinate(double value) {
    const double c = value * (65535.0 / 10000.0);
    if (!(c > 0)) return 0;
    return c >= 65535.0 ? 65535u : static_cast<uint32_t>(c);
}

// The query start of a point's grid cell: the start the triangulation's own
// location takes there, renumbered, kept once asked.
int32_t query_start(uv_domain_triangulation* T, const double p[2]) {
    // The cell stays -1 without a grid, and the start is then worked out each time. In the cache 0
    // means not asked, which is unambiguous because query numbers begin at 1.
    int64_t cell = -1;
    if (T->grid && T->nx >= 1) {
        const int32_t i = cell_coordinate(p[0], T->xmin, T->cell_width, T->nx);
        const int32_t j = cell_coordinate(p[1], T->ymin, T->cell_height, T->ny);
        cell = int64_t{i} * T->nx + j;
        if (const int32_t t = T->query_cell_start[cell]) return t;
    }
    const int32_t t = uvtri_grid_start_triangle(T, p);
    const int32_t q = T->query_number[t ? t : 1];
    if (cell >= 0) T->query_cell_start[cell] = q;
    return q;
}

}  // namespace

void uvtri_drop_query_mesh(uv_domain_triangulation* T) {
    // query_triangles is an aligned pointer into query_block, so the block is what gets released
    // and the other pointer is just cleared.
    quorvane_free(T->query_block);
    quorvane_free(T->query_exterior);
    quorvane_free(T->query_number);
    quorvane_free(T->query_cell_start);
    T->query_block = nullptr;
    T->query_triangles = nullptr;
    T->query_exterior = nullptr;
    T->query_number = nullptr;
    T->query_cell_start = nullptr;
    T->query_stamp = 0;
}

quorvane_status uvtri_build_query_mesh(uv_domain_triangulation* T) {
    uvtri_drop_query_mesh(T);
    const int64_t n = T->triangle_count;
    // The copy takes over neighbours and flags as they stand, so regions must be marked and dead
    // triangles compacted away before. A dead triangle still in the array is refused.
    for (int64_t t = 1; t <= n; ++t)
        if (T->triangles[t].v[0] == 0) return -1;
    const int64_t cells = T->grid ? int64_t{T->nx} * T->ny : 0;
    T->query_block = quorvane_malloc(static_cast<uint64_t>(n + 1) * sizeof(uvtri_query_triangle) + 64);
    T->query_exterior = static_cast<uint8_t*>(quorvane_calloc(static_cast<uint64_t>(n + 1), 1));
    T->query_number = static_cast<int32_t*>(
        quorvane_malloc(static_cast<uint64_t>(n + 1) * sizeof(int32_t)));
    T->query_cell_start = static_cast<int32_t*>(
        quorvane_calloc(static_cast<uint64_t>(cells > 0 ? cells : 1), sizeof(int32_t)));
    auto* keys = static_cast<uint64_t*>(quorvane_malloc(static_cast<uint64_t>(n + 1) * sizeof(uint64_t)));
    if (!T->query_block || !T->query_exterior || !T->query_number || !T->query_cell_start || !keys) {
        quorvane_free(keys);
        uvtri_drop_query_mesh(T);
        return -5;
    }
    const uintptr_t raw = reinterpret_cast<uintptr_t>(T->query_block);
    // Rounds the address up to the next multiple of 64, for which the block was allocated 64 bytes
    // larger. An address ending in 0x10 moves up to the one ending in 0x40.
    T->query_triangles = reinterpret_cast<uvtri_query_triangle*>((raw + 63) & ~uintptr_t{63});
    // Triangles close in the plane come close in memory, so that the steps
    // of a walk stay within a few cache lines.
    const uvtri_vertex* V = T->vertices;
    for (int64_t t = 1; t <= n; ++t) {
        const uvtri_triangle& tri = T->triangles[t];
        const double cx = (V[tri.v[0]].x + V[tri.v[1]].x + V[tri.v[2]].x) / 3;
        const double cy = (V[tri.v[0]].y + V[tri.v[1]].y + V[tri.v[2]].y) / 3;
        // The upper half is the place along the curve and the lower half the triangle's number.
        // Sorting thus orders by place, settles ties by number and carries the number along.
        keys[t - 1] = uint64_t{hilbert_index(hilbert_coordinate(cx), hilbert_coordinate(cy))} << 32 |
                      static_cast<uint64_t>(t);
    }
    std::sort(keys, keys + n);
    T->query_number[0] = 0;
    // Inverts the sorted order: if triangle 7 sorts first, query_number[7] becomes 1. Entry 0
    // stays 0, so a neighbour outside the square is still 0 after renumbering.
    for (int64_t i = 0; i < n; ++i) T->query_number[keys[i] & 0xffffffffu] = static_cast<int32_t>(i + 1);
    uvtri_query_triangle* Q = T->query_triangles;
    Q[0] = uvtri_query_triangle{};
    for (int64_t i = 0; i < n; ++i) {
        const int64_t t = static_cast<int64_t>(keys[i] & 0xffffffffu);
        const uvtri_triangle& tri = T->triangles[t];
        uvtri_query_triangle& q = Q[i + 1];
        for (int k = 0; k < 3; ++k) {
            q.x[k] = V[tri.v[k]].x;
            q.y[k] = V[tri.v[k]].y;
            q.adj[k] = T->query_number[tri.adj[k]];
        }
        q.stamp = 0;
        T->query_exterior[i + 1] = (tri.flags & kUvTriangleExterior) ? 1 : 0;
    }
    quorvane_free(keys);
    return 0;
}

// Takes the same steps as uvtri_locate, but the numbers in the list are those of the query copy.
// They index query_exterior and query_triangles, not the triangulation's own array.
int_vector* uvtri_query_locate(uv_domain_triangulation* T, const double p[2]) {
    int_vector* found = work_list(&T->work_found, 11);
    if (!found) return nullptr;
    const query_view m{T};
    int32_t last = 0;
    if (walk(m, p, query_start(T, p), found, &last)) return nullptr;
    if (found->count == 0 && search(m, p, last, found)) return nullptr;
    return found;
}

// ---- Insertion ------------------------------------------------------------------

quorvane_status uvtri_find_cavity(uv_domain_triangulation* T, int32_t v, int_vector* cavity,
                                  double eps, int* found) {
    *found = 0;
    cavity->count = 0;
    const double p[2] = {T->vertices[v].x, T->vertices[v].y};
    const int_vector* located = uvtri_locate(T, p);
    if (!located) return -5;
    const int32_t nlocated = located->count;
    if (nlocated == 0) return 0;
    uvtri_triangle* tris = T->triangles;
    // Two located triangles mean that the point lies on their common edge. If that edge is marked,
    // inserting the point would destroy a constrained segment, so the vertex is refused.
    if (nlocated == 2) {
        const int k = edge_towards(tris[located->data[0]], located->data[1]);
        if (k >= 0 && tris[located->data[0]].mark[k] != kUvEdgeFree) return 0;
    }
    for (int32_t i = 0; i < nlocated; ++i)
        if (!push(cavity, located->data[i])) return -5;
    // The stamp is taken after the location, since the walk and the search use stamps of their
    // own.
    int32_t s = uvtri_next_stamp(T);
    tris[0].stamp = s;
    for (int32_t i = 0; i < nlocated; ++i) tris[cavity->data[i]].stamp = s;
    // A triangle refused once is never taken later (its stamped neighbours
    // only grow, its circle never changes), so each round only looks beyond
    // the triangles the previous round added.
    int32_t from = 0;
    while (from < cavity->count) {
        const int32_t to = cavity->count;
        for (int32_t i = from; i < to; ++i) {
            const int32_t t = cavity->data[i];
            for (int k = 0; k < 3; ++k) {
                // A marked edge bounds the cavity, whatever the circles beyond it say.
                if (tris[t].mark[k] != kUvEdgeFree) continue;
                const int32_t u = tris[t].adj[k];
                if (tris[u].stamp == s) continue;
                const uvtri_triangle& ut = tris[u];
                // Only cavity triangles count: counting the outside as well
                // would keep every triangle on the square's sides out of
                // cavities it belongs to, and the result would not be
                // Delaunay there.
                int stamped = 0;
                for (int32_t w : ut.adj) stamped += w != 0 && tris[w].stamp == s;
                // A triangle that touches the cavity along two or three edges is refused. Taking
                // it could enclose a vertex, which would then lose all of its triangles.
                if (stamped != 1) continue;
                if (!(ut.flags & kUvTriangleCircleCached)) uvtri_triangle_circumcircle(T, u);
                const double dx = tris[u].cx - p[0], dy = tris[u].cy - p[1];
                if (tris[u].r2 >= dx * dx + dy * dy) {
                    tris[u].stamp = s;
                    if (!push(cavity, u)) return -5;
                }
            }
        }
        from = to;
    }
    *found = 1;
    // Star test: every cavity-boundary edge must see the point on its inner
    // side by at least eps.
    s = uvtri_next_stamp(T);
    for (int32_t i = 0; i < cavity->count; ++i) tris[cavity->data[i]].stamp = s;
    for (int32_t i = 0; i < cavity->count;) {
        const uvtri_triangle& tri = tris[cavity->data[i]];
        bool bad = false;
        for (int k = 0; k < 3 && !bad; ++k) {
            const int32_t n = tri.adj[k];
            if (n != 0 && tris[n].stamp == s) continue;
            // The negated comparison also treats a NaN area as bad. A fan triangle built on an
            // edge that fails here would be flat or turned over.
            bad = !(uvtri_area(p[0], p[1], T->vertices[tri.v[next3(k)]].x,
                               T->vertices[tri.v[next3(k)]].y, T->vertices[tri.v[prev3(k)]].x,
                               T->vertices[tri.v[prev3(k)]].y) >= eps);
        }
        if (!bad) {
            ++i;
            continue;
        }
        // The located triangles stay in the first nlocated places, because removal touches only
        // later ones. They contain the point and can't be given up, so a bad edge on one of them
        // fails the whole attempt.
        if (i < nlocated) {
            *found = 0;
            return 0;
        }
        // Giving up a triangle turns the edges it shared with the cavity into boundary edges.
        // Triangles that passed before may now fail, so the test restarts from the beginning.
        tris[cavity->data[i]].stamp = 0;
        cavity->data[i] = cavity->data[--cavity->count];
        i = 0;
    }
    // Leaves T->stamp marking exactly the final cavity. uvtri_insert_in_cavity recognises the
    // cavity by that stamp, so no other stamp may be taken between the two calls.
    s = uvtri_next_stamp(T);
    for (int32_t i = 0; i < cavity->count; ++i) tris[cavity->data[i]].stamp = s;
    return 0;
}

namespace {

// Empties the fan-pairing multimap without releasing it: every key's row and
// every bucket head back to 0, counts to 0.
void clear_pairs(hash_multimap* pairs) {
    // The rows are cleared by the number of keys, so the counts may be reset only after the
    // memsets.
    hash_set* keys = pairs->keys;
    std::memset(keys->bucket_heads, 0, static_cast<uint64_t>(keys->bucket_count) * sizeof(int32_t));
    std::memset(pairs->rows, 0,
                static_cast<uint64_t>(keys->count) * static_cast<uint64_t>(pairs->buckets_per_key) *
                    sizeof(int32_t));
    keys->count = 0;
    pairs->value_count = 0;
}

}  // namespace

quorvane_status uvtri_insert_in_cavity(uv_domain_triangulation* T, int32_t v,
                                       const int_vector* cavity) {
    if (!cavity || cavity->count == 0) return -1;
    const int32_t s = T->stamp;
    auto in_cavity = [&](int32_t n) { return n != 0 && T->triangles[n].stamp == s; };
    // Cavity-boundary edges, recorded before anything changes: triangle,
    // local edge, A, B, outer neighbour, mark.
    int_vector* fan = work_list(&T->work_fan, 6 * 16);
    if (!fan) return -5;
    int64_t extra = 0;
    for (int32_t i = 0; i < cavity->count; ++i) {
        const int32_t t = cavity->data[i];
        const uvtri_triangle& tri = T->triangles[t];
        int edges = 0;
        for (int k = 0; k < 3; ++k) {
            // An edge whose neighbour is in the cavity disappears. The others form the cavity's
            // outline, and each becomes the base of one new triangle with its tip at v.
            if (in_cavity(tri.adj[k])) continue;
            const int32_t rec[6] = {t, k, tri.v[next3(k)], tri.v[prev3(k)], tri.adj[k], tri.mark[k]};
            for (int32_t x : rec)
                if (!push(fan, x)) return -5;
            ++edges;
        }
        // A cavity triangle is reused for its first outline edge and needs a new slot for each
        // further one. A point inside a single triangle keeps that slot and adds two more.
        if (edges > 1) extra += edges - 1;
    }
    const int64_t need = int64_t{T->triangle_count} + extra;
    if (need > T->triangle_capacity) {
        const int64_t grown = static_cast<int64_t>(1.5 * T->triangle_capacity);
        // Room is made before the mesh is touched, so a failure here leaves the mesh as it was.
        // The array may move, which is why the pointers used below are fetched afterwards.
        if (uvtri_reserve(T, -1, grown > need ? grown : need)) return -5;
    }
    if (!T->work_pairs) T->work_pairs = int_to_int_pair_hash_multimap_new(61, 16, 1, 2);
    if (!T->work_pairs) return -5;
    clear_pairs(T->work_pairs);
    uvtri_triangle* tris = T->triangles;
    uvtri_vertex* V = T->vertices;
    // Every vertex of the cavity loses its triangle; the fan gives one back
    // to each vertex on the cavity's boundary.
    for (int32_t i = 0; i < cavity->count; ++i)
        for (int32_t w : tris[cavity->data[i]].v) V[w].triangle = 0;
    int32_t previous = 0;
    for (int32_t r = 0; r < fan->count; r += 6) {
        const int32_t* rec = fan->data + r;
        const int32_t t = rec[0], k = rec[1], a = rec[2], b = rec[3], n = rec[4], mark = rec[5];
        int32_t f = t;
        // Records of one triangle follow each other, so a repeated t means that its slot is
        // already in use. The values come from the record and not from the triangle, whose corners
        // have changed by then.
        if (t == previous) {
            f = ++T->triangle_count;
            tris[f] = uvtri_triangle{};
            tris[f].v[0] = v;
            tris[f].v[1] = a;
            tris[f].v[2] = b;
            tris[f].adj[0] = n;
            tris[f].mark[0] = mark;
            redirect(T, n, t, f);
        } else {
            // Only corner k changes. Edge k keeps its outer neighbour and its mark, while the
            // other two edges now pass through v and are free.
            tris[t].v[k] = v;
            tris[t].mark[next3(k)] = tris[t].mark[prev3(k)] = kUvEdgeFree;
        }
        previous = t;
        tris[f].flags &= ~kUvTriangleCircleCached;
        V[v].triangle = V[a].triangle = V[b].triangle = f;
        // The two edges at v: the one opposite a leads to b, the one
        // opposite b to a.
        const int pv = position_of(tris[f], v);
        // Both edges at v are filed under the vertex at their far end. Going round the cavity's
        // outline, each such vertex ends one fan triangle and begins the next, which is how the
        // two sides of an edge find each other.
        const int32_t ends[2][2] = {{b, next3(pv)}, {a, prev3(pv)}};
        for (const auto& end : ends) {
            const int32_t value[2] = {f, end[1]};
            if (!int_to_int_pair_hash_multimap_insert(T->work_pairs, &end[0], value)) return -5;
        }
    }
    // Each far vertex carries exactly two fan edges, made neighbours.
    hash_multimap* pairs = T->work_pairs;
    for (int32_t key = 1; key <= pairs->keys->count; ++key) {
        const int32_t first = pairs->rows[key - 1];
        const int32_t second = first ? pairs->value_links[first] : 0;
        // One entry or more than two means that the outline is not a simple closed loop. The mesh
        // is already altered at this point, so the caller can't go on using it.
        if (!second || pairs->value_links[second]) return -1;
        const int32_t* x = hash_multimap_values<int32_t>(pairs) + 2 * first;
        const int32_t* y = hash_multimap_values<int32_t>(pairs) + 2 * second;
        tris[x[0]].adj[x[1]] = y[0];
        tris[y[0]].adj[y[1]] = x[0];
        tris[x[0]].mark[x[1]] = tris[y[0]].mark[y[1]] = kUvEdgeFree;
    }
    // Cavity triangles without a boundary edge are dead.
    for (int32_t i = 0; i < cavity->count; ++i) {
        uvtri_triangle& tri = tris[cavity->data[i]];
        // A zero first corner marks a dead triangle. It stays in the array and in triangle_count
        // until uvtri_compact_triangles, and other code has to skip it.
        if (position_of(tri, v) < 0) tri.v[0] = 0;
    }
    return 0;
}

quorvane_status uvtri_insert_vertices(uv_domain_triangulation* T) {
    if (const quorvane_status status = uvtri_grid_rebuild(T)) return status;
    int_vector* cavity = work_list(&T->work_cavity, 71);
    if (!cavity) return -5;
    int32_t failed = 0;
    // A refused vertex is tried again in later passes, because the vertices inserted meanwhile
    // change the triangles around it. The first pass demands clearly positive fan areas and the
    // later ones accept smaller ones.
    for (int pass = 1; pass <= 6; ++pass) {
        const double eps = pass == 1 ? 1e-4 : 1e-6;
        failed = 0;
        for (int32_t v = 1; v <= T->vertex_count; ++v) {
            const uint32_t flags = T->vertices[v].flags;
            if (!(flags & kUvVertexDefined) || (flags & kUvVertexInserted)) continue;
            int found = 0;
            if (const quorvane_status status = uvtri_find_cavity(T, v, cavity, eps, &found))
                return status;
            if (!found) {
                ++failed;
                continue;
            }
            if (const quorvane_status status = uvtri_insert_in_cavity(T, v, cavity)) return status;
            T->vertices[v].flags |= kUvVertexInserted;
            // Filing the vertex right away lets the location of a nearby vertex start close to it.
            file_in_grid(T, v);
        }
        if (failed == 0) break;
    }
    // Vertices that could not be inserted are reported through this count while the status remains
    // 0, so the caller has to check both.
    T->failed_vertex_count = failed;
    return 0;
}

// ---- Flips and recovery -------------------------------------------------------------

void uvtri_swap_edges(uv_domain_triangulation* T, int32_t t, int k, double eps, int* flipped) {
    *flipped = 0;
    uvtri_triangle* tris = T->triangles;
    if (tris[t].mark[k] != kUvEdgeFree) return;
    const int32_t u = tris[t].adj[k];
    if (u == 0) return;
    const int j = edge_towards(tris[u], t);
    if (j < 0) return;
    // The two triangles form the quadrilateral A, C, Q, D with the diagonal CD; the flip replaces
    // it by AQ.
    const int32_t A = tris[t].v[k], C = tris[t].v[next3(k)], D = tris[t].v[prev3(k)];
    const int32_t Q = tris[u].v[j];
    const double new1 = vertex_area(T, A, Q, D), new2 = vertex_area(T, A, C, Q);
    const double old1 = vertex_area(T, A, C, D), old2 = vertex_area(T, C, Q, D);
    const double new_min = new1 < new2 ? new1 : new2, old_min = old1 < old2 ? old1 : old2;
    // A new area below eps is tolerated only if the smaller area doesn't get worse. With new areas
    // 5 and -2 and old ones 1 and 2 the flip is refused; were the smaller old area -3, it would go
    // ahead.
    if ((new1 < eps || new2 < eps) && old_min > new_min) return;
    // Outer edges: (D, A) and (A, C) of t, (C, Q) and (Q, D) of u.
    const int32_t n_da = tris[t].adj[next3(k)], m_da = tris[t].mark[next3(k)];
    const int32_t n_ac = tris[t].adj[prev3(k)], m_ac = tris[t].mark[prev3(k)];
    const int32_t n_cq = tris[u].adj[next3(j)], m_cq = tris[u].mark[next3(j)];
    const int32_t n_qd = tris[u].adj[prev3(j)], m_qd = tris[u].mark[prev3(j)];
    uvtri_triangle& a = tris[t];
    uvtri_triangle& b = tris[u];
    // t = (A, Q, D): opposite A (Q, D), opposite Q (D, A), opposite D (A, Q).
    a.v[0] = A, a.v[1] = Q, a.v[2] = D;
    a.adj[0] = n_qd, a.mark[0] = m_qd;
    a.adj[1] = n_da, a.mark[1] = m_da;
    a.adj[2] = u, a.mark[2] = kUvEdgeFree;
    // u = (A, C, Q): opposite A (C, Q), opposite C (Q, A), opposite Q (A, C).
    b.v[0] = A, b.v[1] = C, b.v[2] = Q;
    b.adj[0] = n_cq, b.mark[0] = m_cq;
    b.adj[1] = t, b.mark[1] = kUvEdgeFree;
    b.adj[2] = n_ac, b.mark[2] = m_ac;
    // Two outer edges change their owner: QD moves from u to t and AC from t to u. The other two
    // stay with their triangle, so their neighbours need no update.
    redirect(T, n_qd, u, t);
    redirect(T, n_ac, t, u);
    T->vertices[A].triangle = T->vertices[Q].triangle = T->vertices[D].triangle = t;
    T->vertices[C].triangle = u;
    a.flags &= ~kUvTriangleCircleCached;
    b.flags &= ~kUvTriangleCircleCached;
    *flipped = 1;
}

void uvtri_recover_edge(uv_domain_triangulation* T, const uvtri_boundary_edge* entry,
                        int nonseparating, double eps, int* ok) {
    *ok = 0;
    uvtri_triangle* tris = T->triangles;
    const int32_t mark = nonseparating ? kUvEdgeNonSeparating : kUvEdgeBoundary;
    // Flips may undo each other on nearly collinear points; a segment that
    // needs more flips than there are triangles is given up.
    int64_t flips_left = 4 * int64_t{T->triangle_count} + 16;
    // Turns around one end of the segment, flipping edges that cross it, until the other end
    // appears in a triangle there. If that gets stuck, the second round tries from the other end.
    for (int round = 0; round < 2; ++round) {
        const int32_t A = round == 0 ? entry->a : entry->b;
        const int32_t B = round == 0 ? entry->b : entry->a;
        if (A < 1 || A > T->vertex_count || B < 1 || B > T->vertex_count) return;
        int32_t t = T->vertices[A].triangle;
        if (t == 0) return;
        int32_t s = uvtri_next_stamp(T);
        tris[0].stamp = s;
        for (;;) {
            uvtri_triangle& tri = tris[t];
            tri.stamp = s;
            const int k = position_of(tri, A);
            if (k < 0) return;
            const int32_t C = tri.v[next3(k)], D = tri.v[prev3(k)];
            if (C == B || D == B) {
                // The segment now exists as an edge of this triangle and lies opposite the third
                // corner. The mark is set on both sides, because the cavity search, the flip and
                // the region fill each read it from the triangle they stand in.
                const int e = C == B ? prev3(k) : next3(k);
                tri.mark[e] = mark;
                const int32_t n = tri.adj[e];
                if (n != 0) {
                    const int back = edge_towards(tris[n], t);
                    if (back >= 0) tris[n].mark[back] = mark;
                }
                *ok = 1;
                return;
            }
            // The edge CD crosses AB only if C and D lie on different sides of AB, and A and B on
            // different sides of CD. Areas of 3 and -2 give a product of -6, which passes; a
            // product of 0 passes too, so touching cases may be flipped.
            const bool apart = vertex_area(T, A, B, C) * vertex_area(T, A, B, D) > 0 ||
                               vertex_area(T, C, D, A) * vertex_area(T, C, D, B) > 0;
            if (!apart && flips_left > 0) {
                int flipped = 0;
                uvtri_swap_edges(T, t, k, eps, &flipped);
                if (flipped) {
                    --flips_left;
                    // The flip changed the triangles around A, so those already visited have to be
                    // open again. Triangle t still contains A and remains the current one.
                    s = uvtri_next_stamp(T);
                    tris[0].stamp = s;
                    continue;
                }
            }
            // Both edges lead to triangles that also contain A, so the turn stays around A. It
            // ends when both neighbours have been visited or lie outside.
            const int32_t n1 = tri.adj[next3(k)], n2 = tri.adj[prev3(k)];
            if (tris[n1].stamp != s)
                t = n1;
            else if (tris[n2].stamp != s)
                t = n2;
            else
                break;
        }
    }
}

quorvane_status uvtri_recover_boundary(uv_domain_triangulation* T) {
    T->unrecovered_edge_count = 0;
    hash_set* set = T->boundary_edges;
    if (!set || set->count == 0) return 0;
    int_vector* pending = work_list(&T->work_next, 16);
    if (!pending) return -5;
    auto* entries = hash_set_keys<uvtri_boundary_edge>(set);
    auto attempt = [&](int32_t id, double eps) {
        int ok = 0;
        uvtri_recover_edge(T, &entries[id], (entries[id].flags & kUvBoundaryNonSeparating) != 0,
                           eps, &ok);
        if (ok) entries[id].flags |= kUvBoundaryRecovered;
        return ok != 0;
    };
    for (int32_t id = 1; id <= set->count; ++id) {
        // A segment keeps its recovered flag in the set, so a further call takes up just the ones
        // still missing.
        if (entries[id].flags & kUvBoundaryRecovered) continue;
        if (!attempt(id, 1e-6) && !push(pending, id)) return -5;
    }
    double eps = 1e-6;
    int idle_rounds = 0;
    // eps runs 1e-7 .. 1e-12; the margin keeps the last value despite rounding.
    while (pending->count > 0 && idle_rounds < 5) {
        // Failed segments are tried again with a smaller eps, which permits flips into thinner
        // triangles. Segments recovered in between may also have cleared the way. Five rounds in a
        // row without success end the attempts.
        eps *= 0.1;
        if (eps < 1e-12 * (1 - 1e-9)) break;
        bool any = false;
        for (int32_t i = 0; i < pending->count;) {
            if (attempt(pending->data[i], eps)) {
                pending->data[i] = pending->data[--pending->count];
                any = true;
            } else {
                ++i;
            }
        }
        idle_rounds = any ? 0 : idle_rounds + 1;
    }
    // Segments left over are reported by this count and not by the status, which lets the caller
    // start again with more support vertices.
    T->unrecovered_edge_count = pending->count;
    return 0;
}

// ---- Regions and compaction ------------------------------------------------------------

quorvane_status uvtri_mark_regions(uv_domain_triangulation* T) {
    // A corner of the square lies outside the domain, so its triangle is a certain place to begin
    // the exterior.
    int32_t seed = 0;
    for (int32_t v = 1; v <= T->vertex_count && !seed; ++v)
        if (T->vertices[v].flags & kUvVertexCorner) seed = T->vertices[v].triangle;
    if (seed == 0) return -1;
    int_vector* current = work_list(&T->work_found, 11);
    int_vector* next = work_list(&T->work_next, 16);
    int_vector* stack = work_list(&T->work_stack, 111);
    if (!current || !next || !stack) return -5;
    uvtri_triangle* tris = T->triangles;
    if (!push(current, seed)) return -5;
    const int32_t s = uvtri_next_stamp(T);
    tris[0].stamp = s;
    // Level 1 is exterior and level 0 interior, and it changes with each layer of boundary
    // crossed. For an outline with a hole the first layer is the outside, the second the face and
    // the third the hole, exterior again.
    int level = 1;
    for (int layer = 1; current->count > 0; ++layer) {
        next->count = 0;
        for (int32_t i = 0; i < current->count; ++i) tris[current->data[i]].flags |= kUvTriangleSeed;
        for (int32_t i = 0; i < current->count; ++i) {
            const int32_t start = current->data[i];
            // Several seeds may lie in the same region, and one queued across a boundary may have
            // been reached around it within its own layer. The stamp makes the first fill count.
            if (tris[start].stamp == s) continue;
            tris[start].stamp = s;
            stack->count = 0;
            if (!push(stack, start)) return -5;
            while (stack->count > 0) {
                uvtri_triangle& tri = tris[stack->data[--stack->count]];
                if (level == 1)
                    tri.flags |= kUvTriangleExterior;
                else
                    tri.flags &= ~kUvTriangleExterior;
                for (int k = 0; k < 3; ++k) {
                    const int32_t n = tri.adj[k];
                    if (n == 0 || tris[n].stamp == s) continue;
                    // Only a boundary mark separates regions. The fill passes through edges marked
                    // non-separating, so both of their sides get the same level.
                    if (tri.mark[k] == kUvEdgeBoundary) {
                        if (!push(next, n)) return -5;
                    } else {
                        tris[n].stamp = s;
                        if (!push(stack, n)) return -5;
                    }
                }
            }
        }
        bool looping = false;
        if (layer > 100)
            for (int32_t i = 0; i < next->count && !looping; ++i)
                looping = (tris[next->data[i]].flags & kUvTriangleSeed) != 0;
        // The seed flags are removed before the loop check returns, so they don't remain set on
        // failure.
        for (int32_t i = 0; i < current->count; ++i) tris[current->data[i]].flags &= ~kUvTriangleSeed;
        if (looping) return -1;
        int_vector* swap = current;
        current = next;
        next = swap;
        level = 1 - level;
    }
    uvtri_refresh_vertex_triangles(T);
    return uvtri_grid_rebuild(T);
}

quorvane_status uvtri_compact_triangles(uv_domain_triangulation* T) {
    uvtri_triangle* tris = T->triangles;
    bool moved = false;
    for (int32_t i = 1; i <= T->triangle_count;) {
        if (tris[i].v[0] != 0) {
            ++i;
            continue;
        }
        const int32_t last = T->triangle_count;
        // The last triangle moves into the gap and its neighbours are pointed to the new number. i
        // doesn't advance, since the moved triangle may be dead itself: with 2 and 6 of six dead,
        // 6 moves to 2, is found dead there and is replaced by 5, leaving four.
        if (last != i) {
            tris[i] = tris[last];
            for (int32_t n : tris[i].adj) redirect(T, n, last, i);
            moved = true;
        }
        --T->triangle_count;
    }
    // If nothing moved, the live triangles kept their numbers and the vertices still point to the
    // right ones. Otherwise triangle numbers held from before are void, so the query copy has to
    // be built after this.
    if (!moved) return 0;
    uvtri_refresh_vertex_triangles(T);
    return uvtri_grid_rebuild(T);
}

void uvtri_refresh_vertex_triangles(uv_domain_triangulation* T) {
    // Clearing first leaves 0 on vertices that no live triangle uses, and a grid built afterwards
    // omits them. A vertex of several triangles ends up with the highest-numbered one.
    for (int32_t v = 1; v <= T->vertex_count; ++v) T->vertices[v].triangle = 0;
    for (int32_t t = 1; t <= T->triangle_count; ++t) {
        const uvtri_triangle& tri = T->triangles[t];
        if (tri.v[0] == 0) continue;
        for (int32_t v : tri.v) T->vertices[v].triangle = t;
    }
}
