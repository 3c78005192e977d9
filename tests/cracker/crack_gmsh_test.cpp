// A cube meshed by gmsh with an embedded square patch (tag 1), cracked along
// the patch with its boundary kept shared, against gmsh's own Plugin(Crack)
// result on the same mesh (both files made by tests/data/cracker/
// make_cube_patch.sh): the same number of new vertices and, at every
// duplicated position, the same split of the tetrahedra into two sides.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "cracker_support.h"

namespace {

using qtest::plain_mesh;
using point = std::array<double, 3>;

plain_mesh read_fixture(const char* name) {
    quorvane_context* context = quorvane_context_new();
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    const std::string path = std::string(QUORVANE_TEST_DATA_DIR "/cracker/") + name;
    quorvane_mesh* mesh = quorvane_mesh_new_read_mesh(context, path.c_str());
    EXPECT_NE(mesh, nullptr) << path;
    plain_mesh p = mesh ? qtest::read_mesh(mesh) : plain_mesh{};
    quorvane_context_delete(context);
    return p;
}

// A tetrahedron by the positions of its corners, whatever their numbers.
std::vector<point> corners(const plain_mesh& p, int t) {
    std::vector<point> c;
    for (int v : p.tetrahedra.item(t)) c.push_back(p.xyz[v - 1]);
    std::sort(c.begin(), c.end());
    return c;
}

// For every position held by two or more vertices: the tetrahedra at that
// position, grouped by the vertex number they use there.
std::map<point, std::set<std::set<std::vector<point>>>> splits(const plain_mesh& p) {
    std::map<point, std::set<int>> numbers;
    for (size_t v = 0; v < p.xyz.size(); ++v) numbers[p.xyz[v]].insert(int(v) + 1);
    std::map<point, std::map<int, std::set<std::vector<point>>>> sides;
    for (int t = 1; t <= p.tetrahedra.count(); ++t)
        for (int v : p.tetrahedra.item(t))
            if (numbers[p.xyz[v - 1]].size() > 1) sides[p.xyz[v - 1]][v].insert(corners(p, t));
    std::map<point, std::set<std::set<std::vector<point>>>> result;
    for (const auto& [position, by_number] : sides)
        for (const auto& [number, tets] : by_number) result[position].insert(tets);
    return result;
}

TEST(CrackGmsh, SameSplitAsGmshCrackPlugin) {
    const plain_mesh input = read_fixture("cube_patch.mesh");
    const plain_mesh gmsh = read_fixture("cube_patch_gmsh_cracked.mesh");
    ASSERT_EQ(input.tetrahedra.count(), 2644);
    std::vector<int> patch;
    for (int t = 1; t <= input.triangles.count(); ++t)
        if (input.triangles.tags[t - 1] == 1)
            for (int v : input.triangles.item(t)) patch.push_back(v);
    ASSERT_EQ(patch.size(), 44u * 3u);
    qtest::cracker_fixture f(input);
    const int blocks[2] = {0, 44}, side1[1] = {2}, side2[1] = {3};
    ASSERT_EQ(quorvane_mesh_cracker_crack_along_triangles(f.cracker, patch.data(), blocks, 1, side1, side2, nullptr,
                                                          0, nullptr, 0, 0),
              0);
    const plain_mesh out = f.output();
    EXPECT_EQ(out.xyz.size(), gmsh.xyz.size());
    EXPECT_EQ(out.xyz.size(), input.xyz.size() + 15);
    const auto ours = splits(out), theirs = splits(gmsh);
    EXPECT_EQ(ours.size(), 15u);
    for (const auto& [position, groups] : ours) EXPECT_EQ(groups.size(), 2u);
    EXPECT_TRUE(ours == theirs);
    // Same tetrahedra by their corners: nothing moved, nothing lost.
    std::multiset<std::vector<point>> a, b;
    for (int t = 1; t <= out.tetrahedra.count(); ++t) a.insert(corners(out, t));
    for (int t = 1; t <= gmsh.tetrahedra.count(); ++t) b.insert(corners(gmsh, t));
    EXPECT_TRUE(a == b);
    EXPECT_EQ(out.triangles.count(), gmsh.triangles.count());
}

}  // namespace
