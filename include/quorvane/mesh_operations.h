/* Whole-mesh operations: the subdomain coherency check, concatenation,
 * surface extraction and the modified-surface extraction by tags. They read
 * and write meshes only through the mesh getters and setters, send no
 * message and report by status. */
#ifndef QUORVANE_MESH_OPERATIONS_H
#define QUORVANE_MESH_OPERATIONS_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Floods the tetrahedra from each subdomain description's seed triangle
 * across faces that are not mesh triangles; *coherent = 1 when every flood
 * is closed, meets only its description's tag, no two floods meet and all
 * tetrahedra are reached, else 0 (seeds of type 1000 or 3000 are never
 * coherent). 0; -1 for NULL arguments; -5 out of memory; or a failing
 * getter's status (a seed index outside the triangles among them). */
QUORVANE_API quorvane_status quorvane_mesh_check_subdomains_coherency(quorvane_mesh* mesh, int* coherent);

/* Appends the source's vertices, edges, triangles and quadrangles (with
 * coordinates and tags, vertex numbers shifted) to the target. 0; -1 for a
 * NULL target or when a count would pass INT_MAX (nothing changed); else the
 * first failing getter's or setter's status, the target partly extended. */
QUORVANE_API quorvane_status quorvane_mesh_concatenate(quorvane_mesh* target, quorvane_mesh* source);

/* A new in-memory mesh on the context holding a then b (b's vertex numbers
 * shifted), of the larger dimension. 0 with the mesh in *out; -1 for NULL
 * arguments or counts past INT_MAX (*out untouched); -5 with *out = NULL when
 * the mesh cannot be made; any other failure returns its status with the
 * partly filled mesh in *out, which the caller may delete. */
QUORVANE_API quorvane_status quorvane_mesh_new_concatenate(quorvane_context* context, quorvane_mesh* a,
                                                           quorvane_mesh* b, quorvane_mesh** out);

/* A new in-memory mesh on the context with the mesh's edges, triangles and
 * quadrangles (numbers and tags kept) and only the vertices they use,
 * renumbered in increasing order. 0 with the mesh in *out; -1 for NULL
 * arguments (*out untouched) or an element vertex outside 1..vertex count
 * (*out = NULL); a failing count or element getter's status or -5 with *out =
 * NULL; a later failure returns its status with the partly filled mesh. */
QUORVANE_API quorvane_status quorvane_mesh_new_extract_surface_mesh(quorvane_context* context, quorvane_mesh* mesh,
                                                                    quorvane_mesh** out);

/* A new in-memory mesh on the mesh's context with every vertex of the mesh,
 * the edges whose tag is a tag of b but no base tag of a, and the triangles
 * with such a tag or with a side on such an edge. 0 with the mesh in *out; -1
 * when an argument is NULL or the mesh has no context (*out untouched); -5
 * with *out = NULL when the mesh cannot be made; -5 for selected edges in a
 * mesh without triangles or out of memory, or a failing getter's or setter's
 * status, with the partly filled mesh in *out. */
QUORVANE_API quorvane_status quorvane_mesh_tag_system_get_modified_surface(quorvane_tag_system* a,
                                                                           quorvane_tag_system* b,
                                                                           quorvane_mesh* mesh, quorvane_mesh** out);

#ifdef __cplusplus
}
#endif

#endif
