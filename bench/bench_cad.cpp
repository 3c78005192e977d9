// Growth of the cad's costs with its size: creating and finding vertices by
// id, and creating, cloning and releasing faces with edges. Each run times
// the small and the large size with the same clock and prints the time
// ratio beside that of a plain hash map doing the same inserts and finds.
// Goals: the cad's ratio at most twice the plain map's; lookups of 64 fixed
// ids at most twice slower among 10^6 vertices than among 2.5 10^5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <unordered_map>

#include "bench_support.h"
#include "quorvane/cad.h"
#include "quorvane/context.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Distinct scattered ids (a full-period generator modulo 2^31).
int id_of(int64_t i) { return static_cast<int>((i * 1103515245LL + 12345LL) & 0x7fffffffLL); }

template <class F>
double seconds(F&& f) {
    const auto start = clock_type::now();
    f();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}


// n vertices created and each found once; then `lookups` finds of 64 fixed ids.
double cad_vertices(int n, int lookups, double* lookup_seconds) {
    quorvane_context* context = quorvane_context_new();
    quorvane_cad* cad = quorvane_cad_new(context);
    const double xyz[3] = {1, 2, 3};
    int64_t found = 0;
    const double total = seconds([&] {
        for (int i = 0; i < n; ++i) quorvane_cad_vertex_new(cad, id_of(i), xyz);
        for (int i = 0; i < n; ++i) {
            quorvane_cad_vertex* v = nullptr;
            quorvane_cad_get_vertex(cad, id_of(i), &v);
            found += v != nullptr;
        }
    });
    *lookup_seconds = seconds([&] {
        for (int k = 0; k < lookups; ++k) {
            quorvane_cad_vertex* v = nullptr;
            quorvane_cad_get_vertex(cad, id_of((k & 63) * 997), &v);
            found += v != nullptr;
        }
    });
    benchmark::DoNotOptimize(found);
    quorvane_context_delete(context);
    return total;
}

double plain_map(int n) {
    std::unordered_map<int, int> map;
    int64_t found = 0;
    const double total = seconds([&] {
        for (int i = 0; i < n; ++i) map.emplace(id_of(i), i);
        for (int i = 0; i < n; ++i) found += map.find(id_of(i)) != map.end();
    });
    benchmark::DoNotOptimize(found);
    return total;
}

int straight(double t, double uv[2], double*, double*, void*) {
    uv[0] = t;
    uv[1] = 0;
    return 0;
}

// n faces with 4 edges each, each face cloned and released, then the cad.
double cad_faces(int n) {
    quorvane_context* context = quorvane_context_new();
    const double total = seconds([&] {
        quorvane_cad* cad = quorvane_cad_new(context);
        for (int i = 0; i < n; ++i) {
            quorvane_cad_face* face = quorvane_cad_face_new(cad, i, nullptr, nullptr);
            for (int e = 0; e < 4; ++e) quorvane_cad_edge_new(face, e, 0, 1, straight, nullptr);
            quorvane_cad_face_delete(quorvane_cad_face_clone(face));
        }
        quorvane_cad_delete(cad);
    });
    quorvane_context_delete(context);
    return total;
}

void BM_CadVertexScaling(benchmark::State& state) {
    constexpr int kSmall = 250000, kLarge = 1000000, kLookups = 1 << 20;
    double lib = 0, map = 0, lookup = 0;
    for (auto _ : state) {
        double small_lookup = 0, large_lookup = 0;
        const double lib_small =
            qbench::best_of_three([&] { return cad_vertices(kSmall, kLookups, &small_lookup); });
        const double lib_large =
            qbench::best_of_three([&] { return cad_vertices(kLarge, kLookups, &large_lookup); });
        const double map_small = qbench::best_of_three([&] { return plain_map(kSmall); });
        const double map_large = qbench::best_of_three([&] { return plain_map(kLarge); });
        lib = lib_large / lib_small;
        map = map_large / map_small;
        lookup = large_lookup / small_lookup;
    }
    state.counters["cad_ratio"] = lib;
    state.counters["plain_map_ratio"] = map;
    state.counters["cad_over_map"] = lib / map;
    state.counters["lookup_ratio"] = lookup;
}
BENCHMARK(BM_CadVertexScaling)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CadFaceScaling(benchmark::State& state) {
    constexpr int kSmall = 25000, kLarge = 100000;
    double lib = 0, map = 0;
    for (auto _ : state) {
        const double lib_small = qbench::best_of_three([&] { return cad_faces(kSmall); });
        const double lib_large = qbench::best_of_three([&] { return cad_faces(kLarge); });
        const double map_small = qbench::best_of_three([&] { return plain_map(kSmall); });
        const double map_large = qbench::best_of_three([&] { return plain_map(kLarge); });
        lib = lib_large / lib_small;
        map = map_large / map_small;
    }
    state.counters["cad_ratio"] = lib;
    state.counters["plain_map_ratio"] = map;
    state.counters["cad_over_map"] = lib / map;
}
BENCHMARK(BM_CadFaceScaling)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return qbench::run_keeping_heap(argc, argv); }
