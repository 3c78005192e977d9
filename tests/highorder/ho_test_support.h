// Small linear meshes for the high-order tests, built in library-owned
// in-memory meshes or in the element library's own record.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "highorder/hoelem.h"
#include "quorvane.h"

namespace hotest {

using point = std::array<double, 3>;

// Elements of one kind: vertex lists (1-based numbers) one after the other.
struct element_block {
    hoelem_element_type kind;
    std::vector<int> vertices;
    std::vector<int> tags = {};  // one per element; empty: tag 10 * kind
};

struct linear_mesh {
    std::vector<point> points;
    std::vector<int> point_tags = {};  // empty: vertex i gets tag 100 + i
    std::vector<element_block> blocks;

    int count(hoelem_element_type kind) const {
        for (const element_block& b : blocks)
            if (b.kind == kind) return static_cast<int>(b.vertices.size()) / hoelem_vertex_count(kind);
        return 0;
    }
    int tag(const element_block& b, int e) const { return b.tags.empty() ? 10 * b.kind : b.tags[e]; }
    int point_tag(int i) const { return point_tags.empty() ? 100 + i + 1 : point_tags[i]; }
};

// The element library's record of the mesh (order 1), or NULL.
inline hoelem_mesh* make_record(const linear_mesh& m) {
    uint32_t n[8] = {static_cast<uint32_t>(m.points.size())};
    for (int kind = 1; kind < 8; ++kind) n[kind] = static_cast<uint32_t>(m.count(kind));
    hoelem_mesh* ho = hoelem_mesh_new(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
    if (!ho) return nullptr;
    for (size_t i = 0; i < m.points.size(); ++i) {
        for (int c = 0; c < 3; ++c) ho->coordinates[3 * (i + 1) + c] = m.points[i][c];
        ho->node_refs[i + 1] = m.point_tag(static_cast<int>(i));
    }
    for (const element_block& b : m.blocks) {
        const int v = hoelem_vertex_count(b.kind);
        for (size_t j = 0; j < b.vertices.size(); ++j) ho->vertices_by_kind[b.kind][v + j] = b.vertices[j];
        for (int e = 0; e < m.count(b.kind); ++e) ho->refs_by_kind[b.kind][e + 1] = m.tag(b, e);
    }
    return ho;
}

// An in-memory mesh on the context holding the linear mesh.
inline quorvane_mesh* make_mesh(quorvane_context* context, const linear_mesh& m) {
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    if (!mesh) return nullptr;
    const int nv = static_cast<int>(m.points.size());
    EXPECT_EQ(quorvane_mesh_set_vertex_count(mesh, nv), 0);
    for (int i = 0; i < nv; ++i) {
        const int tag = m.point_tag(i);
        EXPECT_EQ(quorvane_mesh_set_vertex_coordinates(mesh, i + 1, m.points[i].data()), 0);
        EXPECT_EQ(quorvane_mesh_set_vertex_tag(mesh, i + 1, &tag), 0);
    }
    for (const element_block& b : m.blocks) {
        const int v = hoelem_vertex_count(b.kind);
        const int n = m.count(b.kind);
        auto set = [&](auto set_count, auto set_vertices, auto set_tag) {
            EXPECT_EQ(set_count(mesh, n), 0);
            for (int e = 0; e < n; ++e) {
                const int tag = m.tag(b, e);
                EXPECT_EQ(set_vertices(mesh, e + 1, &b.vertices[static_cast<size_t>(v) * e]), 0);
                EXPECT_EQ(set_tag(mesh, e + 1, &tag), 0);
            }
        };
        switch (b.kind) {
            case HOELEM_EDGE: set(quorvane_mesh_set_edge_count, quorvane_mesh_set_edge_vertices, quorvane_mesh_set_edge_tag); break;
            case HOELEM_TRIANGLE: set(quorvane_mesh_set_triangle_count, quorvane_mesh_set_triangle_vertices, quorvane_mesh_set_triangle_tag); break;
            case HOELEM_QUADRILATERAL: set(quorvane_mesh_set_quadrangle_count, quorvane_mesh_set_quadrangle_vertices, quorvane_mesh_set_quadrangle_tag); break;
            case HOELEM_TETRAHEDRON: set(quorvane_mesh_set_tetrahedron_count, quorvane_mesh_set_tetrahedron_vertices, quorvane_mesh_set_tetrahedron_tag); break;
            case HOELEM_PYRAMID: set(quorvane_mesh_set_pyramid_count, quorvane_mesh_set_pyramid_vertices, quorvane_mesh_set_pyramid_tag); break;
            case HOELEM_PRISM: set(quorvane_mesh_set_prism_count, quorvane_mesh_set_prism_vertices, quorvane_mesh_set_prism_tag); break;
            case HOELEM_HEXAHEDRON: set(quorvane_mesh_set_hexahedron_count, quorvane_mesh_set_hexahedron_vertices, quorvane_mesh_set_hexahedron_tag); break;
            default: ADD_FAILURE() << "no such kind " << b.kind;
        }
    }
    return mesh;
}

inline const std::vector<point> kUnitCube = {
    {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

inline linear_mesh one_hexahedron() {
    return {kUnitCube, {}, {{HOELEM_HEXAHEDRON, {1, 2, 3, 4, 5, 6, 7, 8}, {7}}}};
}

inline linear_mesh one_tetrahedron() {
    return {{{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {0, 0, 8}}, {}, {{HOELEM_TETRAHEDRON, {1, 2, 3, 4}, {5}}}};
}

inline point node_point(const hoelem_mesh* m, int node) {
    return {m->coordinates[3 * node], m->coordinates[3 * node + 1], m->coordinates[3 * node + 2]};
}

// The mean of some input points (a straight edge midpoint, face or body centre).
inline point centre(const std::vector<point>& pts, std::initializer_list<int> corners) {
    point c{0, 0, 0};
    for (int i : corners)
        for (int d = 0; d < 3; ++d) c[d] += pts[i][d];
    for (double& x : c) x /= static_cast<double>(corners.size());
    return c;
}

}  // namespace hotest
