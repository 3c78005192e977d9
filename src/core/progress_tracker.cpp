/*
 * Decides which progress updates are worth a message, formats those and sends them through the
 * tracker's context. Each update reads the process clock, compares percent and time with the
 * tracker's two thresholds and, after a report, moves both thresholds on to later multiples of
 * their steps. The clock is shared by every tracker in the process and sets itself up on first
 * use, while each tracker measures its time from its own first update.
 */
#include "core/progress_tracker.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "quorvane/context.h"
#include "quorvane/message_codes.h"
#include "quorvane_stubs.h"

namespace {

// Process-wide clock; initialised by the first update, never reset (except by
// the test hook). All tick arithmetic is 64-bit so no reading wraps.
struct process_clock {
    bool initialised;
    bool has_counter;
    int64_t origin;
    double ticks_per_microsecond;
    int64_t (*counter)();  // NULL: the system's monotonic counter
};

process_clock g_clock = {false, false, 0, 0.0, nullptr};

constexpr int64_t kWallSeconds1970To2016 = 1459461600;

bool monotonic_ticks(int64_t* ticks) {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    *ticks = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return true;
}

// Wall clock in 100-nanosecond ticks since 1970-01-01 00:00:00 UTC.
int64_t wall_ticks() {
    timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return static_cast<int64_t>(std::time(nullptr)) * 10000000;
    return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
}

// The unit of the result depends on the source, so it has meaning only together with the origin
// and rate that clock_initialise chose for that source.
int64_t counter_now() {
    if (g_clock.counter) return g_clock.counter();
    int64_t ticks = 0;
    if (g_clock.has_counter && monotonic_ticks(&ticks)) return ticks;
    return wall_ticks();
}

// Fixes source, origin and rate together. An installed counter keeps the rate set by
// progress_clock_use_counter, since only the system clocks set one here.
void clock_initialise() {
    g_clock.initialised = true;
    int64_t ticks = 0;
    if (g_clock.counter) {
        g_clock.has_counter = true;
        g_clock.origin = g_clock.counter();
    } else if (monotonic_ticks(&ticks)) {
        g_clock.has_counter = true;
        g_clock.origin = ticks;
        // The monotonic clock ticks in nanoseconds, which gives 1000 ticks per microsecond.
        g_clock.ticks_per_microsecond = 1000000000.0 / 1000000.0;
    } else {
        g_clock.has_counter = false;
        g_clock.origin = 0;  // 1970-01-01 00:00:00 UTC in 100-ns ticks
        g_clock.ticks_per_microsecond = 10.0;
    }
}

}  // namespace

double progress_clock_seconds() {
    if (!g_clock.initialised) clock_initialise();
    const int64_t ticks = counter_now() - g_clock.origin;
    // With 1000 ticks per microsecond, 2500000000 ticks become 2500000 microseconds, which split
    // into s = 2 and a fraction of 0.5.
    const int64_t us = static_cast<int64_t>(static_cast<double>(ticks) / g_clock.ticks_per_microsecond);
    int64_t s = us / 1000000;
    const double fraction = static_cast<double>(us - s * 1000000) * 0.000001;
    // With its origin at 0 the wall clock counts from 1970, so a large reading is brought down by
    // this constant; smaller ones pass unchanged.
    if (s > kWallSeconds1970To2016) s -= kWallSeconds1970To2016;
    return static_cast<double>(s) + fraction;
}

void progress_clock_use_counter(int64_t (*counter)(), double ticks_per_second) {
    g_clock.counter = counter;
    // The counter and its rate must be in place before clock_initialise runs, because it takes the
    // new origin from that counter.
    g_clock.initialised = false;
    if (counter) g_clock.ticks_per_microsecond = ticks_per_second / 1000000.0;
    clock_initialise();
}

progress_tracker* progress_tracker_new(quorvane_context* context, int32_t percent_step,
                                       int32_t time_step) {
    if (!context) return nullptr;
    auto* t = static_cast<progress_tracker*>(quorvane_calloc(1, sizeof(progress_tracker)));
    if (!t) return nullptr;
    t->context = context;
    t->next_percent_threshold = -100.0;
    t->start_time = -100.0;
    t->next_time_threshold = -100.0;
    // A step of 0 would divide by zero when the thresholds move.
    t->percent_step = percent_step < 1 ? 1 : percent_step;
    t->time_step = time_step < 1 ? 1 : time_step;
    return t;
}

void progress_tracker_update(progress_tracker* tracker, int32_t code, double percent,
                             const char* label, int32_t flags) {
    const double t = progress_clock_seconds();
    if (!tracker) return;
    // Time between creating the tracker and its first update is not counted as spent.
    if (tracker->start_time < 0) tracker->start_time = t;
    const bool due = percent >= tracker->next_percent_threshold ||
                     t >= tracker->next_time_threshold ||
                     (percent >= 100.0 && tracker->next_percent_threshold < 100.0) || flags < 0;
    if (!due) return;

    // Rounded to whole milliseconds.
    const double spent = std::floor((t - tracker->start_time) * 1000.0 + 0.5) / 1000.0;
    const char* name = label ? label : "Progress";
    char text[4096];
    if (flags > 0 && flags % 2 == 1 && spent > 0.1 && percent > 5.0) {
        // Assumes a steady pace: 10 s spent at 30 % gives 33.33 - 10 = 23.33 s left, which the
        // next line rounds to the nearest half second, 23.5. The limits on spent and percent hold
        // back estimates that rest on too little progress.
        double left = spent * 100.0 / percent - spent;
        left = std::floor(2.0 * left + 0.5) * 0.5;
        std::snprintf(text, sizeof text,
                      "%s : %.2lf%% (estimated elapse time: spent %4.3g s; left %4.3g s)\n", name,
                      percent, spent, left);
    } else {
        std::snprintf(text, sizeof text, "%s : %.2lf%% (estimated time: spent %4.3g s)\n", name,
                      percent, spent);
    }
    const double reals[2] = {percent, spent};
    // Only the last six decimal digits of the code count here, and its sign is ignored.
    const int n_reals = std::abs(code % 1000000) == QUORVANE_MESSAGE_PROGRESS_PERCENT ? 1 : 2;
    quorvane_context_send_message_with_data(tracker->context, code, nullptr, 0, reals, n_reals, text);

    const double p = tracker->percent_step;
    const double np = std::floor(percent) + p;
    const double inv = 1.0 / p;
    // Rounds to a multiple of the step, so reports fall on round values. With step 10, 23.4 %
    // gives np = 33 and a threshold of 30. At 27 %, np = 37 rounds up to 40, more than 1 beyond
    // np, so one step is taken off and 30 results again.
    double next = std::floor(inv * np + 0.5) / inv;
    if (next > np + 1) next = next - p;
    tracker->next_percent_threshold = next;

    const double q = tracker->time_step;
    const double nt = q + spent;
    const double invq = 1.0 / q;
    // The same rounding on the time spent: with step 5 and 7.2 s spent, nt = 12.2 gives 10, so the
    // next report by time is due 10 s after the start.
    double next_t = std::floor(invq * nt + 0.5) / invq;
    if (next_t > nt + 1) next_t = next_t - q;
    tracker->next_time_threshold = tracker->start_time + next_t;
}
