// The uv check against shapely's Polygon.contains on random polygons with
// holes, away from the boundary.
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "uv_test_support.h"

namespace {

using uvtest::uv;
using ring = std::vector<uv>;

// A star-shaped ring of n corners around c with radii in [r0, r1].
ring star(std::mt19937& rng, uv c, double r0, double r1, int n) {
    std::uniform_real_distribution<double> radius(r0, r1), jitter(-0.3, 0.3);
    ring out;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * (i + 0.5 + jitter(rng)) / n;
        const double r = radius(rng);
        out.push_back({c.u + r * std::cos(a), c.v + r * std::sin(a)});
    }
    return out;
}

ring circle(uv c, double r, int n) {
    ring out;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        out.push_back({c.u + r * std::cos(a), c.v + r * std::sin(a)});
    }
    return out;
}

// Checks random points of the box around the rings against shapely; only
// points farther than margin from the boundary must agree. Returns how many
// points were compared.
int compare_with_shapely(uvtest::face_scope& f, const std::vector<ring>& rings, double margin,
                         unsigned seed) {
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (const ring& r : rings)
        for (const uv& p : r) {
            lo[0] = std::min(lo[0], p.u), hi[0] = std::max(hi[0], p.u);
            lo[1] = std::min(lo[1], p.v), hi[1] = std::max(hi[1], p.v);
        }
    const double diagonal = std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(lo[0] - 0.1 * diagonal, hi[0] + 0.1 * diagonal);
    std::uniform_real_distribution<double> v(lo[1] - 0.1 * diagonal, hi[1] + 0.1 * diagonal);
    std::vector<uv> points(3000);
    for (uv& p : points) p = {u(rng), v(rng)};
    std::istringstream oracle(uvtest::ask_oracle("contains", [&](std::ofstream& out) {
        for (const ring& r : rings) {
            out << "ring " << r.size() << '\n';
            for (const uv& p : r) out << p.u << ' ' << p.v << '\n';
        }
        out << "points " << points.size() << '\n';
        for (const uv& p : points) out << p.u << ' ' << p.v << '\n';
    }));
    int compared = 0, inside_count = 0;
    for (const uv& p : points) {
        int expected = -1;
        double distance = 0;
        if (!(oracle >> expected >> distance)) {
            ADD_FAILURE() << "oracle output ended: " << oracle.str().substr(0, 400);
            return compared;
        }
        const auto [status, inside] = f.check(p.u, p.v);
        EXPECT_EQ(status, 0);
        if (distance <= margin * diagonal) continue;
        ++compared;
        inside_count += expected;
        EXPECT_EQ(inside, expected) << p.u << ", " << p.v << " at " << distance;
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(inside_count, compared / 10);
    EXPECT_LT(inside_count, compared * 9 / 10);
    return compared;
}

}  // namespace

TEST(UvCheckOracle, PolygonsWithHolesOfStraightEdges) {
    for (unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        uvtest::face_scope f;
        // A domain far from the origin and not square.
        const uv c{-3.0 + seed, 40.0};
        std::vector<ring> rings = {star(rng, c, 3.5, 5.0, 24),
                                   star(rng, {c.u - 1.5, c.v}, 0.5, 0.9, 9),
                                   star(rng, {c.u + 1.5, c.v + 0.3}, 0.4, 1.0, 7)};
        int id = 1;
        for (const ring& r : rings) {
            f.loop(r, id);
            id += static_cast<int>(r.size());
        }
        EXPECT_GT(compare_with_shapely(f, rings, 1e-6, seed), 2500);
    }
}

TEST(UvCheckOracle, CircularHolesOfOneClosedSampledEdge) {
    std::mt19937 rng(5);
    uvtest::face_scope f;
    const uv c{0.5, -2.0};
    std::vector<ring> rings = {star(rng, c, 0.8, 1.0, 30)};
    f.loop(rings[0], 1);
    int id = 100;
    for (const auto& [centre, radius] : {std::make_pair(uv{c.u - 0.35, c.v}, 0.25),
                                         std::make_pair(uv{c.u + 0.3, c.v + 0.2}, 0.2),
                                         std::make_pair(uv{c.u + 0.25, c.v - 0.4}, 0.15)}) {
        ring hole = circle(centre, radius, 1000);
        ring closed = hole;
        closed.push_back(hole.front());  // 1001 support vertices, both ends one id
        f.polyline(closed, id, id);
        ++id;
        rings.push_back(hole);
    }
    EXPECT_GT(compare_with_shapely(f, rings, 2e-3, 6), 2000);
    // The first pass kept far fewer points than the circles have.
    ASSERT_NE(f.triangulation(), nullptr);
    EXPECT_LT(f.triangulation()->vertex_count, 4 + 30 + 3 * 200);
}
