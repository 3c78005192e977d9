// Point bucket grid: cell layout, entry growth, and nearest-point answers
// compared with a scan of every point, on clouds built to sit on cell faces,
// in flat boxes and in a single point.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "files/point_bucket_grid.h"
#include "support/alloc_sweep.h"

namespace {

struct cloud {
    std::vector<double> xyz;  // point id i at 3 * (i - 1)
    int size() const { return static_cast<int>(xyz.size() / 3); }
    void add(double x, double y, double z) {
        xyz.push_back(x);
        xyz.push_back(y);
        xyz.push_back(z);
    }
};

int32_t cloud_distance(const double q[3], int32_t id, double* d, void* user_data) {
    const auto* c = static_cast<const cloud*>(user_data);
    if (id < 1 || id > c->size()) return -1;
    const double* p = &c->xyz[3 * (id - 1)];
    *d = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
    return 0;
}

// The nearest point strictly below the bound, the lower id among equals.
int brute_nearest(const cloud& c, const double q[3], double bound, double* best) {
    double b = bound < 0 ? std::numeric_limits<double>::infinity() : bound;
    int id = -1;
    for (int i = 1; i <= c.size(); ++i) {
        double d = 0;
        cloud_distance(q, i, &d, const_cast<cloud*>(&c));
        if (d < b) {
            b = d;
            id = i;
        }
    }
    *best = b;
    return id;
}

// A grid over the cloud's box, or over that box shrunk about its centre
// (points outside it go to the border cells).
point_bucket_grid* grid_over(const cloud& c, int target, double shrink = 1.0) {
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = c.xyz[a];
    for (size_t k = 0; k < c.xyz.size(); ++k) {
        lo[k % 3] = std::min(lo[k % 3], c.xyz[k]);
        hi[k % 3] = std::max(hi[k % 3], c.xyz[k]);
    }
    for (int a = 0; a < 3; ++a) {
        const double mid = 0.5 * (lo[a] + hi[a]), half = 0.5 * (hi[a] - lo[a]) * shrink;
        lo[a] = mid - half;
        hi[a] = mid + half;
    }
    point_bucket_grid* g = point_bucket_grid_new(lo, hi, target, 2);
    for (int i = 1; i <= c.size(); ++i) EXPECT_EQ(point_bucket_grid_insert(g, &c.xyz[3 * (i - 1)], i), 0);
    return g;
}

// Every query of the list against the brute-force scan, for several bounds.
void expect_agrees(const cloud& c, const std::vector<std::array<double, 3>>& queries, int target,
                   double shrink = 1.0) {
    point_bucket_grid* g = grid_over(c, target, shrink);
    ASSERT_NE(g, nullptr);
    for (double bound : {-1.0, 0.0, 1e-12, 1e-4, 0.01, 0.3, 5.0}) {
        for (const auto& q : queries) {
            int32_t found = 7, id = 7;
            double d = -7;
            ASSERT_EQ(point_bucket_grid_find_nearest(g, q.data(), bound, &found, &id, &d,
                                                     cloud_distance, const_cast<cloud*>(&c)),
                      0);
            double expected_d = 0;
            const int expected = brute_nearest(c, q.data(), bound, &expected_d);
            ASSERT_EQ(id, expected) << "bound " << bound << " query " << q[0] << " " << q[1] << " " << q[2];
            ASSERT_EQ(found, expected != -1 ? 1 : 0);
            ASSERT_EQ(d, expected_d);
        }
    }
    point_bucket_grid_free(g);
}

TEST(PointSegmentDistance, ClampsToTheSegment) {
    struct row {
        double p[3], a[3], b[3], d, t;
    };
    const row rows[] = {
        {{1, 1, 0}, {0, 0, 0}, {2, 0, 0}, 1.0, 0.5},
        {{-1, 0, 0}, {0, 0, 0}, {2, 0, 0}, 1.0, 0.0},
        {{3, 0, 0}, {0, 0, 0}, {2, 0, 0}, 1.0, 1.0},
        {{2, 0, 0}, {0, 0, 0}, {2, 0, 0}, 0.0, 1.0},
        {{1, 2, 2}, {1, 0, 0}, {1, 0, 0}, 8.0, 0.0},  // a segment of no length
        {{0, 3, 4}, {0, 0, -1}, {0, 0, 9}, 9.0, 0.5},
    };
    for (const row& r : rows) {
        double t = -9;
        EXPECT_DOUBLE_EQ(point_segment_distance_squared(r.p, r.a, r.b, &t), r.d);
        EXPECT_DOUBLE_EQ(t, r.t);
    }
}

TEST(PointBucketGrid, CellLayoutFollowsTheBox) {
    struct row {
        double min[3], max[3];
        int target, nx, ny, nz;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const row rows[] = {
        {{0, 0, 0}, {10, 10, 10}, 125, 5, 5, 5},
        {{0, 0, 0}, {1000, 1, 1}, 125, 125, 1, 1},
        {{3, 3, 3}, {3, 3, 3}, 125, 1, 1, 1},           // one point: one cell
        {{0, 0, 0}, {1000, 1000, 0}, 125, 11, 11, 1},   // flat: cells over the plane
        {{0, 0, 5}, {1e-3, 2e-3, 5}, 100, 7, 14, 1},    // flat and small
        {{0, 0, 0}, {inf, 1, 1}, 125, 1, 1, 1},         // not finite: one cell
        {{0, 0, 0}, {1, 1, 1}, 1, 1, 1, 1},
    };
    for (const row& r : rows) {
        point_bucket_grid* g = point_bucket_grid_new(r.min, r.max, r.target, 3);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->nx, r.nx);
        EXPECT_EQ(g->ny, r.ny);
        EXPECT_EQ(g->nz, r.nz);
        EXPECT_EQ(g->cell_count, r.nx * r.ny * r.nz);
        EXPECT_EQ(g->capacity, 3);
        point_bucket_grid_free(g);
    }
    const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
    point_bucket_grid* g = point_bucket_grid_new(lo, hi, 125, 0);
    EXPECT_DOUBLE_EQ(g->dx, 2.0);
    EXPECT_EQ(g->capacity, 2);
    point_bucket_grid_free(g);
    EXPECT_EQ(point_bucket_grid_new(lo, hi, 0, 10), nullptr);
}

TEST(PointBucketGrid, EntriesGrowAndResizeKeepsThem) {
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    point_bucket_grid* g = point_bucket_grid_new(lo, hi, 8, 2);
    const double p[3] = {0.5, 0.5, 0.5};
    std::vector<int> capacities;
    for (int i = 1; i <= 30; ++i) {
        ASSERT_EQ(point_bucket_grid_insert(g, p, 100 + i), 0);
        if (capacities.empty() || capacities.back() != g->capacity) capacities.push_back(g->capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int>{2, 23, 44}));
    EXPECT_EQ(point_bucket_grid_resize(g, 29), -1);  // below the 30 entries stored
    EXPECT_EQ(g->capacity, 44);
    ASSERT_EQ(point_bucket_grid_resize(g, 100), 0);
    ASSERT_EQ(point_bucket_grid_insert(g, p, 7), 0);
    EXPECT_EQ(g->capacity, 100);
    g->count = 100;  // a full grid grows by 21 below 105 entries, by a fifth above
    ASSERT_EQ(point_bucket_grid_insert(g, p, 8), 0);
    EXPECT_EQ(g->capacity, 121);
    ASSERT_EQ(point_bucket_grid_resize(g, 200), 0);
    g->count = 200;
    ASSERT_EQ(point_bucket_grid_insert(g, p, 9), 0);
    EXPECT_EQ(g->capacity, 240);
    // The chain of the one cell lists the entries newest first.
    EXPECT_EQ(g->ids[g->heads[(1 * g->ny + 1) * g->nz + 1]], 9);
    point_bucket_grid_free(g);
}

TEST(PointBucketGrid, NearestAgreesWithAScanOfRandomClouds) {
    std::mt19937 rng(14);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int target : {1, 8, 125, 1000}) {
        cloud c;
        for (int i = 0; i < 300; ++i) c.add(u(rng), 0.3 * u(rng), 2.0 * u(rng));
        std::vector<std::array<double, 3>> queries;
        for (int i = 0; i < 200; ++i) queries.push_back({1.2 * u(rng), 0.4 * u(rng), 2.5 * u(rng)});
        expect_agrees(c, queries, target);
        expect_agrees(c, queries, target, 0.5);
    }
}

// A lattice whose points lie on the cell faces, queried just across each
// face: the nearest point is in the next cell, at less than the cell size.
TEST(PointBucketGrid, NearestAcrossCellFacesAndTiesToTheLowerId) {
    cloud c;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j)
            for (int k = 0; k <= 10; ++k) c.add(0.2 * i, 0.2 * j, 0.2 * k);
    // Copies of lattice points at the end: equal distances, the first copy wins.
    for (int i = 0; i < 50; ++i) c.add(c.xyz[3 * (7 * i)], c.xyz[3 * (7 * i) + 1], c.xyz[3 * (7 * i) + 2]);
    std::vector<std::array<double, 3>> queries;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> cell(0, 9);
    for (int i = 0; i < 300; ++i) {
        const double x = 0.2 * cell(rng) + 0.1, y = 0.2 * cell(rng) + 0.1, z = 0.2 * cell(rng);
        queries.push_back({x, y, z + 1e-9});   // just above a face
        queries.push_back({x, y, z - 1e-9});   // just below it
        queries.push_back({x - 0.1, y - 0.1, z});  // on a lattice point
        queries.push_back({x, y, z + 0.1});    // at the centre of a cell: eight equal neighbours
    }
    for (int target : {125, 1000, 27}) expect_agrees(c, queries, target);
}

TEST(PointBucketGrid, NearestInFlatAndSinglePointBoxes) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    cloud flat;
    for (int i = 0; i < 400; ++i) flat.add(1000.0 * u(rng), 1000.0 * u(rng), 0.0);
    std::vector<std::array<double, 3>> queries;
    for (int i = 0; i < 200; ++i) queries.push_back({1000.0 * u(rng), 1000.0 * u(rng), 0.01 * (u(rng) - 0.5)});
    for (int i = 0; i < 50; ++i) queries.push_back({flat.xyz[6 * i], flat.xyz[6 * i + 1], 0.0});
    expect_agrees(flat, queries, 125);

    cloud same;
    for (int i = 0; i < 20; ++i) same.add(2.0, -1.0, 4.0);
    expect_agrees(same, {{2.0, -1.0, 4.0}, {2.0, -1.0, 4.05}, {9.0, 9.0, 9.0}}, 125);
}

TEST(PointBucketGrid, BoundsAndCallbackFailure) {
    cloud c;
    c.add(0, 0, 0);
    c.add(0.5, 0, 0);
    c.add(0, 0.5, 0);
    point_bucket_grid* g = grid_over(c, 125);
    const double q[3] = {0.1, 0, 0};
    int32_t found = 9, id = 9;
    double d = 0;
    ASSERT_EQ(point_bucket_grid_find_nearest(g, q, 0.0, &found, &id, &d, cloud_distance, &c), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(d, 0.0);
    // The bound is compared with squared distances, strictly.
    ASSERT_EQ(point_bucket_grid_find_nearest(g, q, 0.01, &found, &id, &d, cloud_distance, &c), 0);
    EXPECT_EQ(found, 0);
    ASSERT_EQ(point_bucket_grid_find_nearest(g, q, 0.0101, &found, &id, &d, cloud_distance, &c), 0);
    EXPECT_EQ(id, 1);
    EXPECT_DOUBLE_EQ(d, 0.01);
    const double far[3] = {100, 100, 100};
    ASSERT_EQ(point_bucket_grid_find_nearest(g, far, -1.0, &found, &id, &d, cloud_distance, &c), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(id, 2);  // (0.5, 0, 0) and (0, 0.5, 0) tie: the lower id
    EXPECT_EQ(point_bucket_grid_insert(g, q, 99), 0);  // an id the callback does not know
    found = 5;
    EXPECT_EQ(point_bucket_grid_find_nearest(g, q, -1.0, &found, &id, &d, cloud_distance, &c), -1);
    EXPECT_EQ(found, 0);
    point_bucket_grid_free(g);
}

TEST(PointBucketGrid, AllocationFailuresReleaseEverything) {
    qtest::alloc_failure_sweep_both([] {
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        point_bucket_grid* g = point_bucket_grid_new(lo, hi, 27, 2);
        if (!g) return false;
        bool ok = true;
        for (int i = 1; i <= 60 && ok; ++i) {
            const double p[3] = {i / 60.0, 0.5, 0.5};
            ok = point_bucket_grid_insert(g, p, i) == 0;
        }
        if (!ok) {
            EXPECT_LT(g->count, 60);
        }
        point_bucket_grid_free(g);
        return ok;
    });
}

}  // namespace
