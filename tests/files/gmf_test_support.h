// Helpers of the keyword file tests: a scratch directory, raw file access
// and a builder of binary keyword-file bytes in either byte order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "support/file_bytes.h"

namespace gmf_test {

class scratch_dir {
public:
    scratch_dir() {
        char tmpl[] = "/tmp/quorvane_gmf_XXXXXX";
        const char* d = mkdtemp(tmpl);
        path_ = d ? d : "/tmp";
    }
    ~scratch_dir() {
        std::string cmd = "rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

using qtest::read_file;
using qtest::write_file;

// Binary keyword-file bytes, written field by field as the format lays them
// out: 4-byte words, reals and positions by version, optionally in the
// opposite byte order. Blocks are linked as they are started.
class binary_builder {
public:
    binary_builder(int version, bool swapped) : version_(version), swapped_(swapped) {}

    void word(int32_t v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        if (swapped_) u = __builtin_bswap32(u);
        bytes_.append(reinterpret_cast<const char*>(&u), 4);
    }
    void real(double v) {
        if (version_ == 1) {
            const float x = static_cast<float>(v);
            int32_t w;
            std::memcpy(&w, &x, 4);
            word(w);
            return;
        }
        uint64_t u;
        std::memcpy(&u, &v, 8);
        if (swapped_) u = __builtin_bswap64(u);
        bytes_.append(reinterpret_cast<const char*>(&u), 8);
    }
    void position(int64_t p) {
        if (version_ < 3) {
            word(static_cast<int32_t>(p));
            return;
        }
        uint64_t u;
        std::memcpy(&u, &p, 8);
        if (swapped_) u = __builtin_bswap64(u);
        bytes_.append(reinterpret_cast<const char*>(&u), 8);
    }
    // Header: code word, version, the "Dimension" block and the dimension.
    void header(int dimension) {
        word(1);
        word(version_);
        block(3);
        word(dimension);
    }
    // Starts a block: links the previous one here, writes code and a 0 link.
    void block(int code) {
        if (link_at_) patch(link_at_, static_cast<int64_t>(bytes_.size()));
        word(code);
        link_at_ = bytes_.size();
        position(0);
    }
    void patch(size_t at, int64_t value) {
        binary_builder tmp(version_, swapped_);
        tmp.position(value);
        bytes_.replace(at, tmp.bytes_.size(), tmp.bytes_);
    }
    size_t size() const { return bytes_.size(); }
    const std::string& bytes() const { return bytes_; }
    std::string& bytes() { return bytes_; }

private:
    int version_;
    bool swapped_;
    size_t link_at_ = 0;
    std::string bytes_;
};

}  // namespace gmf_test
