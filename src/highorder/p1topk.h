// The conversion record of one linear volume mesh into a second-order mesh,
// its two loaders and its driver.
#pragma once

#include <cstdint>

#include "highorder/hoelem.h"
#include "highorder/parallel/parallel.h"
#include "quorvane/types.h"

struct quorvane_highorder_session;

// The input high-order surface a caller may hand over: its vertices and, per
// face, the corners (volume vertex numbers), the edge nodes (and the centre
// of a quadrangle, surface vertex numbers) and the tag. 1-based arrays.
struct p1topk_surface_vertex {
    double xyz[3];
    int32_t tag;
};

struct p1topk_surface {
    int32_t vertex_count;
    p1topk_surface_vertex* vertices;
    int32_t triangle_count;
    int32_t input_triangle_count;
    int32_t (*input_triangles)[7];  // corners 0..2, edge nodes (0,1) (1,2) (2,0), tag
    int32_t quadrangle_count;
    int32_t input_quadrangle_count;
    int32_t (*input_quadrangles)[10];  // corners 0..3, edge nodes, centre, tag
};

void p1topk_surface_free(p1topk_surface* surface);

// Driver results.
enum : int32_t {
    P1TOPK_OK = 0,
    P1TOPK_THREADS_FAILED = 1,
    P1TOPK_STEP_FAILED = 2,
    P1TOPK_SURFACE_MISMATCH = 4,
    P1TOPK_NODES_FAILED = 5,
};

struct p1topk_context {
    p1topk_surface* surface;  // the caller's surface, NULL when none
    hoelem_mesh* mesh;        // P1 vertices first, then the new nodes
    double feature_angle_cosine;
    double jacobian_threshold;
    double length_tolerance;
    double curvature_deviation_threshold;
    int32_t order;
    int32_t verbose;
    int32_t final_check;
    int32_t threads;
    int32_t curve_propagation_mode;
    int32_t boundary_layer_steps;
    int32_t boundary_layer_mode;
    int32_t (*boundary_layer_pairs)[2];  // {partner vertex, layer} per vertex, 1-based
    int32_t use_C3D10M_jacobian;
    int32_t quality_mode;
    int32_t curve;
    quorvane_highorder_session* session;  // sender of the conversion's messages
    // Element qualities: set 0 before smoothing, set 1 after; one 1-based
    // array per volume kind, allocated on first use.
    double* quality[2][HOELEM_KIND_COUNT];
    int32_t quality_set;
    int32_t current_kind;  // volume kind the workers evaluate
    uint64_t thread_counts[256][4][11];  // quality classes per worker and kind
    parallel_context* parallel;  // the pool, NULL when the loops run serially
    int32_t item_types[HOELEM_KIND_COUNT];  // pool item type of each volume kind
};

// A zeroed record with the defaults, or NULL when memory runs out.
p1topk_context* p1topk_new();
// Releases the record and everything it holds; NULL is ignored.
void p1topk_free(p1topk_context* record);

// Fill the record from the caller's meshes; 0, or -1 (no message) when a
// getter fails, the input is inconsistent or memory runs out.
int highorder_load_volume_mesh(quorvane_highorder_session* session, quorvane_mesh* mesh,
                               p1topk_context* record);
int highorder_load_surface_mesh(quorvane_highorder_session* session, quorvane_mesh* mesh,
                                p1topk_context* record);

// Runs the conversion: one of the driver results above.
int32_t p1topk_run(p1topk_context* record);
