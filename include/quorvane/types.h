/* Common declarations of the quorvane interface: export macro, status codes,
 * opaque handles and the callback types every object shares. */
#ifndef QUORVANE_TYPES_H
#define QUORVANE_TYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(QUORVANE_BUILDING)
#    define QUORVANE_API __declspec(dllexport)
#  else
#    define QUORVANE_API __declspec(dllimport)
#  endif
#else
#  define QUORVANE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status of every fallible operation: 0 success, -1 invalid argument or
 * generic failure, -5 out of memory. The file routines add 4-digit negative
 * families in the messages they send. */
typedef int32_t quorvane_status;

#define QUORVANE_STATUS_OK 0
#define QUORVANE_STATUS_ERROR (-1)
#define QUORVANE_STATUS_NO_MEMORY (-5)

typedef struct quorvane_context quorvane_context;
typedef struct quorvane_message quorvane_message;
typedef struct quorvane_mesh quorvane_mesh;
typedef struct quorvane_tag_system quorvane_tag_system;
typedef struct quorvane_cad quorvane_cad;

/* Receives every message sent on a context; its result is what the send
 * operation returns. */
typedef int (*quorvane_message_callback_t)(quorvane_message* message, void* user_data);

/* Stored, returned and copied; never called by the library itself. */
typedef int (*quorvane_interrupt_callback_t)(int* interrupt_status, void* user_data);

/* Destructor registered with an object attached to a context, a mesh, a cad,
 * a sizemap or an element generation map. */
typedef void (*quorvane_context_object_delete_function_t)(void* object);

/* Maps a point of the first id set of a periodicity onto the matching point
 * of the second; 0 on success. Shared by the mesh's and the cad's periodicity. */
typedef int (*quorvane_periodicity_transformation_function_t)(const double xyz_in[3],
                                                               double xyz_out[3],
                                                               void* user_data);

#ifdef __cplusplus
}
#endif

#endif
