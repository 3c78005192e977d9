// High-order conversion benchmarks.
// - Quality of every element of a curved second-order tetrahedral mesh, the
//   step the conversion runs before and after smoothing: the 998,250
//   tetrahedra of a 56^3-vertex grid, every mid-node moved by up to 2 % of
//   the grid spacing. Goals: at most 1 s serial, at least 6 times faster on
//   8 workers.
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

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "highorder/ho_quality_table.h"
#include "highorder/p1topk.h"
#include "highorder/session.h"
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

// A linear tetrahedral ball: the n^3 cells of [-1, 1]^3 pushed radially
// onto the unit ball, each cut into six tetrahedra along its main diagonal
// (all positively oriented), and the triangles of the cube's faces.
struct tetrahedral_ball {
    quorvane_context* context = nullptr;
    quorvane_mesh* mesh = nullptr;
    int tetrahedra = 0;

    explicit tetrahedral_ball(int n) {
        context = quorvane_context_new();
        mesh = quorvane_mesh_new_in_memory(context);
        const int side = n + 1;
        auto id = [side](int i, int j, int k) { return 1 + i + side * (j + side * k); };
        quorvane_mesh_set_vertex_count(mesh, side * side * side);
        for (int k = 0; k <= n; ++k)
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    double p[3] = {2.0 * i / n - 1, 2.0 * j / n - 1, 2.0 * k / n - 1};
                    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                    const double s = std::fmax(std::fabs(p[0]), std::fmax(std::fabs(p[1]), std::fabs(p[2])));
                    if (r > 0)
                        for (double& x : p) x *= s / r;
                    quorvane_mesh_set_vertex_coordinates(mesh, id(i, j, k), p);
                }
        const int steps[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        // Outward faces of a positive tetrahedron (0, 1, 2, 3).
        const int faces[4][3] = {{1, 2, 3}, {2, 0, 3}, {3, 0, 1}, {0, 2, 1}};
        tetrahedra = 6 * n * n * n;
        quorvane_mesh_set_tetrahedron_count(mesh, tetrahedra);
        std::vector<std::array<int, 3>> triangles;
        int t = 0;
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    for (const auto& s : steps) {
                        int c[3] = {i, j, k};
                        int lattice[4][3];
                        for (int q = 0; q < 4; ++q) {
                            if (q > 0) ++c[s[q - 1]];
                            std::memcpy(lattice[q], c, sizeof c);
                        }
                        // The volume has the sign of the steps' permutation.
                        if ((s[0] + 1) % 3 != s[1]) std::swap(lattice[1], lattice[2]);
                        int v[4];
                        for (int q = 0; q < 4; ++q) v[q] = id(lattice[q][0], lattice[q][1], lattice[q][2]);
                        quorvane_mesh_set_tetrahedron_vertices(mesh, ++t, v);
                        for (const auto& f : faces)
                            for (int axis = 0; axis < 3; ++axis)
                                for (int plane : {0, n})
                                    if (lattice[f[0]][axis] == plane && lattice[f[1]][axis] == plane &&
                                        lattice[f[2]][axis] == plane)
                                        triangles.push_back({v[f[0]], v[f[1]], v[f[2]]});
                    }
        quorvane_mesh_set_triangle_count(mesh, static_cast<int>(triangles.size()));
        for (size_t f = 0; f < triangles.size(); ++f)
            quorvane_mesh_set_triangle_vertices(mesh, static_cast<int>(f + 1), triangles[f].data());
    }
    ~tetrahedral_ball() { quorvane_context_delete(context); }
};

tetrahedral_ball& ball() {
    static tetrahedral_ball b(55);
    return b;
}

// A field of /proc/self/status in bytes (its kB value).
int64_t status_bytes(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    int64_t kb = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) kb = std::atoll(line + n + 1);
    std::fclose(f);
    return kb * 1024;
}

// Makes the peak resident size start again from the current one.
bool reset_peak() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

const char* const kPhaseNames[P1TOPK_PHASE_COUNT] = {
    "threads", "nodes", "edge_table", "surface", "classification", "quality", "smoothing", "finish"};

// Arguments: propagation mode, worker count.
void BM_BallConversion(benchmark::State& state) {
    tetrahedral_ball& b = ball();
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
        const int64_t before = status_bytes("VmRSS:");
        const bool peak = reset_peak();
        if (quorvane_highorder_compute_mesh(s) != 0) state.SkipWithError("conversion failed");
        if (peak) peak_per_tet = double(status_bytes("VmHWM:") - before) / b.tetrahedra;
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
