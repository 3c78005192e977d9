// Keyword (GMF) file library: .mesh/.meshb meshes and .sol/.solb solution
// files, ASCII or binary, versions 1 to 3, 2D or 3D, either byte order.
//
// A file is opened by name and then addressed by its index (1 to 100) in the
// process-wide table of open files; 0 is returned for every failure and never
// names a file. The table has no lock: one thread at a time.
//
// Reading: gmf_open_mesh(name, 1, &version, &dimension) scans the whole file
// once and records every keyword's line count, solution types and data
// position; then, per keyword, gmf_stat_keyword, gmf_goto_keyword and one
// gmf_get_line per line (or gmf_get_lines for a whole block); gmf_close_mesh.
// Writing: gmf_open_mesh(name, 2, version, dimension), then per keyword
// quorvane_mesh_write_mesh_set_key and exactly its line count of
// quorvane_mesh_write_mesh_set_line (or gmf_set_lines); gmf_close_mesh ends
// the file with "End".
//
// Files are outside input: every count, position and token is checked, and
// a bad file makes the open fail (result 0) or, once open, counts an I/O
// error that makes gmf_close_mesh return 0. Values of a line that could not
// be read are set to 0.
#pragma once

#include <cstdint>

#include "quorvane/gmf.h"

// Handle of an open keyword file: 1 to 100, 0 on failure.
using gmf_file_index = int;

constexpr int gmf_max_open_files = 100;
constexpr int gmf_keyword_codes = 158;      // codes 0 to 157; 1 to 157 are valid
constexpr int gmf_max_types = 1000;         // solution types of one keyword
constexpr int gmf_max_solution_size = 9000; // reals of one solution line
constexpr int gmf_max_name_length = 1016;   // characters of a file name

enum gmf_mode : int { gmf_mode_read = 1, gmf_mode_write = 2 };

// Keyword codes used by the library itself.
enum gmf_library_keyword : int {
    gmf_kw_mesh_version_formatted = 1,
    gmf_kw_dimension = 3,
    gmf_kw_end = 54,
    gmf_kw_sol_at_vertices = 62,
};

// One row of the keyword table: the name, whether the block carries a line
// count, and the line format ("i", "r", "dX", "sX", "n" letters).
struct gmf_keyword_entry {
    const char* name;
    int has_line_count;
    const char* format;
};

// Indexed by keyword code 0 to 157.
extern const gmf_keyword_entry gmf_keyword_table[gmf_keyword_codes];

// mode 1 (read): followed by int *version_out, int *dimension_out.
// mode 2 (write): followed by int version (1 to 3), int dimension (2 or 3).
// The encoding follows the name (".meshb", ".mesh", ".solb", ".sol").
// Returns the new index, or 0 with nothing left open.
gmf_file_index gmf_open_mesh(const char* file_name, int mode, ...);

// Writes out what is buffered, ends a written file with "End", closes the
// file and empties its slot. 1 when everything was read or written without
// an I/O error, else 0 (the slot is emptied all the same).
int gmf_close_mesh(gmf_file_index index);

// Line count of the keyword, 0 when absent or for a bad index or code. For a
// solution keyword the type count, the solution size (reals per line) and the
// types (room for 1000) are written through the pointers that are not NULL.
int gmf_stat_keyword(gmf_file_index index, int keyword, int* type_count = nullptr,
                     int* solution_size = nullptr, int* types = nullptr);

// Positions the file at the keyword's first line. 0 on success and also when
// there is nothing to do (bad index or code, absent keyword); nonzero when
// the positioning itself failed.
int gmf_goto_keyword(gmf_file_index index, int keyword);

// Reads one line at the current position, one pointer per field of the
// keyword's expanded format:
//   "i": int *;  "r": float * (version 1) or double * (versions 2, 3);
//   "n": int *count, int capacity, int stride_in_bytes, int *values; the
//        full count goes to *count, values beyond the capacity are dropped;
//   solution keyword: one float * (version 1) or double * to the line's reals.
void gmf_get_line(gmf_file_index index, int keyword, ...);

// 3: the version the mesh writer uses when its caller names none.
int gmf_default_write_version();

// ---------------------------------------------------------------------------
// Bulk line access, for readers and writers that move whole blocks. Both work
// at the current position like gmf_get_line / set_line, for any keyword whose
// expanded format has no "n" field (solution keywords included), in every
// version and encoding, and give exactly the values line-by-line calls would.
//
// Layout: line k's integer fields, in format order, are ints[k*ni .. k*ni+ni-1]
// and its real fields reals[k*nr .. k*nr+nr-1], where ni and nr are the
// keyword's integer and real field counts (gmf_line_shape). Reals are always
// doubles here: version 1 values are widened from their float on reading and
// rounded to float on writing. ints or reals may be NULL when the keyword has
// no field of that kind (on reading, NULL drops those values).
// ---------------------------------------------------------------------------

// Integer and real fields of one line of the keyword in this file (read: as
// found by the open; write: as set by the last set key). Returns 0, or -1
// for a bad index or code, an unknown keyword or one with an "n" field.
int gmf_line_shape(gmf_file_index index, int keyword, int* int_fields, int* real_fields);

// Reads count lines. Returns 0 when all were read; nonzero otherwise (bad
// arguments, or a short or malformed read, which also counts an I/O error;
// values not read are 0).
int gmf_get_lines(gmf_file_index index, int keyword, int64_t count, int* ints, double* reals);

// Writes count lines of the block just started. Returns 0, or nonzero for bad
// arguments (nothing written) or when the file's I/O error count is not 0.
int gmf_set_lines(gmf_file_index index, int keyword, int64_t count, const int* ints,
                  const double* reals);

// Writes count lines of the block just started, for a keyword of integer
// fields only, head_fields + 1 of them: line k is head[k*head_fields ..
// k*head_fields + head_fields - 1], then tail[k] (an element's vertices and
// its tag, from two arrays). The same bytes as gmf_set_lines of those lines;
// the same results.
int gmf_set_split_int_lines(gmf_file_index index, int keyword, int64_t count, const int* head,
                            int head_fields, const int* tail);
