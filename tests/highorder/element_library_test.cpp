// Element library: node counts, local node order and lattice points of the
// seven kinds, straight evaluation, the sub-entity hash and node creation.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <tuple>

#include "highorder/ho_heap.h"
#include "highorder/hoelem.h"
#include "highorder/ho_test_support.h"
#include "support/alloc_sweep.h"

namespace {

using hotest::point;
using lattice = std::tuple<int, int, int>;

// Whether (i, j, l) lies in the kind's lattice region of order k.
bool in_region(int kind, int k, int i, int j, int l) {
    // Triangle and tetrahedron use different conventions: the triangle stores all three
    // barycentric coordinates, so they sum to exactly k, while the tetrahedron drops its fourth,
    // so the sum may run from 0 to k. A kind outside the seven matches no case and gets false.
    switch (kind) {
        case HOELEM_EDGE: return i >= 0 && i <= k && j == 0 && l == 0;
        case HOELEM_TRIANGLE: return i >= 0 && j >= 0 && l >= 0 && i + j + l == k;
        case HOELEM_QUADRILATERAL: return i >= 0 && i <= k && j >= 0 && j <= k && l == 0;
        case HOELEM_TETRAHEDRON: return i >= 0 && j >= 0 && l >= 0 && i + j + l <= k;
        // Layer l holds (k - l + 1) squared points, shrinking to the single apex at l = k. For k =
        // 2 that makes 9 + 4 + 1 = 14 points.
        case HOELEM_PYRAMID: return l >= 0 && l <= k && i >= 0 && j >= 0 && i <= k - l && j <= k - l;
        case HOELEM_PRISM: return i >= 0 && j >= 0 && i + j <= k && l >= 0 && l <= k;
        case HOELEM_HEXAHEDRON: return i >= 0 && i <= k && j >= 0 && j <= k && l >= 0 && l <= k;
    }
    return false;
}

// Counts the region by brute force, so the expected node counts don't lean on the library. The
// loops go one step past the range on both sides, where in_region must reject the points. For k =
// 2 this gives 10 for the tetrahedron, 18 for the prism and 27 for the hexahedron.
int region_size(int kind, int k) {
    int n = 0;
    for (int i = -1; i <= k + 1; ++i)
        for (int j = -1; j <= k + 1; ++j)
            for (int l = -1; l <= k + 1; ++l) n += in_region(kind, k, i, j, l);
    return n;
}

// Three checks work together here: the count equals the region's size, each reported point lies in
// the region, and no point comes twice. Where nothing is refused, local nodes and lattice points
// therefore match one to one.
TEST(ElementLibrary, EveryLatticePointOnceForOrdersOneToFour) {
    for (int kind = 1; kind <= 7; ++kind) {
        for (int k = 1; k <= 4; ++k) {
            const int n = hoelem_node_count(kind, k);
            EXPECT_EQ(n, region_size(kind, k)) << "kind " << kind << " order " << k;
            std::set<lattice> seen;
            int refused = 0;
            for (int index = 0; index < n; ++index) {
                // The value -9 lies outside each kind's region, so a call that accepts the index
                // but leaves an output unwritten fails the in_region check below.
                int i = -9, j = -9, l = -9;
                const int carrier = hoelem_node_lattice(kind, k, index, &i, &j, &l);
                // A negative result means the node has no lattice point. It is only counted here;
                // whether that many refusals are right is settled after the loop.
                if (carrier < 0) {
                    ++refused;
                    continue;
                }
                EXPECT_TRUE(in_region(kind, k, i, j, l)) << kind << " " << k << " " << index;
                EXPECT_TRUE(seen.insert({i, j, l}).second) << "twice: kind " << kind << " index " << index;
                // Sub-entity kinds follow the local node order.
                const int v = hoelem_vertex_count(kind);
                // Each edge carries k - 1 inner nodes, and these follow the vertices. A hexahedron
                // of order 3 has its edge nodes at 8 to 31, since 8 + 2 * 12 = 32, and its face
                // nodes from there up to the volume start at 56.
                const int edges_end = v + (k - 1) * hoelem_numbering(kind)->edge_count;
                const int volume_start = hoelem_volume_node_index(kind, k, 0);
                // The carrier tells what the node sits on: 0 a vertex, 1 an edge, 2 a triangle, 3
                // a quadrilateral, 4 a tetrahedron's interior, 7 a hexahedron's. Pyramid and prism
                // interior nodes never get this far, because they were refused above.
                if (index < v) EXPECT_EQ(carrier, 0);
                else if (index < edges_end) EXPECT_EQ(carrier, 1);
                else if (index < volume_start) EXPECT_TRUE(carrier == 2 || carrier == 3);
                else EXPECT_EQ(carrier, kind == HOELEM_TETRAHEDRON ? 4 : 7);
            }
            // Only the pyramid and prism interiors have no lattice point.
            const bool partial = kind == HOELEM_PYRAMID || kind == HOELEM_PRISM;
            // The refused nodes still belong to hoelem_node_count, so the size check holds even
            // though their points are missing from the set. A prism of order 3, for example, has
            // 40 nodes, of which 2 are refused.
            EXPECT_EQ(refused, partial ? hoelem_volume_node_count(kind, k) : 0) << kind << " " << k;
            // Orders stop at 4, so 5 is no valid lattice coordinate and an output written by
            // either refused call would show. The indices tried are the two nearest misses, -1 and
            // n.
            int i = 5, j = 5, l = 5;
            EXPECT_EQ(hoelem_node_lattice(kind, k, -1, &i, &j, &l), -1);
            EXPECT_EQ(hoelem_node_lattice(kind, k, n, &i, &j, &l), -1);
            EXPECT_EQ(std::make_tuple(i, j, l), std::make_tuple(5, 5, 5)) << "written on refusal";
        }
    }
    int i = 0, j = 0, l = 0;
    EXPECT_EQ(hoelem_node_lattice(0, 2, 0, &i, &j, &l), -1);
    EXPECT_EQ(hoelem_node_lattice(8, 2, 0, &i, &j, &l), -1);
    EXPECT_EQ(hoelem_node_count(0, 2), 0);
    EXPECT_EQ(hoelem_node_count(8, 2), 0);
}

// Pins the order-2 node order with literal tables. A point's position in its row is its local
// index: vertices, then edge nodes, face nodes and the interior node. Edge order need not run
// round a face: hexahedron node 8 lies between vertices 0 and 1, but node 9 between 3 and 2.
TEST(ElementLibrary, OrderTwoLocalNodesAndTheirLatticePoints) {
    struct row {
        int kind;
        std::vector<lattice> points;  // every local node, vertices first
    };
    const std::vector<row> rows = {
        {HOELEM_EDGE, {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}}},
        {HOELEM_TRIANGLE, {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}}},
        {HOELEM_QUADRILATERAL,
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}, {1, 1, 0}}},
        {HOELEM_TETRAHEDRON,
         {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 0, 0}, {0, 1, 0},
          {0, 0, 1}}},
        {HOELEM_PYRAMID,
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 2}, {1, 0, 0}, {1, 2, 0}, {0, 1, 0}, {2, 1, 0},
          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {1, 1, 0}}},
        {HOELEM_PRISM,
         {{2, 0, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 2}, {0, 2, 2}, {0, 0, 2}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0},
          {1, 1, 2}, {0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {0, 2, 1}, {0, 0, 1}, {1, 1, 1}, {0, 1, 1}, {1, 0, 1}}},
        {HOELEM_HEXAHEDRON,
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}, {1, 0, 0},
          {1, 2, 0}, {1, 2, 2}, {1, 0, 2}, {0, 1, 0}, {0, 1, 2}, {2, 1, 2}, {2, 1, 0}, {0, 0, 1}, {2, 0, 1},
          {2, 2, 1}, {0, 2, 1}, {0, 1, 1}, {2, 1, 1}, {1, 0, 1}, {1, 2, 1}, {1, 1, 0}, {1, 1, 2}, {1, 1, 1}}},
    };
    for (const row& r : rows) {
        // This has to stop the test on a mismatch, because the loop below takes its indices from
        // the table and would otherwise ask for nodes the kind lacks or leave some unchecked.
        ASSERT_EQ(hoelem_node_count(r.kind, 2), static_cast<int>(r.points.size())) << r.kind;
        for (size_t index = 0; index < r.points.size(); ++index) {
            int i = 0, j = 0, l = 0;
            // No node is refused at order 2, as pyramid and prism interiors have their first nodes
            // at order 3.
            EXPECT_GE(hoelem_node_lattice(r.kind, 2, static_cast<int>(index), &i, &j, &l), 0);
            EXPECT_EQ(std::make_tuple(i, j, l), r.points[index]) << "kind " << r.kind << " node " << index;
        }
    }
}

TEST(ElementLibrary, HexahedronFaceAndInteriorNodesAboveOrderTwo) {
    // Face f's m-th node: k V(A) + (p + 1)(V(C) - V(A)) + (q + 1)(V(B) - V(A)),
    // with (C, B) the face's positions (3, 1) for faces 0, 3, 4, else (1, 3).
    const int unit[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // The first vertex of a face is the anchor A and positions 1 and 3 are its neighbours. The
    // third entry, diagonally opposite, never enters the formula.
    const int faces[6][4] = {{0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4},
                             {3, 7, 6, 2}, {0, 3, 2, 1}, {4, 5, 6, 7}};
    // Order 2 could not tell the two directions apart: a face then has one node, with p = q = 0,
    // and swapping B and C gives the same point. From order 3 on, nodes 1 and 2 of a face would
    // trade places.
    for (int k = 3; k <= 4; ++k) {
        for (int f = 0; f < 6; ++f) {
            const bool swapped = f == 0 || f == 3 || f == 4;
            const int* a = unit[faces[f][0]];
            const int* c = unit[faces[f][swapped ? 3 : 1]];
            const int* b = unit[faces[f][swapped ? 1 : 3]];
            for (int m = 0; m < (k - 1) * (k - 1); ++m) {
                // The p direction, towards C, runs fastest. With k = 3, face 1 and m = 1, p is 1
                // and q is 0; A = (1,0,0), C = (1,1,0) and B = (1,0,1), so the point is 3A + 2(C -
                // A) + (B - A) = (3, 2, 1).
                const int p = m % (k - 1), q = m / (k - 1);
                int want[3];
                for (int d = 0; d < 3; ++d) want[d] = k * a[d] + (p + 1) * (c[d] - a[d]) + (q + 1) * (b[d] - a[d]);
                int i = 0, j = 0, l = 0;
                EXPECT_EQ(hoelem_node_lattice(HOELEM_HEXAHEDRON, k, hoelem_face_node_index(HOELEM_HEXAHEDRON, k, f, m), &i, &j, &l), 3);
                EXPECT_EQ(std::make_tuple(i, j, l), std::make_tuple(want[0], want[1], want[2]))
                    << "order " << k << " face " << f << " node " << m;
            }
        }
        // Interior nodes run through i first, then j, then l, each from 1 to k - 1. For k = 4 and
        // m = 14 the point is (3, 2, 2).
        for (int m = 0; m < (k - 1) * (k - 1) * (k - 1); ++m) {
            int i = 0, j = 0, l = 0;
            EXPECT_EQ(hoelem_node_lattice(HOELEM_HEXAHEDRON, k, hoelem_volume_node_index(HOELEM_HEXAHEDRON, k, m), &i, &j, &l), 7);
            EXPECT_EQ(std::make_tuple(i, j, l),
                      std::make_tuple(m % (k - 1) + 1, (m / (k - 1)) % (k - 1) + 1, m / ((k - 1) * (k - 1)) + 1));
        }
    }
    // Triangle interior rows and quadrilateral interior, order 4.
    const std::vector<lattice> triangle = {{2, 1, 1}, {1, 2, 1}, {1, 1, 2}};
    // Index 12 is the first interior node: 3 vertices and 3 edges of 3 nodes come before it. The
    // expected coordinates add up to 4, the order, as barycentric ones must.
    for (int m = 0; m < 3; ++m) {
        int i = 0, j = 0, l = 0;
        EXPECT_EQ(hoelem_node_lattice(HOELEM_TRIANGLE, 4, 12 + m, &i, &j, &l), 2);
        EXPECT_EQ(std::make_tuple(i, j, l), triangle[m]);
    }
    // Here 4 vertices and 4 edges of 3 nodes come first, which gives 16. Node m = 5 is expected at
    // (3, 2, 0).
    for (int m = 0; m < 9; ++m) {
        int i = 0, j = 0, l = 0;
        EXPECT_EQ(hoelem_node_lattice(HOELEM_QUADRILATERAL, 4, 16 + m, &i, &j, &l), 3);
        EXPECT_EQ(std::make_tuple(i, j, l), std::make_tuple(m % 3 + 1, m / 3 + 1, 0));
    }
}

TEST(ElementLibrary, LocalIndexFunctions) {
    // Edge nodes start after the 8 vertices, with k - 1 = 2 on each edge, so edge 2, node 1 is 8 +
    // 2 * 2 + 1 = 13.
    EXPECT_EQ(hoelem_edge_node_index(HOELEM_HEXAHEDRON, 3, 2, 1), 13);
    // Positions along an edge are not in geometric order: 0 and 1 are its two end vertices, and
    // the inner nodes start at position 2. That is why position 2 gives 8 + 1 = 9 here, and
    // position 3 on the tetrahedron's edge 5 gives its second inner node.
    EXPECT_EQ(hoelem_edge_position_index(HOELEM_HEXAHEDRON, 2, 1, 0), 3);  // edge (3,2)
    EXPECT_EQ(hoelem_edge_position_index(HOELEM_HEXAHEDRON, 2, 1, 1), 2);
    EXPECT_EQ(hoelem_edge_position_index(HOELEM_HEXAHEDRON, 2, 1, 2), 9);
    EXPECT_EQ(hoelem_edge_position_index(HOELEM_TETRAHEDRON, 3, 5, 3), 4 + 10 + 1);
    // The count depends on the shape of the face: a triangle has no inner node until order 3,
    // while a quadrilateral has (k - 1) squared. Prism face 0 is a triangle and face 2 a
    // quadrilateral; face 4 of the pyramid is its base.
    EXPECT_EQ(hoelem_face_node_count(HOELEM_PRISM, 2, 0), 0);
    EXPECT_EQ(hoelem_face_node_count(HOELEM_PRISM, 3, 0), 1);
    EXPECT_EQ(hoelem_face_node_count(HOELEM_PRISM, 3, 2), 4);
    EXPECT_EQ(hoelem_face_node_count(HOELEM_PYRAMID, 2, 4), 1);
    EXPECT_EQ(hoelem_face_node_index(HOELEM_HEXAHEDRON, 3, 1, 0), 8 + 24 + 4);
    // Faces without nodes take up no indices. The pyramid's four triangles add nothing at order 2,
    // so its base node follows directly on 5 vertices and 8 edge nodes. In the prism, face 2 takes
    // 15 and face 3 therefore 16.
    EXPECT_EQ(hoelem_face_node_index(HOELEM_PYRAMID, 2, 4, 0), 13);
    EXPECT_EQ(hoelem_face_node_index(HOELEM_PRISM, 2, 3, 0), 16);
    EXPECT_EQ(hoelem_volume_node_index(HOELEM_HEXAHEDRON, 2, 0), 26);
    EXPECT_EQ(hoelem_volume_node_index(HOELEM_HEXAHEDRON, 3, 0), 56);
    EXPECT_EQ(hoelem_volume_node_index(HOELEM_TETRAHEDRON, 4, 0), 4 + 18 + 12);
    struct volume_row {
        int kind, k, count;
    };
    // The triangle's count is 0 even at order 4, because its interior nodes are numbered as face
    // nodes. The prism's 2 at order 3 are one inner triangle point on each of two inner layers.
    for (const volume_row& r : std::vector<volume_row>{{HOELEM_TRIANGLE, 4, 0}, {HOELEM_TETRAHEDRON, 3, 0},
                                                       {HOELEM_TETRAHEDRON, 4, 1}, {HOELEM_PYRAMID, 2, 0},
                                                       {HOELEM_PYRAMID, 3, 1}, {HOELEM_PYRAMID, 4, 5},
                                                       {HOELEM_PRISM, 3, 2}, {HOELEM_HEXAHEDRON, 4, 27}})
        EXPECT_EQ(hoelem_volume_node_count(r.kind, r.k), r.count) << r.kind << " " << r.k;
    EXPECT_EQ(hoelem_factorial(5), 120);
    EXPECT_EQ(hoelem_factorial(1), 1);
    EXPECT_EQ(hoelem_factorial(0), 1);
    // Arguments below 1 give the empty product, 1, and not an error.
    EXPECT_EQ(hoelem_factorial(-3), 1);
}

// The box measures 4 by 2 by 6, so mixed-up axes change the result. For the pyramid, the apex,
// node 7, has weight 0.5 and adds (2, 1, 3); the base adds 0.25 * 4 and 0.25 * 2, which makes (3,
// 1.5, 3).
TEST(ElementLibrary, StraightMapsOfEveryKind) {
    // Coordinates of nodes 1..8 (entry 0 unused).
    const double xyz[27] = {0, 0, 0, 0, 0, 0, 4, 0, 0, 4, 2, 0, 0, 2, 0, 0, 0, 6, 4, 0, 6, 4, 2, 6, 0, 2, 6};
    const int32_t cube[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct row {
        int kind;
        double param[4];
        std::vector<int32_t> vertices;
        point want;
        double last;  // the parameter the map writes back, when it writes one
    };
    const std::vector<row> rows = {
        {HOELEM_EDGE, {0.25, 0, 0, 0}, {1, 2}, {1, 0, 0}, 0},
        {HOELEM_TRIANGLE, {0.5, 0.25, 0, 0}, {2, 3, 1}, {3, 0.5, 0}, 0.25},
        {HOELEM_QUADRILATERAL, {0.5, 0.5, 0, 0}, {1, 2, 3, 4}, {2, 1, 0}, 0},
        {HOELEM_TETRAHEDRON, {0.25, 0.25, 0.25, 0}, {2, 4, 5, 1}, {1, 0.5, 1.5}, 0.25},
        {HOELEM_PYRAMID, {0.25, 0.25, 0.5, 0}, {1, 2, 3, 4, 7}, {3, 1.5, 3}, 0},
        {HOELEM_PRISM, {0.5, 0.5, 0.5, 0}, {1, 2, 3, 5, 6, 7}, {2, 0, 3}, 0},
        {HOELEM_HEXAHEDRON, {0.25, 0.5, 0.75, 0}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 4.5}, 0},
    };
    // The row is copied because the map may write into param, and rows is const.
    for (row r : rows) {
        double out[3] = {-1, -1, -1};
        hoelem_eval_position(r.kind, r.param, xyz, r.vertices.data(), out);
        // Exact comparison works because the parameters are multiples of 1/4 and the coordinates
        // small integers, so no step needs rounding.
        EXPECT_EQ((point{out[0], out[1], out[2]}), r.want) << "kind " << r.kind;
        // The caller gives two barycentric parameters and the map stores the third, 1 - 0.5 - 0.25
        // = 0.25. The tetrahedron does the same with its fourth.
        if (r.kind == HOELEM_TRIANGLE) {
            EXPECT_EQ(r.param[2], r.last);
        }
        if (r.kind == HOELEM_TETRAHEDRON) {
            EXPECT_EQ(r.param[3], r.last);
        }
    }
    double param[4] = {0.5, 0.5, 0.5, 0};
    double out[3] = {-1, -2, -3};
    // Kinds on either side of the valid range must leave the output alone; both calls share it, so
    // one check afterwards covers the two.
    hoelem_eval_position(0, param, xyz, cube, out);
    hoelem_eval_position(9, param, xyz, cube, out);
    EXPECT_EQ((point{out[0], out[1], out[2]}), (point{-1, -2, -3}));
}

TEST(ElementLibrary, OneHexahedronNumberedInTableOrder) {
    hoelem_mesh* m = hotest::make_record(hotest::one_hexahedron());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(hoelem_create_nodes(m, 2), 0);
    EXPECT_EQ(m->order, 2);
    EXPECT_EQ(m->vertex_count_p1, 8);
    ASSERT_EQ(m->node_count, 27);
    EXPECT_EQ(m->nodes_per_element[HOELEM_HEXAHEDRON], 27);
    const auto& p = hotest::kUnitCube;
    const std::vector<point> want = {
        hotest::centre(p, {0, 1}), hotest::centre(p, {3, 2}), hotest::centre(p, {7, 6}),
        hotest::centre(p, {4, 5}), hotest::centre(p, {0, 3}), hotest::centre(p, {4, 7}),
        hotest::centre(p, {5, 6}), hotest::centre(p, {1, 2}), hotest::centre(p, {0, 4}),
        hotest::centre(p, {1, 5}), hotest::centre(p, {2, 6}), hotest::centre(p, {3, 7}),
        hotest::centre(p, {0, 4, 7, 3}), hotest::centre(p, {1, 2, 6, 5}), hotest::centre(p, {0, 1, 5, 4}),
        hotest::centre(p, {3, 7, 6, 2}), hotest::centre(p, {0, 3, 2, 1}), hotest::centre(p, {4, 5, 6, 7}),
        {0.5, 0.5, 0.5}};
    const int32_t* row = hoelem_element_nodes(m, HOELEM_HEXAHEDRON, 1);
    // Since the mesh has a single element, no node is shared, and creation order shows up directly
    // as node numbers: local node i becomes i + 1.
    for (int i = 0; i < 27; ++i) EXPECT_EQ(row[i], i + 1) << "local node " << i;
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(hotest::node_point(m, n), p[n - 1]);
        EXPECT_EQ(m->node_refs[n], 100 + n);
    }
    for (int n = 9; n <= 27; ++n) {
        EXPECT_EQ(hotest::node_point(m, n), want[n - 9]) << "node " << n;
        // The ref of a created node tells what it was created on: 1 for edges (nodes 9 to 20), 2
        // for faces (21 to 26) and 3 for the interior (27).
        EXPECT_EQ(m->node_refs[n], n <= 20 ? 1 : n <= 26 ? 2 : 3) << "node " << n;
    }
    EXPECT_EQ(m->refs_by_kind[HOELEM_HEXAHEDRON][1], 7);
    hoelem_mesh_free(m);
}

// Pairs of local nodes that must be the same node after creation.
struct shared_node {
    // Elements count from 1 within their kind, while local indices count from 0 along the
    // element's node row.
    int kind_a, element_a, local_a, kind_b, element_b, local_b;
};

struct sharing_case {
    const char* name;
    hotest::linear_mesh mesh;
    int order;
    int node_count;
    std::vector<shared_node> same;
    bool straight = true;  // every node at its own element's straight point
    std::vector<std::array<int, 4>> exact = {};  // kind, element, local index, node number
};

// The added points become nodes 9 to 12 and extend the unit cube along x, so a second cube can
// reuse nodes 2, 3, 6 and 7 as its near face.
std::vector<point> two_cubes() {
    std::vector<point> p = hotest::kUnitCube;
    for (point q : {point{2, 0, 0}, point{2, 1, 0}, point{2, 0, 1}, point{2, 1, 1}}) p.push_back(q);
    return p;
}

// Each node total is written as vertices plus distinct sub-entities, and vertices count even when
// no element uses them. Two tetrahedra with a common edge give 6 + 11, as 6 + 6 - 1 = 11. In the
// edge element case that element creates node 7; the tetrahedron's first edge then gets 8, its
// second reuses 7 and its last gets 12.
TEST(ElementLibrary, SubEntitiesSharedBetweenElements) {
    const std::vector<point> tets = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, -1}, {1, 1, 1}};
    const std::vector<sharing_case> cases = {
        // Edge {1, 2}: (0,1) of both tetrahedra, run 1->2 and 2->1.
        {"tetrahedra sharing an edge backwards", {tets, {}, {{HOELEM_TETRAHEDRON, {1, 2, 3, 4, 2, 1, 5, 6}}}},
         2, 6 + 11, {{HOELEM_TETRAHEDRON, 1, 4, HOELEM_TETRAHEDRON, 2, 4}}},
        // At order 3 the two nodes of the edge swap: nearest-node matching.
        {"order 3: the shared edge's nodes matched by position",
         {tets, {}, {{HOELEM_TETRAHEDRON, {1, 2, 3, 4, 2, 1, 5, 6}}}}, 3, 6 + 22 + 8,
         {{HOELEM_TETRAHEDRON, 1, 4, HOELEM_TETRAHEDRON, 2, 5},
          {HOELEM_TETRAHEDRON, 1, 5, HOELEM_TETRAHEDRON, 2, 4}}},
        // Hexahedron 2's face 0 (0,4,7,3) is hexahedron 1's face 1 (1,2,6,5).
        {"hexahedra sharing a face",
         {two_cubes(), {}, {{HOELEM_HEXAHEDRON, {1, 2, 3, 4, 5, 6, 7, 8, 2, 9, 10, 3, 6, 11, 12, 7}}}}, 2,
         12 + 20 + 11 + 2, {{HOELEM_HEXAHEDRON, 1, 21, HOELEM_HEXAHEDRON, 2, 20},
                            {HOELEM_HEXAHEDRON, 1, 15, HOELEM_HEXAHEDRON, 2, 12}}},
        // The edge element's midpoint comes first and the tetrahedron's edge
        // (1,2) takes it.
        {"edge element on a tetrahedron edge",
         {tets, {}, {{HOELEM_EDGE, {3, 2}}, {HOELEM_TETRAHEDRON, {1, 2, 3, 4}}}}, 2, 6 + 6,
         {{HOELEM_EDGE, 1, 2, HOELEM_TETRAHEDRON, 1, 5}}, true,
         {{HOELEM_EDGE, 1, 2, 7}, {HOELEM_TETRAHEDRON, 1, 4, 8}, {HOELEM_TETRAHEDRON, 1, 9, 12}}},
        // Triangles get edge nodes only at order 2.
        {"triangle", {tets, {}, {{HOELEM_TRIANGLE, {1, 2, 3}}}}, 2, 6 + 3, {}},
        // A quadrilateral face shared by a pyramid and a prism.
        {"pyramid base on a prism face",
         {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0.5, -1, 0.5}, {0, 1, 0}, {0, 1, 1}}, {},
          {{HOELEM_PYRAMID, {1, 2, 3, 4, 5}}, {HOELEM_PRISM, {1, 2, 6, 4, 3, 7}}}},
         2, 7 + 8 + 9 - 4 + 1 + 3 - 1, {{HOELEM_PYRAMID, 1, 13, HOELEM_PRISM, 1, 15}}},
        // Same smallest vertex, smaller neighbour and opposite vertex: one key.
        {"quadrilaterals with one key",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}}, {}, {{HOELEM_QUADRILATERAL, {1, 2, 3, 4, 1, 2, 3, 5}}}},
         2, 5 + 6 + 1, {{HOELEM_QUADRILATERAL, 1, 8, HOELEM_QUADRILATERAL, 2, 8}}, false},
    };
    for (const sharing_case& c : cases) {
        SCOPED_TRACE(c.name);
        hoelem_mesh* m = hotest::make_record(c.mesh);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(hoelem_create_nodes(m, c.order), 0);
        EXPECT_EQ(m->node_count, c.node_count);
        for (const shared_node& s : c.same) {
            EXPECT_EQ(hoelem_element_nodes(m, s.kind_a, s.element_a)[s.local_a],
                      hoelem_element_nodes(m, s.kind_b, s.element_b)[s.local_b])
                << s.kind_a << "/" << s.local_a << " vs " << s.kind_b << "/" << s.local_b;
        }
        for (const auto& x : c.exact)
            EXPECT_EQ(hoelem_element_nodes(m, x[0], x[1])[x[2]], x[3]) << x[0] << "/" << x[2];
        // Every node of every element sits at the straight point of its
        // lattice position, whoever created it.
        for (const hotest::element_block& b : c.mesh.blocks) {
            // The two quadrilaterals with one key share the centre node made for the first, at
            // (0.5, 0.5, 0), whereas the straight centre of the second is (0.5, 0.75, 0). A
            // position check would fail there by design.
            if (!c.straight) break;
            const int n = hoelem_node_count(b.kind, c.order);
            for (int e = 1; e <= m->count_by_kind[b.kind]; ++e) {
                const int32_t* row = hoelem_element_nodes(m, b.kind, e);
                for (int i = hoelem_vertex_count(b.kind); i < n; ++i) {
                    int a = 0, bb = 0, l = 0;
                    if (hoelem_node_lattice(b.kind, c.order, i, &a, &bb, &l) < 0) continue;
                    // Lattice coordinates divided by the order are the map's parameters. The last
                    // entry can stay 0, since the tetrahedron map fills in its fourth parameter
                    // itself.
                    double param[4] = {double(a) / c.order, double(bb) / c.order, double(l) / c.order, 0};
                    double want[3] = {0, 0, 0};
                    // The element's node row doubles as the vertex list because the vertices come
                    // first in it.
                    hoelem_eval_position(b.kind, param, m->coordinates, row, want);
                    const point got = hotest::node_point(m, row[i]);
                    // A tolerance is needed because order 3 brings in thirds, which have no exact
                    // binary form.
                    for (int d = 0; d < 3; ++d) EXPECT_NEAR(got[d], want[d], 1e-15) << b.kind << " " << e << " " << i;
                }
            }
        }
        hoelem_mesh_free(m);
    }
}

TEST(ElementLibrary, VerticesWithoutElementsGetNoNodes) {
    hoelem_mesh* m = hoelem_mesh_new(3, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(hoelem_create_nodes(m, 2), 0);
    EXPECT_EQ(m->order, 2);
    EXPECT_EQ(m->node_count, 3);
    hoelem_mesh_free(m);
    // A record without vertices is refused, even when elements are asked for.
    EXPECT_EQ(hoelem_mesh_new(0, 1, 0, 0, 0, 0, 0, 0), nullptr);
    // A vertex list past the 32-bit range is refused before any allocation.
    EXPECT_EQ(hoelem_mesh_new(10, 0, 0, 0, 0, 0, 0, 300000000u), nullptr);
    hoelem_mesh_free(nullptr);
}

// hoelem_node_alloc returns the first number of the reserved block, or 0 on refusal; node numbers
// start at 1, so 0 is free for that. Asking for no nodes returns the next number and changes
// nothing. Capacity starts at the 3 vertices and doubles as needed: the 4th node takes it to 6,
// the 9th to 12.
TEST(ElementLibrary, NodeReservationGrowsByDoublingAndStopsAtTheIntRange) {
    hoelem_mesh* m = hoelem_mesh_new(3, 1, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->node_capacity, 3);
    EXPECT_EQ(hoelem_node_alloc(m, 0), 4);
    EXPECT_EQ(m->node_count, 3);
    EXPECT_EQ(hoelem_node_alloc(m, 1), 4);
    EXPECT_EQ(m->node_capacity, 6);
    EXPECT_EQ(hoelem_node_alloc(m, 5), 5);
    EXPECT_EQ(m->node_count, 9);
    EXPECT_EQ(m->node_capacity, 12);
    m->coordinates[3 * 9 + 2] = 1.5;  // the last node is writable
    // Node numbers past INT32_MAX are refused, without growing.
    const int32_t kept = m->node_count;
    // Faking the count reaches the limit without allocating billions of nodes. Two more would end
    // at INT32_MAX + 1.
    m->node_count = INT32_MAX - 1;
    EXPECT_EQ(hoelem_node_alloc(m, 2), 0);
    EXPECT_EQ(m->node_count, INT32_MAX - 1);
    EXPECT_EQ(m->node_capacity, 12);
    // The real count goes back before the record is freed, so that it again agrees with the
    // arrays.
    m->node_count = kept;
    hoelem_mesh_free(m);
}

// A hash of the given sizes over a one-vertex record that grows as nodes
// are reserved.
struct small_hash {
    // The hash keeps raw pointers into the two vectors, so they must be declared before it and
    // never resized. Use the struct in place: a copy would own the same mesh, and its hash would
    // point into the original's vectors.
    small_hash(size_t primary_size, size_t overflow_size)
        : mesh(hoelem_mesh_new(1, 0, 0, 0, 0, 0, 0, 0)), primary(primary_size), overflow(overflow_size),
          hash{primary_size, overflow_size, 0, primary.data(), overflow.data()} {}
    ~small_hash() { hoelem_mesh_free(mesh); }
    // Returns the first new node's number when the key is new, the stored number negated when it
    // was already there, and 0 on failure. Here k is the order and n the number of vertices.
    int32_t insert(int32_t k, int32_t n, const int32_t* vertices) {
        return hoelem_subentity_hash_insert(&hash, mesh, k, n, vertices);
    }
    hoelem_mesh* mesh;
    std::vector<hoelem_subentity_bucket> primary, overflow;
    hoelem_subentity_hash hash;
};

TEST(ElementLibrary, SubEntityHashKeysSlotsAndOverflow) {
    small_hash h(7, 1);
    auto& primary = h.primary;
    // 3a + 5b wraps in 32 bits: the slot is that wrapped sum taken as signed.
    const int32_t big[2] = {2147483600, 2147483000};
    const int32_t first = h.insert(2, 2, big);
    // The record holds one vertex, so the first node created for the edge is number 2.
    EXPECT_EQ(first, 2);
    const int32_t wrapped = static_cast<int32_t>(3u * 2147483000u + 5u * 2147483600u);
    // The wrapped sum is -2184. Widened with its sign and then taken modulo 7 it gives slot 2;
    // widening it as unsigned would give slot 4, so the order of the casts matters.
    const uint64_t slot = static_cast<uint64_t>(static_cast<int64_t>(wrapped)) % 7;
    EXPECT_EQ(primary[slot].key0, 2147483000u);
    EXPECT_EQ(primary[slot].key1, 2147483600u);
    EXPECT_EQ(primary[slot].key2, 0u);
    const int32_t reversed[2] = {2147483000, 2147483600};
    EXPECT_EQ(h.insert(2, 2, reversed), -first);
    // Triangle keys sort; quadrilateral keys keep the smallest vertex, its
    // smaller neighbour and the vertex opposite.
    const int32_t tri[3] = {9, 4, 6};
    const int32_t tri_again[3] = {6, 9, 4};
    const int32_t t = h.insert(3, 3, tri);
    EXPECT_GT(t, 0);
    EXPECT_EQ(h.insert(3, 3, tri_again), -t);
    // Same slot as (1,2,3) would need an overflow bucket; the one is used up.
    h.hash.overflow_used = 1;
    testing::internal::CaptureStdout();
    const int32_t quad[4] = {8, 3, 20, 5};  // key (3, 8, 5)
    int32_t result = 1;
    // Each shift makes a new key, (3, 8 + shift, 5). With no overflow bucket left, the edge
    // already stored and seven more keys cannot fit into seven primary buckets, so one of the
    // inserts must return 0, and the loop stops there.
    for (int shift = 0; shift < 7 && result != 0; ++shift) {
        const int32_t q[4] = {quad[0] + shift, quad[1], quad[2], quad[3]};
        result = h.insert(2, 4, q);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "The collision table ran out of buckets\n");
    const int32_t five[5] = {1, 2, 3, 4, 5};
    // Only sub-entities of two, three or four vertices are inserted in these tests; five must be
    // refused.
    EXPECT_EQ(h.insert(2, 5, five), 0);
}

TEST(ElementLibrary, QuadrilateralKeyLeavesOutTheLargerNeighbour) {
    // With a single primary bucket the key is certain to land at index 0, so it can be read
    // without working out the slot.
    small_hash h(1, 4);
    auto& primary = h.primary;
    const int32_t quad[4] = {8, 3, 20, 5};
    ASSERT_GT(h.insert(2, 4, quad), 0);
    EXPECT_EQ(primary[0].key0, 3u);
    EXPECT_EQ(primary[0].key1, 8u);
    EXPECT_EQ(primary[0].key2, 5u);
    // The same face seen from another start and direction.
    const int32_t turned[4] = {5, 20, 3, 8};
    // Starting from 3, the neighbours are now 20 and 8 and the opposite vertex is still 5, so the
    // key is again (3, 8, 5) and the negative result reports a match.
    EXPECT_LT(h.insert(2, 4, turned), 0);
}

qtest::allocator_hooks shim_hooks() {
    return {ho_heap_fail_at, ho_heap_failure_triggered, ho_heap_live_blocks};
}

// The elements overlap on purpose, so failures can also strike while sub-entities are being
// shared. The edge and the quadrilateral lie on the hexahedron's base, and the pyramid stands on
// its top.
TEST(ElementLibrary, AllocationFailuresLeaveNothingBehind) {
    const hotest::linear_mesh mesh = {
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0.5, 0.5, 2}},
        {},
        {{HOELEM_EDGE, {1, 2}},
         {HOELEM_QUADRILATERAL, {1, 2, 3, 4}},
         {HOELEM_PYRAMID, {5, 6, 7, 8, 9}},
         {HOELEM_HEXAHEDRON, {1, 2, 3, 4, 5, 6, 7, 8}}}};
    for (bool persistent : {false, true}) {
        qtest::alloc_failure_sweep_on(
            shim_hooks(),
            [&] {
                hoelem_mesh* m = hotest::make_record(mesh);
                // With no record there is nothing to release, so the step just reports failure to
                // the sweep.
                if (!m) return false;
                const bool ok = hoelem_create_nodes(m, 2) == 0;
                if (ok) {
                    // Beyond the 9 vertices there are 16 edges, 12 of the hexahedron and 4 rising
                    // to the apex, then 6 quadrilateral faces and 1 interior node. The count is
                    // checked only when creation succeeded.
                    EXPECT_EQ(m->node_count, 9 + 16 + 6 + 1);
                }
                // The record is released whether or not node creation succeeded: a failed
                // hoelem_create_nodes leaves it with the caller.
                hoelem_mesh_free(m);
                return ok;
            },
            persistent);
    }
}

}  // namespace
