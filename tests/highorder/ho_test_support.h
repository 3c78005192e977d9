// Small linear meshes for the high-order tests, built in library-owned
// in-memory meshes or in the element library's own record.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "highorder/hoelem.h"
#include "quorvane.h"

namespace hotest {

using point = std::array<double, 3>;

// Elements of one kind: vertex lists (1-based numbers) one after the other.
struct element_block {
    hoelem_element_type kind;
    // The length must be a multiple of the kind's vertex count, since element numbers are derived
    // by dividing by it. An empty list is allowed and stands for no elements.
    std::vector<int> vertices;
    std::vector<int> tags = {};  // one per element; empty: tag 10 * kind
};

struct linear_mesh {
    // Stored from index 0, while the blocks refer to vertices from 1: points[0] is vertex 1.
    std::vector<point> points;
    std::vector<int> point_tags = {};  // empty: vertex i gets tag 100 + i
    std::vector<element_block> blocks;

    // Takes the first block of the kind and ignores later ones, so a mesh should hold at most one
    // block per kind. A hexahedron list of 16 numbers gives 16 / 8 = 2; a kind without a block
    // gives 0.
    int count(hoelem_element_type kind) const {
        for (const element_block& b : blocks)
            if (b.kind == kind) return static_cast<int>(b.vertices.size()) / hoelem_vertex_count(kind);
        return 0;
    }
    int tag(const element_block& b, int e) const { return b.tags.empty() ? 10 * b.kind : b.tags[e]; }
    // Takes the index from 0, hence the extra 1: index 0 is vertex 1 and gets tag 101.
    int point_tag(int i) const { return point_tags.empty() ? 100 + i + 1 : point_tags[i]; }
};

// The element library's record of the mesh (order 1), or NULL.
inline hoelem_mesh* make_record(const linear_mesh& m) {
    // Slot 0 holds the number of points and slots 1 to 7 the element counts, indexed by the kind's
    // enumerator value. Kinds without a block stay 0.
    uint32_t n[8] = {static_cast<uint32_t>(m.points.size())};
    for (int kind = 1; kind < 8; ++kind) n[kind] = static_cast<uint32_t>(m.count(kind));
    hoelem_mesh* ho = hoelem_mesh_new(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
    if (!ho) return nullptr;
    for (size_t i = 0; i < m.points.size(); ++i) {
        // The record counts nodes from 1, so points[0] fills coordinates 3 to 5 and the first
        // three entries are not written here.
        for (int c = 0; c < 3; ++c) ho->coordinates[3 * (i + 1) + c] = m.points[i][c];
        ho->node_refs[i + 1] = m.point_tag(static_cast<int>(i));
    }
    for (const element_block& b : m.blocks) {
        const int v = hoelem_vertex_count(b.kind);
        // Elements also count from 1: the offset v skips the place of element 0, so the first
        // tetrahedron fills entries 4 to 7. The vertex numbers are copied unchanged because both
        // sides count them from 1.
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
        // The three setters differ in name by kind but are called alike, so a generic lambda takes
        // them as arguments and one body serves the whole switch. The count is set first, then the
        // elements are filled in by number from 1.
        auto set = [&](auto set_count, auto set_vertices, auto set_tag) {
            EXPECT_EQ(set_count(mesh, n), 0);
            for (int e = 0; e < n; ++e) {
                const int tag = m.tag(b, e);
                // For an empty block the loop does not run, so the empty vector is never indexed.
                // The cast makes the offset a size_t product rather than an int one.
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

// The bottom face goes round from the origin, then the top face repeats that order, so point i + 4
// lies above point i. one_hexahedron depends on this order when it lists its corners as 1 to 8.
inline const std::vector<point> kUnitCube = {
    {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

inline linear_mesh one_hexahedron() {
    return {kUnitCube, {}, {{HOELEM_HEXAHEDRON, {1, 2, 3, 4, 5, 6, 7, 8}, {7}}}};
}

// The three legs have different lengths, so the midpoints (1, 0, 0), (0, 2, 0) and (0, 0, 4)
// cannot be confused if axes or edges are swapped.
inline linear_mesh one_tetrahedron() {
    return {{{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {0, 0, 8}}, {}, {{HOELEM_TETRAHEDRON, {1, 2, 3, 4}, {5}}}};
}

inline point node_point(const hoelem_mesh* m, int node) {
    return {m->coordinates[3 * node], m->coordinates[3 * node + 1], m->coordinates[3 * node + 2]};
}

// Edge nodes of the elements of a kind lying off their edge's midpoint by
// more than tolerance (sum of the axis differences).
inline int bent_edge_nodes(const hoelem_mesh* m, hoelem_element_type kind, double tolerance) {
    const auto* num = hoelem_numbering(kind);
    // Counts per element, not per node: a displaced node on an edge shared by two elements of the
    // kind is counted twice. The record must already hold second-order nodes, because the edge
    // node is looked up with order 2.
    int bent = 0;
    for (int i = 1; i <= m->count_by_kind[kind]; ++i) {
        const int32_t* nodes = hoelem_element_nodes(m, kind, i);
        for (int e = 0; e < num->edge_count; ++e) {
            const point a = node_point(m, nodes[num->edges[e][0]]);
            const point b = node_point(m, nodes[num->edges[e][1]]);
            const point p = node_point(m, nodes[hoelem_edge_node_index(kind, 2, e, 0)]);
            double d = 0;
            for (int c = 0; c < 3; ++c) d += std::fabs(p[c] - 0.5 * (a[c] + b[c]));
            // The comparison is strict. A node off by 0.1 in both x and y has d = 0.2, so it
            // counts at a tolerance of 0.15 although neither axis alone exceeds that.
            if (d > tolerance) ++bent;
        }
    }
    return bent;
}

// The mean of some input points (a straight edge midpoint, face or body centre).
inline point centre(const std::vector<point>& pts, std::initializer_list<int> corners) {
    // The corners are indices into pts from 0, not vertex numbers. For the points of
    // one_tetrahedron, {0, 1} gives (1, 0, 0). An empty list divides zero by zero and yields NaN.
    point c{0, 0, 0};
    for (int i : corners)
        for (int d = 0; d < 3; ++d) c[d] += pts[i][d];
    for (double& x : c) x /= static_cast<double>(corners.size());
    return c;
}

}  // namespace hotest

namespace hotest {

// Where each extra vertex of a second-order element lies, in the order the
// mesh's extra-vertex lists give them: the local corners it is the centre of
// (an edge midpoint, a face centre, the body centre).
inline const std::vector<std::vector<int>>& extra_vertex_slots(hoelem_element_type kind) {
    // Indexed by the kind's enumerator value, with an empty entry for 0. The position of a slot in
    // its list is the contract: slot x describes entry x of the extra-vertex list. The order of
    // corners inside a slot does not change the centre. The hexahedron has the longest list, with
    // 12 edges, 6 faces and the body, 19 in all.
    static const std::vector<std::vector<int>> slots[8] = {
        {},
        {{0, 1}},
        {{0, 1}, {1, 2}, {2, 0}},
        {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 1, 2, 3}},
        {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}},
        {{0, 1}, {3, 2}, {0, 3}, {1, 2}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {3, 2, 1, 0}},
        {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4}, {2, 5},
         {0, 1, 4, 3}, {1, 2, 5, 4}, {3, 5, 2, 0}},
        {{0, 1}, {1, 2}, {3, 2}, {0, 3}, {4, 5}, {5, 6}, {7, 6}, {4, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
         {0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {3, 7, 6, 2}, {0, 4, 7, 3},
         {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    return slots[kind];
}

// The public getters of one element kind of a mesh.
struct kind_api {
    hoelem_element_type kind;
    const char* name;
    // The value the extra getter is expected to report through its first output for a second-order
    // element of this kind.
    int code;
    quorvane_status (*count)(quorvane_mesh*, int*);
    quorvane_status (*vertices)(quorvane_mesh*, int, int*);
    quorvane_status (*tag)(quorvane_mesh*, int, int*);
    // Fills the code and then the extra vertex numbers, so the caller's array needs room for the
    // kind's whole slot list; 19 entries cover all kinds.
    quorvane_status (*extra)(quorvane_mesh*, int, int*, int*);
};

inline const std::vector<kind_api>& kinds() {
    static const std::vector<kind_api> k = {
        {HOELEM_EDGE, "edge", 1001, quorvane_mesh_get_edge_count, quorvane_mesh_get_edge_vertices,
         quorvane_mesh_get_edge_tag, quorvane_mesh_get_edge_extra_vertices},
        {HOELEM_TRIANGLE, "triangle", 2003, quorvane_mesh_get_triangle_count, quorvane_mesh_get_triangle_vertices,
         quorvane_mesh_get_triangle_tag, quorvane_mesh_get_triangle_extra_vertices},
        {HOELEM_QUADRILATERAL, "quadrangle", 3005, quorvane_mesh_get_quadrangle_count,
         quorvane_mesh_get_quadrangle_vertices, quorvane_mesh_get_quadrangle_tag,
         quorvane_mesh_get_quadrangle_extra_vertices},
        {HOELEM_TETRAHEDRON, "tetrahedron", 4006, quorvane_mesh_get_tetrahedron_count,
         quorvane_mesh_get_tetrahedron_vertices, quorvane_mesh_get_tetrahedron_tag,
         quorvane_mesh_get_tetrahedron_extra_vertices},
        {HOELEM_PYRAMID, "pyramid", 7009, quorvane_mesh_get_pyramid_count, quorvane_mesh_get_pyramid_vertices,
         quorvane_mesh_get_pyramid_tag, quorvane_mesh_get_pyramid_extra_vertices},
        {HOELEM_PRISM, "prism", 6012, quorvane_mesh_get_prism_count, quorvane_mesh_get_prism_vertices,
         quorvane_mesh_get_prism_tag, quorvane_mesh_get_prism_extra_vertices},
        {HOELEM_HEXAHEDRON, "hexahedron", 5019, quorvane_mesh_get_hexahedron_count,
         quorvane_mesh_get_hexahedron_vertices, quorvane_mesh_get_hexahedron_tag,
         quorvane_mesh_get_hexahedron_extra_vertices},
    };
    return k;
}

inline point vertex_of(quorvane_mesh* mesh, int v) {
    point p{0, 0, 0};
    // A failing getter is recorded without stopping the test, and the caller still receives a
    // point, which started at the origin.
    EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(mesh, v, p.data()), 0) << "vertex " << v;
    return p;
}

// The centre of some local corners of an element whose vertices are listed.
inline point slot_point(quorvane_mesh* mesh, const int* vertices, const std::vector<int>& corners) {
    // Two numberings meet here: corners are local positions from 0, and vertices[i] turns them
    // into mesh vertex numbers. The result is where an extra vertex lies on a straight element; a
    // curved one may differ.
    point c{0, 0, 0};
    for (int i : corners) {
        const point p = vertex_of(mesh, vertices[i]);
        for (int d = 0; d < 3; ++d) c[d] += p[d];
    }
    for (double& x : c) x /= static_cast<double>(corners.size());
    return c;
}

// The largest difference along one axis, not the Euclidean length: points apart by (0.3, 0.4, 0)
// are at distance 0.4, not 0.5. Tolerances are therefore limits per axis.
inline double distance(const point& a, const point& b) {
    double d = 0;
    for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

}  // namespace hotest
