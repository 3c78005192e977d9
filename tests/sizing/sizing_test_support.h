// Meshes, contexts and recording callbacks shared by the sizing tests.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "quorvane.h"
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

inline std::string read_file(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return out;
}

inline void write_file(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

}  // namespace sizing_test
