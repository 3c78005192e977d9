// Records of sizemaps and element generation maps. Both start with the same
// seven fields, so the field getters and the delete-function setter serve
// both through the common head.
#pragma once

#include "core/attached_object_list.h"
#include "quorvane/sizemap.h"

struct sizemap_head {
    quorvane_context* context;   // the parent's context, or the parent for types 7 and 9
    quorvane_mesh* parent_mesh;  // mesh types
    quorvane_cad* parent_cad;    // cad types
    int32_t type;
    void* function;  // never NULL; its signature follows the type
    void* user_data;
    quorvane_sizemap_delete_function_t delete_function;
};

struct quorvane_sizemap {
    sizemap_head head;
    quorvane_sizemap_set_function_t set_function;
    attached_object_list* attached_objects;
};

struct quorvane_element_generation_map {
    sizemap_head head;
    attached_object_list* attached_objects;
};

// The context's destructor of a sizemap, and of every failure path of the
// sizemap constructors: attached objects newest first, then the user data's
// delete function, then the record. NULL is ignored.
void sizemap_destroy(void* sizemap);

// Steps shared by every producer of a sizemap: a zero-filled record over the
// given parent and context, attached to the context, with an empty list of
// attached objects. NULL when the context refuses it or memory runs out
// (nothing left attached or allocated). The delete function is set last, so
// a failure never releases user data the caller still owns.
quorvane_sizemap* sizemap_make(quorvane_context* context, quorvane_mesh* parent_mesh,
                               quorvane_cad* parent_cad, int type, void* function,
                               void* user_data);

// Per-vertex value store behind in-memory sizemaps and sizemaps read from files.
struct sizemap_store {
    int32_t count;   // vertices
    int32_t stride;  // doubles per vertex: 1 or 6
    double* values;  // count x stride, zero-filled at creation
    int32_t magic;   // kSizemapStoreAlive while alive
};

constexpr int32_t kSizemapStoreAlive = 123567;
constexpr int32_t kSizemapStoreDead = -123566;

// A live zero-filled store (count 0 gives an empty one); NULL for a negative
// count, a size beyond what can be addressed, or out of memory.
sizemap_store* sizemap_store_new(int count, int stride);
void sizemap_store_free(void* store);
int sizemap_store_iso_get(int vertex, double* out, void* store);
int sizemap_store_aniso_get(int vertex, double* out, void* store);
int sizemap_store_iso_set(int vertex, const double* in, void* store);
int sizemap_store_aniso_set(int vertex, const double* in, void* store);

// A sizemap of type 4 (stride 1) or 8 (stride 6) over the mesh backed by the
// store, which it owns from now on (released on failure too); with or without
// the store's set function. NULL when it cannot be made.
quorvane_sizemap* sizemap_over_store(quorvane_context* context, quorvane_mesh* mesh,
                                     sizemap_store* store, bool writable);

// The vertex count of a mesh as the sizemap operations read it: a negative
// count is refused like a failing getter (-1).
quorvane_status sizemap_mesh_vertex_count(quorvane_mesh* mesh, int* count);
