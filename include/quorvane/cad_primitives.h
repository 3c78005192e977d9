/* Curves built by the library itself: an edge curve given by positions only
 * (derivatives by finite differences), a straight uv segment, a uv polyline
 * edge and a 3D polyline wire, each parametrised as its comment says. The
 * entities they return are ordinary entities of the CAD model (references,
 * copies and destruction as for any other); NULL means nothing was made and
 * no reference was taken. */
#ifndef QUORVANE_CAD_PRIMITIVES_H
#define QUORVANE_CAD_PRIMITIVES_H

#include "quorvane/cad.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An edge of the face over [tmin, tmax] whose curve is the caller's curve,
 * called for positions only; derivatives by differences with step
 * max(0.001 (tmax - tmin), 1e-7); -1 with that derivative zeroed when the
 * range is too short for any scheme. NULL for a NULL face, a discrete face
 * or out of memory. */
QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new0(quorvane_cad_face* face, int id,
                                                       double tmin, double tmax,
                                                       quorvane_cad_curv_t curve,
                                                       void* user_data);
/* The straight edge over [0, 1] from uv0 to uv1 (t not restricted); on a
 * face both end points are evaluated on its surface and, when both succeed,
 * handed out as its two support vertices. A NULL face gives a standalone
 * edge without support vertices. NULL for a discrete face or out of memory. */
QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new_segment(quorvane_cad_face* face, int id,
                                                              const double uv0[2],
                                                              const double uv1[2]);
/* An edge of the face through np uv points (xyz: np 3D points or NULL),
 * parametrised by cumulative uv chord length over [0, total]; evaluated
 * piecewise linearly, extrapolated outside the range; its support vertices
 * are the points. NULL for a NULL face or uv, np < 1, a discrete face or out
 * of memory. */
QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new_newton1(quorvane_cad_face* face, int id,
                                                              int np, const double* uv,
                                                              const double* xyz);
/* A wire of the cad through np 3D points, parametrised by cumulative chord
 * length; its support vertices are the points. NULL for a NULL cad or xyz,
 * np < 1 or out of memory. */
QUORVANE_API quorvane_cad_wire* quorvane_cad_wire_new_newton1(quorvane_cad* cad, int id, int np,
                                                              const double* xyz);

#ifdef __cplusplus
}
#endif

#endif
