// Pieces shared by the benchmark programs: the best of three timed runs and
// a main that keeps freed memory in the heap.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace qbench {

// The fastest of three runs: the first run of a size pays for the pages the
// heap has not touched yet, on both sides alike.
template <class F>
double best_of_three(F&& f) {
    double best = f();
    for (int k = 0; k < 2; ++k) {
        const double t = f();
        if (t < best) best = t;
    }
    return best;
}

// Runs the benchmarks on a heap that keeps what the runs free (no trimming,
// no per-block mappings), so repeated runs measure the work rather than the
// kernel's page faults.
inline int run_keeping_heap(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace qbench
