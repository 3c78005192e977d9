// Output mesh: the second-order result read through the mesh getters, its
// extra-vertex order, its tags and its life beside its session.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "highorder/ho_test_support.h"
#include "highorder/session.h"
#include "support/message_log.h"

namespace {

using hotest::linear_mesh;
using hotest::point;

// Builds small linear meshes, turns them second order through a session and checks the result
// through the mesh getters. Most tests call convert, which runs the session and returns its output
// mesh, then pass that mesh with its input to check_elements, which compares the elements and
// counts the distinct places that received a node. The output mesh can be read only while its
// session lives, so the tests that delete one of the two keep both pointers. The context is made
// before everything else and deleted last.
class OutputMesh : public ::testing::Test {
protected:
    void SetUp() override {
        context = quorvane_context_new();
        log.install(context);
    }
    void TearDown() override { quorvane_context_delete(context); }

    // Converts the mesh with "curve" 0 and returns the output mesh.
    quorvane_mesh* convert(quorvane_mesh* volume, quorvane_highorder_session** session_out = nullptr) {
        // The checks here are EXPECT because the ASSERT macros return without a value and need a
        // void function. A caller that depends on the mesh asserts on the returned pointer itself.
        quorvane_highorder_session* s = quorvane_highorder_session_new(context);
        EXPECT_EQ(quorvane_highorder_set_volume_mesh(s, volume), 0);
        EXPECT_EQ(quorvane_highorder_set_param(s, "curve", "0"), 0);
        EXPECT_EQ(quorvane_highorder_compute_mesh(s), 0);
        quorvane_mesh* out = nullptr;
        EXPECT_EQ(quorvane_highorder_get_mesh(s, &out), 0);
        // Without session_out the session is still left undeleted, because the returned mesh stops
        // answering once its session is deleted.
        if (session_out) *session_out = s;
        return out;
    }

    quorvane_context* context = nullptr;
    qtest::message_log log;
};

// Checks every element of every kind: corners and tag as in the input, the
// type code, and each extra vertex a node at its slot's point, one node per
// distinct corner set. Returns the number of distinct slots.
size_t check_elements(quorvane_mesh* out, const linear_mesh& in) {
    // Keyed by sorted corner numbers. Together with the set of nodes it proves a one-to-one match:
    // one slot never has two nodes, and one node never serves two slots.
    std::map<std::vector<int>, int> node_of_slot;
    std::set<int> nodes;
    for (const hotest::kind_api& k : hotest::kinds()) {
        int count = -1;
        EXPECT_EQ(k.count(out, &count), 0);
        EXPECT_EQ(count, in.count(k.kind)) << k.name;
        const auto& slots = hotest::extra_vertex_slots(k.kind);
        const int v = hoelem_vertex_count(k.kind);
        for (int e = 1; e <= count; ++e) {
            // Sized for the largest kind, the hexahedron: 8 corners, and 12 edges + 6 faces + 1
            // centre = 19 extra vertices.
            int vertices[8] = {}, extra[19] = {}, code = 0, tag = 0;
            EXPECT_EQ(k.vertices(out, e, vertices), 0);
            EXPECT_EQ(k.tag(out, e, &tag), 0);
            EXPECT_EQ(k.extra(out, e, &code, extra), 0);
            EXPECT_EQ(code, k.code) << k.name;
            // Element e is compared with entry e - 1 of each block of its kind, so an input may
            // hold at most one block per kind. For the second triangle of every_kind, e = 2 and v
            // = 3 select entries 3 to 5, the corners 6, 7, 9.
            for (const hotest::element_block& b : in.blocks) {
                if (b.kind != k.kind) continue;
                for (int c = 0; c < v; ++c) EXPECT_EQ(vertices[c], b.vertices[(e - 1) * v + c]) << k.name << " " << e;
                EXPECT_EQ(tag, in.tag(b, e - 1));
            }
            for (size_t x = 0; x < slots.size(); ++x) {
                const point want = hotest::slot_point(out, vertices, slots[x]);
                EXPECT_EQ(hotest::vertex_of(out, extra[x]), want) << k.name << " " << e << " extra " << x;
                std::vector<int> key;
                for (int c : slots[x]) key.push_back(vertices[c]);
                // Neighbours may list a shared edge in opposite directions; sorted, both (4, 3)
                // and (3, 4) give the key {3, 4}.
                std::sort(key.begin(), key.end());
                // When the key exists, emplace keeps the old entry and returns it, so the next
                // check compares this element's node with the one its neighbour listed.
                auto [it, fresh] = node_of_slot.emplace(key, extra[x]);
                EXPECT_EQ(it->second, extra[x]) << "a shared edge or face lists two nodes";
                if (fresh) {
                    EXPECT_TRUE(nodes.insert(extra[x]).second) << "one node for two slots";
                }
            }
        }
    }
    return node_of_slot.size();
}

TEST_F(OutputMesh, SingleTetrahedron) {
    const linear_mesh in = hotest::one_tetrahedron();
    quorvane_mesh* out = convert(hotest::make_mesh(context, in));
    ASSERT_NE(out, nullptr);
    int n = 0;
    ASSERT_EQ(quorvane_mesh_get_vertex_count(out, &n), 0);
    EXPECT_EQ(n, 10);
    for (int i = 1; i <= 10; ++i) {
        int tag = -1;
        EXPECT_EQ(quorvane_mesh_get_vertex_tag(out, i, &tag), 0);
        // Corners keep their input tags 101 to 104, while a node created on an edge gets tag 1.
        EXPECT_EQ(tag, i <= 4 ? 100 + i : 1) << i;
    }
    int code = 0, extra[6] = {};
    ASSERT_EQ(quorvane_mesh_get_tetrahedron_extra_vertices(out, 1, &code, extra), 0);
    // The code modulo 1000 is the number of extra vertices, here 6; the read-back test relies on
    // this too.
    EXPECT_EQ(code, 4006);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(extra[x], 5 + x);
    EXPECT_EQ(check_elements(out, in), 6u);
}

TEST_F(OutputMesh, SingleHexahedronExtraVerticesInTheMeshOrder) {
    const linear_mesh in = hotest::one_hexahedron();
    quorvane_mesh* out = convert(hotest::make_mesh(context, in));
    ASSERT_NE(out, nullptr);
    int n = 0;
    ASSERT_EQ(quorvane_mesh_get_vertex_count(out, &n), 0);
    EXPECT_EQ(n, 27);
    int code = 0, extra[19] = {};
    ASSERT_EQ(quorvane_mesh_get_hexahedron_extra_vertices(out, 1, &code, extra), 0);
    EXPECT_EQ(code, 5019);
    // Node numbers from creation order (edges 9-20, faces 21-26, centre 27)
    // in the mesh's extra-vertex order.
    const int want[19] = {9, 16, 10, 13, 12, 15, 11, 14, 17, 18, 19, 20, 25, 26, 23, 22, 24, 21, 27};
    // Creation order and listing order part at x = 1, where the mesh lists node 16, the eighth
    // edge node created. The tetrahedron cannot show a mix-up of the two, since its nodes 5 to 10
    // are listed as created.
    for (int x = 0; x < 19; ++x) EXPECT_EQ(extra[x], want[x]) << x;
    for (int i = 9; i <= 27; ++i) {
        int tag = 0;
        EXPECT_EQ(quorvane_mesh_get_vertex_tag(out, i, &tag), 0);
        EXPECT_EQ(tag, i <= 20 ? 1 : i <= 26 ? 2 : 3) << i;
    }
    EXPECT_EQ(check_elements(out, in), 19u);
}

// Neighbours share corner numbers: hexahedron and prism the face 2, 3, 7, 6, prism and tetrahedron
// the face 6, 7, 11, hexahedron and pyramid the face 5, 6, 7, 8. The edges, triangles and
// quadrangles lie on these cells. Element tags 1 to 10 all differ, so swapped elements show. Two
// tests use the 12 points as a literal and must follow if a point is added.
linear_mesh every_kind() {
    // A hexahedron, a pyramid on its top, a prism on its side, a tetrahedron
    // against the prism, with edges, triangles and quadrangles on them.
    return {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
             {0.5, 0.5, 1.75}, {2, 0.5, 0}, {2, 0.5, 1}, {2.5, 0.5, 2}},
            {},
            {{HOELEM_EDGE, {1, 2, 10, 11}, {1, 2}},
             {HOELEM_TRIANGLE, {2, 10, 3, 6, 7, 9}, {3, 4}},
             {HOELEM_QUADRILATERAL, {1, 4, 3, 2, 2, 3, 7, 6}, {5, 6}},
             {HOELEM_TETRAHEDRON, {6, 7, 11, 12}, {7}},
             {HOELEM_PYRAMID, {5, 6, 7, 8, 9}, {8}},
             {HOELEM_PRISM, {2, 10, 3, 6, 11, 7}, {9}},
             {HOELEM_HEXAHEDRON, {1, 2, 3, 4, 5, 6, 7, 8}, {10}}}};
}

TEST_F(OutputMesh, EveryKindSharesItsEdgesAndFaces) {
    const linear_mesh in = every_kind();
    quorvane_mesh* out = convert(hotest::make_mesh(context, in));
    ASSERT_NE(out, nullptr);
    const size_t slots = check_elements(out, in);
    int n = 0;
    // check_elements sees only nodes that some element lists; comparing the total also catches a
    // duplicate node that no element refers to.
    ASSERT_EQ(quorvane_mesh_get_vertex_count(out, &n), 0);
    // Every node other than a vertex is the node of exactly one slot.
    EXPECT_EQ(static_cast<size_t>(n), 12 + slots);
}

TEST_F(OutputMesh, IndicesOutsideTheCountsAreRefusedWithoutWriting) {
    const linear_mesh in = every_kind();
    quorvane_mesh* out = convert(hotest::make_mesh(context, in));
    ASSERT_NE(out, nullptr);
    int n = 0;
    ASSERT_EQ(quorvane_mesh_get_vertex_count(out, &n), 0);
    // Numbering starts at 1, so 0 and n + 1 are the nearest invalid indices on either side. The
    // value 7 put in beforehand shows whether a refused call wrote anything.
    for (int index : {0, -1, n + 1}) {
        double xyz[3] = {7, 7, 7};
        int tag = 7;
        EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(out, index, xyz), -1);
        EXPECT_EQ(quorvane_mesh_get_vertex_tag(out, index, &tag), -1);
        EXPECT_EQ(xyz[0], 7);
        EXPECT_EQ(tag, 7);
    }
    for (const hotest::kind_api& k : hotest::kinds()) {
        for (int index : {0, in.count(k.kind) + 1}) {
            int v[8] = {7, 7}, tag = 7, code = 7, extra[19] = {7};
            EXPECT_EQ(k.vertices(out, index, v), -1) << k.name << " " << index;
            EXPECT_EQ(k.tag(out, index, &tag), -1) << k.name;
            EXPECT_EQ(k.extra(out, index, &code, extra), -1) << k.name;
            EXPECT_EQ(v[0], 7);
            EXPECT_EQ(tag, 7);
            EXPECT_EQ(code, 7);
            EXPECT_EQ(extra[0], 7);
        }
    }
}

TEST_F(OutputMesh, OutlivesTheInputAndFailsAfterItsSession) {
    quorvane_mesh* volume = hotest::make_mesh(context, hotest::one_hexahedron());
    // The tag system has to exist on the input before the computation for the output mesh to have
    // one below.
    ASSERT_EQ(quorvane_mesh_create_tag_system_from_existing_tags(volume), 0);
    quorvane_highorder_session* s = quorvane_highorder_session_new(context);
    quorvane_highorder_set_volume_mesh(s, volume);
    quorvane_highorder_set_param(s, "curve", "0");
    ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
    // The caller may release the input once the computation has run.
    quorvane_mesh_delete(volume);
    quorvane_mesh* out = nullptr;
    // Asked for only after the input is gone, so the output mesh has to come from what the session
    // kept.
    ASSERT_EQ(quorvane_highorder_get_mesh(s, &out), 0);
    quorvane_tag_system* tags = nullptr;
    ASSERT_EQ(quorvane_mesh_get_tag_system(out, &tags), 0);
    ASSERT_NE(tags, nullptr);
    // A result of 0 means the tag is present and -1 that it is not, the reverse of what a truth
    // test would read.
    EXPECT_EQ(quorvane_tag_system_is_tag_present(tags, 105), 0);
    EXPECT_EQ(quorvane_tag_system_is_tag_present(tags, 7), 0);
    EXPECT_EQ(quorvane_tag_system_is_tag_present(tags, 4242), -1);
    double xyz[3];
    EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(out, 27, xyz), 0);
    EXPECT_EQ(xyz[2], 0.5);
    quorvane_highorder_session_delete(s);
    // Every getter fails from now on; the mesh itself is still the caller's.
    int n = 5, code = 5, extra[19] = {5};
    EXPECT_EQ(quorvane_mesh_get_vertex_count(out, &n), -1);
    EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(out, 1, xyz), -1);
    EXPECT_EQ(quorvane_mesh_get_hexahedron_count(out, &n), -1);
    EXPECT_EQ(quorvane_mesh_get_hexahedron_extra_vertices(out, 1, &code, extra), -1);
    EXPECT_EQ(n, 5);
    quorvane_mesh_delete(out);
}

TEST_F(OutputMesh, DeletedBeforeItsSession) {
    quorvane_mesh* volume = hotest::make_mesh(context, hotest::one_tetrahedron());
    ASSERT_EQ(quorvane_mesh_create_tag_system_from_existing_tags(volume), 0);
    quorvane_highorder_session* s = nullptr;
    quorvane_mesh* out = convert(volume, &s);
    ASSERT_NE(out, nullptr);
    quorvane_mesh_delete(out);
    // The session must forget the deleted mesh, or the next request would return a dangling
    // pointer.
    EXPECT_EQ(s->output_mesh, nullptr);
    // The next request builds a new one, with the tags again.
    quorvane_mesh* again = nullptr;
    // No computation runs in between: the result stays in the session, and a mesh can be built
    // from it again.
    ASSERT_EQ(quorvane_highorder_get_mesh(s, &again), 0);
    quorvane_tag_system* tags = nullptr;
    quorvane_mesh_get_tag_system(again, &tags);
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(quorvane_tag_system_is_tag_present(tags, 5), 0);
    int n = 0;
    EXPECT_EQ(quorvane_mesh_get_vertex_count(again, &n), 0);
    EXPECT_EQ(n, 10);
    quorvane_highorder_session_delete(s);
    // The context then deletes the mesh: nothing read twice or leaked.
}

TEST_F(OutputMesh, ShowsTheLatestComputation) {
    linear_mesh in = hotest::one_tetrahedron();
    quorvane_mesh* volume = hotest::make_mesh(context, in);
    quorvane_highorder_session* s = nullptr;
    quorvane_mesh* out = convert(volume, &s);
    double xyz[3];
    ASSERT_EQ(quorvane_mesh_get_vertex_coordinates(out, 5, xyz), 0);
    // Node 5 is the middle of the edge from corner 1 at x = 0 to corner 2 at x = 2. With corner 2
    // moved to x = 4 it must come to (0 + 4) / 2 = 2.
    EXPECT_EQ(xyz[0], 1.0);
    const double moved[3] = {4, 0, 0};
    ASSERT_EQ(quorvane_mesh_set_vertex_coordinates(volume, 2, moved), 0);
    ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
    // The pointer from before the second computation is used again on purpose: the mesh already
    // handed out must show the new points.
    ASSERT_EQ(quorvane_mesh_get_vertex_coordinates(out, 5, xyz), 0);
    EXPECT_EQ(xyz[0], 2.0);
}

TEST_F(OutputMesh, WrittenAndReadBackLikeAnyMesh) {
    const linear_mesh in = every_kind();
    quorvane_mesh* out = convert(hotest::make_mesh(context, in));
    ASSERT_NE(out, nullptr);
    const std::string path = testing::TempDir() + "highorder_every_kind.meshb";
    ASSERT_EQ(quorvane_mesh_write_mesh(out, path.c_str()), 0);
    quorvane_mesh* back = quorvane_mesh_new_read_mesh(context, path.c_str());
    std::remove(path.c_str());
    ASSERT_NE(back, nullptr);
    int n = 0, m = 0;
    quorvane_mesh_get_vertex_count(out, &n);
    quorvane_mesh_get_vertex_count(back, &m);
    EXPECT_EQ(m, n);
    for (const hotest::kind_api& k : hotest::kinds()) {
        for (int e = 1; e <= in.count(k.kind); ++e) {
            int code_a = 0, code_b = 0, a[19] = {}, b[19] = {};
            EXPECT_EQ(k.extra(out, e, &code_a, a), 0);
            EXPECT_EQ(k.extra(back, e, &code_b, b), 0);
            EXPECT_EQ(code_b, code_a) << k.name;
            // Node numbers must survive the file as well, not just positions; only the first code
            // % 1000 entries are filled for a kind.
            for (int x = 0; x < code_a % 1000; ++x) EXPECT_EQ(b[x], a[x]) << k.name << " " << e << " " << x;
        }
    }
    EXPECT_EQ(check_elements(back, in), static_cast<size_t>(n - 12));
}

}  // namespace
