/* The mesh object: callback slots, getters, setters and installers, and the in-memory store.
 *
 * A mesh holds no data of its own: each attribute is a slot with a get and a
 * set callback. Every getter and setter below calls the slot's callback with
 * its own arguments followed by the slot's user data and returns the
 * callback's status unchanged (-1 for a NULL mesh or an empty slot). A mesh
 * made by quorvane_mesh_new_in_memory keeps its data in library-owned memory.
 *
 * Numbering: vertices and the elements of each kind are numbered from 1;
 * element vertex lists hold vertex numbers, 0 meaning none. */
#ifndef QUORVANE_MESH_H
#define QUORVANE_MESH_H

#include "quorvane/types.h"
#include "quorvane/mesh_slots.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Callback types ----------------------------------------------------- */
/* Every callback returns 0 on success, a negative status on failure. */

typedef int (*quorvane_mesh_get_count_t)(int* count, void* user_data);
typedef int (*quorvane_mesh_set_count_t)(int count, void* user_data);

/* Item slots: value points to ARITY values of the slot's TYPE (see
 * mesh_slots.h): int slots (vertex lists, tags, ids, flags) take the int
 * callbacks, double slots (vertex coordinates and normals) the double ones;
 * e.g. 3 doubles for vertex_coordinates, 4 ints for tetrahedron_vertices,
 * 1 int for a tag. */
typedef int (*quorvane_mesh_get_int_item_t)(int index, int* value, void* user_data);
typedef int (*quorvane_mesh_set_int_item_t)(int index, const int* value, void* user_data);
typedef int (*quorvane_mesh_get_double_item_t)(int index, double* value, void* user_data);
typedef int (*quorvane_mesh_set_double_item_t)(int index, const double* value,
                                               void* user_data);

/* Per-element-vertex vectors (tangents, normals): local_vertex from 1. */
typedef int (*quorvane_mesh_get_element_vertex_vector_t)(int index, int local_vertex,
                                                         double vector[3], void* user_data);
typedef int (*quorvane_mesh_set_element_vertex_vector_t)(int index, int local_vertex,
                                                         const double vector[3],
                                                         void* user_data);

/* High-order extra vertices: type_code is the element kind's digit times
 * 1000 plus the number of extra vertices (1001 edge, 2003 triangle, 3005
 * quadrangle, 4006 tetrahedron, 5019 hexahedron, 6012 prism, 7009 pyramid;
 * 0: none); the list holds type_code modulo 1000 vertex numbers. */
typedef int (*quorvane_mesh_get_extra_vertices_t)(int index, int* type_code,
                                                  int* extra_vertices, void* user_data);
typedef int (*quorvane_mesh_set_extra_vertices_t)(int index, int type_code,
                                                  const int* extra_vertices, void* user_data);

/* Volume subdomains: seed_type 1000 (edge), 2000 (triangle) or 3000
 * (quadrangle); seed_index the 1-based seed element of that kind;
 * orientation 1 or -1, the side of the seed on which the subdomain lies. */
typedef int (*quorvane_mesh_get_subdomain_description_t)(int index, int* subdomain_tag,
                                                         int* seed_type, int* seed_index,
                                                         int* orientation, void* user_data);
typedef int (*quorvane_mesh_set_subdomain_description_t)(int index, int subdomain_tag,
                                                         int seed_type, int seed_index,
                                                         int orientation, void* user_data);

/* ---- Construction and the object itself --------------------------------- */

/* A mesh with the default callbacks (every count reads 0, every setter
 * refuses), attached to the context; NULL for a NULL context. */
QUORVANE_API quorvane_mesh* quorvane_mesh_new(quorvane_context* context);

/* A mesh whose every slot reads and writes library-owned memory. Accepts a
 * NULL context: the mesh then belongs to no context and the caller deletes
 * it. */
QUORVANE_API quorvane_mesh* quorvane_mesh_new_in_memory(quorvane_context* context);

/* Detaches the mesh from its context and destroys it; NULL is ignored. */
QUORVANE_API void quorvane_mesh_delete(quorvane_mesh* mesh);

/* Writes the mesh's context (NULL first); -1 when the pointer is NULL or the
 * object is not a mesh. */
QUORVANE_API quorvane_status quorvane_mesh_get_context(quorvane_mesh* mesh,
                                                       quorvane_context** context);
/* Writes the dimension, 2 or 3 (3 for a new mesh); -1 for a NULL mesh or
 * pointer. */
QUORVANE_API quorvane_status quorvane_mesh_get_dimension(quorvane_mesh* mesh, int* dimension);
/* 2 or 3; any other value is refused with -1. */
QUORVANE_API quorvane_status quorvane_mesh_set_dimension(quorvane_mesh* mesh, int dimension);

/* The object is destroyed with the mesh (newest first); no detach. */
QUORVANE_API quorvane_status quorvane_mesh_attach_object(
    quorvane_mesh* mesh, void* object, quorvane_context_object_delete_function_t delete_function);

/* Examines nothing; always 0. */
QUORVANE_API quorvane_status quorvane_mesh_check_consistency(quorvane_mesh* mesh);

#ifdef __cplusplus
}
#endif

/* The four functions of every slot, one prototype each. */
#include "quorvane/mesh_slot_functions.h"

#endif
