// The element kinds as the .mesh/.meshb reader and writer see them: their
// keywords, sizes, type codes, message codes and the mesh accessors of each,
// in the order in which the files list them.
#pragma once

#include <utility>

#include "files/gmf/gmf.h"
#include "mesh/element_kinds.h"
#include "mesh/mesh_slots.h"
#include "quorvane/gmf.h"
#include "quorvane/mesh.h"
#include "quorvane/message_codes.h"

namespace mesh_gmf {

// Keyword codes of the keyword table that the mesh reader and writer use.
enum keyword : int {
    kw_vertices = 4,
    kw_edges = 5,
    kw_triangles = 6,
    kw_quadrilaterals = 7,
    kw_tetrahedra = 8,
    kw_prisms = 9,
    kw_hexahedra = 10,
    kw_corners = 13,
    kw_ridges = 14,
    kw_required_vertices = 15,
    kw_required_edges = 16,
    kw_required_triangles = 17,
    kw_required_quadrilaterals = 18,
    kw_tangent_at_edge_vertices = 19,
    kw_normal_at_vertices = 20,
    kw_normal_at_triangle_vertices = 21,
    kw_normal_at_quadrilateral_vertices = 22,
    kw_triangles_p2 = 24,
    kw_edges_p2 = 25,
    kw_quadrilaterals_q2 = 27,
    kw_subdomain_from_geom = 29,
    kw_tetrahedra_p2 = 30,
    kw_hexahedra_q2 = 33,
    kw_extra_vertices_at_edges = 34,
    kw_extra_vertices_at_triangles = 35,
    kw_extra_vertices_at_quadrilaterals = 36,
    kw_extra_vertices_at_tetrahedra = 37,
    kw_extra_vertices_at_prisms = 38,
    kw_extra_vertices_at_hexahedra = 39,
    kw_pyramids = 49,
    kw_end = 54,
    kw_tangents = 59,
    kw_normals = 60,
    kw_prisms_p2 = 86,
    kw_pyramids_p2 = 87,
    kw_composite_tags = 155,
    kw_extra_vertices_at_pyramids = 157,
};

// Room for the extra vertices of any type code, so no getter or file line
// can overrun a scratch list.
constexpr int extra_list_capacity = quorvane::max_extra_code_count;

// Vertices of the largest element and extra vertices of the largest
// second-order element.
constexpr int max_element_vertices = quorvane::max_element_vertex_count;
constexpr int max_fixed_extra = quorvane::max_second_order_extra;

using get_count_fn = quorvane_status (*)(quorvane_mesh*, int*);
using set_count_fn = quorvane_status (*)(quorvane_mesh*, int);
using get_ints_fn = quorvane_status (*)(quorvane_mesh*, int, int*);
using set_ints_fn = quorvane_status (*)(quorvane_mesh*, int, const int*);
using get_extra_fn = quorvane_status (*)(quorvane_mesh*, int, int*, int*);
using set_extra_fn = quorvane_status (*)(quorvane_mesh*, int, int, const int*);

struct element_kind {
    const char* singular;  // message word of the reader and of style 5 ("triangle")
    const char* plural;    // message word of style 6 ("triangles"; "hexaedra" as sent)
    int vertex_count;
    int base_code;      // kind digit x 1000: an element with this code is linear
    int fixed_extra;    // extra vertices of the kind's second-order element
    int linear_keyword;
    int second_order_keyword;
    int extra_keyword;
    int required_keyword;  // 0: no required block
    int store_code;        // reader: failure to store
    int read_code;         // reader: failure to position
    int write_code;        // writer: failure of a getter
    get_count_fn get_count;
    set_count_fn set_count;
    get_ints_fn get_vertices;
    set_ints_fn set_vertices;
    get_ints_fn get_tag;
    set_ints_fn set_tag;
    get_extra_fn get_extra;
    set_extra_fn set_extra;
    get_ints_fn get_required;  // NULL: no required flags in files
    set_ints_fn set_required;
    // Slot numbers of the vertices, tag and extra vertices, for moving
    // whole blocks to and from the in-memory store.
    int vertices_slot;
    int tag_slot;
    int extra_slot;
};

// The sizes and codes of a kind come from its facts (mesh/element_kinds.h);
// the rest is how files and messages name it.
#define MESH_GMF_KIND(sing, plur, lin, p2, ev, req, sc, rc, wc, name, getreq, setreq)            \
    {sing,                                                                                     \
     plur,                                                                                     \
     quorvane::element_vertex_count(quorvane::element_kind::name),                             \
     quorvane::extra_code_base(quorvane::element_kind::name),                                  \
     quorvane::element_second_order_extra(quorvane::element_kind::name),                       \
     lin,                                                                                      \
     p2,                                                                                       \
     ev,                                                                                       \
     req,                                                                                      \
     sc,                                                                                       \
     rc,                                                                                       \
     wc,                                                                                       \
     quorvane_mesh_get_##name##_count,                                                         \
     quorvane_mesh_set_##name##_count,                                                         \
     quorvane_mesh_get_##name##_vertices,                                                      \
     quorvane_mesh_set_##name##_vertices,                                                      \
     quorvane_mesh_get_##name##_tag,                                                           \
     quorvane_mesh_set_##name##_tag,                                                           \
     quorvane_mesh_get_##name##_extra_vertices,                                                \
     quorvane_mesh_set_##name##_extra_vertices,                                                \
     getreq,                                                                                   \
     setreq,                                                                                   \
     mesh_slot_number_##name##_vertices,                                                       \
     mesh_slot_number_##name##_tag,                                                            \
     mesh_slot_number_##name##_extra_vertices}

enum kind_index : int { k_edge, k_triangle, k_quadrangle, k_tetrahedron, k_hexahedron, k_pyramid, k_prism, kind_count };

// Reading and writing order of the element kinds.
inline const element_kind element_kinds[kind_count] = {
    MESH_GMF_KIND("edge", "edges", kw_edges, kw_edges_p2, kw_extra_vertices_at_edges,
                  kw_required_edges, QUORVANE_MESSAGE_EDGE_STORE, QUORVANE_MESSAGE_EDGE_READ,
                  QUORVANE_MESSAGE_EDGE_STORE, edge, quorvane_mesh_get_edge_required_property,
                  quorvane_mesh_set_edge_required_property),
    MESH_GMF_KIND("triangle", "triangles", kw_triangles, kw_triangles_p2,
                  kw_extra_vertices_at_triangles, kw_required_triangles, QUORVANE_MESSAGE_FACE_STORE,
                  QUORVANE_MESSAGE_FACE_READ, QUORVANE_MESSAGE_FACE_STORE, triangle,
                  quorvane_mesh_get_triangle_required_property,
                  quorvane_mesh_set_triangle_required_property),
    MESH_GMF_KIND("quadrangle", "quadrilaterals", kw_quadrilaterals, kw_quadrilaterals_q2,
                  kw_extra_vertices_at_quadrilaterals, kw_required_quadrilaterals,
                  QUORVANE_MESSAGE_FACE_STORE, QUORVANE_MESSAGE_FACE_READ, QUORVANE_MESSAGE_FACE_STORE,
                  quadrangle, quorvane_mesh_get_quadrangle_required_property,
                  quorvane_mesh_set_quadrangle_required_property),
    MESH_GMF_KIND("tetrahedron", "tetrahedra", kw_tetrahedra, kw_tetrahedra_p2,
                  kw_extra_vertices_at_tetrahedra, 0, QUORVANE_MESSAGE_VOLUME_STORE,
                  QUORVANE_MESSAGE_VOLUME_READ, QUORVANE_MESSAGE_VOLUME_STORE, tetrahedron, nullptr,
                  nullptr),
    MESH_GMF_KIND("hexahedron", "hexaedra", kw_hexahedra, kw_hexahedra_q2,
                  kw_extra_vertices_at_hexahedra, 0, QUORVANE_MESSAGE_VOLUME_STORE,
                  QUORVANE_MESSAGE_VOLUME_READ, QUORVANE_MESSAGE_VOLUME_STORE, hexahedron, nullptr,
                  nullptr),
    MESH_GMF_KIND("pyramid", "pyramid", kw_pyramids, kw_pyramids_p2, kw_extra_vertices_at_pyramids,
                  0, QUORVANE_MESSAGE_VOLUME_STORE, QUORVANE_MESSAGE_VOLUME_READ,
                  QUORVANE_MESSAGE_VOLUME_STORE, pyramid, nullptr, nullptr),
    MESH_GMF_KIND("prism", "prism", kw_prisms, kw_prisms_p2, kw_extra_vertices_at_prisms, 0,
                  QUORVANE_MESSAGE_VOLUME_STORE, QUORVANE_MESSAGE_VOLUME_READ,
                  QUORVANE_MESSAGE_VOLUME_STORE, prism, nullptr, nullptr),
};

#undef MESH_GMF_KIND

// ---- Normals and tangents ---------------------------------------------------
// A file holds a table of distinct vectors ("Normals", "Tangents") and
// reference keywords that give an entity (a vertex, or a local vertex of an
// element) the number of its vector. One row per reference keyword serves
// both the reader and the writer.

using get_vector_fn = quorvane_status (*)(quorvane_mesh*, int index, int local_vertex, double*);
using set_vector_fn = quorvane_status (*)(quorvane_mesh*, int index, int local_vertex, const double*);

struct vector_reference {
    int keyword;
    const char* name;   // the keyword's name, as messages say it
    int locals;         // local vertices per element; 0: one vector per vertex
    int element;        // kind_index of the elements; -1 for vertices
    bool trailing_field;  // the line ends with one more field, read and written as 0
    get_count_fn get_count;
    get_vector_fn get;
    set_vector_fn set;
    // Reader: a failure to get the element count (none for vertices), to
    // position at the keyword, to store a vector.
    int count_code;
    const char* count_text;
    int position_code;
    int store_code;
    const char* label;
    // Writer: running out of memory while numbering its vectors.
    int memory_code;
    const char* memory_what;
    int slot;  // the vectors' slot number
};

struct vector_group {
    int keyword;        // the table of distinct vectors
    const char* name;
    const char* label;  // reader's progress label of the table
    const vector_reference* references;
    int reference_count;
    // Writer: the counts it needs cannot be read; the numbering cannot be
    // made. Its map is sized for (vertices + edge_weight x edges) entries.
    int count_code;
    const char* count_text;
    int map_code;
    const char* map_what;
    int edge_weight;
};

inline quorvane_status get_vertex_normal(quorvane_mesh* mesh, int index, int, double* v) {
    return quorvane_mesh_get_vertex_normal_coordinates(mesh, index, v);
}
inline quorvane_status set_vertex_normal(quorvane_mesh* mesh, int index, int, const double* v) {
    return quorvane_mesh_set_vertex_normal_coordinates(mesh, index, v);
}

inline constexpr vector_reference normal_references[] = {
    {kw_normal_at_vertices, "NormalAtVertices", 0, -1, false, quorvane_mesh_get_vertex_count,
     get_vertex_normal, set_vertex_normal, 0, nullptr, QUORVANE_MESSAGE_NORMAL_READ,
     QUORVANE_MESSAGE_VERTEX_NORMAL_STORE, "reading mesh progression (NV)",
     QUORVANE_MESSAGE_NORMAL_NO_MEMORY, "vertex normals", mesh_slot_number_vertex_normal_coordinates},
    {kw_normal_at_triangle_vertices, "NormalAtTriangleVertices", 3, k_triangle, false,
     quorvane_mesh_get_triangle_count, quorvane_mesh_get_triangle_vertex_normal_coordinates,
     quorvane_mesh_set_triangle_vertex_normal_coordinates, QUORVANE_MESSAGE_FACE_STORE,
     " Unable to get number of triangles.\n", QUORVANE_MESSAGE_NORMAL_READ,
     QUORVANE_MESSAGE_TRIANGLE_NORMAL_STORE, "reading mesh progression (NT)",
     QUORVANE_MESSAGE_TRIANGLE_NORMAL_NO_MEMORY, "triangle vertex normals", mesh_slot_number_triangle_vertex_normal_coordinates},
    {kw_normal_at_quadrilateral_vertices, "NormalAtQuadrilateralVertices", 4, k_quadrangle, true,
     quorvane_mesh_get_quadrangle_count, quorvane_mesh_get_quadrangle_vertex_normal_coordinates,
     quorvane_mesh_set_quadrangle_vertex_normal_coordinates, QUORVANE_MESSAGE_FACE_STORE,
     " Unable to get number of quadrangles.\n", QUORVANE_MESSAGE_NORMAL_READ,
     QUORVANE_MESSAGE_QUADRANGLE_NORMAL_STORE, "reading mesh progression (NQ)",
     QUORVANE_MESSAGE_QUADRANGLE_NORMAL_NO_MEMORY, "quadrangle vertex normals", mesh_slot_number_quadrangle_vertex_normal_coordinates},
};

inline constexpr vector_reference tangent_references[] = {
    {kw_tangent_at_edge_vertices, "TangentAtEdgeVertices", 2, k_edge, false,
     quorvane_mesh_get_edge_count, quorvane_mesh_get_edge_vertex_tangent_coordinates,
     quorvane_mesh_set_edge_vertex_tangent_coordinates, QUORVANE_MESSAGE_EDGE_STORE,
     " Unable to get number of edges.\n", QUORVANE_MESSAGE_TANGENT_STORE,
     QUORVANE_MESSAGE_TANGENT_STORE, "reading mesh progression (TE)",
     QUORVANE_MESSAGE_TANGENT_NO_MEMORY, "edge vertex tangents", mesh_slot_number_edge_vertex_tangent_coordinates},
};

// In the order in which files hold them.
inline constexpr vector_group vector_groups[] = {
    {kw_normals, "Normals", "reading mesh progression (No)", normal_references, 3,
     QUORVANE_MESSAGE_MESH_ACCESS, " Error accessing given mesh entities data.\n",
     QUORVANE_MESSAGE_NORMAL_NO_MEMORY, "vertex normals", 4},
    {kw_tangents, "Tangents", "reading mesh progression (Ta)", tangent_references, 1,
     QUORVANE_MESSAGE_EDGE_STORE, " Error accessing given mesh edge count data.\n",
     QUORVANE_MESSAGE_TANGENT_NO_MEMORY, "tangent table", 2},
};

// Lines of up to this many integer fields (a second-order hexahedron: 8 + 19
// vertices and the ref) go through tables of fixed-arity calls of the
// variadic line operations.
constexpr int max_int_fields = max_element_vertices + max_fixed_extra + 1;

using int_line_reader = void (*)(int file, int keyword, int* values);
using int_line_writer = void (*)(int file, int keyword, const int* values);

template <int... I>
void get_int_fields(int file, int keyword, int* v, std::integer_sequence<int, I...>) {
    gmf_get_line(file, keyword, &v[I]...);
}
template <int... I>
void set_int_fields(int file, int keyword, const int* v, std::integer_sequence<int, I...>) {
    quorvane_mesh_write_mesh_set_line(file, keyword, v[I]...);
}
template <int N>
void get_int_line(int file, int keyword, int* values) {
    get_int_fields(file, keyword, values, std::make_integer_sequence<int, N>{});
}
template <int N>
void set_int_line(int file, int keyword, const int* values) {
    set_int_fields(file, keyword, values, std::make_integer_sequence<int, N>{});
}

struct int_line_io {
    int_line_reader get[max_int_fields + 1];
    int_line_writer set[max_int_fields + 1];
};

template <int... N>
constexpr int_line_io make_int_line_io(std::integer_sequence<int, N...>) {
    return int_line_io{{nullptr, &get_int_line<N + 1>...}, {nullptr, &set_int_line<N + 1>...}};
}

// int_lines.get[n] reads a line of n integer fields, int_lines.set[n] writes one.
inline constexpr int_line_io int_lines = make_int_line_io(std::make_integer_sequence<int, max_int_fields>{});

}  // namespace mesh_gmf
