// Entities evaluated through a base: the affine edge and the affine-parameter
// face against the chain rule, polylines referencing edges, and the lifetimes
// of bases, derived entities and copies in every order of release.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cad/cad_internal.h"
#include "cad/cad_test_support.h"
#include "quorvane/cad_primitives.h"
#include "support/alloc_sweep.h"

namespace {

using cadtest::context_scope;
using cadtest::plane;

// uv(t) = (t^2, t^3).
int square_cube(double t, double uv[2], double dt[2], double dtt[2], void*) {
    // Each output is optional; a null pointer means the caller does not want that value.
    if (uv) uv[0] = t * t, uv[1] = t * t * t;
    if (dt) dt[0] = 2 * t, dt[1] = 3 * t * t;
    if (dtt) dtt[0] = 2, dtt[1] = 6 * t;
    return 0;
}

// S(u, v) = (u, v, u^2 + uv + v^2).
int quadric(const double uv[2], double xyz[3], double du[3], double dv[3], double duu[3],
            double duv[3], double dvv[3], void*) {
    const double u = uv[0], v = uv[1];
    auto set = [](double* p, double a, double b, double c) {
        if (p) p[0] = a, p[1] = b, p[2] = c;
    };
    set(xyz, u, v, u * u + u * v + v * v);
    set(du, 1, 0, 2 * u + v);
    set(dv, 0, 1, u + 2 * v);
    set(duu, 0, 0, 2);
    set(duv, 0, 0, 1);
    set(dvv, 0, 0, 2);
    return 0;
}

// The derivatives are deliberately not those of a constant point. Unit values make the factors
// visible: a derivative comes back as the bare scale, and an offset wrongly added to it would
// show.
int half_point(double, double uv[2], double dt[2], double dtt[2], void*) {
    if (uv) uv[0] = uv[1] = 0.5;
    if (dt) dt[0] = dt[1] = 1;
    if (dtt) dtt[0] = dtt[1] = 1;
    return 0;
}

// Status 4 differs from the -1 of an edge without a curve, so the test can tell a passed-through
// status from one the library makes itself.
int failing_curve(double, double*, double*, double*, void*) { return 4; }

// Members are initialised in declaration order, and each uses the one before it: ctx, then cad,
// then face. Reordering them would read an uninitialised member.
struct cad_scope {
    context_scope ctx;
    quorvane_cad* cad = quorvane_cad_new(ctx.context);
    quorvane_cad_face* face = quorvane_cad_face_new(cad, 1, plane, nullptr);
};

// Derives edges from base edges and checks values, copied attributes, original ids and error
// statuses. The edge map is uv = scale * base(t) + offset; the parameter t itself is unchanged, so
// the range is the base's.
TEST(CadAffineEdge, ChainRuleWithOffsets) {
    cad_scope s;
    quorvane_cad_edge* base = quorvane_cad_edge_new(s.face, 5, -1.0, 2.0, square_cube, nullptr);
    // Set before the derived edge is made, because the checks below read these fields directly
    // from the derived edge.
    base->tag = 17, base->orientation = -1, base->property = 6u;
    // Comes back through the derived edge as wdef 0 below, although the derivatives are still
    // evaluated correctly.
    base->flags |= kEdgeNoDerivatives;
    const double scale[2] = {2, 3}, offset[2] = {1, -1};
    quorvane_cad_edge* edge = quorvane_cad_edge_new_afftrans(s.face, base, 9, scale, offset);
    ASSERT_NE(edge, nullptr);
    for (double t : {-0.5, 0.0, 0.7, 1.9}) {
        double uv[2], dt[2], dtt[2];
        ASSERT_EQ(quorvane_cad_edge_curve(edge, t, uv, dt, dtt), 0);
        // For t = 0.7 the base gives (0.49, 0.343), so the derived point is (2 * 0.49 + 1, 3 *
        // 0.343 - 1) = (1.98, 0.029).
        EXPECT_DOUBLE_EQ(uv[0], 2 * t * t + 1) << t;
        EXPECT_DOUBLE_EQ(uv[1], 3 * t * t * t - 1) << t;
        EXPECT_DOUBLE_EQ(dt[0], 4 * t) << t;
        EXPECT_DOUBLE_EQ(dt[1], 9 * t * t) << t;
        // d2/dt2 (su u + ou) = su u'': linear in the scale.
        EXPECT_DOUBLE_EQ(dtt[0], 4) << t;
        // Three times the base's 6t. A scale squared by mistake would give 54t.
        EXPECT_DOUBLE_EQ(dtt[1], 18 * t) << t;
    }
    double tmin, tmax;
    ASSERT_EQ(quorvane_cad_edge_get_range(edge, &tmin, &tmax), 0);
    EXPECT_EQ(tmin, -1.0);
    EXPECT_EQ(tmax, 2.0);
    EXPECT_EQ(edge->tag, 17);
    EXPECT_EQ(edge->orientation, -1);
    EXPECT_EQ(edge->property, 6u);
    int wdef = -1;
    ASSERT_EQ(quorvane_cad_edge_get_wdef(edge, &wdef), 0);
    EXPECT_EQ(wdef, 0);
    int count = 0, oid = 0;
    ASSERT_EQ(quorvane_cad_edge_get_original_id_count(edge, &count), 0);
    ASSERT_EQ(quorvane_cad_edge_get_original_id(edge, 1, &oid), 0);
    // The base has no added ids at this point, so the derived edge reports one id, the base's own
    // 5.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(oid, 5);

    // The base's translator-less original geometry: the base at the same t.
    void* entity = nullptr;
    // Without a translator on the base there is no wider interval to report, so both bounds are
    // expected to collapse to the parameter itself.
    double t_out = 0, lo = 0, hi = 0;
    ASSERT_EQ(quorvane_cad_edge_get_original_geometry(edge, 0.25, &entity, &t_out, &lo, &hi), 0);
    EXPECT_EQ(entity, base);
    EXPECT_EQ(t_out, 0.25);
    EXPECT_EQ(lo, 0.25);
    EXPECT_EQ(hi, 0.25);

    // A constant base point (0.5, 0.5) with unit derivatives.
    quorvane_cad_edge* unit = quorvane_cad_edge_new(s.face, 6, 0, 1, half_point, nullptr);
    // A null face makes a standalone edge that belongs to no face, so the test deletes it itself
    // further down.
    quorvane_cad_edge* mapped = quorvane_cad_edge_new_afftrans(nullptr, unit, 10, scale, offset);
    double uv[2], dt[2], dtt[2];
    ASSERT_EQ(quorvane_cad_edge_curve(mapped, 0.3, uv, dt, dtt), 0);
    // By hand: 2 * 0.5 + 1 = 2 and 3 * 0.5 - 1 = 0.5 for the point, and the bare scales 2 and 3
    // for both derivatives. These values are exact in binary, so plain equality is enough.
    EXPECT_EQ(std::vector<double>({uv[0], uv[1], dt[0], dt[1], dtt[0], dtt[1]}),
              (std::vector<double>{2, 0.5, 2, 3, 2, 3}));
    quorvane_cad_edge_delete(mapped);

    // Original ids follow the base's list; statuses pass through.
    ASSERT_EQ(quorvane_cad_edge_add_original_id(base, 40), 0);
    ASSERT_EQ(quorvane_cad_edge_add_original_id(base, 41), 0);
    // Made after the ids were added, so it takes the list {40, 41} and reports two ids; the base's
    // own id 5 no longer appears.
    quorvane_cad_edge* second = quorvane_cad_edge_new_afftrans(s.face, base, 11, scale, offset);
    ASSERT_EQ(quorvane_cad_edge_get_original_id_count(second, &count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(quorvane_cad_edge_get_original_id(second, 2, &oid), 0);
    EXPECT_EQ(oid, 41);
    quorvane_cad_edge* bad = quorvane_cad_edge_new(s.face, 7, 0, 1, failing_curve, nullptr);
    quorvane_cad_edge* through_bad = quorvane_cad_edge_new_afftrans(s.face, bad, 12, scale, offset);
    // The base's curve returns 4, and the derived edge must hand on exactly that.
    EXPECT_EQ(quorvane_cad_edge_curve(through_bad, 0.5, uv, dt, nullptr), 4);
    quorvane_cad_edge* no_curve = quorvane_cad_edge_new(s.face, 8, 0, 1, nullptr, nullptr);
    quorvane_cad_edge* through_none = quorvane_cad_edge_new_afftrans(s.face, no_curve, 13, scale, offset);
    // A base without a curve function can still be derived from; the error appears only on
    // evaluation.
    EXPECT_EQ(quorvane_cad_edge_curve(through_none, 0.5, uv, nullptr, nullptr), -1);
    EXPECT_EQ(quorvane_cad_edge_new_afftrans(s.face, nullptr, 1, scale, offset), nullptr);
}

// The face map runs the other way round from the edge map: the base is evaluated at u / su + ou
// and v / sv + ov, so derivatives are divided by the scale while bounds, periods and points are
// multiplied by it.
TEST(CadAffineFace, ChainRuleRangePeriodsAndPoints) {
    cad_scope s;
    quorvane_cad_face* base = quorvane_cad_face_new(s.cad, 2, quadric, nullptr);
    ASSERT_EQ(quorvane_cad_face_set_surface_periodicity(base, 1, 0, 1.0, 0.0), 0);
    const double ur[2] = {0, 4}, vr[2] = {-1, 1};
    ASSERT_EQ(quorvane_cad_face_set_surface_parametric_range(base, ur, vr), 0);
    const double p_uv[2] = {0.6, 0.4};
    ASSERT_NE(quorvane_cad_point_new(base, 3, p_uv), nullptr);
    base->tag = 8;
    const double scale[2] = {2, 0.5}, offset[2] = {0.3, -0.2};
    quorvane_cad_face* face =
        quorvane_cad_face_new_pafftrans(s.cad, base, 20, scale, offset, nullptr, 1);
    ASSERT_NE(face, nullptr);

    for (auto [u, v] : {std::pair{0.0, 0.0}, {1.2, -0.4}, {-3.0, 2.5}}) {
        const double uv[2] = {u, v};
        // For (1.2, -0.4) the base is evaluated at (1.2 / 2 + 0.3, -0.4 / 0.5 - 0.2) = (0.9,
        // -1.0).
        const double ub = u / 2 + 0.3, vb = v / 0.5 - 0.2;
        double xyz[3], du[3], dv[3], duu[3], duv[3], dvv[3];
        ASSERT_EQ(quorvane_cad_face_surface(face, uv, xyz, du, dv, duu, duv, dvv), 0);
        EXPECT_DOUBLE_EQ(xyz[2], ub * ub + ub * vb + vb * vb);
        // The inner derivative is 1 / su = 1/2 in u and 1 / sv = 2 in v; it multiplies each first
        // derivative once.
        EXPECT_DOUBLE_EQ(du[2], (2 * ub + vb) / 2);
        EXPECT_DOUBLE_EQ(dv[2], (ub + 2 * vb) * 2);
        EXPECT_DOUBLE_EQ(du[0], 0.5);
        EXPECT_DOUBLE_EQ(dv[1], 2.0);
        // Second derivatives take two inner factors: 1/2 * 1/2 for duu, 1/2 * 2 = 1 for duv and 2
        // * 2 for dvv.
        EXPECT_DOUBLE_EQ(duu[2], 2.0 / 4);
        EXPECT_DOUBLE_EQ(duv[2], 1.0);
        EXPECT_DOUBLE_EQ(dvv[2], 2.0 * 4);
    }
    int up = 0, vp = 0;
    double uper = 0, vper = 0;
    ASSERT_EQ(quorvane_cad_face_get_surface_periodicity(face, &up, &vp, &uper, &vper), 0);
    EXPECT_EQ(up, 1);
    // The base's period of 1 covers twice the parameter length here, since u is divided by 2
    // before the base sees it.
    EXPECT_EQ(uper, 2.0);
    // Bounds by the inverse map u' = su (u - ou).
    double nu[2], nv[2];
    ASSERT_EQ(quorvane_cad_face_get_surface_parametric_range(face, nu, nv), 0);
    // The base range [0, 4] x [-1, 1] becomes [-0.6, 7.4] x [-0.4, 0.6].
    EXPECT_DOUBLE_EQ(nu[0], 2 * (0 - 0.3));
    EXPECT_DOUBLE_EQ(nu[1], 2 * (4 - 0.3));
    EXPECT_DOUBLE_EQ(nv[0], 0.5 * (-1 + 0.2));
    EXPECT_DOUBLE_EQ(nv[1], 0.5 * (1 + 0.2));
    EXPECT_EQ(face->tag, 8);
    // The copied point evaluates to the base point's xyz.
    int n = 0;
    ASSERT_EQ(quorvane_cad_face_get_point_count(face, &n), 0);
    ASSERT_EQ(n, 1);
    quorvane_cad_point* copied = nullptr;
    ASSERT_EQ(quorvane_cad_face_get_point(face, 1, &copied), 0);
    // The point (0.6, 0.4) is stored in the new parameters as 2 * (0.6 - 0.3) = 0.6 and 0.5 * (0.4
    // + 0.2) = 0.3, which map back to (0.6, 0.4).
    double cuv[2];
    ASSERT_EQ(quorvane_cad_point_get_uv(copied, cuv), 0);
    double a[3], b[3];
    ASSERT_EQ(quorvane_cad_face_surface(face, cuv, a, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(quorvane_cad_face_surface(base, p_uv, b, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // Going through the map and back rounds, so a small tolerance replaces exact equality.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-15);

    // Translator: the base at the mapped point.
    void* entity = nullptr;
    double out[2];
    // Starts at a non-zero value so that the 0 checked below proves it was written.
    uint64_t extra = 9;
    const double q[2] = {1, 1};
    ASSERT_EQ(quorvane_cad_face_get_original_geometry(face, q, &entity, out, &extra), 0);
    EXPECT_EQ(entity, base);
    // 1 / 2 + 0.3 = 0.8 and 1 / 0.5 - 0.2 = 1.8: the translator reports base parameters, not those
    // of the derived face.
    EXPECT_DOUBLE_EQ(out[0], 0.8);
    EXPECT_DOUBLE_EQ(out[1], 1.8);
    EXPECT_EQ(extra, 0u);

    // A negative scale keeps min <= max and a positive period; a zero scale is refused.
    const double flip[2] = {-2, 0.5};
    quorvane_cad_face* flipped = quorvane_cad_face_new_pafftrans(nullptr, base, 21, flip, offset, nullptr, 0);
    ASSERT_NE(flipped, nullptr);
    ASSERT_EQ(quorvane_cad_face_get_surface_parametric_range(flipped, nu, nv), 0);
    // The upper base bound 4 now yields the lower one: -2 * 3.7 = -7.4, and 0 yields 0.6. Scaling
    // without a swap would return a reversed range.
    EXPECT_DOUBLE_EQ(nu[0], -2 * (4 - 0.3));
    EXPECT_DOUBLE_EQ(nu[1], -2 * (0 - 0.3));
    ASSERT_EQ(quorvane_cad_face_get_surface_periodicity(flipped, &up, &vp, &uper, &vper), 0);
    EXPECT_EQ(uper, 2.0);
    ASSERT_EQ(quorvane_cad_face_get_point_count(flipped, &n), 0);
    EXPECT_EQ(n, 0);
    // Made with a null cad, so it is standalone and the caller has to release it.
    quorvane_cad_face_delete(flipped);
    const double zero[2] = {0, 1};
    // The map divides by the scale, so a zero component has no valid base point.
    EXPECT_EQ(quorvane_cad_face_new_pafftrans(s.cad, base, 22, zero, offset, nullptr, 0), nullptr);
    EXPECT_EQ(quorvane_cad_face_new_pafftrans(s.cad, nullptr, 22, scale, offset, nullptr, 0), nullptr);
    double xyz[3];
    // A null uv is not an error; the call is expected to return 0.
    EXPECT_EQ(quorvane_cad_face_surface(face, nullptr, xyz, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// Neighbouring points that name the same edge form a run, and the translator interpolates the
// given parameters within the run that contains t.
TEST(CadPolylineWithEdges, RunsAndTranslator) {
    cad_scope s;
    quorvane_cad_edge* a = quorvane_cad_edge_new(s.face, 1, 0, 1, square_cube, nullptr);
    quorvane_cad_edge* b = quorvane_cad_edge_new(s.face, 2, 0, 1, square_cube, nullptr);
    // Two runs: points 1 and 2 lie on a, points 3 and 4 on b. The point (1, 0) appears twice
    // because each run needs its own end there, with its own parameter.
    quorvane_cad_edge* const entities[4] = {a, a, b, b};
    const double pts[8] = {0, 0, 1, 0, 1, 0, 2, 0};
    const double params[4] = {0.0, 1.0, 10.0, 20.0};
    quorvane_cad_edge* edge =
        quorvane_cad_edge_new_newton1_with_ea(s.face, 3, 4, pts, nullptr, entities, params);
    ASSERT_NE(edge, nullptr);
    int n = 0;
    double* t = nullptr;
    ASSERT_EQ(quorvane_cad_edge_get_support_vertices(edge, &n, &t, nullptr, nullptr), 0);
    // The polyline's parameter is the accumulated chord length; the repeated point adds 0, hence
    // the double 1.
    EXPECT_EQ(std::vector<double>(t, t + 4), (std::vector<double>{0, 1, 1, 2}));
    struct tr_case {
        double t;
        quorvane_cad_edge* entity;
        double p, lo, hi;
    };
    // t = 1.5 lies halfway along b's run, so p = 10 + 0.5 * (20 - 10) = 15, and the bounds are
    // that run's parameters. At the shared t = 1 the later run wins, so b answers with 10, not a
    // with 1.
    const tr_case cases[] = {{1.5, b, 15, 10, 20}, {0.5, a, 0.5, 0, 1}, {1.0, b, 10, 10, 20}};
    for (const tr_case& c : cases) {
        void* entity = nullptr;
        double p = -1, lo = -1, hi = -1;
        ASSERT_EQ(quorvane_cad_edge_get_original_geometry(edge, c.t, &entity, &p, &lo, &hi), 0);
        EXPECT_EQ(entity, c.entity) << c.t;
        EXPECT_EQ(p, c.p) << c.t;
        EXPECT_EQ(lo, c.lo) << c.t;
        EXPECT_EQ(hi, c.hi) << c.t;
    }
    // A NULL referenced edge answers NULL; without params no translator.
    quorvane_cad_edge* const holes[2] = {nullptr, nullptr};
    quorvane_cad_edge* hole = quorvane_cad_edge_new_newton1_with_ea(s.face, 4, 2, pts, nullptr, holes, params);
    // Starts as a so that the null answer below is seen to be written.
    void* entity = a;
    ASSERT_EQ(quorvane_cad_edge_get_original_geometry(hole, 0.5, &entity, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(entity, nullptr);
    quorvane_cad_edge* plain = quorvane_cad_edge_new_newton1_with_ea(s.face, 5, 4, pts, nullptr, entities, nullptr);
    ASSERT_EQ(quorvane_cad_edge_get_original_geometry(plain, 0.5, &entity, nullptr, nullptr, nullptr), 0);
    // With no parameters to translate to, the polyline names itself as its original geometry.
    EXPECT_EQ(entity, plain);
    ASSERT_EQ(quorvane_cad_edge_get_support_vertices(plain, &n, &t, nullptr, nullptr), 0);
    EXPECT_EQ(t[3], 2.0);
}

// ---- Lifetimes ------------------------------------------------------------------

// A base edge and face whose user data counts deletions.
struct counted_bases {
    cadtest::deletions* d;
    quorvane_cad_face* face;
    quorvane_cad_edge* edge;
};
// Makes the bases in the given cad, or standalone when cad is null. The counter serves as user
// data and the delete functions are set on both, so a destroyed base raises its count in d, and a
// second destruction would show as 2.
counted_bases make_bases(quorvane_cad* cad, cadtest::deletions* d) {
    quorvane_cad_face* face = cad ? quorvane_cad_face_new(cad, 1, quadric, d)
                                  : cad_face_alloc(1, quadric, d);
    face->delete_function = cadtest::count_face_delete;
    quorvane_cad_edge* edge = quorvane_cad_edge_new(face, 1, 0, 1, square_cube, d);
    edge->delete_function = cadtest::count_edge_delete;
    return {d, face, edge};
}

// Derived entities of every kind over the bases, in `owner` (a cad) or standalone.
struct derived_set {
    quorvane_cad_face* face;      // affine-parameter face
    quorvane_cad_face* carrier;   // the face holding the derived edges
    std::vector<quorvane_cad_edge*> edges;
};
// Builds an affine face, an affine edge and a polyline over the same bases, so that each way of
// referring to a base is held at once. The polyline is made only when there is a carrier face to
// put it on.
derived_set make_derived(quorvane_cad* owner, const counted_bases& b) {
    const double scale[2] = {2, 3}, offset[2] = {0.5, 0.5};
    derived_set s{};
    s.face = quorvane_cad_face_new_pafftrans(owner, b.face, 7, scale, offset, nullptr, 0);
    s.carrier = owner ? quorvane_cad_face_new(owner, 8, plane, nullptr) : nullptr;
    s.edges.push_back(quorvane_cad_edge_new_afftrans(s.carrier, b.edge, 9, scale, offset));
    if (s.carrier) {
        // The same base edge is named twice, so the references taken and released for it must
        // balance.
        quorvane_cad_edge* const ents[2] = {b.edge, b.edge};
        const double pts[4] = {0, 0, 1, 1}, params[2] = {0, 1};
        s.edges.push_back(quorvane_cad_edge_new_newton1_with_ea(s.carrier, 10, 2, pts, nullptr, ents, params));
    }
    return s;
}

// True when the derived face and the derived edges still evaluate, which needs their bases alive.
// The face is evaluated first because the edge calls reuse uv for their output.
bool derived_evaluate(const derived_set& s) {
    double uv[2] = {0.1, 0.2}, xyz[3];
    bool ok = quorvane_cad_face_surface(s.face, uv, xyz, nullptr, nullptr, nullptr, nullptr, nullptr) == 0;
    for (quorvane_cad_edge* e : s.edges) ok = ok && quorvane_cad_edge_curve(e, 0.5, uv, nullptr, nullptr) == 0;
    return ok;
}

// The same check for the copies, which must reach the bases even after the entities they were
// copied from are released.
bool copies_evaluate(const std::vector<quorvane_cad_edge*>& copies, quorvane_cad_face* face_copy) {
    double uv[2] = {0.1, 0.1}, xyz[3];
    bool ok = quorvane_cad_face_surface(face_copy, uv, xyz, nullptr, nullptr, nullptr, nullptr,
                                        nullptr) == 0;
    for (quorvane_cad_edge* c : copies) ok = ok && quorvane_cad_edge_curve(c, 0.5, uv, nullptr, nullptr) == 0;
    return ok;
}

// Bases in the derived entities' own cad, in another cad, or standalone;
// released before or after the derived entities, or only by deleting the
// context; with and without copies of the derived entities.
TEST(CadPrimitiveLifetimes, ScenarioTable) {
    // The three enums and the copy flag give 3 * 3 * 2 = 18 scenarios, each with a fresh context
    // and fresh counters.
    enum class where { same_cad, other_cad, standalone_bases };
    enum class order { bases_first, derived_first, context_only };
    for (where w : {where::same_cad, where::other_cad, where::standalone_bases}) {
        for (order o : {order::bases_first, order::derived_first, order::context_only}) {
            for (bool with_copies : {false, true}) {
                SCOPED_TRACE("where " + std::to_string(int(w)) + " order " +
                             std::to_string(int(o)) + " copies " + std::to_string(with_copies));
                // One counter per cad. In the same_cad case there is just one cad, so owner_d
                // stays at 0, as checked further down.
                cadtest::deletions base_d, owner_d;
                // Taken before the context exists, so the comparison at the end of the scenario
                // covers the context as well.
                const int64_t live = quorvane_stubs_live_blocks();
                quorvane_context* ctx = quorvane_context_new();
                quorvane_context_set_message_callback(ctx, nullptr, nullptr);
                quorvane_cad* base_cad =
                    w == where::standalone_bases ? nullptr : cadtest::counted_cad(ctx, &base_d);
                quorvane_cad* owner =
                    w == where::same_cad ? base_cad : cadtest::counted_cad(ctx, &owner_d);
                const counted_bases b = make_bases(base_cad, &base_d);
                const derived_set s = make_derived(owner, b);
                ASSERT_TRUE(derived_evaluate(s));
                std::vector<quorvane_cad_edge*> copies;
                quorvane_cad_face* face_copy = nullptr;
                if (with_copies) {
                    for (quorvane_cad_edge* e : s.edges) copies.push_back(quorvane_cad_edge_new_copy(e));
                    face_copy = quorvane_cad_face_new_copy(s.face);
                }
                // Every reference the caller holds: each entity made, and each cad.
                auto release_bases = [&] {
                    quorvane_cad_edge_delete(b.edge);
                    quorvane_cad_face_delete(b.face);
                    // When bases and derived entities share a cad, release_owner gives up its
                    // single caller reference; doing so here too would release it twice.
                    if (base_cad && base_cad != owner) quorvane_cad_delete(base_cad);
                };
                auto release_owner = [&] {
                    for (quorvane_cad_edge* e : s.edges) quorvane_cad_edge_delete(e);
                    // The carrier is released after the edges it holds, and the cad last.
                    quorvane_cad_face_delete(s.carrier);
                    quorvane_cad_face_delete(s.face);
                    quorvane_cad_delete(owner);
                };
                if (o == order::bases_first) {
                    release_bases();
                    // The derived entities keep their bases evaluable.
                    EXPECT_TRUE(derived_evaluate(s));
                    // The caller has let go of the bases, so only the derived entities can be
                    // holding them; a count of 1 here would mean they refer to a destroyed face.
                    EXPECT_EQ(base_d.face, 0);
                    release_owner();
                } else if (o == order::derived_first) {
                    release_owner();
                    release_bases();
                    // Only here does one cad hold both the bases and the derived entities, so its
                    // deletion count shows what keeps a cad alive.
                    if (w == where::same_cad) {
                        // Its own primitives do not keep a cad alive; copies do.
                        EXPECT_EQ(base_d.cad, with_copies ? 0 : 1);
                    }
                }
                if (o != order::context_only) {
                    if (with_copies) {
                        // By now the copies are the last holders: the originals, the bases and the
                        // cads have been released in both orders.
                        EXPECT_TRUE(copies_evaluate(copies, face_copy));
                        EXPECT_EQ(base_d.face, 0);
                        for (quorvane_cad_edge* c : copies) quorvane_cad_edge_delete(c);
                        quorvane_cad_face_delete(face_copy);
                    }
                    // The last caller reference destroyed every cad and base.
                    EXPECT_EQ(base_d.face, 1);
                    EXPECT_EQ(base_d.edge, 1);
                    EXPECT_EQ(base_d.cad, base_cad ? 1 : 0);
                    EXPECT_EQ(owner_d.cad, w == where::same_cad ? 0 : 1);
                    quorvane_context_delete(ctx);
                } else {
                    // The context destroys its cads whatever is held; copies and
                    // standalone bases outlive it safely.
                    quorvane_context_delete(ctx);
                    if (with_copies) {
                        if (base_cad) {
                            // Bases that lived in a cad went with the context, so evaluation must
                            // report failure instead of reaching into them. The copies are still
                            // the caller's and have to be deleted.
                            EXPECT_FALSE(copies_evaluate(copies, face_copy));
                        }
                        for (quorvane_cad_edge* c : copies) quorvane_cad_edge_delete(c);
                        quorvane_cad_face_delete(face_copy);
                    }
                    if (!base_cad) {
                        // Standalone bases belong to no cad, so deleting the context does not
                        // destroy them; the caller's two deletes below do.
                        EXPECT_EQ(base_d.face, 0);
                        quorvane_cad_edge_delete(b.edge);
                        quorvane_cad_face_delete(b.face);
                    }
                }
                EXPECT_EQ(base_d.face, 1);
                EXPECT_EQ(base_d.edge, 1);
                // Back to the starting count: each block obtained in this scenario has been
                // released, whatever the order.
                EXPECT_EQ(quorvane_stubs_live_blocks(), live);
            }
        }
    }
}

// Runs three bodies under the allocation sweeps: a derived edge and its copy, a derived face with
// its points and copy, and a polyline with edge references. A body returns false as soon as a step
// fails.
TEST(CadAffinePrimitives, AllocationFailures) {
    using body = bool (*)(quorvane_cad*, quorvane_cad_face*, quorvane_cad_edge*);
    const body bodies[] = {
        [](quorvane_cad*, quorvane_cad_face* f, quorvane_cad_edge* e) {
            const double s[2] = {2, 3}, o[2] = {1, 1};
            // Two added ids give the derived edge a list to copy, which adds allocations that can
            // fail.
            if (quorvane_cad_edge_add_original_id(e, 3) || quorvane_cad_edge_add_original_id(e, 4))
                return false;
            quorvane_cad_edge* d = quorvane_cad_edge_new_afftrans(f, e, 2, s, o);
            quorvane_cad_edge* c = d ? quorvane_cad_edge_new_copy(d) : nullptr;
            double uv[2];
            const bool ok = c && quorvane_cad_edge_curve(c, 0.5, uv, nullptr, nullptr) == 0;
            // c is null when an earlier step failed, so this also runs the delete on null.
            quorvane_cad_edge_delete(c);
            return ok;
        },
        [](quorvane_cad* cad, quorvane_cad_face* f, quorvane_cad_edge*) {
            const double s[2] = {2, 3}, o[2] = {1, 1}, uv[2] = {0.5, 0.5};
            // Two points, so that deriving the face with the copy flag set can fail partway
            // through them.
            if (!quorvane_cad_point_new(f, 1, uv) || !quorvane_cad_point_new(f, 2, uv)) return false;
            quorvane_cad_face* d = quorvane_cad_face_new_pafftrans(cad, f, 2, s, o, nullptr, 1);
            quorvane_cad_face* c = d ? quorvane_cad_face_new_copy(d) : nullptr;
            double xyz[3];
            const bool ok = c && quorvane_cad_face_surface(c, uv, xyz, nullptr, nullptr, nullptr, nullptr, nullptr) == 0;
            quorvane_cad_face_delete(c);
            return ok;
        },
        [](quorvane_cad*, quorvane_cad_face* f, quorvane_cad_edge* e) {
            // The null in the middle checks that a hole between two references to the same edge is
            // handled while allocations fail.
            quorvane_cad_edge* const ents[3] = {e, nullptr, e};
            const double pts[6] = {0, 0, 1, 0, 2, 0}, xyz[9] = {}, params[3] = {0, 1, 2};
            return quorvane_cad_edge_new_newton1_with_ea(f, 3, 3, pts, xyz, ents, params) != nullptr;
        },
    };
    for (body b : bodies) {
        qtest::alloc_failure_sweep_both([&] {
            // A new context for each run, so a failed run leaves nothing for the next one to build
            // on. Each step below is skipped once the one before it returned null.
            context_scope ctx;
            quorvane_cad* cad = quorvane_cad_new(ctx.context);
            quorvane_cad_face* face = cad ? quorvane_cad_face_new(cad, 1, quadric, nullptr) : nullptr;
            quorvane_cad_edge* edge = face ? quorvane_cad_edge_new(face, 1, 0, 1, square_cube, nullptr) : nullptr;
            return edge && b(cad, face, edge);
        });
    }
}

}  // namespace
