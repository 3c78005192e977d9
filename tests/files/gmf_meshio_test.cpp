// Files written by the keyword file library open in an independent reader
// (meshio, run through the system Python) with the same vertices, elements
// and references.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "files/gmf/gmf.h"
#include "gmf_test_support.h"
#include "support/run_command.h"

namespace {

// Writes one small mesh through the gmf calls, lets a Python script read it with meshio, and
// compares the script's printout with the tables the mesh was written from. Coordinates and vertex
// numbers have a single source, while the element references are repeated as literals at the end
// of the test. The printout is consumed as one stream in fixed order: points, then line, triangle
// and tetra cells, then their references. Without the interpreter or meshio the test skips.
constexpr int kVertices = 4, kEdges = 5, kTriangles = 6, kTetrahedra = 8;
constexpr const char* kPython = "/usr/bin/python3";

// 1/3 has no finite decimal form, and 2.5e-3 and -1e5 spread the magnitudes, so digits lost on the
// way show up in the comparison.
const double points[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1.0 / 3.0, 0}, {0, 0, 2.5e-3}, {1, 1, -1e5}};
// In these three tables vertex numbers count from 1 and the last entry of a row is the reference.
const int edges[2][3] = {{1, 2, 11}, {4, 5, 12}};
const int triangles[2][4] = {{1, 2, 3, 21}, {2, 3, 5, 22}};
const int tets[2][5] = {{1, 2, 3, 4, 31}, {2, 3, 4, 5, 32}};

void write_mesh(const std::string& path, int version) {
    const int index = gmf_open_mesh(path.c_str(), 2, version, 3);
    ASSERT_GT(index, 0);
    // The count given with a keyword must equal the number of lines written after it.
    quorvane_mesh_write_mesh_set_key(index, kVertices, 5);
    for (int i = 0; i < 5; ++i)
        quorvane_mesh_write_mesh_set_line(index, kVertices, points[i][0], points[i][1], points[i][2], i);
    quorvane_mesh_write_mesh_set_key(index, kEdges, 2);
    for (const auto& e : edges) quorvane_mesh_write_mesh_set_line(index, kEdges, e[0], e[1], e[2]);
    quorvane_mesh_write_mesh_set_key(index, kTriangles, 2);
    for (const auto& t : triangles) quorvane_mesh_write_mesh_set_line(index, kTriangles, t[0], t[1], t[2], t[3]);
    quorvane_mesh_write_mesh_set_key(index, kTetrahedra, 2);
    for (const auto& t : tets) quorvane_mesh_write_mesh_set_line(index, kTetrahedra, t[0], t[1], t[2], t[3], t[4]);
    ASSERT_EQ(gmf_close_mesh(index), 1);
}

// Runs the reader script; returns its output, exit status in *status.
std::string run_meshio(const std::string& path, int* status) {
    return qtest::run_command(std::string(kPython) + " " QUORVANE_SOURCE_DIR "/tests/files/meshio_read_gmf.py '" +
                                  path + "'",
                              status);
}

class GmfMeshio : public ::testing::TestWithParam<int> {};

TEST_P(GmfMeshio, IndependentReaderSeesTheSameMesh) {
    if (access(kPython, X_OK) != 0) GTEST_SKIP() << kPython << " is not installed";
    const bool ascii = GetParam() == 2;
    gmf_test::scratch_dir dir;
    const std::string path = dir.file(ascii ? "interop.mesh" : "interop.meshb");
    write_mesh(path, ascii ? 2 : 3);
    int status = 0;
    const std::string out = run_meshio(path, &status);
    if (status == 77) GTEST_SKIP() << "python3-meshio is not installed";
    ASSERT_EQ(status, 0) << out;

    std::istringstream in(out);
    std::string word, type;
    int n = 0;
    in >> word >> n;
    ASSERT_EQ(word, "points");
    ASSERT_EQ(n, 5);
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 3; ++k) {
            std::string token;
            in >> token;
            // ASCII coordinates are expected to 15 significant digits: 1/3 comes back as
            // 0.333333333333333, a different double. Binary coordinates must match exactly.
            double want = points[i][k];
            if (ascii) {
                char text[64];
                std::snprintf(text, sizeof text, "%.15lg", want);
                want = std::strtod(text, nullptr);
            }
            EXPECT_EQ(std::strtod(token.c_str(), nullptr), want) << "vertex " << i << " coordinate " << k;
        }
    }
    // Cell blocks: meshio numbers vertices from 0.
    auto expect_cells = [&](const char* meshio_type, int count, int vertices, const int* rows, int stride) {
        in >> word >> type >> n;
        ASSERT_EQ(word, "cells");
        ASSERT_EQ(type, meshio_type);
        ASSERT_EQ(n, count);
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < vertices; ++k) {
                // No expected index is -1, so a printout that has already ended fails the
                // comparison.
                int v = -1;
                in >> v;
                // The stride steps over the reference. For triangles, i = 1 and k = 2 pick rows[6]
                // = 5, so 4 is expected.
                EXPECT_EQ(v, rows[i * stride + k] - 1) << meshio_type << " " << i;
            }
    };
    expect_cells("line", 2, 2, &edges[0][0], 3);
    expect_cells("triangle", 2, 3, &triangles[0][0], 4);
    expect_cells("tetra", 2, 4, &tets[0][0], 5);
    auto expect_refs = [&](const char* meshio_type, int a, int b) {
        int x = 0, y = 0;
        in >> word >> type >> x >> y;
        EXPECT_EQ(word, "refs");
        EXPECT_EQ(type, meshio_type);
        EXPECT_EQ(x, a);
        EXPECT_EQ(y, b);
    };
    expect_refs("line", 11, 12);
    expect_refs("triangle", 21, 22);
    expect_refs("tetra", 31, 32);
}

// The parameter is the file version, and it also decides between the text and the binary form.
INSTANTIATE_TEST_SUITE_P(Version2AsciiAndVersion3Binary, GmfMeshio, ::testing::Values(2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 2 ? std::string("v2_ascii") : std::string("v3_binary");
                         });

}  // namespace
