// Named operations of the hash containers, each an instance of the generic
// set, map and multimap templates.
#include "core/containers/hash_containers.h"

#include <cmath>

#include "core/containers/hash_container_generic.h"

using namespace hash_generic;

namespace {

using int_value = int_tuple_value<1, true>;
using int_pair_value = int_tuple_value<2, true>;
// Triple values take their slot from the wrapped sum without the magnitude.
using int_triple_value = int_tuple_value<3, false>;
// Triple and quadruple values of the int-keyed periodicity maps: slot from the
// magnitude of the sum.
using int_triple_magnitude_value = int_tuple_value<3, true>;
using int_quad_value = int_tuple_value<4, true>;

using pair_keys = int_pair_key_traits<false>;
using nonneg_pair_keys = int_pair_key_traits<true>;
using triple_keys = int_triple_key_traits<false>;
using ordered_triple_keys = int_triple_key_traits<true>;

}  // namespace

// ---- vector3 bucket ----------------------------------------------------------

uint32_t hash_generic::vector3_bucket_number(const double* v) {
    // +0.0 and -0.0 compare equal, so they must hash alike: adding +0.0 turns
    // a negative zero into a positive one and leaves every other value alone.
    const double x = v[0] + 0.0, y = v[1] + 0.0, z = v[2] + 0.0;
    // The squared length of the vector. Finite components can still underflow to 0 or overflow to
    // infinity here, so the tests below look at n and at each component separately.
    const double n = (y * y + x * x) + z * z;
    // Written as !(n > 0.0) so that a NaN sum fails the test too. A zero or non-finite vector
    // leaves before the division and shares bucket 0.
    if (!(n > 0.0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return 0;
    // Worked example for (0, 1, 0): n = 1, s = 1, q = 0, theta = pi/2, t = 1, phi = pi/2, so h is
    // about 372.74 + 32580.00 + 0.5 = 32953.24 and the result is 32953. For (1, 0, 0) both angles
    // are 0 and h = 0.5 gives 0.
    const double s = 1.0 / n;
    double q = x * s;
    // s divides by the squared length, so a short vector can exceed the range: (0.5, 0, 0) has n =
    // 0.25 and q = 2. Outside [-1, 1] acos would return NaN.
    if (q > 1.0) q = 1.0;
    if (q < -1.0) q = -1.0;
    const double theta = std::acos(q);
    const double t = std::sin(theta);
    // Close to the x axis the sine of theta nearly vanishes and dividing by it would magnify
    // rounding noise, so phi is fixed at 0 there. The test also prevents a division by zero.
    const double phi = std::fabs(t) < 0.001 ? 0.0 : std::atan2(y * s / t, z * s / t);
    // phi can reach -pi, which contributes about -745 and outweighs a small theta term. The
    // magnitude keeps h non-negative, as the unsigned conversion below requires.
    const double h = std::fabs(phi * 237.29577951308232 + theta * 20741.0721837358 + 0.5);
    // A tiny but positive n makes s infinite and the angles NaN; converting
    // that to an integer would be undefined, so such vectors share bucket 0.
    if (!(h < 4294967296.0)) return 0;
    // h is now within [0, 2^32), so the conversion is defined.
    return static_cast<uint32_t>(std::floor(h));
}

int32_t vector3_hash_bucket(int32_t bucket_count, const double v[3]) {
    // A count of 0 would divide by zero, and a negative one would turn into a huge unsigned
    // divisor. For valid counts the remainder lies in 0..bucket_count-1, so it fits int32_t.
    if (bucket_count < 1) return 0;
    return static_cast<int32_t>(hash_generic::vector3_bucket_number(v) %
                                static_cast<uint32_t>(bucket_count));
}

// ---- Sets ----------------------------------------------------------------------

int32_t int_hash_set_insert(hash_set* set, const int32_t* key) {
    // A hash_set does not record its key shape. The caller must use functions of one key family on
    // a given set, because the traits named here decide how the untyped keys array is read.
    return set_ops<int_key>::insert(set, key);
}
int32_t int_hash_set_find(const hash_set* set, const int32_t* key) {
    return set_ops<int_key>::find(set, key);
}
quorvane_status int_hash_set_resize(hash_set* set, int32_t bucket_count, int32_t capacity) {
    return set_ops<int_key>::resize(set, bucket_count, capacity);
}

hash_set* int_pair_hash_set_new(int32_t bucket_count, int32_t capacity) {
    return set_new<pair_keys>(bucket_count, capacity);
}
int32_t int_pair_hash_set_insert(hash_set* set, const int32_t* pair) {
    return set_ops<pair_keys>::insert(set, pair);
}
int32_t int_pair_hash_set_find(const hash_set* set, const int32_t* pair) {
    return set_ops<pair_keys>::find(set, pair);
}
// Ids are not stable across a removal: with 5 keys, removing id 2 moves key 5 to id 2 and leaves
// ids 1..4. Data the caller indexes by id must be moved the same way.
int32_t int_pair_hash_set_remove(hash_set* set, const int32_t* pair) {
    return set_ops<pair_keys>::remove(set, pair) ? 1 : 0;
}
// May be mixed with the pair_keys functions only while a + b is non-negative and does not wrap:
// (3, 5) with 7 buckets gives 8 mod 7 = 1 either way. For a negative sum the bucket can differ,
// and a later find would search another chain.
int32_t int_pair_hash_set_insert_nonneg(hash_set* set, const int32_t* pair) {
    return set_ops<nonneg_pair_keys>::insert(set, pair);
}
quorvane_status int_pair_hash_set_resize(hash_set* set, int32_t bucket_count, int32_t capacity) {
    return set_ops<pair_keys>::resize(set, bucket_count, capacity);
}

// These three functions share one traits type that differs from pair_keys, so a set filled here
// must also be searched and reduced through them.
int32_t ordered_int_pair_hash_set_insert(hash_set* set, const int32_t* pair) {
    return set_ops<ordered_int_pair_key_traits>::insert(set, pair);
}
int32_t ordered_int_pair_hash_set_find(const hash_set* set, const int32_t* pair) {
    return set_ops<ordered_int_pair_key_traits>::find(set, pair);
}
int32_t ordered_int_pair_hash_set_remove(hash_set* set, const int32_t* pair) {
    return set_ops<ordered_int_pair_key_traits>::remove(set, pair) ? 1 : 0;
}

hash_set* int_triple_hash_set_new(int32_t bucket_count, int32_t capacity) {
    return set_new<triple_keys>(bucket_count, capacity);
}
int32_t int_triple_hash_set_insert(hash_set* set, const int32_t* triple) {
    return set_ops<triple_keys>::insert(set, triple);
}
// Because nothing is searched, appending the same triple twice gives it two ids. Use insert where
// keys must stay unique.
int32_t int_triple_hash_set_append(hash_set* set, const int32_t* triple) {
    return set_ops<triple_keys>::append(set, triple);
}
int32_t int_triple_hash_set_remove(hash_set* set, const int32_t* triple) {
    return set_ops<triple_keys>::remove(set, triple) ? 1 : 0;
}
quorvane_status int_triple_hash_set_resize(hash_set* set, int32_t bucket_count,
                                           int32_t capacity) {
    return set_ops<triple_keys>::resize(set, bucket_count, capacity);
}
int32_t int_triple_hash_set_find(const hash_set* set, const int32_t* triple) {
    return set_ops<triple_keys>::find(set, triple);
}
int32_t int_triple_hash_multimap_find_key(const hash_set* set, const int32_t* triple) {
    return set_ops<triple_keys>::find(set, triple);
}

int32_t ordered_int_triple_hash_set_insert(hash_set* set, const int32_t* triple) {
    return set_ops<ordered_triple_keys>::insert(set, triple);
}
int32_t ordered_int_triple_hash_set_find(const hash_set* set, const int32_t* triple) {
    return set_ops<ordered_triple_keys>::find(set, triple);
}

int32_t vector3_hash_set_insert(hash_set* set, const double* vector) {
    return set_ops<vector3_key_traits>::insert(set, vector);
}
int32_t vector3_hash_set_find(const hash_set* set, const double* vector) {
    return set_ops<vector3_key_traits>::find(set, vector);
}
// The traits must be those of the 24-byte entry, since the payload has to move along with the two
// key ints when the arrays grow.
quorvane_status entry24_hash_set_resize(hash_set* set, int32_t bucket_count, int32_t capacity) {
    return set_ops<entry24_key_traits>::resize(set, bucket_count, capacity);
}

// Meant for a set that stands alone. The key set of a map or multimap is released by its owner's
// free function, and releasing it here as well would free it twice.
void hash_set_free(hash_set* set) { set_free(set); }

// ---- Maps ------------------------------------------------------------------------

#define QUORVANE_DEFINE_HASH_MAP(name, K, V)                                                 \
    hash_map* name##_hash_map_new(int32_t bucket_count, int32_t capacity) {                 \
        return map_ops<K, V>::create(bucket_count, capacity);                               \
    }                                                                                        \
    quorvane_status name##_hash_map_resize(hash_map* map, int32_t bucket_count,             \
                                           int32_t capacity) {                              \
        return map_ops<K, V>::resize(map, bucket_count, capacity);                          \
    }
// Each row of the table yields a _new and a _resize function, and the header declares them from
// the same table. Short names such as pair_keys and int_value are resolved by the aliases at the
// top, so a row using a new alias needs it defined there.
QUORVANE_HASH_MAP_SHAPES(QUORVANE_DEFINE_HASH_MAP)
#undef QUORVANE_DEFINE_HASH_MAP

int32_t int_to_int_hash_map_set(hash_map* map, const int32_t* key, const int32_t* value) {
    return map_ops<int_key, int_value>::set(map, key, value);
}
int32_t* int_to_int_hash_map_find(hash_map* map, const int32_t* key) {
    // The values array is untyped, so this cast holds only for maps whose values are single ints.
    return static_cast<int32_t*>(map_ops<int_key, int_value>::find(map, key));
}
int32_t int_pair_to_int_hash_map_remove(hash_map* map, const int32_t* pair) {
    // Returns the freed id instead of a flag, so the caller can update parallel data: with 5 keys,
    // a result of 2 means that the former id 5 is now id 2.
    return map_ops<pair_keys, int_value>::remove(map, pair);
}

void hash_map_free(hash_map* map) {
    // Needed before the member reads below. The record itself goes last because it holds the
    // pointers to the other blocks.
    if (!map) return;
    set_free(map->keys);
    quorvane_free(map->values);
    quorvane_free(map);
}

// ---- Multimaps --------------------------------------------------------------------

#define QUORVANE_DEFINE_HASH_MULTIMAP(name, K, V, insert_provided)                           \
    hash_multimap* name##_hash_multimap_new(int32_t bucket_count, int32_t key_capacity,     \
                                            int32_t buckets_per_key,                        \
                                            int32_t values_per_key) {                       \
        return multimap_ops<K, V>::create(bucket_count, key_capacity, buckets_per_key,      \
                                          values_per_key);                                  \
    }                                                                                        \
    quorvane_status name##_hash_multimap_resize(hash_multimap* multimap,                    \
                                                int32_t bucket_count, int32_t key_capacity, \
                                                int32_t value_capacity) {                   \
        return multimap_ops<K, V>::resize(multimap, bucket_count, key_capacity,             \
                                          value_capacity);                                  \
    }                                                                                        \
    QUORVANE_HASH_IF_##insert_provided(                                                      \
        int32_t name##_hash_multimap_insert(hash_multimap* multimap, const int32_t* key,     \
                                            const int32_t* value) {                          \
            return multimap_ops<K, V>::insert(multimap, key, value);                         \
        })
// The last column is pasted into QUORVANE_HASH_IF_1 or _0, which keeps or drops the insert
// function. Note the differing units: _new takes values per key, while _resize takes a value
// capacity for all keys together.
QUORVANE_HASH_MULTIMAP_SHAPES(QUORVANE_DEFINE_HASH_MULTIMAP)
#undef QUORVANE_DEFINE_HASH_MULTIMAP

hash_multimap* int_to_int_hash_multimap_clone(const hash_multimap* multimap) {
    return multimap_ops<int_key, int_value>::clone(multimap);
}

int32_t int_triple_to_int_hash_multimap_get_kth_value(hash_multimap* multimap, int32_t key_id,
                                                      int32_t k, int32_t** out) {
    const int32_t id = multimap_layout::kth_value(multimap, key_id, k);
    // Value ids start at 1 and slot 0 is spare, so the id is added without subtracting 1. The
    // pointer leads into the values array itself and must be fetched again once that array has
    // grown.
    if (id) *out = static_cast<int32_t*>(multimap->values) + id;
    return id;
}

// Takes the multimap's keys member, not the multimap. The result is a key id, as the two functions
// below expect, and is numbered separately from value ids.
int32_t int_hash_multimap_find_key(const hash_set* set, const int32_t* key) {
    return set_ops<int_key>::find(set, key);
}
int32_t hash_multimap_kth_value_id(const hash_multimap* multimap, int32_t key_id, int32_t k) {
    // Needs no key or value traits, since rows and links hold plain ids. If a key's row has the
    // chains 7 -> 4 and 9, then k = 1, 2, 3 give 7, 4, 9 and k = 4 gives 0.
    return multimap_layout::kth_value(multimap, key_id, k);
}
int32_t hash_multimap_key_value_count(const hash_multimap* multimap, int32_t key_id) {
    return multimap_layout::key_value_count(multimap, key_id);
}

// The cursor's multimap field must be set beforehand, and the seek must precede
// hash_multimap_cursor_next. Hashing follows pair_keys, so for a multimap built with
// nonneg_pair_keys the pair's sum must be non-negative and must not wrap.
int32_t int_pair_hash_multimap_cursor_seek(hash_multimap_cursor* cursor, const int32_t* key) {
    return multimap_ops<pair_keys, int_value>::seek(cursor, key);
}
int32_t int_triple_hash_multimap_cursor_seek(hash_multimap_cursor* cursor, const int32_t* key) {
    return multimap_ops<triple_keys, int_value>::seek(cursor, key);
}

int32_t hash_multimap_cursor_next(hash_multimap_cursor* cursor) {
    // The position lives entirely in the cursor, as ids and a slot number, so several cursors can
    // walk one multimap independently.
    return multimap_layout::cursor_next(cursor);
}

void hash_multimap_free(hash_multimap* multimap) { multimap_layout::free_all(multimap); }
