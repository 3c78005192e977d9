// Per-element quality getters: read an element's vertices and their
// coordinates through the mesh's slots, then apply the geometry kernels.
#include <cmath>
#include <limits>

#include "mesh/element_kinds.h"
#include "mesh/geometry_kernels.h"
#include "mesh/mesh_internal.h"
#include "quorvane/mesh_geometry.h"

namespace {

using point = double[3];
using quorvane::geom_detail::clamp;
using quorvane::geom_detail::distance;
using quorvane::geom_detail::dot;
using quorvane::geom_detail::skew_of_extremes;

constexpr double kInf = std::numeric_limits<double>::infinity();
// 180 / 3.141593: the dihedral angles keep this historical factor, unlike
// every other angle.
constexpr double kDihedralDegreesPerRadian = 57.29577319531843;
constexpr double kRegularDihedral = 70.5287794;
// 1 / (6 sqrt 6): the regular tetrahedron's aspect ratio is 1.
constexpr double kTetrahedronAspectConstant = 0.06804138174397717;
// The reciprocal of the aspect ratio of a square's corner triangle.
constexpr double kQuadrangleAspectConstant = 0.7174389352143008;

// Reads the N vertices of element `index` through `Slot` and their
// coordinates. Both buffers start zeroed: a vertex-list callback may write
// fewer values than asked (the defaults of a new mesh write only the first)
// and the rest must read as vertex 0, never as stack garbage.
template <int N, auto Slot>
quorvane_status read_points(quorvane_mesh* mesh, int index, double (*p)[3]) {
    auto& vertices_slot = mesh->*Slot;
    if (!vertices_slot.get) return QUORVANE_STATUS_ERROR;
    int v[N] = {};
    quorvane_status status = vertices_slot.get(index, v, vertices_slot.get_user_data);
    if (status != 0) return status;
    auto& coordinates = mesh->vertex_coordinates;
    if (!coordinates.get) return QUORVANE_STATUS_ERROR;
    for (int i = 0; i < N; ++i) {
        p[i][0] = p[i][1] = p[i][2] = 0.0;
        status = coordinates.get(v[i], p[i], coordinates.get_user_data);
        if (status != 0) return status;
    }
    return 0;
}

template <int N>
struct extremes {
    double max, min;
};

template <int N>
extremes<N> extremes_of(const double* a) {
    extremes<N> e{a[0], a[0]};
    for (int i = 1; i < N; ++i) {
        if (a[i] > e.max) e.max = a[i];
        if (a[i] < e.min) e.min = a[i];
    }
    return e;
}

// ---- Measures: points in local order -> values ----------------------------------

void triangle_area(const point* p, double* out) { *out = geom_triangle_area(p[0], p[1], p[2]); }

void triangle_aspect_ratio(const point* p, double* out) { *out = geom_triangle_aspect_ratio(p[0], p[1], p[2]); }

void triangle_inverse_aspect_ratio(const point* p, double* out) {
    const double l1 = distance(p[0], p[1]);
    const double l2 = distance(p[1], p[2]);
    const double l3 = distance(p[2], p[0]);
    const double area = geom_triangle_area(p[0], p[1], p[2]);
    if (!(area > 0.0)) {
        *out = 0.0;
        return;
    }
    const double lmax = l1 > l2 ? (l1 > l3 ? l1 : l3) : (l2 > l3 ? l2 : l3);
    *out = area / (lmax * geom_triangle_aspect_constant * (l2 + l1 + l3));
}

void triangle_angles(const point* p, double* out) {
    out[0] = geom_angle_degrees(p[0], p[1], p[2]);
    out[1] = geom_angle_degrees(p[1], p[2], p[0]);
    out[2] = geom_angle_degrees(p[2], p[0], p[1]);
}

void triangle_equiangle_skew(const point* p, double* out) {
    double a[3];
    triangle_angles(p, a);
    const auto e = extremes_of<3>(a);
    *out = skew_of_extremes(e.max, e.min, 60.0, 120.0);
}

void quadrangle_angles(const point* p, double* out) {
    out[0] = geom_angle_degrees(p[0], p[1], p[2]);
    out[1] = geom_angle_degrees(p[1], p[2], p[3]);
    out[2] = geom_angle_degrees(p[2], p[3], p[0]);
    out[3] = geom_angle_degrees(p[3], p[0], p[1]);
}

double quadrangle_aspect(const point* p) {
    const double r[4] = {geom_triangle_aspect_ratio(p[1], p[2], p[3]), geom_triangle_aspect_ratio(p[0], p[1], p[2]),
                         geom_triangle_aspect_ratio(p[2], p[3], p[0]), geom_triangle_aspect_ratio(p[3], p[0], p[1])};
    return extremes_of<4>(r).max * kQuadrangleAspectConstant;
}

void quadrangle_aspect_ratio(const point* p, double* out) { *out = quadrangle_aspect(p); }

void quadrangle_inverse_aspect_ratio(const point* p, double* out) { *out = 1.0 / quadrangle_aspect(p); }

void quadrangle_equiangle_skew(const point* p, double* out) {
    double a[4];
    quadrangle_angles(p, a);
    const auto e = extremes_of<4>(a);
    *out = skew_of_extremes(e.max, e.min, 90.0, 90.0);
}

void quadrangle_planarity(const point* p, double* out) { *out = geom_quadrangle_planarity(p[0], p[1], p[2], p[3]); }

void tetrahedron_volume(const point* p, double* out) { *out = geom_tetrahedron_volume(p[0], p[1], p[2], p[3]); }

// The pieces of the tetrahedron aspect ratio: the signed volume, and (for a
// positive one only) the face area sum times the longest edge, scaled. The
// edge differences are formed once; each area, length and the volume get
// exactly the bits of the kernels, which form the same differences.
struct tetrahedron_aspect {
    double volume;
    double numerator;
};

tetrahedron_aspect tetrahedron_aspect_parts(const point* p) {
    using quorvane::geom_detail::cross;
    using quorvane::geom_detail::sub;
    double e01[3], e02[3], e03[3];
    sub(p[1], p[0], e01);
    sub(p[2], p[0], e02);
    sub(p[3], p[0], e03);
    const double volume = det3(e01[0], e02[0], e03[0], e01[1], e02[1], e03[1], e01[2], e02[2], e03[2]) *
                          0.16666666666666666;
    if (!(volume > 0.0)) return {volume, 0.0};
    double e12[3], e13[3], e23[3];
    sub(p[2], p[1], e12);
    sub(p[3], p[1], e13);
    sub(p[3], p[2], e23);
    // Faces (p0 p2 p1), (p0 p3 p2), (p0 p1 p3), (p1 p2 p3).
    double c[4][3];
    cross(e02, e01, c[0]);
    cross(e03, e02, c[1]);
    cross(e01, e03, c[2]);
    cross(e12, e13, c[3]);
    const double f = 0.5 * std::sqrt(dot(c[0], c[0])) + 0.5 * std::sqrt(dot(c[1], c[1])) +
                     0.5 * std::sqrt(dot(c[2], c[2])) + 0.5 * std::sqrt(dot(c[3], c[3]));
    // The square root is monotonic and correctly rounded: the root of the
    // largest squared length is the largest length, bit for bit.
    const double l2[6] = {dot(e01, e01), dot(e12, e12), dot(e02, e02), dot(e03, e03), dot(e13, e13), dot(e23, e23)};
    double lmax2 = l2[0];
    for (double v : l2)
        if (v > lmax2) lmax2 = v;
    return {volume, f * (std::sqrt(lmax2) * kTetrahedronAspectConstant)};
}

void tetrahedron_aspect_ratio(const point* p, double* out) {
    const tetrahedron_aspect t = tetrahedron_aspect_parts(p);
    *out = t.volume > 0.0 ? t.numerator / t.volume : kInf;
}

void tetrahedron_inverse_aspect_ratio(const point* p, double* out) {
    const tetrahedron_aspect t = tetrahedron_aspect_parts(p);
    *out = t.volume > 0.0 ? t.volume / t.numerator : 0.0;
}

void tetrahedron_angles(const point* p, double* out) {
    double n[4][3];
    geom_triangle_unit_normal(p[0], p[1], p[2], n[0]);
    geom_triangle_unit_normal(p[0], p[3], p[1], n[1]);
    geom_triangle_unit_normal(p[1], p[3], p[2], n[2]);
    geom_triangle_unit_normal(p[0], p[2], p[3], n[3]);
    // Pairs of faces meeting at the edges 01, 12, 02, 13, 03, 23. The
    // cosine is clamped: rounding pushes it past +-1 on flat elements.
    static constexpr int pairs[6][2] = {{0, 1}, {2, 0}, {3, 0}, {2, 1}, {3, 1}, {3, 2}};
    for (int k = 0; k < 6; ++k) {
        const double c = clamp(dot(n[pairs[k][0]], n[pairs[k][1]]), -1.0, 1.0);
        out[k] = 180.0 - std::acos(c) * kDihedralDegreesPerRadian;
    }
}

void tetrahedron_diedral_equiangle_skew(const point* p, double* out) {
    double a[6];
    tetrahedron_angles(p, a);
    const auto e = extremes_of<6>(a);
    *out = skew_of_extremes(e.max, e.min, kRegularDihedral, 109.4712206);
}

void tetrahedron_equiangle_skew(const point* p, double* out) {
    double s[4];
    for (int k = 0; k < 4; ++k) {
        const int* f = quorvane::tetrahedron_quality_faces[k];
        s[k] = geom_triangle_equiangle_skew(p[f[0]], p[f[1]], p[f[2]]);
    }
    *out = extremes_of<4>(s).max;
}

void hexahedron_aspect_ratio(const point* p, double* out) { *out = geom_hexahedron_aspect_ratio(&p[0][0]); }

void hexahedron_inverse_aspect_ratio(const point* p, double* out) {
    *out = geom_hexahedron_inverse_aspect_ratio(&p[0][0]);
}

// The kernel over each face of a table, appended to values.
template <size_t F>
int triangle_skews(const point* p, const int (&faces)[F][3], double* values) {
    for (size_t k = 0; k < F; ++k)
        values[k] = geom_triangle_equiangle_skew(p[faces[k][0]], p[faces[k][1]], p[faces[k][2]]);
    return static_cast<int>(F);
}
template <size_t F>
int quadrangle_skews(const point* p, const int (&faces)[F][4], double* values) {
    for (size_t k = 0; k < F; ++k)
        values[k] =
            geom_quadrangle_equiangle_skew(p[faces[k][0]], p[faces[k][1]], p[faces[k][2]], p[faces[k][3]]);
    return static_cast<int>(F);
}
template <size_t F>
double smallest_planarity(const point* p, const int (&faces)[F][4]) {
    double values[F];
    for (size_t k = 0; k < F; ++k)
        values[k] = geom_quadrangle_planarity(p[faces[k][0]], p[faces[k][1]], p[faces[k][2]], p[faces[k][3]]);
    return extremes_of<F>(values).min;
}

void hexahedron_equiangle_skew(const point* p, double* out) {
    double s[6];
    quadrangle_skews(p, quorvane::hexahedron_quality_faces, s);
    *out = extremes_of<6>(s).max;
}

void hexahedron_planarity(const point* p, double* out) { *out = smallest_planarity(p, quorvane::hexahedron_quality_faces); }

void prism_equiangle_skew(const point* p, double* out) {
    double s[5];
    const int n = triangle_skews(p, quorvane::prism_quality_triangles, s);
    quadrangle_skews(p, quorvane::prism_quality_quadrangles, s + n);
    *out = extremes_of<5>(s).max;
}

void prism_planarity(const point* p, double* out) { *out = smallest_planarity(p, quorvane::prism_quality_quadrangles); }

void pyramid_equiangle_skew(const point* p, double* out) {
    double s[5];
    const int n = triangle_skews(p, quorvane::pyramid_quality_triangles, s);
    quadrangle_skews(p, quorvane::pyramid_quality_quadrangles, s + n);
    *out = extremes_of<5>(s).max;
}

void pyramid_planarity(const point* p, double* out) { *out = geom_quadrangle_planarity(p[0], p[1], p[2], p[3]); }

template <auto Slot, int N, void (*Measure)(const point*, double*)>
quorvane_status measure_element(quorvane_mesh* mesh, int index, double* value) {
    if (!mesh || !value) return QUORVANE_STATUS_ERROR;
    point p[N];
    const quorvane_status status = read_points<N, Slot>(mesh, index, p);
    if (status != 0) return status;
    Measure(p, value);
    return 0;
}

}  // namespace

#define MESH_DEFINE_QUALITY_GETTER_(name, kind, values)                                                  \
    extern "C" QUORVANE_API quorvane_status quorvane_mesh_get_##name(quorvane_mesh* mesh, int index,      \
                                                                     double* value) {                    \
        return measure_element<&quorvane_mesh::kind##_vertices,                                          \
                               quorvane::element_vertex_count(quorvane::element_kind::kind), &name>(     \
            mesh, index, value);                                                                         \
    }
QUORVANE_MESH_QUALITY_GETTERS(MESH_DEFINE_QUALITY_GETTER_)
#undef MESH_DEFINE_QUALITY_GETTER_
