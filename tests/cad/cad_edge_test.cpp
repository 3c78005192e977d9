// Edges: construction on plain and discrete faces, evaluation, support
// vertices with copy on write, discrete ids, and wires, polygonal faces.
#include <gtest/gtest.h>

#include "cad/cad_internal.h"
#include "cad/cad_test_support.h"

namespace {

using cadtest::context_scope;

// Members are built in declaration order, and each initialiser uses those before it: the cad needs
// the context, both faces need the cad, and the discrete face also needs the mesh. Keep that order
// when adding members. Tests that count references start from a cad that already has these two
// faces.
struct fixture {
    context_scope s;
    quorvane_cad* cad = quorvane_cad_new(s.context);
    quorvane_cad_face* face = quorvane_cad_face_new(cad, 1, cadtest::plane, nullptr);
    quorvane_mesh* mesh = cadtest::line_mesh(s.context, 4);
    quorvane_cad_face* discrete = quorvane_cad_face_new_discrete(cad, 2, mesh, nullptr);
};

// Shows whether the derivative pointers of the latest call arrived non-null, so a test can tell
// that an output the caller left out is left out for the curve too.
struct curve_probe {
    int calls = 0;
    bool dt = false, dtt = false;
};
// Writes uv[0] alone and leaves uv[1], dt and dtt as they come in. A zero found there afterwards
// must therefore come from quorvane_cad_edge_curve, not from the curve.
int probing_curve(double t, double uv[2], double dt[2], double dtt[2], void* data) {
    auto* p = static_cast<curve_probe*>(data);
    ++p->calls;
    p->dt = dt != nullptr;
    p->dtt = dtt != nullptr;
    // The early return comes after the probe is filled in but before uv is written. Status 4
    // differs from the library's own -1, so the test can tell whose status it gets.
    if (t > 5) return 4;
    if (uv) uv[0] = t;
    return 0;
}

TEST(CadEdge, ConstructionOnPlainAndDiscreteFaces) {
    fixture f;
    // The two kinds do not mix: an edge with a curve is refused on a discrete face, and an edge
    // with ids is refused on a plain one.
    EXPECT_EQ(quorvane_cad_edge_new(f.discrete, 1, 0, 1, cadtest::uv_segment, nullptr), nullptr);
    const int ids[3] = {4, 2, 3};
    EXPECT_EQ(quorvane_cad_edge_new_discrete(f.face, 1, 3, ids), nullptr);
    EXPECT_EQ(quorvane_cad_edge_new_discrete(f.discrete, 1, -1, ids), nullptr);
    EXPECT_EQ(quorvane_cad_edge_new_discrete(f.discrete, 1, 2, nullptr), nullptr);
    EXPECT_EQ(quorvane_cad_edge_new(nullptr, 1, 0, 1, cadtest::uv_segment, nullptr), nullptr);
    // Three fits one reference for the cad itself and one for each of the fixture's two faces.
    EXPECT_EQ(f.cad->reference_count, 3);  // nothing taken by the refusals

    quorvane_cad_edge* edge = quorvane_cad_edge_new_discrete(f.discrete, 7, 3, ids);
    ASSERT_NE(edge, nullptr);
    int n = 0;
    int* out = nullptr;
    ASSERT_EQ(quorvane_cad_edge_get_discrete_definition(edge, &n, &out), 0);
    ASSERT_EQ(n, 3);
    // The edge hands out its own array, not the caller's, so ids need not outlive the constructor
    // call.
    EXPECT_NE(out, ids);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[2], 3);
    // A null array is accepted here because the count is 0. The same null with a count of 2 was
    // refused above.
    quorvane_cad_edge* empty = quorvane_cad_edge_new_discrete(f.discrete, 8, 0, nullptr);
    ASSERT_NE(empty, nullptr);
    quorvane_cad_edge_get_discrete_definition(empty, &n, &out);
    EXPECT_EQ(n, 0);
    int v = -1;
    quorvane_cad_edge_has_discrete_definition(edge, &v);
    EXPECT_EQ(v, 1);
    // The 3s make the clearing visible: a discrete edge has no curve and the call fails, yet uv[0]
    // is set to 0.
    double uv[2] = {3, 3};
    EXPECT_EQ(quorvane_cad_edge_curve(edge, 0.5, uv, nullptr, nullptr), -1);
    EXPECT_EQ(uv[0], 0.0);

    // A copy gets its own ids.
    quorvane_cad_edge* copy = quorvane_cad_edge_new_copy(edge);
    int* copy_ids = nullptr;
    quorvane_cad_edge_get_discrete_definition(copy, &n, &copy_ids);
    EXPECT_NE(copy_ids, out);
    EXPECT_EQ(copy_ids[1], 2);
    quorvane_cad_edge_delete(copy);

    quorvane_cad_face* face = nullptr;
    EXPECT_EQ(quorvane_cad_edge_get_face(edge, &face), 0);
    EXPECT_EQ(face, f.discrete);
    // A failing call still writes its output: face held f.discrete from the call before and must
    // now be null.
    EXPECT_EQ(quorvane_cad_edge_get_face(nullptr, &face), -1);
    EXPECT_EQ(face, nullptr);
    // The earlier 3 plus one each for edge and empty. The copy is already deleted at this point,
    // so it cannot show in this count or in the edge count of 2 below.
    EXPECT_EQ(f.cad->reference_count, 5);
    quorvane_cad_face_get_edge_count(f.discrete, &n);
    EXPECT_EQ(n, 2);
}

TEST(CadEdge, Evaluation) {
    fixture f;
    curve_probe probe;
    quorvane_cad_edge* edge = quorvane_cad_edge_new(f.face, 1, 0.5, 2.0, probing_curve, &probe);
    double uv[2] = {9, 9};
    // 0.25 lies below the edge's tmin of 0.5 and still evaluates, as does 6.0 further down: the
    // range does not limit evaluation.
    EXPECT_EQ(quorvane_cad_edge_curve(edge, 0.25, uv, nullptr, nullptr), 0);
    EXPECT_EQ(uv[0], 0.25);
    EXPECT_EQ(uv[1], 0.0);
    EXPECT_FALSE(probe.dt);
    EXPECT_FALSE(probe.dtt);
    double dt[2] = {1, 1};
    // At t = 6 the probe returns 4 without writing, so dt falling from 1 to 0 shows that
    // derivative outputs are cleared as well, even when the curve reports an error.
    EXPECT_EQ(quorvane_cad_edge_curve(edge, 6.0, uv, dt, nullptr), 4);  // passed through
    EXPECT_TRUE(probe.dt);
    EXPECT_EQ(dt[0], 0.0);

    double xyz[3] = {5, 5, 5};
    EXPECT_EQ(quorvane_cad_edge_curve3d(edge, 0.5, xyz), -1);
    EXPECT_EQ(xyz[0], 5.0);  // untouched without a 3D curve
    int v = -1;
    quorvane_cad_edge_has_curve3d(edge, &v);
    EXPECT_EQ(v, 0);
    int data = 0;
    quorvane_cad_edge_set_curve3d(
        edge, [](double t, double* p, void*) { p[1] = t; return 0; }, &data);
    // The lambda writes p[1] alone. That xyz[0] drops from 5 to 0 shows the output is cleared once
    // a 3D curve exists, unlike in the call without one above.
    EXPECT_EQ(quorvane_cad_edge_curve3d(edge, 0.5, xyz), 0);
    EXPECT_EQ(xyz[0], 0.0);
    EXPECT_EQ(xyz[1], 0.5);
    quorvane_cad_curve3d_t c3 = nullptr;
    void* c3_data = nullptr;
    quorvane_cad_edge_get_curve3d(edge, &c3, &c3_data);
    EXPECT_NE(c3, nullptr);
    EXPECT_EQ(c3_data, &data);
    quorvane_cad_edge_has_curve3d(edge, &v);
    EXPECT_EQ(v, 1);

    double tmin = 0, tmax = 0;
    quorvane_cad_edge_get_range(edge, &tmin, &tmax);
    EXPECT_EQ(tmin, 0.5);
    EXPECT_EQ(tmax, 2.0);
    quorvane_cad_edge_set_range(edge, 3.0, -1.0);  // unchecked
    quorvane_cad_edge_get_range(edge, &tmin, &tmax);
    EXPECT_EQ(tmin, 3.0);
    EXPECT_EQ(tmax, -1.0);

    // The derivative flag: set by the position-only curves of the primitives.
    quorvane_cad_edge_get_wdef(edge, &v);
    EXPECT_EQ(v, 1);
    // The getter reports the opposite of the flag: 1 while the bit is clear, 0 once it is set. The
    // test raises the bit by hand because its own curve does not do so.
    edge->flags |= kEdgeNoDerivatives;
    quorvane_cad_edge_get_wdef(edge, &v);
    EXPECT_EQ(v, 0);
    // 5 is neither answer the getter gives, so reading 0 afterwards proves that v is written even
    // when the edge is null.
    v = 5;
    EXPECT_EQ(quorvane_cad_edge_get_wdef(nullptr, &v), -1);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(quorvane_cad_edge_get_wdef(edge, nullptr), -1);

    void* entity = nullptr;
    double t_out = 0, t_low = 0, t_high = 0;
    // With no translator set, the edge stands for itself and both bounds equal the parameter asked
    // for. The stored range, 3.0 to -1.0 by now, plays no part; a wire answers with its range
    // instead.
    ASSERT_EQ(quorvane_cad_edge_get_original_geometry(edge, 0.25, &entity, &t_out, &t_low, &t_high),
              0);
    EXPECT_EQ(entity, edge);
    EXPECT_EQ(t_out, 0.25);
    EXPECT_EQ(t_low, 0.25);
    EXPECT_EQ(t_high, 0.25);
}

// Fills vertex i, counted from 1, with values that follow from base: 3 gives t 0.3, uv (3, 3.5)
// and xyz (3, 6, 9). A failing ASSERT leaves this helper only, and the calling test goes on.
void set_vertex(quorvane_cad_edge* edge, int i, double base) {
    const double uv[2] = {base, base + 0.5};
    const double xyz[3] = {base, 2 * base, 3 * base};
    ASSERT_EQ(quorvane_cad_edge_set_support_vertex(edge, i, base / 10, uv, xyz), 0);
}

TEST(CadEdge, SupportVerticesCopyOnWrite) {
    fixture f;
    quorvane_cad_edge* edge = quorvane_cad_edge_new(f.face, 1, 0, 1, cadtest::uv_segment, nullptr);
    int n = -1;
    // A fresh edge has neither a stored set nor a support function, so there is nothing to return
    // and the call fails.
    EXPECT_EQ(quorvane_cad_edge_get_support_vertices(edge, &n, nullptr, nullptr, nullptr), -1);
    const double uv[2] = {0, 0}, xyz[3] = {0, 0, 0};
    EXPECT_EQ(quorvane_cad_edge_set_support_vertex(edge, 1, 0, uv, xyz), -1);  // no set
    EXPECT_EQ(quorvane_cad_edge_set_support_vertex_count(edge, -1), -1);
    // The count has to be set before any vertex can be written. From here the valid indices are 1
    // to 3, which is why 4 and 0 are refused below.
    ASSERT_EQ(quorvane_cad_edge_set_support_vertex_count(edge, 3), 0);
    for (int i = 1; i <= 3; ++i) set_vertex(edge, i, i);
    EXPECT_EQ(quorvane_cad_edge_set_support_vertex(edge, 4, 0, uv, xyz), -1);
    EXPECT_EQ(quorvane_cad_edge_set_support_vertex(edge, 0, 0, uv, xyz), -1);
    EXPECT_EQ(quorvane_cad_edge_set_support_vertex(edge, 1, 0, nullptr, xyz), -1);
    double *t = nullptr, *suv = nullptr, *sxyz = nullptr;
    ASSERT_EQ(quorvane_cad_edge_get_support_vertices(edge, &n, &t, &suv, &sxyz), 0);
    ASSERT_EQ(n, 3);
    // The arrays are packed by vertex and indexed from 0: t[2] is vertex 3, suv[3] the v of vertex
    // 2, and sxyz[8] the z of vertex 3. Exact comparison holds because 3.0 / 10 rounds to the same
    // double as 0.3.
    EXPECT_EQ(t[2], 0.3);
    EXPECT_EQ(suv[3], 2.5);
    EXPECT_EQ(sxyz[8], 9.0);

    // The copy shares the set until it writes.
    quorvane_cad_edge* copy = quorvane_cad_edge_new_copy(edge);
    EXPECT_EQ(copy->support, edge->support);
    EXPECT_EQ(edge->support->reference_count, 2);
    // Writing through the copy first gives it a set of its own, so the shared count falls from 2
    // to 1. The other entries come along: ct[0] is still 0.1 and cuv[5] still 3.5, while vertex 2
    // gets t = 20 / 10 = 2.0. The source keeps 0.2 there.
    set_vertex(copy, 2, 20);
    EXPECT_NE(copy->support, edge->support);
    EXPECT_EQ(edge->support->reference_count, 1);
    double *ct = nullptr, *cuv = nullptr;
    quorvane_cad_edge_get_support_vertices(copy, &n, &ct, &cuv, nullptr);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ct[1], 2.0);
    EXPECT_EQ(ct[0], 0.1);
    EXPECT_EQ(cuv[5], 3.5);
    quorvane_cad_edge_get_support_vertices(edge, &n, &t, nullptr, nullptr);
    EXPECT_EQ(t[1], 0.2);

    // Resizing a shared set gives the edge a fresh zeroed one.
    quorvane_cad_edge* second = quorvane_cad_edge_new_copy(edge);
    // Unlike a write, a resize of a shared set carries no entries over, so vertex 2 reads 0 here
    // although the source has 0.2. The source keeps its three entries and becomes the sole holder
    // again, which the growing step below relies on.
    ASSERT_EQ(quorvane_cad_edge_set_support_vertex_count(second, 2), 0);
    quorvane_cad_edge_get_support_vertices(second, &n, &t, &suv, &sxyz);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(t[1], 0.0);
    EXPECT_EQ(sxyz[5], 0.0);
    quorvane_cad_edge_get_support_vertices(edge, &n, &t, nullptr, nullptr);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(t[2], 0.3);
    EXPECT_EQ(edge->support->reference_count, 1);

    // Growing an own set keeps the old entries and zeroes the new ones.
    ASSERT_EQ(quorvane_cad_edge_set_support_vertex_count(edge, 5), 0);
    // All pointers are fetched again after a resize, since growing may move the arrays. The
    // indices 4, 9 and 14 are the last elements of arrays holding 1, 2 and 3 doubles for each of 5
    // vertices.
    quorvane_cad_edge_get_support_vertices(edge, &n, &t, &suv, &sxyz);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(t[2], 0.3);
    EXPECT_EQ(t[4], 0.0);
    EXPECT_EQ(suv[9], 0.0);
    EXPECT_EQ(sxyz[14], 0.0);
    // Shrinking to 0 succeeds, and the getter then gives a count of 0 with a null t.
    ASSERT_EQ(quorvane_cad_edge_set_support_vertex_count(edge, 0), 0);
    quorvane_cad_edge_get_support_vertices(edge, &n, &t, nullptr, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(t, nullptr);
    quorvane_cad_edge_delete(copy);
    quorvane_cad_edge_delete(second);
}

TEST(CadEdge, FailedResizesKeepUsableCounts) {
    fixture f;
    quorvane_cad_edge* edge = quorvane_cad_edge_new(f.face, 1, 0, 1, cadtest::uv_segment, nullptr);
    ASSERT_EQ(quorvane_cad_edge_set_support_vertex_count(edge, 4), 0);
    for (int i = 1; i <= 4; ++i) set_vertex(edge, i, i);
    // Growing an own set: whichever array fails, the count stays at 4 and
    // the entries are kept.
    for (int fail = 1; fail <= 3; ++fail) {
        // The set has three arrays, so failing the first, second and third allocation in turn
        // covers each one. The failure is switched off straight after the call, so that nothing
        // later runs into it.
        quorvane_stubs_fail_at(fail, 0);
        EXPECT_EQ(quorvane_cad_edge_set_support_vertex_count(edge, 10), -5);
        quorvane_stubs_fail_at(0, 0);
        // Some arrays may already have grown when another fails. The count has to stay at what all
        // three can hold, and the last old entries must survive: t[3] is 4 / 10 and xyz[11] is 3 *
        // 4.
        EXPECT_EQ(edge->support->n, 4);
        EXPECT_EQ(edge->support->t[3], 0.4);
        EXPECT_EQ(edge->support->xyz[11], 12.0);
    }
    // Shrinking: min(old, new) even when an array fails.
    quorvane_stubs_fail_at(2, 0);
    // An error does not mean that nothing changed: the call returns -5, yet the count drops from 4
    // to 2. An array cut before the failure holds only two vertices, so 2 is the largest count
    // valid for all of them.
    EXPECT_EQ(quorvane_cad_edge_set_support_vertex_count(edge, 2), -5);
    quorvane_stubs_fail_at(0, 0);
    EXPECT_EQ(edge->support->n, 2);
    EXPECT_EQ(edge->support->uv[3], 2.5);

    // A shared set that cannot be replaced stays shared and unchanged.
    quorvane_cad_edge* copy = quorvane_cad_edge_new_copy(edge);
    cad_support_vertices* shared = edge->support;
    for (int fail = 1; fail <= 4; ++fail) {
        quorvane_stubs_fail_at(fail, 0);
        const quorvane_status status = quorvane_cad_edge_set_support_vertex_count(copy, 6);
        // Read the result before the next line disarms the failure, which may reset it.
        const bool hit = quorvane_stubs_failure_triggered();
        quorvane_stubs_fail_at(0, 0);
        // If the resize makes fewer than `fail` allocations, the armed failure is not reached and
        // the resize goes through. The copy then has its own set, so the checks below no longer
        // apply and the loop ends.
        if (!hit) break;
        EXPECT_EQ(status, -5);
        EXPECT_EQ(copy->support, shared);
        EXPECT_EQ(shared->reference_count, 2);
        EXPECT_EQ(shared->n, 2);
    }
    quorvane_cad_edge_delete(copy);
}

// The array is static so that the pointers handed out stay valid after the return. The status
// comes from the user data, which lets the test change it between calls. Only t is meant to be
// read: uv and xyz just repeat the same two values.
int edge_support_function(int* n, double** t, double** uv, double** xyz, void* data) {
    static double values[2] = {0.5, 0.75};
    *n = 2;
    if (t) *t = values;
    if (uv) *uv = values;
    if (xyz) *xyz = values;
    return *static_cast<int*>(data);
}

TEST(CadEdge, SupportVerticesFunction) {
    fixture f;
    int status = 0;
    quorvane_cad_edge* edge = quorvane_cad_edge_new(f.face, 1, 0, 1, cadtest::uv_segment, &status);
    // The function is set directly on the edge and has no data pointer of its own. It receives the
    // edge's user data, here &status.
    edge->support_function = edge_support_function;
    int n = 0;
    double* t = nullptr;
    EXPECT_EQ(quorvane_cad_edge_get_support_vertices(edge, &n, &t, nullptr, nullptr), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(t[1], 0.75);
    status = 6;
    EXPECT_EQ(quorvane_cad_edge_get_support_vertices(edge, &n, &t, nullptr, nullptr), 6);
    // A stored set takes precedence over the function.
    quorvane_cad_edge_set_support_vertex_count(edge, 1);
    // The function would still return 6 with two vertices, so status 0 with n = 1 shows that it
    // was not asked.
    EXPECT_EQ(quorvane_cad_edge_get_support_vertices(edge, &n, &t, nullptr, nullptr), 0);
    EXPECT_EQ(n, 1);
}

// ---- Wires and polygonal faces ---------------------------------------------

int wire_support_function(int* n, double** t, double** xyz, void*) {
    static double ts[3] = {0.0, 0.5, 1.0};
    static double ps[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    *n = 3;
    if (t) *t = ts;
    if (xyz) *xyz = ps;
    return 0;
}

// Reports success, so a sampled curve would not show in any status. The counter behind the user
// data is what gives a call away.
int never_called(double, double*, double*, double*, void* calls) {
    ++*static_cast<int*>(calls);
    return 0;
}

TEST(CadWire, EvaluationAndSupportVertices) {
    fixture f;
    quorvane_cad_wire* discrete = quorvane_cad_wire_new_discrete(f.cad, 3, f.mesh);
    double xyz[3] = {7, 7, 7};
    EXPECT_EQ(quorvane_cad_wire_curve(discrete, 0.5, xyz, nullptr, nullptr), -1);
    double tmin = 1, tmax = 1;
    quorvane_cad_wire_get_range(discrete, &tmin, &tmax);
    EXPECT_EQ(tmin + tmax, 0.0);
    // A null mesh still makes a discrete wire: the getter succeeds and hands back null. Whether a
    // wire is discrete must be asked through the has function, not judged from the mesh pointer.
    quorvane_cad_wire* from_null = quorvane_cad_wire_new_discrete(f.cad, 4, nullptr);
    quorvane_mesh* mesh = f.mesh;
    ASSERT_EQ(quorvane_cad_wire_get_discrete_definition(from_null, &mesh), 0);
    EXPECT_EQ(mesh, nullptr);
    int v = 0;
    quorvane_cad_wire_has_discrete_definition(from_null, &v);
    EXPECT_EQ(v, 1);

    // The curve's outputs are passed as given, not cleared.
    quorvane_cad_wire* wire = quorvane_cad_wire_new(f.cad, 5, 0.0, 2.0, cadtest::segment3, nullptr);
    double dt[3] = {4, 4, 4};
    // dt keeps its 4s because the curve leaves it alone. Edge evaluation would have zeroed it, so
    // callers of the wire version must not count on cleared outputs.
    ASSERT_EQ(quorvane_cad_wire_curve(wire, 0.5, xyz, dt, nullptr), 0);
    EXPECT_EQ(xyz[2], 1.5);
    EXPECT_EQ(dt[0], 4.0);
    EXPECT_EQ(quorvane_cad_wire_get_discrete_definition(wire, &mesh), -1);

    void* entity = nullptr;
    double t_out = 0, t_low = -1, t_high = -1;
    // The bounds are the wire's whole range, 0 to 2, where an edge returns the parameter itself
    // for both.
    ASSERT_EQ(quorvane_cad_wire_get_original_geometry(wire, 0.5, &entity, &t_out, &t_low, &t_high),
              0);
    EXPECT_EQ(entity, wire);
    EXPECT_EQ(t_out, 0.5);
    EXPECT_EQ(t_low, 0.0);
    EXPECT_EQ(t_high, 2.0);

    // A wire with a support-vertices function never samples its curve.
    int calls = 0;
    quorvane_cad_wire* given = quorvane_cad_wire_new(f.cad, 6, 0, 1, never_called, &calls);
    given->support_function = wire_support_function;
    int n = 0;
    double *t = nullptr, *p = nullptr;
    ASSERT_EQ(quorvane_cad_wire_get_support_vertices(given, &n, &t, &p), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(t[1], 0.5);
    EXPECT_EQ(p[8], 9.0);
    EXPECT_EQ(calls, 0);
    // What the function returns is not stored on the wire, so no set exists after the call.
    EXPECT_EQ(given->support, nullptr);

    // Copies share the sampled set; a standalone copy's tag touches no cad.
    ASSERT_EQ(quorvane_cad_wire_get_support_vertices(wire, &n, &t, &p), 0);
    // The copy has to come after the call above, which samples the curve and stores the set on the
    // wire. Copied earlier, there would be no set to share. Equal pointers below show that the
    // copy does not sample again.
    quorvane_cad_wire* copy = quorvane_cad_wire_new_copy(wire);
    EXPECT_EQ(copy->support, wire->support);
    EXPECT_EQ(wire->support->reference_count, 2);
    double* ct = nullptr;
    int cn = 0;
    ASSERT_EQ(quorvane_cad_wire_get_support_vertices(copy, &cn, &ct, nullptr), 0);
    EXPECT_EQ(ct, t);
    EXPECT_EQ(cn, n);
    quorvane_cad_wire_set_tag(copy, 3);
    quorvane_cad_wire_get_tag(copy, &v);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(f.cad->flags & kCadUseEdgeTags, 0u);
    quorvane_cad* cad = f.cad;
    // cad starts out non-null so that the null can only come from the getter: a copied wire
    // belongs to no cad until it is added to one.
    quorvane_cad_wire_get_cad(copy, &cad);
    EXPECT_EQ(cad, nullptr);
    quorvane_cad_wire_delete(copy);
    EXPECT_EQ(wire->support->reference_count, 1);
    quorvane_cad_wire_curv_t curve = nullptr;
    void* data = &n;
    quorvane_cad_wire_get_curv(wire, &curve, &data);
    EXPECT_EQ(curve, cadtest::segment3);
    EXPECT_EQ(data, nullptr);
}

TEST(CadPolygonalFace, CoordinatesAndArrays) {
    fixture f;
    const double xyz[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5};
    EXPECT_EQ(quorvane_cad_polygonal_face_new(f.cad, 1, -1, xyz), nullptr);
    EXPECT_EQ(quorvane_cad_polygonal_face_new(f.cad, 1, 4, nullptr), nullptr);
    EXPECT_EQ(quorvane_cad_polygonal_face_new(nullptr, 1, 4, xyz), nullptr);
    quorvane_cad_polygonal_face* pf = quorvane_cad_polygonal_face_new(f.cad, 9, 4, xyz);
    ASSERT_NE(pf, nullptr);
    int n = 0;
    quorvane_cad_polygonal_face_get_side_count(pf, &n);
    EXPECT_EQ(n, 4);
    double out[12] = {};
    ASSERT_EQ(quorvane_cad_polygonal_face_get_points_coordinates(pf, out), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], xyz[i]);
    // Every array reads zeros until set, then its own values.
    int k = 0;
// First pass over the array names: the 9s show that the zeros are written by the getter. k runs on
// across arrays, so the first gets 1 to 4, the second 5 to 8, and no value occurs twice. The
// refused null set must leave the values alone, which the second pass confirms.
#define CHECK_ARRAY_(name)                                                         \
    {                                                                              \
        int values[4] = {9, 9, 9, 9};                                              \
        ASSERT_EQ(quorvane_cad_polygonal_face_get_##name(pf, values), 0);          \
        for (int v : values) EXPECT_EQ(v, 0) << #name;                             \
        for (int& v : values) v = ++k;                                             \
        ASSERT_EQ(quorvane_cad_polygonal_face_set_##name(pf, values), 0);          \
        EXPECT_EQ(quorvane_cad_polygonal_face_set_##name(pf, nullptr), -1);        \
        EXPECT_EQ(quorvane_cad_polygonal_face_get_##name(nullptr, values), -1);    \
    }
    QUORVANE_CAD_POLYGONAL_FACE_ARRAYS(CHECK_ARRAY_)
#undef CHECK_ARRAY_
    k = 0;
// Second pass, after every array has been set. With k restarted and the names in the same order,
// an array that shares storage with a later one would read the later one's numbers.
#define READ_ARRAY_(name)                                                          \
    {                                                                              \
        int values[4] = {};                                                        \
        quorvane_cad_polygonal_face_get_##name(pf, values);                        \
        for (int v : values) EXPECT_EQ(v, ++k) << #name;                           \
    }
    QUORVANE_CAD_POLYGONAL_FACE_ARRAYS(READ_ARRAY_)
#undef READ_ARRAY_
    // A polygonal face's tag raises no cad flag; zero sides are accepted.
    quorvane_cad_polygonal_face_set_tag(pf, 5);
    EXPECT_EQ(f.cad->flags & kCadUseFaceTags, 0u);
    quorvane_cad_polygonal_face* empty = quorvane_cad_polygonal_face_new(f.cad, 2, 0, xyz);
    ASSERT_NE(empty, nullptr);
    int none[1] = {7};
    // The getter writes one int per side, so with no sides it succeeds and leaves the 7 alone.
    EXPECT_EQ(quorvane_cad_polygonal_face_get_edges_ids(empty, none), 0);
    EXPECT_EQ(none[0], 7);
    quorvane_cad_get_polygonal_face_count(f.cad, &n);
    // Just pf and empty: the three refused constructions added nothing to the cad.
    EXPECT_EQ(n, 2);
}

}  // namespace
