// Determinism of curved conversions on the pool: the same input and worker
// count give the same output bytes and messages, also where every volume
// kind is large enough for its smoothing passes to run as dependency
// launches; with at least two workers the output does not depend on their
// number when every kind is small (smoothed serially), nor without
// smoothing (propagation mode -1) at any size.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "highorder/conversion_fixture.h"
#include "highorder/ho_test_support.h"
#include "highorder/hoelem.h"
#include "highorder/session.h"
#include "support/tetrahedral_ball.h"

namespace {

using hotest::point;

// A block of unit cells, columns i = 0..nx-1 across x: hexahedra in the
// first `hex` columns, six pyramids around each cell's centre in the next
// `pyr`, two prisms per cell (split along the xy diagonal) in the next
// `pri`; on top of the prism columns, `tet_layers` layers of cells split
// into six tetrahedra along their main diagonal (their bottom faces share
// the prisms' diagonal). Neighbouring kinds meet on whole faces. The top
// and bottom are bent (z += amplitude sin(pi x / nx) sin(pi y / ny)), and
// every face bounding one element is a boundary triangle or quadrangle.
hotest::linear_mesh hybrid_block(int hex, int pyr, int pri, int ny, int nz, int tet_layers,
                                 double amplitude) {
    const int nx = hex + pyr + pri, top = nz + tet_layers;
    hotest::linear_mesh m;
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

std::string messages_of(const qtest::message_log& log) {
    std::string text;
    for (const auto& m : log.messages) text += std::to_string(m.code) + " " + m.description;
    return text;
}

class ConversionDeterminism : public hotest::conversion_fixture {
protected:
    // Output bytes and messages of one run.
    std::pair<std::string, std::string> run(quorvane_mesh* volume, int mode, int threads,
                                             const std::string& tag) {
        log.messages.clear();
        quorvane_highorder_session* s = session(volume, mode, threads);
        EXPECT_EQ(quorvane_highorder_compute_mesh(s), 0) << messages_of(log);
        return {bytes_of(s, tag), messages_of(log)};
    }
};

// Every kind above 1000 elements, so that its smoothing passes are
// dependency launches, with at least 128 x 15 elements (the pool cuts a kind
// into 128 blocks per worker only from there) and 512 x 15 nodes (as many
// dependency bits per worker), so that the launches run blocks side by side
// at every worker count.
hotest::linear_mesh large_block() { return hybrid_block(10, 2, 5, 16, 12, 4, 1.0); }
// Every kind at most 1000 elements: smoothed on the caller's thread.
hotest::linear_mesh small_block() { return hybrid_block(3, 1, 2, 8, 8, 4, 0.6); }

TEST_F(ConversionDeterminism, SameWorkerCountRepeatsOutputAndMessages) {
    const hotest::linear_mesh block = large_block();
    quorvane_mesh* volume = hotest::make_mesh(context, block);
    for (int kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
        ASSERT_GE(block.count(kind), 128 * 15) << kind;
    for (int threads : {1, 2, 4, 8, 15}) {
        SCOPED_TRACE(threads);
        const auto first = run(volume, 2, threads, "first");
        const auto second = run(volume, 2, threads, "second");
        EXPECT_FALSE(first.first.empty());
        EXPECT_TRUE(first.first == second.first) << "output differs";
        EXPECT_EQ(first.second, second.second);
        const p1topk_context* r = sessions.back()->record;
        EXPECT_GE(r->mesh->node_count, 512 * 15);
        // Every element is valid straight, and the smoothing curved some.
        long long moved = 0;
        for (int kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
            for (int i = 1; i <= r->mesh->count_by_kind[kind]; ++i) {
                ASSERT_GT(r->quality[0][kind][i], 0) << kind << " " << i;
                moved += r->quality[1][kind][i] != r->quality[0][kind][i];
            }
        EXPECT_GT(moved, 1000);
    }
}

// With two workers or more, the output does not depend on their number
// where no kind is smoothed on the pool (every mode), nor without smoothing.
TEST_F(ConversionDeterminism, OutputDoesNotDependOnTheWorkerCount) {
    struct row {
        const char* name;
        hotest::linear_mesh block;
        int mode;
    };
    const row rows[] = {{"small block, mode 0", small_block(), 0},
                        {"small block, mode 1", small_block(), 1},
                        {"small block, mode 2", small_block(), 2},
                        {"large block, mode -1", large_block(), -1}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        for (int kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON && r.mode != -1; ++kind)
            ASSERT_LE(r.block.count(kind), 1000) << kind;
        quorvane_mesh* volume = hotest::make_mesh(context, r.block);
        const auto reference = run(volume, r.mode, 2, "reference");
        EXPECT_FALSE(reference.first.empty());
        for (int threads : {4, 8, 15}) {
            SCOPED_TRACE(threads);
            const auto other = run(volume, r.mode, threads, "other");
            EXPECT_TRUE(other.first == reference.first) << "output differs";
            EXPECT_EQ(other.second, reference.second);
        }
    }
}

}  // namespace
