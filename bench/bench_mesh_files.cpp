// Reading and writing a tetrahedral grid mesh as .meshb and .mesh through the
// public API, each beside plain stdio of the same bytes, timed the same way:
// every iteration of both sides writes a fresh file (the old one removed
// untimed beforehand) in the same folder, and every read starts with a
// freshly allocated buffer. The counter "x_plain_io" is the best time of
// the operation over the best time of fread (reading) or fwrite (writing).
//
// Sizes: grid 100 is 101^3 = 1,030,301 vertices and 6,000,000 tetrahedra;
// grid 50 is about 1/8 of it (the scaling check). Reads also report the
// peak memory above the process's resident size before the read, against
// the raw data of the mesh (three doubles and a tag per vertex, four
// vertices and a tag per tetrahedron): "extra_peak_pct".
//
// Goals: reading .meshb at most 1.2x fread, writing it at most 1.3x fwrite,
// writing .mesh at most 4x fwrite; reading .mesh at least 12x faster than
// meshio (bench_mesh_files_meshio.py times meshio on the same files).
//
// QUORVANE_BENCH_DIR names the folder of the files (default /tmp);
// QUORVANE_BENCH_KEEP=1 leaves them there for the meshio script.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "bench_support.h"
#include "quorvane.h"

namespace {

struct fixture {
    quorvane_context* context = nullptr;
    quorvane_mesh* mesh = nullptr;
    int vertices = 0, tetrahedra = 0;
    explicit fixture(int cells) {
        context = quorvane_context_new();
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        mesh = quorvane_mesh_new_tetra_grid(context, lo, hi, cells + 1, cells + 1, cells + 1);
        quorvane_mesh_get_vertex_count(mesh, &vertices);
        quorvane_mesh_get_tetrahedron_count(mesh, &tetrahedra);
        for (int t = 1; t <= tetrahedra; ++t) {
            const int tag = 1 + t % 3;
            quorvane_mesh_set_tetrahedron_tag(mesh, t, &tag);
        }
    }
    ~fixture() { quorvane_context_delete(context); }
    double raw_bytes() const {
        return static_cast<double>(vertices) * (3 * sizeof(double) + sizeof(int)) +
               static_cast<double>(tetrahedra) * 5 * sizeof(int);
    }
};

fixture& shared(int cells) {
    static std::map<int, fixture*> fixtures;
    fixture*& f = fixtures[cells];
    if (!f) {
        // One grid at a time: the other's memory would blur the peak.
        for (auto& [c, other] : fixtures) {
            delete other;
            other = nullptr;
        }
        f = new fixture(cells);
    }
    return *f;
}

std::string folder() {
    const char* d = std::getenv("QUORVANE_BENCH_DIR");
    return d && *d ? d : "/tmp";
}
bool keep_files() {
    const char* k = std::getenv("QUORVANE_BENCH_KEEP");
    return k && std::strcmp(k, "1") == 0;
}
std::string path_for(int cells, const char* ext) {
    return folder() + "/quorvane_bench_mesh_files_" + std::to_string(cells) + ext;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<char> slurp(const std::string& path) {
    std::vector<char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    return bytes;
}

// What a plain program does to get the bytes: a fresh buffer, one fread.
double plain_read_seconds(const std::string& path) {
    const auto t0 = std::chrono::steady_clock::now();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    const size_t size = static_cast<size_t>(std::ftell(f));
    std::fseek(f, 0, SEEK_SET);
    char* buffer = static_cast<char*>(std::malloc(size));
    const size_t got = buffer ? std::fread(buffer, 1, size, f) : 0;
    std::fclose(f);
    benchmark::DoNotOptimize(buffer);
    std::free(buffer);
    benchmark::DoNotOptimize(got);
    return seconds_since(t0);
}

// One fwrite of the bytes into a fresh file.
double plain_write_seconds(const std::string& path, const std::vector<char>& bytes) {
    std::remove(path.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return seconds_since(t0);
}

using qbench::reset_peak;
using qbench::status_kib;

struct timing {
    double library = 0, plain = 0;
};
std::map<std::string, timing> results;  // "read .meshb 100" -> best times

void record(benchmark::State& state, const std::string& name, double best_library,
            double best_plain) {
    state.counters["lib_ms"] = best_library * 1e3;
    state.counters["plain_ms"] = best_plain * 1e3;
    state.counters["x_plain_io"] = best_library / best_plain;
    results[name] = {best_library, best_plain};
}

void write_mesh(benchmark::State& state, const char* ext) {
    const int cells = static_cast<int>(state.range(0));
    fixture& f = shared(cells);
    const std::string path = path_for(cells, ext);
    const std::string plain_path = path + ".plain";
    double best = 1e30, best_plain = 1e30;
    std::vector<char> bytes;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (quorvane_mesh_write_mesh_extended(f.mesh, path.c_str(), 1, QUORVANE_WRITE_MESH_VERSION,
                                              2) != 0)
            state.SkipWithError("write failed");
        best = std::min(best, seconds_since(t0));
        state.PauseTiming();
        if (bytes.empty()) bytes = slurp(path);
        best_plain = std::min(best_plain, plain_write_seconds(plain_path, bytes));
        state.ResumeTiming();
    }
    std::remove(plain_path.c_str());
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
    record(state, std::string("write ") + ext + " " + std::to_string(cells), best, best_plain);
    if (!keep_files()) std::remove(path.c_str());
}

void read_mesh(benchmark::State& state, const char* ext) {
    const int cells = static_cast<int>(state.range(0));
    fixture& f = shared(cells);
    const std::string path = path_for(cells, ext);
    if (quorvane_mesh_write_mesh_extended(f.mesh, path.c_str(), 1, QUORVANE_WRITE_MESH_VERSION, 2) !=
        0) {
        state.SkipWithError("write failed");
        return;
    }
    double best = 1e30, best_plain = 1e30, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        reset_peak();
        const long before = status_kib("VmRSS:");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        quorvane_mesh* m = quorvane_mesh_new_read_mesh(f.context, path.c_str());
        best = std::min(best, seconds_since(t0));
        state.PauseTiming();
        if (!m) state.SkipWithError("read failed");
        peak = std::max(peak, 1024.0 * static_cast<double>(status_kib("VmHWM:") - before));
        quorvane_mesh_delete(m);
        best_plain = std::min(best_plain, plain_read_seconds(path));
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["raw_MB"] = f.raw_bytes() / 1e6;
    state.counters["extra_peak_pct"] = 100.0 * (peak - f.raw_bytes()) / f.raw_bytes();
    record(state, std::string("read ") + ext + " " + std::to_string(cells), best, best_plain);
    if (!keep_files()) std::remove(path.c_str());
}

void BM_write_meshb(benchmark::State& state) { write_mesh(state, ".meshb"); }
void BM_read_meshb(benchmark::State& state) { read_mesh(state, ".meshb"); }
void BM_write_mesh_ascii(benchmark::State& state) { write_mesh(state, ".mesh"); }
void BM_read_mesh_ascii(benchmark::State& state) { read_mesh(state, ".mesh"); }

// The 1/8 size first, then the full size: one grid in memory at a time.
BENCHMARK(BM_write_meshb)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(50);
BENCHMARK(BM_read_meshb)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(50);
BENCHMARK(BM_write_mesh_ascii)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(50);
BENCHMARK(BM_read_mesh_ascii)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(50);
BENCHMARK(BM_write_meshb)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(100);
BENCHMARK(BM_read_meshb)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(100);
BENCHMARK(BM_write_mesh_ascii)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(100);
BENCHMARK(BM_read_mesh_ascii)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(100);

// The table of ratios, and the time per element of each operation at both
// sizes (equal times per element: linear scaling).
void print_summary() {
    std::printf("\n%-14s %10s %10s %8s %8s   %s\n", "operation", "ms", "plain ms", "x plain",
                "goal", "full/eighth per element");
    const char* goals[][2] = {{"read .meshb", "<= 1.2"}, {"write .meshb", "<= 1.3"},
                              {"read .mesh", "(meshio)"}, {"write .mesh", "<= 4"}};
    for (const auto& g : goals) {
        const std::string name = g[0];
        const auto full = results.find(name + " 100");
        const auto eighth = results.find(name + " 50");
        if (full == results.end()) continue;
        const timing& t = full->second;
        std::printf("%-14s %10.1f %10.1f %8.2f %8s", g[0], t.library * 1e3, t.plain * 1e3,
                    t.library / t.plain, g[1]);
        if (eighth != results.end()) {
            // Elements: vertices + tetrahedra of each grid.
            const double full_items = 101.0 * 101 * 101 + 6e6;
            const double eighth_items = 51.0 * 51 * 51 + 6.0 * 50 * 50 * 50;
            std::printf("   %.2f", (t.library / full_items) / (eighth->second.library / eighth_items));
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // Large blocks always come fresh from the system and go back when freed,
    // at both sizes alike: without this the heap's growing threshold keeps
    // the 1/8 size's arrays on pages already touched, and the peak of a read
    // could hide in memory freed before it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
