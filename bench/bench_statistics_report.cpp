// The full human statistics report of the 6-million-tetrahedron grid (every
// tetrahedron made positive by swapping two of its vertices) with its
// boundary triangles. The message callback prints nothing; it only stamps the
// time each message arrives, so the seconds of each measure are read between
// the last message of one measure and the last of the next. Goal: under 20 s
// in all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "quorvane.h"

namespace {

constexpr int kGrid = 101;  // 101^3 vertices, 6 000 000 tetrahedra

using clock_type = std::chrono::steady_clock;

struct stamp {
    clock_type::time_point at;
    std::string head;  // the first line of the message
};

struct stamps {
    std::vector<stamp> list;
    static int callback(quorvane_message* message, void* data) {
        char* text = nullptr;
        quorvane_message_get_description(message, &text);
        std::string head = text ? text : "";
        head = head.substr(0, head.find_first_of(":=\n"));
        static_cast<stamps*>(data)->list.push_back({clock_type::now(), head});
        return 0;
    }
};

// A triangle is on the boundary when its three vertices lie on one face of
// the unit box: inside a convex grid no other face can.
bool on_box_face(const double* a, const double* b, const double* c) {
    for (int axis = 0; axis < 3; ++axis)
        for (double side : {0.0, 1.0})
            if (a[axis] == side && b[axis] == side && c[axis] == side) return true;
    return false;
}

quorvane_mesh* grid_mesh(quorvane_context* context) {
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    quorvane_mesh* m = quorvane_mesh_new_tetra_grid(context, lo, hi, kGrid, kGrid, kGrid);
    int count = 0;
    quorvane_mesh_get_tetrahedron_count(m, &count);
    static constexpr int kFaces[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}};
    std::vector<int> boundary;
    for (int t = 1; t <= count; ++t) {
        int v[4];
        quorvane_mesh_get_tetrahedron_vertices(m, t, v);
        const int swapped[4] = {v[0], v[1], v[3], v[2]};
        quorvane_mesh_set_tetrahedron_vertices(m, t, swapped);
        double p[4][3];
        for (int i = 0; i < 4; ++i) quorvane_mesh_get_vertex_coordinates(m, swapped[i], p[i]);
        for (const auto& f : kFaces)
            if (on_box_face(p[f[0]], p[f[1]], p[f[2]]))
                boundary.insert(boundary.end(), {swapped[f[0]], swapped[f[1]], swapped[f[2]]});
    }
    const int triangles = static_cast<int>(boundary.size() / 3);
    quorvane_mesh_set_triangle_count(m, triangles);
    for (int t = 0; t < triangles; ++t) quorvane_mesh_set_triangle_vertices(m, t + 1, &boundary[3 * t]);
    return m;
}

// A new measure starts with its block or line; histograms and count lines
// belong to what came before them.
bool starts_measure(const std::string& head) {
    return head.rfind("     histogram", 0) == std::string::npos &&
           head.rfind("  number of", 0) == std::string::npos;
}

void BM_FullHumanReport(benchmark::State& state) {
    quorvane_context* context = quorvane_context_new();
    stamps log;
    quorvane_mesh* mesh = grid_mesh(context);
    quorvane_context_set_message_callback(context, stamps::callback, &log);
    double seconds = 0;
    for (auto _ : state) {
        log.list.clear();
        const auto start = clock_type::now();
        if (quorvane_mesh_compute_statistics(mesh) != 0) state.SkipWithError("report failed");
        seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    int triangles = 0, tetrahedra = 0;
    quorvane_mesh_get_triangle_count(mesh, &triangles);
    quorvane_mesh_get_tetrahedron_count(mesh, &tetrahedra);
    state.counters["triangles"] = triangles;
    state.counters["tetrahedra"] = tetrahedra;
    // Per measure: from the last message of the previous one to its own last.
    auto previous_end = log.list.empty() ? clock_type::now() : log.list.front().at;
    for (size_t i = 0; i < log.list.size();) {
        size_t j = i + 1;
        while (j < log.list.size() && !starts_measure(log.list[j].head)) ++j;
        const auto end = log.list[j - 1].at;
        if (i > 0)
            std::printf("%-45s %7.3f s\n", log.list[i].head.c_str(),
                        std::chrono::duration<double>(end - previous_end).count());
        previous_end = end;
        i = j;
    }
    quorvane_context_delete(context);
}
BENCHMARK(BM_FullHumanReport)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
