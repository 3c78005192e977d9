/* Test hooks of the allocation library: fault injection and block
 * accounting for the allocation-failure sweeps. Not installed: only the test
 * suite uses them. */
#ifndef QUORVANE_STUBS_TEST_HOOKS_H
#define QUORVANE_STUBS_TEST_HOOKS_H

#include "quorvane_stubs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* quorvane_stubs_fail_at(n, persistent): the n-th allocation request from
 * now on (n >= 1) returns NULL; with persistent != 0 every later one fails
 * too. n = 0 switches injection off. */
QUORVANE_STUBS_API void quorvane_stubs_fail_at(int64_t n, int persistent);
/* Whether an injected failure has been returned since the last fail_at. */
QUORVANE_STUBS_API int quorvane_stubs_failure_triggered(void);
/* Blocks obtained and not yet released. */
QUORVANE_STUBS_API int64_t quorvane_stubs_live_blocks(void);
/* Allocation requests (malloc, calloc, realloc) served or refused so far. */
QUORVANE_STUBS_API int64_t quorvane_stubs_request_count(void);

#ifdef __cplusplus
}
#endif

#endif
