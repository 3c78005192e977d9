// The element quality kernels and their getters: reference elements, inverted,
// flat and coincident ones, the running minimum's treatment of NaN, and the
// getters' statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "quorvane.h"
#include "statistics/quality_kernels.h"
#include "statistics_fixture.h"

namespace {

using namespace quorvane;
using qtest::kind;
using qtest::point;

// Lays the points end to end as x, y, z, so vertex i starts at index 3 * i and eight points give
// 24 doubles. The kernels take only a pointer to this layout and no length, so callers keep the
// returned vector in a named variable while the kernel reads it.
std::vector<double> flat(const std::vector<point>& points) {
    std::vector<double> out;
    for (const auto& p : points) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Bottom layer first, then the top layer in the same turning order, so vertex i + 4 sits directly
// above vertex i.
const std::vector<point> kCube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// The same eight positions with the two layers exchanged. No edge length changes, only the
// orientation, so a kernel that lost the sign of the volume would give the values of kCube.
const std::vector<point> kInvertedCube = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                                          {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// Height of the equilateral triangle with side 1, about 0.866. It must stay above the two tables
// that use it, because constants in one source file are initialised in the order they are written.
const double kH = std::sqrt(3.0) / 2.0;
const std::vector<point> kUnitPrism = {{0, 0, 0}, {1, 0, 0}, {0.5, kH, 0},
                                       {0, 0, 1}, {1, 0, 1}, {0.5, kH, 1}};
// All six edges are 1: the apex stands above the centroid of the base, at distance sqrt(1/3) from
// each base vertex, and 1/3 + 2/3 = 1.
const std::vector<point> kRegularTetrahedron = {
    {0, 0, 0}, {1, 0, 0}, {0.5, kH, 0}, {0.5, kH / 3.0, std::sqrt(2.0 / 3.0)}};
// Unit square base with the apex above its centre. The squared side edge is 0.5 + apex_height
// squared, so a height of sqrt(0.5) makes all eight edges 1. A negative height puts the apex under
// the base and reverses the orientation.
std::vector<point> pyramid(double apex_height) {
    return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, apex_height}};
}

struct kernel_case {
    const char* what;
    double (*kernel)(const double*);
    // Must hold as many vertices as the kernel reads: 8 for a hexahedron, 6 for a prism, 5 for a
    // pyramid, 4 for a tetrahedron. Nothing checks this.
    std::vector<point> points;
    double expected;
    // Absolute, not relative. A tolerance of 0.0 asks for the exact value, and a NaN result fails
    // whatever the tolerance.
    double tolerance;
};

TEST(QualityKernels, ReferenceAndDegenerateElements) {
    // The corners of a unit square, so the volume is 0 although no two vertices coincide. The
    // expected values are therefore exact: validity 1, shape factor 0 and height 0.
    const std::vector<point> flat_tetrahedron = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const std::vector<point> equal_edges_pyramid = pyramid(std::sqrt(0.5));
    // Closed forms of the all-edges-1 pyramid: smallest sub-volume 1/(6 sqrt 2),
    // squared edge sum 8.
    const double v = 1.0 / (6.0 * std::sqrt(2.0));
    // For the equal-edge pyramid v is about 0.117851, so the validity is (0.120774 - 0.117851) /
    // 0.120774 = 0.0242 and the shape factor is 0.117851 / 22.6274 * 187.353 = 0.9758. Elements
    // equal to their reference give 0 and 1, and inversion moves the validity above 1 and the
    // shape factor below 0.
    const kernel_case cases[] = {
        {"cube validity", hexahedron_element_validity_kernel, kCube, 0.0, 1e-15},
        {"cube shape factor", hexahedron_shape_factor_kernel, kCube, 1.0, 1e-14},
        {"cube face validity", hexahedron_face_validity_kernel, kCube, 0.0, 0.0},
        {"inverted cube validity", hexahedron_element_validity_kernel, kInvertedCube, 3.0, 1e-14},
        {"inverted cube shape factor", hexahedron_shape_factor_kernel, kInvertedCube, -2.0, 1e-14},
        {"inverted cube face validity", hexahedron_face_validity_kernel, kInvertedCube, 1.0, 0.0},
        {"unit prism validity", prism_element_validity_kernel, kUnitPrism, 0.0, 1e-15},
        {"unit prism shape factor", prism_shape_factor_kernel, kUnitPrism, 1.0, 1e-14},
        {"regular tetrahedron validity", tetrahedron_element_validity_kernel, kRegularTetrahedron, 0.0, 1e-15},
        {"regular tetrahedron shape factor", tetrahedron_shape_factor_kernel, kRegularTetrahedron, 1.0, 1e-14},
        {"regular tetrahedron height", tetrahedron_height_kernel, kRegularTetrahedron, std::sqrt(2.0 / 3.0), 1e-15},
        {"reference pyramid validity", pyramid_element_validity_kernel, pyramid(0.8249474576006903), 0.0, 1e-15},
        {"reference pyramid shape factor", pyramid_shape_factor_kernel, pyramid(0.8249474576006903), 1.0, 1e-14},
        {"other reference pyramid", pyramid_shape_factor_kernel, pyramid(0.9086770105119841), 1.0, 1e-14},
        {"equal-edge pyramid validity", pyramid_element_validity_kernel, equal_edges_pyramid,
         (0.12077427812594238 - v) / 0.12077427812594238, 1e-15},
        {"equal-edge pyramid shape factor", pyramid_shape_factor_kernel, equal_edges_pyramid,
         v / std::pow(8.0, 1.5) * 187.35294757360376, 1e-15},
        {"flat tetrahedron validity", tetrahedron_element_validity_kernel, flat_tetrahedron, 1.0, 0.0},
        {"flat tetrahedron shape factor", tetrahedron_shape_factor_kernel, flat_tetrahedron, 0.0, 0.0},
        {"flat tetrahedron height", tetrahedron_height_kernel, flat_tetrahedron, 0.0, 0.0},
        {"coincident hexahedron shape factor", hexahedron_shape_factor_kernel, std::vector<point>(8, {2, 3, 4}), 0.0, 0.0},
    };
    for (const auto& c : cases) {
        // Puts the name of the case into a failure message, since all cases share the one
        // assertion below.
        SCOPED_TRACE(c.what);
        const std::vector<double> p = flat(c.points);
        EXPECT_NEAR(c.kernel(p.data()), c.expected, c.tolerance);
    }
    // The documented rounded values of the equal-edge pyramid.
    const std::vector<double> p = flat(equal_edges_pyramid);
    // The tolerance is half a unit of the last rounded digit: 5e-5 for four decimals here, 5e-4
    // for three decimals below.
    EXPECT_NEAR(pyramid_element_validity_kernel(p.data()), 0.0242, 5e-5);
    EXPECT_NEAR(pyramid_shape_factor_kernel(p.data()), 0.976, 5e-4);
}

TEST(QualityKernels, NotANumberCases) {
    // Coincident vertices: 0/0 validity, passed on unchanged.
    for (auto kernel : {hexahedron_element_validity_kernel, prism_element_validity_kernel,
                        pyramid_element_validity_kernel, tetrahedron_element_validity_kernel}) {
        // 24 values are enough for the largest kernel, the hexahedron with 8 * 3. The smaller ones
        // read just the front part, and every vertex is (1.5, 1.5, 1.5) in each case.
        const std::vector<double> p(24, 1.5);
        // NaN is unequal even to itself, so an equality check could not express this.
        EXPECT_TRUE(std::isnan(kernel(p.data())));
    }
    // The height's running minimum takes a NaN candidate: p0 = p1 ends on the
    // NaN of face (0,1,3); p2 = p3 ends on the 0 of face (0,1,3).
    const std::vector<double> p01 = flat({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_TRUE(std::isnan(tetrahedron_height_kernel(p01.data())));
    // Faces that hold both p2 and p3 have no area and give 0/0. Face (0,1,3) is a proper triangle
    // of area 1/2, so with zero volume its height is a true 0.
    const std::vector<double> p23 = flat({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}});
    EXPECT_EQ(tetrahedron_height_kernel(p23.data()), 0.0);
}

TEST(QualityKernels, FaceTestsOfPyramidAndPrism) {
    // Both pyramids have the same base and differ only in the sign of the apex height, so the side
    // on which the apex lies decides the result.
    const std::vector<double> pyr = flat(pyramid(0.8));
    EXPECT_TRUE(pyramid_faces_valid(pyr.data()));
    const std::vector<double> upside_down = flat(pyramid(-0.8));
    EXPECT_FALSE(pyramid_faces_valid(upside_down.data()));
    const std::vector<double> prism = flat(kUnitPrism);
    EXPECT_TRUE(prism_faces_valid(prism.data()));
    // A fold only in the quadrangle 1, 2, 5, 4 (vertex 5 pushed through it):
    // that face is not tested, so the prism passes.
    std::vector<point> folded = kUnitPrism;
    // Vertex numbers count from 0 here. Vertex 5 moves from (0.5, 0.866, 1) and stays in the plane
    // z = 1, so the top triangle keeps its turning direction.
    folded[5] = {1.2, 1.4, 1};
    const std::vector<double> f = flat(folded);
    EXPECT_TRUE(prism_faces_valid(f.data()));
    // A fold in the tested quadrangle 0, 1, 4, 3 fails.
    folded = kUnitPrism;
    // The prism was copied afresh from kUnitPrism, so vertex 5 is back in place and the moved
    // vertex 4, formerly (1, 0, 1), is the only cause of the failure.
    folded[4] = {0.2, 0.9, 0.1};
    const std::vector<double> g = flat(folded);
    EXPECT_FALSE(prism_faces_valid(g.data()));
}

// Puts elements of all four volume kinds on one set of vertices, so that the getter results can be
// compared with known shapes. A new object, and so a new mesh, is made for each test.
class QualityGetters : public ::testing::Test {
protected:
    // The mesh helpers use fatal assertions, which leave only the helper itself. GoogleTest still
    // skips the test body when one of them has failed during SetUp.
    void SetUp() override {
        std::vector<point> points = kCube;
        // Becomes vertex 9, as the mesh counts from 1. Only the pyramid uses it, as its apex.
        points.push_back({5, 5, 5});
        m.set_points(points);
        // Element 1 is kCube and element 2 names the upper layer first, which gives the vertex
        // order of kInvertedCube.
        m.set_elements(kind::hexahedron, {{1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 1, 2, 3, 4}});
        // The corner of the cube at the origin with its three neighbours along the axes.
        m.set_elements(kind::tetrahedron, {{1, 2, 4, 5}});
        m.set_elements(kind::prism, {{1, 2, 4, 5, 6, 8}});
        m.set_elements(kind::pyramid, {{1, 2, 3, 4, 9}});
    }
    qtest::statistics_mesh m;
};

// Compares the getters with the kernel values of the same shapes, which also checks that element
// and vertex numbers from 1 are turned into the right coordinates in the right order.
TEST_F(QualityGetters, ReadTheElementThroughTheMesh) {
    double v = 0;
    EXPECT_EQ(quorvane_mesh_get_hexahedron_shape_factor(m.mesh, 1, &v), 0);
    EXPECT_NEAR(v, 1.0, 1e-14);
    EXPECT_EQ(quorvane_mesh_get_hexahedron_shape_factor(m.mesh, 2, &v), 0);
    EXPECT_NEAR(v, -2.0, 1e-14);
    EXPECT_EQ(mesh_get_hexahedron_element_validity(m.mesh, 2, &v), 0);
    EXPECT_NEAR(v, 3.0, 1e-14);
    // Corner tetrahedron of the unit cube: volume 1/6, edges 1, 1, 1, sqrt 2 x 3.
    EXPECT_EQ(quorvane_mesh_get_tetrahedron_shape_factor(m.mesh, 1, &v), 0);
    // The squared edges add up to 3 * 1 + 3 * 2 = 9 and 9^1.5 = 27, so the value is 0.166667 / 27
    // * 124.7077, about 0.7698.
    EXPECT_DOUBLE_EQ(v, (1.0 / 6.0) / std::pow(9.0, 1.5) * 124.70765814495915);
    EXPECT_EQ(mesh_get_tetrahedron_height(m.mesh, 1, &v), 0);
    // Three times the volume over the largest face area: 0.5 / 0.8660 = 0.5774. The other three
    // faces have area 1/2 and give the greater height 1.
    EXPECT_DOUBLE_EQ(v, 1.0 / std::sqrt(3.0));  // above the face of area sqrt(3)/2
    EXPECT_EQ(mesh_get_tetrahedron_element_validity(m.mesh, 1, &v), 0);
    // The mean squared edge is 9 / 6 = 1.5. The compared volume is 1.5^1.5 * 0.117851 = 0.216506,
    // so the validity is (0.216506 - 0.166667) / 0.216506, about 0.2302.
    EXPECT_DOUBLE_EQ(v, (std::pow(1.5, 1.5) * 0.11785113019775793 - 1.0 / 6.0) /
                            (std::pow(1.5, 1.5) * 0.11785113019775793));
    EXPECT_EQ(quorvane_mesh_get_prism_shape_factor(m.mesh, 1, &v), 0);
    // No closed form is given for this prism or for the pyramid with its far apex, so only the
    // positive sign is checked.
    EXPECT_GT(v, 0.0);
    EXPECT_EQ(quorvane_mesh_get_pyramid_shape_factor(m.mesh, 1, &v), 0);
    EXPECT_GT(v, 0.0);
    EXPECT_EQ(mesh_get_prism_element_validity(m.mesh, 1, &v), 0);
    EXPECT_EQ(mesh_get_pyramid_element_validity(m.mesh, 1, &v), 0);
    // Vertices 1 and 7 are opposite corners of the unit cube, (0, 0, 0) and (1, 1, 1).
    const int pair[2] = {1, 7};
    EXPECT_EQ(quorvane_mesh_get_edge_length(m.mesh, pair, &v), 0);
    EXPECT_DOUBLE_EQ(v, std::sqrt(3.0));
    // The same vertex twice is accepted and has length 0; it is not an error.
    const int same[2] = {4, 4};
    EXPECT_EQ(quorvane_mesh_get_edge_length(m.mesh, same, &v), 0);
    EXPECT_EQ(v, 0.0);
}

TEST_F(QualityGetters, RefusalsLeaveTheValueUntouched) {
    using getter = quorvane_status (*)(quorvane_mesh*, int, double*);
    // One signature for all nine getters lets a single loop put each of them through the same
    // refusals.
    const getter getters[] = {quorvane_mesh_get_hexahedron_shape_factor, quorvane_mesh_get_prism_shape_factor,
                              quorvane_mesh_get_pyramid_shape_factor, quorvane_mesh_get_tetrahedron_shape_factor,
                              mesh_get_hexahedron_element_validity, mesh_get_prism_element_validity,
                              mesh_get_pyramid_element_validity, mesh_get_tetrahedron_element_validity,
                              mesh_get_tetrahedron_height};
    for (getter g : getters) {
        // 42 is a marker: a getter that wrote its output before it had succeeded would change it.
        double v = 42;
        // Element 1 exists for every kind, so the null argument is the only reason for refusal in
        // these two calls.
        EXPECT_EQ(g(nullptr, 1, &v), -1);
        EXPECT_EQ(g(m.mesh, 1, nullptr), -1);
        // The in-memory store refuses index 0 and one past the count.
        EXPECT_EQ(g(m.mesh, 0, &v), -1);
        // One past the end for the two hexahedra, two past it for the kinds with a single element.
        EXPECT_EQ(g(m.mesh, 3, &v), -1);
        EXPECT_EQ(v, 42);
    }
    // A vertex number the coordinate getter refuses.
    qtest::statistics_mesh bad;
    bad.set_points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Storing vertex number 4 in a mesh of three vertices has to succeed here, since set_elements
    // asserts it. The error appears only when a getter looks up the coordinates.
    bad.set_elements(kind::tetrahedron, {{1, 2, 3, 4}});
    double v = 42;
    EXPECT_EQ(quorvane_mesh_get_tetrahedron_shape_factor(bad.mesh, 1, &v), -1);
    EXPECT_EQ(v, 42);
    // Vertex 1 exists and vertex 4 does not, so the refusal comes from the second end of the edge.
    const int pair[2] = {1, 4};
    EXPECT_EQ(quorvane_mesh_get_edge_length(bad.mesh, pair, &v), -1);
    EXPECT_EQ(quorvane_mesh_get_edge_length(nullptr, pair, &v), -1);
    EXPECT_EQ(quorvane_mesh_get_edge_length(bad.mesh, nullptr, &v), -1);
    EXPECT_EQ(quorvane_mesh_get_edge_length(bad.mesh, pair, nullptr), -1);
    EXPECT_EQ(v, 42);
}

}  // namespace
