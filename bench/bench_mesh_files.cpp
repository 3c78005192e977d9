// Reading and writing a 1-million-vertex, 6-million-tetrahedron mesh as
// .meshb and .mesh through the public API, each beside plain file I/O of the
// same bytes: the counter "x_plain_io" is the time of the operation divided
// by the time of fread (reading) or fwrite (writing) of the file.
// Goals: reading .meshb at most 2x fread; reading .mesh at least 5x faster
// than Debian's meshio (python3-meshio) reads the same file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorvane.h"

namespace {

struct fixture {
    quorvane_context* context = nullptr;
    quorvane_mesh* mesh = nullptr;
    fixture() {
        context = quorvane_context_new();
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
        // 101^3 = 1030301 vertices and 6 x 100^3 = 6000000 tetrahedra.
        mesh = quorvane_mesh_new_tetra_grid(context, lo, hi, 101, 101, 101);
        int nt = 0;
        quorvane_mesh_get_tetrahedron_count(mesh, &nt);
        for (int t = 1; t <= nt; ++t) {
            const int tag = 1 + t % 3;
            quorvane_mesh_set_tetrahedron_tag(mesh, t, &tag);
        }
    }
    ~fixture() { quorvane_context_delete(context); }
};

fixture& shared() {
    static fixture f;
    return f;
}

std::string path_for(const char* ext) { return std::string("/tmp/quorvane_bench_mesh_files") + ext; }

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

double plain_write_seconds(const std::string& path, const std::vector<char>& bytes) {
    const std::string copy = path + ".plain";
    const auto t0 = std::chrono::steady_clock::now();
    FILE* f = std::fopen(copy.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const double s = seconds_since(t0);
    std::remove(copy.c_str());
    return s;
}

void write_mesh(benchmark::State& state, const char* ext) {
    fixture& f = shared();
    const std::string path = path_for(ext);
    double total = 0, plain = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (quorvane_mesh_write_mesh_extended(f.mesh, path.c_str(), 1, 12, 2) != 0)
            state.SkipWithError("write failed");
        total += seconds_since(t0);
        state.PauseTiming();
        plain += plain_write_seconds(path, slurp(path));
        state.ResumeTiming();
    }
    state.counters["x_plain_io"] = total / plain;
    state.counters["MB"] = static_cast<double>(slurp(path).size()) / 1e6;
    std::remove(path.c_str());  // hundreds of megabytes: not left behind
}

void read_mesh(benchmark::State& state, const char* ext) {
    fixture& f = shared();
    const std::string path = path_for(ext);
    if (quorvane_mesh_write_mesh_extended(f.mesh, path.c_str(), 1, 12, 2) != 0) {
        state.SkipWithError("write failed");
        return;
    }
    double total = 0, plain = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        quorvane_mesh* m = quorvane_mesh_new_read_mesh(f.context, path.c_str());
        total += seconds_since(t0);
        if (!m) state.SkipWithError("read failed");
        state.PauseTiming();
        quorvane_mesh_delete(m);
        plain += plain_read_seconds(path);
        state.ResumeTiming();
    }
    state.counters["x_plain_io"] = total / plain;
    std::remove(path.c_str());
}

void BM_write_meshb(benchmark::State& state) { write_mesh(state, ".meshb"); }
void BM_read_meshb(benchmark::State& state) { read_mesh(state, ".meshb"); }
void BM_write_mesh_ascii(benchmark::State& state) { write_mesh(state, ".mesh"); }
void BM_read_mesh_ascii(benchmark::State& state) { read_mesh(state, ".mesh"); }

BENCHMARK(BM_write_meshb)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_read_meshb)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_write_mesh_ascii)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_read_mesh_ascii)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
