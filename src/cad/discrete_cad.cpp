// The discrete cad: per edge and per wire a polyline discretization, found by
// the entity through two chained hash maps keyed by the entity's address and
// serial number.
#include "quorvane/discrete_cad.h"

#include <climits>
#include <cstring>

#include "cad/cad_internal.h"
#include "cad/discrete_cad_internal.h"
#include "core/containers/hash_container_generic.h"
#include "quorvane/context.h"

namespace {

using namespace hash_generic;

// An entity as the maps know it: the address alone would let an entity made
// where a destroyed one lived find the dead one's discretization.
struct dcad_entity_key {
    const void* entity;
    uint64_t serial;
};

struct dcad_entity_key_traits {
    using component = dcad_entity_key;
    using stored = dcad_entity_key;
    // The low 32 bits of the address without the alignment bits.
    static uint32_t bucket(const dcad_entity_key* k) {
        // The serial plays no part in the bucket, so a dead entity and a new one at the same
        // address share a chain and match tells them apart. An entity at 0x1040 gives 0x208.
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(k->entity)) >> 3;
    }
    static bool match(const stored& s, const dcad_entity_key* k) {
        return s.entity == k->entity && s.serial == k->serial;
    }
    static void store(stored& s, const dcad_entity_key* k) { s = *k; }
    static const dcad_entity_key* view(const stored& s) { return &s; }
};

using entity_map = map_ops<dcad_entity_key_traits, plain_value<sizeof(void*)>>;
using entity_set = set_ops<dcad_entity_key_traits>;

// The map stores pointers as values and find returns the address of the slot, hence the extra
// dereference. A missing key gives null, which get_or_create takes as the signal to make a new
// discretization.
void* map_find(const hash_map* map, const dcad_entity_key& key) {
    void** slot = static_cast<void**>(entity_map::find(map, &key));
    return slot ? *slot : nullptr;
}

// Stores the value under a new key; false (map as it was) when memory runs
// out. The buckets double as the keys pass their number, so chains stay
// short however many entities come after creation.
bool map_add(hash_map* map, const dcad_entity_key& key, void* value) {
    if (!entity_map::set(map, &key, &value)) return false;
    hash_set* s = map->keys;
    // With 4 buckets the fifth key triggers a rebuild with 8. The size test keeps the doubled
    // number within 32 bits; beyond it the map still works, with longer chains.
    if (s->count > s->bucket_count && s->bucket_count <= INT32_MAX / 2)
        entity_set::rehash(s, 2 * s->bucket_count);  // on failure the old buckets still serve
    return true;
}

// ---- Discretizations -----------------------------------------------------------

// Reallocates *array to n * width elements (64-bit sizes); false when it fails.
template <class T>
bool resize_array(T** array, int64_t n, int64_t width) {
    return realloc_array(array, n * width);
}

template <class T>
void zero_tail(T* array, int64_t from, int64_t to, int64_t width) {
    // Does nothing when an array shrinks, as there is no new part to clear. Growing from 2 to 5
    // points with width 3 clears 9 values, at positions 6 to 14.
    if (array && to > from)
        std::memset(array + from * width, 0, static_cast<size_t>((to - from) * width) * sizeof(T));
}

// Overloads for the one difference between the two kinds: edges carry uv, wires do not. The wire
// versions do nothing and report success, which lets a single discretization_resize template serve
// both.
void release_arrays(quorvane_dcad_edge_discretization* d) {
    quorvane_free(d->uv);
    d->uv = nullptr;
}
void release_arrays(quorvane_dcad_wire_discretization*) {}
bool resize_uv(quorvane_dcad_edge_discretization* d, int64_t n) { return resize_array(&d->uv, n, 2); }
bool resize_uv(quorvane_dcad_wire_discretization*, int64_t) { return true; }
void zero_uv(quorvane_dcad_edge_discretization* d, int64_t from, int64_t to) {
    zero_tail(d->uv, from, to, 2);
}
void zero_uv(quorvane_dcad_wire_discretization*, int64_t, int64_t) {}

// Sets the number of points: existing points up to the smaller count keep their values and added
// ones read as zero. Any growth may move the arrays, so pointers into them must not be kept across
// a call.
template <class D>
quorvane_status discretization_resize(D* d, int n) {
    if (!d || n < 0) return QUORVANE_STATUS_ERROR;
    if (n == d->n) return QUORVANE_STATUS_OK;
    // Zero frees the arrays and nulls their pointers, so a later growth starts again from empty
    // arrays.
    if (n == 0) {
        quorvane_free(d->t);
        quorvane_free(d->xyz);
        quorvane_free(d->tags);
        d->t = d->xyz = nullptr;
        d->tags = nullptr;
        release_arrays(d);
        d->n = 0;
        return QUORVANE_STATUS_OK;
    }
    const int64_t old = d->n;
    // The || chain stops at the first failure, leaving arrays of different lengths. Growing 4 to
    // 10 with xyz failing leaves t and uv at 10 but xyz and tags at 4, so n stays 4. Shrinking 10
    // to 4 with a failure sets n to 4, as some arrays may already be that short.
    if (!resize_array(&d->t, n, 1) || !resize_uv(d, n) || !resize_array(&d->xyz, n, 3) ||
        !resize_array(&d->tags, n, 1)) {
        // Every array holds at least the smaller of the two counts.
        d->n = n < d->n ? n : d->n;
        return QUORVANE_STATUS_NO_MEMORY;
    }
    // Runs only after all the arrays have their new size. When shrinking, old is larger than n and
    // the four calls do nothing.
    zero_tail(d->t, old, n, 1);
    zero_uv(d, old, n);
    zero_tail(d->xyz, old, n, 3);
    zero_tail(d->tags, old, n, 1);
    d->n = n;
    return QUORVANE_STATUS_OK;
}

template <class D>
void discretization_free(D* d) {
    if (!d) return;
    discretization_resize(d, 0);
    quorvane_free(d);
}

// The map owns only the pointers, so the discretizations are released one by one before the map
// itself. Null is accepted because quorvane_dcad_new may fail with just one of the two maps
// created.
template <class D>
void free_all(hash_map* map) {
    if (!map) return;
    D** values = hash_map_values<D*>(map);
    // Values are indexed by key id, which starts at 1, so slot 0 is skipped. Taking the smaller of
    // key count and value capacity keeps the loop within both.
    const int32_t n = map->keys->count < map->value_capacity ? map->keys->count : map->value_capacity;
    for (int32_t id = 1; id <= n; ++id) discretization_free(values[id]);
    hash_map_free(map);
}

// Point numbers in the public functions run from 1 to n. An empty discretization has n equal to 0
// and therefore accepts no number at all.
bool valid_vertex(int32_t n, int i) { return i >= 1 && i <= n; }

// The discretization of an entity known to belong to the dcad's cad, made
// on first request.
template <class D>
quorvane_status get_or_create(hash_map* map, const dcad_entity_key& key, D** out) {
    if (D* found = static_cast<D*>(map_find(map, key))) {
        *out = found;
        return QUORVANE_STATUS_OK;
    }
    // A new discretization starts with no points and null arrays; the caller sets a vertex count
    // before storing anything in it.
    D* d = static_cast<D*>(quorvane_calloc(1, sizeof(D)));
    // If the map cannot take the entry, nothing else refers to the new object, so it is freed
    // here. The out pointer is not written on this path; the public callers have already set it to
    // null.
    if (!d || !map_add(map, key, d)) {
        quorvane_free(d);
        return QUORVANE_STATUS_NO_MEMORY;
    }
    *out = d;
    return QUORVANE_STATUS_OK;
}

dcad_entity_key key_of(const quorvane_cad_edge* e) { return {e, e->serial}; }
dcad_entity_key key_of(const quorvane_cad_wire* w) { return {w, w->serial}; }

// An edge reaches its cad through its face, so an edge without a face belongs to none and is
// refused.
bool edge_in(const quorvane_dcad* dcad, const quorvane_cad_edge* edge) {
    return edge && edge->face && cad_of_face(edge->face) == dcad->cad;
}
// A wire records its cad directly. One made by quorvane_cad_wire_new_copy is refused until it has
// been attached to this same cad.
bool wire_in(const quorvane_dcad* dcad, const quorvane_cad_wire* wire) {
    return wire && (wire->flags & kWireInCad) && wire->cad == dcad->cad;
}

// Sum of the edge counts of the cad's faces in 64 bits; -1 when a count
// cannot be read.
int64_t total_edge_count(quorvane_cad* cad, int* faces) {
    // The face count is handed back through the parameter as well, because quorvane_dcad_new uses
    // it to tell a cad without faces from one that has them.
    if (quorvane_cad_get_face_count(cad, faces) != 0) return -1;
    int64_t total = 0;
    for (int i = 1; i <= *faces; ++i) {
        quorvane_cad_face* face = nullptr;
        int n = 0;
        if (quorvane_cad_get_face(cad, i, &face) != 0 ||
            quorvane_cad_face_get_edge_count(face, &n) != 0)
            return -1;
        total += n;
    }
    return total;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_dcad* quorvane_dcad_new(quorvane_cad* cad) {
    quorvane_context* context = nullptr;
    if (quorvane_cad_get_context(cad, &context) != 0) return nullptr;
    int faces = 0, wires = 0;
    const int64_t total = total_edge_count(cad, &faces);
    if (total < 0 || quorvane_cad_get_wire_count(cad, &wires) != 0) return nullptr;
    // Initial map size, taken from the edge count: a cad with no faces or no edges gets 50000, a
    // single edge gives 2, and 12 edges give 12. This is only a starting size, since map_add
    // enlarges the buckets as needed.
    int64_t e = faces == 0 || total == 0 ? 50000 : (total < 2 ? 2 : total);
    if (e > INT32_MAX - 1) e = INT32_MAX - 1;
    // The wire map gets the same size as the edge map when the cad already has wires, and a small
    // one otherwise; wires added later still fit because the buckets grow.
    const int32_t w = wires > 0 ? static_cast<int32_t>(e) : 23;

    auto* dcad = static_cast<quorvane_dcad*>(quorvane_calloc(1, sizeof(quorvane_dcad)));
    if (!dcad) return nullptr;
    dcad->context = context;
    dcad->cad = cad;
    dcad->edge_map = entity_map::create(static_cast<int32_t>(e), static_cast<int32_t>(e));
    dcad->wire_map = entity_map::create(w, w);
    // Both creations are attempted before the check, and quorvane_dcad_delete copes with either
    // map being null.
    if (!dcad->edge_map || !dcad->wire_map) {
        quorvane_dcad_delete(dcad);
        return nullptr;
    }
    return dcad;
}

QUORVANE_API void quorvane_dcad_delete(quorvane_dcad* dcad) {
    // Frees every discretization ever handed out by this dcad, so pointers obtained from it end
    // here. The cad is left alone, as no reference was taken on it.
    if (!dcad) return;
    free_all<quorvane_dcad_edge_discretization>(dcad->edge_map);
    free_all<quorvane_dcad_wire_discretization>(dcad->wire_map);
    quorvane_free(dcad);
}

QUORVANE_API quorvane_status quorvane_dcad_get_cad(quorvane_dcad* dcad, quorvane_cad** cad) {
    if (!dcad || !cad) return QUORVANE_STATUS_ERROR;
    *cad = dcad->cad;
    return QUORVANE_STATUS_OK;
}

QUORVANE_API quorvane_status quorvane_dcad_get_edge_discretization(
    quorvane_dcad* dcad, quorvane_cad_edge* edge, quorvane_dcad_edge_discretization** out) {
    // The out pointer is cleared before the other checks, so after a failure the caller reads null
    // rather than an old value. The edge must belong to this dcad's cad; the result stays owned by
    // the dcad.
    if (!out) return QUORVANE_STATUS_ERROR;
    *out = nullptr;
    if (!dcad || !edge_in(dcad, edge)) return QUORVANE_STATUS_ERROR;
    return get_or_create(dcad->edge_map, key_of(edge), out);
}

QUORVANE_API quorvane_status quorvane_dcad_get_wire_discretization(
    quorvane_dcad* dcad, quorvane_cad_wire* wire, quorvane_dcad_wire_discretization** out) {
    // Same contract as for edges: null on failure, the wire must be in this dcad's cad, and
    // repeated calls for one wire return the same object.
    if (!out) return QUORVANE_STATUS_ERROR;
    *out = nullptr;
    if (!dcad || !wire_in(dcad, wire)) return QUORVANE_STATUS_ERROR;
    return get_or_create(dcad->wire_map, key_of(wire), out);
}

QUORVANE_API quorvane_status quorvane_dcad_query_edge_discretization(
    quorvane_dcad* dcad, quorvane_cad_edge* edge, quorvane_dcad_edge_discretization** out) {
    // Looks up without creating: an edge that has no discretization, or a null edge, gives a null
    // result with an OK status, so callers must test the pointer too. Membership in the cad is not
    // checked, but the edge must still exist because its serial is read for the key.
    if (!dcad || !out) return QUORVANE_STATUS_ERROR;
    *out = edge ? static_cast<quorvane_dcad_edge_discretization*>(
                      map_find(dcad->edge_map, key_of(edge)))
                : nullptr;
    return QUORVANE_STATUS_OK;
}

QUORVANE_API quorvane_status quorvane_dcad_query_wire_discretization(
    quorvane_dcad* dcad, quorvane_cad_wire* wire, quorvane_dcad_wire_discretization** out) {
    // As with the edge query, OK together with a null result means that nothing has been made for
    // this wire yet.
    if (!dcad || !out) return QUORVANE_STATUS_ERROR;
    *out = wire ? static_cast<quorvane_dcad_wire_discretization*>(
                      map_find(dcad->wire_map, key_of(wire)))
                : nullptr;
    return QUORVANE_STATUS_OK;
}

QUORVANE_API quorvane_status quorvane_dcad_edge_discretization_set_vertex_coordinates(
    quorvane_dcad_edge_discretization* d, int i, double t, const double uv[2],
    const double xyz[3]) {
    if (!d || !valid_vertex(d->n, i)) return QUORVANE_STATUS_ERROR;
    // Zero-based and 64 bits wide, so that 2 * k and 3 * k cannot overflow for large point
    // numbers. Point 3 gives k = 2, with uv at positions 4 and 5 and xyz at 6 to 8.
    const int64_t k = i - 1;
    d->t[k] = t;
    // A null uv or xyz leaves the stored values as they were, which allows t to be updated alone;
    // t itself is written on each call.
    if (uv) std::memcpy(d->uv + 2 * k, uv, 2 * sizeof(double));
    if (xyz) std::memcpy(d->xyz + 3 * k, xyz, 3 * sizeof(double));
    return QUORVANE_STATUS_OK;
}

QUORVANE_API quorvane_status quorvane_dcad_edge_discretization_get_vertex_coordinates(
    quorvane_dcad_edge_discretization* d, int i, double* t, double uv[2], double xyz[3]) {
    // The point number is checked even if every output is null; outputs that are null are simply
    // skipped.
    if (!d || !valid_vertex(d->n, i)) return QUORVANE_STATUS_ERROR;
    const int64_t k = i - 1;
    if (t) *t = d->t[k];
    if (uv) std::memcpy(uv, d->uv + 2 * k, 2 * sizeof(double));
    if (xyz) std::memcpy(xyz, d->xyz + 3 * k, 3 * sizeof(double));
    return QUORVANE_STATUS_OK;
}

QUORVANE_API quorvane_status quorvane_dcad_wire_discretization_set_vertex_coordinates(
    quorvane_dcad_wire_discretization* d, int i, double t, const double xyz[3]) {
    // A number outside 1 to n is an error and does not enlarge the discretization, so the vertex
    // count has to be set first.
    if (!d || !valid_vertex(d->n, i)) return QUORVANE_STATUS_ERROR;
    const int64_t k = i - 1;
    d->t[k] = t;
    if (xyz) std::memcpy(d->xyz + 3 * k, xyz, 3 * sizeof(double));
    return QUORVANE_STATUS_OK;
}

QUORVANE_API quorvane_status quorvane_dcad_wire_discretization_get_vertex_coordinates(
    quorvane_dcad_wire_discretization* d, int i, double* t, double xyz[3]) {
    if (!d || !valid_vertex(d->n, i)) return QUORVANE_STATUS_ERROR;
    const int64_t k = i - 1;
    // Points added by a resize but not yet set read back as zero here, because the resize clears
    // the new part of the arrays.
    if (t) *t = d->t[k];
    if (xyz) std::memcpy(xyz, d->xyz + 3 * k, 3 * sizeof(double));
    return QUORVANE_STATUS_OK;
}

// The operations the edge and wire discretizations share.
#define DCAD_DISCRETIZATION_KINDS(X) \
    X(edge)                          \
    X(wire)

// Writes the six functions whose code is the same for both kinds. Setting a property only adds
// bits and nothing here clears them; the query answers 1 when any requested bit is set, so a
// property of 5 queried with 6 gives 1 through the shared bit 4. Changing the vertex count leaves
// the properties as they are.
#define DCAD_DEFINE_DISCRETIZATION_COMMON(kind)                                                 \
    QUORVANE_API quorvane_status quorvane_dcad_##kind##_discretization_set_vertex_count(       \
        quorvane_dcad_##kind##_discretization* d, int n) {                                      \
        return discretization_resize(d, n);                                                     \
    }                                                                                           \
    QUORVANE_API quorvane_status quorvane_dcad_##kind##_discretization_get_vertex_count(       \
        quorvane_dcad_##kind##_discretization* d, int* n) {                                     \
        if (!d || !n) return QUORVANE_STATUS_ERROR;                                             \
        *n = d->n;                                                                              \
        return QUORVANE_STATUS_OK;                                                              \
    }                                                                                           \
    QUORVANE_API quorvane_status quorvane_dcad_##kind##_discretization_set_vertex_tag(         \
        quorvane_dcad_##kind##_discretization* d, int i, int tag) {                             \
        if (!d || !valid_vertex(d->n, i)) return QUORVANE_STATUS_ERROR;                         \
        d->tags[i - 1] = tag;                                                                   \
        return QUORVANE_STATUS_OK;                                                              \
    }                                                                                           \
    QUORVANE_API quorvane_status quorvane_dcad_##kind##_discretization_get_vertex_tag(         \
        quorvane_dcad_##kind##_discretization* d, int i, int* tag) {                            \
        if (!d || !valid_vertex(d->n, i)) return QUORVANE_STATUS_ERROR;                         \
        if (tag) *tag = d->tags[i - 1];                                                         \
        return QUORVANE_STATUS_OK;                                                              \
    }                                                                                           \
    QUORVANE_API quorvane_status quorvane_dcad_##kind##_discretization_set_property(           \
        quorvane_dcad_##kind##_discretization* d, uint32_t bits) {                              \
        if (!d) return QUORVANE_STATUS_ERROR;                                                   \
        d->property |= bits;                                                                    \
        return QUORVANE_STATUS_OK;                                                              \
    }                                                                                           \
    QUORVANE_API quorvane_status quorvane_dcad_##kind##_discretization_query_property(         \
        quorvane_dcad_##kind##_discretization* d, uint32_t bits, int* value) {                  \
        if (!d || !value) return QUORVANE_STATUS_ERROR;                                         \
        *value = (d->property & bits) != 0;                                                     \
        return QUORVANE_STATUS_OK;                                                              \
    }
// Expands the block once for edge and once for wire. Both call the same discretization_resize, and
// the argument type picks the overloads that handle uv or skip it.
DCAD_DISCRETIZATION_KINDS(DCAD_DEFINE_DISCRETIZATION_COMMON)
#undef DCAD_DEFINE_DISCRETIZATION_COMMON

}  // extern "C"
