// ASCII keyword files: numbers read the way strtol / strtod / strtof read
// them, whether the token sits in the middle of a large buffer or at the very
// end of the file, and the keyword scan's choice of which tokens start names,
// at every byte offset around a buffer refill.
#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/gmf/gmf.h"
#include "files/gmf/gmf_file.h"
#include "gmf_test_support.h"

namespace {

using gmf_test::scratch_dir;
using gmf_test::write_file;

constexpr int kCorners = 13, kRidges = 14, kRequiredVertices = 15, kTriangles = 6, kEdges = 5;
constexpr int kTangents = 59;

int open_read(const std::string& path) {
    int v = 0, d = 0;
    return gmf_open_mesh(path.c_str(), 1, &v, &d);
}

// Far more than the library's lookahead after the numbers under test, so
// they are read from the middle of a full buffer.
const std::string kPadding = "\n#" + std::string(3000, 'p') + "\n";

// What "%d" makes of a token: the value and the rest of the token, or a
// failure that passes over the whole token. Values outside 32 bits fail.
struct int_result {
    bool ok;
    int value;
    std::string rest;
};

int_result as_strtol(const std::string& token) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(token.c_str(), &end, 10);
    if (end == token.c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return {false, 0, ""};
    return {true, static_cast<int>(v), end};
}

TEST(GmfAsciiNumbers, IntegersAsStrtolReadsThem) {
    const std::vector<std::string> tokens = {
        "0", "7", "-7", "+7", "007", "-0", "000000000000000000000042", "1234567", "12345678",
        "123456789", "99999999", "100000000", "2147483647", "-2147483648", "2147483648",
        "-2147483649", "4294967296", "99999999999999999999", "+-1", "-", "+", "--1", "12abc",
        "1234567x", "12345678x", "123456789x", "5-3", "1e5", "1.5", "0x1A", "abc", "#5", "x9",
    };
    scratch_dir dir;
    const std::string path = dir.file("ints.mesh");
    for (const std::string& token : tokens) {
        const int_result first = as_strtol(token);
        int_result second = first.ok && !first.rest.empty() ? as_strtol(first.rest) : as_strtol("77");
        const bool clean = first.ok && second.ok && second.rest.empty();
        for (const bool padded : {true, false}) {
            SCOPED_TRACE(token + (padded ? " (in a full buffer)" : " (at the end of the file)"));
            write_file(path, "MeshVersionFormatted 2\nDimension 3\nCorners\n2\n" + token + "\n77\n" +
                                 (padded ? kPadding : ""));
            int index = open_read(path);
            ASSERT_GT(index, 0);
            ASSERT_EQ(gmf_goto_keyword(index, kCorners), 0);
            int a = -1, b = -1;
            gmf_get_line(index, kCorners, &a);
            gmf_get_line(index, kCorners, &b);
            EXPECT_EQ(a, first.value);
            EXPECT_EQ(b, second.value);
            EXPECT_EQ(gmf_close_mesh(index), clean ? 1 : 0);

            // The bulk reader takes the same path through the same bytes.
            index = open_read(path);
            ASSERT_GT(index, 0);
            ASSERT_EQ(gmf_goto_keyword(index, kCorners), 0);
            int both[2] = {-1, -1};
            EXPECT_EQ(gmf_get_lines(index, kCorners, 2, both, nullptr), clean ? 0 : 1);
            EXPECT_EQ(both[0], first.value);
            EXPECT_EQ(both[1], second.value);
            EXPECT_EQ(gmf_close_mesh(index), clean ? 1 : 0);
        }
    }
}

// A block of integer lines far longer than the read buffer, with numbers of
// every length and form and runs of white space, so that every refill falls
// at another place in a line: the bulk reader gives strtol's values.
TEST(GmfAsciiNumbers, IntegerBlocksAcrossRefills) {
    const char* forms[] = {"7", "-12", "+345", "0042", "123456", "-1234567", "12345678",
                           "123456789", "-2147483648", "2147483647", "0", "00000000000000099"};
    std::string body;
    std::vector<int> expected;
    const int lines = 30000;
    uint32_t state = 7;
    for (int l = 0; l < lines; ++l) {
        for (int k = 0; k < 4; ++k) {  // Triangles: three vertices and a ref
            state = state * 1103515245u + 12345u;
            const std::string token = forms[(state >> 16) % 12];
            body += token;
            body += (state >> 8) % 7 == 0 ? "  \t " : " ";
            expected.push_back(static_cast<int>(std::strtol(token.c_str(), nullptr, 10)));
        }
        body += "\n";
    }
    scratch_dir dir;
    const std::string path = dir.file("block.mesh");
    write_file(path, "MeshVersionFormatted 2\nDimension 3\nTriangles\n" + std::to_string(lines) + "\n" +
                         body + "End\n");
    const int index = open_read(path);
    ASSERT_GT(index, 0);
    ASSERT_EQ(gmf_goto_keyword(index, kTriangles), 0);
    std::vector<int> got(expected.size(), -1);
    // In uneven pieces, so that calls also end and start anywhere.
    int64_t done = 0;
    for (int64_t piece = 1; done < lines; piece = piece * 3 + 1) {
        const int64_t n = std::min<int64_t>(piece, lines - done);
        ASSERT_EQ(gmf_get_lines(index, kTriangles, n, got.data() + 4 * done, nullptr), 0);
        done += n;
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(gmf_close_mesh(index), 1);
}

// Lines of four tokens, token(r, k) for field k from a pseudo-random r, each
// followed by gap(r).
template <class Token, class Gap>
std::string random_lines(int lines, uint32_t state, Token&& token, Gap&& gap) {
    std::string body;
    for (int l = 0; l < lines; ++l) {
        for (int k = 0; k < 4; ++k) {
            state = state * 1103515245u + 12345u;
            const uint32_t r = state >> 8;
            body += token(r, k);
            body += gap(r);
        }
        body += "\n";
    }
    return body;
}

// Integer blocks with tokens "%d" reads in part or not at all, tokens longer
// than 64 bytes, and runs of white space longer than that, across refills:
// the bulk reader gives the values and the error result of reading field by
// field, which the test above ties to strtol.
TEST(GmfAsciiNumbers, IntegerBlocksWithOddTokensReadAsFieldByField) {
    const std::string long_zeros = std::string(70, '0') + "42";
    const std::string long_digits = std::string(200, '7');
    const std::vector<std::string> forms = {
        "7", "-12", "+345", "12345678", "123456789", "12abc", "-", "+", "+-1", "x9", "1.5",
        "5-3", "-2147483648", "2147483648", long_zeros, long_digits, "00000000", "-0"};
    const std::vector<std::string> gaps = {" ", "\n", "\t", "\r\n", std::string(70, ' '),
                                           " \v\f ", std::string(130, '\n')};
    const int lines = 40000;
    // Mostly plain numbers, so that odd ones sit among fast windows.
    const std::string body = random_lines(
        lines, 11,
        [&](uint32_t r, int) {
            return r % 5 ? std::to_string(r % 100000) : forms[(r / 5) % forms.size()];
        },
        [&](uint32_t r) { return r % 13 ? " " : gaps[(r / 13) % gaps.size()]; });
    scratch_dir dir;
    const std::string path = dir.file("odd.mesh");
    write_file(path, "MeshVersionFormatted 2\nDimension 3\nTriangles\n" + std::to_string(lines) +
                         "\n" + body + "End\n");

    std::vector<int> by_field(4 * lines, -1);
    int index = open_read(path);
    ASSERT_GT(index, 0);
    ASSERT_EQ(gmf_goto_keyword(index, kTriangles), 0);
    for (int l = 0; l < lines; ++l) {
        int* v = &by_field[4 * l];
        gmf_get_line(index, kTriangles, v, v + 1, v + 2, v + 3);
    }
    const int by_field_closed = gmf_close_mesh(index);
    EXPECT_EQ(by_field_closed, 0);  // some tokens are not numbers

    std::vector<int> bulk(4 * lines, -1);
    index = open_read(path);
    ASSERT_GT(index, 0);
    ASSERT_EQ(gmf_goto_keyword(index, kTriangles), 0);
    int64_t done = 0;
    for (int64_t piece = 1; done < lines; piece = piece * 2 + 3) {
        const int64_t n = std::min<int64_t>(piece, lines - done);
        gmf_get_lines(index, kTriangles, n, bulk.data() + 4 * done, nullptr);
        done += n;
    }
    EXPECT_EQ(gmf_close_mesh(index), by_field_closed);
    EXPECT_EQ(bulk, by_field);
    // The 72-digit token was met and read whole.
    EXPECT_GT(std::count(bulk.begin(), bulk.end(), 42), 0);
}

// Vertex blocks (three "%lf" fields and a "%d") with real tokens that are
// short decimals, other forms strtod reads in part or whole, and tokens that
// are no number, among plain ones and across refills: the bulk reader gives
// the values (bit for bit) and the error result of reading field by field.
TEST(GmfAsciiNumbers, VertexBlocksWithOddTokensReadAsFieldByField) {
    const std::vector<std::string> forms = {
        "0.5", "-.25", "+.5", "5.", ".", "-", "+-5", "1.2.3", "1e5", "1e-3", "-0", "-0.0",
        "12345678", "1234567.", "0.000001", "99999999", "123456789", "0x1p3", "inf", "nan",
        "12abc", "7-", std::string(80, '0') + ".5", "3", "-7", "0000.0000"};
    const int lines = 40000;
    const std::string body = random_lines(
        lines, 5,
        [&](uint32_t r, int k) {
            if (r % 4 == 0) return forms[(r / 4) % forms.size()];
            return k < 3 ? std::to_string(r % 1000) + "." + std::to_string(r % 97) : std::to_string(r % 9);
        },
        [](uint32_t r) { return r % 11 ? std::string(" ") : r % 3 ? std::string("\n") : std::string(90, ' '); });
    scratch_dir dir;
    const std::string path = dir.file("odd_vertices.mesh");
    write_file(path, "MeshVersionFormatted 2\nDimension 3\nVertices\n" + std::to_string(lines) + "\n" +
                         body + "End\n");

    std::vector<double> reals(3 * lines, -1.0);
    std::vector<int> refs(lines, -1);
    int index = open_read(path);
    ASSERT_GT(index, 0);
    ASSERT_EQ(gmf_goto_keyword(index, 4), 0);
    for (int l = 0; l < lines; ++l)
        gmf_get_line(index, 4, &reals[3 * l], &reals[3 * l + 1], &reals[3 * l + 2], &refs[l]);
    const int by_field_closed = gmf_close_mesh(index);
    EXPECT_EQ(by_field_closed, 0);  // some tokens are not numbers

    std::vector<double> bulk_reals(3 * lines, -1.0);
    std::vector<int> bulk_refs(lines, -1);
    index = open_read(path);
    ASSERT_GT(index, 0);
    ASSERT_EQ(gmf_goto_keyword(index, 4), 0);
    int64_t done = 0;
    for (int64_t piece = 1; done < lines; piece = piece * 2 + 1) {
        const int64_t n = std::min<int64_t>(piece, lines - done);
        gmf_get_lines(index, 4, n, bulk_refs.data() + done, bulk_reals.data() + 3 * done);
        done += n;
    }
    EXPECT_EQ(gmf_close_mesh(index), by_field_closed);
    EXPECT_EQ(bulk_refs, refs);
    ASSERT_EQ(bulk_reals.size(), reals.size());
    for (size_t i = 0; i < reals.size(); ++i) {
        uint64_t a, b;
        std::memcpy(&a, &bulk_reals[i], 8);
        std::memcpy(&b, &reals[i], 8);
        ASSERT_EQ(a, b) << i << ": " << bulk_reals[i] << " vs " << reals[i];
    }
}

// A block of vertex lines with decimals of every length (up to and past 15
// digits and 22 decimals), signs, leading zeros and other forms, across
// many refills: the bulk reader gives strtod's values, bit for bit.
TEST(GmfAsciiNumbers, RealBlocksAcrossRefills) {
    std::string body;
    std::vector<double> expected;
    std::vector<int> expected_refs;
    const int lines = 20000;
    uint64_t state = 99;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 11;
    };
    char text[128];
    for (int l = 0; l < lines; ++l) {
        for (int k = 0; k < 3; ++k) {
            const uint64_t r = next();
            // 1 to 26 digits, leading zeros included; a point anywhere, or none.
            std::string mantissa;
            const int digits = 1 + static_cast<int>(r % 26);
            while (static_cast<int>(mantissa.size()) < digits) mantissa += std::to_string(next() % 10);
            std::string token = (r >> 20) % 3 == 0 ? "-" : (r >> 20) % 7 == 1 ? "+" : "";
            const size_t cut = static_cast<size_t>((r >> 8) % static_cast<uint64_t>(digits + 2));
            if (cut <= mantissa.size()) token += mantissa.substr(0, cut) + "." + mantissa.substr(cut);
            else token += mantissa;
            if ((r >> 30) % 11 == 0) {
                std::snprintf(text, sizeof text, "%.17g", std::ldexp(static_cast<double>(r), -40));
                token = text;
            }
            body += token + " ";
            expected.push_back(std::strtod(token.c_str(), nullptr));
        }
        body += std::to_string(l % 5) + "\n";
        expected_refs.push_back(l % 5);
    }
    scratch_dir dir;
    const std::string path = dir.file("reals.mesh");
    write_file(path, "MeshVersionFormatted 2\nDimension 3\nVertices\n" + std::to_string(lines) + "\n" +
                         body + "End\n");
    const int index = open_read(path);
    ASSERT_GT(index, 0);
    ASSERT_EQ(gmf_goto_keyword(index, 4), 0);
    std::vector<double> got(expected.size(), -1.0);
    std::vector<int> refs(lines, -1);
    ASSERT_EQ(gmf_get_lines(index, 4, lines, refs.data(), got.data()), 0);
    for (size_t i = 0; i < got.size(); ++i) {
        uint64_t a, b;
        std::memcpy(&a, &got[i], 8);
        std::memcpy(&b, &expected[i], 8);
        ASSERT_EQ(a, b) << i << ": " << got[i] << " vs " << expected[i];
    }
    EXPECT_EQ(refs, expected_refs);
    EXPECT_EQ(gmf_close_mesh(index), 1);
}

// What "%lf" (version 2) or "%f" (version 1) makes of a token.
template <class Real>
struct real_result {
    bool ok;
    Real value;
    std::string rest;
};

template <class Real>
real_result<Real> as_strtod(const std::string& token) {
    if (token.size() > 1023) return {false, 0, ""};  // the library's token limit
    char* end = nullptr;
    Real v;
    if constexpr (sizeof(Real) == sizeof(float))
        v = std::strtof(token.c_str(), &end);
    else
        v = std::strtod(token.c_str(), &end);
    if (end == token.c_str()) return {false, 0, ""};
    return {true, v, end};
}

template <class Real>
void expect_same_real(Real got, Real expected) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << got;
    } else {
        EXPECT_EQ(got, expected);
        EXPECT_EQ(std::signbit(got), std::signbit(expected));
    }
}

template <class Real>
void check_reals(int version) {
    const std::vector<std::string> tokens = {
        "1.5", "+1.5", "-0.0", "0", "-7", ".5", "5.", "-.25", "1e-5", "1E+300", "1e400", "-1e400",
        "1e-400", "4.9406564584124654e-324", "2.2250738585072011e-308", "1.7976931348623157e308",
        "3.4028235e38", "3.5e38", "0.1", "0.333333333333333314829616256247", "123456789012345678901234567890",
        "0x1p3", "0x1.8p1", "nan", "-nan", "inf", "-inf", "infinity", "1.5abc", "1.5e", "1e+", "abc",
        "-", ".", "e5", "1.5.5", "2-3", "+-5", "++5", "1." + std::string(1100, '0'),
    };
    scratch_dir dir;
    const std::string path = dir.file("reals.mesh");
    for (const std::string& token : tokens) {
        const real_result<Real> first = as_strtod<Real>(token);
        const real_result<Real> second =
            first.ok && !first.rest.empty() ? as_strtod<Real>(first.rest) : as_strtod<Real>("77");
        const bool clean = first.ok && second.ok && second.rest.empty();
        for (const bool padded : {true, false}) {
            SCOPED_TRACE(token + (padded ? " (in a full buffer)" : " (at the end of the file)"));
            write_file(path, "MeshVersionFormatted " + std::to_string(version) + "\nDimension 2\nTangents\n1\n" +
                                 token + " 77\n" + (padded ? kPadding : ""));
            int index = open_read(path);
            ASSERT_GT(index, 0);
            ASSERT_EQ(gmf_goto_keyword(index, kTangents), 0);
            Real x = -1, y = -1;
            gmf_get_line(index, kTangents, &x, &y);
            expect_same_real(x, first.value);
            expect_same_real(y, second.value);
            EXPECT_EQ(gmf_close_mesh(index), clean ? 1 : 0);

            // Bulk: doubles, widened from the float in version 1.
            index = open_read(path);
            ASSERT_GT(index, 0);
            ASSERT_EQ(gmf_goto_keyword(index, kTangents), 0);
            double both[2] = {-1, -1};
            EXPECT_EQ(gmf_get_lines(index, kTangents, 1, nullptr, both), clean ? 0 : 1);
            expect_same_real(both[0], static_cast<double>(first.value));
            expect_same_real(both[1], static_cast<double>(second.value));
            EXPECT_EQ(gmf_close_mesh(index), clean ? 1 : 0);
        }
    }
}

TEST(GmfAsciiNumbers, DoublesAsStrtodReadsThem) { check_reals<double>(2); }
TEST(GmfAsciiNumbers, FloatsAsStrtofReadsThemInVersion1) { check_reals<float>(1); }

// Numbers, a few with exponents, and now and then a "nan" or "inf" token
// (which starts with a letter and names nothing).
std::string filler(size_t length) {
    std::string unit;
    for (int i = 0; i < 12; ++i) unit += "0.5 1e-5 12 3\n-7 1E+3 22.25 -0.125e+2\n";
    unit += "nan 1 inf\n";
    std::string out;
    while (out.size() < length) out += unit;
    out.resize(length);
    return out;
}

// A name is taken only when its first byte follows white space (or starts
// the scan's current token). The first buffer refill of the scan happens at
// the file offset of the read buffer's size; the names below start at every
// offset around it, and
// so around every 8-byte phase, after each kind of white space and after
// bytes that glue them to a token that started before.
TEST(GmfAsciiScan, NamesFollowWhiteSpaceAtEveryOffsetAroundARefill) {
    const std::string head = "MeshVersionFormatted 2\nDimension 3\n";
    const std::string separators = {' ', '\t', '\n', '\r', '\v', '\f'};
    const std::string glued = {'x', '1', '.', '-', '\0', '\xC3', '@', '[', '#', '\x7F'};
    scratch_dir dir;
    const std::string path = dir.file("offsets.mesh");
    for (int offset = gmf_read_buffer_size - 9; offset <= gmf_read_buffer_size + 9; ++offset) {
        const std::string befores = separators[offset % separators.size()] + glued;
        for (const char before : befores) {
            const bool separated = before == befores[0];
            // White space, then the byte before the name.
            std::string text = head + filler(static_cast<size_t>(offset) - head.size() - 2) + " ";
            text += before;
            ASSERT_EQ(text.size(), static_cast<size_t>(offset));
            text += "Corners\n1\n42\n" + filler(4000) + "\n";
            SCOPED_TRACE("offset " + std::to_string(offset) + ", byte before " +
                         std::to_string(static_cast<unsigned char>(before)));
            write_file(path, text);
            const int index = open_read(path);
            ASSERT_GT(index, 0);
            if (separated) {
                EXPECT_EQ(gmf_stat_keyword(index, kCorners), 1);
                ASSERT_EQ(gmf_goto_keyword(index, kCorners), 0);
                int v = 0;
                gmf_get_line(index, kCorners, &v);
                EXPECT_EQ(v, 42);
            } else {
                EXPECT_EQ(gmf_stat_keyword(index, kCorners), 0);
            }
            EXPECT_EQ(gmf_close_mesh(index), 1);
        }
    }
}

// Comments that run across buffer refills hide the names in them; a name
// that follows a block header's count inside the same token still starts a
// token ("3Corners": the count is read as "%d" reads it, and the scan goes on
// from there); a comment may end the file without a newline.
TEST(GmfAsciiScan, CommentsAcrossRefillsAndNamesAfterACount) {
    // Sizes in steps of the read buffer: the first comment crosses the first
    // refill, the last one the fourth.
    const size_t step = gmf_read_buffer_size;
    std::string text = "MeshVersionFormatted 2\nDimension 3\n" + filler(step - 5536);
    text += "\n# a comment that crosses the refill " + std::string(10000, '.') +
            " Triangles 1 1 2 3 4 Corners 1 5\n";
    text += filler(step + 4464) + "\nRidges\n3Corners\n2\n8 9\n" + filler(100) + "\n";
    text += "RequiredVertices 1 11\n" + filler(step + 464) + "\nRequiredVertices 2 12 13\n";
    text += "#" + std::string(step + 4464, 'c') + " Edges 1 1 2 3";
    ASSERT_LT(text.size() - step - 4464, 4 * step);
    ASSERT_GT(text.size(), 4 * step);
    scratch_dir dir;
    const std::string path = dir.file("comments.mesh");
    write_file(path, text);
    const int index = open_read(path);
    ASSERT_GT(index, 0);
    EXPECT_EQ(gmf_stat_keyword(index, kTriangles), 0);
    EXPECT_EQ(gmf_stat_keyword(index, kEdges), 0);
    EXPECT_EQ(gmf_stat_keyword(index, kRidges), 3);
    EXPECT_EQ(gmf_stat_keyword(index, kCorners), 2);
    EXPECT_EQ(gmf_stat_keyword(index, kRequiredVertices), 2) << "the last occurrence counts";
    int c[2] = {0, 0}, r[2] = {0, 0};
    ASSERT_EQ(gmf_goto_keyword(index, kCorners), 0);
    EXPECT_EQ(gmf_get_lines(index, kCorners, 2, c, nullptr), 0);
    ASSERT_EQ(gmf_goto_keyword(index, kRequiredVertices), 0);
    EXPECT_EQ(gmf_get_lines(index, kRequiredVertices, 2, r, nullptr), 0);
    EXPECT_EQ(c[0], 8);
    EXPECT_EQ(c[1], 9);
    EXPECT_EQ(r[0], 12);
    EXPECT_EQ(r[1], 13);
    EXPECT_EQ(gmf_close_mesh(index), 1);
}

}  // namespace
