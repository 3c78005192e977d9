// Subdomain coherency check: from the seed triangle of each subdomain
// description, flood the tetrahedra across the faces that are not mesh
// triangles; coherent when every flood stays closed, meets only its own tag,
// no two floods meet, and together they reach every tetrahedron.
#include <algorithm>
#include <cstdint>

#include "core/containers/hash_containers.h"
#include "core/owned.h"
#include "mesh/element_kinds.h"
#include "mesh/geometry_kernels.h"
#include "quorvane/mesh.h"
#include "quorvane/mesh_operations.h"
#include "quorvane_stubs.h"

namespace {

using quorvane::owned;

constexpr int32_t kMaxEntries = INT32_MAX / 8;

struct face {
    int32_t v[3];
};

// Faces still to be crossed; grows with the flood only.
struct face_stack {
    face* items = nullptr;
    int64_t count = 0, capacity = 0;
    ~face_stack() { quorvane_free(items); }
    bool push(const int32_t* v) {
        if (count == capacity) {
            const int64_t grown = capacity ? capacity * 2 : 64;
            size_t bytes = 0;
            if (!quorvane::checked_bytes(grown, sizeof(face), &bytes)) return false;
            void* p = quorvane_realloc(items, bytes);
            if (!p) return false;
            items = static_cast<face*>(p);
            capacity = grown;
        }
        items[count++] = face{{v[0], v[1], v[2]}};
        return true;
    }
};

struct check {
    check(quorvane_mesh* m, int* c) : mesh(m), coherent(c) {}
    check(const check&) = delete;
    check& operator=(const check&) = delete;

    quorvane_mesh* mesh;
    int* coherent;
    int32_t tetrahedra = 0;
    hash_multimap* faces = nullptr;  // unordered triple -> tetrahedra having it
    hash_set* triangles = nullptr;   // mesh triangles, unordered
    owned<uint8_t> reached;          // by any description
    owned<int32_t> visited;          // description number that reached it, 0 none
    int64_t reached_count = 0;
    face_stack front;
    int32_t tag = 0;         // of the description being flooded
    int32_t description = 0;  // its number

    ~check() {
        hash_multimap_free(faces);
        hash_set_free(triangles);
    }

    // The tetrahedra of a face (up to three, the count in *n), ordered as a
    // row of ten value buckets filled in increasing index order would give
    // them: by index mod 10, then index.
    void tetrahedra_of(const int32_t* v, int32_t* found, int* n) {
        hash_multimap_cursor cursor{};
        cursor.multimap = faces;
        int_triple_hash_multimap_cursor_seek(&cursor, v);
        const int32_t* values = hash_multimap_values<int32_t>(faces);
        *n = 0;
        for (int32_t e = hash_multimap_cursor_next(&cursor); e; e = hash_multimap_cursor_next(&cursor)) {
            if (*n < 3) found[*n] = values[e];
            ++*n;
        }
        const int kept = std::min(*n, 3);
        const auto before = [](int32_t a, int32_t b) { return a % 10 != b % 10 ? a % 10 < b % 10 : a < b; };
        for (int i = 1; i < kept; ++i)
            for (int j = i; j > 0 && before(found[j], found[j - 1]); --j) std::swap(found[j], found[j - 1]);
    }

    // Visits tetrahedron t: tag test, its open faces onto the front.
    quorvane_status flood(int32_t t) {
        if (reached[t]) {
            *coherent = 0;
            return 0;
        }
        int t_tag = 0;
        quorvane_status status = quorvane_mesh_get_tetrahedron_tag(mesh, t, &t_tag);
        if (status != 0) return status;
        if (t_tag != tag) {
            *coherent = 0;
            return 0;
        }
        int v[4] = {};
        status = quorvane_mesh_get_tetrahedron_vertices(mesh, t, v);
        if (status != 0) return status;
        for (const quorvane::local_face& f : quorvane::tetrahedron_numbered_faces) {
            const int32_t key[3] = {v[f.v[0]], v[f.v[1]], v[f.v[2]]};
            if (!int_triple_hash_set_find(triangles, key) && !front.push(key))
                return QUORVANE_STATUS_NO_MEMORY;
        }
        reached[t] = 1;
        ++reached_count;
        visited[t] = description;
        return 0;
    }

    // The tetrahedron on the described side of the seed triangle, 0 when
    // there is none.
    quorvane_status seed(const int32_t* tri, int orientation, int32_t* out) {
        *out = 0;
        int32_t t[3];
        int n = 0;
        tetrahedra_of(tri, t, &n);
        if (n == 0 || n > 2) return 0;
        double p[3][3] = {};
        for (int i = 0; i < 3; ++i) {
            const quorvane_status status = quorvane_mesh_get_vertex_coordinates(mesh, tri[i], p[i]);
            if (status != 0) return status;
        }
        double volume[2] = {0.0, 0.0};
        for (int c = 0; c < n; ++c) {
            int v[4] = {};
            quorvane_status status = quorvane_mesh_get_tetrahedron_vertices(mesh, t[c], v);
            if (status != 0) return status;
            // The vertex off the triangle; a tetrahedron with a repeated
            // vertex has none and counts as flat.
            int other = 0;
            for (int k = 0; k < 4 && !other; ++k)
                if (v[k] != tri[0] && v[k] != tri[1] && v[k] != tri[2]) other = v[k];
            if (!other) continue;
            double s[3] = {};
            status = quorvane_mesh_get_vertex_coordinates(mesh, other, s);
            if (status != 0) return status;
            volume[c] = geom_tetrahedron_volume(s, p[0], p[1], p[2]);
        }
        int32_t positive = 0, negative = 0;
        if (n == 2) {
            positive = volume[0] >= volume[1] ? t[0] : t[1];
            negative = volume[0] >= volume[1] ? t[1] : t[0];
        } else if (volume[0] >= 0.0) {
            positive = t[0];
        } else {
            negative = t[0];
        }
        *out = orientation > 0 ? positive : negative;
        return 0;
    }

    quorvane_status one(int seed_index, int orientation) {
        int tri[3] = {};
        quorvane_status status = quorvane_mesh_get_triangle_vertices(mesh, seed_index, tri);
        if (status != 0) return status;
        int32_t start = 0;
        status = seed(tri, orientation, &start);
        if (status != 0) return status;
        if (!start) {
            *coherent = 0;
            return 0;
        }
        front.count = 0;
        status = flood(start);
        while (status == 0 && *coherent == 1 && front.count > 0) {
            const face f = front.items[--front.count];
            int32_t t[3];
            int n = 0;
            tetrahedra_of(f.v, t, &n);
            // A face no triangle closes, on the mesh's boundary or shared by
            // more than two tetrahedra, leaks the subdomain.
            if (n != 2) {
                *coherent = 0;
                break;
            }
            if (visited[t[0]] != description) status = flood(t[0]);
            else if (visited[t[1]] != description) status = flood(t[1]);
        }
        return status;
    }

    quorvane_status run() {
        int n_tetrahedra = 0, n_triangles = 0, n_descriptions = 0;
        quorvane_status status = quorvane_mesh_get_tetrahedron_count(mesh, &n_tetrahedra);
        if (status == 0) status = quorvane_mesh_get_triangle_count(mesh, &n_triangles);
        if (status == 0) status = quorvane_mesh_get_subdomain_count(mesh, &n_descriptions);
        if (status != 0) return status;
        tetrahedra = std::max(n_tetrahedra, 0);
        const int32_t h = static_cast<int32_t>(std::min<int64_t>(int64_t{tetrahedra} / 2 + 1, kMaxEntries));
        faces = int_triple_to_int_hash_multimap_new(h, h, 1, 8);
        triangles = int_triple_hash_set_new(h, h);
        reached = quorvane::allocate_array<uint8_t>(int64_t{tetrahedra} + 1);
        visited = quorvane::allocate_array<int32_t>(int64_t{tetrahedra} + 1);
        if (!faces || !triangles || !reached || !visited) return QUORVANE_STATUS_NO_MEMORY;

        for (int32_t t = 1; t <= tetrahedra; ++t) {
            int v[4] = {};
            status = quorvane_mesh_get_tetrahedron_vertices(mesh, t, v);
            if (status != 0) return status;
            for (const quorvane::local_face& f : quorvane::tetrahedron_numbered_faces) {
                const int32_t key[3] = {v[f.v[0]], v[f.v[1]], v[f.v[2]]};
                if (!int_triple_to_int_hash_multimap_insert(faces, key, &t))
                    return QUORVANE_STATUS_NO_MEMORY;
            }
        }
        for (int i = 1; i <= n_triangles; ++i) {
            int v[3] = {};
            status = quorvane_mesh_get_triangle_vertices(mesh, i, v);
            if (status != 0) return status;
            if (!int_triple_hash_set_append(triangles, v)) return QUORVANE_STATUS_NO_MEMORY;
        }
        for (int d = 1; d <= n_descriptions; ++d) {
            int seed_type = 0, seed_index = 0, orientation = 0;
            status = quorvane_mesh_get_subdomain_description(mesh, d, &tag, &seed_type, &seed_index, &orientation);
            if (status != 0) return status;
            // Seeds on an edge or a quadrangle cannot start a flood; their
            // index is no triangle's.
            if (seed_type == 1000 || seed_type == 3000) {
                *coherent = 0;
                return 0;
            }
            description = d;
            status = one(seed_index, orientation);
            if (status != 0 || *coherent == 0) return status;
        }
        if (reached_count != tetrahedra) *coherent = 0;
        return 0;
    }
};

}  // namespace

extern "C" QUORVANE_API quorvane_status quorvane_mesh_check_subdomains_coherency(quorvane_mesh* mesh, int* coherent) {
    if (!mesh || !coherent) return QUORVANE_STATUS_ERROR;
    *coherent = 1;
    check c(mesh, coherent);
    return c.run();
}
