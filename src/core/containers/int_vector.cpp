// Growable 0-based int array.
#include "core/containers/int_vector.h"

#include <cstring>

#include "core/containers/hash_container_generic.h"
#include "quorvane_stubs.h"

// The return value is the capacity in force, not a status: a refused or failed request gives back
// the old capacity, so callers compare the result with what they need.
int32_t int_vector_reserve(int_vector* vector, int32_t capacity) {
    // Never below the slots in use: push's full test relies on it.
    if (capacity < 0 || capacity < vector->count) return vector->capacity;
    if (!hash_generic::realloc_array(&vector->data, capacity)) return vector->capacity;
    // Just the added tail is cleared; growing from 4 to 8 zeroes slots 4 to 7 and keeps the values
    // before them.
    if (capacity > vector->capacity)
        std::memset(vector->data + vector->capacity, 0,
                    uint64_t(capacity - vector->capacity) * sizeof(int32_t));
    vector->capacity = capacity;
    return capacity;
}

int_vector* int_vector_new(int32_t capacity) {
    auto* v = static_cast<int_vector*>(quorvane_calloc(1, sizeof(int_vector)));
    if (!v) return nullptr;
    // The zeroed header has capacity 0, so a failed reserve reports 0 here, as does a request for
    // 0 slots.
    if (int_vector_reserve(v, capacity) <= 0) {
        int_vector_free(v);
        return nullptr;
    }
    return v;
}

int_vector* int_vector_clone(const int_vector* vector) {
    auto* v = static_cast<int_vector*>(quorvane_calloc(1, sizeof(int_vector)));
    if (!v) return nullptr;
    if (int_vector_reserve(v, vector->capacity) <= 0) {
        int_vector_free(v);
        return nullptr;
    }
    v->count = vector->count;
    if (vector->count > 0)
        std::memcpy(v->data, vector->data, uint64_t(vector->count) * sizeof(int32_t));
    return v;
}

int32_t int_vector_push(int_vector* vector, int32_t value) {
    if (vector->count >= vector->capacity) {
        // Doubled in 64 bits so that a large capacity cannot overflow before the limit test.
        const int64_t doubled = int64_t{vector->capacity} * 2;
        if (doubled > hash_generic::kMaxCapacity) return 0;
        // When full at 4, a failed reserve returns 4, which is not above count, so the push stops
        // before writing past the array.
        if (int_vector_reserve(vector, static_cast<int32_t>(doubled)) <= vector->count) return 0;
    }
    vector->data[vector->count] = value;
    vector->count += 1;
    return vector->count;
}

void int_vector_free(int_vector* vector) {
    if (!vector) return;
    quorvane_free(vector->data);
    quorvane_free(vector);
}
