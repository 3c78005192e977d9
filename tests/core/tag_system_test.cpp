// Tag system: base and composite tags, definitions, lists, clones and the
// behaviour under allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/tag_system_internal.h"
#include "quorvane.h"
#include "quorvane_stubs.h"
#include "support/alloc_sweep.h"

namespace {

// Returns the base tags of a tag in the order the library writes them. The buffer holds 256
// entries, which limits the definitions these tests may use. A count that isn't positive gives an
// empty list.
std::vector<int> definition(quorvane_tag_system* ts, int tag, int* status = nullptr) {
    std::vector<int> out(256, -999);
    int count = -1;
    const int s = quorvane_tag_system_get_composite_tag_definition(ts, tag, &count, out.data());
    if (status) *status = s;
    out.resize(size_t(std::max(count, 0)));
    return out;
}

std::vector<int> composite_list(quorvane_tag_system* ts) {
    std::vector<int> out(256);
    int count = -1;
    EXPECT_EQ(quorvane_tag_system_get_composite_tag_list(ts, &count, out.data()), 0);
    out.resize(size_t(std::max(count, 0)));
    return out;
}

// Positions run from 1 to n; position 0 is refused. The result follows the order in which the tags
// became known.
std::vector<int> known_tags(quorvane_tag_system* ts) {
    int n = 0;
    quorvane_tag_system_get_tag_count(ts, &n);
    std::vector<int> out;
    for (int i = 1; i <= n; ++i) {
        int t = -1;
        EXPECT_EQ(quorvane_tag_system_get_tag_tag(ts, i, &t), 0);
        out.push_back(t);
    }
    return out;
}

// The list is taken by value because the library sorts the array it receives. The last argument of
// the call works both ways: the proposed number goes in and the resulting tag comes out.
int composite_of(quorvane_tag_system* ts, std::vector<int> tags, int proposed, int* status) {
    int c = proposed;
    *status = quorvane_tag_system_get_composite_tag(ts, tags.data(), int(tags.size()), &c);
    return c;
}

// Deletes the tag system even when a fatal assertion leaves the test early.
struct tag_system_ptr {
    quorvane_tag_system* ts;
    explicit tag_system_ptr(int n) : ts(quorvane_tag_system_new(n)) {}
    ~tag_system_ptr() { quorvane_tag_system_delete(ts); }
};

TEST(TagSystem, NewHoldsBaseTagZero) {
    tag_system_ptr p(10);
    ASSERT_NE(p.ts, nullptr);
    EXPECT_EQ(known_tags(p.ts), std::vector<int>{0});
    // The presence queries answer 0 for present and -1 for absent, so the result can't be used as
    // a truth value.
    EXPECT_EQ(quorvane_tag_system_is_base_tag_present(p.ts, 0), 0);
    EXPECT_EQ(quorvane_tag_system_is_tag_present(p.ts, 1), -1);
    EXPECT_TRUE(composite_list(p.ts).empty());
    EXPECT_EQ(quorvane_tag_system_get_buffer_size(p.ts), 8);
    EXPECT_EQ(definition(p.ts, 0), std::vector<int>{0});
    int t = 0;
    EXPECT_EQ(quorvane_tag_system_get_tag_tag(p.ts, 0, &t), -1);
    EXPECT_EQ(quorvane_tag_system_get_tag_tag(p.ts, 2, &t), -1);
    // The refused positions 0 and 2 left t untouched.
    EXPECT_EQ(t, 0);
    // the relations are sized from n: (n+3, n/2+2, 2, 2)
    EXPECT_EQ(p.ts->composite->keys->bucket_count, 13);
    EXPECT_EQ(p.ts->composite->keys->capacity, 7);
    EXPECT_EQ(p.ts->base->buckets_per_key, 2);
    EXPECT_EQ(p.ts->base->value_capacity, 14);
}

TEST(TagSystem, CreatedBaseTagsSkipKnownNumbers) {
    tag_system_ptr p(0);
    int t = 0;
    ASSERT_EQ(quorvane_tag_system_create_base_tag(p.ts, &t), 0);
    EXPECT_EQ(t, 1);
    ASSERT_EQ(quorvane_tag_system_create_base_tag(p.ts, &t), 0);
    EXPECT_EQ(t, 2);
    ASSERT_EQ(quorvane_tag_system_add_base_tag(p.ts, 3), 0);
    // Adding a known base tag again succeeds and changes nothing, so 3 appears once in the list
    // below.
    ASSERT_EQ(quorvane_tag_system_add_base_tag(p.ts, 3), 0);
    ASSERT_EQ(quorvane_tag_system_add_base_tag(p.ts, -8), 0);
    ASSERT_EQ(quorvane_tag_system_create_base_tag(p.ts, &t), 0);
    // Number 3 was taken by hand in the meantime, so the search moves on to 4.
    EXPECT_EQ(t, 4);
    EXPECT_EQ(known_tags(p.ts), (std::vector<int>{0, 1, 2, 3, -8, 4}));
    EXPECT_EQ(quorvane_tag_system_is_base_tag_present(p.ts, -8), 0);
    EXPECT_EQ(definition(p.ts, -8), std::vector<int>{-8});
}

// The cases of one scenario, in order: base tags 1, 2, 3 (next free number 3).
TEST(TagSystem, CompositeTagScenario) {
    tag_system_ptr p(4);
    quorvane_tag_system* ts = p.ts;
    int t = 0;
    for (int i = 0; i < 3; ++i) quorvane_tag_system_create_base_tag(ts, &t);
    // next_free holds the last number handed out, so the search for a new tag begins one above it,
    // at 4.
    ASSERT_EQ(ts->next_free, 3);
    quorvane_tag_system_add_base_tag(ts, 5);

    struct row {
        const char* what;
        std::vector<int> tags;
        int proposed;
        int status;
        int tag;
    };
    // The rows depend on their order. {1, 2} becomes 4, so {4, 1} is again 4, and {4, 3} expands
    // to {1, 2, 3}, which becomes 6. The proposed number 40 is free and used as it stands without
    // moving the counter, so the last row, whose proposal 2 is taken, gets 7. An unknown tag gives
    // status 1 and result 0.
    const row rows[] = {
        {"empty list", {}, 9, 0, 0},
        {"base tag 0", {0, 0}, 9, 0, 0},
        {"single base tag", {5}, 0, 0, 5},
        {"repeated base tag", {5, 5}, 0, 0, 5},
        {"unknown tag", {7}, 0, 1, 0},
        {"unknown among known", {1, 7}, 0, 1, 0},
        {"new composite", {1, 2}, 0, 0, 4},
        {"same set, other order", {2, 1}, 0, 0, 4},
        {"composite and its own base", {4, 1}, 0, 0, 4},
        {"composite plus base", {4, 3}, 0, 0, 6},  // 5 is known: skipped
        {"same union spelled out", {3, 2, 1}, 0, 0, 6},
        {"proposed free number", {2, 3}, 40, 0, 40},
        {"proposed known number", {1, 3}, 2, 0, 7},
    };
    for (const row& r : rows) {
        int status = -100;
        const int tag = composite_of(ts, r.tags, r.proposed, &status);
        EXPECT_EQ(status, r.status) << r.what;
        EXPECT_EQ(tag, r.tag) << r.what;
    }
    int status = 0;
    std::vector<int> d6 = definition(ts, 6, &status);
    EXPECT_EQ(status, 0);
    // Sorted first, because a definition doesn't come back in ascending order.
    std::sort(d6.begin(), d6.end());
    EXPECT_EQ(d6, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(definition(ts, 9, &status), std::vector<int>{});
    EXPECT_EQ(status, 1);
    // Composite tags are listed in the order of their creation, not by number.
    EXPECT_EQ(composite_list(ts), (std::vector<int>{4, 6, 40, 7}));
    // A composite counts as a known tag but not as a base tag.
    EXPECT_EQ(quorvane_tag_system_is_base_tag_present(ts, 4), -1);
    EXPECT_EQ(quorvane_tag_system_is_tag_present(ts, 4), 0);
    int n = -1;
    EXPECT_EQ(quorvane_tag_system_get_composite_tag(ts, nullptr, -1, &n), 0 - 5);
    // The result is cleared on a refused length, so the -1 it held before is gone.
    EXPECT_EQ(n, 0);
}

TEST(TagSystem, DefinitionListsEvenBaseTagsFirst) {
    tag_system_ptr p(8);
    for (int t : {3, 2, 5, 4, -7, -6}) quorvane_tag_system_add_base_tag(p.ts, t);
    int status = 0;
    const int c = composite_of(p.ts, {2, 3, 4, 5}, 0, &status);
    ASSERT_EQ(status, 0);
    // Each key has two buckets of values, and the even tags come out before the odd ones, each
    // group in ascending order: 2, 4, then 3, 5.
    EXPECT_EQ(definition(p.ts, c), (std::vector<int>{2, 4, 3, 5}));
    const int d = composite_of(p.ts, {-7, -6, 3}, 100, &status);
    EXPECT_EQ(d, 100);
    // Negative tags follow the same rule. In C++ -7 % 2 is -1, not 1, yet -7 still has to be
    // grouped with 3.
    EXPECT_EQ(definition(p.ts, d), (std::vector<int>{-6, -7, 3}));
    // the caller's array comes back in ascending order
    std::vector<int> tags = {5, -7, 3};
    // Called directly rather than through composite_of, whose own copy of the list would hide the
    // sorting.
    int out = 0;
    quorvane_tag_system_get_composite_tag(p.ts, tags.data(), 3, &out);
    EXPECT_EQ(tags, (std::vector<int>{-7, 3, 5}));
}

TEST(TagSystem, BufferSizeCoversListsAndDefinitions) {
    tag_system_ptr p(2);
    std::vector<int> all;
    for (int t = 1; t <= 12; ++t) {
        quorvane_tag_system_add_base_tag(p.ts, t);
        all.push_back(t);
    }
    int status = 0;
    // 13 known tags, 13 values: 4 x 13
    EXPECT_EQ(quorvane_tag_system_get_buffer_size(p.ts), 52);
    composite_of(p.ts, all, 0, &status);
    // The base tags hold 13 values and the composite adds 12, but the size doesn't grow to 4 x 25.
    // From here on the longest definition counts, and the 14 known tags exceed it.
    ASSERT_EQ(status, 0);
    // 14 known tags, longest definition 12
    EXPECT_EQ(quorvane_tag_system_get_buffer_size(p.ts), 56);
    tag_system_ptr q(2);
    for (int t = 1; t <= 4; ++t) quorvane_tag_system_add_base_tag(q.ts, t);
    composite_of(q.ts, {1, 2, 3, 4}, 0, &status);
    // v = 9 below 11: 4 x max(2, v, k)
    EXPECT_EQ(quorvane_tag_system_get_buffer_size(q.ts), 36);
}

// On a null tag system the count and the list answer 0 entries with status 0, while the other
// calls return -1 or a null pointer. The 7 put into count beforehand shows that it really gets
// cleared.
TEST(TagSystem, NullArguments) {
    int count = 7, tag = 7, buffer[4];
    EXPECT_EQ(quorvane_tag_system_get_tag_count(nullptr, &count), 0);
    EXPECT_EQ(count, 0);
    count = 7;
    EXPECT_EQ(quorvane_tag_system_get_composite_tag_list(nullptr, &count, buffer), 0);
    EXPECT_EQ(count, 0);
    tag_system_ptr p(1);
    EXPECT_EQ(quorvane_tag_system_get_composite_tag_list(p.ts, nullptr, buffer), -1);
    EXPECT_EQ(quorvane_tag_system_get_composite_tag_definition(nullptr, 0, &count, buffer), -1);
    EXPECT_EQ(quorvane_tag_system_get_composite_tag_definition(p.ts, 0, nullptr, buffer), -1);
    EXPECT_EQ(quorvane_tag_system_get_composite_tag_definition(p.ts, 0, &count, nullptr), -1);
    EXPECT_EQ(quorvane_tag_system_clone(nullptr), nullptr);
    EXPECT_EQ(quorvane_tag_system_is_tag_present(nullptr, 0), -1);
    EXPECT_EQ(quorvane_tag_system_add_base_tag(nullptr, 1), -1);
    EXPECT_EQ(quorvane_tag_system_create_base_tag(nullptr, &tag), -1);
    quorvane_tag_system_delete(nullptr);
}

// A clone answers every query as its source does and then lives on its own.
TEST(TagSystem, CloneComparesEqualAndIsIndependent) {
    tag_system_ptr p(3);
    int status = 0, t = 0;
    for (int b : {6, 1, -2, 9}) quorvane_tag_system_add_base_tag(p.ts, b);
    composite_of(p.ts, {6, 1}, 0, &status);
    composite_of(p.ts, {-2, 9, 1}, 0, &status);
    quorvane_tag_system* c = quorvane_tag_system_clone(p.ts);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(known_tags(c), known_tags(p.ts));
    EXPECT_EQ(composite_list(c), composite_list(p.ts));
    for (int tag : known_tags(p.ts)) EXPECT_EQ(definition(c, tag), definition(p.ts, tag));
    EXPECT_EQ(quorvane_tag_system_get_buffer_size(c), quorvane_tag_system_get_buffer_size(p.ts));
    EXPECT_EQ(c->next_free, p.ts->next_free);
    // The clone and the source each create a tag from the same starting point. Equal numbers show
    // that the clone took over the counter and the known tags it has to skip.
    quorvane_tag_system_create_base_tag(c, &t);
    int t2 = 0;
    quorvane_tag_system_create_base_tag(p.ts, &t2);
    EXPECT_EQ(t, t2);
    quorvane_tag_system_add_base_tag(c, 50);
    // A tag added to the clone must not appear in the source, which it would if they shared their
    // relations.
    EXPECT_EQ(quorvane_tag_system_is_tag_present(p.ts, 50), -1);
    quorvane_tag_system_delete(c);
}

TEST(TagSystemAllocation, ConstructorAndClone) {
    qtest::alloc_failure_sweep_both([] {
        quorvane_tag_system* ts = quorvane_tag_system_new(4);
        // A constructor that succeeds must also have registered base tag 0, not merely returned a
        // pointer.
        const bool ok = ts && quorvane_tag_system_is_base_tag_present(ts, 0) == 0;
        quorvane_tag_system_delete(ts);
        return ok;
    });
    tag_system_ptr p(2);
    int status = 0;
    // Thirty base tags take the relations well past the sizes chosen for n = 2, so the clone has
    // to cope with grown storage.
    for (int b = 1; b <= 30; ++b) quorvane_tag_system_add_base_tag(p.ts, b);
    composite_of(p.ts, {1, 2, 3, 4, 5}, 0, &status);
    qtest::alloc_failure_sweep_both([&] {
        quorvane_tag_system* c = quorvane_tag_system_clone(p.ts);
        const bool ok = c && known_tags(c) == known_tags(p.ts);
        quorvane_tag_system_delete(c);
        return ok;
    });
}

// Every insertion path: on failure the tag system is as it was before the call
// (no half-made tag, no temporary left), and -5 is reported.
TEST(TagSystemAllocation, FailedInsertionsLeaveNoPartialTag) {
    enum op { add, create, composite };
    for (bool persistent : {false, true})
        for (op o : {add, create, composite}) {
            SCOPED_TRACE(testing::Message() << "op " << int(o) << " persistent " << persistent);
            // Each combination gets its own system, since the run that succeeds at the end of a
            // sweep does change it.
            quorvane_tag_system* ts = quorvane_tag_system_new(0);  // small: every step grows
            ASSERT_NE(ts, nullptr);
            for (int b = 1; b <= 25; ++b) quorvane_tag_system_add_base_tag(ts, b);
            // A composite of 24 base tags needs room for many new values at once.
            std::vector<int> big;
            for (int b = 1; b <= 24; ++b) big.push_back(b);
            const std::vector<int> before = known_tags(ts);
            // The runs share one tag system. This works because a failed insertion must leave it
            // unchanged, so the next run starts from the same state.
            const int runs = qtest::alloc_failure_sweep(
                [&] {
                    int status = 0, result = 0;
                    if (o == add) status = quorvane_tag_system_add_base_tag(ts, 1000);
                    if (o == create) status = quorvane_tag_system_create_base_tag(ts, &result);
                    if (o == composite) result = composite_of(ts, big, 0, &status);
                    if (status != 0) {
                        EXPECT_EQ(status, -5);
                        EXPECT_EQ(known_tags(ts), before);
                        // Tag 0 and the 25 added tags hold one value each in both relations. A
                        // count above 26 would mean that a failed call had left part of its tag
                        // behind.
                        EXPECT_EQ(ts->composite->value_count, 26);
                        EXPECT_EQ(ts->base->value_count, 26);
                        if (o == composite) {
                            // No tag number may be handed out for a composite that couldn't be
                            // stored.
                            EXPECT_EQ(result, 0);
                        }
                        return false;
                    }
                    return true;
                },
                persistent);
            // If the first run already succeeded, no failure was injected and the checks above
            // tested nothing.
            EXPECT_GT(runs, 1) << "the insertion never allocated";
            quorvane_tag_system_delete(ts);
        }
}

}  // namespace
