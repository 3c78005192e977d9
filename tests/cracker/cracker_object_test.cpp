// The cracker object: loading a mesh into it, reading it back as a new mesh,
// the refusals of the load, and the release of its context.
#include <gtest/gtest.h>

#include "cracker/cracker_internal.h"
#include "cracker_support.h"
#include "support/alloc_sweep.h"

namespace {

using qtest::cracker_fixture;
using qtest::plain_mesh;

// Two tetrahedra on a shared face, a pyramid on another face of the second,
// a prism and a hexahedron sharing a quadrangle, and surface items of every
// kind, two of them repeated.
plain_mesh mixed_mesh() {
    plain_mesh p;
    // All 14 points lie on one line, which is enough because the tests with this mesh compare
    // numbers and coordinates, not shapes. No two vertices share a position or a tag, so a mix-up
    // shows.
    for (int i = 0; i < 14; ++i) p.vertex(i, i * 0.5, -i, 100 + i);
    p.tetrahedra.add({1, 2, 3, 4}, 7);
    p.tetrahedra.add({2, 3, 4, 5}, 8);
    p.pyramids.add({6, 7, 3, 2, 5}, 9);  // side 3, (3, 2, 5), is tetrahedron 2's face 3
    p.prisms.add({8, 9, 10, 11, 12, 13}, 10);
    p.hexahedra.add({8, 9, 12, 11, 14, 1, 2, 3}, 11);  // face 3 is the prism's face 3
    p.edges.add({1, 2}, 21);
    // The same edge backwards, with a tag of its own: both stay separate items in the output,
    // while a lookup by vertices finds the first.
    p.edges.add({2, 1}, 22);
    p.triangles.add({1, 2, 3}, 31);
    p.triangles.add({3, 1, 2}, 32);
    p.quadrangles.add({8, 9, 12, 11}, 41);
    p.quadrangles.add({11, 12, 9, 8}, 42);
    return p;
}

// Reads the element across a face as (record, element), with (0, 0) where there is none. All
// numbers count from 1, and the table holds the faces of one element after another: with 4 faces
// each, element 2 and face 4 give entry 1 * 4 + 4 - 1 = 7.
std::pair<int, int> neighbour(const quorvane_mesh_cracker* c, int record, int element, int face) {
    const cracker_volume_record& r = c->volume_records[record - 1];
    const int64_t at = int64_t(element - 1) * r.faces_per_element + face - 1;
    return {r.neighbour_records[at], r.neighbour_elements[at]};
}

TEST(CrackerObject, OutputOfAFreshLoadIsTheInput) {
    const plain_mesh in = mixed_mesh();
    cracker_fixture f(in);
    const plain_mesh out = f.output();
    EXPECT_EQ(out.xyz, in.xyz);
    EXPECT_EQ(out.vertex_tags, in.vertex_tags);
    for (auto kind : {&plain_mesh::edges, &plain_mesh::triangles, &plain_mesh::quadrangles, &plain_mesh::tetrahedra,
                      &plain_mesh::pyramids, &plain_mesh::prisms, &plain_mesh::hexahedra}) {
        EXPECT_EQ((out.*kind).vertices, (in.*kind).vertices);
        EXPECT_EQ((out.*kind).tags, (in.*kind).tags);
    }
    EXPECT_TRUE(f.log.messages.empty());
}

TEST(CrackerObject, FaceAdjacencyLinksKindsAndKeepsFirstSurfaceItems) {
    cracker_fixture f(mixed_mesh());
    const quorvane_mesh_cracker* c = f.cracker;
    ASSERT_EQ(c->volume_record_count, 4);
    const int nodes[4] = {4, 5, 6, 8};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(c->volume_records[r].nodes_per_element, nodes[r]);
    struct row {
        int record, element, face;
        std::pair<int, int> across;
    };
    // The first six rows give each link from both sides, because each of the two elements holds
    // its own entry for the shared face.
    const row rows[] = {
        {1, 1, 1, {1, 2}}, {1, 2, 4, {1, 1}},  // (2, 3, 4) between the tetrahedra
        {1, 2, 3, {2, 1}}, {2, 1, 3, {1, 2}},  // (2, 3, 5): tetrahedron and pyramid
        {3, 1, 3, {4, 1}}, {4, 1, 3, {3, 1}},  // (8, 9, 12, 11): prism and hexahedron
        {1, 1, 4, {0, 0}},                     // (1, 3, 2): the hexahedron's (14, 1, 2, 3) is no triangle
        {2, 1, 5, {0, 0}}, {4, 1, 4, {0, 0}},
    };
    for (const row& r : rows)
        EXPECT_EQ(neighbour(c, r.record, r.element, r.face), r.across) << r.record << " " << r.element << " " << r.face;
    // Repeated items keep the number of their first occurrence.
    using namespace quorvane::cracker;
    // The keys name the vertices in another order than the items do: edge (1, 2) is sought as (2,
    // 1), triangle (1, 2, 3) as (2, 3, 1). Quadrangle (8, 9, 12, 11) has the diagonals 8-12 and
    // 9-11, and its key is the one with the smallest vertex, 8.
    const int32_t pair[2] = {2, 1}, triple[3] = {2, 3, 1}, key[2] = {8, 12};
    EXPECT_EQ(*find_value<pair_map>(c->edge_map, pair), 1);
    EXPECT_EQ(*find_value<triple_map>(c->triangle_map, triple), 1);
    EXPECT_EQ(*find_value<diagonal_map>(c->quadrangle_map, key), 1);
}

TEST(CrackerObject, DiagonalKeyIgnoresStartAndDirection) {
    using quorvane::cracker::diagonal_key;
    const int32_t quads[3][4] = {{1, 2, 3, 4}, {4, 3, 2, 1}, {3, 4, 1, 2}};
    for (const auto& q : quads) {
        int32_t key[2];
        diagonal_key(q, true, key);
        EXPECT_EQ(key[0], 1);
        EXPECT_EQ(key[1], 3);
    }
    // The same four vertices joined in another order make another quadrangle: here 1 is opposite
    // 2, so the key is (1, 2) and not (1, 3).
    const int32_t other[4] = {1, 3, 2, 4};
    int32_t key[2];
    diagonal_key(other, false, key);
    EXPECT_EQ(key[1], 2);
}

TEST(CrackerObject, ThirdElementOnAFaceHasNoNeighbourThere) {
    plain_mesh p;
    for (int i = 0; i < 6; ++i) p.vertex(i, 0, 0);
    p.tetrahedra.add({1, 2, 3, 4});
    p.tetrahedra.add({2, 3, 4, 5});
    p.tetrahedra.add({2, 3, 4, 6});
    cracker_fixture f(p);
    // Values of the face key in bucket order (local face + element + record
    // modulo 2): (1,1,1) odd, (4,2,1) odd, (4,3,1) even: the third
    // tetrahedron comes first, then the first.
    EXPECT_EQ(neighbour(f.cracker, 1, 3, 4), std::make_pair(1, 1));
    // The shared face (2, 3, 4) is face 1 of the first element and face 4 of the other two. The
    // first two entries of the bucket are linked to each other; the second tetrahedron comes last
    // and stays without a neighbour.
    EXPECT_EQ(neighbour(f.cracker, 1, 1, 1), std::make_pair(1, 3));
    EXPECT_EQ(neighbour(f.cracker, 1, 2, 4), std::make_pair(0, 0));
}

TEST(CrackerObject, SkippedElementsAndRemovedFaces) {
    plain_mesh p;
    for (int i = 0; i < 5; ++i) p.vertex(i, 1, 2);
    p.tetrahedra.add({1, 2, 3, 4}, 5);
    p.tetrahedra.add({0, 2, 3, 5}, 6);  // first vertex 0: skipped
    // Apart from 3 and 7, the triangles run repeatedly through the three faces at vertex 4: t = 1
    // and t = 4 both give (2, 3, 4). The tag t tells them apart, so the output shows that repeats
    // are kept and the zero items go.
    for (int t = 1; t <= 10; ++t) {
        if (t == 3 || t == 7)
            p.triangles.add({0, 0, 0}, 90 + t);
        else
            p.triangles.add({1 + t % 3, 1 + (t + 1) % 3, 4}, t);
    }
    cracker_fixture f(p);
    const plain_mesh out = f.output();
    // A skipped element keeps its place, with zeros for its vertices and tag. Removed triangles
    // instead close up, so input triangle 4 becomes output triangle 3.
    EXPECT_EQ(out.tetrahedra.vertices, (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(out.tetrahedra.tags, (std::vector<int>{5, 0}));
    EXPECT_EQ(out.triangles.tags, (std::vector<int>{1, 2, 4, 5, 6, 8, 9, 10}));
    EXPECT_EQ(out.triangles.item(3), p.triangles.item(4));
}

TEST(CrackerObject, MeshWithoutVolumeOrVertices) {
    plain_mesh p;
    p.vertex(0, 0, 0, 3);
    p.vertex(1, 0, 0, 4);
    p.edges.add({1, 2}, 9);
    cracker_fixture f(p);
    EXPECT_EQ(f.cracker->volume_record_count, 0);
    const plain_mesh out = f.output();
    EXPECT_EQ(out.edges.vertices, p.edges.vertices);
    EXPECT_EQ(out.vertex_tags, p.vertex_tags);
    cracker_fixture empty{plain_mesh{}};
    EXPECT_TRUE(empty.output().xyz.empty());
}

// The status -7 differs from the -1 and -5 that the other checks expect, so it points to this
// getter.
int failing_triangle_getter(int, int*, void*) { return -7; }

TEST(CrackerObject, LoadRefusals) {
    struct row {
        const char* what;
        plain_mesh mesh;
        int status;
    };
    // A valid mesh of one tetrahedron on 4 vertices. Each row adds a single bad item to it, so the
    // refusal is due to that item.
    auto base = [] {
        plain_mesh p;
        for (int i = 0; i < 4; ++i) p.vertex(i, i, 0);
        p.tetrahedra.add({1, 2, 3, 4});
        return p;
    };
    std::vector<row> rows;
    rows.push_back({"edge end beyond the vertices", base(), -1});
    rows.back().mesh.edges.add({1, 5});
    rows.push_back({"triangle with a 0 among numbers", base(), -1});
    rows.back().mesh.triangles.add({1, 0, 2});
    rows.push_back({"negative quadrangle vertex", base(), -1});
    rows.back().mesh.quadrangles.add({1, 2, 3, -4});
    rows.push_back({"element vertex 0 after the first", base(), -1});
    // A 0 in first place marks an element as skipped, but a 0 in a later place is an error.
    rows.back().mesh.tetrahedra.add({1, 2, 0, 4});
    rows.push_back({"hexahedron vertex beyond", base(), -1});
    rows.back().mesh.hexahedra.add({1, 2, 3, 4, 1, 2, 3, 5});
    for (const row& r : rows) {
        // Built without loading, since the fixture itself expects a load to return 0.
        cracker_fixture f(r.mesh, false);
        quorvane_mesh* m = qtest::make_mesh(f.context, r.mesh);
        EXPECT_EQ(quorvane_mesh_cracker_set_input_mesh(f.cracker, m), r.status) << r.what;
        // Nothing half-built stays; the cracker can be loaded again.
        EXPECT_TRUE(f.output().xyz.empty()) << r.what;
        quorvane_mesh* good = qtest::make_mesh(f.context, base());
        EXPECT_EQ(quorvane_mesh_cracker_set_input_mesh(f.cracker, good), 0) << r.what;
        EXPECT_EQ(f.output().tetrahedra.count(), 1);
        EXPECT_TRUE(f.log.messages.empty());
    }
}

TEST(CrackerObject, ArgumentsAndCallOrder) {
    cracker_fixture f(plain_mesh{}, false);
    EXPECT_EQ(quorvane_mesh_cracker_new(nullptr), nullptr);
    EXPECT_EQ(quorvane_mesh_cracker_set_input_mesh(nullptr, nullptr), -1);
    EXPECT_EQ(quorvane_mesh_cracker_set_input_mesh(f.cracker, nullptr), -1);
    quorvane_mesh* out = nullptr;
    EXPECT_EQ(quorvane_mesh_cracker_get_output_mesh(nullptr, &out), -1);
    EXPECT_EQ(quorvane_mesh_cracker_get_output_mesh(f.cracker, nullptr), -1);
    quorvane_mesh_cracker_delete(nullptr);

    // A getter's own status comes back unchanged.
    plain_mesh p;
    for (int i = 0; i < 3; ++i) p.vertex(i, 0, 0);
    p.triangles.add({1, 2, 3}, 4);
    quorvane_mesh* failing = qtest::make_mesh(f.context, p);
    quorvane_mesh_set_get_triangle_vertices(failing, failing_triangle_getter, nullptr);
    EXPECT_EQ(quorvane_mesh_cracker_set_input_mesh(f.cracker, failing), -7);

    quorvane_mesh* mesh = qtest::make_mesh(f.context, p);
    EXPECT_EQ(quorvane_mesh_cracker_set_input_mesh(f.cracker, mesh), 0);
    // The extra vertex tells the two meshes apart: an output of 3 vertices and not 4 shows that
    // the refused load left the first one in place. The failed load above does not block a later
    // one; a successful load does.
    plain_mesh other = p;
    other.vertex(5, 5, 5);
    quorvane_mesh* second = qtest::make_mesh(f.context, other);
    EXPECT_EQ(quorvane_mesh_cracker_set_input_mesh(f.cracker, second), -1);
    EXPECT_EQ(f.output().xyz.size(), 3u);

    // Two outputs live in two contexts of their own.
    quorvane_mesh *a = nullptr, *b = nullptr;
    ASSERT_EQ(quorvane_mesh_cracker_get_output_mesh(f.cracker, &a), 0);
    ASSERT_EQ(quorvane_mesh_cracker_get_output_mesh(f.cracker, &b), 0);
    quorvane_context *ca = nullptr, *cb = nullptr;
    quorvane_mesh_get_context(a, &ca);
    quorvane_mesh_get_context(b, &cb);
    EXPECT_NE(ca, cb);
    EXPECT_NE(ca, f.context);
    quorvane_context_delete(ca);
    quorvane_context_delete(cb);
}

bool attached_deleted = false;
void note_deleted(void*) { attached_deleted = true; }

TEST(CrackerObject, DeleteReleasesItsContextAndWhatIsAttached) {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh_cracker* cracker = quorvane_mesh_cracker_new(context);
    static int object;
    ASSERT_EQ(quorvane_context_attach_object(context, &object, note_deleted), 0);
    quorvane_mesh* out = nullptr;
    ASSERT_EQ(quorvane_mesh_cracker_get_output_mesh(cracker, &out), 0);
    // Cleared right before the deletion, so that a callback run earlier, for example during the
    // output call, cannot pass for one caused by it.
    attached_deleted = false;
    quorvane_mesh_cracker_delete(cracker);
    EXPECT_TRUE(attached_deleted);
    // The output survives in its own context.
    int count = -1;
    EXPECT_EQ(quorvane_mesh_get_vertex_count(out, &count), 0);
    // The cracker was never loaded, so its output is an empty mesh. The count starts at -1, so a 0
    // shows that the getter wrote it.
    EXPECT_EQ(count, 0);
    quorvane_context* own = nullptr;
    quorvane_mesh_get_context(out, &own);
    quorvane_context_delete(own);
}

TEST(CrackerObject, AllocationFailuresInLoadAndOutput) {
    const plain_mesh in = mixed_mesh();
    quorvane_context* source_context = quorvane_context_new();
    quorvane_mesh* source = qtest::make_mesh(source_context, in);
    // Once the cracker exists it owns the context, and deleting it releases both. Before that the
    // context has to be deleted by hand, as in the branch where the cracker could not be made.
    auto load_attempt = [&] {
        quorvane_context* context = quorvane_context_new();
        if (!context) return false;
        quorvane_mesh_cracker* cracker = quorvane_mesh_cracker_new(context);
        if (!cracker) {
            quorvane_context_delete(context);
            return false;
        }
        const quorvane_status s = quorvane_mesh_cracker_set_input_mesh(cracker, source);
        EXPECT_TRUE(s == 0 || s == -5) << s;
        quorvane_mesh_cracker_delete(cracker);
        return s == 0;
    };
    EXPECT_GT(qtest::alloc_failure_sweep(load_attempt), 20);
    qtest::alloc_failure_sweep(load_attempt, true);
    // This cracker is loaded once and serves all the output attempts, so a call that ran out of
    // memory must leave it able to give a full output later.
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh_cracker* cracker = quorvane_mesh_cracker_new(context);
    ASSERT_EQ(quorvane_mesh_cracker_set_input_mesh(cracker, source), 0);
    qtest::alloc_failure_sweep_both([&] {
        quorvane_mesh* out = nullptr;
        const quorvane_status s = quorvane_mesh_cracker_get_output_mesh(cracker, &out);
        if (s != 0) {
            // A failed call has to leave the pointer null, so this path has no mesh and no context
            // to release.
            EXPECT_EQ(out, nullptr);
            return false;
        }
        const bool same = qtest::read_mesh(out).hexahedra.vertices == in.hexahedra.vertices;
        quorvane_context* own = nullptr;
        quorvane_mesh_get_context(out, &own);
        quorvane_context_delete(own);
        return same;
    });
    // This also releases the cracker's context. The source mesh lives in a context of its own,
    // which has to outlast the load attempts that read from it.
    quorvane_mesh_cracker_delete(cracker);
    quorvane_context_delete(source_context);
}

}  // namespace
