// Worker pool: start-up, item types and their blocks, plain launches (every
// line once, balanced slices), dependency declaration and the static
// schedule (no two running blocks share an item), options, tasks, and
// failures of thread start and allocation leaving nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "highorder/parallel/parallel.h"
#include "highorder/parallel/parallel_internal.h"
#include "parallel_probe.h"

namespace {

using ptest::counters;
using ptest::scoped_probe;

using ptest::pool_ptr;

// Drives the worker pool through its public calls and reads its internal fields to confirm what
// those calls left behind. A test starts a pool, creates item types, and launches a procedure that
// records what it was given in a log passed as the argument; the log is read once the launch has
// returned. Dependency tests first switch on static scheduling with option 6, then begin, add and
// end a declaration before launching over the same pair of types. Failure tests install the
// counting probe before the pool exists and remove it after the pool is gone. Lines, items, type
// slots and task ids count from 1, while workers, blocks and groups count from 0.
pool_ptr start_pool(int n) { return pool_ptr(parallel_init(n)); }

// ---- Start-up ----------------------------------------------------------------

// Records, per worker, the calls of a launch and how often each line ran.
struct line_log {
    // Lines are numbered 1 to n, so entry 0 stays unused.
    explicit line_log(int n) : hits(size_t(n) + 1) {}
    // Atomic so that a line wrongly given to two workers is counted twice instead of racing.
    std::vector<std::atomic<int>> hits;
    std::atomic<int> calls[parallel_max_threads] = {};
    // Plain integers are enough: a worker writes only its own entry. A second call on the same
    // worker would overwrite the range, so the tests check calls along with it.
    int begin[parallel_max_threads] = {};
    int end[parallel_max_threads] = {};
};

// The range includes both ends, and thread is the worker's index from 0.
void log_lines(int begin, int end, int thread, void* argument) {
    line_log& log = *static_cast<line_log*>(argument);
    log.calls[thread] += 1;
    log.begin[thread] = begin;
    log.end[thread] = end;
    for (int i = begin; i <= end; ++i) log.hits[size_t(i)] += 1;
}

TEST(ParallelPool, StartsTheWorkerCountAsked) {
    const int processors = parallel_processor_count();
    ASSERT_GE(processors, 1);
    // Zero asks for one worker per processor, a negative count becomes 1, and anything above 256
    // is cut to 256.
    const struct {
        int asked;
        int workers;
    } cases[] = {{1, 1}, {4, 4}, {0, processors}, {-3, 1}, {300, 256}, {256, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        pool_ptr pool = start_pool(c.asked);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->thread_count, c.workers);
        // Every worker answers: a launch of as many lines as workers runs
        // one line on each.
        const int type = parallel_new_item_type(pool.get(), c.workers);
        line_log log(c.workers);
        // A plain launch returns the number of workers, also when some of them got no line.
        EXPECT_EQ(parallel_launch(pool.get(), type, 0, log_lines, &log), float(c.workers));
        for (int t = 0; t < c.workers; ++t) {
            EXPECT_EQ(log.calls[t], 1);
            EXPECT_EQ(log.begin[t], t + 1);
            EXPECT_EQ(log.end[t], t + 1);
        }
    }
    parallel_stop(nullptr);  // ignored
}

// ---- Item types ----------------------------------------------------------------

TEST(ParallelItemTypes, CutIntoBlocksCoveringEveryLine) {
    // With 4 workers the limit is 128 x 4 = 512 lines, so 511 stay in one block. For 100000 lines
    // a block gets 100000 / 512 = 195, which makes 512 full blocks and a last one of 160 lines.
    const struct {
        int threads;
        int lines;
        int blocks;
        int size;
    } cases[] = {
        {4, 511, 1, 511},       // below 128 T: one block
        {4, 1000, 1000, 1},     // from 128 T on: floor(n / 128 T) lines a block
        {4, 100000, 513, 195},  // 195 lines each, the last ends at 100000
        {1, 127, 1, 127},
        {1, 128, 128, 1},
        {2, 1001, 334, 3},  // the last block holds the 2 lines left over
        {15, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " workers, " << c.lines << " lines");
        pool_ptr pool = start_pool(c.threads);
        const int slot = parallel_new_item_type(pool.get(), c.lines);
        // The first slot handed out is 1, because 0 is the answer for a refusal.
        ASSERT_EQ(slot, 1);
        const parallel_item_type& type = pool->types[slot];
        EXPECT_EQ(type.block_count, c.blocks);
        EXPECT_EQ(type.block_size, c.size);
        // next is the line the following block must start at, so a gap, an overlap or a block out
        // of order fails at once.
        int next = 1;
        for (int b = 0; b < type.block_count; ++b) {
            int first = 0, last = 0;
            ASSERT_EQ(parallel_block_lines(pool.get(), slot, b, &first, &last), c.blocks);
            EXPECT_EQ(first, type.blocks[b].first);
            EXPECT_EQ(last, type.blocks[b].last);
            EXPECT_EQ(first, next);
            EXPECT_GE(last, first);
            next = last + 1;
        }
        EXPECT_EQ(next, c.lines + 1);
        // A block out of range leaves the lines alone; free or invalid slots have none.
        int first = -7, last = -7;
        // The call returns the block count even for a block out of range, so a caller cannot tell
        // from the result alone that first and last were left unset.
        EXPECT_EQ(parallel_block_lines(pool.get(), slot, c.blocks, &first, &last), c.blocks);
        EXPECT_EQ(parallel_block_lines(pool.get(), slot, -1, &first, &last), c.blocks);
        EXPECT_EQ(first, -7);
        EXPECT_EQ(last, -7);
        EXPECT_EQ(parallel_block_lines(pool.get(), 2, 0, &first, &last), 0);
        EXPECT_EQ(parallel_block_lines(pool.get(), 0, 0, &first, &last), 0);
        EXPECT_EQ(parallel_block_lines(pool.get(), 101, 0, &first, &last), 0);
        EXPECT_EQ(parallel_block_lines(nullptr, slot, 0, &first, &last), 0);
    }
}

TEST(ParallelItemTypes, SlotsAreTakenLowestFirstAndRefusedWhenNoneIsLeft) {
    pool_ptr pool = start_pool(2);
    EXPECT_EQ(parallel_new_item_type(nullptr, 10), 0);
    EXPECT_EQ(parallel_new_item_type(pool.get(), 0), 0);
    EXPECT_EQ(parallel_new_item_type(pool.get(), -5), 0);
    // The slot number doubles as the line count, so that after slot 37 is freed, slot 38 can be
    // recognised as untouched by its 38 lines.
    for (int slot = 1; slot <= 100; ++slot) ASSERT_EQ(parallel_new_item_type(pool.get(), slot), slot);
    EXPECT_EQ(parallel_new_item_type(pool.get(), 10), 0);
    parallel_free_item_type(pool.get(), 37);
    parallel_free_item_type(pool.get(), 0);    // ignored
    parallel_free_item_type(pool.get(), 101);  // ignored
    parallel_free_item_type(pool.get(), -1);   // ignored
    // A line count of 0 marks a slot as free.
    EXPECT_EQ(pool->types[37].line_count, 0);
    EXPECT_EQ(pool->types[38].line_count, 38);
    EXPECT_EQ(parallel_new_item_type(pool.get(), 5), 37);
    EXPECT_EQ(pool->types[37].line_count, 5);
    EXPECT_EQ(parallel_new_item_type(pool.get(), 5), 0);
}

// ---- Plain launches ------------------------------------------------------------

TEST(ParallelLaunch, PlainLaunchRunsEveryLineOnceInBalancedSlices) {
    // Odd worker counts and 1003 lines leave a remainder in the division; 1 and 3 lines leave
    // workers without work.
    for (int threads : {1, 2, 3, 4, 5, 6, 7, 8, 15}) {
        pool_ptr pool = start_pool(threads);
        ASSERT_NE(pool, nullptr);
        for (int n : {1, 3, 1003, 100000}) {
            SCOPED_TRACE(testing::Message() << threads << " workers, " << n << " lines");
            const int type = parallel_new_item_type(pool.get(), n);
            ASSERT_GT(type, 0);
            line_log log(n);
            EXPECT_EQ(parallel_launch(pool.get(), type, 0, log_lines, &log), float(threads));
            for (int i = 1; i <= n; ++i) ASSERT_EQ(log.hits[size_t(i)], 1) << "line " << i;
            // The first min(n, T) workers get one slice each, in line order,
            // of floor(n / T) or ceil(n / T) lines; the others get nothing.
            const int busy = std::min(n, threads);
            // For 1003 lines on 4 workers low is 250 and high is 251: three slices of 251 and one
            // of 250. For 3 lines on 8 workers low is 0, hence the max with 1 below, as a busy
            // worker has at least one line.
            const int low = n / threads;
            const int high = (n + threads - 1) / threads;
            int next = 1;
            for (int t = 0; t < threads; ++t) {
                if (t >= busy) {
                    EXPECT_EQ(log.calls[t], 0) << "worker " << t;
                    continue;
                }
                ASSERT_EQ(log.calls[t], 1) << "worker " << t;
                EXPECT_EQ(log.begin[t], next);
                const int size = log.end[t] - log.begin[t] + 1;
                EXPECT_TRUE(size == std::max(low, 1) || size == high) << "worker " << t << ": " << size;
                next = log.end[t] + 1;
            }
            EXPECT_EQ(next, n + 1);
            parallel_free_item_type(pool.get(), type);
        }
    }
}

TEST(ParallelLaunch, ThreeLinesOnFourWorkers) {
    pool_ptr pool = start_pool(4);
    const int type = parallel_new_item_type(pool.get(), 3);
    line_log log(3);
    // The result is 4 although only three workers are called: it counts the pool's workers, not
    // the busy ones.
    EXPECT_EQ(parallel_launch(pool.get(), type, 0, log_lines, &log), 4.0f);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(log.calls[t], 1);
        EXPECT_EQ(log.begin[t], t + 1);
        EXPECT_EQ(log.end[t], t + 1);
    }
    EXPECT_EQ(log.calls[3], 0);
}

TEST(ParallelLaunch, InvalidArgumentsRunNothing) {
    pool_ptr pool = start_pool(3);
    const int type = parallel_new_item_type(pool.get(), 50);
    const int other = parallel_new_item_type(pool.get(), 50);
    ASSERT_EQ(type, 1);
    ASSERT_EQ(other, 2);
    line_log log(50);
    // Only slots 1 and 2 are in use, so 7 and 9 are free ones. A dependency of 0 asks for a plain
    // launch; any other value needs a schedule declared for exactly that pair.
    const struct {
        parallel_context* pool;
        int type;
        int dependency;
        parallel_procedure procedure;
    } cases[] = {
        {nullptr, type, 0, log_lines},  {pool.get(), type, type, log_lines},
        {pool.get(), 0, 0, log_lines},  {pool.get(), 101, 0, log_lines},
        {pool.get(), type, -1, log_lines}, {pool.get(), type, 101, log_lines},
        {pool.get(), 7, 0, log_lines},  // free slot
        {pool.get(), type, 0, nullptr},
        {pool.get(), type, other, log_lines},  // no schedule declared
        {pool.get(), type, 9, log_lines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " over " << c.dependency);
        EXPECT_EQ(parallel_launch(c.pool, c.type, c.dependency, c.procedure, &log), -1.0f);
    }
    // All the refused calls shared one log, so a single worker call from any of them shows here.
    for (int t = 0; t < 3; ++t) EXPECT_EQ(log.calls[t], 0);
}

TEST(ParallelLaunch, WakeUpsNoLaunchSentRunNothing) {
    pool_ptr pool = start_pool(4);
    const int type = parallel_new_item_type(pool.get(), 8);
    line_log log(8);
    ASSERT_EQ(parallel_launch(pool.get(), type, 0, log_lines, &log), 4.0f);
    // Signal every idle worker's condition the way a spurious wake-up would.
    for (int round = 0; round < 20; ++round) {
        for (int t = 0; t < 4; ++t) {
            parallel_thread& worker = pool->threads[t];
            // A condition wait may return without a launch behind it, so a worker has to check for
            // real work each time it wakes and go back to sleep otherwise.
            pthread_mutex_lock(&worker.mutex);
            pthread_cond_signal(&worker.condition);
            pthread_mutex_unlock(&worker.mutex);
        }
        std::this_thread::yield();
    }
    // Leaves a wrongly woken worker time to run its lines before the counts are read. A shorter
    // sleep could only hide a failure, not cause one.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int t = 0; t < 4; ++t) EXPECT_EQ(log.calls[t], 1);
    // The pool must still take a launch after the stray signals, which brings each line to its
    // second run.
    ASSERT_EQ(parallel_launch(pool.get(), type, 0, log_lines, &log), 4.0f);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(log.hits[size_t(i)], 2);
}

// ---- Options --------------------------------------------------------------------

struct options_probe {
    parallel_context* pool;
    // Starts at -1 because the expected answer is 0; a procedure that never ran would otherwise
    // pass.
    std::atomic<int> answer{-1};
};

void set_options_while_running(int, int, int thread, void* argument) {
    auto& probe = *static_cast<options_probe*>(argument);
    // Only worker 0 makes the call, so there is a single answer to compare.
    if (thread == 0) probe.answer = parallel_set_options(probe.pool, 6, 0);
}

TEST(ParallelOptions, CountsKnownCodesAndRefusesDuringALaunch) {
    pool_ptr pool = start_pool(2);
    EXPECT_EQ(parallel_set_options(nullptr, 6, 0), 0);
    // The option list has variable length and ends at the first 0.
    EXPECT_EQ(parallel_set_options(pool.get(), 0), 0);
    EXPECT_EQ(pool->static_scheduling, 0);
    EXPECT_EQ(parallel_set_options(pool.get(), 3, 9, 0), 0);
    EXPECT_EQ(pool->static_scheduling, 0);
    options_probe probe{pool.get()};
    const int type = parallel_new_item_type(pool.get(), 2);
    ASSERT_EQ(parallel_launch(pool.get(), type, 0, set_options_while_running, &probe), 2.0f);
    EXPECT_EQ(probe.answer, 0);
    EXPECT_EQ(pool->static_scheduling, 0);
    // Of the codes 1, 6 and 2 only 6 is counted, and the unknown ones around it do not stop it
    // from taking effect.
    EXPECT_EQ(parallel_set_options(pool.get(), 1, 6, 2, 0), 1);
    EXPECT_EQ(pool->static_scheduling, 1);
    // Occurrences are counted, not distinct options, so the same code given twice returns 2.
    EXPECT_EQ(parallel_set_options(pool.get(), 6, 6, 0), 2);
}

// ---- Dependencies and the static schedule ---------------------------------------

// Lines each depending on a few items of another type, the items of the
// schedule's conflicts: line i depends on a short run of items around
// i x items / lines and, for every 37th line, on one item far away.
struct dependency_fixture {
    int lines;
    int items;
    std::vector<std::vector<int>> depends;  // 1..lines

    dependency_fixture(int lines_, int items_, int run) : lines(lines_), items(items_), depends(size_t(lines_) + 1) {
        for (int i = 1; i <= lines; ++i) {
            std::vector<int>& d = depends[size_t(i)];
            const int64_t base = int64_t(i - 1) * items / lines;
            for (int k = 0; k < run; ++k) d.push_back(int((base + k) % items) + 1);
            if (i % 37 == 0) {
                const int far = int((int64_t(i) * 7919) % items) + 1;
                if (std::find(d.begin(), d.end(), far) == d.end()) d.push_back(far);
            }
        }
    }

    // Declares the fixture's dependencies, one line at a time.
    int declare(parallel_context* pool, int type, int item_type, float statistics[2]) const {
        // Zero means the declaration was refused, so nothing may be added. Otherwise the result is
        // that of ending the declaration.
        if (parallel_begin_dependencies(pool, type, item_type) == 0) return 0;
        for (int i = 1; i <= lines; ++i) {
            const std::vector<int>& d = depends[size_t(i)];
            parallel_add_dependencies(pool, 1, &i, int(d.size()), d.data());
        }
        return parallel_end_dependencies(pool, statistics);
    }
};

// Busy marks per item: a line marks its items, works a moment and clears
// them; finding an item already marked means two calls sharing it overlap.
struct busy_marks {
    // Only a pointer is kept, so the fixture has to outlive the marks.
    const dependency_fixture* fixture;
    std::vector<std::atomic<int>> busy;
    std::vector<std::atomic<int>> hits;
    std::atomic<int> overlaps{0};
    std::atomic<int> spins{0};
    std::atomic<int> workers_seen[parallel_max_threads] = {};

    explicit busy_marks(const dependency_fixture& f)
        : fixture(&f), busy(size_t(f.items) + 1), hits(size_t(f.lines) + 1) {}
};

// Marks are held for one line at a time, so lines of the same block may share items without
// meeting their own marks.
void mark_items(int begin, int end, int thread, void* argument) {
    busy_marks& marks = *static_cast<busy_marks*>(argument);
    marks.workers_seen[thread] = 1;
    for (int i = begin; i <= end; ++i) {
        const std::vector<int>& d = marks.fixture->depends[size_t(i)];
        // fetch_add returns the value before the addition; anything but 0 means another running
        // call holds this item.
        for (int item : d)
            if (marks.busy[size_t(item)].fetch_add(1) != 0) marks.overlaps += 1;
        // Hold the marks a moment so overlapping calls would meet.
        for (int spin = 0; spin < 200; ++spin) marks.spins.fetch_add(1, std::memory_order_relaxed);
        // Cleared only after the spinning above, whose atomic additions keep the compiler from
        // dropping the loop.
        for (int item : d) marks.busy[size_t(item)].fetch_sub(1);
        marks.hits[size_t(i)] += 1;
    }
}

// Every block is placed once; within a group, blocks of different workers
// share no item and no worker has more than 8 blocks.
void expect_sound_schedule(const parallel_context* pool, const parallel_item_type& type,
                           const dependency_fixture& fixture) {
    // Also fixes the layout read below: a group takes threads + 1 entries in group_starts.
    const int threads = pool->thread_count;
    std::vector<int> placed(size_t(type.block_count), 0);
    std::vector<int> owner(size_t(fixture.items) + 1, -1);
    for (int g = 0; g < type.group_count; ++g) {
        // Worker t owns the positions group[t] up to but not including group[t + 1] in placed, and
        // placed holds block numbers. With 4 workers group 2 starts at entry 10, and its five
        // values bound four lists.
        const int32_t* group = type.group_starts + int64_t(g) * (threads + 1);
        std::vector<int> touched;
        for (int t = 0; t < threads; ++t) {
            EXPECT_LE(group[t + 1] - group[t], 8);
            for (int k = group[t]; k < group[t + 1]; ++k) {
                const parallel_block& block = type.blocks[type.placed[k]];
                placed[size_t(type.placed[k])] += 1;
                for (int i = block.first; i <= block.last; ++i) {
                    for (int item : fixture.depends[size_t(i)]) {
                        // The first worker to touch an item in this group becomes its owner; -1
                        // means nobody has yet. Blocks of the same worker may share the item, as
                        // they run one after the other.
                        int& o = owner[size_t(item)];
                        if (o == -1) {
                            o = t;
                            touched.push_back(item);
                        }
                        // A failing ASSERT leaves only this helper; the calling test carries on.
                        ASSERT_EQ(o, t) << "group " << g << ": item " << item << " on two workers";
                    }
                }
            }
        }
        // Ownership counts within one group only, so it is cleared before the next. Resetting just
        // the touched items avoids a pass over all of them.
        for (int item : touched) owner[size_t(item)] = -1;
    }
    for (int b = 0; b < type.block_count; ++b) EXPECT_EQ(placed[size_t(b)], 1) << "block " << b;
}

TEST(ParallelDependencies, LaunchNeverOverlapsBlocksSharingAnItem) {
    for (int threads : {2, 3, 4, 8, 15}) {
        SCOPED_TRACE(testing::Message() << threads << " workers");
        pool_ptr pool = start_pool(threads);
        // Without option 6 a declaration still ends with 1 but builds no schedule, and the
        // launches below would return -1.
        ASSERT_EQ(parallel_set_options(pool.get(), 6, 0), 1);
        // More than 128 T lines and at least 512 T items: many blocks, and
        // items grouped several to a dependency bit.
        const dependency_fixture fixture(128 * threads * 4 + 7, 512 * threads * 2 + 3, 4);
        const int items = parallel_new_item_type(pool.get(), fixture.items);
        const int lines = parallel_new_item_type(pool.get(), fixture.lines);
        float statistics[2] = {-1, -1};
        ASSERT_EQ(fixture.declare(pool.get(), lines, items, statistics), 1);
        const parallel_item_type& type = pool->types[lines];
        // With 4 workers there are 4099 items, and 4099 / (512 x 4) gives 2 items to a bit.
        EXPECT_EQ(type.dependency_bit_size, 2);
        // With 4 workers the 2055 lines are cut 2055 / 512 = 4 to a block, which gives 514 blocks,
        // just above 512.
        EXPECT_GT(type.block_count, 128 * threads);
        EXPECT_GT(statistics[0], 0.0f);
        // The first figure is the average share of bits a block has and the second the largest
        // share, so the second cannot be smaller.
        EXPECT_GE(statistics[1], statistics[0]);
        expect_sound_schedule(pool.get(), type, fixture);
        // The schedule lets workers run side by side.
        int shared_groups = 0;
        for (int g = 0; g < type.group_count; ++g) {
            const int32_t* group = type.group_starts + int64_t(g) * (threads + 1);
            int busy = 0;
            for (int t = 0; t < threads; ++t) busy += group[t + 1] > group[t];
            shared_groups += busy > 1;
        }
        // A schedule that put each group on a single worker would pass every soundness check, so
        // this asks for at least one group that is really shared.
        EXPECT_GT(shared_groups, 0);

        // The second run shows that a schedule can be launched again without a new declaration.
        for (int run = 1; run <= 2; ++run) {
            busy_marks marks(fixture);
            const float result = parallel_launch(pool.get(), lines, items, mark_items, &marks);
            // A dependency launch returns blocks / (16 x groups) instead of the worker count, so 8
            // blocks a group on average gives 0.5.
            EXPECT_FLOAT_EQ(result, float(double(type.block_count) / (16.0 * type.group_count)));
            EXPECT_EQ(marks.overlaps, 0);
            for (int i = 1; i <= fixture.lines; ++i) ASSERT_EQ(marks.hits[size_t(i)], 1) << "line " << i;
        }
    }
}

TEST(ParallelDependencies, SmallDependencyTypeUsesOneBitAndOneWorkerPerGroup) {
    pool_ptr pool = start_pool(4);
    parallel_set_options(pool.get(), 6, 0);
    // 1000 items are fewer than 512 x 4 = 2048, so all share one bit and any two blocks conflict.
    // A group can then hold the blocks of one worker only, at most 8 of them.
    const dependency_fixture fixture(100000, 1000, 2);
    const int items = parallel_new_item_type(pool.get(), fixture.items);
    const int lines = parallel_new_item_type(pool.get(), fixture.lines);
    ASSERT_EQ(parallel_begin_dependencies(pool.get(), lines, items), 1);
    const parallel_item_type& type = pool->types[lines];
    // The bit size is already fixed when the declaration begins, before any dependency is added.
    EXPECT_EQ(type.dependency_bit_size, 1000);
    for (int i = 1; i <= fixture.lines; ++i) {
        const std::vector<int>& d = fixture.depends[size_t(i)];
        parallel_add_dependencies(pool.get(), 1, &i, int(d.size()), d.data());
    }
    float statistics[2];
    ASSERT_EQ(parallel_end_dependencies(pool.get(), statistics), 1);
    EXPECT_FLOAT_EQ(statistics[0], 100.0f);  // every block has the one bit
    EXPECT_FLOAT_EQ(statistics[1], 100.0f);
    ASSERT_EQ(type.block_count, 513);
    // The 513 blocks fill 64 groups of 8 and leave one block for the last group.
    EXPECT_EQ(type.group_count, 65);  // ceil(513 / 8)
    for (int g = 0; g < type.group_count; ++g) {
        const int32_t* group = type.group_starts + int64_t(g) * 5;
        int busy = 0;
        for (int t = 0; t < 4; ++t) {
            EXPECT_LE(group[t + 1] - group[t], 8);
            busy += group[t + 1] > group[t];
        }
        EXPECT_EQ(busy, 1) << "group " << g;
    }
    busy_marks marks(fixture);
    EXPECT_FLOAT_EQ(parallel_launch(pool.get(), lines, items, mark_items, &marks), 513.0f / (16 * 65));
    EXPECT_EQ(marks.overlaps, 0);
    for (int i = 1; i <= fixture.lines; ++i) ASSERT_EQ(marks.hits[size_t(i)], 1);
}

TEST(ParallelDependencies, BitmapSizeAndStatistics) {
    pool_ptr pool = start_pool(2);
    parallel_set_options(pool.get(), 6, 0);
    // 256 lines on 2 workers: blocks of one line. 4096 items: 4 per bit,
    // 1024 bits in 32 words.
    const int lines = parallel_new_item_type(pool.get(), 256);
    const int items = parallel_new_item_type(pool.get(), 4096);
    // The result is the number of 32-bit words per block: 4096 / 4 = 1024 bits, and 1024 / 32 =
    // 32.
    ASSERT_EQ(parallel_begin_dependencies(pool.get(), lines, items), 32);
    // Line i depends on items 4i - 3 .. 4i (one bit) and item 4i + 1 (the
    // next bit); line 1 also on items 4001 and 4096 (two more bits) and,
    // ignored, on items 0 and 4097 and line 0 and 257 on anything.
    for (int i = 1; i <= 256; ++i) {
        const int d[] = {4 * i - 3, 4 * i - 2, 4 * i - 1, 4 * i, 4 * i + 1};
        parallel_add_dependencies(pool.get(), 1, &i, 5, d);
    }
    const int one = 1;
    // Item 4001 falls on bit 4000 / 4 = 1000 and item 4096 on bit 1023. Naming 4001 twice must not
    // raise the count.
    const int extra[] = {4001, 4096, 0, 4097, 4001};
    parallel_add_dependencies(pool.get(), 1, &one, 5, extra);
    const int outside[] = {0, 257, -4};
    const int far[] = {2000};
    parallel_add_dependencies(pool.get(), 3, outside, 1, far);
    const parallel_item_type& type = pool->types[lines];
    // Bits 0, 1, 1000 and 1023. The four items on bit 0 count once, because bits are counted and
    // not items.
    EXPECT_EQ(type.blocks[0].dependency_count, 4);
    EXPECT_EQ(type.blocks[1].dependency_count, 2);
    float statistics[2];
    ASSERT_EQ(parallel_end_dependencies(pool.get(), statistics), 1);
    // S = 256 x 2 + 2, M = 4, B = 1024 bits.
    EXPECT_FLOAT_EQ(statistics[0], float(100.0 * 514 / (1024.0 * 256)));
    EXPECT_FLOAT_EQ(statistics[1], float(100.0 * 4 / 1024));
}

TEST(ParallelDependencies, DeclarationErrors) {
    pool_ptr pool = start_pool(4);
    const int lines = parallel_new_item_type(pool.get(), 100);
    const int items = parallel_new_item_type(pool.get(), 100);
    // A type cannot depend on itself, and slot 50 is free, so both are refused like numbers
    // outside 1 to 100.
    const struct {
        parallel_context* pool;
        int type;
        int dependency;
    } refused[] = {{nullptr, lines, items}, {pool.get(), 0, items},  {pool.get(), lines, 0},
                   {pool.get(), 101, items}, {pool.get(), lines, 101}, {pool.get(), lines, lines},
                   {pool.get(), 50, items},  {pool.get(), lines, 50}};
    for (const auto& c : refused)
        EXPECT_EQ(parallel_begin_dependencies(c.pool, c.type, c.dependency), 0) << c.type << ", " << c.dependency;
    float statistics[2];
    EXPECT_EQ(parallel_end_dependencies(pool.get(), statistics), 0);  // nothing declared
    EXPECT_EQ(parallel_end_dependencies(nullptr, statistics), 0);
    ASSERT_EQ(parallel_begin_dependencies(pool.get(), lines, items), 1);
    // The statistics array is required. After this failure a new declaration for the same pair can
    // begin.
    EXPECT_EQ(parallel_end_dependencies(pool.get(), nullptr), 0);
    // A declaration without a single dependency fails and runs nothing.
    ASSERT_EQ(parallel_begin_dependencies(pool.get(), lines, items), 1);
    EXPECT_EQ(parallel_end_dependencies(pool.get(), statistics), 0);
    // The null argument is deliberate: log_lines would dereference it, so the refusal has to come
    // before any worker is called.
    EXPECT_EQ(parallel_launch(pool.get(), lines, items, log_lines, nullptr), -1.0f);
    // Without static scheduling the declaration ends but builds no schedule.
    ASSERT_EQ(parallel_begin_dependencies(pool.get(), lines, items), 1);
    const int one = 1;
    parallel_add_dependencies(pool.get(), 1, &one, 1, &one);
    // A result of 1 alone does not promise a schedule; the launch that follows is still refused.
    EXPECT_EQ(parallel_end_dependencies(pool.get(), statistics), 1);
    EXPECT_EQ(parallel_launch(pool.get(), lines, items, log_lines, nullptr), -1.0f);
    // Freeing a type in the middle of its declaration ends it.
    ASSERT_EQ(parallel_begin_dependencies(pool.get(), lines, items), 1);
    parallel_free_item_type(pool.get(), items);
    // The dependency type was freed a line earlier, so this call has to be ignored and the end
    // below must report that no declaration is open.
    parallel_add_dependencies(pool.get(), 1, &one, 1, &one);
    EXPECT_EQ(parallel_end_dependencies(pool.get(), statistics), 0);
}

// Folds each line's number into every item it depends on, so an item's value
// records the order of the lines that touched it; a thread index used by
// two calls at once is counted.
struct order_fold {
    const dependency_fixture* fixture;
    // Plain integers, because a sound schedule keeps two workers off the same item at once. Each
    // starts at 1.
    std::vector<uint64_t> values;
    std::atomic<int> in_use[parallel_max_threads] = {};
    std::atomic<int> shared_threads{0};

    explicit order_fold(const dependency_fixture& f) : fixture(&f), values(size_t(f.items) + 1, 1) {}

    void fold(int begin, int end) {
        for (int i = begin; i <= end; ++i)
            for (int item : fixture->depends[size_t(i)])
                values[size_t(item)] = values[size_t(item)] * 1000003u + uint64_t(i);
    }
};

void fold_lines(int begin, int end, int thread, void* argument) {
    order_fold& f = *static_cast<order_fold*>(argument);
    // A value other than 0 before the addition means another call is running under the same worker
    // index. Procedures that keep data per worker depend on this never happening.
    if (f.in_use[thread].fetch_add(1) != 0) f.shared_threads += 1;
    f.fold(begin, end);
    f.in_use[thread].fetch_sub(1);
}

// A dependency launch gives what running the groups one after the other
// gives, newest first, each worker its blocks in list order: here that run
// done serially. Many bits per block, and one bit for all (every block waits
// for the one before, so idle workers sleep and are woken).
TEST(ParallelDependencies, LaunchGivesTheResultOfRunningTheGroupsInTurn) {
    struct fixture_case {
        int threads;
        int lines, items, run;
    };
    // The first four cases put 3, 2, 2 and 1 items on a bit; the last has all 1000 items on one.
    for (const fixture_case c : {fixture_case{2, 128 * 2 * 6 + 5, 512 * 2 * 3 + 1, 5},
                                 fixture_case{4, 128 * 4 * 5 + 3, 512 * 4 * 2 + 7, 4},
                                 fixture_case{8, 128 * 8 * 4 + 1, 512 * 8 * 2 + 3, 6},
                                 fixture_case{15, 128 * 15 * 3 + 2, 512 * 15 + 11, 3},
                                 fixture_case{4, 20000, 1000, 2}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " workers, " << c.items << " items");
        pool_ptr pool = start_pool(c.threads);
        ASSERT_EQ(parallel_set_options(pool.get(), 6, 0), 1);
        const dependency_fixture fixture(c.lines, c.items, c.run);
        const int items = parallel_new_item_type(pool.get(), fixture.items);
        const int lines = parallel_new_item_type(pool.get(), fixture.lines);
        float statistics[2];
        ASSERT_EQ(fixture.declare(pool.get(), lines, items, statistics), 1);
        const parallel_item_type& type = pool->types[lines];
        // With a single group there would be no order between groups to check.
        ASSERT_GT(type.group_count, 1);

        order_fold expected(fixture);
        // Groups go from the last index down to 0. Going through the workers in turn inside a
        // group is enough, since blocks of different workers share no item there.
        for (int g = type.group_count - 1; g >= 0; --g) {
            const int32_t* group = type.group_starts + int64_t(g) * (c.threads + 1);
            for (int t = 0; t < c.threads; ++t)
                for (int k = group[t]; k < group[t + 1]; ++k)
                    expected.fold(type.blocks[type.placed[k]].first, type.blocks[type.placed[k]].last);
        }
        // Repeated because thread timing changes from run to run, while the values must not.
        for (int run = 1; run <= 3; ++run) {
            order_fold got(fixture);
            EXPECT_FLOAT_EQ(parallel_launch(pool.get(), lines, items, fold_lines, &got),
                            float(double(type.block_count) / (16.0 * type.group_count)));
            EXPECT_EQ(got.shared_threads, 0);
            ASSERT_EQ(got.values, expected.values) << "run " << run;
        }
    }
}

TEST(ParallelDependencies, ScheduleServesOnlyItsDependencyType) {
    pool_ptr pool = start_pool(3);
    parallel_set_options(pool.get(), 6, 0);
    const dependency_fixture fixture(500, 40, 2);
    const int items = parallel_new_item_type(pool.get(), fixture.items);
    const int lines = parallel_new_item_type(pool.get(), fixture.lines);
    // Has as many lines as items has, so the refusal below comes from the slot being another one
    // and not from a difference in size.
    const int others = parallel_new_item_type(pool.get(), fixture.items);
    float statistics[2];
    ASSERT_EQ(fixture.declare(pool.get(), lines, items, statistics), 1);
    busy_marks marks(fixture);
    EXPECT_EQ(parallel_launch(pool.get(), lines, others, mark_items, &marks), -1.0f);
    EXPECT_GT(parallel_launch(pool.get(), lines, items, mark_items, &marks), 0.0f);
    for (int i = 1; i <= fixture.lines; ++i) ASSERT_EQ(marks.hits[size_t(i)], 1);
    // Declared again over the other type: the old schedule is gone at once,
    // the new one serves only the new dependency type.
    ASSERT_EQ(parallel_begin_dependencies(pool.get(), lines, others), 1);
    // The new declaration is still open here, so neither the old schedule nor a new one can serve
    // the launch.
    EXPECT_EQ(parallel_launch(pool.get(), lines, items, mark_items, &marks), -1.0f);
    for (int i = 1; i <= fixture.lines; ++i) {
        const std::vector<int>& d = fixture.depends[size_t(i)];
        parallel_add_dependencies(pool.get(), 1, &i, int(d.size()), d.data());
    }
    ASSERT_EQ(parallel_end_dependencies(pool.get(), statistics), 1);
    EXPECT_EQ(parallel_launch(pool.get(), lines, items, mark_items, &marks), -1.0f);
    EXPECT_GT(parallel_launch(pool.get(), lines, others, mark_items, &marks), 0.0f);
    // One run from the first accepted launch and one from the last; the three refused launches
    // added nothing.
    for (int i = 1; i <= fixture.lines; ++i) ASSERT_EQ(marks.hits[size_t(i)], 2);
}

// ---- Tasks ---------------------------------------------------------------------

struct task_log {
    // Guards order, which tasks on different threads append to; the two counters below are atomic
    // and need no lock.
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> most_running{0};
};

// Tasks receive a pointer to their entry, so it must stay in place until the task has ended.
struct task_entry {
    task_log* log;
    int name;
    int sleep_ms;
};

void log_task(void* argument) {
    const task_entry& entry = *static_cast<task_entry*>(argument);
    task_log& log = *entry.log;
    const int now = ++log.running;
    int most = log.most_running.load();
    // Raises the maximum without a lock: a failed exchange reloads most, and the loop stops once
    // another task has stored a value at least as large as now.
    while (now > most && !log.most_running.compare_exchange_weak(most, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(entry.sleep_ms));
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        // Recorded before the task returns, so a prerequisite's name stands in the list before any
        // task waiting for it can start.
        log.order.push_back(entry.name);
    }
    --log.running;
}

TEST(ParallelTasks, PrerequisitesRunFirstAndAtMostTRunAtOnce) {
    task_log log;
    std::vector<task_entry> entries;
    // All entries are added before the first task starts, because a growing vector would move them
    // under running tasks. Both log and entries are declared outside the pool's block and so
    // outlive it.
    for (int k = 0; k < 10; ++k) entries.push_back({&log, k, 3});
    entries[0].sleep_ms = 30;  // the slow root others wait for
    {
        pool_ptr pool = start_pool(2);
        const int a = parallel_new_task(pool.get(), log_task, &entries[0], 0, nullptr);
        ASSERT_EQ(a, 1);
        const int b = parallel_new_task(pool.get(), log_task, &entries[1], 1, &a);
        ASSERT_EQ(b, 2);
        const int ab[] = {a, b};
        EXPECT_EQ(parallel_new_task(pool.get(), log_task, &entries[2], 2, ab), 3);
        for (int k = 3; k < 10; ++k)
            EXPECT_EQ(parallel_new_task(pool.get(), log_task, &entries[size_t(k)], 0, nullptr), k + 1);
        parallel_wait_tasks(pool.get());
        EXPECT_EQ(pool->tasks_unfinished, 0);
        EXPECT_EQ(pool->tasks_running, 0);
        // Task id has bit (id - 1) % 32 of word (id - 1) / 32, so ids 1 to 10 are bits 0 to 9 of
        // word 0, and bit 10 would belong to an eleventh task.
        for (int id = 1; id <= 10; ++id) EXPECT_TRUE(pool->task_done[0] >> (id - 1) & 1u);
        EXPECT_FALSE(pool->task_done[0] >> 10 & 1u);
    }
    ASSERT_EQ(log.order.size(), 10u);
    const auto at = [&](int name) { return std::find(log.order.begin(), log.order.end(), name) - log.order.begin(); };
    EXPECT_LT(at(0), at(1));
    EXPECT_LT(at(1), at(2));
    // Checks both sides: never more than the 2 workers' worth of tasks, and two really at once,
    // since seven tasks without prerequisites can run beside the slow root.
    EXPECT_EQ(log.most_running, 2);
}

TEST(ParallelTasks, RefusedTasksTakeNoId) {
    pool_ptr pool = start_pool(2);
    task_log log;
    task_entry entry{&log, 0, 0};
    std::vector<int> many(101, 1);
    ASSERT_EQ(parallel_new_task(pool.get(), log_task, &entry, 0, nullptr), 1);
    // Only tasks that already exist can be waited for. Id 2 is the one the next task would get
    // itself, and 65537 lies beyond the last possible id.
    const int zero = 0, negative = -2, own = 2, beyond = 65537;
    const struct {
        int count;
        const int* prerequisites;
    } refused[] = {{101, many.data()}, {1, &zero}, {1, &negative}, {1, &own}, {1, &beyond}, {-1, nullptr},
                   {1, nullptr}};
    for (const auto& c : refused)
        EXPECT_EQ(parallel_new_task(pool.get(), log_task, &entry, c.count, c.prerequisites), 0);
    EXPECT_EQ(parallel_new_task(nullptr, log_task, &entry, 0, nullptr), 0);
    EXPECT_EQ(parallel_new_task(pool.get(), nullptr, &entry, 0, nullptr), 0);
    // The largest count of prerequisites allowed, and naming task 1 a hundred times is accepted.
    // Getting id 2 shows that the refusals above used up no id.
    EXPECT_EQ(parallel_new_task(pool.get(), log_task, &entry, 100, many.data()), 2);
    // The log is declared after the pool and so destroyed before it; without this wait a task
    // could still write to it.
    parallel_wait_tasks(pool.get());
    EXPECT_EQ(pool->tasks_created, 2);
    EXPECT_EQ(log.order.size(), 2u);
}

TEST(ParallelTasks, TheLastIdsUseTheLastDoneBitThenTasksAreRefused) {
    pool_ptr pool = start_pool(2);
    task_log log;
    task_entry slow{&log, 1, 20}, last{&log, 2, 0}, late{&log, 3, 0};
    pthread_mutex_lock(&pool->task_mutex);
    // Changed under the task mutex, as it is the pool's own state. The next id is this count plus
    // one, 65535.
    pool->tasks_created = 65534;  // as if that many had run
    pthread_mutex_unlock(&pool->task_mutex);
    const int a = parallel_new_task(pool.get(), log_task, &slow, 0, nullptr);
    ASSERT_EQ(a, 65535);
    const int b = parallel_new_task(pool.get(), log_task, &last, 1, &a);
    ASSERT_EQ(b, 65536);
    EXPECT_EQ(parallel_new_task(pool.get(), log_task, &late, 1, &b), 0);  // a 65537th
    parallel_wait_tasks(pool.get());
    // Ids 65535 and 65536 are bits 30 and 31 of word 65534 / 32 = 2047. The lower bits stay clear
    // because the skipped ids never ran.
    EXPECT_EQ(pool->task_done[2047], 0xC0000000u);
    ASSERT_EQ(log.order.size(), 2u);
    EXPECT_EQ(log.order[0], 1);
    EXPECT_EQ(log.order[1], 2);
}

TEST(ParallelTasks, StopWaitsForUnfinishedTasks) {
    task_log log;
    task_entry entry{&log, 7, 30};
    pool_ptr pool = start_pool(1);
    ASSERT_EQ(parallel_new_task(pool.get(), log_task, &entry, 0, nullptr), 1);
    // Stops the pool while the task may still be sleeping its 30 ms, with no wait beforehand. Here
    // the log is declared first, so it is there until the task is done.
    pool.reset();
    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_EQ(log.order.size(), 1u);
    EXPECT_EQ(log.order[0], 7);
}

// ---- Failures of thread start and allocation ------------------------------------

TEST(ParallelFailures, AWorkerFailingToStartLeavesNothingBehind) {
    for (int threads : {1, 4, 8}) {
        // The last round fails a start that never comes, which shows that start-up uses exactly as
        // many thread starts as workers.
        for (int k = 1; k <= threads + 1; ++k) {
            SCOPED_TRACE(testing::Message() << threads << " workers, start " << k << " failing");
            scoped_probe probe;
            // Set after the probe is constructed, since its constructor resets all counters to
            // zero.
            counters().fail_start_at = k;
            parallel_context* pool = parallel_init(threads);
            if (k <= threads) {
                EXPECT_EQ(pool, nullptr);
            } else {
                ASSERT_NE(pool, nullptr);
                EXPECT_EQ(counters().alive, threads);
                parallel_stop(pool);
            }
            // Read without waiting, so worker threads must have ended by the time parallel_init
            // gives up or parallel_stop returns.
            EXPECT_EQ(counters().alive, 0);
            EXPECT_EQ(counters().live, 0);
        }
    }
}

TEST(ParallelFailures, ATaskFailingToStartGivesItsIdBack) {
    // Declared before the pool so that it is destroyed after it: blocks taken through the probe
    // must also be released through it.
    scoped_probe probe;
    pool_ptr pool = start_pool(2);
    task_log log;
    task_entry entry{&log, 1, 0};
    // The two workers have already used starts 1 and 2, so the next start, the task's own thread,
    // is the one that fails.
    counters().fail_start_at = counters().starts + 1;
    EXPECT_EQ(parallel_new_task(pool.get(), log_task, &entry, 0, nullptr), 0);
    EXPECT_EQ(pool->tasks_created, 0);
    EXPECT_EQ(pool->tasks_unfinished, 0);
    // The id 1 comes up again, and the pool works on after the failed start.
    EXPECT_EQ(parallel_new_task(pool.get(), log_task, &entry, 0, nullptr), 1);
    pool.reset();  // waits for the task
    EXPECT_EQ(log.order.size(), 1u);
    // Task threads are detached, so stopping the pool does not join them; their count is given
    // time to drop before the blocks are checked.
    EXPECT_TRUE(ptest::threads_settle());
    EXPECT_EQ(counters().live, 0);
}

TEST(ParallelFailures, StartUpOutOfMemory) {
    scoped_probe probe;
    // Each run fails a later allocation until one run needs none of them. A null pool is reported
    // as failure, and the sweep then checks that the partly built pool left no block allocated.
    ptest::sweep_allocations_both([] {
        parallel_context* pool = parallel_init(4);
        if (!pool) return false;
        parallel_stop(pool);
        return true;
    });
}

TEST(ParallelFailures, OperationsOutOfMemoryLeaveThePoolUsable) {
    scoped_probe probe;
    pool_ptr pool = start_pool(3);
    ASSERT_NE(pool, nullptr);
    parallel_set_options(pool.get(), 6, 0);
    const dependency_fixture fixture(128 * 3 * 3, 512 * 3 * 2, 3);
    // Created before any allocation is made to fail, and shared by all attempts of the dependency
    // sweep.
    const int items = parallel_new_item_type(pool.get(), fixture.items);

    ptest::sweep_allocations_both([&] {
        const int type = parallel_new_item_type(pool.get(), fixture.lines);
        if (type == 0) return false;
        line_log log(fixture.lines);
        const bool ran = parallel_launch(pool.get(), type, 0, log_lines, &log) == 3.0f;
        // Freed whether or not the launch succeeded, because the sweep compares the number of live
        // blocks before and after each attempt.
        parallel_free_item_type(pool.get(), type);
        return ran && log.hits[size_t(fixture.lines)] == 1;
    });

    ptest::sweep_allocations_both([&] {
        const int lines = parallel_new_item_type(pool.get(), fixture.lines);
        if (lines == 0) return false;
        float statistics[2];
        // Declaring reports an allocation failure through its result, and that decides which of
        // the two launches below is right.
        bool ok = fixture.declare(pool.get(), lines, items, statistics) == 1;
        if (!ok) {
            // No schedule: a dependency launch is refused.
            EXPECT_EQ(parallel_launch(pool.get(), lines, items, mark_items, nullptr), -1.0f);
        } else {
            busy_marks marks(fixture);
            ok = parallel_launch(pool.get(), lines, items, mark_items, &marks) > 0.0f && marks.overlaps == 0;
            // Even a launch that reports success counts only if each line ran exactly once.
            for (int i = 1; i <= fixture.lines; ++i) ok = ok && marks.hits[size_t(i)] == 1;
        }
        parallel_free_item_type(pool.get(), lines);
        return ok;
    });

    task_log log;
    task_entry entry{&log, 1, 0};
    ptest::sweep_allocations_both([&] {
        const int id = parallel_new_task(pool.get(), log_task, &entry, 0, nullptr);
        // Called also when no task was created, where it has nothing to wait for. Otherwise it
        // keeps a task from using the entry and log after the attempt has moved on.
        parallel_wait_tasks(pool.get());
        return id != 0;
    });
}

}  // namespace
