// Loop-parallel library of the high-order conversion: a pool of worker
// threads living for one conversion, numbered item types (lines 1..n),
// plain loops cut into one slice per worker, dependency loops whose blocks
// never run beside a block sharing a dependency bit, detached tasks with
// prerequisites, and the ordering of points along a Hilbert curve.
// Results: 0 (or NULL) on failure, -1 for invalid launch arguments.
// Everything is allocated and every thread started through the pool's
// parallel_system, the standard heap and pthread_create by default.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

struct parallel_context;

// Loop procedure: lines begin..end (inclusive) of the launched type, on
// worker `thread` (0..T-1).
using parallel_procedure = void (*)(int begin, int end, int thread, void* argument);
using parallel_task_procedure = void (*)(void* argument);

// The platform services a pool uses; a pool keeps the set that was current
// when it started. allocate returns zero-filled blocks (NULL when out of
// memory); start_thread has pthread_create's contract.
struct parallel_system {
    void* (*allocate)(size_t bytes);
    void (*release)(void* block);
    int (*start_thread)(pthread_t* thread, const pthread_attr_t* attributes,
                        void* (*routine)(void*), void* argument);
};

// The standard heap and pthread_create.
const parallel_system* parallel_default_system();
// Services for pools started from now on; NULL restores the default. Meant
// for tests that inject failures; the set must outlive the pools using it.
void parallel_set_system(const parallel_system* system);

// One entry of a Hilbert renumbering (see parallel_hilbert_renumber).
struct parallel_pair {
    int64_t first;
    int64_t second;
};

// Processors of the machine (at least 1 when the platform knows it).
int parallel_processor_count();

// Starts a pool: n = 0 means the processor count, a negative n one worker,
// at most 256. NULL when memory runs out or a worker cannot start (nothing
// is left behind).
parallel_context* parallel_init(int n);

// Ends the workers, waits for unfinished tasks and releases everything.
void parallel_stop(parallel_context* pool);

// Option codes ending with 0; code 6 selects static dependency scheduling,
// other codes are skipped. Returns the number of known codes taken, 0
// (nothing changed) while a launch runs.
int parallel_set_options(parallel_context* pool, ...);

// A type of n lines cut into blocks, in the first free slot 1..100; returns
// the slot, 0 for no pool, n < 1, no free slot or no memory.
int parallel_new_item_type(parallel_context* pool, int n);
// Releases a type and frees its slot; slots outside 1..100 are ignored.
void parallel_free_item_type(parallel_context* pool, int slot);
// The blocks of a type: their count, 0 for no pool or a free or invalid
// slot; with block b (0-based) in range, its lines in *first..*last.
int parallel_block_lines(const parallel_context* pool, int slot, int block, int* first, int* last);

// Starts declaring which lines of `type` depend on which lines of
// `dependency_type`; returns the bitmap word count, 0 on invalid arguments
// or no memory.
int parallel_begin_dependencies(parallel_context* pool, int type, int dependency_type);
// Lines ids[0..n-1] of the declaring type each depend on lines
// dependency_ids[0..m-1] of the dependency type; ids out of range are ignored.
// Calls for lines of different blocks touch nothing in common, so the
// lines of a declaration may be added from several threads, block by block.
void parallel_add_dependencies(parallel_context* pool, int n, const int* ids, int m,
                               const int* dependency_ids);
// Ends the declaration: statistics[0] the mean and statistics[1] the largest
// share (percent) of dependency bits a block touches; builds the static
// schedule when selected. 1, or 0 (no declaration, no dependency, no memory).
int parallel_end_dependencies(parallel_context* pool, float statistics[2]);

// Runs procedure over all lines of type on the workers and returns when all
// are done. dependency_type 0: one slice per worker, returns T. Otherwise the
// type's static schedule for that dependency type: returns
// blocks / (16 x groups). -1 for invalid arguments (nothing runs).
float parallel_launch(parallel_context* pool, int type, int dependency_type,
                      parallel_procedure procedure, void* argument);

// Starts a detached task that runs procedure(argument) once the tasks
// prerequisites[0..count-1] (ids already given out) are done and fewer than
// T tasks run. Returns its id (1..65536), 0 when refused.
int parallel_new_task(parallel_context* pool, parallel_task_procedure procedure, void* argument,
                      int count, const int* prerequisites);

// Orders points 1..n (point i at points[3i..3i+2]) inside box (minimum x,
// y, z, maximum x, y, z) along a Hilbert curve. pairs has n + 1 entries;
// afterwards pairs[i].second is the point at position i and pairs[j].first
// the position of point j (1-based). Equal codes keep point order, so the
// result does not depend on the worker count. 1, or 0 for no pool, a
// negative n or no memory.
int parallel_hilbert_renumber(parallel_context* pool, int n, const double box[6],
                              const double* points, parallel_pair* pairs);
