/*
 * Numbers the nodes of order-k elements, keeps the mesh record and creates the nodes that turn a
 * first-order mesh into a high-order one. Local nodes come in blocks: vertices, edges, faces,
 * interior. The index functions and lattice_point both rely on that order. hoelem_create_nodes
 * goes through the kinds with one shared hash, so elements that meet at an edge or face get the
 * same nodes there. Lattice coordinates divided by k become the parameters from which the
 * hoelem_eval functions compute straight positions. Element and node numbers are 1-based, local
 * indices 0-based.
 */
#include "highorder/hoelem.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "highorder/ho_heap.h"

namespace {

using quorvane::element_local_numbering;

// Indexed by kind; kind 0, the single vertex, has no numbering, so lookups go through valid_kind
// first.
const element_local_numbering* const kNumbering[HOELEM_KIND_COUNT] = {
    nullptr,
    &quorvane::conversion_numbering_edge,
    &quorvane::conversion_numbering_triangle,
    &quorvane::conversion_numbering_quadrangle,
    &quorvane::conversion_numbering_tetrahedron,
    &quorvane::conversion_numbering_pyramid,
    &quorvane::conversion_numbering_prism,
    &quorvane::conversion_numbering_hexahedron,
};

// Unlike kNumbering this has an entry for kind 0, which counts as one vertex.
constexpr int32_t kVertexCount[HOELEM_KIND_COUNT] = {1, 2, 3, 4, 4, 5, 6, 8};

// Unit vertex positions in each kind's lattice coordinates (up to four:
// barycentric kinds use one per vertex, the prism three plus its height).
constexpr int32_t kUnitVertex[HOELEM_KIND_COUNT][8][4] = {
    {},
    {{0}, {1}},
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}},
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}},
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
};

// Which lattice coordinates a kind returns as its three values (-1: 0).
constexpr int32_t kReturned[HOELEM_KIND_COUNT][3] = {
    {-1, -1, -1}, {0, -1, -1}, {0, 1, 2}, {0, 1, -1},
    {0, 1, 2},    {0, 1, 2},   {0, 1, 3}, {0, 1, 2},
};

bool valid_kind(hoelem_element_type kind) { return kind >= 1 && kind <= 7; }

// Order 4 leaves 3 nodes inside a triangle, order 3 one, and lower orders none.
int64_t triangle_interior(int64_t k) { return k >= 3 ? (k - 1) * (k - 2) / 2 : 0; }

// A four-cornered face already has one inner node at order 2 and four at order 3, while a triangle
// still has none at order 2.
int64_t face_interior(int size, int64_t k) {
    return size == 4 ? (k - 1) * (k - 1) : triangle_interior(k);
}

// At order 2 only the hexahedron has a node inside; the tetrahedron gets its first at order 4, the
// pyramid one and the prism two at order 3. Edges, triangles and quadrilaterals give 0 here.
int64_t volume_interior(hoelem_element_type kind, int64_t k) {
    switch (kind) {
        case HOELEM_TETRAHEDRON: return (k - 1) * (k - 2) * (k - 3) / 6;
        case HOELEM_PYRAMID: return (k - 1) * (k - 2) * (2 * k - 3) / 6;
        case HOELEM_PRISM: return (k - 1) * (k - 1) * (k - 2) / 2;
        case HOELEM_HEXAHEDRON: return (k - 1) * (k - 1) * (k - 1);
        default: return 0;
    }
}

// Handles all four coordinates whatever the kind; those a kind does not use are zero in
// kUnitVertex and stay zero.
void add_scaled(int32_t* p, int32_t weight, const int32_t* v) {
    for (int c = 0; c < 4; ++c) p[c] += weight * v[c];
}

// Index of the first non-zero coordinate of a - b (4 when equal).
int lattice_axis(const int32_t* a, const int32_t* b) {
    for (int c = 0; c < 4; ++c)
        if (a[c] != b[c]) return c;
    return 4;
}

// The lattice point (four coordinates) of a local node and the kind of its
// sub-entity, or -1.
int32_t lattice_point(hoelem_element_type kind, int32_t k, int32_t index, int32_t p[4]) {
    // Walks through the blocks of the local numbering, taking each block's size off the index
    // until the rest falls inside one. The result is 0 for a vertex, 1 for an edge, 2 for a
    // triangle, 3 for a four-cornered face, 4 for a tetrahedron's interior and 7 for a
    // hexahedron's.
    if (!valid_kind(kind) || k < 1 || index < 0 || index >= hoelem_node_count(kind, k)) return -1;
    const element_local_numbering& num = *kNumbering[kind];
    const int32_t(*unit)[4] = kUnitVertex[kind];
    const int32_t vertices = num.vertices;
    // The points are built up by adding weighted vertices, so p must start at zero.
    std::memset(p, 0, 4 * sizeof(int32_t));
    if (index < vertices) {
        add_scaled(p, k, unit[index]);
        return 0;
    }
    int32_t rest = index - vertices;
    const int32_t per_edge = k - 1;
    // In a tetrahedron of order 3, index 7 leaves rest = 3 with two nodes per edge: edge 1, t = 2,
    // so one part of its first end and two of its second. At order 1 per_edge is 0, and this test
    // fails before the division.
    if (rest < per_edge * num.edge_count) {
        const int32_t e = rest / per_edge;
        const int32_t t = rest % per_edge + 1;
        const int32_t* a = unit[num.edges[e][0]];
        const int32_t* b = unit[num.edges[e][1]];
        add_scaled(p, k - t, a);
        add_scaled(p, t, b);
        return 1;
    }
    rest -= per_edge * num.edge_count;
    // The faces of a prism or pyramid differ in size, so their blocks are taken off one by one
    // instead of by division.
    for (int f = 0; f < num.face_count; ++f) {
        const int size = num.face_sizes[f];
        const int32_t count = static_cast<int32_t>(face_interior(size, k));
        if (rest >= count) {
            rest -= count;
            continue;
        }
        const int32_t* a = unit[num.faces[f][0]];
        if (size == 3) {
            // Rows s = 1, 2, ...; row s holds r = 1 .. k - 1 - s.
            const int32_t* b = unit[num.faces[f][1]];
            const int32_t* c = unit[num.faces[f][2]];
            // At order 5 the rows hold 3, 2 and 1 nodes. A rest of 4 skips the first row and
            // leaves 1, so s = 2 and r = 2, with weights 1, 2 and 2 that add up to 5.
            int32_t s = 1;
            while (rest >= k - 1 - s) rest -= k - 1 - s++;
            const int32_t r = rest + 1;
            add_scaled(p, k - s - r, a);
            add_scaled(p, r, b);
            add_scaled(p, s, c);
            return 2;
        }
        // p runs along the lower of the face's two lattice axes.
        const int32_t* v1 = unit[num.faces[f][1]];
        const int32_t* v3 = unit[num.faces[f][3]];
        // Picks the direction by the lattice axes, so the order of the nodes does not depend on
        // which way round the face's corners are listed from the first one.
        const bool first_lower = lattice_axis(v1, a) <= lattice_axis(v3, a);
        const int32_t* c = first_lower ? v1 : v3;
        const int32_t* b = first_lower ? v3 : v1;
        const int32_t pp = rest % per_edge + 1;
        const int32_t qq = rest / per_edge + 1;
        // Starts at the first corner and goes pp steps one way and qq the other. The first weight
        // may be negative, yet the three always add up to k: at order 3, pp = qq = 2 gives -1, 2
        // and 2.
        add_scaled(p, k - pp - qq, a);
        add_scaled(p, pp, c);
        add_scaled(p, qq, b);
        return 3;
    }
    if (kind == HOELEM_HEXAHEDRON) {
        // The first coordinate runs fastest. At order 3 a rest of 5 gives 2, 1 and 2.
        p[0] = rest % per_edge + 1;
        p[1] = (rest / per_edge) % per_edge + 1;
        p[2] = rest / (per_edge * per_edge) + 1;
        return 7;
    }
    if (kind == HOELEM_TETRAHEDRON) {
        // Interior barycentric points, all four at least 1, last one slowest.
        for (int32_t d = 1; d <= k - 3; ++d)
            for (int32_t c = 1; c <= k - 2 - d; ++c)
                for (int32_t b = 1; b <= k - 1 - d - c; ++b) {
                    // Counts rest down to the wanted point. Order 4 has just 1, 1, 1, 1; order 5
                    // has four points, beginning with 2, 1, 1, 1 and then 1, 2, 1, 1.
                    if (rest-- == 0) {
                        p[0] = k - b - c - d;
                        p[1] = b;
                        p[2] = c;
                        p[3] = d;
                        return 4;
                    }
                }
    }
    return -1;  // pyramid and prism interiors have no lattice here
}

// Reduces the four coordinates to three through kReturned. For the prism the third value is its
// height, and its third barycentric coordinate is left out as it follows from the other two. Null
// outputs are skipped, and on failure none is written.
int32_t write_lattice(hoelem_element_type kind, int32_t k, int32_t index, int32_t* i, int32_t* j,
                      int32_t* l) {
    int32_t p[4];
    const int32_t result = lattice_point(kind, k, index, p);
    if (result < 0) return -1;
    int32_t* out[3] = {i, j, l};
    for (int c = 0; c < 3; ++c) {
        const int32_t from = kReturned[kind][c];
        if (out[c]) *out[c] = from < 0 ? 0 : p[from];
    }
    return result;
}

const double* node_xyz(const double* coordinates, int32_t node) {
    return coordinates + 3 * static_cast<int64_t>(node);
}

void accumulate(double out[3], double weight, const double* p) {
    out[0] += weight * p[0];
    out[1] += weight * p[1];
    out[2] += weight * p[2];
}

}  // namespace

// Null for the vertex kind and for numbers out of range; the index functions below turn that into
// -1 or 0.
const element_local_numbering* hoelem_numbering(hoelem_element_type kind) {
    return valid_kind(kind) ? kNumbering[kind] : nullptr;
}

int32_t hoelem_vertex_count(hoelem_element_type kind) {
    return kind >= 0 && kind < HOELEM_KIND_COUNT ? kVertexCount[kind] : 0;
}

// Computes in 64 bits and returns 0 if the count does not fit 32: a hexahedron fits up to order
// 1289. Callers therefore treat 0 as a failure.
int32_t hoelem_node_count(hoelem_element_type kind, int32_t k) {
    if (k < 1) return 0;
    const int64_t n = k;
    int64_t count = 0;
    switch (kind) {
        case HOELEM_EDGE: count = n + 1; break;
        case HOELEM_TRIANGLE: count = (n + 1) * (n + 2) / 2; break;
        case HOELEM_QUADRILATERAL: count = (n + 1) * (n + 1); break;
        case HOELEM_TETRAHEDRON: count = (n + 1) * (n + 2) * (n + 3) / 6; break;
        case HOELEM_PYRAMID: count = (n + 1) * (n + 2) * (2 * n + 3) / 6; break;
        case HOELEM_PRISM: count = (n + 1) * (n + 1) * (n + 2) / 2; break;
        case HOELEM_HEXAHEDRON: count = (n + 1) * (n + 1) * (n + 1); break;
        default: return 0;
    }
    return count > INT32_MAX ? 0 : static_cast<int32_t>(count);
}

// Edges, triangles and quadrilaterals go straight to write_lattice, which also rejects invalid
// kinds with -1.
int32_t hoelem_node_lattice(hoelem_element_type kind, int32_t k, int32_t index, int32_t* i,
                            int32_t* j, int32_t* l) {
    switch (kind) {
        case HOELEM_TETRAHEDRON: return hoelem_tet_node_lattice(k, index, i, j, l);
        case HOELEM_PYRAMID: return hoelem_pyramid_node_lattice(k, index, i, j, l);
        case HOELEM_PRISM: return hoelem_prism_node_lattice(k, index, i, j, l);
        case HOELEM_HEXAHEDRON: return hoelem_hex_node_lattice(k, index, i, j, l);
        default: return write_lattice(kind, k, index, i, j, l);
    }
}

int32_t hoelem_tet_node_lattice(int32_t k, int32_t index, int32_t* i, int32_t* j, int32_t* l) {
    return write_lattice(HOELEM_TETRAHEDRON, k, index, i, j, l);
}
int32_t hoelem_pyramid_node_lattice(int32_t k, int32_t index, int32_t* i, int32_t* j,
                                    int32_t* l) {
    return write_lattice(HOELEM_PYRAMID, k, index, i, j, l);
}
int32_t hoelem_prism_node_lattice(int32_t k, int32_t index, int32_t* i, int32_t* j, int32_t* l) {
    return write_lattice(HOELEM_PRISM, k, index, i, j, l);
}
int32_t hoelem_hex_node_lattice(int32_t k, int32_t index, int32_t* i, int32_t* j, int32_t* l) {
    return write_lattice(HOELEM_HEXAHEDRON, k, index, i, j, l);
}

// j counts the inner nodes of the edge from 0. In a hexahedron of order 2, edge 3 has its one node
// at 8 + 3 = 11. The arguments are not range-checked.
int32_t hoelem_edge_node_index(hoelem_element_type kind, int32_t k, int32_t e, int32_t j) {
    return hoelem_vertex_count(kind) + (k - 1) * e + j;
}

// Here t = 0 and 1 are the two ends and inner nodes start at t = 2, hence the -2. Edge 3 of an
// order-2 hexahedron with t = 2 gives 6 + 3 + 2 = 11, the same node hoelem_edge_node_index finds
// for j = 0.
int32_t hoelem_edge_position_index(hoelem_element_type kind, int32_t k, int32_t e, int32_t t) {
    const element_local_numbering* num = hoelem_numbering(kind);
    if (!num) return -1;
    if (t == 0 || t == 1) return num->edges[e][t];
    return num->vertices - 2 + (k - 1) * e + t;
}

int32_t hoelem_face_node_count(hoelem_element_type kind, int32_t k, int32_t f) {
    const element_local_numbering* num = hoelem_numbering(kind);
    if (!num || f < 0 || f >= num->face_count || k < 1) return 0;
    return static_cast<int32_t>(face_interior(num->face_sizes[f], k));
}

int32_t hoelem_face_node_index(hoelem_element_type kind, int32_t k, int32_t f, int32_t j) {
    const element_local_numbering* num = hoelem_numbering(kind);
    if (!num) return -1;
    int32_t index = num->vertices + (k - 1) * num->edge_count;
    // Adds up the faces before f one by one because their sizes can differ; at order 2 the
    // triangles of a prism add nothing.
    for (int32_t g = 0; g < f && g < num->face_count; ++g) index += hoelem_face_node_count(kind, k, g);
    return index + j;
}

int32_t hoelem_volume_node_count(hoelem_element_type kind, int32_t k) {
    if (k < 1) return 0;
    return static_cast<int32_t>(volume_interior(kind, k));
}

// The interior block comes last, so all face blocks are summed even when the kind has no interior
// nodes.
int32_t hoelem_volume_node_index(hoelem_element_type kind, int32_t k, int32_t j) {
    const element_local_numbering* num = hoelem_numbering(kind);
    if (!num) return -1;
    int32_t index = num->vertices + (k - 1) * num->edge_count;
    for (int32_t f = 0; f < num->face_count; ++f)
        index += static_cast<int32_t>(face_interior(num->face_sizes[f], k));
    return index + j;
}

// Exact up to 12 factorial, 479001600; from 13 on the product no longer fits. Arguments below 2
// give 1.
int32_t hoelem_factorial(int32_t n) {
    uint32_t result = 1;  // wraps like the 32-bit product it stands for
    for (int32_t i = 2; i <= n; ++i) result *= static_cast<uint32_t>(i);
    return static_cast<int32_t>(result);
}

// ---- Mesh record -----------------------------------------------------------

hoelem_mesh* hoelem_mesh_new(uint32_t vertices, uint32_t edges, uint32_t triangles,
                             uint32_t quadrilaterals, uint32_t tetrahedra, uint32_t pyramids,
                             uint32_t prisms, uint32_t hexahedra) {
    if (vertices == 0 || vertices >= INT32_MAX) return nullptr;
    const uint32_t counts[HOELEM_KIND_COUNT] = {vertices, edges,    triangles, quadrilaterals,
                                                tetrahedra, pyramids, prisms,    hexahedra};
    // Every list and node number stays in the 32-bit range.
    for (int kind = 1; kind < HOELEM_KIND_COUNT; ++kind)
        if ((static_cast<int64_t>(counts[kind]) + 1) * kVertexCount[kind] > INT32_MAX) return nullptr;
    // The zeroed record has null lists, so a half-built mesh can go to hoelem_mesh_free when a
    // later allocation fails.
    auto* mesh = ho_alloc_zeroed<hoelem_mesh>(1);
    if (!mesh) return nullptr;
    mesh->order = 1;
    mesh->node_capacity = vertices;
    mesh->node_count = static_cast<int32_t>(vertices);
    mesh->count_by_kind[0] = static_cast<int32_t>(vertices);
    mesh->nodes_per_element[0] = 1;
    // One entry more than there are vertices, since entry 0 is unused; the element lists below
    // reserve an unused row 0 in the same way.
    mesh->coordinates = ho_alloc_zeroed<double>(3 * (static_cast<int64_t>(vertices) + 1));
    mesh->node_refs = ho_alloc_zeroed<int32_t>(static_cast<int64_t>(vertices) + 1);
    bool ok = mesh->coordinates && mesh->node_refs;
    for (int kind = 1; ok && kind < HOELEM_KIND_COUNT; ++kind) {
        const int64_t n = counts[kind];
        // A kind without elements keeps null lists and a count of 0.
        if (n == 0) continue;
        mesh->count_by_kind[kind] = static_cast<int32_t>(n);
        mesh->vertices_by_kind[kind] = ho_alloc_zeroed<int32_t>((n + 1) * kVertexCount[kind]);
        mesh->refs_by_kind[kind] = ho_alloc_zeroed<int32_t>(n + 1);
        mesh->nodes_per_element[kind] = kVertexCount[kind];
        ok = mesh->vertices_by_kind[kind] && mesh->refs_by_kind[kind];
    }
    // These arrays exist for every kind, even an empty one, and their contents are not initialised
    // here.
    for (int kind = 0; ok && kind < HOELEM_KIND_COUNT; ++kind) {
        const int64_t n = static_cast<int64_t>(mesh->count_by_kind[kind]) + 1;
        mesh->element_flags[kind] = ho_alloc<int8_t>(n);
        mesh->element_quality_modes[kind] = ho_alloc<int8_t>(n);
        ok = mesh->element_flags[kind] && mesh->element_quality_modes[kind];
    }
    if (!ok) {
        hoelem_mesh_free(mesh);
        return nullptr;
    }
    mesh->edge_count = mesh->count_by_kind[HOELEM_EDGE];
    mesh->triangle_count = mesh->count_by_kind[HOELEM_TRIANGLE];
    mesh->quadrilateral_count = mesh->count_by_kind[HOELEM_QUADRILATERAL];
    mesh->tetrahedron_count = mesh->count_by_kind[HOELEM_TETRAHEDRON];
    mesh->pyramid_count = mesh->count_by_kind[HOELEM_PYRAMID];
    mesh->prism_count = mesh->count_by_kind[HOELEM_PRISM];
    mesh->hexahedron_count = mesh->count_by_kind[HOELEM_HEXAHEDRON];
    mesh->face_count = mesh->triangle_count + mesh->quadrilateral_count;
    mesh->volume_count = mesh->tetrahedron_count + mesh->pyramid_count + mesh->prism_count +
                         mesh->hexahedron_count;
    return mesh;
}

// Everything the record points to is owned by it, including the vertex lists that
// hoelem_create_entity_nodes stores.
void hoelem_mesh_free(hoelem_mesh* mesh) {
    if (!mesh) return;
    ho_free(mesh->coordinates);
    ho_free(mesh->node_refs);
    for (int kind = 0; kind < HOELEM_KIND_COUNT; ++kind) {
        ho_free(mesh->vertices_by_kind[kind]);
        ho_free(mesh->refs_by_kind[kind]);
        ho_free(mesh->nodes_by_kind[kind]);
        ho_free(mesh->element_flags[kind]);
        ho_free(mesh->element_quality_modes[kind]);
    }
    ho_free(mesh);
}

// Hands out n consecutive numbers and returns the first, or 0 on failure. Asking for none returns
// the next free number without using it up. The lists may move when they grow, so pointers into
// coordinates or node_refs must be fetched again after a call.
int32_t hoelem_node_alloc(hoelem_mesh* mesh, int32_t n) {
    if (n < 0) return 0;
    const int64_t needed = static_cast<int64_t>(mesh->node_count) + n;
    if (needed > INT32_MAX) return 0;
    // Doubling keeps the number of reallocations small. A mesh made with 100 vertices starts at
    // capacity 100, so a request for 50 more makes it 200.
    if (needed >= mesh->node_capacity) {
        int64_t capacity = mesh->node_capacity > 0 ? mesh->node_capacity : 1;
        while (capacity <= needed) capacity *= 2;
        // Entries 0..capacity: node numbers up to capacity fit.
        if (!ho_resize(&mesh->coordinates, 3 * (capacity + 1)) ||
            !ho_resize(&mesh->node_refs, capacity + 1))
            return 0;
        mesh->node_capacity = capacity;
    }
    const int32_t first = mesh->node_count + 1;
    mesh->node_count = static_cast<int32_t>(needed);
    return first;
}

// ---- Node creation -----------------------------------------------------------

int32_t hoelem_subentity_hash_insert(hoelem_subentity_hash* hash, hoelem_mesh* mesh, int32_t k,
                                     int32_t n, const int32_t* vertices) {
    // Finds or adds the edge or face with the given corners. A positive result is the first of its
    // newly made nodes, a negative one the first node a neighbour already made, and 0 means
    // failure.
    uint32_t key0 = 0, key1 = 0, key2 = 0;
    int32_t interior = 0;
    const auto* v = reinterpret_cast<const uint32_t*>(vertices);
    if (n == 2) {
        // Smaller vertex first, so an edge met in either direction has the same key: 7, 3 and 3, 7
        // both give 3, 7, 0.
        key0 = v[0] < v[1] ? v[0] : v[1];
        key1 = v[0] < v[1] ? v[1] : v[0];
        interior = k - 1;
    } else if (n == 3) {
        uint32_t a = v[0], b = v[1], c = v[2];
        // Three compare-and-swap steps are enough to sort three numbers.
        if (a > b) std::swap(a, b);
        if (b > c) std::swap(b, c);
        if (a > b) std::swap(a, b);
        key0 = a;
        key1 = b;
        key2 = c;
        interior = static_cast<int32_t>(triangle_interior(k));
    } else if (n == 4) {
        // Starts at the smallest corner, then takes its smaller neighbour and the corner opposite.
        // Corners 5, 2, 9, 4 give the key 2, 5, 4, and so does any rotation or reversal of them.
        int m = 0;
        for (int i = 1; i < 4; ++i)
            if (v[i] < v[m]) m = i;
        const uint32_t next = v[(m + 1) % 4], previous = v[(m + 3) % 4];
        key0 = v[m];
        key1 = next < previous ? next : previous;
        key2 = v[(m + 2) % 4];
        interior = (k - 1) * (k - 1);
    } else {
        return 0;
    }
    // The 32-bit sum wraps as unsigned arithmetic, then counts as signed.
    const auto sum = static_cast<int32_t>(3u * key0 + 5u * key1 + 7u * key2);
    // A negative sum turns into a large unsigned number, and the remainder is still a valid slot.
    const uint64_t slot = static_cast<uint64_t>(static_cast<int64_t>(sum)) % hash->primary_size;
    hoelem_subentity_bucket* bucket = &hash->primary[slot];
    // key0 can mark an empty slot with 0 because vertex numbers start at 1. Overflow buckets need
    // no such mark, as they are reached only through next.
    if (bucket->key0 != 0) {
        for (;;) {
            if (bucket->key0 == key0 && bucket->key1 == key1 && bucket->key2 == key2)
                return -bucket->first_node;
            if (!bucket->next) break;
            bucket = bucket->next;
        }
        if (hash->overflow_used >= hash->overflow_size) {
            std::puts("The collision table ran out of buckets");
            return 0;
        }
        hoelem_subentity_bucket* fresh = &hash->overflow[hash->overflow_used++];
        bucket->next = fresh;
        bucket = fresh;
    }
    bucket->key0 = key0;
    bucket->key1 = key1;
    bucket->key2 = key2;
    bucket->next = nullptr;
    // If no nodes could be made this stores and returns 0, and the callers then give up the whole
    // creation.
    bucket->first_node = hoelem_node_alloc(mesh, interior);
    return bucket->first_node;
}

namespace {

// Gives local indices [first_index, first_index + count) the nodes of a
// sub-entity: fresh ones in order, or those a neighbour made, each matched to
// the candidate nearest to its own straight position.
void place_nodes(hoelem_mesh* mesh, hoelem_element_type kind, const double (*params)[4],
                 int32_t* row, int32_t first_index, int32_t count, int32_t result, int32_t ref) {
    // A positive result means new nodes. They take lattice order as it is, and their reference is
    // set here once; elements that reuse them later do not change it.
    if (result > 0) {
        for (int32_t m = 0; m < count; ++m) {
            const int32_t node = result + m;
            const int32_t i = first_index + m;
            // A copy, because hoelem_eval_position writes the dependent coordinate of a triangle
            // or tetrahedron back into its argument.
            double param[4] = {params[i][0], params[i][1], params[i][2], params[i][3]};
            row[i] = node;
            mesh->node_refs[node] = ref;
            double* xyz = mesh->coordinates + 3 * static_cast<int64_t>(node);
            xyz[0] = xyz[1] = xyz[2] = 0.0;
            hoelem_eval_position(kind, param, mesh->coordinates, row, xyz);
        }
        return;
    }
    const int32_t first = -result;
    if (count == 1) {  // a single candidate: nothing to match
        row[first_index] = first;
        return;
    }
    // A neighbour may have run along the edge the other way. At order 3 its nodes at one and two
    // thirds are then this element's second and first, and the distances sort that out without
    // comparing orientations.
    for (int32_t m = 0; m < count; ++m) {
        const int32_t i = first_index + m;
        double param[4] = {params[i][0], params[i][1], params[i][2], params[i][3]};
        double xyz[3] = {0.0, 0.0, 0.0};
        hoelem_eval_position(kind, param, mesh->coordinates, row, xyz);
        int32_t best = 0;
        double best_distance = 0.0;
        for (int32_t c = 0; c < count; ++c) {
            const double* q = node_xyz(mesh->coordinates, first + c);
            const double dx = q[0] - xyz[0], dy = q[1] - xyz[1], dz = q[2] - xyz[2];
            const double d = dx * dx + dy * dy + dz * dz;
            if (c == 0 || d < best_distance) {
                best = c;
                best_distance = d;
            }
        }
        row[i] = first + best;
    }
}

}  // namespace

int32_t hoelem_create_entity_nodes(hoelem_subentity_hash* hash, hoelem_mesh* mesh,
                                   hoelem_element_type kind, int32_t k,
                                   const int32_t* vertex_list, int32_t count,
                                   int32_t** node_list_out) {
    // Builds the node list of one kind, element by element: corners copied, then edge, face and
    // interior nodes added. Returns 0 when done, else -1; a failure halfway leaves the mesh with
    // an incomplete list.
    const element_local_numbering* num = hoelem_numbering(kind);
    if (!num || k < 1 || count < 0) return -1;
    const int32_t nodes = hoelem_node_count(kind, k);
    const int32_t vertices = num->vertices;
    if (nodes < 1 || (static_cast<int64_t>(count) + 1) * nodes > INT32_MAX) return -1;
    // Parametric coordinates of every local node, once per kind.
    auto* params = ho_alloc_zeroed<double[4]>(nodes);
    if (!params) return -1;
    // Starts after the vertices, which are copied and never evaluated; their parameters stay zero.
    for (int32_t i = vertices; i < nodes; ++i) {
        int32_t a = 0, b = 0, c = 0;
        // Pyramids and prisms fail here from order 3 on, since their interior nodes have no
        // lattice point. Nothing in the mesh has changed yet at this stage.
        if (hoelem_node_lattice(kind, k, i, &a, &b, &c) < 0) {
            ho_free(params);
            return -1;
        }
        params[i][0] = static_cast<double>(a) / k;
        params[i][1] = static_cast<double>(b) / k;
        params[i][2] = static_cast<double>(c) / k;
    }
    int32_t* list = ho_alloc_zeroed<int32_t>((static_cast<int64_t>(count) + 1) * nodes);
    if (!list) {
        ho_free(params);
        return -1;
    }
    ho_free(mesh->nodes_by_kind[kind]);
    mesh->nodes_by_kind[kind] = list;
    if (node_list_out) *node_list_out = list;
    // From here on the mesh owns this list and hoelem_mesh_free releases it, so it must come from
    // the same heap and the caller must not free it. hoelem_create_nodes passes the mesh's own
    // list, which leaves it as it was.
    mesh->vertices_by_kind[kind] = const_cast<int32_t*>(vertex_list);
    mesh->nodes_per_element[kind] = nodes;
    mesh->count_by_kind[kind] = count;

    const int32_t per_edge = k - 1;
    const int32_t volume_nodes = hoelem_volume_node_count(kind, k);
    const int32_t volume_first = hoelem_volume_node_index(kind, k, 0);
    int32_t status = 0;
    for (int32_t e = 1; e <= count && status == 0; ++e) {
        int32_t* row = list + static_cast<int64_t>(nodes) * e;
        // The corners must be in place first: they form the hash keys, and place_nodes computes
        // the straight positions from them.
        std::memcpy(row, vertex_list + static_cast<int64_t>(vertices) * e,
                    sizeof(int32_t) * vertices);
        if (per_edge > 0) {
            for (int32_t edge = 0; edge < num->edge_count; ++edge) {
                const int32_t pair[2] = {row[num->edges[edge][0]], row[num->edges[edge][1]]};
                const int32_t result = hoelem_subentity_hash_insert(hash, mesh, k, 2, pair);
                // The break leaves only the edge loop; status then keeps the faces, the interior
                // and the remaining elements from being processed.
                if (result == 0) {
                    status = -1;
                    break;
                }
                // The last argument becomes the node reference: 1 for edge nodes, 2 for face nodes
                // and 3 for interior nodes.
                place_nodes(mesh, kind, params, row, vertices + per_edge * edge, per_edge, result, 1);
            }
        }
        for (int32_t face = 0; face < num->face_count && status == 0; ++face) {
            const int32_t inside = hoelem_face_node_count(kind, k, face);
            // A face without interior nodes (every triangle at order 2)
            // carries nothing to share: its key would never be read.
            if (inside == 0) continue;
            int32_t corners[4];
            for (int c = 0; c < num->face_sizes[face]; ++c) corners[c] = row[num->faces[face][c]];
            const int32_t result =
                hoelem_subentity_hash_insert(hash, mesh, k, num->face_sizes[face], corners);
            if (result == 0) {
                status = -1;
                break;
            }
            place_nodes(mesh, kind, params, row, hoelem_face_node_index(kind, k, face, 0), inside,
                        result, 2);
        }
        if (status == 0 && volume_nodes > 0) {
            // Interior nodes belong to one element only, so they skip the hash and always count as
            // new.
            const int32_t first = hoelem_node_alloc(mesh, volume_nodes);
            if (first == 0) {
                status = -1;
                break;
            }
            place_nodes(mesh, kind, params, row, volume_first, volume_nodes, first, 3);
        }
    }
    ho_free(params);
    return status;
}

int32_t hoelem_create_nodes(hoelem_mesh* mesh, int32_t k) {
    if (!mesh || k < 1) return -1;
    // Has to be read before any node is added, as node_count grows from here on.
    mesh->vertex_count_p1 = mesh->node_count;
    mesh->order = k;
    const int64_t e = mesh->count_by_kind[HOELEM_EDGE], t = mesh->count_by_kind[HOELEM_TRIANGLE],
                  q = mesh->count_by_kind[HOELEM_QUADRILATERAL],
                  te = mesh->count_by_kind[HOELEM_TETRAHEDRON],
                  p = mesh->count_by_kind[HOELEM_PYRAMID], r = mesh->count_by_kind[HOELEM_PRISM],
                  h = mesh->count_by_kind[HOELEM_HEXAHEDRON];
    hoelem_subentity_hash hash{};
    hash.primary_size = static_cast<uint64_t>((2 * e + 3 * t + 4 * q + 6 * te + 9 * p + 9 * r + 12 * h) / 2);
    // Counts the edges and faces of every element, 12 + 6 = 18 for a hexahedron. That covers the
    // case where nothing is shared and every insertion collides.
    hash.overflow_size = static_cast<uint64_t>(e + 4 * t + 5 * q + 10 * te + 13 * p + 14 * r + 18 * h);
    // The hash takes a remainder by this size, so it cannot be 0 even for a mesh without elements.
    if (hash.primary_size == 0) hash.primary_size = 1;
    hash.primary = ho_alloc_zeroed<hoelem_subentity_bucket>(static_cast<int64_t>(hash.primary_size));
    // Left uninitialised: a bucket is written when it is handed out, and the
    // pages never handed out are never touched.
    hash.overflow = ho_alloc<hoelem_subentity_bucket>(static_cast<int64_t>(hash.overflow_size));
    int32_t status = hash.primary && hash.overflow ? 0 : -1;
    // One hash serves all kinds, so a surface triangle and the tetrahedron behind it end up with
    // the same nodes on their common edges and face.
    for (hoelem_element_type kind = HOELEM_EDGE; kind <= HOELEM_HEXAHEDRON && status == 0; ++kind) {
        const int32_t count = mesh->count_by_kind[kind];
        if (count == 0) continue;
        status = hoelem_create_entity_nodes(&hash, mesh, kind, k, mesh->vertices_by_kind[kind], count,
                                            nullptr);
    }
    ho_free(hash.primary);
    ho_free(hash.overflow);
    return status;
}

// ---- Straight elements -------------------------------------------------------

void hoelem_eval_hex_position(const double param[4], const double* coordinates,
                              const int32_t* vertices, double out[3]) {
    // Trilinear weights in the vertex order of kUnitVertex. They add up to 1; at the centre each
    // is 1/8, and at a corner only that corner counts.
    const double u = param[0], v = param[1], w = param[2];
    const double weights[8] = {
        (1 - u) * (1 - v) * (1 - w), u * (1 - v) * (1 - w), u * v * (1 - w), (1 - u) * v * (1 - w),
        (1 - u) * (1 - v) * w,       u * (1 - v) * w,       u * v * w,       (1 - u) * v * w,
    };
    out[0] = out[1] = out[2] = 0.0;
    for (int i = 0; i < 8; ++i) accumulate(out, weights[i], node_xyz(coordinates, vertices[i]));
}

void hoelem_eval_prism_position(const double param[4], const double* coordinates,
                                const int32_t* vertices, double out[3]) {
    // The weights are those of a triangle, split between bottom and top by the height w. u and v
    // belong to the first two corners, the third gets what is left.
    const double u = param[0], v = param[1], w = param[2];
    const double weights[6] = {
        (1 - w) * u, (1 - w) * v, (1 - w) * (1 - u - v), w * u, w * v, w * (1 - u - v),
    };
    out[0] = out[1] = out[2] = 0.0;
    for (int i = 0; i < 6; ++i) accumulate(out, weights[i], node_xyz(coordinates, vertices[i]));
}

// Reads only the corner entries of vertices, so a row whose later nodes are still unset can be
// passed. An unknown kind leaves out unchanged.
void hoelem_eval_position(hoelem_element_type kind, double param[4], const double* coordinates,
                          const int32_t* vertices, double out[3]) {
    const double u = param[0], v = param[1], w = param[2];
    double weights[4] = {0, 0, 0, 0};
    int n = 0;
    switch (kind) {
        case HOELEM_EDGE:
            weights[0] = 1 - u;
            weights[1] = u;
            n = 2;
            break;
        case HOELEM_TRIANGLE:
            // Written back to param as well, so the caller's array changes; the tetrahedron does
            // the same with its fourth value.
            param[2] = 1 - u - v;
            weights[0] = u;
            weights[1] = v;
            weights[2] = param[2];
            n = 3;
            break;
        case HOELEM_QUADRILATERAL:
            weights[0] = (1 - u) * (1 - v);
            weights[1] = u * (1 - v);
            weights[2] = u * v;
            weights[3] = (1 - u) * v;
            n = 4;
            break;
        case HOELEM_TETRAHEDRON:
            param[3] = 1 - u - v - w;
            weights[0] = u;
            weights[1] = v;
            weights[2] = w;
            weights[3] = param[3];
            n = 4;
            break;
        case HOELEM_PYRAMID: {
            // The hexahedron with its top face collapsed onto the apex.
            const double collapsed[4] = {u / (1 - w), v / (1 - w), w, 0.0};
            const int32_t list[8] = {vertices[0], vertices[1], vertices[2], vertices[3],
                                     vertices[4], vertices[4], vertices[4], vertices[4]};
            hoelem_eval_hex_position(collapsed, coordinates, list, out);
            return;
        }
        case HOELEM_PRISM: hoelem_eval_prism_position(param, coordinates, vertices, out); return;
        case HOELEM_HEXAHEDRON: hoelem_eval_hex_position(param, coordinates, vertices, out); return;
        default: return;
    }
    out[0] = out[1] = out[2] = 0.0;
    for (int i = 0; i < n; ++i) accumulate(out, weights[i], node_xyz(coordinates, vertices[i]));
}
