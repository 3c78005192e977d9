// Scratch files of the fuzz targets that hand their input to a file reader.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz_files {

// A file name of this process under /tmp: prefix, the process id, suffix.
inline std::string scratch(const char* prefix, const char* suffix) {
    return std::string("/tmp/") + prefix + "_" + std::to_string(getpid()) + suffix;
}

inline bool write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace fuzz_files
