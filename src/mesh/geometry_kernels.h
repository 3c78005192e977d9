// Element geometry on coordinate triples: angle, area, unit normal, signed
// volume, aspect ratios, skews and planarity. Pure functions, no allocation;
// inline because the quality getters and the statistics call them once per
// element. Every operation order is fixed (and contraction is off for the
// whole library) so that the same element gives the same bits wherever it is
// measured.
#pragma once

#include <cmath>
#include <limits>

#include "core/geometry/det3.h"
#include "mesh/element_kinds.h"

namespace quorvane::geom_detail {

inline double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline void sub(const double* a, const double* b, double* out) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

inline void cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

inline double distance(const double* a, const double* b) {
    double d[3];
    sub(a, b, d);
    return std::sqrt(dot(d, d));
}

inline double squared_distance(const double* a, const double* b) {
    double d[3];
    sub(a, b, d);
    return dot(d, d);
}

inline double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The larger of the two skew terms of angles around a reference (degrees).
inline double skew_of_extremes(double amax, double amin, double reference, double above_span) {
    const double over = (amax - reference) / above_span;
    const double under = (reference - amin) / reference;
    return over > under ? over : under;
}

}  // namespace quorvane::geom_detail

// Degrees per radian.
inline constexpr double geom_degrees_per_radian = 57.29577951308232;

// Angle at q between q->p and q->r, in degrees; 90 when a side has zero length.
inline double geom_angle_degrees(const double* p, const double* q, const double* r) {
    using namespace quorvane::geom_detail;
    double u[3], v[3];
    sub(r, q, u);
    sub(p, q, v);
    const double m = dot(u, u) * dot(v, v);
    // A zero-length side takes the cosine 0, so it gives exactly the bits of
    // a true right angle.
    const double cosine = m > 0.0 ? clamp(dot(u, v) / std::sqrt(m), -1.0, 1.0) : 0.0;
    return std::acos(cosine) * geom_degrees_per_radian;
}

// Area of the triangle, never negative. Taken from the edge differences: the
// cross products of absolute coordinates lose every digit of a small triangle
// far from the origin.
inline double geom_triangle_area(const double* p, const double* q, const double* r) {
    using namespace quorvane::geom_detail;
    double a[3], b[3], c[3];
    sub(q, p, a);
    sub(r, p, b);
    cross(a, b, c);
    return 0.5 * std::sqrt(dot(c, c));
}

// Writes (r - p) x (q - p) scaled to unit length to out and returns its length
// (twice the area). A degenerate triangle writes the zero vector and returns
// 0. A counter-clockwise triangle seen from +z gets (0, 0, -1).
inline double geom_triangle_unit_normal(const double* p, const double* q, const double* r, double* out) {
    using namespace quorvane::geom_detail;
    double a[3], b[3], n[3];
    sub(r, p, a);
    sub(q, p, b);
    cross(a, b, n);
    const double length = std::sqrt(dot(n, n));
    if (length > 0.0) {
        const double inverse = 1.0 / length;
        out[0] = n[0] * inverse;
        out[1] = n[1] * inverse;
        out[2] = n[2] * inverse;
    } else {
        out[0] = n[0];
        out[1] = n[1];
        out[2] = n[2];
    }
    return length;
}

// Signed volume: positive when q - p, r - p, s - p form a right-handed frame.
// The three differences are the determinant's columns.
inline double geom_tetrahedron_volume(const double* p, const double* q, const double* r, const double* s) {
    using namespace quorvane::geom_detail;
    double a[3], b[3], c[3];
    sub(q, p, a);
    sub(r, p, b);
    sub(s, p, c);
    return det3(a[0], b[0], c[0], a[1], b[1], c[1], a[2], b[2], c[2]) * 0.16666666666666666;
}

// 1 / (4 sqrt 3): the equilateral triangle's aspect ratio is 1.
inline constexpr double geom_triangle_aspect_constant = 0.14433756729740646;

// Longest side times perimeter over area, scaled; +inf for a zero area.
inline double geom_triangle_aspect_ratio(const double* p, const double* q, const double* r) {
    using namespace quorvane::geom_detail;
    const double l1 = distance(p, q);
    const double l2 = distance(q, r);
    const double l3 = distance(r, p);
    const double area = geom_triangle_area(p, q, r);
    if (!(area > 0.0)) return std::numeric_limits<double>::infinity();
    const double lmax = l1 > l2 ? (l1 > l3 ? l1 : l3) : (l2 > l3 ? l2 : l3);
    return lmax * geom_triangle_aspect_constant * (l2 + l1 + l3) / area;
}

// Distance of the corner angles (at q, r, p) from 60 degrees, in [0, 1].
inline double geom_triangle_equiangle_skew(const double* p, const double* q, const double* r) {
    using namespace quorvane::geom_detail;
    const double a[3] = {geom_angle_degrees(p, q, r), geom_angle_degrees(q, r, p), geom_angle_degrees(r, p, q)};
    double amax = a[0], amin = a[0];
    for (double v : a) {
        if (v > amax) amax = v;
        if (v < amin) amin = v;
    }
    return clamp(skew_of_extremes(amax, amin, 60.0, 120.0), 0.0, 1.0);
}

// Distance of the corner angles (at q, r, s, p) from 90 degrees, in [0, 1].
inline double geom_quadrangle_equiangle_skew(const double* p, const double* q, const double* r, const double* s) {
    using namespace quorvane::geom_detail;
    const double a[4] = {geom_angle_degrees(p, q, r), geom_angle_degrees(q, r, s), geom_angle_degrees(r, s, p),
                         geom_angle_degrees(s, p, q)};
    double amax = a[0], amin = a[0];
    for (double v : a) {
        if (v > amax) amax = v;
        if (v < amin) amin = v;
    }
    return clamp(skew_of_extremes(amax, amin, 90.0, 90.0), 0.0, 1.0);
}

// The worse of the two diagonal splits, each (1 + n1.n2) / 2 of its two
// triangles' unit normals: 1 for a flat convex quadrangle, 0.5 for a split
// whose triangles are perpendicular or degenerate.
inline double geom_quadrangle_planarity(const double* p, const double* q, const double* r, const double* s) {
    using namespace quorvane::geom_detail;
    double n_pqr[3], n_prs[3], n_pqs[3], n_qrs[3];
    geom_triangle_unit_normal(p, q, r, n_pqr);
    geom_triangle_unit_normal(p, r, s, n_prs);
    geom_triangle_unit_normal(p, q, s, n_pqs);
    geom_triangle_unit_normal(q, r, s, n_qrs);
    const double t1 = (1.0 + dot(n_prs, n_pqr)) / 2.0;  // split along p-r
    const double t2 = (1.0 + dot(n_qrs, n_pqs)) / 2.0;  // split along q-s
    return clamp(t1 < t2 ? t1 : t2, -1.0, 1.0);
}

// Local vertices 0..7 of a hexahedron: 0 1 2 3 one face, 4 5 6 7 the opposite
// one, 4 over 0. Rows 0-4 and 5-9 are its two five-tetrahedron splits.
inline constexpr int geom_hexahedron_split[10][4] = {
    {0, 1, 3, 4}, {1, 2, 3, 6}, {4, 3, 7, 6}, {4, 5, 1, 6}, {4, 1, 3, 6},
    {4, 5, 0, 7}, {7, 5, 2, 6}, {0, 2, 3, 7}, {0, 1, 2, 5}, {0, 5, 2, 7},
};

// sqrt(S) * S / (144 sqrt 3) / Vmin over the ten split tetrahedra; no special
// case: a flat corner gives +inf, an inverted one a negative value.
inline double geom_hexahedron_aspect_expression(const double* points) {
    using namespace quorvane::geom_detail;
    double vmin = std::numeric_limits<double>::infinity();
    for (const auto& t : geom_hexahedron_split) {
        const double v =
            geom_tetrahedron_volume(points + 3 * t[0], points + 3 * t[1], points + 3 * t[2], points + 3 * t[3]);
        if (v < vmin) vmin = v;
    }
    double s = 0.0;
    for (const auto& e : quorvane::hexahedron_edges) s += squared_distance(points + 3 * e[0], points + 3 * e[1]);
    return std::sqrt(s) * (s * 0.004009376869372402) / vmin;
}

// Aspect ratio of a hexahedron given as 24 consecutive doubles; 1 for the cube.
inline double geom_hexahedron_aspect_ratio(const double* points) { return geom_hexahedron_aspect_expression(points); }

// Its reciprocal.
inline double geom_hexahedron_inverse_aspect_ratio(const double* points) {
    return 1.0 / geom_hexahedron_aspect_expression(points);
}
