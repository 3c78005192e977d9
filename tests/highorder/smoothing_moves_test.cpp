// The smoothing's node moves and final check on small hand-made meshes with
// exact outcomes: the hexahedron-centre and interior face hill climbs, the
// final check spreading to a neighbour that a restore invalidates, and an
// edge shared by more than 100 volume elements left in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "highorder/conversion_fixture.h"
#include "highorder/ho_quality.h"
#include "highorder/ho_quality_table.h"
#include "highorder/ho_smoothing.h"
#include "highorder/ho_test_support.h"
#include "highorder/p1topk.h"
#include "highorder/topology.h"

namespace {

using hotest::point;

// A conversion record over a linear mesh with its straight second-order
// nodes, serial; every element evaluated in quality mode 0.
struct small_record {
    p1topk_context* record = nullptr;
    hoelem_mesh* mesh = nullptr;

    explicit small_record(const hotest::linear_mesh& m) {
        record = p1topk_new();
        mesh = hotest::make_record(m);
        record->mesh = mesh;
        record->verbose = 0;
        record->threads = 1;
        EXPECT_EQ(hoelem_create_nodes(mesh, 2), 0);
        for (int kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
            std::memset(mesh->element_quality_modes[kind], 0, size_t(mesh->count_by_kind[kind]) + 1);
    }
    ~small_record() { p1topk_free(record); }

    const int32_t* nodes(int kind, int index) const { return hoelem_element_nodes(mesh, kind, index); }
    double* at(int32_t node) const { return mesh->coordinates + 3 * node; }
    point where(int32_t node) const { return hotest::node_point(mesh, node); }
    void place(int32_t node, const point& p) const {
        for (int c = 0; c < 3; ++c) at(node)[c] = p[c];
    }
    double quality(int kind, int index) const {
        return hoelem_quality(record, kind, 2, 0, mesh->coordinates, nodes(kind, index));
    }
};

void expect_at(const point& p, const point& expected, double tolerance) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], expected[c], tolerance) << "axis " << c;
}

// The centre node of a unit cube climbs back by steps of 0.01 (a hundredth
// of the mean edge length) along the one axis it was moved on; a centre
// already best stays; an inside-out hexahedron blocks the move.
TEST(SmoothingMoves, HexahedronCentreClimbsToTheBestPosition) {
    struct row {
        const char* name;
        std::vector<int> corners;
        point offset;
        int steps;
        point end;
    };
    const row rows[] = {
        {"moved 0.1 along x", {1, 2, 3, 4, 5, 6, 7, 8}, {0.1, 0, 0}, 10, {0.5, 0.5, 0.5}},
        {"moved -0.05 along z", {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, -0.05}, 5, {0.5, 0.5, 0.5}},
        {"already at the centre", {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0}, 0, {0.5, 0.5, 0.5}},
        {"inside out", {5, 6, 7, 8, 1, 2, 3, 4}, {0.1, 0, 0}, 0, {0.6, 0.5, 0.5}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        small_record s({hotest::kUnitCube, {}, {{HOELEM_HEXAHEDRON, r.corners}}});
        const int32_t* nodes = s.nodes(HOELEM_HEXAHEDRON, 1);
        const point centre = s.where(nodes[26]);
        s.place(nodes[26], {centre[0] + r.offset[0], centre[1] + r.offset[1], centre[2] + r.offset[2]});
        EXPECT_EQ(p1topk_move_hex_centre_node(s.record, s.mesh, nodes, 1), r.steps);
        expect_at(s.where(nodes[26]), r.end, 1e-12);
        if (r.steps > 0) {
            EXPECT_NEAR(s.quality(HOELEM_HEXAHEDRON, 1), 1.0, 1e-12);
        }
    }
}

// Two unit cubes side by side share the face x = 1; its node, moved off
// the face and along it, climbs back along the face normal only, by steps
// of 0.01 (a hundredth of the square root of a quarter of |N| = 4).
TEST(SmoothingMoves, InteriorFaceNodeClimbsAlongTheFaceNormal) {
    hotest::linear_mesh cubes = {
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
         {2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}},
        {},
        {{HOELEM_HEXAHEDRON, {1, 2, 3, 4, 5, 6, 7, 8, 2, 9, 10, 3, 6, 12, 11, 7}}}};
    struct row {
        const char* name;
        point offset;
        int steps;
        point end;
    };
    const row rows[] = {
        {"off by 0.05, along the face by 0.03", {0.05, 0.03, 0}, 5, {1, 0.53, 0.5}},
        {"off by -0.03", {-0.03, 0, 0}, 3, {1, 0.5, 0.5}},
        {"on the face", {0, 0, 0}, 0, {1, 0.5, 0.5}},
    };
    const int face = 1;  // (1, 2, 6, 5) of the first cube: x = 1
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        small_record s(cubes);
        const int32_t* nodes = s.nodes(HOELEM_HEXAHEDRON, 1);
        const auto* num = hoelem_numbering(HOELEM_HEXAHEDRON);
        int32_t move[5];
        for (int c = 0; c < 4; ++c) move[c] = nodes[num->faces[face][c]];
        move[4] = nodes[hoelem_face_node_index(HOELEM_HEXAHEDRON, 2, face, 0)];
        expect_at(s.where(move[4]), {1, 0.5, 0.5}, 0);
        s.place(move[4], {1 + r.offset[0], 0.5 + r.offset[1], 0.5 + r.offset[2]});
        const int32_t kinds[2] = {HOELEM_HEXAHEDRON, HOELEM_HEXAHEDRON}, indices[2] = {1, 2};
        EXPECT_EQ(p1topk_move_interior_face_node(s.record, s.mesh, move, 2, kinds, indices), r.steps);
        expect_at(s.where(move[4]), r.end, 1e-12);
    }
}

// Tetrahedra A = (1, 2, 3, 4) and B = (1, 3, 2, 5) share the face (1, 2, 3);
// C = (2, 6, 7, 8) shares vertex 2 only. After smoothing, A is invalid (its
// node of edge (1, 4) pushed to 0.8 of the edge) while B is valid only
// because the shared node of edge (1, 2) leans as its node of edge (1, 5)
// does. Restoring A puts the shared node back, which makes B invalid: B is
// restored too. C stays valid and keeps its moved node.
TEST(SmoothingMoves, FinalCheckSpreadsToTheNeighbourARestoreInvalidates) {
    small_record s({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1},
                     {2, 0, 0}, {1, 1, 0}, {1, 0, 1}},
                    {},
                    {{HOELEM_TETRAHEDRON, {1, 2, 3, 4, 1, 3, 2, 5, 2, 6, 7, 8}}}});
    ASSERT_EQ(p1topk_build_vertex_balls(s.record, s.mesh), 1);
    const int32_t* a = s.nodes(HOELEM_TETRAHEDRON, 1);
    const int32_t* b = s.nodes(HOELEM_TETRAHEDRON, 2);
    const int32_t* c = s.nodes(HOELEM_TETRAHEDRON, 3);
    const int32_t shared = a[4];  // edge (1, 2): A's local edge 0
    ASSERT_EQ(b[6], shared);      // B's local edge 2 is (2, 1)
    const int32_t a14 = a[7], b15 = b[7], c26 = c[4];
    const int64_t n = s.mesh->node_count;
    const std::vector<double> saved(s.mesh->coordinates, s.mesh->coordinates + 3 * (n + 1));
    // The positions smoothing left.
    s.place(a14, {0, 0, 0.8});
    s.place(shared, {0.5, 0, 0.1});
    s.place(b15, {0.25, 0, -0.2});
    s.place(c26, {1.5, 0.02, 0});
    const std::vector<double> smoothed(s.mesh->coordinates, s.mesh->coordinates + 3 * (n + 1));
    // The premises: A invalid, B and C valid, B invalid with the shared
    // node put back alone.
    ASSERT_LE(s.quality(HOELEM_TETRAHEDRON, 1), 0);
    ASSERT_GT(s.quality(HOELEM_TETRAHEDRON, 2), 0);
    ASSERT_GT(s.quality(HOELEM_TETRAHEDRON, 3), 0);
    s.place(shared, {0.5, 0, 0});
    ASSERT_LE(s.quality(HOELEM_TETRAHEDRON, 2), 0);
    s.place(shared, {0.5, 0, 0.1});

    s.record->quality_set = 1;
    ASSERT_EQ(p1topk_compute_quality(s.record, s.mesh), 1);
    std::vector<int32_t> stack(2 * 4);
    std::vector<uint8_t> flags(4, 0);
    uint8_t* by_kind[HOELEM_KIND_COUNT] = {};
    by_kind[HOELEM_TETRAHEDRON] = flags.data();
    EXPECT_EQ(p1topk_final_check(s.record, s.mesh, saved.data(),
                                 reinterpret_cast<int32_t(*)[2]>(stack.data()), by_kind),
              2);
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1, 1, 0}));
    // A's and B's nodes are where they were before smoothing; C's moved
    // node is where smoothing left it.
    for (const int32_t* element : {a, b})
        for (int k = 0; k < 10; ++k) {
            SCOPED_TRACE(k);
            const int32_t node = element[k];
            expect_at(s.where(node), {saved[3 * node], saved[3 * node + 1], saved[3 * node + 2]}, 0);
        }
    expect_at(s.where(c26), {smoothed[3 * c26], smoothed[3 * c26 + 1], smoothed[3 * c26 + 2]}, 0);
    EXPECT_GT(s.quality(HOELEM_TETRAHEDRON, 1), 0);
    EXPECT_GT(s.quality(HOELEM_TETRAHEDRON, 2), 0);
}

// A fan of tetrahedra (a, b, p_i, p_i+1) around the edge a = (0, 0, 0),
// b = (0, 0, 1), spanning 300 degrees, whose first face (a, b, p_0) is a
// boundary triangle given with a second-order input surface: the node of
// (a, b) has its target 0.02 off the edge in that face's plane. Shared by
// 100 tetrahedra, the node reaches its target; by 101, the move would
// change elements that it cannot see, so the node stays at the midpoint and
// the curvature report warns about it.
using SmoothingSharing = hotest::conversion_fixture;

TEST_F(SmoothingSharing, EdgeOfMoreThanHundredElementsIsNotMoved) {
    for (const int fan : {100, 101}) {
        SCOPED_TRACE(fan);
        hotest::linear_mesh m;
        m.points = {{0, 0, 0}, {0, 0, 1}};
        for (int i = 0; i <= fan; ++i) {
            const double angle = (5.0 * M_PI / 3.0) * i / fan;
            m.points.push_back({std::cos(angle), std::sin(angle), 0.5});
        }
        std::vector<int> tets;
        for (int i = 0; i < fan; ++i) tets.insert(tets.end(), {1, 2, 3 + i, 4 + i});
        m.blocks = {{HOELEM_TRIANGLE, {1, 2, 3}}, {HOELEM_TETRAHEDRON, tets}};
        quorvane_mesh* volume = hotest::make_mesh(context, m);
        const int corners[3] = {1, 2, 3}, edge_nodes[3] = {4, 5, 6};
        quorvane_mesh* surface = one_triangle_surface(
            {{0, 0, 0}, {0, 0, 1}, {1, 0, 0.5}, {0.02, 0, 0.5}, {0.5, 0, 0.75}, {0.5, 0, 0.25}},
            corners, edge_nodes);
        log.messages.clear();
        quorvane_highorder_session* s = session(volume, 2, 1, surface);
        ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
        const hoelem_mesh* out = s->record->mesh;
        const point node = hotest::node_point(out, hoelem_element_nodes(out, HOELEM_TETRAHEDRON, 1)[4]);
        expect_at(node, fan == 100 ? point{0.02, 0, 0.5} : point{0, 0, 0.5}, 1e-12);
        // The node carries its number in the input surface, 4.
        if (fan == 100) {
            EXPECT_TRUE(log.messages.empty());
        } else {
            ASSERT_EQ(log.messages.size(), 1u);
            EXPECT_EQ(log.messages[0].code, 8111);
            EXPECT_EQ(log.messages[0].description, "the quadratic node 4 is not exactly on the geometry\n");
        }
    }
}

}  // namespace
