// Uniform grid of point ids over a box, for nearest-point queries whose
// distances the caller computes (the grid never stores coordinates), and the
// squared point-to-segment distance that the sizing code uses as well.
#pragma once

#include <cstdint>

struct point_bucket_grid {
    int32_t nx, ny, nz;       // cells along x, y, z; each at least 1
    double dx, dy, dz;        // cell sizes, 0 on an axis without extent
    double origin[3];         // the box's minimum corner
    int32_t cell_count;       // length of heads
    int32_t count;            // entries stored, numbered 1..count
    int32_t capacity;         // entries next and ids hold (slot 0 unused)
    int32_t* heads;           // newest entry of each cell, 0 when empty
    int32_t* next;            // entry inserted into the same cell before, 0 at the end
    int32_t* ids;             // the caller's point id of each entry
};

// Writes the squared distance from query to the caller's point and returns
// 0, or nonzero when the id is unknown.
typedef int32_t (*point_distance_callback)(const double query[3], int32_t point_id,
                                           double* squared_distance, void* user_data);

// Largest number of cells a grid takes, whatever the target.
constexpr int32_t point_bucket_grid_max_cells = 1 << 26;

// A grid of about target_cells cells over [min, max] with room for capacity
// entries; NULL for a target below 1 or out of memory. A box with a
// non-finite extent gets one cell.
point_bucket_grid* point_bucket_grid_new(const double min[3], const double max[3],
                                         int32_t target_cells, int32_t capacity);
// Releases the arrays and the header; NULL is ignored.
void point_bucket_grid_free(point_bucket_grid* grid);

// Stores id in the cell of p (points outside the box go to the border
// cells); 0, or -5 when the entries cannot grow (nothing stored).
int32_t point_bucket_grid_insert(point_bucket_grid* grid, const double p[3], int32_t id);

// Entry room for m entries: 0; -1 for m below the entries stored; -5 when
// memory runs out (capacity unchanged).
int32_t point_bucket_grid_resize(point_bucket_grid* grid, int32_t m);

// The stored point with the smallest squared distance strictly below bound
// (a negative bound: no bound), the lower id among equal distances; every
// cell whose box may hold such a point is scanned, so the result is that of
// a scan of all points. *found 1 or 0, *nearest_id the id or -1,
// *squared_distance its distance or the bound. -1 when fn fails (only
// *found written), else 0.
int32_t point_bucket_grid_find_nearest(const point_bucket_grid* grid, const double query[3],
                                       double bound, int32_t* found, int32_t* nearest_id,
                                       double* squared_distance, point_distance_callback fn,
                                       void* user_data);

// Squared distance from p to the segment [a, b]; *t receives the parameter
// of the closest point clamped to [0, 1] (0 at a, also for a = b).
double point_segment_distance_squared(const double p[3], const double a[3], const double b[3],
                                      double* t);
