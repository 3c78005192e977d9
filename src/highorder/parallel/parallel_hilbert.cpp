// Ordering of points along a three-dimensional Hilbert curve: codes computed
// on the workers, then sorted by groups of code buckets on tasks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "highorder/parallel/parallel_internal.h"

namespace {

constexpr int serial_below = 10000;
constexpr int bucket_shift = 48;
constexpr int64_t bucket_count = int64_t(1) << 16;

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

// Sorted position i holds point j: pairs[i].second = j, pairs[j].first = i.
void write_result(int n, const parallel_pair* sorted, parallel_pair* pairs) {
    for (int i = 1; i <= n; ++i) pairs[i].second = sorted[i - 1].second;
    for (int i = 1; i <= n; ++i) pairs[pairs[i].second].first = i;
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

    // Without a free slot or while another launch runs, the codes are
    // computed here: the result is the same.
    const int type = parallel_new_item_type(pool, n);
    if (type == 0 || parallel_launch(pool, type, 0, code_lines, &job) <= 0.0f) code_lines(1, n, 0, &job);
    parallel_free_item_type(pool, type);

    auto* start = static_cast<int64_t*>(system.allocate(sizeof(int64_t) * (bucket_count + 1)));
    auto* work = static_cast<parallel_pair*>(system.allocate(sizeof(parallel_pair) * size_t(n)));
    // Groups close at their first bucket reaching floor(n / T) points; they
    // are at most one per nonempty bucket plus the remainder.
    const int64_t most_groups = std::min<int64_t>(bucket_count / 2, n) + 1;
    auto* parts = static_cast<sort_part*>(system.allocate(sizeof(sort_part) * size_t(most_groups)));
    if (!start || !work || !parts) {
        system.release(start);
        system.release(work);
        system.release(parts);
        return 0;
    }
    for (int i = 1; i <= n; ++i) start[(pairs[i].first >> bucket_shift) + 1] += 1;
    for (int64_t b = 0; b < bucket_count; ++b) start[b + 1] += start[b];

    // Bucket b holds work[start[b] .. start[b + 1]); a group is a run of
    // buckets, so copying by bucket in point order fills each group's part.
    const int64_t group_size = n / pool->thread_count;
    int64_t groups = 0;
    int64_t group_begin = 0;
    for (int64_t b = 0; b < bucket_count; ++b) {
        if (start[b + 1] - group_begin >= group_size) {
            parts[groups++] = {work + group_begin, start[b + 1] - group_begin};
            group_begin = start[b + 1];
        }
    }
    parts[groups++] = {work + group_begin, n - group_begin};
    for (int i = 1; i <= n; ++i) work[start[pairs[i].first >> bucket_shift]++] = pairs[i];
    system.release(start);

    for (int64_t g = 0; g < groups; ++g) {
        // A task that cannot start leaves its group to this thread.
        if (parallel_new_task(pool, sort_task, &parts[g], 0, nullptr) == 0) sort_task(&parts[g]);
    }
    parallel_wait_tasks(pool);
    write_result(n, work, pairs);
    system.release(work);
    system.release(parts);
    return 1;
}
