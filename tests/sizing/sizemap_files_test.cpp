// .sol/.solb and .bb sizemap files: exact bytes, the header rules, malformed
// files, round trips, files laid out independently of the library, failing
// writes and allocation failures.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/gmf/gmf.h"
#include "sizing_test_support.h"
#include "support/alloc_sweep.h"

using sizing_test::logged;
using sizing_test::read_file;
using sizing_test::scratch;
using sizing_test::write_file;

namespace {

// An in-memory sizemap of type 4 or 8 whose value k of vertex v is v + k/8.
quorvane_sizemap* filled(quorvane_mesh* mesh, int type) {
    // The sizemap is handed back without a matching delete in many tests: deleting the context
    // also destroys the sizemaps still alive on it, so the result must not be used after the
    // context is gone.
    quorvane_sizemap* s = quorvane_sizemap_new_in_memory(mesh, type);
    int n = 0;
    quorvane_mesh_get_vertex_count(mesh, &n);
    for (int v = 1; v <= n; ++v) {
        double m[6];
        // Eighths are exact in binary and short in decimal, so text files can be compared without
        // rounding. Vertex 2 gives 2, 2.125, 2.25, 2.375, 2.5, 2.625; under type 4 just the first
        // of these, the vertex number itself, becomes the size.
        for (int k = 0; k < 6; ++k) m[k] = v + k / 8.0;
        if (type == 4)
            quorvane_sizemap_iso_mesh_vertex_set_size(s, v, m);
        else
            quorvane_sizemap_aniso_mesh_vertex_set_metric(s, v, m);
    }
    return s;
}

// Flattens a sizemap into one list through the public getters: one number per vertex for type 4,
// six in a row for the other branch. Call it with type 4 or 8 only, since anything that is not 4
// is read as a metric. The getters' statuses are checked on the way.
std::vector<double> values_of(quorvane_sizemap* s) {
    std::vector<double> out;
    int type = 0;
    quorvane_mesh* mesh = nullptr;
    quorvane_sizemap_get_type(s, &type);
    quorvane_sizemap_get_parent_mesh(s, &mesh);
    int n = 0;
    quorvane_mesh_get_vertex_count(mesh, &n);
    for (int v = 1; v <= n; ++v) {
        // Zeroed for each vertex because the status checks below do not stop the loop: after a
        // failed getter the list then holds zeros or what the getter wrote, not leftovers of the
        // previous vertex.
        double m[6] = {0, 0, 0, 0, 0, 0};
        if (type == 4) {
            EXPECT_EQ(quorvane_sizemap_iso_mesh_vertex_get_size(s, v, m), 0);
            out.push_back(m[0]);
        } else {
            EXPECT_EQ(quorvane_sizemap_aniso_mesh_vertex_get_metric(s, v, m), 0);
            out.insert(out.end(), m, m + 6);
        }
    }
    return out;
}

TEST(SizemapBbWriter, ExactBytes) {
    logged ctx;
    const std::string path = scratch("w.bb");
    struct row {
        int vertices, type;
        std::string bytes;
    };
    // The header is 3, the values per vertex (1 or 6), the vertex count, then 2. Sizes go eight to
    // a line, each followed by a space, and one more newline ends the file. So 17 values end in a
    // short line, while 16 fill two lines and leave an empty one. Metrics take a line per vertex
    // with no trailing space, then the same closing newline.
    const row rows[] = {
        {17, 4,
         "3 1 17 2\n1 2 3 4 5 6 7 8 \n9 10 11 12 13 14 15 16 \n17 \n"},
        {16, 4, "3 1 16 2\n1 2 3 4 5 6 7 8 \n9 10 11 12 13 14 15 16 \n\n"},
        {2, 8, "3 6 2 2\n1 1.125 1.25 1.375 1.5 1.625\n2 2.125 2.25 2.375 2.5 2.625\n\n"},
        {0, 4, "3 1 0 2\n\n"},
        {0, 8, "3 6 0 2\n\n"},
    };
    // All rows write to the same path, and several are shorter than the one before, so the
    // comparison would also show old bytes left behind by a write that did not truncate.
    for (const row& r : rows) {
        quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, r.vertices);
        quorvane_sizemap* s = filled(mesh, r.type);
        ASSERT_EQ(quorvane_sizemap_write_bb(s, path.c_str()), 0);
        EXPECT_EQ(read_file(path), r.bytes) << r.vertices << " vertices, type " << r.type;
    }
    // 8 significant digits.
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 1);
    quorvane_sizemap* s = quorvane_sizemap_new_in_memory(mesh, 4);
    // A third has no finite decimal form, so the output shows where the digits stop. The loss is
    // what the 1e-7 tolerance for .bb files in RoundTrips allows for.
    const double third = 1.0 / 3.0;
    quorvane_sizemap_iso_mesh_vertex_set_size(s, 1, &third);
    ASSERT_EQ(quorvane_sizemap_write_bb(s, path.c_str()), 0);
    EXPECT_EQ(read_file(path), "3 1 1 2\n0.33333333 \n");
    EXPECT_TRUE(ctx.log.messages.empty());
    std::remove(path.c_str());
}

TEST(SizemapBbWriter, RefusalsAndTheirMessages) {
    logged ctx;
    const std::string path = scratch("r.bb");
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 3);
    auto point = [](const double*, double* out, void*) -> int {
        out[0] = 1;
        return 0;
    };
    // The lambda is first converted to a named function pointer type, because a closure object
    // cannot itself be cast to void*. This works only while the lambda captures nothing.
    quorvane_sizemap_xyz_function_t fn = point;
    quorvane_sizemap* xyz = quorvane_sizemap_new(ctx.context, 7, reinterpret_cast<void*>(fn), nullptr);
    // Known contents let the later check tell a file that was opened and emptied from one that was
    // never touched.
    write_file(path, "old contents");
    // A type 7 sizemap has no mesh: its context query fails first, silently.
    EXPECT_NE(quorvane_sizemap_write_bb(xyz, path.c_str()), 0);
    EXPECT_EQ(quorvane_sizemap_write_bb(nullptr, path.c_str()), -1);
    // Type 13 is defined over a mesh, so unlike the type 7 sizemap it has a context to report
    // through and gets as far as the type test. That test comes after the file is opened, which is
    // why the old contents are gone although the write is refused.
    quorvane_sizemap* stored = quorvane_sizemap_new(mesh, 13, reinterpret_cast<void*>(fn), nullptr);
    EXPECT_EQ(quorvane_sizemap_write_bb(stored, path.c_str()), -1);
    EXPECT_TRUE(ctx.has(-2271, "sizemap:write_bb : Unsupported sizemap type.\n"));
    EXPECT_EQ(read_file(path), "");  // created, left empty
    quorvane_sizemap* s = filled(mesh, 4);
    EXPECT_EQ(quorvane_sizemap_write_bb(s, nullptr), -1);
    EXPECT_TRUE(ctx.has(-2071, "sizemap:write_bb : Error using provided NULL name.\n"));
    EXPECT_EQ(quorvane_sizemap_write_bb(s, "/nonexistent-dir/x.bb"), -1);
    EXPECT_TRUE(ctx.has(-1070, "sizemap:write_bb : Error opening solution file.\n"));
    std::remove(path.c_str());
}

int fails_at_two(int vertex, double* out, void*) {
    for (int k = 0; k < 6; ++k) out[k] = vertex;
    // Vertex 1 succeeds, so a writer has output before it meets the failure. The status -17
    // differs from the library's own -1, which makes it visible whether the function's status is
    // passed on unchanged.
    return vertex == 2 ? -17 : 0;
}

TEST(SizemapWriters, FailingFunctionStopsTheFileWithItsStatus) {
    logged ctx;
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 3);
    for (int type : {4, 8}) {
        quorvane_sizemap* s = quorvane_sizemap_new(mesh, type, reinterpret_cast<void*>(fails_at_two), nullptr);
        const std::string bb = scratch("f.bb"), sol = scratch("f.sol");
        // The sizemap of the previous type logged messages too, and they are dropped here so that
        // each type has to produce its own.
        ctx.log.messages.clear();
        EXPECT_EQ(quorvane_sizemap_write_bb(s, bb.c_str()), -17);
        EXPECT_EQ(quorvane_sizemap_write_sol(s, sol.c_str()), -17);
        const std::string what = type == 4 ? "sizemap data" : "aniso sizemap data";
        EXPECT_TRUE(ctx.has(-2070, "sizemap:write_bb : Error accessing " + what + ".\n"));
        EXPECT_TRUE(ctx.has(-2070, "sizemap:write_sol : Error accessing " + what + ".\n"));
        // The header and vertex 1 stay in the file and nothing of vertex 2 is written. For type 4
        // the line is left open after "1 ", because a newline comes only after eight values or at
        // the end of the data, and neither is reached.
        EXPECT_EQ(read_file(bb), type == 4 ? "3 1 3 2\n1 " : "3 6 3 2\n1 1 1 1 1 1\n");
        std::remove(bb.c_str());
        std::remove(sol.c_str());
    }
}

// 3 f m k headers against a 12-vertex mesh: each step's message and code.
TEST(SizemapBbReader, HeaderRules) {
    logged ctx;
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 12);
    const std::string path = scratch("h.bb");
    struct row {
        const char* header;
        int code;  // 0: reads
        const char* text;
        int type;
    };
    const row rows[] = {
        {"3 6 12 2\n", 0, "", 8},
        {"3 1 12 2\n", 0, "", 4},
        {"3 3 12 2\n", -2272, "Error : wrong number of fields in bb file.\n", 0},
        {"3 1 11 2\n", -2371, "Error matching mesh and sizemap.\n", 0},
        {"3 1 12 1\n", -2271, "Unsupported unknown sizemap type.\n", 0},
        {"2 1 12 2\n", -2371, "Error matching mesh and sizemap.\n", 0},
        // Words that do not read as integers fail their own step.
        {"x 1 12 2\n", -2371, "Error matching mesh and sizemap.\n", 0},
        {"3 one 12 2\n", -2272, "Error : wrong number of fields in bb file.\n", 0},
        {"3 1 twelve 2\n", -2371, "Error matching mesh and sizemap.\n", 0},
        {"3 1 12 two\n", -2271, "Unsupported unknown sizemap type.\n", 0},
        {"3 1 12 99999999999\n", -2271, "Unsupported unknown sizemap type.\n", 0},
        // A field is one word: a number followed by more text is no integer.
        {"3.5 1 12 2\n", -2371, "Error matching mesh and sizemap.\n", 0},
        {"3 1e0 12 2\n", -2272, "Error : wrong number of fields in bb file.\n", 0},
        {"3 1 12abc 2\n", -2371, "Error matching mesh and sizemap.\n", 0},
        {"3 1 12 2.9\n", -2271, "Unsupported unknown sizemap type.\n", 0},
        {"3 1 12\n", -2271, "Unsupported unknown sizemap type.\n", 0},
        {"", -2371, "Error matching mesh and sizemap.\n", 0},
    };
    // The second word selects the sizemap type, 6 giving type 8 and 1 giving type 4, and the third
    // must equal the mesh's 12 vertices. The refused headers that are complete have one wrong word
    // each, so each row pins a code to one step.
    for (const row& r : rows) {
        write_file(path, r.header);
        ctx.log.messages.clear();
        quorvane_sizemap* s = quorvane_sizemap_new_read_bb(mesh, path.c_str());
        if (r.code == 0) {
            ASSERT_NE(s, nullptr) << r.header << ctx.dump();
            int type = 0;
            quorvane_sizemap_get_type(s, &type);
            EXPECT_EQ(type, r.type);
            // Fewer values than announced: the rest are 0.0.
            for (double x : values_of(s)) EXPECT_EQ(x, 0.0);
            EXPECT_TRUE(ctx.log.messages.empty());
            quorvane_sizemap_delete(s);
        } else {
            EXPECT_EQ(s, nullptr) << r.header;
            // Exactly one message means the reader stops at the first step that fails. The empty
            // file lacks all four words, yet only the mismatch from the first step is reported.
            ASSERT_EQ(ctx.log.messages.size(), 1u) << r.header << ctx.dump();
            EXPECT_TRUE(ctx.has(r.code, std::string("sizemap:read_bb : ") + r.text))
                << r.header << ctx.dump();
        }
    }
    std::remove(path.c_str());
}

TEST(SizemapBbReader, ValuesShortFilesAndBadWords) {
    logged ctx;
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 3);
    const std::string path = scratch("v.bb");
    // Spaces, tabs and line breaks all separate values, so the data need not follow the writer's
    // layout of eight per line. Two values for three vertices are accepted, and the third vertex
    // reads as 0.0.
    write_file(path, "3 1 3 2\n  1.5\t-2e3\n\n");
    quorvane_sizemap* s = quorvane_sizemap_new_read_bb(mesh, path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(values_of(s), (std::vector<double>{1.5, -2000, 0.0}));
    // Read-only: no set function.
    const double h = 1;
    EXPECT_EQ(quorvane_sizemap_iso_mesh_vertex_set_size(s, 1, &h), -1);
    EXPECT_TRUE(ctx.has(-1, "sizemap:iso_mesh_vertex_set_size : Error setting size.\n"));
    // "%lf" reads the numeric start of a word.
    write_file(path, "3 1 3 2\n1.25abc 2 3 trailing words are not read");
    s = quorvane_sizemap_new_read_bb(mesh, path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(values_of(s), (std::vector<double>{1.25, 2, 3}));
    // The first file has a word with no numeric start. The second has a word of 300 digits, about
    // 7.8e299, which a double could still hold, so it is the length of the word and not its
    // magnitude that is refused. Either way the whole sizemap is given up, including the values
    // already read.
    for (const std::string& bad : {std::string("3 1 3 2\n1 abc 3\n"),
                                   "3 1 3 2\n1 2 " + std::string(300, '7') + "\n"}) {
        write_file(path, bad);
        ctx.log.messages.clear();
        EXPECT_EQ(quorvane_sizemap_new_read_bb(mesh, path.c_str()), nullptr);
        EXPECT_TRUE(ctx.has(-2070, "sizemap:read_bb : Error accessing sizemap data.\n")) << ctx.dump();
    }
    EXPECT_EQ(quorvane_sizemap_new_read_bb(mesh, nullptr), nullptr);
    EXPECT_TRUE(ctx.has(-2071, "sizemap:read_bb : Error using provided NULL name.\n"));
    EXPECT_EQ(quorvane_sizemap_new_read_bb(mesh, "/nonexistent-dir/x.bb"), nullptr);
    EXPECT_TRUE(ctx.has(-1070, "sizemap:read_bb : Error opening solution file.\n"));
    EXPECT_EQ(quorvane_sizemap_new_read_bb(nullptr, path.c_str()), nullptr);
    std::remove(path.c_str());
}

TEST(SizemapFiles, RoundTrips) {
    logged ctx;
    // With 37 vertices the scalar .bb file has four full lines of eight and a last line of five,
    // so the reader meets both kinds.
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 37);
    for (int type : {4, 8}) {
        quorvane_sizemap* s = quorvane_sizemap_new_in_memory(mesh, type);
        unsigned seed = 7;
        for (int v = 1; v <= 37; ++v) {
            double m[6];
            for (double& x : m) {
                // Unsigned arithmetic wraps around by definition, so the fixed start value gives
                // the same sequence on every run.
                seed = seed * 1664525u + 1013904223u;
                // The fraction lies from -0.3 up to 0.7, which gives both signs, and is scaled by
                // a power of two from -20 to 19. The remainder is cast to int before 20 is
                // subtracted; in unsigned arithmetic a remainder of 5 would become a huge exponent
                // instead of -15.
                x = std::ldexp(static_cast<double>(seed) / 4294967296.0 - 0.3, static_cast<int>(seed % 40) - 20);
            }
            if (type == 4)
                quorvane_sizemap_iso_mesh_vertex_set_size(s, v, m);
            else
                quorvane_sizemap_aniso_mesh_vertex_set_metric(s, v, m);
        }
        // Taken from the sizemap and not from the generator, so both sides of the comparison have
        // the same flat layout: 37 numbers for type 4, 222 for type 8.
        const std::vector<double> expected = values_of(s);
        struct format {
            const char* name;
            double relative;  // 0: exact
        };
        // Binary files must give back every bit. The text formats lose digits, so they get a
        // tolerance relative to each value; a fixed one would be meaningless for values that range
        // from about 1e-7 to several hundred thousand.
        for (const format f : {format{"rt.solb", 0.0}, format{"rt.sol", 1e-14}, format{"rt.bb", 1e-7}}) {
            const std::string path = scratch(f.name);
            // The search looks at the bare name, not at the scratch path, and ".solb" does not
            // match because its b does not follow the dot.
            const bool bb = std::string(f.name).find(".bb") != std::string::npos;
            ASSERT_EQ(bb ? quorvane_sizemap_write_bb(s, path.c_str())
                         : quorvane_sizemap_write_sol(s, path.c_str()),
                      0);
            quorvane_sizemap* back = bb ? quorvane_sizemap_new_read_bb(mesh, path.c_str())
                                        : quorvane_sizemap_new_read_sol(mesh, path.c_str());
            ASSERT_NE(back, nullptr) << f.name << ctx.dump();
            int back_type = 0;
            quorvane_sizemap_get_type(back, &back_type);
            EXPECT_EQ(back_type, type);
            const std::vector<double> got = values_of(back);
            // A fatal check, since the loop below indexes both lists by the length of one of them.
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                if (f.relative == 0.0)
                    EXPECT_EQ(got[i], expected[i]) << f.name << " " << i;
                else
                    EXPECT_NEAR(got[i], expected[i], std::fabs(expected[i]) * f.relative) << f.name << " " << i;
            }
            quorvane_sizemap_delete(back);
            std::remove(path.c_str());
        }
    }
    EXPECT_TRUE(ctx.log.messages.empty()) << ctx.dump();
}

TEST(SizemapSolReader, RefusalsAndTheirMessages) {
    logged ctx;
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 4);
    quorvane_mesh* other = sizing_test::line_mesh(ctx.context, 5);
    const std::string path = scratch("m.sol");
    // This file holds five vertices and is read against a mesh of four, which gives the count
    // mismatch in the first row.
    ASSERT_EQ(quorvane_sizemap_write_sol(filled(other, 4), path.c_str()), 0);
    struct row {
        std::string contents;  // empty: the file written above
        int code;
        const char* text;
    };
    // After the vertex count comes the number of fields and then the kind of each: "1 1" is one
    // scalar, "2 1 1" two scalars, "1 2" one vector. A file with no vertex solution at all and a
    // file with an unusable one share the code -2271 but differ in their text.
    const row rows[] = {
        {"", -2371, "Error matching mesh and sizemap.\n"},
        {"MeshVersionFormatted 2\nDimension 3\nEnd\n", -2271, "Unsupported unknown sizemap type.\n"},
        {"MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n4\n2 1 1\n1 1\n2 2\n3 3\n4 4\nEnd\n",
         -2271, "Unsupported sizemap type.\n"},
        {"MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n4\n1 2\n1 2 3\n1 2 3\n1 2 3\n1 2 3\nEnd\n",
         -2271, "Unsupported sizemap type.\n"},
        {"not a keyword file", -1070, "Error opening solution file.\n"},
        // A malformed value: the close reports the read error, no sizemap.
        {"MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n4\n1 1\n1\n2\nx\n4\nEnd\n", -1071,
         "Error closing solution file.\n"},
    };
    for (const row& r : rows) {
        // The row with empty contents relies on the five-vertex file still being in place, so it
        // has to stay first: each later row overwrites the same path.
        if (!r.contents.empty()) write_file(path, r.contents);
        ctx.log.messages.clear();
        EXPECT_EQ(quorvane_sizemap_new_read_sol(mesh, path.c_str()), nullptr) << r.text;
        EXPECT_TRUE(ctx.has(r.code, std::string("sizemap:read_sol : ") + r.text))
            << r.contents << ctx.dump();
    }
    EXPECT_EQ(quorvane_sizemap_new_read_sol(mesh, nullptr), nullptr);
    EXPECT_TRUE(ctx.has(-2071, "sizemap:read_sol : Error using provided NULL name.\n"));
    EXPECT_EQ(quorvane_sizemap_new_read_sol(mesh, "/nonexistent-dir/x.sol"), nullptr);
    EXPECT_TRUE(ctx.has(-1070, "sizemap:read_sol : Error opening solution file.\n"));
    // No file was left open: the keyword library still has all its slots.
    std::vector<int> open;
    for (int i = 0; i < gmf_max_open_files; ++i) {
        // An index of 0 means the open failed. The files are all kept open until the loop ends, so
        // a single slot still held by one of the refused reads above would make the last open
        // fail.
        const int index = gmf_open_mesh(scratch("slot" + std::to_string(i) + ".sol").c_str(), 2, 2, 3);
        EXPECT_NE(index, 0) << i;
        open.push_back(index);
    }
    for (int index : open) gmf_close_mesh(index);
    for (int i = 0; i < gmf_max_open_files; ++i)
        std::remove(scratch("slot" + std::to_string(i) + ".sol").c_str());
    std::remove(path.c_str());
}

TEST(SizemapSolReader, TwoDimensionalMatrixFillsTheFirstThreeSlots) {
    logged ctx;
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 2);
    const std::string path = scratch("d2.sol");
    write_file(path, "MeshVersionFormatted 2\nDimension 2\nSolAtVertices\n2\n1 3\n1 2 3\n4 5 6\nEnd\n");
    quorvane_sizemap* s = quorvane_sizemap_new_read_sol(mesh, path.c_str());
    ASSERT_NE(s, nullptr) << ctx.dump();
    // Type 8 keeps six numbers per vertex whatever the file's dimension, so the second vertex
    // starts at index 6. A symmetric matrix in two dimensions has only three values, and the other
    // three slots read as zero.
    EXPECT_EQ(values_of(s), (std::vector<double>{1, 2, 3, 0, 0, 0, 4, 5, 6, 0, 0, 0}));
    std::remove(path.c_str());
}

TEST(SizemapSolWriter, RefusalsAndTheirMessages) {
    logged ctx;
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 2);
    const std::string path = scratch("w.sol");
    quorvane_sizemap* s = filled(mesh, 4);
    EXPECT_EQ(quorvane_sizemap_write_sol(nullptr, path.c_str()), -1);
    EXPECT_EQ(quorvane_sizemap_write_sol(s, nullptr), -1);
    // Two calls but one message: with no sizemap there is no context to report through, while the
    // missing name is reported through the sizemap's own.
    ASSERT_EQ(ctx.log.messages.size(), 1u);
    EXPECT_TRUE(ctx.has(-2071, "sizemap:write_sol : Error using provided NULL name.\n"));
    // The constructor accepts type 14 over a mesh, so the refusal comes from the writer. The
    // function never matters here, as the type is turned down before a value is asked for.
    quorvane_sizemap* stored = quorvane_sizemap_new(mesh, 14, reinterpret_cast<void*>(fails_at_two), nullptr);
    EXPECT_EQ(quorvane_sizemap_write_sol(stored, path.c_str()), -1);
    EXPECT_TRUE(ctx.has(-2271, "sizemap:write_sol : Unsupported sizemap type.\n"));
    // The file holds only what the keyword library writes at opening and closing.
    EXPECT_EQ(read_file(path), "MeshVersionFormatted 2\n\nDimension 3\n\nEnd\n");
    EXPECT_EQ(quorvane_sizemap_write_sol(s, "/nonexistent-dir/x.sol"), -1);
    EXPECT_TRUE(ctx.has(-1070, "sizemap:write_sol : Error opening solution file.\n"));
    std::remove(path.c_str());
}

// Writes beyond a small file-size limit fail after the open succeeded.
TEST(SizemapWriters, FailedWriteOrCloseIsAnError) {
    logged ctx;
    // Six doubles for each of 2000 vertices make 96000 bytes even in the binary format, far past
    // the 300 bytes allowed below, so all three formats hit the limit.
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 2000);
    quorvane_sizemap* s = filled(mesh, 8);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
    // limit fails with an error that the library can report. The old handler is put back at the
    // end because the setting is process-wide.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    for (const char* name : {"big.sol", "big.solb", "big.bb"}) {
        const std::string path = scratch(name);
        const bool bb = std::string(name).find(".bb") != std::string::npos;
        ctx.log.messages.clear();
        struct rlimit small = old_limit;
        // Only the soft limit is lowered. The hard limit keeps its value, so the process may raise
        // the soft one again without special rights.
        small.rlim_cur = 300;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int st = bb ? quorvane_sizemap_write_bb(s, path.c_str())
                          : quorvane_sizemap_write_sol(s, path.c_str());
        // Restored before any check runs, because the limit holds for every file the process
        // writes, including test output that is redirected to a file.
        setrlimit(RLIMIT_FSIZE, &old_limit);
        // Output may be buffered, so the error can surface during the writes or only at the final
        // flush. The expected status and message are the same in both cases.
        EXPECT_EQ(st, -1) << name;
        EXPECT_TRUE(ctx.has(-1071, std::string("sizemap:") + (bb ? "write_bb" : "write_sol") +
                                       " : Error closing solution file.\n"))
            << name << ": " << ctx.dump();
        std::remove(path.c_str());
    }
    std::signal(SIGXFSZ, old_handler);
}

// Files laid out by an independent writer (Python, from the keyword format's
// byte layout) read here with their values; files written here parse there.
TEST(SizemapFiles, IndependentLayout) {
    // The command only tests that the interpreter starts, so a machine without it skips this test
    // instead of failing it.
    if (std::system("/usr/bin/python3 -c 'import struct' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3";
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a pointer to a literal.
    char dir_template[] = "/tmp/quorvane_sol_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string script = std::string(QUORVANE_SOURCE_DIR) + "/tests/sizing/sol_layout.py";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " write " + dir).c_str()), 0);
    logged ctx;
    // The script's files: 5 vertices, value k of vertex v = v + k/4 (in
    // float for version 1), 2D matrices keep their three values.
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 5);
    int files = 0;
    for (int version = 1; version <= 3; ++version)
        for (const char* order : {"le", "be", "ascii"})
            for (int dimension : {2, 3})
                for (const char* field : {"scalar", "matrix"}) {
                    // The names must match those the script writes, for example
                    // v1_le_d2_scalar.solb or v3_ascii_d3_matrix.sol. The extension decides
                    // between binary and text, so only the ascii files end in .sol.
                    const std::string name = dir + "/v" + std::to_string(version) + "_" + order + "_d" +
                                             std::to_string(dimension) + "_" + field +
                                             (std::string(order) == "ascii" ? ".sol" : ".solb");
                    quorvane_sizemap* s = quorvane_sizemap_new_read_sol(mesh, name.c_str());
                    ASSERT_NE(s, nullptr) << name << ctx.dump();
                    const bool matrix = std::string(field) == "matrix";
                    // A symmetric matrix of dimension d has d(d+1)/2 distinct values: 3 in two
                    // dimensions, 6 in three.
                    const int per = matrix ? dimension * (dimension + 1) / 2 : 1;
                    // Matrices are padded to six slots, as values_of returns them: vertex 1 of a
                    // two-dimensional file gives 1, 1.25, 1.5, 0, 0, 0. Quarters are exact in
                    // float as well, so version 1 files can be compared for equality too.
                    std::vector<double> expected;
                    for (int v = 1; v <= 5; ++v)
                        for (int k = 0; k < (matrix ? 6 : 1); ++k)
                            expected.push_back(k < per ? v + k / 4.0 : 0.0);
                    EXPECT_EQ(values_of(s), expected) << name;
                    quorvane_sizemap_delete(s);
                    ++files;
                }
    // Three versions, three orders, two dimensions and two fields make 36 files; the count shows
    // that no combination was passed over.
    EXPECT_EQ(files, 36);
    // The other way: files written here, parsed by the script.
    for (int type : {4, 8}) {
        quorvane_sizemap* s = filled(mesh, type);
        for (const char* ext : {".solb", ".sol", ".bb"}) {
            const std::string path = dir + "/out" + std::to_string(type) + ext;
            ASSERT_EQ(std::string(ext) == ".bb" ? quorvane_sizemap_write_bb(s, path.c_str())
                                                : quorvane_sizemap_write_sol(s, path.c_str()),
                      0);
            // The script is told how many values each vertex has, 1 or 6, and how many vertices to
            // expect, and it answers through its exit status.
            const std::string command = "/usr/bin/python3 " + script + " check " + path + " " +
                                        std::to_string(type == 4 ? 1 : 6) + " 5";
            EXPECT_EQ(std::system(command.c_str()), 0) << path;
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(SizemapFilesMemory, ReadersFailCleanly) {
    quorvane_context* context = quorvane_context_new();
    // No recorder is attached, unlike in the other tests, so collecting messages adds no
    // allocations of its own to the sweep.
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    quorvane_mesh* mesh = sizing_test::line_mesh(context, 30);
    quorvane_sizemap* s = filled(mesh, 8);
    const std::string sol = scratch("a.solb"), bb = scratch("a.bb");
    // Both files are written before the sweep starts, so the failures strike the readers alone and
    // each round reads the same intact input.
    ASSERT_EQ(quorvane_sizemap_write_sol(s, sol.c_str()), 0);
    ASSERT_EQ(quorvane_sizemap_write_bb(s, bb.c_str()), 0);
    qtest::alloc_failure_sweep_both([&] {
        quorvane_sizemap* a = quorvane_sizemap_new_read_sol(mesh, sol.c_str());
        // The second read is made even when the first has failed, so one round exercises both
        // readers.
        quorvane_sizemap* b = quorvane_sizemap_new_read_bb(mesh, bb.c_str());
        const bool ok = a && b;
        // Either pointer may be null in a round where an allocation failed. Both are passed to
        // delete regardless, so that a reader that did succeed leaves nothing behind for the next
        // round.
        quorvane_sizemap_delete(a);
        quorvane_sizemap_delete(b);
        return ok;
    });
    std::remove(sol.c_str());
    std::remove(bb.c_str());
    quorvane_context_delete(context);
}

}  // namespace

namespace {

int failing_vertex_count(int* count, void*) {
    *count = 0;
    // A status other than -1 shows whether the writers pass on the getter's own result. The count
    // is set to 0, so code that looked only at the count would take this for an empty mesh.
    return -9;
}
// The constructor refuses a null function, so one is needed to get a sizemap over the bad mesh. It
// succeeds for every vertex, which leaves the vertex count as the only thing that can fail.
int some_size(int, double* out, void*) {
    out[0] = 1.0;
    return 0;
}

// Every file operation reports a vertex count it cannot read with -2070
// "Error accessing associated mesh."; the writers return the getter's status.
TEST(SizemapFiles, UnreadableVertexCount) {
    logged ctx;
    quorvane_mesh* good = sizing_test::line_mesh(ctx.context, 2);
    const std::string sol = scratch("c.sol"), bb = scratch("c.bb");
    // Real files from a working mesh, so that the readers are stopped by the count and not by a
    // file that will not open or parse.
    ASSERT_EQ(quorvane_sizemap_write_sol(filled(good, 4), sol.c_str()), 0);
    ASSERT_EQ(quorvane_sizemap_write_bb(filled(good, 4), bb.c_str()), 0);
    quorvane_mesh* bad = quorvane_mesh_new(ctx.context);
    quorvane_mesh_set_get_vertex_count(bad, failing_vertex_count, nullptr);
    quorvane_sizemap* over_bad = quorvane_sizemap_new(bad, 4, reinterpret_cast<void*>(some_size), nullptr);
    ASSERT_NE(over_bad, nullptr);
    ctx.log.messages.clear();
    EXPECT_EQ(quorvane_sizemap_new_read_sol(bad, sol.c_str()), nullptr);
    EXPECT_EQ(quorvane_sizemap_new_read_bb(bad, bb.c_str()), nullptr);
    // The writers are given the same paths as the readers, so they have to come after them.
    EXPECT_EQ(quorvane_sizemap_write_sol(over_bad, sol.c_str()), -9);
    EXPECT_EQ(quorvane_sizemap_write_bb(over_bad, bb.c_str()), -9);
    // The in-memory copy behaves differently from the file operations: its message carries the
    // getter's -9 as the code instead of -2070, and the caller sees only a null result.
    EXPECT_EQ(quorvane_sizemap_new_in_memory_copy(over_bad), nullptr);
    std::vector<std::string> texts;
    for (const auto& m : ctx.log.messages) texts.push_back(std::to_string(m.code) + " " + m.description);
    // Comparing the whole list fixes the order of the messages as well and rules out a second one
    // from any of the five calls.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "-2070 sizemap:read_sol : Error accessing associated mesh.\n",
                         "-2070 sizemap:read_bb : Error accessing associated mesh.\n",
                         "-2070 sizemap:write_sol : Error accessing associated mesh.\n",
                         "-2070 sizemap:write_bb : Error accessing associated mesh.\n",
                         "-9 sizemap:new_in_memory_copy : Error accessing vertex count.\n",
                     }));
    std::remove(sol.c_str());
    std::remove(bb.c_str());
}

}  // namespace
