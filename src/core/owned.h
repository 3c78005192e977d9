// Owning pointers over the allocation interface: every block the library
// takes from quorvane_malloc/_calloc goes back through quorvane_free, also on
// the early returns of a failing operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "quorvane_stubs.h"

namespace quorvane {

// count * size in bytes; false for a negative count or a product beyond size_t.
inline bool checked_bytes(int64_t count, size_t size, size_t* out) {
    if (count < 0) return false;
    const uint64_t n = static_cast<uint64_t>(count);
    if (size != 0 && n > SIZE_MAX / size) return false;
    *out = static_cast<size_t>(n * size);
    return true;
}

// Unique owner of a block (one T or an array of T) released with quorvane_free.
// T must be trivially destructible: no destructor runs on release.
template <class T>
class owned {
public:
    owned() = default;
    explicit owned(T* block) : block_(block) {}
    ~owned() { quorvane_free(block_); }
    owned(const owned&) = delete;
    owned& operator=(const owned&) = delete;
    owned(owned&& other) noexcept : block_(other.release()) {}
    owned& operator=(owned&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    T* get() const { return block_; }
    // Hands the block to the caller, who releases it from now on.
    T* release() { return std::exchange(block_, nullptr); }
    void reset(T* block = nullptr) {
        T* old = std::exchange(block_, block);
        quorvane_free(old);
    }
    explicit operator bool() const { return block_ != nullptr; }
    T& operator[](size_t i) const { return block_[i]; }
    T* operator->() const { return block_; }
    T& operator*() const { return *block_; }

private:
    T* block_ = nullptr;
};

// n zero-filled T; empty for a negative n, a size overflow or out of memory.
// n = 0 still gives a live block, so success is always a non-NULL pointer.
template <class T>
owned<T> allocate_array(int64_t n) {
    size_t bytes = 0;
    if (!checked_bytes(n, sizeof(T), &bytes)) return owned<T>();
    return owned<T>(static_cast<T*>(quorvane_calloc(n > 0 ? static_cast<uint64_t>(n) : 1, sizeof(T))));
}

}  // namespace quorvane
