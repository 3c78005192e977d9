// The tetrahedral box grid: numbering, the six tetrahedra of a cell, their
// orientation and the volume they fill.
#include <gtest/gtest.h>

#include <cmath>

#include "quorvane/context.h"
#include "quorvane/mesh.h"
#include "quorvane/mesh_copy.h"
#include "quorvane_stubs_test_hooks.h"
#include "support/alloc_sweep.h"

namespace {

// (p1 - p0) x (p2 - p0) . (p3 - p0) of tetrahedron t.
double triple_product(quorvane_mesh* mesh, int t) {
    // The vertex numbers are 1-based and go straight into the coordinate getter. The checks here
    // are EXPECT because gtest's ASSERT macros return from the function without a value, which one
    // returning a double cannot do.
    int v[4];
    EXPECT_EQ(quorvane_mesh_get_tetrahedron_vertices(mesh, t, v), 0);
    double p[4][3];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(mesh, v[i], p[i]), 0);
    double a[3], b[3], c[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = p[1][k] - p[0][k];
        b[k] = p[2][k] - p[0][k];
        c[k] = p[3][k] - p[0][k];
    }
    // This is six times the signed volume. For tetrahedron 1 5 6 8 of the unit cell the edges are
    // (1,0,0), (1,0,1) and (1,1,1); the cross product of the first two is (0,-1,0), so the result
    // is -1.
    return (a[1] * b[2] - a[2] * b[1]) * c[0] + (a[2] * b[0] - a[0] * b[2]) * c[1] +
           (a[0] * b[1] - a[1] * b[0]) * c[2];
}

struct TetraGrid : ::testing::Test {
    quorvane_context* context = quorvane_context_new();
    ~TetraGrid() override { quorvane_context_delete(context); }
};

TEST_F(TetraGrid, SingleCellOfTheUnitBox) {
    const double min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
    // The sizes count points, not cells: two points on each axis make one cell.
    quorvane_mesh* mesh = quorvane_mesh_new_tetra_grid(context, min, max, 2, 2, 2);
    ASSERT_NE(mesh, nullptr);
    int count = 0;
    ASSERT_EQ(quorvane_mesh_get_vertex_count(mesh, &count), 0);
    EXPECT_EQ(count, 8);
    // z runs fastest, then y, then x.
    const double expected[8][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1},
                                   {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
    // Coordinates are compared exactly, so both ends of the box must come out without rounding
    // error.
    for (int v = 1; v <= 8; ++v) {
        double xyz[3];
        ASSERT_EQ(quorvane_mesh_get_vertex_coordinates(mesh, v, xyz), 0);
        EXPECT_EQ(xyz[0], expected[v - 1][0]) << v;
        EXPECT_EQ(xyz[1], expected[v - 1][1]) << v;
        EXPECT_EQ(xyz[2], expected[v - 1][2]) << v;
    }
    ASSERT_EQ(quorvane_mesh_get_tetrahedron_count(mesh, &count), 0);
    ASSERT_EQ(count, 6);
    // All six contain vertices 1 and 8, the ends of the cell's main diagonal, and the other six
    // corners form a ring around it. The order inside each row is compared too, since it fixes the
    // orientation.
    const int tetrahedra[6][4] = {{1, 5, 6, 8}, {1, 6, 2, 8}, {1, 4, 3, 8},
                                  {1, 2, 4, 8}, {1, 8, 3, 7}, {1, 5, 8, 7}};
    for (int t = 1; t <= 6; ++t) {
        int v[4];
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_vertices(mesh, t, v), 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], tetrahedra[t - 1][i]) << t;
        // A value of -1 is a volume of 1/6, so the six together have the volume of the unit cube.
        EXPECT_DOUBLE_EQ(triple_product(mesh, t), -1.0) << t;
    }
    // Nothing else is set, and the mesh is an ordinary mesh of the context.
    int tag = -1;
    // The tag starts at -1, so reading 0 shows that the getter wrote it.
    EXPECT_EQ(quorvane_mesh_get_tetrahedron_tag(mesh, 1, &tag), 0);
    EXPECT_EQ(tag, 0);
    ASSERT_EQ(quorvane_mesh_get_triangle_count(mesh, &count), 0);
    EXPECT_EQ(count, 0);
    quorvane_context* owner = nullptr;
    EXPECT_EQ(quorvane_mesh_get_context(mesh, &owner), 0);
    EXPECT_EQ(owner, context);
}

TEST_F(TetraGrid, TetrahedraFillTheBoxWithOneOrientation) {
    // Extents and point counts differ on every axis, so mixing up two axes changes the results.
    // The steps are 4/3, 0.75 and 0.5.
    const double min[3] = {-1, 0, 2}, max[3] = {3, 1.5, 4};
    const int nx = 4, ny = 3, nz = 5;
    quorvane_mesh* mesh = quorvane_mesh_new_tetra_grid(context, min, max, nx, ny, nz);
    ASSERT_NE(mesh, nullptr);
    int vertices = 0, tetrahedra = 0;
    ASSERT_EQ(quorvane_mesh_get_vertex_count(mesh, &vertices), 0);
    ASSERT_EQ(quorvane_mesh_get_tetrahedron_count(mesh, &tetrahedra), 0);
    EXPECT_EQ(vertices, nx * ny * nz);
    EXPECT_EQ(tetrahedra, 6 * (nx - 1) * (ny - 1) * (nz - 1));
    // Vertex (i, j, k) is number 1 + k + nz (j + ny i).
    double xyz[3];
    // This is vertex (1, 2, 3), number 1 + 3 + 5 * (2 + 3) = 29, expected at x = -1 + 4/3, y = 2 *
    // 0.75 and z = 2 + 3 * 0.5.
    ASSERT_EQ(quorvane_mesh_get_vertex_coordinates(mesh, 1 + 3 + nz * (2 + ny * 1), xyz), 0);
    EXPECT_NEAR(xyz[0], 1.0 / 3.0, 1e-15);
    EXPECT_DOUBLE_EQ(xyz[1], 1.5);
    EXPECT_DOUBLE_EQ(xyz[2], 3.5);
    ASSERT_EQ(quorvane_mesh_get_vertex_coordinates(mesh, vertices, xyz), 0);
    EXPECT_DOUBLE_EQ(xyz[0], 3.0);
    EXPECT_DOUBLE_EQ(xyz[1], 1.5);
    EXPECT_DOUBLE_EQ(xyz[2], 4.0);
    double volume = 0.0;
    for (int t = 1; t <= tetrahedra; ++t) {
        const double product = triple_product(mesh, t);
        // The sign is checked for each tetrahedron because the sum below takes absolute values and
        // would hide an inverted one. Each of the 144 should add 0.5 / 6, giving 12.
        EXPECT_LT(product, 0.0) << t;
        volume += std::fabs(product) / 6.0;
    }
    EXPECT_NEAR(volume, 4.0 * 1.5 * 2.0, 1e-12);
}

TEST_F(TetraGrid, RefusedSizes) {
    const double min[3] = {0, 0, 0}, max[3] = {1, 1, 1};
    // Counted once the fixture's context exists, so a refused call that keeps any block of its own
    // shows up as a difference.
    const int64_t live = quorvane_stubs_live_blocks();
    // Too few points on an axis; more vertices than an int can number; and
    // vertices that fit with tetrahedra that do not (6 x 999^3).
    const int sizes[][3] = {{1, 2, 2}, {2, 1, 2}, {2, 2, 1}, {0, 5, 5},
                            {2000, 2000, 2000}, {65536, 65536, 2}, {1000, 1000, 1000}};
    // In the last three rows 2000^3 is 8e9; 65536 * 65536 * 2 is 2^33, which would wrap to 0 in
    // 32-bit arithmetic; and 1000^3 vertices fit in an int while 5982017994 tetrahedra do not.
    for (const auto& n : sizes) {
        EXPECT_EQ(quorvane_mesh_new_tetra_grid(context, min, max, n[0], n[1], n[2]), nullptr)
            << n[0] << " " << n[1] << " " << n[2];
        EXPECT_EQ(quorvane_stubs_live_blocks(), live);
    }
}

TEST_F(TetraGrid, UnderAllocationFailure) {
    const double min[3] = {0, 0, 0}, max[3] = {1, 2, 3};
    // The returned bool tells the sweep whether the grid was built. After a failed build the
    // delete receives null, which it has to accept.
    qtest::alloc_failure_sweep_both([&] {
        quorvane_mesh* mesh = quorvane_mesh_new_tetra_grid(context, min, max, 3, 2, 2);
        quorvane_mesh_delete(mesh);
        return mesh != nullptr;
    });
}

}  // namespace
