// Mesh copies: the forwarding view over a source's callbacks, and deep copies
// into library-owned memory (in the source's context or in one of their own).
#include "mesh/mesh_copy_internal.h"

#include <cstring>

#include "core/geometry/periodicity.h"
#include "mesh/mesh_internal.h"
#include "mesh/mesh_periodicity_internal.h"
#include "mesh/mesh_slots.h"
#include "mesh/mesh_store.h"
#include "quorvane/context.h"
#include "quorvane/mesh_copy.h"
#include "quorvane/mesh_periodicity.h"
#include "quorvane/tag_system.h"
#include "quorvane_stubs.h"

namespace {

// ---- Forwarding view ---------------------------------------------------------

// What a forwarding getter needs of its source slot: the source's count of
// the slot's kind at copy time and its get callback with user data.
template <class Get>
struct mesh_copy_slot_record {
    int count;
    Get get;
    void* get_user_data;
};

void mesh_copy_slot_record_free(void* record) { quorvane_free(record); }

// Every forwarding getter: index below 1 refused; up to the recorded count
// the source's getter answers; beyond it `zero` writes the empty output.
template <class Get, class Zero, class... Args>
int forward_or_zero(void* user_data, int index, Zero zero, Args... args) {
    const auto* record = static_cast<const mesh_copy_slot_record<Get>*>(user_data);
    if (index < 1) return QUORVANE_STATUS_ERROR;
    if (index <= record->count)
        return record->get ? record->get(index, args..., record->get_user_data)
                           : QUORVANE_STATUS_ERROR;
    return zero();
}

// Beyond the count: Bytes zero bytes (three doubles, or the element's
// vertex numbers).
template <class T, int Bytes>
int mesh_copy_forward_item(int index, T* value, void* user_data) {
    return forward_or_zero<int (*)(int, T*, void*)>(
        user_data, index,
        [&] {
            if (!value) return QUORVANE_STATUS_ERROR;
            std::memset(value, 0, Bytes);
            return QUORVANE_STATUS_OK;
        },
        value);
}

// The value type of an item getter type.
template <class Get>
struct item_value;
template <class T>
struct item_value<int (*)(int, T*, void*)> {
    using type = T;
};

// The local vertex goes on unchecked: the source decides.
int mesh_copy_forward_element_vertex_vector(int index, int local_vertex, double vector[3],
                                            void* user_data) {
    return forward_or_zero<quorvane_mesh_get_element_vertex_vector_t>(
        user_data, index,
        [&] {
            if (!vector) return QUORVANE_STATUS_ERROR;
            vector[0] = vector[1] = vector[2] = 0.0;
            return QUORVANE_STATUS_OK;
        },
        local_vertex, vector);
}

// Beyond the count: type code 0, the list left alone.
int mesh_copy_forward_extra_vertices(int index, int* type_code, int* extra_vertices,
                                     void* user_data) {
    return forward_or_zero<quorvane_mesh_get_extra_vertices_t>(
        user_data, index,
        [&] {
            if (!type_code) return QUORVANE_STATUS_ERROR;
            *type_code = 0;
            return QUORVANE_STATUS_OK;
        },
        type_code, extra_vertices);
}

// A count read through a slot, as the getters dispatch it.
template <class CountSlot>
int read_count(const CountSlot& slot, int* count) {
    if (!slot.get) return QUORVANE_STATUS_ERROR;
    return slot.get(count, slot.get_user_data);
}

// One slot of the view: count slots are shared whole (the view's count is
// the source's live count); item slots write into the source and read
// through a forwarding getter bounded by the count at copy time. A slot
// whose count cannot be read or whose record cannot be made keeps the
// default getter.
template <mesh_slot_shape Shape, int Bytes, class Slot, class CountSlot>
void forward_slot(quorvane_mesh* view, const Slot& from, Slot& to, const CountSlot& count_slot) {
    if constexpr (Shape == mesh_slot_shape::COUNT) {
        to = from;
    } else {
        to.set = from.set;
        to.set_user_data = from.set_user_data;
        int count = 0;
        if (read_count(count_slot, &count) != 0) return;
        using record_type = mesh_copy_slot_record<decltype(from.get)>;
        auto* record = static_cast<record_type*>(quorvane_calloc(1, sizeof(record_type)));
        if (!record) return;
        record->count = count;
        record->get = from.get;
        record->get_user_data = from.get_user_data;
        if (quorvane_mesh_attach_object(view, record, mesh_copy_slot_record_free) != 0) {
            quorvane_free(record);
            return;
        }
        if constexpr (Shape == mesh_slot_shape::ITEM) {
            to.get = mesh_copy_forward_item<typename item_value<decltype(to.get)>::type, Bytes>;
        } else if constexpr (Shape == mesh_slot_shape::VECTOR) {
            to.get = mesh_copy_forward_element_vertex_vector;
        } else {
            to.get = mesh_copy_forward_extra_vertices;
        }
        to.get_user_data = record;
    }
}

// The tag system clone, dimension, generic buffer size and face periodicity
// records that every copy takes; false when memory runs out.
bool copy_mesh_data(const quorvane_mesh* source, quorvane_mesh* target) {
    if (source->tag_system) {
        target->tag_system = quorvane_tag_system_clone(source->tag_system);
        if (!target->tag_system) return false;
    }
    target->flags = source->flags;
    target->generic_buffer_size = source->generic_buffer_size;
    return periodicity_record_array_copy(&target->face_periodicity, &source->face_periodicity) ==
           0;
}

// ---- Deep copy ---------------------------------------------------------------

// Whether the attribute of slot `number` holds nothing worth copying.
bool skip_attribute(const quorvane_mesh* source, int number, int count) {
    return count < 1 || mesh_slot_get_is_default(source, number) ||
           mesh_slot_is_empty_store_attribute(source, number);
}

// Each copier moves one attribute (indices 1..count) through the source's
// getter and the target's setter; any nonzero status ends the copy.
#define COPY_ITEM_(name, type, arity)                                          \
    for (int i = 1; i <= count; ++i) {                                         \
        type value[arity] = {};                                                \
        if (quorvane_mesh_get_##name(source, i, value) != 0) return false;     \
        if (quorvane_mesh_set_##name(target, i, value) != 0) return false;     \
    }
#define COPY_VECTOR_(name, type, arity)                                                     \
    for (int i = 1; i <= count; ++i)                                                        \
        for (int local = 1; local <= (arity); ++local) {                                    \
            double vector[3] = {0.0, 0.0, 0.0};                                             \
            if (quorvane_mesh_get_##name(source, i, local, vector) != 0) return false;      \
            if (quorvane_mesh_set_##name(target, i, local, vector) != 0) return false;      \
        }
#define COPY_EXTRA_(name, type, arity)                                                      \
    {                                                                                       \
        int* list = static_cast<int*>(mesh_calloc_generic_buffer_of_at_least(               \
            source, kExtraVertexBufferInts * static_cast<int>(sizeof(int))));               \
        if (!list) return false;                                                            \
        bool copied = true;                                                                 \
        for (int i = 1; copied && i <= count; ++i) {                                        \
            int code = 0;                                                                   \
            copied = quorvane_mesh_get_##name(source, i, &code, list) == 0 &&               \
                     quorvane_mesh_set_##name(target, i, code, list) == 0;                  \
        }                                                                                   \
        quorvane_mesh_free_generic_buffer(list);                                            \
        if (!copied) return false;                                                          \
    }

// One slot of the table: a count is read from the source and set on the
// target; an attribute is copied for the indices 1 to its kind's count
// (read again) unless skipped.
#define COPY_SLOT_COUNT_(number, name, kind, shape, type, arity)          \
    {                                                                     \
        int count = 0;                                                    \
        if (quorvane_mesh_get_##name(source, &count) != 0) return false;  \
        if (quorvane_mesh_set_##name(target, count) != 0) return false;   \
    }
#define COPY_SLOT_ATTRIBUTE_(number, name, kind, shape, type, arity)                   \
    {                                                                                  \
        int count = 0;                                                                 \
        if (quorvane_mesh_get_##kind##_count(source, &count) != 0) return false;       \
        if (!skip_attribute(source, number, count)) COPY_##shape##_(name, type, arity) \
    }
#define COPY_SLOT_SELECT_COUNT COPY_SLOT_COUNT_
#define COPY_SLOT_SELECT_ITEM COPY_SLOT_ATTRIBUTE_
#define COPY_SLOT_SELECT_VECTOR COPY_SLOT_ATTRIBUTE_
#define COPY_SLOT_SELECT_EXTRA COPY_SLOT_ATTRIBUTE_
#define COPY_SLOT_(number, name, kind, shape, type, arity, default_get) \
    COPY_SLOT_SELECT_##shape(number, name, kind, shape, type, arity)

bool copy_attributes(quorvane_mesh* source, quorvane_mesh* target) {
    QUORVANE_MESH_ATTRIBUTE_SLOTS(COPY_SLOT_)
    return true;
}

// Subdomains whose count cannot be read are left out; otherwise every
// description must come across.
bool copy_subdomains(quorvane_mesh* source, quorvane_mesh* target) {
    int count = 0;
    if (quorvane_mesh_get_subdomain_count(source, &count) != 0) return true;
    if (quorvane_mesh_set_subdomain_count(target, count) != 0) return false;
    for (int i = 1; i <= count; ++i) {
        int tag = 0, seed_type = 0, seed_index = 0, orientation = 0;
        if (quorvane_mesh_get_subdomain_description(source, i, &tag, &seed_type, &seed_index,
                                                    &orientation) != 0 ||
            quorvane_mesh_set_subdomain_description(target, i, tag, seed_type, seed_index,
                                                    orientation) != 0)
            return false;
    }
    return true;
}

}  // namespace

quorvane_mesh* mesh_copy_into_in_memory(quorvane_mesh* source, quorvane_mesh* target) {
    if (!target) return nullptr;
    if (!source || !copy_attributes(source, target) || !copy_subdomains(source, target) ||
        !copy_mesh_data(source, target)) {
        mesh_discard(target);
        return nullptr;
    }
    return target;
}

extern "C" QUORVANE_API quorvane_mesh* quorvane_mesh_new_copy(quorvane_mesh* source) {
    if (!source) return nullptr;
    quorvane_mesh* view = quorvane_mesh_new(source->context);
    if (!view) return nullptr;
#define FORWARD_SLOT_(number, name, kind, shape, type, arity, default_get)                     \
    forward_slot<mesh_slot_shape::shape, mesh_slot_infos[number - 1].item_bytes>(               \
        view, source->name, view->name, source->kind##_count);
    QUORVANE_MESH_ATTRIBUTE_SLOTS(FORWARD_SLOT_)
#undef FORWARD_SLOT_
    view->subdomain_count = source->subdomain_count;
    view->subdomain_description = source->subdomain_description;
    if (!copy_mesh_data(source, view)) {
        mesh_discard(view);
        return nullptr;
    }
    return view;
}

extern "C" QUORVANE_API quorvane_mesh* quorvane_mesh_new_in_memory_copy(quorvane_mesh* source) {
    if (!source) return nullptr;
    return mesh_copy_into_in_memory(source, quorvane_mesh_new_in_memory(source->context));
}

extern "C" QUORVANE_API quorvane_mesh* quorvane_mesh_new_in_memory_independent_copy(
    quorvane_mesh* source) {
    if (!source) return nullptr;
    quorvane_context* context = quorvane_context_new();
    if (!context) return nullptr;
    quorvane_mesh* copy = mesh_copy_into_in_memory(source, quorvane_mesh_new_in_memory(context));
    if (!copy) quorvane_context_delete(context);
    return copy;
}
