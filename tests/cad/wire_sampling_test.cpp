// Support vertices sampled from a wire's curve: uniform samples, retries,
// refinement and its limits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cad/cad_internal.h"
#include "cad/cad_test_support.h"

namespace {

using cadtest::context_scope;

// Samples curves into arrays of parameters and points and compares them with callbacks whose
// behaviour is known. A wire gets a parameter range, a callback and the callback's data; the
// probes count their calls and fail on request, so the tests can check how often the curve was
// evaluated as well as the result. Sampling starts from 170 uniform parameters, which a straight
// curve keeps and a bent one refines. A finished set is stored in the wire and handed out again,
// while a failed computation stores nothing. The last tests exercise the cosine and resize helpers
// without a wire.
struct fixture {
    context_scope s;
    // Initialised from the context, so it has to be declared after it.
    quorvane_cad* cad = quorvane_cad_new(s.context);
};

struct sampled {
    quorvane_status status;
    int n = 0;
    std::vector<double> t, xyz;
};

// The arrays stay with the wire, which hands out the same ones on a second request, so they are
// copied here and not freed. After a failure both vectors stay empty.
sampled sample(quorvane_cad_wire* wire) {
    sampled r;
    double *t = nullptr, *xyz = nullptr;
    r.status = quorvane_cad_wire_get_support_vertices(wire, &r.n, &t, &xyz);
    if (r.status == 0) {
        r.t.assign(t, t + r.n);
        r.xyz.assign(xyz, xyz + 3 * r.n);
    }
    return r;
}

TEST(WireSampling, StraightSegmentKeepsTheUniformSamples) {
    fixture f;
    quorvane_cad_wire* wire = quorvane_cad_wire_new(f.cad, 1, 0.0, 1.0, cadtest::segment3, nullptr);
    const sampled r = sample(wire);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.n, 170);
    const double h = 1.0 / 169.0;
    // Exact equality holds because the expected value is built with the same operations as the
    // sample, start plus i times h, and so rounds alike.
    for (int i = 0; i < 169; ++i) EXPECT_EQ(r.t[i], 0.0 + i * h) << i;
    // The last parameter is the range's end itself, not 169 * h, which could differ by rounding.
    EXPECT_EQ(r.t[169], 1.0);
    EXPECT_EQ(r.xyz[3 * 169 + 2], 3.0);
    EXPECT_EQ(wire->support->n, 170);
    // Stored: the second request hands out the same arrays.
    double* t = nullptr;
    int n = 0;
    quorvane_cad_wire_get_support_vertices(wire, &n, &t, nullptr);
    EXPECT_EQ(t, wire->support->t);
}

// Counts calls and checks that no derivative is ever requested.
struct circle_probe {
    int calls = 0;
    bool derivatives = false;
};
int probed_circle(double t, double xyz[3], double* dt, double* dtt, void* data) {
    auto* p = static_cast<circle_probe*>(data);
    ++p->calls;
    // The flag only ever gets set, so a single request for a derivative among thousands of calls
    // is still seen at the end.
    p->derivatives |= dt || dtt;
    return cadtest::circle(t, xyz, nullptr, nullptr, nullptr);
}

TEST(WireSampling, CircleIsRefinedSixtyFourTimesPerInterval) {
    fixture f;
    circle_probe probe;
    const double two_pi = 2 * M_PI;
    quorvane_cad_wire* wire = quorvane_cad_wire_new(f.cad, 1, 0.0, two_pi, probed_circle, &probe);
    const sampled r = sample(wire);
    ASSERT_EQ(r.status, 0);
    // Each of the 169 intervals ends up in 64 parts and the closing end adds one vertex, 10817 in
    // all.
    EXPECT_EQ(r.n, 169 * 64 + 1);
    EXPECT_FALSE(probe.derivatives);
    const double h = two_pi / 169.0;
    for (int i = 0; i < r.n; ++i) {
        EXPECT_NEAR(std::hypot(r.xyz[3 * i], r.xyz[3 * i + 1]), 1.0, 1e-12);
        // The remainder brings t into the range of atan2, from -pi to pi; t = 1.5 pi is compared
        // as -0.5 pi.
        EXPECT_NEAR(std::atan2(r.xyz[3 * i + 1], r.xyz[3 * i]),
                    std::remainder(r.t[i], two_pi), 1e-9);
        if (i > 0) {
            ASSERT_LT(r.t[i - 1], r.t[i]) << i;
        }
        // Every 64th vertex is a uniform sample; the others lie between two.
        if (i % 64 == 0 && i < r.n - 1) {
            EXPECT_DOUBLE_EQ(r.t[i], (i / 64) * h);
        }
    }
    EXPECT_EQ(r.t.back(), two_pi);
}

TEST(WireSampling, ReversedRangeSamplesDownwards) {
    fixture f;
    // The start is above the end, so the step is negative and the parameters fall from 1 to 0.
    quorvane_cad_wire* line = quorvane_cad_wire_new(f.cad, 1, 1.0, 0.0, cadtest::segment3, nullptr);
    const sampled r = sample(line);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.n, 170);
    EXPECT_EQ(r.t[0], 1.0);
    EXPECT_EQ(r.t[169], 0.0);
    quorvane_cad_wire* arc = quorvane_cad_wire_new(f.cad, 2, M_PI, 0.0, cadtest::circle, nullptr);
    const sampled a = sample(arc);
    ASSERT_EQ(a.status, 0);
    EXPECT_GT(a.n, 170);
    for (int i = 1; i < a.n; ++i) ASSERT_GT(a.t[i - 1], a.t[i]) << i;
}

// Fails where asked; counts every call.
struct faulty {
    int calls = 0;
    int fail_first_calls = 0;  // the first k calls fail
    double bad_t = -1;         // this parameter always fails
    bool everywhere = false;
    bool off_grid = false;  // every parameter that is not a uniform sample fails
};
int faulty_segment(double t, double xyz[3], double*, double*, void* data) {
    auto* f = static_cast<faulty*>(data);
    ++f->calls;
    // The call is counted before this test, so fail_first_calls = 5 fails calls 1 to 5. Comparing
    // with bad_t exactly works because the test computes it with the sampler's own arithmetic.
    if (f->everywhere || f->calls <= f->fail_first_calls || t == f->bad_t) return -7;
    if (f->off_grid) {
        // Expresses t in steps of the uniform grid over 0 to 2 pi. A uniform sample gives a whole
        // number up to rounding, while the middle of an interval gives a half and is refused.
        const double k = t * 169.0 / (2 * M_PI);
        if (std::fabs(k - std::round(k)) > 1e-9) return -8;
        return cadtest::circle(t, xyz, nullptr, nullptr, nullptr);
    }
    return cadtest::segment3(t, xyz, nullptr, nullptr, nullptr);
}

TEST(WireSampling, RetriesAroundFailingSamples) {
    fixture f;
    const double h = 1.0 / 169.0;
    faulty one;
    one.bad_t = 0.0 + 1 * h;
    quorvane_cad_wire* wire = quorvane_cad_wire_new(f.cad, 1, 0.0, 1.0, faulty_segment, &one);
    sampled r = sample(wire);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.n, 170);
    // The sample moves by a hundred-thousandth of the step, about 5.9e-8 here, and its neighbours
    // stay in place.
    EXPECT_EQ(r.t[1], one.bad_t + h * 0.00001);
    for (int i = 2; i < 169; ++i) EXPECT_EQ(r.t[i], 0.0 + i * h);

    // Four failures at the first sample: moved by d, 10d, 100d and 1000d.
    faulty four;
    four.fail_first_calls = 4;
    wire = quorvane_cad_wire_new(f.cad, 2, 0.0, 1.0, faulty_segment, &four);
    r = sample(wire);
    ASSERT_EQ(r.status, 0);
    const double d = h * 0.00001;
    // The shifts add up, each starting from the parameter already moved, to 1111 d or about 1.1 %
    // of a step. The brackets repeat the order of the additions so that the rounding matches.
    EXPECT_EQ(r.t[0], (((0.0 + d) + 10.0 * d) + 100.0 * d) + 1000.0 * d);

    // The fifth failure ends the computation with the curve's status.
    faulty five;
    five.fail_first_calls = 5;
    wire = quorvane_cad_wire_new(f.cad, 3, 0.0, 1.0, faulty_segment, &five);
    EXPECT_EQ(sample(wire).status, -7);
    // One attempt and four retries, after which no other sample is tried.
    EXPECT_EQ(five.calls, 5);
    EXPECT_EQ(wire->support, nullptr);
}

TEST(WireSampling, FailingEverywhereKeepsNoSetAndTriesAgain) {
    fixture f;
    faulty all;
    all.everywhere = true;
    quorvane_cad_wire* wire = quorvane_cad_wire_new(f.cad, 1, 0.0, 1.0, faulty_segment, &all);
    EXPECT_EQ(sample(wire).status, -7);
    EXPECT_EQ(wire->support, nullptr);
    const int first = all.calls;
    EXPECT_EQ(first, 5);
    EXPECT_EQ(sample(wire).status, -7);
    // The failure is not remembered, so the second request spends another five calls; once the
    // curve works again, a third one succeeds.
    EXPECT_EQ(all.calls, 2 * first);
    all.everywhere = false;
    EXPECT_EQ(sample(wire).n, 170);
}

TEST(WireSampling, UnevaluableMidpointsLeaveIntervalsUnrefined) {
    fixture f;
    faulty grid;
    grid.off_grid = true;
    quorvane_cad_wire* wire = quorvane_cad_wire_new(f.cad, 1, 0.0, 2 * M_PI, faulty_segment, &grid);
    const sampled r = sample(wire);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.n, 170);
    // Each of the 169 intervals tried its five midpoint fractions once.
    EXPECT_EQ(grid.calls, 170 + 169 * 5);
}

TEST(WireSampling, RefusedRangesAndCurves) {
    fixture f;
    const double inf = INFINITY;
    // Besides empty, infinite and NaN ranges, the last pair has finite ends whose difference,
    // 2e308, overflows to infinity.
    const struct {
        double tmin, tmax;
    } ranges[] = {{0.5, 0.5}, {0.0, inf}, {-inf, 0.0}, {NAN, 1.0}, {-1e308, 1e308}};
    for (const auto& range : ranges) {
        quorvane_cad_wire* wire =
            quorvane_cad_wire_new(f.cad, 1, range.tmin, range.tmax, cadtest::segment3, nullptr);
        EXPECT_EQ(sample(wire).status, -1) << range.tmin << " " << range.tmax;
        EXPECT_EQ(wire->support, nullptr);
    }
    // A discrete wire is created without a curve, so there is nothing to sample.
    quorvane_cad_wire* discrete = quorvane_cad_wire_new_discrete(f.cad, 2, nullptr);
    EXPECT_EQ(sample(discrete).status, -1);
    EXPECT_EQ(cad_wire_compute_support_vertices(nullptr), -1);
}

// Far from 0 the parameters are coarser than the short length (16384 apart
// here, against a short length of 8): intervals that cannot be halved are
// accepted, so the refinement ends.
int offset_circle(double t, double xyz[3], double*, double*, void*) {
    // The offset is removed first and the rest scaled by 1e-4, so a range of 1e5 covers about 10
    // radians, enough of the circle to call for refinement.
    return cadtest::circle((t - 1e20) * 1e-4, xyz, nullptr, nullptr, nullptr);
}

TEST(WireSampling, CoarseParametersEndTheRefinement) {
    fixture f;
    quorvane_cad_wire* wire =
        quorvane_cad_wire_new(f.cad, 1, 1e20, 1e20 + 1e5, offset_circle, nullptr);
    const sampled r = sample(wire);
    ASSERT_EQ(r.status, 0);
    EXPECT_GE(r.n, 170);
    EXPECT_LE(r.n, 2 * 170);
    // Only about seven distinct doubles lie in this range, so neighbouring samples may be equal
    // and the order cannot be strict.
    for (int i = 1; i < r.n; ++i) ASSERT_LE(r.t[i - 1], r.t[i]) << i;
}

TEST(WireSampling, StraightnessCosine) {
    const double a[3] = {0, 0, 0}, o[3] = {1, 1, 1}, b[3] = {3, 3, 3};
    // The angle is measured at the middle argument. The two ends lie in opposite directions from
    // it, so a straight line gives -1.
    EXPECT_EQ(vector_angle_cosine(a, o, b), -1.0);
    // A leg of length 0 has no direction; the result is 0 instead of the NaN that dividing by its
    // length would give.
    EXPECT_EQ(vector_angle_cosine(a, a, b), 0.0);  // midpoint on an end
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 0};
    EXPECT_EQ(vector_angle_cosine(x, z, y), 0.0);
    EXPECT_NEAR(vector_angle_cosine(x, z, x), 1.0, 0.0);
}

TEST(WireSampling, ResizeKeepsTheCountOnFailure) {
    // Zero initialisation makes both arrays null, so the first resize starts from an empty set.
    cad_wire_support_vertices set{};
    ASSERT_EQ(support_vertices_resize(&set, 4), 0);
    EXPECT_EQ(set.n, 4);
    for (int fail = 1; fail <= 2; ++fail) {
        // Fails the first and then the second allocation, one for each of the two arrays. The
        // count must stay at 4 even if one array had already grown.
        quorvane_stubs_fail_at(fail, 0);
        EXPECT_EQ(support_vertices_resize(&set, 100), -5);
        quorvane_stubs_fail_at(0, 0);
        EXPECT_EQ(set.n, 4);
    }
    // Resizing to 0 releases both arrays and clears their pointers, and it is not reported as a
    // failure.
    EXPECT_EQ(support_vertices_resize(&set, 0), 0);
    EXPECT_EQ(set.n, 0);
    EXPECT_EQ(set.t, nullptr);
    EXPECT_EQ(set.xyz, nullptr);
}

}  // namespace
