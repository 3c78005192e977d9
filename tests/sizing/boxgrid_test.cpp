// Box grid: level layouts, splits and their estimate, cooldown, border cells,
// and queries against a brute-force overlap oracle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "sizing/boxgrid.h"
#include "support/alloc_sweep.h"

namespace {

// Exercises a hierarchical grid that files numbered boxes into cells and splits crowded cells into
// child levels. Most tests fill a boxes object, let make_grid insert its items in order, then
// inspect the grid's level, cell and list arrays or run query, which counts how often each item is
// yielded. Items are numbered from 1, and the grid is handed a pointer to the boxes object, so
// that object has to outlive the grid. Cell values have three readings the tests rely on: 0 is
// empty, values up to boxgrid_child_marker index a list, and larger ones refer to a child level.
struct box {
    double lo[3], hi[3];
};

struct boxes {
    std::vector<box> items;  // item i is items[i - 1]
    // The grid is given this getter with the boxes object as user, not the vector's data, so items
    // may still grow after the grid is built.
    static void get(void* user, uint32_t item, double lo[3], double hi[3]) {
        const box& b = static_cast<boxes*>(user)->items[item - 1];
        for (int q = 0; q < 3; ++q) {
            lo[q] = b.lo[q];
            hi[q] = b.hi[q];
        }
    }
};

// Returns null when either the creation or an insertion fails, after releasing the partly filled
// grid; otherwise the caller frees it. The fixed 64 is the cell budget of a child level, and 41 is
// the number of items a cell holds before the next one asks for a split.
boxgrid* make_grid(boxes& b, const double lo[3], const double hi[3], uint32_t top = 125000,
                   uint32_t depth = 3) {
    boxgrid* g = boxgrid_new(lo, hi, top, static_cast<uint32_t>(b.items.size()), 64, 41, depth, &b,
                             boxes::get);
    if (!g) return nullptr;
    for (uint32_t i = 1; i <= b.items.size(); ++i)
        if (boxgrid_insert(g, 0, i, b.items[i - 1].lo, b.items[i - 1].hi, 0) != 0) {
            boxgrid_free(g);
            return nullptr;
        }
    return g;
}

// Counts repeats instead of dropping them, because an item is yielded once for each visited cell
// that lists it.
std::map<uint32_t, int> query(const boxgrid* g, const double lo[3], const double hi[3]) {
    std::map<uint32_t, int> seen;
    EXPECT_EQ(boxgrid_query(g, lo, hi, [&](uint32_t item) { ++seen[item]; }), 0);
    return seen;
}

const double unit_lo[3] = {0, 0, 0}, unit_hi[3] = {1, 1, 1};

// The expected counts fit cubic cells whose side comes from volume and budget, rounded down per
// axis. For 2 x 1 x 1 and 125000 the side is about 0.0252, giving 79.4 and 39.7, hence 79, 39, 39.
// A flat axis gets one cell and the budget is spread over the others: the square root of 125000 is
// 353.6, hence 353. Exact results such as 4 and 50 must not slip to 3 or 49 through rounding.
TEST(BoxGrid, LevelLayouts) {
    struct layout_case {
        double hi[3];
        uint32_t max_cells, nx, ny, nz;
    } cases[] = {
        {{1, 1, 1}, 125000, 50, 50, 50},
        {{2, 1, 1}, 125000, 79, 39, 39},
        {{1, 1, 0}, 125000, 353, 353, 1},
        {{1, 1, 1}, 64, 4, 4, 4},
        {{7, 7, 7}, 64, 4, 4, 4},
        {{0, 0, 0}, 64, 1, 1, 1},
        {{0, 0, 0}, 125000, 1, 1, 1},
        {{1, 1, 1}, 0, 1, 1, 1},  // a budget of 0 counts as 1
    };
    for (const auto& c : cases) {
        boxgrid_level l{};
        ASSERT_EQ(boxgrid_level_init(&l, unit_lo, c.hi, c.max_cells), 0);
        EXPECT_EQ(l.nx, c.nx) << c.hi[0] << " " << c.max_cells;
        EXPECT_EQ(l.ny, c.ny);
        EXPECT_EQ(l.nz, c.nz);
        EXPECT_EQ(l.cell_count, c.nx * c.ny * c.nz);
        EXPECT_EQ(l.split_cooldown, 0u);
        // The factor turns a distance into cells: 79 cells over length 2 give 39.5. A flat axis
        // uses 1.0, which avoids dividing by zero.
        for (int q = 0; q < 3; ++q)
            EXPECT_DOUBLE_EQ(l.inverse_cell_size[q],
                             c.hi[q] > 0 ? (q == 0 ? c.nx : q == 1 ? c.ny : c.nz) / c.hi[q] : 1.0);
        quorvane_free(l.cells);
    }
}

// With four cells per axis, 0.3, 0.6 and 0.99 scale to 1.2, 2.4 and 3.96, so cells 1, 2, 3. A
// point on an inner border belongs to the upper cell (0.25 goes to 1), while the upper end of the
// grid stays in the last cell. NaN goes to cell 0.
TEST(BoxGrid, CellOfPointClampsFarAndNonFinitePoints) {
    boxgrid_level l{};
    ASSERT_EQ(boxgrid_level_init(&l, unit_lo, unit_hi, 64), 0);
    const double inf = std::numeric_limits<double>::infinity();
    struct point_case {
        double x[3];
        uint32_t ijk[3];
    } cases[] = {
        {{0.3, 0.6, 0.99}, {1, 2, 3}},
        {{-5, 1e300, 1}, {0, 3, 3}},
        {{inf, -inf, std::nan("")}, {3, 0, 0}},
        {{0, 0.25, 0.5}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        uint32_t ijk[3];
        const uint32_t index = boxgrid_cell_of_point(&l, c.x, ijk);
        EXPECT_EQ(ijk[0], c.ijk[0]);
        EXPECT_EQ(ijk[1], c.ijk[1]);
        EXPECT_EQ(ijk[2], c.ijk[2]);
        // z varies fastest: (1, 2, 3) gives (1 * 4 + 2) * 4 + 3 = 27.
        EXPECT_EQ(index, (c.ijk[0] * 4 + c.ijk[1]) * 4 + c.ijk[2]);
    }
    quorvane_free(l.cells);
}

// 41 items covering one whole top-level cell, then a 42nd: the estimate is
// 1.0, the split is abandoned, and the next 71 requests are ignored.
TEST(BoxGrid, AbandonedSplitSetsCooldown) {
    boxes b;
    // A top-level cell is 1/50 = 0.02 wide, so the box stays inside cell 0. Child cells would be
    // 0.005 wide and 0.019 reaches the fourth of them on every axis, so a split would copy each
    // item into all 64 children.
    for (int i = 0; i < 42; ++i) b.items.push_back({{0.0, 0.0, 0.0}, {0.019, 0.019, 0.019}});
    boxgrid* g = make_grid(b, unit_lo, unit_hi);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->levels[0].nx, 50u);
    EXPECT_EQ(g->level_count, 1u);
    EXPECT_EQ(g->levels[0].split_cooldown, 71u);
    const uint32_t list = g->levels[0].cells[0];
    ASSERT_GT(list, 0u);
    ASSERT_LE(list, boxgrid_child_marker);
    EXPECT_EQ(g->cell_lists[list].item_count, 42u);
    // Each further insertion into the cell consumes one ignored request.
    for (uint32_t i = 43; i <= 50; ++i) {
        // The box is stored before its number is inserted, so that the getter can find it if a
        // split is tried.
        b.items.push_back(b.items[0]);
        ASSERT_EQ(boxgrid_insert(g, 0, i, b.items[0].lo, b.items[0].hi, 0), 0);
    }
    // Items 43 to 50 are eight insertions: 71 - 8 = 63.
    EXPECT_EQ(g->levels[0].split_cooldown, 63u);
    EXPECT_EQ(g->level_count, 1u);
    boxgrid_free(g);
}

// Small boxes: a cell receiving its 42nd item through an insertion at depth
// 0, 1 or 2 is split (a split itself fills its child without splitting, so
// each further item goes one level deeper); at depth 3 the list just grows.
TEST(BoxGrid, SmallBoxesSplitDownToTheLastDepth) {
    boxes b;
    // 44 is the smallest count that reaches the last depth: item 42 opens level 1, item 43 level 2
    // and item 44 level 3.
    for (int i = 0; i < 44; ++i) b.items.push_back({{1e-6, 1e-6, 1e-6}, {1e-6, 1e-6, 1e-6}});
    boxgrid* g = make_grid(b, unit_lo, unit_hi);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->level_count, 4u);
    // Each level's first cell refers to the next level, counted downwards from boxgrid_child_base.
    for (uint32_t level = 0; level < 3; ++level)
        EXPECT_EQ(g->levels[level].cells[0], boxgrid_child_base - (level + 1)) << level;
    const uint32_t list = g->levels[3].cells[0];
    ASSERT_GT(list, 0u);
    ASSERT_LE(list, boxgrid_child_marker);
    EXPECT_EQ(g->cell_lists[list].item_count, 44u);
    EXPECT_EQ(g->levels[3].cell_count, 64u);
    b.items.push_back(b.items[0]);
    ASSERT_EQ(boxgrid_insert(g, 0, 45, b.items[0].lo, b.items[0].hi, 0), 0);
    EXPECT_EQ(g->level_count, 4u);
    EXPECT_EQ(g->cell_lists[list].item_count, 45u);
    const double p[3] = {1e-6, 1e-6, 1e-6};
    const auto seen = query(g, p, p);
    EXPECT_EQ(seen.size(), 45u);
    // A point query visits a single cell, so no item may repeat.
    for (const auto& [item, times] : seen) EXPECT_EQ(times, 1) << item;
    boxgrid_free(g);
}

TEST(BoxGrid, PointBoxesAndMultiCellBoxes) {
    boxes b;
    b.items.push_back({{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}});
    // Three cells along z of a 4x4x4 grid.
    b.items.push_back({{0.1, 0.1, 0.1}, {0.1, 0.1, 0.6}});
    boxgrid* g = make_grid(b, unit_lo, unit_hi, 64);
    ASSERT_NE(g, nullptr);
    int cells_with_point = 0, cells_with_bar = 0;
    for (uint32_t c = 0; c < g->levels[0].cell_count; ++c) {
        const uint32_t v = g->levels[0].cells[c];
        // Node 0 ends a chain. Two items cannot cause a split, so a nonzero cell value is a list
        // index here.
        for (uint32_t n = v ? g->cell_lists[v].first_node : 0; n; n = g->nodes[n].next) {
            cells_with_point += g->nodes[n].item == 1;
            cells_with_bar += g->nodes[n].item == 2;
        }
    }
    EXPECT_EQ(cells_with_point, 1);
    // The bar's z range 0.1 to 0.6 scales to 0.4 to 2.4, which is cells 0, 1 and 2.
    EXPECT_EQ(cells_with_bar, 3);
    const auto seen = query(g, unit_lo, unit_hi);
    EXPECT_EQ(seen.at(1), 1);
    EXPECT_EQ(seen.at(2), 3);
    // A query far outside the box visits the border cells nearest to it.
    const double far_lo[3] = {-10, -10, -10}, far_hi[3] = {-9, -9, 0.3};
    const auto border = query(g, far_lo, far_hi);
    EXPECT_EQ(border.size(), 1u);
    // x and y clamp to cell 0, and z runs from the clamped 0 to 0.3 * 4 = 1.2, cell 1. The bar is
    // in both cells and comes twice although its box does not overlap the query.
    EXPECT_EQ(border.at(2), 2);
    boxgrid_free(g);
}

// Boxes are closed: touching faces count as overlap.
bool overlaps(const box& a, const double lo[3], const double hi[3]) {
    for (int q = 0; q < 3; ++q)
        if (a.hi[q] < lo[q] || a.lo[q] > hi[q]) return false;
    return true;
}

// Random boxes of mixed sizes (clusters force splits): every item whose box
// overlaps the query box is yielded.
TEST(BoxGrid, QueriesYieldEveryOverlappingBox) {
    std::mt19937_64 rng(21);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    boxes b;
    for (int i = 0; i < 3000; ++i) {
        double c[3], r;
        if (i % 3 == 0) {
            // The 1000 cluster centres lie in a cube 0.01 wide, half a top-level cell, far more
            // than the 41 items a cell takes before splitting.
            for (double& x : c) x = 0.3 + 0.01 * u(rng);  // a dense cluster
            r = 1e-4 * u(rng);
        } else {
            for (double& x : c) x = 1.2 * u(rng) - 0.1;  // some beyond the grid
            r = (i % 7 == 0 ? 0.2 : 0.01) * u(rng);
        }
        box bx;
        for (int q = 0; q < 3; ++q) {
            bx.lo[q] = c[q] - r;
            bx.hi[q] = c[q] + r;
        }
        b.items.push_back(bx);
    }
    boxgrid* g = make_grid(b, unit_lo, unit_hi);
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->level_count, 1u);
    // The flattened grid yields the lists' items in the lists' order, over
    // child levels and border cells alike.
    const auto record = [&](auto&& run_query) {
        std::vector<std::vector<uint32_t>> out;
        for (int t = 0; t < 60; ++t) {
            // The rows move along x from -0.1 to 1.09, starting and ending outside the grid; at t
            // = 20 the row starts at 0.3 and crosses the cluster.
            const double lo[3] = {0.02 * t - 0.1, 0.3, 0.3}, hi[3] = {0.02 * t - 0.09, 0.31, 0.5};
            out.emplace_back();
            run_query(lo, hi, out.back());
        }
        return out;
    };
    // Recorded before flattening, so that the list order is there to compare with.
    const auto lists = record([&](const double* lo, const double* hi, std::vector<uint32_t>& out) {
        boxgrid_query(g, lo, hi, [&](uint32_t item) { out.push_back(item); });
    });
    ASSERT_EQ(boxgrid_flatten(g), 0);
    const auto runs = record([&](const double* lo, const double* hi, std::vector<uint32_t>& out) {
        boxgrid_query_runs(g, lo, hi, [&](const uint32_t* items, uint32_t count) {
            EXPECT_GT(count, 0u);
            out.insert(out.end(), items, items + count);
        });
    });
    // Compares order and repeats too, not just the set of items.
    EXPECT_EQ(lists, runs);
    size_t yielded = 0;
    for (const auto& r : runs) yielded += r.size();
    EXPECT_GT(yielded, 1000u);  // the rows cross the dense cluster's child levels
    for (int t = 0; t < 400; ++t) {
        double lo[3], hi[3];
        const double r = t % 2 ? 1e-3 : 0.05 * u(rng);
        for (int q = 0; q < 3; ++q) {
            // Every fourth query is centred in the cluster, where the child levels are.
            const double c = t % 4 == 1 ? 0.3 + 0.01 * u(rng) : u(rng);
            lo[q] = c - r;
            hi[q] = c + r;
        }
        const auto seen = query(g, lo, hi);
        // Checks one direction only: extra items are allowed, since a cell also yields items that
        // merely share it.
        for (uint32_t i = 1; i <= b.items.size(); ++i)
            if (overlaps(b.items[i - 1], lo, hi)) {
                EXPECT_TRUE(seen.count(i)) << "item " << i;
            }
    }
    boxgrid_free(g);
}

TEST(BoxGrid, DeepGridsQueryWithAnAllocatedStack) {
    boxes b;
    // Identical points stay together in one cell at every level, so insertions after the 42nd keep
    // splitting deeper.
    for (int i = 0; i < 200; ++i) b.items.push_back({{1e-9, 1e-9, 1e-9}, {1e-9, 1e-9, 1e-9}});
    boxgrid* g = make_grid(b, unit_lo, unit_hi, 64, 20);
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->level_count, 14u);
    const double p[3] = {1e-9, 1e-9, 1e-9};
    EXPECT_EQ(query(g, p, p).size(), 200u);
    // Makes the first allocation request fail; the query has to report it before yielding
    // anything. The call with zeros turns the failure off again.
    quorvane_stubs_fail_at(1, 0);
    int calls = 0;
    EXPECT_EQ(boxgrid_query(g, p, p, [&](uint32_t) { ++calls; }), -5);
    quorvane_stubs_fail_at(0, 0);
    EXPECT_EQ(calls, 0);
    // The flattened grid is queried without any allocation, at any depth.
    ASSERT_EQ(boxgrid_flatten(g), 0);
    quorvane_stubs_fail_at(1, 0);
    boxgrid_query_runs(g, p, p, [&](const uint32_t*, uint32_t count) { calls += int(count); });
    EXPECT_FALSE(quorvane_stubs_failure_triggered());
    quorvane_stubs_fail_at(0, 0);
    EXPECT_EQ(calls, 200);
    boxgrid_free(g);
}

// A cell list index would reach the child references: the insert fails
// instead of storing a value that reads as a child level.
TEST(BoxGrid, IndicesBeyondTheRangesFailTheInsert) {
    boxes b;
    b.items.push_back({{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}});
    boxgrid* g = make_grid(b, unit_lo, unit_hi, 64);
    ASSERT_NE(g, nullptr);
    const uint32_t count = g->cell_list_count, capacity = g->cell_list_capacity;
    // Pretends that the next free list index is the first value past the list range. The insert
    // below goes to an empty cell and so needs a new list.
    g->cell_list_count = g->cell_list_capacity = boxgrid_child_marker + 1;
    const double p[3] = {0.1, 0.1, 0.1};
    EXPECT_EQ(boxgrid_insert(g, 0, 1, p, p, 0), -1);
    uint32_t ijk[3];
    EXPECT_EQ(g->levels[0].cells[boxgrid_cell_of_point(&g->levels[0], p, ijk)], 0u);
    // The real values go back before the release, since the forced ones do not describe the
    // allocated array.
    g->cell_list_count = count;
    g->cell_list_capacity = capacity;
    boxgrid_free(g);
}

TEST(BoxGrid, AllocationFailuresReleaseEverything) {
    boxes b;
    for (int i = 0; i < 120; ++i) {
        // Five positions from 0 to 0.004 keep all 120 boxes within the first top-level cell, so
        // the sweep also reaches the allocations made by splits.
        const double x = 0.001 * (i % 5);
        b.items.push_back({{x, x, x}, {x + 1e-4, x, x}});
    }
    qtest::alloc_failure_sweep_both([&] {
        boxgrid* g = make_grid(b, unit_lo, unit_hi);
        const bool ok = g != nullptr;
        if (g) {
            const double p[3] = {0, 0, 0};
            EXPECT_GE(query(g, p, p).size(), 1u);
        }
        boxgrid_free(g);
        // Tells the sweep whether this run got through; a failed build arrives here with a null
        // grid.
        return ok;
    });
}

}  // namespace
