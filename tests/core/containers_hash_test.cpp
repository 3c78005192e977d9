// Hash containers: ids, growth, chain order, cursors and failure behaviour,
// checked against simple std models.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "core/containers/hash_containers.h"
#include "quorvane_stubs_test_hooks.h"
#include "support/alloc_sweep.h"

namespace {

// Every id 1..count lies on exactly one chain, on the chain of its own bucket.
template <class Bucket>
void expect_chains_sound(const hash_set* s, Bucket bucket_of_id) {
    // A failed ASSERT returns from this helper only. The calling test runs on, so a caller must
    // not rely on a sound set after this call.
    ASSERT_LE(s->count, s->capacity);
    // A set without buckets is a plain list. Its next array is null, so the chain checks below
    // would read through a null pointer.
    if (s->bucket_count == 0) return;
    // Id 0 marks the end of a chain, so entry 0 of next belongs to no key and has to stay 0.
    EXPECT_EQ(s->next[0], 0);
    std::vector<int> seen(size_t(s->count) + 1, 0);
    for (int b = 0; b < s->bucket_count; ++b) {
        // The range checks come first because id is about to index seen, which has count + 1
        // entries. The repeat check also ends the walk on a circular chain: the first id met twice
        // fails the ASSERT and leaves the loop.
        for (int id = s->bucket_heads[b]; id; id = s->next[id]) {
            ASSERT_GE(id, 1);
            ASSERT_LE(id, s->count);
            ASSERT_EQ(seen[id], 0) << "id " << id << " on two chains";
            seen[id] = 1;
            EXPECT_EQ(bucket_of_id(id), b) << "id " << id << " on a foreign chain";
        }
    }
    // The walk above only proves that linked ids are right. This pass finds ids that were counted
    // but hang on no chain, which a lookup could never reach.
    for (int id = 1; id <= s->count; ++id) EXPECT_EQ(seen[id], 1) << "id " << id << " unlinked";
}

// The cast keeps the low 32 bits, and negation is done in unsigned arithmetic, so no input
// overflows. For -2 the result is 2. For INT_MAX + 1 the low bits are 2147483648, which reads as
// INT_MIN, and 0u - u gives 2147483648 again, a value abs() could not return as an int.
uint32_t mag(int64_t sum) {  // magnitude of the 32-bit wrapped sum
    const uint32_t u = static_cast<uint32_t>(sum);
    return static_cast<int32_t>(u) < 0 ? 0u - u : u;
}

hash_set* new_int_pair_set(int buckets, int capacity) {
    return int_pair_hash_set_new(buckets, capacity);
}

// ---- differential tests over random insert/remove runs ------------------------

struct pair_shape {
    // When true, {3, 5} and {5, 3} are different keys; when false they are one. The set itself is
    // built the same way in both cases, so only the choice of insert, find and remove functions
    // makes the difference, and one run must stay with one choice.
    bool ordered;
    // Gives the one form that all equal keys share, for use as the std::map key. Unordered {5, 3}
    // becomes {3, 5}; ordered pairs come back unchanged.
    std::array<int, 2> canonical(const int* k) const {
        if (ordered || k[0] <= k[1]) return {k[0], k[1]};
        return {k[1], k[0]};
    }
    int insert(hash_set* s, const int* k) const {
        return ordered ? ordered_int_pair_hash_set_insert(s, k) : int_pair_hash_set_insert(s, k);
    }
    int find(hash_set* s, const int* k) const {
        return ordered ? ordered_int_pair_hash_set_find(s, k) : int_pair_hash_set_find(s, k);
    }
    int remove(hash_set* s, const int* k) const {
        return ordered ? ordered_int_pair_hash_set_remove(s, k) : int_pair_hash_set_remove(s, k);
    }
};

// The model keeps keys by id and applies the move-last rule itself.
void run_pair_differential(pair_shape shape, unsigned seed, const std::vector<int>& values) {
    // Starting at capacity 0 makes the run go through growth as well as plain inserts and
    // removals.
    hash_set* s = new_int_pair_set(13, 0);
    ASSERT_NE(s, nullptr);
    // Element 0 is a dummy, so the index equals the id and by_id.size() is the id the next new key
    // must get.
    std::vector<std::array<int, 2>> by_id(1);
    std::map<std::array<int, 2>, int> ids;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> pick(0, values.size() - 1);
    for (int step = 0; step < 4000; ++step) {
        int k[2] = {values[pick(rng)], values[pick(rng)]};
        if ((rng() & 1) && step % 7 != 0) std::swap(k[0], k[1]);
        const auto c = shape.canonical(k);
        // Looked up before the container is touched, so the iterator tells whether the key was
        // present before this step.
        auto it = ids.find(c);
        if (rng() % 3 == 0) {
            const int removed = shape.remove(s, k);
            if (it == ids.end()) {
                ASSERT_EQ(removed, 0);
            } else {
                ASSERT_EQ(removed, 1);
                // Both ids are read before the erase, which invalidates the iterator. With ids 1,
                // 2, 3 and r = 1, the key of id 3 takes over id 1 and its map entry is changed to
                // 1. If r is already the last id, there is nothing to move and only the pop
                // remains.
                const int r = it->second, last = int(by_id.size()) - 1;
                ids.erase(it);
                if (r != last) {
                    by_id[r] = by_id[last];
                    ids[shape.canonical(by_id[r].data())] = r;
                }
                by_id.pop_back();
            }
        } else {
            const int id = shape.insert(s, k);
            if (it == ids.end()) {
                ASSERT_EQ(id, int(by_id.size()));
                // Stores the key as it was passed, not its canonical form. That is why both sides
                // go through canonical() in the final comparison.
                by_id.push_back({k[0], k[1]});
                ids[c] = id;
            } else {
                ASSERT_EQ(id, it->second);
            }
        }
        ASSERT_EQ(s->count, int(by_id.size()) - 1);
    }
    const auto* keys = hash_set_keys<int_pair_key>(s);
    for (int id = 1; id <= s->count; ++id) {
        EXPECT_EQ(shape.canonical(keys[id].v), shape.canonical(by_id[id].data()));
        EXPECT_EQ(shape.find(s, by_id[id].data()), id);
    }
    // The ordered set hashes by the sum too, so {3, 5} and {5, 3} share a chain and only the key
    // comparison separates them. Widening to 64 bits before adding avoids signed overflow for the
    // extreme values; mag() then wraps the sum to 32 bits.
    expect_chains_sound(s, [&](int id) {
        return int(mag(int64_t(keys[id].v[0]) + keys[id].v[1]) % uint32_t(s->bucket_count));
    });
    hash_set_free(s);
}

TEST(HashSetDifferential, PairSetsFollowTheModelWithMoveLastRemoval) {
    // Nine values give 81 ordered or 45 unordered keys, few enough that 4000 steps keep meeting
    // keys that are present, removed or inserted again.
    const std::vector<int> small = {-4, -3, -1, 0, 1, 2, 3, 5, 8};
    // Pairs of these values produce sums outside the int range, such as INT_MAX + 1 and INT_MIN +
    // INT_MIN.
    const std::vector<int> extreme = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
    for (bool ordered : {false, true}) {
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "ordered " << ordered << " seed " << seed);
            run_pair_differential(pair_shape{ordered}, seed, small);
            run_pair_differential(pair_shape{ordered}, seed + 100, extreme);
        }
    }
}

TEST(HashSetDifferential, TripleSetFollowsTheModelWithMoveLastRemoval) {
    hash_set* s = int_triple_hash_set_new(11, 0);
    ASSERT_NE(s, nullptr);
    // Sorting maps all orders of the same three numbers to one model key, while repeats still
    // count: {1, 1, 2} and {1, 2, 2} stay different.
    auto canonical = [](const int* k) {
        std::array<int, 3> c = {k[0], k[1], k[2]};
        std::sort(c.begin(), c.end());
        return c;
    };
    std::vector<std::array<int, 3>> by_id(1);
    std::map<std::array<int, 3>, int> ids;
    std::mt19937 rng(7);
    const int values[] = {INT_MIN, -2, -1, 0, 1, 2, 3, INT_MAX};
    for (int step = 0; step < 5000; ++step) {
        int k[3] = {values[rng() % 8], values[rng() % 8], values[rng() % 8]};
        const auto c = canonical(k);
        auto it = ids.find(c);
        if (rng() % 3 == 0) {
            const int removed = int_triple_hash_set_remove(s, k);
            ASSERT_EQ(removed, it == ids.end() ? 0 : 1);
            if (it != ids.end()) {
                // The same move-last bookkeeping as in the pair test: the last key takes the freed
                // id, and its map entry has to follow or later lookups in the model would expect a
                // stale id.
                const int r = it->second, last = int(by_id.size()) - 1;
                ids.erase(it);
                if (r != last) {
                    by_id[r] = by_id[last];
                    ids[canonical(by_id[r].data())] = r;
                }
                by_id.pop_back();
            }
        } else {
            const int id = int_triple_hash_set_insert(s, k);
            ASSERT_EQ(id, it == ids.end() ? int(by_id.size()) : it->second);
            if (it == ids.end()) {
                by_id.push_back({k[0], k[1], k[2]});
                ids[c] = id;
            }
        }
        ASSERT_EQ(s->count, int(by_id.size()) - 1);
    }
    const auto* keys = hash_set_keys<int_triple_key>(s);
    for (int id = 1; id <= s->count; ++id) {
        EXPECT_EQ(canonical(keys[id].v), canonical(by_id[id].data()));
        EXPECT_EQ(int_triple_hash_set_find(s, by_id[id].data()), id);
        // The multimap's key lookup works on a bare key set and must give the same id as the set's
        // own find.
        EXPECT_EQ(int_triple_hash_multimap_find_key(s, by_id[id].data()), id);
    }
    // Each int is converted to unsigned before the 64-bit addition, which leaves the low 32 bits
    // the same as for a signed sum. Three times INT_MIN adds up to 3 * 2^31, whose low 32 bits are
    // 2147483648, and that is also its magnitude.
    expect_chains_sound(s, [&](int id) {
        const int* v = keys[id].v;
        return int(mag(int64_t(uint32_t(v[0])) + uint32_t(v[1]) + uint32_t(v[2])) %
                   uint32_t(s->bucket_count));
    });
    hash_set_free(s);
}

TEST(HashSetDifferential, IntToIntMapAgreesWithStdMap) {
    hash_map* m = int_to_int_hash_map_new(17, 0);
    ASSERT_NE(m, nullptr);
    std::map<int, int> model;
    std::vector<int> order;
    std::mt19937 rng(11);
    for (int step = 0; step < 3000; ++step) {
        // Keys lie in -200..199, so over 3000 steps many calls overwrite a present key. Such a
        // call must return the old id and replace the value.
        const int key = int(rng() % 400) - 200, value = int(rng());
        const bool fresh = !model.count(key);
        const int id = int_to_int_hash_map_set(m, &key, &value);
        if (fresh) order.push_back(key);
        model[key] = value;
        // Nothing is removed here, so an id is the position of the key's first insertion plus one,
        // and it never changes.
        ASSERT_EQ(id, int(std::find(order.begin(), order.end(), key) - order.begin()) + 1);
    }
    // The range reaches beyond the keys used: -210..-201 and 200..210 were never set and must give
    // a null pointer.
    for (int key = -210; key <= 210; ++key) {
        const int* v = int_to_int_hash_map_find(m, &key);
        // count() is asked before model[key] because operator[] would add a missing key and spoil
        // the size comparison after the loop.
        if (model.count(key)) {
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(*v, model[key]);
        } else {
            EXPECT_EQ(v, nullptr);
        }
    }
    EXPECT_EQ(m->keys->count, int(model.size()));
    EXPECT_GE(m->value_capacity, m->keys->count);
    hash_map_free(m);
}

// ---- ids, matching and removal -----------------------------------------------

TEST(HashSet, IdsAndMatchingRules) {
    hash_set* s = new_int_pair_set(7, 0);
    hash_set* o = new_int_pair_set(7, 0);
    const int a[2] = {3, 5}, b[2] = {5, 3};
    EXPECT_EQ(int_pair_hash_set_insert(s, a), 1);
    // {5, 3} equals {3, 5} for the unordered functions, so the insert hands back id 1 and the
    // count stays 1.
    EXPECT_EQ(int_pair_hash_set_insert(s, b), 1);
    EXPECT_EQ(s->count, 1);
    EXPECT_EQ(ordered_int_pair_hash_set_insert(o, a), 1);
    EXPECT_EQ(ordered_int_pair_hash_set_insert(o, b), 2);
    // the stored key keeps its first order
    EXPECT_EQ(hash_set_keys<int_pair_key>(s)[1].v[0], 3);
    hash_set_free(s);
    hash_set_free(o);

    hash_set* t = int_triple_hash_set_new(7, 0);
    const int t1[3] = {1, 2, 3}, t2[3] = {3, 1, 2}, t3[3] = {2, 1, 3};
    // The same two numbers with different repeats. A match that only asked whether each number
    // occurs somewhere in the other key would merge them.
    const int m1[3] = {1, 1, 2}, m2[3] = {1, 2, 2};
    EXPECT_EQ(int_triple_hash_set_insert(t, t1), 1);
    EXPECT_EQ(int_triple_hash_set_insert(t, t2), 1);
    EXPECT_EQ(int_triple_hash_set_insert(t, t3), 1);
    EXPECT_EQ(int_triple_hash_set_insert(t, m1), 2);
    EXPECT_EQ(int_triple_hash_set_insert(t, m2), 3);
    hash_set_free(t);

    // The ordered functions run on a set from the ordinary triple constructor. All three orders
    // add up to 6 and share a bucket, so finding t1 but not t3 rests on the element-by-element
    // comparison alone.
    hash_set* ot = int_triple_hash_set_new(7, 0);
    EXPECT_EQ(ordered_int_triple_hash_set_insert(ot, t1), 1);
    EXPECT_EQ(ordered_int_triple_hash_set_insert(ot, t2), 2);
    EXPECT_EQ(ordered_int_triple_hash_set_find(ot, t1), 1);
    EXPECT_EQ(ordered_int_triple_hash_set_find(ot, t3), 0);
    hash_set_free(ot);
}

TEST(HashSet, NegativeAndExtremeSumsStayInRange) {
    struct row {
        int a, b;
        int bucket;  // of 7 buckets
    };
    // 2147483648 mod 7 is 2, so the first four rows all expect bucket 2, each by another route,
    // and the last expects bucket 0.
    const row rows[] = {
        {-3, 1, 2},                          // |-2| mod 7
        {INT_MIN, 0, int(2147483648u % 7)},  // magnitude of INT_MIN, no abs() overflow
        {INT_MAX, 1, int(2147483648u % 7)},  // wraps to INT_MIN
        {INT_MAX, INT_MAX, 2},               // wraps to -2
        {INT_MIN, INT_MIN, 0},               // wraps to 0
    };
    for (const row& r : rows) {
        hash_set* s = new_int_pair_set(7, 0);
        const int k[2] = {r.a, r.b};
        ASSERT_EQ(int_pair_hash_set_insert(s, k), 1);
        // In a fresh set the first key has id 1 and is alone on its chain, so the head that holds
        // 1 shows directly which bucket was chosen.
        EXPECT_EQ(s->bucket_heads[r.bucket], 1) << r.a << "," << r.b;
        EXPECT_EQ(int_pair_hash_set_find(s, k), 1);
        hash_set_free(s);
    }
    // The non-negative form reduces the wrapped sum as unsigned.
    hash_set* s = new_int_pair_set(7, 0);
    const int k[2] = {-3, 1};
    ASSERT_EQ(int_pair_hash_set_insert_nonneg(s, k), 1);
    // -3 + 1 is -2, which as unsigned is 4294967294, and mod 7 that gives 2.
    EXPECT_EQ(s->bucket_heads[(0u - 2u) % 7u], 1);
    hash_set_free(s);
    // int keys, in a set made the way its users make it: zeroed, then resized
    hash_set ints{};
    ASSERT_EQ(int_hash_set_resize(&ints, 5, 0), 0);
    const int im = INT_MIN;
    ASSERT_EQ(int_hash_set_insert(&ints, &im), 1);
    // The magnitude of INT_MIN is 2147483648, and mod 5 that gives bucket 3.
    EXPECT_EQ(ints.bucket_heads[2147483648u % 5], 1);
    EXPECT_EQ(int_hash_set_find(&ints, &im), 1);
    // The struct is a local variable, so just its three arrays are released, one by one, where the
    // other sets are handed to hash_set_free.
    quorvane_free(ints.keys);
    quorvane_free(ints.next);
    quorvane_free(ints.bucket_heads);
}

TEST(HashSet, RemovalMovesTheLastEntry) {
    hash_set* s = new_int_pair_set(5, 0);
    const int k1[2] = {1, 2}, k2[2] = {2, 3}, k3[2] = {3, 4}, absent[2] = {9, 9};
    int_pair_hash_set_insert(s, k1);
    int_pair_hash_set_insert(s, k2);
    int_pair_hash_set_insert(s, k3);
    EXPECT_EQ(int_pair_hash_set_remove(s, absent), 0);
    EXPECT_EQ(s->count, 3);
    // removing the last id only drops the count
    EXPECT_EQ(int_pair_hash_set_remove(s, k3), 1);
    EXPECT_EQ(s->count, 2);
    EXPECT_EQ(int_pair_hash_set_find(s, k2), 2);
    // Id 3 became free with the removal above, so this insert takes it again and the next step has
    // three entries to work on.
    int_pair_hash_set_insert(s, k3);
    // removing id 1 moves the key of id 3 there
    EXPECT_EQ(int_pair_hash_set_remove(s, k1), 1);
    EXPECT_EQ(s->count, 2);
    EXPECT_EQ(int_pair_hash_set_find(s, k3), 1);
    EXPECT_EQ(int_pair_hash_set_find(s, k2), 2);
    EXPECT_EQ(int_pair_hash_set_find(s, k1), 0);
    hash_set_free(s);

    hash_map* m = int_pair_to_int_hash_map_new(5, 4);
    const int keys[3][2] = {{1, 2}, {2, 3}, {3, 4}};
    for (int i = 0; i < 3; ++i) {
        // The key goes straight into the key set, which knows nothing of the map's value array and
        // cannot grow it. The starting capacity of 4 has to cover ids 1 to 3 before the values are
        // written by id.
        const int id = int_pair_hash_set_insert(m->keys, keys[i]);
        hash_map_values<int>(m)[id] = 100 + i;
    }
    EXPECT_EQ(int_pair_to_int_hash_map_remove(m, absent), 0);
    EXPECT_EQ(int_pair_to_int_hash_map_remove(m, keys[0]), 1);
    EXPECT_EQ(int_pair_hash_set_find(m->keys, keys[2]), 1);
    // The value moves together with its key: {3, 4} went from id 3 to id 1 and took 102 along,
    // while id 2 keeps 101.
    EXPECT_EQ(hash_map_values<int>(m)[1], 102);
    EXPECT_EQ(hash_map_values<int>(m)[2], 101);
    hash_map_free(m);
}

TEST(HashSet, ListWithoutBucketsAndAppend) {
    hash_set* s = int_triple_hash_set_new(0, 0);
    ASSERT_NE(s, nullptr);
    const int t[3] = {1, 2, 3};
    // Without buckets there is no chain to search or link into, so insert and find both return 0.
    // Only append works, and since it does no lookup, the same key gets a new id each time.
    EXPECT_EQ(int_triple_hash_set_insert(s, t), 0);
    EXPECT_EQ(int_triple_hash_set_find(s, t), 0);
    EXPECT_EQ(int_triple_hash_set_append(s, t), 1);
    EXPECT_EQ(int_triple_hash_set_append(s, t), 2);
    EXPECT_EQ(int_triple_hash_set_append(s, t), 3);
    // The first append grows the capacity from 0 to 21, yet next stays null because a list has no
    // links to keep.
    EXPECT_EQ(s->capacity, 21);
    EXPECT_EQ(s->next, nullptr);
    hash_set_free(s);

    // With buckets, append links at the head: the latest duplicate is found first.
    hash_set* h = int_triple_hash_set_new(3, 0);
    // u is a reordering of t with the same sum 6, so both land in bucket 0 of 3. The chain then
    // reads 2, 1, end, and a search for t stops at id 2.
    const int u[3] = {3, 2, 1};
    EXPECT_EQ(int_triple_hash_set_append(h, t), 1);
    EXPECT_EQ(int_triple_hash_set_append(h, u), 2);
    EXPECT_EQ(int_triple_hash_set_find(h, t), 2);
    EXPECT_EQ(h->bucket_heads[0], 2);
    EXPECT_EQ(h->next[2], 1);
    hash_set_free(h);
}

// ---- growth ------------------------------------------------------------------

TEST(HashGrowth, SetCapacitySequence) {
    struct row {
        int start, after;
    };
    // The step is 21 for the first three rows and 22 from 374, so growth stops being a fixed step
    // once the set is large enough.
    for (const row& r : {row{0, 21}, row{21, 42}, row{357, 378}, row{374, 396}}) {
        hash_set* s = new_int_pair_set(31, r.start);
        // Fills the set exactly to its starting capacity, which must not trigger growth. The key
        // {-1, -1} below differs from all of these and is the first that needs room.
        for (int i = 0; i < r.start; ++i) {
            const int k[2] = {i, 0};
            ASSERT_EQ(int_pair_hash_set_insert(s, k), i + 1);
        }
        EXPECT_EQ(s->capacity, r.start);
        const int k[2] = {-1, -1};
        EXPECT_EQ(int_pair_hash_set_insert(s, k), r.start + 1);
        EXPECT_EQ(s->capacity, r.after) << "from " << r.start;
        hash_set_free(s);
    }
    // 22nd distinct key of a set created empty grows it to 42
    hash_set* s = new_int_pair_set(31, 0);
    // The first insert grows the set from 0 to 21, the next twenty fit, and i = 21 is the 22nd key
    // that forces 42.
    for (int i = 0; i < 22; ++i) {
        const int k[2] = {i, i};
        int_pair_hash_set_insert(s, k);
        EXPECT_EQ(s->capacity, i < 21 ? 21 : 42);
    }
    hash_set_free(s);
}

TEST(HashGrowth, MultimapValueCapacitySequence) {
    hash_multimap* mm = int_to_int_hash_multimap_new(5, 0, 3, 0);
    ASSERT_NE(mm, nullptr);
    EXPECT_EQ(mm->value_capacity, 0);
    std::vector<int> seen = {0};
    const int key = 4;
    for (int v = 1; v <= 112; ++v) {
        ASSERT_EQ(int_to_int_hash_multimap_insert(mm, &key, &v), v);
        // Records a capacity only when it changes, so seen ends up as the list of growth steps and
        // not one entry per insert.
        if (mm->value_capacity != seen.back()) seen.push_back(mm->value_capacity);
    }
    // The step is 11 up to 66 and then a fifth of the old capacity, rounded down: 66 + 13 = 79, 79
    // + 15 = 94, 94 + 18 = 112. The 112 values inserted fill the last size exactly.
    EXPECT_EQ(seen, (std::vector<int>{0, 11, 22, 33, 44, 55, 66, 79, 94, 112}));
    // the same (key, value) twice gives the same id
    const int v = 57;
    EXPECT_EQ(int_to_int_hash_multimap_insert(mm, &key, &v), 57);
    EXPECT_EQ(mm->value_count, 112);
    EXPECT_EQ(mm->value_links[0], 0);
    hash_multimap_free(mm);
}

// A capacity beyond what an int id can address is refused, never truncated.
TEST(HashGrowth, OversizedRequestsFail) {
    // Each argument fits an int on its own, but 2^20 times 2^12 is 2^32, more than any int id can
    // reach.
    EXPECT_EQ(int_to_int_hash_multimap_new(5, 1 << 20, 1, 1 << 12), nullptr);
    hash_set s{};
    s.bucket_count = 0;
    EXPECT_EQ(int_hash_set_resize(&s, -4, 0), QUORVANE_STATUS_NO_MEMORY);
    // A bare key set may have zero buckets and serve as a list, but a map may not, and neither may
    // a multimap have zero value slots per key.
    EXPECT_EQ(int_to_int_hash_map_new(0, 10), nullptr);
    EXPECT_EQ(int_to_int_hash_multimap_new(5, 10, 0, 1), nullptr);
    // a set at the largest capacity cannot take one more entry
    hash_set full{};
    int dummy_heads[1] = {0};
    full.bucket_count = 1;
    full.bucket_heads = dummy_heads;
    // The set claims INT32_MAX entries while its arrays hold two. The empty chain keeps the lookup
    // away from the keys, and the insert has to refuse before it writes at count + 1, which would
    // overflow the int and miss the arrays.
    full.count = full.capacity = INT32_MAX;
    int_pair_key one_key[2] = {{{7, 7}}, {{7, 7}}};
    int links[2] = {0, 0};
    full.keys = one_key;
    full.next = links;
    const int k[2] = {1, 2};
    EXPECT_EQ(int_pair_hash_set_insert(&full, k), 0);
    EXPECT_EQ(full.capacity, INT32_MAX);
}

// ---- multimaps: cursor, k-th value, clone ------------------------------------

TEST(HashMultimap, CursorWalksSlotBySlot) {
    hash_multimap* mm = int_pair_to_int_hash_multimap_new(7, 2, 2, 2);
    const int key[2] = {4, 9}, swapped[2] = {9, 4}, absent[2] = {1, 1};
    for (int v = 1; v <= 4; ++v) int_pair_to_int_hash_multimap_insert(mm, key, &v);
    // A cursor starts as the container plus zeros; a seek then selects the key whose values are
    // walked.
    hash_multimap_cursor c{mm, 0, 0, 0};
    EXPECT_EQ(int_pair_hash_multimap_cursor_seek(&c, swapped), 0);
    std::vector<int> got;
    for (int id = hash_multimap_cursor_next(&c); id; id = hash_multimap_cursor_next(&c))
        got.push_back(hash_multimap_values<int>(mm)[id]);
    // With 2 slots the value's magnitude mod 2 picks the slot: 2 and 4 go to slot 0, 1 and 3 to
    // slot 1. Slots are walked in rising order and each chain in insertion order.
    EXPECT_EQ(got, (std::vector<int>{2, 4, 1, 3}));
    // Asked twice on purpose: a finished cursor must keep returning 0 and not start again or run
    // into the next key's slots.
    EXPECT_EQ(hash_multimap_cursor_next(&c), 0);
    EXPECT_EQ(hash_multimap_cursor_next(&c), 0);
    // Seeking a missing key must overwrite the key id left by the earlier seek, or the cursor
    // would walk the old key's values.
    int_pair_hash_multimap_cursor_seek(&c, absent);
    EXPECT_EQ(c.key_id, 0u);
    EXPECT_EQ(hash_multimap_cursor_next(&c), 0);
    hash_multimap_free(mm);
}

TEST(HashMultimap, TripleKeysKthValueAndCursorAgree) {
    hash_multimap* mm = int_triple_to_int_hash_multimap_new(10, 10, 10, 10);
    ASSERT_NE(mm, nullptr);
    const int key[3] = {5, -1, 2}, perm[3] = {2, 5, -1};
    const int values[] = {13, -7, 3, 20, 0, 33};
    for (int v : values) ASSERT_NE(int_triple_to_int_hash_multimap_insert(mm, key, &v), 0);
    const int key_id = int_triple_hash_multimap_find_key(mm->keys, perm);
    ASSERT_EQ(key_id, 1);
    hash_multimap_cursor c{mm, 0, 0, 0};
    int_triple_hash_multimap_cursor_seek(&c, perm);
    // k counts from 1 and moves in step with the cursor, so the k-th value is defined by the
    // cursor's order. Six values leave k at 7.
    int k = 1;
    for (int id = hash_multimap_cursor_next(&c); id; id = hash_multimap_cursor_next(&c), ++k) {
        int* out = nullptr;
        EXPECT_EQ(int_triple_to_int_hash_multimap_get_kth_value(mm, key_id, k, &out), id);
        EXPECT_EQ(out, hash_multimap_values<int>(mm) + id);
    }
    EXPECT_EQ(k, 7);
    // slots |v| mod 10: 0 (20, 0), 3 (13, 3, 33), 7 (-7)
    int* out = nullptr;
    int_triple_to_int_hash_multimap_get_kth_value(mm, key_id, 1, &out);
    EXPECT_EQ(*out, 20);
    int_triple_to_int_hash_multimap_get_kth_value(mm, key_id, 6, &out);
    EXPECT_EQ(*out, -7);
    // A marker address that is compared but never dereferenced. It shows that a k past the last
    // value returns 0 and leaves the output pointer alone.
    int* untouched = reinterpret_cast<int*>(0x1);
    EXPECT_EQ(int_triple_to_int_hash_multimap_get_kth_value(mm, key_id, 7, &untouched), 0);
    EXPECT_EQ(untouched, reinterpret_cast<int*>(0x1));
    hash_multimap_free(mm);
}

TEST(HashMultimap, ValueSlotRulesPerShape) {
    // pair values: magnitude of a+b; triple values: wrapped sum as unsigned
    hash_multimap* pairs = int_to_int_pair_hash_multimap_new(3, 1, 4, 1);
    const int key = 1;
    const int pv[2] = {-7, 2};
    ASSERT_EQ(int_to_int_pair_hash_multimap_insert(pairs, &key, pv), 1);
    // Key ids start at 1, but the slots of the first key start at rows[0], so slot 1 of key 1 is
    // rows[1].
    EXPECT_EQ(pairs->rows[1], 1);  // |-5| mod 4
    const int pv_swapped[2] = {2, -7};
    EXPECT_EQ(int_to_int_pair_hash_multimap_insert(pairs, &key, pv_swapped), 2);  // ordered
    hash_multimap_free(pairs);

    hash_multimap* triples = int_pair_to_int_triple_hash_multimap_new(3, 1, 4, 1);
    const int pk[2] = {2, 6};
    const int tv[3] = {1, 2, 4};
    const int tv_perm[3] = {4, 2, 1};
    // 1 + 2 + 4 is 7, which gives slot 3 of 4. The reordered value has the same sum and slot but
    // is ordered, so it gets id 2, while repeating the first one returns id 1.
    ASSERT_EQ(int_pair_to_int_triple_hash_multimap_insert(triples, pk, tv), 1);
    EXPECT_EQ(triples->rows[7 % 4], 1);
    EXPECT_EQ(int_pair_to_int_triple_hash_multimap_insert(triples, pk, tv_perm), 2);
    EXPECT_EQ(int_pair_to_int_triple_hash_multimap_insert(triples, pk, tv), 1);
    hash_multimap_free(triples);

    hash_multimap* tt = int_triple_to_int_triple_hash_multimap_new(3, 1, 4, 1);
    const int tk[3] = {1, 2, 3}, tk_perm[3] = {3, 2, 1};
    ASSERT_EQ(int_triple_to_int_triple_hash_multimap_insert(tt, tk, tv), 1);
    // Keys of this shape are unordered, so {3, 2, 1} finds the key {1, 2, 3}, and the equal value
    // under it returns its existing id.
    EXPECT_EQ(int_triple_to_int_triple_hash_multimap_insert(tt, tk_perm, tv), 1);
    EXPECT_EQ(tt->keys->count, 1);
    hash_multimap_free(tt);
}

// Unordered pair keys with (face, side) values: slot |face + side| mod 2,
// one value per (face, side), chains in insertion order.
TEST(HashMultimap, PairToPairValuesBySlotWithoutRepeats) {
    hash_multimap* mm = int_pair_to_int_pair_hash_multimap_new(11, 16, 2, 2);
    ASSERT_NE(mm, nullptr);
    const int key[2] = {7, 3}, swapped[2] = {3, 7};
    const int values[][2] = {{1, 1}, {1, 2}, {2, 2}, {4, 1}, {1, 1}, {-3, -2}};
    std::vector<int> ids;
    for (const auto& v : values) ids.push_back(int_pair_to_int_pair_hash_multimap_insert(mm, key, v));
    // The second {1, 1} returns id 1 and uses up no id, so {-3, -2} after it gets 5, not 6.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 1, 5}));
    const int other[2] = {9, 9};
    EXPECT_EQ(int_pair_to_int_pair_hash_multimap_insert(mm, swapped, other), 6);
    EXPECT_EQ(mm->keys->count, 1);
    hash_multimap_cursor c{mm, 0, 0, 0};
    int_pair_hash_multimap_cursor_seek(&c, swapped);
    std::vector<std::pair<int, int>> order;
    // A pair value takes two neighbouring ints, so id n starts at index 2 * n, and the first two
    // ints belong to the unused id 0.
    for (int id = hash_multimap_cursor_next(&c); id; id = hash_multimap_cursor_next(&c))
        order.emplace_back(hash_multimap_values<int>(mm)[2 * id], hash_multimap_values<int>(mm)[2 * id + 1]);
    const std::vector<std::pair<int, int>> expected = {{1, 1}, {2, 2}, {9, 9}, {1, 2}, {4, 1}, {-3, -2}};
    EXPECT_EQ(order, expected);
    hash_multimap_free(mm);
}

TEST(HashMultimap, ClonePreservesIdsAndIsIndependent) {
    // Seven keys with five values each outgrow the small starting sizes, so the copy is taken from
    // a container that has already grown.
    hash_multimap* mm = int_to_int_hash_multimap_new(5, 2, 2, 2);
    for (int key = -3; key <= 3; ++key)
        for (int v = 0; v < 5; ++v) {
            const int value = key * 10 + v;
            int_to_int_hash_multimap_insert(mm, &key, &value);
        }
    hash_multimap* copy = int_to_int_hash_multimap_clone(mm);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->value_count, mm->value_count);
    EXPECT_EQ(copy->value_capacity, mm->value_capacity);
    EXPECT_EQ(copy->row_capacity, mm->row_capacity);
    EXPECT_EQ(copy->keys->count, mm->keys->count);
    // Rows are compared over their whole capacity, including those no key uses yet. Values and
    // links are compared only up to value_count, plus one for the unused id 0.
    EXPECT_EQ(0, std::memcmp(copy->rows, mm->rows,
                             sizeof(int) * size_t(mm->row_capacity) * size_t(mm->buckets_per_key)));
    EXPECT_EQ(0,
              std::memcmp(copy->values, mm->values, sizeof(int) * (size_t(mm->value_count) + 1)));
    EXPECT_EQ(0, std::memcmp(copy->value_links, mm->value_links,
                             sizeof(int) * (size_t(mm->value_count) + 1)));
    for (int key = -3; key <= 3; ++key)
        EXPECT_EQ(int_hash_set_find(copy->keys, &key), int_hash_set_find(mm->keys, &key));
    // Adding a key to the copy must not show up in the original, as it would if the two shared an
    // array.
    const int key = 9, value = 1;
    int_to_int_hash_multimap_insert(copy, &key, &value);
    EXPECT_EQ(int_hash_set_find(mm->keys, &key), 0);
    hash_multimap_free(mm);
    hash_multimap_free(copy);
}

// Multimap against a model of per-key value lists: ids, duplicate values and
// the cursor's slot-by-slot order.
TEST(HashMultimapDifferential, IntToIntAgreesWithModel) {
    hash_multimap* mm = int_to_int_hash_multimap_new(7, 1, 3, 1);
    ASSERT_NE(mm, nullptr);
    std::map<int, std::vector<std::pair<int, int>>> model;  // key -> (value, id)
    int next_id = 1;
    std::mt19937 rng(21);
    for (int step = 0; step < 4000; ++step) {
        const int key = int(rng() % 60) - 30;
        // One value in five is INT32_MIN, whose magnitude does not fit an int. It checks the slot
        // choice and, by its frequency, the handling of repeats.
        const int value = (rng() % 5 == 0) ? INT32_MIN : int(rng() % 200) - 100;
        auto& list = model[key];
        int expected = 0;
        for (auto& [v, id] : list)
            if (v == value) expected = id;
        if (!expected) {
            // Value ids run through the whole container, not per key, and a repeated (key, value)
            // takes none. So value_count must end at next_id - 1.
            expected = next_id++;
            list.push_back({value, expected});
        }
        ASSERT_EQ(int_to_int_hash_multimap_insert(mm, &key, &value), expected);
    }
    EXPECT_EQ(mm->value_count, next_id - 1);
    for (auto& [key, list] : model) {
        std::vector<int> want;
        // Builds the expected walk from the model: slots in rising order, and within a slot the
        // order of insertion, which is how the list is kept.
        for (uint32_t slot = 0; slot < 3; ++slot)
            for (auto& [v, id] : list)
                if (mag(v) % 3 == slot) want.push_back(id);
        hash_multimap_cursor c{mm, 0, 0, 0};
        // Setting key_id on an otherwise zeroed cursor is enough to start a walk, so the key is
        // looked up directly here.
        c.key_id = uint32_t(int_hash_set_find(mm->keys, &key));
        ASSERT_NE(c.key_id, 0u);
        std::vector<int> got;
        for (int id = hash_multimap_cursor_next(&c); id; id = hash_multimap_cursor_next(&c))
            got.push_back(id);
        EXPECT_EQ(got, want) << "key " << key;
    }
    hash_multimap_free(mm);
}

// ---- vector3 -----------------------------------------------------------------

TEST(Vector3Hash, BucketNumbers) {
    struct row {
        double v[3];
        int floor_h;
    };
    const row rows[] =
        {
            {{0, 0, 0}, 0},           {{1, 0, 0}, 0},   {{0, 0, 1}, 32580},
            {{2, 0, 0}, 21720},       {{NAN, 1, 1}, 0}, {{INFINITY, 0, 0}, 0},
            {{1e200, 0, 0}, 32580},    // n overflows: s = 0, every angle from q = 0
            {{0, 1e-160, 1e-160}, 0},  // n tiny: s overflows, the angles are NaN
        };
    for (const row& r : rows) {
        // With 2^30 buckets the reduction changes none of these numbers and the raw hash shows.
        // The second check uses 1000 buckets, where 32580 becomes 580 and 21720 becomes 720. NaN
        // and infinite input must still give a valid index, here 0.
        EXPECT_EQ(vector3_hash_bucket(1 << 30, r.v), r.floor_h)
            << r.v[0] << " " << r.v[1] << " " << r.v[2];
        EXPECT_EQ(vector3_hash_bucket(1000, r.v), r.floor_h % 1000);
    }
}

TEST(Vector3Hash, SignedZerosShareAnEntry) {
    hash_map* m = vector3_to_int_hash_map_new(97, 0);
    ASSERT_NE(m, nullptr);
    // atan2(+0, -1) and atan2(-0, -1) differ by 2 pi: the sign must be dropped.
    const double plus[3] = {0.0, 0.0, -1.0}, minus[3] = {-0.0, -0.0, -1.0};
    const double other[3] = {0.25, 0.5, -1.0};
    EXPECT_EQ(vector3_hash_bucket(97, plus), vector3_hash_bucket(97, minus));
    EXPECT_EQ(vector3_hash_set_insert(m->keys, plus), 1);
    // An equal bucket is not enough: the key comparison must also treat -0.0 and 0.0 as equal. A
    // bytewise comparison would give this vector an id of its own.
    EXPECT_EQ(vector3_hash_set_insert(m->keys, minus), 1);
    EXPECT_EQ(vector3_hash_set_insert(m->keys, other), 2);
    EXPECT_EQ(vector3_hash_set_find(m->keys, other), 2);
    EXPECT_EQ(m->keys->capacity, 21);
    hash_map_free(m);
}

// ---- allocation failures -----------------------------------------------------

TEST(HashAllocation, ConstructorsReleaseEverythingOnFailure) {
    using make_fn = bool (*)();
    // Each entry builds one container, frees it and returns whether the build succeeded. The
    // lambdas capture nothing, so they convert to plain function pointers and fit in one array.
    const make_fn makers[] = {
        [] {
            // The free call is also reached after a failed build, so it has to accept a null
            // pointer.
            hash_map* m = int_to_int_hash_map_new(9, 5);
            hash_map_free(m);
            return m != nullptr;
        },
        [] {
            hash_map* m = int_pair_to_int_hash_map_new(9, 5);
            hash_map_free(m);
            return m != nullptr;
        },
        [] {
            hash_map* m = int_to_int_pair_hash_map_new(9, 5);
            hash_map_free(m);
            return m != nullptr;
        },
        [] {
            hash_map* m = int_to_rec24_hash_map_new(9, 5);
            hash_map_free(m);
            return m != nullptr;
        },
        [] {
            hash_map* m = int_triple_to_int_hash_map_new(9, 5);
            hash_map_free(m);
            return m != nullptr;
        },
        [] {
            hash_map* m = int_triple_to_rec24_hash_map_new(9, 5);
            hash_map_free(m);
            return m != nullptr;
        },
        [] {
            hash_map* m = vector3_to_int_hash_map_new(9, 5);
            hash_map_free(m);
            return m != nullptr;
        },
        [] {
            hash_multimap* m = int_to_int_hash_multimap_new(9, 5, 2, 2);
            hash_multimap_free(m);
            return m != nullptr;
        },
        [] {
            hash_multimap* m = int_to_int_pair_hash_multimap_new(9, 5, 2, 2);
            hash_multimap_free(m);
            return m != nullptr;
        },
        [] {
            hash_multimap* m = int_pair_to_int_pair_hash_multimap_new(9, 5, 2, 2);
            hash_multimap_free(m);
            return m != nullptr;
        },
        [] {
            hash_multimap* m = int_pair_to_int_hash_multimap_new(9, 5, 2, 2);
            hash_multimap_free(m);
            return m != nullptr;
        },
        [] {
            hash_multimap* m = int_triple_to_int_hash_multimap_new(9, 5, 2, 2);
            hash_multimap_free(m);
            return m != nullptr;
        },
        [] {
            hash_multimap* m = int_pair_to_int_triple_hash_multimap_new(9, 5, 2, 2);
            hash_multimap_free(m);
            return m != nullptr;
        },
        [] {
            hash_multimap* m = int_triple_to_int_triple_hash_multimap_new(9, 5, 2, 2);
            hash_multimap_free(m);
            return m != nullptr;
        },
        [] {
            hash_set* s = int_pair_hash_set_new(9, 5);
            hash_set_free(s);
            return s != nullptr;
        },
        [] {
            hash_set* s = int_triple_hash_set_new(9, 5);
            hash_set_free(s);
            return s != nullptr;
        },
    };
    for (size_t i = 0; i < std::size(makers); ++i) {
        // The lambdas have no names, so the index is what tells a failing constructor from the
        // others.
        SCOPED_TRACE(testing::Message() << "constructor " << i);
        qtest::alloc_failure_sweep_both(makers[i]);
    }
}

TEST(HashAllocation, CloneReleasesEverythingOnFailure) {
    hash_multimap* mm = int_to_int_hash_multimap_new(5, 2, 2, 2);
    for (int key = 0; key < 6; ++key) int_to_int_hash_multimap_insert(mm, &key, &key);
    // The source is built once, outside the sweep, and used again by every run, so a failed clone
    // must leave it intact. A run counts as successful only if the copy holds all six values.
    qtest::alloc_failure_sweep_both([&] {
        hash_multimap* c = int_to_int_hash_multimap_clone(mm);
        const bool ok = c && c->value_count == 6;
        hash_multimap_free(c);
        return ok;
    });
    hash_multimap_free(mm);
}

// Runs of inserts through every insertion path, with allocations failing.
TEST(HashAllocation, EveryInsertionPathSurvivesFailures) {
    using run_fn = bool (*)();
    const run_fn runs[] = {
        [] {
            hash_set* s = int_pair_hash_set_new(5, 0);
            bool ok = s != nullptr;
            // Starting at capacity 0, thirty inserts grow the set at the first and the 22nd key,
            // so allocations happen inside insert and not just in the constructor. Every key {i,
            // -i} adds up to 0, so all share one chain. The ordered insert must find the key just
            // added and return the same id.
            for (int i = 0; ok && i < 30; ++i) {
                const int k[2] = {i, -i};
                ok = int_pair_hash_set_insert(s, k) == i + 1 &&
                     ordered_int_pair_hash_set_insert(s, k) == i + 1;
            }
            hash_set_free(s);
            return ok;
        },
        [] {
            hash_set* s = int_triple_hash_set_new(5, 0);
            hash_set* list = int_triple_hash_set_new(0, 0);
            bool ok = s && list;
            for (int i = 0; ok && i < 30; ++i) {
                // Both the hashed set and the list without buckets take the same keys, so insert
                // and append are each made to grow.
                const int k[3] = {i, 1, 2};
                ok = int_triple_hash_set_insert(s, k) == i + 1 &&
                     int_triple_hash_set_append(list, k) == i + 1;
            }
            hash_set_free(s);
            hash_set_free(list);
            return ok;
        },
        [] {
            hash_map* m = vector3_to_int_hash_map_new(5, 0);
            bool ok = m != nullptr;
            for (int i = 0; ok && i < 30; ++i) {
                const double v[3] = {double(i), 1.0, -2.0};
                ok = vector3_hash_set_insert(m->keys, v) == i + 1;
            }
            hash_map_free(m);
            return ok;
        },
        [] {
            hash_multimap* a = int_to_int_pair_hash_multimap_new(3, 0, 2, 0);
            hash_multimap* b = int_pair_to_int_hash_multimap_new(3, 0, 2, 0);
            hash_multimap* c = int_triple_to_int_hash_multimap_new(3, 0, 2, 0);
            hash_multimap* d = int_pair_to_int_triple_hash_multimap_new(3, 0, 2, 0);
            hash_multimap* e = int_triple_to_int_triple_hash_multimap_new(3, 0, 2, 0);
            bool ok = a && b && c && d && e;
            // The keys repeat after 3, 4 or 5 steps, but each value contains i and is new, so
            // every insert must return i + 1. Some inserts add a key and a value, later ones a
            // value only.
            for (int i = 0; ok && i < 25; ++i) {
                const int k1 = i % 4, k2[2] = {i % 3, 1}, k3[3] = {i % 5, 2, 3};
                const int v2[2] = {i, 1}, v3[3] = {i, 0, 1};
                // The chain of && stops at the first failure, so the containers after it stay one
                // insert behind. All five are still checked and freed below.
                ok = int_to_int_pair_hash_multimap_insert(a, &k1, v2) == i + 1 &&
                     int_pair_to_int_hash_multimap_insert(b, k2, &i) == i + 1 &&
                     int_triple_to_int_hash_multimap_insert(c, k3, &i) == i + 1 &&
                     int_pair_to_int_triple_hash_multimap_insert(d, k2, v3) == i + 1 &&
                     int_triple_to_int_triple_hash_multimap_insert(e, k3, v3) == i + 1;
            }
            for (hash_multimap* m : {a, b, c, d, e}) {
                // whatever failed, every key present has at least one value
                if (m) {
                    // A key whose value could not be stored would show up at the first insert as
                    // one key against zero values.
                    EXPECT_LE(m->keys->count, m->value_count);
                }
                hash_multimap_free(m);
            }
            return ok;
        },
    };
    for (size_t i = 0; i < std::size(runs); ++i) {
        SCOPED_TRACE(testing::Message() << "run " << i);
        qtest::alloc_failure_sweep_both(runs[i]);
    }
}

// A failed insert leaves the container exactly as it was: no key without its
// value, no half-grown count.
TEST(HashAllocation, FailedInsertsLeaveNoTrace) {
    qtest::alloc_failure_sweep_both([] {
        hash_map* m = int_to_int_hash_map_new(7, 0);
        if (!m) return false;
        const int key = 5, value = 50;
        const int id = int_to_int_hash_map_set(m, &key, &value);
        bool ok = id == 1;
        // The key and its value may need separate allocations. If the second one fails after the
        // key went in, the key has to be taken out again, or a later find would return a value
        // that was never set.
        if (!ok) {
            EXPECT_EQ(m->keys->count, 0);
            EXPECT_EQ(int_to_int_hash_map_find(m, &key), nullptr);
        } else {
            EXPECT_EQ(*int_to_int_hash_map_find(m, &key), 50);
        }
        hash_map_free(m);
        return ok;
    });
    qtest::alloc_failure_sweep_both([] {
        hash_multimap* mm = int_to_int_hash_multimap_new(7, 0, 2, 0);
        if (!mm) return false;
        const int key = 5, value = 50;
        const int id = int_to_int_hash_multimap_insert(mm, &key, &value);
        // Both counts must be back at 0. A key left behind without values would break the rule
        // that every key present has at least one.
        if (!id) {
            EXPECT_EQ(mm->keys->count, 0);
            EXPECT_EQ(mm->value_count, 0);
        }
        hash_multimap_free(mm);
        return id == 1;
    });
    // A set that cannot grow keeps its count and its contents.
    hash_set* s = new_int_pair_set(7, 0);
    // Twenty-one keys fill the first growth step exactly, so the next new key cannot be added
    // without an allocation.
    for (int i = 0; i < 21; ++i) {
        const int k[2] = {i, 1};
        int_pair_hash_set_insert(s, k);
    }
    const int extra[2] = {100, 100};
    // Failures are switched on just for the one insert and off again before the checks, so the
    // later retry can allocate.
    quorvane_stubs_fail_at(1, 1);
    EXPECT_EQ(int_pair_hash_set_insert(s, extra), 0);
    quorvane_stubs_fail_at(0, 0);
    EXPECT_EQ(s->count, 21);
    EXPECT_EQ(s->capacity, 21);
    EXPECT_EQ(int_pair_hash_set_find(s, extra), 0);
    // The retry gets id 22, the one right after the last, which shows that the failed attempt used
    // up no id.
    EXPECT_EQ(int_pair_hash_set_insert(s, extra), 22);
    hash_set_free(s);
    // Multimap value growth failing on a present key adds nothing.
    hash_multimap* mm = int_to_int_pair_hash_multimap_new(3, 1, 1, 0);
    const int key = 2, v1[2] = {1, 1}, v2[2] = {2, 2};
    ASSERT_EQ(int_to_int_pair_hash_multimap_insert(mm, &key, v1), 1);
    // v1 took id 1 and these nine values take ids 2 to 10, so v2 gets id 11 and fills the first
    // value capacity of 11. The next new value has to grow the array.
    for (int i = 3; i <= 11; ++i) {
        const int v[2] = {i, i};
        int_to_int_pair_hash_multimap_insert(mm, &key, v);
    }
    ASSERT_EQ(int_to_int_pair_hash_multimap_insert(mm, &key, v2), 11);
    const int v12[2] = {40, 40};
    quorvane_stubs_fail_at(1, 1);
    EXPECT_EQ(int_to_int_pair_hash_multimap_insert(mm, &key, v12), 0);
    quorvane_stubs_fail_at(0, 0);
    EXPECT_EQ(mm->value_count, 11);
    int n = 0;
    // The container has a single key, so its slots start at rows[0]. Counting along the links
    // shows that the refused value was not left on a chain, which value_count alone would not
    // reveal.
    for (int slot = 0; slot < mm->buckets_per_key; ++slot)
        for (int id = mm->rows[slot]; id; id = mm->value_links[id]) ++n;
    EXPECT_EQ(n, 11);
    hash_multimap_free(mm);
}

}  // namespace
