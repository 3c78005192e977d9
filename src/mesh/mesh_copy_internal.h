// The deep copy shared by the in-memory copies.
#pragma once

#include "quorvane/types.h"

// Moves every attribute, the subdomains, a clone of the tag system, the
// dimension, the generic buffer size and the face periodicity records of the
// source into the in-memory target through the getters and setters. Returns
// the target, or NULL after removing the target from its context and
// destroying it.
quorvane_mesh* mesh_copy_into_in_memory(quorvane_mesh* source, quorvane_mesh* target);
