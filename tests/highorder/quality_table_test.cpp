// Quality of all volume elements of a conversion record: classes, stored
// qualities and modes, the printed table at 1 and 4 threads, failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "highorder/ho_heap.h"
#include "highorder/ho_quality.h"
#include "highorder/ho_quality_table.h"
#include "highorder/ho_test_support.h"
#include "support/alloc_sweep.h"

namespace {

using hotest::point;

// Indexed directly by element kind, so the four empty entries hold the places of the lower kinds
// and the volume kinds sit at 4 to 7. The table is built once and returned by reference. The
// tetrahedron's height of 0.9 makes it slightly irregular, which is why its expected quality below
// is 0.965 and not 1.
const std::vector<point>& unit_vertices(hoelem_element_type kind) {
    static const std::vector<point> v[8] = {
        {}, {}, {}, {},
        {{0, 0, 0}, {1, 0, 0}, {0.5, 0.8660254037844386, 0}, {0.5, 0.28867513459481287, 0.9}},
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 0.7071067811865476}},
        {{0, 0, 0}, {1, 0, 0}, {0.5, 0.8660254037844386, 0}, {0, 0, 1}, {1, 0, 1},
         {0.5, 0.8660254037844386, 1}},
        hotest::kUnitCube,
    };
    return v[kind];
}

// counts[kind] disjoint copies of each kind's unit element (vertices jittered
// by `jitter`), second-order nodes created, mid-nodes then moved by up to
// `bend`, in a fresh record.
p1topk_context* make_record(const int counts[8], double jitter, double bend, uint64_t seed = 5) {
    // The generator is seeded anew on each call, so two calls with the same counts, jitter, bend
    // and seed build the same mesh bit for bit. PoolAgreesWithSerialRun relies on this when it
    // compares two separately built records with exact equality.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    hotest::linear_mesh m;
    int copy = 0;
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind) {
        if (counts[kind] == 0) continue;
        hotest::element_block block{kind, {}};
        for (int e = 0; e < counts[kind]; ++e, ++copy) {
            for (const point& p : unit_vertices(kind)) {
                // Vertex numbers start at 1. The number is taken before the point is appended, so
                // the first point of an empty list gets 0 + 1 = 1.
                block.vertices.push_back(static_cast<int>(m.points.size()) + 1);
                // Copies stand on a grid of step 2 with 100 to a row: copy 250 is shifted by 2 *
                // 50 = 100 in x and 2 * 2 = 4 in y. Unit-sized elements with a small jitter
                // therefore stay apart and share no node, so moving a node changes the quality of
                // one element.
                m.points.push_back({p[0] + 2.0 * (copy % 100) + jitter * unit(random),
                                    p[1] + 2.0 * (copy / 100) + jitter * unit(random),
                                    p[2] + jitter * unit(random)});
            }
        }
        m.blocks.push_back(block);
    }
    p1topk_context* record = p1topk_new();
    if (!record) return nullptr;
    record->mesh = hotest::make_record(m);
    // If either step fails, the record is freed here, so the caller receives a complete record or
    // null and has nothing to clean up after a null. The memory sweep below depends on that.
    if (!record->mesh || hoelem_create_nodes(record->mesh, 2) != 0) {
        p1topk_free(record);
        return nullptr;
    }
    hoelem_mesh* mesh = record->mesh;
    // Created nodes are numbered after the vertices, from vertex_count_p1 + 1 to node_count
    // inclusive. Coordinates are addressed as 3 * n with n starting at 1, so the vertices keep
    // their places and just the mid-nodes are bent.
    for (int32_t n = mesh->vertex_count_p1 + 1; n <= mesh->node_count; ++n)
        for (int c = 0; c < 3; ++c) mesh->coordinates[3 * n + c] += bend * unit(random);
    return record;
}

// A pool of `threads` workers with one item type per volume kind.
struct pool {
    parallel_context* context = nullptr;
    explicit pool(p1topk_context* record, int threads) {
        // The record borrows this pool and is not told when it stops. Code that goes on computing
        // with the record after the pool's scope has ended must first replace record->pool, as
        // PoolAgreesWithSerialRun does.
        context = parallel_init(threads);
        EXPECT_NE(context, nullptr);
        record->pool = context;
        record->threads = threads;
        // Each item type is sized by the number of elements of its kind, so the mesh must be in
        // the record before the pool is built. Kinds without elements get no item type.
        for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
            if (record->mesh->count_by_kind[kind] > 0)
                record->kind_item_types[kind] = parallel_new_item_type(context, record->mesh->count_by_kind[kind]);
    }
    // Uses its own pointer and leaves the record alone, because a test may already have freed the
    // record when this runs, as the 100 tetrahedra test does.
    ~pool() { parallel_stop(context); }
};

std::string table_of(p1topk_context* record) {
    // Standard output is redirected for the length of the print, and googletest allows one such
    // capture at a time. A caller must not have a capture open when it asks for the table.
    testing::internal::CaptureStdout();
    p1topk_print_quality_histogram(record, record->mesh);
    return testing::internal::GetCapturedStdout();
}

// Class k covers (k - 1) / 10 < q <= k / 10, with the upper edge included: 0.3 is class 3, while
// the next double above it, 0.30000000000000004, is class 4. Zero, negative values, values above 1
// and not-a-number all fall into class 0, and the smallest positive values into class 1.
TEST(QualityTable, ClassEdges) {
    const struct {
        double q;
        int32_t cls;
    } rows[] = {{0.1, 1},  {0.15, 2}, {0.3, 3},  {0.30000000000000004, 4}, {0.95, 10}, {1.0, 10},
                {0.0, 0},  {-0.3, 0}, {1.0000001, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
                {1e-300, 1}, {0.9, 9}};
    for (const auto& r : rows) EXPECT_EQ(p1topk_quality_class(r.q), r.cls) << r.q;
}

constexpr const char* kHundredTetrahedra =
    "------------------------------------------------------------------------\n"
    "     Quality    |    Tet   |    Pyr   |    Pri   |    Hex   | Combined  \n"
    "------------------------------------------------------------------------\n"
    "-0.1 < Q <= 0.0 |        0 |        0 |        0 |        0 |        0%  \n"
    " 0.0 < Q <= 0.1 |        0 |        0 |        0 |        0 |        0%  \n"
    " 0.1 < Q <= 0.2 |        0 |        0 |        0 |        0 |        0%  \n"
    " 0.2 < Q <= 0.3 |        0 |        0 |        0 |        0 |        0%  \n"
    " 0.3 < Q <= 0.4 |        0 |        0 |        0 |        0 |        0%  \n"
    " 0.4 < Q <= 0.5 |        0 |        0 |        0 |        0 |        0%  \n"
    " 0.5 < Q <= 0.6 |        0 |        0 |        0 |        0 |        0%  \n"
    " 0.6 < Q <= 0.7 |        0 |        0 |        0 |        0 |        0%  \n"
    " 0.7 < Q <= 0.8 |        0 |        0 |        0 |        0 |        0%  \n"
    " 0.8 < Q <= 0.9 |        0 |        0 |        0 |        0 |        0%  \n"
    " 0.9 < Q <= 1.0 |      100 |        0 |        0 |        0 |      100%  \n"
    "------------------------------------------------------------------------\n";

// With no jitter and no bend all 100 elements are alike, so they must land in one class whatever
// the number of workers, and the printed text is compared character for character. Element 100 is
// checked because elements count from 1 and it is the last one.
TEST(QualityTable, HundredGoodTetrahedraAtOneAndFourThreads) {
    const int counts[8] = {0, 0, 0, 0, 100, 0, 0, 0};
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        p1topk_context* record = make_record(counts, 0.0, 0.0);
        ASSERT_NE(record, nullptr);
        pool workers(record, threads);
        ASSERT_EQ(p1topk_compute_quality(record, record->mesh), 1);
        // Height 0.9 instead of 0.816: 2 sqrt(6) V6 / (L A2) = 0.96475 (numpy).
        EXPECT_NEAR(record->quality[0][HOELEM_TETRAHEDRON][100], 0.964745677791032, 1e-14);
        EXPECT_EQ(table_of(record), kHundredTetrahedra);
        p1topk_free(record);
    }
}

// Percentages are cut off, not rounded: 2 of 7 is 28.57 and prints as 28, 5 of 7 is 71.43 and
// prints as 71. The printed column therefore need not add up to 100.
TEST(QualityTable, MixedKindsPercentagesAndEmptyMesh) {
    const int counts[8] = {0, 0, 0, 0, 3, 1, 2, 1};
    p1topk_context* record = make_record(counts, 0.0, 0.0);
    ASSERT_NE(record, nullptr);
    // One tetrahedron folded and the pyramid's 1.2247 above 1: class 0,
    // 2 of 7 elements = 28 %.
    hoelem_mesh* mesh = record->mesh;
    // Element 2 of the kind, counted from 1. Positions 0 to 3 of its node list are the vertices,
    // so position 4 is its first mid-node, and the entry itself is a node number that is
    // multiplied by 3 to reach the coordinates.
    const int32_t* tet = hoelem_element_nodes(mesh, HOELEM_TETRAHEDRON, 2);
    double* m = mesh->coordinates + 3 * tet[4];
    m[1] += 2.0, m[2] += 2.0;
    ASSERT_EQ(p1topk_compute_quality(record, mesh), 1);
    const std::string table = table_of(record);
    EXPECT_NE(table.find("-0.1 < Q <= 0.0 |        1 |        1 |        0 |        0 |       28%  \n"),
              std::string::npos) << table;
    // The other tetrahedra (0.965), the prisms and the hexahedron: 5 of 7.
    EXPECT_NE(table.find(" 0.9 < Q <= 1.0 |        2 |        0 |        2 |        1 |       71%  \n"),
              std::string::npos) << table;
    EXPECT_EQ(record->quality[0][HOELEM_TETRAHEDRON][2], 0.0);
    p1topk_free(record);

    // Triangles only: no volume element, every row 0 %.
    hotest::linear_mesh flat{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{HOELEM_TRIANGLE, {1, 2, 3}}}};
    // With no volume element the total behind each percentage is zero. The computation must still
    // succeed and the table must print 0% in place of a division by that zero.
    p1topk_context* empty = p1topk_new();
    empty->mesh = hotest::make_record(flat);
    ASSERT_EQ(hoelem_create_nodes(empty->mesh, 2), 0);
    ASSERT_EQ(p1topk_compute_quality(empty, empty->mesh), 1);
    const std::string none = table_of(empty);
    EXPECT_NE(none.find(" 0.9 < Q <= 1.0 |        0 |        0 |        0 |        0 |        0%  \n"),
              std::string::npos) << none;
    p1topk_free(empty);
}

TEST(QualityTable, StoredQualitiesSetsAndModes) {
    const int counts[8] = {0, 0, 0, 0, 20, 20, 20, 20};
    // This jitter and bend spread the qualities to both sides of 0.5. The two counters checked
    // after the loop prove it; without both sides present, one of the two stored modes would go
    // untested.
    p1topk_context* record = make_record(counts, 0.05, 0.12);
    ASSERT_NE(record, nullptr);
    hoelem_mesh* mesh = record->mesh;
    ASSERT_EQ(p1topk_compute_quality(record, mesh), 1);
    int low = 0, high = 0;
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
        for (int i = 1; i <= 20; ++i) {
            const double q = record->quality[0][kind][i];
            // The stored value must equal a direct evaluation in mode 0 exactly, with no
            // tolerance, since both use the same coordinates and node list.
            EXPECT_EQ(q, hoelem_quality(record, kind, 2, 0, mesh->coordinates,
                                        hoelem_element_nodes(mesh, kind, i)));
            EXPECT_EQ(mesh->element_quality_modes[kind][i], q >= 0.5 ? 1 : 0) << kind << " " << i;
            (q >= 0.5 ? high : low) += 1;
        }
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
    // Quality set 1 fills the "after" arrays and keeps the "before" ones;
    // without the final check every mode is 0; in boundary-layer mode the
    // record's quality mode is used (2: every quality -1).
    const double before = record->quality[0][HOELEM_HEXAHEDRON][3];
    record->quality_set = 1;
    record->final_check = 0;
    record->boundary_layer_mode = 1;
    record->quality_mode = 2;
    // The second run works on the same record. The zero modes checked below are a real change,
    // because the first run set mode 1 for the elements counted in high.
    ASSERT_EQ(p1topk_compute_quality(record, mesh), 1);
    EXPECT_EQ(record->quality[0][HOELEM_HEXAHEDRON][3], before);
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
        for (int i = 1; i <= 20; ++i) {
            EXPECT_EQ(record->quality[1][kind][i], -1.0);
            EXPECT_EQ(mesh->element_quality_modes[kind][i], 0);
        }
    // A quality of -1 belongs to class 0, so all 80 elements are in the first row. This also shows
    // that the table describes the latest run and not the earlier one.
    EXPECT_NE(table_of(record).find("-0.1 < Q <= 0.0 |       20 |       20 |       20 |       20 |      100%  \n"),
              std::string::npos);
    p1topk_free(record);
}

TEST(QualityTable, MemoryFailuresReportZeroAndLeakNothing) {
    const int counts[8] = {0, 0, 0, 0, 3, 2, 2, 2};
    const qtest::allocator_hooks hooks{ho_heap_fail_at, ho_heap_failure_triggered, ho_heap_live_blocks};
    // The hooks hand the sweep the conversion heap's failure trigger and its count of live blocks.
    // The body reports true just for a complete run, and it frees the record before returning, so
    // blocks still alive afterwards would be a leak.
    qtest::alloc_failure_sweep_on(hooks, [&] {
        p1topk_context* record = make_record(counts, 0.0, 0.0);
        if (!record) return false;
        const int32_t result = p1topk_compute_quality(record, record->mesh);
        p1topk_free(record);
        return result == 1;
    });
}

// Above 1000 elements per kind the pool evaluates them: the same qualities,
// modes and table as the serial run at every worker count, and a launch
// without a pool fails.
TEST(ConversionQuality, PoolAgreesWithSerialRun) {
    const int counts[8] = {0, 0, 0, 0, 1500, 1100, 1100, 1200};
    // This record gets no pool and serves as the reference. All four counts lie above 1000, so the
    // runs with workers below take the pooled path for each kind.
    p1topk_context* serial = make_record(counts, 0.05, 0.12);
    ASSERT_NE(serial, nullptr);
    ASSERT_EQ(p1topk_compute_quality(serial, serial->mesh), 1);
    const std::string table = table_of(serial);
    EXPECT_EQ(table.find("|        0 |        0 |        0 |        0 |      100%"), std::string::npos);
    for (const int threads : {2, 4, 8, 15}) {
        SCOPED_TRACE(threads);
        p1topk_context* threaded = make_record(counts, 0.05, 0.12);
        ASSERT_NE(threaded, nullptr);
        {
            // The inner scope stops the workers before the results are compared. The qualities,
            // modes and class counts belong to the record and stay readable afterwards, but
            // record->pool then points to a stopped pool and is reset further down before the next
            // computation.
            pool workers(threaded, threads);
            ASSERT_EQ(p1topk_compute_quality(threaded, threaded->mesh), 1);
            // Whichever workers took the runs of lines, every element of a
            // kind is counted once, in some worker's row.
            for (int k = 0; k < 4; ++k) {
                // Row k counts from the tetrahedron, and the 11 columns are class 0 and classes 1
                // to 10. How the elements are shared among workers may differ from run to run, so
                // the sum over workers is checked and not the single rows.
                uint64_t n = 0;
                for (int t = 0; t < threads; ++t)
                    for (int j = 0; j < 11; ++j) n += threaded->thread_counts[t][k][j];
                EXPECT_EQ(n, uint64_t(counts[HOELEM_TETRAHEDRON + k])) << k;
            }
        }
        for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
            for (int i = 1; i <= counts[kind]; ++i) {
                ASSERT_EQ(serial->quality[0][kind][i], threaded->quality[0][kind][i]);
                ASSERT_EQ(serial->mesh->element_quality_modes[kind][i],
                          threaded->mesh->element_quality_modes[kind][i]);
            }
        EXPECT_EQ(table_of(threaded), table);
        threaded->pool = nullptr;  // threads above 1 but no pool: the launch fails
        EXPECT_EQ(p1topk_compute_quality(threaded, threaded->mesh), 0);
        p1topk_free(threaded);
    }
    p1topk_free(serial);
}

}  // namespace
