// The uv-domain triangulation kernel: normalisation, grid, stamps, location,
// insertion against scipy's Delaunay, recovery and compaction.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "uv_test_support.h"

namespace {

// A triangulation released at the end of the scope.
struct tri_scope {
    // The destructor also runs when a failed ASSERT returns early from the test body, so the
    // triangulation is released on that path too.
    uv_domain_triangulation* T = uv_domain_triangulation_new();
    ~tri_scope() { uv_domain_triangulation_free(T); }
    // Declaring the deleted copy constructor suppresses the implicit default constructor, so it
    // has to be requested here.
    tri_scope() = default;
    // A copy would hold the same pointer, and both destructors would then free it.
    tri_scope(const tri_scope&) = delete;
    tri_scope& operator=(const tri_scope&) = delete;
};

// Slots are numbered from 1 and a first vertex of 0 marks a dead one, so triangle_count is the
// last slot in use and can exceed the number of live triangles until compaction.
int live_count(const uv_domain_triangulation* T) {
    int n = 0;
    for (int32_t t = 1; t <= T->triangle_count; ++t) n += T->triangles[t].v[0] != 0;
    return n;
}

// The result is signed, positive for counter-clockwise corners; expect_sound relies on both the
// sign and the size.
double tri_area(const uv_domain_triangulation* T, const uvtri_triangle& t) {
    const uvtri_vertex* V = T->vertices;
    return uvtri_area(V[t.v[0]].x, V[t.v[0]].y, V[t.v[1]].x, V[t.v[1]].y, V[t.v[2]].x,
                      V[t.v[2]].y);
}

// Counter-clockwise live triangles, symmetric adjacency with equal marks,
// 2V - 6 of them and areas summing to the square's.
void expect_sound(const uv_domain_triangulation* T) {
    const uvtri_triangle* tris = T->triangles;
    double total = 0;
    for (int32_t t = 1; t <= T->triangle_count; ++t) {
        const uvtri_triangle& tri = tris[t];
        // A dead slot has no corners to look up, so it must be skipped before its area is taken.
        if (tri.v[0] == 0) continue;
        const double a = tri_area(T, tri);
        EXPECT_GT(a, 0) << "triangle " << t;
        total += a;
        for (int k = 0; k < 3; ++k) {
            const int32_t n = tri.adj[k];
            if (n == 0) continue;
            // The range is asserted before n indexes the array. A failing ASSERT leaves only this
            // helper, and the calling test carries on.
            ASSERT_GE(n, 1);
            ASSERT_LE(n, T->triangle_count);
            int back = -1;
            for (int j = 0; j < 3; ++j)
                if (tris[n].adj[j] == t) back = j;
            ASSERT_GE(back, 0) << "triangle " << t << " edge " << k;
            // The shared edge runs the other way in the neighbour.
            EXPECT_EQ(tris[n].v[(back + 1) % 3], tri.v[(k + 2) % 3]);
            // Edge k lies opposite vertex k and runs from v[k + 1] to v[k + 2], modulo 3. In the
            // starting square, edge 1 of (1, 2, 3) runs 3 to 1 and edge 1 of (3, 4, 1) runs 1 to
            // 3.
            EXPECT_EQ(tris[n].v[(back + 2) % 3], tri.v[(k + 1) % 3]);
            EXPECT_EQ(tris[n].mark[back], tri.mark[k]);
        }
    }
    // A triangulation of V points with h of them on the outline has 2V - 2 - h triangles. Only the
    // four corners may lie on the outline, which gives 2V - 6, or 2 for the bare square. Vertices
    // that are counted but were not inserted break this equality.
    EXPECT_EQ(live_count(T), 2 * T->vertex_count - 6);
    // The square's side is 10000, so its area is 1e8. An overlap or a hole changes the sum even
    // where each single triangle looks right.
    EXPECT_NEAR(total, 1e8, 1e-3);
}

// No vertex of a neighbour lies inside a triangle's circle beyond the
// insertion's tolerance.
void expect_delaunay(uv_domain_triangulation* T) {
    for (int32_t t = 1; t <= T->triangle_count; ++t) {
        if (T->triangles[t].v[0] == 0) continue;
        // This writes the circle into the triangle, which is why the helper takes a non-const
        // triangulation. Recomputing it here keeps the check independent of a circle cached
        // earlier.
        uvtri_triangle_circumcircle(T, t);
        const uvtri_triangle& tri = T->triangles[t];
        for (int k = 0; k < 3; ++k) {
            const int32_t n = tri.adj[k];
            if (n == 0) continue;
            // Two of these three vertices are shared and lie on the circle itself, so they pass
            // only thanks to the tolerance. Checking neighbours is enough, because a triangulation
            // that is Delaunay across each inner edge is Delaunay as a whole.
            for (int32_t w : T->triangles[n].v) {
                const double dx = T->vertices[w].x - tri.cx, dy = T->vertices[w].y - tri.cy;
                // The slack applies to squared distances: with r2 = 5e7 it is 0.05 plus 1e-6.
                EXPECT_GE(dx * dx + dy * dy, tri.r2 * (1 - 1e-9) - 1e-6)
                    << "vertex " << w << " in the circle of " << t;
            }
        }
    }
}

// An inner edge is met once from each side. Storing the smaller vertex first makes both visits
// give the same pair, so the set holds it once.
std::set<std::pair<int, int>> edge_set(const uv_domain_triangulation* T) {
    std::set<std::pair<int, int>> edges;
    for (int32_t t = 1; t <= T->triangle_count; ++t) {
        const uvtri_triangle& tri = T->triangles[t];
        if (tri.v[0] == 0) continue;
        for (int k = 0; k < 3; ++k) {
            const int a = tri.v[(k + 1) % 3], b = tri.v[(k + 2) % 3];
            edges.insert({a < b ? a : b, a < b ? b : a});
        }
    }
    return edges;
}

// Random points of the unit square inserted into a fresh triangulation.
void random_triangulation(uv_domain_triangulation* T, int n, unsigned seed) {
    const double lo[2] = {0, 0}, hi[2] = {1, 1};
    ASSERT_EQ(uvtri_reserve(T, 8, 2), 0);  // small: insertion must grow both arrays
    ASSERT_EQ(uvtri_init_bounding_triangulation(T, lo, hi), 0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(0.0, 1.0);
    for (int i = 0; i < n; ++i) {
        // Braced initialisers are evaluated from left to right, so u is drawn before v and a seed
        // gives the same points on each run with the same standard library.
        const double uv[2] = {coord(rng), coord(rng)};
        const double xyz[3] = {uv[0], uv[1], 1};
        // Vertices 1 to 4 are the square's corners, so the first free number is 5.
        ASSERT_EQ(uvtri_set_vertex(T, 5 + i, uv, xyz, 1), 0);
    }
    ASSERT_EQ(uvtri_insert_vertices(T), 0);
    // Insertion can return 0 and still have left vertices out, so the count is checked separately.
    EXPECT_EQ(T->failed_vertex_count, 0);
}

}  // namespace

TEST(UvTriangulation, NormalisationAndStartingSquare) {
    tri_scope s;
    uv_domain_triangulation* T = s.T;
    const double lo[2] = {0, 0}, hi[2] = {1, 2};
    ASSERT_EQ(uvtri_init_bounding_triangulation(T, lo, hi), 0);
    // The longer side of the domain is 2, and 4.44 is 2.22 times that. One scale serves both axes,
    // so the mapping does not distort angles or circles.
    const double sx = 10000 / 4.44;
    EXPECT_DOUBLE_EQ(T->sx, sx);
    EXPECT_DOUBLE_EQ(T->sy, sx);
    // The domain is centred in the square: (4.44 - 1) / 2 = 1.72 units remain on either side in x,
    // and (4.44 - 2) / 2 = 1.22 in y. That puts xmin near 3873.9 and ymin near 2747.7.
    EXPECT_NEAR(T->xmin, 1.72 * sx, 1e-9);
    EXPECT_NEAR(T->xmax, 2.72 * sx, 1e-9);
    EXPECT_NEAR(T->ymin, 1.22 * sx, 1e-9);
    EXPECT_NEAR(T->ymax, 3.22 * sx, 1e-9);
    EXPECT_EQ(T->vertex_count, 4);
    EXPECT_EQ(T->triangle_count, 2);
    const double corners[4][2] = {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}};
    for (int v = 1; v <= 4; ++v) {
        EXPECT_EQ(T->vertices[v].x, corners[v - 1][0]);
        EXPECT_EQ(T->vertices[v].y, corners[v - 1][1]);
        EXPECT_EQ(T->vertices[v].flags, 15u);
        // Corners 1 and 3 belong to both triangles, but a vertex stores just one of them.
        EXPECT_EQ(T->vertices[v].triangle, v <= 2 ? 1 : 2);
    }
    const uvtri_triangle& t1 = T->triangles[1];
    const uvtri_triangle& t2 = T->triangles[2];
    EXPECT_EQ(std::vector<int>(t1.v, t1.v + 3), (std::vector<int>{1, 2, 3}));
    // Entry 1 is the edge opposite vertex 2, the diagonal 3-1. The zeros are sides of the square,
    // with nothing beyond them.
    EXPECT_EQ(std::vector<int>(t1.adj, t1.adj + 3), (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(std::vector<int>(t2.v, t2.v + 3), (std::vector<int>{3, 4, 1}));
    EXPECT_EQ(std::vector<int>(t2.adj, t2.adj + 3), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(T->nx, 2);
    expect_sound(T);
    // A vertex maps through the same normalisation.
    const double uv[2] = {1, 2}, xyz[3] = {7, 8, 9};
    // Number 5 is one past the last vertex, so this call has to extend the count and grow the
    // array.
    ASSERT_EQ(uvtri_set_vertex(T, 5, uv, xyz, 0), 0);
    EXPECT_NEAR(T->vertices[5].x, 2.72 * sx, 1e-9);
    EXPECT_NEAR(T->vertices[5].y, 3.22 * sx, 1e-9);
    EXPECT_EQ(T->vertices[5].xyz[2], 9);
    // The flags equal this one bit exactly: giving a vertex its coordinates does not yet insert it
    // into the triangulation.
    EXPECT_EQ(T->vertices[5].flags, kUvVertexDefined);
    EXPECT_EQ(T->vertex_count, 5);
    EXPECT_GE(T->vertex_capacity, 15);  // grown by at least 11
}

TEST(UvTriangulation, GridSideFollowsTheVertexCapacity) {
    tri_scope s;
    uv_domain_triangulation* T = s.T;
    const double lo[2] = {0, 0}, hi[2] = {1, 1};
    ASSERT_EQ(uvtri_init_bounding_triangulation(T, lo, hi), 0);
    struct step {
        int capacity, side;
    };
    // 4009 would give 22, less than 5 % away from 21: the grid is kept.
    for (const step& c : {step{1000, 12}, step{1300, 13}, step{3999, 21}, step{4009, 21}}) {
        // The order of the steps matters, since each new side is compared with the grid left by
        // the step before. Going from 12 to 13 is a change of 8.3 % and rebuilds the grid, while
        // 21 to 22 would be only 4.8 %.
        ASSERT_EQ(uvtri_reserve(T, c.capacity, -1), 0);
        ASSERT_EQ(uvtri_grid_rebuild(T), 0);
        EXPECT_EQ(T->nx, c.side) << c.capacity;
        EXPECT_EQ(T->ny, c.side) << c.capacity;
    }
    // The four corners are filed in the domain's corner cells (clamped).
    ASSERT_EQ(uvtri_reserve(T, 1000, -1), 0);
    ASSERT_EQ(uvtri_grid_rebuild(T), 0);
    ASSERT_EQ(T->nx, 12);
    // The x index selects the block and the y index the place within it. Corner 2 at (10000, 0) is
    // therefore filed at 11 * 12 and corner 4 at (0, 10000) at 11.
    EXPECT_EQ(T->grid[0], 1);
    EXPECT_EQ(T->grid[11 * 12], 2);
    EXPECT_EQ(T->grid[11 * 12 + 11], 3);
    EXPECT_EQ(T->grid[11], 4);
    const double centre[2] = {5000, 5000}, far[2] = {-1e300, 1e300};
    EXPECT_NE(uvtri_grid_start_vertex(T, centre), 0);  // found by the ring search
    // The clamp must act on the floating-point value, as converting 1e300 to an int is undefined.
    // Here x goes to the first cell and y to the last, which is corner 4's cell.
    EXPECT_EQ(uvtri_grid_start_vertex(T, far), 4);
    // Reserve: -1 keeps, 0 releases, other negatives are refused.
    EXPECT_EQ(uvtri_reserve(T, -2, -1), -1);
    EXPECT_EQ(uvtri_reserve(T, -1, -7), -1);
    // A refused request leaves the existing capacity as it was.
    EXPECT_EQ(T->vertex_capacity, 1000);
    EXPECT_EQ(uvtri_reserve(T, 0, 0), 0);
    EXPECT_EQ(T->vertices, nullptr);
    EXPECT_EQ(T->triangles, nullptr);
    EXPECT_EQ(T->vertex_count, 0);
}

TEST(UvTriangulation, StampsRestartAfterTenMillion) {
    tri_scope s;
    uv_domain_triangulation* T = s.T;
    const double lo[2] = {0, 0}, hi[2] = {1, 1};
    ASSERT_EQ(uvtri_init_bounding_triangulation(T, lo, hi), 0);
    T->stamp = 10000000;
    // The limit is tested on the old value, so ten million exactly still counts up once and the
    // restart comes with the next call.
    EXPECT_EQ(uvtri_next_stamp(T), 10000001);
    // Each slot, the unused slot 0 included, gets the latest stamp, so that the clearing below can
    // be seen.
    T->triangles[0].stamp = T->triangles[1].stamp = T->triangles[2].stamp = 10000001;
    EXPECT_EQ(uvtri_next_stamp(T), 1);
    // Without the clearing, stamps from before the restart would match new ones once the counter
    // reached them again, and unvisited triangles would pass for visited.
    for (int t = 0; t <= 2; ++t) EXPECT_EQ(T->triangles[t].stamp, 0);
    EXPECT_EQ(uvtri_next_stamp(T), 2);
}

TEST(UvTriangulation, WalkAndSearchOnAndOffTheCommonEdge) {
    tri_scope s;
    uv_domain_triangulation* T = s.T;
    const double lo[2] = {0, 0}, hi[2] = {1, 1};
    ASSERT_EQ(uvtri_init_bounding_triangulation(T, lo, hi), 0);
    int_vector* found = int_vector_new(4);
    // Expected triangles for each locator. They differ on a shared edge, where the walk reports
    // none and the search reports both sides.
    struct located {
        double x, y;
        std::vector<int> walk, search;
    };
    // (3000, 3000) lies on the diagonal shared by triangles 1 and 2.
    for (const located& c : {located{7000, 2000, {1}, {1}}, located{2000, 7000, {2}, {2}},
                             located{3000, 3000, {}, {1, 2}},
                             located{3000, 3000 + 1e-9, {}, {1, 2}}}) {
        const double p[2] = {c.x, c.y};
        // Start 0 names no triangle, and both locators have to cope with it.
        for (int start : {0, 1, 2}) {
            // The vector is reused, so it is emptied before each call to keep earlier hits out of
            // the comparison.
            found->count = 0;
            int32_t last = -1;
            ASSERT_EQ(uvtri_walk_locate(T, p, start, found, &last), 0);
            EXPECT_EQ(std::vector<int>(found->data, found->data + found->count), c.walk);
            // Even when the walk finds nothing, it reports the number of a real triangle.
            EXPECT_GE(last, 1);
            found->count = 0;
            ASSERT_EQ(uvtri_search_locate(T, p, start, found), 0);
            std::vector<int> got(found->data, found->data + found->count);
            // The order of the hits may depend on the starting triangle, so only the set of them
            // is compared.
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, c.search) << c.x << ", " << c.y << " from " << start;
        }
    }
    int_vector_free(found);
}

TEST(UvTriangulation, CircumcircleOfRegularAndDegenerateTriangles) {
    tri_scope s;
    uv_domain_triangulation* T = s.T;
    const double lo[2] = {0, 0}, hi[2] = {1, 1};
    ASSERT_EQ(uvtri_init_bounding_triangulation(T, lo, hi), 0);
    uvtri_triangle_circumcircle(T, 1);
    // Triangle 1 has its right angle at (10000, 0), so its centre is the middle of the diagonal
    // and r2 = 5000^2 + 5000^2 = 5e7.
    EXPECT_DOUBLE_EQ(T->triangles[1].cx, 5000);
    EXPECT_DOUBLE_EQ(T->triangles[1].cy, 5000);
    EXPECT_DOUBLE_EQ(T->triangles[1].r2, 5e7);
    EXPECT_TRUE(T->triangles[1].flags & kUvTriangleCircleCached);
    // Collinear vertices: infinite radius, centre at the first vertex.
    T->vertices[2].x = 5000;
    T->vertices[2].y = 5000;
    // The cached flag is still set from the first call, so this also shows that a direct call
    // recomputes the circle after a vertex has moved.
    uvtri_triangle_circumcircle(T, 1);
    EXPECT_EQ(T->triangles[1].r2, HUGE_VAL);
    EXPECT_EQ(T->triangles[1].cx, 0);
    EXPECT_EQ(T->triangles[1].cy, 0);
}

TEST(UvTriangulation, RandomInsertionMatchesScipyDelaunay) {
    for (const auto& [n, seed] : {std::make_pair(60, 1u), std::make_pair(400, 7u)}) {
        SCOPED_TRACE(n);
        tri_scope s;
        uv_domain_triangulation* T = s.T;
        random_triangulation(T, n, seed);
        ASSERT_EQ(uvtri_compact_triangles(T), 0);
        expect_sound(T);
        expect_delaunay(T);
        // Vertices are written in number order with the corners included, so both sides
        // triangulate the same points. The pairs that come back are compared directly with
        // edge_set, so they must count from 1 with the smaller number first.
        std::istringstream oracle(uvtest::ask_oracle("delaunay", [&](std::ofstream& out) {
            for (int32_t v = 1; v <= T->vertex_count; ++v)
                out << T->vertices[v].x << ' ' << T->vertices[v].y << '\n';
        }));
        std::set<std::pair<int, int>> expected;
        int a, b;
        while (oracle >> a >> b) expected.insert({a, b});
        // If no pair could be read, the oracle's own output is shown as the reason.
        ASSERT_FALSE(expected.empty()) << oracle.str();
        // Comparing edge sets works because the Delaunay triangulation is unique unless four
        // points share an empty circle, which random points practically never do.
        EXPECT_EQ(edge_set(T), expected);
        // Every vertex points at a live triangle that has it.
        for (int32_t v = 1; v <= T->vertex_count; ++v) {
            const int32_t t = T->vertices[v].triangle;
            // Compaction has already run, so a vertex still holding its triangle's old number
            // would be caught here.
            ASSERT_GE(t, 1);
            const uvtri_triangle& tri = T->triangles[t];
            EXPECT_TRUE(tri.v[0] == v || tri.v[1] == v || tri.v[2] == v);
        }
    }
}

TEST(UvTriangulation, RecoveryMarksBothSidesAndBlocksInsertionOnTheEdge) {
    tri_scope s;
    uv_domain_triangulation* T = s.T;
    random_triangulation(T, 200, 3);
    T->boundary_edges = static_cast<hash_set*>(quorvane_calloc(1, sizeof(hash_set)));
    ASSERT_EQ(entry24_hash_set_resize(T->boundary_edges, 2, 2), 0);
    // The diagonal between two far vertices needs flips; the square's side
    // 1-2 is an edge already.
    const uvtri_boundary_edge diagonal{5, 6, 0, {0, 0, 0}}, side{2, 1, 2, {0, 0, 0}};
    EXPECT_EQ(int_pair_entry24_hash_set_insert(T->boundary_edges, &diagonal), 1);
    EXPECT_EQ(int_pair_entry24_hash_set_insert(T->boundary_edges, &side), 2);
    const uvtri_boundary_edge reversed{6, 5, 2, {0, 0, 0}};
    // The key is the unordered pair: (6, 5) finds entry 1, and the different flags of this copy do
    // not replace the stored ones.
    EXPECT_EQ(int_pair_entry24_hash_set_insert(T->boundary_edges, &reversed), 1);
    ASSERT_EQ(uvtri_recover_boundary(T), 0);
    EXPECT_EQ(T->unrecovered_edge_count, 0);
    const auto* entries = hash_set_keys<uvtri_boundary_edge>(T->boundary_edges);
    EXPECT_EQ(entries[1].flags, kUvBoundaryRecovered);  // the reversed copy changed nothing
    EXPECT_EQ(entries[2].flags, kUvBoundaryRecovered | kUvBoundaryNonSeparating);
    // The loop below reads the marks of each slot without testing for dead ones, so compaction has
    // to come first.
    ASSERT_EQ(uvtri_compact_triangles(T), 0);
    // Only soundness is checked, as a forced edge may break the empty-circle rule.
    expect_sound(T);
    int marks[3] = {0, 0, 0};
    for (int32_t t = 1; t <= T->triangle_count; ++t)
        for (int k = 0; k < 3; ++k) {
            const uvtri_triangle& tri = T->triangles[t];
            const int a = tri.v[(k + 1) % 3], b = tri.v[(k + 2) % 3];
            if ((a == 5 && b == 6) || (a == 6 && b == 5)) {
                EXPECT_EQ(tri.mark[k], 1);
            }
            if ((a == 1 && b == 2) || (a == 2 && b == 1)) {
                EXPECT_EQ(tri.mark[k], 2);
            }
            ++marks[tri.mark[k]];
        }
    EXPECT_EQ(marks[1], 2);  // both sides of the diagonal
    EXPECT_EQ(marks[2], 1);  // the square's side has one triangle
    // A vertex on the middle of the recovered diagonal is not inserted.
    const uvtri_vertex& a = T->vertices[5];
    const uvtri_vertex& b = T->vertices[6];
    // The midpoint is taken in the square's coordinates and mapped back to uv, because
    // uvtri_set_vertex applies the normalisation itself. Both references are last used here,
    // before that call may grow and move the vertex array.
    const double mid[2] = {((a.x + b.x) / 2 - T->ox) / T->sx, ((a.y + b.y) / 2 - T->oy) / T->sy};
    const int32_t v = T->vertex_count + 1;
    ASSERT_EQ(uvtri_set_vertex(T, v, mid, nullptr, 1), 0);
    // A vertex that cannot be inserted is not an error of the call: the status stays 0 and only
    // the count and the missing flag tell.
    ASSERT_EQ(uvtri_insert_vertices(T), 0);
    EXPECT_EQ(T->failed_vertex_count, 1);
    EXPECT_FALSE(T->vertices[v].flags & kUvVertexInserted);
}

TEST(UvTriangulation, InsertionRefusesAnEmptyCavity) {
    tri_scope s;
    const double lo[2] = {0, 0}, hi[2] = {1, 1};
    ASSERT_EQ(uvtri_init_bounding_triangulation(s.T, lo, hi), 0);
    // The argument is a capacity; the vector itself starts with no entries.
    int_vector* cavity = int_vector_new(2);
    EXPECT_EQ(uvtri_insert_in_cavity(s.T, 1, cavity), -1);
    int_vector_free(cavity);
}

TEST(UvTriangulation, StartVertexIsTheFirstFilledCellOfTheSmallestSquare) {
    tri_scope s;
    uv_domain_triangulation* T = s.T;
    const double lo[2] = {0, 0}, hi[2] = {1, 1};
    // The capacity is reserved before initialisation because the grid's side follows from it: 2000
    // gives 16.
    ASSERT_EQ(uvtri_reserve(T, 2000, -1), 0);
    ASSERT_EQ(uvtri_init_bounding_triangulation(T, lo, hi), 0);
    const int side = T->nx;
    ASSERT_EQ(side, 16);
    std::mt19937 rng(4);
    for (int k = 0; k < 2; ++k) {
        // Sparse cells, then cached answers: both give the full scan's result.
        std::fill(T->grid, T->grid + side * side, 0);
        // The values 100 to 105 are labels and not existing vertices, so only the grid's contents
        // decide the answer. Two draws may hit the same cell, leaving fewer than six filled.
        for (int c = 0; c < 6; ++c) T->grid[rng() % (side * side)] = 100 + c;
        // The preparation comes after the cells are filled, so that cached answers describe this
        // grid.
        if (k == 1) {
            ASSERT_EQ(uvtri_prepare_queries(T), 0);
        }
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                int expected = T->grid[i * side + j];
                // Squares grow up to half the side, here 8 cells, beyond which the answer is 0. A
                // smaller square was empty, so a hit lies on the new ring, and ties go to the
                // lowest x index, then the lowest y index.
                for (int r = 1; r <= side / 2 && !expected; ++r)
                    for (int row = std::max(0, i - r); row <= std::min(side - 1, i + r) && !expected; ++row)
                        for (int col = std::max(0, j - r); col <= std::min(side - 1, j + r); ++col)
                            if ((expected = T->grid[row * side + col])) break;
                // Aiming at the middle of the cell keeps rounding from moving the point into a
                // neighbouring cell.
                const double p[2] = {T->xmin + (i + 0.5) * T->cell_width,
                                     T->ymin + (j + 0.5) * T->cell_height};
                for (int again = 0; again < 2; ++again)
                    EXPECT_EQ(uvtri_grid_start_vertex(T, p), expected) << i << ", " << j;
            }
    }
}

TEST(UvTriangulation, SegmentAlreadyAnEdgeIsMarkedWithoutAFlip) {
    for (int nonseparating : {0, 1}) {
        tri_scope s;
        uv_domain_triangulation* T = s.T;
        const double lo[2] = {0, 0}, hi[2] = {1, 1};
        ASSERT_EQ(uvtri_init_bounding_triangulation(T, lo, hi), 0);
        const uvtri_boundary_edge diagonal{3, 1, 0, {0, 0, 0}};
        int ok = 0;
        // The segment is given as 3-1, against its direction in triangle 2, and must still be
        // recognised as the existing diagonal.
        uvtri_recover_edge(T, &diagonal, nonseparating, 1e-6, &ok);
        EXPECT_EQ(ok, 1);
        const int mark = nonseparating ? 2 : 1;
        // Triangles unchanged; the shared edge (opposite vertex 2 of (1, 2, 3)
        // and vertex 4 of (3, 4, 1)) marked on both sides, nothing else.
        EXPECT_EQ(std::vector<int>(T->triangles[1].v, T->triangles[1].v + 3), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(std::vector<int>(T->triangles[1].mark, T->triangles[1].mark + 3), (std::vector<int>{0, mark, 0}));
        EXPECT_EQ(std::vector<int>(T->triangles[2].v, T->triangles[2].v + 3), (std::vector<int>{3, 4, 1}));
        EXPECT_EQ(std::vector<int>(T->triangles[2].mark, T->triangles[2].mark + 3), (std::vector<int>{0, mark, 0}));
        // A marked edge is never flipped.
        int flipped = -1;
        // Edge 1 of triangle 1 is the diagonal just marked. Starting flipped at -1 shows that the
        // call itself writes the 0.
        uvtri_swap_edges(T, 1, 1, 1e-6, &flipped);
        EXPECT_EQ(flipped, 0);
        // The other diagonal needs one flip.
        const uvtri_boundary_edge other{2, 4, 0, {0, 0, 0}};
        // The marks would block the flip, as just shown, so they are cleared by hand, on both
        // sides because the two must agree.
        T->triangles[1].mark[1] = T->triangles[2].mark[1] = 0;
        uvtri_recover_edge(T, &other, 0, 1e-6, &ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(edge_set(T), (std::set<std::pair<int, int>>{{1, 2}, {2, 3}, {3, 4}, {1, 4}, {2, 4}}));
        expect_sound(T);
    }
}
