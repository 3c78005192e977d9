// Layout of the cad and its entities, shared by every source of the CAD
// model (and by the periodicity, primitives and discrete cad built on it).
#pragma once

#include <cstdint>

#include "core/attached_object_list.h"
#include "core/containers/flat_containers.h"
#include "core/containers/hash_containers.h"
#include "core/containers/int_vector.h"
#include "core/geometry/periodicity.h"
#include "quorvane/cad.h"
#include "quorvane_stubs.h"

constexpr uint32_t kCadKindMagic = 1231;

// Cad flags.
constexpr uint32_t kCadUseVertexTags = 1u;
constexpr uint32_t kCadUseEdgeTags = 2u;
constexpr uint32_t kCadUseFaceTags = 4u;
constexpr uint32_t kCadThreadSafety = 8u;
constexpr uint32_t kCadAlternateOrigin = 16u;
constexpr uint32_t kCadHasDiscreteDefinition = 32u;
// Internal: set while cad_destroy runs, so releases from the destructors it
// calls do nothing and the cad is destroyed exactly once.
constexpr uint32_t kCadDestroying = 1u << 31;

// Face flags.
constexpr uint32_t kFaceUvDomainFailed = 1u;
constexpr uint32_t kFaceFromTessellation = 2u;
constexpr uint32_t kFaceDiscreteImposed = 4u;
constexpr uint32_t kFaceInCad = 8u;
constexpr uint32_t kFacePeriodicU = 16u;
constexpr uint32_t kFacePeriodicV = 32u;
constexpr uint32_t kFaceRangeKnown = 64u;
constexpr uint32_t kFacePeriodicitySet = 128u;

// Edge flags.
constexpr uint32_t kEdgeFromTessellation = 1u;
constexpr uint32_t kEdgeOnFace = 2u;
constexpr uint32_t kEdgeNoDerivatives = 4u;
constexpr uint32_t kEdgeDegenerated = 8u;

// Wire flags.
constexpr uint32_t kWireFromTessellation = 1u;
constexpr uint32_t kWireInCad = 2u;

// Point and polygonal face flags.
constexpr uint32_t kPointCorner = 1u;
constexpr uint32_t kPolygonalFaceInCad = 1u;

// Initial capacities.
constexpr int32_t kCadFaceCapacity = 128;
constexpr int32_t kCadPolygonalFaceCapacity = 11;
constexpr int32_t kCadWireCapacity = 11;
constexpr int32_t kCadVertexCapacity = 1024;
constexpr int32_t kCadVertexMapBuckets = 1024;
constexpr int32_t kCadPeriodicityRecordCapacity = 10;
constexpr int32_t kCadMinimumGenericBufferBytes = 35;
constexpr int32_t kFaceEdgeCapacity = 5;
constexpr int32_t kFacePointCapacity = 1;

// A growable array of entity pointers: capacity fixed at creation, doubled
// when full.
template <class T>
struct cad_array {
    int32_t capacity;
    int32_t count;
    T** items;
};

// Gives the array its initial capacity; false when memory runs out.
template <class T>
bool cad_array_init(cad_array<T>* array, int32_t capacity) {
    array->items = static_cast<T**>(quorvane_calloc(static_cast<uint64_t>(capacity), sizeof(T*)));
    array->count = 0;
    array->capacity = array->items ? capacity : 0;
    return array->items != nullptr;
}
// Makes room for one more entry (doubling); false when memory runs out, the
// array then unchanged.
template <class T>
bool cad_array_reserve_one(cad_array<T>* array) {
    if (array->count < array->capacity) return true;
    const int64_t capacity = array->capacity > 0 ? 2 * static_cast<int64_t>(array->capacity) : 1;
    if (capacity > INT32_MAX) return false;
    auto* items = static_cast<T**>(
        quorvane_realloc(array->items, static_cast<uint64_t>(capacity) * sizeof(T*)));
    if (!items) return false;
    for (int64_t i = array->capacity; i < capacity; ++i) items[i] = nullptr;
    array->items = items;
    array->capacity = static_cast<int32_t>(capacity);
    return true;
}
template <class T>
bool cad_array_append(cad_array<T>* array, T* item) {
    if (!cad_array_reserve_one(array)) return false;
    array->items[array->count++] = item;
    return true;
}
// Removes the first entry equal to item, the last entry taking its place.
// Returns whether it was found.
template <class T>
bool cad_array_remove(cad_array<T>* array, T* item) {
    for (int32_t i = 0; i < array->count; ++i) {
        if (array->items[i] != item) continue;
        array->items[i] = array->items[array->count - 1];
        array->items[--array->count] = nullptr;
        return true;
    }
    return false;
}

struct quorvane_cad {
    uint32_t kind_magic;  // kCadKindMagic; read through the first word
    quorvane_context* context;  // not owned
    cad_array<quorvane_cad_face> faces;
    cad_array<quorvane_cad_polygonal_face> polygonal_faces;
    cad_array<quorvane_cad_wire> wires;
    cad_array<quorvane_cad_vertex> vertices;  // never shrinks
    // Vertex id -> 0-based position; rebuilt with twice the buckets as the
    // vertex count passes the bucket count, so lookups stay short.
    flat_int_to_int_hash_map* vertex_ids;
    hash_multimap* face_periodicity_map;   // int -> int, (20, 20, 3, 3)
    hash_multimap* edge_periodicity_map;   // int -> (own face, other face, other edge, orientation)
    hash_multimap* point_periodicity_map;  // int -> (own face, other face, other point)
    int32_t generic_buffer_size;
    periodicity_record_array face_multiple_periodicity;
    periodicity_record_array edge_multiple_periodicity;
    quorvane_tag_system* tag_system;  // owned once set
    int32_t reference_count;
    attached_object_list* attached_objects;  // owned
    char* signature;                         // owned copy plus a NUL, NULL when unsigned
    int32_t signature_length;
    uint32_t flags;
};

// The hold of a library-built entity on an entity it evaluates through (the
// base of an affine edge or face, the referenced edge of a polyline run).
// The base lists its holders, and its destruction, whatever path leads to it
// (its last reference, its cad's destruction, its context's deletion),
// clears them: a holder never reaches a freed base.
struct cad_base_link {
    cad_base_link* prev;
    cad_base_link* next;
    cad_base_link** head;  // the base's list; NULL when not linked
    void* base;            // quorvane_cad_edge* or quorvane_cad_face*; NULL once destroyed
    int32_t holds_reference;  // 1: one reference was taken on the base for this link
};

// Links the holder into the base's list.
inline void cad_base_link_attach(cad_base_link* link, cad_base_link** head, void* base) {
    link->base = base;
    link->head = head;
    link->prev = nullptr;
    link->next = *head;
    if (*head) (*head)->prev = link;
    *head = link;
}
// Takes the holder out of its base's list (the base is alive while linked).
inline void cad_base_link_detach(cad_base_link* link) {
    if (!link->head) return;
    if (link->prev) link->prev->next = link->next;
    else *link->head = link->next;
    if (link->next) link->next->prev = link->prev;
    link->prev = link->next = nullptr;
    link->head = nullptr;
}
// Called as a base is destroyed: every holder forgets it.
inline void cad_base_links_clear(cad_base_link** head) {
    for (cad_base_link* link = *head; link;) {
        cad_base_link* next = link->next;
        link->base = nullptr;
        link->holds_reference = 0;
        link->prev = link->next = nullptr;
        link->head = nullptr;
        link = next;
    }
    *head = nullptr;
}

struct cad_face_discrete_definition {
    quorvane_mesh* mesh1;  // owned, belongs to no context; may be NULL
    quorvane_mesh* mesh2;
};

struct quorvane_cad_face {
    quorvane_cad* cad;  // NULL for a standalone face
    int32_t id, tag, uid, orientation;
    cad_array<quorvane_cad_edge> edges;
    cad_array<quorvane_cad_point> points;
    uint32_t property;
    double u_period, v_period;
    double umin, umax, vmin, vmax;
    quorvane_cad_surf_t surf;
    void* user_data;
    quorvane_cad_delete_function_t delete_function;
    quorvane_cad_clone_function_t clone_function;
    int32_t sd_info[2];
    cad_face_discrete_definition* discrete;
    quorvane_cad_tessellator_t tessellator;
    void* tessellator_data;
    quorvane_cad_original_geometry_translator_t translator;
    int_vector* original_ids;
    // References taken through the face (the face itself, its clones, its
    // edges and theirs). While the face is standalone they are its own count;
    // while it is in a cad they are also counted on the cad, and they move
    // with the face on attach and remove.
    int32_t count;
    // The uv-domain triangulation built on first use, with its release.
    void* uv_domain;
    void (*uv_domain_free)(void* uv_domain);
    uint32_t flags;
    cad_base_link* dependents;  // library-built entities evaluated through this one
};

struct cad_edge_discrete_definition {
    int32_t n;
    int32_t* ids;  // private copy of n ids
};

// Support vertices shared by an edge and its copies; changed only through an
// edge that holds it alone.
struct cad_support_vertices {
    int32_t n;
    double* t;    // n
    double* uv;   // 2n
    double* xyz;  // 3n
    int32_t reference_count;
};

struct quorvane_cad_edge {
    quorvane_cad_face* face;  // NULL for a standalone edge
    int32_t id, sid, lsid, tag, uid;
    int32_t orientation, coorientation;
    double tmin, tmax;
    uint32_t property;
    int32_t extremities[2];
    int32_t extremities_tag[2];
    int32_t extremities_required_property[2];
    int32_t extremities_corner_property[2];
    int32_t extremities_artificial_property[2];
    int32_t uv_extremities[2];
    quorvane_cad_curv_t curv;
    void* user_data;
    quorvane_cad_delete_function_t delete_function;
    quorvane_cad_clone_function_t clone_function;
    quorvane_cad_curve3d_t curve3d;
    void* curve3d_data;
    cad_edge_discrete_definition* discrete;
    quorvane_cad_edge_original_geometry_translator_t translator;
    int_vector* original_ids;
    cad_support_vertices* support;
    quorvane_cad_support_vertices_function_t support_function;
    // References to a standalone edge; those of an edge on a face count on
    // the face.
    int32_t count;
    uint32_t flags;
    uint64_t serial;  // unique over the process, so a reused address is told apart
    cad_base_link* dependents;  // library-built entities evaluated through this one
};

struct cad_wire_discrete_definition {
    quorvane_mesh* mesh;  // owned, belongs to no context; may be NULL
};

struct cad_wire_support_vertices {
    int32_t n;
    double* t;    // n
    double* xyz;  // 3n
    int32_t reference_count;
};

struct quorvane_cad_wire {
    quorvane_cad* cad;  // NULL for a standalone wire
    int32_t id, sid, lsid, tag, uid;
    double tmin, tmax;
    int32_t extremities[2];
    int32_t extremities_tag[2];
    int32_t extremities_required_property[2];
    int32_t extremities_corner_property[2];
    int32_t extremities_artificial_property[2];
    quorvane_cad_wire_curv_t curve;
    void* user_data;
    quorvane_cad_delete_function_t delete_function;
    quorvane_cad_clone_function_t clone_function;
    cad_wire_discrete_definition* discrete;
    int_vector* original_ids;
    cad_wire_support_vertices* support;
    quorvane_cad_wire_support_vertices_function_t support_function;
    int32_t count;  // references to a standalone wire
    uint32_t flags;
    uint64_t serial;  // unique over the process, as the edge's
};

struct quorvane_cad_vertex {
    quorvane_cad* cad;
    int32_t id;
    int32_t uid;
    double xyz[3];
};

struct quorvane_cad_point {
    quorvane_cad_face* face;
    double u, v;
    int32_t* vertex_index;  // private one-int block; NULL off a discrete face
    int32_t id;
    int32_t tag;
    uint32_t flags;
};

struct quorvane_cad_polygonal_face {
    quorvane_cad* cad;
    int32_t id;
    int32_t tag;
    int32_t n;
#define CAD_POLYGONAL_FACE_ARRAY_FIELD_(name) int32_t* name;
    QUORVANE_CAD_POLYGONAL_FACE_ARRAYS(CAD_POLYGONAL_FACE_ARRAY_FIELD_)
#undef CAD_POLYGONAL_FACE_ARRAY_FIELD_
    double* xyz;  // 3n
    int32_t count;
    uint32_t flags;
};

// ---- Reference counting ----------------------------------------------------

// Whether a pointer holds the cad kind magic in its first word.
inline bool is_cad(const void* p) {
    return p && *static_cast<const uint32_t*>(p) == kCadKindMagic;
}

// Takes k references on the cad.
void cad_take(quorvane_cad* cad, int32_t k);
// Releases one reference; at 0 the cad leaves its context and is destroyed.
// Nothing while the cad is being destroyed.
void cad_release(quorvane_cad* cad);
// Destroys the cad and everything in it, in the fixed order; does not touch
// the context's list. NULL is ignored. Takes void* so it serves as a delete
// function.
void cad_destroy(void* cad);

// Takes k references through the face (on the cad too when it is in one).
void cad_face_take(quorvane_cad_face* face, int32_t k);
// Releases one reference taken through the face; a standalone face is
// destroyed at 0.
void cad_face_release(quorvane_cad_face* face);

// The cad of an entity for its flags: the face's cad when the face is in one.
inline quorvane_cad* cad_of_face(const quorvane_cad_face* face) {
    return face && (face->flags & kFaceInCad) ? face->cad : nullptr;
}

// ---- Entities ----------------------------------------------------------------

quorvane_cad_face* cad_face_alloc(int32_t id, quorvane_cad_surf_t surf, void* user_data);
void cad_face_destroy(quorvane_cad_face* face);
quorvane_status cad_face_compute_parametric_range(quorvane_cad_face* face);

// A number no other edge or wire of the process has had (from 1).
uint64_t cad_entity_next_serial();

quorvane_cad_edge* cad_edge_alloc(int32_t id, double tmin, double tmax, quorvane_cad_curv_t curv,
                                  void* user_data);
void cad_edge_destroy(quorvane_cad_edge* edge);
// Appends an edge made by cad_edge_alloc to the face and takes its reference;
// false (nothing changed) when the face's array cannot grow.
bool cad_edge_add_to_face(quorvane_cad_edge* edge, quorvane_cad_face* face);

void cad_wire_destroy(quorvane_cad_wire* wire);
void cad_polygonal_face_destroy(quorvane_cad_polygonal_face* pf);
void cad_point_free(quorvane_cad_point* point);

// Releases one share of a set; the last one frees it. NULL is ignored.
void cad_support_vertices_release(cad_support_vertices* set);
void cad_wire_support_vertices_release(cad_wire_support_vertices* set);

// n >= 1: t to n and xyz to 3n values, count n; -5 when an allocation fails
// (count unchanged). n < 1: both arrays released, count 0.
quorvane_status support_vertices_resize(cad_wire_support_vertices* set, int64_t n);
// p.q / sqrt(|p|^2 |q|^2) for p = a - o, q = b - o, clamped to [-1, 1]; 0.0
// when the denominator is not above 0.
double vector_angle_cosine(const double a[3], const double o[3], const double b[3]);
// Samples the wire's curve into a new stored set; -1 for a NULL wire, one
// without curve or an empty or non-finite range; the curve's status after
// its retries; -5 out of memory. On failure the wire keeps no set.
quorvane_status cad_wire_compute_support_vertices(quorvane_cad_wire* wire);

// An in-memory copy of the mesh that belongs to no context (NULL source gives
// NULL with ok set); false when memory runs out.
bool cad_mesh_private_copy(quorvane_mesh* source, quorvane_mesh** copy);
// Releases such a copy without touching any context.
void cad_mesh_private_delete(quorvane_mesh* mesh);

// Original-id list copy: NULL source gives NULL with true.
bool cad_original_ids_copy(const int_vector* source, int_vector** copy);

// ---- Id periodicity maps ---------------------------------------------------------

// The edge map (int -> four ints) and the point map (int -> three ints); value
// slot |sum of the tuple| mod buckets per key.
inline hash_multimap* cad_edge_periodicity_map_new(int32_t buckets, int32_t key_capacity,
                                                   int32_t buckets_per_key,
                                                   int32_t values_per_key) {
    return int_to_int_quad_hash_multimap_new(buckets, key_capacity, buckets_per_key,
                                             values_per_key);
}
inline hash_multimap* cad_point_periodicity_map_new(int32_t buckets, int32_t key_capacity,
                                                    int32_t buckets_per_key,
                                                    int32_t values_per_key) {
    return int_to_int_triple_hash_multimap_new(buckets, key_capacity, buckets_per_key,
                                               values_per_key);
}
