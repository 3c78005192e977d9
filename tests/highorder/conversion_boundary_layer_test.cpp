// Boundary-layer curving: the placement of stacked mid-nodes on small
// records in closed form (a tetrahedron, a slanted prism column, elements
// that are no layer elements), the relaxation of an element its targets
// invert, and whole conversions of a prism annulus whose thin layers line a
// curved wall, serial and on the pool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "highorder/conversion_fixture.h"
#include "highorder/ho_boundary_layer.h"
#include "highorder/ho_heap.h"
#include "highorder/ho_quality.h"
#include "highorder/ho_quality_table.h"
#include "highorder/ho_test_support.h"
#include "highorder/session.h"
#include "highorder/topology.h"

namespace {

using hotest::point;

point sub(const point& a, const point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
point add(const point& a, const point& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
point scaled(double s, const point& a) { return {s * a[0], s * a[1], s * a[2]}; }
double dot(const point& a, const point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const point& a) { return std::sqrt(dot(a, a)); }
point unit(const point& a) { return scaled(1 / norm(a), a); }

// A conversion record on a linear mesh with second-order nodes, targets at
// the straight positions and the given {partner, layer} per vertex.
struct bl_record {
    p1topk_context* record = nullptr;

    bl_record(const hotest::linear_mesh& m, const std::vector<std::array<int, 2>>& pairs) {
        record = p1topk_new();
        record->verbose = 0;
        record->threads = 1;
        record->mesh = hotest::make_record(m);
        EXPECT_EQ(hoelem_create_nodes(record->mesh, 2), 0);
        const int64_t n = record->mesh->node_count;
        record->targets = static_cast<double*>(ho_malloc(sizeof(double) * 3 * (n + 1)));
        std::memcpy(record->targets, record->mesh->coordinates, sizeof(double) * 3 * (n + 1));
        record->boundary_node_flags = static_cast<uint8_t*>(ho_calloc(n + 1, 1));
        const int vertices = static_cast<int>(m.points.size());
        record->boundary_layer_mode = 1;
        record->boundary_layer_pairs =
            static_cast<int32_t(*)[2]>(ho_calloc(vertices + 1, sizeof(int32_t[2])));
        for (size_t v = 0; v < pairs.size(); ++v) {
            record->boundary_layer_pairs[v + 1][0] = pairs[v][0];
            record->boundary_layer_pairs[v + 1][1] = pairs[v][1];
        }
    }
    ~bl_record() { p1topk_free(record); }

    hoelem_mesh* mesh() const { return record->mesh; }
    int node(hoelem_element_type kind, int element, int local) const {
        return hoelem_element_nodes(mesh(), kind, element)[local];
    }
    point position(int n) const { return hotest::node_point(mesh(), n); }
    point target(int n) const {
        const double* t = record->targets + 3 * n;
        return {t[0], t[1], t[2]};
    }
    // A wall node: on the boundary, its target moved by delta.
    void displace_wall(int n, const point& delta) {
        record->boundary_node_flags[n] = 1;
        for (int c = 0; c < 3; ++c) record->targets[3 * n + c] += delta[c];
    }
};

void expect_near(const point& got, const point& want, const std::string& what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1e-14) << what << " axis " << c;
}

// Local edge number of the conversion numbering joining corners a and b.
int edge_of(hoelem_element_type kind, int a, int b) {
    const auto& num = *hoelem_numbering(kind);
    for (int e = 0; e < num.edge_count; ++e)
        if ((num.edges[e][0] == a && num.edges[e][1] == b) || (num.edges[e][0] == b && num.edges[e][1] == a))
            return e;
    ADD_FAILURE() << "no edge " << a << "-" << b;
    return 0;
}

int edge_node(const bl_record& r, hoelem_element_type kind, int element, int a, int b) {
    return r.node(kind, element, hoelem_vertex_count(kind) + edge_of(kind, a, b));
}

// Corners 0, 1 in layer 0 and 2, 3 in layer 1 on two lines (0 below 2, 1
// below 3): of the layer edges (2,0) and (3,1) the last, (3,1), leads; the
// edge nodes of (0,3)-(0,1) and of (2,3)-(2,1) are linked. A displaced
// node carries its length, along the layer edge pointing up, to its
// partner only.
TEST(BoundaryLayerPlacement, TetrahedronLinksTheEdgesLeavingTheOtherCorners) {
    const hotest::linear_mesh tet = {
        {{0, 0, 0}, {1, 0, 0}, {0.1, 0.9, 0.8}, {1.2, 0.5, 1.1}}, {}, {{HOELEM_TETRAHEDRON, {1, 2, 3, 4}}}};
    const std::vector<std::array<int, 2>> pairs = {{1, 0}, {2, 0}, {1, 1}, {2, 1}};
    struct item {
        int wall[2], partner[2];
        point delta;
    };
    // Wall edge (0,1) bent up or down; the top edge (2,3) bent down.
    const item cases[] = {{{0, 1}, {0, 3}, {0.01, 0.02, 0.05}},
                          {{0, 1}, {0, 3}, {0.0, 0.03, -0.04}},
                          {{2, 3}, {1, 2}, {0.0, -0.02, -0.06}}};
    for (const item& c : cases) {
        bl_record r(tet, pairs);
        const int wall = edge_node(r, HOELEM_TETRAHEDRON, 1, c.wall[0], c.wall[1]);
        const int partner = edge_node(r, HOELEM_TETRAHEDRON, 1, c.partner[0], c.partner[1]);
        r.displace_wall(wall, c.delta);
        ASSERT_EQ(p1topk_bl_place_midnodes(r.record, r.mesh(), r.record->targets), 1);
        // Layer edge (3,1), pointing from layer 0 (corner 1) to layer 1.
        const point up = unit(sub(tet.points[3], tet.points[1]));
        const double length = norm(c.delta) * (dot(up, c.delta) > 0 ? 1 : -1);
        expect_near(r.target(partner), add(r.position(partner), scaled(length, up)), "partner");
        expect_near(r.target(wall), add(r.position(wall), c.delta), "wall keeps its target");
        for (int n = 4; n < 10; ++n) {
            const int node = r.node(HOELEM_TETRAHEDRON, 1, n);
            if (node != wall && node != partner) expect_near(r.target(node), r.position(node), "unlinked");
        }
    }
}

// Elements spanning layers 0 and 2, lying in one layer, or pyramids take no
// part: a displaced wall node moves nothing.
TEST(BoundaryLayerPlacement, ElementsOutsideTwoConsecutiveLayersAreLeftAlone) {
    const hotest::linear_mesh tet = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.1}, {0, 0, 1}}, {}, {{HOELEM_TETRAHEDRON, {1, 2, 3, 4}}}};
    const hotest::linear_mesh pyramid = {
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}}, {}, {{HOELEM_PYRAMID, {1, 2, 3, 4, 5}}}};
    struct item {
        const char* name;
        const hotest::linear_mesh* mesh;
        std::vector<std::array<int, 2>> pairs;
    };
    const item cases[] = {
        {"layers 0 and 2", &tet, {{1, 0}, {2, 0}, {1, 2}, {2, 2}}},
        {"all in layer 0", &tet, {{1, 0}, {1, 0}, {1, 0}, {1, 0}}},
        {"different lines", &tet, {{1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        {"pyramid", &pyramid, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 1}}},
    };
    for (const item& c : cases) {
        SCOPED_TRACE(c.name);
        bl_record r(*c.mesh, c.pairs);
        const hoelem_element_type kind = c.mesh->blocks[0].kind;
        const int wall = r.node(kind, 1, hoelem_vertex_count(kind));  // edge 0
        r.displace_wall(wall, {0, 0, 0.05});
        ASSERT_EQ(p1topk_bl_place_midnodes(r.record, r.mesh(), r.record->targets), 1);
        for (int n = 1; n <= r.mesh()->node_count; ++n)
            if (n != wall) expect_near(r.target(n), r.position(n), "node " + std::to_string(n));
    }
}

// A slanted column of three prisms on a wall triangle; the middle one lists
// its top triangle first. Each wall edge node's displacement reaches the
// face node and the top edge node of every prism above, with the same
// length along the mean upward direction of the two vertical edges of that
// prism's face (a node shared by two prisms: the later one's).
TEST(BoundaryLayerPlacement, PrismColumnCarriesEachWallDisplacementUp) {
    std::vector<point> points;
    for (int level = 0; level < 4; ++level)
        for (int k = 0; k < 3; ++k) {
            const double base[3][2] = {{0, 0}, {1, 0}, {0.2, 0.9}};
            // Levels lean over and spread out, so directions differ per prism.
            const double h = 0.1 * level * (1 + 0.3 * k);
            points.push_back({base[k][0] + 0.15 * level * level, base[k][1] + 0.05 * level * k, h + 0.02 * level * level});
        }
    // Vertex v + 1 of level l is 3l + v + 1.
    const hotest::linear_mesh column = {
        points, {}, {{HOELEM_PRISM, {1, 2, 3, 4, 5, 6, /* top first */ 7, 9, 8, 4, 6, 5, 7, 8, 9, 10, 11, 12}}}};
    std::vector<std::array<int, 2>> pairs;
    for (int level = 0; level < 4; ++level)
        for (int k = 0; k < 3; ++k) pairs.push_back({k + 1, level});
    bl_record r(column, pairs);
    // The wall edge nodes of prism 1, bent (as a curved wall would) by
    // different amounts, one of them downward.
    const point deltas[3] = {{0.01, -0.02, 0.03}, {0.02, 0.01, 0.015}, {-0.01, 0.0, -0.02}};
    const int walls[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    int wall_nodes[3];
    for (int k = 0; k < 3; ++k) {
        wall_nodes[k] = edge_node(r, HOELEM_PRISM, 1, walls[k][0], walls[k][1]);
        r.displace_wall(wall_nodes[k], deltas[k]);
    }
    ASSERT_EQ(p1topk_bl_place_midnodes(r.record, r.mesh(), r.record->targets), 1);
    auto at = [&](int vertex) { return points[vertex - 1]; };
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("wall edge " + std::to_string(k));
        const int a = walls[k][0], b = walls[k][1];  // wall vertices a + 1, b + 1
        // The upward direction of face k in level l (vertices a, b below).
        auto up = [&](int level) {
            const point ea = sub(at(3 * (level + 1) + a + 1), at(3 * level + a + 1));
            const point eb = sub(at(3 * (level + 1) + b + 1), at(3 * level + b + 1));
            return unit(add(ea, eb));
        };
        const double length = norm(deltas[k]) * (dot(up(0), deltas[k]) > 0 ? 1 : -1);
        for (int level = 0; level < 3; ++level) {
            const int prism = level + 1;
            const int32_t* nodes = hoelem_element_nodes(r.mesh(), HOELEM_PRISM, prism);
            // Find the face node and the top edge node of face k in this prism.
            const int top_a = 3 * (level + 1) + a + 1, top_b = 3 * (level + 1) + b + 1;
            int top = 0, face = 0;
            const auto& num = *hoelem_numbering(HOELEM_PRISM);
            for (int e = 0; e < 9; ++e) {
                const int p = nodes[num.edges[e][0]], q = nodes[num.edges[e][1]];
                if ((p == top_a && q == top_b) || (p == top_b && q == top_a)) top = nodes[6 + e];
            }
            for (int f = 2; f < 5; ++f) {
                int hits = 0;
                for (int c = 0; c < 4; ++c) {
                    const int v = nodes[num.faces[f][c]];
                    hits += v == top_a || v == top_b;
                }
                if (hits == 2) face = nodes[hoelem_face_node_index(HOELEM_PRISM, 2, f, 0)];
            }
            ASSERT_NE(top, 0);
            ASSERT_NE(face, 0);
            expect_near(r.target(face), add(r.position(face), scaled(length, up(level))),
                        "face node of level " + std::to_string(level));
            // The top edge node of levels 0 and 1 is the bottom one of the
            // next prism, which comes later.
            const int owner = level < 2 ? level + 1 : level;
            expect_near(r.target(top), add(r.position(top), scaled(length, up(owner))),
                        "top edge node of level " + std::to_string(level));
        }
        expect_near(r.target(wall_nodes[k]), add(r.position(wall_nodes[k]), deltas[k]), "wall");
    }
}

// The node created at a straight position (an edge midpoint, a face or body
// centre).
int node_at(const bl_record& r, const point& p) {
    for (int n = 1; n <= r.mesh()->node_count; ++n)
        if (norm(sub(r.position(n), p)) < 1e-12) return n;
    ADD_FAILURE() << "no node at " << p[0] << " " << p[1] << " " << p[2];
    return 0;
}

// A column of two slanted hexahedra over a wall quadrangle, numbered so
// that the layer edges are each group in turn ((0,1), (0,3) or (0,4) and
// their parallels, by turning the unit cube). The four wall edge nodes and
// the wall face centre, displaced, reach the side face and top edge nodes,
// and the centres and top face centres of both, with the same length along
// the upward mean of the vertical edges of the face (the sum of all four for
// the centres).
TEST(BoundaryLayerPlacement, HexahedronColumnInEveryLayerDirection) {
    // Grid point (a, b) of level l; levels lean and spread.
    auto grid = [](int a, int b, int l) {
        return point{a * (1 + 0.2 * l) + 0.3 * l * l, b * (1 + 0.1 * l) + 0.1 * l, 0.2 * l + 0.05 * l * l + 0.1 * a * l};
    };
    auto number = [](int a, int b, int l) { return 1 + 4 * l + a + 2 * b; };
    std::vector<point> points;
    std::vector<std::array<int, 2>> pairs;
    for (int l = 0; l < 3; ++l)
        for (int b = 0; b < 2; ++b)
            for (int a = 0; a < 2; ++a) {
                points.push_back(grid(a, b, l));
                pairs.push_back({number(a, b, 0), l});
            }
    // The turns of the unit cube that make reference axis x, y or z upward.
    const int turns[3][3] = {{1, 2, 0}, {2, 0, 1}, {0, 1, 2}};  // physical (a, b, up) from (x, y, z)
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE("turn " + std::to_string(g));
        std::vector<int> vertices;
        for (int h = 0; h < 2; ++h)
            for (const point& c : hotest::kUnitCube) {
                int physical[3];
                for (int axis = 0; axis < 3; ++axis) physical[turns[g][axis]] = static_cast<int>(c[axis]);
                vertices.push_back(number(physical[0], physical[1], h + physical[2]));
            }
        bl_record r({points, {}, {{HOELEM_HEXAHEDRON, vertices}}}, pairs);
        auto mean = [&](std::initializer_list<std::array<int, 3>> corners) {
            point m{0, 0, 0};
            for (const auto& c : corners) m = add(m, grid(c[0], c[1], c[2]));
            return scaled(1.0 / corners.size(), m);
        };
        // Wall edges (a0, b0)-(a1, b1) and the wall face.
        const int sides[4][4] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
        const point deltas[5] = {{0.01, 0.0, 0.02}, {0.0, -0.01, 0.03}, {0.02, 0.01, -0.01}, {-0.01, 0.02, 0.02}, {0.0, 0.0, 0.04}};
        for (int k = 0; k < 4; ++k)
            r.displace_wall(node_at(r, mean({{sides[k][0], sides[k][1], 0}, {sides[k][2], sides[k][3], 0}})), deltas[k]);
        r.displace_wall(node_at(r, mean({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})), deltas[4]);
        ASSERT_EQ(p1topk_bl_place_midnodes(r.record, r.mesh(), r.record->targets), 1);
        auto vertical = [&](int a, int b, int h) { return sub(grid(a, b, h + 1), grid(a, b, h)); };
        for (int k = 0; k < 4; ++k) {
            const int a0 = sides[k][0], b0 = sides[k][1], a1 = sides[k][2], b1 = sides[k][3];
            auto up = [&](int h) { return unit(add(vertical(a0, b0, h), vertical(a1, b1, h))); };
            const double length = norm(deltas[k]) * (dot(up(0), deltas[k]) > 0 ? 1 : -1);
            for (int h = 0; h < 2; ++h) {
                const int face = node_at(r, mean({{a0, b0, h}, {a1, b1, h}, {a0, b0, h + 1}, {a1, b1, h + 1}}));
                const int top = node_at(r, mean({{a0, b0, h + 1}, {a1, b1, h + 1}}));
                expect_near(r.target(face), add(r.position(face), scaled(length, up(h))), "side face");
                // The top edge of hexahedron 0 is the bottom one of the later 1.
                expect_near(r.target(top), add(r.position(top), scaled(length, up(1))), "top edge");
            }
        }
        auto up = [&](int h) {
            return unit(add(add(vertical(0, 0, h), vertical(1, 0, h)), add(vertical(1, 1, h), vertical(0, 1, h))));
        };
        const double length = norm(deltas[4]) * (dot(up(0), deltas[4]) > 0 ? 1 : -1);
        for (int h = 0; h < 2; ++h) {
            const int centre = node_at(r, mean({{0, 0, h}, {1, 0, h}, {1, 1, h}, {0, 1, h},
                                                {0, 0, h + 1}, {1, 0, h + 1}, {1, 1, h + 1}, {0, 1, h + 1}}));
            const int top = node_at(r, mean({{0, 0, h + 1}, {1, 0, h + 1}, {1, 1, h + 1}, {0, 1, h + 1}}));
            expect_near(r.target(centre), add(r.position(centre), scaled(length, up(h))), "centre");
            expect_near(r.target(top), add(r.position(top), scaled(length, up(1))), "top face");
        }
    }
}

// ---- Relaxation -------------------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Two separate unit-square hexahedra, each with a bottom edge node whose
// target lies 0.9 up: the first hexahedron is only 0.5 thick and folds, the
// second (2 thick) stays valid. The first's nodes fall back step by step
// until it is valid again; the second's stay at their targets.
TEST(BoundaryLayerRelaxation, InvalidElementsRelaxStepByStep) {
    std::vector<point> points;
    for (const point& p : hotest::kUnitCube) points.push_back({p[0], p[1], 0.5 * p[2]});
    for (const point& p : hotest::kUnitCube) points.push_back({p[0] + 3, p[1], 3 * p[2]});
    const hotest::linear_mesh two = {
        points, {}, {{HOELEM_HEXAHEDRON, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}}};
    bl_record r(two, {});
    p1topk_context* c = r.record;
    c->verbose = 1;
    ASSERT_EQ(p1topk_build_vertex_balls(c, r.mesh()), 1);
    c->quality_set = 0;
    ASSERT_EQ(p1topk_compute_quality(c, r.mesh()), 1);
    const int lifted[2] = {r.node(HOELEM_HEXAHEDRON, 1, 8), r.node(HOELEM_HEXAHEDRON, 2, 8)};  // edge (0,1)
    for (int n : lifted) r.displace_wall(n, {0, 0, 0.9});
    std::vector<point> straight;
    for (int n = 0; n <= r.mesh()->node_count; ++n) straight.push_back(r.position(n));
    testing::internal::CaptureStdout();
    ASSERT_EQ(p1topk_bl_relax(c, r.mesh()), 1);
    const std::vector<std::string> out = lines_of(testing::internal::GetCapturedStdout());
    EXPECT_EQ(c->bl_step_flags, nullptr);

    // The first hexahedron's lifted node sits at the fraction of the step
    // that made it valid; one step further it was still invalid.
    const double height = r.position(lifted[0])[2];
    const double fraction = height / 0.9;
    const int valid_step = static_cast<int>(std::lround(20 * (1 - fraction)));
    ASSERT_GT(valid_step, 1);
    ASSERT_LT(valid_step, 20);
    EXPECT_NEAR(fraction, 1 - valid_step / 20.0, 1e-12);
    EXPECT_GT(c->quality[1][HOELEM_HEXAHEDRON][1], 0);
    hoelem_mesh* m = r.mesh();
    m->coordinates[3 * lifted[0] + 2] = 0.9 * (1 - (valid_step - 1) / 20.0);
    EXPECT_LE(hoelem_quality(c, HOELEM_HEXAHEDRON, 2, 1, m->coordinates,
                             hoelem_element_nodes(m, HOELEM_HEXAHEDRON, 1)),
              0);
    m->coordinates[3 * lifted[0] + 2] = height;
    // Its other nodes never moved; the second one's all sit at their targets.
    for (int n = 0; n < 27; ++n) {
        const int node = r.node(HOELEM_HEXAHEDRON, 1, n);
        if (node != lifted[0]) expect_near(r.position(node), straight[node], "first");
        const int other = r.node(HOELEM_HEXAHEDRON, 2, n);
        expect_near(r.position(other), r.target(other), "second");
    }
    EXPECT_GT(c->quality[1][HOELEM_HEXAHEDRON][2], 0);

    // The banner, one line per step (rejected 1 until the valid step), the
    // final step with nothing left.
    std::vector<std::string> want = {
        std::string(72, '-'), " Running boundary layer curving on 1 threads", std::string(72, '-'), "",
        " BL mid-nodes moving: relaxing invalid elements coordinates"};
    for (int s = 1; s <= 20; ++s) {
        char line[96];
        std::snprintf(line, sizeof line, " parallel step: %3d, relax: %1.2f, rejected: %8d", s,
                      1 - s / 20.0, s < valid_step ? 1 : 0);
        want.push_back(line);
    }
    want.push_back("");
    want.push_back(" serial stack-based final step,   rejected:        0");
    want.push_back("");
    EXPECT_EQ(out, want);
}

// Two tetrahedra on either side of a face. The lower one is folded by an
// edge node pulled far out, and at every fraction still folded; the upper
// one is valid curved and at every fraction of the shared edge node's
// displacement, except the last, straight one, which then folds it around
// its own displaced edge node: the final step gives it its straight nodes
// back, the lower one stays valid.
TEST(BoundaryLayerRelaxation, FinalStepRestoresWhatTheLastStepFolds) {
    const hotest::linear_mesh pair = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, -1}, {0.3, 0.3, 1}}, {},
        {{HOELEM_TETRAHEDRON, {1, 3, 2, 4, 1, 2, 3, 5}}}};
    bl_record r(pair, {});
    p1topk_context* c = r.record;
    c->verbose = 1;
    ASSERT_EQ(p1topk_build_vertex_balls(c, r.mesh()), 1);
    ASSERT_EQ(p1topk_compute_quality(c, r.mesh()), 1);
    const int shared = r.node(HOELEM_TETRAHEDRON, 2, 5);  // edge of corners 2, 3
    const int upper = r.node(HOELEM_TETRAHEDRON, 2, 8);   // edge of corners 2, 5
    const int lower = r.node(HOELEM_TETRAHEDRON, 1, 7);   // edge of corners 1, 4
    r.displace_wall(shared, {-0.04, 0.43, -0.31});
    r.displace_wall(upper, {-0.18, 0.44, -0.46});
    r.displace_wall(lower, {0, 0, 40});
    std::vector<point> straight;
    for (int n = 0; n <= r.mesh()->node_count; ++n) straight.push_back(r.position(n));
    testing::internal::CaptureStdout();
    ASSERT_EQ(p1topk_bl_relax(c, r.mesh()), 1);
    const std::vector<std::string> out = lines_of(testing::internal::GetCapturedStdout());
    // Steps 1 to 19 reject the lower one, step 20 the upper one.
    ASSERT_EQ(out.size(), 28u);
    for (int s = 1; s <= 20; ++s) {
        char line[96];
        std::snprintf(line, sizeof line, " parallel step: %3d, relax: %1.2f, rejected: %8d", s, 1 - s / 20.0, 1);
        EXPECT_EQ(out[4 + s], line);
    }
    EXPECT_EQ(out[26], " serial stack-based final step,   rejected:        1");
    for (int n = 1; n <= r.mesh()->node_count; ++n) expect_near(r.position(n), straight[n], "straight");
    EXPECT_NEAR(c->quality[1][HOELEM_TETRAHEDRON][1], c->quality[0][HOELEM_TETRAHEDRON][1], 1e-15);
    EXPECT_NEAR(c->quality[1][HOELEM_TETRAHEDRON][2], c->quality[0][HOELEM_TETRAHEDRON][2], 1e-15);
    EXPECT_GT(c->quality[1][HOELEM_TETRAHEDRON][2], 0);
}

// An element that straight is already invalid and that curving leaves no
// worse than twice its straight quality is never relaxed.
TEST(BoundaryLayerRelaxation, ElementsInvalidStraightCountOnlyWhenMuchWorse) {
    // An inside-out tetrahedron (two corners swapped).
    bl_record r({{{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {0, 0, 8}}, {}, {{HOELEM_TETRAHEDRON, {1, 3, 2, 4}}}}, {});
    p1topk_context* c = r.record;
    ASSERT_EQ(p1topk_build_vertex_balls(c, r.mesh()), 1);
    ASSERT_EQ(p1topk_compute_quality(c, r.mesh()), 1);
    const double before = c->quality[0][HOELEM_TETRAHEDRON][1];
    ASSERT_LT(before, 0);
    const int node = r.node(HOELEM_TETRAHEDRON, 1, 4);  // an edge node, nudged
    r.displace_wall(node, {0.01, 0.01, 0.01});
    ASSERT_EQ(p1topk_bl_relax(c, r.mesh()), 1);
    const double after = c->quality[1][HOELEM_TETRAHEDRON][1];
    EXPECT_GE(after, 2 * before);
    expect_near(r.position(node), r.target(node), "kept at its target");
}

// ---- Whole conversions ------------------------------------------------------

// A ring of prisms around the z axis: a wall of radius 1 triangulated in
// (angle, height), extruded outward through layers of growing thickness;
// boundary triangles inside and outside, quadrangles on the end planes,
// every face oriented outward. Vertex (layer, angle, height) has the wall
// vertex below it as partner.
struct annulus {
    hotest::linear_mesh mesh;
    std::vector<std::array<int, 3>> layers;  // {vertex, partner, layer}
};

annulus make_annulus(int angles, int heights, const std::vector<double>& thickness) {
    annulus a;
    const int levels = static_cast<int>(thickness.size()) + 1;
    auto vertex = [&](int l, int i, int j) { return 1 + (l * angles + i % angles) * (heights + 1) + j; };
    double radius = 1;
    for (int l = 0; l < levels; ++l) {
        for (int i = 0; i < angles; ++i)
            for (int j = 0; j <= heights; ++j) {
                const double t = 2 * M_PI * i / angles;
                a.mesh.points.push_back({radius * std::cos(t), radius * std::sin(t), 0.2 * j});
                a.layers.push_back({vertex(l, i, j), vertex(0, i, j), l});
            }
        if (l + 1 < levels) radius += thickness[l];
    }
    auto p = [&](int v) { return a.mesh.points[v - 1]; };
    auto cross = [](const point& u, const point& v) {
        return point{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    };
    hotest::element_block prisms{HOELEM_PRISM, {}}, triangles{HOELEM_TRIANGLE, {}},
        quads{HOELEM_QUADRILATERAL, {}};
    // Appends the face, reversed when its normal is against `outward`.
    auto face = [&](hotest::element_block& block, std::vector<int> v, const point& outward) {
        const point n = cross(sub(p(v[1]), p(v[0])), sub(p(v[2]), p(v[0])));
        if (dot(n, outward) < 0) std::reverse(v.begin() + 1, v.end());
        block.vertices.insert(block.vertices.end(), v.begin(), v.end());
    };
    for (int i = 0; i < angles; ++i)
        for (int j = 0; j < heights; ++j) {
            const int split[2][3][2] = {{{i, j}, {i + 1, j}, {i + 1, j + 1}}, {{i, j}, {i + 1, j + 1}, {i, j + 1}}};
            for (const auto& tri : split) {
                for (int l = 0; l + 1 < levels; ++l) {
                    int v[6];
                    for (int k = 0; k < 3; ++k) {
                        v[k] = vertex(l, tri[k][0], tri[k][1]);
                        v[k + 3] = vertex(l + 1, tri[k][0], tri[k][1]);
                    }
                    const point n = cross(sub(p(v[1]), p(v[0])), sub(p(v[2]), p(v[0])));
                    if (dot(n, sub(p(v[3]), p(v[0]))) < 0) {
                        std::swap(v[1], v[2]);
                        std::swap(v[4], v[5]);
                    }
                    prisms.vertices.insert(prisms.vertices.end(), v, v + 6);
                }
                std::vector<int> inner, outer;
                for (int k = 0; k < 3; ++k) {
                    inner.push_back(vertex(0, tri[k][0], tri[k][1]));
                    outer.push_back(vertex(levels - 1, tri[k][0], tri[k][1]));
                }
                const point radial = p(inner[0]);
                face(triangles, inner, {-radial[0], -radial[1], 0});
                face(triangles, outer, {radial[0], radial[1], 0});
            }
        }
    for (int i = 0; i < angles; ++i)
        for (int l = 0; l + 1 < levels; ++l)
            for (int j : {0, heights})
                face(quads, {vertex(l, i, j), vertex(l, i + 1, j), vertex(l + 1, i + 1, j), vertex(l + 1, i, j)},
                     {0, 0, j == 0 ? -1.0 : 1.0});
    a.mesh.blocks = {triangles, quads, prisms};
    return a;
}

class ConversionBoundaryLayer : public hotest::conversion_fixture {
protected:
    quorvane_highorder_session* bl_session(quorvane_mesh* volume, const annulus& a, int threads) {
        quorvane_highorder_session* s = quorvane_highorder_session_new(context);
        sessions.push_back(s);
        EXPECT_EQ(quorvane_highorder_set_volume_mesh(s, volume), 0);
        EXPECT_EQ(quorvane_highorder_set_param(s, "max_number_of_threads", std::to_string(threads).c_str()), 0);
        EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_count(s, static_cast<int>(a.layers.size())), 0);
        for (size_t i = 0; i < a.layers.size(); ++i)
            EXPECT_EQ(quorvane_highorder_set_boundary_layer_vertex_info(s, static_cast<int>(i + 1), a.layers[i].data()), 0);
        return s;
    }

    std::string bytes_of(quorvane_highorder_session* s, const std::string& tag) {
        quorvane_mesh* out = nullptr;
        EXPECT_EQ(quorvane_highorder_get_mesh(s, &out), 0);
        const std::string path =
            testing::TempDir() + "bl_" + tag + "_" + std::to_string(::getpid()) + ".mesh";
        EXPECT_EQ(quorvane_mesh_write_mesh(out, path.c_str()), 0);
        std::string b = hotest::read_file(path);
        std::remove(path.c_str());
        return b;
    }
};

// The boundary-layer lines of a verbose run: the step lines and the final
// step line.
std::vector<std::string> step_lines(const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(out))
        if (line.rfind(" parallel step:", 0) == 0 || line.rfind(" serial stack-based", 0) == 0)
            lines.push_back(line);
    return lines;
}

// The annulus converts to the end serially and on four workers with the
// same rejected counts in every step (some elements do fold: the end planes
// hold the nodes above the bent wall edges), one line per step; interior
// nodes above the wall moved off their straight positions.
TEST_F(ConversionBoundaryLayer, AnnulusRunsToTheEndWithEqualRejectedCounts) {
    const annulus a = make_annulus(12, 3, {0.005, 0.01, 0.02});
    quorvane_mesh* volume = hotest::make_mesh(context, a.mesh);
    std::vector<std::string> reference;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        log.messages.clear();
        quorvane_highorder_session* s = bl_session(volume, a, threads);
        ASSERT_EQ(quorvane_highorder_set_param(s, "verbose", "1"), 0);
        testing::internal::CaptureStdout();
        const int status = quorvane_highorder_compute_mesh(s);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(status, 0) << out;
        EXPECT_NE(out.find(" Running boundary layer curving on " + std::to_string(threads) + " threads\n"),
                  std::string::npos);
        for (const auto& message : log.messages) EXPECT_EQ(message.code, 8111) << message.description;
        const std::vector<std::string> lines = step_lines(out);
        ASSERT_EQ(lines.size(), 21u) << out;
        int rejected = 0;
        for (int step = 1; step <= 20; ++step) {
            char head[64];
            std::snprintf(head, sizeof head, " parallel step: %3d, relax: %1.2f, rejected: ", step, 1 - step / 20.0);
            ASSERT_EQ(lines[step - 1].rfind(head, 0), 0u) << lines[step - 1];
            rejected += std::stoi(lines[step - 1].substr(std::strlen(head)));
        }
        EXPECT_GT(rejected, 0);
        if (reference.empty()) reference = lines;
        EXPECT_EQ(lines, reference);
        // Interior edge nodes (no boundary flag) carried the wall's bend:
        // their targets left the straight midpoints.
        const p1topk_context* r = s->record;
        const hoelem_mesh* m = r->mesh;
        int moved = 0;
        for (int i = 1; i <= m->count_by_kind[HOELEM_PRISM]; ++i) {
            const int32_t* nodes = hoelem_element_nodes(m, HOELEM_PRISM, i);
            const auto& num = *hoelem_numbering(HOELEM_PRISM);
            for (int e = 0; e < 9; ++e) {
                const int n = nodes[6 + e];
                if (r->boundary_node_flags[n]) continue;
                const point mid = scaled(0.5, add(hotest::node_point(m, nodes[num.edges[e][0]]),
                                                  hotest::node_point(m, nodes[num.edges[e][1]])));
                const double* t = r->targets + 3 * n;
                if (norm(sub({t[0], t[1], t[2]}, mid)) > 1e-3) ++moved;
            }
        }
        EXPECT_GT(moved, 0);
        // Every element is valid straight, and valid at the end.
        for (int i = 1; i <= m->count_by_kind[HOELEM_PRISM]; ++i) {
            ASSERT_GT(r->quality[0][HOELEM_PRISM][i], 0) << i;
            EXPECT_GT(r->quality[1][HOELEM_PRISM][i], 0) << i;
        }
    }
}

// From two workers on, the output and the messages do not depend on the
// worker count; without "verbose" nothing is printed.
TEST_F(ConversionBoundaryLayer, OutputDoesNotDependOnTheWorkerCount) {
    // 1152 prisms: the quality computations run on the pool too.
    const annulus a = make_annulus(24, 8, {0.005, 0.01, 0.02});
    quorvane_mesh* volume = hotest::make_mesh(context, a.mesh);
    std::string reference;
    std::vector<std::string> reference_messages;
    for (int threads : {2, 4, 8, 15}) {
        SCOPED_TRACE(threads);
        log.messages.clear();
        quorvane_highorder_session* s = bl_session(volume, a, threads);
        testing::internal::CaptureStdout();
        const int status = quorvane_highorder_compute_mesh(s);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // not verbose: silent
        ASSERT_EQ(status, 0);
        std::vector<std::string> messages;
        for (const auto& message : log.messages)
            messages.push_back(std::to_string(message.code) + " " + message.description);
        const std::string bytes = bytes_of(s, std::to_string(threads));
        if (reference.empty()) {
            reference = bytes;
            reference_messages = messages;
            // The relaxation held wall nodes back: the report warns of them.
            EXPECT_FALSE(messages.empty());
            for (const std::string& m : messages) EXPECT_EQ(m.rfind("8111 ", 0), 0u) << m;
        }
        EXPECT_TRUE(bytes == reference) << "output differs";
        EXPECT_EQ(messages, reference_messages);
    }
}

}  // namespace
