/* Mesh quality and topology statistics, reported as code-0 messages through
 * the mesh's context.
 *
 * Every report is sent as code-0 messages through the mesh's context. A NULL
 * prefix selects the human-readable form (a titled block, then the
 * histogram); a prefix selects machine-readable lines
 * "VALID.<prefix>.<element>.<measure>.<field> = <value>".
 *
 * The family table below is the single source of the exported statistics:
 * for each row NAME the variants of its column are exported:
 *   PLAIN: quorvane_mesh_compute_statistics_NAME(mesh)
 *          human form, default thresholds;
 *   VALID: PLAIN and quorvane_mesh_compute_statistics_NAME_valid(mesh, prefix)
 *          machine form under the prefix (a NULL prefix gives the human form);
 *   FULL:  VALID and
 *          quorvane_mesh_compute_statistics_NAME_with_custom_histogram(
 *              mesh, int n_thresholds, const double* thresholds),
 *          quorvane_mesh_compute_statistics_NAME_with_custom_histogram_valid(
 *              mesh, prefix, n_thresholds, thresholds)
 *          with the caller's ascending thresholds (n_thresholds 0: the
 *          measure's defaults, or no histogram where it has none; a NULL
 *          thresholds pointer with n_thresholds > 0 is refused with -1 and
 *          nothing sent).
 * Every export returns 0 or -1 (an allocation failure included). A mesh
 * without elements of the kind gives 0 with nothing sent. A NULL mesh gives
 * -1, except the edge-length and face-validity reports, which give 0.
 * element_count sends one line per count above 0 (vertices to subdomains);
 * 2D_element_ratio sends the triangle and quadrangle shares of the surface
 * elements in the machine form only, when both kinds are present (the human
 * form has no wording for them and sends nothing). */
#ifndef QUORVANE_MESH_STATISTICS_H
#define QUORVANE_MESH_STATISTICS_H

#include "quorvane/types.h"

#define QUORVANE_STATISTICS_FAMILY(X)             \
    X(2D_element_ratio, VALID)                    \
    X(element_count, VALID)                       \
    X(triangle_aspect_ratio, FULL)                \
    X(triangle_angles, FULL)                      \
    X(triangle_equiangle_skew, VALID)             \
    X(triangle_area, FULL)                        \
    X(triangle_inverse_aspect_ratio, FULL)        \
    X(triangle_edge_length, FULL)                 \
    X(quadrangle_aspect_ratio, FULL)              \
    X(quadrangle_angles, FULL)                    \
    X(quadrangle_equiangle_skew, VALID)           \
    X(quadrangle_inverse_aspect_ratio, FULL)      \
    X(quadrangle_planarity, FULL)                 \
    X(quadrangle_edge_length, FULL)               \
    X(surface_edge_length, FULL)                  \
    X(tetrahedron_aspect_ratio, FULL)             \
    X(tetrahedron_angles, FULL)                   \
    X(tetrahedron_equiangle_skew, VALID)          \
    X(tetrahedron_diedral_equiangle_skew, PLAIN)  \
    X(tetrahedron_inverse_aspect_ratio, FULL)     \
    X(tetrahedron_volume, FULL)                   \
    X(tetrahedron_height, PLAIN)                  \
    X(tetrahedron_shape_factor, FULL)             \
    X(tetrahedron_element_validity, FULL)         \
    X(tetrahedron_face_element_validity, VALID)   \
    X(tetrahedron_edge_length, FULL)              \
    X(hexahedron_aspect_ratio, FULL)              \
    X(hexahedron_inverse_aspect_ratio, FULL)      \
    X(hexahedron_shape_factor, FULL)              \
    X(hexahedron_element_validity, FULL)          \
    X(hexahedron_face_element_validity, VALID)    \
    X(hexahedron_equiangle_skew, PLAIN)           \
    X(hexahedron_planarity, PLAIN)                \
    X(hexahedron_edge_length, FULL)               \
    X(pyramid_shape_factor, FULL)                 \
    X(pyramid_element_validity, FULL)             \
    X(pyramid_face_element_validity, VALID)       \
    X(pyramid_equiangle_skew, PLAIN)              \
    X(pyramid_planarity, PLAIN)                   \
    X(pyramid_edge_length, FULL)                  \
    X(prism_shape_factor, FULL)                   \
    X(prism_element_validity, FULL)               \
    X(prism_face_element_validity, VALID)         \
    X(prism_equiangle_skew, PLAIN)                \
    X(prism_planarity, PLAIN)                     \
    X(prism_edge_length, FULL)                    \
    X(volume_edge_length, FULL)

#ifdef __cplusplus
extern "C" {
#endif

/* Edge topology of the surface (triangles and quadrangles): free and
 * non-manifold edges with their components, surface components across shared
 * edges, and the mesh edges on no surface element and on no tetrahedron, in
 * human-readable form. 0; -1 for a NULL mesh or one without a context; a
 * failing getter's status; -5 when memory runs out (no count line is sent). */
QUORVANE_API quorvane_status quorvane_mesh_compute_topological_statistics(quorvane_mesh* mesh);

/* The same seven counts as machine-readable lines behind the prefix; -1 for a
 * NULL mesh or prefix, otherwise as the plain form. */
QUORVANE_API quorvane_status quorvane_mesh_compute_topological_statistics_valid(
    quorvane_mesh* mesh, const char* prefix);

/* The full report in human-readable form: "Mesh statistics : ", the element
 * counts, then every default measure of each kind present and the edge
 * lengths of each kind. 0; -1 for a NULL mesh, a mesh without context, or
 * when a measure fails (what was sent stays sent, the rest is not run). */
QUORVANE_API quorvane_status quorvane_mesh_compute_statistics(quorvane_mesh* mesh);

/* The full report as machine-readable lines behind the prefix (with the
 * triangle and quadrangle ratios when both kinds are present), then the
 * topological statistics, whose status is returned (even when the report
 * stopped early); -1 for a NULL mesh or prefix, nothing sent. */
QUORVANE_API quorvane_status quorvane_mesh_compute_statistics_valid(quorvane_mesh* mesh,
                                                                    const char* prefix);

/* The short report: "Mesh statistics : ", the element counts, then the
 * triangle and tetrahedron aspect ratios (min/avg/max and variance) with the
 * worst element of each kind and its vertices. 0; -1 for a NULL mesh or a
 * mesh without context. */
QUORVANE_API quorvane_status quorvane_mesh_compute_statistics0(quorvane_mesh* mesh);

/* Shape factor of element index (from 1) of the kind: the smallest signed
 * volume of its sub-tetrahedra over the 1.5th power of its squared edge sum,
 * scaled so that the kind's reference element gives 1; 0 when every edge has
 * zero length. -1 for a NULL mesh or value; the status of a failing vertices
 * or coordinates getter, value untouched; else 0. */
QUORVANE_API quorvane_status quorvane_mesh_get_hexahedron_shape_factor(quorvane_mesh* mesh, int index,
                                                                       double* value);
/* As the hexahedron's, for a prism. */
QUORVANE_API quorvane_status quorvane_mesh_get_prism_shape_factor(quorvane_mesh* mesh, int index,
                                                                  double* value);
/* As the hexahedron's, for a pyramid. */
QUORVANE_API quorvane_status quorvane_mesh_get_pyramid_shape_factor(quorvane_mesh* mesh, int index,
                                                                    double* value);
/* As the hexahedron's, for a tetrahedron (its one signed volume). */
QUORVANE_API quorvane_status quorvane_mesh_get_tetrahedron_shape_factor(quorvane_mesh* mesh, int index,
                                                                        double* value);

/* Distance between the two vertices (1-based numbers) of vertices; -1 for a
 * NULL mesh, pair or length; otherwise the coordinate getter's status, with
 * the length untouched when it fails. */
QUORVANE_API quorvane_status quorvane_mesh_get_edge_length(quorvane_mesh* mesh,
                                                           const int vertices[2], double* length);

#define QUORVANE_STATISTICS_DECLARE_PLAIN_(name) \
    QUORVANE_API quorvane_status quorvane_mesh_compute_statistics_##name(quorvane_mesh* mesh);
#define QUORVANE_STATISTICS_DECLARE_VALID_(name)                                            \
    QUORVANE_STATISTICS_DECLARE_PLAIN_(name)                                                \
    QUORVANE_API quorvane_status quorvane_mesh_compute_statistics_##name##_valid(           \
        quorvane_mesh* mesh, const char* prefix);
#define QUORVANE_STATISTICS_DECLARE_FULL_(name)                                             \
    QUORVANE_STATISTICS_DECLARE_VALID_(name)                                                \
    QUORVANE_API quorvane_status quorvane_mesh_compute_statistics_##name##_with_custom_histogram( \
        quorvane_mesh* mesh, int n_thresholds, const double* thresholds);                  \
    QUORVANE_API quorvane_status                                                            \
        quorvane_mesh_compute_statistics_##name##_with_custom_histogram_valid(              \
            quorvane_mesh* mesh, const char* prefix, int n_thresholds,                      \
            const double* thresholds);
#define QUORVANE_STATISTICS_DECLARE_(name, variants) QUORVANE_STATISTICS_DECLARE_##variants##_(name)

QUORVANE_STATISTICS_FAMILY(QUORVANE_STATISTICS_DECLARE_)

#undef QUORVANE_STATISTICS_DECLARE_
#undef QUORVANE_STATISTICS_DECLARE_FULL_
#undef QUORVANE_STATISTICS_DECLARE_VALID_
#undef QUORVANE_STATISTICS_DECLARE_PLAIN_

#ifdef __cplusplus
}
#endif

#endif
