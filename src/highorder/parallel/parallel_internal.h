// Records of the worker pool, shared by its sources and its tests.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "highorder/parallel/parallel.h"

inline constexpr int parallel_max_threads = 256;
inline constexpr int parallel_max_types = 100;
inline constexpr int parallel_max_tasks = 65536;
inline constexpr int parallel_max_prerequisites = 100;
inline constexpr int parallel_blocks_per_group = 8;
// Worker commands.
inline constexpr int parallel_run_slice = 0;
inline constexpr int parallel_run_blocks = 2;
inline constexpr int parallel_exit = 4;

struct parallel_slice {
    int32_t first;  // 0: no lines
    int32_t last;
};

struct parallel_block {
    int32_t first;
    int32_t last;
    int32_t dependency_count;  // bits set in the bitmap
    // Words low..high hold every set bit (low > high: none), so conflict
    // tests AND only that stretch.
    int32_t low_word;
    int32_t high_word;
    uint32_t* bitmap;
    int32_t previous;  // list of unplaced blocks while the schedule is built
    int32_t next;
};

struct parallel_item_type {
    int32_t line_count;  // 0: free slot
    int32_t block_count;
    int32_t block_size;
    int32_t dependency_bit_size;  // 0 until dependencies are begun
    int32_t dependency_type;      // slot the bitmaps refer to
    int32_t group_count;          // groups of the static schedule
    int32_t bitmap_words;
    parallel_block* blocks;
    uint32_t* bitmaps;       // block_count x bitmap_words
    parallel_slice* slices;  // per worker, in worker order
    // Static schedule: group g (0 = first built) gives worker t the blocks
    // placed[group_starts[g (T + 1) + t] .. group_starts[g (T + 1) + t + 1]).
    int32_t* placed;
    int32_t* group_starts;
    int32_t group_capacity;
};

struct parallel_thread {
    int32_t index;
    int32_t block_count;   // of the current group
    parallel_slice slice;  // of the launched type
    const int32_t* blocks;
    const parallel_block* block_table;
    // A command was sent and not yet taken: set under mutex before the
    // signal, so a wake-up nobody sent finds it clear.
    std::atomic<int32_t> pending;
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    pthread_t handle;
    parallel_context* pool;
};

struct parallel_context {
    int32_t thread_count;
    std::atomic<int32_t> reported;
    int32_t tasks_created;
    int32_t tasks_unfinished;
    int32_t tasks_running;
    int32_t static_scheduling;
    int32_t command;
    uint32_t* task_done;  // bit id - 1 set once task id has finished
    parallel_procedure procedure;
    void* argument;
    pthread_cond_t main_condition;
    pthread_mutex_t main_mutex;
    pthread_mutex_t task_mutex;
    pthread_cond_t task_condition;  // a task finished
    parallel_thread* threads;
    parallel_item_type* types;  // slots 0..100, 0 unused
    parallel_item_type* declaring;
    parallel_item_type* declaring_dependency;
    parallel_item_type* launched;
    parallel_system system;
};

// Waits until every task created on the pool has finished.
void parallel_wait_tasks(parallel_context* pool);
