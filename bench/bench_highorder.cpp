// Quality of every element of a curved second-order tetrahedral mesh, the
// step the conversion runs before and after smoothing: the 998,250
// tetrahedra of a 56^3-vertex grid, every mid-node moved by up to 2 % of the
// grid spacing, evaluated serially and on 2, 4 and 8 workers. Goals: at most
// 1 s serial, at least 6 times faster on 8 workers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "highorder/ho_quality_table.h"
#include "highorder/p1topk.h"
#include "quorvane.h"

namespace {

struct curved_grid {
    quorvane_context* context = nullptr;
    quorvane_highorder_session* session = nullptr;
    p1topk_context* record = nullptr;

    explicit curved_grid(int n) {
        context = quorvane_context_new();
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        quorvane_mesh* grid = quorvane_mesh_new_tetra_grid(context, lo, hi, n, n, n);
        session = quorvane_highorder_session_new(context);
        record = p1topk_new();
        if (highorder_load_volume_mesh(session, grid, record) != 0 ||
            hoelem_create_nodes(record->mesh, 2) != 0) {
            p1topk_free(record);
            record = nullptr;
            return;
        }
        hoelem_mesh* mesh = record->mesh;
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> jitter(-0.02 / (n - 1), 0.02 / (n - 1));
        for (int64_t node = mesh->vertex_count_p1 + 1; node <= mesh->node_count; ++node)
            for (int c = 0; c < 3; ++c) mesh->coordinates[3 * node + c] += jitter(random);
    }
    ~curved_grid() {
        p1topk_free(record);
        quorvane_context_delete(context);
    }
};

curved_grid& grid() {
    static curved_grid g(56);
    return g;
}

void BM_QualityOfAllElements(benchmark::State& state) {
    curved_grid& g = grid();
    if (!g.record) {
        state.SkipWithError("mesh setup failed");
        return;
    }
    p1topk_context* record = g.record;
    const int threads = static_cast<int>(state.range(0));
    parallel_context* pool = nullptr;
    record->threads = threads;
    if (threads > 1) {
        pool = parallel_init(threads);
        record->pool = pool;
        record->kind_item_types[HOELEM_TETRAHEDRON] =
            parallel_new_item_type(pool, record->mesh->tetrahedron_count);
    }
    for (auto _ : state)
        if (p1topk_compute_quality(record, record->mesh) != 1) state.SkipWithError("quality failed");
    state.counters["tetrahedra"] = record->mesh->tetrahedron_count;
    if (pool) parallel_stop(pool);
    record->pool = nullptr;
    record->threads = 1;
}

BENCHMARK(BM_QualityOfAllElements)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
