// Boundary-layer sizemap creator: the layer table of one law, first-law-wins
// per tag, unreadable triangles, random laws against numpy, and allocation
// failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "sizing_test_support.h"
#include "support/alloc_sweep.h"
#include "support/run_command.h"

namespace {

// One answer of the sizemap for a triangle and a layer number. The flag is 1 for layers within the
// law's first N, even when the size is 0; a triangle without a usable law gives 0 for both.
struct layer {
    double size;
    int flag;
};

// Calls the sizemap the way a consumer would: the function comes back as an untyped pointer, is
// cast to the boundary-layer signature, and gets the sizemap's user data as its last argument. The
// cast is valid only for sizemaps made by this creator.
layer layer_of(quorvane_sizemap* s, int triangle, int k) {
    void* fn = nullptr;
    void* data = nullptr;
    EXPECT_EQ(quorvane_sizemap_get_function(s, &fn), 0);
    EXPECT_EQ(quorvane_sizemap_get_user_data(s, &data), 0);
    // No expected size or flag is negative, so an output the callback leaves unwritten cannot
    // match by accident.
    layer out{-1.0, -1};
    EXPECT_EQ(reinterpret_cast<quorvane_boundary_layer_size_function_t>(fn)(nullptr, triangle, k, 0,
                                                                            &out.size, &out.flag, data),
              0);
    return out;
}

// One triangle of longest edge `longest` (the others shorter), tag `tag`.
quorvane_mesh* triangle_mesh(quorvane_context* context, double longest, int tag) {
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    // The two other edges are sqrt(0.5^2 + 0.3^2), about 0.58 times the longest, so a law that
    // measured the wrong edge would give different relative sizes and cut-offs.
    const double p[3][3] = {{0, 0, 0}, {longest, 0, 0}, {0.5 * longest, 0.3 * longest, 0}};
    const int v[3] = {1, 2, 3};
    EXPECT_EQ(quorvane_mesh_set_vertex_count(mesh, 3), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(quorvane_mesh_set_vertex_coordinates(mesh, i + 1, p[i]), 0);
    EXPECT_EQ(quorvane_mesh_set_triangle_count(mesh, 1), 0);
    EXPECT_EQ(quorvane_mesh_set_triangle_vertices(mesh, 1, v), 0);
    EXPECT_EQ(quorvane_mesh_set_triangle_tag(mesh, 1, &tag), 0);
    return mesh;
}

// One law, the longest edge of the triangle it applies to, and the layers it should give. The
// law's fields stand in the order of the add call's arguments, without the tag.
struct law_case {
    const char* what;
    double h0, r1, r2;
    int first, max, relative;
    double longest;
    std::vector<layer> layers;  // layers 1, 2, ...
};

TEST(BoundaryLayerCreator, LayerTables) {
    // In the first row sizes grow by r1 within the first 3 layers (0.01, 0.012, 0.0144) and by r2
    // after them (0.0216). The next would be 0.0324, above the longest edge 0.03, so it becomes 0.
    // With max 2, layer 3 has no size but keeps flag 1, because the flag follows the first-N count
    // alone. In the relative row h0 is a fraction of the longest edge: 0.1 * 2.0 = 0.2.
    const law_case cases[] = {
        {"absolute law", 0.01, 1.2, 1.5, 3, 0, 0, 0.03,
         {{0.01, 1}, {0.012, 1}, {0.0144, 1}, {0.0216, 0}, {0.0, 0}}},
        {"r2 below 1 uses r1", 0.01, 1.2, 0.9, 3, 0, 0, 0.03,
         {{0.01, 1}, {0.012, 1}, {0.0144, 1}, {0.01728, 0}}},
        {"max layers 2", 0.001, 1.1, 1.1, 3, 2, 0, 10.0, {{0.001, 1}, {0.0011, 1}, {0.0, 1}, {0.0, 0}}},
        {"relative h0", 0.1, 2.0, 2.0, 1, 0, 1, 2.0, {{0.2, 1}, {0.4, 0}, {0.8, 0}, {1.6, 0}, {0.0, 0}}},
        // Layers within the first N keep their size at and beyond the edge.
        {"first layers stay", 1.0, 2.0, 1.0, 3, 0, 0, 1.5, {{1.0, 1}, {2.0, 1}, {4.0, 1}, {0.0, 0}}},
    };
    // Each case needs a creator of its own: the first law for a tag wins, so with a shared one
    // every later case would still see the first row's law on tag 4.
    for (const auto& c : cases) {
        quorvane_context* context = quorvane_context_new();
        quorvane_mesh* mesh = triangle_mesh(context, c.longest, 4);
        quorvane_boundary_layer_sizemap_creator* creator = quorvane_boundary_layer_sizemap_creator_new(mesh);
        ASSERT_NE(creator, nullptr);
        ASSERT_EQ(quorvane_boundary_layer_sizemap_creator_add_constraint_on_tag(
                      creator, c.h0, c.r1, c.r2, c.first, c.max, c.relative, 4),
                  0);
        quorvane_sizemap* s = quorvane_boundary_layer_sizemap_creator_generate_sizemap(creator);
        ASSERT_NE(s, nullptr);
        int type = 0;
        ASSERT_EQ(quorvane_sizemap_get_type(s, &type), 0);
        EXPECT_EQ(type, 19);
        for (size_t k = 0; k < c.layers.size(); ++k) {
            const layer got = layer_of(s, 1, int(k) + 1);
            // The table counts from 0 and layers from 1. The small tolerance allows for rounding
            // in the repeated multiplication by the ratios.
            EXPECT_NEAR(got.size, c.layers[k].size, 1e-15) << c.what << " layer " << k + 1;
            EXPECT_EQ(got.flag, c.layers[k].flag) << c.what << " layer " << k + 1;
        }
        // The sizemap goes before its creator, since it looks up laws in the creator when queried,
        // as the next test shows.
        quorvane_sizemap_delete(s);
        quorvane_boundary_layer_sizemap_creator_delete(creator);
        quorvane_context_delete(context);
    }
}

TEST(BoundaryLayerCreator, TagsWithoutLawsAndUnreadableTriangles) {
    quorvane_context* context = quorvane_context_new();
    // The triangle has tag 9 while the first law added below is for tag 3, so the first query
    // finds no law.
    quorvane_mesh* mesh = triangle_mesh(context, 1.0, 9);
    quorvane_boundary_layer_sizemap_creator* creator = quorvane_boundary_layer_sizemap_creator_new(mesh);
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(quorvane_boundary_layer_sizemap_creator_get_number_of_tags(creator), 0);
    EXPECT_EQ(quorvane_boundary_layer_sizemap_creator_get_number_of_tags(nullptr), 0);
    EXPECT_EQ(quorvane_boundary_layer_sizemap_creator_add_constraint_on_tag(nullptr, 1, 1, 1, 1, 1, 0, 1), -1);
    ASSERT_EQ(quorvane_boundary_layer_sizemap_creator_add_constraint_on_tag(creator, 0.1, 1, 1, 2, 0, 0, 3), 0);
    quorvane_sizemap* s = quorvane_boundary_layer_sizemap_creator_generate_sizemap(creator);
    ASSERT_NE(s, nullptr);
    // Tag 9 has no law.
    layer got = layer_of(s, 1, 1);
    EXPECT_EQ(got.size, 0.0);
    EXPECT_EQ(got.flag, 0);
    // A later law for tag 3 changes nothing; the sizemap sees new tags at once.
    ASSERT_EQ(quorvane_boundary_layer_sizemap_creator_add_constraint_on_tag(creator, 0.5, 1, 1, 2, 0, 0, 3), 0);
    // Still 1: the count is of distinct tags, not of add calls.
    EXPECT_EQ(quorvane_boundary_layer_sizemap_creator_get_number_of_tags(creator), 1);
    ASSERT_EQ(quorvane_boundary_layer_sizemap_creator_add_constraint_on_tag(creator, 0.25, 1, 1, 2, 0, 0, 9), 0);
    EXPECT_EQ(quorvane_boundary_layer_sizemap_creator_get_number_of_tags(creator), 2);
    // The same sizemap as before now finds the law for tag 9. With r1 = 1, layer 2 has the same
    // size as layer 1, and it lies within the first 2 layers, hence flag 1.
    got = layer_of(s, 1, 2);
    EXPECT_EQ(got.size, 0.25);
    EXPECT_EQ(got.flag, 1);
    const int three = 3;
    // Retagging the triangle after the sizemap was generated shows that the tag is read at each
    // query. The 0.1 expected next, not 0.5, also proves that the first law for tag 3 was kept.
    ASSERT_EQ(quorvane_mesh_set_triangle_tag(mesh, 1, &three), 0);
    EXPECT_EQ(layer_of(s, 1, 1).size, 0.1);
    // Triangle 2 does not exist: its tag reads as 0 (no law) ...
    got = layer_of(s, 2, 1);
    EXPECT_EQ(got.size, 0.0);
    EXPECT_EQ(got.flag, 0);
    // ... and with a law for tag 0, its vertices cannot be read: still no layer.
    ASSERT_EQ(quorvane_boundary_layer_sizemap_creator_add_constraint_on_tag(creator, 0.1, 1, 1, 2, 0, 0, 0), 0);
    // Layer 1 is within the first 2, so with readable vertices this law would give 0.1 and flag 1.
    // The zeros come from the failed vertex read.
    got = layer_of(s, 2, 1);
    EXPECT_EQ(got.size, 0.0);
    EXPECT_EQ(got.flag, 0);
    quorvane_sizemap_delete(s);
    quorvane_boundary_layer_sizemap_creator_delete(creator);
    // Over no mesh there is nothing to generate.
    quorvane_boundary_layer_sizemap_creator* bare = quorvane_boundary_layer_sizemap_creator_new(nullptr);
    // A creator can be made without a mesh and can hold laws; only generating refuses. The
    // allocation test below relies on this.
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(quorvane_boundary_layer_sizemap_creator_generate_sizemap(bare), nullptr);
    EXPECT_EQ(quorvane_boundary_layer_sizemap_creator_generate_sizemap(nullptr), nullptr);
    quorvane_boundary_layer_sizemap_creator_delete(bare);
    quorvane_boundary_layer_sizemap_creator_delete(nullptr);
    quorvane_context_delete(context);
}

TEST(BoundaryLayerCreator, RandomLawsAgreeWithNumpy) {
    // A nonzero exit means that python3 or its numpy module is absent, and the test is skipped
    // instead of failing.
    if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "numpy not installed";
    int status = 0;
    // The script supplies both the input and the expected answers, so the laws and the mesh below
    // are built from its output.
    const std::string text = qtest::run_command(
        "/usr/bin/python3 " + std::string(QUORVANE_SOURCE_DIR) + "/tests/sizing/layer_oracle.py 21", &status);
    ASSERT_EQ(status, 0) << text.substr(0, 400);
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    quorvane_boundary_layer_sizemap_creator* creator = quorvane_boundary_layer_sizemap_creator_new(mesh);
    ASSERT_NE(creator, nullptr);
    std::vector<std::vector<double>> vertices;
    std::vector<std::vector<int>> triangles;
    struct expected_layer {
        int t, k, flag;
        double size;
    };
    std::vector<expected_layer> expected;
    std::istringstream in(text);
    std::string line;
    // The first letter selects the record: L a law, V a vertex, T a triangle with its tag, E an
    // expected layer. Laws are added in the order printed, which matters if a tag repeats, because
    // the first one wins. Lines starting with anything else are skipped.
    while (std::getline(in, line)) {
        if (line[0] == 'L') {
            int tag, first, max, relative;
            double h0, r1, r2;
            ASSERT_EQ(std::sscanf(line.c_str(), "L %d %lf %lf %lf %d %d %d", &tag, &h0, &r1, &r2, &first,
                                  &max, &relative),
                      7);
            ASSERT_EQ(quorvane_boundary_layer_sizemap_creator_add_constraint_on_tag(creator, h0, r1, r2, first,
                                                                                     max, relative, tag),
                      0);
        } else if (line[0] == 'V') {
            std::vector<double> p(3);
            ASSERT_EQ(std::sscanf(line.c_str(), "V %lf %lf %lf", &p[0], &p[1], &p[2]), 3);
            vertices.push_back(p);
        } else if (line[0] == 'T') {
            // Three vertex numbers followed by the tag. The vertex setter later gets the start of
            // this array, and the tag setter the address of the fourth entry.
            std::vector<int> t(4);
            ASSERT_EQ(std::sscanf(line.c_str(), "T %d %d %d %d", &t[0], &t[1], &t[2], &t[3]), 4);
            triangles.push_back(t);
        } else if (line[0] == 'E') {
            expected_layer e;
            ASSERT_EQ(std::sscanf(line.c_str(), "E %d %d %lf %d", &e.t, &e.k, &e.size, &e.flag), 4);
            expected.push_back(e);
        }
    }
    EXPECT_EQ(quorvane_boundary_layer_sizemap_creator_get_number_of_tags(creator), 5);
    // The mesh is filled only now, after the creator was made over it while empty, so the creator
    // must not depend on what the mesh held at construction.
    ASSERT_EQ(quorvane_mesh_set_vertex_count(mesh, int(vertices.size())), 0);
    for (size_t i = 0; i < vertices.size(); ++i)
        ASSERT_EQ(quorvane_mesh_set_vertex_coordinates(mesh, int(i) + 1, vertices[i].data()), 0);
    ASSERT_EQ(quorvane_mesh_set_triangle_count(mesh, int(triangles.size())), 0);
    for (size_t i = 0; i < triangles.size(); ++i) {
        ASSERT_EQ(quorvane_mesh_set_triangle_vertices(mesh, int(i) + 1, triangles[i].data()), 0);
        ASSERT_EQ(quorvane_mesh_set_triangle_tag(mesh, int(i) + 1, &triangles[i][3]), 0);
    }
    quorvane_sizemap* s = quorvane_boundary_layer_sizemap_creator_generate_sizemap(creator);
    ASSERT_NE(s, nullptr);
    // Ten layers are expected per triangle; a shortened output would otherwise just compare fewer
    // rows and pass.
    ASSERT_EQ(expected.size(), triangles.size() * 10);
    int layers_with_size = 0;
    for (const auto& e : expected) {
        const layer got = layer_of(s, e.t, e.k);
        // The tolerance is relative, so where the expected size is 0 it is also 0 and the result
        // must be exactly 0.
        EXPECT_NEAR(got.size, e.size, 1e-12 * e.size) << "triangle " << e.t << " layer " << e.k;
        EXPECT_EQ(got.flag, e.flag) << "triangle " << e.t << " layer " << e.k;
        layers_with_size += e.size > 0;
    }
    // Guards against a run in which nearly every layer is empty and the comparison shows little.
    EXPECT_GT(layers_with_size, 50);
    quorvane_sizemap_delete(s);
    quorvane_boundary_layer_sizemap_creator_delete(creator);
    quorvane_context_delete(context);
}

TEST(BoundaryLayerCreator, AllocationFailures) {
    qtest::alloc_failure_sweep_both([] {
        // No mesh is needed here, as only the creator's own allocations are under test.
        quorvane_boundary_layer_sizemap_creator* c = quorvane_boundary_layer_sizemap_creator_new(nullptr);
        const bool ok = c != nullptr;
        quorvane_boundary_layer_sizemap_creator_delete(c);
        return ok;
    });
    // A failing add stores nothing: no key, no count, and the tag can be
    // added again afterwards. 10001 tags make the map grow past its first
    // 10000 entries.
    quorvane_boundary_layer_sizemap_creator* c = quorvane_boundary_layer_sizemap_creator_new(nullptr);
    ASSERT_NE(c, nullptr);
    // Filled before any failure is armed, so that the next new tag is the one that has to make the
    // map grow.
    for (int tag = 1; tag <= 10000; ++tag)
        ASSERT_EQ(quorvane_boundary_layer_sizemap_creator_add_constraint_on_tag(c, 0.1, 1, 1, 1, 0, 0, tag), 0);
    // Round n makes the n-th allocation inside the add fail, and the same tag is tried again each
    // time. The loop ends at the first n beyond the number of allocations the add makes.
    for (int n = 1;; ++n) {
        quorvane_stubs_fail_at(n, 0);
        const int status = quorvane_boundary_layer_sizemap_creator_add_constraint_on_tag(c, 0.1, 1, 1, 1, 0, 0, -7);
        // Tells a round whose failure really struck from one in which the add finished first. The
        // hook is disarmed right after, so that the checks below can allocate normally.
        const bool hit = quorvane_stubs_failure_triggered();
        quorvane_stubs_fail_at(0, 0);
        if (!hit) {
            EXPECT_EQ(status, 0);
            break;
        }
        EXPECT_EQ(status, -5) << n;
        // A key left behind by the failed add would make this 10001.
        EXPECT_EQ(quorvane_boundary_layer_sizemap_creator_get_number_of_tags(c), 10000);
    }
    // However many rounds failed, the tag was added exactly once.
    EXPECT_EQ(quorvane_boundary_layer_sizemap_creator_get_number_of_tags(c), 10001);
    quorvane_boundary_layer_sizemap_creator_delete(c);
}

}  // namespace
