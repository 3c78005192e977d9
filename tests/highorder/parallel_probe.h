// Pool tests' helpers: a scoped pool, and platform services in which
// every block and every thread the pool takes is counted and the k-th
// allocation or thread start can be made to fail.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include "highorder/parallel/parallel.h"

namespace ptest {

// A pool stopped when it goes out of scope.
struct pool_deleter {
    void operator()(parallel_context* pool) const { parallel_stop(pool); }
};
using pool_ptr = std::unique_ptr<parallel_context, pool_deleter>;

struct probe_counters {
    std::atomic<int64_t> live{0};         // blocks allocated and not released
    std::atomic<int64_t> allocations{0};  // requests so far
    std::atomic<int64_t> fail_allocation_at{0};
    std::atomic<bool> fail_persistent{false};
    std::atomic<bool> allocation_failed{false};
    std::atomic<int64_t> starts{0};
    std::atomic<int64_t> fail_start_at{0};
    std::atomic<int64_t> alive{0};  // threads started and not yet ended
};

inline probe_counters& counters() {
    static probe_counters c;
    return c;
}

inline void* probe_allocate(size_t bytes) {
    probe_counters& c = counters();
    const int64_t n = ++c.allocations;
    const int64_t at = c.fail_allocation_at.load();
    if (at != 0 && (n == at || (c.fail_persistent && n > at))) {
        c.allocation_failed = true;
        return nullptr;
    }
    void* block = calloc(1, bytes == 0 ? 1 : bytes);
    if (block) ++c.live;
    return block;
}

inline void probe_release(void* block) {
    if (!block) return;
    --counters().live;
    free(block);
}

struct trampoline {
    void* (*routine)(void*);
    void* argument;
};

inline void* run_counted(void* data) {
    trampoline t = *static_cast<trampoline*>(data);
    delete static_cast<trampoline*>(data);
    void* result = t.routine(t.argument);
    --counters().alive;
    return result;
}

inline int probe_start(pthread_t* thread, const pthread_attr_t* attributes,
                       void* (*routine)(void*), void* argument) {
    probe_counters& c = counters();
    const int64_t k = ++c.starts;
    if (k == c.fail_start_at.load()) return EAGAIN;
    auto* t = new trampoline{routine, argument};
    ++c.alive;
    const int status = pthread_create(thread, attributes, run_counted, t);
    if (status != 0) {
        --c.alive;
        delete t;
    }
    return status;
}

inline const parallel_system probe_system = {probe_allocate, probe_release, probe_start};

// Installs the probe for the scope; counters start from zero.
class scoped_probe {
public:
    scoped_probe() {
        probe_counters& c = counters();
        c.live = 0;
        c.allocations = 0;
        c.fail_allocation_at = 0;
        c.fail_persistent = false;
        c.allocation_failed = false;
        c.starts = 0;
        c.fail_start_at = 0;
        c.alive = 0;
        parallel_set_system(&probe_system);
    }
    ~scoped_probe() { parallel_set_system(nullptr); }
    scoped_probe(const scoped_probe&) = delete;
    scoped_probe& operator=(const scoped_probe&) = delete;
};

// Detached task threads end a moment after their last count drops: waits
// (up to 5 s) until `expected` threads are alive.
inline bool threads_settle(int64_t expected = 0) {
    for (int i = 0; i < 5000 && counters().alive.load() != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return counters().alive.load() == expected;
}

// Runs attempt() with the k-th allocation from now failing (and, when
// persistent, every one after it), k = 1, 2, ... until a run needs fewer.
// attempt returns whether it reported success and must release what it
// made; every run must leave the live count where it was. With may_recover
// an operation that works around a failure may still succeed (attempt then
// checks the result itself).
template <class Attempt>
void sweep_allocations(Attempt&& attempt, bool persistent, bool may_recover = false) {
    probe_counters& c = counters();
    for (int64_t k = 1; k < 100000; ++k) {
        const int64_t live_before = c.live.load();
        const int64_t alive_before = c.alive.load();
        c.allocation_failed = false;
        c.fail_persistent = persistent;
        c.fail_allocation_at = c.allocations.load() + k;
        const bool ok = attempt();
        c.fail_allocation_at = 0;
        const bool failed = c.allocation_failed.load();
        ASSERT_TRUE(threads_settle(alive_before));
        EXPECT_EQ(c.live.load(), live_before) << "blocks leaked with allocation " << k << " failing";
        if (!failed) {
            EXPECT_TRUE(ok) << "failed with no allocation failing";
            return;
        }
        if (!may_recover) {
            EXPECT_FALSE(ok) << "claimed success with allocation " << k << " failing";
        }
        if (::testing::Test::HasFailure()) return;
    }
    ADD_FAILURE() << "sweep did not end";
}

template <class Attempt>
void sweep_allocations_both(Attempt&& attempt, bool may_recover = false) {
    sweep_allocations(attempt, false, may_recover);
    sweep_allocations(attempt, true, may_recover);
}

}  // namespace ptest
