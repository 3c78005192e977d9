// The tetrahedron aspect ratio over a 6M-tetrahedron grid, against the five
// getter calls that read one tetrahedron (its vertex list and four points):
// the measure should cost at most three times the reading. The grid's own
// tetrahedra are negative (the +inf shortcut), so two vertices of each are
// swapped first.
#include <benchmark/benchmark.h>

#include "quorvane.h"

namespace {

struct grid {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = nullptr;
    int tetrahedra = 0;
    grid() {
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        mesh = quorvane_mesh_new_tetra_grid(context, lo, hi, 101, 101, 101);
        quorvane_mesh_get_tetrahedron_count(mesh, &tetrahedra);
        for (int t = 1; t <= tetrahedra; ++t) {
            int v[4];
            quorvane_mesh_get_tetrahedron_vertices(mesh, t, v);
            const int swap = v[0];
            v[0] = v[1];
            v[1] = swap;
            quorvane_mesh_set_tetrahedron_vertices(mesh, t, v);
        }
    }
    ~grid() { quorvane_context_delete(context); }
};

grid& shared_grid() {
    static grid g;
    return g;
}

// Times `measure(mesh, t)` over every tetrahedron, each pass summing the results.
template <class Measure>
void per_tetrahedron(benchmark::State& state, Measure measure) {
    grid& g = shared_grid();
    for (auto _ : state) {
        double sum = 0;
        for (int t = 1; t <= g.tetrahedra; ++t) sum += measure(g.mesh, t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * g.tetrahedra);
}

void BM_TetrahedronAspectRatio(benchmark::State& state) {
    per_tetrahedron(state, [](quorvane_mesh* mesh, int t) {
        double value;
        quorvane_mesh_get_tetrahedron_aspect_ratio(mesh, t, &value);
        return value;
    });
}
BENCHMARK(BM_TetrahedronAspectRatio)->Unit(benchmark::kMillisecond);

// The reading alone, the same way: vertex list and four coordinates.
void BM_TetrahedronFiveGetterCalls(benchmark::State& state) {
    per_tetrahedron(state, [](quorvane_mesh* mesh, int t) {
        int v[4];
        quorvane_mesh_get_tetrahedron_vertices(mesh, t, v);
        double p[4][3];
        for (int k = 0; k < 4; ++k) quorvane_mesh_get_vertex_coordinates(mesh, v[k], p[k]);
        return p[0][0] + p[1][1] + p[2][2] + p[3][0];
    });
}
BENCHMARK(BM_TetrahedronFiveGetterCalls)->Unit(benchmark::kMillisecond);

// The signed volume: the getter's frame and one determinant.
void BM_TetrahedronVolume(benchmark::State& state) {
    per_tetrahedron(state, [](quorvane_mesh* mesh, int t) {
        double value;
        quorvane_mesh_get_tetrahedron_volume(mesh, t, &value);
        return value;
    });
}
BENCHMARK(BM_TetrahedronVolume)->Unit(benchmark::kMillisecond);

// The dihedral angles, for scale.
void BM_TetrahedronAngles(benchmark::State& state) {
    per_tetrahedron(state, [](quorvane_mesh* mesh, int t) {
        double a[6];
        quorvane_mesh_get_tetrahedron_angles(mesh, t, a);
        return a[0];
    });
}
BENCHMARK(BM_TetrahedronAngles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
