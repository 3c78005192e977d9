// Element counts and the 2D element ratio.
#include <cstdint>

#include "core/reporter.h"
#include "statistics/statistics_driver.h"

namespace quorvane {

namespace {

struct count_line {
    quorvane_status (*count)(quorvane_mesh*, int*);
    const char* machine;
    const char* human;
};

// Keys of tetrahedra and hexahedra are plural, the others singular: callers
// parse these keys as they stand.
constexpr count_line kCountLines[] = {
    {quorvane_mesh_get_vertex_count, "VALID.%s.vertex.count = %d\n", "  number of vertices : %d \n"},
    {quorvane_mesh_get_edge_count, "VALID.%s.edge.count = %d\n", "  number of edges : %d \n"},
    {quorvane_mesh_get_triangle_count, "VALID.%s.triangle.count = %d\n", "  number of triangles : %d \n"},
    {quorvane_mesh_get_quadrangle_count, "VALID.%s.quadrangle.count = %d\n",
     "  number of quadrilaterals : %d \n"},
    {quorvane_mesh_get_tetrahedron_count, "VALID.%s.tetrahedra.count = %d\n",
     "  number of tetrahedra : %d \n"},
    {quorvane_mesh_get_hexahedron_count, "VALID.%s.hexahedra.count = %d\n",
     "  number of hexahedra : %d \n"},
    {quorvane_mesh_get_pyramid_count, "VALID.%s.pyramid.count = %d\n", "  number of pyramids : %d \n"},
    {quorvane_mesh_get_prism_count, "VALID.%s.prism.count = %d\n", "  number of prisms : %d \n"},
    {quorvane_mesh_get_subdomain_count, "VALID.%s.subdomain.count = %d\n",
     "  number of volume subdomains : %d \n"},
};

// A count that cannot be read counts as 0.
int read_count(quorvane_status (*getter)(quorvane_mesh*, int*), quorvane_mesh* mesh) {
    int n = 0;
    if (getter(mesh, &n) != QUORVANE_STATUS_OK) return 0;
    return n;
}

}  // namespace

quorvane_context* statistics_context(quorvane_mesh* mesh) {
    quorvane_context* context = nullptr;
    if (!mesh || quorvane_mesh_get_context(mesh, &context) != QUORVANE_STATUS_OK) return nullptr;
    return context;
}

quorvane_status mesh_statistics_element_count(quorvane_mesh* mesh, const char* prefix) {
    quorvane_context* context = statistics_context(mesh);
    if (!context) return QUORVANE_STATUS_ERROR;
    const reporter out(context, "", 256);
    for (const count_line& line : kCountLines) {
        const int n = read_count(line.count, mesh);
        if (n <= 0) continue;
        if (prefix)
            out.send(0, line.machine, prefix, n);
        else
            out.send(0, line.human, n);
    }
    return QUORVANE_STATUS_OK;
}

quorvane_status mesh_statistics_2d_element_ratio(quorvane_mesh* mesh, const char* prefix) {
    quorvane_context* context = statistics_context(mesh);
    if (!context) return QUORVANE_STATUS_ERROR;
    // No human wording exists for the ratio, and no prefix to key it by.
    if (!prefix) return QUORVANE_STATUS_OK;
    const int t = read_count(quorvane_mesh_get_triangle_count, mesh);
    const int q = read_count(quorvane_mesh_get_quadrangle_count, mesh);
    if (t <= 0 || q <= 0) return QUORVANE_STATUS_OK;
    // The sum in 64 bits: two counts near INT_MAX must not wrap.
    const double total = static_cast<double>(int64_t{t} + int64_t{q});
    const reporter out(context, "", 256);
    out.send(0, "VALID.%s.triangle.ratio = %e\n", prefix, t / total);
    out.send(0, "VALID.%s.quadrangle.ratio = %e\n", prefix, q / total);
    return QUORVANE_STATUS_OK;
}

}  // namespace quorvane
