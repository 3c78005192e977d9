/* The ordered table of the mesh object's callback slots.
 *
 * Every slot is one mesh attribute with a get callback and a set callback
 * (each with its own user data). The table below is the single source of the
 * slot order, of the public functions of each slot and of their callback
 * types; the library's own code iterates over it too.
 *
 * For each slot NAME four functions are exported (declared one by one in
 * mesh_slot_functions.h, which scripts/generate_mesh_slot_header.py writes
 * from this table):
 *   quorvane_mesh_get_NAME      (mesh, <get arguments of the shape>)
 *   quorvane_mesh_set_NAME      (mesh, <set arguments of the shape>)
 *   quorvane_mesh_set_get_NAME  (mesh, <get callback type of the shape>, void* user_data)
 *   quorvane_mesh_set_set_NAME  (mesh, <set callback type of the shape>, void* user_data)
 *
 * Shapes, with their arguments and callback types:
 *   COUNT      get (int* count)                               quorvane_mesh_get_count_t
 *              set (int count)                                quorvane_mesh_set_count_t
 *   ITEM       get (int index, TYPE* value)             quorvane_mesh_get_TYPE_item_t
 *              set (int index, const TYPE* value)       quorvane_mesh_set_TYPE_item_t
 *              (ARITY values of TYPE per item)
 *   VECTOR     get (int index, int local_vertex, double vector[3])
 *                                                   quorvane_mesh_get_element_vertex_vector_t
 *              set (int index, int local_vertex, const double vector[3])
 *                                                   quorvane_mesh_set_element_vertex_vector_t
 *              (local vertices 1..ARITY)
 *   EXTRA      get (int index, int* type_code, int* extra_vertices)
 *                                                   quorvane_mesh_get_extra_vertices_t
 *              set (int index, int type_code, const int* extra_vertices)
 *                                                   quorvane_mesh_set_extra_vertices_t
 *   SUBDOMAIN  get (int index, int* subdomain_tag, int* seed_type, int* seed_index,
 *                   int* orientation)           quorvane_mesh_get_subdomain_description_t
 *              set (int index, int subdomain_tag, int seed_type, int seed_index,
 *                   int orientation)            quorvane_mesh_set_subdomain_description_t
 *
 * Columns: X(number, name, kind, shape, TYPE, ARITY, default get callback of a
 * mesh made by quorvane_mesh_new). Default getters: COUNT writes 0;
 * FIRST_DOUBLE writes 0.0 to the first double only; THREE_DOUBLES and VECTOR
 * write 0.0 to all three; FIRST_INT writes 0 to the first int only; EXTRA
 * writes type code 0 and a first list entry 0; NONE is no callback. Every
 * default set callback refuses with -1 (slot 51 has none).
 */
#ifndef QUORVANE_MESH_SLOTS_H
#define QUORVANE_MESH_SLOTS_H

/* Slots 1 to 49: the vertex and element attributes. */
#define QUORVANE_MESH_ATTRIBUTE_SLOTS(X)                                                    \
    X( 1, vertex_count,                         vertex,      COUNT,  int,    1, COUNT)         \
    X( 2, vertex_coordinates,                   vertex,      ITEM,   double, 3, FIRST_DOUBLE)  \
    X( 3, vertex_normal_coordinates,            vertex,      ITEM,   double, 3, THREE_DOUBLES) \
    X( 4, vertex_tag,                           vertex,      ITEM,   int,    1, FIRST_INT)     \
    X( 5, vertex_periodic_id,                   vertex,      ITEM,   int,    1, FIRST_INT)     \
    X( 6, vertex_required_property,             vertex,      ITEM,   int,    1, FIRST_INT)     \
    X( 7, vertex_corner_property,               vertex,      ITEM,   int,    1, FIRST_INT)     \
    X( 8, edge_count,                           edge,        COUNT,  int,    1, COUNT)         \
    X( 9, edge_vertices,                        edge,        ITEM,   int,    2, FIRST_INT)     \
    X(10, edge_tag,                             edge,        ITEM,   int,    1, FIRST_INT)     \
    X(11, edge_vertex_tangent_coordinates,      edge,        VECTOR, double, 2, VECTOR)        \
    X(12, edge_periodic_id,                     edge,        ITEM,   int,    1, FIRST_INT)     \
    X(13, edge_required_property,               edge,        ITEM,   int,    1, FIRST_INT)     \
    X(14, edge_ridge_property,                  edge,        ITEM,   int,    1, FIRST_INT)     \
    X(15, edge_extra_vertices,                  edge,        EXTRA,  int,    0, EXTRA)         \
    X(16, triangle_count,                       triangle,    COUNT,  int,    1, COUNT)         \
    X(17, triangle_vertices,                    triangle,    ITEM,   int,    3, FIRST_INT)     \
    X(18, triangle_tag,                         triangle,    ITEM,   int,    1, FIRST_INT)     \
    X(19, triangle_vertex_normal_coordinates,   triangle,    VECTOR, double, 3, VECTOR)        \
    X(20, triangle_periodic_id,                 triangle,    ITEM,   int,    1, FIRST_INT)     \
    X(21, triangle_required_property,           triangle,    ITEM,   int,    1, FIRST_INT)     \
    X(22, triangle_extra_vertices,              triangle,    EXTRA,  int,    0, EXTRA)         \
    X(23, quadrangle_count,                     quadrangle,  COUNT,  int,    1, COUNT)         \
    X(24, quadrangle_vertices,                  quadrangle,  ITEM,   int,    4, FIRST_INT)     \
    X(25, quadrangle_tag,                       quadrangle,  ITEM,   int,    1, FIRST_INT)     \
    X(26, quadrangle_vertex_normal_coordinates, quadrangle,  VECTOR, double, 4, VECTOR)        \
    X(27, quadrangle_periodic_id,               quadrangle,  ITEM,   int,    1, FIRST_INT)     \
    X(28, quadrangle_required_property,         quadrangle,  ITEM,   int,    1, FIRST_INT)     \
    X(29, quadrangle_extra_vertices,            quadrangle,  EXTRA,  int,    0, EXTRA)         \
    X(30, tetrahedron_count,                    tetrahedron, COUNT,  int,    1, COUNT)         \
    X(31, tetrahedron_vertices,                 tetrahedron, ITEM,   int,    4, FIRST_INT)     \
    X(32, tetrahedron_tag,                      tetrahedron, ITEM,   int,    1, FIRST_INT)     \
    X(33, tetrahedron_required_property,        tetrahedron, ITEM,   int,    1, FIRST_INT)     \
    X(34, tetrahedron_extra_vertices,           tetrahedron, EXTRA,  int,    0, EXTRA)         \
    X(35, hexahedron_count,                     hexahedron,  COUNT,  int,    1, COUNT)         \
    X(36, hexahedron_vertices,                  hexahedron,  ITEM,   int,    8, FIRST_INT)     \
    X(37, hexahedron_tag,                       hexahedron,  ITEM,   int,    1, FIRST_INT)     \
    X(38, hexahedron_required_property,         hexahedron,  ITEM,   int,    1, FIRST_INT)     \
    X(39, hexahedron_extra_vertices,            hexahedron,  EXTRA,  int,    0, EXTRA)         \
    X(40, pyramid_count,                        pyramid,     COUNT,  int,    1, COUNT)         \
    X(41, pyramid_vertices,                     pyramid,     ITEM,   int,    5, FIRST_INT)     \
    X(42, pyramid_tag,                          pyramid,     ITEM,   int,    1, FIRST_INT)     \
    X(43, pyramid_required_property,            pyramid,     ITEM,   int,    1, FIRST_INT)     \
    X(44, pyramid_extra_vertices,               pyramid,     EXTRA,  int,    0, EXTRA)         \
    X(45, prism_count,                          prism,       COUNT,  int,    1, COUNT)         \
    X(46, prism_vertices,                       prism,       ITEM,   int,    6, FIRST_INT)     \
    X(47, prism_tag,                            prism,       ITEM,   int,    1, FIRST_INT)     \
    X(48, prism_required_property,              prism,       ITEM,   int,    1, FIRST_INT)     \
    X(49, prism_extra_vertices,                 prism,       EXTRA,  int,    0, EXTRA)

/* Slots 50 and 51: the volume subdomains. */
#define QUORVANE_MESH_SUBDOMAIN_SLOTS(X)                                                    \
    X(50, subdomain_count,                      subdomain,   COUNT,     int, 1, COUNT)         \
    X(51, subdomain_description,                subdomain,   SUBDOMAIN, int, 4, NONE)

/* All 51 slots in order. */
#define QUORVANE_MESH_SLOTS(X) QUORVANE_MESH_ATTRIBUTE_SLOTS(X) QUORVANE_MESH_SUBDOMAIN_SLOTS(X)

/* The kinds whose four NAME_required_property functions are also exported
 * as NAME_required_status (the tetrahedron has no such names). */
#define QUORVANE_MESH_REQUIRED_STATUS_KINDS(X) \
    X(vertex) X(edge) X(triangle) X(quadrangle) X(hexahedron) X(pyramid) X(prism)

/* Arguments of the getter and setter of each shape, after the mesh. */
#define QUORVANE_MESH_GET_PARAMS_COUNT(TYPE) int* count
#define QUORVANE_MESH_SET_PARAMS_COUNT(TYPE) int count
#define QUORVANE_MESH_GET_PARAMS_ITEM(TYPE) int index, TYPE* value
#define QUORVANE_MESH_SET_PARAMS_ITEM(TYPE) int index, const TYPE* value
#define QUORVANE_MESH_GET_PARAMS_VECTOR(TYPE) int index, int local_vertex, double vector[3]
#define QUORVANE_MESH_SET_PARAMS_VECTOR(TYPE) int index, int local_vertex, const double vector[3]
#define QUORVANE_MESH_GET_PARAMS_EXTRA(TYPE) int index, int* type_code, int* extra_vertices
#define QUORVANE_MESH_SET_PARAMS_EXTRA(TYPE) int index, int type_code, const int* extra_vertices
#define QUORVANE_MESH_GET_PARAMS_SUBDOMAIN(TYPE) \
    int index, int* subdomain_tag, int* seed_type, int* seed_index, int* orientation
#define QUORVANE_MESH_SET_PARAMS_SUBDOMAIN(TYPE) \
    int index, int subdomain_tag, int seed_type, int seed_index, int orientation

/* Callback types of each shape for a slot of value type TYPE (declared in
 * mesh.h): item slots take typed values, int* for int slots and double* for
 * double slots. */
#define QUORVANE_MESH_GET_CALLBACK_COUNT(TYPE) quorvane_mesh_get_count_t
#define QUORVANE_MESH_SET_CALLBACK_COUNT(TYPE) quorvane_mesh_set_count_t
#define QUORVANE_MESH_GET_CALLBACK_ITEM(TYPE) quorvane_mesh_get_##TYPE##_item_t
#define QUORVANE_MESH_SET_CALLBACK_ITEM(TYPE) quorvane_mesh_set_##TYPE##_item_t
#define QUORVANE_MESH_GET_CALLBACK_VECTOR(TYPE) quorvane_mesh_get_element_vertex_vector_t
#define QUORVANE_MESH_SET_CALLBACK_VECTOR(TYPE) quorvane_mesh_set_element_vertex_vector_t
#define QUORVANE_MESH_GET_CALLBACK_EXTRA(TYPE) quorvane_mesh_get_extra_vertices_t
#define QUORVANE_MESH_SET_CALLBACK_EXTRA(TYPE) quorvane_mesh_set_extra_vertices_t
#define QUORVANE_MESH_GET_CALLBACK_SUBDOMAIN(TYPE) quorvane_mesh_get_subdomain_description_t
#define QUORVANE_MESH_SET_CALLBACK_SUBDOMAIN(TYPE) quorvane_mesh_set_subdomain_description_t

#endif
