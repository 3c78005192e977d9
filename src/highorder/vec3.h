// Operations on points and vectors of three doubles, shared by the surface
// steps, the curving and the smoothing of the high-order conversion.
#pragma once

#include <cmath>
#include <cstdint>

inline void vec3_add_to(const double a[3], double b[3]) {
    for (int i = 0; i < 3; ++i) b[i] += a[i];
}
inline void vec3_add(const double a[3], const double b[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
}
inline void vec3_sub_from(const double a[3], double b[3]) {
    for (int i = 0; i < 3; ++i) b[i] -= a[i];
}
inline void vec3_sub(const double a[3], const double b[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}
inline void vec3_zero(double v[3]) { v[0] = v[1] = v[2] = 0; }
inline void vec3_copy(const double src[3], double dst[3]) {
    for (int i = 0; i < 3; ++i) dst[i] = src[i];
}
inline void vec3_scale(double s, double v[3]) {
    for (int i = 0; i < 3; ++i) v[i] *= s;
}
inline void vec3_scaled(double s, const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = s * v[i];
}
inline void vec3_negate(double v[3]) {
    for (int i = 0; i < 3; ++i) v[i] = -v[i];
}
inline double* vec3_lincomb(double s, const double a[3], double t, const double b[3],
                            double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = s * a[i] + t * b[i];
    return out;
}
inline double vec3_dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void vec3_cross(const double a[3], const double b[3], double out[3]) {
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
inline double vec3_norm(const double v[3]) { return std::sqrt(vec3_dot(v, v)); }
inline void vec3_normalize(double v[3]) {
    const double n = vec3_norm(v);
    if (n > 0) vec3_scale(1 / n, v);
}
inline double vec3_distance_squared(const double a[3], const double b[3]) {
    double d[3];
    vec3_sub(a, b, d);
    return vec3_dot(d, d);
}
inline double vec3_distance(const double a[3], const double b[3]) {
    return std::sqrt(vec3_distance_squared(a, b));
}
inline void vec3_average(int n, const double* const* points, double out[3]) {
    vec3_zero(out);
    for (int i = 0; i < n; ++i) vec3_add_to(points[i], out);
    if (n > 0) vec3_scale(1.0 / n, out);
}
inline bool vec3_finite(const double v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}
// The point where the line through p along d meets the plane through q with
// normal n. A line parallel to the plane has no such point: out is then not
// finite (callers test it with vec3_finite and keep their straight point).
inline void line_plane_intersection(const double p[3], const double d[3], const double q[3],
                                    const double n[3], double out[3]) {
    double pq[3];
    vec3_sub(p, q, pq);
    const double t = -vec3_dot(pq, n) / vec3_dot(d, n);
    vec3_lincomb(1, p, t, d, out);
}
// The Lagrange mid-node of the quadratic Bezier curve a, w, b.
inline void quadratic_midpoint(const double a[3], const double b[3], double out[3],
                               const double w[3]) {
    for (int i = 0; i < 3; ++i) out[i] = (a[i] + b[i] + 2 * w[i]) / 4;
}
// Sets the centre node (entry 8 of the nine order-2 nodes) of the
// biquadratic quadrangle patch whose centre control point is w.
inline void quadrangle_centre_node(double* positions, const int32_t nodes[9], const double w[3]) {
    auto at = [&](int j) { return positions + 3 * static_cast<int64_t>(nodes[j]); };
    double* centre = at(8);
    for (int i = 0; i < 3; ++i) {
        const double edges = at(4)[i] + at(5)[i] + at(6)[i] + at(7)[i];
        const double corners = at(0)[i] + at(1)[i] + at(2)[i] + at(3)[i];
        centre[i] = (4 * (w[i] + edges) - corners) / 16;
    }
}
