// Fault injection shared by the allocators the test suite drives: counts
// allocation requests and tells when the armed one, or with persistence every
// later one, must fail.
#pragma once

#include <atomic>
#include <cstdint>

namespace quorvane {

class fault_injector {
public:
    // Counts a request; true when it must fail.
    bool must_fail() {
        const int64_t n = requests_.fetch_add(1, std::memory_order_relaxed) + 1;
        const int64_t at = fail_at_.load(std::memory_order_relaxed);
        if (at == 0) return false;
        if (n == at || (n > at && persistent_.load(std::memory_order_relaxed))) {
            triggered_.store(1, std::memory_order_relaxed);
            return true;
        }
        return false;
    }

    // The n-th request from now on fails (n >= 1); n <= 0 switches it off.
    void arm(int64_t n, int persistent) {
        triggered_.store(0, std::memory_order_relaxed);
        persistent_.store(persistent ? 1 : 0, std::memory_order_relaxed);
        fail_at_.store(n <= 0 ? 0 : requests_.load(std::memory_order_relaxed) + n,
                       std::memory_order_relaxed);
    }

    int triggered() const { return triggered_.load(std::memory_order_relaxed); }
    int64_t requests() const { return requests_.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> requests_{0};
    std::atomic<int64_t> fail_at_{0};  // absolute request number that fails; 0: off
    std::atomic<int> persistent_{0};
    std::atomic<int> triggered_{0};
};

}  // namespace quorvane
