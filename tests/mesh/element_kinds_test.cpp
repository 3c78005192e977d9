// Facts of the element kinds that readers, writers and mesh operations share.
#include <gtest/gtest.h>

#include "mesh/element_kinds.h"

namespace {

TEST(ElementKinds, CodesAndCountsOfEveryKind) {
    using quorvane::element_kind;
    struct row {
        element_kind kind;
        int vertices, edges, faces, code;
    };
    const row rows[] = {
        {element_kind::edge, 2, 1, 0, 1001},        {element_kind::triangle, 3, 3, 1, 2003},
        {element_kind::quadrangle, 4, 4, 1, 3005},  {element_kind::tetrahedron, 4, 6, 4, 4006},
        {element_kind::hexahedron, 8, 12, 6, 5019}, {element_kind::prism, 6, 9, 5, 6012},
        {element_kind::pyramid, 5, 8, 5, 7009},
    };
    for (const row& r : rows) {
        EXPECT_EQ(quorvane::element_vertex_count(r.kind), r.vertices);
        EXPECT_EQ(quorvane::element_edge_count(r.kind), r.edges);
        EXPECT_EQ(quorvane::element_face_count(r.kind), r.faces);
        EXPECT_EQ(quorvane::element_extra_code(r.kind), r.code);
        // The code must lead back to its kind: the digit taken from it equals the enumerator's
        // integer value, so neither numbering can change without the other.
        EXPECT_EQ(quorvane::extra_code_kind_digit(r.code), static_cast<int>(r.kind));
        // Euler for the closed volume kinds: V - E + F = 2.
        if (r.faces > 1) {
            // The faces > 1 test leaves out the edge, which has no face, and the flat kinds, which
            // have one. A prism gives 6 - 9 + 5 = 2.
            EXPECT_EQ(r.vertices - r.edges + r.faces, 2);
        }
    }
}

}  // namespace

namespace {

TEST(ElementKinds, ConversionNumberingFacesFollowTheirEdges) {
    using quorvane::element_local_numbering;
    // The order here fixes the order of the two count arrays below, and it differs from the rows
    // of the test above: pyramid comes before prism, and the hexahedron is last.
    const element_local_numbering* tables[] = {
        &quorvane::conversion_numbering_edge,        &quorvane::conversion_numbering_triangle,
        &quorvane::conversion_numbering_quadrangle,  &quorvane::conversion_numbering_tetrahedron,
        &quorvane::conversion_numbering_pyramid,     &quorvane::conversion_numbering_prism,
        &quorvane::conversion_numbering_hexahedron,
    };
    const int vertices[] = {2, 3, 4, 4, 5, 6, 8};
    const int edges[] = {1, 3, 4, 6, 8, 9, 12};
    for (int t = 0; t < 7; ++t) {
        const element_local_numbering& n = *tables[t];
        // Adds the table's position to the failures below, which otherwise would not tell which
        // kind is wrong.
        SCOPED_TRACE(t);
        EXPECT_EQ(n.vertices, vertices[t]);
        EXPECT_EQ(n.edge_count, edges[t]);
        // Every edge once, between two distinct vertices.
        for (int e = 0; e < n.edge_count; ++e) {
            EXPECT_NE(n.edges[e][0], n.edges[e][1]);
            for (int f = 0; f < e; ++f) {
                // Both directions count as the same edge, so a pair stored as (0, 1) and again as
                // (1, 0) is caught as a duplicate.
                const bool same = (n.edges[e][0] == n.edges[f][0] && n.edges[e][1] == n.edges[f][1]) ||
                                  (n.edges[e][0] == n.edges[f][1] && n.edges[e][1] == n.edges[f][0]);
                EXPECT_FALSE(same) << "edges " << f << " and " << e;
            }
        }
        // Edge i of a face joins its vertices i and i + 1.
        for (int f = 0; f < n.face_count; ++f) {
            const int size = n.face_sizes[f];
            for (int i = 0; i < size; ++i) {
                // The remainder closes the loop: in a triangle, side 2 joins vertex 2 to vertex 0.
                const int a = n.faces[f][i], b = n.faces[f][(i + 1) % size];
                const int* e = n.edges[n.face_edges[f][i]];
                // The direction is left free, since two faces of a volume can run along their
                // shared edge in opposite ways while the table stores it once.
                EXPECT_TRUE((e[0] == a && e[1] == b) || (e[0] == b && e[1] == a))
                    << "face " << f << " side " << i;
            }
        }
    }
    // A tetrahedron's face i is the face opposite vertex i.
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < 3; ++i) EXPECT_NE(quorvane::conversion_numbering_tetrahedron.faces[f][i], f);
}

}  // namespace
