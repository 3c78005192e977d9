// Thin layer over the C heap with fault injection and live-block accounting
// for the allocation-failure sweeps of the test suite.
#include "quorvane_stubs_test_hooks.h"

#include <atomic>
#include <cstdlib>

#include "fault_injector.h"

namespace {

// No block can be larger than the largest pointer difference; such requests
// are refused here rather than handed to a heap that may abort on them.
constexpr uint64_t kMaxBlock = PTRDIFF_MAX;

std::atomic<int64_t> g_live{0};
quorvane::fault_injector g_faults;

bool must_fail() { return g_faults.must_fail(); }

}  // namespace

extern "C" {

void* quorvane_malloc(uint64_t size) {
    if (must_fail()) return nullptr;
    if (size > kMaxBlock) return nullptr;
    void* p = std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
    if (p) g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void* quorvane_calloc(uint64_t count, uint64_t size) {
    if (must_fail()) return nullptr;
    if (count != 0 && size > kMaxBlock / count) return nullptr;
    if (count == 0 || size == 0) {
        count = 1;
        size = 1;
    }
    void* p = std::calloc(static_cast<size_t>(count), static_cast<size_t>(size));
    if (p) g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void* quorvane_realloc(void* block, uint64_t size) {
    if (must_fail()) return nullptr;
    if (size > kMaxBlock) return nullptr;
    // A size of 0 keeps a one-byte block: the C library may free the block
    // and return NULL, which a caller would read as a failure and then use
    // or free the old pointer again.
    void* p = std::realloc(block, size == 0 ? 1 : static_cast<size_t>(size));
    if (p && !block) g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void quorvane_free(void* block) {
    if (!block) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

void quorvane_stubs_fail_at(int64_t n, int persistent) { g_faults.arm(n, persistent); }

int quorvane_stubs_failure_triggered(void) { return g_faults.triggered(); }

int64_t quorvane_stubs_live_blocks(void) { return g_live.load(std::memory_order_relaxed); }

int64_t quorvane_stubs_request_count(void) { return g_faults.requests(); }

}  // extern "C"
