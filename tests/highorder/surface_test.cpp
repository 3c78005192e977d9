// The conversion's surface: numbering check, conforming, adjacency,
// normals and feature edges, fan walks, the 3-vector operations, curving of
// small surfaces and the curvature report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "highorder/ho_heap.h"
#include "highorder/ho_test_support.h"
#include "highorder/session.h"
#include "highorder/surface.h"
#include "highorder/topology.h"
#include "highorder/vec3.h"
#include "support/message_log.h"

namespace {

using hotest::linear_mesh;
using hotest::point;

struct record_deleter {
    void operator()(p1topk_context* r) const { p1topk_free(r); }
};
using record_ptr = std::unique_ptr<p1topk_context, record_deleter>;

// A record with the mesh at order 2 and its extracted, prepared surface.
record_ptr prepared(const linear_mesh& m, double cosine = 0.5) {
    record_ptr r(p1topk_new());
    r->verbose = 0;
    r->feature_angle_cosine = cosine;
    r->mesh = hotest::make_record(m);
    EXPECT_EQ(hoelem_create_nodes(r->mesh, 2), 0);
    r->surface = p1topk_extract_surface(r->mesh);
    EXPECT_NE(r->surface, nullptr);
    EXPECT_EQ(p1topk_prepare_surface(r.get(), r->surface), 1);
    return r;
}

const p1topk_surface_face& tri(const p1topk_context* r, int i) { return r->surface->triangles[i]; }

point as_point(const double v[3]) { return {v[0], v[1], v[2]}; }

void expect_near(const double* v, point p, double tol = 1e-12) {
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(v[d], p[d], tol) << "component " << d;
}

TEST(SurfaceNormals, FlatSquareOfTwoTriangles) {
    const linear_mesh m = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {}, {{HOELEM_TRIANGLE, {1, 2, 3, 1, 3, 4}}}};
    record_ptr r = prepared(m);
    // (P2 - P0) x (P1 - P0): against the counter-clockwise order.
    expect_near(tri(r.get(), 1).normal, {0, 0, -1});
    expect_near(tri(r.get(), 2).normal, {0, 0, -1});
    // The diagonal (3,1) is edge 2 of the first and edge 0 of the second.
    EXPECT_EQ(tri(r.get(), 1).feature_mask, 0x3u);
    EXPECT_EQ(tri(r.get(), 2).feature_mask, 0x6u);
    EXPECT_EQ(tri(r.get(), 1).neighbours[2], 2);
    EXPECT_EQ(tri(r.get(), 1).neighbour_edge[2], 0);
    EXPECT_EQ(tri(r.get(), 1).neighbour_kind[2], HOELEM_TRIANGLE);
    // Edge direction: from the second vertex to the first.
    expect_near(tri(r.get(), 1).edges[0].direction, {-1, 0, 0});
    for (int f = 1; f <= 2; ++f)
        for (int i = 0; i < 3; ++i) {
            double n[3];
            p1topk_vertex_normal(r->surface, f, HOELEM_TRIANGLE, i, n);
            expect_near(n, {0, 0, -1});
        }
}

TEST(SurfaceNormals, FoldedPairGivesOneSidedNormals) {
    // Folded 90 degrees along (1,2).
    const linear_mesh m = {{{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, 0, 1}}, {}, {{HOELEM_TRIANGLE, {1, 2, 3, 2, 1, 4}}}};
    record_ptr r = prepared(m);
    EXPECT_EQ(tri(r.get(), 1).feature_mask, 0x7u);
    EXPECT_EQ(tri(r.get(), 2).feature_mask, 0x7u);
    for (int f = 1; f <= 2; ++f) {
        double n[3];
        p1topk_vertex_normal(r->surface, f, HOELEM_TRIANGLE, 0, n);
        expect_near(n, as_point(tri(r.get(), f).normal));
    }
    // The tangent along the feature line at vertex 1, oriented along edge 0
    // of triangle 1 (direction 2 -> 1).
    double t[3];
    p1topk_vertex_tangent(r->surface, 1, HOELEM_TRIANGLE, 0, 0, t, 0.5);
    expect_near(t, {-1, 0, 0});
}

TEST(SurfaceTopology, ThreeFacesOnAnEdgeLinkNone) {
    const linear_mesh m = {{{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, 0, 1}},
                           {},
                           {{HOELEM_TRIANGLE, {1, 2, 3, 2, 1, 4, 1, 2, 5}}}};
    record_ptr r = prepared(m);
    for (int f = 1; f <= 3; ++f) {
        EXPECT_EQ(tri(r.get(), f).neighbour_kind[0], 0) << f;  // edge (1,2) of each
        EXPECT_EQ(tri(r.get(), f).neighbours[0], 0) << f;
        EXPECT_TRUE(tri(r.get(), f).feature_mask & 1u) << f;
    }
}

// A closed fan of six triangles around a raised centre: the walk counts
// each face once, the weights being the corner angles.
TEST(SurfaceNormals, ClosedFanCountsEachFaceOnce) {
    linear_mesh m = {{{0, 0, 0.2}}, {}, {{HOELEM_TRIANGLE, {}}}};
    for (int k = 0; k < 6; ++k) m.points.push_back({std::cos(k * M_PI / 3), std::sin(k * M_PI / 3), 0});
    for (int k = 0; k < 6; ++k) m.blocks[0].vertices.insert(m.blocks[0].vertices.end(), {1, 2 + k, 2 + (k + 1) % 6});
    record_ptr r = prepared(m);
    double expected[3] = {0, 0, 0};
    for (int f = 1; f <= 6; ++f) {
        EXPECT_EQ(tri(r.get(), f).feature_mask & 0x5u, 0u) << f;  // inner edges 0 and 2
        double w[3];
        vec3_scaled(1, tri(r.get(), f).normal, w);  // equal angles: equal weights
        vec3_add_to(w, expected);
    }
    vec3_normalize(expected);
    for (int f = 1; f <= 6; ++f) {
        double n[3];
        p1topk_vertex_normal(r->surface, f, HOELEM_TRIANGLE, 0, n);
        expect_near(n, as_point(expected));
        // No feature edge meets the centre: no tangent.
        double t[3] = {9, 9, 9};
        p1topk_vertex_tangent(r->surface, f, HOELEM_TRIANGLE, 0, 0, t, 0.5);
        expect_near(t, {0, 0, 0});
    }
}

// Triangles and quadrangles of one vertex order: their normals agree, so
// the strip has no inner feature edge.
TEST(SurfaceNormals, TriangleQuadrangleStripHasNoInnerFeatureEdge) {
    const linear_mesh m = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0.5, 0}},
                           {},
                           {{HOELEM_QUADRILATERAL, {1, 2, 3, 4}}, {HOELEM_TRIANGLE, {2, 5, 3, 5, 6, 3, 5, 7, 6}}}};
    record_ptr r = prepared(m);
    expect_near(r->surface->quadrangles[1].normal, {0, 0, -1});
    // Quadrangle edge 1 (2,3) is inner; triangle 1's edges 1 (5,3) and 2
    // (3,2) are inner, and so on.
    EXPECT_EQ(r->surface->quadrangles[1].feature_mask, 0xDu);
    EXPECT_EQ(tri(r.get(), 1).feature_mask, 0x1u);
    EXPECT_EQ(tri(r.get(), 2).feature_mask, 0x2u);
    EXPECT_EQ(tri(r.get(), 3).feature_mask, 0x3u);
    double n[3];
    p1topk_vertex_normal(r->surface, 1, HOELEM_QUADRILATERAL, 1, n);
    expect_near(n, {0, 0, -1});
}

// A degenerate triangle whose corner directions, made unit, dot to just
// above 1: its vertex normal and the curved targets stay finite.
TEST(SurfaceNormals, CollinearCornerStaysFinite) {
    point a{}, b{};
    bool above = false;
    for (int k = 1; k < 200 && !above; ++k) {
        a = {0.1 * k, 0.2, 0.3};
        b = {3 * a[0], 3 * a[1], 3 * a[2]};
        double u[3] = {a[0], a[1], a[2]}, w[3] = {b[0], b[1], b[2]};
        vec3_normalize(u);
        vec3_normalize(w);
        above = vec3_dot(u, w) > 1;
    }
    ASSERT_TRUE(above);
    const linear_mesh m = {{{0, 0, 0}, a, b, {0, 0, 1}}, {}, {{HOELEM_TRIANGLE, {1, 2, 3, 1, 3, 4}}}};
    record_ptr r = prepared(m);
    double n[3];
    p1topk_vertex_normal(r->surface, 1, HOELEM_TRIANGLE, 0, n);
    EXPECT_TRUE(vec3_finite(n));
    std::vector<double> targets(r->mesh->coordinates, r->mesh->coordinates + 3 * (r->mesh->node_count + 1));
    p1topk_curve_from_surface(r.get(), r->surface, r->mesh, targets.data());
    for (int node = 1; node <= r->mesh->node_count; ++node) EXPECT_TRUE(vec3_finite(&targets[3 * node])) << node;
}

TEST(SurfaceCheck, InputTrianglesMustMatchTheVolume) {
    const linear_mesh m = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                           {},
                           {{HOELEM_TRIANGLE, {1, 2, 3, 1, 2, 4}}, {HOELEM_QUADRILATERAL, {1, 2, 3, 4}}}};
    record_ptr r(p1topk_new());
    r->verbose = 0;
    r->mesh = hotest::make_record(m);
    struct row {
        std::vector<std::array<int, 3>> input;
        int32_t expected;
    } rows[] = {
        {{{1, 2, 3}, {1, 2, 4}}, 1},
        {{{1, 2, 3}, {1, 2, 4}, {2, 3, 4}}, 1},  // more triangles: the common ones agree
        {{{1, 2, 4}, {1, 2, 3}}, 0},             // another order
        {{{1, 2, 3}, {2, 4, 1}}, 0},             // corners rotated
        {{}, 1},
    };
    for (const row& c : rows) {
        p1topk_surface s = {};
        std::vector<std::array<int32_t, 7>> lists(c.input.size() + 1);
        for (size_t i = 0; i < c.input.size(); ++i)
            for (int k = 0; k < 3; ++k) lists[i + 1][k] = c.input[i][k];
        s.input_triangle_count = static_cast<int32_t>(c.input.size());
        s.input_triangles = reinterpret_cast<int32_t(*)[7]>(lists.data());
        // Quadrangles are never compared.
        int32_t quads[2][10] = {{0}, {4, 3, 2, 1}};
        s.input_quadrangle_count = 1;
        s.input_quadrangles = quads;
        EXPECT_EQ(p1topk_check_surface_numbering(r.get(), r->mesh, &s), c.expected);
    }
    // Verbose: the two sides of the first mismatch.
    r->verbose = 1;
    p1topk_surface s = {};
    int32_t lists[3][7] = {{0}, {1, 2, 3}, {2, 4, 1}};
    s.input_triangle_count = 2;
    s.input_triangles = lists;
    testing::internal::CaptureStdout();
    EXPECT_EQ(p1topk_check_surface_numbering(r.get(), r->mesh, &s), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Inconsistent volume and surface mesh numbering:\n"
              " triangle 2 from the P1 volume  mesh is made of        1        2        4\n"
              " triangle 2 from the P2 surface mesh is made of        2        4        1\n");
}

TEST(SurfaceConform, EdgesOfTheVolumeOnlyAndTheQuadrangleCentre) {
    const linear_mesh m = {hotest::kUnitCube, {}, {{HOELEM_HEXAHEDRON, {1, 2, 3, 4, 5, 6, 7, 8}}}};
    record_ptr r(p1topk_new());
    r->mesh = hotest::make_record(m);
    ASSERT_EQ(hoelem_create_nodes(r->mesh, 2), 0);
    ASSERT_EQ(p1topk_build_edge_table(r->mesh, &r->edge_table), 1);
    const int nodes = r->mesh->node_count;
    std::vector<double> targets(3 * (nodes + 1), -1.0);
    // Surface vertices 9..13: an edge node of (1,2), one of (1,7) (no edge
    // of the volume), then the bottom face's (1,4,3,2) edge nodes and centre.
    p1topk_surface s = {};
    std::vector<p1topk_surface_vertex> v(20);
    for (int i = 0; i < 20; ++i) v[i] = {{10.0 + i, 0, 0}, 0};
    s.vertex_count = 19;
    s.vertices = v.data();
    int32_t t[3][7] = {{0}, {1, 2, 7, 9, 0, 10}, {0}};
    s.input_triangle_count = 1;
    s.input_triangles = t;
    int32_t q[2][10] = {{0}, {1, 4, 3, 2, 11, 12, 13, 14, 15}};
    s.input_quadrangle_count = 1;
    s.input_quadrangles = q;
    // The triangle's edge (2,7) is a face diagonal of the hexahedron, no edge.
    t[1][4] = 16;
    ASSERT_EQ(p1topk_conform_to_surface(r.get(), &s, r->mesh, targets.data()), 1);
    const int32_t* hex = hoelem_element_nodes(r->mesh, HOELEM_HEXAHEDRON, 1);
    auto edge_node = [&](int a, int b) {
        const auto& num = *hoelem_numbering(HOELEM_HEXAHEDRON);
        for (int e = 0; e < 12; ++e)
            if ((hex[num.edges[e][0]] == a && hex[num.edges[e][1]] == b) || (hex[num.edges[e][0]] == b && hex[num.edges[e][1]] == a))
                return hex[8 + e];
        return 0;
    };
    const int n12 = edge_node(1, 2);
    EXPECT_EQ(r->surface_node_map[n12], 14);  // the last writer: the quadrangle's edge (2,1)
    EXPECT_EQ(targets[3 * n12], v[14].xyz[0]);
    EXPECT_EQ(r->surface_node_map[edge_node(1, 4)], 11);
    EXPECT_EQ(r->surface_node_map[edge_node(3, 2)], 13);
    // The bottom face (face 4 of the hexahedron) gets the centre.
    const int centre = hex[hoelem_face_node_index(HOELEM_HEXAHEDRON, 2, 4, 0)];
    EXPECT_EQ(r->surface_node_map[centre], 15);
    EXPECT_EQ(targets[3 * centre], v[15].xyz[0]);
    // Nothing else changed.
    int mapped = 0;
    for (int n = 1; n <= nodes; ++n) mapped += r->surface_node_map[n] != 0;
    EXPECT_EQ(mapped, 5);
    for (int n = 1; n <= nodes; ++n)
        if (!r->surface_node_map[n]) {
            EXPECT_EQ(targets[3 * n], -1.0) << n;
        }
}

TEST(SurfaceVectors, Operations) {
    const double a[3] = {1, 2, 3}, b[3] = {-2, 0.5, 4};
    double out[3];
    expect_near(vec3_lincomb(2, a, -1, b, out), {4, 3.5, 2});
    EXPECT_EQ(vec3_dot(a, b), 11);
    vec3_cross(a, b, out);
    expect_near(out, {6.5, -10, 4.5});
    EXPECT_DOUBLE_EQ(vec3_distance_squared(a, b), 9 + 2.25 + 1);
    double zero[3] = {0, 0, 0};
    vec3_normalize(zero);
    expect_near(zero, {0, 0, 0});
    // The line x = (t, 1, 1) meets the plane x = 3 at (3, 1, 1).
    const double p[3] = {0, 1, 1}, d[3] = {2, 0, 0}, q[3] = {3, 7, 7}, n[3] = {-1, 0, 0};
    line_plane_intersection(p, d, q, n, out);
    expect_near(out, {3, 1, 1});
    // Parallel to the plane: no finite point.
    const double parallel[3] = {0, 1, 0};
    line_plane_intersection(p, parallel, q, n, out);
    EXPECT_FALSE(vec3_finite(out));
    quadratic_midpoint(a, b, out, q);
    expect_near(out, {1.25, 4.125, 5.25});
    // The centre of a flat patch with straight edges is the bilinear centre.
    double pos[3 * 10] = {};
    const double corners[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    const int32_t nodes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int c = 0; c < 4; ++c) {
        vec3_copy(corners[c], pos + 3 * (1 + c));
        vec3_lincomb(0.5, corners[c], 0.5, corners[(c + 1) % 4], pos + 3 * (5 + c));
    }
    const double w[3] = {1, 1, 0};
    quadrangle_centre_node(pos, nodes, w);
    expect_near(pos + 27, {1, 1, 0});
}

// The curved targets of a cap of a sphere, and of an edge with no neighbour.
TEST(SurfaceCurving, SphereCapMovesOutwardAtMostAQuarter) {
    // An octahedron's upper half on the unit sphere, plus a loose triangle;
    // its dihedral angles (cosine 1/3) are no feature edges at cosine 0.2.
    const linear_mesh m = {{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}},
                           {},
                           {{HOELEM_TRIANGLE, {1, 2, 5, 2, 3, 5, 3, 4, 5, 4, 1, 5, 6, 7, 8}}}};
    record_ptr r = prepared(m, 0.2);
    const int nodes = r->mesh->node_count;
    std::vector<double> targets(r->mesh->coordinates, r->mesh->coordinates + 3 * (nodes + 1));
    p1topk_curve_from_surface(r.get(), r->surface, r->mesh, targets.data());
    for (int f = 1; f <= 4; ++f) {
        const int32_t* t = hoelem_element_nodes(r->mesh, HOELEM_TRIANGLE, f);
        for (int e = 0; e < 3; ++e) {
            const double* A = r->mesh->coordinates + 3 * t[e];
            const double* B = r->mesh->coordinates + 3 * t[(e + 1) % 3];
            const double* q = targets.data() + 3 * t[3 + e];
            double mid[3];
            vec3_lincomb(0.5, A, 0.5, B, mid);
            const bool inner = e == 1 || e == 2;  // the edges to the pole
            if (inner) {
                EXPECT_GT(vec3_norm(q), vec3_norm(mid) + 0.05) << f << " " << e;
            } else {
                // The rim has no neighbour below: straight.
                expect_near(q, as_point(mid));
            }
            EXPECT_LE(vec3_distance_squared(q, mid), 0.0625 * vec3_distance_squared(A, B) + 1e-15);
        }
    }
    const int32_t* loose = hoelem_element_nodes(r->mesh, HOELEM_TRIANGLE, 5);
    for (int e = 0; e < 3; ++e)
        expect_near(targets.data() + 3 * loose[3 + e], hotest::node_point(r->mesh, loose[3 + e]));
}

class CurvatureReport : public ::testing::Test {
protected:
    void SetUp() override {
        context = quorvane_context_new();
        log.install(context);
        session = quorvane_highorder_session_new(context);
    }
    void TearDown() override {
        quorvane_highorder_session_delete(session);
        quorvane_context_delete(context);
    }
    quorvane_context* context = nullptr;
    quorvane_highorder_session* session = nullptr;
    qtest::message_log log;
};

TEST_F(CurvatureReport, FlagsNodesAtTheThresholdInNodeOrder) {
    // Two triangles of a unit square; every edge of length 1 or sqrt 2.
    const linear_mesh m = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {}, {{HOELEM_TRIANGLE, {1, 2, 3, 1, 3, 4}}}};
    record_ptr r(p1topk_new());
    r->mesh = hotest::make_record(m);
    r->session = session;
    r->verbose = 0;
    r->curvature_deviation_threshold = 1.0 / 64;
    ASSERT_EQ(hoelem_create_nodes(r->mesh, 2), 0);
    const int nodes = r->mesh->node_count;
    std::vector<double> targets(r->mesh->coordinates, r->mesh->coordinates + 3 * (nodes + 1));
    const int32_t* t1 = hoelem_element_nodes(r->mesh, HOELEM_TRIANGLE, 1);
    const int32_t* t2 = hoelem_element_nodes(r->mesh, HOELEM_TRIANGLE, 2);
    // Edge (1,2) of length 1: off by exactly the threshold, across the face
    // (a surface deviation); edge (3,4): off along the normal (volume).
    const int a = t1[3], b = t2[4];
    targets[3 * a + 1] += 1.0 / 64;
    targets[3 * b + 2] += 0.5;
    // Just under the threshold elsewhere: not flagged.
    targets[3 * t1[4]] += 1.0 / 128;
    ASSERT_EQ(p1topk_curvature_report(r.get(), r->mesh, targets.data()), 1);
    ASSERT_EQ(log.messages.size(), 2u);
    const int low = std::min(a, b), high = std::max(a, b);
    EXPECT_EQ(log.messages[0].code, 8111);
    EXPECT_EQ(log.messages[0].description, "the quadratic node " + std::to_string(low) + " is not exactly on the geometry\n");
    EXPECT_EQ(log.messages[0].integers, std::vector<int>{low});
    EXPECT_TRUE(log.messages[0].reals.empty());
    EXPECT_EQ(log.messages[1].integers, std::vector<int>{high});
    // Verbose: the block, with 6 face edges seen as 3 surface edges.
    log.messages.clear();
    r->verbose = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(p1topk_curvature_report(r.get(), r->mesh, targets.data()), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string rule(72, '-');
    char expected[2048];
    const double sum_d = 1.0 / 64 + 0.5 + 1.0 / 128;
    const double sum_r = sum_d;  // the three off-target edges have length 1
    std::snprintf(expected, sizeof expected,
                  "%s\n Curvature evaluation\n%s\n"
                  " Number of surface middle vertices: 3\n"
                  " Distance from curved position    : mean = %-10g, max = %-10g\n"
                  " Chordal deviation                : mean = %-10g, max = %-10g\n"
                  " Nodes with deviation > %-6g    : 0\n"
                  " Rejection constraints            : volume = 0, surface = 0\n%s\n\n",
                  rule.c_str(), rule.c_str(), sum_d * 0.5 / 3, 0.5, sum_r * 0.5 / 3, 0.5, 1.0 / 64, rule.c_str());
    EXPECT_EQ(out, expected);
    EXPECT_EQ(log.messages.size(), 2u);  // also sent with verbose
}

// With an input surface the warning names the node by the number the
// output gives it: the surface's own.
TEST_F(CurvatureReport, NamesTheNodeByItsOutputNumber) {
    const linear_mesh m = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}, {{HOELEM_TRIANGLE, {1, 2, 3}}}};
    record_ptr r(p1topk_new());
    r->mesh = hotest::make_record(m);
    r->session = session;
    r->verbose = 0;
    ASSERT_EQ(hoelem_create_nodes(r->mesh, 2), 0);
    ASSERT_EQ(r->mesh->node_count, 7);
    r->surface = ho_alloc_zeroed<p1topk_surface>(1);
    r->surface->input_triangle_count = 1;
    r->surface_node_map = ho_alloc_zeroed<int32_t>(8);
    const int32_t map[8] = {0, 0, 0, 0, 0, 6, 4, 7};
    std::copy(map, map + 8, r->surface_node_map);
    std::vector<double> targets(r->mesh->coordinates, r->mesh->coordinates + 24);
    targets[3 * 5 + 2] += 0.5;  // node 5, edge (1,2): the surface's node 6
    targets[3 * 6 + 2] += 0.5;  // node 6, edge (2,3): the surface's node 4
    ASSERT_EQ(p1topk_curvature_report(r.get(), r->mesh, targets.data()), 1);
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[0].integers, std::vector<int>{6});
    EXPECT_EQ(log.messages[0].description, "the quadratic node 6 is not exactly on the geometry\n");
    EXPECT_EQ(log.messages[1].integers, std::vector<int>{4});
}

TEST_F(CurvatureReport, NoSurfaceFaceMeansZero) {
    record_ptr r(p1topk_new());
    r->mesh = hotest::make_record(hotest::one_tetrahedron());
    r->session = session;
    ASSERT_EQ(hoelem_create_nodes(r->mesh, 2), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(p1topk_curvature_report(r.get(), r->mesh, r->mesh->coordinates), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" Number of surface middle vertices: 0\n"), std::string::npos);
    EXPECT_NE(out.find("mean = 0         , max = 0         \n"), std::string::npos) << out;
    EXPECT_TRUE(log.messages.empty());
}

}  // namespace
