// Statistics of the 6-million-tetrahedron grid (every tetrahedron made
// positive by swapping its last two vertices; the grid's own are negative)
// with a silent context. Reports the seconds of each tetrahedron measure and,
// for the getter-based ones, the ratio to one loop over the value getter
// (goal: at most 3.5), and the peak memory a measure adds to the mesh's own
// (goal for the angles: within 50 MB). Goal for every measure: under 3 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "quorvane.h"
#include "statistics/measures.h"

namespace {

constexpr int kGrid = 101;  // 101^3 vertices, 6 000 000 tetrahedra

quorvane_mesh* grid_mesh() {
    static quorvane_mesh* mesh = [] {
        quorvane_context* context = quorvane_context_new();
        quorvane_context_set_message_callback(context, nullptr, nullptr);
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        quorvane_mesh* m = quorvane_mesh_new_tetra_grid(context, lo, hi, kGrid, kGrid, kGrid);
        int count = 0;
        quorvane_mesh_get_tetrahedron_count(m, &count);
        for (int t = 1; t <= count; ++t) {
            int v[4];
            quorvane_mesh_get_tetrahedron_vertices(m, t, v);
            const int swapped[4] = {v[0], v[1], v[3], v[2]};
            quorvane_mesh_set_tetrahedron_vertices(m, t, swapped);
        }
        return m;
    }();
    return mesh;
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field) + 1, nullptr, 10);
    return -1;
}
// Starts a new peak-resident-size window.
void reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

using value_getter = quorvane_status (*)(quorvane_mesh*, int, double*);

double getter_loop_seconds(value_getter getter, int values) {
    quorvane_mesh* mesh = grid_mesh();
    int count = 0;
    quorvane_mesh_get_tetrahedron_count(mesh, &count);
    double buffer[6] = {};
    double sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 1; t <= count; ++t) {
        getter(mesh, t, buffer);
        for (int i = 0; i < values; ++i) sum += buffer[i];
    }
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(end - start).count();
}

void run_report(benchmark::State& state, quorvane_status (*report)(quorvane_mesh*), value_getter getter,
                int values) {
    quorvane_mesh* mesh = grid_mesh();
    const double loop = getter ? getter_loop_seconds(getter, values) : 0.0;
    const long rss = status_kb("VmRSS:");
    reset_peak();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(report(mesh));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    if (getter) state.counters["ratio_to_getter_loop"] = seconds / loop;
    state.counters["peak_MB_above_mesh"] = (status_kb("VmHWM:") - rss) / 1024.0;
}

#define QUORVANE_BENCH_MEASURE(name, getter, values)                                       \
    void BM_##name(benchmark::State& state) {                                              \
        run_report(state, quorvane_mesh_compute_statistics_##name, getter, values);        \
    }                                                                                      \
    BENCHMARK(BM_##name)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

QUORVANE_BENCH_MEASURE(tetrahedron_aspect_ratio, quorvane_mesh_get_tetrahedron_aspect_ratio, 1)
QUORVANE_BENCH_MEASURE(tetrahedron_angles, quorvane_mesh_get_tetrahedron_angles, 6)
QUORVANE_BENCH_MEASURE(tetrahedron_equiangle_skew, quorvane_mesh_get_tetrahedron_equiangle_skew, 1)
QUORVANE_BENCH_MEASURE(tetrahedron_diedral_equiangle_skew, quorvane_mesh_get_tetrahedron_diedral_equiangle_skew, 1)
QUORVANE_BENCH_MEASURE(tetrahedron_inverse_aspect_ratio, quorvane_mesh_get_tetrahedron_inverse_aspect_ratio, 1)
QUORVANE_BENCH_MEASURE(tetrahedron_volume, quorvane_mesh_get_tetrahedron_volume, 1)
QUORVANE_BENCH_MEASURE(tetrahedron_height, quorvane::mesh_get_tetrahedron_height, 1)
QUORVANE_BENCH_MEASURE(tetrahedron_shape_factor, quorvane_mesh_get_tetrahedron_shape_factor, 1)
QUORVANE_BENCH_MEASURE(tetrahedron_element_validity, quorvane::mesh_get_tetrahedron_element_validity, 1)
QUORVANE_BENCH_MEASURE(tetrahedron_face_element_validity, nullptr, 0)
QUORVANE_BENCH_MEASURE(tetrahedron_edge_length, nullptr, 0)

}  // namespace

BENCHMARK_MAIN();
