// Curves built by the library: finite differences against closed forms, the
// segment and its support vertices, uv and 3D polylines (parameters, search,
// extrapolation, second differences), copies sharing a polyline, and memory
// failures in every constructor.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cad/cad_test_support.h"
#include "quorvane/cad_primitives.h"
#include "support/alloc_sweep.h"

namespace {

using cadtest::context_scope;
using cadtest::plane;

// Declaration order matters here too: the face is made from cad and the cad from ctx. The edges of
// the tests hang on this face unless they build their own.
struct cad_scope {
    context_scope ctx;
    quorvane_cad* cad = quorvane_cad_new(ctx.context);
    quorvane_cad_face* face = quorvane_cad_face_new(cad, 1, plane, nullptr);
};

// f(t) = (t^3, t^2); counts its calls and fails if asked for a derivative.
struct cubic_state {
    int calls = 0;
    int derivative_requests = 0;
    int status = 0;
};
// Writes uv without a null check, so the edge has to supply storage even when its own caller asks
// only for a derivative. It leaves dt and dtt unset, and any use of them by the library would read
// garbage.
int cubic(double t, double uv[2], double dt[2], double dtt[2], void* data) {
    auto* s = static_cast<cubic_state*>(data);
    ++s->calls;
    if (dt || dtt) ++s->derivative_requests;
    uv[0] = t * t * t;
    uv[1] = t * t;
    return s->status;
}

// The expected values are those of the difference schemes, not the true derivatives, so the test
// also pins which scheme is used where. At t = 0 the forward second difference of t^3 is ((2h)^3 -
// 2h^3) / h^2 = 6h, while the true value is 0.
TEST(CadEdgeNew0, FiniteDifferencesMatchClosedForms) {
    cad_scope s;
    cubic_state st;
    quorvane_cad_edge* edge = quorvane_cad_edge_new0(s.face, 1, 0.0, 1.0, cubic, &st);
    ASSERT_NE(edge, nullptr);
    // One thousandth of the range [0, 1]. The central first difference uses half of it on each
    // side, which gives 3t^2 + (h/2)^2 and hence the term h * h / 4 in the second row.
    const double h = 0.001;
    struct fd_case {
        double t;
        double dtt_u, dtt_v, dt_u, dt_v;
    };
    // t = 0: forward schemes; 0.5: central; 1: backward.
    const fd_case cases[] = {
        {0.0, 6 * h, 2, h * h, h},
        {0.5, 3.0, 2, 0.75 + h * h / 4, 1.0},
        {1.0, 6 - 6 * h, 2, 3 - 3 * h + h * h, 2 - h},
    };
    for (const fd_case& c : cases) {
        double uv[2], dt[2], dtt[2];
        ASSERT_EQ(quorvane_cad_edge_curve(edge, c.t, uv, dt, dtt), 0);
        EXPECT_NEAR(dtt[0], c.dtt_u, 1e-7) << c.t;
        EXPECT_NEAR(dtt[1], c.dtt_v, 1e-7) << c.t;
        EXPECT_NEAR(dt[0], c.dt_u, 1e-9) << c.t;
        EXPECT_NEAR(dt[1], c.dt_v, 1e-9) << c.t;
        // Compared exactly, because the position comes straight from the caller's function without
        // any differencing.
        EXPECT_EQ(uv[0], c.t * c.t * c.t);
        EXPECT_EQ(uv[1], c.t * c.t);
    }
    // Three calls for dtt, two for dt, one for the position, never with derivatives.
    EXPECT_EQ(st.calls, 18);
    EXPECT_EQ(st.derivative_requests, 0);
    int wdef = -1;
    ASSERT_EQ(quorvane_cad_edge_get_wdef(edge, &wdef), 0);
    EXPECT_EQ(wdef, 0);
    double tmin = -1, tmax = -1;
    ASSERT_EQ(quorvane_cad_edge_get_range(edge, &tmin, &tmax), 0);
    EXPECT_EQ(tmin, 0.0);
    EXPECT_EQ(tmax, 1.0);

    // The caller's failure ends the evaluation with its status.
    st.status = 7;
    double uv[2];
    EXPECT_EQ(quorvane_cad_edge_curve(edge, 0.5, uv, nullptr, nullptr), 7);
}

TEST(CadEdgeNew0, StepAndShortRanges) {
    cad_scope s;
    cubic_state st;
    // The forward first difference of t^2 at 0 is the step itself.
    for (auto [tmax, step] : {std::pair{1.0, 0.001}, {1e-5, 1e-7}, {-1.0, 1e-7}}) {
        quorvane_cad_edge* edge = quorvane_cad_edge_new0(s.face, 2, 0.0, tmax, cubic, &st);
        ASSERT_NE(edge, nullptr);
        if (tmax < 0) continue;  // negative range: no scheme fits, checked below
        double dt[2];
        ASSERT_EQ(quorvane_cad_edge_curve(edge, 0.0, nullptr, dt, nullptr), 0);
        // The quotient is (h^2 - 0) / h = h, so the v component reveals the step, which no getter
        // used here reports.
        EXPECT_NEAR(dt[1], step, step * 1e-6) << tmax;
    }

    // Over [0, 1.5e-7] (step 1e-7) no second-difference scheme fits at 0:
    // dtt zeroed, -1, dt and uv untouched.
    quorvane_cad_edge* edge = quorvane_cad_edge_new0(s.face, 3, 0.0, 1.5e-7, cubic, &st);
    quorvane_cad_curv_t curv = nullptr;
    void* data = nullptr;
    // The stored function is called directly, so the outputs are exactly those it writes itself.
    ASSERT_EQ(quorvane_cad_edge_get_curv(edge, &curv, &data), 0);
    // A second difference at 0 needs 2e-7 to the right, or room to the left, and the range offers
    // neither. The markers of 7 show that dtt is handled first and that its failure ends the call
    // before dt and uv.
    double uv[2] = {7, 7}, dt[2] = {7, 7}, dtt[2] = {7, 7};
    EXPECT_EQ(curv(0.0, uv, dt, dtt, data), -1);
    EXPECT_EQ(dtt[0], 0.0);
    EXPECT_EQ(dtt[1], 0.0);
    EXPECT_EQ(dt[0], 7.0);
    EXPECT_EQ(uv[0], 7.0);
    // Without dtt the same point succeeds, since a first difference needs one step of 1e-7, which
    // fits into 1.5e-7.
    ASSERT_EQ(curv(0.0, uv, dt, nullptr, data), 0);
    EXPECT_NEAR(dt[1], 1e-7, 1e-13);
    EXPECT_EQ(uv[1], 0.0);
    EXPECT_EQ(curv(0.0, nullptr, nullptr, nullptr, data), 0);

    // A missing curve function does not prevent creation; it shows up only as -1 on evaluation.
    quorvane_cad_edge* no_curve = quorvane_cad_edge_new0(s.face, 4, 0.0, 1.0, nullptr, nullptr);
    ASSERT_NE(no_curve, nullptr);
    EXPECT_EQ(quorvane_cad_edge_curve(no_curve, 0.5, uv, nullptr, nullptr), -1);
    EXPECT_EQ(quorvane_cad_edge_new0(nullptr, 1, 0, 1, cubic, &st), nullptr);
    // A discrete face accepts none of the three curve constructors; each returns null.
    quorvane_cad_face* discrete = quorvane_cad_face_new_discrete(s.cad, 9, nullptr, nullptr);
    ASSERT_NE(discrete, nullptr);
    EXPECT_EQ(quorvane_cad_edge_new0(discrete, 1, 0, 1, cubic, &st), nullptr);
    EXPECT_EQ(quorvane_cad_edge_new_segment(discrete, 1, uv, uv), nullptr);
    EXPECT_EQ(quorvane_cad_edge_new_newton1(discrete, 1, 1, uv, nullptr), nullptr);
}

int fails_beyond_one(const double uv[2], double xyz[3], double*, double*, double*, double*,
                     double*, void*) {
    // Lets the start point (0, 0) of the segment pass and makes its end (2, 4) fail, so the
    // support points can be computed only in part.
    if (uv[0] > 1) return 3;
    xyz[0] = uv[0], xyz[1] = uv[1], xyz[2] = 5;
    return 0;
}

TEST(CadEdgeSegment, EvaluationAndSupportVertices) {
    cad_scope s;
    const double uv0[2] = {0, 0}, uv1[2] = {2, 4};
    quorvane_cad_edge* edge = quorvane_cad_edge_new_segment(s.face, 1, uv0, uv1);
    ASSERT_NE(edge, nullptr);
    double uv[2], dt[2], dtt[2] = {9, 9};
    ASSERT_EQ(quorvane_cad_edge_curve(edge, 0.25, uv, dt, dtt), 0);
    EXPECT_EQ(uv[0], 0.5);
    EXPECT_EQ(uv[1], 1.0);
    EXPECT_EQ(dt[0], 2.0);
    EXPECT_EQ(dt[1], 4.0);
    EXPECT_EQ(dtt[0], 0.0);
    EXPECT_EQ(dtt[1], 0.0);
    // The parameter is not clamped to [0, 1]: 1.5 continues the line to 1.5 * (2, 4) = (3, 6).
    ASSERT_EQ(quorvane_cad_edge_curve(edge, 1.5, uv, nullptr, nullptr), 0);
    EXPECT_EQ(uv[0], 3.0);
    EXPECT_EQ(uv[1], 6.0);

    int n = 0;
    double *t = nullptr, *suv = nullptr, *xyz = nullptr;
    // The end points are carried through the face's surface: uv (2, 4) becomes (2, 4, 0) on the
    // plane.
    ASSERT_EQ(quorvane_cad_edge_get_support_vertices(edge, &n, &t, &suv, &xyz), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(std::vector<double>(t, t + 2), (std::vector<double>{0, 1}));
    EXPECT_EQ(std::vector<double>(suv, suv + 4), (std::vector<double>{0, 0, 2, 4}));
    EXPECT_EQ(std::vector<double>(xyz, xyz + 6), (std::vector<double>{0, 0, 0, 2, 4, 0}));

    // A copy carries its own record, support points included.
    quorvane_cad_edge* copy = quorvane_cad_edge_new_copy(edge);
    double* copy_xyz = nullptr;
    ASSERT_EQ(quorvane_cad_edge_get_support_vertices(copy, &n, nullptr, nullptr, &copy_xyz), 0);
    EXPECT_NE(copy_xyz, xyz);
    EXPECT_EQ(copy_xyz[3], 2.0);
    quorvane_cad_edge_delete(copy);

    // No face, or a surface failing at uv1: no support vertices.
    quorvane_cad_edge* lone = quorvane_cad_edge_new_segment(nullptr, 2, uv0, uv1);
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(quorvane_cad_edge_get_support_vertices(lone, &n, &t, &suv, &xyz), -1);
    ASSERT_EQ(quorvane_cad_edge_curve(lone, 0.5, uv, nullptr, nullptr), 0);
    EXPECT_EQ(uv[1], 2.0);
    quorvane_cad_edge_delete(lone);
    quorvane_cad_face* failing = quorvane_cad_face_new(s.cad, 2, fails_beyond_one, nullptr);
    quorvane_cad_edge* half = quorvane_cad_edge_new_segment(failing, 3, uv0, uv1);
    ASSERT_NE(half, nullptr);
    // One failing end withholds the support vertices altogether, although the edge itself was
    // created.
    EXPECT_EQ(quorvane_cad_edge_get_support_vertices(half, &n, &t, &suv, &xyz), -1);
}

TEST(CadEdgePolyline, ParametersSearchAndExtrapolation) {
    cad_scope s;
    // The chords are 5, 0 and 5 long, so the parameters become 0, 5, 5, 10. The repeated point
    // makes a segment of length zero, where a plain division by the length would fail.
    const double pts[8] = {0, 0, 3, 4, 3, 4, 6, 8};
    const double xyz[12] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 4, 4, 4};
    quorvane_cad_edge* edge = quorvane_cad_edge_new_newton1(s.face, 1, 4, pts, xyz);
    ASSERT_NE(edge, nullptr);
    double tmin = -1, tmax = -1;
    ASSERT_EQ(quorvane_cad_edge_get_range(edge, &tmin, &tmax), 0);
    EXPECT_EQ(tmin, 0.0);
    EXPECT_EQ(tmax, 10.0);
    int n = 0;
    double *t = nullptr, *uv = nullptr, *sx = nullptr;
    ASSERT_EQ(quorvane_cad_edge_get_support_vertices(edge, &n, &t, &uv, &sx), 0);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::vector<double>(t, t + 4), (std::vector<double>{0, 5, 5, 10}));
    EXPECT_EQ(std::vector<double>(uv, uv + 8), std::vector<double>(pts, pts + 8));
    EXPECT_EQ(sx[9], 4.0);

    struct eval_case {
        double t, u, v, du, dv;
    };
    // At the breakpoint 5 the segment starting there (past the zero-length
    // one); outside the range the end segments continue.
    const eval_case cases[] = {
        {5.0, 3, 4, 0.6, 0.8},   {2.5, 1.5, 2, 0.6, 0.8},  {-1.0, -0.6, -0.8, 0.6, 0.8},
        {11.0, 6.6, 8.8, 0.6, 0.8}, {10.0, 6, 8, 0.6, 0.8},
    };
    // The slope is (3, 4) / 5 on both real segments. At t = -1 the first one is extended backwards
    // to (-0.6, -0.8), and at 11 the last one is extended to (6.6, 8.8).
    for (const eval_case& c : cases) {
        double p[2], d[2];
        ASSERT_EQ(quorvane_cad_edge_curve(edge, c.t, p, d, nullptr), 0);
        EXPECT_NEAR(p[0], c.u, 1e-12) << c.t;
        EXPECT_NEAR(p[1], c.v, 1e-12) << c.t;
        EXPECT_NEAR(d[0], c.du, 1e-12) << c.t;
        EXPECT_NEAR(d[1], c.dv, 1e-12) << c.t;
    }
    // Evaluation allocates nothing.
    const int64_t requests = quorvane_stubs_request_count();
    for (int k = 0; k < 100; ++k) {
        double p[2], d[2], dd[2];
        quorvane_cad_edge_curve(edge, 0.1 * k, p, d, dd);
    }
    EXPECT_EQ(quorvane_stubs_request_count(), requests);
    // The 3D points follow the same segment and weight.
    double p3[3];
    // Parameter 7.5 is halfway between 5 and 10, on the segment from (2, 2, 2) to (4, 4, 4), which
    // gives 3. The 3D points are only interpolated; their own distances do not affect the
    // parameters.
    ASSERT_EQ(quorvane_cad_edge_curve3d(edge, 7.5, p3), 0);
    EXPECT_EQ(p3[0], 3.0);
    ASSERT_EQ(quorvane_cad_edge_curve3d(edge, 2.5, p3), 0);
    EXPECT_EQ(p3[2], 0.5);

    // One point: range [0, 0], the point itself, zero slope; no 3D curve.
    const double one[2] = {2, 3};
    quorvane_cad_edge* dot = quorvane_cad_edge_new_newton1(s.face, 2, 1, one, nullptr);
    ASSERT_NE(dot, nullptr);
    ASSERT_EQ(quorvane_cad_edge_get_range(dot, &tmin, &tmax), 0);
    EXPECT_EQ(tmax, 0.0);
    double p[2], d[2] = {9, 9}, dd[2] = {9, 9};
    ASSERT_EQ(quorvane_cad_edge_curve(dot, 4.0, p, d, dd), 0);
    EXPECT_EQ(p[0], 2.0);
    EXPECT_EQ(p[1], 3.0);
    EXPECT_EQ(d[0] * 1e4 + d[1], 0.0);  // (P1 - P0) x 10000 with P1 = P0
    EXPECT_EQ(dd[0] + dd[1], 0.0);
    EXPECT_EQ(quorvane_cad_edge_curve3d(dot, 0.0, p3), -1);
    // A non-null start value shows that the getter writes null for an edge without 3D points,
    // while it still returns 0 for the rest.
    double* none = p3;
    ASSERT_EQ(quorvane_cad_edge_get_support_vertices(dot, &n, nullptr, nullptr, &none), 0);
    EXPECT_EQ(none, nullptr);

    EXPECT_EQ(quorvane_cad_edge_new_newton1(s.face, 3, 0, one, nullptr), nullptr);
    EXPECT_EQ(quorvane_cad_edge_new_newton1(s.face, 3, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(quorvane_cad_edge_new_newton1(nullptr, 3, 1, one, nullptr), nullptr);
}

TEST(CadEdgePolyline, SecondDifferences) {
    cad_scope s;
    // t = (0, 1, 2, 3).
    const double pts[8] = {0, 0, 1, 0, 1, 1, 1, 2};
    quorvane_cad_edge* edge = quorvane_cad_edge_new_newton1(s.face, 1, 4, pts, nullptr);
    struct case_ {
        double t, du, dv;
    };
    // First segment: (slope12 - slope01) / 1; middle: (slope23 - slope01) / 2
    // (h from the outer span); last: (slope23 - slope12) / 1.
    const case_ cases[] = {{0.5, -1, 1}, {1.5, -0.5, 0.5}, {2.5, 0, 0}, {-3, -1, 1}};
    // The segment slopes are (1, 0), (0, 1) and (0, 1). In the middle this gives ((0, 1) - (1, 0))
    // / 2 = (-0.5, 0.5), and t = -3 falls back to the first segment's value.
    for (const case_& c : cases) {
        double dtt[2];
        ASSERT_EQ(quorvane_cad_edge_curve(edge, c.t, nullptr, nullptr, dtt), 0);
        EXPECT_DOUBLE_EQ(dtt[0], c.du) << c.t;
        EXPECT_DOUBLE_EQ(dtt[1], c.dv) << c.t;
    }
    // Two points have no second derivative.
    quorvane_cad_edge* line = quorvane_cad_edge_new_newton1(s.face, 2, 2, pts + 2, nullptr);
    double dtt[2] = {9, 9};
    ASSERT_EQ(quorvane_cad_edge_curve(line, 0.5, nullptr, nullptr, dtt), 0);
    EXPECT_EQ(dtt[0], 0.0);
    EXPECT_EQ(dtt[1], 0.0);
    // A repeated point: slopes across it use the factor 10000.
    const double rep[8] = {0, 0, 1, 0, 1, 0, 2, 0};
    // The parameters are 0, 1, 1, 2, so the slope from point 1 to point 2 has no length to divide
    // by. The points coincide, and the large factor still yields 0.
    quorvane_cad_edge* r = quorvane_cad_edge_new_newton1(s.face, 3, 4, rep, nullptr);
    ASSERT_EQ(quorvane_cad_edge_curve(r, 0.5, nullptr, nullptr, dtt), 0);
    // slope(1, 2) = 0 x 10000, slope(0, 1) = (1, 0); h = max(0, 1, 0.5) = 1.
    EXPECT_EQ(dtt[0], -1.0);
    EXPECT_EQ(dtt[1], 0.0);
}

TEST(CadEdgePolyline, CopyOutlivesItsOriginal) {
    context_scope ctx;
    // A standalone face, destroyed with its edge once both references go.
    quorvane_cad* cad = quorvane_cad_new(ctx.context);
    // The original face stays with the cad; only its copy is kept here, outside the cad, so
    // deleting the copy can really destroy it.
    quorvane_cad_face* face = quorvane_cad_face_new_copy(quorvane_cad_face_new(cad, 1, plane, nullptr));
    const double pts[6] = {0, 0, 1, 0, 1, 1};
    quorvane_cad_edge* edge = quorvane_cad_edge_new_newton1(face, 1, 3, pts, nullptr);
    quorvane_cad_edge* copy = quorvane_cad_edge_new_copy(edge);
    ASSERT_NE(copy, nullptr);
    const int64_t live = quorvane_stubs_live_blocks();
    // The edge's reference goes first and the face's second. The copy must hold its own reference
    // to the shared polyline record, or the evaluation below would read freed memory.
    quorvane_cad_edge_delete(edge);
    quorvane_cad_face_delete(face);
    // Face, edge and their arrays went; the shared record stayed.
    EXPECT_LT(quorvane_stubs_live_blocks(), live);
    double uv[2];
    // The parameters are 0, 1, 2, so 1.5 is the middle of the segment from (1, 0) to (1, 1).
    ASSERT_EQ(quorvane_cad_edge_curve(copy, 1.5, uv, nullptr, nullptr), 0);
    EXPECT_EQ(uv[0], 1.0);
    EXPECT_EQ(uv[1], 0.5);
    int n = 0;
    double* t = nullptr;
    ASSERT_EQ(quorvane_cad_edge_get_support_vertices(copy, &n, &t, nullptr, nullptr), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(t[2], 2.0);
    // Read just before the last user of the record goes. Four blocks must follow: the copy, the
    // record and two arrays, since no 3D points were given.
    const int64_t before = quorvane_stubs_live_blocks();
    quorvane_cad_edge_delete(copy);
    // The copy and the record with its t and uv arrays.
    EXPECT_EQ(quorvane_stubs_live_blocks(), before - 4);
    quorvane_cad_delete(cad);
}

TEST(CadWirePolyline, ChordParametersAndEvaluation) {
    cad_scope s;
    // Both chords have length 3, from (1, 2, 2) and (0, 0, 3), so the parameters are 0, 3, 6 and
    // 4.5 lies halfway along the second segment.
    const double pts[9] = {0, 0, 0, 1, 2, 2, 1, 2, 5};
    quorvane_cad_wire* wire = quorvane_cad_wire_new_newton1(s.cad, 1, 3, pts);
    ASSERT_NE(wire, nullptr);
    double tmin = -1, tmax = -1;
    ASSERT_EQ(quorvane_cad_wire_get_range(wire, &tmin, &tmax), 0);
    EXPECT_EQ(tmax, 6.0);
    double p[3], d[3], dd[3];
    ASSERT_EQ(quorvane_cad_wire_curve(wire, 4.5, p, d, dd), 0);
    EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{1, 2, 3.5}));
    EXPECT_EQ(std::vector<double>(d, d + 3), (std::vector<double>{0, 0, 1}));
    ASSERT_EQ(quorvane_cad_wire_curve(wire, 1.5, p, d, dd), 0);
    EXPECT_DOUBLE_EQ(p[1], 1.0);
    // (slope12 - slope01) / 3 with slopes (0, 0, 1) and (1/3, 2/3, 2/3).
    EXPECT_DOUBLE_EQ(dd[0], -1.0 / 9);
    EXPECT_DOUBLE_EQ(dd[1], -2.0 / 9);
    EXPECT_DOUBLE_EQ(dd[2], 1.0 / 9);
    int n = 0;
    double *t = nullptr, *xyz = nullptr;
    ASSERT_EQ(quorvane_cad_wire_get_support_vertices(wire, &n, &t, &xyz), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::vector<double>(t, t + 3), (std::vector<double>{0, 3, 6}));
    EXPECT_EQ(xyz[8], 5.0);
    EXPECT_NE(xyz, pts);

    // A copy shares the record and outlives the cad's wire.
    quorvane_cad_wire* copy = quorvane_cad_wire_new_copy(wire);
    ASSERT_NE(copy, nullptr);
    quorvane_cad_delete(s.cad);
    // The scope's pointer would dangle after the explicit delete, so it is cleared. Parameter 6 on
    // the copy must then still give the last point.
    s.cad = nullptr;
    ASSERT_EQ(quorvane_cad_wire_curve(copy, 6.0, p, nullptr, nullptr), 0);
    EXPECT_EQ(p[2], 5.0);
    quorvane_cad_wire_delete(copy);

    EXPECT_EQ(quorvane_cad_wire_new_newton1(nullptr, 1, 3, pts), nullptr);
    // The refusals need a living cad, and the first scope no longer has one.
    cad_scope t2;
    EXPECT_EQ(quorvane_cad_wire_new_newton1(t2.cad, 1, 0, pts), nullptr);
    EXPECT_EQ(quorvane_cad_wire_new_newton1(t2.cad, 1, 3, nullptr), nullptr);
}

// A copy whose record could not be made evaluates to -1 rather than crash.
bool copy_evaluates(quorvane_cad_edge* e) {
    quorvane_cad_edge* c = quorvane_cad_edge_new_copy(e);
    double uv[2];
    const bool ok = c && quorvane_cad_edge_curve(c, 0.5, uv, nullptr, nullptr) == 0;
    quorvane_cad_edge_delete(c);
    return ok;
}

TEST(CadPrimitives, AllocationFailures) {
    const double pts[8] = {0, 0, 3, 4, 3, 4, 6, 8};
    const double xyz[12] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 4, 4, 4};
    using body = bool (*)(quorvane_cad*, quorvane_cad_face*, const double*, const double*);
    // The lambdas capture nothing, which is what lets them convert to plain function pointers;
    // their inputs arrive as parameters.
    const body bodies[] = {
        [](quorvane_cad*, quorvane_cad_face* f, const double*, const double*) {
            cubic_state st;
            // The edge keeps a pointer to st, which ends with this body, so the edge may be
            // created here but not evaluated afterwards.
            return quorvane_cad_edge_new0(f, 1, 0, 1, cubic, &st) != nullptr;
        },
        [](quorvane_cad*, quorvane_cad_face* f, const double* p, const double*) {
            quorvane_cad_edge* e = quorvane_cad_edge_new_segment(f, 1, p, p + 6);
            return e && copy_evaluates(e);
        },
        [](quorvane_cad*, quorvane_cad_face*, const double* p, const double*) {
            quorvane_cad_edge* e = quorvane_cad_edge_new_segment(nullptr, 1, p, p + 6);
            // Without a face nobody else releases this edge. The pointer is only compared with
            // null after the delete, never followed.
            quorvane_cad_edge_delete(e);
            return e != nullptr;
        },
        [](quorvane_cad*, quorvane_cad_face* f, const double* p, const double* x) {
            quorvane_cad_edge* e = quorvane_cad_edge_new_newton1(f, 1, 4, p, x);
            return e && copy_evaluates(e);
        },
        [](quorvane_cad* cad, quorvane_cad_face*, const double*, const double* x) {
            return quorvane_cad_wire_new_newton1(cad, 1, 4, x) != nullptr;
        },
    };
    for (body b : bodies) {
        qtest::alloc_failure_sweep_both([&] {
            // Context, cad and face are made anew in each run, so their own allocations take part
            // in the sweep and nothing carries over from a failed run.
            context_scope ctx;
            quorvane_cad* cad = quorvane_cad_new(ctx.context);
            quorvane_cad_face* face = cad ? quorvane_cad_face_new(cad, 1, plane, nullptr) : nullptr;
            return face && b(cad, face, pts, xyz);
        });
    }
}

}  // namespace
