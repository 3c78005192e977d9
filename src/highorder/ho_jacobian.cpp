/*
 * Measures how strongly second-order tetrahedra, pyramids, prisms and hexahedra are distorted, by
 * dividing the smallest by the largest of a set of Jacobian determinant values. For the Bernstein
 * measures, an element's nodes become Bezier control points, neighbouring control points are
 * subtracted to give derivative vectors, and weighted triple products of these add up to the
 * coefficients of the determinant. Since a polynomial stays between its smallest and largest
 * Bernstein coefficient, the ratio covers the whole element and not just sample points. Pyramids
 * take the hexahedron's path after their layers are raised to a full grid, while prisms and
 * tetrahedra have sums of their own. The C3D10M measure instead splits a tetrahedron into four
 * hexahedra and compares products of their edge vectors. The one piece of state kept here between
 * calls is a lattice table built on first use.
 */
#include "highorder/ho_jacobian.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Changing this alone does not give another order: the public signatures and several loops below
// carry literal sizes such as 6, 18, 90 and 216 that hold for order 2 only.
constexpr int K = 2;  // the arrays below are those of order 2
// The order-2 hexahedron is the largest case, with 3 * 3 * 3 = 27 nodes.
constexpr int kMaxNodes = 27;

double nan_value() { return std::numeric_limits<double>::quiet_NaN(); }

// Equals dot(cross(x, y), z), so swapping two arguments flips the sign.
double det3(const double* x, const double* y, const double* z) {
    return (x[1] * y[2] - x[2] * y[1]) * z[0] + (x[2] * y[0] - x[0] * y[2]) * z[1] +
           (x[0] * y[1] - x[1] * y[0]) * z[2];
}

void cross(const double* x, const double* y, double* out) {
    out[0] = x[1] * y[2] - x[2] * y[1];
    out[1] = x[2] * y[0] - x[0] * y[2];
    out[2] = x[0] * y[1] - x[1] * y[0];
}

double dot(const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; }

void difference(const double* a, const double* b, double* out) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

// An index outside 0..n counts as 0, not as an error. The division is done in double.
double binomial(int n, int i) {
    if (i < 0 || i > n) return 0.0;
    return static_cast<double>(hoelem_factorial(n)) /
           (static_cast<double>(hoelem_factorial(i)) * hoelem_factorial(n - i));
}

// Lattice position of every local order-2 node, per kind, computed once.
struct p2_positions {
    // Prisms use all four entries, three triangle indices that add up to K and then the height.
    // The other kinds use the first three and leave the fourth at 0.
    int8_t pos[HOELEM_KIND_COUNT][kMaxNodes][4];
    // Stays 0 for slots past the kind's node count and for nodes without a lattice position, so a
    // position of all zeros can be told from an unfilled slot.
    int8_t valid[HOELEM_KIND_COUNT][kMaxNodes];
};

// The initialisation of a function-local static runs once even when several threads arrive
// together, and the table is only read afterwards.
const p2_positions& positions() {
    static const p2_positions table = [] {
        p2_positions t{};
        for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind) {
            const int32_t n = hoelem_node_count(kind, K);
            for (int32_t i = 0; i < n; ++i) {
                int32_t a = 0, b = 0, c = 0;
                if (hoelem_node_lattice(kind, K, i, &a, &b, &c) < 0) continue;
                t.valid[kind][i] = 1;
                t.pos[kind][i][0] = static_cast<int8_t>(a);
                t.pos[kind][i][1] = static_cast<int8_t>(b);
                if (kind == HOELEM_PRISM) {  // (a1, a2, h): a3 is the rest
                    // For example, lattice (1, 0) at height 2 is stored as (1, 0, 1, 2).
                    t.pos[kind][i][2] = static_cast<int8_t>(K - a - b);
                    t.pos[kind][i][3] = static_cast<int8_t>(c);
                } else {
                    t.pos[kind][i][2] = static_cast<int8_t>(c);
                }
            }
        }
        return t;
    }();
    return table;
}

// Copies an element's nodes and turns them into control points.
void load_control_points(hoelem_element_type kind, const double* coordinates,
                         const int32_t* nodes, double points[kMaxNodes][3]) {
    const int32_t n = hoelem_node_count(kind, K);
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(points[i], coordinates + 3 * static_cast<int64_t>(nodes[i]), 3 * sizeof(double));
    // The conversion works in place on the local copy, so the mesh coordinates keep their Lagrange
    // values.
    hoelem_p2_lagrange_to_bezier(kind, K, &points[0][0]);
}

// Hexahedral control net of an order-2 hexahedron or (after the per-layer
// degree elevation) pyramid, [x][y][z].
void hex_net(hoelem_element_type kind, const double points[kMaxNodes][3], hoelem_p2_net net) {
    std::memset(net, 0, sizeof(hoelem_p2_net));
    const p2_positions& table = positions();
    const int32_t n = hoelem_node_count(kind, K);
    for (int32_t i = 0; i < n; ++i) {
        const int8_t* p = table.pos[kind][i];
        std::memcpy(net[p[0]][p[1]][p[2]], points[i], 3 * sizeof(double));
    }
    if (kind != HOELEM_PYRAMID) return;
    // Layer z holds a grid of degree K - z; raise it to degree K in both
    // horizontal directions, one degree at a time.
    for (int z = 1; z <= K; ++z) {
        // For K = 2, layer 1 needs one pass (degree 1 to 2) and layer 2 needs two (0 to 1, then 1
        // to 2). The two passes spread the single point of layer 2 over all nine grid places.
        for (int n_old = K - z; n_old < K; ++n_old) {
            double raised[K + 1][K + 1][3];
            // x direction: rows y = 0..n_old of degree n_old become n_old + 1.
            for (int y = 0; y <= n_old; ++y)
                for (int x = 0; x <= n_old + 1; ++x)
                    for (int c = 0; c < 3; ++c) {
                        // Degree elevation keeps the curve and adds one control point: new[x] = t
                        // * old[x - 1] + (1 - t) * old[x]. From degree 1, the points p0, p1 become
                        // p0, (p0 + p1) / 2, p1.
                        const double t = static_cast<double>(x) / (n_old + 1);
                        // The neighbour missing at either end has weight 0 in the formula. The
                        // test is there to avoid an index of -1 here, and to keep the next line
                        // from reading a place outside the old grid.
                        const double before = x > 0 ? net[x - 1][y][z][c] : 0.0;
                        const double here = x <= n_old ? net[x][y][z][c] : 0.0;
                        // The widened rows go to a scratch grid because net still supplies the old
                        // values for the next x. The y pass then writes the finished layer back.
                        raised[x][y][c] = t * before + (1.0 - t) * here;
                    }
            // y direction on the widened grid.
            for (int x = 0; x <= n_old + 1; ++x)
                for (int y = 0; y <= n_old + 1; ++y)
                    for (int c = 0; c < 3; ++c) {
                        const double t = static_cast<double>(y) / (n_old + 1);
                        const double before = y > 0 ? raised[x][y - 1][c] : 0.0;
                        const double here = y <= n_old ? raised[x][y][c] : 0.0;
                        net[x][y][z][c] = t * before + (1.0 - t) * here;
                    }
        }
    }
}

// Bernstein coefficients of det(Du, Dv, Dw) of a degree-K tensor net, each
// triple product gathered per axis: x indices of the three vectors add up to
// s1, y indices to s2, z indices to s3.
void hex_coefficients(const hoelem_p2_net net, double out[3 * K][3 * K][3 * K]) {
    // One difference of neighbouring control points, with its lattice index and the binomials of
    // its Bernstein basis function. Along the direction of the derivative the degree is K - 1,
    // along the other two it is K.
    struct control_vector {
        double d[3];
        int idx[3];
        double w[3];  // per-axis binomial numerators
    };
    // Each list gets exactly K * (K + 1) * (K + 1) = 18 entries, so the range loops further down
    // meet no unset element.
    control_vector du[K * (K + 1) * (K + 1)], dv[K * (K + 1) * (K + 1)], dw[K * (K + 1) * (K + 1)];
    int nu = 0, nv = 0, nw = 0;
    for (int x = 0; x <= K; ++x)
        for (int y = 0; y <= K; ++y)
            for (int z = 0; z <= K; ++z) {
                if (x < K) {
                    control_vector& v = du[nu++];
                    difference(net[x + 1][y][z], net[x][y][z], v.d);
                    v.idx[0] = x, v.idx[1] = y, v.idx[2] = z;
                    v.w[0] = binomial(K - 1, x), v.w[1] = binomial(K, y), v.w[2] = binomial(K, z);
                }
                if (y < K) {
                    control_vector& v = dv[nv++];
                    difference(net[x][y + 1][z], net[x][y][z], v.d);
                    v.idx[0] = x, v.idx[1] = y, v.idx[2] = z;
                    v.w[0] = binomial(K, x), v.w[1] = binomial(K - 1, y), v.w[2] = binomial(K, z);
                }
                if (z < K) {
                    control_vector& v = dw[nw++];
                    difference(net[x][y][z + 1], net[x][y][z], v.d);
                    v.idx[0] = x, v.idx[1] = y, v.idx[2] = z;
                    v.w[0] = binomial(K, x), v.w[1] = binomial(K, y), v.w[2] = binomial(K - 1, z);
                }
            }
    double inverse[3 * K];
    // The degrees of the three factors along one axis add up to (K - 1) + K + K = 3K - 1 = 5, so
    // the index sums run from 0 to 5 and fit the 6 places of out.
    for (int s = 0; s < 3 * K; ++s) inverse[s] = 1.0 / binomial(3 * K - 1, s);
    std::memset(out, 0, sizeof(double) * 27 * K * K * K);
    // Differentiating a degree-K Bezier form brings out a factor K, and three derivatives are
    // multiplied together, which gives 8.
    const double scale = static_cast<double>(K) * K * K;
    for (const control_vector& a : du)
        for (const control_vector& b : dv) {
            double ab[3];
            // Depends on a and b only, so it is computed once for the 18 vectors of the inner
            // loop.
            cross(a.d, b.d, ab);
            for (const control_vector& c : dw) {
                const int s1 = a.idx[0] + b.idx[0] + c.idx[0];
                const int s2 = a.idx[1] + b.idx[1] + c.idx[1];
                const int s3 = a.idx[2] + b.idx[2] + c.idx[2];
                // Product rule for Bernstein polynomials, applied per axis. Indices 0, 1, 1 along
                // x give 1 * 2 * 2 / binomial(5, 2) = 0.4. The weights of all combinations with
                // the same sum add up to 1, so an element with a constant Jacobian gets that
                // constant in every coefficient.
                const double weight = a.w[0] * b.w[0] * c.w[0] * inverse[s1] * a.w[1] * b.w[1] *
                                      c.w[1] * inverse[s2] * a.w[2] * b.w[2] * c.w[2] * inverse[s3];
                out[s1][s2][s3] += scale * weight * dot(ab, c.d);
            }
        }
}

// Needs at least one value. Values from 2 to 8 give 0.25, and equal positive values give 1. While
// the largest value is positive, a result above 0 means that all values are positive.
double ratio_of(const double* values, int n) {
    double lo = values[0], hi = values[0];
    for (int i = 1; i < n; ++i) {
        if (values[i] < lo) lo = values[i];
        if (values[i] > hi) hi = values[i];
    }
    return lo / hi;
}

// Triangle multi-indices of degree d (d <= 4), in a fixed order.
struct tri_index {
    int a[3];
};

// Writes (d + 1)(d + 2) / 2 entries, which the caller's array must hold: 3 for d = 1 and 6 for d =
// 2. For d = 1 the order is (1,0,0), (0,1,0), (0,0,1).
int triangle_indices(int d, tri_index* out) {
    int n = 0;
    for (int a1 = d; a1 >= 0; --a1)
        for (int a2 = d - a1; a2 >= 0; --a2) out[n++] = {{a1, a2, d - a1 - a2}};
    return n;
}

double factorial(int n) { return static_cast<double>(hoelem_factorial(n)); }

// Times the factorial of the degree this is the multinomial coefficient: for (1, 1, 0) at degree
// 2, 2 * 1 = 2.
double multinomial_inverse(const int a[3]) {
    return 1.0 / (factorial(a[0]) * factorial(a[1]) * factorial(a[2]));
}

}  // namespace

// Gives the table's layout, with the prism's third triangle index filled in. On -1 the position is
// left unwritten.
int32_t hoelem_p2_lattice_position(hoelem_element_type kind, int32_t index, int32_t position[4]) {
    if (kind < HOELEM_TETRAHEDRON || kind > HOELEM_HEXAHEDRON || index < 0 ||
        index >= hoelem_node_count(kind, K))
        return -1;
    const p2_positions& table = positions();
    if (!table.valid[kind][index]) return -1;
    for (int c = 0; c < 4; ++c) position[c] = table.pos[kind][index][c];
    return 0;
}

// Solves for the control points that make the Bezier form pass through the given nodes. The order
// is fixed: edges first, then quadrilateral faces, then the centre, as each step reads control
// points the earlier ones have already converted. Vertices are the same in both forms. With
// another order or an unknown kind the points stay unchanged.
void hoelem_p2_lagrange_to_bezier(hoelem_element_type kind, int32_t k, double* points) {
    const quorvane::element_local_numbering* num = hoelem_numbering(kind);
    if (k != K || !num) return;
    const int vertices = num->vertices;
    auto at = [points](int i) { return points + 3 * i; };
    for (int e = 0; e < num->edge_count; ++e) {
        double* m = at(vertices + e);
        const double* a = at(num->edges[e][0]);
        const double* b = at(num->edges[e][1]);
        // The curve at its middle is (a + 2 * control + b) / 4, solved here for the control point.
        // With ends 0 and 4, a node at 2 stays at 2, while a node at 3 gives a control point at 4.
        for (int c = 0; c < 3; ++c) m[c] = 2.0 * m[c] - 0.5 * (a[c] + b[c]);
    }
    double face_sum[3] = {0.0, 0.0, 0.0};  // of the face control points
    for (int f = 0; f < num->face_count; ++f) {
        // An order-2 triangle has no node inside its face, so there is nothing to convert.
        if (num->face_sizes[f] != 4) continue;
        double* node = at(hoelem_face_node_index(kind, K, f, 0));
        for (int c = 0; c < 3; ++c) {
            double corners = 0.0, edges = 0.0;
            for (int j = 0; j < 4; ++j) {
                corners += at(num->faces[f][j])[c];
                edges += at(vertices + num->face_edges[f][j])[c];
            }
            // The face's middle weighs corners by 1/16, edge points by 1/8 and its own control
            // point by 1/4. The edge values must be control points by now, not the original nodes.
            // If all points are 1, this gives 4 - 1 - 2 = 1.
            node[c] = 4.0 * node[c] - 0.25 * corners - 0.5 * edges;
            face_sum[c] += node[c];
        }
    }
    // At order 2 the hexahedron is the only kind with a node inside its volume.
    if (kind != HOELEM_HEXAHEDRON) return;
    double* centre = at(hoelem_volume_node_index(kind, K, 0));
    for (int c = 0; c < 3; ++c) {
        double corners = 0.0, edges = 0.0;
        for (int j = 0; j < 8; ++j) corners += at(j)[c];
        for (int e = 0; e < 12; ++e) edges += at(vertices + e)[c];
        // Same solution in three dimensions, where the centre's own weight is 1/8. If all points
        // are 1, this gives 8 - 1 - 3 - 3 = 1.
        centre[c] = 8.0 * centre[c] - corners / 8.0 - edges / 4.0 - face_sum[c] / 2.0;
    }
}

// Overwrites the edge nodes in tet with control points, so the caller must pass a copy it can
// spare and must not pass the same array twice. The 20 coefficients are those of a cubic: 4 at
// vertices, 12 along edges and 4 on faces. For a straight tetrahedron with centred mid-nodes, all
// of them equal the triple product of the edges from vertex 0.
void hoelem_p2_tet_bezier_coefficients(double tet[10][3], double coefficients[20]) {
    // Control point of edge (i, j), diagonal entries the vertices.
    static constexpr int kEdge[4][4] = {{0, 4, 6, 7}, {4, 1, 5, 8}, {6, 5, 2, 9}, {7, 8, 9, 3}};
    static constexpr int kEnds[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    for (int e = 0; e < 6; ++e)
        for (int c = 0; c < 3; ++c)
            tet[4 + e][c] = 2.0 * tet[4 + e][c] - 0.5 * (tet[kEnds[e][0]][c] + tet[kEnds[e][1]][c]);
    double d[4][4][3];  // d[l][g]: derivative control vector l (1..3) at g
    // Each vector is half a derivative along vertex 0 -> l. The factor 2 missing from each of the
    // three is the 8 in the coefficients below.
    for (int l = 1; l <= 3; ++l)
        for (int g = 0; g < 4; ++g) difference(tet[kEdge[g][l]], tet[kEdge[g][0]], d[l][g]);
    auto det_at = [&](int g, int h, int i) { return det3(d[1][g], d[2][h], d[3][i]); };
    int n = 0;
    for (int g = 0; g < 4; ++g) coefficients[n++] = 8.0 * det_at(g, g, g);
    for (int g = 0; g < 4; ++g)
        for (int h = 0; h < 4; ++h)
            if (h != g)
                coefficients[n++] =
                    8.0 / 3.0 * (det_at(h, g, g) + det_at(g, h, g) + det_at(g, g, h));
    // Takes the face opposite vertex skip, starting with vertices 0, 1, 2. Its three different
    // indices can be assigned in six ways, so the mean has the factor 8 / 6 = 4 / 3.
    for (int skip = 3; skip >= 0; --skip) {
        int t[3], m = 0;
        for (int g = 0; g < 4; ++g)
            if (g != skip) t[m++] = g;
        const double sum = det_at(t[0], t[1], t[2]) + det_at(t[0], t[2], t[1]) +
                           det_at(t[1], t[0], t[2]) + det_at(t[1], t[2], t[0]) +
                           det_at(t[2], t[0], t[1]) + det_at(t[2], t[1], t[0]);
        coefficients[n++] = 4.0 / 3.0 * sum;
    }
}

// Leaves control points in tet, as the coefficient routine does.
double hoelem_p2_tet_bezier_jacobian_ratio(double tet[10][3]) {
    double coefficients[20];
    hoelem_p2_tet_bezier_coefficients(tet, coefficients);
    return ratio_of(coefficients, 20);
}

// Takes eight entries of list as a hexahedron's corners; the element kind is not looked at. All 64
// combinations of four edges per direction are tried, not only those meeting at a corner. The
// Jacobian of the trilinear hexahedron is a weighted mean of these products at every point, so
// they bound it. A box gives 1.
double hoelem_corner_jacobian_ratio(hoelem_element_type, const double* points,
                                    const int32_t* list) {
    static constexpr int kU[4][2] = {{1, 0}, {2, 3}, {6, 7}, {5, 4}};
    static constexpr int kV[4][2] = {{3, 0}, {2, 1}, {6, 5}, {7, 4}};
    static constexpr int kW[4][2] = {{4, 0}, {5, 1}, {6, 2}, {7, 3}};
    auto p = [&](int i) { return points + 3 * static_cast<int64_t>(list[i]); };
    double u[4][3], v[4][3], w[4][3];
    for (int i = 0; i < 4; ++i) {
        difference(p(kU[i][0]), p(kU[i][1]), u[i]);
        difference(p(kV[i][0]), p(kV[i][1]), v[i]);
        difference(p(kW[i][0]), p(kW[i][1]), w[i]);
    }
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double uv[3];
            cross(u[i], v[j], uv);
            for (int l = 0; l < 4; ++l) {
                const double value = dot(uv, w[l]);
                if (value < lo) lo = value;
                if (value > hi) hi = value;
            }
        }
    return lo / hi;
}

// Builds 15 points: the 4 corners, the 6 mid-nodes, one point per face (10 to 13, face f lying
// opposite corner f) and one inside (14). Each of the four hexahedra takes one corner, the three
// mid-nodes next to it, the three face points around it and the inner point. The worst of the four
// decides.
double hoelem_tet_c3d10m_jacobian(const double* coordinates, const int32_t* nodes) {
    static constexpr int kFaceCorners[4][3] = {{1, 2, 3}, {2, 0, 3}, {3, 0, 1}, {0, 2, 1}};
    static constexpr int kFaceEdges[4][3] = {{5, 9, 8}, {6, 7, 9}, {7, 4, 8}, {6, 5, 4}};
    static constexpr int32_t kHexes[4][8] = {{0, 4, 13, 6, 7, 12, 14, 11},
                                             {4, 1, 5, 13, 12, 8, 10, 14},
                                             {6, 13, 5, 2, 11, 14, 10, 9},
                                             {7, 12, 14, 11, 3, 8, 10, 9}};
    double block[15][3];
    for (int i = 0; i < 10; ++i)
        std::memcpy(block[i], coordinates + 3 * static_cast<int64_t>(nodes[i]), 3 * sizeof(double));
    for (int f = 0; f < 4; ++f)
        for (int c = 0; c < 3; ++c) {
            double corners = 0.0, edges = 0.0;
            for (int j = 0; j < 3; ++j) {
                corners += block[kFaceCorners[f][j]][c];
                edges += block[kFaceEdges[f][j]][c];
            }
            // The weights add up to 1 (-3 / 15 + 3 * 0.4), so the point moves along when the
            // element is shifted.
            block[10 + f][c] = -corners / 15.0 + 0.4 * edges;
        }
    for (int c = 0; c < 3; ++c) {
        double corners = 0.0, edges = 0.0;
        for (int j = 0; j < 4; ++j) corners += block[j][c];
        for (int j = 4; j < 10; ++j) edges += block[j][c];
        // These weights also add up to 1: 4 * 0.006803281 + 6 * 0.162131146.
        block[14][c] = 0.006803281 * corners + 0.162131146 * edges;
    }
    // Starting from 1 also caps the result at 1.
    double result = 1.0;
    for (const int32_t* hex : kHexes) {
        const double measure = hoelem_corner_jacobian_ratio(HOELEM_HEXAHEDRON, &block[0][0], hex);
        if (measure < result) result = measure;
    }
    return result;
}

namespace {

// Coefficients of the tensor net of a hexahedron or (degree-raised) pyramid.
void net_coefficients(hoelem_element_type kind, const double* coordinates, const int32_t* nodes,
                      double out[3 * K][3 * K][3 * K]) {
    double points[kMaxNodes][3];
    load_control_points(kind, coordinates, nodes, points);
    hoelem_p2_net net;
    hex_net(kind, points, net);
    hex_coefficients(net, out);
}

}  // namespace

// Returns the number of coefficients, or 0 with the array untouched when k is not 2.
int32_t hoelem_hex_jacobian_coefficients(const double* coordinates, const int32_t* nodes,
                                         int32_t k, double coefficients[6][6][6]) {
    if (k != K) return 0;
    net_coefficients(HOELEM_HEXAHEDRON, coordinates, nodes, coefficients);
    return 216;
}

int32_t hoelem_pyramid_jacobian_coefficients(const double* coordinates, const int32_t* nodes,
                                             int32_t k, double coefficients[6][6][4]) {
    if (k != K) return 0;
    double full[6][6][6];
    net_coefficients(HOELEM_PYRAMID, coordinates, nodes, full);
    // The collapsed hexahedron's Jacobian carries the factor (1 - w)^2 of the
    // collapse: divide it out, which leaves degree 3K - 3 in w.
    for (int s3 = 0; s3 <= 3 * K - 3; ++s3) {
        // In Bernstein form, multiplying by (1 - w)^2 keeps the index and changes only the
        // binomial, so the division is one factor per layer: 1, 5/3, 10/3 and 10 for s3 = 0 to 3.
        // Layers 4 and 5 have no counterpart in the lower degree and are dropped.
        const double factor = binomial(3 * K - 1, s3) / binomial(3 * K - 3, s3);
        for (int s1 = 0; s1 < 3 * K; ++s1)
            for (int s2 = 0; s2 < 3 * K; ++s2) coefficients[s1][s2][s3] = full[s1][s2][s3] * factor;
    }
    return 6 * 6 * 4;
}

// The first two indices are the first two triangle indices, the third one following as 4 - i1 -
// i2, and the last is the height. That makes 15 * 6 = 90 coefficients; places with i1 + i2 > 4
// stay 0.
int32_t hoelem_prism_jacobian_coefficients(const double* coordinates, const int32_t* nodes,
                                           int32_t k, double coefficients[5][5][6]) {
    if (k != K) return 0;
    double points[kMaxNodes][3];
    load_control_points(HOELEM_PRISM, coordinates, nodes, points);
    hoelem_p2_prism_net net;
    std::memset(net, 0, sizeof(net));
    const p2_positions& table = positions();
    for (int i = 0; i < 18; ++i) {
        const int8_t* p = table.pos[HOELEM_PRISM][i];
        std::memcpy(net[p[0]][p[1]][p[2]][p[3]], points[i], 3 * sizeof(double));
    }
    // Derivatives along vertex 0 -> 1 (e2 - e1), 0 -> 2 (e3 - e1) and the
    // height: the straight prism's triple product (P1-P0, P2-P0, P3-P0).
    struct control_vector {
        double d[3];
        int a[3];
        int t;
        double w;  // triangle multinomial and height binomial numerators
    };
    tri_index low[6], full[6];
    const int n_low = triangle_indices(K - 1, low);
    const int n_full = triangle_indices(K, full);
    control_vector d1[3 * (K + 1)], d2[3 * (K + 1)], dh[6 * K];
    int n1 = 0, n2 = 0, nh = 0;
    for (int b = 0; b < n_low; ++b)
        for (int t = 0; t <= K; ++t) {
            const int* a = low[b].a;
            const double w = factorial(K - 1) * multinomial_inverse(a) * binomial(K, t);
            // Both triangle derivatives start from the same control point, one step towards the
            // first index, and so share their index and weight.
            const double* base = net[a[0] + 1][a[1]][a[2]][t];
            control_vector& u = d1[n1++];
            difference(net[a[0]][a[1] + 1][a[2]][t], base, u.d);
            control_vector& v = d2[n2++];
            difference(net[a[0]][a[1]][a[2] + 1][t], base, v.d);
            for (int c = 0; c < 3; ++c) u.a[c] = v.a[c] = a[c];
            u.t = v.t = t;
            u.w = v.w = w;
        }
    for (int b = 0; b < n_full; ++b)
        for (int t = 0; t < K; ++t) {
            const int* a = full[b].a;
            control_vector& h = dh[nh++];
            difference(net[a[0]][a[1]][a[2]][t + 1], net[a[0]][a[1]][a[2]][t], h.d);
            for (int c = 0; c < 3; ++c) h.a[c] = a[c];
            h.t = t;
            h.w = factorial(K) * multinomial_inverse(a) * binomial(K - 1, t);
        }
    std::memset(coefficients, 0, sizeof(double) * 5 * 5 * 6);
    // The factorial belongs to the multinomial of the product's triangle degree, 1 + 1 + 2 = 4,
    // and is taken out of the inner loop. For K = 2 the scale is 8 / 24 = 1/3.
    const double scale = static_cast<double>(K) * K * K / factorial(3 * K - 2);
    for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j) {
            double uv[3];
            cross(d1[i].d, d2[j].d, uv);
            for (int l = 0; l < nh; ++l) {
                int s[3];
                for (int c = 0; c < 3; ++c) s[c] = d1[i].a[c] + d2[j].a[c] + dh[l].a[c];
                const int height = d1[i].t + d2[j].t + dh[l].t;
                // The triangle's product rule divides by the multinomial of the summed indices, so
                // their factorials appear as multipliers. The height uses the binomial of degree 2
                // + 2 + 1 = 5, as an axis of the hexahedron does.
                const double weight = d1[i].w * d2[j].w * dh[l].w * factorial(s[0]) *
                                      factorial(s[1]) * factorial(s[2]) /
                                      binomial(3 * K - 1, height);
                coefficients[s[0]][s[1]][height] += scale * weight * dot(uv, dh[l].d);
            }
        }
    return 90;
}

// An order other than 2 gives NaN, which compares false with any limit, so a caller has to test
// for it explicitly.
double hoelem_hex_jacobian_ratio(const double* coordinates, const int32_t* nodes, int32_t k) {
    double c[6][6][6];
    if (hoelem_hex_jacobian_coefficients(coordinates, nodes, k, c) == 0) return nan_value();
    return ratio_of(&c[0][0][0], 216);
}

double hoelem_pyramid_jacobian_ratio(const double* coordinates, const int32_t* nodes, int32_t k) {
    double c[6][6][4];
    if (hoelem_pyramid_jacobian_coefficients(coordinates, nodes, k, c) == 0) return nan_value();
    return ratio_of(&c[0][0][0], 144);
}

double hoelem_prism_jacobian_ratio(const double* coordinates, const int32_t* nodes, int32_t k) {
    double c[5][5][6];
    if (hoelem_prism_jacobian_coefficients(coordinates, nodes, k, c) == 0) return nan_value();
    // Only triangle indices with i1 + i2 <= 4 are coefficients.
    double values[90];
    int n = 0;
    for (int i1 = 0; i1 <= 3 * K - 2; ++i1)
        for (int i2 = 0; i1 + i2 <= 3 * K - 2; ++i2)
            for (int h = 0; h < 3 * K; ++h) values[n++] = c[i1][i2][h];
    return ratio_of(values, n);
}
