// Support vertices of a wire sampled from its curve: a uniform sampling with
// retries around points the curve cannot evaluate, then a depth-first
// bisection wherever the polyline bends by more than a very small angle.
#include <cmath>

#include "cad/cad_internal.h"
#include "core/owned.h"

namespace {

constexpr int kInitialSamples = 170;
constexpr int kSampleCapacity = 340;
constexpr double kRetryOffset = 0.00001;
constexpr int kRetries = 4;
constexpr double kShortFraction = 0.00008;
constexpr double kStraightCosine = -0.999999847695;

// One sample {t, x, y, z}.
struct sample {
    double t;
    double xyz[3];
};

// Samples in a growing array used as a stack: the next sample in parameter
// order is on top.
struct sample_stack {
    quorvane::owned<sample> items;
    int64_t count = 0;
    int64_t capacity = 0;

    bool push(const sample& s) {
        if (count == capacity) {
            const int64_t grown = capacity + (capacity / 2 > 16 ? capacity / 2 : 16);
            size_t bytes = 0;
            if (!quorvane::checked_bytes(grown, sizeof(sample), &bytes)) return false;
            auto* block = static_cast<sample*>(quorvane_realloc(items.get(), bytes));
            if (!block) return false;
            items.release();
            items.reset(block);
            capacity = grown;
        }
        items[static_cast<size_t>(count++)] = s;
        return true;
    }
};

int evaluate(const quorvane_cad_wire* wire, double t, double xyz[3]) {
    return wire->curve(t, xyz, nullptr, nullptr, wire->user_data);
}

}  // namespace

quorvane_status support_vertices_resize(cad_wire_support_vertices* set, int64_t n) {
    if (n < 1) {
        quorvane_free(set->t);
        quorvane_free(set->xyz);
        set->t = set->xyz = nullptr;
        set->n = 0;
        return 0;
    }
    size_t t_bytes = 0, xyz_bytes = 0;
    if (n > INT32_MAX || !quorvane::checked_bytes(n, sizeof(double), &t_bytes) ||
        !quorvane::checked_bytes(3 * n, sizeof(double), &xyz_bytes))
        return QUORVANE_STATUS_NO_MEMORY;
    auto* t = static_cast<double*>(quorvane_realloc(set->t, t_bytes));
    if (!t) return QUORVANE_STATUS_NO_MEMORY;
    set->t = t;
    auto* xyz = static_cast<double*>(quorvane_realloc(set->xyz, xyz_bytes));
    if (!xyz) return QUORVANE_STATUS_NO_MEMORY;
    set->xyz = xyz;
    set->n = static_cast<int32_t>(n);
    return 0;
}

double vector_angle_cosine(const double a[3], const double o[3], const double b[3]) {
    double pp = 0.0, qq = 0.0, pq = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double p = a[c] - o[c];
        const double q = b[c] - o[c];
        pp += p * p;
        qq += q * q;
        pq += p * q;
    }
    const double d = pp * qq;
    if (!(d > 0.0)) return 0.0;
    const double cosine = pq / std::sqrt(d);
    return cosine < -1.0 ? -1.0 : (cosine > 1.0 ? 1.0 : cosine);
}

quorvane_status cad_wire_compute_support_vertices(quorvane_cad_wire* wire) {
    if (!wire || !wire->curve) return -1;
    const double tmin = wire->tmin, tmax = wire->tmax;
    const double range = tmax - tmin;
    // An empty range never shortens its intervals, and a non-finite one has
    // no samples: both are refused rather than refined forever.
    if (!std::isfinite(range) || range == 0.0) return -1;
    const double h = range / 169.0;
    // A reversed range samples downwards; its intervals are measured by size.
    const double short_length = std::fabs(range) * kShortFraction;

    cad_wire_support_vertices_release(wire->support);
    wire->support = nullptr;
    auto set = quorvane::owned<cad_wire_support_vertices>(static_cast<cad_wire_support_vertices*>(
        quorvane_calloc(1, sizeof(cad_wire_support_vertices))));
    sample_stack stack;
    stack.items = quorvane::allocate_array<sample>(kSampleCapacity);
    if (!set || !stack.items) return QUORVANE_STATUS_NO_MEMORY;
    stack.capacity = kSampleCapacity;
    set->reference_count = 1;
    // Releases the set's arrays on every early return.
    struct set_arrays_guard {
        cad_wire_support_vertices* set;
        ~set_arrays_guard() {
            if (set) support_vertices_resize(set, 0);
        }
    } guard{set.get()};

    // Uniform sampling, stored so that sample 0 ends on top.
    stack.count = kInitialSamples;
    for (int i = 0; i < kInitialSamples; ++i) {
        sample s{};
        s.t = i == 0 ? tmin : (i == kInitialSamples - 1 ? tmax : tmin + i * h);
        int status = evaluate(wire, s.t, s.xyz);
        double d = h * kRetryOffset;
        for (int retry = 0; status != 0 && retry < kRetries; ++retry) {
            s.t = s.t + d;
            status = evaluate(wire, s.t, s.xyz);
            d = 10.0 * d;
        }
        if (status != 0) return status;
        stack.items[static_cast<size_t>(kInitialSamples - 1 - i)] = s;
    }

    int64_t capacity = kSampleCapacity;
    if (support_vertices_resize(set.get(), capacity) != 0) return QUORVANE_STATUS_NO_MEMORY;
    int64_t n = 0;
    auto accept = [&](const sample& k) -> quorvane_status {
        if (n == capacity) {
            const int64_t grown = capacity + (capacity / 5 > 16 ? capacity / 5 : 16);
            const quorvane_status status = support_vertices_resize(set.get(), grown);
            if (status != 0) return status;
            capacity = grown;
        }
        set->t[n] = k.t;
        for (int c = 0; c < 3; ++c) set->xyz[3 * n + c] = k.xyz[c];
        ++n;
        --stack.count;
        return 0;
    };
    if (accept(stack.items[static_cast<size_t>(stack.count - 1)]) != 0)
        return QUORVANE_STATUS_NO_MEMORY;

    while (stack.count > 0) {
        const sample k = stack.items[static_cast<size_t>(stack.count - 1)];
        const double tl = set->t[n - 1];
        const double* xl = &set->xyz[3 * (n - 1)];
        // An interval with no parameter between its ends cannot be halved:
        // far from 0 the parameters may be coarser than the short length.
        const double half = tl + (k.t - tl) * 0.5;
        bool straight = std::fabs(k.t - tl) < short_length || half == tl || half == k.t;
        sample m{};
        if (!straight) {
            int status = -1;
            for (double s = 0.5; s < 0.75; s += 0.05) {
                m.t = tl + (k.t - tl) * s;
                status = evaluate(wire, m.t, m.xyz);
                if (status == 0) break;
            }
            straight = status != 0 || vector_angle_cosine(xl, m.xyz, k.xyz) <= kStraightCosine;
        }
        if (straight) {
            const quorvane_status status = accept(k);
            if (status != 0) return status;
        } else if (!stack.push(m)) {
            return QUORVANE_STATUS_NO_MEMORY;
        }
    }

    if (support_vertices_resize(set.get(), n) != 0) return QUORVANE_STATUS_NO_MEMORY;
    guard.set = nullptr;
    wire->support = set.release();
    return 0;
}
