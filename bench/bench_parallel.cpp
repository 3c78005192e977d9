// Worker pool: a dependency launch over synthetic elements costing 1 us
// each (every element depends on a short run of items, neighbours sharing
// some), on 8 workers against 1; the round trip of an empty plain launch
// (goal: at most 50 us); the Hilbert order of 6 million points, 8 workers
// against 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "highorder/parallel/parallel.h"

namespace {

constexpr int kElements = 256000;
constexpr int kItems = 64000;
constexpr int kRun = 4;
constexpr int kPoints = 6000000;

// Busy work of about one microsecond per element; each worker counts in its
// own cache line.
void elements(int begin, int end, int thread, void* argument) {
    for (int i = begin; i <= end; ++i) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(1);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    static_cast<int64_t*>(argument)[8 * thread] += end - begin + 1;
}

void nothing(int, int, int, void*) {}

void BM_DependencyLaunch(benchmark::State& state) {
    const int threads = int(state.range(0));
    parallel_context* pool = parallel_init(threads);
    parallel_set_options(pool, 6, 0);
    const int items = parallel_new_item_type(pool, kItems);
    const int lines = parallel_new_item_type(pool, kElements);
    parallel_begin_dependencies(pool, lines, items);
    int depends[kRun];
    for (int i = 1; i <= kElements; ++i) {
        const int64_t base = int64_t(i - 1) * kItems / kElements;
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
        if (parallel_launch(pool, type, 0, nothing, nullptr) <= 0.0f) state.SkipWithError("launch failed");
    }
    parallel_stop(pool);
}
BENCHMARK(BM_EmptyPlainLaunch)->Arg(1)->Arg(8)->Arg(15)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HilbertOrder(benchmark::State& state) {
    const int threads = int(state.range(0));
    static const std::vector<double> points = [] {
        std::vector<double> p(3 * size_t(kPoints + 1), 0.0);
        uint64_t s = 88172645463325252ull;
        for (size_t k = 3; k < p.size(); ++k) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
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

}  // namespace
BENCHMARK_MAIN();
