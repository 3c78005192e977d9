// Per-vertex sizemaps on 10^6 vertices: accessor calls on an in-memory
// sizemap (goal under 10 ns), .solb read and write of 10^6 metrics against a
// plain fread / fwrite of the same bytes into or from a fresh buffer (goal
// within 2x), and the .bb read (compared by hand with numpy.loadtxt). Files
// go to /dev/shm when it exists; each write makes a fresh file on both sides.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorvane.h"

namespace {

// Compares sizemap access and file traffic with plain stdio on the same amount of data. One mesh
// and one metric, built on first use, feed the file benchmarks, and the accessor benchmark puts a
// sizemap of its own on that mesh. The write benchmarks remove their file before each pass, and
// the read benchmarks write theirs once before the loop.
constexpr int kVertices = 1000000;

// The process id keeps two runs at the same time from using each other's files. /dev/shm is held
// in memory, so disk speed stays out of the figures; /tmp is the fallback when it cannot be
// written.
std::string path(const char* name) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/quorvane_bench_" + std::to_string(getpid()) + "_" + name;
}

// Members are initialised in the order they are declared, so the context must stay ahead of the
// mesh made from it. The metric waits for the constructor body, after the vertex count is set.
struct fixture {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    quorvane_sizemap* metric = nullptr;
    fixture() {
        quorvane_context_set_message_callback(context, nullptr, nullptr);
        quorvane_mesh_set_vertex_count(mesh, kVertices);
        metric = quorvane_sizemap_new_in_memory(mesh, 8);
        for (int v = 1; v <= kVertices; ++v) {
            // Six doubles per vertex, the 48 bytes used in the throughput figures below. Vertex 4
            // gets 4, 0.5, 2, 0.25, 0.125 and 0.75.
            const double m[6] = {1.0 * v, 0.5, 2.0, 0.25, 0.125, 3.0 / v};
            quorvane_sizemap_aniso_mesh_vertex_set_metric(metric, v, m);
        }
    }
    ~fixture() { quorvane_context_delete(context); }
};

fixture& shared() {
    static fixture f;
    return f;
}

void BM_InMemoryGetSet(benchmark::State& state) {
    quorvane_sizemap* s = quorvane_sizemap_new_in_memory(shared().mesh, 4);
    double h = 0.5, sum = 0;
    for (auto _ : state) {
        for (int v = 1; v <= kVertices; ++v) {
            // Changes the value on each call, so no two neighbouring vertices store the same size;
            // a pass over the mesh adds 0.001 in all.
            h += 1e-9;
            quorvane_sizemap_iso_mesh_vertex_set_size(s, v, &h);
            double g = 0;
            quorvane_sizemap_iso_mesh_vertex_get_size(s, v, &g);
            sum += g;
        }
    }
    benchmark::DoNotOptimize(sum);
    // Each iteration makes one set and one get per vertex. The flags multiply by the iterations,
    // divide by the time and invert, which leaves seconds per call: a pass of 10 ms gives 5e-9,
    // printed with an n suffix.
    state.counters["ns_per_call"] = benchmark::Counter(
        2.0 * kVertices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    quorvane_sizemap_delete(s);
}
BENCHMARK(BM_InMemoryGetSet)->Unit(benchmark::kMillisecond);

void BM_WriteSolb(benchmark::State& state) {
    const std::string file = path("w.solb");
    for (auto _ : state) {
        std::remove(file.c_str());
        if (quorvane_sizemap_write_sol(shared().metric, file.c_str()) != 0) state.SkipWithError("write");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertices * 48);
    std::remove(file.c_str());
}
BENCHMARK(BM_WriteSolb)->Unit(benchmark::kMillisecond);

void BM_PlainFwrite(benchmark::State& state) {
    const std::string file = path("w.raw");
    std::vector<double> data(size_t(kVertices) * 6, 1.5);
    for (auto _ : state) {
        // Removing the old file is timed here just as in the .solb write, so both pay for a new
        // file.
        std::remove(file.c_str());
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(data.data(), sizeof(double), data.size(), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertices * 48);
    std::remove(file.c_str());
}
BENCHMARK(BM_PlainFwrite)->Unit(benchmark::kMillisecond);

void BM_ReadSolb(benchmark::State& state) {
    const std::string file = path("r.solb");
    quorvane_sizemap_write_sol(shared().metric, file.c_str());
    for (auto _ : state) {
        // The delete at the end of the pass is timed too, and it keeps one sizemap of 48 MB alive
        // at a time instead of one per iteration.
        quorvane_sizemap* s = quorvane_sizemap_new_read_sol(shared().mesh, file.c_str());
        if (!s) state.SkipWithError("read");
        quorvane_sizemap_delete(s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertices * 48);
    std::remove(file.c_str());
}
BENCHMARK(BM_ReadSolb)->Unit(benchmark::kMillisecond);

void BM_PlainFread(benchmark::State& state) {
    // Reads a file written by the same call as in the .solb benchmark, so header and values match
    // byte for byte in size.
    const std::string file = path("r.solb");
    quorvane_sizemap_write_sol(shared().metric, file.c_str());
    for (auto _ : state) {
        FILE* f = std::fopen(file.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        const long n = std::ftell(f);
        std::rewind(f);
        // Allocated anew in each pass, so the cost of fresh memory is counted as it is for a new
        // sizemap.
        char* buffer = static_cast<char*>(std::malloc(size_t(n)));
        benchmark::DoNotOptimize(std::fread(buffer, 1, size_t(n), f));
        std::fclose(f);
        std::free(buffer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertices * 48);
    std::remove(file.c_str());
}
BENCHMARK(BM_PlainFread)->Unit(benchmark::kMillisecond);

// The .bb file is left at QUORVANE_BENCH_BB_FILE when that is set, for the
// numpy comparison.
void BM_ReadBb(benchmark::State& state) {
    const char* keep = std::getenv("QUORVANE_BENCH_BB_FILE");
    const std::string file = keep ? keep : path("r.bb");
    quorvane_sizemap_write_bb(shared().metric, file.c_str());
    for (auto _ : state) {
        quorvane_sizemap* s = quorvane_sizemap_new_read_bb(shared().mesh, file.c_str());
        if (!s) state.SkipWithError("read");
        quorvane_sizemap_delete(s);
    }
    state.counters["values"] = 6.0 * kVertices;
    // A path given by the environment is left in place; the generated one is removed.
    if (!keep) std::remove(file.c_str());
}
BENCHMARK(BM_ReadBb)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
