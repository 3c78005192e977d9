/* Reading and writing .mesh/.meshb files. */
#ifndef QUORVANE_MESH_FILES_H
#define QUORVANE_MESH_FILES_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
