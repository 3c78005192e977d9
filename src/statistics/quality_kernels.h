// Element quality values that the mesh object's own quality getters do not
// provide: element validity, face validity, tetrahedron height, shape factor
// and edge length. Kernels work on a coordinate block (n vertices x 3 doubles
// in local order); the getters read it through the mesh's public getters.
#pragma once

#include "quorvane/mesh.h"

namespace quorvane {

#define QUORVANE_STATISTICS_VOLUME_KINDS(X) \
    X(hexahedron)                           \
    X(prism)                                \
    X(pyramid)                              \
    X(tetrahedron)

// Per volume kind KIND:
//   KIND_element_validity_kernel: 0 on the kind's reference element, 1 when
//     flat, above 1 when inverted; no guard against a zero reference volume
//     (coincident vertices give NaN);
//   KIND_shape_factor_kernel: 1 on the reference element, 0 when flat or when
//     every edge has zero length, negative when inverted;
//   mesh_get_KIND_element_validity: the validity of element index (from 1):
//     -1 for a NULL mesh or value; the status of a failing vertices or
//     coordinates getter, value untouched; else 0.
#define QUORVANE_STATISTICS_DECLARE_KERNELS_(kind)                                                \
    double kind##_element_validity_kernel(const double* points);                                  \
    double kind##_shape_factor_kernel(const double* points);                                      \
    quorvane_status mesh_get_##kind##_element_validity(quorvane_mesh* mesh, int index, double* value);
QUORVANE_STATISTICS_VOLUME_KINDS(QUORVANE_STATISTICS_DECLARE_KERNELS_)
#undef QUORVANE_STATISTICS_DECLARE_KERNELS_

// 1.0 when a face triangle of the hexahedron folds over its centroid, else 0.0.
double hexahedron_face_validity_kernel(const double* points);
// The face-validity tests: a positive signed volume for the tetrahedron;
// every face triangle positive towards the centroid for the others.
bool tetrahedron_faces_valid(const double* points);
bool hexahedron_faces_valid(const double* points);
bool pyramid_faces_valid(const double* points);
bool prism_faces_valid(const double* points);

// The smallest height over the four faces (+inf to start; NaN candidates are
// taken, as the running minimum takes any candidate not greater than it).
double tetrahedron_height_kernel(const double* points);

// The height of tetrahedron index, statuses as the validity getters'.
quorvane_status mesh_get_tetrahedron_height(quorvane_mesh* mesh, int index, double* value);

// Reads the n vertex numbers of element `index` with `vertices_getter` and
// their coordinates into points (3 n doubles); the first failing status, or 0.
quorvane_status read_element_points(quorvane_mesh* mesh, int index,
                                    quorvane_status (*vertices_getter)(quorvane_mesh*, int, int*),
                                    int n, double* points);

}  // namespace quorvane
