// Per-vertex sizemap files: .sol/.solb through the keyword file library and
// .bb text files. Files are outside input: counts are checked against the
// mesh before anything is allocated, words are read with a width limit.
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/reporter.h"
#include "files/gmf/gmf.h"
#include "quorvane/gmf.h"
#include "quorvane/mesh.h"
#include "quorvane_stubs.h"
#include "sizing/sizemap_internal.h"

namespace {

constexpr int kScalarField = 1;
constexpr int kSymmetricField = 3;
// Lines moved per bulk call when writing.
constexpr int kWriteChunk = 256;

bool per_vertex_type(int type) {
    return type == quorvane_sizemap_type_iso_mesh_vertex ||
           type == quorvane_sizemap_type_aniso_mesh_vertex;
}

// The mesh's context, or NULL when it has none.
quorvane_context* mesh_context(quorvane_mesh* mesh) {
    quorvane_context* context = nullptr;
    if (!mesh || quorvane_mesh_get_context(mesh, &context) != 0) return nullptr;
    return context;
}

// Reads the SolAtVertices lines into the store. A dimension-2 symmetric
// matrix (xx, xy, yy) fills the first three slots of the vertex.
bool read_sol_lines(gmf_file_index index, int solution_size, sizemap_store* store) {
    if (gmf_goto_keyword(index, gmf_kw_sol_at_vertices) != 0) return false;
    if (store->count == 0) return true;
    if (solution_size == store->stride)
        return gmf_get_lines(index, gmf_kw_sol_at_vertices, store->count, nullptr, store->values) == 0;
    bool ok = true;
    for (int v = 0; v < store->count && ok; ++v)
        ok = gmf_get_lines(index, gmf_kw_sol_at_vertices, 1, nullptr,
                           store->values + int64_t{store->stride} * v) == 0;
    return ok;
}

// Buffered reader of white-space separated words of a text file, each at most
// kWordCapacity - 1 characters.
class word_reader {
public:
    static constexpr size_t kWordCapacity = 256;
    explicit word_reader(FILE* file) : file_(file) {}

    enum result { word, end, too_long };

    // The next word into text(); end at the end of the file (or a read error,
    // which ferror tells).
    result next() {
        for (;;) {
            while (at_ < size_ && is_space(buffer_[at_])) ++at_;
            if (at_ < size_) break;
            if (!refill()) return end;
        }
        size_t length = 0;
        for (;;) {
            const size_t start = at_;
            while (at_ < size_ && !is_space(buffer_[at_])) ++at_;
            const size_t n = at_ - start;
            if (length + n > kWordCapacity - 1) return too_long;
            std::memcpy(word_ + length, buffer_ + start, n);
            length += n;
            if (at_ < size_ || !refill()) break;
        }
        word_[length] = '\0';
        length_ = length;
        return word;
    }

    const char* text() const { return word_; }

    // The word as "%lf" converts it: its longest numeric start. false when it
    // has none.
    bool number(double* value) const {
        const auto [ptr, ec] = std::from_chars(word_, word_ + length_, *value);
        if (ec == std::errc() && ptr == word_ + length_) return true;
        // Signs, hexadecimal, out-of-range and trailing text: the C library's rules.
        char* end = nullptr;
        *value = std::strtod(word_, &end);
        return end != word_;
    }

private:
    static bool is_space(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    bool refill() {
        size_ = std::fread(buffer_, 1, sizeof buffer_, file_);
        at_ = 0;
        return size_ > 0;
    }

    FILE* file_;
    char buffer_[65536];
    size_t at_ = 0, size_ = 0;
    char word_[kWordCapacity];
    size_t length_ = 0;
};

// A header field: one word that reads as an int as a whole (optional sign,
// digits). false otherwise, or when the number does not fit an int.
bool header_int(word_reader& in, int* value) {
    if (in.next() != word_reader::word) return false;
    const char* text = in.text();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

struct file_closer {
    FILE* f;
    ~file_closer() {
        if (f) std::fclose(f);
    }
};

// The writers' steps before their file: a sizemap whose mesh has a context
// (that status otherwise, no message) and a file name (-2071 and -1).
quorvane_status writer_start(quorvane_sizemap* sizemap, const char* file_name,
                             const char* prefix, quorvane_context** context) {
    if (!sizemap) return QUORVANE_STATUS_ERROR;
    const quorvane_status s = quorvane_mesh_get_context(sizemap->head.parent_mesh, context);
    if (s != 0) return s;
    if (!file_name) {
        quorvane::reporter(*context, prefix).send(-2071, "Error using provided NULL name.\n");
        return QUORVANE_STATUS_ERROR;
    }
    return 0;
}

// The writers' steps once their file is open: the type test, then the mesh's
// vertex count; each failure sends its message and gives the writer's result.
quorvane_status writer_checks(const quorvane::reporter& report, const quorvane_sizemap* sizemap,
                              int* n) {
    if (!per_vertex_type(sizemap->head.type)) {
        report.send(-2271, "Unsupported sizemap type.\n");
        return QUORVANE_STATUS_ERROR;
    }
    const quorvane_status s = sizemap_mesh_vertex_count(sizemap->head.parent_mesh, n);
    if (s != 0) report.send(-2070, "Error accessing associated mesh.\n");
    return s;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_sizemap* quorvane_sizemap_new_read_sol(quorvane_mesh* mesh,
                                                             const char* file_name) {
    quorvane_context* context = mesh_context(mesh);
    if (!context) return nullptr;
    const quorvane::reporter report(context, "sizemap:read_sol : ");
    if (!file_name) {
        report.send(-2071, "Error using provided NULL name.\n");
        return nullptr;
    }
    int version = 0, dimension = 0;
    const gmf_file_index index = gmf_open_mesh(file_name, gmf_mode_read, &version, &dimension);
    if (!index) {
        report.send(-1070, "Error opening solution file.\n");
        return nullptr;
    }
    int type_count = 0, solution_size = 0;
    int types[gmf_max_types] = {0};
    const int lines =
        gmf_stat_keyword(index, gmf_kw_sol_at_vertices, &type_count, &solution_size, types);
    int n = 0;
    quorvane_status s = 0;
    sizemap_store* store = nullptr;
    if (lines == 0) {
        report.send(-2271, "Unsupported unknown sizemap type.\n");
    } else if ((s = sizemap_mesh_vertex_count(mesh, &n)) != 0) {
        report.send(-2070, "Error accessing associated mesh.\n");
    } else if (lines != n) {
        report.send(-2371, "Error matching mesh and sizemap.\n");
    } else if (type_count != 1 || (types[0] != kScalarField && types[0] != kSymmetricField)) {
        report.send(-2271, "Unsupported sizemap type.\n");
    } else {
        store = sizemap_store_new(n, types[0] == kScalarField ? 1 : 6);
    }
    // A short or malformed line counts an I/O error that the close reports;
    // a failed positioning does not, so it fails the read the same way.
    const bool read = !store || read_sol_lines(index, solution_size, store);
    const bool closed = gmf_close_mesh(index) == 1;
    if (!closed || !read) {
        report.send(-1071, "Error closing solution file.\n");
        sizemap_store_free(store);
        return nullptr;
    }
    if (!store) return nullptr;
    return sizemap_over_store(context, mesh, store, false);
}

QUORVANE_API quorvane_status quorvane_sizemap_write_sol(quorvane_sizemap* sizemap,
                                                        const char* file_name) {
    static const char* const prefix = "sizemap:write_sol : ";
    quorvane_context* context = nullptr;
    quorvane_status s = writer_start(sizemap, file_name, prefix, &context);
    if (s != 0) return s;
    const quorvane::reporter report(context, prefix);
    const gmf_file_index index = gmf_open_mesh(file_name, gmf_mode_write, 2, 3);
    if (!index) {
        report.send(-1070, "Error opening solution file.\n");
        return QUORVANE_STATUS_ERROR;
    }
    const int type = sizemap->head.type;
    int n = 0;
    quorvane_status result = writer_checks(report, sizemap, &n);
    if (result == 0) {
        const bool iso = type == quorvane_sizemap_type_iso_mesh_vertex;
        const int stride = iso ? 1 : 6;
        const int field[1] = {iso ? kScalarField : kSymmetricField};
        quorvane_mesh_write_mesh_set_key(index, gmf_kw_sol_at_vertices, n, 1, field);
        const auto fn =
            reinterpret_cast<quorvane_sizemap_mesh_vertex_function_t>(sizemap->head.function);
        double chunk[kWriteChunk * 6];
        for (int first = 1; first <= n && result == 0; first += kWriteChunk) {
            const int count = n - first + 1 < kWriteChunk ? n - first + 1 : kWriteChunk;
            for (int k = 0; k < count; ++k) {
                s = fn(first + k, chunk + int64_t{stride} * k, sizemap->head.user_data);
                if (s != 0) {
                    report.send(-2070, iso ? "Error accessing sizemap data.\n"
                                           : "Error accessing aniso sizemap data.\n");
                    result = s;
                    // The lines before the failing vertex are written, as
                    // line-by-line writing would have.
                    gmf_set_lines(index, gmf_kw_sol_at_vertices, k, nullptr, chunk);
                    break;
                }
            }
            if (result == 0) gmf_set_lines(index, gmf_kw_sol_at_vertices, count, nullptr, chunk);
        }
    }
    if (gmf_close_mesh(index) != 1) {
        report.send(-1071, "Error closing solution file.\n");
        return QUORVANE_STATUS_ERROR;
    }
    return result;
}

QUORVANE_API quorvane_sizemap* quorvane_sizemap_new_read_bb(quorvane_mesh* mesh,
                                                            const char* file_name) {
    quorvane_context* context = mesh_context(mesh);
    if (!context) return nullptr;
    const quorvane::reporter report(context, "sizemap:read_bb : ");
    if (!file_name) {
        report.send(-2071, "Error using provided NULL name.\n");
        return nullptr;
    }
    file_closer file{std::fopen(file_name, "r")};
    if (!file.f) {
        report.send(-1070, "Error opening solution file.\n");
        return nullptr;
    }
    // The reader's buffer is large: keep it off the stack.
    auto* in = static_cast<word_reader*>(quorvane_malloc(sizeof(word_reader)));
    if (!in) return nullptr;
    new (in) word_reader(file.f);
    struct reader_release {
        word_reader* r;
        ~reader_release() { quorvane_free(r); }
    } release{in};

    // A header word that does not read as an integer fails its step's test.
    int dimension = 0, fields = 0, m = 0, kind = 0;
    if (!header_int(*in, &dimension) || dimension != 3) {
        report.send(-2371, "Error matching mesh and sizemap.\n");
        return nullptr;
    }
    int n = 0;
    if (sizemap_mesh_vertex_count(mesh, &n) != 0) {
        report.send(-2070, "Error accessing associated mesh.\n");
        return nullptr;
    }
    const bool fields_read = header_int(*in, &fields);
    if (!header_int(*in, &m) || m != n) {
        report.send(-2371, "Error matching mesh and sizemap.\n");
        return nullptr;
    }
    if (!header_int(*in, &kind) || kind != 2) {
        report.send(-2271, "Unsupported unknown sizemap type.\n");
        return nullptr;
    }
    if (!fields_read || (fields != 1 && fields != 6)) {
        report.send(-2272, "Error : wrong number of fields in bb file.\n");
        return nullptr;
    }
    sizemap_store* store = sizemap_store_new(n, fields);
    if (!store) return nullptr;
    const int64_t total = int64_t{n} * fields;
    for (int64_t i = 0; i < total; ++i) {
        const word_reader::result r = in->next();
        if (r == word_reader::end) break;  // the rest stays 0.0
        double value = 0.0;
        if (r == word_reader::too_long || !in->number(&value)) {
            report.send(-2070, "Error accessing sizemap data.\n");
            sizemap_store_free(store);
            return nullptr;
        }
        store->values[i] = value;
    }
    if (std::ferror(file.f)) {
        report.send(-2070, "Error accessing sizemap data.\n");
        sizemap_store_free(store);
        return nullptr;
    }
    return sizemap_over_store(context, mesh, store, false);
}

QUORVANE_API quorvane_status quorvane_sizemap_write_bb(quorvane_sizemap* sizemap,
                                                       const char* file_name) {
    static const char* const prefix = "sizemap:write_bb : ";
    quorvane_context* context = nullptr;
    quorvane_status s = writer_start(sizemap, file_name, prefix, &context);
    if (s != 0) return s;
    const quorvane::reporter report(context, prefix);
    FILE* f = std::fopen(file_name, "w");
    if (!f) {
        report.send(-1070, "Error opening solution file.\n");
        return QUORVANE_STATUS_ERROR;
    }
    const int type = sizemap->head.type;
    int n = 0;
    quorvane_status result = writer_checks(report, sizemap, &n);
    if (result == 0) {
        const bool iso = type == quorvane_sizemap_type_iso_mesh_vertex;
        const auto fn =
            reinterpret_cast<quorvane_sizemap_mesh_vertex_function_t>(sizemap->head.function);
        std::fprintf(f, "%d ", 3);
        std::fprintf(f, "%d %d %d\n", iso ? 1 : 6, n, 2);
        double v[6] = {0, 0, 0, 0, 0, 0};
        for (int i = 1; i <= n; ++i) {
            s = fn(i, v, sizemap->head.user_data);
            if (s != 0) {
                report.send(-2070, iso ? "Error accessing sizemap data.\n"
                                       : "Error accessing aniso sizemap data.\n");
                result = s;
                break;
            }
            if (iso) {
                std::fprintf(f, "%.8g ", v[0]);
                if (i % 8 == 0) std::fputc('\n', f);
            } else {
                std::fprintf(f, "%.8g %.8g %.8g %.8g %.8g %.8g\n", v[0], v[1], v[2], v[3], v[4],
                             v[5]);
            }
        }
        if (result == 0) std::fputc('\n', f);
    }
    // A short write shows in the stream's error flag or at the close.
    const bool write_failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || write_failed) {
        report.send(-1071, "Error closing solution file.\n");
        return QUORVANE_STATUS_ERROR;
    }
    return result;
}

}  // extern "C"
