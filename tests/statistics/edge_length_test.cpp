// Edge-length reports: distinct edges in first-insertion order, the pair as
// first inserted, shared edges measured once, and the failure statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane.h"
#include "statistics/measures.h"
#include "statistics_fixture.h"
#include "support/alloc_sweep.h"

namespace {

using qtest::kind;
using qtest::point;
using lines = std::vector<std::string>;

// Serves the coordinates of `points` and records every vertex read.
struct coordinate_recorder {
    // Vertex numbers start at 1, so vertex i is served from points[i - 1].
    std::vector<point> points;
    std::vector<int> reads;

    // The index is recorded before the range check, so a read of a vertex that does not exist
    // still shows up in `reads` and breaks the comparison. Such a read returns -1 and leaves
    // `value` untouched.
    static int get(int index, double* value, void* data) {
        auto* r = static_cast<coordinate_recorder*>(data);
        r->reads.push_back(index);
        if (index < 1 || index > static_cast<int>(r->points.size())) return -1;
        for (int i = 0; i < 3; ++i) value[i] = r->points[index - 1][i];
        return 0;
    }
    // The getter receives `this` as its data pointer, so the recorder must stay alive and in place
    // for as long as the mesh may read coordinates. A failed ASSERT leaves only this function, and
    // the calling test goes on.
    void install(quorvane_mesh* mesh) {
        ASSERT_EQ(quorvane_mesh_set_get_vertex_coordinates(mesh, &coordinate_recorder::get, this), 0);
    }
};

class EdgeLengthTest : public ::testing::Test {
protected:
    qtest::statistics_mesh m;
};

// Two triangles sharing the edge 2-3: lengths 3, 5, 4 then 4, 3 (the shared
// edge keeps entry 2 as first inserted, 2 then 3).
void two_triangles(qtest::statistics_mesh& m) {
    m.set_points({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}, {3, 4, 0}});
    // The second triangle meets the shared edge as 3-2, against 2-3 in the first, so a match must
    // not depend on direction. The five entries are 1-2, 2-3, 3-1, 2-4 and 4-3.
    m.set_elements(kind::triangle, {{1, 2, 3}, {2, 4, 3}});
}

TEST_F(EdgeLengthTest, SharedEdgeMeasuredOnceUnderItsFirstEntry) {
    two_triangles(m);
    EXPECT_EQ(quorvane_mesh_compute_statistics_triangle_edge_length_valid(m.mesh, "p"), 0);
    // The average is (3 + 5 + 4 + 4 + 3) / 5 = 3.8. The variance divides by the count, not by the
    // count less one: 75 / 5 - 3.8 * 3.8 = 0.56. Entries 1 and 5 both have length 3, and the first
    // of them is the one reported.
    EXPECT_EQ(m.texts(),
              (lines{"VALID.p.triangle_edges.length.min = 3.000000e+00\n",
                     "VALID.p.triangle_edges.length.max = 5.000000e+00\n",
                     "VALID.p.triangle_edges.length.avg = 3.800000e+00\n",
                     "VALID.p.triangle_edges.length.var = 5.600000e-01\n",
                     "VALID.p.triangle_edges.length.count = 5\n",
                     "VALID.p.triangle_edges.length.min_achieved = 1\n",
                     "VALID.p.triangle_edges.length.max_achieved = 2\n"}));
    EXPECT_EQ(quorvane_mesh_compute_statistics_triangle_edge_length(m.mesh), 0);
    // The human form prints the vertex pair behind the entry number, which is why the set must
    // keep the pair as first inserted: entry 2 must read 2 3, not 3 2.
    EXPECT_EQ(m.texts(), (lines{"  triangle elements edges length:\n"
                                "     min         : 3.000e+00\n"
                                "     max         : 5.000e+00\n"
                                "     average     : 3.800e+00\n"
                                "     variance    : 5.600e-01\n"
                                "     sample size : 5\n"
                                "     min achieved for 1 : 1 2\n"
                                "     max achieved for 2 : 2 3\n"}));
}

TEST_F(EdgeLengthTest, CustomThresholdsGiveTheHistogram) {
    two_triangles(m);
    const double t[3] = {1, 2, 4};
    EXPECT_EQ(quorvane_mesh_compute_statistics_triangle_edge_length_with_custom_histogram(m.mesh, 3, t), 0);
    lines got = m.texts();
    ASSERT_EQ(got.size(), 2u);
    // A bucket holds its lower bound and not its upper one, so the two edges of length 4 join the
    // 5 in the last bucket, and the two of length 3 fill [2, 4[. With five entries that gives 2 /
    // 5 = 40% and 3 / 5 = 60%.
    EXPECT_EQ(got[1], "     histogram:\n"
                      "        [1.000e+00 , 2.000e+00[:  0.00%    (0)\n"
                      "        [2.000e+00 , 4.000e+00[:  40.00%    (2)\n"
                      "        [4.000e+00 , inf[:  60.00%    (3)\n");
    EXPECT_EQ(quorvane_mesh_compute_statistics_triangle_edge_length_with_custom_histogram_valid(m.mesh, "q", 3, t), 0);
    got = m.texts();
    ASSERT_EQ(got.size(), 8u);
    // The whole histogram travels as one message after the seven scalar ones. Bucket n starts at
    // threshold n, so count.3 = 3 covers the lengths from 4 upwards.
    EXPECT_EQ(got[7], "VALID.q.triangle_edges.length.histogram.threshold.1 = 1.000000e+00\n"
                      "VALID.q.triangle_edges.length.histogram.threshold.2 = 2.000000e+00\n"
                      "VALID.q.triangle_edges.length.histogram.threshold.3 = 4.000000e+00\n"
                      "VALID.q.triangle_edges.length.histogram.count.1 = 0\n"
                      "VALID.q.triangle_edges.length.histogram.count.2 = 2\n"
                      "VALID.q.triangle_edges.length.histogram.count.3 = 3\n"
                      "VALID.q.triangle_edges.length.histogram.percent.1 = 0.000000e+00\n"
                      "VALID.q.triangle_edges.length.histogram.percent.2 = 4.000000e+01\n"
                      "VALID.q.triangle_edges.length.histogram.percent.3 = 6.000000e+01\n");
}

TEST_F(EdgeLengthTest, LongPrefixIsCutWithTheKey) {
    two_triangles(m);
    const std::string prefix(300, 'x');
    EXPECT_EQ(quorvane_mesh_compute_statistics_triangle_edge_length_valid(m.mesh, prefix.c_str()), 0);
    const lines got = m.texts();
    ASSERT_EQ(got.size(), 7u);
    // 255 characters survive the cut: the 6 of "VALID." and 249 of the 300 in the prefix. The cut
    // also drops ".triangle_edges.length", yet the final part such as ".min" is added afterwards
    // and stays whole.
    const std::string name = "VALID." + std::string(249, 'x');
    EXPECT_EQ(got[0], name + ".min = 3.000000e+00\n");
    EXPECT_EQ(got[6], name + ".max_achieved = 2\n");
}

TEST_F(EdgeLengthTest, EachKindInsertsItsEdgesInItsOrder) {
    struct order_case {
        const char* what;
        kind k;
        int vertices;
        quorvane_status (*report)(quorvane_mesh*);
        std::vector<int> reads;  // vertex pairs of the entries, in entry order
    };
    // The vertices of each element are numbered 1, 2, 3 and so on, so these pairs are also local
    // vertex positions. The order matters to callers because the entry numbers in the min and max
    // achieved lines follow it: for a tetrahedron, entry 2 is 3-2.
    const order_case cases[] = {
        {"triangle", kind::triangle, 3, quorvane_mesh_compute_statistics_triangle_edge_length,
         {1, 2, 2, 3, 3, 1}},
        {"quadrangle", kind::quadrangle, 4, quorvane_mesh_compute_statistics_quadrangle_edge_length,
         {1, 2, 2, 3, 3, 4, 4, 1}},
        {"tetrahedron", kind::tetrahedron, 4, quorvane_mesh_compute_statistics_tetrahedron_edge_length,
         {1, 3, 3, 2, 2, 1, 1, 4, 4, 3, 2, 4}},
        {"hexahedron", kind::hexahedron, 8, quorvane_mesh_compute_statistics_hexahedron_edge_length,
         {1, 2, 2, 3, 3, 4, 4, 1, 5, 6, 6, 7, 7, 8, 8, 5, 1, 5, 2, 6, 3, 7, 4, 8}},
        {"pyramid", kind::pyramid, 5, quorvane_mesh_compute_statistics_pyramid_edge_length,
         {1, 2, 2, 3, 3, 4, 4, 1, 1, 5, 2, 5, 3, 5, 4, 5}},
        {"prism", kind::prism, 6, quorvane_mesh_compute_statistics_prism_edge_length,
         {1, 3, 3, 2, 2, 1, 4, 6, 6, 5, 5, 4, 1, 4, 2, 5, 3, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new mesh for each kind keeps the elements of the previous case out of the report.
        qtest::statistics_mesh mesh;
        std::vector<point> points;
        std::vector<int> element;
        // The points lie on a curve where no two coincide, for example (0.2, 0.04, 0.008) for
        // vertex 2, so no edge has length zero. Kinds with fewer than eight vertices leave the
        // rest unused.
        for (int i = 1; i <= 8; ++i) points.push_back({0.1 * i, 0.01 * i * i, 0.001 * i * i * i});
        for (int i = 1; i <= c.vertices; ++i) element.push_back(i);
        mesh.set_points(points);
        mesh.set_elements(c.k, {element});
        coordinate_recorder recorder{points, {}};
        // Installed after the points and the element are set, so the recorder sees just the reads
        // that come later.
        recorder.install(mesh.mesh);
        EXPECT_EQ(c.report(mesh.mesh), 0);
        // Comparing the full sequence proves three things at once: the order of the edges, the
        // direction of each pair, and that each end is read once per distinct edge.
        EXPECT_EQ(recorder.reads, c.reads);
        const lines got = mesh.texts();
        ASSERT_EQ(got.size(), 1u);
        // Two reads make one entry, so the 24 reads of the hexahedron must give a sample size of
        // 12.
        EXPECT_NE(got[0].find("     sample size : " + std::to_string(c.reads.size() / 2) + "\n"),
                  std::string::npos);
    }
}

TEST_F(EdgeLengthTest, SurfaceWalksTrianglesThenQuadrangles) {
    m.set_points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}});
    // The quadrangle is set before the triangles on purpose for the check: the walk order must
    // come from the routine, not from the order of these calls.
    m.set_elements(kind::quadrangle, {{2, 5, 6, 3}});
    m.set_elements(kind::triangle, {{1, 2, 3}, {1, 3, 4}});
    coordinate_recorder recorder{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {}};
    recorder.install(m.mesh);
    EXPECT_EQ(quorvane_mesh_compute_statistics_surface_edge_length(m.mesh), 0);
    // Eight entries come from eleven further sides less repeats: five from the triangles, where
    // 1-3 is already known as 3-1, and three from the quadrangle, whose closing side 3-2 is
    // already known as 2-3. Both kinds therefore share one edge set.
    EXPECT_EQ(recorder.reads, (std::vector<int>{1, 2, 2, 3, 3, 1, 3, 4, 4, 1, 2, 5, 5, 6, 6, 3}));
    const lines got = m.texts();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].substr(0, 34), "  surface elements edges length:\n ");
}

TEST_F(EdgeLengthTest, VolumeReportsEachKindInItsOrder) {
    // A tetrahedron and a pyramid sharing a face: the shared edges count once
    // per kind; no hexahedra, no prisms, no report for them.
    m.set_points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}, {0.5, 0.5, -1}});
    m.set_elements(kind::pyramid, {{1, 2, 3, 4, 5}});
    m.set_elements(kind::tetrahedron, {{1, 2, 5, 6}});
    EXPECT_EQ(quorvane_mesh_compute_statistics_volume_edge_length_valid(m.mesh, "v"), 0);
    const lines got = m.texts();
    // Two kinds times seven scalar messages. The tetrahedron fills positions 0 to 6 and the
    // pyramid 7 to 13, so their counts sit at 4 and 11, although the pyramid was set first.
    ASSERT_EQ(got.size(), 14u);
    EXPECT_EQ(got[4], "VALID.v.tetrahedron_edges.length.count = 6\n");
    EXPECT_EQ(got[11], "VALID.v.pyramid_edges.length.count = 8\n");
}

TEST_F(EdgeLengthTest, NothingToReport) {
    // No mesh, no elements, a count getter that fails: 0, nothing sent.
    EXPECT_EQ(quorvane_mesh_compute_statistics_triangle_edge_length(nullptr), 0);
    EXPECT_EQ(quorvane_mesh_compute_statistics_volume_edge_length(nullptr), 0);
    EXPECT_EQ(quorvane_mesh_compute_statistics_prism_edge_length(m.mesh), 0);
    m.set_points({{0, 0, 0}});
    EXPECT_EQ(quorvane_mesh_compute_statistics_surface_edge_length_valid(m.mesh, "p"), 0);
    // For edge lengths a failing count getter is treated as no elements, so the status stays 0.
    EXPECT_EQ(quorvane_mesh_set_get_triangle_count(m.mesh, [](int*, void*) { return -1; }, nullptr), 0);
    EXPECT_EQ(quorvane_mesh_compute_statistics_triangle_edge_length(m.mesh), 0);
    EXPECT_TRUE(m.texts().empty());
}

TEST_F(EdgeLengthTest, OneElementSetHasElevenEntriesAndFiveBuckets) {
    // One triangle: room for 11 entries, 5 buckets; the sixth distinct edge
    // and beyond grow the set by the container's own rule.
    qtest::statistics_mesh one;
    one.set_points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    one.set_elements(kind::triangle, {{1, 2, 3}});
    // Called below the export with a null key and no thresholds, the routine gives the human form:
    // one message instead of seven, and no histogram.
    EXPECT_EQ(quorvane::mesh_statistics_triangle_edge_length(one.mesh, nullptr, 0, nullptr), 0);
    EXPECT_EQ(one.texts().size(), 1u);
    // Twenty triangles of distinct vertices: 60 edges, past the first size.
    std::vector<point> points;
    std::vector<std::vector<int>> triangles;
    // Triangle i owns vertices 3i + 1 to 3i + 3, up to 58, 59, 60 for the last. Nothing is shared,
    // so an entry lost or repeated while the set grows would move the count away from 60.
    for (int i = 0; i < 20; ++i) {
        points.push_back({double(i), 0, 0});
        points.push_back({double(i), 1, 0});
        points.push_back({double(i), 0, 1});
        triangles.push_back({3 * i + 1, 3 * i + 2, 3 * i + 3});
    }
    m.set_points(points);
    m.set_elements(kind::triangle, triangles);
    EXPECT_EQ(quorvane_mesh_compute_statistics_triangle_edge_length_valid(m.mesh, "g"), 0);
    EXPECT_EQ(m.texts()[4], "VALID.g.triangle_edges.length.count = 60\n");
}

TEST_F(EdgeLengthTest, AllocationFailureGivesMinusOneAndNoLeak) {
    m.set_points({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}, {3, 4, 0}});
    std::vector<std::vector<int>> triangles;
    // Even i gives 1 3 4 and odd i gives 2 3 3, so from the third element on each pair is a repeat
    // and the distinct edges stay few against 30 elements.
    for (int i = 0; i < 30; ++i) triangles.push_back({1 + i % 2, 3, 4 - i % 2});
    m.set_elements(kind::triangle, triangles);
    const double t[3] = {1, 2, 4};
    // The lambda returns true just for a complete run, which lets the sweep tell success from
    // failure. It reuses the same mesh each time, so a failed report must leave the mesh fit for
    // the next one.
    qtest::alloc_failure_sweep_both([&] {
        const int status =
            quorvane_mesh_compute_statistics_triangle_edge_length_with_custom_histogram(m.mesh, 3, t);
        EXPECT_TRUE(status == 0 || status == -1) << status;
        return status == 0;
    }, true);
    // Made to fail in the edge set itself: -1 with nothing sent.
    m.texts();
    quorvane_stubs_fail_at(1, 1);
    EXPECT_EQ(quorvane_mesh_compute_statistics_triangle_edge_length(m.mesh), -1);
    // The failure setting is put back before the messages are collected and the fixture is torn
    // down, so that neither runs under it.
    quorvane_stubs_fail_at(0, 0);
    EXPECT_TRUE(m.texts().empty());
}

}  // namespace
