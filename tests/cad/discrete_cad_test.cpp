// The discrete cad: map sizing, lookups by entity, discretization storage,
// a reused entity address, growth past the creation size and memory failures.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "cad/cad_internal.h"
#include "cad/cad_test_support.h"
#include "cad/discrete_cad_internal.h"
#include "quorvane/discrete_cad.h"
#include "support/alloc_sweep.h"

namespace {

using cadtest::context_scope;
using cadtest::plane;
using cadtest::uv_segment;

// ctx has to stay above cad: members are initialized in the order of their declaration, and the
// initializer of cad reads ctx.context. The scope deletes the context and nothing else, so a test
// deletes its discrete cad itself before the scope ends.
struct cad_scope {
    context_scope ctx;
    quorvane_cad* cad = quorvane_cad_new(ctx.context);
};

// A face of the cad with n edges; the edges go to *edges when given.
quorvane_cad_face* face_with_edges(quorvane_cad* cad, int id, int n,
                                   std::vector<quorvane_cad_edge*>* edges = nullptr) {
    // The plane callback needs no user data, hence the null last argument. If the face can't be
    // created, the loop is skipped, *edges stays as it was and the caller gets null.
    quorvane_cad_face* face = quorvane_cad_face_new(cad, id, plane, nullptr);
    for (int i = 0; face && i < n; ++i) {
        // Edge numbers derive from the face number: face 1 with two edges gets 100 and 101, face 3
        // starts at 300. Two cads that both hold a face 1 therefore hold edges with equal numbers,
        // which the foreign entity test relies on.
        quorvane_cad_edge* e = quorvane_cad_edge_new(face, 100 * id + i, 0, 1, uv_segment, nullptr);
        if (edges) edges->push_back(e);
    }
    return face;
}

// Each row builds its own cad, creates a discrete cad on it and reads the bucket counts straight
// from the internal maps. The sizes are fixed at creation, so all faces, edges and wires have to
// exist before quorvane_dcad_new.
TEST(DiscreteCad, MapsSizedFromTheCad) {
    struct sizing_case {
        std::vector<int> face_edges;
        int wires;
        int edge_buckets, wire_buckets;
    };
    // The edge map is expected to get one bucket per edge over all faces: 4 + 0 + 2 gives 6 and 3
    // + 4 gives 7. A single edge still gets 2 buckets, and a cad without edges gets 50000. The
    // wire map has 23 buckets when there are no wires; otherwise it takes the size of the edge
    // map, so two wires beside seven edges give 7, not 2.
    const sizing_case cases[] = {
        {{4, 0, 2}, 0, 6, 23},
        {{}, 0, 50000, 23},
        {{0, 0}, 1, 50000, 50000},
        {{1}, 0, 2, 23},
        {{3, 4}, 2, 7, 7},
    };
    for (const sizing_case& c : cases) {
        // A fresh context and cad per row keep the entities of one row out of the counts of the
        // next.
        cad_scope s;
        int id = 1;
        // A zero in face_edges still creates a face, so the row {0, 0} tests faces without edges,
        // while {} tests a cad without faces.
        for (int n : c.face_edges) ASSERT_NE(face_with_edges(s.cad, id++, n), nullptr);
        for (int i = 0; i < c.wires; ++i)
            ASSERT_NE(quorvane_cad_wire_new(s.cad, i + 1, 0, 1, cadtest::segment3, nullptr), nullptr);
        quorvane_dcad* dcad = quorvane_dcad_new(s.cad);
        ASSERT_NE(dcad, nullptr);
        EXPECT_EQ(dcad->edge_map->keys->bucket_count, c.edge_buckets);
        EXPECT_EQ(dcad->edge_map->keys->capacity, c.edge_buckets);
        EXPECT_EQ(dcad->wire_map->keys->bucket_count, c.wire_buckets);
        EXPECT_EQ(dcad->context, s.ctx.context);
        // Starts as null so that the comparison below can succeed only if the call stored the
        // pointer.
        quorvane_cad* back = nullptr;
        EXPECT_EQ(quorvane_dcad_get_cad(dcad, &back), 0);
        EXPECT_EQ(back, s.cad);
        quorvane_dcad_delete(dcad);
    }
    // A non-null pointer to something other than a cad has to be refused with null, just like a
    // null cad. Deleting a null discrete cad is allowed and does nothing visible.
    int not_a_cad[4] = {2537, 0, 0, 0};
    EXPECT_EQ(quorvane_dcad_new(nullptr), nullptr);
    EXPECT_EQ(quorvane_dcad_new(reinterpret_cast<quorvane_cad*>(not_a_cad)), nullptr);
    quorvane_dcad_delete(nullptr);
}

// Separates the two lookups: get creates a missing discretization and refuses entities that aren't
// part of the cad, while query never creates one and reports an absent entry as success with a
// null result.
TEST(DiscreteCad, LookupsByEntityAndForeignEntities) {
    cad_scope s, other;
    std::vector<quorvane_cad_edge*> edges, foreign;
    ASSERT_NE(face_with_edges(s.cad, 1, 2, &edges), nullptr);
    // This edge has number 100 on a face 1, exactly like edges[0] in the other cad. A match by
    // number alone would wrongly accept it.
    ASSERT_NE(face_with_edges(other.cad, 1, 1, &foreign), nullptr);
    quorvane_cad_wire* wire = quorvane_cad_wire_new(s.cad, 1, 0, 1, cadtest::segment3, nullptr);
    quorvane_cad_wire* foreign_wire =
        quorvane_cad_wire_new(other.cad, 1, 0, 1, cadtest::segment3, nullptr);
    // The copied face isn't part of the cad although its source, face 9, is. The edge created on
    // the copy is thus an edge with a face but without a place in this cad, a different case from
    // the copied edge and wire below.
    quorvane_cad_face* lone_face = quorvane_cad_face_new_copy(quorvane_cad_face_new(s.cad, 9, plane, nullptr));
    quorvane_cad_edge* lone_face_edge = quorvane_cad_edge_new(lone_face, 1, 0, 1, uv_segment, nullptr);
    quorvane_cad_edge* standalone_edge = quorvane_cad_edge_new_copy(edges[0]);
    quorvane_cad_wire* standalone_wire = quorvane_cad_wire_new_copy(wire);
    ASSERT_TRUE(wire && foreign_wire && lone_face_edge && standalone_edge && standalone_wire);

    quorvane_dcad* dcad = quorvane_dcad_new(s.cad);
    ASSERT_NE(dcad, nullptr);
    quorvane_dcad_edge_discretization *a = nullptr, *b = nullptr, *q = nullptr;
    // Query runs before the first get to show that it leaves the map without an entry: success,
    // but no discretization.
    ASSERT_EQ(quorvane_dcad_query_edge_discretization(dcad, edges[0], &q), 0);
    EXPECT_EQ(q, nullptr);
    // The first get creates the entry and the second must return the same one, so a caller may
    // fetch it again instead of keeping the pointer.
    ASSERT_EQ(quorvane_dcad_get_edge_discretization(dcad, edges[0], &a), 0);
    ASSERT_EQ(quorvane_dcad_get_edge_discretization(dcad, edges[0], &b), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    ASSERT_EQ(quorvane_dcad_get_edge_discretization(dcad, edges[1], &b), 0);
    EXPECT_NE(a, b);
    ASSERT_EQ(quorvane_dcad_query_edge_discretization(dcad, edges[0], &q), 0);
    EXPECT_EQ(q, a);
    // The start value -1 tells a stored count of 0 from an output that was never written.
    int n = -1;
    ASSERT_EQ(quorvane_dcad_edge_discretization_get_vertex_count(a, &n), 0);
    EXPECT_EQ(n, 0);

    for (quorvane_cad_edge* e : {foreign[0], lone_face_edge, standalone_edge,
                                 static_cast<quorvane_cad_edge*>(nullptr)}) {
        // Preloaded with a valid pointer, so the null check proves that the call clears its output
        // on refusal. Query must clear it too, even though it returns 0 for the same edge.
        quorvane_dcad_edge_discretization* out = a;
        EXPECT_EQ(quorvane_dcad_get_edge_discretization(dcad, e, &out), -1);
        EXPECT_EQ(out, nullptr);
        out = a;
        EXPECT_EQ(quorvane_dcad_query_edge_discretization(dcad, e, &out), 0);
        EXPECT_EQ(out, nullptr);
    }

    quorvane_dcad_wire_discretization *w = nullptr, *w2 = nullptr;
    ASSERT_EQ(quorvane_dcad_query_wire_discretization(dcad, wire, &w), 0);
    EXPECT_EQ(w, nullptr);
    ASSERT_EQ(quorvane_dcad_get_wire_discretization(dcad, wire, &w), 0);
    ASSERT_EQ(quorvane_dcad_get_wire_discretization(dcad, wire, &w2), 0);
    EXPECT_NE(w, nullptr);
    EXPECT_EQ(w, w2);
    // The foreign wire has number 1, as does the wire of this cad, so here too the number can't
    // decide whether it belongs.
    for (quorvane_cad_wire* x : {foreign_wire, standalone_wire, static_cast<quorvane_cad_wire*>(nullptr)}) {
        quorvane_dcad_wire_discretization* out = w;
        EXPECT_EQ(quorvane_dcad_get_wire_discretization(dcad, x, &out), -1);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(quorvane_dcad_get_edge_discretization(dcad, edges[0], nullptr), -1);
    EXPECT_EQ(quorvane_dcad_get_edge_discretization(nullptr, edges[0], &a), -1);
    EXPECT_EQ(quorvane_dcad_get_cad(dcad, nullptr), -1);
    quorvane_dcad_delete(dcad);
    // The copies and the edge on the copied face aren't entities of the cad, so the test deletes
    // them itself. The edge goes before the face it was created on.
    quorvane_cad_edge_delete(standalone_edge);
    quorvane_cad_wire_delete(standalone_wire);
    quorvane_cad_edge_delete(lone_face_edge);
    quorvane_cad_face_delete(lone_face);
}

// Creates the discretization on the first call for an edge and returns the existing one
// afterwards. It uses EXPECT because the ASSERT macros return without a value and can't be used in
// a function that returns one; a caller that depends on the result checks it for null.
quorvane_dcad_edge_discretization* first_edge_discretization(quorvane_dcad* dcad,
                                                             quorvane_cad_edge* e) {
    quorvane_dcad_edge_discretization* d = nullptr;
    EXPECT_EQ(quorvane_dcad_get_edge_discretization(dcad, e, &d), 0);
    return d;
}

// Follows one edge discretization through growth, partial writes, shrinking and release. The steps
// build on each other: the values written at count 3 are the ones expected after growing to 5 and
// again after shrinking to 2.
TEST(DiscreteCad, EdgeDiscretizationStorage) {
    cad_scope s;
    std::vector<quorvane_cad_edge*> edges;
    face_with_edges(s.cad, 1, 1, &edges);
    quorvane_dcad* dcad = quorvane_dcad_new(s.cad);
    quorvane_dcad_edge_discretization* d = first_edge_discretization(dcad, edges[0]);
    ASSERT_NE(d, nullptr);

    ASSERT_EQ(quorvane_dcad_edge_discretization_set_vertex_count(d, 3), 0);
    for (int i = 1; i <= 3; ++i) {
        // The nines must all be overwritten by zeros, which shows that new vertices are cleared
        // and not merely reported as present.
        double t = 9, uv[2] = {9, 9}, xyz[3] = {9, 9, 9};
        int tag = 9;
        ASSERT_EQ(quorvane_dcad_edge_discretization_get_vertex_coordinates(d, i, &t, uv, xyz), 0);
        ASSERT_EQ(quorvane_dcad_edge_discretization_get_vertex_tag(d, i, &tag), 0);
        EXPECT_EQ(t, 0.0);
        EXPECT_EQ(uv[0], 0.0);
        EXPECT_EQ(uv[1], 0.0);
        EXPECT_EQ(xyz[0] + xyz[1] + xyz[2], 0.0);
        EXPECT_EQ(tag, 0);
    }
    for (int i = 1; i <= 3; ++i) {
        // The factors and the + 0.0 make each value a double; a plain int variable in these braces
        // would be a narrowing conversion and not compile. Vertex 2 gets uv (2.5, -2) and xyz (2,
        // 4, 6).
        const double uv[2] = {i + 0.5, -i + 0.0}, xyz[3] = {1.0 * i, 2.0 * i, 3.0 * i};
        ASSERT_EQ(quorvane_dcad_edge_discretization_set_vertex_coordinates(d, i, 0.1 * i, uv, xyz), 0);
        ASSERT_EQ(quorvane_dcad_edge_discretization_set_vertex_tag(d, i, 10 + i), 0);
    }
    // NULL uv and xyz change only t.
    ASSERT_EQ(quorvane_dcad_edge_discretization_set_vertex_coordinates(d, 2, 7.5, nullptr, nullptr), 0);

    ASSERT_EQ(quorvane_dcad_edge_discretization_set_vertex_count(d, 5), 0);
    // Vertex 2 has the 7.5 from the call with null uv and xyz. The long third value is what 0.1 *
    // 3 gives in double arithmetic, so it can be compared exactly where 0.3 would fail. Vertices 4
    // and 5 are new and zero.
    const double want_t[5] = {0.1, 7.5, 0.30000000000000004, 0, 0};
    for (int i = 1; i <= 5; ++i) {
        double t, uv[2], xyz[3];
        int tag;
        ASSERT_EQ(quorvane_dcad_edge_discretization_get_vertex_coordinates(d, i, &t, uv, xyz), 0);
        ASSERT_EQ(quorvane_dcad_edge_discretization_get_vertex_tag(d, i, &tag), 0);
        EXPECT_EQ(t, want_t[i - 1]) << i;
        // Vertex 2 must still have 2.5 here, although its t was replaced after uv had been set.
        EXPECT_EQ(uv[0], i <= 3 ? i + 0.5 : 0.0) << i;
        EXPECT_EQ(uv[1], i <= 3 ? -i : 0.0) << i;
        EXPECT_EQ(xyz[2], i <= 3 ? 3.0 * i : 0.0) << i;
        EXPECT_EQ(tag, i <= 3 ? 10 + i : 0) << i;
    }
    // Outputs are optional; vertex numbers outside 1..n and negative counts are refused.
    EXPECT_EQ(quorvane_dcad_edge_discretization_get_vertex_coordinates(d, 1, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(quorvane_dcad_edge_discretization_get_vertex_tag(d, 1, nullptr), 0);
    // With five vertices, 6 is the first number past the end and 0 the last before the start,
    // since vertices count from 1.
    for (int i : {0, 6, -1}) {
        double t = 0;
        EXPECT_EQ(quorvane_dcad_edge_discretization_get_vertex_coordinates(d, i, &t, nullptr, nullptr), -1);
        EXPECT_EQ(quorvane_dcad_edge_discretization_set_vertex_coordinates(d, i, 1, nullptr, nullptr), -1);
        EXPECT_EQ(quorvane_dcad_edge_discretization_set_vertex_tag(d, i, 1), -1);
    }
    // The refused call must leave the storage alone, so the count read next is still 5.
    EXPECT_EQ(quorvane_dcad_edge_discretization_set_vertex_count(d, -1), -1);
    int n = 0;
    ASSERT_EQ(quorvane_dcad_edge_discretization_get_vertex_count(d, &n), 0);
    EXPECT_EQ(n, 5);

    // Shrinking keeps the first vertices; 0 releases the arrays.
    ASSERT_EQ(quorvane_dcad_edge_discretization_set_vertex_count(d, 2), 0);
    double t = 0;
    ASSERT_EQ(quorvane_dcad_edge_discretization_get_vertex_coordinates(d, 2, &t, nullptr, nullptr), 0);
    EXPECT_EQ(t, 7.5);
    // Vertex 3 existed before the shrink. The number is checked even when no output is requested.
    EXPECT_EQ(quorvane_dcad_edge_discretization_get_vertex_tag(d, 3, nullptr), -1);
    ASSERT_EQ(quorvane_dcad_edge_discretization_set_vertex_count(d, 0), 0);
    EXPECT_EQ(d->t, nullptr);
    EXPECT_EQ(d->uv, nullptr);
    EXPECT_EQ(d->xyz, nullptr);
    EXPECT_EQ(d->tags, nullptr);
    EXPECT_EQ(quorvane_dcad_edge_discretization_get_vertex_count(nullptr, &n), -1);
    EXPECT_EQ(quorvane_dcad_edge_discretization_get_vertex_count(d, nullptr), -1);

    // Properties only accumulate.
    int v = -1;
    ASSERT_EQ(quorvane_dcad_edge_discretization_query_property(d, 0xFFFFFFFFu, &v), 0);
    EXPECT_EQ(v, 0);
    ASSERT_EQ(quorvane_dcad_edge_discretization_set_property(d, 4u), 0);
    ASSERT_EQ(quorvane_dcad_edge_discretization_set_property(d, 16u), 0);
    // The bits set so far are 4 | 16 = 20. Masks that share none of them, 3 and 9, answer 0.
    for (auto [bits, want] : {std::pair{4u, 1}, {16u, 1}, {20u, 1}, {3u, 0}, {8u | 1u, 0}}) {
        ASSERT_EQ(quorvane_dcad_edge_discretization_query_property(d, bits, &v), 0);
        EXPECT_EQ(v, want) << bits;
    }
    EXPECT_EQ(quorvane_dcad_edge_discretization_query_property(d, 4u, nullptr), -1);
    EXPECT_EQ(quorvane_dcad_edge_discretization_set_property(nullptr, 4u), -1);
    quorvane_dcad_delete(dcad);
}

// Repeats the storage checks for wires, which have t and xyz but no uv. Vertex 2 is written before
// vertex 1, and vertex 1 gets a null xyz, so its coordinates must still be zero after the count
// grows from 2 to 3.
TEST(DiscreteCad, WireDiscretizationStorage) {
    cad_scope s;
    quorvane_cad_wire* wire = quorvane_cad_wire_new(s.cad, 1, 0, 1, cadtest::segment3, nullptr);
    quorvane_dcad* dcad = quorvane_dcad_new(s.cad);
    quorvane_dcad_wire_discretization* d = nullptr;
    ASSERT_EQ(quorvane_dcad_get_wire_discretization(dcad, wire, &d), 0);
    ASSERT_EQ(quorvane_dcad_wire_discretization_set_vertex_count(d, 2), 0);
    const double xyz[3] = {1, 2, 3};
    ASSERT_EQ(quorvane_dcad_wire_discretization_set_vertex_coordinates(d, 2, 0.5, xyz), 0);
    ASSERT_EQ(quorvane_dcad_wire_discretization_set_vertex_coordinates(d, 1, 0.25, nullptr), 0);
    ASSERT_EQ(quorvane_dcad_wire_discretization_set_vertex_tag(d, 2, 42), 0);
    ASSERT_EQ(quorvane_dcad_wire_discretization_set_vertex_count(d, 3), 0);
    const double want_t[3] = {0.25, 0.5, 0}, want_x[3] = {0, 1, 0};
    const int want_tag[3] = {0, 42, 0};
    for (int i = 1; i <= 3; ++i) {
        double t = 9, p[3] = {9, 9, 9};
        int tag = 9;
        ASSERT_EQ(quorvane_dcad_wire_discretization_get_vertex_coordinates(d, i, &t, p), 0);
        ASSERT_EQ(quorvane_dcad_wire_discretization_get_vertex_tag(d, i, &tag), 0);
        EXPECT_EQ(t, want_t[i - 1]);
        EXPECT_EQ(p[0], want_x[i - 1]);
        EXPECT_EQ(tag, want_tag[i - 1]);
    }
    EXPECT_EQ(quorvane_dcad_wire_discretization_get_vertex_coordinates(d, 4, nullptr, nullptr), -1);
    int v = 0;
    ASSERT_EQ(quorvane_dcad_wire_discretization_set_property(d, 2u), 0);
    // Only bit 2 is set while the mask is 2 | 1, so one shared bit is enough for the answer 1.
    ASSERT_EQ(quorvane_dcad_wire_discretization_query_property(d, 3u, &v), 0);
    EXPECT_EQ(v, 1);
    int n = 0;
    ASSERT_EQ(quorvane_dcad_wire_discretization_get_vertex_count(d, &n), 0);
    EXPECT_EQ(n, 3);
    quorvane_dcad_delete(dcad);
}

// The discrete cad is created while the cad has one edge, and 999 more are added afterwards. The
// map starts with 2 buckets and has to grow while it already holds entries.
TEST(DiscreteCad, ManyEdgesPastTheCreationSize) {
    cad_scope s;
    std::vector<quorvane_cad_edge*> edges;
    face_with_edges(s.cad, 1, 1, &edges);
    quorvane_dcad* dcad = quorvane_dcad_new(s.cad);
    ASSERT_EQ(dcad->edge_map->keys->bucket_count, 2);
    quorvane_cad_face* face = nullptr;
    ASSERT_EQ(quorvane_cad_get_face(s.cad, 1, &face), 0);
    for (int i = 1; i < 1000; ++i) edges.push_back(quorvane_cad_edge_new(face, i + 1, 0, 1, uv_segment, nullptr));
    std::set<quorvane_dcad_edge_discretization*> seen;
    for (size_t i = 0; i < edges.size(); ++i) {
        quorvane_dcad_edge_discretization* d = first_edge_discretization(dcad, edges[i]);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(quorvane_dcad_edge_discretization_set_vertex_count(d, 1), 0);
        // The index serves as a signature: the second loop reads it back to tell whether an edge
        // found its own discretization or that of another edge.
        ASSERT_EQ(quorvane_dcad_edge_discretization_set_vertex_tag(d, 1, static_cast<int>(i)), 0);
        seen.insert(d);
    }
    EXPECT_EQ(seen.size(), 1000u);
    // The buckets followed the keys; every edge still finds its own.
    EXPECT_GE(dcad->edge_map->keys->bucket_count, 1000);
    for (size_t i = 0; i < edges.size(); ++i) {
        quorvane_dcad_edge_discretization* d = nullptr;
        // Query instead of get, because get would create a new entry for an edge lost during
        // growth and hide the loss until the tag is read.
        ASSERT_EQ(quorvane_dcad_query_edge_discretization(dcad, edges[i], &d), 0);
        int tag = -1;
        ASSERT_EQ(quorvane_dcad_edge_discretization_get_vertex_tag(d, 1, &tag), 0);
        EXPECT_EQ(tag, static_cast<int>(i));
    }
    quorvane_dcad_delete(dcad);
}

TEST(DiscreteCad, EntityAtAReusedAddressStartsEmpty) {
    cad_scope s;
    // Whether the allocator hands a freed entity's block to the next entity
    // is its own affair, so the situation is made by hand: the address stays,
    // the entity is a new one (as after a face removed and deleted and a new
    // edge placed in the freed block).
    quorvane_dcad* dcad = quorvane_dcad_new(s.cad);
    std::vector<quorvane_cad_edge*> edges;
    face_with_edges(s.cad, 3, 1, &edges);
    quorvane_dcad_edge_discretization* d = first_edge_discretization(dcad, edges[0]);
    ASSERT_EQ(quorvane_dcad_edge_discretization_set_vertex_count(d, 4), 0);
    // A new serial at an unchanged address makes this a different entity to the map, so an address
    // match alone must not find the old entry with its four vertices.
    edges[0]->serial = cad_entity_next_serial();
    quorvane_dcad_edge_discretization* q = d;
    ASSERT_EQ(quorvane_dcad_query_edge_discretization(dcad, edges[0], &q), 0);
    EXPECT_EQ(q, nullptr);
    // Get has to create an empty discretization instead of handing back the old one. From here on,
    // d is only compared as an address and never read.
    quorvane_dcad_edge_discretization* fresh = first_edge_discretization(dcad, edges[0]);
    EXPECT_NE(fresh, d);
    int count = -1;
    ASSERT_EQ(quorvane_dcad_edge_discretization_get_vertex_count(fresh, &count), 0);
    EXPECT_EQ(count, 0);
    quorvane_dcad_delete(dcad);
}

// Covers two kinds of failure: a sweep over creation and lookups, where a failed step must report
// itself and leave nothing half made in the output, and then resizes of existing storage that fail
// part of the way through.
TEST(DiscreteCad, AllocationFailures) {
    cad_scope s;
    std::vector<quorvane_cad_edge*> edges;
    face_with_edges(s.cad, 1, 1, &edges);
    quorvane_cad_face* face = nullptr;
    ASSERT_EQ(quorvane_cad_get_face(s.cad, 1, &face), 0);
    for (int i = 0; i < 40; ++i) edges.push_back(quorvane_cad_edge_new(face, i + 2, 0, 1, uv_segment, nullptr));
    quorvane_cad_wire* wire = quorvane_cad_wire_new(s.cad, 1, 0, 1, cadtest::segment3, nullptr);

    // Creation, then discretizations past the first growth of the keys.
    qtest::alloc_failure_sweep_both([&] {
        quorvane_dcad* dcad = quorvane_dcad_new(s.cad);
        // A failed creation returns null and leaves nothing to delete. Past this point, both the
        // complete and the failed run reach quorvane_dcad_delete, and the result tells the sweep
        // which of the two it was.
        if (!dcad) return false;
        bool ok = true;
        for (quorvane_cad_edge* e : edges) {
            quorvane_dcad_edge_discretization* d = nullptr;
            const quorvane_status st = quorvane_dcad_get_edge_discretization(dcad, e, &d);
            // Running out of memory is the one failure accepted here: status -5 with a null
            // output. A refusal such as -1 would mean that a valid edge was rejected.
            EXPECT_TRUE(st == 0 || (st == -5 && d == nullptr));
            if (st != 0) { ok = false; break; }
        }
        quorvane_dcad_wire_discretization* w = nullptr;
        // Skipped once an edge has failed, so a later success can't turn a failed run into a
        // complete one.
        ok = ok && quorvane_dcad_get_wire_discretization(dcad, wire, &w) == 0;
        quorvane_dcad_delete(dcad);
        return ok;
    });

    // A failed resize keeps min(old, new) vertices, and they stay readable.
    quorvane_dcad* dcad = quorvane_dcad_new(s.cad);
    quorvane_dcad_edge_discretization* d = first_edge_discretization(dcad, edges[0]);
    quorvane_dcad_wire_discretization* w = nullptr;
    ASSERT_EQ(quorvane_dcad_get_wire_discretization(dcad, wire, &w), 0);
    for (int from : {0, 3, 8}) {
        for (int to : {2, 5, 9}) {
            // An edge discretization has four arrays, t, uv, xyz and tags, so k from 1 to 4 lets
            // the failure strike at different points of a resize. A k beyond the allocations
            // actually made lets the resize succeed, which the checks accept.
            for (int k = 1; k <= 4; ++k) {
                // Every round starts again from a known count and known values, whatever the
                // previous round left behind. This has to happen while no failure is armed.
                ASSERT_EQ(quorvane_dcad_edge_discretization_set_vertex_count(d, from), 0);
                ASSERT_EQ(quorvane_dcad_wire_discretization_set_vertex_count(w, from), 0);
                for (int i = 1; i <= from; ++i) {
                    const double uv[2] = {1.0 * i, 2.0 * i}, xyz[3] = {3.0 * i, 0, 0};
                    quorvane_dcad_edge_discretization_set_vertex_coordinates(d, i, i, uv, xyz);
                    quorvane_dcad_wire_discretization_set_vertex_coordinates(w, i, i, xyz);
                }
                quorvane_stubs_fail_at(k, 0);
                const quorvane_status st = quorvane_dcad_edge_discretization_set_vertex_count(d, to);
                // Armed anew so that the wire resize gets its own failure at k, independent of how
                // many allocations the edge resize used.
                quorvane_stubs_fail_at(k, 0);
                const quorvane_status sw = quorvane_dcad_wire_discretization_set_vertex_count(w, to);
                // Disarmed before the results are read, so that neither the reads nor the setup of
                // the next round can hit a leftover failure.
                quorvane_stubs_fail_at(0, 0);
                int n = -1, nw = -1;
                quorvane_dcad_edge_discretization_get_vertex_count(d, &n);
                quorvane_dcad_wire_discretization_get_vertex_count(w, &nw);
                // Growing from 3 to 5 and failing must leave 3 vertices. Shrinking from 8 to 2 and
                // failing must leave 2: the count drops even though the call reports -5.
                const int low = from < to ? from : to;
                EXPECT_TRUE((st == 0 && n == to) || (st == -5 && n == low)) << from << to << k;
                EXPECT_TRUE((sw == 0 && nw == to) || (sw == -5 && nw == low)) << from << to << k;
                // Runs to the count actually reported, so the surviving vertices are checked after
                // a failure and the new ones after a success. From 3 to 5, vertex 3 must still
                // have uv[1] = 6, while vertices 4 and 5 are zero.
                for (int i = 1; i <= n; ++i) {
                    double t, uv[2], xyz[3];
                    ASSERT_EQ(quorvane_dcad_edge_discretization_get_vertex_coordinates(d, i, &t, uv, xyz), 0);
                    EXPECT_EQ(uv[1], i <= from ? 2.0 * i : 0.0);
                    EXPECT_EQ(xyz[0], i <= from ? 3.0 * i : 0.0);
                }
                for (int i = 1; i <= nw; ++i) {
                    double xyz[3];
                    ASSERT_EQ(quorvane_dcad_wire_discretization_get_vertex_coordinates(w, i, nullptr, xyz), 0);
                    EXPECT_EQ(xyz[0], i <= from ? 3.0 * i : 0.0);
                }
            }
        }
    }
    quorvane_dcad_delete(dcad);
}

}  // namespace
