// A typed face over the generic hash maps: one owner per map, keys given as
// their components and values read and written as the value type, so that a
// caller neither casts the arrays nor grows the value slots by hand.
#pragma once

#include <cstdint>

#include "core/containers/hash_containers.h"

namespace quorvane {

// A shape the face knows: the stored key record, its component type and
// the generic functions of the shape; values are int32_t.
template <class Key, class Component, hash_map* (*Make)(int32_t, int32_t),
          quorvane_status (*Resize)(hash_map*, int32_t, int32_t),
          int32_t (*Insert)(hash_set*, const Component*),
          int32_t (*Find)(const hash_set*, const Component*)>
struct hash_map_shape {
    using key_type = Key;
    using component = Component;
    using value_type = int32_t;
    static hash_map* make(int32_t buckets, int32_t capacity) { return Make(buckets, capacity); }
    static quorvane_status resize(hash_map* m, int32_t buckets, int32_t capacity) {
        return Resize(m, buckets, capacity);
    }
    static int32_t insert(hash_set* s, const Component* k) { return Insert(s, k); }
    static int32_t find(const hash_set* s, const Component* k) { return Find(s, k); }
};

using vector3_to_int_shape =
    hash_map_shape<vector3_key, double, vector3_to_int_hash_map_new, vector3_to_int_hash_map_resize,
                   vector3_hash_set_insert, vector3_hash_set_find>;
// Unordered pairs: (a, b) and (b, a) are one key.
using int_pair_to_int_shape =
    hash_map_shape<int_pair_key, int32_t, int_pair_to_int_hash_map_new,
                   int_pair_to_int_hash_map_resize, int_pair_hash_set_insert, int_pair_hash_set_find>;
// Unordered triples: any order of the same three ints is one key.
using int_triple_to_int_shape =
    hash_map_shape<int_triple_key, int32_t, int_triple_to_int_hash_map_new,
                   int_triple_to_int_hash_map_resize, int_triple_hash_set_insert,
                   int_triple_hash_set_find>;

// Owner of one map of a shape. Keys are numbered from 1 in insertion order
// (the generic containers' ids); a new key's value is 0.
template <class Shape>
class typed_hash_map {
public:
    using key_type = typename Shape::key_type;
    using component = typename Shape::component;
    using value_type = typename Shape::value_type;

    typed_hash_map() = default;
    ~typed_hash_map() { hash_map_free(map_); }
    typed_hash_map(const typed_hash_map&) = delete;
    typed_hash_map& operator=(const typed_hash_map&) = delete;

    // Makes the map (bucket count and capacity at least 1); false when
    // memory runs out. A map already made is kept.
    bool create(int32_t buckets, int32_t capacity) {
        if (!map_) map_ = Shape::make(buckets < 1 ? 1 : buckets, capacity < 1 ? 1 : capacity);
        return map_ != nullptr;
    }
    explicit operator bool() const { return map_ != nullptr; }

    // The key's id, 0 when absent (or the map not made).
    int32_t find(const component* key) const {
        if (!map_) return 0;
        const int32_t id = Shape::find(map_->keys, key);
        // A key whose value slot could not be grown is not usable.
        return id <= map_->value_capacity ? id : 0;
    }
    // The key's id, inserted when absent with value 0; 0 when memory runs
    // out: the map stays usable and find does not see the key (its record
    // may stay behind without a value, and a later insert completes it).
    int32_t insert(const component* key) {
        if (!map_) return 0;
        const int32_t id = Shape::insert(map_->keys, key);
        if (id == 0) return 0;
        if (id > map_->value_capacity && Shape::resize(map_, 0, map_->keys->capacity) != 0) return 0;
        return id;
    }
    // Value and key of an id from find or insert.
    value_type& value(int32_t id) { return hash_map_values<value_type>(map_)[id]; }
    const value_type& value(int32_t id) const { return hash_map_values<value_type>(map_)[id]; }
    const key_type& key(int32_t id) const { return hash_set_keys<key_type>(map_->keys)[id]; }
    // Keys with a value: ids 1..size().
    int32_t size() const {
        if (!map_) return 0;
        return map_->keys->count < map_->value_capacity ? map_->keys->count : map_->value_capacity;
    }

private:
    hash_map* map_ = nullptr;
};

}  // namespace quorvane
