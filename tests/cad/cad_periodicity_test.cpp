// Periodicity statements of a cad: id maps against a model, k-th order,
// multiple periodicity records with caller and fitted transformations.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "cad/cad_internal.h"
#include "cad/cad_test_support.h"
#include "quorvane/cad_periodicity.h"
#include "support/alloc_sweep.h"

namespace {

using cadtest::context_scope;

// Members are initialised in declaration order, so ctx has to stay ahead of cad. The cad can be
// null when an allocation fails, which the sweep bodies check before using it.
struct cad_scope {
    context_scope ctx;
    quorvane_cad* cad = quorvane_cad_new(ctx.context);
};

// Returns the entries of one id in the order the cad enumerates them, which the tests compare
// exactly. An id without entries must report count 0 with status 0. Should the count call fail
// without writing, n stays -7 and the loop does not run.
std::vector<int> face_entries(quorvane_cad* cad, int id) {
    int n = -7;
    EXPECT_EQ(quorvane_cad_get_face_id_periodicity_count(cad, id, &n), 0);
    std::vector<int> out;
    for (int k = 1; k <= n; ++k) {
        // A successful call that wrote nothing would put -7 into the result and break the
        // comparison.
        int v = -7;
        EXPECT_EQ(quorvane_cad_get_face_id_periodicity(cad, id, k, &v), 0);
        out.push_back(v);
    }
    return out;
}

// Each tuple is read from the side of the queried edge: its own face, the partner's face, the
// partner edge and the orientation.
std::vector<std::array<int, 4>> edge_entries(quorvane_cad* cad, int id) {
    int n = -7;
    EXPECT_EQ(quorvane_cad_get_edge_id_periodicity_count(cad, id, &n), 0);
    std::vector<std::array<int, 4>> out;
    for (int k = 1; k <= n; ++k) {
        std::array<int, 4> v{};
        EXPECT_EQ(quorvane_cad_get_edge_id_periodicity(cad, id, k, &v[0], &v[1], &v[2], &v[3]), 0);
        out.push_back(v);
    }
    return out;
}

// Same layout as for edges without the orientation: own face, partner face, partner point.
std::vector<std::array<int, 3>> point_entries(quorvane_cad* cad, int id) {
    int n = -7;
    EXPECT_EQ(quorvane_cad_get_point_id_periodicity_count(cad, id, &n), 0);
    std::vector<std::array<int, 3>> out;
    for (int k = 1; k <= n; ++k) {
        std::array<int, 3> v{};
        EXPECT_EQ(quorvane_cad_get_point_id_periodicity(cad, id, k, &v[0], &v[1], &v[2]), 0);
        out.push_back(v);
    }
    return out;
}

TEST(CadIdPeriodicity, FaceRulesAndDuplicates) {
    cad_scope s;
    // Pairing a face with itself, or with id 0, is accepted with status 0 but stores nothing, so
    // the status alone does not tell whether an entry exists.
    EXPECT_EQ(quorvane_cad_add_face_periodicity(s.cad, 3, 3), 0);
    EXPECT_EQ(quorvane_cad_add_face_periodicity(s.cad, 0, 4), 0);
    EXPECT_TRUE(face_entries(s.cad, 3).empty());
    EXPECT_TRUE(face_entries(s.cad, 4).empty());
    EXPECT_TRUE(face_entries(s.cad, 0).empty());
    // The second round repeats the declaration. One call stores both directions, 1 to 2 and 2 to
    // 1, and the repeat adds to neither.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(quorvane_cad_add_face_periodicity(s.cad, 1, 2), 0);
    EXPECT_EQ(face_entries(s.cad, 1), std::vector<int>{2});
    EXPECT_EQ(face_entries(s.cad, 2), std::vector<int>{1});

    // k outside 1..count and unknown ids: 0 written, -1.
    for (auto [id, k] : {std::pair{1, 0}, {1, 2}, {1, -1}, {77, 1}}) {
        int v = 9;
        EXPECT_EQ(quorvane_cad_get_face_id_periodicity(s.cad, id, k, &v), -1) << id << " " << k;
        EXPECT_EQ(v, 0);
    }
    int n = 0;
    EXPECT_EQ(quorvane_cad_get_face_id_periodicity_count(nullptr, 1, &n), -1);
    EXPECT_EQ(quorvane_cad_get_face_id_periodicity_count(s.cad, 1, nullptr), -1);
    EXPECT_EQ(quorvane_cad_get_face_id_periodicity(s.cad, 1, 1, nullptr), -1);
    EXPECT_EQ(quorvane_cad_add_face_periodicity(nullptr, 1, 2), -1);
}

TEST(CadIdPeriodicity, EdgeAndPointRules) {
    cad_scope s;
    // A missing face drops both faces.
    ASSERT_EQ(quorvane_cad_add_edge_periodicity(s.cad, 0, 7, 5, 9, 1), 0);
    EXPECT_EQ(edge_entries(s.cad, 7), (std::vector<std::array<int, 4>>{{0, 0, 9, 1}}));
    EXPECT_EQ(edge_entries(s.cad, 9), (std::vector<std::array<int, 4>>{{0, 0, 7, 1}}));
    // The same edge on two faces is stored; on one face it is not.
    ASSERT_EQ(quorvane_cad_add_edge_periodicity(s.cad, 1, 8, 2, 8, -1), 0);
    // Both tuples belong to key 8 and sum to 10, hence the same slot, so they come out in
    // insertion order: the first side of the declaration, then the mirrored one.
    EXPECT_EQ(edge_entries(s.cad, 8),
              (std::vector<std::array<int, 4>>{{1, 2, 8, -1}, {2, 1, 8, -1}}));
    ASSERT_EQ(quorvane_cad_add_edge_periodicity(s.cad, 1, 6, 1, 6, -1), 0);
    ASSERT_EQ(quorvane_cad_add_edge_periodicity(s.cad, 1, 0, 1, 6, -1), 0);
    EXPECT_TRUE(edge_entries(s.cad, 6).empty());

    ASSERT_EQ(quorvane_cad_add_point_periodicity(s.cad, 3, 11, 4, 12), 0);
    ASSERT_EQ(quorvane_cad_add_point_periodicity(s.cad, 3, 11, 0, 13), 0);
    ASSERT_EQ(quorvane_cad_add_point_periodicity(s.cad, 3, 14, 3, 14), 0);
    // (3,4,12) has sum 19 -> slot 1; (0,0,13) sum 13 -> slot 1, after it.
    EXPECT_EQ(point_entries(s.cad, 11), (std::vector<std::array<int, 3>>{{3, 4, 12}, {0, 0, 13}}));
    EXPECT_EQ(point_entries(s.cad, 12), (std::vector<std::array<int, 3>>{{4, 3, 11}}));
    EXPECT_EQ(point_entries(s.cad, 13), (std::vector<std::array<int, 3>>{{0, 0, 11}}));
    EXPECT_TRUE(point_entries(s.cad, 14).empty());

    int a = 5, b = 5, c = 5, d = 5;
    EXPECT_EQ(quorvane_cad_get_edge_id_periodicity(s.cad, 7, 2, &a, &b, &c, &d), -1);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(quorvane_cad_get_edge_id_periodicity(s.cad, 7, 1, &a, &b, nullptr, &d), -1);
    // Refused reads clear their outputs, so c is set again to make the next check for 0
    // meaningful.
    c = 5;
    EXPECT_EQ(quorvane_cad_get_point_id_periodicity(s.cad, 99, 1, &a, &b, &c), -1);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(quorvane_cad_get_point_id_periodicity(s.cad, 11, 1, nullptr, &b, &c), -1);
}

// Per key the list of stored tuples in enumeration order: slot |sum| mod 3
// first, then insertion order within a slot.
template <int N>
struct model {
    // The outer key is the queried id, and the three chains stand for the slots. Keeping them
    // apart reproduces the enumeration order, which a single list in insertion order would not.
    std::map<int, std::array<std::vector<std::array<int, N>>, 3>> rows;
    // The sum is formed unsigned because signed overflow would be undefined. Its magnitude is then
    // taken by unsigned negation, which also works for the smallest int32_t. The tuple {1, 2, 8,
    // -1} sums to 10 and goes to slot 1; {-5} has magnitude 5 and goes to slot 2.
    void insert(int key, const std::array<int, N>& v) {
        uint32_t sum = 0;
        for (int x : v) sum += static_cast<uint32_t>(x);
        const int32_t s = static_cast<int32_t>(sum);
        const uint32_t mag = s < 0 ? 0u - sum : sum;
        auto& chain = rows[key][mag % 3];
        // Duplicates need to be sought in this chain only, since equal tuples have equal sums and
        // so share a slot.
        for (const auto& e : chain)
            if (e == v) return;
        chain.push_back(v);
    }
    std::vector<std::array<int, N>> entries(int key) const {
        std::vector<std::array<int, N>> out;
        // Uses find because operator[] would create an empty row and is not available on a const
        // map.
        auto it = rows.find(key);
        if (it == rows.end()) return out;
        for (const auto& chain : it->second) out.insert(out.end(), chain.begin(), chain.end());
        return out;
    }
};

// The same random declarations go to the cad and to a plain model, and the results are compared
// entry by entry, order included. The fixed seed keeps the sequence of draws repeatable. The range
// of ids contains 0 and is small, so missing ids, self pairs and duplicates come up often.
TEST(CadIdPeriodicity, RandomDeclarationsMatchModel) {
    cad_scope s;
    std::mt19937 rng(18);
    std::uniform_int_distribution<int> id(-40, 40), kind(0, 2), orient(-1, 1);
    model<1> faces;
    model<4> edges;
    model<3> points;
    for (int i = 0; i < 3000; ++i) {
        const int f1 = id(rng), f2 = id(rng), e1 = id(rng), e2 = id(rng), o = orient(rng);
        switch (kind(rng)) {
            case 0:
                ASSERT_EQ(quorvane_cad_add_face_periodicity(s.cad, f1, f2), 0);
                // The comma joins both inserts into one statement governed by the if; splitting it
                // into two statements without braces would insert the mirrored entry
                // unconditionally.
                if (f1 != f2 && f1 && f2) faces.insert(f1, {f2}), faces.insert(f2, {f1});
                break;
            case 1: {
                ASSERT_EQ(quorvane_cad_add_edge_periodicity(s.cad, f1, e1, f2, e2, o), 0);
                // These declarations are accepted but not stored: an edge id of 0, or an edge
                // paired with itself on one face. The break leaves the switch, not the loop.
                if (!e1 || !e2 || (e1 == e2 && f1 == f2)) break;
                // If either face is 0, both are stored as 0. An edge paired with itself on faces 0
                // and 5 then gives {0, 0, e, o} twice under one key, and the model's duplicate
                // check keeps one.
                const int a = f1 && f2 ? f1 : 0, b = f1 && f2 ? f2 : 0;
                edges.insert(e1, {a, b, e2, o});
                edges.insert(e2, {b, a, e1, o});
                break;
            }
            default: {
                ASSERT_EQ(quorvane_cad_add_point_periodicity(s.cad, f1, e1, f2, e2), 0);
                if (!e1 || !e2 || (e1 == e2 && f1 == f2)) break;
                const int a = f1 && f2 ? f1 : 0, b = f1 && f2 ? f2 : 0;
                points.insert(e1, {a, b, e2});
                points.insert(e2, {b, a, e1});
            }
        }
    }
    // The loop goes one past the drawn range on both sides, so ids that were never declared are
    // checked to be empty too.
    for (int key = -41; key <= 41; ++key) {
        std::vector<int> want;
        for (const auto& v : faces.entries(key)) want.push_back(v[0]);
        EXPECT_EQ(face_entries(s.cad, key), want) << key;
        EXPECT_EQ(edge_entries(s.cad, key), edges.entries(key)) << key;
        EXPECT_EQ(point_entries(s.cad, key), points.entries(key)) << key;
    }
}

TEST(CadIdPeriodicity, InsertionFailureReportsMinusOne) {
    // Fill past the first key growth so the sweep reaches the map's growth.
    qtest::alloc_failure_sweep(
        [] {
            // Built inside the body so that each run starts from an empty cad and the creation of
            // the cad is exposed to failing allocations as well.
            cad_scope s;
            if (!s.cad) return false;
            bool ok = true;
            for (int i = 1; i <= 120 && ok; ++i) {
                // Every declaration adds two keys to its map, so 120 rounds reach 240 keys per
                // kind. The first call that does not return 0 ends the loop through ok.
                ok = quorvane_cad_add_edge_periodicity(s.cad, 1, i, 2, i + 500, 1) == 0 &&
                     quorvane_cad_add_point_periodicity(s.cad, 1, i, 2, i + 500) == 0 &&
                     quorvane_cad_add_face_periodicity(s.cad, i, i + 500) == 0;
            }
            // The entries are read only when all insertions succeeded, because edge_entries itself
            // expects status 0 and would report a test failure after an intended one.
            return ok && edge_entries(s.cad, 120).size() == 1;
        },
        false, false);
}

// ---- Multiple periodicity ------------------------------------------------------

int shift_x(const double in[3], double out[3], void* data) {
    // Data is dereferenced without a null check, so a record registered with null data may be
    // stored and counted but its function must not be evaluated.
    const double dx = *static_cast<double*>(data);
    out[0] = in[0] + dx, out[1] = in[1], out[2] = in[2];
    return 0;
}

using add_fn = quorvane_status (*)(quorvane_cad*, const int*, int, const int*, int,
                                   quorvane_periodicity_transformation_function_t, void*);
using add_points_fn = quorvane_status (*)(quorvane_cad*, const int*, int, const int*, int,
                                          const double*, int, const double*, int);
using count_fn = quorvane_status (*)(quorvane_cad*, int*);
using get_fn = quorvane_status (*)(quorvane_cad*, int, int**, int*, int**, int*,
                                   quorvane_periodicity_transformation_function_t*, void**);

// Collects the face and edge variants of the same operations so that one test body runs on both.
// The other_count member reads the opposite kind, which shows that a record does not land in the
// wrong list.
struct kind_ops {
    const char* name;
    add_fn add;
    add_points_fn add_points;
    count_fn count;
    get_fn get;
    count_fn other_count;
};

const kind_ops kKinds[] = {
    {"face", quorvane_cad_add_face_multiple_periodicity_with_transformation_function,
     quorvane_cad_add_face_multiple_periodicity_with_transformation_function_by_points,
     quorvane_cad_get_face_multiple_periodicity_count, quorvane_cad_get_face_multiple_periodicity,
     quorvane_cad_get_edge_multiple_periodicity_count},
    {"edge", quorvane_cad_add_edge_multiple_periodicity_with_transformation_function,
     quorvane_cad_add_edge_multiple_periodicity_with_transformation_function_by_points,
     quorvane_cad_get_edge_multiple_periodicity_count, quorvane_cad_get_edge_multiple_periodicity,
     quorvane_cad_get_face_multiple_periodicity_count},
};

TEST(CadMultiplePeriodicity, CallerFunctionReadBackIntoGenericBuffer) {
    for (const kind_ops& k : kKinds) {
        SCOPED_TRACE(k.name);
        cad_scope s;
        double dx = 2.5;
        // The lists differ in length and content, so an exchange of the two sides would show in
        // both the counts and the ids.
        const int ids1[] = {4, 5}, ids2[] = {7, 8, 9};
        ASSERT_EQ(k.add(s.cad, ids1, 2, ids2, 3, shift_x, &dx), 0);
        int n = -1;
        ASSERT_EQ(k.count(s.cad, &n), 0);
        EXPECT_EQ(n, 1);
        ASSERT_EQ(k.other_count(s.cad, &n), 0);
        EXPECT_EQ(n, 0);

        // Requested after the record exists, because the buffer size follows the longest list
        // stored. Three ids need 12 bytes, which the minimum of 35 covers.
        int* b1 = static_cast<int*>(quorvane_cad_calloc_generic_buffer(s.cad));
        int* b2 = static_cast<int*>(quorvane_cad_calloc_generic_buffer(s.cad));
        int c1 = 0, c2 = 0;
        quorvane_periodicity_transformation_function_t fn = nullptr;
        void* data = nullptr;
        ASSERT_EQ(k.get(s.cad, 1, &b1, &c1, &b2, &c2, &fn, &data), 0);
        EXPECT_EQ(c1, 2);
        EXPECT_EQ(c2, 3);
        EXPECT_EQ(std::vector<int>(b1, b1 + 2), std::vector<int>(ids1, ids1 + 2));
        EXPECT_EQ(std::vector<int>(b2, b2 + 3), std::vector<int>(ids2, ids2 + 3));
        EXPECT_EQ(fn, &shift_x);
        // The record hands back the caller's own pointer, so dx has to stay alive for as long as
        // the function may be evaluated.
        EXPECT_EQ(data, &dx);
        for (int i : {0, 2, -1})
            EXPECT_EQ(k.get(s.cad, i, &b1, &c1, &b2, &c2, &fn, &data), -1) << i;
        EXPECT_EQ(k.get(s.cad, 1, &b1, &c1, &b2, &c2, nullptr, &data), -1);
        EXPECT_EQ(k.add(s.cad, nullptr, 2, ids2, 3, shift_x, &dx), -1);
        EXPECT_EQ(k.add(nullptr, ids1, 2, ids2, 3, shift_x, &dx), -1);
        EXPECT_EQ(k.count(s.cad, nullptr), -1);
        quorvane_cad_free_generic_buffer(b1);
        quorvane_cad_free_generic_buffer(b2);
    }
}

// Buffer size: the larger of 35 bytes and four bytes per id of the longest list.
TEST(CadMultiplePeriodicity, GenericBufferGrowsWithLongestList) {
    cad_scope s;
    std::vector<int> ids(20, 1);
    // Traced by the longer list of each call: 3 ids need 12 bytes, so 35 stays; 12 ids need 48; 20
    // ids need 80. The last call with one id shows that the size never shrinks.
    const std::pair<int, int> appends[] = {{3, 3}, {2, 12}, {20, 5}, {1, 1}};
    const int want[] = {35, 48, 80, 80};
    int i = 0;
    for (auto [a, b] : appends) {
        ASSERT_EQ(quorvane_cad_add_edge_multiple_periodicity_with_transformation_function(
                      s.cad, ids.data(), a, ids.data(), b, shift_x, nullptr),
                  0);
        EXPECT_EQ(s.cad->generic_buffer_size, want[i++]);
    }
}

TEST(CadMultiplePeriodicity, FittedRotationAndTranslation) {
    // 40 degrees about the axis (1, 2, 2)/3 through (1, -2, 0.5), then (3, 0, -1).
    const double c = std::cos(0.7), sn = std::sin(0.7);
    // The axis has unit length, since 1/9 + 4/9 + 4/9 = 1, as the rotation formula below requires.
    const double ax[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3}, q[3] = {1, -2, 0.5}, tr[3] = {3, 0, -1};
    // Rodrigues' formula: the point is taken relative to q, d is its component along the axis and
    // cr the cross product of axis and point. Adding q back and then tr gives a rotation about an
    // axis off the origin followed by a translation.
    auto rotate = [&](const double* x, double* y) {
        const double p[3] = {x[0] - q[0], x[1] - q[1], x[2] - q[2]};
        const double d = ax[0] * p[0] + ax[1] * p[1] + ax[2] * p[2];
        const double cr[3] = {ax[1] * p[2] - ax[2] * p[1], ax[2] * p[0] - ax[0] * p[2],
                              ax[0] * p[1] - ax[1] * p[0]};
        for (int i = 0; i < 3; ++i)
            y[i] = p[i] * c + cr[i] * sn + ax[i] * d * (1 - c) + q[i] + tr[i];
    };
    // The four points do not lie in one plane, so the pairs determine the rigid motion completely,
    // including its orientation.
    const double src[12] = {0, 0, 0, 2, 0.5, 0, -0.3, 1.7, 0.2, 0.4, -0.2, 1.9};
    double dst[12];
    for (int i = 0; i < 4; ++i) rotate(src + 3 * i, dst + 3 * i);

    for (const kind_ops& k : kKinds) {
        SCOPED_TRACE(k.name);
        cad_scope s;
        const int ids[] = {1, 2};
        // The counts are numbers of points, not of coordinates: 4 stands for 12 doubles.
        ASSERT_EQ(k.add_points(s.cad, ids, 2, ids, 2, src, 4, dst, 4), 0);
        int b1[2], b2[2], c1 = 0, c2 = 0;
        int *p1 = b1, *p2 = b2;
        quorvane_periodicity_transformation_function_t fn = nullptr;
        void* data = nullptr;
        ASSERT_EQ(k.get(s.cad, 1, &p1, &c1, &p2, &c2, &fn, &data), 0);
        ASSERT_NE(fn, nullptr);
        // The fit is checked at 100 points other than the four it was made from, up to 10 away per
        // coordinate, so a map that merely reproduces the samples would not pass.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(-10, 10);
        for (int i = 0; i < 100; ++i) {
            const double x[3] = {u(rng), u(rng), u(rng)};
            double want[3], got[3];
            rotate(x, want);
            // The function needs the data pointer returned with it, which carries the fitted
            // transformation.
            ASSERT_EQ(fn(x, got, data), 0);
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[j], want[j], 1e-12) << i;
        }
    }
}

TEST(CadMultiplePeriodicity, ByPointsOnePairRefusalsAndNulls) {
    for (const kind_ops& k : kKinds) {
        SCOPED_TRACE(k.name);
        cad_scope s;
        const int ids[] = {3};
        // A single pair leaves the rotation open, and the expected result is the plain translation
        // b - a = (10, 0, 0). It is checked below by mapping the origin.
        const double a[3] = {1, 2, 3}, b[3] = {11, 2, 3};
        ASSERT_EQ(k.add_points(s.cad, ids, 1, ids, 1, a, 1, b, 1), 0);
        // Collinear source points are refused; the record stays without function.
        const double line[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
        EXPECT_EQ(k.add_points(s.cad, ids, 1, ids, 1, line, 3, line, 3), -1);
        EXPECT_EQ(k.add_points(s.cad, ids, 1, ids, 1, nullptr, 1, b, 1), -1);
        EXPECT_EQ(k.add_points(s.cad, nullptr, 1, ids, 1, a, 1, b, 1), -1);
        int n = 0;
        ASSERT_EQ(k.count(s.cad, &n), 0);
        // Only two of the four calls left a record: the good one and the collinear one, which
        // stays although it returned -1. The calls with null arguments added nothing.
        EXPECT_EQ(n, 2);

        int b1[1], b2[1], c1, c2;
        int *p1 = b1, *p2 = b2;
        quorvane_periodicity_transformation_function_t fn = nullptr;
        void* data = nullptr;
        ASSERT_EQ(k.get(s.cad, 1, &p1, &c1, &p2, &c2, &fn, &data), 0);
        const double origin[3] = {0, 0, 0};
        double y[3];
        ASSERT_NE(fn, nullptr);
        ASSERT_EQ(fn(origin, y, data), 0);
        EXPECT_EQ(y[0], 10.0);
        EXPECT_EQ(y[1], 0.0);
        EXPECT_EQ(y[2], 0.0);
        // At this point fn still holds the first record's function, so null proves that it was
        // written. Code that reads records has to test fn before calling it.
        ASSERT_EQ(k.get(s.cad, 2, &p1, &c1, &p2, &c2, &fn, &data), 0);
        EXPECT_EQ(fn, nullptr);
    }
}

TEST(CadMultiplePeriodicity, AllocationFailures) {
    const double a[3] = {1, 2, 3}, b[3] = {11, 2, 3};
    std::vector<int> ids(30, 4);
    for (const kind_ops& k : kKinds) {
        SCOPED_TRACE(k.name);
        qtest::alloc_failure_sweep_both([&] {
            cad_scope s;
            if (!s.cad) return false;
            // Past the initial ten records, so the array grows.
            bool ok = true;
            for (int i = 0; i < 12 && ok; ++i)
                ok = k.add(s.cad, ids.data(), 30, ids.data(), 2, shift_x, nullptr) == 0;
            ok = ok && k.add_points(s.cad, ids.data(), 1, ids.data(), 1, a, 1, b, 1) == 0;
            int n = 0;
            // Twelve records from the loop and one fitted from points make 13; a run in which a
            // call failed must not get this far.
            return ok && k.count(s.cad, &n) == 0 && n == 13;
        });
    }
}

}  // namespace
