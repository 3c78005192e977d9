// Topological statistics of a closed surface of about 2 million triangles
// (a torus grid, every edge shared by two triangles), with its mesh edges
// along one seam. Goal: under 2 s. A silent context keeps printing out of the
// time.
#include <benchmark/benchmark.h>

#include "quorvane.h"

namespace {

quorvane_mesh* torus(quorvane_context* context, int nu, int nv) {
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    auto id = [&](int i, int j) { return 1 + (i % nu) * nv + (j % nv); };
    quorvane_mesh_set_vertex_count(mesh, nu * nv);
    quorvane_mesh_set_triangle_count(mesh, 2 * nu * nv);
    quorvane_mesh_set_edge_count(mesh, nv);
    int t = 1;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
            const int t1[3] = {a, b, c}, t2[3] = {a, c, d};
            quorvane_mesh_set_triangle_vertices(mesh, t++, t1);
            quorvane_mesh_set_triangle_vertices(mesh, t++, t2);
        }
    for (int j = 0; j < nv; ++j) {
        const int e[2] = {id(0, j), id(0, j + 1)};
        quorvane_mesh_set_edge_vertices(mesh, j + 1, e);
    }
    return mesh;
}

void BM_TopologicalStatistics(benchmark::State& state) {
    const int nu = static_cast<int>(state.range(0));
    quorvane_context* context = quorvane_context_new();
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    quorvane_mesh* mesh = torus(context, nu, nu);
    for (auto _ : state) {
        if (quorvane_mesh_compute_topological_statistics(mesh) != 0) state.SkipWithError("failed");
    }
    state.counters["triangles"] = 2.0 * nu * nu;
    state.counters["ns_per_triangle"] = benchmark::Counter(
        2.0 * nu * nu, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    quorvane_context_delete(context);
}
// 250k and 2M triangles: the ratio shows the pass stays linear.
BENCHMARK(BM_TopologicalStatistics)->Arg(354)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
