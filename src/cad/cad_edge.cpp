// Edges: life and references, evaluation, support vertices with copy on
// write, discrete definition.
#include <atomic>
#include <cstring>
#include <initializer_list>

#include "cad/cad_internal.h"
#include "core/owned.h"

namespace {

// Releases the arrays and the set.
void support_free(cad_support_vertices* set) {
    quorvane_free(set->t);
    quorvane_free(set->uv);
    quorvane_free(set->xyz);
    quorvane_free(set);
}

// A set of n entries, zeroed, reference count 1; NULL when memory runs out
// (n < 0 included).
cad_support_vertices* support_new(int64_t n) {
    auto set = quorvane::owned<cad_support_vertices>(
        static_cast<cad_support_vertices*>(quorvane_calloc(1, sizeof(cad_support_vertices))));
    if (!set || n < 0) return nullptr;
    if (n > 0) {
        auto t = quorvane::allocate_array<double>(n);
        auto uv = quorvane::allocate_array<double>(2 * n);
        auto xyz = quorvane::allocate_array<double>(3 * n);
        if (!t || !uv || !xyz) return nullptr;
        // The arrays move into the set once all three exist, so an early return above leaves each
        // one with its own owner. The layout is 1, 2 and 3 doubles per vertex: n 4 gives 4, 8 and
        // 12.
        set->t = t.release();
        set->uv = uv.release();
        set->xyz = xyz.release();
    }
    set->n = static_cast<int32_t>(n);
    set->reference_count = 1;
    return set.release();
}

// Reallocates block to n doubles, zeroing the entries past old_n; false (block
// unchanged) when memory runs out.
bool resize_doubles(double** block, int64_t old_n, int64_t n) {
    size_t bytes = 0;
    if (!quorvane::checked_bytes(n, sizeof(double), &bytes)) return false;
    auto* grown = static_cast<double*>(quorvane_realloc(*block, bytes));
    if (!grown) return false;
    for (int64_t i = old_n; i < n; ++i) grown[i] = 0.0;
    *block = grown;
    return true;
}

// Sizes an edge's own set in place; on failure its count is min(old, n),
// which every array still holds.
quorvane_status support_resize_own(cad_support_vertices* set, int64_t n) {
    const int64_t old_n = set->n;
    if (n == old_n) return 0;
    // Zero is handled apart because a realloc to zero bytes may return null, which resize_doubles
    // would take for a failure.
    if (n == 0) {
        quorvane_free(set->t);
        quorvane_free(set->uv);
        quorvane_free(set->xyz);
        set->t = set->uv = set->xyz = nullptr;
        set->n = 0;
        return 0;
    }
    // The chain stops at the first failure, leaving arrays of different lengths. Growing from 4 to
    // 10 with uv failing gives t 10 entries while uv and xyz still hold 4, so the count stays 4.
    // Shrinking from 10 to 4 with uv failing sets 4, because t has already been cut to that.
    const bool ok = resize_doubles(&set->t, old_n, n) &&
                    resize_doubles(&set->uv, 2 * old_n, 2 * n) &&
                    resize_doubles(&set->xyz, 3 * old_n, 3 * n);
    set->n = static_cast<int32_t>(ok ? n : (n < old_n ? n : old_n));
    return ok ? 0 : QUORVANE_STATUS_NO_MEMORY;
}

// Appends an edge made by cad_edge_alloc to the face; the edge is released
// when the array cannot grow.
quorvane_cad_edge* add_new_edge(quorvane_cad_face* face, quorvane_cad_edge* edge) {
    if (!edge) return nullptr;
    // At this stage the edge has no delete function, so destroying it here runs no callback on the
    // user data, which stays with the caller.
    if (!cad_edge_add_to_face(edge, face)) {
        cad_edge_destroy(edge);
        return nullptr;
    }
    return edge;
}

// A discrete definition holding a private copy of n ids; NULL when memory
// runs out.
cad_edge_discrete_definition* discrete_ids_copy(int32_t n, const int32_t* ids) {
    auto record = quorvane::owned<cad_edge_discrete_definition>(
        static_cast<cad_edge_discrete_definition*>(
            quorvane_calloc(1, sizeof(cad_edge_discrete_definition))));
    auto copy = quorvane::allocate_array<int32_t>(n);
    if (!record || !copy) return nullptr;
    if (n > 0) std::memcpy(copy.get(), ids, static_cast<size_t>(n) * sizeof(int32_t));
    record->n = n;
    record->ids = copy.release();
    return record.release();
}

}  // namespace

void cad_support_vertices_release(cad_support_vertices* set) {
    // Edges made by copying share one set, and each drops its share here; the arrays go with the
    // last one. Null is accepted because an edge without support vertices passes its empty
    // pointer.
    if (set && --set->reference_count <= 0) support_free(set);
}

uint64_t cad_entity_next_serial() {
    // Atomic: cads on different threads allocate entities independently.
    static std::atomic<uint64_t> last{0};
    // fetch_add returns the value before the addition, so serials start at 1. Relaxed order is
    // enough because callers need distinct numbers, not an ordering of other memory.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

quorvane_cad_edge* cad_edge_alloc(int32_t id, double tmin, double tmax, quorvane_cad_curv_t curv,
                                  void* user_data) {
    auto* edge = static_cast<quorvane_cad_edge*>(quorvane_calloc(1, sizeof(quorvane_cad_edge)));
    if (!edge) return nullptr;
    edge->id = id;
    edge->tmin = tmin;
    edge->tmax = tmax;
    edge->curv = curv;
    edge->user_data = user_data;
    edge->count = 1;
    edge->serial = cad_entity_next_serial();
    return edge;
}

// Frees the edge whatever its count says, so callers decide beforehand that it is to go. It does
// not take the edge out of its face's array; cad_face_destroy calls this while walking that array
// and then frees the array itself.
void cad_edge_destroy(quorvane_cad_edge* edge) {
    if (!edge) return;
    cad_base_links_clear(&edge->dependents);
    edge->count = 0;
    if (edge->delete_function) edge->delete_function(edge->user_data);
    cad_support_vertices_release(edge->support);
    int_vector_free(edge->original_ids);
    if (edge->discrete) {
        quorvane_free(edge->discrete->ids);
        quorvane_free(edge->discrete);
    }
    quorvane_free(edge);
}

bool cad_edge_add_to_face(quorvane_cad_edge* edge, quorvane_cad_face* face) {
    if (!cad_array_append(&face->edges, edge)) return false;
    edge->face = face;
    edge->flags |= kEdgeOnFace;
    // The caller's handle counts as one reference on the face. The edge's own count stays at 1 but
    // is not consulted by clone or delete while a face is set.
    cad_face_take(face, 1);
    return true;
}

extern "C" {

QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new(quorvane_cad_face* face, int id, double tmin,
                                                      double tmax, quorvane_cad_curv_t curv,
                                                      void* user_data) {
    if (!face || face->discrete) return nullptr;
    return add_new_edge(face, cad_edge_alloc(id, tmin, tmax, curv, user_data));
}

QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new_discrete(quorvane_cad_face* face, int id,
                                                               int n, const int* ids) {
    if (!face || !face->discrete || n < 0 || (!ids && n > 0)) return nullptr;
    quorvane_cad_edge* edge = cad_edge_alloc(id, 0.0, 0.0, nullptr, nullptr);
    if (!edge) return nullptr;
    edge->discrete = discrete_ids_copy(n, ids);
    if (!edge->discrete) {
        cad_edge_destroy(edge);
        return nullptr;
    }
    return add_new_edge(face, edge);
}

// Makes a detached copy with one reference. The struct is copied whole, then the pointers that
// cad_edge_destroy would free or call are cleared, so a failure part way releases nothing of the
// source's. Ids are duplicated, the support set is shared, and user data goes through the clone
// function if there is one.
QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new_copy(quorvane_cad_edge* source) {
    if (!source) return nullptr;
    quorvane_cad_edge* edge = cad_edge_alloc(0, 0.0, 0.0, nullptr, nullptr);
    if (!edge) return nullptr;
    *edge = *source;
    edge->face = nullptr;
    edge->flags &= ~kEdgeOnFace;
    edge->original_ids = nullptr;
    edge->discrete = nullptr;
    edge->support = nullptr;
    edge->dependents = nullptr;  // holders of the source stay with the source
    // The struct copy has just overwritten the serial from cad_edge_alloc with the source's, so
    // the copy draws a new one to stay distinct.
    edge->serial = cad_entity_next_serial();
    edge->count = 1;
    edge->delete_function = nullptr;  // restored once the copy is complete
    bool ok = cad_original_ids_copy(source->original_ids, &edge->original_ids);
    if (ok && source->discrete) {
        edge->discrete = discrete_ids_copy(source->discrete->n, source->discrete->ids);
        ok = edge->discrete != nullptr;
    }
    if (!ok) {
        cad_edge_destroy(edge);
        return nullptr;
    }
    // Shared only once nothing can fail, so a failed copy leaves the
    // source's set count as it was.
    edge->support = source->support;
    // This share is what makes quorvane_cad_edge_set_support_vertex take a private set before
    // writing to either edge.
    if (edge->support) ++edge->support->reference_count;
    edge->delete_function = source->delete_function;
    if (source->clone_function) edge->user_data = source->clone_function(source->user_data);
    return edge;
}

QUORVANE_API quorvane_status quorvane_cad_edge_attach(quorvane_cad_edge* edge,
                                                      quorvane_cad_face* face) {
    if (!edge || !face || edge->face || (edge->flags & kEdgeOnFace)) return -1;
    if (!cad_array_append(&face->edges, edge)) return QUORVANE_STATUS_NO_MEMORY;
    edge->face = face;
    edge->flags |= kEdgeOnFace;
    // Every reference held on the edge now counts on the face (and its cad).
    cad_face_take(face, edge->count);
    // An edge with count 3 attached to a face with count 2 leaves the face at 5 and the edge at 0;
    // later clones and deletes of the edge go through the face.
    edge->count = 0;
    return 0;
}

// Hands back the same pointer with one more reference, not a duplicate. For an edge in a face the
// reference is counted on the face, so holding the edge keeps the whole face alive.
QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_clone(quorvane_cad_edge* edge) {
    if (!edge) return nullptr;
    if (edge->face) cad_face_take(edge->face, 1);
    else ++edge->count;
    return edge;
}

// Picks the counter by the same test as quorvane_cad_edge_clone. Since attaching moves the
// references to the face, a reference taken while the edge was loose can still be given back here
// afterwards.
QUORVANE_API void quorvane_cad_edge_delete(quorvane_cad_edge* edge) {
    if (!edge) return;
    if (edge->face) {
        cad_face_release(edge->face);
        return;
    }
    // 0: the edge is being destroyed; releases from its delete function do nothing.
    if (edge->count <= 0) return;
    if (--edge->count == 0) cad_edge_destroy(edge);
}

// Outputs may be null one by one. Those given are zeroed before the callback check, so they hold
// defined values when the edge has no curve or the callback leaves them unwritten.
QUORVANE_API quorvane_status quorvane_cad_edge_curve(quorvane_cad_edge* edge, double t,
                                                     double uv[2], double dt[2], double dtt[2]) {
    if (!edge) return -1;
    for (double* out : {uv, dt, dtt})
        if (out) out[0] = out[1] = 0.0;
    if (!edge->curv) return -1;
    return edge->curv(t, uv, dt, dtt, edge->user_data);
}

QUORVANE_API quorvane_status quorvane_cad_edge_get_curv(quorvane_cad_edge* edge,
                                                        quorvane_cad_curv_t* curv,
                                                        void** user_data) {
    if (!edge || !curv || !user_data) return -1;
    *curv = edge->curv;
    *user_data = edge->user_data;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_edge_set_curve3d(quorvane_cad_edge* edge,
                                                           quorvane_cad_curve3d_t curve3d,
                                                           void* user_data) {
    if (!edge) return -1;
    edge->curve3d = curve3d;
    edge->curve3d_data = user_data;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_edge_get_curve3d(quorvane_cad_edge* edge,
                                                           quorvane_cad_curve3d_t* curve3d,
                                                           void** user_data) {
    if (!edge || !curve3d || !user_data) return -1;
    *curve3d = edge->curve3d;
    *user_data = edge->curve3d_data;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_edge_curve3d(quorvane_cad_edge* edge, double t,
                                                       double xyz[3]) {
    if (!edge || !edge->curve3d) return -1;
    if (xyz) xyz[0] = xyz[1] = xyz[2] = 0.0;
    return edge->curve3d(t, xyz, edge->curve3d_data);
}

QUORVANE_API quorvane_status quorvane_cad_edge_set_range(quorvane_cad_edge* edge, double tmin,
                                                         double tmax) {
    if (!edge) return -1;
    edge->tmin = tmin;
    edge->tmax = tmax;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_edge_get_range(quorvane_cad_edge* edge, double* tmin,
                                                         double* tmax) {
    if (!edge || !tmin || !tmax) return -1;
    *tmin = edge->tmin;
    *tmax = edge->tmax;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_edge_get_wdef(quorvane_cad_edge* edge, int* value) {
    if (!value) return -1;
    if (!edge) {
        *value = 0;
        return -1;
    }
    *value = (edge->flags & kEdgeNoDerivatives) ? 0 : 1;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_edge_get_original_geometry(quorvane_cad_edge* edge,
                                                                     double t, void** entity,
                                                                     double* t_out, double* t_low,
                                                                     double* t_high) {
    if (!edge) return -1;
    // Without a translator the edge is its own original: t 0.5 comes back as 0.5 with the interval
    // 0.5 to 0.5. A translator receives the output pointers as given, nulls included, with nothing
    // written to them yet.
    if (edge->translator)
        return edge->translator(t, entity, t_out, t_low, t_high, edge->user_data);
    if (entity) *entity = edge;
    if (t_out) *t_out = t;
    if (t_low) *t_low = t;
    if (t_high) *t_high = t;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_edge_set_support_vertex_count(quorvane_cad_edge* edge,
                                                                        int n) {
    if (!edge || n < 0) return -1;
    // A set is resized in place if this edge is its one holder. On an edge without a set, n 0
    // still creates an empty one, and quorvane_cad_edge_get_support_vertices then reports 0
    // vertices instead of asking the support function.
    if (!edge->support || edge->support->reference_count > 1) {
        // The old values are not needed: the count is set anew. The new set
        // is complete before a shared one loses this edge's share.
        cad_support_vertices* set = support_new(n);
        if (!set) return QUORVANE_STATUS_NO_MEMORY;
        cad_support_vertices_release(edge->support);
        edge->support = set;
        return 0;
    }
    return support_resize_own(edge->support, n);
}

QUORVANE_API quorvane_status quorvane_cad_edge_set_support_vertex(quorvane_cad_edge* edge, int i,
                                                                  double t, const double uv[2],
                                                                  const double xyz[3]) {
    if (!edge || !edge->support || !uv || !xyz) return -1;
    cad_support_vertices* set = edge->support;
    if (i < 1 || i > set->n) return -1;
    // Copy on write: other edges still read this set, so the edge moves to a private copy first.
    // The copy is filled before the old share is dropped, and running out of memory leaves the
    // edge on the shared set with nothing changed.
    if (set->reference_count > 1) {
        cad_support_vertices* own = support_new(set->n);
        if (!own) return QUORVANE_STATUS_NO_MEMORY;
        const size_t n = static_cast<size_t>(set->n);
        std::memcpy(own->t, set->t, n * sizeof(double));
        std::memcpy(own->uv, set->uv, 2 * n * sizeof(double));
        std::memcpy(own->xyz, set->xyz, 3 * n * sizeof(double));
        cad_support_vertices_release(set);
        edge->support = set = own;
    }
    // Indices are 1-based. For i 2, k is 1: t goes to t[1], uv to uv[2] and uv[3], xyz to xyz[3]
    // through xyz[5].
    const size_t k = static_cast<size_t>(i - 1);
    set->t[k] = t;
    set->uv[2 * k] = uv[0];
    set->uv[2 * k + 1] = uv[1];
    for (size_t c = 0; c < 3; ++c) set->xyz[3 * k + c] = xyz[c];
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_edge_get_support_vertices(quorvane_cad_edge* edge,
                                                                    int* n, double** t,
                                                                    double** uv, double** xyz) {
    if (!edge || !n) return -1;
    // The stored set wins over the support function. The pointers handed out are the set's own
    // arrays, not copies: they can become stale when the count changes or a write moves the edge
    // to a private set, and other edges may share them.
    if (edge->support) {
        *n = edge->support->n;
        if (t) *t = edge->support->t;
        if (uv) *uv = edge->support->uv;
        if (xyz) *xyz = edge->support->xyz;
        return 0;
    }
    if (edge->support_function) return edge->support_function(n, t, uv, xyz, edge->user_data);
    return -1;
}

QUORVANE_API quorvane_status quorvane_cad_edge_get_discrete_definition(quorvane_cad_edge* edge,
                                                                       int* n, int** ids) {
    if (!edge || !n || !ids || !edge->discrete) return -1;
    *n = edge->discrete->n;
    *ids = edge->discrete->ids;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_edge_get_face(quorvane_cad_edge* edge,
                                                        quorvane_cad_face** face) {
    // A loose edge succeeds with a null face, so the status alone does not tell whether there is a
    // face. No reference is taken for the caller.
    if (!face) return -1;
    *face = nullptr;
    if (!edge) return -1;
    *face = edge->face;
    return 0;
}

}  // extern "C"
