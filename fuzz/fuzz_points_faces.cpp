// Runs the .points/.faces reader on arbitrary bytes: the input up to its
// first zero byte is the .points file, the rest the .faces file. A pair that
// reads is written back and must read again.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_files.h"
#include "quorvane.h"

using fuzz_files::write_file;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t points = split ? static_cast<size_t>(split - data) : size;
    const size_t faces_at = split ? points + 1 : size;
    const std::string base = fuzz_files::scratch("fuzz_points_faces", "");
    const std::string out = base + "_out";
    if (!write_file(base + ".points", data, points) ||
        !write_file(base + ".faces", data + faces_at, size - faces_at))
        return 0;
    quorvane_context* context = quorvane_context_new();
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    quorvane_mesh* mesh = quorvane_mesh_new_read_msh2(context, base.c_str());
    if (mesh) {
        if (quorvane_mesh_write_msh2(mesh, out.c_str()) != 0) __builtin_trap();
        quorvane_mesh* again = quorvane_mesh_new_read_msh2(context, out.c_str());
        if (!again) __builtin_trap();
        quorvane_mesh_delete(again);
        std::remove((out + ".points").c_str());
        std::remove((out + ".faces").c_str());
    }
    quorvane_mesh_delete(mesh);
    quorvane_context_delete(context);
    std::remove((base + ".points").c_str());
    std::remove((base + ".faces").c_str());
    return 0;
}
