// Straight second-order meshes compared with gmsh 4.8's "SetOrder 2" of the
// same linear meshes (fixtures and their script in tests/data/highorder).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "highorder/ho_test_support.h"

namespace {

using hotest::point;

// Checks the library's second-order output for a linear mesh against a stored gmsh result for that
// mesh. compare_with_gmsh loads the fixture through read_gmsh, runs a high-order session on the
// .mesh file of the same stem, then matches nodes twice: across the whole mesh by position, and
// element by element through the corners a node is the centre of. The second pass relies on both
// sides listing the elements of a kind in the same order. Both passes look positions up with
// nearest, so they share one tolerance.
struct gmsh_block {
    std::string kind;
    int nodes_per_element = 0;
    std::vector<std::vector<point>> elements;  // every element's gmsh nodes
};

struct gmsh_result {
    std::vector<point> nodes;
    std::map<std::string, gmsh_block> blocks;
};

// Reads whitespace-separated text: a node count with its coordinates, then blocks headed by kind,
// element count and nodes per element. The counts start at zero, so a file that cannot be opened
// gives an empty result and a failed check on the first word.
gmsh_result read_gmsh(const std::string& path) {
    gmsh_result r;
    std::ifstream in(path);
    std::string word;
    int n = 0;
    in >> word >> n;
    EXPECT_EQ(word, "nodes");
    r.nodes.resize(n);
    for (point& p : r.nodes) in >> p[0] >> p[1] >> p[2];
    while (in >> word) {
        EXPECT_EQ(word, "block");
        gmsh_block b;
        int count = 0;
        in >> b.kind >> count >> b.nodes_per_element;
        b.elements.assign(count, std::vector<point>(b.nodes_per_element));
        for (auto& e : b.elements)
            for (point& p : e) in >> p[0] >> p[1] >> p[2];
        // Blocks are keyed by kind, so a second block of the same kind would replace the first.
        r.blocks[b.kind] = b;
    }
    return r;
}

const char* meshio_name(hoelem_element_type kind) {
    static const char* names[8] = {"", "line", "triangle", "quad", "tetra", "pyramid", "wedge", "hexahedron"};
    return names[kind];
}

constexpr double kTolerance = 1e-12;

// Returns the index of the first point within tolerance, not the closest of several, or -1 if
// there is none. Callers use the index itself, so the order of pts matters.
int nearest(const std::vector<point>& pts, const point& p) {
    int best = -1;
    for (size_t i = 0; i < pts.size(); ++i)
        if (hotest::distance(pts[i], p) <= kTolerance) return static_cast<int>(i);
    return best;
}

void compare_with_gmsh(const char* name, int expected_nodes) {
    SCOPED_TRACE(name);
    const std::string dir = QUORVANE_TEST_DATA_DIR "/highorder/";
    const gmsh_result gmsh = read_gmsh(dir + name + "_gmsh.txt");
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* in = quorvane_mesh_new_read_mesh(context, (dir + name + ".mesh").c_str());
    ASSERT_NE(in, nullptr);
    int vertices = 0;
    quorvane_mesh_get_vertex_count(in, &vertices);
    quorvane_highorder_session* s = quorvane_highorder_session_new(context);
    quorvane_highorder_set_volume_mesh(s, in);
    quorvane_highorder_set_param(s, "curve", "0");
    ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
    quorvane_mesh* out = nullptr;
    ASSERT_EQ(quorvane_highorder_get_mesh(s, &out), 0);

    // Same node count, and the same positions one to one.
    int n = 0;
    ASSERT_EQ(quorvane_mesh_get_vertex_count(out, &n), 0);
    EXPECT_EQ(n, static_cast<int>(gmsh.nodes.size()));
    if (expected_nodes > 0) {
        EXPECT_EQ(n, expected_nodes);
    }
    std::vector<point> ours(n);
    for (int i = 0; i < n; ++i) ours[i] = hotest::vertex_of(out, i + 1);
    // Equal counts, a hit for each of our nodes and no gmsh index used twice together make the
    // match one to one.
    std::set<int> matched;
    for (int i = 0; i < n; ++i) {
        const int g = nearest(gmsh.nodes, ours[i]);
        EXPECT_GE(g, 0) << "node " << i + 1 << " has no gmsh node";
        EXPECT_TRUE(matched.insert(g).second) << "gmsh node " << g << " matched twice";
    }

    // Every extra vertex at its slot and at one of gmsh's nodes of the same
    // element; the same corner set always gives the same node.
    std::map<std::vector<int>, int> node_of_slot;
    int checked = 0;
    for (const hotest::kind_api& k : hotest::kinds()) {
        int count = 0;
        k.count(out, &count);
        if (count == 0) continue;
        const auto block = gmsh.blocks.find(meshio_name(k.kind));
        ASSERT_NE(block, gmsh.blocks.end()) << k.name;
        // Elements are paired by number below, so the counts must agree before
        // block->second.elements is indexed with e - 1.
        ASSERT_EQ(static_cast<int>(block->second.elements.size()), count) << k.name;
        const auto& slots = hotest::extra_vertex_slots(k.kind);
        for (int e = 1; e <= count; ++e) {
            int v[8] = {}, extra[19] = {}, code = 0;
            ASSERT_EQ(k.vertices(out, e, v), 0);
            ASSERT_EQ(k.extra(out, e, &code, extra), 0);
            ASSERT_EQ(code, k.code);
            const auto& theirs = block->second.elements[e - 1];
            for (size_t x = 0; x < slots.size(); ++x) {
                const point at = hotest::vertex_of(out, extra[x]);
                EXPECT_LE(hotest::distance(at, hotest::slot_point(out, v, slots[x])), kTolerance);
                EXPECT_GE(nearest(theirs, at), hoelem_vertex_count(k.kind))
                    << k.name << " " << e << " extra " << x << ": no gmsh node of this element there";
                // Neighbours may list a shared edge in opposite directions; sorting turns both (5,
                // 9) and (9, 5) into {5, 9}. emplace keeps the first entry, so a later element is
                // compared with the node number stored by the earlier one.
                std::vector<int> key;
                for (int c : slots[x]) key.push_back(v[c]);
                std::sort(key.begin(), key.end());
                EXPECT_EQ(node_of_slot.emplace(key, extra[x]).first->second, extra[x]);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
    // Vertices, distinct edges, distinct quadrilateral faces and hexahedra.
    EXPECT_EQ(static_cast<int>(node_of_slot.size()) + vertices, n);
    quorvane_context_delete(context);
}

TEST(GmshOracle, HybridMeshOfEveryKind) {
    // 13 vertices, 30 distinct edges, 6 distinct quadrilateral faces, 1 hexahedron.
    compare_with_gmsh("hybrid", 13 + 30 + 6 + 1);
}

// Passing 0 skips the fixed total; the count is still compared with gmsh's.
TEST(GmshOracle, BallOfTetrahedra) { compare_with_gmsh("ball", 0); }

}  // namespace
