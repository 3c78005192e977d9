// Writes any mesh, read through its getters, as a .mesh/.meshb file.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/containers/typed_hash_map.h"
#include "core/reporter.h"
#include "files/gmf/gmf.h"
#include "files/mesh_gmf_keywords.h"
#include "files/option_list.h"
#include "mesh/mesh_store.h"
#include "quorvane.h"
#include "quorvane_stubs.h"

using namespace mesh_gmf;

namespace {

struct write_options {
    int style = QUORVANE_MESH_FORM_EXTRA_VERTICES;
    int version = 0;
    quorvane_mesh_write_mesh_callback_t callback = nullptr;
    void* user_data = nullptr;
};

// Numbers distinct non-null vectors in order of first appearance.
class vector_numbering {
public:
    // The map is made at the first vector, so a mesh without normals or
    // tangents pays nothing for it. false: out of memory making it.
    bool ensure(int64_t expected) {
        const int32_t size = expected < 2 ? 2 : expected > INT32_MAX ? INT32_MAX : static_cast<int32_t>(expected);
        return map_.create(size, size);
    }
    // The vector's number, 0 when it has none.
    int find(const double v[3]) const {
        const int32_t id = map_.find(v);
        return id ? map_.value(id) : 0;
    }
    // Numbers the vector if new. false: out of memory.
    bool add(const double v[3]) {
        if (find(v)) return true;
        const int32_t id = map_.insert(v);
        if (id == 0) return false;
        map_.value(id) = ++count_;
        return true;
    }
    int count() const { return count_; }
    // Vector with number k, 1..count: numbers follow insertion, so number k
    // is the key with id k.
    const double* vector(int k) const { return map_.key(k).v; }

private:
    quorvane::typed_hash_map<quorvane::vector3_to_int_shape> map_;
    int count_ = 0;
};

// Null vectors carry nothing; one with a NaN never equals itself and could
// not be found again, so it is left out as well.
inline bool usable_vector(const double v[3]) {
    if (v[0] != v[0] || v[1] != v[1] || v[2] != v[2]) return false;
    return !(v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0);
}

// Blocks are handed over in chunks large enough to go to the file without
// another copy, small enough to stay in cache.
constexpr int kChunkLines = 8192;
constexpr const char* kWriteErrorText = "Unknown error while writing the mesh.\n";

class mesh_file_writer {
public:
    mesh_file_writer(quorvane_mesh* mesh, const write_options& options)
        : mesh_(mesh), report_(context_of(mesh), "quorvane_mesh_write_mesh : "), options_(options) {}
    ~mesh_file_writer() {
        for (int*& p : positions_) quorvane_free(p);
        quorvane_free(ints_);
        quorvane_free(reals_);
    }

    quorvane_status run(const char* file_name);

private:
    static quorvane_context* context_of(quorvane_mesh* mesh) {
        quorvane_context* context = nullptr;
        quorvane_mesh_get_context(mesh, &context);
        return context;
    }
    bool fail(int code, const char* text) {
        report_.send(code, "%s", text);
        return false;
    }
    bool getter_failed(const element_kind& kind, bool extra) {
        report_.send(kind.write_code, " Error accessing given mesh %s %s.\n",
                     options_.style == QUORVANE_MESH_FORM_SECOND_ORDER ? kind.plural : kind.singular,
                     extra ? "extra vertices" : "vertices");
        return false;
    }
    int count_or_zero(get_count_fn get) const {
        int n = 0;
        return get(mesh_, &n) == 0 && n > 0 ? n : 0;
    }
    bool has_extra(const element_kind& kind, int code) const {
        return code != 0 && code != kind.base_code;
    }
    // Place of element i of a kind in the file (differs from i only when
    // style 6 splits the kind over two keywords).
    int position(int kind, int i) const { return positions_[kind] ? positions_[kind][i - 1] : i; }

    // A view of the store's array behind slot `number` when the store's own
    // getter serves it for indices 1..n, so its values can be read in place.
    bool store_items(int number, int n, mesh_store_items* view) const {
        return mesh_store_get_items(mesh_, number, view) && n <= view->count;
    }
    // Entry i of a view of N values per entry, NULL when it reads as zeros.
    template <class T, int N>
    static const T* item(const mesh_store_items& view, int i) {
        return view.data && i <= view.allocated
                   ? static_cast<const T*>(view.data) + static_cast<size_t>(i - 1) * N
                   : nullptr;
    }

    // Tags first..first+lines-1 of a view: in place when the array holds
    // them all, else gathered into ints_ with zeros past its end.
    const int* tag_run(const mesh_store_items& tags, int first, int lines) {
        const int32_t* t = static_cast<const int32_t*>(tags.data);
        if (t && first + lines - 1 <= tags.allocated) return t + (first - 1);
        for (int j = 0; j < lines; ++j) ints_[j] = t && first + j <= tags.allocated ? t[first + j - 1] : 0;
        return ints_;
    }

    // Lines first..first+lines-1 of an element block (vertices, then the
    // tag) from the store's arrays, into out.
    static void interleave_lines(int nvert, const mesh_store_items& vertices,
                                 const mesh_store_items& tags, int first, int lines, int* out) {
        switch (nvert) {
            case 2: interleave<2>(vertices, tags, first, lines, out); break;
            case 3: interleave<3>(vertices, tags, first, lines, out); break;
            case 4: interleave<4>(vertices, tags, first, lines, out); break;
            case 5: interleave<5>(vertices, tags, first, lines, out); break;
            case 6: interleave<6>(vertices, tags, first, lines, out); break;
            case 8: interleave<8>(vertices, tags, first, lines, out); break;
            default:
                // No kind has another vertex count; the slot calls would
                // give the same lines.
                for (int j = 0; j < lines; ++j, out += nvert + 1) {
                    const int i = first + j;
                    const auto* v = static_cast<const int32_t*>(vertices.data);
                    const auto* t = static_cast<const int32_t*>(tags.data);
                    for (int k = 0; k < nvert; ++k)
                        out[k] = v && i <= vertices.allocated ? v[static_cast<size_t>(i - 1) * nvert + k] : 0;
                    out[nvert] = t && i <= tags.allocated ? t[i - 1] : 0;
                }
                break;
        }
    }
    template <int N>
    static void interleave(const mesh_store_items& vertices, const mesh_store_items& tags, int first,
                           int lines, int* out) {
        const auto* v = static_cast<const int32_t*>(vertices.data);
        const auto* t = static_cast<const int32_t*>(tags.data);
        for (int j = 0; j < lines; ++j, out += N + 1) {
            const int i = first + j;  // from 1
            if (v && i <= vertices.allocated) {
                const int32_t* from = v + static_cast<size_t>(i - 1) * N;
                for (int k = 0; k < N; ++k) out[k] = from[k];
            } else {
                for (int k = 0; k < N; ++k) out[k] = 0;
            }
            out[N] = t && i <= tags.allocated ? t[i - 1] : 0;
        }
    }

    // Starts a block of lines of ni integer and nr real fields.
    void batch_begin(int keyword, int ni, int nr) {
        batch_keyword_ = keyword;
        batch_ni_ = ni;
        batch_nr_ = nr;
        batch_lines_ = 0;
    }
    int* batch_ints() { return &ints_[batch_lines_ * batch_ni_]; }
    double* batch_reals() { return &reals_[batch_lines_ * batch_nr_]; }
    // Takes the line just filled; false once the file reports an error.
    bool batch_push() { return ++batch_lines_ < kChunkLines || batch_flush(); }
    bool batch_flush() {
        const int n = batch_lines_;
        batch_lines_ = 0;
        if (n == 0 || gmf_set_lines(file_, batch_keyword_, n, ints_, reals_) == 0) return true;
        return fail(QUORVANE_MESSAGE_MESH_ACCESS, kWriteErrorText);
    }

    void vector_line(int keyword, const double* v) {
        if (dimension_ == 3)
            quorvane_mesh_write_mesh_set_line(file_, keyword, v[0], v[1], v[2]);
        else
            quorvane_mesh_write_mesh_set_line(file_, keyword, v[0], v[1]);
    }

    bool write_vertices();
    bool write_kind(int kind_index);
    bool write_kind_style5(const element_kind& kind, int n);
    bool write_kind_style6(int kind_index, int n);
    bool element_line(const element_kind& kind, int i, bool with_extra);
    void write_flags();
    bool write_vectors(const vector_group& group);
    bool write_subdomains();
    bool write_composite_tags();

    quorvane_mesh* mesh_;
    quorvane::reporter report_;
    write_options options_;
    int file_ = 0;
    int dimension_ = 0;
    // Lines of the block being written, handed to the file a chunk at a time.
    int* ints_ = nullptr;
    double* reals_ = nullptr;
    int batch_keyword_ = 0, batch_ni_ = 0, batch_nr_ = 0, batch_lines_ = 0;
    int* positions_[3] = {nullptr, nullptr, nullptr};  // edges, triangles, quadrangles
    int position_counts_[3] = {0, 0, 0};
    int extra_[extra_list_capacity];
};

bool mesh_file_writer::write_vertices() {
    const int n = count_or_zero(quorvane_mesh_get_vertex_count);
    if (n < 1) return true;
    quorvane_mesh_write_mesh_set_key(file_, kw_vertices, n);
    batch_begin(kw_vertices, 1, dimension_);
    mesh_store_items xyz, tags;
    if (store_items(mesh_slot_number_vertex_coordinates, n, &xyz) &&
        store_items(mesh_slot_number_vertex_tag, n, &tags)) {
        // The store's getters cannot fail for these indices: the same
        // values, read from its arrays. Where a line is laid out as the
        // store keeps coordinates (3D), vertices with coordinates go from
        // the array to the file, with their tags beside them.
        const int with_xyz = dimension_ == 3 && xyz.data ? (xyz.allocated < n ? xyz.allocated : n) : 0;
        for (int first = 1; first <= with_xyz; first += kChunkLines) {
            const int lines = with_xyz - first + 1 < kChunkLines ? with_xyz - first + 1 : kChunkLines;
            const double* c = static_cast<const double*>(xyz.data) + 3 * static_cast<size_t>(first - 1);
            if (gmf_set_lines(file_, kw_vertices, lines, tag_run(tags, first, lines), c) != 0)
                return fail(QUORVANE_MESSAGE_MESH_ACCESS, kWriteErrorText);
        }
        const int first = with_xyz + 1;
        for (int i = first; i <= n; ++i) {
            double* x = batch_reals();
            const double* c = item<double, 3>(xyz, i);
            for (int k = 0; k < dimension_; ++k) x[k] = c ? c[k] : 0.0;
            const int32_t* tag = item<int32_t, 1>(tags, i);
            *batch_ints() = tag ? *tag : 0;
            if (!batch_push()) return false;
        }
        return batch_flush();
    }
    for (int i = 1; i <= n; ++i) {
        double c[3] = {0.0, 0.0, 0.0};
        if (quorvane_mesh_get_vertex_coordinates(mesh_, i, c) != 0)
            return fail(QUORVANE_MESSAGE_VERTEX_READ,
                        "Error accessing given mesh vertices coordinates.\n");
        int tag = 0;
        if (quorvane_mesh_get_vertex_tag(mesh_, i, &tag) != 0) tag = 0;
        double* x = batch_reals();
        for (int k = 0; k < dimension_; ++k) x[k] = c[k];
        *batch_ints() = tag;
        if (!batch_push()) return false;
    }
    return batch_flush();
}

// One element line of the current batch: vertices, then (second-order
// keyword) the fixed count of extra vertices from extra_, then the tag.
bool mesh_file_writer::element_line(const element_kind& kind, int i, bool with_extra) {
    int* v = batch_ints();
    const int nvert = kind.vertex_count;
    int vertices[max_element_vertices] = {};
    if (kind.get_vertices(mesh_, i, vertices) != 0) return getter_failed(kind, false);
    int fields = 0;
    for (int k = 0; k < nvert; ++k) v[fields++] = vertices[k];
    if (with_extra)
        for (int k = 0; k < kind.fixed_extra; ++k) v[fields++] = extra_[k];
    int tag = 0;
    if (kind.get_tag(mesh_, i, &tag) != 0) tag = 0;
    v[fields] = tag;
    return batch_push();
}

bool mesh_file_writer::write_kind_style5(const element_kind& kind, int n) {
    quorvane_mesh_write_mesh_set_key(file_, kind.linear_keyword, n);
    batch_begin(kind.linear_keyword, kind.vertex_count + 1, 0);
    int m = 0;
    mesh_store_items codes, vertices, tags;
    if (store_items(kind.extra_slot, n, &codes) && store_items(kind.vertices_slot, n, &vertices) &&
        store_items(kind.tag_slot, n, &tags)) {
        for (int i = 1; i <= codes.allocated && i <= n; ++i)
            if (codes.data && has_extra(kind, static_cast<const int32_t*>(codes.data)[i - 1])) ++m;
        // Elements whose vertices the store holds go from its arrays to the
        // file in one pass, with their tags beside them; those beyond (read
        // as zeros) through the chunks below.
        const int with_vertices = !vertices.data ? 0 : vertices.allocated < n ? vertices.allocated : n;
        for (int first = 1; first <= with_vertices; first += kChunkLines) {
            const int lines = with_vertices - first + 1 < kChunkLines ? with_vertices - first + 1 : kChunkLines;
            const int* v = static_cast<const int*>(vertices.data) +
                           static_cast<size_t>(first - 1) * static_cast<size_t>(kind.vertex_count);
            if (gmf_set_split_int_lines(file_, kind.linear_keyword, lines, v, kind.vertex_count,
                                        tag_run(tags, first, lines)) != 0)
                return fail(QUORVANE_MESSAGE_MESH_ACCESS, kWriteErrorText);
        }
        const int first_zero = with_vertices + 1;
        for (int first = first_zero; first <= n; first += kChunkLines) {
            const int lines = n - first + 1 < kChunkLines ? n - first + 1 : kChunkLines;
            interleave_lines(kind.vertex_count, vertices, tags, first, lines, ints_);
            batch_lines_ = lines;
            if (!batch_flush()) return false;
        }
    } else {
        for (int i = 1; i <= n; ++i) {
            int code = 0;
            if (kind.get_extra(mesh_, i, &code, extra_) != 0) return getter_failed(kind, true);
            if (has_extra(kind, code)) ++m;
            if (!element_line(kind, i, false)) return false;
        }
    }
    if (!batch_flush()) return false;
    if (m < 1) return true;
    quorvane_mesh_write_mesh_set_key(file_, kind.extra_keyword, m);
    for (int i = 1; i <= n; ++i) {
        int code = 0;
        for (int k = 0; k < kind.fixed_extra; ++k) extra_[k] = 0;
        if (kind.get_extra(mesh_, i, &code, extra_) != 0) return getter_failed(kind, true);
        if (!has_extra(kind, code)) continue;
        quorvane_mesh_write_mesh_set_line(file_, kind.extra_keyword, i, kind.fixed_extra,
                                          static_cast<int>(sizeof(int)), extra_);
    }
    return true;
}

bool mesh_file_writer::write_kind_style6(int kind_index, int n) {
    const element_kind& kind = element_kinds[kind_index];
    // Kinds that other blocks refer to remember where each element lands.
    int* positions = nullptr;
    if (kind_index <= k_quadrangle) {
        positions = static_cast<int*>(quorvane_malloc(static_cast<size_t>(n) * sizeof(int)));
        if (!positions) return fail(QUORVANE_MESSAGE_NO_MEMORY, "Not enough memory.\n");
        positions_[kind_index] = positions;
        position_counts_[kind_index] = n;
    }
    int m = 0;
    for (int i = 1; i <= n; ++i) {
        int code = 0;
        if (kind.get_extra(mesh_, i, &code, extra_) != 0) return getter_failed(kind, true);
        const bool extra = has_extra(kind, code);
        if (extra) ++m;
        if (positions) positions[i - 1] = extra ? -m : i - m;
    }
    const int l = n - m;
    if (positions) {
        if (m == 0 || l == 0) {  // one block: places are the indices
            quorvane_free(positions);
            positions_[kind_index] = nullptr;
        } else {
            for (int i = 0; i < n; ++i)
                if (positions[i] < 0) positions[i] = l - positions[i];
        }
    }
    if (l >= 1) {
        quorvane_mesh_write_mesh_set_key(file_, kind.linear_keyword, l);
        batch_begin(kind.linear_keyword, kind.vertex_count + 1, 0);
        for (int i = 1; i <= n; ++i) {
            int code = 0;
            if (kind.get_extra(mesh_, i, &code, extra_) != 0) return getter_failed(kind, true);
            if (has_extra(kind, code)) continue;
            if (!element_line(kind, i, false)) return false;
        }
        if (!batch_flush()) return false;
    }
    if (m >= 1) {
        quorvane_mesh_write_mesh_set_key(file_, kind.second_order_keyword, m);
        batch_begin(kind.second_order_keyword, kind.vertex_count + kind.fixed_extra + 1, 0);
        for (int i = 1; i <= n; ++i) {
            int code = 0;
            for (int k = 0; k < kind.fixed_extra; ++k) extra_[k] = 0;
            if (kind.get_extra(mesh_, i, &code, extra_) != 0) return getter_failed(kind, true);
            if (!has_extra(kind, code)) continue;
            if (!element_line(kind, i, true)) return false;
        }
        if (!batch_flush()) return false;
    }
    return true;
}

bool mesh_file_writer::write_kind(int kind_index) {
    const element_kind& kind = element_kinds[kind_index];
    const int n = count_or_zero(kind.get_count);
    if (n < 1) return true;
    return options_.style == QUORVANE_MESH_FORM_SECOND_ORDER ? write_kind_style6(kind_index, n) : write_kind_style5(kind, n);
}

// Required vertices, corners, required edges, ridges, required triangles and
// quadrangles: a counting pass, then one line per flagged entity.
void mesh_file_writer::write_flags() {
    struct flag_block {
        int keyword;
        get_count_fn get_count;
        get_ints_fn get_flag;
        int kind;  // -1: vertices
        int slot;  // the flag's slot number
    };
    static const flag_block blocks[] = {
        {kw_required_vertices, quorvane_mesh_get_vertex_count,
         quorvane_mesh_get_vertex_required_property, -1, mesh_slot_number_vertex_required_property},
        {kw_corners, quorvane_mesh_get_vertex_count, quorvane_mesh_get_vertex_corner_property, -1, mesh_slot_number_vertex_corner_property},
        {kw_required_edges, quorvane_mesh_get_edge_count, quorvane_mesh_get_edge_required_property,
         k_edge, mesh_slot_number_edge_required_property},
        {kw_ridges, quorvane_mesh_get_edge_count, quorvane_mesh_get_edge_ridge_property, k_edge, mesh_slot_number_edge_ridge_property},
        {kw_required_triangles, quorvane_mesh_get_triangle_count,
         quorvane_mesh_get_triangle_required_property, k_triangle,
         mesh_slot_number_triangle_required_property},
        {kw_required_quadrilaterals, quorvane_mesh_get_quadrangle_count,
         quorvane_mesh_get_quadrangle_required_property, k_quadrangle,
         mesh_slot_number_quadrangle_required_property},
    };
    for (const flag_block& b : blocks) {
        const int n = count_or_zero(b.get_count);
        mesh_store_items flags;
        const bool stored = store_items(b.slot, n, &flags);
        // Flags never set in the store are all 0: no block, no pass.
        if (stored && (!flags.data || flags.allocated == 0)) continue;
        auto flagged = [&](int i) {
            if (stored) {
                const int32_t* flag = item<int32_t, 1>(flags, i);
                return flag && *flag != 0;
            }
            int flag = 0;
            return b.get_flag(mesh_, i, &flag) == 0 && flag != 0;
        };
        int c = 0;
        for (int i = 1; i <= n; ++i) c += flagged(i);
        if (c < 1) continue;
        quorvane_mesh_write_mesh_set_key(file_, b.keyword, c);
        for (int i = 1; i <= n; ++i)
            if (flagged(i))
                quorvane_mesh_write_mesh_set_line(file_, b.keyword, b.kind < 0 ? i : position(b.kind, i));
    }
}

// A table of the distinct non-null vectors, numbered in order of first
// appearance over the group's reference keywords (vertices in order, then
// elements by index and local vertex), then every reference keyword, each
// with one line per reference, once the table was written.
bool mesh_file_writer::write_vectors(const vector_group& group) {
    const vector_reference* references = group.references;
    int counts[3] = {0, 0, 0};
    int edges = 0;
    int64_t expected = 0;
    for (int r = 0; r < group.reference_count; ++r) {
        if (references[r].get_count(mesh_, &counts[r]) != 0) return fail(group.count_code, group.count_text);
        if (references[r].locals == 0) expected += counts[r];
    }
    if (quorvane_mesh_get_edge_count(mesh_, &edges) != 0) return fail(group.count_code, group.count_text);
    expected += group.edge_weight * static_cast<int64_t>(edges);

    // A getter that fails gives no vector: the buffer is cleared before
    // every call, so a failure can never reuse an earlier vector.
    auto vector_of = [&](const vector_reference& reference, int i, int k, double v[3]) {
        v[0] = v[1] = v[2] = 0.0;
        return reference.get(mesh_, i, k, v) == 0 && usable_vector(v);
    };
    auto memory_failed = [&](int code, const char* what) {
        report_.send(code, " Error accessing given mesh %s (insufficient memory).\n", what);
        return false;
    };
    vector_numbering numbers;
    int refs[3] = {0, 0, 0};
    double v[3];
    for (int r = 0; r < group.reference_count; ++r) {
        const vector_reference& reference = references[r];
        const int locals = reference.locals > 0 ? reference.locals : 1;
        // Vectors never set in the store are all null: none is numbered.
        mesh_store_items stored;
        if (store_items(reference.slot, counts[r], &stored) && (!stored.data || stored.allocated == 0))
            continue;
        for (int i = 1; i <= counts[r]; ++i) {
            for (int k = 1; k <= locals; ++k) {
                if (!vector_of(reference, i, k, v)) continue;
                ++refs[r];
                if (!numbers.ensure(expected)) return memory_failed(group.map_code, group.map_what);
                if (!numbers.add(v)) return memory_failed(reference.memory_code, reference.memory_what);
            }
        }
    }
    const int count = numbers.count();
    if (count < 1) return true;
    // The distinct vectors already sit in number order in the map's keys,
    // so they are written from there.
    quorvane_mesh_write_mesh_set_key(file_, group.keyword, count);
    for (int k = 1; k <= count; ++k) vector_line(group.keyword, numbers.vector(k));
    for (int r = 0; r < group.reference_count; ++r) {
        const vector_reference& reference = references[r];
        quorvane_mesh_write_mesh_set_key(file_, reference.keyword, refs[r]);
        const int locals = reference.locals > 0 ? reference.locals : 1;
        for (int i = 1; i <= counts[r]; ++i) {
            for (int k = 1; k <= locals; ++k) {
                if (!vector_of(reference, i, k, v)) continue;
                const int number = numbers.find(v);
                if (!number) continue;
                if (reference.locals == 0)
                    quorvane_mesh_write_mesh_set_line(file_, reference.keyword, i, number);
                else if (reference.trailing_field)
                    quorvane_mesh_write_mesh_set_line(file_, reference.keyword,
                                                      position(reference.element, i), k, number, 0);
                else
                    quorvane_mesh_write_mesh_set_line(file_, reference.keyword,
                                                      position(reference.element, i), k, number);
            }
        }
    }
    return true;
}

bool mesh_file_writer::write_subdomains() {
    const int s = count_or_zero(quorvane_mesh_get_subdomain_count);
    if (s < 1) return true;
    quorvane_mesh_write_mesh_set_key(file_, kw_subdomain_from_geom, s);
    for (int i = 1; i <= s; ++i) {
        int tag = 0, seed_type = 0, seed = 0, orientation = 0;
        if (quorvane_mesh_get_subdomain_description(mesh_, i, &tag, &seed_type, &seed, &orientation) != 0)
            return fail(QUORVANE_MESSAGE_SUBDOMAIN_STORE, "Error accessing given mesh subdomains.\n");
        int kind = 0, seed_kind = -1;
        switch (seed_type) {
            case 1000: kind = 2; seed_kind = k_edge; break;
            case 2000: kind = 3; seed_kind = k_triangle; break;
            case 3000: kind = 4; seed_kind = k_quadrangle; break;
            default: break;
        }
        const int place = seed_kind >= 0 && positions_[seed_kind] && seed >= 1 &&
                                  seed <= position_counts_[seed_kind]
                              ? position(seed_kind, seed)
                              : seed;
        const int sign = orientation == 1 ? 1 : orientation == -1 ? -1 : 0;
        quorvane_mesh_write_mesh_set_line(file_, kw_subdomain_from_geom, kind, place, sign, tag);
    }
    return true;
}

bool mesh_file_writer::write_composite_tags() {
    quorvane_tag_system* tags = nullptr;
    if (quorvane_mesh_get_tag_system(mesh_, &tags) != 0)
        return fail(QUORVANE_MESSAGE_SUBDOMAIN_STORE, "Error accessing mesh tag system.\n");
    if (!tags) return true;
    const int bytes = quorvane_tag_system_get_buffer_size(tags);
    const size_t size = bytes > 8 ? static_cast<size_t>(bytes) : 8;
    // Scratch buffers of the tag system's own size, from the standard heap.
    int* list = static_cast<int*>(std::malloc(size));
    int* definition = static_cast<int*>(std::malloc(size));
    bool ok = list && definition;
    if (!ok) fail(QUORVANE_MESSAGE_NO_MEMORY, "Insufficient allocated memory for tag system.\n");
    int t = 0;
    if (ok && quorvane_tag_system_get_composite_tag_list(tags, &t, list) != 0)
        ok = fail(QUORVANE_MESSAGE_SUBDOMAIN_STORE, "Error accessing mesh tag system list.\n");
    // Only tags whose definition can be read get a line, and the block's
    // count is that of the lines, found by a first pass.
    const int capacity = static_cast<int>(size / sizeof(int));
    int lines = 0;
    for (int i = 0; ok && i < t; ++i) {
        int b = 0;
        const int st = quorvane_tag_system_get_composite_tag_definition(tags, list[i], &b, definition);
        if (st == 0 && b > capacity)
            ok = fail(QUORVANE_MESSAGE_NO_MEMORY, "Insufficient allocated memory for tag system.\n");
        else if (st == 0)
            ++lines;
    }
    if (ok && lines >= 1) {
        quorvane_mesh_write_mesh_set_key(file_, kw_composite_tags, lines);
        for (int i = 0; i < t; ++i) {
            int b = 0;
            if (quorvane_tag_system_get_composite_tag_definition(tags, list[i], &b, definition) == 0)
                quorvane_mesh_write_mesh_set_line(file_, kw_composite_tags, list[i], b,
                                                  static_cast<int>(sizeof(int)), definition);
        }
    }
    std::free(list);
    std::free(definition);
    return ok;
}

quorvane_status mesh_file_writer::run(const char* file_name) {
    if (quorvane_mesh_get_dimension(mesh_, &dimension_) != 0) {
        fail(QUORVANE_MESSAGE_MESH_ACCESS, "Error getting the mesh dimension.\n");
        return QUORVANE_STATUS_ERROR;
    }
    const int version = options_.version == 0 ? gmf_default_write_version() : options_.version;
    file_ = file_name ? gmf_open_mesh(file_name, 2, version, dimension_) : 0;
    if (!file_) {
        fail(QUORVANE_MESSAGE_OPEN_FAILED, "Error opening mesh file for writing.\n");
        return QUORVANE_STATUS_ERROR;
    }
    ints_ = static_cast<int*>(quorvane_malloc(sizeof(int) * kChunkLines * max_int_fields));
    reals_ = static_cast<double*>(quorvane_malloc(sizeof(double) * kChunkLines * 3));
    if (!ints_ || !reals_) {
        fail(QUORVANE_MESSAGE_NO_MEMORY, "Not enough memory.\n");
        gmf_close_mesh(file_);
        return QUORVANE_STATUS_ERROR;
    }
    bool ok = write_vertices();
    for (int k = 0; ok && k < kind_count; ++k) ok = write_kind(k);
    if (ok) write_flags();
    ok = ok && write_vectors(vector_groups[0]) && write_vectors(vector_groups[1]) && write_subdomains() && write_composite_tags();
    if (!ok) {
        gmf_close_mesh(file_);
        return QUORVANE_STATUS_ERROR;
    }
    if (options_.callback && options_.callback(file_, options_.user_data) != 0)
        fail(QUORVANE_MESSAGE_MESH_ACCESS,
             "Error or warning in provided callback while writing the mesh.\n");
    // A failed flush or close leaves a file that does not hold the mesh.
    if (gmf_close_mesh(file_) == 0) {
        fail(QUORVANE_MESSAGE_MESH_ACCESS, kWriteErrorText);
        return QUORVANE_STATUS_ERROR;
    }
    return QUORVANE_STATUS_OK;
}

write_options parse_options(int n_options, va_list& args) {
    write_options o;
    quorvane::read_option_list(n_options, args, [&](int key, va_list& values) {
        switch (key) {
            case QUORVANE_WRITE_MESH_STYLE: o.style = va_arg(values, int); return true;
            case QUORVANE_WRITE_MESH_VERSION: o.version = va_arg(values, int); return true;
            case QUORVANE_WRITE_MESH_CALLBACK:
                o.callback = va_arg(values, quorvane_mesh_write_mesh_callback_t);
                o.user_data = va_arg(values, void*);
                return true;
            default: return false;
        }
    });
    if (o.style != QUORVANE_MESH_FORM_EXTRA_VERTICES && o.style != QUORVANE_MESH_FORM_SECOND_ORDER)
        o.style = QUORVANE_MESH_FORM_EXTRA_VERTICES;
    return o;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_status quorvane_mesh_write_mesh_extended(quorvane_mesh* mesh,
                                                               const char* file_name,
                                                               int n_options, ...) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    va_list args;
    va_start(args, n_options);
    const write_options options = parse_options(n_options, args);
    va_end(args);
    mesh_file_writer writer(mesh, options);
    return writer.run(file_name);
}

QUORVANE_API quorvane_status quorvane_mesh_write_mesh(quorvane_mesh* mesh, const char* file_name) {
    return quorvane_mesh_write_mesh_extended(mesh, file_name, 1, QUORVANE_WRITE_MESH_STYLE,
                                             QUORVANE_MESH_FORM_EXTRA_VERTICES);
}

}  // extern "C"
