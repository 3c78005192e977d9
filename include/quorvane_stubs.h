/* Allocation interface shared by the quorvane core and its callers.
 * Same meaning as the standard functions of the same names, with two
 * guarantees the core relies on: a failed realloc leaves the old block
 * untouched, and a size of 0 never frees a block nor returns NULL. A block
 * larger than PTRDIFF_MAX bytes is refused with NULL. */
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

/* A new block of size bytes, or NULL when memory runs out. */
QUORVANE_STUBS_API void* quorvane_malloc(uint64_t size);
/* A new block of count x size bytes, all zero; NULL when memory runs out or
 * the product overflows. */
QUORVANE_STUBS_API void* quorvane_calloc(uint64_t count, uint64_t size);
/* The block resized to size bytes, its contents kept up to the smaller size
 * (a NULL block allocates a new one); NULL when memory runs out, and the old
 * block then stays valid and unchanged. */
QUORVANE_STUBS_API void* quorvane_realloc(void* block, uint64_t size);
/* Releases a block obtained from this interface; NULL does nothing. */
QUORVANE_STUBS_API void quorvane_free(void* block);

#ifdef __cplusplus
}
#endif

#endif
