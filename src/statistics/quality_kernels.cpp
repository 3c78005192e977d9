/*
 * Computes quality numbers for single volume elements, and the length of an edge, from vertex
 * coordinates. The element getters go through measure, which has read_element_points fill a flat
 * array with x, y, z per vertex and then applies a kernel to it. The validity and shape kernels
 * share two formulas, fed by a per-kind record of functions and constants, while the face tests
 * look at the signs of sub-volumes. Nothing is kept between calls, and a getter whose read fails
 * returns that status without writing its result.
 */
#include "statistics/quality_kernels.h"

#include <cmath>
#include <iterator>
#include <limits>

#include "mesh/element_kinds.h"
#include "mesh/geometry_kernels.h"
#include "quorvane/mesh_statistics.h"

namespace quorvane {

namespace {

// first and second are vertex numbers, not offsets: vertex 2 starts at points[6]. No root is
// taken, since the formulas below work on sums of squares.
inline double squared_length(const double* points, int first, int second) {
    const double* a = points + 3 * first;
    const double* b = points + 3 * second;
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double dz = b[2] - a[2];
    return dx * dx + dy * dy + dz * dz;
}

// Sum of the squared edge lengths, in table order.
template <size_t N>
double squared_edge_sum(const double* points, const int (&edges)[N][2]) {
    double s = 0.0;
    for (const auto& e : edges) s += squared_length(points, e[0], e[1]);
    return s;
}
double squared_edge_sum(const double* points, const int (*edges)[2], int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += squared_length(points, edges[i][0], edges[i][1]);
    return s;
}
template <size_t N>
double squared_edge_sum(const double* points, const local_edge (&edges)[N]) {
    double s = 0.0;
    for (const auto& e : edges) s += squared_length(points, e.a, e.b);
    return s;
}

// The running minimum of the measures: each candidate after the first replaces
// the minimum unless it is greater (so a NaN candidate is taken).
inline void take_unless_greater(double& minimum, double candidate) {
    // A NaN does not stick: with 2 held, a NaN replaces it, and a following 5 replaces the NaN
    // because 5 > NaN is false. The order of the candidates can therefore change the result.
    if (!(candidate > minimum)) minimum = candidate;
}

// Volumes are signed, so one inverted sub-tetrahedron makes the result negative however large the
// others are. The first entry seeds the minimum, hence the loop from 1.
template <size_t N>
double smallest_sub_volume(const double* p, const int (&tetrahedra)[N][4]) {
    double vmin = geom_tetrahedron_volume(p + 3 * tetrahedra[0][0], p + 3 * tetrahedra[0][1],
                                          p + 3 * tetrahedra[0][2], p + 3 * tetrahedra[0][3]);
    for (size_t i = 1; i < N; ++i)
        take_unless_greater(vmin, geom_tetrahedron_volume(p + 3 * tetrahedra[i][0], p + 3 * tetrahedra[i][1],
                                                          p + 3 * tetrahedra[i][2], p + 3 * tetrahedra[i][3]));
    return vmin;
}

// A tetrahedron is its own single sub-tetrahedron, which lets it share smallest_sub_volume with
// the other kinds.
inline constexpr int tetrahedron_volume_table[1][4] = {{0, 1, 2, 3}};

// Per kind: its edge sum, the mean of it, the smallest sub-tetrahedron, the
// reference-volume factor f and the shape constant k ((edges)^1.5 / f as
// rounded in the library's tables).
struct volume_kind {
    double (*edge_sum)(const double*);
    // The divisor must match the kind's edge table: 12 for the hexahedron, 9 for the prism, 8 for
    // the pyramid, 6 for the tetrahedron.
    double (*mean)(double);
    double (*smallest_volume)(const double*);
    // f and k must change together. While k is edges^1.5 / f, the shape factor equals the smallest
    // volume over vref, so element validity is 1 minus the shape factor, up to rounding.
    double f;
    double k;
};

constexpr volume_kind hexahedron_kind = {
    [](const double* p) { return squared_edge_sum(p, hexahedron_edges); },
    [](double s) { return s / 12.0; },
    [](const double* p) { return smallest_sub_volume(p, geom_hexahedron_split); },
    0.16666666666666666, 249.41531628991834};
constexpr volume_kind prism_kind = {
    [](const double* p) { return squared_edge_sum(p, conversion_numbering_prism.edges, conversion_numbering_prism.edge_count); },
    [](double s) { return s / 9.0; },
    [](const double* p) { return smallest_sub_volume(p, prism_sub_tetrahedron_table); },
    0.14433756729740643, 187.06148721743872};
constexpr volume_kind pyramid_kind = {
    [](const double* p) { return squared_edge_sum(p, pyramid_numbered_edges); },
    [](double s) { return s * 0.125; },
    [](const double* p) { return smallest_sub_volume(p, pyramid_sub_tetrahedron_table); },
    0.12077427812594238, 187.35294757360376};
constexpr volume_kind tetrahedron_kind = {
    [](const double* p) { return squared_edge_sum(p, tetrahedron_edge_table); },
    [](double s) { return s * 0.16666666666666666; },
    [](const double* p) { return smallest_sub_volume(p, tetrahedron_volume_table); },
    0.11785113019775793, 124.70765814495915};

// Relative shortfall of the smallest sub-volume against a reference volume; the power 1.5 turns a
// mean squared length into a volume. A regular tetrahedron with unit edges has mean 1 and vref
// 0.11785, its own volume, so it scores about 0; inverted, it scores about 2.
double element_validity(const volume_kind& kind, const double* p) {
    const double vref = std::pow(kind.mean(kind.edge_sum(p)), 1.5) * kind.f;
    const double vmin = kind.smallest_volume(p);
    return (vref - vmin) / vref;
}

// Independent of size: doubling the edges multiplies volume and power alike by 8. The regular unit
// tetrahedron gives 0.11785 / 14.697 * 124.708, which is about 1.
double shape_factor(const volume_kind& kind, const double* p) {
    const double power = std::pow(kind.edge_sum(p), 1.5);
    // Coincident vertices make the edge sum zero; such an element scores 0 instead of dividing by
    // zero.
    if (power == 0.0) return 0.0;
    return kind.smallest_volume(p) / power * kind.k;
}

// Every face triangle positive towards the centroid g (the first triangle
// that is not ends the test).
template <size_t N>
bool faces_positive(const double* p, const int (&triangles)[N][3], const double* g) {
    // The negated comparison makes a NaN volume fail along with zero and negative ones.
    for (const auto& t : triangles)
        if (!(geom_tetrahedron_volume(p + 3 * t[0], p + 3 * t[1], p + 3 * t[2], g) > 0.0)) return false;
    return true;
}

// Reads the element and stores kernel(points) into *value.
template <int N>
quorvane_status measure(quorvane_mesh* mesh, int index, double* value,
                        quorvane_status (*vertices_getter)(quorvane_mesh*, int, int*),
                        double (*kernel)(const double*)) {
    if (!mesh || !value) return QUORVANE_STATUS_ERROR;
    double points[3 * N] = {};
    const quorvane_status status = read_element_points(mesh, index, vertices_getter, N, points);
    if (status != QUORVANE_STATUS_OK) return status;
    *value = kernel(points);
    return QUORVANE_STATUS_OK;
}

}  // namespace

quorvane_status read_element_points(quorvane_mesh* mesh, int index,
                                    quorvane_status (*vertices_getter)(quorvane_mesh*, int, int*),
                                    int n, double* points) {
    // Eight slots fit the hexahedron, the largest element handled here, so n must not exceed 8.
    int vertices[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    quorvane_status status = vertices_getter(mesh, index, vertices);
    if (status != QUORVANE_STATUS_OK) return status;
    for (int i = 0; i < n; ++i) {
        status = quorvane_mesh_get_vertex_coordinates(mesh, vertices[i], points + 3 * i);
        if (status != QUORVANE_STATUS_OK) return status;
    }
    return QUORVANE_STATUS_OK;
}

// The kind token selects the record, the vertex getter and the vertex count, so a kind added to
// the list needs a constant with the suffix _kind above.
#define QUORVANE_STATISTICS_DEFINE_KERNELS_(kind)                                                  \
    double kind##_element_validity_kernel(const double* p) { return element_validity(kind##_kind, p); } \
    double kind##_shape_factor_kernel(const double* p) { return shape_factor(kind##_kind, p); }        \
    quorvane_status mesh_get_##kind##_element_validity(quorvane_mesh* mesh, int index, double* value) { \
        return measure<element_vertex_count(element_kind::kind)>(                                       \
            mesh, index, value, quorvane_mesh_get_##kind##_vertices, kind##_element_validity_kernel);  \
    }
QUORVANE_STATISTICS_VOLUME_KINDS(QUORVANE_STATISTICS_DEFINE_KERNELS_)
#undef QUORVANE_STATISTICS_DEFINE_KERNELS_

double hexahedron_face_validity_kernel(const double* p) {
    double g[3];
    for (int axis = 0; axis < 3; ++axis) {
        double s = 0.0;
        for (int i = 0; i < 8; ++i) s += p[3 * i + axis];
        g[axis] = s * 0.125;
    }
    // The sense is inverted: 0 means that the faces passed, 1 that one failed.
    // hexahedron_faces_valid turns this back into a bool.
    return faces_positive(p, hexahedron_face_sub_triangle_table, g) ? 0.0 : 1.0;
}

namespace {
// N is given by the caller and must be the number of vertices in p; T is deduced from the table.
// The centroid is the plain mean of the vertices, not the centre of the volume.
template <int N, size_t T>
bool faces_valid_about_centroid(const double* p, const int (&triangles)[T][3]) {
    double g[3];
    for (int axis = 0; axis < 3; ++axis) {
        double s = 0.0;
        for (int i = 0; i < N; ++i) s += p[3 * i + axis];
        g[axis] = s / static_cast<double>(N);
    }
    return faces_positive(p, triangles, g);
}
}  // namespace

// One signed volume is enough: the centroid splits a tetrahedron into four equal parts that carry
// its sign.
bool tetrahedron_faces_valid(const double* p) { return geom_tetrahedron_volume(p, p + 3, p + 6, p + 9) > 0.0; }
bool hexahedron_faces_valid(const double* p) { return hexahedron_face_validity_kernel(p) == 0.0; }
bool pyramid_faces_valid(const double* p) { return faces_valid_about_centroid<5>(p, pyramid_face_sub_triangle_table); }
bool prism_faces_valid(const double* p) { return faces_valid_about_centroid<6>(p, prism_face_sub_triangle_table); }

// A height is three times the volume over the opposite face's area, so the smallest belongs to the
// largest face. With vertices at the origin and at 1 on each axis, t is 0.5, the largest area
// 0.866 and the result 0.577. The absolute value makes orientation irrelevant.
double tetrahedron_height_kernel(const double* p) {
    static constexpr int faces[4][3] = {{0, 1, 2}, {1, 2, 3}, {2, 0, 3}, {0, 1, 3}};
    const double t = std::fabs(geom_tetrahedron_volume(p, p + 3, p + 6, p + 9)) * 3.0;
    double h = std::numeric_limits<double>::infinity();
    for (const auto& f : faces) take_unless_greater(h, t / geom_triangle_area(p + 3 * f[0], p + 3 * f[1], p + 3 * f[2]));
    return h;
}

quorvane_status mesh_get_tetrahedron_height(quorvane_mesh* mesh, int index, double* value) {
    return measure<4>(mesh, index, value, quorvane_mesh_get_tetrahedron_vertices,
                                         tetrahedron_height_kernel);
}

}  // namespace quorvane

using namespace quorvane;

// Expanded outside the namespace, so it relies on the using directive above to find measure and
// the kernels.
#define QUORVANE_STATISTICS_DEFINE_SHAPE_FACTOR_(kind)                                               \
    extern "C" QUORVANE_API quorvane_status quorvane_mesh_get_##kind##_shape_factor(                   \
        quorvane_mesh* mesh, int index, double* value) {                                               \
        return measure<element_vertex_count(element_kind::kind)>(                                      \
            mesh, index, value, quorvane_mesh_get_##kind##_vertices, kind##_shape_factor_kernel);     \
    }
QUORVANE_STATISTICS_VOLUME_KINDS(QUORVANE_STATISTICS_DEFINE_SHAPE_FACTOR_)
#undef QUORVANE_STATISTICS_DEFINE_SHAPE_FACTOR_

extern "C" QUORVANE_API quorvane_status quorvane_mesh_get_edge_length(quorvane_mesh* mesh, const int vertices[2],
                                                                     double* length) {
    if (!mesh || !vertices || !length) return QUORVANE_STATUS_ERROR;
    double a[3] = {0.0, 0.0, 0.0};
    double b[3] = {0.0, 0.0, 0.0};
    quorvane_status status = quorvane_mesh_get_vertex_coordinates(mesh, vertices[0], a);
    // The second vertex is read only after the first succeeds, so the status returned is that of
    // the first failure.
    if (status == QUORVANE_STATUS_OK) status = quorvane_mesh_get_vertex_coordinates(mesh, vertices[1], b);
    if (status != QUORVANE_STATUS_OK) return status;
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double dz = b[2] - a[2];
    *length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return QUORVANE_STATUS_OK;
}
