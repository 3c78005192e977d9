// Faces: life and references, evaluation, range and periodicity, discrete
// definition and callbacks.
#include <cmath>
#include <initializer_list>
#include <limits>

#include "cad/cad_internal.h"
#include "mesh/mesh_copy_internal.h"
#include "quorvane/mesh.h"

// ---- Shared helpers --------------------------------------------------------

bool cad_mesh_private_copy(quorvane_mesh* source, quorvane_mesh** copy) {
    *copy = nullptr;
    // A null source is a success with a null copy, so a discrete definition may hold two meshes,
    // one or none.
    if (!source) return true;
    // Made outside any context: the copy may outlive the caller's context,
    // and its release then touches none.
    quorvane_mesh* target = quorvane_mesh_new_in_memory(nullptr);
    if (!target) return false;
    *copy = mesh_copy_into_in_memory(source, target);
    return *copy != nullptr;
}

void cad_mesh_private_delete(quorvane_mesh* mesh) { quorvane_mesh_delete(mesh); }

bool cad_original_ids_copy(const int_vector* source, int_vector** copy) {
    *copy = source ? int_vector_clone(source) : nullptr;
    return !source || *copy;
}

// ---- References --------------------------------------------------------------

void cad_face_take(quorvane_cad_face* face, int32_t k) {
    // References cascade upwards: an edge in a face counts on the face, and a face in a cad counts
    // on both the face and the cad. Holding an edge thus keeps its face and cad alive. The face's
    // own count is kept up so that quorvane_cad_face_remove knows how many to take back from the
    // cad.
    face->count += k;
    if (face->flags & kFaceInCad) cad_take(face->cad, k);
}

void cad_face_release(quorvane_cad_face* face) {
    if (face->flags & kFaceInCad) {
        // In a cad the cad decides the lifetime: the face is not destroyed here even when its
        // count reaches 0. The guard stops the count at 0 while the release still reaches the cad.
        if (face->count > 0) --face->count;
        cad_release(face->cad);
        return;
    }
    // 0: the face is being destroyed; releases from its destructors do nothing.
    if (face->count <= 0) return;
    if (--face->count == 0) cad_face_destroy(face);
}

// ---- Allocation and destruction ----------------------------------------------

quorvane_cad_face* cad_face_alloc(int32_t id, quorvane_cad_surf_t surf, void* user_data) {
    auto* face = static_cast<quorvane_cad_face*>(quorvane_calloc(1, sizeof(quorvane_cad_face)));
    if (!face) return nullptr;
    // Both arrays are allocated up front. If the points array fails, the edges array already
    // exists, hence the free of edges.items.
    if (!cad_array_init(&face->edges, kFaceEdgeCapacity) ||
        !cad_array_init(&face->points, kFacePointCapacity)) {
        quorvane_free(face->edges.items);
        quorvane_free(face);
        return nullptr;
    }
    face->id = id;
    face->surf = surf;
    face->user_data = user_data;
    const double inf = std::numeric_limits<double>::infinity();
    // An unbounded range stands for one not yet known: kFaceRangeKnown is still clear, and
    // computing or setting a range replaces these values and sets the flag.
    face->umin = face->vmin = -inf;
    face->umax = face->vmax = inf;
    face->count = 1;
    return face;
}

// Frees the face whatever its count says. Edges and points go first, so edge delete functions run
// while the face's user data is still there, and the face's own delete function then finds both
// arrays empty.
void cad_face_destroy(quorvane_cad_face* face) {
    if (!face) return;
    cad_base_links_clear(&face->dependents);
    face->count = 0;
    for (int32_t i = 0; i < face->edges.count; ++i) cad_edge_destroy(face->edges.items[i]);
    quorvane_free(face->edges.items);
    face->edges = {};
    for (int32_t i = 0; i < face->points.count; ++i) cad_point_free(face->points.items[i]);
    quorvane_free(face->points.items);
    face->points = {};
    if (face->delete_function) face->delete_function(face->user_data);
    int_vector_free(face->original_ids);
    if (face->uv_domain && face->uv_domain_free) face->uv_domain_free(face->uv_domain);
    if (face->discrete) {
        cad_mesh_private_delete(face->discrete->mesh1);
        cad_mesh_private_delete(face->discrete->mesh2);
        quorvane_free(face->discrete);
    }
    quorvane_free(face);
}

namespace {

// A discrete definition holding private copies of both meshes; NULL when
// memory runs out.
cad_face_discrete_definition* discrete_copy(quorvane_mesh* mesh1, quorvane_mesh* mesh2) {
    auto* d = static_cast<cad_face_discrete_definition*>(
        quorvane_calloc(1, sizeof(cad_face_discrete_definition)));
    if (!d) return nullptr;
    // The second copy is tried after the first succeeds, and a failed copy leaves mesh2 null, so
    // mesh1 is the one mesh to release here.
    if (!cad_mesh_private_copy(mesh1, &d->mesh1) || !cad_mesh_private_copy(mesh2, &d->mesh2)) {
        cad_mesh_private_delete(d->mesh1);
        quorvane_free(d);
        return nullptr;
    }
    return d;
}

// Appends a new face to the cad with its one reference; the face is released
// when the array cannot grow.
quorvane_cad_face* add_to_cad(quorvane_cad* cad, quorvane_cad_face* face) {
    if (!face) return nullptr;
    // The cad pointer and flag are set after the append succeeds. On failure the new face has no
    // delete function yet, so destroying it leaves the user data to the caller.
    if (!cad_array_append(&cad->faces, face)) {
        cad_face_destroy(face);
        return nullptr;
    }
    face->cad = cad;
    face->flags |= kFaceInCad;
    cad_take(cad, face->count);
    return face;
}

}  // namespace

// Finds the bounding box in uv of the support vertices of the face's edges and stores it as the
// range. One vertex at (0, 3) and another at (2, 1) give u from 0 to 2 and v from 1 to 3. The
// result is written at the end, so an error on any edge leaves the range and flag unchanged.
quorvane_status cad_face_compute_parametric_range(quorvane_cad_face* face) {
    if (!face) return -1;
    // A known range, set by the caller or computed earlier, is not recomputed. A face without
    // edges also returns 0, but the flag stays clear, so callers must look at kFaceRangeKnown and
    // not at the status alone.
    if ((face->flags & kFaceRangeKnown) || face->edges.count == 0) return 0;
    double umin = std::numeric_limits<double>::infinity(), umax = -umin;
    double vmin = umin, vmax = -umin;
    for (int32_t e = 0; e < face->edges.count; ++e) {
        quorvane_cad_edge* edge = face->edges.items[e];
        int n = 0;
        double* uv = nullptr;
        // Same preference as quorvane_cad_edge_get_support_vertices: the stored set before the
        // function. An edge with neither, or with no vertices, ends the computation, since a box
        // missing one edge could be too small.
        if (edge->support) {
            n = edge->support->n;
            uv = edge->support->uv;
        } else if (edge->support_function) {
            double* t = nullptr;
            double* xyz = nullptr;
            const int status = edge->support_function(&n, &t, &uv, &xyz, edge->user_data);
            if (status != 0) return status;
        } else {
            return -1;
        }
        if (n < 1 || !uv) return -1;
        for (int i = 0; i < n; ++i) {
            // uv is interleaved, so vertex i sits at 2i and 2i + 1. fmin and fmax return the other
            // operand when one is NaN, so a NaN coordinate does not spread into the bounds.
            umin = std::fmin(umin, uv[2 * i]);
            umax = std::fmax(umax, uv[2 * i]);
            vmin = std::fmin(vmin, uv[2 * i + 1]);
            vmax = std::fmax(vmax, uv[2 * i + 1]);
        }
    }
    face->umin = umin;
    face->umax = umax;
    face->vmin = vmin;
    face->vmax = vmax;
    face->flags |= kFaceRangeKnown;
    return 0;
}

// ---- Exported operations ---------------------------------------------------

extern "C" {

QUORVANE_API quorvane_cad_face* quorvane_cad_face_new(quorvane_cad* cad, int id,
                                                      quorvane_cad_surf_t surf, void* user_data) {
    if (!cad) return nullptr;
    return add_to_cad(cad, cad_face_alloc(id, surf, user_data));
}

QUORVANE_API quorvane_cad_face* quorvane_cad_face_new_discrete(quorvane_cad* cad, int id,
                                                               quorvane_mesh* mesh1,
                                                               quorvane_mesh* mesh2) {
    if (!cad) return nullptr;
    quorvane_cad_face* face = cad_face_alloc(id, nullptr, nullptr);
    if (!face) return nullptr;
    face->discrete = discrete_copy(mesh1, mesh2);
    if (!face->discrete) {
        cad_face_destroy(face);
        return nullptr;
    }
    face = add_to_cad(cad, face);
    if (face) cad->flags |= kCadHasDiscreteDefinition;
    return face;
}

// Makes a detached copy with one reference. Range, periodicity and callbacks carry over with the
// struct, but the copy starts without edges or points; quorvane_cad_face_clone_points can bring
// the points across.
QUORVANE_API quorvane_cad_face* quorvane_cad_face_new_copy(quorvane_cad_face* source) {
    if (!source) return nullptr;
    quorvane_cad_face* face = cad_face_alloc(source->id, source->surf, source->user_data);
    if (!face) return nullptr;
    // The arrays just allocated for the new face are set aside, because the struct copy would
    // overwrite them with the source's and both faces would then free the same storage.
    cad_array<quorvane_cad_edge> edges = face->edges;
    cad_array<quorvane_cad_point> points = face->points;
    *face = *source;
    face->edges = edges;
    face->points = points;
    face->cad = nullptr;
    face->flags &= ~kFaceInCad;
    face->original_ids = nullptr;
    face->discrete = nullptr;
    // The uv domain stays with the source, whose uv_domain_free releases it; a second pointer to
    // it would lead to a second release.
    face->uv_domain = nullptr;
    face->uv_domain_free = nullptr;
    face->dependents = nullptr;  // holders of the source stay with the source
    face->count = 1;
    // Until the user data is cloned, destroying the half-made copy must not
    // hand the source's user data to the delete function.
    face->delete_function = nullptr;
    bool ok = cad_original_ids_copy(source->original_ids, &face->original_ids);
    if (ok && source->discrete) {
        face->discrete = discrete_copy(source->discrete->mesh1, source->discrete->mesh2);
        ok = face->discrete != nullptr;
    }
    if (!ok) {
        cad_face_destroy(face);
        return nullptr;
    }
    face->delete_function = source->delete_function;
    if (source->clone_function) face->user_data = source->clone_function(source->user_data);
    return face;
}

QUORVANE_API quorvane_status quorvane_cad_face_attach(quorvane_cad_face* face, quorvane_cad* cad) {
    if (!face || !cad || face->cad || (face->flags & kFaceInCad)) return -1;
    if (!cad_array_append(&cad->faces, face)) return QUORVANE_STATUS_NO_MEMORY;
    face->cad = cad;
    face->flags |= kFaceInCad;
    // Every reference held on the face and its edges now counts on the cad.
    cad_take(cad, face->count);
    return 0;
}

QUORVANE_API void quorvane_cad_face_remove(quorvane_cad_face* face) {
    if (!face || !(face->flags & kFaceInCad) || !face->cad) return;
    quorvane_cad* cad = face->cad;
    // A cad being destroyed walks its face array: nothing leaves it then.
    if ((cad->flags & kCadDestroying) || !cad_array_remove(&cad->faces, face)) return;
    face->cad = nullptr;
    face->flags &= ~kFaceInCad;
    // The references held on the face and its edges leave the cad with it;
    // the caller holds at least the one that removes it.
    const int32_t held = face->count;
    // Releases inside the cad may have brought the face's count to 0 while the cad kept it. A
    // loose face needs at least 1, or cad_face_release would ignore the caller's delete. The cad
    // loses the number recorded before this correction: held 3 takes a cad at 5 to 2.
    if (face->count < 1) face->count = 1;
    cad->reference_count -= held;
    // When the face carried the last references, the count is put back to 1 so that cad_release is
    // given one reference to drop.
    if (cad->reference_count <= 0) {
        cad->reference_count = 1;
        cad_release(cad);
    }
}

QUORVANE_API quorvane_cad_face* quorvane_cad_face_clone(quorvane_cad_face* face) {
    if (!face) return nullptr;
    cad_face_take(face, 1);
    return face;
}

QUORVANE_API void quorvane_cad_face_delete(quorvane_cad_face* face) {
    if (face) cad_face_release(face);
}

QUORVANE_API quorvane_status quorvane_cad_face_clone_points(quorvane_cad_face* face,
                                                            quorvane_cad_face* target) {
    if (!face || !target) return -1;
    // Reading the count once matters in that case: 3 points become 6, whereas testing the live
    // count would have the loop chase its own additions. Points added before a memory failure stay
    // in the target.
    const int32_t n = face->points.count;  // target may be the face itself
    for (int32_t i = 0; i < n; ++i) {
        const quorvane_cad_point* source = face->points.items[i];
        auto* point = static_cast<quorvane_cad_point*>(quorvane_calloc(1, sizeof(quorvane_cad_point)));
        if (!point) return QUORVANE_STATUS_NO_MEMORY;
        *point = *source;
        point->face = target;
        // The struct copy has brought in the source's vertex_index pointer. It is replaced by a
        // private one so that the two points do not share it.
        point->vertex_index = nullptr;
        if (source->vertex_index) {
            point->vertex_index = static_cast<int32_t*>(quorvane_malloc(sizeof(int32_t)));
            if (!point->vertex_index) {
                quorvane_free(point);
                return QUORVANE_STATUS_NO_MEMORY;
            }
            *point->vertex_index = *source->vertex_index;
        }
        if (!cad_array_append(&target->points, point)) {
            cad_point_free(point);
            return QUORVANE_STATUS_NO_MEMORY;
        }
    }
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_surface(quorvane_cad_face* face, const double uv[2],
                                                       double xyz[3], double du[3], double dv[3],
                                                       double duu[3], double duv[3],
                                                       double dvv[3]) {
    if (!face) return -1;
    for (double* out : {xyz, du, dv, duu, duv, dvv})
        if (out) out[0] = out[1] = out[2] = 0.0;
    if (!face->surf) return -1;
    return face->surf(uv, xyz, du, dv, duu, duv, dvv, face->user_data);
}

QUORVANE_API quorvane_status quorvane_cad_face_get_surf(quorvane_cad_face* face,
                                                        quorvane_cad_surf_t* surf,
                                                        void** user_data) {
    if (!face || !surf || !user_data) return -1;
    *surf = face->surf;
    *user_data = face->user_data;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_set_surface_parametric_range(
    quorvane_cad_face* face, const double u_range[2], const double v_range[2]) {
    if (!face) return -1;
    // Both ranges are needed: leaving out either one drops the whole range back to unknown, which
    // also lets cad_face_compute_parametric_range work it out from the edges again.
    if (u_range && v_range) {
        face->umin = u_range[0];
        face->umax = u_range[1];
        face->vmin = v_range[0];
        face->vmax = v_range[1];
        face->flags |= kFaceRangeKnown;
    } else {
        const double inf = std::numeric_limits<double>::infinity();
        face->umin = face->vmin = -inf;
        face->umax = face->vmax = inf;
        face->flags &= ~kFaceRangeKnown;
    }
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_get_surface_parametric_range(
    quorvane_cad_face* face, double u_range[2], double v_range[2]) {
    if (!face || !u_range || !v_range) return -1;
    const double inf = std::numeric_limits<double>::infinity();
    const bool known = face->flags & kFaceRangeKnown;
    u_range[0] = known ? face->umin : -inf;
    u_range[1] = known ? face->umax : inf;
    v_range[0] = known ? face->vmin : -inf;
    v_range[1] = known ? face->vmax : inf;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_has_surface_parametric_range(
    quorvane_cad_face* face, int* known) {
    if (!face || !known) return -1;
    // Asking may therefore change the face. The status of the computation is dropped: a failure
    // leaves the flag clear and shows up as known 0.
    if (!(face->flags & kFaceRangeKnown)) cad_face_compute_parametric_range(face);
    *known = (face->flags & kFaceRangeKnown) ? 1 : 0;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_check_point_parametric_range(
    quorvane_cad_face* face, double uv[2], int* clamped) {
    if (!face || !uv) return -1;
    if (!(face->flags & kFaceRangeKnown)) return 0;
    int applied = 0;
    // applied counts the coordinates moved, from 0 to 2. With u limited to 0 to 2, a u of 2.5
    // becomes 2 and counts one. A NaN fails both comparisons and stays as it is.
    auto clamp = [&applied](double& x, double lo, double hi) {
        if (x < lo) x = lo, ++applied;
        else if (x > hi) x = hi, ++applied;
    };
    // A periodic direction is left alone, since a value past one end still stands for a point on
    // the surface.
    if (!(face->flags & kFacePeriodicU)) clamp(uv[0], face->umin, face->umax);
    if (!(face->flags & kFacePeriodicV)) clamp(uv[1], face->vmin, face->vmax);
    if (clamped) *clamped = applied;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_set_surface_periodicity(
    quorvane_cad_face* face, int u_periodic, int v_periodic, double u_period, double v_period) {
    if (!face) return -1;
    // Both directions are reset first, so a zero argument turns periodicity off. The old period
    // stays in its field, but the getter reports 0.0 for a direction that is not periodic.
    face->flags &= ~(kFacePeriodicU | kFacePeriodicV);
    if (u_periodic) {
        face->flags |= kFacePeriodicU | kFacePeriodicitySet;
        face->u_period = u_period;
    }
    if (v_periodic) {
        face->flags |= kFacePeriodicV | kFacePeriodicitySet;
        face->v_period = v_period;
    }
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_get_surface_periodicity(
    quorvane_cad_face* face, int* u_periodic, int* v_periodic, double* u_period,
    double* v_period) {
    if (!face) return -1;
    const bool set = face->flags & kFacePeriodicitySet;
    const bool pu = set && (face->flags & kFacePeriodicU);
    const bool pv = set && (face->flags & kFacePeriodicV);
    if (u_periodic) *u_periodic = pu ? 1 : 0;
    if (v_periodic) *v_periodic = pv ? 1 : 0;
    if (u_period) *u_period = pu ? face->u_period : 0.0;
    if (v_period) *v_period = pv ? face->v_period : 0.0;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_set_original_geometry_translator(
    quorvane_cad_face* face, quorvane_cad_original_geometry_translator_t translator) {
    if (!face) return -1;
    face->translator = translator;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_get_original_geometry(quorvane_cad_face* face,
                                                                     const double uv[2],
                                                                     void** entity,
                                                                     double uv_out[2],
                                                                     uint64_t* extra) {
    if (!face) return -1;
    // A translator takes over completely. Otherwise the face stands as its own original, with uv
    // passed through and extra set to 0.
    if (face->translator) return face->translator(uv, entity, uv_out, extra, face->user_data);
    if (entity) *entity = face;
    if (uv_out && uv) uv_out[0] = uv[0], uv_out[1] = uv[1];
    if (extra) *extra = 0;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_get_discrete_definition(quorvane_cad_face* face,
                                                                       quorvane_mesh** mesh1,
                                                                       quorvane_mesh** mesh2) {
    // The meshes returned are the face's private copies, released with the face; the caller gets
    // no reference of its own.
    if (!face || !mesh1 || !mesh2 || !face->discrete) return -1;
    *mesh1 = face->discrete->mesh1;
    *mesh2 = face->discrete->mesh2;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_impose_discrete_geometry(quorvane_cad_face* face) {
    if (!face) return -1;
    face->flags |= kFaceDiscreteImposed;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_set_tessellator(
    quorvane_cad_face* face, quorvane_cad_tessellator_t tessellator, void* user_data) {
    if (!face) return -1;
    face->tessellator = tessellator;
    face->tessellator_data = user_data;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_get_tessellator(
    quorvane_cad_face* face, quorvane_cad_tessellator_t* tessellator, void** user_data) {
    if (!face || !tessellator || !user_data) return -1;
    *tessellator = face->tessellator;
    *user_data = face->tessellator_data;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_set_sd_info(quorvane_cad_face* face, int a, int b) {
    if (!face) return -1;
    // A value of 0 or less leaves its slot as it is, so passing 5 and 0 changes the first and
    // keeps the second; a stored positive value cannot be cleared this way.
    if (a > 0) face->sd_info[0] = a;
    if (b > 0) face->sd_info[1] = b;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_get_sd_info(quorvane_cad_face* face, int* a,
                                                           int* b) {
    if (!face || !a || !b) return -1;
    *a = face->sd_info[0];
    *b = face->sd_info[1];
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_get_cad(quorvane_cad_face* face,
                                                       quorvane_cad** cad) {
    // A face outside a cad yields null with status 0. No reference is taken on the cad.
    if (!face || !cad) return -1;
    *cad = face->cad;
    return 0;
}

// Generates a count function and a getter for one array. Indices are 1-based, so i 1 reads
// items[0] and i equal to the count reads the last item; an empty array rejects every index. The
// getter takes no reference, so the pointer lasts as long as the face keeps the item.
#define CAD_FACE_LIST_ACCESS_(kind, array)                                                   \
    QUORVANE_API quorvane_status quorvane_cad_face_get_##kind##_count(quorvane_cad_face* face, \
                                                                      int* count) {          \
        if (!face || !count) return -1;                                                      \
        *count = face->array.count;                                                          \
        return 0;                                                                            \
    }                                                                                        \
    QUORVANE_API quorvane_status quorvane_cad_face_get_##kind(quorvane_cad_face* face, int i, \
                                                              quorvane_cad_##kind** out) {   \
        if (!face || !out || i < 1 || i > face->array.count) return -1;                      \
        *out = face->array.items[i - 1];                                                     \
        return 0;                                                                            \
    }
// The first argument is pasted into both the function names and the item type, so it must match
// the type's ending exactly.
CAD_FACE_LIST_ACCESS_(edge, edges)
CAD_FACE_LIST_ACCESS_(point, points)
#undef CAD_FACE_LIST_ACCESS_

}  // extern "C"
