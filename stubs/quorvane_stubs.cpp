// Thin layer over the C heap with fault injection and live-block accounting
// for the allocation-failure sweeps of the test suite.
#include "quorvane_stubs_test_hooks.h"

#include <atomic>
#include <cstdlib>

namespace {

// No block can be larger than the largest pointer difference; such requests
// are refused here rather than handed to a heap that may abort on them.
constexpr uint64_t kMaxBlock = PTRDIFF_MAX;

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_requests{0};
std::atomic<int64_t> g_fail_at{0};     // absolute request number that fails; 0: off
std::atomic<int> g_persistent{0};
std::atomic<int> g_triggered{0};

// Counts a request and tells whether it must fail.
bool must_fail() {
    const int64_t n = g_requests.fetch_add(1, std::memory_order_relaxed) + 1;
    const int64_t at = g_fail_at.load(std::memory_order_relaxed);
    if (at == 0) return false;
    if (n == at || (n > at && g_persistent.load(std::memory_order_relaxed))) {
        g_triggered.store(1, std::memory_order_relaxed);
        return true;
    }
    return false;
}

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

void quorvane_stubs_fail_at(int64_t n, int persistent) {
    g_triggered.store(0, std::memory_order_relaxed);
    g_persistent.store(persistent ? 1 : 0, std::memory_order_relaxed);
    if (n <= 0) {
        g_fail_at.store(0, std::memory_order_relaxed);
        return;
    }
    g_fail_at.store(g_requests.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

int quorvane_stubs_failure_triggered(void) { return g_triggered.load(std::memory_order_relaxed); }

int64_t quorvane_stubs_live_blocks(void) { return g_live.load(std::memory_order_relaxed); }

int64_t quorvane_stubs_request_count(void) { return g_requests.load(std::memory_order_relaxed); }

}  // extern "C"
