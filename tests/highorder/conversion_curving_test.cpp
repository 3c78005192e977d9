// Curved second-order conversions with "curve_propagation_mode" -1: gmsh
// balls curved from their own boundary, a second-order gmsh ball's boundary
// conformed to, results independent of the worker count. Fixtures and the
// script that made them: tests/data/highorder/make_curving_fixtures.py.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "highorder/conversion_fixture.h"
#include "highorder/ho_test_support.h"
#include "highorder/parallel_probe.h"
#include "highorder/session.h"
#include "highorder/surface.h"
#include "highorder/ho_heap.h"
#include "support/alloc_sweep.h"
#include "support/message_log.h"
#include "support/tetrahedral_ball.h"

namespace {

using hotest::point;

// Used as a plain string prefix in front of a file name, so it has to end with a path separator.
const std::string& kDir = hotest::kHighorderDataDir;

// Distance from the origin. The ball tests subtract 1 from it, which relies on their balls having
// radius 1 and being centred at the origin.
double norm(const point& p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }
point mid(const point& a, const point& b) {
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}
double dist(const point& a, const point& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

using hotest::read_file;

// Adds one step to the shared fixture: curving a mesh in mode -1. Tests that need the session
// afterwards take it from the back of the fixture's session list, so they read it before curving
// again.
class Conversion : public hotest::conversion_fixture {
protected:
    // Runs mode -1 and returns the output mesh (NULL on failure).
    quorvane_mesh* curve(quorvane_mesh* volume, int threads, quorvane_mesh* surface = nullptr) {
        quorvane_highorder_session* s = session(volume, -1, threads, surface);
        // A failed run gives NULL instead of a test failure here, so callers check the result with
        // ASSERT_NE before using it.
        if (quorvane_highorder_compute_mesh(s) != 0) return nullptr;
        EXPECT_EQ(s->record->pool, nullptr);  // stopped when the driver returns
        quorvane_mesh* out = nullptr;
        EXPECT_EQ(quorvane_highorder_get_mesh(s, &out), 0);
        return out;
    }
};

// One boundary mid-node of the output: its position, and the straight
// midpoint of its edge with the edge length.
struct boundary_node {
    int number;
    point position, straight;
    // Chord length, from which the sphere test estimates how far the arc rises above the edge.
    double length;
};

// Collects the mid-nodes face by face, triangles before quadrangles, and within a face in edge
// order. In an all-triangle mesh entry k therefore belongs to edge k % 3 of triangle k / 3, which
// the input surface test relies on. Nothing is merged: an edge shared by two faces gives two
// entries with the same number.
std::vector<boundary_node> boundary_nodes(quorvane_mesh* out) {
    std::vector<boundary_node> nodes;
    for (const auto& [count_of, vertices_of, extra_of, n] :
         {std::make_tuple(quorvane_mesh_get_triangle_count, quorvane_mesh_get_triangle_vertices,
                          quorvane_mesh_get_triangle_extra_vertices, 3),
          std::make_tuple(quorvane_mesh_get_quadrangle_count, quorvane_mesh_get_quadrangle_vertices,
                          quorvane_mesh_get_quadrangle_extra_vertices, 4)}) {
        int faces = 0;
        EXPECT_EQ(count_of(out, &faces), 0);
        for (int f = 1; f <= faces; ++f) {
            // Sized for the larger face kind; a triangle fills only the first three entries of
            // each array.
            int v[4] = {0}, code = 0, extra[8] = {0};
            EXPECT_EQ(vertices_of(out, f, v), 0);
            EXPECT_EQ(extra_of(out, f, &code, extra), 0);
            // Code 2003 goes with three extra vertices and 3005 with five. The loop below reads
            // just the first n, the edge nodes, so a quadrangle's fifth node is never collected.
            EXPECT_EQ(code, n == 3 ? 2003 : 3005);
            for (int e = 0; e < n; ++e) {
                // Edge e joins corner e to the next one, and the modulo closes the loop: edge 2 of
                // a triangle runs from corner 2 back to corner 0.
                const point a = hotest::vertex_of(out, v[e]), b = hotest::vertex_of(out, v[(e + 1) % n]);
                nodes.push_back({extra[e], hotest::vertex_of(out, extra[e]), mid(a, b), dist(a, b)});
            }
        }
    }
    return nodes;
}

// Volume of the P2 tetrahedra, exact for their cubic Jacobian determinant.
double p2_volume(quorvane_mesh* out) {
    // Sums a numerical integral of the Jacobian determinant over the elements, using the ten nodes
    // of each. The exactness holds while the determinant keeps one sign inside an element, because
    // its absolute value is taken at each integration point.
    int tets = 0;
    EXPECT_EQ(quorvane_mesh_get_tetrahedron_count(out, &tets), 0);
    // Degree-3 rule on the unit tetrahedron (weights sum to 1).
    const double rule[5][5] = {{0.25, 0.25, 0.25, 0.25, -0.8},
                               {0.5, 1. / 6, 1. / 6, 1. / 6, 0.45},
                               {1. / 6, 0.5, 1. / 6, 1. / 6, 0.45},
                               {1. / 6, 1. / 6, 0.5, 1. / 6, 0.45},
                               {1. / 6, 1. / 6, 1. / 6, 0.5, 0.45}};
    // Corner pairs in the order in which the extra vertices are stored: node 4 + e lies on edge e.
    // Another order would attach mid-nodes to the wrong edges and spoil the volume.
    static const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    double volume = 0;
    for (int t = 1; t <= tets; ++t) {
        int v[4], code = 0, extra[6];
        EXPECT_EQ(quorvane_mesh_get_tetrahedron_vertices(out, t, v), 0);
        EXPECT_EQ(quorvane_mesh_get_tetrahedron_extra_vertices(out, t, &code, extra), 0);
        // Entries 0 to 3 are the corners, 4 to 9 the mid-nodes.
        point x[10];
        for (int c = 0; c < 4; ++c) x[c] = hotest::vertex_of(out, v[c]);
        for (int e = 0; e < 6; ++e) x[4 + e] = hotest::vertex_of(out, extra[e]);
        // The first four numbers of a rule row are the barycentric coordinates of the point, the
        // fifth its weight; -0.8 + 4 * 0.45 = 1.
        for (const auto& q : rule) {
            // Gradients in the barycentric coordinates l0..l3, l0 = 1 - u - v - w.
            double g[4][3] = {};
            // A corner's shape function is l(2l - 1), with derivative 4l - 1. At the centroid,
            // where l = 0.25, the corners contribute nothing and the mid-nodes alone set the
            // gradient.
            for (int c = 0; c < 4; ++c)
                for (int d = 0; d < 3; ++d) g[c][d] = (4 * q[c] - 1) * x[c][d];
            for (int e = 0; e < 6; ++e) {
                const int a = edges[e][0], b = edges[e][1];
                for (int d = 0; d < 3; ++d) {
                    // A mid-node's shape function is 4 * la * lb, so its derivative by la carries
                    // lb and the one by lb carries la.
                    g[a][d] += 4 * q[b] * x[4 + e][d];
                    g[b][d] += 4 * q[a] * x[4 + e][d];
                }
            }
            double J[3][3];
            // Since l0 = 1 - u - v - w, moving along u raises l1 and lowers l0 equally. Each row
            // is thus the derivative by l1, l2 or l3 minus the one by l0.
            for (int r = 1; r < 4; ++r)
                for (int d = 0; d < 3; ++d) J[r - 1][d] = g[r][d] - g[0][d];
            const double det = J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) -
                               J[0][1] * (J[1][0] * J[2][2] - J[1][2] * J[2][0]) +
                               J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
            // The reference tetrahedron has volume 1/6 and the weights sum to 1, so a straight
            // element with determinant 1 adds exactly 1/6. The absolute value makes the result
            // independent of the corner order.
            volume += q[4] * std::fabs(det) / 6;
        }
    }
    return volume;
}

// Uses only the corners: a sixth of the absolute determinant of the three edge vectors leaving
// corner 0. It works on the unconverted input as well, which has no mid-nodes to read.
double linear_volume(quorvane_mesh* m) {
    int tets = 0;
    EXPECT_EQ(quorvane_mesh_get_tetrahedron_count(m, &tets), 0);
    double volume = 0;
    for (int t = 1; t <= tets; ++t) {
        int v[4];
        EXPECT_EQ(quorvane_mesh_get_tetrahedron_vertices(m, t, v), 0);
        point x[4];
        for (int c = 0; c < 4; ++c) x[c] = hotest::vertex_of(m, v[c]);
        double a[3][3];
        for (int r = 0; r < 3; ++r)
            for (int d = 0; d < 3; ++d) a[r][d] = x[r + 1][d] - x[0][d];
        volume += std::fabs(a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                            a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                            a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0])) / 6;
    }
    return volume;
}

TEST_F(Conversion, BallsBoundaryMidNodesMoveOntoTheSphere) {
    for (const char* name : {"ball_h035.mesh", "ball_h020.mesh", "ball_hybrid.mesh"}) {
        SCOPED_TRACE(name);
        quorvane_mesh* ball = read(name);
        quorvane_mesh* out = curve(ball, 4);
        ASSERT_NE(out, nullptr);
        const std::vector<boundary_node> nodes = boundary_nodes(out);
        // Keeps the checks below from passing on an empty or nearly empty boundary.
        ASSERT_GT(nodes.size(), 500u);
        // Both sums run over the same entries, so their ratio is also the ratio of the means, and
        // edges counted twice weigh on both sides.
        double error = 0, sagitta = 0;
        for (const boundary_node& n : nodes) {
            const double e = std::fabs(norm(n.position) - 1);
            const double straight = std::fabs(norm(n.straight) - 1);
            error += e;
            // A chord of length L on a unit circle lies about L * L / 8 below its arc at the
            // middle; for L = 0.4 that is 0.02.
            sagitta += n.length * n.length / 8;
            // Holds node by node: curving may not leave a node farther from the sphere than its
            // straight midpoint was. The 1e-12 absorbs rounding.
            EXPECT_LE(e, straight + 1e-12) << "node " << n.number;
        }
        // On the whole, at least nine tenths of the gap between chord and arc has to be closed.
        EXPECT_LT(error, 0.1 * sagitta);
        std::printf("%s: mean error / mean sagitta %g\n", name, error / sagitta);
    }
}

TEST_F(Conversion, TetrahedralBallsVolumeErrorShrinks) {
    // Volume of the unit ball, about 4.18879, the common reference for both meshes.
    const double exact = 4 * M_PI / 3;
    for (const char* name : {"ball_h035.mesh", "ball_h020.mesh"}) {
        SCOPED_TRACE(name);
        quorvane_mesh* ball = read(name);
        quorvane_mesh* out = curve(ball, 1);
        ASSERT_NE(out, nullptr);
        // The straight volume comes from the input mesh, the curved one from the output.
        const double linear = std::fabs(linear_volume(ball) - exact);
        const double curved = std::fabs(p2_volume(out) - exact);
        // Makes sure that the straight mesh has a real error to reduce; without it the ratio below
        // would say little.
        EXPECT_GT(linear, 0.01);
        EXPECT_LT(curved, linear / 20);
        std::printf("%s: volume error P1 %g, P2 %g\n", name, linear, curved);
    }
}

// A cube's sharp edges and flat sides: every mid-node stays straight.
TEST_F(Conversion, CubeStaysStraight) {
    quorvane_mesh* grid = nullptr;
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    // The counts are grid points, not cells: four points along an axis leave three cells, which
    // the face count below confirms.
    grid = quorvane_mesh_new_tetra_grid(context, lo, hi, 4, 4, 4);
    ASSERT_NE(grid, nullptr);
    // The grid's boundary as triangles: every tetrahedron face seen once.
    int tets = 0;
    ASSERT_EQ(quorvane_mesh_get_tetrahedron_count(grid, &tets), 0);
    // Maps the sorted corner numbers of a face to the same corners in their original order.
    std::map<std::array<int, 3>, std::array<int, 4>> faces;
    for (int t = 1; t <= tets; ++t) {
        int v[4];
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_vertices(grid, t, v), 0);
        // The four faces of a tetrahedron, each leaving out one corner: first v[0], then v[1],
        // v[2] and v[3].
        const int f[4][3] = {{v[1], v[2], v[3]}, {v[2], v[0], v[3]}, {v[3], v[0], v[1]}, {v[0], v[2], v[1]}};
        for (const auto& tri : f) {
            std::array<int, 3> k = {tri[0], tri[1], tri[2]};
            // Two neighbours list their common face in different orders; sorting gives both the
            // same key.
            std::sort(k.begin(), k.end());
            auto it = faces.find(k);
            if (it != faces.end()) {
                // A second sighting means that the face lies between two tetrahedra. As no face
                // has more than two, only boundary faces remain at the end.
                faces.erase(it);
            } else {
                // Stores the unsorted corners, since the sorted key has lost the direction in
                // which the face is wound.
                faces[k] = {tri[0], tri[1], tri[2], 0};
            }
        }
    }
    // Six sides of 3 * 3 squares, each square split into two triangles: 108 faces.
    ASSERT_EQ(faces.size(), 6u * 9 * 2);
    ASSERT_EQ(quorvane_mesh_set_triangle_count(grid, static_cast<int>(faces.size())), 0);
    int i = 0;
    // Triangles are numbered from 1, hence the increment before use.
    for (const auto& [k, tri] : faces) ASSERT_EQ(quorvane_mesh_set_triangle_vertices(grid, ++i, tri.data()), 0);
    quorvane_mesh* out = curve(grid, 2);
    ASSERT_NE(out, nullptr);
    const std::vector<boundary_node> nodes = boundary_nodes(out);
    // Three entries per triangle, 324 in all, with shared edges counted from both sides.
    ASSERT_EQ(nodes.size(), faces.size() * 3);
    for (const boundary_node& n : nodes) EXPECT_LT(dist(n.position, n.straight), 1e-12) << n.number;
}

// The input surface of a second-order gmsh ball: its mid-nodes end where
// gmsh put them, with the surface's numbers; interior ones are midpoints.
TEST_F(Conversion, ConformsToAnInputSurface) {
    // The file holds the word "vertices", a count and the coordinates, then the word "triangles",
    // a count and six vertex numbers per triangle: three corners followed by three mid-nodes.
    std::ifstream in(kDir + "ball_p2_surface.txt");
    std::string word;
    int n = 0, t = 0;
    in >> word >> n;
    ASSERT_EQ(word, "vertices");
    std::vector<point> points(n);
    for (point& p : points) in >> p[0] >> p[1] >> p[2];
    in >> word >> t;
    ASSERT_EQ(word, "triangles");
    std::vector<std::array<int, 6>> tris(t);
    for (auto& r : tris)
        for (int& x : r) in >> x;
    // A failed read leaves the stream in a failed state, so this one check covers the coordinate
    // and triangle loops above.
    ASSERT_TRUE(in);
    quorvane_mesh* surface = quorvane_mesh_new_in_memory(context);
    ASSERT_EQ(quorvane_mesh_set_vertex_count(surface, n), 0);
    for (int i = 0; i < n; ++i) ASSERT_EQ(quorvane_mesh_set_vertex_coordinates(surface, i + 1, points[i].data()), 0);
    ASSERT_EQ(quorvane_mesh_set_triangle_count(surface, t), 0);
    for (int i = 0; i < t; ++i) {
        // The first three numbers of a row are the corners; the mid-nodes are passed separately
        // from offset 3.
        ASSERT_EQ(quorvane_mesh_set_triangle_vertices(surface, i + 1, tris[i].data()), 0);
        ASSERT_EQ(quorvane_mesh_set_triangle_extra_vertices(surface, i + 1, 2003, tris[i].data() + 3), 0);
    }
    quorvane_mesh* volume = read("ball_p2_volume.mesh");
    // Runs the same volume and surface once serially and once with several workers, under
    // identical expectations.
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        quorvane_mesh* out = curve(volume, threads, surface);
        ASSERT_NE(out, nullptr);
        const std::vector<boundary_node> nodes = boundary_nodes(out);
        ASSERT_EQ(nodes.size(), 3u * t);
        for (size_t k = 0; k < nodes.size(); ++k) {
            // Relies on the output keeping the surface's triangles and edges in order. For k = 7
            // this is row 2, edge 1, so tris[2][4]; the 3 skips the corners.
            const int expected = tris[k / 3][3 + k % 3];
            ASSERT_EQ(nodes[k].number, expected);
            // Compared without a tolerance: the positions have to arrive unchanged, not
            // recomputed.
            EXPECT_EQ(nodes[k].position, points[expected - 1]);
            EXPECT_NEAR(norm(nodes[k].position), 1, 1e-9);
        }
        // Interior mid-nodes (numbers no surface node has) are midpoints.
        int tets = 0, interior = 0;
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_count(out, &tets), 0);
        static const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
        std::set<int> on_surface;
        for (const boundary_node& b : nodes) on_surface.insert(b.number);
        for (int e = 1; e <= tets; ++e) {
            int v[4], code = 0, extra[6];
            ASSERT_EQ(quorvane_mesh_get_tetrahedron_vertices(out, e, v), 0);
            ASSERT_EQ(quorvane_mesh_get_tetrahedron_extra_vertices(out, e, &code, extra), 0);
            for (int j = 0; j < 6; ++j) {
                if (on_surface.count(extra[j])) continue;
                // Counts visits, not distinct nodes: a mid-node shared by several tetrahedra is
                // counted in each of them.
                ++interior;
                const point m = mid(hotest::vertex_of(out, v[edges[j][0]]), hotest::vertex_of(out, v[edges[j][1]]));
                EXPECT_LT(dist(hotest::vertex_of(out, extra[j]), m), 1e-15);
            }
        }
        // Guards against a mesh in which the midpoint check above hardly ever ran.
        EXPECT_GT(interior, 100);
    }
}

TEST_F(Conversion, OutputDoesNotDependOnTheWorkerCount) {
    quorvane_mesh* ball = qtest::tetrahedral_ball(context, 21);  // 10648 vertices
    ASSERT_NE(ball, nullptr);
    std::string reference;
    // The first run supplies the reference. Two workers come again at the end, so a difference
    // between two runs with equal settings shows up too. A serial run is not part of this
    // comparison.
    for (int threads : {2, 4, 6, 8, 15, 2}) {
        SCOPED_TRACE(threads);
        quorvane_mesh* out = curve(ball, threads);
        ASSERT_NE(out, nullptr);
        const std::string bytes = bytes_of(out, std::to_string(threads));
        if (reference.empty()) {
            reference = bytes;
            // The curving did move nodes: some boundary mid-node is off its chord.
            bool moved = false;
            for (const boundary_node& b : boundary_nodes(out)) moved |= dist(b.position, b.straight) > 1e-3;
            EXPECT_TRUE(moved);
            // Vertices keep their input numbers and positions.
            for (int v : {1, 500, 10648})
                EXPECT_EQ(hotest::vertex_of(out, v), hotest::vertex_of(ball, v));
        }
        // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both outputs
        // in full.
        EXPECT_TRUE(bytes == reference) << "output differs";
    }
}

// Every conversion-heap request of a curving run failing in turn: a failed
// step (2010) or node creation (7000), never a crash or a leak; with and
// without pool and input surface, with and without smoothing, and in
// boundary-layer mode.
TEST_F(Conversion, HeapFailures) {
    // A unit cube hexahedron with its six boundary quadrangles.
    hotest::linear_mesh cube = hotest::one_hexahedron();
    // Six groups of four corner numbers, one per side of the cube. The first, 1 4 3 2, is the
    // bottom face that the input surface below also describes.
    cube.blocks.push_back({HOELEM_QUADRILATERAL, {1, 4, 3, 2, 5, 6, 7, 8, 1, 2, 6, 5, 2, 3, 7, 6, 3, 4, 8, 7, 4, 1, 5, 8}});
    quorvane_mesh* volume = hotest::make_mesh(context, cube);
    // An input surface of one second-order quadrangle on the bottom face.
    quorvane_mesh* surface = quorvane_mesh_new_in_memory(context);
    // Vertices 1 to 8 share their numbers with the cube's corners, 9 to 12 are the quadrangle's
    // edge nodes and 13 is its fifth extra node.
    ASSERT_EQ(quorvane_mesh_set_vertex_count(surface, 13), 0);
    for (int v = 1; v <= 13; ++v) {
        // Puts the surface's vertices on a line below the cube, away from the bottom face, so that
        // its targets disagree with the volume.
        const double p[3] = {0.1 * v, 0, -0.1};
        ASSERT_EQ(quorvane_mesh_set_vertex_coordinates(surface, v, p), 0);
    }
    ASSERT_EQ(quorvane_mesh_set_quadrangle_count(surface, 1), 0);
    const int quad[4] = {1, 4, 3, 2}, extra[5] = {9, 10, 11, 12, 13};
    ASSERT_EQ(quorvane_mesh_set_quadrangle_vertices(surface, 1, quad), 0);
    ASSERT_EQ(quorvane_mesh_set_quadrangle_extra_vertices(surface, 1, 3005, extra), 0);
    // Mode -1 stops after curving; mode 2 goes through the quality tables,
    // the smoothing and its final check, or, with the cube's bottom
    // vertices as a wall below its top ones, the boundary-layer placement
    // and relaxation.
    const int layers[8][3] = {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0},
                              {5, 1, 1}, {6, 2, 1}, {7, 3, 1}, {8, 4, 1}};
    // Three modes, with and without surface, one or two workers and both sweep kinds: 24 sweeps
    // over the same two meshes.
    for (const char* mode : {"-1", "2", "bl"})
    for (quorvane_mesh* input : {static_cast<quorvane_mesh*>(nullptr), surface})
        for (const char* threads : {"1", "2"})
            for (bool persistent : {false, true}) {
                SCOPED_TRACE(std::string("mode ") + mode + " threads " + threads);
                const bool boundary_layer = std::string(mode) == "bl";
                // The callback may run many times, so it builds and deletes its own session on
                // each call and shares only the input meshes.
                qtest::alloc_failure_sweep_on(
                    {ho_heap_fail_at, ho_heap_failure_triggered, ho_heap_live_blocks},
                    [&] {
                        // The message checks below count from an empty log, so leftovers of the
                        // previous call must go.
                        log.messages.clear();
                        quorvane_highorder_session* s = quorvane_highorder_session_new(context);
                        // EXPECT instead of ASSERT throughout the callback: ASSERT returns without
                        // a value, which a lambda returning bool cannot do.
                        EXPECT_EQ(quorvane_highorder_set_volume_mesh(s, volume), 0);
                        if (input) {
                            EXPECT_EQ(quorvane_highorder_set_surface_mesh(s, input), 0);
                        }
                        quorvane_highorder_set_param(s, "curve_propagation_mode",
                                                     boundary_layer ? "2" : mode);
                        quorvane_highorder_set_param(s, "max_number_of_threads", threads);
                        if (boundary_layer) {
                            EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_count(s, 8), 0);
                            // Each row names a vertex, the wall vertex below it and its layer: {5,
                            // 1, 1} puts vertex 5 in layer 1 above vertex 1, while {1, 1, 0} is
                            // the wall vertex itself.
                            for (int i = 0; i < 8; ++i)
                                EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_info(s, i + 1, layers[i]), 0);
                        }
                        const bool ok = quorvane_highorder_compute_mesh(s) == 0;
                        // Mode 2 may warn (8111) about nodes its smoothing
                        // holds back from the surface's odd targets.
                        size_t warnings = 0;
                        // Counts only the warnings at the front of the log, so that an error
                        // reported after them can be told apart.
                        while (warnings < log.messages.size() &&
                               log.messages[warnings].code == 8111)
                            ++warnings;
                        if (ok) {
                            EXPECT_EQ(warnings, log.messages.size());
                            int n = 0;
                            quorvane_mesh* out = nullptr;
                            EXPECT_EQ(quorvane_highorder_get_mesh(s, &out), 0);
                            EXPECT_EQ(quorvane_mesh_get_vertex_count(out, &n), 0);
                            // A full second-order hexahedron: 8 corners, 12 edge nodes, 6 face
                            // nodes and 1 centre.
                            EXPECT_EQ(n, 27);
                        } else if (log.messages.size() > warnings) {
                            // A failed run may report nothing at all, but if it does report an
                            // error, it is a single one and comes last.
                            EXPECT_EQ(log.messages.size(), warnings + 1);
                            const int code = log.messages.back().code;
                            EXPECT_TRUE(code == 2010 || code == 7000) << code;
                        }
                        // Deleted before returning, on success and failure alike, so that the
                        // sweep's count of live blocks does not include this session.
                        quorvane_highorder_session_delete(s);
                        return ok;
                    },
                    persistent);
            }
}

// The report on a finished mode -1 run: every node is on its target, the
// closed surface of T triangles has 3T/2 middle vertices.
TEST_F(Conversion, ReportAfterACurvedRun) {
    quorvane_mesh* ball = read("ball_h035.mesh");
    ASSERT_NE(curve(ball, 1), nullptr);
    p1topk_context* record = sessions.back()->record;
    // Switched on only after the run, so the captured text comes from the report alone.
    record->verbose = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(p1topk_curvature_report(record, record->mesh, record->targets), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    // 381 = 3 * 254 / 2, so the fixture's surface has 254 triangles; another fixture needs another
    // number here.
    EXPECT_NE(out.find(" Number of surface middle vertices: 381\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Rejection constraints            : volume = 0, surface = 0\n"), std::string::npos);
    EXPECT_TRUE(log.messages.empty());
}

// A worker that cannot start: result 1 (7500), the pool's blocks and
// threads all given back, the failure printed when verbose.
TEST_F(Conversion, PoolThatCannotStart) {
    quorvane_mesh* ball = read("ball_h035.mesh");
    // Failing at the first start leaves no worker to stop; failing at the third leaves two already
    // started that have to be ended.
    for (int at : {1, 3}) {
        ptest::scoped_probe probe;
        ptest::counters().fail_start_at = at;
        log.messages.clear();
        // Built by hand because curve() neither sets verbose nor keeps the return code apart from
        // a NULL mesh.
        quorvane_highorder_session* s = quorvane_highorder_session_new(context);
        sessions.push_back(s);
        ASSERT_EQ(quorvane_highorder_set_volume_mesh(s, ball), 0);
        ASSERT_EQ(quorvane_highorder_set_param(s, "curve_propagation_mode", "-1"), 0);
        ASSERT_EQ(quorvane_highorder_set_param(s, "max_number_of_threads", "4"), 0);
        ASSERT_EQ(quorvane_highorder_set_param(s, "verbose", "1"), 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(quorvane_highorder_compute_mesh(s), -1);
        const std::string out = testing::internal::GetCapturedStdout();
        // Matches the printed text letter by letter, unusual spelling included.
        EXPECT_NE(out.find("\nCannot initialize th TQ3lib\n"), std::string::npos);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].code, 7500);
        EXPECT_EQ(s->record->pool, nullptr);
        EXPECT_TRUE(ptest::threads_settle(0));
        EXPECT_EQ(ptest::counters().live.load(), 0);
    }
}

// A negative worker count works serially, as one worker does: no pool,
// nothing renumbered.
TEST_F(Conversion, NegativeThreadCountIsSerial) {
    quorvane_mesh* ball = read("ball_h035.mesh");
    ptest::scoped_probe probe;
    quorvane_mesh* out = curve(ball, -3);
    ASSERT_NE(out, nullptr);
    // No thread start was even attempted, which is stronger than finding none alive afterwards.
    EXPECT_EQ(ptest::counters().starts.load(), 0);
    // The stored count is the corrected one: -3 has become 1.
    EXPECT_EQ(sessions.back()->record->threads, 1);
    EXPECT_EQ(sessions.back()->record->vertex_permutation, nullptr);
    // One worker: no pool either, the same result.
    EXPECT_EQ(bytes_of(out, "negative"), bytes_of(curve(ball, 1), "one"));
    // Checked again because the comparison above ran a second conversion, with a worker count of
    // 1.
    EXPECT_EQ(ptest::counters().starts.load(), 0);
}

}  // namespace
