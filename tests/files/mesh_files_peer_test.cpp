// STL and Nastran files against independent tools: gmsh's files (made by
// tests/data/mesh_files/make_fixtures.sh) read as meshio reads gmsh's own
// .msh of the same mesh, and files written here checked by admesh and meshio.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "files/mesh_roundtrip_fixture.h"
#include "quorvane.h"
#include "support/run_command.h"

using namespace mesh_files_test;

namespace {

// Checks STL and Nastran files against outside programs in both directions. A Python script prints
// what meshio reads, meshio_read parses that into a peer_mesh, and our_cells brings the library's
// own mesh into the same layout, so that cell lists can be compared with ==. The comparisons go
// index by index, so they demand the same order of vertices and cells as well as the same values.
// Checks that need a program which is not installed are left out or skipped.
constexpr const char* kPython = "/usr/bin/python3";
const std::string kData = QUORVANE_TEST_DATA_DIR "/mesh_files/";

// Cells are grouped by meshio's type name. Blocks of the same type are joined in the order they
// are printed.
struct peer_mesh {
    std::vector<std::array<double, 3>> points;
    std::map<std::string, std::vector<std::vector<int>>> cells;  // vertices then tag
};

// meshio's reading of a file (vertex numbers from 1, each cell followed by
// its gmsh physical tag, 0 without one); false without meshio.
bool meshio_read(const std::string& path, peer_mesh* out) {
    if (access(kPython, X_OK) != 0) return false;
    int status = 0;
    const std::string text = qtest::run_command(
        std::string(kPython) + " " QUORVANE_SOURCE_DIR "/tests/files/meshio_read_gmf.py '" + path + "'", &status);
    if (status == 77) return false;
    // This does not stop the function: after a failed script the parsing goes on and true is
    // returned, with the test already marked as failed.
    EXPECT_EQ(status, 0) << text;
    std::istringstream in(text);
    std::string word, type;
    size_t n = 0;
    in >> word >> n;
    out->points.resize(n);
    for (auto& p : out->points) in >> p[0] >> p[1] >> p[2];
    // First cell of each block, in block order: the physical lines follow it.
    std::vector<size_t> blocks;
    // Counts the "physical" lines seen so far. The k-th of them holds the tags of the k-th "cells"
    // block.
    size_t physical_block = 0;
    std::string line;
    // Takes the rest of the last coordinate line, so that the loop below starts on a fresh line.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        row >> word >> type;
        auto& cells = out->cells[type];
        if (word == "cells") {
            row >> n;
            // A type not named here is read as having one corner.
            const int corners = type == "tetra" ? 4 : type == "triangle" ? 3 : type == "line" ? 2 : 1;
            // Noted before the block's cells are added. Triangle blocks of 10 and 5 cells start at
            // 0 and 10, so the second block's tags begin at cell 10.
            blocks.push_back(cells.size());
            for (size_t i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream vertices(line);
                // The extra last entry is the tag; it stays 0 unless a physical line fills it.
                std::vector<int> c(corners + 1, 0);
                for (int k = 0; k < corners; ++k) {
                    vertices >> c[k];
                    ++c[k];
                }
                cells.push_back(c);
            }
        } else if (word == "physical") {
            // The tags go into consecutive cells from the block's start and stop when the line
            // runs out, so a later block of the same type is not touched.
            if (physical_block < blocks.size())
                for (size_t i = blocks[physical_block]; i < cells.size() && (row >> cells[i].back()); ++i) {
                }
            ++physical_block;
        }
    }
    return true;
}

// Asserts the coordinates of the mesh's vertices are the peer's points.
void expect_vertices_near(quorvane_mesh* m, const peer_mesh& peer, double tolerance) {
    int nv = 0;
    quorvane_mesh_get_vertex_count(m, &nv);
    ASSERT_EQ(static_cast<size_t>(nv), peer.points.size());
    for (int i = 1; i <= nv; ++i) {
        double p[3];
        quorvane_mesh_get_vertex_coordinates(m, i, p);
        for (int a = 0; a < 3; ++a) ASSERT_NEAR(p[a], peer.points[i - 1][a], tolerance) << i;
    }
}

// Each row has the corners first and the tag last, as in peer_mesh. The row is sized before the
// calls because they write straight into it.
std::vector<std::vector<int>> our_cells(quorvane_mesh* m, bool tetrahedra) {
    int n = 0;
    tetrahedra ? quorvane_mesh_get_tetrahedron_count(m, &n) : quorvane_mesh_get_triangle_count(m, &n);
    std::vector<std::vector<int>> cells(n, std::vector<int>(tetrahedra ? 5 : 4));
    for (int i = 1; i <= n; ++i) {
        auto& c = cells[i - 1];
        if (tetrahedra) {
            quorvane_mesh_get_tetrahedron_vertices(m, i, c.data());
            quorvane_mesh_get_tetrahedron_tag(m, i, &c[4]);
        } else {
            quorvane_mesh_get_triangle_vertices(m, i, c.data());
            quorvane_mesh_get_triangle_tag(m, i, &c[3]);
        }
    }
    return cells;
}

// V - E + F and whether every edge has two triangles.
long euler_of_closed_surface(quorvane_mesh* m, bool* closed) {
    int nv = 0;
    quorvane_mesh_get_vertex_count(m, &nv);
    const auto triangles = our_cells(m, false);
    std::map<std::pair<int, int>, int> edges;
    // The smaller vertex number comes first in the key, so both directions of an edge count as
    // one.
    for (const auto& t : triangles)
        for (int k = 0; k < 3; ++k) ++edges[{std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])}];
    *closed = true;
    // A count of 1 is an open border and 3 or more is a branching surface. Without triangles the
    // result stays true, which is why the caller also checks the triangle count.
    for (const auto& e : edges) *closed = *closed && e.second == 2;
    return static_cast<long>(nv) - static_cast<long>(edges.size()) + static_cast<long>(triangles.size());
}

TEST(StlPeer, GmshSphereReadsClosedAndWrittenFilesPassAdmeshAndMeshio) {
    quorvane_context* ctx = quorvane_context_new();
    for (const char* name : {"sphere_ascii.stl", "sphere_binary.stl"}) {
        SCOPED_TRACE(name);
        quorvane_mesh* m = quorvane_mesh_new_read_stl(ctx, (kData + name).c_str(), 1e-12);
        ASSERT_NE(m, nullptr);
        bool closed = false;
        // STL repeats the corners in every facet, so this shows that the reader merged them. 320
        // closed triangles have 480 edges, and 162 - 480 + 320 = 2. Unmerged corners would give
        // 960 - 960 + 320 = 320, with every edge used once.
        EXPECT_EQ(euler_of_closed_surface(m, &closed), 2);
        EXPECT_TRUE(closed);
        int nt = 0;
        quorvane_mesh_get_triangle_count(m, &nt);
        EXPECT_EQ(nt, 320);

        for (int binary : {0, 1}) {
            const std::string out = scratch_path(binary ? "sphere_out_b.stl" : "sphere_out_a.stl");
            ASSERT_EQ(quorvane_mesh_write_stl(m, out.c_str(), binary), 0);
            int status = 0;
            if (access("/usr/bin/admesh", X_OK) == 0) {
                const std::string report = qtest::run_command("/usr/bin/admesh -e -v -c '" + out + "'", &status);
                EXPECT_EQ(status, 0) << report;
                // Zero fixed normals means admesh agreed with the normals and corner order that
                // were written.
                EXPECT_TRUE(std::regex_search(report, std::regex("Normals fixed\\s*:\\s*0\\n"))) << report;
                EXPECT_TRUE(std::regex_search(report, std::regex("Number of facets\\s*:\\s*320"))) << report;
            }
            peer_mesh peer;
            if (meshio_read(out, &peer)) {
                // The same triangles, corner by corner, as single-precision
                // coordinates (the ASCII form to its six decimals).
                const auto ours = our_cells(m, false);
                ASSERT_EQ(peer.cells["triangle"].size(), ours.size());
                for (size_t t = 0; t < ours.size(); ++t)
                    for (int k = 0; k < 3; ++k) {
                        double p[3];
                        quorvane_mesh_get_vertex_coordinates(m, ours[t][k], p);
                        const auto& q = peer.points[peer.cells["triangle"][t][k] - 1];
                        // Six decimals round by up to 5e-7, so the ASCII limit lies just above
                        // that. A float near 1 is within 6e-8 of the double, below the binary
                        // limit.
                        for (int a = 0; a < 3; ++a) ASSERT_NEAR(q[a], p[a], binary ? 1e-7 : 6e-7);
                    }
            }
            std::remove(out.c_str());
        }
        quorvane_mesh_delete(m);
    }
    quorvane_context_delete(ctx);
}

TEST(BdfPeer, GmshFreeFieldFilesReadAsMeshioReadsGmshMsh) {
    quorvane_context* ctx = quorvane_context_new();
    for (const char* name : {"box_tetrahedra", "box_triangles"}) {
        SCOPED_TRACE(name);
        peer_mesh peer;
        if (!meshio_read(kData + name + ".msh", &peer)) GTEST_SKIP() << "meshio is not available";
        quorvane_mesh* m = quorvane_mesh_new_read_bdf(ctx, (kData + name + ".bdf").c_str());
        ASSERT_NE(m, nullptr);
        expect_vertices_near(m, peer, 1e-6);
        EXPECT_EQ(our_cells(m, false), peer.cells["triangle"]);
        // For the mesh without tetrahedra, the lookup creates an empty list, and ours must be
        // empty too.
        EXPECT_EQ(our_cells(m, true), peer.cells["tetra"]);
        // Without this, two empty triangle lists would pass as equal.
        EXPECT_FALSE(peer.cells["triangle"].empty());
        quorvane_mesh_delete(m);
    }
    quorvane_context_delete(ctx);
}

TEST(BdfPeer, MeshioReadsTheWrittenLargeFieldGrids) {
    quorvane_context* ctx = quorvane_context_new();
    quorvane_mesh* m = quorvane_mesh_new_read_bdf(ctx, (kData + "box_tetrahedra.bdf").c_str());
    ASSERT_NE(m, nullptr);
    const std::string out = scratch_path("written.bdf");
    ASSERT_EQ(quorvane_mesh_write_bdf(m, out.c_str()), 0);
    peer_mesh peer;
    const bool have = meshio_read(out, &peer);
    // Removed before the skip below, so the file does not stay behind when meshio is absent.
    std::remove(out.c_str());
    if (!have) GTEST_SKIP() << "meshio is not available";
    // Tighter than the 1e-6 used for gmsh's files, because large-field numbers have 16 columns and
    // keep more digits.
    expect_vertices_near(m, peer, 1e-8);
    quorvane_mesh_delete(m);
    quorvane_context_delete(ctx);
}

}  // namespace
