// Ordering of points along a three-dimensional Hilbert curve: codes computed
// on the workers, then sorted by groups of code buckets on tasks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "highorder/parallel/parallel_internal.h"

namespace {

constexpr int serial_below = 10000;
constexpr int bucket_shift = 48;

// Child state table: the digit d chosen at one level permutes the state.
constexpr uint8_t child_state[8][8] = {
    {0, 7, 6, 1, 2, 5, 4, 3}, {0, 3, 4, 7, 6, 5, 2, 1}, {0, 3, 4, 7, 6, 5, 2, 1},
    {2, 3, 0, 1, 6, 7, 4, 5}, {2, 3, 0, 1, 6, 7, 4, 5}, {6, 5, 2, 1, 0, 3, 4, 7},
    {6, 5, 2, 1, 0, 3, 4, 7}, {4, 3, 2, 5, 6, 1, 0, 7},
};

struct code_job {
    const double* points;
    parallel_pair* pairs;
    double minimum[3];
    double scale[3];
};

// Axis value of a coordinate as a 64-bit fraction of the box. The double is
// tested before the conversion, which is undefined outside [0, 2^64): the
// maximum itself and a flat axis (not a number) give the middle, 2^63, and
// a value below the minimum gives 0.
uint64_t axis_value(double coordinate, double minimum, double scale) {
    const double u = (coordinate - minimum) * scale;
    if (std::isnan(u) || u >= 18446744073709551616.0) return uint64_t(1) << 63;
    if (u <= 0.0) return 0;
    return static_cast<uint64_t>(u);
}

int64_t hilbert_code(const code_job& job, int point) {
    const double* p = job.points + 3 * int64_t(point);
    const uint64_t ux = axis_value(p[0], job.minimum[0], job.scale[0]);
    const uint64_t uy = axis_value(p[1], job.minimum[1], job.scale[1]);
    const uint64_t uz = axis_value(p[2], job.minimum[2], job.scale[2]);
    uint8_t state[8] = {0, 3, 7, 4, 1, 2, 6, 5};
    uint64_t code = 0;
    for (int bit = 63; bit >= 43; --bit) {
        const int octant = int((ux >> bit) & 1) | int((uy >> bit) & 1) << 1 | int((uz >> bit) & 1) << 2;
        const int digit = state[octant];
        code = code * 8 + uint64_t(digit);
        for (int j = 0; j < 8; ++j) state[j] = child_state[digit][state[j]];
    }
    return int64_t(code);
}

void code_lines(int begin, int end, int, void* argument) {
    const code_job& job = *static_cast<const code_job*>(argument);
    for (int i = begin; i <= end; ++i) job.pairs[i] = {hilbert_code(job, i), i};
}

// Code order, equal codes by point number: the same permutation whatever
// the split into groups.
bool code_before(const parallel_pair& a, const parallel_pair& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
}

struct sort_part {
    parallel_pair* begin;
    int64_t count;
};

void sort_task(void* argument) {
    const sort_part& part = *static_cast<const sort_part*>(argument);
    std::sort(part.begin, part.begin + part.count, code_before);
}

// Codes are 63 bits: their top 16 bits are below 2^15.
constexpr int64_t bucket_count = int64_t(1) << 15;

int32_t* allocate_counts(const parallel_system& system, int threads) {
    return static_cast<int32_t*>(system.allocate(sizeof(int32_t) * size_t(bucket_count) * size_t(threads)));
}

// The passes over the points, each worker on its slice: codes and per-worker
// bucket counts; copy into the buckets' parts; the result.
struct spread_job {
    const code_job* codes;
    int32_t* cursors;  // worker t's counts, then cursors, of bucket b at t x buckets + b
    parallel_pair* work;
    parallel_pair* pairs;
};

void count_lines(int begin, int end, int thread, void* argument) {
    const spread_job& job = *static_cast<const spread_job*>(argument);
    int32_t* counts = job.cursors + int64_t(thread) * bucket_count;
    for (int i = begin; i <= end; ++i) {
        const int64_t code = hilbert_code(*job.codes, i);
        job.pairs[i] = {code, i};
        counts[code >> bucket_shift] += 1;
    }
}

void spread_lines(int begin, int end, int thread, void* argument) {
    const spread_job& job = *static_cast<const spread_job*>(argument);
    int32_t* cursors = job.cursors + int64_t(thread) * bucket_count;
    for (int i = begin; i <= end; ++i) job.work[cursors[job.pairs[i].first >> bucket_shift]++] = job.pairs[i];
}

// Sorted position i holds point j: pairs[i].second = j, pairs[j].first = i
// (different fields, so slices never write the same value).
void write_lines(int begin, int end, int, void* argument) {
    const spread_job& job = *static_cast<const spread_job*>(argument);
    for (int i = begin; i <= end; ++i) {
        const int64_t j = job.work[i - 1].second;
        job.pairs[i].second = j;
        job.pairs[j].first = i;
    }
}

// One pass: a plain launch over the type, or (no type) one slice of all
// points as worker 0. A refused launch runs the same slices here, so the
// per-worker counts and cursors still match.
void run_pass(parallel_context* pool, int type, int n, parallel_procedure pass, spread_job* job) {
    if (type == 0) {
        pass(1, n, 0, job);
        return;
    }
    if (parallel_launch(pool, type, 0, pass, job) > 0.0f) return;
    const parallel_item_type& lines = pool->types[type];
    for (int t = 0; t < pool->thread_count; ++t)
        if (lines.slices[t].first != 0) pass(lines.slices[t].first, lines.slices[t].last, t, job);
}

}  // namespace

int parallel_hilbert_renumber(parallel_context* pool, int n, const double box[6],
                              const double* points, parallel_pair* pairs) {
    if (pool == nullptr || n < 0) return 0;
    if (n == 0) return 1;
    if (box == nullptr || points == nullptr || pairs == nullptr) return 0;
    code_job job{points, pairs, {box[0], box[1], box[2]}, {0, 0, 0}};
    for (int axis = 0; axis < 3; ++axis)
        job.scale[axis] = 18446744073709551616.0 / (box[axis + 3] - box[axis]);

    const parallel_system& system = pool->system;
    if (n < serial_below) {
        code_lines(1, n, 0, &job);
        std::sort(pairs + 1, pairs + n + 1, code_before);
        // Sorted in place: the codes are no longer needed, so each first
        // value can take the position of its point.
        for (int i = 1; i <= n; ++i) pairs[pairs[i].second].first = i;
        return 1;
    }

    const int threads = pool->thread_count;
    int32_t* cursors = allocate_counts(system, threads);
    auto* work = static_cast<parallel_pair*>(system.allocate(sizeof(parallel_pair) * size_t(n)));
    // Groups close at their first bucket reaching floor(n / T) points; they
    // are at most one per nonempty bucket plus the remainder.
    const int64_t most_groups = std::min<int64_t>(bucket_count, n) + 1;
    auto* parts = static_cast<sort_part*>(system.allocate(sizeof(sort_part) * size_t(most_groups)));
    if (!cursors || !work || !parts) {
        system.release(cursors);
        system.release(work);
        system.release(parts);
        return 0;
    }
    spread_job spread{&job, cursors, work, pairs};
    // Without a free slot the passes run here, as one slice: same result.
    const int type = parallel_new_item_type(pool, n);
    run_pass(pool, type, n, count_lines, &spread);

    // Each worker's points of bucket b go to work[cursor .. ), bucket after
    // bucket and, within one, worker after worker: their slices are in
    // point order, so each bucket is too. A group is a run of buckets.
    const int64_t group_size = n / threads;
    int64_t groups = 0;
    int64_t group_begin = 0;
    int32_t next = 0;
    for (int64_t b = 0; b < bucket_count; ++b) {
        for (int t = 0; t < threads; ++t) {
            int32_t& cursor = cursors[int64_t(t) * bucket_count + b];
            const int32_t count = cursor;
            cursor = next;
            next += count;
        }
        if (next - group_begin >= group_size) {
            parts[groups++] = {work + group_begin, next - group_begin};
            group_begin = next;
        }
    }
    parts[groups++] = {work + group_begin, n - group_begin};
    run_pass(pool, type, n, spread_lines, &spread);
    system.release(cursors);

    for (int64_t g = 0; g < groups; ++g) {
        // A task that cannot start leaves its group to this thread.
        if (parallel_new_task(pool, sort_task, &parts[g], 0, nullptr) == 0) sort_task(&parts[g]);
    }
    parallel_wait_tasks(pool);
    run_pass(pool, type, n, write_lines, &spread);
    parallel_free_item_type(pool, type);
    system.release(work);
    system.release(parts);
    return 1;
}
