// The typed face over the generic hash maps: ids in insertion order, values
// kept across growth, each shape's own key equality, and nothing leaked when
// memory runs out.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/containers/typed_hash_map.h"
#include "quorvane_stubs_test_hooks.h"
#include "support/alloc_sweep.h"

namespace {

using quorvane::typed_hash_map;

TEST(TypedHashMap, VectorKeysGetIdsInOrderAndKeepValuesWhileGrowing) {
    typed_hash_map<quorvane::vector3_to_int_shape> map;
    EXPECT_FALSE(map);
    const double probe[3] = {1, 2, 3};
    EXPECT_EQ(map.find(probe), 0);  // not made yet: nothing found, nothing inserted
    EXPECT_EQ(map.insert(probe), 0);
    ASSERT_TRUE(map.create(2, 2));
    // Far beyond the first capacity: the value slots follow the keys.
    for (int i = 1; i <= 300; ++i) {
        const double v[3] = {double(i), -0.5 * i, 1.0};
        ASSERT_EQ(map.insert(v), i);
        EXPECT_EQ(map.value(i), 0);
        map.value(i) = 1000 + i;
    }
    EXPECT_EQ(map.size(), 300);
    for (int i = 1; i <= 300; ++i) {
        const double v[3] = {double(i), -0.5 * i, 1.0};
        ASSERT_EQ(map.find(v), i);
        EXPECT_EQ(map.value(i), 1000 + i);
        EXPECT_EQ(map.key(i).v[1], -0.5 * i);
        EXPECT_EQ(map.insert(v), i);  // present: same id, value kept
        EXPECT_EQ(map.value(i), 1000 + i);
    }
    const double absent[3] = {0.25, 0.25, 0.25};
    EXPECT_EQ(map.find(absent), 0);
    EXPECT_EQ(map.size(), 300);
}

TEST(TypedHashMap, PairAndTripleKeysIgnoreOrder) {
    typed_hash_map<quorvane::int_pair_to_int_shape> pairs;
    ASSERT_TRUE(pairs.create(7, 4));
    const int32_t ab[2] = {3, 9}, ba[2] = {9, 3}, other[2] = {3, 8};
    const int32_t id = pairs.insert(ab);
    ASSERT_EQ(id, 1);
    pairs.value(id) = 42;
    EXPECT_EQ(pairs.find(ba), id);
    EXPECT_EQ(pairs.value(pairs.find(ba)), 42);
    EXPECT_EQ(pairs.find(other), 0);
    EXPECT_EQ(pairs.insert(other), 2);

    typed_hash_map<quorvane::int_triple_to_int_shape> triples;
    ASSERT_TRUE(triples.create(5, 1));
    const int32_t t[3] = {-4, 7, 1}, rotated[3] = {7, 1, -4}, swapped[3] = {1, -4, 7},
                  near[3] = {-4, 7, 2};
    ASSERT_EQ(triples.insert(t), 1);
    EXPECT_EQ(triples.find(rotated), 1);
    EXPECT_EQ(triples.find(swapped), 1);
    EXPECT_EQ(triples.find(near), 0);
    EXPECT_EQ(triples.key(1).v[0], -4);
}

TEST(TypedHashMap, RunningOutOfMemoryLeavesNothingBehind) {
    qtest::alloc_failure_sweep_both([] {
        typed_hash_map<quorvane::vector3_to_int_shape> map;
        if (!map.create(2, 2)) return false;
        for (int i = 1; i <= 40; ++i) {
            const double v[3] = {double(i), 0, 0};
            const int32_t id = map.insert(v);
            if (id == 0) {
                // The key is absent and the map still answers.
                EXPECT_EQ(map.find(v), 0);
                EXPECT_EQ(map.size(), i - 1);
                return false;
            }
            map.value(id) = i;
        }
        const double last[3] = {40, 0, 0};
        return map.value(map.find(last)) == 40;
    });
}

}  // namespace
