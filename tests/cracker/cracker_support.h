// Small meshes for the cracker tests: a plain value form of a mesh that can be
// written into an in-memory mesh and read back from any mesh, and a fixture
// that owns a cracker with a message log on its context.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quorvane.h"
#include "support/message_log.h"

namespace qtest {

// One element kind: vertices per item, then flat vertex numbers and tags.
struct plain_items {
    explicit plain_items(int n = 0) : arity(n) {}
    int arity;
    std::vector<int> vertices;
    std::vector<int> tags;
    int count() const { return arity ? int(vertices.size()) / arity : 0; }
    std::vector<int> item(int i) const {  // i from 1
        return std::vector<int>(vertices.begin() + (i - 1) * arity, vertices.begin() + i * arity);
    }
    void add(std::vector<int> v, int tag = 0) {
        vertices.insert(vertices.end(), v.begin(), v.end());
        tags.push_back(tag);
    }
};

struct plain_mesh {
    std::vector<std::array<double, 3>> xyz;
    std::vector<int> vertex_tags;
    plain_items edges{2}, triangles{3}, quadrangles{4};
    plain_items tetrahedra{4}, pyramids{5}, prisms{6}, hexahedra{8};
    int vertex(double x, double y, double z, int tag = 0) {
        xyz.push_back({x, y, z});
        vertex_tags.push_back(tag);
        return int(xyz.size());
    }
};

#define QTEST_CRACKER_KINDS(X)                                                                \
    X(edge, edges) X(triangle, triangles) X(quadrangle, quadrangles) X(tetrahedron, tetrahedra) \
    X(pyramid, pyramids) X(prism, prisms) X(hexahedron, hexahedra)

inline quorvane_mesh* make_mesh(quorvane_context* context, const plain_mesh& p) {
    quorvane_mesh* m = quorvane_mesh_new_in_memory(context);
    const int nv = int(p.xyz.size());
    quorvane_mesh_set_vertex_count(m, nv);
    for (int i = 1; i <= nv; ++i) {
        quorvane_mesh_set_vertex_coordinates(m, i, p.xyz[i - 1].data());
        quorvane_mesh_set_vertex_tag(m, i, &p.vertex_tags[i - 1]);
    }
#define QTEST_SET_KIND(k, field)                                                   \
    quorvane_mesh_set_##k##_count(m, p.field.count());                             \
    for (int i = 1; i <= p.field.count(); ++i) {                                   \
        quorvane_mesh_set_##k##_vertices(m, i, p.field.item(i).data());            \
        quorvane_mesh_set_##k##_tag(m, i, &p.field.tags[i - 1]);                   \
    }
    QTEST_CRACKER_KINDS(QTEST_SET_KIND)
#undef QTEST_SET_KIND
    return m;
}

inline plain_mesh read_mesh(quorvane_mesh* m) {
    plain_mesh p;
    int nv = 0;
    quorvane_mesh_get_vertex_count(m, &nv);
    for (int i = 1; i <= nv; ++i) {
        std::array<double, 3> x{};
        int tag = 0;
        quorvane_mesh_get_vertex_coordinates(m, i, x.data());
        quorvane_mesh_get_vertex_tag(m, i, &tag);
        p.xyz.push_back(x);
        p.vertex_tags.push_back(tag);
    }
#define QTEST_GET_KIND(k, field)                                                   \
    {                                                                              \
        int n = 0;                                                                 \
        quorvane_mesh_get_##k##_count(m, &n);                                      \
        for (int i = 1; i <= n; ++i) {                                             \
            std::vector<int> v(p.field.arity);                                     \
            int tag = 0;                                                           \
            quorvane_mesh_get_##k##_vertices(m, i, v.data());                      \
            quorvane_mesh_get_##k##_tag(m, i, &tag);                               \
            p.field.add(v, tag);                                                   \
        }                                                                          \
    }
    QTEST_CRACKER_KINDS(QTEST_GET_KIND)
#undef QTEST_GET_KIND
    return p;
}

// Reads the cracker's output and releases it with its context.
inline plain_mesh output_of(quorvane_mesh_cracker* cracker) {
    quorvane_mesh* out = nullptr;
    EXPECT_EQ(quorvane_mesh_cracker_get_output_mesh(cracker, &out), 0);
    if (!out) return plain_mesh{};
    plain_mesh p = read_mesh(out);
    quorvane_context* context = nullptr;
    quorvane_mesh_get_context(out, &context);
    quorvane_context_delete(context);
    return p;
}

// A cracker loaded with a mesh; its context (owned by the cracker) logs.
struct cracker_fixture {
    message_log log;
    quorvane_context* context = nullptr;
    quorvane_mesh_cracker* cracker = nullptr;
    explicit cracker_fixture(const plain_mesh& input, bool load = true) {
        context = quorvane_context_new();
        log.install(context);
        cracker = quorvane_mesh_cracker_new(context);
        if (load) {
            quorvane_mesh* mesh = make_mesh(context, input);
            EXPECT_EQ(quorvane_mesh_cracker_set_input_mesh(cracker, mesh), 0);
            quorvane_mesh_delete(mesh);
        }
    }
    ~cracker_fixture() { quorvane_mesh_cracker_delete(cracker); }
    plain_mesh output() { return output_of(cracker); }
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const auto& m : log.messages) t.push_back(m.description);
        return t;
    }
};

// One whole crack as a heap-failure sweep runs it: a fresh context and
// cracker, the input mesh, `crack(cracker)`, then the output (in its own
// context) read into *result. Returns false when any step failed; a failing
// crack may only report lack of memory (-5) or a refusal (-1).
template <class Crack>
bool crack_in_fresh_context(quorvane_mesh* input, Crack&& crack, plain_mesh* result) {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh_cracker* cracker = context ? quorvane_mesh_cracker_new(context) : nullptr;
    if (!cracker) {
        quorvane_context_delete(context);
        return false;
    }
    bool ok = quorvane_mesh_cracker_set_input_mesh(cracker, input) == 0;
    if (ok) {
        const quorvane_status s = crack(cracker);
        EXPECT_TRUE(s == 0 || s == -5 || s == -1) << s;
        ok = s == 0;
    }
    quorvane_mesh* out = nullptr;
    if (ok && quorvane_mesh_cracker_get_output_mesh(cracker, &out) == 0) {
        *result = read_mesh(out);
        quorvane_context* own = nullptr;
        quorvane_mesh_get_context(out, &own);
        quorvane_context_delete(own);
    } else {
        ok = false;
    }
    quorvane_mesh_cracker_delete(cracker);
    return ok;
}

// A regular grid of n x n x n vertices on [0,1]^3 (x slowest) as the tetra
// grid numbers them, and the (n-1)^3 hexahedra between them.
inline int grid_vertex(int n, int i, int j, int k) { return (i * n + j) * n + k + 1; }

inline plain_mesh hexahedron_grid(int n) {
    plain_mesh p;
    const double h = 1.0 / (n - 1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) p.vertex(i * h, j * h, k * h);
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j)
            for (int k = 0; k + 1 < n; ++k) {
                auto v = [&](int a, int b, int c) { return grid_vertex(n, i + a, j + b, k + c); };
                // Bottom face counter-clockwise seen from +z, then the top.
                p.hexahedra.add({v(0, 0, 0), v(1, 0, 0), v(1, 1, 0), v(0, 1, 0), v(0, 0, 1), v(1, 0, 1),
                                 v(1, 1, 1), v(0, 1, 1)});
            }
    return p;
}

// Faces of the tetrahedra whose three vertices satisfy on(x, y, z), each once.
template <class On>
std::vector<int> tetra_faces_on(const plain_mesh& p, On on) {
    std::set<std::array<int, 3>> seen;
    std::vector<int> faces;
    static const int local[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}};
    for (int t = 1; t <= p.tetrahedra.count(); ++t) {
        const std::vector<int> v = p.tetrahedra.item(t);
        for (const auto& f : local) {
            std::array<int, 3> key = {v[f[0]], v[f[1]], v[f[2]]};
            bool all = true;
            for (int x : key) all = all && on(p.xyz[x - 1][0], p.xyz[x - 1][1], p.xyz[x - 1][2]);
            if (!all) continue;
            std::array<int, 3> sorted = key;
            std::sort(sorted.begin(), sorted.end());
            if (seen.insert(sorted).second) faces.insert(faces.end(), key.begin(), key.end());
        }
    }
    return faces;
}

// Connected parts of the volume elements, two elements being connected when
// they share a vertex.
inline int volume_parts(const plain_mesh& p) {
    std::vector<int> parent(p.xyz.size() + 1);
    for (size_t i = 0; i < parent.size(); ++i) parent[i] = int(i);
    auto find = [&](int x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    std::set<int> used;
    for (const plain_items* kind : {&p.tetrahedra, &p.pyramids, &p.prisms, &p.hexahedra})
        for (int e = 1; e <= kind->count(); ++e) {
            const std::vector<int> v = kind->item(e);
            if (v[0] == 0) continue;
            for (int x : v) {
                used.insert(x);
                parent[find(x)] = find(v[0]);
            }
        }
    std::set<int> roots;
    for (int x : used) roots.insert(find(x));
    return int(roots.size());
}

inline double tetra_volume(const plain_mesh& p, int t) {
    const std::vector<int> v = p.tetrahedra.item(t);
    const auto& a = p.xyz[v[0] - 1];
    const auto& b = p.xyz[v[1] - 1];
    const auto& c = p.xyz[v[2] - 1];
    const auto& d = p.xyz[v[3] - 1];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double z[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    return (u[0] * (w[1] * z[2] - w[2] * z[1]) - u[1] * (w[0] * z[2] - w[2] * z[0]) +
            u[2] * (w[0] * z[1] - w[1] * z[0])) /
           6.0;
}

inline std::map<int, int> tag_counts(const plain_items& items) {
    std::map<int, int> counts;
    for (int t : items.tags) ++counts[t];
    return counts;
}

}  // namespace qtest

namespace qtest {

// Writes the tetrahedra of a mesh as a legacy VTK unstructured grid.
inline bool write_vtk_tetrahedra(const plain_mesh& p, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "# vtk DataFile Version 3.0\ncracked\nASCII\nDATASET UNSTRUCTURED_GRID\n");
    std::fprintf(f, "POINTS %zu double\n", p.xyz.size());
    for (const auto& x : p.xyz) std::fprintf(f, "%.17g %.17g %.17g\n", x[0], x[1], x[2]);
    const int n = p.tetrahedra.count();
    std::fprintf(f, "CELLS %d %d\n", n, 5 * n);
    for (int t = 1; t <= n; ++t) {
        const std::vector<int> v = p.tetrahedra.item(t);
        std::fprintf(f, "4 %d %d %d %d\n", v[0] - 1, v[1] - 1, v[2] - 1, v[3] - 1);
    }
    std::fprintf(f, "CELL_TYPES %d\n", n);
    for (int t = 0; t < n; ++t) std::fprintf(f, "10\n");
    return std::fclose(f) == 0;
}

// Output of a command (stderr merged), its exit status in *status.
inline std::string run_command(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int raw = pclose(p);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

}  // namespace qtest
