// Layout of the mesh record, shared by the mesh's own sources (slots, store,
// copies, tag system, periodicity, signature, files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/geometry/periodicity.h"
#include "core/attached_object_list.h"
#include "mesh/mesh_slots.h"
#include "quorvane/mesh.h"

constexpr uint32_t kMeshKindMagic = 2537;
// Bits 0 and 1 of the flags hold the dimension (2 or 3).
constexpr uint32_t kMeshDimensionMask = 3u;

// One required discretization of a reference line: n ids and 3n coordinates,
// both owned.
struct mesh_required_discretization {
    int32_t reference_line;
    int32_t n;
    int32_t* ids;
    double* xyz;
};

// Records in the order they were set; capacity 11 at creation, doubled.
struct mesh_required_discretization_table {
    int32_t count;
    int32_t capacity;
    mesh_required_discretization* records;
};

struct quorvane_mesh {
    uint32_t kind_magic;  // kMeshKindMagic; read through the first word
    quorvane_context* context;  // not owned

    // Slots 1 to 49, in table order: mesh->vertex_count ... mesh->prism_extra_vertices.
#define MESH_ATTRIBUTE_SLOT_FIELD_(number, name, kind, shape, type, arity, default_get) \
    MESH_SLOT_RECORD_TYPE(shape, type) name;
    QUORVANE_MESH_ATTRIBUTE_SLOTS(MESH_ATTRIBUTE_SLOT_FIELD_)
#undef MESH_ATTRIBUTE_SLOT_FIELD_

    quorvane_tag_system* tag_system;  // owned, NULL when none

    // Slots 50 and 51: mesh->subdomain_count, mesh->subdomain_description.
#define MESH_SUBDOMAIN_SLOT_FIELD_(number, name, kind, shape, type, arity, default_get) \
    MESH_SUBDOMAIN_SLOT_RECORD_TYPE(shape, type) name;
    QUORVANE_MESH_SUBDOMAIN_SLOTS(MESH_SUBDOMAIN_SLOT_FIELD_)
#undef MESH_SUBDOMAIN_SLOT_FIELD_

    mesh_required_discretization_table* required_discretizations;  // owned, NULL until first set
    int32_t generic_buffer_size;  // lower bound in bytes of a generic buffer
    // Face periodicity records: count, capacity and the owned record array.
    periodicity_record_array face_periodicity;
    attached_object_list* attached_objects;  // owned, never NULL in a live mesh
    char* signature;           // owned copy plus a zero byte, NULL when none
    int32_t signature_length;  // 0 when none
    uint32_t flags;            // bits 0-1: dimension
};

static_assert(std::is_standard_layout_v<quorvane_mesh>);
static_assert(offsetof(quorvane_mesh, kind_magic) == 0);

// Whether a pointer holds the mesh kind magic in its first word.
inline bool is_mesh(const void* p) {
    return p && *static_cast<const uint32_t*>(p) == kMeshKindMagic;
}

// The destructor of every mesh (registered with its context): destroys the
// attached objects newest first, then releases the tag system and the data
// of mesh_release_extras, then the record. Does not touch the context's
// list. NULL is ignored. Takes void* so it serves as a delete function.
void mesh_destroy(void* mesh);

// Installs the default callbacks of quorvane_mesh_new in every slot (slot 51
// empty), with NULL user data.
void mesh_install_default_callbacks(quorvane_mesh* mesh);

// Whether the get callback in slot `number` (1..51) is the default that
// quorvane_mesh_new installs there (for slot 51: no callback). False for a
// number outside 1..51.
bool mesh_slot_get_is_default(const quorvane_mesh* mesh, int number);

// Removes the mesh from its context (when it has one) and destroys it: the
// clean-up of constructors that fail after the mesh was attached.
void mesh_discard(quorvane_mesh* mesh);
