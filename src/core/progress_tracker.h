// Throttled progress reports: turns a stream of percent-done updates into a
// few messages carrying the percent, the time spent and optionally an
// estimate of the time left.
#pragma once

#include <cstdint>

#include "quorvane/types.h"

struct progress_tracker {
    quorvane_context* context;     // not owned
    double next_percent_threshold;  // -100 at creation
    double start_time;              // seconds on the process clock; < 0: not started
    double next_time_threshold;
    int32_t percent_step;
    int32_t time_step;
};

// A zeroed tracker with the three thresholds at -100; NULL for a NULL
// context or when memory runs out. Released with quorvane_free. Steps below
// 1 are taken as 1.
progress_tracker* progress_tracker_new(quorvane_context* context, int32_t percent_step,
                                       int32_t time_step);

// Reports when the percent or time threshold is passed, when 100 % is first
// reached, or when flags < 0; an odd positive flags asks for the estimate of
// the time left. label may be NULL ("Progress").
void progress_tracker_update(progress_tracker* tracker, int32_t code, double percent,
                             const char* label, int32_t flags);

// Seconds on the process clock, initialising it on the first call.
double progress_clock_seconds();

// Test hook: drive the process clock from a counter of the given frequency
// (ticks per second); the clock restarts with its origin at the counter's
// current value. A NULL counter returns to the system clock.
void progress_clock_use_counter(int64_t (*counter)(), double ticks_per_second);
