/*
 * Carries the displacement of curved nodes up through stacked layers of elements, then pulls back
 * the nodes of elements that curving has made invalid. Placement classifies the elements, links
 * the nodes stacked in them, passes signed lengths along the links and writes new targets.
 * Relaxation moves the mesh onto context->targets, draws rejected elements towards their straight
 * shape in graded steps, and ends with a serial walk that restores what is still rejected.
 * Placement reads mesh->coordinates as the straight shape and relaxation overwrites them, so
 * placement has to come first. The relaxation steps and their worker share the pass, the current
 * kind, the step flags and the rejection counters through the context.
 */
#include "highorder/ho_boundary_layer.h"

#include <cstdio>
#include <cstring>

#include "highorder/ho_heap.h"
#include "highorder/ho_quality.h"
#include "highorder/ho_quality_table.h"
#include "highorder/topology.h"
#include "highorder/vec3.h"

namespace {

// Displacements below the smallest normal float count as none.
constexpr double kThreshold = 1.1754943508222875e-38;

// Tetrahedron edges in the order the layer edge is searched (the last one
// found wins), as (first, second).
constexpr int kTetLayerEdges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 1}, {3, 2}};
// Prism chains: bottom edge, quadrangle face, top edge (conversion numbering).
constexpr int kPrismChains[3][3] = {{0, 2, 3}, {1, 3, 4}, {2, 4, 5}};
// Hexahedron groups of parallel edges, led by the edge searched for, and
// per group the chains (edge, face, edge) on the faces between its edges k
// and k + 1, and the two faces across the group around the centre.
constexpr int kHexGroups[3][4][2] = {{{0, 1}, {3, 2}, {7, 6}, {4, 5}},
                                     {{0, 3}, {4, 7}, {5, 6}, {1, 2}},
                                     {{0, 4}, {1, 5}, {2, 6}, {3, 7}}};
// The rows must stay in step with kHexGroups: chain k of a group takes its direction from edges k
// and k + 1 of that group, the last one wrapping round to edge 0.
constexpr int kHexChains[3][4][3] = {{{4, 4, 7}, {11, 3, 10}, {5, 5, 6}, {8, 2, 9}},
                                     {{8, 0, 11}, {3, 5, 2}, {9, 1, 10}, {0, 4, 1}},
                                     {{0, 2, 3}, {7, 1, 6}, {1, 3, 2}, {4, 0, 5}}};
constexpr int kHexCentreFaces[3][2] = {{0, 1}, {2, 3}, {4, 5}};

// Node j starts at 3 * j, so slot 0 is unused, which leaves 0 free to mean "no node" in the links.
// The product is taken in 64 bits because three times a large node number can pass the int range.
const double* point(const double* xyz, int32_t node) { return xyz + 3 * int64_t{node}; }

// Whether curving left an element invalid and worse than twice its straight
// quality (an element already invalid straight counts only then).
bool rejected(double quality, double straight) { return !(quality > 0) && quality < 2 * straight; }

// ---- Layer classification ---------------------------------------------------

struct layer_view {
    // Indexed by vertex number: the second value is the layer, the first must be equal at both
    // ends of a layer edge.
    const int32_t (*pairs)[2];
    int64_t layer(int32_t v) const { return pairs[v][1]; }
    bool layer_edge(int32_t a, int32_t b) const {
        const int64_t step = layer(a) - layer(b);
        return pairs[a][0] == pairs[b][0] && (step == 1 || step == -1);
    }
    // Spans exactly two consecutive layers (layers above 0 or from below).
    bool spans_two_layers(const int32_t* corners, int n) const {
        // Layers 2, 2, 2, 3 give low 2 and high 3 and pass; 2, 2, 2, 2 and 1, 2, 2, 3 do not.
        int64_t low = layer(corners[0]), high = 0;
        for (int c = 0; c < n; ++c) {
            if (layer(corners[c]) < low) low = layer(corners[c]);
            if (layer(corners[c]) > high) high = layer(corners[c]);
        }
        return high == low + 1;
    }
    // +1 when a layer edge runs from the lower layer to the upper one: the
    // layer directions of every element then point the same way up the
    // stack, so a displacement carried upward keeps its sense.
    double upward(int32_t first, int32_t second) const {
        return layer(second) > layer(first) ? 1.0 : -1.0;
    }
};

// Layer direction of an element, 0 for none: a tetrahedron's layer edge
// (1..6 in search order), 1 for a prism, a hexahedron's group (1..3).
int8_t classify(const layer_view& layers, hoelem_element_type kind, const int32_t* nodes) {
    const int n = hoelem_vertex_count(kind);
    if (!layers.spans_two_layers(nodes, n)) return 0;
    int8_t found = 0;
    // The code is the index plus one, so that 0 can mean none: edge {3, 0}, at index 3, gives 4,
    // and element_chains subtracts the one again.
    if (kind == HOELEM_TETRAHEDRON) {
        for (int e = 0; e < 6; ++e)
            if (layers.layer_edge(nodes[kTetLayerEdges[e][0]], nodes[kTetLayerEdges[e][1]]))
                found = static_cast<int8_t>(e + 1);
    } else if (kind == HOELEM_PRISM) {
        // A prism can only be stacked along the edges joining its two triangles, so all three of
        // them must be layer edges.
        bool all = true;
        for (int k = 0; k < 3; ++k) all = all && layers.layer_edge(nodes[k], nodes[k + 3]);
        found = all ? 1 : 0;
    } else if (kind == HOELEM_HEXAHEDRON) {
        // Only the leading edge of each group is tested; if several groups match, the last one
        // wins.
        for (int g = 0; g < 3; ++g)
            if (layers.layer_edge(nodes[kHexGroups[g][0][0]], nodes[kHexGroups[g][0][1]]))
                found = static_cast<int8_t>(g + 1);
    }
    return found;
}

// ---- Chains ---------------------------------------------------------------

// Nodes stacked on each other in one element: two linked as a pair
// (tetrahedron) or three in a chain whose ends take their sign; the
// direction the stack runs in, pointing up.
struct chain {
    int32_t nodes[3];
    // A pair leaves nodes[2] unset, so readers must go by count.
    int count;
    double direction[3];
};

// Order 2 is fixed here and in the face and volume lookups, so placement expects a quadratic mesh.
int32_t edge_node(const int32_t* nodes, hoelem_element_type kind, int e) {
    return nodes[hoelem_edge_node_index(kind, 2, e, 0)];
}

int32_t face_node(const int32_t* nodes, hoelem_element_type kind, int f) {
    return nodes[hoelem_face_node_index(kind, 2, f, 0)];
}

// Finds the edge whichever way round its ends are given. Any two distinct corners of a tetrahedron
// share an edge, so -1 is left for a call with equal corners.
int tet_edge(int a, int b) {
    const auto& num = *hoelem_numbering(HOELEM_TETRAHEDRON);
    for (int e = 0; e < 6; ++e)
        if ((num.edges[e][0] == a && num.edges[e][1] == b) ||
            (num.edges[e][0] == b && num.edges[e][1] == a))
            return e;
    return -1;
}

// The chains of a boundary-layer element with direction code `direction`
// (classify); returns their number (at most 5).
int element_chains(const layer_view& layers, const double* xyz, hoelem_element_type kind,
                   const int32_t* nodes, int8_t direction, chain* out) {
    if (kind == HOELEM_TETRAHEDRON) {
        // With p-q as the layer edge, each other corner r gives a pair: the middles of r-p and
        // r-q. In the straight element the segment between them is parallel to p-q and half as
        // long, so the direction of p-q serves both pairs.
        const int p = kTetLayerEdges[direction - 1][0], q = kTetLayerEdges[direction - 1][1];
        double d[3];
        vec3_sub(point(xyz, nodes[q]), point(xyz, nodes[p]), d);
        vec3_normalize(d);
        vec3_scale(layers.upward(nodes[p], nodes[q]), d);
        int count = 0;
        for (int r = 0; r < 4; ++r) {
            if (r == p || r == q) continue;
            chain& c = out[count++];
            c.nodes[0] = edge_node(nodes, kind, tet_edge(r, p));
            c.nodes[1] = edge_node(nodes, kind, tet_edge(r, q));
            c.count = 2;
            vec3_copy(d, c.direction);
        }
        return count;
    }
    if (kind == HOELEM_PRISM) {
        // The sign comes from the first upright edge and is applied to the three chains alike.
        const double up = layers.upward(nodes[0], nodes[3]);
        double v[3][3];
        for (int k = 0; k < 3; ++k) vec3_sub(point(xyz, nodes[k + 3]), point(xyz, nodes[k]), v[k]);
        for (int k = 0; k < 3; ++k) {
            chain& c = out[k];
            c.nodes[0] = edge_node(nodes, kind, kPrismChains[k][0]);
            c.nodes[1] = face_node(nodes, kind, kPrismChains[k][1]);
            c.nodes[2] = edge_node(nodes, kind, kPrismChains[k][2]);
            c.count = 3;
            // The face of chain k lies between upright edges k and k + 1, so its direction is
            // their sum made unit length; chain 2 wraps round and uses edges 2 and 0.
            vec3_add(v[k], v[(k + 1) % 3], c.direction);
            vec3_normalize(c.direction);
            vec3_scale(up, c.direction);
        }
        return 3;
    }
    // Hexahedron.
    const int g = direction - 1;
    const double up = layers.upward(nodes[kHexGroups[g][0][0]], nodes[kHexGroups[g][0][1]]);
    // The four edges of the group are kept one by one for the side chains and summed for the chain
    // through the middle of the element.
    double v[4][3], sum[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        vec3_sub(point(xyz, nodes[kHexGroups[g][k][1]]), point(xyz, nodes[kHexGroups[g][k][0]]), v[k]);
        vec3_add_to(v[k], sum);
    }
    for (int k = 0; k < 4; ++k) {
        chain& c = out[k];
        c.nodes[0] = edge_node(nodes, kind, kHexChains[g][k][0]);
        c.nodes[1] = face_node(nodes, kind, kHexChains[g][k][1]);
        c.nodes[2] = edge_node(nodes, kind, kHexChains[g][k][2]);
        c.count = 3;
        vec3_add(v[k], v[(k + 1) % 4], c.direction);
        vec3_normalize(c.direction);
        vec3_scale(up, c.direction);
    }
    // The fifth chain runs from one face centre through the volume node to the opposite face
    // centre, along the mean of the four edges.
    chain& centre = out[4];
    centre.nodes[0] = face_node(nodes, kind, kHexCentreFaces[g][0]);
    centre.nodes[1] = nodes[hoelem_volume_node_index(kind, 2, 0)];
    centre.nodes[2] = face_node(nodes, kind, kHexCentreFaces[g][1]);
    centre.count = 3;
    vec3_copy(sum, centre.direction);
    vec3_normalize(centre.direction);
    vec3_scale(up, centre.direction);
    return 5;
}

// ---- Placement work arrays --------------------------------------------------

struct placement {
    // Two slots are enough for a stack: a node has at most one neighbour below and one above it.
    int32_t (*links)[2] = nullptr;  // per node; 0 for none
    double* length = nullptr;       // displacement length, then signed
    int8_t* sign = nullptr;
    double (*vector)[3] = nullptr;
    uint8_t* given = nullptr;  // a boundary-layer element set the vector
    // One code per element from classify, by kind and element number; kinds that are not
    // classified keep a null pointer.
    int8_t* direction[HOELEM_KIND_COUNT] = {};

    ~placement() {
        ho_free(links);
        ho_free(length);
        ho_free(sign);
        ho_free(vector);
        ho_free(given);
        for (int8_t* d : direction) ho_free(d);
    }

    void link(int32_t x, int32_t y) {
        if (x == 0 || y == 0) return;
        // The first neighbour keeps slot 0 and a different one goes to slot 1, replacing what was
        // there. For one node, linking 12, 12 and 15 gives {12, 15}; a later 18 gives {12, 18}.
        if (links[x][0] == 0) {
            links[x][0] = y;
        } else if (y != links[x][0]) {
            links[x][1] = y;
        }
    }

    void link_chain(const chain& c) {
        if (c.count == 2) {
            link(c.nodes[0], c.nodes[1]);
            link(c.nodes[1], c.nodes[0]);
            return;
        }
        const int32_t x = c.nodes[0], f = c.nodes[1], y = c.nodes[2];
        // The ends are linked to the middle node and not to each other. An end shared by two
        // stacked elements thus collects the middle node of each, which is what lets a
        // displacement pass from one element into the next.
        link(x, f);
        link(y, f);
        // The middle node links back to both ends, so the chain can be walked either way; an end
        // given as 0 takes no slot.
        int32_t* l = links[f];
        if (l[0] == 0) {
            l[0] = x != 0 ? x : y;
            if (y != 0 && y != l[0]) l[1] = y;
        } else {
            if (x != 0 && x != l[0]) l[1] = x;
            if (y != 0 && y != l[0]) l[1] = y;
        }
    }

    // The negated comparison makes a NaN length count as no displacement.
    bool small(int32_t node) const { return !(length[node] >= kThreshold); }
};

// Visits the chains of every boundary-layer element: tetrahedra, then
// prisms, then hexahedra, each by increasing index.
template <class Visit>
void for_each_chain(const placement& work, const layer_view& layers, const hoelem_mesh* mesh,
                    Visit visit) {
    // The order matters to the result: where several chains share a node, the slots of its links,
    // its sign and its vector depend on which chain is visited last.
    for (hoelem_element_type kind : {HOELEM_TETRAHEDRON, HOELEM_PRISM, HOELEM_HEXAHEDRON}) {
        for (int32_t i = 1; i <= mesh->count_by_kind[kind]; ++i) {
            const int8_t direction = work.direction[kind][i];
            if (direction == 0) continue;
            // Five is the most element_chains fills in, for a hexahedron.
            chain chains[5];
            const int n = element_chains(layers, mesh->coordinates, kind,
                                         hoelem_element_nodes(mesh, kind, i), direction, chains);
            for (int c = 0; c < n; ++c) visit(chains[c]);
        }
    }
}

}  // namespace

// Returns 1 when done and 0 on a missing argument or a failed allocation. The targets are written
// only in the last loop, so a return of 0 leaves them as they were.
int32_t p1topk_bl_place_midnodes(p1topk_context* context, hoelem_mesh* mesh, double* targets) {
    if (!context || !mesh || !targets || !context->boundary_layer_pairs) return 0;
    const int64_t nodes = mesh->node_count;
    const double* xyz = mesh->coordinates;
    placement work;
    work.links = ho_alloc_zeroed<int32_t[2]>(nodes + 1);
    work.length = ho_alloc_zeroed<double>(nodes + 1);
    work.sign = ho_alloc_zeroed<int8_t>(nodes + 1);
    work.vector = ho_alloc_zeroed<double[3]>(nodes + 1);
    work.given = ho_alloc_zeroed<uint8_t>(nodes + 1);
    // The early returns need no clean-up, since the destructor of work frees whatever was
    // allocated.
    if (!work.links || !work.length || !work.sign || !work.vector || !work.given) return 0;
    for (hoelem_element_type kind : {HOELEM_TETRAHEDRON, HOELEM_PRISM, HOELEM_HEXAHEDRON}) {
        work.direction[kind] = ho_alloc_zeroed<int8_t>(int64_t{mesh->count_by_kind[kind]} + 1);
        if (!work.direction[kind]) return 0;
    }
    const layer_view layers{context->boundary_layer_pairs};
    // The codes must be complete before the first for_each_chain, which skips elements with code
    // 0.
    for (hoelem_element_type kind : {HOELEM_TETRAHEDRON, HOELEM_PRISM, HOELEM_HEXAHEDRON})
        for (int32_t i = 1; i <= mesh->count_by_kind[kind]; ++i)
            work.direction[kind][i] = classify(layers, kind, hoelem_element_nodes(mesh, kind, i));
    // The links must be built before the walk below, which finds its way through them alone.
    for_each_chain(work, layers, mesh, [&](const chain& c) { work.link_chain(c); });

    // A node whose target equals its straight position gets length 0 and counts as not displaced;
    // such nodes are the ones the walk can fill.
    for (int64_t j = 1; j <= nodes; ++j)
        work.length[j] = vec3_distance(point(xyz, static_cast<int32_t>(j)), targets + 3 * j);
    // Signs of the chain ends: whether the wall node moves up the stack.
    for_each_chain(work, layers, mesh, [&](const chain& c) {
        for (int end : {0, c.count - 1}) {
            const int32_t m = c.nodes[end];
            if (work.small(m)) {
                work.sign[m] = 0;
                continue;
            }
            double move[3];
            vec3_sub(targets + 3 * int64_t{m}, point(xyz, m), move);
            // The move is reduced to a sense along the stack: with the direction pointing up, a
            // move that leans upward gives 1, and one that leans downward or runs exactly across
            // gives -1.
            work.sign[m] = vec3_dot(c.direction, move) > 0 ? 1 : -1;
        }
    });
    // Each displaced node hands its length and sign up its links to the
    // nodes not yet displaced; every step displaces one more node, so the
    // walk ends.
    for (int64_t j = 1; j <= nodes; ++j) {
        if (work.small(static_cast<int32_t>(j))) continue;
        int32_t current = static_cast<int32_t>(j);
        // A wall node displaced by 0.1 hands 0.1 to the middle node, which hands it to the upper
        // end, and so on through the stack. Slot 0 is tried before slot 1, and nodes that already
        // have a length are not overwritten, so the walk does not turn back.
        for (;;) {
            int32_t next = 0;
            for (int32_t candidate : work.links[current])
                if (candidate != 0 && work.small(candidate)) {
                    next = candidate;
                    break;
                }
            if (next == 0) break;
            // Setting the length is what marks the node as displaced, for this walk and for the
            // later ones.
            work.length[next] = work.length[current];
            work.sign[next] = work.sign[current];
            current = next;
        }
    }
    // From here on the lengths are signed; a node whose sign is still 0 ends with length 0.
    for (int64_t j = 1; j <= nodes; ++j) work.length[j] *= work.sign[j];
    for_each_chain(work, layers, mesh, [&](const chain& c) {
        for (int n = 0; n < c.count; ++n) {
            const int32_t m = c.nodes[n];
            // The vector is replaced, not summed: a node shared by several chains takes the
            // direction of the last one visited, with its own signed length.
            vec3_scaled(work.length[m], c.direction, work.vector[m]);
            work.given[m] = 1;
        }
    });
    // Flagged boundary nodes and nodes in no chain keep the targets they came with; the others get
    // straight position plus vector.
    for (int64_t j = 1; j <= nodes; ++j) {
        if (context->boundary_node_flags && context->boundary_node_flags[j]) continue;
        if (!work.given[j]) continue;
        vec3_add(point(xyz, static_cast<int32_t>(j)), work.vector[j], targets + 3 * j);
    }
    return 1;
}

// Takes the elements begin to end, both included, of the current kind. It writes only the quality
// entries of those elements and the counter of its own thread, so runs over separate ranges need
// no lock.
void p1topk_bl_quality_worker(int begin, int end, int thread, void* argument) {
    auto* context = static_cast<p1topk_context*>(argument);
    const hoelem_mesh* mesh = context->mesh;
    const hoelem_element_type kind = context->current_kind;
    // Step numbers are compared as int8_t, so they have to stay between 1 and 127 to differ from
    // each other and from the 0 of nodes not yet moved.
    const int8_t step = static_cast<int8_t>(context->pass);
    const int8_t* flags = context->bl_step_flags;
    const int32_t node_count = hoelem_node_count(kind, mesh->order);
    double* after = context->quality[1][kind];
    const double* before = context->quality[0][kind];
    int32_t count = 0;
    for (int i = begin; i <= end; ++i) {
        const int32_t* nodes = hoelem_element_nodes(mesh, kind, i);
        bool moved = false;
        // An element with no node moved in this step keeps its earlier quality. Leaving it out of
        // the count loses nothing, since relax_step has flagged the nodes of the elements that
        // were rejected.
        for (int32_t n = 0; n < node_count && !moved; ++n) moved = flags[nodes[n]] == step;
        if (!moved) continue;
        const double q = hoelem_quality(context, kind, mesh->order, context->quality_mode,
                                        mesh->coordinates, nodes);
        after[i] = q;
        // With a straight quality of 0.5, a curved -0.1 is rejected. With a straight -0.2 the
        // bound is -0.4, so -0.3 is kept and -0.5 is rejected.
        if (rejected(q, before[i])) ++count;
    }
    // Added rather than assigned, so that several runs on one thread within a launch add up;
    // relax_step clears the counter afterwards.
    context->bl_rejected[thread] += count;
}

namespace {

// One relaxation step on every kind; the elements still rejected, or -1
// when a launch fails.
int64_t relax_step(p1topk_context* context, hoelem_mesh* mesh, const double* straight) {
    const int32_t steps = context->boundary_layer_steps;
    const int32_t s = context->pass;
    // With 10 steps, step 3 gives r = 0.7: flagged nodes go to 0.3 straight plus 0.7 target. The
    // last step gives r = 0, the straight position itself.
    const double r = 1.0 - static_cast<double>(s) / steps;
    int8_t* flags = context->bl_step_flags;
    // The flags are set for the elements of every kind before a node moves, because kinds share
    // nodes. A node not flagged again keeps its older step number and stays where that step put
    // it.
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind) {
        const double* after = context->quality[1][kind];
        const double* before = context->quality[0][kind];
        const int32_t node_count = hoelem_node_count(kind, mesh->order);
        for (int32_t i = 1; i <= mesh->count_by_kind[kind]; ++i) {
            if (!rejected(after[i], before[i])) continue;
            const int32_t* nodes = hoelem_element_nodes(mesh, kind, i);
            for (int32_t n = 0; n < node_count; ++n) flags[nodes[n]] = static_cast<int8_t>(s);
        }
    }
    // The position is taken from the straight and target points and not from the current one, so a
    // node first flagged in step 5 of 10 goes directly to the halfway point.
    for (int64_t j = 1; j <= mesh->node_count; ++j)
        if (flags[j] == static_cast<int8_t>(s))
            vec3_lincomb(1.0 - r, straight + 3 * j, r, context->targets + 3 * j,
                         mesh->coordinates + 3 * j);
    const int32_t threads = p1topk_worker_count(context);
    int64_t total = 0;
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind) {
        const int32_t count = mesh->count_by_kind[kind];
        if (count == 0) continue;
        // The worker finds its kind only through the context, so this must be set before it runs.
        context->current_kind = kind;
        // With a single thread the whole range runs here, counted in slot 0.
        if (threads < 2) {
            p1topk_bl_quality_worker(1, count, 0, context);
        } else if (p1topk_launch_runs(context, context->kind_item_types[kind], count,
                                      p1topk_bl_quality_worker) <= 0) {
            return -1;
        }
        // The counters are emptied after each kind, ready for the next kind and the next step.
        for (int32_t t = 0; t < threads; ++t) {
            total += context->bl_rejected[t];
            context->bl_rejected[t] = 0;
        }
    }
    return total;
}

// Gives the elements still rejected their straight nodes, spreading to the
// elements around their corners that this rejects in turn; the number of
// elements restored.
int64_t final_step(p1topk_context* context, hoelem_mesh* mesh, const double* straight,
                   int32_t (*stack)[2], uint8_t** flags) {
    // The "after" qualities left by the last relaxation step choose the first elements on the
    // stack.
    int64_t top = 0;
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind) {
        const double* after = context->quality[1][kind];
        const double* before = context->quality[0][kind];
        for (int32_t i = 1; i <= mesh->count_by_kind[kind]; ++i) {
            if (!rejected(after[i], before[i])) continue;
            flags[kind][i] = 1;
            stack[top][0] = kind;
            stack[top++][1] = i;
        }
    }
    int64_t popped = 0;
    while (top > 0) {
        --top;
        const hoelem_element_type kind = stack[top][0];
        const int32_t* nodes = hoelem_element_nodes(mesh, kind, stack[top][1]);
        ++popped;
        const int32_t node_count = hoelem_node_count(kind, mesh->order);
        // The whole element goes back to straight, including the nodes it shares; this can spoil
        // neighbours that were still curved.
        for (int32_t n = 0; n < node_count; ++n)
            vec3_copy(straight + 3 * int64_t{nodes[n]}, mesh->coordinates + 3 * int64_t{nodes[n]});
        // An element that shares an edge or face node with this one also shares a corner, so the
        // balls of the corners reach the neighbours affected.
        for (int32_t c = 0; c < hoelem_vertex_count(kind); ++c) {
            const int32_t size = p1topk_vertex_ball_size(context, nodes[c]);
            for (int32_t b = 0; b < size; ++b) {
                int32_t other_kind = 0;
                const int32_t other = p1topk_vertex_ball_element(context, nodes[c], b, &other_kind);
                // An element is flagged before it is pushed, so it enters the stack at most once.
                // That bounds the stack by the number of volume elements and makes the walk end.
                if (flags[other_kind][other]) continue;
                // Measured afresh on the current coordinates, since the stored "after" value dates
                // from before nodes were restored here.
                const double q =
                    hoelem_quality(context, other_kind, mesh->order, context->quality_mode,
                                   mesh->coordinates, hoelem_element_nodes(mesh, other_kind, other));
                if (!rejected(q, context->quality[0][other_kind][other])) continue;
                flags[other_kind][other] = 1;
                stack[top][0] = other_kind;
                stack[top++][1] = other;
            }
        }
    }
    return popped;
}

}  // namespace

int32_t p1topk_bl_relax(p1topk_context* context, hoelem_mesh* mesh) {
    // The mesh must be the context's own, because the worker reads it from there.
    if (!context || !mesh || context->mesh != mesh || !context->targets) return 0;
    // The straight qualities must already be in place for the kinds that have elements; they are
    // the reference for rejection throughout.
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
        if (mesh->count_by_kind[kind] > 0 && !context->quality[0][kind]) return 0;
    const int32_t threads = p1topk_worker_count(context);
    if (context->verbose) {
        std::puts(p1topk_rule);
        std::printf(" Running boundary layer curving on %d threads\n", threads);
        std::puts(p1topk_rule);
        std::fflush(stdout);
    }
    const int64_t nodes = mesh->node_count;
    const size_t bytes = sizeof(double) * 3 * (size_t(nodes) + 1);
    double* straight = ho_alloc<double>(3 * (nodes + 1));
    // Room for each volume element once, as final_step pushes none twice.
    auto* stack = ho_alloc<int32_t[2]>(int64_t{mesh->volume_count} + 1);
    // Starts as null pointers so that release can run before these arrays are allocated.
    uint8_t* element_flags[HOELEM_KIND_COUNT] = {};
    int32_t result = 0;
    // Used on every way out from here on; result stays 0 until the last step has succeeded.
    auto release = [&] {
        ho_free(context->bl_step_flags);
        context->bl_step_flags = nullptr;
        for (uint8_t* f : element_flags) ho_free(f);
        ho_free(straight);
        ho_free(stack);
        return result;
    };
    if (!straight || !stack) return release();
    // The straight coordinates are saved before the targets replace them. From here on a return of
    // 0 leaves the mesh at the positions reached so far.
    std::memcpy(straight, mesh->coordinates, bytes);
    std::memcpy(mesh->coordinates, context->targets, bytes);
    context->quality_set = 1;
    // Fills the "after" qualities for the fully curved mesh, which the first relaxation step reads
    // to find its rejected elements.
    if (p1topk_compute_quality(context, mesh) < 1) return release();
    ho_free(context->bl_step_flags);
    context->bl_step_flags = ho_alloc_zeroed<int8_t>(nodes + 1);
    if (!context->bl_step_flags) return release();
    if (context->verbose) {
        std::printf("\n BL mid-nodes moving: relaxing invalid elements coordinates\n");
        std::fflush(stdout);
    }
    for (int32_t& count : context->bl_rejected) count = 0;
    // There is no early exit: once no element is rejected, the remaining steps flag and move
    // nothing.
    for (int32_t s = 1; s <= context->boundary_layer_steps; ++s) {
        // Both relax_step and the worker read the step number from here.
        context->pass = s;
        const int64_t count = relax_step(context, mesh, straight);
        if (count < 0) return release();
        if (context->verbose) {
            std::printf(" parallel step: %3d, relax: %1.2f, rejected: %8d\n", s,
                        1.0 - static_cast<double>(s) / context->boundary_layer_steps,
                        static_cast<int>(count));
            std::fflush(stdout);
        }
    }
    // The step flags have served their purpose; the null pointer keeps release from freeing them a
    // second time.
    ho_free(context->bl_step_flags);
    context->bl_step_flags = nullptr;
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind) {
        element_flags[kind] = ho_alloc_zeroed<uint8_t>(int64_t{mesh->count_by_kind[kind]} + 1);
        if (!element_flags[kind]) return release();
    }
    // The count includes neighbours restored along the way, so it can exceed the number rejected
    // by the last step.
    const int64_t popped = final_step(context, mesh, straight, stack, element_flags);
    if (context->verbose) {
        std::printf("\n serial stack-based final step,   rejected: %8d\n\n", static_cast<int>(popped));
        std::fflush(stdout);
    }
    context->quality_set = 1;
    // The "after" arrays must match the final positions: a failed launch
    // here is a failure too.
    if (p1topk_compute_quality(context, mesh) < 1) return release();
    result = 1;
    return release();
}
