/* Reading and writing mesh files: .mesh/.meshb, Nastran bulk data,
 * .points/.faces pairs, STL, and legacy VTK output. */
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

/* Reads the GRID and element cards of a Nastran bulk data file (free field,
 * both card forms numbered together in file order; CBAR* is not read) into a
 * new in-memory mesh on the context. NULL when the file cannot be opened
 * (a line is printed to standard output), a field is not a number, a GRID id
 * is not its card's number, a grid point is outside 1..vertex count or a
 * setter fails. Sends no message. */
QUORVANE_API quorvane_mesh* quorvane_mesh_new_read_bdf(quorvane_context* context,
                                                       const char* file_name);

/* Writes the vertices and elements of any mesh as large-field Nastran cards
 * between BEGIN BULK and ENDDATA, tags as property ids. 0; -1 for a NULL
 * mesh or a failed write; an element getter's status when it fails. */
QUORVANE_API quorvane_status quorvane_mesh_write_bdf(quorvane_mesh* mesh, const char* file_name);

/* Reads base_name.points and base_name.faces into a new in-memory mesh on
 * the context; triangle and quadrangle sides with a nonzero tag become edges
 * (warning 2341 when an edge gets several tags: it keeps the largest). NULL
 * after a failure, reported by a message on the context. */
QUORVANE_API quorvane_mesh* quorvane_mesh_new_read_msh2(quorvane_context* context,
                                                        const char* base_name);

/* Writes the vertices, edges, triangles and quadrangles of any mesh as
 * base_name.points and base_name.faces. 0; -1 for a NULL mesh, a file that
 * cannot be opened or a failed write; -5 out of memory; a vertex or element
 * getter's status when it fails. */
QUORVANE_API quorvane_status quorvane_mesh_write_msh2(quorvane_mesh* mesh, const char* base_name);

/* Reads an ASCII or binary STL file into a new in-memory mesh on the
 * context: one triangle tag per ASCII solid (1, 2, ...), tag 1 in a binary
 * file. A vertex merges with the nearest vertex already made whose SQUARED
 * distance is below merge_distance; 0 merges nothing, a negative value
 * merges everything. NULL on any failure; sends no message. */
QUORVANE_API quorvane_mesh* quorvane_mesh_new_read_stl(quorvane_context* context, const char* path,
                                                       double merge_distance);

/* Writes the triangles of any mesh as STL, one solid per tag (binary when
 * binary is not 0). 0; -1 when the file cannot be written, -5 out of memory,
 * a getter's status when it fails (no file is made then). */
QUORVANE_API quorvane_status quorvane_mesh_write_stl(quorvane_mesh* mesh, const char* path,
                                                     int binary);

/* Writes the vertices and volume elements of any mesh as a legacy VTK
 * unstructured grid (ASCII). 0; -1 for a NULL mesh, a file that cannot be
 * written, a failing vertex or element getter or an element vertex outside
 * 1..vertex count. */
QUORVANE_API quorvane_status quorvane_mesh_write_vtk(quorvane_mesh* mesh, const char* path);

#ifdef __cplusplus
}
#endif

#endif
