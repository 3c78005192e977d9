// The measure routines: one report of one measure over one element kind (or
// over the distinct edges of a kind), in either form. prefix NULL selects the
// human form; n_thresholds 0 the measure's default thresholds (none for some);
// thresholds then holds n_thresholds values.
#pragma once

#include "quorvane/mesh.h"
#include "quorvane/mesh_statistics.h"
#include "quorvane/mesh_geometry.h"
#include "statistics/quality_kernels.h"

namespace quorvane {

using statistics_routine = quorvane_status (*)(quorvane_mesh* mesh, const char* prefix,
                                               int n_thresholds, const double* thresholds);
using statistics_count_routine = quorvane_status (*)(quorvane_mesh* mesh, const char* prefix);

// Default thresholds of a measure (none: the caller's are passed on, so the
// plain report has no histogram).
enum class threshold_set { none, ratio, long_ratio, unit, angle, skew };

// The getter-based measures: X(name, kind, key, title, value getter, values
// per element, sum reported, default thresholds). The key follows "VALID."
// and the prefix in the machine form; a NULL key marks a measure reported in
// the human form only. The kind gives the count getter, the vertex getter and
// the vertices reported for the min and max elements.
#define QUORVANE_STATISTICS_MEASURES(X) \
    X(triangle_aspect_ratio, triangle, "triangle.aspect_ratio", "triangle aspect ratio", \
      quorvane_mesh_get_triangle_aspect_ratio, 1, 0, ratio) \
    X(triangle_angles, triangle, "triangle.angles", "triangle angles", \
      quorvane_mesh_get_triangle_angles, 3, 0, angle) \
    X(triangle_equiangle_skew, triangle, "triangle.equiangle_skew", "triangle equiangle skew", \
      quorvane_mesh_get_triangle_equiangle_skew, 1, 0, skew) \
    X(triangle_area, triangle, "triangle.area", "triangle area", \
      quorvane_mesh_get_triangle_area, 1, 1, none) \
    X(triangle_inverse_aspect_ratio, triangle, "triangle.inverse_aspect_ratio", "triangle inverse aspect ratio", \
      quorvane_mesh_get_triangle_inverse_aspect_ratio, 1, 0, unit) \
    X(quadrangle_aspect_ratio, quadrangle, "quadrangle.aspect_ratio", "quadrangle aspect ratio", \
      quorvane_mesh_get_quadrangle_aspect_ratio, 1, 0, ratio) \
    X(quadrangle_angles, quadrangle, "quadrangle.angles", "quadrangle angles", \
      quorvane_mesh_get_quadrangle_angles, 4, 0, angle) \
    X(quadrangle_equiangle_skew, quadrangle, "quadrangle.equiangle_skew", "quadrangle equiangle skew", \
      quorvane_mesh_get_quadrangle_equiangle_skew, 1, 0, skew) \
    X(quadrangle_inverse_aspect_ratio, quadrangle, "quadrangle.inverse_aspect_ratio", "quadrangle inverse aspect ratio", \
      quorvane_mesh_get_quadrangle_inverse_aspect_ratio, 1, 0, unit) \
    X(quadrangle_planarity, quadrangle, "quadrangle.planarity", "quadrangle planarity", \
      quorvane_mesh_get_quadrangle_planarity, 1, 1, none) \
    X(tetrahedron_aspect_ratio, tetrahedron, "tetrahedron.aspect_ratio", "tetrahedron aspect ratio", \
      quorvane_mesh_get_tetrahedron_aspect_ratio, 1, 0, long_ratio) \
    X(tetrahedron_angles, tetrahedron, "tetrahedron.angles", "tetrahedron diedral angles", \
      quorvane_mesh_get_tetrahedron_angles, 6, 0, angle) \
    X(tetrahedron_equiangle_skew, tetrahedron, "tetrahedron.equiangle_skew", "tetrahedron equiangle skew", \
      quorvane_mesh_get_tetrahedron_equiangle_skew, 1, 0, skew) \
    X(tetrahedron_inverse_aspect_ratio, tetrahedron, "tetrahedron.inverse_aspect_ratio", "tetrahedron inverse aspect ratio", \
      quorvane_mesh_get_tetrahedron_inverse_aspect_ratio, 1, 0, unit) \
    X(tetrahedron_volume, tetrahedron, "tetrahedron.volume", "tetrahedron volume", \
      quorvane_mesh_get_tetrahedron_volume, 1, 1, none) \
    X(tetrahedron_height, tetrahedron, "tetrahedron.height", "tetrahedron height", \
      mesh_get_tetrahedron_height, 1, 1, none) \
    X(tetrahedron_shape_factor, tetrahedron, "tetrahedron.shape_factor", "tetrahedron shape factor", \
      quorvane_mesh_get_tetrahedron_shape_factor, 1, 0, unit) \
    X(tetrahedron_element_validity, tetrahedron, "tetrahedron.element_validity", \
      "tetrahedron element validity", mesh_get_tetrahedron_element_validity, 1, 0, unit) \
    X(hexahedron_aspect_ratio, hexahedron, "hexahedron.aspect_ratio", "hexahedron aspect ratio", \
      quorvane_mesh_get_hexahedron_aspect_ratio, 1, 0, ratio) \
    X(hexahedron_inverse_aspect_ratio, hexahedron, "hexahedron.inverse_aspect_ratio", "hexahedron inverse aspect ratio", \
      quorvane_mesh_get_hexahedron_inverse_aspect_ratio, 1, 0, unit) \
    X(hexahedron_shape_factor, hexahedron, "hexahedron.shape_factor", "hexahedron shape factor", \
      quorvane_mesh_get_hexahedron_shape_factor, 1, 0, unit) \
    X(hexahedron_element_validity, hexahedron, "hexahedron.element_validity", \
      "hexahedron element validity", mesh_get_hexahedron_element_validity, 1, 0, unit) \
    X(pyramid_shape_factor, pyramid, "pyramid.shape_factor", "pyramid shape factor", \
      quorvane_mesh_get_pyramid_shape_factor, 1, 0, unit) \
    X(pyramid_element_validity, pyramid, "pyramid.element_validity", "pyramid element validity", \
      mesh_get_pyramid_element_validity, 1, 0, unit) \
    X(prism_shape_factor, prism, "prism.shape_factor", "prism shape factor", \
      quorvane_mesh_get_prism_shape_factor, 1, 0, unit) \
    X(prism_element_validity, prism, "prism.element_validity", "prism element validity", \
      mesh_get_prism_element_validity, 1, 0, unit) \
    X(hexahedron_equiangle_skew, hexahedron, nullptr, "hexahedron equiangle skew", \
      quorvane_mesh_get_hexahedron_equiangle_skew, 1, 0, skew) \
    X(hexahedron_planarity, hexahedron, nullptr, "hexahedron planarity", \
      quorvane_mesh_get_hexahedron_planarity, 1, 0, skew) \
    X(prism_equiangle_skew, prism, nullptr, "prism equiangle skew", \
      quorvane_mesh_get_prism_equiangle_skew, 1, 0, skew) \
    X(prism_planarity, prism, nullptr, "prism planarity", \
      quorvane_mesh_get_prism_planarity, 1, 0, skew) \
    X(pyramid_equiangle_skew, pyramid, nullptr, "pyramid equiangle skew", \
      quorvane_mesh_get_pyramid_equiangle_skew, 1, 0, skew) \
    X(pyramid_planarity, pyramid, nullptr, "pyramid planarity", \
      quorvane_mesh_get_pyramid_planarity, 1, 0, skew) \
    X(tetrahedron_diedral_equiangle_skew, tetrahedron, nullptr, "tetrahedron diedral equiangle skew", \
      quorvane_mesh_get_tetrahedron_diedral_equiangle_skew, 1, 0, skew)

// Every measure routine: the kind's count (its nonzero status returned, -1
// for a NULL mesh; 0 with nothing sent when there are no elements), the key
// or title, the thresholds (n_thresholds 0: the defaults, copied for the
// call, -5 when that copy fails), then the accumulator's status.
#define QUORVANE_STATISTICS_DECLARE_MEASURE_(name, ...)                                          \
    quorvane_status mesh_statistics_##name(quorvane_mesh* mesh, const char* prefix,              \
                                           int n_thresholds, const double* thresholds);
QUORVANE_STATISTICS_MEASURES(QUORVANE_STATISTICS_DECLARE_MEASURE_)
#undef QUORVANE_STATISTICS_DECLARE_MEASURE_

// Face validity: the ratio of the elements of the kind that pass its test, in
// one line. Count reads that fail count as 0; 0 with nothing sent when there
// are no elements (a NULL mesh included); always 0. X(kind, printf form of
// the ratio).
#define QUORVANE_STATISTICS_FACE_ROUTINES(X) \
    X(tetrahedron, "%.3e")                   \
    X(hexahedron, "%e")                      \
    X(pyramid, "%e")                         \
    X(prism, "%e")
#define QUORVANE_STATISTICS_DECLARE_FACE_ROUTINE_(kind, ratio) \
    quorvane_status mesh_statistics_##kind##_face_element_validity(quorvane_mesh* mesh, const char* prefix);
QUORVANE_STATISTICS_FACE_ROUTINES(QUORVANE_STATISTICS_DECLARE_FACE_ROUTINE_)
#undef QUORVANE_STATISTICS_DECLARE_FACE_ROUTINE_

// Edge lengths: every distinct edge of the kind measured once, numbered in
// order of first insertion. Count reads that fail count as 0; 0 with nothing
// sent when there is nothing to report (a NULL mesh included); -5 when the
// edge set cannot be made or grown or the accumulation fails.
#define QUORVANE_STATISTICS_EDGE_ROUTINES(X) \
    X(triangle)                              \
    X(quadrangle)                            \
    X(surface)                               \
    X(tetrahedron)                           \
    X(hexahedron)                            \
    X(pyramid)                               \
    X(prism)

#define QUORVANE_STATISTICS_DECLARE_EDGE_ROUTINE_(kind)                                      \
    quorvane_status mesh_statistics_##kind##_edge_length(quorvane_mesh* mesh, const char* prefix, \
                                                         int n_thresholds, const double* thresholds);
QUORVANE_STATISTICS_EDGE_ROUTINES(QUORVANE_STATISTICS_DECLARE_EDGE_ROUTINE_)
#undef QUORVANE_STATISTICS_DECLARE_EDGE_ROUTINE_

// The tetrahedron, hexahedron, pyramid and prism edge lengths in this order;
// -1 at the first nonzero status, else 0.
quorvane_status mesh_statistics_volume_edge_length(quorvane_mesh* mesh, const char* prefix,
                                                   int n_thresholds, const double* thresholds);

}  // namespace quorvane
