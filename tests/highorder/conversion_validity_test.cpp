// Curved conversions checked by an independent oracle: after mode 0 and
// mode 2 runs on gmsh meshes (tetrahedral and hybrid balls, a pipe whose
// thin hexahedron layer lines its curved inner wall), numpy samples the
// Jacobian of every element's Lagrange map; an element valid straight must
// stay valid curved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "highorder/conversion_fixture.h"
#include "highorder/ho_test_support.h"
#include "highorder/hoelem.h"
#include "highorder/session.h"
#include "support/run_command.h"

namespace {

const char* const kKindNames[] = {"", "", "", "", "tetrahedron", "pyramid", "prism", "hexahedron"};

// One element a line: its kind and the coordinates of its nodes in the
// element library's node order.
bool write_elements(const hoelem_mesh* m, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    for (int kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
        for (int i = 1; i <= m->count_by_kind[kind]; ++i) {
            const int32_t* nodes = hoelem_element_nodes(m, kind, i);
            std::fputs(kKindNames[kind], f);
            for (int n = 0; n < hoelem_node_count(kind, 2); ++n)
                for (int c = 0; c < 3; ++c) std::fprintf(f, " %.17g", m->coordinates[3 * nodes[n] + c]);
            std::fputc('\n', f);
        }
    return std::fclose(f) == 0;
}

using ConversionValidity = hotest::conversion_fixture;

TEST_F(ConversionValidity, ValidStraightElementsKeepAPositiveSampledJacobian) {
    if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "numpy not installed";
    struct run {
        const char* name;
        int tetrahedra, pyramids, hexahedra;  // the fixture's counts
    };
    const run runs[] = {{"ball_h035.mesh", 503, 0, 0},
                        {"ball_hybrid.mesh", 8437, 220, 0},
                        {"pipe.mesh", 3908, 140, 140}};
    const std::string script = hotest::kHighorderDataDir + "sampled_jacobian_check.py";
    for (const run& r : runs) {
        quorvane_mesh* volume = read(r.name);
        for (int mode : {0, 2}) {
            SCOPED_TRACE(std::string(r.name) + " mode " + std::to_string(mode));
            quorvane_highorder_session* s = session(volume, mode, 4);
            ASSERT_EQ(quorvane_highorder_compute_mesh(s), 0);
            const hoelem_mesh* m = s->record->mesh;
            ASSERT_EQ(m->count_by_kind[HOELEM_TETRAHEDRON], r.tetrahedra);
            ASSERT_EQ(m->count_by_kind[HOELEM_PYRAMID], r.pyramids);
            ASSERT_EQ(m->count_by_kind[HOELEM_HEXAHEDRON], r.hexahedra);
            const std::string path = testing::TempDir() + "validity_" + std::to_string(mode) +
                                     "_" + std::to_string(::getpid()) + ".txt";
            // The pipe's layer is curved along the inner wall, so its check means something.
            if (r.hexahedra > 0) {
                EXPECT_GT(hotest::bent_edge_nodes(m, HOELEM_HEXAHEDRON, 1e-3), 0);
            }
            ASSERT_TRUE(write_elements(m, path));
            int status = 0;
            const std::string text = qtest::run_command("/usr/bin/python3 " + script + " " + path, &status);
            std::remove(path.c_str());
            ASSERT_EQ(status, 0) << text.substr(0, 400);
            // One summary line per kind present, nothing flagged.
            std::istringstream in(text);
            int kinds_seen = 0;
            for (std::string line; std::getline(in, line);) {
                char kind[32];
                long long elements = 0, valid = 0, invalid = 0;
                ASSERT_EQ(std::sscanf(line.c_str(), "%31s elements %lld straight_valid %lld curved_invalid %lld",
                                      kind, &elements, &valid, &invalid),
                          4)
                    << line;
                ++kinds_seen;
                EXPECT_GT(valid, 0) << kind;
                EXPECT_LE(valid, elements) << kind;
                EXPECT_EQ(invalid, 0) << line;
            }
            EXPECT_EQ(kinds_seen, 1 + (r.pyramids > 0) + (r.hexahedra > 0));
        }
    }
}

}  // namespace
