// Legacy VTK output (version 2.0, ASCII, unstructured grid) of the vertices
// and the volume elements of any mesh.
#include <cstdint>
#include <cstdio>

#include "quorvane.h"

namespace {

// One table drives the cell counts, the connectivity and the cell types: the loops walk its rows
// in the same order, so line n of CELL_TYPES belongs to cell n of CELLS.
struct volume_kind {
    int vertices;
    int cell_type;
    quorvane_status (*count)(quorvane_mesh*, int*);
    quorvane_status (*get)(quorvane_mesh*, int, int*);
    int order[8];  // mesh vertex written at each cell position
};

// Tetrahedra, pyramids, prisms, hexahedra. A prism's triangles are written
// in the other turn, so the wedge of the viewer has a positive volume where
// the mesh's prism (its first triangle turning towards the second) does.
const volume_kind kKinds[4] = {
    {4, 10, quorvane_mesh_get_tetrahedron_count, quorvane_mesh_get_tetrahedron_vertices,
     {0, 1, 2, 3}},
    {5, 14, quorvane_mesh_get_pyramid_count, quorvane_mesh_get_pyramid_vertices, {0, 1, 2, 3, 4}},
    {6, 13, quorvane_mesh_get_prism_count, quorvane_mesh_get_prism_vertices, {0, 2, 1, 3, 5, 4}},
    {8, 12, quorvane_mesh_get_hexahedron_count, quorvane_mesh_get_hexahedron_vertices,
     {0, 1, 2, 3, 4, 5, 6, 7}},
};

// A failed vertex or element query, or a vertex number out of range, stops the writing at once and
// leaves a partial file; a failed write is only remembered in ok while the rest is still
// attempted.
bool write_grid(quorvane_mesh* mesh, FILE* f) {
    bool ok = std::fputs("# vtk DataFile Version 2.0\nUnstructured Quorvane export\nASCII\n"
                         "DATASET UNSTRUCTURED_GRID\n",
                         f) >= 0;
    int V = 0, counts[4] = {};
    if (quorvane_mesh_get_vertex_count(mesh, &V) != 0 || V < 0) V = 0;
    int64_t cells = 0, integers = 0;
    for (int k = 0; k < 4; ++k) {
        if (kKinds[k].count(mesh, &counts[k]) != 0 || counts[k] < 0) counts[k] = 0;
        cells += counts[k];
        // A cell line holds its vertex count and its vertices: two tetrahedra and one prism give 2
        // * 5 + 1 * 7 = 17 integers.
        integers += static_cast<int64_t>(counts[k]) * (kKinds[k].vertices + 1);
    }
    ok = std::fprintf(f, "\nPOINTS %d double\n", V) > 0 && ok;
    for (int v = 1; v <= V; ++v) {
        double xyz[3] = {0, 0, 0};
        if (quorvane_mesh_get_vertex_coordinates(mesh, v, xyz) != 0) return false;
        ok = std::fprintf(f, "%.12lf %.12lf %.12lf\n", xyz[0], xyz[1], xyz[2]) > 0 && ok;
    }
    ok = std::fprintf(f, "\nCELLS %lld %lld\n", static_cast<long long>(cells),
                      static_cast<long long>(integers)) > 0 && ok;
    for (int k = 0; k < 4; ++k) {
        const volume_kind& kind = kKinds[k];
        for (int e = 1; e <= counts[k]; ++e) {
            int vertices[8] = {};
            if (kind.get(mesh, e, vertices) != 0) return false;
            // The longest line is a hexahedron's: "8 " and eight numbers of up to ten digits, each
            // with a space, make 90 characters, so the newline fits as well.
            char line[160];
            int n = std::snprintf(line, sizeof line, "%d ", kind.vertices);
            for (int i = 0; i < kind.vertices; ++i) {
                const int v = vertices[kind.order[i]];
                // Mesh vertices count from 1 and file points from 0; the check keeps v - 1 within
                // the points written above.
                if (v < 1 || v > V) return false;
                n += std::snprintf(line + n, sizeof line - n, "%d ", v - 1);
            }
            // The newline replaces the terminating zero, which fwrite does not need since it is
            // given the length.
            line[n++] = '\n';
            ok = std::fwrite(line, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n) && ok;
        }
    }
    ok = std::fprintf(f, "\nCELL_TYPES %lld\n", static_cast<long long>(cells)) > 0 && ok;
    for (int k = 0; k < 4; ++k)
        for (int e = 1; e <= counts[k]; ++e) ok = std::fprintf(f, "%d\n", kKinds[k].cell_type) > 0 && ok;
    return ok;
}

}  // namespace

extern "C" QUORVANE_API quorvane_status quorvane_mesh_write_vtk(quorvane_mesh* mesh, const char* path) {
    if (!mesh || !path) return QUORVANE_STATUS_ERROR;
    FILE* f = std::fopen(path, "w");
    if (!f) return QUORVANE_STATUS_ERROR;
    const bool ok = write_grid(mesh, f);
    // Closing flushes buffered text, so a full disk may show only here; the result therefore
    // counts as much as that of the writes.
    const bool closed = std::fclose(f) == 0;
    return ok && closed ? QUORVANE_STATUS_OK : QUORVANE_STATUS_ERROR;
}
