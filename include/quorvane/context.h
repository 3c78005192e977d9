/* Contexts, messages and version. */
#ifndef QUORVANE_CONTEXT_H
#define QUORVANE_CONTEXT_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Context ------------------------------------------------------------ */

QUORVANE_API quorvane_context* quorvane_context_new(void);
QUORVANE_API quorvane_context* quorvane_context_new_sub_context(quorvane_context* parent);
QUORVANE_API void quorvane_context_delete(quorvane_context* context);

QUORVANE_API quorvane_status quorvane_context_attach_object(
    quorvane_context* context, void* object,
    quorvane_context_object_delete_function_t delete_function);
QUORVANE_API void quorvane_context_delete_attached_object(quorvane_context* context, void* object);
QUORVANE_API void quorvane_context_detach_object(quorvane_context* context, void* object);

QUORVANE_API quorvane_status quorvane_context_set_message_callback(
    quorvane_context* context, quorvane_message_callback_t callback, void* user_data);
QUORVANE_API quorvane_status quorvane_context_get_message_callback(
    quorvane_context* context, quorvane_message_callback_t* callback, void** user_data);
QUORVANE_API quorvane_status quorvane_context_set_interrupt_callback(
    quorvane_context* context, quorvane_interrupt_callback_t callback, void* user_data);
QUORVANE_API quorvane_status quorvane_context_get_interrupt_callback(
    quorvane_context* context, quorvane_interrupt_callback_t* callback, void** user_data);
QUORVANE_API quorvane_status quorvane_context_set_banner(quorvane_context* context, int banner);
QUORVANE_API quorvane_status quorvane_context_get_banner(quorvane_context* context, int* banner);

/* Send a message with sender "Core" through the context's message callback;
 * returns the callback's result, -1 when the message cannot be built. */
QUORVANE_API quorvane_status quorvane_context_send_message(
    quorvane_context* context, int code, const char* description);
QUORVANE_API quorvane_status quorvane_context_send_message_with_data(
    quorvane_context* context, int code, const int* integers, int n_integers,
    const double* reals, int n_reals, const char* description);

/* ---- Message ------------------------------------------------------------ */

QUORVANE_API quorvane_message* quorvane_message_new(
    quorvane_context* context, int code, const char* description, const char* sender);
QUORVANE_API quorvane_message* quorvane_message_new_copy(quorvane_message* message);
QUORVANE_API void quorvane_message_delete(quorvane_message* message);

QUORVANE_API quorvane_status quorvane_message_get_code(quorvane_message* message, int* code);
QUORVANE_API quorvane_status quorvane_message_get_number(quorvane_message* message, int* number);
QUORVANE_API quorvane_status quorvane_message_set_code(quorvane_message* message, int code);
QUORVANE_API quorvane_status quorvane_message_get_description(quorvane_message* message,
                                                              char** description);
QUORVANE_API quorvane_status quorvane_message_get_sender(quorvane_message* message, char** sender);
QUORVANE_API quorvane_status quorvane_message_set_sender(quorvane_message* message,
                                                         const char* sender);
QUORVANE_API quorvane_status quorvane_message_get_integer_data_count(quorvane_message* message,
                                                                     int* count);
QUORVANE_API quorvane_status quorvane_message_get_real_data_count(quorvane_message* message,
                                                                  int* count);
QUORVANE_API quorvane_status quorvane_message_get_integer_data(quorvane_message* message,
                                                               int first, int last, int* out);
QUORVANE_API quorvane_status quorvane_message_get_real_data(quorvane_message* message, int first,
                                                            int last, double* out);
QUORVANE_API quorvane_status quorvane_message_set_integer_data(quorvane_message* message,
                                                               const int* data, int n);
QUORVANE_API quorvane_status quorvane_message_set_real_data(quorvane_message* message,
                                                            const double* data, int n);

/* ---- Version ------------------------------------------------------------ */

QUORVANE_API int quorvane_core_get_version_major(void);
QUORVANE_API int quorvane_core_get_version_minor(void);
QUORVANE_API int quorvane_core_get_version_patch(void);
QUORVANE_API const char* quorvane_core_get_version_string(void);
QUORVANE_API const char* quorvane_core_get_version_ident_string(void);

#ifdef __cplusplus
}
#endif

#endif
