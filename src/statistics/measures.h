// The measure routines: one report of one measure over one element kind (or
// over the distinct edges of a kind), in either form. prefix NULL selects the
// human form; n_thresholds 0 the measure's default thresholds (none for some);
// thresholds then holds n_thresholds values.
#pragma once

#include "quorvane/mesh.h"

namespace quorvane {

using statistics_routine = quorvane_status (*)(quorvane_mesh* mesh, const char* prefix,
                                               int n_thresholds, const double* thresholds);
using statistics_count_routine = quorvane_status (*)(quorvane_mesh* mesh, const char* prefix);

// Edge lengths: every distinct edge of the kind measured once, numbered in
// order of first insertion. Count reads that fail count as 0; 0 with nothing
// sent when there is nothing to report (a NULL mesh included); -5 when the
// edge set cannot be made or grown or the accumulation fails.
#define QUORVANE_STATISTICS_EDGE_ROUTINES(X) \
    X(triangle)                              \
    X(quadrangle)                            \
    X(surface)                               \
    X(tetrahedron)                           \
    X(hexahedron)                            \
    X(pyramid)                               \
    X(prism)

#define QUORVANE_STATISTICS_DECLARE_EDGE_ROUTINE_(kind)                                      \
    quorvane_status mesh_statistics_##kind##_edge_length(quorvane_mesh* mesh, const char* prefix, \
                                                         int n_thresholds, const double* thresholds);
QUORVANE_STATISTICS_EDGE_ROUTINES(QUORVANE_STATISTICS_DECLARE_EDGE_ROUTINE_)
#undef QUORVANE_STATISTICS_DECLARE_EDGE_ROUTINE_

// The tetrahedron, hexahedron, pyramid and prism edge lengths in this order;
// -1 at the first nonzero status, else 0.
quorvane_status mesh_statistics_volume_edge_length(quorvane_mesh* mesh, const char* prefix,
                                                   int n_thresholds, const double* thresholds);

}  // namespace quorvane
