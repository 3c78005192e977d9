// Jacobian validity of curved second-order elements: control coefficients
// against the Jacobian sampled from the Lagrange interpolant (numpy fixture),
// affine and one-edge-curved elements in closed form, the corner and
// four-hexahedra measures and the Lagrange-to-Bezier conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "highorder/element_measure_support.h"
#include "highorder/ho_jacobian.h"

namespace {

using hotest::p2_element;
using hotest::xyz;

// Tests the measures that judge whether a second-order volume element is validly shaped.
// jacobian_coefficients and ratio hide the differences between the four kinds, so one test body
// can run over all of them: the first exposes the control coefficients, the second the single
// number derived from them. Expected values come from determinants, from hand-derived edge
// formulas and from sampled fixtures. Tables inside the tests are indexed in parallel with this
// array, so its order must not change alone.
constexpr hoelem_element_type kVolumeKinds[4] = {HOELEM_TETRAHEDRON, HOELEM_PYRAMID, HOELEM_PRISM,
                                                 HOELEM_HEXAHEDRON};

// Every control coefficient of an element, and the four at vertices 0..3.
struct coefficients {
    std::vector<double> all;
    double corner[4];
};

coefficients jacobian_coefficients(hoelem_element_type kind, p2_element& e) {
    coefficients out{};
    const double* xyz = e.coordinates.data();
    const int32_t* nodes = e.nodes.data();
    if (kind == HOELEM_TETRAHEDRON) {
        // The tetrahedron function takes its ten points by value of position instead of through a
        // node list, so they are gathered in local node order first.
        double block[10][3], c[20];
        for (int i = 0; i < 10; ++i)
            for (int d = 0; d < 3; ++d) block[i][d] = e.at(i)[d];
        hoelem_p2_tet_bezier_coefficients(block, c);
        out.all.assign(c, c + 20);
        for (int g = 0; g < 4; ++g) out.corner[g] = c[g];
    } else if (kind == HOELEM_HEXAHEDRON) {
        double c[6][6][6];
        EXPECT_EQ(hoelem_hex_jacobian_coefficients(xyz, nodes, 2, c), 216);
        // The array is contiguous, so 6 * 6 * 6 = 216 values can be copied as one range; the
        // pyramid's 6 * 6 * 4 = 144 below work the same way.
        out.all.assign(&c[0][0][0], &c[0][0][0] + 216);
        out.corner[0] = c[0][0][0], out.corner[1] = c[5][0][0];
        out.corner[2] = c[5][5][0], out.corner[3] = c[0][5][0];
    } else if (kind == HOELEM_PYRAMID) {
        double c[6][6][4];
        EXPECT_EQ(hoelem_pyramid_jacobian_coefficients(xyz, nodes, 2, c), 144);
        out.all.assign(&c[0][0][0], &c[0][0][0] + 144);
        out.corner[0] = c[0][0][0], out.corner[1] = c[5][0][0];
        out.corner[2] = c[5][5][0], out.corner[3] = c[0][5][0];
    } else {
        double c[5][5][6];
        EXPECT_EQ(hoelem_prism_jacobian_coefficients(xyz, nodes, 2, c), 90);
        // The array has 5 * 5 * 6 = 150 places, but the triangle directions use just the pairs
        // with i1 + i2 <= 4. That is 15 pairs times 6 heights, the 90 checked above. Copying the
        // rest would bring unset values into the minimum and maximum.
        for (int i1 = 0; i1 <= 4; ++i1)
            for (int i2 = 0; i1 + i2 <= 4; ++i2)
                for (int h = 0; h < 6; ++h) out.all.push_back(c[i1][i2][h]);
        // The first two indices count towards vertices 0 and 1, so vertex 2 is where both are 0.
        // Vertex 3 sits above vertex 0, at the last height index.
        out.corner[0] = c[4][0][0], out.corner[1] = c[0][4][0];
        out.corner[2] = c[0][0][0], out.corner[3] = c[4][0][5];
    }
    return out;
}

// Calls the library's own ratio for the kind, independently of jacobian_coefficients, so the tests
// can compare the two. The default branch is the hexahedron.
double ratio(hoelem_element_type kind, p2_element& e) {
    switch (kind) {
        case HOELEM_TETRAHEDRON: {
            double block[10][3];
            for (int i = 0; i < 10; ++i)
                for (int d = 0; d < 3; ++d) block[i][d] = e.at(i)[d];
            return hoelem_p2_tet_bezier_jacobian_ratio(block);
        }
        case HOELEM_PYRAMID: return hoelem_pyramid_jacobian_ratio(e.coordinates.data(), e.nodes.data(), 2);
        case HOELEM_PRISM: return hoelem_prism_jacobian_ratio(e.coordinates.data(), e.nodes.data(), 2);
        default: return hoelem_hex_jacobian_ratio(e.coordinates.data(), e.nodes.data(), 2);
    }
}

// x -> A x + t with det A = `det`.
std::vector<xyz> affine_image(const std::vector<xyz>& v, const double a[3][3]) {
    std::vector<xyz> out;
    for (const xyz& p : v) {
        // Starts from a fixed shift. It drops out of the derivatives, so the expected determinant
        // does not depend on it.
        xyz q{0.3, -1.2, 2.5};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) q[r] += a[r][c] * p[c];
        out.push_back(q);
    }
    return out;
}

// Expansion along the first row. For the matrix of the affine ratio test this is 1.2285 - 0.034 -
// 0.0195 = 1.175, which is positive, so orientation is kept.
double det(const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

TEST(JacobianRatio, AffineElementsHaveAllCoefficientsEqualToTheirDeterminant) {
    const double a[3][3] = {{1.3, 0.2, -0.1}, {0.1, 0.9, 0.3}, {-0.2, 0.15, 1.1}};
    const double expected = det(a);  // J of every unit reference map is 1
    // In the order of kVolumeKinds. The tetrahedron's Jacobian is a cubic, which has 4 * 5 * 6 / 6
    // = 20 Bernstein coefficients.
    const size_t counts[4] = {20, 144, 90, 216};
    for (int k = 0; k < 4; ++k) {
        const hoelem_element_type kind = kVolumeKinds[k];
        SCOPED_TRACE(kind);
        p2_element e = hotest::straight_element(kind, affine_image(hotest::unit_vertices(kind), a));
        const coefficients c = jacobian_coefficients(kind, e);
        ASSERT_EQ(c.all.size(), counts[k]);
        for (double value : c.all) EXPECT_NEAR(value, expected, 1e-12);
        EXPECT_NEAR(ratio(kind, e), 1.0, 1e-13);
    }
}

TEST(JacobianRatio, StraightRightPyramidAndReversedTetrahedron) {
    // A right pyramid's map is affine: every coefficient is its height.
    p2_element pyramid = hotest::straight_element(
        HOELEM_PYRAMID, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 0.7071}});
    for (double value : jacobian_coefficients(HOELEM_PYRAMID, pyramid).all)
        EXPECT_NEAR(value, 0.7071, 1e-13);
    // Negative orientation: all coefficients equal and negative, ratio 1.
    p2_element tet = hotest::straight_element(HOELEM_TETRAHEDRON,
                                              {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}});
    for (double value : jacobian_coefficients(HOELEM_TETRAHEDRON, tet).all)
        EXPECT_NEAR(value, -1.0, 1e-14);
    // The edges from vertex 0 are (0, 1, 0), (1, 0, 0) and (0, 0, 1), with determinant -1, and -1
    // / -1 = 1. The ratio alone therefore does not tell a reversed element from a well-oriented
    // one.
    EXPECT_DOUBLE_EQ(ratio(HOELEM_TETRAHEDRON, tet), 1.0);
}

// Node of edge 0 (vertices 0 and 1) moved by delta times the edge: the
// derivative along the edge runs from 1 + 4 delta to 1 - 4 delta.
TEST(JacobianRatio, EdgeNodeMovedAlongItsEdge) {
    for (const hoelem_element_type kind : kVolumeKinds)
        for (const double delta : {0.1, 0.3}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " delta " << delta);
            p2_element e = hotest::straight_element(kind, hotest::unit_vertices(kind));
            const int node = hoelem_vertex_count(kind);  // the node of edge 0
            // Along the edge the map becomes t + 4 delta t (1 - t), with derivative 1 + 4 delta (1
            // - 2t). For delta 0.1 the ends are 1.4 and 0.6, ratio about 0.43. For 0.3 they are
            // 2.2 and -0.2, so the element folds; the change of sign is at delta 0.25.
            for (int c = 0; c < 3; ++c) e.at(node)[c] += delta * (e.at(1)[c] - e.at(0)[c]);
            const coefficients co = jacobian_coefficients(kind, e);
            EXPECT_NEAR(co.corner[0], 1 + 4 * delta, 1e-13);
            EXPECT_NEAR(co.corner[1], 1 - 4 * delta, 1e-13);
            EXPECT_NEAR(ratio(kind, e), (1 - 4 * delta) / (1 + 4 * delta), 1e-13);
        }
}

TEST(JacobianRatio, BoundsTheJacobianSampledFromTheLagrangeMap) {
    const char* names[4] = {"tetrahedron", "pyramid", "prism", "hexahedron"};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(names[k]);
        std::vector<hotest::oracle_element> elements = hotest::read_jacobian_oracle(names[k]);
        ASSERT_EQ(elements.size(), 200u);
        int folded = 0;
        for (hotest::oracle_element& o : elements) {
            const coefficients c = jacobian_coefficients(kVolumeKinds[k], o.element);
            const double lo = *std::min_element(c.all.begin(), c.all.end());
            const double hi = *std::max_element(c.all.begin(), c.all.end());
            // Makes the tolerance relative for large Jacobians, while the added 1 keeps it from
            // vanishing when the sampled maximum is near 0.
            const double scale = std::fabs(o.sampled_max) + 1.0;
            // Bernstein polynomials are non-negative and sum to one, so the Jacobian stays between
            // the smallest and largest coefficient. The checks are one-sided because the
            // coefficients may lie well outside the sampled range; equality is expected just at
            // the corners.
            EXPECT_LE(lo, o.sampled_min + 1e-12 * scale);
            EXPECT_GE(hi, o.sampled_max - 1e-12 * scale);
            for (int g = 0; g < 4; ++g) EXPECT_NEAR(c.corner[g], o.corner_j[g], 1e-12 * scale);
            EXPECT_NEAR(ratio(kVolumeKinds[k], o.element), lo / hi, 1e-15 * std::fabs(lo / hi) + 1e-15);
            folded += lo <= 0;
        }
        // Elements with and without a coefficient at or below 0 both occur.
        EXPECT_GT(folded, 0);
        EXPECT_LT(folded, 200);
    }
}

TEST(JacobianRatio, FarMovedMidEdgeNodeFoldsTheTetrahedron) {
    // A negative ratio needs a smallest and largest coefficient of opposite sign, so this detects
    // a partly inverted element, unlike the wholly reversed one tested earlier.
    p2_element e = hotest::straight_element(HOELEM_TETRAHEDRON, hotest::unit_vertices(HOELEM_TETRAHEDRON));
    // Node of edge (0, 1) pushed across the opposite face.
    e.at(4)[0] = 0.5, e.at(4)[1] = 0.8, e.at(4)[2] = 0.8;
    EXPECT_LT(ratio(HOELEM_TETRAHEDRON, e), 0.0);
}

TEST(CornerMeasure, CubeShearedAndFoldedHexahedra) {
    std::vector<xyz> v = hotest::unit_vertices(HOELEM_HEXAHEDRON);
    const int32_t list[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The measure gets the eight vertices and no mid-edge nodes, so it sees corner geometry alone.
    // The list counts from 0 to match the flattened coordinates.
    auto measure = [&](const std::vector<xyz>& points) {
        std::vector<double> flat;
        for (const xyz& p : points) flat.insert(flat.end(), p.begin(), p.end());
        return hoelem_corner_jacobian_ratio(HOELEM_HEXAHEDRON, flat.data(), list);
    };
    EXPECT_DOUBLE_EQ(measure(v), 1.0);
    // Top face shifted: a parallelepiped, still one constant Jacobian.
    std::vector<xyz> sheared = v;
    for (int i = 4; i < 8; ++i) sheared[i][0] += 0.4;
    EXPECT_NEAR(measure(sheared), 1.0, 1e-15);
    // Vertex 6 pulled to (0.5, 0.5, 0.2): some edge triples turn negative.
    std::vector<xyz> folded = v;
    folded[6] = {0.2, 0.2, 0.2};
    EXPECT_LT(measure(folded), 0.0);
}

TEST(CornerMeasure, FourHexahedraMeasureOfTheRegularTetrahedron) {
    // Edge length 1: s is the height of the base triangle, whose centroid is at s / 3. The apex is
    // sqrt(1 / 3) from each base vertex horizontally, so its height is sqrt(1 - 1 / 3) = h.
    const double s = std::sqrt(3.0) / 2, h = std::sqrt(2.0 / 3.0);
    p2_element e = hotest::straight_element(
        HOELEM_TETRAHEDRON, {{0, 0, 0}, {1, 0, 0}, {0.5, s, 0}, {0.5, s / 3, h}});
    const double m = hoelem_tet_c3d10m_jacobian(e.coordinates.data(), e.nodes.data());
    // Even the straight regular tetrahedron scores this low, so values of this measure cannot be
    // held against limits meant for the Jacobian ratio.
    EXPECT_NEAR(m, 0.0741, 5e-5);
    // Never above 1, and below 0 for a mid-edge node pushed across the
    // opposite face.
    for (hotest::oracle_element& o : hotest::read_jacobian_oracle("tetrahedron"))
        EXPECT_LE(hoelem_tet_c3d10m_jacobian(o.element.coordinates.data(), o.element.nodes.data()), 1.0);
    e.at(4)[0] = 0.5, e.at(4)[1] = 1.5, e.at(4)[2] = 1.0;
    EXPECT_LT(hoelem_tet_c3d10m_jacobian(e.coordinates.data(), e.nodes.data()), 0.0);
}

TEST(LagrangeToBezier, AffineNodesAreTheirOwnControlPointsAndEdgesFollowTheFormula) {
    const double a[3][3] = {{0.8, 0.3, 0.0}, {-0.2, 1.1, 0.4}, {0.1, 0.0, 0.9}};
    for (const hoelem_element_type kind : kVolumeKinds) {
        SCOPED_TRACE(kind);
        p2_element e = hotest::straight_element(kind, affine_image(hotest::unit_vertices(kind), a));
        // The conversion works in place, so a copy is converted and the element keeps the
        // originals for comparison.
        std::vector<double> points = e.coordinates;
        hoelem_p2_lagrange_to_bezier(kind, 2, points.data());
        for (size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(points[i], e.coordinates[i], 1e-14);
    }
    // A curved hexahedron: the edge nodes become 2m - (a + b)/2; order 3 is
    // left alone.
    p2_element hex = hotest::straight_element(HOELEM_HEXAHEDRON, hotest::unit_vertices(HOELEM_HEXAHEDRON));
    // Edge 0 runs from (0, 0, 0) to (1, 0, 0), so its control point has x = 2 * 0.5 - 0.5 = 0.5
    // and y = 2 * (-0.1) - 0 = -0.2, as checked below.
    hex.at(8)[1] = -0.1;
    hex.at(26)[2] = 0.6;
    std::vector<double> points = hex.coordinates;
    // Taken before the order 2 call changes points, so the order 3 call can be checked for exact
    // equality.
    std::vector<double> untouched = points;
    hoelem_p2_lagrange_to_bezier(HOELEM_HEXAHEDRON, 3, untouched.data());
    EXPECT_EQ(untouched, points);
    hoelem_p2_lagrange_to_bezier(HOELEM_HEXAHEDRON, 2, points.data());
    EXPECT_DOUBLE_EQ(points[3 * 8 + 0], 0.5);
    EXPECT_DOUBLE_EQ(points[3 * 8 + 1], -0.2);
    // Faces (0, 1, 5, 4) and (0, 3, 2, 1) hold edge 0: their nodes get
    // -(-0.2)/2 in y; the centre gets 8 * 0.1 in z, and -(-0.2)/4 - 2 * 0.1/2
    // in y.
    const int face = hoelem_face_node_index(HOELEM_HEXAHEDRON, 2, 2, 0);
    EXPECT_NEAR(points[3 * face + 1], 0.1, 1e-15);
    EXPECT_NEAR(points[3 * 26 + 2], 0.5 + 8 * 0.1, 1e-14);
    // The same value follows from the Lagrange nodes: the middle weighs 2 and an end -1/2 per
    // direction, so an edge node enters the centre with 2 * 1/4 = 1/2, giving 0.5 + 0.5 * (-0.1) =
    // 0.45.
    EXPECT_NEAR(points[3 * 26 + 1], 0.5 + 0.05 - 0.1, 1e-14);
}

TEST(JacobianRatio, OrdersOtherThanTwoAreNotMeasured) {
    p2_element e = hotest::straight_element(HOELEM_HEXAHEDRON, hotest::unit_vertices(HOELEM_HEXAHEDRON));
    // NaN compares unequal even to itself, hence isnan. A caller testing the ratio against a limit
    // with < would get false for such orders, not a failure.
    EXPECT_TRUE(std::isnan(hoelem_hex_jacobian_ratio(e.coordinates.data(), e.nodes.data(), 3)));
    EXPECT_TRUE(std::isnan(hoelem_prism_jacobian_ratio(e.coordinates.data(), e.nodes.data(), 1)));
    EXPECT_TRUE(std::isnan(hoelem_pyramid_jacobian_ratio(e.coordinates.data(), e.nodes.data(), 4)));
}

}  // namespace
