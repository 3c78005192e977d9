// Every export of the statistics family, from its table: NULL mesh, a mesh
// without the kind, custom thresholds {1, 2, 4}, NULL thresholds, and the
// _valid variant with a NULL prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane.h"
#include "support/message_log.h"

namespace {

using plain_fn = quorvane_status (*)(quorvane_mesh*);
using valid_fn = quorvane_status (*)(quorvane_mesh*, const char*);
using custom_fn = quorvane_status (*)(quorvane_mesh*, int, const double*);
using custom_valid_fn = quorvane_status (*)(quorvane_mesh*, const char*, int, const double*);

// One row per measure. A null pointer marks a variant the measure does not have, so the tests must
// look before they call.
struct family_member {
    // The name as text, taken from the same token that forms the function names. The tests also
    // use it to pick out measures with special expectations.
    std::string name;
    plain_fn plain;
    valid_fn valid;
    custom_fn custom;
    custom_valid_fn custom_valid;
};

// Just the plain report exists for these rows, so the other three pointers are null.
#define QUORVANE_TEST_PLAIN_(name) {#name, quorvane_mesh_compute_statistics_##name, nullptr, nullptr, nullptr},
#define QUORVANE_TEST_VALID_(name) \
    {#name, quorvane_mesh_compute_statistics_##name, quorvane_mesh_compute_statistics_##name##_valid, nullptr, nullptr},
// The two custom variants are filled together, so a test may check `custom` alone before it calls
// either.
#define QUORVANE_TEST_FULL_(name)                                                                        \
    {#name, quorvane_mesh_compute_statistics_##name, quorvane_mesh_compute_statistics_##name##_valid,    \
     quorvane_mesh_compute_statistics_##name##_with_custom_histogram,                                    \
     quorvane_mesh_compute_statistics_##name##_with_custom_histogram_valid},
// The second column of the table is pasted into a macro name: FULL selects QUORVANE_TEST_FULL_. A
// variant word without a macro of that form does not compile.
#define QUORVANE_TEST_MEMBER_(name, variants) QUORVANE_TEST_##variants##_(name)
// Built by expanding the family table, so a measure added there is covered by the loops below
// without an edit here.
const std::vector<family_member> kFamily = {QUORVANE_STATISTICS_FAMILY(QUORVANE_TEST_MEMBER_)};

// Edge lengths and face validity answer 0 for a null mesh, the other measures -1. The match is on
// part of the name: volume_edge_length qualifies, while hexahedron_element_validity does not
// because it lacks "face_".
bool zero_for_null_mesh(const std::string& name) {
    return name.find("edge_length") != std::string::npos ||
           name.find("face_element_validity") != std::string::npos;
}

class StatisticsExports : public ::testing::Test {
protected:
    void SetUp() override {
        context = quorvane_context_new();
        // The log goes in before the mesh is read, so whatever reading sends is collected too. It
        // is cleared at the end of SetUp so that each test starts from an empty log.
        log.install(context);
        const std::string path = std::string(QUORVANE_SOURCE_DIR) + "/tests/statistics/data/every_kind.mesh";
        mesh = quorvane_mesh_new_read_mesh(context, path.c_str());
        // When this fails, SetUp stops here and GoogleTest skips the test body, so no test runs
        // with a null mesh. TearDown still runs.
        ASSERT_NE(mesh, nullptr);
        empty = quorvane_mesh_new_in_memory(context);
        log.messages.clear();
    }
    // Neither mesh is deleted separately, so just the context is released here.
    void TearDown() override { quorvane_context_delete(context); }
    // Returns the messages since the last call and empties the log, so each check sees just its
    // own report. A message with a code other than 0 fails the test even if its text is right.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& m : log.messages) {
            EXPECT_EQ(m.code, 0);
            out.push_back(m.description);
        }
        log.messages.clear();
        return out;
    }
    quorvane_context* context = nullptr;
    quorvane_mesh* mesh = nullptr;
    quorvane_mesh* empty = nullptr;
    qtest::message_log log;
};

TEST_F(StatisticsExports, NullMeshAndMissingKind) {
    const double t[3] = {1, 2, 4};
    for (const auto& f : kFamily) {
        SCOPED_TRACE(f.name);
        const int null_status = zero_for_null_mesh(f.name) ? 0 : -1;
        EXPECT_EQ(f.plain(nullptr), null_status);
        EXPECT_EQ(f.plain(empty), 0);
        if (f.valid) {
            EXPECT_EQ(f.valid(nullptr, "p"), null_status);
            EXPECT_EQ(f.valid(empty, "p"), 0);
        }
        if (f.custom) {
            EXPECT_EQ(f.custom(nullptr, 3, t), null_status);
            EXPECT_EQ(f.custom(empty, 3, t), 0);
            EXPECT_EQ(f.custom_valid(nullptr, "p", 3, t), null_status);
            // A count of 0 goes with a NULL array: that pair means no custom thresholds and is not
            // refused.
            EXPECT_EQ(f.custom_valid(empty, "p", 0, nullptr), 0);
        }
        // Checked inside the loop so that an unwanted message is blamed on the measure named in
        // the trace.
        EXPECT_TRUE(texts().empty());
    }
}

TEST_F(StatisticsExports, ValidWithNullPrefixIsThePlainReport) {
    for (const auto& f : kFamily) {
        if (!f.valid) continue;
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.plain(mesh), 0);
        // Kept as a copy because the next call of texts() returns just the newer messages.
        const std::vector<std::string> plain = texts();
        // The 2D ratio has no human wording: its human form sends nothing.
        if (f.name == "2D_element_ratio") {
            EXPECT_TRUE(plain.empty());
        } else {
            ASSERT_FALSE(plain.empty());
            // rfind with position 0 looks at the start of the string alone, so npos here means
            // that the message does not begin with "VALID.".
            EXPECT_EQ(plain[0].rfind("VALID.", 0), std::string::npos);
        }
        EXPECT_EQ(f.valid(mesh, nullptr), 0);
        EXPECT_EQ(texts(), plain);
        EXPECT_EQ(f.valid(mesh, "p"), 0);
        const std::vector<std::string> machine = texts();
        // This holds for the 2D ratio as well: its human form is empty, but with a prefix it must
        // send lines.
        ASSERT_FALSE(machine.empty());
        // One message can hold many lines, as the histogram does, and just its start is compared.
        for (const auto& line : machine) EXPECT_EQ(line.rfind("VALID.p.", 0), 0u) << line;
    }
}

TEST_F(StatisticsExports, CustomThresholds) {
    const double t[3] = {1, 2, 4};
    for (const auto& f : kFamily) {
        if (!f.custom) continue;
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.custom(mesh, 3, t), 0);
        std::vector<std::string> got = texts();
        // A report with a histogram is two messages, the statistics and then the buckets. The
        // volume report repeats that for its four kinds, which makes 8, while the surface report
        // merges its kinds and stays at 2.
        ASSERT_EQ(got.size(), f.name == "volume_edge_length" ? 8u : 2u);
        const std::string& histogram = got[1];
        EXPECT_EQ(histogram.rfind("     histogram:\n", 0), 0u);
        // The bounds are checked and the counts are not: the same three thresholds serve every
        // measure here, and how many values land in a bucket differs between them.
        EXPECT_NE(histogram.find("        [1.000e+00 , 2.000e+00[:  "), std::string::npos);
        EXPECT_NE(histogram.find("        [2.000e+00 , 4.000e+00[:  "), std::string::npos);
        EXPECT_EQ(histogram.find("1.000e-02"), std::string::npos);  // not a default set
        EXPECT_EQ(f.custom_valid(mesh, "c", 3, t), 0);
        got = texts();
        ASSERT_GE(got.size(), 2u);
        // The histogram is the last message of a report, so back() finds it whatever number of
        // kinds came before.
        EXPECT_NE(got.back().find(".histogram.threshold.3 = 4.000000e+00\n"), std::string::npos);
        // No thresholds array for a positive count: refused, nothing sent.
        EXPECT_EQ(f.custom(mesh, 3, nullptr), -1);
        // A count of 1 is refused just like 3: what matters is that it is positive while the array
        // is NULL.
        EXPECT_EQ(f.custom_valid(mesh, "c", 1, nullptr), -1);
        EXPECT_TRUE(texts().empty());
    }
}

TEST_F(StatisticsExports, HumanOnlyMeasuresUseTheSkewSet) {
    struct human_case {
        plain_fn report;
        const char* title;
        // The number of values behind the report. These measures give one value per element, so it
        // equals the number of elements of that kind in the mesh.
        int sample_size;
    };
    const human_case cases[] = {
        {quorvane_mesh_compute_statistics_hexahedron_equiangle_skew, "hexahedron equiangle skew", 3},
        {quorvane_mesh_compute_statistics_hexahedron_planarity, "hexahedron planarity", 3},
        {quorvane_mesh_compute_statistics_prism_equiangle_skew, "prism equiangle skew", 3},
        {quorvane_mesh_compute_statistics_prism_planarity, "prism planarity", 3},
        {quorvane_mesh_compute_statistics_pyramid_equiangle_skew, "pyramid equiangle skew", 3},
        {quorvane_mesh_compute_statistics_pyramid_planarity, "pyramid planarity", 3},
        {quorvane_mesh_compute_statistics_tetrahedron_diedral_equiangle_skew, "tetrahedron diedral equiangle skew", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.report(mesh), 0);
        const std::vector<std::string> got = texts();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].rfind(std::string("  ") + c.title + ":\n     min         : ", 0), 0u);
        EXPECT_NE(got[0].find("     sample size : " + std::to_string(c.sample_size) + "\n"), std::string::npos);
        // These reports carry no sum line, unlike the area in the last test.
        EXPECT_EQ(got[0].find("     sum "), std::string::npos);
        // The skew set: 0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.
        EXPECT_NE(got[1].find("[1.000e-01 , 2.500e-01[:"), std::string::npos);
        EXPECT_NE(got[1].find("[7.500e-01 , 9.000e-01[:"), std::string::npos);
    }
    // The tetrahedron angles: six values per element under their own title.
    EXPECT_EQ(quorvane_mesh_compute_statistics_tetrahedron_angles(mesh), 0);
    const std::vector<std::string> got = texts();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].rfind("  tetrahedron diedral angles:\n", 0), 0u);
    // Six angles for each of the 4 tetrahedra give 24 values.
    EXPECT_NE(got[0].find("     sample size : 24\n"), std::string::npos);
}

TEST_F(StatisticsExports, NoThresholdsForAMeasureWithoutDefaults) {
    // The area: its sum, no histogram; the aspect ratio: its default ratio set.
    EXPECT_EQ(quorvane_mesh_compute_statistics_triangle_area_with_custom_histogram(mesh, 0, nullptr), 0);
    std::vector<std::string> got = texts();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("  triangle area:\n", 0), 0u);
    EXPECT_NE(got[0].find("     sum         : "), std::string::npos);
    // The same arguments as for the area, a count of 0 and NULL, now bring a second message:
    // whether a histogram appears depends on whether the measure has a default set.
    EXPECT_EQ(quorvane_mesh_compute_statistics_triangle_aspect_ratio_with_custom_histogram(mesh, 0, nullptr), 0);
    got = texts();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("        [1.000e+00 , 1.500e+00[:  "), std::string::npos);
}

}  // namespace
