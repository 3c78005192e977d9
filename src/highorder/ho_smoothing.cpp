/*
 * Moves the middle nodes of second-order volume elements in repeated passes, then puts elements
 * that ended up invalid back on their starting positions. p1topk_smooth_midnodes drives the
 * passes; p1topk_smooth_worker picks the nodes an element owns, and try_node gathers the elements
 * around an edge or face node. Boundary nodes step toward a target in move_to_target, interior
 * ones search for better quality in climb. Both write the mesh coordinates in place. element_flags
 * remember the pass of the last boundary move nearby and so decide which edge and face nodes are
 * tried again.
 */
#include "highorder/ho_smoothing.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "highorder/ho_heap.h"
#include "highorder/ho_quality.h"
#include "highorder/ho_quality_table.h"
#include "highorder/topology.h"
#include "highorder/vec3.h"

namespace {

// Has to stay within int8_t, at most 127, because mark_moved stores the pass number in the
// one-byte element_flags.
constexpr int32_t kLastPass = 101;
// Slots of the three counters a thread keeps and p1topk_smooth_midnodes sums after each pass.
constexpr int kAttempts = 0, kBoundaryMoves = 1, kInteriorMoves = 2;

// Node numbers are 1-based and index the coordinates directly, so entry 0 is unused. The product
// is 64-bit because three times a large node number leaves the 32-bit range.
double* position(hoelem_mesh* mesh, int32_t node) {
    return mesh->coordinates + 3 * static_cast<int64_t>(node);
}

// Quality of one element with its own quality mode; on the first
// evaluation of a move a mode-1 element below 0.5 drops to mode 0 for the
// evaluations after this one.
double element_quality(const p1topk_context* context, hoelem_mesh* mesh, int32_t kind,
                       int32_t index, bool first) {
    int8_t& mode = mesh->element_quality_modes[kind][index];
    const double q = hoelem_quality(context, kind, 2, mode, mesh->coordinates,
                                    hoelem_element_nodes(mesh, kind, index));
    // The q handed back is still the mode-1 value; the new mode counts from the next call on.
    if (first && mode == 1 && q < 0.5) mode = 0;
    return q;
}

// Evaluates the elements at the coordinates as they stand, so callers write a trial position into
// the mesh first. The result is capped at 1, which is also what an empty set gives.
double worst_quality(const p1topk_context* context, hoelem_mesh* mesh, int32_t count,
                     const int32_t* kinds, const int32_t* indices, bool first) {
    double worst = 1.0;
    for (int32_t s = 0; s < count; ++s) {
        const double q = element_quality(context, mesh, kinds[s], indices[s], first);
        // A NaN quality counts as invalid: it must block every move.
        if (!(q >= worst)) worst = std::isnan(q) ? -1.0 : q;
    }
    return worst;
}

// The shared step toward the target; length_squared is the squared
// reference length the tolerance scales.
int32_t move_to_target(p1topk_context* context, hoelem_mesh* mesh, int32_t m,
                       double length_squared, int32_t count, const int32_t* kinds,
                       const int32_t* indices) {
    const double* target = context->targets + 3 * static_cast<int64_t>(m);
    double* p = position(mesh, m);
    // Both sides are squared lengths. With a squared reference length of 4 and a tolerance of
    // 0.01, a node closer than 0.2 to its target stays put and reports no move, which lets the
    // passes come to an end.
    if (length_squared * context->length_tolerance > vec3_distance_squared(p, target)) return 0;
    double start[3];
    vec3_copy(p, start);
    // The baseline has to be taken before p changes, and this is the one call that may switch an
    // element's mode.
    const double q0 = worst_quality(context, mesh, count, kinds, indices, true);
    // Tries the full step first and halves it down to 1/64, seven positions at most; the next
    // half, 1/128, is below the limit.
    for (double w = 1.0; w > 0.01; w *= 0.5) {
        // Blends from the saved start, since p already holds the previous trial.
        for (int c = 0; c < 3; ++c) p[c] = w * target[c] + (1.0 - w) * start[c];
        const double q = worst_quality(context, mesh, count, kinds, indices, false);
        // Quality may drop, but not to half or less: from q0 = 0.6 a trial at 0.3 is refused and
        // one at 0.31 taken. Where q0 is zero or negative, a positive q is enough.
        if (q > 0 && q > 0.5 * q0) return 1;
    }
    vec3_copy(start, p);
    return 0;
}

// Hill climbing by fixed steps of length h along the directions; quality()
// evaluates the node's surroundings (first: the mode rule applies).
template <class Quality>
int32_t climb(double* p, double h, const double (*directions)[3], int32_t direction_count,
              Quality quality) {
    // Climbing needs valid surroundings to begin with; otherwise the node is left where it is and
    // no step is counted.
    double q = quality(true);
    if (!(q > 0)) return 0;
    int32_t steps = 0;
    for (;;) {
        double start[3], best_position[3];
        vec3_copy(p, start);
        vec3_copy(p, best_position);
        double best = q;
        for (int32_t d = 0; d < direction_count; ++d) {
            // Each direction starts from the same point, so a round picks the single best
            // direction instead of adding several up.
            for (int c = 0; c < 3; ++c) p[c] = start[c] + h * directions[d][c];
            const double value = quality(false);
            if (value > best) {
                best = value;
                vec3_copy(p, best_position);
            }
        }
        // A step must gain more than 0.1 percent: from 0.5 a best of 0.5004 is refused, 0.501
        // accepted. Against a quality capped at 1, as worst_quality gives, this growing factor
        // also guarantees that the loop ends.
        if (best > 1.001 * q) {
            q = best;
            vec3_copy(best_position, p);
            ++steps;
        } else {
            // p still holds the last direction tried, so it has to be put back before leaving.
            vec3_copy(start, p);
            return steps;
        }
    }
}

// A zero vector stays zero instead of dividing by zero; used as a direction in climb it merely
// tries the starting point again.
void unit_or_zero(double v[3]) {
    const double n = vec3_norm(v);
    if (n > 0) vec3_scale(1.0 / n, v);
}

// Whether the node of an edge or face may be tried under the propagation
// mode: 0 boundary only, 1 interior next to the boundary, else every one.
bool mode_allows(const p1topk_context* context, bool boundary, const int32_t* corners,
                 int32_t corner_count) {
    if (boundary) return true;
    if (context->curve_propagation_mode == 0) return false;
    if (context->curve_propagation_mode != 1) return true;
    for (int32_t c = 0; c < corner_count; ++c)
        if (context->boundary_node_flags[corners[c]]) return true;
    return false;
}

// Whether some element of the set was changed by a boundary move in this or
// the previous pass (every one qualifies in pass 1).
bool recently_moved(const p1topk_context* context, const hoelem_mesh* mesh, int32_t count,
                    const int32_t* kinds, const int32_t* indices) {
    // With the flags cleared to 0, pass 1 accepts every element since 0 >= 0; pass 5 accepts those
    // marked in pass 4 or 5.
    for (int32_t s = 0; s < count; ++s)
        if (mesh->element_flags[kinds[s]][indices[s]] >= context->pass - 1) return true;
    return false;
}

// Called after boundary moves only. Interior moves leave no mark, so an edge or face node away
// from recent boundary moves drops out of the later passes.
void mark_moved(const p1topk_context* context, hoelem_mesh* mesh, int32_t count,
                const int32_t* kinds, const int32_t* indices) {
    for (int32_t s = 0; s < count; ++s)
        mesh->element_flags[kinds[s]][indices[s]] = static_cast<int8_t>(context->pass);
}

// One edge or face node: gathers its sharing set and tries the move the
// mode allows; counts into the thread's counters.
void try_node(p1topk_context* context, hoelem_mesh* mesh, int32_t* counts, int32_t key_a,
              int32_t key_b, bool boundary, const int32_t* move_nodes, bool face) {
    int32_t kinds[P1TOPK_MAX_SHARING], indices[P1TOPK_MAX_SHARING];
    const int32_t count = p1topk_edge_table_find(mesh, &context->edge_table, key_a, key_b,
                                                 P1TOPK_MAX_SHARING, kinds, indices);
    // A set cut at the maximum would hide elements the move changes.
    if (count <= 0 || count > P1TOPK_MAX_SHARING) return;
    if (!recently_moved(context, mesh, count, kinds, indices)) return;
    ++counts[kAttempts];
    if (boundary) {
        const int32_t moved =
            face ? p1topk_move_boundary_face_node(context, mesh, move_nodes, count, kinds, indices)
                 : p1topk_move_boundary_edge_node(context, mesh, move_nodes, count, kinds, indices);
        if (moved) {
            ++counts[kBoundaryMoves];
            mark_moved(context, mesh, count, kinds, indices);
        }
    } else {
        const int32_t steps =
            face ? p1topk_move_interior_face_node(context, mesh, move_nodes, count, kinds, indices)
                 : p1topk_move_interior_edge_node(context, mesh, move_nodes, count, kinds, indices);
        // Counts the node once, however many steps it climbed.
        if (steps > 0) ++counts[kInteriorMoves];
    }
}

// Takes the kinds one after the other, so all threads of a launch work on the same kind. Returns 0
// as soon as a launch fails, leaving the remaining kinds of that pass undone.
int32_t run_kinds(p1topk_context* context, hoelem_mesh* mesh) {
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind) {
        const int32_t count = mesh->count_by_kind[kind];
        if (count == 0) continue;
        // The worker reads its kind from the context, so this must be set before either call
        // below.
        context->current_kind = kind;
        if (p1topk_worker_count(context) < 2 || count <= p1topk_serial_limit) {
            p1topk_smooth_worker(1, count, 0, context);
        } else if (parallel_launch(context->pool, context->kind_item_types[kind],
                                   context->node_item_type, p1topk_smooth_worker, context) <= 0) {
            return 0;
        }
    }
    return 1;
}

}  // namespace

// Spreads outward from the invalid elements with an explicit stack. Restoring an element also
// moves nodes it shares, which can spoil a neighbour that was valid until then, so neighbours are
// tested again and pushed in turn. The "after" qualities must have been computed beforehand.
long long p1topk_final_check(p1topk_context* context, hoelem_mesh* mesh, const double* saved,
                             int32_t (*stack)[2], uint8_t** flags) {
    int64_t top = 0;
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind) {
        const double* quality = context->quality[1][kind];
        for (int32_t i = 1; i <= mesh->count_by_kind[kind]; ++i) {
            // Written so that a NaN quality is treated as invalid too.
            if (quality[i] > 0) continue;
            // The flag is set at the push, so an element enters the stack once at most; that is
            // why one stack entry per volume element is enough.
            flags[kind][i] = 1;
            stack[top][0] = kind;
            stack[top++][1] = i;
        }
    }
    long long rejected = 0;
    while (top > 0) {
        --top;
        const int32_t kind = stack[top][0], index = stack[top][1];
        ++rejected;
        const int32_t* nodes = hoelem_element_nodes(mesh, kind, index);
        const int32_t node_count = hoelem_node_count(kind, 2);
        for (int32_t n = 0; n < node_count; ++n)
            vec3_copy(saved + 3 * static_cast<int64_t>(nodes[n]), position(mesh, nodes[n]));
        // Elements that share an edge or face also share its corners, so the balls of the corners
        // reach every neighbour that uses a restored node.
        for (int32_t c = 0; c < hoelem_vertex_count(kind); ++c) {
            const int32_t v = nodes[c];
            const int32_t size = p1topk_vertex_ball_size(context, v);
            for (int32_t b = 0; b < size; ++b) {
                int32_t other_kind = 0;
                const int32_t other = p1topk_vertex_ball_element(context, v, b, &other_kind);
                if (flags[other_kind][other]) continue;
                // Evaluated afresh because the stored quality predates the restoring, and in mode
                // 0 whatever mode the element carries.
                const double q = hoelem_quality(context, other_kind, 2, 0, mesh->coordinates,
                                                hoelem_element_nodes(mesh, other_kind, other));
                if (q > 0) continue;
                flags[other_kind][other] = 1;
                stack[top][0] = other_kind;
                stack[top++][1] = other;
            }
        }
    }
    return rejected;
}

int32_t p1topk_move_boundary_edge_node(p1topk_context* context, hoelem_mesh* mesh,
                                       const int32_t nodes[3], int32_t count, const int32_t* kinds,
                                       const int32_t* indices) {
    // Despite its name this is a squared length, as move_to_target expects.
    const double length = vec3_distance_squared(position(mesh, nodes[0]), position(mesh, nodes[1]));
    return move_to_target(context, mesh, nodes[2], length, count, kinds, indices);
}

int32_t p1topk_move_boundary_face_node(p1topk_context* context, hoelem_mesh* mesh,
                                       const int32_t nodes[5], int32_t count, const int32_t* kinds,
                                       const int32_t* indices) {
    // The first side of the face stands for its size.
    const double length = vec3_distance_squared(position(mesh, nodes[0]), position(mesh, nodes[1]));
    return move_to_target(context, mesh, nodes[4], length, count, kinds, indices);
}

// Climbs along six directions: both ways along the edge, both ways along a line from a nearby
// corner, and both ways across these two. As they come in opposite pairs, the sign of each
// difference does not matter.
int32_t p1topk_move_interior_edge_node(p1topk_context* context, hoelem_mesh* mesh,
                                       const int32_t nodes[3], int32_t count, const int32_t* kinds,
                                       const int32_t* indices) {
    const double* a = position(mesh, nodes[0]);
    const double* b = position(mesh, nodes[1]);
    double e[6][3];
    vec3_sub(a, b, e[4]);
    const double length = vec3_norm(e[4]);
    // Leaves before the division by the length and before the first sharing element is read.
    if (!(length > 0) || count < 1) return 0;
    vec3_scale(1.0 / length, e[4]);
    // The first corner of the first sharing element off the edge.
    const int32_t* first = hoelem_element_nodes(mesh, kinds[0], indices[0]);
    // 0 can mean "none found" because node numbers start at 1.
    int32_t v = 0;
    for (int32_t c = 0; c < hoelem_vertex_count(kinds[0]) && v == 0; ++c)
        if (first[c] != nodes[0] && first[c] != nodes[1]) v = first[c];
    if (v == 0) return 0;
    vec3_sub(a, position(mesh, v), e[0]);
    unit_or_zero(e[0]);
    vec3_cross(e[4], e[0], e[2]);
    // The cross product is shorter than 1 unless its factors are perpendicular, and zero if the
    // corner lies on the edge's line.
    unit_or_zero(e[2]);
    for (int c = 0; c < 3; ++c) {
        e[1][c] = -e[0][c];
        e[3][c] = -e[2][c];
        e[5][c] = -e[4][c];
    }
    return climb(position(mesh, nodes[2]), 0.01 * length, e, 6, [&](bool first_evaluation) {
        return worst_quality(context, mesh, count, kinds, indices, first_evaluation);
    });
}

// Moves the node only along the face normal, in either direction. The normal sums the cross
// products at the four corners, which averages out a face that is not flat.
int32_t p1topk_move_interior_face_node(p1topk_context* context, hoelem_mesh* mesh,
                                       const int32_t nodes[5], int32_t count, const int32_t* kinds,
                                       const int32_t* indices) {
    double edges[4][3], normal[3] = {0, 0, 0};
    for (int j = 0; j < 4; ++j)
        vec3_sub(position(mesh, nodes[j]), position(mesh, nodes[(j + 1) % 4]), edges[j]);
    for (int j = 0; j < 4; ++j) {
        double cross[3];
        vec3_cross(edges[j], edges[(j + 1) % 4], cross);
        vec3_add_to(cross, normal);
    }
    const double length = vec3_norm(normal);
    if (!(length > 0)) return 0;
    double directions[2][3];
    for (int c = 0; c < 3; ++c) {
        directions[0][c] = -normal[c] / length;
        directions[1][c] = normal[c] / length;
    }
    // For a square of side s each cross product has length s * s, so length / 4 is s * s and the
    // step is one percent of s.
    return climb(position(mesh, nodes[4]), 0.01 * std::sqrt(length / 4), directions, 2,
                 [&](bool first_evaluation) {
                     return worst_quality(context, mesh, count, kinds, indices, first_evaluation);
                 });
}

int32_t p1topk_move_hex_centre_node(p1topk_context* context, hoelem_mesh* mesh,
                                    const int32_t nodes[27], int32_t hexahedron) {
    // The four parallel edges of each of the three directions, all listed pointing the same way so
    // that their vectors add up instead of cancelling.
    static const int kGroups[3][4][2] = {{{0, 1}, {3, 2}, {7, 6}, {4, 5}},
                                         {{0, 3}, {4, 7}, {5, 6}, {1, 2}},
                                         {{0, 4}, {1, 5}, {2, 6}, {3, 7}}};
    double sums[3][3], directions[6][3];
    double length = 0;
    for (int g = 0; g < 3; ++g) {
        vec3_zero(sums[g]);
        for (const auto& edge : kGroups[g]) {
            double d[3];
            vec3_sub(position(mesh, nodes[edge[1]]), position(mesh, nodes[edge[0]]), d);
            vec3_add_to(d, sums[g]);
        }
        length += vec3_norm(sums[g]);
        vec3_copy(sums[g], directions[2 * g]);
        unit_or_zero(directions[2 * g]);
        vec3_scaled(-1.0, directions[2 * g], directions[2 * g + 1]);
    }
    // Each sum covers four edges, so twelve in total: a unit cube gives 4 + 4 + 4 = 12 and a
    // length of 1.
    length /= 12;
    if (!(length > 0)) return 0;
    return climb(position(mesh, nodes[26]), 0.01 * length, directions, 6,
                 [&](bool first_evaluation) {
                     // The centre node belongs to this hexahedron alone, so no sharing set is
                     // needed.
                     const double q = element_quality(context, mesh, HOELEM_HEXAHEDRON,
                                                      hexahedron, first_evaluation);
                     return std::isnan(q) ? -1.0 : q;
                 });
}

void p1topk_smooth_worker(int begin, int end, int thread, void* argument) {
    auto* context = static_cast<p1topk_context*>(argument);
    hoelem_mesh* mesh = context->mesh;
    const hoelem_element_type kind = context->current_kind;
    const quorvane::element_local_numbering& num = *hoelem_numbering(kind);
    // Counted here and added once: the threads' counters share cache lines.
    int32_t counts[3] = {0, 0, 0};
    for (int i = begin; i <= end; ++i) {
        // The context's flags are indexed by global element number, while i counts within the
        // kind.
        const int32_t g = p1topk_global_element_number(mesh, kind, i);
        const int32_t owned = context->ownership_flags[g];
        const int32_t boundary = context->boundary_flags[g];
        const int32_t* nodes = hoelem_element_nodes(mesh, kind, i);
        for (int e = 0; e < num.edge_count; ++e) {
            // Bits 0 to 11 stand for edges and bits from 12 (0x1000) for faces. Ownership keeps a
            // shared node from being tried once per element around it.
            if (!(owned & (1 << e))) continue;
            // The corners come first and the node to move last, the layout the move functions
            // read.
            const int32_t move[3] = {nodes[num.edges[e][0]], nodes[num.edges[e][1]],
                                     nodes[hoelem_edge_node_index(kind, 2, e, 0)]};
            const bool on_boundary = (boundary & (1 << e)) != 0;
            if (!mode_allows(context, on_boundary, move, 2)) continue;
            try_node(context, mesh, counts, move[0], move[1], on_boundary, move, false);
        }
        for (int f = 0; f < num.face_count; ++f) {
            // A triangle has no node inside at order 2, so only four-cornered faces count.
            if (num.face_sizes[f] != 4 || !(owned & (0x1000 << f))) continue;
            int32_t move[5];
            for (int c = 0; c < 4; ++c) move[c] = nodes[num.faces[f][c]];
            move[4] = nodes[hoelem_face_node_index(kind, 2, f, 0)];
            const bool on_boundary = (boundary & (0x1000 << f)) != 0;
            if (!mode_allows(context, on_boundary, move, 4)) continue;
            int32_t a = 0, b = 0;
            // Faces are looked up in the same table as edges, with two opposite corners as the
            // key.
            p1topk_quad_diagonal(kind, f, nodes, &a, &b);
            try_node(context, mesh, counts, a, b, on_boundary, move, true);
        }
        if (kind == HOELEM_HEXAHEDRON && context->curve_propagation_mode != 0) {
            bool near_boundary = false;
            // Centre nodes need a boundary corner in every mode but 0, skip the recently_moved
            // test and are not counted as attempts.
            for (int c = 0; c < 8; ++c) near_boundary |= context->boundary_node_flags[nodes[c]] != 0;
            if (near_boundary && p1topk_move_hex_centre_node(context, mesh, nodes, i) > 0)
                ++counts[kInteriorMoves];
        }
    }
    for (int c = 0; c < 3; ++c) context->smooth_counts[thread][c] += counts[c];
}

int32_t p1topk_smooth_midnodes(p1topk_context* context, hoelem_mesh* mesh) {
    if (!context || !mesh || context->mesh != mesh) return 0;
    // hoelem_mesh_new leaves these flags uninitialised, and a count from an earlier run would
    // mislead recently_moved. The extra byte is the unused entry 0.
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
        if (mesh->count_by_kind[kind] > 0)
            std::memset(mesh->element_flags[kind], 0, size_t(mesh->count_by_kind[kind]) + 1);
    double* saved = nullptr;
    int32_t(*stack)[2] = nullptr;
    if (context->final_check) {
        const int64_t nodes = mesh->node_count;
        // Taken before the first pass, as the final check needs the positions from before any
        // move.
        saved = ho_alloc<double>(3 * (nodes + 1));
        stack = ho_alloc<int32_t[2]>(static_cast<int64_t>(mesh->volume_count) + 1);
        if (!saved || !stack) {
            ho_free(saved);
            ho_free(stack);
            return 0;
        }
        std::memcpy(saved, mesh->coordinates, sizeof(double) * 3 * (size_t(nodes) + 1));
    }
    const int32_t threads = p1topk_worker_count(context);
    int32_t result = 1;
    for (int32_t pass = 1; result; ++pass) {
        for (int32_t t = 0; t < threads; ++t)
            for (int32_t& c : context->smooth_counts[t]) c = 0;
        context->pass = pass;
        if (!run_kinds(context, mesh)) {
            result = 0;
            break;
        }
        long long sums[3] = {0, 0, 0};
        for (int32_t t = 0; t < threads; ++t)
            for (int c = 0; c < 3; ++c) sums[c] += context->smooth_counts[t][c];
        if (context->verbose) {
            std::printf("       %3lld |%18lld |%18lld | %18lld\n", static_cast<long long>(pass),
                        sums[kAttempts], sums[kBoundaryMoves], sums[kInteriorMoves]);
            std::fflush(stdout);
        }
        // One idle kind of move is enough to stop. With propagation mode 0 no interior node is
        // ever tried, so exactly one pass runs.
        if (sums[kBoundaryMoves] == 0 || sums[kInteriorMoves] == 0 || pass == kLastPass) break;
    }
    // Has to precede p1topk_compute_quality so that the results land in the "after" set the final
    // check reads.
    context->quality_set = 1;
    if (result && !p1topk_compute_quality(context, mesh)) result = 0;
    if (result && context->final_check) {
        // Starts out null for every kind, so the freeing loop below also works for kinds skipped
        // or not allocated.
        uint8_t* flags[HOELEM_KIND_COUNT] = {};
        for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind) {
            if (mesh->count_by_kind[kind] == 0) continue;
            flags[kind] = ho_alloc_zeroed<uint8_t>(static_cast<int64_t>(mesh->count_by_kind[kind]) + 1);
            if (!flags[kind]) result = 0;
        }
        long long rejected = 0;
        if (result) rejected = p1topk_final_check(context, mesh, saved, stack, flags);
        for (uint8_t* f : flags) ho_free(f);
        // The check moved nodes back, so the stored qualities are computed once more.
        if (result && !p1topk_compute_quality(context, mesh)) result = 0;
        if (result && context->verbose) {
            std::printf("Final quality check: %lld elements rejected\n", rejected);
            std::fflush(stdout);
        }
    }
    ho_free(saved);
    ho_free(stack);
    return result;
}
