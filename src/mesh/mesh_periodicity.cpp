// The data a mesh keeps outside its callback slots: tag system, face
// periodicity records, generic buffer, signature and required
// discretizations.
#include <climits>
#include <cstring>

#include "core/geometry/periodicity.h"
#include "mesh/mesh_internal.h"
#include "mesh/mesh_periodicity_internal.h"
#include "quorvane/mesh_periodicity.h"
#include "quorvane/tag_system.h"
#include "quorvane_stubs.h"

namespace {

// Holds the extra vertex list of every second-order code (at most 27 ints)
// with room to spare.
constexpr int kMinimumGenericBufferBytes = 216;

// Expected-tag counts for building a tag system from a mesh's tags: the first
// guess, and the most a rebuild asks for, so huge tag values cannot make the
// tag system's tables unbounded.
constexpr int64_t kInitialTagSystemSize = 1000;
constexpr int64_t kMaximumTagSystemSize = int64_t{1} << 17;

// Pairs the count getter of one element kind with its tag getter, so that collect_tags can run a
// single loop over kinds that differ only in these two calls.
struct tag_pass {
    quorvane_status (*count)(quorvane_mesh*, int*);
    quorvane_status (*tag)(quorvane_mesh*, int, int*);
};

// Element kinds in slot order.
constexpr tag_pass kTagPasses[] = {
    {quorvane_mesh_get_vertex_count, quorvane_mesh_get_vertex_tag},
    {quorvane_mesh_get_edge_count, quorvane_mesh_get_edge_tag},
    {quorvane_mesh_get_triangle_count, quorvane_mesh_get_triangle_tag},
    {quorvane_mesh_get_quadrangle_count, quorvane_mesh_get_quadrangle_tag},
    {quorvane_mesh_get_tetrahedron_count, quorvane_mesh_get_tetrahedron_tag},
    {quorvane_mesh_get_hexahedron_count, quorvane_mesh_get_hexahedron_tag},
    {quorvane_mesh_get_pyramid_count, quorvane_mesh_get_pyramid_tag},
    {quorvane_mesh_get_prism_count, quorvane_mesh_get_prism_tag},
};

// Gives the subdomain getter the signature of the other tag readers; the seed and the orientation
// are read and dropped.
quorvane_status subdomain_tag(quorvane_mesh* mesh, int index, int* tag) {
    int seed_type = 0, seed_index = 0, orientation = 0;
    return quorvane_mesh_get_subdomain_description(mesh, index, tag, &seed_type, &seed_index,
                                                   &orientation);
}

// Adds every tag of the mesh to the tag system and raises *largest to the
// largest tag. A failing read or add ends its kind's pass only; a failed add
// (out of memory) also sets *out_of_memory, which ends the whole operation.
// Returns the subdomain pass's status.
quorvane_status collect_tags(quorvane_mesh* mesh, quorvane_tag_system* tags, int64_t* largest,
                             bool* out_of_memory) {
    // Reads and adds the tags of elements 1 to count. The status tells why it stopped, and
    // *out_of_memory separates the one failure that matters to the caller from those that merely
    // end this kind.
    auto pass = [&](quorvane_status (*read)(quorvane_mesh*, int, int*), int count) {
        for (int i = 1; i <= count; ++i) {
            int tag = 0;
            quorvane_status status = read(mesh, i, &tag);
            if (status != 0) return status;
            status = quorvane_tag_system_add_base_tag(tags, tag);
            if (status != 0) {
                if (status == QUORVANE_STATUS_NO_MEMORY) *out_of_memory = true;
                return status;
            }
            // Reached after a successful add, so a tag the system refused does not influence the
            // size of a rebuild.
            if (tag > *largest) *largest = tag;
        }
        return QUORVANE_STATUS_OK;
    };
    *out_of_memory = false;
    for (const tag_pass& kind : kTagPasses) {
        int count = 0;
        // A kind whose count can't be read is treated as empty, and the remaining kinds are still
        // collected.
        if (kind.count(mesh, &count) != 0) count = 0;
        // The returned status is dropped on purpose; running out of memory is noticed through the
        // flag tested next.
        pass(kind.tag, count);
        if (*out_of_memory) return QUORVANE_STATUS_NO_MEMORY;
    }
    int count = 0;
    // Subdomains are handled apart from the table because, unlike the other kinds, a failure to
    // count or read them is reported to the caller.
    quorvane_status status = quorvane_mesh_get_subdomain_count(mesh, &count);
    if (status != 0) return status;
    status = pass(subdomain_tag, count);
    return *out_of_memory ? QUORVANE_STATUS_NO_MEMORY : status;
}

}  // namespace

// ---- Tag system ------------------------------------------------------------

extern "C" QUORVANE_API quorvane_status quorvane_mesh_get_tag_system(
    quorvane_mesh* mesh, quorvane_tag_system** tag_system) {
    if (!mesh || !tag_system) return QUORVANE_STATUS_ERROR;
    *tag_system = mesh->tag_system;
    return QUORVANE_STATUS_OK;
}

// Stores the pointer as given and does not delete the tag system it replaces.
// quorvane_mesh_clear_tag_system later deletes whatever is stored here, so the pointer must be one
// that may be deleted that way. Null detaches the current one.
extern "C" QUORVANE_API quorvane_status quorvane_mesh_set_tag_system(
    quorvane_mesh* mesh, quorvane_tag_system* tag_system) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    mesh->tag_system = tag_system;
    return QUORVANE_STATUS_OK;
}

extern "C" QUORVANE_API quorvane_status quorvane_mesh_clear_tag_system(quorvane_mesh* mesh) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    quorvane_tag_system_delete(mesh->tag_system);
    // Resetting the pointer prevents a second delete and lets
    // quorvane_mesh_create_tag_system_from_existing_tags build a new system.
    mesh->tag_system = nullptr;
    return QUORVANE_STATUS_OK;
}

// Gives the target its own tag system, so clearing one mesh leaves the other's intact. The
// target's previous pointer is overwritten without being deleted. A source without a tag system
// leaves the target without one too, which counts as success.
extern "C" QUORVANE_API quorvane_status quorvane_mesh_clone_tag_system(quorvane_mesh* source,
                                                                       quorvane_mesh* target) {
    if (!source || !target) return QUORVANE_STATUS_ERROR;
    if (!source->tag_system) {
        target->tag_system = nullptr;
        return QUORVANE_STATUS_OK;
    }
    target->tag_system = quorvane_tag_system_clone(source->tag_system);
    // When cloning fails the target ends up with no tag system rather than its former one.
    return target->tag_system ? QUORVANE_STATUS_OK : QUORVANE_STATUS_NO_MEMORY;
}

extern "C" QUORVANE_API quorvane_status quorvane_mesh_get_composite_tag_definition(
    quorvane_mesh* mesh, int tag, int* count, int* base_tags) {
    if (!mesh || !count || !base_tags) return QUORVANE_STATUS_ERROR;
    if (mesh->tag_system)
        return quorvane_tag_system_get_composite_tag_definition(mesh->tag_system, tag, count,
                                                                base_tags);
    *count = 1;
    // Without a tag system each tag stands for itself: asking for tag 7 gives a count of 1 and the
    // single base tag 7.
    base_tags[0] = tag;
    return QUORVANE_STATUS_OK;
}

extern "C" QUORVANE_API quorvane_status quorvane_mesh_get_composite_tag_list(quorvane_mesh* mesh,
                                                                             int* count,
                                                                             int* tags) {
    if (!mesh || !count || !tags) return QUORVANE_STATUS_ERROR;
    if (mesh->tag_system)
        return quorvane_tag_system_get_composite_tag_list(mesh->tag_system, count, tags);
    *count = 0;
    // One element is written although the count is 0, so the caller's array needs room for at
    // least one int.
    tags[0] = 0;
    return QUORVANE_STATUS_OK;
}

// Builds or fills the mesh's tag system from the tags found on its elements. On success the
// returned status is that of the subdomain pass, so it can be an error while the tag system stays
// in place with what was collected.
extern "C" QUORVANE_API quorvane_status quorvane_mesh_create_tag_system_from_existing_tags(
    quorvane_mesh* mesh) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    int64_t size = kInitialTagSystemSize;
    // A tag system made here is sized by the largest tag found, rebuilt at
    // most once; one that was already set just receives the tags.
    for (int attempt = 0;; ++attempt) {
        // Evaluated anew on each attempt: the rebuild resets the pointer to null, so the second
        // attempt creates a system as well.
        const bool created = mesh->tag_system == nullptr;
        if (created) {
            mesh->tag_system = quorvane_tag_system_new(static_cast<int>(size));
            if (!mesh->tag_system) return QUORVANE_STATUS_NO_MEMORY;
        }
        // Stays at -1 for a mesh without tags, which passes the size test below and avoids a
        // rebuild.
        int64_t largest = -1;
        bool out_of_memory = false;
        const quorvane_status status =
            collect_tags(mesh, mesh->tag_system, &largest, &out_of_memory);
        if (out_of_memory) {
            // Only a system made by this call is removed. One that was set beforehand stays, with
            // the tags added so far.
            if (created) {
                quorvane_tag_system_delete(mesh->tag_system);
                mesh->tag_system = nullptr;
            }
            return QUORVANE_STATUS_NO_MEMORY;
        }
        // The first guess of 1000 holds up to a largest tag of 333, since 3 * 333 = 999; a tag of
        // 334 gives 1002 and causes a rebuild.
        if (!created || attempt > 0 || 3 * largest <= size) return status;
        quorvane_tag_system_delete(mesh->tag_system);
        mesh->tag_system = nullptr;
        // A largest tag of 334 asks for 3340. From 13108 on, ten times the tag exceeds 131072 and
        // the cap applies. The 64-bit type keeps the product from overflowing for tags near
        // INT_MAX.
        size = 10 * largest < kMaximumTagSystemSize ? 10 * largest : kMaximumTagSystemSize;
    }
}

// ---- Face multiple periodicity --------------------------------------------

extern "C" QUORVANE_API quorvane_status
quorvane_mesh_add_face_multiple_periodicity_with_transformation_function(
    quorvane_mesh* mesh, int* faces1, int n_faces1, int* faces2, int n_faces2,
    quorvane_periodicity_transformation_function_t function, void* user_data) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    // The address of generic_buffer_size goes along with the records because
    // mesh_calloc_generic_buffer_of_at_least starts from that field when it sizes a buffer.
    return periodicity_record_add_with_function(&mesh->face_periodicity, &mesh->generic_buffer_size,
                                                faces1, n_faces1, faces2, n_faces2, function,
                                                user_data);
}

extern "C" QUORVANE_API quorvane_status
quorvane_mesh_add_face_multiple_periodicity_with_transformation_function_by_points(
    quorvane_mesh* mesh, int* faces1, int n_faces1, int* faces2, int n_faces2, double* points1,
    int n_points1, double* points2, int n_points2) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    return periodicity_record_add_by_points(&mesh->face_periodicity, &mesh->generic_buffer_size,
                                            faces1, n_faces1, faces2, n_faces2, points1,
                                            n_points1, points2, n_points2);
}

extern "C" QUORVANE_API quorvane_status
quorvane_mesh_get_face_multiple_periodicity_count(quorvane_mesh* mesh, int* count) {
    if (!mesh || !count) return QUORVANE_STATUS_ERROR;
    *count = mesh->face_periodicity.count;
    return QUORVANE_STATUS_OK;
}

extern "C" QUORVANE_API quorvane_status quorvane_mesh_get_face_multiple_periodicity(
    quorvane_mesh* mesh, int i, int** faces1, int* n_faces1, int** faces2, int* n_faces2,
    quorvane_periodicity_transformation_function_t* function, void** user_data) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    // Only the mesh is checked here; the index and the output pointers are passed on to
    // periodicity_record_get as they are.
    return periodicity_record_get(&mesh->face_periodicity, i, faces1, n_faces1, faces2, n_faces2,
                                  function, user_data);
}

// ---- Generic buffer ----------------------------------------------------------

void* mesh_calloc_generic_buffer_of_at_least(quorvane_mesh* mesh, int minimum_bytes) {
    if (!mesh) return nullptr;
    // The size is the largest of three needs: the mesh's recorded size, the caller's minimum and
    // the tag system's own. With 0, 216 and 400 the buffer gets 400 bytes. It is fixed at the time
    // of the call, so a buffer taken before the tag system or the periodicity records grow may be
    // too small afterwards.
    int bytes = mesh->generic_buffer_size;
    if (bytes < minimum_bytes) bytes = minimum_bytes;
    if (mesh->tag_system) {
        const int tag_bytes = quorvane_tag_system_get_buffer_size(mesh->tag_system);
        if (tag_bytes > bytes) bytes = tag_bytes;
    }
    return quorvane_calloc(static_cast<uint64_t>(bytes), 1);
}

extern "C" QUORVANE_API void* quorvane_mesh_calloc_generic_buffer(quorvane_mesh* mesh) {
    return mesh_calloc_generic_buffer_of_at_least(mesh, kMinimumGenericBufferBytes);
}

// The counterpart of quorvane_mesh_calloc_generic_buffer, whose memory comes from quorvane_calloc
// and must go back through the same allocator.
extern "C" QUORVANE_API void quorvane_mesh_free_generic_buffer(void* buffer) {
    quorvane_free(buffer);
}

// ---- Signature -------------------------------------------------------------

extern "C" QUORVANE_API quorvane_status quorvane_mesh_set_signature(quorvane_mesh* mesh,
                                                                    const char* bytes,
                                                                    int length) {
    // Null bytes are accepted together with length 0, which stores an empty signature.
    if (!mesh || length < 0 || (!bytes && length > 0)) return QUORVANE_STATUS_ERROR;
    // Copy before releasing the old one: the bytes may be the mesh's own.
    char* copy = static_cast<char*>(quorvane_malloc(static_cast<uint64_t>(length) + 1));
    if (copy) {
        if (length > 0) std::memcpy(copy, bytes, static_cast<size_t>(length));
        // The terminator takes the extra byte allocated above and is not part of signature_length.
        copy[length] = '\0';
    }
    // Runs even if the copy failed, so running out of memory leaves the mesh unsigned instead of
    // keeping the old signature.
    quorvane_free(mesh->signature);
    mesh->signature = copy;
    mesh->signature_length = copy ? length : 0;
    return copy ? QUORVANE_STATUS_OK : QUORVANE_STATUS_NO_MEMORY;
}

extern "C" QUORVANE_API quorvane_status quorvane_mesh_get_signature(quorvane_mesh* mesh,
                                                                    char** bytes, int* length) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    // Hands out the mesh's own storage, not a copy; the pointer becomes invalid with the next
    // quorvane_mesh_set_signature. Either output may be null if it is not wanted.
    if (bytes) *bytes = mesh->signature;
    if (length) *length = mesh->signature_length;
    return QUORVANE_STATUS_OK;
}

extern "C" QUORVANE_API quorvane_status quorvane_mesh_is_signed(quorvane_mesh* mesh,
                                                                int* is_signed) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    // The length is tested as well because an empty signature still has a non-null one-byte
    // buffer.
    if (is_signed) *is_signed = mesh->signature && mesh->signature_length != 0 ? 1 : 0;
    return QUORVANE_STATUS_OK;
}

// ---- Required discretizations ------------------------------------------------

namespace {

constexpr int kRequiredDiscretizationInitialCapacity = 11;

}  // namespace

// Appends one record with its own copies of the ids and of the 3 * n coordinates. There is no
// search for an earlier record, so setting the same reference line twice keeps both. A new table
// is attached to the mesh only after everything has succeeded.
extern "C" QUORVANE_API quorvane_status
quorvane_mesh_set_required_discretization_on_reference_line(quorvane_mesh* mesh,
                                                            int reference_line, int n,
                                                            const int* ids, const double* xyz) {
    if (!mesh || n < 0 || (n > 0 && (!ids || !xyz))) return QUORVANE_STATUS_ERROR;
    mesh_required_discretization_table* table = mesh->required_discretizations;
    const bool created = table == nullptr;
    if (created) {
        table = static_cast<mesh_required_discretization_table*>(
            quorvane_calloc(1, sizeof(mesh_required_discretization_table)));
        if (!table) return QUORVANE_STATUS_NO_MEMORY;
        table->records = static_cast<mesh_required_discretization*>(quorvane_calloc(
            kRequiredDiscretizationInitialCapacity, sizeof(mesh_required_discretization)));
        if (!table->records) {
            quorvane_free(table);
            return QUORVANE_STATUS_NO_MEMORY;
        }
        table->capacity = kRequiredDiscretizationInitialCapacity;
    }
    // Undoes a table made by this call, which the mesh does not know yet. An existing table is
    // left alone and keeps its records.
    auto fail = [&] {
        if (created) {
            quorvane_free(table->records);
            quorvane_free(table);
        }
        return QUORVANE_STATUS_NO_MEMORY;
    };
    // Grows while one slot is still free: at capacity 11 the eleventh record, with count at 10,
    // doubles it to 22 first. The capacity check before the doubling keeps it within int.
    if (table->count + 1 >= table->capacity) {
        if (table->capacity > INT_MAX / 2) return fail();
        void* grown = quorvane_realloc(table->records, 2 * static_cast<uint64_t>(table->capacity) *
                                                           sizeof(mesh_required_discretization));
        if (!grown) return fail();
        // The pointer and the capacity are updated at once, so the table stays consistent even if
        // a later allocation in this call fails.
        table->records = static_cast<mesh_required_discretization*>(grown);
        table->capacity *= 2;
    }
    int* id_copy = static_cast<int*>(quorvane_malloc(static_cast<uint64_t>(n) * sizeof(int)));
    double* xyz_copy =
        static_cast<double*>(quorvane_malloc(3 * static_cast<uint64_t>(n) * sizeof(double)));
    if (!id_copy || !xyz_copy) {
        quorvane_free(id_copy);
        quorvane_free(xyz_copy);
        return fail();
    }
    // With n at 0 both source pointers may be null, and memcpy must not be given null pointers
    // even for zero bytes.
    if (n > 0) {
        std::memcpy(id_copy, ids, static_cast<size_t>(n) * sizeof(int));
        std::memcpy(xyz_copy, xyz, 3 * static_cast<size_t>(n) * sizeof(double));
    }
    // The count is raised after the slot is filled, so readers, which are bounded by count, never
    // reach an unset record.
    table->records[table->count] = {reference_line, n, id_copy, xyz_copy};
    ++table->count;
    mesh->required_discretizations = table;
    return QUORVANE_STATUS_OK;
}

extern "C" QUORVANE_API quorvane_status
quorvane_mesh_get_required_discretization_on_reference_line_count(quorvane_mesh* mesh,
                                                                  int* count) {
    if (!mesh || !count) return QUORVANE_STATUS_ERROR;
    *count = mesh->required_discretizations ? mesh->required_discretizations->count : 0;
    return QUORVANE_STATUS_OK;
}

// Records are numbered from 1 in the order they were added. The arrays returned are the stored
// ones, so the caller must not free them. They stay in place when the table grows, because growth
// moves the records and not the arrays they point to.
extern "C" QUORVANE_API quorvane_status quorvane_mesh_get_required_discretization_on_reference_line(
    quorvane_mesh* mesh, int i, int* reference_line, int* n, int** ids, double** xyz) {
    if (!mesh || !reference_line || !n || !ids || !xyz) return QUORVANE_STATUS_ERROR;
    const mesh_required_discretization_table* table = mesh->required_discretizations;
    if (!table || i < 1 || i > table->count) return QUORVANE_STATUS_ERROR;
    const mesh_required_discretization& record = table->records[i - 1];
    *reference_line = record.reference_line;
    *n = record.n;
    *ids = record.ids;
    *xyz = record.xyz;
    return QUORVANE_STATUS_OK;
}
