// Concatenation of meshes and surface extraction, through the getters and
// setters only: vertices (coordinates, tags), edges, triangles and
// quadrangles (vertices, tags).
#include <climits>
#include <cstdint>

#include "core/owned.h"
#include "quorvane/mesh.h"
#include "quorvane/mesh_operations.h"
#include "quorvane_stubs.h"

namespace {

using count_getter = quorvane_status (*)(quorvane_mesh*, int*);
using count_setter = quorvane_status (*)(quorvane_mesh*, int);
using list_getter = quorvane_status (*)(quorvane_mesh*, int, int*);
using list_setter = quorvane_status (*)(quorvane_mesh*, int, const int*);

// The element kinds carried over, with their accessors.
struct surface_kind {
    int arity;
    count_getter get_count;
    count_setter set_count;
    list_getter get_vertices;
    list_setter set_vertices;
    list_getter get_tag;
    list_setter set_tag;
};

const surface_kind kSurfaceKinds[3] = {
    {2, quorvane_mesh_get_edge_count, quorvane_mesh_set_edge_count, quorvane_mesh_get_edge_vertices,
     quorvane_mesh_set_edge_vertices, quorvane_mesh_get_edge_tag, quorvane_mesh_set_edge_tag},
    {3, quorvane_mesh_get_triangle_count, quorvane_mesh_set_triangle_count, quorvane_mesh_get_triangle_vertices,
     quorvane_mesh_set_triangle_vertices, quorvane_mesh_get_triangle_tag, quorvane_mesh_set_triangle_tag},
    {4, quorvane_mesh_get_quadrangle_count, quorvane_mesh_set_quadrangle_count,
     quorvane_mesh_get_quadrangle_vertices, quorvane_mesh_set_quadrangle_vertices, quorvane_mesh_get_quadrangle_tag,
     quorvane_mesh_set_quadrangle_tag},
};

// Vertex, edge, triangle and quadrangle counts.
struct surface_counts {
    int vertices = 0;
    int elements[3] = {0, 0, 0};
};

quorvane_status read_counts(quorvane_mesh* mesh, surface_counts* c) {
    quorvane_status status = quorvane_mesh_get_vertex_count(mesh, &c->vertices);
    for (int k = 0; k < 3 && status == 0; ++k) status = kSurfaceKinds[k].get_count(mesh, &c->elements[k]);
    return status;
}

// Whether the sums of two meshes' counts are counts an int can hold.
bool sums_fit(const surface_counts& a, const surface_counts& b) {
    if (a.vertices < 0 || b.vertices < 0 || int64_t{a.vertices} + b.vertices > INT_MAX) return false;
    for (int k = 0; k < 3; ++k)
        if (a.elements[k] < 0 || b.elements[k] < 0 || int64_t{a.elements[k]} + b.elements[k] > INT_MAX)
            return false;
    return true;
}

// Whether every vertex number of the mesh's elements plus shift still fits
// in an int, in *fits (read before anything is changed); a getter's status.
quorvane_status check_shift(quorvane_mesh* mesh, const surface_counts& c, int shift, bool* fits) {
    *fits = true;
    for (int k = 0; k < 3; ++k) {
        const surface_kind& kind = kSurfaceKinds[k];
        for (int i = 1; i <= c.elements[k]; ++i) {
            int v[4] = {};
            const quorvane_status status = kind.get_vertices(mesh, i, v);
            if (status != 0) return status;
            for (int j = 0; j < kind.arity; ++j)
                if (int64_t{v[j]} + shift > INT_MAX) {
                    *fits = false;
                    return 0;
                }
        }
    }
    return 0;
}

// Copies the source's vertices from 1..n to first + 1..first + n. With
// loose_tags, a mesh without vertex tags gives tag 0 and a refused tag is
// skipped; running out of memory is still a failure.
quorvane_status copy_vertices(quorvane_mesh* from, quorvane_mesh* to, int n, int first, bool loose_tags) {
    for (int i = 1; i <= n; ++i) {
        double xyz[3] = {0, 0, 0};
        quorvane_status status = quorvane_mesh_get_vertex_coordinates(from, i, xyz);
        if (status == 0) status = quorvane_mesh_set_vertex_coordinates(to, first + i, xyz);
        if (status != 0) return status;
        int tag = 0;
        if (loose_tags) {
            quorvane_mesh_get_vertex_tag(from, i, &tag);
            if (quorvane_mesh_set_vertex_tag(to, first + i, &tag) == QUORVANE_STATUS_NO_MEMORY)
                return QUORVANE_STATUS_NO_MEMORY;
            continue;
        }
        status = quorvane_mesh_get_vertex_tag(from, i, &tag);
        if (status == 0) status = quorvane_mesh_set_vertex_tag(to, first + i, &tag);
        if (status != 0) return status;
    }
    return 0;
}

// Copies elements 1..n of one kind to first + 1..first + n, vertex numbers
// shifted.
quorvane_status copy_elements(const surface_kind& kind, quorvane_mesh* from, quorvane_mesh* to, int n, int first,
                              int shift) {
    for (int i = 1; i <= n; ++i) {
        int v[4] = {};
        quorvane_status status = kind.get_vertices(from, i, v);
        if (status != 0) return status;
        for (int j = 0; j < kind.arity; ++j) v[j] += shift;
        status = kind.set_vertices(to, first + i, v);
        if (status != 0) return status;
        int tag = 0;
        status = kind.get_tag(from, i, &tag);
        if (status == 0) status = kind.set_tag(to, first + i, &tag);
        if (status != 0) return status;
    }
    return 0;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_status quorvane_mesh_concatenate(quorvane_mesh* target, quorvane_mesh* source) {
    if (!target) return QUORVANE_STATUS_ERROR;
    // Every count is read before any is set: the source may be the target.
    surface_counts t, s;
    quorvane_status status = read_counts(target, &t);
    if (status == 0) status = read_counts(source, &s);
    if (status != 0) return status;
    bool fits = sums_fit(t, s);
    if (fits) status = check_shift(source, s, t.vertices, &fits);
    if (status != 0) return status;
    if (!fits) return QUORVANE_STATUS_ERROR;

    status = quorvane_mesh_set_vertex_count(target, t.vertices + s.vertices);
    if (status == 0) status = copy_vertices(source, target, s.vertices, t.vertices, false);
    for (int k = 0; k < 3 && status == 0; ++k) {
        status = kSurfaceKinds[k].set_count(target, t.elements[k] + s.elements[k]);
        if (status == 0)
            status = copy_elements(kSurfaceKinds[k], source, target, s.elements[k], t.elements[k], t.vertices);
    }
    return status;
}

QUORVANE_API quorvane_status quorvane_mesh_new_concatenate(quorvane_context* context, quorvane_mesh* a,
                                                           quorvane_mesh* b, quorvane_mesh** out) {
    if (!context || !a || !b || !out) return QUORVANE_STATUS_ERROR;
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    if (!mesh) {
        *out = nullptr;
        return QUORVANE_STATUS_NO_MEMORY;
    }
    surface_counts ca, cb;
    int da = 0, db = 0;
    quorvane_status status = quorvane_mesh_get_dimension(a, &da);
    if (status == 0) status = quorvane_mesh_get_dimension(b, &db);
    if (status == 0) status = read_counts(a, &ca);
    if (status == 0) status = read_counts(b, &cb);
    bool fits = true;
    if (status == 0) fits = sums_fit(ca, cb);
    if (status == 0 && fits) status = check_shift(b, cb, ca.vertices, &fits);
    if (!fits) {
        // Nothing of the result exists yet: no half-made mesh to hand out.
        quorvane_mesh_delete(mesh);
        return QUORVANE_STATUS_ERROR;
    }
    *out = mesh;
    if (status != 0) return status;
    status = quorvane_mesh_set_dimension(mesh, da > db ? da : db);
    if (status == 0) status = quorvane_mesh_set_vertex_count(mesh, ca.vertices + cb.vertices);
    if (status == 0) status = copy_vertices(a, mesh, ca.vertices, 0, true);
    if (status == 0) status = copy_vertices(b, mesh, cb.vertices, ca.vertices, true);
    for (int k = 0; k < 3 && status == 0; ++k) {
        const surface_kind& kind = kSurfaceKinds[k];
        status = kind.set_count(mesh, ca.elements[k] + cb.elements[k]);
        if (status == 0) status = copy_elements(kind, a, mesh, ca.elements[k], 0, 0);
        if (status == 0) status = copy_elements(kind, b, mesh, cb.elements[k], ca.elements[k], ca.vertices);
    }
    return status;
}

QUORVANE_API quorvane_status quorvane_mesh_new_extract_surface_mesh(quorvane_context* context, quorvane_mesh* mesh,
                                                                    quorvane_mesh** out) {
    if (!context || !mesh || !out) return QUORVANE_STATUS_ERROR;
    *out = nullptr;
    surface_counts c;
    quorvane_status status = read_counts(mesh, &c);
    if (status != 0) return status;
    const int nv = c.vertices > 0 ? c.vertices : 0;
    // new_number[v]: the vertex's number in the result, 0 when unused; the
    // marks are set first, the numbers given in increasing old order.
    quorvane::owned<int32_t> new_number = quorvane::allocate_array<int32_t>(int64_t{nv} + 1);
    if (!new_number) return QUORVANE_STATUS_NO_MEMORY;
    for (int k = 0; k < 3; ++k) {
        const surface_kind& kind = kSurfaceKinds[k];
        for (int i = 1; i <= c.elements[k]; ++i) {
            int v[4] = {};
            status = kind.get_vertices(mesh, i, v);
            if (status != 0) return status;
            // A vertex that does not exist cannot be renumbered.
            for (int j = 0; j < kind.arity; ++j) {
                if (v[j] < 1 || v[j] > nv) return QUORVANE_STATUS_ERROR;
                new_number[v[j]] = 1;
            }
        }
    }
    int used = 0;
    for (int v = 1; v <= nv; ++v)
        if (new_number[v]) new_number[v] = ++used;

    quorvane_mesh* result = quorvane_mesh_new_in_memory(context);
    if (!result) return QUORVANE_STATUS_NO_MEMORY;
    *out = result;
    int dimension = 0;
    status = quorvane_mesh_get_dimension(mesh, &dimension);
    if (status == 0) status = quorvane_mesh_set_dimension(result, dimension);
    if (status == 0) status = quorvane_mesh_set_vertex_count(result, used);
    for (int v = 1; v <= nv && status == 0; ++v) {
        double xyz[3] = {0, 0, 0};
        int tag = 0;
        status = quorvane_mesh_get_vertex_coordinates(mesh, v, xyz);
        if (status == 0) status = quorvane_mesh_get_vertex_tag(mesh, v, &tag);
        if (status != 0 || !new_number[v]) continue;
        status = quorvane_mesh_set_vertex_coordinates(result, new_number[v], xyz);
        if (status == 0) status = quorvane_mesh_set_vertex_tag(result, new_number[v], &tag);
    }
    for (int k = 0; k < 3 && status == 0; ++k) {
        const surface_kind& kind = kSurfaceKinds[k];
        status = kind.set_count(result, c.elements[k]);
        for (int i = 1; i <= c.elements[k] && status == 0; ++i) {
            int v[4] = {};
            int tag = 0;
            status = kind.get_vertices(mesh, i, v);
            // The mesh answered once already; a vertex it moves out of range
            // now is refused as well.
            for (int j = 0; j < kind.arity && status == 0; ++j)
                v[j] = v[j] >= 1 && v[j] <= nv ? new_number[v[j]]
                                               : (status = QUORVANE_STATUS_ERROR, 0);
            if (status == 0) status = kind.set_vertices(result, i, v);
            if (status == 0) status = kind.get_tag(mesh, i, &tag);
            if (status == 0) status = kind.set_tag(result, i, &tag);
        }
    }
    return status;
}

}  // extern "C"
