/* Mesh copies and the tetrahedral grid. */
#ifndef QUORVANE_MESH_COPY_H
#define QUORVANE_MESH_COPY_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A forwarding view: reads the source through its callbacks, bounded by the
 * counts it had at copy time, and writes into the source. The source must
 * outlive the view. */
QUORVANE_API quorvane_mesh* quorvane_mesh_new_copy(quorvane_mesh* source);
/* A deep copy in library-owned memory, in the source's context. */
QUORVANE_API quorvane_mesh* quorvane_mesh_new_in_memory_copy(quorvane_mesh* source);
/* A deep copy in a new context of its own, which the caller deletes. */
QUORVANE_API quorvane_mesh* quorvane_mesh_new_in_memory_independent_copy(quorvane_mesh* source);
/* nx x ny x nz grid vertices over the box, six tetrahedra per cell; NULL when
 * a count is below 2 or the mesh would be too large to number. */
QUORVANE_API quorvane_mesh* quorvane_mesh_new_tetra_grid(quorvane_context* context,
                                                         const double min[3], const double max[3],
                                                         int nx, int ny, int nz);

#ifdef __cplusplus
}
#endif

#endif
