// Proximity-based 2D sizemap: refusals and their messages, meshes without a
// boundary, strips of one and two rows, a gmsh annulus with bounds from its
// polygons, anisotropic metrics checked with numpy, degenerate triangles and
// allocation failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sizing/proximity2d_internal.h"
#include "sizing_test_support.h"
#include "support/alloc_sweep.h"
#include "support/run_command.h"

namespace {

using sizing_test::logged;

struct mesh_spec {
    std::vector<std::vector<double>> xyz;
    std::vector<std::vector<int>> triangles;
    std::vector<std::vector<int>> edges;
    int quadrangles = 0;
};

quorvane_mesh* build(quorvane_context* context, const mesh_spec& m) {
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    EXPECT_EQ(quorvane_mesh_set_vertex_count(mesh, int(m.xyz.size())), 0);
    for (size_t i = 0; i < m.xyz.size(); ++i)
        EXPECT_EQ(quorvane_mesh_set_vertex_coordinates(mesh, int(i) + 1, m.xyz[i].data()), 0);
    EXPECT_EQ(quorvane_mesh_set_triangle_count(mesh, int(m.triangles.size())), 0);
    for (size_t i = 0; i < m.triangles.size(); ++i)
        EXPECT_EQ(quorvane_mesh_set_triangle_vertices(mesh, int(i) + 1, m.triangles[i].data()), 0);
    EXPECT_EQ(quorvane_mesh_set_edge_count(mesh, int(m.edges.size())), 0);
    for (size_t i = 0; i < m.edges.size(); ++i)
        EXPECT_EQ(quorvane_mesh_set_edge_vertices(mesh, int(i) + 1, m.edges[i].data()), 0);
    if (m.quadrangles) {
        EXPECT_EQ(quorvane_mesh_set_quadrangle_count(mesh, m.quadrangles), 0);
        const int q[4] = {1, 2, 3, 1};
        for (int i = 1; i <= m.quadrangles; ++i) EXPECT_EQ(quorvane_mesh_set_quadrangle_vertices(mesh, i, q), 0);
    }
    return mesh;
}

// A strip `length` long and `rows` wide in unit cells, two right triangles
// per cell (counter-clockwise); with its boundary as mesh edges oriented once
// around (counter-clockwise) when `boundary`. Vertex (i, j) is i * (rows + 1) + j + 1.
mesh_spec strip(int length, int rows, bool boundary = true) {
    mesh_spec m;
    const auto id = [rows](int i, int j) { return i * (rows + 1) + j + 1; };
    for (int i = 0; i <= length; ++i)
        for (int j = 0; j <= rows; ++j) m.xyz.push_back({double(i), double(j), 0.0});
    for (int i = 0; i < length; ++i)
        for (int j = 0; j < rows; ++j) {
            m.triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            m.triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    if (boundary) {
        for (int i = 0; i < length; ++i) m.edges.push_back({id(i, 0), id(i + 1, 0)});
        for (int j = 0; j < rows; ++j) m.edges.push_back({id(length, j), id(length, j + 1)});
        for (int i = length; i > 0; --i) m.edges.push_back({id(i, rows), id(i - 1, rows)});
        for (int j = rows; j > 0; --j) m.edges.push_back({id(0, j), id(0, j - 1)});
    }
    return m;
}

std::vector<double> sizes(quorvane_sizemap* s, int n) {
    std::vector<double> out;
    for (int v = 1; v <= n; ++v) {
        double h = -1;
        EXPECT_EQ(quorvane_sizemap_iso_mesh_vertex_get_size(s, v, &h), 0);
        out.push_back(h);
    }
    return out;
}

// A jittered annulus of `sectors` x `rings` cells whose diagonals, vertex
// numbers and triangle order come from a fixed sequence; the outer circle's
// edges partly reversed and half of the middle circle given as mesh edges, so
// that fronts cross, block, replace and take entries out.
uint64_t lcg_next(uint64_t& s) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return s >> 33;
}
double lcg_unit(uint64_t& s) { return double(lcg_next(s)) / double(1ull << 31); }

mesh_spec jittered_annulus(int sectors, int rings, uint64_t seed) {
    uint64_t s = seed;
    const int nv = sectors * (rings + 1);
    std::vector<int> number(nv);
    for (int i = 0; i < nv; ++i) number[i] = i + 1;
    for (int i = nv - 1; i > 0; --i) std::swap(number[i], number[lcg_next(s) % uint64_t(i + 1)]);
    const auto id = [&](int a, int j) { return number[(a % sectors) * (rings + 1) + j]; };
    mesh_spec m;
    m.xyz.assign(nv, {});
    const double pi = std::acos(-1.0);
    for (int a = 0; a < sectors; ++a)
        for (int j = 0; j <= rings; ++j) {
            const double jitter = j > 0 && j < rings ? 0.3 * (lcg_unit(s) - 0.5) : 0.0;
            const double angle = 2 * pi * (a + 0.3 * (lcg_unit(s) - 0.5)) / sectors;
            const double r = 1.0 + (j + jitter) / rings;
            m.xyz[id(a, j) - 1] = {r * std::cos(angle), r * std::sin(angle), 0.0};
        }
    for (int a = 0; a < sectors; ++a)
        for (int j = 0; j < rings; ++j) {
            if (lcg_next(s) % 2) {
                m.triangles.push_back({id(a, j), id(a + 1, j), id(a + 1, j + 1)});
                m.triangles.push_back({id(a, j), id(a + 1, j + 1), id(a, j + 1)});
            } else {
                m.triangles.push_back({id(a, j), id(a + 1, j), id(a, j + 1)});
                m.triangles.push_back({id(a + 1, j), id(a + 1, j + 1), id(a, j + 1)});
            }
        }
    for (size_t i = m.triangles.size() - 1; i > 0; --i)
        std::swap(m.triangles[i], m.triangles[lcg_next(s) % uint64_t(i + 1)]);
    for (int a = 0; a < sectors; ++a) {
        if (lcg_next(s) % 4)
            m.edges.push_back({id(a, rings), id(a + 1, rings)});
        else
            m.edges.push_back({id(a + 1, rings), id(a, rings)});
        m.edges.push_back({id(a + 1, 0), id(a, 0)});
        if (a < sectors / 2) m.edges.push_back({id(a, rings / 2), id(a + 1, rings / 2)});
    }
    return m;
}

TEST(Proximity2D, SegmentHelpers) {
    struct distance_case {
        double p[3], a[3], b[3], d, out[3];
    } cases[] = {
        {{0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, 1.0, {0, -1, 0}},   // inside: the foot
        {{3, 0, 0}, {-1, 0, 0}, {1, 0, 0}, 2.0, {-2, 0, 0}},   // beyond b: b
        {{-3, 1, 0}, {-1, 0, 0}, {1, 0, 0}, std::sqrt(5.0), {2, -1, 0}},  // beyond a: a
        {{0, 2, 0}, {1, 1, 0}, {1, 1, 0}, std::sqrt(2.0), {1, -1, 0}},    // a point: b
    };
    for (const auto& c : cases) {
        double out[3];
        EXPECT_DOUBLE_EQ(point_segment_distance(c.p, c.a, c.b, out, 1e-12), c.d);
        for (int q = 0; q < 3; ++q) EXPECT_NEAR(out[q], c.out[q], 1e-15);
    }
    const double o[3] = {0, 0, 0}, x[3] = {2, 0, 0}, y[3] = {0, 3, 0}, nx[3] = {-1, 0, 0};
    EXPECT_DOUBLE_EQ(segment_angle_cosine(x, o, nx, o, 1e-12), -1.0);
    EXPECT_DOUBLE_EQ(segment_angle_cosine(x, o, y, o, 1e-12), 0.0);
    // The floor applies to the squared lengths: 0.04 below 1 counts as 1.
    const double short_x[3] = {0.2, 0, 0};
    EXPECT_DOUBLE_EQ(segment_angle_cosine(short_x, o, x, o, 1.0), 0.4 / 2.0);
}

TEST(Proximity2D, Refusals) {
    EXPECT_EQ(quorvane_proximity2D_compute_core(nullptr, 1, 1, 0, 1e-9, 0), nullptr);
    struct refusal {
        const char* what;
        mesh_spec mesh;
        const char* text;
    };
    mesh_spec quads = strip(2, 1);
    quads.quadrangles = 1;
    mesh_spec bad_triangle = strip(2, 1);
    bad_triangle.triangles[1][2] = 99;
    mesh_spec bad_edge = strip(2, 1);
    bad_edge.edges[0][0] = 0;
    const refusal cases[] = {
        {"quadrangles", quads, "Mesh contains quads"},
        {"triangle vertex beyond the count", bad_triangle, "Problem getting mesh data"},
        {"edge vertex 0", bad_edge, "Problem getting mesh data"},
    };
    for (const auto& c : cases) {
        logged l;
        quorvane_mesh* mesh = build(l.context, c.mesh);
        l.log.messages.clear();
        EXPECT_EQ(quorvane_proximity2D_compute_core(mesh, 1, 1, 0, 1e-9, 0), nullptr) << c.what;
        EXPECT_TRUE(l.has(-2000, c.text)) << c.what << ": " << l.dump();
        EXPECT_EQ(l.log.messages.size(), 1u) << l.dump();
    }
    // A failing triangle getter has no message of its own.
    logged l;
    mesh_spec m = strip(2, 1);
    quorvane_mesh* mesh = build(l.context, m);
    ASSERT_EQ(quorvane_mesh_set_get_triangle_vertices(
                  mesh, [](int, int*, void*) { return -1; }, nullptr),
              0);
    l.log.messages.clear();
    EXPECT_EQ(quorvane_proximity2D_compute_core(mesh, 1, 1, 0, 1e-9, 0), nullptr);
    EXPECT_TRUE(l.log.messages.empty()) << l.dump();
}

TEST(Proximity2D, FailingCoordinatesWhileSeeding) {
    logged l;
    quorvane_mesh* mesh = build(l.context, strip(3, 1));
    ASSERT_EQ(quorvane_mesh_set_get_vertex_coordinates(
                  mesh, [](int, double*, void*) { return -5; }, nullptr),
              0);
    l.log.messages.clear();
    EXPECT_EQ(quorvane_proximity2D_compute_core(mesh, 1, 1, 0, 1e-9, 0), nullptr);
    ASSERT_EQ(l.log.messages.size(), 2u) << l.dump();
    EXPECT_EQ(l.log.messages[0].code, -2000);
    EXPECT_EQ(l.log.messages[0].description, "Problem getting mesh vertex coordinates");
    EXPECT_EQ(l.log.messages[1].code, -3000);
    EXPECT_EQ(l.log.messages[1].description, "Insufficient memory");
}

TEST(Proximity2D, WithoutBoundaryEveryVertexGetsTheDefault) {
    logged l;
    const mesh_spec m = strip(4, 2, false);
    quorvane_mesh* mesh = build(l.context, m);
    quorvane_sizemap* iso = quorvane_proximity2D_compute_core(mesh, 0.5, 3.0, 0, 1e-9, 0);
    ASSERT_NE(iso, nullptr);
    int type = 0;
    ASSERT_EQ(quorvane_sizemap_get_type(iso, &type), 0);
    EXPECT_EQ(type, 4);
    for (double h : sizes(iso, int(m.xyz.size()))) EXPECT_EQ(h, 3.0);
    quorvane_sizemap* aniso = quorvane_proximity2D_compute_core(mesh, 0.5, 3.0, 7, 1e-9, 0);
    ASSERT_NE(aniso, nullptr);
    ASSERT_EQ(quorvane_sizemap_get_type(aniso, &type), 0);
    EXPECT_EQ(type, 8);
    for (int v = 1; v <= int(m.xyz.size()); ++v) {
        double metric[6];
        ASSERT_EQ(quorvane_sizemap_aniso_mesh_vertex_get_metric(aniso, v, metric), 0);
        const double expected[6] = {1 / 9.0, 0, 1 / 9.0, 0, 0, 1 / 9.0};
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(metric[i], expected[i], 1e-15) << v << " " << i;
    }
    EXPECT_TRUE(l.log.messages.empty()) << l.dump();
}

// Both long sides face each other at distance 1: their vertices get ratio x
// 1; inner vertices (two rows) get the default.
TEST(Proximity2D, Strips) {
    for (int rows : {1, 2}) {
        logged l;
        const mesh_spec m = strip(10, rows);
        quorvane_mesh* mesh = build(l.context, m);
        proximity_report report{};
        quorvane_sizemap* s = proximity2d_compute(mesh, 0.25, 5.0, 0, 1e-9, 0.0, &report);
        ASSERT_NE(s, nullptr);
        EXPECT_GT(report.offers, 0u);
        EXPECT_LE(report.passes, 25);
        const std::vector<double> h = sizes(s, int(m.xyz.size()));
        for (size_t v = 0; v < m.xyz.size(); ++v) {
            const double y = m.xyz[v][1];
            const bool on_long_side = y == 0.0 || y == rows;
            if (rows == 1 || !on_long_side) {
                EXPECT_EQ(h[v], on_long_side && rows == 1 ? 0.25 : 5.0)
                    << rows << " rows, vertex at " << m.xyz[v][0] << " " << y;
            } else {
                // Two rows: the long sides are 2 apart.
                EXPECT_EQ(h[v], 0.5) << "vertex at " << m.xyz[v][0] << " " << y;
            }
        }
        // The anisotropic form: size along (0, +-1, 0), the default across.
        quorvane_sizemap* a = quorvane_proximity2D_compute_core(mesh, 0.25, 5.0, 1, 1e-9, 0.0);
        ASSERT_NE(a, nullptr);
        for (size_t v = 0; v < m.xyz.size(); ++v) {
            const double y = m.xyz[v][1];
            if (y != 0.0 && y != rows) continue;
            double metric[6];
            ASSERT_EQ(quorvane_sizemap_aniso_mesh_vertex_get_metric(a, int(v) + 1, metric), 0);
            const double across = 1 / 25.0, along = 1 / (h[v] * h[v]);
            const double expected[6] = {across, 0, along, 0, 0, across};
            for (int i = 0; i < 6; ++i) EXPECT_NEAR(metric[i], expected[i], 1e-12) << v << " " << i;
        }
        // A size below epsilon is replaced by the default.
        quorvane_sizemap* tiny = quorvane_proximity2D_compute_core(mesh, 1e-12, 5.0, 0, 1e-9, 0.0);
        ASSERT_NE(tiny, nullptr);
        for (double v : sizes(tiny, int(m.xyz.size()))) EXPECT_EQ(v, 5.0);
        EXPECT_TRUE(l.log.messages.empty()) << l.dump();
    }
}

// A mesh edge inside the mesh stops the fronts: with the middle line of a
// two-row strip as mesh edges, each row is a strip of width 1 of its own.
TEST(Proximity2D, InnerMeshEdgesStopTheFront) {
    logged l;
    mesh_spec m = strip(10, 2);
    for (int i = 0; i < 10; ++i) m.edges.push_back({i * 3 + 2, (i + 1) * 3 + 2});
    quorvane_mesh* mesh = build(l.context, m);
    quorvane_sizemap* s = quorvane_proximity2D_compute_core(mesh, 0.25, 5.0, 0, 1e-9, 0.0);
    ASSERT_NE(s, nullptr);
    for (double h : sizes(s, int(m.xyz.size()))) EXPECT_EQ(h, 0.25);
}

TEST(Proximity2D, StripDirections) {
    logged l;
    const mesh_spec m = strip(10, 1);
    quorvane_mesh* mesh = build(l.context, m);
    quorvane_sizemap* a = quorvane_proximity2D_compute_core(mesh, 1.0, 5.0, 1, 1e-9, 0.0);
    ASSERT_NE(a, nullptr);
    // Metric = e1 e1^T / h^2 + (I - e1 e1^T) / D^2: the yy entry is 1 along
    // (0, +-1, 0) only.
    for (size_t v = 0; v < m.xyz.size(); ++v) {
        double metric[6];
        ASSERT_EQ(quorvane_sizemap_aniso_mesh_vertex_get_metric(a, int(v) + 1, metric), 0);
        EXPECT_NEAR(metric[2], 1.0, 1e-12) << m.xyz[v][0] << " " << m.xyz[v][1];
        EXPECT_NEAR(metric[1], 0.0, 1e-12);
    }
}

struct annulus {
    std::vector<std::vector<double>> xyz;
    std::vector<int> edge_tag_of_vertex;  // 0 inside, 1 outer, 2 inner
    int n_out = 0, n_in = 0;
};

annulus read_annulus(quorvane_mesh* mesh) {
    annulus a;
    int nv = 0, ne = 0;
    EXPECT_EQ(quorvane_mesh_get_vertex_count(mesh, &nv), 0);
    EXPECT_EQ(quorvane_mesh_get_edge_count(mesh, &ne), 0);
    a.xyz.resize(nv);
    a.edge_tag_of_vertex.assign(nv, 0);
    for (int v = 1; v <= nv; ++v) {
        a.xyz[v - 1].resize(3);
        EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(mesh, v, a.xyz[v - 1].data()), 0);
    }
    // The file's edge references are gmsh's curve numbers; the circle an
    // edge lies on follows from its radius.
    for (int e = 1; e <= ne; ++e) {
        int v[2];
        EXPECT_EQ(quorvane_mesh_get_edge_vertices(mesh, e, v), 0);
        const double rho = std::hypot(a.xyz[v[0] - 1][0], a.xyz[v[0] - 1][1]);
        const int circle = std::fabs(rho - 2.0) < 1e-9 ? 1 : 2;
        EXPECT_NEAR(rho, circle == 1 ? 2.0 : 1.0, 1e-9);
        a.edge_tag_of_vertex[v[0] - 1] = a.edge_tag_of_vertex[v[1] - 1] = circle;
        (circle == 1 ? a.n_out : a.n_in) += 1;
    }
    return a;
}

std::string annulus_path() { return std::string(QUORVANE_SOURCE_DIR) + "/tests/sizing/data/annulus.mesh"; }

// The inner polygon faces the outer one across the ring: the bounds come
// from the two polygons' chords.
TEST(Proximity2D, GmshAnnulus) {
    logged l;
    quorvane_mesh* mesh = quorvane_mesh_new_read_mesh(l.context, annulus_path().c_str());
    ASSERT_NE(mesh, nullptr) << l.dump();
    const annulus a = read_annulus(mesh);
    ASSERT_GT(a.n_out, 0);
    ASSERT_GT(a.n_in, 0);
    const double R = 2, r = 1, ratio = 0.5, D = 10.0, pi = std::acos(-1.0);
    const double co = std::cos(pi / a.n_out), ci = std::cos(pi / a.n_in);
    quorvane_sizemap* s = quorvane_proximity2D_compute_core(mesh, ratio, D, 0, 1e-12, 0.0);
    ASSERT_NE(s, nullptr) << l.dump();
    const std::vector<double> h = sizes(s, int(a.xyz.size()));
    int inner = 0, outer = 0;
    for (size_t v = 0; v < h.size(); ++v) {
        const double eps = 1e-9;
        switch (a.edge_tag_of_vertex[v]) {
            case 2:
                ++inner;
                EXPECT_GE(h[v], ratio * (R * co - r) - eps) << v;
                EXPECT_LE(h[v], ratio * (R - r) * co + eps) << v;
                break;
            case 1:
                ++outer;
                EXPECT_GE(h[v], ratio * (R - r) - eps) << v;
                EXPECT_LE(h[v], ratio * (R - r * ci) + eps) << v;
                break;
            default:
                EXPECT_EQ(h[v], D) << v;
        }
    }
    EXPECT_EQ(inner, a.n_in);
    EXPECT_EQ(outer, a.n_out);
}

// Anisotropic metrics on the annulus: numpy's eigenvalues are 1/h^2, 1/D^2,
// 1/D^2, the first eigenvector radial.
TEST(Proximity2D, AnnulusMetricsAgreeWithNumpy) {
    if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "numpy not installed";
    logged l;
    quorvane_mesh* mesh = quorvane_mesh_new_read_mesh(l.context, annulus_path().c_str());
    ASSERT_NE(mesh, nullptr) << l.dump();
    const annulus a = read_annulus(mesh);
    const double D = 10.0, ratio = 0.5;
    quorvane_sizemap* iso = quorvane_proximity2D_compute_core(mesh, ratio, D, 0, 1e-12, 0.0);
    quorvane_sizemap* aniso = quorvane_proximity2D_compute_core(mesh, ratio, D, 1, 1e-12, 0.0);
    ASSERT_TRUE(iso && aniso);
    const std::vector<double> h = sizes(iso, int(a.xyz.size()));
    const std::string input = sizing_test::scratch("annulus_metrics.txt");
    FILE* f = std::fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (size_t v = 0; v < a.xyz.size(); ++v) {
        double m[6];
        ASSERT_EQ(quorvane_sizemap_aniso_mesh_vertex_get_metric(aniso, int(v) + 1, m), 0);
        std::fprintf(f, "%.17g %.17g %.17g %.17g %.17g %.17g\n", m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    std::fclose(f);
    int status = 0;
    const std::string text = qtest::run_command(
        "/usr/bin/python3 " + std::string(QUORVANE_SOURCE_DIR) + "/tests/sizing/metric_eigen.py " + input, &status);
    std::remove(input.c_str());
    ASSERT_EQ(status, 0) << text.substr(0, 400);
    std::istringstream in(text);
    for (size_t v = 0; v < a.xyz.size(); ++v) {
        double l1, l2, l3, x, y, z;
        ASSERT_TRUE(in >> l1 >> l2 >> l3 >> x >> y >> z) << v;
        // Eigenvalues in increasing order: 1/D^2 twice, then 1/h^2 (h < D on
        // the boundary), or three times 1/D^2 inside.
        EXPECT_NEAR(l1, 1 / (D * D), 1e-12) << v;
        EXPECT_NEAR(l2, 1 / (D * D), 1e-12) << v;
        EXPECT_NEAR(l3, 1 / (h[v] * h[v]), 1e-9 / (h[v] * h[v])) << v;
        if (a.edge_tag_of_vertex[v]) {
            const double rho = std::hypot(a.xyz[v][0], a.xyz[v][1]);
            const double cosine = (x * a.xyz[v][0] + y * a.xyz[v][1]) / rho;
            EXPECT_GT(std::fabs(cosine), 0.99) << v;
            EXPECT_NEAR(z, 0.0, 1e-12) << v;
        }
    }
}

// Repeated vertex numbers make a triangle its own neighbour; the run ends.
// The propagation's results pinned on a mesh where fronts cross, block,
// replace and take entries out, for aligned limits that make every pair
// compete (-2), none (2) or few: the passes, offers and entries and the bits
// of every size and metric, as the straightforward walk of every list gave
// them before offers were settled early.
TEST(Proximity2D, ResultsPinnedOnAJitteredAnnulus) {
    struct pinned {
        double cos_limit;
        int aniso;
        int32_t passes;
        uint64_t offers_made, offers, entries, bits;
        int with_distance;
    } cases[] = {
        {0, 0, 6, 10971, 1618, 2390, 0x6da9e72855e93305ull, 101},
        {0, 1, 6, 10971, 1618, 2390, 0x97897c3420f2fee4ull, 0},
        {0.99, 0, 25, 79498, 5666, 4332, 0x3318e25f70d400eeull, 101},
        {0.99, 1, 25, 79498, 5666, 4332, 0xf6501279dc95008cull, 0},
        {-0.99, 0, 6, 10971, 1618, 2390, 0xbe011b6e09d1de08ull, 99},
        {-0.99, 1, 6, 10971, 1618, 2390, 0x4ed14f053c10410aull, 0},
        {2, 0, 25, 55997, 4291, 3838, 0x3318e25f70d400eeull, 101},
        {2, 1, 25, 55997, 4291, 3838, 0xf6501279dc95008cull, 0},
        {-2, 0, 6, 10971, 1618, 2390, 0xbfaba23f25c0c083ull, 0},
        {-2, 1, 6, 10971, 1618, 2390, 0x7825101af7853073ull, 0},
    };
    logged l;
    const mesh_spec m = jittered_annulus(40, 6, 2718);
    quorvane_mesh* mesh = build(l.context, m);
    for (const pinned& c : cases) {
        proximity_report r{};
        quorvane_sizemap* s = proximity2d_compute(mesh, 0.5, 3.0, c.aniso, 1e-12, c.cos_limit, &r);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(r.passes, c.passes) << c.cos_limit;
        EXPECT_EQ(r.offers_made, c.offers_made) << c.cos_limit;
        EXPECT_EQ(r.offers, c.offers) << c.cos_limit;
        EXPECT_EQ(r.entries, c.entries) << c.cos_limit;
        // FNV-1a over the bytes of each vertex's size (or six metric terms).
        uint64_t bits = 1469598103934665603ull;
        int with_distance = 0;
        for (int v = 1; v <= int(m.xyz.size()); ++v) {
            double x[6] = {};
            if (c.aniso)
                ASSERT_EQ(quorvane_sizemap_aniso_mesh_vertex_get_metric(s, v, x), 0);
            else
                ASSERT_EQ(quorvane_sizemap_iso_mesh_vertex_get_size(s, v, x), 0);
            with_distance += !c.aniso && x[0] != 3.0;
            unsigned char b[sizeof x];
            std::memcpy(b, x, sizeof x);
            for (size_t i = 0; i < (c.aniso ? sizeof x : sizeof(double)); ++i) {
                bits ^= b[i];
                bits *= 1099511628211ull;
            }
        }
        EXPECT_EQ(bits, c.bits) << c.cos_limit << " " << c.aniso;
        EXPECT_EQ(with_distance, c.with_distance) << c.cos_limit;
        quorvane_sizemap_delete(s);
    }
    EXPECT_TRUE(l.log.messages.empty()) << l.dump();
}

// Coordinates are read once for the whole propagation: a vertex whose getter
// fails makes every offer to its triangles change nothing. With the interior
// vertices (2, 1) and (5, 1) of a two-row strip unreadable, the fronts go
// round them and the long-side vertices at x = 2 and x = 5 meet the facing
// side obliquely: 0.25 x sqrt(5) instead of 0.25 x 2.
TEST(Proximity2D, UnreadableVerticesStopOffersToTheirTriangles) {
    logged l;
    static const mesh_spec m = strip(10, 2);
    quorvane_mesh* mesh = build(l.context, m);
    ASSERT_EQ(quorvane_mesh_set_get_vertex_coordinates(
                  mesh,
                  [](int v, double* xyz, void*) {
                      if (v == 2 * 3 + 2 || v == 5 * 3 + 2) return -1;
                      for (int q = 0; q < 3; ++q) xyz[q] = m.xyz[v - 1][q];
                      return 0;
                  },
                  nullptr),
              0);
    proximity_report report{};
    quorvane_sizemap* s = proximity2d_compute(mesh, 0.25, 5.0, 0, 1e-9, 0.0, &report);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(report.passes, 4);
    EXPECT_EQ(report.offers_made, 1146u);
    EXPECT_EQ(report.offers, 144u);
    EXPECT_EQ(report.entries, 236u);
    const std::vector<double> h = sizes(s, int(m.xyz.size()));
    for (size_t v = 0; v < m.xyz.size(); ++v) {
        const double x = m.xyz[v][0], y = m.xyz[v][1];
        if (y == 1.0)
            EXPECT_EQ(h[v], 5.0) << x;
        else if (x == 2.0 || x == 5.0)
            EXPECT_DOUBLE_EQ(h[v], 0.25 * std::sqrt(5.0)) << x << " " << y;
        else
            EXPECT_EQ(h[v], 0.5) << x << " " << y;
    }
    EXPECT_TRUE(l.log.messages.empty()) << l.dump();
}

TEST(Proximity2D, DegenerateTrianglesEnd) {
    logged l;
    mesh_spec m = strip(3, 1);
    m.triangles.push_back({2, 2, 3});
    m.triangles.push_back({5, 6, 5});
    m.triangles.push_back({7, 7, 7});
    quorvane_mesh* mesh = build(l.context, m);
    proximity_report report{};
    quorvane_sizemap* s = proximity2d_compute(mesh, 1.0, 5.0, 0, 1e-9, 0.0, &report);
    ASSERT_NE(s, nullptr);
    EXPECT_LE(report.passes, 25);
    const std::vector<double> h = sizes(s, int(m.xyz.size()));
    for (double v : h) EXPECT_TRUE(v == 1.0 || v == 5.0) << v;
}

TEST(Proximity2D, AllocationFailures) {
    quorvane_context* context = quorvane_context_new();
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    quorvane_mesh* mesh = build(context, strip(30, 2));
    for (int aniso : {0, 1})
        qtest::alloc_failure_sweep_both([&] {
            quorvane_sizemap* s = quorvane_proximity2D_compute_core(mesh, 0.25, 5.0, aniso, 1e-9, 0.0);
            if (!s) return false;
            double h[6];
            if (aniso)
                EXPECT_EQ(quorvane_sizemap_aniso_mesh_vertex_get_metric(s, 1, h), 0);
            else
                EXPECT_EQ(quorvane_sizemap_iso_mesh_vertex_get_size(s, 1, h), 0);
            quorvane_sizemap_delete(s);
            return true;
        });
    // The failures are reported as lack of memory.
    logged l;
    quorvane_mesh* small = build(l.context, strip(3, 1));
    l.log.messages.clear();
    // Only the first request fails, so that the message itself can be made.
    quorvane_stubs_fail_at(1, 0);
    EXPECT_EQ(quorvane_proximity2D_compute_core(small, 1, 1, 0, 1e-9, 0), nullptr);
    quorvane_stubs_fail_at(0, 0);
    ASSERT_EQ(l.log.messages.size(), 1u) << l.dump();
    EXPECT_TRUE(l.has(-3000, "Insufficient memory")) << l.dump();
    quorvane_context_delete(context);
}

}  // namespace
