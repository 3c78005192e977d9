// In-memory, copied and derived per-vertex sizemaps, and the store behind them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sizing/sizemap_internal.h"
#include "sizing_test_support.h"
#include "support/alloc_sweep.h"

using sizing_test::logged;

namespace {

// Vertices are numbered from 1, so for four vertices 0 and 5 are the nearest numbers outside the
// range. The stride given at creation decides which accessors a store accepts: the iso pair for 1,
// the aniso pair for 6.
TEST(SizemapStore, RangeStrideAndLiveness) {
    sizemap_store* iso = sizemap_store_new(4, 1);
    sizemap_store* aniso = sizemap_store_new(4, 6);
    ASSERT_NE(iso, nullptr);
    ASSERT_NE(aniso, nullptr);
    double out[6] = {9, 9, 9, 9, 9, 9};
    for (int v : {0, 5}) {
        // Needed from the second round on: the aniso read of the round before left zeros in the
        // buffer, so an iso read that wrote nothing would go unnoticed.
        out[0] = 9;
        EXPECT_EQ(sizemap_store_iso_get(v, out, iso), -1);
        EXPECT_EQ(out[0], 0.0);
        for (double& x : out) x = 9;
        EXPECT_EQ(sizemap_store_aniso_get(v, out, aniso), -1);
        for (double x : out) EXPECT_EQ(x, 0.0);
    }
    const double six[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(sizemap_store_iso_set(2, six, aniso), -1);  // wrong stride
    EXPECT_EQ(sizemap_store_aniso_set(2, six, iso), -1);
    // Reading the vertex after the refused set shows two things at once: a fresh store holds
    // zeros, and a set of the wrong stride changes nothing.
    EXPECT_EQ(sizemap_store_aniso_get(2, out, aniso), 0);
    for (double x : out) EXPECT_EQ(x, 0.0);
    EXPECT_EQ(sizemap_store_aniso_set(2, six, aniso), 0);
    EXPECT_EQ(sizemap_store_aniso_get(2, out, aniso), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], six[i]);
    EXPECT_EQ(sizemap_store_iso_set(4, six + 4, iso), 0);
    EXPECT_EQ(sizemap_store_iso_get(4, out, iso), 0);
    EXPECT_EQ(out[0], 5.0);
    EXPECT_EQ(sizemap_store_iso_get(4, nullptr, iso), -1);
    // A store that is not alive is refused.
    iso->magic = kSizemapStoreDead;
    EXPECT_EQ(sizemap_store_iso_get(4, out, iso), -1);
    EXPECT_EQ(sizemap_store_iso_set(4, six, iso), -1);
    iso->magic = kSizemapStoreAlive;
    sizemap_store_free(iso);
    sizemap_store_free(aniso);
    sizemap_store_free(nullptr);
    // A negative count is refused, while zero gives a real store in which even vertex 1 is out of
    // range.
    EXPECT_EQ(sizemap_store_new(-1, 1), nullptr);
    sizemap_store* empty = sizemap_store_new(0, 6);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(sizemap_store_aniso_get(1, out, empty), -1);
    sizemap_store_free(empty);
}

TEST(SizemapInMemory, MetricsStartAtZeroAndKeepWhatIsSet) {
    logged ctx;
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 10);
    quorvane_sizemap* s = quorvane_sizemap_new_in_memory(mesh, 8);
    ASSERT_NE(s, nullptr);
    double m[6];
    for (int v = 1; v <= 10; ++v) {
        // Refilled for each vertex so that a getter that returned 0 without writing would leave
        // sevens behind and fail the test.
        for (double& x : m) x = 7;
        ASSERT_EQ(quorvane_sizemap_aniso_mesh_vertex_get_metric(s, v, m), 0);
        for (double x : m) EXPECT_EQ(x, 0.0);
    }
    // The set takes the six numbers as they are, without checking that they form a usable metric.
    // The extremes 4e-300 and 6e300 would become 0 and infinity if the store went through float.
    const double metric[6] = {1.5, -2, 3, 4e-300, 5, 6e300};
    EXPECT_EQ(quorvane_sizemap_aniso_mesh_vertex_set_metric(s, 3, metric), 0);
    EXPECT_EQ(quorvane_sizemap_aniso_mesh_vertex_get_metric(s, 3, m), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i], metric[i]);
    EXPECT_EQ(quorvane_sizemap_aniso_mesh_vertex_set_metric(s, 11, metric), -1);
    quorvane_mesh* parent = nullptr;
    quorvane_sizemap_get_parent_mesh(s, &parent);
    EXPECT_EQ(parent, mesh);
    EXPECT_TRUE(ctx.log.messages.empty());

    // A mesh without vertices gives an empty store.
    quorvane_mesh* none = quorvane_mesh_new_in_memory(ctx.context);
    quorvane_sizemap* empty = quorvane_sizemap_new_in_memory(none, 4);
    ASSERT_NE(empty, nullptr);
    double size = 3;
    EXPECT_EQ(quorvane_sizemap_iso_mesh_vertex_get_size(empty, 1, &size), -1);
    EXPECT_EQ(size, 0.0);
}

// These two callbacks give the two ways a vertex count can be bad. A nonzero status is passed on
// as the message code, here -9; a successful call with a negative count has no status of its own
// and is reported as -1.
int failing_count(int* count, void*) {
    *count = 0;
    return -9;
}
int negative_count(int* count, void*) {
    *count = -4;
    return 0;
}

TEST(SizemapInMemory, RefusalsAndTheirMessages) {
    logged ctx;
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 2);
    EXPECT_EQ(quorvane_sizemap_new_in_memory(mesh, 7), nullptr);
    EXPECT_TRUE(ctx.has(-1, "sizemap:new_in_memory : Unsupported sizemap type.\n")) << ctx.dump();
    EXPECT_EQ(quorvane_sizemap_new_in_memory(nullptr, 4), nullptr);
    quorvane_mesh* bad = quorvane_mesh_new(ctx.context);
    quorvane_mesh_set_get_vertex_count(bad, failing_count, nullptr);
    ctx.log.messages.clear();
    EXPECT_EQ(quorvane_sizemap_new_in_memory(bad, 4), nullptr);
    EXPECT_TRUE(ctx.has(-9, "sizemap:new_in_memory : Error accessing associated mesh.\n"));
    // The count comes before the type test.
    EXPECT_EQ(quorvane_sizemap_new_in_memory(bad, 7), nullptr);
    // This call has both faults. The type alone would have given code -1, as it did for the line
    // mesh above, so -9 on the last message proves which test came first.
    EXPECT_EQ(ctx.log.messages.back().code, -9);
    quorvane_mesh_set_get_vertex_count(bad, negative_count, nullptr);
    ctx.log.messages.clear();
    EXPECT_EQ(quorvane_sizemap_new_in_memory(bad, 4), nullptr);
    EXPECT_TRUE(ctx.has(-1, "sizemap:new_in_memory : Error accessing associated mesh.\n"));
}

// Vertices 1 to 4 succeed, so a copy of this sizemap fails when it is already under way and has
// something to release.
int fails_at_five(int vertex, double* out, void*) {
    out[0] = vertex * 0.5;
    return vertex == 5 ? -13 : 0;
}

TEST(SizemapCopy, SnapshotAndFailures) {
    logged ctx;
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 6);
    quorvane_sizemap* source = quorvane_sizemap_new_in_memory(mesh, 4);
    for (int v = 1; v <= 6; ++v) {
        const double h = 1.0 / v;
        quorvane_sizemap_iso_mesh_vertex_set_size(source, v, &h);
    }
    quorvane_sizemap* copy = quorvane_sizemap_new_in_memory_copy(source);
    ASSERT_NE(copy, nullptr);
    const double changed = 42;
    // Changed after the copy was made: the copy must still give 1.0 / 2 for vertex 2, not 42, so
    // it cannot be reading through to its source.
    quorvane_sizemap_iso_mesh_vertex_set_size(source, 2, &changed);
    for (int v = 1; v <= 6; ++v) {
        double h = 0;
        ASSERT_EQ(quorvane_sizemap_iso_mesh_vertex_get_size(copy, v, &h), 0);
        EXPECT_EQ(h, 1.0 / v);
    }
    EXPECT_EQ(quorvane_sizemap_iso_mesh_vertex_set_size(copy, 1, &changed), 0);  // writable

    // A source failing at vertex 5: its status, the message, nothing left.
    quorvane_sizemap* failing = quorvane_sizemap_new(mesh, 4, reinterpret_cast<void*>(fails_at_five), nullptr);
    ctx.log.messages.clear();
    // Counted after the failing source exists, so an equal count afterwards means that whatever
    // the copy allocated before it reached vertex 5 was released.
    const int64_t live = quorvane_stubs_live_blocks();
    EXPECT_EQ(quorvane_sizemap_new_in_memory_copy(failing), nullptr);
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);
    ASSERT_EQ(ctx.log.messages.size(), 1u);
    EXPECT_TRUE(ctx.has(-13, "sizemap:new_in_memory_copy : Unable to get size.\n"));

    quorvane_sizemap* point = quorvane_sizemap_new(ctx.context, 7, reinterpret_cast<void*>(fails_at_five), nullptr);
    EXPECT_EQ(quorvane_sizemap_new_in_memory_copy(point), nullptr);
    EXPECT_TRUE(ctx.has(-1, "sizemap:new_in_memory_copy : Unsupported sizemap type.\n"));
    EXPECT_EQ(quorvane_sizemap_new_in_memory_copy(nullptr), nullptr);
}

// Line mesh vertex v has x = v, so the size expected there is 2v.
int twice_x(const double xyz[3], double* out, void*) {
    out[0] = 2 * xyz[0];
    return 0;
}
// Each component mixes a coordinate with its own index, which exposes swapped or shifted
// components. At vertex 2, which lies at (2, 4, 6), the metric is 2, 5, 8, 5, 8, 11; component 4
// is y + 4 = 8.
int metric_of_point(const double xyz[3], double* out, void*) {
    for (int i = 0; i < 6; ++i) out[i] = xyz[i % 3] + i;
    return 0;
}

TEST(SizemapDerived, EvaluatesThePointSizemapAtEveryVertex) {
    logged ctx;
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 5);
    quorvane_sizemap* point = quorvane_sizemap_new(ctx.context, 7, reinterpret_cast<void*>(twice_x), nullptr);
    quorvane_sizemap* derived = quorvane_sizemap_new_mesh_vertex_from_sizemap_and_mesh(point, mesh);
    ASSERT_NE(derived, nullptr);
    int type = 0;
    quorvane_sizemap_get_type(derived, &type);
    EXPECT_EQ(type, 4);
    for (int v = 1; v <= 5; ++v) {
        double h = 0;
        ASSERT_EQ(quorvane_sizemap_iso_mesh_vertex_get_size(derived, v, &h), 0);
        EXPECT_EQ(h, 2.0 * v);
    }
    for (int v : {0, 6}) {
        double h = 5;
        EXPECT_EQ(quorvane_sizemap_iso_mesh_vertex_get_size(derived, v, &h), -1);
        EXPECT_EQ(h, 0.0);
    }
    quorvane_sizemap* metric = quorvane_sizemap_new(ctx.context, 9, reinterpret_cast<void*>(metric_of_point), nullptr);
    quorvane_sizemap* derived_metric = quorvane_sizemap_new_mesh_vertex_from_sizemap_and_mesh(metric, mesh);
    double m[6];
    ASSERT_EQ(quorvane_sizemap_aniso_mesh_vertex_get_metric(derived_metric, 2, m), 0);
    EXPECT_EQ(m[0], 2.0);
    EXPECT_EQ(m[4], 4.0 + 4);
    // Only point sizemaps derive; a NULL mesh fails.
    quorvane_sizemap* in_memory = quorvane_sizemap_new_in_memory(mesh, 4);
    EXPECT_EQ(quorvane_sizemap_new_mesh_vertex_from_sizemap_and_mesh(in_memory, mesh), nullptr);
    EXPECT_EQ(quorvane_sizemap_new_mesh_vertex_from_sizemap_and_mesh(point, nullptr), nullptr);
    EXPECT_TRUE(ctx.log.messages.empty());
}

// The constructor hands out only the sizemap, so the grid it built is reached as the parent mesh.
// The count starts at 0, which matches no expected grid if nothing is written.
int grid_vertices(quorvane_sizemap* s) {
    quorvane_mesh* grid = nullptr;
    quorvane_sizemap_get_parent_mesh(s, &grid);
    int n = 0;
    quorvane_mesh_get_vertex_count(grid, &n);
    return n;
}

TEST(SizemapDerived, GridOverABox) {
    logged ctx;
    quorvane_sizemap* point = quorvane_sizemap_new(ctx.context, 7, reinterpret_cast<void*>(twice_x), nullptr);
    const double o[3] = {0, 0, 0}, unit[3] = {1, 1, 1}, long_box[3] = {10, 1, 1},
                 flat[3] = {3, 2, 0};
    // Seven is refused and eight, in the first row below, is accepted: the smallest grid has two
    // vertices along each axis.
    EXPECT_EQ(quorvane_sizemap_new_mesh_vertex_from_sizemap(point, o, unit, 7), nullptr);
    struct row {
        const double* max;
        // This is the number asked for, not the number obtained. For the long box, 10 / 0.2154 =
        // 46.4 gives 46 vertices along x and 1 / 0.2154 = 4.6 gives 4 along y and z, so 1000
        // becomes 736. The flat box still gets two layers in z, although its extent there is 0.
        int n;
        int vertices;
    };
    // 1x1x1, n = 8: h = 0.5, 2x2x2; 10x1x1, n = 1000: h = 0.2154..., 46x4x4;
    // flat: h = 1, 3x2x2.
    const row rows[] = {{unit, 8, 8}, {long_box, 1000, 46 * 4 * 4}, {flat, 100, 3 * 2 * 2}};
    for (const row& r : rows) {
        quorvane_sizemap* s = quorvane_sizemap_new_mesh_vertex_from_sizemap(point, o, r.max, r.n);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(grid_vertices(s), r.vertices);
        double h = 0;
        ASSERT_EQ(quorvane_sizemap_iso_mesh_vertex_get_size(s, r.vertices, &h), 0);
        // The comparison is exact, so the last x must be the box's own maximum and not a sum of
        // steps that ends close to it. For the long box the size is 2 * 10 = 20.
        EXPECT_EQ(h, 2 * r.max[0]);  // the last grid vertex is the box's far corner
    }
    const double inf[3] = {INFINITY, 1, 1};
    EXPECT_EQ(quorvane_sizemap_new_mesh_vertex_from_sizemap(point, o, inf, 100), nullptr);
    // The volume is about 1, which looks harmless, but spacing the grid evenly would need some
    // 1e300 vertices along x. The extents have to be tested one axis at a time.
    const double huge[3] = {1e300, 1e-300, 1};
    EXPECT_EQ(quorvane_sizemap_new_mesh_vertex_from_sizemap(point, o, huge, 100), nullptr);
    EXPECT_EQ(quorvane_sizemap_new_mesh_vertex_from_sizemap(nullptr, o, unit, 100), nullptr);
}

// The grid belongs to its sizemap alone: deleting the sizemap frees it and the
// context no longer holds it.
TEST(SizemapDerived, GridDiesWithItsSizemap) {
    quorvane_context* context = quorvane_context_new();
    quorvane_sizemap* point = quorvane_sizemap_new(context, 7, reinterpret_cast<void*>(twice_x), nullptr);
    const int64_t live = quorvane_stubs_live_blocks();
    const double o[3] = {0, 0, 0}, unit[3] = {1, 1, 1};
    quorvane_sizemap* s = quorvane_sizemap_new_mesh_vertex_from_sizemap(point, o, unit, 64);
    ASSERT_NE(s, nullptr);
    quorvane_sizemap_delete(s);
    // Checked while the context is still alive. Once the context is gone too, this count could no
    // longer tell whether the sizemap or the context had released the grid.
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);
    quorvane_context_delete(context);
}

TEST(SizemapMemory, InMemoryCopyAndDerivedConstructorsFailCleanly) {
    quorvane_context* context = quorvane_context_new();
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    quorvane_mesh* mesh = sizing_test::line_mesh(context, 20);
    // The source and the point sizemap are built before the sweep, so the injected failures strike
    // only the three constructors under test.
    quorvane_sizemap* source = quorvane_sizemap_new_in_memory(mesh, 8);
    quorvane_sizemap* point = quorvane_sizemap_new(context, 7, reinterpret_cast<void*>(twice_x), nullptr);
    const double o[3] = {0, 0, 0}, unit[3] = {1, 1, 1};
    qtest::alloc_failure_sweep_both([&] {
        quorvane_sizemap* a = quorvane_sizemap_new_in_memory(mesh, 4);
        quorvane_sizemap* b = quorvane_sizemap_new_in_memory_copy(source);
        quorvane_sizemap* c = quorvane_sizemap_new_mesh_vertex_from_sizemap_and_mesh(point, mesh);
        const bool ok = a && b && c;
        // All three deletes run whatever failed, with null for a constructor that gave nothing, so
        // a partly failed round leaves no blocks behind.
        quorvane_sizemap_delete(a);
        quorvane_sizemap_delete(b);
        quorvane_sizemap_delete(c);
        return ok;
    });
    // The grid variant: a failure after the grid was made leaves the grid with
    // the context, so the sweep counts blocks around a context of its own.
    qtest::alloc_failure_sweep_both([&] {
        quorvane_context* own = quorvane_context_new();
        if (!own) return false;
        quorvane_sizemap* p = quorvane_sizemap_new(own, 7, reinterpret_cast<void*>(twice_x), nullptr);
        quorvane_sizemap* g = p ? quorvane_sizemap_new_mesh_vertex_from_sizemap(p, o, unit, 64) : nullptr;
        // With n = 64 the unit box has h = 0.25 and a grid of 4x4x4, so a sizemap that exists but
        // has an incomplete grid does not count as a success.
        const bool ok = g && grid_vertices(g) == 64;
        // Deleting the context releases the point sizemap, the derived one and any grid left
        // behind, so there are no separate deletes here.
        quorvane_context_delete(own);
        return ok;
    }, /*allow_success_after_failure=*/true);
    quorvane_context_delete(context);
}

}  // namespace
