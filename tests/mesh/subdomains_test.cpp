// The subdomain coherency check on two tetrahedra sharing a face, a slab
// stack from the grid, and the failure paths.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "mesh_builder.h"
#include "quorvane.h"
#include "support/alloc_sweep.h"

namespace {

struct description {
    int tag, seed_type, seed_index, orientation;
};

struct Subdomains : ::testing::Test {
    qtest::quiet_context ctx;
    quorvane_mesh* make(const qtest::mesh_data& d, const std::vector<description>& s) {
        quorvane_mesh* m = qtest::new_filled_mesh(ctx.context, d);
        if (!s.empty()) {
            EXPECT_EQ(quorvane_mesh_set_subdomain_count(m, static_cast<int>(s.size())), 0);
        }
        for (size_t i = 0; i < s.size(); ++i)
            EXPECT_EQ(quorvane_mesh_set_subdomain_description(m, static_cast<int>(i + 1), s[i].tag, s[i].seed_type,
                                                              s[i].seed_index, s[i].orientation),
                      0);
        return m;
    }
    // The status, with the flag in *coherent (-7 when not written).
    quorvane_status run(quorvane_mesh* m, int* coherent) {
        *coherent = -7;
        return quorvane_mesh_check_subdomains_coherency(m, coherent);
    }
};

// Tetrahedron 1 above the triangle 1 2 3 (tag 1), tetrahedron 2 below it
// (tag 2). Triangle 1 is the shared face; seen from below (-z) it turns
// clockwise, so its positive side is tetrahedron 2's.
qtest::mesh_data two_tetrahedra(bool outer_triangles) {
    qtest::mesh_data d;
    d.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}};
    d.tetrahedra.vertices = {{1, 3, 2, 4}, {1, 2, 3, 5}};
    d.tetrahedra.tags = {1, 2};
    d.triangles.vertices = {{1, 2, 3}};
    if (outer_triangles) {
        for (const std::array<int, 3>& t :
             std::vector<std::array<int, 3>>{{1, 2, 4}, {2, 3, 4}, {3, 1, 4}, {2, 1, 5}, {3, 2, 5}, {1, 3, 5}})
            d.triangles.vertices.push_back(t);
    }
    return d;
}

TEST_F(Subdomains, TheCasesOfTwoTetrahedra) {
    struct row {
        const char* what;
        bool outer;
        std::vector<description> descriptions;
        int expected;
    };
    const row rows[] = {
        {"each side its own tag", true, {{2, 2000, 1, 1}, {1, 2000, 1, -1}}, 1},
        {"orientation 0 is the negative side", true, {{2, 2000, 1, 1}, {1, 2000, 1, 0}}, 1},
        {"same orientation twice", true, {{2, 2000, 1, 1}, {2, 2000, 1, 1}}, 0},
        {"tags swapped", true, {{1, 2000, 1, 1}, {2, 2000, 1, -1}}, 0},
        {"one description reaches half", true, {{2, 2000, 1, 1}}, 0},
        {"no descriptions", true, {}, 0},
        {"outer faces open", false, {{2, 2000, 1, 1}, {1, 2000, 1, -1}}, 0},
        {"seed on an outer face pointing out", true, {{1, 2000, 2, -1}}, 0},
        {"seed on an outer face pointing in", true, {{1, 2000, 2, 1}, {2, 2000, 5, 1}}, 1},
        {"seed on an edge", true, {{2, 1000, 1, 1}, {1, 2000, 1, -1}}, 0},
        {"seed on a quadrangle", true, {{2, 3000, 1, 1}, {1, 2000, 1, -1}}, 0},
        {"other seed types read a triangle", true, {{2, 0, 1, 1}, {1, 4000, 1, -1}}, 1},
    };
    for (const row& r : rows) {
        quorvane_mesh* m = make(two_tetrahedra(r.outer), r.descriptions);
        int coherent = 0;
        EXPECT_EQ(run(m, &coherent), 0) << r.what;
        EXPECT_EQ(coherent, r.expected) << r.what;
        quorvane_mesh_delete(m);
    }
}

TEST_F(Subdomains, EmptyMeshesAndBadSeeds) {
    int coherent = 0;
    quorvane_mesh* empty = make(qtest::mesh_data{}, {});
    EXPECT_EQ(run(empty, &coherent), 0);
    EXPECT_EQ(coherent, 1);

    // A seed triangle that is no face of a tetrahedron.
    qtest::mesh_data d = two_tetrahedra(true);
    d.points.push_back({5, 5, 5});
    d.triangles.vertices.push_back({1, 2, 6});
    quorvane_mesh* m = make(d, {{1, 2000, 8, 1}});
    EXPECT_EQ(run(m, &coherent), 0);
    EXPECT_EQ(coherent, 0);

    // A seed index past the triangles: the getter's status, the flag as it was.
    quorvane_mesh* past = make(two_tetrahedra(true), {{2, 2000, 1, 1}, {1, 2000, 99, -1}});
    EXPECT_EQ(run(past, &coherent), -1);
    EXPECT_EQ(coherent, 1);

    EXPECT_EQ(quorvane_mesh_check_subdomains_coherency(nullptr, &coherent), -1);
    EXPECT_EQ(quorvane_mesh_check_subdomains_coherency(m, nullptr), -1);
}

TEST_F(Subdomains, RepeatedVertexSeedCandidateCountsAsFlat) {
    // Tetrahedron 2 repeats vertex 1: its face 1 2 3 is shared with
    // tetrahedron 1 but it has no vertex off the triangle. Its volume counts
    // as 0, so it is the positive candidate against 1's negative volume.
    qtest::mesh_data d;
    d.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    d.tetrahedra.vertices = {{1, 3, 2, 4}, {1, 2, 3, 1}};
    d.tetrahedra.tags = {1, 1};
    d.triangles.vertices = {{1, 2, 3}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}};
    int coherent = 0;
    // Negative side: tetrahedron 1, closed by triangles; 2 is never reached.
    quorvane_mesh* m = make(d, {{1, 2000, 1, -1}});
    EXPECT_EQ(run(m, &coherent), 0);
    EXPECT_EQ(coherent, 0);
    // Positive side: tetrahedron 2, whose degenerate faces are open.
    quorvane_mesh* n = make(d, {{1, 2000, 1, 1}});
    EXPECT_EQ(run(n, &coherent), 0);
    EXPECT_EQ(coherent, 0);
}

// A grid cut into slabs along x by triangles on the cutting planes and the
// boundary; one description per slab, seeded on its lower cutting plane.
struct slabs {
    qtest::mesh_data data;
    std::vector<description> descriptions;
};

slabs make_slabs(quorvane_context* ctx, int count, int cells_yz) {
    slabs s;
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    const int nx = count + 1, ny = cells_yz + 1, nz = cells_yz + 1;
    quorvane_mesh* grid = quorvane_mesh_new_tetra_grid(ctx, lo, hi, nx, ny, nz);
    int nv = 0, nt = 0;
    quorvane_mesh_get_vertex_count(grid, &nv);
    quorvane_mesh_get_tetrahedron_count(grid, &nt);
    for (int i = 1; i <= nv; ++i) {
        std::array<double, 3> p;
        quorvane_mesh_get_vertex_coordinates(grid, i, p.data());
        s.data.points.push_back(p);
    }
    // The faces lying in a plane x = const or on the boundary become
    // triangles; a slab's tag is its cell column.
    std::vector<std::array<int, 3>> tri;
    const int faces[4][3] = {{0, 1, 2}, {1, 2, 3}, {1, 3, 0}, {0, 2, 3}};
    for (int t = 1; t <= nt; ++t) {
        std::array<int, 4> v;
        quorvane_mesh_get_tetrahedron_vertices(grid, t, v.data());
        s.data.tetrahedra.vertices.push_back(v);
        double xmin = 2;
        for (int k = 0; k < 4; ++k) xmin = std::min(xmin, s.data.points[v[k] - 1][0]);
        s.data.tetrahedra.tags.push_back(static_cast<int>(xmin * count + 0.5) + 1);
        for (const auto& f : faces) {
            bool same_x = true, on_boundary = false;
            for (int axis = 0; axis < 3; ++axis) {
                bool all_lo = true, all_hi = true;
                for (int k = 0; k < 3; ++k) {
                    const double c = s.data.points[v[f[k]] - 1][axis];
                    all_lo = all_lo && c == 0.0;
                    all_hi = all_hi && c == 1.0;
                }
                on_boundary = on_boundary || all_lo || all_hi;
            }
            for (int k = 1; k < 3; ++k)
                same_x = same_x && s.data.points[v[f[k]] - 1][0] == s.data.points[v[f[0]] - 1][0];
            if (same_x || on_boundary) {
                std::array<int, 3> key = {v[f[0]], v[f[1]], v[f[2]]};
                std::sort(key.begin(), key.end());
                tri.push_back(key);
            }
        }
    }
    std::sort(tri.begin(), tri.end());
    tri.erase(std::unique(tri.begin(), tri.end()), tri.end());
    s.data.triangles.vertices = tri;
    // Seed of slab j: a triangle in the plane x = j / count, the slab being
    // on the side of larger x.
    for (int j = 0; j < count; ++j) {
        const double x = static_cast<double>(j) / count;
        for (size_t i = 0; i < tri.size(); ++i) {
            bool in_plane = true;
            for (int k = 0; k < 3; ++k) in_plane = in_plane && s.data.points[tri[i][k] - 1][0] == x;
            if (!in_plane) continue;
            const auto& p = s.data.points[tri[i][0] - 1];
            const auto& q = s.data.points[tri[i][1] - 1];
            const auto& r = s.data.points[tri[i][2] - 1];
            // x component of (r - p) x (q - p): the positive side's direction.
            const double nx_ = (r[1] - p[1]) * (q[2] - p[2]) - (r[2] - p[2]) * (q[1] - p[1]);
            s.descriptions.push_back({j + 1, 2000, static_cast<int>(i + 1), nx_ > 0 ? 1 : -1});
            break;
        }
    }
    quorvane_mesh_delete(grid);
    return s;
}

TEST_F(Subdomains, SlabsOfAGrid) {
    slabs s = make_slabs(ctx.context, 4, 3);
    ASSERT_EQ(s.descriptions.size(), 4u);
    int coherent = 0;
    quorvane_mesh* m = make(s.data, s.descriptions);
    EXPECT_EQ(run(m, &coherent), 0);
    EXPECT_EQ(coherent, 1);
    // One slab's orientation flipped: it floods its neighbour.
    std::vector<description> flipped = s.descriptions;
    flipped[2].orientation = -flipped[2].orientation;
    quorvane_mesh* f = make(s.data, flipped);
    EXPECT_EQ(run(f, &coherent), 0);
    EXPECT_EQ(coherent, 0);
    // A tetrahedron of slab 2 tagged 3.
    slabs w = s;
    for (size_t t = 0; t < w.data.tetrahedra.tags.size(); ++t)
        if (w.data.tetrahedra.tags[t] == 2) {
            w.data.tetrahedra.tags[t] = 3;
            break;
        }
    quorvane_mesh* g = make(w.data, w.descriptions);
    EXPECT_EQ(run(g, &coherent), 0);
    EXPECT_EQ(coherent, 0);

    // Every allocation failure: -5, nothing leaked.
    qtest::alloc_failure_sweep_both([&] {
        int c = -7;
        const quorvane_status status = quorvane_mesh_check_subdomains_coherency(m, &c);
        if (status != 0) {
            EXPECT_EQ(status, -5);
            return false;
        }
        EXPECT_EQ(c, 1);
        return true;
    });
}

}  // namespace
