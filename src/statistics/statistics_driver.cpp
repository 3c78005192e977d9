// The full statistics report and its entry points.
#include "statistics/statistics_driver.h"

#include "core/reporter.h"
#include "quorvane/mesh_statistics.h"
#include "statistics/measures.h"
#include "statistics/topological.h"

namespace quorvane {

namespace {

// One routine of the full report: a measure (run with the default
// thresholds) or a report without thresholds.
struct report_step {
    statistics_routine measure;
    statistics_count_routine plain;
};

constexpr report_step measure(statistics_routine routine) { return {routine, nullptr}; }
constexpr report_step plain(statistics_count_routine routine) { return {nullptr, routine}; }

// The fixed order callers read the report in. Left out on purpose: the
// inverse aspect ratios (the aspect ratios say the same), the surface and
// volume edge lengths (each kind's edges are reported on their own) and the
// measures without a machine key.
constexpr report_step kFullReport[] = {
    plain(mesh_statistics_2d_element_ratio),
    plain(mesh_statistics_element_count),
    measure(mesh_statistics_triangle_aspect_ratio),
    measure(mesh_statistics_triangle_angles),
    measure(mesh_statistics_triangle_equiangle_skew),
    measure(mesh_statistics_triangle_area),
    measure(mesh_statistics_quadrangle_aspect_ratio),
    measure(mesh_statistics_quadrangle_angles),
    measure(mesh_statistics_quadrangle_equiangle_skew),
    measure(mesh_statistics_quadrangle_planarity),
    measure(mesh_statistics_tetrahedron_aspect_ratio),
    measure(mesh_statistics_tetrahedron_angles),
    measure(mesh_statistics_tetrahedron_equiangle_skew),
    measure(mesh_statistics_tetrahedron_volume),
    measure(mesh_statistics_tetrahedron_height),
    measure(mesh_statistics_tetrahedron_shape_factor),
    measure(mesh_statistics_tetrahedron_element_validity),
    plain(mesh_statistics_tetrahedron_face_element_validity),
    measure(mesh_statistics_hexahedron_aspect_ratio),
    measure(mesh_statistics_hexahedron_shape_factor),
    measure(mesh_statistics_hexahedron_element_validity),
    plain(mesh_statistics_hexahedron_face_element_validity),
    measure(mesh_statistics_pyramid_shape_factor),
    measure(mesh_statistics_pyramid_element_validity),
    plain(mesh_statistics_pyramid_face_element_validity),
    measure(mesh_statistics_prism_shape_factor),
    measure(mesh_statistics_prism_element_validity),
    plain(mesh_statistics_prism_face_element_validity),
    measure(mesh_statistics_triangle_edge_length),
    measure(mesh_statistics_quadrangle_edge_length),
    measure(mesh_statistics_tetrahedron_edge_length),
    measure(mesh_statistics_hexahedron_edge_length),
    measure(mesh_statistics_pyramid_edge_length),
    measure(mesh_statistics_prism_edge_length),
};

}  // namespace

quorvane_status mesh_statistics_compute_all(quorvane_mesh* mesh, const char* prefix) {
    quorvane_context* context = statistics_context(mesh);
    if (!context) return QUORVANE_STATUS_ERROR;
    if (!prefix) reporter(context, "", 256).send(0, "Mesh statistics : \n");
    for (const report_step& step : kFullReport) {
        const quorvane_status status =
            step.measure ? step.measure(mesh, prefix, 0, nullptr) : step.plain(mesh, prefix);
        if (status != QUORVANE_STATUS_OK) return QUORVANE_STATUS_ERROR;
    }
    return QUORVANE_STATUS_OK;
}

}  // namespace quorvane

extern "C" QUORVANE_API quorvane_status quorvane_mesh_compute_statistics(quorvane_mesh* mesh) {
    return quorvane::mesh_statistics_compute_all(mesh, nullptr);
}

extern "C" QUORVANE_API quorvane_status quorvane_mesh_compute_statistics_valid(quorvane_mesh* mesh,
                                                                              const char* prefix) {
    if (!mesh || !prefix) return QUORVANE_STATUS_ERROR;
    // The topological lines close the machine report even when the measures
    // stopped early; their status is the call's.
    quorvane::mesh_statistics_compute_all(mesh, prefix);
    return mesh_statistics_topological(mesh, prefix);
}
