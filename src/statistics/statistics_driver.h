// The full statistics report and the two small reports that only it and
// their own exports use: element counts and the 2D element ratio. prefix
// NULL selects the human form.
#pragma once

#include "quorvane/mesh.h"

namespace quorvane {

// One line per count above 0 (vertices, edges, triangles, quadrangles,
// tetrahedra, hexahedra, pyramids, prisms, subdomains); a count that cannot
// be read counts as 0. 0, or -1 for a NULL mesh or a mesh without context.
quorvane_status mesh_statistics_element_count(quorvane_mesh* mesh, const char* prefix);

// The triangle and quadrangle shares of the surface elements, machine form
// only and only when both kinds are present: the human form has no wording
// for them and sends nothing. 0, or -1 for a NULL mesh or one without context.
quorvane_status mesh_statistics_2d_element_ratio(quorvane_mesh* mesh, const char* prefix);

// The name the exported family pastes from its row "2D_element_ratio".
inline constexpr auto mesh_statistics_2D_element_ratio = mesh_statistics_2d_element_ratio;

// The 2D ratio, the element counts and every default measure in a fixed
// order; -1 for a NULL mesh, a mesh without context, or at the first routine
// that fails (the routines after it do not run); else 0.
quorvane_status mesh_statistics_compute_all(quorvane_mesh* mesh, const char* prefix);

// The mesh's context, NULL when it has none (or for a NULL mesh).
quorvane_context* statistics_context(quorvane_mesh* mesh);

}  // namespace quorvane
