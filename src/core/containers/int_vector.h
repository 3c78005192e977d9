// A growable 0-based array of ints.
#pragma once

#include <cstdint>

struct int_vector {
    int32_t capacity;  // slots allocated
    int32_t count;     // slots in use, 0..count-1
    int32_t* data;
};

// An empty vector with capacity zeroed slots; NULL for capacity 0 (a vector
// that could never grow) or when memory runs out.
int_vector* int_vector_new(int32_t capacity);
// Same capacity, count and contents; NULL on failure.
int_vector* int_vector_clone(const int_vector* vector);
// The new count, or 0 when the vector cannot grow (it doubles when full).
int32_t int_vector_push(int_vector* vector, int32_t value);
// The capacity in force afterwards; new slots are zeroed.
int32_t int_vector_reserve(int_vector* vector, int32_t capacity);
// Data, then the header; NULL is ignored.
void int_vector_free(int_vector* vector);
