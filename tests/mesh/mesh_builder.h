// Small in-memory meshes for the mesh operation tests: points and element
// lists (vertex numbers from 1) with optional tags, set through the public
// setters, and read back into plain vectors.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "quorvane.h"
#include "support/quiet_context.h"

namespace qtest {

// The two lists run in parallel: tags is either empty or has an entry for each element, because
// set_elements indexes it with the same i.
template <int N>
struct elements {
    std::vector<std::array<int, N>> vertices;
    std::vector<int> tags;  // empty: every tag 0
};

// Positions count from 0 here but from 1 in the mesh, so points[0] is vertex 1, and the vertex
// lists use the mesh's numbers.
struct mesh_data {
    std::vector<std::array<double, 3>> points;
    std::vector<int> point_tags;
    elements<2> edges;
    elements<3> triangles;
    elements<4> quadrangles;
    elements<4> tetrahedra;
    elements<8> hexahedra;
    elements<6> prisms;
    elements<5> pyramids;
};

using count_setter = quorvane_status (*)(quorvane_mesh*, int);
using int_setter = quorvane_status (*)(quorvane_mesh*, int, const int*);
using int_getter = quorvane_status (*)(quorvane_mesh*, int, int*);
using count_getter = quorvane_status (*)(quorvane_mesh*, int*);

// Returns void because the ASSERT macros require it. A failed assertion leaves only this helper;
// the caller carries on with the next element kind.
template <int N>
void set_elements(quorvane_mesh* mesh, const elements<N>& e, count_setter count, int_setter vertices,
                  int_setter tag) {
    // With no elements the setters are not called at all, which is right only because the mesh
    // starts with all counts at 0.
    if (e.vertices.empty()) return;
    // The count goes first, so that the element numbers 1 to n exist when their vertices and tags
    // are set.
    ASSERT_EQ(count(mesh, static_cast<int>(e.vertices.size())), 0);
    for (size_t i = 0; i < e.vertices.size(); ++i) {
        ASSERT_EQ(vertices(mesh, static_cast<int>(i + 1), e.vertices[i].data()), 0);
        // Without tags the tag setter is never called, which leaves the mesh's own default in
        // place.
        if (!e.tags.empty()) {
            ASSERT_EQ(tag(mesh, static_cast<int>(i + 1), &e.tags[i]), 0);
        }
    }
}

// Fills an in-memory mesh (whose counts are all 0) with the data.
inline void fill_mesh(quorvane_mesh* mesh, const mesh_data& d) {
    // Vertices are set before the elements that refer to them. Nothing here checks the vertex
    // numbers, so a test can build a mesh with references outside the range.
    if (!d.points.empty()) {
        ASSERT_EQ(quorvane_mesh_set_vertex_count(mesh, static_cast<int>(d.points.size())), 0);
        for (size_t i = 0; i < d.points.size(); ++i) {
            ASSERT_EQ(quorvane_mesh_set_vertex_coordinates(mesh, static_cast<int>(i + 1), d.points[i].data()), 0);
            if (!d.point_tags.empty()) {
                ASSERT_EQ(quorvane_mesh_set_vertex_tag(mesh, static_cast<int>(i + 1), &d.point_tags[i]), 0);
            }
        }
    }
    set_elements(mesh, d.edges, quorvane_mesh_set_edge_count, quorvane_mesh_set_edge_vertices,
                 quorvane_mesh_set_edge_tag);
    set_elements(mesh, d.triangles, quorvane_mesh_set_triangle_count, quorvane_mesh_set_triangle_vertices,
                 quorvane_mesh_set_triangle_tag);
    set_elements(mesh, d.quadrangles, quorvane_mesh_set_quadrangle_count, quorvane_mesh_set_quadrangle_vertices,
                 quorvane_mesh_set_quadrangle_tag);
    set_elements(mesh, d.tetrahedra, quorvane_mesh_set_tetrahedron_count, quorvane_mesh_set_tetrahedron_vertices,
                 quorvane_mesh_set_tetrahedron_tag);
    set_elements(mesh, d.hexahedra, quorvane_mesh_set_hexahedron_count, quorvane_mesh_set_hexahedron_vertices,
                 quorvane_mesh_set_hexahedron_tag);
    set_elements(mesh, d.prisms, quorvane_mesh_set_prism_count, quorvane_mesh_set_prism_vertices,
                 quorvane_mesh_set_prism_tag);
    set_elements(mesh, d.pyramids, quorvane_mesh_set_pyramid_count, quorvane_mesh_set_pyramid_vertices,
                 quorvane_mesh_set_pyramid_tag);
}

// A new in-memory mesh on the context holding the data.
inline quorvane_mesh* new_filled_mesh(quorvane_context* context, const mesh_data& d) {
    quorvane_mesh* m = quorvane_mesh_new_in_memory(context);
    // A null mesh is reported as a failure but still returned, so callers have to expect it.
    EXPECT_NE(m, nullptr);
    if (m) fill_mesh(m, d);
    return m;
}

// The inverse of set_elements, except that tags is always filled, one entry per element. Expected
// data compared with the result must therefore spell out its tags, even zeros.
template <int N>
elements<N> read_elements(quorvane_mesh* mesh, count_getter count, int_getter vertices, int_getter tag) {
    elements<N> e;
    // If the count getter fails without writing, n stays -1 and the loop does not run.
    int n = -1;
    EXPECT_EQ(count(mesh, &n), 0);
    for (int i = 1; i <= n; ++i) {
        std::array<int, N> v{};
        // Starts at -1 so that a getter that writes nothing cannot be mistaken for one that
        // returned tag 0.
        int t = -1;
        EXPECT_EQ(vertices(mesh, i, v.data()), 0);
        EXPECT_EQ(tag(mesh, i, &t), 0);
        e.vertices.push_back(v);
        e.tags.push_back(t);
    }
    return e;
}

// Vertices (with tags), edges, triangles and quadrangles of any mesh, every
// tag read (0 where none was set).
inline mesh_data read_surface(quorvane_mesh* mesh) {
    // Only the surface part is filled. The volume lists stay empty even if the mesh has such
    // elements, so tests must query those counts separately.
    mesh_data d;
    int n = -1;
    EXPECT_EQ(quorvane_mesh_get_vertex_count(mesh, &n), 0);
    for (int i = 1; i <= n; ++i) {
        std::array<double, 3> p{};
        int t = -1;
        EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(mesh, i, p.data()), 0);
        EXPECT_EQ(quorvane_mesh_get_vertex_tag(mesh, i, &t), 0);
        d.points.push_back(p);
        d.point_tags.push_back(t);
    }
    d.edges = read_elements<2>(mesh, quorvane_mesh_get_edge_count, quorvane_mesh_get_edge_vertices,
                               quorvane_mesh_get_edge_tag);
    d.triangles = read_elements<3>(mesh, quorvane_mesh_get_triangle_count, quorvane_mesh_get_triangle_vertices,
                                   quorvane_mesh_get_triangle_tag);
    d.quadrangles = read_elements<4>(mesh, quorvane_mesh_get_quadrangle_count,
                                     quorvane_mesh_get_quadrangle_vertices, quorvane_mesh_get_quadrangle_tag);
    return d;
}

}  // namespace qtest
