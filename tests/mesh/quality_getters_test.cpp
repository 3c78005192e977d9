// The per-element quality getters on in-memory meshes: reference, scalene,
// degenerate and inverted elements; value orders; the statuses of failing
// callbacks; and a new mesh's default slots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "mesh/element_kinds.h"
#include "mesh/geometry_kernels.h"
#include "mesh_builder.h"
#include "quorvane.h"

namespace {

using getter = quorvane_status (*)(quorvane_mesh*, int, double*);
// The aspect ratio expected for elements without a positive area or volume. Infinity equals
// itself, so it can be compared with EXPECT_EQ.
const double kInf = std::numeric_limits<double>::infinity();
// Full precision, for the angles computed here. The library's factor rests on 3.141593 instead,
// and the two must not be mixed up.
const double kPi = 3.14159265358979323846;

// An angle computed another way than the library does: atan2 of the cross
// product's length and the dot product.
double angle_at(const std::array<double, 3>& p, const std::array<double, 3>& q, const std::array<double, 3>& r) {
    // Both arms start at q, so the middle argument is the corner whose angle is returned, in
    // degrees.
    const double u[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    const double v[3] = {r[0] - q[0], r[1] - q[1], r[2] - q[2]};
    const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // Neither arm needs to be normalised, since atan2 depends on the ratio alone. It gives 0 to
    // 180 degrees and keeps its accuracy near both ends, where acos loses digits.
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) *
           180.0 / kPi;
}

// The dihedral angle of a tetrahedron at edge (a, b): the angle between the
// other two vertices projected onto the plane across the edge, in radians.
double dihedral(const std::array<double, 3>* p, int a, int b) {
    // Collects the two vertices off the edge, which only works when a and b are different numbers
    // from 0 to 3.
    int others[2], k = 0;
    for (int i = 0; i < 4; ++i)
        if (i != a && i != b) others[k++] = i;
    double e[3], len2 = 0;
    for (int i = 0; i < 3; ++i) {
        e[i] = p[b][i] - p[a][i];
        // The edge is not normalised; its squared length is kept for the projection, which
        // therefore needs an edge of non-zero length.
        len2 += e[i] * e[i];
    }
    double w[2][3];
    for (int j = 0; j < 2; ++j) {
        double d[3], t = 0;
        for (int i = 0; i < 3; ++i) {
            d[i] = p[others[j]][i] - p[a][i];
            t += d[i] * e[i];
        }
        // Subtracts the part along the edge, t / len2 times e, and leaves the component across it.
        for (int i = 0; i < 3; ++i) w[j][i] = d[i] - t / len2 * e[i];
    }
    const std::array<double, 3> o{0, 0, 0}, w0{w[0][0], w[0][1], w[0][2]}, w1{w[1][0], w[1][1], w[1][2]};
    // The projected vectors start at the origin, so the origin is the corner. The result in
    // degrees is turned back into radians for library_dihedral.
    return angle_at(w0, o, w1) * kPi / 180.0;
}

// The library's dihedral values keep the factor 180/3.141593 on the angle
// between outward normals, pi - dihedral.
double library_dihedral(double radians) { return 180.0 - (kPi - radians) * 57.29577319531843; }

// Holds a context and one mesh per test. A test either fills an in-memory mesh through build or
// makes an empty callback mesh itself, and then reads single values through `one`.
struct fixture : ::testing::Test {
    qtest::quiet_context ctx;
    quorvane_mesh* mesh = nullptr;
    void build(const qtest::mesh_data& d) {
        mesh = qtest::new_filled_mesh(ctx.context, d);
        ASSERT_NE(mesh, nullptr);
    }
    // For getters that write a single value; the angle getters write three, four or six and would
    // run past v. If a getter writes nothing, -12345 comes back and the comparison in the test
    // fails too.
    double one(getter g, int index = 1) {
        double v = -12345;
        EXPECT_EQ(g(mesh, index, &v), 0);
        return v;
    }
};

using QualityGetters = fixture;

TEST_F(QualityGetters, ReferenceElementsGiveTheirIdealValues) {
    // The height of an equilateral triangle with side 1, the square root of 3 over 2.
    const double h = std::sqrt(0.75);
    qtest::mesh_data d;
    // 1-3 equilateral triangle; 4-7 unit square; 8-11 regular tetrahedron
    // (corners of a cube); 12-19 unit cube.
    d.points = {{0, 0, 0}, {1, 0, 0}, {0.5, h, 0},                                        // 1-3
                {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},                               // 4-7
                {0, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1},                               // 8-11
                {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    d.triangles.vertices = {{1, 2, 3}};
    d.quadrangles.vertices = {{4, 5, 6, 7}};
    // The same four points twice with the last two swapped, which flips the sign of the volume and
    // nothing else about the shape.
    d.tetrahedra.vertices = {{8, 9, 11, 10}, {8, 9, 10, 11}};
    d.hexahedra.vertices = {{12, 13, 14, 15, 16, 17, 18, 19}};
    build(d);

    EXPECT_NEAR(one(quorvane_mesh_get_triangle_area), std::sqrt(3.0) / 4, 1e-15);
    EXPECT_NEAR(one(quorvane_mesh_get_triangle_aspect_ratio), 1.0, 1e-14);
    EXPECT_NEAR(one(quorvane_mesh_get_triangle_inverse_aspect_ratio), 1.0, 1e-14);
    EXPECT_NEAR(one(quorvane_mesh_get_triangle_equiangle_skew), 0.0, 1e-14);
    // Room for six values, so that the same array can serve triangles, quadrangles and tetrahedra.
    double a[6] = {};
    ASSERT_EQ(quorvane_mesh_get_triangle_angles(mesh, 1, a), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], 60.0, 1e-12);

    EXPECT_NEAR(one(quorvane_mesh_get_quadrangle_aspect_ratio), 1.0, 1e-14);
    EXPECT_NEAR(one(quorvane_mesh_get_quadrangle_inverse_aspect_ratio), 1.0, 1e-14);
    // The corners have coordinates 0 and 1, so the arithmetic is exact and no tolerance is needed.
    EXPECT_EQ(one(quorvane_mesh_get_quadrangle_planarity), 1.0);
    EXPECT_EQ(one(quorvane_mesh_get_quadrangle_equiangle_skew), 0.0);
    ASSERT_EQ(quorvane_mesh_get_quadrangle_angles(mesh, 1, a), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], 90.0);

    // The regular tetrahedron, edge sqrt 2, volume 1/3.
    EXPECT_NEAR(one(quorvane_mesh_get_tetrahedron_volume), 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(one(quorvane_mesh_get_tetrahedron_aspect_ratio), 1.0, 1e-14);
    EXPECT_NEAR(one(quorvane_mesh_get_tetrahedron_inverse_aspect_ratio), 1.0, 1e-14);
    EXPECT_NEAR(one(quorvane_mesh_get_tetrahedron_equiangle_skew), 0.0, 1e-14);
    // 70.52879143643896 six times: not the true 70.52877936550931.
    ASSERT_EQ(quorvane_mesh_get_tetrahedron_angles(mesh, 1, a), 0);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a[i], 70.52879143643896, 1e-12);
    // The expected skew is about 1.1e-7 rather than 0, because the angle carries the library's
    // rounded factor. With a tolerance of 1e-12 a plain 0 would fail.
    EXPECT_NEAR(one(quorvane_mesh_get_tetrahedron_diedral_equiangle_skew),
                (70.52879143643896 - 70.5287794) / 109.4712206, 1e-12);
    // Two vertices swapped: inverted, the same angles.
    EXPECT_NEAR(one(quorvane_mesh_get_tetrahedron_volume, 2), -1.0 / 3.0, 1e-15);
    // A negative volume gives infinity and an inverse of 0, not a negative ratio.
    EXPECT_EQ(one(quorvane_mesh_get_tetrahedron_aspect_ratio, 2), kInf);
    EXPECT_EQ(one(quorvane_mesh_get_tetrahedron_inverse_aspect_ratio, 2), 0.0);
    ASSERT_EQ(quorvane_mesh_get_tetrahedron_angles(mesh, 2, a), 0);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a[i], 70.52879143643896, 1e-12);

    EXPECT_NEAR(one(quorvane_mesh_get_hexahedron_aspect_ratio), 1.0, 1e-14);
    EXPECT_NEAR(one(quorvane_mesh_get_hexahedron_inverse_aspect_ratio), 1.0, 1e-14);
    EXPECT_EQ(one(quorvane_mesh_get_hexahedron_planarity), 1.0);
    EXPECT_EQ(one(quorvane_mesh_get_hexahedron_equiangle_skew), 0.0);
}

TEST_F(QualityGetters, AnglesComeInTheirOrderOnScaleneElements) {
    qtest::mesh_data d;
    d.points = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0},                  // 3-4-5 triangle
                {0, 0, 0}, {4, 0, 0}, {3, 2, 0.5}, {0, 1, 0},     // skewed, slightly warped
                {0, 0, 0}, {3, 0.2, 0.1}, {0.4, 2, -0.3}, {0.7, 0.5, 1.9}};  // scalene tetrahedron
    d.triangles.vertices = {{1, 2, 3}};
    d.quadrangles.vertices = {{4, 5, 6, 7}};
    d.tetrahedra.vertices = {{8, 9, 10, 11}};
    build(d);
    // Vertex numbers start at 1 but this array at 0, so vertex 4 of the mesh is p[3] below.
    const auto& p = d.points;

    double a[6] = {};
    ASSERT_EQ(quorvane_mesh_get_triangle_angles(mesh, 1, a), 0);
    // At p1, p2, p0.
    EXPECT_NEAR(a[0], std::atan(0.75) * 180 / kPi, 1e-12);
    EXPECT_NEAR(a[1], std::atan(4.0 / 3.0) * 180 / kPi, 1e-12);
    // The angles are 36.87, 53.13 and 90 degrees. For the skew below, 23.13 / 60 = 0.386 outweighs
    // 30 / 120 = 0.25, so the smallest angle decides.
    EXPECT_NEAR(a[2], 90.0, 1e-12);
    // Skew from those angles: max((90 - 60)/120, (60 - 36.87)/60).
    EXPECT_NEAR(one(quorvane_mesh_get_triangle_equiangle_skew), (60 - a[0]) / 60, 1e-12);

    ASSERT_EQ(quorvane_mesh_get_quadrangle_angles(mesh, 1, a), 0);
    // At p1, p2, p3, p0.
    const double q[4] = {angle_at(p[3], p[4], p[5]), angle_at(p[4], p[5], p[6]), angle_at(p[5], p[6], p[3]),
                         angle_at(p[6], p[3], p[4])};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], q[i], 1e-11) << i;
    // With 90 degrees as the ideal, the skew is the larger of the two relative deviations, above
    // and below.
    const double qmax = std::max({q[0], q[1], q[2], q[3]}), qmin = std::min({q[0], q[1], q[2], q[3]});
    EXPECT_NEAR(one(quorvane_mesh_get_quadrangle_equiangle_skew), std::max((qmax - 90) / 90, (90 - qmin) / 90),
                1e-12);

    ASSERT_EQ(quorvane_mesh_get_tetrahedron_angles(mesh, 1, a), 0);
    // At the edges p0p1, p1p2, p0p2, p1p3, p0p3, p2p3.
    const int edges[6][2] = {{0, 1}, {1, 2}, {0, 2}, {1, 3}, {0, 3}, {2, 3}};
    const std::array<double, 3> t[4] = {p[7], p[8], p[9], p[10]};
    // Start values outside 0 to 180, so that the first angle replaces both.
    double tmax = -1, tmin = 1000;
    for (int i = 0; i < 6; ++i) {
        // The true angle is sent through the library's factor first. The two differ in about the
        // fifth decimal, far more than the tolerance of 1e-10.
        const double expected = library_dihedral(dihedral(t, edges[i][0], edges[i][1]));
        EXPECT_NEAR(a[i], expected, 1e-10) << i;
        tmax = std::max(tmax, expected);
        tmin = std::min(tmin, expected);
    }
    // The skew is measured from the ideal 70.5287794, upwards over the remaining 109.4712206 to
    // 180 and downwards over 70.5287794 to 0.
    EXPECT_NEAR(one(quorvane_mesh_get_tetrahedron_diedral_equiangle_skew),
                std::max((tmax - 70.5287794) / 109.4712206, (70.5287794 - tmin) / 70.5287794), 1e-12);
}

TEST_F(QualityGetters, DegenerateAndCornerCases) {
    qtest::mesh_data d;
    d.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 1}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}};
    d.triangles.vertices = {{1, 2, 3},   // collinear
                            {1, 1, 2},   // a repeated vertex
                            {1, 2, 5}};  // right isosceles
    d.quadrangles.vertices = {{1, 2, 4, 5},   // folded along a diagonal
                              {1, 2, 3, 5}};  // a flat corner triangle
    d.tetrahedra.vertices = {{1, 2, 5, 7},   // the corner tetrahedron
                             {1, 2, 3, 5},   // zero volume: the face 1 2 3 has no area
                             {1, 2, 6, 5}};  // flat, every face with an area
    build(d);
    EXPECT_EQ(one(quorvane_mesh_get_triangle_area, 1), 0.0);
    EXPECT_EQ(one(quorvane_mesh_get_triangle_aspect_ratio, 1), kInf);
    EXPECT_EQ(one(quorvane_mesh_get_triangle_inverse_aspect_ratio, 1), 0.0);
    // The collinear corners have angles of 180, 0 and 0 degrees, and (180 - 60) / 120 = 1 is the
    // worst skew.
    EXPECT_EQ(one(quorvane_mesh_get_triangle_equiangle_skew, 1), 1.0);
    double a[6] = {};
    // The first two corners coincide. Angles come in the order p1, p2, p0, so entries 0 and 2
    // belong to the repeated point, where an edge of no length reads as 90 degrees.
    ASSERT_EQ(quorvane_mesh_get_triangle_angles(mesh, 2, a), 0);
    EXPECT_EQ(a[0], 90.0);  // at the repeated vertex
    EXPECT_EQ(a[1], 0.0);
    EXPECT_EQ(a[2], 90.0);
    EXPECT_EQ(one(quorvane_mesh_get_triangle_aspect_ratio, 2), kInf);
    // Both sides give the same value here: (90 - 60) / 120 and (60 - 45) / 60 are 0.25.
    EXPECT_NEAR(one(quorvane_mesh_get_triangle_equiangle_skew, 3), 0.25, 1e-15);

    // Across the fold from vertex 1 to vertex 4 the normals are (0, -1, 1) and (-1, 0, 1), with a
    // cosine of 1/2; 0.75 is half of 1 plus that cosine.
    EXPECT_NEAR(one(quorvane_mesh_get_quadrangle_planarity, 1), 0.75, 1e-15);
    // Vertices 1, 2 and 3 lie on a line, so the corner at vertex 2 spans no area. That is enough
    // for infinity although the quadrangle as a whole has an area.
    EXPECT_EQ(one(quorvane_mesh_get_quadrangle_aspect_ratio, 2), kInf);
    EXPECT_EQ(one(quorvane_mesh_get_quadrangle_inverse_aspect_ratio, 2), 0.0);

    // The corner tetrahedron: volume 1/6, three right dihedral angles, three
    // of acos(1/sqrt 3); faces of skew 0.25 (right isosceles) and 0.
    EXPECT_NEAR(one(quorvane_mesh_get_tetrahedron_volume, 1), 1.0 / 6.0, 1e-16);
    EXPECT_NEAR(one(quorvane_mesh_get_tetrahedron_equiangle_skew, 1), 0.25, 1e-14);
    // Three right triangles of area 1/2 and one equilateral triangle with side sqrt 2, whose area
    // is sqrt(3) / 2.
    const double f = 1.5 + std::sqrt(3.0) / 2;  // face areas
    // Total face area times the longest edge sqrt 2, over 6 sqrt 6 and the volume 1/6, hence the
    // last factor 6; the result is about 1.366.
    EXPECT_NEAR(one(quorvane_mesh_get_tetrahedron_aspect_ratio, 1), f * std::sqrt(2.0) / (6 * std::sqrt(6.0)) * 6,
                1e-13);
    ASSERT_EQ(quorvane_mesh_get_tetrahedron_angles(mesh, 1, a), 0);
    const double right = library_dihedral(kPi / 2), slanted = library_dihedral(std::acos(1 / std::sqrt(3.0)));
    // The edges follow the order listed in the scalene test. Those starting at p0 lie between two
    // coordinate planes and are right angles; the others border the slanted face, at about 54.74
    // degrees.
    const double expected[6] = {right, slanted, right, slanted, right, slanted};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a[i], expected[i], 1e-12) << i;

    // A zero-area face has a zero normal: its three dihedral angles are the
    // value of a zero cosine.
    EXPECT_EQ(one(quorvane_mesh_get_tetrahedron_volume, 2), 0.0);
    EXPECT_EQ(one(quorvane_mesh_get_tetrahedron_aspect_ratio, 2), kInf);
    EXPECT_EQ(one(quorvane_mesh_get_tetrahedron_inverse_aspect_ratio, 2), 0.0);
    ASSERT_EQ(quorvane_mesh_get_tetrahedron_angles(mesh, 2, a), 0);
    // Slightly more than 90, about 90.00001, because of the rounded factor. Comparing with 90.0
    // would fail.
    const double zero_cosine = 180.0 - std::acos(0.0) * 57.29577319531843;
    // The first three entries belong to the edges p0p1, p1p2 and p0p2, which are the sides of that
    // face.
    EXPECT_EQ(a[0], zero_cosine);  // N1 (p0 p1 p2) is the degenerate face
    EXPECT_EQ(a[1], zero_cosine);
    EXPECT_EQ(a[2], zero_cosine);
    // A flat tetrahedron: dihedral angles of 180 or "0" (the cosine -1
    // through the historical factor).
    ASSERT_EQ(quorvane_mesh_get_tetrahedron_angles(mesh, 3, a), 0);
    int folded = 0;
    for (int i = 0; i < 6; ++i) {
        // A cosine of 1 has the angle 0 and gives exactly 180. A cosine of -1 gives about 0.00002
        // instead of 0, hence the computed value below.
        if (a[i] != 180.0) {
            EXPECT_EQ(a[i], 180.0 - std::acos(-1.0) * 57.29577319531843) << i;
            ++folded;
        }
    }
    // Without this, six values of 180 would pass the loop without the other case being met.
    EXPECT_GT(folded, 0);
}

TEST_F(QualityGetters, TetrahedronAnglesOfNearlyFlatElementsAreNeverNaN) {
    // Four points near a plane: unclamped, the normals' dot products round
    // past 1 for many of them.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    qtest::mesh_data d;
    const int n = 500;
    // The heights stay below 1e-9 while x and y spread over the unit square, which makes the
    // normals of the faces almost parallel.
    for (int i = 0; i < 4 * n; ++i) d.points.push_back({u(rng), u(rng), 1e-9 * u(rng)});
    for (int i = 0; i < n; ++i) d.tetrahedra.vertices.push_back({4 * i + 1, 4 * i + 2, 4 * i + 3, 4 * i + 4});
    build(d);
    for (int i = 1; i <= n; ++i) {
        double a[6];
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_angles(mesh, i, a), 0);
        // acos of a value just outside -1 to 1 is NaN, so this holds only if the cosine is clamped
        // first.
        for (double v : a) ASSERT_FALSE(std::isnan(v)) << i;
        double s = -1;
        // The skew is derived from the same kind of angles and must not pass on a NaN either.
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_diedral_equiangle_skew(mesh, i, &s), 0);
        ASSERT_FALSE(std::isnan(s));
    }
}

// The aspect ratio forms its edge differences once; its value must still be
// the kernels' one, bit for bit.
TEST_F(QualityGetters, TetrahedronAspectRatioIsTheKernelsExpression) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    qtest::mesh_data d;
    const int n = 400;
    // The offset of 100 in x and the small z range bring rounding into the differences, so that an
    // expression evaluated in another way is likely to differ in its last bits.
    for (int i = 0; i < 4 * n; ++i) d.points.push_back({u(rng) + 100, u(rng), u(rng) * 1e-3});
    for (int i = 0; i < n; ++i) d.tetrahedra.vertices.push_back({4 * i + 1, 4 * i + 2, 4 * i + 3, 4 * i + 4});
    build(d);
    int positive = 0;
    for (int i = 0; i < n; ++i) {
        const double* p[4];
        for (int k = 0; k < 4; ++k) p[k] = d.points[4 * i + k].data();
        const double v = geom_tetrahedron_volume(p[0], p[1], p[2], p[3]);
        // The longest of the six edges, taken over all pairs of vertices.
        double lmax = 0;
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) {
                const double dx = p[a][0] - p[b][0], dy = p[a][1] - p[b][1], dz = p[a][2] - p[b][2];
                lmax = std::max(lmax, std::sqrt(dx * dx + dy * dy + dz * dz));
            }
        // The order of the vertices in each call and of the four terms is part of the expectation:
        // floating-point sums can change in the last bit when reordered.
        const double f = geom_triangle_area(p[0], p[2], p[1]) + geom_triangle_area(p[0], p[3], p[2]) +
                         geom_triangle_area(p[0], p[1], p[3]) + geom_triangle_area(p[1], p[2], p[3]);
        // The parentheses matter, since f * lmax * constant may round differently. The constant is
        // 1 / (6 sqrt 6), the divisor used for the corner tetrahedron above.
        const double numerator = f * (lmax * 0.06804138174397717);
        double ar = 0, inverse = 0;
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_aspect_ratio(mesh, i + 1, &ar), 0);
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_inverse_aspect_ratio(mesh, i + 1, &inverse), 0);
        if (v > 0) {
            ++positive;
            EXPECT_EQ(ar, numerator / v) << i;
            // The inverse is its own division and not 1 / ar, which would round twice.
            EXPECT_EQ(inverse, v / numerator) << i;
        } else {
            EXPECT_EQ(ar, kInf);
            EXPECT_EQ(inverse, 0.0);
        }
    }
    // Guards against a sample in which nearly all volumes are negative, where the exact comparison
    // would hardly be made.
    EXPECT_GT(positive, n / 4);
}

TEST_F(QualityGetters, VolumeElementFacesSkewAndPlanarity) {
    // Each base corner is sqrt 0.5 from the centre of the unit square, so an apex at the same
    // height makes the sloping edges sqrt(0.5 + 0.5) = 1.
    const double h = std::sqrt(0.75), apex = std::sqrt(0.5);
    qtest::mesh_data d;
    d.points = {{0, 0, 0}, {1, 0, 0}, {0.5, h, 0}, {0, 0, 1}, {1, 0, 1}, {0.5, h, 1},  // prism 1-6
                {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, apex},        // pyramid 7-11
                {0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 3}, {2, 0, 3}, {2, 1, 3}, {0, 1, 3},
                {0, 0, 0.5}};  // 20: lifts one base corner
    d.prisms.vertices = {{1, 2, 3, 4, 5, 6}};
    d.pyramids.vertices = {{7, 8, 9, 10, 11}, {20, 8, 9, 10, 11}};
    // The second pyramid and the second hexahedron use point 20 in place of one base corner and
    // are otherwise the same as the first ones.
    d.hexahedra.vertices = {{12, 13, 14, 15, 16, 17, 18, 19}, {20, 13, 14, 15, 16, 17, 18, 19}};
    build(d);
    // A right prism on an equilateral triangle with square sides, a pyramid
    // of equilateral triangles on a square: every face ideal.
    EXPECT_NEAR(one(quorvane_mesh_get_prism_equiangle_skew), 0.0, 1e-14);
    EXPECT_NEAR(one(quorvane_mesh_get_prism_planarity), 1.0, 1e-15);
    EXPECT_NEAR(one(quorvane_mesh_get_pyramid_equiangle_skew), 0.0, 1e-14);
    EXPECT_NEAR(one(quorvane_mesh_get_pyramid_planarity), 1.0, 1e-15);
    // The 2 x 1 x 3 box.
    const double s = 4 * (4 + 1 + 9);
    // s is 56, the sum of the squared lengths of the twelve edges, and 6 is the volume: about
    // 1.68. The unit cube has s = 12 and volume 1, which gives exactly the divisor 24 sqrt 3 and
    // so a ratio of 1.
    EXPECT_NEAR(one(quorvane_mesh_get_hexahedron_aspect_ratio), std::pow(s, 1.5) / (24 * std::sqrt(3.0) * 6), 1e-12);
    EXPECT_NEAR(one(quorvane_mesh_get_hexahedron_equiangle_skew), 0.0, 1e-14);
    // One corner lifted by 0.5: the base of the pyramid and the bottom of the
    // hexahedron warp, with the planarity their quadrangle has alone.
    const std::array<double, 3> lifted[4] = {{0, 0, 0.5}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    qtest::mesh_data q;
    q.points = {lifted[0], lifted[1], lifted[2], lifted[3], {0, 0, 0.5}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    q.quadrangles.vertices = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // A second mesh on the same context, made without build so that `mesh` still refers to the one
    // with the volume elements.
    quorvane_mesh* faces = qtest::new_filled_mesh(ctx.context, q);
    double base = 0, bottom = 0, bottom_skew = 0;
    ASSERT_EQ(quorvane_mesh_get_quadrangle_planarity(faces, 1, &base), 0);
    ASSERT_EQ(quorvane_mesh_get_quadrangle_planarity(faces, 2, &bottom), 0);
    ASSERT_EQ(quorvane_mesh_get_quadrangle_equiangle_skew(faces, 2, &bottom_skew), 0);
    // Makes sure that the base is really warped; otherwise the equality below could hold with both
    // values at 1.
    EXPECT_LT(base, 0.99);
    EXPECT_EQ(one(quorvane_mesh_get_pyramid_planarity, 2), base);
    // The lifted corner moves within the planes of the two sides that meet there, so the bottom is
    // the one warped face and decides the value.
    EXPECT_EQ(one(quorvane_mesh_get_hexahedron_planarity, 2), bottom);
    // Not an equality: the sides at the lifted corner are skewed as well and may be worse than the
    // bottom.
    EXPECT_GE(one(quorvane_mesh_get_hexahedron_equiangle_skew, 2), bottom_skew);
    EXPECT_GT(one(quorvane_mesh_get_hexahedron_equiangle_skew, 2), 0.0);
}

// ---- Statuses -----------------------------------------------------------------------

struct failing {
    // Returns whatever number the user data points to and writes no vertices, so a test can change
    // the status without installing the callback again.
    static int vertices(int, int*, void* status) { return *static_cast<int*>(status); }
    static int coordinates(int index, double* xyz, void* status) {
        // Vertex 1 still succeeds, so the failure arrives in the middle of reading an element.
        if (index == 2) return *static_cast<int*>(status);
        xyz[0] = index;
        xyz[1] = 0;
        xyz[2] = 0;
        return 0;
    }
    // Vertices 1..n of an n-vertex element (n in the user data).
    static int vertices_1_to_n(int, int* v, void* n) {
        // Writes just as many numbers as the element has vertices, which keeps it usable for every
        // kind in the table.
        for (int i = 0; i < *static_cast<const int*>(n); ++i) v[i] = i + 1;
        return 0;
    }
};

// Every getter with its element kind's vertex-list installer.
struct getter_row {
    const char* name;
    getter get;
    quorvane_status (*install)(quorvane_mesh*, quorvane_mesh_get_int_item_t, void*);
    // The number of doubles the getter writes; the tests give it arrays of six.
    int values;
    int vertices;
};

// Builds one table row by pasting the getter's name and the element kind into the function names.
// The comma at the end lets rows follow each other in the initialiser.
#define QUALITY_ROW_(name, kind, values) \
    {#name, quorvane_mesh_get_##name, quorvane_mesh_set_get_##kind##_vertices, values, \
     quorvane::element_vertex_count(quorvane::element_kind::kind)},
// The list macro applies the row macro to its entries, so a getter added there is covered by the
// two tests that loop over this table.
const getter_row kGetters[] = {QUORVANE_MESH_QUALITY_GETTERS(QUALITY_ROW_)};
#undef QUALITY_ROW_

TEST_F(QualityGetters, FailingCallbacksStatusIsReturnedAndTheValueUntouched) {
    mesh = quorvane_mesh_new(ctx.context);
    ASSERT_NE(mesh, nullptr);
    // The callbacks hold the address of this variable, so assigning to it changes what they return
    // next.
    int status = -7;
    for (const getter_row& g : kGetters) {
        // Filled with 5 so that any write by a failing getter is noticed.
        double v[6] = {5, 5, 5, 5, 5, 5};
        EXPECT_EQ(g.get(nullptr, 1, v), -1) << g.name;
        EXPECT_EQ(g.get(mesh, 1, nullptr), -1) << g.name;
        // The vertex list fails.
        ASSERT_EQ(g.install(mesh, failing::vertices, &status), 0);
        EXPECT_EQ(g.get(mesh, 1, v), -7) << g.name;
        // The coordinates of the element's second vertex fail.
        ASSERT_EQ(g.install(mesh, failing::vertices_1_to_n, const_cast<int*>(&g.vertices)), 0);
        ASSERT_EQ(quorvane_mesh_set_get_vertex_coordinates(mesh, failing::coordinates, &status), 0);
        // A different number than for the vertex list, which shows that the status now comes from
        // the coordinates.
        status = -3;
        EXPECT_EQ(g.get(mesh, 1, v), -3) << g.name;
        // No callback at all.
        ASSERT_EQ(g.install(mesh, nullptr, nullptr), 0);
        // The coordinate callback is still installed here, so the -1 is due to the empty
        // vertex-list slot.
        EXPECT_EQ(g.get(mesh, 1, v), -1) << g.name;
        for (double x : v) EXPECT_EQ(x, 5.0) << g.name;
        // Puts the state back for the next row, whose first check expects -7 again, and empties
        // the coordinate slot for the last check of this one.
        status = -7;
        ASSERT_EQ(quorvane_mesh_set_get_vertex_coordinates(mesh, nullptr, nullptr), 0);
        // User data is passed as a plain void pointer, hence the cast; the callback only reads the
        // number through it.
        EXPECT_EQ(g.install(mesh, failing::vertices_1_to_n, const_cast<int*>(&g.vertices)), 0);
        EXPECT_EQ(g.get(mesh, 1, v), -1) << g.name;  // the coordinates slot is empty
        for (double x : v) EXPECT_EQ(x, 5.0) << g.name;
    }
}

TEST_F(QualityGetters, IndexOutsideTheElementsIsRefusedByTheStore) {
    qtest::mesh_data d;
    // The eight corners of a unit cube, shared by one element of each kind. Index 1 is therefore
    // the only valid one for any getter.
    d.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 0}};
    d.triangles.vertices = {{1, 2, 3}};
    d.quadrangles.vertices = {{1, 2, 8, 3}};
    d.tetrahedra.vertices = {{1, 2, 3, 4}};
    d.hexahedra.vertices = {{1, 2, 8, 3, 4, 6, 5, 7}};
    d.prisms.vertices = {{1, 2, 3, 4, 6, 7}};
    d.pyramids.vertices = {{1, 2, 8, 3, 4}};
    build(d);
    for (const getter_row& g : kGetters) {
        double v[6] = {5, 5, 5, 5, 5, 5};
        EXPECT_EQ(g.get(mesh, 0, v), -1) << g.name;
        EXPECT_EQ(g.get(mesh, 2, v), -1) << g.name;
        for (double x : v) EXPECT_EQ(x, 5.0) << g.name;
        EXPECT_EQ(g.get(mesh, 1, v), 0) << g.name;
        // None of these unit-size elements has a first value of 5, so a difference proves that the
        // getter wrote it.
        EXPECT_NE(v[0], 5.0) << g.name;
        for (int i = g.values; i < 6; ++i) EXPECT_EQ(v[i], 5.0) << g.name << " writes only its values";
    }
}

// A new mesh's defaults write only the first vertex number (0) and the first
// coordinate: every element reads as coincident points at the origin.
TEST_F(QualityGetters, DefaultSlotsReadAsCoincidentPoints) {
    mesh = quorvane_mesh_new(ctx.context);
    ASSERT_NE(mesh, nullptr);
    // The same value as in the degenerate test, slightly above 90 degrees: normals of no length
    // have a dot product of 0.
    const double zero_cosine = 180.0 - std::acos(0.0) * 57.29577319531843;
    struct expect {
        getter g;
        double v;
    };
    // Edges of no length read as 90 degrees. That is ideal for a quadrangle, skew 0, but (90 - 60)
    // / 120 = 0.25 for a triangle, which prisms, pyramids and tetrahedra inherit from their
    // triangular faces. Planarity 0.5 is half of 1 plus a zero cosine.
    const expect rows[] = {
        {quorvane_mesh_get_triangle_area, 0.0},
        {quorvane_mesh_get_triangle_aspect_ratio, kInf},
        {quorvane_mesh_get_triangle_inverse_aspect_ratio, 0.0},
        {quorvane_mesh_get_triangle_equiangle_skew, 0.25},
        {quorvane_mesh_get_quadrangle_aspect_ratio, kInf},
        {quorvane_mesh_get_quadrangle_inverse_aspect_ratio, 0.0},
        {quorvane_mesh_get_quadrangle_equiangle_skew, 0.0},
        {quorvane_mesh_get_quadrangle_planarity, 0.5},
        {quorvane_mesh_get_tetrahedron_volume, 0.0},
        {quorvane_mesh_get_tetrahedron_aspect_ratio, kInf},
        {quorvane_mesh_get_tetrahedron_inverse_aspect_ratio, 0.0},
        {quorvane_mesh_get_tetrahedron_diedral_equiangle_skew, (zero_cosine - 70.5287794) / 109.4712206},
        {quorvane_mesh_get_tetrahedron_equiangle_skew, 0.25},
        {quorvane_mesh_get_hexahedron_equiangle_skew, 0.0},
        {quorvane_mesh_get_hexahedron_planarity, 0.5},
        {quorvane_mesh_get_prism_equiangle_skew, 0.25},
        {quorvane_mesh_get_prism_planarity, 0.5},
        {quorvane_mesh_get_pyramid_equiangle_skew, 0.25},
        {quorvane_mesh_get_pyramid_planarity, 0.5},
    };
    {
        quorvane_mesh* m = mesh;
        for (const expect& r : rows) {
            double v = 5;
            ASSERT_EQ(r.g(m, 1, &v), 0);
            // Exact comparison works for infinity as well, since it equals itself.
            EXPECT_EQ(v, r.v);
        }
        double a[6] = {};
        ASSERT_EQ(quorvane_mesh_get_triangle_angles(m, 1, a), 0);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], 90.0);
        ASSERT_EQ(quorvane_mesh_get_quadrangle_angles(m, 1, a), 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], 90.0);
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_angles(m, 1, a), 0);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], zero_cosine);
        // All eight points coincide: 0 * 0 / 0.
        double hex = 0;
        ASSERT_EQ(quorvane_mesh_get_hexahedron_aspect_ratio(m, 1, &hex), 0);
        // NaN compares unequal even to itself, so this getter cannot be a row of the table above
        // and is checked on its own.
        EXPECT_TRUE(std::isnan(hex));
    }
}

}  // namespace
