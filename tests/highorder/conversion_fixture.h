// Common ground of the conversion tests: a context whose messages are
// recorded, the fixture meshes read from the test data, and the sessions a
// test opens, deleted with the context when it ends.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "highorder/session.h"
#include "quorvane/mesh.h"
#include "support/message_log.h"

namespace hotest {

inline const std::string kHighorderDataDir = QUORVANE_TEST_DATA_DIR "/highorder/";

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class conversion_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        context = quorvane_context_new();
        ASSERT_NE(context, nullptr);
        log.install(context);
    }
    void TearDown() override {
        for (quorvane_highorder_session* s : sessions) quorvane_highorder_session_delete(s);
        quorvane_context_delete(context);
    }

    quorvane_mesh* read(const std::string& name) {
        quorvane_mesh* m =
            quorvane_mesh_new_read_mesh(context, (kHighorderDataDir + name).c_str());
        EXPECT_NE(m, nullptr) << name;
        return m;
    }

    // A session set up for a curving run in the propagation mode on that
    // many workers; not yet computed, deleted when the test ends.
    quorvane_highorder_session* session(quorvane_mesh* volume, int mode, int threads,
                                        quorvane_mesh* surface = nullptr) {
        quorvane_highorder_session* s = quorvane_highorder_session_new(context);
        sessions.push_back(s);
        EXPECT_EQ(quorvane_highorder_set_volume_mesh(s, volume), 0);
        if (surface) {
            EXPECT_EQ(quorvane_highorder_set_surface_mesh(s, surface), 0);
        }
        EXPECT_EQ(quorvane_highorder_set_param(s, "curve_propagation_mode",
                                               std::to_string(mode).c_str()),
                  0);
        EXPECT_EQ(quorvane_highorder_set_param(s, "max_number_of_threads",
                                               std::to_string(threads).c_str()),
                  0);
        return s;
    }

    // The bytes of a computed session's output mesh written as a .mesh file.
    std::string bytes_of(quorvane_highorder_session* s, const std::string& tag) {
        quorvane_mesh* out = nullptr;
        EXPECT_EQ(quorvane_highorder_get_mesh(s, &out), 0);
        return bytes_of(out, tag);
    }
    std::string bytes_of(quorvane_mesh* out, const std::string& tag) {
        const std::string path = testing::TempDir() + "conversion_out_" + tag + "_" +
                                 std::to_string(::getpid()) + ".mesh";
        EXPECT_EQ(quorvane_mesh_write_mesh(out, path.c_str()), 0);
        std::string b = read_file(path);
        std::remove(path.c_str());
        return b;
    }

    // A second-order input surface of one triangle: its corners and edge
    // nodes (edges (0, 1), (1, 2), (2, 0)) numbered into the positions.
    quorvane_mesh* one_triangle_surface(const std::vector<std::array<double, 3>>& positions,
                                        const int corners[3], const int edge_nodes[3]) {
        quorvane_mesh* surface = quorvane_mesh_new_in_memory(context);
        EXPECT_EQ(quorvane_mesh_set_vertex_count(surface, static_cast<int>(positions.size())), 0);
        for (size_t v = 0; v < positions.size(); ++v)
            EXPECT_EQ(quorvane_mesh_set_vertex_coordinates(surface, static_cast<int>(v + 1),
                                                           positions[v].data()),
                      0);
        EXPECT_EQ(quorvane_mesh_set_triangle_count(surface, 1), 0);
        EXPECT_EQ(quorvane_mesh_set_triangle_vertices(surface, 1, corners), 0);
        EXPECT_EQ(quorvane_mesh_set_triangle_extra_vertices(surface, 1, 2003, edge_nodes), 0);
        return surface;
    }

    quorvane_context* context = nullptr;
    qtest::message_log log;
    std::vector<quorvane_highorder_session*> sessions;
};

}  // namespace hotest
