// A hybrid test mesh with every volume kind meeting on whole faces.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "highorder/ho_test_support.h"
#include "highorder/hoelem.h"
#include "support/tetrahedral_ball.h"

namespace hotest {

// A block of unit cells, columns i = 0..nx-1 across x: hexahedra in the
// first `hex` columns, six pyramids around each cell's centre in the next
// `pyr`, two prisms per cell (split along the xy diagonal) in the next
// `pri`; on top of the prism columns, `tet_layers` layers of cells split
// into six tetrahedra along their main diagonal (their bottom faces share
// the prisms' diagonal). Neighbouring kinds meet on whole faces. The top
// and bottom are bent (z += amplitude sin(pi x / nx) sin(pi y / ny)), and
// every face bounding one element is a boundary triangle or quadrangle.
inline linear_mesh hybrid_block(int hex, int pyr, int pri, int ny, int nz, int tet_layers,
                                 double amplitude) {
    const int nx = hex + pyr + pri, top = nz + tet_layers;
    linear_mesh m;
    std::map<std::array<int, 3>, int> ids;  // doubled lattice coordinates
    auto vertex = [&](int x2, int y2, int z2) {
        auto [it, fresh] = ids.try_emplace({x2, y2, z2}, static_cast<int>(m.points.size()) + 1);
        if (fresh) {
            const double x = 0.5 * x2, y = 0.5 * y2, z = 0.5 * z2;
            m.points.push_back({x, y, z + amplitude * std::sin(M_PI * x / nx) * std::sin(M_PI * y / ny)});
        }
        return it->second;
    };
    auto v = [&](int i, int j, int k) { return vertex(2 * i, 2 * j, 2 * k); };
    std::vector<int> hexes, pyramids, prisms, tets;
    for (int k = 0; k < top; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const int c[8] = {v(i, j, k),         v(i + 1, j, k),     v(i + 1, j + 1, k),
                                  v(i, j + 1, k),     v(i, j, k + 1),     v(i + 1, j, k + 1),
                                  v(i + 1, j + 1, k + 1), v(i, j + 1, k + 1)};
                if (k >= nz) {
                    if (i < hex + pyr) continue;
                    qtest::kuhn_tetrahedra(i, j, k, [&](const int (&t)[4][3]) {
                        for (const auto& p : t) tets.push_back(v(p[0], p[1], p[2]));
                    });
                } else if (i < hex) {
                    hexes.insert(hexes.end(), c, c + 8);
                } else if (i < hex + pyr) {
                    const int centre = vertex(2 * i + 1, 2 * j + 1, 2 * k + 1);
                    // Each face with its corners counter-clockwise seen from the centre.
                    const int faces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
                                             {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
                    for (const auto& f : faces)
                        pyramids.insert(pyramids.end(), {c[f[0]], c[f[1]], c[f[2]], c[f[3]], centre});
                } else {
                    prisms.insert(prisms.end(), {c[0], c[1], c[2], c[4], c[5], c[6]});
                    prisms.insert(prisms.end(), {c[0], c[2], c[3], c[4], c[6], c[7]});
                }
            }
    // Boundary faces: those of one element only, in that element's order.
    std::map<std::vector<int>, std::pair<int, std::vector<int>>> faces;
    auto add_faces = [&](hoelem_element_type kind, const std::vector<int>& list) {
        const auto* num = hoelem_numbering(kind);
        const int n = hoelem_vertex_count(kind);
        for (size_t e = 0; e < list.size(); e += n)
            for (int f = 0; f < num->face_count; ++f) {
                std::vector<int> face;
                for (int c = 0; c < num->face_sizes[f]; ++c) face.push_back(list[e + num->faces[f][c]]);
                std::vector<int> key = face;
                std::sort(key.begin(), key.end());
                auto& entry = faces[key];
                ++entry.first;
                entry.second = face;
            }
    };
    add_faces(HOELEM_TETRAHEDRON, tets);
    add_faces(HOELEM_PYRAMID, pyramids);
    add_faces(HOELEM_PRISM, prisms);
    add_faces(HOELEM_HEXAHEDRON, hexes);
    std::vector<int> triangles, quadrangles;
    for (const auto& [key, entry] : faces) {
        if (entry.first != 1) continue;
        std::vector<int>& out = entry.second.size() == 3 ? triangles : quadrangles;
        out.insert(out.end(), entry.second.begin(), entry.second.end());
    }
    m.blocks = {{HOELEM_TRIANGLE, triangles}, {HOELEM_QUADRILATERAL, quadrangles},
                {HOELEM_TETRAHEDRON, tets},   {HOELEM_PYRAMID, pyramids},
                {HOELEM_PRISM, prisms},       {HOELEM_HEXAHEDRON, hexes}};
    return m;
}

}  // namespace hotest
