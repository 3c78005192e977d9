// Curves and surfaces the library builds itself: the position-only curve with
// finite-difference derivatives, the affine edge and affine-parameter face
// over a base, the uv segment, the uv polyline edges and the 3D polyline
// wire. Each keeps its data in a record that is the entity's user
// data, with the library's own callbacks in the entity's slots.
#include "quorvane/cad_primitives.h"

#include <cmath>
#include <cstring>

#include "cad/cad_internal.h"
#include "core/owned.h"

namespace {

// ---- Position-only curve -------------------------------------------------------

struct cad_edge_new0_data {
    // The caller's position function, called with null in both derivative slots.
    quorvane_cad_curv_t curve;
    // Borrowed from the caller. Deleting the edge frees this record but does not touch what
    // user_data points at, and copies of the edge share the same pointer, so it has to outlive
    // them.
    void* user_data;
    // Finite-difference step, at least 1e-7, so the divisions by h and h * h never meet a zero
    // step.
    double step;
    // The range the stencils must stay inside; the caller's curve is not sampled outside it to
    // form a derivative.
    double tmin, tmax;
};

// The delete function of the records owned by one entity each.
int free_record(void* record) {
    // Frees the block alone. A record that holds a link on a base needs held_record_release
    // instead, otherwise the base's list would keep pointing into freed memory.
    quorvane_free(record);
    return 0;
}

// Bitwise copy, suited to records with no link and no owned block. For a segment, the support
// arrays lie inside the record, so the copy gets its own. A null result leaves the copied edge
// without a record, which the curve callbacks answer with -1.
template <class R>
void* clone_record(void* record) {
    if (!record) return nullptr;
    auto* copy = static_cast<R*>(quorvane_calloc(1, sizeof(R)));
    if (copy) *copy = *static_cast<const R*>(record);
    return copy;
}

// ---- Holds on base entities ---------------------------------------------------
// A derived entity holds a reference on its base only when the base lives in
// another domain (another cad, or outside any cad): a reference inside one cad
// would keep that cad alive forever. Either way the link is in the base's list,
// so the base's destruction is seen and never reached through a stale pointer.

// The owner whose destruction takes the entity with it: its cad, else the
// standalone face it is on, else the entity itself.
const void* domain_of(const quorvane_cad_edge* e) {
    // An edge on no face is its own domain, so it compares unequal to the domain of any other
    // entity and a hold across the two takes a reference.
    if (!e->face) return e;
    const quorvane_cad* cad = cad_of_face(e->face);
    return cad ? static_cast<const void*>(cad) : e->face;
}
const void* domain_of(const quorvane_cad_face* f) {
    const quorvane_cad* cad = cad_of_face(f);
    return cad ? static_cast<const void*>(cad) : f;
}
// The entity's clone call is used as "add a reference" and its delete call as "drop one". The
// clone's result is ignored, because the pointer the holder already has stays the one in use.
void take_reference(quorvane_cad_edge* e) { quorvane_cad_edge_clone(e); }
void take_reference(quorvane_cad_face* f) { quorvane_cad_face_clone(f); }
void give_reference(quorvane_cad_edge* e) { quorvane_cad_edge_delete(e); }
void give_reference(quorvane_cad_face* f) { quorvane_cad_face_delete(f); }

// holder_domain NULL: a standalone copy, which always holds a reference.
template <class E>
void hold(cad_base_link* link, E* base, const void* holder_domain) {
    // The address of the link itself goes into the base's list, so the record containing it must
    // stay where it is until let_go. A bitwise copy of an attached link is not attached.
    cad_base_link_attach(link, &base->dependents, base);
    // For two edges on faces of one cad the domains are equal and no reference is taken. With the
    // base in cad A and the holder in cad B they differ, and the holder keeps the base alive. The
    // answer is stored because let_go must match what was done here, even if the domains have
    // changed since.
    link->holds_reference = domain_of(base) != holder_domain;
    if (link->holds_reference) take_reference(base);
}

// Gives back what hold took; nothing for a base already destroyed.
template <class E>
void let_go(cad_base_link* link) {
    // Base and flag are read out first, since the link is cleared before they are used.
    E* base = static_cast<E*>(link->base);
    const bool held = link->holds_reference != 0;
    // Detaching comes before giving the reference back: that may be the last one, and a base
    // destroyed with this link still listed would write to it or follow it.
    cad_base_link_detach(link);
    link->base = nullptr;
    link->holds_reference = 0;
    if (base && held) give_reference(base);
}

// Adds the base's original ids (or its own id) to the new entity; false when
// memory runs out.
template <class E, quorvane_status (*Add)(E*, int)>
bool inherit_original_ids(E* entity, const E* base) {
    // A base without a list is itself an original, so its own id is recorded. A base with a list
    // passes the list on, so a chain of derived entities keeps naming the first ones. A failure
    // can leave some ids added; the callers then undo the whole entity.
    if (!base->original_ids) return Add(entity, base->id) == 0;
    for (int32_t i = 0; i < base->original_ids->count; ++i)
        if (Add(entity, base->original_ids->data[i]) != 0) return false;
    return true;
}

// Undoes a construction: the entity leaves its face or cad, is destroyed with
// its record, and the reference its creation took is given back.
void undo_edge(quorvane_cad_edge* edge) {
    // Read before the edge is destroyed, because the face is still needed afterwards to give back
    // its reference.
    quorvane_cad_face* face = edge->face;
    if (face) {
        cad_array_remove(&face->edges, edge);
        // With the back pointer and the flag cleared, the edge is destroyed as a standalone one,
        // after it has left the face's array, so the face is not left with a dangling entry.
        edge->face = nullptr;
        edge->flags &= ~kEdgeOnFace;
    }
    cad_edge_destroy(edge);
    // Last, because this may drop the final reference on the face.
    if (face) cad_face_release(face);
}
void undo_face(quorvane_cad_face* face) {
    quorvane_cad* cad = cad_of_face(face);
    if (cad) {
        cad_array_remove(&cad->faces, face);
        face->flags &= ~kFaceInCad;
        face->cad = nullptr;
    }
    cad_face_destroy(face);
    // As in undo_edge, the container's reference is given back only once the face is out of its
    // array and destroyed.
    if (cad) cad_release(cad);
}

// Builds both derivatives from positions only, picking for each a stencil that fits in [tmin,
// tmax]: centered if possible, else forward, else backward. If none fits, that derivative is set
// to zero and -1 is returned. The position comes last, so after a failure uv has not been written.
// A non-zero status from the caller's curve is passed through unchanged.
int cad_edge_new0_curv(double t, double uv[2], double dt[2], double dtt[2], void* data) {
    const auto* r = static_cast<const cad_edge_new0_data*>(data);
    // No record: a copy whose record could not be made.
    if (!r || !r->curve) return -1;
    const double h = r->step;
    // f at s into p; the caller's curve only ever gives positions.
    auto f = [r](double s, double p[2]) { return r->curve(s, p, nullptr, nullptr, r->user_data); };
    double a[2], b[2], c[2];
    int status = 0;
    if (dtt) {
        double s0, s1, s2;  // a at s0, b at s1, c at s2, combined as a - 2b + c
        // Over [0, 1] with h = 0.001, t = 0.5 samples 0.499, 0.5 and 0.501. At t = 0 the centered
        // form would leave the range, so 0, 0.001 and 0.002 are used.
        if (t - h >= r->tmin && t + h <= r->tmax) {
            s0 = t - h, s1 = t, s2 = t + h;
        } else if (t + 2 * h <= r->tmax) {
            s0 = t, s1 = t + h, s2 = t + 2 * h;
        } else if (t - 2 * h >= r->tmin) {
            // Stepping backward needs no sign change, because a - 2b + c is symmetric in its outer
            // samples.
            s0 = t, s1 = t - h, s2 = t - 2 * h;
        } else {
            dtt[0] = dtt[1] = 0.0;
            return -1;
        }
        if ((status = f(s0, a)) || (status = f(s1, b)) || (status = f(s2, c))) return status;
        for (int k = 0; k < 2; ++k) dtt[k] = (c[k] - 2 * b[k] + a[k]) / (h * h);
    }
    if (dt) {
        double lo, hi;  // dt = (f(hi) - f(lo)) / h
        // Half steps to both sides keep the distance between the samples at h, so the same
        // division serves the centered and the one-sided forms. At t = 1 on [0, 1] with h = 0.001
        // the samples are 0.999 and 1.
        if (t - h / 2 >= r->tmin && t + h / 2 <= r->tmax) {
            lo = t - h / 2, hi = t + h / 2;
        } else if (t + h <= r->tmax) {
            lo = t, hi = t + h;
        } else if (t - h >= r->tmin) {
            lo = t - h, hi = t;
        } else {
            dt[0] = dt[1] = 0.0;
            return -1;
        }
        if ((status = f(hi, b)) || (status = f(lo, a))) return status;
        for (int k = 0; k < 2; ++k) dt[k] = (b[k] - a[k]) / h;
    }
    // Without uv the call is for derivatives alone and the position is not evaluated.
    return uv ? f(t, uv) : 0;
}

// ---- Segment -------------------------------------------------------------------

struct cad_edge_segment_data {
    double uv0[2], uv1[2];
    // The two end points in the layout the support callback hands out: parameters 0 and 1, then u0
    // v0 u1 v1, then the two xyz triples.
    double support_t[2];
    double support_uv[4];
    double support_xyz[6];
    uint32_t flags;  // bit 0: both surface points were evaluated
};
constexpr uint32_t kSegmentPointsEvaluated = 1u;

// Linear interpolation from uv0 at t = 0 to uv1 at t = 1. The first derivative is the constant
// difference and the second is zero. t is not clamped, so values outside [0, 1] extend the line.
int cad_edge_segment_curv(double t, double uv[2], double dt[2], double dtt[2], void* data) {
    const auto* r = static_cast<const cad_edge_segment_data*>(data);
    if (!r) return -1;
    for (int k = 0; k < 2; ++k) {
        if (uv) uv[k] = (1 - t) * r->uv0[k] + t * r->uv1[k];
        if (dt) dt[k] = r->uv1[k] - r->uv0[k];
        if (dtt) dtt[k] = 0.0;
    }
    return 0;
}

// Hands out pointers into the record, not copies: they stay valid as long as the record does and
// the caller must not free them. It is installed only when both surface points were evaluated, so
// xyz holds real values.
int cad_edge_segment_support_vertices(int* n, double** t, double** uv, double** xyz, void* data) {
    auto* r = static_cast<cad_edge_segment_data*>(data);
    if (!r) return -1;
    if (n) *n = 2;
    if (t) *t = r->support_t;
    if (uv) *uv = r->support_uv;
    if (xyz) *xyz = r->support_xyz;
    return 0;
}

// ---- Affine-transform edge --------------------------------------------------------

struct cad_edge_afftrans_data {
    // The map is u' = su * u + ou, scale first and offset after. The affine-parameter face uses
    // the other order, s * (u - o): with scale 2 and offset 1, u = 3 becomes 7 here and 4 there.
    double su, sv, ou, ov;
    cad_base_link base;  // quorvane_cad_edge
};

// Evaluates the base at the same t and maps the result in place in the caller's arrays. Once the
// base is gone the link is null and the call fails with -1. A base failure is returned before any
// scaling.
int cad_edge_afftrans_curv(double t, double uv[2], double dt[2], double dtt[2], void* data) {
    const auto* r = static_cast<const cad_edge_afftrans_data*>(data);
    const auto* base = r ? static_cast<const quorvane_cad_edge*>(r->base.base) : nullptr;
    if (!base || !base->curv) return -1;
    const int status = base->curv(t, uv, dt, dtt, base->user_data);
    if (status != 0) return status;
    if (uv) uv[0] = r->su * uv[0] + r->ou, uv[1] = r->sv * uv[1] + r->ov;
    // The map acts on uv, so every t-derivative scales linearly (chain rule).
    if (dt) dt[0] *= r->su, dt[1] *= r->sv;
    // The second derivative takes the scale once, not squared, because t itself is not rescaled.
    // The offset is constant and drops out.
    if (dtt) dtt[0] *= r->su, dtt[1] *= r->sv;
    return 0;
}

// Clone and release of the records that hold a base (the affine edge and
// face): a copy holds the base for itself, with a reference.
template <class R, class E>
void* held_record_clone(void* data) {
    const auto* r = static_cast<const R*>(data);
    if (!r) return nullptr;
    auto* copy = static_cast<R*>(quorvane_calloc(1, sizeof(R)));
    if (!copy) return nullptr;
    *copy = *r;
    // The copied link would carry the source's list membership without being in the list itself.
    // It is reset to empty and then attached under its own address.
    copy->base = cad_base_link{};
    // If the base is already destroyed, the copy is still made but stays without one, and its
    // evaluations fail as the source's do.
    if (r->base.base) hold(&copy->base, static_cast<E*>(r->base.base), nullptr);
    return copy;
}

template <class R, class E>
int held_record_release(void* data) {
    auto* r = static_cast<R*>(data);
    if (!r) return 0;
    // Must come before the free, since the base's list still holds the address of this link.
    let_go<E>(&r->base);
    quorvane_free(r);
    return 0;
}

// The affine edge keeps its base's parameter, so t passes through unchanged. If the base has a
// translator of its own, the question goes on to it, so a chain of derived edges answers with the
// far end and not with the nearest base.
int cad_edge_afftrans_original_geometry(double t, void** entity, double* t_out, double* t_low,
                                        double* t_high, void* data) {
    const auto* r = static_cast<const cad_edge_afftrans_data*>(data);
    auto* base = r ? static_cast<quorvane_cad_edge*>(r->base.base) : nullptr;
    if (!base) return -1;
    if (base->translator) return base->translator(t, entity, t_out, t_low, t_high, base->user_data);
    if (entity) *entity = base;
    if (t_out) *t_out = t;
    if (t_low) *t_low = t;
    if (t_high) *t_high = t;
    return 0;
}

// ---- Affine-parameter face ---------------------------------------------------------

struct cad_face_pafftrans_data {
    // The reciprocals of the scale, stored because evaluation goes from the derived parameters
    // back to the base's: u = u' * inverse_su + ou.
    double inverse_su, inverse_sv;
    double ou, ov;
    cad_base_link base;  // quorvane_cad_face
};

int cad_face_pafftrans_surf(const double uv[2], double xyz[3], double du[3], double dv[3],
                            double duu[3], double duv[3], double dvv[3], void* data) {
    if (!uv) return 0;
    const auto* r = static_cast<const cad_face_pafftrans_data*>(data);
    const auto* base = r ? static_cast<const quorvane_cad_face*>(r->base.base) : nullptr;
    if (!base || !base->surf) return -1;
    // With scale 2 and offset 1, u' = 4 gives 4 * 0.5 + 1 = 3, the base parameter that carried()
    // maps to 4.
    const double b[2] = {uv[0] * r->inverse_su + r->ou, uv[1] * r->inverse_sv + r->ov};
    const int status = base->surf(b, xyz, du, dv, duu, duv, dvv, base->user_data);
    if (status != 0) return status;
    // Chain rule: the base differentiates by its own u, and u changes by inverse_su per unit of
    // u'. First derivatives take one factor and second derivatives two, so for scale 2 du is
    // halved and duu quartered. xyz needs no factor.
    const double factors[5] = {r->inverse_su, r->inverse_sv, r->inverse_su * r->inverse_su,
                               r->inverse_su * r->inverse_sv, r->inverse_sv * r->inverse_sv};
    double* outputs[5] = {du, dv, duu, duv, dvv};
    for (int k = 0; k < 5; ++k)
        if (outputs[k])
            for (int c = 0; c < 3; ++c) outputs[k][c] *= factors[k];
    return 0;
}

// Translates into the base's parameters first, then either asks the base's own translator at that
// point or reports the base itself. uv is therefore handed on already mapped, unlike the edge
// version, where t needs no mapping.
int cad_face_pafftrans_original_geometry(const double uv[2], void** entity, double uv_out[2],
                                         uint64_t* extra, void* data) {
    const auto* r = static_cast<const cad_face_pafftrans_data*>(data);
    auto* base = r ? static_cast<quorvane_cad_face*>(r->base.base) : nullptr;
    if (!base || !uv) return -1;
    const double b[2] = {uv[0] * r->inverse_su + r->ou, uv[1] * r->inverse_sv + r->ov};
    if (base->translator) return base->translator(b, entity, uv_out, extra, base->user_data);
    if (entity) *entity = base;
    if (uv_out) uv_out[0] = b[0], uv_out[1] = b[1];
    if (extra) *extra = 0;
    return 0;
}

// A base parameter in the derived face's parameters: the inverse of the
// surface's map, u' = s (u - o).
double carried(double u, double s, double o) { return s * (u - o); }

// ---- Polylines -----------------------------------------------------------------

// The segment (i0, i1) holding s: binary search over the parameters; a
// breakpoint selects the segment that starts there, and s outside the range
// the first or last segment.
void locate(const double* t, int32_t np, double s, int32_t* i0, int32_t* i1) {
    // Covers one point as well: i0 and i1 are then both 0, which gives a zero span, and the
    // callers handle that.
    if (np <= 2) {
        *i0 = 0, *i1 = np - 1;
        return;
    }
    int32_t lo = 0, hi = np - 1;
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        // Equality moves lo, so a breakpoint belongs to the segment starting there. For t = 0, 1,
        // 1, 2 and s = 1 the result is (2, 3), which skips the zero-length segment between the
        // equal parameters.
        if (t[mid] <= s) lo = mid;
        else hi = mid;
    }
    *i0 = lo, *i1 = hi;
}

// Keeps slopes finite where two points share a parameter, as duplicate points and changes of
// referenced edge produce.
double inverse_or_large(double span) { return span <= 0 ? 10000.0 : 1.0 / span; }

double max_of(double a, double b) { return a > b ? a : b; }

// Position, slope and slope-difference second derivative of a polyline of
// np points of D components at s; each output only when non-NULL.
template <int D>
void polyline_eval(const double* t, const double* p, int32_t np, double s, double* pos,
                   double* d1, double* d2) {
    // The segment found is not a clamp on s: beyond the ends, the first or last segment is
    // extended linearly. With t = 0, 1, 2 and s = 3 the last segment is used with a = 2.
    int32_t i0, i1;
    locate(t, np, s, &i0, &i1);
    const double span = t[i1] - t[i0];
    // The index is widened to 64 bits before multiplying, so D * i0 cannot overflow for large
    // point counts.
    const double* p0 = p + int64_t{D} * i0;
    const double* p1 = p + int64_t{D} * i1;
    if (pos) {
        const double a = span <= 0 ? 0.0 : (s - t[i0]) / span;
        for (int k = 0; k < D; ++k) pos[k] = (1 - a) * p0[k] + a * p1[k];
    }
    if (d1) {
        const double w = inverse_or_large(span);
        for (int k = 0; k < D; ++k) d1[k] = (p1[k] - p0[k]) * w;
    }
    if (!d2) return;
    // Two points make one straight segment, so there is no second slope to compare with. The cases
    // below rely on at least three points for their neighbour indices.
    if (np <= 2) {
        for (int k = 0; k < D; ++k) d2[k] = 0.0;
        return;
    }
    // Component k of the slope between points j and m, with the same guard for an empty span as
    // the first derivative.
    auto slope = [&](int32_t j, int32_t m, int k) {
        return (p[int64_t{D} * m + k] - p[int64_t{D} * j + k]) * inverse_or_large(t[m] - t[j]);
    };
    int32_t a0, a1, b0, b1;  // d2 = (slope(b0, b1) - slope(a0, a1)) / h
    double h;
    // In the first segment there is no left neighbour, so its own slope is compared with the next
    // one's; in the last segment, with the previous one's. Elsewhere the segments on either side
    // are compared and the current one is skipped.
    if (i0 == 0) {
        a0 = i0, a1 = i1, b0 = i1, b1 = i1 + 1;
        h = max_of(max_of(t[i1 + 1] - t[i1], t[i1] - t[i0]), (t[i1 + 1] - t[i0]) / 2);
    } else if (i1 == np - 1) {
        a0 = i0 - 1, a1 = i0, b0 = i0, b1 = i1;
        h = max_of(max_of(t[i1] - t[i0], t[i0] - t[i0 - 1]), (t[i1] - t[i0 - 1]) / 2);
    } else {
        a0 = i0 - 1, a1 = i0, b0 = i1, b1 = i1 + 1;
        // The last term is the distance between the midpoints of the two compared segments; taking
        // the largest term keeps one very short segment from blowing up the result. For t = 0, 1,
        // 2, 3 with values 0, 1, 4, 9 and s = 1.5, the slopes are 5 and 1, h is 2 and d2 is 2.
        h = max_of(max_of(t[i1 + 1] - t[i1], t[i1] - t[i0]),
                   max_of(t[i0] - t[i0 - 1], ((t[i1 + 1] + t[i1]) - (t[i0] + t[i0 - 1])) / 2));
    }
    for (int k = 0; k < D; ++k) {
        const double diff = slope(b0, b1, k) - slope(a0, a1, k);
        d2[k] = h <= 0 ? diff * 10000.0 : diff / h;
    }
}

// Cumulative chord length of np points of D components.
template <int D>
void chord_parameters(const double* p, int32_t np, double* t) {
    // Points (0,0), (3,4), (3,5) get 0, 5, 6. The result never decreases, which locate depends on,
    // and a repeated point repeats its parameter.
    t[0] = 0.0;
    for (int32_t i = 1; i < np; ++i) {
        double sum = 0.0;
        for (int k = 0; k < D; ++k) {
            const double d = p[int64_t{D} * i + k] - p[int64_t{D} * (i - 1) + k];
            sum += d * d;
        }
        t[i] = t[i - 1] + std::sqrt(sum);
    }
}

// Shared by an edge and its copies: every copy retains it, every destruction
// releases it, the last release frees it.
struct cad_edge_polyline_data {
    int32_t np;
    double* t;      // np
    double* uv;     // 2np
    double* xyz;    // 3np, NULL without 3D points
    double* param;  // np parameters on the referenced edges, NULL when not given
    int32_t run_count;      // runs of points referencing one edge; 0 without references
    cad_base_link* runs;    // run_count holds on the referenced edges (base NULL: none)
    int32_t* run_starts;    // run_count first point indices, ascending
    int32_t reference_count;
};

int cad_edge_polyline_data_release(void* data) {
    auto* r = static_cast<cad_edge_polyline_data*>(data);
    // Edges sharing the record each count once; until the last one goes, this only lowers the
    // count.
    if (!r || --r->reference_count > 0) return 0;
    // run_count grows as the constructor makes its runs, so a partly built record gives back what
    // it took and no more.
    for (int32_t k = 0; k < r->run_count; ++k) let_go<quorvane_cad_edge>(&r->runs[k]);
    quorvane_free(r->runs);
    quorvane_free(r->run_starts);
    quorvane_free(r->param);
    quorvane_free(r->t);
    quorvane_free(r->uv);
    quorvane_free(r->xyz);
    quorvane_free(r);
    return 0;
}

// The clone callback of shared records: it returns the same pointer with the count raised, so
// copies see the same arrays and links. The data must therefore not be changed for one copy alone.
template <class R>
void* retain(void* data) {
    if (data) ++static_cast<R*>(data)->reference_count;
    return data;
}

int cad_edge_polyline_curv(double t, double uv[2], double dt[2], double dtt[2], void* data) {
    const auto* r = static_cast<const cad_edge_polyline_data*>(data);
    if (!r) return -1;
    polyline_eval<2>(r->t, r->uv, r->np, t, uv, dt, dtt);
    return 0;
}

// Uses the same parameters as the uv curve, so both polylines pass their i-th point at the same t.
// It fails for an edge built without 3D points.
int cad_edge_polyline_curve3d(double t, double xyz[3], void* data) {
    const auto* r = static_cast<const cad_edge_polyline_data*>(data);
    if (!xyz || !r || !r->xyz) return -1;
    polyline_eval<3>(r->t, r->xyz, r->np, t, xyz, nullptr, nullptr);
    return 0;
}

// Returns the live arrays of the shared record, which belong to it and are seen by every copy of
// the edge. xyz comes back null when no 3D points were given.
int cad_edge_polyline_support_vertices(int* n, double** t, double** uv, double** xyz,
                                       void* data) {
    auto* r = static_cast<cad_edge_polyline_data*>(data);
    if (!r) return -1;
    if (n) *n = r->np;
    if (t) *t = r->t;
    if (uv) *uv = r->uv;
    if (xyz) *xyz = r->xyz;
    return 0;
}

int cad_edge_polyline_original_geometry(double t, void** entity, double* t_out, double* t_low,
                                        double* t_high, void* data) {
    const auto* r = static_cast<const cad_edge_polyline_data*>(data);
    if (!r || r->run_count < 1 || !r->param) return -1;
    int32_t i0, i1;
    locate(r->t, r->np, t, &i0, &i1);
    int32_t lo = 0, hi = r->run_count - 1;  // the last run starting at or before i0
    while (lo < hi) {
        // Rounded up because lo is set to mid: rounded down, a range of two would never shrink.
        // With run starts 0, 2, 5 and i0 = 3 the search ends at run 1. The first run starts at 0,
        // so a match exists.
        const int32_t mid = lo + (hi - lo + 1) / 2;
        if (r->run_starts[mid] <= i0) lo = mid;
        else hi = mid - 1;
    }
    double p = 0.0;
    if (t_out) {
        const double span = r->t[i1] - r->t[i0];
        const double a = span <= 0 ? 0.0 : (t - r->t[i0]) / span;
        const double p0 = r->param[i0], p1 = r->param[i1];
        p = (1 - a) * p0 + a * p1;
        // Referenced parameters may run downward along the polyline, so the pair is ordered here.
        // The bounds are those of the segment holding t.
        if (t_low) *t_low = p0 < p1 ? p0 : p1;
        if (t_high) *t_high = p0 < p1 ? p1 : p0;
    }
    auto* edge = static_cast<quorvane_cad_edge*>(r->runs[lo].base);
    // A run without an edge, either given as null or destroyed since, is reported as a null entity
    // with status 0, not as an error.
    if (!edge) {
        if (entity) *entity = nullptr;
        return 0;
    }
    // The interpolated parameter p, not the polyline's t, is what the referenced edge understands.
    if (edge->translator) return edge->translator(p, entity, t_out, t_low, t_high, edge->user_data);
    if (entity) *entity = edge;
    if (t_out) *t_out = p;
    return 0;
}

struct cad_wire_polyline_data {
    int32_t np;
    double* t;    // np
    double* xyz;  // 3np
    int32_t reference_count;
};

int cad_wire_polyline_data_release(void* data) {
    auto* r = static_cast<cad_wire_polyline_data*>(data);
    if (!r || --r->reference_count > 0) return 0;
    quorvane_free(r->t);
    quorvane_free(r->xyz);
    quorvane_free(r);
    return 0;
}

int cad_wire_polyline_curv(double t, double xyz[3], double dt[3], double dtt[3], void* data) {
    const auto* r = static_cast<const cad_wire_polyline_data*>(data);
    if (!r) return -1;
    polyline_eval<3>(r->t, r->xyz, r->np, t, xyz, dt, dtt);
    return 0;
}

int cad_wire_polyline_support_vertices(int* n, double** t, double** xyz, void* data) {
    auto* r = static_cast<cad_wire_polyline_data*>(data);
    if (!r) return -1;
    if (n) *n = r->np;
    if (t) *t = r->t;
    if (xyz) *xyz = r->xyz;
    return 0;
}

// A copy of n values into a new block; false when memory runs out.
bool copy_values(double** out, const double* values, int64_t n) {
    // The output pointer is assigned only on success, so on failure a record keeps the null it was
    // allocated with and can be released as it stands.
    auto block = quorvane::allocate_array<double>(n);
    if (!block) return false;
    std::memcpy(block.get(), values, static_cast<size_t>(n) * sizeof(double));
    *out = block.release();
    return true;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new0(quorvane_cad_face* face, int id,
                                                       double tmin, double tmax,
                                                       quorvane_cad_curv_t curve,
                                                       void* user_data) {
    if (!face || face->discrete) return nullptr;
    auto* r = static_cast<cad_edge_new0_data*>(quorvane_calloc(1, sizeof(cad_edge_new0_data)));
    if (!r) return nullptr;
    r->curve = curve;
    r->user_data = user_data;
    r->tmin = tmin;
    r->tmax = tmax;
    const double h = 0.001 * (tmax - tmin);
    // A range of 0 to 1 gives a step of 0.001. A range of 0.00001 would give 1e-8 and is raised to
    // 1e-7; an empty range gets the same floor.
    r->step = h < 1e-7 ? 1e-7 : h;
    quorvane_cad_edge* edge = quorvane_cad_edge_new(face, id, tmin, tmax, cad_edge_new0_curv, r);
    if (!edge) {
        // Until the edge exists and has its delete function, the record belongs to this function
        // and must be freed here.
        quorvane_free(r);
        return nullptr;
    }
    edge->delete_function = free_record;
    edge->clone_function = clone_record<cad_edge_new0_data>;
    // Marks the derivatives as not supplied by the caller; an affine edge built over this one
    // inherits the mark.
    edge->flags |= kEdgeNoDerivatives;
    return edge;
}

QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new_segment(quorvane_cad_face* face, int id,
                                                              const double uv0[2],
                                                              const double uv1[2]) {
    if (!uv0 || !uv1 || (face && face->discrete)) return nullptr;
    auto* r = static_cast<cad_edge_segment_data*>(quorvane_calloc(1, sizeof(cad_edge_segment_data)));
    if (!r) return nullptr;
    for (int k = 0; k < 2; ++k) {
        r->uv0[k] = r->support_uv[k] = uv0[k];
        r->uv1[k] = r->support_uv[2 + k] = uv1[k];
    }
    r->support_t[0] = 0.0;
    r->support_t[1] = 1.0;
    // Without a face the edge is allocated standalone and there is no surface to evaluate, so it
    // gets no support callback.
    quorvane_cad_edge* edge =
        face ? quorvane_cad_edge_new(face, id, 0.0, 1.0, cad_edge_segment_curv, r)
             : cad_edge_alloc(id, 0.0, 1.0, cad_edge_segment_curv, r);
    if (!edge) {
        quorvane_free(r);
        return nullptr;
    }
    if (face && face->surf) {
        const int s0 = face->surf(r->uv0, r->support_xyz, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, face->user_data);
        const int s1 = face->surf(r->uv1, r->support_xyz + 3, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, face->user_data);
        // Both ends must succeed, because the support callback reports the two points together and
        // has no way to mark one as unset.
        if (s0 == 0 && s1 == 0) r->flags |= kSegmentPointsEvaluated;
    }
    edge->delete_function = free_record;
    edge->clone_function = clone_record<cad_edge_segment_data>;
    if (r->flags & kSegmentPointsEvaluated) edge->support_function = cad_edge_segment_support_vertices;
    return edge;
}

QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new_newton1_with_ea(
    quorvane_cad_face* face, int id, int np, const double* uv, const double* xyz,
    quorvane_cad_edge* const* entities, const double* params) {
    if (!face || !uv || np < 1 || face->discrete) return nullptr;
    auto* r = static_cast<cad_edge_polyline_data*>(quorvane_calloc(1, sizeof(cad_edge_polyline_data)));
    if (!r) return nullptr;
    r->reference_count = 1;
    r->np = np;
    int32_t runs = 0;
    if (entities) {
        runs = 1;
        // Counts changes between neighbours by pointer. Entities A, A, B, A make three runs: an
        // edge that returns later gets a new run and a second link.
        for (int32_t i = 1; i < np; ++i) runs += entities[i] != entities[i - 1];
    }
    auto t = quorvane::allocate_array<double>(np);
    auto links = quorvane::allocate_array<cad_base_link>(runs);
    auto starts = quorvane::allocate_array<int32_t>(runs);
    if (!t || !links || !starts || !copy_values(&r->uv, uv, 2 * int64_t{np}) ||
        (xyz && !copy_values(&r->xyz, xyz, 3 * int64_t{np})) ||
        (params && !copy_values(&r->param, params, np))) {
        // Nothing has been held yet and run_count is still 0, so the release frees only the blocks
        // copied so far.
        cad_edge_polyline_data_release(r);
        return nullptr;
    }
    r->t = t.release();
    chord_parameters<2>(r->uv, np, r->t);
    if (entities) {
        r->runs = links.release();
        r->run_starts = starts.release();
        // The parameter does not advance across a change of referenced edge.
        double shift = 0.0;
        // An alias of the array being rewritten: chord[i] is read before r->t[i] is stored, and
        // previous keeps the unshifted value that the store overwrites.
        const double* chord = r->t;
        double previous = chord[0];
        const void* domain = domain_of(face);
        for (int32_t i = 0; i < np; ++i) {
            const double step = chord[i] - previous;
            previous = chord[i];
            // Chord parameters 0, 1, 3, 4 with entities A, A, B, B become 0, 1, 1, 2: the step of
            // 2 between the edges is removed there and from every later point.
            if (i > 0 && entities[i] != entities[i - 1]) shift += step;
            r->t[i] = chord[i] - shift;
            if (i == 0 || entities[i] != entities[i - 1]) {
                const int32_t k = r->run_count++;
                r->run_starts[k] = i;
                // Held against the face's domain, since the new edge will live on that face. This
                // happens before the edge is created, so the failure path below must go through
                // the release function and not a plain free.
                if (entities[i]) hold(&r->runs[k], entities[i], domain);
            }
        }
    }
    quorvane_cad_edge* edge =
        quorvane_cad_edge_new(face, id, 0.0, r->t[np - 1], cad_edge_polyline_curv, r);
    if (!edge) {
        cad_edge_polyline_data_release(r);
        return nullptr;
    }
    edge->delete_function = cad_edge_polyline_data_release;
    edge->clone_function = retain<cad_edge_polyline_data>;
    edge->support_function = cad_edge_polyline_support_vertices;
    if (r->xyz) {
        edge->curve3d = cad_edge_polyline_curve3d;
        // Borrows the record without raising the count; the reference the edge holds through its
        // user data keeps it alive.
        edge->curve3d_data = r;
    }
    // Needs both arrays: entities say which edge a point lies on, params where on it.
    if (entities && params) edge->translator = cad_edge_polyline_original_geometry;
    return edge;
}

QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new_newton1(quorvane_cad_face* face, int id,
                                                              int np, const double* uv,
                                                              const double* xyz) {
    return quorvane_cad_edge_new_newton1_with_ea(face, id, np, uv, xyz, nullptr, nullptr);
}

QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new_afftrans(quorvane_cad_face* face,
                                                               quorvane_cad_edge* base, int id,
                                                               const double scale[2],
                                                               const double offset[2]) {
    if (!base || !scale || !offset || (face && face->discrete)) return nullptr;
    auto* r = static_cast<cad_edge_afftrans_data*>(quorvane_calloc(1, sizeof(cad_edge_afftrans_data)));
    if (!r) return nullptr;
    r->su = scale[0], r->sv = scale[1], r->ou = offset[0], r->ov = offset[1];
    // The range is the base's own, since only uv is mapped and t keeps its meaning.
    quorvane_cad_edge* edge =
        face ? quorvane_cad_edge_new(face, id, base->tmin, base->tmax, cad_edge_afftrans_curv, r)
             : cad_edge_alloc(id, base->tmin, base->tmax, cad_edge_afftrans_curv, r);
    if (!edge) {
        quorvane_free(r);
        return nullptr;
    }
    edge->tag = base->tag;
    edge->orientation = base->orientation;
    edge->property = base->property;
    // The derivatives come from the base, so they are no better than the base's own.
    edge->flags |= base->flags & kEdgeNoDerivatives;
    edge->delete_function = held_record_release<cad_edge_afftrans_data, quorvane_cad_edge>;
    edge->clone_function = held_record_clone<cad_edge_afftrans_data, quorvane_cad_edge>;
    edge->translator = cad_edge_afftrans_original_geometry;
    // Done after creation because domain_of needs the edge's final place. For a standalone edge
    // the domain is the edge itself, so a reference is taken.
    hold(&r->base, base, domain_of(edge));
    if (!inherit_original_ids<quorvane_cad_edge, quorvane_cad_edge_add_original_id>(edge, base)) {
        undo_edge(edge);
        return nullptr;
    }
    return edge;
}

QUORVANE_API quorvane_cad_face* quorvane_cad_face_new_pafftrans(
    quorvane_cad* cad, quorvane_cad_face* base, int id, const double scale[2],
    const double offset[2], void* unused, int copy_points) {
    (void)unused;
    // A zero scale has no inverse: no face could evaluate the base through it.
    if (!base || !scale || !offset || scale[0] == 0.0 || scale[1] == 0.0) return nullptr;
    auto* r = static_cast<cad_face_pafftrans_data*>(quorvane_calloc(1, sizeof(cad_face_pafftrans_data)));
    if (!r) return nullptr;
    const double su = scale[0], sv = scale[1];
    r->inverse_su = 1.0 / su, r->inverse_sv = 1.0 / sv;
    r->ou = offset[0], r->ov = offset[1];
    quorvane_cad_face* face = cad ? quorvane_cad_face_new(cad, id, cad_face_pafftrans_surf, r)
                                  : cad_face_alloc(id, cad_face_pafftrans_surf, r);
    if (!face) {
        quorvane_free(r);
        return nullptr;
    }
    face->tag = base->tag;
    face->orientation = base->orientation;
    face->tessellator = base->tessellator;
    face->tessellator_data = base->tessellator_data;
    face->flags |= base->flags & (kFacePeriodicitySet | kFacePeriodicU | kFacePeriodicV | kFaceRangeKnown);
    // A period is a length, so the scale counts without its sign and the offset not at all: a
    // period of 4 with scale -2 becomes 8.
    face->u_period = base->u_period * std::fabs(su);
    face->v_period = base->v_period * std::fabs(sv);
    // A negative scale reverses the direction: the bounds swap so min <= max.
    const double u0 = carried(base->umin, su, r->ou), u1 = carried(base->umax, su, r->ou);
    const double v0 = carried(base->vmin, sv, r->ov), v1 = carried(base->vmax, sv, r->ov);
    // For a base range of 1 to 4 with scale -2 and offset 1, the ends map to 0 and -6, and the
    // face gets -6 to 0.
    face->umin = su > 0 ? u0 : u1, face->umax = su > 0 ? u1 : u0;
    face->vmin = sv > 0 ? v0 : v1, face->vmax = sv > 0 ? v1 : v0;
    face->delete_function = held_record_release<cad_face_pafftrans_data, quorvane_cad_face>;
    face->clone_function = held_record_clone<cad_face_pafftrans_data, quorvane_cad_face>;
    face->translator = cad_face_pafftrans_original_geometry;
    hold(&r->base, base, domain_of(face));
    bool ok = true;
    if (copy_points) {
        ok = quorvane_cad_face_clone_points(base, face) == 0;
        // The cloned points still carry the base's parameters, so each is mapped into this face's,
        // with the same formula as the bounds. The loop is skipped if cloning failed.
        for (int32_t i = 0; ok && i < face->points.count; ++i) {
            quorvane_cad_point* p = face->points.items[i];
            p->u = carried(p->u, su, r->ou);
            p->v = carried(p->v, sv, r->ov);
        }
    }
    if (!ok || !inherit_original_ids<quorvane_cad_face, quorvane_cad_face_add_original_id>(face, base)) {
        // By now the hold is in place and the release callback is installed, so undoing the face
        // also gives the base back.
        undo_face(face);
        return nullptr;
    }
    return face;
}

QUORVANE_API quorvane_cad_wire* quorvane_cad_wire_new_newton1(quorvane_cad* cad, int id, int np,
                                                              const double* xyz) {
    // Unlike the edge constructors that also build standalone entities, a wire needs its cad. A
    // single point is accepted and gives the empty range 0 to 0.
    if (!cad || !xyz || np < 1) return nullptr;
    auto* r = static_cast<cad_wire_polyline_data*>(quorvane_calloc(1, sizeof(cad_wire_polyline_data)));
    if (!r) return nullptr;
    r->reference_count = 1;
    r->np = np;
    auto t = quorvane::allocate_array<double>(np);
    if (!t || !copy_values(&r->xyz, xyz, 3 * int64_t{np})) {
        cad_wire_polyline_data_release(r);
        return nullptr;
    }
    r->t = t.release();
    chord_parameters<3>(r->xyz, np, r->t);
    quorvane_cad_wire* wire =
        quorvane_cad_wire_new(cad, id, 0.0, r->t[np - 1], cad_wire_polyline_curv, r);
    if (!wire) {
        cad_wire_polyline_data_release(r);
        return nullptr;
    }
    wire->delete_function = cad_wire_polyline_data_release;
    // Copies share the arrays by count, as the polyline edges do. There are no links to referenced
    // edges here, so the last release just frees blocks.
    wire->clone_function = retain<cad_wire_polyline_data>;
    wire->support_function = cad_wire_polyline_support_vertices;
    return wire;
}

}  // extern "C"
