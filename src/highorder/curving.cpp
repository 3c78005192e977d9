/*
 * Places the edge and centre nodes of a quadratic surface mesh on a shape deduced from vertex
 * normals, feature tangents and face normals, and reports how far the mesh nodes lie from their
 * targets. The first job writes only into the targets array, face by face, with a quadrangle's
 * edges done before its centre. The second reads coordinates and targets, flags the edge nodes
 * that deviate too much, sends one message per flagged node and prints statistics in verbose mode.
 * Both walk the triangles first and then the quadrangles, with faces and nodes numbered from 1.
 */
#include <cmath>
#include <cstdio>

#include "highorder/ho_heap.h"
#include "highorder/parallel/parallel.h"
#include "highorder/session.h"
#include "highorder/surface.h"
#include "highorder/topology.h"
#include "highorder/vec3.h"

namespace {

// A node may move at most a quarter of its edge (squared: 1/16).
constexpr double kQuarterSquared = 0.0625;

int corners_of(int32_t kind) { return kind == HOELEM_QUADRILATERAL ? 4 : 3; }

// The curved position of the edge node on local edge e of a face, or false
// when the edge keeps its target.
bool curved_edge_node(const p1topk_context* context, const p1topk_surface* surface, int32_t kind,
                      int32_t index, int e, const double (*vertex_normals)[3], double q[3]) {
    const p1topk_surface_face* face = p1topk_surface_face_at(surface, kind, index);
    const int n = corners_of(kind);
    const p1topk_surface_face* other =
        p1topk_surface_face_at(surface, face->neighbour_kind[e], face->neighbours[e]);
    // Without a face across the edge there is no second normal to average, so the target already
    // in the array is left alone.
    if (!other) return false;
    double ne[3];
    vec3_add(face->normal, other->normal, ne);
    vec3_normalize(ne);
    const double* A = surface->vertices[face->vertices[e]].xyz;
    const double* B = surface->vertices[face->vertices[(e + 1) % n]].xyz;
    double M[3], X1[3], X2[3];
    vec3_lincomb(0.5, A, 0.5, B, M);
    // The limit is compared in squares to avoid roots: an edge of length 2 has L2 = 4, the bound
    // is 0.0625 * 4 = 0.25, and q may lie at most 0.5 from M.
    const double L2 = vec3_distance_squared(A, B);
    // On a feature edge the surface has no common normal, so the node follows the edge's tangents:
    // the line from each end along its tangent is cut with the plane through M across the edge
    // direction.
    if (face->feature_mask & (1u << e)) {
        double TA[3], TB[3];
        p1topk_vertex_tangent(surface, index, kind, e, e, TA, context->feature_angle_cosine);
        p1topk_vertex_tangent(surface, index, kind, (e + 1) % n, e, TB, context->feature_angle_cosine);
        const double* de = face->edges[e].direction;
        line_plane_intersection(A, TA, M, de, X1);
        line_plane_intersection(B, TB, M, de, X2);
    } else {
        // On a smooth edge the line from M along the mean normal of the two faces is cut with the
        // tangent plane at each end. On a flat surface both cuts fall on M and the node stays in
        // the middle.
        line_plane_intersection(M, ne, A, vertex_normals[e], X1);
        line_plane_intersection(M, ne, B, vertex_normals[(e + 1) % n], X2);
    }
    double W[3];
    vec3_lincomb(0.5, X1, 0.5, X2, W);
    quadratic_midpoint(A, B, q, W);
    // A line parallel to its plane gives no point: the node stays straight.
    if (!vec3_finite(q) || vec3_distance_squared(q, M) > kQuarterSquared * L2) vec3_copy(M, q);
    return true;
}

}  // namespace

void p1topk_curve_from_surface(p1topk_context* context, const p1topk_surface* surface,
                               const hoelem_mesh* mesh, double* targets) {
    // The node positions used below (edges from index n, quadrangle centre at 8) hold for order 2
    // only; other meshes keep their targets.
    if (mesh->order != 2) return;
    for (int32_t kind : {HOELEM_TRIANGLE, HOELEM_QUADRILATERAL}) {
        const int n = corners_of(kind);
        const int32_t count = kind == HOELEM_TRIANGLE ? surface->triangle_count : surface->quadrangle_count;
        for (int32_t i = 1; i <= count; ++i) {
            double normals[4][3];
            for (int c = 0; c < n; ++c) p1topk_vertex_normal(surface, i, kind, c, normals[c]);
            // Face i of the surface and element i of the mesh are taken as the same face, so both
            // must be numbered alike and list their corners in the same order.
            const int32_t* nodes = hoelem_element_nodes(mesh, kind, i);
            for (int e = 0; e < n; ++e) {
                double q[3];
                if (curved_edge_node(context, surface, kind, i, e, normals, q))
                    vec3_copy(q, targets + 3 * int64_t{nodes[n + e]});
            }
            if (kind != HOELEM_QUADRILATERAL) continue;
            const p1topk_surface_face* face = p1topk_surface_face_at(surface, kind, i);
            const double* P[4];
            for (int c = 0; c < 4; ++c) P[c] = surface->vertices[face->vertices[c]].xyz;
            double G[3], W[3] = {0, 0, 0};
            vec3_average(4, P, G);
            // The longer diagonal sets the limit for the centre: a unit square has D2 = 2, so the
            // centre may move by the root of 0.125, about 0.354, a quarter of that diagonal.
            const double D2 = std::fmax(vec3_distance_squared(P[0], P[2]), vec3_distance_squared(P[1], P[3]));
            for (int c = 0; c < 4; ++c) {
                double X[3];
                line_plane_intersection(G, face->normal, P[c], normals[c], X);
                vec3_add_to(X, W);
            }
            vec3_scale(0.25, W);
            // This points into targets, so the test below sees the position the call has just
            // written. The call comes after the edge loop, when this face's edge targets are in
            // place.
            double* centre = targets + 3 * int64_t{nodes[8]};
            quadrangle_centre_node(targets, nodes, W);
            if (!vec3_finite(centre) || vec3_distance_squared(G, centre) > kQuarterSquared * D2)
                vec3_copy(G, centre);
        }
    }
}

int32_t p1topk_curvature_report(p1topk_context* context, const hoelem_mesh* mesh,
                                const double* targets) {
    const int64_t nodes = mesh->node_count;
    // One flag per node rather than per face edge: a node shared by two faces gets a single
    // message.
    auto* flags = ho_alloc_zeroed<uint8_t>(nodes + 1);
    if (!flags) return 0;
    double sum_d = 0, max_d = 0, sum_r = 0, max_r = 0;
    int64_t volume = 0, surface = 0, face_edges = 0;
    const double* xyz = mesh->coordinates;
    for (int32_t kind : {HOELEM_TRIANGLE, HOELEM_QUADRILATERAL}) {
        const int n = corners_of(kind);
        for (int32_t i = 1; i <= mesh->count_by_kind[kind]; ++i) {
            const int32_t* list = hoelem_element_nodes(mesh, kind, i);
            auto at = [&](int j) { return xyz + 3 * int64_t{list[j]}; };
            double u[3], v[3], normal[3];
            // The first three corners give the normal, for a quadrangle too. Its sense does not
            // matter, because only the absolute value of the dot product is used.
            vec3_sub(at(2), at(0), u);
            vec3_sub(at(1), at(0), v);
            vec3_cross(u, v, normal);
            vec3_normalize(normal);
            face_edges += n;
            for (int e = 0; e < n; ++e) {
                const int32_t m = list[n + e];
                const double* A = at(e);
                const double* B = at((e + 1) % n);
                const double* target = targets + 3 * int64_t{m};
                const double d = vec3_distance(xyz + 3 * int64_t{m}, target);
                const double r = d / vec3_distance(A, B);
                sum_d += d;
                sum_r += r;
                max_d = std::fmax(max_d, d);
                max_r = std::fmax(max_r, r);
                // Written as a negation so that a NaN ratio, from a zero distance on an edge of
                // zero length, is skipped too.
                if (!(r >= context->curvature_deviation_threshold)) continue;
                flags[m] = 1;
                double w[3];
                vec3_lincomb(0.5, A, 0.5, B, w);
                vec3_sub_from(target, w);
                vec3_normalize(w);
                // The direction between the straight midpoint and the target counts as volume when
                // it lies within 45 degrees of the face normal, otherwise as surface.
                if (std::fabs(vec3_dot(w, normal)) > std::sqrt(2.0) / 2)
                    ++volume;
                else
                    ++surface;
            }
        }
    }
    // The warning names the node by its number in the output mesh: the input
    // surface's numbering once it is restored, the vertices' input numbers
    // once the renumbering is undone (new nodes keep theirs).
    int32_t* output = nullptr;
    const p1topk_surface* input = context->surface;
    if (input && (input->input_triangle_count > 0 || input->input_quadrangle_count > 0) &&
        context->surface_node_map) {
        output = ho_alloc<int32_t>(nodes + 1);
        // If the numbering cannot be built the whole report fails with 0, before any message is
        // sent.
        if (!output || p1topk_surface_numbering(mesh, context->surface_node_map, output,
                                                context->vertex_permutation,
                                                context->renumbered_vertex_count) != 1) {
            ho_free(output);
            ho_free(flags);
            return 0;
        }
    }
    for (int64_t j = 1; j <= nodes; ++j) {
        if (!flags[j]) continue;
        int32_t number = static_cast<int32_t>(j);
        // The two maps apply in this order: the permutation first, then output, which is indexed
        // by the permuted number.
        if (j <= context->renumbered_vertex_count && context->vertex_permutation)
            number = static_cast<int32_t>(context->vertex_permutation[j].second);
        if (output) number = output[number];
        char text[512];
        std::snprintf(text, sizeof text, "the quadratic node %d is not exactly on the geometry\n",
                      number);
        if (context->session)
            highorder_send_message_with_data(context->session, 8111, &number, 1, nullptr, 0, text);
    }
    ho_free(output);
    ho_free(flags);
    if (context->verbose) {
        // An edge between two faces was visited twice, so sums and counts are halved: a closed
        // surface of 4 triangles has 12 face edges and k = 6.
        const int64_t k = face_edges / 2;
        // No surface edge: the means are 0.
        const double mean_d = k > 0 ? sum_d * 0.5 / static_cast<double>(k) : 0;
        const double mean_r = k > 0 ? sum_r * 0.5 / static_cast<double>(k) : 0;
        std::puts(p1topk_rule);
        std::puts(" Curvature evaluation");
        std::puts(p1topk_rule);
        std::printf(" Number of surface middle vertices: %d\n", static_cast<int>(k));
        std::printf(" Distance from curved position    : mean = %-10g, max = %-10g\n", mean_d, max_d);
        std::printf(" Chordal deviation                : mean = %-10g, max = %-10g\n", mean_r, max_r);
        // The halves are taken separately so that this total equals the sum of the two figures
        // printed next: 3 and 3 give 1 + 1 = 2.
        std::printf(" Nodes with deviation > %-6g    : %d\n", context->curvature_deviation_threshold,
                    static_cast<int>(volume / 2 + surface / 2));
        std::printf(" Rejection constraints            : volume = %d, surface = %d\n",
                    static_cast<int>(volume / 2), static_cast<int>(surface / 2));
        std::puts(p1topk_rule);
        std::puts("");
        std::fflush(stdout);
    }
    return 1;
}
