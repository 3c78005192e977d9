// Facts of the mesh's element kinds, shared by every part of the library that
// walks elements: vertex, edge and face counts and the high-order extra-vertex
// codes (kind digit x 1000 + extra-vertex count).
#pragma once

namespace quorvane {

// The kind digit of an extra-vertex type code.
enum class element_kind : int {
    edge = 1,
    triangle = 2,
    quadrangle = 3,
    tetrahedron = 4,
    hexahedron = 5,
    prism = 6,
    pyramid = 7,
};

constexpr int element_kind_count = 7;

struct element_kind_facts {
    int vertices;
    int edges;
    int faces;         // 2D faces of a volume kind; 1 for a surface kind, 0 for an edge
    int second_order;  // extra vertices of the kind's full second-order element
};

// Indexed by the kind digit; entry 0 is no kind.
inline constexpr element_kind_facts element_kind_table[element_kind_count + 1] = {
    {0, 0, 0, 0},   // none
    {2, 1, 0, 1},   // edge
    {3, 3, 1, 3},   // triangle
    {4, 4, 1, 5},   // quadrangle
    {4, 6, 4, 6},   // tetrahedron
    {8, 12, 6, 19}, // hexahedron
    {6, 9, 5, 12},  // prism
    {5, 8, 5, 9},   // pyramid
};

constexpr const element_kind_facts& element_facts(element_kind k) {
    return element_kind_table[static_cast<int>(k)];
}
constexpr int element_vertex_count(element_kind k) { return element_facts(k).vertices; }
constexpr int element_edge_count(element_kind k) { return element_facts(k).edges; }
constexpr int element_face_count(element_kind k) { return element_facts(k).faces; }
constexpr int element_second_order_extra(element_kind k) { return element_facts(k).second_order; }
// 1001, 2003, 3005, 4006, 5019, 6012, 7009.
constexpr int element_extra_code(element_kind k) {
    return static_cast<int>(k) * 1000 + element_second_order_extra(k);
}
// The kind digit of a type code, and the extra-vertex count it announces.
constexpr int extra_code_kind_digit(int code) { return code / 1000; }
constexpr int extra_code_count(int code) { return code % 1000; }

static_assert(element_extra_code(element_kind::hexahedron) == 5019);
static_assert(element_extra_code(element_kind::pyramid) == 7009);

// Local vertices of a hexahedron: 0 1 2 3 one face, 4 5 6 7 the opposite one,
// 4 over 0. Its twelve edges, in the order the quality measures sum them.
inline constexpr int hexahedron_edges[12][2] = {
    {3, 2}, {0, 1}, {4, 5}, {7, 6}, {3, 7}, {2, 6}, {1, 5}, {0, 4}, {3, 0}, {7, 4}, {6, 5}, {2, 1},
};

// Sides of a triangle (p, q, r) and of a quadrangle (p, q, r, s): side k runs
// from local vertex k to the next, the last one closing on vertex 0.
inline constexpr int triangle_sides[3][2] = {{0, 1}, {1, 2}, {2, 0}};
inline constexpr int quadrangle_sides[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};

}  // namespace quorvane
