// Iterator construction and the subdomain check where their cost must not
// depend on how the elements are spread over tags or subdomains:
// - a 1M-tetrahedron grid with all its edges as mesh edges, all under tag 0
//   but 10,000 spread edges that carry a tag of their own each, against the
//   same edges in 1,000 equal tags (goal: within 2x);
// - a grid cut into 100 slabs against the same grid in 10 (goal: within 1.5x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

#include "quorvane.h"

namespace {

struct edge_grid {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = nullptr;
    int edges = 0;
    edge_grid() {
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        mesh = quorvane_mesh_new_tetra_grid(context, lo, hi, 56, 56, 56);
        int nt = 0;
        quorvane_mesh_get_tetrahedron_count(mesh, &nt);
        std::vector<std::array<int, 2>> all;
        for (int t = 1; t <= nt; ++t) {
            int v[4];
            quorvane_mesh_get_tetrahedron_vertices(mesh, t, v);
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b) all.push_back({std::min(v[a], v[b]), std::max(v[a], v[b])});
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        edges = static_cast<int>(all.size());
        quorvane_mesh_set_edge_count(mesh, edges);
        for (int i = 0; i < edges; ++i) quorvane_mesh_set_edge_vertices(mesh, i + 1, all[i].data());
    }
    ~edge_grid() { quorvane_context_delete(context); }
    // Skewed: edge i gets tag 1 + i / stride for 10,000 spread edges, else 0.
    void tag_skewed() {
        const int stride = edges / 10000;
        for (int i = 0; i < edges; ++i) {
            const int tag = i % stride == 0 && i / stride < 10000 ? 1 + i / stride : 0;
            quorvane_mesh_set_edge_tag(mesh, i + 1, &tag);
        }
    }
    void tag_even() {
        for (int i = 0; i < edges; ++i) {
            const int tag = i % 1000;
            quorvane_mesh_set_edge_tag(mesh, i + 1, &tag);
        }
    }
};

edge_grid& shared_edge_grid() {
    static edge_grid g;
    return g;
}

void BM_IteratorNew(benchmark::State& state) {
    edge_grid& g = shared_edge_grid();
    if (state.range(0) == 0) g.tag_skewed();
    else g.tag_even();
    for (auto _ : state) {
        quorvane_mesh_iterator* it = quorvane_mesh_iterator_tetra_using_edge_with_tag_new(g.mesh);
        benchmark::DoNotOptimize(it);
        quorvane_mesh_iterator_tetra_using_edge_with_tag_delete(it);
    }
    state.SetLabel(state.range(0) == 0 ? "tag 0 + 10000 one-edge tags" : "1000 equal tags");
}
BENCHMARK(BM_IteratorNew)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 100 x 30 x 30 cell grid with triangles on the planes x = j / slabs and on
// the boundary, one subdomain per slab seeded on its lower plane.
struct slab_mesh {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = nullptr;
    explicit slab_mesh(int slabs) {
        const int cells_x = 100, cells_yz = 30;
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        mesh = quorvane_mesh_new_tetra_grid(context, lo, hi, cells_x + 1, cells_yz + 1, cells_yz + 1);
        int nt = 0;
        quorvane_mesh_get_tetrahedron_count(mesh, &nt);
        // Vertex (i, j, k) is 1 + k + nz (j + ny i): its cell column is i.
        const int plane = (cells_yz + 1) * (cells_yz + 1);
        auto column = [plane](int v) { return (v - 1) / plane; };
        auto on_boundary = [&](int v, int axis) {
            const int i = (v - 1) / plane, j = ((v - 1) / (cells_yz + 1)) % (cells_yz + 1), k = (v - 1) % (cells_yz + 1);
            const int c[3] = {i, j, k};
            const int top = axis == 0 ? cells_x : cells_yz;
            return c[axis] == 0 ? 1 : c[axis] == top ? 2 : 0;
        };
        const int per_slab = cells_x / slabs;
        std::vector<std::array<int, 3>> triangles;
        std::vector<int> seed_of(slabs, 0), orientation_of(slabs, 1);
        for (int t = 1; t <= nt; ++t) {
            int v[4];
            quorvane_mesh_get_tetrahedron_vertices(mesh, t, v);
            int lowest = column(v[0]);
            for (int k = 1; k < 4; ++k) lowest = std::min(lowest, column(v[k]));
            const int tag = lowest / per_slab + 1;
            quorvane_mesh_set_tetrahedron_tag(mesh, t, &tag);
            const int faces[4][3] = {{0, 1, 2}, {1, 2, 3}, {1, 3, 0}, {0, 2, 3}};
            for (const auto& f : faces) {
                const int a = v[f[0]], b = v[f[1]], c = v[f[2]];
                bool keep = column(a) == column(b) && column(b) == column(c) && column(a) % per_slab == 0;
                for (int axis = 1; axis < 3 && !keep; ++axis) {
                    const int s = on_boundary(a, axis);
                    keep = s != 0 && on_boundary(b, axis) == s && on_boundary(c, axis) == s;
                }
                const int s = on_boundary(a, 0);
                keep = keep || (s == 2 && on_boundary(b, 0) == 2 && on_boundary(c, 0) == 2);
                if (!keep) continue;
                std::array<int, 3> key = {a, b, c};
                std::sort(key.begin(), key.end());
                triangles.push_back(key);
            }
        }
        std::sort(triangles.begin(), triangles.end());
        triangles.erase(std::unique(triangles.begin(), triangles.end()), triangles.end());
        quorvane_mesh_set_triangle_count(mesh, static_cast<int>(triangles.size()));
        for (size_t i = 0; i < triangles.size(); ++i) {
            quorvane_mesh_set_triangle_vertices(mesh, static_cast<int>(i + 1), triangles[i].data());
            const int col = column(triangles[i][0]);
            if (column(triangles[i][1]) != col || column(triangles[i][2]) != col || col % per_slab != 0) continue;
            const int slab = col / per_slab;
            if (slab >= slabs || seed_of[slab]) continue;
            double p[3][3];
            for (int k = 0; k < 3; ++k) quorvane_mesh_get_vertex_coordinates(mesh, triangles[i][k], p[k]);
            // x of (r - p) x (q - p): the side the slab (larger x) must be on.
            const double nx = (p[2][1] - p[0][1]) * (p[1][2] - p[0][2]) - (p[2][2] - p[0][2]) * (p[1][1] - p[0][1]);
            seed_of[slab] = static_cast<int>(i + 1);
            orientation_of[slab] = nx > 0 ? 1 : -1;
        }
        quorvane_mesh_set_subdomain_count(mesh, slabs);
        for (int s = 0; s < slabs; ++s)
            quorvane_mesh_set_subdomain_description(mesh, s + 1, s + 1, 2000, seed_of[s], orientation_of[s]);
    }
    ~slab_mesh() { quorvane_context_delete(context); }
};

void BM_SubdomainCheck(benchmark::State& state) {
    slab_mesh m(static_cast<int>(state.range(0)));
    int coherent = -1;
    for (auto _ : state) {
        quorvane_mesh_check_subdomains_coherency(m.mesh, &coherent);
        benchmark::DoNotOptimize(coherent);
    }
    state.SetLabel(coherent == 1 ? "coherent" : "INCOHERENT");
}
BENCHMARK(BM_SubdomainCheck)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
