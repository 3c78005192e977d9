// The sizemap object and the element generation map: construction over a
// cad, a mesh or a context, destruction, field getters and the per-vertex
// accessors.
#include <cstring>

#include "core/reporter.h"
#include "quorvane/cad.h"
#include "quorvane/context.h"
#include "quorvane/mesh.h"
#include "quorvane_stubs.h"
#include "sizing/sizemap_internal.h"

namespace {

// The value none stands for a type number outside 1 to 19, which makes quorvane_sizemap_new refuse
// the call.
enum class parent_kind { none, cad, mesh, context };

// The parent each type is defined over.
parent_kind parent_of_type(int type) {
    // The group decides which cast quorvane_sizemap_new applies to its untyped parent pointer. A
    // number listed in the wrong group would make it read a mesh as a cad, or the reverse, with no
    // check to catch it.
    switch (type) {
        case 1: case 2: case 3: case 5: case 6: case 10: case 11: case 12: case 15: case 18:
            return parent_kind::cad;
        case 4: case 8: case 13: case 14: case 16: case 17: case 19:
            return parent_kind::mesh;
        case 7: case 9:
            return parent_kind::context;
        default:
            return parent_kind::none;
    }
}

// Attached objects newest first, then the user data, then the record: the
// common end of both kinds of object.
template <class Object>
void destroy_object(Object* object) {
    if (!object) return;
    // The list pointer is still null here when a constructor gives up before creating the list.
    attached_object_list_destroy(object->attached_objects);
    // The delete function runs only when there is user data to give it, so a null user_data is
    // never passed on. Without a delete function the user data stays the caller's to release.
    if (object->head.delete_function && object->head.user_data)
        object->head.delete_function(object->head.user_data);
    quorvane_free(object);
}

// Takes void* because the context stores it as the destructor of the attached map;
// quorvane_element_generation_map_delete and the failed constructor call it directly.
void element_generation_map_free(void* map) {
    destroy_object(static_cast<quorvane_element_generation_map*>(map));
}

// Explicit deletion of either kind of object. The context's entry goes first, since otherwise the
// context would keep a pointer to a freed record and a destructor to run on it.
template <class Object>
void delete_object(Object* object, void (*destroy)(void*)) {
    if (!object) return;
    // The context field is set only once attaching has succeeded, so null means there is no entry
    // to remove.
    if (object->head.context) quorvane_context_delete_attached_object(object->head.context, object);
    destroy(object);
}

// The attached object joins the list that destroy_object releases, so it lives as long as the
// sizemap or map it hangs on.
template <class Object>
quorvane_status attach_to(Object* object, void* attached,
                          quorvane_context_object_delete_function_t destructor) {
    if (!object) return QUORVANE_STATUS_ERROR;
    return attached_object_list_attach(object->attached_objects, attached, destructor);
}

// The field getters of both objects read the common head.
template <class T>
quorvane_status get_field(const sizemap_head* head, T sizemap_head::*field, T* out) {
    // On a null handle or a null out pointer nothing is written. A field that holds null is still
    // a success: the caller gets status 0 and a null value.
    if (!head || !out) return QUORVANE_STATUS_ERROR;
    *out = head->*field;
    return 0;
}

// Both overloads turn a null handle into a null head, so the single test in get_field covers the
// handle as well.
const sizemap_head* head_of(const quorvane_sizemap* s) { return s ? &s->head : nullptr; }
const sizemap_head* head_of(const quorvane_element_generation_map* m) {
    return m ? &m->head : nullptr;
}

// The type must match before the function is cast, because the type tells how many doubles the
// callback writes: an aniso callback reached through the size getter would put six values into
// room for one. The callback's own status is returned unchanged.
quorvane_status get_values(quorvane_sizemap* sizemap, int type, int vertex, double* out) {
    if (!sizemap || !out || sizemap->head.type != type || !sizemap->head.function)
        return QUORVANE_STATUS_ERROR;
    const auto fn = reinterpret_cast<quorvane_sizemap_mesh_vertex_function_t>(sizemap->head.function);
    return fn(vertex, out, sizemap->head.user_data);
}

// Same type test as get_values, for values going in. Only a missing setter sends a message through
// the context; a null argument or a wrong type just returns the error status.
quorvane_status set_values(quorvane_sizemap* sizemap, int type, int vertex, const double* in,
                           const char* text) {
    if (!sizemap || !in || sizemap->head.type != type) return QUORVANE_STATUS_ERROR;
    // sizemap_make leaves set_function null, so a sizemap refuses new values until a setter has
    // been stored in it.
    if (!sizemap->set_function) {
        quorvane::reporter(sizemap->head.context, "").send(QUORVANE_STATUS_ERROR, "%s", text);
        return QUORVANE_STATUS_ERROR;
    }
    return sizemap->set_function(vertex, in, sizemap->head.user_data);
}

}  // namespace

void sizemap_destroy(void* sizemap) { destroy_object(static_cast<quorvane_sizemap*>(sizemap)); }

// Common constructor for a sizemap whose context and parents are already resolved. A parent that
// does not apply is passed as null and stored so. The user data is borrowed until a delete
// function is set.
quorvane_sizemap* sizemap_make(quorvane_context* context, quorvane_mesh* parent_mesh,
                               quorvane_cad* parent_cad, int type, void* function,
                               void* user_data) {
    auto* s = static_cast<quorvane_sizemap*>(quorvane_calloc(1, sizeof(quorvane_sizemap)));
    if (!s) return nullptr;
    s->head.parent_mesh = parent_mesh;
    s->head.parent_cad = parent_cad;
    // If attaching fails, the context holds no entry, so destroying the record is enough.
    if (quorvane_context_attach_object(context, s, sizemap_destroy) != 0) {
        sizemap_destroy(s);
        return nullptr;
    }
    s->head.context = context;
    s->attached_objects = attached_object_list_new();
    if (!s->attached_objects) {
        // From here on the context knows the record, so it must be detached before it is
        // destroyed, or the context would later run sizemap_destroy on freed memory.
        quorvane_context_delete_attached_object(context, s);
        sizemap_destroy(s);
        return nullptr;
    }
    // Stored after the last step that can fail, so an abandoned sizemap never refers to the
    // caller's user data.
    s->head.function = function;
    s->head.type = type;
    s->head.user_data = user_data;
    return s;
}

extern "C" {

QUORVANE_API quorvane_sizemap* quorvane_sizemap_new(void* parent, int type, void* function,
                                                    void* user_data) {
    if (!parent || !function) return nullptr;
    // The parent that the type does not use stays null. For a context type both do, and the two
    // parent getters then succeed with null.
    quorvane_context* context = nullptr;
    quorvane_mesh* mesh = nullptr;
    quorvane_cad* cad = nullptr;
    switch (parent_of_type(type)) {
        case parent_kind::cad:
            cad = static_cast<quorvane_cad*>(parent);
            if (quorvane_cad_get_context(cad, &context) != 0) return nullptr;
            break;
        case parent_kind::mesh:
            mesh = static_cast<quorvane_mesh*>(parent);
            if (quorvane_mesh_get_context(mesh, &context) != 0) return nullptr;
            break;
        case parent_kind::context:
            // Taken as it is: attaching to it is the kind test.
            context = static_cast<quorvane_context*>(parent);
            break;
        case parent_kind::none:
            return nullptr;
    }
    return sizemap_make(context, mesh, cad, type, function, user_data);
}

// Destroys the attached objects and, if a delete function is set, the user data. A null sizemap is
// ignored.
QUORVANE_API void quorvane_sizemap_delete(quorvane_sizemap* sizemap) {
    delete_object(sizemap, sizemap_destroy);
}

// quorvane_sizemap_creator_generate_sizemap uses this to tie its evaluation data to the life of
// the sizemap.
QUORVANE_API quorvane_status quorvane_sizemap_attach_object(
    quorvane_sizemap* sizemap, void* object, quorvane_context_object_delete_function_t destructor) {
    return attach_to(sizemap, object, destructor);
}

QUORVANE_API quorvane_status quorvane_sizemap_get_type(quorvane_sizemap* sizemap, int* type) {
    return get_field(head_of(sizemap), &sizemap_head::type, type);
}
QUORVANE_API quorvane_status quorvane_sizemap_get_function(quorvane_sizemap* sizemap,
                                                           void** function) {
    return get_field(head_of(sizemap), &sizemap_head::function, function);
}
QUORVANE_API quorvane_status quorvane_sizemap_get_parent_cad(quorvane_sizemap* sizemap,
                                                             quorvane_cad** cad) {
    return get_field(head_of(sizemap), &sizemap_head::parent_cad, cad);
}
QUORVANE_API quorvane_status quorvane_sizemap_get_parent_mesh(quorvane_sizemap* sizemap,
                                                              quorvane_mesh** mesh) {
    return get_field(head_of(sizemap), &sizemap_head::parent_mesh, mesh);
}
QUORVANE_API quorvane_status quorvane_sizemap_get_user_data(quorvane_sizemap* sizemap,
                                                            void** user_data) {
    return get_field(head_of(sizemap), &sizemap_head::user_data, user_data);
}
// Setting the function hands the user data over to the sizemap; passing null takes that back. It
// runs after the attached objects are destroyed, so their destructors may still use the user data.
QUORVANE_API quorvane_status quorvane_sizemap_set_delete_function(
    quorvane_sizemap* sizemap, quorvane_sizemap_delete_function_t fn) {
    if (!sizemap) return QUORVANE_STATUS_ERROR;
    sizemap->head.delete_function = fn;
    return 0;
}

// Writes one double through size.
QUORVANE_API quorvane_status quorvane_sizemap_iso_mesh_vertex_get_size(quorvane_sizemap* sizemap,
                                                                       int vertex, double* size) {
    return get_values(sizemap, quorvane_sizemap_type_iso_mesh_vertex, vertex, size);
}
QUORVANE_API quorvane_status quorvane_sizemap_aniso_mesh_vertex_get_metric(
    quorvane_sizemap* sizemap, int vertex, double metric[6]) {
    return get_values(sizemap, quorvane_sizemap_type_aniso_mesh_vertex, vertex, metric);
}
// Reads one double, and works only on a sizemap that has a set function.
QUORVANE_API quorvane_status quorvane_sizemap_iso_mesh_vertex_set_size(quorvane_sizemap* sizemap,
                                                                       int vertex,
                                                                       const double* size) {
    return set_values(sizemap, quorvane_sizemap_type_iso_mesh_vertex, vertex, size,
                      "sizemap:iso_mesh_vertex_set_size : Error setting size.\n");
}
QUORVANE_API quorvane_status quorvane_sizemap_aniso_mesh_vertex_set_metric(
    quorvane_sizemap* sizemap, int vertex, const double metric[6]) {
    return set_values(sizemap, quorvane_sizemap_type_aniso_mesh_vertex, vertex, metric,
                      "sizemap:aniso_mesh_vertex_set_metric : Error setting metric.\n");
}

// Unlike sizemap_make, this attaches to the context last, so each failure before that point can
// free the record without detaching it.
QUORVANE_API quorvane_element_generation_map* quorvane_element_generation_map_new(
    quorvane_cad* cad, int type, quorvane_element_generation_map_function_t function,
    void* user_data) {
    if (!cad || !function) return nullptr;
    auto* m = static_cast<quorvane_element_generation_map*>(
        quorvane_calloc(1, sizeof(quorvane_element_generation_map)));
    if (!m) return nullptr;
    quorvane_context* context = nullptr;
    // The type is tested first, so a type other than 1 or 2 never reaches the cad.
    bool ok = (type == 1 || type == 2) && quorvane_cad_get_context(cad, &context) == 0;
    if (ok) {
        m->head.parent_cad = cad;
        m->attached_objects = attached_object_list_new();
        ok = m->attached_objects != nullptr;
    }
    if (ok) {
        m->head.function = reinterpret_cast<void*>(function);
        m->head.type = type;
        m->head.user_data = user_data;
        // The context is recorded only after attaching succeeds, which is what delete_object
        // relies on to know that an entry exists.
        ok = quorvane_context_attach_object(context, m, element_generation_map_free) == 0;
        if (ok) m->head.context = context;
    }
    if (!ok) {
        // Nothing of the caller's is released: no delete function is set yet.
        element_generation_map_free(m);
        return nullptr;
    }
    return m;
}

QUORVANE_API void quorvane_element_generation_map_delete(quorvane_element_generation_map* map) {
    delete_object(map, element_generation_map_free);
}

QUORVANE_API quorvane_status quorvane_element_generation_map_attach_object(
    quorvane_element_generation_map* map, void* object,
    quorvane_context_object_delete_function_t destructor) {
    return attach_to(map, object, destructor);
}

QUORVANE_API quorvane_status quorvane_element_generation_map_get_type(
    quorvane_element_generation_map* map, int* type) {
    return get_field(head_of(map), &sizemap_head::type, type);
}
QUORVANE_API quorvane_status quorvane_element_generation_map_get_function(
    quorvane_element_generation_map* map, void** function) {
    return get_field(head_of(map), &sizemap_head::function, function);
}
QUORVANE_API quorvane_status quorvane_element_generation_map_get_parent_cad(
    quorvane_element_generation_map* map, quorvane_cad** cad) {
    return get_field(head_of(map), &sizemap_head::parent_cad, cad);
}
// The constructor stores only a cad, so this yields null with status 0 for a map made by it.
QUORVANE_API quorvane_status quorvane_element_generation_map_get_parent_mesh(
    quorvane_element_generation_map* map, quorvane_mesh** mesh) {
    return get_field(head_of(map), &sizemap_head::parent_mesh, mesh);
}
QUORVANE_API quorvane_status quorvane_element_generation_map_get_user_data(
    quorvane_element_generation_map* map, void** user_data) {
    return get_field(head_of(map), &sizemap_head::user_data, user_data);
}
// Same hand-over of the user data as for a sizemap: until this is called the caller keeps it.
QUORVANE_API quorvane_status quorvane_element_generation_map_set_delete_function(
    quorvane_element_generation_map* map, quorvane_sizemap_delete_function_t fn) {
    if (!map) return QUORVANE_STATUS_ERROR;
    map->head.delete_function = fn;
    return 0;
}

}  // extern "C"
