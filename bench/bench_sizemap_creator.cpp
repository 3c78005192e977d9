// Sizemap generators. A generated sizemap of 1000 small spheres in the unit
// cube (radius 0.01, size 0.01, default 0.1, gradation 2) evaluated at 10^6
// points, against a brute-force minimum over all shapes with the same
// distance function (goal: at least 10x faster, equal values, no allocation).
// The proximity sizemap on a 10^5-triangle annulus in mesher order and
// shuffled (goal: under 20 s each), with its passes and offers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include "quorvane.h"
#include "quorvane_stubs_test_hooks.h"
#include "sizing/proximity2d_internal.h"
#include "sizing/sizemap_creator_internal.h"

namespace {

// Checks generated sizemaps for speed and for equal values, then times the proximity sizemap on an
// annulus. The grid evaluator and the brute-force loop read the same creator data and the same
// random points, both held in one object built on first use. The second of these benchmarks calls
// the evaluator again after its timed loop to count differing values. The annulus is built afresh
// for each ordering, and its counters come from the report filled by the computation.
constexpr int kPoints = 1000000;

// Holds the sizemap, the creator data behind it and the query points. Centres and points come from
// one generator with a fixed seed, centres first, so changing the number of spheres also changes
// the points.
struct spheres {
    quorvane_context* context = quorvane_context_new();
    quorvane_sizemap* sizemap = nullptr;
    sizemap_creator_data* data = nullptr;
    std::vector<double> points;
    spheres() {
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        quorvane_sizemap_creator* c = quorvane_sizemap_creator_new(context, 1, lo, hi);
        quorvane_sizemap_creator_add_constraint_default(c, 0.1);
        quorvane_sizemap_creator_add_constraint_default_gradation(c, 2.0);
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int i = 0; i < 1000; ++i) {
            const double centre[3] = {u(rng), u(rng), u(rng)};
            quorvane_sizemap_creator_add_constraint_on_sphere(c, centre, 0.01, 0.01);
        }
        sizemap = quorvane_sizemap_creator_generate_sizemap(c);
        void* user = nullptr;
        quorvane_sizemap_get_user_data(sizemap, &user);
        // The cast holds because the sizemap comes from the creator, whose evaluator takes this
        // same pointer as its user data.
        data = static_cast<sizemap_creator_data*>(user);
        points.resize(3 * size_t(kPoints));
        for (double& x : points) x = u(rng);
    }
    ~spheres() { quorvane_context_delete(context); }
};

spheres& shared_spheres() {
    static spheres s;
    return s;
}

// The same field without the grid: every shape measured at every point.
double brute_force(const sizemap_creator_data* d, const double* x) {
    double h = d->default_size;
    for (int i = 0; i < d->shape_count; ++i) {
        double dist = 0.0;
        const sizemap_constraint* s = d->shapes[i];
        if (sizemap_constraint_distance(s, x, &dist)) {
            if (s->size > 0.0 && s->size <= h) h = s->size;
        } else if (s->size > 0.0) {
            const double v = s->size + dist * d->log_gradation;
            if (v <= h) h = v;
        }
    }
    return h;
}

void BM_CreatorGrid(benchmark::State& state) {
    spheres& s = shared_spheres();
    // Read after the spheres are built, so the difference reported below covers the evaluations
    // and not the setup.
    const int64_t requests = quorvane_stubs_request_count();
    double sum = 0.0;
    for (auto _ : state)
        for (int i = 0; i < kPoints; ++i) {
            double h;
            sizemap_creator_eval_iso(&s.points[3 * size_t(i)], &h, s.data);
            sum += h;
        }
    // Keeps the sum alive, without which the evaluations could be dropped as unused.
    benchmark::DoNotOptimize(sum);
    state.counters["allocations"] = double(quorvane_stubs_request_count() - requests);
    state.counters["grid_levels"] = s.data->grid->level_count;
}
BENCHMARK(BM_CreatorGrid)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CreatorBruteForce(benchmark::State& state) {
    spheres& s = shared_spheres();
    // Values are stored during the timed loop and compared after it, so the grid evaluations do
    // not count in the brute-force time.
    std::vector<double> values(kPoints);
    for (auto _ : state)
        for (int i = 0; i < kPoints; ++i) values[i] = brute_force(s.data, &s.points[3 * size_t(i)]);
    int64_t different = 0;
    for (int i = 0; i < kPoints; ++i) {
        double g;
        sizemap_creator_eval_iso(&s.points[3 * size_t(i)], &g, s.data);
        // An exact comparison without tolerance, adding 1 per mismatch. The formula in brute_force
        // therefore has to round just as the evaluator does; even reordering its terms could show
        // up here.
        different += g != values[i];
    }
    state.counters["different_values"] = double(different);
}
// One pass is already a thousand distances at each of a million points, so a single iteration is
// enough.
BENCHMARK(BM_CreatorBruteForce)->Unit(benchmark::kMillisecond)->Iterations(1);

// A structured annulus r = 1 .. R = 2 of `sectors` x `rings` cells, two
// triangles each; the outer circle's edges run counter-clockwise, the inner
// one's clockwise. Shuffled: vertex numbers and triangle order permuted.
quorvane_mesh* annulus(quorvane_context* context, int sectors, int rings, bool shuffle) {
    const int nv = sectors * (rings + 1);
    std::vector<int> number(nv);
    std::iota(number.begin(), number.end(), 1);
    std::mt19937_64 rng(7);
    if (shuffle) std::shuffle(number.begin(), number.end(), rng);
    // Turns a grid position into a vertex number. The modulo closes the ring: with 1000 sectors,
    // sector 1000 is sector 0 again, so no vertices are doubled along the seam. Unshuffled with 50
    // rings, id(1, 0) is 52.
    const auto id = [&](int s, int j) { return number[(s % sectors) * (rings + 1) + j]; };
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    quorvane_mesh_set_vertex_count(mesh, nv);
    const double pi = std::acos(-1.0);
    for (int s = 0; s < sectors; ++s)
        for (int j = 0; j <= rings; ++j) {
            const double a = 2 * pi * s / sectors, r = 1.0 + double(j) / rings;
            const double xyz[3] = {r * std::cos(a), r * std::sin(a), 0.0};
            quorvane_mesh_set_vertex_coordinates(mesh, id(s, j), xyz);
        }
    std::vector<std::array<int, 3>> triangles;
    for (int s = 0; s < sectors; ++s)
        for (int j = 0; j < rings; ++j) {
            // The two triangles of a cell share the diagonal from (s, j) to (s + 1, j + 1) and
            // wind the same way.
            triangles.push_back({id(s, j), id(s + 1, j), id(s + 1, j + 1)});
            triangles.push_back({id(s, j), id(s + 1, j + 1), id(s, j + 1)});
        }
    // Continues the generator that permuted the vertex numbers. Since id has already applied that
    // permutation, moving whole triangles leaves the geometry as it was.
    if (shuffle) std::shuffle(triangles.begin(), triangles.end(), rng);
    quorvane_mesh_set_triangle_count(mesh, int(triangles.size()));
    for (size_t t = 0; t < triangles.size(); ++t)
        quorvane_mesh_set_triangle_vertices(mesh, int(t) + 1, triangles[t].data());
    quorvane_mesh_set_edge_count(mesh, 2 * sectors);
    for (int s = 0; s < sectors; ++s) {
        const int outer[2] = {id(s, rings), id(s + 1, rings)};
        // The ends are swapped against the outer edge, which gives the opposite direction.
        const int inner[2] = {id(s + 1, 0), id(s, 0)};
        quorvane_mesh_set_edge_vertices(mesh, s + 1, outer);
        // Outer edges take numbers 1 to sectors and inner ones the next block, so 1000 sectors
        // fill 1 to 2000.
        quorvane_mesh_set_edge_vertices(mesh, sectors + s + 1, inner);
    }
    return mesh;
}

void BM_ProximityAnnulus(benchmark::State& state) {
    quorvane_context* context = quorvane_context_new();
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    // 1000 sectors x 50 rings: 10^5 triangles.
    quorvane_mesh* mesh = annulus(context, 1000, 50, state.range(0) != 0);
    // Lives outside the loop because the counters are read from it after the last computation,
    // when the sizemap is already deleted.
    proximity_report report{};
    for (auto _ : state) {
        quorvane_sizemap* s = proximity2d_compute(mesh, 0.5, 10.0, 0, 1e-12, 0.0, &report);
        benchmark::DoNotOptimize(s);
        quorvane_sizemap_delete(s);
    }
    state.counters["passes"] = report.passes;
    state.counters["offers"] = double(report.offers);
    state.counters["offers_made"] = double(report.offers_made);
    state.counters["entries"] = double(report.entries);
    quorvane_context_delete(context);
}
// Argument 0 keeps the mesher order and 1 shuffles it.
BENCHMARK(BM_ProximityAnnulus)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
