// The full statistics report, element counts, 2D ratio and the older short
// report: golden transcripts written independently (numpy, Python
// formatting), counts against meshio, argument refusals, the stop at the
// first failing measure, and allocation-failure sweeps.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorvane.h"
#include "statistics/statistics_driver.h"
#include "statistics_fixture.h"
#include "support/alloc_sweep.h"

namespace {

std::string data_path(const char* name) {
    return std::string(QUORVANE_SOURCE_DIR) + "/tests/statistics/data/" + name;
}

// Reads the bytes unchanged, without newline translation, because transcripts are compared
// exactly. A file that cannot be opened gives an empty string, which then shows up as a mismatch
// in the calling test.
std::string read_text(const char* name) {
    std::ifstream in(data_path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Drops the borders between messages, for checks where only the whole text matters and not how it
// was split.
std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += t;
    return out;
}

// A mesh read from the test data on a context that records its messages.
struct read_mesh {
    quorvane_context* context = quorvane_context_new();
    qtest::message_log log;
    quorvane_mesh* mesh = nullptr;

    explicit read_mesh(const char* name) {
        // The log is installed before reading, so messages of the reader land in it too. They are
        // cleared after the read, and take() therefore starts with the output of the statistics.
        log.install(context);
        // Null when reading fails. Each test asserts on this before it uses the mesh.
        mesh = quorvane_mesh_new_read_mesh(context, data_path(name).c_str());
        log.messages.clear();
    }
    // The body runs before the members are destroyed, so the log that receives messages still
    // exists while the context is deleted.
    ~read_mesh() { quorvane_context_delete(context); }
    // A copy would delete the same context a second time.
    read_mesh(const read_mesh&) = delete;
    read_mesh& operator=(const read_mesh&) = delete;

    // Joins the messages since the last call and empties the log, so consecutive calls return the
    // output of consecutive reports. Every message must carry code 0, which makes an error message
    // fail the test even when its text is not compared.
    std::string take() {
        std::string out;
        for (const auto& m : log.messages) {
            EXPECT_EQ(m.code, 0) << m.description;
            out += m.description;
        }
        log.messages.clear();
        return out;
    }
};

// One exact comparison covers wording, number format, spacing and the order of all blocks of the
// human form.
TEST(FullReport, HumanTranscriptMatchesTheIndependentOne) {
    read_mesh m("full_report.mesh");
    ASSERT_NE(m.mesh, nullptr);
    EXPECT_EQ(quorvane_mesh_compute_statistics(m.mesh), 0);
    EXPECT_EQ(m.take(), read_text("full_report.human"));
}

TEST(FullReport, MachineTranscriptMatchesAndValidAppendsTheTopology) {
    read_mesh m("full_report.mesh");
    ASSERT_NE(m.mesh, nullptr);
    EXPECT_EQ(quorvane::mesh_statistics_compute_all(m.mesh, "o"), 0);
    // Kept because the last check builds on it: the _valid report must equal this text followed
    // directly by the topological one.
    const std::string machine = m.take();
    EXPECT_EQ(machine, read_text("full_report.machine"));

    EXPECT_EQ(quorvane_mesh_compute_topological_statistics_valid(m.mesh, "o"), 0);
    const std::string topology = m.take();
    // Guards the last comparison, which would say nothing about appending if the topological text
    // were empty.
    ASSERT_NE(topology.find("VALID.o."), std::string::npos);
    EXPECT_EQ(quorvane_mesh_compute_statistics_valid(m.mesh, "o"), 0);
    EXPECT_EQ(m.take(), machine + topology);
}

// Counts of every kind read back by meshio from the same file.
TEST(ElementCounts, AgreeWithMeshioInBothForms) {
    // Nine integers in the order of the two tables below. The position is the only link between a
    // number and its kind.
    std::istringstream counts(read_text("full_report.counts"));
    std::vector<int> n(9);
    for (int& c : n) counts >> c;
    // The stream is in a failed state if the file is absent or holds fewer than nine numbers.
    ASSERT_TRUE(counts);
    // The keys mix singular and plural, as in triangle and tetrahedra, and are compared literally,
    // so they are not to be made uniform here.
    static const char* keys[] = {"vertex", "edge", "triangle", "quadrangle", "tetrahedra",
                                 "hexahedra", "pyramid", "prism", "subdomain"};
    static const char* words[] = {"vertices", "edges", "triangles", "quadrilaterals", "tetrahedra",
                                  "hexahedra", "pyramids", "prisms", "volume subdomains"};
    std::string machine, human;
    for (int i = 0; i < 9; ++i) {
        // Kinds with a count of 0 get no line in either form. A count of 3 hexahedra gives
        // "VALID.p.hexahedra.count = 3" and "  number of hexahedra : 3 ", the latter with a space
        // before the newline.
        if (n[i] <= 0) continue;
        machine += "VALID.p." + std::string(keys[i]) + ".count = " + std::to_string(n[i]) + "\n";
        human += "  number of " + std::string(words[i]) + " : " + std::to_string(n[i]) + " \n";
    }
    read_mesh m("full_report.mesh");
    ASSERT_NE(m.mesh, nullptr);
    EXPECT_EQ(quorvane_mesh_compute_statistics_element_count_valid(m.mesh, "p"), 0);
    EXPECT_EQ(m.take(), machine);
    EXPECT_EQ(quorvane_mesh_compute_statistics_element_count(m.mesh), 0);
    EXPECT_EQ(m.take(), human);
    // The _valid variant with a NULL prefix is the human form.
    EXPECT_EQ(quorvane_mesh_compute_statistics_element_count_valid(m.mesh, nullptr), 0);
    EXPECT_EQ(m.take(), human);

    char line[128];
    // Held as a double so that the divisions below are not integer divisions. n[2] and n[3] are
    // the triangles and quadrangles.
    const double total = n[2] + n[3];
    std::snprintf(line, sizeof line, "VALID.p.triangle.ratio = %e\nVALID.p.quadrangle.ratio = %e\n",
                  n[2] / total, n[3] / total);
    EXPECT_EQ(quorvane_mesh_compute_statistics_2D_element_ratio_valid(m.mesh, "p"), 0);
    EXPECT_EQ(m.take(), line);
    // No human wording exists for the ratio: the human form sends nothing.
    EXPECT_EQ(quorvane_mesh_compute_statistics_2D_element_ratio(m.mesh), 0);
    EXPECT_EQ(m.take(), "");
}

TEST(ElementCounts, RatioNeedsBothKindsAndSubdomainsAreCounted) {
    struct ratio_case {
        int triangles, quadrangles;
        std::string expected;
    };
    // 3 triangles and 1 quadrangle give 3 / 4 = 0.75 and 1 / 4 = 0.25. With one kind absent the
    // ratio prints nothing, yet the call still succeeds.
    const ratio_case cases[] = {
        {3, 1, "VALID.r.triangle.ratio = 7.500000e-01\nVALID.r.quadrangle.ratio = 2.500000e-01\n"},
        {1, 3, "VALID.r.triangle.ratio = 2.500000e-01\nVALID.r.quadrangle.ratio = 7.500000e-01\n"},
        {2, 0, ""},
        {0, 2, ""},
        {0, 0, ""},
    };
    for (const ratio_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.triangles) + " triangles, " + std::to_string(c.quadrangles) +
                     " quadrangles");
        qtest::statistics_mesh s;
        // Only the counts are set, with no vertices or connectivity, so the ratio has to come from
        // the counts alone.
        ASSERT_EQ(quorvane_mesh_set_triangle_count(s.mesh, c.triangles), 0);
        ASSERT_EQ(quorvane_mesh_set_quadrangle_count(s.mesh, c.quadrangles), 0);
        EXPECT_EQ(quorvane::mesh_statistics_2d_element_ratio(s.mesh, "r"), 0);
        EXPECT_EQ(joined(s.texts()), c.expected);
    }
    // Counts of 0 print nothing; a subdomain count prints its own words.
    qtest::statistics_mesh s;
    EXPECT_EQ(quorvane::mesh_statistics_element_count(s.mesh, nullptr), 0);
    EXPECT_EQ(quorvane::mesh_statistics_element_count(s.mesh, "p"), 0);
    EXPECT_TRUE(s.texts().empty());
    // Subdomains are set before prisms, while the expected lines have prisms first: the order of
    // the report is fixed and does not follow the calls.
    ASSERT_EQ(quorvane_mesh_set_subdomain_count(s.mesh, 2), 0);
    ASSERT_EQ(quorvane_mesh_set_prism_count(s.mesh, 5), 0);
    EXPECT_EQ(quorvane::mesh_statistics_element_count(s.mesh, nullptr), 0);
    EXPECT_EQ(quorvane::mesh_statistics_element_count(s.mesh, "p"), 0);
    EXPECT_EQ(s.texts(), (std::vector<std::string>{"  number of prisms : 5 \n",
                                                   "  number of volume subdomains : 2 \n",
                                                   "VALID.p.prism.count = 5\n",
                                                   "VALID.p.subdomain.count = 2\n"}));
}

// A mesh of triangles only: the triangle blocks and edge lengths, nothing of
// the other kinds, no ratio lines.
TEST(FullReport, TrianglesOnlyReportTheirOwnBlocks) {
    qtest::statistics_mesh s;
    // A unit square cut along the diagonal from vertex 2 to vertex 3 into two triangles.
    s.set_points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    s.set_elements(qtest::kind::triangle, {{1, 2, 3}, {2, 4, 3}});
    EXPECT_EQ(quorvane::mesh_statistics_compute_all(s.mesh, "t"), 0);
    std::vector<std::string> keys;
    for (const std::string& t : s.texts()) {
        // The prefix has 8 characters, so this finds the dot between the first two parts of the
        // key. The next line ends the key at the following dot or space: "VALID.t.vertex.count =
        // 4" becomes "vertex.count".
        const size_t dot = t.find('.', 8);  // after "VALID.t."
        keys.push_back(t.substr(8, t.find_first_of(". ", dot + 1) - 8));
    }
    // Merges only neighbouring repeats. A block that was interrupted and taken up again later
    // would appear twice and fail the comparison.
    std::vector<std::string> distinct;
    for (const std::string& k : keys)
        if (distinct.empty() || distinct.back() != k) distinct.push_back(k);
    EXPECT_EQ(distinct, (std::vector<std::string>{"vertex.count", "triangle.count", "triangle.aspect_ratio",
                                                  "triangle.angles", "triangle.equiangle_skew",
                                                  "triangle.area", "triangle_edges.length"}));
}

// Gives the older report, which has no prefix, the signature of the entry table in the next test.
// The prefix is ignored.
quorvane_status mesh_statistics_0(quorvane_mesh* mesh, const char*) {
    return quorvane_mesh_compute_statistics0(mesh);
}
quorvane_status full_human(quorvane_mesh* mesh, const char*) {
    return quorvane_mesh_compute_statistics(mesh);
}

TEST(FullReport, RefusedArgumentsSendNothing) {
    using entry = quorvane_status (*)(quorvane_mesh*, const char*);
    const entry entries[] = {full_human, quorvane_mesh_compute_statistics_valid, mesh_statistics_0,
                             quorvane::mesh_statistics_compute_all,
                             quorvane::mesh_statistics_element_count,
                             quorvane::mesh_statistics_2d_element_ratio};
    qtest::statistics_mesh s;
    s.set_points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    s.set_elements(qtest::kind::triangle, {{1, 2, 3}});
    // A mesh without a context. It has data to report but nowhere to send it, and each entry point
    // must answer -1.
    quorvane_mesh* orphan = quorvane_mesh_new_in_memory(nullptr);
    ASSERT_EQ(quorvane_mesh_set_triangle_count(orphan, 1), 0);
    for (entry e : entries) {
        EXPECT_EQ(e(nullptr, "p"), -1);
        EXPECT_EQ(e(orphan, "p"), -1);
    }
    // Only the full machine report refuses a NULL prefix.
    EXPECT_EQ(quorvane_mesh_compute_statistics_valid(s.mesh, nullptr), -1);
    // s is a valid mesh with a triangle, so silence here shows that the refusal came before any
    // output.
    EXPECT_TRUE(s.texts().empty());
    // No context holds this mesh, so it is deleted by itself, after the loop that uses it.
    quorvane_mesh_delete(orphan);
}

// Replaces a count getter of the mesh. The status -7 marks the failure; the count is still set, so
// that it is defined for a caller that goes on.
int failing_count(int* count, void*) {
    *count = 0;
    return -7;
}

// A failing hexahedron count stops the report at the hexahedron aspect ratio
// (counts read it as 0); the topological statistics, which read no
// hexahedra, still close the machine report and give its status.
TEST(FullReport, StopsAtTheFirstFailingMeasure) {
    read_mesh m("full_report.mesh");
    ASSERT_NE(m.mesh, nullptr);
    EXPECT_EQ(quorvane::mesh_statistics_compute_all(m.mesh, "o"), 0);
    // The complete report before the getter is replaced. The expected shortened report is cut from
    // it, so the test needs no second golden file.
    const std::string whole = m.take();
    const size_t stop = whole.find("VALID.o.hexahedron.aspect_ratio");
    ASSERT_NE(stop, std::string::npos);
    std::string before = whole.substr(0, stop);
    // Also removed, because the count lines treat a failed count as 0 and print nothing for 0,
    // while the report goes on past them.
    const std::string hexahedra = "VALID.o.hexahedra.count = 3\n";
    ASSERT_NE(before.find(hexahedra), std::string::npos);
    before.erase(before.find(hexahedra), hexahedra.size());

    ASSERT_EQ(quorvane_mesh_set_get_hexahedron_count(m.mesh, failing_count, nullptr), 0);
    // The -7 of the getter comes out as -1: the full report does not pass the status through.
    EXPECT_EQ(quorvane::mesh_statistics_compute_all(m.mesh, "o"), -1);
    EXPECT_EQ(m.take(), before);
    EXPECT_EQ(quorvane_mesh_compute_topological_statistics_valid(m.mesh, "o"), 0);
    const std::string topology = m.take();
    EXPECT_EQ(quorvane_mesh_compute_statistics_valid(m.mesh, "o"), 0);
    // Status 0 although the measures stopped early. The text is the shortened report followed by
    // the complete topological part.
    EXPECT_EQ(m.take(), before + topology);
    EXPECT_EQ(quorvane_mesh_compute_statistics(m.mesh), -1);
    // The count line says "hexahedra", which does not contain "hexahedron", so this search finds
    // measure blocks only.
    EXPECT_EQ(m.take().find("hexahedron"), std::string::npos);
}

// The average of 1, 2, 3 and 4 is 10 / 4 = 2.5. The variance is 30 / 4 - 2.5^2 = 1.25, so it
// divides by the number of elements, not by one less.
TEST(OlderReport, TrianglesWithAspectRatiosOneToFour) {
    read_mesh m("ratio_triangles.mesh");
    ASSERT_NE(m.mesh, nullptr);
    EXPECT_EQ(quorvane_mesh_compute_statistics0(m.mesh), 0);
    EXPECT_EQ(m.take(),
              "Mesh statistics : \n"
              "  number of vertices : 12 \n"
              "  number of triangles : 4 \n"
              "  triangle quality: \n"
              "    aspect ratio :  min/avg/max (var): 1.000e+00 / 2.500e+00 / 4.000e+00 (1.250e+00) \n"
              "                    worst triangle : 4 (10 11 12)\n");
}

// Tetrahedra only: the tetrahedron block alone; the inverted tetrahedron
// (aspect ratio +inf) comes first, so the average and variance read inf and
// it is the worst; the regular third one gives the minimum.
TEST(OlderReport, TetrahedraOnlyNameTheWorst) {
    qtest::statistics_mesh s;
    s.set_points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
    // Element 1 is element 2 with two vertices exchanged, which inverts it. Element 3 has six
    // edges of length sqrt 2 and is the regular one.
    s.set_elements(qtest::kind::tetrahedron, {{1, 3, 2, 4}, {1, 2, 3, 4}, {2, 3, 4, 5}});
    EXPECT_EQ(quorvane_mesh_compute_statistics0(s.mesh), 0);
    EXPECT_EQ(s.texts(), (std::vector<std::string>{
                             "Mesh statistics : \n", "  number of vertices : 5 \n",
                             "  number of tetrahedra : 3 \n", "  tetrahedron quality: \n",
                             "    aspect ratio :  min/avg/max (var): 1.000e+00 / inf / inf (inf) \n",
                             "                    worst tetrahedron : 1 (1 3 2 4)\n"}));
}

// A lost message (its own allocation failing) is not a failure of the
// report, so success may follow an injected failure; a failure must still be
// -1 (-5 from the topological statistics), with nothing leaked.
TEST(FullReportMemory, EveryFailedAllocationFailsCleanly) {
    // Read once, outside the sweeps, so that injected failures hit the report and not the reader.
    read_mesh m("full_report.mesh");
    ASSERT_NE(m.mesh, nullptr);
    int runs = qtest::alloc_failure_sweep([&] {
        const quorvane_status status = quorvane_mesh_compute_statistics(m.mesh);
        // Emptied in every run, so that messages do not pile up from one run to the next.
        m.log.messages.clear();
        EXPECT_TRUE(status == 0 || status == -1) << status;
        return status == 0;
    }, false, true);
    // More than one run means the sweep went on after its first one, so the check is not satisfied
    // by a single pass.
    EXPECT_GT(runs, 1);
    qtest::alloc_failure_sweep_both([&] {
        const quorvane_status status = quorvane::mesh_statistics_compute_all(m.mesh, "o");
        m.log.messages.clear();
        EXPECT_TRUE(status == 0 || status == -1) << status;
        return status == 0;
    }, true);
    qtest::alloc_failure_sweep_both([&] {
        const quorvane_status status = quorvane_mesh_compute_statistics_valid(m.mesh, "o");
        m.log.messages.clear();
        // Never -1 here, unlike the two sweeps above: this entry point returns the status of the
        // topological part that closes it, and that part reports lack of memory as -5.
        EXPECT_TRUE(status == 0 || status == -5) << status;
        return status == 0;
    }, true);
}

}  // namespace
