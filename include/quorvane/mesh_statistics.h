/* Mesh quality and topology statistics, reported as code-0 messages through
 * the mesh's context: human-readable lines, or machine-readable lines
 * "VALID.<prefix>...." when a prefix is given. */
#ifndef QUORVANE_MESH_STATISTICS_H
#define QUORVANE_MESH_STATISTICS_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Edge topology of the surface (triangles and quadrangles): free and
 * non-manifold edges with their components, surface components across shared
 * edges, and the mesh edges on no surface element and on no tetrahedron, in
 * human-readable form. 0; -1 for a NULL mesh or one without a context; a
 * failing getter's status; -5 when memory runs out (no count line is sent). */
QUORVANE_API quorvane_status quorvane_mesh_compute_topological_statistics(quorvane_mesh* mesh);

/* The same seven counts as machine-readable lines behind the prefix; -1 for a
 * NULL mesh or prefix, otherwise as the plain form. */
QUORVANE_API quorvane_status quorvane_mesh_compute_topological_statistics_valid(
    quorvane_mesh* mesh, const char* prefix);

#ifdef __cplusplus
}
#endif

#endif
