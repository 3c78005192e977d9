// Flat int set and int-to-int map, one implementation over both layouts.
#include "core/containers/flat_containers.h"

#include <cstring>

#include "core/containers/hash_container_generic.h"
#include "quorvane_stubs.h"

namespace {

// True for a layout with a values array; it lets the shared code below drop the value steps at
// compile time for the set, whose struct has no such member.
template <class T>
constexpr bool has_values = requires(T t) {
    t.values;
};

// The remainder is taken unsigned and the count is at least 1, so the result lies in
// 0..bucket_count-1.
template <class T>
int32_t flat_bucket(const T* c, int32_t key) {
    return static_cast<int32_t>(hash_abs_u32(static_cast<uint32_t>(key)) %
                                static_cast<uint32_t>(c->bucket_count));
}

template <class T>
int32_t flat_reserve(T* c, int32_t capacity) {
    // Never below the entries in use: the insert's full test relies on it.
    if (capacity < 0 || capacity < c->count) return c->capacity;
    // Slot 0 is spare, hence one more than the capacity; the sum is done in 64 bits since
    // INT32_MAX + 1 would overflow an int32_t.
    const int64_t slots = int64_t{capacity} + 1;
    if (!hash_generic::realloc_array(&c->keys, slots)) return c->capacity;
    if constexpr (has_values<T>) {
        if (!hash_generic::realloc_array(&c->values, slots)) return c->capacity;
    }
    if (!hash_generic::realloc_array(&c->next, slots)) return c->capacity;
    c->next[0] = 0;
    // Set last, so when one array fails to grow the old capacity still holds for all of them.
    c->capacity = capacity;
    return capacity;
}

template <class T>
void flat_free(T* c) {
    if (!c) return;
    quorvane_free(c->keys);
    if constexpr (has_values<T>) quorvane_free(c->values);
    quorvane_free(c->next);
    quorvane_free(c->bucket_heads);
    quorvane_free(c);
}

template <class T>
T* flat_new(int32_t bucket_count, int32_t capacity) {
    if (bucket_count < 1) return nullptr;
    auto* c = static_cast<T*>(quorvane_calloc(1, sizeof(T)));
    if (!c) return nullptr;
    c->bucket_heads =
        static_cast<int32_t*>(quorvane_calloc(uint64_t(bucket_count), sizeof(int32_t)));
    if (!c->bucket_heads) {
        flat_free(c);
        return nullptr;
    }
    c->bucket_count = bucket_count;
    // Creation fails on a zero or negative capacity too: reserve then returns 0, as the zeroed
    // header has capacity 0.
    if (flat_reserve(c, capacity) <= 0) {
        flat_free(c);
        return nullptr;
    }
    return c;
}

template <class T>
int32_t flat_find(const T* c, int32_t key) {
    for (int32_t id = c->bucket_heads[flat_bucket(c, key)]; id; id = c->next[id])
        if (c->keys[id] == key) return id;
    return 0;
}

// Walks the chain for the key first, so a duplicate costs no memory and keeps its id; a new key is
// linked at the tail and takes the next id in sequence.
template <class T>
int32_t flat_insert(T* c, int32_t key, int32_t value) {
    const int32_t b = flat_bucket(c, key);
    int32_t last = 0;
    for (int32_t id = c->bucket_heads[b]; id; id = c->next[id]) {
        if (c->keys[id] == key) {
            if constexpr (has_values<T>) c->values[id] = value;
            return id;
        }
        last = id;
    }
    if (c->count >= c->capacity) {
        // Growth is by a third but at least 21: capacity 30 becomes 51, and 90 becomes 120.
        const int64_t step = c->capacity / 3 > 21 ? c->capacity / 3 : 21;
        const int64_t grown = int64_t{c->capacity} + step;
        if (grown > hash_generic::kMaxCapacity) return 0;
        // A failed reserve returns the old capacity, which is no more than count here. b and last
        // are indices, so they stay good when the arrays move.
        if (flat_reserve(c, static_cast<int32_t>(grown)) <= c->count) return 0;
    }
    const int32_t id = c->count + 1;
    c->count = id;
    c->keys[id] = key;
    if constexpr (has_values<T>) c->values[id] = value;
    c->next[id] = 0;
    if (last)
        c->next[last] = id;
    else
        c->bucket_heads[b] = id;
    return id;
}

}  // namespace

flat_int_hash_set* flat_int_hash_set_new(int32_t bucket_count, int32_t capacity) {
    return flat_new<flat_int_hash_set>(bucket_count, capacity);
}
flat_int_to_int_hash_map* flat_int_to_int_hash_map_new(int32_t bucket_count, int32_t capacity) {
    return flat_new<flat_int_to_int_hash_map>(bucket_count, capacity);
}
int32_t flat_int_hash_set_reserve(flat_int_hash_set* set, int32_t capacity) {
    return flat_reserve(set, capacity);
}
int32_t flat_int_to_int_hash_map_reserve(flat_int_to_int_hash_map* map, int32_t capacity) {
    return flat_reserve(map, capacity);
}
int32_t flat_int_hash_set_insert(flat_int_hash_set* set, int32_t key) {
    return flat_insert(set, key, 0);
}
int32_t flat_int_to_int_hash_map_insert(flat_int_to_int_hash_map* map, int32_t key, int32_t value) {
    return flat_insert(map, key, value);
}
int32_t flat_int_hash_set_find(const flat_int_hash_set* set, int32_t key) {
    return flat_find(set, key);
}
int32_t flat_int_to_int_hash_map_find(const flat_int_to_int_hash_map* map, int32_t key,
                                      int32_t* value) {
    // Leaves *value untouched when the key is absent, so callers must test the returned id.
    const int32_t id = flat_find(map, key);
    if (id) *value = map->values[id];
    return id;
}
void flat_int_hash_set_free(flat_int_hash_set* set) { flat_free(set); }
void flat_int_to_int_hash_map_free(flat_int_to_int_hash_map* map) { flat_free(map); }
