/* The mesh object: callback slots, getters, setters and installers, and the in-memory store. */
#ifndef QUORVANE_MESH_H
#define QUORVANE_MESH_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
