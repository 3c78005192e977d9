// Growth of the uv check's costs with the domain's size: a noisy circle of
// straight edges, the build (the first check) and 10^6 later checks, at 10^5
// and 2.5 10^4 edges. Each run times both sizes with the same clock and
// prints the ratios beside shapely's prepared contains on the same points,
// timed by python's own clock around the same query loop.
// Goals: build time ratio at most 6, time per query within 2x between sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "quorvane/cad.h"
#include "quorvane/cad_uv.h"
#include "quorvane/context.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kQueries = 1000000;

template <class F>
double seconds(F&& f) {
    const auto start = clock_type::now();
    f();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

std::vector<double> noisy_circle(int n) {
    std::mt19937 rng(17);
    // Radial noise of about the spacing of the 10^5 points: jagged, yet no
    // edge end comes close to a neighbouring edge.
    std::uniform_real_distribution<double> noise(-6e-5, 6e-5);
    std::vector<double> uv(2 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n, r = 1 + noise(rng);
        uv[2 * i] = r * std::cos(a);
        uv[2 * i + 1] = r * std::sin(a);
    }
    return uv;
}

std::vector<double> query_points() {
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> c(-1.2, 1.2);
    std::vector<double> p(2 * static_cast<size_t>(kQueries));
    for (double& x : p) x = c(rng);
    return p;
}

struct timings {
    double build = 0, query = 0;
    int inside = 0;
};

// One face of n edges; the build and the queries timed apart.
timings run(int n, const std::vector<double>& points) {
    const std::vector<double> uv = noisy_circle(n);
    quorvane_context* context = quorvane_context_new();
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    quorvane_cad* cad = quorvane_cad_new(context);
    quorvane_cad_face* face = quorvane_cad_face_new(cad, 1, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        quorvane_cad_edge* e = quorvane_cad_edge_new(face, i + 1, 0, 1, nullptr, nullptr);
        const double xyz[3] = {0, 0, 0};
        quorvane_cad_edge_set_support_vertex_count(e, 2);
        quorvane_cad_edge_set_support_vertex(e, 1, 0, &uv[2 * i], xyz);
        quorvane_cad_edge_set_support_vertex(e, 2, 1, &uv[2 * j], xyz);
        quorvane_cad_edge_set_uv_extremities(e, i + 1, j + 1);
    }
    timings t;
    int inside = 0;
    const double origin[2] = {0, 0};
    t.build = seconds([&] {
        if (quorvane_cad_face_check_uv(face, origin, 0, &inside) != 0) std::abort();
    });
    t.query = seconds([&] {
        for (int q = 0; q < kQueries; ++q) {
            quorvane_cad_face_check_uv(face, &points[2 * static_cast<size_t>(q)], 0, &inside);
            t.inside += inside;
        }
    });
    quorvane_context_delete(context);
    return t;
}

// Shapely's prepared contains over the same points: (build seconds, query
// seconds) read from the script's output; zeros when python is missing.
std::pair<double, double> shapely(int n, const std::vector<double>& points) {
    const char* script = R"(
import sys, time, numpy as np
from shapely.geometry import Point, Polygon
from shapely.prepared import prep
n, path = int(sys.argv[1]), sys.argv[2]
pts = np.fromfile(path, dtype=np.float64).reshape(-1, 2)
ring = np.fromfile(path + '.ring', dtype=np.float64).reshape(-1, 2)
t0 = time.perf_counter(); poly = prep(Polygon(ring)); poly.contains(Point(0, 0)); t1 = time.perf_counter()
inside = 0
for x, y in pts.tolist():
    inside += poly.contains(Point(x, y))
t2 = time.perf_counter()
print(t1 - t0, t2 - t1, inside)
)";
    const std::string base = "/tmp/bench_uv_check_points";
    FILE* f = std::fopen(base.c_str(), "wb");
    if (!f) return {0, 0};
    std::fwrite(points.data(), sizeof(double), points.size(), f);
    std::fclose(f);
    const std::vector<double> uv = noisy_circle(n);
    f = std::fopen((base + ".ring").c_str(), "wb");
    if (!f) return {0, 0};
    std::fwrite(uv.data(), sizeof(double), uv.size(), f);
    std::fclose(f);
    const std::string script_path = base + ".py";
    f = std::fopen(script_path.c_str(), "w");
    if (!f) return {0, 0};
    std::fputs(script, f);
    std::fclose(f);
    const std::string command =
        "/usr/bin/python3 " + script_path + " " + std::to_string(n) + " " + base;
    FILE* pipe = popen(command.c_str(), "r");
    double build = 0, query = 0;
    if (pipe) {
        if (std::fscanf(pipe, "%lf %lf", &build, &query) != 2) build = query = 0;
        pclose(pipe);
    }
    std::remove(base.c_str());
    std::remove((base + ".ring").c_str());
    std::remove(script_path.c_str());
    return {build, query};
}

void BM_uv_check_noisy_circle(benchmark::State& state) {
    const std::vector<double> points = query_points();
    timings small, large;
    for (auto _ : state) {
        small = run(25000, points);
        large = run(100000, points);
    }
    state.counters["build_2.5e4_s"] = small.build;
    state.counters["build_1e5_s"] = large.build;
    state.counters["build_ratio"] = large.build / small.build;
    state.counters["query_2.5e4_ns"] = 1e9 * small.query / kQueries;
    state.counters["query_1e5_ns"] = 1e9 * large.query / kQueries;
    state.counters["query_ratio"] = large.query / small.query;
    state.counters["inside_1e5"] = large.inside;
    const auto [sb_small, sq_small] = shapely(25000, points);
    const auto [sb_large, sq_large] = shapely(100000, points);
    state.counters["shapely_build_ratio"] = sb_small > 0 ? sb_large / sb_small : 0;
    state.counters["shapely_query_1e5_ns"] = 1e9 * sq_large / kQueries;
    state.counters["shapely_query_ratio"] = sq_small > 0 ? sq_large / sq_small : 0;
}
BENCHMARK(BM_uv_check_noisy_circle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
