// The one implementation behind every hash container shape: sets, maps and
// multimaps templated over key traits (bucket, match, storage) and value
// traits (slot within a key's row, equality). The named operations of
// hash_containers.h are thin instances of these.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/containers/hash_containers.h"
#include "quorvane_stubs.h"

namespace hash_generic {

// Ids are int32_t, so no capacity may exceed what an id can address.
constexpr int64_t kMaxCapacity = INT32_MAX;

// Reallocates *block to `slots` elements of `size` bytes (sizes in 64 bits);
// false, with the block untouched, when the request is impossible or fails.
inline bool realloc_slots(void** block, int64_t slots, uint64_t size) {
    // The quotient test rejects a product above half the 64-bit range before the multiplication
    // could wrap to a small size.
    if (slots < 0 || static_cast<uint64_t>(slots) > (UINT64_MAX >> 1) / size) return false;
    void* p = quorvane_realloc(*block, static_cast<uint64_t>(slots) * size);
    if (!p) return false;
    *block = p;
    return true;
}
template <class T>
inline bool realloc_array(T** block, int64_t slots) {
    // Goes through a local void* because a T* may not be accessed as a void*; the caller's pointer
    // is written only on success.
    void* p = *block;
    if (!realloc_slots(&p, slots, sizeof(T))) return false;
    *block = static_cast<T*>(p);
    return true;
}

// Growth step of the sets: max(capacity / 17, 21); -1 beyond an id's reach.
inline int64_t grown_set_capacity(int64_t capacity) {
    // Capacity 0 grows to 21 and 340 to 361; from 374 on the seventeenth is larger, so 374 grows
    // to 396.
    const int64_t step = capacity / 17 > 21 ? capacity / 17 : 21;
    return capacity + step > kMaxCapacity ? -1 : capacity + step;
}
// Growth step of multimap values: +11 below 55, else +capacity/5.
inline int64_t grown_value_capacity(int64_t capacity) {
    // From 0 the steps run 11, 22, 33, 44, 55, then 66, 79, 94: 55 + 55 / 5 is 66, so the two
    // rules meet without a jump.
    const int64_t next = capacity < 55 ? capacity + 11 : capacity + capacity / 5;
    return next > kMaxCapacity ? -1 : next;
}

// ---- Key traits --------------------------------------------------------------
// component: what callers pass a pointer to; stored: one slot of the keys array;
// bucket(): the number reduced modulo the bucket count.

struct int_key {
    using component = int32_t;
    using stored = int32_t;
    static uint32_t bucket(const int32_t* k) { return hash_abs_u32(static_cast<uint32_t>(k[0])); }
    static bool match(const stored& s, const int32_t* k) { return s == k[0]; }
    static void store(stored& s, const int32_t* k) { s = k[0]; }
    static const int32_t* view(const stored& s) { return &s; }
};

// The pair traits with an unordered match take their number from here, so it must not depend on
// the order of the two ints. Nonneg uses the sum as it is; the two variants may place one key in
// different buckets, so a container must be used with one variant throughout.
template <bool Nonneg>
struct pair_bucket {
    static uint32_t bucket(const int32_t* k) {
        const uint32_t s = hash_sum_u32(k, 2);
        return Nonneg ? s : hash_abs_u32(s);
    }
};

// {3, 7} and {7, 3} are one key; the stored pair keeps the order it was first inserted with, since
// an insert that finds a match returns without storing.
template <bool Nonneg = false>
struct int_pair_key_traits : pair_bucket<Nonneg> {
    using component = int32_t;
    using stored = int_pair_key;
    static bool match(const stored& s, const int32_t* k) {
        return (s.v[0] == k[0] && s.v[1] == k[1]) || (s.v[0] == k[1] && s.v[1] == k[0]);
    }
    static void store(stored& s, const int32_t* k) { s.v[0] = k[0], s.v[1] = k[1]; }
    static const int32_t* view(const stored& s) { return s.v; }
};

struct ordered_int_pair_key_traits : pair_bucket<false> {
    using component = int32_t;
    using stored = int_pair_key;
    static bool match(const stored& s, const int32_t* k) { return s.v[0] == k[0] && s.v[1] == k[1]; }
    static void store(stored& s, const int32_t* k) { s.v[0] = k[0], s.v[1] = k[1]; }
    static const int32_t* view(const stored& s) { return s.v; }
};

// Equal as multisets: one of the six orderings.
inline bool same_triple_multiset(const int32_t* s, const int32_t* k) {
    // Once one equal element is paired off, the remaining two decide, so a branch can return
    // without trying the others even with repeats: {1, 1, 2} against {1, 2, 1} pairs the first
    // ones, then {1, 2} with {2, 1}.
    if (s[0] == k[0]) return (s[1] == k[1] && s[2] == k[2]) || (s[1] == k[2] && s[2] == k[1]);
    if (s[0] == k[1]) return (s[1] == k[0] && s[2] == k[2]) || (s[1] == k[2] && s[2] == k[0]);
    if (s[0] == k[2]) return (s[1] == k[0] && s[2] == k[1]) || (s[1] == k[1] && s[2] == k[0]);
    return false;
}

// Ordered selects the comparison alone; the bucket number is shared, so in the unordered case it
// must come out equal for all six orderings.
template <bool Ordered>
struct int_triple_key_traits {
    using component = int32_t;
    using stored = int_triple_key;
    static uint32_t bucket(const int32_t* k) { return hash_abs_u32(hash_sum_u32(k, 3)); }
    static bool match(const stored& s, const int32_t* k) {
        if (Ordered) return s.v[0] == k[0] && s.v[1] == k[1] && s.v[2] == k[2];
        return same_triple_multiset(s.v, k);
    }
    static void store(stored& s, const int32_t* k) { s.v[0] = k[0], s.v[1] = k[1], s.v[2] = k[2]; }
    static const int32_t* view(const stored& s) { return s.v; }
};

// The direction hash before the remainder; shared with vector3_hash_bucket.
uint32_t vector3_bucket_number(const double* v);

struct vector3_key_traits {
    using component = double;
    using stored = vector3_key;
    static uint32_t bucket(const double* k) { return vector3_bucket_number(k); }
    // Exact comparison with no tolerance: a NaN component matches nothing, so such a key is never
    // found and each successful insert of it adds an entry; 0.0 and -0.0 compare equal.
    static bool match(const stored& s, const double* k) {
        return s.v[0] == k[0] && s.v[1] == k[1] && s.v[2] == k[2];
    }
    static void store(stored& s, const double* k) { s.v[0] = k[0], s.v[1] = k[1], s.v[2] = k[2]; }
    static const double* view(const stored& s) { return s.v; }
};

// 24-byte entries keyed by the unordered pair of their first two ints; the
// whole entry is stored. Their find-or-insert belongs to the entries' owner.
struct entry24_key_traits : pair_bucket<false> {
    using component = entry24;
    using stored = entry24;
    // Copies the two ints out so the pair hash can read them as an array; the other fields of the
    // entry take no part in the bucket or the match.
    static uint32_t bucket(const entry24* e) {
        const int32_t k[2] = {e->a, e->b};
        return pair_bucket<false>::bucket(k);
    }
    static bool match(const stored& s, const entry24* e) {
        return (s.a == e->a && s.b == e->b) || (s.a == e->b && s.b == e->a);
    }
    static void store(stored& s, const entry24* e) { s = *e; }
    static const entry24* view(const stored& s) { return &s; }
};

// ---- Value traits ------------------------------------------------------------

template <int N, bool Magnitude>
struct int_tuple_value {
    using stored = int32_t[N];
    // Numbers the slot within a key's row. Equal tuples give equal numbers, which lets an insert
    // search one chain of the row for a duplicate.
    static uint32_t slot_number(const int32_t* v) {
        const uint32_t s = hash_sum_u32(v, N);
        return Magnitude ? hash_abs_u32(s) : s;
    }
    static bool equal(const int32_t* a, const int32_t* b) {
        for (int i = 0; i < N; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    static constexpr uint64_t size = sizeof(int32_t) * N;
};

template <uint64_t Bytes>
struct plain_value {
    static constexpr uint64_t size = Bytes;
};

// ---- Sets ----------------------------------------------------------------------

template <class K>
struct set_ops {
    using C = typename K::component;
    using S = typename K::stored;

    static S* keys(const hash_set* s) { return static_cast<S*>(s->keys); }
    static int32_t bucket_of(const hash_set* s, const C* k) {
        return static_cast<int32_t>(K::bucket(k) % static_cast<uint32_t>(s->bucket_count));
    }

    // Zero for either argument leaves that part alone. A set with no buckets is a plain list: it
    // has keys but no chains, and takes entries through append. rehash is what spreads stored
    // entries over buckets.
    static quorvane_status resize(hash_set* s, int32_t bucket_count, int32_t capacity) {
        if (bucket_count != 0) {
            if (bucket_count < 0) return QUORVANE_STATUS_NO_MEMORY;
            const int32_t old = s->bucket_count;
            if (!realloc_array(&s->bucket_heads, bucket_count)) return QUORVANE_STATUS_NO_MEMORY;
            for (int32_t i = old; i < bucket_count; ++i) s->bucket_heads[i] = 0;
            // A list that gains buckets needs its links (zero: the old entries
            // stay on no chain, as entries are never rehashed).
            if (old == 0 && s->capacity > 0 && !s->next) {
                if (!realloc_array(&s->next, int64_t{s->capacity} + 1)) {
                    return QUORVANE_STATUS_NO_MEMORY;
                }
                std::memset(s->next, 0, (size_t(s->capacity) + 1) * sizeof(int32_t));
            }
            s->bucket_count = bucket_count;
        }
        // Resize only grows: a smaller request would cut off live entries.
        if (capacity != 0 && capacity > s->capacity) {
            // The typed copy is needed since the set holds its keys as void*. It is stored back at
            // once, because the old block is gone even if the links then fail to grow.
            S* k = keys(s);
            if (!realloc_array(&k, int64_t{capacity} + 1)) return QUORVANE_STATUS_NO_MEMORY;
            s->keys = k;
            if (s->bucket_count > 0) {
                if (!realloc_array(&s->next, int64_t{capacity} + 1)) return QUORVANE_STATUS_NO_MEMORY;
                s->next[0] = 0;
            }
            // Raised last: after a failure the larger keys array is simply unused space, and the
            // recorded capacity is still right for both arrays.
            s->capacity = capacity;
        }
        return QUORVANE_STATUS_OK;
    }

    // Room for one more entry; false with the set unchanged when it cannot grow.
    static bool make_room(hash_set* s) {
        // A set of capacity 0 goes to 21 on its first entry. The buckets are left alone, so bucket
        // numbers worked out before the call stay valid.
        if (s->count < s->capacity) return true;
        const int64_t grown = grown_set_capacity(s->capacity);
        return grown > 0 && resize(s, 0, static_cast<int32_t>(grown)) == QUORVANE_STATUS_OK;
    }

    static int32_t find(const hash_set* s, const C* k) {
        if (s->bucket_count <= 0) return 0;
        const S* stored = keys(s);
        for (int32_t id = s->bucket_heads[bucket_of(s, k)]; id; id = s->next[id])
            if (K::match(stored[id], k)) return id;
        return 0;
    }

    // Stores a key known to be absent at the tail of chain b; room is made.
    static int32_t link_new(hash_set* s, int32_t b, int32_t last, const C* k) {
        // Ids run from 1 to count without gaps, and id 0 marks both an empty bucket and the end of
        // a chain, which is why slot 0 of the arrays is never given to an entry.
        const int32_t id = s->count + 1;
        s->count = id;
        K::store(keys(s)[id], k);
        s->next[id] = 0;
        if (last)
            s->next[last] = id;
        else
            s->bucket_heads[b] = id;
        return id;
    }

    static int32_t insert(hash_set* s, const C* k) {
        if (s->bucket_count <= 0) return 0;
        const int32_t b = bucket_of(s, k);
        const S* stored = keys(s);
        int32_t last = 0;
        for (int32_t id = s->bucket_heads[b]; id; id = s->next[id]) {
            if (K::match(stored[id], k)) return id;
            last = id;
        }
        // Room is made only after the walk has missed, so inserting a present key never allocates.
        // make_room may move the keys and leave stored dangling; b and last are numbers, and
        // link_new fetches the array again.
        if (!make_room(s)) return 0;
        return link_new(s, b, last, k);
    }

    // Spreads the keys over a new bucket count (ids unchanged, each chain in
    // id order); false with the set unchanged when memory runs out.
    static bool rehash(hash_set* s, int32_t bucket_count) {
        if (bucket_count < 1 || s->capacity < 0) return false;
        // Taken before the old heads are released, so running out of memory here leaves the set
        // with its working chains.
        int32_t* heads = static_cast<int32_t*>(
            quorvane_calloc(static_cast<uint64_t>(bucket_count), sizeof(int32_t)));
        if (!heads) return false;
        if (s->count > 0 && !s->next) {
            if (!realloc_array(&s->next, int64_t{s->capacity} + 1)) {
                quorvane_free(heads);
                return false;
            }
            s->next[0] = 0;
        }
        quorvane_free(s->bucket_heads);
        s->bucket_heads = heads;
        s->bucket_count = bucket_count;
        const S* stored = keys(s);
        // Pushing ids from the last down leaves every chain in ascending order.
        for (int32_t id = s->count; id >= 1; --id) {
            // With ids 1, 2 and 3 in one bucket the pushes give 3, then 2, 3, then 1, 2, 3. view
            // turns the stored key back into the form bucket_of takes.
            const int32_t b = bucket_of(s, K::view(stored[id]));
            s->next[id] = heads[b];
            heads[b] = id;
        }
        return true;
    }

    // Adds without looking for the key, so duplicates are possible, and works on a set with no
    // buckets as well. The new entry goes to the head of its chain, so find then returns the
    // latest duplicate; after a rehash it returns the one with the lowest id.
    static int32_t append(hash_set* s, const C* k) {
        if (!make_room(s)) return 0;
        const int32_t id = s->count + 1;
        s->count = id;
        K::store(keys(s)[id], k);
        if (s->bucket_count > 0) {
            const int32_t b = bucket_of(s, k);
            s->next[id] = s->bucket_heads[b];
            s->bucket_heads[b] = id;
        }
        return id;
    }

    // Move-last removal: the last entry takes the freed id; returns that id, 0
    // when the key is absent.
    static int32_t remove(hash_set* s, const C* k) {
        if (s->bucket_count <= 0) return 0;
        S* stored = keys(s);
        const int32_t b = bucket_of(s, k);
        int32_t before = 0, r = s->bucket_heads[b];
        while (r && !K::match(stored[r], k)) before = r, r = s->next[r];
        if (!r) return 0;
        if (before)
            s->next[before] = s->next[r];
        else
            s->bucket_heads[b] = s->next[r];
        const int32_t last = s->count;
        if (r != last) {
            // Finds the link that leads to the last entry and points it at r. The loop has no end
            // test: it relies on the last entry being on the chain its key hashes to.
            const int32_t bl = bucket_of(s, K::view(stored[last]));
            int32_t p = 0;
            for (int32_t id = s->bucket_heads[bl]; id != last; id = s->next[id]) p = id;
            if (p)
                s->next[p] = r;
            else
                s->bucket_heads[bl] = r;
            // With 5 entries and id 2 removed, entry 5 is copied into slot 2 with its link, and
            // count drops to 4. An id held by a caller for the last entry is stale afterwards, and
            // arrays kept in parallel must make the same move, as map_ops::remove does.
            stored[r] = stored[last];
            s->next[r] = s->next[last];
        }
        s->count = last - 1;
        return r;
    }
};

// Releases the arrays and the record of a set; NULL is ignored.
inline void set_free(hash_set* s) {
    if (!s) return;
    quorvane_free(s->next);
    quorvane_free(s->keys);
    quorvane_free(s->bucket_heads);
    quorvane_free(s);
}

template <class K>
hash_set* set_new(int32_t bucket_count, int32_t capacity) {
    if (bucket_count < 0 || capacity < 0) return nullptr;
    auto* s = static_cast<hash_set*>(quorvane_calloc(1, sizeof(hash_set)));
    if (!s) return nullptr;
    if (set_ops<K>::resize(s, bucket_count, capacity) != QUORVANE_STATUS_OK) {
        set_free(s);
        return nullptr;
    }
    return s;
}

// ---- Maps ----------------------------------------------------------------------

template <class K, class V>
struct map_ops {
    using C = typename K::component;
    using SetOps = set_ops<K>;

    static unsigned char* value_at(const hash_map* m, int32_t id) {
        return static_cast<unsigned char*>(m->values) + uint64_t(id) * V::size;
    }

    static quorvane_status resize(hash_map* m, int32_t bucket_count, int32_t capacity) {
        if (capacity != 0) {
            // Values grow before keys, so if the second step fails the value array is merely
            // larger than needed.
            if (capacity > m->value_capacity) {
                if (!realloc_slots(&m->values, int64_t{capacity} + 1, V::size))
                    return QUORVANE_STATUS_NO_MEMORY;
                // Fresh slots start zeroed so a clone or a walk never reads garbage.
                const int64_t from = m->value_capacity > 0 ? int64_t{m->value_capacity} + 1 : 0;
                // An array of capacity 10 has 11 slots, so growing to 21 clears slots 11 to 21;
                // with no array yet, slot 0 is cleared too.
                std::memset(static_cast<unsigned char*>(m->values) + uint64_t(from) * V::size, 0,
                            uint64_t(int64_t{capacity} + 1 - from) * V::size);
                m->value_capacity = capacity;
            }
            if (SetOps::resize(m->keys, 0, capacity) != QUORVANE_STATUS_OK)
                return QUORVANE_STATUS_NO_MEMORY;
        }
        if (bucket_count != 0 && SetOps::resize(m->keys, bucket_count, 0) != QUORVANE_STATUS_OK)
            return QUORVANE_STATUS_NO_MEMORY;
        return QUORVANE_STATUS_OK;
    }

    static hash_map* create(int32_t bucket_count, int32_t capacity) {
        if (bucket_count < 1 || capacity < 0) return nullptr;
        auto* m = static_cast<hash_map*>(quorvane_calloc(1, sizeof(hash_map)));
        if (!m) return nullptr;
        m->keys = static_cast<hash_set*>(quorvane_calloc(1, sizeof(hash_set)));
        if (!m->keys || SetOps::resize(m->keys, bucket_count, capacity) != QUORVANE_STATUS_OK ||
            resize(m, 0, capacity) != QUORVANE_STATUS_OK) {
            hash_map_free(m);
            return nullptr;
        }
        return m;
    }

    // Value slots for every id the key set can hold.
    static bool cover_keys(hash_map* m) {
        // make_room grows the key set alone, so the values may lag behind and are brought up to
        // the same capacity here.
        return m->keys->capacity <= m->value_capacity ||
               resize(m, 0, m->keys->capacity) == QUORVANE_STATUS_OK;
    }

    // Grows before storing a new key, so a failure leaves the map as it was.
    static int32_t set(hash_map* m, const C* k, const void* value) {
        hash_set* s = m->keys;
        if (s->bucket_count <= 0) return 0;
        int32_t id = SetOps::find(s, k);
        if (!id) {
            if (!SetOps::make_room(s) || !cover_keys(m)) return 0;
            id = SetOps::insert(s, k);
            if (!id) return 0;
        } else if (id > m->value_capacity && !cover_keys(m)) {
            return 0;
        }
        std::memcpy(value_at(m, id), value, V::size);
        return id;
    }

    static void* find(const hash_map* m, const C* k) {
        // The pointer returned leads into the value array: a later set may move the array, and a
        // remove may overwrite the slot with the last entry's value.
        const int32_t id = SetOps::find(m->keys, k);
        return id && id <= m->value_capacity ? value_at(m, id) : nullptr;
    }

    static int32_t remove(hash_map* m, const C* k) {
        // Read before the removal lowers count, since the last value has to follow its key into
        // the freed slot. When r is the last id nothing moves.
        const int32_t last = m->keys->count;
        const int32_t r = SetOps::remove(m->keys, k);
        if (r && r != last && last <= m->value_capacity)
            std::memcpy(value_at(m, r), value_at(m, last), V::size);
        return r;
    }
};

// ---- Multimaps -------------------------------------------------------------------

// Layout-only operations (no key or value shape needed).
struct multimap_layout {
    static int32_t* row(const hash_multimap* mm, uint32_t key_id) {
        // Rows have no spare slot: with 4 buckets per key, key 1 starts at 0 and key 3 at 8. A key
        // id of 0 would point outside the array.
        return mm->rows + (uint64_t(key_id) - 1) * uint64_t(mm->buckets_per_key);
    }

    static quorvane_status grow_rows(hash_multimap* mm, int32_t key_capacity) {
        if (key_capacity <= mm->row_capacity) return QUORVANE_STATUS_OK;
        const int64_t bpk = mm->buckets_per_key;
        if (!realloc_array(&mm->rows, int64_t{key_capacity} * bpk)) return QUORVANE_STATUS_NO_MEMORY;
        // A zero head means an empty slot, so new rows must be cleared before a key can use them:
        // going from 10 to 21 rows of 4 clears ints 40 to 83.
        std::memset(mm->rows + int64_t{mm->row_capacity} * bpk, 0,
                    uint64_t(int64_t{key_capacity} - mm->row_capacity) * uint64_t(bpk) *
                        sizeof(int32_t));
        mm->row_capacity = key_capacity;
        return QUORVANE_STATUS_OK;
    }

    static quorvane_status grow_values(hash_multimap* mm, int32_t value_capacity,
                                       uint64_t value_size) {
        if (value_capacity <= mm->value_capacity) return QUORVANE_STATUS_OK;
        const int64_t slots = int64_t{value_capacity} + 1;
        if (!realloc_slots(&mm->values, slots, value_size)) return QUORVANE_STATUS_NO_MEMORY;
        const int64_t from = mm->value_capacity > 0 ? int64_t{mm->value_capacity} + 1 : 0;
        std::memset(static_cast<unsigned char*>(mm->values) + uint64_t(from) * value_size, 0,
                    uint64_t(slots - from) * value_size);
        // If this fails the values block is already larger but value_capacity is not, so the next
        // attempt resizes both arrays again.
        if (!realloc_array(&mm->value_links, slots)) return QUORVANE_STATUS_NO_MEMORY;
        std::memset(mm->value_links + from, 0, uint64_t(slots - from) * sizeof(int32_t));
        mm->value_capacity = value_capacity;
        return QUORVANE_STATUS_OK;
    }

    // Room for `extra` more values, growing by the multimap step (the capacity
    // reached is the one a run of single inserts would reach).
    static bool reserve_values(hash_multimap* mm, int64_t extra, uint64_t value_size) {
        const int64_t need = int64_t{mm->value_count} + extra;
        if (need <= mm->value_capacity) return true;
        // With 55 values in 55 slots, 30 more need 85, and the steps 66, 79, 94 stop at 94. A step
        // past the id range yields -1, which ends the loop and fails the call.
        int64_t c = mm->value_capacity;
        while (c >= 0 && c < need) c = grown_value_capacity(c);
        return c > 0 && grow_values(mm, static_cast<int32_t>(c), value_size) == QUORVANE_STATUS_OK;
    }

    static void free_all(hash_multimap* mm) {
        if (!mm) return;
        set_free(mm->keys);
        quorvane_free(mm->rows);
        quorvane_free(mm->values);
        quorvane_free(mm->value_links);
        quorvane_free(mm);
    }

    // Returns the next value id, or 0 at the end. It follows the chain of the current value first,
    // then opens the remaining slots of the row; slot counts those opened so far. With 3 slots
    // headed 5, 0, 2 and value 5 linked to 8, the calls give 5, 8, 2 and then 0 each time.
    static int32_t cursor_next(hash_multimap_cursor* c) {
        const hash_multimap* mm = c->multimap;
        if (c->current) {
            c->current = static_cast<uint32_t>(mm->value_links[c->current]);
            if (c->current) return static_cast<int32_t>(c->current);
        }
        if (!c->key_id) return 0;
        const int32_t* r = row(mm, c->key_id);
        while (c->slot < static_cast<uint32_t>(mm->buckets_per_key)) {
            c->slot += 1;
            c->current = static_cast<uint32_t>(r[c->slot - 1]);
            if (c->current) return static_cast<int32_t>(c->current);
        }
        return 0;
    }

    // k-th value of a key in cursor order; 0 when it has fewer.
    static int32_t kth_value(const hash_multimap* mm, int32_t key_id, int32_t k) {
        // k counts from 1. The id is checked against the rows as well as the keys, because the two
        // are grown separately.
        if (key_id < 1 || key_id > mm->row_capacity || key_id > mm->keys->count || k < 1) return 0;
        const int32_t* r = row(mm, static_cast<uint32_t>(key_id));
        int32_t n = 0;
        for (int32_t slot = 0; slot < mm->buckets_per_key; ++slot)
            for (int32_t id = r[slot]; id; id = mm->value_links[id])
                if (++n == k) return id;
        return 0;
    }
    static int32_t key_value_count(const hash_multimap* mm, int32_t key_id) {
        if (key_id < 1 || key_id > mm->row_capacity || key_id > mm->keys->count) return 0;
        const int32_t* r = row(mm, static_cast<uint32_t>(key_id));
        int32_t n = 0;
        for (int32_t slot = 0; slot < mm->buckets_per_key; ++slot)
            for (int32_t id = r[slot]; id; id = mm->value_links[id]) ++n;
        return n;
    }
};

template <class K, class V>
struct multimap_ops : multimap_layout {
    using C = typename K::component;
    using SetOps = set_ops<K>;

    static int32_t* value_at(const hash_multimap* mm, int32_t id) {
        return reinterpret_cast<int32_t*>(static_cast<unsigned char*>(mm->values) +
                                          uint64_t(id) * V::size);
    }

    static quorvane_status resize(hash_multimap* mm, int32_t bucket_count, int32_t key_capacity,
                                  int32_t value_capacity) {
        if (bucket_count != 0 && SetOps::resize(mm->keys, bucket_count, 0) != QUORVANE_STATUS_OK)
            return QUORVANE_STATUS_NO_MEMORY;
        if (key_capacity != 0) {
            if (SetOps::resize(mm->keys, 0, key_capacity) != QUORVANE_STATUS_OK ||
                grow_rows(mm, key_capacity) != QUORVANE_STATUS_OK)
                return QUORVANE_STATUS_NO_MEMORY;
        }
        if (value_capacity != 0 && grow_values(mm, value_capacity, V::size) != QUORVANE_STATUS_OK)
            return QUORVANE_STATUS_NO_MEMORY;
        return QUORVANE_STATUS_OK;
    }

    static hash_multimap* create(int32_t bucket_count, int32_t key_capacity,
                                 int32_t buckets_per_key, int32_t values_per_key) {
        if (bucket_count < 1 || buckets_per_key < 1 || key_capacity < 0 || values_per_key < 0)
            return nullptr;
        const int64_t value_capacity = int64_t{key_capacity} * values_per_key;
        // The product is formed in 64 bits: 100000 keys with 30000 values each would be
        // 3000000000, beyond an int32_t id, and is refused.
        if (value_capacity > kMaxCapacity) return nullptr;
        auto* mm = static_cast<hash_multimap*>(quorvane_calloc(1, sizeof(hash_multimap)));
        if (!mm) return nullptr;
        // Must be set before the resize below, because grow_rows multiplies by it.
        mm->buckets_per_key = buckets_per_key;
        mm->keys = static_cast<hash_set*>(quorvane_calloc(1, sizeof(hash_set)));
        if (!mm->keys || SetOps::resize(mm->keys, bucket_count, key_capacity) != QUORVANE_STATUS_OK ||
            resize(mm, 0, key_capacity, 0) != QUORVANE_STATUS_OK ||
            (value_capacity > 0 &&
             grow_values(mm, static_cast<int32_t>(value_capacity), V::size) != QUORVANE_STATUS_OK)) {
            free_all(mm);
            return nullptr;
        }
        return mm;
    }

    // Room for a new key (the key set's own step, rows up to its capacity).
    static bool reserve_key(hash_multimap* mm) {
        hash_set* s = mm->keys;
        if (!SetOps::make_room(s)) return false;
        // Rows are extended to the set's whole capacity, so further new keys up to it need no row
        // allocation.
        return s->count + 1 <= mm->row_capacity ||
               grow_rows(mm, s->capacity) == QUORVANE_STATUS_OK;
    }

    // Expects room to have been made. head points into the rows and last is the chain's tail, 0
    // when the chain is empty; linking behind it keeps insertion order within a slot.
    static void link_value(hash_multimap* mm, int32_t* head, int32_t last, const int32_t* value) {
        const int32_t id = mm->value_count + 1;
        mm->value_count = id;
        std::memcpy(value_at(mm, id), value, V::size);
        mm->value_links[id] = 0;
        if (last)
            mm->value_links[last] = id;
        else
            *head = id;
    }

    static int32_t* slot_head(const hash_multimap* mm, int32_t key_id, const int32_t* value) {
        const uint32_t slot = V::slot_number(value) % static_cast<uint32_t>(mm->buckets_per_key);
        return row(mm, static_cast<uint32_t>(key_id)) + slot;
    }

    // Every allocation happens before the first change, so a failure leaves
    // neither a new key without its value nor a half-linked value.
    static int32_t insert(hash_multimap* mm, const C* k, const int32_t* value) {
        int32_t key_id = SetOps::find(mm->keys, k);
        if (!key_id) {
            if (mm->keys->bucket_count <= 0 || !reserve_key(mm) ||
                !reserve_values(mm, 1, V::size))
                return 0;
            key_id = SetOps::insert(mm->keys, k);
            if (!key_id) return 0;
            link_value(mm, slot_head(mm, key_id, value), 0, value);
            return mm->value_count;
        }
        if (key_id > mm->row_capacity && grow_rows(mm, mm->keys->capacity) != QUORVANE_STATUS_OK)
            return 0;
        // Taken after grow_rows, which may move the rows and would leave an earlier pointer
        // dangling.
        int32_t* head = slot_head(mm, key_id, value);
        int32_t last = 0;
        for (int32_t id = *head; id; id = mm->value_links[id]) {
            // A value already stored for this key keeps its id and nothing is added; the same
            // value under another key is a separate entry.
            if (V::equal(value_at(mm, id), value)) return id;
            last = id;
        }
        if (!reserve_values(mm, 1, V::size)) return 0;  // rows stay where they are
        link_value(mm, head, last, value);
        return mm->value_count;
    }

    static int32_t seek(hash_multimap_cursor* c, const C* k) {
        // Positions the cursor before the first value rather than on it, so the value comes from
        // the next cursor_next; the 0 returned says nothing about whether the key was found.
        c->key_id = static_cast<uint32_t>(SetOps::find(c->multimap->keys, k));
        c->slot = 0;
        c->current = 0;
        return 0;
    }

    static hash_multimap* clone(const hash_multimap* src);
};

// Copies `bytes` from src into a fresh zeroed block; a NULL source stays NULL.
inline bool clone_block(void** dst, const void* src, uint64_t bytes) {
    if (!src) return true;
    *dst = quorvane_calloc(1, bytes ? bytes : 1);
    // At least one byte is requested above, so NULL here means a failed allocation even when bytes
    // is 0.
    if (!*dst) return false;
    if (bytes) std::memcpy(*dst, src, bytes);
    return true;
}

template <class K, class V>
hash_multimap* multimap_ops<K, V>::clone(const hash_multimap* src) {
    using S = typename K::stored;
    auto* mm = static_cast<hash_multimap*>(quorvane_calloc(1, sizeof(hash_multimap)));
    if (!mm) return nullptr;
    *mm = *src;
    // The struct copy brought counts and capacities but also the source's pointers; these are
    // cleared before the next allocation, so free_all on the failure path never releases the
    // source's arrays.
    mm->keys = nullptr;
    mm->rows = nullptr;
    mm->values = nullptr;
    mm->value_links = nullptr;
    const hash_set* ss = src->keys;
    auto* s = static_cast<hash_set*>(quorvane_calloc(1, sizeof(hash_set)));
    bool ok = s != nullptr;
    if (ok) {
        *s = *ss;
        s->keys = nullptr;
        s->bucket_heads = nullptr;
        s->next = nullptr;
        mm->keys = s;
        // Whole capacities are copied, spare slot 0 included, so ids and chains carry over
        // unchanged and need no rehash; rows have no spare slot and get no extra one.
        const uint64_t slots = uint64_t(ss->capacity) + 1;
        void* heads = nullptr;
        void* next = nullptr;
        void* rows = nullptr;
        void* links = nullptr;
        ok = clone_block(&s->keys, ss->keys, slots * sizeof(S)) &&
             clone_block(&next, ss->next, slots * sizeof(int32_t)) &&
             clone_block(&heads, ss->bucket_heads, uint64_t(ss->bucket_count) * sizeof(int32_t)) &&
             clone_block(&rows, src->rows,
                         uint64_t(src->row_capacity) * uint64_t(src->buckets_per_key) *
                             sizeof(int32_t)) &&
             clone_block(&mm->values, src->values, (uint64_t(src->value_capacity) + 1) * V::size) &&
             clone_block(&links, src->value_links,
                         (uint64_t(src->value_capacity) + 1) * sizeof(int32_t));
        // Stored even when a copy failed: the && chain stops at the first failure, and free_all
        // can release the finished blocks only through these fields.
        s->next = static_cast<int32_t*>(next);
        s->bucket_heads = static_cast<int32_t*>(heads);
        mm->rows = static_cast<int32_t*>(rows);
        mm->value_links = static_cast<int32_t*>(links);
    }
    if (!ok) {
        multimap_layout::free_all(mm);
        return nullptr;
    }
    return mm;
}

}  // namespace hash_generic
