// Topological statistics: one pass that links the faces around every edge,
// three flood fills on one stack, and two counter maps for the mesh edges.
#include "statistics/topological.h"

#include <climits>
#include <cstdint>

#include "core/containers/hash_containers.h"
#include "core/containers/int_vector.h"
#include "core/owned.h"
#include "core/reporter.h"
#include "mesh/element_kinds.h"
#include "quorvane/mesh.h"

namespace {

using quorvane::owned;

// Triangles and quadrangles share one array of these, triangles first. Face numbers start at 1, so
// 0 can mean "none" in neighbour and component. Both fields are read without having been set
// first, so the records must start zeroed.
struct statistics_face_record {
    int32_t vertices[4];
    // Stays 0 on a free edge. Two faces on an edge point at each other; three or more form a
    // one-way ring.
    int32_t neighbour[4];  // the face following this one around side s, in slot s - 1
    int32_t component;
    uint32_t flags;  // bits 0-3: number of sides
};

int side_count(const statistics_face_record& f) { return static_cast<int>(f.flags & 15u); }

// Side s (1..n) joins local vertex s mod n to (s + 1) mod n.
void side_pair(const statistics_face_record& f, int s, int32_t pair[2]) {
    const int n = side_count(f);
    // For a triangle, side 1 joins vertices 1 and 2, side 2 joins 2 and 0, and side 3 joins 0 and
    // 1; the modulo closes the loop.
    pair[0] = f.vertices[s % n];
    pair[1] = f.vertices[(s + 1) % n];
}

// Frees the map on every way out of a function, which is what lets the many early error returns go
// without cleanup.
struct multimap_deleter {
    hash_multimap* m = nullptr;
    ~multimap_deleter() { hash_multimap_free(m); }
};
struct map_deleter {
    hash_map* m = nullptr;
    ~map_deleter() { hash_map_free(m); }
};
struct vector_deleter {
    int_vector* v = nullptr;
    ~vector_deleter() { int_vector_free(v); }
};

// Pushes onto the shared stack, doubling it when full; false when it cannot grow.
bool push(int_vector* stack, int32_t value) {
    if (stack->count == stack->capacity) {
        // Tested before doubling, as capacity * 2 would overflow an int. Doubling also needs a
        // capacity above 0 to make progress, so the stack must be created with at least one slot.
        if (stack->capacity > INT32_MAX / 2) return false;
        const int32_t want = stack->capacity * 2;
        if (int_vector_reserve(stack, want) < want) return false;
    }
    return int_vector_push(stack, value) != 0;
}

// Has no check for an empty stack: callers test count > 0 first.
int32_t pop(int_vector* stack) { return stack->data[--stack->count]; }

// Visits the values of a key id bucket by bucket, each chain in insertion order.
template <class Fn>
void for_each_value(const hash_multimap* mm, int32_t key_id, Fn&& fn) {
    // Key ids start at 1 and each key owns buckets_per_key consecutive chain heads: with 2
    // buckets, key 3 starts at rows[4]. The product is taken in 64 bits so that large maps do not
    // overflow it. A value id of 0 ends a chain.
    const int32_t* row = mm->rows + int64_t{key_id - 1} * mm->buckets_per_key;
    for (int32_t slot = 0; slot < mm->buckets_per_key; ++slot)
        for (int32_t id = row[slot]; id; id = mm->value_links[id]) fn(id);
}

// Components of a vertex graph (a -> b and b -> a per edge): 0 or -5.
quorvane_status graph_components(const hash_multimap* graph, int_vector* stack, int* components) {
    *components = 0;
    // A graph is not created when there are no edges of its sort, so NULL means zero components,
    // not a failure.
    if (!graph) return 0;
    const int32_t keys = graph->keys->count;
    // Indexed by key id, with slot 0 unused. A label of 0 marks a vertex not reached yet. With
    // edges 5-7, 7-9 and 20-21, vertices 5, 7 and 9 get label 1, 20 and 21 get label 2, and the
    // result is 2.
    owned<int32_t> label = quorvane::allocate_array<int32_t>(int64_t{keys} + 1);
    if (!label) return QUORVANE_STATUS_NO_MEMORY;
    const int32_t* values = hash_multimap_values<int32_t>(graph);
    for (int32_t start = 1; start <= keys; ++start) {
        if (label[start]) continue;
        const int component = ++*components;
        label[start] = component;
        stack->count = 0;
        if (!push(stack, start)) return QUORVANE_STATUS_NO_MEMORY;
        while (stack->count > 0) {
            const int32_t key = pop(stack);
            // for_each_value cannot be stopped midway, so after a failed push the callback skips
            // the remaining values and the error is returned once the walk ends.
            bool ok = true;
            for_each_value(graph, key, [&](int32_t id) {
                if (!ok) return;
                // The values are vertex numbers while labels go by key id, hence the lookup. Each
                // edge was inserted in both directions, so a neighbour is itself a key.
                const int32_t next = int_hash_set_find(graph->keys, &values[id]);
                if (next && !label[next]) {
                    // Labelled when pushed, not when popped: a vertex then enters the stack at
                    // most once, even when several neighbours lead to it.
                    label[next] = component;
                    ok = push(stack, next);
                }
            });
            if (!ok) return QUORVANE_STATUS_NO_MEMORY;
        }
    }
    return 0;
}

using vertices_getter = quorvane_status (*)(quorvane_mesh*, int, int*);

// One kind of element whose vertex pairs mark mesh edges as used.
struct element_group {
    vertices_getter get_vertices;
    int count;
    const int (*pairs)[2];  // local vertex indices of each pair
    int pair_count;
};

// Mesh edges whose vertex pair no element of the groups uses; edges with the
// same pair share one counter and each counts. 0, a getter's status, or -5.
quorvane_status edges_outside(quorvane_mesh* mesh, int edge_count, const element_group* groups,
                              int group_count, int* outside) {
    *outside = 0;
    if (edge_count == 0) return 0;
    map_deleter counters{int_pair_to_int_hash_map_new(edge_count, edge_count)};
    if (!counters.m) return QUORVANE_STATUS_NO_MEMORY;
    int32_t pair[2];
    quorvane_status s = 0;
    // edge_count distinct pairs at most: the key set never outgrows the values.
    for (int e = 1; e <= edge_count; ++e) {
        if ((s = quorvane_mesh_get_edge_vertices(mesh, e, pair)) != 0) return s;
        // A repeated pair gets the id it already has. Setting its counter to 0 again does no harm,
        // because counting starts only after this loop has finished.
        const int32_t id = int_pair_hash_set_insert(counters.m->keys, pair);
        // The key set and the value array have separate capacities; this keeps the write below
        // inside the values.
        if (!id || id > counters.m->value_capacity) return QUORVANE_STATUS_NO_MEMORY;
        hash_map_values<int32_t>(counters.m)[id] = 0;
    }
    int32_t* counter = hash_map_values<int32_t>(counters.m);
    int v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int g = 0; g < group_count; ++g) {
        const element_group& group = groups[g];
        for (int i = 1; i <= group.count; ++i) {
            if ((s = group.get_vertices(mesh, i, v)) != 0) return s;
            for (int p = 0; p < group.pair_count; ++p) {
                const int32_t key[2] = {v[group.pairs[p][0]], v[group.pairs[p][1]]};
                // Looks up without inserting: an element side that is not a mesh edge is ignored.
                const int32_t id = int_pair_hash_set_find(counters.m->keys, key);
                if (id) counter[id] += 1;
            }
        }
    }
    // Walks the mesh edges rather than the distinct pairs, so two edges on the same unused pair
    // add 2 to the result.
    for (int e = 1; e <= edge_count; ++e) {
        if ((s = quorvane_mesh_get_edge_vertices(mesh, e, pair)) != 0) return s;
        const int32_t id = int_pair_hash_set_find(counters.m->keys, pair);
        if (id && counter[id] == 0) ++*outside;
    }
    return 0;
}

// The free, non-manifold and component counts come from the sides of the faces; only the two
// outside counts use the mesh's own edge list. The zeros stand as results where a step is skipped.
struct topology_counts {
    int free_edges = 0, free_components = 0;
    int non_manifold_edges = 0, non_manifold_components = 0;
    int surface_components = 0;
    int outside_surface = 0, outside_volume = 0;
};

// Works in two stages: the faces are linked through their shared sides and flooded, then the mesh
// edges are checked against the elements. On a failure c may be partly filled, so the caller must
// not report it.
quorvane_status compute(quorvane_mesh* mesh, topology_counts* c) {
    int E = 0, T = 0, Q = 0, P = 0;
    quorvane_status s = quorvane_mesh_get_edge_count(mesh, &E);
    if (s == 0) s = quorvane_mesh_get_triangle_count(mesh, &T);
    if (s == 0) s = quorvane_mesh_get_quadrangle_count(mesh, &Q);
    if (s != 0) return s;
    if (E < 0 || T < 0 || Q < 0) return QUORVANE_STATUS_ERROR;

    // Face numbers, hash sizes and the stack are ints: counts that cannot be
    // addressed by one are refused before anything is made.
    const int64_t F = int64_t{T} + Q;
    // Up to 16 faces give K = 11 and a key capacity of 16; 300 faces give 200 and 300.
    const int64_t K = 2 * F < 33 ? 11 : 2 * F / 3;
    const int64_t key_capacity = K * 3 / 2;
    if (F > INT32_MAX / 4 || key_capacity * 2 > INT32_MAX) return QUORVANE_STATUS_NO_MEMORY;

    // One record is requested even without faces, so that an empty surface is not taken for a
    // failed allocation.
    owned<statistics_face_record> faces =
        quorvane::allocate_array<statistics_face_record>(F > 0 ? F : 1);
    if (!faces) return QUORVANE_STATUS_NO_MEMORY;
    for (int t = 1; t <= T; ++t) {
        statistics_face_record& f = faces[static_cast<size_t>(t - 1)];
        if ((s = quorvane_mesh_get_triangle_vertices(mesh, t, f.vertices)) != 0) return s;
        f.vertices[3] = 0;
        f.flags = 3;
    }
    for (int q = 1; q <= Q; ++q) {
        // Quadrangle q becomes face T + q: with 10 triangles, the first quadrangle is face 11, at
        // index 10.
        statistics_face_record& f = faces[static_cast<size_t>(T) + q - 1];
        if ((s = quorvane_mesh_get_quadrangle_vertices(mesh, q, f.vertices)) != 0) return s;
        f.flags = 4;
    }

    // Edge relation: unordered vertex pair -> (face, side).
    multimap_deleter relation{int_pair_to_int_pair_hash_multimap_new(
        static_cast<int32_t>(K), static_cast<int32_t>(key_capacity), 2, 2)};
    if (!relation.m) return QUORVANE_STATUS_NO_MEMORY;
    for (int32_t f = 1; f <= F; ++f) {
        const statistics_face_record& face = faces[static_cast<size_t>(f - 1)];
        for (int side = 1; side <= side_count(face); ++side) {
            int32_t key[2];
            side_pair(face, side, key);
            const int32_t value[2] = {f, side};
            if (!int_pair_to_int_pair_hash_multimap_insert(relation.m, key, value))
                return QUORVANE_STATUS_NO_MEMORY;
        }
    }

    // Link the faces around each edge in one cycle and classify the edge.
    const int32_t keys = relation.m->keys->count;
    // Two ints per value id: the face number at 2 * id and its side at 2 * id + 1.
    const int32_t* values = hash_multimap_values<int32_t>(relation.m);
    owned<int32_t> value_count = quorvane::allocate_array<int32_t>(int64_t{keys} + 1);
    if (!value_count) return QUORVANE_STATUS_NO_MEMORY;
    // If an edge's values come up as faces 4, 7 and 9, the links become 4 to 7, 7 to 9 and, after
    // the walk, 9 to 4.
    for (int32_t key = 1; key <= keys; ++key) {
        int32_t first = 0, previous = 0, n = 0;
        for_each_value(relation.m, key, [&](int32_t id) {
            if (previous)
                faces[static_cast<size_t>(values[2 * previous] - 1)]
                    .neighbour[values[2 * previous + 1] - 1] = values[2 * id];
            else
                first = id;
            previous = id;
            ++n;
        });
        // Closes the ring. A single face is left out so that its neighbour stays 0 instead of
        // pointing at itself.
        if (n >= 2)
            faces[static_cast<size_t>(values[2 * previous] - 1)]
                .neighbour[values[2 * previous + 1] - 1] = values[2 * first];
        // Kept for the second pass: the graphs are sized from the totals, which are known only
        // after this loop.
        value_count[key] = n;
        if (n == 1) ++c->free_edges;
        if (n >= 3) ++c->non_manifold_edges;
    }

    // Vertex graphs of the free and of the non-manifold edges.
    auto make_graph = [](int n) -> hash_multimap* {
        const int32_t size = n > 2 ? n : 2;
        return int_to_int_hash_multimap_new(size, size, 3, 3);
    };
    multimap_deleter free_graph, non_manifold_graph;
    if (c->free_edges > 0 && !(free_graph.m = make_graph(c->free_edges)))
        return QUORVANE_STATUS_NO_MEMORY;
    if (c->non_manifold_edges > 0 && !(non_manifold_graph.m = make_graph(c->non_manifold_edges)))
        return QUORVANE_STATUS_NO_MEMORY;
    const int_pair_key* pairs = hash_set_keys<int_pair_key>(relation.m->keys);
    for (int32_t key = 1; key <= keys; ++key) {
        // An edge with exactly two faces is an ordinary interior edge and belongs to neither
        // graph. The others have a count of 1 or at least 3, for which the matching graph was
        // created above.
        if (value_count[key] == 2) continue;
        hash_multimap* graph = value_count[key] == 1 ? free_graph.m : non_manifold_graph.m;
        const int32_t a = pairs[key].v[0], b = pairs[key].v[1];
        // Both directions are stored so that the flood fill can cross the edge from either end.
        if (!int_to_int_hash_multimap_insert(graph, &a, &b) ||
            !int_to_int_hash_multimap_insert(graph, &b, &a))
            return QUORVANE_STATUS_NO_MEMORY;
    }

    // The minimum of 11 matters because push grows the stack by doubling. From 110 faces on, it
    // starts at a tenth of the face count, such as 500 for 5000 faces.
    vector_deleter stack{int_vector_new(F >= 110 ? static_cast<int32_t>(F / 10) : 11)};
    if (!stack.v) return QUORVANE_STATUS_NO_MEMORY;
    if ((s = graph_components(free_graph.m, stack.v, &c->free_components)) != 0) return s;
    if ((s = graph_components(non_manifold_graph.m, stack.v, &c->non_manifold_components)) != 0)
        return s;

    // Surface components through the neighbour links.
    for (int32_t start = 1; start <= F; ++start) {
        if (faces[static_cast<size_t>(start - 1)].component) continue;
        const int component = ++c->surface_components;
        faces[static_cast<size_t>(start - 1)].component = component;
        stack.v->count = 0;
        if (!push(stack.v, start)) return QUORVANE_STATUS_NO_MEMORY;
        while (stack.v->count > 0) {
            // The reference stays valid while push grows the stack, because faces is a separate
            // array that is not resized.
            const statistics_face_record& g = faces[static_cast<size_t>(pop(stack.v) - 1)];
            for (int side = 1; side <= side_count(g); ++side) {
                const int32_t next = g.neighbour[side - 1];
                if (next && !faces[static_cast<size_t>(next - 1)].component) {
                    faces[static_cast<size_t>(next - 1)].component = component;
                    if (!push(stack.v, next)) return QUORVANE_STATUS_NO_MEMORY;
                }
            }
        }
    }
    faces.reset();
    // Released before the counter maps are built, to limit peak memory. The pointer is cleared so
    // that the destructor does not free the map again; values and pairs must not be used from here
    // on.
    relation.m = (hash_multimap_free(relation.m), nullptr);

    static constexpr int tetrahedron_pairs[6][2] = {{0, 2}, {2, 1}, {1, 0}, {0, 3}, {3, 2}, {1, 3}};
    // Without mesh edges both outside counts stay 0 and the tetrahedra are not read.
    if (E == 0) return 0;
    const element_group surface[2] = {
        {quorvane_mesh_get_triangle_vertices, T, quorvane::triangle_sides, 3},
        {quorvane_mesh_get_quadrangle_vertices, Q, quorvane::quadrangle_sides, 4},
    };
    // With no surface elements at all, every mesh edge counts as outside.
    if ((s = edges_outside(mesh, E, surface, 2, &c->outside_surface)) != 0) return s;
    // Only tetrahedra count as volume elements here.
    if ((s = quorvane_mesh_get_tetrahedron_count(mesh, &P)) != 0) return s;
    const element_group volume[1] = {{quorvane_mesh_get_tetrahedron_vertices, P, tetrahedron_pairs, 6}};
    if ((s = edges_outside(mesh, E, volume, 1, &c->outside_volume)) != 0) return s;
    return 0;
}

}  // namespace

quorvane_status mesh_statistics_topological(quorvane_mesh* mesh, const char* prefix) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    quorvane_context* context = nullptr;
    if (quorvane_mesh_get_context(mesh, &context) != 0 || !context) return QUORVANE_STATUS_ERROR;
    const quorvane::reporter out(context, "", 256);
    // Sent before the computation, so in the human form a failure leaves this heading with no
    // counts below it.
    if (!prefix) out.send(0, "Mesh topological statistics : \n");
    topology_counts c;
    const quorvane_status s = compute(mesh, &c);
    if (s != 0) return s;
    if (prefix) {
        out.send(0, "VALID.%s.free_edge.count = %d\n", prefix, c.free_edges);
        out.send(0, "VALID.%s.free_edge_component.count = %d\n", prefix, c.free_components);
        out.send(0, "VALID.%s.non_manifold_edge.count = %d\n", prefix, c.non_manifold_edges);
        out.send(0, "VALID.%s.non_manifold_edge_component.count = %d\n", prefix,
                 c.non_manifold_components);
        out.send(0, "VALID.%s.surface_component_by_edge.count = %d\n", prefix,
                 c.surface_components);
        out.send(0, "VALID.%s.edge_outside_surface_elements.count = %d\n", prefix,
                 c.outside_surface);
        out.send(0, "VALID.%s.edge_outside_volume_elements.count = %d\n", prefix,
                 c.outside_volume);
    } else {
        // The human form puts each component count on the line of its edge count, so five lines
        // carry the seven values.
        out.send(0, "    Number of free edges :          %d (%d components) \n", c.free_edges,
                 c.free_components);
        out.send(0, "    Number of non-manifold edges :  %d (%d components) \n",
                 c.non_manifold_edges, c.non_manifold_components);
        out.send(0, "    Number of surface components (edge neighbourings) : %d \n",
                 c.surface_components);
        out.send(0, "    Number of edges outside surface elements: %d \n", c.outside_surface);
        out.send(0, "    Number of edges outside volume elements : %d \n", c.outside_volume);
    }
    return 0;
}
