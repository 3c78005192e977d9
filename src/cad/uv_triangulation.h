// A small constrained Delaunay triangulator in the plane, used to tell
// whether uv points fall in a face's trimmed domain. Points are mapped into
// the square [0, 10000]^2, inserted by Bowyer-Watson cavities into two
// starting triangles, boundary segments are made edges by flips, and the
// triangles are classified inside or outside by the parity of the boundary
// segments crossed from the square's corner.
//
// Every tolerance is absolute in normalised units (lengths up to 10000,
// areas up to 10^8).
#pragma once

#include <cstdint>

#include "core/containers/hash_containers.h"
#include "core/containers/int_vector.h"
#include "quorvane/types.h"

// Vertex flags.
constexpr uint32_t kUvVertexBoundary = 1u;
constexpr uint32_t kUvVertexCorner = 2u;
constexpr uint32_t kUvVertexInserted = 4u;
constexpr uint32_t kUvVertexDefined = 8u;

// Triangle flags.
constexpr uint32_t kUvTriangleCircleCached = 1u;
constexpr uint32_t kUvTriangleExterior = 2u;
// Internal: set on the current seeds while regions are marked.
constexpr uint32_t kUvTriangleSeed = 4u;

// Edge marks.
constexpr int32_t kUvEdgeFree = 0;
constexpr int32_t kUvEdgeBoundary = 1;
constexpr int32_t kUvEdgeNonSeparating = 2;

// Boundary-edge flags.
constexpr uint32_t kUvBoundaryRecovered = 1u;
constexpr uint32_t kUvBoundaryNonSeparating = 2u;

// Stamps restart at 1 once they pass this value.
constexpr int32_t kUvStampLimit = 10000000;

struct uvtri_vertex {
    double x, y;     // normalised position
    double xyz[3];   // the 3D point the vertex came from
    int32_t triangle;  // a live triangle having the vertex; 0 when none
    uint32_t flags;
};

// Counter-clockwise; edge k is opposite vertex k, from v[k+1] to v[k+2].
struct uvtri_triangle {
    int32_t v[3];     // v[0] = 0: dead, awaiting compaction
    int32_t adj[3];   // triangle across edge k; 0 across a side of the square
    int32_t mark[3];  // 0 free, 1 boundary, 2 boundary that does not separate
    double cx, cy, r2;
    int32_t stamp;
    uint32_t flags;
};

// A triangle as point location reads it, once the triangulation is
// complete: the corners' positions inline, so that a step of the walk reads
// one cache line and no vertex. Edge k is opposite corner k, as above.
struct uvtri_query_triangle {
    double x[3], y[3];
    int32_t adj[3];  // 0 across a side of the square
    int32_t stamp;
};
static_assert(sizeof(uvtri_query_triangle) == 64);

// The boundary-edge set's entry (24 bytes, keyed by the unordered pair).
struct uvtri_boundary_edge {
    int32_t a;
    int32_t b;
    uint32_t flags;
    int32_t unused[3];
};
static_assert(sizeof(uvtri_boundary_edge) == sizeof(entry24));

struct uv_domain_triangulation {
    uvtri_vertex* vertices;    // numbered from 1
    uvtri_triangle* triangles;  // numbered from 1; slot 0 is the outside (stamp only)
    hash_set* boundary_edges;   // of uvtri_boundary_edge
    double ox, oy, sx, sy;      // x = sx u + ox, y = sy v + oy
    double xmin, ymin, xmax, ymax;  // the domain box, normalised
    int32_t* grid;              // nx x ny vertex numbers
    // Per cell, the start vertex the ring search gave (-1: none), 0 until
    // asked; made once the triangulation is complete, dropped whenever the
    // grid changes.
    int32_t* start_cache;
    int32_t nx, ny;
    double cell_width, cell_height;
    int32_t vertex_count, vertex_capacity;
    int32_t triangle_count, triangle_capacity;
    // The query copy of the finished triangulation, its triangles in Hilbert
    // order of their centroids (slot 0 the outside); NULL until made.
    uvtri_query_triangle* query_triangles;  // 64-byte aligned inside query_block
    void* query_block;
    uint8_t* query_exterior;     // per query triangle: flagged exterior
    int32_t* query_number;       // triangle number -> query triangle number
    int32_t* query_cell_start;   // per grid cell, the query start triangle; 0 until asked
    int32_t query_stamp;
    int32_t failed_vertex_count;
    int32_t unrecovered_edge_count;
    int32_t stamp;
    // Work lists kept between calls so that no insertion or query allocates
    // once they have grown; made on first use.
    int_vector* work_found;
    int_vector* work_cavity;
    int_vector* work_stack;
    int_vector* work_fan;
    int_vector* work_next;
    hash_multimap* work_pairs;  // int -> int pair: fan edges by far vertex
};

// Signed area of (p, a, b), positive counter-clockwise.
inline double uvtri_area(double px, double py, double ax, double ay, double bx, double by) {
    return ((ax - px) * (by - py) - (ay - py) * (bx - px)) / 2;
}

// An empty triangulation (nothing reserved); NULL out of memory.
uv_domain_triangulation* uv_domain_triangulation_new();
// Releases the triangulation and everything it owns; NULL is ignored.
void uv_domain_triangulation_free(uv_domain_triangulation* T);

quorvane_status uvtri_init_bounding_triangulation(uv_domain_triangulation* T, const double lo[2],
                                                  const double hi[2]);
// -1 keeps an array, 0 releases it, a positive value reallocates it to that
// many records plus slot 0 (new records zeroed); any other negative value -1.
quorvane_status uvtri_reserve(uv_domain_triangulation* T, int64_t vertex_capacity,
                              int64_t triangle_capacity);
quorvane_status uvtri_set_vertex(uv_domain_triangulation* T, int32_t n, const double uv[2],
                                 const double xyz[3], int boundary);
// The id of the entry (1-based), found or new; 0 when the set cannot grow.
int32_t int_pair_entry24_hash_set_insert(hash_set* set, const uvtri_boundary_edge* entry);
int32_t uvtri_next_stamp(uv_domain_triangulation* T);
quorvane_status uvtri_grid_rebuild(uv_domain_triangulation* T);
int32_t uvtri_grid_start_vertex(uv_domain_triangulation* T, const double p[2]);
// Makes the start-vertex cache of the finished grid; -5 out of memory.
quorvane_status uvtri_prepare_queries(uv_domain_triangulation* T);
// Makes the query copy of the complete, compacted triangulation (after the
// start-vertex cache); -1 when a dead triangle remains, -5 out of memory. Location in the copy takes the same steps as in
// the triangulation and so gives the same triangles, renumbered.
quorvane_status uvtri_build_query_mesh(uv_domain_triangulation* T);
// Releases the query copy; a change of the grid does so too.
void uvtri_drop_query_mesh(uv_domain_triangulation* T);
int32_t uvtri_grid_start_triangle(uv_domain_triangulation* T, const double p[2]);
void uvtri_triangle_circumcircle(uv_domain_triangulation* T, int32_t t);
quorvane_status uvtri_walk_locate(uv_domain_triangulation* T, const double p[2], int32_t start,
                                  int_vector* found, int32_t* last);
quorvane_status uvtri_search_locate(uv_domain_triangulation* T, const double p[2], int32_t start,
                                    int_vector* found);
quorvane_status uvtri_find_cavity(uv_domain_triangulation* T, int32_t v, int_vector* cavity,
                                  double eps, int* found);
quorvane_status uvtri_insert_in_cavity(uv_domain_triangulation* T, int32_t v,
                                       const int_vector* cavity);
quorvane_status uvtri_insert_vertices(uv_domain_triangulation* T);
void uvtri_swap_edges(uv_domain_triangulation* T, int32_t t, int k, double eps, int* flipped);
void uvtri_recover_edge(uv_domain_triangulation* T, const uvtri_boundary_edge* entry,
                        int nonseparating, double eps, int* ok);
quorvane_status uvtri_recover_boundary(uv_domain_triangulation* T);
quorvane_status uvtri_mark_regions(uv_domain_triangulation* T);
quorvane_status uvtri_compact_triangles(uv_domain_triangulation* T);
void uvtri_refresh_vertex_triangles(uv_domain_triangulation* T);
// The located triangles of a normalised point (start from the grid, walk,
// search when the walk finds nothing) in T's found list; NULL out of memory.
int_vector* uvtri_locate(uv_domain_triangulation* T, const double p[2]);
// The same in the query copy (which must exist): query triangle numbers in
// T's found list; NULL out of memory.
int_vector* uvtri_query_locate(uv_domain_triangulation* T, const double p[2]);
