// Interoperability with an independent implementation: files that meshio
// writes read here with the same data, and files written here (linear,
// version 2) read in meshio with the same data. Skipped where meshio is not
// installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files/mesh_roundtrip_fixture.h"
#include "quorvane.h"

using namespace mesh_files_test;

namespace {

// Exchanges one small mesh with a Python script, in both directions, through a scratch directory.
// In the first test the script writes an ASCII and a binary file and the library reads them; in
// the second the library writes the pair and the script checks it. The arrays below are the
// expected data for both directions and must agree with the script's own values. Both tests skip
// first if meshio cannot be imported, then empty the directory, so that a file left by an earlier
// run cannot pass for a fresh one.
const char* const kScript = QUORVANE_SOURCE_DIR "/tests/files/mesh_interop_meshio.py";

bool meshio_available() {
    // The status is 0 only if the import worked; a missing interpreter gives another value too,
    // and so also leads to a skip.
    return std::system("/usr/bin/python3 -c 'import meshio' >/dev/null 2>&1") == 0;
}

int run_script(const std::string& mode, const std::string& dir) {
    const std::string command = "/usr/bin/python3 " + std::string(kScript) + " " + mode + " " + dir;
    // This is the raw status of std::system, not the script's exit code, so callers compare it
    // with 0 and nothing else.
    return std::system(command.c_str());
}

std::string scratch_dir() {
    const std::string dir = scratch_path("dir");
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    return dir;
}

// The data of the script: 8 vertices, 2 tetrahedra, 2 triangles, 1 hexahedron.
const double kBase[3] = {0.125, -0.25, 2.0};
const double kUnit[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                            {1, 1, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
const int kTets[2][4] = {{1, 2, 3, 4}, {2, 3, 4, 5}};
const int kTris[2][3] = {{1, 2, 3}, {2, 3, 5}};
// Vertex numbers start at 1 while kUnit starts at 0: 6 is kUnit[5], {1, 1, 0}. The first four go
// round the face z = 0, the last four round z = 1 in the same order.
const int kHex[8] = {1, 2, 6, 3, 4, 7, 5, 8};

// Halves and these offsets are exact in binary, so coordinates can be compared with EXPECT_EQ:
// point(4) is {0.625, 0.25, 2.5}.
std::array<double, 3> point(int i) {
    return {kUnit[i][0] * 0.5 + kBase[0], kUnit[i][1] * 0.5 + kBase[1], kUnit[i][2] * 0.5 + kBase[2]};
}

TEST(MeshInteropMeshio, ReadsFilesMeshioWrites) {
    if (!meshio_available()) GTEST_SKIP() << "meshio not installed";
    const std::string dir = scratch_dir();
    ASSERT_EQ(run_script("write", dir), 0);
    for (const char* name : {"meshio.mesh", "meshio.meshb"}) {
        logged_context ctx;
        quorvane_mesh* m = quorvane_mesh_new_read_mesh(ctx.context, (dir + "/" + name).c_str());
        ASSERT_NE(m, nullptr) << name << ": " << ctx.dump();
        const mesh_snapshot s = snapshot(m);
        ASSERT_EQ(s.vertices.size(), 8u) << name;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(s.vertices[i].xyz, point(i)) << name << " vertex " << i + 1;
            EXPECT_EQ(s.vertices[i].tag, i + 1) << name;
        }
        // Index 3 holds tetrahedra, 1 triangles and 4 hexahedra. The sizes are asserted before the
        // loop indexes them.
        ASSERT_EQ(s.kinds[3].size(), 2u) << name;
        ASSERT_EQ(s.kinds[1].size(), 2u) << name;
        ASSERT_EQ(s.kinds[4].size(), 1u) << name;
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(s.kinds[3][t].vertices, std::vector<int>(kTets[t], kTets[t] + 4)) << name;
            EXPECT_EQ(s.kinds[3][t].tag, 10 + t) << name;
            EXPECT_EQ(s.kinds[1][t].vertices, std::vector<int>(kTris[t], kTris[t] + 3)) << name;
            EXPECT_EQ(s.kinds[1][t].tag, 20 + t) << name;
        }
        EXPECT_EQ(s.kinds[4][0].vertices, std::vector<int>(kHex, kHex + 8)) << name;
        EXPECT_EQ(s.kinds[4][0].tag, 30) << name;
        EXPECT_TRUE(ctx.log.messages.empty()) << name << ": " << ctx.dump();
    }
}

TEST(MeshInteropMeshio, MeshioReadsFilesWrittenHere) {
    if (!meshio_available()) GTEST_SKIP() << "meshio not installed";
    const std::string dir = scratch_dir();
    logged_context ctx;
    quorvane_mesh* m = quorvane_mesh_new_in_memory(ctx.context);
    quorvane_mesh_set_vertex_count(m, 8);
    for (int i = 1; i <= 8; ++i) {
        const std::array<double, 3> p = point(i - 1);
        quorvane_mesh_set_vertex_coordinates(m, i, p.data());
        quorvane_mesh_set_vertex_tag(m, i, &i);
    }
    quorvane_mesh_set_tetrahedron_count(m, 2);
    quorvane_mesh_set_triangle_count(m, 2);
    for (int t = 1; t <= 2; ++t) {
        // With t from 1 this gives tags 10 and 11, 20 and 21, as in the reading test.
        const int tet_tag = 9 + t, tri_tag = 19 + t;
        quorvane_mesh_set_tetrahedron_vertices(m, t, kTets[t - 1]);
        quorvane_mesh_set_tetrahedron_tag(m, t, &tet_tag);
        quorvane_mesh_set_triangle_vertices(m, t, kTris[t - 1]);
        quorvane_mesh_set_triangle_tag(m, t, &tri_tag);
    }
    quorvane_mesh_set_hexahedron_count(m, 1);
    quorvane_mesh_set_hexahedron_vertices(m, 1, kHex);
    const int hex_tag = 30;
    quorvane_mesh_set_hexahedron_tag(m, 1, &hex_tag);
    for (const char* name : {"ours.mesh", "ours.meshb"})
        ASSERT_EQ(quorvane_mesh_write_mesh_extended(m, (dir + "/" + name).c_str(), 1, 12, 2), 0) << ctx.dump();
    EXPECT_EQ(run_script("check", dir), 0);
}

}  // namespace
