// Straight second-order conversion through the public interface: a tetrahedral
// grid's in-memory mesh is loaded into a session, converted with "curve" 0,
// handed back with get_mesh and every extra vertex of every tetrahedron read
// with its coordinates. Goals: at most 1 us per tetrahedron on the
// 6,000,000-tetrahedron grid, peak resident memory at most 350 bytes per
// tetrahedron with the input mesh included; on the 998,250-tetrahedron grid
// at least 10 times faster than gmsh's "SetOrder 2" of the same mesh.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>

#include "quorvane.h"

namespace {

double peak_resident_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void BM_StraightSecondOrder(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));  // grid vertices per axis
    quorvane_context* context = quorvane_context_new();
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    quorvane_mesh* grid = quorvane_mesh_new_tetra_grid(context, lo, hi, n, n, n);
    int tetrahedra = 0;
    quorvane_mesh_get_tetrahedron_count(grid, &tetrahedra);
    double checksum = 0;
    double elapsed_ns = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        quorvane_highorder_session* session = quorvane_highorder_session_new(context);
        quorvane_highorder_set_volume_mesh(session, grid);
        quorvane_highorder_set_param(session, "curve", "0");
        if (quorvane_highorder_compute_mesh(session) != 0) state.SkipWithError("conversion failed");
        quorvane_mesh* out = nullptr;
        quorvane_highorder_get_mesh(session, &out);
        int code = 0, extra[6];
        double xyz[3];
        for (int t = 1; t <= tetrahedra; ++t) {
            quorvane_mesh_get_tetrahedron_extra_vertices(out, t, &code, extra);
            for (int x = 0; x < 6; ++x) {
                quorvane_mesh_get_vertex_coordinates(out, extra[x], xyz);
                checksum += xyz[0];
            }
        }
        benchmark::DoNotOptimize(checksum);
        elapsed_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        quorvane_mesh_delete(out);
        quorvane_highorder_session_delete(session);
        state.ResumeTiming();
    }
    state.counters["tetrahedra"] = tetrahedra;
    state.counters["ns_per_tetrahedron"] = elapsed_ns / static_cast<double>(state.iterations()) / tetrahedra;
    state.counters["peak_bytes_per_tetrahedron"] = peak_resident_bytes() / tetrahedra;
    quorvane_context_delete(context);
}

// 56^3 vertices: 998,250 tetrahedra; 101^3: 1,030,301 vertices, 6,000,000.
BENCHMARK(BM_StraightSecondOrder)->Arg(56)->Arg(101)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
