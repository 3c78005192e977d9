/* Tag systems with composite tags. */
#ifndef QUORVANE_TAG_SYSTEM_H
#define QUORVANE_TAG_SYSTEM_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
