// Shared pieces of the cad tests: a context with a silent message callback,
// counting delete functions and small curves and surfaces.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "quorvane/cad.h"
#include "quorvane/context.h"
#include "quorvane/mesh.h"
#include "quorvane_stubs.h"
#include "quorvane_stubs_test_hooks.h"

namespace cadtest {

// Counts the calls of a delete function per user datum.
struct deletions {
    int face = 0;
    int edge = 0;
    int wire = 0;
    int cad = 0;  // objects attached to the cad, destroyed with it
};

inline int count_face_delete(void* data) { return ++static_cast<deletions*>(data)->face; }
inline int count_edge_delete(void* data) { return ++static_cast<deletions*>(data)->edge; }
inline int count_wire_delete(void* data) { return ++static_cast<deletions*>(data)->wire; }
inline void count_cad_destroy(void* data) { ++static_cast<deletions*>(data)->cad; }

// A context with no output; deleted at the end of the scope.
struct context_scope {
    quorvane_context* context = quorvane_context_new();
    context_scope() { quorvane_context_set_message_callback(context, nullptr, nullptr); }
    ~context_scope() { quorvane_context_delete(context); }
    context_scope(const context_scope&) = delete;
    context_scope& operator=(const context_scope&) = delete;
};

// A cad whose destruction is counted in d->cad.
inline quorvane_cad* counted_cad(quorvane_context* context, deletions* d) {
    quorvane_cad* cad = quorvane_cad_new(context);
    if (cad) quorvane_cad_attach_object(cad, d, count_cad_destroy);
    return cad;
}

// The plane z = 0 with xyz = (u, v, 0).
inline int plane(const double uv[2], double xyz[3], double du[3], double dv[3], double*, double*,
                 double*, void*) {
    if (xyz) xyz[0] = uv[0], xyz[1] = uv[1], xyz[2] = 0.0;
    if (du) du[0] = 1.0;
    if (dv) dv[1] = 1.0;
    return 0;
}

// The uv segment from (0, 0) to (1, 2).
inline int uv_segment(double t, double uv[2], double dt[2], double*, void*) {
    if (uv) uv[0] = t, uv[1] = 2 * t;
    if (dt) dt[0] = 1.0, dt[1] = 2.0;
    return 0;
}

// A straight 3D segment from (0, 0, 0) to (1, 2, 3).
inline int segment3(double t, double xyz[3], double*, double*, void*) {
    xyz[0] = t, xyz[1] = 2 * t, xyz[2] = 3 * t;
    return 0;
}

// The unit circle in z = 0.
inline int circle(double t, double xyz[3], double*, double*, void*) {
    xyz[0] = std::cos(t), xyz[1] = std::sin(t), xyz[2] = 0.0;
    return 0;
}

// An in-memory mesh with n vertices at (i, 0, 0) on the context; NULL when
// any step fails.
inline quorvane_mesh* line_mesh(quorvane_context* context, int n) {
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    if (!mesh) return nullptr;
    bool ok = quorvane_mesh_set_vertex_count(mesh, n) == 0;
    for (int i = 1; ok && i <= n; ++i) {
        const double xyz[3] = {double(i), 0.0, 0.0};
        ok = quorvane_mesh_set_vertex_coordinates(mesh, i, xyz) == 0;
    }
    if (!ok) {
        quorvane_mesh_delete(mesh);
        return nullptr;
    }
    return mesh;
}

}  // namespace cadtest
