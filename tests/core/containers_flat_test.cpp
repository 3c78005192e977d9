// Flat int containers, the int vector and the 3x3 determinant.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "core/geometry/det3.h"
#include "core/containers/flat_containers.h"
#include "core/containers/int_vector.h"
#include "quorvane_stubs_test_hooks.h"
#include "support/alloc_sweep.h"

namespace {

// Checks hash containers that keep their entries in flat arrays, an int vector and a determinant,
// each against a simpler model or exact expected values. In the hash containers a key's id is its
// place in the order of first insertion, counted from 1, with 0 for a missing key or a failed
// insertion; chains link these ids, so growth must not change them. Allocation failures are
// injected by count and must leave a container as it was. The determinant is compared bit by bit
// with a reference that fixes the order of operations.
TEST(FlatContainers, MapOverwritesAndKeepsIds) {
    flat_int_to_int_hash_map* m = flat_int_to_int_hash_map_new(5, 5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(flat_int_to_int_hash_map_insert(m, 7, 1), 1);
    EXPECT_EQ(flat_int_to_int_hash_map_insert(m, 7, 2), 1);
    int value = 0;
    EXPECT_EQ(flat_int_to_int_hash_map_find(m, 7, &value), 1);
    EXPECT_EQ(value, 2);
    // -5 and 5 share a chain but are different keys
    EXPECT_EQ(flat_int_to_int_hash_map_insert(m, -5, 10), 2);
    EXPECT_EQ(flat_int_to_int_hash_map_insert(m, 5, 11), 3);
    // Both keys have magnitude 5 and fall into bucket 5 % 5 = 0. The head stays at the older entry
    // 2 and the newer entry 3 is linked behind it.
    EXPECT_EQ(m->bucket_heads[0], 2);
    EXPECT_EQ(m->next[2], 3);
    value = -1;
    EXPECT_EQ(flat_int_to_int_hash_map_find(m, 3, &value), 0);
    // A miss leaves the caller's value untouched.
    EXPECT_EQ(value, -1);
    // The magnitude of INT32_MIN does not fit in an int, so it has to be taken as unsigned:
    // 2147483648 % 5 = 3.
    EXPECT_EQ(flat_int_to_int_hash_map_insert(m, INT32_MIN, 4), 4);
    EXPECT_EQ(m->bucket_heads[2147483648u % 5], 4);
    flat_int_to_int_hash_map_free(m);
}

TEST(FlatContainers, DifferentialAgainstStdMap) {
    // With 17 buckets for up to 700 keys the chains get long, and a capacity of 1 forces repeated
    // growth.
    flat_int_to_int_hash_map* m = flat_int_to_int_hash_map_new(17, 1);
    flat_int_hash_set* s = flat_int_hash_set_new(17, 1);
    std::map<int, std::pair<int, int>> model;  // key -> (id, value)
    std::mt19937 rng(5);
    for (int step = 0; step < 3000; ++step) {
        const int key = int(rng() % 700) - 350, value = int(rng());
        auto it = model.find(key);
        // A new key gets the next id, while a repeated one keeps the id of its first insertion.
        const int expected = it == model.end() ? int(model.size()) + 1 : it->second.first;
        ASSERT_EQ(flat_int_to_int_hash_map_insert(m, key, value), expected);
        ASSERT_EQ(flat_int_hash_set_insert(s, key), expected);
        model[key] = {expected, value};
    }
    for (const auto& [key, entry] : model) {
        int value = 0;
        EXPECT_EQ(flat_int_to_int_hash_map_find(m, key, &value), entry.first);
        EXPECT_EQ(value, entry.second);
        EXPECT_EQ(flat_int_hash_set_find(s, key), entry.first);
        EXPECT_EQ(m->keys[entry.first], key);
    }
    flat_int_to_int_hash_map_free(m);
    flat_int_hash_set_free(s);
}

TEST(FlatContainers, GrowthSequenceAndConstruction) {
    EXPECT_EQ(flat_int_hash_set_new(5, 0), nullptr);
    EXPECT_EQ(flat_int_to_int_hash_map_new(5, 0), nullptr);
    EXPECT_EQ(flat_int_hash_set_new(0, 5), nullptr);
    flat_int_hash_set* s = flat_int_hash_set_new(7, 21);
    ASSERT_NE(s, nullptr);
    std::vector<int> capacities = {s->capacity};
    for (int key = 0; key < 149 + 1; ++key) {
        ASSERT_EQ(flat_int_hash_set_insert(s, key), key + 1);
        if (s->capacity != capacities.back()) capacities.push_back(s->capacity);
        if (key < 21) {
            ASSERT_EQ(s->capacity, 21);  // 21 keys without reallocating
        }
    }
    // The capacity grows by 21 or by a third, whichever is larger: 63 + 21 = 84, then 84 + 28 =
    // 112, 112 + 37 = 149 and 149 + 49 = 198.
    EXPECT_EQ(capacities, (std::vector<int>{21, 42, 63, 84, 112, 149, 198}));
    EXPECT_EQ(s->next[0], 0);
    flat_int_hash_set_free(s);
}

TEST(FlatContainers, FailedGrowthChangesNothing) {
    flat_int_to_int_hash_map* m = flat_int_to_int_hash_map_new(3, 1);
    ASSERT_EQ(flat_int_to_int_hash_map_insert(m, 1, 1), 1);
    quorvane_stubs_fail_at(2, 0);  // values fail after keys grew
    EXPECT_EQ(flat_int_to_int_hash_map_insert(m, 2, 2), 0);
    quorvane_stubs_fail_at(0, 0);
    EXPECT_EQ(m->count, 1);
    // The capacity may change only when both arrays have grown, so it still reads 1 although the
    // keys were already enlarged.
    EXPECT_EQ(m->capacity, 1);
    EXPECT_EQ(flat_int_to_int_hash_map_insert(m, 2, 2), 2);
    EXPECT_EQ(m->capacity, 22);
    // a reserve below the entries in use is refused
    EXPECT_EQ(flat_int_to_int_hash_map_reserve(m, 1), 22);
    flat_int_to_int_hash_map_free(m);

    // Both layouts through creation and a run of growing inserts.
    auto sweep = [](auto make, auto insert, auto release) {
        // The body reports whether all its steps succeeded, and it releases the container either
        // way, so release also has to accept the null left by a failed creation.
        qtest::alloc_failure_sweep_both([&] {
            auto* c = make(3, 2);
            bool ok = c != nullptr;
            for (int k = 0; ok && k < 30; ++k) ok = insert(c, k) == k + 1;
            release(c);
            return ok;
        });
    };
    sweep(flat_int_hash_set_new, flat_int_hash_set_insert, flat_int_hash_set_free);
    sweep(
        flat_int_to_int_hash_map_new,
        [](flat_int_to_int_hash_map* c, int k) {
            return flat_int_to_int_hash_map_insert(c, k, -k);
        },
        flat_int_to_int_hash_map_free);
}

TEST(IntVector, PushReserveAndClone) {
    EXPECT_EQ(int_vector_new(0), nullptr);
    int_vector* v = int_vector_new(4);
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(int_vector_push(v, 10 + i), i + 1);
    EXPECT_EQ(v->capacity, 4);
    EXPECT_EQ(int_vector_push(v, 14), 5);
    EXPECT_EQ(v->capacity, 8);
    // The part added by growth is filled with zeros.
    for (int i = 5; i < 8; ++i) EXPECT_EQ(v->data[i], 0) << i;
    EXPECT_EQ(v->data[4], 14);

    int_vector* c = int_vector_clone(v);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->capacity, 8);
    EXPECT_EQ(c->count, 5);
    EXPECT_EQ(0, std::memcmp(c->data, v->data, 5 * sizeof(int)));
    int_vector_free(c);

    quorvane_stubs_fail_at(1, 0);
    // A failed or refused reserve returns the current capacity, so a caller has to compare the
    // result with what was asked for.
    EXPECT_EQ(int_vector_reserve(v, 100), 8);
    quorvane_stubs_fail_at(0, 0);
    EXPECT_EQ(v->count, 5);
    EXPECT_EQ(v->data[0], 10);
    EXPECT_EQ(v->data[4], 14);
    EXPECT_EQ(int_vector_reserve(v, 2), 8);  // below the count: refused
    EXPECT_EQ(int_vector_reserve(v, 12), 12);
    EXPECT_EQ(v->data[11], 0);
    int_vector_free(v);

    qtest::alloc_failure_sweep_both([] {
        int_vector* w = int_vector_new(1);
        bool ok = w != nullptr;
        for (int i = 0; ok && i < 40; ++i) ok = int_vector_push(w, i) == i + 1;
        // The copy stays null when a push has failed, and int_vector_free is still called on it.
        int_vector* copy = ok ? int_vector_clone(w) : nullptr;
        ok = ok && copy && copy->data[39] == 39;
        int_vector_free(copy);
        int_vector_free(w);
        return ok;
    });
}

// Each volatile store rounds to a double and keeps the compiler from fusing a product with a sum
// or reordering the steps. The three positive products are summed first, then the three negative
// ones, and the sums are subtracted once.
double det3_reference(const double* a) {
    volatile double p1 = a[3] * a[7];
    volatile double p1b = p1 * a[2];
    volatile double p2 = a[0] * a[4];
    volatile double p2b = p2 * a[8];
    volatile double p3 = a[1] * a[6];
    volatile double p3b = p3 * a[5];
    volatile double plus = p1b + p2b;
    volatile double plus3 = plus + p3b;
    volatile double m1 = a[4] * a[6];
    volatile double m1b = m1 * a[2];
    volatile double m2 = a[0] * a[7];
    volatile double m2b = m2 * a[5];
    volatile double m3 = a[1] * a[3];
    volatile double m3b = m3 * a[8];
    volatile double minus = m1b + m2b;
    volatile double minus3 = minus + m3b;
    return plus3 - minus3;
}

TEST(Det3, ValuesAndExactOperationOrder) {
    EXPECT_EQ(det3(1, 0, 0, 0, 1, 0, 0, 0, 1), 1.0);
    EXPECT_EQ(det3(0, 1, 0, 1, 0, 0, 0, 0, 1), -1.0);
    EXPECT_EQ(det3(1, 2, 3, 4, 5, 6, 7, 8, 9), 0.0);
    EXPECT_EQ(det3(2, 0, 0, 0, 3, 0, 0, 0, 4), 24.0);
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-1e3, 1e3);
    for (int i = 0; i < 20000; ++i) {
        double a[9];
        // Every third case is scaled so far down that a product of two entries, near 1e-394,
        // underflows to a zero that still carries a sign.
        for (double& x : a) x = u(rng) * (i % 3 == 0 ? 1e-200 : 1.0);
        const double got = det3(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        const double want = det3_reference(a);
        // Comparing bytes tells -0.0 from 0.0, which the equality operator would not.
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "case " << i;
    }
}

}  // namespace
