// Runs the whole .mesh/.meshb reader on arbitrary bytes: the first byte picks
// the encoding (even: ASCII, odd: binary) and the high-order policy, the rest
// is the file. A file that reads is written back in both styles and read
// again, so the writer sees every mesh the reader can make.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_files.h"
#include "quorvane.h"

namespace {

std::string scratch(const char* suffix) { return fuzz_files::scratch("fuzz_mesh_reader", suffix); }
using fuzz_files::write_file;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool binary = data[0] & 1;
    const int policy = (data[0] >> 1) % 5;  // 0 is outside 1..4: the default
    const std::string path = scratch(binary ? ".meshb" : ".mesh");
    if (!write_file(path, data + 1, size - 1)) return 0;

    quorvane_context* context = quorvane_context_new();
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    int form = 0;
    quorvane_mesh* mesh =
        quorvane_mesh_new_read_mesh_extended(context, path.c_str(), 3, 10, policy, 11, &form, 22, 1);
    if (mesh) {
        for (int style : {5, 6}) {
            const std::string out = scratch(style == 5 ? "_out.meshb" : "_out.mesh");
            if (quorvane_mesh_write_mesh_extended(mesh, out.c_str(), 1, 11, style) == 0) {
                quorvane_mesh* again = quorvane_mesh_new_read_mesh(context, out.c_str());
                if (!again) __builtin_trap();  // what the writer wrote must read back
                quorvane_mesh_delete(again);
            }
            std::remove(out.c_str());
        }
    }
    quorvane_mesh_delete(mesh);
    quorvane_context_delete(context);
    std::remove(path.c_str());
    return 0;
}
