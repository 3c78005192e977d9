// A tetrahedral ball for the conversion tests and benchmarks: the n^3 cells
// of [-1, 1]^3 pushed radially onto the unit ball, each cut into six
// positively oriented tetrahedra along its main diagonal, with the cube's
// face triangles as its boundary, oriented outward.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "quorvane.h"

namespace qtest {

// The six tetrahedra of the unit cell at lattice point (i, j, k) cut along
// its main diagonal, each positively oriented: f(corners) per tetrahedron,
// corners[4][3] its lattice points. Neighbouring cells share the diagonals
// of their common faces.
template <class F>
void kuhn_tetrahedra(int i, int j, int k, F&& f) {
    // Paths from the cell's corner 0 to corner 6, one axis at a time.
    static constexpr int kSteps[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                         {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& s : kSteps) {
        int c[3] = {i, j, k};
        int corners[4][3];
        for (int q = 0; q < 4; ++q) {
            if (q > 0) ++c[s[q - 1]];
            std::memcpy(corners[q], c, sizeof c);
        }
        // The volume has the sign of the steps' permutation.
        if ((s[0] + 1) % 3 != s[1]) std::swap(corners[1], corners[2]);
        f(corners);
    }
}

// An in-memory mesh on the context with 6 n^3 tetrahedra and (n + 1)^3
// vertices; NULL when a setter fails.
inline quorvane_mesh* tetrahedral_ball(quorvane_context* context, int n) {
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    if (!mesh) return nullptr;
    const int side = n + 1;
    auto id = [side](int i, int j, int k) { return 1 + i + side * (j + side * k); };
    bool ok = quorvane_mesh_set_vertex_count(mesh, side * side * side) == 0;
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                double p[3] = {2.0 * i / n - 1, 2.0 * j / n - 1, 2.0 * k / n - 1};
                const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                const double s = std::fmax(std::fabs(p[0]), std::fmax(std::fabs(p[1]), std::fabs(p[2])));
                if (r > 0)
                    for (double& x : p) x *= s / r;
                ok = ok && quorvane_mesh_set_vertex_coordinates(mesh, id(i, j, k), p) == 0;
            }
    // Outward faces of a positive tetrahedron (0, 1, 2, 3).
    const int faces[4][3] = {{1, 2, 3}, {2, 0, 3}, {3, 0, 1}, {0, 2, 1}};
    ok = ok && quorvane_mesh_set_tetrahedron_count(mesh, 6 * n * n * n) == 0;
    std::vector<std::array<int, 3>> triangles;
    int t = 0;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                kuhn_tetrahedra(i, j, k, [&](const int (&lattice)[4][3]) {
                    int v[4];
                    for (int q = 0; q < 4; ++q) v[q] = id(lattice[q][0], lattice[q][1], lattice[q][2]);
                    ok = ok && quorvane_mesh_set_tetrahedron_vertices(mesh, ++t, v) == 0;
                    for (const auto& f : faces)
                        for (int axis = 0; axis < 3; ++axis)
                            for (int plane : {0, n})
                                if (lattice[f[0]][axis] == plane && lattice[f[1]][axis] == plane &&
                                    lattice[f[2]][axis] == plane)
                                    triangles.push_back({v[f[0]], v[f[1]], v[f[2]]});
                });
    ok = ok && quorvane_mesh_set_triangle_count(mesh, static_cast<int>(triangles.size())) == 0;
    for (size_t f = 0; ok && f < triangles.size(); ++f)
        ok = quorvane_mesh_set_triangle_vertices(mesh, static_cast<int>(f + 1), triangles[f].data()) == 0;
    return ok ? mesh : nullptr;
}

}  // namespace qtest
