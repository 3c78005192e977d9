// High-order conversion benchmarks.
// - Quality of every element of a curved second-order tetrahedral mesh, the
//   step the conversion runs before and after smoothing: the 998,250
//   tetrahedra of a 56^3-vertex grid, every mid-node moved by up to 2 % of
//   the grid spacing. Goals: at most 1 s serial, at least 6 times faster on
//   8 workers. Beside it, the machine's ceiling for such arithmetic-bound
//   loops on the same pool (independent multiply-adds, no memory).
// - The whole curved conversion of a ball of 998,250 tetrahedra (a 55^3-cell
//   cube grid pushed onto the unit ball, each cell cut into six
//   tetrahedra, with its boundary triangles; a stand-in for a gmsh ball of
//   that size, which gmsh is too slow to make per run), in propagation mode
//   1 (the default) and mode 2 on 1, 2, 4 and 8 workers, with the time of
//   each phase and the share of the phases that stay serial (node creation,
//   edge table, classification), and the peak memory of the conversion per
//   tetrahedron. Goals: mode 2 at least 5 times faster on 8 workers than on
//   1, the default at least 1.5 times; at most 700 bytes per tetrahedron.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "highorder/ho_quality_table.h"
#include "highorder/parallel/parallel.h"
#include "highorder/p1topk.h"
#include "highorder/session.h"
#include "quorvane.h"
#include "support/tetrahedral_ball.h"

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

// The machine's own ceiling for arithmetic-bound loops on the same pool: a
// plain launch over 8192 lines, each a fixed run of independent
// multiply-adds (no memory traffic). On a virtual machine whose processors
// share their arithmetic units with other guests or with each other, eight
// such loops run slower each than one alone; the quality loop, arithmetic-
// bound too, cannot scale past this.
constexpr int kArithmeticLines = 8192;

void arithmetic_lines(int begin, int end, int, void* argument) {
    double* sums = static_cast<double*>(argument);
    for (int line = begin; line <= end; ++line) {
        double a[8], b[8];
        for (int k = 0; k < 8; ++k) {
            a[k] = 1.0 + 0.01 * k + 1e-6 * line;
            b[k] = 0.5 - 0.01 * k;
        }
        for (int step = 0; step < 4096; ++step)
            for (int k = 0; k < 8; ++k) {
                a[k] = a[k] * 0.99999 + b[k];
                b[k] = b[k] * 0.99998 + 1e-7;
            }
        double s = 0;
        for (int k = 0; k < 8; ++k) s += a[k] + b[k];
        sums[line] = s;
    }
}

void BM_ArithmeticCeiling(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    std::vector<double> sums(kArithmeticLines + 1);
    parallel_context* pool = threads > 1 ? parallel_init(threads) : nullptr;
    const int type = pool ? parallel_new_item_type(pool, kArithmeticLines) : 0;
    for (auto _ : state) {
        if (pool) parallel_launch(pool, type, 0, arithmetic_lines, sums.data());
        else arithmetic_lines(1, kArithmeticLines, 0, sums.data());
        benchmark::DoNotOptimize(sums.data());
    }
    if (pool) parallel_stop(pool);
}

BENCHMARK(BM_ArithmeticCeiling)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->MinTime(1.0);

// The conversion's input, built once.
struct tetrahedral_ball {
    quorvane_context* context;
    quorvane_mesh* mesh;
    int tetrahedra;

    explicit tetrahedral_ball(int n)
        : context(quorvane_context_new()), mesh(qtest::tetrahedral_ball(context, n)),
          tetrahedra(6 * n * n * n) {}
    ~tetrahedral_ball() { quorvane_context_delete(context); }
};

tetrahedral_ball& ball() {
    static tetrahedral_ball b(55);
    return b;
}

const char* const kPhaseNames[P1TOPK_PHASE_COUNT] = {
    "threads", "nodes", "edge_table", "surface", "classification", "quality", "smoothing", "finish"};

// Arguments: propagation mode, worker count.
void BM_BallConversion(benchmark::State& state) {
    tetrahedral_ball& b = ball();
    if (!b.mesh) {
        state.SkipWithError("mesh setup failed");
        return;
    }
    const int mode = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
    double phases[P1TOPK_PHASE_COUNT] = {};
    double peak_per_tet = 0;
    int passes = 0;
    for (auto _ : state) {
        quorvane_highorder_session* s = quorvane_highorder_session_new(b.context);
        quorvane_highorder_set_volume_mesh(s, b.mesh);
        quorvane_highorder_set_param(s, "verbose", "0");
        quorvane_highorder_set_param(s, "curve_propagation_mode", std::to_string(mode).c_str());
        quorvane_highorder_set_param(s, "max_number_of_threads", std::to_string(threads).c_str());
        const bool peak = qbench::reset_peak();
        const long before = qbench::status_kib("VmRSS:");
        if (quorvane_highorder_compute_mesh(s) != 0) state.SkipWithError("conversion failed");
        if (peak) peak_per_tet = 1024.0 * double(qbench::status_kib("VmHWM:") - before) / b.tetrahedra;
        for (int p = 0; p < P1TOPK_PHASE_COUNT; ++p) phases[p] = s->record->phase_seconds[p];
        passes = s->record->pass;
        quorvane_highorder_session_delete(s);
    }
    double total = 0;
    for (int p = 0; p < P1TOPK_PHASE_COUNT; ++p) {
        state.counters[kPhaseNames[p]] = phases[p];
        total += phases[p];
    }
    state.counters["serial_share"] =
        (phases[P1TOPK_PHASE_NODES] + phases[P1TOPK_PHASE_EDGE_TABLE] +
         phases[P1TOPK_PHASE_CLASSIFICATION]) / total;
    state.counters["peak_bytes_per_tet"] = peak_per_tet;
    state.counters["tetrahedra"] = b.tetrahedra;
    state.counters["passes"] = passes;
}

BENCHMARK(BM_BallConversion)
    ->ArgsProduct({{1, 2}, {1, 2, 4, 8}})
    ->ArgNames({"mode", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
