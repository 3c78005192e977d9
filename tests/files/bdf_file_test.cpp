// Nastran bulk data: the large-field cards written byte for byte, a round
// trip through the reader, the free-field reading rules and the failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files/mesh_roundtrip_fixture.h"
#include "quorvane.h"
#include "support/alloc_sweep.h"

using namespace mesh_files_test;

namespace {

// Tests the Nastran bulk data writer and reader through real scratch files. Writer tests build a
// mesh in memory, pass it to write_bdf and compare the text and status they get back. Reader tests
// hand literal text to read_bdf_text, which copies the resulting mesh into a read_result before
// deleting it, so the checks need no live mesh. The round trip joins both halves, and the failure
// tests swap in failing getters, use bad paths or make allocations fail.
struct read_result {
    bool ok = false;
    std::vector<std::array<double, 3>> vertices;
    // Indexed by element kind; the tests below rely on 0 being edges, 1 triangles and 6 prisms.
    std::array<std::vector<element_snapshot>, 7> kinds;
};

// Gives ok = false when the reader returns null, which keeps a refused file apart from a mesh that
// is merely empty.
read_result read_bdf_text(const std::string& text) {
    const std::string path = scratch_path("in.bdf");
    write_text(path, text);
    logged_context ctx;
    read_result r;
    quorvane_mesh* m = quorvane_mesh_new_read_bdf(ctx.context, path.c_str());
    // Removed before the checks, so the early return for a refused file leaves nothing behind.
    std::remove(path.c_str());
    // Holds for refused files as well: a parse failure shows only as a null mesh, with no message
    // in the log.
    EXPECT_TRUE(ctx.log.messages.empty()) << ctx.dump();
    if (!m) return r;
    r.ok = true;
    const mesh_snapshot s = snapshot(m);
    for (const auto& v : s.vertices) {
        // The vertex tag is checked here because read_result keeps only the coordinates.
        EXPECT_EQ(v.tag, 0);
        r.vertices.push_back(v.xyz);
    }
    r.kinds = s.kinds;
    quorvane_mesh_delete(m);
    return r;
}

// The text is read back whatever the status, so after a failure it may be partial or empty;
// callers must look at the status. The mesh stays with the caller.
std::string write_bdf(quorvane_mesh* m, int* status) {
    const std::string path = scratch_path("out.bdf");
    *status = quorvane_mesh_write_bdf(m, path.c_str());
    const std::string text = read_text(path);
    std::remove(path.c_str());
    return text;
}

// Eight vertices are enough for one hexahedron; the single triangle uses the first three and has
// tag 12. Ids are 1-based, and each count is set before the items it covers.
quorvane_mesh* small_mesh(quorvane_context* ctx) {
    quorvane_mesh* m = quorvane_mesh_new_in_memory(ctx);
    quorvane_mesh_set_vertex_count(m, 8);
    for (int i = 1; i <= 8; ++i) {
        // Mixes a negative, a tiny and a large value among plain ones: vertex 2 is (-1.5, 0, 1),
        // vertex 3 is (0.75, 1e-7, 1) and vertex 4 is (1, 0, 12345.678).
        const double c[3] = {i == 2 ? -1.5 : 0.25 * i, i == 3 ? 1e-7 : 0.0, i == 4 ? 12345.678 : 1.0};
        quorvane_mesh_set_vertex_coordinates(m, i, c);
    }
    quorvane_mesh_set_triangle_count(m, 1);
    const int tri[3] = {1, 2, 3}, tag = 12;
    quorvane_mesh_set_triangle_vertices(m, 1, tri);
    quorvane_mesh_set_triangle_tag(m, 1, &tag);
    return m;
}

TEST(BdfWriter, WritesLargeFieldCardsByteForByte) {
    logged_context ctx;
    quorvane_mesh* m = small_mesh(ctx.context);
    // Cuts the mesh down to the vertices the triangle uses, which keeps the expected text short.
    quorvane_mesh_set_vertex_count(m, 3);
    int st = 1;
    const std::string text = write_bdf(m, &st);
    EXPECT_EQ(st, 0);
    // A line is an 8-column name field, four 16-column fields and a continuation mark in column
    // 73. GRID* holds id, coordinate system 0, x and y, with z on the next line; CTRIA3* holds id,
    // tag and the vertices. The mark is padded to 8 columns on element cards but not on GRID*, so
    // trailing blanks matter here.
    EXPECT_EQ(text,
              "BEGIN BULK\n"
              "GRID*                  1               0  2.50000000E-01  0.00000000E+00*\n"
              "*         1.00000000E+00\n"
              "GRID*                  2               0 -1.50000000E+00  0.00000000E+00*\n"
              "*         1.00000000E+00\n"
              "GRID*                  3               0  7.50000000E-01  1.00000000E-07*\n"
              "*         1.00000000E+00\n"
              "CTRIA3*                1              12               1               2*       \n"
              "*                      3\n"
              "$\nENDDATA\n");
    EXPECT_TRUE(ctx.log.messages.empty());
}

TEST(BdfWriter, HexahedronTakesFourLinesAndIdsRunOverAllCards) {
    logged_context ctx;
    quorvane_mesh* m = small_mesh(ctx.context);
    // Without the triangle the edge is element 1 and the hexahedron element 2, which shows that
    // numbering does not restart for each kind.
    quorvane_mesh_set_triangle_count(m, 0);
    quorvane_mesh_set_edge_count(m, 1);
    const int edge[2] = {7, 8}, hex[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    quorvane_mesh_set_edge_vertices(m, 1, edge);
    quorvane_mesh_set_hexahedron_count(m, 1);
    quorvane_mesh_set_hexahedron_vertices(m, 1, hex);
    const int tag = 40;
    quorvane_mesh_set_hexahedron_tag(m, 1, &tag);
    int st = 1;
    const std::string text = write_bdf(m, &st);
    ASSERT_EQ(st, 0);
    const size_t cards = text.find("CBAR*");
    // Stops here if the card is absent, since substr would throw on npos.
    ASSERT_NE(cards, std::string::npos);
    // Id, tag and eight vertices make ten fields, laid out 4 + 4 + 2. The third line is filled up
    // with two blank fields and still carries a mark, so an empty fourth line follows. The edge
    // was given no tag and is written with 0.
    EXPECT_EQ(text.substr(cards),
              "CBAR*                  1               0               7               8*       \n"
              "*       \n"
              "CHEXA*                 2              40               1               2*       \n"
              "*                      3               4               5               6*       \n"
              "*                      7               8                                *       \n"
              "*       \n"
              "$\nENDDATA\n");
}

TEST(BdfFile, RoundTripKeepsVerticesElementsAndTagsButNotEdges) {
    logged_context ctx;
    quorvane_mesh* m = make_full_mesh(ctx.context, 3);
    const mesh_snapshot before = snapshot(m);
    int st = 1;
    const std::string text = write_bdf(m, &st);
    ASSERT_EQ(st, 0);
    const read_result r = read_bdf_text(text);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.vertices.size(), before.vertices.size());
    // Exact equality works only while the fixture's coordinates survive the nine significant
    // digits the writer prints.
    for (size_t i = 0; i < r.vertices.size(); ++i) EXPECT_EQ(r.vertices[i], before.vertices[i].xyz);
    // The writer puts edges out as CBAR*, a form the reader passes over; only the short CBAR is
    // read.
    EXPECT_TRUE(r.kinds[0].empty());
    for (int k = 1; k < 7; ++k) {
        ASSERT_EQ(r.kinds[k].size(), before.kinds[k].size()) << k;
        for (size_t i = 0; i < r.kinds[k].size(); ++i) {
            EXPECT_EQ(r.kinds[k][i].vertices, before.kinds[k][i].vertices);
            EXPECT_EQ(r.kinds[k][i].tag, before.kinds[k][i].tag);
        }
    }
}

TEST(BdfReader, FreeFieldRules) {
    struct row {
        const char* name;
        std::string text;
        std::vector<std::array<double, 3>> vertices;
        std::vector<int> triangle;  // vertices then tag of triangle 1, empty for none
        int prisms;
    };
    const std::string tri = "CTRIA3,7,12,1,2,2\n";
    // The field after a GRID id is taken as a coordinate system only if it is 0 on every card;
    // otherwise it is x. Thus "GRID 1 0 1 2 3" gives (1, 2, 3) alone, but (0, 1, 2) once another
    // card has 0.5 there. Empty fields are skipped, not counted as 0, and surplus fields are
    // ignored. Integers follow C prefixes, so 012 is 10 and 0x1F is 31. An element's own id is not
    // kept: card 7 becomes triangle 1.
    const row rows[] = {
        {"coordinate system 0 on every card", "GRID,1,0,1.,2.,3.\nGRID,2,0,4,5,6\n" + tri,
         {{1, 2, 3}, {4, 5, 6}}, {1, 2, 2, 12}, 0},
        {"an empty system field clears the flag", "GRID,1,,1.,2.,3.\nGRID,2,0,0,5,6\n" + tri,
         {{1, 2, 3}, {0, 0, 5}}, {1, 2, 2, 12}, 0},
        {"one card with 0.5 clears it", "GRID 1 0 1 2 3\nGRID 2 0.5 5 6\n" + tri,
         {{0, 1, 2}, {0.5, 5, 6}}, {1, 2, 2, 12}, 0},
        {"octal and hexadecimal integers", "GRID 1 0 0 0 0\nGRID 2 0 1 0 0\nGRID 3 0 0 1 0\n"
                                           "CTRIA3 7 012 1 0x2 03\n",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {1, 2, 3, 10}, 0},
        {"hexadecimal tag", "GRID 1 0 0 0 0\nCTRIA3 7 0x1F 1 1 1\n", {{0, 0, 0}}, {1, 1, 1, 31}, 0},
        {"lower case and a tab are no cards",
         "GRID 1 0 0 0 0\ngrid 2 0 1 1 1\nGRID\t3 0 1 1 1\nCTRIA3 7 1 1 1 1\n", {{0, 0, 0}}, {1, 1, 1, 1}, 0},
        {"three prisms", "GRID 1 0 0 0 0\n" + std::string(3, ' ') + "CPENTA 1 2 1 1 1 1 1 1\n"
                         "CPENTA 2 2 1 1 1 1 1 1\nCPENTA 3 2 1 1 1 1 1 1\n",
         {{0, 0, 0}}, {}, 3},
        {"both card forms share one numbering",
         "GRID 1 0 1 2 3\nGRID*  2  0  4  5*\n*  6\nGRID 3 0 7 8 9\nCTRIA3* 1 5 1 2\n* 3\n",
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {1, 2, 3, 5}, 0},
        {"cards after ENDDATA are not read", "GRID 1 0 1 2 3\nENDDATA\nGRID 2 0 4 5 6\n", {{1, 2, 3}}, {}, 0},
        {"no ENDDATA: what is there", "GRID 1 0 1 2 3", {{1, 2, 3}}, {}, 0},
        {"a real ends before the continuation marker", "GRID* 1 0 1.5 2.5*\n* 3.5\n", {{1.5, 2.5, 3.5}}, {}, 0},
        {"a comment longer than the line buffer is one line",
         "GRID 1 0 1 2 3\n$" + std::string(1100, 'x') + " GRID 2 0 4 5 6\n", {{1, 2, 3}}, {}, 0},
        {"CBAR* is not read", "GRID 1 0 1 2 3\nCBAR* 1 0 1 1\n*\nCBAR 2 3 1 1\n", {{1, 2, 3}}, {}, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const read_result got = read_bdf_text(r.text);
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.vertices, r.vertices);
        if (r.triangle.empty()) {
            EXPECT_TRUE(got.kinds[1].empty());
        } else {
            ASSERT_EQ(got.kinds[1].size(), 1u);
            // The last entry is the tag, so {1, 2, 2, 12} means vertices 1, 2, 2 and tag 12.
            EXPECT_EQ(got.kinds[1][0].vertices, std::vector<int>(r.triangle.begin(), r.triangle.end() - 1));
            EXPECT_EQ(got.kinds[1][0].tag, r.triangle.back());
        }
        EXPECT_EQ(got.kinds[6].size(), static_cast<size_t>(r.prisms));
    }
    // Kept out of the table, which has no column for edges. The field after the id is the tag,
    // here 4.
    const read_result edges = read_bdf_text("GRID 1 0 1 2 3\nCBAR 9 4 1 1\n");
    ASSERT_EQ(edges.kinds[0].size(), 1u);
    EXPECT_EQ(edges.kinds[0][0].tag, 4);
}

TEST(BdfReader, RefusesWhatItCannotReadAsMeant) {
    // Two rows need care. "GRID,1,0,2,3" has 0 on its only card, so the 0 goes to the coordinate
    // system and just two coordinates remain. 4294967297 is 2^32 + 1 and would become a plausible
    // tag of 1 if it were cut to 32 bits, so the range must be checked before narrowing.
    const std::pair<const char*, std::string> rows[] = {
        {"a text field", "GRID 1 0 1 two 3\n"},
        {"a missing field", "GRID 1 0 1 2\n"},
        {"x = 0 everywhere takes x for the system", "GRID,1,0,2,3\n"},
        {"an id that is not the card's number", "GRID 2 0 1 2 3\n"},
        {"a grid point beyond the vertices", "GRID 1 0 1 2 3\nCTRIA3 1 1 1 1 2\n"},
        {"a grid point of 0", "GRID 1 0 1 2 3\nCTRIA3 1 1 1 1 0\n"},
        {"an integer beyond int", "GRID 1 0 1 2 3\nCTRIA3 1 4294967297 1 1 1\n"},
        {"a continuation missing at the end", "GRID* 1 0 1 2\n"},
    };
    for (const auto& [name, text] : rows) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(read_bdf_text(text).ok);
    }
}

TEST(BdfReader, UnopenableFilePrintsItsLineAndGivesNull) {
    logged_context ctx;
    // This failure is printed to standard output, not sent to the context's log, so capture has to
    // start before the call.
    testing::internal::CaptureStdout();
    quorvane_mesh* m = quorvane_mesh_new_read_bdf(ctx.context, "/nonexistent/dir/x.bdf");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening bdf file for reading.\n");
    EXPECT_EQ(m, nullptr);
    EXPECT_TRUE(ctx.log.messages.empty());
}

// A failing getter of either value type.
template <class T>
int failing_item(int, T*, void*) {
    // Differs from the writer's general -1, so a test can tell whether the getter's own code was
    // passed on.
    return -3;
}

TEST(BdfWriter, FailuresAreReportedWithTheirCodes) {
    struct row {
        const char* name;
        void (*spoil)(quorvane_mesh*);
        // The status is the writer's return value, the code belongs to the logged message. A
        // coordinate failure returns -1, while a triangle failure returns the getter's -3.
        int status, code;
        const char* text;
    };
    const row rows[] = {
        {"vertex coordinates", [](quorvane_mesh* m) { quorvane_mesh_set_get_vertex_coordinates(m, failing_item<double>, nullptr); },
         -1, -2011, "quorvane_mesh_write_mesh : Error accessing given mesh vertices coordinates.\n"},
        {"triangle vertices", [](quorvane_mesh* m) { quorvane_mesh_set_get_triangle_vertices(m, failing_item<int>, nullptr); },
         -3, -2021, "quorvane_mesh_write_mesh : Error accessing given mesh triangles vertices.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh context for each row, so that the count of one message covers this row alone.
        logged_context ctx;
        quorvane_mesh* m = small_mesh(ctx.context);
        r.spoil(m);
        int st = 0;
        write_bdf(m, &st);
        EXPECT_EQ(st, r.status);
        ASSERT_EQ(ctx.log.messages.size(), 1u) << ctx.dump();
        EXPECT_TRUE(ctx.has(r.code, r.text)) << ctx.dump();
    }
    logged_context ctx;
    quorvane_mesh* m = small_mesh(ctx.context);
    quorvane_mesh_set_get_triangle_tag(m, failing_item<int>, nullptr);  // a failing tag is written 0
    int st = 1;
    // small_mesh set tag 12, so the 0 in this field comes from the failed getter.
    EXPECT_NE(write_bdf(m, &st).find("CTRIA3*                1               0"), std::string::npos);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(quorvane_mesh_write_bdf(m, "/nonexistent/dir/x.bdf"), -1);
    EXPECT_TRUE(ctx.has(-1000, "quorvane_mesh_write_mesh : Error opening bdf file for writing.\n"));
    // On Linux this device opens normally and refuses the data. Buffered output may report that
    // only at flush or close, so the writer has to check those too.
    EXPECT_EQ(quorvane_mesh_write_bdf(m, "/dev/full"), -1);  // the writes fail
    EXPECT_EQ(quorvane_mesh_write_bdf(nullptr, "x.bdf"), -1);
}

TEST(BdfReader, AllocationFailuresReleaseEverything) {
    logged_context ctx;
    quorvane_mesh* m = make_full_mesh(ctx.context, 3);
    const std::string path = scratch_path("sweep.bdf");
    ASSERT_EQ(quorvane_mesh_write_bdf(m, path.c_str()), 0);
    quorvane_mesh_delete(m);
    // The file is written beforehand, so only reading and deleting run under failing allocations.
    // The callback reports whether the read succeeded.
    qtest::alloc_failure_sweep_both([&] {
        quorvane_mesh* r = quorvane_mesh_new_read_bdf(ctx.context, path.c_str());
        // Also runs after a failed read, so deleting a null mesh must be harmless.
        quorvane_mesh_delete(r);
        return r != nullptr;
    });
    std::remove(path.c_str());
}

}  // namespace
