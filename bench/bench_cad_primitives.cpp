// Evaluation of a uv polyline edge: 10^6 evaluations at scattered parameters
// of a 10^6-point polyline against the same on a 10^3-point polyline. The
// segment is found by binary search without allocation, so the work per
// evaluation grows with log(np); the large polyline (24 MB of parameters and
// points) adds a cache miss per search step, where a linear scan would be a
// thousand times slower.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "quorvane/cad.h"
#include "quorvane/cad_primitives.h"
#include "quorvane/context.h"

namespace {

double evaluations(int np, int count) {
    quorvane_context* context = quorvane_context_new();
    quorvane_cad* cad = quorvane_cad_new(context);
    quorvane_cad_face* face = quorvane_cad_face_new(cad, 1, nullptr, nullptr);
    std::vector<double> uv(2 * static_cast<size_t>(np));
    for (int i = 0; i < np; ++i) uv[2 * i] = i, uv[2 * i + 1] = std::sin(0.001 * i);
    quorvane_cad_edge* edge = quorvane_cad_edge_new_newton1(face, 1, np, uv.data(), nullptr);
    double tmin = 0, tmax = 0;
    quorvane_cad_edge_get_range(edge, &tmin, &tmax);
    double sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < count; ++k) {
        // A full-period walk over the range, so every evaluation searches anew.
        const double t = tmin + (tmax - tmin) * ((k * 7919LL) % count) / count;
        double p[2], d[2], dd[2];
        quorvane_cad_edge_curve(edge, t, p, d, dd);
        sum += p[1] + d[0] + dd[1];
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sum);
    quorvane_context_delete(context);
    return seconds;
}

void BM_PolylineEvaluation(benchmark::State& state) {
    double small = 0, large = 0;
    for (auto _ : state) {
        small = evaluations(1000, 1000000);
        large = evaluations(1000000, 1000000);
    }
    state.counters["small_s"] = small;
    state.counters["large_s"] = large;
    state.counters["ratio"] = large / small;
}
BENCHMARK(BM_PolylineEvaluation)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
