/*
 * Keeps a caller's meshes and options in a session object and runs the conversion on request. The
 * setters store or parse values; the compute call copies the options into a fresh record, loads
 * the meshes into it, runs it and, on success, clones the tag system and raises the computed flag.
 * The mesh getter hands nothing out until that flag is set. A volume mesh must be set before
 * computing, while a surface mesh is optional. A failed run gives a negative status and, for the
 * results listed in the failure table, a message through the callback.
 */
#include "highorder/session.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quorvane/context.h"
#include "quorvane/mesh.h"
#include "quorvane/mesh_periodicity.h"
#include "quorvane/tag_system.h"
#include "quorvane_stubs.h"

namespace {

// Attached to the context as the session's destructor and also called by
// quorvane_highorder_session_delete. The output link is released first, while the session's fields
// can still be read, so the output mesh is detached before the record goes. The meshes are left
// alone because the session does not own them.
void session_destroy(void* object) {
    auto* session = static_cast<quorvane_highorder_session*>(object);
    highorder_release_output_link(session);
    p1topk_free(session->record);
    quorvane_free(session->boundary_layer_table);
    quorvane_tag_system_delete(session->tag_clone);
    quorvane_free(session);
}

// "%d": leading white space, a sign, digits; what follows is ignored. A value
// outside the int range is refused rather than left to the undefined scan.
bool read_int(const char* text, int32_t* out) {
    char* end = nullptr;
    // Cleared first because strtoll sets errno on overflow but does not reset it on success. The
    // wide result lets the range test work: "3000000000" is read and refused, "12abc" gives 12,
    // and "abc" leaves end at text and is refused. On refusal *out keeps its value.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// "%lf": leading white space, then the longest number; the rest is ignored.
bool read_real(const char* text, double* out) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text) return false;
    *out = value;
    return true;
}

// Whole, case-sensitive words only: "Yes" or " 1" is refused and *out stays as it was.
bool read_bool(const char* text, int32_t* out) {
    if (!std::strcmp(text, "yes") || !std::strcmp(text, "true") || !std::strcmp(text, "1")) {
        *out = 1;
        return true;
    }
    if (!std::strcmp(text, "no") || !std::strcmp(text, "false") || !std::strcmp(text, "0")) {
        *out = 0;
        return true;
    }
    return false;
}

struct driver_failure {
    int32_t result;
    int code;
    const char* text;
};

// A failed result without a row here still fails the computation, but sends no message.
constexpr driver_failure kFailures[] = {
    {P1TOPK_SURFACE_MISMATCH, 5301, "highorder error: surface is inconstistent with the volume\n"},
    {P1TOPK_THREADS_FAILED, 7500, "highorder error: could not initialize multithreading \n"},
    {P1TOPK_STEP_FAILED, 2010, "highorder error: wrong input volume mesh\n"},
    {P1TOPK_NODES_FAILED, 7000, "highorder error: failure of the high order mesh generation \n"},
};

// Clones the volume mesh's tag system into *out (NULL when it has none);
// false when memory runs out.
bool clone_tags(quorvane_tag_system* tags, quorvane_tag_system** out) {
    *out = tags ? quorvane_tag_system_clone(tags) : nullptr;
    // Having no tags to clone counts as success, so a NULL *out alone does not mean failure.
    return !tags || *out;
}

}  // namespace

int highorder_send_message(quorvane_highorder_session* session, int code, const char* text) {
    return highorder_send_message_with_data(session, code, nullptr, 0, nullptr, 0, text);
}

int highorder_send_message_with_data(quorvane_highorder_session* session, int code,
                                     const int* integers, int integer_count, const double* reals,
                                     int real_count, const char* text) {
    if (!session || !text) return -1;
    if (!session->message_callback) return 0;
    quorvane_message* message = quorvane_message_new(session->context, code, text, "HIGHORDER");
    if (!message) return -1;
    int status = 0;
    // Either a count or a pointer is enough to attach data, so a null array with a nonzero count
    // still reaches the setter. Once a setter fails, the callback is skipped and that status is
    // returned; the message is deleted on both paths.
    if (integer_count != 0 || integers)
        status = quorvane_message_set_integer_data(message, integers, integer_count);
    if (status == 0 && (real_count != 0 || reals))
        status = quorvane_message_set_real_data(message, reals, real_count);
    if (status == 0) status = session->message_callback(message, session->message_user_data);
    quorvane_message_delete(message);
    return status;
}

extern "C" {

QUORVANE_API quorvane_highorder_session* quorvane_highorder_session_new(quorvane_context* context) {
    if (!context) return nullptr;
    // Zeroed memory matters: the null mesh pointers mark the inputs as not yet set, and computed
    // starts at 0.
    auto* session = static_cast<quorvane_highorder_session*>(
        quorvane_calloc(1, sizeof(quorvane_highorder_session)));
    if (!session) return nullptr;
    session->context = context;
    // Attaching comes last, so on any failure in this chain the context does not hold the session
    // and freeing the bare memory is enough.
    if (quorvane_context_get_interrupt_callback(context, &session->interrupt_callback,
                                                &session->interrupt_user_data) != 0 ||
        quorvane_context_get_message_callback(context, &session->message_callback,
                                              &session->message_user_data) != 0 ||
        quorvane_context_attach_object(context, session, session_destroy) != 0) {
        quorvane_free(session);
        return nullptr;
    }
    session->verbose = 0;
    session->max_number_of_threads = 4;
    session->curve_propagation_mode = 0;
    session->curve = 1;
    // The smallest positive normal double, that is, just above zero.
    session->jacobian_threshold = 2.2250738585072014e-308;
    session->use_C3D10M_jacobian = 0;
    return session;
}

QUORVANE_API void quorvane_highorder_session_delete(quorvane_highorder_session* session) {
    if (!session) return;
    quorvane_context_delete_attached_object(session->context, session);
    session_destroy(session);
}

QUORVANE_API quorvane_status quorvane_highorder_set_volume_mesh(quorvane_highorder_session* session,
                                                                quorvane_mesh* mesh) {
    // Each mesh can be set once: a second call returns -1 and keeps the first mesh.
    if (!session || !mesh || session->volume_mesh) return -1;
    session->volume_mesh = mesh;
    return 0;
}

QUORVANE_API quorvane_status quorvane_highorder_set_surface_mesh(
    quorvane_highorder_session* session, quorvane_mesh* mesh) {
    if (!session || !mesh || session->surface_mesh) return -1;
    session->surface_mesh = mesh;
    return 0;
}

QUORVANE_API quorvane_status quorvane_highorder_set_param(quorvane_highorder_session* session,
                                                          const char* name, const char* value) {
    if (!session || !name || !value) return -1;
    // Stays false for an unknown name or an unreadable value, and both give -1 with the stored
    // setting unchanged. "debug" and "h" are accepted without reading their value. Numbers are not
    // range-checked here beyond what fits the type.
    bool ok = false;
    if (!std::strcmp(name, "verbose")) ok = read_int(value, &session->verbose);
    else if (!std::strcmp(name, "max_number_of_threads"))
        ok = read_int(value, &session->max_number_of_threads);
    else if (!std::strcmp(name, "curve_propagation_mode"))
        ok = read_int(value, &session->curve_propagation_mode);
    else if (!std::strcmp(name, "curve")) ok = read_bool(value, &session->curve);
    else if (!std::strcmp(name, "jacobian_threshold"))
        ok = read_real(value, &session->jacobian_threshold);
    else if (!std::strcmp(name, "use_C3D10M_jacobian"))
        ok = read_bool(value, &session->use_C3D10M_jacobian);
    else if (!std::strcmp(name, "debug") || !std::strcmp(name, "h")) ok = true;
    return ok ? 0 : -1;
}

QUORVANE_API quorvane_status quorvane_highorder_set_boundary_layer_vertex_count(
    quorvane_highorder_session* session, int n) {
    if (!session || n < 0) return -1;
    // One row more than n because vertices count from 1, which also makes n = 0 a valid one-row
    // table. The old table is freed only after this succeeds, so a -5 leaves the former table and
    // count usable.
    auto* table = static_cast<int32_t(*)[3]>(
        quorvane_calloc(static_cast<uint64_t>(n) + 1, sizeof(int32_t[3])));
    if (!table) return -5;
    quorvane_free(session->boundary_layer_table);
    session->boundary_layer_table = table;
    session->boundary_layer_vertex_count = n;
    return 0;
}

QUORVANE_API quorvane_status quorvane_highorder_set_boundary_layer_vertex_info(
    quorvane_highorder_session* session, int i, const int* info) {
    if (!session || !info || !session->boundary_layer_table || i < 1 ||
        i > session->boundary_layer_vertex_count)
        return -1;
    std::memcpy(session->boundary_layer_table[i], info, sizeof(int32_t[3]));
    return 0;
}

QUORVANE_API quorvane_status quorvane_highorder_compute_mesh(quorvane_highorder_session* session) {
    if (!session) return -1;
    // The output mesh shows nothing until this computation succeeds; the
    // previous record goes now, as the new one replaces it.
    session->computed = 0;
    p1topk_free(session->record);
    // Overwrites the freed pointer at once, so a failed allocation leaves NULL for session_destroy
    // and not a stale address. On later failures the new record stays with the session until the
    // next computation or its deletion.
    session->record = p1topk_new();
    p1topk_context* record = session->record;
    if (!record) return -1;
    record->verbose = session->verbose;
    record->threads = session->max_number_of_threads;
    record->curve_propagation_mode = session->curve_propagation_mode;
    record->curve = session->curve;
    record->jacobian_threshold = session->jacobian_threshold;
    record->use_C3D10M_jacobian = session->use_C3D10M_jacobian;
    record->session = session;
    if (!session->volume_mesh ||
        highorder_load_volume_mesh(session, session->volume_mesh, record) != 0)
        return -1;
    if (session->surface_mesh &&
        highorder_load_surface_mesh(session, session->surface_mesh, record) != 0)
        return -1;
    const int32_t result = p1topk_run(record);
    if (result != P1TOPK_OK) {
        // The callback's answer is ignored: the computation returns -1 whatever it says.
        for (const driver_failure& failure : kFailures) {
            if (failure.result != result) continue;
            std::snprintf(session->message_text, sizeof session->message_text, "%s", failure.text);
            highorder_send_message(session, failure.code, session->message_text);
        }
        return -1;
    }
    // The tags are cloned now: the caller may release the volume mesh once
    // the computation has run. The session keeps one copy for output meshes
    // built later; an output mesh already built gets its own.
    quorvane_tag_system* tags = nullptr;
    quorvane_mesh_get_tag_system(session->volume_mesh, &tags);
    quorvane_tag_system* kept = nullptr;
    quorvane_tag_system* shown = nullptr;
    // Both clones are made before anything stored is replaced, so running out of memory leaves the
    // session's and the output mesh's tags as they were, with computed still 0.
    if (!clone_tags(tags, &kept)) return -1;
    if (session->output_mesh && !clone_tags(tags, &shown)) {
        quorvane_tag_system_delete(kept);
        return -1;
    }
    quorvane_tag_system_delete(session->tag_clone);
    session->tag_clone = kept;
    if (session->output_mesh) {
        quorvane_mesh_clear_tag_system(session->output_mesh);
        quorvane_mesh_set_tag_system(session->output_mesh, shown);
    }
    session->computed = 1;
    return 0;
}

QUORVANE_API quorvane_status quorvane_highorder_get_mesh(quorvane_highorder_session* session,
                                                         quorvane_mesh** mesh) {
    if (!mesh) return -1;
    *mesh = nullptr;
    // *mesh is already NULL here, so a caller that ignores the status does not keep an old handle.
    if (!session || !session->computed) return -1;
    const quorvane_status status = highorder_build_output_mesh(session);
    if (status != 0) return status;
    *mesh = session->output_mesh;
    return 0;
}

}  // extern "C"
