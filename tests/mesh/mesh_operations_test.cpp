// Concatenation, surface extraction and the modified-surface extraction,
// read back through the getters.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "mesh_builder.h"
#include "quorvane.h"
#include "support/alloc_sweep.h"

namespace {

using qtest::mesh_data;

// Adds a dimension to the plain mesh builder, because the operations that create a mesh have to
// choose one for their result.
struct Operations : ::testing::Test {
    qtest::quiet_context ctx;
    quorvane_mesh* make(const mesh_data& d, int dimension = 3) {
        quorvane_mesh* m = qtest::new_filled_mesh(ctx.context, d);
        EXPECT_EQ(quorvane_mesh_set_dimension(m, dimension), 0);
        return m;
    }
};

// Four vertices, so anything appended to this mesh is shifted by 4. All tags differ, which makes a
// swapped or misplaced entry visible.
mesh_data surface_a() {
    mesh_data d;
    d.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    d.point_tags = {1, 2, 3, 4};
    d.edges.vertices = {{1, 2}, {3, 4}};
    d.edges.tags = {10, 11};
    d.triangles.vertices = {{1, 2, 3}};
    d.triangles.tags = {20};
    d.quadrangles.vertices = {{1, 2, 3, 4}};
    d.quadrangles.tags = {30};
    return d;
}

mesh_data surface_b() {
    mesh_data d;
    d.points = {{5, 5, 5}, {6, 5, 5}, {6, 6, 5}};
    d.point_tags = {7, 8, 9};
    d.edges.vertices = {{2, 3}};
    d.edges.tags = {12};
    // The same three vertices in opposite order: the order within an element must survive.
    // Appended to surface_a they become 7 6 5 and 5 6 7.
    d.triangles.vertices = {{3, 2, 1}, {1, 2, 3}};
    d.triangles.tags = {21, 22};
    return d;
}

// a followed by b, b's vertex numbers shifted by a's vertex count.
mesh_data joined(const mesh_data& a, const mesh_data& b) {
    // Works as the model for the expected result. Starting from a copy of a also allows a and b to
    // be the same data, and joining with an empty mesh_data returns a unchanged.
    mesh_data d = a;
    const int shift = static_cast<int>(a.points.size());
    d.points.insert(d.points.end(), b.points.begin(), b.points.end());
    d.point_tags.insert(d.point_tags.end(), b.point_tags.begin(), b.point_tags.end());
    // Generic because the vertex arrays differ in length from kind to kind. Tags are appended as
    // they are; only vertex numbers shift.
    auto append = [shift](auto& to, const auto& from) {
        for (auto v : from.vertices) {
            for (int& x : v) x += shift;
            to.vertices.push_back(v);
        }
        to.tags.insert(to.tags.end(), from.tags.begin(), from.tags.end());
    };
    append(d.edges, b.edges);
    append(d.triangles, b.triangles);
    append(d.quadrangles, b.quadrangles);
    return d;
}

// Compares exactly the parts that read_surface fills; volume elements and the dimension need
// checks of their own.
void expect_same(const mesh_data& got, const mesh_data& want) {
    EXPECT_EQ(got.points, want.points);
    EXPECT_EQ(got.point_tags, want.point_tags);
    EXPECT_EQ(got.edges.vertices, want.edges.vertices);
    EXPECT_EQ(got.edges.tags, want.edges.tags);
    EXPECT_EQ(got.triangles.vertices, want.triangles.vertices);
    EXPECT_EQ(got.triangles.tags, want.triangles.tags);
    EXPECT_EQ(got.quadrangles.vertices, want.quadrangles.vertices);
    EXPECT_EQ(got.quadrangles.tags, want.quadrangles.tags);
}

TEST_F(Operations, ConcatenateAppendsAndShifts) {
    quorvane_mesh* a = make(surface_a());
    quorvane_mesh* b = make(surface_b());
    ASSERT_EQ(quorvane_mesh_concatenate(a, b), 0);
    expect_same(qtest::read_surface(a), joined(surface_a(), surface_b()));
    expect_same(qtest::read_surface(b), joined(surface_b(), mesh_data{}));  // the source is untouched

    // An empty source changes nothing.
    quorvane_mesh* empty = make(mesh_data{});
    ASSERT_EQ(quorvane_mesh_concatenate(b, empty), 0);
    expect_same(qtest::read_surface(b), joined(surface_b(), mesh_data{}));

    // With itself: every count doubles, the copy shifted by the old count.
    ASSERT_EQ(quorvane_mesh_concatenate(b, b), 0);
    expect_same(qtest::read_surface(b), joined(surface_b(), surface_b()));

    EXPECT_EQ(quorvane_mesh_concatenate(nullptr, b), -1);
    EXPECT_EQ(quorvane_mesh_concatenate(b, nullptr), -1);

    // The target's store grows as it is extended: out of memory is -5, and
    // the target (deleted by the attempt) leaves nothing behind.
    qtest::alloc_failure_sweep_both([&] {
        // Each attempt needs a fresh target, since a failed append may leave it partly filled.
        quorvane_mesh* target = quorvane_mesh_new_in_memory(ctx.context);
        if (!target) return false;
        quorvane_status status = quorvane_mesh_concatenate(target, b);
        if (status != 0) {
            EXPECT_EQ(status, -5);
        } else {
            // b was doubled above, so the expected content is surface_b twice. Comparing on
            // success shows that no allocation failure was passed over with data lost.
            expect_same(qtest::read_surface(target), joined(surface_b(), surface_b()));
        }
        quorvane_mesh_delete(target);
        return status == 0;
    });
}

TEST_F(Operations, NewConcatenateTakesTheLargerDimension) {
    // The larger dimension belongs to the second source, so simply copying the first one's value
    // would be noticed.
    quorvane_mesh* a = make(surface_a(), 2);
    quorvane_mesh* b = make(surface_b(), 3);
    quorvane_mesh* out = nullptr;
    ASSERT_EQ(quorvane_mesh_new_concatenate(ctx.context, a, b, &out), 0);
    ASSERT_NE(out, nullptr);
    expect_same(qtest::read_surface(out), joined(surface_a(), surface_b()));
    int dimension = 0;
    ASSERT_EQ(quorvane_mesh_get_dimension(out, &dimension), 0);
    EXPECT_EQ(dimension, 3);
    expect_same(qtest::read_surface(a), joined(surface_a(), mesh_data{}));

    // A marker address that is never dereferenced. If it is still there afterwards, the refused
    // calls did not write to the output.
    quorvane_mesh* untouched = reinterpret_cast<quorvane_mesh*>(0x1);
    EXPECT_EQ(quorvane_mesh_new_concatenate(nullptr, a, b, &untouched), -1);
    EXPECT_EQ(quorvane_mesh_new_concatenate(ctx.context, nullptr, b, &untouched), -1);
    EXPECT_EQ(quorvane_mesh_new_concatenate(ctx.context, a, nullptr, &untouched), -1);
    EXPECT_EQ(untouched, reinterpret_cast<quorvane_mesh*>(0x1));
    EXPECT_EQ(quorvane_mesh_new_concatenate(ctx.context, a, b, nullptr), -1);

    qtest::alloc_failure_sweep_both([&] {
        quorvane_mesh* m = nullptr;
        const quorvane_status status = quorvane_mesh_new_concatenate(ctx.context, a, b, &m);
        if (status != 0) {
            EXPECT_EQ(status, -5);
        }
        // Deletes whatever was handed out, whether or not the status reports success.
        if (m) quorvane_mesh_delete(m);
        return status == 0;
    });
}

// A callback mesh announcing huge counts or vertex numbers.
struct huge {
    int vertices = INT_MAX;
    int edge_vertex = 1;
    static int vertex_count(int* n, void* self) {
        *n = static_cast<huge*>(self)->vertices;
        return 0;
    }
    static int edge_count(int* n, void*) {
        *n = 1;
        return 0;
    }
    static int edge(int, int* v, void* self) {
        v[0] = static_cast<huge*>(self)->edge_vertex;
        v[1] = 1;
        return 0;
    }
};

TEST_F(Operations, CountsOrVertexNumbersPastIntMaxChangeNothing) {
    huge h;
    quorvane_mesh* source = quorvane_mesh_new(ctx.context);
    ASSERT_EQ(quorvane_mesh_set_get_vertex_count(source, huge::vertex_count, &h), 0);
    ASSERT_EQ(quorvane_mesh_set_get_edge_count(source, huge::edge_count, nullptr), 0);
    ASSERT_EQ(quorvane_mesh_set_get_edge_vertices(source, huge::edge, &h), 0);
    quorvane_mesh* target = make(surface_a());
    // 4 + INT_MAX vertices cannot be counted in an int. The sum has to be rejected before the
    // target is touched, as the comparison below confirms.
    EXPECT_EQ(quorvane_mesh_concatenate(target, source), -1);
    expect_same(qtest::read_surface(target), joined(surface_a(), mesh_data{}));
    quorvane_mesh* out = reinterpret_cast<quorvane_mesh*>(0x1);
    // Taken just before the call, so that an equal count afterwards shows that the refused
    // operation kept no memory.
    const int64_t live = quorvane_stubs_live_blocks();
    EXPECT_EQ(quorvane_mesh_new_concatenate(ctx.context, target, source, &out), -1);
    EXPECT_EQ(out, reinterpret_cast<quorvane_mesh*>(0x1));
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);

    // Counts that fit, but an edge vertex that shifts past INT_MAX.
    h.vertices = 2;
    h.edge_vertex = INT_MAX - 1;
    EXPECT_EQ(quorvane_mesh_concatenate(target, source), -1);
    expect_same(qtest::read_surface(target), joined(surface_a(), mesh_data{}));
    EXPECT_EQ(quorvane_mesh_new_concatenate(ctx.context, target, source, &out), -1);
    EXPECT_EQ(out, reinterpret_cast<quorvane_mesh*>(0x1));
}

// Refuses each request with a status different from the library's own -1 and -5 seen in these
// tests, so its origin can be recognised when it comes back.
int refuse_tag(int, int*, void*) { return -3; }

TEST_F(Operations, VertexTagStatusesCountOnlyForTheAppendingConcatenation) {
    quorvane_mesh* a = make(surface_a());
    quorvane_mesh* b = make(surface_b());
    ASSERT_EQ(quorvane_mesh_set_get_vertex_tag(b, refuse_tag, nullptr), 0);
    // The new concatenation reads a tag it cannot get as 0.
    quorvane_mesh* out = nullptr;
    // This has to run before the appending call, which stops halfway and leaves a changed.
    ASSERT_EQ(quorvane_mesh_new_concatenate(ctx.context, a, b, &out), 0);
    mesh_data want = joined(surface_a(), surface_b());
    // Indices 0 to 3 are the tags of a, which stay; the three from b start at 4 and become 0.
    for (size_t i = 4; i < want.point_tags.size(); ++i) want.point_tags[i] = 0;
    expect_same(qtest::read_surface(out), want);
    // Appending stops at the refusal, after the first vertex's coordinates.
    EXPECT_EQ(quorvane_mesh_concatenate(a, b), -3);
}

TEST_F(Operations, ExtractSurfaceRenumbersTheUsedVertices) {
    mesh_data d;
    // Vertex 2 is used by nothing and vertex 6 only by the tetrahedron, so the test separates
    // unused vertices from those used outside the surface.
    d.points = {{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {8, 8, 8}};
    d.point_tags = {1, 2, 3, 4, 5, 6};
    d.edges.vertices = {{5, 1}};
    d.edges.tags = {3};
    d.triangles.vertices = {{1, 3, 4}, {4, 5, 1}};
    d.triangles.tags = {7, 8};
    d.quadrangles.vertices = {{1, 3, 4, 5}};
    d.quadrangles.tags = {9};
    d.tetrahedra.vertices = {{1, 3, 4, 6}};
    quorvane_mesh* m = make(d, 2);
    quorvane_mesh* out = nullptr;
    ASSERT_EQ(quorvane_mesh_new_extract_surface_mesh(ctx.context, m, &out), 0);
    ASSERT_NE(out, nullptr);
    // Vertices 2 and 6 are used by no surface element: 1 3 4 5 become 1 2 3 4.
    mesh_data want;
    // Kept vertices stay in their old order, giving the map 1 to 1, 3 to 2, 4 to 3 and 5 to 4.
    // Edge 5-1 thus becomes 4-1, with its direction kept.
    want.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    want.point_tags = {1, 3, 4, 5};
    want.edges.vertices = {{4, 1}};
    want.edges.tags = {3};
    want.triangles.vertices = {{1, 2, 3}, {3, 4, 1}};
    want.triangles.tags = {7, 8};
    want.quadrangles.vertices = {{1, 2, 3, 4}};
    want.quadrangles.tags = {9};
    expect_same(qtest::read_surface(out), want);
    int n = -1, dimension = 0;
    ASSERT_EQ(quorvane_mesh_get_tetrahedron_count(out, &n), 0);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(quorvane_mesh_get_dimension(out, &dimension), 0);
    // The dimension comes from the source, which was made with 2 and not with the default of 3.
    EXPECT_EQ(dimension, 2);

    // Vertices but no surface element: nothing used.
    mesh_data bare;
    bare.points = d.points;
    bare.tetrahedra.vertices = {{1, 3, 4, 6}};
    quorvane_mesh* b = make(bare);
    // An empty surface is a success with an empty mesh, not an error.
    ASSERT_EQ(quorvane_mesh_new_extract_surface_mesh(ctx.context, b, &out), 0);
    ASSERT_EQ(quorvane_mesh_get_vertex_count(out, &n), 0);
    EXPECT_EQ(n, 0);

    qtest::alloc_failure_sweep_both([&] {
        quorvane_mesh* r = nullptr;
        const quorvane_status status = quorvane_mesh_new_extract_surface_mesh(ctx.context, m, &r);
        if (status != 0) {
            EXPECT_EQ(status, -5);
        }
        if (r) quorvane_mesh_delete(r);
        return status == 0;
    });
}

TEST_F(Operations, ExtractSurfaceRefusesVerticesThatDoNotExist) {
    // Three vertices exist, so the valid numbers are 1 to 3; the cases are zero, a negative number
    // and one past the end.
    for (int bad : {0, -3, 7}) {
        mesh_data d;
        d.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        d.edges.vertices = {{1, 2}};
        // The bad number sits in the second triangle, behind a valid edge and a valid triangle, so
        // checking only the first element would not find it.
        d.triangles.vertices = {{1, 2, 3}, {2, bad, 3}};
        quorvane_mesh* m = make(d);
        quorvane_mesh* out = reinterpret_cast<quorvane_mesh*>(0x1);
        const int64_t live = quorvane_stubs_live_blocks();
        EXPECT_EQ(quorvane_mesh_new_extract_surface_mesh(ctx.context, m, &out), -1) << bad;
        // Here the output is set to null. With a null context or mesh, further down, it is left as
        // it was, so callers cannot treat the two kinds of -1 alike.
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(quorvane_stubs_live_blocks(), live) << "no mesh is made";
    }
    quorvane_mesh* m = make(surface_a());
    quorvane_mesh* out = reinterpret_cast<quorvane_mesh*>(0x1);
    EXPECT_EQ(quorvane_mesh_new_extract_surface_mesh(nullptr, m, &out), -1);
    EXPECT_EQ(quorvane_mesh_new_extract_surface_mesh(ctx.context, nullptr, &out), -1);
    EXPECT_EQ(out, reinterpret_cast<quorvane_mesh*>(0x1));
    EXPECT_EQ(quorvane_mesh_new_extract_surface_mesh(ctx.context, m, nullptr), -1);
}

// ---- Modified surface ---------------------------------------------------------------

struct ModifiedSurface : Operations {
    // a is the reference and b the system compared with it: a tag is selected if b knows it and it
    // is not a base tag of a.
    quorvane_tag_system* a = quorvane_tag_system_new(16);
    quorvane_tag_system* b = quorvane_tag_system_new(16);
    // The operation takes the tag systems as plain arguments and they are not attached to a mesh
    // here, so the fixture deletes them itself. This body runs before the base class destroys the
    // context.
    ~ModifiedSurface() override {
        quorvane_tag_system_delete(a);
        quorvane_tag_system_delete(b);
    }
};

// A strip of four triangles over six vertices; edges along its border.
mesh_data strip() {
    mesh_data d;
    d.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    d.point_tags = {1, 1, 2, 2, 3, 3};
    d.triangles.vertices = {{1, 2, 5}, {1, 5, 4}, {2, 3, 6}, {2, 6, 5}};
    d.triangles.tags = {1, 1, 2, 4};
    // Each edge is a side of exactly one triangle: 1-2 of the first, 2-3 and 6-3 of the third, 4-1
    // of the second. A selected edge therefore points to a single neighbour.
    d.edges.vertices = {{1, 2}, {2, 3}, {6, 3}, {4, 1}};
    d.edges.tags = {1, 4, 4, 2};
    return d;
}

TEST_F(ModifiedSurface, SelectsNewAndCompositeTagsWithTheTrianglesBeside) {
    for (int t : {1, 2, 3}) ASSERT_EQ(quorvane_tag_system_add_base_tag(a, t), 0);
    int pair[2] = {1, 2};
    int composite = 0;
    ASSERT_EQ(quorvane_tag_system_get_composite_tag(a, pair, 2, &composite), 0);
    // b knows 1 (a base tag of a), the composite of a, and 4 (unknown to a).
    for (int t : {1, 4}) ASSERT_EQ(quorvane_tag_system_add_base_tag(b, t), 0);
    // The composite's number exists only once a has assigned it. To b it is an ordinary base tag;
    // that it is composite is known only to a.
    ASSERT_EQ(quorvane_tag_system_add_base_tag(b, composite), 0);
    mesh_data d = strip();
    // Replaces tag 2 on edge 4-1, so that one edge is selected for its composite tag and not for a
    // new one.
    d.edges.tags[3] = composite;
    quorvane_mesh* m = make(d);
    quorvane_mesh* out = nullptr;
    ASSERT_EQ(quorvane_mesh_tag_system_get_modified_surface(a, b, m, &out), 0);
    ASSERT_NE(out, nullptr);
    const mesh_data got = qtest::read_surface(out);
    // All vertices are kept, unlike in the surface extraction, so the elements below keep their
    // original vertex numbers.
    EXPECT_EQ(got.points, d.points);
    EXPECT_EQ(got.point_tags, d.point_tags);
    // Edges 2, 3 (tag 4) and 4 (the composite), renumbered from 1.
    EXPECT_EQ(got.edges.vertices, (std::vector<std::array<int, 2>>{{2, 3}, {6, 3}, {4, 1}}));
    // Edge 1-2 is left out because its tag 1 is a base tag in both systems.
    EXPECT_EQ(got.edges.tags, (std::vector<int>{4, 4, composite}));
    // Triangle 4 by its tag; 3 beside 2-3 and 6-3; 2 beside 4-1 (tag 1 kept).
    EXPECT_EQ(got.triangles.vertices, (std::vector<std::array<int, 3>>{{1, 5, 4}, {2, 3, 6}, {2, 6, 5}}));
    // Triangle 1 has tag 1 and touches only the unselected edge 1-2, so it drops out. Triangle 3
    // has tag 2, which b does not know, and comes in purely through its edges.
    EXPECT_EQ(got.triangles.tags, (std::vector<int>{1, 2, 4}));
    expect_same(qtest::read_surface(m), d);  // the mesh itself is unchanged

    qtest::alloc_failure_sweep_both([&] {
        quorvane_mesh* r = nullptr;
        const quorvane_status status = quorvane_mesh_tag_system_get_modified_surface(a, b, m, &r);
        if (status != 0) {
            EXPECT_EQ(status, -5);
        }
        if (r) quorvane_mesh_delete(r);
        return status == 0;
    });
}

TEST_F(ModifiedSurface, NothingSelectedAndTheErrors) {
    // Every tag of b (0 and 1) is a base tag of a: all vertices, nothing else.
    for (int t : {1, 2}) ASSERT_EQ(quorvane_tag_system_add_base_tag(a, t), 0);
    // The strip also uses tags 2 and 4, but b knows neither, so they select nothing even though 4
    // is missing from a as well.
    ASSERT_EQ(quorvane_tag_system_add_base_tag(b, 1), 0);
    quorvane_mesh* m = make(strip());
    quorvane_mesh* out = nullptr;
    ASSERT_EQ(quorvane_mesh_tag_system_get_modified_surface(a, b, m, &out), 0);
    mesh_data got = qtest::read_surface(out);
    EXPECT_EQ(got.points.size(), 6u);
    EXPECT_TRUE(got.edges.vertices.empty());
    EXPECT_TRUE(got.triangles.vertices.empty());

    // Selected edges but no triangles: -5, with the partial mesh.
    mesh_data edges_only = strip();
    edges_only.triangles = {};
    // Once b learns tag 3 below, the last three edges are selected, since a has only 1 and 2; the
    // first keeps the shared tag 1.
    edges_only.edges.tags = {1, 3, 3, 3};
    ASSERT_EQ(quorvane_tag_system_add_base_tag(b, 3), 0);
    quorvane_mesh* e = make(edges_only);
    // Reset so that the non-null check below proves that the failing call itself delivered a mesh.
    out = nullptr;
    EXPECT_EQ(quorvane_mesh_tag_system_get_modified_surface(a, b, e, &out), -5);
    ASSERT_NE(out, nullptr);
    int n = -1;
    ASSERT_EQ(quorvane_mesh_get_edge_count(out, &n), 0);
    // The edges were already written when the missing triangles ended the call, so a caller gets a
    // mesh to delete along with the error status.
    EXPECT_EQ(n, 3);

    quorvane_mesh* untouched = reinterpret_cast<quorvane_mesh*>(0x1);
    EXPECT_EQ(quorvane_mesh_tag_system_get_modified_surface(nullptr, b, m, &untouched), -1);
    EXPECT_EQ(quorvane_mesh_tag_system_get_modified_surface(a, nullptr, m, &untouched), -1);
    EXPECT_EQ(quorvane_mesh_tag_system_get_modified_surface(a, b, nullptr, &untouched), -1);
    // A mesh without a context is refused like a null argument, with the output left alone.
    quorvane_mesh* orphan = quorvane_mesh_new_in_memory(nullptr);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(quorvane_mesh_tag_system_get_modified_surface(a, b, orphan, &untouched), -1);
    EXPECT_EQ(untouched, reinterpret_cast<quorvane_mesh*>(0x1));
    EXPECT_EQ(quorvane_mesh_tag_system_get_modified_surface(a, b, m, nullptr), -1);
    // Made without a context, so the test deletes it explicitly.
    quorvane_mesh_delete(orphan);
}

}  // namespace
