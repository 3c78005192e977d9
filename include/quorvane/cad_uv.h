/* The uv-domain check of a cad face: whether a parameter point lies in the
 * region of the face's parameter plane that its edges enclose. */
#ifndef QUORVANE_CAD_UV_H
#define QUORVANE_CAD_UV_H

#include "quorvane/types.h"
#include "quorvane/cad.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes 1 to inside when uv lies in the face's trimmed domain, else 0; 0 on
 * success. The first check builds a triangulation of the domain from the
 * uv points of the edges' support vertices (ends joined by uv-extremity ids)
 * and keeps it in the face; later checks only locate points, so edges added
 * or changed afterwards are not seen. A face without edges has no point
 * inside. -1 for a NULL face, uv or inside, or a non-finite uv; a failed
 * build returns its status (-1, or -5 out of memory) and every later check
 * then returns -1. extra is not read. */
QUORVANE_API quorvane_status quorvane_cad_face_check_uv(quorvane_cad_face* face,
                                                        const double uv[2], double extra,
                                                        int* inside);

#ifdef __cplusplus
}
#endif

#endif
