// The .mesh/.meshb writer: exact ASCII output for the cases that decide
// what goes in the file, options, the caller's callback and failures.
#include <gtest/gtest.h>

#include <string>
#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "files/mesh_roundtrip_fixture.h"
#include "quorvane.h"
#include "support/alloc_sweep.h"

using namespace mesh_files_test;

namespace {

// Writes small in-memory meshes and compares the resulting text, or parts of it, with literals, so
// even a changed blank in the ASCII form is noticed. The mesh builders supply the input,
// write_ascii returns the file's content, and logged_context collects the messages that failure
// tests match by code and text. Options reach the extended call as a count followed by each code
// with its values: 11 for the style, 12 for the version, 21 for a callback. Later tests install
// failing getters, limit the file size and make allocations fail.
const char* const kHead3 = "MeshVersionFormatted 3\n\nDimension 3\n";

// Vertex i gets the coordinates (i, 0.5, -i) and the tag i. vertex_block predicts the lines for
// exactly these values, so the two must change together.
quorvane_mesh* vertex_mesh(quorvane_context* ctx, int n) {
    quorvane_mesh* m = quorvane_mesh_new_in_memory(ctx);
    quorvane_mesh_set_vertex_count(m, n);
    for (int i = 1; i <= n; ++i) {
        const double c[3] = {static_cast<double>(i), 0.5, -1.0 * i};
        quorvane_mesh_set_vertex_coordinates(m, i, c);
        quorvane_mesh_set_vertex_tag(m, i, &i);
    }
    return m;
}

// Relies on whole numbers being written without a decimal point and on a blank after the last
// field: vertex 2 gives "2 0.5 -2 2 ".
std::string vertex_block(int n) {
    std::string s = "\nVertices\n" + std::to_string(n) + "\n";
    for (int i = 1; i <= n; ++i)
        s += std::to_string(i) + " 0.5 " + std::to_string(-i) + " " + std::to_string(i) + " \n";
    return s;
}

// Three triangles, the second with extra vertices of the given code.
quorvane_mesh* triangle_mesh(quorvane_context* ctx, int code) {
    // Six vertices are needed because the extra vertices below refer to number 6.
    quorvane_mesh* m = vertex_mesh(ctx, 6);
    quorvane_mesh_set_triangle_count(m, 3);
    const int t[3][3] = {{1, 2, 3}, {2, 3, 4}, {3, 4, 5}};
    for (int i = 1; i <= 3; ++i) {
        quorvane_mesh_set_triangle_vertices(m, i, t[i - 1]);
        const int tag = 10 * i;
        quorvane_mesh_set_triangle_tag(m, i, &tag);
    }
    // The code decides how many of these three are used: 2003 takes all of them, 2001 only the 6,
    // and 2000 or 0 none.
    const int extra[3] = {6, 5, 1};
    quorvane_mesh_set_triangle_extra_vertices(m, 2, code, extra);
    return m;
}

// The file is read even when the write failed, so a test can look at what was written before the
// error. The status is stored only if the caller passes a pointer.
std::string write_ascii(quorvane_mesh* m, int style, int* status = nullptr) {
    const std::string path = scratch_path("w.mesh");
    const int st = quorvane_mesh_write_mesh_extended(m, path.c_str(), 1, 11, style);
    if (status) *status = st;
    std::string text = read_text(path);
    std::remove(path.c_str());
    return text;
}

TEST(MeshWriter, NullMeshFailsWithoutMessage) {
    EXPECT_EQ(quorvane_mesh_write_mesh(nullptr, scratch_path("n.mesh").c_str()), -1);
    EXPECT_EQ(quorvane_mesh_write_mesh_extended(nullptr, scratch_path("n.mesh").c_str(), 0), -1);
}

TEST(MeshWriter, VerticesOnlyMeshWritesHeaderVerticesAndEnd) {
    logged_context ctx;
    quorvane_mesh* m = vertex_mesh(ctx.context, 2);
    // Starts at a value other than 0, so the check for 0 below proves that a status was really
    // stored.
    int st = -9;
    EXPECT_EQ(write_ascii(m, 5, &st), std::string(kHead3) + vertex_block(2) + "\nEnd\n");
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(ctx.log.messages.empty()) << ctx.dump();
}

TEST(MeshWriter, VersionOptionSelectsTheHeaderOrFailsTheOpen) {
    logged_context ctx;
    quorvane_mesh* m = vertex_mesh(ctx.context, 1);
    const std::string path = scratch_path("v.mesh");
    // Version 0 means the default and gives the same header as no option at all, which is 3.
    for (auto [version, header] : {std::pair{0, "MeshVersionFormatted 3\n"}, std::pair{1, "MeshVersionFormatted 1\n"},
                                   std::pair{2, "MeshVersionFormatted 2\n"}}) {
        ASSERT_EQ(quorvane_mesh_write_mesh_extended(m, path.c_str(), 1, 12, version), 0);
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means that the text begins with the header.
        EXPECT_EQ(read_text(path).rfind(header, 0), 0u) << version;
    }
    ASSERT_EQ(quorvane_mesh_write_mesh(m, path.c_str()), 0);
    EXPECT_EQ(read_text(path).rfind("MeshVersionFormatted 3\n", 0), 0u);
    // A version of 4 is not caught as a bad option: it surfaces as a failure to open the file,
    // with that message.
    EXPECT_EQ(quorvane_mesh_write_mesh_extended(m, path.c_str(), 1, 12, 4), -1);
    EXPECT_TRUE(ctx.has(-1000, "quorvane_mesh_write_mesh : Error opening mesh file for writing.\n"));
    std::remove(path.c_str());
}

TEST(MeshWriter, StyleOptionParsing) {
    logged_context ctx;
    quorvane_mesh* m = triangle_mesh(ctx.context, 2003);
    const std::string path = scratch_path("s.mesh");
    // Reads the file again at each call, so it judges the latest write. The keyword stands for
    // style 6, since style 5 lists the extra vertices apart.
    auto has_p2 = [&] { return read_text(path).find("TrianglesP2") != std::string::npos; };
    // A style that is neither 5 nor 6 is no error; the second-order keyword just does not appear.
    ASSERT_EQ(quorvane_mesh_write_mesh_extended(m, path.c_str(), 1, 11, 7), 0);
    EXPECT_FALSE(has_p2());
    // After the unknown code 99 the pair 11, 6 has no effect, yet the write still succeeds.
    ASSERT_EQ(quorvane_mesh_write_mesh_extended(m, path.c_str(), 2, 99, 6, 11, 6), 0);
    EXPECT_FALSE(has_p2());
    // When the style is given twice, the later value wins.
    ASSERT_EQ(quorvane_mesh_write_mesh_extended(m, path.c_str(), 2, 11, 5, 11, 6), 0);
    EXPECT_TRUE(has_p2());
    std::remove(path.c_str());
}

TEST(MeshWriter, StyleFiveListsExtraVerticesApart) {
    logged_context ctx;
    quorvane_mesh* m = triangle_mesh(ctx.context, 2003);
    // The triangle block keeps all three elements in mesh order. The extra line reads: element 2,
    // count 3, then vertices 6, 5 and 1.
    EXPECT_EQ(write_ascii(m, 5), std::string(kHead3) + vertex_block(6) +
                                     "\nTriangles\n3\n1 2 3 10 \n2 3 4 20 \n3 4 5 30 \n"
                                     "\nExtraVerticesAtTriangles\n1\n2 3 6 5 1 \n\nEnd\n");
}

TEST(MeshWriter, StyleSixSplitsLinearAndSecondOrderElements) {
    logged_context ctx;
    quorvane_mesh* m = triangle_mesh(ctx.context, 2003);
    // The second-order triangle leaves the linear block, and its line holds the three corners, the
    // three extra vertices and then the tag 20.
    EXPECT_EQ(write_ascii(m, 6), std::string(kHead3) + vertex_block(6) +
                                     "\nTriangles\n2\n1 2 3 10 \n3 4 5 30 \n"
                                     "\nTrianglesP2\n1\n2 3 4 6 5 1 20 \n\nEnd\n");
}

TEST(MeshWriter, ShortTypeCodeWritesTheFixedCountWithZeros) {
    logged_context ctx;
    // Code 2001 supplies a single extra vertex, 6. Both styles still write three places and fill
    // the other two with 0.
    quorvane_mesh* m = triangle_mesh(ctx.context, 2001);
    EXPECT_NE(write_ascii(m, 5).find("\nExtraVerticesAtTriangles\n1\n2 3 6 0 0 \n"), std::string::npos);
    EXPECT_NE(write_ascii(m, 6).find("\nTrianglesP2\n1\n2 3 4 6 0 0 20 \n"), std::string::npos);
}

TEST(MeshWriter, BaseCodeAndZeroCodeAreLinear) {
    for (int code : {0, 2000}) {
        logged_context ctx;
        quorvane_mesh* m = triangle_mesh(ctx.context, code);
        const std::string text = write_ascii(m, 6);
        EXPECT_NE(text.find("\nTriangles\n3\n"), std::string::npos) << code;
        EXPECT_EQ(text.find("P2"), std::string::npos) << code;
        EXPECT_EQ(write_ascii(m, 5).find("ExtraVertices"), std::string::npos) << code;
    }
}

// Under style 6 a flag or reference names the element by its place in the
// file, so that it lands on the same element when read back.
TEST(MeshWriter, StyleSixReferencesFollowTheElementsPlaces) {
    logged_context ctx;
    // Style 6 puts linear triangles first, so mesh triangles 1, 3 and 2 take the places 1, 2 and 3
    // in the file.
    quorvane_mesh* m = triangle_mesh(ctx.context, 2003);
    const int one = 1;
    quorvane_mesh_set_triangle_required_property(m, 2, &one);
    quorvane_mesh_set_triangle_required_property(m, 3, &one);
    const double n[3] = {0, 0, 1};
    quorvane_mesh_set_triangle_vertex_normal_coordinates(m, 3, 2, n);
    quorvane_mesh_set_subdomain_count(m, 1);
    quorvane_mesh_set_subdomain_description(m, 1, 9, 2000, 2, -1);
    const std::string text = write_ascii(m, 6);
    // The list still follows mesh order: triangle 2 is written as 3, then triangle 3 as 2.
    EXPECT_NE(text.find("\nRequiredTriangles\n2\n3 \n2 \n"), std::string::npos) << text;
    // Triangle 3 is now at place 2, so the line means place 2, local vertex 2, normal number 1.
    EXPECT_NE(text.find("\nNormalAtTriangleVertices\n1\n2 2 1 \n"), std::string::npos) << text;
    // The seed triangle 2 becomes 3. The fields are the seed type, written as 3 for code 2000,
    // then the seed's place, the orientation -1 and the tag 9.
    EXPECT_NE(text.find("\nSubDomainFromGeom\n1\n3 3 -1 9 \n"), std::string::npos) << text;
    // Style 5 keeps the mesh's own numbers.
    const std::string text5 = write_ascii(m, 5);
    EXPECT_NE(text5.find("\nRequiredTriangles\n2\n2 \n3 \n"), std::string::npos) << text5;
    EXPECT_NE(text5.find("\nSubDomainFromGeom\n1\n3 2 -1 9 \n"), std::string::npos) << text5;
}

TEST(MeshWriter, NormalsAreNumberedOnceEach) {
    logged_context ctx;
    quorvane_mesh* m = vertex_mesh(ctx.context, 4);
    const double n[3] = {0, 1, 0}, zero[3] = {0, 0, 0};
    for (int i = 1; i <= 3; ++i) quorvane_mesh_set_vertex_normal_coordinates(m, i, n);
    quorvane_mesh_set_vertex_normal_coordinates(m, 4, zero);
    // Vertices 1 to 3 share normal number 1 and the zero vector at vertex 4 is left out. Once
    // there is a normal, the triangle and quadrilateral blocks appear too, even with a count of 0.
    EXPECT_EQ(write_ascii(m, 5), std::string(kHead3) + vertex_block(4) +
                                     "\nNormals\n1\n0 1 0 \n"
                                     "\nNormalAtVertices\n3\n1 1 \n2 1 \n3 1 \n"
                                     "\nNormalAtTriangleVertices\n0\n"
                                     "\nNormalAtQuadrilateralVertices\n0\n\nEnd\n");
}

// A NaN never equals itself, so such a vector could not be found again by
// its number: it is left out like a null one.
TEST(MeshWriter, NormalWithNaNIsLeftOut) {
    logged_context ctx;
    quorvane_mesh* m = vertex_mesh(ctx.context, 2);
    const double bad[3] = {std::nan(""), 0, 0}, good[3] = {0, 0, 1};
    quorvane_mesh_set_vertex_normal_coordinates(m, 1, bad);
    quorvane_mesh_set_vertex_normal_coordinates(m, 2, good);
    int st = -9;
    const std::string text = write_ascii(m, 5, &st);
    EXPECT_EQ(st, 0);
    // The vector left out takes no number, so the good normal of vertex 2 is number 1.
    EXPECT_NE(text.find("\nNormals\n1\n0 0 1 \n\nNormalAtVertices\n1\n2 1 \n"), std::string::npos) << text;
}

TEST(MeshWriter, QuadrangleNormalsReuseEarlierNumbers) {
    logged_context ctx;
    quorvane_mesh* m = vertex_mesh(ctx.context, 4);
    quorvane_mesh_set_quadrangle_count(m, 1);
    const int q[4] = {1, 2, 3, 4};
    quorvane_mesh_set_quadrangle_vertices(m, 1, q);
    const double a[3] = {-0.0, 0, 1}, b[3] = {1, 0, 0}, c[3] = {0.5, 0.5, 0};
    quorvane_mesh_set_vertex_normal_coordinates(m, 2, b);
    // Corners 1 and 3 get a, corner 2 gets b and corner 4 gets c. Vertex normals are numbered
    // first, so b is already 1 through vertex 2; a then becomes 2 and c becomes 3.
    for (int k = 1; k <= 4; ++k) quorvane_mesh_set_quadrangle_vertex_normal_coordinates(m, 1, k, k % 2 ? a : (k == 2 ? b : c));
    const std::string text = write_ascii(m, 5);
    // The sign of a negative zero is kept in the text, as "-0".
    EXPECT_NE(text.find("\nNormals\n3\n1 0 0 \n-0 0 1 \n0.5 0.5 0 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nNormalAtQuadrilateralVertices\n4\n1 1 2 0 \n1 2 1 0 \n1 3 2 0 \n1 4 3 0 \n"),
              std::string::npos)
        << text;
}

TEST(MeshWriter, NoNormalsOrTangentsMeansNoSuchKeywords) {
    logged_context ctx;
    quorvane_mesh* m = triangle_mesh(ctx.context, 0);
    // With an edge in the mesh, the missing tangent keyword is due to no tangent being set, not to
    // there being no edges.
    quorvane_mesh_set_edge_count(m, 1);
    const int e[2] = {1, 2};
    quorvane_mesh_set_edge_vertices(m, 1, e);
    const std::string text = write_ascii(m, 5);
    EXPECT_EQ(text.find("Normal"), std::string::npos);
    EXPECT_EQ(text.find("Tangent"), std::string::npos);
    EXPECT_EQ(text.find("Composite"), std::string::npos);
}

TEST(MeshWriter, TangentsAtEdgeVertices) {
    logged_context ctx;
    quorvane_mesh* m = vertex_mesh(ctx.context, 3);
    quorvane_mesh_set_edge_count(m, 2);
    const int e1[2] = {1, 2}, e2[2] = {2, 3};
    quorvane_mesh_set_edge_vertices(m, 1, e1);
    quorvane_mesh_set_edge_vertices(m, 2, e2);
    const double t[3] = {0.25, 0, 0}, u[3] = {0, 0, 2};
    quorvane_mesh_set_edge_vertex_tangent_coordinates(m, 1, 2, t);
    quorvane_mesh_set_edge_vertex_tangent_coordinates(m, 2, 1, t);
    quorvane_mesh_set_edge_vertex_tangent_coordinates(m, 2, 2, u);
    const std::string text = write_ascii(m, 5);
    // The vector t is stored once although two edge ends use it, so "2 1 1" means edge 2, local
    // vertex 1, tangent 1. The first end of edge 1 has no tangent and gets no line.
    EXPECT_NE(text.find("\nTangents\n2\n0.25 0 0 \n0 0 2 \n\nTangentAtEdgeVertices\n3\n1 2 1 \n2 1 1 \n2 2 2 \n"),
              std::string::npos)
        << text;
}

TEST(MeshWriter, SubdomainSeedTypesAndOrientations) {
    logged_context ctx;
    quorvane_mesh* m = vertex_mesh(ctx.context, 1);
    quorvane_mesh_set_subdomain_count(m, 3);
    // The arguments after the subdomain's number are tag, seed type, seed index and orientation.
    // On output, type 2000 becomes 3 and 1000 becomes 2. The second subdomain shows that an
    // unknown type 5 and an orientation of 7 are both written as 0, while its seed 8 and tag 5 are
    // kept.
    quorvane_mesh_set_subdomain_description(m, 1, 4, 2000, 7, -1);
    quorvane_mesh_set_subdomain_description(m, 2, 5, 5, 8, 7);
    quorvane_mesh_set_subdomain_description(m, 3, 6, 1000, 9, 1);
    EXPECT_NE(write_ascii(m, 5).find("\nSubDomainFromGeom\n3\n3 7 -1 4 \n0 8 0 5 \n2 9 1 6 \n"),
              std::string::npos);
}

TEST(MeshWriter, CompositeTagsFromTheTagSystem) {
    logged_context ctx;
    quorvane_mesh* m = vertex_mesh(ctx.context, 1);
    quorvane_tag_system* tags = quorvane_tag_system_new(10);
    // The tag system is attached while empty and filled afterwards, so the second write shows that
    // the mesh follows later changes to it.
    quorvane_mesh_set_tag_system(m, tags);
    EXPECT_EQ(write_ascii(m, 5).find("Composite"), std::string::npos);
    quorvane_tag_system_add_base_tag(tags, 3);
    quorvane_tag_system_add_base_tag(tags, 4);
    int pair[2] = {3, 4}, composite = 50;
    ASSERT_EQ(quorvane_tag_system_get_composite_tag(tags, pair, 2, &composite), 0);
    // The line holds the composite tag 50, the number of its base tags and then those tags, here
    // with 4 before 3.
    EXPECT_NE(write_ascii(m, 5).find("\nComposite_Tags\n1\n50 2 4 3 \n"), std::string::npos);
}

// Shared with add_keyword through the user pointer: calls counts the runs, and result is what the
// callback hands back to the writer.
struct callback_record {
    int calls = 0;
    int result = 0;
};

int add_keyword(int file, void* user) {
    auto* r = static_cast<callback_record*>(user);
    ++r->calls;
    // The keyword with its number of lines has to come before the lines themselves. These two
    // calls give "Corners", the count 1 and the line "1 ".
    quorvane_mesh_write_mesh_set_key(file, 13, 1);
    quorvane_mesh_write_mesh_set_line(file, 13, 1);
    return r->result;
}

TEST(MeshWriter, CallbackAddsKeywordsBeforeEnd) {
    for (int result : {0, 1}) {
        logged_context ctx;
        quorvane_mesh* m = vertex_mesh(ctx.context, 1);
        callback_record rec{0, result};
        const std::string path = scratch_path("cb.mesh");
        // Option 21 counts as one option but takes two values, the function and its user pointer.
        // A nonzero result from the callback does not fail the write: the status stays 0 and the
        // file is complete.
        EXPECT_EQ(quorvane_mesh_write_mesh_extended(m, path.c_str(), 1, 21, add_keyword, &rec), 0);
        EXPECT_EQ(rec.calls, 1);
        EXPECT_EQ(read_text(path), std::string(kHead3) + vertex_block(1) + "\nCorners\n1\n1 \n\nEnd\n");
        // The warning must be there for result 1 and must be absent for result 0.
        EXPECT_EQ(ctx.has(-2001, "quorvane_mesh_write_mesh : Error or warning in provided callback while "
                                 "writing the mesh.\n"),
                  result != 0);
        std::remove(path.c_str());
    }
    // A NULL callback means none.
    logged_context ctx;
    quorvane_mesh* m = vertex_mesh(ctx.context, 1);
    EXPECT_EQ(quorvane_mesh_write_mesh_extended(m, scratch_path("nc.mesh").c_str(), 1, 21, nullptr, nullptr), 0);
}

// These stand in for mesh getters and report failure without touching their outputs. They ignore
// the user pointer, so nullptr can be installed with them.
int failing_count(int*, void*) { return -7; }
int failing_item(int, int*, void*) { return -3; }
int failing_coordinates(int, double*, void*) { return -3; }
int failing_extra(int, int*, int*, void*) { return -3; }

TEST(MeshWriter, FailingEdgeCountSkipsEdgesThenFailsAtNormals) {
    logged_context ctx;
    quorvane_mesh* m = triangle_mesh(ctx.context, 0);
    quorvane_mesh_set_get_edge_count(m, failing_count, nullptr);
    int st = 0;
    const std::string text = write_ascii(m, 5, &st);
    EXPECT_EQ(st, -1);
    EXPECT_TRUE(ctx.has(-2001, "quorvane_mesh_write_mesh :  Error accessing given mesh entities data.\n"));
    // A failed edge count only drops the edge block; the triangles after it are still written. The
    // error comes later, so the file holds this text although the status is -1.
    EXPECT_EQ(text.find("Edges"), std::string::npos);
    EXPECT_NE(text.find("\nTriangles\n3\n"), std::string::npos);
}

TEST(MeshWriter, GetterFailuresSendTheirTexts) {
    struct row {
        const char* what;
        // The lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*install)(quorvane_mesh*);
        int style;
        int code;
        const char* text;
    };
    // Texts are matched exactly, and they differ by style: style 5 says "triangle extra vertices",
    // style 6 "triangles extra vertices". Some have two blanks after the colon.
    const row rows[] = {
        {"coordinates",
         [](quorvane_mesh* m) { quorvane_mesh_set_get_vertex_coordinates(m, failing_coordinates, nullptr); }, 5,
         -2011, "quorvane_mesh_write_mesh : Error accessing given mesh vertices coordinates.\n"},
        {"triangle vertices",
         [](quorvane_mesh* m) { quorvane_mesh_set_get_triangle_vertices(m, failing_item, nullptr); }, 5, -2020,
         "quorvane_mesh_write_mesh :  Error accessing given mesh triangle vertices.\n"},
        {"triangle extra, style 5",
         [](quorvane_mesh* m) { quorvane_mesh_set_get_triangle_extra_vertices(m, failing_extra, nullptr); }, 5,
         -2020, "quorvane_mesh_write_mesh :  Error accessing given mesh triangle extra vertices.\n"},
        {"triangle extra, style 6",
         [](quorvane_mesh* m) { quorvane_mesh_set_get_triangle_extra_vertices(m, failing_extra, nullptr); }, 6,
         -2020, "quorvane_mesh_write_mesh :  Error accessing given mesh triangles extra vertices.\n"},
        {"triangle vertices, style 6",
         [](quorvane_mesh* m) { quorvane_mesh_set_get_triangle_vertices(m, failing_item, nullptr); }, 6, -2020,
         "quorvane_mesh_write_mesh :  Error accessing given mesh triangles vertices.\n"},
    };
    for (const row& r : rows) {
        // A new context for each row keeps a message from an earlier row from satisfying this one,
        // which matters because several rows share the code -2020.
        logged_context ctx;
        quorvane_mesh* m = triangle_mesh(ctx.context, 2003);
        r.install(m);
        int st = 0;
        write_ascii(m, r.style, &st);
        EXPECT_EQ(st, -1) << r.what;
        EXPECT_TRUE(ctx.has(r.code, r.text)) << r.what << ": " << ctx.dump();
    }
}

TEST(MeshWriter, HexahedronMessagesNameTheKindAsSent) {
    logged_context ctx;
    quorvane_mesh* m = vertex_mesh(ctx.context, 8);
    quorvane_mesh_set_hexahedron_count(m, 1);
    quorvane_mesh_set_get_hexahedron_vertices(m, failing_item, nullptr);
    int st = 0;
    write_ascii(m, 6, &st);
    EXPECT_EQ(st, -1);
    EXPECT_TRUE(ctx.has(-2090, "quorvane_mesh_write_mesh :  Error accessing given mesh hexaedra vertices.\n"));
}

// Writes beyond a small file-size limit fail after the open succeeded: the
// write must report it instead of claiming the file.
TEST(MeshWriter, FailedWriteOrFlushIsAnError) {
    logged_context ctx;
    quorvane_mesh* m = make_full_mesh(ctx.context, 3);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error that the library can report.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    for (const char* name : {"big.mesh", "big.meshb"}) {
        const std::string path = scratch_path(name);
        struct rlimit small = old_limit;
        // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
        // without special rights.
        small.rlim_cur = 300;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int st = quorvane_mesh_write_mesh(m, path.c_str());
        // Restored before the checks, so that whatever they print or write is not cut off by the
        // limit.
        setrlimit(RLIMIT_FSIZE, &old_limit);
        EXPECT_EQ(st, -1) << name;
        EXPECT_TRUE(ctx.has(-2001, "quorvane_mesh_write_mesh : Unknown error while writing the mesh.\n"))
            << name << ": " << ctx.dump();
        std::remove(path.c_str());
    }
    std::signal(SIGXFSZ, old_handler);
}

// Files of several megabytes claim disk space ahead of their writes; once
// closed they hold no more space than their bytes need, and they read back.
TEST(MeshWriter, LargeFilesKeepNoSpaceBeyondTheirEnd) {
    logged_context ctx;
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    // 31 points along each axis make 30 cells, and each cell is split into 6 tetrahedra: 6 * 27000
    // = 162000.
    quorvane_mesh* grid = quorvane_mesh_new_tetra_grid(ctx.context, lo, hi, 31, 31, 31);
    ASSERT_NE(grid, nullptr);
    for (const char* name : {"large.mesh", "large.meshb"}) {
        const std::string path = scratch_path(name);
        ASSERT_EQ(quorvane_mesh_write_mesh(grid, path.c_str()), 0) << ctx.dump();
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // 3 << 20 is 3145728 bytes; a smaller file would not test the claiming of space that this
        // case is about.
        EXPECT_GT(st.st_size, 3 << 20) << name;
        // Blocks of 512 bytes; a filesystem rounds up to its own block.
        EXPECT_LE(static_cast<int64_t>(st.st_blocks) * 512, static_cast<int64_t>(st.st_size) + 65536)
            << name;
        quorvane_mesh* back = quorvane_mesh_new_read_mesh(ctx.context, path.c_str());
        ASSERT_NE(back, nullptr) << ctx.dump();
        int tetrahedra = 0;
        quorvane_mesh_get_tetrahedron_count(back, &tetrahedra);
        EXPECT_EQ(tetrahedra, 6 * 30 * 30 * 30);
        quorvane_mesh_delete(back);
        std::remove(path.c_str());
    }
    quorvane_mesh_delete(grid);
}

TEST(MeshWriterMemory, EveryFailedAllocationFailsCleanly) {
    logged_context ctx;
    quorvane_mesh* m = make_full_mesh(ctx.context, 3);
    // Messages are no longer collected from here on, so storing them does not add allocations to
    // the ones being failed.
    quorvane_context_set_message_callback(ctx.context, nullptr, nullptr);
    for (int style : {5, 6}) {
        for (const char* name : {"a.mesh", "a.meshb"}) {
            const std::string path = scratch_path(name);
            // The lambda can run any number of times, since it writes the same mesh over the same
            // path. It returns true only for a write that reported success.
            qtest::alloc_failure_sweep_both(
                [&] { return quorvane_mesh_write_mesh_extended(m, path.c_str(), 1, 11, style) == 0; });
            std::remove(path.c_str());
        }
    }
}

}  // namespace
