// Hierarchy of uniform grids indexing axis-aligned boxes by item number, for
// the shapes of a generated sizemap: a top level over a region, child levels
// replacing single over-full cells down to a fixed depth. The grid stores no
// boxes; when it splits a cell it asks its owner for each item's box again.
// Built once (create, insert every item), then only queried; queries allocate
// nothing up to depth 13.
#pragma once

#include <cmath>
#include <cstdint>

#include "quorvane_stubs.h"

struct boxgrid_level {
    double origin[3];
    double inverse_cell_size[3];  // cells per unit length; 1.0 on an axis of zero extent
    uint32_t nx, ny, nz;          // each at least 1
    uint32_t split_cooldown;      // further split requests on this level that are ignored
    uint32_t cell_count;          // nx * ny * nz
    // 0 empty, 1..0x3fffffff a cell list, above: child level 0x7fffffff - value.
    uint32_t* cells;
    uint32_t run_base;  // this level's first entry in the grid's runs, once flattened
};

struct boxgrid_cell_list {
    uint32_t item_count;
    uint32_t first_node;
};

struct boxgrid_node {
    uint32_t item;
    uint32_t next;  // 0 at the end
};

// A cell of the flattened grid: its items are run_items[start .. start + count),
// or, for count == boxgrid_run_child, start is the child level's index.
struct boxgrid_run {
    uint32_t start;
    uint32_t count;
};
inline constexpr uint32_t boxgrid_run_child = UINT32_MAX;

// Writes the box of an item (1-based) as the owner knows it.
typedef void (*boxgrid_item_box_fn)(void* user, uint32_t item, double box_min[3],
                                    double box_max[3]);

struct boxgrid {
    boxgrid_level* levels;  // level 0 is the top level
    boxgrid_cell_list* cell_lists;  // entry 0 unused
    boxgrid_node* nodes;            // entry 0 unused
    void* user;
    boxgrid_item_box_fn item_box;
    uint32_t cell_list_count, cell_list_capacity;  // count starts at 1
    uint32_t node_count, node_capacity;            // count starts at 1
    uint32_t level_count, level_capacity;
    uint32_t child_marker;  // 0x3fffffff
    uint32_t top_max_cells;
    uint32_t item_count;
    uint32_t child_max_cells;
    uint32_t split_threshold;  // a list with more items than this is split
    uint32_t max_depth;        // cells at this depth are never split (top: 0)
    uint32_t estimate_mode;    // non-zero: splits are estimated first
    // The flattened grid (NULL until boxgrid_flatten): one run per cell of
    // every level, and the items of all lists in cell order.
    boxgrid_run* runs;
    uint32_t* run_items;
};

inline constexpr uint32_t boxgrid_child_marker = 0x3fffffffu;
inline constexpr uint32_t boxgrid_child_base = 0x7fffffffu;
// Depths up to this one are queried with a stack on the caller's stack.
inline constexpr uint32_t boxgrid_fixed_stack_depth = 13;

// Lays the level over the box with at most max_cells cells (0 counts as 1),
// releasing its previous cells; 0, or -1 when memory runs out.
int boxgrid_level_init(boxgrid_level* level, const double box_min[3], const double box_max[3],
                       uint32_t max_cells);
// The cell holding the point (points outside fall into the border cells);
// writes its three indices and returns its index in the level.
inline uint32_t boxgrid_cell_of_point(const boxgrid_level* level, const double xyz[3],
                                      uint32_t ijk[3]) {
    const uint32_t n[3] = {level->nx, level->ny, level->nz};
    for (int q = 0; q < 3; ++q) {
        const double d = xyz[q] - level->origin[q];
        uint32_t index = 0;
        if (d > 0.0) {
            // Clamped while still a double: far or infinite points would
            // overflow the conversion.
            const double c = std::floor(d * level->inverse_cell_size[q]);
            const double last = n[q] - 1;
            index = static_cast<uint32_t>(c < last ? c : last);
        }
        ijk[q] = index;
    }
    return static_cast<uint32_t>((uint64_t(ijk[0]) * level->ny + ijk[1]) * level->nz + ijk[2]);
}

// NULL when memory runs out. item_box gives the boxes of the items when a
// cell is split.
boxgrid* boxgrid_new(const double box_min[3], const double box_max[3], uint32_t top_max_cells,
                     uint32_t item_count, uint32_t child_max_cells, uint32_t split_threshold,
                     uint32_t max_depth, void* user, boxgrid_item_box_fn item_box);
void boxgrid_free(boxgrid* grid);

// Registers the item in every cell of the level that the box overlaps,
// descending into child levels and splitting over-full cells; 0, or -1 when
// memory runs out or an index would leave the grid's 32-bit ranges (the grid
// is then unusable).
int boxgrid_insert(boxgrid* grid, uint32_t level, uint32_t item, const double box_min[3],
                   const double box_max[3], uint32_t depth);

// Derives the flattened grid from the finished lists, for queries that walk
// one contiguous run per cell (boxgrid_query_runs); lists keep their order.
// Insertions afterwards are not seen by it. 0, or -1 when memory runs out or
// the grid holds more than 2^32 - 1 cells or nodes (the grid unchanged).
int boxgrid_flatten(boxgrid* grid);

// A new empty level's index, or 0 when it cannot be added (level 0 exists
// from creation, so 0 never names a new level).
uint32_t boxgrid_add_level(boxgrid* grid);
int boxgrid_resize_levels(boxgrid* grid, uint32_t capacity);
int boxgrid_resize_array(boxgrid* grid, uint32_t capacity);
int boxgrid_subdivide_cell(boxgrid* grid, uint32_t level, const uint32_t ijk[3], uint32_t depth);

namespace boxgrid_detail {

struct frame {
    uint32_t level;
    uint32_t lo[3], hi[3];
    uint32_t cur[3];
    uint32_t node;
};

inline void frame_open(const boxgrid* grid, frame& f, uint32_t level, const double* qmin,
                       const double* qmax) {
    const boxgrid_level& l = grid->levels[level];
    uint32_t a[3], b[3];
    boxgrid_cell_of_point(&l, qmin, a);
    boxgrid_cell_of_point(&l, qmax, b);
    f.level = level;
    for (int q = 0; q < 3; ++q) {
        f.lo[q] = a[q] < b[q] ? a[q] : b[q];
        f.hi[q] = a[q] < b[q] ? b[q] : a[q];
        f.cur[q] = f.lo[q];
    }
    f.node = 0;
}

// Moves the cursor to the next cell of the range, k fastest; false past the end.
inline bool frame_advance(frame& f) {
    f.node = 0;
    if (f.cur[2] < f.hi[2]) {
        ++f.cur[2];
        return true;
    }
    f.cur[2] = f.lo[2];
    if (f.cur[1] < f.hi[1]) {
        ++f.cur[1];
        return true;
    }
    f.cur[1] = f.lo[1];
    if (f.cur[0] < f.hi[0]) {
        ++f.cur[0];
        return true;
    }
    return false;
}

template <class Visit>
void visit_runs(const boxgrid* grid, uint32_t level, uint32_t depth, const double* qmin,
                const double* qmax, Visit& visit) {
    const boxgrid_level& l = grid->levels[level];
    uint32_t a[3], b[3], lo[3], hi[3];
    boxgrid_cell_of_point(&l, qmin, a);
    boxgrid_cell_of_point(&l, qmax, b);
    for (int q = 0; q < 3; ++q) {
        lo[q] = a[q] < b[q] ? a[q] : b[q];
        hi[q] = a[q] < b[q] ? b[q] : a[q];
    }
    const boxgrid_run* runs = grid->runs + l.run_base;
    for (uint32_t i = lo[0]; i <= hi[0]; ++i)
        for (uint32_t j = lo[1]; j <= hi[1]; ++j)
            for (uint32_t k = lo[2]; k <= hi[2]; ++k) {
                const boxgrid_run r = runs[(uint64_t(i) * l.ny + j) * l.nz + k];
                if (r.count == boxgrid_run_child) {
                    // Cells at the last depth are never split.
                    if (depth < grid->max_depth)
                        visit_runs(grid, r.start, depth + 1, qmin, qmax, visit);
                } else if (r.count) {
                    visit(grid->run_items + r.start, r.count);
                }
            }
}

}  // namespace boxgrid_detail

// The items of boxgrid_query, in the same order, as runs of a flattened grid
// (boxgrid_flatten): visit(items, count) for every non-empty cell that the
// query box overlaps. Allocates nothing: the recursion is as deep as the grid.
template <class Visit>
void boxgrid_query_runs(const boxgrid* grid, const double query_min[3], const double query_max[3],
                        Visit&& visit) {
    boxgrid_detail::visit_runs(grid, 0, 0, query_min, query_max, visit);
}

// Calls visit(item) for every item registered in the cells that the query box
// overlaps, once per such cell. 0, or -5 when a grid deeper than 13 levels
// cannot obtain its stack.
template <class Visit>
int boxgrid_query(const boxgrid* grid, const double query_min[3], const double query_max[3],
                  Visit&& visit) {
    using boxgrid_detail::frame;
    frame fixed[boxgrid_fixed_stack_depth + 1];
    frame* stack = fixed;
    const uint64_t frames = uint64_t(grid->max_depth) + 1;
    if (grid->max_depth > boxgrid_fixed_stack_depth) {
        stack = static_cast<frame*>(quorvane_malloc(frames * sizeof(frame)));
        if (!stack) return -5;
    }
    int64_t top = 0;
    boxgrid_detail::frame_open(grid, stack[0], 0, query_min, query_max);
    while (top >= 0) {
        frame& f = stack[top];
        bool advance = false;
        if (f.node) {
            f.node = grid->nodes[f.node].next;
            if (f.node)
                visit(grid->nodes[f.node].item);
            else
                advance = true;
        } else {
            const boxgrid_level& l = grid->levels[f.level];
            const uint32_t cell = l.cells[(uint64_t(f.cur[0]) * l.ny + f.cur[1]) * l.nz + f.cur[2]];
            if (cell == 0) {
                advance = true;
            } else if (cell > grid->child_marker) {
                if (uint64_t(top) + 1 < frames) {
                    boxgrid_detail::frame_open(grid, stack[top + 1], boxgrid_child_base - cell,
                                               query_min, query_max);
                    ++top;
                } else {
                    advance = true;  // never built: cells at the last depth are not split
                }
            } else {
                f.node = grid->cell_lists[cell].first_node;
                if (f.node)
                    visit(grid->nodes[f.node].item);
                else
                    advance = true;
            }
        }
        if (advance)
            while (top >= 0 && !boxgrid_detail::frame_advance(stack[top])) --top;
    }
    if (stack != fixed) quorvane_free(stack);
    return 0;
}
