/* Contexts, messages and version. */
#ifndef QUORVANE_CONTEXT_H
#define QUORVANE_CONTEXT_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Context ------------------------------------------------------------ */

/* A new context whose messages print to standard output ("ERROR %d : %s"
 * for negative codes, the text otherwise), banner 2; NULL when memory runs
 * out. The caller deletes it with quorvane_context_delete. */
QUORVANE_API quorvane_context* quorvane_context_new(void);
/* A new context starting with the parent's message and interrupt callbacks
 * and user data, otherwise independent; NULL for a NULL parent or when
 * memory runs out. */
QUORVANE_API quorvane_context* quorvane_context_new_sub_context(quorvane_context* parent);
/* Destroys every object still attached (newest first), then the context;
 * NULL is ignored. */
QUORVANE_API void quorvane_context_delete(quorvane_context* context);

/* Attaches an object with its destructor, which quorvane_context_delete
 * calls; 0, -1 for a NULL or non-context or a context being deleted, -5 when
 * memory runs out (nothing attached). */
QUORVANE_API quorvane_status quorvane_context_attach_object(
    quorvane_context* context, void* object,
    quorvane_context_object_delete_function_t delete_function);
/* Removes the object's record without destroying the object (for an
 * object's own delete); ignored for a non-context. */
QUORVANE_API void quorvane_context_delete_attached_object(quorvane_context* context, void* object);
/* As quorvane_context_delete_attached_object, without the kind check. */
QUORVANE_API void quorvane_context_detach_object(quorvane_context* context, void* object);

/* Installs the message callback and its user data; NULL makes the context
 * silent. 0, -1 for a NULL context. */
QUORVANE_API quorvane_status quorvane_context_set_message_callback(
    quorvane_context* context, quorvane_message_callback_t callback, void* user_data);
/* Writes the message callback and its user data where the pointers are not
 * NULL; 0, -1 for a NULL context. */
QUORVANE_API quorvane_status quorvane_context_get_message_callback(
    quorvane_context* context, quorvane_message_callback_t* callback, void** user_data);
/* Stores the interrupt callback and its user data (never called by the
 * library; NULL restores the default); 0, -1 for a NULL context. */
QUORVANE_API quorvane_status quorvane_context_set_interrupt_callback(
    quorvane_context* context, quorvane_interrupt_callback_t callback, void* user_data);
/* Writes the interrupt callback and its user data where the pointers are not
 * NULL; 0, -1 for a NULL context. */
QUORVANE_API quorvane_status quorvane_context_get_interrupt_callback(
    quorvane_context* context, quorvane_interrupt_callback_t* callback, void** user_data);
/* Stores the banner flag; 0, -1 for a NULL context. */
QUORVANE_API quorvane_status quorvane_context_set_banner(quorvane_context* context, int banner);
/* Writes the banner flag when the pointer is not NULL; 0, -1 for a NULL
 * context. */
QUORVANE_API quorvane_status quorvane_context_get_banner(quorvane_context* context, int* banner);

/* Sends a message with sender "Core" through the context's message callback;
 * returns the callback's result, -1 when the message cannot be built. */
QUORVANE_API quorvane_status quorvane_context_send_message(
    quorvane_context* context, int code, const char* description);
/* As quorvane_context_send_message, with n_integers integers and n_reals
 * reals attached (0 with a NULL array allowed); the status of attaching them
 * when that fails (-1 for a negative count, -5), and the callback is not
 * called then. */
QUORVANE_API quorvane_status quorvane_context_send_message_with_data(
    quorvane_context* context, int code, const int* integers, int n_integers,
    const double* reals, int n_reals, const char* description);

/* ---- Message ------------------------------------------------------------ */
/* Data items are numbered from 1; a range first..last includes both ends. */

/* A new message with private copies of both texts and no data; NULL when
 * memory runs out. The caller deletes it with quorvane_message_delete. */
QUORVANE_API quorvane_message* quorvane_message_new(
    quorvane_context* context, int code, const char* description, const char* sender);
/* A new message with the same context, code, texts and data; NULL for NULL
 * or when memory runs out. A callback keeps a message this way: the one it
 * receives is deleted when it returns. */
QUORVANE_API quorvane_message* quorvane_message_new_copy(quorvane_message* message);
/* Releases the message with its texts and data; NULL is ignored. */
QUORVANE_API void quorvane_message_delete(quorvane_message* message);

/* Writes the code when the pointer is not NULL; 0, -1 for a NULL message. */
QUORVANE_API quorvane_status quorvane_message_get_code(quorvane_message* message, int* code);
/* Another name of quorvane_message_get_code. */
QUORVANE_API quorvane_status quorvane_message_get_number(quorvane_message* message, int* number);
/* Stores the code; 0, -1 for a NULL message. */
QUORVANE_API quorvane_status quorvane_message_set_code(quorvane_message* message, int code);
/* Writes the message's own description (borrowed: valid until the message
 * is deleted); 0, -1 for a NULL message. */
QUORVANE_API quorvane_status quorvane_message_get_description(quorvane_message* message,
                                                              char** description);
/* Writes the message's own sender text (borrowed: valid until it is
 * replaced or the message deleted); 0, -1 for a NULL message. */
QUORVANE_API quorvane_status quorvane_message_get_sender(quorvane_message* message, char** sender);
/* Replaces the sender by a copy of the text; 0, -1 for a NULL message, -5
 * when memory runs out (the old sender stays). */
QUORVANE_API quorvane_status quorvane_message_set_sender(quorvane_message* message,
                                                         const char* sender);
/* Writes the number of integers; 0, -1 for a NULL message or pointer. */
QUORVANE_API quorvane_status quorvane_message_get_integer_data_count(quorvane_message* message,
                                                                     int* count);
/* Writes the number of reals; 0, -1 for a NULL message or pointer. */
QUORVANE_API quorvane_status quorvane_message_get_real_data_count(quorvane_message* message,
                                                                  int* count);
/* Copies integers first..last to out; 0 (nothing copied) when first > last;
 * -1 when first < 1, last > count, or out is NULL for a range. */
QUORVANE_API quorvane_status quorvane_message_get_integer_data(quorvane_message* message,
                                                               int first, int last, int* out);
/* Copies reals first..last to out, as quorvane_message_get_integer_data. */
QUORVANE_API quorvane_status quorvane_message_get_real_data(quorvane_message* message, int first,
                                                            int last, double* out);
/* Replaces the integers by a copy of n of them (n = 0 clears them); -1 for
 * n < 0 or a NULL array with n > 0 (message unchanged); -5 when memory runs
 * out, the message then without integers. */
QUORVANE_API quorvane_status quorvane_message_set_integer_data(quorvane_message* message,
                                                               const int* data, int n);
/* Replaces the reals, as quorvane_message_set_integer_data. */
QUORVANE_API quorvane_status quorvane_message_set_real_data(quorvane_message* message,
                                                            const double* data, int n);

/* ---- Version ------------------------------------------------------------ */
/* Of the library loaded; quorvane/version.h has those of the headers. */

/* The major version, 2. */
QUORVANE_API int quorvane_core_get_version_major(void);
/* The minor version, 15. */
QUORVANE_API int quorvane_core_get_version_minor(void);
/* The patch version, 0. */
QUORVANE_API int quorvane_core_get_version_patch(void);
/* "Quorvane-Core 2.15-0", a constant of the library (never released). */
QUORVANE_API const char* quorvane_core_get_version_string(void);
/* A constant text of five "$Keyword: value $" lines: version, rights,
 * source branch, source commit, build date and platform. */
QUORVANE_API const char* quorvane_core_get_version_ident_string(void);

#ifdef __cplusplus
}
#endif

#endif
