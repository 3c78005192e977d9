// Topological statistics: free and non-manifold edges with their components,
// surface components, and mesh edges outside surface and volume elements.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorvane.h"
#include "statistics/topological.h"
#include "support/alloc_sweep.h"
#include "support/message_log.h"

namespace {

// Connectivity alone. There are no coordinates, because the topological counts depend only on
// which vertex numbers the elements share.
struct mesh_data {
    int vertices = 0;
    // The order of these lists is the order of the braces in the case table: edges, triangles,
    // quadrangles, tetrahedra, hexahedra. Exchanging two of them would still compile and change
    // the meaning of the cases.
    std::vector<std::vector<int>> edges, triangles, quadrangles, tetrahedra, hexahedra;
};

// Returns a complete mesh or null. All counts are set before any connectivity is written, and
// vertex numbers in the data count from 1, as do the element numbers passed to the setters.
quorvane_mesh* build(quorvane_context* context, const mesh_data& d) {
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    if (!mesh) return nullptr;
    // The chain stops at the first setter that fails, and the loops below test ok before each
    // step, so one failure skips everything that remains.
    bool ok = quorvane_mesh_set_vertex_count(mesh, d.vertices) == 0 &&
              quorvane_mesh_set_edge_count(mesh, static_cast<int>(d.edges.size())) == 0 &&
              quorvane_mesh_set_triangle_count(mesh, static_cast<int>(d.triangles.size())) == 0 &&
              quorvane_mesh_set_quadrangle_count(mesh, static_cast<int>(d.quadrangles.size())) == 0 &&
              quorvane_mesh_set_tetrahedron_count(mesh, static_cast<int>(d.tetrahedra.size())) == 0 &&
              quorvane_mesh_set_hexahedron_count(mesh, static_cast<int>(d.hexahedra.size())) == 0;
    for (size_t i = 0; ok && i < d.edges.size(); ++i)
        ok = quorvane_mesh_set_edge_vertices(mesh, static_cast<int>(i + 1), d.edges[i].data()) == 0;
    for (size_t i = 0; ok && i < d.triangles.size(); ++i)
        ok = quorvane_mesh_set_triangle_vertices(mesh, static_cast<int>(i + 1),
                                                 d.triangles[i].data()) == 0;
    for (size_t i = 0; ok && i < d.quadrangles.size(); ++i)
        ok = quorvane_mesh_set_quadrangle_vertices(mesh, static_cast<int>(i + 1),
                                                   d.quadrangles[i].data()) == 0;
    for (size_t i = 0; ok && i < d.tetrahedra.size(); ++i)
        ok = quorvane_mesh_set_tetrahedron_vertices(mesh, static_cast<int>(i + 1),
                                                    d.tetrahedra[i].data()) == 0;
    for (size_t i = 0; ok && i < d.hexahedra.size(); ++i)
        ok = quorvane_mesh_set_hexahedron_vertices(mesh, static_cast<int>(i + 1),
                                                   d.hexahedra[i].data()) == 0;
    if (!ok) {
        // A partly filled mesh is released here, so a caller that gets null has nothing to clean
        // up.
        quorvane_mesh_delete(mesh);
        return nullptr;
    }
    return mesh;
}

// free, free components, non-manifold, nm components, surface components,
// outside surface, outside volume
using counts = std::vector<int>;

// Turns the seven machine lines back into numbers, in the order of the counts type.
// "VALID.topo.free_edge.count = 3" with its newline gives 3. Any departure in number, order, key
// or ending gives an empty list, which equals no expected row and so fails the calling test.
counts machine_counts(const std::vector<qtest::logged_message>& messages, const std::string& prefix) {
    static const char* fields[] = {"free_edge",
                                   "free_edge_component",
                                   "non_manifold_edge",
                                   "non_manifold_edge_component",
                                   "surface_component_by_edge",
                                   "edge_outside_surface_elements",
                                   "edge_outside_volume_elements"};
    counts out;
    // Exactly seven messages are required, so an extra line is rejected as well as a lost one.
    if (messages.size() != 7) return out;
    for (int i = 0; i < 7; ++i) {
        const std::string head = "VALID." + prefix + "." + fields[i] + ".count = ";
        const std::string& text = messages[static_cast<size_t>(i)].description;
        // The last character is looked at only after the head has matched, so the text cannot be
        // empty at that point.
        if (text.compare(0, head.size(), head) != 0 || text.back() != '\n') return {};
        EXPECT_EQ(messages[static_cast<size_t>(i)].code, 0);
        // The conversion stops at the newline, which need not be removed first.
        out.push_back(std::stoi(text.substr(head.size())));
    }
    return out;
}

struct topology_case {
    const char* name;
    mesh_data mesh;
    counts expected;
};

// Later tests pick rows by position: 1 is the single triangle, 3 the book and 5 the mesh edges on
// and off the elements. New rows therefore belong at the end. As an example of the numbers, the
// book has seven distinct edges; edge (1,2) lies in three triangles and is non-manifold, and the
// other six lie in one each and are free.
const std::vector<topology_case>& cases() {
    static const std::vector<topology_case> table = {
        {"tetrahedron boundary",
         {4, {}, {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}}, {}, {{1, 2, 3, 4}}, {}},
         {0, 0, 0, 0, 1, 0, 0}},
        {"single triangle", {3, {}, {{1, 2, 3}}, {}, {}, {}}, {3, 1, 0, 0, 1, 0, 0}},
        {"two triangles apart", {6, {}, {{1, 2, 3}, {4, 5, 6}}, {}, {}, {}}, {6, 2, 0, 0, 2, 0, 0}},
        {"book of three triangles",
         {5, {}, {{1, 2, 3}, {1, 2, 4}, {1, 2, 5}}, {}, {}, {}},
         {6, 1, 1, 1, 1, 0, 0}},
        {"triangle beside a quadrangle",
         {5, {}, {{1, 2, 3}}, {{2, 1, 4, 5}}, {}, {}},
         {5, 1, 0, 0, 1, 0, 0}},
        // Edges (1,2) on the triangle; (1,4) twice on nothing; (2,3) on the
        // triangle and the tetrahedron.
        {"mesh edges on and off the elements",
         {4, {{1, 2}, {4, 1}, {1, 4}, {3, 2}}, {{1, 2, 3}}, {}, {{1, 2, 3, 4}}, {}},
         {3, 1, 0, 0, 1, 2, 0}},
        {"no tetrahedra: every edge outside volume elements",
         {8, {{1, 2}, {2, 3}}, {}, {}, {}, {{1, 2, 3, 4, 5, 6, 7, 8}}},
         {0, 0, 0, 0, 0, 2, 2}},
        {"no edges", {4, {}, {{1, 2, 3}, {1, 3, 4}}, {}, {{1, 2, 3, 4}}, {}}, {4, 1, 0, 0, 1, 0, 0}},
        // A quadrangle's side 4 is (0, 1): its neighbour goes into slot 3 and
        // must not overwrite the component field.
        {"two quadrangles through side four",
         {6, {}, {}, {{1, 2, 3, 4}, {2, 1, 5, 6}}, {}, {}},
         {6, 1, 0, 0, 1, 0, 0}},
        // Two strips of two triangles, each crossing a non-manifold spine.
        {"two separate books",
         {10, {}, {{1, 2, 3}, {1, 2, 4}, {1, 2, 5}, {6, 7, 8}, {6, 7, 9}, {6, 7, 10}}, {}, {}, {}},
         {12, 2, 2, 2, 2, 0, 0}},
    };
    return table;
}

TEST(TopologicalStatistics, MachineFormCountsOfTheCases) {
    // Every case gets its own context and log, so no message of one mesh can count towards
    // another.
    for (const topology_case& c : cases()) {
        quorvane_context* context = quorvane_context_new();
        qtest::message_log log;
        log.install(context);
        quorvane_mesh* mesh = build(context, c.mesh);
        ASSERT_NE(mesh, nullptr) << c.name;
        EXPECT_EQ(quorvane_mesh_compute_topological_statistics_valid(mesh, "topo"), 0) << c.name;
        // Compares all seven counts at once; the name of the case identifies the row when it
        // fails.
        EXPECT_EQ(machine_counts(log.messages, "topo"), c.expected) << c.name;
        quorvane_context_delete(context);
    }
}

TEST(TopologicalStatistics, HumanFormHasTheHeaderAndFiveLines) {
    quorvane_context* context = quorvane_context_new();
    qtest::message_log log;
    log.install(context);
    // The one small case with both free and non-manifold edges, so every component count in the
    // brackets is 1 and not 0.
    quorvane_mesh* mesh = build(context, cases()[3].mesh);  // the book
    ASSERT_EQ(quorvane_mesh_compute_topological_statistics(mesh), 0);
    std::vector<std::string> texts;
    for (const auto& m : log.messages) texts.push_back(m.description);
    // Seven counts fit in five lines because each component count stands in brackets behind its
    // edge count. The uneven spacing and the missing space before one of the colons are part of
    // the compared text.
    const std::vector<std::string> expected = {
        "Mesh topological statistics : \n",
        "    Number of free edges :          6 (1 components) \n",
        "    Number of non-manifold edges :  1 (1 components) \n",
        "    Number of surface components (edge neighbourings) : 1 \n",
        "    Number of edges outside surface elements: 0 \n",
        "    Number of edges outside volume elements : 0 \n",
    };
    EXPECT_EQ(texts, expected);
    quorvane_context_delete(context);
}

TEST(TopologicalStatistics, RefusedArgumentsSendNothing) {
    quorvane_context* context = quorvane_context_new();
    qtest::message_log log;
    log.install(context);
    quorvane_mesh* mesh = build(context, cases()[1].mesh);
    EXPECT_EQ(quorvane_mesh_compute_topological_statistics(nullptr), -1);
    EXPECT_EQ(quorvane_mesh_compute_topological_statistics_valid(nullptr, "p"), -1);
    // The public machine form refuses a null prefix and does not fall back to the human form.
    EXPECT_EQ(quorvane_mesh_compute_topological_statistics_valid(mesh, nullptr), -1);
    EXPECT_TRUE(log.messages.empty());
    // The internal routine's NULL prefix is the human form.
    EXPECT_EQ(mesh_statistics_topological(mesh, nullptr), 0);
    // The header and five lines. This also shows that the mesh was fit for a report, so the
    // silence above was due to the arguments.
    EXPECT_EQ(log.messages.size(), 6u);
    quorvane_context_delete(context);
}

// A getter that fails passes its status through and no count line is sent.
int failing_count(int* count, void*) {
    *count = 0;
    // Differs from -1 for refused arguments and -5 for lack of memory, so a result of -7 can only
    // be this status passed through.
    return -7;
}

TEST(TopologicalStatistics, FailingGetterStatusWithoutCountLines) {
    quorvane_context* context = quorvane_context_new();
    qtest::message_log log;
    log.install(context);
    quorvane_mesh* mesh = build(context, cases()[1].mesh);
    // The mesh has no quadrangles, so the count of 0 is right and the failing status alone must
    // stop the computation.
    ASSERT_EQ(quorvane_mesh_set_get_quadrangle_count(mesh, failing_count, nullptr), 0);
    EXPECT_EQ(quorvane_mesh_compute_topological_statistics(mesh), -7);
    // The human header goes out before the counts are read, so it is the one message left. The
    // machine form has no header and sends nothing at all.
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].description, "Mesh topological statistics : \n");
    log.messages.clear();
    EXPECT_EQ(quorvane_mesh_compute_topological_statistics_valid(mesh, "p"), -7);
    EXPECT_TRUE(log.messages.empty());
    quorvane_context_delete(context);
}

// The faces around a shared edge are linked in one cycle whatever their
// count; a random soup of triangles on few vertices has many such edges.
// The counts are checked against a plain recomputation.
TEST(TopologicalStatistics, RandomSoupAgreesWithPlainRecount) {
    // A fixed start value makes every run draw the same triangles, so a failing round can be
    // repeated.
    unsigned seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps on overflow by definition, which this generator relies on.
        seed = seed * 1103515245u + 12345u;
        // Drops the low eight bits, whose pattern repeats quickly in a generator of this kind, and
        // maps the rest to a vertex number from 1 to 30.
        return (seed >> 8) % 30 + 1;
    };
    for (int round = 0; round < 20; ++round) {
        mesh_data d;
        d.vertices = 30;
        // Grows from 5 triangles to 5 + 19 * 7 = 138. Thirty vertices have only 435 pairs, so the
        // 414 sides of the last round often fall on the same edge.
        const int n = 5 + round * 7;
        for (int i = 0; i < n; ++i) {
            // Draws again until the three vertices differ, so no triangle is degenerate. Two
            // triangles may still have the same vertices, and they count as two faces.
            int a = static_cast<int>(next()), b = static_cast<int>(next()), c = static_cast<int>(next());
            while (b == a) b = static_cast<int>(next());
            while (c == a || c == b) c = static_cast<int>(next());
            d.triangles.push_back({a, b, c});
        }
        // Plain recount: edge multiplicities, union-find over faces and over
        // the vertices of free / non-manifold edges.
        std::vector<std::vector<int>> faces_of(31 * 31);
        for (int f = 0; f < n; ++f)
            for (int s = 0; s < 3; ++s) {
                // Side s runs from corner s to the next one, and side 2 closes the triangle back
                // to corner 0.
                int a = d.triangles[f][s], b = d.triangles[f][(s + 1) % 3];
                // Ordering the ends gives both directions of an edge the same list: (7,3) and
                // (3,7) both go to 3 * 31 + 7 = 100.
                if (a > b) std::swap(a, b);
                auto& list = faces_of[a * 31 + b];
                if (list.empty() || list.back() != f) list.push_back(f);
            }
        // Every face starts as its own component and is its own root.
        std::vector<int> parent(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) parent[i] = i;
        // Follows parents to the root and shortens the path on the way. It takes the parent list
        // as an argument because the same search serves three separate groupings: faces, ends of
        // free edges and ends of non-manifold edges.
        auto find = [&](std::vector<int>& p, int x) {
            while (p[x] != x) x = p[x] = p[p[x]];
            return x;
        };
        int free_edges = 0, nm = 0;
        // 31 entries let vertex numbers from 1 to 30 be used directly; entry 0 stays unused.
        std::vector<int> fp(31), np(31);
        for (int i = 0; i < 31; ++i) fp[i] = np[i] = i;
        // Marks the vertices that touch such an edge. Without the marks, every untouched vertex
        // would count as a component of its own in the sums below.
        std::vector<bool> in_free(31), in_nm(31);
        for (int a = 1; a <= 30; ++a)
            for (int b = a + 1; b <= 30; ++b) {
                const auto& list = faces_of[a * 31 + b];
                // A face counts once per side: a triangle repeats no pair.
                const size_t k = list.size();
                // No triangle uses this pair, so it is not an edge of the mesh.
                if (k == 0) continue;
                // Joins all faces around the edge, whatever their number, so a surface component
                // also extends across non-manifold edges.
                for (size_t i = 1; i < k; ++i) parent[find(parent, list[i])] = find(parent, list[0]);
                // One face makes a free edge and three or more a non-manifold one. Two faces are
                // the ordinary case and change neither count.
                if (k == 1) {
                    ++free_edges;
                    in_free[a] = in_free[b] = true;
                    // Joins the two ends, so free edges that meet in a vertex belong to one
                    // component.
                    fp[find(fp, a)] = find(fp, b);
                } else if (k >= 3) {
                    ++nm;
                    in_nm[a] = in_nm[b] = true;
                    np[find(np, a)] = find(np, b);
                }
            }
        int surface = 0, free_components = 0, nm_components = 0;
        // Each component has exactly one root, so counting the roots counts the components.
        for (int i = 0; i < n; ++i) surface += find(parent, i) == i;
        for (int v = 1; v <= 30; ++v) {
            free_components += in_free[v] && find(fp, v) == v;
            nm_components += in_nm[v] && find(np, v) == v;
        }
        quorvane_context* context = quorvane_context_new();
        qtest::message_log log;
        log.install(context);
        quorvane_mesh* mesh = build(context, d);
        ASSERT_EQ(quorvane_mesh_compute_topological_statistics_valid(mesh, "r"), 0);
        // The last two counts are 0 because the soup has no mesh edges to lie outside anything.
        EXPECT_EQ(machine_counts(log.messages, "r"),
                  (counts{free_edges, free_components, nm, nm_components, surface, 0, 0}))
            << "round " << round;
        quorvane_context_delete(context);
    }
}

// Out of memory inside the computation gives -5 and no count line. A failing
// allocation inside a message send only loses that line (sends report their
// own failure to no one), so a success may lack lines but never has wrong ones.
TEST(TopologicalStatisticsMemory, EveryFailedAllocationGivesMinusFiveAndNoCountLine) {
    quorvane_context* context = quorvane_context_new();
    qtest::message_log log;
    log.install(context);
    // Case 5 has mesh edges, a triangle and a tetrahedron, so allocations for each of these
    // element kinds are within reach of the sweep.
    quorvane_mesh* mesh = build(context, cases()[5].mesh);
    ASSERT_NE(mesh, nullptr);
    // An undisturbed run gives the reference lines before any allocation is made to fail, and the
    // check below ties them to the table.
    ASSERT_EQ(quorvane_mesh_compute_topological_statistics_valid(mesh, "m"), 0);
    std::vector<std::string> expected;
    for (const auto& m : log.messages) expected.push_back(m.description);
    ASSERT_EQ(machine_counts(log.messages, "m"), cases()[5].expected);
    qtest::alloc_failure_sweep_both(
        [&] {
            // Cleared first, so that the checks see only the messages of this run.
            log.messages.clear();
            const quorvane_status s = quorvane_mesh_compute_topological_statistics_valid(mesh, "m");
            if (s != 0) {
                EXPECT_EQ(s, -5);
                // No line at all may be sent on failure, so the counts must be complete before the
                // first one goes out.
                EXPECT_TRUE(log.messages.empty());
                return false;
            }
            // Walks through the reference lines in step with the messages. Missing lines are
            // stepped over, but a line with a wrong number, or one out of order, runs past the end
            // and fails.
            size_t at = 0;
            for (const auto& m : log.messages) {
                while (at < expected.size() && expected[at] != m.description) ++at;
                EXPECT_LT(at, expected.size()) << "unexpected line " << m.description;
            }
            // Lines may be missing only if a failure was really injected; an undisturbed run must
            // send all seven.
            if (!quorvane_stubs_failure_triggered()) {
                EXPECT_EQ(log.messages.size(), 7u);
            }
            return true;
        },
        /*allow_success_after_failure=*/true);
    quorvane_context_delete(context);
}

}  // namespace

namespace {

// Independent counts: VTK's vtkFeatureEdges for free and non-manifold edges,
// a union-find for the components and a plain walk for the edges outside
// elements, on gmsh meshes (two boxes sharing a face, whose rim is
// non-manifold; a book of three rectangles) and on random soups.
TEST(TopologicalStatistics, AgreesWithVtkAndUnionFind) {
    // The Python packages are optional, so a machine without them skips the test instead of
    // failing it.
    if (std::system("/usr/bin/python3 -c 'import meshio, vtk' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "meshio or VTK not installed";
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir_template[] = "/tmp/quorvane_topology_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string data = std::string(QUORVANE_SOURCE_DIR) + "/tests/statistics/data/";
    // The script gets the working directory and three mesh files from the test data. Its error
    // output is discarded, so only result lines reach the pipe or, on failure, its exit status.
    const std::string command = "/usr/bin/python3 " + std::string(QUORVANE_SOURCE_DIR) +
                                "/tests/statistics/topology_oracle.py " + dir + " " + data +
                                "two_boxes.mesh " + data + "book.mesh " + data +
                                "book_quads.mesh 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[4096];
    int meshes = 0;
    // One line per mesh: the path of the file, then the seven expected counts in the order of
    // machine_counts.
    while (std::fgets(line, sizeof line, pipe)) {
        char path[2048];
        counts expected(7);
        // The width 2047 leaves room for the terminating zero in path. %s stops at white space, so
        // paths must not contain blanks. Eight conversions mean the path and all seven counts were
        // read.
        ASSERT_EQ(std::sscanf(line, "%2047s %d %d %d %d %d %d %d", path, &expected[0], &expected[1],
                              &expected[2], &expected[3], &expected[4], &expected[5], &expected[6]),
                  8)
            << line;
        quorvane_context* context = quorvane_context_new();
        qtest::message_log log;
        log.install(context);
        quorvane_mesh* mesh = quorvane_mesh_new_read_mesh(context, path);
        ASSERT_NE(mesh, nullptr) << path;
        // Drops what the reader sent; machine_counts accepts exactly seven messages and would
        // reject the extra ones.
        log.messages.clear();
        ASSERT_EQ(quorvane_mesh_compute_topological_statistics_valid(mesh, "t"), 0) << path;
        EXPECT_EQ(machine_counts(log.messages, "t"), expected) << path;
        quorvane_context_delete(context);
        ++meshes;
    }
    // Not 0 if the script failed, even when it had already printed good lines.
    EXPECT_EQ(pclose(pipe), 0);
    // Without this number a script that printed few lines or none would pass, since the loop would
    // have little to compare.
    EXPECT_EQ(meshes, 27);
    // Removes the directory made by mkdtemp once the pipe is closed and the script has ended.
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
