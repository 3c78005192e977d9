// The uv-domain check of a face: answers on small domains, the build's
// failures and its simplification, memory failures.
#include <cmath>
#include <limits>

#include "uv_test_support.h"

using uvtest::face_scope;
using uvtest::unit_square;

namespace {

// Builds small faces through face_scope, asks the exported uv check about single points, and
// compares the returned pair of status and inside flag. The first check of a face with edges
// triangulates its uv domain and stores the result on the face. Later checks reuse that result, or
// the failure flag left in its place, so the order of adding edges and checking matters in these
// tests. Several tests also look into the stored triangulation to count vertices, boundary edges
// and marks. An inside value of -7 means the check wrote no answer.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct query_case {
    double u, v;
    int inside;
};

// Runs the points in order on one face, so the first may trigger the build and the rest query its
// result. Failures name the point because many cases share these two expectations.
void expect_answers(face_scope& f, std::initializer_list<query_case> cases) {
    for (const query_case& c : cases) {
        const auto [status, inside] = f.check(c.u, c.v);
        EXPECT_EQ(status, 0) << c.u << ", " << c.v;
        EXPECT_EQ(inside, c.inside) << c.u << ", " << c.v;
    }
}

}  // namespace

TEST(UvCheck, UnitSquareAnswersInsideOutsideAndOnTheBoundary) {
    face_scope f;
    f.loop(unit_square(), 1);
    // Points on the boundary count as inside, as (1, 0.5) shows. Finite points far outside the
    // domain, even at 1e300, are a normal answer of 0 and not an error.
    expect_answers(f, {{0.5, 0.5, 1}, {1.5, 0.5, 0}, {-0.5, 2, 0}, {1, 0.5, 1}, {100, 100, 0},
                       {0.999, 0.001, 1}, {1.01, 0.5, 0}, {1e300, -1e300, 0}, {-1e300, 0.5, 0}});
    // The third argument is never read.
    for (double extra : {kNaN, -1e308, 42.0}) {
        EXPECT_EQ(f.check(0.5, 0.5, extra), std::make_pair(0, 1));
        EXPECT_EQ(f.check(2, 0.5, extra), std::make_pair(0, 0));
    }
    // 4 corners of the square and 4 of the domain.
    ASSERT_NE(f.triangulation(), nullptr);
    EXPECT_EQ(f.triangulation()->vertex_count, 8);
}

TEST(UvCheck, InnerLoopIsAHoleAndALoopInsideItIsInsideAgain) {
    face_scope f;
    f.loop(unit_square(), 1);
    // Corner ids start at 11 and 21 so that no loop shares a vertex with another. Each loop
    // crossed flips the answer: (0.3, 0.5) lies within two loops and is outside, (0.5, 0.5) lies
    // within three and is inside.
    f.loop({{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}, 11);
    f.loop({{0.4, 0.4}, {0.6, 0.4}, {0.6, 0.6}, {0.4, 0.6}}, 21);
    expect_answers(f, {{0.1, 0.1, 1}, {0.3, 0.5, 0}, {0.5, 0.5, 1}, {0.9, 0.9, 1}, {1.2, 0.5, 0}});
}

TEST(UvCheck, NonSeparatingEdgeKeepsBothHalvesInside) {
    face_scope f;
    // The split points joined by an edge whose property word has bit 0.
    f.split_sides(1u);
    expect_answers(f, {{0.5, 0.25, 1}, {0.5, 0.75, 1}, {0.5, 0.5, 1}, {0.5, 1.25, 0}});
    // The segment is an edge marked 2 on both sides: recovered (1) and not
    // separating (2).
    uv_domain_triangulation* T = f.triangulation();
    ASSERT_NE(T, nullptr);
    const auto* entries = hash_set_keys<uvtri_boundary_edge>(T->boundary_edges);
    int nonseparating = 0;
    // Entries of the set are numbered from 1, so the loop runs up to and including count.
    for (int32_t id = 1; id <= T->boundary_edges->count; ++id) {
        EXPECT_TRUE(entries[id].flags & kUvBoundaryRecovered);
        if (entries[id].flags & kUvBoundaryNonSeparating) {
            ++nonseparating;
            EXPECT_EQ(entries[id].flags, 3u);
        }
    }
    EXPECT_EQ(nonseparating, 1);
    int marked2 = 0;
    // Marks are stored per triangle side, so the one non-separating edge is seen once from each of
    // the two triangles that share it, giving 2.
    for (int32_t t = 1; t <= T->triangle_count; ++t)
        for (int k = 0; k < 3; ++k) marked2 += T->triangles[t].mark[k] == kUvEdgeNonSeparating;
    EXPECT_EQ(marked2, 2);
}

TEST(UvCheck, EdgeEndOnAnotherEdgeWithADifferentIdFailsForGood) {
    face_scope f;
    f.loop(unit_square(), 1);
    // Ends at (0, 0.5) and (1, 0.5) lie on the square's sides but are other
    // vertices: they cannot be inserted on the recovered sides, or the sides
    // cannot be recovered.
    f.segment({0, 0.5}, {1, 0.5}, 6, 5, 1u);
    EXPECT_EQ(f.check(0.5, 0.25).first, -1);
    EXPECT_TRUE(f.face->flags & kFaceUvDomainFailed);
    EXPECT_EQ(f.face->uv_domain, nullptr);
    // The failure is remembered on the face: a repeated check reports -1 again and leaves inside
    // unwritten.
    EXPECT_EQ(f.check(0.5, 0.25), std::make_pair(-1, -7));
}

namespace {

// Scripted data behind an edge's support function, with a counter of how often it was asked. The
// defaults describe a valid edge of two support vertices from (0, 0) to (1, 1); a test spoils one
// field to get one kind of failure.
struct counted_support {
    int calls = 0;
    int status = 0;
    int n = 2;
    double t[2] = {0, 1};
    double uv[4] = {0, 0, 1, 1};
    double xyz[6] = {0, 0, 0, 1, 1, 0};
    bool with_xyz = true;
};

// The array outputs are optional and are skipped when null, while the count is always written.
// Outputs are filled even when the scripted status is a failure, so the caller has to go by the
// status.
int counted_support_function(int* n, double** t, double** uv, double** xyz, void* data) {
    auto* s = static_cast<counted_support*>(data);
    ++s->calls;
    *n = s->n;
    if (t) *t = s->t;
    if (uv) *uv = s->uv;
    if (xyz) *xyz = s->with_xyz ? s->xyz : nullptr;
    return s->status;
}

// The edge only refers to s, so s has to live as long as checks may call the function.
quorvane_cad_edge* function_edge(face_scope& f, counted_support* s) {
    quorvane_cad_edge* edge = quorvane_cad_edge_new(f.face, f.next_edge_id++, 0, 1, nullptr, s);
    edge->support_function = counted_support_function;
    return edge;
}

}  // namespace

TEST(UvCheck, UnreadableFirstEdgeFailsOnceAndLaterChecksCallNothing) {
    struct variant {
        const char* name;
        int status;
        bool with_xyz;
        int n;
    };
    for (const variant& c : {variant{"failing function", -1, true, 2},
                             variant{"no 3D points", 0, false, 2},
                             variant{"no support vertex", 0, true, 0}}) {
        SCOPED_TRACE(c.name);
        face_scope f;
        counted_support first, second;
        first.status = c.status;
        first.with_xyz = c.with_xyz;
        first.n = c.n;
        function_edge(f, &first);
        function_edge(f, &second);
        EXPECT_EQ(f.check(0.5, 0.5), std::make_pair(-1, -7));
        EXPECT_TRUE(f.face->flags & kFaceUvDomainFailed);
        // Counts are taken after the failed build and compared after a second check. Exact numbers
        // are not fixed, only that the first edge was asked at least once and that nothing is
        // asked again.
        const int first_calls = first.calls, second_calls = second.calls;
        EXPECT_GE(first_calls, 1);
        EXPECT_EQ(f.check(0.5, 0.5), std::make_pair(-1, -7));
        EXPECT_EQ(first.calls, first_calls);
        EXPECT_EQ(second.calls, second_calls);
    }
    // An edge with neither a stored set nor a function.
    face_scope f;
    quorvane_cad_edge_new(f.face, 1, 0, 1, nullptr, nullptr);
    f.loop(unit_square(), 1);
    EXPECT_EQ(f.check(0.5, 0.5), std::make_pair(-1, -7));
}

TEST(UvCheck, DegenerateDomainsAndArguments) {
    {
        SCOPED_TRACE("zero diagonal");
        face_scope f;
        // Both edges start and end at (2, 3), so the box around the domain has no extent.
        f.segment({2, 3}, {2, 3}, 1, 2);
        f.segment({2, 3}, {2, 3}, 2, 1);
        EXPECT_EQ(f.check(2, 3), std::make_pair(-1, -7));
    }
    {
        SCOPED_TRACE("no edges");
        face_scope f;
        // A face without edges is a valid question with the answer outside; nothing is built and
        // the face is not flagged as failed.
        EXPECT_EQ(f.check(0, 0), std::make_pair(0, 0));
        EXPECT_EQ(f.face->uv_domain, nullptr);
        EXPECT_FALSE(f.face->flags & kFaceUvDomainFailed);
    }
    {
        SCOPED_TRACE("arguments");
        face_scope f;
        f.loop(unit_square(), 1);
        const double p[2] = {0.5, 0.5};
        int inside = -7;
        EXPECT_EQ(quorvane_cad_face_check_uv(nullptr, p, 0, &inside), -1);
        EXPECT_EQ(quorvane_cad_face_check_uv(f.face, nullptr, 0, &inside), -1);
        EXPECT_EQ(quorvane_cad_face_check_uv(f.face, p, 0, nullptr), -1);
        for (const auto& q : {std::make_pair(kNaN, 0.5), std::make_pair(0.5, kNaN),
                              std::make_pair(HUGE_VAL, 0.5), std::make_pair(0.5, -HUGE_VAL)})
            EXPECT_EQ(f.check(q.first, q.second), std::make_pair(-1, -7));
        // Only the three direct calls above share this variable; f.check uses one of its own.
        EXPECT_EQ(inside, -7);
        // None of these built or failed the face.
        EXPECT_EQ(f.face->uv_domain, nullptr);
        EXPECT_EQ(f.check(0.5, 0.5), std::make_pair(0, 1));
    }
}

TEST(UvCheck, LaterEdgesAreNotSeen) {
    face_scope f;
    f.loop(unit_square(), 1);
    EXPECT_EQ(f.check(0.5, 0.5), std::make_pair(0, 1));
    f.loop({{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}, 11);
    // Had the new loop been taken in, this point would lie in a hole and the answer would be 0.
    EXPECT_EQ(f.check(0.5, 0.5), std::make_pair(0, 1));
    // A copy of the face has no triangulation of its own.
    quorvane_cad_face* copy = quorvane_cad_face_new_copy(f.face);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->uv_domain, nullptr);
    quorvane_cad_face_delete(copy);
}

TEST(UvCheck, StraightDenseEdgeContributesOnlyItsEnds) {
    face_scope f;
    std::vector<uvtest::uv> bottom;
    for (int i = 0; i < 1000; ++i) bottom.push_back({i / 999.0, 0});
    f.polyline(bottom, 1, 2);
    f.segment({1, 0}, {1, 1}, 2, 3);
    f.segment({1, 1}, {0, 1}, 3, 4);
    f.segment({0, 1}, {0, 0}, 4, 1);
    EXPECT_EQ(f.check(0.5, 0.01), std::make_pair(0, 1));
    EXPECT_EQ(f.check(0.5, -0.01), std::make_pair(0, 0));
    // The 998 collinear points between the ends are dropped, leaving 4 corners and 4 domain
    // vertices, with one boundary edge per side.
    EXPECT_EQ(f.triangulation()->vertex_count, 8);
    EXPECT_EQ(f.triangulation()->boundary_edges->count, 4);
}

TEST(UvCheck, FarthestPointRulesAndTolerance) {
    face_scope f;
    // Points 2 and 4 are equally far from the chord 1-5; the first wins.
    quorvane_cad_edge* edge = f.polyline({{0, 0}, {1, 1}, {2, 0.5}, {3, 1}, {4, 0}}, 1, 2);
    int far = -3;
    // Support vertices are numbered from 1, and the tolerance is compared with the squared
    // distance. Points 2, 3 and 4 are 1, 0.5 and 1 away from the chord. A result of 0 in far means
    // no point is beyond the tolerance.
    EXPECT_EQ(uv_polyline_farthest_point(edge, 1, 5, 0.0, &far), 0);
    EXPECT_EQ(far, 2);
    EXPECT_EQ(uv_polyline_farthest_point(edge, 1, 5, 1.0, &far), 0);  // not beyond sqrt(1)
    EXPECT_EQ(far, 0);
    EXPECT_EQ(uv_polyline_farthest_point(edge, 2, 4, 0.0, &far), 0);
    EXPECT_EQ(far, 3);
    EXPECT_EQ(uv_polyline_farthest_point(edge, 2, 3, 0.0, &far), 0);  // nothing between
    EXPECT_EQ(far, 0);
    // Beyond the ends the distance is to the nearer end: from (0, 0)-(1, 0)
    // the point (3, 0) is 2 away.
    quorvane_cad_edge* back = f.polyline({{0, 0}, {3, 0}, {1, 0}}, 3, 4);
    // The squared distance is 4, so 3.99 is exceeded and 4.0 is not. Measured to the infinite
    // line, the distance would be 0 and the point would be lost.
    EXPECT_EQ(uv_polyline_farthest_point(back, 1, 3, 3.99, &far), 0);
    EXPECT_EQ(far, 2);
    EXPECT_EQ(uv_polyline_farthest_point(back, 1, 3, 4.0, &far), 0);
    EXPECT_EQ(far, 0);
    quorvane_cad_edge* bare = quorvane_cad_edge_new(f.face, 99, 0, 1, nullptr, nullptr);
    EXPECT_EQ(uv_polyline_farthest_point(bare, 1, 2, 0.0, &far), -1);
}

TEST(UvCheck, EdgeOfOneSupportVertex) {
    face_scope f;
    f.loop(unit_square(), 1);
    // Collapsed onto the corner it shares: adds no vertex and no segment.
    f.polyline({{1, 1}}, 3, 3);
    EXPECT_EQ(f.check(0.5, 0.5), std::make_pair(0, 1));
    EXPECT_EQ(f.triangulation()->vertex_count, 8);
    // With two ids it is two vertices on one point: the build fails.
    face_scope g;
    g.loop(unit_square(), 1);
    g.polyline({{0.5, 0.5}}, 7, 8);
    EXPECT_EQ(g.check(0.5, 0.5).first, -1);
}

TEST(UvCheck, MemoryFailuresDuringBuildAndQuery) {
    // Each run builds on a fresh face; a failed build must leave the face
    // flagged with nothing allocated for it.
    int build_failures = 0;
    // The lambda returns true only when setup, build and both queries succeed with the right
    // answers.
    const int runs = qtest::alloc_failure_sweep([&] {
        // The cad goes with its context, whatever references its entities hold.
        quorvane_context* context = quorvane_context_new();
        if (!context) return false;
        quorvane_context_set_message_callback(context, nullptr, nullptr);
        quorvane_cad* cad = quorvane_cad_new(context);
        bool ok = false;
        if (cad) {
        if (quorvane_cad_face* face = quorvane_cad_face_new(cad, 1, cadtest::plane, nullptr)) {
            // The first corner is repeated at the end so that corners[i + 1] needs no wrap-around;
            // the vertex ids below do wrap, to close the loop.
            const double corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
            bool made = true;
            for (int i = 0; i < 4 && made; ++i) {
                quorvane_cad_edge* e = quorvane_cad_edge_new(face, i + 1, 0, 1, nullptr, nullptr);
                const double xyz[3] = {0, 0, 0};
                made = e && quorvane_cad_edge_set_support_vertex_count(e, 3) == 0 &&
                       quorvane_cad_edge_set_support_vertex(e, 1, 0, corners[i], xyz) == 0 &&
                       quorvane_cad_edge_set_support_vertex(e, 3, 1, corners[i + 1], xyz) == 0 &&
                       quorvane_cad_edge_set_uv_extremities(e, i, (i + 1) % 4) == 0;
                // Moves the middle point off the straight side, so the edge is not reduced to its
                // ends at once. For i = 0 it is (0.485, 0.02) instead of (0.5, 0).
                const double mid[2] = {(corners[i][0] + corners[i + 1][0]) / 2 + 0.01 * (i - 1.5),
                                       (corners[i][1] + corners[i + 1][1]) / 2 + 0.02};
                made = made && quorvane_cad_edge_set_support_vertex(e, 2, 0.5, mid, xyz) == 0;
            }
            if (made) {
                int inside = -7;
                const double p[2] = {0.5, 0.5};
                const int status = quorvane_cad_face_check_uv(face, p, 0, &inside);
                const double q[2] = {0.3, 0.6};
                int inside2 = -7;
                // Runs on the finished triangulation, so an allocation failing here makes the run
                // fail without counting as a build failure.
                const int status2 = status == 0 ? quorvane_cad_face_check_uv(face, q, 0, &inside2) : -1;
                ok = status == 0 && inside == 1 && status2 == 0 && inside2 == 1;
                if (status != 0) {
                    ++build_failures;
                    // Running out of memory is reported as -5, distinct from the -1 of bad input
                    // or geometry.
                    EXPECT_EQ(status, -5);
                    EXPECT_EQ(face->uv_domain, nullptr);
                    EXPECT_TRUE(face->flags & kFaceUvDomainFailed);
                }
            }
        }
        }
        quorvane_context_delete(context);
        return ok;
    });
    // The build itself ran under failures, not only the setup.
    EXPECT_GT(runs, build_failures);
    EXPECT_GT(build_failures, 10);
}
