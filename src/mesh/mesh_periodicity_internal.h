// Internal services of the mesh's own data (tag system, periodicity,
// generic buffer) used by other mesh sources.
#pragma once

#include "mesh/element_kinds.h"
#include "quorvane/types.h"

// A buffer of this many ints takes the extra vertices of any code a caller
// can set.
constexpr int kExtraVertexBufferInts = quorvane::max_extra_code_count;

// A zero-filled generic buffer (quorvane_mesh_calloc_generic_buffer) of at
// least minimum_bytes bytes; NULL for a NULL mesh or when memory runs out.
void* mesh_calloc_generic_buffer_of_at_least(quorvane_mesh* mesh, int minimum_bytes);
