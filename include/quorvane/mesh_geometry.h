/* Per-element quality measures of a mesh.
 *
 * Every getter reads the element's vertex list and its vertices' coordinates
 * through the mesh's own callback slots, so it works on any mesh, and has the
 * form
 *   quorvane_status quorvane_mesh_get_NAME(quorvane_mesh* mesh, int index, double* value)
 * with index from 1. It returns 0 with the measure in value (VALUES doubles),
 * -1 for a NULL mesh or value, or the status of a failing mesh callback
 * unchanged, value untouched. Angles are in degrees. Degenerate elements are
 * not errors: a zero-length side makes a 90 degree angle, a zero area or a
 * volume that is not positive an aspect ratio of +inf and an inverse of 0.
 *
 * Columns: X(NAME, element KIND, VALUES), each after a comment on its measure.
 */
#ifndef QUORVANE_MESH_GEOMETRY_H
#define QUORVANE_MESH_GEOMETRY_H

#include "quorvane/types.h"

#define QUORVANE_MESH_QUALITY_GETTERS(X)                                                      \
    /* Area, never negative. */                                                               \
    X(triangle_area, triangle, 1)                                                             \
    /* Longest side times perimeter over area, 1 for the equilateral triangle. */             \
    X(triangle_aspect_ratio, triangle, 1)                                                     \
    X(triangle_inverse_aspect_ratio, triangle, 1)                                             \
    /* The angles at the second, third and first vertex, in this order. */                    \
    X(triangle_angles, triangle, 3)                                                           \
    /* Distance of the angles from 60 degrees, 0 to 1. */                                     \
    X(triangle_equiangle_skew, triangle, 1)                                                   \
    /* The angles at the second, third, fourth and first vertex, in this order. */            \
    X(quadrangle_angles, quadrangle, 4)                                                       \
    /* Worst corner-triangle aspect ratio, 1 for the square. */                               \
    X(quadrangle_aspect_ratio, quadrangle, 1)                                                 \
    X(quadrangle_inverse_aspect_ratio, quadrangle, 1)                                         \
    /* Distance of the angles from 90 degrees, 0 to 1. */                                     \
    X(quadrangle_equiangle_skew, quadrangle, 1)                                               \
    /* Worse diagonal split, (1 + n1.n2) / 2: 1 for a flat convex quadrangle. */              \
    X(quadrangle_planarity, quadrangle, 1)                                                    \
    /* Signed: positive when the second, third and fourth vertex minus the first form a      \
     * right-handed frame. */                                                                 \
    X(tetrahedron_volume, tetrahedron, 1)                                                     \
    /* Face area sum times longest edge over volume, 1 for the regular tetrahedron. */        \
    X(tetrahedron_aspect_ratio, tetrahedron, 1)                                               \
    X(tetrahedron_inverse_aspect_ratio, tetrahedron, 1)                                       \
    /* Dihedral angles at the edges 12, 23, 13, 24, 14, 34 (local vertices from 1). */        \
    X(tetrahedron_angles, tetrahedron, 6)                                                     \
    /* Distance of the dihedral angles from the regular tetrahedron's, 0 to 1. */             \
    X(tetrahedron_diedral_equiangle_skew, tetrahedron, 1)                                     \
    /* Largest triangle skew of the four faces. */                                            \
    X(tetrahedron_equiangle_skew, tetrahedron, 1)                                             \
    /* From the smallest of ten split tetrahedra, 1 for the cube; negative when inverted. */  \
    X(hexahedron_aspect_ratio, hexahedron, 1)                                                 \
    X(hexahedron_inverse_aspect_ratio, hexahedron, 1)                                         \
    /* Largest quadrangle skew of the six faces. */                                           \
    X(hexahedron_equiangle_skew, hexahedron, 1)                                               \
    /* Smallest quadrangle planarity of the six faces. */                                     \
    X(hexahedron_planarity, hexahedron, 1)                                                    \
    /* Largest skew of the five faces. */                                                     \
    X(prism_equiangle_skew, prism, 1)                                                         \
    /* Smallest planarity of the three quadrilateral faces. */                                \
    X(prism_planarity, prism, 1)                                                              \
    /* Largest skew of the five faces. */                                                     \
    X(pyramid_equiangle_skew, pyramid, 1)                                                     \
    /* Planarity of the base. */                                                              \
    X(pyramid_planarity, pyramid, 1)

#ifdef __cplusplus
extern "C" {
#endif

#define QUORVANE_MESH_DECLARE_QUALITY_GETTER_(name, kind, values) \
    QUORVANE_API quorvane_status quorvane_mesh_get_##name(quorvane_mesh* mesh, int index, double* value);
QUORVANE_MESH_QUALITY_GETTERS(QUORVANE_MESH_DECLARE_QUALITY_GETTER_)
#undef QUORVANE_MESH_DECLARE_QUALITY_GETTER_

#ifdef __cplusplus
}
#endif

#endif
