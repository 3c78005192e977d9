// Cracking along given triangles and quadrangles: copies, groups, new faces
// with their side tags, the refusals with their messages, and the checks of
// the cracked grid by VTK.
#include <gtest/gtest.h>

#include <unistd.h>

#include "cracker_support.h"
#include "support/alloc_sweep.h"

namespace {

using qtest::cracker_fixture;
using qtest::plain_mesh;

// Cracks small meshes held as plain_mesh and compares what comes out with vertex counts,
// coordinates and tags worked out by hand. A test builds a mesh, gives it to a cracker_fixture,
// cracks it through the crack helper or the library call itself, and reads the result back with
// output(). Vertex and item ids count from 1 while the vectors count from 0, so vertex v sits at
// xyz[v - 1] and new copies are appended behind the old vertices. In the options, 1 also splits
// the boundary of the crack, 2 moves the split vertices towards their elements, and 3 does both. A
// grid made with n has n vertices along each axis, so n must be odd for a layer to lie on x = 0.5.
plain_mesh tetra_grid(int n) {
    quorvane_context* context = quorvane_context_new();
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    quorvane_mesh* m = quorvane_mesh_new_tetra_grid(context, lo, hi, n, n, n);
    plain_mesh p = qtest::read_mesh(m);
    quorvane_context_delete(context);
    return p;
}

// Absolute tolerance, enough for grid coordinates between 0 and 1 that were computed rather than
// typed in.
bool near(double a, double b) { return std::fabs(a - b) < 1e-12; }

// The grid with its faces on x = 0.5 as surface triangles.
struct plane_grid {
    // Declared before crack, because the constructor initializes the mesh first and then searches
    // it for the faces.
    plain_mesh mesh;
    std::vector<int> crack;
    explicit plane_grid(int n) : mesh(tetra_grid(n)) {
        crack = qtest::tetra_faces_on(mesh, [](double x, double, double) { return near(x, 0.5); });
        // The faces go into the mesh as surface triangles with tag 5, which the side tags used by
        // the tests never equal, so a leftover original can be told from a new face. Without any
        // surface triangles the crack call answers -5.
        for (size_t i = 0; i < crack.size(); i += 3) mesh.triangles.add({crack[i], crack[i + 1], crack[i + 2]}, 5);
    }
    // crack is a flat list with three vertex ids for each face, so n = 5 gives 4 x 4 cells x 2 =
    // 32 triangles and n = 3 gives 8.
    int count() const { return int(crack.size() / 3); }
};

// blocks holds offsets into the triangle list, one more than there are blocks: {0, 3, 8} means
// triangles 0 to 2 and 3 to 7. The block count is therefore size minus 1, and side1 and side2 need
// one tag per block. Uncracked edges are always passed as none here; tests that need them make the
// library call directly.
quorvane_status crack(cracker_fixture& f, const std::vector<int>& triangles, std::vector<int> blocks,
                      std::vector<int> side1, std::vector<int> side2, int options,
                      const std::vector<int>& uncracked = {}) {
    return quorvane_mesh_cracker_crack_along_triangles(f.cracker, triangles.data(), blocks.data(),
                                                       int(blocks.size()) - 1, side1.data(), side2.data(), nullptr,
                                                       0, uncracked.data(), int(uncracked.size()), options);
}

// Sums absolute volumes, so the orientation of a tetrahedron does not matter. Splitting vertices
// without moving them must leave this sum unchanged.
double total_volume(const plain_mesh& p) {
    double v = 0;
    for (int t = 1; t <= p.tetrahedra.count(); ++t) v += std::fabs(qtest::tetra_volume(p, t));
    return v;
}

// VTK's connectivity filter on the written tetrahedra: "regions R cells C volume V".
std::string vtk_regions(const plain_mesh& p) {
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    const std::string path = "/tmp/cracker_vtk_" + std::to_string(getpid()) + ".vtk";
    EXPECT_TRUE(qtest::write_vtk_tetrahedra(p, path));
    int status = 0;
    const std::string out = qtest::run_command(
        "/usr/bin/python3 " QUORVANE_SOURCE_DIR "/tests/cracker/vtk_regions.py " + path, &status);
    // The file is removed before the status is checked, so a failing script leaves nothing in /tmp
    // either.
    std::remove(path.c_str());
    EXPECT_EQ(status, 0) << out;
    // Keeps only "regions R". If " cells" is not in the output, find gives npos and the whole text
    // is returned, which then shows up in the failed comparison.
    return out.substr(0, out.find(" cells"));
}

TEST(CrackAlong, GridPlaneWithAndWithoutItsBoundary) {
    struct row {
        int options, copies, triangles, parts;
        const char* vtk;
    };
    // The plane has 5 x 5 vertices. With options 0 only the inner 3 x 3 = 9 are copied, and the
    // halves stay joined along the rim. Two corner triangles have all their vertices on the rim
    // and stay single, so 30 x 2 + 2 = 62 triangles remain. With options 1 all 25 vertices are
    // copied, all 32 faces double to 64 and the grid falls into two parts.
    const row rows[] = {{0, 9, 62, 1, "regions 1"}, {1, 25, 64, 2, "regions 2"}};
    for (const row& r : rows) {
        plane_grid g(5);
        ASSERT_EQ(g.count(), 32);
        cracker_fixture f(g.mesh);
        ASSERT_EQ(crack(f, g.crack, {0, 32}, {1}, {2}, r.options), 0);
        const plain_mesh out = f.output();
        EXPECT_EQ(int(out.xyz.size()), 125 + r.copies) << r.options;
        EXPECT_EQ(out.triangles.count(), r.triangles) << r.options;
        EXPECT_EQ(qtest::volume_parts(out), r.parts);
        EXPECT_NEAR(total_volume(out), total_volume(g.mesh), 1e-12);
        // The grid has 125 vertices, so the copies start at id 126. They carry tag 0 and, as
        // nothing moves under options 0 and 1, must still lie on the plane.
        for (int v = 126; v <= int(out.xyz.size()); ++v) {
            EXPECT_EQ(out.vertex_tags[v - 1], 0);
            EXPECT_DOUBLE_EQ(out.xyz[v - 1][0], 0.5);
        }
        const auto tags = qtest::tag_counts(out.triangles);
        // Each split face gives one triangle to either side, so the two tags must be equally
        // frequent. The count guards at(), which throws for a tag that does not occur.
        EXPECT_EQ(tags.count(1) ? tags.at(1) : 0, tags.count(2) ? tags.at(2) : 0);
        EXPECT_EQ(vtk_regions(out), r.vtk);
        EXPECT_TRUE(f.log.messages.empty());
    }
}

TEST(CrackAlong, CopiesFollowTheOrderOfDiscovery) {
    plane_grid g(3);
    cracker_fixture f(g.mesh);
    ASSERT_EQ(crack(f, g.crack, {0, 3, 8}, {11, 12}, {21, 22}, 1), 0);
    const plain_mesh out = f.output();
    std::vector<int> order;
    // Lists each vertex of the crack once, in the order in which the triangle list first names it;
    // the copies are expected in that same order.
    for (int v : g.crack)
        if (std::find(order.begin(), order.end(), v) == order.end()) order.push_back(v);
    ASSERT_EQ(order.size(), 9u);
    ASSERT_EQ(out.xyz.size(), 36u);
    // With n = 3 the grid has 27 vertices, so copy k is at index 27 + k. order holds ids from 1,
    // hence the minus 1 on the original's side.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(out.xyz[27 + k], g.mesh.xyz[order[k] - 1]) << k;
    // Positions 1..3 take the tags of block 1, 4..8 those of block 2.
    EXPECT_EQ(qtest::tag_counts(out.triangles), (std::map<int, int>{{11, 3}, {12, 5}, {21, 3}, {22, 5}}));
}

TEST(CrackAlong, UncrackedVerticesStayShared) {
    plane_grid g(3);
    const int center = qtest::grid_vertex(3, 1, 1, 1);
    cracker_fixture f(g.mesh);
    ASSERT_EQ(crack(f, g.crack, {0, 8}, {1}, {2}, 1, {center}), 0);
    const plain_mesh out = f.output();
    // Options 1 would copy all nine vertices of the plane; holding the center back leaves eight.
    EXPECT_EQ(out.xyz.size(), 27u + 8u);
    // No copy of the center: every copy sits elsewhere on the plane.
    for (size_t v = 27; v < out.xyz.size(); ++v) EXPECT_NE(out.xyz[v], g.mesh.xyz[center - 1]);
    // Faces all of whose vertices stay shared crack nothing.
    cracker_fixture h(g.mesh);
    // g.crack serves as the uncracked list too. It names shared vertices several times, so
    // repeated entries must be accepted.
    ASSERT_EQ(crack(h, g.crack, {0, 8}, {1}, {2}, 0, g.crack), 0);
    const plain_mesh same = h.output();
    EXPECT_EQ(same.tetrahedra.vertices, g.mesh.tetrahedra.vertices);
    EXPECT_EQ(same.triangles.vertices, g.mesh.triangles.vertices);
}

TEST(CrackAlong, CrossingPlanesMakeFourGroupsOnTheirLine) {
    plain_mesh m = tetra_grid(3);
    std::vector<int> faces = qtest::tetra_faces_on(m, [](double x, double, double) { return near(x, 0.5); });
    const std::vector<int> other = qtest::tetra_faces_on(m, [](double, double y, double) { return near(y, 0.5); });
    faces.insert(faces.end(), other.begin(), other.end());
    for (size_t i = 0; i < faces.size(); i += 3) m.triangles.add({faces[i], faces[i + 1], faces[i + 2]});
    cracker_fixture f(m);
    const int n = int(faces.size() / 3);
    // Each plane brings 8 triangles. A face cannot lie on both planes, so joining the two lists
    // creates no duplicates.
    ASSERT_EQ(n, 16);
    ASSERT_EQ(crack(f, faces, {0, n}, {1}, {2}, 1), 0);
    const plain_mesh out = f.output();
    // 12 vertices on one plane get one copy, the 3 on both planes three.
    EXPECT_EQ(out.xyz.size(), 27u + 12u + 9u);
    // The two planes cut the cube into four columns, and each of the 16 crack faces becomes two,
    // which gives 32 triangles.
    EXPECT_EQ(qtest::volume_parts(out), 4);
    EXPECT_EQ(out.triangles.count(), 32);
}

// Two tetrahedra on the face (2, 3, 4).
plain_mesh two_tetrahedra() {
    // The shared face lies in z = 0, with tetrahedron 1 below it and tetrahedron 2 above. The
    // differing tags of the elements and of the surface triangle keep them apart from the side
    // tags 11 and 22.
    plain_mesh p;
    p.vertex(0, 0, -1);
    p.vertex(0, 0, 0);
    p.vertex(1, 0, 0);
    p.vertex(0, 1, 0);
    p.vertex(0, 0, 1);
    p.tetrahedra.add({1, 2, 3, 4}, 1);
    p.tetrahedra.add({2, 3, 4, 5}, 2);
    p.triangles.add({2, 3, 4}, 9);
    return p;
}

TEST(CrackAlong, SidesOfTheNewFaces) {
    cracker_fixture f(two_tetrahedra());
    // (2, 3, 4) is tetrahedron 1's outward face 1 and tetrahedron 2's face 4
    // reversed: side 1 goes with tetrahedron 1, which keeps the vertices.
    ASSERT_EQ(crack(f, {2, 3, 4}, {0, 1}, {11}, {22}, 1), 0);
    const plain_mesh out = f.output();
    EXPECT_EQ(out.xyz.size(), 8u);
    // Vertices 2, 3 and 4 are copied to 6, 7 and 8. Tetrahedron 2 turns from (2, 3, 4, 5) into (6,
    // 7, 8, 5), and tetrahedron 1 is untouched.
    EXPECT_EQ(out.tetrahedra.vertices, (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 5}));
    EXPECT_EQ(out.triangles.vertices, (std::vector<int>{6, 7, 8, 2, 3, 4}));
    // The face on the copies comes first and belongs to tetrahedron 2, so it has side 2's tag 22;
    // the face on the old vertices follows with 11. The original tag 9 is gone.
    EXPECT_EQ(out.triangles.tags, (std::vector<int>{22, 11}));
    // The same face given the other way round swaps the tags.
    cracker_fixture g(two_tetrahedra());
    ASSERT_EQ(crack(g, {2, 4, 3}, {0, 1}, {11}, {22}, 1), 0);
    EXPECT_EQ(g.output().triangles.tags, (std::vector<int>{11, 22}));
    // Listed twice, the later position decides the face and its block.
    cracker_fixture twice(two_tetrahedra());
    const std::vector<int> faces = {2, 3, 4, 4, 3, 2};
    ASSERT_EQ(crack(twice, faces, {0, 1, 2}, {11, 12}, {21, 22}, 1), 0);
    const plain_mesh o2 = twice.output();
    // The copies are still numbered by the first listing, 2 to 6, 3 to 7 and 4 to 8, while the new
    // faces follow the second one, 4, 3, 2. That order is reversed, so the copied face gets side
    // 1's tag, 12 from the second block.
    EXPECT_EQ(o2.triangles.vertices, (std::vector<int>{8, 7, 6, 4, 3, 2}));
    EXPECT_EQ(o2.triangles.tags, (std::vector<int>{12, 22}));
    // With the boundary kept shared nothing splits.
    cracker_fixture h(two_tetrahedra());
    // All three vertices of a lone triangle are on the crack's boundary, so options 0 leaves the
    // one triangle as it was.
    ASSERT_EQ(crack(h, {2, 3, 4}, {0, 1}, {11}, {22}, 0), 0);
    EXPECT_EQ(h.output().triangles.vertices, (std::vector<int>{2, 3, 4}));
}

TEST(CrackAlong, SidesOnPrismsAndPyramids) {
    struct row {
        const char* what;
        plain_mesh mesh;
        std::vector<int> face, triangles, triangle_tags;
    };
    std::vector<row> rows;
    {
        // Two prisms stacked on (4, 5, 6): the lower one's outward face 2.
        plain_mesh p;
        for (int z = 0; z < 3; ++z) p.vertex(0, 0, z), p.vertex(1, 0, z), p.vertex(0, 1, z);
        p.prisms.add({1, 2, 3, 4, 5, 6});
        p.prisms.add({4, 5, 6, 7, 8, 9});
        // Side 1 goes with the lower prism, which keeps 4, 5 and 6 and gets tag 11. The upper
        // prism takes the copies 10 to 12 with tag 22.
        rows.push_back({"prisms", p, {4, 5, 6}, {10, 11, 12, 4, 5, 6}, {22, 11}});
    }
    {
        // A tetrahedron on the pyramid's side (1, 2, 5), which runs outwards
        // from the pyramid and the other way from the tetrahedron.
        plain_mesh p;
        p.vertex(0, 0, 0), p.vertex(1, 0, 0), p.vertex(1, 1, 0), p.vertex(0, 1, 0), p.vertex(0.5, 0.5, 1);
        p.vertex(0.5, -1, 0.5);
        p.pyramids.add({1, 2, 3, 4, 5});
        p.tetrahedra.add({1, 2, 5, 6});
        // The pyramid is on side 1, yet the face on the copies 7 to 9 has tag 11: the tetrahedron
        // keeps the old vertices here. Which element keeps them is thus independent of the side it
        // lies on.
        rows.push_back({"pyramid and tetrahedron", p, {1, 2, 5}, {7, 8, 9, 1, 2, 5}, {11, 22}});
    }
    for (row& r : rows) {
        r.mesh.triangles.add(r.face, 3);
        cracker_fixture f(r.mesh);
        ASSERT_EQ(crack(f, r.face, {0, 1}, {11}, {22}, 1), 0) << r.what;
        const plain_mesh out = f.output();
        EXPECT_EQ(out.xyz.size(), r.mesh.xyz.size() + 3) << r.what;
        EXPECT_EQ(out.triangles.vertices, r.triangles) << r.what;
        EXPECT_EQ(out.triangles.tags, r.triangle_tags) << r.what;
    }
}

TEST(CrackAlong, SingleInnerTriangle) {
    plain_mesh m = tetra_grid(5);
    // The grid planes are 0.25 apart, so only 0.5 and 0.75 pass for y and z. The triangles found
    // touch no outer face of the cube, and the tetrahedra on both sides stay connected around
    // their edges.
    const std::vector<int> inner = qtest::tetra_faces_on(m, [](double x, double y, double z) {
        return near(x, 0.5) && y > 0.3 && y < 0.8 && z > 0.3 && z < 0.8;
    });
    ASSERT_GE(inner.size(), 3u);
    const std::vector<int> face(inner.begin(), inner.begin() + 3);
    m.triangles.add(face, 5);
    cracker_fixture f0(m);
    ASSERT_EQ(crack(f0, face, {0, 1}, {1}, {2}, 0), 0);
    EXPECT_EQ(f0.output().triangles.count(), 1);
    cracker_fixture f1(m);
    ASSERT_EQ(crack(f1, face, {0, 1}, {1}, {2}, 1), 0);
    const plain_mesh out = f1.output();
    EXPECT_EQ(out.xyz.size(), m.xyz.size());
    EXPECT_EQ(out.tetrahedra.vertices, m.tetrahedra.vertices);
    // No vertex can split because the elements around each one still hang together. With options 1
    // the face nevertheless gets its two tagged triangles, and the original with tag 5 stays
    // beside them, all three on the same vertices.
    ASSERT_EQ(out.triangles.count(), 3);
    EXPECT_EQ(out.triangles.item(1), face);
    EXPECT_EQ(out.triangles.item(2), face);
    EXPECT_EQ(out.triangles.item(3), face);
    EXPECT_EQ(qtest::tag_counts(out.triangles), (std::map<int, int>{{1, 1}, {2, 1}, {5, 1}}));
}

TEST(CrackAlong, CopiesMoveTowardsTheirGroup) {
    plain_mesh p;
    p.vertex(0, 0, 0);
    p.vertex(0, 4, 0);
    p.vertex(0, -4, 4);
    p.vertex(16, 0, -4);
    p.vertex(-16, 0, -4);
    p.tetrahedra.add({1, 2, 3, 4});
    // Vertices 2 and 3 change places so that this mirrored tetrahedron has the same orientation as
    // the first.
    p.tetrahedra.add({1, 3, 2, 5});
    p.triangles.add({1, 2, 3});
    cracker_fixture f(p);
    ASSERT_EQ(crack(f, {1, 2, 3}, {0, 1}, {1}, {2}, 3), 0);
    const plain_mesh out = f.output();
    ASSERT_EQ(out.xyz.size(), 8u);
    // Centroids (4, 0, 0) and (-4, 0, 0): the vertex at the origin moves to
    // (1, 0, 0), its copy to (-1, 0, 0).
    EXPECT_EQ(out.xyz[0], (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(out.xyz[5], (std::array<double, 3>{-1, 0, 0}));
    // A vertex goes a quarter of the way to the centroid of its group. Vertex 7 is the copy of (0,
    // 4, 0) and heads for (-4, 0, 0): x becomes -1 and y becomes 4 - 4 / 4 = 3. These values are
    // exact in binary, so plain equality works.
    EXPECT_EQ(out.xyz[6], (std::array<double, 3>{-1, 3, 0}));
    // Vertex 4 is not on the crack, so it keeps its place although its tetrahedron's other corners
    // move.
    EXPECT_EQ(out.xyz[3], p.xyz[3]);
}

TEST(CrackAlong, OnlyTheInnerVertexOfAFanMoves) {
    // Four crack triangles around the origin in z = 0, a tetrahedron above
    // and one below each: with the boundary kept shared only the origin
    // splits, and with options 2 both copies move.
    plain_mesh p;
    const int o = p.vertex(0, 0, 0);
    const int ring[4] = {p.vertex(3, 0, 0), p.vertex(0, 3, 0), p.vertex(-3, 0, 0), p.vertex(0, -3, 0)};
    const int up = p.vertex(0, 0, 16), down = p.vertex(0, 0, -16);
    std::vector<int> fan;
    for (int i = 0; i < 4; ++i) {
        const int a = ring[i], b = ring[(i + 1) % 4];
        p.tetrahedra.add({o, a, b, up});
        // a and b are swapped against the upper tetrahedron, which gives the lower one the same
        // orientation.
        p.tetrahedra.add({o, b, a, down});
        p.triangles.add({o, a, b}, 4);
        fan.insert(fan.end(), {o, a, b});
    }
    cracker_fixture f(p);
    ASSERT_EQ(crack(f, fan, {0, 4}, {1}, {2}, 2), 0);
    const plain_mesh out = f.output();
    ASSERT_EQ(out.xyz.size(), 8u);
    // The mean centroid above is (0, 0, 4), below (0, 0, -4).
    EXPECT_EQ(out.xyz[0], (std::array<double, 3>{0, 0, 1}));
    // The mesh has seven vertices, so the origin's only copy is vertex 8. It moves a quarter of
    // the way from 0 to -4 and ends at z = -1.
    EXPECT_EQ(out.xyz[7], (std::array<double, 3>{0, 0, -1}));
    for (int r : ring) EXPECT_EQ(out.xyz[r - 1], p.xyz[r - 1]);
    // Upper and lower tetrahedra were added in turn: the odd ones are above and keep vertex 1, the
    // even ones are below and now use vertex 8.
    for (int t = 1; t <= 8; ++t) EXPECT_EQ(out.tetrahedra.item(t)[0], t % 2 ? 1 : 8) << t;
    EXPECT_EQ(qtest::tag_counts(out.triangles), (std::map<int, int>{{1, 4}, {2, 4}}));
}

TEST(CrackAlong, RefusalsWithTheirMessages) {
    struct row {
        const char* what;
        std::vector<int> triangles, blocks;
        std::vector<int> uncracked_vertices, uncracked_edges;
        quorvane_status status;
        const char* message;  // nullptr: none
    };
    plane_grid g(3);
    std::vector<int> good = g.crack;
    std::vector<int> far_vertex = good;
    // Index 3 * 3 + 2 is the third vertex of the fourth triangle, the position the message names.
    // The grid ends at vertex 27, so 100 is out of range.
    far_vertex[3 * 3 + 2] = 100;
    std::vector<int> zero_vertex = good;
    zero_vertex[1] = 0;
    std::vector<int> missing = good;
    // All three vertices exist, but no tetrahedron has them as a face, so this reaches the face
    // lookup and not the range check.
    missing[0] = 1, missing[1] = 2, missing[2] = 27;
    // A last block of 0 is reported but returns 0. Vertex 0 is reported as a missing triangle, not
    // as a missing vertex. For uncracked entries the number in the message is the vertex id, not
    // its position. Malformed block offsets fail with no message.
    const row rows[] = {
        {"last block 0", good, {0, 0}, {}, {}, 0, "The last element in triangle_blocks is not positive\n"},
        {"vertex beyond", far_vertex, {0, 8}, {}, {}, -1, "In the 4th triangle, the 3th vertex do not exist in the mesh\n"},
        {"vertex 0", zero_vertex, {0, 8}, {}, {}, -1, "The 1th triangle do not exist in the mesh\n"},
        {"no such face", missing, {0, 8}, {}, {}, -1, "The 1th triangle do not exist in the mesh\n"},
        {"uncracked vertex", good, {0, 8}, {7, 250}, {}, -1,
         "The 250th vertex in uncracked_vertices do not exist in the mesh\n"},
        {"uncracked edge", good, {0, 8}, {}, {1, 2, 3, 300}, -1,
         "The 300th vertex in uncracked_edges do not exist in the mesh\n"},
        {"blocks not from 0", good, {1, 8}, {}, {}, -1, nullptr},
        {"blocks decreasing", good, {0, 9, 8}, {}, {}, -1, nullptr},
    };
    for (const row& r : rows) {
        cracker_fixture f(g.mesh);
        // Has one entry more than there are blocks, which does no harm, and serves as the tags of
        // both sides.
        const std::vector<int> tags(r.blocks.size(), 1);
        EXPECT_EQ(quorvane_mesh_cracker_crack_along_triangles(
                      f.cracker, r.triangles.data(), r.blocks.data(), int(r.blocks.size()) - 1, tags.data(),
                      tags.data(), r.uncracked_edges.data(), int(r.uncracked_edges.size() / 2),
                      r.uncracked_vertices.data(), int(r.uncracked_vertices.size()), 0),
                  r.status)
            << r.what;
        EXPECT_EQ(f.texts(), r.message ? std::vector<std::string>{r.message} : std::vector<std::string>{}) << r.what;
        ASSERT_TRUE(r.message == nullptr || f.log.messages[0].code == 0);
        // The output can be read before any crack, and after a refusal it must equal the input.
        const plain_mesh out = f.output();
        EXPECT_EQ(out.tetrahedra.vertices, g.mesh.tetrahedra.vertices) << r.what;
        EXPECT_EQ(out.triangles.vertices, g.mesh.triangles.vertices) << r.what;
        // The cracker is unchanged and can still be cracked once.
        EXPECT_EQ(crack(f, good, {0, 8}, {1}, {2}, 0), 0) << r.what;
        // With options 0 only the center of the 3 x 3 plane is inside the crack, hence 27 + 1
        // vertices.
        EXPECT_EQ(f.output().xyz.size(), 28u) << r.what;
        // A crack that was carried out uses up the cracker, so the second call is refused. The row
        // with last block 0 also returned 0, but cracked nothing and left the cracker usable.
        EXPECT_EQ(crack(f, good, {0, 8}, {1}, {2}, 0), -1) << r.what;
    }
}

TEST(CrackAlong, InvalidArgumentsAndEmptyWorkingMaps) {
    plane_grid g(3);
    // One cracker serves every row below, which works because none of these calls cracks anything.
    cracker_fixture f(g.mesh);
    const int blocks[2] = {0, 8}, tags[1] = {1};
    const int* t = g.crack.data();
    struct row {
        const char* what;
        quorvane_status status;
        quorvane_status got;
    };
    const int v[1] = {1};
    // The calls run while the table is being filled; the loop below only compares the stored
    // results. Each row has one bad argument and keeps the rest valid, so the status can be traced
    // to it.
    const row rows[] = {
        {"NULL cracker", -1, quorvane_mesh_cracker_crack_along_triangles(nullptr, t, blocks, 1, tags, tags, nullptr, 0, nullptr, 0, 0)},
        {"NULL blocks", -1, quorvane_mesh_cracker_crack_along_triangles(f.cracker, t, nullptr, 1, tags, tags, nullptr, 0, nullptr, 0, 0)},
        {"negative blocks", -1, quorvane_mesh_cracker_crack_along_triangles(f.cracker, t, blocks, -1, tags, tags, nullptr, 0, nullptr, 0, 0)},
        {"NULL triangles", -1, quorvane_mesh_cracker_crack_along_triangles(f.cracker, nullptr, blocks, 1, tags, tags, nullptr, 0, nullptr, 0, 0)},
        {"NULL side tags", -1, quorvane_mesh_cracker_crack_along_triangles(f.cracker, t, blocks, 1, tags, nullptr, nullptr, 0, nullptr, 0, 0)},
        {"NULL uncracked", -1, quorvane_mesh_cracker_crack_along_triangles(f.cracker, t, blocks, 1, tags, tags, nullptr, 1, nullptr, 0, 0)},
        {"negative uncracked", -1, quorvane_mesh_cracker_crack_along_triangles(f.cracker, t, blocks, 1, tags, tags, nullptr, 0, v, -1, 0)},
        {"no blocks at all", -5, quorvane_mesh_cracker_crack_along_triangles_and_quadrangles(f.cracker, t, nullptr, 0, tags, tags, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, 0)},
    };
    for (const row& r : rows) EXPECT_EQ(r.got, r.status) << r.what;
    EXPECT_TRUE(f.log.messages.empty());
    // No surface triangles, or never loaded: the surface edge map would be empty.
    plain_mesh bare = g.mesh;
    bare.triangles = qtest::plain_items(3);
    cracker_fixture b(bare);
    // The same crack succeeds when the surface triangles are present, so -5 comes from the empty
    // map and not from the arguments.
    EXPECT_EQ(crack(b, g.crack, {0, 8}, {1}, {2}, 0), -5);
    cracker_fixture unloaded(g.mesh, false);
    EXPECT_EQ(crack(unloaded, g.crack, {0, 8}, {1}, {2}, 0), -5);
    EXPECT_TRUE(b.log.messages.empty());
}

TEST(CrackAlong, SecondExportChecksTrianglesFirstAndMatchesTheFirst) {
    plane_grid g(3);
    const int blocks[2] = {0, 8}, tags1[1] = {1}, tags2[1] = {2}, zero_blocks[2] = {0, 0};
    cracker_fixture a(g.mesh);
    ASSERT_EQ(crack(a, g.crack, {0, 8}, {1}, {2}, 1), 0);
    cracker_fixture b(g.mesh);
    // The combined call gets the same triangles and no quadrangles, so its result must match the
    // triangle call in every array.
    ASSERT_EQ(quorvane_mesh_cracker_crack_along_triangles_and_quadrangles(
                  b.cracker, g.crack.data(), blocks, 1, tags1, tags2, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                  0, nullptr, 0, 1),
              0);
    const plain_mesh oa = a.output(), ob = b.output();
    EXPECT_EQ(oa.xyz, ob.xyz);
    EXPECT_EQ(oa.tetrahedra.vertices, ob.tetrahedra.vertices);
    EXPECT_EQ(oa.triangles.vertices, ob.triangles.vertices);
    EXPECT_EQ(oa.triangles.tags, ob.triangles.tags);
    cracker_fixture c(g.mesh);
    const int q[4] = {1, 2, 3, 4};
    EXPECT_EQ(quorvane_mesh_cracker_crack_along_triangles_and_quadrangles(
                  c.cracker, g.crack.data(), blocks, 1, tags1, tags2, q, zero_blocks, 1, tags1, tags2, nullptr, 0,
                  nullptr, 0, 1),
              0);
    EXPECT_EQ(c.texts(), std::vector<std::string>{"The last element in quadrangle_blocks is not positive\n"});
    // The triangle part of this call is valid, yet nothing was cracked: an empty quadrangle block
    // list stops the whole call, although the status is 0.
    EXPECT_EQ(c.output().xyz.size(), 27u);
}

// The 4 x 4 x 4 hexahedra with their inner 2 x 2 x 2 block and the 24
// quadrangles around the block.
struct block_grid {
    plain_mesh mesh = qtest::hexahedron_grid(5);
    std::vector<int> quads;
    block_grid() {
        for (int h = 1; h <= mesh.hexahedra.count(); ++h) {
            // Turns the running number into cell indices from 0 to 3, with k changing fastest.
            // Hexahedron 22 gives 21 / 16 = 1, 21 / 4 % 4 = 1 and 21 % 4 = 1, the first inner
            // cell.
            const int i = (h - 1) / 16, j = (h - 1) / 4 % 4, k = (h - 1) % 4;
            const bool inner = i >= 1 && i <= 2 && j >= 1 && j <= 2 && k >= 1 && k <= 2;
            mesh.hexahedra.tags[h - 1] = inner ? 2 : 1;
            if (!inner) continue;
            static const int faces[6][4] = {{0, 4, 7, 3}, {1, 2, 6, 5}, {0, 3, 2, 1},
                                            {4, 5, 6, 7}, {2, 3, 7, 6}, {0, 1, 5, 4}};
            // Entry f is the cell on the other side of faces[f], so these arrays and the face
            // table must keep the same order. Cell (1, 1, 1) has outside neighbours at f = 0, 2
            // and 5 and adds three quadrangles; eight inner cells make 24.
            const int ni[6] = {i - 1, i + 1, i, i, i, i}, nj[6] = {j, j, j, j, j + 1, j - 1},
                      nk[6] = {k, k, k - 1, k + 1, k, k};
            const std::vector<int> v = mesh.hexahedra.item(h);
            for (int f = 0; f < 6; ++f) {
                const bool outside = ni[f] < 1 || ni[f] > 2 || nj[f] < 1 || nj[f] > 2 || nk[f] < 1 || nk[f] > 2;
                if (!outside) continue;
                for (int x : faces[f]) quads.push_back(v[x]);
            }
        }
    }
};

TEST(CrackAlong, ClosedQuadrangleSurfaceAroundABlock) {
    block_grid g;
    ASSERT_EQ(g.quads.size(), 24u * 4u);
    plain_mesh m = g.mesh;
    for (size_t i = 0; i < g.quads.size(); i += 4)
        m.quadrangles.add({g.quads[i], g.quads[i + 1], g.quads[i + 2], g.quads[i + 3]}, 3);
    cracker_fixture f(m);
    const int qblocks[2] = {0, 24}, side1[1] = {7}, side2[1] = {8};
    // A closed surface has no boundary, so even options 0 copies all its vertices: the block's 3 x
    // 3 x 3 less the one in the middle, 26.
    ASSERT_EQ(quorvane_mesh_cracker_crack_along_triangles_and_quadrangles(
                  f.cracker, nullptr, nullptr, 0, nullptr, nullptr, g.quads.data(), qblocks, 1, side1, side2, nullptr,
                  0, nullptr, 0, 0),
              0);
    const plain_mesh out = f.output();
    EXPECT_EQ(out.xyz.size(), 125u + 26u);
    // Each block corner has three crack faces at one hexahedron: every one
    // still gets its two new faces.
    EXPECT_EQ(out.quadrangles.count(), 48);
    EXPECT_EQ(qtest::tag_counts(out.quadrangles), (std::map<int, int>{{7, 24}, {8, 24}}));
    EXPECT_EQ(qtest::volume_parts(out), 2);
}

TEST(CrackAlong, CrackQuadrangleMustHaveTheMeshQuadranglesVertices) {
    block_grid g;
    plain_mesh m = g.mesh;
    const std::vector<int> q(g.quads.begin(), g.quads.begin() + 4);
    m.quadrangles.add(q, 3);
    const int side[1] = {1};
    struct row {
        std::vector<int> given;
        quorvane_status status;
    };
    // Reversed and rotated: the same face; another cycle, or another fourth
    // vertex on the same diagonal: no face of the mesh.
    const row rows[] = {{{q[3], q[2], q[1], q[0]}, 0},
                        {{q[2], q[3], q[0], q[1]}, 0},
                        {{q[0], q[2], q[1], q[3]}, -1},
                        {{q[0], q[1], q[2], 125}, -1}};
    for (const row& r : rows) {
        cracker_fixture f(m);
        const int blocks[2] = {0, 1};
        int given[4];
        std::copy(r.given.begin(), r.given.end(), given);
        // The fourth row keeps the diagonal of the face: smallest and opposite.
        EXPECT_EQ(quorvane_mesh_cracker_crack_along_triangles_and_quadrangles(
                      f.cracker, nullptr, nullptr, 0, nullptr, nullptr, given, blocks, 1, side, side, nullptr, 0,
                      nullptr, 0, 0),
                  r.status);
        // Vertex 125 is the last one of the grid, so the fourth row passes any range check and is
        // refused as a missing face, like the wrong cycle.
        EXPECT_EQ(f.texts(), r.status ? std::vector<std::string>{"The 1th quadrangle do not exist in the mesh\n"}
                                      : std::vector<std::string>{});
    }
}

TEST(CrackAlong, AllocationFailures) {
    plane_grid g(3);
    cracker_fixture reference(g.mesh);
    ASSERT_EQ(crack(reference, g.crack, {0, 8}, {1}, {2}, 3), 0);
    const plain_mesh expected = reference.output();
    // The source mesh is built once, before the sweep, so its allocations are not among those made
    // to fail.
    quorvane_context* source_context = quorvane_context_new();
    quorvane_mesh* mesh = qtest::make_mesh(source_context, g.mesh);
    const std::vector<int> blocks = {0, 8}, s1 = {1}, s2 = {2};
    qtest::alloc_failure_sweep_both([&] {
        plain_mesh got;
        const bool ok = qtest::crack_in_fresh_context(
            mesh,
            [&](quorvane_mesh_cracker* cracker) {
                return quorvane_mesh_cracker_crack_along_triangles(cracker, g.crack.data(), blocks.data(), 1,
                                                                   s1.data(), s2.data(), nullptr, 0, nullptr, 0, 3);
            },
            &got);
        // A run may give up when memory runs out, but one that reports success must deliver the
        // full reference result.
        if (ok) {
            EXPECT_EQ(got.xyz, expected.xyz);
            EXPECT_EQ(got.triangles.vertices, expected.triangles.vertices);
        }
        return ok;
    });
    quorvane_context_delete(source_context);
}

TEST(CrackAlong, AllocationFailuresWithQuadrangles) {
    block_grid g;
    plain_mesh m = g.mesh;
    for (size_t i = 0; i < g.quads.size(); i += 4)
        m.quadrangles.add({g.quads[i], g.quads[i + 1], g.quads[i + 2], g.quads[i + 3]}, 3);
    // An edge on the block's surface brings the handling of edges into the sweep as well, and its
    // vertices are compared below.
    m.edges.add({g.quads[0], g.quads[1]}, 4);
    const int qblocks[2] = {0, 24}, side1[1] = {7}, side2[1] = {8};
    // The reference and the sweep share this call, so they cannot drift apart in their arguments.
    auto run = [&](quorvane_mesh* mesh, plain_mesh* result) {
        return qtest::crack_in_fresh_context(
            mesh,
            [&](quorvane_mesh_cracker* cracker) {
                return quorvane_mesh_cracker_crack_along_triangles_and_quadrangles(
                    cracker, nullptr, nullptr, 0, nullptr, nullptr, g.quads.data(), qblocks, 1, side1, side2,
                    nullptr, 0, nullptr, 0, 2);
            },
            result);
    };
    quorvane_context* source_context = quorvane_context_new();
    quorvane_mesh* mesh = qtest::make_mesh(source_context, m);
    plain_mesh expected;
    ASSERT_TRUE(run(mesh, &expected));
    ASSERT_EQ(expected.quadrangles.count(), 48);
    qtest::alloc_failure_sweep_both([&] {
        plain_mesh got;
        const bool ok = run(mesh, &got);
        if (ok) {
            EXPECT_EQ(got.xyz, expected.xyz);
            EXPECT_EQ(got.quadrangles.vertices, expected.quadrangles.vertices);
            EXPECT_EQ(got.edges.vertices, expected.edges.vertices);
        }
        return ok;
    });
    // The source mesh belongs to this context and is used by every run, so the context may go only
    // after the sweep.
    quorvane_context_delete(source_context);
}

}  // namespace
