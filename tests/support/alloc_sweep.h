// Allocation-failure sweep: runs an operation again and again with the n-th
// allocation request failing, n = 1, 2, ..., until a run needs no more than
// n - 1 requests. Every run must release what it made (live blocks back to
// where they were) and must not crash; the operation checks its own result.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "quorvane_stubs_test_hooks.h"

namespace qtest {

// The allocator a sweep drives: the allocation interface by default; a
// subsystem with a heap of its own hands its test hooks.
struct allocator_hooks {
    void (*fail_at)(int64_t n, int persistent);
    int (*failure_triggered)();
    int64_t (*live_blocks)();
};

inline allocator_hooks allocation_interface_hooks() {
    return {quorvane_stubs_fail_at, quorvane_stubs_failure_triggered, quorvane_stubs_live_blocks};
}

// attempt() runs the operation and returns whether it reported success.
// The sweep then asserts: a run whose injected failure fired must not claim
// success unless allow_success_after_failure; a run where nothing failed
// must succeed, and ends the sweep. Returns the number of runs.
template <class Attempt>
int alloc_failure_sweep_on(const allocator_hooks& hooks, Attempt&& attempt, bool persistent = false,
                           bool allow_success_after_failure = false, int max_runs = 200000) {
    for (int n = 1; n <= max_runs; ++n) {
        const int64_t live_before = hooks.live_blocks();
        hooks.fail_at(n, persistent ? 1 : 0);
        const bool ok = attempt();
        const bool hit = hooks.failure_triggered() != 0;
        hooks.fail_at(0, 0);
        EXPECT_EQ(hooks.live_blocks(), live_before)
            << "blocks leaked with allocation " << n << " failing";
        if (!hit) {
            EXPECT_TRUE(ok) << "operation failed with no allocation failing";
            return n;
        }
        if (!allow_success_after_failure) {
            EXPECT_FALSE(ok) << "operation claimed success with allocation " << n << " failing";
        }
        if (::testing::Test::HasFatalFailure()) return n;
    }
    ADD_FAILURE() << "sweep did not end";
    return max_runs;
}

template <class Attempt>
int alloc_failure_sweep(Attempt&& attempt, bool persistent = false,
                        bool allow_success_after_failure = false, int max_runs = 200000) {
    return alloc_failure_sweep_on(allocation_interface_hooks(), attempt, persistent,
                                  allow_success_after_failure, max_runs);
}

// Runs the sweep in both modes: a single failing request, and every request
// failing from the n-th on (which exercises the clean-up paths).
template <class Attempt>
void alloc_failure_sweep_both(Attempt&& attempt, bool allow_success_after_failure = false) {
    alloc_failure_sweep(attempt, false, allow_success_after_failure);
    alloc_failure_sweep(attempt, true, allow_success_after_failure);
}

}  // namespace qtest
