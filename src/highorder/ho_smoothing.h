// Mid-node smoothing of the conversion: boundary edge and face nodes pulled
// toward their targets while every element around them stays valid,
// interior nodes nudged to raise the worst quality around them, and a final
// check giving invalid elements their straight nodes back.
#pragma once

#include <cstdint>

#include "highorder/p1topk.h"

// Most elements a sharing set holds; a larger edge or face is never moved,
// since a move must see every element it changes.
constexpr int32_t P1TOPK_MAX_SHARING = 100;

// Passes until no boundary or no interior node moves (at most 101), then the
// final check. 1 done, 0 when memory runs out or a launch fails.
int32_t p1topk_smooth_midnodes(p1topk_context* context, hoelem_mesh* mesh);
// The final check: every element whose "after" quality is 0 or less, and
// every element around its corners that restoring it makes invalid, gets
// the positions in saved (3 per node, 1-based) back. stack holds one entry
// per volume element; flags[kind] one zeroed byte per element of the kind.
// The number of elements restored.
long long p1topk_final_check(p1topk_context* context, hoelem_mesh* mesh, const double* saved,
                             int32_t (*stack)[2], uint8_t** flags);
// Loop procedure of the pool: one pass over elements begin..end of the
// current kind.
void p1topk_smooth_worker(int begin, int end, int thread, void* context);

// Moves of one node over the elements of a sharing set (kinds, indices).
// Boundary moves: 1 when the node moved toward its target, else 0. Interior
// moves: the number of accepted steps.
int32_t p1topk_move_boundary_edge_node(p1topk_context* context, hoelem_mesh* mesh,
                                       const int32_t nodes[3], int32_t count, const int32_t* kinds,
                                       const int32_t* indices);
int32_t p1topk_move_boundary_face_node(p1topk_context* context, hoelem_mesh* mesh,
                                       const int32_t nodes[5], int32_t count, const int32_t* kinds,
                                       const int32_t* indices);
int32_t p1topk_move_interior_edge_node(p1topk_context* context, hoelem_mesh* mesh,
                                       const int32_t nodes[3], int32_t count, const int32_t* kinds,
                                       const int32_t* indices);
int32_t p1topk_move_interior_face_node(p1topk_context* context, hoelem_mesh* mesh,
                                       const int32_t nodes[5], int32_t count, const int32_t* kinds,
                                       const int32_t* indices);
int32_t p1topk_move_hex_centre_node(p1topk_context* context, hoelem_mesh* mesh,
                                    const int32_t nodes[27], int32_t hexahedron);
