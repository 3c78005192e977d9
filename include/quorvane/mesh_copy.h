/* Mesh copies and the tetrahedral grid. */
#ifndef QUORVANE_MESH_COPY_H
#define QUORVANE_MESH_COPY_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
