// Layout of the context record, shared by the core's own sources.
#pragma once

#include <cstdint>

#include "core/attached_object_list.h"
#include "quorvane/types.h"

constexpr uint32_t kContextKindMagic = 6264;
constexpr uint32_t kContextBeingDeleted = 1u;

struct quorvane_context {
    uint32_t kind_magic;
    attached_object_list* attached_objects;
    quorvane_interrupt_callback_t interrupt_callback;
    void* interrupt_user_data;
    quorvane_message_callback_t message_callback;
    void* message_user_data;
    int32_t banner;
    uint32_t flags;
};

// Whether a pointer holds the context kind magic in its first word.
inline bool is_context(const void* p) {
    return p && *static_cast<const uint32_t*>(p) == kContextKindMagic;
}
