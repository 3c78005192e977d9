/*
 * Rates curved second-order volume elements by combining volume, surface area, longest edge and a
 * Jacobian ratio into one number. Pyramids, prisms and hexahedra are first copied into a lattice
 * array, from which the curved volume and the face areas are summed over small tetrahedra and
 * triangles. Tetrahedra skip the lattice and use fixed tables of local nodes instead. Both paths
 * end in finish(), which applies the Jacobian threshold and turns undefined results into 0. The
 * lattice must be filled before the volume and area functions read it.
 */
#include "highorder/ho_quality.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "highorder/ho_jacobian.h"
#include "highorder/p1topk.h"

// Opposite cell faces are cut along parallel diagonals (1-3 and 5-7, 1-4 and 2-7, 3-4 and 2-5), so
// neighbouring cells meet on the same triangles and leave no gap when the lattice is curved. The
// corner order within a row gives a positive triple product on an undistorted cell; swapping two
// corners would flip its sign in the volume sum.
const int32_t hoelem_hex_cell_tetrahedra[6][4] = {{0, 1, 3, 4}, {2, 3, 1, 4}, {4, 7, 5, 2},
                                                  {6, 5, 7, 2}, {4, 1, 2, 5}, {4, 2, 3, 7}};
// The third tetrahedron is (c4, c7, c5, c1): with it the three tetrahedra
// kept in a half cell of the triangle tile that half prism.
const int32_t hoelem_prism_cell_tetrahedra[6][4] = {{0, 1, 3, 7}, {0, 7, 4, 1}, {4, 7, 5, 1},
                                                    {1, 2, 3, 7}, {7, 6, 5, 1}, {6, 2, 1, 7}};
// Four rows cut off the corners and the other four split the inner octahedron around its diagonal
// 5-7. On a straight element with centred mid-edge nodes each row holds one eighth of the volume.
const int32_t hoelem_p2_tet_sub_tetrahedra[8][4] = {{0, 4, 6, 7}, {5, 6, 4, 7}, {7, 9, 8, 5},
                                                    {7, 4, 5, 8}, {7, 5, 6, 9}, {7, 8, 9, 3},
                                                    {6, 5, 2, 9}, {4, 1, 5, 8}};
// Four consecutive rows tile each face, in the order 0-1-3, 1-2-3, 0-1-2, 0-2-3. Only cross
// product lengths are taken from them, so the winding does not affect the area.
const int32_t hoelem_p2_tet_face_triangles[16][3] = {
    {0, 4, 7}, {4, 8, 7}, {4, 1, 8}, {7, 8, 3}, {1, 5, 8}, {5, 9, 8}, {5, 2, 9}, {8, 9, 3},
    {0, 6, 4}, {6, 5, 4}, {6, 2, 5}, {5, 1, 4}, {0, 7, 6}, {6, 7, 9}, {2, 6, 9}, {3, 9, 7}};

namespace {

// The strides of 3 in lattice_offset and the extents of the lattice buffer are K + 1 written out,
// so K cannot be changed alone.
constexpr int K = 2;

// Quality constants: the listed reference element of each kind gets 1.
constexpr double kTetConstant = 4.898979485566356;    // 2 sqrt(6)
constexpr double kPyramidConstant = 14.196152422706632;  // 9 + 3 sqrt(3)
// With all edges 1 the volume is 0.4330 and the surface 3.8660, and 8.9282 * 0.4330 / 3.8660 = 1.
constexpr double kPrismConstant = 8.92820323027551;     // 2 + 12 / sqrt(3)
// The unit cube has volume 1, longest edge 1 and surface 6, so 6 * 1 / (1 * 6) = 1.
constexpr double kHexConstant = 6.0;

const double* xyz(const double* coordinates, int32_t node) {
    // Widened before the product is formed: 3 * node leaves the 32-bit range from node 715827883
    // on.
    return coordinates + 3 * static_cast<int64_t>(node);
}

double distance(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Twice the area of triangle (p, q, r). hoelem_face_area halves its sum, while the tetrahedron
// path leaves the factor to its constant.
double cross_length(const double* p, const double* q, const double* r) {
    const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const double v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

bool lattice_kind(hoelem_element_type kind) {
    return kind == HOELEM_PYRAMID || kind == HOELEM_PRISM || kind == HOELEM_HEXAHEDRON;
}

// Unit lattice position of vertex v (the vertex's order-2 position halved).
void unit_vertex(hoelem_element_type kind, int v, int32_t out[4]) {
    int32_t p[4] = {0, 0, 0, 0};
    hoelem_p2_lattice_position(kind, v, p);
    for (int c = 0; c < 4; ++c) out[c] = p[c] / K;
}

// Keeps lattice points that belong to the element. A pyramid's cross-section shrinks with height,
// leaving 9 + 4 + 1 = 14 points; a prism point beyond the slanted side shows up as a negative
// barycentric index. Points outside have no node, so their array entries must not be read.
bool inside(hoelem_element_type kind, const int32_t p[4]) {
    if (kind == HOELEM_PYRAMID) return p[0] + p[2] <= K && p[1] + p[2] <= K;
    if (kind == HOELEM_PRISM) return p[0] >= 0 && p[1] >= 0 && p[2] >= 0;
    return true;
}

// Index of the first of three doubles. Hexahedron point (2, 1, 0) gives ((2 * 3 + 1) * 3 + 0) * 3
// = 63; the prism has a fourth index and therefore one more factor of 3.
int64_t lattice_offset(hoelem_element_type kind, const int32_t p[4]) {
    if (kind == HOELEM_PRISM) return (((p[0] * 3 + p[1]) * 3 + p[2]) * 3 + p[3]) * 3;
    return ((p[0] * 3 + p[1]) * 3 + p[2]) * 3;
}

// A frame of lattice points origin + i e[0] + j e[1] + l e[2].
struct lattice_frame {
    int32_t origin[4];
    int32_t e[3][4];
    void point(int i, int j, int l, int32_t out[4]) const {
        for (int c = 0; c < 4; ++c) out[c] = origin[c] + i * e[0][c] + j * e[1][c] + l * e[2][c];
    }
};

// Builds the frame from vertex r[0] towards r[1], r[2] and so on. The origin is scaled by K but
// the axes are not, so K steps along axis a end exactly on vertex r[a + 1]. With two axes the
// third stays zero, which suits faces.
lattice_frame make_frame(hoelem_element_type kind, const int* r, int axes) {
    lattice_frame f{};
    int32_t v0[4];
    unit_vertex(kind, r[0], v0);
    for (int c = 0; c < 4; ++c) f.origin[c] = K * v0[c];
    for (int a = 0; a < axes; ++a) {
        int32_t v[4];
        unit_vertex(kind, r[a + 1], v);
        for (int c = 0; c < 4; ++c) f.e[a][c] = v[c] - v0[c];
    }
    return f;
}

// Longest edge, each measured as two chords through its mid-edge node. It relies on the mid-edge
// nodes following the vertices in the order of the edge table.
double polyline_edges(hoelem_element_type kind, const double* coordinates, const int32_t* nodes) {
    const quorvane::element_local_numbering* num = hoelem_numbering(kind);
    double longest = 0.0;
    for (int e = 0; e < num->edge_count; ++e) {
        const double* a = xyz(coordinates, nodes[num->edges[e][0]]);
        const double* b = xyz(coordinates, nodes[num->edges[e][1]]);
        const double* m = xyz(coordinates, nodes[num->vertices + e]);
        const double length = distance(a, m) + distance(m, b);
        if (length > longest) longest = length;
    }
    return longest;
}

double constant_of(hoelem_element_type kind) {
    switch (kind) {
        case HOELEM_PYRAMID: return kPyramidConstant;
        case HOELEM_PRISM: return kPrismConstant;
        default: return kHexConstant;
    }
}

// Computes constant * vc * (smaller volume / larger volume) * j / (l * a), so a curved volume that
// departs from the straight one in either direction lowers the result. For a hexahedron with vs =
// 1, vc = 0.8, j = 1, l = 1 and a = 6 this is 6 * 0.8 * 0.8 / 6 = 0.64. Collapsed elements that
// lead to 0 / 0 end as 0.
double finish(double constant, double vc, double vs, double j, double threshold, double l,
              double a) {
    if (std::isnan(vs) || std::isnan(vc)) return 0.0;
    // A ratio equal to the threshold is kept. A NaN ratio passes this test and is caught by the
    // last line.
    if (threshold > j) j = 0.0;
    const double q = constant * vc * (vs < vc ? vs : vc) * j / ((vs < vc ? vc : vs) * l * a);
    return std::isnan(q) ? 0.0 : q;
}

}  // namespace

double hoelem_triple_product(const double p[3], const double q[3], const double r[3],
                             const double s[3]) {
    const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const double v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    const double w[3] = {s[0] - p[0], s[1] - p[1], s[2] - p[2]};
    return (u[1] * v[2] - u[2] * v[1]) * w[0] + (u[2] * v[0] - u[0] * v[2]) * w[1] +
           (u[0] * v[1] - u[1] * v[0]) * w[2];
}

// Sums signed tetrahedra, so an inverted element gives a negative volume. For the unit cube the
// four corner tetrahedra contribute 1 each and the middle one (4, 1, 3, 6) contributes 2, and 6 /
// 6 = 1.
double hoelem_straight_volume(hoelem_element_type kind, const double* coordinates,
                              const int32_t* nodes) {
    static constexpr int32_t kTet[1][4] = {{0, 1, 2, 3}};
    static constexpr int32_t kPyramid[2][4] = {{0, 1, 3, 4}, {1, 2, 3, 4}};
    static constexpr int32_t kPrism[3][4] = {{0, 1, 2, 3}, {4, 2, 3, 5}, {3, 1, 2, 4}};
    static constexpr int32_t kHex[5][4] = {
        {0, 1, 3, 4}, {1, 2, 3, 6}, {4, 3, 7, 6}, {4, 5, 1, 6}, {4, 1, 3, 6}};
    const int32_t(*list)[4] = nullptr;
    int n = 0;
    switch (kind) {
        case HOELEM_TETRAHEDRON: list = kTet, n = 1; break;
        case HOELEM_PYRAMID: list = kPyramid, n = 2; break;
        case HOELEM_PRISM: list = kPrism, n = 3; break;
        case HOELEM_HEXAHEDRON: list = kHex, n = 5; break;
        default: return 0.0;
    }
    double sum = 0.0;
    for (int t = 0; t < n; ++t)
        sum += hoelem_triple_product(xyz(coordinates, nodes[list[t][0]]),
                                     xyz(coordinates, nodes[list[t][1]]),
                                     xyz(coordinates, nodes[list[t][2]]),
                                     xyz(coordinates, nodes[list[t][3]]));
    return sum / 6.0;
}

bool hoelem_fill_lattice(hoelem_element_type kind, int32_t k, const double* coordinates,
                         const int32_t* nodes, double* lattice) {
    if (k != K || !lattice_kind(kind)) return false;
    const int32_t n = hoelem_node_count(kind, K);
    for (int32_t i = 0; i < n; ++i) {
        int32_t p[4];
        if (hoelem_p2_lattice_position(kind, i, p) < 0) return false;
        // Only positions that carry a node are written; the remaining entries keep whatever the
        // caller's buffer held.
        std::memcpy(lattice + lattice_offset(kind, p), xyz(coordinates, nodes[i]),
                    3 * sizeof(double));
    }
    return true;
}

// Walks the 2 x 2 x 2 cells and keeps the tetrahedra whose four corners all lie inside: 48 for a
// hexahedron, 24 for a prism (6 + 3 + 3 in each of two layers) and 16 for a pyramid.
double hoelem_highorder_volume(hoelem_element_type kind, int32_t k, const double* lattice,
                               double* ratio) {
    if (k != K || !lattice_kind(kind)) return 0.0;
    static constexpr int kHexAxes[4] = {0, 1, 3, 4};
    static constexpr int kPrismAxes[4] = {0, 1, 2, 3};
    const lattice_frame frame = make_frame(kind, kind == HOELEM_PRISM ? kPrismAxes : kHexAxes, 3);
    const int32_t(*cut)[4] =
        kind == HOELEM_PRISM ? hoelem_prism_cell_tetrahedra : hoelem_hex_cell_tetrahedra;
    static constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    double sum = 0.0, lo = DBL_MAX, hi = 0.0;
    for (int i = 0; i < K; ++i)
        for (int j = 0; j < K; ++j)
            for (int l = 0; l < K; ++l) {
                int32_t corner[8][4];
                bool in[8];
                for (int c = 0; c < 8; ++c) {
                    frame.point(i + kCorner[c][0], j + kCorner[c][1], l + kCorner[c][2], corner[c]);
                    in[c] = inside(kind, corner[c]);
                }
                for (int t = 0; t < 6; ++t) {
                    const int32_t* tet = cut[t];
                    if (!in[tet[0]] || !in[tet[1]] || !in[tet[2]] || !in[tet[3]]) continue;
                    const double value = hoelem_triple_product(
                        lattice + lattice_offset(kind, corner[tet[0]]),
                        lattice + lattice_offset(kind, corner[tet[1]]),
                        lattice + lattice_offset(kind, corner[tet[2]]),
                        lattice + lattice_offset(kind, corner[tet[3]]));
                    sum += value;
                    if (value < lo) lo = value;
                    if (value > hi) hi = value;
                }
            }
    // hi starts at 0, so if every tetrahedron is inverted the ratio becomes minus infinity, which
    // finish() replaces by 0 for a finite threshold. A mix of signs gives a negative ratio.
    if (ratio) *ratio = lo / hi;
    return sum / 6.0;
}

double hoelem_face_area(hoelem_element_type kind, int32_t k, int32_t face, const double* lattice) {
    const quorvane::element_local_numbering* num = hoelem_numbering(kind);
    // The kind is tested before face_count, so the numbering is dereferenced only for the three
    // lattice kinds.
    if (k != K || !lattice_kind(kind) || face < 0 || face >= num->face_count) return 0.0;
    const int size = num->face_sizes[face];
    const int r[3] = {num->faces[face][0], num->faces[face][1], num->faces[face][size - 1]};
    const lattice_frame frame = make_frame(kind, r, 2);
    auto at = [&](int i, int j) {
        int32_t p[4];
        frame.point(i, j, 0, p);
        return lattice + lattice_offset(kind, p);
    };
    double sum = 0.0;
    for (int i = 0; i < K; ++i)
        for (int j = 0; j < K; ++j) {
            // A triangular face drops cell (1, 1) and takes the second triangle only in cell (0,
            // 0), which makes 4 triangles; a quadrilateral face uses all 8.
            if (size == 3 && i + j > K - 1) continue;
            const double *c0 = at(i, j), *c1 = at(i + 1, j), *c3 = at(i, j + 1);
            sum += cross_length(c0, c1, c3);
            if (size == 4 || i + j <= K - 2) sum += cross_length(c1, at(i + 1, j + 1), c3);
        }
    return 0.5 * sum;
}

double hoelem_volume_quality(hoelem_element_type kind, int32_t k, int32_t mode,
                             const double* coordinates, const int32_t* nodes,
                             double jacobian_threshold) {
    if (!lattice_kind(kind)) return 0.0;
    if (mode != 0 && mode != 1) return -1.0;
    double lattice[3 * 3 * 3 * 3 * 3];  // large enough for the prism's layout
    if (!hoelem_fill_lattice(kind, k, coordinates, nodes, lattice)) return 0.0;
    const double l = polyline_edges(kind, coordinates, nodes);
    double a = 0.0;
    for (int f = 0; f < hoelem_numbering(kind)->face_count; ++f)
        a += hoelem_face_area(kind, k, f, lattice);
    const double vs = hoelem_straight_volume(kind, coordinates, nodes);
    double j = 1.0, vc = 0.0;
    // Mode 1 takes the ratio from the same tetrahedra that build the volume; mode 0 replaces it
    // with the ratio of the control coefficients.
    if (mode == 1) {
        vc = hoelem_highorder_volume(kind, k, lattice, &j);
    } else {
        vc = hoelem_highorder_volume(kind, k, lattice, nullptr);
        switch (kind) {
            case HOELEM_PYRAMID: j = hoelem_pyramid_jacobian_ratio(coordinates, nodes, k); break;
            case HOELEM_PRISM: j = hoelem_prism_jacobian_ratio(coordinates, nodes, k); break;
            default: j = hoelem_hex_jacobian_ratio(coordinates, nodes, k); break;
        }
    }
    return finish(constant_of(kind), vc, vs, j, jacobian_threshold, l, a);
}

double hoelem_tet_quality(int32_t mode, const double* coordinates, const int32_t* nodes,
                          double jacobian_threshold, int32_t use_c3d10m) {
    if (mode != 0 && mode != 1) return -1.0;
    double p[10][3];
    for (int i = 0; i < 10; ++i) std::memcpy(p[i], xyz(coordinates, nodes[i]), 3 * sizeof(double));
    static constexpr int kEdges[6][3] = {{0, 1, 4}, {1, 2, 5}, {2, 0, 6},
                                         {3, 0, 7}, {3, 1, 8}, {3, 2, 9}};
    double l = 0.0;
    for (const int* e : kEdges) {
        const double length = distance(p[e[2]], p[e[0]]) + distance(p[e[2]], p[e[1]]);
        if (length > l) l = length;
    }
    double a2 = 0.0;
    for (const int32_t* t : hoelem_p2_tet_face_triangles) a2 += cross_length(p[t[0]], p[t[1]], p[t[2]]);
    // Volumes stay six times and areas twice their true size, and kTetConstant accounts for both.
    // A regular tetrahedron of edge 1 gives 4.8990 * 0.7071 / 3.4641 = 1.
    const double vs6 = hoelem_triple_product(p[0], p[1], p[2], p[3]);
    double vc6 = 0.0, lo = DBL_MAX, hi = -1.0;
    for (const int32_t* t : hoelem_p2_tet_sub_tetrahedra) {
        const double value = hoelem_triple_product(p[t[0]], p[t[1]], p[t[2]], p[t[3]]);
        vc6 += value;
        if (value < lo) lo = value;
        if (value > hi) hi = value;
    }
    double j = 1.0;
    if (mode == 1) {
        j = lo / hi;
    } else {
        // This call overwrites the mid-edge entries of p with control points, so lengths, areas
        // and volumes must be computed before it. The measure below reads the untouched
        // coordinates instead.
        j = hoelem_p2_tet_bezier_jacobian_ratio(p);
        if (use_c3d10m != 0) {
            const double c = hoelem_tet_c3d10m_jacobian(coordinates, nodes);
            if (c < j) j = c;
        }
    }
    return finish(kTetConstant, vc6, vs6, j, jacobian_threshold, l, a2);
}

double hoelem_quality(const p1topk_context* ctx, hoelem_element_type kind, int32_t k, int32_t mode,
                      const double* coordinates, const int32_t* nodes) {
    // k is not passed on for tetrahedra: that path always reads ten nodes.
    if (kind == HOELEM_TETRAHEDRON)
        return hoelem_tet_quality(mode, coordinates, nodes, ctx->jacobian_threshold,
                                  ctx->use_C3D10M_jacobian);
    return hoelem_volume_quality(kind, k, mode, coordinates, nodes, ctx->jacobian_threshold);
}
