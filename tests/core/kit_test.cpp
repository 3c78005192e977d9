// The internal kit: owning blocks over the allocation interface and the
// reporter that every failing operation sends its text through.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/owned.h"
#include "core/reporter.h"
#include "quorvane_stubs_test_hooks.h"
#include "support/message_log.h"

namespace {

// Compares the number of live blocks before and after each step, so both a leak and an early
// release show up.
TEST(Owned, ReleasesItsBlockOnEveryPath) {
    const int64_t live = quorvane_stubs_live_blocks();
    {
        auto a = quorvane::allocate_array<double>(5);
        ASSERT_TRUE(a);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], 0.0);
        // The move passes the block on without allocating: a becomes empty and the count stays one
        // above the start.
        quorvane::owned<double> b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(quorvane_stubs_live_blocks(), live + 1);
        b.reset(static_cast<double*>(quorvane_malloc(8)));  // old block released
        EXPECT_EQ(quorvane_stubs_live_blocks(), live + 1);
    }
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);

    auto c = quorvane::allocate_array<int>(3);
    // After release the caller owns the block, so it stays live until quorvane_free.
    int* raw = c.release();
    EXPECT_FALSE(c);
    EXPECT_EQ(quorvane_stubs_live_blocks(), live + 1);
    quorvane_free(raw);
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);
}

TEST(Owned, RefusesImpossibleSizesAndGivesABlockForZero) {
    EXPECT_FALSE(quorvane::allocate_array<int>(-1));
    EXPECT_FALSE(quorvane::allocate_array<double>(INT64_MAX / 2));  // bytes beyond size_t
    EXPECT_TRUE(quorvane::allocate_array<double>(0));
    // A refused size must leave the output alone, hence the 7 that is checked after both failures.
    size_t bytes = 7;
    EXPECT_FALSE(quorvane::checked_bytes(-1, 4, &bytes));
    EXPECT_FALSE(quorvane::checked_bytes(INT64_MAX, 8, &bytes));
    EXPECT_EQ(bytes, 7u);
    EXPECT_TRUE(quorvane::checked_bytes(3, 8, &bytes));
    EXPECT_EQ(bytes, 24u);

    // Makes the next allocation fail; the call with 0 afterwards ends this, so that later tests
    // are not affected.
    quorvane_stubs_fail_at(1, 0);
    EXPECT_FALSE(quorvane::allocate_array<int>(4));
    quorvane_stubs_fail_at(0, 0);
}

TEST(Reporter, SendsPrefixAndTextWithTheCodeAndReturnsTheCallbackResult) {
    quorvane_context* context = quorvane_context_new();
    qtest::message_log log;
    log.install(context);
    // Set after install and still returned by send, so the log reads its result when the callback
    // runs.
    log.result = 17;
    const quorvane::reporter r(context, "quorvane_mesh_write_mesh : ");
    EXPECT_EQ(r.send(-1000, "Error opening %s %d%%.\n", "file", 5), 17);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].code, -1000);
    EXPECT_EQ(log.messages[0].description, "quorvane_mesh_write_mesh : Error opening file 5%.\n");
    EXPECT_EQ(log.messages[0].sender, "Core");
    quorvane_context_delete(context);

    EXPECT_EQ(quorvane::reporter(nullptr, "x : ").send(0, "nothing"), -1);
}

// The size counts the terminating zero and covers prefix and text together. 256 leaves 255
// letters; 8 leaves 7, which is the five of "pre: " plus "ab"; 4 leaves 3, so the prefix itself is
// cut and no text follows.
TEST(Reporter, CutsTextsAtItsBufferSize) {
    quorvane_context* context = quorvane_context_new();
    qtest::message_log log;
    log.install(context);
    const std::string long_text(300, 'a');
    quorvane::reporter(context, "", 256).send(0, "%s", long_text.c_str());
    quorvane::reporter(context, "pre: ", 8).send(0, "%s", "abcdef");
    quorvane::reporter(context, "0123456789", 4).send(0, "%s", "zz");
    ASSERT_EQ(log.messages.size(), 3u);
    EXPECT_EQ(log.messages[0].description, std::string(255, 'a'));
    EXPECT_EQ(log.messages[1].description, "pre: ab");
    EXPECT_EQ(log.messages[2].description, "012");
    quorvane_context_delete(context);
}

}  // namespace
