// Discretization lookups of a discrete cad made before its cad's edges: a
// dcad over a cad of 2 edges, then n edges added to a face and each asked
// for its discretization (created on that first request) and once more.
// Goal: the time for 10^6 edges at most 5 times that for 2.5 10^5 (linear
// growth gives 4; buckets fixed at creation would give about 16).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench_support.h"
#include "quorvane/cad.h"
#include "quorvane/context.h"
#include "quorvane/discrete_cad.h"

namespace {

int straight(double t, double uv[2], double*, double*, void*) {
    if (uv) uv[0] = t, uv[1] = 0;
    return 0;
}

double lookups(int n) {
    quorvane_context* context = quorvane_context_new();
    quorvane_cad* cad = quorvane_cad_new(context);
    quorvane_cad_face* face = quorvane_cad_face_new(cad, 1, nullptr, nullptr);
    std::vector<quorvane_cad_edge*> edges;
    for (int i = 0; i < 2; ++i) edges.push_back(quorvane_cad_edge_new(face, i + 1, 0, 1, straight, nullptr));
    quorvane_dcad* dcad = quorvane_dcad_new(cad);
    for (int i = 2; i < n; ++i) edges.push_back(quorvane_cad_edge_new(face, i + 1, 0, 1, straight, nullptr));
    const auto start = std::chrono::steady_clock::now();
    for (quorvane_cad_edge* e : edges) {
        quorvane_dcad_edge_discretization* d = nullptr;
        quorvane_dcad_get_edge_discretization(dcad, e, &d);
        benchmark::DoNotOptimize(d);
    }
    for (quorvane_cad_edge* e : edges) {
        quorvane_dcad_edge_discretization* d = nullptr;
        quorvane_dcad_query_edge_discretization(dcad, e, &d);
        benchmark::DoNotOptimize(d);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    quorvane_dcad_delete(dcad);
    quorvane_context_delete(context);
    return seconds;
}


void BM_DiscreteCadLookupScaling(benchmark::State& state) {
    double ratio = 0, small = 0, large = 0;
    for (auto _ : state) {
        small = qbench::best_of_three([] { return lookups(250000); });
        large = qbench::best_of_three([] { return lookups(1000000); });
        ratio = large / small;
    }
    state.counters["small_s"] = small;
    state.counters["large_s"] = large;
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_DiscreteCadLookupScaling)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return qbench::run_keeping_heap(argc, argv); }
