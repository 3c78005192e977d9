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
        EXPECT_EQ(quorvane::extra_code_kind_digit(r.code), static_cast<int>(r.kind));
        // Euler for the closed volume kinds: V - E + F = 2.
        if (r.faces > 1) {
            EXPECT_EQ(r.vertices - r.edges + r.faces, 2);
        }
    }
}

}  // namespace
