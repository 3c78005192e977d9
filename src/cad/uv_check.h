// The uv-domain triangulator of a face: builds the face's triangulation from
// its edges' support vertices and locates uv points in it.
#pragma once

#include "cad/cad_internal.h"
#include "cad/uv_triangulation.h"

// Builds and stores the face's triangulation; 0 when it already has one.
// -1 for unreadable edges, a zero or non-finite domain, vertices that cannot
// be inserted, segments that cannot be recovered or the region guard; -5
// out of memory. On failure the face keeps no triangulation.
quorvane_status cad_face_uv_domain_build(quorvane_cad_face* face);
// Writes 1 to inside when uv falls in a triangle not flagged exterior (read
// in the query copy when there is one); 0, or
// -5 when the query's work list cannot be allocated (inside then 0).
quorvane_status cad_face_uv_domain_locate(uv_domain_triangulation* T, const double uv[2],
                                          int* inside);
// For support vertices a < b (1-based), the vertex strictly between them
// farthest in uv from the segment ab, or 0 when none is farther than
// sqrt(tol2); 0, or -1 when the support vertices cannot be read.
quorvane_status uv_polyline_farthest_point(quorvane_cad_edge* edge, int a, int b, double tol2,
                                           int* far);
