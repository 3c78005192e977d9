/* Reading and writing .mesh/.meshb files. */
#ifndef QUORVANE_MESH_FILES_H
#define QUORVANE_MESH_FILES_H

#include "quorvane/types.h"

/* ---- Keys and values of the option lists -------------------------------- */

/* quorvane_mesh_new_read_mesh_extended: key, then an int policy. */
#define QUORVANE_READ_MESH_HIGH_ORDER_POLICY 10
/* Policies, applied to each element kind: */
#define QUORVANE_HIGH_ORDER_READ_EXTRA_VERTICES 1      /* the ExtraVerticesAt keywords */
#define QUORVANE_HIGH_ORDER_READ_SECOND_ORDER 2        /* the P2/Q2 element keywords */
#define QUORVANE_HIGH_ORDER_READ_SECOND_ORDER_ALONE 3  /* P2/Q2 where no extra-vertex lines exist */
#define QUORVANE_HIGH_ORDER_READ_SECOND_ORDER_FIRST 4  /* P2/Q2 wherever they exist */
/* quorvane_mesh_new_read_mesh_extended: key, then an int* receiving the form
 * that was read: */
#define QUORVANE_READ_MESH_FORM_REPORT 11
#define QUORVANE_MESH_FORM_EXTRA_VERTICES 5  /* every kind in the extra-vertex form */
#define QUORVANE_MESH_FORM_SECOND_ORDER 6    /* every kind in the second-order form */
#define QUORVANE_MESH_FORM_BOTH 7            /* both forms */
/* quorvane_mesh_new_read_mesh_extended: key, then int flags; progress
 * messages are sent only with this key. */
#define QUORVANE_READ_MESH_PROGRESS 22

/* quorvane_mesh_write_mesh_extended: key, then an int style,
 * QUORVANE_MESH_FORM_EXTRA_VERTICES or QUORVANE_MESH_FORM_SECOND_ORDER. */
#define QUORVANE_WRITE_MESH_STYLE 11
/* quorvane_mesh_write_mesh_extended: key, then an int file version 1 to 3
 * (0: the default, 3). */
#define QUORVANE_WRITE_MESH_VERSION 12
/* quorvane_mesh_write_mesh_extended: key, then a
 * quorvane_mesh_write_mesh_callback_t and its void* user data. */
#define QUORVANE_WRITE_MESH_CALLBACK 21

#ifdef __cplusplus
extern "C" {
#endif

/* Called once by the mesh writer after its own keywords and before the file
 * is closed; adds keywords with quorvane_mesh_write_mesh_set_key and
 * quorvane_mesh_write_mesh_set_line on gmf_file_index, which is valid only
 * during the call. A nonzero result is reported and the write goes on. */
typedef int (*quorvane_mesh_write_mesh_callback_t)(int gmf_file_index, void* user_data);

/* Reads a .mesh or .meshb file into a new in-memory mesh on the context
 * (high-order policy 3, no progress messages). NULL after a failure, which
 * is reported by a message on the context. */
QUORVANE_API quorvane_mesh* quorvane_mesh_new_read_mesh(quorvane_context* context,
                                                        const char* file_name);

/* As quorvane_mesh_new_read_mesh, with n_options (int key, value) pairs:
 * 10 int high-order policy (1 extra-vertex form, 2 second-order form,
 * 3 second-order form only where no extra-vertex lines exist, 4 second-order
 * form wherever it exists; default 3), 11 int* receiving the form used
 * (5 extra-vertex, 6 second-order, 7 both), 22 int enabling progress
 * messages (code 9011) with this value as flags. An unknown key ends the
 * list. */
QUORVANE_API quorvane_mesh* quorvane_mesh_new_read_mesh_extended(quorvane_context* context,
                                                                 const char* file_name,
                                                                 int n_options, ...);

/* Writes any mesh as .mesh (ASCII) or .meshb (binary), chosen from the file
 * name: extra vertices in the ExtraVerticesAt keywords, version 3. */
QUORVANE_API quorvane_status quorvane_mesh_write_mesh(quorvane_mesh* mesh, const char* file_name);

/* As quorvane_mesh_write_mesh, with n_options options, each an int key then
 * its values: 11 int style (5 extra-vertex keywords, 6 second-order element
 * keywords), 12 int file version (0 gives 3), 21 a
 * quorvane_mesh_write_mesh_callback_t then its void* user data. An unknown
 * key ends the list. */
QUORVANE_API quorvane_status quorvane_mesh_write_mesh_extended(quorvane_mesh* mesh,
                                                               const char* file_name,
                                                               int n_options, ...);

#ifdef __cplusplus
}
#endif

#endif
