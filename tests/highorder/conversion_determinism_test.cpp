// Determinism of curved conversions on the pool: the same input and worker
// count give the same output bytes and messages, also where every volume
// kind is large enough for its smoothing passes to run as dependency
// launches; with at least two workers the output does not depend on their
// number when every kind is small (smoothed serially), nor without
// smoothing (propagation mode -1) at any size.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "highorder/conversion_fixture.h"
#include "highorder/hybrid_block.h"
#include "highorder/ho_test_support.h"
#include "highorder/hoelem.h"
#include "highorder/session.h"
#include "support/tetrahedral_ball.h"

namespace {

using hotest::point;

std::string messages_of(const qtest::message_log& log) {
    std::string text;
    for (const auto& m : log.messages) text += std::to_string(m.code) + " " + m.description;
    return text;
}

class ConversionDeterminism : public hotest::conversion_fixture {
protected:
    // Output bytes and messages of one run.
    std::pair<std::string, std::string> run(quorvane_mesh* volume, int mode, int threads,
                                             const std::string& tag) {
        log.messages.clear();
        quorvane_highorder_session* s = session(volume, mode, threads);
        EXPECT_EQ(quorvane_highorder_compute_mesh(s), 0) << messages_of(log);
        return {bytes_of(s, tag), messages_of(log)};
    }
};

// Every kind above 1000 elements, so that its smoothing passes are
// dependency launches, with at least 128 x 15 elements (the pool cuts a kind
// into 128 blocks per worker only from there) and 512 x 15 nodes (as many
// dependency bits per worker), so that the launches run blocks side by side
// at every worker count.
hotest::linear_mesh large_block() { return hotest::hybrid_block(10, 2, 5, 16, 12, 4, 1.0); }
// Every kind at most 1000 elements: smoothed on the caller's thread.
hotest::linear_mesh small_block() { return hotest::hybrid_block(3, 1, 2, 8, 8, 4, 0.6); }

TEST_F(ConversionDeterminism, SameWorkerCountRepeatsOutputAndMessages) {
    const hotest::linear_mesh block = large_block();
    quorvane_mesh* volume = hotest::make_mesh(context, block);
    for (int kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
        ASSERT_GE(block.count(kind), 128 * 15) << kind;
    for (int threads : {1, 2, 4, 8, 15}) {
        SCOPED_TRACE(threads);
        const auto first = run(volume, 2, threads, "first");
        const auto second = run(volume, 2, threads, "second");
        EXPECT_FALSE(first.first.empty());
        EXPECT_TRUE(first.first == second.first) << "output differs";
        EXPECT_EQ(first.second, second.second);
        const p1topk_context* r = sessions.back()->record;
        EXPECT_GE(r->mesh->node_count, 512 * 15);
        // Every element is valid straight, and the smoothing curved some.
        long long moved = 0;
        for (int kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
            for (int i = 1; i <= r->mesh->count_by_kind[kind]; ++i) {
                ASSERT_GT(r->quality[0][kind][i], 0) << kind << " " << i;
                moved += r->quality[1][kind][i] != r->quality[0][kind][i];
            }
        EXPECT_GT(moved, 1000);
    }
}

// Smoothing on the pool runs each dependency launch's blocks as soon as the
// blocks before them in the static schedule that share one of their bits
// are done. These hashes of the output were taken when every group of the
// schedule ran in turn with a barrier between groups: the results must stay
// those.
TEST_F(ConversionDeterminism, SmoothingOnThePoolKeepsTheResultsOfRunningGroupsInTurn) {
    const hotest::linear_mesh block = large_block();
    quorvane_mesh* volume = hotest::make_mesh(context, block);
    const std::map<int, uint64_t> expected = {
        {2, 3171579504695734999ull}, {4, 7384477935023403111ull}, {8, 2732189210695362901ull}, {15, 3421962530780434545ull}};
    for (const auto& [threads, hash] : expected) {
        SCOPED_TRACE(threads);
        const auto output = run(volume, 2, threads, "pinned");
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : output.first) h = (h ^ c) * 1099511628211ull;
        for (unsigned char c : output.second) h = (h ^ c) * 1099511628211ull;
        EXPECT_EQ(h, hash) << std::hex << h;
    }
}

// With two workers or more, the output does not depend on their number
// where no kind is smoothed on the pool (every mode), nor without smoothing.
TEST_F(ConversionDeterminism, OutputDoesNotDependOnTheWorkerCount) {
    struct row {
        const char* name;
        hotest::linear_mesh block;
        int mode;
    };
    const row rows[] = {{"small block, mode 0", small_block(), 0},
                        {"small block, mode 1", small_block(), 1},
                        {"small block, mode 2", small_block(), 2},
                        {"large block, mode -1", large_block(), -1}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        for (int kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON && r.mode != -1; ++kind)
            ASSERT_LE(r.block.count(kind), 1000) << kind;
        quorvane_mesh* volume = hotest::make_mesh(context, r.block);
        const auto reference = run(volume, r.mode, 2, "reference");
        EXPECT_FALSE(reference.first.empty());
        for (int threads : {4, 8, 15}) {
            SCOPED_TRACE(threads);
            const auto other = run(volume, r.mode, threads, "other");
            EXPECT_TRUE(other.first == reference.first) << "output differs";
            EXPECT_EQ(other.second, reference.second);
        }
    }
}

}  // namespace
