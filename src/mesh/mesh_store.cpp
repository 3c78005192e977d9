// The in-memory store: one plain array per attribute, sized lazily to the
// kind's count at the first item set after the count changed; entries never
// set read as zero.
#include "mesh/mesh_store.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "mesh/element_kinds.h"
#include "quorvane/context.h"
#include "quorvane_stubs.h"

namespace {

using store = mesh_in_memory_store;

// A null user_data passes through the cast as null, so each callback tests the result before it
// touches a field.
inline store* as_store(void* user_data) { return static_cast<store*>(user_data); }

// Resizes an array to exactly `count` entries, keeping the entries both
// sizes cover and zero-filling new ones. 0, -1 for a negative count
// (nothing touched), -5 when the size overflows or memory runs out (the
// array as it was). A count of 0 releases the array.
template <class T, int N>
int fit(mesh_store_array<T, N>& array, int32_t count) {
    // Equal sizes return before any allocation, so calling this on every item set costs one
    // comparison. Count 0 on an array that holds nothing also returns 0 here with data still null,
    // which is why the setters test data after a successful fit.
    if (array.allocated == count) return 0;
    if (count < 0) return QUORVANE_STATUS_ERROR;
    if (count == 0) {
        quorvane_free(array.data);
        array.data = nullptr;
        array.allocated = 0;
        return 0;
    }
    size_t bytes = 0;
    // The product is in bytes: 5 entries of three doubles need 5 x 24 = 120.
    if (__builtin_mul_overflow(static_cast<size_t>(count), sizeof(T) * N, &bytes)) return QUORVANE_STATUS_NO_MEMORY;
    // A first sizing takes zeroed memory directly (no pass over the pages).
    T* data = array.data ? static_cast<T*>(quorvane_realloc(array.data, bytes))
                         : static_cast<T*>(quorvane_calloc(1, bytes));
    // The result stays in a local until it is known to be good. Assigning a null realloc result
    // straight to array.data would lose the old block.
    if (!data) return QUORVANE_STATUS_NO_MEMORY;
    // realloc leaves the added tail undefined, while the getters promise zeros there. The offset
    // is in values and the length in bytes: growing three-double entries from 2 to 5 gives
    // old_values = 6, so 120 - 48 = 72 bytes are cleared from value 6 on. A first sizing skips
    // this, because calloc has already zeroed the block.
    if (array.data && count > array.allocated) {
        const size_t old_values = static_cast<size_t>(array.allocated) * N;
        std::memset(data + old_values, 0, bytes - old_values * sizeof(T));
    }
    array.data = data;
    array.allocated = count;
    return 0;
}

// Frees the lists from the 0-based entry `from` up to the current allocated size, so
// extra.allocated must still describe the old table. When `from` is at or past that size, nothing
// happens.
void release_lists(mesh_store_extra& extra, int32_t from) {
    for (int32_t i = from; i < extra.allocated; ++i) {
        quorvane_free(extra.lists[i]);
        extra.lists[i] = nullptr;
    }
}

// Resizes both extra-vertex tables to `count` entries together: new entries
// have no list and code 0, cut entries release their lists. Built in new
// blocks so that a failure leaves the tables exactly as they were.
int fit(mesh_store_extra& extra, int32_t count) {
    if (extra.allocated == count) return 0;
    if (count < 0) return QUORVANE_STATUS_ERROR;
    // The lists go before the table that holds their pointers, and the reset comes last because
    // release_lists reads both the table and its size.
    if (count == 0) {
        release_lists(extra, 0);
        quorvane_free(extra.lists);
        quorvane_free(extra.codes);
        extra = mesh_store_extra{};
        return 0;
    }
    const size_t n = static_cast<size_t>(count);
    auto* lists = static_cast<int32_t**>(quorvane_calloc(n, sizeof(int32_t*)));
    auto* codes = static_cast<int32_t*>(quorvane_calloc(n, sizeof(int32_t)));
    // Either allocation may have succeeded alone, so both pointers are handed back. The old tables
    // have not been touched at this point.
    if (!lists || !codes) {
        quorvane_free(lists);
        quorvane_free(codes);
        return QUORVANE_STATUS_NO_MEMORY;
    }
    // The smaller of the two sizes is copied, and the copy moves list pointers, not list contents.
    // Shrinking from 5 to 3 keeps entries 0 to 2, whose lists now belong to the new table.
    const size_t keep = static_cast<size_t>(extra.allocated < count ? extra.allocated : count);
    // On a first sizing the old tables are null, and memcpy must not be given null pointers even
    // for a length of zero.
    if (keep) {
        std::memcpy(lists, extra.lists, keep * sizeof(int32_t*));
        std::memcpy(codes, extra.codes, keep * sizeof(int32_t));
    }
    // Frees just the lists that were not carried over: entries 3 and 4 when shrinking from 5 to 3,
    // none when growing. It must run while extra still holds the old table and the old size.
    release_lists(extra, count);
    quorvane_free(extra.lists);
    quorvane_free(extra.codes);
    extra.lists = lists;
    extra.codes = codes;
    extra.allocated = count;
    return 0;
}

// Gives the type of the store field that a member pointer selects. The .* expression on an lvalue
// yields a reference, which has to be stripped before value_type and width can be read from it.
template <auto Array>
using array_of = std::remove_reference_t<decltype(std::declval<store&>().*Array)>;

// ---- Counts ---------------------------------------------------------------------

template <auto Count>
int get_count(int* count, void* user_data) {
    store* s = as_store(user_data);
    if (!s || !count) return QUORVANE_STATUS_ERROR;
    *count = s->*Count;
    return 0;
}

// Stores the number without checking it. With a negative count the getters reject every index and
// fit refuses the next item set. Lowering a count from 10 to 4 and back to 10 with no item set in
// between loses nothing, since the arrays were not resized; an item set made at 4 cuts that
// attribute's entries 5 to 10, which later read as zero.
template <auto Count>
int set_count(int count, void* user_data) {
    store* s = as_store(user_data);
    if (!s) return QUORVANE_STATUS_ERROR;
    s->*Count = count;  // arrays follow at their next item set
    return 0;
}

// ---- Items (int entries and coordinate triples) ----------------------------------

template <auto Count, auto Array>
int get_item(int index, typename array_of<Array>::value_type* value, void* user_data) {
    using A = array_of<Array>;
    using T = typename A::value_type;
    constexpr int N = A::width;
    store* s = as_store(user_data);
    // Indices are 1-based and bounded by the kind's current count, not by the array size. After a
    // count was lowered, entries still held beyond it are therefore out of reach.
    if (!s || !value || index < 1 || index > s->*Count) return QUORVANE_STATUS_ERROR;
    const A& array = s->*Array;
    // The index is valid but the array has not caught up with the count, for example item 7 after
    // a rise from 4 to 10. Zeros are returned without allocating, so reads do not change the
    // store.
    if (!array.data || index > array.allocated) {
        for (int i = 0; i < N; ++i) value[i] = T(0);
        return 0;
    }
    std::memcpy(value, array.data + static_cast<size_t>(index - 1) * N, sizeof(T) * N);
    return 0;
}

// Sizes the array first and checks the index afterwards. A call with a bad index can therefore
// still resize the array before it returns the error.
template <auto Count, auto Array>
int set_item(int index, const typename array_of<Array>::value_type* value, void* user_data) {
    using A = array_of<Array>;
    using T = typename A::value_type;
    constexpr int N = A::width;
    store* s = as_store(user_data);
    if (!s || !value) return QUORVANE_STATUS_ERROR;
    A& array = s->*Array;
    const int32_t count = s->*Count;
    if (int status = fit(array, count)) return status;
    // After a successful fit the array holds exactly count entries, so checking against count
    // bounds the write. The data test covers a count of 0.
    if (!array.data || index < 1 || index > count) return QUORVANE_STATUS_ERROR;
    std::memcpy(array.data + static_cast<size_t>(index - 1) * N, value, sizeof(T) * N);
    return 0;
}

// ---- Per-element-vertex vectors: one entry holds every local vertex's triple

template <auto Count, auto Array>
int get_vector(int index, int local_vertex, double vector[3], void* user_data) {
    using A = array_of<Array>;
    constexpr int locals = A::width / 3;
    store* s = as_store(user_data);
    // Both numbers are 1-based, and the local vertex is limited by the array's width: a width of
    // 12 values allows local vertices 1 to 4.
    if (!s || !vector || index < 1 || index > s->*Count || local_vertex < 1 ||
        local_vertex > locals)
        return QUORVANE_STATUS_ERROR;
    const A& array = s->*Array;
    if (!array.data || index > array.allocated) {
        vector[0] = vector[1] = vector[2] = 0.0;
        return 0;
    }
    // Skips whole entries first, then triples within the entry. With width 12, index 2 and local
    // vertex 3 start at value 12 + 6 = 18.
    const double* v = array.data + static_cast<size_t>(index - 1) * A::width + (local_vertex - 1) * 3;
    vector[0] = v[0];
    vector[1] = v[1];
    vector[2] = v[2];
    return 0;
}

// Writes one triple and leaves the entry's other local vertices as they were; those not yet set
// read as zero because fit clears new entries.
template <auto Count, auto Array>
int set_vector(int index, int local_vertex, const double vector[3], void* user_data) {
    using A = array_of<Array>;
    constexpr int locals = A::width / 3;
    store* s = as_store(user_data);
    if (!s || !vector) return QUORVANE_STATUS_ERROR;
    A& array = s->*Array;
    const int32_t count = s->*Count;
    if (int status = fit(array, count)) return status;
    if (!array.data || index < 1 || index > count || local_vertex < 1 || local_vertex > locals)
        return QUORVANE_STATUS_ERROR;
    double* v = array.data + static_cast<size_t>(index - 1) * A::width + (local_vertex - 1) * 3;
    v[0] = vector[0];
    v[1] = vector[1];
    v[2] = vector[2];
    return 0;
}

// ---- Extra vertices ---------------------------------------------------------------

// Number of indices a type code carries (remainder with the code's sign).
inline int extra_length(int type_code) { return quorvane::extra_code_count(type_code); }

// The caller's buffer must have room for as many indices as the stored code carries, since the
// length is not passed in. Before the tables are sized, an element reports code 0 and the buffer
// is left alone.
template <auto Count, auto Extra>
int get_extra(int index, int* type_code, int* extra_vertices, void* user_data) {
    store* s = as_store(user_data);
    if (!s || !type_code || index < 1 || index > s->*Count) return QUORVANE_STATUS_ERROR;
    const mesh_store_extra& extra = s->*Extra;
    if (!extra.codes || !extra.lists || index > extra.allocated) {
        *type_code = 0;
        return 0;
    }
    const int32_t code = extra.codes[index - 1];
    // The length is worked out before any output is written, so a call that fails for want of a
    // buffer leaves *type_code unchanged and cannot be used to ask for the length.
    const int n = extra_length(code);
    // A caller that only asks for the code of an element without extra
    // vertices needs no list buffer.
    if (n >= 1 && !extra_vertices) return QUORVANE_STATUS_ERROR;
    *type_code = code;
    const int32_t* list = extra.lists[index - 1];
    if (n >= 1 && list) std::memcpy(extra_vertices, list, sizeof(int32_t) * static_cast<size_t>(n));
    return 0;
}

// Keeps its own copy of the indices, so the caller's buffer is free for reuse after the call. A
// code that carries no indices drops the element's earlier list and is stored alone.
template <auto Count, auto Extra>
int set_extra(int index, int type_code, const int* extra_vertices, void* user_data) {
    store* s = as_store(user_data);
    if (!s) return QUORVANE_STATUS_ERROR;
    mesh_store_extra& extra = s->*Extra;
    const int32_t count = s->*Count;
    if (int status = fit(extra, count)) return status;
    if (!extra.codes || !extra.lists || index < 1 || index > count) return QUORVANE_STATUS_ERROR;
    const int n = extra_length(type_code);
    // Checked before the old list is freed, so a call without the needed buffer leaves the
    // element's previous code and list in place.
    if (n >= 1 && !extra_vertices) return QUORVANE_STATUS_ERROR;
    const size_t i = static_cast<size_t>(index - 1);
    quorvane_free(extra.lists[i]);
    extra.lists[i] = nullptr;
    if (n >= 1) {
        auto* list = static_cast<int32_t*>(quorvane_calloc(static_cast<size_t>(n), sizeof(int32_t)));
        if (!list) {
            // The old list is already gone here. Leaving the old code would promise indices that
            // no list holds, so the element goes back to having no extra vertices.
            extra.codes[i] = 0;
            return QUORVANE_STATUS_NO_MEMORY;
        }
        std::memcpy(list, extra_vertices, sizeof(int32_t) * static_cast<size_t>(n));
        extra.lists[i] = list;
    }
    extra.codes[i] = type_code;
    return 0;
}

// ---- Subdomain descriptions: {tag, seed type, seed index, orientation} -----------

template <auto Count, auto Array>
int get_subdomain(int index, int* subdomain_tag, int* seed_type, int* seed_index,
                  int* orientation, void* user_data) {
    store* s = as_store(user_data);
    if (!s || index < 1 || index > s->*Count) return QUORVANE_STATUS_ERROR;
    const auto& array = s->*Array;
    // These zeros are the answer when the array has not yet grown to this index.
    int fields[4] = {0, 0, 0, 0};
    if (array.data && index <= array.allocated)
        std::memcpy(fields, array.data + static_cast<size_t>(index - 1) * 4, sizeof fields);
    // Any output may be NULL.
    if (subdomain_tag) *subdomain_tag = fields[0];
    if (seed_type) *seed_type = fields[1];
    if (seed_index) *seed_index = fields[2];
    if (orientation) *orientation = fields[3];
    return 0;
}

// Replaces all four fields of the entry together; there is no way to set one and keep the rest
// through this callback. Field values are stored unchecked.
template <auto Count, auto Array>
int set_subdomain(int index, int subdomain_tag, int seed_type, int seed_index, int orientation,
                  void* user_data) {
    store* s = as_store(user_data);
    if (!s) return QUORVANE_STATUS_ERROR;
    auto& array = s->*Array;
    const int32_t count = s->*Count;
    if (int status = fit(array, count)) return status;
    if (!array.data || index < 1 || index > count) return QUORVANE_STATUS_ERROR;
    int32_t* entry = array.data + static_cast<size_t>(index - 1) * 4;
    entry[0] = subdomain_tag;
    entry[1] = seed_type;
    entry[2] = seed_index;
    entry[3] = orientation;
    return 0;
}

template <class T, int N>
void release(mesh_store_array<T, N>& array) {
    quorvane_free(array.data);
    array = mesh_store_array<T, N>{};
}

// The status can be ignored: resizing to 0 allocates nothing and has no failing path.
void release(mesh_store_extra& extra) { fit(extra, 0); }

// Lets the release walk call the same name on every slot, with the field's type choosing the
// overload.
void release(int32_t&) {}  // count fields own nothing

}  // namespace

// ---- The named callbacks, one getter and one setter per slot ---------------------

#define MESH_STORE_GET_COUNT(name, kind) get_count<&store::name>
#define MESH_STORE_SET_COUNT(name, kind) set_count<&store::name>
// The kind name selects the count that governs the array: kind vertex pastes to vertex_count. All
// attributes of one kind thus share a count, while each array keeps its own allocated size.
#define MESH_STORE_GET_ITEM(name, kind) get_item<&store::kind##_count, &store::name>
#define MESH_STORE_SET_ITEM(name, kind) set_item<&store::kind##_count, &store::name>
#define MESH_STORE_GET_VECTOR(name, kind) get_vector<&store::kind##_count, &store::name>
#define MESH_STORE_SET_VECTOR(name, kind) set_vector<&store::kind##_count, &store::name>
#define MESH_STORE_GET_EXTRA(name, kind) get_extra<&store::kind##_count, &store::name>
#define MESH_STORE_SET_EXTRA(name, kind) set_extra<&store::kind##_count, &store::name>
#define MESH_STORE_GET_SUBDOMAIN(name, kind) get_subdomain<&store::kind##_count, &store::name>
#define MESH_STORE_SET_SUBDOMAIN(name, kind) set_subdomain<&store::kind##_count, &store::name>

// Wraps the templates in plain functions with the exact signature of each slot. Other code here
// compares a slot's callback with these names to tell whether the slot still belongs to the store.
#define MESH_STORE_DEFINE_CALLBACKS_(number, name, kind, shape, type, arity, default_get)   \
    int mesh_mem_get_##name(QUORVANE_MESH_GET_PARAMS_##shape(type),             \
                            void* user_data) {                                               \
        return MESH_STORE_GET_##shape(name, kind)(MESH_GET_ARGS_##shape, user_data);          \
    }                                                                                        \
    int mesh_mem_set_##name(QUORVANE_MESH_SET_PARAMS_##shape(type),             \
                            void* user_data) {                                               \
        return MESH_STORE_SET_##shape(name, kind)(MESH_SET_ARGS_##shape, user_data);          \
    }
QUORVANE_MESH_SLOTS(MESH_STORE_DEFINE_CALLBACKS_)
#undef MESH_STORE_DEFINE_CALLBACKS_

void mesh_in_memory_store_free(void* object) {
    // Takes void* so that it can be registered as the destructor of an attached object.
    store* s = static_cast<store*>(object);
    if (!s) return;
#define MESH_STORE_RELEASE_(number, name, kind, shape, type, arity, default_get) release(s->name);
    // Every field is released before the store itself, because the array pointers live inside it.
    QUORVANE_MESH_SLOTS(MESH_STORE_RELEASE_)
#undef MESH_STORE_RELEASE_
    quorvane_free(s);
}

// Count fields have no array, so they report -1, which keeps them distinct from an attribute array
// that is still empty (0).
#define MESH_STORE_ALLOCATED_COUNT(field) (-1)
#define MESH_STORE_ALLOCATED_ITEM(field) (field).allocated
#define MESH_STORE_ALLOCATED_VECTOR(field) (field).allocated
#define MESH_STORE_ALLOCATED_EXTRA(field) (field).allocated
#define MESH_STORE_ALLOCATED_SUBDOMAIN(field) (field).allocated

// Returns the size an attribute array really has, which may lag behind the kind's count in either
// direction.
int32_t mesh_in_memory_store_allocated_count(const mesh_in_memory_store* s, int number) {
    if (!s) return -1;
    switch (number) {
#define MESH_STORE_ALLOCATED_CASE_(number, name, kind, shape, type, arity, default_get) \
    case number:                                                                         \
        return MESH_STORE_ALLOCATED_##shape(s->name);
        QUORVANE_MESH_SLOTS(MESH_STORE_ALLOCATED_CASE_)
#undef MESH_STORE_ALLOCATED_CASE_
        default:
            return -1;
    }
}

// True means that the slot still reads through the store and that its array holds nothing, so
// every valid index reads as zero. With a count of 100 and no item set, the allocated size is 0
// and this is true; after the first set it is 100 and this is false. Count slots give -1 and so
// are never reported as empty.
bool mesh_slot_is_empty_store_attribute(const quorvane_mesh* mesh, int number) {
    if (!mesh) return false;
    switch (number) {
// The getter is compared first because user data is known to be a store only when the callback is
// the store's own. The && keeps a foreign pointer from being read.
#define MESH_STORE_EMPTY_CASE_(number, name, kind, shape, type, arity, default_get)            \
    case number:                                                                                \
        return mesh->name.get == mesh_mem_get_##name &&                                         \
               mesh_in_memory_store_allocated_count(                                            \
                   static_cast<const store*>(mesh->name.get_user_data), number) == 0;
        QUORVANE_MESH_SLOTS(MESH_STORE_EMPTY_CASE_)
#undef MESH_STORE_EMPTY_CASE_
        default:
            return false;
    }
}

// ---- Construction --------------------------------------------------------------------

extern "C" QUORVANE_API quorvane_mesh* quorvane_mesh_new_in_memory(quorvane_context* context) {
    auto* mesh = static_cast<quorvane_mesh*>(quorvane_calloc(1, sizeof(quorvane_mesh)));
    // The store starts as zero bytes, which the code relies on as its empty state: counts of 0,
    // null arrays and allocated sizes of 0.
    auto* s = static_cast<store*>(quorvane_calloc(1, sizeof(store)));
    if (!mesh || !s) {
        quorvane_free(mesh);
        quorvane_free(s);
        return nullptr;
    }
// Getter and setter of every slot get the same store pointer, so a value set through one is seen
// by the other.
#define MESH_STORE_INSTALL_(number, name, kind, shape, type, arity, default_get) \
    mesh->name.get = mesh_mem_get_##name;                                        \
    mesh->name.set = mesh_mem_set_##name;                                        \
    mesh->name.get_user_data = s;                                                \
    mesh->name.set_user_data = s;
    QUORVANE_MESH_SLOTS(MESH_STORE_INSTALL_)
#undef MESH_STORE_INSTALL_
    mesh->kind_magic = kMeshKindMagic;
    mesh->context = context;
    mesh->attached_objects = attached_object_list_new();
    // Attaching hands the store to the mesh. If that fails, the mesh does not own it, so it is
    // freed separately below, after the mesh that points to it. Once attached, the later failure
    // path destroys just the mesh.
    if (!mesh->attached_objects ||
        quorvane_mesh_attach_object(mesh, s, mesh_in_memory_store_free) != 0) {
        mesh_destroy(mesh);
        mesh_in_memory_store_free(s);
        return nullptr;
    }
    // A NULL or refusing context leaves the mesh unattached (the caller
    // deletes it); running out of memory while attaching fails the call.
    if (context && quorvane_context_attach_object(context, mesh, mesh_destroy) == QUORVANE_STATUS_NO_MEMORY) {
        mesh_destroy(mesh);
        return nullptr;
    }
    // Replaces the bits under the dimension mask with 3 and keeps all other flags.
    mesh->flags = (mesh->flags & ~kMeshDimensionMask) | 3u;
    return mesh;
}

// ---- Bulk access -----------------------------------------------------------------

namespace {

// Hands out the array itself, not a copy, with both sizes. A reader must stay within the smaller
// of allocated and count; items between allocated and count are to be taken as zero.
template <class T, int N>
void view_of(const mesh_store_array<T, N>& array, int32_t count, mesh_store_items* out) {
    out->data = array.data;
    out->allocated = array.allocated;
    out->count = count;
}

// Brings the array to the full count before exposing it, so the caller may write all count entries
// directly. With a count of 0 it succeeds with null data. On failure neither output is written.
template <class T, int N>
int fill_of(mesh_store_array<T, N>& array, int32_t count, void** data, int32_t* out_count) {
    if (int status = fit(array, count)) return status;
    *data = array.data;
    *out_count = count;
    return 0;
}

}  // namespace

#define MESH_STORE_VIEW_COUNT(name, kind) return false;
#define MESH_STORE_VIEW_SUBDOMAIN(name, kind) return false;
// The user data is cast before the getter is checked but not read until afterwards, so a slot with
// a foreign callback is turned down without touching its data.
#define MESH_STORE_VIEW_ITEM(name, kind)                                                  \
    {                                                                                     \
        const store* s = static_cast<const store*>(mesh->name.get_user_data);            \
        if (mesh->name.get != mesh_mem_get_##name || !s) return false;                    \
        view_of(s->name, s->kind##_count, out);                                           \
        return true;                                                                      \
    }
#define MESH_STORE_VIEW_VECTOR(name, kind) MESH_STORE_VIEW_ITEM(name, kind)
// Exposes the type codes alone; the index lists stay reachable through the getter. Data is null
// with allocated 0 unless both tables exist.
#define MESH_STORE_VIEW_EXTRA(name, kind)                                                 \
    {                                                                                     \
        const store* s = static_cast<const store*>(mesh->name.get_user_data);            \
        if (mesh->name.get != mesh_mem_get_##name || !s) return false;                    \
        out->data = s->name.lists ? s->name.codes : nullptr;                              \
        out->allocated = out->data ? s->name.allocated : 0;                               \
        out->count = s->kind##_count;                                                     \
        return true;                                                                      \
    }

// False means that no direct view exists and out was not written. A true result may still carry
// null data when no item has been set. The pointer is good until the array is next resized or
// released.
bool mesh_store_get_items(const quorvane_mesh* mesh, int number, mesh_store_items* out) {
    if (!mesh || !out) return false;
    switch (number) {
#define MESH_STORE_VIEW_CASE_(number, name, kind, shape, type, arity, default_get) \
    case number:                                                                    \
        MESH_STORE_VIEW_##shape(name, kind)
        QUORVANE_MESH_SLOTS(MESH_STORE_VIEW_CASE_)
#undef MESH_STORE_VIEW_CASE_
        default:
            return false;
    }
}

#define MESH_STORE_FILL_COUNT(name, kind) return 1;
#define MESH_STORE_FILL_VECTOR(name, kind) return 1;
#define MESH_STORE_FILL_EXTRA(name, kind) return 1;
#define MESH_STORE_FILL_SUBDOMAIN(name, kind) return 1;
// Checks the setter and its user data rather than the getter's, since the two can be replaced
// independently and this path stands in for setting items.
#define MESH_STORE_FILL_ITEM(name, kind)                                                  \
    {                                                                                     \
        store* s = static_cast<store*>(mesh->name.set_user_data);                        \
        if (mesh->name.set != mesh_mem_set_##name || !s) return 1;                        \
        return fill_of(s->name, s->kind##_count, data, count);                            \
    }

// Returns 1 when the slot cannot be filled directly, 0 when data and count are ready, and fit's
// error status when sizing failed. The pointer may go stale after a count change followed by
// another set or fill, because resizing can move the block.
int mesh_store_fill_items(quorvane_mesh* mesh, int number, void** data, int32_t* count) {
    if (!mesh || !data || !count) return 1;
    switch (number) {
#define MESH_STORE_FILL_CASE_(number, name, kind, shape, type, arity, default_get) \
    case number:                                                                    \
        MESH_STORE_FILL_##shape(name, kind)
        QUORVANE_MESH_SLOTS(MESH_STORE_FILL_CASE_)
#undef MESH_STORE_FILL_CASE_
        default:
            return 1;
    }
}
