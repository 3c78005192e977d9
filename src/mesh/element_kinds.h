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
// The code of an element of the kind without extra vertices (digit x 1000):
// such an element is linear.
constexpr int extra_code_base(element_kind k) { return static_cast<int>(k) * 1000; }
// The kind digit of a type code, and the extra-vertex count it announces
// (remainder with the code's sign: a negative code announces none).
constexpr int extra_code_kind_digit(int code) { return code / 1000; }
constexpr int extra_code_count(int code) { return code % 1000; }
// The most extra vertices any type code announces: a list of this many
// entries holds the extra vertices of every element.
constexpr int max_extra_code_count = 999;

// The largest vertex count and second-order extra-vertex count of any kind.
constexpr int max_element_vertex_count = [] {
    int m = 0;
    for (const element_kind_facts& f : element_kind_table) m = f.vertices > m ? f.vertices : m;
    return m;
}();
constexpr int max_second_order_extra = [] {
    int m = 0;
    for (const element_kind_facts& f : element_kind_table) m = f.second_order > m ? f.second_order : m;
    return m;
}();
static_assert(max_element_vertex_count == 8 && max_second_order_extra == 19);

static_assert(element_extra_code(element_kind::hexahedron) == 5019);
static_assert(element_extra_code(element_kind::pyramid) == 7009);

// Local vertices of a hexahedron: 0 1 2 3 one face, 4 5 6 7 the opposite one,
// 4 over 0. Its twelve edges, in the order the quality measures sum them.
inline constexpr int hexahedron_edges[12][2] = {
    {3, 2}, {0, 1}, {4, 5}, {7, 6}, {3, 7}, {2, 6}, {1, 5}, {0, 4}, {3, 0}, {7, 4}, {6, 5}, {2, 1},
};

// The faces the quality measures walk, in the order they walk them (each
// seen from outside turning clockwise for the usual positive orientation).
inline constexpr int tetrahedron_quality_faces[4][3] = {{0, 3, 1}, {0, 1, 2}, {1, 3, 2}, {2, 3, 0}};
inline constexpr int pyramid_quality_triangles[4][3] = {{0, 4, 1}, {1, 4, 2}, {2, 4, 3}, {3, 4, 0}};
inline constexpr int pyramid_quality_quadrangles[1][4] = {{0, 1, 2, 3}};
inline constexpr int prism_quality_triangles[2][3] = {{5, 4, 3}, {0, 1, 2}};
inline constexpr int prism_quality_quadrangles[3][4] = {{0, 3, 4, 1}, {1, 4, 5, 2}, {2, 5, 3, 0}};
inline constexpr int hexahedron_quality_faces[6][4] = {{7, 6, 5, 4}, {0, 1, 2, 3}, {0, 4, 5, 1},
                                                       {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};

// ---- Local faces and edges of the volume kinds ------------------------------
// The kinds' fixed face and edge numbering (distinct from the orders in which
// the quality measures above walk edges and faces).
// Local vertex positions counted from 0. Faces are listed in the outward order
// of a positively oriented element (its normal, by the right-hand rule, points
// out), in the kinds' fixed face numbering; count is 3 or 4.

struct local_face {
    int count;
    int v[4];
};
struct local_edge {
    int a, b;
};

inline constexpr local_face tetrahedron_numbered_faces[4] = {
    {3, {1, 2, 3, 0}}, {3, {0, 3, 2, 0}}, {3, {0, 1, 3, 0}}, {3, {0, 2, 1, 0}}};
inline constexpr local_face pyramid_numbered_faces[5] = {
    {3, {0, 1, 4, 0}}, {3, {1, 2, 4, 0}}, {3, {2, 3, 4, 0}}, {3, {3, 0, 4, 0}}, {4, {0, 3, 2, 1}}};
inline constexpr local_face prism_numbered_faces[5] = {
    {3, {0, 2, 1, 0}}, {3, {3, 4, 5, 0}}, {4, {0, 1, 4, 3}}, {4, {1, 2, 5, 4}}, {4, {0, 3, 5, 2}}};
inline constexpr local_face hexahedron_numbered_faces[6] = {
    {4, {0, 4, 7, 3}}, {4, {1, 2, 6, 5}}, {4, {0, 3, 2, 1}},
    {4, {4, 5, 6, 7}}, {4, {2, 3, 7, 6}}, {4, {0, 1, 5, 4}}};

inline constexpr local_edge tetrahedron_numbered_edges[6] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 1}, {3, 2}};
inline constexpr local_edge pyramid_numbered_edges[8] = {{0, 1}, {1, 2}, {2, 3}, {3, 0},
                                                {0, 4}, {1, 4}, {2, 4}, {3, 4}};
inline constexpr local_edge prism_numbered_edges[9] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {1, 4},
                                              {2, 5}, {3, 4}, {4, 5}, {3, 5}};
inline constexpr local_edge hexahedron_numbered_edges[12] = {{0, 1}, {1, 2}, {2, 3}, {3, 0},
                                                    {0, 4}, {1, 5}, {2, 6}, {3, 7},
                                                    {4, 5}, {5, 6}, {6, 7}, {7, 4}};

// The same face run the other way: first vertex kept, the others reversed.
constexpr local_face reversed_face(const local_face& f) {
    local_face r = f;
    for (int i = 1; i < f.count; ++i) r.v[i] = f.v[f.count - i];
    return r;
}

struct volume_kind_tables {
    const local_face* faces;
    int face_count;
    const local_edge* edges;
    int edge_count;
};

// Faces and edges of a volume kind; empty for the surface and edge kinds.
constexpr volume_kind_tables volume_tables(element_kind k) {
    switch (k) {
        case element_kind::tetrahedron: return {tetrahedron_numbered_faces, 4, tetrahedron_numbered_edges, 6};
        case element_kind::pyramid: return {pyramid_numbered_faces, 5, pyramid_numbered_edges, 8};
        case element_kind::prism: return {prism_numbered_faces, 5, prism_numbered_edges, 9};
        case element_kind::hexahedron: return {hexahedron_numbered_faces, 6, hexahedron_numbered_edges, 12};
        default: return {nullptr, 0, nullptr, 0};
    }
}

static_assert(reversed_face(hexahedron_numbered_faces[0]).v[1] == 3 && reversed_face(hexahedron_numbered_faces[0]).v[3] == 4);
static_assert(volume_tables(element_kind::prism).face_count == element_face_count(element_kind::prism));
static_assert(volume_tables(element_kind::hexahedron).edge_count == element_edge_count(element_kind::hexahedron));
// Local numbering of the high-order conversion's element library: each edge
// as a pair of local vertices (its nodes run from the first to the second),
// each face as its local vertices (3 or 4) with the local edges that follow
// them. Unused entries are 0.
struct element_local_numbering {
    int vertices;
    int edge_count;
    int face_count;
    int edges[12][2];
    int face_sizes[6];
    int faces[6][4];
    int face_edges[6][4];
};

inline constexpr element_local_numbering conversion_numbering_edge = {
    2, 1, 0, {{0, 1}}, {}, {}, {}};
inline constexpr element_local_numbering conversion_numbering_triangle = {
    3, 3, 1, {{0, 1}, {1, 2}, {2, 0}}, {3}, {{0, 1, 2}}, {{0, 1, 2}}};
inline constexpr element_local_numbering conversion_numbering_quadrangle = {
    4, 4, 1, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {4}, {{0, 1, 2, 3}}, {{0, 1, 2, 3}}};
// Face i is the face opposite vertex i.
inline constexpr element_local_numbering conversion_numbering_tetrahedron = {
    4, 6, 4,
    {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}},
    {3, 3, 3, 3},
    {{1, 2, 3}, {2, 0, 3}, {3, 0, 1}, {0, 2, 1}},
    {{1, 5, 4}, {2, 3, 5}, {3, 0, 4}, {2, 1, 0}}};
inline constexpr element_local_numbering conversion_numbering_pyramid = {
    5, 8, 5,
    {{0, 1}, {3, 2}, {0, 3}, {1, 2}, {0, 4}, {1, 4}, {2, 4}, {3, 4}},
    {3, 3, 3, 3, 4},
    {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {3, 2, 1, 0}},
    {{0, 5, 4}, {3, 6, 5}, {1, 7, 6}, {2, 4, 7}, {1, 3, 0, 2}}};
inline constexpr element_local_numbering conversion_numbering_prism = {
    6, 9, 5,
    {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4}, {2, 5}},
    {3, 3, 4, 4, 4},
    {{0, 2, 1}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {3, 5, 2, 0}},
    {{2, 1, 0}, {3, 4, 5}, {0, 7, 3, 6}, {1, 8, 4, 7}, {5, 8, 2, 6}}};
inline constexpr element_local_numbering conversion_numbering_hexahedron = {
    8, 12, 6,
    {{0, 1}, {3, 2}, {7, 6}, {4, 5}, {0, 3}, {4, 7}, {5, 6}, {1, 2}, {0, 4}, {1, 5}, {2, 6}, {3, 7}},
    {4, 4, 4, 4, 4, 4},
    {{0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 3, 2, 1}, {4, 5, 6, 7}},
    {{8, 5, 11, 4}, {7, 10, 6, 9}, {0, 9, 3, 8}, {11, 2, 10, 1}, {4, 1, 7, 0}, {3, 6, 2, 5}}};
// Sides of a triangle (p, q, r) and of a quadrangle (p, q, r, s): side k runs
// from local vertex k to the next, the last one closing on vertex 0.
inline constexpr int triangle_sides[3][2] = {{0, 1}, {1, 2}, {2, 0}};
inline constexpr int quadrangle_sides[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};

// ---- Local numberings used by the element measures ---------------------------
// Positions in the kind's vertex list, from 0. The order of every table is part
// of the measures' results: it fixes the order of sums and of minimum searches,
// and the first-inserted order of edges in the edge-length reports.

// Edges as the edge-length reports insert them (the surface kinds' in side
// order, the pyramid's in its numbered order).
inline constexpr local_edge tetrahedron_edge_walk[6] = {{0, 2}, {2, 1}, {1, 0}, {0, 3}, {3, 2}, {1, 3}};
inline constexpr local_edge hexahedron_edge_walk[12] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                                        {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
inline constexpr local_edge prism_edge_walk[9] = {{0, 2}, {2, 1}, {1, 0}, {3, 5}, {5, 4},
                                                  {4, 3}, {0, 3}, {1, 4}, {2, 5}};

// Edges summed by the element validity and shape factor of a tetrahedron
// (the other kinds sum the hexahedron's edges above, the pyramid's numbered
// edges and the prism's edges of the conversion numbering).
inline constexpr local_edge tetrahedron_edge_table[6] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

// Splits into tetrahedra, each positive on the kind's reference element: the
// prism's two splits into three, the pyramid's base along either diagonal
// (the hexahedron's two splits into five are the geometry kernels' own).
inline constexpr int prism_sub_tetrahedron_table[6][4] = {{5, 3, 0, 4}, {0, 1, 2, 4}, {0, 2, 5, 4},
                                                          {3, 1, 0, 5}, {1, 3, 4, 5}, {0, 1, 2, 5}};
inline constexpr int pyramid_sub_tetrahedron_table[4][4] = {
    {0, 1, 3, 4}, {1, 2, 3, 4}, {3, 0, 2, 4}, {0, 1, 2, 4}};

// Face triangles that must lie positively towards the element's centroid:
// each hexahedron face split along both diagonals; the pyramid's base split
// both ways and its four sides; the prism's quadrangle 2, 0, 3, 5 split both
// ways and its quadrangle 0, 1, 4, 3 along the diagonal from 1 to 3.
inline constexpr int hexahedron_face_sub_triangle_table[24][3] = {
    {0, 1, 3}, {1, 2, 3}, {0, 2, 3}, {0, 1, 2}, {4, 0, 7}, {0, 3, 7}, {4, 3, 7}, {4, 0, 3},
    {5, 4, 6}, {4, 7, 6}, {5, 7, 6}, {5, 4, 7}, {1, 5, 2}, {5, 6, 2}, {1, 6, 2}, {1, 5, 6},
    {1, 4, 5}, {1, 0, 4}, {1, 0, 5}, {0, 4, 5}, {6, 7, 2}, {7, 3, 2}, {6, 3, 2}, {6, 7, 3}};
inline constexpr int pyramid_face_sub_triangle_table[8][3] = {
    {0, 1, 3}, {1, 2, 3}, {0, 2, 3}, {0, 1, 2}, {4, 0, 3}, {4, 1, 0}, {4, 2, 1}, {2, 4, 3}};
inline constexpr int prism_face_sub_triangle_table[6][3] = {{2, 3, 0}, {2, 5, 3}, {2, 5, 0},
                                                            {5, 3, 0}, {0, 3, 1}, {1, 3, 4}};

}  // namespace quorvane
