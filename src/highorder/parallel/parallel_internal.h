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
// Run the blocks of a dependency launch as they become free (see
// parallel_item_type's flow fields).
inline constexpr int parallel_run_flow = 2;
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
    // The schedule as a graph, built with it. Running the groups one after
    // the other, newest first, each worker its blocks in list order, is one
    // order of the blocks (rank 0 first: flow_order[rank] is the block).
    // Blocks that share no dependency bit touch nothing in common, so only
    // the order of blocks sharing a bit decides the result: a block waits
    // for the last block before it in that order that holds each of its
    // bits, and is free to run on any worker once those are done. Same
    // results as barriers between groups, without idle workers at each.
    int32_t* flow_order;             // rank -> block
    int32_t* flow_rank;              // block -> rank
    int32_t* flow_predecessors;      // per block: blocks it waits for
    int32_t* flow_successor_starts;  // block_count + 1
    int32_t* flow_successors;        // blocks that wait for each block
    int32_t* flow_waiting;           // per launch: predecessors not yet done
    int32_t* flow_ready;             // per launch: min-heap of free ranks
};

struct parallel_thread {
    int32_t index;
    parallel_slice slice;  // of the launched type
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
    // A dependency launch's graph run: the heap of free blocks, its size and
    // the count of blocks handed out are changed under the flow mutex; the
    // atomics mirror them for workers spinning without it.
    pthread_mutex_t flow_mutex;
    pthread_cond_t flow_condition;  // a block became free, or none is left
    int32_t flow_ready_count;
    int32_t flow_sleepers;
    std::atomic<int32_t> flow_free{0};
    std::atomic<int32_t> flow_taken{0};
};

// Waits until every task created on the pool has finished.
void parallel_wait_tasks(parallel_context* pool);
