// Mesh iterators: matching of sides in any order, composite tags, the walk's
// rules, the delivery order, snapshots, failures and the allocation sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "mesh_builder.h"
#include "quorvane.h"
#include "support/alloc_sweep.h"

namespace {

using iterator_new = quorvane_mesh_iterator* (*)(quorvane_mesh*);

// Every element of a walk over `tag`, in delivery order.
std::vector<int> walk(quorvane_mesh_iterator* it, int tag) {
    // Initialize selects the tag, next steps and get reads the current element, so get is called
    // only after next returned a positive value. EXPECT rather than ASSERT is needed here, because
    // gtest's fatal assertions do not compile in a function that returns a value.
    std::vector<int> out;
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_initialize(it, tag), 0);
    while (quorvane_mesh_iterator_tetra_using_edge_with_tag_next(it) > 0) {
        out.push_back(quorvane_mesh_iterator_tetra_using_edge_with_tag_get(it));
        // Ends the loop at 100001 elements, so an iterator that never finishes shows up as a
        // failed comparison instead of a hanging test.
        if (out.size() > 100000) break;
    }
    return out;
}

// Takes a copy, so a walk's result can be passed in directly. Used where only the set of elements
// matters; duplicates stay visible, because sorting does not remove them.
std::vector<int> sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Each test gets its own context, and the meshes from make are created on it.
struct Iterators : ::testing::Test {
    qtest::quiet_context ctx;
    quorvane_mesh* make(const qtest::mesh_data& d) { return qtest::new_filled_mesh(ctx.context, d); }
};

// Three tetrahedra in a row sharing faces: 1 2 3 4, 2 3 4 5, 3 4 5 6.
qtest::mesh_data strip() {
    qtest::mesh_data d;
    d.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 1, 1}};
    // Neighbours share the faces 2 3 4 and 3 4 5. Edge 3-4 therefore lies in all three tetrahedra,
    // while vertices 1 and 6 meet in none, which gives the tests sources with three, two, one and
    // no matches.
    d.tetrahedra.vertices = {{1, 2, 3, 4}, {2, 3, 4, 5}, {3, 4, 5, 6}};
    return d;
}

TEST_F(Iterators, TetrahedraByEdgeTagWithoutTagSystem) {
    qtest::mesh_data d = strip();
    // Edge 4-2 lies in tetrahedra 1 and 2, listed against their order; 1-2
    // only in 1; 1-6 in none; 3-4 (tag 9) twice more in tetrahedron 2 via
    // 2-3 (tag 9): once per tag.
    d.edges.vertices = {{4, 2}, {1, 2}, {1, 6}, {3, 4}, {2, 3}, {6, 5}};
    d.edges.tags = {7, 3, 8, 9, 9, 0};
    quorvane_mesh* m = make(d);
    // No tag system has been set on this mesh, so each edge tag stands only for itself.
    quorvane_mesh_iterator* it = quorvane_mesh_iterator_tetra_using_edge_with_tag_new(m);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(sorted(walk(it, 7)), (std::vector<int>{1, 2}));
    EXPECT_EQ(walk(it, 3), (std::vector<int>{1}));
    // Tag 8 does occur in the mesh, but its edge 1-6 belongs to no tetrahedron. This is a
    // different case from 12345 below, which no edge carries; both must start normally and end at
    // once.
    EXPECT_EQ(walk(it, 8), (std::vector<int>{}));
    // Edge 3-4 finds 1, 2 and 3, and edge 2-3 finds 1 and 2 again. The expected list has three
    // entries, not five, so a second hit under the same tag must be dropped.
    EXPECT_EQ(sorted(walk(it, 9)), (std::vector<int>{1, 2, 3}));
    // Tag 0 is walked like any other tag: only edge 6-5 has it, and that edge lies in tetrahedron
    // 3.
    EXPECT_EQ(walk(it, 0), (std::vector<int>{3}));
    EXPECT_EQ(walk(it, 12345), (std::vector<int>{}));
    quorvane_mesh_iterator_tetra_using_edge_with_tag_delete(it);
}

TEST_F(Iterators, TetrahedraByFaceAndTrianglesByEdgeMatchAnyOrder) {
    qtest::mesh_data d = strip();
    // Faces given rotated and reversed; 1 2 5 is no face.
    d.triangles.vertices = {{4, 3, 2}, {5, 3, 4}, {1, 2, 5}, {6, 4, 5}};
    d.triangles.tags = {4, 6, 4, 6};
    d.edges.vertices = {{3, 2}, {5, 6}};
    d.edges.tags = {1, 2};
    quorvane_mesh* m = make(d);
    quorvane_mesh_iterator* faces = quorvane_mesh_iterator_tetra_using_triangle_with_tag_new(m);
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(sorted(walk(faces, 4)), (std::vector<int>{1, 2}));
    EXPECT_EQ(sorted(walk(faces, 6)), (std::vector<int>{2, 3}));
    quorvane_mesh_iterator_tetra_using_triangle_with_tag_delete(faces);

    // This kind delivers triangle numbers, and its sources are the edges; the triangles' own tags
    // 4 and 6 play no part in the result.
    quorvane_mesh_iterator* sides = quorvane_mesh_iterator_triangle_using_edge_with_tag_new(m);
    ASSERT_NE(sides, nullptr);
    EXPECT_EQ(walk(sides, 1), (std::vector<int>{1}));       // 3-2 is a side of triangle 1 only
    EXPECT_EQ(sorted(walk(sides, 2)), (std::vector<int>{4}));  // 5-6 of triangle 4
    quorvane_mesh_iterator_triangle_using_edge_with_tag_delete(sides);
}

TEST_F(Iterators, CompositeTagsAreExpandedIntoTheirBaseTags) {
    qtest::mesh_data d = strip();
    d.edges.vertices = {{1, 2}, {5, 6}, {2, 3}};
    quorvane_tag_system* ts = quorvane_tag_system_new(16);
    ASSERT_NE(ts, nullptr);
    ASSERT_EQ(quorvane_tag_system_add_base_tag(ts, 3), 0);
    ASSERT_EQ(quorvane_tag_system_add_base_tag(ts, 5), 0);
    int bases[2] = {3, 5};
    int composite = 40;
    ASSERT_EQ(quorvane_tag_system_get_composite_tag(ts, bases, 2, &composite), 0);
    // The three walks below can only be told apart if the composite tag differs from both of its
    // base tags.
    ASSERT_NE(composite, 3);
    ASSERT_NE(composite, 5);
    // The composite number is chosen by the tag system, so the edge tags can be filled in only
    // after it has been obtained and before the mesh is built.
    d.edges.tags = {composite, 5, 3};
    quorvane_mesh* m = make(d);
    // The tag system has to be attached before the iterator is made, since tags are resolved
    // during construction.
    ASSERT_EQ(quorvane_mesh_set_tag_system(m, ts), 0);
    quorvane_mesh_iterator* it = quorvane_mesh_iterator_tetra_using_edge_with_tag_new(m);
    ASSERT_NE(it, nullptr);
    // 1-2 (composite) in tetrahedron 1; 5-6 (5) in 3; 2-3 (3) in 1 and 2.
    EXPECT_EQ(sorted(walk(it, 3)), (std::vector<int>{1, 2}));
    // Edge 1-2 counts for tag 5 through its composite tag and adds tetrahedron 1 to the 3 found by
    // edge 5-6.
    EXPECT_EQ(sorted(walk(it, 5)), (std::vector<int>{1, 3}));
    // Expansion does not replace the composite tag: it can still be walked under its own number,
    // and then only edge 1-2 matches.
    EXPECT_EQ(walk(it, composite), (std::vector<int>{1}));
    quorvane_mesh_iterator_tetra_using_edge_with_tag_delete(it);

    // A tag the tag system does not know fails the construction.
    int unknown = 77;
    // Edge 2 changes from 5 to 77. Both kinds that take edges as their sources must refuse the
    // mesh, although the other two edges still have valid tags.
    ASSERT_EQ(quorvane_mesh_set_edge_tag(m, 2, &unknown), 0);
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_new(m), nullptr);
    EXPECT_EQ(quorvane_mesh_iterator_triangle_using_edge_with_tag_new(m), nullptr);
}

TEST_F(Iterators, WalkRulesAndSnapshot) {
    qtest::mesh_data d = strip();
    d.edges.vertices = {{3, 4}, {1, 2}};
    d.edges.tags = {2, 1};
    quorvane_mesh* m = make(d);
    quorvane_mesh_iterator* it = quorvane_mesh_iterator_tetra_using_edge_with_tag_new(m);
    ASSERT_NE(it, nullptr);
    // Fresh: nothing requested yet.
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_next(it), 0);
    // Elements are numbered from 1, so 0 can stand for no current element.
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_get(it), 0);
    // The mesh may go: the iterator keeps what it read.
    quorvane_mesh_delete(m);
    // Starting a walk after the mesh is gone works only if the matches were collected during
    // construction. Tag 1 belongs to edge 1-2, hence the single tetrahedron 1.
    ASSERT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_initialize(it, 1), 0);
    EXPECT_GT(quorvane_mesh_iterator_tetra_using_edge_with_tag_next(it), 0);
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_get(it), 1);
    // A new walk: get still answers the previous element until next.
    ASSERT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_initialize(it, 2), 0);
    // Tetrahedron 1 is in the new walk too, so this value alone does not tell the walks apart; the
    // loop below confirms that the new walk still delivers all three elements from its start.
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_get(it), 1);
    std::vector<int> seen;
    while (quorvane_mesh_iterator_tetra_using_edge_with_tag_next(it) > 0)
        seen.push_back(quorvane_mesh_iterator_tetra_using_edge_with_tag_get(it));
    EXPECT_EQ(sorted(seen), (std::vector<int>{1, 2, 3}));
    // Ended: next stays 0, get 0, until the next initialize.
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_get(it), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_next(it), 0);
    // The walking operations of every kind take any iterator.
    ASSERT_EQ(quorvane_mesh_iterator_triangle_using_edge_with_tag_initialize(it, 1), 0);
    // The iterator still holds tetrahedra by edge tag. Calling it through the names of the other
    // kinds does not change its content, so tag 1 gives tetrahedron 1 and then ends.
    EXPECT_GT(quorvane_mesh_iterator_tetra_using_triangle_with_tag_next(it), 0);
    EXPECT_EQ(quorvane_mesh_iterator_triangle_using_edge_with_tag_get(it), 1);
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_triangle_with_tag_next(it), 0);
    quorvane_mesh_iterator_tetra_using_triangle_with_tag_delete(it);

    // NULL everywhere.
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_new(nullptr), nullptr);
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_triangle_with_tag_new(nullptr), nullptr);
    EXPECT_EQ(quorvane_mesh_iterator_triangle_using_edge_with_tag_new(nullptr), nullptr);
    // Only initialize has an error status to return; next and get answer 0, the same as at the end
    // of a walk, and delete accepts null.
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_initialize(nullptr, 1), -1);
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_next(nullptr), 0);
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_get(nullptr), 0);
    quorvane_mesh_iterator_tetra_using_edge_with_tag_delete(nullptr);
}

TEST_F(Iterators, MeshWithoutSourcesGivesEmptyWalks) {
    quorvane_mesh* m = make(strip());
    // All three constructors share one signature, so they can run through the same checks. The
    // strip has tetrahedra but neither edges nor triangles, and that must give a usable empty
    // iterator, not null.
    for (iterator_new make_it :
         {quorvane_mesh_iterator_tetra_using_edge_with_tag_new, quorvane_mesh_iterator_tetra_using_triangle_with_tag_new,
          quorvane_mesh_iterator_triangle_using_edge_with_tag_new}) {
        quorvane_mesh_iterator* it = make_it(m);
        ASSERT_NE(it, nullptr);
        EXPECT_TRUE(walk(it, 0).empty());
        quorvane_mesh_iterator_tetra_using_edge_with_tag_delete(it);
    }
}

// The elements of a tag come grouped by index mod B, B = max(S / K, 2) / 3 +
// 2 with S the source count and K the distinct tags of the estimate run plus
// one; increasing within a group.
TEST_F(Iterators, DeliveryOrderGroupsByRemainder) {
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    // The grid has to be large enough for the divisor to rise above its minimum, which the strip's
    // few edges could not do.
    quorvane_mesh* m = quorvane_mesh_new_tetra_grid(ctx.context, lo, hi, 6, 5, 4);
    ASSERT_NE(m, nullptr);
    int nt = 0;
    ASSERT_EQ(quorvane_mesh_get_tetrahedron_count(m, &nt), 0);
    // Every edge of every tetrahedron as a mesh edge: tag 0 for most, tag
    // 1 + (i mod 4) for one in 5.
    std::set<std::pair<int, int>> edges;
    for (int t = 1; t <= nt; ++t) {
        int v[4];
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_vertices(m, t, v), 0);
        // Neighbouring tetrahedra share edges. Storing each pair with the smaller vertex first
        // lets the set keep one copy, so s counts distinct edges.
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) edges.insert({std::min(v[a], v[b]), std::max(v[a], v[b])});
    }
    const int s = static_cast<int>(edges.size());
    ASSERT_EQ(quorvane_mesh_set_edge_count(m, s), 0);
    std::map<std::pair<int, int>, int> tag_of;
    int i = 0;
    for (const auto& e : edges) {
        ++i;
        // The mesh receives the larger vertex first, the reverse of the key, so matching must
        // again ignore the order of the ends.
        const int pair[2] = {e.second, e.first};
        // Edges 5, 10, 15 and 20 get tags 2, 3, 4 and 1, and then the cycle repeats; the edges in
        // between get 0.
        const int tag = i % 5 == 0 ? 1 + (i / 5) % 4 : 0;
        tag_of[e] = tag;
        ASSERT_EQ(quorvane_mesh_set_edge_vertices(m, i, pair), 0);
        ASSERT_EQ(quorvane_mesh_set_edge_tag(m, i, &tag), 0);
    }
    // Five distinct tags, 0 to 4, plus the one that the formula adds.
    const int k = 5 + 1;
    // Integer division throughout: 600 edges would give 600 / 6 = 100, 100 / 3 = 33 and a divisor
    // of 35. With fewer than 18 edges the result is 2.
    const int divisor = std::max(s / k, 2) / 3 + 2;
    // At the minimum of 2 the order would no longer depend on the edge and tag counts, so the test
    // insists on a larger value.
    ASSERT_GT(divisor, 2);
    quorvane_mesh_iterator* it = quorvane_mesh_iterator_tetra_using_edge_with_tag_new(m);
    ASSERT_NE(it, nullptr);
    for (int tag = 0; tag <= 4; ++tag) {
        std::vector<int> expected;
        for (int t = 1; t <= nt; ++t) {
            int v[4];
            ASSERT_EQ(quorvane_mesh_get_tetrahedron_vertices(m, t, v), 0);
            bool has = false;
            // Independent search through the six edges of each tetrahedron. One hit is enough, so
            // t enters the list at most once, and in increasing order.
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b)
                    has = has || tag_of[{std::min(v[a], v[b]), std::max(v[a], v[b])}] == tag;
            if (has) expected.push_back(t);
        }
        // Stability keeps the increasing order within a remainder. With a divisor of 5, the list 1
        // 5 7 10 becomes 5 10 1 7.
        std::stable_sort(expected.begin(), expected.end(),
                         [divisor](int x, int y) { return x % divisor < y % divisor; });
        ASSERT_FALSE(expected.empty());
        // Compared without sorting, since the order itself is under test here.
        EXPECT_EQ(walk(it, tag), expected) << "tag " << tag;
    }
    quorvane_mesh_iterator_tetra_using_edge_with_tag_delete(it);
}

// A mesh whose edge tags or vertex lists fail after a while.
struct failing_mesh {
    // Three edges, 1-2, 2-3 and 3-4. The getters need no user data, which is why they are
    // registered with null.
    static int count(int* c, void*) {
        *c = 3;
        return 0;
    }
    static int vertices(int i, int* v, void*) {
        v[0] = i;
        v[1] = i + 1;
        return 0;
    }
    static int tag(int i, int* v, void*) {
        // The first tag is read successfully and the second fails, so construction is already
        // under way when the error arrives.
        if (i == 2) return -9;
        *v = 0;
        return 0;
    }
};

TEST_F(Iterators, FailingGetterGivesNull) {
    quorvane_mesh* m = quorvane_mesh_new(ctx.context);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(quorvane_mesh_set_get_edge_count(m, failing_mesh::count, nullptr), 0);
    ASSERT_EQ(quorvane_mesh_set_get_edge_vertices(m, failing_mesh::vertices, nullptr), 0);
    ASSERT_EQ(quorvane_mesh_set_get_edge_tag(m, failing_mesh::tag, nullptr), 0);
    EXPECT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_new(m), nullptr);
    // The triangle kind reads the same edges (and no triangle).
    EXPECT_EQ(quorvane_mesh_iterator_triangle_using_edge_with_tag_new(m), nullptr);
}

TEST_F(Iterators, EveryAllocationFailureGivesNullWithoutLeak) {
    qtest::mesh_data d = strip();
    d.edges.vertices = {{1, 2}, {5, 6}, {2, 3}, {3, 4}};
    d.triangles.vertices = {{2, 3, 4}, {4, 5, 3}};
    quorvane_tag_system* ts = quorvane_tag_system_new(16);
    ASSERT_EQ(quorvane_tag_system_add_base_tag(ts, 3), 0);
    ASSERT_EQ(quorvane_tag_system_add_base_tag(ts, 5), 0);
    int bases[2] = {3, 5};
    int composite = 0;
    ASSERT_EQ(quorvane_tag_system_get_composite_tag(ts, bases, 2, &composite), 0);
    // Composite, base and zero tags are mixed so that the sweep also passes through the
    // allocations made for expanding tags.
    d.edges.tags = {composite, 5, 3, 0};
    d.triangles.tags = {composite, 3};
    quorvane_mesh* m = make(d);
    ASSERT_EQ(quorvane_mesh_set_tag_system(m, ts), 0);
    for (iterator_new make_it :
         {quorvane_mesh_iterator_tetra_using_edge_with_tag_new, quorvane_mesh_iterator_tetra_using_triangle_with_tag_new,
          quorvane_mesh_iterator_triangle_using_edge_with_tag_new}) {
        // The tag estimate may give up on memory and still succeed.
        qtest::alloc_failure_sweep_both(
            [&] {
                quorvane_mesh_iterator* it = make_it(m);
                // Null is the one accepted sign of failure. An iterator that is returned must also
                // be able to complete a walk.
                if (!it) return false;
                const std::vector<int> under3 = sorted(walk(it, 3));
                quorvane_mesh_iterator_tetra_using_edge_with_tag_delete(it);
                // Tag 3 has a match for each of the three kinds, for example edge 2-3 in
                // tetrahedron 1 and in triangle 1. An empty result would mean that matches were
                // lost without an error.
                return !under3.empty();
            },
            true);
    }
}

}  // namespace
