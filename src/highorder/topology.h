// Topology of the volume elements for the high-order conversion: the table
// of every edge and quadrilateral-face diagonal with the elements sharing
// it, the vertex balls, the boundary and ownership bits that decide which
// element moves which node, the worker pool's start, the Hilbert
// renumbering and its undo, the element dependencies of parallel loops and
// the final renumbering onto an input surface's node numbers.
// Steps return 1 for success and 0 for failure.
#pragma once

#include <cstdint>

#include "highorder/p1topk.h"

// Element number across the volume kinds: tetrahedra, pyramids, prisms,
// hexahedra; 0 for a kind outside 4..7.
int32_t p1topk_global_element_number(const hoelem_mesh* mesh, hoelem_element_type kind,
                                     int32_t index);
// The diagonal (smallest vertex first) identifying quadrilateral face `face`
// of an element whose corner list is `nodes`.
void p1topk_quad_diagonal(hoelem_element_type kind, int32_t face, const int32_t* nodes, int32_t* a,
                          int32_t* b);

void p1topk_edge_table_free(p1topk_edge_table* table);
// Enters one occurrence of key (a < b); P must be above 0.
void p1topk_edge_table_insert(p1topk_edge_table* table, int64_t P, int64_t* next_free, int32_t a,
                              int32_t b);
// Built on the corners of the current node lists; 0 when memory runs out.
int32_t p1topk_build_edge_table(const hoelem_mesh* mesh, p1topk_edge_table* table);
// Elements sharing key {a, b}; the first min(max, count) written as (kind,
// index). 0 when the key is absent or the table empty.
int32_t p1topk_edge_table_find(const hoelem_mesh* mesh, const p1topk_edge_table* table, int32_t a,
                               int32_t b, int32_t max, int32_t* kinds, int32_t* indices);

int32_t p1topk_build_vertex_balls(p1topk_context* record, const hoelem_mesh* mesh);
int32_t p1topk_vertex_ball_size(const p1topk_context* record, int32_t v);
int32_t p1topk_vertex_ball_element(const p1topk_context* record, int32_t v, int32_t i,
                                   int32_t* kind);

// The node list row of an element of kind 2..7 at the order (NULL otherwise).
const int32_t* p1topk_element_node_list(const hoelem_mesh* mesh, hoelem_element_type kind,
                                        int32_t order, int32_t index);

int32_t p1topk_mark_surface_nodes(p1topk_context* record, const hoelem_mesh* mesh);
int32_t p1topk_classify_nodes(p1topk_context* record, const hoelem_mesh* mesh);

// Starts the pool (0 threads: the processor count, at most 256, written back).
int32_t p1topk_init_threads(p1topk_context* record);
int32_t p1topk_hilbert_renumber(p1topk_context* record, hoelem_mesh* mesh,
                                p1topk_surface* surface);
int32_t p1topk_undo_hilbert_renumber(p1topk_context* record, hoelem_mesh* mesh);
// Element-vertex dependencies of every volume kind; with ownership flags,
// also the corners of every element sharing an edge or face the element
// owns. 1, or 0 when the pool refuses a declaration.
int32_t p1topk_declare_dependencies(p1topk_context* record, const hoelem_mesh* mesh);

// The complete output numbering of the restore below, into out (node count
// + 1 entries); 0 when the map is not one-to-one or leaves the node range.
// With a vertex permutation (its first n vertices renumbered), the numbering
// the restore will give once the renumbering is undone, indexed by the
// undone node numbers.
int32_t p1topk_surface_numbering(const hoelem_mesh* mesh, const int32_t* map, int32_t* out,
                                 const parallel_pair* permutation = nullptr, int32_t n = 0);
int32_t p1topk_restore_surface_numbering(hoelem_mesh* mesh, const int32_t* map);
