// High-order session: parameters, inputs, the computation's results and
// messages, the loaders' refusals and the allocation failures of both heaps.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "highorder/ho_heap.h"
#include "highorder/ho_test_support.h"
#include "highorder/callback_mesh.h"
#include "highorder/session.h"
#include "support/alloc_sweep.h"
#include "support/message_log.h"

namespace {

using hotest::linear_mesh;

// Common ground for the session tests. The log is installed on the context before any session is
// made, because a session takes its message callback from the context when it is created. Tests
// may leave sessions and meshes undeleted; TearDown deletes the context while the log, whose
// address the context holds, still exists.
class Session : public ::testing::Test {
protected:
    void SetUp() override {
        context = quorvane_context_new();
        ASSERT_NE(context, nullptr);
        log.install(context);
    }
    void TearDown() override { quorvane_context_delete(context); }

    // A new session has curving switched on, so this helper turns it off unless the test asks for
    // it with "1". A null volume leaves the session without an input mesh, which one of the
    // refusal tests needs.
    quorvane_highorder_session* new_session(quorvane_mesh* volume, const char* curve = "0") {
        quorvane_highorder_session* s = quorvane_highorder_session_new(context);
        EXPECT_NE(s, nullptr);
        if (volume) {
            EXPECT_EQ(quorvane_highorder_set_volume_mesh(s, volume), 0);
        }
        EXPECT_EQ(quorvane_highorder_set_param(s, "curve", curve), 0);
        return s;
    }
    // Runs the curving conversion with the conversion heap failing from the
    // n-th request on, for the smallest n past the loaders: the driver's own
    // step fails (2010). The result of that run.
    int compute_with_failed_step(quorvane_highorder_session* s) {
        // Small n make the loaders fail, with no message or another code, so n grows until the
        // first message of a run is 2010. A run that succeeds means that n has passed the last
        // request, and the search stops as a test failure.
        for (int64_t n = 1; n < 100000; ++n) {
            // Messages from the run before would otherwise be taken for this run's first message.
            log.messages.clear();
            ho_heap_fail_at(n, 1);
            const int result = quorvane_highorder_compute_mesh(s);
            // The failure is switched off before the result is examined, so the heap works again
            // for the caller whichever way the loop is left.
            ho_heap_fail_at(0, 0);
            if (!log.messages.empty() && log.messages[0].code == 2010) return result;
            if (result == 0) break;
        }
        ADD_FAILURE() << "no request failed inside the driver";
        return 0;
    }

    quorvane_context* context = nullptr;
    // Its address is the user data of the context and of the sessions made from it, so it has to
    // outlive them.
    qtest::message_log log;
};

const char kRule[] = "------------------------------------------------------------------------\n";

TEST_F(Session, NewSessionDefaults) {
    quorvane_highorder_session* s = quorvane_highorder_session_new(context);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->verbose, 0);
    EXPECT_EQ(s->max_number_of_threads, 4);
    EXPECT_EQ(s->curve_propagation_mode, 0);
    EXPECT_EQ(s->curve, 1);
    EXPECT_EQ(s->jacobian_threshold, 2.2250738585072014e-308);
    EXPECT_EQ(s->use_C3D10M_jacobian, 0);
    EXPECT_EQ(s->context, context);
    EXPECT_EQ(s->message_callback, &qtest::message_log::callback);
    EXPECT_EQ(s->message_user_data, &log);
    // Without a context there is no session and null is returned, while deleting a null session is
    // allowed.
    EXPECT_EQ(quorvane_highorder_session_new(nullptr), nullptr);
    quorvane_highorder_session_delete(s);
    quorvane_highorder_session_delete(nullptr);
}

TEST_F(Session, ParametersReadLikeTheFormattedScan) {
    struct row {
        const char* name;
        const char* value;
        int status;
        int32_t quorvane_highorder_session::*field;
        int32_t want;  // the field after the call (set before to 77)
    };
    using S = quorvane_highorder_session;
    // Switches accept exact lower-case words or digits, so "1 " and "Yes" are refused. Integers
    // are read as a leading number after optional blanks, so "3x" gives 3, but text without a
    // number is refused. Names are case-sensitive; "h" and "debug" are accepted without touching
    // the field checked here, and an unknown name such as "order" is refused.
    const row rows[] = {
        {"curve", "1", 0, &S::curve, 1},
        {"curve", "yes", 0, &S::curve, 1},
        {"curve", "false", 0, &S::curve, 0},
        {"curve", "TRUE", -1, &S::curve, 77},
        {"curve", "Yes", -1, &S::curve, 77},
        {"curve", "1 ", -1, &S::curve, 77},
        {"use_C3D10M_jacobian", "true", 0, &S::use_C3D10M_jacobian, 1},
        {"use_C3D10M_jacobian", "no", 0, &S::use_C3D10M_jacobian, 0},
        {"verbose", "3x", 0, &S::verbose, 3},
        {"verbose", "  -12abc", 0, &S::verbose, -12},
        {"verbose", "x", -1, &S::verbose, 77},
        {"verbose", "", -1, &S::verbose, 77},
        {"Verbose", "1", -1, &S::verbose, 77},
        {"max_number_of_threads", "2147483647", 0, &S::max_number_of_threads, INT_MAX},
        {"max_number_of_threads", "-2147483648", 0, &S::max_number_of_threads, INT_MIN},
        // Outside the int range: refused, where the scan would be undefined.
        {"max_number_of_threads", "2147483648", -1, &S::max_number_of_threads, 77},
        {"max_number_of_threads", "-99999999999999999999", -1, &S::max_number_of_threads, 77},
        {"curve_propagation_mode", "+1", 0, &S::curve_propagation_mode, 1},
        {"h", "anything", 0, &S::verbose, 77},
        {"debug", "", 0, &S::verbose, 77},
        {"order", "3", -1, &S::verbose, 77},
    };
    quorvane_highorder_session* s = quorvane_highorder_session_new(context);
    ASSERT_NE(s, nullptr);
    for (const row& r : rows) {
        // The marker 77 shows whether the call wrote the field: after a refusal it must still be
        // there, so a bad value neither resets nor half-changes a parameter.
        s->*r.field = 77;
        EXPECT_EQ(quorvane_highorder_set_param(s, r.name, r.value), r.status) << r.name << "=" << r.value;
        EXPECT_EQ(s->*r.field, r.want) << r.name << "=" << r.value;
    }
    // Real values follow the same prefix rule, so " 1e-3xyz" gives 0.001. The refused "e5" leaves
    // that value in force.
    EXPECT_EQ(quorvane_highorder_set_param(s, "jacobian_threshold", " 1e-3xyz"), 0);
    EXPECT_EQ(s->jacobian_threshold, 1e-3);
    EXPECT_EQ(quorvane_highorder_set_param(s, "jacobian_threshold", "e5"), -1);
    EXPECT_EQ(s->jacobian_threshold, 1e-3);
    EXPECT_EQ(quorvane_highorder_set_param(nullptr, "curve", "1"), -1);
    EXPECT_EQ(quorvane_highorder_set_param(s, nullptr, "1"), -1);
    EXPECT_EQ(quorvane_highorder_set_param(s, "curve", nullptr), -1);
    // Refused parameters are reported by the status alone; nothing goes to the message callback.
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(Session, InputMeshesAreSetOnce) {
    quorvane_mesh* a = quorvane_mesh_new_in_memory(context);
    quorvane_mesh* b = quorvane_mesh_new_in_memory(context);
    quorvane_highorder_session* s = quorvane_highorder_session_new(context);
    // A refused null does not use up the one allowed setting, and the mesh set first stays in
    // force when a second one is refused.
    EXPECT_EQ(quorvane_highorder_set_volume_mesh(s, nullptr), -1);
    EXPECT_EQ(quorvane_highorder_set_volume_mesh(nullptr, a), -1);
    EXPECT_EQ(quorvane_highorder_set_volume_mesh(s, a), 0);
    EXPECT_EQ(quorvane_highorder_set_volume_mesh(s, b), -1);
    EXPECT_EQ(s->volume_mesh, a);
    EXPECT_EQ(quorvane_highorder_set_surface_mesh(s, nullptr), -1);
    EXPECT_EQ(quorvane_highorder_set_surface_mesh(s, b), 0);
    EXPECT_EQ(quorvane_highorder_set_surface_mesh(s, a), -1);
    EXPECT_EQ(s->surface_mesh, b);
}

TEST_F(Session, BoundaryLayerTable) {
    quorvane_highorder_session* s = quorvane_highorder_session_new(context);
    const int info[3] = {1, 2, 3};
    EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_info(s, 1, info), -1);  // no table
    EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_count(s, -1), -1);
    EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_count(nullptr, 1), -1);
    // Entries are numbered from 1 to the count. With a count of 2, entries 0 and 3 are refused and
    // entry 2 is the last valid one.
    EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_count(s, 2), 0);
    EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_info(s, 0, info), -1);
    EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_info(s, 3, info), -1);
    EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_info(s, 2, nullptr), -1);
    EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_info(s, 2, info), 0);
    EXPECT_EQ(s->boundary_layer_table[2][0], 1);
    EXPECT_EQ(s->boundary_layer_table[2][2], 3);
    // A second count replaces the table with a zeroed one.
    EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_count(s, 3), 0);
    EXPECT_EQ(s->boundary_layer_vertex_count, 3);
    EXPECT_EQ(s->boundary_layer_table[2][0], 0);
    // Out of memory: -5, the table in force stays.
    quorvane_stubs_fail_at(1, 0);
    EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_count(s, 5), -5);
    quorvane_stubs_fail_at(0, 0);
    EXPECT_EQ(s->boundary_layer_vertex_count, 3);
    EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_info(s, 3, info), 0);
}

TEST_F(Session, LoaderKeepsValidBoundaryLayerEntriesLastOneWinning) {
    quorvane_mesh* volume = hotest::make_mesh(context, hotest::one_hexahedron());
    quorvane_highorder_session* s = new_session(volume);
    // Each entry is a vertex followed by two values. The volume has 8 vertices, so the entries for
    // vertices 0 and 9 and the one naming 99 are dropped, and {1, 3, 7} replaces {1, 2, 5}.
    // Setting them succeeds all the same; the filtering happens when the mesh is computed.
    const int entries[][3] = {{1, 2, 5}, {0, 2, 1}, {3, 99, 1}, {9, 1, 1}, {1, 3, 7}, {8, 8, 2}};
    ASSERT_EQ(quorvane_highorder_set_boundary_layer_vertex_count(s, 6), 0);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(quorvane_highorder_set_boundary_layer_vertex_info(s, i + 1, entries[i]), 0);
    ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
    const p1topk_context* r = s->record;
    EXPECT_EQ(r->boundary_layer_mode, 1);
    ASSERT_NE(r->boundary_layer_pairs, nullptr);
    // Indexed by vertex number, with slot 0 unused. Just vertices 1 and 8 keep a pair; the rest
    // must read as zero.
    const int want[9][2] = {{0, 0}, {3, 7}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, 2}};
    for (int v = 1; v <= 8; ++v) {
        EXPECT_EQ(r->boundary_layer_pairs[v][0], want[v][0]) << v;
        EXPECT_EQ(r->boundary_layer_pairs[v][1], want[v][1]) << v;
    }
    // A count of 0 leaves boundary-layer curving off.
    ASSERT_EQ(quorvane_highorder_set_boundary_layer_vertex_count(s, 0), 0);
    ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
    // The record is read from the session again, since the pointer taken above belongs to the
    // earlier computation.
    EXPECT_EQ(s->record->boundary_layer_mode, 0);
    EXPECT_EQ(s->record->boundary_layer_pairs, nullptr);
}

TEST_F(Session, ParametersReachTheRecord) {
    quorvane_mesh* volume = hotest::make_mesh(context, hotest::one_tetrahedron());
    quorvane_highorder_session* s = new_session(volume);
    quorvane_highorder_set_param(s, "max_number_of_threads", "8");
    quorvane_highorder_set_param(s, "curve_propagation_mode", "-1");
    quorvane_highorder_set_param(s, "jacobian_threshold", "0.25");
    quorvane_highorder_set_param(s, "use_C3D10M_jacobian", "1");
    ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
    // The record is filled during the computation, so it is inspected afterwards. Curving is 0
    // because new_session turned it off; the order, the feature angle cosine and the number of
    // boundary-layer steps were not set by any call here.
    const p1topk_context* r = s->record;
    EXPECT_EQ(r->verbose, 0);
    EXPECT_EQ(r->threads, 8);
    EXPECT_EQ(r->curve_propagation_mode, -1);
    EXPECT_EQ(r->curve, 0);
    EXPECT_EQ(r->jacobian_threshold, 0.25);
    EXPECT_EQ(r->use_C3D10M_jacobian, 1);
    EXPECT_EQ(r->session, s);
    EXPECT_EQ(r->order, 2);
    EXPECT_EQ(r->feature_angle_cosine, 0.5);
    EXPECT_EQ(r->boundary_layer_steps, 20);
}

TEST_F(Session, GetMeshCases) {
    quorvane_mesh* volume = hotest::make_mesh(context, hotest::one_tetrahedron());
    quorvane_highorder_session* s = new_session(volume);
    // Any non-null address will do, as it is compared and not followed. It tells apart an output
    // that was left alone from one that was set to null.
    quorvane_mesh* sentinel = reinterpret_cast<quorvane_mesh*>(&log);
    struct row {
        const char* when;
        quorvane_highorder_session* session;
        bool out;
        int status;
    };
    quorvane_mesh* out = sentinel;
    for (const row& r : {row{"NULL out-pointer", s, false, -1}, row{"NULL session", nullptr, true, -1},
                         row{"before any computation", s, true, -1}}) {
        out = sentinel;
        EXPECT_EQ(quorvane_highorder_get_mesh(r.session, r.out ? &out : nullptr), r.status) << r.when;
        // On refusal the output is set to null if there is one to write to, also when the session
        // itself is null.
        EXPECT_EQ(out, r.out ? nullptr : sentinel) << r.when;
    }
    EXPECT_EQ(quorvane_highorder_compute_mesh(nullptr), -1);
    ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
    quorvane_mesh* first = nullptr;
    quorvane_mesh* second = nullptr;
    ASSERT_EQ(quorvane_highorder_get_mesh(s, &first), 0);
    ASSERT_EQ(quorvane_highorder_get_mesh(s, &second), 0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    int n = 0;
    EXPECT_EQ(quorvane_mesh_get_vertex_count(first, &n), 0);
    // A second-order tetrahedron has 4 vertices and 6 edge nodes, 10 in all.
    EXPECT_EQ(n, 10);
    // A failed computation: get_mesh refuses, the mesh already handed out
    // reads nothing.
    quorvane_highorder_set_param(s, "curve", "1");
    EXPECT_EQ(compute_with_failed_step(s), -1);
    out = sentinel;
    EXPECT_EQ(quorvane_highorder_get_mesh(s, &out), -1);
    EXPECT_EQ(out, nullptr);
    // The mesh handed out earlier reads through the session's current result. It remains a usable
    // handle after a failed computation but answers -1 until a later computation succeeds, and
    // then get_mesh returns this same pointer again.
    EXPECT_EQ(quorvane_mesh_get_vertex_count(first, &n), -1);
    // A new success shows through the same mesh.
    quorvane_highorder_set_param(s, "curve", "0");
    ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
    ASSERT_EQ(quorvane_highorder_get_mesh(s, &out), 0);
    EXPECT_EQ(out, first);
    n = 0;
    EXPECT_EQ(quorvane_mesh_get_vertex_count(first, &n), 0);
    EXPECT_EQ(n, 10);
}

TEST_F(Session, DriverFailureSendsOneMessage) {
    quorvane_mesh* volume = hotest::make_mesh(context, hotest::one_tetrahedron());
    quorvane_highorder_session* s = new_session(volume, "1");
    EXPECT_EQ(compute_with_failed_step(s), -1);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].code, 2010);
    EXPECT_EQ(log.messages[0].sender, "HIGHORDER");
    EXPECT_EQ(log.messages[0].description, "highorder error: wrong input volume mesh\n");
    // The session keeps its own copy of the last text, so it can still be read after the callback
    // has returned.
    EXPECT_STREQ(s->message_text, "highorder error: wrong input volume mesh\n");
    // The failed record stays with the session until it goes.
    EXPECT_NE(s->record, nullptr);
}

TEST_F(Session, FailuresBeforeTheDriverSendNothing) {
    linear_mesh vertices_only = {{{0, 0, 0}, {1, 0, 0}}, {}, {}};
    linear_mesh out_of_range = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}, {{HOELEM_TETRAHEDRON, {1, 2, 3, 5}}}};
    linear_mesh vertex_zero = {{{0, 0, 0}, {1, 0, 0}}, {}, {{HOELEM_EDGE, {0, 2}}}};
    struct row {
        const char* name;
        quorvane_mesh* mesh;
    };
    // All of these are found while the input is being loaded. A tetrahedron naming vertex 5 among
    // 4 vertices and an edge naming vertex 0 lie just outside the valid range from 1 to the vertex
    // count on either side.
    const row rows[] = {
        {"no volume mesh", nullptr},
        {"empty mesh", quorvane_mesh_new_in_memory(context)},
        {"vertices only", hotest::make_mesh(context, vertices_only)},
        {"element vertex above the count", hotest::make_mesh(context, out_of_range)},
        {"element vertex 0", hotest::make_mesh(context, vertex_zero)},
    };
    for (const row& r : rows) {
        quorvane_highorder_session* s = new_session(r.mesh);
        // Loading failures give -1 without a message, and get_mesh then has no result to offer
        // either. The log is checked once after the loop, so it covers all rows.
        EXPECT_EQ(quorvane_highorder_compute_mesh(s), -1) << r.name;
        quorvane_mesh* out = nullptr;
        EXPECT_EQ(quorvane_highorder_get_mesh(s, &out), -1) << r.name;
        quorvane_highorder_session_delete(s);
    }
    EXPECT_TRUE(log.messages.empty());
}

int negative_count(int* count, void*) {
    *count = -3;
    // The getter itself reports success, so the refusal has to come from a check of the value and
    // not of the status.
    return 0;
}

TEST_F(Session, NegativeCountIsRefused) {
    hotest::forwarding_mesh f;
    f.inner = hotest::make_mesh(context, hotest::one_tetrahedron());
    quorvane_mesh* m = hotest::make_forwarding_mesh(context, &f);
    // Replaces one getter of the forwarding mesh, while the other calls still reach the
    // tetrahedron behind it.
    quorvane_mesh_set_get_prism_count(m, negative_count, nullptr);
    quorvane_highorder_session* s = new_session(m);
    EXPECT_EQ(quorvane_highorder_compute_mesh(s), -1);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(Session, EdgeOnlyMeshConverts) {
    // Two edges on three vertices give 3 + 2 = 5 nodes. Edge 2 joins (2, 0, 0) and (2, 2, 0), so
    // its extra node is number 5 and lies at (2, 1, 0).
    linear_mesh edges = {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, {}, {{HOELEM_EDGE, {1, 2, 2, 3}, {4, 5}}}};
    quorvane_highorder_session* s = new_session(hotest::make_mesh(context, edges));
    ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
    quorvane_mesh* out = nullptr;
    ASSERT_EQ(quorvane_highorder_get_mesh(s, &out), 0);
    int n = 0, code = 0, extra[2] = {0, 0};
    double xyz[3];
    EXPECT_EQ(quorvane_mesh_get_vertex_count(out, &n), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(quorvane_mesh_get_edge_extra_vertices(out, 2, &code, extra), 0);
    EXPECT_EQ(code, 1001);
    EXPECT_EQ(extra[0], 5);
    EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(out, 5, xyz), 0);
    EXPECT_EQ((hotest::point{xyz[0], xyz[1], xyz[2]}), (hotest::point{2, 1, 0}));
}

// Runs compute with the forwarding mesh's k-th getter call failing, k = 1,
// 2, ... until a run needs fewer calls; every failing run must give -1.
// Returns the number of failing runs.
template <class Compute>
int getter_failure_sweep(hotest::forwarding_mesh& f, Compute&& compute) {
    int runs = 0;
    for (int k = 1;; ++k) {
        // The call counter has to start at zero in each run, since fail_at counts calls within a
        // single run.
        f.calls = 0;
        f.fail_at = k;
        const int status = compute();
        // Fewer than k calls means that the chosen call did not take place, so this run met no
        // failure and must succeed. The number of failing runs is then the number of getter calls
        // in a complete run. This is the one way out of the loop, so the calls per run must be
        // limited.
        if (f.calls < k) {
            EXPECT_EQ(status, 0);
            return runs;
        }
        ++runs;
        EXPECT_EQ(status, -1) << "getter call " << k;
    }
}

TEST_F(Session, EveryFailingGetterCallIsRefusedSilently) {
    // One element of each of the seven kinds, so that each count getter and each pair of element
    // getters is exercised. Two elements may share vertices freely, since the loader checks
    // numbers and not shapes.
    linear_mesh mixed = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                          {0.5, 0.5, 2}, {2, 0.5, 0.5}},
                         {},
                         {{HOELEM_EDGE, {1, 2}},
                          {HOELEM_TRIANGLE, {5, 6, 9}},
                          {HOELEM_QUADRILATERAL, {1, 2, 3, 4}},
                          {HOELEM_TETRAHEDRON, {2, 3, 6, 10}},
                          {HOELEM_PYRAMID, {5, 6, 7, 8, 9}},
                          {HOELEM_PRISM, {2, 3, 10, 6, 7, 10}},
                          {HOELEM_HEXAHEDRON, {1, 2, 3, 4, 5, 6, 7, 8}}}};
    hotest::forwarding_mesh f;
    f.inner = hotest::make_mesh(context, mixed);
    quorvane_mesh* m = hotest::make_forwarding_mesh(context, &f);
    const int runs = getter_failure_sweep(f, [&] {
        quorvane_highorder_session* s = new_session(m);
        const int status = quorvane_highorder_compute_mesh(s);
        quorvane_highorder_session_delete(s);
        return status;
    });
    // 8 counts, 10 x 2 vertex getters, 7 x 2 element getters.
    EXPECT_EQ(runs, 8 + 20 + 14);
    EXPECT_TRUE(log.messages.empty());
}

// The faces of one_tetrahedron as a second-order surface of 10 vertices.
quorvane_mesh* tetrahedron_surface(quorvane_context* context, int code = 2003, int bad_corner = 0,
                                   int bad_extra = -1) {
    // A bad corner of 0 means none, while a bad extra vertex uses -1 for none because 0 is itself
    // a value under test. The bad corner goes into the fourth triangle and the bad extra vertex
    // into the third, so the entries before them are valid.
    quorvane_mesh* m = quorvane_mesh_new_in_memory(context);
    quorvane_mesh_set_vertex_count(m, 10);
    for (int i = 1; i <= 10; ++i) {
        // The x coordinate equals the vertex number, which lets a test recognise a loaded vertex
        // by its position.
        const double xyz[3] = {double(i), 0, 0};
        quorvane_mesh_set_vertex_coordinates(m, i, xyz);
    }
    const int faces[4][3] = {{2, 3, 4}, {3, 1, 4}, {4, 1, 2}, {1, 3, 2}};
    quorvane_mesh_set_triangle_count(m, 4);
    for (int t = 0; t < 4; ++t) {
        int corners[3] = {faces[t][0], faces[t][1], faces[t][2]};
        if (t == 3 && bad_corner) corners[1] = bad_corner;
        // The first three extra vertices are 5 + t, 6 + t and 7 + t, so the fourth triangle has 8,
        // 9 and 10. All of them stay within the 10 surface vertices unless one is replaced on
        // purpose.
        int extra[6] = {5 + t, 6 + t, 7 % 10 + t, 5, 6, 7};
        if (t == 2 && bad_extra >= 0) extra[1] = bad_extra;
        quorvane_mesh_set_triangle_vertices(m, t + 1, corners);
        const int tag = 3;
        quorvane_mesh_set_triangle_tag(m, t + 1, &tag);
        EXPECT_EQ(quorvane_mesh_set_triangle_extra_vertices(m, t + 1, code, extra), 0);
    }
    return m;
}

// Builds the expected text around the two parts that vary, the counts of the input and the
// description of the surface, so a change in the fixed wording has to be made in one place.
std::string banner(const std::string& kinds, const std::string& surface) {
    return std::string("\n") + kRule + " Module P1toPk,  v1.44,  may 23 2022,  Arno TERVELIN / KV\n" + kRule +
           " Converting the P1 volume mesh made of:\n" + kinds + " Provided by the API call\n" + kRule + surface +
           kRule + " Into an order 2 volume mesh\n To return to the API call\n" + kRule + "\n";
}

TEST_F(Session, VerboseBannerSummaryAndGeneratedElements) {
    linear_mesh m = hotest::one_hexahedron();
    m.blocks.push_back({HOELEM_EDGE, {1, 2, 2, 3}});
    quorvane_highorder_session* s = new_session(hotest::make_mesh(context, m));
    quorvane_highorder_set_param(s, "verbose", "1");
    // The capture spans both the computation and the two get_mesh calls: the banner comes from the
    // first, the list of generated elements from building the mesh. The list names all seven kinds
    // although the input has edges and a hexahedron alone.
    testing::internal::CaptureStdout();
    ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
    quorvane_mesh* out = nullptr;
    ASSERT_EQ(quorvane_highorder_get_mesh(s, &out), 0);
    ASSERT_EQ(quorvane_highorder_get_mesh(s, &out), 0);  // built once, printed once
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              banner("        8 Vertices\n        2 Edges\n        1 Hexahedra\n",
                     "Deriving high-order mid-nodes from the P1 input surface.\n") +
                  "Generated elements\nEDGE3\nTRIA6\nQUAD9\nTETRA10\nPYRA14\nPRIS18\nHEXA27\n");
}

TEST_F(Session, InputSurfaceIsLoadedAndSummarised) {
    quorvane_highorder_session* s = new_session(hotest::make_mesh(context, hotest::one_tetrahedron()));
    ASSERT_EQ(quorvane_highorder_set_surface_mesh(s, tetrahedron_surface(context)), 0);
    quorvane_highorder_set_param(s, "verbose", "1");
    testing::internal::CaptureStdout();
    ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              banner("        4 Vertices\n        1 Tetrahedra\n",
                     " Conforming to input 2-order surface mesh made of:\n       10 Vertices\n"
                     "        4 P2 Triangles\n Provided by the API call\n"));
    const p1topk_surface* surface = s->record->surface;
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->vertex_count, 10);
    EXPECT_EQ(surface->vertices[7].xyz[0], 7.0);
    EXPECT_EQ(surface->input_triangle_count, 4);
    EXPECT_EQ(surface->input_quadrangle_count, 0);
    // The corners 1, 3, 2 of the fourth triangle, then its extra vertices 8, 9, 10, then its tag
    // 3. The loaded triangles are numbered from 1, and just three of the six extra values passed
    // in are kept.
    const int want[7] = {1, 3, 2, 8, 9, 10, 3};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(surface->input_triangles[4][c], want[c]) << c;
}

TEST_F(Session, SurfaceRefusals) {
    struct row {
        const char* name;
        quorvane_mesh* surface;
    };
    // Corners are checked against the volume mesh and extra vertices against the surface. Corner 5
    // exists among the 10 surface vertices but not among the 4 of the tetrahedron, so it is
    // refused, and extra vertex 11 lies one above the surface count.
    const row rows[] = {
        {"empty surface", quorvane_mesh_new_in_memory(context)},
        {"linear triangles (code 0)", tetrahedron_surface(context, 0)},
        {"another extra-vertex code", tetrahedron_surface(context, 2006)},
        {"corner outside the volume mesh", tetrahedron_surface(context, 2003, 5)},
        {"extra vertex above the surface count", tetrahedron_surface(context, 2003, 0, 11)},
        {"extra vertex 0", tetrahedron_surface(context, 2003, 0, 0)},
    };
    quorvane_mesh* volume = hotest::make_mesh(context, hotest::one_tetrahedron());
    for (const row& r : rows) {
        // Each row needs a session of its own, because a surface mesh can be set once per session.
        quorvane_highorder_session* s = new_session(volume);
        ASSERT_EQ(quorvane_highorder_set_surface_mesh(s, r.surface), 0);
        EXPECT_EQ(quorvane_highorder_compute_mesh(s), -1) << r.name;
        quorvane_highorder_session_delete(s);
    }
    // A failing getter of the surface, whichever it is.
    hotest::forwarding_mesh f;
    f.inner = tetrahedron_surface(context);
    quorvane_mesh* forwarded = hotest::make_forwarding_mesh(context, &f);
    const int runs = getter_failure_sweep(f, [&] {
        quorvane_highorder_session* s = new_session(volume);
        quorvane_highorder_set_surface_mesh(s, forwarded);
        const int status = quorvane_highorder_compute_mesh(s);
        quorvane_highorder_session_delete(s);
        return status;
    });
    // Three counts, two getters for each of the 10 vertices and three for each of the 4 triangles
    // make 35 calls. The volume mesh is not wrapped, so its getters do not enter the count.
    EXPECT_EQ(runs, 3 + 20 + 4 * 3);
    EXPECT_TRUE(log.messages.empty());
}

std::string read_file(const std::string& path) {
    // Binary mode keeps the bytes as written, with no line-end translation, so that two files can
    // be compared exactly.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST_F(Session, StraightResultDoesNotDependOnTheThreadCount) {
    quorvane_mesh* grid = nullptr;
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
    grid = quorvane_mesh_new_tetra_grid(context, lo, hi, 4, 3, 5);
    ASSERT_NE(grid, nullptr);
    std::string bytes[2];
    const char* threads[2] = {"1", "8"};
    for (int i = 0; i < 2; ++i) {
        quorvane_highorder_session* s = new_session(grid);
        quorvane_highorder_set_param(s, "max_number_of_threads", threads[i]);
        ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
        quorvane_mesh* out = nullptr;
        ASSERT_EQ(quorvane_highorder_get_mesh(s, &out), 0);
        // The thread count is part of the name, so the two runs write different files and cannot
        // read each other's output.
        const std::string path = testing::TempDir() + "highorder_threads_" + threads[i] + ".mesh";
        ASSERT_EQ(quorvane_mesh_write_mesh(out, path.c_str()), 0);
        bytes[i] = read_file(path);
        std::remove(path.c_str());
        quorvane_highorder_session_delete(s);
    }
    // Two files that could not be read would give equal empty strings; the minimum size keeps that
    // from counting as agreement.
    EXPECT_GT(bytes[0].size(), 1000u);
    EXPECT_EQ(bytes[0], bytes[1]);
}

TEST_F(Session, SendMessageWithData) {
    quorvane_highorder_session* s = quorvane_highorder_session_new(context);
    // The value returned by the callback is passed back to the sender, so 17 below proves that the
    // message was delivered and its answer returned.
    log.result = 17;
    const int ints[2] = {4, 5};
    const double reals[1] = {2.5};
    EXPECT_EQ(highorder_send_message_with_data(s, 8111, ints, 2, reals, 1, "warning text"), 17);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].code, 8111);
    EXPECT_EQ(log.messages[0].sender, "HIGHORDER");
    EXPECT_EQ(log.messages[0].description, "warning text");
    EXPECT_EQ(log.messages[0].integers, (std::vector<int>{4, 5}));
    EXPECT_EQ(log.messages[0].reals, (std::vector<double>{2.5}));
    // Data that cannot be set: its status, nothing delivered.
    EXPECT_EQ(highorder_send_message_with_data(s, 1, nullptr, 3, nullptr, 0, "x"), -1);
    EXPECT_EQ(highorder_send_message(s, 5, "plain"), 17);
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_TRUE(log.messages[1].integers.empty());
    // Without a message callback nothing is delivered.
    quorvane_context* quiet = quorvane_context_new();
    // The callback is removed before the session is made, so the new session has none. Sending
    // then returns 0, not 17, and the log keeps its two messages.
    quorvane_context_set_message_callback(quiet, nullptr, nullptr);
    quorvane_highorder_session* q = quorvane_highorder_session_new(quiet);
    EXPECT_EQ(highorder_send_message(q, 5, "lost"), 0);
    quorvane_context_delete(quiet);
    EXPECT_EQ(log.messages.size(), 2u);
}

// The conversion works on a heap of its own. These hooks direct a sweep at it, while the plain
// alloc_failure_sweep in the next test covers the interface's heap.
qtest::allocator_hooks shim_hooks() { return {ho_heap_fail_at, ho_heap_failure_triggered, ho_heap_live_blocks}; }

TEST_F(Session, AllocationInterfaceFailures) {
    quorvane_mesh* volume = hotest::make_mesh(context, hotest::one_hexahedron());
    // Done once ahead of the sweep, so that its own requests are not among those made to fail.
    ASSERT_EQ(quorvane_mesh_create_tag_system_from_existing_tags(volume), 0);
    // The first pass makes a single request fail and lets later ones succeed; the second keeps
    // failing from that request on.
    for (bool persistent : {false, true}) {
        qtest::alloc_failure_sweep(
            [&] {
                // The log is not cleared between runs, so silence is checked as an unchanged
                // number of messages.
                const size_t before = log.messages.size();
                quorvane_highorder_session* s = quorvane_highorder_session_new(context);
                if (!s) return false;
                // The calls are made directly and not through new_session, whose expectations
                // would report each injected failure as a test error. The chain stops at the first
                // call that fails.
                bool ok = quorvane_highorder_set_volume_mesh(s, volume) == 0 &&
                          quorvane_highorder_set_param(s, "curve", "no") == 0 &&
                          quorvane_highorder_set_boundary_layer_vertex_count(s, 1) == 0 &&
                          quorvane_highorder_compute_mesh(s) == 0;
                quorvane_mesh* out = nullptr;
                if (ok) {
                    const int status = quorvane_highorder_get_mesh(s, &out);
                    // The output mesh is built on the first get_mesh call, so this call can run
                    // out of memory too, and it says so with -5.
                    EXPECT_TRUE(status == 0 || status == -5);
                    ok = status == 0;
                }
                int n = 0;
                if (ok) {
                    EXPECT_EQ(quorvane_mesh_get_vertex_count(out, &n), 0);
                    // A second-order hexahedron has 8 vertices, 12 edge nodes, 6 face nodes and 1
                    // centre node, 27 in all.
                    EXPECT_EQ(n, 27);
                }
                EXPECT_EQ(log.messages.size(), before);  // none of these failures speaks
                // Mesh and session are released on each path that got past the session's creation,
                // with the mesh still null when an earlier step failed. Anything skipped here
                // would show up as a leak in the sweep.
                quorvane_mesh_delete(out);
                quorvane_highorder_session_delete(s);
                return ok;
            },
            persistent);
    }
}

TEST_F(Session, ConversionHeapFailures) {
    linear_mesh m = hotest::one_hexahedron();
    m.blocks.push_back({HOELEM_TETRAHEDRON, {2, 3, 6, 1}});
    quorvane_mesh* volume = hotest::make_mesh(context, m);
    ASSERT_EQ(quorvane_highorder_set_param(nullptr, "curve", "0"), -1);
    for (bool persistent : {false, true}) {
        int node_failures = 0;
        qtest::alloc_failure_sweep_on(
            shim_hooks(),
            [&] {
                // Cleared for each run, so that the size and the first entry checked below belong
                // to this run alone.
                log.messages.clear();
                // The helper can be used here, since the failures are injected into the conversion
                // heap and its calls on the session must still succeed.
                quorvane_highorder_session* s = new_session(volume);
                // A count above 0 switches the boundary-layer loading on, which brings its storage
                // into the sweep as well.
                quorvane_highorder_set_boundary_layer_vertex_count(s, 1);
                const bool ok = quorvane_highorder_compute_mesh(s) == 0;
                if (ok) {
                    EXPECT_TRUE(log.messages.empty());
                } else if (!log.messages.empty()) {
                    // Only the node creation speaks, once.
                    ++node_failures;
                    EXPECT_EQ(log.messages.size(), 1u);
                    EXPECT_EQ(log.messages[0].code, 7000);
                    EXPECT_EQ(log.messages[0].description,
                              "highorder error: failure of the high order mesh generation \n");
                }
                quorvane_highorder_session_delete(s);
                return ok;
            },
            persistent);
        // Shows that the sweep reached the node creation at least once; otherwise the checks on
        // message 7000 above might not have run at all.
        EXPECT_GT(node_failures, 0);
    }
}

}  // namespace
