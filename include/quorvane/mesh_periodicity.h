/* Mesh tag systems, face periodicity, signature, generic buffers and required discretizations. */
#ifndef QUORVANE_MESH_PERIODICITY_H
#define QUORVANE_MESH_PERIODICITY_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
