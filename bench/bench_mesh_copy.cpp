// Building a tetrahedral grid and copying it: both are linear passes over
// the mesh through its getters and setters.
#include <benchmark/benchmark.h>

#include "quorvane/context.h"
#include "quorvane/mesh.h"
#include "quorvane/mesh_copy.h"

namespace {

// Times three ways of obtaining a mesh: generating a grid, duplicating it in memory and making a
// view of it. Each pass also deletes what it made, so the times include release. The two copying
// benchmarks build their source grid once, before the timed loop.
const double kMin[3] = {0, 0, 0};
const double kMax[3] = {1, 1, 1};

void BM_TetraGrid(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    quorvane_context* context = quorvane_context_new();
    for (auto _ : state) {
        quorvane_mesh* mesh = quorvane_mesh_new_tetra_grid(context, kMin, kMax, n, n, n);
        benchmark::DoNotOptimize(mesh);
        quorvane_mesh_delete(mesh);
    }
    // With n vertices per axis there are (n - 1)^3 cells of six tetrahedra: n = 10 gives 6 * 729 =
    // 4,374 per pass. The 64-bit iteration count comes first, which keeps the whole product in 64
    // bits.
    state.SetItemsProcessed(state.iterations() * 6 * (n - 1) * (n - 1) * (n - 1));
    quorvane_context_delete(context);
}
BENCHMARK(BM_TetraGrid)->Arg(10)->Arg(40)->Arg(80);

void BM_InMemoryCopy(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* grid = quorvane_mesh_new_tetra_grid(context, kMin, kMax, n, n, n);
    for (auto _ : state) {
        quorvane_mesh* copy = quorvane_mesh_new_in_memory_copy(grid);
        benchmark::DoNotOptimize(copy);
        quorvane_mesh_delete(copy);
    }
    state.SetItemsProcessed(state.iterations() * 6 * (n - 1) * (n - 1) * (n - 1));
    // The grid has no delete call of its own; the context must outlive the loop that reads it.
    quorvane_context_delete(context);
}
BENCHMARK(BM_InMemoryCopy)->Arg(10)->Arg(40)->Arg(80);

// A view costs one record per slot, whatever the mesh size.
void BM_ForwardingView(benchmark::State& state) {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* grid = quorvane_mesh_new_tetra_grid(context, kMin, kMax, 40, 40, 40);
    for (auto _ : state) {
        quorvane_mesh* view = quorvane_mesh_new_copy(grid);
        benchmark::DoNotOptimize(view);
        quorvane_mesh_delete(view);
    }
    quorvane_context_delete(context);
}
BENCHMARK(BM_ForwardingView);

}  // namespace

BENCHMARK_MAIN();
