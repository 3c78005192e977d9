/* Reading and writing .mesh/.meshb files. */
#ifndef QUORVANE_MESH_FILES_H
#define QUORVANE_MESH_FILES_H

#include "quorvane/types.h"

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
