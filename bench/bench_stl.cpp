// Reading a closed binary STL surface with vertex merging (merge distance
// 1e-12, and 1e-2 at 1M) and writing it back, at 250 000 and 1 000 000
// triangles, beside Debian's meshio (python3-meshio) reading the same file.
// Goals: the 1M read under 2 s, and 1M / 250k at most 5 (a linear merge).
// Counter "meshio_s": meshio.read of the same file, timed inside Python
// around the one call, as the benchmark times ours around the one call.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "quorvane.h"

namespace {

std::string path_for(int k) { return "/tmp/quorvane_bench_stl_" + std::to_string(k) + ".stl"; }

// A cube surface of 6 x k x k squares cut in two, projected onto the unit
// sphere: 12 k^2 triangles, every vertex shared by its neighbours with the
// same float coordinates.
void write_sphere(const std::string& path, int k) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    char header[80] = "bench sphere";
    std::fwrite(header, 1, 80, f);
    const uint32_t count = 12u * static_cast<uint32_t>(k) * static_cast<uint32_t>(k);
    std::fwrite(&count, 4, 1, f);
    auto point = [k](int axis, int side, int i, int j, float out[3]) {
        double p[3];
        p[axis] = side ? 1.0 : -1.0;
        p[(axis + 1) % 3] = -1.0 + 2.0 * i / k;
        p[(axis + 2) % 3] = -1.0 + 2.0 * j / k;
        const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int a = 0; a < 3; ++a) out[a] = static_cast<float>(p[a] / n);
    };
    unsigned char record[50] = {};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < k; ++i)
                for (int j = 0; j < k; ++j) {
                    float c[4][3];
                    point(axis, side, i, j, c[0]);
                    point(axis, side, i + 1, j, c[1]);
                    point(axis, side, i + 1, j + 1, c[2]);
                    point(axis, side, i, j + 1, c[3]);
                    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
                    for (const auto& t : tris) {
                        for (int v = 0; v < 3; ++v) std::memcpy(record + 12 + 12 * v, c[t[v]], 12);
                        std::fwrite(record, 1, 50, f);
                    }
                }
    std::fclose(f);
}

// k for 250 000 and 1 000 000 triangles (12 k^2, rounded).
int side_for(int64_t triangles) { return static_cast<int>(std::lround(std::sqrt(triangles / 12.0))); }

std::map<int, bool>& written() {
    static std::map<int, bool> files;
    return files;
}

const std::string& file_for(int k) {
    static std::map<int, std::string> paths;
    if (!written()[k]) {
        paths[k] = path_for(k);
        write_sphere(paths[k], k);
        written()[k] = true;
    }
    return paths[k];
}

double meshio_seconds(const std::string& path) {
    if (access("/usr/bin/python3", X_OK) != 0) return -1;
    const std::string cmd =
        "/usr/bin/python3 -c \"import time, meshio; t = time.perf_counter(); meshio.read('" + path +
        "'); print(time.perf_counter() - t)\" 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double s = -1;
    if (std::fscanf(p, "%lf", &s) != 1) s = -1;
    pclose(p);
    return s;
}

void BM_read_stl(benchmark::State& state) {
    const int k = side_for(state.range(0));
    // Second argument: the merge distance as a power of ten (-12: the goal's
    // case; -2: vertices a tenth apart merge, the grid's cells grow to match).
    const double merge = std::pow(10.0, static_cast<double>(state.range(1)));
    const std::string& path = file_for(k);
    quorvane_context* context = quorvane_context_new();
    int vertices = 0;
    for (auto _ : state) {
        quorvane_mesh* m = quorvane_mesh_new_read_stl(context, path.c_str(), merge);
        if (!m) {
            state.SkipWithError("read failed");
            break;
        }
        quorvane_mesh_get_vertex_count(m, &vertices);
        quorvane_mesh_delete(m);
    }
    quorvane_context_delete(context);
    state.counters["triangles"] = 12.0 * k * k;
    state.counters["vertices"] = vertices;  // 6 k^2 + 2 on a closed sphere
    if (state.range(1) == -12) state.counters["meshio_s"] = meshio_seconds(path);
}

void BM_write_stl(benchmark::State& state) {
    const int k = side_for(state.range(0));
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* m = quorvane_mesh_new_read_stl(context, file_for(k).c_str(), 1e-12);
    const std::string out = "/tmp/quorvane_bench_stl_out.stl";
    for (auto _ : state) {
        if (quorvane_mesh_write_stl(m, out.c_str(), 1) != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::remove(out.c_str());
    quorvane_context_delete(context);
    state.counters["triangles"] = 12.0 * k * k;
}

BENCHMARK(BM_read_stl)
    ->Args({250000, -12})
    ->Args({1000000, -12})
    ->Args({1000000, -2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_write_stl)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [k, done] : written())
        if (done) std::remove(path_for(k).c_str());
    return 0;
}
