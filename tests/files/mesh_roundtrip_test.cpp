// Write then read: every style, version, encoding and dimension brings back
// the mesh that was written, flags and references on the same elements.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "files/mesh_roundtrip_fixture.h"
#include "quorvane.h"
#include "quorvane/mesh_slots.h"

using namespace mesh_files_test;

namespace {

struct roundtrip_case {
    int style;
    int version;
    bool binary;
    int dimension;
};

std::string case_name(const ::testing::TestParamInfo<roundtrip_case>& info) {
    const roundtrip_case& c = info.param;
    return "style" + std::to_string(c.style) + "_v" + std::to_string(c.version) +
           (c.binary ? "_binary_" : "_ascii_") + std::to_string(c.dimension) + "d";
}

std::vector<roundtrip_case> all_cases() {
    std::vector<roundtrip_case> cases;
    for (int style : {5, 6})
        for (int version : {1, 2, 3})
            for (bool binary : {false, true})
                for (int dimension : {2, 3}) cases.push_back({style, version, binary, dimension});
    return cases;
}

class MeshRoundTrip : public ::testing::TestWithParam<roundtrip_case> {};

TEST_P(MeshRoundTrip, ReadsBackWhatWasWritten) {
    const roundtrip_case c = GetParam();
    logged_context ctx;
    quorvane_mesh* mesh = make_full_mesh(ctx.context, c.dimension);
    ASSERT_NE(mesh, nullptr);
    const mesh_snapshot written = snapshot(mesh);
    // The fixture really exercises every part of the format.
    ASSERT_EQ(written.vertices.size(), 30u);
    for (int k = 0; k < 7; ++k) ASSERT_GE(written.kinds[k].size(), 2u) << k;
    ASSERT_EQ(written.subdomains.size(), 3u);
    ASSERT_EQ(written.composites.size(), 2u);

    const std::string path = scratch_path(c.binary ? "m.meshb" : "m.mesh");
    ASSERT_EQ(quorvane_mesh_write_mesh_extended(mesh, path.c_str(), 2, 11, c.style, 12, c.version), 0)
        << ctx.dump();
    int form = 0;
    quorvane_mesh* back = quorvane_mesh_new_read_mesh_extended(ctx.context, path.c_str(), 1, 11, &form);
    ASSERT_NE(back, nullptr) << ctx.dump();
    EXPECT_EQ(form, c.style);
    const mesh_snapshot expected = c.style == 6 ? style6_order(written) : written;
    const mesh_snapshot read = snapshot(back);
    EXPECT_EQ(read.dimension, c.dimension);
    EXPECT_EQ(read.vertices, expected.vertices);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(read.kinds[k], expected.kinds[k]) << "kind " << k;
    EXPECT_EQ(read.subdomains, expected.subdomains);
    EXPECT_EQ(read.composites, expected.composites);
    EXPECT_EQ(ctx.log.messages.size(), 0u) << ctx.dump();

    // The file written from the read mesh is the same file.
    const std::string again = scratch_path(c.binary ? "again.meshb" : "again.mesh");
    ASSERT_EQ(quorvane_mesh_write_mesh_extended(back, again.c_str(), 2, 11, c.style, 12, c.version), 0);
    EXPECT_EQ(read_text(again), read_text(path));
    quorvane_mesh_delete(back);
    quorvane_mesh_delete(mesh);
    std::remove(path.c_str());
    std::remove(again.c_str());
}

INSTANTIATE_TEST_SUITE_P(AllForms, MeshRoundTrip, ::testing::ValuesIn(all_cases()), case_name);

// The caller's own mesh, served by callbacks over plain arrays, is written
// like an in-memory one.
struct callback_arrays {
    double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int tet[4] = {1, 2, 3, 4};
};

int cb_vertex_count(int* n, void*) {
    *n = 4;
    return 0;
}
int cb_coordinates(int i, double* out, void* user) {
    auto* a = static_cast<callback_arrays*>(user);
    if (i < 1 || i > 4) return -1;
    for (int k = 0; k < 3; ++k) out[k] = a->xyz[i - 1][k];
    return 0;
}
int cb_tet_count(int* n, void*) {
    *n = 1;
    return 0;
}
int cb_tet_vertices(int i, int* out, void* user) {
    if (i != 1) return -1;
    for (int k = 0; k < 4; ++k) out[k] = static_cast<callback_arrays*>(user)->tet[k];
    return 0;
}

// A caller's mesh that relays every getter to another mesh and counts the
// calls of each slot: the writer reads it only through its slots, so its
// file shows what the slot calls give.
struct relay {
    quorvane_mesh* source = nullptr;
    int calls[52] = {};
};

#define RELAY_ARGS_COUNT count
#define RELAY_ARGS_ITEM index, value
#define RELAY_ARGS_VECTOR index, local_vertex, vector
#define RELAY_ARGS_EXTRA index, type_code, extra_vertices
#define RELAY_ARGS_SUBDOMAIN index, subdomain_tag, seed_type, seed_index, orientation
#define RELAY_GET_(number, name, kind, shape, type, arity, default_get)                     \
    int relay_get_##name(QUORVANE_MESH_GET_PARAMS_##shape(type), void* user) {             \
        relay* r = static_cast<relay*>(user);                                              \
        ++r->calls[number];                                                                \
        return quorvane_mesh_get_##name(r->source, RELAY_ARGS_##shape);                    \
    }
QUORVANE_MESH_SLOTS(RELAY_GET_)
#undef RELAY_GET_

quorvane_mesh* relay_mesh(quorvane_context* context, relay* r, int dimension) {
    quorvane_mesh* m = quorvane_mesh_new(context);
    quorvane_mesh_set_dimension(m, dimension);
#define RELAY_INSTALL_(number, name, kind, shape, type, arity, default_get) \
    quorvane_mesh_set_get_##name(m, relay_get_##name, r);
    QUORVANE_MESH_SLOTS(RELAY_INSTALL_)
#undef RELAY_INSTALL_
    return m;
}

std::string written_text(quorvane_mesh* m, int style, int version, const char* name = "w.mesh") {
    const std::string path = scratch_path(name);
    EXPECT_EQ(quorvane_mesh_write_mesh_extended(m, path.c_str(), 2, QUORVANE_WRITE_MESH_STYLE, style,
                                                QUORVANE_WRITE_MESH_VERSION, version),
              0);
    std::string text = read_text(path);
    std::remove(path.c_str());
    return text;
}

// The writer reads the library's own store from its arrays: the file is the
// one its slot calls give, for a mesh with flags, extra vertices and normals
// set on some entities, for one without any, and for one whose counts
// grew after its arrays were made (entries beyond them read as zeros). The
// relay's tag system is none, so the composite tags block is left out of the
// comparison.
TEST(MeshRoundTripCallbackMesh, StoreArraysWriteWhatTheirSlotsGive) {
    logged_context ctx;
    for (int dimension : {2, 3}) {
        quorvane_mesh* full = make_full_mesh(ctx.context, dimension);
        const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
        quorvane_mesh* grid = quorvane_mesh_new_tetra_grid(ctx.context, lo, hi, 3, 4, 2);
        quorvane_mesh* grown = quorvane_mesh_new_tetra_grid(ctx.context, lo, hi, 3, 4, 2);
        ASSERT_NE(full, nullptr);
        ASSERT_NE(grid, nullptr);
        ASSERT_NE(grown, nullptr);
        int tetrahedra = 0, vertices = 0;
        quorvane_mesh_get_tetrahedron_count(grown, &tetrahedra);
        quorvane_mesh_get_vertex_count(grown, &vertices);
        for (int t = 1; t <= tetrahedra; ++t) {
            const int tag = 10 + t;
            quorvane_mesh_set_tetrahedron_tag(grown, t, &tag);
        }
        // Element tags now reach 3 elements past the vertex array; vertex
        // coordinates reach 1 vertex past the tags and 1 short of the count.
        quorvane_mesh_set_tetrahedron_count(grown, tetrahedra + 3);
        const int last_tag = 99;
        quorvane_mesh_set_tetrahedron_tag(grown, tetrahedra + 1, &last_tag);
        const int vertex_tag = 7;
        quorvane_mesh_set_vertex_tag(grown, 1, &vertex_tag);
        quorvane_mesh_set_vertex_count(grown, vertices + 1);
        const double far[3] = {5, 6, 7};
        quorvane_mesh_set_vertex_coordinates(grown, vertices + 1, far);
        quorvane_mesh_set_vertex_count(grown, vertices + 2);
        for (quorvane_mesh* source : {full, grid, grown}) {
            int mesh_dimension = 0;
            quorvane_mesh_get_dimension(source, &mesh_dimension);
            for (int style : {QUORVANE_MESH_FORM_EXTRA_VERTICES, QUORVANE_MESH_FORM_SECOND_ORDER})
                for (int version : {1, 2}) {
                    relay r;
                    r.source = source;
                    quorvane_mesh* caller = relay_mesh(ctx.context, &r, mesh_dimension);
                    std::string direct = written_text(source, style, version);
                    const size_t composite = direct.find("\nComposite_Tags\n");
                    if (composite != std::string::npos) direct = direct.substr(0, composite) + "\nEnd\n";
                    EXPECT_EQ(direct, written_text(caller, style, version)) << style << " " << version;
                    // The caller's mesh is asked once per element for its vertices.
                    int tetrahedra = 0;
                    quorvane_mesh_get_tetrahedron_count(source, &tetrahedra);
                    if (style == QUORVANE_MESH_FORM_EXTRA_VERTICES) {
                        EXPECT_EQ(r.calls[31], tetrahedra);  // tetrahedron_vertices
                        EXPECT_EQ(r.calls[2], [&] {
                            int n = 0;
                            quorvane_mesh_get_vertex_count(source, &n);
                            return n;
                        }());  // vertex_coordinates
                    }
                    // Binary files too, where no composite tags differ.
                    if (composite == std::string::npos) {
                        EXPECT_EQ(written_text(source, style, version, "w.meshb"),
                                  written_text(caller, style, version, "w.meshb"))
                            << style << " " << version;
                    }
                    quorvane_mesh_delete(caller);
                }
        }
        quorvane_mesh_delete(full);
        quorvane_mesh_delete(grid);
        quorvane_mesh_delete(grown);
    }
}

TEST(MeshRoundTripCallbackMesh, CallerMeshIsWrittenThroughItsGetters) {
    logged_context ctx;
    callback_arrays arrays;
    quorvane_mesh* mesh = quorvane_mesh_new(ctx.context);
    ASSERT_NE(mesh, nullptr);
    quorvane_mesh_set_get_vertex_count(mesh, cb_vertex_count, &arrays);
    quorvane_mesh_set_get_vertex_coordinates(mesh, cb_coordinates, &arrays);
    quorvane_mesh_set_get_tetrahedron_count(mesh, cb_tet_count, &arrays);
    quorvane_mesh_set_get_tetrahedron_vertices(mesh, cb_tet_vertices, &arrays);
    const std::string path = scratch_path("cb.mesh");
    ASSERT_EQ(quorvane_mesh_write_mesh(mesh, path.c_str()), 0) << ctx.dump();
    EXPECT_EQ(read_text(path),
              "MeshVersionFormatted 3\n\nDimension 3\n"
              "\nVertices\n4\n0 0 0 0 \n1 0 0 0 \n0 1 0 0 \n0 0 1 0 \n"
              "\nTetrahedra\n1\n1 2 3 4 0 \n"
              "\nEnd\n");
    quorvane_mesh* back = quorvane_mesh_new_read_mesh(ctx.context, path.c_str());
    ASSERT_NE(back, nullptr) << ctx.dump();
    const mesh_snapshot s = snapshot(back);
    ASSERT_EQ(s.vertices.size(), 4u);
    EXPECT_EQ(s.vertices[1].xyz, (std::array<double, 3>{1, 0, 0}));
    ASSERT_EQ(s.kinds[3].size(), 1u);
    EXPECT_EQ(s.kinds[3][0].vertices, (std::vector<int>{1, 2, 3, 4}));
    quorvane_mesh_delete(back);
    quorvane_mesh_delete(mesh);
    std::remove(path.c_str());
}

}  // namespace
