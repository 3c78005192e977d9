// The mesh object: creation, destruction, dimension, attached objects and
// the dispatching getters, setters and installers of every slot.
#include "mesh/mesh_internal.h"

#include "mesh/mesh_extras.h"
#include "quorvane/context.h"
#include "quorvane_stubs.h"

namespace {

// ---- Default callbacks of a new mesh ----------------------------------------

int mesh_default_get_count(int* count, void*) {
    // A fresh mesh reports zero for its counts and still succeeds, so a caller looping from 1 to
    // the count simply does nothing; only a null output pointer is an error.
    if (!count) return QUORVANE_STATUS_ERROR;
    *count = 0;
    return 0;
}

// Only the first coordinate is written: callers that need all three zero
// their buffer first.
int mesh_default_get_coordinates(int, double* value, void*) {
    if (!value) return QUORVANE_STATUS_ERROR;
    value[0] = 0.0;
    return 0;
}

// Unlike the coordinate default, this one writes all three components, so the caller's buffer must
// hold three doubles but need not be zeroed first.
int mesh_default_get_vector(int, double* value, void*) {
    if (!value) return QUORVANE_STATUS_ERROR;
    value[0] = value[1] = value[2] = 0.0;
    return 0;
}

// Takes two leading integers instead of one, so it cannot share the function above: the callback
// type of these slots differs. Both integers are ignored, whatever their value.
int mesh_default_get_element_vertex_vector(int, int, double vector[3], void*) {
    if (!vector) return QUORVANE_STATUS_ERROR;
    vector[0] = vector[1] = vector[2] = 0.0;
    return 0;
}

// Only the first int, whatever the slot's arity.
int mesh_default_get_integer(int, int* value, void*) {
    if (!value) return QUORVANE_STATUS_ERROR;
    // A caller reading a slot of several integers keeps its own values in the rest. With int v[4]
    // = {} beforehand the result is 0 0 0 0; without it, entries 1 to 3 would be indeterminate.
    value[0] = 0;
    return 0;
}

// The two outputs are handled separately: if one pointer is null the other is still written, yet
// the call returns an error. An error here therefore does not mean that nothing was stored.
int mesh_default_get_extra_vertices(int, int* type_code, int* extra_vertices, void*) {
    if (type_code) *type_code = 0;
    if (extra_vertices) extra_vertices[0] = 0;
    return (type_code && extra_vertices) ? QUORVANE_STATUS_OK : QUORVANE_STATUS_ERROR;
}

// A new mesh is read-only until set callbacks are installed.
int mesh_default_set(int, void*) { return QUORVANE_STATUS_ERROR; }
// The setter defaults share one name and differ only in signature. Assigning the name to a slot's
// set pointer, whose type is fixed, selects the matching overload, so a new callback signature
// needs its own overload here.
int mesh_default_set(int, const int*, void*) { return QUORVANE_STATUS_ERROR; }
int mesh_default_set(int, const double*, void*) { return QUORVANE_STATUS_ERROR; }
int mesh_default_set(int, int, const double*, void*) { return QUORVANE_STATUS_ERROR; }
int mesh_default_set(int, int, const int*, void*) { return QUORVANE_STATUS_ERROR; }

// These names are reached only by token pasting: the get half from a slot row's default_get
// column, the set half from its shape column. A new word in either column needs a matching
// definition here, or the expansion fails to compile.
#define MESH_DEFAULT_GET_COUNT mesh_default_get_count
#define MESH_DEFAULT_GET_FIRST_DOUBLE mesh_default_get_coordinates
#define MESH_DEFAULT_GET_THREE_DOUBLES mesh_default_get_vector
#define MESH_DEFAULT_GET_VECTOR mesh_default_get_element_vertex_vector
#define MESH_DEFAULT_GET_FIRST_INT mesh_default_get_integer
#define MESH_DEFAULT_GET_EXTRA mesh_default_get_extra_vertices
// A slot with this default has no getter at all. slot_call turns the null callback into an error,
// so reading it fails until a callback is installed, whereas the other defaults answer with zeros.
#define MESH_DEFAULT_GET_NONE nullptr
#define MESH_DEFAULT_SET_COUNT mesh_default_set
#define MESH_DEFAULT_SET_ITEM mesh_default_set
#define MESH_DEFAULT_SET_VECTOR mesh_default_set
#define MESH_DEFAULT_SET_EXTRA mesh_default_set
#define MESH_DEFAULT_SET_SUBDOMAIN nullptr

// ---- Dispatch ------------------------------------------------------------------
// One indirect call and nothing more: the callback decides about indices
// and pointers.

// The get half (Get) or the set half of a slot: its callback and user data.
template <bool Get, class Slot>
auto& callback_of(Slot& slot) {
    // The branch must be if constexpr: the discarded return takes no part in deducing the return
    // type, so the get and set halves can have different callback types. The result is a reference
    // because slot_install assigns through it.
    if constexpr (Get) return slot.get;
    else return slot.set;
}
template <bool Get, class Slot>
void*& user_data_of(Slot& slot) {
    if constexpr (Get) return slot.get_user_data;
    else return slot.set_user_data;
}

// Slot is a pointer to member passed as a template argument, so each exported function is bound to
// its slot at compile time. The caller's arguments go first and the user data last, and the
// callback's status is returned unchanged.
template <bool Get, auto Slot, class... Args>
inline quorvane_status slot_call(quorvane_mesh* mesh, Args... args) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    auto& slot = mesh->*Slot;
    auto callback = callback_of<Get>(slot);
    if (!callback) return QUORVANE_STATUS_ERROR;
    return callback(args..., user_data_of<Get>(slot));
}

// Replaces one half of a slot and leaves the other alone, so a mesh can have custom getters and
// still refuse writes. A null callback is accepted: it makes later calls fail and does not bring
// the default back.
template <bool Get, auto Slot, class Callback>
inline quorvane_status slot_install(quorvane_mesh* mesh, Callback callback, void* user_data) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    auto& slot = mesh->*Slot;
    callback_of<Get>(slot) = callback;
    user_data_of<Get>(slot) = user_data;
    return 0;
}

}  // namespace

// ---- Internal services ------------------------------------------------------------

void mesh_install_default_callbacks(quorvane_mesh* mesh) {
// Each row sets both halves and clears both user data pointers. For example, FIRST_INT in the
// default_get column pastes to MESH_DEFAULT_GET_FIRST_INT, which expands to
// mesh_default_get_integer.
#define MESH_INSTALL_DEFAULT_(number, name, kind, shape, type, arity, default_get) \
    mesh->name.get = MESH_DEFAULT_GET_##default_get;                                \
    mesh->name.get_user_data = nullptr;                                             \
    mesh->name.set = MESH_DEFAULT_SET_##shape;                                      \
    mesh->name.set_user_data = nullptr;
    QUORVANE_MESH_SLOTS(MESH_INSTALL_DEFAULT_)
#undef MESH_INSTALL_DEFAULT_
}

// Compares the getter pointer only; user data and the set half play no part. The cast gives the
// default the slot's exact callback type, including where it is nullptr. Each slot number becomes
// a case label, so two rows with the same number would not compile.
bool mesh_slot_get_is_default(const quorvane_mesh* mesh, int number) {
    if (!mesh) return false;
    switch (number) {
#define MESH_IS_DEFAULT_(number, name, kind, shape, type, arity, default_get) \
    case number:                                                               \
        return mesh->name.get ==                                               \
               static_cast<QUORVANE_MESH_GET_CALLBACK_##shape(type)>(MESH_DEFAULT_GET_##default_get);
        QUORVANE_MESH_SLOTS(MESH_IS_DEFAULT_)
#undef MESH_IS_DEFAULT_
        default:
            return false;
    }
}

// Takes void* so that it can be registered with the context as the mesh's delete function. It does
// not detach the mesh from the context; mesh_discard does that first when the deletion starts from
// the mesh.
void mesh_destroy(void* object) {
    auto* mesh = static_cast<quorvane_mesh*>(object);
    if (!mesh) return;
    // Attached objects go first, while the extras and the mesh itself still exist.
    attached_object_list_destroy(mesh->attached_objects);
    mesh->attached_objects = nullptr;
    mesh_release_extras(mesh);
    mesh->kind_magic = 0;
    quorvane_free(mesh);
}

void mesh_discard(quorvane_mesh* mesh) {
    if (!mesh) return;
    // The context must forget the mesh before it is freed, or it would keep a pointer to released
    // memory together with mesh_destroy. The status is ignored because a mesh the context refused
    // to attach still has to be destroyed.
    if (mesh->context) quorvane_context_delete_attached_object(mesh->context, mesh);
    mesh_destroy(mesh);
}

// ---- Exported operations ------------------------------------------------------------

extern "C" {

QUORVANE_API quorvane_mesh* quorvane_mesh_new(quorvane_context* context) {
    if (!context) return nullptr;
    auto* mesh = static_cast<quorvane_mesh*>(quorvane_calloc(1, sizeof(quorvane_mesh)));
    if (!mesh) return nullptr;
    mesh->kind_magic = kMeshKindMagic;
    mesh->context = context;
    mesh->attached_objects = attached_object_list_new();
    if (!mesh->attached_objects) {
        // Plain release is enough here: the list is the first thing the mesh owns, and it was not
        // created.
        quorvane_free(mesh);
        return nullptr;
    }
    mesh_install_default_callbacks(mesh);
    // A context that refuses the mesh (not a context, being deleted) leaves
    // it unattached and the caller's to delete; running out of memory while
    // attaching fails the construction, so nothing is left behind.
    if (quorvane_context_attach_object(context, mesh, mesh_destroy) == QUORVANE_STATUS_NO_MEMORY) {
        // The attachment failed, so there is nothing to detach and mesh_destroy is called directly
        // instead of mesh_discard.
        mesh_destroy(mesh);
        return nullptr;
    }
    // A new mesh is three-dimensional. The other flag bits are kept.
    mesh->flags = (mesh->flags & ~kMeshDimensionMask) | 3u;
    return mesh;
}

QUORVANE_API void quorvane_mesh_delete(quorvane_mesh* mesh) { mesh_discard(mesh); }

QUORVANE_API quorvane_status quorvane_mesh_get_context(quorvane_mesh* mesh,
                                                       quorvane_context** context) {
    if (!context) return QUORVANE_STATUS_ERROR;
    *context = nullptr;
    // The output is already null at this point, so a rejected mesh never leaves the caller with a
    // stale context pointer.
    if (!is_mesh(mesh)) return QUORVANE_STATUS_ERROR;
    *context = mesh->context;
    return 0;
}

QUORVANE_API quorvane_status quorvane_mesh_get_dimension(quorvane_mesh* mesh, int* dimension) {
    if (!mesh || !dimension) return QUORVANE_STATUS_ERROR;
    *dimension = static_cast<int>(mesh->flags & kMeshDimensionMask);
    return 0;
}

QUORVANE_API quorvane_status quorvane_mesh_set_dimension(quorvane_mesh* mesh, int dimension) {
    if (!mesh || (dimension != 2 && dimension != 3)) return QUORVANE_STATUS_ERROR;
    // The old dimension must be cleared before the new one is merged in: going from 3 to 2 with a
    // bare OR would give 3 | 2 = 3 and leave the mesh three-dimensional.
    mesh->flags = (mesh->flags & ~kMeshDimensionMask) | static_cast<uint32_t>(dimension);
    return 0;
}

QUORVANE_API quorvane_status quorvane_mesh_attach_object(
    quorvane_mesh* mesh, void* object, quorvane_context_object_delete_function_t delete_function) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    // The object joins the mesh's own list, which mesh_destroy tears down, so its lifetime is tied
    // to the mesh and not directly to the context.
    return attached_object_list_attach(mesh->attached_objects, object, delete_function);
}

QUORVANE_API quorvane_status quorvane_mesh_check_consistency(quorvane_mesh*) { return 0; }

// The four functions of every slot.
#define MESH_DEFINE_SLOT_(number, name, kind, shape, type, arity, default_get)                   \
    QUORVANE_API quorvane_status quorvane_mesh_get_##name(quorvane_mesh* mesh,                   \
                                                          QUORVANE_MESH_GET_PARAMS_##shape(type)) { \
        return slot_call<true, &quorvane_mesh::name>(mesh, MESH_GET_ARGS_##shape);                      \
    }                                                                                            \
    QUORVANE_API quorvane_status quorvane_mesh_set_##name(quorvane_mesh* mesh,                   \
                                                          QUORVANE_MESH_SET_PARAMS_##shape(type)) { \
        return slot_call<false, &quorvane_mesh::name>(mesh, MESH_SET_ARGS_##shape);                      \
    }                                                                                            \
    QUORVANE_API quorvane_status quorvane_mesh_set_get_##name(                                   \
        quorvane_mesh* mesh, QUORVANE_MESH_GET_CALLBACK_##shape(type) callback, void* user_data) {     \
        return slot_install<true, &quorvane_mesh::name>(mesh, callback, user_data);                \
    }                                                                                            \
    QUORVANE_API quorvane_status quorvane_mesh_set_set_##name(                                   \
        quorvane_mesh* mesh, QUORVANE_MESH_SET_CALLBACK_##shape(type) callback, void* user_data) {     \
        return slot_install<false, &quorvane_mesh::name>(mesh, callback, user_data);                \
    }

// The required_property functions generated here are the targets of the aliases below. An alias
// needs its target defined in the same translation unit, so the two expansions have to stay
// together in one source file.
QUORVANE_MESH_SLOTS(MESH_DEFINE_SLOT_)
#undef MESH_DEFINE_SLOT_

// The required_status names are symbol aliases of the required_property
// functions: the same code under a second name.
#define MESH_DEFINE_REQUIRED_STATUS_ALIAS_(kind)                                              \
    QUORVANE_API quorvane_status quorvane_mesh_get_##kind##_required_status(                  \
        quorvane_mesh*, int, int*)                                                             \
        __attribute__((alias("quorvane_mesh_get_" #kind "_required_property")));               \
    QUORVANE_API quorvane_status quorvane_mesh_set_##kind##_required_status(                  \
        quorvane_mesh*, int, const int*)                                                       \
        __attribute__((alias("quorvane_mesh_set_" #kind "_required_property")));               \
    QUORVANE_API quorvane_status quorvane_mesh_set_get_##kind##_required_status(              \
        quorvane_mesh*, quorvane_mesh_get_int_item_t, void*)                                       \
        __attribute__((alias("quorvane_mesh_set_get_" #kind "_required_property")));           \
    QUORVANE_API quorvane_status quorvane_mesh_set_set_##kind##_required_status(              \
        quorvane_mesh*, quorvane_mesh_set_int_item_t, void*)                                       \
        __attribute__((alias("quorvane_mesh_set_set_" #kind "_required_property")));

QUORVANE_MESH_REQUIRED_STATUS_KINDS(MESH_DEFINE_REQUIRED_STATUS_ALIAS_)
#undef MESH_DEFINE_REQUIRED_STATUS_ALIAS_

}  // extern "C"
