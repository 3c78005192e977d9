// Hostile keyword files: each is refused at the open, or, when its damage
// lies in line data, reads without harm and makes the close report 0.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/gmf/gmf.h"
#include "gmf_test_support.h"

namespace {

using gmf_test::binary_builder;
using gmf_test::scratch_dir;
using gmf_test::write_file;

// The codes address the same keyword table as in the library test, and each file brings its own
// set.
constexpr int kVertices = 4, kCorners = 13, kEnd = 54, kSol = 62, kExtraEdges = 34;

// A version 2 (or 3) 3D binary file up to and including the dimension.
binary_builder header(int version = 2, int dimension = 3) {
    // The second argument leaves the bytes in the machine's own order; reversed files are not
    // needed for these cases.
    binary_builder b(version, false);
    b.header(dimension);
    return b;
}

std::string truncated(const std::string& bytes, size_t keep) { return bytes.substr(0, keep); }

// This file has 48 bytes. The code word starts at 0, the version at 4, the Dimension block at 8,
// the Corners block at 20 and the End block at 40. The cuts and changed bytes below rely on these
// offsets.
std::string valid_binary() {
    binary_builder b = header();
    b.block(kCorners);
    b.word(2);
    b.word(1);
    b.word(2);
    b.block(kEnd);
    return b.bytes();
}

const std::string ascii_head = "MeshVersionFormatted 2\nDimension 3\n";

struct refused_case {
    const char* what;
    const char* extension;
    std::string bytes;
};

// Each case damages one thing in an otherwise plausible file, so the refusal comes from the check
// it names. The extension matters too, because it selects the binary or the text reader.
std::vector<refused_case> refused_cases() {
    std::vector<refused_case> cases;
    auto add = [&](const char* what, const char* ext, std::string bytes) {
        cases.push_back({what, ext, std::move(bytes)});
    };
    add("empty binary file", ".meshb", "");
    add("empty ASCII file", ".mesh", "");
    add("header cut in the code word", ".meshb", truncated(valid_binary(), 3));
    add("header cut after the version", ".meshb", truncated(valid_binary(), 8));
    // The dimension value lies in bytes 16 to 19, so this cut leaves half of it.
    add("header cut in the dimension", ".meshb", truncated(valid_binary(), 18));
    add("header without any block", ".meshb", truncated(valid_binary(), 20));
    // The Corners code ends at byte 24 and its link at byte 28, so the block header breaks off
    // inside the link.
    add("block header cut", ".meshb", truncated(valid_binary(), 26));
    {
        std::string b = valid_binary();
        b[0] = 2;
        add("code word neither 1 nor reversed 1", ".meshb", b);
    }
    for (int version : {0, 4, -1}) {
        std::string b = valid_binary();
        b[4] = static_cast<char>(version);
        add("binary version out of range", ".meshb", b);
    }
    {
        std::string b = valid_binary();
        // Byte 8 begins the code of the first block, the place where Dimension has to stand.
        b[8] = 4;
        add("first block not Dimension", ".meshb", b);
    }
    for (int dimension : {1, 4}) {
        binary_builder b = header(2, dimension);
        b.block(kEnd);
        add("binary dimension out of range", ".meshb", b.bytes());
    }
    {
        binary_builder b = header();
        b.block(kCorners);
        b.word(-1);
        b.block(kEnd);
        add("negative binary line count", ".meshb", b.bytes());
    }
    {
        binary_builder b = header();
        b.block(kVertices);
        // At 28 bytes a line this count asks for about 6e10 bytes. The size has to be computed in
        // more than 32 bits, or it could wrap to something that seems to fit.
        b.word(0x7fffffff);
        b.real(1);
        b.block(kEnd);
        add("huge binary line count", ".meshb", b.bytes());
    }
    {
        binary_builder b = header();
        b.block(kCorners);
        b.word(3);  // three lines announced, two present before End
        b.word(1);
        b.word(2);
        b.block(kEnd);
        add("binary lines overrun the next block", ".meshb", b.bytes());
    }
    {
        binary_builder b = header();
        b.block(kCorners);
        b.word(3);
        b.word(1);
        add("binary lines overrun the end of the file", ".meshb", b.bytes());
    }
    {
        binary_builder b = header();
        b.block(kCorners);
        b.word(0);
        // In version 2 the link takes four bytes and the count behind it four more, so the link
        // starts 8 bytes before the end.
        b.patch(b.size() - 8, 100000);  // link of the Corners block
        add("next block beyond the end", ".meshb", b.bytes());
    }
    {
        binary_builder b = header();
        b.block(kCorners);
        b.word(0);
        // A scan that followed this link would never finish. Byte 20 is where the Corners block
        // itself starts, so a link has to lead forward.
        b.patch(b.size() - 8, 20);  // back to its own start
        add("link that loops on its block", ".meshb", b.bytes());
    }
    {
        binary_builder b = header();
        b.block(kCorners);
        b.word(0);
        b.block(kVertices);
        b.word(0);
        b.patch(b.size() - 8, 20);  // back to the first block
        add("links that loop over two blocks", ".meshb", b.bytes());
    }
    {
        binary_builder b = header(3);
        b.block(kCorners);
        b.word(0);
        // Version 3 links are eight bytes long. With the four-byte count behind it, the link
        // starts 12 bytes before the end.
        b.patch(b.size() - 12, -8);
        add("negative version 3 link", ".meshb", b.bytes());
    }
    for (int types : {1001, -1}) {
        binary_builder b = header();
        b.block(kSol);
        b.word(1);
        b.word(types);
        // The 1100 words are enough for a list of 1001 types, so that list alone does not run off
        // the end of the file.
        for (int i = 0; i < 1100; ++i) b.word(1);
        b.block(kEnd);
        add("solution type count out of range", ".solb", b.bytes());
    }
    add("ASCII without version keyword", ".mesh", "Dimension 3\nCorners 1 1\n");
    add("ASCII without dimension keyword", ".mesh", "MeshVersionFormatted 2\nCorners 1 1\n");
    add("ASCII version not a number", ".mesh", "MeshVersionFormatted two\nDimension 3\n");
    add("ASCII version 4", ".mesh", "MeshVersionFormatted 4\nDimension 3\n");
    add("ASCII dimension 5", ".sol", "MeshVersionFormatted 1\nDimension 5\n");
    add("ASCII dimension cut off", ".mesh", "MeshVersionFormatted 1\nDimension");
    // The number is 2^32 + 2. Cut to 32 bits it would become 2, a valid version, so the overflow
    // must be noticed while parsing.
    add("ASCII version overflowing an int", ".mesh", "MeshVersionFormatted 4294967298\nDimension 3\n");
    add("negative ASCII line count", ".mesh", ascii_head + "Vertices\n-2\n");
    add("ASCII count larger than the rest of the file", ".mesh",
        ascii_head + "Vertices\n99999999\n1 2 3 4\n");
    add("garbage ASCII count", ".mesh", ascii_head + "Corners\nmany\n1\n");
    add("ASCII count missing at the end", ".mesh", ascii_head + "Corners\n");
    add("ASCII solution type count over 1000", ".sol", ascii_head + "SolAtVertices\n1\n1001 1\n1\n");
    add("ASCII solution types missing", ".sol", ascii_head + "SolAtVertices\n1\n2 1\n");
    return cases;
}

TEST(GmfMalformed, RefusedAtTheOpen) {
    scratch_dir dir;
    for (const refused_case& c : refused_cases()) {
        const std::string path = dir.file(std::string("bad") + c.extension);
        write_file(path, c.bytes);
        // The start value -7 can come from no file, so it shows whether a refused open touched the
        // caller's variables.
        int version = -7, dimension = -7;
        const int index = gmf_open_mesh(path.c_str(), 1, &version, &dimension);
        EXPECT_EQ(index, 0) << c.what;
        // A file opened by mistake is closed again, so one failing case does not also upset the
        // slot check at the end.
        if (index) gmf_close_mesh(index);
        EXPECT_EQ(version, -7) << c.what << ": out-pointers written by a refused open";
    }
    // Nothing was left open.
    const std::string good = dir.file("good.meshb");
    write_file(good, valid_binary());
    int v, d;
    const int index = gmf_open_mesh(good.c_str(), 1, &v, &d);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(gmf_close_mesh(index), 1);
}

// Damage inside line data: the open succeeds, reading gives zeros or the
// values up to the damage, and the close reports the error.
struct damaged_case {
    const char* what;
    const char* extension;
    std::string bytes;
    std::function<void(int index)> read;
};

TEST(GmfMalformed, DamagedLinesAreCountedNotFollowed) {
    scratch_dir dir;
    auto read_corners = [](int expected_first, int expected_second) {
        // The returned function runs after this one has ended, so it captures the expected values
        // by copy. An assertion that fails inside it leaves only that function, and the loop below
        // still closes the file.
        return [=](int index) {
            ASSERT_EQ(gmf_goto_keyword(index, kCorners), 0);
            int a = -1, b = -1;
            gmf_get_line(index, kCorners, &a);
            gmf_get_line(index, kCorners, &b);
            EXPECT_EQ(a, expected_first);
            EXPECT_EQ(b, expected_second);
        };
    };
    auto read_list = [](int expected_count) {
        return [=](int index) {
            ASSERT_EQ(gmf_goto_keyword(index, kExtraEdges), 0);
            int element = -1, count = -1, values[4] = {-1, -1, -1, -1};
            gmf_get_line(index, kExtraEdges, &element, &count, 4, static_cast<int>(sizeof(int)), values);
            EXPECT_EQ(element, 1);
            EXPECT_EQ(count, expected_count);
            // An impossible count is reported as 0 and nothing is stored, even though the capacity
            // of 4 would have had room for some values.
            EXPECT_EQ(values[0], -1) << "values of an impossible list were stored";
        };
    };
    std::vector<damaged_case> cases;
    cases.push_back({"garbage token in place of a number", ".mesh",
                     ascii_head + "Corners\n2\n7 x9\n", read_corners(7, 0)});
    // The number is above 2147483647. It is stored as 0, neither wrapped nor clamped, and the 5
    // after it is still read correctly.
    cases.push_back({"integer overflowing 32 bits", ".mesh", ascii_head + "Corners\n2\n3000000000 5\n",
                     read_corners(0, 5)});
    // The whole token must be consumed. If only its first part were taken, the remaining digits
    // would be read as the second corner in place of 6.
    cases.push_back({"number token longer than 1023 characters", ".mesh",
                     ascii_head + "Corners\n2\n" + std::string(2000, '1') + " 6\n", read_corners(0, 6)});
    {
        std::string text = ascii_head + "ExtraVerticesAtEdges\n1\n1 -3 4 5 6\n";
        cases.push_back({"negative ASCII list count", ".mesh", text, read_list(0)});
        text = ascii_head + "ExtraVerticesAtEdges\n1\n1 2000000000 4 5 6\n";
        cases.push_back({"ASCII list count beyond the file", ".mesh", text, read_list(0)});
    }
    {
        binary_builder b = header();
        b.block(kExtraEdges);
        b.word(1);
        b.word(1);
        // The words are one line, element 1, then the list count. The file itself is well formed,
        // so the open accepts it and the damage appears only when the line is read.
        b.word(-3);
        b.word(4);
        b.word(5);
        b.block(kEnd);
        cases.push_back({"negative binary list count", ".meshb", b.bytes(), read_list(0)});
    }
    {
        binary_builder b = header();
        b.block(kExtraEdges);
        b.word(1);
        b.word(1);
        b.word(0x7fffffff);
        b.word(4);
        b.block(kEnd);
        cases.push_back({"binary list count beyond the file", ".meshb", b.bytes(), read_list(0)});
    }
    for (const damaged_case& c : cases) {
        const std::string path = dir.file(std::string("damaged") + c.extension);
        write_file(path, c.bytes);
        int v, d;
        const int index = gmf_open_mesh(path.c_str(), 1, &v, &d);
        ASSERT_GT(index, 0) << c.what;
        {
            // The trace adds the name of the case to failures reported from inside the read
            // function, which does not know it.
            SCOPED_TRACE(c.what);
            c.read(index);
        }
        EXPECT_EQ(gmf_close_mesh(index), 0) << c.what;
    }
}

// Tokens longer than the 1023-character limit are passed over in the scan
// and never taken for keywords.
TEST(GmfMalformed, OverlongTokensInTheScan) {
    scratch_dir dir;
    const std::string path = dir.file("long.mesh");
    // The third token begins with a real keyword but is 3007 characters long. Matching by its
    // beginning would make it a second Corners block, and as the last one it would count.
    write_file(path, ascii_head + std::string(5000, 'C') + " Corners 1 8 " + "Corners" +
                         std::string(3000, 's') + " 5\n");
    int v, d;
    const int index = gmf_open_mesh(path.c_str(), 1, &v, &d);
    ASSERT_GT(index, 0);
    EXPECT_EQ(gmf_stat_keyword(index, kCorners), 1);
    ASSERT_EQ(gmf_goto_keyword(index, kCorners), 0);
    int x = 0;
    gmf_get_line(index, kCorners, &x);
    EXPECT_EQ(x, 8);
    // Overlong tokens met in the scan are no error, so the close gives 1. In line data, where a
    // number is expected, such a token makes the close give 0.
    EXPECT_EQ(gmf_close_mesh(index), 1);
}

}  // namespace
