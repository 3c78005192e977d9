// An in-memory mesh of a regular box grid, each cell split into six
// tetrahedra around its main diagonal.
#include <climits>
#include <cstdint>

#include "quorvane/mesh.h"
#include "quorvane/mesh_copy.h"

namespace {

// The six tetrahedra of a cell as corner offsets (a, b, c) along (x, y, z).
// They share the diagonal from (0,0,0) to (1,1,1) and all have a negative
// triple product (p1 - p0) x (p2 - p0) . (p3 - p0); callers rely on that
// orientation.
constexpr int kCellTetrahedra[6][4][3] = {
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 1}, {0, 0, 1}, {1, 1, 1}},
    {{0, 0, 0}, {0, 1, 1}, {0, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}},
    {{0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {1, 1, 0}},
};

bool fill_grid(quorvane_mesh* mesh, const double min[3], const double max[3], int nx, int ny,
               int nz) {
    const double dx = (max[0] - min[0]) / (nx - 1);
    const double dy = (max[1] - min[1]) / (ny - 1);
    const double dz = (max[2] - min[2]) / (nz - 1);
    if (quorvane_mesh_set_vertex_count(mesh, nx * ny * nz) != 0) return false;
    // z runs fastest, then y, then x: vertex (i, j, k) is 1 + k + nz (j + ny i).
    int number = 1;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) {
                const double xyz[3] = {min[0] + i * dx, min[1] + j * dy, min[2] + k * dz};
                if (quorvane_mesh_set_vertex_coordinates(mesh, number++, xyz) != 0) return false;
            }
    if (quorvane_mesh_set_tetrahedron_count(mesh, 6 * (nx - 1) * (ny - 1) * (nz - 1)) != 0)
        return false;
    int tetrahedron = 1;
    for (int i = 0; i < nx - 1; ++i)
        for (int j = 0; j < ny - 1; ++j)
            for (int k = 0; k < nz - 1; ++k)
                for (const auto& corners : kCellTetrahedra) {
                    int vertices[4];
                    for (int v = 0; v < 4; ++v)
                        vertices[v] = 1 + (k + corners[v][2]) +
                                      nz * ((j + corners[v][1]) + ny * (i + corners[v][0]));
                    if (quorvane_mesh_set_tetrahedron_vertices(mesh, tetrahedron++, vertices) != 0)
                        return false;
                }
    return true;
}

}  // namespace

extern "C" QUORVANE_API quorvane_mesh* quorvane_mesh_new_tetra_grid(quorvane_context* context,
                                                                    const double min[3],
                                                                    const double max[3], int nx,
                                                                    int ny, int nz) {
    if (!min || !max || nx < 2 || ny < 2 || nz < 2) return nullptr;
    // Both counts must be numbers an int can hold; each partial product is
    // checked so the 64-bit products cannot overflow either.
    const int64_t plane = static_cast<int64_t>(nx) * ny;
    if (plane > INT_MAX || plane * nz > INT_MAX) return nullptr;
    const int64_t cells = static_cast<int64_t>(nx - 1) * (ny - 1) * (nz - 1);
    if (6 * cells > INT_MAX) return nullptr;
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    if (!mesh) return nullptr;
    if (!fill_grid(mesh, min, max, nx, ny, nz)) {
        quorvane_mesh_delete(mesh);
        return nullptr;
    }
    return mesh;
}
