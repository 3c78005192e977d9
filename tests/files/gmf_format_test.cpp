// Keyword files written by the library match their expected bytes in every
// version, dimension and encoding, and read back with the promised values,
// also from a binary file of the opposite byte order.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/gmf/gmf.h"
#include "gmf_test_support.h"

namespace {

using gmf_test::binary_builder;
using gmf_test::read_file;
using gmf_test::scratch_dir;
using gmf_test::write_file;

// These keyword codes go both to the library calls and to the builder of expected bytes. In a
// binary file the code itself is the first word of its block, as the version 3 layout test reads
// back at offsets 24 and 124.
constexpr int kVertices = 4, kEdges = 5, kTime = 78, kEnd = 54, kSol = 62;

// A value with no finite decimal or binary form, so its printed digits differ from the stored
// number. It shows whether a check compares against the text or against the bytes.
const double third = 1.0 / 3.0;

// Two vertices, one edge and a "Time" value (a keyword without line count).
void write_sample(int index, int dimension) {
    // The call returns the line count it was given. ASSERT leaves only this helper, which must
    // therefore return void; the calling test still goes on to close and compare the file.
    ASSERT_EQ(quorvane_mesh_write_mesh_set_key(index, kVertices, 2), 2);
    if (dimension == 3) {
        quorvane_mesh_write_mesh_set_line(index, kVertices, 0.1, third, -3.0, 7);
        quorvane_mesh_write_mesh_set_line(index, kVertices, 1.5, -0.25, 2.0, 0);
    } else {
        // In two dimensions a vertex line is one real shorter, and the integer reference follows
        // the second coordinate directly.
        quorvane_mesh_write_mesh_set_line(index, kVertices, 0.1, third, 7);
        quorvane_mesh_write_mesh_set_line(index, kVertices, 1.5, -0.25, 0);
    }
    ASSERT_EQ(quorvane_mesh_write_mesh_set_key(index, kEdges, 1), 1);
    quorvane_mesh_write_mesh_set_line(index, kEdges, 1, 2, 5);
    // No count is passed for this keyword, yet the call returns 1, as for a block of one line.
    ASSERT_EQ(quorvane_mesh_write_mesh_set_key(index, kTime), 1);
    quorvane_mesh_write_mesh_set_line(index, kTime, 2.5);
}

std::string expected_ascii(int version, int dimension) {
    // Version 1 prints 6 significant digits and later versions 15, so one third is cut to a
    // different length. The other sample reals are short enough to print the same in each version.
    const std::string t = version == 1 ? "0.333333" : "0.333333333333333";
    std::string s = "MeshVersionFormatted " + std::to_string(version) + "\n\nDimension " +
                    std::to_string(dimension) + "\n";
    s += "\nVertices\n2\n";
    // Each value is followed by a space, the last one too, so every data line ends in a space
    // before its newline. Integral reals lose their point: -3.0 prints as -3.
    s += dimension == 3 ? "0.1 " + t + " -3 7 \n1.5 -0.25 2 0 \n" : "0.1 " + t + " 7 \n1.5 -0.25 0 \n";
    s += "\nEdges\n1\n1 2 5 \n";
    // The value follows the keyword directly, with no count line between them as Vertices and
    // Edges have.
    s += "\nTime\n2.5 \n";
    s += "\nEnd\n";
    return s;
}

// Builds the binary twin of write_sample without calling the library's writer, so a mistake shared
// by its writer and reader still shows. With swapped set, the builder produces the opposite byte
// order for the same sequence of calls.
std::string expected_binary(int version, int dimension, bool swapped = false) {
    binary_builder b(version, swapped);
    b.header(dimension);
    b.block(kVertices);
    b.word(2);
    const double v[2][3] = {{0.1, third, -3.0}, {1.5, -0.25, 2.0}};
    const int ref[2] = {7, 0};
    for (int i = 0; i < 2; ++i) {
        // Only the first dimension entries of a row are written, so in 2D the third column of v is
        // ignored and the reference follows the second real.
        for (int d = 0; d < dimension; ++d) b.real(v[i][d]);
        b.word(ref[i]);
    }
    b.block(kEdges);
    b.word(1);
    b.word(1);
    b.word(2);
    b.word(5);
    b.block(kTime);
    // No count word comes before this real, unlike in the two blocks above.
    b.real(2.5);
    b.block(kEnd);
    return b.bytes();
}

// Reads the sample back and checks every value; version 1 gives floats.
// ASCII reals come back as their printed digits.
void check_sample(const std::string& path, int version, int dimension, bool ascii) {
    // Picks the value a reader can recover: binary keeps the full number, text only the printed
    // digits. For version 1 this double is narrowed to float before the comparison, for example
    // 0.333333 to the nearest float.
    const double t = !ascii ? third : version == 1 ? 0.333333 : 0.333333333333333;
    int v = 0, d = 0;
    const int index = gmf_open_mesh(path.c_str(), 1, &v, &d);
    ASSERT_GT(index, 0);
    EXPECT_EQ(v, version);
    EXPECT_EQ(d, dimension);
    EXPECT_EQ(gmf_stat_keyword(index, kVertices), 2);
    EXPECT_EQ(gmf_stat_keyword(index, kEdges), 1);
    // A keyword stored without a count still reports one line, and so does the End block below. A
    // keyword absent from the file, here 6, reports 0.
    EXPECT_EQ(gmf_stat_keyword(index, kTime), 1);
    EXPECT_EQ(gmf_stat_keyword(index, kEnd), 1);
    EXPECT_EQ(gmf_stat_keyword(index, 6), 0);

    const double want[2][3] = {{0.1, t, -3.0}, {1.5, -0.25, 2.0}};
    const int want_ref[2] = {7, 0};
    ASSERT_EQ(gmf_goto_keyword(index, kVertices), 0);
    for (int i = 0; i < 2; ++i) {
        // Starts at -1 because the second vertex has reference 0, which an untouched variable
        // starting at 0 would match by accident.
        int ref = -1;
        if (version == 1) {
            // Coordinates must be read into float for version 1 and into double otherwise. The 9s
            // are sentinels: no sample coordinate equals 9, so a value left unread is noticed, and
            // in 2D the third slot must still hold 9 after the call.
            float c[3] = {9, 9, 9};
            if (dimension == 3) {
                gmf_get_line(index, kVertices, &c[0], &c[1], &c[2], &ref);
            } else {
                gmf_get_line(index, kVertices, &c[0], &c[1], &ref);
            }
            for (int k = 0; k < dimension; ++k) EXPECT_EQ(c[k], static_cast<float>(want[i][k]));
            if (dimension == 2) {
                EXPECT_EQ(c[2], 9.0f);
            }
        } else {
            double c[3] = {9, 9, 9};
            if (dimension == 3) {
                gmf_get_line(index, kVertices, &c[0], &c[1], &c[2], &ref);
            } else {
                gmf_get_line(index, kVertices, &c[0], &c[1], &ref);
            }
            for (int k = 0; k < dimension; ++k) EXPECT_EQ(c[k], want[i][k]);
        }
        EXPECT_EQ(ref, want_ref[i]);
    }
    // Time stands after Edges in the file but is read first, so the later jump to Edges has to
    // move backwards.
    ASSERT_EQ(gmf_goto_keyword(index, kTime), 0);
    if (version == 1) {
        // 2.5 is exact in float, double and short decimal text, so one expected value serves every
        // version and encoding.
        float t = 0;
        gmf_get_line(index, kTime, &t);
        EXPECT_EQ(t, 2.5f);
    } else {
        double t = 0;
        gmf_get_line(index, kTime, &t);
        EXPECT_EQ(t, 2.5);
    }
    ASSERT_EQ(gmf_goto_keyword(index, kEdges), 0);
    int e[3] = {0, 0, 0};
    gmf_get_line(index, kEdges, &e[0], &e[1], &e[2]);
    EXPECT_EQ(e[0], 1);
    EXPECT_EQ(e[1], 2);
    EXPECT_EQ(e[2], 5);
    EXPECT_EQ(gmf_close_mesh(index), 1);
}

struct format_case {
    int version;
    int dimension;
    bool binary;
};

// The fixture keeps no state; it only ties the parameter type to the tests, and each case makes
// its own scratch directory.
class GmfFormat : public ::testing::TestWithParam<format_case> {};

TEST_P(GmfFormat, WritesExpectedBytesAndReadsThemBack) {
    const format_case c = GetParam();
    scratch_dir dir;
    // The extension is the only thing that differs between the binary and the text case: the open
    // call below takes no argument for the encoding.
    const std::string path = dir.file(c.binary ? "sample.meshb" : "sample.mesh");
    const int index = gmf_open_mesh(path.c_str(), 2, c.version, c.dimension);
    ASSERT_GT(index, 0);
    write_sample(index, c.dimension);
    // The file is compared only after the close. write_sample sets no End block, though the
    // expected bytes finish with one.
    ASSERT_EQ(gmf_close_mesh(index), 1);
    const std::string got = read_file(path);
    if (c.binary) {
        EXPECT_EQ(got, expected_binary(c.version, c.dimension));
    } else {
        EXPECT_EQ(got, expected_ascii(c.version, c.dimension));
    }
    check_sample(path, c.version, c.dimension, !c.binary);
}


// Test names may hold only letters, digits and underscores and must be unique within the suite.
// The case {1, 2, false} becomes v1_2d_ascii.
std::string case_name(const ::testing::TestParamInfo<format_case>& info) {
    return "v" + std::to_string(info.param.version) + "_" + std::to_string(info.param.dimension) + "d_" +
           (info.param.binary ? "binary" : "ascii");
}

INSTANTIATE_TEST_SUITE_P(AllVersions, GmfFormat,
                         ::testing::Values(format_case{1, 2, false}, format_case{1, 3, false},
                                           format_case{2, 2, false}, format_case{2, 3, false},
                                           format_case{3, 2, false}, format_case{3, 3, false},
                                           format_case{1, 2, true}, format_case{1, 3, true},
                                           format_case{2, 2, true}, format_case{2, 3, true},
                                           format_case{3, 2, true}, format_case{3, 3, true}),
                         case_name);

// A file written on a machine of the other byte order: every word, real and
// position reversed.
TEST(GmfFormatBytes, ReadsBinaryOfTheOppositeByteOrder) {
    scratch_dir dir;
    const std::string path = dir.file("swapped.meshb");
    for (int version = 1; version <= 3; ++version) {
        for (int dimension = 2; dimension <= 3; ++dimension) {
            // The checks run inside a helper shared by all six combinations; the trace adds the
            // current one to each failure message.
            SCOPED_TRACE("version " + std::to_string(version) + " dimension " + std::to_string(dimension));
            // Both rounds of the loops reuse one path, so the earlier file is replaced.
            // check_sample closes its index at its end, before the next write.
            write_file(path, expected_binary(version, dimension, true));
            check_sample(path, version, dimension, false);
        }
    }
}

// The literal bytes of a small version 3 file: block offsets and links as
// the format places them (first block at 24, 16-byte block headers).
TEST(GmfFormatBytes, Version3BinaryLayoutByOffset) {
    scratch_dir dir;
    const std::string path = dir.file("v3.meshb");
    const int index = gmf_open_mesh(path.c_str(), 2, 3, 3);
    ASSERT_GT(index, 0);
    ASSERT_EQ(quorvane_mesh_write_mesh_set_key(index, kVertices, 3), 3);
    // Multiplying by 1.0 makes the first coordinate a double, like the two beside it; the plain i
    // stays an int for the reference.
    for (int i = 0; i < 3; ++i) quorvane_mesh_write_mesh_set_line(index, kVertices, 1.0 * i, 0.0, 0.0, i);
    ASSERT_EQ(gmf_close_mesh(index), 1);
    const std::string got = read_file(path);
    // Copying the bytes out avoids unaligned access, since 8-byte positions lie at offsets such as
    // 12 and 28. The values are read in the machine's own byte order.
    auto word_at = [&](size_t at) {
        int32_t v = 0;
        std::memcpy(&v, got.data() + at, 4);
        return v;
    };
    auto pos_at = [&](size_t at) {
        int64_t v = 0;
        std::memcpy(&v, got.data() + at, 8);
        return v;
    };
    // A line takes three 8-byte reals and a 4-byte reference, 28 bytes. The sum is 24 + 16 + 84 +
    // 12 = 136; the closing 12 bytes are a keyword word and an 8-byte position, with no count.
    ASSERT_EQ(got.size(), 24u + 16u + 3u * 28u + 12u);
    EXPECT_EQ(word_at(0), 1);
    EXPECT_EQ(word_at(4), 3);
    EXPECT_EQ(word_at(8), 3);
    EXPECT_EQ(pos_at(12), 24);
    EXPECT_EQ(word_at(20), 3);
    EXPECT_EQ(word_at(24), kVertices);
    // The link gives the offset just past this block's data: 24 + 16 + 84 = 124, which is where
    // the End keyword is found below.
    EXPECT_EQ(pos_at(28), 24 + 16 + 3 * 28);
    EXPECT_EQ(word_at(36), 3);
    // Data starts at 40, so the second line starts at 68 and its reference, after 24 bytes of
    // reals, at 92. The loop above gave line i the reference i, hence 1.
    EXPECT_EQ(word_at(40 + 28 + 24), 1);  // ref of the second line
    EXPECT_EQ(word_at(124), kEnd);
    EXPECT_EQ(pos_at(128), 0);
}

TEST(GmfFormatBytes, FileClosedWithoutBlocksHoldsHeaderAndEnd) {
    scratch_dir dir;
    for (int version : {1, 3}) {
        const std::string bin = dir.file("empty.meshb"), txt = dir.file("empty.mesh");
        // The file is closed without a single keyword being set, so whatever follows the header
        // comes from the open and close calls alone.
        int index = gmf_open_mesh(bin.c_str(), 2, version, 2);
        ASSERT_GT(index, 0);
        ASSERT_EQ(gmf_close_mesh(index), 1);
        binary_builder b(version, false);
        b.header(2);
        b.block(kEnd);
        EXPECT_EQ(read_file(bin), b.bytes());
        index = gmf_open_mesh(txt.c_str(), 2, version, 2);
        ASSERT_EQ(gmf_close_mesh(index), 1);
        EXPECT_EQ(read_file(txt),
                  "MeshVersionFormatted " + std::to_string(version) + "\n\nDimension 2\n\nEnd\n");
        int v = 0, d = 0;
        // The reader must accept such a file in both encodings and still report version, dimension
        // and the one End block.
        for (const std::string& p : {bin, txt}) {
            index = gmf_open_mesh(p.c_str(), 1, &v, &d);
            ASSERT_GT(index, 0) << p;
            EXPECT_EQ(v, version);
            EXPECT_EQ(d, 2);
            EXPECT_EQ(gmf_stat_keyword(index, kEnd), 1);
            EXPECT_EQ(gmf_close_mesh(index), 1);
        }
    }
}

// Solution files: a "SolAtVertices" block with types 1 and 3 in 3D holds 7
// reals a line; its header carries the type list.
TEST(GmfFormatBytes, SolutionBlockLayoutAndValues) {
    scratch_dir dir;
    // Type 1 contributes one real and type 3 six in three dimensions, which makes up the 7. One
    // third comes last in the first line, so a reader that stops short or drops digits fails
    // there.
    const int types[2] = {1, 3};
    const double line1[7] = {0.5, 1, 2, 3, 4, 5, third};
    const double line2[7] = {-1, 0, 0, 0, 0, 0, 1e-7};
    for (int version : {1, 2}) {
        const std::string bin = dir.file("s.solb"), txt = dir.file("s.sol");
        for (const std::string& p : {bin, txt}) {
            const int index = gmf_open_mesh(p.c_str(), 2, version, 3);
            ASSERT_GT(index, 0);
            ASSERT_EQ(quorvane_mesh_write_mesh_set_key(index, kSol, 2, 2, types), 2);
            if (version == 1) {
                // A solution line is passed as a pointer to its reals, so the element type has to
                // match the version: float for version 1, double for version 2. No conversion
                // happens at the call, hence the explicit copies.
                float f1[7], f2[7];
                for (int i = 0; i < 7; ++i) {
                    f1[i] = static_cast<float>(line1[i]);
                    f2[i] = static_cast<float>(line2[i]);
                }
                quorvane_mesh_write_mesh_set_line(index, kSol, f1);
                quorvane_mesh_write_mesh_set_line(index, kSol, f2);
            } else {
                quorvane_mesh_write_mesh_set_line(index, kSol, line1);
                quorvane_mesh_write_mesh_set_line(index, kSol, line2);
            }
            ASSERT_EQ(gmf_close_mesh(index), 1);
        }
        if (version == 2) {
            // In text the type list shares one line, count first: "2 1 3 " means two types, 1 and
            // 3. A blank line then separates it from the values, which plain blocks do not have.
            EXPECT_EQ(read_file(txt),
                      "MeshVersionFormatted 2\n\nDimension 3\n\nSolAtVertices\n2\n2 1 3 \n\n"
                      "0.5 1 2 3 4 5 0.333333333333333 \n-1 0 0 0 0 0 1e-07 \n\nEnd\n");
        }
        binary_builder b(version, false);
        b.header(3);
        b.block(kSol);
        // The first 2 is the number of lines and the second the number of types; the types
        // themselves follow, and the reals come after them.
        b.word(2);
        b.word(2);
        b.word(1);
        b.word(3);
        for (double x : line1) b.real(x);
        for (double x : line2) b.real(x);
        b.block(kEnd);
        EXPECT_EQ(read_file(bin), b.bytes());

        for (const std::string& p : {bin, txt}) {
            int v = 0, d = 0;
            const int index = gmf_open_mesh(p.c_str(), 1, &v, &d);
            ASSERT_GT(index, 0);
            int type_count = 0, size = 0, got_types[1000] = {};
            // For a solution keyword the call also fills in the number of types, the reals per
            // line and the type list, while the return value stays the line count.
            EXPECT_EQ(gmf_stat_keyword(index, kSol, &type_count, &size, got_types), 2);
            EXPECT_EQ(type_count, 2);
            EXPECT_EQ(size, 7);
            EXPECT_EQ(got_types[0], 1);
            EXPECT_EQ(got_types[1], 3);
            ASSERT_EQ(gmf_goto_keyword(index, kSol), 0);
            const bool ascii = p == txt;
            for (const double* want : {line1, line2}) {
                if (version == 1) {
                    float got[7];
                    gmf_get_line(index, kSol, got);
                    for (int i = 0; i < 7; ++i) {
                        // Only one third changes through text here. The small integers, 0.5 and
                        // 1e-7 print in few digits and read back as the same number, so they are
                        // compared directly.
                        const float w = ascii && want[i] == third ? 0.333333f : static_cast<float>(want[i]);
                        EXPECT_EQ(got[i], w) << p;
                    }
                } else {
                    double got[7];
                    gmf_get_line(index, kSol, got);
                    for (int i = 0; i < 7; ++i) {
                        const double w = ascii && want[i] == third ? 0.333333333333333 : want[i];
                        EXPECT_EQ(got[i], w) << p;
                    }
                }
            }
            EXPECT_EQ(gmf_close_mesh(index), 1);
        }
    }
}

// Whole blocks of ASCII lines print exactly as "%.15lg " and "%d " print
// each value: reals of every magnitude and decade boundary (where "%g"
// changes layout), values with more than 15 digits, subnormals, grid
// coordinates, random bit patterns; integers at their limits.
TEST(GmfFormatBytes, AsciiBlocksPrintAsPrintf) {
    scratch_dir dir;
    // Some entries need rounding that carries into a new digit: 0.30000000000000004 must print as
    // 0.3, and 9.999999999999999, with 16 digits, as 10.
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-4, 9.99999999999999e-5, 1e-5,
                                  1.5e-5, 99999999999999.9, 999999999999999.0, 1e15, 1e16,
                                  123456789012345.0, 1234567890123456.0, 0.1 + 0.2, 1.0 / 3.0,
                                  2.5e-310, -4.9e-324, DBL_MIN, -DBL_MIN, DBL_MAX, 1e100, 1e-100,
                                  100.0, 1e5, 120000.0, 0.07, 0.93, 6.02214076e23, -1.25e-7,
                                  0.09999999999999999, 9.999999999999999, 0.001, 0.000999999999999999,
                                  99999.99999999999, 1e14, 99999999999999.95, 0.30000000000000004};
    // Both neighbours of every power of ten the layouts meet.
    for (int e = -6; e <= 16; ++e) {
        const double p10 = std::pow(10.0, e);
        values.push_back(p10);
        // The neighbour just below a power of ten needs more than 15 digits, so it rounds up into
        // the next decade: the double below 1 prints as 1. A printer that fixes the exponent
        // before rounding would go wrong here.
        values.push_back(std::nextafter(p10, 0.0));
        values.push_back(-std::nextafter(p10, INFINITY));
    }
    for (int i = 0; i <= 100; ++i) values.push_back(i / 100.0);  // a grid's coordinates
    uint64_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        // The seed is fixed and unsigned arithmetic wraps modulo 2^64, so every run tests the same
        // sequence.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        double x;
        std::memcpy(&x, &state, sizeof x);
        // A NaN pattern drops the whole round, including the decimal value below; infinities are
        // kept.
        if (std::isnan(x)) continue;
        values.push_back(x);
        // The shift leaves 24 bits, so these run from 0 to 16777.215 with at most three decimals,
        // the short numbers that random bit patterns hardly ever give.
        values.push_back(static_cast<double>(static_cast<int64_t>(state >> 40)) / 1000.0);
    }
    while (values.size() % 3) values.push_back(2.0);
    // The padding above makes the size a multiple of 3, so the division is exact and no value is
    // left out of the block.
    const int lines = static_cast<int>(values.size() / 3);
    std::vector<int> ints;
    std::string expected_reals, expected_ints;
    char text[200];
    for (int l = 0; l < lines; ++l) {
        for (int k = 0; k < 3; ++k) {
            std::snprintf(text, sizeof text, "%.15lg ", values[3 * l + k]);
            expected_reals += text;
        }
        expected_reals += "\n";
        const int line_ints[5] = {l, -l, l % 2 ? INT32_MAX : INT32_MIN, l * 977 % 100000, -1};
        for (int v : line_ints) {
            ints.push_back(v);
            std::snprintf(text, sizeof text, "%d ", v);
            expected_ints += text;
        }
        expected_ints += "\n";
    }
    const std::string p = dir.file("blocks.mesh");
    const int index = gmf_open_mesh(p.c_str(), 2, 2, 3);
    ASSERT_GT(index, 0);
    ASSERT_EQ(quorvane_mesh_write_mesh_set_key(index, 59, lines), lines);  // Tangents: "dr"
    // Writes the whole block in one call from flat arrays, line after line. A keyword with only
    // reals gets no integer array, and the Tetrahedra block below the reverse; 0 means success.
    ASSERT_EQ(gmf_set_lines(index, 59, lines, nullptr, values.data()), 0);
    ASSERT_EQ(quorvane_mesh_write_mesh_set_key(index, 8, lines), lines);  // Tetrahedra: 5 ints
    ASSERT_EQ(gmf_set_lines(index, 8, lines, ints.data(), nullptr), 0);
    ASSERT_EQ(gmf_close_mesh(index), 1);
    const std::string n = std::to_string(lines);
    EXPECT_EQ(read_file(p), "MeshVersionFormatted 2\n\nDimension 3\n\nTangents\n" + n + "\n" +
                                expected_reals + "\nTetrahedra\n" + n + "\n" + expected_ints +
                                "\nEnd\n");
}

// Reals print as "%.15lg" (version 1: "%g" of the float) and read back as
// the value of their digits; special values and signed zeros survive.
TEST(GmfFormatBytes, AsciiRealsRoundTrip) {
    scratch_dir dir;
    // In version 1 these pass through float: with IEEE arithmetic 1e300 becomes inf and -2.5e-310
    // becomes -0, while 3.4e38 still fits. 0.1 + 0.2 prints as 0.3 in both versions.
    const double values[] = {1e300, -2.5e-310, 123456789.125, 0.1 + 0.2, 1e-45, INFINITY, -0.0, 3.4e38};
    for (int version : {1, 2}) {
        const std::string p = dir.file("reals.mesh");
        int index = gmf_open_mesh(p.c_str(), 2, version, 2);
        ASSERT_GT(index, 0);
        // In 2D a line of this keyword holds two reals. The tested value comes first and a
        // constant 1 second, so a reader that stops at the wrong place in an odd-looking number
        // also spoils the second one.
        ASSERT_EQ(quorvane_mesh_write_mesh_set_key(index, 59, 8), 8);  // Tangents: "dr"
        std::string lines;
        for (double x : values) {
            quorvane_mesh_write_mesh_set_line(index, 59, x, 1.0);
            char text[64];
            // The cast to float applies the precision the file keeps, and the cast back to double
            // matches what "%g" takes.
            if (version == 1) std::snprintf(text, sizeof text, "%g 1 \n", static_cast<double>(static_cast<float>(x)));
            else std::snprintf(text, sizeof text, "%.15lg 1 \n", x);
            lines += text;
        }
        ASSERT_EQ(gmf_close_mesh(index), 1);
        const std::string text = read_file(p);
        // The search covers the block with its keyword, count and End but not the file header.
        EXPECT_NE(text.find("\nTangents\n8\n" + lines + "\nEnd\n"), std::string::npos) << text;
        int v, d;
        index = gmf_open_mesh(p.c_str(), 1, &v, &d);
        ASSERT_GT(index, 0);
        ASSERT_EQ(gmf_goto_keyword(index, 59), 0);
        const char* at = lines.c_str();
        for (int i = 0; i < 8; ++i) {
            char* end = nullptr;
            if (version == 1) {
                // The expected value is parsed from the printed text, not taken from values,
                // because printing loses digits: in version 1, 123456789.125 prints as 1.23457e+08
                // and must read back as 123457000.
                const float want = std::strtof(at, &end);
                float x = 7, y = 7;
                gmf_get_line(index, 59, &x, &y);
                EXPECT_EQ(x, want) << i;
                // -0.0 and 0.0 compare equal, so the sign needs its own check.
                EXPECT_EQ(std::signbit(x), std::signbit(want));
                EXPECT_EQ(y, 1.0f);
            } else {
                const double want = std::strtod(at, &end);
                double x = 7, y = 7;
                gmf_get_line(index, 59, &x, &y);
                EXPECT_EQ(x, want) << i;
                EXPECT_EQ(std::signbit(x), std::signbit(want));
                EXPECT_EQ(y, 1.0);
            }
            // Moves to the start of the next printed line. Every line ends in a newline, so the
            // search succeeds; after the eighth, the pointer rests on the terminating null and is
            // not parsed again.
            at = std::strchr(at, '\n') + 1;
        }
        EXPECT_EQ(gmf_close_mesh(index), 1);
    }
}

}  // namespace
