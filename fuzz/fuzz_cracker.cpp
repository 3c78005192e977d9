// Reads a .mesh file from the input bytes, loads it into a cracker and cracks
// it along its triangles of tag 1 (both faces of a kind and quadrangles of tag
// 1 too, depending on the first byte), then, in a second cracker, between
// the volume elements of tags 1 and 2; every output is read back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "quorvane.h"

namespace {

// The items of tag 1 of a face kind, as a flat vertex list.
template <class Count, class Vertices, class Tag>
std::vector<int> tagged_faces(quorvane_mesh* mesh, int arity, Count count, Vertices vertices, Tag tag) {
    std::vector<int> faces;
    int n = 0;
    if (count(mesh, &n) != 0) return faces;
    for (int i = 1; i <= n; ++i) {
        int v[4] = {0, 0, 0, 0}, t = 0;
        if (vertices(mesh, i, v) == 0 && tag(mesh, i, &t) == 0 && t == 1) faces.insert(faces.end(), v, v + arity);
    }
    return faces;
}

void read_back(quorvane_mesh_cracker* cracker) {
    quorvane_mesh* out = nullptr;
    if (quorvane_mesh_cracker_get_output_mesh(cracker, &out) != 0) return;
    int n = 0;
    quorvane_mesh_get_vertex_count(out, &n);
    double xyz[3];
    for (int i = 1; i <= n; ++i) quorvane_mesh_get_vertex_coordinates(out, i, xyz);
    quorvane_context* context = nullptr;
    quorvane_mesh_get_context(out, &context);
    quorvane_context_delete(context);
}

quorvane_mesh_cracker* loaded_cracker(quorvane_mesh* mesh) {
    quorvane_context* context = quorvane_context_new();
    if (!context) return nullptr;
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    quorvane_mesh_cracker* cracker = quorvane_mesh_cracker_new(context);
    if (!cracker) {
        quorvane_context_delete(context);
        return nullptr;
    }
    if (quorvane_mesh_cracker_set_input_mesh(cracker, mesh) != 0) {
        quorvane_mesh_cracker_delete(cracker);
        return nullptr;
    }
    return cracker;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int options = data[0] & 3;
    const bool with_quadrangles = data[0] & 4;
    const std::string path = "/tmp/fuzz_cracker_" + std::to_string(getpid()) + ".mesh";
    if (!fuzz_files::write_file(path, data + 1, size - 1)) return 0;
    quorvane_context* context = quorvane_context_new();
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    quorvane_mesh* mesh = quorvane_mesh_new_read_mesh(context, path.c_str());
    std::remove(path.c_str());
    if (mesh) {
        const std::vector<int> triangles = tagged_faces(mesh, 3, quorvane_mesh_get_triangle_count,
                                                        quorvane_mesh_get_triangle_vertices,
                                                        quorvane_mesh_get_triangle_tag);
        const std::vector<int> quadrangles = tagged_faces(mesh, 4, quorvane_mesh_get_quadrangle_count,
                                                          quorvane_mesh_get_quadrangle_vertices,
                                                          quorvane_mesh_get_quadrangle_tag);
        const int side1[1] = {11}, side2[1] = {12};
        const int tri_blocks[2] = {0, int(triangles.size() / 3)};
        const int quad_blocks[2] = {0, int(quadrangles.size() / 4)};
        if (quorvane_mesh_cracker* c = loaded_cracker(mesh)) {
            if (with_quadrangles)
                quorvane_mesh_cracker_crack_along_triangles_and_quadrangles(
                    c, triangles.data(), tri_blocks, 1, side1, side2, quadrangles.data(), quad_blocks, 1, side1,
                    side2, nullptr, 0, nullptr, 0, options);
            else
                quorvane_mesh_cracker_crack_along_triangles(c, triangles.data(), tri_blocks, 1, side1, side2,
                                                            nullptr, 0, nullptr, 0, options);
            read_back(c);
            quorvane_mesh_cracker_delete(c);
        }
        if (quorvane_mesh_cracker* c = loaded_cracker(mesh)) {
            quorvane_mesh_cracker_crack_between_volume_elements_with_tags(c, 1, 2, 21, 22, options);
            read_back(c);
            quorvane_mesh_cracker_delete(c);
        }
    }
    quorvane_context_delete(context);
    return 0;
}
