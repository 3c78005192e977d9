// Curves the library builds itself: the position-only curve with
// finite-difference derivatives, the uv segment, the uv polyline edge and the
// 3D polyline wire. Each keeps its data in a record that is the entity's user
// data, with the library's own callbacks in the entity's slots.
#include "quorvane/cad_primitives.h"

#include <cmath>
#include <cstring>

#include "cad/cad_internal.h"
#include "core/owned.h"

namespace {

// ---- Position-only curve -------------------------------------------------------

struct cad_edge_new0_data {
    quorvane_cad_curv_t curve;
    void* user_data;
    double step;
    double tmin, tmax;
};

// The delete function of the records owned by one entity each.
int free_record(void* record) {
    quorvane_free(record);
    return 0;
}

template <class R>
void* clone_record(void* record) {
    if (!record) return nullptr;
    auto* copy = static_cast<R*>(quorvane_calloc(1, sizeof(R)));
    if (copy) *copy = *static_cast<const R*>(record);
    return copy;
}

int cad_edge_new0_curv(double t, double uv[2], double dt[2], double dtt[2], void* data) {
    const auto* r = static_cast<const cad_edge_new0_data*>(data);
    if (!r) return -1;  // a copy whose record could not be made
    const double h = r->step;
    // f at s into p; the caller's curve only ever gives positions.
    auto f = [r](double s, double p[2]) { return r->curve(s, p, nullptr, nullptr, r->user_data); };
    double a[2], b[2], c[2];
    int status = 0;
    if (dtt) {
        double s0, s1, s2;  // a at s0, b at s1, c at s2, combined as a - 2b + c
        if (t - h >= r->tmin && t + h <= r->tmax) {
            s0 = t - h, s1 = t, s2 = t + h;
        } else if (t + 2 * h <= r->tmax) {
            s0 = t, s1 = t + h, s2 = t + 2 * h;
        } else if (t - 2 * h >= r->tmin) {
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
    return uv ? f(t, uv) : 0;
}

// ---- Segment -------------------------------------------------------------------

struct cad_edge_segment_data {
    double uv0[2], uv1[2];
    double support_t[2];
    double support_uv[4];
    double support_xyz[6];
    uint32_t flags;  // bit 0: both surface points were evaluated
};
constexpr uint32_t kSegmentPointsEvaluated = 1u;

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

int cad_edge_segment_support_vertices(int* n, double** t, double** uv, double** xyz, void* data) {
    auto* r = static_cast<cad_edge_segment_data*>(data);
    if (!r) return -1;
    if (n) *n = 2;
    if (t) *t = r->support_t;
    if (uv) *uv = r->support_uv;
    if (xyz) *xyz = r->support_xyz;
    return 0;
}

// ---- Polylines -----------------------------------------------------------------

// The segment (i0, i1) holding s: binary search over the parameters; a
// breakpoint selects the segment that starts there, and s outside the range
// the first or last segment.
void locate(const double* t, int32_t np, double s, int32_t* i0, int32_t* i1) {
    if (np <= 2) {
        *i0 = 0, *i1 = np - 1;
        return;
    }
    int32_t lo = 0, hi = np - 1;
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (t[mid] <= s) lo = mid;
        else hi = mid;
    }
    *i0 = lo, *i1 = hi;
}

double inverse_or_large(double span) { return span <= 0 ? 10000.0 : 1.0 / span; }

double max_of(double a, double b) { return a > b ? a : b; }

// Position, slope and slope-difference second derivative of a polyline of
// np points of D components at s; each output only when non-NULL.
template <int D>
void polyline_eval(const double* t, const double* p, int32_t np, double s, double* pos,
                   double* d1, double* d2) {
    int32_t i0, i1;
    locate(t, np, s, &i0, &i1);
    const double span = t[i1] - t[i0];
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
    if (np <= 2) {
        for (int k = 0; k < D; ++k) d2[k] = 0.0;
        return;
    }
    auto slope = [&](int32_t j, int32_t m, int k) {
        return (p[int64_t{D} * m + k] - p[int64_t{D} * j + k]) * inverse_or_large(t[m] - t[j]);
    };
    int32_t a0, a1, b0, b1;  // d2 = (slope(b0, b1) - slope(a0, a1)) / h
    double h;
    if (i0 == 0) {
        a0 = i0, a1 = i1, b0 = i1, b1 = i1 + 1;
        h = max_of(max_of(t[i1 + 1] - t[i1], t[i1] - t[i0]), (t[i1 + 1] - t[i0]) / 2);
    } else if (i1 == np - 1) {
        a0 = i0 - 1, a1 = i0, b0 = i0, b1 = i1;
        h = max_of(max_of(t[i1] - t[i0], t[i0] - t[i0 - 1]), (t[i1] - t[i0 - 1]) / 2);
    } else {
        a0 = i0 - 1, a1 = i0, b0 = i1, b1 = i1 + 1;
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
    double* t;    // np
    double* uv;   // 2np
    double* xyz;  // 3np, NULL without 3D points
    int32_t reference_count;
};

int cad_edge_polyline_data_release(void* data) {
    auto* r = static_cast<cad_edge_polyline_data*>(data);
    if (!r || --r->reference_count > 0) return 0;
    quorvane_free(r->t);
    quorvane_free(r->uv);
    quorvane_free(r->xyz);
    quorvane_free(r);
    return 0;
}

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

int cad_edge_polyline_curve3d(double t, double xyz[3], void* data) {
    const auto* r = static_cast<const cad_edge_polyline_data*>(data);
    if (!xyz || !r || !r->xyz) return -1;
    polyline_eval<3>(r->t, r->xyz, r->np, t, xyz, nullptr, nullptr);
    return 0;
}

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
    r->step = h < 1e-7 ? 1e-7 : h;
    quorvane_cad_edge* edge = quorvane_cad_edge_new(face, id, tmin, tmax, cad_edge_new0_curv, r);
    if (!edge) {
        quorvane_free(r);
        return nullptr;
    }
    edge->delete_function = free_record;
    edge->clone_function = clone_record<cad_edge_new0_data>;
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
        if (s0 == 0 && s1 == 0) r->flags |= kSegmentPointsEvaluated;
    }
    edge->delete_function = free_record;
    edge->clone_function = clone_record<cad_edge_segment_data>;
    if (r->flags & kSegmentPointsEvaluated) edge->support_function = cad_edge_segment_support_vertices;
    return edge;
}

QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new_newton1(quorvane_cad_face* face, int id,
                                                              int np, const double* uv,
                                                              const double* xyz) {
    if (!face || !uv || np < 1 || face->discrete) return nullptr;
    auto* r = static_cast<cad_edge_polyline_data*>(quorvane_calloc(1, sizeof(cad_edge_polyline_data)));
    if (!r) return nullptr;
    r->reference_count = 1;
    r->np = np;
    auto t = quorvane::allocate_array<double>(np);
    if (!t || !copy_values(&r->uv, uv, 2 * int64_t{np}) ||
        (xyz && !copy_values(&r->xyz, xyz, 3 * int64_t{np}))) {
        cad_edge_polyline_data_release(r);
        return nullptr;
    }
    r->t = t.release();
    chord_parameters<2>(r->uv, np, r->t);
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
        edge->curve3d_data = r;
    }
    return edge;
}

QUORVANE_API quorvane_cad_wire* quorvane_cad_wire_new_newton1(quorvane_cad* cad, int id, int np,
                                                              const double* xyz) {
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
    wire->clone_function = retain<cad_wire_polyline_data>;
    wire->support_function = cad_wire_polyline_support_vertices;
    return wire;
}

}  // extern "C"
