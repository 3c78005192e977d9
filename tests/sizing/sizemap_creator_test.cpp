// Sizemap creator: argument checks, the field of each shape kind, grading
// margins, the anisotropic form, independence from the creator, numpy closed
// forms on many shapes, and allocation failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sizing/sizemap_creator_internal.h"
#include "sizing_test_support.h"
#include "support/alloc_sweep.h"
#include "support/run_command.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Deleting the context also releases the creator and the sizemaps generated from it, so the tests
// never free them one by one. The constructor does not check its result: a refused box or type
// leaves creator null. Type 1 creators give a sizemap of type 7 with one double per point, type 2
// creators one of type 9 with six.
struct creator_fixture {
    quorvane_context* context = quorvane_context_new();
    quorvane_sizemap_creator* creator = nullptr;
    explicit creator_fixture(int type = 1, double lo = -10, double hi = 10) {
        const double a[3] = {lo, lo, lo}, b[3] = {hi, hi, hi};
        creator = quorvane_sizemap_creator_new(context, type, a, b);
    }
    ~creator_fixture() { quorvane_context_delete(context); }
    // A copy would share the same context pointer and delete it a second time.
    creator_fixture(const creator_fixture&) = delete;
    creator_fixture& operator=(const creator_fixture&) = delete;
};

// The value of a type 7 sizemap (or the metric of a type 9 one) at x.
int eval(quorvane_sizemap* s, const double x[3], double* out) {
    // The library hands out the callback as an untyped pointer, so it must be cast back to its
    // exact signature before the call. The result is the callback's own status. For a type 9
    // sizemap, out needs room for six doubles.
    void* fn = nullptr;
    void* data = nullptr;
    EXPECT_EQ(quorvane_sizemap_get_function(s, &fn), 0);
    EXPECT_EQ(quorvane_sizemap_get_user_data(s, &data), 0);
    return reinterpret_cast<quorvane_sizemap_xyz_function_t>(fn)(x, out, data);
}

// For type 7 sizemaps only, since a metric would write six doubles into the single h. The start
// value -7 cannot be a size, so a callback that returns 0 without writing its output still fails
// the comparison in the test.
double size_at(quorvane_sizemap* s, double x, double y = 0, double z = 0) {
    const double p[3] = {x, y, z};
    double h = -7;
    EXPECT_EQ(eval(s, p, &h), 0);
    return h;
}

TEST(SizemapCreator, ConstructorRefusals) {
    quorvane_context* context = quorvane_context_new();
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    // The reversed box is passed with hi as its lower corner, so only y is inverted (1 down to
    // -1), while x and z are flat. One inverted axis is enough for a refusal.
    const double reversed[3] = {1, -1, 1}, nan_box[3] = {0, std::nan(""), 0}, inf_box[3] = {0, inf, 0};
    EXPECT_EQ(quorvane_sizemap_creator_new(nullptr, 1, lo, hi), nullptr);
    EXPECT_EQ(quorvane_sizemap_creator_new(context, 3, lo, hi), nullptr);
    EXPECT_EQ(quorvane_sizemap_creator_new(context, 0, lo, hi), nullptr);
    EXPECT_EQ(quorvane_sizemap_creator_new(context, 1, nullptr, hi), nullptr);
    EXPECT_EQ(quorvane_sizemap_creator_new(context, 1, lo, nullptr), nullptr);
    EXPECT_EQ(quorvane_sizemap_creator_new(context, 1, hi, reversed), nullptr);
    EXPECT_EQ(quorvane_sizemap_creator_new(context, 1, lo, nan_box), nullptr);
    EXPECT_EQ(quorvane_sizemap_creator_new(context, 1, lo, inf_box), nullptr);
    // A mesh is not a context: the attachment refuses it.
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    EXPECT_EQ(quorvane_sizemap_creator_new(reinterpret_cast<quorvane_context*>(mesh), 1, lo, hi),
              nullptr);
    // A flat box is a region too.
    quorvane_sizemap_creator* flat = quorvane_sizemap_creator_new(context, 2, lo, lo);
    ASSERT_NE(flat, nullptr);
    quorvane_sizemap_creator_delete(flat);
    // Deleting a null creator has to be harmless; the allocation sweep at the end of these tests
    // relies on it.
    quorvane_sizemap_creator_delete(nullptr);
    quorvane_context_delete(context);
}

TEST(SizemapCreator, AddRefusalsLeaveTheListUnchanged) {
    creator_fixture f;
    const double c[3] = {0, 0, 0}, d[3] = {1, 0, 0}, nan_point[3] = {0, std::nan(""), 0};
    const double nan = std::nan("");
    // The calls run in order while the array is being initialised, so every refused add has
    // already happened before the first status is compared. The label only names the failing case
    // in the output.
    struct add_case {
        const char* what;
        int status;
    } cases[] = {
        {"null creator", quorvane_sizemap_creator_add_constraint_default(nullptr, 1.0)},
        {"negative default", quorvane_sizemap_creator_add_constraint_default(f.creator, -1.0)},
        {"nan default", quorvane_sizemap_creator_add_constraint_default(f.creator, nan)},
        {"infinite default", quorvane_sizemap_creator_add_constraint_default(f.creator, inf)},
        {"negative gradation", quorvane_sizemap_creator_add_constraint_default_gradation(f.creator, -2)},
        {"gradation 0.5", quorvane_sizemap_creator_add_constraint_default_gradation(f.creator, 0.5)},
        {"infinite gradation", quorvane_sizemap_creator_add_constraint_default_gradation(f.creator, inf)},
        {"radius -1", quorvane_sizemap_creator_add_constraint_on_sphere(f.creator, c, -1, 0.1)},
        {"nan radius", quorvane_sizemap_creator_add_constraint_on_sphere(f.creator, c, nan, 0.1)},
        {"null centre", quorvane_sizemap_creator_add_constraint_on_sphere(f.creator, nullptr, 1, 0.1)},
        {"nan centre", quorvane_sizemap_creator_add_constraint_on_sphere(f.creator, nan_point, 1, 0.1)},
        {"sphere size", quorvane_sizemap_creator_add_constraint_on_sphere(f.creator, c, 1, -0.1)},
        {"cylinder p1 = p2", quorvane_sizemap_creator_add_constraint_on_cylinder(f.creator, c, c, 1, 0.1)},
        {"cylinder radius", quorvane_sizemap_creator_add_constraint_on_cylinder(f.creator, c, d, -1, 0.1)},
        {"cylinder null", quorvane_sizemap_creator_add_constraint_on_cylinder(f.creator, c, nullptr, 1, 0.1)},
        {"hexahedron null", quorvane_sizemap_creator_add_constraint_on_hexahedron(
                                f.creator, c, c, c, c, c, c, c, nullptr, 0.1)},
        {"hexahedron nan", quorvane_sizemap_creator_add_constraint_on_hexahedron(
                               f.creator, c, c, c, nan_point, c, c, c, c, 0.1)},
        {"point null", quorvane_sizemap_creator_add_constraint_on_point(f.creator, nullptr, 0.1)},
        {"point size", quorvane_sizemap_creator_add_constraint_on_point(f.creator, c, inf)},
    };
    for (const auto& k : cases) EXPECT_EQ(k.status, -1) << k.what;
    // Nothing was appended: the field is that of an empty creator, 0.0.
    quorvane_sizemap* s = quorvane_sizemap_creator_generate_sizemap(f.creator);
    ASSERT_NE(s, nullptr);
    // A value of 0.0 shows that no default was recorded and that none of the refused shapes is
    // active at this point.
    EXPECT_EQ(size_at(s, 0.5), 0.0);
    // Sizes and gradations of 0 and a gradation of exactly 1 are accepted.
    EXPECT_EQ(quorvane_sizemap_creator_add_constraint_default(f.creator, 0.0), 0);
    // Gradations are either 0, which means no grading, or at least 1. The refused 0.5 lies in the
    // gap between the two.
    EXPECT_EQ(quorvane_sizemap_creator_add_constraint_default_gradation(f.creator, 0.0), 0);
    EXPECT_EQ(quorvane_sizemap_creator_add_constraint_default_gradation(f.creator, 1.0), 0);
    EXPECT_EQ(quorvane_sizemap_creator_add_constraint_on_sphere(f.creator, c, 0.0, 0.0), 0);
}

// A graded field is the shape's size plus the distance to it times the logarithm of the gradation,
// capped by the default. Here that is 0.1 + distance * ln 2, never above 1.0.
TEST(SizemapCreator, GradedSphere) {
    creator_fixture f;
    const double c[3] = {0, 0, 0};
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default(f.creator, 1.0), 0);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default_gradation(f.creator, 2.0), 0);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_sphere(f.creator, c, 1.0, 0.1), 0);
    quorvane_sizemap* s = quorvane_sizemap_creator_generate_sizemap(f.creator);
    ASSERT_NE(s, nullptr);
    int type = 0;
    ASSERT_EQ(quorvane_sizemap_get_type(s, &type), 0);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(size_at(s, 0), 0.1);
    // The point is 1 outside the sphere of radius 1, so the size is 0.1 + 0.693 = 0.793, still
    // below the default.
    EXPECT_DOUBLE_EQ(size_at(s, 2), 0.1 + std::log(2.0));
    EXPECT_DOUBLE_EQ(size_at(s, 0, 0, -1.5), 0.1 + 0.5 * std::log(2.0));
    // At distance 2 the graded value would be 0.1 + 1.386 = 1.486, so the default caps it at 1.0.
    EXPECT_EQ(size_at(s, 3), 1.0);
    // The grown box reaches 0.9 / ln 2 beyond the sphere's own box.
    void* data = nullptr;
    ASSERT_EQ(quorvane_sizemap_get_user_data(s, &data), 0);
    // The user data of a generated sizemap is the internal record that its callback reads, which
    // lets the test inspect the grid and the derived constants directly.
    auto* d = static_cast<sizemap_creator_data*>(data);
    ASSERT_EQ(d->shape_count, 1);
    EXPECT_DOUBLE_EQ(d->log_gradation, std::log(2.0));
    double lo[3], hi[3];
    // The grid is asked for item 1 to get the only shape, although the shapes array is indexed
    // from 0.
    d->grid->item_box(d->grid->user, 1, lo, hi);
    // The graded size reaches the default at distance (1.0 - 0.1) / ln 2 = 1.298. Farther out the
    // sphere cannot lower the field, so its box can stop at 1 + 1.298 = 2.298. A smaller margin
    // would lose points that the sphere still influences.
    EXPECT_DOUBLE_EQ(hi[0], 1.0 + 0.9 / std::log(2.0));
    EXPECT_DOUBLE_EQ(lo[2], -1.0 - 0.9 / std::log(2.0));
    // The box runs from -10 to 10 on each axis, so its squared diagonal is 3 * 20 * 20 = 1200. The
    // tolerance is 0.0003 of that diagonal, about 0.0104.
    EXPECT_DOUBLE_EQ(d->tolerance, 0.0003 * std::sqrt(1200.0));
}

// Without a gradation a shape acts only on the points it contains, and the field jumps straight to
// the default outside. Of the two defaults given here, 1.0 is the one in force.
TEST(SizemapCreator, UngradedShapesAndDefaults) {
    creator_fixture f;
    const double c[3] = {0, 0, 0}, far[3] = {5, 5, 5};
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default(f.creator, 2.0), 0);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default(f.creator, 1.0), 0);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_sphere(f.creator, c, 1.0, 0.1), 0);
    // A shape of size 0 asks for nothing: its points keep the default.
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_sphere(f.creator, far, 1.0, 0.0), 0);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_point(f.creator, far, 0.05), 0);
    quorvane_sizemap* s = quorvane_sizemap_creator_generate_sizemap(f.creator);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(size_at(s, 0), 0.1);
    EXPECT_EQ(size_at(s, 1), 0.1);  // the boundary counts as inside
    EXPECT_EQ(size_at(s, 1.0001), 1.0);
    // This point is 0.5 from the centre of the sphere of size 0, so it is inside that shape and
    // still gets the default.
    EXPECT_EQ(size_at(s, 5.5, 5, 5), 1.0);
    // The point covers only itself.
    EXPECT_EQ(size_at(s, 5, 5, 5), 0.05);
    EXPECT_EQ(size_at(s, 5, 5, 5.001), 1.0);
    // A gradation of 0 keeps grading off, with log_gradation 1.0.
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default_gradation(f.creator, 0.0), 0);
    quorvane_sizemap* t = quorvane_sizemap_creator_generate_sizemap(f.creator);
    ASSERT_NE(t, nullptr);
    void* data = nullptr;
    ASSERT_EQ(quorvane_sizemap_get_user_data(t, &data), 0);
    // The logarithm of 0 is not finite, so the record holds a neutral 1.0 instead.
    EXPECT_EQ(static_cast<sizemap_creator_data*>(data)->log_gradation, 1.0);
    // If grading were applied with that 1.0, the value here would be 0.1 + 0.5 = 0.6. Getting the
    // full default proves that grading is off.
    EXPECT_EQ(size_at(t, 1.5), 1.0);
    EXPECT_EQ(size_at(t, 0.5), 0.1);
}

TEST(SizemapCreator, CreatorsWithoutShapes) {
    creator_fixture empty;
    quorvane_sizemap* s = quorvane_sizemap_creator_generate_sizemap(empty.creator);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(size_at(s, 0.3), 0.0);
    creator_fixture defaults;
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default(defaults.creator, 0.7), 0);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default_gradation(defaults.creator, 1.5), 0);
    quorvane_sizemap* t = quorvane_sizemap_creator_generate_sizemap(defaults.creator);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(size_at(t, 0.3), 0.7);
    // The point lies far outside the creator's box, and one coordinate is so large that its square
    // overflows a double. The default must still come back.
    EXPECT_EQ(size_at(t, 100, -100, 1e300), 0.7);
}

// A gradation of exactly 1 never grows a size: a shape below the default
// sets the field everywhere, far beyond its own cells.
TEST(SizemapCreator, GradationOneReachesEverywhere) {
    creator_fixture f;
    const double c[3] = {-9, -9, -9}, d[3] = {9, 9, 9};
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default(f.creator, 1.0), 0);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default_gradation(f.creator, 1.0), 0);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_point(f.creator, c, 0.25), 0);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_sphere(f.creator, d, 0.1, 2.0), 0);
    quorvane_sizemap* s = quorvane_sizemap_creator_generate_sizemap(f.creator);
    ASSERT_NE(s, nullptr);
    // Each probe gets 0.25 + distance * 0 = 0.25 exactly, even at (50, 50, -50) outside the box.
    // The sphere's 2.0 is above both the point's size and the default, so it never wins.
    for (double x : {-9.0, 0.0, 9.0, 50.0}) EXPECT_EQ(size_at(s, x, x, -x), 0.25) << x;
}

// With a gradation of e the logarithm is 1, so the field is the shape's size plus the plain
// distance. The default of 5.0 is high enough not to cap any of the cases.
TEST(SizemapCreator, CylinderAndHexahedronDistances) {
    creator_fixture f;
    const double p1[3] = {0, 0, 0}, p2[3] = {2, 0, 0};
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default(f.creator, 5.0), 0);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default_gradation(f.creator, std::exp(1.0)), 0);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_cylinder(f.creator, p1, p2, 0.5, 0.1), 0);
    // The corners go round the lower quadrangle first, then round the upper one in the same order,
    // so corner i + 4 lies above corner i. This order is what makes the faces count as turned the
    // right way.
    const double q[8][3] = {{4, 0, 0}, {5, 0, 0}, {5, 1, 0}, {4, 1, 0},
                            {4, 0, 1}, {5, 0, 1}, {5, 1, 1}, {4, 1, 1}};
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_hexahedron(f.creator, q[0], q[1], q[2], q[3],
                                                                     q[4], q[5], q[6], q[7], 0.2),
              0);
    quorvane_sizemap* s = quorvane_sizemap_creator_generate_sizemap(f.creator);
    ASSERT_NE(s, nullptr);
    // For (3, 0, -1.5) the axial excess is 3 - 2 = 1 and the radial excess is 1.5 - 0.5 = 1, which
    // gives a distance of sqrt(2). The cube is farther away at sqrt(3.25) and has the larger size,
    // so the cylinder decides.
    struct point_case {
        double x[3], h;
    } cases[] = {
        {{1, 0.3, 0.3}, 0.1},                          // inside the cylinder
        {{1, 1.5, 0}, 0.1 + 1.0},                      // beside it
        {{-1, 0.2, 0}, 0.1 + 1.0},                     // beyond p1, within the radius
        {{3, 0, -1.5}, 0.1 + std::sqrt(2.0)},          // beyond p2 and outside the radius
        {{4.5, 0.5, 0.5}, 0.2},                        // inside the cube
        {{5, 1, 1}, 0.2},                              // a corner of the cube is inside
        {{4.5, 0.5, 3}, 0.2 + 2.0},                    // above a face
        {{6, 2, 0.5}, 0.2 + std::sqrt(2.0)},           // beside an edge
    };
    for (const auto& c : cases) {
        double h;
        ASSERT_EQ(eval(s, c.x, &h), 0);
        EXPECT_NEAR(h, c.h, 1e-12) << c.x[0] << " " << c.x[1] << " " << c.x[2];
    }
}

// Works on hand-filled constraint records and calls the distance function directly, so neither a
// creator nor a grid is involved. The function returns 1 for inside and 0 for outside, and writes
// the distance.
TEST(SizemapCreator, MirroredHexahedronContainsNothing) {
    const double q[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    sizemap_constraint cube{}, mirrored{};
    cube.kind = mirrored.kind = sizemap_constraint_kind_hexahedron;
    // Mirrored: the two quadrangles exchanged, so every face turns outward.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) {
            cube.parameters[3 * i + k] = q[i][k];
            mirrored.parameters[3 * i + k] = q[(i + 4) % 8][k];
        }
    const double centre[3] = {0.5, 0.5, 0.5}, face[3] = {0.5, 0.5, 1.0}, out[3] = {0.5, 0.5, 3.0};
    double d = -1;
    EXPECT_EQ(sizemap_constraint_distance(&cube, centre, &d), 1);
    EXPECT_EQ(d, 0.0);
    // The distance pointer may be null when only the inside answer is wanted; ungraded comparisons
    // below use this. A point on a face counts as inside.
    EXPECT_EQ(sizemap_constraint_distance(&cube, face, nullptr), 1);
    EXPECT_EQ(sizemap_constraint_distance(&cube, out, &d), 0);
    EXPECT_DOUBLE_EQ(d, 2.0);
    EXPECT_EQ(sizemap_constraint_distance(&mirrored, centre, &d), 0);
    // The centre fails the side test of the faces, so it is measured like an outside point: each
    // face is 0.5 away.
    EXPECT_NEAR(d, 0.5, 1e-15);
    // On a face of the cube: that face passes, the four beside it fail.
    EXPECT_EQ(sizemap_constraint_distance(&mirrored, face, &d), 0);
    // The face that passes adds no distance of its own, so the result is the 0.5 to the side faces
    // and not 0.
    EXPECT_NEAR(d, 0.5, 1e-15);
}

// The first failing side decides: not the Euclidean distance.
TEST(SizemapCreator, PointTriangleDistanceTakesTheFirstFailingSide) {
    const double q1[3] = {0, 0, 0}, q2[3] = {1, 0.2, 0}, q3[3] = {2, 0, 0};
    // The expected values are squared distances. For (1.3, 1, 0) both upper sides fail. The first,
    // q1q2, is nearest at its end q2, giving 0.3 * 0.3 + 0.8 * 0.8 = 0.73, while the true minimum,
    // on q2q3, would be about 0.711.
    struct distance_case {
        double x[3], d2;
    } cases[] = {
        {{1.3, 1, 0}, 0.73},
        {{1, 0.1, 2}, 4.0},    // above the triangle: the plane distance
        {{1, -1, 0}, 1.0},     // outside q3q1 only
        {{-1, 0, 0}, 1.0},     // outside q1q2 and q3q1: q1q2 is measured
    };
    for (const auto& c : cases)
        EXPECT_NEAR(point_triangle_distance(c.x, q1, q2, q3), c.d2, 1e-12) << c.x[0] << " " << c.x[1];
    // A degenerate triangle measures its first side.
    const double x[3] = {5, 1, 0};
    // The first side has shrunk to the point q1, so the result is 5 * 5 + 1 * 1 = 26. The nearest
    // corner, q3, would have given 10.
    EXPECT_DOUBLE_EQ(point_triangle_distance(x, q1, q1, q3), 26.0);
    // A tilted triangle uses the projected frame.
    // Plane z = x; the point is (0.3, 0.2, 0.3) of the triangle moved 0.5 x
    // (1, 0, -1) off it.
    const double t1[3] = {0, 0, 0}, t2[3] = {1, 0, 1}, t3[3] = {0, 1, 0}, off[3] = {0.8, 0.2, -0.2};
    // The offset is 0.5 * (1, 0, -1), whose squared length is 0.25 + 0.25 = 0.5.
    EXPECT_NEAR(point_triangle_distance(off, t1, t2, t3), 0.5, 1e-12);
}

// An anisotropic creator still asks for the same size in every direction, so the metric is the
// identity times 1 / h^2.
TEST(SizemapCreator, AnisotropicMetric) {
    creator_fixture f(2);
    const double c[3] = {0, 0, 0};
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default(f.creator, 1.0), 0);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_sphere(f.creator, c, 1.0, 0.5), 0);
    quorvane_sizemap* s = quorvane_sizemap_creator_generate_sizemap(f.creator);
    ASSERT_NE(s, nullptr);
    int type = 0;
    ASSERT_EQ(quorvane_sizemap_get_type(s, &type), 0);
    EXPECT_EQ(type, 9);
    double m[6];
    const double inside[3] = {0.2, 0, 0}, outside[3] = {3, 0, 0};
    ASSERT_EQ(eval(s, inside, m), 0);
    // Inside the sphere h is 0.5, so the diagonal is 1 / 0.25 = 4. Entries 0, 2 and 5 are the
    // diagonal of the packed symmetric matrix, and the other three are zero.
    const double expected_in[6] = {4, 0, 4, 0, 0, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i], expected_in[i]) << i;
    ASSERT_EQ(eval(s, outside, m), 0);
    const double expected_out[6] = {1, 0, 1, 0, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i], expected_out[i]) << i;
    // Without a default the field is 0 outside the shapes: the metric floor.
    creator_fixture g(2);
    quorvane_sizemap* t = quorvane_sizemap_creator_generate_sizemap(g.creator);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(eval(t, outside, m), 0);
    // For a size of 0 the expression 1 / h^2 has no finite value, so the diagonal takes a small
    // positive floor.
    EXPECT_EQ(m[0], 1e-12);
    EXPECT_EQ(m[5], 1e-12);
    EXPECT_EQ(m[1], 0.0);
    EXPECT_EQ(sizemap_creator_eval_aniso(nullptr, m, nullptr), -1);
    EXPECT_EQ(sizemap_creator_eval_iso(outside, nullptr, nullptr), -1);
}

// A sizemap keeps the constraints as they were when it was generated. Adding to the creator later,
// deleting the creator or deleting a sibling sizemap must not change its field.
TEST(SizemapCreator, GeneratedSizemapsAreIndependent) {
    quorvane_context* context = quorvane_context_new();
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1}, c[3] = {0.5, 0.5, 0.5};
    quorvane_sizemap_creator* creator = quorvane_sizemap_creator_new(context, 1, lo, hi);
    ASSERT_NE(creator, nullptr);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default(creator, 0.3), 0);
    quorvane_sizemap* first = quorvane_sizemap_creator_generate_sizemap(creator);
    quorvane_sizemap* second = quorvane_sizemap_creator_generate_sizemap(creator);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_sphere(creator, c, 0.1, 0.01), 0);
    quorvane_sizemap* third = quorvane_sizemap_creator_generate_sizemap(creator);
    ASSERT_TRUE(first && second && third);
    quorvane_sizemap_creator_delete(creator);
    // The sphere covers this point but was added after the first two were generated, so they still
    // answer with the default.
    EXPECT_EQ(size_at(first, 0.5, 0.5, 0.5), 0.3);
    EXPECT_EQ(size_at(second, 0.5, 0.5, 0.5), 0.3);
    EXPECT_EQ(size_at(third, 0.5, 0.5, 0.5), 0.01);
    quorvane_sizemap_delete(second);
    EXPECT_EQ(size_at(third, 0.1, 0.1, 0.1), 0.3);
    quorvane_context_delete(context);  // releases first and third
}

struct oracle_case {
    double default_size = 0, gradation = 0;
    std::vector<std::string> shapes;
    std::vector<std::vector<double>> points;  // x, y, z, graded, ungraded
};

// Runs the Python oracle and sorts its output by the first letter of each line: D holds the
// default and the gradation, X a point with its expected sizes, and the rest are shapes kept as
// text for add_shapes.
oracle_case run_oracle(int seed, int shapes, int points) {
    oracle_case out;
    int status = 0;
    const std::string text =
        qtest::run_command("/usr/bin/python3 " + std::string(QUORVANE_SOURCE_DIR) +
                               "/tests/sizing/creator_oracle.py " + std::to_string(seed) + " " +
                               std::to_string(shapes) + " " + std::to_string(points),
                           &status);
    // A fatal assertion cannot be used in a function that returns a value. A failed run therefore
    // carries on with whatever was parsed, and the caller's checks on the counts stop the test.
    EXPECT_EQ(status, 0) << text.substr(0, 400);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == 'D') {
            std::sscanf(line.c_str(), "D %lf %lf", &out.default_size, &out.gradation);
        } else if (line[0] == 'X') {
            std::vector<double> p(5);
            std::sscanf(line.c_str(), "X %lf %lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3], &p[4]);
            out.points.push_back(p);
        } else {
            out.shapes.push_back(line);
        }
    }
    return out;
}

// Turns the text form of each shape into a call on the creator. The function returns void because
// the fatal assertions need it, and a failed one leaves only this function, not the calling test.
void add_shapes(quorvane_sizemap_creator* creator, const oracle_case& oc) {
    for (const auto& s : oc.shapes) {
        // Eight values are enough for the longest form, the cylinder: two axis points, a radius
        // and a size.
        double v[8];
        switch (s[0]) {
            case 'S':
                ASSERT_EQ(std::sscanf(s.c_str(), "S %lf %lf %lf %lf %lf", v, v + 1, v + 2, v + 3, v + 4), 5);
                ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_sphere(creator, v, v[3], v[4]), 0);
                break;
            case 'C':
                ASSERT_EQ(std::sscanf(s.c_str(), "C %lf %lf %lf %lf %lf %lf %lf %lf", v, v + 1, v + 2,
                                      v + 3, v + 4, v + 5, v + 6, v + 7),
                          8);
                ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_cylinder(creator, v, v + 3, v[6], v[7]), 0);
                break;
            case 'H': {
                // The text gives only two opposite corners and a size. The eight corners are built
                // from them, lower quadrangle first, and the lower corner must stay below the
                // upper one on each axis or the faces could turn outward.
                ASSERT_EQ(std::sscanf(s.c_str(), "H %lf %lf %lf %lf %lf %lf %lf", v, v + 1, v + 2,
                                      v + 3, v + 4, v + 5, v + 6),
                          7);
                const double* lo = v;
                const double* hi = v + 3;
                const double p[8][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]},
                                        {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]},
                                        {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]},
                                        {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}};
                ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_hexahedron(
                              creator, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], v[6]),
                          0);
                break;
            }
            default:
                ASSERT_EQ(std::sscanf(s.c_str(), "P %lf %lf %lf %lf", v, v + 1, v + 2, v + 3), 4);
                ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_point(creator, v, v[3]), 0);
        }
    }
}

// 2000 shapes of four kinds (enough to split grid cells) against the numpy
// closed forms, graded and ungraded, isotropic and anisotropic.
TEST(SizemapCreator, AgreesWithNumpyClosedForms) {
    if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "numpy not installed";
    const oracle_case oc = run_oracle(21, 2000, 10000);
    ASSERT_EQ(oc.shapes.size(), 2000u);
    ASSERT_EQ(oc.points.size(), 10000u);
    for (int type : {1, 2})
        for (bool graded : {true, false}) {
            creator_fixture f(type, 0.0, 1.0);
            ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default(f.creator, oc.default_size), 0);
            if (graded) {
                ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default_gradation(f.creator, oc.gradation), 0);
            }
            add_shapes(f.creator, oc);
            quorvane_sizemap* s = quorvane_sizemap_creator_generate_sizemap(f.creator);
            ASSERT_NE(s, nullptr);
            void* data = nullptr;
            ASSERT_EQ(quorvane_sizemap_get_user_data(s, &data), 0);
            // More than one level means that some cells were split, so the evaluations below also
            // go through the nested part of the grid.
            EXPECT_GT(static_cast<sizemap_creator_data*>(data)->grid->level_count, 1u);
            int wrong = 0;
            for (const auto& p : oc.points) {
                const double expected = graded ? p[3] : p[4];
                // Sized for the metric; an isotropic sizemap fills only the first entry.
                double out[6];
                ASSERT_EQ(eval(s, p.data(), out), 0);
                // Inverts the metric entry 1 / h^2, so both types are compared as sizes: an entry
                // of 25 gives 0.2.
                const double got = type == 1 ? out[0] : 1.0 / std::sqrt(out[0]);
                if (type == 2 && (out[0] != out[2] || out[0] != out[5] || out[1] != 0.0)) ++wrong;
                // The condition is written as a negation so that a NaN, for which every comparison
                // is false, also counts as wrong.
                if (!(std::fabs(got - expected) <= 1e-9 * expected)) {
                    // Only the first few mismatches are printed, but all of them are counted.
                    if (++wrong < 5)
                        ADD_FAILURE() << "type " << type << (graded ? " graded" : " ungraded") << " at "
                                      << p[0] << " " << p[1] << " " << p[2] << ": " << got
                                      << " expected " << expected;
                }
            }
            EXPECT_EQ(wrong, 0) << "type " << type << (graded ? " graded" : " ungraded");
        }
}

// Evaluations walk the flattened grid and measure spheres from their small
// records; the value must be the very minimum that the generic distance gives
// over all shapes, bit for bit, for every kind, sizes of 0 among them,
// graded and ungraded, at random points, at the sphere
// centres and at the constraint points themselves.
TEST(SizemapCreator, EvaluationEqualsTheMinimumOverAllShapes) {
    std::mt19937_64 rng(4105);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    oracle_case oc;
    std::vector<std::vector<double>> probes;
    // The moduli 3, 4 and 11 have no common factor, so within 132 shapes every kind occurs inside
    // and outside the cluster, with and without a size of 0.
    for (int i = 0; i < 1500; ++i) {
        // A third in a small cluster, so that cells split.
        const bool cluster = i % 3 == 0;
        const double c[3] = {cluster ? 0.4 + 0.02 * u(rng) : u(rng), cluster ? 0.4 + 0.02 * u(rng) : u(rng),
                             cluster ? 0.4 + 0.02 * u(rng) : u(rng)};
        const double size = i % 11 == 0 ? 0.0 : 0.005 + 0.05 * u(rng);
        const double r = 0.002 + 0.03 * u(rng);
        char line[256];
        switch (i % 4) {
            case 0:
                // Seventeen significant digits bring a double back unchanged after parsing. The
                // probe at the centre is thus exactly the stored one, which matters for point
                // constraints because they cover nothing but themselves.
                std::snprintf(line, sizeof line, "S %.17g %.17g %.17g %.17g %.17g", c[0], c[1], c[2], r, size);
                probes.push_back({c[0], c[1], c[2]});
                break;
            case 1:
                std::snprintf(line, sizeof line, "C %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g", c[0],
                              c[1], c[2], c[0] + 0.05 * u(rng), c[1] - 0.03 * u(rng), c[2] + 0.02,
                              r, size);
                break;
            case 2:
                // The radius is at least 0.002, so the three edges r, 2r and 0.5r are positive and
                // the box is never mirrored.
                std::snprintf(line, sizeof line, "H %.17g %.17g %.17g %.17g %.17g %.17g %.17g", c[0], c[1],
                              c[2], c[0] + r, c[1] + 2 * r, c[2] + 0.5 * r, size);
                break;
            default:
                std::snprintf(line, sizeof line, "P %.17g %.17g %.17g %.17g", c[0], c[1], c[2], size);
                probes.push_back({c[0], c[1], c[2]});
        }
        oc.shapes.push_back(line);
    }
    for (int i = 0; i < 4000; ++i) {
        const bool cluster = i % 2 == 0;
        // Half the probes fall in a cube from 0.39 to 0.43, which surrounds the cluster's corners
        // between 0.40 and 0.42 and so hits the split cells often.
        probes.push_back({cluster ? 0.39 + 0.04 * u(rng) : u(rng), cluster ? 0.39 + 0.04 * u(rng) : u(rng),
                          cluster ? 0.39 + 0.04 * u(rng) : u(rng)});
    }
    for (double gradation : {1.7, 0.0}) {
        creator_fixture f(1, 0.0, 1.0);
        ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default(f.creator, 0.08), 0);
        if (gradation > 0.0) {
            ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default_gradation(f.creator, gradation), 0);
        }
        add_shapes(f.creator, oc);
        quorvane_sizemap* s = quorvane_sizemap_creator_generate_sizemap(f.creator);
        ASSERT_NE(s, nullptr);
        void* user = nullptr;
        ASSERT_EQ(quorvane_sizemap_get_user_data(s, &user), 0);
        const auto* d = static_cast<const sizemap_creator_data*>(user);
        const bool graded = gradation > 0.0;
        // Ungraded boxes are small enough for the cluster's cells to split.
        if (!graded) {
            EXPECT_GT(d->grid->level_count, 1u);
        }
        int wrong = 0, covered_points = 0;
        for (const auto& p : probes) {
            // When graded, the default is a cap and the minimum starts from it. When ungraded, a
            // covering shape replaces the default even if its size is larger, so the minimum
            // starts from infinity and covered records whether any shape applied.
            double h = graded ? d->default_size : inf;
            bool covered = graded;
            for (int i = 0; i < d->shape_count; ++i) {
                const sizemap_constraint* c = d->shapes[i];
                double dist = 0.0;
                const bool inside = sizemap_constraint_distance(c, p.data(), graded ? &dist : nullptr);
                // A size of 0 asks for nothing; letting it through would pull the minimum down to
                // 0.
                if (!(c->size > 0.0)) continue;
                if (inside) {
                    covered = true;
                    h = c->size < h ? c->size : h;
                } else if (graded) {
                    // For example, a size of 0.03 at distance 0.05 with gradation 1.7 gives 0.03 +
                    // 0.05 * 0.531 = 0.0565, below the default of 0.08.
                    const double v = c->size + dist * d->log_gradation;
                    h = v < h ? v : h;
                }
            }
            if (!covered) h = d->default_size;
            covered_points += h < d->default_size;
            double got = -1.0;
            ASSERT_EQ(eval(s, p.data(), &got), 0);
            // The comparison is exact on purpose: both paths must do the same arithmetic, so no
            // tolerance is allowed.
            if (got != h && ++wrong < 5)
                ADD_FAILURE() << "gradation " << gradation << " at " << p[0] << " " << p[1] << " "
                              << p[2] << ": " << got << " expected " << h;
        }
        EXPECT_EQ(wrong, 0) << "gradation " << gradation;
        // Guards against an empty test in which nearly all probes would compare the default with
        // itself.
        EXPECT_GT(covered_points, 400) << "gradation " << gradation;
    }
}

TEST(SizemapCreator, AllocationFailures) {
    quorvane_context* context = quorvane_context_new();
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    // The lambda tells the sweep whether creation succeeded. It deletes the creator in either
    // case, so a failed creation passes null to the delete function.
    qtest::alloc_failure_sweep_both([&] {
        quorvane_sizemap_creator* creator = quorvane_sizemap_creator_new(context, 1, lo, hi);
        const bool ok = creator != nullptr;
        quorvane_sizemap_creator_delete(creator);
        return ok;
    });
    quorvane_sizemap_creator* creator = quorvane_sizemap_creator_new(context, 2, lo, hi);
    ASSERT_NE(creator, nullptr);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default(creator, 0.2), 0);
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_default_gradation(creator, 1.3), 0);
    // 60 small spheres in one corner cell split it.
    for (int i = 0; i < 60; ++i) {
        // The size 0.19 is just under the default of 0.2, so each sphere reaches only 0.01 / ln
        // 1.3 = 0.038 beyond itself. The grown boxes stay small and crowded in the corner, which
        // forces the split and its allocations.
        const double c[3] = {0.001 * i / 60, 0.001, 0.001};
        ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_sphere(creator, c, 1e-5, 0.19), 0);
    }
    qtest::alloc_failure_sweep_both([&] {
        quorvane_sizemap* s = quorvane_sizemap_creator_generate_sizemap(creator);
        // A null sizemap is the expected result of a failed allocation. The creator is reused by
        // every run, so a failed generation must leave its constraints intact.
        if (!s) return false;
        const double p[3] = {0.5, 0.5, 0.5};
        double m[6];
        EXPECT_EQ(eval(s, p, m), 0);
        // The point is far beyond the reach of the spheres, so the size is the default 0.2 and the
        // metric entry is 1 / 0.04 = 25.
        EXPECT_DOUBLE_EQ(m[0], 25.0);
        quorvane_sizemap_delete(s);
        return true;
    });
    // A failing add (the record, then its list node): -5 and nothing appended.
    const double c[3] = {0.5, 0.5, 0.5};
    for (int n = 1; n <= 2; ++n) {
        // Comparing the number of live blocks before and after shows that a record allocated
        // before its list node failed is freed again.
        const int64_t live = quorvane_stubs_live_blocks();
        quorvane_stubs_fail_at(n, 0);
        EXPECT_EQ(quorvane_sizemap_creator_add_constraint_on_point(creator, c, 0.01), -5) << n;
        // Without this check the test could pass although the add never reached its n-th
        // allocation.
        EXPECT_TRUE(quorvane_stubs_failure_triggered());
        quorvane_stubs_fail_at(0, 0);
        EXPECT_EQ(quorvane_stubs_live_blocks(), live);
    }
    ASSERT_EQ(quorvane_sizemap_creator_add_constraint_on_point(creator, c, 0.01), 0);
    quorvane_sizemap* s = quorvane_sizemap_creator_generate_sizemap(creator);
    ASSERT_NE(s, nullptr);
    void* data = nullptr;
    ASSERT_EQ(quorvane_sizemap_get_user_data(s, &data), 0);
    // The 60 spheres and the one successful point make 61. A larger count would mean that a failed
    // add had left an entry behind.
    EXPECT_EQ(static_cast<sizemap_creator_data*>(data)->shape_count, 61);
    quorvane_context_delete(context);
}

}  // namespace
