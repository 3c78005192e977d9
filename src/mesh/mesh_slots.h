// Internal view of the mesh slot table (include/quorvane/mesh_slots.h): the
// slot records, the argument lists of each shape for forwarding, slot
// numbers, and per-slot facts for code that walks every slot (copies,
// tests).
//
// A walk over all slots looks like
//   #define COPY(number, name, kind, shape, type, arity, default_get) ...
//   QUORVANE_MESH_SLOTS(COPY)
// with mesh->name the slot record and mesh_slot_number_##name its number.
#pragma once

#include <cstdint>

#include "quorvane/mesh.h"

// Slots 1 to 50 (count and attribute slots, subdomain count included in
// content but not in layout) hold {get, set, get user data, set user data}.
template <class Get, class Set>
struct mesh_slot {
    Get get;
    Set set;
    void* get_user_data;
    void* set_user_data;
};

// The two subdomain slots keep their four values in another order.
template <class Get, class Set>
struct mesh_subdomain_slot {
    Get get;
    void* get_user_data;
    Set set;
    void* set_user_data;
};

#define MESH_SLOT_RECORD_TYPE(shape, type) \
    mesh_slot<QUORVANE_MESH_GET_CALLBACK_##shape(type), QUORVANE_MESH_SET_CALLBACK_##shape(type)>
#define MESH_SUBDOMAIN_SLOT_RECORD_TYPE(shape, type)                        \
    mesh_subdomain_slot<QUORVANE_MESH_GET_CALLBACK_##shape(type),           \
                        QUORVANE_MESH_SET_CALLBACK_##shape(type)>

// Argument names of each shape's getter and setter, in callback order, for
// code that forwards a call (the parameter names of mesh_slots.h).
#define MESH_GET_ARGS_COUNT count
#define MESH_SET_ARGS_COUNT count
#define MESH_GET_ARGS_ITEM index, value
#define MESH_SET_ARGS_ITEM index, value
#define MESH_GET_ARGS_VECTOR index, local_vertex, vector
#define MESH_SET_ARGS_VECTOR index, local_vertex, vector
#define MESH_GET_ARGS_EXTRA index, type_code, extra_vertices
#define MESH_SET_ARGS_EXTRA index, type_code, extra_vertices
#define MESH_GET_ARGS_SUBDOMAIN index, subdomain_tag, seed_type, seed_index, orientation
#define MESH_SET_ARGS_SUBDOMAIN index, subdomain_tag, seed_type, seed_index, orientation

enum mesh_slot_number : int {
#define MESH_SLOT_NUMBER_(number, name, kind, shape, type, arity, default_get) \
    mesh_slot_number_##name = number,
    QUORVANE_MESH_SLOTS(MESH_SLOT_NUMBER_)
#undef MESH_SLOT_NUMBER_
};

constexpr int kMeshSlotCount = 51;

enum class mesh_slot_shape : int { COUNT, ITEM, VECTOR, EXTRA, SUBDOMAIN };

enum class mesh_entity_kind : int {
    vertex, edge, triangle, quadrangle, tetrahedron, hexahedron, pyramid, prism, subdomain
};

// Facts about one slot, in table order (mesh_slot_infos[number - 1]).
struct mesh_slot_info {
    int number;
    const char* name;
    mesh_entity_kind kind;
    mesh_slot_shape shape;
    // ITEM: values per item; VECTOR: local vertices; SUBDOMAIN: 4 fields;
    // COUNT: 1; EXTRA: 0 (the list length comes with the type code).
    int arity;
    // ITEM: bytes of one item (arity x the value size); VECTOR: 24 (one
    // triple); COUNT: 4; SUBDOMAIN: 16; EXTRA: 0.
    int item_bytes;
};

inline constexpr mesh_slot_info mesh_slot_infos[kMeshSlotCount] = {
#define MESH_SLOT_INFO_(number, name, kind, shape, type, arity, default_get)            \
    {number, #name, mesh_entity_kind::kind, mesh_slot_shape::shape, arity,               \
     mesh_slot_shape::shape == mesh_slot_shape::VECTOR ? 24                              \
     : mesh_slot_shape::shape == mesh_slot_shape::EXTRA ? 0                              \
                                                        : int(arity * sizeof(type))},
    QUORVANE_MESH_SLOTS(MESH_SLOT_INFO_)
#undef MESH_SLOT_INFO_
};
