// Block bounds at the open: blocks of empty solution lines, and next-block
// positions of the final block.
#include <gtest/gtest.h>

#include "files/gmf/gmf.h"
#include "gmf_test_support.h"
#include "quorvane/gmf.h"

namespace {

using gmf_test::binary_builder;

constexpr int kSolAtVertices = 62;

// A solution whose only type carries no reals has zero-byte lines in a binary
// file; the library must read back what it wrote, in both encodings.
TEST(GmfBlockBounds, EmptySolutionLinesRoundTrip) {
    gmf_test::scratch_dir dir;
    for (const char* name : {"empty.solb", "empty.sol"}) {
        const std::string path = dir.file(name);
        const gmf_file_index out = gmf_open_mesh(path.c_str(), 2, 2, 3);
        ASSERT_NE(out, 0);
        const int types[1] = {5};
        quorvane_mesh_write_mesh_set_key(out, kSolAtVertices, 4, 1, types);
        double none[1] = {0.0};
        for (int i = 0; i < 4; ++i) quorvane_mesh_write_mesh_set_line(out, kSolAtVertices, none);
        ASSERT_EQ(gmf_close_mesh(out), 1);

        int version = 0, dimension = 0;
        const gmf_file_index in = gmf_open_mesh(path.c_str(), 1, &version, &dimension);
        ASSERT_NE(in, 0) << name;
        int type_count = 0, solution_size = -1, read_types[4] = {0, 0, 0, 0};
        EXPECT_EQ(gmf_stat_keyword(in, kSolAtVertices, &type_count, &solution_size, read_types), 4)
            << name;
        EXPECT_EQ(type_count, 1);
        EXPECT_EQ(solution_size, 0);
        EXPECT_EQ(read_types[0], 5);
        EXPECT_EQ(gmf_close_mesh(in), 1);
    }
}

// The fuzzing seed of 56 bytes whose solution block declares INT_MAX lines
// with no types: valid, since lines of no values take no bytes. The count is
// read at the open without walking the lines; a few lines read as nothing.
TEST(GmfBlockBounds, HugeCountOfEmptySolutionLinesOpensWithoutWalkingThem) {
    const std::string path =
        std::string(QUORVANE_SOURCE_DIR) + "/fuzz/corpus/fuzz_gmf/zero_sol.solb";
    ASSERT_EQ(gmf_test::read_file(path).size(), 56u);
    int version = 0, dimension = 0;
    const gmf_file_index in = gmf_open_mesh(path.c_str(), 1, &version, &dimension);
    ASSERT_NE(in, 0);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(dimension, 3);
    int type_count = -1, solution_size = -1, types[4] = {0, 0, 0, 0};
    EXPECT_EQ(gmf_stat_keyword(in, kSolAtVertices, &type_count, &solution_size, types),
              2147483647);
    EXPECT_EQ(type_count, 0);
    EXPECT_EQ(solution_size, 0);
    ASSERT_EQ(gmf_goto_keyword(in, kSolAtVertices), 0);
    double nothing[1] = {42.0};
    for (int i = 0; i < 3; ++i) gmf_get_line(in, kSolAtVertices, nothing);
    EXPECT_EQ(nothing[0], 42.0);
    EXPECT_EQ(gmf_close_mesh(in), 1);
}

// A counted table keyword still needs bytes for its lines.
TEST(GmfBlockBounds, CountedLinesMustFitTheirBlock) {
    gmf_test::scratch_dir dir;
    binary_builder b(2, false);
    b.header(3);
    b.block(4);  // Vertices
    b.word(1000000);
    b.real(0.0);
    b.block(54);  // End
    const std::string path = dir.file("short.meshb");
    gmf_test::write_file(path, b.bytes());
    int version = 0, dimension = 0;
    EXPECT_EQ(gmf_open_mesh(path.c_str(), 1, &version, &dimension), 0);
}

// The final block's next position is a position like any other: beyond the
// end of the file it refuses the file; 0 is the normal end.
TEST(GmfBlockBounds, FinalBlockPositionBeyondTheFileIsRefused) {
    gmf_test::scratch_dir dir;
    for (const int64_t end_link : {int64_t{0}, int64_t{99999}}) {
        binary_builder b(2, false);
        b.header(3);
        b.block(54);
        b.patch(b.size() - 4, end_link);
        const std::string path = dir.file("end.meshb");
        gmf_test::write_file(path, b.bytes());
        int version = 0, dimension = 0;
        const gmf_file_index in = gmf_open_mesh(path.c_str(), 1, &version, &dimension);
        if (end_link == 0) {
            ASSERT_NE(in, 0);
            EXPECT_EQ(dimension, 3);
            EXPECT_EQ(gmf_close_mesh(in), 1);
        } else {
            EXPECT_EQ(in, 0);
        }
    }
}

}  // namespace
