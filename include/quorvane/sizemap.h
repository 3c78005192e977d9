/* Sizemaps: size fields handed to a mesher, an isotropic size (one double) or
 * an anisotropic metric (six doubles xx, xy, yy, xz, yz, zz; a size h is the
 * metric 1/h^2 on the diagonal), produced by a function held with its user
 * data. The type code fixes what the field is defined over: a cad, a mesh, or
 * for fields given at points, a context. Every sizemap is attached to its
 * context, which destroys it if the caller does not.
 *
 * Element generation maps: a caller's function kept beside a cad, with the
 * same fields and getters as a sizemap; the library only stores it. */
#ifndef QUORVANE_SIZEMAP_H
#define QUORVANE_SIZEMAP_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quorvane_sizemap quorvane_sizemap;
typedef struct quorvane_element_generation_map quorvane_element_generation_map;

/* Type codes 1 to 19. Cad types 1, 2, 3, 5, 6, 10, 11, 12, 15, 18 and mesh
 * types 13, 14, 16, 17 are stored and returned only; the named ones are
 * produced or evaluated by the library. */
typedef int32_t quorvane_sizemap_type;
#define quorvane_sizemap_type_iso_mesh_vertex 4   /* mesh: one size per vertex */
#define quorvane_sizemap_type_iso_xyz 7           /* context: a size at a point */
#define quorvane_sizemap_type_aniso_mesh_vertex 8 /* mesh: one metric per vertex */
#define quorvane_sizemap_type_aniso_xyz 9         /* context: a metric at a point */
#define quorvane_sizemap_type_boundary_layer 19   /* mesh: thickness per triangle and layer */

/* Types 4 and 8: writes 1 or 6 doubles for the 1-based vertex; 0 or a
 * negative status. */
typedef int (*quorvane_sizemap_mesh_vertex_function_t)(int vertex, double* values_out,
                                                       void* user_data);
/* Types 7 and 9: writes 1 or 6 doubles for the point; 0 or a negative status. */
typedef int (*quorvane_sizemap_xyz_function_t)(const double xyz[3], double* values_out,
                                               void* user_data);
/* Stores 1 or 6 doubles for a vertex; 0 or -1. Only in-memory sizemaps have one. */
typedef int (*quorvane_sizemap_set_function_t)(int vertex, const double* values, void* user_data);
/* Releases the user data of a sizemap or element generation map. */
typedef void (*quorvane_sizemap_delete_function_t)(void* user_data);
/* Type 19: the thickness of a layer above a surface triangle and its flag; the
 * first and fourth arguments carry nothing the library reads. */
typedef int (*quorvane_boundary_layer_size_function_t)(void* unused, int triangle, int layer,
                                                       int unused2, double* size_out,
                                                       int* flag_out, void* user_data);
/* The function of an element generation map: stored, never called by the
 * library, which fixes no signature; callers cast to and from their own. */
typedef void (*quorvane_element_generation_map_function_t)(void);

/* A new sizemap of the given type over parent (a quorvane_cad* for cad types,
 * a quorvane_mesh* for mesh types, the quorvane_context* for types 7 and 9),
 * attached to the parent's context. function is the type's callback (cast to
 * void*), never NULL. NULL for a NULL parent or function, a type outside
 * 1..19, a parent of the wrong kind or out of memory; no message. */
QUORVANE_API quorvane_sizemap* quorvane_sizemap_new(void* parent, int type, void* function,
                                                    void* user_data);
/* Detaches the sizemap from its context and destroys it: its attached objects
 * newest first, then its delete function on the user data. NULL is ignored. */
QUORVANE_API void quorvane_sizemap_delete(quorvane_sizemap* sizemap);
/* Puts {object, destructor} at the front of the sizemap's attached objects,
 * destroyed with it. 0; -1 for a NULL sizemap; -5 out of memory. */
QUORVANE_API quorvane_status quorvane_sizemap_attach_object(
    quorvane_sizemap* sizemap, void* object, quorvane_context_object_delete_function_t destructor);
/* Field getters: write the field and return 0; -1 for a NULL sizemap or output. */
QUORVANE_API quorvane_status quorvane_sizemap_get_type(quorvane_sizemap* sizemap, int* type);
QUORVANE_API quorvane_status quorvane_sizemap_get_function(quorvane_sizemap* sizemap,
                                                           void** function);
/* NULL for mesh and context types. */
QUORVANE_API quorvane_status quorvane_sizemap_get_parent_cad(quorvane_sizemap* sizemap,
                                                             quorvane_cad** cad);
/* NULL for cad and context types. */
QUORVANE_API quorvane_status quorvane_sizemap_get_parent_mesh(quorvane_sizemap* sizemap,
                                                              quorvane_mesh** mesh);
QUORVANE_API quorvane_status quorvane_sizemap_get_user_data(quorvane_sizemap* sizemap,
                                                            void** user_data);
/* Stores the function called on the user data at destruction (NULL allowed);
 * -1 for a NULL sizemap. */
QUORVANE_API quorvane_status quorvane_sizemap_set_delete_function(
    quorvane_sizemap* sizemap, quorvane_sizemap_delete_function_t fn);
/* Type 4: the function's status for the vertex (passed on unchanged); -1 for
 * a NULL sizemap or size, another type or no function. */
QUORVANE_API quorvane_status quorvane_sizemap_iso_mesh_vertex_get_size(quorvane_sizemap* sizemap,
                                                                       int vertex, double* size);
/* Type 8: the same with six doubles. */
QUORVANE_API quorvane_status quorvane_sizemap_aniso_mesh_vertex_get_metric(
    quorvane_sizemap* sizemap, int vertex, double metric[6]);
/* Type 4: the set function's status; -1 for a NULL sizemap or size or another
 * type; without a set function the message "sizemap:iso_mesh_vertex_set_size
 * : Error setting size.\n" (code -1) and -1. */
QUORVANE_API quorvane_status quorvane_sizemap_iso_mesh_vertex_set_size(quorvane_sizemap* sizemap,
                                                                       int vertex,
                                                                       const double* size);
/* Type 8: the same with six doubles ("... Error setting metric.\n"). */
QUORVANE_API quorvane_status quorvane_sizemap_aniso_mesh_vertex_set_metric(
    quorvane_sizemap* sizemap, int vertex, const double metric[6]);

/* A type 4 or 8 sizemap over the mesh whose values (0.0 at first) the library
 * keeps, read and written through the accessors above. NULL for a NULL mesh
 * or out of memory; with a message for a failing vertex count or another type. */
QUORVANE_API quorvane_sizemap* quorvane_sizemap_new_in_memory(quorvane_mesh* mesh, int type);
/* An in-memory snapshot of a type 4 or 8 sizemap over the same mesh; NULL
 * (with a message to the source's context) when a value cannot be read or
 * stored. */
QUORVANE_API quorvane_sizemap* quorvane_sizemap_new_in_memory_copy(quorvane_sizemap* sizemap);
/* A type 4 or 8 sizemap over mesh that evaluates a type 7 or 9 sizemap at the
 * mesh's vertices at every get; source and mesh must outlive it. NULL on
 * failure, no message. */
QUORVANE_API quorvane_sizemap* quorvane_sizemap_new_mesh_vertex_from_sizemap_and_mesh(
    quorvane_sizemap* sizemap, quorvane_mesh* mesh);
/* The same over a tetrahedral grid of about n vertices (n >= 8) laid over the
 * box; the sizemap owns the grid, its parent mesh. NULL on failure. */
QUORVANE_API quorvane_sizemap* quorvane_sizemap_new_mesh_vertex_from_sizemap(
    quorvane_sizemap* sizemap, const double box_min[3], const double box_max[3], int n);

/* Reads a .sol (ASCII) or .solb (binary) file of one SolAtVertices field per
 * mesh vertex (scalar: type 4, symmetric matrix: type 8) into a new read-only
 * sizemap over the mesh. NULL on failure, with a message "sizemap:read_sol :
 * ..." (codes -2071, -1070, -1071, -2070, -2271, -2371) to the mesh's context. */
QUORVANE_API quorvane_sizemap* quorvane_sizemap_new_read_sol(quorvane_mesh* mesh,
                                                             const char* file_name);
/* Writes a type 4 or 8 sizemap's values for vertices 1..n of its mesh as a
 * version 2, dimension 3 .sol/.solb file (encoding from the extension). 0, or
 * -1 / a failing getter's status with a "sizemap:write_sol : ..." message. */
QUORVANE_API quorvane_status quorvane_sizemap_write_sol(quorvane_sizemap* sizemap,
                                                        const char* file_name);
/* Reads a .bb text file ("3 f n 2" header, f = 1 or 6, then the values) into
 * a new read-only sizemap over the mesh; missing values at the end are 0.0.
 * NULL on failure, with a "sizemap:read_bb : ..." message. */
QUORVANE_API quorvane_sizemap* quorvane_sizemap_new_read_bb(quorvane_mesh* mesh,
                                                            const char* file_name);
/* Writes a type 4 or 8 sizemap as a .bb text file, values as "%.8g". 0, or -1
 * / a failing getter's status with a "sizemap:write_bb : ..." message. */
QUORVANE_API quorvane_status quorvane_sizemap_write_bb(quorvane_sizemap* sizemap,
                                                       const char* file_name);

/* A new element generation map of type 1 or 2 over the cad, attached to the
 * cad's context. NULL for a NULL cad or function, another type, an object
 * that is not a cad, or out of memory. */
QUORVANE_API quorvane_element_generation_map* quorvane_element_generation_map_new(
    quorvane_cad* cad, int type, quorvane_element_generation_map_function_t function,
    void* user_data);
/* Detaches the map from its context and destroys it; NULL is ignored. */
QUORVANE_API void quorvane_element_generation_map_delete(quorvane_element_generation_map* map);
/* As quorvane_sizemap_attach_object. */
QUORVANE_API quorvane_status quorvane_element_generation_map_attach_object(
    quorvane_element_generation_map* map, void* object,
    quorvane_context_object_delete_function_t destructor);
/* Field getters: write the field and return 0; -1 for a NULL map or output. */
QUORVANE_API quorvane_status quorvane_element_generation_map_get_type(
    quorvane_element_generation_map* map, int* type);
QUORVANE_API quorvane_status quorvane_element_generation_map_get_function(
    quorvane_element_generation_map* map, void** function);
QUORVANE_API quorvane_status quorvane_element_generation_map_get_parent_cad(
    quorvane_element_generation_map* map, quorvane_cad** cad);
/* Always NULL: no map has a mesh parent. */
QUORVANE_API quorvane_status quorvane_element_generation_map_get_parent_mesh(
    quorvane_element_generation_map* map, quorvane_mesh** mesh);
QUORVANE_API quorvane_status quorvane_element_generation_map_get_user_data(
    quorvane_element_generation_map* map, void** user_data);
/* As quorvane_sizemap_set_delete_function. */
QUORVANE_API quorvane_status quorvane_element_generation_map_set_delete_function(
    quorvane_element_generation_map* map, quorvane_sizemap_delete_function_t fn);

#ifdef __cplusplus
}
#endif

#endif
