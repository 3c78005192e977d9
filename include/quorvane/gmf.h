/* Keyword (GMF) files: caller keywords written from the mesh writer callback. */
#ifndef QUORVANE_GMF_H
#define QUORVANE_GMF_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts a keyword block in the keyword file open for writing under
 * gmf_file_index (the index handed to the mesh writer's callback). After the
 * keyword code come its line count, when the keyword has one, and for a
 * solution keyword an int type count (0 to 1000) and a const int * to the
 * types. Returns the block's line count (1 for a keyword without one), or 0
 * on failure: bad index or code, bad counts, or an earlier I/O error. */
QUORVANE_API int quorvane_mesh_write_mesh_set_key(int gmf_file_index, int keyword, ...);

/* Writes one line of the block just started, one value per field of the
 * keyword's line format: int for integers, double for reals (stored as a
 * float in version 1 files), and for a counted list int count, int stride in
 * bytes, const int *values; for a solution keyword one const double * (const
 * float * in version 1) to the line's reals. Returns 1 when the line was
 * taken, 0 when the index or keyword was refused; I/O errors are reported by
 * the close of the file. */
QUORVANE_API int quorvane_mesh_write_mesh_set_line(int gmf_file_index, int keyword, ...);

#ifdef __cplusplus
}
#endif

#endif
