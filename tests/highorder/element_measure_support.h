// Second-order elements for the measure tests: nodes in the library's local
// order built from vertex positions, and the fixtures of the numpy and VTK
// oracles (tests/data/highorder).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "highorder/hoelem.h"

namespace hotest {

using xyz = std::array<double, 3>;

// One element: node i at coordinates[3i..3i+2], nodes = 0..n-1.
struct p2_element {
    std::vector<double> coordinates;
    std::vector<int32_t> nodes;
    double* at(int i) { return &coordinates[3 * static_cast<size_t>(i)]; }
};

inline p2_element element_from_nodes(const std::vector<xyz>& points) {
    p2_element e;
    for (size_t i = 0; i < points.size(); ++i) {
        e.coordinates.insert(e.coordinates.end(), points[i].begin(), points[i].end());
        e.nodes.push_back(static_cast<int32_t>(i));
    }
    return e;
}

// The straight order-2 element on the given vertices: edge midpoints,
// quadrangle face centres and the hexahedron centre (exact for affine ones).
inline p2_element straight_element(hoelem_element_type kind, const std::vector<xyz>& vertices) {
    const quorvane::element_local_numbering* num = hoelem_numbering(kind);
    std::vector<xyz> points = vertices;
    auto mean = [&](const int* list, int n) {
        xyz p{0, 0, 0};
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c) p[c] += vertices[list[j]][c] / n;
        return p;
    };
    for (int e = 0; e < num->edge_count; ++e) points.push_back(mean(num->edges[e], 2));
    for (int f = 0; f < num->face_count; ++f)
        if (num->face_sizes[f] == 4) points.push_back(mean(num->faces[f], 4));
    if (kind == HOELEM_HEXAHEDRON) {
        const int all[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        points.push_back(mean(all, 8));
    }
    return element_from_nodes(points);
}

// Unit reference vertices (the parameters of the oracle's maps).
inline std::vector<xyz> unit_vertices(hoelem_element_type kind) {
    switch (kind) {
        case HOELEM_TETRAHEDRON: return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        case HOELEM_PYRAMID: return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
        case HOELEM_PRISM:
            return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
        default:
            return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                    {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    }
}

// Elements of the numpy oracle: nodes, sampled minimum and maximum of J, J at
// the first (up to four) vertices.
struct oracle_element {
    p2_element element;
    double sampled_min = 0, sampled_max = 0;
    std::vector<double> corner_j;
};

inline std::vector<oracle_element> read_jacobian_oracle(const std::string& kind_name) {
    std::ifstream in(std::string(QUORVANE_TEST_DATA_DIR) + "/highorder/jacobian_oracle.txt");
    EXPECT_TRUE(in.good());
    std::vector<oracle_element> out;
    std::string name;
    int count = 0, n = 0;
    while (in >> name >> count >> n) {
        for (int e = 0; e < count; ++e) {
            std::vector<xyz> points(n);
            for (xyz& p : points) in >> p[0] >> p[1] >> p[2];
            oracle_element o;
            o.element = element_from_nodes(points);
            in >> o.sampled_min >> o.sampled_max;
            o.corner_j.resize(4);  // every kind has at least four vertices
            for (double& j : o.corner_j) in >> j;
            if (name == kind_name) out.push_back(o);
        }
    }
    return out;
}

}  // namespace hotest
