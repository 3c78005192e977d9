// The older short report: counts, then the triangle and tetrahedron aspect
// ratios with their own running statistics and the worst element of each.
#include <cmath>

#include "core/reporter.h"
#include "quorvane/mesh_geometry.h"
#include "quorvane/mesh_statistics.h"
#include "statistics/statistics_driver.h"

namespace quorvane {

namespace {

struct aspect_walk {
    const char* header;
    const char* worst_line;
    int vertex_count;
    quorvane_status (*count)(quorvane_mesh*, int*);
    quorvane_status (*aspect_ratio)(quorvane_mesh*, int, double*);
    quorvane_status (*vertices)(quorvane_mesh*, int, int*);
};

constexpr aspect_walk kTriangles = {"  triangle quality: \n",
                                    "                    worst triangle : %d (%d %d %d)\n", 3,
                                    quorvane_mesh_get_triangle_count,
                                    quorvane_mesh_get_triangle_aspect_ratio,
                                    quorvane_mesh_get_triangle_vertices};
constexpr aspect_walk kTetrahedra = {"  tetrahedron quality: \n",
                                     "                    worst tetrahedron : %d (%d %d %d %d)\n", 4,
                                     quorvane_mesh_get_tetrahedron_count,
                                     quorvane_mesh_get_tetrahedron_aspect_ratio,
                                     quorvane_mesh_get_tetrahedron_vertices};

// One block; nothing when the kind has no elements. Getter statuses are not
// examined: a value that cannot be read counts as 0.
void report_aspect_ratios(quorvane_mesh* mesh, const reporter& out, const aspect_walk& walk) {
    int count = 0;
    if (walk.count(mesh, &count) != QUORVANE_STATUS_OK || count <= 0) return;
    double min = INFINITY, max = -INFINITY, sum = 0, variance = 0;
    int worst = 0;
    for (int i = 1; i <= count; ++i) {
        double x = 0;
        walk.aspect_ratio(mesh, i, &x);
        // A NaN replaces the minimum (only a larger value keeps it), while the
        // maximum and the worst element move only on a strictly larger value.
        if (!(x > min)) min = x;
        if (x > max) {
            max = x;
            worst = i;
        }
        if (i > 1) {
            if (variance < INFINITY && sum < INFINITY) {
                const double m = (sum + x) / i;
                const double p = sum / (i - 1);
                variance = (static_cast<double>(i - 1) / i) * (variance + (p - m) * (p - m)) +
                           (x - m) * (x - m) / i;
            } else {
                variance = INFINITY;
                sum = INFINITY;
            }
        }
        sum += x;
    }
    out.send(0, "%s", walk.header);
    out.send(0, "    aspect ratio :  min/avg/max (var): %.3e / %.3e / %.3e (%.3e) \n", min,
             sum / count, max, variance);
    if (worst > 0) {
        int v[4] = {0, 0, 0, 0};
        walk.vertices(mesh, worst, v);
        if (walk.vertex_count == 3)
            out.send(0, walk.worst_line, worst, v[0], v[1], v[2]);
        else
            out.send(0, walk.worst_line, worst, v[0], v[1], v[2], v[3]);
    }
}

}  // namespace

}  // namespace quorvane

using namespace quorvane;

extern "C" QUORVANE_API quorvane_status quorvane_mesh_compute_statistics0(quorvane_mesh* mesh) {
    quorvane_context* context = statistics_context(mesh);
    if (!context) return QUORVANE_STATUS_ERROR;
    reporter(context, "", 256).send(0, "Mesh statistics : \n");
    if (mesh_statistics_element_count(mesh, nullptr) != QUORVANE_STATUS_OK) return QUORVANE_STATUS_ERROR;
    report_aspect_ratios(mesh, reporter(context, "", 256), kTriangles);
    // A callback may have detached the mesh from its context meanwhile.
    context = statistics_context(mesh);
    if (!context) return QUORVANE_STATUS_ERROR;
    report_aspect_ratios(mesh, reporter(context, "", 256), kTetrahedra);
    return QUORVANE_STATUS_OK;
}
