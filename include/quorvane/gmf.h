/* Keyword (GMF) files: caller keywords written from the mesh writer callback. */
#ifndef QUORVANE_GMF_H
#define QUORVANE_GMF_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
