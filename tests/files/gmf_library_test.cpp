// The keyword file library's operations: the table of open files, stat and
// goto, counted lists, solution keywords, refusals, I/O errors, bulk access.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "files/gmf/gmf.h"
#include "gmf_test_support.h"
#include "support/alloc_sweep.h"

namespace {

using gmf_test::binary_builder;
using gmf_test::read_file;
using gmf_test::scratch_dir;
using gmf_test::write_file;

// Each code is a row number of gmf_keyword_table, so a changed value here silently makes the tests
// address another keyword. The table test at the end pins 54 as End and 62 as SolAtVertices.
constexpr int kVertices = 4, kTriangles = 6, kTetrahedra = 8, kCorners = 13, kEnd = 54, kSol = 62;
// Lines of this keyword have no fixed length: an element number, a count, then that many integers.
// Calls therefore pass a count or capacity, a stride and a pointer in place of single values.
constexpr int kExtraTets = 37;

// A read open stores the file's version and dimension through its two pointers. They are dropped
// here, so a test that wants them has to open the file itself. A refused open gives 0, which
// callers compare against before they use the index.
int open_read(const std::string& path) {
    int v = 0, d = 0;
    return gmf_open_mesh(path.c_str(), 1, &v, &d);
}

// A 3D version 2 file with three corners.
void write_corners(const std::string& path) {
    // A fatal assertion in here returns from this helper only. The calling test runs on and then
    // meets the incomplete file at its own open or stat.
    const int index = gmf_open_mesh(path.c_str(), 2, 2, 3);
    ASSERT_GT(index, 0);
    // The count is announced before the lines, and a started keyword gives that count back. The
    // loop below must supply exactly three lines to match it.
    ASSERT_EQ(quorvane_mesh_write_mesh_set_key(index, kCorners, 3), 3);
    for (int v : {4, 5, 6}) quorvane_mesh_write_mesh_set_line(index, kCorners, v);
    ASSERT_EQ(gmf_close_mesh(index), 1);
}

// Fills the table to its limit of 100, then shows that a freed slot is found by its number. The
// indexes handed out are 1 to 100, which leaves 0 to mean a refused open.
TEST(GmfTable, HundredFilesAtOnceAndTheFirstEmptySlotIsReused) {
    scratch_dir dir;
    std::vector<int> open;
    for (int i = 0; i < 100; ++i) {
        const int index = gmf_open_mesh(dir.file(std::string("f").append(std::to_string(i)).append(".meshb")).c_str(), 2, 3, 3);
        ASSERT_EQ(index, i + 1);
        open.push_back(index);
    }
    // With all 100 slots taken, one more valid open has to fail by returning 0 and must not
    // disturb the files already open.
    EXPECT_EQ(gmf_open_mesh(dir.file("extra.meshb").c_str(), 2, 3, 3), 0);
    // Slot 37 is freed before slot 12, yet 12 has to be handed out first below. Reuse in the order
    // of freeing would give 37 and fail.
    ASSERT_EQ(gmf_close_mesh(37), 1);
    ASSERT_EQ(gmf_close_mesh(12), 1);
    EXPECT_EQ(gmf_open_mesh(dir.file("again.mesh").c_str(), 2, 3, 3), 12);
    EXPECT_EQ(gmf_open_mesh(dir.file("again2.mesh").c_str(), 2, 3, 3), 37);
    // The list still holds 12 and 37, which by now belong to the two files opened again, so this
    // loop closes all 100 slots and leaves the table empty for the next test.
    for (int index : open) EXPECT_EQ(gmf_close_mesh(index), 1);
    EXPECT_EQ(gmf_close_mesh(12), 0);  // already closed
}

TEST(GmfTable, RefusedOpensTakeNoSlot) {
    scratch_dir dir;
    const std::string good = dir.file("a.mesh");
    write_corners(good);
    // The file name alone has 1017 + 5 = 1022 characters, and its ending is a valid one, so the
    // length is the only thing wrong with it.
    const std::string long_name = dir.file(std::string(1017, 'x') + ".mesh");
    struct {
        const char* what;
        int result;
    } cases[] = {
        {"NULL name", gmf_open_mesh(nullptr, 2, 3, 3)},
        {"no extension", gmf_open_mesh(dir.file("a.txt").c_str(), 2, 3, 3)},
        {"extension not at the end", gmf_open_mesh(dir.file("a.meshbak").c_str(), 2, 3, 3)},
        {"name too long", gmf_open_mesh(long_name.c_str(), 2, 3, 3)},
        {"mode 3", gmf_open_mesh(good.c_str(), 3, 3, 3)},
        {"write version 0", gmf_open_mesh(dir.file("w.mesh").c_str(), 2, 0, 3)},
        {"write version 4", gmf_open_mesh(dir.file("w.meshb").c_str(), 2, 4, 3)},
        {"write dimension 1", gmf_open_mesh(dir.file("w.sol").c_str(), 2, 3, 1)},
        {"missing file", open_read(dir.file("missing.meshb"))},
        {"unwritable place", gmf_open_mesh(dir.file("no/such/dir.mesh").c_str(), 2, 3, 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, 0) << c.what;
    // Nothing was left open: the next open still gets slot 1.
    const int index = open_read(good);
    // Opens take the lowest empty slot, so an index above 1 would mean that one of the refused
    // opens had kept its slot.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(gmf_close_mesh(index), 1);
}

// The ending decides the encoding, and no other argument does. In "m.sola" the last six characters
// are the whole name and contain ".sol", so it is accepted and written as text, while "a.meshbak"
// in the test above ends in "eshbak" and is refused.
TEST(GmfTable, EncodingFollowsTheNameEnding) {
    scratch_dir dir;
    // The first of ".meshb", ".mesh", ".solb", ".sol" in the last six characters.
    const struct {
        const char* name;
        bool binary;
    } cases[] = {{"a.meshb", true}, {"a.mesh", false}, {"a.solb", true}, {"a.sol", false},
                 {"m.sola", false}};
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        // No keyword is written between open and close. The header alone is enough to tell the two
        // encodings apart.
        const int index = gmf_open_mesh(path.c_str(), 2, 2, 2);
        ASSERT_GT(index, 0) << c.name;
        ASSERT_EQ(gmf_close_mesh(index), 1);
        const std::string bytes = read_file(path);
        // The compared word has 20 characters and opens a text file. A binary file starts with a
        // numeric code word, so the comparison is nonzero exactly when the file is binary.
        EXPECT_EQ(bytes.compare(0, 20, "MeshVersionFormatted") != 0, c.binary) << c.name;
    }
}

TEST(GmfTable, OpenAndCloseSurviveEveryAllocationFailure) {
    scratch_dir dir;
    const std::string ascii = dir.file("s.mesh"), binary = dir.file("s.meshb");
    write_corners(ascii);
    write_corners(binary);
    for (const std::string& path : {ascii, binary}) {
        // The callback returns true only if the open, the stat and the close all gave the right
        // answer. It may run many times, so each path through it must give back the slot it took.
        qtest::alloc_failure_sweep_both([&] {
            const int index = open_read(path);
            if (!index) return false;
            // The stat result is kept in a variable because the close has to run even when the
            // stat is wrong; returning early would leave the slot taken for the following runs.
            // The stat must also come first, since a closed index gives 0.
            const bool ok = gmf_stat_keyword(index, kCorners) == 3;
            return gmf_close_mesh(index) == 1 && ok;
        });
        // Six characters are enough to carry either ending over. A path ending in "s.mesh" gives
        // "outs.mesh", and one ending in "s.meshb" gives "out.meshb", so the encoding stays that
        // of the input.
        const std::string out = dir.file("out" + path.substr(path.size() - 6));
        qtest::alloc_failure_sweep_both([&] {
            const int index = gmf_open_mesh(out.c_str(), 2, 3, 3);
            if (!index) return false;
            return gmf_close_mesh(index) == 1;
        });
    }
}

// A successful goto and a refused one both return 0, so the return value cannot show whether the
// file moved. The test reads one line before the refused calls and one after, and the second must
// be the direct successor of the first.
TEST(GmfStat, BadArgumentsGiveZeroAndGotoLeavesThePositionAlone) {
    scratch_dir dir;
    for (const char* name : {"c.mesh", "c.meshb"}) {
        const std::string path = dir.file(name);
        write_corners(path);
        const int index = open_read(path);
        ASSERT_GT(index, 0);
        EXPECT_EQ(gmf_stat_keyword(index, kCorners), 3);
        ASSERT_EQ(gmf_goto_keyword(index, kCorners), 0);
        int first = 0;
        gmf_get_line(index, kCorners, &first);
        EXPECT_EQ(first, 4);
        // The table's last code is 157, so 158 is just past its end. kVertices is a valid code,
        // but the file has no such block, and that is answered in the same way as a code out of
        // range.
        for (int keyword : {0, 158, -1, kVertices}) {
            EXPECT_EQ(gmf_stat_keyword(index, keyword), 0) << keyword;
            EXPECT_EQ(gmf_goto_keyword(index, keyword), 0) << keyword;
        }
        // These are the two sides of the valid range 1 to 100, a negative index, and a slot in
        // range that is empty because only one file is open.
        for (int bad_index : {0, -3, 101, index + 1}) {
            EXPECT_EQ(gmf_stat_keyword(bad_index, kCorners), 0);
            EXPECT_EQ(gmf_goto_keyword(bad_index, kCorners), 0);
        }
        int next = 0;
        // The corners are 4, 5, 6. A refused goto that went back to the start of the block would
        // give 4 again here.
        gmf_get_line(index, kCorners, &next);
        EXPECT_EQ(next, 5) << "the refused gotos moved the file";
        EXPECT_EQ(gmf_close_mesh(index), 1);
        EXPECT_EQ(gmf_close_mesh(0), 0);
        EXPECT_EQ(gmf_close_mesh(101), 0);
    }
}

// Extra-vertex lines: element, then a counted list. Reading 30 values with
// room for 28 keeps 28, reports 30 and leaves the file at the next line.
TEST(GmfLines, CountedListBeyondTheCapacity) {
    scratch_dir dir;
    // The 99s fill the gaps that a stride of two ints skips. If one of them came back on reading,
    // the stride was not applied when writing.
    int values[30], spaced[4] = {7, 99, 8, 99};
    for (int i = 0; i < 30; ++i) values[i] = 100 + i;
    for (const char* name : {"l.mesh", "l.meshb"}) {
        const std::string path = dir.file(name);
        int index = gmf_open_mesh(path.c_str(), 2, 3, 3);
        ASSERT_EQ(quorvane_mesh_write_mesh_set_key(index, kExtraTets, 2), 2);
        // After the element number come the length of the list, the distance between values in
        // bytes, and the address of the first one. The stride is cast because sizeof gives a
        // size_t, not an int.
        quorvane_mesh_write_mesh_set_line(index, kExtraTets, 1, 30, static_cast<int>(sizeof(int)), values);
        // A stride of two ints takes every other value.
        quorvane_mesh_write_mesh_set_line(index, kExtraTets, 2, 2, static_cast<int>(2 * sizeof(int)), spaced);
        ASSERT_EQ(gmf_close_mesh(index), 1);
        // Position 6 is the terminator in "l.mesh" and the letter b in "l.meshb", so the text
        // check runs for the ASCII file only.
        if (name[6] == '\0') {
            EXPECT_NE(read_file(path).find("\nExtraVerticesAtTetrahedra\n2\n1 30 100 101 "), std::string::npos);
        }

        index = open_read(path);
        ASSERT_GT(index, 0);
        ASSERT_EQ(gmf_stat_keyword(index, kExtraTets), 2);
        ASSERT_EQ(gmf_goto_keyword(index, kExtraTets), 0);
        // One int more than the capacity of 28 is reserved as a marker. It must still be -1 after
        // the read, or the reader stored past its limit.
        int element = 0, count = 0, got[29];
        got[28] = -1;
        // The capacity limits only what is stored. The count comes back as the 30 in the file, so
        // a caller finds a cut list by comparing the count with its capacity.
        gmf_get_line(index, kExtraTets, &element, &count, 28, static_cast<int>(sizeof(int)), got);
        EXPECT_EQ(element, 1);
        EXPECT_EQ(count, 30);
        for (int i = 0; i < 28; ++i) EXPECT_EQ(got[i], 100 + i);
        EXPECT_EQ(got[28], -1) << "written beyond the capacity";
        int pairs[4] = {0, -1, 0, -1};
        // The two values that did not fit, 128 and 129, must have been consumed by the first call.
        // If they had been left in the file, the element read here would be 128 and not 2.
        gmf_get_line(index, kExtraTets, &element, &count, 2, static_cast<int>(2 * sizeof(int)), pairs);
        EXPECT_EQ(element, 2);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(pairs[0], 7);
        // The slots between strided values belong to the caller and must keep their old content.
        EXPECT_EQ(pairs[1], -1);
        EXPECT_EQ(pairs[2], 8) << "stride of two ints: second value two ints further";
        EXPECT_EQ(pairs[3], -1);
        EXPECT_EQ(gmf_close_mesh(index), 1);
    }
}

// Writing takes doubles in version 1 as well and narrows them to float, while reading stores
// through float pointers. The coordinates are chosen so that they lose digits on the way, which
// makes the precision of each encoding visible.
TEST(GmfLines, Version1StoresFloatsInBothEncodings) {
    scratch_dir dir;
    const double x = 0.1, y = 1e-3 / 3.0, z = 12345.6789;
    for (const char* name : {"f.mesh", "f.meshb"}) {
        const std::string path = dir.file(name);
        int index = gmf_open_mesh(path.c_str(), 2, 1, 3);
        ASSERT_EQ(quorvane_mesh_write_mesh_set_key(index, kVertices, 1), 1);
        quorvane_mesh_write_mesh_set_line(index, kVertices, x, y, z, 3);
        ASSERT_EQ(gmf_close_mesh(index), 1);
        index = open_read(path);
        ASSERT_EQ(gmf_goto_keyword(index, kVertices), 0);
        // The destination type has to follow the file's version: float for version 1, double for
        // versions 2 and 3. Here the version is fixed, so no branch is needed.
        float c[3];
        int ref = 0;
        gmf_get_line(index, kVertices, &c[0], &c[1], &c[2], &ref);
        if (name[6] == 'b') {
            EXPECT_EQ(c[0], static_cast<float>(x));
            EXPECT_EQ(c[1], static_cast<float>(y));
            EXPECT_EQ(c[2], static_cast<float>(z));
        } else {  // six digits of the float, then read as a float
            EXPECT_EQ(c[0], 0.1f);
            EXPECT_EQ(c[1], 0.000333333f);
            // The value 12345.6789 is printed with six significant digits as 12345.7, so the text
            // file keeps less than the float holds. The binary file keeps the float exactly.
            EXPECT_EQ(c[2], 12345.7f);
        }
        EXPECT_EQ(ref, 3);
        EXPECT_EQ(gmf_close_mesh(index), 1);
    }
}

TEST(GmfLines, AsciiCommentsAndLastOccurrence) {
    scratch_dir dir;
    const std::string path = dir.file("c.mesh");
    // "#" starts a comment only at the start of a token; a comment may end
    // the file without a newline; a keyword given twice counts last.
    write_file(path,
               "# leading comment Vertices 99\n"
               "MeshVersionFormatted 2\nDimension 2\n"
               "Corners 1 9\n"
               "Corners#notcomment 2 1 2\n"
               "Corners\n 2 3 4\n # Ridges 5\n"
               "Ridges 1 8 # trailing Triangles 3");
    const int index = open_read(path);
    ASSERT_GT(index, 0);
    // The block "1 9" is replaced by the later one, and "Corners#notcomment" is a single token
    // that matches no keyword. What remains is the block with two lines.
    EXPECT_EQ(gmf_stat_keyword(index, kCorners), 2);
    // Code 14 is Ridges. Its count of 1 comes from the last line of the text; the "Ridges 5"
    // before it stands in a comment.
    EXPECT_EQ(gmf_stat_keyword(index, 14), 1);
    EXPECT_EQ(gmf_stat_keyword(index, kTriangles), 0);
    EXPECT_EQ(gmf_stat_keyword(index, kVertices), 0);
    // A text file may stop without an End keyword. The open accepts that, and the stat says that
    // there is none.
    EXPECT_EQ(gmf_stat_keyword(index, kEnd), 0);
    ASSERT_EQ(gmf_goto_keyword(index, kCorners), 0);
    int a = 0, b = 0;
    gmf_get_line(index, kCorners, &a);
    gmf_get_line(index, kCorners, &b);
    // The goto must land on the same occurrence that the stat counted. Landing on the first one
    // would give 9 here.
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(gmf_close_mesh(index), 1);
}

// The reader can only pass a block it has no row for by following the link in the block's header.
// The content must not be interpreted: its first word is -5, which as a line count would make the
// open fail.
TEST(GmfLines, UnknownBinaryBlockIsPassedOverByItsLink) {
    scratch_dir dir;
    binary_builder b(2, false);
    b.header(3);
    b.block(200);
    b.word(-5);  // junk in a block the library does not know
    b.word(12345);
    b.block(kCorners);
    b.word(1);
    b.word(42);
    b.block(kEnd);
    const std::string path = dir.file("u.meshb");
    write_file(path, b.bytes());
    const int index = open_read(path);
    ASSERT_GT(index, 0);
    EXPECT_EQ(gmf_stat_keyword(index, kCorners), 1);
    ASSERT_EQ(gmf_goto_keyword(index, kCorners), 0);
    int v = 0;
    // Getting 42 shows that the scan came out exactly at the Corners block after the jump, not
    // somewhere inside the unknown one.
    gmf_get_line(index, kCorners, &v);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(gmf_close_mesh(index), 1);
}

// A solution line of 9000 reals (1000 matrices in 3D) is 72000 bytes,
// far longer than the write buffer: it is written whole and reads back.
TEST(GmfLines, SolutionLineLongerThanTheWriteBuffer) {
    scratch_dir dir;
    // A type 4 entry takes 9 reals in 3D, so 1000 of them give the 9000 reals of one line. 1000 is
    // also the largest number of types a solution keyword may have.
    std::vector<int> types(1000, 4);
    std::vector<double> line(9000);
    for (int i = 0; i < 9000; ++i) line[i] = i * 0.5;
    for (const char* name : {"big.solb", "big.sol"}) {
        // The previous round left -1 in the first place, so it is set back before the first line
        // is written again.
        line[0] = 0;
        const std::string path = dir.file(name);
        int index = gmf_open_mesh(path.c_str(), 2, 3, 3);
        // A solution keyword needs its type count and type list along with the line count, because
        // they fix how many reals each line has.
        ASSERT_EQ(quorvane_mesh_write_mesh_set_key(index, kSol, 2, 1000, types.data()), 2);
        quorvane_mesh_write_mesh_set_line(index, kSol, line.data());
        line[0] = -1;
        quorvane_mesh_write_mesh_set_line(index, kSol, line.data());
        ASSERT_EQ(gmf_close_mesh(index), 1);
        if (name[7] == 'b') {
            // The header and dimension take 24 bytes. The solution block adds a 4-byte code, an
            // 8-byte link and two 4-byte counts, 20 in all, then 1000 types of 4 bytes. The End
            // block is a code and a link, 12 bytes. The sum is 148056.
            EXPECT_EQ(read_file(path).size(), 24u + 20u + 4000u + 2u * 72000u + 12u);
        }
        index = open_read(path);
        ASSERT_GT(index, 0);
        int tc = 0, size = 0;
        std::vector<int> got_types(1000);
        // For solution keywords the stat also gives the number of types, the reals per line and
        // the types themselves. The caller must have room for all types; here that is 1000.
        ASSERT_EQ(gmf_stat_keyword(index, kSol, &tc, &size, got_types.data()), 2);
        EXPECT_EQ(tc, 1000);
        EXPECT_EQ(size, 9000);
        EXPECT_EQ(got_types[999], 4);
        ASSERT_EQ(gmf_goto_keyword(index, kSol), 0);
        std::vector<double> got(9000, -7);
        gmf_get_line(index, kSol, got.data());
        EXPECT_EQ(got[0], 0.0);
        EXPECT_EQ(got[8999], 4499.5);
        gmf_get_line(index, kSol, got.data());
        // The first value is what tells the two lines apart. A reader that lost its place inside
        // the first line would not find -1 here.
        EXPECT_EQ(got[0], -1.0);
        EXPECT_EQ(got[1234], 617.0);
        EXPECT_EQ(gmf_close_mesh(index), 1);
    }
}

TEST(GmfLines, RefusedKeysWriteNothing) {
    scratch_dir dir;
    const std::string path = dir.file("r.meshb");
    int index = gmf_open_mesh(path.c_str(), 2, 3, 3);
    ASSERT_GT(index, 0);
    // The array has only two entries, while the call below announces 1001. The range of the count
    // must therefore be checked before the types are read.
    const int types[2] = {1, 1};
    EXPECT_EQ(quorvane_mesh_write_mesh_set_key(index, 0, 1), 0);
    EXPECT_EQ(quorvane_mesh_write_mesh_set_key(index, 158, 1), 0);
    EXPECT_EQ(quorvane_mesh_write_mesh_set_key(0, kCorners, 1), 0);
    EXPECT_EQ(quorvane_mesh_write_mesh_set_line(0, kCorners, 1), 0);
    // The keyword is valid and the file is open for writing, but no key was set for it. Lines are
    // accepted only after their keyword has been started.
    EXPECT_EQ(quorvane_mesh_write_mesh_set_line(index, kTriangles, 1, 2, 3, 4), 0) << "never started";
    const std::string before = read_file(path);
    EXPECT_EQ(quorvane_mesh_write_mesh_set_key(index, kSol, 1, 1001, types), 0);
    EXPECT_EQ(quorvane_mesh_write_mesh_set_key(index, kSol, 1, -1, types), 0);
    EXPECT_EQ(quorvane_mesh_write_mesh_set_key(index, kCorners, -4), 0);
    EXPECT_EQ(read_file(path), before) << "a refused key wrote something";
    // The refusals are I/O errors of the file: the close reports them.
    EXPECT_EQ(gmf_close_mesh(index), 0);
    // A key is refused on a file open for reading.
    write_corners(path.substr(0, path.size() - 1));
    // Dropping the final b turns the path into the ASCII file written on the line above.
    index = open_read(path.substr(0, path.size() - 1));
    EXPECT_EQ(quorvane_mesh_write_mesh_set_key(index, kCorners, 1), 0);
    // This refusal does not count as an I/O error of the file: the close still gives 1, unlike the
    // close of the written file above.
    EXPECT_EQ(gmf_close_mesh(index), 1);
}

// Writes past a file size limit fail: later keys report 0 and the close 0,
// which still empties the slot.
TEST(GmfErrors, ShortWritesAreCountedAndReportedByTheClose) {
    scratch_dir dir;
    const std::string path = dir.file("limited.meshb");
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
    // limit returns an error that the library can count.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_limit;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int index = gmf_open_mesh(path.c_str(), 2, 3, 3);
    int key_after = -1;
    // No fatal assertion may stand between lowering and restoring the limit, because an early
    // return would leave it in force for the tests that follow. Results are kept in variables and
    // checked later.
    if (index > 0) {
        quorvane_mesh_write_mesh_set_key(index, kVertices, 1000);
        // A version 3 vertex line has three doubles and an int, 28 bytes. The 1000 lines come to
        // 28000 bytes, far beyond the 4096 allowed.
        for (int i = 0; i < 1000; ++i) quorvane_mesh_write_mesh_set_line(index, kVertices, 1.0, 2.0, 3.0, i);
        key_after = quorvane_mesh_write_mesh_set_key(index, kCorners, 1);
    }
    // The close runs under the limit too, so bytes still waiting in the buffer at this point
    // cannot reach the file and hide the error.
    const int closed = index > 0 ? gmf_close_mesh(index) : -1;
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_EQ(index, 1);
    EXPECT_EQ(key_after, 0);
    EXPECT_EQ(closed, 0);
    const int again = gmf_open_mesh(dir.file("next.mesh").c_str(), 2, 3, 3);
    EXPECT_EQ(again, 1) << "the failed close kept its slot";
    EXPECT_EQ(gmf_close_mesh(again), 1);
}

TEST(GmfErrors, ShortReadIsReportedByTheClose) {
    scratch_dir dir;
    for (const char* name : {"t.meshb", "t.mesh"}) {
        const std::string path = dir.file(name);
        write_corners(path);
        const int index = open_read(path);
        ASSERT_GT(index, 0);
        ASSERT_EQ(gmf_goto_keyword(index, kCorners), 0);
        // The -1 start value differs from the corners and from the 0 that a failed read stores, so
        // an untouched element would show.
        int v[6] = {-1, -1, -1, -1, -1, -1};
        for (int& x : v) gmf_get_line(index, kCorners, &x);  // three more than there are
        EXPECT_EQ(v[0], 4);
        EXPECT_EQ(v[2], 6);
        if (name[6] == 'b') {
            // Line calls do not stop at the announced count. The End block of a version 2 file is
            // two words, a code and a link, so the fourth and fifth reads take those and the sixth
            // runs out of bytes.
            EXPECT_EQ(v[3], kEnd) << "binary lines run on into the End block";
        }
        EXPECT_EQ(v[5], 0) << "a value that could not be read";
        EXPECT_EQ(gmf_close_mesh(index), 0);
        EXPECT_EQ(gmf_stat_keyword(index, kCorners), 0) << "slot emptied";
    }
}

// Bulk access moves the same bytes and values as line-by-line calls, in
// every version, encoding and byte order.
struct bulk_case {
    int version;
    bool binary;
};

// The fixture holds no state; it only carries the parameter, a pair of version and encoding, into
// the tests.
class GmfBulk : public ::testing::TestWithParam<bulk_case> {};

// Writes the same data twice, once by single lines and once by bulk calls, and compares the files
// byte for byte. It then reads the bulk file in both ways and compares the values.
TEST_P(GmfBulk, SameBytesAndValuesAsLineByLine) {
    const bulk_case c = GetParam();
    scratch_dir dir;
    const char* ext = c.binary ? ".meshb" : ".mesh";
    const std::string by_line = dir.file(std::string("a") + ext), bulk = dir.file(std::string("b") + ext);
    // The 5000 tetrahedron lines have five ints each, 100000 bytes in binary. That is more than
    // the write buffer holds, so the block has to be written out in parts.
    const int nv = 300, nt = 5000;
    std::vector<double> xyz(3 * nv), sol(2 * nv);
    std::vector<int> vref(nv), tets(5 * nt);
    for (int i = 0; i < nv; ++i) {
        xyz[3 * i] = i / 7.0;
        xyz[3 * i + 1] = -i * 1e-3;
        // Near 1e10 neighbouring floats are 1024 apart, so version 1 cannot keep these values.
        // They check that both ways of writing round alike.
        xyz[3 * i + 2] = 1e10 + i;
        vref[i] = i % 5;
        sol[2 * i] = i / 3.0;
        sol[2 * i + 1] = -i / 9.0;
    }
    for (int i = 0; i < 5 * nt; ++i) tets[i] = (i * 7919) % nv + 1;
    const int types[2] = {1, 1};
    {
        int index = gmf_open_mesh(by_line.c_str(), 2, c.version, 3);
        quorvane_mesh_write_mesh_set_key(index, kVertices, nv);
        for (int i = 0; i < nv; ++i)
            quorvane_mesh_write_mesh_set_line(index, kVertices, xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], vref[i]);
        quorvane_mesh_write_mesh_set_key(index, kTetrahedra, nt);
        for (int i = 0; i < nt; ++i) {
            const int* t = &tets[5 * i];
            quorvane_mesh_write_mesh_set_line(index, kTetrahedra, t[0], t[1], t[2], t[3], t[4]);
        }
        quorvane_mesh_write_mesh_set_key(index, kSol, nv, 2, types);
        for (int i = 0; i < nv; ++i) {
            // Solution values are passed by pointer, so their type must be that of the file:
            // floats for version 1. Vertex coordinates are passed by value and stay doubles. The
            // bulk calls below take doubles in all versions.
            if (c.version == 1) {
                const float f[2] = {static_cast<float>(sol[2 * i]), static_cast<float>(sol[2 * i + 1])};
                quorvane_mesh_write_mesh_set_line(index, kSol, f);
            } else {
                quorvane_mesh_write_mesh_set_line(index, kSol, &sol[2 * i]);
            }
        }
        ASSERT_EQ(gmf_close_mesh(index), 1);
    }
    {
        int index = gmf_open_mesh(bulk.c_str(), 2, c.version, 3);
        std::vector<int> vints(vref);
        quorvane_mesh_write_mesh_set_key(index, kVertices, nv);
        int ni = -1, nr = -1;
        // The shape gives the array sizes that the bulk calls expect: one int and three reals per
        // vertex mean nv ints and 3 * nv reals.
        ASSERT_EQ(gmf_line_shape(index, kVertices, &ni, &nr), 0);
        EXPECT_EQ(ni, 1);
        EXPECT_EQ(nr, 3);
        // The bulk calls return 0 on success, the reverse of setting a key, which returns its line
        // count. They write lines only, so the key must have been set before.
        EXPECT_EQ(gmf_set_lines(index, kVertices, nv, vints.data(), xyz.data()), 0);
        quorvane_mesh_write_mesh_set_key(index, kTetrahedra, nt);
        // A line without reals takes a null pointer for them, and the solution block below does
        // the same for its missing ints.
        EXPECT_EQ(gmf_set_lines(index, kTetrahedra, nt, tets.data(), nullptr), 0);
        quorvane_mesh_write_mesh_set_key(index, kSol, nv, 2, types);
        EXPECT_EQ(gmf_set_lines(index, kSol, nv, nullptr, sol.data()), 0);
        // The refused call must leave no trace: the close still has to give 1, and the files still
        // have to be equal.
        EXPECT_NE(gmf_set_lines(index, kExtraTets, 1, tets.data(), nullptr), 0) << "lists are refused";
        ASSERT_EQ(gmf_close_mesh(index), 1);
    }
    const std::string bytes = read_file(by_line);
    ASSERT_EQ(bytes, read_file(bulk));

    // Read back both ways, also from the byte-reversed copy of a binary file.
    std::vector<std::string> paths = {bulk};
    const int index = open_read(bulk);
    ASSERT_GT(index, 0);
    std::vector<int> got_ref(nv, -1), got_tets(5 * nt, -1);
    std::vector<double> got_xyz(3 * nv, -1), got_sol(2 * nv, -1);
    ASSERT_EQ(gmf_goto_keyword(index, kVertices), 0);
    EXPECT_EQ(gmf_get_lines(index, kVertices, nv, got_ref.data(), got_xyz.data()), 0);
    ASSERT_EQ(gmf_goto_keyword(index, kTetrahedra), 0);
    EXPECT_EQ(gmf_get_lines(index, kTetrahedra, nt, got_tets.data(), nullptr), 0);
    ASSERT_EQ(gmf_goto_keyword(index, kSol), 0);
    EXPECT_EQ(gmf_get_lines(index, kSol, nv, nullptr, got_sol.data()), 0);
    EXPECT_EQ(got_tets, tets);
    EXPECT_EQ(got_ref, vref);
    // Line by line from the same file: the values must agree exactly.
    ASSERT_EQ(gmf_goto_keyword(index, kVertices), 0);
    for (int i = 0; i < nv; ++i) {
        double p[3];
        int r;
        if (c.version == 1) {
            float f[3];
            gmf_get_line(index, kVertices, &f[0], &f[1], &f[2], &r);
            for (int k = 0; k < 3; ++k) p[k] = f[k];
        } else {
            gmf_get_line(index, kVertices, &p[0], &p[1], &p[2], &r);
        }
        // Widening a float to double is exact, so plain equality holds for version 1 too.
        for (int k = 0; k < 3; ++k) ASSERT_EQ(got_xyz[3 * i + k], p[k]) << i;
        // Only binary files with full doubles are held to the original values. Version 1 has
        // rounded them to float, and text has passed through printed digits.
        if (c.binary && c.version > 1) {
            for (int k = 0; k < 3; ++k) ASSERT_EQ(got_xyz[3 * i + k], xyz[3 * i + k]);
        }
    }
    ASSERT_EQ(gmf_goto_keyword(index, kSol), 0);
    for (int i = 0; i < nv; ++i) {
        if (c.version == 1) {
            float f[2];
            gmf_get_line(index, kSol, f);
            ASSERT_EQ(got_sol[2 * i], f[0]);
            ASSERT_EQ(got_sol[2 * i + 1], f[1]);
        } else {
            double d[2];
            gmf_get_line(index, kSol, d);
            ASSERT_EQ(got_sol[2 * i], d[0]);
            ASSERT_EQ(got_sol[2 * i + 1], d[1]);
        }
    }
    EXPECT_EQ(gmf_close_mesh(index), 1);
}

// 2D vertex lines from one coordinate and one tag array, and element lines
// from a vertex array and a tag array beside it, make the bytes of
// line-by-line calls, for element kinds of 2, 3, 4 and 6 vertices.
TEST_P(GmfBulk, TwoDimensionalVerticesAndSplitElementLinesAsLineByLine) {
    const bulk_case c = GetParam();
    scratch_dir dir;
    const char* ext = c.binary ? ".meshb" : ".mesh";
    const std::string by_line = dir.file(std::string("a2") + ext), bulk = dir.file(std::string("b2") + ext);
    const int nv = 700, nt = 9000;
    std::vector<double> xy(2 * nv);
    std::vector<int> vref(nv), corners(6 * nt), tags(nt);
    for (int i = 0; i < nv; ++i) {
        xy[2 * i] = i / 3.0;
        xy[2 * i + 1] = -1e5 * i;
        vref[i] = -i;
    }
    // The product goes up to about 5.7e9, so it is formed in 64 bits. Subtracting 7 from every
    // eleventh value gives some negative numbers, such as -7 for i = 0, and the results have many
    // different widths in text.
    for (int i = 0; i < 6 * nt; ++i)
        corners[i] = static_cast<int>((int64_t{i} * 104729) % 2000003) - (i % 11 == 0 ? 7 : 0);
    for (int i = 0; i < nt; ++i) tags[i] = i % 13 - 6;
    constexpr int kQuadrilaterals = 7, kEdges = 5, kPrisms = 9;
    {
        const int index = gmf_open_mesh(by_line.c_str(), 2, c.version, 2);
        quorvane_mesh_write_mesh_set_key(index, kVertices, nv);
        for (int i = 0; i < nv; ++i)
            quorvane_mesh_write_mesh_set_line(index, kVertices, xy[2 * i], xy[2 * i + 1], vref[i]);
        quorvane_mesh_write_mesh_set_key(index, kTriangles, nt);
        for (int i = 0; i < nt; ++i) {
            // All element kinds cut their lines out of the same array, at 2, 3, 4 or 6 values a
            // line. The array is sized for the widest, 6 * nt.
            const int* v = &corners[3 * i];
            quorvane_mesh_write_mesh_set_line(index, kTriangles, v[0], v[1], v[2], tags[i]);
        }
        quorvane_mesh_write_mesh_set_key(index, kQuadrilaterals, nt);
        for (int i = 0; i < nt; ++i) {
            const int* v = &corners[4 * i];
            quorvane_mesh_write_mesh_set_line(index, kQuadrilaterals, v[0], v[1], v[2], v[3], tags[i]);
        }
        quorvane_mesh_write_mesh_set_key(index, kEdges, nt);
        for (int i = 0; i < nt; ++i)
            quorvane_mesh_write_mesh_set_line(index, kEdges, corners[2 * i], corners[2 * i + 1], tags[i]);
        quorvane_mesh_write_mesh_set_key(index, kPrisms, nt);
        for (int i = 0; i < nt; ++i) {
            const int* v = &corners[6 * i];
            quorvane_mesh_write_mesh_set_line(index, kPrisms, v[0], v[1], v[2], v[3], v[4], v[5], tags[i]);
        }
        ASSERT_EQ(gmf_close_mesh(index), 1);
    }
    {
        const int index = gmf_open_mesh(bulk.c_str(), 2, c.version, 2);
        quorvane_mesh_write_mesh_set_key(index, kVertices, nv);
        EXPECT_EQ(gmf_set_lines(index, kVertices, nv, vref.data(), xy.data()), 0);
        quorvane_mesh_write_mesh_set_key(index, kTriangles, nt);
        // The number passed after the vertices leaves out the tag. Three vertices and one tag make
        // the four ints of a triangle line.
        EXPECT_EQ(gmf_set_split_int_lines(index, kTriangles, nt, corners.data(), 3, tags.data()), 0);
        quorvane_mesh_write_mesh_set_key(index, kQuadrilaterals, nt);
        // In two calls, as the writer hands over chunks.
        EXPECT_EQ(gmf_set_split_int_lines(index, kQuadrilaterals, 1234, corners.data(), 4, tags.data()), 0);
        // The second call continues at vertex value 4 * 1234 = 4936 and tag 1234. The key was set
        // once for all 9000 lines and is not repeated between the parts.
        EXPECT_EQ(gmf_set_split_int_lines(index, kQuadrilaterals, nt - 1234, corners.data() + 4 * 1234, 4,
                                          tags.data() + 1234),
                  0);
        quorvane_mesh_write_mesh_set_key(index, kEdges, nt);
        EXPECT_EQ(gmf_set_split_int_lines(index, kEdges, nt, corners.data(), 2, tags.data()), 0);
        quorvane_mesh_write_mesh_set_key(index, kPrisms, nt);
        EXPECT_EQ(gmf_set_split_int_lines(index, kPrisms, nt, corners.data(), 6, tags.data()), 0);
        // An edge line is two vertices and a tag. Three vertices and a tag would be four ints,
        // which does not fit the keyword.
        EXPECT_NE(gmf_set_split_int_lines(index, kEdges, 1, corners.data(), 3, tags.data()), 0)
            << "a line shape that is not the keyword's";
        ASSERT_EQ(gmf_close_mesh(index), 1);
    }
    ASSERT_EQ(read_file(by_line), read_file(bulk));
}

INSTANTIATE_TEST_SUITE_P(VersionsAndEncodings, GmfBulk,
                         ::testing::Values(bulk_case{1, false}, bulk_case{3, false}, bulk_case{1, true},
                                           bulk_case{2, true}, bulk_case{3, true}),
                         [](const ::testing::TestParamInfo<bulk_case>& info) {
                             // Test names may hold only letters, digits and underscores, hence
                             // forms such as "v1_ascii" and "v3_binary".
                             return "v" + std::to_string(info.param.version) +
                                    (info.param.binary ? "_binary" : "_ascii");
                         });

// Bulk reading of a byte-reversed file, through the direct paths (all-int
// and all-real blocks) and the field-by-field path (vertices).
TEST(GmfBulkSwapped, ReversedBytesGiveTheSameValues) {
    scratch_dir dir;
    for (int version = 1; version <= 3; ++version) {
        binary_builder b(version, true);
        b.header(3);
        b.block(kVertices);
        b.word(2);
        for (int i = 0; i < 2; ++i) {
            // These values and the ones below are exact in float as well as in double, so the same
            // expectations serve version 1, where a real has four bytes, and the later versions.
            b.real(i + 0.5);
            b.real(-i - 0.25);
            b.real(1e5 * i);
            b.word(10 + i);
        }
        b.block(kTriangles);
        b.word(2);
        // Two triangle lines of three vertices and a tag are eight words.
        for (int i = 0; i < 8; ++i) b.word(i + 1);
        b.block(kSol);
        b.word(2);
        b.word(1);
        b.word(2);  // a vector: 3 reals a line
        for (int i = 0; i < 6; ++i) b.real(i * 0.125);
        b.block(kEnd);
        const std::string path = dir.file("s.meshb");
        write_file(path, b.bytes());
        const int index = open_read(path);
        ASSERT_GT(index, 0) << version;
        int refs[2], tris[8];
        double xyz[6], sol[6];
        ASSERT_EQ(gmf_goto_keyword(index, kVertices), 0);
        EXPECT_EQ(gmf_get_lines(index, kVertices, 2, refs, xyz), 0);
        ASSERT_EQ(gmf_goto_keyword(index, kTriangles), 0);
        EXPECT_EQ(gmf_get_lines(index, kTriangles, 2, tris, nullptr), 0);
        ASSERT_EQ(gmf_goto_keyword(index, kSol), 0);
        EXPECT_EQ(gmf_get_lines(index, kSol, 2, nullptr, sol), 0);
        EXPECT_EQ(refs[0], 10);
        EXPECT_EQ(refs[1], 11);
        EXPECT_EQ(xyz[3], 1.5);
        // Index 4 is the second coordinate of the second vertex: -1 - 0.25 = -1.25. A field taken
        // at the wrong offset or left reversed would not match.
        EXPECT_EQ(xyz[4], -1.25);
        EXPECT_EQ(xyz[5], 1e5);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(tris[i], i + 1);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(sol[i], i * 0.125);
        EXPECT_EQ(gmf_close_mesh(index), 1);
    }
}

}  // namespace

namespace {

// The keyword table: reserved rows, the library's own codes, and how a line
// format expands with the file's dimension.
TEST(GmfKeywordTable, RowsAndExpandedShapes) {
    // Codes without a keyword still have a row, with a name, no line count and an empty format, so
    // the table can be indexed by code without gaps.
    for (int code : {0, 2, 81, 85, 88, 120, 154}) {
        EXPECT_STREQ(gmf_keyword_table[code].name, "Reserved") << code;
        EXPECT_EQ(gmf_keyword_table[code].has_line_count, 0);
        EXPECT_STREQ(gmf_keyword_table[code].format, "");
    }
    const struct {
        int code;
        const char* name;
        int has_count;
        const char* format;
    } rows[] = {{1, "MeshVersionFormatted", 0, "i"}, {54, "End", 0, ""}, {50, "BoundingBox", 0, "drdr"},
                {51, "Body", 1, "drdrdrdr"},         {47, "Polygons", 0, "iiiiiiiii"},
                {86, "PrismsP2", 1, "iiiiiiiiiiiiiiiiiii"}, {87, "PyramidsP2", 1, "iiiiiiiiiiiiiii"},
                {155, "Composite_Tags", 1, "in"},    {156, "Fault_MultipleEdge", 1, "i"},
                {157, "ExtraVerticesAtPyramids", 1, "in"}, {62, "SolAtVertices", 1, "sr"}};
    for (const auto& r : rows) {
        EXPECT_STREQ(gmf_keyword_table[r.code].name, r.name);
        EXPECT_EQ(gmf_keyword_table[r.code].has_line_count, r.has_count) << r.name;
        EXPECT_STREQ(gmf_keyword_table[r.code].format, r.format) << r.name;
    }

    scratch_dir dir;
    const struct {
        int dimension;
        int code;
        int ints;
        // In a format, d repeats the next letter once per dimension. "drdrdrdr" for code 51 gives
        // 4 * 3 = 12 reals in 3D, and "drdr" for code 50 gives 2 * 2 = 4 in 2D.
        int reals;
    } shapes[] = {{2, kVertices, 1, 2}, {3, kVertices, 1, 3}, {2, 60, 0, 2}, {3, 51, 0, 12},
                  {2, 50, 0, 4},        {3, 33, 28, 0},      {3, 42, 2, 3}};
    for (const auto& s : shapes) {
        const int index = gmf_open_mesh(dir.file("shape.meshb").c_str(), 2, 3, s.dimension);
        ASSERT_GT(index, 0);
        // The key is set but no line follows, and the close below is still expected to give 1.
        ASSERT_GT(quorvane_mesh_write_mesh_set_key(index, s.code, 1), 0);
        int ni = -1, nr = -1;
        EXPECT_EQ(gmf_line_shape(index, s.code, &ni, &nr), 0);
        EXPECT_EQ(ni, s.ints) << gmf_keyword_table[s.code].name << " in " << s.dimension << "D";
        EXPECT_EQ(nr, s.reals) << gmf_keyword_table[s.code].name << " in " << s.dimension << "D";
        EXPECT_EQ(gmf_close_mesh(index), 1);
    }
    EXPECT_EQ(gmf_default_write_version(), 3);
}

}  // namespace
