// A callback mesh that forwards every getter the conversion reads to another
// mesh, counting the calls; the n-th call can be made to fail.
#pragma once

#include "quorvane.h"

namespace hotest {

// Wraps a mesh in callbacks that pass each read on to it, so that a test can count the reads and
// make a chosen one fail. make_forwarding_mesh installs the forward_ templates with this struct as
// user data, and they share its one counter through fails(). The struct must stay at its address
// while the mesh is in use, and inner must be set before the first read.
struct forwarding_mesh {
    quorvane_mesh* inner = nullptr;
    // Counts reads of all getters together, the failed one included.
    int calls = 0;
    int fail_at = 0;  // 1-based call that fails; 0: none
    quorvane_mesh* mesh = nullptr;

    // With fail_at 3, calls 1 and 2 pass, 3 fails and 4 passes again. Counting starts at 1, so 0
    // matches no call.
    bool fails() { return ++calls == fail_at; }
};

template <quorvane_status (*Get)(quorvane_mesh*, int*)>
int forward_count(int* count, void* user_data) {
    auto* f = static_cast<forwarding_mesh*>(user_data);
    // A failing call returns before the inner getter runs, leaving the output untouched.
    return f->fails() ? -1 : Get(f->inner, count);
}

template <class T, quorvane_status (*Get)(quorvane_mesh*, int, T*)>
int forward_item(int index, T* value, void* user_data) {
    auto* f = static_cast<forwarding_mesh*>(user_data);
    return f->fails() ? -1 : Get(f->inner, index, value);
}

template <quorvane_status (*Get)(quorvane_mesh*, int, int*, int*)>
int forward_extra(int index, int* code, int* extra, void* user_data) {
    auto* f = static_cast<forwarding_mesh*>(user_data);
    return f->fails() ? -1 : Get(f->inner, index, code, extra);
}

// Installs a typed getter whatever the installer's callback type.
template <class Callback, class Getter>
void install_getter(quorvane_status (*installer)(quorvane_mesh*, Callback, void*), quorvane_mesh* mesh,
                    Getter getter, void* user_data) {
    // The cast silences the compiler, so the getter's real signature must match the callback's;
    // calling it through another type is undefined.
    installer(mesh, reinterpret_cast<Callback>(getter), user_data);
}

// A new callback mesh on the context reading `f->inner`.
inline quorvane_mesh* make_forwarding_mesh(quorvane_context* context, forwarding_mesh* f) {
    quorvane_mesh* m = quorvane_mesh_new(context);
    f->mesh = m;
    install_getter(quorvane_mesh_set_get_vertex_count, m, forward_count<quorvane_mesh_get_vertex_count>, f);
    install_getter(quorvane_mesh_set_get_vertex_coordinates, m,
                   forward_item<double, quorvane_mesh_get_vertex_coordinates>, f);
    install_getter(quorvane_mesh_set_get_vertex_tag, m, forward_item<int, quorvane_mesh_get_vertex_tag>, f);
#define HOTEST_FORWARD_KIND_(name)                                                                        \
    install_getter(quorvane_mesh_set_get_##name##_count, m, forward_count<quorvane_mesh_get_##name##_count>, f); \
    install_getter(quorvane_mesh_set_get_##name##_vertices, m,                                            \
                   forward_item<int, quorvane_mesh_get_##name##_vertices>, f);                             \
    install_getter(quorvane_mesh_set_get_##name##_tag, m, forward_item<int, quorvane_mesh_get_##name##_tag>, f); \
    install_getter(quorvane_mesh_set_get_##name##_extra_vertices, m,                                      \
                   forward_extra<quorvane_mesh_get_##name##_extra_vertices>, f);
    // Each use installs four getters: count, vertices, tag and extra vertices.
    HOTEST_FORWARD_KIND_(edge)
    HOTEST_FORWARD_KIND_(triangle)
    HOTEST_FORWARD_KIND_(quadrangle)
    HOTEST_FORWARD_KIND_(tetrahedron)
    HOTEST_FORWARD_KIND_(pyramid)
    HOTEST_FORWARD_KIND_(prism)
    HOTEST_FORWARD_KIND_(hexahedron)
#undef HOTEST_FORWARD_KIND_
    return m;
}

}  // namespace hotest
