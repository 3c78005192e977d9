// Worker pool: a dependency launch over synthetic elements costing 1 us
// each (every element depends on a short run of items, neighbours sharing
// some), and one over a Hilbert-ordered grid of about a million
// tetrahedra depending on their corners, on 8 workers against 1; the round
// trip of an empty plain launch (goal: at most 50 us); the Hilbert order of
// 6 million points, 8 workers against 1; the curving conversion of a ball of
// 125000 vertices, 8 workers against 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "highorder/parallel/parallel.h"
#include "highorder/parallel/parallel_internal.h"
#include "quorvane.h"

namespace {

// Times pool launches, Hilbert renumbering and a whole curving conversion, with the worker count
// passed as the benchmark argument. The dependency launches share one body, which spins for each
// element and counts it in a slot of its worker. A pool is created, given its item types and
// dependencies where needed, launched inside the timed loop and stopped last. Elements and items
// are numbered from 1, so coordinate and order arrays carry an unused slot 0, while the corner
// list has none and is read at t - 1.
constexpr int kElements = 256000;
constexpr int kItems = 64000;
constexpr int kRun = 4;
constexpr int kPoints = 6000000;

// Busy work of about one microsecond per element; each worker counts in its
// own cache line.
void elements(int begin, int end, int thread, void* argument) {
    // Both ends of the range are included, so 5 to 8 is four elements, which is what end - begin +
    // 1 adds below.
    for (int i = begin; i <= end; ++i) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(1);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    // The stride of 8 int64_t is 64 bytes: thread 0 counts in slot 0, thread 3 in slot 24. The
    // plain addition relies on thread being zero-based and different for workers that run at the
    // same time.
    static_cast<int64_t*>(argument)[8 * thread] += end - begin + 1;
}

void nothing(int, int, int, void*) {}

// 55^3 cubes, six tetrahedra each (998250), vertices and tetrahedra in
// Hilbert order as the conversion renumbers them.
struct tetra_grid {
    int vertices = 0;
    int tetrahedra = 0;
    std::vector<int> corners;  // 4 per tetrahedron, tetrahedron i at 4 (i - 1)
};

const tetra_grid& hilbert_tetra_grid() {
    // Built on the first call and kept, so the runs with 1 and 8 workers launch over the same grid
    // and its construction stays outside their timed loops.
    static const tetra_grid grid = [] {
        constexpr int c = 55;
        constexpr int s = c + 1;
        tetra_grid g;
        g.vertices = s * s * s;
        std::vector<double> xyz(3 * size_t(g.vertices + 1), 0.0);
        for (int i = 0; i < s; ++i)
            for (int j = 0; j < s; ++j)
                for (int k = 0; k < s; ++k) {
                    // The last axis runs fastest and numbering starts at 1: point (1, 0, 0) is
                    // vertex 56 * 56 + 1 = 3137. The corner expressions below must use the same
                    // formula.
                    const size_t v = size_t((i * s + j) * s + k + 1);
                    xyz[3 * v] = i;
                    xyz[3 * v + 1] = j;
                    xyz[3 * v + 2] = k;
                }
        // Each row is an order in which to step along the axes from a cube's low corner to its
        // opposite one. Row {1, 0, 2} visits (0,0,0), (0,1,0), (1,1,0), (1,1,1). The six paths
        // fill the cube, and since the cubes are all cut alike, neighbours split their common face
        // along the same diagonal.
        const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        std::vector<int> corners;
        for (int i = 0; i < c; ++i)
            for (int j = 0; j < c; ++j)
                for (int k = 0; k < c; ++k)
                    for (const auto& order : axes) {
                        int p[3] = {i, j, k};
                        corners.push_back((p[0] * s + p[1]) * s + p[2] + 1);
                        for (int a = 0; a < 3; ++a) {
                            p[order[a]] += 1;
                            corners.push_back((p[0] * s + p[1]) * s + p[2] + 1);
                        }
                    }
        g.tetrahedra = int(corners.size() / 4);
        parallel_context* pool = parallel_init(8);
        const double box[6] = {0, 0, 0, double(c), double(c), double(c)};
        std::vector<parallel_pair> vertex_order(size_t(g.vertices) + 1);
        parallel_hilbert_renumber(pool, g.vertices, box, xyz.data(), vertex_order.data());
        // A tetrahedron is ordered by the mean of its four corners, which lies inside the same box
        // as the vertices. The centres are summed from the old vertex numbers, so this has to come
        // before the corners are rewritten.
        std::vector<double> centres(3 * size_t(g.tetrahedra + 1), 0.0);
        for (int t = 1; t <= g.tetrahedra; ++t)
            for (int q = 0; q < 4; ++q)
                for (int a = 0; a < 3; ++a)
                    centres[3 * size_t(t) + a] += 0.25 * xyz[3 * size_t(corners[4 * size_t(t - 1) + q]) + a];
        std::vector<parallel_pair> tetra_order(size_t(g.tetrahedra) + 1);
        parallel_hilbert_renumber(pool, g.tetrahedra, box, centres.data(), tetra_order.data());
        parallel_stop(pool);
        // The two orders are read in opposite directions. For new position t, second gives the
        // tetrahedron that stood there before; for an old vertex number, first gives its new one.
        // Swapping the two would still yield numbers in range, but a scrambled grid.
        g.corners.resize(corners.size());
        for (int t = 1; t <= g.tetrahedra; ++t) {
            const size_t former = size_t(tetra_order[size_t(t)].second);
            for (int q = 0; q < 4; ++q)
                g.corners[4 * size_t(t - 1) + q] = int(vertex_order[size_t(corners[4 * (former - 1) + q])].first);
        }
        return g;
    }();
    return grid;
}

void BM_DependencyLaunchTetraGrid(benchmark::State& state) {
    const int threads = int(state.range(0));
    const tetra_grid& grid = hilbert_tetra_grid();
    parallel_context* pool = parallel_init(threads);
    parallel_set_options(pool, 6, 0);
    const int vertices = parallel_new_item_type(pool, grid.vertices);
    const int tetrahedra = parallel_new_item_type(pool, grid.tetrahedra);
    // The tetrahedra are the elements to launch and the vertices the items they depend on. Both
    // types must exist before the declaration opens, and it must be closed before the launch.
    parallel_begin_dependencies(pool, tetrahedra, vertices);
    for (int t = 1; t <= grid.tetrahedra; ++t)
        parallel_add_dependencies(pool, 1, &t, 4, grid.corners.data() + 4 * size_t(t - 1));
    float statistics[2];
    if (parallel_end_dependencies(pool, statistics) != 1) state.SkipWithError("declaration failed");
    // One slot in eight is used, so the highest index written is 8 * (threads - 1), inside the
    // vector.
    std::vector<int64_t> done(size_t(8) * threads, 0);
    for (auto _ : state) {
        if (parallel_launch(pool, tetrahedra, vertices, elements, done.data()) <= 0.0f)
            state.SkipWithError("launch failed");
    }
    state.SetItemsProcessed(state.iterations() * grid.tetrahedra);
    // The group count is read from the pool's own structure, so it has to be taken before
    // parallel_stop.
    state.counters["groups"] = double(pool->types[tetrahedra].group_count);
    parallel_stop(pool);
}
// Real time is needed because the spinning is spread over the workers, while the default CPU time
// covers the calling thread. With about a million elements of 1 us, one worker needs about a
// second per launch, hence the fixed two iterations.
BENCHMARK(BM_DependencyLaunchTetraGrid)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_DependencyLaunch(benchmark::State& state) {
    const int threads = int(state.range(0));
    parallel_context* pool = parallel_init(threads);
    parallel_set_options(pool, 6, 0);
    const int items = parallel_new_item_type(pool, kItems);
    const int lines = parallel_new_item_type(pool, kElements);
    parallel_begin_dependencies(pool, lines, items);
    int depends[kRun];
    for (int i = 1; i <= kElements; ++i) {
        // Spreads the elements evenly over the items: four consecutive elements share a base, so
        // elements 1 to 4 depend on items 1 to 4 and element 5 on items 2 to 5. The product
        // reaches about 1.6e10, which would overflow an int.
        const int64_t base = int64_t(i - 1) * kItems / kElements;
        // The modulo wraps the last runs: element 256000 has base 63999 and depends on items
        // 64000, 1, 2 and 3.
        for (int k = 0; k < kRun; ++k) depends[k] = int((base + k) % kItems) + 1;
        parallel_add_dependencies(pool, 1, &i, kRun, depends);
    }
    float statistics[2];
    if (parallel_end_dependencies(pool, statistics) != 1) state.SkipWithError("declaration failed");
    std::vector<int64_t> done(size_t(8) * threads, 0);
    for (auto _ : state) {
        if (parallel_launch(pool, lines, items, elements, done.data()) <= 0.0f)
            state.SkipWithError("launch failed");
    }
    // The counts pile up over the iterations, so they are compared with iterations times elements.
    // This checks how many elements were visited, not which ones.
    int64_t total = 0;
    for (int t = 0; t < threads; ++t) total += done[size_t(8) * t];
    if (total != state.iterations() * kElements) state.SkipWithError("lines lost");
    state.SetItemsProcessed(state.iterations() * kElements);
    parallel_stop(pool);
}
BENCHMARK(BM_DependencyLaunch)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmptyPlainLaunch(benchmark::State& state) {
    const int threads = int(state.range(0));
    parallel_context* pool = parallel_init(threads);
    const int type = parallel_new_item_type(pool, 100000);
    for (auto _ : state) {
        // Type 0 in place of an item type makes the launch one without dependencies. The body
        // ignores its arguments, so a null argument will do and the time left is that of the
        // launch itself.
        if (parallel_launch(pool, type, 0, nothing, nullptr) <= 0.0f) state.SkipWithError("launch failed");
    }
    parallel_stop(pool);
}
BENCHMARK(BM_EmptyPlainLaunch)->Arg(1)->Arg(8)->Arg(15)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HilbertOrder(benchmark::State& state) {
    const int threads = int(state.range(0));
    // The generator starts from a fixed value and the points are kept between runs, so each worker
    // count sorts the same points.
    static const std::vector<double> points = [] {
        std::vector<double> p(3 * size_t(kPoints + 1), 0.0);
        uint64_t s = 88172645463325252ull;
        // Starts at 3 to leave the slot of point 0 at zero; point i then lies at 3 * i.
        for (size_t k = 3; k < p.size(); ++k) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            // The shift keeps 53 bits, which a double holds exactly, so the quotient lies in [0,
            // 1) and fits the unit box.
            p[k] = double(s >> 11) / 9007199254740992.0;
        }
        return p;
    }();
    const double box[6] = {0, 0, 0, 1, 1, 1};
    std::vector<parallel_pair> pairs(size_t(kPoints) + 1);
    parallel_context* pool = parallel_init(threads);
    for (auto _ : state) {
        if (parallel_hilbert_renumber(pool, kPoints, box, points.data(), pairs.data()) != 1)
            state.SkipWithError("renumbering failed");
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    parallel_stop(pool);
}
BENCHMARK(BM_HilbertOrder)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 50^3-vertex tetrahedral grid pushed onto the unit ball, with its
// boundary triangles: the faces only one tetrahedron has.
quorvane_mesh* grid_ball(quorvane_context* context) {
    const double lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    quorvane_mesh* grid = quorvane_mesh_new_tetra_grid(context, lo, hi, 50, 50, 50);
    int vertices = 0, tets = 0;
    quorvane_mesh_get_vertex_count(grid, &vertices);
    quorvane_mesh_get_tetrahedron_count(grid, &tets);
    for (int v = 1; v <= vertices; ++v) {
        double p[3];
        quorvane_mesh_get_vertex_coordinates(grid, v, p);
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double s = std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
        // Scales by the largest coordinate over the length, which turns each cube shell into a
        // sphere. Corner (1, 1, 1) has s = 1 and r = 1.732 and moves to about (0.577, 0.577,
        // 0.577), while (1, 0, 0) stays. The test on r avoids 0 / 0 at the centre.
        for (double& x : p) x *= r > 0 ? s / r : 1;
        quorvane_mesh_set_vertex_coordinates(grid, v, p);
    }
    // Face key: its three vertices sorted, 21 bits each.
    std::unordered_map<uint64_t, std::array<int, 3>> once;
    for (int t = 1; t <= tets; ++t) {
        int c[4];
        quorvane_mesh_get_tetrahedron_vertices(grid, t, c);
        for (int skip = 0; skip < 4; ++skip) {
            // The face opposite corner skip. The unsorted copy is what gets stored; the sorted one
            // serves for the key, so both neighbours of a face find the same entry.
            std::array<int, 3> f = {c[(skip + 1) % 4], c[(skip + 2) % 4], c[(skip + 3) % 4]};
            std::array<int, 3> k = f;
            std::sort(k.begin(), k.end());
            // 21 bits hold numbers up to 2097151, well above the 125000 vertices here; a larger
            // grid could make keys collide.
            const uint64_t key = (uint64_t(k[0]) << 42) | (uint64_t(k[1]) << 21) | uint64_t(k[2]);
            // The first sight of a face inserts it and the second removes it, so what remains at
            // the end belongs to one tetrahedron. This counts on no face having more than two.
            if (!once.erase(key)) once.emplace(key, f);
        }
    }
    quorvane_mesh_set_triangle_count(grid, int(once.size()));
    int index = 0;
    // The map has no defined order, so neither have the triangle numbers.
    for (const auto& entry : once) quorvane_mesh_set_triangle_vertices(grid, ++index, entry.second.data());
    return grid;
}

// The curving conversion ("curve_propagation_mode" -1: renumbering, node
// creation, surface, curving, undo) of the grid ball, 8 workers against 1.
void BM_CurvedConversion(benchmark::State& state) {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* ball = grid_ball(context);
    const std::string threads = std::to_string(state.range(0));
    for (auto _ : state) {
        // The session is created and deleted inside the loop, so its setup and teardown count in
        // the time, while the ball is built once beforehand.
        quorvane_highorder_session* s = quorvane_highorder_session_new(context);
        quorvane_highorder_set_volume_mesh(s, ball);
        quorvane_highorder_set_param(s, "curve_propagation_mode", "-1");
        quorvane_highorder_set_param(s, "max_number_of_threads", threads.c_str());
        // Success is 0 here, unlike the pool calls above, which return 1.
        if (quorvane_highorder_compute_mesh(s) != 0) state.SkipWithError("conversion failed");
        quorvane_highorder_session_delete(s);
    }
    quorvane_context_delete(context);
}
BENCHMARK(BM_CurvedConversion)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
BENCHMARK_MAIN();
