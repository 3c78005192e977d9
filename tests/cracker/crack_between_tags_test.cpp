// Cracking between volume elements of two tags: duplicates, the two copies
// of each crack face, the surface items that follow the renumbered elements,
// the shared rim and the moved duplicates.
#include <gtest/gtest.h>

#include "cracker_support.h"
#include "support/alloc_sweep.h"

namespace {

using qtest::cracker_fixture;
using qtest::plain_mesh;

// Tags for the two copies of a crack face. Side A lies on the old vertices, which the elements of
// the first tag keep, and side B on the second set of vertices. No input below uses 71 or 72.
constexpr int kSideA = 71, kSideB = 72;

// The elements share face (2, 3, 4), with vertices 1 and 5 on opposite sides of it. Every vertex
// has tag 3, so the tag 0 expected on duplicates cannot be a copied one.
plain_mesh two_tetrahedra() {
    plain_mesh p;
    p.vertex(0, 0, -1, 3);
    p.vertex(0, 0, 0, 3);
    p.vertex(1, 0, 0, 3);
    p.vertex(0, 1, 0, 3);
    p.vertex(0, 0, 1, 3);
    p.tetrahedra.add({1, 2, 3, 4}, 1);
    p.tetrahedra.add({2, 3, 4, 5}, 2);
    return p;
}

quorvane_status crack(cracker_fixture& f, int tag_a, int tag_b, int options) {
    return quorvane_mesh_cracker_crack_between_volume_elements_with_tags(f.cracker, tag_a, tag_b, kSideA, kSideB,
                                                                         options);
}

TEST(CrackBetweenTags, TwoTetrahedra) {
    struct row {
        const char* what;
        bool surface_triangle;
        int tag_a, tag_b, options;
        std::vector<int> tetrahedra, triangles, triangle_tags;
    };
    // In the plain row vertices 2, 3 and 4 get the duplicates 6, 7 and 8, so element (2, 3, 4, 5)
    // becomes (6, 7, 8, 5). Bit 0 of the options keeps the rim shared; all three vertices of this
    // single face lie on the rim, so nothing is duplicated and both copies hold the same numbers.
    const row rows[] = {
        {"plain", false, 1, 2, 0, {1, 2, 3, 4, 6, 7, 8, 5}, {2, 3, 4, 6, 7, 8}, {kSideA, kSideB}},
        {"rim kept", false, 1, 2, 1, {1, 2, 3, 4, 2, 3, 4, 5}, {2, 3, 4, 2, 3, 4}, {kSideA, kSideB}},
        {"face exists", true, 1, 2, 0, {1, 2, 3, 4, 6, 7, 8, 5}, {2, 3, 4, 6, 7, 8}, {kSideA, kSideB}},
        {"tags exchanged", false, 2, 1, 0, {1, 6, 7, 8, 2, 3, 4, 5}, {2, 3, 4, 6, 7, 8}, {kSideA, kSideB}},
        // Only the lowest byte of the options counts.
        {"high bits", false, 1, 2, 0x100, {1, 2, 3, 4, 6, 7, 8, 5}, {2, 3, 4, 6, 7, 8}, {kSideA, kSideB}},
    };
    for (const row& r : rows) {
        plain_mesh in = two_tetrahedra();
        // (4, 2, 3) is the crack face started at another vertex. It has to be reused as the first
        // copy, with tag 9 replaced by side A, so the output has two triangles and not three.
        if (r.surface_triangle) in.triangles.add({4, 2, 3}, 9);
        cracker_fixture f(in);
        ASSERT_EQ(crack(f, r.tag_a, r.tag_b, r.options), 0) << r.what;
        const plain_mesh out = f.output();
        EXPECT_EQ(out.tetrahedra.vertices, r.tetrahedra) << r.what;
        EXPECT_EQ(out.tetrahedra.tags, in.tetrahedra.tags) << r.what;
        // An existing face keeps its own vertex order.
        std::vector<int> triangles = r.triangles;
        if (r.surface_triangle) triangles[0] = 4, triangles[1] = 2, triangles[2] = 3;
        EXPECT_EQ(out.triangles.vertices, triangles) << r.what;
        EXPECT_EQ(out.triangles.tags, r.triangle_tags) << r.what;
        const size_t duplicates = r.options & 1 ? 0 : 3;
        ASSERT_EQ(out.xyz.size(), 5 + duplicates) << r.what;
        for (size_t d = 0; d < duplicates; ++d) {
            EXPECT_EQ(out.xyz[5 + d], in.xyz[1 + d]) << r.what;
            EXPECT_EQ(out.vertex_tags[5 + d], 0) << r.what;
        }
        EXPECT_TRUE(f.log.messages.empty()) << r.what;
    }
}

TEST(CrackBetweenTags, NoCrackSurface) {
    plain_mesh surface_only;
    surface_only.vertex(0, 0, 0);
    surface_only.vertex(1, 0, 0);
    surface_only.vertex(0, 1, 0);
    surface_only.triangles.add({1, 2, 3}, 4);
    struct row {
        const char* what;
        plain_mesh mesh;
        int tag_a, tag_b;
    };
    // Finding no face between the two tags is not an error: the status is 0, one message is logged
    // and the mesh stays as it was. In the first row a single element has tag 1, so no face has
    // that tag on both sides.
    const row rows[] = {{"same tags", two_tetrahedra(), 1, 1},
                        {"absent tag", two_tetrahedra(), 1, 5},
                        {"no volume", surface_only, 1, 2}};
    for (const row& r : rows) {
        cracker_fixture f(r.mesh);
        EXPECT_EQ(crack(f, r.tag_a, r.tag_b, 0), 0) << r.what;
        EXPECT_EQ(f.texts(), std::vector<std::string>{"No crack surface with these two tags\n"}) << r.what;
        EXPECT_EQ(f.log.messages[0].code, 0);
        const plain_mesh out = f.output();
        EXPECT_EQ(out.xyz, r.mesh.xyz) << r.what;
        EXPECT_EQ(out.triangles.vertices, r.mesh.triangles.vertices) << r.what;
        EXPECT_EQ(out.tetrahedra.vertices, r.mesh.tetrahedra.vertices) << r.what;
    }
    EXPECT_EQ(quorvane_mesh_cracker_crack_between_volume_elements_with_tags(nullptr, 1, 2, 3, 4, 0), -1);
}

TEST(CrackBetweenTags, SurfaceItemsFollowTheRenumberedElements) {
    plain_mesh in = two_tetrahedra();
    in.triangles.add({3, 4, 5}, 31);  // on tetrahedron 2, two vertices on the crack
    in.triangles.add({1, 2, 3}, 32);  // on tetrahedron 1, which keeps its vertices
    in.edges.add({2, 3}, 41);         // on both; both ends on the crack
    in.edges.add({1, 2}, 42);
    cracker_fixture f(in);
    ASSERT_EQ(crack(f, 1, 2, 0), 0);
    const plain_mesh out = f.output();
    // Input triangles keep their places and the two copies of the crack face follow them. (3, 4,
    // 5) is a face of the second element and becomes (7, 8, 5), because 3 and 4 lie on the crack
    // and 5 does not.
    EXPECT_EQ(out.triangles.vertices, (std::vector<int>{7, 8, 5, 1, 2, 3, 2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(out.triangles.tags, (std::vector<int>{31, 32, kSideA, kSideB}));
    EXPECT_EQ(out.edges.vertices, (std::vector<int>{6, 7, 1, 2}));
    EXPECT_EQ(out.edges.tags, (std::vector<int>{41, 42}));
    // A second crack is refused and changes nothing.
    EXPECT_EQ(crack(f, 1, 2, 0), -1);
    EXPECT_EQ(f.output().xyz.size(), 8u);
}

TEST(CrackBetweenTags, DuplicatesMoveTowardsTheirElements) {
    cracker_fixture f(two_tetrahedra());
    ASSERT_EQ(crack(f, 1, 2, 2), 0);
    const plain_mesh out = f.output();
    ASSERT_EQ(out.xyz.size(), 8u);
    // Tetrahedron 2's centroid is (0.25, 0.25, 0.25).
    EXPECT_EQ(out.xyz[5], (std::array<double, 3>{0.0625, 0.0625, 0.0625}));
    // The expected points lie a quarter of the way from the old position to the centroid: for
    // vertex 3, x is 1 + 0.25 * (0.25 - 1) = 0.8125 and y is 0.25 * 0.25 = 0.0625. These values
    // are exact in binary, so they can be compared for equality.
    EXPECT_EQ(out.xyz[6], (std::array<double, 3>{0.8125, 0.0625, 0.0625}));
    EXPECT_EQ(out.xyz[1], (std::array<double, 3>{0, 0, 0}));
}

TEST(CrackBetweenTags, TwoHexahedra) {
    plain_mesh p;
    for (int x = 0; x < 3; ++x) {
        p.vertex(x, 0, 0);
        p.vertex(x, 1, 0);
        p.vertex(x, 1, 1);
        p.vertex(x, 0, 1);
    }
    // Vertex of corner (x, y, z) in 0/1 with x in 0..2.
    auto v = [](int x, int y, int z) { return 4 * x + (z ? (y ? 3 : 4) : (y ? 2 : 1)); };
    auto hex = [&](int x) {
        return std::vector<int>{v(x, 0, 0), v(x + 1, 0, 0), v(x + 1, 1, 0), v(x, 1, 0),
                                v(x, 0, 1), v(x + 1, 0, 1), v(x + 1, 1, 1), v(x, 1, 1)};
    };
    // The two elements meet in the layer x = 1, in vertices 5 to 8. The mesh has 12 vertices, so
    // their duplicates get the numbers 13 to 16.
    p.hexahedra.add(hex(0), 1);
    p.hexahedra.add(hex(1), 2);
    cracker_fixture f(p);
    ASSERT_EQ(crack(f, 1, 2, 0), 0);
    const plain_mesh out = f.output();
    // The first copy runs outwards from hexahedron 1, its face 2.
    const std::vector<int> face = {v(1, 0, 0), v(1, 1, 0), v(1, 1, 1), v(1, 0, 1)};
    ASSERT_EQ(out.quadrangles.count(), 2);
    EXPECT_EQ(out.quadrangles.item(1), face);
    EXPECT_EQ(out.quadrangles.item(2), (std::vector<int>{13, 14, 15, 16}));
    EXPECT_EQ(out.quadrangles.tags, (std::vector<int>{kSideA, kSideB}));
    for (int d = 0; d < 4; ++d) EXPECT_EQ(out.xyz[12 + d], p.xyz[face[d] - 1]);
}

// Tags each tetrahedron by its centroid, which lies strictly inside a grid cell, so a threshold on
// a grid plane, such as x < 0.5 for n = 3, meets no ties. n counts vertices along an axis: 3 gives
// 27 vertices and 2 cells each way.
plain_mesh tagged_grid(int n, int (*tag)(double x, double y, double z)) {
    quorvane_context* context = quorvane_context_new();
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    plain_mesh p = qtest::read_mesh(quorvane_mesh_new_tetra_grid(context, lo, hi, n, n, n));
    quorvane_context_delete(context);
    for (int t = 1; t <= p.tetrahedra.count(); ++t) {
        double c[3] = {0, 0, 0};
        for (int x : p.tetrahedra.item(t))
            for (int d = 0; d < 3; ++d) c[d] += p.xyz[x - 1][d] / 4;
        p.tetrahedra.tags[t - 1] = tag(c[0], c[1], c[2]);
    }
    return p;
}

TEST(CrackBetweenTags, AThirdRegionTakesTheDuplicates) {
    const plain_mesh in = tagged_grid(3, [](double x, double y, double) { return x < 0.5 ? 1 : y < 0.5 ? 2 : 3; });
    cracker_fixture f(in);
    ASSERT_EQ(crack(f, 1, 2, 0), 0);
    const plain_mesh out = f.output();
    // The patch x = 0.5, y <= 0.5: 4 faces, 6 vertices.
    ASSERT_EQ(out.xyz.size(), 27u + 6u);
    EXPECT_EQ(out.triangles.count(), 8);
    std::set<int> originals;
    for (int i = 0; i < 3 * 4; ++i) originals.insert(out.triangles.vertices[i]);
    for (int t = 1; t <= out.tetrahedra.count(); ++t)
        for (int x : out.tetrahedra.item(t)) {
            // Tag 3 is not named in the call, yet its elements touch the patch along y = 0.5.
            // There they must give up the old vertices just as the elements of tag 2 do.
            if (out.tetrahedra.tags[t - 1] == 1)
                EXPECT_LE(x, 27);
            else
                EXPECT_FALSE(originals.count(x) && x <= 27) << t;
        }
}

TEST(CrackBetweenTags, SharedRimKeepsTheFirstCopiesOnTheOldVertices) {
    // The crack x = 0.5, y < 0.75 ends inside the mesh at y = 0.75.
    const plain_mesh in =
        tagged_grid(5, [](double x, double y, double) { return x < 0.5 ? 1 : y < 0.75 ? 2 : 3; });
    cracker_fixture f(in);
    ASSERT_EQ(crack(f, 1, 2, 1), 0);
    const plain_mesh out = f.output();
    // Only the 2 x 3 vertices inside the patch are duplicated.
    ASSERT_EQ(out.xyz.size(), 125u + 6u);
    const auto tags = qtest::tag_counts(out.triangles);
    // The patch covers 3 of the 4 cells in y and all 4 in z: 12 squares of two triangles, hence 24
    // faces. Its rim includes the parts on the outside of the cube, which leaves y = 0.25, 0.5 and
    // z = 0.25, 0.5, 0.75 for duplication.
    ASSERT_EQ(tags.at(kSideA), 24);
    EXPECT_EQ(tags.at(kSideB), 24);
    std::set<std::vector<int>> first, second;
    for (int t = 1; t <= out.triangles.count(); ++t) {
        std::vector<int> v = out.triangles.item(t);
        const bool on_duplicates = *std::max_element(v.begin(), v.end()) > 125;
        if (out.triangles.tags[t - 1] == kSideA) {
            // Nothing similar is asked of side B: a face with all three corners on the rim has a
            // second copy made of old numbers too, as in the "rim kept" row above.
            EXPECT_FALSE(on_duplicates) << t;
        }
        std::sort(v.begin(), v.end());
        (out.triangles.tags[t - 1] == kSideA ? first : second).insert(v);
    }
    EXPECT_EQ(first.size(), 24u);
    EXPECT_EQ(second.size(), 24u);
    // Elements of tag 1 still hold the old vertices, the others the duplicates.
    for (int t = 1; t <= out.tetrahedra.count(); ++t)
        if (out.tetrahedra.tags[t - 1] == 1) {
            for (int x : out.tetrahedra.item(t)) EXPECT_LE(x, 125);
        }
}

TEST(CrackBetweenTags, ClosedSurfaceAroundAHexahedronBlock) {
    for (int options : {0, 1}) {
        plain_mesh in = qtest::hexahedron_grid(5);
        for (int h = 1; h <= in.hexahedra.count(); ++h) {
            // Hexahedra are numbered with k running fastest. For h = 22, 21 / 16, 21 / 4 % 4 and
            // 21 % 4 are all 1, which is the first element of the inner 2 x 2 x 2 block.
            const int i = (h - 1) / 16, j = (h - 1) / 4 % 4, k = (h - 1) % 4;
            in.hexahedra.tags[h - 1] = (i >= 1 && i <= 2 && j >= 1 && j <= 2 && k >= 1 && k <= 2) ? 2 : 1;
        }
        cracker_fixture f(in);
        ASSERT_EQ(crack(f, 2, 1, options), 0);
        const plain_mesh out = f.output();
        // The block has 3 * 3 * 3 - 1 = 26 vertices on its surface and 6 * 4 = 24 outer faces. A
        // closed surface has no rim, so option 1 must give the same counts as option 0.
        EXPECT_EQ(out.xyz.size(), 125u + 26u) << options;
        EXPECT_EQ(out.quadrangles.count(), 48) << options;
        EXPECT_EQ(qtest::tag_counts(out.quadrangles), (std::map<int, int>{{kSideA, 24}, {kSideB, 24}}));
        EXPECT_EQ(qtest::volume_parts(out), 2);
    }
}

TEST(CrackBetweenTags, AllocationFailures) {
    plain_mesh in = tagged_grid(3, [](double x, double, double) { return x < 0.5 ? 1 : 2; });
    in.edges.add({1, 2}, 5);
    in.triangles.add({1, 2, 4}, 6);
    cracker_fixture reference(in);
    ASSERT_EQ(crack(reference, 1, 2, 3), 0);
    const plain_mesh expected = reference.output();
    quorvane_context* source_context = quorvane_context_new();
    quorvane_mesh* mesh = qtest::make_mesh(source_context, in);
    qtest::alloc_failure_sweep_both([&] {
        plain_mesh got;
        const bool ok = qtest::crack_in_fresh_context(
            mesh,
            [&](quorvane_mesh_cracker* cracker) {
                return quorvane_mesh_cracker_crack_between_volume_elements_with_tags(cracker, 1, 2, kSideA, kSideB,
                                                                                      3);
            },
            &got);
        if (ok) {
            // A run that reports success must match the reference exactly, moved coordinates
            // included, even if an allocation failed on the way.
            EXPECT_EQ(got.xyz, expected.xyz);
            EXPECT_EQ(got.triangles.vertices, expected.triangles.vertices);
            EXPECT_EQ(got.tetrahedra.vertices, expected.tetrahedra.vertices);
        }
        return ok;
    });
    quorvane_context_delete(source_context);
}

}  // namespace
