// Pieces shared by the benchmark programs: the best of three timed runs, a
// main that keeps freed memory in the heap, and the process's resident size
// with its peak.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// A field of /proc/self/status ("VmRSS:", "VmHWM:"), in KiB; 0 when unread.
inline long status_kib(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long value = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) value = std::atol(line + n);
    std::fclose(f);
    return value;
}

// Makes the peak resident size start again from the current one (Linux);
// false when it cannot.
inline bool reset_peak() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return ok;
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
