// Periodicity records, the point-pair fit and the 3x3 solver.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/geometry/periodicity.h"
#include "quorvane_stubs_test_hooks.h"
#include "support/alloc_sweep.h"

namespace {

// One record in its own array, released at the end of the test.
struct record_fixture {
    // Zeroed to the empty state: no storage, count and capacity 0.
    periodicity_record_array array{};
    int buffer_size = 0;
    // Points into array's storage. The fixture appends just once, because a further append may
    // grow that storage and leave this pointer stale.
    multiple_periodicity_record* record = nullptr;

    record_fixture() {
        const int ids[2] = {1, 2};
        record = periodicity_record_append(&array, &buffer_size, ids, 2, ids, 2);
    }
    // Also runs when a fatal assertion returns early from a test body.
    ~record_fixture() { periodicity_record_array_release(&array); }

    // Points are packed as x, y, z, so src holds 3 * n_src doubles. The status is 0 for an
    // accepted fit, -1 for a refused one and -5 when memory runs out.
    quorvane_status fit(const double* src, int n_src, const double* dst, int n_dst) {
        return periodicity_transformation_from_points(record, src, n_src, dst, n_dst);
    }
    // Fatal assertions need a void function, so the image comes back through y. A null
    // transformation function ends map alone: the calling test goes on and y stays unwritten.
    void map(const double x[3], double y[3]) const {
        ASSERT_NE(record->transformation_function, nullptr);
        EXPECT_EQ(record->transformation_function(x, y, record->transformation_data), 0);
    }
    // The cast holds only after a fit has stored its own periodicity_transformation. On a record
    // without data it would dereference null.
    const periodicity_transformation& tr() const {
        return *static_cast<const periodicity_transformation*>(record->transformation_data);
    }
};

// A tolerance of 0.0 demands exact equality, since EXPECT_NEAR accepts a difference equal to the
// tolerance.
void expect_point(const double* got, double x, double y, double z, double tol) {
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

// The state after a refused fit: the record owns an allocated identity transformation, but its
// function stays null. The null function is what tells a refusal from an accepted fit, as owned is
// 1 in both cases. A count mismatch or a failed allocation leaves no data at all.
void expect_identity_without_function(const record_fixture& f) {
    EXPECT_EQ(f.record->transformation_function, nullptr);
    EXPECT_EQ(f.record->owned, 1);
    ASSERT_NE(f.record->transformation_data, nullptr);
    const periodicity_transformation& tr = f.tr();
    for (int r = 0; r < 3; ++r) {
        // M is stored row by row, so entry (r, c) is M[3 * r + c] and the diagonal sits at 0, 4
        // and 8.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(tr.M[3 * r + c], r == c ? 1.0 : 0.0);
        EXPECT_EQ(tr.q[r], 0.0);
        EXPECT_EQ(tr.t[r], 0.0);
    }
}

// The shift is (11 - 1, 2 - 2, 3 - 3) = (10, 0, 0), so the origin lands on (10, 0, 0). These small
// integers are exact in double, hence the zero tolerance.
TEST(PeriodicityFit, OnePairIsATranslation) {
    record_fixture f;
    const double s[3] = {1, 2, 3}, d[3] = {11, 2, 3};
    ASSERT_EQ(f.fit(s, 1, d, 1), 0);
    EXPECT_EQ(f.record->owned, 1);
    EXPECT_EQ(f.record->transformation_function, periodicity_transformation_apply);
    const double origin[3] = {0, 0, 0};
    double y[3];
    f.map(origin, y);
    expect_point(y, 10, 0, 0, 0.0);
}

// Two pairs still give a pure translation, with the second pair serving as a check on the first. A
// disagreement of 0.005 passes and one of 0.02 is refused, so the limit for these points lies
// between them.
TEST(PeriodicityFit, TwoPairsMustAgreeOnTheTranslation) {
    const double s[6] = {0, 0, 0, 1, 1, 1};
    {
        record_fixture f;
        const double d[6] = {10, 0, 0, 11, 1.005, 1};  // shifts (10,0,0) and (10,0.005,0)
        ASSERT_EQ(f.fit(s, 2, d, 2), 0);
        const double x[3] = {1, 1, 1};
        double y[3];
        f.map(x, y);
        // Averaging both shifts would give y = 1.0025 here, far outside the 1e-15 tolerance.
        expect_point(y, 11, 1, 1, 1e-15);  // the first pair's translation
    }
    {
        record_fixture f;
        const double d[6] = {10, 0, 0, 11, 1.02, 1};  // shifts (10,0,0) and (10,0.02,0)
        EXPECT_EQ(f.fit(s, 2, d, 2), -1);
        expect_identity_without_function(f);
    }
}

// The pairs send (1,0,0) to (0,1,0) and (0,1,0) to (-1,0,0) and leave (0,0,1) in place. That is
// (x, y, z) -> (-y, x, z), so (2, 3, 4) must land on (-3, 2, 4). A transposed matrix would give
// (3, -2, 4) instead.
TEST(PeriodicityFit, ThreePairsOfAQuarterTurnAboutZ) {
    record_fixture f;
    const double s[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double d[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    ASSERT_EQ(f.fit(s, 3, d, 3), 0);
    const double x[3] = {2, 3, 4};
    double y[3];
    f.map(x, y);
    expect_point(y, -3, 2, 4, 1e-14);
}

// Refusals and acceptances of the three- and four-pair tests, each with the
// first source and target points at the origin.
struct fit_case {
    const char* name;
    int n;
    // Only the first 3 * n values are passed on as points. In the three-pair rows the last three
    // stay zero and go unused.
    double src[12];
    double dst[12];
    // Expected result of the fit: 0 for accepted, -1 for refused.
    int status;
};

// The rows bracket the limits of the fit. An edge may grow from 1 to 1.05 but not to 1.1. The
// right angle between the first two edges may shrink to about 84 degrees (cosine 0.1) but not to
// 60 (cosine 0.5). Degenerate frames are refused on the source and on the target side. The
// mirrored fourth point keeps its edge length of 1 and is accepted.
const fit_case kFitCases[] = {
    {"collinear sources", 3, {0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 2, 0}, -1},
    {"collinear targets", 3, {0, 0, 0, 1, 0, 0, 0, 2, 0}, {0, 0, 0, 1, 0, 0, 2, 0, 0}, -1},
    {"repeated source point", 3, {0, 0, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 0, 1, 0}, -1},
    {"edge stretched by 10%", 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1.1, 0, 0, 0, 1, 0}, -1},
    {"edge stretched by 5%", 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1.05, 0, 0, 0, 1, 0}, 0},
    {"second edge stretched by 10%", 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 0, 1.1, 0},
     -1},
    {"angle changed too much", 3, {0, 0, 0, 1, 0, 0, 0, 1, 0},
     {0, 0, 0, 1, 0, 0, 0.5, 0.8660254037844386, 0}, -1},
    {"angle changed a little", 3, {0, 0, 0, 1, 0, 0, 0, 1, 0},
     {0, 0, 0, 1, 0, 0, 0.1, 0.99498743710662, 0}, 0},
    {"four coplanar sources", 4, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
     {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, -1},
    {"four pairs, third edge stretched", 4, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
     {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1.2}, -1},
    {"four pairs, mirror image", 4, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
     {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, -1}, 0},
};

TEST(PeriodicityFit, CaseTable) {
    for (const fit_case& c : kFitCases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh record, so a transformation left by an earlier row can't affect
        // the outcome.
        record_fixture f;
        EXPECT_EQ(f.fit(c.src, c.n, c.dst, c.n), c.status);
        if (c.status != 0) {
            expect_identity_without_function(f);
            continue;
        }
        // Accepted: the first point lands on its target, and the first edge
        // keeps its length and turns onto the target edge's direction.
        double y[3];
        f.map(c.src, y);
        expect_point(y, c.dst[0], c.dst[1], c.dst[2], 1e-14);
        // Points are three doubles apart, so src + 3 is the second point, the far end of the first
        // edge.
        f.map(c.src + 3, y);
        const double edge[3] = {c.src[3] - c.src[0], c.src[4] - c.src[1], c.src[5] - c.src[2]};
        const double image[3] = {c.dst[3] - c.dst[0], c.dst[4] - c.dst[1], c.dst[5] - c.dst[2]};
        const double le = std::sqrt(edge[0] * edge[0] + edge[1] * edge[1] + edge[2] * edge[2]);
        const double li =
            std::sqrt(image[0] * image[0] + image[1] * image[1] + image[2] * image[2]);
        // The target edge is rescaled to the source length because a rigid motion can't stretch.
        // In the 5% row the source edge is 1 and the target edge 1.05, so the second point is
        // expected at 1.05 * 1 / 1.05 = 1, not at 1.05. Accepted rows need a first target edge of
        // nonzero length for this division.
        expect_point(y, c.dst[0] + image[0] * le / li, c.dst[1] + image[1] * le / li,
                     c.dst[2] + image[2] * le / li, 1e-14);
    }
}

// Both calls return -1 but leave different states. Unequal counts are rejected before the record
// is touched, while equal counts of zero go far enough to leave the owned identity behind.
TEST(PeriodicityFit, CountsAndTooFewPoints) {
    const double p[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    {
        record_fixture f;
        EXPECT_EQ(f.fit(p, 3, p, 4), -1);
        EXPECT_EQ(f.record->transformation_data, nullptr);  // nothing allocated
        EXPECT_EQ(f.record->owned, 0);
    }
    {
        record_fixture f;
        EXPECT_EQ(f.fit(p, 0, p, 0), -1);
        expect_identity_without_function(f);
    }
}

// Every tolerance test is false for NaN, so non-finite points are refused
// before any of them.
TEST(PeriodicityFit, NonFinitePointsAreRefused) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    // The fit treats one, two, three and four pairs differently, so each count is tried with both
    // kinds of bad value.
    for (int n = 1; n <= 4; ++n) {
        for (double bad : {nan, inf}) {
            SCOPED_TRACE(n);
            double s[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
            double d[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
            // The bad value goes into the y coordinate of the last point in use, for example index
            // 7 for n = 3. A check of the first point alone would miss it for n above 1.
            s[3 * (n - 1) + 1] = bad;
            record_fixture f;
            EXPECT_EQ(f.fit(s, n, d, n), -1);
            expect_identity_without_function(f);
            // The source is made finite again so that the bad target x coordinate is the one
            // reason left for the second refusal.
            s[3 * (n - 1) + 1] = 0.5;
            d[3 * (n - 1)] = bad;
            record_fixture g;
            EXPECT_EQ(g.fit(s, n, d, n), -1);
        }
    }
}

// The fifth pair sends (5,5,5) to (-40,7,1), which contradicts the other four, so using it in any
// way would change the result or refuse the fit. Both fits do the same arithmetic on the same four
// pairs, which is why the fields can be compared exactly.
TEST(PeriodicityFit, FifthPairIsIgnored) {
    const double s[15] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5};
    const double d[15] = {3, 0, 0, 3, 1, 0, 2, 0, 0, 3, 0, 1, -40, 7, 1};
    record_fixture four, five;
    ASSERT_EQ(four.fit(s, 4, d, 4), 0);
    ASSERT_EQ(five.fit(s, 5, d, 5), 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(four.tr().M[i], five.tr().M[i]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(four.tr().q[i], five.tr().q[i]);
        EXPECT_EQ(four.tr().t[i], five.tr().t[i]);
    }
    const double x[3] = {5, 5, 5};
    double y[3];
    five.map(x, y);
    // The first four pairs describe (x, y, z) -> (3 - y, x, z), which takes (5, 5, 5) to (-2, 5,
    // 5).
    expect_point(y, -2, 5, 5, 1e-13);  // the rotation about z and shift by (3,0,0)
}

// A second fit on the same record overwrites the transformation it already owns. The same address
// and an unchanged number of live blocks show that nothing was allocated anew or leaked.
TEST(PeriodicityFit, RefitReusesItsTransformation) {
    record_fixture f;
    const double s[3] = {0, 0, 0}, d[3] = {1, 0, 0};
    ASSERT_EQ(f.fit(s, 1, d, 1), 0);
    void* first = f.record->transformation_data;
    // Counted after the first fit, since that one does allocate.
    const int64_t live = quorvane_stubs_live_blocks();
    ASSERT_EQ(f.fit(d, 1, s, 1), 0);
    EXPECT_EQ(f.record->transformation_data, first);
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);
}

// Rotation matrix from a unit quaternion.
void rotation(std::mt19937_64& rng, double R[9]) {
    // Four independent normal values have no preferred direction in four dimensions, so after
    // scaling to length 1 they give evenly distributed random rotations.
    std::normal_distribution<double> g(0.0, 1.0);
    double w = g(rng), x = g(rng), y = g(rng), z = g(rng);
    const double n = std::sqrt(w * w + x * x + y * y + z * z);
    w /= n;
    x /= n;
    y /= n;
    z /= n;
    // Row-major, like M in the transformation. For example w = z = sqrt(1/2) with x = y = 0 gives
    // the first two rows (0, -1, 0) and (1, 0, 0), a quarter turn about z.
    const double m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                         2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                         2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
    for (int i = 0; i < 9; ++i) R[i] = m[i];
}

void random_rigid_motions(int n) {
    // The seed is fixed for each n, so a failing trial can be repeated by its number.
    std::mt19937_64 rng(20261227 + n);
    std::uniform_real_distribution<double> u(-10.0, 10.0), jitter(-0.2, 0.2);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        double R[9], T[3] = {u(rng), u(rng), u(rng)};
        rotation(rng, R);
        // Room for five points, so n must not exceed 5.
        double src[15], dst[15];
        for (int c = 0; c < 3; ++c) src[c] = u(rng);
        // Further points along perturbed axes keep the frames well conditioned.
        for (int i = 1; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                src[3 * i + c] = src[c] + ((i - 1) % 3 == c ? 3.0 : 0.0) + jitter(rng);
        // The targets are an exact rigid image of the sources up to rounding, so the fit has to
        // accept them and return R and T themselves.
        for (int i = 0; i < n; ++i)
            for (int r = 0; r < 3; ++r)
                dst[3 * i + r] = R[3 * r] * src[3 * i] + R[3 * r + 1] * src[3 * i + 1] +
                                 R[3 * r + 2] * src[3 * i + 2] + T[r];
        record_fixture f;
        ASSERT_EQ(f.fit(src, n, dst, n), 0);
        const periodicity_transformation& tr = f.tr();
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(tr.M[i], R[i], 1e-12);
        for (int r = 0; r < 3; ++r) {
            // y = M (x - q) + t, so the translation is t - M q.
            const double shift = tr.t[r] - (tr.M[3 * r] * tr.q[0] + tr.M[3 * r + 1] * tr.q[1] +
                                            tr.M[3 * r + 2] * tr.q[2]);
            // q and t depend on which reference point the fit picks. Only their combination is
            // fixed by the motion, so that is what gets compared with T.
            EXPECT_NEAR(shift, T[r], 1e-12);
        }
    }
}

TEST(PeriodicityFit, RecoversRandomRigidMotions) {
    random_rigid_motions(3);
    random_rigid_motions(4);
    random_rigid_motions(5);
}

TEST(PeriodicityFit, OutOfMemoryLeavesNoTransformation) {
    record_fixture f;
    const double s[3] = {1, 2, 3}, d[3] = {11, 2, 3};
    // Armed after the fixture has appended its record, so the failure hits the allocation made by
    // the fit itself.
    quorvane_stubs_fail_at(1, 0);
    EXPECT_EQ(f.fit(s, 1, d, 1), -5);
    // Disarmed before the remaining checks and the release of the array.
    quorvane_stubs_fail_at(0, 0);
    EXPECT_EQ(f.record->transformation_data, nullptr);
    EXPECT_EQ(f.record->transformation_function, nullptr);
    // Unlike a refused fit, the record owns nothing here, so there is no identity to look at.
    EXPECT_EQ(f.record->owned, 0);
}

TEST(PeriodicityApply, WritesMTimesShiftedPointPlusT) {
    periodicity_transformation tr{};
    // M is asymmetric so that rows and columns can't be mixed up. M (1,1,1) is (3, 1, 3), and
    // adding t = (0, 5, 0) gives (3, 6, 3). Reading M by columns would give (1, 8, 3).
    const double M[9] = {1, 2, 0, 0, 1, 0, 0, 0, 3};
    for (int i = 0; i < 9; ++i) tr.M[i] = M[i];
    tr.q[0] = 1;
    tr.q[2] = -1;
    tr.t[1] = 5;
    const double x[3] = {2, 1, 0};  // x - q = (1, 1, 1)
    double y[3];
    EXPECT_EQ(periodicity_transformation_apply(x, y, &tr), 0);
    expect_point(y, 3, 6, 3, 0.0);
}

TEST(Solve3x3, SolvesWithPivotingAndReturnsTheDeterminant) {
    // A zero in the first pivot position forces a row exchange.
    const double A[9] = {0, 2, 1, 1, 0, 0, 3, 1, 4};
    const double b[3] = {5, 1, 9};
    double x[3] = {0, 0, 0};
    // The determinant is -2 * (1 * 4 - 0 * 3) + 1 * (1 * 1 - 0 * 3) = -8 + 1 = -7. A row exchange
    // flips its sign, so a solver that exchanges rows has to account for each exchange to get the
    // sign right.
    EXPECT_NEAR(solve3x3(A, b, x), -7.0, 1e-15);
    expect_point(x, 1, 2, 1, 1e-14);
}

TEST(Solve3x3, SingularMatrixLeavesTheSolutionAlone) {
    // Three kinds of singularity: rows in arithmetic progression, a zero row, and a second row
    // that is twice the first.
    const double singular[][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9},
                                  {0, 0, 0, 1, 2, 3, 4, 5, 7},
                                  {1, 1, 1, 2, 2, 2, 0, 1, 5}};
    for (const auto& A : singular) {
        const double b[3] = {1, 1, 1};
        // The marker values show whether a failed solve wrote to x.
        double x[3] = {-7, -7, -7};
        EXPECT_EQ(solve3x3(A, b, x), 0.0);
        expect_point(x, -7, -7, -7, 0.0);
    }
}

// The size rises from 35 to 48, which is 4 times the 12 ids of the longer list. The second append
// has lists of 1 and 2 ids and needs no more than that. The refused append leaves the count at 2.
TEST(PeriodicityRecords, AppendCopiesListsAndRaisesTheBufferSize) {
    periodicity_record_array array{};
    int buffer_size = 35;
    int a[3] = {4, 5, 6}, b[12];
    for (int i = 0; i < 12; ++i) b[i] = 100 + i;
    multiple_periodicity_record* r = periodicity_record_append(&array, &buffer_size, a, 3, b, 12);
    ASSERT_NE(r, nullptr);
    a[0] = b[0] = -1;  // the record holds copies
    EXPECT_EQ(buffer_size, 48);
    EXPECT_EQ(r->count1, 3);
    EXPECT_EQ(r->count2, 12);
    EXPECT_EQ(r->ids1[0], 4);
    EXPECT_EQ(r->ids1[2], 6);
    EXPECT_EQ(r->ids2[0], 100);
    EXPECT_EQ(r->ids2[11], 111);
    EXPECT_EQ(r->transformation_data, nullptr);
    EXPECT_EQ(r->transformation_function, nullptr);
    EXPECT_EQ(r->owned, 0);
    EXPECT_EQ(array.count, 1);
    // Growing from an empty array adds one step of 7 slots.
    EXPECT_EQ(array.capacity, 7);
    // A shorter record leaves the size alone; a negative count is refused.
    EXPECT_NE(periodicity_record_append(&array, &buffer_size, a, 1, b, 2), nullptr);
    EXPECT_EQ(buffer_size, 48);
    EXPECT_EQ(periodicity_record_append(&array, &buffer_size, a, -1, b, 2), nullptr);
    EXPECT_EQ(array.count, 2);
    periodicity_record_array_release(&array);
    // Release puts the array back into its empty state, ready for use again.
    EXPECT_EQ(array.records, nullptr);
    EXPECT_EQ(array.count, 0);
}

TEST(PeriodicityRecords, GrowsBySeven) {
    periodicity_record_array array{};
    // The storage comes from the library's allocator because the array takes it over, and both
    // growth and release then deal with it.
    array.records = static_cast<multiple_periodicity_record*>(
        quorvane_calloc(10, sizeof(multiple_periodicity_record)));
    // Starting from 10 tells the growth rules apart. The eleventh record takes the capacity to 10
    // + 7 = 17, whereas doubling would give 20 and rounding up to a multiple of 7 would give 14.
    array.capacity = 10;
    int buffer_size = 0;
    const int ids[1] = {1};
    for (int i = 1; i <= 10; ++i)
        ASSERT_NE(periodicity_record_append(&array, &buffer_size, ids, 1, ids, 1), nullptr);
    EXPECT_EQ(array.capacity, 10);
    ASSERT_NE(periodicity_record_append(&array, &buffer_size, ids, 1, ids, 1), nullptr);
    EXPECT_EQ(array.capacity, 17);
    EXPECT_EQ(array.count, 11);
    EXPECT_EQ(array.records[10].ids1[0], 1);
    periodicity_record_array_release(&array);
}

// A failed append must look as if it hadn't happened, so neither the count nor the buffer size may
// stay raised when an allocation fails.
TEST(PeriodicityRecords, AppendUnderAllocationFailure) {
    qtest::alloc_failure_sweep_both([] {
        periodicity_record_array array{};
        int buffer_size = 0;
        const int a[2] = {1, 2}, b[3] = {3, 4, 5};
        multiple_periodicity_record* r = periodicity_record_append(&array, &buffer_size, a, 2, b, 3);
        const bool ok = r != nullptr;
        if (!ok) {
            EXPECT_EQ(array.count, 0);
            EXPECT_EQ(buffer_size, 0);
        }
        // Released after failures too, because storage for the records may remain even though the
        // count is 0.
        periodicity_record_array_release(&array);
        return ok;
    });
}

// A copy owns its own fitted transformations and shares the caller's data.
TEST(PeriodicityRecords, CopyOwnsFittedTransformations) {
    // Static, so the lambda below can use it without a capture. It isn't heap memory, so a release
    // must leave it alone.
    static int caller_data;
    // Builds one record of each ownership kind: the first carries the caller's function and data
    // with owned 0, the second a fitted shift of (0, 0, 7) with owned 1. r is taken again from the
    // second append, since the array may have moved.
    auto build = [](periodicity_record_array* array) {
        int buffer_size = 0;
        const int a[2] = {1, 2}, b[2] = {3, 4};
        const double s[3] = {0, 0, 0}, d[3] = {0, 0, 7};
        multiple_periodicity_record* r = periodicity_record_append(array, &buffer_size, a, 2, b, 2);
        EXPECT_NE(r, nullptr);
        r->transformation_function = periodicity_transformation_apply;
        r->transformation_data = &caller_data;
        r = periodicity_record_append(array, &buffer_size, b, 2, a, 1);
        EXPECT_NE(r, nullptr);
        EXPECT_EQ(periodicity_transformation_from_points(r, s, 1, d, 1), 0);
    };
    periodicity_record_array source{};
    build(&source);
    periodicity_record_array copy{};
    ASSERT_EQ(periodicity_record_array_copy(&copy, &source), 0);
    ASSERT_EQ(copy.count, 2);
    EXPECT_EQ(copy.capacity, source.capacity);
    EXPECT_NE(copy.records[0].ids1, source.records[0].ids1);
    EXPECT_EQ(copy.records[0].ids2[1], 4);
    EXPECT_EQ(copy.records[0].transformation_data, &caller_data);
    EXPECT_EQ(copy.records[0].owned, 0);
    EXPECT_EQ(copy.records[1].count2, 1);
    EXPECT_EQ(copy.records[1].owned, 1);
    // Separate blocks let source and copy each be released without freeing the same transformation
    // twice.
    EXPECT_NE(copy.records[1].transformation_data, source.records[1].transformation_data);
    // The source goes first, so the mapping below works only if the copy relies on none of its
    // memory. It takes (1, 1, 1) to (1, 1, 1 + 7).
    periodicity_record_array_release(&source);
    const double x[3] = {1, 1, 1};
    double y[3];
    ASSERT_EQ(copy.records[1].transformation_function(x, y, copy.records[1].transformation_data),
              0);
    expect_point(y, 1, 1, 8, 0.0);
    periodicity_record_array_release(&copy);

    // Rebuilt outside the sweep so that the injected failures hit the copy alone.
    build(&source);
    qtest::alloc_failure_sweep_both([&] {
        periodicity_record_array again{};
        const bool ok = periodicity_record_array_copy(&again, &source) == 0;
        if (!ok) {
            // A copy that fails halfway has to give back what it had already allocated and end up
            // empty, and releasing it once more must be harmless.
            EXPECT_EQ(again.records, nullptr);
        }
        periodicity_record_array_release(&again);
        return ok;
    });
    periodicity_record_array_release(&source);
}

}  // namespace
