// Box grid: level layout, insertion with cell splitting, and the growth of
// its three arrays.
#include "sizing/boxgrid.h"

#include <cmath>
#include <cstring>

namespace {

// Capacity after growth: trunc(capacity x 1.2 + 11), in 64 bits and held to
// limit (the largest usable index plus one). 0 when the array is at its limit.
uint32_t grown_capacity(uint32_t capacity, uint64_t limit) {
    // A capacity of 0 grows to 11 and 100 grows to 131. Callers take the 0 returned at the limit
    // as a failure to allocate.
    if (capacity >= limit) return 0;
    uint64_t next = static_cast<uint64_t>(static_cast<double>(capacity) * 1.2 + 11.0);
    if (next > limit) next = limit;
    return static_cast<uint32_t>(next);
}

// Cell list indices must stay below the child marker; node indices fit 32 bits.
constexpr uint64_t cell_list_limit = uint64_t(boxgrid_child_marker) + 1;
// One less than 2^32, because the capacity itself is stored in a uint32_t and would wrap to 0.
constexpr uint64_t node_limit = uint64_t(UINT32_MAX);
// A child reference 0x7fffffff - index must stay above the marker.
constexpr uint64_t level_limit = uint64_t(boxgrid_child_base - boxgrid_child_marker);

template <class T>
bool resize_to(T** array, uint32_t capacity) {
    // On failure the caller's pointer still owns the old array. A null result counts as success
    // only for capacity 0, where realloc may return null. Success may move the array, so
    // references into it must be taken again.
    void* p = quorvane_realloc(*array, uint64_t(capacity) * sizeof(T));
    if (!p && capacity > 0) return false;
    *array = static_cast<T*>(p);
    return true;
}

// Returns the index of an empty list, or 0 on failure. Index 0 is never handed out because the
// count starts at 1, which lets a cell value of 0 mean an empty cell.
uint32_t new_cell_list(boxgrid* g) {
    if (g->cell_list_count >= g->cell_list_capacity) {
        const uint32_t c = grown_capacity(g->cell_list_capacity, cell_list_limit);
        if (c == 0 || !resize_to(&g->cell_lists, c)) return 0;
        g->cell_list_capacity = c;
    }
    const uint32_t id = g->cell_list_count++;
    g->cell_lists[id] = {0, 0};
    return id;
}

// Returns an uninitialised node that the caller must fill and link, or 0 on failure; 0 also ends a
// node chain.
uint32_t new_node(boxgrid* g) {
    if (g->node_count >= g->node_capacity) {
        const uint32_t c = grown_capacity(g->node_capacity, node_limit);
        if (c == 0 || boxgrid_resize_array(g, c) != 0) return 0;
    }
    return g->node_count++;
}

// k runs fastest, then j, then i: with ny = 4 and nz = 5, cell (1, 2, 3) is (1 x 4 + 2) x 5 + 3 =
// 33.
uint32_t cell_index(const boxgrid_level& l, uint32_t i, uint32_t j, uint32_t k) {
    return static_cast<uint32_t>((uint64_t(i) * l.ny + j) * l.nz + k);
}

// The level's cell range of a box, each axis in increasing order.
void cell_range(const boxgrid_level& l, const double* box_min, const double* box_max,
                uint32_t lo[3], uint32_t hi[3]) {
    uint32_t a[3], b[3];
    boxgrid_cell_of_point(&l, box_min, a);
    boxgrid_cell_of_point(&l, box_max, b);
    // Callers loop from lo to hi inclusive, so a reversed pair would visit no cell and lose the
    // item.
    for (int q = 0; q < 3; ++q) {
        lo[q] = a[q] < b[q] ? a[q] : b[q];
        hi[q] = a[q] < b[q] ? b[q] : a[q];
    }
}

}  // namespace

// Aims at roughly cubic cells, at most max_cells of them. A unit cube with max_cells 10 has an
// ideal edge of about 0.464, hence 3 cells per axis; 27 is over budget, so each axis drops by one
// and 2 x 2 x 2 = 8 is kept.
int boxgrid_level_init(boxgrid_level* level, const double box_min[3], const double box_max[3],
                       uint32_t max_cells) {
    double e[3];
    double largest = 0.0;
    for (int q = 0; q < 3; ++q) {
        level->origin[q] = box_min[q];
        e[q] = box_max[q] - box_min[q];
        if (e[q] > largest) largest = e[q];
    }
    double vol = 1.0;
    int active = 0;
    // Axes no longer than a thousandth of the largest are left out of the volume, otherwise a flat
    // box would give an edge near 0. A 10 x 10 x 0 box with budget 100 uses two axes, edge 1, and
    // becomes 10 x 10 x 1 cells.
    for (int q = 0; q < 3; ++q)
        if (e[q] > 0.001 * largest) {
            vol *= e[q];
            ++active;
        }
    if (vol < 0.0) vol = 1.0;
    // Frees the cells of an earlier initialisation, so a level must be zeroed before its first
    // one.
    quorvane_free(level->cells);
    level->cells = nullptr;
    // A budget of 0 would divide by zero below and could never be met by the shrinking loop, whose
    // smallest product is 1.
    const uint32_t budget = max_cells == 0 ? 1 : max_cells;
    double f = 1.0;
    if (active > 0) {
        const double h = std::pow(vol / budget, 1.0 / active);
        f = h > 0.0 ? 1.0 / h : 1.0;
    }
    // Cells per axis before shrinking, held in double to 32 bits so that a
    // huge or non-finite value never reaches the integer conversion.
    double q0[3];
    for (int q = 0; q < 3; ++q) {
        double c = std::ceil(e[q] * f);
        if (!(c > 0.0)) c = 0.0;
        if (c > 4294967295.0) c = 4294967295.0;
        q0[q] = c;
    }
    uint32_t n[3];
    for (uint32_t s = 0;; ++s) {
        for (int q = 0; q < 3; ++q) {
            const uint32_t c = static_cast<uint32_t>(q0[q]);
            n[q] = c > s ? c - s : 1;
        }
        if (uint64_t(n[0]) * n[1] * n[2] <= budget) break;
    }
    level->nx = n[0];
    level->ny = n[1];
    level->nz = n[2];
    // A flat axis gets 1.0 rather than 0 because boxgrid_subdivide_cell divides by this value.
    for (int q = 0; q < 3; ++q) level->inverse_cell_size[q] = e[q] > 0.0 ? n[q] / e[q] : 1.0;
    level->cell_count = n[0] * n[1] * n[2];
    level->split_cooldown = 0;
    level->cells = static_cast<uint32_t*>(quorvane_calloc(level->cell_count, sizeof(uint32_t)));
    return level->cells ? 0 : -1;
}

boxgrid* boxgrid_new(const double box_min[3], const double box_max[3], uint32_t top_max_cells,
                     uint32_t item_count, uint32_t child_max_cells, uint32_t split_threshold,
                     uint32_t max_depth, void* user, boxgrid_item_box_fn item_box) {
    auto* g = static_cast<boxgrid*>(quorvane_calloc(1, sizeof(boxgrid)));
    if (!g) return nullptr;
    g->user = user;
    g->item_box = item_box;
    g->top_max_cells = top_max_cells;
    g->item_count = item_count;
    g->child_max_cells = child_max_cells;
    g->split_threshold = split_threshold;
    g->max_depth = max_depth;
    g->child_marker = boxgrid_child_marker;
    g->estimate_mode = 3;
    // Only a starting size, since the lists grow on demand: 1000 items with a threshold of 10
    // reserve 101 lists.
    const uint64_t lists =
        split_threshold ? uint64_t(item_count) / split_threshold + 1 : uint64_t(top_max_cells) / 10 + 1;
    g->cell_list_capacity = static_cast<uint32_t>(lists < cell_list_limit ? lists : cell_list_limit);
    g->node_capacity = item_count;
    g->cell_lists = static_cast<boxgrid_cell_list*>(
        quorvane_malloc(uint64_t(g->cell_list_capacity) * sizeof(boxgrid_cell_list)));
    g->nodes = item_count ? static_cast<boxgrid_node*>(
                                quorvane_malloc(uint64_t(item_count) * sizeof(boxgrid_node)))
                          : nullptr;
    g->levels = static_cast<boxgrid_level*>(quorvane_calloc(11, sizeof(boxgrid_level)));
    g->level_capacity = 11;
    g->level_count = 1;
    // Lists and nodes are numbered from 1, leaving index 0 to mean none.
    g->cell_list_count = 1;
    g->node_count = 1;
    if (!g->cell_lists || (item_count && !g->nodes) || !g->levels ||
        boxgrid_level_init(&g->levels[0], box_min, box_max, top_max_cells) != 0) {
        boxgrid_free(g);
        return nullptr;
    }
    return g;
}

void boxgrid_free(boxgrid* grid) {
    if (!grid) return;
    quorvane_free(grid->cell_lists);
    quorvane_free(grid->nodes);
    quorvane_free(grid->runs);
    quorvane_free(grid->run_items);
    if (grid->levels)
        for (uint32_t i = 0; i < grid->level_count; ++i) quorvane_free(grid->levels[i].cells);
    quorvane_free(grid->levels);
    quorvane_free(grid);
}

int boxgrid_resize_levels(boxgrid* grid, uint32_t capacity) {
    // Shrinking below the levels in use would drop cell arrays that are still owned.
    if (capacity < grid->level_count) return -1;
    if (!resize_to(&grid->levels, capacity)) return -1;
    if (capacity > grid->level_capacity)
        std::memset(grid->levels + grid->level_capacity, 0,
                    uint64_t(capacity - grid->level_capacity) * sizeof(boxgrid_level));
    grid->level_capacity = capacity;
    return 0;
}

int boxgrid_resize_array(boxgrid* grid, uint32_t capacity) {
    if (capacity < grid->node_count) return -1;
    if (!resize_to(&grid->nodes, capacity)) return -1;
    grid->node_capacity = capacity;
    return 0;
}

uint32_t boxgrid_add_level(boxgrid* grid) {
    if (grid->level_count >= grid->level_capacity) {
        const uint32_t c = grown_capacity(grid->level_capacity, level_limit);
        if (c == 0 || boxgrid_resize_levels(grid, c) != 0) return 0;
    }
    const uint32_t id = grid->level_count++;
    // The slot may hold leftovers of a level that boxgrid_subdivide_cell gave up, and
    // boxgrid_level_init frees whatever cells pointer it finds.
    std::memset(&grid->levels[id], 0, sizeof(boxgrid_level));
    return id;
}

// Adds the item to every cell its box covers, one node per cell, descending into cells already
// split. A failure returns -1 without removing the nodes already linked.
int boxgrid_insert(boxgrid* grid, uint32_t level, uint32_t item, const double box_min[3],
                   const double box_max[3], uint32_t depth) {
    uint32_t lo[3], hi[3];
    cell_range(grid->levels[level], box_min, box_max, lo, hi);
    for (uint32_t i = lo[0]; i <= hi[0]; ++i)
        for (uint32_t j = lo[1]; j <= hi[1]; ++j)
            for (uint32_t k = lo[2]; k <= hi[2]; ++k) {
                // Re-read through the index every time: a split may move the levels.
                const uint32_t c = cell_index(grid->levels[level], i, j, k);
                uint32_t value = grid->levels[level].cells[c];
                // A cell value is 0 when empty, a list index up to the marker, and above it a
                // child level stored as boxgrid_child_base minus its index.
                if (value > grid->child_marker) {
                    if (boxgrid_insert(grid, boxgrid_child_base - value, item, box_min, box_max,
                                       depth + 1) != 0)
                        return -1;
                    continue;
                }
                if (value == 0) {
                    value = new_cell_list(grid);
                    if (!value) return -1;
                    grid->levels[level].cells[c] = value;
                }
                const uint32_t node = new_node(grid);
                if (!node) return -1;
                // Taken only after new_cell_list, which may have moved the lists.
                boxgrid_cell_list& list = grid->cell_lists[value];
                grid->nodes[node] = {item, list.first_node};
                list.first_node = node;
                ++list.item_count;
                // The new item is already linked, so a split redistributes it with the others and
                // nothing is left to insert here. With a threshold of 10, the 11th item triggers
                // the attempt.
                if (depth < grid->max_depth && list.item_count > grid->split_threshold) {
                    const uint32_t ijk[3] = {i, j, k};
                    if (boxgrid_subdivide_cell(grid, level, ijk, depth) != 0) return -1;
                }
            }
    return 0;
}

// Packs the linked lists into contiguous arrays. Runs of all levels follow one another, so cell c
// of a level is run run_base + c: if level 0 has 8 cells, level 1 starts at 8. A run holds the
// start and count of its items, or a child level index with boxgrid_run_child.
int boxgrid_flatten(boxgrid* grid) {
    uint64_t cells = 0;
    for (uint32_t l = 0; l < grid->level_count; ++l) cells += grid->levels[l].cell_count;
    if (cells > UINT32_MAX) return -1;
    const uint64_t items = grid->node_count - 1;  // node 0 is unused
    auto* runs = static_cast<boxgrid_run*>(quorvane_malloc(cells * sizeof(boxgrid_run)));
    // At least one entry is requested, so a null result for an empty grid cannot be mistaken for
    // lack of memory.
    auto* run_items = static_cast<uint32_t*>(quorvane_malloc((items ? items : 1) * sizeof(uint32_t)));
    if (!runs || !run_items) {
        quorvane_free(runs);
        quorvane_free(run_items);
        return -1;
    }
    uint32_t base = 0, next = 0;
    for (uint32_t l = 0; l < grid->level_count; ++l) {
        boxgrid_level& level = grid->levels[l];
        level.run_base = base;
        for (uint32_t c = 0; c < level.cell_count; ++c) {
            const uint32_t value = level.cells[c];
            boxgrid_run& r = runs[base + c];
            if (value > grid->child_marker) {
                r = {boxgrid_child_base - value, boxgrid_run_child};
                continue;
            }
            r = {next, 0};
            if (value == 0) continue;
            for (uint32_t n = grid->cell_lists[value].first_node; n; n = grid->nodes[n].next) {
                if (next >= items) {  // every node sits in one list: never more items than nodes
                    quorvane_free(runs);
                    quorvane_free(run_items);
                    return -1;
                }
                run_items[next++] = grid->nodes[n].item;
                ++r.count;
            }
        }
        base += level.cell_count;
    }
    // The previous runs are released only once the new ones are complete, so a failed call leaves
    // them usable.
    quorvane_free(grid->runs);
    quorvane_free(grid->run_items);
    grid->runs = runs;
    grid->run_items = run_items;
    return 0;
}

// Turns a cell holding a list into a child level. It also returns 0 when it declines to split, so
// callers must read the cell again to know its state.
int boxgrid_subdivide_cell(boxgrid* grid, uint32_t level, const uint32_t ijk[3], uint32_t depth) {
    (void)depth;  // children are filled without further splits
    // After a rejected split, this many further attempts anywhere on the level are skipped, which
    // saves repeating the estimate on each insertion.
    if (grid->levels[level].split_cooldown > 0) {
        --grid->levels[level].split_cooldown;
        return 0;
    }
    double cmin[3], cmax[3];
    {
        // The reference ends with this block because boxgrid_add_level may move the levels.
        const boxgrid_level& l = grid->levels[level];
        for (int q = 0; q < 3; ++q) {
            cmin[q] = l.origin[q] + ijk[q] / l.inverse_cell_size[q];
            cmax[q] = cmin[q] + 1.0 / l.inverse_cell_size[q];
        }
    }
    const uint32_t child = boxgrid_add_level(grid);
    if (!child) return -1;
    if (boxgrid_level_init(&grid->levels[child], cmin, cmax, grid->child_max_cells) != 0) {
        // The level stays counted so that boxgrid_free releases nothing twice.
        return -1;
    }
    const uint32_t parent_cell = cell_index(grid->levels[level], ijk[0], ijk[1], ijk[2]);
    const uint32_t list_id = grid->levels[level].cells[parent_cell];
    const uint32_t items = grid->cell_lists[list_id].item_count;
    double bmin[3], bmax[3];
    uint32_t lo[3], hi[3];
    // Averages the share of child cells each item would cover and gives up at one half or more,
    // where splitting separates little. With 8 child cells, items covering 8 and 2 of them average
    // (1 + 0.25) / 2 = 0.625, so the split is dropped.
    if (grid->estimate_mode) {
        const boxgrid_level& c = grid->levels[child];
        double sum = 0.0;
        for (uint32_t n = grid->cell_lists[list_id].first_node; n; n = grid->nodes[n].next) {
            grid->item_box(grid->user, grid->nodes[n].item, bmin, bmax);
            cell_range(c, bmin, bmax, lo, hi);
            const double covered =
                double(hi[0] - lo[0] + 1) * double(hi[1] - lo[1] + 1) * double(hi[2] - lo[2] + 1);
            sum += covered / c.cell_count;
        }
        if (items > 0 && sum / items >= 0.5) {
            quorvane_free(grid->levels[child].cells);
            grid->levels[child].cells = nullptr;
            // Lowering the count is enough to remove the child, since it is the last level added.
            --grid->level_count;
            grid->levels[level].split_cooldown = items > 71 ? items : 71;
            return 0;
        }
    }
    // Redistribute in list order; the parent's list record and each item's
    // own node are reused first.
    uint32_t spare_list = list_id;
    uint32_t n = grid->cell_lists[list_id].first_node;
    grid->cell_lists[list_id] = {0, 0};
    while (n) {
        // Both fields are read before the node is reused, which overwrites its item and link.
        const uint32_t next = grid->nodes[n].next;
        const uint32_t item = grid->nodes[n].item;
        grid->item_box(grid->user, item, bmin, bmax);
        cell_range(grid->levels[child], bmin, bmax, lo, hi);
        // The first child cell takes the item's existing node and each further one needs a new
        // node: an item covering 3 cells allocates 2.
        uint32_t own = n;
        for (uint32_t i = lo[0]; i <= hi[0]; ++i)
            for (uint32_t j = lo[1]; j <= hi[1]; ++j)
                for (uint32_t k = lo[2]; k <= hi[2]; ++k) {
                    const uint32_t c = cell_index(grid->levels[child], i, j, k);
                    uint32_t value = grid->levels[child].cells[c];
                    if (value == 0) {
                        if (spare_list) {
                            value = spare_list;
                            spare_list = 0;
                        } else {
                            value = new_cell_list(grid);
                            if (!value) return -1;
                        }
                        grid->levels[child].cells[c] = value;
                    }
                    uint32_t node = own;
                    own = 0;
                    if (!node) {
                        node = new_node(grid);
                        if (!node) return -1;
                    }
                    boxgrid_cell_list& list = grid->cell_lists[value];
                    grid->nodes[node] = {item, list.first_node};
                    list.first_node = node;
                    ++list.item_count;
                }
        n = next;
    }
    // From here on insertion and flattening follow the cell to its child; child 2 is stored as
    // 0x7ffffffd.
    grid->levels[level].cells[parent_cell] = boxgrid_child_base - child;
    return 0;
}
