// The cad object: creation, the one reference count of the whole model, the
// fixed-order destruction, and the cad-level getters and setters.
#include <cstring>

#include "cad/cad_internal.h"
#include "quorvane/context.h"
#include "quorvane/tag_system.h"

// ---- Reference counting ----------------------------------------------------

void cad_take(quorvane_cad* cad, int32_t k) {
    // A plain, unlocked addition that does not look at the destroying flag. The k references are
    // given back one at a time by cad_release: from a count of 1, taking 2 gives 3, and the third
    // release destroys the cad.
    if (cad) cad->reference_count += k;
}

void cad_release(quorvane_cad* cad) {
    // A release that arrives while cad_destroy is running is dropped here, so a destructor giving
    // back its reference cannot start a second destruction of the same cad.
    if (!cad || (cad->flags & kCadDestroying)) return;
    if (--cad->reference_count > 0) return;
    // Leave the context's list first: a release from another object's
    // destructor during the context's own walk then disarms the cad's record.
    quorvane_context_delete_attached_object(cad->context, cad);
    cad_destroy(cad);
}

// The signature takes a void pointer because quorvane_cad_new registers this function with the
// context as the cad's destructor. The reference count is not consulted: once called, the cad goes
// even if references remain. It must also cope with a cad that cad_fill left half built, whose
// remaining fields are still zero from the calloc.
void cad_destroy(void* object) {
    auto* cad = static_cast<quorvane_cad*>(object);
    if (!cad || (cad->flags & kCadDestroying)) return;
    // Raised before anything is released, because from here on cad_release and
    // quorvane_cad_attach_object turn back when they see this bit.
    cad->flags |= kCadDestroying;
    // Attached objects go first, while the faces, wires, vertices and maps still exist, so their
    // destructors run against a complete model.
    attached_object_list_destroy(cad->attached_objects);
    cad->attached_objects = nullptr;
    // Entity arrays hold pointers, so each one is released in two steps: the entities first, then
    // the array itself. An array that was never set up has a count of 0 and its loop does not run.
    for (int32_t i = 0; i < cad->faces.count; ++i) cad_face_destroy(cad->faces.items[i]);
    quorvane_free(cad->faces.items);
    for (int32_t i = 0; i < cad->polygonal_faces.count; ++i)
        cad_polygonal_face_destroy(cad->polygonal_faces.items[i]);
    quorvane_free(cad->polygonal_faces.items);
    for (int32_t i = 0; i < cad->wires.count; ++i) cad_wire_destroy(cad->wires.items[i]);
    quorvane_free(cad->wires.items);
    // Vertices are released as plain blocks, without a destructor of their own, so a vertex field
    // that owned memory would need one here.
    for (int32_t i = 0; i < cad->vertices.count; ++i) quorvane_free(cad->vertices.items[i]);
    quorvane_free(cad->vertices.items);
    flat_int_to_int_hash_map_free(cad->vertex_ids);
    // The tag system given to quorvane_cad_set_tag_system is deleted here, so it belongs to the
    // cad and must not be deleted by the caller as well. A cad without one passes NULL, which is
    // ignored.
    quorvane_tag_system_delete(cad->tag_system);
    hash_multimap_free(cad->face_periodicity_map);
    hash_multimap_free(cad->edge_periodicity_map);
    hash_multimap_free(cad->point_periodicity_map);
    periodicity_record_array_release(&cad->face_multiple_periodicity);
    periodicity_record_array_release(&cad->edge_multiple_periodicity);
    quorvane_free(cad->signature);
    cad->kind_magic = 0;
    quorvane_free(cad);
}

namespace {

// Record arrays start with room for this many records.
bool reserve_records(periodicity_record_array* array) {
    array->records = static_cast<multiple_periodicity_record*>(
        quorvane_calloc(kCadPeriodicityRecordCapacity, sizeof(multiple_periodicity_record)));
    array->count = 0;
    // The capacity follows the allocation, so a failed array never claims room that it does not
    // have.
    array->capacity = array->records ? kCadPeriodicityRecordCapacity : 0;
    return array->records != nullptr;
}

// The && chain stops at the first allocation that fails and leaves all later fields zero. The
// caller then hands the partly filled cad to cad_destroy, so a field added here also needs its
// release there.
bool cad_fill(quorvane_cad* cad) {
    cad->attached_objects = attached_object_list_new();
    return cad->attached_objects && cad_array_init(&cad->faces, kCadFaceCapacity) &&
           cad_array_init(&cad->polygonal_faces, kCadPolygonalFaceCapacity) &&
           cad_array_init(&cad->wires, kCadWireCapacity) &&
           cad_array_init(&cad->vertices, kCadVertexCapacity) &&
           (cad->vertex_ids =
                flat_int_to_int_hash_map_new(kCadVertexMapBuckets, kCadVertexCapacity)) &&
           (cad->face_periodicity_map = int_to_int_hash_multimap_new(20, 20, 3, 3)) &&
           (cad->edge_periodicity_map = cad_edge_periodicity_map_new(100, 100, 3, 3)) &&
           (cad->point_periodicity_map = cad_point_periodicity_map_new(100, 100, 3, 3)) &&
           reserve_records(&cad->face_multiple_periodicity) &&
           reserve_records(&cad->edge_multiple_periodicity);
}

}  // namespace

// ---- Exported operations ---------------------------------------------------

extern "C" {

QUORVANE_API quorvane_cad* quorvane_cad_new(quorvane_context* context) {
    if (!context) return nullptr;
    auto* cad = static_cast<quorvane_cad*>(quorvane_calloc(1, sizeof(quorvane_cad)));
    if (!cad) return nullptr;
    cad->kind_magic = kCadKindMagic;
    cad->context = context;
    if (!cad_fill(cad)) {
        // Called directly rather than through cad_release: the cad is not attached to the context
        // yet and its reference count is still 0.
        cad_destroy(cad);
        return nullptr;
    }
    // A context that refuses the cad leaves it unattached (the caller's to
    // delete); running out of memory while attaching fails the construction.
    if (quorvane_context_attach_object(context, cad, cad_destroy) == QUORVANE_STATUS_NO_MEMORY) {
        cad_destroy(cad);
        return nullptr;
    }
    cad->generic_buffer_size = kCadMinimumGenericBufferBytes;
    // This first reference belongs to the caller and is given back by quorvane_cad_delete.
    cad->reference_count = 1;
    return cad;
}

// Gives back one reference only: if cad_take has added others, the cad stays alive until they are
// released too.
QUORVANE_API void quorvane_cad_delete(quorvane_cad* cad) { cad_release(cad); }

QUORVANE_API quorvane_status quorvane_cad_get_context(quorvane_cad* cad,
                                                      quorvane_context** context) {
    if (!context) return -1;
    *context = nullptr;
    if (!is_cad(cad)) return -1;
    *context = cad->context;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_attach_object(
    quorvane_cad* cad, void* object, quorvane_context_object_delete_function_t delete_function) {
    // A cad being destroyed has walked or released its list: nothing more
    // would ever be destroyed with it.
    if (!cad || (cad->flags & kCadDestroying)) return -1;
    // The destructor registered here runs at the start of cad_destroy, before any entity of the
    // cad is released.
    return attached_object_list_attach(cad->attached_objects, object, delete_function);
}

QUORVANE_API quorvane_status quorvane_cad_set_tag_system(quorvane_cad* cad,
                                                         quorvane_tag_system* tag_system) {
    if (!cad) return -1;
    // Only the pointer is stored, and the cad takes ownership of it.
    cad->tag_system = tag_system;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_get_tag_system(quorvane_cad* cad,
                                                         quorvane_tag_system** tag_system) {
    if (!cad || !tag_system) return -1;
    *tag_system = cad->tag_system;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_get_composite_tag_definition(quorvane_cad* cad, int tag,
                                                                       int* n, int* base_tags) {
    if (!cad || !n || !base_tags) return -1;
    // Without a tag system each tag counts as its own base tag: tag 7 gives a count of 1 and the
    // single base tag 7.
    if (cad->tag_system)
        return quorvane_tag_system_get_composite_tag_definition(cad->tag_system, tag, n,
                                                                base_tags);
    *n = 1;
    base_tags[0] = tag;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_get_composite_tag_list(quorvane_cad* cad, int* n,
                                                                 int* tags) {
    if (!cad || !n || !tags) return -1;
    if (cad->tag_system) return quorvane_tag_system_get_composite_tag_list(cad->tag_system, n, tags);
    *n = 0;
    // Written although the count is 0, so tags needs room for at least one int even when there is
    // nothing to list.
    tags[0] = 0;
    return 0;
}

// Turns one table row into an exported getter: the name is pasted after quorvane_cad_ and the bit
// is tested in the cad's flags. The result is normalised to 0 or 1, whatever the position of the
// bit.
#define CAD_FLAG_GETTER_(name, bit)                                                   \
    QUORVANE_API quorvane_status quorvane_cad_##name(quorvane_cad* cad, int* value) { \
        if (!cad || !value) return -1;                                                \
        *value = (cad->flags & (bit)) ? 1 : 0;                                        \
        return 0;                                                                     \
    }
QUORVANE_CAD_FLAG_GETTERS(CAD_FLAG_GETTER_)
#undef CAD_FLAG_GETTER_

QUORVANE_API quorvane_status quorvane_cad_set_thread_safety(quorvane_cad* cad, int value) {
    if (!cad) return -1;
    // Any non-zero value sets the bit. Only the flag is recorded here; no lock is created.
    if (value) cad->flags |= kCadThreadSafety;
    else cad->flags &= ~kCadThreadSafety;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_set_signature(quorvane_cad* cad, const char* bytes,
                                                        int n) {
    // NULL bytes are accepted with n = 0, which stores an empty signature that
    // quorvane_cad_is_signed reports as unsigned.
    if (!cad || n < 0 || (!bytes && n > 0)) return -1;
    // Copy before releasing the old one: the bytes may be the cad's own.
    char* copy = static_cast<char*>(quorvane_malloc(static_cast<uint64_t>(n) + 1));
    if (copy) {
        if (n > 0) std::memcpy(copy, bytes, static_cast<size_t>(n));
        // The terminator lies outside the stored length: three bytes take a block of four and give
        // a length of 3. The bytes may themselves contain zeros, so readers should rely on the
        // length.
        copy[n] = '\0';
    }
    // This also runs when the copy failed: the cad then ends with a NULL signature, length 0 and
    // status -5, not with its previous signature.
    quorvane_free(cad->signature);
    cad->signature = copy;
    cad->signature_length = copy ? n : 0;
    return copy ? 0 : QUORVANE_STATUS_NO_MEMORY;
}

QUORVANE_API quorvane_status quorvane_cad_get_signature(quorvane_cad* cad, const char** bytes,
                                                        int* n) {
    if (!cad) return -1;
    // The caller receives the cad's own block, not a copy. It stays valid until the next
    // quorvane_cad_set_signature or the destruction of the cad. Either output may be NULL when it
    // is not wanted.
    if (bytes) *bytes = cad->signature;
    if (n) *n = cad->signature_length;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_is_signed(quorvane_cad* cad, int* value) {
    if (!cad || !value) return -1;
    *value = cad->signature && cad->signature_length != 0 ? 1 : 0;
    return 0;
}

QUORVANE_API void* quorvane_cad_calloc_generic_buffer(quorvane_cad* cad) {
    if (!cad) return nullptr;
    // The block must hold either a general result or a tag list, so the larger need wins: with
    // 1000 bytes set here and a tag system asking for 1600, 1600 zeroed bytes are returned. The
    // size is taken at the time of the call, so a buffer kept while tags are added may become too
    // short.
    int32_t bytes = cad->generic_buffer_size;
    if (cad->tag_system) {
        const int tag_bytes = quorvane_tag_system_get_buffer_size(cad->tag_system);
        if (tag_bytes > bytes) bytes = tag_bytes;
    }
    if (bytes < 1) return nullptr;
    return quorvane_calloc(static_cast<uint64_t>(bytes), 1);
}

QUORVANE_API void quorvane_cad_free_generic_buffer(void* buffer) { quorvane_free(buffer); }

QUORVANE_API quorvane_status quorvane_cad_set_origin(quorvane_cad* cad, uint32_t origin) {
    if (!cad) return -1;
    // Two origins are known and one bit tells them apart. Any other value is refused and leaves
    // the flags as they were.
    if (origin == QUORVANE_CAD_ORIGIN_ALTERNATE) cad->flags |= kCadAlternateOrigin;
    else if (origin == QUORVANE_CAD_ORIGIN_DEFAULT) cad->flags &= ~kCadAlternateOrigin;
    else return -1;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_get_origin(quorvane_cad* cad, uint32_t* origin) {
    if (!cad || !origin) return -1;
    *origin = (cad->flags & kCadAlternateOrigin) ? QUORVANE_CAD_ORIGIN_ALTERNATE
                                                 : QUORVANE_CAD_ORIGIN_DEFAULT;
    return 0;
}

// Counts and 1-based getters of the cad's three entity arrays.
#define CAD_ARRAY_ACCESS_(kind, array)                                                      \
    QUORVANE_API quorvane_status quorvane_cad_get_##kind##_count(quorvane_cad* cad,         \
                                                                 int* count) {              \
        if (!cad || !count) return -1;                                                      \
        *count = cad->array.count;                                                          \
        return 0;                                                                           \
    }                                                                                       \
    QUORVANE_API quorvane_status quorvane_cad_get_##kind(quorvane_cad* cad, int i,          \
                                                         quorvane_cad_##kind** out) {       \
        if (!cad || !out || i < 1 || i > cad->array.count) return -1;                       \
        *out = cad->array.items[i - 1];                                                     \
        return 0;                                                                           \
    }
// Each expansion gives a count function and a getter for one array. Index 1 reads items[0] and
// index count reads the last item; 0 or count + 1 returns -1 without writing the output. The
// returned entity still belongs to the cad.
CAD_ARRAY_ACCESS_(face, faces)
CAD_ARRAY_ACCESS_(polygonal_face, polygonal_faces)
CAD_ARRAY_ACCESS_(wire, wires)
#undef CAD_ARRAY_ACCESS_

QUORVANE_API quorvane_status quorvane_cad_get_vertex(quorvane_cad* cad, int id,
                                                     quorvane_cad_vertex** vertex) {
    if (!cad || !vertex) return -1;
    // The map turns a vertex id into its position in the vertices array, so ids need not be
    // consecutive. An unknown id is not an error: the status is 0 and the vertex NULL, so callers
    // must test the pointer.
    int32_t position = 0;
    *vertex = flat_int_to_int_hash_map_find(cad->vertex_ids, id, &position)
                  ? cad->vertices.items[position]
                  : nullptr;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_merge_edges(quorvane_cad*) { return 0; }

}  // extern "C"
