// Measure routines over small meshes: keys and titles, default and custom
// thresholds, sums, face-validity lines and the refusals.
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

// Vertices 1 to 4 are the face z = 0 and 5 to 8 lie straight above them in the same order, so 1 to
// 8 in sequence is a cube the right way round.
const std::vector<point> kCubePoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

class MeasuresTest : public ::testing::Test {
protected:
    // A cube (validity 0) and the same cube inverted (validity 3).
    void two_hexahedra() {
        m.set_points(kCubePoints);
        // Listing the top face before the bottom one turns the second element inside out without
        // moving a point, so both share the same geometry and differ just in orientation.
        m.set_elements(kind::hexahedron, {{1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 1, 2, 3, 4}});
    }
    qtest::statistics_mesh m;
};

TEST_F(MeasuresTest, DefaultUnitThresholdsInBothForms) {
    two_hexahedra();
    EXPECT_EQ(quorvane_mesh_compute_statistics_hexahedron_element_validity_valid(m.mesh, "run"), 0);
    const std::string k = "VALID.run.hexahedron.element_validity.";
    lines got = m.texts();
    // Seven scalar messages, then the histogram as a single eighth one. The values 0 and 3 give an
    // average of 1.5 and a variance of (2.25 + 2.25) / 2 = 2.25.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], k + "min = 0.000000e+00\n");
    EXPECT_EQ(got[1], k + "max = 3.000000e+00\n");
    EXPECT_EQ(got[2], k + "avg = 1.500000e+00\n");
    EXPECT_EQ(got[3], k + "var = 2.250000e+00\n");
    EXPECT_EQ(got[4], k + "count = 2\n");
    EXPECT_EQ(got[5], k + "min_achieved = 1\n");
    EXPECT_EQ(got[6], k + "max_achieved = 2\n");
    const char* thresholds[] = {"0.000000e+00", "1.000000e-02", "1.000000e-01", "2.000000e-01", "2.500000e-01",
                                "3.333333e-01", "5.000000e-01", "6.666667e-01", "1.000000e+00"};
    std::string histogram;
    for (int i = 0; i < 9; ++i)
        histogram += k + "histogram.threshold." + std::to_string(i + 1) + " = " + thresholds[i] + "\n";
    // The value 0 equals the first threshold and counts in the first bucket, since lower bounds
    // are included. The value 3 lies beyond the last threshold, 1, and falls in the ninth, which
    // has no upper end.
    for (int i = 1; i <= 8; ++i) histogram += k + "histogram.count." + std::to_string(i) + " = " + (i == 1 ? "1" : "0") + "\n";
    histogram += k + "histogram.count.9 = 1\n";
    for (int i = 1; i <= 8; ++i)
        histogram += k + "histogram.percent." + std::to_string(i) + " = " + (i == 1 ? "5.000000e+01" : "0.000000e+00") + "\n";
    histogram += k + "histogram.percent.9 = 5.000000e+01\n";
    // The blocks are not interleaved: all thresholds come first, then all counts, then all
    // percentages. The comparison is on the exact text, so order and number format both matter.
    EXPECT_EQ(got[7], histogram);

    EXPECT_EQ(quorvane_mesh_compute_statistics_hexahedron_element_validity(m.mesh), 0);
    got = m.texts();
    ASSERT_EQ(got.size(), 2u);
    // The human form rounds to three decimals where the machine form prints six, and it lists the
    // vertices of the element that reached each extreme.
    EXPECT_EQ(got[0], "  hexahedron element validity:\n"
                      "     min         : 0.000e+00\n"
                      "     max         : 3.000e+00\n"
                      "     average     : 1.500e+00\n"
                      "     variance    : 2.250e+00\n"
                      "     sample size : 2\n"
                      "     min achieved for 1 : 1 2 3 4 5 6 7 8\n"
                      "     max achieved for 2 : 5 6 7 8 1 2 3 4\n");
    const std::string head = "     histogram:\n        [0.000e+00 , 1.000e-02[:  50.00%    (1)\n";
    const std::string tail = "        [6.667e-01 , 1.000e+00[:  0.00%    (0)\n        [1.000e+00 , inf[:  50.00%    (1)\n";
    // Just the first bucket and the last two are compared here. The full set of bounds is already
    // checked in the machine form above.
    EXPECT_EQ(got[1].substr(0, head.size()), head);
    EXPECT_EQ(got[1].substr(got[1].size() - tail.size()), tail);
}

TEST_F(MeasuresTest, CustomThresholdsReplaceTheDefaults) {
    two_hexahedra();
    const double t[3] = {1, 2, 4};
    EXPECT_EQ(quorvane_mesh_compute_statistics_hexahedron_element_validity_with_custom_histogram(m.mesh, 3, t), 0);
    const lines got = m.texts();
    ASSERT_EQ(got.size(), 2u);
    // The value 0 lies below the first threshold, so a bucket from -inf opens the list. The value
    // 3 falls in [2, 4[, and as nothing reaches 4 there is no line up to inf.
    EXPECT_EQ(got[1], "     histogram:\n"
                      "        [-inf , 1.000e+00[:  50.00%    (1)\n"
                      "        [1.000e+00 , 2.000e+00[:  0.00%    (0)\n"
                      "        [2.000e+00 , 4.000e+00[:  50.00%    (1)\n");
    // A NULL array with a positive count is refused before anything is sent.
    EXPECT_EQ(quorvane_mesh_compute_statistics_hexahedron_element_validity_with_custom_histogram(m.mesh, 3, nullptr), -1);
    // The edge-length exports refuse in the same way, here with a prefix and a different count.
    EXPECT_EQ(quorvane_mesh_compute_statistics_hexahedron_edge_length_with_custom_histogram_valid(m.mesh, "p", 2, nullptr), -1);
    EXPECT_TRUE(m.texts().empty());
}

TEST_F(MeasuresTest, HeightHasItsSumAndNoHistogram) {
    m.set_points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 2}});
    // The two elements differ just in their fourth vertex, at height 1 and then 2.
    m.set_elements(kind::tetrahedron, {{1, 2, 3, 4}, {1, 2, 3, 5}});
    EXPECT_EQ(quorvane_mesh_compute_statistics_tetrahedron_height(m.mesh), 0);
    const lines got = m.texts();
    // The height has no default thresholds, so the report is one message with no histogram after
    // it.
    ASSERT_EQ(got.size(), 1u);
    // Heights over the slanted faces: 1/sqrt(3), and 1 / 1.5 (volume 1/3,
    // face area 1.5).
    EXPECT_EQ(got[0], "  tetrahedron height:\n"
                      "     min         : 5.774e-01\n"
                      "     max         : 6.667e-01\n"
                      "     average     : 6.220e-01\n"
                      "     variance    : 1.994e-03\n"
                      "     sum         : 1.244e+00\n"
                      "     sample size : 2\n"
                      "     min achieved for 1 : 1 2 3 4\n"
                      "     max achieved for 2 : 1 2 3 5\n");
}

TEST_F(MeasuresTest, LongPrefixIsCutWithTheKey) {
    two_hexahedra();
    const std::string prefix(300, 'p');
    EXPECT_EQ(quorvane_mesh_compute_statistics_hexahedron_shape_factor_valid(m.mesh, prefix.c_str()), 0);
    const lines got = m.texts();
    ASSERT_EQ(got.size(), 8u);
    // As 255 characters are kept, 6 of them for "VALID.", the measure's own name is cut away with
    // the end of the prefix. The ending ".min" is not subject to the cut.
    EXPECT_EQ(got[0], "VALID." + std::string(249, 'p') + ".min = -2.000000e+00\n");
}

TEST_F(MeasuresTest, FaceValidityRatios) {
    // Four tetrahedra, the last inverted.
    m.set_points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
    // The third element lists the vertices of the first in an even permutation and keeps its
    // orientation. The fourth swaps 2 and 3 alone, which inverts it, so 3 of 4 count and the ratio
    // is 0.75.
    m.set_elements(kind::tetrahedron, {{1, 2, 3, 4}, {2, 3, 4, 5}, {2, 4, 3, 1}, {1, 3, 2, 4}});
    EXPECT_EQ(quorvane_mesh_compute_statistics_tetrahedron_face_element_validity_valid(m.mesh, "f"), 0);
    EXPECT_EQ(quorvane_mesh_compute_statistics_tetrahedron_face_element_validity(m.mesh), 0);
    // The texts are compared whole, with no space after the equals sign and a blank after the
    // newline. Tetrahedra print three decimals here and the other kinds six.
    EXPECT_EQ(m.texts(), (lines{"VALID.f.tetrahedron.face_element_validity.ratio =7.500e-01 \n ",
                                "tetrahedron face_element_validity ratio =7.500e-01 \n "}));
    two_hexahedra();
    EXPECT_EQ(quorvane_mesh_compute_statistics_hexahedron_face_element_validity_valid(m.mesh, "f"), 0);
    EXPECT_EQ(quorvane_mesh_compute_statistics_hexahedron_face_element_validity(m.mesh), 0);
    EXPECT_EQ(m.texts(), (lines{"VALID.f.hexahedron.face_element_validity.ratio =5.000000e-01 \n ",
                                "hexahedron face_element_validity ratio =5.000000e-01 \n "}));
    m.set_points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}, {0.5, 0.5, -1}, {0, 0, 1}, {1, 0, 1}});
    // Both pyramids use the same base, with one apex above it and one below. The second is
    // therefore inverted and the ratio is 1 / 2.
    m.set_elements(kind::pyramid, {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 6}});
    // A single upright prism, so the ratio is 1 / 1. Its report below is asked for without a
    // prefix and so has no "VALID." key.
    m.set_elements(kind::prism, {{1, 2, 4, 7, 8, 5}});
    EXPECT_EQ(quorvane_mesh_compute_statistics_pyramid_face_element_validity_valid(m.mesh, "f"), 0);
    EXPECT_EQ(quorvane_mesh_compute_statistics_prism_face_element_validity(m.mesh), 0);
    EXPECT_EQ(m.texts(), (lines{"VALID.f.pyramid.face_element_validity.ratio =5.000000e-01 \n ",
                                "prism face_element_validity ratio =1.000000e+00 \n "}));
}

TEST_F(MeasuresTest, NothingToReport) {
    // A NULL mesh: -1 from the getter-based measures, 0 from face validity.
    EXPECT_EQ(quorvane_mesh_compute_statistics_hexahedron_shape_factor(nullptr), -1);
    EXPECT_EQ(quorvane_mesh_compute_statistics_tetrahedron_height(nullptr), -1);
    EXPECT_EQ(quorvane_mesh_compute_statistics_prism_face_element_validity(nullptr), 0);
    // The routine below the export gives the same -1 for a null mesh, so the export is not the
    // only place where that case is handled.
    EXPECT_EQ(quorvane::mesh_statistics_tetrahedron_height(nullptr, nullptr, 0, nullptr), -1);
    // No elements of the kind: 0, nothing sent.
    EXPECT_EQ(quorvane_mesh_compute_statistics_pyramid_element_validity_valid(m.mesh, "p"), 0);
    EXPECT_EQ(quorvane_mesh_compute_statistics_pyramid_face_element_validity(m.mesh), 0);
    // A failing count getter: its status from the routine, -1 from the export.
    EXPECT_EQ(quorvane_mesh_set_get_tetrahedron_count(m.mesh, [](int*, void*) { return -7; }, nullptr), 0);
    // An unusual status of -7 shows which layer changes it: the routine passes it on as it is, the
    // export turns it into -1, and face validity answers 0.
    EXPECT_EQ(quorvane::mesh_statistics_tetrahedron_shape_factor(m.mesh, nullptr, 0, nullptr), -7);
    EXPECT_EQ(quorvane_mesh_compute_statistics_tetrahedron_shape_factor(m.mesh), -1);
    EXPECT_EQ(quorvane_mesh_compute_statistics_tetrahedron_face_element_validity(m.mesh), 0);
    // One check at the end covers every call above: none of them may send a message, whatever its
    // status.
    EXPECT_TRUE(m.texts().empty());
}

TEST_F(MeasuresTest, AllocationFailureGivesMinusOneAndNoLeak) {
    two_hexahedra();
    // One measure of each family is swept, because the getter-based measures and face validity
    // take different paths to their result.
    for (auto report : {quorvane_mesh_compute_statistics_hexahedron_shape_factor,
                        quorvane_mesh_compute_statistics_hexahedron_face_element_validity}) {
        qtest::alloc_failure_sweep_both([&] {
            const int status = report(m.mesh);
            EXPECT_TRUE(status == 0 || status == -1) << status;
            // Just a status of 0 counts as a complete run. An allocation failure must come out of
            // the export as -1 and nothing else.
            return status == 0;
        }, true);
    }
    // The first request of the routine is its copy of the defaults.
    m.texts();
    quorvane_stubs_fail_at(1, 0);
    // A count of 0 selects the defaults, so their copy is needed even though no thresholds are
    // passed. The routine reports its failure as -5, a value that the exports in the sweep above
    // must not let through.
    EXPECT_EQ(quorvane::mesh_statistics_hexahedron_shape_factor(m.mesh, "p", 0, nullptr), -5);
    quorvane_stubs_fail_at(0, 0);
    EXPECT_TRUE(m.texts().empty());
}

}  // namespace
