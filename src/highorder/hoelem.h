// Element library of the high-order conversion: the element kinds and the
// local order of their order-k nodes, the integer lattice point of every local
// node, the mesh record the conversion loads the linear mesh into, and the
// creation of the shared order-k nodes on the straight elements.
//
// Results: 0 or -1 for the operations, counts and indices for the numbering
// functions. Memory comes from the conversion's heap (ho_heap.h).
#pragma once

#include <cstdint>

#include "mesh/element_kinds.h"

// Kind codes indexing every per-kind table of the conversion.
using hoelem_element_type = int32_t;
enum : hoelem_element_type {
    HOELEM_VERTEX = 0,
    HOELEM_EDGE = 1,
    HOELEM_TRIANGLE = 2,
    HOELEM_QUADRILATERAL = 3,
    HOELEM_TETRAHEDRON = 4,
    HOELEM_PYRAMID = 5,
    HOELEM_PRISM = 6,
    HOELEM_HEXAHEDRON = 7,
};
constexpr int HOELEM_KIND_COUNT = 8;

// Edge and face numbering of kinds 1..7; NULL for any other code.
const quorvane::element_local_numbering* hoelem_numbering(hoelem_element_type kind);
// Linear vertex count of kinds 0..7; 0 for any other code.
int32_t hoelem_vertex_count(hoelem_element_type kind);

// ---- Numbering (pure) ----------------------------------------------------

int32_t hoelem_node_count(hoelem_element_type kind, int32_t k);
// Writes the lattice values of local node `index` and returns the kind of the
// sub-entity carrying it (0 vertex, 1 edge, 2 triangular face, 3 quadrilateral
// face, 4 tetrahedron interior, 7 hexahedron interior); -1 with nothing
// written for a kind outside 1..7, an index outside the element, or a
// pyramid or prism node inside the volume.
int32_t hoelem_node_lattice(hoelem_element_type kind, int32_t k, int32_t index, int32_t* i,
                            int32_t* j, int32_t* l);
int32_t hoelem_tet_node_lattice(int32_t k, int32_t index, int32_t* i, int32_t* j, int32_t* l);
int32_t hoelem_pyramid_node_lattice(int32_t k, int32_t index, int32_t* i, int32_t* j, int32_t* l);
int32_t hoelem_prism_node_lattice(int32_t k, int32_t index, int32_t* i, int32_t* j, int32_t* l);
int32_t hoelem_hex_node_lattice(int32_t k, int32_t index, int32_t* i, int32_t* j, int32_t* l);
int32_t hoelem_edge_node_index(hoelem_element_type kind, int32_t k, int32_t e, int32_t j);
int32_t hoelem_edge_position_index(hoelem_element_type kind, int32_t k, int32_t e, int32_t t);
int32_t hoelem_face_node_count(hoelem_element_type kind, int32_t k, int32_t f);
int32_t hoelem_face_node_index(hoelem_element_type kind, int32_t k, int32_t f, int32_t j);
int32_t hoelem_volume_node_count(hoelem_element_type kind, int32_t k);
int32_t hoelem_volume_node_index(hoelem_element_type kind, int32_t k, int32_t j);
int32_t hoelem_factorial(int32_t n);

// ---- Mesh record ---------------------------------------------------------

// Element and node arrays are numbered from 1 (entry 0 unused); a node list
// has a fixed stride, element e at entries stride*e .. stride*e + stride - 1.
// Per-kind arrays are indexed by hoelem_element_type (entry 0: vertices).
struct hoelem_mesh {
    int32_t order;          // 1 when created, k once the nodes exist
    int64_t node_capacity;  // entries of coordinates and node_refs, minus one
    int32_t node_count;
    int32_t edge_count, triangle_count, quadrilateral_count;
    int32_t face_count;  // triangles + quadrilaterals
    int32_t tetrahedron_count, pyramid_count, prism_count, hexahedron_count;
    int32_t volume_count;  // the four volume kinds
    int32_t count_by_kind[HOELEM_KIND_COUNT];  // entry 0: the vertex count
    int32_t vertex_count_p1;  // nodes 1..vertex_count_p1 are the linear vertices
    double* coordinates;  // node n at 3n .. 3n + 2
    int32_t* node_refs;   // input tag of a vertex; 1 edge, 2 face, 3 volume node
    int32_t* vertices_by_kind[HOELEM_KIND_COUNT];  // linear vertex lists, owned
    int32_t* refs_by_kind[HOELEM_KIND_COUNT];      // one tag per element, owned
    int32_t* nodes_by_kind[HOELEM_KIND_COUNT];     // order-k node lists, owned
    int32_t nodes_per_element[HOELEM_KIND_COUNT];  // stride of the current list
    // Per-element bytes for the smoothing and the quality (count + 1 each),
    // not initialised here.
    int8_t* element_flags[HOELEM_KIND_COUNT];
    int8_t* element_quality_modes[HOELEM_KIND_COUNT];
};

// NULL when vertices is 0, a list would exceed the 32-bit range, or memory
// runs out (nothing left allocated).
hoelem_mesh* hoelem_mesh_new(uint32_t vertices, uint32_t edges, uint32_t triangles,
                             uint32_t quadrilaterals, uint32_t tetrahedra, uint32_t pyramids,
                             uint32_t prisms, uint32_t hexahedra);
void hoelem_mesh_free(hoelem_mesh* mesh);
// Reserves n nodes; the number of the first (node_count + 1 before the call),
// 0 when the arrays cannot grow or the count would pass INT32_MAX.
int32_t hoelem_node_alloc(hoelem_mesh* mesh, int32_t n);

// The current node list of a kind (linear list before node creation).
inline const int32_t* hoelem_element_nodes(const hoelem_mesh* mesh, hoelem_element_type kind,
                                           int32_t element) {
    const int32_t* list = mesh->nodes_by_kind[kind] ? mesh->nodes_by_kind[kind]
                                                    : mesh->vertices_by_kind[kind];
    return list + static_cast<int64_t>(mesh->nodes_per_element[kind]) * element;
}

// ---- Node creation -------------------------------------------------------

struct hoelem_subentity_bucket {
    uint32_t key0, key1, key2;  // linear vertex numbers; key2 = 0 for an edge
    int32_t first_node;
    hoelem_subentity_bucket* next;
};

struct hoelem_subentity_hash {
    uint64_t primary_size;
    uint64_t overflow_size;
    uint64_t overflow_used;
    hoelem_subentity_bucket* primary;  // zero-filled; key0 = 0 marks an empty bucket
    hoelem_subentity_bucket* overflow;
};

// Minus the first interior node of a known sub-entity; else stores it,
// reserves its interior nodes and returns the first (positive). 0 for n other
// than 2, 3, 4, when no bucket is left or the nodes cannot be reserved.
int32_t hoelem_subentity_hash_insert(hoelem_subentity_hash* hash, hoelem_mesh* mesh, int32_t k,
                                     int32_t n, const int32_t* vertices);
int32_t hoelem_create_entity_nodes(hoelem_subentity_hash* hash, hoelem_mesh* mesh,
                                   hoelem_element_type kind, int32_t k,
                                   const int32_t* vertex_list, int32_t count,
                                   int32_t** node_list_out);
// 0 when every order-k node exists, -1 on failure.
int32_t hoelem_create_nodes(hoelem_mesh* mesh, int32_t k);

// ---- Straight elements -----------------------------------------------------

// The point at parametric coordinates param[0..2] of the straight element with
// the given vertices; param[2] (triangle) or param[3] (tetrahedron) receives
// the last barycentric coordinate. Other kinds leave out unchanged.
void hoelem_eval_position(hoelem_element_type kind, double param[4], const double* coordinates,
                          const int32_t* vertices, double out[3]);
void hoelem_eval_hex_position(const double param[4], const double* coordinates,
                              const int32_t* vertices, double out[3]);
void hoelem_eval_prism_position(const double param[4], const double* coordinates,
                                const int32_t* vertices, double out[3]);
