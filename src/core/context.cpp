/*
 * Creates, configures and deletes the context record, which pairs one list of attached objects
 * with a message callback, an interrupt callback and a banner value. A new context starts with
 * working defaults, and a sub-context starts from its parent's callbacks but has a list of its
 * own. The callback setters and getters share two small templates, so a callback and its user data
 * are stored and read as a pair. Deletion raises a flag while the list is destroyed; attaching is
 * refused during that time, and removing an object only disarms its entry.
 */
#include <cstdio>

#include "core/context_internal.h"
#include "quorvane/context.h"
#include "quorvane_stubs.h"

namespace {

// User data must be an open FILE pointer, which is why quorvane_context_new pairs this callback
// with stdout. Negative codes get the ERROR prefix; other messages are written as they are, with
// no newline added.
int message_default_callback(quorvane_message* message, void* user_data) {
    if (!message || !user_data) return QUORVANE_STATUS_ERROR;
    int code = 0;
    char* description = nullptr;
    quorvane_message_get_code(message, &code);
    quorvane_message_get_description(message, &description);
    FILE* out = static_cast<FILE*>(user_data);
    // The description is data, never a format.
    if (code < 0) std::fprintf(out, "ERROR %d : %s", code, description ? description : "");
    else std::fprintf(out, "%s", description ? description : "");
    return 0;
}

int message_silent_callback(quorvane_message*, void*) { return 0; }

// Writes 0 to the status on each call, so a value left there by an earlier check does not survive.
int interrupt_default_callback(int* interrupt_status, void*) {
    if (interrupt_status) *interrupt_status = 0;
    return 0;
}

// A NULL callback installs the fallback with NULL user data.
template <class F>
void store_callback(F& slot, void*& slot_user_data, F callback, void* user_data, F fallback) {
    // User data belongs to the callback it came with, so it is dropped when the fallback is
    // chosen.
    slot = callback ? callback : fallback;
    slot_user_data = callback ? user_data : nullptr;
}

// Either output may be null, so a caller can ask for the callback alone or for its user data
// alone.
template <class F>
void load_callback(F slot, void* slot_user_data, F* callback, void** user_data) {
    if (callback) *callback = slot;
    if (user_data) *user_data = slot_user_data;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_context* quorvane_context_new(void) {
    auto* context = static_cast<quorvane_context*>(quorvane_calloc(1, sizeof(quorvane_context)));
    if (!context) return nullptr;
    // The list is the second and last allocation, so a failure here has just the bare record to
    // free.
    context->attached_objects = attached_object_list_new();
    if (!context->attached_objects) {
        quorvane_free(context);
        return nullptr;
    }
    // From here on is_context accepts the record; attaching an object depends on it.
    context->kind_magic = kContextKindMagic;
    context->interrupt_callback = interrupt_default_callback;
    context->interrupt_user_data = nullptr;
    context->message_callback = message_default_callback;
    context->message_user_data = stdout;
    context->banner = 2;
    context->flags = 0;
    return context;
}

QUORVANE_API quorvane_context* quorvane_context_new_sub_context(quorvane_context* parent) {
    if (!parent) return nullptr;
    // Callbacks are copied once, so a later change on the parent does not reach the sub-context.
    // Banner and flags keep the values of a new context, and the two can be deleted independently
    // as far as this record goes.
    quorvane_context* context = quorvane_context_new();
    if (!context) return nullptr;
    context->interrupt_callback = parent->interrupt_callback;
    context->interrupt_user_data = parent->interrupt_user_data;
    context->message_callback = parent->message_callback;
    context->message_user_data = parent->message_user_data;
    return context;
}

QUORVANE_API void quorvane_context_delete(quorvane_context* context) {
    if (!context) return;
    // A second delete from inside one of the context's own destructors would
    // free the list under the running walk; it is ignored.
    if (context->flags & kContextBeingDeleted) return;
    // Must be set before the list is destroyed: destructors may call back into this context, and
    // the attach and remove paths test this flag to leave the nodes in place.
    context->flags |= kContextBeingDeleted;
    attached_object_list* list = context->attached_objects;
    attached_object_list_destroy(list);
    context->attached_objects = nullptr;
    context->flags &= ~kContextBeingDeleted;
    context->kind_magic = 0;
    quorvane_free(context);
}

QUORVANE_API quorvane_status quorvane_context_attach_object(
    quorvane_context* context, void* object,
    quorvane_context_object_delete_function_t delete_function) {
    // A node added during deletion would change the list under the running walk, so the caller
    // gets an error and the object is not attached.
    if (!is_context(context) || (context->flags & kContextBeingDeleted))
        return QUORVANE_STATUS_ERROR;
    return attached_object_list_attach(context->attached_objects, object, delete_function);
}

// Common path of the two public removal calls; the flag decides whether the node is taken out or
// just disarmed.
static void remove_attached(quorvane_context* context, void* object) {
    if (context->flags & kContextBeingDeleted) {
        // The list is being walked: leave its nodes alone, but make sure the
        // walk does not destroy an object its public delete already destroys.
        attached_object_list_disarm(context->attached_objects, object);
        return;
    }
    attached_object_list_remove(context->attached_objects, object);
}

QUORVANE_API void quorvane_context_delete_attached_object(quorvane_context* context, void* object) {
    // The kind test reads the first word of the record, so the pointer must be null or point to
    // readable memory.
    if (!is_context(context)) return;
    remove_attached(context, object);
}

QUORVANE_API void quorvane_context_detach_object(quorvane_context* context, void* object) {
    if (!context) return;
    remove_attached(context, object);
}

QUORVANE_API quorvane_status quorvane_context_set_message_callback(
    quorvane_context* context, quorvane_message_callback_t callback, void* user_data) {
    if (!context) return QUORVANE_STATUS_ERROR;
    // A null callback silences messages; it does not bring back the printing default of a new
    // context.
    store_callback(context->message_callback, context->message_user_data, callback, user_data,
                   message_silent_callback);
    return 0;
}

QUORVANE_API quorvane_status quorvane_context_get_message_callback(
    quorvane_context* context, quorvane_message_callback_t* callback, void** user_data) {
    if (!context) return QUORVANE_STATUS_ERROR;
    load_callback(context->message_callback, context->message_user_data, callback, user_data);
    return 0;
}

QUORVANE_API quorvane_status quorvane_context_set_interrupt_callback(
    quorvane_context* context, quorvane_interrupt_callback_t callback, void* user_data) {
    if (!context) return QUORVANE_STATUS_ERROR;
    // Here the fallback is the same function a new context starts with, so null restores the
    // initial behaviour.
    store_callback(context->interrupt_callback, context->interrupt_user_data, callback, user_data,
                   interrupt_default_callback);
    return 0;
}

QUORVANE_API quorvane_status quorvane_context_get_interrupt_callback(
    quorvane_context* context, quorvane_interrupt_callback_t* callback, void** user_data) {
    if (!context) return QUORVANE_STATUS_ERROR;
    load_callback(context->interrupt_callback, context->interrupt_user_data, callback, user_data);
    return 0;
}

QUORVANE_API quorvane_status quorvane_context_set_banner(quorvane_context* context, int banner) {
    if (!context) return QUORVANE_STATUS_ERROR;
    context->banner = banner;
    return 0;
}

QUORVANE_API quorvane_status quorvane_context_get_banner(quorvane_context* context, int* banner) {
    if (!context) return QUORVANE_STATUS_ERROR;
    // A null output is accepted and the call still succeeds.
    if (banner) *banner = context->banner;
    return 0;
}

}  // extern "C"
