/* Allocation interface shared by the quorvane core and its callers.
 * Same meaning as the standard functions of the same names, with two
 * guarantees the core relies on: a failed realloc leaves the old block
 * untouched, and a size of 0 never frees a block nor returns NULL. */
#ifndef QUORVANE_STUBS_H
#define QUORVANE_STUBS_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  define QUORVANE_STUBS_API __declspec(dllexport)
#else
#  define QUORVANE_STUBS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

QUORVANE_STUBS_API void* quorvane_malloc(uint64_t size);
QUORVANE_STUBS_API void* quorvane_calloc(uint64_t count, uint64_t size);
QUORVANE_STUBS_API void* quorvane_realloc(void* block, uint64_t size);
QUORVANE_STUBS_API void quorvane_free(void* block);

/* Test hooks: fault injection and block accounting.
 * quorvane_stubs_fail_at(n, persistent): the n-th allocation request from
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
