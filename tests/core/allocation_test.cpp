#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "quorvane_stubs_test_hooks.h"

namespace {

TEST(Allocation, GuaranteesTheCoreReliesOn) {
    const int64_t live = quorvane_stubs_live_blocks();
    auto* z = static_cast<unsigned char*>(quorvane_calloc(64, 8));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(z[i], 0);
    // realloc of NULL allocates; a grown block keeps its contents.
    auto* p = static_cast<int*>(quorvane_realloc(nullptr, 4 * sizeof(int)));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 4; ++i) p[i] = i + 1;
    p = static_cast<int*>(quorvane_realloc(p, 1000 * sizeof(int)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[3], 4);
    // Size 0 never frees behind the caller's back nor reports out of memory.
    void* q = quorvane_realloc(p, 0);
    ASSERT_NE(q, nullptr);
    void* m0 = quorvane_malloc(0);
    void* c0 = quorvane_calloc(0, 16);
    EXPECT_NE(m0, nullptr);
    EXPECT_NE(c0, nullptr);
    EXPECT_EQ(quorvane_stubs_live_blocks(), live + 4);
    quorvane_free(q);
    quorvane_free(m0);
    quorvane_free(c0);
    quorvane_free(z);
    quorvane_free(nullptr);
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);
    // An overflowing calloc is refused, and so is any block beyond the
    // largest pointer difference (a heap may abort on such a request
    // instead of failing it). The old block survives a refused realloc.
    EXPECT_EQ(quorvane_calloc(UINT64_MAX / 2, 4), nullptr);
    const uint64_t too_big = uint64_t(PTRDIFF_MAX) + 1;
    EXPECT_EQ(quorvane_malloc(too_big), nullptr);
    EXPECT_EQ(quorvane_calloc(too_big / 8, 8), nullptr);
    EXPECT_EQ(quorvane_calloc(1, UINT64_MAX - 7), nullptr);
    auto* kept = static_cast<int*>(quorvane_malloc(sizeof(int)));
    ASSERT_NE(kept, nullptr);
    *kept = 31;
    EXPECT_EQ(quorvane_realloc(kept, too_big), nullptr);
    EXPECT_EQ(*kept, 31);
    quorvane_free(kept);
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);
}

TEST(Allocation, FailureInjection) {
    auto* keep = static_cast<char*>(quorvane_malloc(8));
    std::memcpy(keep, "abcdefg", 8);
    quorvane_stubs_fail_at(2, 0);
    void* a = quorvane_malloc(8);
    void* b = quorvane_realloc(keep, 64);  // refused: the old block stays valid
    void* c = quorvane_calloc(1, 8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_TRUE(quorvane_stubs_failure_triggered());
    EXPECT_STREQ(keep, "abcdefg");
    quorvane_stubs_fail_at(1, 1);
    EXPECT_EQ(quorvane_malloc(1), nullptr);
    EXPECT_EQ(quorvane_malloc(1), nullptr);
    quorvane_stubs_fail_at(0, 0);
    EXPECT_FALSE(quorvane_stubs_failure_triggered());
    void* d = quorvane_malloc(1);
    EXPECT_NE(d, nullptr);
    quorvane_free(a);
    quorvane_free(c);
    quorvane_free(d);
    quorvane_free(keep);
}

}  // namespace
