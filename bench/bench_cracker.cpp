// The cracker on a tetrahedral grid of n^3 vertices (n = 101: 6 million
// tetrahedra) with the 2 (n-1)^2 triangles of its mid-plane as surface
// triangles and the tetrahedra tagged by side: load, crack along the plane
// (options 1), crack between the two tags at the same plane, and output.
// Each crack is meant to take at most the time of the load. The peak
// resident size of the process is reported as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <map>
#include <vector>

#include "quorvane.h"

namespace {

struct grid_fixture {
    quorvane_context* context = nullptr;
    quorvane_mesh* mesh = nullptr;
    std::vector<int> plane;  // 3 vertex numbers per mid-plane triangle
    int n = 0;
};

// The grid, built once per size: tetrahedra tagged 1 (x below the middle)
// or 2, and the mid-plane faces added as triangles.
grid_fixture& grid(int n) {
    static std::map<int, grid_fixture> grids;
    grid_fixture& g = grids[n];
    if (g.n == n) return g;
    g.n = n;
    g.context = quorvane_context_new();
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    g.mesh = quorvane_mesh_new_tetra_grid(g.context, lo, hi, n, n, n);
    const int middle = (n - 1) / 2;
    auto layer = [&](int v) { return (v - 1) / (n * n); };  // x index: x is slowest
    int tets = 0;
    quorvane_mesh_get_tetrahedron_count(g.mesh, &tets);
    std::vector<char> seen;
    for (int t = 1; t <= tets; ++t) {
        int v[4];
        quorvane_mesh_get_tetrahedron_vertices(g.mesh, t, v);
        int sum = 0, on = 0;
        for (int x : v) sum += layer(x), on += layer(x) == middle;
        const int tag = 4 * middle > sum ? 1 : 2;
        quorvane_mesh_set_tetrahedron_tag(g.mesh, t, &tag);
        // A face on the plane is taken from the tetrahedron of side 1.
        if (on == 3 && tag == 1)
            for (int x : v)
                if (layer(x) == middle) g.plane.push_back(x);
    }
    const int triangles = int(g.plane.size() / 3);
    quorvane_mesh_set_triangle_count(g.mesh, triangles);
    const int zero = 0;
    for (int i = 1; i <= triangles; ++i) {
        quorvane_mesh_set_triangle_vertices(g.mesh, i, &g.plane[3 * (i - 1)]);
        quorvane_mesh_set_triangle_tag(g.mesh, i, &zero);
    }
    return g;
}

quorvane_mesh_cracker* loaded(grid_fixture& g) {
    quorvane_context* context = quorvane_context_new();
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    quorvane_mesh_cracker* c = quorvane_mesh_cracker_new(context);
    quorvane_mesh_cracker_set_input_mesh(c, g.mesh);
    return c;
}

void peak_memory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_CrackerLoad(benchmark::State& state) {
    grid_fixture& g = grid(int(state.range(0)));
    for (auto _ : state) {
        quorvane_context* context = quorvane_context_new();
        quorvane_mesh_cracker* c = quorvane_mesh_cracker_new(context);
        if (quorvane_mesh_cracker_set_input_mesh(c, g.mesh) != 0) state.SkipWithError("load failed");
        state.PauseTiming();
        quorvane_mesh_cracker_delete(c);
        state.ResumeTiming();
    }
    state.counters["plane_triangles"] = double(g.plane.size() / 3);
    peak_memory(state);
}

void BM_CrackAlongTriangles(benchmark::State& state) {
    grid_fixture& g = grid(int(state.range(0)));
    const int blocks[2] = {0, int(g.plane.size() / 3)}, side1[1] = {1}, side2[1] = {2};
    for (auto _ : state) {
        state.PauseTiming();
        quorvane_mesh_cracker* c = loaded(g);
        state.ResumeTiming();
        if (quorvane_mesh_cracker_crack_along_triangles(c, g.plane.data(), blocks, 1, side1, side2, nullptr, 0,
                                                        nullptr, 0, 1) != 0)
            state.SkipWithError("crack failed");
        state.PauseTiming();
        quorvane_mesh_cracker_delete(c);
        state.ResumeTiming();
    }
    peak_memory(state);
}

void BM_CrackBetweenTags(benchmark::State& state) {
    grid_fixture& g = grid(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        quorvane_mesh_cracker* c = loaded(g);
        state.ResumeTiming();
        if (quorvane_mesh_cracker_crack_between_volume_elements_with_tags(c, 1, 2, 1, 2, 0) != 0)
            state.SkipWithError("crack failed");
        state.PauseTiming();
        quorvane_mesh_cracker_delete(c);
        state.ResumeTiming();
    }
    peak_memory(state);
}

void BM_CrackerOutput(benchmark::State& state) {
    grid_fixture& g = grid(int(state.range(0)));
    quorvane_mesh_cracker* c = loaded(g);
    const int blocks[2] = {0, int(g.plane.size() / 3)}, side1[1] = {1}, side2[1] = {2};
    quorvane_mesh_cracker_crack_along_triangles(c, g.plane.data(), blocks, 1, side1, side2, nullptr, 0, nullptr, 0,
                                                1);
    for (auto _ : state) {
        quorvane_mesh* out = nullptr;
        if (quorvane_mesh_cracker_get_output_mesh(c, &out) != 0) state.SkipWithError("output failed");
        state.PauseTiming();
        quorvane_context* own = nullptr;
        quorvane_mesh_get_context(out, &own);
        quorvane_context_delete(own);
        state.ResumeTiming();
    }
    quorvane_mesh_cracker_delete(c);
    peak_memory(state);
}

#define QUORVANE_CRACKER_SIZES(b) \
    BENCHMARK(b)->Arg(21)->Arg(101)->Unit(benchmark::kMillisecond)->Iterations(2)
QUORVANE_CRACKER_SIZES(BM_CrackerLoad);
QUORVANE_CRACKER_SIZES(BM_CrackAlongTriangles);
QUORVANE_CRACKER_SIZES(BM_CrackBetweenTags);
QUORVANE_CRACKER_SIZES(BM_CrackerOutput);

}  // namespace

BENCHMARK_MAIN();
