// Volume topology of the conversion: the edge table, balls, boundary and
// ownership bits, thread start, Hilbert renumbering and its undo, the
// element dependencies and the restore of an input surface's numbering.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "highorder/ho_heap.h"
#include "highorder/ho_test_support.h"
#include "highorder/hybrid_block.h"
#include "highorder/parallel/parallel.h"
#include "highorder/parallel/parallel_internal.h"
#include "highorder/session.h"
#include "highorder/topology.h"

namespace {

using hotest::linear_mesh;

// Frees the record through p1topk_free when a record_ptr goes out of scope, which also covers a
// test that leaves early on a failed ASSERT. Tests that start threads stop the pool and clear the
// pointer themselves before this runs.
struct record_deleter {
    void operator()(p1topk_context* r) const { p1topk_free(r); }
};
using record_ptr = std::unique_ptr<p1topk_context, record_deleter>;

// A record holding the element library's record of a linear mesh.
record_ptr make(const linear_mesh& m, bool second_order = false) {
    record_ptr r(p1topk_new());
    r->mesh = hotest::make_record(m);
    // Order 2 is created here, before any table is built. The element library reports success with
    // 0, while the p1topk functions report it with 1. EXPECT is used because ASSERT cannot return
    // from a function that returns a value.
    if (second_order) {
        EXPECT_EQ(hoelem_create_nodes(r->mesh, 2), 0);
    }
    return r;
}

// Returns the global numbers of the elements on the key (a, b), in the order the table lists them;
// a key that is absent gives an empty vector. The edge table must have been built. The loop is
// bounded by both the returned count and the array size, so the arrays are not read past their 100
// entries.
std::vector<int> sharing(const p1topk_context* r, int a, int b) {
    int kinds[100], index[100];
    const int n = p1topk_edge_table_find(r->mesh, &r->edge_table, a, b, 100, kinds, index);
    std::vector<int> out;
    for (int i = 0; i < n && i < 100; ++i) out.push_back(p1topk_global_element_number(r->mesh, kinds[i], index[i]));
    return out;
}

TEST(TopologyEdgeTable, SingleElements) {
    // One tetrahedron: a single slot, every key chained through the overflow.
    record_ptr tet = make(hotest::one_tetrahedron());
    // With one element no edge is shared, so the six edges give six keys, six entries and a
    // largest use of 1.
    ASSERT_EQ(p1topk_build_edge_table(tet->mesh, &tet->edge_table), 1);
    const p1topk_edge_table& t = tet->edge_table;
    EXPECT_EQ(t.primary_size, 1);
    EXPECT_EQ(t.key_count, 6);
    EXPECT_EQ(t.entries_used, 6);
    EXPECT_EQ(t.largest_use, 1);
    for (int a = 1; a <= 4; ++a)
        for (int b = a + 1; b <= 4; ++b) {
            // The pair is passed with the larger vertex first, while the lookup below passes it in
            // increasing order. Both must find element 1, so a key does not depend on the order of
            // its ends.
            EXPECT_EQ(sharing(tet.get(), b, a), std::vector<int>{1});
            int kind = 0, index = 0;
            EXPECT_EQ(p1topk_edge_table_find(tet->mesh, &t, a, b, 1, &kind, &index), 1);
            EXPECT_EQ(kind, HOELEM_TETRAHEDRON);
            EXPECT_EQ(index, 1);
        }
    // A vertex paired with itself is no edge, so the lookup must come back empty rather than match
    // some chained entry.
    EXPECT_TRUE(sharing(tet.get(), 1, 1).empty());
    ASSERT_EQ(p1topk_classify_nodes(tet.get(), tet->mesh), 1);
    // Bits 0 to 5 stand for the six edges. The only element on an edge owns it, so all six are
    // set.
    EXPECT_EQ(tet->ownership_flags[1], 0x3F);

    record_ptr hex = make(hotest::one_hexahedron());
    ASSERT_EQ(p1topk_build_edge_table(hex->mesh, &hex->edge_table), 1);
    EXPECT_EQ(hex->edge_table.key_count, 18);  // 12 edges, 6 face diagonals
    // A quadrilateral face is stored under one diagonal, from its smallest vertex to the opposite
    // corner. For the face 1, 2, 3, 4 that is the pair (1, 3).
    EXPECT_EQ(sharing(hex.get(), 1, 3), std::vector<int>{1});  // the bottom face
    EXPECT_TRUE(sharing(hex.get(), 1, 7).empty());              // a body diagonal
    ASSERT_EQ(p1topk_classify_nodes(hex.get(), hex->mesh), 1);
    // Edges use bits 0 to 11 and face f uses 0x1000 << f, so six faces fill bits 12 to 17: 0xFFF |
    // 0x3F000 = 0x3FFFF.
    EXPECT_EQ(hex->ownership_flags[1], 0x3FFFF);
}

TEST(TopologyEdgeTable, TwoTetrahedraSharingAFace) {
    linear_mesh m = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}},
                     {},
                     {{HOELEM_TETRAHEDRON, {1, 2, 3, 4, 2, 3, 4, 5}}}};
    record_ptr r = make(m);
    ASSERT_EQ(p1topk_build_edge_table(r->mesh, &r->edge_table), 1);
    // Each tetrahedron has six edges and the common face (2, 3, 4) has three of them, so 6 + 6 - 3
    // = 9 distinct keys remain, and each of those three is used twice.
    EXPECT_EQ(r->edge_table.key_count, 9);
    EXPECT_EQ(r->edge_table.largest_use, 2);
    for (auto [a, b] : {std::pair{2, 3}, {3, 4}, {4, 2}}) EXPECT_EQ(sharing(r.get(), a, b), (std::vector<int>{1, 2}));
    EXPECT_EQ(sharing(r.get(), 1, 2), std::vector<int>{1});
    EXPECT_EQ(sharing(r.get(), 5, 2), std::vector<int>{2});
    ASSERT_EQ(p1topk_classify_nodes(r.get(), r->mesh), 1);
    EXPECT_EQ(r->ownership_flags[1], 0x3F);
    // Element 2 = (2,3,4,5): edges (0,1) (1,2) (2,0) are shared; (3,0) (3,1) (3,2) its own.
    EXPECT_EQ(r->ownership_flags[2], 0x38);
    // Balls: vertex 2 in both, vertex 1 and 5 in one each.
    ASSERT_EQ(p1topk_build_vertex_balls(r.get(), r->mesh), 1);
    EXPECT_EQ(p1topk_vertex_ball_size(r.get(), 1), 1);
    // Positions within a ball count from 0, and the elements come in increasing number: element 1
    // at position 0, element 2 at position 1. The kind output may be null when the caller wants
    // only the number.
    ASSERT_EQ(p1topk_vertex_ball_size(r.get(), 2), 2);
    int kind = 0;
    EXPECT_EQ(p1topk_vertex_ball_element(r.get(), 2, 0, &kind), 1);
    EXPECT_EQ(kind, HOELEM_TETRAHEDRON);
    EXPECT_EQ(p1topk_vertex_ball_element(r.get(), 2, 1, nullptr), 2);
    // A ball entry packs the element number and kind as 8 * number + kind, and balls[v][1] is
    // where the entries of vertex v begin. Vertex 5 lies only in element 2, so its first entry is
    // 16 plus the tetrahedron's kind.
    EXPECT_EQ(r->ball_entries[r->balls[5][1]], 2 * 8 + HOELEM_TETRAHEDRON);
}

TEST(TopologyEdgeTable, QuadDiagonal) {
    // Each row gives the four base vertices in the order the face is read, then the expected
    // diagonal: a is the smallest number and b the corner opposite. In the third row 10 is at
    // position 1, so b is at position 3, which is 30. In the last row 7 stands at positions 0 and
    // 1; taking position 0 gives 9, while position 1 would give 8.
    struct row {
        int nodes[8];
        int a, b;
    } rows[] = {
        {{40, 30, 20, 10}, 10, 30},
        {{10, 20, 30, 40}, 10, 30},
        {{20, 10, 40, 30}, 10, 30},
        {{7, 7, 9, 8}, 7, 9},  // equal numbers: the earlier position
    };
    for (const row& r : rows) {
        int a = 0, b = 0;
        // The pyramid's base (3,2,1,0) read backwards from position 3.
        const int pyramid[5] = {r.nodes[3], r.nodes[2], r.nodes[1], r.nodes[0], 99};
        // Face 4 is the pyramid's base. The apex number 99 must have no influence on the result.
        p1topk_quad_diagonal(HOELEM_PYRAMID, 4, pyramid, &a, &b);
        EXPECT_EQ(a, r.a);
        EXPECT_EQ(b, r.b);
    }
}

TEST(TopologyEdgeTable, NoVolumeElementFindsNothing) {
    linear_mesh m = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{HOELEM_TRIANGLE, {1, 2, 3}}}};
    record_ptr r = make(m, true);
    ASSERT_EQ(p1topk_build_edge_table(r->mesh, &r->edge_table), 1);
    // Building succeeds on a mesh without volume elements and leaves a table with no primary
    // slots, so the lookup below has to answer without a slot to start from.
    EXPECT_EQ(r->edge_table.primary_size, 0);
    EXPECT_TRUE(sharing(r.get(), 1, 2).empty());
    ASSERT_EQ(p1topk_mark_surface_nodes(r.get(), r->mesh), 1);
    // The second-order triangle has three corners and three edge nodes. All six are flagged from
    // the surface element alone, with no volume element behind it.
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(r->boundary_node_flags[n], 1);
}

TEST(TopologyMarks, PyramidBaseOnTheBoundary) {
    // The quadrilateral covers the pyramid's base and the triangle covers one face of the
    // tetrahedron. Both boundary faces contain the edge (1, 2). Global numbers count tetrahedra
    // before pyramids, so the tetrahedron is element 1 and the pyramid element 2, although neither
    // comes first in the list.
    linear_mesh m = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}, {0.5, -1, 0.5}},
                     {},
                     {{HOELEM_QUADRILATERAL, {1, 2, 3, 4}},
                      {HOELEM_TRIANGLE, {1, 2, 6}},
                      {HOELEM_TETRAHEDRON, {1, 2, 6, 5}},
                      {HOELEM_PYRAMID, {1, 2, 3, 4, 5}}}};
    record_ptr r = make(m, true);
    ASSERT_EQ(p1topk_build_edge_table(r->mesh, &r->edge_table), 1);
    ASSERT_EQ(p1topk_mark_surface_nodes(r.get(), r->mesh), 1);
    // The pyramid (element 2): its four base edges and the base face, never
    // a triangular face's bit.
    EXPECT_EQ(r->boundary_flags[2], 0x10000 | 0xF);
    // The tetrahedron: the triangle's three edges (1,2) (2,6) (6,1).
    EXPECT_EQ(r->boundary_flags[1], 0x7);
    // Every node of the boundary faces is flagged, the apex 5 is not.
    for (int v : {1, 2, 3, 4, 6}) EXPECT_EQ(r->boundary_node_flags[v], 1) << v;
    EXPECT_EQ(r->boundary_node_flags[5], 0);
    const int32_t* quad = hoelem_element_nodes(r->mesh, HOELEM_QUADRILATERAL, 1);
    // Index 8 follows the four corners and four edge nodes of the second-order quadrilateral, so
    // this is the node inside the face. It must be flagged as well as the nodes on its outline.
    EXPECT_EQ(r->boundary_node_flags[quad[8]], 1);
    ASSERT_EQ(p1topk_classify_nodes(r.get(), r->mesh), 1);
    // The pyramid owns its base and every edge but (1,2) (1,5) (2,5).
    EXPECT_EQ(r->ownership_flags[1], 0x3F);
    // The three edges shared with the tetrahedron go to element 1, the lower number. They are the
    // pyramid's edges 0, 4 and 5, so its edge bits are 0xFF without 0x31, which is 0xCE, and with
    // the base the value is 0x100CE.
    EXPECT_EQ(r->ownership_flags[2], 0x10000 | (0xFF & ~(0x1 | 0x10 | 0x20)));
}

// Calls visit(kind, index, global number, corners, numbering) for every
// tetrahedron and pyramid.
template <class Visit>
void each_element(const hoelem_mesh* mesh, Visit&& visit) {
    // Tetrahedra come before pyramids and indices start at 1, so elements are visited in
    // increasing global number. The hybrid ball test depends on this to find the lowest element on
    // an edge.
    for (hoelem_element_type kind : {HOELEM_TETRAHEDRON, HOELEM_PYRAMID})
        for (int i = 1; i <= mesh->count_by_kind[kind]; ++i)
            visit(kind, i, p1topk_global_element_number(mesh, kind, i), hoelem_element_nodes(mesh, kind, i),
                  *hoelem_numbering(kind));
}

// The gmsh hybrid ball: one key per distinct edge and quadrilateral face,
// each owned by exactly one element, its lowest.
TEST(TopologyEdgeTable, HybridBallKeysAndOwners) {
    quorvane_context* context = quorvane_context_new();
    quorvane_highorder_session* s = quorvane_highorder_session_new(context);
    quorvane_mesh* ball = quorvane_mesh_new_read_mesh(context, QUORVANE_TEST_DATA_DIR "/highorder/ball_hybrid.mesh");
    ASSERT_NE(ball, nullptr);
    record_ptr r(p1topk_new());
    ASSERT_EQ(highorder_load_volume_mesh(s, ball, r.get()), 0);
    hoelem_mesh* mesh = r->mesh;
    ASSERT_GT(mesh->count_by_kind[HOELEM_PYRAMID], 100);
    ASSERT_EQ(p1topk_build_edge_table(mesh, &r->edge_table), 1);
    std::map<std::pair<int, int>, int> owner;  // key -> lowest element
    // A face is held as the set of its vertices, so two elements that list the same face from
    // different corners add it once.
    std::set<std::set<int>> quads;
    each_element(mesh, [&](hoelem_element_type, int, int g, const int32_t* v, const auto& num) {
        for (int e = 0; e < num.edge_count; ++e) {
            const int a = v[num.edges[e][0]], b = v[num.edges[e][1]];
            // emplace keeps the first value stored for a key. Because elements arrive in
            // increasing number, that value is the lowest element on the edge, and later users of
            // the edge change nothing.
            owner.emplace(std::pair{std::min(a, b), std::max(a, b)}, g);
        }
        for (int f = 0; f < num.face_count; ++f)
            if (num.face_sizes[f] == 4)
                quads.insert({v[num.faces[f][0]], v[num.faces[f][1]], v[num.faces[f][2]], v[num.faces[f][3]]});
    });
    EXPECT_EQ(r->edge_table.key_count, static_cast<int64_t>(owner.size() + quads.size()));
    ASSERT_EQ(p1topk_classify_nodes(r.get(), mesh), 1);
    std::map<std::pair<int, int>, int> owned;
    each_element(mesh, [&](hoelem_element_type, int, int g, const int32_t* v, const auto& num) {
        for (int e = 0; e < num.edge_count; ++e) {
            if (!(r->ownership_flags[g] & (1 << e))) continue;
            const int a = v[num.edges[e][0]], b = v[num.edges[e][1]];
            // The insertion fails if another element has already claimed this edge, which catches
            // double ownership. Comparing the whole map with the expected owners below then
            // catches edges without an owner or with the wrong one.
            EXPECT_TRUE(owned.emplace(std::pair{std::min(a, b), std::max(a, b)}, g).second);
        }
        for (int f = 0; f < num.face_count; ++f)
            if (num.face_sizes[f] == 4) {  // boundary quadrangles: one element each
                EXPECT_TRUE(r->ownership_flags[g] & (0x1000 << f));
            }
    });
    EXPECT_EQ(owned, owner);
    quorvane_highorder_session_delete(s);
    quorvane_context_delete(context);
}

// Every kind, with interior quadrilateral faces between hexahedra, prisms
// and pyramids: each key lists its elements in increasing number, and the
// ownership bits are exactly those of the lowest element on each key.
TEST(TopologyEdgeTable, EveryKindListsAndOwners) {
    record_ptr r = make(hotest::hybrid_block(3, 1, 2, 4, 3, 2, 0.3));
    hoelem_mesh* mesh = r->mesh;
    // Every volume kind must be present, otherwise the loops below would pass without having
    // tested the missing one.
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
        ASSERT_GT(mesh->count_by_kind[kind], 0) << kind;
    ASSERT_EQ(p1topk_build_edge_table(mesh, &r->edge_table), 1);
    // Edges and quadrilateral faces share this map: a key with two vertices is an edge and one
    // with four is a face. The second map holds the diagonal under which the table files each
    // face.
    std::map<std::vector<int>, std::vector<int>> users;  // sorted key vertices -> elements
    std::map<std::vector<int>, std::pair<int, int>> diagonal;
    // Visits each edge, then each quadrilateral face, with its sorted vertices and its ownership
    // bit. It also records the face's diagonal as it goes, so the first pass over the elements has
    // to finish before diagonal is read.
    auto keys_of = [&](hoelem_element_type kind, const int32_t* v, auto&& visit) {
        const auto& num = *hoelem_numbering(kind);
        for (int e = 0; e < num.edge_count; ++e)
            visit(std::vector<int>{std::min(v[num.edges[e][0]], v[num.edges[e][1]]),
                                   std::max(v[num.edges[e][0]], v[num.edges[e][1]])},
                  1 << e);
        for (int f = 0; f < num.face_count; ++f) {
            if (num.face_sizes[f] != 4) continue;
            std::vector<int> face;
            for (int c = 0; c < 4; ++c) face.push_back(v[num.faces[f][c]]);
            // Neighbours can start a shared face at different corners or run round it in opposite
            // directions. Sorting makes their keys equal. The diagonal is taken from the unsorted
            // corners, since sorting loses which corners are opposite.
            std::sort(face.begin(), face.end());
            int32_t a = 0, b = 0;
            p1topk_quad_diagonal(kind, f, v, &a, &b);
            diagonal[face] = {a, b};
            visit(face, 0x1000 << f);
        }
    };
    int64_t occurrences = 0, interior_faces = 0;
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
        for (int i = 1; i <= mesh->count_by_kind[kind]; ++i)
            keys_of(kind, hoelem_element_nodes(mesh, kind, i), [&](const std::vector<int>& key, int) {
                // Kinds and indices are walked in increasing order, so each list is already in
                // increasing global number and its front is the expected owner.
                users[key].push_back(p1topk_global_element_number(mesh, kind, i));
                ++occurrences;
            });
    for (const auto& [key, list] : users) {
        const auto [a, b] = key.size() == 2 ? std::pair{key[0], key[1]} : diagonal[key];
        EXPECT_EQ(sharing(r.get(), a, b), list);
        // A face with two elements is interior. Counting them shows that the block really contains
        // quadrilateral faces shared between elements.
        interior_faces += key.size() == 4 && list.size() == 2;
    }
    EXPECT_EQ(r->edge_table.key_count, static_cast<int64_t>(users.size()));
    // Occurrences count each element and key pair, whereas key_count counts distinct keys. Two
    // tetrahedra sharing a face would give 12 occurrences but 9 keys.
    EXPECT_EQ(r->edge_table.occurrence_count, occurrences);
    EXPECT_GT(interior_faces, 20);
    ASSERT_EQ(p1topk_classify_nodes(r.get(), mesh), 1);
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
        for (int i = 1; i <= mesh->count_by_kind[kind]; ++i) {
            const int g = p1topk_global_element_number(mesh, kind, i);
            int expected = 0;
            keys_of(kind, hoelem_element_nodes(mesh, kind, i), [&](const std::vector<int>& key, int bit) {
                if (users[key].front() == g) expected |= bit;
            });
            EXPECT_EQ(r->ownership_flags[g], expected) << kind << " " << i;
        }
}

TEST(TopologyThreads, StartCapsAndWritesBackTheCount) {
    // A request of 0 means one thread per processor, and both that count and an explicit request
    // are limited to 256. The number really started is written back to the record.
    struct row {
        int asked, started;
    } rows[] = {{3, 3}, {0, parallel_processor_count() > 256 ? 256 : parallel_processor_count()}, {1000, 256}};
    for (const row& r : rows) {
        record_ptr rec(p1topk_new());
        rec->verbose = 0;
        rec->threads = r.asked;
        ASSERT_EQ(p1topk_init_threads(rec.get()), 1);
        EXPECT_EQ(rec->threads, r.started);
        EXPECT_NE(rec->pool, nullptr);
        // The pool is stopped and the pointer cleared while the record is still alive, so the
        // deleter does not meet a pool that has already been stopped.
        parallel_stop(rec->pool);
        rec->pool = nullptr;
    }
    record_ptr rec(p1topk_new());
    rec->threads = 4;
    testing::internal::CaptureStdout();
    ASSERT_EQ(p1topk_init_threads(rec.get()), 1);
    // This record keeps its default verbosity, unlike those above, and the captured text must
    // match exactly, including the space before the line end.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " --> use static scheduling with nbth = 4 \n");
    parallel_stop(rec->pool);
    rec->pool = nullptr;
}

// Loads the hybrid ball into a record (order 1).
record_ptr hybrid_ball(quorvane_context* context, quorvane_highorder_session* s) {
    quorvane_mesh* ball = quorvane_mesh_new_read_mesh(context, QUORVANE_TEST_DATA_DIR "/highorder/ball_hybrid.mesh");
    EXPECT_NE(ball, nullptr);
    record_ptr r(p1topk_new());
    EXPECT_EQ(highorder_load_volume_mesh(s, ball, r.get()), 0);
    r->verbose = 0;
    return r;
}

TEST(ConversionRenumbering, UndoGivesBackTheInputNumbering) {
    quorvane_context* context = quorvane_context_new();
    quorvane_highorder_session* s = quorvane_highorder_session_new(context);
    // Two copies of the same mesh are loaded: plain keeps the input numbering as the reference,
    // and r goes through the renumbering and back.
    record_ptr plain = hybrid_ball(context, s);
    record_ptr r = hybrid_ball(context, s);
    // A boundary-layer pair follows its vertices.
    r->boundary_layer_pairs = ho_alloc_zeroed<int32_t[2]>(r->mesh->count_by_kind[0] + 1);
    r->boundary_layer_pairs[5][0] = 9;
    r->boundary_layer_pairs[5][1] = 2;
    r->threads = 4;
    ASSERT_EQ(p1topk_init_threads(r.get()), 1);
    ASSERT_EQ(p1topk_hilbert_renumber(r.get(), r->mesh, nullptr), 1);
    const int n = r->mesh->count_by_kind[0];
    // A true renumbering: some vertex moved, positions went with it.
    const parallel_pair* p = r->vertex_permutation;
    int moved = 0;
    for (int v = 1; v <= n; ++v) {
        moved += p[v].first != v;
        // In the permutation, first maps an old number to the new one and second maps back. If
        // vertex 5 became 12, p[5].first would be 12 and p[12].second would be 5.
        EXPECT_EQ(p[p[v].first].second, v);
        EXPECT_EQ(hotest::node_point(r->mesh, static_cast<int>(p[v].first)), hotest::node_point(plain->mesh, v));
    }
    // With more than half the vertices moved, an identity renumbering cannot pass and the undo
    // below has real work to do.
    EXPECT_GT(moved, n / 2);
    const int32_t* pair = r->boundary_layer_pairs[p[5].first];
    EXPECT_EQ(pair[0], p[9].first);
    EXPECT_EQ(pair[1], 2);
    // The second-order nodes are created while r is renumbered, so the undo has to handle elements
    // that carry edge and face nodes as well as corners.
    ASSERT_EQ(hoelem_create_nodes(r->mesh, 2), 0);
    ASSERT_EQ(hoelem_create_nodes(plain->mesh, 2), 0);
    ASSERT_EQ(p1topk_undo_hilbert_renumber(r.get(), r->mesh), 1);
    for (int v = 1; v <= n; ++v) EXPECT_EQ(hotest::node_point(r->mesh, v), hotest::node_point(plain->mesh, v));
    // Every element has its input corners again, and its nodes sit where
    // the unrenumbered conversion put them.
    for (hoelem_element_type kind = HOELEM_TRIANGLE; kind <= HOELEM_HEXAHEDRON; ++kind) {
        const int stride = r->mesh->nodes_per_element[kind];
        for (int i = 1; i <= r->mesh->count_by_kind[kind]; ++i) {
            const int32_t* a = hoelem_element_nodes(r->mesh, kind, i);
            const int32_t* b = hoelem_element_nodes(plain->mesh, kind, i);
            for (int c = 0; c < stride; ++c) {
                if (c < hoelem_vertex_count(kind)) {
                    ASSERT_EQ(a[c], b[c]);
                    // The corners are also kept in a separate array per kind. Elements count from
                    // 1, so element i starts at i times the corner count. The undo has to restore
                    // this copy along with the node lists.
                    ASSERT_EQ(r->mesh->vertices_by_kind[kind][hoelem_vertex_count(kind) * i + c], b[c]);
                }
                // The added nodes may carry different numbers in the two meshes, as they were
                // created from different numberings. They are therefore compared by position,
                // while corners are compared by number too.
                ASSERT_EQ(hotest::node_point(r->mesh, a[c]), hotest::node_point(plain->mesh, b[c]));
            }
        }
    }
    parallel_stop(r->pool);
    r->pool = nullptr;
    quorvane_highorder_session_delete(s);
    quorvane_context_delete(context);
}

// A dependency launch over the hybrid ball's tetrahedra as the smoothing
// runs them: an element writes the mid-nodes of the edges it owns and reads
// every node of the elements sharing those edges. No node may be read or
// written by one element while another writes it.
struct busy_probe {
    const p1topk_context* record;
    // Both vectors hold one counter per node number: how many running elements currently write the
    // node, and how many times it is being read. All workers share them, hence the atomics.
    std::vector<std::atomic<int>>* writing;
    std::vector<std::atomic<int>>* reading;
    std::atomic<int> overlaps{0};
    std::atomic<int> runs{0};
};

// Collects what the smoothing of tetrahedron i would write and read. It needs the edge table, the
// ownership bits and the second-order nodes. A node can occur in read several times, once for each
// edge and element that reaches it.
void nodes_of(const p1topk_context* r, int i, std::vector<int>* written, std::vector<int>* read) {
    const hoelem_mesh* mesh = r->mesh;
    const hoelem_element_type kind = HOELEM_TETRAHEDRON;
    const int32_t* v = hoelem_element_nodes(mesh, kind, i);
    const auto& num = *hoelem_numbering(kind);
    const int g = p1topk_global_element_number(mesh, kind, i);
    for (int e = 0; e < num.edge_count; ++e) {
        if (!(r->ownership_flags[g] & (1 << e))) continue;
        written->push_back(v[hoelem_edge_node_index(kind, 2, e, 0)]);
        int kinds[256], index[256];
        const int n = p1topk_edge_table_find(mesh, &r->edge_table, v[num.edges[e][0]], v[num.edges[e][1]], 256, kinds, index);
        for (int k = 0; k < n && k < 256; ++k) {
            const int32_t* w = hoelem_element_nodes(mesh, kinds[k], index[k]);
            for (int c = 0; c < mesh->nodes_per_element[kinds[k]]; ++c) read->push_back(w[c]);
        }
    }
}

TEST(ConversionDependencies, LaunchNeverRunsElementsSharingNodes) {
    quorvane_context* context = quorvane_context_new();
    quorvane_highorder_session* s = quorvane_highorder_session_new(context);
    record_ptr r = hybrid_ball(context, s);
    r->threads = 6;
    ASSERT_EQ(p1topk_init_threads(r.get()), 1);
    // The order matters. Renumbering comes first because the edge table is keyed by vertex
    // numbers, the classification follows the table, and the dependencies are declared last, when
    // the owners are known.
    ASSERT_EQ(p1topk_hilbert_renumber(r.get(), r->mesh, nullptr), 1);
    ASSERT_EQ(hoelem_create_nodes(r->mesh, 2), 0);
    ASSERT_EQ(p1topk_build_edge_table(r->mesh, &r->edge_table), 1);
    ASSERT_EQ(p1topk_classify_nodes(r.get(), r->mesh), 1);
    ASSERT_EQ(p1topk_declare_dependencies(r.get(), r->mesh), 1);
    std::vector<std::atomic<int>> writing(r->mesh->node_count + 1), reading(r->mesh->node_count + 1);
    busy_probe probe{r.get(), &writing, &reading};
    // The lambda captures nothing so that it can be passed as a plain function; its state comes
    // through the argument. The range from begin to end includes both ends.
    auto body = [](int begin, int end, int, void* argument) {
        auto* p = static_cast<busy_probe*>(argument);
        std::vector<int> written, read;
        for (int i = begin; i <= end; ++i) {
            written.clear();
            read.clear();
            nodes_of(p->record, i, &written, &read);
            for (int n : written)
                if ((*p->writing)[n].fetch_add(1) != 0 || (*p->reading)[n].load() != 0) ++p->overlaps;
            for (int n : read) {
                (*p->reading)[n].fetch_add(1);
                // Its own writes aside, nobody else may write what it reads.
                const bool own = std::find(written.begin(), written.end(), n) != written.end();
                if ((*p->writing)[n].load() > (own ? 1 : 0)) ++p->overlaps;
            }
            ++p->runs;
            // Hold the marks a while, as real work would.
            for (int spin = 0; spin < 2000; ++spin) p->runs.load(std::memory_order_relaxed);
            // Marks are taken off once per list entry, just as they were added, so nodes listed
            // several times return to their earlier count.
            for (int n : written) --(*p->writing)[n];
            for (int n : read) --(*p->reading)[n];
        }
    };
    const int type = r->kind_item_types[HOELEM_TETRAHEDRON];
    ASSERT_NE(type, 0);
    EXPECT_GT(parallel_launch(r->pool, type, r->node_item_type, body, &probe), 0);
    // Without this check, a launch that skipped elements would show no overlaps and still pass.
    EXPECT_EQ(probe.runs.load(), r->mesh->count_by_kind[HOELEM_TETRAHEDRON]);
    EXPECT_EQ(probe.overlaps.load(), 0);
    parallel_stop(r->pool);
    r->pool = nullptr;
    quorvane_highorder_session_delete(s);
    quorvane_context_delete(context);
}

// The declaration on the workers, block by block, gives every block the
// bitmap and count, and the type the static schedule, of a plain serial
// declaration that finds each owned key's elements by lookup: every kind
// large enough to be cut into many blocks and the nodes into many bits.
TEST(ConversionDependencies, WorkersDeclareWhatASerialWalkDeclares) {
    record_ptr r = make(hotest::hybrid_block(10, 2, 5, 16, 12, 4, 1.0));
    hoelem_mesh* mesh = r->mesh;
    r->verbose = 0;
    r->threads = 4;
    ASSERT_EQ(p1topk_init_threads(r.get()), 1);
    ASSERT_EQ(p1topk_hilbert_renumber(r.get(), mesh, nullptr), 1);
    ASSERT_EQ(hoelem_create_nodes(mesh, 2), 0);
    ASSERT_EQ(p1topk_build_edge_table(mesh, &r->edge_table), 1);
    ASSERT_EQ(p1topk_classify_nodes(r.get(), mesh), 1);
    ASSERT_EQ(p1topk_declare_dependencies(r.get(), mesh), 1);

    ASSERT_GE(mesh->node_count, 512 * 4 * 8);
    // A second pool serves for the serial declaration. It has the same four threads as the
    // record's pool, because the schedule compared below is laid out per thread.
    parallel_context* plain = parallel_init(4);
    ASSERT_EQ(parallel_set_options(plain, 6, 0), 1);
    const int node_type = parallel_new_item_type(plain, static_cast<int>(mesh->node_count));
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind) {
        const int count = mesh->count_by_kind[kind];
        ASSERT_GE(count, 128 * 4) << kind;
        const int type = parallel_new_item_type(plain, count);
        ASSERT_GT(parallel_begin_dependencies(plain, type, node_type), 1);
        const auto& num = *hoelem_numbering(kind);
        for (int i = 1; i <= count; ++i) {
            const int32_t* v = hoelem_element_nodes(mesh, kind, i);
            // The list begins with the element's own corners, then add_key appends the corners of
            // every element on each key it owns. Vertices therefore repeat, and the declaration
            // has to count a repeated one no differently.
            std::vector<int> ids(v, v + hoelem_vertex_count(kind));
            const int flags = r->ownership_flags[p1topk_global_element_number(mesh, kind, i)];
            auto add_key = [&](int a, int b) {
                int kinds[256], index[256];
                const int n = p1topk_edge_table_find(mesh, &r->edge_table, a, b, 256, kinds, index);
                // A failed ASSERT leaves only this lambda, but it does so before the loop could
                // read past the 256 entries.
                ASSERT_LE(n, 256);
                for (int k = 0; k < n; ++k) {
                    const int32_t* w = hoelem_element_nodes(mesh, kinds[k], index[k]);
                    ids.insert(ids.end(), w, w + hoelem_vertex_count(kinds[k]));
                }
            };
            for (int e = 0; e < num.edge_count; ++e)
                if (flags & (1 << e)) add_key(v[num.edges[e][0]], v[num.edges[e][1]]);
            for (int f = 0; f < num.face_count; ++f)
                if (num.face_sizes[f] == 4 && (flags & (0x1000 << f))) {
                    // A face is looked up by its diagonal, the same pair under which the table
                    // stores it, and only if this element owns the face.
                    int32_t a = 0, b = 0;
                    p1topk_quad_diagonal(kind, f, v, &a, &b);
                    add_key(a, b);
                }
            parallel_add_dependencies(plain, 1, &i, static_cast<int>(ids.size()), ids.data());
        }
        float statistics[2];
        ASSERT_EQ(parallel_end_dependencies(plain, statistics), 1);
        const parallel_item_type& want = plain->types[type];
        const parallel_item_type& got = r->pool->types[r->kind_item_types[kind]];
        ASSERT_GT(want.block_count, 100) << kind;
        // The sizes are checked with ASSERT before the contents, because the loops and vectors
        // below use them to index both sides.
        ASSERT_EQ(got.block_count, want.block_count);
        ASSERT_EQ(got.bitmap_words, want.bitmap_words);
        for (int b = 0; b < want.block_count; ++b) {
            EXPECT_EQ(got.blocks[b].dependency_count, want.blocks[b].dependency_count) << kind << " " << b;
            EXPECT_EQ(std::vector<uint32_t>(got.blocks[b].bitmap, got.blocks[b].bitmap + got.bitmap_words),
                      std::vector<uint32_t>(want.blocks[b].bitmap, want.blocks[b].bitmap + want.bitmap_words))
                << kind << " " << b;
        }
        ASSERT_EQ(got.group_count, want.group_count) << kind;
        // Each group has one start per thread and a closing entry, so with four threads three
        // groups take 3 * 5 = 15 values.
        const int64_t starts = int64_t{want.group_count} * (4 + 1);
        EXPECT_EQ(std::vector<int32_t>(got.group_starts, got.group_starts + starts),
                  std::vector<int32_t>(want.group_starts, want.group_starts + starts));
        EXPECT_EQ(std::vector<int32_t>(got.placed, got.placed + want.block_count),
                  std::vector<int32_t>(want.placed, want.placed + want.block_count));
    }
    parallel_stop(plain);
    parallel_stop(r->pool);
    r->pool = nullptr;
}

TEST(TopologyRestore, SurfaceNumbersAndTheSmallestFreeNumber) {
    // One triangle with its edge nodes 4, 5, 6; the input surface calls the
    // edge nodes 6, 4, 7 and has no node 5.
    linear_mesh m = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                     {},
                     {{HOELEM_TRIANGLE, {1, 2, 3}}}};
    record_ptr r = make(m, true);
    ASSERT_EQ(r->mesh->node_count, 7);
    const int32_t* tri = hoelem_element_nodes(r->mesh, HOELEM_TRIANGLE, 1);
    ASSERT_EQ(tri[3], 5);
    std::vector<hotest::point> before;
    // Position 0 is saved as well, so that before can be indexed directly by node number.
    for (int n = 0; n <= 7; ++n) before.push_back(hotest::node_point(r->mesh, n));
    // map[n] is the number wanted for node n, and 0 asks for nothing. Nodes 5, 6 and 7 are the
    // triangle's edge nodes and ask for 6, 4 and 7.
    int32_t map[8] = {0, 0, 0, 0, 0, 6, 4, 7};
    ASSERT_EQ(p1topk_restore_surface_numbering(r->mesh, map), 1);
    // Vertex 4 is no corner of a face: its number is taken, it gets 5.
    const int expected[8] = {0, 1, 2, 3, 5, 6, 4, 7};
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(hotest::node_point(r->mesh, expected[n]), before[n]) << n;
    const int32_t* after = hoelem_element_nodes(r->mesh, HOELEM_TRIANGLE, 1);
    // The element's node list must be rewritten along with the positions, or it would point at the
    // wrong nodes.
    EXPECT_EQ((std::vector<int>(after, after + 6)), (std::vector<int>{1, 2, 3, 6, 4, 7}));
    // Not one-to-one, or past the node count: refused, nothing moved.
    record_ptr bad = make(m, true);
    // The three refused maps: nodes 5 and 6 both ask for 6; node 5 asks for 1, which a corner
    // keeps; node 5 asks for 8 in a mesh of 7 nodes. One mesh serves for all three because a
    // refusal must leave it unchanged.
    int32_t twice[8] = {0, 0, 0, 0, 0, 6, 6, 0};
    int32_t corner[8] = {0, 0, 0, 0, 0, 1, 0, 0};
    int32_t far[8] = {0, 0, 0, 0, 0, 8, 0, 0};
    for (int32_t* map_bad : {twice, corner, far}) {
        EXPECT_EQ(p1topk_restore_surface_numbering(bad->mesh, map_bad), 0);
        EXPECT_EQ(hotest::node_point(bad->mesh, 5), before[5]);
    }
}

}  // namespace
