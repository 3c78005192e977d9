/*
 * Prepares a surface of triangles and quadrangles and moves mid-edge and mid-face nodes of a
 * volume mesh onto it. A surface comes either from the caller's input or from the mesh's own
 * boundary faces; linking faces across shared edges must come first, then face normals and feature
 * edges, and only then can vertex normals and tangents be asked for. Those last two walk from face
 * to face around a vertex and stop at feature edges. Faces and vertices count from 1, and a
 * neighbour kind of 0 means that there is no neighbour.
 */
#include "highorder/surface.h"

#include <cmath>
#include <cstdio>

#include "highorder/ho_heap.h"
#include "highorder/topology.h"
#include "highorder/vec3.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Moves a fan walk may make around one vertex.
constexpr int kWalkSteps = 100;

int corners_of(int32_t kind) { return kind == HOELEM_QUADRILATERAL ? 4 : 3; }

const double* position(const p1topk_surface* surface, int32_t vertex) {
    return surface->vertices[vertex].xyz;
}

// -1 when the face does not hold the vertex; fan_walk uses that to stop.
int local_index(const p1topk_surface_face* face, int n, int32_t vertex) {
    for (int j = 0; j < n; ++j)
        if (face->vertices[j] == vertex) return j;
    return -1;
}

// The interior angle (degrees) of a face at its local vertex j; unit copies
// of one direction may dot to just above 1, hence the clamp.
double corner_angle(const p1topk_surface* surface, const p1topk_surface_face* face, int n, int j) {
    const double* p = position(surface, face->vertices[j]);
    double u1[3], u2[3];
    vec3_sub(position(surface, face->vertices[(j + 1) % n]), p, u1);
    // Adding n before the modulo keeps the previous corner non-negative: for j = 0 in a triangle,
    // (0 + 3 - 1) % 3 = 2. A square's corner has perpendicular sides, so the dot product is 0 and
    // the result 90.
    vec3_sub(position(surface, face->vertices[(j + n - 1) % n]), p, u2);
    vec3_normalize(u1);
    vec3_normalize(u2);
    double c = vec3_dot(u1, u2);
    c = c > 1 ? 1 : (c < -1 ? -1 : c);
    return std::acos(c) * 180 / kPi;
}

// One walk around vertex v starting at face (kind, index): the first sweep
// crosses the edge ending at v, the second, from the start face again, the
// edge starting at v. visit(face, n, j, edge, second_sweep) returns whether
// the walk may cross that edge; a missing neighbour ends the sweep too.
template <class Visit>
void fan_walk(const p1topk_surface* surface, int32_t start, int32_t start_kind, int32_t v,
              Visit&& visit) {
    int32_t g = start, kind = start_kind;
    bool second = false;
    int steps = 0;
    for (;;) {
        const p1topk_surface_face* face = p1topk_surface_face_at(surface, kind, g);
        const int n = corners_of(kind);
        const int j = face ? local_index(face, n, v) : -1;
        if (j < 0) return;
        // Edge e runs from local vertex e to e + 1, so edge j starts at v and the one before it
        // ends there. The walk relies on neighbouring faces being oriented alike: the edge it came
        // in by then starts at v in the new face, and the one ending at v leads onward.
        const int edge = second ? j : (j + n - 1) % n;
        // visit runs before the neighbour is tested, so it also sees edges on the border of the
        // surface.
        const bool cross = visit(face, n, j, edge, second) && face->neighbour_kind[edge] != 0;
        // Without a crossing the walk goes back to the start face for the second sweep. That face
        // is therefore visited twice, and a visitor that sums over faces has to skip the repeat.
        int32_t next = start, next_kind = start_kind;
        if (!cross) {
            if (second) return;
            second = true;
        } else {
            next = face->neighbours[edge];
            next_kind = face->neighbour_kind[edge];
            // The fan is closed and the first sweep has gone all the way round, so a second sweep
            // would only repeat its faces.
            if (!second && next == start && next_kind == start_kind) return;
        }
        // The count runs over both sweeps and ends walks that meet no other stop, such as a loop
        // that does not pass through the start face again.
        if (steps > kWalkSteps) return;
        ++steps;
        g = next;
        kind = next_kind;
    }
}

// Edge e of a face, entered into the topology's hash.
struct topology_entry {
    // The smaller vertex of the edge. The slot is the sum of both vertices, so sum and key
    // together identify an edge in either direction: 3-7 and 7-3 share slot 10 with key 3, while
    // 4-6 is in slot 10 with key 4.
    int32_t key;
    int32_t face;
    // kind, face and edge describe the first face seen on the edge. A count of 0 marks an empty
    // slot.
    uint8_t kind, edge, count;
    // Index of the next entry in the chain; 0 ends it, which is unambiguous because chained
    // entries start after the head slots.
    int64_t next;
};

// Clears one side only; the caller clears the face opposite separately.
void unlink(p1topk_surface* surface, int32_t kind, int32_t face, int edge) {
    p1topk_surface_face* f = p1topk_surface_face_at(surface, kind, face);
    f->neighbours[edge] = 0;
    f->neighbour_kind[edge] = 0;
    f->neighbour_edge[edge] = 0;
}

}  // namespace

// Returns null for kind 0 and for numbers outside 1..count, so a missing neighbour can be looked
// up without testing it first.
p1topk_surface_face* p1topk_surface_face_at(const p1topk_surface* surface, int32_t kind,
                                            int32_t face) {
    if (kind == HOELEM_TRIANGLE && face >= 1 && face <= surface->triangle_count && surface->triangles)
        return &surface->triangles[face];
    if (kind == HOELEM_QUADRILATERAL && face >= 1 && face <= surface->quadrangle_count &&
        surface->quadrangles)
        return &surface->quadrangles[face];
    return nullptr;
}

// Corners are compared in order, so (7, 9, 4) does not match (4, 7, 9) although it is the same
// triangle. The first mismatch returns 0, with details printed only when verbose. Quadrangles are
// not compared, nor are input triangles beyond those of the mesh.
int32_t p1topk_check_surface_numbering(const p1topk_context* context, const hoelem_mesh* mesh,
                                       const p1topk_surface* surface) {
    for (int32_t i = 1; i <= surface->input_triangle_count; ++i) {
        if (i > mesh->count_by_kind[HOELEM_TRIANGLE]) break;
        const int32_t* volume = hoelem_element_nodes(mesh, HOELEM_TRIANGLE, i);
        const int32_t* input = surface->input_triangles[i];
        if (volume[0] == input[0] && volume[1] == input[1] && volume[2] == input[2]) continue;
        if (context->verbose) {
            std::puts("Inconsistent volume and surface mesh numbering:");
            std::printf(" triangle %d from the P1 volume  mesh is made of %8d %8d %8d\n", i,
                        volume[0], volume[1], volume[2]);
            std::printf(" triangle %d from the P2 surface mesh is made of %8d %8d %8d\n", i,
                        input[0], input[1], input[2]);
        }
        return 0;
    }
    return 1;
}

// triple holds the two ends of a surface edge and its middle vertex. The ends are looked up as
// mesh node numbers, so both numberings must agree on corners, while the middle vertex has its own
// number in the surface. An edge the mesh does not have is skipped without notice.
void p1topk_conform_edge_node(p1topk_context* context, const p1topk_surface* surface,
                              const hoelem_mesh* mesh, double* targets, const int32_t triple[3]) {
    int32_t kind = 0, index = 0;
    if (p1topk_edge_table_find(mesh, &context->edge_table, triple[0], triple[1], 1, &kind, &index) ==
        0)
        return;
    const auto& num = *hoelem_numbering(kind);
    const int32_t* nodes = hoelem_element_nodes(mesh, kind, index);
    for (int e = 0; e < num.edge_count; ++e) {
        const int32_t p = nodes[num.edges[e][0]], q = nodes[num.edges[e][1]];
        // The element may run along the edge in either direction, so both orders of the ends
        // match.
        if (!((p == triple[0] && q == triple[1]) || (p == triple[1] && q == triple[0]))) continue;
        const int32_t node = nodes[hoelem_edge_node_index(kind, 2, e, 0)];
        // Targets hold three values per node, with node 1 at index 3. The 64-bit product keeps
        // large node numbers from overflowing an int.
        vec3_copy(position(surface, triple[2]), targets + 3 * int64_t{node});
        context->surface_node_map[node] = triple[2];
        return;
    }
}

int32_t p1topk_conform_to_surface(p1topk_context* context, const p1topk_surface* surface,
                                  const hoelem_mesh* mesh, double* targets) {
    ho_free(context->surface_node_map);
    // Zeroed, so 0 means that the node was not moved to the surface. The only failure reported by
    // this function is this allocation.
    context->surface_node_map = ho_alloc_zeroed<int32_t>(int64_t{mesh->node_count} + 1);
    if (!context->surface_node_map) return 0;
    for (int32_t i = 1; i <= surface->input_triangle_count; ++i) {
        const int32_t* t = surface->input_triangles[i];
        for (int e = 0; e < 3; ++e) {
            // Corners come first in the list, then the middle of edge e at 3 + e: edge 2 gives
            // {t[2], t[0], t[5]}. An edge shared by two faces is handled twice, and the later
            // write stands.
            const int32_t triple[3] = {t[e], t[(e + 1) % 3], t[3 + e]};
            p1topk_conform_edge_node(context, surface, mesh, targets, triple);
        }
    }
    for (int32_t i = 1; i <= surface->input_quadrangle_count; ++i) {
        const int32_t* q = surface->input_quadrangles[i];
        for (int e = 0; e < 4; ++e) {
            const int32_t triple[3] = {q[e], q[(e + 1) % 4], q[4 + e]};
            p1topk_conform_edge_node(context, surface, mesh, targets, triple);
        }
        int32_t a = 0, b = 0;
        // A quadrangle is recognised by one diagonal, looked up in the same table as the edges.
        // The table must therefore hold diagonals too; otherwise the centre node keeps its target.
        p1topk_quad_diagonal(HOELEM_QUADRILATERAL, 0, q, &a, &b);
        int32_t kind = 0, index = 0;
        if (p1topk_edge_table_find(mesh, &context->edge_table, a, b, 1, &kind, &index) == 0)
            continue;
        const auto& num = *hoelem_numbering(kind);
        const int32_t* nodes = hoelem_element_nodes(mesh, kind, index);
        // The element found may have several faces; its four-cornered ones are compared by their
        // diagonal, in either direction, to find the one whose centre node takes the position of
        // q[8].
        for (int f = 0; f < num.face_count; ++f) {
            if (num.face_sizes[f] != 4) continue;
            int32_t p = 0, r = 0;
            p1topk_quad_diagonal(kind, f, nodes, &p, &r);
            if (!((p == a && r == b) || (p == b && r == a))) continue;
            const int32_t node = nodes[hoelem_face_node_index(kind, 2, f, 0)];
            vec3_copy(position(surface, q[8]), targets + 3 * int64_t{node});
            context->surface_node_map[node] = q[8];
            break;
        }
    }
    return 1;
}

// The caller owns the result. Every mesh node is copied, interior ones included, so that a surface
// vertex has the same number as its mesh node and face corners need no renumbering. Neighbours,
// normals and feature masks stay zero until p1topk_prepare_surface runs.
p1topk_surface* p1topk_extract_surface(const hoelem_mesh* mesh) {
    auto* surface = ho_alloc_zeroed<p1topk_surface>(1);
    if (!surface) return nullptr;
    surface->vertex_count = mesh->node_count;
    surface->vertices = ho_alloc_zeroed<p1topk_surface_vertex>(int64_t{mesh->node_count} + 1);
    surface->triangle_count = mesh->count_by_kind[HOELEM_TRIANGLE];
    surface->quadrangle_count = mesh->count_by_kind[HOELEM_QUADRILATERAL];
    surface->triangles = ho_alloc_zeroed<p1topk_surface_face>(int64_t{surface->triangle_count} + 1);
    surface->quadrangles =
        ho_alloc_zeroed<p1topk_surface_face>(int64_t{surface->quadrangle_count} + 1);
    if (!surface->vertices || !surface->triangles || !surface->quadrangles) {
        p1topk_surface_free(surface);
        return nullptr;
    }
    for (int64_t j = 1; j <= mesh->node_count; ++j)
        vec3_copy(mesh->coordinates + 3 * j, surface->vertices[j].xyz);
    for (int32_t kind : {HOELEM_TRIANGLE, HOELEM_QUADRILATERAL})
        for (int32_t i = 1; i <= mesh->count_by_kind[kind]; ++i) {
            const int32_t* nodes = hoelem_element_nodes(mesh, kind, i);
            p1topk_surface_face* face = p1topk_surface_face_at(surface, kind, i);
            for (int c = 0; c < corners_of(kind); ++c) face->vertices[c] = nodes[c];
        }
    return surface;
}

// Expects zeroed neighbour fields, as p1topk_extract_surface leaves them, because border edges are
// not written here.
int32_t p1topk_build_surface_topology(p1topk_surface* surface) {
    // Two vertex numbers add up to at most twice the vertex count, so the sum can index the heads
    // directly. Each face edge adds at most one chained entry, which bounds the pool. A
    // tetrahedron has 10 heads and 12 pool entries but chains only once, since just 1-4 and 2-3
    // share a sum, 5.
    const int64_t slots = 2 * (int64_t{surface->vertex_count} + 1);
    const int64_t pool = 3 * int64_t{surface->triangle_count} + 4 * int64_t{surface->quadrangle_count};
    auto* hash = ho_alloc_zeroed<topology_entry>(slots + pool);
    if (!hash) return 0;
    int64_t next_free = slots;
    auto link_face_edge = [&](int32_t kind, int32_t face_number, int edge) {
        p1topk_surface_face* face = p1topk_surface_face_at(surface, kind, face_number);
        const int n = corners_of(kind);
        const int32_t a = face->vertices[edge], b = face->vertices[(edge + 1) % n];
        const int32_t key = a < b ? a : b;
        const topology_entry fresh = {key, face_number, static_cast<uint8_t>(kind),
                                      static_cast<uint8_t>(edge), 1, 0};
        int64_t e = int64_t{a} + b;
        if (hash[e].count == 0) {
            hash[e] = fresh;
            return;
        }
        for (;;) {
            topology_entry& entry = hash[e];
            if (entry.key == key && entry.count < 255) {
                ++entry.count;
                // The second face on an edge: the link is written on both sides, each storing the
                // other's local edge number so that it can be undone from either.
                if (entry.count == 2) {
                    p1topk_surface_face* other = p1topk_surface_face_at(surface, entry.kind, entry.face);
                    face->neighbours[edge] = entry.face;
                    face->neighbour_edge[edge] = entry.edge;
                    face->neighbour_kind[edge] = entry.kind;
                    other->neighbours[entry.edge] = face_number;
                    other->neighbour_edge[entry.edge] = static_cast<uint8_t>(edge);
                    other->neighbour_kind[entry.edge] = static_cast<uint8_t>(kind);
                    return;
                }
                if (entry.count == 3) {
                    // A third face on the edge: nobody has a neighbour across it.
                    p1topk_surface_face* other = p1topk_surface_face_at(surface, entry.kind, entry.face);
                    // The opposite face is known only through this face's link, so it has to be
                    // cleared before the link itself.
                    if (other->neighbour_kind[entry.edge] != 0)
                        unlink(surface, other->neighbour_kind[entry.edge], other->neighbours[entry.edge],
                               other->neighbour_edge[entry.edge]);
                    unlink(surface, entry.kind, entry.face, entry.edge);
                    return;
                }
            }
            if (entry.next == 0) break;
            e = entry.next;
        }
        hash[e].next = next_free;
        hash[next_free++] = fresh;
    };
    for (int32_t i = 1; i <= surface->triangle_count; ++i)
        for (int e = 0; e < 3; ++e) link_face_edge(HOELEM_TRIANGLE, i, e);
    for (int32_t i = 1; i <= surface->quadrangle_count; ++i)
        for (int e = 0; e < 4; ++e) link_face_edge(HOELEM_QUADRILATERAL, i, e);
    ho_free(hash);
    return 1;
}

void p1topk_triangle_normal(const p1topk_surface* surface, p1topk_surface_face* face) {
    double u[3], v[3];
    vec3_sub(position(surface, face->vertices[2]), position(surface, face->vertices[0]), u);
    vec3_sub(position(surface, face->vertices[1]), position(surface, face->vertices[0]), v);
    // The order of the factors sets the side: corners (0,0,0), (1,0,0), (0,1,0) give (0,0,-1), so
    // a face seen counterclockwise has its normal pointing away from the viewer.
    vec3_cross(u, v, face->normal);
    vec3_normalize(face->normal);
}

// The diagonals crossed so that a quadrangle and a triangle of the same
// vertex order get the same normal.
void p1topk_quadrangle_normal(const p1topk_surface* surface, p1topk_surface_face* face) {
    double u[3], v[3];
    vec3_sub(position(surface, face->vertices[0]), position(surface, face->vertices[2]), u);
    vec3_sub(position(surface, face->vertices[3]), position(surface, face->vertices[1]), v);
    vec3_cross(u, v, face->normal);
    vec3_normalize(face->normal);
}

// Directions follow each face's own vertex order, so two faces oriented alike store opposite
// directions for their shared edge.
static void face_edges(const p1topk_surface* surface, p1topk_surface_face* face, int n) {
    for (int e = 0; e < n; ++e) {
        p1topk_surface_edge& edge = face->edges[e];
        edge.first = face->vertices[e];
        edge.second = face->vertices[(e + 1) % n];
        vec3_sub(position(surface, edge.first), position(surface, edge.second), edge.direction);
        vec3_normalize(edge.direction);
    }
}

void p1topk_triangle_edges(const p1topk_surface* surface, p1topk_surface_face* face) {
    face_edges(surface, face, 3);
}
void p1topk_quadrangle_edges(const p1topk_surface* surface, p1topk_surface_face* face) {
    face_edges(surface, face, 4);
}

void p1topk_compute_surface_normals(p1topk_surface* surface, double feature_angle_cosine) {
    for (int32_t i = 1; i <= surface->triangle_count; ++i) {
        p1topk_triangle_normal(surface, &surface->triangles[i]);
        p1topk_triangle_edges(surface, &surface->triangles[i]);
    }
    for (int32_t i = 1; i <= surface->quadrangle_count; ++i) {
        p1topk_quadrangle_normal(surface, &surface->quadrangles[i]);
        p1topk_quadrangle_edges(surface, &surface->quadrangles[i]);
    }
    // A separate pass, because the comparison needs the normals of neighbours that may come later
    // in the numbering.
    for (int32_t kind : {HOELEM_TRIANGLE, HOELEM_QUADRILATERAL}) {
        const int32_t count = kind == HOELEM_TRIANGLE ? surface->triangle_count : surface->quadrangle_count;
        for (int32_t i = 1; i <= count; ++i) {
            p1topk_surface_face* face = p1topk_surface_face_at(surface, kind, i);
            face->feature_mask = 0;
            for (int e = 0; e < corners_of(kind); ++e) {
                const p1topk_surface_face* other =
                    p1topk_surface_face_at(surface, face->neighbour_kind[e], face->neighbours[e]);
                // Bit e marks edge e as a feature. An edge without a neighbour counts as one, and
                // so does a sharp fold: with a cosine of 0.5, faces at a right angle have a dot
                // product of 0 and are marked. Edges 0 and 2 together give mask 5.
                if (!other || vec3_dot(face->normal, other->normal) < feature_angle_cosine)
                    face->feature_mask |= 1u << e;
            }
        }
    }
}

// The topology comes first because the feature test reads the neighbours; 0 means that it ran out
// of memory.
int32_t p1topk_prepare_surface(p1topk_context* context, p1topk_surface* surface) {
    if (p1topk_build_surface_topology(surface) != 1) return 0;
    p1topk_compute_surface_normals(surface, context->feature_angle_cosine);
    return 1;
}

// i is a local corner of the face. Faces beyond a feature edge are left out, so each side of a
// crease gets its own normal. An unknown face gives a zero vector.
void p1topk_vertex_normal(const p1topk_surface* surface, int32_t face, int32_t kind, int32_t i,
                          double normal[3]) {
    vec3_zero(normal);
    const p1topk_surface_face* start = p1topk_surface_face_at(surface, kind, face);
    if (!start) return;
    fan_walk(surface, face, kind, start->vertices[i],
             [&](const p1topk_surface_face* g, int n, int j, int edge, bool second) {
                 // Leaves out the start face's repeat in the second sweep. Weighting by angle
                 // makes the result independent of how a flat part is divided: two 45-degree
                 // triangle corners weigh as much as one 90-degree quadrangle corner.
                 if (!(second && g == start)) {
                     double weighted[3];
                     vec3_scaled(corner_angle(surface, g, n, j), g->normal, weighted);
                     vec3_add_to(weighted, normal);
                 }
                 return !(g->feature_mask & (1u << edge));
             });
    vec3_normalize(normal);
}

// Combines the feature edges at which the two sweeps stop, at most one each. With no feature edge
// at the vertex the result stays zero.
void p1topk_vertex_tangent(const p1topk_surface* surface, int32_t face, int32_t kind, int32_t i,
                           int32_t reference_edge, double tangent[3], double cosine) {
    vec3_zero(tangent);
    const p1topk_surface_face* start = p1topk_surface_face_at(surface, kind, face);
    if (!start) return;
    const double* reference = start->edges[reference_edge].direction;
    int hits = 0;
    fan_walk(surface, face, kind, start->vertices[i],
             [&](const p1topk_surface_face* g, int, int, int edge, bool) {
                 if (!(g->feature_mask & (1u << edge))) return true;
                 ++hits;
                 const double* d = g->edges[edge].direction;
                 const double s = vec3_dot(d, reference);
                 // Edges opposed to the reference are subtracted so that both sides of the vertex
                 // add up and do not cancel. With a cosine of 0.5, a dot product of 0.9 adds, -0.9
                 // subtracts, and 0.2 is ignored as a turn away from the curve.
                 if (s > cosine) vec3_add_to(d, tangent);
                 if (s < -cosine) vec3_sub_from(d, tangent);
                 return false;
             });
    if (hits > 0) vec3_normalize(tangent);
}
