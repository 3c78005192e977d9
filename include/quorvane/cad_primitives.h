/* Curves and surfaces built by the library itself: an edge curve given by
 * positions only (derivatives by finite differences), an edge or a face
 * evaluated through another under an axis-aligned affine map, a straight uv
 * segment, uv polyline edges and a 3D polyline wire. The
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
/* As quorvane_cad_edge_new_newton1, the points referencing the edges they
 * were made from: entities (np entries, NULL allowed) and params (np
 * parameters on them), each optional. The parameter does not advance where
 * the referenced edge changes. With both, the edge's original geometry at t
 * is the referenced edge of t's run at the interpolated parameter. */
QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new_newton1_with_ea(
    quorvane_cad_face* face, int id, int np, const double* uv, const double* xyz,
    quorvane_cad_edge* const* entities, const double* params);
/* An edge with the base edge's range whose uv curve is the base's under
 * u' = su u + ou, v' = sv v + ov (scale, offset); derivatives by the chain
 * rule. On a face, or standalone for a NULL face. NULL for a NULL base, a
 * discrete face or out of memory. The base stays evaluable while the edge or
 * a copy of it lives. */
QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new_afftrans(quorvane_cad_face* face,
                                                               quorvane_cad_edge* base, int id,
                                                               const double scale[2],
                                                               const double offset[2]);
/* A face whose surface at (u, v) is the base's at (u / su + ou, v / sv + ov);
 * range, periods (|s| times the base's) and, with copy_points non-zero, the
 * base's points are carried by u' = su (u - ou). In the cad, or standalone
 * for a NULL cad. unused is not read. NULL for a NULL base, a zero scale or
 * out of memory. */
QUORVANE_API quorvane_cad_face* quorvane_cad_face_new_pafftrans(
    quorvane_cad* cad, quorvane_cad_face* base, int id, const double scale[2],
    const double offset[2], void* unused, int copy_points);
/* A wire of the cad through np 3D points, parametrised by cumulative chord
 * length; its support vertices are the points. NULL for a NULL cad or xyz,
 * np < 1 or out of memory. */
QUORVANE_API quorvane_cad_wire* quorvane_cad_wire_new_newton1(quorvane_cad* cad, int id, int np,
                                                              const double* xyz);

#ifdef __cplusplus
}
#endif

#endif
