// Wires, vertices, points and polygonal faces.
#include <cstring>

#include "cad/cad_internal.h"
#include "core/owned.h"

// ---- Wires -------------------------------------------------------------------

void cad_wire_support_vertices_release(cad_wire_support_vertices* set) {
    // Several wires can share one set, since quorvane_cad_wire_new_copy adds a reference instead
    // of duplicating the arrays. The arrays therefore go only when the last holder lets go: with a
    // count of 2, the first release leaves 1 and returns, and the second reaches 0 and frees
    // everything. A wire that never computed its support vertices passes null.
    if (!set || --set->reference_count > 0) return;
    quorvane_free(set->t);
    quorvane_free(set->xyz);
    quorvane_free(set);
}

// Destroys the wire whatever its reference count says, so callers must have settled the references
// first. It touches neither the cad's wire array nor the cad's count, and it also accepts a
// half-built wire whose remaining fields are still zero from allocation.
void cad_wire_destroy(quorvane_cad_wire* wire) {
    if (!wire) return;
    // Zeroed before the user callback runs: for a wire outside a cad, a quorvane_cad_wire_delete
    // made from that callback then sees a count of 0 and returns instead of destroying the wire a
    // second time.
    wire->count = 0;
    if (wire->delete_function) wire->delete_function(wire->user_data);
    int_vector_free(wire->original_ids);
    cad_wire_support_vertices_release(wire->support);
    if (wire->discrete) {
        cad_mesh_private_delete(wire->discrete->mesh);
        quorvane_free(wire->discrete);
    }
    quorvane_free(wire);
}

namespace {

// Makes a wire outside any cad, with one reference held by the caller. The zeroed allocation
// leaves cad, flags, support, discrete and the callbacks empty, and the fresh serial tells this
// wire apart from an earlier one that lived at the same address.
quorvane_cad_wire* wire_alloc(int32_t id, double tmin, double tmax,
                              quorvane_cad_wire_curv_t curve, void* user_data) {
    auto* wire = static_cast<quorvane_cad_wire*>(quorvane_calloc(1, sizeof(quorvane_cad_wire)));
    if (!wire) return nullptr;
    wire->id = id;
    wire->tmin = tmin;
    wire->tmax = tmax;
    wire->curve = curve;
    wire->user_data = user_data;
    wire->count = 1;
    wire->serial = cad_entity_next_serial();
    return wire;
}

// A discrete definition holding a private copy of the mesh; NULL when memory
// runs out.
cad_wire_discrete_definition* wire_discrete_copy(quorvane_mesh* mesh) {
    auto* d = static_cast<cad_wire_discrete_definition*>(
        quorvane_calloc(1, sizeof(cad_wire_discrete_definition)));
    // The definition must not survive without its mesh, because callers treat a non-null
    // definition as one whose mesh can be read.
    if (d && !cad_mesh_private_copy(mesh, &d->mesh)) {
        quorvane_free(d);
        return nullptr;
    }
    return d;
}

// Puts the wire into the cad with every reference held on it; false when the
// array cannot grow.
bool wire_enter_cad(quorvane_cad_wire* wire, quorvane_cad* cad) {
    // The append is the one step that can fail, so it comes first; on failure the wire's cad, its
    // flags and the cad's reference count are all unchanged.
    if (!cad_array_append(&cad->wires, wire)) return false;
    wire->cad = cad;
    wire->flags |= kWireInCad;
    // References held on the wire become references on the cad, because from now on clone and
    // delete act on the cad's count. A wire cloned twice before being attached has a count of 3
    // and adds 3 to the cad.
    cad_take(cad, wire->count);
    return true;
}

// Takes ownership of a newly allocated wire and lets a failed allocation pass straight through as
// null. If the cad cannot store the wire, it is destroyed here; a new wire has no delete_function
// yet, so the caller's user_data is left alone.
quorvane_cad_wire* add_new_wire(quorvane_cad* cad, quorvane_cad_wire* wire) {
    if (!wire) return nullptr;
    if (!wire_enter_cad(wire, cad)) {
        cad_wire_destroy(wire);
        return nullptr;
    }
    return wire;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_cad_wire* quorvane_cad_wire_new(quorvane_cad* cad, int id, double tmin,
                                                      double tmax, quorvane_cad_wire_curv_t curve,
                                                      void* user_data) {
    if (!cad) return nullptr;
    return add_new_wire(cad, wire_alloc(id, tmin, tmax, curve, user_data));
}

QUORVANE_API quorvane_cad_wire* quorvane_cad_wire_new_discrete(quorvane_cad* cad, int id,
                                                               quorvane_mesh* mesh) {
    if (!cad) return nullptr;
    quorvane_cad_wire* wire = wire_alloc(id, 0.0, 0.0, nullptr, nullptr);
    if (!wire) return nullptr;
    // The mesh is copied before the wire enters the cad, so a failed copy can destroy the wire
    // without having to take it out of the cad's array again.
    wire->discrete = wire_discrete_copy(mesh);
    if (!wire->discrete) {
        cad_wire_destroy(wire);
        return nullptr;
    }
    wire = add_new_wire(cad, wire);
    // Set only once the wire is really in the cad, so a failed creation does not mark the cad as
    // having discrete definitions.
    if (wire) cad->flags |= kCadHasDiscreteDefinition;
    return wire;
}

// Makes an independent wire outside any cad, with one reference. The struct is first copied whole,
// then each field that must not be shared is reset and rebuilt: original ids and the discrete mesh
// are duplicated, while the support vertices are shared by reference count.
QUORVANE_API quorvane_cad_wire* quorvane_cad_wire_new_copy(quorvane_cad_wire* source) {
    if (!source) return nullptr;
    quorvane_cad_wire* wire = wire_alloc(0, 0.0, 0.0, nullptr, nullptr);
    if (!wire) return nullptr;
    *wire = *source;
    wire->cad = nullptr;
    // Keeps at most the tessellation flag. Carrying kWireInCad over would make
    // quorvane_cad_wire_attach refuse the copy.
    wire->flags &= kWireFromTessellation;
    // These three pointers still belong to the source after the struct copy. They are cleared
    // before anything can fail, otherwise destroying a partial copy would free the source's data.
    wire->support = nullptr;
    wire->original_ids = nullptr;
    wire->discrete = nullptr;
    // The struct copy also brought over the source's serial; a new one keeps the two wires
    // distinct for lookups by address and serial.
    wire->serial = cad_entity_next_serial();
    wire->count = 1;
    wire->delete_function = nullptr;  // restored once the copy is complete
    bool ok = cad_original_ids_copy(source->original_ids, &wire->original_ids);
    if (ok && source->discrete) {
        wire->discrete = wire_discrete_copy(source->discrete->mesh);
        ok = wire->discrete != nullptr;
    }
    if (!ok) {
        // At this point user_data is still the source's pointer. Because delete_function is null,
        // this destroy does not run the callback on data the source is using.
        cad_wire_destroy(wire);
        return nullptr;
    }
    // Shared only after the last step that can fail, so the error path above has no reference to
    // give back.
    wire->support = source->support;
    if (wire->support) ++wire->support->reference_count;
    wire->delete_function = source->delete_function;
    // Without a clone_function the copy keeps the very same user_data pointer as the source.
    if (source->clone_function) wire->user_data = source->clone_function(source->user_data);
    return wire;
}

QUORVANE_API quorvane_status quorvane_cad_wire_attach(quorvane_cad_wire* wire, quorvane_cad* cad) {
    // A wire can be attached once: it must have neither a cad nor the in-cad flag. On any failure,
    // including lack of memory, the wire stays with the caller and its count is unchanged.
    if (!wire || !cad || wire->cad || (wire->flags & kWireInCad)) return -1;
    if (!wire_enter_cad(wire, cad)) return QUORVANE_STATUS_NO_MEMORY;
    wire->count = 0;  // its references now count on the cad
    return 0;
}

// Adds a reference and returns the same pointer; quorvane_cad_wire_new_copy is the function that
// makes a second wire. Each clone needs its own quorvane_cad_wire_delete.
QUORVANE_API quorvane_cad_wire* quorvane_cad_wire_clone(quorvane_cad_wire* wire) {
    if (!wire) return nullptr;
    if (wire->cad) cad_take(wire->cad, 1);
    else ++wire->count;
    return wire;
}

QUORVANE_API void quorvane_cad_wire_delete(quorvane_cad_wire* wire) {
    if (!wire) return;
    // Inside a cad the wire has no lifetime of its own: the call gives back one reference on the
    // cad, and the wire is not destroyed here.
    if (wire->cad) {
        cad_release(wire->cad);
        return;
    }
    if (wire->count <= 0) return;  // being destroyed
    if (--wire->count == 0) cad_wire_destroy(wire);
}

QUORVANE_API quorvane_status quorvane_cad_wire_curve(quorvane_cad_wire* wire, double t,
                                                     double xyz[3], double dt[3], double dtt[3]) {
    // Wires made by quorvane_cad_wire_new_discrete start without a curve function, so evaluating
    // one reports an error instead of calling through null.
    if (!wire || !wire->curve) return -1;
    return wire->curve(t, xyz, dt, dtt, wire->user_data);
}

QUORVANE_API quorvane_status quorvane_cad_wire_get_curv(quorvane_cad_wire* wire,
                                                        quorvane_cad_wire_curv_t* curve,
                                                        void** user_data) {
    if (!wire || !curve || !user_data) return -1;
    *curve = wire->curve;
    *user_data = wire->user_data;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_wire_get_range(quorvane_cad_wire* wire, double* tmin,
                                                         double* tmax) {
    if (!wire || !tmin || !tmax) return -1;
    *tmin = wire->tmin;
    *tmax = wire->tmax;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_wire_get_support_vertices(quorvane_cad_wire* wire,
                                                                    int* n, double** t,
                                                                    double** xyz) {
    if (!wire || !n) return -1;
    // A support function set on the wire takes over completely: the stored set is neither computed
    // nor consulted, and the callback receives t and xyz as the caller gave them, null included.
    if (wire->support_function) return wire->support_function(n, t, xyz, wire->user_data);
    // Computed on first request and kept in wire->support, so later calls return the same arrays.
    // The pointers handed out belong to that set: callers must not free them, and they stay valid
    // only while some wire still holds the set.
    if (!wire->support) {
        const quorvane_status status = cad_wire_compute_support_vertices(wire);
        if (status != 0) return status;
    }
    *n = wire->support->n;
    if (t) *t = wire->support->t;
    if (xyz) *xyz = wire->support->xyz;
    return 0;
}

// The wire is its own original geometry, so the entity returned is the wire itself, the parameter
// comes back unchanged and the limits are the wire's own range. Each output may be null when not
// wanted.
QUORVANE_API quorvane_status quorvane_cad_wire_get_original_geometry(quorvane_cad_wire* wire,
                                                                     double t, void** entity,
                                                                     double* t_out, double* t_low,
                                                                     double* t_high) {
    if (!wire) return -1;
    if (entity) *entity = wire;
    if (t_out) *t_out = t;
    if (t_low) *t_low = wire->tmin;
    if (t_high) *t_high = wire->tmax;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_wire_get_discrete_definition(quorvane_cad_wire* wire,
                                                                       quorvane_mesh** mesh) {
    // The mesh returned is the wire's private copy, not the one passed at creation, and it is
    // freed along with the wire.
    if (!wire || !mesh || !wire->discrete) return -1;
    *mesh = wire->discrete->mesh;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_wire_get_cad(quorvane_cad_wire* wire,
                                                       quorvane_cad** cad) {
    if (!wire || !cad) return -1;
    *cad = wire->cad;
    return 0;
}

// ---- Vertices ----------------------------------------------------------------

}  // extern "C"

namespace {

// Rebuilds the id map with twice the buckets once the vertices outnumber
// them, so chains stay short; a failed rebuild keeps the old map.
void grow_vertex_map(quorvane_cad* cad) {
    flat_int_to_int_hash_map* map = cad->vertex_ids;
    // Called before a new vertex is inserted, so the count covers existing vertices only: with 8
    // buckets and 8 vertices the map is rebuilt with 16 before the ninth goes in. The second test
    // keeps the doubling below within 32 bits.
    if (cad->vertices.count < map->bucket_count || map->bucket_count > INT32_MAX / 2) return;
    const int32_t buckets = 2 * map->bucket_count;
    flat_int_to_int_hash_map* grown = flat_int_to_int_hash_map_new(buckets, buckets);
    if (!grown) return;
    for (int32_t i = 0; i < cad->vertices.count; ++i) {
        // The map's value is the vertex's zero-based position in cad->vertices, so the array alone
        // is enough to rebuild it. Reordering or removing vertices would make these positions
        // wrong.
        if (!flat_int_to_int_hash_map_insert(grown, cad->vertices.items[i]->id, i)) {
            flat_int_to_int_hash_map_free(grown);
            return;
        }
    }
    // The old map is dropped only after every entry is in the new one, so cad->vertex_ids is
    // complete at all times.
    flat_int_to_int_hash_map_free(map);
    cad->vertex_ids = grown;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_cad_vertex* quorvane_cad_vertex_new(quorvane_cad* cad, int id,
                                                          const double xyz[3]) {
    if (!cad || !xyz) return nullptr;
    int32_t position = 0;
    // Ids are unique within a cad. Asking again for a known id returns the existing vertex, and
    // the coordinates passed this time are ignored.
    if (flat_int_to_int_hash_map_find(cad->vertex_ids, id, &position))
        return cad->vertices.items[position];
    // Room is reserved before the map is touched, so the append at the end cannot fail and leave a
    // map entry pointing past the last vertex.
    if (!cad_array_reserve_one(&cad->vertices)) return nullptr;
    auto vertex = quorvane::owned<quorvane_cad_vertex>(
        static_cast<quorvane_cad_vertex*>(quorvane_calloc(1, sizeof(quorvane_cad_vertex))));
    if (!vertex) return nullptr;
    vertex->cad = cad;
    vertex->id = id;
    for (int c = 0; c < 3; ++c) vertex->xyz[c] = xyz[c];
    grow_vertex_map(cad);
    // Appended only once its map entry exists.
    if (!flat_int_to_int_hash_map_insert(cad->vertex_ids, id, cad->vertices.count)) return nullptr;
    cad->vertices.items[cad->vertices.count++] = vertex.get();
    return vertex.release();
}

QUORVANE_API quorvane_status quorvane_cad_vertex_get_coordinates(quorvane_cad_vertex* vertex,
                                                                 double xyz[3]) {
    if (!vertex || !xyz) return -1;
    for (int c = 0; c < 3; ++c) xyz[c] = vertex->xyz[c];
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_vertex_get_original_geometry(quorvane_cad_vertex* vertex,
                                                                       void** entity) {
    if (!vertex || !entity) return -1;
    *entity = vertex;
    return 0;
}

// ---- Points ------------------------------------------------------------------

}  // extern "C"

// Frees the point without unlinking it from its face; quorvane_cad_point_delete does the
// unlinking. For a point made from uv coordinates vertex_index is null.
void cad_point_free(quorvane_cad_point* point) {
    if (!point) return;
    quorvane_free(point->vertex_index);
    quorvane_free(point);
}

namespace {

// Takes ownership of the point: it ends up in the face's array or is freed. A null point from a
// failed allocation passes through, so callers need not check first.
quorvane_cad_point* add_point(quorvane_cad_face* face, quorvane_cad_point* point) {
    if (!point) return nullptr;
    if (!cad_array_append(&face->points, point)) {
        cad_point_free(point);
        return nullptr;
    }
    return point;
}

quorvane_cad_point* point_alloc(quorvane_cad_face* face, int32_t id) {
    auto* point = static_cast<quorvane_cad_point*>(quorvane_calloc(1, sizeof(quorvane_cad_point)));
    if (point) {
        point->face = face;
        point->id = id;
    }
    return point;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_cad_point* quorvane_cad_point_new(quorvane_cad_face* face, int id,
                                                        const double uv[2]) {
    // A face holds one kind of point: uv points are refused on a discrete face, and
    // quorvane_cad_point_new_discrete refuses faces that are not discrete.
    if (!face || !uv || face->discrete) return nullptr;
    quorvane_cad_point* point = point_alloc(face, id);
    if (point) {
        point->u = uv[0];
        point->v = uv[1];
    }
    return add_point(face, point);
}

QUORVANE_API quorvane_cad_point* quorvane_cad_point_new_discrete(quorvane_cad_face* face, int id,
                                                                 int vertex_index) {
    if (!face || !face->discrete) return nullptr;
    quorvane_cad_point* point = point_alloc(face, id);
    if (!point) return nullptr;
    // Kept in its own allocation so that a null pointer can mean "no discrete definition"; every
    // int value, 0 and negatives included, thus remains usable as an index.
    point->vertex_index = static_cast<int32_t*>(quorvane_malloc(sizeof(int32_t)));
    if (!point->vertex_index) {
        cad_point_free(point);
        return nullptr;
    }
    *point->vertex_index = vertex_index;
    return add_point(face, point);
}

QUORVANE_API void quorvane_cad_point_delete(quorvane_cad_point* point) {
    if (!point) return;
    // Unlinked before it is freed, otherwise the face's array would keep a dangling pointer.
    if (point->face) cad_array_remove(&point->face->points, point);
    cad_point_free(point);
}

QUORVANE_API quorvane_status quorvane_cad_point_get_uv(quorvane_cad_point* point, double uv[2]) {
    if (!point || !uv) return -1;
    uv[0] = point->u;
    uv[1] = point->v;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_point_get_id(quorvane_cad_point* point, int* id) {
    if (!point || !id) return -1;
    *id = point->id;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_point_set_corner_property(quorvane_cad_point* point,
                                                                    int value) {
    if (!point) return -1;
    // Only the lowest bit counts: 1 and 3 set the corner flag, while 0 and 2 clear it. Other flags
    // are left as they are.
    if (value & 1) point->flags |= kPointCorner;
    else point->flags &= ~kPointCorner;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_point_get_corner_property(quorvane_cad_point* point,
                                                                    int* value) {
    if (!point || !value) return -1;
    *value = (point->flags & kPointCorner) ? 1 : 0;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_point_get_discrete_definition(quorvane_cad_point* point,
                                                                        int* vertex_index) {
    if (!point || !vertex_index || !point->vertex_index) return -1;
    *vertex_index = *point->vertex_index;
    return 0;
}

}  // extern "C"

// ---- Polygonal faces -----------------------------------------------------------

void cad_polygonal_face_destroy(quorvane_cad_polygonal_face* pf) {
    // Also used on a face whose construction stopped midway: arrays not yet allocated are still
    // null from the zeroed allocation. The per-side arrays come from the same list macro that
    // allocates them, so an array added to the list is released here too.
    if (!pf) return;
#define CAD_PF_FREE_(name) quorvane_free(pf->name);
    QUORVANE_CAD_POLYGONAL_FACE_ARRAYS(CAD_PF_FREE_)
#undef CAD_PF_FREE_
    quorvane_free(pf->xyz);
    quorvane_free(pf);
}

extern "C" {

QUORVANE_API quorvane_cad_polygonal_face* quorvane_cad_polygonal_face_new(quorvane_cad* cad,
                                                                          int id, int n,
                                                                          const double* xyz) {
    if (!cad || n < 0 || !xyz) return nullptr;
    auto* pf = static_cast<quorvane_cad_polygonal_face*>(
        quorvane_calloc(1, sizeof(quorvane_cad_polygonal_face)));
    if (!pf) return nullptr;
    bool ok = true;
// Once one allocation fails, the ok test skips the remaining ones, and the single check below
// cleans up whatever was allocated.
#define CAD_PF_ALLOC_(name) \
    if (ok) ok = (pf->name = quorvane::allocate_array<int32_t>(n).release()) != nullptr;
    QUORVANE_CAD_POLYGONAL_FACE_ARRAYS(CAD_PF_ALLOC_)
#undef CAD_PF_ALLOC_
    if (ok) ok = (pf->xyz = quorvane::allocate_array<double>(3 * static_cast<int64_t>(n)).release());
    // The face joins the cad only when all its arrays exist. Nothing after this can fail, so the
    // cad never has to give back a partly built face.
    if (!ok || !cad_array_append(&cad->polygonal_faces, pf)) {
        cad_polygonal_face_destroy(pf);
        return nullptr;
    }
    if (n > 0) std::memcpy(pf->xyz, xyz, 3 * static_cast<size_t>(n) * sizeof(double));
    pf->cad = cad;
    pf->id = id;
    pf->n = n;
    pf->count = 1;
    pf->flags = kPolygonalFaceInCad;
    // The returned handle counts as one reference on the cad, which
    // quorvane_cad_polygonal_face_delete gives back.
    cad_take(cad, 1);
    return pf;
}

QUORVANE_API void quorvane_cad_polygonal_face_delete(quorvane_cad_polygonal_face* pf) {
    if (!pf) return;
    if (pf->cad) {
        cad_release(pf->cad);
        return;
    }
    if (pf->count > 0 && --pf->count == 0) cad_polygonal_face_destroy(pf);
}

QUORVANE_API quorvane_status quorvane_cad_polygonal_face_get_side_count(
    quorvane_cad_polygonal_face* pf, int* n) {
    if (!pf || !n) return -1;
    *n = pf->n;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_polygonal_face_get_points_coordinates(
    quorvane_cad_polygonal_face* pf, double* xyz) {
    if (!pf || !xyz) return -1;
    // The caller's buffer must hold 3 * n doubles, with n read from
    // quorvane_cad_polygonal_face_get_side_count: a face of 4 sides writes 12.
    if (pf->n > 0) std::memcpy(xyz, pf->xyz, 3 * static_cast<size_t>(pf->n) * sizeof(double));
    return 0;
}

// Writes one setter and one getter for an array of the face. Both copy n ints in one go, so the
// caller's buffer must hold at least the side count; the face keeps its own copy and does not hold
// on to the caller's pointer.
#define CAD_PF_ARRAY_ACCESS_(name)                                                        \
    QUORVANE_API quorvane_status quorvane_cad_polygonal_face_set_##name(                  \
        quorvane_cad_polygonal_face* pf, const int* values) {                             \
        if (!pf || !values) return -1;                                                    \
        if (pf->n > 0) std::memcpy(pf->name, values, static_cast<size_t>(pf->n) * sizeof(int)); \
        return 0;                                                                         \
    }                                                                                     \
    QUORVANE_API quorvane_status quorvane_cad_polygonal_face_get_##name(                  \
        quorvane_cad_polygonal_face* pf, int* values) {                                   \
        if (!pf || !values) return -1;                                                    \
        if (pf->n > 0) std::memcpy(values, pf->name, static_cast<size_t>(pf->n) * sizeof(int)); \
        return 0;                                                                         \
    }
QUORVANE_CAD_POLYGONAL_FACE_ARRAYS(CAD_PF_ARRAY_ACCESS_)
#undef CAD_PF_ARRAY_ACCESS_

}  // extern "C"
