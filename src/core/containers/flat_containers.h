// Flat int containers: chained hash tables of int keys whose bucket array is
// sized once at creation. Keys pass by value, entries are numbered from 1 with
// a spare slot 0, and growth is by max(capacity / 3, 21) entries.
#pragma once

#include <cstdint>

struct flat_int_hash_set {
    int32_t capacity;
    int32_t count;          // ids in use are 1..count
    int32_t bucket_count;   // >= 1, fixed at creation
    int32_t* bucket_heads;  // first id of each chain, 0 when empty
    int32_t* next;          // capacity+1 links; next[0] == 0
    int32_t* keys;          // capacity+1 keys
};

struct flat_int_to_int_hash_map {
    int32_t capacity;
    int32_t count;
    int32_t bucket_count;
    int32_t* bucket_heads;
    int32_t* next;
    int32_t* keys;
    int32_t* values;  // capacity+1 values; values[id] belongs to key id
};

// NULL when the bucket count is below 1, the capacity is 0, or memory runs out.
flat_int_hash_set* flat_int_hash_set_new(int32_t bucket_count, int32_t capacity);
flat_int_to_int_hash_map* flat_int_to_int_hash_map_new(int32_t bucket_count, int32_t capacity);

// The capacity in force afterwards: the new one, or the old one on failure.
int32_t flat_int_hash_set_reserve(flat_int_hash_set* set, int32_t capacity);
int32_t flat_int_to_int_hash_map_reserve(flat_int_to_int_hash_map* map, int32_t capacity);

// The key's id, found or new (a present key of the map takes the new value);
// 0 when the container cannot grow.
int32_t flat_int_hash_set_insert(flat_int_hash_set* set, int32_t key);
int32_t flat_int_to_int_hash_map_insert(flat_int_to_int_hash_map* map, int32_t key,
                                        int32_t value);

// The key's id (the map writes its value), 0 when absent.
int32_t flat_int_hash_set_find(const flat_int_hash_set* set, int32_t key);
int32_t flat_int_to_int_hash_map_find(const flat_int_to_int_hash_map* map, int32_t key,
                                      int32_t* value);

// Arrays, then the header; NULL is ignored.
void flat_int_hash_set_free(flat_int_hash_set* set);
void flat_int_to_int_hash_map_free(flat_int_to_int_hash_map* map);
