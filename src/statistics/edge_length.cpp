// Edge-length reports: the distinct edges of a kind's elements gathered in an
// unordered-pair set, then measured once each.
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "core/containers/hash_containers.h"
#include "mesh/element_kinds.h"
#include "quorvane/mesh.h"
#include "statistics/accumulator.h"
#include "statistics/measures.h"

namespace quorvane {

namespace {

using count_getter = quorvane_status (*)(quorvane_mesh*, int*);
using vertices_getter = quorvane_status (*)(quorvane_mesh*, int, int*);

// One kind's elements and the edges each one inserts, in insertion order.
struct edge_walk {
    count_getter count;
    vertices_getter vertices;
    // Positions in the element's vertex list, not vertex numbers. Twelve pairs are enough for a
    // hexahedron, which has the most edges of the kinds here; only the first edge_count are used.
    int edges[12][2];
    int edge_count;
    int size_factor;  // initial set size per element
};

// N comes from the array itself, so edge_count cannot disagree with the table. The report tables
// are evaluated at compile time, where one with more than 12 edges would not compile.
template <size_t N>
constexpr edge_walk walk(count_getter count, vertices_getter vertices, const local_edge (&edges)[N],
                         int size_factor) {
    edge_walk w{count, vertices, {}, static_cast<int>(N), size_factor};
    for (size_t i = 0; i < N; ++i) {
        w.edges[i][0] = edges[i].a;
        w.edges[i][1] = edges[i].b;
    }
    return w;
}
template <size_t N>
constexpr edge_walk walk(count_getter count, vertices_getter vertices, const int (&edges)[N][2],
                         int size_factor) {
    edge_walk w{count, vertices, {}, static_cast<int>(N), size_factor};
    for (size_t i = 0; i < N; ++i) {
        w.edges[i][0] = edges[i][0];
        w.edges[i][1] = edges[i][1];
    }
    return w;
}

// The sides of the surface kinds are their edges, in side order.
constexpr edge_walk triangles(int factor) {
    return walk(quorvane_mesh_get_triangle_count, quorvane_mesh_get_triangle_vertices, triangle_sides,
                factor);
}
constexpr edge_walk quadrangles(int factor) {
    return walk(quorvane_mesh_get_quadrangle_count, quorvane_mesh_get_quadrangle_vertices,
                quadrangle_sides, factor);
}

// Frees the set on the return paths after its creation. The accumulator only borrows the set, so
// the guard must live until that call is back.
struct set_guard {
    hash_set* set;
    ~set_guard() { hash_set_free(set); }
};

// Gathers the edges as unordered pairs, so one shared by several elements counts once: the
// triangles 1 2 3 and 3 2 4 insert six pairs and leave five edges.
quorvane_status edge_length_report(quorvane_mesh* mesh, const char* prefix, int n_thresholds,
                                   const double* thresholds, const edge_walk* walks, int n_walks,
                                   const char* key, const char* title) {
    int counts[2] = {0, 0};  // a report walks one kind, or triangles then quadrangles
    int64_t total = 0;
    int64_t initial = 0;
    for (int w = 0; w < n_walks; ++w) {
        walks[w].count(mesh, &counts[w]);
        if (counts[w] < 0) counts[w] = 0;
        total += counts[w];
        // For 1000 tetrahedra this gives 6000, and the set is created with 3000 and 6000. The
        // product is 64-bit because 500,000,000 tetrahedra would already give 3,000,000,000.
        initial += int64_t{walks[w].size_factor} * counts[w];
    }
    // A mesh without such elements is a success with no message. The volume report relies on this
    // to pass over absent kinds, and the accumulator needs at least one item.
    if (total < 1) return QUORVANE_STATUS_OK;
    if (initial < 12) initial = 11;
    // Ids are ints: the set cannot hold more entries than an int numbers.
    if (initial > INT32_MAX) initial = INT32_MAX;
    set_guard guard{int_pair_hash_set_new(static_cast<int32_t>(initial / 2),
                                          static_cast<int32_t>(initial))};
    if (!guard.set) return QUORVANE_STATUS_NO_MEMORY;
    for (int w = 0; w < n_walks; ++w) {
        const edge_walk& kind = walks[w];
        int v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int e = 1; e <= counts[w]; ++e) {
            kind.vertices(mesh, e, v);
            for (int i = 0; i < kind.edge_count; ++i) {
                const int32_t pair[2] = {v[kind.edges[i][0]], v[kind.edges[i][1]]};
                if (int_pair_hash_set_insert(guard.set, pair) == 0) return QUORVANE_STATUS_NO_MEMORY;
            }
        }
    }
    char name[256];
    // The prefix picks the form: "part" turns the triangle key into
    // VALID.part.triangle_edges.length and selects the machine form, while a null prefix gives the
    // title and plain text. The key serves as a format, so it must hold exactly one %s.
    if (prefix)
        std::snprintf(name, sizeof name, key, prefix);
    else
        std::snprintf(name, sizeof name, "%s", title);
    // The set is the data of both adaptors: its entries 1 to count are the items, each with one
    // value and two vertices.
    const quorvane_status status = mesh_statistics_accumulate(
        mesh, statistics_edge_length_adaptor, guard.set, statistics_edge_vertices_adaptor,
        guard.set, guard.set->count, 1, 2, name, prefix != nullptr, 0, n_thresholds, thresholds);
    return status == QUORVANE_STATUS_OK ? QUORVANE_STATUS_OK : QUORVANE_STATUS_NO_MEMORY;
}

}  // namespace

// The walks are variable arguments because the surface report passes two of them.
#define QUORVANE_EDGE_REPORT_(kind, key, title, ...)                                              \
    quorvane_status mesh_statistics_##kind##_edge_length(quorvane_mesh* mesh, const char* prefix, \
                                                         int n_thresholds, const double* thresholds) { \
        static constexpr edge_walk walks[] = {__VA_ARGS__};                                       \
        return edge_length_report(mesh, prefix, n_thresholds, thresholds, walks,                 \
                                  static_cast<int>(std::size(walks)), key, title);               \
    }

// The surface report puts triangles and quadrangles into one set, so an edge between the two kinds
// is measured once there, yet it appears in both single-kind reports.
QUORVANE_EDGE_REPORT_(triangle, "VALID.%s.triangle_edges.length", "triangle elements edges length",
                      triangles(3))
QUORVANE_EDGE_REPORT_(quadrangle, "VALID.%s.quadrangle_edges.length",
                      "quadrangle elements edges length", quadrangles(3))
QUORVANE_EDGE_REPORT_(surface, "VALID.%s.surface_edges.length", "surface elements edges length",
                      triangles(3), quadrangles(4))
QUORVANE_EDGE_REPORT_(tetrahedron, "VALID.%s.tetrahedron_edges.length",
                      "tetrahedron elements edges length",
                      walk(quorvane_mesh_get_tetrahedron_count, quorvane_mesh_get_tetrahedron_vertices,
                           tetrahedron_edge_walk, 6))
QUORVANE_EDGE_REPORT_(hexahedron, "VALID.%s.hexahedron_edges.length",
                      "hexahedron elements edges length",
                      walk(quorvane_mesh_get_hexahedron_count, quorvane_mesh_get_hexahedron_vertices,
                           hexahedron_edge_walk, 8))
QUORVANE_EDGE_REPORT_(pyramid, "VALID.%s.pyramid_edges.length", "pyramid elements edges length",
                      walk(quorvane_mesh_get_pyramid_count, quorvane_mesh_get_pyramid_vertices,
                           pyramid_numbered_edges, 5))
QUORVANE_EDGE_REPORT_(prism, "VALID.%s.prism_edges.length", "prism elements edges length",
                      walk(quorvane_mesh_get_prism_count, quorvane_mesh_get_prism_vertices,
                           prism_edge_walk, 9))

#undef QUORVANE_EDGE_REPORT_

quorvane_status mesh_statistics_volume_edge_length(quorvane_mesh* mesh, const char* prefix,
                                                   int n_thresholds, const double* thresholds) {
    constexpr statistics_routine kinds[] = {
        mesh_statistics_tetrahedron_edge_length, mesh_statistics_hexahedron_edge_length,
        mesh_statistics_pyramid_edge_length, mesh_statistics_prism_edge_length};
    // Each kind has a set of its own, so an edge between a tetrahedron and a pyramid is measured
    // in both reports. The first failure ends the loop, after the messages of earlier kinds have
    // gone out.
    for (statistics_routine routine : kinds)
        if (routine(mesh, prefix, n_thresholds, thresholds) != QUORVANE_STATUS_OK)
            return QUORVANE_STATUS_ERROR;
    return QUORVANE_STATUS_OK;
}


}  // namespace quorvane
