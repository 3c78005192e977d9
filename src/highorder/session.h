// The high-order session: inputs, parameters and the latest conversion of a
// caller, and the sender of every message of the conversion.
#pragma once

#include <cstdint>

#include "highorder/p1topk.h"
#include "quorvane/highorder.h"

// Shared by a session and its output mesh, so that each side learns when the
// other goes: the output mesh's getters reach the session only through it.
struct highorder_output_link {
    quorvane_highorder_session* session;  // NULL once the session is deleted
};

struct quorvane_highorder_session {
    quorvane_context* context;
    quorvane_interrupt_callback_t interrupt_callback;  // stored, never called
    void* interrupt_user_data;
    quorvane_message_callback_t message_callback;
    void* message_user_data;
    char message_text[512];  // the last failure text, formatted before it is sent
    quorvane_mesh* volume_mesh;   // not owned
    quorvane_mesh* surface_mesh;  // not owned
    quorvane_mesh* output_mesh;   // built on the first get_mesh; owned by the context
    int32_t verbose;
    int32_t max_number_of_threads;
    int32_t curve_propagation_mode;
    int32_t curve;
    int32_t boundary_layer_vertex_count;
    p1topk_context* record;  // the latest computation's record
    int32_t (*boundary_layer_table)[3];  // entries 1..count: {vertex, partner, layer}
    double jacobian_threshold;
    int32_t use_C3D10M_jacobian;
    // Whether the latest computation succeeded: the output mesh shows a
    // record only then.
    int32_t computed;
    // Clone of the volume mesh's tag system taken when the computation
    // succeeded (the caller may release the volume mesh afterwards); each
    // output mesh receives a clone of it.
    quorvane_tag_system* tag_clone;
    highorder_output_link* output_link;  // NULL while no output mesh exists
};

// Messages with sender "HIGHORDER" through the session's copy of the
// context's message callback: the callback's result, -1 when the message
// cannot be made, 0 with no callback.
int highorder_send_message(quorvane_highorder_session* session, int code, const char* text);
int highorder_send_message_with_data(quorvane_highorder_session* session, int code,
                                     const int* integers, int integer_count, const double* reals,
                                     int real_count, const char* text);

// Builds the output mesh once: 0 when it exists or was built, -5 when the
// mesh object cannot be created (nothing kept).
quorvane_status highorder_build_output_mesh(quorvane_highorder_session* session);
// The output mesh's side of session deletion.
void highorder_release_output_link(quorvane_highorder_session* session);
