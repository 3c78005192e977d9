// Legacy VTK output: exact text of small meshes, the failures, and VTK's own
// reader giving positive volumes to the cells of all four kinds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "files/mesh_roundtrip_fixture.h"
#include "quorvane.h"
#include "support/run_command.h"

using namespace mesh_files_test;

namespace {

// Builds small meshes through the C API, writes them as legacy VTK and compares text, status or
// cell volumes with expected values. volume_mesh supplies one cell of each of four kinds, and
// write_vtk hands back both the status and whatever text reached the file, so a failed write can
// be inspected too. The last test passes the file to a Python script and checks the volumes it
// prints.
constexpr const char* kHeader =
    "# vtk DataFile Version 2.0\nUnstructured Quorvane export\nASCII\nDATASET UNSTRUCTURED_GRID\n";

// Unit cube corners 1..8 (bottom 1-4 counter-clockwise seen from above, top
// 5-8), the apex 9 above the top and 10, 11 to close a prism beside it.
quorvane_mesh* volume_mesh(quorvane_context* ctx) {
    // The caller owns the returned mesh and has to delete it.
    quorvane_mesh* m = quorvane_mesh_new_in_memory(ctx);
    const double p[11][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1},
                             {1, 1, 1}, {0, 1, 1}, {0.5, 0.5, 2}, {2, 0, 0}, {2, 0, 1}};
    quorvane_mesh_set_vertex_count(m, 11);
    // Mesh indices start at 1 and the array at 0, hence p[i - 1].
    for (int i = 1; i <= 11; ++i) quorvane_mesh_set_vertex_coordinates(m, i, p[i - 1]);
    // Each element with a positive volume by the mesh's own conventions: the
    // tetrahedron's last three vertices a right-handed frame about the first,
    // the bases of the others turning towards their top.
    const int tet[4] = {1, 2, 4, 5}, pyr[5] = {5, 6, 7, 8, 9}, prism[6] = {2, 10, 3, 6, 11, 7},
              hex[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    quorvane_mesh_set_tetrahedron_count(m, 1);
    quorvane_mesh_set_tetrahedron_vertices(m, 1, tet);
    quorvane_mesh_set_pyramid_count(m, 1);
    quorvane_mesh_set_pyramid_vertices(m, 1, pyr);
    quorvane_mesh_set_prism_count(m, 1);
    quorvane_mesh_set_prism_vertices(m, 1, prism);
    quorvane_mesh_set_hexahedron_count(m, 1);
    quorvane_mesh_set_hexahedron_vertices(m, 1, hex);
    return m;
}

// Reads the file back whatever the status says, because a failing write may still leave text that
// a test wants to see.
std::string write_vtk(quorvane_mesh* m, int* status) {
    const std::string path = scratch_path("out.vtk");
    *status = quorvane_mesh_write_vtk(m, path.c_str());
    const std::string text = read_text(path);
    std::remove(path.c_str());
    return text;
}

TEST(VtkWriter, OneTetrahedron) {
    quorvane_mesh* m = quorvane_mesh_new_in_memory(nullptr);
    quorvane_mesh_set_vertex_count(m, 4);
    // One third shows the rounding to twelve decimals, and -2.5 the sign.
    const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1.0 / 3.0, 0}, {0, 0, -2.5}};
    for (int i = 1; i <= 4; ++i) quorvane_mesh_set_vertex_coordinates(m, i, p[i - 1]);
    const int tet[4] = {1, 2, 3, 4};
    quorvane_mesh_set_tetrahedron_count(m, 1);
    quorvane_mesh_set_tetrahedron_vertices(m, 1, tet);
    // Starts at 1, neither success (0) nor failure (-1), so a status that was never stored cannot
    // pass.
    int st = 1;
    EXPECT_EQ(write_vtk(m, &st),
              std::string(kHeader) +
                  "\nPOINTS 4 double\n0.000000000000 0.000000000000 0.000000000000\n"
                  "1.000000000000 0.000000000000 0.000000000000\n"
                  "0.000000000000 0.333333333333 0.000000000000\n"
                  "0.000000000000 0.000000000000 -2.500000000000\n"
                  "\nCELLS 1 5\n4 0 1 2 3 \n\nCELL_TYPES 1\n10\n");
    EXPECT_EQ(st, 0);
    quorvane_mesh_delete(m);
}

TEST(VtkWriter, KindsInTheirOrderAndPrismsTurned) {
    quorvane_mesh* m = volume_mesh(nullptr);
    const int tet2[4] = {2, 3, 1, 6};
    // Both tetrahedra are set after the count grows, so the test does not rely on the first one
    // surviving the change.
    quorvane_mesh_set_tetrahedron_count(m, 2);
    const int tet[4] = {1, 2, 4, 5};
    quorvane_mesh_set_tetrahedron_vertices(m, 1, tet);
    quorvane_mesh_set_tetrahedron_vertices(m, 2, tet2);
    int st = 1;
    const std::string text = write_vtk(m, &st);
    ASSERT_EQ(st, 0);
    const size_t cells = text.find("\nCELLS");
    ASSERT_NE(cells, std::string::npos);
    // The size 32 counts each cell's vertices plus its leading number: 2 * 5 + 6 + 7 + 9. Vertices
    // become 0-based, and the prism also swaps the second and third corner of each triangle: 2,
    // 10, 3, 6, 11, 7 is written as 1 2 9 5 6 10.
    EXPECT_EQ(text.substr(cells),
              "\nCELLS 5 32\n4 0 1 3 4 \n4 1 2 0 5 \n5 4 5 6 7 8 \n6 1 2 9 5 6 10 \n8 0 1 2 3 4 5 6 7 \n"
              "\nCELL_TYPES 5\n10\n10\n14\n13\n12\n");
    quorvane_mesh_delete(m);
}

TEST(VtkWriter, SurfaceMeshHasNoCellsAndFailuresGiveMinusOne) {
    quorvane_mesh* m = quorvane_mesh_new_in_memory(nullptr);
    // No coordinates are set, and the expected text has all three points at the origin.
    quorvane_mesh_set_vertex_count(m, 3);
    quorvane_mesh_set_triangle_count(m, 1);
    const int tri[3] = {1, 2, 3};
    quorvane_mesh_set_triangle_vertices(m, 1, tri);
    int st = 1;
    EXPECT_EQ(write_vtk(m, &st), std::string(kHeader) +
                                     "\nPOINTS 3 double\n0.000000000000 0.000000000000 0.000000000000\n"
                                     "0.000000000000 0.000000000000 0.000000000000\n"
                                     "0.000000000000 0.000000000000 0.000000000000\n"
                                     "\nCELLS 0 0\n\nCELL_TYPES 0\n");
    EXPECT_EQ(st, 0);
    // Here the file cannot even be opened, as its directory does not exist.
    EXPECT_EQ(quorvane_mesh_write_vtk(m, "/nonexistent/dir/x.vtk"), -1);
    // On Linux this device opens normally but refuses the data with "no space left", so the error
    // may surface only when buffered output is flushed or closed.
    EXPECT_EQ(quorvane_mesh_write_vtk(m, "/dev/full"), -1);
    const std::string none = scratch_path("none.vtk");
    EXPECT_EQ(quorvane_mesh_write_vtk(nullptr, none.c_str()), -1);
    EXPECT_NE(access(none.c_str(), F_OK), 0);  // no file made
    quorvane_mesh_delete(m);

    quorvane_mesh* bad = volume_mesh(nullptr);
    // Vertex 12 is one past the 11 vertices of the mesh.
    const int outside[4] = {1, 2, 3, 12};
    quorvane_mesh_set_tetrahedron_vertices(bad, 1, outside);
    write_vtk(bad, &st);
    EXPECT_EQ(st, -1);
    quorvane_mesh_delete(bad);
    bad = volume_mesh(nullptr);
    // The callback fails with -2, yet the writer must report its own -1.
    quorvane_mesh_set_get_vertex_coordinates(bad, [](int, double*, void*) { return -2; }, nullptr);
    write_vtk(bad, &st);
    EXPECT_EQ(st, -1);
    quorvane_mesh_set_get_vertex_count(bad, [](int*, void*) { return -2; }, nullptr);
    const std::string text = write_vtk(bad, &st);
    EXPECT_EQ(st, -1);  // no vertices counted: every cell vertex is outside
    // One cell of each kind gives 5 + 6 + 7 + 9 = 27. The header and sizes are expected in the
    // file although the write fails.
    EXPECT_NE(text.find("\nPOINTS 0 double\n\nCELLS 4 27\n"), std::string::npos) << text;
    quorvane_mesh_delete(bad);
}

TEST(VtkWriter, VtkReadsPositiveVolumesForAllKinds) {
    constexpr const char* python = "/usr/bin/python3";
    if (access(python, X_OK) != 0) GTEST_SKIP() << "no python3";
    quorvane_mesh* m = volume_mesh(nullptr);
    const std::string path = scratch_path("volumes.vtk");
    ASSERT_EQ(quorvane_mesh_write_vtk(m, path.c_str()), 0);
    // The file is complete by now, so the mesh is no longer needed.
    quorvane_mesh_delete(m);
    const std::string cmd = std::string(python) + " " QUORVANE_SOURCE_DIR "/tests/files/vtk_cell_volumes.py '" +
                            path + "'";
    int status = 0;
    const std::string out = qtest::run_command(cmd, &status);
    // Removed before the status is looked at, so that a skip or a failed assertion leaves no file
    // behind.
    std::remove(path.c_str());
    if (status == 77) GTEST_SKIP() << "python3-vtk9 is not installed";
    ASSERT_EQ(status, 0) << out;
    std::istringstream in(out);
    std::string word;
    int points = 0;
    in >> word >> points;
    EXPECT_EQ(points, 11);
    const int types[4] = {10, 14, 13, 12};
    // In the order written: the tetrahedron is a cube corner, 1/6; the pyramid has base 1 and
    // height 1, 1/3; the prism has a triangle of area 1/2 and height 1; the hexahedron is the unit
    // cube.
    const double volumes[4] = {1.0 / 6.0, 1.0 / 3.0, 0.5, 1.0};
    for (int i = 0; i < 4; ++i) {
        // Zeros match no expected type or volume, so output that ends early fails the comparisons.
        int type = 0;
        double volume = 0;
        in >> type >> volume;
        EXPECT_EQ(type, types[i]);
        EXPECT_NEAR(volume, volumes[i], 1e-9) << "cell " << i;
    }
}

}  // namespace
