// Reports on a gmsh mesh and on a hand-made mesh of every kind against the
// expected reports of statistics_oracle.py (numpy statistics over values from
// numpy and VTK, edges walked in each kind's order), to printed precision;
// and the tetrahedron shape factor against VTK's aspect gamma.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quorvane.h"
#include "statistics/measures.h"
#include "support/message_log.h"

namespace {

// The path starts from the source directory macro, so it does not depend on where the test is run
// from.
std::string data_path(const char* name) { return std::string(QUORVANE_SOURCE_DIR) + "/tests/statistics/data/" + name; }

using routine = quorvane::statistics_routine;

// The first column becomes both the key text and the end of the function name. The variadic part
// swallows the other columns of the table.
#define QUORVANE_TEST_MEASURE_(name, ...) {#name, quorvane::mesh_statistics_##name},
#define QUORVANE_TEST_EDGES_(kind) {#kind "_edge_length", quorvane::mesh_statistics_##kind##_edge_length},
// The keys must match the names after "report " in the expected files, since that text is what
// selects the routine.
const std::map<std::string, routine> kRoutines = {
    QUORVANE_STATISTICS_MEASURES(QUORVANE_TEST_MEASURE_)
    QUORVANE_STATISTICS_EDGE_ROUTINES(QUORVANE_TEST_EDGES_)};
#undef QUORVANE_TEST_MEASURE_
#undef QUORVANE_TEST_EDGES_
#define QUORVANE_TEST_FACES_(kind, ratio) \
    {#kind "_face_element_validity", quorvane::mesh_statistics_##kind##_face_element_validity},
// Kept apart from the other map because these functions have another type: they take a mesh and a
// key but no thresholds.
const std::map<std::string, quorvane::statistics_count_routine> kFaceRoutines = {
    QUORVANE_STATISTICS_FACE_ROUTINES(QUORVANE_TEST_FACES_)};
#undef QUORVANE_TEST_FACES_

struct expected_report {
    std::string routine;
    std::vector<std::string> lines;
};

// Each block is a "report " line, whose name starts at character 7, then its lines, then "end".
// The file must open with a "report " line, since back() needs an entry. A file that cannot be
// opened gives an empty list, which the caller's count check catches.
std::vector<expected_report> read_expected(const std::string& path) {
    std::ifstream in(path);
    std::vector<expected_report> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("report ", 0) == 0)
            out.push_back({line.substr(7), {}});
        else if (line != "end")
            out.back().lines.push_back(line);
    }
    return out;
}

// Lines of the messages, without the blank pieces after their newlines.
std::vector<std::string> split(const std::vector<qtest::logged_message>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) {
        std::stringstream s(m.description);
        std::string piece;
        // A histogram message yields one piece per line, 27 for nine thresholds. A face-validity
        // message ends in a newline and a blank, and that blank is the piece dropped here.
        while (std::getline(s, piece))
            if (!piece.empty() && piece != " ") out.push_back(piece);
    }
    return out;
}

// Same key; the same value to the seven printed digits (integers exactly).
void expect_same_line(const std::string& got, const std::string& want) {
    const size_t a = got.find(" = "), b = want.find(" = ");
    // Face-validity lines have no space after the equals sign, so they are not split and must
    // match character for character.
    if (a == std::string::npos || b == std::string::npos) {
        EXPECT_EQ(got, want);
        return;
    }
    ASSERT_EQ(got.substr(0, a), want.substr(0, b));
    std::string x = got.substr(a + 3), y = want.substr(b + 3);
    // The sign of a NaN is the processor's (inf - inf gives a negative one).
    if (x == "-nan") x = "nan";
    // Text without an "e" or a point is an integer, "nan" or "inf". These are compared as text,
    // since EXPECT_NEAR fails for two NaN values.
    if (x.find_first_of("e.") == std::string::npos || x == y) {
        EXPECT_EQ(x, y) << got;
        return;
    }
    const double u = std::strtod(x.c_str(), nullptr), v = std::strtod(y.c_str(), nullptr);
    // The relative part allows a small difference in the last printed digit: for 3.8 it is 7.6e-6.
    // The absolute part keeps the tolerance above zero when the expected value is 0.
    EXPECT_NEAR(u, v, 2e-6 * std::fabs(v) + 1e-12) << got << " / " << want;
}

void check_against_oracle(const char* mesh_name, const char* expected_name, size_t reports) {
    quorvane_context* context = quorvane_context_new();
    qtest::message_log log;
    log.install(context);
    quorvane_mesh* mesh = quorvane_mesh_new_read_mesh(context, data_path(mesh_name).c_str());
    ASSERT_NE(mesh, nullptr);
    const std::vector<expected_report> expected = read_expected(data_path(expected_name));
    // The fixed number guards against an expected file that is missing or cut short, which would
    // otherwise check less and still pass.
    EXPECT_EQ(expected.size(), reports);
    for (const auto& report : expected) {
        SCOPED_TRACE(report.routine);
        // Drops the messages of reading the mesh and of the previous report.
        log.messages.clear();
        if (kFaceRoutines.count(report.routine)) {
            EXPECT_EQ(kFaceRoutines.at(report.routine)(mesh, "o"), 0);
        } else {
            // Checked first because at() throws for a name that is not in the map.
            ASSERT_EQ(kRoutines.count(report.routine), 1u);
            EXPECT_EQ(kRoutines.at(report.routine)(mesh, "o", 0, nullptr), 0);
        }
        const std::vector<std::string> got = split(log.messages);
        // The lengths must agree before the loop, which indexes both lists with the same i.
        ASSERT_EQ(got.size(), report.lines.size());
        for (size_t i = 0; i < got.size(); ++i) expect_same_line(got[i], report.lines[i]);
    }
    quorvane_context_delete(context);
}

TEST(StatisticsOracle, GmshTetrahedraWithBoundaryTriangles) {
    check_against_oracle("sphere_box.mesh", "sphere_box.expected", 17);
}

TEST(StatisticsOracle, HandMadeMeshOfEveryKind) {
    check_against_oracle("every_kind.mesh", "every_kind.expected", 37);
}

TEST(StatisticsOracle, TetrahedronShapeFactorIsTheReciprocalOfVtkGamma) {
    std::ifstream in(data_path("tet_gamma.txt"));
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    ASSERT_EQ(quorvane_mesh_set_vertex_count(mesh, 4), 0);
    ASSERT_EQ(quorvane_mesh_set_tetrahedron_count(mesh, 1), 0);
    const int tet[4] = {1, 2, 3, 4};
    // The element is set once. Each round below moves its four vertices and asks for the value
    // again.
    ASSERT_EQ(quorvane_mesh_set_tetrahedron_vertices(mesh, 1, tet), 0);
    int n = 0;
    double p[12], gamma;
    // Reading the first number doubles as the end test. The other 11 coordinates and the gamma
    // value complete the row.
    while (in >> p[0]) {
        for (int i = 1; i < 12; ++i) in >> p[i];
        in >> gamma;
        for (int i = 0; i < 4; ++i) ASSERT_EQ(quorvane_mesh_set_vertex_coordinates(mesh, i + 1, p + 3 * i), 0);
        double value = 0;
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_shape_factor(mesh, 1, &value), 0);
        EXPECT_NEAR(value, 1.0 / gamma, 1e-9) << "tetrahedron " << n + 1;
        ++n;
    }
    // Without this a missing data file would skip the loop and pass.
    EXPECT_EQ(n, 300);
    quorvane_context_delete(context);
}

}  // namespace
