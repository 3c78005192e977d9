// Element measures: straight and curved volumes, face areas and the quality
// of each kind in both modes; the lattice cuts tile their elements; curved
// tetrahedron volumes agree with VTK's vtkCellSizeFilter.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "highorder/element_measure_support.h"
#include "highorder/ho_jacobian.h"
#include "highorder/ho_quality.h"

namespace {

using hotest::p2_element;
using hotest::xyz;

constexpr hoelem_element_type kVolumeKinds[4] = {HOELEM_TETRAHEDRON, HOELEM_PYRAMID, HOELEM_PRISM,
                                                 HOELEM_HEXAHEDRON};
// The same value a new session holds as its jacobian_threshold, as NewSessionDefaults shows. It is
// so small that in practice any positive ratio passes it.
constexpr double kThreshold = 2.2250738585072014e-308;

// Tetrahedra have to go through their own function: hoelem_volume_quality answers 0 for that kind,
// as a later test checks. The final 0 leaves the four-hexahedra measure switched off.
double quality(hoelem_element_type kind, int mode, p2_element& e, double threshold = kThreshold) {
    if (kind == HOELEM_TETRAHEDRON)
        return hoelem_tet_quality(mode, e.coordinates.data(), e.nodes.data(), threshold, 0);
    return hoelem_volume_quality(kind, 2, mode, e.coordinates.data(), e.nodes.data(), threshold);
}

std::vector<xyz> reference_vertices(hoelem_element_type kind) {
    // All edges of these elements have length 1. The tetrahedron's apex stands over the base
    // centroid (0.5, s / 3) at height sqrt(2/3), which makes it regular, and the vertex order
    // gives each element a positive volume.
    const double s = std::sqrt(3.0) / 2;
    switch (kind) {
        case HOELEM_TETRAHEDRON:
            return {{0, 0, 0}, {1, 0, 0}, {0.5, s, 0}, {0.5, s / 3, std::sqrt(2.0 / 3.0)}};
        case HOELEM_PYRAMID:
            return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, std::sqrt(0.5)}};
        case HOELEM_PRISM: return {{0, 0, 0}, {1, 0, 0}, {0.5, s, 0}, {0, 0, 1}, {1, 0, 1}, {0.5, s, 1}};
        default: return hotest::unit_vertices(HOELEM_HEXAHEDRON);
    }
}

TEST(ElementQuality, ReferenceElementsInBothModes) {
    // The pyramid of unit edges: (9 + 3 sqrt 3) (sqrt 2 / 6) / (1 + sqrt 3).
    const double pyramid = std::sqrt(6.0) / 2;
    // The quality is scaled so that the regular tetrahedron, the prism and the cube give 1. The
    // pyramid with unit edges exceeds that and reaches sqrt(6) / 2, which is why the quality table
    // counts a perfect pyramid in class 0.
    for (const hoelem_element_type kind : kVolumeKinds)
        for (const int mode : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " mode " << mode);
            p2_element e = hotest::straight_element(kind, reference_vertices(kind));
            EXPECT_NEAR(quality(kind, mode, e), kind == HOELEM_PYRAMID ? pyramid : 1.0, 1e-14);
        }
    EXPECT_NEAR(std::sqrt(6.0) / 2, 1.2247, 1e-4);
}

TEST(ElementQuality, ReversedInvalidDegenerateAndOtherModes) {
    // Reversed regular tetrahedron: both volumes negative, J = 1.
    std::vector<xyz> v = reference_vertices(HOELEM_TETRAHEDRON);
    // Swapping two vertices turns the element inside out without changing its shape. The ratio of
    // two negative volumes is positive and passes the threshold, so mode 0 gives -1 here and not
    // 0.
    std::swap(v[1], v[2]);
    p2_element reversed = hotest::straight_element(HOELEM_TETRAHEDRON, v);
    EXPECT_NEAR(quality(HOELEM_TETRAHEDRON, 0, reversed), -1.0, 1e-14);
    EXPECT_NEAR(quality(HOELEM_TETRAHEDRON, 1, reversed), -1.0, 1e-14);
    for (const hoelem_element_type kind : kVolumeKinds) {
        SCOPED_TRACE(kind);
        p2_element e = hotest::straight_element(kind, reference_vertices(kind));
        EXPECT_EQ(quality(kind, 2, e), -1.0);
        EXPECT_EQ(quality(kind, -1, e), -1.0);
        // Folded by its first edge node (ratio below 0): quality 0 in mode 0.
        const int node = hoelem_vertex_count(kind);
        // The node starts at the middle of a unit edge along x, and 0.4 of the edge moves it from
        // 0.5 to 0.9, far enough to fold the element. The 0.1 used for the valid element below
        // moves it to 0.6, which lowers the ratio but keeps it positive.
        for (int c = 0; c < 3; ++c) e.at(node)[c] += 0.4 * (e.at(1)[c] - e.at(0)[c]);
        EXPECT_EQ(quality(kind, 0, e), 0.0);
        // A threshold above the ratio of a valid element zeroes it too.
        p2_element valid = hotest::straight_element(kind, reference_vertices(kind));
        for (int c = 0; c < 3; ++c) valid.at(node)[c] += 0.1 * (valid.at(1)[c] - valid.at(0)[c]);
        EXPECT_GT(quality(kind, 0, valid), 0.0);
        // An undistorted element has ratio 1 and would pass 0.99. The shifted node brings the
        // ratio below that, so the same element that scored above 0 with the tiny threshold now
        // scores 0.
        EXPECT_EQ(quality(kind, 0, valid, 0.99), 0.0);
        // Every node on the plane z = 0: not a number inside, 0 out.
        p2_element flat = hotest::straight_element(kind, reference_vertices(kind));
        // Starting at index 2 in steps of 3 visits the z of each stored point. Volumes then
        // vanish, and a quotient of zeros must not reach the caller.
        for (size_t i = 2; i < flat.coordinates.size(); i += 3) flat.coordinates[i] = 0.0;
        EXPECT_EQ(quality(kind, 0, flat), 0.0);
        EXPECT_EQ(quality(kind, 1, flat), 0.0);
    }
    p2_element e = hotest::straight_element(HOELEM_HEXAHEDRON, reference_vertices(HOELEM_HEXAHEDRON));
    // Kinds the function does not handle give 0. The quadrilateral is passed with mode 2, which
    // would give -1 for a volume kind, so the answer for the kind takes precedence over the one
    // for the mode. The hexahedron's arrays serve as input for both calls.
    EXPECT_EQ(hoelem_volume_quality(HOELEM_TETRAHEDRON, 2, 0, e.coordinates.data(), e.nodes.data(), kThreshold), 0.0);
    EXPECT_EQ(hoelem_volume_quality(HOELEM_QUADRILATERAL, 2, 2, e.coordinates.data(), e.nodes.data(), kThreshold), 0.0);
}

TEST(ElementQuality, UseOfTheFourHexahedraMeasure) {
    p2_element e = hotest::straight_element(HOELEM_TETRAHEDRON, reference_vertices(HOELEM_TETRAHEDRON));
    // The last argument is the one difference between the two calls. For the regular straight
    // element the plain quality is 1, so with the switch on the result equals the other measure
    // itself.
    const double plain = hoelem_tet_quality(0, e.coordinates.data(), e.nodes.data(), kThreshold, 0);
    const double c3d10m = hoelem_tet_quality(0, e.coordinates.data(), e.nodes.data(), kThreshold, 1);
    EXPECT_NEAR(plain, 1.0, 1e-14);
    EXPECT_NEAR(c3d10m, hoelem_tet_c3d10m_jacobian(e.coordinates.data(), e.nodes.data()), 1e-14);
    // Mode 1 never looks at it.
    EXPECT_NEAR(hoelem_tet_quality(1, e.coordinates.data(), e.nodes.data(), kThreshold, 1), 1.0, 1e-14);
}

TEST(ElementMeasures, StraightVolumesAndFaceAreas) {
    struct row {
        hoelem_element_type kind;
        double volume, area;
    };
    const double s3 = std::sqrt(3.0);
    // Volume and area follow from unit edges: the pyramid has base 1 and height sqrt(1/2), giving
    // sqrt(2) / 6, and one square plus four triangles of sqrt(3) / 4 give 1 + sqrt(3). The prism
    // has three unit squares and two such triangles.
    const row rows[] = {
        {HOELEM_PYRAMID, std::sqrt(2.0) / 6, 1 + s3},
        {HOELEM_PRISM, s3 / 4, 3 + s3 / 2},
        {HOELEM_HEXAHEDRON, 1.0, 6.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.kind);
        p2_element e = hotest::straight_element(r.kind, reference_vertices(r.kind));
        double lattice[243];
        // The lattice must be filled before the volume and the face areas are asked for, since
        // both read it and not the element. The straight volume below takes the element's own
        // coordinates and so gives an independent figure.
        ASSERT_TRUE(hoelem_fill_lattice(r.kind, 2, e.coordinates.data(), e.nodes.data(), lattice));
        double ratio = 0;
        EXPECT_NEAR(hoelem_highorder_volume(r.kind, 2, lattice, &ratio), r.volume, 1e-15);
        EXPECT_NEAR(ratio, 1.0, 1e-14);
        EXPECT_NEAR(hoelem_straight_volume(r.kind, e.coordinates.data(), e.nodes.data()), r.volume, 1e-15);
        double area = 0;
        for (int f = 0; f < hoelem_numbering(r.kind)->face_count; ++f)
            area += hoelem_face_area(r.kind, 2, f, lattice);
        EXPECT_NEAR(area, r.area, 1e-14);
    }
    p2_element tet = hotest::straight_element(HOELEM_TETRAHEDRON, hotest::unit_vertices(HOELEM_TETRAHEDRON));
    EXPECT_NEAR(hoelem_straight_volume(HOELEM_TETRAHEDRON, tet.coordinates.data(), tet.nodes.data()), 1.0 / 6, 1e-16);
    EXPECT_EQ(hoelem_straight_volume(HOELEM_TRIANGLE, tet.coordinates.data(), tet.nodes.data()), 0.0);
    // The edges from p are (2, 0, 0), (0, 3, 0) and (0, 0, 5), so the product is 2 * 3 * 5 = 30,
    // six times the volume of the tetrahedron. Swapping two points flips the sign.
    const double p[3] = {1, 1, 1}, q[3] = {3, 1, 1}, r[3] = {1, 4, 1}, t[3] = {1, 1, 6};
    EXPECT_EQ(hoelem_triple_product(p, q, r, t), 30.0);
    EXPECT_EQ(hoelem_triple_product(p, r, q, t), -30.0);
}

// A curved face: the quadrangle (0, 1, 5, 4) of the unit cube (y = 0) with
// its centre node pulled out to y = -0.5; its 3 x 3 grid cut along the
// diagonals from (i + 1, j) to (i, j + 1), x along the first axis, z the second.
TEST(ElementMeasures, CurvedQuadrangleFaceArea) {
    p2_element e = hotest::straight_element(HOELEM_HEXAHEDRON, hotest::unit_vertices(HOELEM_HEXAHEDRON));
    // The node has to move before the lattice is filled, because the face area sees just the
    // lattice.
    e.at(hoelem_face_node_index(HOELEM_HEXAHEDRON, 2, 2, 0))[1] = -0.5;
    double lattice[243];
    ASSERT_TRUE(hoelem_fill_lattice(HOELEM_HEXAHEDRON, 2, e.coordinates.data(), e.nodes.data(), lattice));
    const double grid[3][3][3] = {{{0, 0, 0}, {0, 0, 0.5}, {0, 0, 1}},
                                  {{0.5, 0, 0}, {0.5, -0.5, 0.5}, {0.5, 0, 1}},
                                  {{1, 0, 0}, {1, 0, 0.5}, {1, 0, 1}}};
    auto area = [](const double* a, const double* b, const double* c) {
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2],
                     z = u[0] * v[1] - u[1] * v[0];
        return 0.5 * std::sqrt(x * x + y * y + z * z);
    };
    // Two of the eight triangles do not touch the centre and keep their flat area of 0.125. The
    // six others are stretched by the bulge, and the sum comes to about 1.390 against 1 for the
    // flat face, so the bound of 1.2 below cannot be met by a face that ignored its centre node.
    double expected = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            expected += area(grid[i][j], grid[i + 1][j], grid[i][j + 1]) +
                        area(grid[i + 1][j], grid[i + 1][j + 1], grid[i][j + 1]);
    EXPECT_NEAR(hoelem_face_area(HOELEM_HEXAHEDRON, 2, 2, lattice), expected, 1e-15);
    EXPECT_GT(expected, 1.2);
}

// Whether lattice point p (frame coordinates of the cell cut) lies in the
// element: the pyramid x + z, y + z <= 2, the prism's triangle i + j <= 2.
bool in_element(hoelem_element_type kind, const double p[3]) {
    // Serves both the cell corners and the random points. Corner coordinates are the whole numbers
    // 0, 1 and 2, so these comparisons are exact for them, and corners lying on a slanted face
    // count as inside.
    if (p[0] < 0 || p[1] < 0 || p[2] < 0 || p[0] > 2 || p[1] > 2 || p[2] > 2) return false;
    if (kind == HOELEM_PYRAMID) return p[0] + p[2] <= 2 && p[1] + p[2] <= 2;
    if (kind == HOELEM_PRISM) return p[0] + p[1] <= 2;
    return true;
}

// Barycentric test of p in the tetrahedron of four lattice corners.
bool in_tetrahedron(const double c[4][3], const double p[3]) {
    const double v = hoelem_triple_product(c[0], c[1], c[2], c[3]);
    const double* q[4] = {c[0], c[1], c[2], c[3]};
    for (int i = 0; i < 4; ++i) {
        const double* saved = q[i];
        // Putting p in the place of corner i and dividing by the whole volume gives the
        // barycentric coordinate of that corner. The corner must be put back before the next one
        // is tried. The division also makes the test independent of the tetrahedron's orientation.
        q[i] = p;
        const double part = hoelem_triple_product(q[0], q[1], q[2], q[3]);
        q[i] = saved;
        // Zero counts as inside, so a point exactly on a shared face would be counted by both
        // neighbours. Random coordinates make that case practically absent.
        if (part / v < 0) return false;
    }
    return true;
}

// The kept sub-tetrahedra of every cell cover each point of the element's
// lattice once: random points, counted in every kept tetrahedron.
TEST(ElementMeasures, LatticeCutsTileEachKind) {
    // Cell corners in the numbering the cut tables use: around the bottom square, then around the
    // top one. The hexahedron table also serves the pyramid, while the prism has its own.
    static constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(0.0, 2.0);
    for (const hoelem_element_type kind : {HOELEM_PYRAMID, HOELEM_PRISM, HOELEM_HEXAHEDRON}) {
        SCOPED_TRACE(kind);
        const int32_t(*cut)[4] =
            kind == HOELEM_PRISM ? hoelem_prism_cell_tetrahedra : hoelem_hex_cell_tetrahedra;
        std::vector<std::array<double, 12>> kept;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int l = 0; l < 2; ++l)
                    for (int t = 0; t < 6; ++t) {
                        std::array<double, 12> tet{};
                        bool inside = true;
                        for (int c = 0; c < 4; ++c) {
                            const int* d = kCorner[cut[t][c]];
                            double* p = &tet[3 * c];
                            p[0] = i + d[0], p[1] = j + d[1], p[2] = l + d[2];
                            inside = inside && in_element(kind, p);
                        }
                        // A tetrahedron is kept when all four corners lie in the element, and
                        // nothing is clipped. The cuts must therefore run exactly along the
                        // slanted faces. The hexahedron keeps all 2 * 2 * 2 * 6 = 48 candidates.
                        if (inside) kept.push_back(tet);
                    }
        int outside = 0;
        for (int n = 0; n < 4000; ++n) {
            const double p[3] = {coordinate(random), coordinate(random), coordinate(random)};
            if (!in_element(kind, p)) {
                ++outside;
                continue;
            }
            int covering = 0;
            for (const auto& tet : kept)
                covering += in_tetrahedron(reinterpret_cast<const double(*)[3]>(tet.data()), p);
            // A count of 0 would be a gap between the kept tetrahedra and 2 an overlap; either
            // would make the summed volume wrong.
            ASSERT_EQ(covering, 1) << p[0] << " " << p[1] << " " << p[2];
        }
        EXPECT_LT(outside, 4000);
    }
}

// Curved tetrahedra: the curved volume agrees with VTK's vtkCellSizeFilter.
TEST(ElementMeasures, CurvedTetrahedronVolumesAgreeWithVtk) {
    std::ifstream in(std::string(QUORVANE_TEST_DATA_DIR) + "/highorder/tet10_volume_vtk.txt");
    int count = 0;
    ASSERT_TRUE(in >> count);
    // The file begins with the number of elements, then gives ten points and the reference volume
    // for each. Requiring 50 keeps a file with a zero or different count from passing with less
    // work done.
    ASSERT_EQ(count, 50);
    for (int e = 0; e < count; ++e) {
        std::vector<xyz> points(10);
        for (xyz& p : points) in >> p[0] >> p[1] >> p[2];
        double volume = 0;
        in >> volume;
        p2_element tet = hotest::element_from_nodes(points);
        // Each triple product is six times a signed volume, so the sum is divided by 6 once at the
        // end.
        double vc6 = 0;
        for (const int32_t* t : hoelem_p2_tet_sub_tetrahedra)
            vc6 += hoelem_triple_product(tet.at(t[0]), tet.at(t[1]), tet.at(t[2]), tet.at(t[3]));
        EXPECT_NEAR(vc6 / 6, volume, 1e-13 * volume);
    }
}

// Pyramid, prism, hexahedron with the node of edge 0 pushed outward: the
// curved volume grows past the straight one and the sub-tetrahedra ratio
// drops below 1.
TEST(ElementMeasures, CurvedVolumeOfEachKindFollowsItsNodes) {
    for (const hoelem_element_type kind : {HOELEM_PYRAMID, HOELEM_PRISM, HOELEM_HEXAHEDRON}) {
        SCOPED_TRACE(kind);
        p2_element e = hotest::straight_element(kind, reference_vertices(kind));
        double lattice[243];
        hoelem_fill_lattice(kind, 2, e.coordinates.data(), e.nodes.data(), lattice);
        // The ratio is optional, and null skips it. This volume has to be taken now, because the
        // lattice array is filled again after the node has moved.
        const double straight = hoelem_highorder_volume(kind, 2, lattice, nullptr);
        // Edge 0's node pushed outward, away from the element's centroid.
        const int node = hoelem_vertex_count(kind);
        // Edge 0 runs along x at y = 0 and all three elements lie on the side y >= 0, so lowering
        // y moves the node outward. The lattice holds copied positions, hence the second fill
        // before measuring.
        e.at(node)[1] -= 0.2;
        hoelem_fill_lattice(kind, 2, e.coordinates.data(), e.nodes.data(), lattice);
        double ratio = 0;
        const double bulged = hoelem_highorder_volume(kind, 2, lattice, &ratio);
        EXPECT_GT(bulged, straight);
        EXPECT_LT(ratio, 1.0);
        EXPECT_GT(ratio, 0.0);
    }
}

}  // namespace
