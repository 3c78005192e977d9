// Opens arbitrary bytes as a .mesh and as a .meshb keyword file and reads
// the lines of every keyword found, line by line and in bulk. A keyword may
// declare far more lines than the input holds bytes (solution lines with no
// values are zero bytes long, so any count fits the file); reading stops at
// as many lines as the input has bytes, which keeps the time per input
// bounded by its size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_files.h"
#include "files/gmf/gmf.h"

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/fuzz_gmf_XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

bool has_list(int keyword) {
    const char* format = gmf_keyword_table[keyword].format;
    for (const char* p = format; *p; ++p)
        if (*p == 'n') return true;
    return false;
}

// Room for any line: each field pointer gets its own 8-byte slot.
union slot {
    int32_t i;
    float f;
    double d;
};

void read_keyword(int index, int keyword, size_t input_size) {
    int type_count = 0, size = 0;
    static int types[gmf_max_types];
    const int declared = gmf_stat_keyword(index, keyword, &type_count, &size, types);
    if (declared <= 0) return;
    const int lines = static_cast<int>(std::min<int64_t>(declared, static_cast<int64_t>(input_size) + 1));
    if (gmf_goto_keyword(index, keyword) != 0) return;
    const bool solution = gmf_keyword_table[keyword].has_line_count &&
                          std::string(gmf_keyword_table[keyword].format) == "sr";
    static double reals[gmf_max_solution_size];
    static slot s[40];
    static int values[64];
    for (int l = 0; l < lines; ++l) {
        if (solution) {
            gmf_get_line(index, keyword, reals);
        } else if (has_list(keyword)) {  // every list keyword is "in"
            int count = 0;
            gmf_get_line(index, keyword, &s[0].i, &count, 64, static_cast<int>(sizeof(int)), values);
        } else {
            gmf_get_line(index, keyword, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &s[8],
                         &s[9], &s[10], &s[11], &s[12], &s[13], &s[14], &s[15], &s[16], &s[17], &s[18],
                         &s[19], &s[20], &s[21], &s[22], &s[23], &s[24], &s[25], &s[26], &s[27], &s[28],
                         &s[29], &s[30], &s[31], &s[32], &s[33], &s[34], &s[35]);
        }
    }
    int ni = 0, nr = 0;
    if (gmf_line_shape(index, keyword, &ni, &nr) != 0) return;
    const int64_t fields = static_cast<int64_t>(lines) * (ni + nr);
    if (fields > (1 << 22)) return;
    std::vector<int> ints(static_cast<size_t>(lines) * ni + 1);
    std::vector<double> dbl(static_cast<size_t>(lines) * nr + 1);
    if (gmf_goto_keyword(index, keyword) == 0) gmf_get_lines(index, keyword, lines, ints.data(), dbl.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* name : {"/input.mesh", "/input.meshb"}) {
        const std::string path = scratch() + name;
        if (!fuzz_files::write_file(path, data, size)) continue;
        int version = 0, dimension = 0;
        const int index = gmf_open_mesh(path.c_str(), 1, &version, &dimension);
        if (!index) continue;
        for (int keyword = 1; keyword < gmf_keyword_codes; ++keyword) read_keyword(index, keyword, size);
        gmf_close_mesh(index);
    }
    return 0;
}
