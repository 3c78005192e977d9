/*
 * Builds, reads and releases messages that own private copies of their two texts and two number
 * lists, and delivers them to a context's callback. The integer and real calls share the set_data
 * and get_data templates, so both lists follow the same rules for ranges and empty input. A send
 * builds a temporary message, fills its lists, runs the callback and deletes the message before
 * returning. List positions count from 1 at the interface and from 0 in storage.
 */
#include <cstring>

#include "core/context_internal.h"
#include "quorvane/context.h"
#include "quorvane_stubs.h"

// Allocated zero-filled, so a message without data has NULL lists and counts of 0.
struct quorvane_message {
    // Borrowed: deleting the message leaves the context alone, and a copied message points to the
    // same one.
    quorvane_context* context;
    int32_t code;
    char* description;
    char* sender;
    int32_t integer_count;
    int32_t* integers;
    int32_t real_count;
    double* reals;
};

namespace {

// Private copy of a text; a NULL text is kept as the empty text so that a
// message's texts are never NULL.
char* copy_text(const char* text) {
    if (!text) text = "";
    // The terminator is counted too, so even the empty text takes a block of one byte.
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(quorvane_malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

template <class T>
T* copy_array(const T* data, int n) {
    auto* copy = static_cast<T*>(quorvane_calloc(static_cast<uint64_t>(n), sizeof(T)));
    if (copy) std::memcpy(copy, data, static_cast<size_t>(n) * sizeof(T));
    return copy;
}

// Replaces a list with a private copy of n values. Refused arguments leave the old list in place,
// whereas a failed allocation leaves the list empty, because the old block is already released by
// then. NULL data with n = 0 clears the list.
template <class T>
quorvane_status set_data(T*& array, int32_t& count, const T* data, int n) {
    if (n < 0 || (!data && n > 0)) return QUORVANE_STATUS_ERROR;
    quorvane_free(array);
    array = nullptr;
    count = 0;
    if (n == 0) return 0;
    array = copy_array(data, n);
    if (!array) return QUORVANE_STATUS_NO_MEMORY;
    count = n;
    return 0;
}

// Copies the values from first to last, both included. With count = 3, first = 2 and last = 3 the
// copy starts at index 1 and takes 2 values. out needs room for last - first + 1 values.
template <class T>
quorvane_status get_data(const T* array, int32_t count, int first, int last, T* out) {
    // The bounds are tested before the empty range: on an empty list first = 1 with last = 0
    // succeeds and copies nothing, while first = 0 is refused.
    if (first < 1 || last > count) return QUORVANE_STATUS_ERROR;
    if (first > last) return 0;
    if (!out) return QUORVANE_STATUS_ERROR;
    std::memcpy(out, array + (first - 1), static_cast<size_t>(last - first + 1) * sizeof(T));
    return 0;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_message* quorvane_message_new(quorvane_context* context, int code,
                                                    const char* description, const char* sender) {
    auto* m = static_cast<quorvane_message*>(quorvane_calloc(1, sizeof(quorvane_message)));
    if (!m) return nullptr;
    m->context = context;
    m->code = code;
    m->description = copy_text(description);
    m->sender = copy_text(sender);
    // Whichever copy failed is still NULL here; the delete releases the other one together with
    // the message.
    if (!m->description || !m->sender) {
        quorvane_message_delete(m);
        return nullptr;
    }
    return m;
}

// Goes through the ordinary constructor and setters, so the copy shares no text or list with the
// source. Either everything is copied or NULL is returned.
QUORVANE_API quorvane_message* quorvane_message_new_copy(quorvane_message* message) {
    if (!message) return nullptr;
    quorvane_message* m =
        quorvane_message_new(message->context, message->code, message->description, message->sender);
    if (!m) return nullptr;
    if (quorvane_message_set_integer_data(m, message->integers, message->integer_count) != 0 ||
        quorvane_message_set_real_data(m, message->reals, message->real_count) != 0) {
        quorvane_message_delete(m);
        return nullptr;
    }
    return m;
}

// The message block goes last because the pointers to its texts and lists are read from it.
QUORVANE_API void quorvane_message_delete(quorvane_message* message) {
    if (!message) return;
    quorvane_free(message->description);
    quorvane_free(message->sender);
    quorvane_free(message->integers);
    quorvane_free(message->reals);
    quorvane_free(message);
}

// A NULL output is accepted and the call still succeeds.
QUORVANE_API quorvane_status quorvane_message_get_code(quorvane_message* message, int* code) {
    if (!message) return QUORVANE_STATUS_ERROR;
    if (code) *code = message->code;
    return 0;
}

QUORVANE_API quorvane_status quorvane_message_get_number(quorvane_message* message, int* number) {
    return quorvane_message_get_code(message, number);
}

QUORVANE_API quorvane_status quorvane_message_set_code(quorvane_message* message, int code) {
    if (!message) return QUORVANE_STATUS_ERROR;
    message->code = code;
    return 0;
}

// Hands out the message's own text, not a copy: it stays valid until the message is deleted, and
// the caller must not free it.
QUORVANE_API quorvane_status quorvane_message_get_description(quorvane_message* message,
                                                              char** description) {
    if (!message) return QUORVANE_STATUS_ERROR;
    if (description) *description = message->description;
    return 0;
}

// The pointer goes stale as soon as quorvane_message_set_sender replaces the text or the message
// is deleted.
QUORVANE_API quorvane_status quorvane_message_get_sender(quorvane_message* message, char** sender) {
    if (!message) return QUORVANE_STATUS_ERROR;
    if (sender) *sender = message->sender;
    return 0;
}

// A NULL sender stores the empty text. When memory runs out the former sender stays.
QUORVANE_API quorvane_status quorvane_message_set_sender(quorvane_message* message,
                                                         const char* sender) {
    if (!message) return QUORVANE_STATUS_ERROR;
    // Copy before releasing: the new text may be the message's own sender.
    char* copy = copy_text(sender);
    if (!copy) return QUORVANE_STATUS_NO_MEMORY;
    quorvane_free(message->sender);
    message->sender = copy;
    return 0;
}

// Unlike the code and text getters, the two count getters refuse a NULL output.
QUORVANE_API quorvane_status quorvane_message_get_integer_data_count(quorvane_message* message,
                                                                     int* count) {
    if (!message || !count) return QUORVANE_STATUS_ERROR;
    *count = message->integer_count;
    return 0;
}

QUORVANE_API quorvane_status quorvane_message_get_real_data_count(quorvane_message* message,
                                                                  int* count) {
    if (!message || !count) return QUORVANE_STATUS_ERROR;
    *count = message->real_count;
    return 0;
}

QUORVANE_API quorvane_status quorvane_message_get_integer_data(quorvane_message* message, int first,
                                                               int last, int* out) {
    if (!message) return QUORVANE_STATUS_ERROR;
    return get_data<int32_t>(message->integers, message->integer_count, first, last, out);
}

QUORVANE_API quorvane_status quorvane_message_get_real_data(quorvane_message* message, int first,
                                                            int last, double* out) {
    if (!message) return QUORVANE_STATUS_ERROR;
    return get_data<double>(message->reals, message->real_count, first, last, out);
}

QUORVANE_API quorvane_status quorvane_message_set_integer_data(quorvane_message* message,
                                                               const int* data, int n) {
    if (!message) return QUORVANE_STATUS_ERROR;
    return set_data<int32_t>(message->integers, message->integer_count, data, n);
}

QUORVANE_API quorvane_status quorvane_message_set_real_data(quorvane_message* message,
                                                            const double* data, int n) {
    if (!message) return QUORVANE_STATUS_ERROR;
    return set_data<double>(message->reals, message->real_count, data, n);
}

QUORVANE_API quorvane_status quorvane_context_send_message(quorvane_context* context, int code,
                                                           const char* description) {
    return quorvane_context_send_message_with_data(context, code, nullptr, 0, nullptr, 0,
                                                   description);
}

// Returns the callback's own result. If either list is refused or can't be copied, the setter's
// status comes back instead and the callback is not run.
QUORVANE_API quorvane_status quorvane_context_send_message_with_data(
    quorvane_context* context, int code, const int* integers, int n_integers, const double* reals,
    int n_reals, const char* description) {
    if (!context) return QUORVANE_STATUS_ERROR;
    quorvane_message* m = quorvane_message_new(context, code, description, "Core");
    if (!m) return QUORVANE_STATUS_ERROR;
    quorvane_status status = quorvane_message_set_integer_data(m, integers, n_integers);
    if (status == 0) status = quorvane_message_set_real_data(m, reals, n_reals);
    if (status != 0) {
        quorvane_message_delete(m);
        return status;
    }
    const int result = context->message_callback(m, context->message_user_data);
    // The message lives only as long as the callback runs; a callback that wants to keep it has to
    // take a quorvane_message_new_copy.
    quorvane_message_delete(m);
    return result;
}

}  // extern "C"
