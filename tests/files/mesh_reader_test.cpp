// The .mesh/.meshb reader on small hand-written files: forms of high-order
// elements, numbering, references, progress, and every way a file can be bad.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/mesh_roundtrip_fixture.h"
#include "quorvane.h"
#include "support/alloc_sweep.h"

using namespace mesh_files_test;

namespace {

// Feeds the mesh reader small texts built in the code and checks the mesh, the messages and the
// reported element form. Most tests go through read_text_mesh, which writes the text to a scratch
// file, reads it with a chosen policy and keeps a snapshot of the result in a read_result. The
// first half covers valid input and entries that are skipped. The second half covers files that
// must be refused, each with its code and message, and then failing allocations. The long blocks
// come from generators whose formulas the checks repeat.
const char* const kHeader3 = "MeshVersionFormatted 2\nDimension 3\n";

// A failed read leaves mesh null and snap empty, so tests check mesh before they look into snap.
struct read_result {
    logged_context ctx;
    quorvane_mesh* mesh = nullptr;
    mesh_snapshot snap;
    // The reader reports 5, 6 or 7 in these tests, so -1 shows that it wrote nothing.
    int form = -1;
};

// Writes text to a scratch .mesh file and reads it with the given policy.
void read_text_mesh(read_result& r, const std::string& text, int policy = 3,
                    const std::string& name = "f.mesh") {
    const std::string path = scratch_path(name);
    write_text(path, text);
    // The 2 is the number of key and value pairs that follow: key 10 takes the policy, key 11 the
    // address that receives the form.
    r.mesh = quorvane_mesh_new_read_mesh_extended(r.ctx.context, path.c_str(), 2, 10, policy, 11, &r.form);
    if (r.mesh) r.snap = snapshot(r.mesh);
    std::remove(path.c_str());
}

// The block holds six vertices with tags 1 to 6. Other tests rely on this: 6 is the last valid
// vertex number and 7 the first one out of range.
std::string four_vertices() {
    return "Vertices\n6\n0 0 0 1\n1 0 0 2\n0 1 0 3\n0 0 1 4\n1 1 0 5\n1 1 1 6\n";
}

TEST(MeshReader, ReadsHeaderOnlyFileAsEmptyMeshOfItsDimension) {
    read_result r;
    read_text_mesh(r, "MeshVersionFormatted 2\nDimension 2\nEnd\n");
    ASSERT_NE(r.mesh, nullptr) << r.ctx.dump();
    EXPECT_EQ(r.snap.dimension, 2);
    EXPECT_TRUE(r.snap.vertices.empty());
    // With no elements at all, the default policy 3 reports 5.
    EXPECT_EQ(r.form, 5);
    EXPECT_TRUE(r.ctx.log.messages.empty()) << r.ctx.dump();
}

TEST(MeshReader, MissingEndWarnsAndReadsEverything) {
    read_result r;
    read_text_mesh(r, std::string(kHeader3) + four_vertices() + "Triangles\n1\n1 2 3 9\n");
    ASSERT_NE(r.mesh, nullptr) << r.ctx.dump();
    EXPECT_TRUE(r.ctx.has(2101, "quorvane_mesh_new_read_mesh : Warning: missing END keyword in mesh file.\n"));
    // In kinds, index 0 holds edges, 1 triangles, 3 tetrahedra, 4 hexahedra, 5 pyramids and 6
    // prisms.
    ASSERT_EQ(r.snap.kinds[1].size(), 1u);
    EXPECT_EQ(r.snap.kinds[1][0].vertices, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(r.snap.kinds[1][0].tag, 9);
    EXPECT_EQ(r.snap.vertices[3].tag, 4);
}

TEST(MeshReader, TwoDimensionalFileHasZeroThirdComponents) {
    read_result r;
    read_text_mesh(r,
                   "MeshVersionFormatted 2\nDimension 2\nVertices\n2\n1.5 2.5 7\n3 4 8\n"
                   "Edges\n1\n1 2 3\nNormals\n1\n0.5 0.5\nNormalAtVertices\n1\n2 1\n"
                   "Tangents\n1\n1 0\nTangentAtEdgeVertices\n1\n1 2 1\nEnd\n");
    ASSERT_NE(r.mesh, nullptr) << r.ctx.dump();
    EXPECT_EQ(r.snap.vertices[0].xyz, (std::array<double, 3>{1.5, 2.5, 0}));
    // The line "2 1" gives normal 1 to vertex 2, so vertex 1 keeps a zero normal.
    EXPECT_EQ(r.snap.vertices[1].normal, (std::array<double, 3>{0.5, 0.5, 0}));
    EXPECT_EQ(r.snap.vertices[0].normal, (std::array<double, 3>{0, 0, 0}));
    // The line "1 2 1" means edge 1, second corner, tangent 1, and so it fills vectors[1].
    EXPECT_EQ(r.snap.kinds[0][0].vectors[1], (std::array<double, 3>{1, 0, 0}));
}

TEST(MeshReader, VersionOneRoundsCoordinatesToFloat) {
    read_result r;
    read_text_mesh(r, "MeshVersionFormatted 1\nDimension 3\nVertices\n1\n0.1 0.2 0.3 0\nEnd\n");
    ASSERT_NE(r.mesh, nullptr) << r.ctx.dump();
    EXPECT_EQ(r.snap.vertices[0].xyz[0], static_cast<double>(0.1f));
    // Guards the check above: it proves that 0.1 really lost digits and was not kept as a double.
    EXPECT_NE(r.snap.vertices[0].xyz[0], 0.1);
    EXPECT_EQ(r.snap.vertices[0].xyz[2], static_cast<double>(0.3f));
}

// Triangles stored in both forms: 1 linear line, 1 second-order line, and an
// extra-vertex line for the linear triangle.
std::string both_forms() {
    return std::string(kHeader3) + four_vertices() +
           "Triangles\n1\n1 2 3 7\n"
           "TrianglesP2\n1\n2 3 4 5 6 1 8\n"
           "ExtraVerticesAtTriangles\n1\n1 3 4 5 6\nEnd\n";
}

// With both forms in the file, policies 1 and 3 attach the extra vertices to the one linear
// triangle. Policies 2 and 4 leave that triangle plain, with code 0, and add the second-order line
// as a second triangle. The reported form tells the policies further apart: 5 for 1 and 3, 6 for
// 2, and 7 for 4.
TEST(MeshReader, PolicyChoosesTheFormPerKind) {
    struct row {
        int policy;
        size_t triangles;
        int first_code;
        int form;
    };
    // policy 3 with both forms present: extra-vertex form; 4: second-order.
    for (const row& w : {row{1, 1, 2003, 5}, row{2, 2, 0, 6}, row{3, 1, 2003, 5}, row{4, 2, 0, 7}}) {
        read_result r;
        read_text_mesh(r, both_forms(), w.policy);
        ASSERT_NE(r.mesh, nullptr) << "policy " << w.policy << r.ctx.dump();
        ASSERT_EQ(r.snap.kinds[1].size(), w.triangles) << "policy " << w.policy;
        // The last three digits of a code are the number of extra vertices: 2003 is a triangle
        // with 3, and 0 an element without any.
        EXPECT_EQ(r.snap.kinds[1][0].code, w.first_code) << "policy " << w.policy;
        EXPECT_EQ(r.form, w.form) << "policy " << w.policy;
        if (w.first_code) {
            EXPECT_EQ(r.snap.kinds[1][0].extra, (std::vector<int>{4, 5, 6}));
        }
        if (w.triangles == 2) {
            const element_snapshot& t = r.snap.kinds[1][1];
            // The line "2 3 4 5 6 1 8" splits into corners 2 3 4, extra vertices 5 6 1 and tag 8.
            EXPECT_EQ(t.vertices, (std::vector<int>{2, 3, 4}));
            EXPECT_EQ(t.code, 2003);
            EXPECT_EQ(t.extra, (std::vector<int>{5, 6, 1}));
            EXPECT_EQ(t.tag, 8);
        }
    }
}

TEST(MeshReader, FormReportForSecondOrderLinesOnly) {
    const std::string text = std::string(kHeader3) + four_vertices() + "TrianglesP2\n1\n1 2 3 4 5 6 0\nEnd\n";
    // Policy 3 reports 7 here but 5 when both forms are present, so it turns to second-order lines
    // when there is no extra-vertex line.
    for (auto [policy, form] : {std::pair{1, 5}, std::pair{2, 6}, std::pair{3, 7}, std::pair{4, 7}}) {
        read_result r;
        read_text_mesh(r, text, policy);
        ASSERT_NE(r.mesh, nullptr) << r.ctx.dump();
        EXPECT_EQ(r.form, form) << "policy " << policy;
        // Policy 1 ignores second-order lines, so here the mesh has no triangles at all.
        EXPECT_EQ(r.snap.kinds[1].size(), policy == 1 ? 0u : 1u);
    }
}

TEST(MeshReader, PolicyTwoDropsExtraVertexLines) {
    read_result r;
    read_text_mesh(r,
                   std::string(kHeader3) + four_vertices() +
                       "Triangles\n1\n1 2 3 0\nExtraVerticesAtTriangles\n1\n1 3 4 5 6\nEnd\n",
                   2);
    ASSERT_NE(r.mesh, nullptr);
    EXPECT_EQ(r.snap.kinds[1][0].code, 0);
    // The form is 6 although the file has no second-order line, so here it follows from the
    // policy.
    EXPECT_EQ(r.form, 6);
}

TEST(MeshReader, SecondOrderElementsFollowLinearOnesAndKeepTheirFlags) {
    read_result r;
    read_text_mesh(r, std::string(kHeader3) + four_vertices() +
                          "Triangles\n3\n1 2 3 1\n1 2 4 2\n1 3 4 3\n"
                          "TrianglesP2\n2\n2 3 4 5 6 1 4\n1 2 5 3 4 6 5\n"
                          "RequiredTriangles\n3\n2\n4\n6\nEnd\n");
    ASSERT_NE(r.mesh, nullptr) << r.ctx.dump();
    ASSERT_EQ(r.snap.kinds[1].size(), 5u);
    EXPECT_EQ(r.snap.kinds[1][3].tag, 4);
    // The second TrianglesP2 line "1 2 5 3 4 6 5" comes after the three linear triangles, at index
    // 4, with corners 1 2 5, extra vertices 3 4 6 and tag 5.
    EXPECT_EQ(r.snap.kinds[1][4].vertices, (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(r.snap.kinds[1][4].extra, (std::vector<int>{3, 4, 6}));
    // A flag names the element by its place in the file: triangle 4 is the
    // first second-order line; 6 names nothing and is skipped.
    std::vector<int> required;
    for (const auto& t : r.snap.kinds[1]) required.push_back(t.required);
    EXPECT_EQ(required, (std::vector<int>{0, 1, 0, 1, 0}));
}

TEST(MeshReader, ExtraVertexListEndsAtZeroAndKeepsTheFixedCount) {
    read_result r;
    read_text_mesh(r, std::string(kHeader3) + four_vertices() +
                          "Edges\n2\n1 2 0\n2 3 0\n"
                          "Triangles\n2\n1 2 3 0\n2 3 4 0\n"
                          "ExtraVerticesAtTriangles\n2\n1 3 5 0 6\n2 5 4 5 6 1 2\nEnd\n");
    ASSERT_NE(r.mesh, nullptr) << r.ctx.dump();
    EXPECT_EQ(r.snap.kinds[1][0].code, 2003);
    // The line "1 3 5 0 6" announces three vertices for triangle 1. The 0 ends the list after 5,
    // the 6 behind it is dropped, and the free places are filled with 0.
    EXPECT_EQ(r.snap.kinds[1][0].extra, (std::vector<int>{5, 0, 0}));
    // Five vertices are announced for triangle 2, but a triangle keeps only the first three.
    EXPECT_EQ(r.snap.kinds[1][1].extra, (std::vector<int>{4, 5, 6}));
}

TEST(MeshReader, ReadsHighOrderVolumeKindsInBothForms) {
    std::string hex_q2 = "HexahedraQ2\n1\n";
    // 27 vertex numbers running 1 to 6 over and over: the first 8 are the corners and the other 19
    // the extra vertices. Position 8 gives 8 % 6 + 1 = 3, the first extra vertex checked below.
    for (int k = 0; k < 27; ++k) hex_q2 += std::to_string(k % 6 + 1) + " ";
    hex_q2 += "33\n";
    read_result r;
    read_text_mesh(r, std::string(kHeader3) + four_vertices() + "Prisms\n1\n1 2 3 4 5 6 3\n" +
                          "ExtraVerticesAtPrisms\n1\n1 12 1 2 3 4 5 6 1 2 3 4 5 6\n" + hex_q2 +
                          "PyramidsP2\n1\n1 2 3 4 5 6 5 4 3 2 1 2 3 4 9\nEnd\n");
    ASSERT_NE(r.mesh, nullptr) << r.ctx.dump();
    ASSERT_EQ(r.snap.kinds[4].size(), 1u);
    EXPECT_EQ(r.snap.kinds[4][0].code, 5019);
    EXPECT_EQ(r.snap.kinds[4][0].extra.size(), 19u);
    EXPECT_EQ(r.snap.kinds[4][0].extra[0], 3);
    EXPECT_EQ(r.snap.kinds[4][0].tag, 33);
    ASSERT_EQ(r.snap.kinds[5].size(), 1u);
    EXPECT_EQ(r.snap.kinds[5][0].code, 7009);
    // The 15 numbers of the line are 5 corners, 9 extra vertices and the tag 9.
    EXPECT_EQ(r.snap.kinds[5][0].extra, (std::vector<int>{6, 5, 4, 3, 2, 1, 2, 3, 4}));
    ASSERT_EQ(r.snap.kinds[6].size(), 1u);
    EXPECT_EQ(r.snap.kinds[6][0].code, 6012);
    EXPECT_EQ(r.snap.kinds[6][0].extra.size(), 12u);
    // One kind taken from second-order lines is enough for 7, although the prism here came from
    // the extra-vertex form.
    EXPECT_EQ(r.form, 7);
}

// Each list mixes valid entries with ones just outside the range. The bad ones must be skipped
// without failing the read and without touching a neighbouring element.
TEST(MeshReader, ReferenceLinesOutsideTheirRangesAreSkipped) {
    read_result r;
    read_text_mesh(r, std::string(kHeader3) + four_vertices() +
                          "Edges\n2\n1 2 0\n2 3 0\nTriangles\n1\n1 2 3 0\n"
                          "RequiredVertices\n3\n0\n2\n7\nCorners\n2\n6\n-1\nRidges\n2\n2\n3\n"
                          "Normals\n2\n1 0 0\n0 1 0\n"
                          "NormalAtVertices\n3\n1 0\n2 3\n3 2\n"
                          "NormalAtTriangleVertices\n3\n1 4 1\n1 2 1\n2 1 1\n"
                          "Tangents\n1\n0 0 1\nTangentAtEdgeVertices\n3\n1 3 1\n2 1 1\n2 2 2\nEnd\n");
    ASSERT_NE(r.mesh, nullptr) << r.ctx.dump();
    // Of the entries 0, 2 and 7, only 2 names one of the six vertices.
    EXPECT_EQ(r.snap.vertices[1].required, 1);
    EXPECT_EQ(r.snap.vertices[0].required + r.snap.vertices[2].required, 0);
    EXPECT_EQ(r.snap.vertices[5].corner, 1);
    EXPECT_EQ(r.snap.kinds[0][1].ridge, 1);
    EXPECT_EQ(r.snap.kinds[0][0].ridge, 0);
    EXPECT_EQ(r.snap.vertices[0].normal, (std::array<double, 3>{0, 0, 0}));
    // "2 3" asks for normal 3 where only two exist, and "1 0" asks for normal 0, so vertices 1 and
    // 2 keep zero normals. Only "3 2" is applied.
    EXPECT_EQ(r.snap.vertices[1].normal, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(r.snap.vertices[2].normal, (std::array<double, 3>{0, 1, 0}));
    // The second number is a corner position, not a vertex number. "1 2 1" fills corner 2, while
    // "1 4 1" names a fourth corner and "2 1 1" a second triangle, and both are skipped.
    EXPECT_EQ(r.snap.kinds[1][0].vectors[1], (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(r.snap.kinds[1][0].vectors[0], (std::array<double, 3>{0, 0, 0}));
    // "2 1 1" gives tangent 1 to the first corner of edge 2. "2 2 2" asks for a missing tangent 2,
    // so the second corner stays zero.
    EXPECT_EQ(r.snap.kinds[0][1].vectors[0], (std::array<double, 3>{0, 0, 1}));
    EXPECT_EQ(r.snap.kinds[0][1].vectors[1], (std::array<double, 3>{0, 0, 0}));
}

TEST(MeshReader, SubdomainSeedsMapKindAndSign) {
    read_result r;
    read_text_mesh(r, std::string(kHeader3) + four_vertices() +
                          "SubDomainFromGeom\n3\n3 1 -7 4\n2 2 5 6\n9 3 0 8\nEnd\n");
    ASSERT_NE(r.mesh, nullptr) << r.ctx.dump();
    // The line "3 1 -7 4" becomes tag 4, kind 2000, element 1 and sign -1: only the sign of the
    // third number is kept. Kind 2 maps to 1000, and the unknown kind 9 to 0 without an error.
    EXPECT_EQ(r.snap.subdomains, (std::vector<subdomain_snapshot>{
                                     {4, 2000, 1, -1}, {6, 1000, 2, 1}, {8, 0, 3, 0}}));
}

TEST(MeshReader, LongCompositeTagLineIsReadInASecondPass) {
    std::string line = "100 25";
    for (int k = 1; k <= 25; ++k) line.append(" ").append(std::to_string(k));
    read_result r;
    read_text_mesh(r, std::string(kHeader3) + four_vertices() + "Composite_Tags\n2\n" + line +
                          "\n200 2 1 2\nEnd\n");
    ASSERT_NE(r.mesh, nullptr) << r.ctx.dump();
    ASSERT_EQ(r.snap.composites.size(), 2u);
    EXPECT_EQ(r.snap.composites[0].first, 100);
    EXPECT_EQ(r.snap.composites[0].second.size(), 25u);
    // The short line after the long one shows that reading goes on at the right place once the 25
    // tags are in.
    EXPECT_EQ(r.snap.composites[1], (std::pair<int, std::vector<int>>{200, {1, 2}}));
    // Existing tags of the mesh become base tags of its tag system.
    quorvane_tag_system* tags = nullptr;
    quorvane_mesh_get_tag_system(r.mesh, &tags);
    EXPECT_EQ(quorvane_tag_system_is_base_tag_present(tags, 6), 0);
}

// Key 22 turns the reports on. Without it, the same file must give no message with code 9011.
TEST(MeshReader, ProgressMessagesOnlyWithTheProgressOption) {
    std::string text = std::string(kHeader3) + "Vertices\n250\n";
    for (int i = 0; i < 250; ++i) text += std::to_string(i) + " 0 0 0\n";
    text += "Triangles\n100\n";
    for (int i = 0; i < 100; ++i) text += "1 2 3 0\n";
    text += "End\n";
    const std::string path = scratch_path("p.mesh");
    write_text(path, text);
    {
        logged_context ctx;
        quorvane_mesh* m = quorvane_mesh_new_read_mesh(ctx.context, path.c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(ctx.count_code(9011), 0);
    }
    logged_context ctx;
    quorvane_mesh* m = quorvane_mesh_new_read_mesh_extended(ctx.context, path.c_str(), 1, 22, -1);
    ASSERT_NE(m, nullptr);
    // Flags -1 force the start, the end of each group that has lines and the
    // final report; the others (flags 0, every 100th line) only pass the
    // tracker's 100 % step at triangle 100. The total is 350 lines: the
    // vertices end at 2 + 98 x 250 / 350 = 72 %.
    std::vector<std::pair<std::string, double>> reports;
    // Every logged message must be a progress report, so a stray warning fails here too. The first
    // of its two numbers is the percentage.
    for (const auto& msg : ctx.log.messages) {
        ASSERT_EQ(msg.code, 9011);
        ASSERT_EQ(msg.reals.size(), 2u);
        // Only the text before " : " is kept, because the rest contains a time estimate that
        // changes from run to run.
        reports.emplace_back(msg.description.substr(0, msg.description.find(" : ")), msg.reals[0]);
    }
    const std::vector<std::pair<std::string, double>> expected = {
        {"reading mesh progression (++)", 0.0},
        {"reading mesh progression (Ve)", 72.0},
        {"reading mesh progression (Em)", 100.0},
        {"reading mesh progression (Em)", 100.0},
        {"reading mesh progression (--)", 100.0}};
    EXPECT_EQ(reports, expected) << ctx.dump();
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(ctx.log.messages[1].description.rfind("reading mesh progression (Ve) : 72.00% (estimated", 0), 0u);
    std::remove(path.c_str());
}

// The list is a C variable argument list, so the type of an unknown key's value is not known and
// the entries behind it cannot be reached reliably.
TEST(MeshReader, UnknownOptionKeyEndsTheList) {
    read_result r;
    const std::string path = scratch_path("o.mesh");
    write_text(path, both_forms());
    int form = -1;
    quorvane_mesh* m =
        quorvane_mesh_new_read_mesh_extended(r.ctx.context, path.c_str(), 2, 99, 4, 11, &form);
    ASSERT_NE(m, nullptr);
    // Key 11 stands behind the unknown 99 and is not processed, yet the mesh is still read.
    EXPECT_EQ(form, -1);
    // A key given twice keeps its last value.
    m = quorvane_mesh_new_read_mesh_extended(r.ctx.context, path.c_str(), 3, 10, 1, 10, 4, 11, &form);
    ASSERT_NE(m, nullptr);
    // Policy 1 would report 5 for this text; 7 shows that the later policy 4 was used.
    EXPECT_EQ(form, 7);
    std::remove(path.c_str());
}

// ---- Malformed files -------------------------------------------------------

struct bad_file {
    const char* what;
    std::string text;
    int code;
    const char* message;
};

// Tetrahedra over the six vertices, far more than one chunk of lines, with
// vertex `value` in place of the last vertex of line `bad` (from 1; 0 for
// none).
std::string many_tetrahedra(int count, int bad, int value) {
    std::string text = "Tetrahedra\n" + std::to_string(count) + "\n";
    for (int i = 1; i <= count; ++i)
        text += "1 " + std::to_string(2 + i % 5) + " 3 " +
                (i == bad ? std::to_string(value) : std::to_string(1 + i % 6)) + " " +
                std::to_string(i % 4) + "\n";
    return text + "End\n";
}

// Vertices far more than one chunk of lines, of the given dimension, with
// "nan" in place of the first coordinate of line `bad` (from 1; 0 for none):
// vertex i at (i / 4, -i, i / 8) and tag i % 7.
std::string many_vertices(int count, int dimension, int bad) {
    // std::to_string prints six decimals. Quarters and eighths need at most three, so the text
    // holds these coordinates exactly.
    std::string text = "Vertices\n" + std::to_string(count) + "\n";
    char line[96];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(line, sizeof line, "%s %d ", i == bad ? "nan" : std::to_string(i / 4.0).c_str(), -i);
        text += line;
        // A 2D line has only two coordinates before the tag.
        if (dimension == 3) text += std::to_string(i / 8.0) + " ";
        text += std::to_string(i % 7) + "\n";
    }
    return text;
}

std::vector<bad_file> bad_files() {
    const std::string h = kHeader3;
    const std::string v = four_vertices();
    // The code tells where reading stopped: -1000 while opening, -2010 for a NaN coordinate, -2001
    // for text that ends early or is not a number. An element with a bad vertex gives -2040 for
    // edges, -2020 for triangles and quadrilaterals, and -2090 for tetrahedra. An absurd line
    // count such as 2000000000 is already refused while opening, but an absurd list length inside
    // a line only when that line is read.
    return {
        {"NaN coordinate late in a long block", h + many_vertices(9000, 3, 8000) + "End\n", -2010,
         "quorvane_mesh_new_read_mesh :  NAN found in mesh vertex coordinates.\n"},
        {"element vertex beyond the vertices late in a long block", h + v + many_tetrahedra(9000, 7000, 7),
         -2090, "quorvane_mesh_new_read_mesh :  Unable to store tetrahedron.\n"},
        {"element vertex 0 late in a long block", h + v + many_tetrahedra(9000, 4097, 0), -2090,
         "quorvane_mesh_new_read_mesh :  Unable to store tetrahedron.\n"},
        {"negative element vertex at the end of a long block", h + v + many_tetrahedra(9000, 9000, -1),
         -2090, "quorvane_mesh_new_read_mesh :  Unable to store tetrahedron.\n"},
        {"no header", "Vertices\n1\n0 0 0 0\n", -1000,
         "quorvane_mesh_new_read_mesh : Error opening mesh file for reading.\n"},
        {"version 4", "MeshVersionFormatted 4\nDimension 3\nEnd\n", -1000,
         "quorvane_mesh_new_read_mesh : Error opening mesh file for reading.\n"},
        {"dimension 5", "MeshVersionFormatted 2\nDimension 5\nEnd\n", -1000,
         "quorvane_mesh_new_read_mesh : Error opening mesh file for reading.\n"},
        {"NaN coordinate", h + "Vertices\n2\n0 nan 0 0\n1 1 1 1\nEnd\n", -2010,
         "quorvane_mesh_new_read_mesh :  NAN found in mesh vertex coordinates.\n"},
        {"element vertex beyond the vertices", h + v + "Triangles\n1\n1 2 7 0\nEnd\n", -2020,
         "quorvane_mesh_new_read_mesh :  Unable to store triangle.\n"},
        {"element vertex 0", h + v + "Tetrahedra\n1\n1 2 0 4 0\nEnd\n", -2090,
         "quorvane_mesh_new_read_mesh :  Unable to store tetrahedron.\n"},
        {"edge without vertices", h + "Edges\n1\n1 2 0\nEnd\n", -2040,
         "quorvane_mesh_new_read_mesh :  Unable to store edge.\n"},
        {"extra vertex beyond the vertices", h + v + "Edges\n1\n1 2 0\nExtraVerticesAtEdges\n1\n1 1 9\nEnd\n",
         -2040, "quorvane_mesh_new_read_mesh :  Unable to store edge.\n"},
        {"second-order extra vertex beyond the vertices",
         h + v + "QuadrilateralsQ2\n1\n1 2 3 4 5 6 1 2 70 0\nEnd\n", -2020,
         "quorvane_mesh_new_read_mesh :  Unable to store quadrangle.\n"},
        {"extra vertices of a missing element",
         h + v + "Triangles\n1\n1 2 3 0\nExtraVerticesAtTriangles\n1\n2 3 4 5 6\nEnd\n", -2020,
         "quorvane_mesh_new_read_mesh :  Unable to store triangle.\n"},
        {"truncated vertices", h + "Vertices\n3\n0 0 0 0\n1 1 1 1\n", -2001,
         "quorvane_mesh_new_read_mesh : Unknown error while reading the mesh.\n"},
        {"short element line", h + v + "Triangles\n1\n1 2\nEnd\n", -2001,
         "quorvane_mesh_new_read_mesh : Unknown error while reading the mesh.\n"},
        {"short normals", h + v + "Normals\n2\n1 0 0\n0 1\n", -2001,
         "quorvane_mesh_new_read_mesh : Unknown error while reading the mesh.\n"},
        {"extra-vertex list longer than the file",
         h + v + "Triangles\n1\n1 2 3 0\nExtraVerticesAtTriangles\n1\n1 2000000000 4 5\nEnd\n", -2001,
         "quorvane_mesh_new_read_mesh : Unknown error while reading the mesh.\n"},
        {"composite tag list longer than the file", h + v + "Composite_Tags\n1\n9 2000000000 1 2\nEnd\n",
         -2001, "quorvane_mesh_new_read_mesh : Unknown error while reading the mesh.\n"},
        {"line count beyond the file", h + "Vertices\n2000000000\n0 0 0 0\nEnd\n", -1000,
         "quorvane_mesh_new_read_mesh : Error opening mesh file for reading.\n"},
        {"word in place of a number", h + v + "Corners\n1\nabc\nEnd\n", -2001,
         "quorvane_mesh_new_read_mesh : Unknown error while reading the mesh.\n"},
    };
}

// The same long block without a bad vertex reads back line for line.
TEST(MeshReader, LongElementBlockIsReadLineForLine) {
    read_result r;
    // Lines count from 1, so bad = 0 matches no line and the value is unused.
    read_text_mesh(r, kHeader3 + four_vertices() + many_tetrahedra(9000, 0, 0));
    ASSERT_NE(r.mesh, nullptr) << r.ctx.dump();
    ASSERT_EQ(r.snap.kinds[3].size(), 9000u);
    for (int i = 1; i <= 9000; ++i) {
        const auto& t = r.snap.kinds[3][i - 1];
        // Repeats the formulas of many_tetrahedra; the two must be changed together.
        ASSERT_EQ(t.vertices, (std::vector<int>{1, 2 + i % 5, 3, 1 + i % 6})) << i;
        ASSERT_EQ(t.tag, i % 4) << i;
    }
    quorvane_mesh_delete(r.mesh);
}

// Long vertex blocks of both dimensions read back line for line (a 2D
// file's third coordinate is 0).
TEST(MeshReader, LongVertexBlocksAreReadLineForLine) {
    for (int dimension : {2, 3}) {
        read_result r;
        read_text_mesh(r, "MeshVersionFormatted 2\nDimension " + std::to_string(dimension) + "\n" +
                              many_vertices(9000, dimension, 0) + "End\n");
        ASSERT_NE(r.mesh, nullptr) << r.ctx.dump();
        ASSERT_EQ(r.snap.vertices.size(), 9000u);
        for (int i = 1; i <= 9000; ++i) {
            // The expected values go through the same printed text as the file, so the comparison
            // can be exact.
            const auto& vertex = r.snap.vertices[i - 1];
            const std::array<double, 3> expected = {
                std::strtod(std::to_string(i / 4.0).c_str(), nullptr), -1.0 * i,
                dimension == 3 ? std::strtod(std::to_string(i / 8.0).c_str(), nullptr) : 0.0};
            ASSERT_EQ(vertex.xyz, expected) << dimension << " " << i;
            ASSERT_EQ(vertex.tag, i % 7) << dimension << " " << i;
        }
        quorvane_mesh_delete(r.mesh);
    }
}

TEST(MeshReaderMalformed, EachBadFileGivesNullWithItsMessage) {
    for (const bad_file& b : bad_files()) {
        read_result r;
        read_text_mesh(r, b.text);
        EXPECT_EQ(r.mesh, nullptr) << b.what;
        EXPECT_TRUE(r.ctx.has(b.code, b.message)) << b.what << ": " << r.ctx.dump();
        // Both an untouched form and 5 are accepted, because the cases fail at different stages of
        // the read.
        EXPECT_EQ(r.form == -1 || r.form == 5, true) << b.what;
    }
}

// The three failures are a null name, an absent file and a wrong ending. The .txt file holds valid
// text, so only its name can be the reason for the refusal.
TEST(MeshReaderMalformed, OpenFailuresForMissingNamesAndFiles) {
    logged_context ctx;
    const char* text = "quorvane_mesh_new_read_mesh : Error opening mesh file for reading.\n";
    EXPECT_EQ(quorvane_mesh_new_read_mesh(ctx.context, nullptr), nullptr);
    EXPECT_EQ(quorvane_mesh_new_read_mesh(ctx.context, scratch_path("absent.mesh").c_str()), nullptr);
    const std::string wrong = scratch_path("x.txt");
    write_text(wrong, both_forms());
    EXPECT_EQ(quorvane_mesh_new_read_mesh(ctx.context, wrong.c_str()), nullptr);
    EXPECT_EQ(ctx.count_code(-1000), 3);
    EXPECT_TRUE(ctx.has(-1000, text));
    std::remove(wrong.c_str());
}

TEST(MeshReaderMalformed, FailureLeavesNoMeshOnTheContextAndTheFormUntouched) {
    logged_context ctx;
    const std::string path = scratch_path("bad.mesh");
    write_text(path, std::string(kHeader3) + four_vertices() + "Triangles\n1\n1 2 9 0\nEnd\n");
    // 42 is not a form the reader reports, so any write to the variable would show.
    int form = 42;
    // Counted after the context and the file exist, so a difference can come only from the read.
    // An equal count means that the half-built mesh was released and not left with the context.
    const int64_t live = quorvane_stubs_live_blocks();
    EXPECT_EQ(quorvane_mesh_new_read_mesh_extended(ctx.context, path.c_str(), 1, 11, &form), nullptr);
    EXPECT_EQ(form, 42);
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);
    std::remove(path.c_str());
}

TEST(MeshReaderMalformed, TruncatedBinaryFileIsRefused) {
    logged_context ctx;
    quorvane_mesh* mesh = make_full_mesh(ctx.context, 3);
    const std::string path = scratch_path("t.meshb");
    ASSERT_EQ(quorvane_mesh_write_mesh(mesh, path.c_str()), 0);
    const std::string bytes = read_text(path);
    // Cut inside the vertex block and inside the last element block.
    for (size_t cut : {size_t{60}, bytes.size() / 2, bytes.size() - 30}) {
        // Each cut is taken from the complete bytes kept in memory, so the cuts do not build on
        // one another.
        write_text(path, bytes.substr(0, cut));
        logged_context c2;
        EXPECT_EQ(quorvane_mesh_new_read_mesh(c2.context, path.c_str()), nullptr) << "cut " << cut;
        bool negative = false;
        // Which error appears depends on where the cut falls, so any negative code is accepted.
        for (const auto& m : c2.log.messages) negative |= m.code < 0;
        EXPECT_TRUE(negative) << "cut " << cut << ": " << c2.dump();
    }
    std::remove(path.c_str());
}

// ---- Memory ----------------------------------------------------------------

TEST(MeshReaderMemory, EveryFailedAllocationGivesNullWithoutLeak) {
    logged_context ctx;
    quorvane_mesh* mesh = make_full_mesh(ctx.context, 3);
    // The text and the binary form are swept separately, since each has its own way of reading.
    for (const char* name : {"s.mesh", "s.meshb"}) {
        const std::string path = scratch_path(name);
        ASSERT_EQ(quorvane_mesh_write_mesh_extended(mesh, path.c_str(), 1, 11, 6), 0);
        // Has no message callback and is used for every read of the sweep, so anything a failed
        // read left on it would remain between attempts.
        quorvane_context* quiet = quorvane_context_new();
        quorvane_context_set_message_callback(quiet, nullptr, nullptr);
        qtest::alloc_failure_sweep_both([&] {
            // The mesh is deleted before the result is returned, so whatever is still allocated
            // after an attempt is a leak. The return value tells the sweep whether the read
            // succeeded.
            quorvane_mesh* m = quorvane_mesh_new_read_mesh(quiet, path.c_str());
            quorvane_mesh_delete(m);
            return m != nullptr;
        });
        // With progress on, a tracker that cannot be made only silences the
        // reports, so success is allowed there; nothing may leak either way.
        qtest::alloc_failure_sweep_both(
            [&] {
                quorvane_mesh* m = quorvane_mesh_new_read_mesh_extended(quiet, path.c_str(), 1, 22, 1);
                quorvane_mesh_delete(m);
                return m != nullptr;
            },
            true);
        quorvane_context_delete(quiet);
        std::remove(path.c_str());
    }
}

}  // namespace
