// Shared pieces of the uv-domain tests: faces made of straight or sampled
// edges, and the python oracles.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cad/cad_internal.h"
#include "cad/uv_check.h"
#include "cad_test_support.h"
#include "quorvane/cad_uv.h"

namespace uvtest {

struct uv {
    double u, v;
};

// A cad with one face on the plane; released at the end of the scope.
struct face_scope {
    cadtest::context_scope ctx;
    quorvane_cad* cad = quorvane_cad_new(ctx.context);
    quorvane_cad_face* face = quorvane_cad_face_new(cad, 1, cadtest::plane, nullptr);
    int next_edge_id = 1;
    face_scope() = default;
    ~face_scope() { quorvane_cad_delete(cad); }
    face_scope(const face_scope&) = delete;
    face_scope& operator=(const face_scope&) = delete;

    // An edge through the points with its own support vertices (xyz = (u, v, 0))
    // and the uv-extremity ids of its two ends.
    quorvane_cad_edge* polyline(const std::vector<uv>& points, int first_id, int last_id,
                                uint32_t property = 0) {
        quorvane_cad_edge* edge = quorvane_cad_edge_new(face, next_edge_id++, 0, 1, nullptr, nullptr);
        EXPECT_NE(edge, nullptr);
        if (!edge) return nullptr;
        const int n = static_cast<int>(points.size());
        EXPECT_EQ(quorvane_cad_edge_set_support_vertex_count(edge, n), 0);
        for (int i = 0; i < n; ++i) {
            const double p[2] = {points[i].u, points[i].v};
            const double xyz[3] = {points[i].u, points[i].v, 0};
            EXPECT_EQ(quorvane_cad_edge_set_support_vertex(edge, i + 1, i, p, xyz), 0);
        }
        EXPECT_EQ(quorvane_cad_edge_set_uv_extremities(edge, first_id, last_id), 0);
        if (property) {
            EXPECT_EQ(quorvane_cad_edge_set_property(edge, property), 0);
        }
        return edge;
    }
    quorvane_cad_edge* segment(uv a, uv b, int first_id, int last_id, uint32_t property = 0) {
        return polyline({a, b}, first_id, last_id, property);
    }
    // A closed loop of straight edges through the corners; the corner ids are
    // first_id, first_id + 1, ...
    void loop(const std::vector<uv>& corners, int first_id) {
        const int n = static_cast<int>(corners.size());
        for (int i = 0; i < n; ++i)
            segment(corners[i], corners[(i + 1) % n], first_id + i, first_id + (i + 1) % n);
    }

    // The unit square with its left and right sides split at (0, 0.5) and
    // (1, 0.5), the split points joined by an edge of the given property word.
    void split_sides(uint32_t middle_property) {
        segment({0, 0}, {1, 0}, 1, 2);
        segment({1, 0}, {1, 0.5}, 2, 5);
        segment({1, 0.5}, {1, 1}, 5, 3);
        segment({1, 1}, {0, 1}, 3, 4);
        segment({0, 1}, {0, 0.5}, 4, 6);
        segment({0, 0.5}, {0, 0}, 6, 1);
        segment({0, 0.5}, {1, 0.5}, 6, 5, middle_property);
    }

    // The check's answer: status and inside (-7 when inside was not written).
    std::pair<int, int> check(double u, double v, double extra = 0.0) {
        const double p[2] = {u, v};
        int inside = -7;
        const int status = quorvane_cad_face_check_uv(face, p, extra, &inside);
        return {status, inside};
    }
    uv_domain_triangulation* triangulation() const {
        return static_cast<uv_domain_triangulation*>(face->uv_domain);
    }
};

inline std::vector<uv> unit_square() { return {{0, 0}, {1, 0}, {1, 1}, {0, 1}}; }

// Writes a temporary text file through write(out), runs the oracle script's
// mode on it and returns the script's output; the file is removed.
template <class Write>
std::string ask_oracle(const char* mode, Write&& write) {
    char path[] = "/tmp/uv_oracle_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "mkstemp failed";
    close(fd);
    {
        std::ofstream out(path);
        out.precision(17);
        write(out);
    }
    const std::string command = "/usr/bin/python3 " + std::string(QUORVANE_SOURCE_DIR) +
                                "/tests/cad/uv_oracle.py " + mode + " " + path + " 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        pclose(pipe);
    }
    std::remove(path);
    return out;
}

}  // namespace uvtest
