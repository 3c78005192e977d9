// .points/.faces pairs: the reading rules and every refusal with its exact
// message, edges made from tagged sides, and what the writer writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files/mesh_roundtrip_fixture.h"
#include "quorvane.h"
#include "support/alloc_sweep.h"

using namespace mesh_files_test;

namespace {

// Drives the reader and the writer through the public C calls on small text files kept at scratch
// paths. read_pair writes both files, reads them under a logging context and returns plain copies
// of the mesh and the messages, so its callers compare values after the mesh is gone. The tests
// that need a missing file, no context or a forced allocation failure call the reader themselves
// instead. Expected descriptions are built from the prefix below, so a change to it moves the
// reader's expected texts together; the writer's are spelled out in full.
const std::string kPrefix = "quorvane_mesh_new_read_msh2 : ";

// When the read is refused, mesh keeps its empty default, so ok is what tells a refusal from a
// mesh without elements.
struct pair_read {
    bool ok = false;
    mesh_snapshot mesh;
    std::vector<qtest::logged_message> messages;
};

pair_read read_pair(const std::string& points, const std::string& faces) {
    const std::string base = scratch_path("pair");
    write_text(base + ".points", points);
    write_text(base + ".faces", faces);
    logged_context ctx;
    pair_read r;
    // The reader gets the base path alone and finds both files by their extensions.
    quorvane_mesh* m = quorvane_mesh_new_read_msh2(ctx.context, base.c_str());
    r.ok = m != nullptr;
    if (m) r.mesh = snapshot(m);
    // This runs after a refusal too, with m null, so deleting a null mesh has to be harmless. The
    // snapshot must come first, since it reads from m.
    quorvane_mesh_delete(m);
    // Copied out because the context and its log end with this function.
    r.messages = ctx.log.messages;
    std::remove((base + ".points").c_str());
    std::remove((base + ".faces").c_str());
    return r;
}

// Corners of the unit square, each tagged with its own number. The triangles (1 2 3) and (3 2 4)
// used below cut it along the diagonal from 2 to 3.
const std::string kFourPoints = "4\n0 0 0 1\n1 0 0 2\n0 1 0 3\n1 1 0 4\n";

// Lets a list stand inside the gtest macros: the parentheses of the call keep the preprocessor
// from splitting the list at its commas.
std::vector<int> v(std::initializer_list<int> l) { return l; }

TEST(Msh2Reader, VerticesBeyondTheCountAreRequired) {
    // Three vertices are announced but five lines parse before the text line. That line stops the
    // reading, so the 9 9 9 9 after it adds nothing and the count is 5, not 6.
    const pair_read r = read_pair("3\n0 0 0 1\n1 0 0 2\n0 1 0 3\n1 1 0 4\n2 2 2 010\nnot a vertex\n9 9 9 9\n",
                                  "1\n3 1 2 3 5 0 0 0\n");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.mesh.vertices.size(), 5u);
    // Only vertices 4 and 5 lie beyond the announced 3, so only these two are marked.
    const int required[5] = {0, 0, 0, 1, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.mesh.vertices[i].required, required[i]) << i;
    EXPECT_EQ(r.mesh.vertices[4].tag, 8);  // "%i" reads 010 as octal
    EXPECT_EQ(r.mesh.vertices[1].xyz, (std::array<double, 3>{1, 0, 0}));
    // In the snapshot, kinds[0] holds edges, kinds[1] triangles and kinds[2] quadrangles.
    ASSERT_EQ(r.mesh.kinds[1].size(), 1u);
    EXPECT_EQ(r.mesh.kinds[1][0].vertices, v({1, 2, 3}));
    EXPECT_EQ(r.mesh.kinds[1][0].tag, 5);
    EXPECT_TRUE(r.mesh.kinds[0].empty());  // no nonzero side tag: no edges
    EXPECT_TRUE(r.messages.empty());
}

TEST(Msh2Reader, TaggedSidesBecomeEdgesWithTheLargestTag) {
    // Triangles (1 2 3) and (3 2 4) share the side (2, 3); a quadrangle adds
    // its own sides; an explicit edge line with tag 0 is an edge too.
    const pair_read same = read_pair(kFourPoints, "3\n3 1 2 3 1 0 7 0\n3 3 2 4 1 7 0 0\n2 1 4 0\n");
    ASSERT_TRUE(same.ok);
    ASSERT_EQ(same.mesh.kinds[0].size(), 2u);
    EXPECT_EQ(same.mesh.kinds[0][0].vertices, v({2, 3}));
    EXPECT_EQ(same.mesh.kinds[0][0].tag, 7);
    EXPECT_EQ(same.mesh.kinds[0][1].vertices, v({1, 4}));
    EXPECT_EQ(same.mesh.kinds[0][1].tag, 0);
    EXPECT_TRUE(same.messages.empty());

    // The diagonal now has 7 from one triangle and 8 from the other. The quadrangle 1 2 4 3
    // carries 0 0 3 0, so only its third side, 4 to 3, becomes an edge.
    const pair_read differ = read_pair(kFourPoints, "3\n3 1 2 3 1 0 7 0\n3 3 2 4 1 8 0 0\n4 1 2 4 3 9 0 0 3 0\n");
    ASSERT_TRUE(differ.ok);
    ASSERT_EQ(differ.mesh.kinds[0].size(), 2u);
    EXPECT_EQ(differ.mesh.kinds[0][0].vertices, v({2, 3}));
    EXPECT_EQ(differ.mesh.kinds[0][0].tag, 8);
    EXPECT_EQ(differ.mesh.kinds[0][1].vertices, v({4, 3}));  // quadrangle side 3
    EXPECT_EQ(differ.mesh.kinds[0][1].tag, 3);
    ASSERT_EQ(differ.mesh.kinds[2].size(), 1u);
    EXPECT_EQ(differ.mesh.kinds[2][0].vertices, v({1, 2, 4, 3}));
    EXPECT_EQ(differ.mesh.kinds[2][0].tag, 9);
    // Conflicting tags are a warning: the code is positive, the mesh is still returned, and the
    // integers name the two ends of the edge.
    ASSERT_EQ(differ.messages.size(), 1u);
    EXPECT_EQ(differ.messages[0].code, 2341);
    // The prefix ends in a blank and this text starts with one, so two blanks are expected. The
    // messages about opening files have only one.
    EXPECT_EQ(differ.messages[0].description, kPrefix + " Edge with multiple tags.\n");
    EXPECT_EQ(differ.messages[0].integers, v({2, 3}));

    // An edge line ending after its tag; tags 5, -9, 2 on one edge: 5.
    const pair_read short_line = read_pair(kFourPoints, "3\n2 3 4 5\n2 4 3 -9\n2 3 4 2 0 0\n");
    ASSERT_TRUE(short_line.ok) << (short_line.messages.empty() ? "" : short_line.messages[0].description);
    ASSERT_EQ(short_line.mesh.kinds[0].size(), 1u);
    // The tags compare as signed numbers; by magnitude, -9 would win. The lines also give the ends
    // in both orders, and the third has extra values after its tag.
    EXPECT_EQ(short_line.mesh.kinds[0][0].tag, 5);
}

TEST(Msh2Reader, RefusalsSendTheirMessages) {
    // The text leaves out the prefix, which the loop puts in front.
    struct row {
        const char* name;
        std::string points, faces;
        int code;
        std::string text;
    };
    // A valid .faces file, so that in the rows using it only the .points file can cause the
    // refusal.
    const std::string tri = "1\n3 1 2 3 1 0 0 0\n";
    // Each row breaks one rule. 4294967296 is 2 to the 32nd, which would wrap to 0 in 32 bits and
    // look like an empty mesh. A blank line stops the faces at one of two, and a surplus line is
    // refused as well, unlike surplus vertices. An edge line may stop after its tag but not before
    // it, while triangles and quadrangles need every side tag.
    const row rows[] = {
        {"fewer vertex lines than announced", "5\n0 0 0 1\n1 0 0 1\n0 1 0 1\n1 1 0 1\n", tri, -2210,
         " Wrong vertex count in .points file.\n"},
        {"a vertex line without its tag ends the vertices", "4\n0 0 0 1\n1 0 0 1\n0 1 0\n1 1 0 1\n", tri,
         -2210, " Wrong vertex count in .points file.\n"},
        {"no vertex count", "x\n", tri, -2011, " Unable to read .points file.\n"},
        {"a count beyond int", "4294967296\n", tri, -2011, " Unable to read .points file.\n"},
        {"no face count", kFourPoints, "", -2021, " Unable to read .faces file.\n"},
        {"a blank line ends the faces", kFourPoints, "2\n3 1 2 3 1 0 0 0\n\n3 1 2 3 1 0 0 0\n", -2022,
         " Wrong face count in .faces file.\n"},
        {"more face lines than announced", kFourPoints, "2\n2 1 2 0\n2 1 2 0\n2 2 3 0\n", -2022,
         " Wrong face count in .faces file.\n"},
        {"face type 5", kFourPoints, "1\n5 1 2 3 4 5\n", -2021, " Unknown face type in .faces file.\n"},
        {"a short edge line", kFourPoints, "1\n2 1 2\n", -2041,
         " Unable to read an edge line in .faces file.\n"},
        {"a short triangle line", kFourPoints, "1\n3 1 2 3 1 0 0\n", -2021,
         " Unable to read a triangle line in .faces file.\n"},
        {"a short quadrangle line", kFourPoints, "1\n4 1 2 3 4 1 0 0 0\n", -2021,
         " Unable to read a quadrangle line in .faces file.\n"},
        {"a triangle vertex beyond the vertices", kFourPoints, "1\n3 1 2 5 1 0 0 0\n", -2020,
         " Unable to store triangle vertices.\n"},
        {"a quadrangle vertex of 0", kFourPoints, "1\n4 0 1 2 3 1 0 0 0 0\n", -2020,
         " Unable to store quadrangle vertices.\n"},
        {"an edge vertex beyond the vertices", kFourPoints, "1\n2 1 9 3\n", -2040,
         " Unable to store edge vertices.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const pair_read got = read_pair(r.points, r.faces);
        EXPECT_FALSE(got.ok);
        // Exactly one message per refusal. This is an ASSERT because the lines below index the
        // first message.
        ASSERT_EQ(got.messages.size(), 1u);
        EXPECT_EQ(got.messages[0].code, r.code);
        EXPECT_EQ(got.messages[0].description, kPrefix + r.text);
        EXPECT_EQ(got.messages[0].sender, "Core");
    }
}

TEST(Msh2Reader, MissingFilesAndASilentContext) {
    logged_context ctx;
    const std::string base = scratch_path("missing");
    // A file left by an earlier run would hide the first failure.
    std::remove((base + ".points").c_str());
    EXPECT_EQ(quorvane_mesh_new_read_msh2(ctx.context, base.c_str()), nullptr);
    EXPECT_TRUE(ctx.has(-1010, kPrefix + "Error opening .points file for reading.\n")) << ctx.dump();
    // With .points in place the next call gets past it and fails on .faces. The log keeps both
    // messages, so each check searches it.
    write_text(base + ".points", kFourPoints);
    EXPECT_EQ(quorvane_mesh_new_read_msh2(ctx.context, base.c_str()), nullptr);
    EXPECT_TRUE(ctx.has(-1020, kPrefix + "Error opening .faces file for reading.\n")) << ctx.dump();
    write_text(base + ".faces", "1\n3 1 2 3 1 0 0 0\n");
    // No context: the mesh belongs to none and nothing is sent.
    quorvane_mesh* m = quorvane_mesh_new_read_msh2(nullptr, base.c_str());
    ASSERT_NE(m, nullptr);
    int n = 0;
    quorvane_mesh_get_triangle_count(m, &n);
    EXPECT_EQ(n, 1);
    quorvane_mesh_delete(m);
    std::remove((base + ".points").c_str());
    std::remove((base + ".faces").c_str());
}

TEST(Msh2Reader, ALongLineIsOneLine) {
    // The 1100 blanks after the tag belong to the vertex line, not to a new one.
    const pair_read r = read_pair("2\n0 0 0 1" + std::string(1100, ' ') + "7 7 7 7\n1 0 0 2\n", "1\n2 1 2 3\n");
    ASSERT_TRUE(r.ok);
    // Were the long line cut into pieces, 7 7 7 7 would parse as a vertex of its own and the count
    // would be 3.
    EXPECT_EQ(r.mesh.vertices.size(), 2u);
}

TEST(Msh2Writer, WritesBothFilesAndReadsBack) {
    logged_context ctx;
    quorvane_mesh* m = quorvane_mesh_new_in_memory(ctx.context);
    quorvane_mesh_set_vertex_count(m, 4);
    for (int i = 1; i <= 4; ++i) {
        // Multiples of a half and whole numbers survive six decimals exactly, which lets the
        // read-back coordinates be compared with ==.
        const double c[3] = {0.5 * i, -1.0 * i, 0.0};
        quorvane_mesh_set_vertex_coordinates(m, i, c);
        quorvane_mesh_set_vertex_tag(m, i, &i);
    }
    quorvane_mesh_set_edge_count(m, 2);
    const int e1[2] = {1, 2}, e2[2] = {3, 4}, tri[3] = {1, 2, 3};
    const int t5 = 5, t6 = 6, t9 = 9;
    quorvane_mesh_set_edge_vertices(m, 1, e1);
    quorvane_mesh_set_edge_tag(m, 1, &t5);
    quorvane_mesh_set_edge_vertices(m, 2, e2);
    quorvane_mesh_set_edge_tag(m, 2, &t6);
    quorvane_mesh_set_triangle_count(m, 1);
    quorvane_mesh_set_triangle_vertices(m, 1, tri);
    quorvane_mesh_set_triangle_tag(m, 1, &t9);
    const std::string base = scratch_path("written");
    ASSERT_EQ(quorvane_mesh_write_msh2(m, base.c_str()), 0);
    EXPECT_EQ(read_text(base + ".points"),
              "4\n5.000000e-01 -1.000000e+00 0.000000e+00 1 \n1.000000e+00 -2.000000e+00 0.000000e+00 2 \n"
              "1.500000e+00 -3.000000e+00 0.000000e+00 3 \n2.000000e+00 -4.000000e+00 0.000000e+00 4 \n");
    // The count 3 is two edges plus one triangle, edges first. The triangle's side tags are
    // written as 0, so reading back makes no edges beyond the two explicit ones.
    EXPECT_EQ(read_text(base + ".faces"), "3\n2 1 2 5 0 0\n2 3 4 6 0 0\n3 1 2 3 9 0 0 0\n");
    quorvane_mesh* back = quorvane_mesh_new_read_msh2(ctx.context, base.c_str());
    ASSERT_NE(back, nullptr);
    const mesh_snapshot a = snapshot(m), b = snapshot(back);
    EXPECT_EQ(b.kinds[0], a.kinds[0]);
    EXPECT_EQ(b.kinds[1][0].vertices, a.kinds[1][0].vertices);
    EXPECT_EQ(b.kinds[1][0].tag, 9);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.vertices[i].xyz, a.vertices[i].xyz);
    // Has to stand before the failing calls below, which fill the log.
    EXPECT_TRUE(ctx.log.messages.empty()) << ctx.dump();

    EXPECT_EQ(quorvane_mesh_write_msh2(nullptr, base.c_str()), -1);
    EXPECT_EQ(quorvane_mesh_write_msh2(m, "/nonexistent/dir/x"), -1);
    // The messages name quorvane_mesh_write_mesh as their source, not the function called here.
    EXPECT_TRUE(ctx.has(-1010, "quorvane_mesh_write_mesh : Error opening .points file for writing.\n"));
    quorvane_mesh_set_get_triangle_vertices(m, [](int, int*, void*) { return -4; }, nullptr);
    // A failing getter's status is returned unchanged, while the message carries a code of its
    // own.
    EXPECT_EQ(quorvane_mesh_write_msh2(m, base.c_str()), -4);
    EXPECT_TRUE(ctx.has(-2020, "quorvane_mesh_write_mesh : Error accessing given mesh triangle vertices.\n"));
    quorvane_mesh_set_get_vertex_coordinates(m, [](int, double*, void*) { return -3; }, nullptr);
    // The triangle getter still fails with -4, yet -3 comes back: the coordinates are asked for
    // first.
    EXPECT_EQ(quorvane_mesh_write_msh2(m, base.c_str()), -3);
    EXPECT_TRUE(ctx.has(-2011, "quorvane_mesh_write_mesh : Error accessing given mesh vertices coordinates.\n"));
    std::remove((base + ".points").c_str());
    std::remove((base + ".faces").c_str());
    quorvane_mesh_delete(back);
}

TEST(Msh2Reader, OutOfMemoryMessages) {
    const std::string base = scratch_path("memory");
    write_text(base + ".points", kFourPoints);
    write_text(base + ".faces", "1\n3 1 2 3 1 0 7 0\n");
    logged_context ctx;
    quorvane_stubs_fail_at(1, 0);  // the file names
    EXPECT_EQ(quorvane_mesh_new_read_msh2(ctx.context, base.c_str()), nullptr);
    // Turns the forced failure off again, so that it cannot reach later calls.
    quorvane_stubs_fail_at(0, 0);
    ASSERT_EQ(ctx.log.messages.size(), 1u);
    EXPECT_TRUE(ctx.has(-3000, kPrefix + " Not enough memory.\n"));
    // The first failure that leaves the mesh uncreated reports it, then the
    // lack of memory.
    bool seen = false;
    // Which allocation belongs to the creation of the mesh is not fixed here, so the loop fails
    // the second, the third and so on up to the ninth until the message appears.
    for (int n = 2; n < 10 && !seen; ++n) {
        ctx.log.messages.clear();
        quorvane_stubs_fail_at(n, 0);
        quorvane_mesh* m = quorvane_mesh_new_read_msh2(ctx.context, base.c_str());
        quorvane_stubs_fail_at(0, 0);
        quorvane_mesh_delete(m);
        seen = ctx.has(-3000, kPrefix + " Unable to allocate memory to create mesh.\n");
        if (seen) {
            ASSERT_EQ(ctx.log.messages.size(), 2u) << ctx.dump();
            EXPECT_EQ(ctx.log.messages[1].description, kPrefix + " Not enough memory.\n");
        }
    }
    // Without this the test would pass even if no failure ever gave the message.
    EXPECT_TRUE(seen);
    std::remove((base + ".points").c_str());
    std::remove((base + ".faces").c_str());
}

TEST(Msh2Reader, AllocationFailuresReleaseEverything) {
    const std::string base = scratch_path("sweep");
    write_text(base + ".points", kFourPoints);
    // Sides shared with one tag: no warning, whose message could fail alone.
    write_text(base + ".faces", "4\n3 1 2 3 1 0 7 0\n3 3 2 4 1 7 0 0\n4 1 2 4 3 9 1 2 3 4\n2 1 4 5\n");
    logged_context ctx;
    // The lambda deletes what it got and reports whether the read succeeded, so each run of the
    // sweep starts with nothing held from the one before.
    qtest::alloc_failure_sweep_both([&] {
        quorvane_mesh* m = quorvane_mesh_new_read_msh2(ctx.context, base.c_str());
        quorvane_mesh_delete(m);
        return m != nullptr;
    });
    // Read with no failure forced and outside the lambda, so the second sweep covers the writer's
    // allocations alone.
    quorvane_mesh* m = quorvane_mesh_new_read_msh2(ctx.context, base.c_str());
    ASSERT_NE(m, nullptr);
    const std::string out = scratch_path("sweep_out");
    qtest::alloc_failure_sweep_both([&] { return quorvane_mesh_write_msh2(m, out.c_str()) == 0; });
    std::remove((out + ".points").c_str());
    std::remove((out + ".faces").c_str());
    std::remove((base + ".points").c_str());
    std::remove((base + ".faces").c_str());
}

}  // namespace
