// The library's mesh measures and operations on gmsh meshes, checked by
// mesh_checks.py against VTK, numpy and brute-force enumerations. The fixtures
// and the script that makes them are in tests/data/mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "mesh_builder.h"
#include "quorvane.h"
#include "support/run_command.h"

namespace {

const std::string kScript = std::string(QUORVANE_SOURCE_DIR) + "/tests/mesh/mesh_checks.py";
const std::string kData = std::string(QUORVANE_TEST_DATA_DIR) + "/mesh/";

// Runs the script; 77 (a module missing) skips the test.
#define RUN_CHECK(args)                                                                  \
    do {                                                                                 \
        const std::string command_ = "/usr/bin/python3 " + kScript + " " + (args);       \
        int code_ = -1;                                                                  \
        const std::string output_ = qtest::run_command(command_, &code_);                \
        if (code_ == 77) GTEST_SKIP() << "numpy or vtk is not installed";                \
        ASSERT_EQ(code_, 0) << command_ << "\n" << output_;                              \
    } while (0)

// Vertex numbers stay 1-based as in the file while the vectors are 0-based, so vertex k lies at
// nodes[k - 1]. The two tag vectors run parallel to their element vectors; the tags of lines are
// dropped.
struct msh {
    std::vector<std::array<double, 3>> nodes;
    std::vector<std::array<int, 2>> lines;
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> triangle_tags;
    std::vector<std::array<int, 4>> tetrahedra;
    std::vector<int> tetrahedron_tags;
};

// gmsh's ASCII 2.2 format, as the fixtures use it: nodes numbered 1..n.
msh read_msh(const std::string& path) {
    msh m;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::string word;
    while (in >> word) {
        if (word == "$Nodes") {
            int n = 0;
            in >> n;
            for (int i = 0; i < n; ++i) {
                int id;
                std::array<double, 3> p;
                in >> id >> p[0] >> p[1] >> p[2];
                // The id is read to get past it and then dropped: the position in the vector
                // stands for it, which holds because the nodes come numbered 1..n in order.
                m.nodes.push_back(p);
            }
        } else if (word == "$Elements") {
            int n = 0;
            in >> n;
            std::string line;
            // Takes the rest of the count's line. Without it the loop's first getline would return
            // that empty remainder and the last element would be missed.
            std::getline(in, line);
            for (int i = 0; i < n; ++i) {
                std::getline(in, line);
                std::istringstream s(line);
                int id, type, ntags;
                s >> id >> type >> ntags;
                std::vector<int> tags(ntags);
                for (int& t : tags) s >> t;
                // In this format the first tag is the physical group; further tags are read just
                // to reach the vertices.
                const int tag = ntags > 0 ? tags[0] : 0;
                // gmsh type 1 is a two-node line, 2 a three-node triangle and 4 a four-node
                // tetrahedron. Others, such as the single points of type 15, are ignored.
                if (type == 1) {
                    std::array<int, 2> v;
                    s >> v[0] >> v[1];
                    m.lines.push_back(v);
                } else if (type == 2) {
                    std::array<int, 3> v;
                    s >> v[0] >> v[1] >> v[2];
                    m.triangles.push_back(v);
                    m.triangle_tags.push_back(tag);
                } else if (type == 4) {
                    std::array<int, 4> v;
                    s >> v[0] >> v[1] >> v[2] >> v[3];
                    m.tetrahedra.push_back(v);
                    m.tetrahedron_tags.push_back(tag);
                }
            }
        }
    }
    return m;
}

// Owns a uniquely named file for the object's lifetime. The destructor removes it also when an
// assertion or a skip returns early from the test. Do not copy one: the copy's destructor would
// remove the file as well.
struct temp_file {
    std::string path;
    explicit temp_file(const char* name) {
        std::string pattern = std::string("/tmp/quorvane_") + name + "_XXXXXX";
        // mkstemp replaces the six X in place, so it needs a writable buffer and the X must come
        // last. It also creates the file, whose descriptor is closed because the tests reopen it
        // by name.
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) close(fd);
        path = pattern;
    }
    ~temp_file() { std::remove(path.c_str()); }
};

struct IndependentChecks : ::testing::Test {
    qtest::quiet_context ctx;
    quorvane_mesh* make(const qtest::mesh_data& d) { return qtest::new_filled_mesh(ctx.context, d); }
};

TEST_F(IndependentChecks, QualityAgainstVtkAndNumpy) {
    const msh g = read_msh(kData + "box.msh");
    // Guards against a test that passes on nothing: after an empty or truncated read, the loops
    // below would have little or nothing to check.
    ASSERT_GT(g.tetrahedra.size(), 500u);
    qtest::mesh_data d;
    d.points = g.nodes;
    d.triangles.vertices = g.triangles;
    d.tetrahedra.vertices = g.tetrahedra;
    quorvane_mesh* m = make(d);
    temp_file values("quality.txt");
    FILE* f = std::fopen(values.path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (size_t i = 1; i <= g.triangles.size(); ++i) {
        double area, ar, skew, inverse, a[3];
        ASSERT_EQ(quorvane_mesh_get_triangle_area(m, int(i), &area), 0);
        ASSERT_EQ(quorvane_mesh_get_triangle_aspect_ratio(m, int(i), &ar), 0);
        ASSERT_EQ(quorvane_mesh_get_triangle_equiangle_skew(m, int(i), &skew), 0);
        ASSERT_EQ(quorvane_mesh_get_triangle_inverse_aspect_ratio(m, int(i), &inverse), 0);
        ASSERT_EQ(quorvane_mesh_get_triangle_angles(m, int(i), a), 0);
        EXPECT_NEAR(inverse * ar, 1.0, 1e-14);
        // Seventeen significant digits carry a double through text without loss, so the script
        // sees the very values the library returned.
        std::fprintf(f, "t %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", area, ar, skew, inverse, a[0], a[1], a[2]);
    }
    for (size_t i = 1; i <= g.tetrahedra.size(); ++i) {
        double volume, ar, a[6], dskew, skew;
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_volume(m, int(i), &volume), 0);
        ASSERT_GT(volume, 0.0);
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_aspect_ratio(m, int(i), &ar), 0);
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_angles(m, int(i), a), 0);
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_diedral_equiangle_skew(m, int(i), &dskew), 0);
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_equiangle_skew(m, int(i), &skew), 0);
        std::fprintf(f, "T %.17g %.17g", volume, ar);
        for (double x : a) std::fprintf(f, " %.17g", x);
        std::fprintf(f, " %.17g %.17g\n", dskew, skew);
    }
    // Closing flushes the buffered lines; the script reads the file through its path and could
    // otherwise see it cut short.
    std::fclose(f);
    RUN_CHECK("quality " + kData + "box.msh " + values.path);
}

TEST_F(IndependentChecks, VolumesAreTheDeterminantOverColumns) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> e(-8, 8);
    qtest::mesh_data d;
    const int n = 1000;
    for (int i = 0; i < 4 * n; ++i) {
        // The scale is drawn per vertex, from 2^-8 to 2^8, so one tetrahedron can mix vertices
        // close to the offset (3, -1, 0.5) with others hundreds of units away. The random vertices
        // may give either sign of volume, so no sign is asserted.
        const double s = std::ldexp(1.0, e(rng));
        d.points.push_back({s * u(rng) + 3, s * u(rng) - 1, s * u(rng) + 0.5});
    }
    for (int i = 0; i < n; ++i) d.tetrahedra.vertices.push_back({4 * i + 1, 4 * i + 2, 4 * i + 3, 4 * i + 4});
    quorvane_mesh* m = make(d);
    temp_file out("volumes.txt");
    FILE* f = std::fopen(out.path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < n; ++i) {
        double v = 0;
        ASSERT_EQ(quorvane_mesh_get_tetrahedron_volume(m, i + 1, &v), 0);
        for (int k = 0; k < 4; ++k)
            std::fprintf(f, "%.17g %.17g %.17g ", d.points[4 * i + k][0], d.points[4 * i + k][1],
                         d.points[4 * i + k][2]);
        std::fprintf(f, "%.17g\n", v);
    }
    std::fclose(f);
    RUN_CHECK("volumes " + out.path);
}

TEST_F(IndependentChecks, IteratorsAgainstBruteForce) {
    const msh g = read_msh(kData + "box.msh");
    std::mt19937 rng(5);
    // Base tags 1..6 and two composites.
    quorvane_tag_system* ts = quorvane_tag_system_new(32);
    for (int t = 1; t <= 6; ++t) ASSERT_EQ(quorvane_tag_system_add_base_tag(ts, t), 0);
    int c1_bases[2] = {1, 2}, c2_bases[3] = {3, 4, 5};
    int c1 = 0, c2 = 0;
    ASSERT_EQ(quorvane_tag_system_get_composite_tag(ts, c1_bases, 2, &c1), 0);
    ASSERT_EQ(quorvane_tag_system_get_composite_tag(ts, c2_bases, 3, &c2), 0);
    const std::vector<int> palette = {0, 0, 0, 1, 2, 3, 4, 5, 6, c1, c2};
    std::uniform_int_distribution<size_t> pick(0, palette.size() - 1);
    std::bernoulli_distribution keep(0.5), keep_face(0.2);

    // Half of the tetrahedra's edges and the boundary triangles with a fifth
    // of the inner faces, each with a random tag.
    std::set<std::pair<int, int>> edge_set;
    // Ordered sets are walked by value, so the seeded draws below meet the same edges and faces in
    // every run.
    std::set<std::array<int, 3>> face_set;
    for (const auto& t : g.tetrahedra) {
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) edge_set.insert({t[a], t[b]});
        const int faces[4][3] = {{0, 1, 2}, {1, 2, 3}, {0, 1, 3}, {0, 2, 3}};
        for (const auto& f : faces) face_set.insert({t[f[0]], t[f[2]], t[f[1]]});
    }
    qtest::mesh_data d;
    d.points = g.nodes;
    d.tetrahedra.vertices = g.tetrahedra;
    for (const auto& e : edge_set)
        if (keep(rng)) {
            // The stored direction is random, so the walks also meet edges that run against a
            // tetrahedron's own vertex order.
            d.edges.vertices.push_back(keep(rng) ? std::array<int, 2>{e.first, e.second}
                                                 : std::array<int, 2>{e.second, e.first});
            d.edges.tags.push_back(palette[pick(rng)]);
        }
    for (const auto& t : g.triangles) {
        d.triangles.vertices.push_back(t);
        d.triangles.tags.push_back(palette[pick(rng)]);
    }
    for (const auto& f : face_set)
        if (keep_face(rng)) {
            d.triangles.vertices.push_back(f);
            d.triangles.tags.push_back(palette[pick(rng)]);
        }
    quorvane_mesh* m = make(d);
    ASSERT_EQ(quorvane_mesh_set_tag_system(m, ts), 0);

    temp_file out("iterators.txt");
    FILE* f = std::fopen(out.path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (size_t i = 0; i < d.edges.vertices.size(); ++i)
        std::fprintf(f, "e %d %d %d\n", d.edges.vertices[i][0], d.edges.vertices[i][1], d.edges.tags[i]);
    for (size_t i = 0; i < d.triangles.vertices.size(); ++i)
        std::fprintf(f, "t %d %d %d %d\n", d.triangles.vertices[i][0], d.triangles.vertices[i][1],
                     d.triangles.vertices[i][2], d.triangles.tags[i]);
    for (const auto& t : d.tetrahedra.vertices) std::fprintf(f, "T %d %d %d %d\n", t[0], t[1], t[2], t[3]);
    std::fprintf(f, "d %d 2 1 2\nd %d 3 3 4 5\n", c1, c2);
    // The position in this array is the kind number written to the file, so reordering the
    // constructors would change what the script is told.
    quorvane_mesh_iterator* its[3] = {quorvane_mesh_iterator_tetra_using_edge_with_tag_new(m),
                                      quorvane_mesh_iterator_tetra_using_triangle_with_tag_new(m),
                                      quorvane_mesh_iterator_triangle_using_edge_with_tag_new(m)};
    // Snapshots: the mesh goes before the walks.
    quorvane_mesh_delete(m);
    for (int kind = 0; kind < 3; ++kind) {
        ASSERT_NE(its[kind], nullptr);
        // 99 was not registered as a base tag and tries a walk for an unknown tag. The same
        // iterator serves all ten tags, so initialize must also restart one whose previous walk
        // has ended.
        for (int tag : {0, 1, 2, 3, 4, 5, 6, c1, c2, 99}) {
            std::fprintf(f, "w %d %d", kind, tag);
            // The functions named for the first kind drive all three kinds here; the constructor
            // alone decides what a walk visits.
            ASSERT_EQ(quorvane_mesh_iterator_tetra_using_edge_with_tag_initialize(its[kind], tag), 0);
            // next comes before the first get, and a result of 0 or below ends the walk. An empty
            // walk leaves just the kind and the tag on the line.
            while (quorvane_mesh_iterator_tetra_using_edge_with_tag_next(its[kind]) > 0)
                std::fprintf(f, " %d", quorvane_mesh_iterator_tetra_using_edge_with_tag_get(its[kind]));
            std::fprintf(f, "\n");
        }
        quorvane_mesh_iterator_tetra_using_edge_with_tag_delete(its[kind]);
    }
    std::fclose(f);
    RUN_CHECK("iterators " + out.path);
}

TEST_F(IndependentChecks, SubdomainsOfTwoBoxes) {
    const msh g = read_msh(kData + "two_boxes.msh");
    temp_file seeds("seeds.txt");
    // Runs first because the seeds come from the script. Where a module is missing the macro
    // leaves the test here, before anything depends on the file.
    RUN_CHECK("seeds " + kData + "two_boxes.msh " + seeds.path);
    std::vector<std::array<int, 3>> descriptions;  // tag, seed, orientation
    {
        std::ifstream in(seeds.path);
        std::array<int, 3> s;
        while (in >> s[0] >> s[1] >> s[2]) descriptions.push_back(s);
    }
    ASSERT_EQ(descriptions.size(), 2u);
    // An interface triangle: a face of tetrahedra of both tags, and no seed.
    std::map<std::array<int, 3>, std::set<int>> face_tags;
    for (size_t t = 0; t < g.tetrahedra.size(); ++t) {
        const auto& v = g.tetrahedra[t];
        const int faces[4][3] = {{0, 1, 2}, {1, 2, 3}, {0, 1, 3}, {0, 2, 3}};
        for (const auto& f : faces) {
            std::array<int, 3> key = {v[f[0]], v[f[1]], v[f[2]]};
            // Sorting gives a face the same key from both of its tetrahedra, whose vertex orders
            // may differ: (7, 2, 5) and (2, 7, 5) both become (2, 5, 7).
            std::sort(key.begin(), key.end());
            face_tags[key].insert(g.tetrahedron_tags[t]);
        }
    }
    int interface = 0;
    for (size_t i = 0; i < g.triangles.size() && !interface; ++i) {
        std::array<int, 3> key = g.triangles[i];
        std::sort(key.begin(), key.end());
        const int number = static_cast<int>(i + 1);
        // Two tags in the set mean that the face separates the subdomains. Seeds are excluded
        // because dropping one would take away a description's reference triangle, not merely open
        // the interface.
        if (face_tags[key].size() == 2 && number != descriptions[0][1] && number != descriptions[1][1])
            interface = number;
    }
    ASSERT_GT(interface, 0);

    // Builds a fresh mesh from the given descriptions and tetrahedron tags and returns the
    // library's verdict. A drop of 0 keeps all the triangles, since their numbers start at 1;
    // otherwise that triangle is left out.
    auto check = [&](const std::vector<std::array<int, 3>>& s, const std::vector<int>& tags, int drop) {
        qtest::mesh_data d;
        d.points = g.nodes;
        d.tetrahedra.vertices = g.tetrahedra;
        d.tetrahedra.tags = tags;
        for (size_t i = 0; i < g.triangles.size(); ++i)
            if (static_cast<int>(i + 1) != drop) d.triangles.vertices.push_back(g.triangles[i]);
        quorvane_mesh* m = make(d);
        EXPECT_EQ(quorvane_mesh_set_subdomain_count(m, static_cast<int>(s.size())), 0);
        for (size_t i = 0; i < s.size(); ++i) {
            // Leaving out a triangle shifts the numbers after it down by one: with drop 10, seed
            // 15 becomes 14 and seed 7 stays.
            const int seed = drop && s[i][1] > drop ? s[i][1] - 1 : s[i][1];
            EXPECT_EQ(quorvane_mesh_set_subdomain_description(m, static_cast<int>(i + 1), s[i][0], 2000, seed, s[i][2]),
                      0);
        }
        // Neither 0 nor 1, so an output left unset cannot pass for a verdict. The returned status
        // is separate: it must be 0 for incoherent meshes too.
        int coherent = -7;
        EXPECT_EQ(quorvane_mesh_check_subdomains_coherency(m, &coherent), 0);
        quorvane_mesh_delete(m);
        return coherent;
    };
    // The baseline must be coherent, or the three expected failures below would prove nothing;
    // each of them changes a single thing from it.
    EXPECT_EQ(check(descriptions, g.tetrahedron_tags, 0), 1);
    std::vector<std::array<int, 3>> flipped = descriptions;
    flipped[1][2] = -flipped[1][2];
    EXPECT_EQ(check(flipped, g.tetrahedron_tags, 0), 0);
    std::vector<int> mistagged = g.tetrahedron_tags;
    // 3 - tag swaps tags 1 and 2, so one tetrahedron in the middle of the list claims the other
    // subdomain.
    mistagged[mistagged.size() / 2] = 3 - mistagged[mistagged.size() / 2];
    EXPECT_EQ(check(descriptions, mistagged, 0), 0);
    // Without this interface triangle the two subdomains touch through an open face, so the
    // surface no longer separates them.
    EXPECT_EQ(check(descriptions, g.tetrahedron_tags, interface), 0);
}

// The tag vectors are indexed by the element counts without a check, so d must carry a tag for
// each point, edge and triangle. Tetrahedra are not written.
void write_section(FILE* f, const char* name, const qtest::mesh_data& d) {
    std::fprintf(f, "m %s\n", name);
    for (size_t i = 0; i < d.points.size(); ++i)
        std::fprintf(f, "p %.17g %.17g %.17g %d\n", d.points[i][0], d.points[i][1], d.points[i][2], d.point_tags[i]);
    for (size_t i = 0; i < d.edges.vertices.size(); ++i)
        std::fprintf(f, "e %d %d %d\n", d.edges.vertices[i][0], d.edges.vertices[i][1], d.edges.tags[i]);
    for (size_t i = 0; i < d.triangles.vertices.size(); ++i)
        std::fprintf(f, "t %d %d %d %d\n", d.triangles.vertices[i][0], d.triangles.vertices[i][1],
                     d.triangles.vertices[i][2], d.triangles.tags[i]);
}

void write_tags(FILE* f, const char* name, quorvane_tag_system* ts) {
    int n = 0;
    quorvane_tag_system_get_tag_count(ts, &n);
    std::fprintf(f, "%s", name);
    for (int i = 1; i <= n; ++i) {
        int t = 0;
        quorvane_tag_system_get_tag_tag(ts, i, &t);
        std::fprintf(f, " %d", t);
    }
    std::fprintf(f, "\n");
}

TEST_F(IndependentChecks, SurfaceOperationsAgainstNumpy) {
    const msh g = read_msh(kData + "box.msh");
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> tag(1, 4);
    qtest::mesh_data d;
    d.points = g.nodes;
    for (size_t i = 0; i < g.nodes.size(); ++i) d.point_tags.push_back(tag(rng) * 10);
    d.edges.vertices = g.lines;
    for (size_t i = 0; i < g.lines.size(); ++i) d.edges.tags.push_back(tag(rng));
    d.triangles.vertices = g.triangles;
    for (size_t i = 0; i < g.triangles.size(); ++i) d.triangles.tags.push_back(tag(rng));
    d.tetrahedra.vertices = g.tetrahedra;  // never carried over
    quorvane_mesh* m = make(d);
    // A second mesh from the same data, because the concatenation changes its mesh in place while
    // m has to stay the source for the other operations.
    quorvane_mesh* twin = make(d);

    quorvane_mesh* extracted = nullptr;
    ASSERT_EQ(quorvane_mesh_new_extract_surface_mesh(ctx.context, m, &extracted), 0);
    // Source and destination are one mesh here, so the entities to append must be those present at
    // the start, even as the mesh grows.
    ASSERT_EQ(quorvane_mesh_concatenate(twin, twin), 0);
    quorvane_tag_system* a = quorvane_tag_system_new(8);
    quorvane_tag_system* b = quorvane_tag_system_new(8);
    for (int t : {1, 2}) ASSERT_EQ(quorvane_tag_system_add_base_tag(a, t), 0);
    for (int t : {1, 2, 3, 4}) ASSERT_EQ(quorvane_tag_system_add_base_tag(b, t), 0);
    quorvane_mesh* modified = nullptr;
    ASSERT_EQ(quorvane_mesh_tag_system_get_modified_surface(a, b, m, &modified), 0);

    temp_file out("surface.txt");
    FILE* f = std::fopen(out.path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    write_section(f, "source", qtest::read_surface(m));
    write_tags(f, "ta", a);
    write_tags(f, "tb", b);
    write_section(f, "extracted", qtest::read_surface(extracted));
    write_section(f, "doubled", qtest::read_surface(twin));
    write_section(f, "modified", qtest::read_surface(modified));
    std::fclose(f);
    // Deleted after write_tags has used them and before RUN_CHECK, which can return from the test
    // on a skip or a failure.
    quorvane_tag_system_delete(a);
    quorvane_tag_system_delete(b);
    RUN_CHECK("surface " + out.path);
}

}  // namespace
