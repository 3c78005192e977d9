// The standard heap of the high-order conversion: the conversion record, its
// loaders and the element library take every block through these four calls,
// so the test suite can make the n-th request fail and count live blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/owned.h"

void* ho_malloc(size_t size);
void* ho_calloc(size_t count, size_t size);
// A failed request leaves the old block as it was.
void* ho_realloc(void* block, size_t size);
void ho_free(void* block);

// Test hooks, as those of the allocation interface: the n-th request from now
// on fails (every later one too when persistent); n = 0 switches it off.
void ho_heap_fail_at(int64_t n, int persistent);
int ho_heap_failure_triggered();
int64_t ho_heap_live_blocks();

// count zero-filled T, or NULL (negative count, size overflow, no memory).
template <class T>
T* ho_alloc_zeroed(int64_t count) {
    size_t bytes = 0;
    if (!quorvane::checked_bytes(count, sizeof(T), &bytes)) return nullptr;
    return static_cast<T*>(ho_calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(T)));
}

// count T left uninitialised, or NULL.
template <class T>
T* ho_alloc(int64_t count) {
    size_t bytes = 0;
    if (!quorvane::checked_bytes(count, sizeof(T), &bytes)) return nullptr;
    return static_cast<T*>(ho_malloc(bytes == 0 ? 1 : bytes));
}

// Grows or shrinks *block to count T; false (block unchanged) on failure.
template <class T>
bool ho_resize(T** block, int64_t count) {
    size_t bytes = 0;
    if (!quorvane::checked_bytes(count, sizeof(T), &bytes)) return false;
    void* p = ho_realloc(*block, bytes == 0 ? 1 : bytes);
    if (!p) return false;
    *block = static_cast<T*>(p);
    return true;
}
