// Exported entry points of the topological statistics: the routine's status
// passes through unchanged.
#include "quorvane/mesh_statistics.h"
#include "statistics/topological.h"

QUORVANE_API quorvane_status quorvane_mesh_compute_topological_statistics(quorvane_mesh* mesh) {
    return mesh_statistics_topological(mesh, nullptr);
}

QUORVANE_API quorvane_status quorvane_mesh_compute_topological_statistics_valid(
    quorvane_mesh* mesh, const char* prefix) {
    if (!mesh || !prefix) return QUORVANE_STATUS_ERROR;
    return mesh_statistics_topological(mesh, prefix);
}
