// Worker pool: start and stop, options, item types, dependency declaration
// with its static schedule, launches and tasks.
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "highorder/parallel/parallel_internal.h"

namespace {

// A request for zero bytes becomes one byte, so a null result means failure. build_flow counts on
// this: a graph without edges asks for zero successors and must still get a block.
void* heap_allocate(size_t bytes) { return calloc(1, bytes == 0 ? 1 : bytes); }
void heap_release(void* block) { free(block); }

// Plain pthread_create fills the start_thread entry, so a replacement table must follow the same
// contract: zero on success and anything else on failure.
const parallel_system default_system = {heap_allocate, heap_release, pthread_create};
// parallel_init reads this pointer once and copies the table into the pool. A later change
// therefore affects new pools, while a running pool releases its memory with the functions that
// allocated it.
std::atomic<const parallel_system*> current_system{&default_system};

// count x size bytes, zero-filled; NULL for a negative count or an overflow.
template <class T>
T* allocate_zeroed(const parallel_system& system, int64_t count) {
    // The division keeps the product in the next line from wrapping, which would yield a block
    // smaller than the caller indexes.
    if (count < 0 || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(system.allocate(static_cast<size_t>(count) * sizeof(T)));
}

// Slot 0 stands for "no type": the table has parallel_max_types + 1 entries, and parallel_launch
// reads dependency slot 0 as a launch without dependencies.
bool valid_slot(int slot) { return slot >= 1 && slot <= parallel_max_types; }

// ---- Workers ----------------------------------------------------------------

// Launches come in quick succession (one per element kind and step): a
// waiting thread first spins a few tens of microseconds on its predicate
// before it blocks on the condition, so a launch's round trip does not
// cost two sleeps and wake-ups per worker.
constexpr int spin_rounds = 4096;

// Round k of a spin: a pause, and every 64th round the processor is
// offered to other threads, so that a spinning thread does not keep a busy
// machine from running the workers it waits for.
inline void spin_pause(int k) {
    if ((k & 63) == 63) {
        sched_yield();
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The worker's report: the last one wakes the launcher. The increment is
// seen by a spinning launcher at once; one blocked on the main condition
// checks its predicate under the main mutex, which the signal takes too.
void report(parallel_context* pool) {
    // fetch_add returns the value before the increment, hence the + 1: with 4 workers, the one
    // that reads 3 is the last and signals. Taking the mutex closes the gap between a launcher's
    // test and its wait, where a signal would otherwise be lost.
    if (pool->reported.fetch_add(1, std::memory_order_acq_rel) + 1 >= pool->thread_count) {
        pthread_mutex_lock(&pool->main_mutex);
        pthread_cond_signal(&pool->main_condition);
        pthread_mutex_unlock(&pool->main_mutex);
    }
}

// Waits until every worker has reported; called without the main mutex.
void wait_reports(parallel_context* pool) {
    const int threads = pool->thread_count;
    for (int k = 0; k < spin_rounds; ++k) {
        // The acquire load pairs with the increments in report, so whatever the workers wrote in
        // their procedures is visible to the launcher once this function returns.
        if (pool->reported.load(std::memory_order_acquire) >= threads) return;
        spin_pause(k);
    }
    pthread_mutex_lock(&pool->main_mutex);
    while (pool->reported.load(std::memory_order_acquire) < threads)
        pthread_cond_wait(&pool->main_condition, &pool->main_mutex);
    pthread_mutex_unlock(&pool->main_mutex);
}

// The free blocks of a graph run, a min-heap of ranks: the earliest block in
// the schedule's order goes first, which keeps the longest waits short.
void heap_push(int32_t* heap, int32_t& size, int32_t rank) {
    // The new rank starts as a hole at the end, and larger parents slide down into it. No bounds
    // check is needed: a block enters the heap once per run and the array has an entry for each
    // block.
    int32_t at = size++;
    while (at > 0) {
        const int32_t parent = (at - 1) / 2;
        if (heap[parent] <= rank) break;
        heap[at] = heap[parent];
        at = parent;
    }
    heap[at] = rank;
}

// Needs size > 0. The last entry is taken out and sinks from the root past smaller children. From
// {1, 4, 2}, 1 is returned, 2 is compared with 4 and stays at the root, leaving {2, 4}.
int32_t heap_pop(int32_t* heap, int32_t& size) {
    const int32_t top = heap[0];
    const int32_t last = heap[--size];
    int32_t at = 0;
    for (;;) {
        int32_t child = 2 * at + 1;
        if (child >= size) break;
        if (child + 1 < size && heap[child + 1] < heap[child]) ++child;
        if (heap[child] >= last) break;
        heap[at] = heap[child];
        at = child;
    }
    // When the heap has just become empty, the popped entry was also the last one and there is
    // nothing to put back.
    if (size > 0) heap[at] = last;
    return top;
}

// A worker's part of a dependency launch: takes free blocks until every
// block has been taken. A block's successors become free once it and
// their other predecessors are done; the mutex hand-over orders a block's
// writes before the runs of the blocks that wait for it.
void run_flow(parallel_context* pool, int thread) {
    parallel_item_type& type = *pool->launched;
    const int32_t total = type.block_count;
    pthread_mutex_lock(&pool->flow_mutex);
    for (;;) {
        // The spin count runs on across the rechecks below, so a worker that keeps losing the race
        // for a block still goes to sleep after spin_rounds pauses in total.
        int spins = 0;
        while (pool->flow_ready_count == 0 && pool->flow_taken.load(std::memory_order_relaxed) < total) {
            if (spins < spin_rounds) {
                // Spinning happens outside the mutex, so that finishing workers can get in and
                // free blocks. flow_free mirrors flow_ready_count for this purpose, since the
                // plain count may be read only under the mutex.
                pthread_mutex_unlock(&pool->flow_mutex);
                while (pool->flow_free.load(std::memory_order_acquire) == 0 &&
                       pool->flow_taken.load(std::memory_order_acquire) < total && spins < spin_rounds)
                    spin_pause(spins++);
                pthread_mutex_lock(&pool->flow_mutex);
                // A block seen free while spinning may have gone to another worker before the
                // mutex was regained, so the condition is tested again.
                continue;
            }
            // Sleepers are counted under the mutex before the wait gives it up. A worker that
            // frees blocks thus sees every sleeper and can skip the broadcast when there is none.
            pool->flow_sleepers += 1;
            pthread_cond_wait(&pool->flow_condition, &pool->flow_mutex);
            pool->flow_sleepers -= 1;
        }
        // The inner loop ended with nothing ready, so every block has been handed out. Some may
        // still be running elsewhere; the launcher learns of their end through those workers'
        // reports.
        if (pool->flow_ready_count == 0) break;
        // The heap holds ranks, not block numbers; flow_order turns the smallest rank back into
        // its block.
        const int32_t block_index = type.flow_order[heap_pop(type.flow_ready, pool->flow_ready_count)];
        pool->flow_free.store(pool->flow_ready_count, std::memory_order_release);
        const int32_t taken = pool->flow_taken.load(std::memory_order_relaxed) + 1;
        pool->flow_taken.store(taken, std::memory_order_release);
        // Nothing is left to hand out: sleepers may go.
        if (taken == total && pool->flow_sleepers > 0) pthread_cond_broadcast(&pool->flow_condition);
        pthread_mutex_unlock(&pool->flow_mutex);

        const parallel_block& block = type.blocks[block_index];
        pool->procedure(block.first, block.last, thread, pool->argument);

        // The mutex taken here stays held into the next turn of the outer loop, so freeing the
        // successors and choosing the next block form one critical section.
        pthread_mutex_lock(&pool->flow_mutex);
        bool freed = false;
        for (int32_t k = type.flow_successor_starts[block_index];
             k < type.flow_successor_starts[block_index + 1]; ++k) {
            const int32_t successor = type.flow_successors[k];
            // The last predecessor to finish brings the count to zero and queues the block. A
            // block with three predecessors is pushed once, by whichever of them ends third.
            if (--type.flow_waiting[successor] == 0) {
                heap_push(type.flow_ready, pool->flow_ready_count, type.flow_rank[successor]);
                freed = true;
            }
        }
        if (freed) {
            pool->flow_free.store(pool->flow_ready_count, std::memory_order_release);
            // One finished block may free several others, so all sleepers are woken; those that
            // find the heap empty again go back to waiting.
            if (pool->flow_sleepers > 0) pthread_cond_broadcast(&pool->flow_condition);
        }
    }
    pthread_mutex_unlock(&pool->flow_mutex);
}

// Body of a pool worker. It waits for its pending flag, runs the pool's command, reports and waits
// again, until the exit command ends it.
void* worker_thread(void* data) {
    parallel_thread* self = static_cast<parallel_thread*>(data);
    parallel_context* pool = self->pool;
    // The first report says that the thread has started; parallel_init collects these before it
    // returns the pool.
    report(pool);
    for (;;) {
        // Every command runs once: a wake-up nobody sent finds pending clear
        // and is waited out. No mutex is held while the procedure runs or
        // while reporting, so the launcher can never wait on a worker.
        bool sent = false;
        for (int k = 0; k < spin_rounds && !sent; ++k) {
            sent = self->pending.load(std::memory_order_acquire) != 0;
            if (!sent) spin_pause(k);
        }
        if (!sent) {
            // wake_workers sets pending under this same mutex, so the flag cannot be raised
            // unnoticed between the test and the wait.
            pthread_mutex_lock(&self->mutex);
            while (self->pending.load(std::memory_order_acquire) == 0)
                pthread_cond_wait(&self->condition, &self->mutex);
            pthread_mutex_unlock(&self->mutex);
        }
        // Clearing the flag before the work is sound because the launcher sends the next command
        // after this worker has reported, so no newer command can be erased.
        self->pending.store(0, std::memory_order_relaxed);
        // A plain field, made visible by the flag: the launcher writes the command before its
        // release store to pending, and this worker has read pending with acquire.
        const int command = pool->command;
        // Exit is not reported; release_pool joins the thread instead.
        if (command == parallel_exit) return nullptr;
        if (command == parallel_run_slice) {
            // A worker without lines has the zeroed slice {0, 0} and skips the call. With 3 lines
            // and 4 workers, workers 0 to 2 get one line each and worker 3 gets none.
            if (self->slice.first != 0 && self->slice.last >= self->slice.first)
                pool->procedure(self->slice.first, self->slice.last, self->index, pool->argument);
        } else if (command == parallel_run_flow) {
            run_flow(pool, self->index);
        }
        // Idle workers report as well, since the launcher waits for thread_count reports whatever
        // the number of slices.
        report(pool);
    }
}

// Sends the command already stored in the pool to the first `count`
// workers, all of them idle.
void wake_workers(parallel_context* pool, int count) {
    // The command, the procedure and the reset of reported must all be stored before this loop: a
    // spinning worker starts as soon as its flag is set, even while later workers are still being
    // woken.
    for (int t = 0; t < count; ++t) {
        parallel_thread& worker = pool->threads[t];
        pthread_mutex_lock(&worker.mutex);
        worker.pending.store(1, std::memory_order_release);
        pthread_cond_signal(&worker.condition);
        pthread_mutex_unlock(&worker.mutex);
    }
}

// Ends the first `started` workers and releases the pool's records.
void release_pool(parallel_context* pool, int started, int worker_syncs, bool pool_syncs) {
    // The arguments tell how far parallel_init got, so one routine serves both a failed start and
    // a normal stop. Threads are joined first because they use the mutexes and arrays released
    // below.
    if (started > 0) {
        pool->command = parallel_exit;
        wake_workers(pool, started);
        for (int t = 0; t < started; ++t) pthread_join(pool->threads[t].handle, nullptr);
    }
    if (pool_syncs) {
        pthread_mutex_destroy(&pool->main_mutex);
        pthread_cond_destroy(&pool->main_condition);
        pthread_mutex_destroy(&pool->flow_mutex);
        pthread_cond_destroy(&pool->flow_condition);
        // Tasks run on detached threads that cannot be joined. Waiting until none is unfinished
        // must come before their mutex, their condition and the pool go away.
        parallel_wait_tasks(pool);
        pthread_mutex_destroy(&pool->task_mutex);
        pthread_cond_destroy(&pool->task_condition);
    }
    for (int t = 0; t < worker_syncs; ++t) {
        pthread_mutex_destroy(&pool->threads[t].mutex);
        pthread_cond_destroy(&pool->threads[t].condition);
    }
    // The table is null when its allocation failed. parallel_free_item_type passes over unused
    // slots, so all slots can be visited.
    if (pool->types != nullptr)
        for (int slot = 1; slot <= parallel_max_types; ++slot) parallel_free_item_type(pool, slot);
    // The copy is needed because the last release frees the pool that holds the function table.
    // Members may still be null after a failed start, so the release function must accept null.
    const parallel_system system = pool->system;
    system.release(pool->threads);
    system.release(pool->types);
    system.release(pool->task_done);
    system.release(pool);
}

// Sets up both objects or neither: when the condition fails, the mutex is destroyed again, so
// callers count whole pairs.
bool init_pair(pthread_mutex_t* mutex, pthread_cond_t* condition) {
    if (pthread_mutex_init(mutex, nullptr) != 0) return false;
    if (pthread_cond_init(condition, nullptr) != 0) {
        pthread_mutex_destroy(mutex);
        return false;
    }
    return true;
}

// ---- Item types ---------------------------------------------------------------

void release_schedule(const parallel_system& system, parallel_item_type& type) {
    // Pointers and counts are cleared along with the memory. A second call is then harmless, and
    // the group count of 0 makes parallel_launch refuse dependency launches of this type.
    system.release(type.placed);
    system.release(type.group_starts);
    type.placed = nullptr;
    type.group_starts = nullptr;
    type.group_capacity = 0;
    type.group_count = 0;
    for (int32_t** flow : {&type.flow_order, &type.flow_rank, &type.flow_predecessors,
                           &type.flow_successor_starts, &type.flow_successors, &type.flow_waiting,
                           &type.flow_ready}) {
        system.release(*flow);
        *flow = nullptr;
    }
}

void release_dependencies(const parallel_system& system, parallel_item_type& type) {
    // The schedule is derived from the bitmaps and is meaningless without them, so it goes first.
    release_schedule(system, type);
    system.release(type.bitmaps);
    type.bitmaps = nullptr;
    type.bitmap_words = 0;
    type.dependency_bit_size = 0;
    type.dependency_type = 0;
    for (int b = 0; b < type.block_count; ++b) {
        parallel_block& block = type.blocks[b];
        // Block bitmaps point into the single allocation released above; they are cleared here,
        // not released.
        block.bitmap = nullptr;
        block.dependency_count = 0;
        // A low word above the high word is the empty range: loops over a block's words then do
        // nothing and need no test for a null bitmap.
        block.low_word = 1;
        block.high_word = 0;
    }
}

// The schedule's graph (see parallel_item_type): ranks in the order of a
// barrier run, and for each block the last earlier block holding each of
// its bits. Waiting for those is enough: each of them waited in turn for
// the earlier holders of its bits.
bool build_flow(const parallel_system& system, parallel_item_type& type, int threads) {
    const int32_t blocks = type.block_count;
    const int64_t bits = int64_t(type.bitmap_words) * 32;
    int32_t* order = allocate_zeroed<int32_t>(system, blocks);
    int32_t* rank = allocate_zeroed<int32_t>(system, blocks);
    int32_t* predecessors = allocate_zeroed<int32_t>(system, blocks);
    int32_t* starts = allocate_zeroed<int32_t>(system, int64_t(blocks) + 1);
    int32_t* waiting = allocate_zeroed<int32_t>(system, blocks);
    int32_t* ready = allocate_zeroed<int32_t>(system, blocks);
    int32_t* last = allocate_zeroed<int32_t>(system, bits);
    // For a block p, the position of the last block already recorded as its successor. Two blocks
    // that share several bits thus get one edge, and the waiting counts match the successor lists.
    int32_t* seen = allocate_zeroed<int32_t>(system, blocks);
    int32_t* successors = nullptr;
    // The scratch arrays go in either case. The others are handed to the type when kept is true
    // and released otherwise, so a failure leaves nothing half installed.
    auto finish = [&](bool kept) {
        system.release(last);
        system.release(seen);
        if (!kept) {
            for (int32_t* array : {order, rank, predecessors, starts, waiting, ready, successors})
                system.release(array);
            return false;
        }
        type.flow_order = order;
        type.flow_rank = rank;
        type.flow_predecessors = predecessors;
        type.flow_successor_starts = starts;
        type.flow_successors = successors;
        type.flow_waiting = waiting;
        type.flow_ready = ready;
        return true;
    };
    if (!order || !rank || !predecessors || !starts || !waiting || !ready || !last || !seen)
        return finish(false);
    int32_t r = 0;
    // Groups are taken from the last built to the first. A group's row holds threads + 1 offsets
    // into placed, so group[0] to group[threads] spans the blocks of all its workers.
    for (int g = type.group_count - 1; g >= 0; --g) {
        const int32_t* group = type.group_starts + int64_t(g) * (threads + 1);
        for (int32_t k = group[0]; k < group[threads]; ++k) order[r++] = type.placed[k];
    }
    // Here b is a position, not a block: rank is the inverse of order.
    for (int32_t b = 0; b < blocks; ++b) rank[order[b]] = b;
    // Two walks over the same edges: count them, then write them.
    for (int walk = 0; walk < 2; ++walk) {
        // Both tables restart for each walk, so that the second meets exactly the edges the first
        // counted.
        for (int64_t bit = 0; bit < bits; ++bit) last[bit] = -1;
        for (int32_t b = 0; b < blocks; ++b) seen[b] = -1;
        for (int32_t k = 0; k < blocks; ++k) {
            const int32_t b = order[k];
            const parallel_block& block = type.blocks[b];
            for (int w = block.low_word; w <= block.high_word; ++w) {
                // word &= word - 1 clears the lowest set bit, so the loop visits set bits alone:
                // for binary 10100 it handles bits 2 and 4 of the word.
                for (uint32_t word = block.bitmap[w]; word != 0; word &= word - 1) {
                    const int64_t bit = int64_t(w) * 32 + __builtin_ctz(word);
                    const int32_t p = last[bit];
                    // The block becomes the bit's latest holder even when the edge is skipped
                    // below. If blocks 5, 2 and 7 in this order hold a bit, 2 waits for 5 and 7
                    // waits for 2 alone. Edges lead from earlier to later ranks, so the graph has
                    // no cycle.
                    last[bit] = b;
                    if (p < 0 || seen[p] == k) continue;
                    seen[p] = k;
                    if (walk == 0) {
                        predecessors[b] += 1;
                        // Counted one place further on, so that the running sum turns counts into
                        // starting offsets: successor counts 2, 0, 3 become starts 0, 2, 2, 5.
                        starts[p + 1] += 1;
                    } else {
                        // The start serves as the write position and moves on. With starts 0, 2,
                        // 2, 5 the walk ends at 2, 2, 5, 5, and the shift after it restores the
                        // offsets.
                        successors[starts[p]++] = b;
                    }
                }
            }
        }
        if (walk == 0) {
            for (int32_t b = 0; b < blocks; ++b) starts[b + 1] += starts[b];
            successors = allocate_zeroed<int32_t>(system, starts[blocks]);
            if (!successors) return finish(false);
        } else {
            // The writes moved each start to the next block's.
            for (int32_t b = blocks; b > 0; --b) starts[b] = starts[b - 1];
            starts[0] = 0;
        }
    }
    return finish(true);
}

// The static schedule: groups of blocks in which no two blocks of different
// workers share a dependency bit, at most 8 blocks per worker.
bool build_schedule(parallel_context* pool, parallel_item_type& type) {
    const parallel_system& system = pool->system;
    const int threads = pool->thread_count;
    const int words = type.bitmap_words;
    const int blocks = type.block_count;
    // group_bits joins the bits held by all workers in the current group, and worker_bits has one
    // row per worker with its own share. Their difference is what the other workers hold.
    uint32_t* group_bits = allocate_zeroed<uint32_t>(system, words);
    uint32_t* worker_bits = allocate_zeroed<uint32_t>(system, int64_t(words) * threads);
    int32_t* placed = allocate_zeroed<int32_t>(system, blocks);
    int32_t capacity = 16;
    int32_t* starts = allocate_zeroed<int32_t>(system, int64_t(capacity) * (threads + 1));
    auto give_up = [&]() {
        system.release(group_bits);
        system.release(worker_bits);
        system.release(placed);
        system.release(starts);
        return false;
    };
    if (!group_bits || !worker_bits || !placed || !starts) return give_up();

    parallel_block* table = type.blocks;
    // The unplaced blocks form a doubly linked list in block order, so a placed block is removed
    // in constant time and later groups do not visit it again.
    for (int b = 0; b < blocks; ++b) {
        table[b].previous = b - 1;
        table[b].next = b + 1 < blocks ? b + 1 : -1;
    }
    int head = 0;
    int placed_count = 0;
    int groups = 0;
    // Each turn places at least one block: the group's bits start empty, so worker 0 can take the
    // head of the list. The loop therefore ends.
    while (head >= 0) {
        if (groups == capacity) {
            const int32_t grown = capacity * 2;
            int32_t* more = allocate_zeroed<int32_t>(system, int64_t(grown) * (threads + 1));
            if (!more) return give_up();
            // Row width depends on the thread count alone, so the rows keep their layout and a
            // plain copy is enough.
            memcpy(more, starts, sizeof(int32_t) * size_t(capacity) * size_t(threads + 1));
            system.release(starts);
            starts = more;
            capacity = grown;
        }
        memset(group_bits, 0, sizeof(uint32_t) * size_t(words));
        memset(worker_bits, 0, sizeof(uint32_t) * size_t(words) * size_t(threads));
        int32_t* group = starts + int64_t(groups) * (threads + 1);
        // One turn over the workers completes the group: a worker that stops
        // short of 8 blocks has seen every unplaced block, and what it
        // could not take then stays blocked, since the other workers' bits
        // only grow. A second turn would take nothing.
        for (int t = 0; t < threads; ++t) {
            group[t] = placed_count;
            uint32_t* own = worker_bits + int64_t(t) * words;
            int taken = 0;
            for (int b = head; b >= 0 && taken < parallel_blocks_per_group;) {
                parallel_block& block = table[b];
                // Read before the block may be unlinked, so that the walk continues from the right
                // place.
                const int next = block.next;
                bool free_of_others = true;
                for (int w = block.low_word; w <= block.high_word; ++w) {
                    // A block is refused if one of its bits belongs to another worker; bits this
                    // worker already holds are no obstacle. With block bits 0110 and group bits
                    // 0011, it is taken when the worker owns 0010 and refused when it owns 0001.
                    if (block.bitmap[w] & group_bits[w] & ~own[w]) {
                        free_of_others = false;
                        break;
                    }
                }
                if (free_of_others) {
                    // Both sets grow at once, so later blocks of this worker and later workers in
                    // the group are tested against this block too.
                    for (int w = block.low_word; w <= block.high_word; ++w) {
                        group_bits[w] |= block.bitmap[w];
                        own[w] |= block.bitmap[w];
                    }
                    if (block.previous >= 0) table[block.previous].next = next;
                    else head = next;
                    if (next >= 0) table[next].previous = block.previous;
                    placed[placed_count++] = b;
                    ++taken;
                }
                b = next;
            }
        }
        // The closing offset; worker t's blocks are placed[group[t]] up to but not including
        // placed[group[t + 1]].
        group[threads] = placed_count;
        ++groups;
    }
    system.release(group_bits);
    system.release(worker_bits);
    // Any earlier schedule of the type is dropped only now, when the new one is complete.
    release_schedule(system, type);
    type.placed = placed;
    type.group_starts = starts;
    type.group_capacity = capacity;
    type.group_count = groups;
    // build_flow reads placed, group_starts and group_count from the type, so they are stored
    // beforehand. If it fails, they are taken back and the type has no schedule at all.
    if (!build_flow(system, type, threads)) {
        release_schedule(system, type);
        return false;
    }
    return true;
}

// ---- Tasks --------------------------------------------------------------------

struct parallel_task {
    // Numbered from 1; a return of 0 from parallel_new_task means that no task was created.
    int32_t id;
    int32_t count;
    int32_t prerequisites[parallel_max_prerequisites];
    parallel_task_procedure procedure;
    void* argument;
    parallel_context* pool;
};

// Ids start at 1 and bits at 0: id 33 is bit 0 of word 1. The caller holds the task mutex, under
// which the bits are written.
bool task_done(const parallel_context* pool, int id) {
    return (pool->task_done[(id - 1) >> 5] >> ((id - 1) & 31)) & 1u;
}

bool task_may_start(const parallel_context* pool, const parallel_task* task) {
    // Tasks have threads of their own beside the workers. This limit keeps at most thread_count of
    // them running at once, while the rest wait on the condition.
    if (pool->tasks_running >= pool->thread_count) return false;
    for (int k = 0; k < task->count; ++k)
        if (!task_done(pool, task->prerequisites[k])) return false;
    return true;
}

void* task_thread(void* data) {
    parallel_task* task = static_cast<parallel_task*>(data);
    parallel_context* pool = task->pool;
    pthread_mutex_lock(&pool->task_mutex);
    while (!task_may_start(pool, task)) pthread_cond_wait(&pool->task_condition, &pool->task_mutex);
    pool->tasks_running += 1;
    pthread_mutex_unlock(&pool->task_mutex);

    // Runs without the mutex, so that other tasks can start and finish meanwhile.
    task->procedure(task->argument);

    pthread_mutex_lock(&pool->task_mutex);
    const int bit = task->id - 1;
    // The done bit and both counters change under one lock, so a waiting task sees the
    // prerequisite done and the running place free together.
    pool->task_done[bit >> 5] |= 1u << (bit & 31);
    pool->tasks_unfinished -= 1;
    pool->tasks_running -= 1;
    // Waiting tasks and parallel_wait_tasks share this condition. A single signal could wake one
    // whose test still fails and leave the right one asleep.
    pthread_cond_broadcast(&pool->task_condition);
    // Once unlocked, the pool may be stopped and gone: keep what is needed.
    void (*release)(void*) = pool->system.release;
    pthread_mutex_unlock(&pool->task_mutex);
    release(task);
    return nullptr;
}

}  // namespace

const parallel_system* parallel_default_system() { return &default_system; }

// Null restores the default. The record is kept by address, so it must stay valid for as long as
// it is current.
void parallel_set_system(const parallel_system* system) {
    current_system.store(system != nullptr ? system : &default_system);
}

int parallel_processor_count() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which becomes 0 here. The upper cap keeps the conversion to
    // int in range.
    return count < 1 ? 0 : count > 1 << 20 ? 1 << 20 : int(count);
}

parallel_context* parallel_init(int n) {
    // Zero asks for one worker per online processor and a negative number for a single worker. If
    // the processor count is unknown, n stays 0 and the call fails.
    if (n == 0) n = parallel_processor_count();
    else if (n < 0) n = 1;
    if (n < 1) return nullptr;
    const int threads = n < parallel_max_threads ? n : parallel_max_threads;

    const parallel_system system = *current_system.load();
    void* pool_block = allocate_zeroed<parallel_context>(system, 1);
    if (!pool_block) return nullptr;
    // The records hold atomics: construct them in their blocks.
    parallel_context* pool = new (pool_block) parallel_context();
    // Stored after the construction above, which would have reset it. release_pool needs it on
    // every failure path from here on.
    pool->system = system;
    pool->thread_count = threads;
    pool->threads = allocate_zeroed<parallel_thread>(system, threads);
    if (pool->threads)
        for (int t = 0; t < threads; ++t) new (&pool->threads[t]) parallel_thread();
    pool->types = allocate_zeroed<parallel_item_type>(system, parallel_max_types + 1);
    pool->task_done = allocate_zeroed<uint32_t>(system, parallel_max_tasks / 32);
    // The three allocations are checked together; release_pool gives back whichever succeeded.
    if (!pool->threads || !pool->types || !pool->task_done) {
        release_pool(pool, 0, 0, false);
        return nullptr;
    }
    if (!init_pair(&pool->main_mutex, &pool->main_condition)) {
        release_pool(pool, 0, 0, false);
        return nullptr;
    }
    // release_pool destroys the three pool-wide pairs together or none of them. While just some
    // exist, the failure branches destroy those by hand and pass false.
    if (!init_pair(&pool->task_mutex, &pool->task_condition)) {
        pthread_mutex_destroy(&pool->main_mutex);
        pthread_cond_destroy(&pool->main_condition);
        release_pool(pool, 0, 0, false);
        return nullptr;
    }
    if (!init_pair(&pool->flow_mutex, &pool->flow_condition)) {
        pthread_mutex_destroy(&pool->main_mutex);
        pthread_cond_destroy(&pool->main_condition);
        pthread_mutex_destroy(&pool->task_mutex);
        pthread_cond_destroy(&pool->task_condition);
        release_pool(pool, 0, 0, false);
        return nullptr;
    }
    // Every worker's record and synchronization pair is ready before a thread starts. When worker
    // t fails here, pairs 0 to t - 1 exist, and that is the count passed on.
    for (int t = 0; t < threads; ++t) {
        parallel_thread& worker = pool->threads[t];
        worker.index = t;
        worker.pool = pool;
        if (!init_pair(&worker.mutex, &worker.condition)) {
            release_pool(pool, 0, t, true);
            return nullptr;
        }
    }
    for (int t = 0; t < threads; ++t) {
        if (system.start_thread(&pool->threads[t].handle, nullptr, worker_thread,
                                &pool->threads[t]) != 0) {
            // Threads 0 to t - 1 are running and are told to exit, while all pairs exist and are
            // destroyed.
            release_pool(pool, t, threads, true);
            return nullptr;
        }
    }
    // The start reports must be in before the pool is used: one arriving after a launch has reset
    // the counter would count as finished work and let that launch return early.
    wait_reports(pool);
    return pool;
}

// Joins the workers and waits for unfinished tasks, so it returns when no procedure of this pool
// is running. Null is ignored.
void parallel_stop(parallel_context* pool) {
    if (pool == nullptr) return;
    release_pool(pool, pool->thread_count, pool->thread_count, true);
}

// Must not be called from a task's own procedure: that task still counts as unfinished, so the
// wait would not end.
void parallel_wait_tasks(parallel_context* pool) {
    pthread_mutex_lock(&pool->task_mutex);
    while (pool->tasks_unfinished > 0) pthread_cond_wait(&pool->task_condition, &pool->task_mutex);
    pthread_mutex_unlock(&pool->task_mutex);
}

// The codes are ints closed by a 0; without it the loop would read past the arguments. Code 6
// turns static scheduling on, other codes are skipped, and the result counts the codes taken:
// (pool, 6, 0) returns 1.
int parallel_set_options(parallel_context* pool, ...) {
    if (pool == nullptr) return 0;
    pthread_mutex_lock(&pool->main_mutex);
    // Refused at once, without waiting, while a launch is under way.
    if (pool->launched != nullptr) {
        pthread_mutex_unlock(&pool->main_mutex);
        return 0;
    }
    va_list codes;
    va_start(codes, pool);
    int taken = 0;
    for (int code = va_arg(codes, int); code != 0; code = va_arg(codes, int)) {
        if (code == 6) {
            pool->static_scheduling = 1;
            ++taken;
        }
    }
    va_end(codes);
    pthread_mutex_unlock(&pool->main_mutex);
    return taken;
}

int parallel_new_item_type(parallel_context* pool, int n) {
    if (pool == nullptr || n < 1) return 0;
    int slot = 1;
    while (slot <= parallel_max_types && pool->types[slot].line_count != 0) ++slot;
    if (slot > parallel_max_types) return 0;
    const parallel_system& system = pool->system;
    const int threads = pool->thread_count;
    const int per_pool = 128 * threads;
    const int size = n < per_pool ? n : n / per_pool;
    const int count = n < per_pool ? 1 : int((int64_t(n) + size - 1) / size);
    parallel_block* blocks = allocate_zeroed<parallel_block>(system, count);
    parallel_slice* slices = allocate_zeroed<parallel_slice>(system, threads);
    if (!blocks || !slices) {
        system.release(blocks);
        system.release(slices);
        return 0;
    }
    for (int b = 0; b < count; ++b) {
        blocks[b].first = b * size + 1;
        blocks[b].last = b + 1 == count ? n : (b + 1) * size;
        blocks[b].low_word = 1;
        blocks[b].high_word = 0;
    }
    // Slice t holds lines floor(t n / T) + 1 .. floor((t + 1) n / T); the
    // non-empty ones go to workers 0, 1, ... in turn.
    int worker = 0;
    for (int t = 0; t < threads; ++t) {
        // The product is formed in 64 bits, since the worker number times the line count can pass
        // the int range.
        const int first = int(int64_t(t) * n / threads) + 1;
        const int last = int(int64_t(t + 1) * n / threads);
        if (first <= last) slices[worker++] = {first, last};
    }
    parallel_item_type& type = pool->types[slot];
    // The whole record is reset first, so nothing of the slot's earlier use remains.
    type = parallel_item_type{};
    type.line_count = n;
    type.block_count = count;
    type.block_size = size;
    type.blocks = blocks;
    type.slices = slices;
    return slot;
}

void parallel_free_item_type(parallel_context* pool, int slot) {
    if (pool == nullptr || !valid_slot(slot)) return;
    parallel_item_type& type = pool->types[slot];
    if (type.line_count == 0) return;
    // A declaration in progress that involves this type is cancelled; otherwise later
    // parallel_add_dependencies calls would write through released memory.
    if (pool->declaring == &type || pool->declaring_dependency == &type) {
        pool->declaring = nullptr;
        pool->declaring_dependency = nullptr;
    }
    release_dependencies(pool->system, type);
    pool->system.release(type.blocks);
    pool->system.release(type.slices);
    type = parallel_item_type{};
}

// Returns the number of blocks even when the block number is out of range or an output pointer is
// null; the outputs are then left untouched, so the call can serve as a plain count query.
int parallel_block_lines(const parallel_context* pool, int slot, int block, int* first, int* last) {
    if (pool == nullptr || !valid_slot(slot)) return 0;
    const parallel_item_type& type = pool->types[slot];
    if (type.line_count == 0) return 0;
    if (block >= 0 && block < type.block_count && first && last) {
        *first = type.blocks[block].first;
        *last = type.blocks[block].last;
    }
    return type.block_count;
}

int parallel_begin_dependencies(parallel_context* pool, int type_slot, int dependency_slot) {
    if (pool == nullptr) return 0;
    // An unfinished earlier declaration is abandoned first, even if this call then fails, so later
    // additions cannot reach the wrong type.
    pool->declaring = nullptr;
    pool->declaring_dependency = nullptr;
    if (!valid_slot(type_slot) || !valid_slot(dependency_slot) || type_slot == dependency_slot)
        return 0;
    parallel_item_type& type = pool->types[type_slot];
    parallel_item_type& dependency = pool->types[dependency_slot];
    if (type.line_count == 0 || dependency.line_count == 0) return 0;
    const int m = dependency.line_count;
    const int per_pool = 512 * pool->thread_count;
    // One bit covers bit_size consecutive dependency lines. With 4 workers per_pool is 2048: 10000
    // lines give 4 lines per bit and 79 words. Below 2048 lines one bit covers them all, so any
    // two blocks with a dependency share it.
    const int bit_size = m < per_pool ? m : m / per_pool;
    const int words = m < per_pool ? 1 : int((int64_t(m) + int64_t(bit_size) * 32 - 1) / (int64_t(bit_size) * 32));
    // Allocated before the old dependencies are released, so running out of memory leaves the type
    // as it was.
    uint32_t* bitmaps = allocate_zeroed<uint32_t>(pool->system, int64_t(type.block_count) * words);
    if (!bitmaps) return 0;
    release_dependencies(pool->system, type);
    type.bitmaps = bitmaps;
    type.bitmap_words = words;
    type.dependency_bit_size = bit_size;
    type.dependency_type = dependency_slot;
    for (int b = 0; b < type.block_count; ++b) type.blocks[b].bitmap = bitmaps + int64_t(b) * words;
    pool->declaring = &type;
    pool->declaring_dependency = &dependency;
    return words;
}

// Gives each of the n lines all m dependencies, marked on the line's block. Numbers out of range
// are skipped. The bitmaps are changed without a lock, so calls for one pool must not overlap.
void parallel_add_dependencies(parallel_context* pool, int n, const int* ids, int m,
                               const int* dependency_ids) {
    if (pool == nullptr || pool->declaring == nullptr || ids == nullptr || dependency_ids == nullptr)
        return;
    parallel_item_type& type = *pool->declaring;
    const int lines = type.line_count;
    const int dependency_lines = pool->declaring_dependency->line_count;
    for (int i = 0; i < n; ++i) {
        if (ids[i] < 1 || ids[i] > lines) continue;
        parallel_block& block = type.blocks[(ids[i] - 1) / type.block_size];
        for (int j = 0; j < m; ++j) {
            const int id = dependency_ids[j];
            if (id < 1 || id > dependency_lines) continue;
            const int bit = (id - 1) / type.dependency_bit_size;
            const int word = bit >> 5;
            const uint32_t mask = 1u << (bit & 31);
            // A bit already set is not counted again, so dependency_count is the number of
            // distinct bits the statistics need.
            if (block.bitmap[word] & mask) continue;
            block.bitmap[word] |= mask;
            block.dependency_count += 1;
            if (block.low_word > block.high_word) {
                block.low_word = block.high_word = word;
            } else {
                if (word < block.low_word) block.low_word = word;
                if (word > block.high_word) block.high_word = word;
            }
        }
    }
}

int parallel_end_dependencies(parallel_context* pool, float statistics[2]) {
    if (pool == nullptr || statistics == nullptr) return 0;
    parallel_item_type* type = pool->declaring;
    parallel_item_type* dependency = pool->declaring_dependency;
    // The declaration is closed even if the call fails below; adding more requires a new
    // parallel_begin_dependencies.
    pool->declaring = nullptr;
    pool->declaring_dependency = nullptr;
    if (type == nullptr || type->dependency_bit_size == 0 || type->block_count == 0) return 0;
    int64_t sum = 0;
    int largest = 0;
    for (int b = 0; b < type->block_count; ++b) {
        sum += type->blocks[b].dependency_count;
        if (type->blocks[b].dependency_count > largest) largest = type->blocks[b].dependency_count;
    }
    // With no dependency recorded there is nothing to schedule, and the statistics stay unwritten.
    if (sum == 0) return 0;
    const int m = dependency->line_count;
    const int bit_size = type->dependency_bit_size;
    // The number of bits in use, without the padding of the last word: 10000 lines at 4 per bit
    // give 2500, not 79 x 32 = 2528.
    const int64_t bits = m >= bit_size ? (int64_t(m) + bit_size - 1) / bit_size : 1;
    // Two percentages of the bits in use: the average per block, then the fullest block. A fullest
    // block with 50 of 2500 bits gives 2.
    statistics[0] = float(100.0 * double(sum) / (double(bits) * type->block_count));
    statistics[1] = float(100.0 * largest / double(bits));
    // parallel_set_options writes the option under this mutex, so it is read under it too.
    pthread_mutex_lock(&pool->main_mutex);
    const bool static_scheduling = pool->static_scheduling != 0;
    pthread_mutex_unlock(&pool->main_mutex);
    // Without static scheduling the call succeeds but builds no schedule, and parallel_launch then
    // refuses this type with a dependency slot.
    if (static_scheduling && !build_schedule(pool, *type)) return 0;
    return 1;
}

float parallel_launch(parallel_context* pool, int type_slot, int dependency_slot,
                      parallel_procedure procedure, void* argument) {
    if (pool == nullptr || procedure == nullptr || !valid_slot(type_slot) || dependency_slot < 0 ||
        dependency_slot > parallel_max_types || type_slot == dependency_slot)
        return -1.0f;
    parallel_item_type& type = pool->types[type_slot];
    const int threads = pool->thread_count;
    // The main mutex guards the launched type: one launch at a time, and
    // options wait for none to run.
    pthread_mutex_lock(&pool->main_mutex);
    // A second launch is refused with -1, not queued. That includes one made from inside a running
    // procedure, which would otherwise wait for its own worker.
    bool valid = pool->launched == nullptr && type.line_count != 0;
    if (valid && dependency_slot != 0) {
        // Only a schedule built against this very dependency type keeps
        // blocks that share one of its items apart.
        valid = type.group_count > 0 && type.dependency_type == dependency_slot &&
                pool->types[dependency_slot].line_count != 0;
    }
    if (valid) pool->launched = &type;
    pthread_mutex_unlock(&pool->main_mutex);
    if (!valid) return -1.0f;

    // Written before the workers are woken; the release store in wake_workers makes both fields
    // visible to them.
    pool->procedure = procedure;
    pool->argument = argument;
    float result = 0.0f;
    if (dependency_slot == 0) {
        pool->command = parallel_run_slice;
        // Reset before the wake-up, since a fast worker may report before the last one has been
        // woken.
        pool->reported.store(0, std::memory_order_relaxed);
        for (int t = 0; t < threads; ++t) pool->threads[t].slice = type.slices[t];
        wake_workers(pool, threads);
        wait_reports(pool);
        result = float(threads);
    } else {
        // The groups, newest first, as a graph run: every block once, each
        // after the blocks before it that share one of its bits.
        pool->command = parallel_run_flow;
        pool->reported.store(0, std::memory_order_relaxed);
        int32_t free_count = 0;
        // A run counts flow_waiting down to zero, so it is refilled from the lasting counts. This
        // lets one schedule serve any number of launches.
        for (int32_t b = 0; b < type.block_count; ++b) type.flow_waiting[b] = type.flow_predecessors[b];
        // Ranks in increasing order already form a heap.
        for (int32_t k = 0; k < type.block_count; ++k)
            if (type.flow_predecessors[type.flow_order[k]] == 0) type.flow_ready[free_count++] = k;
        // The flow fields are set without their mutex because the workers are idle until
        // wake_workers, whose flag hands the values over.
        pool->flow_ready_count = free_count;
        pool->flow_sleepers = 0;
        pool->flow_free.store(free_count, std::memory_order_relaxed);
        pool->flow_taken.store(0, std::memory_order_relaxed);
        wake_workers(pool, threads);
        wait_reports(pool);
        const int64_t total = type.block_count;
        // The ratio of blocks to groups, scaled: 640 blocks in 10 groups return 4. It is positive
        // on success, as the plain launch's worker count is.
        result = float(double(total) / (16.0 * type.group_count));
    }
    pthread_mutex_lock(&pool->main_mutex);
    // Cleared once all reports are in; from here on, other launches and option changes are
    // accepted again.
    pool->launched = nullptr;
    pthread_mutex_unlock(&pool->main_mutex);
    return result;
}

// Starts a detached thread that waits for its prerequisites and then runs the procedure. The
// prerequisite list is copied, but argument is kept as a pointer and must stay valid until the
// task is done.
int parallel_new_task(parallel_context* pool, parallel_task_procedure procedure, void* argument,
                      int count, const int* prerequisites) {
    if (pool == nullptr || procedure == nullptr || count < 0 || count > parallel_max_prerequisites ||
        (count > 0 && prerequisites == nullptr))
        return 0;
    parallel_task* task = allocate_zeroed<parallel_task>(pool->system, 1);
    if (!task) return 0;
    task->count = count;
    for (int k = 0; k < count; ++k) task->prerequisites[k] = prerequisites[k];
    task->procedure = procedure;
    task->argument = argument;
    task->pool = pool;

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        pool->system.release(task);
        return 0;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // Held across the thread's creation: the new thread takes this mutex first and so cannot run
    // or finish before the counters include it.
    pthread_mutex_lock(&pool->task_mutex);
    // Only tasks already given out can be waited for: this also rules out
    // cycles and reading done bits past the last id.
    bool accepted = pool->tasks_created < parallel_max_tasks;
    // The limit applies to all tasks the pool has ever created, since ids are not reused and each
    // has its own done bit.
    for (int k = 0; accepted && k < count; ++k)
        accepted = prerequisites[k] >= 1 && prerequisites[k] <= pool->tasks_created;
    int id = 0;
    if (accepted) {
        id = pool->tasks_created + 1;
        task->id = id;
        pool->tasks_created = id;
        pool->tasks_unfinished += 1;
        pthread_t handle;
        if (pool->system.start_thread(&handle, &attributes, task_thread, task) != 0) {
            // Nobody saw this id: give it back.
            pool->tasks_created -= 1;
            pool->tasks_unfinished -= 1;
            id = 0;
        }
    }
    pthread_mutex_unlock(&pool->task_mutex);
    pthread_attr_destroy(&attributes);
    // Once its thread has started, the task record belongs to that thread and may already be
    // released; it is freed here only when no thread took it.
    if (id == 0) pool->system.release(task);
    return id;
}
