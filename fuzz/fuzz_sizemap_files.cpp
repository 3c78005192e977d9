// Reads arbitrary bytes as a .sol, .solb or .bb sizemap file over a mesh of
// up to 4095 vertices: byte 0 picks the format, bytes 1-2 the vertex count,
// the rest is the file. A file that reads is written back and read again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_files.h"
#include "quorvane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const char* const suffixes[] = {".sol", ".solb", ".bb"};
    const char* suffix = suffixes[data[0] % 3];
    const int vertices = (data[1] | (data[2] << 8)) & 4095;
    const std::string base = "/tmp/fuzz_sizemap_" + std::to_string(getpid());
    const std::string path = base + suffix;
    if (!fuzz_files::write_file(path, data + 3, size - 3)) return 0;

    quorvane_context* context = quorvane_context_new();
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    quorvane_mesh_set_vertex_count(mesh, vertices);
    const bool bb = data[0] % 3 == 2;
    quorvane_sizemap* s = bb ? quorvane_sizemap_new_read_bb(mesh, path.c_str())
                             : quorvane_sizemap_new_read_sol(mesh, path.c_str());
    if (s) {
        const std::string out = base + "_out" + suffix;
        const int written = bb ? quorvane_sizemap_write_bb(s, out.c_str())
                               : quorvane_sizemap_write_sol(s, out.c_str());
        if (written != 0) __builtin_trap();
        quorvane_sizemap* again = bb ? quorvane_sizemap_new_read_bb(mesh, out.c_str())
                                     : quorvane_sizemap_new_read_sol(mesh, out.c_str());
        if (!again) __builtin_trap();  // what the writer wrote must read back
        std::remove(out.c_str());
    }
    quorvane_context_delete(context);
    std::remove(path.c_str());
    return 0;
}
