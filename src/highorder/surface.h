// The conversion's boundary surface: the check of an input high-order
// surface against the volume mesh, conforming the volume's boundary nodes to
// it, the extraction of the volume mesh's own faces, their adjacency,
// normals and feature edges, and the fan walks giving a surface vertex its
// normal and the tangent of a feature line through it; then the curving of
// the boundary mid-nodes from that surface and the report on how far they
// ended from their targets. Steps return 1 for success, 0 for failure.
#pragma once

#include <cstdint>

#include "highorder/p1topk.h"

// 1 when the input surface's triangles are the volume mesh's (same order,
// same corners in the same order), else 0.
int32_t p1topk_check_surface_numbering(const p1topk_context* context, const hoelem_mesh* mesh,
                                       const p1topk_surface* surface);
// Copies the input surface's edge and centre node positions into the
// targets of the matching volume nodes and fills the surface node map.
int32_t p1topk_conform_to_surface(p1topk_context* context, const p1topk_surface* surface,
                                  const hoelem_mesh* mesh, double* targets);
void p1topk_conform_edge_node(p1topk_context* context, const p1topk_surface* surface,
                              const hoelem_mesh* mesh, double* targets, const int32_t triple[3]);
// A surface of the mesh's own triangles and quadrangles over one vertex
// record per node, or NULL when memory runs out.
p1topk_surface* p1topk_extract_surface(const hoelem_mesh* mesh);
// Adjacency, then normals and feature edges; 0 when the adjacency's hash
// cannot be allocated.
int32_t p1topk_prepare_surface(p1topk_context* context, p1topk_surface* surface);
int32_t p1topk_build_surface_topology(p1topk_surface* surface);
void p1topk_compute_surface_normals(p1topk_surface* surface, double feature_angle_cosine);

p1topk_surface_face* p1topk_surface_face_at(const p1topk_surface* surface, int32_t kind,
                                            int32_t face);
void p1topk_triangle_normal(const p1topk_surface* surface, p1topk_surface_face* face);
void p1topk_quadrangle_normal(const p1topk_surface* surface, p1topk_surface_face* face);
void p1topk_triangle_edges(const p1topk_surface* surface, p1topk_surface_face* face);
void p1topk_quadrangle_edges(const p1topk_surface* surface, p1topk_surface_face* face);

// Angle-weighted normal at local vertex i of a face, bounded by the feature
// edges through it; the zero vector when nothing contributes.
void p1topk_vertex_normal(const p1topk_surface* surface, int32_t face, int32_t kind, int32_t i,
                          double normal[3]);
// Sum of the feature edges met around local vertex i, oriented along the
// face's reference edge; zero when no feature edge is met.
void p1topk_vertex_tangent(const p1topk_surface* surface, int32_t face, int32_t kind, int32_t i,
                           int32_t reference_edge, double tangent[3], double cosine);

// Curved targets of the boundary edge nodes and quadrangle centres of an
// order-2 mesh from its extracted surface.
void p1topk_curve_from_surface(p1topk_context* context, const p1topk_surface* surface,
                               const hoelem_mesh* mesh, double* targets);
// Warning 8111 per boundary mid-node left off target and, when verbose, the
// curvature block; 0 when the work array cannot be allocated.
int32_t p1topk_curvature_report(p1topk_context* context, const hoelem_mesh* mesh,
                                const double* targets);
