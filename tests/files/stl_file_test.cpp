// STL files: the merge of vertices (squared distances, strict, equal to a
// greedy merge by brute force), the ASCII and binary grammars with their
// refusals, and the writer's bytes, solids and normals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "files/mesh_roundtrip_fixture.h"
#include "quorvane.h"
#include "support/alloc_sweep.h"

using namespace mesh_files_test;

namespace {

using triangle = std::array<std::array<float, 3>, 3>;

// Builds the binary layout: an 80 byte header, a 4 byte count, then 50 bytes per triangle (12 for
// the normal, 36 for the corners, 2 more). Two triangles make 84 + 100 = 184 bytes. A non-negative
// announced replaces the true count, so a file can claim more records than it holds. The header
// text must not exceed 80 characters, as it is copied without a check.
std::string binary_stl(const std::vector<triangle>& ts, const char* header = "test",
                       int64_t announced = -1) {
    std::string s(80, '\0');
    std::memcpy(&s[0], header, std::strlen(header));
    // announced is 64 bits wide so that -1 can mean "not given" while 0xFFFFFFFF remains a usable
    // count.
    const uint32_t n = announced < 0 ? static_cast<uint32_t>(ts.size()) : static_cast<uint32_t>(announced);
    s.append(reinterpret_cast<const char*>(&n), 4);
    for (const triangle& t : ts) {
        const float normal[3] = {0, 0, 1};
        s.append(reinterpret_cast<const char*>(normal), 12);
        for (const auto& v : t) s.append(reinterpret_cast<const char*>(v.data()), 12);
        s.append(2, '\0');
    }
    return s;
}

// Nine significant digits are enough to restore any float exactly, so the ASCII and binary forms
// of a triangle carry the same coordinates. The fixed text takes 92 characters and nine numbers at
// most 15 each, 227 in all, well inside the buffer.
std::string ascii_facet(const triangle& t) {
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  " facet normal 0 0 1\n  outer loop\n   vertex %.9g %.9g %.9g\n   vertex %.9g %.9g %.9g\n"
                  "   vertex %.9g %.9g %.9g\n  endloop\n endfacet\n",
                  t[0][0], t[0][1], t[0][2], t[1][0], t[1][1], t[1][2], t[2][0], t[2][1], t[2][2]);
    return buf;
}

// The vertex numbers in triangles start at 1, while the vectors start at 0: number k is vertices[k
// - 1].
struct stl_mesh {
    bool ok = false;
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> tags;
};

// Copies the mesh through its getters and does not delete it. A null mesh gives ok false and empty
// lists, which is how the tests see a refusal.
stl_mesh snapshot_stl(quorvane_mesh* m) {
    stl_mesh r;
    if (!m) return r;
    r.ok = true;
    int nv = 0, nt = 0;
    quorvane_mesh_get_vertex_count(m, &nv);
    quorvane_mesh_get_triangle_count(m, &nt);
    r.vertices.resize(nv);
    for (int i = 1; i <= nv; ++i) quorvane_mesh_get_vertex_coordinates(m, i, r.vertices[i - 1].data());
    r.triangles.resize(nt);
    r.tags.resize(nt);
    for (int i = 1; i <= nt; ++i) {
        quorvane_mesh_get_triangle_vertices(m, i, r.triangles[i - 1].data());
        quorvane_mesh_get_triangle_tag(m, i, &r.tags[i - 1]);
    }
    int dimension = 0;
    quorvane_mesh_get_dimension(m, &dimension);
    // Holds for flat input too, such as the square below, whose z is 0 throughout.
    EXPECT_EQ(dimension, 3);
    return r;
}

// Writes the bytes to a scratch file, reads them with the given merge bound and returns a copy
// taken before the context is deleted.
stl_mesh read_stl_bytes(const std::string& bytes, double merge) {
    const std::string path = scratch_path("in.stl");
    write_text(path, bytes);
    quorvane_context* ctx = quorvane_context_new();
    qtest::message_log log;
    log.install(ctx);
    quorvane_mesh* m = quorvane_mesh_new_read_stl(ctx, path.c_str(), merge);
    stl_mesh r = snapshot_stl(m);
    // Checked for refused files as well: this reader turns them down without sending a message,
    // unlike the .points/.faces reader.
    EXPECT_TRUE(log.messages.empty());
    quorvane_context_delete(ctx);
    std::remove(path.c_str());
    return r;
}

// The unit square cut in two: six corners, of which (1, 0, 0) and (0, 1, 0) occur twice, so four
// are distinct.
const std::vector<triangle> kTwo = {
    triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    triangle{{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
};

std::string ascii_solid(const std::vector<triangle>& ts, const char* name = "part") {
    std::string s = std::string("solid ") + name + "\n";
    for (const triangle& t : ts) s += ascii_facet(t);
    return s + "endsolid " + name + "\n";
}

TEST(StlReader, MergeDistanceIsASquaredStrictBound) {
    struct row {
        const char* name;
        std::vector<triangle> ts;
        double merge;
        int vertices;
        std::vector<std::array<int, 3>> triangles;
    };
    // The second and third corners lie at squared distance 0.25 from the first and 0.5 from each
    // other. 0.5 squared is exact in binary, so the strict comparison is tested without rounding.
    const triangle small{{{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}}};
    // With 0.3 the second corner joins the first, since 0.25 < 0.3, and so does the third; the 0.5
    // between them is never asked, as the second was not stored. Plain distances of 0.5 would not
    // have merged. On the shared edge the second triangle reuses 2 and 3 and only (1, 1, 0) is
    // new, hence 2 4 3.
    const row rows[] = {
        {"shared edge, exact", kTwo, 1e-12, 4, {{1, 2, 3}, {2, 4, 3}}},
        {"0 merges nothing", kTwo, 0.0, 6, {{1, 2, 3}, {4, 5, 6}}},
        {"negative merges everything", kTwo, -1.0, 1, {{1, 1, 1}, {1, 1, 1}}},
        {"0.3 above the squared distances 0.25", {small}, 0.3, 1, {{1, 1, 1}}},
        {"0.25 is not strictly above them", {small}, 0.25, 3, {{1, 2, 3}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both forms have to give the same numbering.
        for (bool ascii : {false, true}) {
            const stl_mesh m = read_stl_bytes(ascii ? ascii_solid(r.ts) : binary_stl(r.ts), r.merge);
            ASSERT_TRUE(m.ok);
            EXPECT_EQ(m.vertices.size(), static_cast<size_t>(r.vertices));
            EXPECT_EQ(m.triangles, r.triangles);
            // One solid gives tag 1 on each triangle, and a binary file counts as one solid.
            EXPECT_EQ(m.tags, std::vector<int>(r.ts.size(), 1));
        }
    }
    // Merged vertices keep their first occurrence's coordinates.
    const stl_mesh m = read_stl_bytes(binary_stl(kTwo), 1e-12);
    // Vertex 4 is the second corner of the second triangle, the only one there that was not met
    // before.
    EXPECT_EQ(m.vertices[3], (std::array<double, 3>{1, 1, 0}));
}

TEST(StlReader, AsciiGrammar) {
    const std::string f1 = ascii_facet(kTwo[0]), f2 = ascii_facet(kTwo[1]);
    struct row {
        const char* name;
        std::string text;
        std::vector<int> tags;  // empty: the file is refused
    };
    // Tags number the solids by their opening lines, not by name: two solids called a get 1 and 2,
    // and facets after endsolid keep the last number. Keywords may be all lower or all upper case,
    // but Solid is refused. 1e39 is a valid decimal, yet beyond the largest float, about 3.4e38,
    // so it counts as infinite.
    const row rows[] = {
        {"two solids of one name", "solid a\n" + f1 + "endsolid a\nsolid a\n" + f2 + "endsolid a\n", {1, 2}},
        {"facets after endsolid stay in the solid before", "solid a\n" + f1 + "endsolid a\n" + f2, {1, 1}},
        {"blank lines anywhere", "solid a\n\n" + f1 + "\n  \n" + f2 + "endsolid a\n\n\n", {1, 1}},
        {"keywords after blanks", "solid a\n" + f1 + "   endsolid a\n   solid b\n" + f2, {1, 2}},
        {"upper case keywords", "SOLID a\n" + f1 + "ENDSOLID\n", {1}},
        {"a name longer than the line buffer", "solid " + std::string(600, 'n') + "\n" + f1, {1}},
        {"a word and two numbers on a vertex line",
         "solid a\n facet normal 0 0 1\n outer loop\n vertex 0 0\n vertex 1 0 0\n vertex 0 1 0\n endloop\n endfacet\n",
         {}},
        {"a facet cut short", "solid a\n facet normal 0 0 1\n outer loop\n vertex 0 0 0\n", {}},
        {"a coordinate that is not finite", "solid a\n" + std::string(
             " facet normal 0 0 1\n outer loop\n vertex nan 0 0\n vertex 1 0 0\n vertex 0 1 0\n endloop\n endfacet\n"),
         {}},
        {"an infinite coordinate", "solid a\n" + std::string(
             " facet normal 0 0 1\n outer loop\n vertex 1e39 0 0\n vertex 1 0 0\n vertex 0 1 0\n endloop\n endfacet\n"),
         {}},
        {"Solid is no keyword", "Solid a\n" + f1, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const stl_mesh m = read_stl_bytes(r.text, 1e-12);
        EXPECT_EQ(m.ok, !r.tags.empty());
        // Checks the refused rows too, where both lists must be empty.
        EXPECT_EQ(m.tags, r.tags);
    }
}

TEST(StlReader, BinaryFiles) {
    // A header beginning with "solid": the ASCII attempt fails, binary reads.
    const stl_mesh solid_header = read_stl_bytes(binary_stl(kTwo, "solid made by a tool"), 1e-12);
    ASSERT_TRUE(solid_header.ok);
    // Four vertices from six corners show that the records themselves were read and merged.
    EXPECT_EQ(solid_header.vertices.size(), 4u);

    const stl_mesh empty = read_stl_bytes(binary_stl({}), 1e-12);
    // A count of 0 is a valid file with an empty mesh, not a refusal.
    ASSERT_TRUE(empty.ok);
    EXPECT_TRUE(empty.vertices.empty());
    EXPECT_TRUE(empty.triangles.empty());

    EXPECT_FALSE(read_stl_bytes(binary_stl(kTwo, "x", 3), 1e-12).ok);           // one record short
    EXPECT_FALSE(read_stl_bytes(binary_stl(kTwo, "x", 0xFFFFFFFFu), 1e-12).ok);  // refused before reading
    // The header and count take 84 bytes; this file stops one short, inside the count.
    EXPECT_FALSE(read_stl_bytes(binary_stl({}).substr(0, 83), 1e-12).ok);
    EXPECT_FALSE(read_stl_bytes("", 1e-12).ok);
    std::vector<triangle> nan_one = kTwo;
    // The bad value sits in the last corner of the second triangle, so the whole file is refused
    // although the first triangle is good.
    nan_one[1][2][0] = std::nanf("");
    EXPECT_FALSE(read_stl_bytes(binary_stl(nan_one), 1e-12).ok);
    // Bytes after the announced records are left alone.
    const stl_mesh trailing = read_stl_bytes(binary_stl(kTwo) + "tail", 1e-12);
    ASSERT_TRUE(trailing.ok);
    EXPECT_EQ(trailing.triangles.size(), 2u);
    EXPECT_EQ(quorvane_mesh_new_read_stl(nullptr, "/nonexistent/x.stl", 1e-12), nullptr);
}

// Two nested cube surfaces, each face an n x n grid of squares cut in two,
// every vertex copy moved by up to 1e-4 along each axis.
std::vector<triangle> jittered_cubes(int n, std::map<std::array<int, 4>, int>* distinct) {
    // A fixed seed gives the same surfaces on each run.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> jitter(-1e-4f, 1e-4f);
    std::vector<triangle> out;
    for (int cube = 1; cube <= 2; ++cube) {
        // Cubes of side 1 and 2 around the origin. Their faces are 0.5 apart, far beyond the merge
        // radius used, so the two surfaces never touch.
        const float size = static_cast<float>(cube);
        for (int axis = 0; axis < 3; ++axis) {
            for (int side = 0; side < 2; ++side) {
                // The key is the cube and the whole-number grid position, free of jitter. A point
                // on a cube edge gets the same key from each face that meets there, so the size of
                // the map is the number of vertices a right merge must give.
                auto corner = [&](int i, int j) {
                    std::array<int, 4> key{};
                    key[0] = cube;
                    key[1 + axis] = side * n;
                    key[1 + (axis + 1) % 3] = i;
                    key[1 + (axis + 2) % 3] = j;
                    distinct->emplace(key, 0);
                    std::array<float, 3> p{};
                    // Maps 0..n to -size/2..size/2. For cube 2 with n = 12, position 3 gives 2 * 3
                    // / 12 - 1 = -0.5 before the jitter, which is drawn afresh for each copy.
                    for (int a = 0; a < 3; ++a) p[a] = size * key[1 + a] / n - size / 2 + jitter(rng);
                    return p;
                };
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        // Braced lists are evaluated from left to right, so the order of the
                        // random draws is fixed.
                        out.push_back({corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)});
                        out.push_back({corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)});
                    }
            }
        }
    }
    return out;
}

TEST(StlReader, JitteredCopiesMergeIntoClosedSurfaces) {
    std::map<std::array<int, 4>, int> distinct;
    const std::vector<triangle> ts = jittered_cubes(12, &distinct);
    // The bound 1e-6 is a radius of 1e-3. Two copies of a point differ by at most 2e-4 on each
    // axis, about 1.2e-7 squared, so they merge; neighbouring grid points are 1/12 or more apart
    // and do not.
    const stl_mesh m = read_stl_bytes(binary_stl(ts), 1e-6);
    ASSERT_TRUE(m.ok);
    // With n = 12 each cube has 13^3 - 11^3 = 866 surface points, 1732 in all.
    EXPECT_EQ(m.vertices.size(), distinct.size());
    std::map<std::pair<int, int>, int> edges;
    for (const auto& t : m.triangles)
        for (int k = 0; k < 3; ++k) {
            const int a = t[k], b = t[(k + 1) % 3];
            // Stored with the smaller number first, so the two triangles on an edge count together
            // whichever way they run along it.
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    // A copy left unmerged would leave edges used once; two points wrongly merged would upset the
    // count as well.
    for (const auto& [edge, uses] : edges) ASSERT_EQ(uses, 2) << edge.first << "-" << edge.second;
    // Two spheres: V - E + F = 4.
    EXPECT_EQ(static_cast<long>(m.vertices.size()) - static_cast<long>(edges.size()) +
                  static_cast<long>(m.triangles.size()),
              4);
}

// Merge of every occurrence in order with the nearest vertex made before it
// strictly within the bound, the lower number among equals.
std::vector<int> greedy_merge(const std::vector<std::array<double, 3>>& occurrences, double merge,
                              std::vector<std::array<double, 3>>* vertices) {
    std::vector<int> of;
    for (const auto& p : occurrences) {
        int best = 0;
        // Starting from the bound makes the comparison strict, and lowering it only for a smaller
        // distance keeps the lower number on ties. A negative bound would merge nothing here,
        // while the reader merges everything, so this serves only for bounds of 0 and above.
        double best_d = merge;
        for (size_t v = 0; v < vertices->size(); ++v) {
            double d = 0;
            for (int a = 0; a < 3; ++a) d += ((*vertices)[v][a] - p[a]) * ((*vertices)[v][a] - p[a]);
            if (d < best_d) {
                best_d = d;
                best = static_cast<int>(v) + 1;
            }
        }
        // Vertex numbers start at 1, which leaves 0 free to mean that no vertex was near enough.
        if (best == 0) {
            vertices->push_back(p);
            best = static_cast<int>(vertices->size());
        }
        of.push_back(best);
    }
    return of;
}

TEST(StlReader, MergeEqualsTheGreedyMergeByBruteForce) {
    std::mt19937 rng(7);
    // Clusters a little wider than the merge radius, so chains of near
    // vertices decide by order and distance.
    std::uniform_real_distribution<float> centre(0.0f, 1.0f), spread(-0.02f, 0.02f);
    std::uniform_int_distribution<int> pick(0, 39);
    std::vector<std::array<float, 3>> centres(40);
    // The centres are spread over a unit square but only 0.01 deep, so the point set is almost
    // flat.
    for (auto& c : centres) c = {centre(rng), centre(rng), centre(rng) * 0.01f};
    std::vector<triangle> ts(500);
    std::vector<std::array<double, 3>> occurrences;
    for (auto& t : ts)
        for (auto& v : t) {
            const auto& c = centres[pick(rng)];
            v = {c[0] + spread(rng), c[1] + spread(rng), c[2]};
            // Kept as the float value widened to double, which is what the reader gives back, so
            // the lists can be compared exactly.
            occurrences.push_back({v[0], v[1], v[2]});
        }
    // As radii these are 0.01, 0.02, about 0.032 and about 0.22. Points of one cluster differ by
    // up to 0.04 per axis, so the small bounds split clusters and the largest joins points across
    // them.
    for (double merge : {1e-4, 4e-4, 1e-3, 0.05}) {
        SCOPED_TRACE(merge);
        std::vector<std::array<double, 3>> vertices;
        const std::vector<int> expected = greedy_merge(occurrences, merge, &vertices);
        const stl_mesh m = read_stl_bytes(binary_stl(ts), merge);
        ASSERT_TRUE(m.ok);
        // The order matters as well as the values: vertices must be numbered by first occurrence.
        EXPECT_EQ(m.vertices, vertices);
        std::vector<int> got;
        for (const auto& t : m.triangles) got.insert(got.end(), t.begin(), t.end());
        EXPECT_EQ(got, expected);
    }
}

// Each triangle row holds three vertex numbers, counted from 1, and then the tag. The mesh belongs
// to no context, and the caller deletes it.
quorvane_mesh* triangle_mesh(const std::vector<std::array<double, 3>>& points,
                             const std::vector<std::array<int, 4>>& triangles) {
    quorvane_mesh* m = quorvane_mesh_new_in_memory(nullptr);
    quorvane_mesh_set_vertex_count(m, static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        quorvane_mesh_set_vertex_coordinates(m, static_cast<int>(i + 1), points[i].data());
    quorvane_mesh_set_triangle_count(m, static_cast<int>(triangles.size()));
    for (size_t i = 0; i < triangles.size(); ++i) {
        quorvane_mesh_set_triangle_vertices(m, static_cast<int>(i + 1), triangles[i].data());
        quorvane_mesh_set_triangle_tag(m, static_cast<int>(i + 1), &triangles[i][3]);
    }
    return m;
}

// Returns the bytes written and hands the writer's status back through the pointer. The old file
// is removed first, so that output of an earlier call cannot pass for this one's.
std::string write_stl(quorvane_mesh* m, int binary, int* status) {
    const std::string path = scratch_path(binary ? "out.stlb" : "out.stl");
    std::remove(path.c_str());
    *status = quorvane_mesh_write_stl(m, path.c_str(), binary);
    const std::string text = read_text(path);
    std::remove(path.c_str());
    return text;
}

TEST(StlWriter, AsciiTextWithRightHandedNormals) {
    // The first triangle's cross product is (0, 0, 0.2), so the expected 1.000000 shows that
    // normals are scaled to unit length. The second has its corners on one line, where the length
    // is 0: the normal must come out as zeros, not as nan.
    quorvane_mesh* m = triangle_mesh({{0, 0, 0}, {2, 0, 0}, {0, 0.1, 0}, {4, 0, 0}},
                                     {{1, 2, 3, 7}, {1, 2, 4, 7}});
    int st = 1;
    EXPECT_EQ(write_stl(m, 0, &st),
              "solid TAG_7\n"
              "  facet normal 0.000000 0.000000 1.000000\n  outer loop\n"
              "    vertex 0.000000 0.000000 0.000000\n    vertex 2.000000 0.000000 0.000000\n"
              "    vertex 0.000000 0.100000 0.000000\n  endloop\n  endfacet\n"
              "  facet normal 0.000000 0.000000 0.000000\n  outer loop\n"
              "    vertex 0.000000 0.000000 0.000000\n    vertex 2.000000 0.000000 0.000000\n"
              "    vertex 4.000000 0.000000 0.000000\n  endloop\n  endfacet\n"
              "endsolid TAG_7\n");
    EXPECT_EQ(st, 0);
    quorvane_mesh_delete(m);
}

TEST(StlWriter, SolidsByTagAndBinaryRecords) {
    const std::vector<std::array<double, 3>> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1.0 / 3.0, 0, 0}};
    // Tag 5 comes before tag 2 because its triangle is met first; solids are not sorted by tag
    // value. The third triangle then joins the first one's solid.
    quorvane_mesh* m = triangle_mesh(p, {{1, 2, 3, 5}, {1, 3, 4, 2}, {1, 4, 5, 5}});
    int st = 1;
    const std::string bytes = write_stl(m, 1, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(bytes.size(), 84u + 3 * 50);
    // The text is 18 characters long and zeros fill the rest of the 80.
    EXPECT_EQ(bytes.substr(0, 80), "QUORVANE - KELDRAN" + std::string(62, '\0'));
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    EXPECT_EQ(count, 3u);
    // Records in the order 1, 3, 2: the solid of tag 5, then that of tag 2.
    const int order[3][3] = {{1, 2, 3}, {1, 4, 5}, {1, 3, 4}};
    // The right-handed normals by record: (1, 4, 5) has edges (0, 0, 1) and (1/3, 0, 0), whose
    // cross product (0, 1/3, 0) scales to (0, 1, 0).
    const float normals[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    for (int r = 0; r < 3; ++r) {
        float f[12];
        // The twelve floats are the normal and three corners, 48 bytes. They are copied out
        // because a record may start at an address not aligned for a float.
        std::memcpy(f, bytes.data() + 84 + 50 * r, sizeof f);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(f[a], normals[r][a]) << r;
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) EXPECT_EQ(f[3 + 3 * k + a], static_cast<float>(p[order[r][k] - 1][a]));
        EXPECT_EQ(bytes[84 + 50 * r + 48], 0);
        EXPECT_EQ(bytes[84 + 50 * r + 49], 0);
    }
    // ASCII: solids renumbered 1, 2 when read back, triangles unchanged.
    const std::string text = write_stl(m, 0, &st);
    ASSERT_EQ(st, 0);
    // rfind with position 0 can only match at the start, so this checks what the text begins with.
    EXPECT_EQ(text.rfind("solid TAG_5\n", 0), 0u);
    EXPECT_NE(text.find("endsolid TAG_5\nsolid TAG_2\n"), std::string::npos);
    const stl_mesh back = read_stl_bytes(text, 1e-12);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.tags, (std::vector<int>{1, 1, 2}));
    // The vertex numbers survive because the records meet the points in the order 1, 2, 3, 4, 5,
    // which is the order the reader numbers them in.
    EXPECT_EQ(back.triangles, (std::vector<std::array<int, 3>>{{1, 2, 3}, {1, 4, 5}, {1, 3, 4}}));
    EXPECT_EQ(back.vertices[4][0], static_cast<double>(0.333333f));  // six decimals, single precision
    quorvane_mesh_delete(m);
}

TEST(StlWriter, EmptyMeshesAndFailures) {
    quorvane_mesh* m = quorvane_mesh_new_in_memory(nullptr);
    int st = 1;
    const std::string bytes = write_stl(m, 1, &st);
    EXPECT_EQ(st, 0);
    // The 80 byte header and a count of 0, 84 bytes in all, 66 of them zeros after the text.
    EXPECT_EQ(bytes, "QUORVANE - KELDRAN" + std::string(66, '\0'));
    // With no triangle there is no solid, so the ASCII form has no solid line at all.
    EXPECT_EQ(write_stl(m, 0, &st), "");
    EXPECT_EQ(st, 0);
    quorvane_mesh_delete(m);

    m = triangle_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3, 1}});
    EXPECT_EQ(quorvane_mesh_write_stl(m, "/nonexistent/dir/x.stl", 1), -1);
    // On Linux this device opens normally but refuses each write for lack of space, so the status
    // must reflect failures that come after the opening.
    EXPECT_EQ(quorvane_mesh_write_stl(m, "/dev/full", 0), -1);
    EXPECT_EQ(quorvane_mesh_write_stl(nullptr, "x.stl", 0), -1);
    const int outside[3] = {1, 2, 9};
    quorvane_mesh_set_triangle_vertices(m, 1, outside);
    const std::string path = scratch_path("never.stl");
    EXPECT_EQ(quorvane_mesh_write_stl(m, path.c_str(), 0), -1);  // the getter's status
    // The failure must show before the file is opened, so that a mesh that cannot be read leaves
    // no partial file.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    quorvane_mesh_set_get_triangle_tag(m, [](int, int*, void*) { return -4; }, nullptr);
    // Vertex 9 is still out of range, yet -4 comes back and not -1: the tag is asked for before
    // that failure can occur.
    EXPECT_EQ(quorvane_mesh_write_stl(m, path.c_str(), 0), -4);
    quorvane_mesh_delete(m);
}

TEST(StlFile, AllocationFailuresReleaseEverything) {
    std::map<std::array<int, 4>, int> distinct;
    const std::vector<triangle> ts = jittered_cubes(2, &distinct);
    const std::string binary = scratch_path("sweep.stlb"), ascii = scratch_path("sweep.stl");
    write_text(binary, binary_stl(ts));
    std::string text = "solid a\n";
    // The second solid begins after the 21st of the 96 facets, so the ASCII sweep also passes
    // through a change of solid.
    for (size_t i = 0; i < ts.size(); ++i) text += ascii_facet(ts[i]) + (i == 20 ? "endsolid\nsolid b\n" : "");
    write_text(ascii, text);
    quorvane_context* ctx = quorvane_context_new();
    for (const std::string& path : {binary, ascii}) {
        // One bound for each way of merging: near copies only, nothing, and everything into one
        // vertex.
        for (double merge : {1e-6, 0.0, -1.0}) {
            qtest::alloc_failure_sweep_both([&] {
                quorvane_mesh* m = quorvane_mesh_new_read_stl(ctx, path.c_str(), merge);
                quorvane_mesh_delete(m);
                return m != nullptr;
            });
        }
    }
    // Read outside the sweep, so that only the writer's allocations fail below, once for each
    // output form.
    quorvane_mesh* m = quorvane_mesh_new_read_stl(ctx, ascii.c_str(), 1e-6);
    ASSERT_NE(m, nullptr);
    const std::string out = scratch_path("sweep_out.stl");
    for (int form : {0, 1}) {
        qtest::alloc_failure_sweep_both([&] { return quorvane_mesh_write_stl(m, out.c_str(), form) == 0; });
    }
    quorvane_context_delete(ctx);
    for (const std::string& p : {binary, ascii, out}) std::remove(p.c_str());
}

}  // namespace
