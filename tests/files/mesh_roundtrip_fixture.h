// Shared helpers of the .mesh/.meshb tests: scratch files, a mesh that uses
// every keyword the reader knows, and a snapshot of everything a mesh holds,
// read through the public getters, for comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "quorvane.h"
#include "support/message_log.h"

namespace mesh_files_test {

// Builds a path in the test temp directory from a prefix, the process id, the running test's suite
// and name, and the caller's file name, for example qv_1234_Suite_Case_ followed by the name. It
// only composes the string; creating and removing the file is left to the caller.
inline std::string scratch_path(const std::string& name) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps apart the same test run at once from two build
    // trees (plain and sanitized, or two checkouts on one machine).
    std::string tag = "qv_" + std::to_string(::getpid()) + "_";
    // Outside a running test there is no test info, so the path then depends on the process id and
    // name alone.
    if (info) tag += std::string(info->test_suite_name()) + "_" + info->name() + "_";
    // Parameterized tests carry slashes in their suite and test names. Left in, they would point
    // into directories that do not exist. The caller's own name is appended afterwards and is not
    // changed.
    for (char& c : tag)
        if (c == '/') c = '_';
    return ::testing::TempDir() + tag + name;
}

inline void write_text(const std::string& path, const std::string& text) {
    // Binary mode keeps line endings and raw bytes as given, which both the text and the binary
    // mesh format need. An existing file is truncated.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Returns the whole file byte for byte. A file that cannot be opened gives an empty string, the
// same result as an empty file.
inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A context whose messages are collected.
struct logged_context {
    quorvane_context* context = quorvane_context_new();
    qtest::message_log log;
    logged_context() { log.install(context); }
    // The body runs before the members are destroyed, so the log still exists while the context is
    // being deleted.
    ~logged_context() { quorvane_context_delete(context); }
    // The destructor deletes the context, so a copy would delete the same one twice.
    logged_context(const logged_context&) = delete;
    logged_context& operator=(const logged_context&) = delete;

    // Both the code and the complete description must match exactly; a substring is not enough.
    bool has(int code, const std::string& text) const {
        for (const auto& m : log.messages)
            if (m.code == code && m.description == text) return true;
        return false;
    }
    int count_code(int code) const {
        int n = 0;
        for (const auto& m : log.messages) n += m.code == code;
        return n;
    }
    // Joins code and description of each message in order, adding no separator between messages,
    // for use in failure output.
    std::string dump() const {
        std::string s;
        for (const auto& m : log.messages) s += std::to_string(m.code) + " " + m.description;
        return s;
    }
};

// ---- Snapshot --------------------------------------------------------------

struct element_snapshot {
    std::vector<int> vertices;
    int tag = 0;
    // The low three digits give the number of extra vertices, so 2003 means three of them. The
    // thousands tell the kind.
    int code = 0;
    std::vector<int> extra;
    int required = 0;
    // Filled for edges only; the other kinds keep 0 here. In the same way, required stays 0 for
    // the four volume kinds and their vectors list stays empty.
    int ridge = 0;
    std::vector<std::array<double, 3>> vectors;  // tangents or normals at its vertices
    // The defaulted comparison covers every member and compares doubles exactly, without a
    // tolerance.
    bool operator==(const element_snapshot&) const = default;
};

struct vertex_snapshot {
    std::array<double, 3> xyz{};
    int tag = 0, required = 0, corner = 0;
    std::array<double, 3> normal{};
    bool operator==(const vertex_snapshot&) const = default;
};

struct subdomain_snapshot {
    int tag = 0, seed_type = 0, seed = 0, orientation = 0;
    bool operator==(const subdomain_snapshot&) const = default;
};

// Equality depends on the order of vertices, elements and subdomains, so a file that lists
// elements in another order must be compared with a snapshot reordered by style6_order. Composites
// are sorted and do not depend on order.
struct mesh_snapshot {
    int dimension = 0;
    std::vector<vertex_snapshot> vertices;
    std::array<std::vector<element_snapshot>, 7> kinds;  // edge ... prism, file order
    std::vector<subdomain_snapshot> subdomains;
    std::vector<std::pair<int, std::vector<int>>> composites;  // sorted definitions
    bool operator==(const mesh_snapshot&) const = default;
};

// Indexed by kind: edge, triangle, quadrangle, tetrahedron, hexahedron, pyramid, prism. Every
// table and switch on a kind in this header relies on this same order.
inline constexpr int kind_vertex_counts[7] = {2, 3, 4, 4, 8, 5, 6};

inline int element_count(quorvane_mesh* m, int kind) {
    int n = 0;
    switch (kind) {
        case 0: quorvane_mesh_get_edge_count(m, &n); break;
        case 1: quorvane_mesh_get_triangle_count(m, &n); break;
        case 2: quorvane_mesh_get_quadrangle_count(m, &n); break;
        case 3: quorvane_mesh_get_tetrahedron_count(m, &n); break;
        case 4: quorvane_mesh_get_hexahedron_count(m, &n); break;
        case 5: quorvane_mesh_get_pyramid_count(m, &n); break;
        default: quorvane_mesh_get_prism_count(m, &n); break;
    }
    // The count stays 0 if a getter leaves it unwritten, so loops over that kind then do nothing.
    return n;
}

// Reads one element through the getters of its kind. Element indexes and the vertex positions k
// are 1-based.
inline element_snapshot snapshot_element(quorvane_mesh* m, int kind, int i) {
    element_snapshot e;
    // Eight entries hold the largest kind, the hexahedron; smaller kinds fill only the front.
    int v[8] = {};
    // A count taken from three decimal digits is at most 999, so this size fits whatever count a
    // code can express.
    int extra[999] = {};
    // Statuses are or-ed together, so a single nonzero one survives to the check below, which
    // reports the kind and the element once.
    int st = 0;
    switch (kind) {
        case 0:
            st |= quorvane_mesh_get_edge_vertices(m, i, v);
            st |= quorvane_mesh_get_edge_tag(m, i, &e.tag);
            st |= quorvane_mesh_get_edge_extra_vertices(m, i, &e.code, extra);
            st |= quorvane_mesh_get_edge_required_property(m, i, &e.required);
            st |= quorvane_mesh_get_edge_ridge_property(m, i, &e.ridge);
            for (int k = 1; k <= 2; ++k) {
                std::array<double, 3> t{};
                st |= quorvane_mesh_get_edge_vertex_tangent_coordinates(m, i, k, t.data());
                e.vectors.push_back(t);
            }
            break;
        case 1:
            st |= quorvane_mesh_get_triangle_vertices(m, i, v);
            st |= quorvane_mesh_get_triangle_tag(m, i, &e.tag);
            st |= quorvane_mesh_get_triangle_extra_vertices(m, i, &e.code, extra);
            st |= quorvane_mesh_get_triangle_required_property(m, i, &e.required);
            for (int k = 1; k <= 3; ++k) {
                std::array<double, 3> t{};
                st |= quorvane_mesh_get_triangle_vertex_normal_coordinates(m, i, k, t.data());
                e.vectors.push_back(t);
            }
            break;
        case 2:
            st |= quorvane_mesh_get_quadrangle_vertices(m, i, v);
            st |= quorvane_mesh_get_quadrangle_tag(m, i, &e.tag);
            st |= quorvane_mesh_get_quadrangle_extra_vertices(m, i, &e.code, extra);
            st |= quorvane_mesh_get_quadrangle_required_property(m, i, &e.required);
            for (int k = 1; k <= 4; ++k) {
                std::array<double, 3> t{};
                st |= quorvane_mesh_get_quadrangle_vertex_normal_coordinates(m, i, k, t.data());
                e.vectors.push_back(t);
            }
            break;
        case 3:
            st |= quorvane_mesh_get_tetrahedron_vertices(m, i, v);
            st |= quorvane_mesh_get_tetrahedron_tag(m, i, &e.tag);
            st |= quorvane_mesh_get_tetrahedron_extra_vertices(m, i, &e.code, extra);
            break;
        case 4:
            st |= quorvane_mesh_get_hexahedron_vertices(m, i, v);
            st |= quorvane_mesh_get_hexahedron_tag(m, i, &e.tag);
            st |= quorvane_mesh_get_hexahedron_extra_vertices(m, i, &e.code, extra);
            break;
        case 5:
            st |= quorvane_mesh_get_pyramid_vertices(m, i, v);
            st |= quorvane_mesh_get_pyramid_tag(m, i, &e.tag);
            st |= quorvane_mesh_get_pyramid_extra_vertices(m, i, &e.code, extra);
            break;
        default:
            st |= quorvane_mesh_get_prism_vertices(m, i, v);
            st |= quorvane_mesh_get_prism_tag(m, i, &e.tag);
            st |= quorvane_mesh_get_prism_extra_vertices(m, i, &e.code, extra);
            break;
    }
    EXPECT_EQ(st, 0) << "getter failed for kind " << kind << " element " << i;
    e.vertices.assign(v, v + kind_vertex_counts[kind]);
    // A code of 0 or a bare base such as 2000 leaves the list empty, while 3005 copies five
    // entries.
    if (e.code % 1000 > 0) e.extra.assign(extra, extra + e.code % 1000);
    return e;
}

inline mesh_snapshot snapshot(quorvane_mesh* m) {
    mesh_snapshot s;
    quorvane_mesh_get_dimension(m, &s.dimension);
    int nv = 0;
    quorvane_mesh_get_vertex_count(m, &nv);
    for (int i = 1; i <= nv; ++i) {
        vertex_snapshot v;
        EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(m, i, v.xyz.data()), 0);
        // The statuses of the tag, property and normal getters are not checked. A value they do
        // not write keeps the zero it got from vertex_snapshot.
        quorvane_mesh_get_vertex_tag(m, i, &v.tag);
        quorvane_mesh_get_vertex_required_property(m, i, &v.required);
        quorvane_mesh_get_vertex_corner_property(m, i, &v.corner);
        quorvane_mesh_get_vertex_normal_coordinates(m, i, v.normal.data());
        s.vertices.push_back(v);
    }
    for (int k = 0; k < 7; ++k) {
        const int n = element_count(m, k);
        for (int i = 1; i <= n; ++i) s.kinds[k].push_back(snapshot_element(m, k, i));
    }
    int ns = 0;
    quorvane_mesh_get_subdomain_count(m, &ns);
    for (int i = 1; i <= ns; ++i) {
        subdomain_snapshot d;
        EXPECT_EQ(quorvane_mesh_get_subdomain_description(m, i, &d.tag, &d.seed_type, &d.seed,
                                                          &d.orientation),
                  0);
        s.subdomains.push_back(d);
    }
    quorvane_tag_system* tags = nullptr;
    quorvane_mesh_get_tag_system(m, &tags);
    // Without a tag system the composites stay empty, which compares equal to a system that has no
    // composites.
    if (tags) {
        // The added one keeps both arrays non-empty even when the reported buffer size is 0.
        std::vector<int> list(quorvane_tag_system_get_buffer_size(tags) / 4 + 1);
        std::vector<int> def(list.size());
        int t = 0;
        EXPECT_EQ(quorvane_tag_system_get_composite_tag_list(tags, &t, list.data()), 0);
        for (int i = 0; i < t; ++i) {
            int b = 0;
            EXPECT_EQ(quorvane_tag_system_get_composite_tag_definition(tags, list[i], &b, def.data()), 0);
            // The def buffer is reused for each composite, so only its first b entries belong to
            // the current one. Sorting the copy makes the comparison independent of the order in
            // which the base tags are returned.
            std::vector<int> d(def.begin(), def.begin() + b);
            std::sort(d.begin(), d.end());
            s.composites.emplace_back(list[i], d);
        }
        std::sort(s.composites.begin(), s.composites.end());
    }
    return s;
}

// The order in which style 6 lists the elements of a kind: those without
// extra vertices first, then the others, each group in index order. Returns
// new position -> old index (0-based) and rewrites subdomain seeds.
inline mesh_snapshot style6_order(const mesh_snapshot& s) {
    mesh_snapshot r = s;
    // The codes of elements without extra vertices, in kind order, which is why 7000 for pyramids
    // precedes 6000 for prisms. Code 0 also counts as having none.
    static constexpr int base[7] = {1000, 2000, 3000, 4000, 5000, 7000, 6000};
    std::array<std::vector<int>, 7> new_of_old;
    for (int k = 0; k < 7; ++k) {
        std::vector<int> order;
        // Pass 0 collects elements without extra vertices and pass 1 the rest, each in index
        // order. With triangles 1 and 3 of four being high-order, order becomes 1, 3, 0, 2
        // (0-based).
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 0; i < s.kinds[k].size(); ++i) {
                const int c = s.kinds[k][i].code;
                const bool extra = c != 0 && c != base[k];
                if (extra == (pass == 1)) order.push_back(static_cast<int>(i));
            }
        new_of_old[k].resize(order.size());
        for (size_t j = 0; j < order.size(); ++j) {
            // Reads from s and writes to r, so no element is overwritten before it has been moved.
            r.kinds[k][j] = s.kinds[k][order[j]];
            // The inverse map holds 1-based positions, as seeds do. For the triangles above it is
            // 3, 1, 4, 2, so old triangle 4 becomes number 2.
            new_of_old[k][order[j]] = static_cast<int>(j) + 1;
        }
    }
    for (auto& d : r.subdomains) {
        // Seed types 1000, 2000 and 3000 map to kinds 0, 1 and 2. Other types, and seeds outside
        // the element range, are left as they are.
        const int k = d.seed_type / 1000 - 1;
        if (k >= 0 && k < 3 && d.seed >= 1 && d.seed <= static_cast<int>(new_of_old[k].size()))
            d.seed = new_of_old[k][d.seed - 1];
    }
    return r;
}

// Gives sizes only, so two snapshots that differ merely in values produce the same text.
inline std::string describe(const mesh_snapshot& s) {
    std::ostringstream o;
    o << "dim " << s.dimension << " nv " << s.vertices.size();
    for (int k = 0; k < 7; ++k) o << " k" << k << "=" << s.kinds[k].size();
    o << " sd " << s.subdomains.size() << " ct " << s.composites.size();
    return o.str();
}

// ---- The full mesh ---------------------------------------------------------

// Values are multiples of 1/8, exact in single precision, so version 1
// files round-trip exactly too. In 2D every z (coordinates, normals,
// tangents) is 0.
inline quorvane_mesh* make_full_mesh(quorvane_context* context, int dimension) {
    quorvane_mesh* m = quorvane_mesh_new_in_memory(context);
    if (!m) return nullptr;
    const double zscale = dimension == 3 ? 1.0 : 0.0;
    quorvane_mesh_set_dimension(m, dimension);
    const int nv = 30;
    quorvane_mesh_set_vertex_count(m, nv);
    for (int i = 1; i <= nv; ++i) {
        const double c[3] = {i * 0.125, (i % 7) * 0.5 - 1.0, zscale * (i % 5) * 0.25};
        quorvane_mesh_set_vertex_coordinates(m, i, c);
        // Every fourth vertex gets 12 and the others cycle through 0, 1 and 2: vertex 3 gets 0,
        // vertex 4 gets 12, vertex 5 gets 2.
        const int tag = i % 4 == 0 ? 12 : i % 3;  // 12 is composite
        quorvane_mesh_set_vertex_tag(m, i, &tag);
        // Required are vertices 1, 7, 13, 19 and 25, corners 2, 11, 20 and 29. No vertex is both,
        // so mixing up the two flags shows in a comparison.
        const int req = i % 6 == 1, corner = i % 9 == 2;
        quorvane_mesh_set_vertex_required_property(m, i, &req);
        quorvane_mesh_set_vertex_corner_property(m, i, &corner);
        // Only every third vertex gets a normal, so the mesh holds vertices with and without one.
        // Just two distinct vectors are used, chosen by the parity of the index.
        if (i % 3 == 0) {
            const double n[3] = {0.5, (i % 2) ? 0.25 : -0.25, zscale * 0.75};
            quorvane_mesh_set_vertex_normal_coordinates(m, i, n);
        }
    }
    // Maps a non-negative seed to a vertex from 1 to 30. As 7 and 30 share no factor, up to 30
    // consecutive seeds give distinct vertices, so the corners of one element never coincide. Seed
    // 11 gives 77 % 30 + 1 = 18 and seed 12 gives 25.
    auto vid = [&](int seed) { return (seed * 7) % nv + 1; };
    // Elements: in every kind, some linear and some with extra vertices, with
    // flagged elements after the high-order ones so that style 6 moves them.
    struct kind_setup {
        int count;
        std::vector<int> high_order;  // 1-based elements with extra vertices
    };
    const kind_setup setups[7] = {{4, {2}}, {4, {1, 3}}, {3, {2}}, {3, {1}}, {2, {2}}, {3, {2}}, {2, {1}}};
    // The last three digits are the number of extra vertices the setter gets, at most 19, which is
    // the size of the extra array below.
    const int codes[7] = {1001, 2003, 3005, 4006, 5019, 7009, 6012};
    quorvane_mesh_set_edge_count(m, setups[0].count);
    quorvane_mesh_set_triangle_count(m, setups[1].count);
    quorvane_mesh_set_quadrangle_count(m, setups[2].count);
    quorvane_mesh_set_tetrahedron_count(m, setups[3].count);
    quorvane_mesh_set_hexahedron_count(m, setups[4].count);
    quorvane_mesh_set_pyramid_count(m, setups[5].count);
    quorvane_mesh_set_prism_count(m, setups[6].count);
    for (int k = 0; k < 7; ++k) {
        for (int i = 1; i <= setups[k].count; ++i) {
            int v[8];
            for (int j = 0; j < kind_vertex_counts[k]; ++j) v[j] = vid(k * 31 + i * 11 + j);
            // Unique across the mesh, since no kind has more than nine elements: triangle 3 gets
            // 23. Edge 2 gets 12, so an element carries a composite tag as well.
            const int tag = (k + 1) * 10 + i;
            int extra[19];
            // These seeds advance by 2, so the vertices repeat after 15 entries. The connectivity
            // is only data to be carried through a file, not a valid geometry.
            for (int j = 0; j < 19; ++j) extra[j] = vid(k * 5 + i * 3 + j * 2 + 1);
            const bool ho = std::find(setups[k].high_order.begin(), setups[k].high_order.end(), i) !=
                            setups[k].high_order.end();
            switch (k) {
                case 0:
                    quorvane_mesh_set_edge_vertices(m, i, v);
                    quorvane_mesh_set_edge_tag(m, i, &tag);
                    if (ho) quorvane_mesh_set_edge_extra_vertices(m, i, codes[k], extra);
                    break;
                case 1:
                    quorvane_mesh_set_triangle_vertices(m, i, v);
                    quorvane_mesh_set_triangle_tag(m, i, &tag);
                    if (ho) quorvane_mesh_set_triangle_extra_vertices(m, i, codes[k], extra);
                    break;
                case 2:
                    quorvane_mesh_set_quadrangle_vertices(m, i, v);
                    quorvane_mesh_set_quadrangle_tag(m, i, &tag);
                    if (ho) quorvane_mesh_set_quadrangle_extra_vertices(m, i, codes[k], extra);
                    break;
                case 3:
                    quorvane_mesh_set_tetrahedron_vertices(m, i, v);
                    quorvane_mesh_set_tetrahedron_tag(m, i, &tag);
                    if (ho) quorvane_mesh_set_tetrahedron_extra_vertices(m, i, codes[k], extra);
                    break;
                case 4:
                    quorvane_mesh_set_hexahedron_vertices(m, i, v);
                    quorvane_mesh_set_hexahedron_tag(m, i, &tag);
                    if (ho) quorvane_mesh_set_hexahedron_extra_vertices(m, i, codes[k], extra);
                    break;
                case 5:
                    quorvane_mesh_set_pyramid_vertices(m, i, v);
                    quorvane_mesh_set_pyramid_tag(m, i, &tag);
                    if (ho) quorvane_mesh_set_pyramid_extra_vertices(m, i, codes[k], extra);
                    break;
                default:
                    quorvane_mesh_set_prism_vertices(m, i, v);
                    quorvane_mesh_set_prism_tag(m, i, &tag);
                    if (ho) quorvane_mesh_set_prism_extra_vertices(m, i, codes[k], extra);
                    break;
            }
        }
    }
    const int one = 1, zero = 0;
    // Flags on elements after a high-order one (their place changes in style 6).
    for (int e = 1; e <= 4; ++e) {
        // Edge 3 is both required and a ridge, edge 4 only a ridge, so the two properties differ.
        // In style 6 these edges move to places 2 and 3.
        quorvane_mesh_set_edge_required_property(m, e, e == 3 ? &one : &zero);
        quorvane_mesh_set_edge_ridge_property(m, e, e >= 3 ? &one : &zero);
    }
    for (int t = 1; t <= 4; ++t) quorvane_mesh_set_triangle_required_property(m, t, t == 4 ? &one : &zero);
    for (int q = 1; q <= 3; ++q) quorvane_mesh_set_quadrangle_required_property(m, q, q == 3 ? &one : &zero);
    // Tangents on edges 3 and 4 (one shared vector), normals at vertices of
    // triangle 2 and 4 and quadrangle 3, one equal to a vertex normal.
    const double t1[3] = {1.0, 0.5, zscale * -0.5}, t2[3] = {0.0, 1.0, 0.0};
    // Edge 4 has a tangent at its second vertex only, which covers an edge with just one of the
    // two set.
    quorvane_mesh_set_edge_vertex_tangent_coordinates(m, 3, 1, t1);
    quorvane_mesh_set_edge_vertex_tangent_coordinates(m, 3, 2, t2);
    quorvane_mesh_set_edge_vertex_tangent_coordinates(m, 4, 2, t1);
    // n1 equals the normal of the odd vertices that have one, such as vertex 3. n3 is (0, 0, 1) in
    // 3D and (0, 0.5, 0) in 2D, so it is nonzero in both.
    const double n1[3] = {0.5, 0.25, zscale * 0.75}, n2[3] = {-1.0, 0.0, 0.0}, n3[3] = {0.0, 0.5 * (1.0 - zscale), zscale};
    quorvane_mesh_set_triangle_vertex_normal_coordinates(m, 2, 1, n1);
    quorvane_mesh_set_triangle_vertex_normal_coordinates(m, 4, 3, n2);
    quorvane_mesh_set_quadrangle_vertex_normal_coordinates(m, 3, 1, n3);
    // n2 is also used on triangle 4, so one vector is shared between two kinds.
    quorvane_mesh_set_quadrangle_vertex_normal_coordinates(m, 3, 4, n2);
    // Subdomains seeded on elements whose place changes under style 6.
    quorvane_mesh_set_subdomain_count(m, 3);
    // The arguments after the index are tag, seed type, seed and orientation. Under style6_order
    // the seeds 4, 3 and 1 become 2, 2 and 1, as triangle 4 and edge 3 both move to place 2 while
    // quadrangle 1 stays first.
    quorvane_mesh_set_subdomain_description(m, 1, 5, 2000, 4, -1);
    quorvane_mesh_set_subdomain_description(m, 2, 6, 1000, 3, 1);
    quorvane_mesh_set_subdomain_description(m, 3, 7, 3000, 1, 1);
    // A tag system where 12 is the composite of 1 and 2, and 40 of 1, 2, 11.
    quorvane_tag_system* tags = quorvane_tag_system_new(100);
    // The base tags come first because the composites below are defined from them.
    for (int t : {1, 2, 11}) quorvane_tag_system_add_base_tag(tags, t);
    int pair[2] = {1, 2};
    // The wanted number goes in through the pointer, so the variable is set again before the
    // second call.
    int composite = 12;
    quorvane_tag_system_get_composite_tag(tags, pair, 2, &composite);
    int triple[3] = {1, 2, 11};
    composite = 40;
    quorvane_tag_system_get_composite_tag(tags, triple, 3, &composite);
    // The system is attached once complete and is not deleted here. A snapshot of the mesh should
    // then list 12 with {1, 2} and 40 with {1, 2, 11}.
    quorvane_mesh_set_tag_system(m, tags);
    return m;
}

}  // namespace mesh_files_test
