// An in-memory mesh of about 1 million vertices and 6 million tetrahedra
// filled through the setters (counts first, then items) and read back
// through the getters. Reports ns per call; the getter goal is below 10 ns.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "quorvane.h"

namespace {

// A regular grid of cells^3 cubes, six tetrahedra per cube around its main
// diagonal; vertices numbered from 1 with z fastest.
struct grid {
    int cells;
    int n() const { return cells + 1; }
    int vertices() const { return n() * n() * n(); }
    int tetrahedra() const { return 6 * cells * cells * cells; }
    int vertex(int i, int j, int k) const { return 1 + k + n() * (j + n() * i); }
    void tetrahedron(int t, int v[4]) const {  // t from 0
        static const int corners[6][4][3] = {
            {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 1}, {0, 0, 1}, {1, 1, 1}},
            {{0, 0, 0}, {0, 1, 1}, {0, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}},
            {{0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {1, 1, 0}}};
        const int cell = t / 6, c = cells;
        const int i = cell / (c * c), j = (cell / c) % c, k = cell % c;
        for (int a = 0; a < 4; ++a) {
            const int* d = corners[t % 6][a];
            v[a] = vertex(i + d[0], j + d[1], k + d[2]);
        }
    }
};

constexpr int kFullCells = 100;  // 1 030 301 vertices, 6 000 000 tetrahedra

// Fills the mesh; returns the number of setter calls.
int64_t fill(quorvane_mesh* mesh, const grid& g) {
    int64_t calls = 0;
    const int nv = g.vertices(), nt = g.tetrahedra();
    quorvane_mesh_set_vertex_count(mesh, nv);
    for (int i = 0; i < g.n(); ++i)
        for (int j = 0; j < g.n(); ++j)
            for (int k = 0; k < g.n(); ++k) {
                const double xyz[3] = {double(i), double(j), double(k)};
                quorvane_mesh_set_vertex_coordinates(mesh, g.vertex(i, j, k), xyz);
            }
    quorvane_mesh_set_tetrahedron_count(mesh, nt);
    int v[4];
    for (int t = 0; t < nt; ++t) {
        g.tetrahedron(t, v);
        quorvane_mesh_set_tetrahedron_vertices(mesh, t + 1, v);
    }
    calls += 2 + int64_t(nv) + nt;
    return calls;
}

void BM_FillInMemoryMesh(benchmark::State& state) {
    const grid g{int(state.range(0))};
    int64_t calls = 0;
    for (auto _ : state) {
        quorvane_mesh* mesh = quorvane_mesh_new_in_memory(nullptr);
        calls += fill(mesh, g);
        state.PauseTiming();
        quorvane_mesh_delete(mesh);
        state.ResumeTiming();
    }
    state.SetComplexityN(g.vertices() + int64_t(g.tetrahedra()));
    // Seconds per call, printed with an SI prefix ("2.5n" is 2.5 ns).
    state.counters["per_set"] = benchmark::Counter(
        double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FillInMemoryMesh)
    ->Arg(25)
    ->Arg(50)
    ->Arg(kFullCells)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

quorvane_mesh* full_mesh() {
    static quorvane_mesh* mesh = [] {
        quorvane_mesh* m = quorvane_mesh_new_in_memory(nullptr);
        fill(m, grid{kFullCells});
        return m;
    }();
    return mesh;
}

void BM_ReadBackThroughGetters(benchmark::State& state) {
    quorvane_mesh* mesh = full_mesh();
    int nv = 0, nt = 0;
    quorvane_mesh_get_vertex_count(mesh, &nv);
    quorvane_mesh_get_tetrahedron_count(mesh, &nt);
    int64_t calls = 0;
    double sum = 0.0;
    int64_t isum = 0;
    for (auto _ : state) {
        double xyz[3];
        for (int i = 1; i <= nv; ++i) {
            quorvane_mesh_get_vertex_coordinates(mesh, i, xyz);
            sum += xyz[0] + xyz[1] + xyz[2];
        }
        int v[4];
        for (int t = 1; t <= nt; ++t) {
            quorvane_mesh_get_tetrahedron_vertices(mesh, t, v);
            isum += v[0] + v[1] + v[2] + v[3];
        }
        calls += int64_t(nv) + nt;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(isum);
    state.counters["getter_calls"] = double(calls);
    state.counters["per_get"] = benchmark::Counter(
        double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadBackThroughGetters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
