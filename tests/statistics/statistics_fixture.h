// A small in-memory mesh on its own context with a recording message
// callback, for the statistics tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "quorvane.h"
#include "support/message_log.h"

namespace qtest {

using point = std::array<double, 3>;

// Selects the setter in set_count and set_vertices. A new kind needs a case in both, otherwise
// they return -1 and set_elements fails its assertion.
enum class kind { triangle, quadrangle, tetrahedron, hexahedron, prism, pyramid };

struct statistics_mesh {
    quorvane_context* context = nullptr;
    quorvane_mesh* mesh = nullptr;
    message_log log;

    // The order matters: the log needs the context, and it is installed before the mesh is made so
    // that messages from then on are recorded.
    statistics_mesh() {
        context = quorvane_context_new();
        log.install(context);
        mesh = quorvane_mesh_new_in_memory(context);
    }
    // The log is a member and is destroyed after this body, so it can still receive messages while
    // the context goes away.
    ~statistics_mesh() { quorvane_context_delete(context); }
    // A copy would delete the same context twice.
    statistics_mesh(const statistics_mesh&) = delete;
    statistics_mesh& operator=(const statistics_mesh&) = delete;

    // Returns void because fatal assertions need it; a failure leaves this function but not the
    // calling test. The count is set first, then points[i] is stored as vertex i + 1.
    void set_points(const std::vector<point>& points) {
        ASSERT_EQ(quorvane_mesh_set_vertex_count(mesh, static_cast<int>(points.size())), 0);
        for (size_t i = 0; i < points.size(); ++i)
            ASSERT_EQ(quorvane_mesh_set_vertex_coordinates(mesh, static_cast<int>(i + 1), points[i].data()), 0);
    }

    // Sets the count of the kind and then fills elements 1 to n. Each inner list must have the
    // full number of vertices of its kind, since only a pointer to it is passed on.
    void set_elements(kind k, const std::vector<std::vector<int>>& elements) {
        const int n = static_cast<int>(elements.size());
        ASSERT_EQ(set_count(k, n), 0);
        for (int i = 0; i < n; ++i) ASSERT_EQ(set_vertices(k, i + 1, elements[i].data()), 0);
    }

    int set_count(kind k, int n) {
        switch (k) {
            case kind::triangle: return quorvane_mesh_set_triangle_count(mesh, n);
            case kind::quadrangle: return quorvane_mesh_set_quadrangle_count(mesh, n);
            case kind::tetrahedron: return quorvane_mesh_set_tetrahedron_count(mesh, n);
            case kind::hexahedron: return quorvane_mesh_set_hexahedron_count(mesh, n);
            case kind::prism: return quorvane_mesh_set_prism_count(mesh, n);
            case kind::pyramid: return quorvane_mesh_set_pyramid_count(mesh, n);
        }
        // Reached only by a value outside the enumeration. Callers expect 0, so -1 makes them
        // fail.
        return -1;
    }
    int set_vertices(kind k, int i, const int* v) {
        switch (k) {
            case kind::triangle: return quorvane_mesh_set_triangle_vertices(mesh, i, v);
            case kind::quadrangle: return quorvane_mesh_set_quadrangle_vertices(mesh, i, v);
            case kind::tetrahedron: return quorvane_mesh_set_tetrahedron_vertices(mesh, i, v);
            case kind::hexahedron: return quorvane_mesh_set_hexahedron_vertices(mesh, i, v);
            case kind::prism: return quorvane_mesh_set_prism_vertices(mesh, i, v);
            case kind::pyramid: return quorvane_mesh_set_pyramid_vertices(mesh, i, v);
        }
        return -1;
    }

    // The texts sent since the last call, every one checked to be a code-0
    // report from "Core".
    std::vector<std::string> texts() {
        // Keeps the messages separate, so tests can check how the report is split into lines. The
        // log is emptied at the end, and the next call returns only newer messages.
        std::vector<std::string> out;
        for (const auto& m : log.messages) {
            EXPECT_EQ(m.code, 0) << m.description;
            EXPECT_EQ(m.sender, "Core");
            out.push_back(m.description);
        }
        log.messages.clear();
        return out;
    }
};

}  // namespace qtest
