// The conversion record of one linear volume mesh into a second-order mesh,
// its two loaders and its driver.
#pragma once

#include <cstdint>

#include "highorder/hoelem.h"
#include "highorder/parallel/parallel.h"
#include "quorvane/types.h"

struct quorvane_highorder_session;
struct parallel_context;
struct parallel_pair;

// The input high-order surface a caller may hand over: its vertices and, per
// face, the corners (volume vertex numbers), the edge nodes (and the centre
// of a quadrangle, surface vertex numbers) and the tag. 1-based arrays.
struct p1topk_surface_vertex {
    double xyz[3];
    int32_t tag;
};

// Edge e of a face joins vertex e to vertex e + 1 (cyclically); direction is
// the unit vector from the second vertex to the first.
struct p1topk_surface_edge {
    int32_t first, second;  // vertex record numbers
    double direction[3];
};

// One face record for both kinds: a triangle uses entries 0..2, a quadrangle
// 0..3. Neighbours are face numbers of the kind in neighbour_kind (2
// triangle, 3 quadrangle, 0 none).
struct p1topk_surface_face {
    int32_t vertices[4];
    p1topk_surface_edge edges[4];
    int32_t neighbours[4];
    double normal[3];
    uint32_t feature_mask;  // bit e: edge e is a feature edge
    uint8_t neighbour_edge[4];
    uint8_t neighbour_kind[4];
};

struct p1topk_surface {
    int32_t vertex_count;
    p1topk_surface_vertex* vertices;
    int32_t triangle_count;
    int32_t input_triangle_count;
    p1topk_surface_face* triangles;  // extracted surface only
    int32_t (*input_triangles)[7];  // corners 0..2, edge nodes (0,1) (1,2) (2,0), tag
    int32_t quadrangle_count;
    int32_t input_quadrangle_count;
    p1topk_surface_face* quadrangles;  // extracted surface only
    int32_t (*input_quadrangles)[10];  // corners 0..3, edge nodes, centre, tag
};

// Every edge and quadrilateral-face diagonal of the volume elements with the
// elements sharing it. Sizes are 64-bit: the occurrence count of a large
// mesh passes the 32-bit range before its element counts do.
struct p1topk_edge_entry {
    int32_t a, b;  // a < b; uses 0 marks an empty slot
    int32_t uses;
    int64_t next;  // next entry of the chain, 0 for none
};

struct p1topk_key_slice {
    int64_t count, offset;
};

struct p1topk_edge_table {
    int64_t primary_size;  // P; 0 when there is no volume element
    int64_t entries_used;
    int64_t key_count;
    int64_t occurrence_count;
    int32_t largest_use;
    p1topk_edge_entry* entries;  // P + occurrence count
    int64_t* key_numbers;        // per entry
    int32_t* element_lists;      // global element numbers grouped by key
    p1topk_key_slice* key_slices;
    // Key number of every element's edges, then its quadrilateral-face
    // diagonals, in element order (kind by kind): the steps that walk the
    // elements reach their keys without a hash lookup.
    int64_t* element_keys;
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

// Phases of a curving run, timed on every run for the benchmarks.
enum p1topk_phase : int32_t {
    P1TOPK_PHASE_THREADS,         // surface check, pool start, Hilbert renumbering
    P1TOPK_PHASE_NODES,           // node creation and the targets' copy
    P1TOPK_PHASE_EDGE_TABLE,
    P1TOPK_PHASE_SURFACE,         // conforming, or extraction and curving
    P1TOPK_PHASE_CLASSIFICATION,  // boundary marks, vertex balls, ownership, dependencies
    P1TOPK_PHASE_QUALITY,         // boundary-layer placement, the quality before smoothing
    P1TOPK_PHASE_SMOOTHING,       // smoothing or boundary-layer relaxation, quality after
    P1TOPK_PHASE_FINISH,          // tables, curvature report, numbering undone
    P1TOPK_PHASE_COUNT
};

struct p1topk_context {
    p1topk_surface* surface;  // the caller's surface, NULL when none
    hoelem_mesh* mesh;        // P1 vertices first, then the new nodes
    p1topk_edge_table edge_table;
    double* targets;  // 3 per node, 1-based: where each node should end
    double feature_angle_cosine;
    double jacobian_threshold;
    double length_tolerance;
    double curvature_deviation_threshold;
    parallel_context* pool;  // NULL while no pool runs
    double phase_seconds[P1TOPK_PHASE_COUNT];  // wall time of each phase, last run
    // Hilbert renumbering (n + 1 entries each) and its vertex count.
    parallel_pair* vertex_permutation;
    parallel_pair* element_permutations[HOELEM_KIND_COUNT];
    int32_t renumbered_vertex_count;
    int32_t order;
    int32_t verbose;
    int32_t final_check;
    int32_t node_item_type;                    // pool item types (0: none)
    int32_t kind_item_types[HOELEM_KIND_COUNT];  // per volume kind
    int32_t threads;
    int32_t curve_propagation_mode;
    int32_t boundary_layer_steps;
    int32_t boundary_layer_mode;
    int32_t (*boundary_layer_pairs)[2];  // {partner vertex, layer} per vertex, 1-based
    // Volume elements around each node: index * 8 + kind entries and per
    // node {count, offset}.
    int32_t* ball_entries;
    int32_t (*balls)[2];
    int32_t use_C3D10M_jacobian;
    int32_t* ownership_flags;  // per global volume element: edge and face bits
    int32_t* boundary_flags;
    int32_t quality_mode;
    int32_t* surface_node_map;  // per node: its input surface node, 0 for none
    int32_t curve;
    uint8_t* boundary_node_flags;  // per node: 1 on a boundary face
    quorvane_highorder_session* session;  // sender of the conversion's messages
    // Element qualities: set 0 before smoothing, set 1 after; one 1-based
    // array per volume kind, allocated on first use.
    double* quality[2][HOELEM_KIND_COUNT];
    int32_t quality_set;
    int32_t current_kind;  // volume kind the workers evaluate
    uint64_t thread_counts[256][4][11];  // quality classes per worker and kind
    // Smoothing: the pass the workers run and, per worker, its attempts,
    // boundary moves and interior moves in that pass.
    int32_t pass;
    int32_t smooth_counts[256][3];
    // Boundary-layer relaxation: the step (in pass) that last moved each
    // node, kept here while the steps run so the workers can read it, and
    // per worker the elements rejected in the current step.
    int8_t* bl_step_flags;
    int32_t bl_rejected[256];
};

// The ruled line framing the conversion's verbose reports.
inline constexpr const char* p1topk_rule =
    "------------------------------------------------------------------------";
// Element kinds with at most this many elements are evaluated and smoothed
// serially, so their results do not depend on the worker count.
inline constexpr int32_t p1topk_serial_limit = 1000;

// The workers a loop of the record may use: 1 without a pool, at most 256
// (the per-worker counters).
inline int32_t p1topk_worker_count(const p1topk_context* record) {
    if (record->threads < 1) return 1;
    return record->threads > 256 ? 256 : record->threads;
}

// Runs procedure(first, last, thread, record) over lines 1..count of the
// item type on the record's pool, the workers taking runs of lines in turn
// rather than one slice each: the processors of a shared machine run at
// unequal speeds, and a slice each leaves the fast ones idle. Only for loops
// whose lines write apart and whose per-worker counts are summed, so the
// results are those of the slices. The launch's result (0 or less: failed).
float p1topk_launch_runs(p1topk_context* record, int32_t item_type, int32_t count,
                         parallel_procedure procedure);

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
