/*
 * Drives a progress tracker on a hand-moved clock and checks which updates send a message, what it
 * contains and how the thresholds move. The fixture installs the fake counter, creates a context
 * with a message log and then the tracker, so that each report travels through the context's
 * callback into the log. An update reports once it reaches the percent or the time threshold, or
 * when negative flags force it. The counter is global state, so tests that replace it put the
 * system clock back before they end.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/progress_tracker.h"
#include "quorvane.h"
#include "quorvane_stubs.h"
#include "support/alloc_sweep.h"
#include "support/message_log.h"

namespace {

// Current time in microseconds, read by fake_counter and moved by advance.
int64_t g_now_us = 0;
int64_t fake_counter() { return g_now_us; }

// A tracker with the mesh reader's steps (100 %, 10 s) on a driven clock.
class ProgressTracker : public ::testing::Test {
protected:
    void SetUp() override {
        g_now_us = 1000000000;  // arbitrary origin
        progress_clock_use_counter(fake_counter, 1e6);
        context = quorvane_context_new();
        log.install(context);
        tracker = progress_tracker_new(context, 100, 10);
        ASSERT_NE(tracker, nullptr);
    }
    void TearDown() override {
        // The tracker goes before the context it was created from and reports through.
        quorvane_free(tracker);
        quorvane_context_delete(context);
        // A null counter brings back the system clock. Without this, later tests would keep
        // reading g_now_us.
        progress_clock_use_counter(nullptr, 0);
    }
    // The cast truncates, so adding 0.5 rounds to the nearest microsecond. This suits only steps
    // that aren't negative.
    void advance(double seconds) { g_now_us += static_cast<int64_t>(seconds * 1e6 + 0.5); }
    void update(double percent, const char* label = "reading mesh progression (Ve)", int flags = 0,
                int code = 9011) {
        progress_tracker_update(tracker, code, percent, label, flags);
    }

    quorvane_context* context = nullptr;
    progress_tracker* tracker = nullptr;
    qtest::message_log log;
};

// The value -100 in all three marks means not started. The clock reading is taken at the first
// update, not on creation.
TEST_F(ProgressTracker, NewTrackerStartsUnstarted) {
    EXPECT_EQ(tracker->next_percent_threshold, -100.0);
    EXPECT_EQ(tracker->start_time, -100.0);
    EXPECT_EQ(tracker->next_time_threshold, -100.0);
    EXPECT_EQ(tracker->percent_step, 100);
    EXPECT_EQ(tracker->time_step, 10);
    EXPECT_EQ(progress_tracker_new(nullptr, 100, 10), nullptr);
}

// With the percent threshold at -100 even 0% is past it. The report then sets the thresholds to
// the next percent step and to 10 s after the start.
TEST_F(ProgressTracker, FirstUpdateReportsWhateverThePercent) {
    update(0.0);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].code, 9011);
    EXPECT_EQ(log.messages[0].description,
              "reading mesh progression (Ve) : 0.00% (estimated time: spent    0 s)\n");
    EXPECT_EQ(log.messages[0].reals, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(tracker->next_percent_threshold, 100.0);
    EXPECT_EQ(tracker->next_time_threshold, tracker->start_time + 10.0);
}

// Nine updates, each followed by 0.5 s, add up to 4.5 s. Only the first one reports, since 100%
// and 10 s are both still ahead. Reaching 100% moves the percent threshold to 200, so a further
// 100% has to wait for the time threshold, which 4.5 + 6 = 10.5 s passes.
TEST_F(ProgressTracker, PercentStepsWithinTimeStepReportOnceThenAtHundred) {
    for (int p = 10; p <= 90; p += 10) {
        update(p);
        advance(0.5);
    }
    EXPECT_EQ(log.messages.size(), 1u);
    update(100.0);
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[1].description,
              "reading mesh progression (Ve) : 100.00% (estimated time: spent  4.5 s)\n");
    EXPECT_EQ(log.messages[1].reals, (std::vector<double>{100.0, 4.5}));
    EXPECT_EQ(tracker->next_percent_threshold, 200.0);
    // A later 100 % waits for the time step.
    update(100.0);
    EXPECT_EQ(log.messages.size(), 2u);
    advance(6.0);
    update(100.0);
    EXPECT_EQ(log.messages.size(), 3u);
}

TEST_F(ProgressTracker, HundredReportsEvenOffStep) {
    tracker->percent_step = 30;
    update(0.0);  // next percent threshold 30
    update(29.0);
    EXPECT_EQ(log.messages.size(), 1u);
    update(31.0);  // passes 30: next is 60
    EXPECT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(tracker->next_percent_threshold, 60.0);
    // Set by hand to a value between the two updates that follow. The clock stands still, so only
    // the percent rule can trigger a report.
    tracker->next_percent_threshold = 99.5;
    update(99.0);
    EXPECT_EQ(log.messages.size(), 2u);
    update(100.0);
    EXPECT_EQ(log.messages.size(), 3u);
}

TEST_F(ProgressTracker, ThresholdsMoveAsDocumented) {
    update(37.5);
    EXPECT_EQ(tracker->next_percent_threshold, 100.0);
    const double start = tracker->start_time;
    advance(3.2);
    // Negative flags force this report at 3.2 s. The time threshold hasn't been reached yet and
    // stays where it is.
    update(38.0, nullptr, -1);
    EXPECT_EQ(tracker->next_time_threshold, start + 10.0);
    advance(12.8);  // 16 s spent
    update(39.0);
    ASSERT_EQ(log.messages.size(), 3u);
    EXPECT_EQ(log.messages[2].reals[1], 16.0);
    // The threshold moves to the next multiple of the step counted from the start, 20 s, and not
    // to 16 + 10 = 26 s.
    EXPECT_EQ(tracker->next_time_threshold, start + 20.0);
}

TEST_F(ProgressTracker, RemainingTimeEstimateRules) {
    update(0.0);
    advance(20.0);
    update(40.0, "Load", 1);
    ASSERT_EQ(log.messages.size(), 2u);
    // left = 20 * 100 / 40 - 20 = 30
    EXPECT_EQ(log.messages[1].description,
              "Load : 40.00% (estimated elapse time: spent   20 s; left   30 s)\n");
    // The remaining time appears only in the text. The reals hold the percentage and the time
    // spent.
    EXPECT_EQ(log.messages[1].reals, (std::vector<double>{40.0, 20.0}));
    // Forced report without estimate; flags 1 at 5 % gives no estimate either.
    update(41.0, "Load", -1);
    EXPECT_EQ(log.messages[2].description, "Load : 41.00% (estimated time: spent   20 s)\n");
    // Another 20 s passes the time threshold, so the 5% update reports without being forced.
    advance(20.0);
    update(5.0, "Load", 3);
    EXPECT_EQ(log.messages[3].description, "Load : 5.00% (estimated time: spent   40 s)\n");
    // Even flags never ask for the estimate.
    update(50.0, "Load", -2);
    EXPECT_EQ(log.messages[4].description, "Load : 50.00% (estimated time: spent   40 s)\n");
}

TEST_F(ProgressTracker, EstimateNeedsMoreThanATenthOfASecond) {
    update(0.0);
    advance(0.05);
    // Positive flags don't force a report, and neither 100% nor 10 s has been reached, so this
    // update stays silent.
    update(50.0, "Fast", 1);
    ASSERT_EQ(log.messages.size(), 1u);
    update(60.0, "Fast", -1);
    EXPECT_EQ(log.messages[1].description, "Fast : 60.00% (estimated time: spent 0.05 s)\n");
    // Odd positive flags with 0.05 s spent: no estimate.
    quorvane_free(tracker);
    // A new tracker starts its own time. The old one would show 0.1 s after the next step instead
    // of 0.05 s. TearDown frees this one.
    tracker = progress_tracker_new(context, 100, 10);
    update(0.0);
    advance(0.05);
    update(100.0, "Fast", 1);
    EXPECT_EQ(log.messages.back().description, "Fast : 100.00% (estimated time: spent 0.05 s)\n");
}

// In these cases the sign of the code and a multiple of 1000000 added to it make no difference:
// the 9001 variants carry the percentage alone, the 9011 variants add the time spent. Flags -1
// force a message for each code.
TEST_F(ProgressTracker, RealCountDependsOnCode) {
    const int codes[] = {9001, -9001, 1009001, 9011, 2009011};
    const size_t expected[] = {1, 1, 1, 2, 2};
    for (size_t i = 0; i < 5; ++i) {
        update(1.0, nullptr, -1, codes[i]);
        ASSERT_EQ(log.messages.size(), i + 1);
        EXPECT_EQ(log.messages[i].code, codes[i]);
        EXPECT_EQ(log.messages[i].reals.size(), expected[i]) << codes[i];
        EXPECT_EQ(log.messages[i].reals[0], 1.0);
    }
}

TEST_F(ProgressTracker, NullLabelAndFormatCharactersInLabel) {
    update(12.345, nullptr);
    // rfind with position 0 matches only at the start of the text, so it works as a prefix test.
    EXPECT_EQ(log.messages[0].description.rfind("Progress : 12.35%", 0), 0u)
        << log.messages[0].description;
    // The label has to be inserted as plain data. Used as a format string, its %n would write to
    // memory.
    update(13.0, "%s%n%d", -1);
    EXPECT_EQ(log.messages[1].description.rfind("%s%n%d : 13.00%", 0), 0u);
}

TEST_F(ProgressTracker, NullTrackerAndFailingCallbackAreHarmless) {
    progress_tracker_update(nullptr, 9011, 50.0, nullptr, -1);
    EXPECT_TRUE(log.messages.empty());
    log.result = -3;
    update(10.0);
    EXPECT_EQ(log.messages.size(), 1u);
    // The threshold moves on even though the callback returned an error, so the same step isn't
    // reported twice.
    EXPECT_EQ(tracker->next_percent_threshold, 100.0);
}

TEST(ProgressClock, LongRunningClockKeepsSixtyFourBits) {
    // A counter far beyond 32 bits of seconds must not wrap.
    static int64_t now = 0;
    now = 0;
    // A lambda without captures converts to a function pointer, which is why now has to be static.
    progress_clock_use_counter([] { return now; }, 1e6);
    now = int64_t(5000000000) * 1000000;  // 5e9 s after the origin
    const double t = progress_clock_seconds();
    progress_clock_use_counter(nullptr, 0);
    // The clock subtracts a fixed origin, leaving 3540538400 s, more than a signed 32-bit integer
    // can hold.
    EXPECT_EQ(t, 5000000000.0 - 1459461600.0);
}

TEST(ProgressClock, SystemClockAdvances) {
    const double a = progress_clock_seconds();
    const double b = progress_clock_seconds();
    // Two quick readings may be equal, so only going backwards counts as a failure.
    EXPECT_GE(b, a);
    EXPECT_GE(a, 0.0);
}

TEST(ProgressTrackerAlloc, Sweep) {
    // Created outside the sweep so that only the tracker's own allocations are made to fail.
    quorvane_context* c = quorvane_context_new();
    qtest::alloc_failure_sweep_both([c] {
        progress_tracker* t = progress_tracker_new(c, 100, 10);
        if (!t) return false;
        quorvane_free(t);
        return true;
    });
    quorvane_context_delete(c);
}

}  // namespace
