// Runs the STL reader on arbitrary bytes: the first byte picks the merge
// distance, the rest is the file. A file that reads is written in both forms
// and read again, and must come back with the same triangle count.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_files.h"
#include "quorvane.h"

namespace {

std::string scratch(const char* suffix) { return fuzz_files::scratch("fuzz_stl", suffix); }
using fuzz_files::write_file;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const double merges[4] = {1e-12, 0.0, -1.0, 1e-2};
    const double merge = merges[data[0] % 4];
    const std::string path = scratch(".stl");
    if (!write_file(path, data + 1, size - 1)) return 0;
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = quorvane_mesh_new_read_stl(context, path.c_str(), merge);
    if (mesh) {
        int triangles = 0;
        quorvane_mesh_get_triangle_count(mesh, &triangles);
        for (int binary : {0, 1}) {
            const std::string out = scratch(binary ? "_out.stlb" : "_out.stl");
            if (quorvane_mesh_write_stl(mesh, out.c_str(), binary) != 0) __builtin_trap();
            quorvane_mesh* again = quorvane_mesh_new_read_stl(context, out.c_str(), 0.0);
            int again_triangles = -1;
            quorvane_mesh_get_triangle_count(again, &again_triangles);
            // An empty ASCII file is no STL file; every other one reads back.
            if (triangles > 0 && again_triangles != triangles) __builtin_trap();
            quorvane_mesh_delete(again);
            std::remove(out.c_str());
        }
    }
    quorvane_mesh_delete(mesh);
    quorvane_context_delete(context);
    std::remove(path.c_str());
    return 0;
}
