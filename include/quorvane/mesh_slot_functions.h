/* Written by scripts/generate_mesh_slot_header.py from the slot table in
 * quorvane/mesh_slots.h; edit the table and run the script, never this file.
 *
 * The four functions of every mesh slot: the getter and the setter call the
 * slot's callback with their own arguments followed by the slot's user data;
 * the two installers store a get or a set callback. Included by
 * quorvane/mesh.h, which declares the callback types. */
#ifndef QUORVANE_MESH_SLOT_FUNCTIONS_H
#define QUORVANE_MESH_SLOT_FUNCTIONS_H

#include "quorvane/mesh.h" /* the callback types */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- slot 1: vertex_count */
/* Reads the number of vertices through the slot's callback and returns its status (-1 for a
 * NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_vertex_count(quorvane_mesh* mesh, int* count);
/* Writes the number of vertices through the slot's callback and returns its status (-1 for
 * a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_vertex_count(quorvane_mesh* mesh, int count);
/* Installs the get callback of vertex_count with its user data in the slot (NULL allowed);
 * 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_vertex_count(quorvane_mesh* mesh, quorvane_mesh_get_count_t callback, void* user_data);
/* Installs the set callback of vertex_count with its user data in the slot (NULL allowed);
 * 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_vertex_count(quorvane_mesh* mesh, quorvane_mesh_set_count_t callback, void* user_data);

/* ---- slot 2: vertex_coordinates */
/* Reads vertex_coordinates of vertex `index` (3 doubles) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_vertex_coordinates(quorvane_mesh* mesh, int index, double* value);
/* Writes vertex_coordinates of vertex `index` (3 doubles) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_vertex_coordinates(quorvane_mesh* mesh, int index, const double* value);
/* Installs the get callback of vertex_coordinates with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_vertex_coordinates(quorvane_mesh* mesh, quorvane_mesh_get_double_item_t callback, void* user_data);
/* Installs the set callback of vertex_coordinates with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_vertex_coordinates(quorvane_mesh* mesh, quorvane_mesh_set_double_item_t callback, void* user_data);

/* ---- slot 3: vertex_normal_coordinates */
/* Reads vertex_normal_coordinates of vertex `index` (3 doubles) through the slot's callback
 * and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_vertex_normal_coordinates(quorvane_mesh* mesh, int index, double* value);
/* Writes vertex_normal_coordinates of vertex `index` (3 doubles) through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_vertex_normal_coordinates(quorvane_mesh* mesh, int index, const double* value);
/* Installs the get callback of vertex_normal_coordinates with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_vertex_normal_coordinates(quorvane_mesh* mesh, quorvane_mesh_get_double_item_t callback, void* user_data);
/* Installs the set callback of vertex_normal_coordinates with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_vertex_normal_coordinates(quorvane_mesh* mesh, quorvane_mesh_set_double_item_t callback, void* user_data);

/* ---- slot 4: vertex_tag */
/* Reads vertex_tag of vertex `index` (one int) through the slot's callback and returns its
 * status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_vertex_tag(quorvane_mesh* mesh, int index, int* value);
/* Writes vertex_tag of vertex `index` (one int) through the slot's callback and returns its
 * status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_vertex_tag(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of vertex_tag with its user data in the slot (NULL allowed); 0,
 * -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_vertex_tag(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of vertex_tag with its user data in the slot (NULL allowed); 0,
 * -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_vertex_tag(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 5: vertex_periodic_id */
/* Reads vertex_periodic_id of vertex `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_vertex_periodic_id(quorvane_mesh* mesh, int index, int* value);
/* Writes vertex_periodic_id of vertex `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_vertex_periodic_id(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of vertex_periodic_id with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_vertex_periodic_id(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of vertex_periodic_id with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_vertex_periodic_id(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 6: vertex_required_property */
/* Reads vertex_required_property of vertex `index` (one int) through the slot's callback
 * and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_vertex_required_property(quorvane_mesh* mesh, int index, int* value);
/* Writes vertex_required_property of vertex `index` (one int) through the slot's callback
 * and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_vertex_required_property(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of vertex_required_property with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_vertex_required_property(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of vertex_required_property with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_vertex_required_property(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 7: vertex_corner_property */
/* Reads vertex_corner_property of vertex `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_vertex_corner_property(quorvane_mesh* mesh, int index, int* value);
/* Writes vertex_corner_property of vertex `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_vertex_corner_property(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of vertex_corner_property with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_vertex_corner_property(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of vertex_corner_property with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_vertex_corner_property(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 8: edge_count */
/* Reads the number of edges through the slot's callback and returns its status (-1 for a
 * NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_edge_count(quorvane_mesh* mesh, int* count);
/* Writes the number of edges through the slot's callback and returns its status (-1 for a
 * NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_edge_count(quorvane_mesh* mesh, int count);
/* Installs the get callback of edge_count with its user data in the slot (NULL allowed); 0,
 * -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_edge_count(quorvane_mesh* mesh, quorvane_mesh_get_count_t callback, void* user_data);
/* Installs the set callback of edge_count with its user data in the slot (NULL allowed); 0,
 * -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_edge_count(quorvane_mesh* mesh, quorvane_mesh_set_count_t callback, void* user_data);

/* ---- slot 9: edge_vertices */
/* Reads edge_vertices of edge `index` (2 ints) through the slot's callback and returns its
 * status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_edge_vertices(quorvane_mesh* mesh, int index, int* value);
/* Writes edge_vertices of edge `index` (2 ints) through the slot's callback and returns its
 * status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_edge_vertices(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of edge_vertices with its user data in the slot (NULL allowed);
 * 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_edge_vertices(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of edge_vertices with its user data in the slot (NULL allowed);
 * 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_edge_vertices(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 10: edge_tag */
/* Reads edge_tag of edge `index` (one int) through the slot's callback and returns its
 * status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_edge_tag(quorvane_mesh* mesh, int index, int* value);
/* Writes edge_tag of edge `index` (one int) through the slot's callback and returns its
 * status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_edge_tag(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of edge_tag with its user data in the slot (NULL allowed); 0,
 * -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_edge_tag(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of edge_tag with its user data in the slot (NULL allowed); 0,
 * -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_edge_tag(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 11: edge_vertex_tangent_coordinates */
/* Reads the vector (3 doubles) at local vertex 1..2 of edge `index` through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_edge_vertex_tangent_coordinates(quorvane_mesh* mesh, int index, int local_vertex, double vector[3]);
/* Writes the vector (3 doubles) at local vertex 1..2 of edge `index` through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_edge_vertex_tangent_coordinates(quorvane_mesh* mesh, int index, int local_vertex, const double vector[3]);
/* Installs the get callback of edge_vertex_tangent_coordinates with its user data in the
 * slot (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_edge_vertex_tangent_coordinates(quorvane_mesh* mesh, quorvane_mesh_get_element_vertex_vector_t callback, void* user_data);
/* Installs the set callback of edge_vertex_tangent_coordinates with its user data in the
 * slot (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_edge_vertex_tangent_coordinates(quorvane_mesh* mesh, quorvane_mesh_set_element_vertex_vector_t callback, void* user_data);

/* ---- slot 12: edge_periodic_id */
/* Reads edge_periodic_id of edge `index` (one int) through the slot's callback and returns
 * its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_edge_periodic_id(quorvane_mesh* mesh, int index, int* value);
/* Writes edge_periodic_id of edge `index` (one int) through the slot's callback and returns
 * its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_edge_periodic_id(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of edge_periodic_id with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_edge_periodic_id(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of edge_periodic_id with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_edge_periodic_id(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 13: edge_required_property */
/* Reads edge_required_property of edge `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_edge_required_property(quorvane_mesh* mesh, int index, int* value);
/* Writes edge_required_property of edge `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_edge_required_property(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of edge_required_property with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_edge_required_property(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of edge_required_property with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_edge_required_property(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 14: edge_ridge_property */
/* Reads edge_ridge_property of edge `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_edge_ridge_property(quorvane_mesh* mesh, int index, int* value);
/* Writes edge_ridge_property of edge `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_edge_ridge_property(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of edge_ridge_property with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_edge_ridge_property(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of edge_ridge_property with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_edge_ridge_property(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 15: edge_extra_vertices */
/* Reads the extra-vertex type code of edge `index` and its list of code modulo 1000 vertex
 * numbers through the slot's callback and returns its status (-1 for a NULL mesh or an
 * empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_edge_extra_vertices(quorvane_mesh* mesh, int index, int* type_code, int* extra_vertices);
/* Writes the extra-vertex type code of edge `index` and its list of code modulo 1000 vertex
 * numbers through the slot's callback and returns its status (-1 for a NULL mesh or an
 * empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_edge_extra_vertices(quorvane_mesh* mesh, int index, int type_code, const int* extra_vertices);
/* Installs the get callback of edge_extra_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_edge_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_get_extra_vertices_t callback, void* user_data);
/* Installs the set callback of edge_extra_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_edge_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_set_extra_vertices_t callback, void* user_data);

/* ---- slot 16: triangle_count */
/* Reads the number of triangles through the slot's callback and returns its status (-1 for
 * a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_triangle_count(quorvane_mesh* mesh, int* count);
/* Writes the number of triangles through the slot's callback and returns its status (-1 for
 * a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_triangle_count(quorvane_mesh* mesh, int count);
/* Installs the get callback of triangle_count with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_triangle_count(quorvane_mesh* mesh, quorvane_mesh_get_count_t callback, void* user_data);
/* Installs the set callback of triangle_count with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_triangle_count(quorvane_mesh* mesh, quorvane_mesh_set_count_t callback, void* user_data);

/* ---- slot 17: triangle_vertices */
/* Reads triangle_vertices of triangle `index` (3 ints) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_triangle_vertices(quorvane_mesh* mesh, int index, int* value);
/* Writes triangle_vertices of triangle `index` (3 ints) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_triangle_vertices(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of triangle_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_triangle_vertices(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of triangle_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_triangle_vertices(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 18: triangle_tag */
/* Reads triangle_tag of triangle `index` (one int) through the slot's callback and returns
 * its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_triangle_tag(quorvane_mesh* mesh, int index, int* value);
/* Writes triangle_tag of triangle `index` (one int) through the slot's callback and returns
 * its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_triangle_tag(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of triangle_tag with its user data in the slot (NULL allowed);
 * 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_triangle_tag(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of triangle_tag with its user data in the slot (NULL allowed);
 * 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_triangle_tag(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 19: triangle_vertex_normal_coordinates */
/* Reads the vector (3 doubles) at local vertex 1..3 of triangle `index` through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_triangle_vertex_normal_coordinates(quorvane_mesh* mesh, int index, int local_vertex, double vector[3]);
/* Writes the vector (3 doubles) at local vertex 1..3 of triangle `index` through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_triangle_vertex_normal_coordinates(quorvane_mesh* mesh, int index, int local_vertex, const double vector[3]);
/* Installs the get callback of triangle_vertex_normal_coordinates with its user data in the
 * slot (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_triangle_vertex_normal_coordinates(quorvane_mesh* mesh, quorvane_mesh_get_element_vertex_vector_t callback, void* user_data);
/* Installs the set callback of triangle_vertex_normal_coordinates with its user data in the
 * slot (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_triangle_vertex_normal_coordinates(quorvane_mesh* mesh, quorvane_mesh_set_element_vertex_vector_t callback, void* user_data);

/* ---- slot 20: triangle_periodic_id */
/* Reads triangle_periodic_id of triangle `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_triangle_periodic_id(quorvane_mesh* mesh, int index, int* value);
/* Writes triangle_periodic_id of triangle `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_triangle_periodic_id(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of triangle_periodic_id with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_triangle_periodic_id(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of triangle_periodic_id with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_triangle_periodic_id(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 21: triangle_required_property */
/* Reads triangle_required_property of triangle `index` (one int) through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_triangle_required_property(quorvane_mesh* mesh, int index, int* value);
/* Writes triangle_required_property of triangle `index` (one int) through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_triangle_required_property(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of triangle_required_property with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_triangle_required_property(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of triangle_required_property with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_triangle_required_property(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 22: triangle_extra_vertices */
/* Reads the extra-vertex type code of triangle `index` and its list of code modulo 1000
 * vertex numbers through the slot's callback and returns its status (-1 for a NULL mesh or
 * an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_triangle_extra_vertices(quorvane_mesh* mesh, int index, int* type_code, int* extra_vertices);
/* Writes the extra-vertex type code of triangle `index` and its list of code modulo 1000
 * vertex numbers through the slot's callback and returns its status (-1 for a NULL mesh or
 * an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_triangle_extra_vertices(quorvane_mesh* mesh, int index, int type_code, const int* extra_vertices);
/* Installs the get callback of triangle_extra_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_triangle_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_get_extra_vertices_t callback, void* user_data);
/* Installs the set callback of triangle_extra_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_triangle_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_set_extra_vertices_t callback, void* user_data);

/* ---- slot 23: quadrangle_count */
/* Reads the number of quadrangles through the slot's callback and returns its status (-1
 * for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_quadrangle_count(quorvane_mesh* mesh, int* count);
/* Writes the number of quadrangles through the slot's callback and returns its status (-1
 * for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_quadrangle_count(quorvane_mesh* mesh, int count);
/* Installs the get callback of quadrangle_count with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_quadrangle_count(quorvane_mesh* mesh, quorvane_mesh_get_count_t callback, void* user_data);
/* Installs the set callback of quadrangle_count with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_quadrangle_count(quorvane_mesh* mesh, quorvane_mesh_set_count_t callback, void* user_data);

/* ---- slot 24: quadrangle_vertices */
/* Reads quadrangle_vertices of quadrangle `index` (4 ints) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_quadrangle_vertices(quorvane_mesh* mesh, int index, int* value);
/* Writes quadrangle_vertices of quadrangle `index` (4 ints) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_quadrangle_vertices(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of quadrangle_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_quadrangle_vertices(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of quadrangle_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_quadrangle_vertices(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 25: quadrangle_tag */
/* Reads quadrangle_tag of quadrangle `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_quadrangle_tag(quorvane_mesh* mesh, int index, int* value);
/* Writes quadrangle_tag of quadrangle `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_quadrangle_tag(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of quadrangle_tag with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_quadrangle_tag(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of quadrangle_tag with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_quadrangle_tag(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 26: quadrangle_vertex_normal_coordinates */
/* Reads the vector (3 doubles) at local vertex 1..4 of quadrangle `index` through the
 * slot's callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_quadrangle_vertex_normal_coordinates(quorvane_mesh* mesh, int index, int local_vertex, double vector[3]);
/* Writes the vector (3 doubles) at local vertex 1..4 of quadrangle `index` through the
 * slot's callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_quadrangle_vertex_normal_coordinates(quorvane_mesh* mesh, int index, int local_vertex, const double vector[3]);
/* Installs the get callback of quadrangle_vertex_normal_coordinates with its user data in
 * the slot (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_quadrangle_vertex_normal_coordinates(quorvane_mesh* mesh, quorvane_mesh_get_element_vertex_vector_t callback, void* user_data);
/* Installs the set callback of quadrangle_vertex_normal_coordinates with its user data in
 * the slot (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_quadrangle_vertex_normal_coordinates(quorvane_mesh* mesh, quorvane_mesh_set_element_vertex_vector_t callback, void* user_data);

/* ---- slot 27: quadrangle_periodic_id */
/* Reads quadrangle_periodic_id of quadrangle `index` (one int) through the slot's callback
 * and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_quadrangle_periodic_id(quorvane_mesh* mesh, int index, int* value);
/* Writes quadrangle_periodic_id of quadrangle `index` (one int) through the slot's callback
 * and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_quadrangle_periodic_id(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of quadrangle_periodic_id with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_quadrangle_periodic_id(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of quadrangle_periodic_id with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_quadrangle_periodic_id(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 28: quadrangle_required_property */
/* Reads quadrangle_required_property of quadrangle `index` (one int) through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_quadrangle_required_property(quorvane_mesh* mesh, int index, int* value);
/* Writes quadrangle_required_property of quadrangle `index` (one int) through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_quadrangle_required_property(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of quadrangle_required_property with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_quadrangle_required_property(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of quadrangle_required_property with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_quadrangle_required_property(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 29: quadrangle_extra_vertices */
/* Reads the extra-vertex type code of quadrangle `index` and its list of code modulo 1000
 * vertex numbers through the slot's callback and returns its status (-1 for a NULL mesh or
 * an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_quadrangle_extra_vertices(quorvane_mesh* mesh, int index, int* type_code, int* extra_vertices);
/* Writes the extra-vertex type code of quadrangle `index` and its list of code modulo 1000
 * vertex numbers through the slot's callback and returns its status (-1 for a NULL mesh or
 * an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_quadrangle_extra_vertices(quorvane_mesh* mesh, int index, int type_code, const int* extra_vertices);
/* Installs the get callback of quadrangle_extra_vertices with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_quadrangle_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_get_extra_vertices_t callback, void* user_data);
/* Installs the set callback of quadrangle_extra_vertices with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_quadrangle_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_set_extra_vertices_t callback, void* user_data);

/* ---- slot 30: tetrahedron_count */
/* Reads the number of tetrahedra through the slot's callback and returns its status (-1 for
 * a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_tetrahedron_count(quorvane_mesh* mesh, int* count);
/* Writes the number of tetrahedra through the slot's callback and returns its status (-1
 * for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_tetrahedron_count(quorvane_mesh* mesh, int count);
/* Installs the get callback of tetrahedron_count with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_tetrahedron_count(quorvane_mesh* mesh, quorvane_mesh_get_count_t callback, void* user_data);
/* Installs the set callback of tetrahedron_count with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_tetrahedron_count(quorvane_mesh* mesh, quorvane_mesh_set_count_t callback, void* user_data);

/* ---- slot 31: tetrahedron_vertices */
/* Reads tetrahedron_vertices of tetrahedron `index` (4 ints) through the slot's callback
 * and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_tetrahedron_vertices(quorvane_mesh* mesh, int index, int* value);
/* Writes tetrahedron_vertices of tetrahedron `index` (4 ints) through the slot's callback
 * and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_tetrahedron_vertices(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of tetrahedron_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_tetrahedron_vertices(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of tetrahedron_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_tetrahedron_vertices(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 32: tetrahedron_tag */
/* Reads tetrahedron_tag of tetrahedron `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_tetrahedron_tag(quorvane_mesh* mesh, int index, int* value);
/* Writes tetrahedron_tag of tetrahedron `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_tetrahedron_tag(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of tetrahedron_tag with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_tetrahedron_tag(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of tetrahedron_tag with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_tetrahedron_tag(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 33: tetrahedron_required_property */
/* Reads tetrahedron_required_property of tetrahedron `index` (one int) through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_tetrahedron_required_property(quorvane_mesh* mesh, int index, int* value);
/* Writes tetrahedron_required_property of tetrahedron `index` (one int) through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_tetrahedron_required_property(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of tetrahedron_required_property with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_tetrahedron_required_property(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of tetrahedron_required_property with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_tetrahedron_required_property(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 34: tetrahedron_extra_vertices */
/* Reads the extra-vertex type code of tetrahedron `index` and its list of code modulo 1000
 * vertex numbers through the slot's callback and returns its status (-1 for a NULL mesh or
 * an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_tetrahedron_extra_vertices(quorvane_mesh* mesh, int index, int* type_code, int* extra_vertices);
/* Writes the extra-vertex type code of tetrahedron `index` and its list of code modulo 1000
 * vertex numbers through the slot's callback and returns its status (-1 for a NULL mesh or
 * an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_tetrahedron_extra_vertices(quorvane_mesh* mesh, int index, int type_code, const int* extra_vertices);
/* Installs the get callback of tetrahedron_extra_vertices with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_tetrahedron_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_get_extra_vertices_t callback, void* user_data);
/* Installs the set callback of tetrahedron_extra_vertices with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_tetrahedron_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_set_extra_vertices_t callback, void* user_data);

/* ---- slot 35: hexahedron_count */
/* Reads the number of hexahedra through the slot's callback and returns its status (-1 for
 * a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_hexahedron_count(quorvane_mesh* mesh, int* count);
/* Writes the number of hexahedra through the slot's callback and returns its status (-1 for
 * a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_hexahedron_count(quorvane_mesh* mesh, int count);
/* Installs the get callback of hexahedron_count with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_hexahedron_count(quorvane_mesh* mesh, quorvane_mesh_get_count_t callback, void* user_data);
/* Installs the set callback of hexahedron_count with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_hexahedron_count(quorvane_mesh* mesh, quorvane_mesh_set_count_t callback, void* user_data);

/* ---- slot 36: hexahedron_vertices */
/* Reads hexahedron_vertices of hexahedron `index` (8 ints) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_hexahedron_vertices(quorvane_mesh* mesh, int index, int* value);
/* Writes hexahedron_vertices of hexahedron `index` (8 ints) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_hexahedron_vertices(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of hexahedron_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_hexahedron_vertices(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of hexahedron_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_hexahedron_vertices(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 37: hexahedron_tag */
/* Reads hexahedron_tag of hexahedron `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_hexahedron_tag(quorvane_mesh* mesh, int index, int* value);
/* Writes hexahedron_tag of hexahedron `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_hexahedron_tag(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of hexahedron_tag with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_hexahedron_tag(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of hexahedron_tag with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_hexahedron_tag(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 38: hexahedron_required_property */
/* Reads hexahedron_required_property of hexahedron `index` (one int) through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_hexahedron_required_property(quorvane_mesh* mesh, int index, int* value);
/* Writes hexahedron_required_property of hexahedron `index` (one int) through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_hexahedron_required_property(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of hexahedron_required_property with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_hexahedron_required_property(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of hexahedron_required_property with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_hexahedron_required_property(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 39: hexahedron_extra_vertices */
/* Reads the extra-vertex type code of hexahedron `index` and its list of code modulo 1000
 * vertex numbers through the slot's callback and returns its status (-1 for a NULL mesh or
 * an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_hexahedron_extra_vertices(quorvane_mesh* mesh, int index, int* type_code, int* extra_vertices);
/* Writes the extra-vertex type code of hexahedron `index` and its list of code modulo 1000
 * vertex numbers through the slot's callback and returns its status (-1 for a NULL mesh or
 * an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_hexahedron_extra_vertices(quorvane_mesh* mesh, int index, int type_code, const int* extra_vertices);
/* Installs the get callback of hexahedron_extra_vertices with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_hexahedron_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_get_extra_vertices_t callback, void* user_data);
/* Installs the set callback of hexahedron_extra_vertices with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_hexahedron_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_set_extra_vertices_t callback, void* user_data);

/* ---- slot 40: pyramid_count */
/* Reads the number of pyramids through the slot's callback and returns its status (-1 for a
 * NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_pyramid_count(quorvane_mesh* mesh, int* count);
/* Writes the number of pyramids through the slot's callback and returns its status (-1 for
 * a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_pyramid_count(quorvane_mesh* mesh, int count);
/* Installs the get callback of pyramid_count with its user data in the slot (NULL allowed);
 * 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_pyramid_count(quorvane_mesh* mesh, quorvane_mesh_get_count_t callback, void* user_data);
/* Installs the set callback of pyramid_count with its user data in the slot (NULL allowed);
 * 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_pyramid_count(quorvane_mesh* mesh, quorvane_mesh_set_count_t callback, void* user_data);

/* ---- slot 41: pyramid_vertices */
/* Reads pyramid_vertices of pyramid `index` (5 ints) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_pyramid_vertices(quorvane_mesh* mesh, int index, int* value);
/* Writes pyramid_vertices of pyramid `index` (5 ints) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_pyramid_vertices(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of pyramid_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_pyramid_vertices(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of pyramid_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_pyramid_vertices(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 42: pyramid_tag */
/* Reads pyramid_tag of pyramid `index` (one int) through the slot's callback and returns
 * its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_pyramid_tag(quorvane_mesh* mesh, int index, int* value);
/* Writes pyramid_tag of pyramid `index` (one int) through the slot's callback and returns
 * its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_pyramid_tag(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of pyramid_tag with its user data in the slot (NULL allowed);
 * 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_pyramid_tag(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of pyramid_tag with its user data in the slot (NULL allowed);
 * 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_pyramid_tag(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 43: pyramid_required_property */
/* Reads pyramid_required_property of pyramid `index` (one int) through the slot's callback
 * and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_pyramid_required_property(quorvane_mesh* mesh, int index, int* value);
/* Writes pyramid_required_property of pyramid `index` (one int) through the slot's callback
 * and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_pyramid_required_property(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of pyramid_required_property with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_pyramid_required_property(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of pyramid_required_property with its user data in the slot
 * (NULL allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_pyramid_required_property(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 44: pyramid_extra_vertices */
/* Reads the extra-vertex type code of pyramid `index` and its list of code modulo 1000
 * vertex numbers through the slot's callback and returns its status (-1 for a NULL mesh or
 * an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_pyramid_extra_vertices(quorvane_mesh* mesh, int index, int* type_code, int* extra_vertices);
/* Writes the extra-vertex type code of pyramid `index` and its list of code modulo 1000
 * vertex numbers through the slot's callback and returns its status (-1 for a NULL mesh or
 * an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_pyramid_extra_vertices(quorvane_mesh* mesh, int index, int type_code, const int* extra_vertices);
/* Installs the get callback of pyramid_extra_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_pyramid_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_get_extra_vertices_t callback, void* user_data);
/* Installs the set callback of pyramid_extra_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_pyramid_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_set_extra_vertices_t callback, void* user_data);

/* ---- slot 45: prism_count */
/* Reads the number of prisms through the slot's callback and returns its status (-1 for a
 * NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_prism_count(quorvane_mesh* mesh, int* count);
/* Writes the number of prisms through the slot's callback and returns its status (-1 for a
 * NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_prism_count(quorvane_mesh* mesh, int count);
/* Installs the get callback of prism_count with its user data in the slot (NULL allowed);
 * 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_prism_count(quorvane_mesh* mesh, quorvane_mesh_get_count_t callback, void* user_data);
/* Installs the set callback of prism_count with its user data in the slot (NULL allowed);
 * 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_prism_count(quorvane_mesh* mesh, quorvane_mesh_set_count_t callback, void* user_data);

/* ---- slot 46: prism_vertices */
/* Reads prism_vertices of prism `index` (6 ints) through the slot's callback and returns
 * its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_prism_vertices(quorvane_mesh* mesh, int index, int* value);
/* Writes prism_vertices of prism `index` (6 ints) through the slot's callback and returns
 * its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_prism_vertices(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of prism_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_prism_vertices(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of prism_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_prism_vertices(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 47: prism_tag */
/* Reads prism_tag of prism `index` (one int) through the slot's callback and returns its
 * status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_prism_tag(quorvane_mesh* mesh, int index, int* value);
/* Writes prism_tag of prism `index` (one int) through the slot's callback and returns its
 * status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_prism_tag(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of prism_tag with its user data in the slot (NULL allowed); 0,
 * -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_prism_tag(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of prism_tag with its user data in the slot (NULL allowed); 0,
 * -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_prism_tag(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 48: prism_required_property */
/* Reads prism_required_property of prism `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_prism_required_property(quorvane_mesh* mesh, int index, int* value);
/* Writes prism_required_property of prism `index` (one int) through the slot's callback and
 * returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_prism_required_property(quorvane_mesh* mesh, int index, const int* value);
/* Installs the get callback of prism_required_property with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_prism_required_property(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Installs the set callback of prism_required_property with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_prism_required_property(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* ---- slot 49: prism_extra_vertices */
/* Reads the extra-vertex type code of prism `index` and its list of code modulo 1000 vertex
 * numbers through the slot's callback and returns its status (-1 for a NULL mesh or an
 * empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_prism_extra_vertices(quorvane_mesh* mesh, int index, int* type_code, int* extra_vertices);
/* Writes the extra-vertex type code of prism `index` and its list of code modulo 1000
 * vertex numbers through the slot's callback and returns its status (-1 for a NULL mesh or
 * an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_prism_extra_vertices(quorvane_mesh* mesh, int index, int type_code, const int* extra_vertices);
/* Installs the get callback of prism_extra_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_prism_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_get_extra_vertices_t callback, void* user_data);
/* Installs the set callback of prism_extra_vertices with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_prism_extra_vertices(quorvane_mesh* mesh, quorvane_mesh_set_extra_vertices_t callback, void* user_data);

/* ---- slot 50: subdomain_count */
/* Reads the number of subdomains through the slot's callback and returns its status (-1 for
 * a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_subdomain_count(quorvane_mesh* mesh, int* count);
/* Writes the number of subdomains through the slot's callback and returns its status (-1
 * for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_subdomain_count(quorvane_mesh* mesh, int count);
/* Installs the get callback of subdomain_count with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_subdomain_count(quorvane_mesh* mesh, quorvane_mesh_get_count_t callback, void* user_data);
/* Installs the set callback of subdomain_count with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_subdomain_count(quorvane_mesh* mesh, quorvane_mesh_set_count_t callback, void* user_data);

/* ---- slot 51: subdomain_description */
/* Reads subdomain `index`: tag, seed type, seed index and orientation through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_get_subdomain_description(quorvane_mesh* mesh, int index, int* subdomain_tag, int* seed_type, int* seed_index, int* orientation);
/* Writes subdomain `index`: tag, seed type, seed index and orientation through the slot's
 * callback and returns its status (-1 for a NULL mesh or an empty slot). */
QUORVANE_API quorvane_status quorvane_mesh_set_subdomain_description(quorvane_mesh* mesh, int index, int subdomain_tag, int seed_type, int seed_index, int orientation);
/* Installs the get callback of subdomain_description with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_subdomain_description(quorvane_mesh* mesh, quorvane_mesh_get_subdomain_description_t callback, void* user_data);
/* Installs the set callback of subdomain_description with its user data in the slot (NULL
 * allowed); 0, -1 for a NULL mesh. The callback stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_subdomain_description(quorvane_mesh* mesh, quorvane_mesh_set_subdomain_description_t callback, void* user_data);

/* ---- further names of the KIND_required_property functions */

/* Another name of quorvane_mesh_get_vertex_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_get_vertex_required_status(quorvane_mesh* mesh, int index, int* value);
/* Another name of quorvane_mesh_set_vertex_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_vertex_required_status(quorvane_mesh* mesh, int index, const int* value);
/* Another name of quorvane_mesh_set_get_vertex_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_vertex_required_status(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Another name of quorvane_mesh_set_set_vertex_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_vertex_required_status(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* Another name of quorvane_mesh_get_edge_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_get_edge_required_status(quorvane_mesh* mesh, int index, int* value);
/* Another name of quorvane_mesh_set_edge_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_edge_required_status(quorvane_mesh* mesh, int index, const int* value);
/* Another name of quorvane_mesh_set_get_edge_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_edge_required_status(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Another name of quorvane_mesh_set_set_edge_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_edge_required_status(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* Another name of quorvane_mesh_get_triangle_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_get_triangle_required_status(quorvane_mesh* mesh, int index, int* value);
/* Another name of quorvane_mesh_set_triangle_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_triangle_required_status(quorvane_mesh* mesh, int index, const int* value);
/* Another name of quorvane_mesh_set_get_triangle_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_triangle_required_status(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Another name of quorvane_mesh_set_set_triangle_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_triangle_required_status(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* Another name of quorvane_mesh_get_quadrangle_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_get_quadrangle_required_status(quorvane_mesh* mesh, int index, int* value);
/* Another name of quorvane_mesh_set_quadrangle_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_quadrangle_required_status(quorvane_mesh* mesh, int index, const int* value);
/* Another name of quorvane_mesh_set_get_quadrangle_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_quadrangle_required_status(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Another name of quorvane_mesh_set_set_quadrangle_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_quadrangle_required_status(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* Another name of quorvane_mesh_get_hexahedron_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_get_hexahedron_required_status(quorvane_mesh* mesh, int index, int* value);
/* Another name of quorvane_mesh_set_hexahedron_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_hexahedron_required_status(quorvane_mesh* mesh, int index, const int* value);
/* Another name of quorvane_mesh_set_get_hexahedron_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_hexahedron_required_status(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Another name of quorvane_mesh_set_set_hexahedron_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_hexahedron_required_status(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* Another name of quorvane_mesh_get_pyramid_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_get_pyramid_required_status(quorvane_mesh* mesh, int index, int* value);
/* Another name of quorvane_mesh_set_pyramid_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_pyramid_required_status(quorvane_mesh* mesh, int index, const int* value);
/* Another name of quorvane_mesh_set_get_pyramid_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_pyramid_required_status(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Another name of quorvane_mesh_set_set_pyramid_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_pyramid_required_status(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

/* Another name of quorvane_mesh_get_prism_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_get_prism_required_status(quorvane_mesh* mesh, int index, int* value);
/* Another name of quorvane_mesh_set_prism_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_prism_required_status(quorvane_mesh* mesh, int index, const int* value);
/* Another name of quorvane_mesh_set_get_prism_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_get_prism_required_status(quorvane_mesh* mesh, quorvane_mesh_get_int_item_t callback, void* user_data);
/* Another name of quorvane_mesh_set_set_prism_required_property. */
QUORVANE_API quorvane_status quorvane_mesh_set_set_prism_required_status(quorvane_mesh* mesh, quorvane_mesh_set_int_item_t callback, void* user_data);

#ifdef __cplusplus
}
#endif

#endif
