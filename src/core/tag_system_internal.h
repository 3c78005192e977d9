// Layout of the tag system, for the parts of the library that walk it.
#pragma once

#include <cstdint>

#include "core/containers/hash_containers.h"
#include "quorvane/tag_system.h"

struct quorvane_tag_system {
    // Every known tag -> its base tags (a base tag t has the single value t).
    // Its key ids give the order in which the tags became known.
    hash_multimap* composite;
    // Every base tag -> every tag whose set contains it (itself included).
    hash_multimap* base;
    // Lower end of the search for a free tag number; only grows.
    int32_t next_free;
};
