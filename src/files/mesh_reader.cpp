// Reads a .mesh/.meshb file into a new in-memory mesh, one keyword block at a
// time, straight through the mesh setters.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/mman.h>
#include <sys/stat.h>

#include "core/owned.h"
#include "core/progress_tracker.h"
#include "core/reporter.h"
#include "files/gmf/gmf.h"
#include "files/mesh_gmf_keywords.h"
#include "files/option_list.h"
#include "mesh/mesh_store.h"
#include "quorvane.h"
#include "quorvane_stubs.h"

using namespace mesh_gmf;

namespace {

constexpr int kProgressCode = QUORVANE_MESSAGE_PROGRESS;

constexpr const char* kTagSystemMemoryText =
    "Unable to allocate memory to create tag system.\n";

// The store's arrays are filled once, front to back, right after they are
// made: on large pages the kernel takes one fault per 2 MiB instead of one
// per 4 KiB. Only the whole large pages inside the array are marked, so no
// memory beyond it is touched. A refusal changes nothing.
void prefer_large_pages(void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t large = uintptr_t{1} << 21;
    if (bytes < 2 * large) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + large - 1) & ~(large - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(large - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Element lines of N vertices and a tag (N + 1 integers each) into the
// store's vertex and tag arrays, up to the first line naming a vertex outside
// 1..range; returns the lines stored.
template <int N>
int store_element_lines(const int* v, int lines, uint32_t range, int32_t* to, int32_t* tag) {
    int j = 0;
    for (; j < lines; ++j, v += N + 1, to += N) {
        bool out = false;
        for (int k = 0; k < N; ++k) out |= static_cast<uint32_t>(v[k]) - 1u >= range;
        if (out) break;
        std::memcpy(to, v, sizeof(int32_t) * N);
        tag[j] = v[N];
    }
    return j;
}

struct read_options {
    int policy = QUORVANE_HIGH_ORDER_READ_SECOND_ORDER_ALONE;
    int* form_report = nullptr;
    bool progress = false;
    int progress_flags = 0;
};

class mesh_file_reader {
public:
    mesh_file_reader(quorvane_context* context, const read_options& options)
        : context_(context), report_(context, "quorvane_mesh_new_read_mesh : "), options_(options) {}

    quorvane_mesh* run(const char* file_name);

private:
    bool fail(int code, int status, const char* text) {
        report_.send(code, "%s", text);
        status_ = status;
        return false;
    }
    bool store_failed(const element_kind& kind, int status);
    bool read_failed(const element_kind& kind);

    void progress(double percent, const char* label, int flags) {
        if (options_.progress) progress_tracker_update(tracker_, kProgressCode, percent, label, flags);
    }
    // Called after line i of a group; reports at every 100th line.
    void line_progress(int i, const char* label) {
        if (options_.progress && i % 100 == 0 && total_ > 0)
            progress(base_ + 98.0 * i / total_, label, 0);
    }
    void group_progress(int lines, const char* label, bool moves_base = true) {
        if (!options_.progress) return;
        if (moves_base && total_ > 0) base_ += 98.0 * lines / total_;
        progress(base_, label, options_.progress_flags);
    }

    int line_count(int keyword) const { return gmf_stat_keyword(file_, keyword); }
    bool go_to(int keyword) const { return gmf_goto_keyword(file_, keyword) == 0; }
    bool vertex_in_range(int v) const { return v >= 1 && v <= vertex_count_; }

    int store_arrays(int slot_a, void** a, size_t item_a, int slot_b, void** b, size_t item_b,
                     int32_t expected);
    template <class Chunk>
    bool read_chunks(int keyword, int lines, const char* label, Chunk&& chunk);
    template <class Line>
    bool read_lines(int keyword, int lines, const char* label, Line&& line);
    template <class Line>
    bool each_line(int first, int from, int n, int ni, int nr, const char* label, Line&& line);
    bool read_vertices();
    bool read_required_vertices();
    bool read_element_kind(const element_kind& kind);
    bool read_linear_lines(const element_kind& kind, int n, const char* label);
    bool read_second_order_lines(const element_kind& kind, int first, int lines);
    bool read_extra_vertex_lines(const element_kind& kind, int lines);
    bool read_required_elements(const element_kind& kind, int element_count);
    bool read_corners();
    bool read_ridges();
    bool read_vectors(const vector_group& group);
    bool read_vector_references(const vector_reference& reference, int vectors);
    bool read_subdomains();
    bool read_composite_tags();
    bool read_composite_pass(quorvane_tag_system* tags, int lines, int* capacity, int** list);

    quorvane_context* context_;
    quorvane::reporter report_;
    read_options options_;
    progress_tracker* tracker_ = nullptr;
    quorvane_mesh* mesh_ = nullptr;
    int file_ = 0;
    int version_ = 0;
    int dimension_ = 0;
    int vertex_count_ = 0;
    int status_ = 0;
    double base_ = 2.0;
    double total_ = 0.0;
    bool used_extra_form_ = false;
    bool used_second_form_ = false;
    quorvane::owned<double> vectors_;  // the Normals or Tangents table being used
    int64_t file_bytes_ = 0;     // size of the file, the bound of any list in it
    int* ints_ = nullptr;        // block of lines being read: integer fields
    double* reals_ = nullptr;    // and real fields
    int extra_[extra_list_capacity];
};

// Chunks of lines large enough for binary blocks to be read from the file
// straight into them, small enough to stay in cache.
constexpr int kChunkLines = 4096;
constexpr const char* kReadErrorText =
    "Unknown error while reading the mesh.\n";

// Reads `lines` lines of a keyword without counted lists, a chunk at a time,
// and hands each to line(i, ints, reals) with i from 1. A short or malformed
// read stops the call: what follows would be made of zeros.
template <class Chunk>
bool mesh_file_reader::read_chunks(int keyword, int lines, const char* label, Chunk&& chunk) {
    if (lines <= 0) return true;
    int ni = 0, nr = 0;
    if (gmf_line_shape(file_, keyword, &ni, &nr) != 0 || ni > max_int_fields || nr > 3)
        return fail(QUORVANE_MESSAGE_MESH_ACCESS, QUORVANE_STATUS_ERROR, kReadErrorText);
    for (int done = 0; done < lines;) {
        const int n = lines - done < kChunkLines ? lines - done : kChunkLines;
        if (gmf_get_lines(file_, keyword, n, ints_, reals_) != 0)
            return fail(QUORVANE_MESSAGE_MESH_ACCESS, QUORVANE_STATUS_ERROR, kReadErrorText);
        if (!chunk(done + 1, n, ni, nr)) return false;
        done += n;
    }
    if (label) group_progress(lines, label);
    return true;
}

// Lines from..n-1 of the chunk whose first line is line `first` of the
// block, each handed to line(i, ints, reals) with its progress report after.
template <class Line>
bool mesh_file_reader::each_line(int first, int from, int n, int ni, int nr, const char* label,
                                 Line&& line) {
    for (int j = from; j < n; ++j) {
        const int i = first + j;
        if (!line(i, &ints_[j * ni], &reals_[j * nr])) return false;
        if (label) line_progress(i, label);
    }
    return true;
}

// Hands each line to line(i, ints, reals) with i from 1, with its progress
// report after it.
template <class Line>
bool mesh_file_reader::read_lines(int keyword, int lines, const char* label, Line&& line) {
    return read_chunks(keyword, lines, label, [&](int first, int n, int ni, int nr) {
        return each_line(first, 0, n, ni, nr, label, line);
    });
}

// The store's arrays of two item slots, sized as their first sets would
// size them, for lines to land in directly: 0 with both set, 1 when the
// slots must be used (a slot not the store's, or its count is not the
// block's), else the failure status of a first set.
int mesh_file_reader::store_arrays(int slot_a, void** a, size_t item_a, int slot_b, void** b,
                                   size_t item_b, int32_t expected) {
    int32_t count_a = 0, count_b = 0;
    const int st = mesh_store_fill_items(mesh_, slot_a, a, &count_a);
    if (st != 0) return st;
    const int st2 = mesh_store_fill_items(mesh_, slot_b, b, &count_b);
    if (st2 != 0) return st2;
    if (count_a != expected || count_b != expected || !*a || !*b) return 1;
    prefer_large_pages(*a, item_a * static_cast<size_t>(expected));
    prefer_large_pages(*b, item_b * static_cast<size_t>(expected));
    return 0;
}

bool mesh_file_reader::store_failed(const element_kind& kind, int status) {
    report_.send(kind.store_code, " Unable to store %s.\n", kind.singular);
    status_ = status;
    return false;
}

bool mesh_file_reader::read_failed(const element_kind& kind) {
    report_.send(kind.read_code, " Unknown error0 while trying to read %s.\n", kind.singular);
    status_ = QUORVANE_STATUS_ERROR;
    return false;
}


bool mesh_file_reader::read_vertices() {
    const int nv = line_count(kw_vertices);
    if (nv <= 0) return true;
    int st = quorvane_mesh_set_vertex_count(mesh_, nv);
    if (st != 0)
        return fail(QUORVANE_MESSAGE_VERTEX_NO_MEMORY, st,
                    "Unable to allocate memory for vertices storage.\n");
    if (!go_to(kw_vertices))
        return fail(QUORVANE_MESSAGE_VERTEX_READ, QUORVANE_STATUS_ERROR,
                    "Unknown error0 while trying to read vertices.\n");
    bool nan_found = false;
    const int dim = dimension_;
    // Our own mesh is the in-memory store: lines go straight to its arrays.
    void* xyz = nullptr;
    void* tags = nullptr;
    bool bulk = false;
    // A vertex's three coordinates (0 for a 2D file's third), NaN read as 0
    // and noted.
    auto coordinates = [&](const double* x, double* c) {
        c[0] = x[0];
        c[1] = x[1];
        c[2] = dim == 3 ? x[2] : 0.0;
        for (int k = 0; k < 3; ++k) {
            if (std::isnan(c[k])) {
                c[k] = 0.0;
                nan_found = true;
            }
        }
    };
    auto line = [&](int i, const int* ref, const double* x) {
        double c[3];
        coordinates(x, c);
        if (i == 1) {
            const int s1 = store_arrays(mesh_slot_number_vertex_coordinates, &xyz, 3 * sizeof(double),
                                        mesh_slot_number_vertex_tag, &tags, sizeof(int32_t), nv);
            if (s1 < 0) return fail(QUORVANE_MESSAGE_VERTEX_STORE, s1, " Unable to store vertices.\n");
            bulk = s1 == 0;
        }
        if (bulk) {
            double* to = static_cast<double*>(xyz) + 3 * static_cast<size_t>(i - 1);
            to[0] = c[0];
            to[1] = c[1];
            to[2] = c[2];
            static_cast<int32_t*>(tags)[i - 1] = *ref;
            return true;
        }
        int s2 = quorvane_mesh_set_vertex_coordinates(mesh_, i, c);
        if (s2 == 0) s2 = quorvane_mesh_set_vertex_tag(mesh_, i, ref);
        if (s2 != 0) return fail(QUORVANE_MESSAGE_VERTEX_STORE, s2, " Unable to store vertices.\n");
        return true;
    };
    const char* const label = "reading mesh progression (Ve)";
    const bool ok = read_chunks(kw_vertices, nv, label, [&](int first, int lines, int ni, int nr) {
        if (!bulk || options_.progress) return each_line(first, 0, lines, ni, nr, label, line);
        // Lines into the store's arrays in one tight pass, where no
        // progress reports fall between them: nothing here can fail.
        double* to = static_cast<double*>(xyz) + 3 * static_cast<size_t>(first - 1);
        int32_t* tag = static_cast<int32_t*>(tags) + (first - 1);
        for (int j = 0; j < lines; ++j, to += 3) {
            coordinates(&reals_[j * nr], to);
            tag[j] = ints_[j * ni];
        }
        return true;
    });
    if (!ok) return false;
    vertex_count_ = nv;
    if (nan_found)
        return fail(QUORVANE_MESSAGE_VERTEX_NAN, QUORVANE_STATUS_ERROR,
                    " NAN found in mesh vertex coordinates.\n");
    return true;
}

bool mesh_file_reader::read_required_vertices() {
    const int lines = line_count(kw_required_vertices);
    if (vertex_count_ <= 0 || lines <= 0) return true;
    if (!go_to(kw_required_vertices))
        return fail(QUORVANE_MESSAGE_VERTEX_READ, QUORVANE_STATUS_ERROR,
                    " Unknown error1 while trying to read "
                    "RequiredVertices.\n");
    static const char* const kText =
        " Unable to set vertex required property.\n";
    const int zero = 0, one = 1;
    for (int v = 1; v <= vertex_count_; ++v) {
        const int st = quorvane_mesh_set_vertex_required_status(mesh_, v, &zero);
        if (st != 0) return fail(QUORVANE_MESSAGE_VERTEX_STORE, st, kText);
    }
    return read_lines(kw_required_vertices, lines, "reading mesh progression (rV)",
                      [&](int, const int* f, const double*) {
                          if (!vertex_in_range(f[0])) return true;
                          const int st = quorvane_mesh_set_vertex_required_status(mesh_, f[0], &one);
                          return st == 0 || fail(QUORVANE_MESSAGE_VERTEX_STORE, st, kText);
                      });
}

// Linear lines become elements 1..n: vertices, then the ref.
bool mesh_file_reader::read_linear_lines(const element_kind& kind, int n, const char* label) {
    if (!go_to(kind.linear_keyword)) return read_failed(kind);
    const int nvert = kind.vertex_count;
    void* vertices = nullptr;
    void* tags = nullptr;
    bool bulk = false;
    // One line: false after its failure was reported.
    auto line = [&](int i, const int* v) {
        // The store does not check vertex numbers; a file naming a vertex it
        // lacks would leave elements pointing nowhere.
        for (int k = 0; k < nvert; ++k)
            if (!vertex_in_range(v[k])) return store_failed(kind, QUORVANE_STATUS_ERROR);
        if (i == 1) {
            // The elements of this block are the kind's first n: when the
            // store holds exactly n, lines go straight to its arrays.
            const int s1 = store_arrays(kind.vertices_slot, &vertices,
                                        sizeof(int32_t) * static_cast<size_t>(nvert), kind.tag_slot,
                                        &tags, sizeof(int32_t), n);
            if (s1 < 0) return store_failed(kind, s1);
            bulk = s1 == 0;
        }
        if (bulk) {
            std::memcpy(static_cast<int32_t*>(vertices) + static_cast<size_t>(i - 1) * nvert, v,
                        sizeof(int32_t) * static_cast<size_t>(nvert));
            static_cast<int32_t*>(tags)[i - 1] = v[nvert];
            return true;
        }
        int st = kind.set_vertices(mesh_, i, v);
        if (st == 0) st = kind.set_tag(mesh_, i, &v[nvert]);
        return st == 0 || store_failed(kind, st);
    };
    return read_chunks(kind.linear_keyword, n, label, [&](int first, int lines, int ni, int) {
        int j = 0;
        if (bulk && !options_.progress && ni == nvert + 1) {
            // Lines into the store's arrays in one tight pass: the same
            // checks, stores and first failure as line by line, where no
            // progress reports fall between them.
            const uint32_t range = static_cast<uint32_t>(vertex_count_);
            int32_t* to = static_cast<int32_t*>(vertices) + static_cast<size_t>(first - 1) * nvert;
            int32_t* tag = static_cast<int32_t*>(tags) + (first - 1);
            switch (nvert) {
                case 2: j = store_element_lines<2>(ints_, lines, range, to, tag); break;
                case 3: j = store_element_lines<3>(ints_, lines, range, to, tag); break;
                case 4: j = store_element_lines<4>(ints_, lines, range, to, tag); break;
                case 5: j = store_element_lines<5>(ints_, lines, range, to, tag); break;
                case 6: j = store_element_lines<6>(ints_, lines, range, to, tag); break;
                case 8: j = store_element_lines<8>(ints_, lines, range, to, tag); break;
                default: break;  // no other kind; line by line below
            }
            if (j == lines) return true;
        }
        return each_line(first, j, lines, ni, 0, label,
                         [&](int i, const int* v, const double*) { return line(i, v); });
    });
}

// Second-order lines become elements first..: vertices, extra vertices, ref.
bool mesh_file_reader::read_second_order_lines(const element_kind& kind, int first, int lines) {
    if (!go_to(kind.second_order_keyword)) return read_failed(kind);
    const int nvert = kind.vertex_count;
    const int fields = nvert + kind.fixed_extra + 1;
    const int code = kind.base_code + kind.fixed_extra;
    return read_lines(kind.second_order_keyword, lines, "reading mesh progression (Ef)",
                      [&](int j, const int* v, const double*) {
                          for (int k = 0; k < nvert; ++k)
                              if (!vertex_in_range(v[k])) return store_failed(kind, QUORVANE_STATUS_ERROR);
                          // 0 stands for an extra vertex the writer's source did not supply.
                          for (int k = nvert; k < fields - 1; ++k)
                              if (v[k] != 0 && !vertex_in_range(v[k])) return store_failed(kind, QUORVANE_STATUS_ERROR);
                          const int element = first + j - 1;
                          int st = kind.set_vertices(mesh_, element, v);
                          if (st == 0) st = kind.set_tag(mesh_, element, &v[fields - 1]);
                          if (st == 0) st = kind.set_extra(mesh_, element, code, &v[nvert]);
                          return st == 0 || store_failed(kind, st);
                      });
}

bool mesh_file_reader::read_extra_vertex_lines(const element_kind& kind, int lines) {
    if (!go_to(kind.extra_keyword)) return read_failed(kind);
    if (lines <= 0) return true;  // an empty group reports nothing, as in read_lines
    const int code = kind.base_code + kind.fixed_extra;
    int list[max_fixed_extra];
    for (int i = 1; i <= lines; ++i) {
        int element = 0, count = 0;
        gmf_get_line(file_, kind.extra_keyword, &element, &count, extra_list_capacity,
                     static_cast<int>(sizeof(int)), extra_);
        // The list ends at its first 0; the setter takes the kind's fixed
        // count, so only that many entries matter.
        int kept = count < extra_list_capacity ? count : extra_list_capacity;
        if (kept > kind.fixed_extra) kept = kind.fixed_extra;
        int k = 0;
        for (; k < kept && extra_[k] != 0; ++k) {
            if (!vertex_in_range(extra_[k])) return store_failed(kind, QUORVANE_STATUS_ERROR);
            list[k] = extra_[k];
        }
        for (; k < kind.fixed_extra; ++k) list[k] = 0;
        const int st = kind.set_extra(mesh_, element, code, list);
        if (st != 0) return store_failed(kind, st);
        line_progress(i, "reading mesh progression (Ee)");
    }
    group_progress(lines, "reading mesh progression (Ee)");
    return true;
}

// Required flags name elements by their place in the file; in the
// second-order form that place is also their number in the mesh, so a
// second-order element keeps its flag through a round trip.
bool mesh_file_reader::read_required_elements(const element_kind& kind, int element_count) {
    if (!kind.required_keyword) return true;
    const int lines = line_count(kind.required_keyword);
    if (lines <= 0) return true;
    if (!go_to(kind.required_keyword)) return read_failed(kind);
    const int zero = 0, one = 1;
    for (int e = 1; e <= element_count; ++e) {
        const int st = kind.set_required(mesh_, e, &zero);
        if (st != 0) return store_failed(kind, st);
    }
    return read_lines(kind.required_keyword, lines, nullptr, [&](int, const int* f, const double*) {
        if (f[0] < 1 || f[0] > element_count) return true;
        const int st = kind.set_required(mesh_, f[0], &one);
        return st == 0 || store_failed(kind, st);
    });
}

bool mesh_file_reader::read_element_kind(const element_kind& kind) {
    const int n = line_count(kind.linear_keyword);
    const int second_lines = line_count(kind.second_order_keyword);
    const int extra_lines = line_count(kind.extra_keyword);
    const bool s = second_lines > 0, x = extra_lines > 0;
    bool second_form = false;
    switch (options_.policy) {
        case QUORVANE_HIGH_ORDER_READ_EXTRA_VERTICES: second_form = false; break;
        case QUORVANE_HIGH_ORDER_READ_SECOND_ORDER: second_form = true; break;
        case QUORVANE_HIGH_ORDER_READ_SECOND_ORDER_FIRST: second_form = s; break;
        default: second_form = s && !x; break;
    }
    (second_form ? used_second_form_ : used_extra_form_) = true;

    const int64_t total = static_cast<int64_t>(n) + (second_form ? second_lines : 0);
    if (total > INT32_MAX) return store_failed(kind, QUORVANE_STATUS_ERROR);
    const int st = kind.set_count(mesh_, static_cast<int>(total));
    if (st != 0) return store_failed(kind, st);
    if (second_form) {
        if (!read_linear_lines(kind, n, "reading mesh progression (Ei)")) return false;
        if (!read_second_order_lines(kind, n + 1, second_lines)) return false;
    } else {
        if (!read_linear_lines(kind, n, "reading mesh progression (Em)")) return false;
        if (!read_extra_vertex_lines(kind, extra_lines)) return false;
    }
    return read_required_elements(kind, static_cast<int>(total));
}

bool mesh_file_reader::read_corners() {
    const int lines = line_count(kw_corners);
    if (vertex_count_ <= 0 || lines <= 0) return true;
    if (!go_to(kw_corners))
        return fail(QUORVANE_MESSAGE_CORNER_READ, QUORVANE_STATUS_ERROR,
                    " Unknown error1 while trying to read Corners.\n");
    const int zero = 0, one = 1;
    for (int v = 1; v <= vertex_count_; ++v) {
        const int st = quorvane_mesh_set_vertex_corner_property(mesh_, v, &zero);
        if (st != 0)
            return fail(QUORVANE_MESSAGE_CORNER_STORE, st,
                        " Unable to unset vertex corner property.\n");
    }
    return read_lines(kw_corners, lines, "reading mesh progression (cV)",
                      [&](int, const int* f, const double*) {
                          if (!vertex_in_range(f[0])) return true;
                          const int st = quorvane_mesh_set_vertex_corner_property(mesh_, f[0], &one);
                          return st == 0 ||
                                 fail(QUORVANE_MESSAGE_CORNER_STORE, st,
                                      " Unable to set vertex corner "
                                      "property.\n");
                      });
}

bool mesh_file_reader::read_ridges() {
    int ne = 0;
    int st = quorvane_mesh_get_edge_count(mesh_, &ne);
    if (st != 0)
        return fail(QUORVANE_MESSAGE_EDGE_STORE, st, " Unable to get number of edges.\n");
    const int lines = line_count(kw_ridges);
    if (ne <= 0 || lines <= 0) return true;
    if (!go_to(kw_ridges))
        return fail(QUORVANE_MESSAGE_EDGE_STORE, QUORVANE_STATUS_ERROR,
                    " Unknown error1 while trying to read Ridges.\n");
    static const char* const kText =
        " Unable to set edge ridge property.\n";
    const int zero = 0, one = 1;
    for (int e = 1; e <= ne; ++e) {
        st = quorvane_mesh_set_edge_ridge_property(mesh_, e, &zero);
        if (st != 0) return fail(QUORVANE_MESSAGE_RIDGE_STORE, st, kText);
    }
    return read_lines(kw_ridges, lines, "reading mesh progression (rE)",
                      [&](int, const int* f, const double*) {
                          if (f[0] < 1 || f[0] > ne) return true;
                          const int s2 = quorvane_mesh_set_edge_ridge_property(mesh_, f[0], &one);
                          return s2 == 0 || fail(QUORVANE_MESSAGE_RIDGE_STORE, s2, kText);
                      });
}

// A table of vectors, then its reference keywords, each only where the file
// has lines of it.
bool mesh_file_reader::read_vectors(const vector_group& group) {
    const int count = line_count(group.keyword);
    if (count <= 0) return true;
    if (!go_to(group.keyword)) {
        report_.send(QUORVANE_MESSAGE_NORMAL_READ, " Unknown error1 while trying to read %s.\n",
                     group.name);
        status_ = QUORVANE_STATUS_ERROR;
        return false;
    }
    vectors_ = quorvane::allocate_array<double>(3 * static_cast<int64_t>(count));
    if (!vectors_) {
        report_.send(QUORVANE_MESSAGE_NORMAL_NO_MEMORY,
                     " Not enough memory while trying to read %s.\n", group.name);
        status_ = QUORVANE_STATUS_NO_MEMORY;
        return false;
    }
    const int dim = dimension_;
    const bool ok = read_lines(group.keyword, count, group.label, [&](int i, const int*, const double* x) {
        double* v = &vectors_[3 * static_cast<size_t>(i - 1)];
        v[0] = x[0];
        v[1] = x[1];
        v[2] = dim == 3 ? x[2] : 0.0;
        return true;
    });
    for (int r = 0; ok && r < group.reference_count; ++r)
        if (!read_vector_references(group.references[r], count)) return false;
    vectors_.reset();
    return ok;
}

// Every entity's vector is cleared first; then each line in range (entity,
// local vertex where the keyword has one, vector number from 1) sets one.
bool mesh_file_reader::read_vector_references(const vector_reference& reference, int vectors) {
    const int lines = line_count(reference.keyword);
    if (lines <= 0) return true;
    if (!go_to(reference.keyword)) {
        report_.send(reference.position_code, " Unknown error1 while trying to read %s.\n",
                     reference.name);
        status_ = QUORVANE_STATUS_ERROR;
        return false;
    }
    int count = vertex_count_;
    if (reference.locals > 0) {
        const int st = reference.get_count(mesh_, &count);
        if (st != 0) return fail(reference.count_code, st, reference.count_text);
        if (count <= 0) return true;
    }
    auto store_failed = [&](int st) {
        report_.send(reference.store_code, " Unable to store %s.\n", reference.name);
        status_ = st;
        return false;
    };
    const double zero[3] = {0.0, 0.0, 0.0};
    const int locals = reference.locals > 0 ? reference.locals : 1;
    for (int e = 1; e <= count; ++e) {
        for (int k = 1; k <= locals; ++k) {
            const int st = reference.set(mesh_, e, k, zero);
            if (st != 0) return store_failed(st);
        }
    }
    return read_lines(reference.keyword, lines, reference.label, [&](int, const int* f, const double*) {
        const int local = reference.locals > 0 ? f[1] : 1;
        const int number = reference.locals > 0 ? f[2] : f[1];
        if (f[0] < 1 || f[0] > count || local < 1 || local > locals || number < 1 || number > vectors)
            return true;
        const int st = reference.set(mesh_, f[0], local, &vectors_[3 * static_cast<size_t>(number - 1)]);
        return st == 0 || store_failed(st);
    });
}

bool mesh_file_reader::read_subdomains() {
    const int ns = line_count(kw_subdomain_from_geom);
    if (ns <= 0) return true;
    static const char* const kText = " Unable to store subdomains.\n";
    int st = quorvane_mesh_set_subdomain_count(mesh_, ns);
    if (st != 0) return fail(QUORVANE_MESSAGE_SUBDOMAIN_STORE, st, kText);
    if (!go_to(kw_subdomain_from_geom))
        return fail(QUORVANE_MESSAGE_SUBDOMAIN_READ, QUORVANE_STATUS_ERROR,
                    " Unknown error1 while trying to read subdomains.\n");
    return read_lines(kw_subdomain_from_geom, ns, "reading mesh progression (SD)",
                      [&](int i, const int* f, const double*) {
                          const int seed_type = f[0] == 2 ? 1000 : f[0] == 3 ? 2000 : f[0] == 4 ? 3000 : 0;
                          const int sign = f[2] > 0 ? 1 : f[2] < 0 ? -1 : 0;
                          const int s2 = quorvane_mesh_set_subdomain_description(mesh_, i, f[3],
                                                                                 seed_type, f[1], sign);
                          return s2 == 0 || fail(QUORVANE_MESSAGE_SUBDOMAIN_STORE, s2, kText);
                      });
}

// One pass over Composite_Tags with lists of up to *capacity base tags; a
// longer line is passed over and raises *capacity for a second pass.
bool mesh_file_reader::read_composite_pass(quorvane_tag_system* tags, int lines, int* capacity,
                                           int** list) {
    if (!go_to(kw_composite_tags))
        return fail(QUORVANE_MESSAGE_SUBDOMAIN_READ, QUORVANE_STATUS_ERROR,
                    " Unknown error1 while trying to read tag system.\n");
    const int cap = *capacity;
    int largest = cap;
    for (int i = 1; i <= lines; ++i) {
        int composite = 0, count = 0;
        gmf_get_line(file_, kw_composite_tags, &composite, &count, cap, static_cast<int>(sizeof(int)),
                     *list);
        if (count > cap) {
            if (count > largest) largest = count;
        } else if (count > 0) {
            // Only running out of memory counts: it would leave the tag
            // system short of what the file defines.
            int st = 0;
            for (int k = 0; k < count && st != QUORVANE_STATUS_NO_MEMORY; ++k) st = quorvane_tag_system_add_base_tag(tags, (*list)[k]);
            int wished = composite;
            if (st != QUORVANE_STATUS_NO_MEMORY) st = quorvane_tag_system_get_composite_tag(tags, *list, count, &wished);
            if (st == QUORVANE_STATUS_NO_MEMORY) return fail(QUORVANE_MESSAGE_NO_MEMORY, QUORVANE_STATUS_NO_MEMORY, kTagSystemMemoryText);
        }
        line_progress(i, "reading mesh progression (CT)");
    }
    if (largest > cap) {
        // A list longer than the whole file cannot be real: the line is
        // broken, and the file is refused rather than a block allocated for it.
        if (static_cast<int64_t>(largest) > file_bytes_)
            return fail(QUORVANE_MESSAGE_SUBDOMAIN_READ, QUORVANE_STATUS_ERROR,
                        " Unknown error1 while trying to read tag "
                        "system.\n");
        int* grown = static_cast<int*>(std::realloc(*list, static_cast<size_t>(largest) * sizeof(int)));
        if (!grown) return fail(QUORVANE_MESSAGE_NO_MEMORY, QUORVANE_STATUS_NO_MEMORY, kTagSystemMemoryText);
        *list = grown;
        *capacity = largest;
    }
    return true;
}

bool mesh_file_reader::read_composite_tags() {
    const int nc = line_count(kw_composite_tags);
    if (nc <= 0) return true;
    quorvane_tag_system* tags = quorvane_tag_system_new(1000);
    if (!tags) return fail(QUORVANE_MESSAGE_NO_MEMORY, QUORVANE_STATUS_NO_MEMORY, kTagSystemMemoryText);
    int st = quorvane_mesh_set_tag_system(mesh_, tags);
    if (st != 0) {
        quorvane_tag_system_delete(tags);
        return fail(QUORVANE_MESSAGE_MESH_SETUP, st, "Error setting mesh tag system.\n");
    }
    int capacity = 20;
    int* list = static_cast<int*>(std::malloc(static_cast<size_t>(capacity) * sizeof(int)));
    if (!list) return fail(QUORVANE_MESSAGE_NO_MEMORY, QUORVANE_STATUS_NO_MEMORY, kTagSystemMemoryText);
    const int first_capacity = capacity;
    bool ok = read_composite_pass(tags, nc, &capacity, &list);
    if (ok && capacity != first_capacity) ok = read_composite_pass(tags, nc, &capacity, &list);
    std::free(list);
    if (!ok) return false;
    group_progress(nc, "reading mesh progression (CT)", false);
    if (quorvane_mesh_create_tag_system_from_existing_tags(mesh_) == QUORVANE_STATUS_NO_MEMORY)
        return fail(QUORVANE_MESSAGE_NO_MEMORY, QUORVANE_STATUS_NO_MEMORY, kTagSystemMemoryText);
    return true;
}

quorvane_mesh* mesh_file_reader::run(const char* file_name) {
    if (options_.progress) {
        tracker_ = progress_tracker_new(context_, 100, 10);
        progress(0.0, "reading mesh progression (++)", options_.progress_flags);
    }
    bool ok = false;
    file_ = file_name ? gmf_open_mesh(file_name, 1, &version_, &dimension_) : 0;
    if (file_) {
        struct stat info;
        file_bytes_ = ::stat(file_name, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    }
    if (!file_) {
        fail(QUORVANE_MESSAGE_OPEN_FAILED, QUORVANE_STATUS_ERROR, "Error opening mesh file for reading.\n");
    } else {
        if (line_count(kw_end) <= 0)
            report_.send(QUORVANE_MESSAGE_MISSING_END, "Warning: missing END keyword in mesh file.\n");
        static const int counted[] = {
            kw_vertices, kw_required_vertices, kw_edges, kw_edges_p2, kw_triangles, kw_triangles_p2,
            kw_quadrilaterals, kw_quadrilaterals_q2, kw_tetrahedra, kw_tetrahedra_p2, kw_hexahedra,
            kw_hexahedra_q2, kw_pyramids, kw_pyramids_p2, kw_prisms, kw_prisms_p2, kw_corners,
            kw_ridges, kw_normals, kw_normal_at_vertices, kw_normal_at_triangle_vertices,
            kw_normal_at_quadrilateral_vertices, kw_tangents, kw_tangent_at_edge_vertices,
            kw_subdomain_from_geom};
        for (int kw : counted) total_ += line_count(kw);
        total_ += 2.0 * line_count(kw_composite_tags);
        progress(1.0, "reading mesh progression (.+)", 0);

        mesh_ = quorvane_mesh_new_in_memory(context_);
        ints_ = static_cast<int*>(quorvane_malloc(sizeof(int) * kChunkLines * max_int_fields));
        reals_ = static_cast<double*>(quorvane_malloc(sizeof(double) * kChunkLines * 3));
        int st = 0;
        if (!mesh_) {
            fail(QUORVANE_MESSAGE_NO_MEMORY, QUORVANE_STATUS_NO_MEMORY, "Unable to allocate memory to create mesh.\n");
        } else if (!ints_ || !reals_) {
            status_ = QUORVANE_STATUS_NO_MEMORY;  // reported below as "Not enough memory."
        } else if ((st = quorvane_mesh_set_dimension(mesh_, dimension_)) != 0) {
            fail(QUORVANE_MESSAGE_MESH_SETUP, st, "Error setting mesh dimension.\n");
        } else {
            progress(2.0, "reading mesh progression (+.)", 0);
            ok = read_vertices() && read_required_vertices();
            for (int k = 0; ok && k < kind_count; ++k) ok = read_element_kind(element_kinds[k]);
            if (ok && options_.form_report)
                *options_.form_report = used_extra_form_ && used_second_form_ ? QUORVANE_MESH_FORM_BOTH
                                        : used_second_form_ ? QUORVANE_MESH_FORM_SECOND_ORDER
                                                            : QUORVANE_MESH_FORM_EXTRA_VERTICES;
            ok = ok && read_corners() && read_ridges() && read_vectors(vector_groups[0]) && read_vectors(vector_groups[1]) &&
                 read_subdomains() && read_composite_tags();
        }
        vectors_.reset();
        quorvane_free(ints_);
        quorvane_free(reals_);
        ints_ = nullptr;
        reals_ = nullptr;
        // A short read anywhere shows up as a failed close: the mesh read so
        // far is incomplete and is not handed out.
        if (gmf_close_mesh(file_) == 0 && ok) {
            ok = fail(QUORVANE_MESSAGE_MESH_ACCESS, QUORVANE_STATUS_ERROR, kReadErrorText);
        }
        file_ = 0;
    }
    if (ok) progress(100.0, "reading mesh progression (--)", options_.progress_flags);
    quorvane_free(tracker_);
    tracker_ = nullptr;
    if (ok) return mesh_;
    if (status_ == QUORVANE_STATUS_NO_MEMORY) report_.send(QUORVANE_MESSAGE_NO_MEMORY, "Not enough memory.\n");
    quorvane_mesh_delete(mesh_);
    mesh_ = nullptr;
    return nullptr;
}

read_options parse_options(int n_options, va_list& args) {
    read_options o;
    quorvane::read_option_list(n_options, args, [&](int key, va_list& values) {
        switch (key) {
            case QUORVANE_READ_MESH_HIGH_ORDER_POLICY: o.policy = va_arg(values, int); return true;
            case QUORVANE_READ_MESH_FORM_REPORT: o.form_report = va_arg(values, int*); return true;
            case QUORVANE_READ_MESH_PROGRESS:
                o.progress = true;
                o.progress_flags = va_arg(values, int);
                return true;
            default: return false;
        }
    });
    if (o.policy < QUORVANE_HIGH_ORDER_READ_EXTRA_VERTICES ||
        o.policy > QUORVANE_HIGH_ORDER_READ_SECOND_ORDER_FIRST)
        o.policy = QUORVANE_HIGH_ORDER_READ_SECOND_ORDER_ALONE;
    return o;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_mesh* quorvane_mesh_new_read_mesh_extended(quorvane_context* context,
                                                                 const char* file_name,
                                                                 int n_options, ...) {
    va_list args;
    va_start(args, n_options);
    const read_options options = parse_options(n_options, args);
    va_end(args);
    mesh_file_reader reader(context, options);
    return reader.run(file_name);
}

QUORVANE_API quorvane_mesh* quorvane_mesh_new_read_mesh(quorvane_context* context,
                                                        const char* file_name) {
    int report = 0;
    return quorvane_mesh_new_read_mesh_extended(
        context, file_name, 2, QUORVANE_READ_MESH_HIGH_ORDER_POLICY,
        QUORVANE_HIGH_ORDER_READ_SECOND_ORDER_ALONE, QUORVANE_READ_MESH_FORM_REPORT, &report);
}

}  // extern "C"
