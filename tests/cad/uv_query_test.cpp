// The query copy of a finished uv-domain triangulation: located triangles
// and answers the same as the triangulation's own location, renumbered.
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "uv_test_support.h"

using uvtest::face_scope;
using uvtest::uv;

namespace {

std::vector<uv> noisy_circle(int n, double cx, double cy, double r, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-0.3 / n, 0.3 / n);
    std::vector<uv> points(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n, radius = r * (1 + noise(rng));
        points[i] = {cx + radius * std::cos(a), cy + radius * std::sin(a)};
    }
    return points;
}

using face_maker = void (*)(face_scope&);

struct face_case {
    const char* name;
    face_maker make;
};

const face_case kFaces[] = {
    {"noisy circle", [](face_scope& f) { f.loop(noisy_circle(3000, 0, 0, 1, 5), 1); }},
    {"square with a hole and an island",
     [](face_scope& f) {
         f.loop(uvtest::unit_square(), 1);
         f.loop({{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}, 11);
         f.loop({{0.4, 0.4}, {0.6, 0.4}, {0.6, 0.6}, {0.4, 0.6}}, 21);
     }},
    {"circle with circular holes",
     [](face_scope& f) {
         f.loop(noisy_circle(400, 0, 0, 2, 7), 1);
         f.loop(noisy_circle(150, -0.8, 0, 0.5, 8), 1001);
         f.loop(noisy_circle(150, 0.8, 0.3, 0.6, 9), 2001);
     }},
    {"split sides with a non-separating edge",
     [](face_scope& f) { f.split_sides(1u); }},
};

// Normalised query points: uniform over the square, every vertex, every
// edge's midpoint and points just beside it (the walk's band and the
// search), and the far corners of the square.
std::vector<std::pair<double, double>> query_points(const uv_domain_triangulation* T) {
    std::vector<std::pair<double, double>> points;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> c(-50, 10050);
    for (int i = 0; i < 20000; ++i) points.push_back({c(rng), c(rng)});
    for (int32_t v = 1; v <= T->vertex_count; ++v) points.push_back({T->vertices[v].x, T->vertices[v].y});
    for (int32_t t = 1; t <= T->triangle_count; ++t)
        for (int k = 0; k < 3; ++k) {
            const uvtri_vertex& a = T->vertices[T->triangles[t].v[(k + 1) % 3]];
            const uvtri_vertex& b = T->vertices[T->triangles[t].v[(k + 2) % 3]];
            const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
            for (double shift : {0.0, 5e-5, -5e-5, 3e-4})
                points.push_back({mx + shift * (b.y - a.y), my - shift * (b.x - a.x)});
        }
    points.push_back({0, 0});
    points.push_back({10000, 10000});
    return points;
}

// Compares both locations on every query point; returns how many points
// were found in two triangles (on an edge) by the old location.
int expect_same_location(face_scope& f, const char* name) {
    uv_domain_triangulation* T = f.triangulation();
    int on_edges = 0;
    for (const auto& [x, y] : query_points(T)) {
        const double p[2] = {x, y};
        const int_vector* old_found = uvtri_locate(T, p);
        if (!old_found) {
            ADD_FAILURE() << name;
            return on_edges;
        }
        std::vector<int32_t> expected;
        int expected_inside = 0;
        for (int32_t i = 0; i < old_found->count; ++i) {
            const int32_t t = old_found->data[i];
            expected.push_back(T->query_number[t]);
            expected_inside |= !(T->triangles[t].flags & kUvTriangleExterior);
        }
        on_edges += expected.size() == 2;
        const int_vector* found = uvtri_query_locate(T, p);
        if (!found) {
            ADD_FAILURE() << name;
            return on_edges;
        }
        EXPECT_EQ(std::vector<int32_t>(found->data, found->data + found->count), expected)
            << name << " at " << x << ", " << y;
        // The exported check reads the copy: the same answer as the triangulation.
        const auto [status, inside] = f.check((x - T->ox) / T->sx, (y - T->oy) / T->sy);
        EXPECT_EQ(status, 0) << name;
        if (x >= 0 && x <= 10000 && y >= 0 && y <= 10000) {
            EXPECT_EQ(inside, expected_inside) << name << " at " << x << ", " << y;
        }
    }
    return on_edges;
}

}  // namespace

TEST(UvQuery, CopyLocatesTheSameTrianglesAsTheTriangulation) {
    for (const face_case& c : kFaces) {
        face_scope f;
        c.make(f);
        ASSERT_EQ(f.check(0, 0).first, 0) << c.name;
        uv_domain_triangulation* T = f.triangulation();
        ASSERT_NE(T, nullptr) << c.name;
        ASSERT_NE(T->query_triangles, nullptr) << c.name;
        // The copy is the triangulation renumbered: a permutation, the same
        // corners and flags, neighbours renumbered alike.
        const int32_t n = T->triangle_count;
        std::set<int32_t> numbers;
        for (int32_t t = 1; t <= n; ++t) {
            const int32_t q = T->query_number[t];
            numbers.insert(q);
            ASSERT_TRUE(q >= 1 && q <= n) << c.name;
            const uvtri_query_triangle& copy = T->query_triangles[q];
            const uvtri_triangle& tri = T->triangles[t];
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(copy.x[k], T->vertices[tri.v[k]].x);
                EXPECT_EQ(copy.y[k], T->vertices[tri.v[k]].y);
                EXPECT_EQ(copy.adj[k], tri.adj[k] ? T->query_number[tri.adj[k]] : 0);
            }
            EXPECT_EQ(T->query_exterior[q] != 0, (tri.flags & kUvTriangleExterior) != 0);
        }
        EXPECT_EQ(static_cast<int32_t>(numbers.size()), n) << c.name;
        // Points on edges take the search; every face must have some.
        EXPECT_GT(expect_same_location(f, c.name), 20) << c.name;
    }
}

TEST(UvQuery, NeighboursLieCloseInTheCopy) {
    // The point of the copy: across an edge, the next triangle is near in
    // memory. On a circle of 3000 edges the median index gap across an edge
    // is a small fraction of the triangle count.
    face_scope f;
    f.loop(noisy_circle(3000, 0, 0, 1, 5), 1);
    ASSERT_EQ(f.check(0, 0).first, 0);
    const uv_domain_triangulation* T = f.triangulation();
    std::vector<int32_t> gaps;
    for (int32_t q = 1; q <= T->triangle_count; ++q)
        for (int32_t n : T->query_triangles[q].adj)
            if (n) gaps.push_back(std::abs(n - q));
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_LT(gaps[gaps.size() / 2], T->triangle_count / 50);
}

TEST(UvQuery, StampsRestartInTheCopyWithoutChangingAnswers) {
    face_scope f;
    f.loop(uvtest::unit_square(), 1);
    f.loop({{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}, 11);
    ASSERT_EQ(f.check(0.1, 0.1), std::make_pair(0, 1));
    uv_domain_triangulation* T = f.triangulation();
    for (int32_t q = 0; q <= T->triangle_count; ++q) T->query_triangles[q].stamp = kUvStampLimit + 1;
    T->query_stamp = kUvStampLimit + 1;
    EXPECT_EQ(f.check(0.3, 0.6), std::make_pair(0, 0));
    // The walk's stamp is the first after the restart; every older one is gone.
    EXPECT_EQ(T->query_stamp, 1);
    for (int32_t q = 0; q <= T->triangle_count; ++q) EXPECT_LE(T->query_triangles[q].stamp, 1);
    EXPECT_EQ(f.check(0.1, 0.9), std::make_pair(0, 1));
    EXPECT_EQ(f.check(1.1, 0.9), std::make_pair(0, 0));
}
