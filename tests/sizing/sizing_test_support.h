// Meshes, contexts and recording callbacks shared by the sizing tests.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "quorvane.h"
#include "support/file_bytes.h"
#include "support/message_log.h"

namespace sizing_test {

// A context with a recording message callback.
struct logged {
    quorvane_context* context = quorvane_context_new();
    qtest::message_log log;
    logged() { log.install(context); }
    ~logged() { quorvane_context_delete(context); }
    logged(const logged&) = delete;
    logged& operator=(const logged&) = delete;
    bool has(int code, const std::string& text) const {
        for (const auto& m : log.messages)
            if (m.code == code && m.description == text && m.sender == "Core") return true;
        return false;
    }
    std::string dump() const {
        std::string out;
        for (const auto& m : log.messages) out += std::to_string(m.code) + " " + m.description;
        return out;
    }
};

// An in-memory mesh of n vertices on the x axis, vertex v at (v, 2v, 3v).
inline quorvane_mesh* line_mesh(quorvane_context* context, int n) {
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    if (!mesh || quorvane_mesh_set_vertex_count(mesh, n) != 0) return mesh;
    for (int v = 1; v <= n; ++v) {
        const double xyz[3] = {1.0 * v, 2.0 * v, 3.0 * v};
        quorvane_mesh_set_vertex_coordinates(mesh, v, xyz);
    }
    return mesh;
}

inline std::string scratch(const std::string& name) {
    return "/tmp/quorvane_sizing_" + std::to_string(::getpid()) + "_" + name;
}

using qtest::read_file;
using qtest::write_file;

}  // namespace sizing_test
