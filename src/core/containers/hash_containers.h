// Chained hash containers over dense ids: sets, maps and multimaps in many key
// and value shapes, all sharing one layout. Entries are numbered from 1 (0 is
// "none"); every per-id array has one spare slot 0. Several callers walk these
// arrays directly, so the field order and the chain rules are part of the
// contract, not an implementation detail.
#pragma once

#include <cstdint>

#include "quorvane/types.h"

// ---- Stored key and value shapes -------------------------------------------
// Keys and values travel as pointers to their components (an int pair as two
// consecutive int32_t, a vector3 as three doubles); the arrays hold them in the
// following plain records.

struct int_pair_key {
    int32_t v[2];
};
struct int_triple_key {
    int32_t v[3];
};
struct vector3_key {
    double v[3];
};
// A 24-byte entry whose first two int32_t form an unordered pair key; the rest
// is the owner's payload.
struct entry24 {
    int32_t a;
    int32_t b;
    alignas(8) unsigned char payload[16];
};
// A 24-byte plain value, stored and copied whole.
struct rec24 {
    alignas(8) unsigned char bytes[24];
};

static_assert(sizeof(int_pair_key) == 8 && sizeof(int_triple_key) == 12);
static_assert(sizeof(vector3_key) == 24 && sizeof(entry24) == 24 && sizeof(rec24) == 24);

// ---- Layouts ---------------------------------------------------------------

struct hash_set {
    int32_t count;         // ids in use are 1..count
    int32_t capacity;      // entries the arrays hold without growing
    int32_t bucket_count;  // 0: no bucket array and no next links (a plain list)
    void* keys;            // capacity+1 keys of the set's shape; slot 0 unused
    int32_t* bucket_heads; // bucket_count first ids, 0 for an empty chain
    int32_t* next;         // capacity+1 links; next[0] == 0
};

struct hash_map {
    hash_set* keys;          // owned
    int32_t value_capacity;  // ids 1..value_capacity have a value slot
    void* values;            // value_capacity+1 values; values[id] belongs to key id
};

struct hash_multimap {
    hash_set* keys;           // owned
    int32_t row_capacity;     // keys that have a bucket row
    int32_t* rows;            // row_capacity x buckets_per_key value chain heads
    void* values;             // value_capacity+1 values, ids over all keys together
    int32_t* value_links;     // value_capacity+1 links; slot 0 is 0
    int32_t buckets_per_key;  // >= 1, fixed at creation
    int32_t value_count;
    int32_t value_capacity;
};

struct hash_multimap_cursor {
    hash_multimap* multimap;  // set by the user before the first seek
    uint32_t key_id;          // 0 when the sought key is absent
    uint32_t slot;            // row slots entered so far
    uint32_t current;         // value id last returned, 0 when none
};

// Typed views of the key and value arrays, for callers that walk them.
template <class T>
inline T* hash_set_keys(const hash_set* set) {
    return static_cast<T*>(set->keys);
}
template <class T>
inline T* hash_map_values(const hash_map* map) {
    return static_cast<T*>(map->values);
}
template <class T>
inline T* hash_multimap_values(const hash_multimap* multimap) {
    return static_cast<T*>(multimap->values);
}

// ---- Buckets ---------------------------------------------------------------
// Sums wrap in 32 bits and their magnitude is taken as an unsigned number, so
// negative or extreme keys always land inside the bucket array.

inline uint32_t hash_abs_u32(uint32_t wrapped_sum) {
    return static_cast<int32_t>(wrapped_sum) < 0 ? 0u - wrapped_sum : wrapped_sum;
}
inline uint32_t hash_sum_u32(const int32_t* v, int n) {
    uint32_t s = 0;
    for (int i = 0; i < n; ++i) s += static_cast<uint32_t>(v[i]);
    return s;
}

// floor(h) of the direction hash of a vector, modulo the bucket count; 0 for a
// zero or non-finite vector.
int32_t vector3_hash_bucket(int32_t bucket_count, const double v[3]);

// ---- Sets ------------------------------------------------------------------
// insert: find-or-insert, the key's id; 0 without bucket array or when the
// set cannot grow. resize: grows the bucket heads (only while empty) and the
// per-id arrays; 0 or -5. remove: 1, or 0 when absent; the last id moves into
// the freed one.

int32_t int_hash_set_insert(hash_set* set, const int32_t* key);
int32_t int_hash_set_find(const hash_set* set, const int32_t* key);
quorvane_status int_hash_set_resize(hash_set* set, int32_t bucket_count, int32_t capacity);

hash_set* int_pair_hash_set_new(int32_t bucket_count, int32_t capacity);
int32_t int_pair_hash_set_insert(hash_set* set, const int32_t* pair);
int32_t int_pair_hash_set_find(const hash_set* set, const int32_t* pair);
int32_t int_pair_hash_set_remove(hash_set* set, const int32_t* pair);
// Bucket (a+b) mod bucket count without the magnitude; for non-negative keys.
int32_t int_pair_hash_set_insert_nonneg(hash_set* set, const int32_t* pair);
quorvane_status int_pair_hash_set_resize(hash_set* set, int32_t bucket_count, int32_t capacity);

int32_t ordered_int_pair_hash_set_insert(hash_set* set, const int32_t* pair);
int32_t ordered_int_pair_hash_set_find(const hash_set* set, const int32_t* pair);
int32_t ordered_int_pair_hash_set_remove(hash_set* set, const int32_t* pair);

// Accepts a bucket count of 0 (a plain list filled by append); NULL only when
// memory runs out.
hash_set* int_triple_hash_set_new(int32_t bucket_count, int32_t capacity);
int32_t int_triple_hash_set_insert(hash_set* set, const int32_t* triple);
// Stores without search, at the head of its chain; 0 when it cannot grow.
int32_t int_triple_hash_set_append(hash_set* set, const int32_t* triple);
int32_t int_triple_hash_set_remove(hash_set* set, const int32_t* triple);
quorvane_status int_triple_hash_set_resize(hash_set* set, int32_t bucket_count, int32_t capacity);
// Unordered triple lookup on a bare set (the same walk as the multimap form).
int32_t int_triple_hash_set_find(const hash_set* set, const int32_t* triple);

int32_t ordered_int_triple_hash_set_insert(hash_set* set, const int32_t* triple);
int32_t ordered_int_triple_hash_set_find(const hash_set* set, const int32_t* triple);

int32_t vector3_hash_set_insert(hash_set* set, const double* vector);
int32_t vector3_hash_set_find(const hash_set* set, const double* vector);
quorvane_status entry24_hash_set_resize(hash_set* set, int32_t bucket_count, int32_t capacity);

// Releases the three arrays and the record of a bare set; NULL is ignored.
void hash_set_free(hash_set* set);

// ---- Maps ------------------------------------------------------------------
// Every shape has name##_hash_map_new(bucket count >= 1, capacity), NULL on
// failure, and name##_hash_map_resize(map, bucket count or 0, capacity or 0),
// 0 or -5. Columns: name, key traits, value traits (the traits belong to the
// implementation; they are only named here).
#define QUORVANE_HASH_MAP_SHAPES(X)                                  \
    X(int_to_int, hash_generic::int_key, int_value)                  \
    X(int_pair_to_int, pair_keys, int_value)                         \
    X(int_to_int_pair, hash_generic::int_key, hash_generic::plain_value<8>) \
    X(int_to_rec24, hash_generic::int_key, hash_generic::plain_value<24>)   \
    X(int_triple_to_int, triple_keys, int_value)                     \
    X(int_triple_to_rec24, triple_keys, hash_generic::plain_value<24>)      \
    X(vector3_to_int, hash_generic::vector3_key_traits, int_value)

#define QUORVANE_DECLARE_HASH_MAP(name, K, V)                                           \
    hash_map* name##_hash_map_new(int32_t bucket_count, int32_t capacity);             \
    quorvane_status name##_hash_map_resize(hash_map* map, int32_t bucket_count,        \
                                           int32_t capacity);
// int_to_int_hash_map_new/_resize, int_pair_to_int_hash_map_new/_resize, ...
QUORVANE_HASH_MAP_SHAPES(QUORVANE_DECLARE_HASH_MAP)
#undef QUORVANE_DECLARE_HASH_MAP

// The key's id with its value stored (overwritten when present); 0 on failure,
// the map then unchanged.
int32_t int_to_int_hash_map_set(hash_map* map, const int32_t* key, const int32_t* value);
int32_t* int_to_int_hash_map_find(hash_map* map, const int32_t* key);
// The freed id (the last key and its value now live there), 0 when absent.
int32_t int_pair_to_int_hash_map_remove(hash_map* map, const int32_t* pair);

// Key set, then values, then the header; NULL is ignored. Any shape.
void hash_map_free(hash_map* map);

// ---- Multimaps -------------------------------------------------------------
// Every shape has name##_hash_multimap_new(bucket count >= 1, key capacity,
// buckets per key >= 1, values per key), NULL on failure, and
// name##_hash_multimap_resize(multimap, bucket count or 0, key capacity or 0,
// value capacity or 0), 0 or -5. Shapes with insert_provided 1 also have
// name##_hash_multimap_insert(multimap, key, value): the value's id (found or
// new), 0 on failure with the multimap left as it was.
// Columns: name, key traits, value traits, insert_provided.
#define QUORVANE_HASH_MULTIMAP_SHAPES(X)                              \
    X(int_to_int, hash_generic::int_key, int_value, 1)                \
    X(int_to_int_pair, hash_generic::int_key, int_pair_value, 1)      \
    X(int_pair_to_int_pair, pair_keys, int_pair_value, 1)             \
    X(int_pair_to_int, pair_keys, int_value, 1)                       \
    X(int_triple_to_int, triple_keys, int_value, 1)                   \
    X(int_pair_to_int_triple, nonneg_pair_keys, int_triple_value, 1)  \
    X(int_triple_to_int_triple, triple_keys, int_triple_value, 1)    \
    X(int_to_int_quad, hash_generic::int_key, int_quad_value, 1)      \
    X(int_to_int_triple, hash_generic::int_key, int_triple_magnitude_value, 1)

#define QUORVANE_HASH_IF_1(...) __VA_ARGS__
#define QUORVANE_HASH_IF_0(...)
#define QUORVANE_DECLARE_HASH_MULTIMAP(name, K, V, insert_provided)                     \
    hash_multimap* name##_hash_multimap_new(int32_t bucket_count, int32_t key_capacity, \
                                            int32_t buckets_per_key,                    \
                                            int32_t values_per_key);                    \
    quorvane_status name##_hash_multimap_resize(hash_multimap* multimap,                \
                                                int32_t bucket_count,                   \
                                                int32_t key_capacity,                   \
                                                int32_t value_capacity);                \
    QUORVANE_HASH_IF_##insert_provided(int32_t name##_hash_multimap_insert(             \
        hash_multimap* multimap, const int32_t* key, const int32_t* value);)
// int_to_int_hash_multimap_new/_resize/_insert, ...
QUORVANE_HASH_MULTIMAP_SHAPES(QUORVANE_DECLARE_HASH_MULTIMAP)
#undef QUORVANE_DECLARE_HASH_MULTIMAP

hash_multimap* int_to_int_hash_multimap_clone(const hash_multimap* multimap);
int32_t int_pair_hash_multimap_cursor_seek(hash_multimap_cursor* cursor, const int32_t* key);
// The id of the key's k-th value (k from 1, cursor order) with *out at it; 0
// (out untouched) when the key has fewer values.
int32_t int_triple_to_int_hash_multimap_get_kth_value(hash_multimap* multimap, int32_t key_id,
                                                      int32_t k, int32_t** out);
// Unordered triple lookup in the key set of a map or multimap.
int32_t int_triple_hash_multimap_find_key(const hash_set* set, const int32_t* triple);
int32_t int_triple_hash_multimap_cursor_seek(hash_multimap_cursor* cursor, const int32_t* key);

// Walks the values of the key given to the last seek: the next value id, 0 at
// the end (and on every later call).
int32_t hash_multimap_cursor_next(hash_multimap_cursor* cursor);

// The id of an int key in a multimap's key set, 0 when absent.
int32_t int_hash_multimap_find_key(const hash_set* set, const int32_t* key);
// The id of the key's k-th value (k from 1: row slots in turn, each chain in
// link order), 0 when the key has fewer; and the number of its values.
int32_t hash_multimap_kth_value_id(const hash_multimap* multimap, int32_t key_id, int32_t k);
int32_t hash_multimap_key_value_count(const hash_multimap* multimap, int32_t key_id);

// Key set, rows, values, value links, then the header; NULL is ignored.
void hash_multimap_free(hash_multimap* multimap);
