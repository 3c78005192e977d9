// The geometry kernels on reference, degenerate and inverted elements, with
// values worked out by hand (or by a formula independent of the kernel).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "mesh/geometry_kernels.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kSqrt3 = std::sqrt(3.0);

struct pt {
    double v[3];
    operator const double*() const { return v; }
};

TEST(GeometryKernels, AnglesInDegrees) {
    struct row {
        pt p, q, r;
        double expected;
        double tolerance;
    };
    const row rows[] = {
        {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 90.0, 0.0},          // unit right angle, exactly
        {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, 90.0, 0.0},          // p on q: zero-length side
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 90.0, 0.0},          // everything coincident
        {{1, 0, 0}, {0, 0, 0}, {0.5, std::sqrt(0.75), 0}, 60.0, 1e-12},
        {{1, 0, 0}, {0, 0, 0}, {-3, 0, 0}, 180.0, 0.0},        // straight
        {{2, 0, 0}, {0, 0, 0}, {5, 0, 0}, 0.0, 0.0},           // folded back
        {{1, 1, 0}, {0, 0, 0}, {1, 0, 0}, 45.0, 1e-12},
    };
    for (const row& r : rows) {
        const double a = geom_angle_degrees(r.p, r.q, r.r);
        EXPECT_NEAR(a, r.expected, r.tolerance) << r.expected;
    }
}

TEST(GeometryKernels, AngleOfParallelSidesIsClampedNeverNaN) {
    // u.v / sqrt(|u|^2 |v|^2) rounds above 1 (or below -1) for many parallel
    // pairs; the arc cosine of that would be NaN.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> d(-10.0, 10.0);
    for (int i = 0; i < 2000; ++i) {
        const pt q{{d(rng), d(rng), d(rng)}};
        const double dir[3] = {d(rng), d(rng), d(rng)};
        const double k = d(rng) * 0.37;
        const pt p{{q.v[0] + dir[0], q.v[1] + dir[1], q.v[2] + dir[2]}};
        const pt r{{q.v[0] + k * dir[0], q.v[1] + k * dir[1], q.v[2] + k * dir[2]}};
        const double a = geom_angle_degrees(p, q, r);
        ASSERT_FALSE(std::isnan(a)) << i;
        EXPECT_NEAR(a, k > 0 ? 0.0 : 180.0, 2e-5) << i;
    }
}

TEST(GeometryKernels, TriangleAreaAndNormal) {
    const pt o{{0, 0, 0}}, x{{1, 0, 0}}, y{{0, 1, 0}};
    double n[3] = {7, 7, 7};
    // Counter-clockwise seen from +z: the normal points down.
    EXPECT_EQ(geom_triangle_unit_normal(o, x, y, n), 1.0);
    EXPECT_EQ(n[0], 0.0);
    EXPECT_EQ(n[1], 0.0);
    EXPECT_EQ(n[2], -1.0);
    EXPECT_EQ(geom_triangle_area(o, x, y), 0.5);

    // Collinear points: the zero vector and length 0.
    const pt a{{1, 2, 3}}, b{{2, 4, 6}}, c{{4, 8, 12}};
    n[0] = n[1] = n[2] = 7;
    EXPECT_EQ(geom_triangle_unit_normal(a, b, c, n), 0.0);
    EXPECT_EQ(n[0], 0.0);
    EXPECT_EQ(n[1], 0.0);
    EXPECT_EQ(n[2], 0.0);
    EXPECT_EQ(geom_triangle_area(a, b, c), 0.0);

    // A 3-4-5 triangle tilted out of every plane: the returned length is twice
    // the area, the normal is unit and orthogonal to both sides.
    const pt p{{1, 1, 1}}, q{{1 + 3.0 * 0.6, 1 + 3.0 * 0.8, 1}}, r{{1, 1, 5}};
    const double len = geom_triangle_unit_normal(p, q, r, n);
    EXPECT_NEAR(len, 12.0, 1e-12);
    EXPECT_NEAR(geom_triangle_area(p, q, r), 6.0, 1e-12);
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-15);
    EXPECT_NEAR(n[0] * 1.8 + n[1] * 2.4, 0.0, 1e-15);
    EXPECT_NEAR(n[2], 0.0, 1e-15);
    // (r - p) x (q - p) = (0, 0, 4) x (1.8, 2.4, 0) = (-9.6, 7.2, 0) / 12.
    EXPECT_NEAR(n[0], -0.8, 1e-15);
    EXPECT_NEAR(n[1], 0.6, 1e-15);
}

TEST(GeometryKernels, SmallTriangleFarFromOriginKeepsItsArea) {
    // Legs of 2^-10 at (1e6, 1e6, 1e6): every coordinate and difference is
    // exact, so the area is exactly 2^-21. Summing cross products of the
    // absolute coordinates instead loses about 7 digits.
    const double h = std::ldexp(1.0, -10);
    const pt p{{1e6, 1e6, 1e6}}, q{{1e6 + h, 1e6, 1e6}}, r{{1e6, 1e6 + h, 1e6}};
    EXPECT_EQ(geom_triangle_area(p, q, r), std::ldexp(1.0, -21));
    EXPECT_NEAR(geom_triangle_aspect_ratio(p, q, r), std::sqrt(2.0) * (2 + std::sqrt(2.0)) / (4 * kSqrt3 * 0.5), 1e-12);
    double n[3];
    EXPECT_EQ(geom_triangle_unit_normal(p, q, r, n), std::ldexp(1.0, -20));
    EXPECT_EQ(n[2], -1.0);
}

TEST(GeometryKernels, TetrahedronVolumeSign) {
    const pt o{{0, 0, 0}}, x{{1, 0, 0}}, y{{0, 1, 0}}, z{{0, 0, 1}};
    EXPECT_EQ(geom_tetrahedron_volume(o, x, y, z), 0.16666666666666666);
    EXPECT_EQ(geom_tetrahedron_volume(o, x, z, y), -0.16666666666666666);
    EXPECT_EQ(geom_tetrahedron_volume(o, x, y, pt{{3, 3, 0}}), 0.0);  // flat
    // Integer coordinates: the determinant is exact, the volume det / 6.
    const pt a{{2, -1, 5}}, b{{7, 3, 4}}, c{{-2, 6, 1}}, d{{0, 0, 9}};
    // Columns b - a, c - a, d - a, expanded along the first row.
    const double m[3][3] = {{5, -4, -2}, {4, 7, 1}, {-1, -4, 4}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    EXPECT_EQ(geom_tetrahedron_volume(a, b, c, d), det * 0.16666666666666666);
    EXPECT_EQ(geom_tetrahedron_volume(b, a, c, d), -det * 0.16666666666666666);
}

TEST(GeometryKernels, TriangleAspectRatioAndSkew) {
    const pt o{{0, 0, 0}}, x{{1, 0, 0}}, y{{0, 1, 0}};
    const pt e{{0.5, std::sqrt(0.75), 0}};
    EXPECT_NEAR(geom_triangle_aspect_ratio(o, x, e), 1.0, 1e-14);
    EXPECT_NEAR(geom_triangle_equiangle_skew(o, x, e), 0.0, 1e-14);
    // Right isosceles: longest side sqrt 2, perimeter 2 + sqrt 2, area 1/2;
    // angles 90, 45, 45 give max(30/120, 15/60) = 0.25.
    const double ar = std::sqrt(2.0) * (2 + std::sqrt(2.0)) / (4 * kSqrt3 * 0.5);
    EXPECT_NEAR(geom_triangle_aspect_ratio(o, x, y), ar, 1e-14);
    EXPECT_NEAR(geom_triangle_equiangle_skew(o, x, y), 0.25, 1e-14);
    EXPECT_NEAR(geom_triangle_equiangle_skew(x, y, o), 0.25, 1e-14);
    // Degenerate: +inf; skew at its maximum (collinear: 180 and 0; coincident
    // corner: a zero side makes 90, 0 and 90), clamped to 1.
    EXPECT_EQ(geom_triangle_aspect_ratio(o, x, pt{{2, 0, 0}}), kInf);
    EXPECT_EQ(geom_triangle_aspect_ratio(o, o, x), kInf);
    EXPECT_EQ(geom_triangle_aspect_ratio(o, o, o), kInf);
    EXPECT_EQ(geom_triangle_equiangle_skew(o, x, pt{{2, 0, 0}}), 1.0);
    EXPECT_EQ(geom_triangle_equiangle_skew(o, o, x), 1.0);
    // The skew is a property of the shape, not of the vertex order.
    const pt s1{{0.3, 0.1, -2}}, s2{{4, 0.5, 1}}, s3{{1, 3, 0.25}};
    const double k = geom_triangle_equiangle_skew(s1, s2, s3);
    EXPECT_GT(k, 0.0);
    EXPECT_LT(k, 1.0);
    EXPECT_NEAR(geom_triangle_equiangle_skew(s3, s1, s2), k, 1e-14);
    EXPECT_NEAR(geom_triangle_equiangle_skew(s2, s1, s3), k, 1e-14);
}

TEST(GeometryKernels, QuadrangleSkewAndPlanarity) {
    const pt a{{0, 0, 0}}, b{{1, 0, 0}}, c{{1, 1, 0}}, d{{0, 1, 0}};
    EXPECT_NEAR(geom_quadrangle_equiangle_skew(a, b, c, d), 0.0, 1e-14);
    EXPECT_EQ(geom_quadrangle_planarity(a, b, c, d), 1.0);
    // Folded along a diagonal: split p-r gives (1 + 1/2) / 2, split q-s
    // (1 + 1/sqrt 3) / 2; the worse is kept.
    EXPECT_NEAR(geom_quadrangle_planarity(a, b, pt{{1, 1, 1}}, d), 0.75, 1e-15);
    // Unit rhombus of angles 60 and 120: max(30/90, 30/90).
    const pt r1{{0, 0, 0}}, r2{{1, 0, 0}}, r3{{1.5, std::sqrt(0.75), 0}}, r4{{0.5, std::sqrt(0.75), 0}};
    EXPECT_NEAR(geom_quadrangle_equiangle_skew(r1, r2, r3, r4), 1.0 / 3.0, 1e-14);
    EXPECT_NEAR(geom_quadrangle_planarity(r1, r2, r3, r4), 1.0, 1e-15);
    // A repeated vertex makes one triangle of each split degenerate: 0.5.
    EXPECT_EQ(geom_quadrangle_planarity(a, b, c, c), 0.5);
    // Each split's triangles perpendicular: (a, b, c) in z = 0 against
    // (a, c, e) in x = y, and (a, b, e) in y = 0 against (b, c, e).
    const pt e{{0, 0, 1}};
    EXPECT_NEAR(geom_quadrangle_planarity(a, b, c, e), 0.5, 1e-15);
    // A bow tie (self-crossing): one split's triangles face opposite ways.
    EXPECT_NEAR(geom_quadrangle_planarity(a, b, d, c), 0.0, 1e-15);
    // A zero side: angles 90 (the zero side), 45, 90, 90 give 45/90.
    EXPECT_NEAR(geom_quadrangle_equiangle_skew(a, a, c, d), 0.5, 1e-14);
    // Collinear corners: 180, 180, 0, 0.
    EXPECT_EQ(geom_quadrangle_equiangle_skew(a, b, pt{{2, 0, 0}}, pt{{3, 0, 0}}), 1.0);
}

// 24 doubles of the box [0,a] x [0,b] x [0,c] in local order.
void box(double a, double b, double c, double* p) {
    const double corners[8][3] = {{0, 0, 0}, {a, 0, 0}, {a, b, 0}, {0, b, 0},
                                  {0, 0, c}, {a, 0, c}, {a, b, c}, {0, b, c}};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) p[3 * i + k] = corners[i][k];
}

TEST(GeometryKernels, HexahedronAspectRatio) {
    double p[24];
    box(1, 1, 1, p);
    EXPECT_NEAR(geom_hexahedron_aspect_ratio(p), 1.0, 1e-14);
    EXPECT_NEAR(geom_hexahedron_inverse_aspect_ratio(p), 1.0, 1e-14);
    // Boxes: S = 4(a^2 + b^2 + c^2), smallest tetrahedron abc/6.
    const double boxes[][3] = {{2, 1, 1}, {0.5, 3, 7}, {1e-3, 1, 1e3}, {3, 3, 0.01}};
    for (const auto& bx : boxes) {
        box(bx[0], bx[1], bx[2], p);
        const double s = 4 * (bx[0] * bx[0] + bx[1] * bx[1] + bx[2] * bx[2]);
        const double expected = std::pow(s, 1.5) / (24 * kSqrt3 * bx[0] * bx[1] * bx[2]);
        EXPECT_NEAR(geom_hexahedron_aspect_ratio(p) / expected, 1.0, 1e-13) << bx[0] << " " << bx[1];
        EXPECT_NEAR(geom_hexahedron_inverse_aspect_ratio(p) * expected, 1.0, 1e-13);
    }
    // Mirrored (faces swapped): every corner tetrahedron is negative.
    box(1, 1, 1, p);
    double m[24];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            m[3 * i + k] = p[3 * (i + 4) + k];
            m[3 * (i + 4) + k] = p[3 * i + k];
        }
    EXPECT_NEAR(geom_hexahedron_aspect_ratio(m), -0.5, 1e-14);  // Vmin is the central -1/3
    EXPECT_NEAR(geom_hexahedron_inverse_aspect_ratio(m), -2.0, 1e-14);
    // Top face collapsed onto the bottom one: Vmin = 0.
    box(1, 1, 0, p);
    EXPECT_EQ(geom_hexahedron_aspect_ratio(p), kInf);
    EXPECT_EQ(geom_hexahedron_inverse_aspect_ratio(p), 0.0);
    // One corner pulled inside past a diagonal plane: a negative corner
    // tetrahedron makes the ratio negative, though most of the cell is fine.
    box(1, 1, 1, p);
    p[3 * 6 + 0] = 0.2;
    p[3 * 6 + 1] = 0.2;
    p[3 * 6 + 2] = 0.2;
    EXPECT_LT(geom_hexahedron_aspect_ratio(p), 0.0);
}

}  // namespace
