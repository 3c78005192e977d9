// Curved second-order conversions with the mid-node smoothing: every
// propagation mode on gmsh balls (tetrahedral, hybrid), boundary nodes
// pulled to reachable targets and kept straight before unreachable ones,
// the pass lines and quality tables of a verbose run, results repeated.
#include <gtest/gtest.h>


#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "highorder/conversion_fixture.h"
#include "highorder/ho_test_support.h"
#include "highorder/session.h"
#include "support/message_log.h"

namespace {

using hotest::point;


using hotest::read_file;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

using ConversionSmoothing = hotest::conversion_fixture;

// Every mode on a tetrahedral and a hybrid ball, serial and on the pool:
// the run succeeds silently, the boundary bends, and every element that was
// valid straight is valid curved (the "after" quality, control-coefficient
// Jacobian, stays positive).
TEST_F(ConversionSmoothing, EveryModeKeepsValidElementsValid) {
    struct run {
        const char* name;
        int mode, threads;
    };
    // The hybrid ball's tetrahedra pass 1000: its passes run on the pool.
    const run runs[] = {{"ball_h035.mesh", 0, 1},   {"ball_h035.mesh", 1, 1},
                        {"ball_h035.mesh", 2, 1},   {"ball_h035.mesh", 2, 4},
                        {"ball_hybrid.mesh", 0, 4}, {"ball_hybrid.mesh", 1, 4}};
    for (const run& item : runs) {
        quorvane_mesh* ball = read(item.name);
        const char* name = item.name;
        const int mode = item.mode, threads = item.threads;
        {
                SCOPED_TRACE(std::string(name) + " mode " + std::to_string(mode) + " threads " +
                             std::to_string(threads));
                log.messages.clear();
                quorvane_highorder_session* s = session(ball, mode, threads);
                ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
                // Only the warnings on nodes held back from their targets.
                for (const auto& message : log.messages) {
                    EXPECT_EQ(message.code, 8111);
                    EXPECT_NE(message.description.find(" is not exactly on the geometry\n"),
                              std::string::npos);
                }
                const p1topk_context* r = s->record;
                const hoelem_mesh* m = r->mesh;
                EXPECT_GT(hotest::bent_edge_nodes(m, HOELEM_TETRAHEDRON, 1e-12), 0);
                int valid_before = 0;
                for (int kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
                    for (int i = 1; i <= m->count_by_kind[kind]; ++i) {
                        if (!(r->quality[0][kind][i] > 0)) continue;
                        ++valid_before;
                        EXPECT_GT(r->quality[1][kind][i], 0) << "kind " << kind << " element " << i;
                    }
                EXPECT_GT(valid_before, 0);
            }
    }
}

// Mode 0 moves boundary nodes only: interior tetrahedron edges (both ends
// inside) stay straight while mode 2 bends some of them.
TEST_F(ConversionSmoothing, ModeZeroLeavesInteriorEdgesStraight) {
    quorvane_mesh* ball = read("ball_h035.mesh");
    auto interior_bent = [&](int mode) {
        quorvane_highorder_session* s = session(ball, mode, 1);
        EXPECT_EQ(quorvane_highorder_compute_mesh(s), 0);
        const p1topk_context* r = s->record;
        const hoelem_mesh* m = r->mesh;
        const auto* num = hoelem_numbering(HOELEM_TETRAHEDRON);
        int bent = 0;
        for (int i = 1; i <= m->count_by_kind[HOELEM_TETRAHEDRON]; ++i) {
            const int32_t* nodes = hoelem_element_nodes(m, HOELEM_TETRAHEDRON, i);
            for (int e = 0; e < 6; ++e) {
                const int a = nodes[num->edges[e][0]], b = nodes[num->edges[e][1]];
                if (r->boundary_node_flags[a] || r->boundary_node_flags[b]) continue;
                const point pa = hotest::node_point(m, a), pb = hotest::node_point(m, b);
                const point p = hotest::node_point(m, nodes[4 + e]);
                for (int c = 0; c < 3; ++c)
                    if (std::fabs(p[c] - 0.5 * (pa[c] + pb[c])) > 1e-12) {
                        ++bent;
                        break;
                    }
            }
        }
        return bent;
    };
    EXPECT_EQ(interior_bent(0), 0);
    EXPECT_GT(interior_bent(2), 0);
}

// A verbose mode-0 run prints exactly one pass line, both quality tables
// whose Tet column adds up to the tetrahedra, and (all tetrahedra: the final
// check is off) no final-check line.
TEST_F(ConversionSmoothing, VerboseModeZeroRunsOnePass) {
    quorvane_mesh* ball = read("ball_h035.mesh");
    quorvane_highorder_session* s = session(ball, 0, 1);
    ASSERT_EQ(quorvane_highorder_set_param(s, "verbose", "1"), 0);
    testing::internal::CaptureStdout();
    const int result = quorvane_highorder_compute_mesh(s);
    const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStdout());
    ASSERT_EQ(result, 0);
    int tets = 0;
    ASSERT_EQ(quorvane_mesh_get_tetrahedron_count(ball, &tets), 0);
    int pass_lines = 0, tables = 0, final_lines = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        long long pass = 0, attempts = 0, boundary = 0, interior = 0;
        if (std::sscanf(lines[i].c_str(), "       %lld |%lld |%lld | %lld", &pass, &attempts,
                        &boundary, &interior) == 4 &&
            lines[i].rfind("       ", 0) == 0) {
            ++pass_lines;
            EXPECT_EQ(pass, 1);
            EXPECT_GT(attempts, 0);
            EXPECT_GT(boundary, 0);
            EXPECT_EQ(interior, 0);
        }
        if (lines[i].rfind("Final quality check:", 0) == 0) ++final_lines;
        if (lines[i] == " Initial Quality statistics before the mid-nodes smoothing" ||
            lines[i] == " Optimized Quality statistics") {
            ++tables;
            ASSERT_LT(i + 15, lines.size());
            EXPECT_EQ(lines[i + 2],
                      "     Quality    |    Tet   |    Pyr   |    Pri   |    Hex   | Combined  ");
            EXPECT_EQ(lines[i + 4].substr(0, 16), "-0.1 < Q <= 0.0 ");
            EXPECT_EQ(lines[i + 14].substr(0, 16), " 0.9 < Q <= 1.0 ");
            long long sum = 0;
            for (int row = 0; row < 11; ++row) {
                float low = 0, high = 0;
                long long n[4] = {0, 0, 0, 0}, percent = 0;
                ASSERT_EQ(std::sscanf(lines[i + 4 + row].c_str(),
                                      "%f < Q <= %f | %lld | %lld | %lld | %lld | %lld%%", &low,
                                      &high, &n[0], &n[1], &n[2], &n[3], &percent),
                          7)
                    << lines[i + 4 + row];
                EXPECT_EQ(n[1] + n[2] + n[3], 0);
                EXPECT_EQ(percent, n[0] * 100 / tets);
                sum += n[0];
            }
            EXPECT_EQ(sum, tets);
        }
    }
    EXPECT_EQ(pass_lines, 1);
    EXPECT_EQ(tables, 2);
    EXPECT_EQ(final_lines, 0);
}

// The same input and worker count give the same bytes twice, serial and on
// the pool.
TEST_F(ConversionSmoothing, RepeatedRunsGiveTheSameMesh) {
    // The hybrid ball's tetrahedra pass 1000: its passes run on the pool.
    for (const auto& [name, threads] : {std::pair<const char*, int>{"ball_h035.mesh", 1},
                                        std::pair<const char*, int>{"ball_hybrid.mesh", 4}}) {
        SCOPED_TRACE(name);
        quorvane_mesh* ball = read(name);
        std::string first, second;
        for (std::string* bytes : {&first, &second}) {
            quorvane_highorder_session* s = session(ball, 1, threads);
            ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
            *bytes = bytes_of(s, std::to_string(threads));
        }
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(first == second);
    }
}

// One unit tetrahedron whose boundary face z = 0 comes as a second-order
// input triangle: the node of edge (1, 2) has its target `offset` below the edge
// in that plane, the two others on their straight midpoints.
struct target_case {
    const char* name;
    double offset;
    point expected;  // where the node ends
};

TEST_F(ConversionSmoothing, BoundaryNodeGoesToReachableTargetsOnly) {
    hotest::linear_mesh tet = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                               {},
                               {{HOELEM_TRIANGLE, {1, 2, 3}},
                                {HOELEM_TETRAHEDRON, {1, 2, 3, 4}, {5}}}};
    quorvane_mesh* volume = hotest::make_mesh(context, tet);
    const target_case cases[] = {
        {"near target reached", 0.02, {0.5, -0.02, 0}},
        {"far target: every try folds the element", 100, {0.5, 0, 0}},
    };
    for (const target_case& c : cases) {
        SCOPED_TRACE(c.name);
        const int corners[3] = {1, 2, 3}, edge_nodes[3] = {5, 6, 7};
        quorvane_mesh* surface = one_triangle_surface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                       {0.5, -c.offset, 0}, {0.5, 0.5, 0}, {0, 0.5, 0}},
                                                      corners, edge_nodes);
        log.messages.clear();
        quorvane_highorder_session* s = session(volume, 1, 1, surface);
        ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0)
            << (log.messages.empty() ? "" : log.messages[0].description);
        const hoelem_mesh* m = s->record->mesh;
        const int32_t* nodes = hoelem_element_nodes(m, HOELEM_TETRAHEDRON, 1);
        const point p = hotest::node_point(m, nodes[4]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.expected[k], 1e-12) << k;
        EXPECT_GT(s->record->quality[1][HOELEM_TETRAHEDRON][1], 0);
    }
}

// Without tetrahedra the final check runs: a valid cube rejects nothing; a
// cube given inside out is invalid after smoothing, counted once and left
// with its straight nodes.
TEST_F(ConversionSmoothing, FinalCheckCountsAndRestoresInvalidElements) {
    struct row {
        const char* name;
        std::vector<int> corners;
        const char* line;
    };
    const row rows[] = {
        {"valid cube", {1, 2, 3, 4, 5, 6, 7, 8}, "Final quality check: 0 elements rejected"},
        {"inside-out cube", {5, 6, 7, 8, 1, 2, 3, 4}, "Final quality check: 1 elements rejected"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        hotest::linear_mesh cube = {hotest::kUnitCube, {}, {{HOELEM_HEXAHEDRON, r.corners, {7}}}};
        quorvane_mesh* volume = hotest::make_mesh(context, cube);
        quorvane_highorder_session* s = session(volume, 2, 1);
        ASSERT_EQ(quorvane_highorder_set_param(s, "verbose", "1"), 0);
        testing::internal::CaptureStdout();
        const int result = quorvane_highorder_compute_mesh(s);
        const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStdout());
        ASSERT_EQ(result, 0);
        int found = 0;
        for (const std::string& line : lines)
            if (line.rfind("Final quality check:", 0) == 0) {
                ++found;
                EXPECT_EQ(line, r.line);
            }
        EXPECT_EQ(found, 1);
        // Every node of the cube sits where the straight cube has it.
        const hoelem_mesh* m = s->record->mesh;
        const int32_t* nodes = hoelem_element_nodes(m, HOELEM_HEXAHEDRON, 1);
        for (int n = 0; n < 27; ++n) {
            const point p = hotest::node_point(m, nodes[n]);
            for (int c = 0; c < 3; ++c) {
                const double twice = 2 * p[c];
                EXPECT_NEAR(twice, std::round(twice), 1e-12) << "node " << n;
            }
        }
    }
}

}  // namespace
