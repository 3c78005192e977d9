// Runs the Nastran bulk data reader on arbitrary bytes. A file that reads is
// written back and must read again with the same vertex count.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_files.h"
#include "quorvane.h"

namespace {

std::string scratch(const char* suffix) { return fuzz_files::scratch("fuzz_nastran", suffix); }
using fuzz_files::write_file;

// Whether every coordinate leaves a blank in its 16-column field: a
// negative value with a three-digit exponent fills it and runs into the
// field before, which a free-field reading cannot split.
bool fields_apart(quorvane_mesh* mesh) {
    int n = 0;
    quorvane_mesh_get_vertex_count(mesh, &n);
    for (int v = 1; v <= n; ++v) {
        double xyz[3] = {0, 0, 0};
        quorvane_mesh_get_vertex_coordinates(mesh, v, xyz);
        for (double c : xyz) {
            char field[64];
            if (std::snprintf(field, sizeof field, "%16.8E", c) > 15) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = scratch(".bdf");
    if (!write_file(path, data, size)) return 0;
    quorvane_context* context = quorvane_context_new();
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    quorvane_mesh* mesh = quorvane_mesh_new_read_bdf(context, path.c_str());
    if (mesh) {
        const std::string out = scratch("_out.bdf");
        if (quorvane_mesh_write_bdf(mesh, out.c_str()) != 0) __builtin_trap();
        quorvane_mesh* again = quorvane_mesh_new_read_bdf(context, out.c_str());
        int before = 0, after = -1;
        quorvane_mesh_get_vertex_count(mesh, &before);
        quorvane_mesh_get_vertex_count(again, &after);
        if (fields_apart(mesh) && (!again || before != after)) __builtin_trap();
        const std::string vtk = scratch(".vtk");
        quorvane_mesh_write_vtk(mesh, vtk.c_str());
        std::remove(vtk.c_str());
        quorvane_mesh_delete(again);
        std::remove(out.c_str());
    }
    quorvane_mesh_delete(mesh);
    quorvane_context_delete(context);
    std::remove(path.c_str());
    return 0;
}
