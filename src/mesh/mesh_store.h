// The in-memory store: library-owned arrays behind every slot of a mesh
// made by quorvane_mesh_new_in_memory.
#pragma once

#include <cstdint>

#include "mesh/mesh_internal.h"

// One attribute array: `allocated` entries of N values of T each; data is
// NULL exactly when allocated is 0. Sized to the kind's count at the first
// item set after a count change.
template <class T, int N>
struct mesh_store_array {
    using value_type = T;
    static constexpr int width = N;
    T* data;
    int32_t allocated;
};

// Extra vertices of an element kind: per element an owned list (or NULL)
// and a type code; both tables share one allocated count.
struct mesh_store_extra {
    int32_t** lists;
    int32_t* codes;
    int32_t allocated;
};

// Fields in slot order: each count slot is the kind's count as last set,
// each item slot its array (vectors hold all local vertices' triples of an
// element in one entry).
#define MESH_STORE_FIELD_COUNT(name, type, arity) int32_t name;
#define MESH_STORE_FIELD_ITEM(name, type, arity) mesh_store_array<type, arity> name;
#define MESH_STORE_FIELD_VECTOR(name, type, arity) mesh_store_array<double, 3 * (arity)> name;
#define MESH_STORE_FIELD_EXTRA(name, type, arity) mesh_store_extra name;
#define MESH_STORE_FIELD_SUBDOMAIN(name, type, arity) mesh_store_array<int32_t, 4> name;

struct mesh_in_memory_store {
#define MESH_STORE_FIELD_(number, name, kind, shape, type, arity, default_get) \
    MESH_STORE_FIELD_##shape(name, type, arity)
    QUORVANE_MESH_SLOTS(MESH_STORE_FIELD_)
#undef MESH_STORE_FIELD_
};

// The store's callbacks, mesh_mem_get_<slot> and mesh_mem_set_<slot>, each
// with its slot's callback type and the store as user data.
#define MESH_STORE_DECLARE_CALLBACKS_(number, name, kind, shape, type, arity, default_get) \
    int mesh_mem_get_##name(QUORVANE_MESH_GET_PARAMS_##shape(type),           \
                            void* user_data);                                              \
    int mesh_mem_set_##name(QUORVANE_MESH_SET_PARAMS_##shape(type),           \
                            void* user_data);
QUORVANE_MESH_SLOTS(MESH_STORE_DECLARE_CALLBACKS_)
#undef MESH_STORE_DECLARE_CALLBACKS_

// The destructor attached to the mesh; NULL is ignored.
void mesh_in_memory_store_free(void* store);

// Entries allocated for the attribute of slot `number` (0 when never set);
// -1 for a NULL store, a count slot or a number outside 1..51.
int32_t mesh_in_memory_store_allocated_count(const mesh_in_memory_store* store, int number);

// Whether slot `number` of the mesh is served by an in-memory store's getter
// while that store holds no item of the attribute (never set): a copy can
// skip it.
bool mesh_slot_is_empty_store_attribute(const quorvane_mesh* mesh, int number);

// ---- Bulk access, for file readers and writers that move whole blocks ----------
// A slot's array as its store getter sees it: item i (1..count) has its
// values at entry i - 1 of data when i <= allocated, and reads as zeros
// beyond (data NULL: every item reads as zeros). count is the kind's count
// in the store: the getter refuses any index above it. Item slots: their
// values; vector slots: every local vertex's triple; extra-vertex slots:
// the type codes (an element with code 0 has no list).
struct mesh_store_items {
    const void* data;
    int32_t allocated;
    int32_t count;
};

// The store whose own getter serves slot `number` of the mesh, with a view
// of that slot's array; false when the slot holds a caller's callback (or
// none), or is a count or subdomain slot: the caller then goes through the
// slot.
bool mesh_store_get_items(const quorvane_mesh* mesh, int number, mesh_store_items* out);

// For item slot `number` served by the store's own setter: sizes the array
// to the kind's count exactly as the slot's first set does, then gives the
// array (NULL when the count is 0) and that count. Returns 1 when the slot
// is not the store's (the caller then goes through the slot), else the
// status of the sizing (0, or what the first set would have returned).
int mesh_store_fill_items(quorvane_mesh* mesh, int number, void** data, int32_t* count);
