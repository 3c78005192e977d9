#include "highorder/ho_heap.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_requests{0};
std::atomic<int64_t> g_fail_at{0};  // absolute request number that fails; 0: off
std::atomic<int> g_persistent{0};
std::atomic<int> g_triggered{0};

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

void* ho_malloc(size_t size) {
    if (must_fail()) return nullptr;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p) g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void* ho_calloc(size_t count, size_t size) {
    if (must_fail()) return nullptr;
    if (count == 0 || size == 0) count = size = 1;
    void* p = std::calloc(count, size);
    if (p) g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void* ho_realloc(void* block, size_t size) {
    if (must_fail()) return nullptr;
    // Never a size of 0: the C library may then free the block and return
    // NULL, which reads as a failure with the old block still in use.
    void* p = std::realloc(block, size == 0 ? 1 : size);
    if (p && !block) g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void ho_free(void* block) {
    if (!block) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

void ho_heap_fail_at(int64_t n, int persistent) {
    g_triggered.store(0, std::memory_order_relaxed);
    g_persistent.store(persistent ? 1 : 0, std::memory_order_relaxed);
    g_fail_at.store(n <= 0 ? 0 : g_requests.load(std::memory_order_relaxed) + n,
                    std::memory_order_relaxed);
}

int ho_heap_failure_triggered() { return g_triggered.load(std::memory_order_relaxed); }

int64_t ho_heap_live_blocks() { return g_live.load(std::memory_order_relaxed); }
