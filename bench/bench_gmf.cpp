// Keyword file throughput: a mesh of 1 million vertices and 6 million
// tetrahedra written and read through the library, binary and ASCII, beside
// a plain fwrite/fread of the same number of bytes. Rates are in bytes per
// second of file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "files/gmf/gmf.h"

namespace {

// Compares mesh file routines with plain stdio on one generated mesh that stays in memory for the
// whole process. write_mesh and read_mesh each make a full pass from open to close, and the timed
// loops repeat them on a file named after the process; another reader fetches one line per call.
// The reading runs write their file before timing starts. Byte counts come from the finished file
// or from the array sizes, and each run removes its file at the end.
constexpr int kVertices = 4, kTetrahedra = 8;
constexpr int64_t kVertexCount = 1000000, kTetCount = 6000000;

// Takes 24 MB for coordinates, 4 MB for vertex refs and 120 MB for tetrahedra. The seed is fixed,
// so repeated runs write the same numbers.
struct mesh_data {
    std::vector<double> xyz;
    std::vector<int> vref;
    std::vector<int> tets;  // 4 vertices and a ref per tetrahedron
    mesh_data() : xyz(3 * kVertexCount), vref(kVertexCount), tets(5 * kTetCount) {
        uint64_t s = 88172645463325252ull;
        // A xorshift generator: the state must start nonzero, because zero maps to itself.
        auto next = [&] {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return s;
        };
        for (int64_t i = 0; i < kVertexCount; ++i) {
            // Values run from 0 to about 1003. Dividing by 997 leaves most of them without a
            // finite decimal form, so they are not short round numbers in text.
            for (int k = 0; k < 3; ++k) xyz[3 * i + k] = static_cast<double>(next() % 1000000) / 997.0;
            vref[i] = static_cast<int>(next() % 8);
        }
        for (int64_t i = 0; i < kTetCount; ++i) {
            // Vertex numbers start at 1: a remainder of 0 gives vertex 1 and 999999 gives 1000000.
            // The four are drawn independently, so a tetrahedron can repeat a vertex.
            for (int k = 0; k < 4; ++k) tets[5 * i + k] = static_cast<int>(next() % kVertexCount) + 1;
            tets[5 * i + 4] = static_cast<int>(next() % 4);
        }
    }
};

const mesh_data& data() {
    static const mesh_data d;
    return d;
}

// Memory-backed when the machine has it, so the rates measure the code and
// not the disk; both the library and plain stdio use the same place.
std::string path(const char* name) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // The process number keeps runs that overlap in time from sharing a file.
    return std::string(dir) + "/quorvane_bench_" + std::to_string(getpid()) + name;
}

// Seeks to the end and takes the position as the size. A file that cannot be opened counts as 0
// bytes, which makes the reported rate 0.
int64_t file_size(const std::string& p) {
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    const int64_t n = std::ftell(f);
    std::fclose(f);
    return n;
}

bool write_mesh(const std::string& p) {
    const mesh_data& d = data();
    // Mode 2 writes, here with version 3 and dimension 3, while read_mesh uses mode 1. An index of
    // 0 means the open failed.
    const int index = gmf_open_mesh(p.c_str(), 2, 3, 3);
    if (!index) return false;
    // Each keyword is announced with its line count before its lines are sent.
    quorvane_mesh_write_mesh_set_key(index, kVertices, static_cast<int>(kVertexCount));
    // Integers and doubles travel in separate arrays, here one ref and three coordinates per
    // vertex.
    gmf_set_lines(index, kVertices, kVertexCount, d.vref.data(), d.xyz.data());
    quorvane_mesh_write_mesh_set_key(index, kTetrahedra, static_cast<int>(kTetCount));
    // A tetrahedron line is five integers and no doubles, hence the null second array.
    gmf_set_lines(index, kTetrahedra, kTetCount, d.tets.data(), nullptr);
    return gmf_close_mesh(index) == 1;
}

bool read_mesh(const std::string& p, std::vector<double>& xyz, std::vector<int>& vref, std::vector<int>& tets) {
    int version = 0, dimension = 0;
    const int index = gmf_open_mesh(p.c_str(), 1, &version, &dimension);
    if (!index) return false;
    const int nv = gmf_stat_keyword(index, kVertices), nt = gmf_stat_keyword(index, kTetrahedra);
    // The counts stored in the file size the buffers before they are filled. The caller keeps the
    // vectors between passes, so after the first one these calls neither allocate nor clear
    // anything.
    xyz.resize(3 * static_cast<size_t>(nv));
    vref.resize(nv);
    tets.resize(5 * static_cast<size_t>(nt));
    // The file is positioned at a keyword before its lines are read.
    gmf_goto_keyword(index, kVertices);
    gmf_get_lines(index, kVertices, nv, vref.data(), xyz.data());
    gmf_goto_keyword(index, kTetrahedra);
    gmf_get_lines(index, kTetrahedra, nt, tets.data(), nullptr);
    return gmf_close_mesh(index) == 1;
}

void library_write(benchmark::State& state, const char* name) {
    const std::string p = path(name);
    // Generates the mesh now, so that the first timed write does not include it.
    data();
    for (auto _ : state)
        if (!write_mesh(p)) state.SkipWithError("write failed");
    // The size is read after the loop, once the file is complete, and before the file is removed.
    state.SetBytesProcessed(state.iterations() * file_size(p));
    std::remove(p.c_str());
}

void library_read(benchmark::State& state, const char* name) {
    const std::string p = path(name);
    // An error flagged before the loop leaves it with no iterations, so nothing is timed on a bad
    // file.
    if (!write_mesh(p)) state.SkipWithError("write failed");
    std::vector<double> xyz;
    std::vector<int> vref, tets;
    for (auto _ : state) {
        if (!read_mesh(p, xyz, vref, tets)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(tets.data());
    }
    state.SetBytesProcessed(state.iterations() * file_size(p));
    std::remove(p.c_str());
}

// Line-by-line reading of the binary file, the way a reader that calls
// gmf_get_line once per line goes.
void BM_binary_read_line_by_line(benchmark::State& state) {
    const std::string p = path("_lines.meshb");
    if (!write_mesh(p)) state.SkipWithError("write failed");
    // Allocated once outside the loop, so the timing covers the calls and not the buffer.
    std::vector<int> tets(5 * kTetCount);
    for (auto _ : state) {
        int version, dimension;
        const int index = gmf_open_mesh(p.c_str(), 1, &version, &dimension);
        gmf_goto_keyword(index, kVertices);
        for (int64_t i = 0; i < kVertexCount; ++i) {
            double x, y, z;
            int r;
            // Each value has its own pointer, in line order: three doubles and then the integer
            // ref.
            gmf_get_line(index, kVertices, &x, &y, &z, &r);
            benchmark::DoNotOptimize(x);
        }
        gmf_goto_keyword(index, kTetrahedra);
        for (int64_t i = 0; i < kTetCount; ++i) {
            // The row for tetrahedron i is filled in place, giving the same layout of five
            // integers as the block read.
            int* t = &tets[5 * i];
            gmf_get_line(index, kTetrahedra, &t[0], &t[1], &t[2], &t[3], &t[4]);
        }
        gmf_close_mesh(index);
    }
    state.SetBytesProcessed(state.iterations() * file_size(p));
    std::remove(p.c_str());
}

// The same number of bytes as the binary file, with plain stdio.
void BM_plain_fwrite(benchmark::State& state) {
    const std::string p = path("_plain.bin");
    const mesh_data& d = data();
    const size_t tet_bytes = d.tets.size() * sizeof(int);
    // 28 bytes per vertex make 28,000,000 bytes; with 120,000,000 for the tetrahedra a pass moves
    // 148,000,000.
    const size_t vertex_bytes = kVertexCount * (3 * sizeof(double) + sizeof(int));
    // Zeros stand in for the vertices, since plain stdio only needs the right number of bytes.
    std::vector<char> vertex_block(vertex_bytes);
    for (auto _ : state) {
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(vertex_block.data(), 1, vertex_bytes, f);
        std::fwrite(d.tets.data(), 1, tet_bytes, f);
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(vertex_bytes + tet_bytes));
    std::remove(p.c_str());
}

void BM_plain_fread(benchmark::State& state) {
    const std::string p = path("_plain.bin");
    const mesh_data& d = data();
    const size_t tet_bytes = d.tets.size() * sizeof(int);
    const size_t vertex_bytes = kVertexCount * (3 * sizeof(double) + sizeof(int));
    {
        // Written and closed before timing starts, so the loop measures reading alone.
        FILE* f = std::fopen(p.c_str(), "wb");
        std::vector<char> vertex_block(vertex_bytes);
        std::fwrite(vertex_block.data(), 1, vertex_bytes, f);
        std::fwrite(d.tets.data(), 1, tet_bytes, f);
        std::fclose(f);
    }
    // One buffer for the whole file, so each pass is a single fread.
    std::vector<char> in(vertex_bytes + tet_bytes);
    for (auto _ : state) {
        FILE* f = std::fopen(p.c_str(), "rb");
        const size_t got = std::fread(in.data(), 1, in.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
    std::remove(p.c_str());
}

// The four library runs differ in direction and file suffix alone: .meshb for binary and .mesh for
// ASCII.
void BM_binary_write(benchmark::State& state) { library_write(state, ".meshb"); }
void BM_binary_read(benchmark::State& state) { library_read(state, "_read.meshb"); }
void BM_ascii_write(benchmark::State& state) { library_write(state, ".mesh"); }
void BM_ascii_read(benchmark::State& state) { library_read(state, "_read.mesh"); }

}  // namespace

// Real time is used because waiting on the file is not processor time. Each plain run is
// registered just before its binary counterpart, so their results print side by side.
BENCHMARK(BM_plain_fwrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_binary_write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_plain_fread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_binary_read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_binary_read_line_by_line)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ascii_write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ascii_read)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
