#include "highorder/ho_heap.h"

#include <atomic>
#include <cstdlib>

#include "fault_injector.h"

namespace {

std::atomic<int64_t> g_live{0};
quorvane::fault_injector g_faults;

bool must_fail() { return g_faults.must_fail(); }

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

void ho_heap_fail_at(int64_t n, int persistent) { g_faults.arm(n, persistent); }

int ho_heap_failure_triggered() { return g_faults.triggered(); }

int64_t ho_heap_live_blocks() { return g_live.load(std::memory_order_relaxed); }
