// Hilbert renumbering: the curve's octant order, a walk through a grid of
// cells that only ever steps to a face neighbour (serially and on the
// workers), one permutation for every worker count with duplicate points,
// degenerate boxes, and running out of memory.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "highorder/parallel/parallel.h"
#include "highorder/parallel/parallel_internal.h"
#include "parallel_probe.h"

namespace {

using ptest::pool_ptr;

// Points 1..n at points[3i..3i+2], entry 0 unused.
struct point_set {
    std::vector<double> xyz{0, 0, 0};
    void add(double x, double y, double z) { xyz.insert(xyz.end(), {x, y, z}); }
    int size() const { return int(xyz.size() / 3) - 1; }
    const double* at(int i) const { return xyz.data() + 3 * i; }
};

// The order found: order[i] is the point at position i (1-based); checks
// that both halves of the pairs describe the same bijection.
std::vector<int> renumber(parallel_context* pool, const point_set& points, const double box[6]) {
    const int n = points.size();
    std::vector<parallel_pair> pairs(size_t(n) + 1, parallel_pair{-7, -7});
    EXPECT_EQ(parallel_hilbert_renumber(pool, n, box, points.xyz.data(), pairs.data()), 1);
    std::vector<int> order(size_t(n) + 1, 0);
    std::vector<int> seen(size_t(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        const int64_t j = pairs[size_t(i)].second;
        EXPECT_TRUE(j >= 1 && j <= n) << "position " << i;
        if (j < 1 || j > n) return order;
        EXPECT_EQ(seen[size_t(j)]++, 0) << "point " << j << " twice";
        EXPECT_EQ(pairs[size_t(j)].first, i);
        order[size_t(i)] = int(j);
    }
    return order;
}

TEST(ParallelHilbert, OctantCentresComeInCurveOrder) {
    const std::array<double, 3> curve[8] = {
        {0.25, 0.25, 0.25}, {0.25, 0.25, 0.75}, {0.75, 0.25, 0.75}, {0.75, 0.25, 0.25},
        {0.75, 0.75, 0.25}, {0.75, 0.75, 0.75}, {0.25, 0.75, 0.75}, {0.25, 0.75, 0.25},
    };
    // Given in a scrambled order: point k is curve[(5 k + 3) mod 8].
    point_set points;
    for (int k = 0; k < 8; ++k) {
        const auto& p = curve[(5 * k + 3) % 8];
        points.add(p[0], p[1], p[2]);
    }
    pool_ptr pool(parallel_init(2));
    const double box[6] = {0, 0, 0, 1, 1, 1};
    const std::vector<int> order = renumber(pool.get(), points, box);
    for (int i = 1; i <= 8; ++i) {
        const double* p = points.at(order[size_t(i)]);
        EXPECT_EQ((std::array<double, 3>{p[0], p[1], p[2]}), curve[i - 1]) << "position " << i;
    }
}

// Points of an s^3 grid of unit cells in [0, s]^3, in x-fastest order: the
// cell centres, or (offset 0) the cells' lowest corners, whose axis values
// end in zero bits, so that many codes fall exactly on a bucket's first
// code, and so on the bounds between sort groups.
point_set grid_points(int s, double offset) {
    point_set points;
    for (int z = 0; z < s; ++z)
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) points.add(x + offset, y + offset, z + offset);
    return points;
}

TEST(ParallelHilbert, GridWalkStepsToAFaceNeighbourEachTime) {
    // 16^3 cells take the serial path, 32^3 the one on the workers.
    const struct {
        int side;
        int threads;
        double offset;
    } cases[] = {{16, 1, 0.5}, {16, 4, 0.5}, {32, 1, 0.5}, {32, 4, 0.5}, {32, 15, 0.5},
                 {32, 1, 0.0}, {32, 5, 0.0}, {32, 7, 0.0}, {32, 13, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << "^3 cells, " << c.threads << " workers, offset " << c.offset);
        pool_ptr pool(parallel_init(c.threads));
        const point_set points = grid_points(c.side, c.offset);
        const double box[6] = {0, 0, 0, double(c.side), double(c.side), double(c.side)};
        const std::vector<int> order = renumber(pool.get(), points, box);
        ASSERT_FALSE(testing::Test::HasFailure());
        const double* first = points.at(order[1]);
        const double* last = points.at(order[size_t(points.size())]);
        // From the minimum corner to the corner (minimum x, maximum y, minimum z).
        const double o = c.offset;
        EXPECT_EQ((std::array<double, 3>{first[0], first[1], first[2]}), (std::array<double, 3>{o, o, o}));
        EXPECT_EQ((std::array<double, 3>{last[0], last[1], last[2]}), (std::array<double, 3>{o, c.side - 1 + o, o}));
        for (int i = 1; i < points.size(); ++i) {
            const double* a = points.at(order[size_t(i)]);
            const double* b = points.at(order[size_t(i) + 1]);
            const double step = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
            ASSERT_EQ(step, 1.0) << "positions " << i << " and " << i + 1;
        }
    }
}

// Scattered points in [-3, 5] x [0, 1] x [10, 12] where every fifth point
// repeats an earlier one.
point_set scattered_with_duplicates(int n, double box[6]) {
    point_set points;
    uint64_t state = 88172645463325252ull;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state >> 11) / 9007199254740992.0;
    };
    for (int i = 1; i <= n; ++i) {
        if (i > 10 && i % 5 == 0) {
            const int earlier = 1 + int(next() * (i - 1));
            const double* p = points.at(earlier);
            points.add(p[0], p[1], p[2]);
        } else {
            points.add(-3 + 8 * next(), next(), 10 + 2 * next());
        }
    }
    const double limits[6] = {-3, 0, 10, 5, 1, 12};
    for (int k = 0; k < 6; ++k) box[k] = limits[k];
    return points;
}

TEST(ParallelHilbert, OnePermutationForEveryWorkerCount) {
    for (int n : {9999, 10000, 200000}) {
        SCOPED_TRACE(testing::Message() << n << " points");
        double box[6];
        const point_set points = scattered_with_duplicates(n, box);
        std::vector<int> reference;
        for (int threads = 1; threads <= 15; ++threads) {
            pool_ptr pool(parallel_init(threads));
            const std::vector<int> order = renumber(pool.get(), points, box);
            ASSERT_FALSE(testing::Test::HasFailure()) << threads << " workers";
            if (threads == 1) reference = order;
            else ASSERT_EQ(order, reference) << threads << " workers";
        }
        // Equal points have equal codes: they sit side by side, in point order.
        std::vector<int> position(size_t(n) + 1);
        for (int i = 1; i <= n; ++i) position[size_t(reference[size_t(i)])] = i;
        for (int i = 11; i <= n; ++i) {
            if (i % 5 != 0) continue;
            int copies_before = 0;
            for (int k = position[size_t(i)] - 1; k >= 1; --k) {
                const double* p = points.at(reference[size_t(k)]);
                const double* q = points.at(i);
                if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) break;
                EXPECT_LT(reference[size_t(k)], i);
                ++copies_before;
            }
            if (copies_before == 0) {
                // Then i is the first of its copies: it has none with a
                // smaller number, which all come from earlier points.
                const double* q = points.at(i);
                for (int k = position[size_t(i)] + 1; k <= n; ++k) {
                    const double* p = points.at(reference[size_t(k)]);
                    if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) break;
                    EXPECT_GT(reference[size_t(k)], i);
                }
            }
        }
    }
}

TEST(ParallelHilbert, FlatAxesAndPointsOnOrOutsideTheBoxAreOrdered) {
    // A plane of points (flat z axis), points on the maximum faces and some
    // below the minimum: none may turn into an out-of-range conversion.
    for (int side : {40, 150}) {
        SCOPED_TRACE(side);
        point_set points;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) points.add(x, y, 2.0);
        points.add(-1, -1, 2.0);
        const double box[6] = {0, 0, 2.0, double(side - 1), double(side - 1), 2.0};
        pool_ptr pool(parallel_init(3));
        const std::vector<int> order = renumber(pool.get(), points, box);
        ASSERT_FALSE(testing::Test::HasFailure());
        // Below the minimum counts as on it: the same code as point 1 at
        // (0, 0), and so right after it.
        std::vector<int> position(order.size());
        for (size_t i = 1; i < order.size(); ++i) position[size_t(order[i])] = int(i);
        EXPECT_EQ(position[size_t(side * side + 1)], position[1] + 1);
    }
}

TEST(ParallelHilbert, Refusals) {
    pool_ptr pool(parallel_init(2));
    const double box[6] = {0, 0, 0, 1, 1, 1};
    const double xyz[6] = {0, 0, 0, 0.5, 0.5, 0.5};
    parallel_pair pairs[2] = {{-7, -7}, {-7, -7}};
    EXPECT_EQ(parallel_hilbert_renumber(nullptr, 1, box, xyz, pairs), 0);
    EXPECT_EQ(parallel_hilbert_renumber(pool.get(), -1, box, xyz, pairs), 0);
    EXPECT_EQ(parallel_hilbert_renumber(pool.get(), 0, box, xyz, pairs), 1);
    EXPECT_EQ(pairs[0].first, -7);
    EXPECT_EQ(parallel_hilbert_renumber(pool.get(), 1, box, xyz, pairs), 1);
    EXPECT_EQ(pairs[1].first, 1);
    EXPECT_EQ(pairs[1].second, 1);
}

TEST(ParallelHilbert, OutOfMemoryFailsOrStillOrders) {
    double box[6];
    const point_set points = scattered_with_duplicates(20000, box);
    std::vector<int> reference;
    {
        pool_ptr pool(parallel_init(4));
        reference = renumber(pool.get(), points, box);
    }
    ptest::scoped_probe probe;
    pool_ptr pool(parallel_init(4));
    ASSERT_NE(pool, nullptr);
    // Without an item type or a task the work is done on the caller's
    // thread, so a run may succeed; then its order must be the same.
    ptest::sweep_allocations_both(
        [&] {
            std::vector<parallel_pair> pairs(20001);
            if (parallel_hilbert_renumber(pool.get(), 20000, box, points.xyz.data(), pairs.data()) != 1)
                return false;
            for (int i = 1; i <= 20000; ++i) {
                if (pairs[size_t(i)].second != reference[size_t(i)]) {
                    ADD_FAILURE() << "another order with position " << i;
                    return false;
                }
            }
            return true;
        },
        true);
}

TEST(ParallelHilbert, ASortTaskFailingToStartIsSortedByTheCaller) {
    double box[6];
    const point_set points = scattered_with_duplicates(30000, box);
    std::vector<int> reference;
    {
        pool_ptr pool(parallel_init(4));
        reference = renumber(pool.get(), points, box);
    }
    // Four workers: five groups at most, so five task starts.
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(testing::Message() << "task start " << k << " failing");
        ptest::scoped_probe probe;
        pool_ptr pool(parallel_init(4));
        ptest::counters().fail_start_at = ptest::counters().starts + k;
        EXPECT_EQ(renumber(pool.get(), points, box), reference);
    }
}

}  // namespace
