// The part of a surface mesh that carries the tags of one tag system that
// are no base tags of another: its edges, and the triangles with such a tag
// or with a side on such an edge; every vertex is kept.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/containers/flat_containers.h"
#include "core/containers/hash_containers.h"
#include "quorvane/mesh.h"
#include "quorvane/mesh_operations.h"
#include "quorvane/tag_system.h"

namespace {

// Builds a second mesh from a chosen part of the first. select_tags has to run first, because run
// tests each edge and triangle against the set it fills. run copies the vertices, counts and
// copies the selected edges, and looks up each copied edge in sides to note the adjoining
// triangles in beside. The triangles come last, since their test reads both sets. Each phase stops
// at the first failing status and passes it up.
struct modified_surface {
    quorvane_mesh* mesh;
    quorvane_mesh* result;
    flat_int_hash_set* selected = nullptr;   // the tags
    flat_int_hash_set* beside = nullptr;     // triangles with a side on a selected edge
    hash_multimap* sides = nullptr;          // unordered vertex pair -> triangles

    // The three containers belong to this object, while mesh and result do not and outlive it. Any
    // of the three may still be null here, for example sides and beside when no edge was selected.
    // A copy of the object would free the same containers twice.
    ~modified_surface() {
        flat_int_hash_set_free(selected);
        flat_int_hash_set_free(beside);
        hash_multimap_free(sides);
    }

    // Walks the tags of b by position, from 1 to nb, and looks each one up in a. With a = {1, 2}
    // as base tags and b = {2, 3}, only 3 is selected.
    quorvane_status select_tags(quorvane_tag_system* a, quorvane_tag_system* b) {
        int na = 0, nb = 0;
        quorvane_status status = quorvane_tag_system_get_tag_count(a, &na);
        if (status == 0) status = quorvane_tag_system_get_tag_count(b, &nb);
        if (status != 0) return status;
        // Half the tag count plus one keeps the size at least 1 even when b has no tags; 10 tags
        // give 6.
        const int32_t size = std::max(nb, 0) / 2 + 1;
        selected = flat_int_hash_set_new(size, size);
        if (!selected) return QUORVANE_STATUS_NO_MEMORY;
        for (int i = 1; i <= nb; ++i) {
            int t = 0;
            status = quorvane_tag_system_get_tag_tag(b, i, &t);
            if (status != 0) return status;
            // Not a base tag of a: unknown to it, or a composite of it.
            const bool take = na == 0 || quorvane_tag_system_is_tag_present(a, t) != 0 ||
                              quorvane_tag_system_is_base_tag_present(a, t) != 0;
            // The presence queries count as a yes when they return 0, so a non-zero answer from
            // either one takes the tag. An a without tags skips both queries and takes everything
            // in b.
            if (take && !flat_int_hash_set_insert(selected, t)) return QUORVANE_STATUS_NO_MEMORY;
        }
        return 0;
    }

    bool is_selected(int tag) const { return flat_int_hash_set_find(selected, tag) != 0; }

    quorvane_status copy_vertices() {
        int dimension = 0, nv = 0;
        quorvane_status status = quorvane_mesh_get_dimension(mesh, &dimension);
        if (status == 0) status = quorvane_mesh_set_dimension(result, dimension);
        if (status == 0) status = quorvane_mesh_get_vertex_count(mesh, &nv);
        // The count is set before any vertex is written. Vertices keep their numbers, which lets
        // run copy the vertex lists of edges and triangles without renumbering.
        if (status == 0) status = quorvane_mesh_set_vertex_count(result, nv);
        for (int i = 1; i <= nv && status == 0; ++i) {
            double xyz[3] = {0, 0, 0};
            status = quorvane_mesh_get_vertex_coordinates(mesh, i, xyz);
            if (status == 0) status = quorvane_mesh_set_vertex_coordinates(result, i, xyz);
            if (status != 0) break;
            // A mesh without vertex tags gives tag 0; only running out of
            // memory while storing one fails.
            int tag = 0;
            quorvane_mesh_get_vertex_tag(mesh, i, &tag);
            if (quorvane_mesh_set_vertex_tag(result, i, &tag) == QUORVANE_STATUS_NO_MEMORY)
                return QUORVANE_STATUS_NO_MEMORY;
        }
        return status;
    }

    // Every triangle by its three sides.
    quorvane_status index_sides(int nt, int ke) {
        // nt is the divisor in the next step, so it must be at least 1.
        if (nt < 1) return QUORVANE_STATUS_NO_MEMORY;
        // This gives 3 values per key until 3 * nt passes INT32_MAX / 2, then fewer: 400,000,000
        // triangles give 1,073,741,823 / 400,000,000 = 2. The product is formed in 64 bits because
        // it could overflow an int, and the max below keeps the result from reaching 0.
        const int32_t values = static_cast<int32_t>(std::min<int64_t>(int64_t{nt} * 3, INT32_MAX / 2) / nt);
        sides = int_pair_to_int_hash_multimap_new(nt, nt, 3, std::max(values, 1));
        const int32_t size = ke / 2 + 1;
        beside = flat_int_hash_set_new(size, size);
        if (!sides || !beside) return QUORVANE_STATUS_NO_MEMORY;
        for (int i = 1; i <= nt; ++i) {
            int v[3] = {};
            const quorvane_status status = quorvane_mesh_get_triangle_vertices(mesh, i, v);
            if (status != 0) return status;
            for (int s = 0; s < 3; ++s) {
                // The modulo closes the triangle: the pairs are (v0, v1), (v1, v2) and (v2, v0).
                const int32_t pair[2] = {v[s], v[(s + 1) % 3]};
                if (!int_pair_to_int_hash_multimap_insert(sides, pair, &i))
                    return QUORVANE_STATUS_NO_MEMORY;
            }
        }
        return 0;
    }

    quorvane_status run() {
        quorvane_status status = copy_vertices();
        if (status != 0) return status;
        int ne = 0;
        status = quorvane_mesh_get_edge_count(mesh, &ne);
        if (status != 0) return status;
        int ke = 0;
        // A counting pass, because the edge count of the result is set before its edges are
        // written and index_sides sizes its set from it.
        for (int i = 1; i <= ne; ++i) {
            int tag = 0;
            status = quorvane_mesh_get_edge_tag(mesh, i, &tag);
            if (status != 0) return status;
            if (is_selected(tag)) ++ke;
        }
        status = quorvane_mesh_set_edge_count(result, ke);
        if (status != 0) return status;
        int nt = 0;
        status = quorvane_mesh_get_triangle_count(mesh, &nt);
        if (status != 0) return status;
        // Without a selected edge no triangle can qualify by its sides, so the index is not built
        // and both sides and beside stay null.
        if (ke > 0) {
            status = index_sides(nt, ke);
            if (status != 0) return status;
        }

        int k = 0;
        // Fetched after the last insertion into sides; the loop below only reads the multimap.
        const int32_t* triangle_of = sides ? hash_multimap_values<int32_t>(sides) : nullptr;
        // Stops as soon as all ke edges are copied. With ke at 0 the body never runs, so the null
        // sides and beside are not touched.
        for (int i = 1; i <= ne && k < ke; ++i) {
            int tag = 0;
            status = quorvane_mesh_get_edge_tag(mesh, i, &tag);
            if (status != 0) return status;
            if (!is_selected(tag)) continue;
            int v[2] = {};
            status = quorvane_mesh_get_edge_vertices(mesh, i, v);
            if (status == 0) status = quorvane_mesh_set_edge_vertices(result, ++k, v);
            if (status == 0) status = quorvane_mesh_set_edge_tag(result, k, &tag);
            if (status != 0) return status;
            hash_multimap_cursor cursor{};
            cursor.multimap = sides;
            // The key ignores vertex order, so an edge stored as (5, 2) also finds a triangle side
            // running from 2 to 5.
            int_pair_hash_multimap_cursor_seek(&cursor, v);
            for (int32_t e = hash_multimap_cursor_next(&cursor); e; e = hash_multimap_cursor_next(&cursor))
                if (!flat_int_hash_set_insert(beside, triangle_of[e]))
                    return QUORVANE_STATUS_NO_MEMORY;
        }

        // Triangles: a selected tag or a side on a selected edge.
        int kt = 0;
        // The first pass counts and the second writes, with the same test in both so that the
        // numbers agree. If triangles 2 and 5 qualify, the count becomes 2 and they are stored as
        // 1 and 2.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                status = quorvane_mesh_set_triangle_count(result, kt);
                if (status != 0) return status;
                kt = 0;
            }
            for (int i = 1; i <= nt; ++i) {
                int tag = 0;
                status = quorvane_mesh_get_triangle_tag(mesh, i, &tag);
                if (status != 0) return status;
                // A triangle that meets both conditions, or has several selected sides, is still
                // taken once.
                if (!is_selected(tag) && !(beside && flat_int_hash_set_find(beside, i))) continue;
                ++kt;
                if (pass == 0) continue;
                int v[3] = {};
                status = quorvane_mesh_get_triangle_vertices(mesh, i, v);
                if (status == 0) status = quorvane_mesh_set_triangle_vertices(result, kt, v);
                if (status == 0) status = quorvane_mesh_set_triangle_tag(result, kt, &tag);
                if (status != 0) return status;
            }
        }
        return 0;
    }
};

}  // namespace

extern "C" QUORVANE_API quorvane_status quorvane_mesh_tag_system_get_modified_surface(quorvane_tag_system* a,
                                                                                      quorvane_tag_system* b,
                                                                                      quorvane_mesh* mesh,
                                                                                      quorvane_mesh** out) {
    quorvane_context* context = nullptr;
    // On this path *out is left untouched, whereas a failed allocation below sets it to null.
    if (!mesh || !a || !b || !out || quorvane_mesh_get_context(mesh, &context) != 0 || !context)
        return QUORVANE_STATUS_ERROR;
    quorvane_mesh* result = quorvane_mesh_new_in_memory(context);
    if (!result) {
        *out = nullptr;
        return QUORVANE_STATUS_NO_MEMORY;
    }
    *out = result;
    // The result is already in *out, so after a later failure the caller still holds the partly
    // filled mesh and has to release it.
    modified_surface m{mesh, result};
    quorvane_status status = m.select_tags(a, b);
    if (status == 0) status = m.run();
    return status;
}
