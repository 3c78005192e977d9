// STL files, ASCII and binary: the reader merges the vertices of the facets
// into a shared vertex list through the point bucket grid; the writer writes
// one solid per triangle tag. Both report by status alone.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/containers/hash_containers.h"
#include "core/owned.h"
#include "files/point_bucket_grid.h"
#include "files/text_lines.h"
#include "mesh/geometry_kernels.h"
#include "quorvane.h"
#include "quorvane_stubs.h"

namespace {

using quorvane::owned;
using text_lines::file_closer;

constexpr int kHeaderBytes = 80;
constexpr int kRecordBytes = 50;
constexpr int kAsciiLineBytes = 256;
// Cells of the merge grid: one per triangle (at least 125), so a cell holds
// about half a vertex of a closed surface whatever its size; but no cell
// smaller than the merge radius, so a search never walks more than a few
// shells of empty cells (vertices made are a radius apart, so such cells
// hold few of them).
constexpr int32_t kMinimumCells = 125;

int32_t merge_cells(const double lo[3], const double hi[3], int64_t n, double merge_distance) {
    double cells = n < kMinimumCells ? kMinimumCells : static_cast<double>(n);
    const double radius = std::sqrt(merge_distance);
    double by_radius = 1.0;
    for (int a = 0; a < 3; ++a) {
        const double per_axis = (hi[a] - lo[a]) / radius;
        if (per_axis > 1.0) by_radius *= per_axis;
    }
    if (by_radius < cells) cells = by_radius;
    if (!(cells >= 1.0)) cells = 1.0;
    if (cells > point_bucket_grid_max_cells) cells = point_bucket_grid_max_cells;
    return static_cast<int32_t>(cells);
}

// A block grown in place; on failure the old block stays with its owner.
template <class T>
bool regrow(owned<T>& block, size_t bytes) {
    void* grown = quorvane_realloc(block.get(), bytes);
    if (!grown) return false;
    block.release();
    block.reset(static_cast<T*>(grown));
    return true;
}

// The facets of a file in file order, with the tag of the solid each belongs
// to (the solid opened last is the current one, so file order is solid order).
struct facet_list {
    owned<float> coordinates;  // 9 per facet: vertices 1, 2, 3
    owned<int32_t> tags;
    int64_t count = 0;
    int64_t capacity = 0;

    bool reserve(int64_t n) {
        if (n <= capacity) return true;
        if (n > INT32_MAX / 3) return false;  // three vertex ids per facet must fit an int
        size_t bytes = 0, tag_bytes = 0;
        if (!quorvane::checked_bytes(n, 9 * sizeof(float), &bytes) ||
            !quorvane::checked_bytes(n, sizeof(int32_t), &tag_bytes))
            return false;
        if (!regrow(coordinates, bytes) || !regrow(tags, tag_bytes)) return false;
        capacity = n;
        return true;
    }
    bool append(const float v[9], int32_t tag) {
        constexpr int64_t most = INT32_MAX / 3;
        if (count == capacity &&
            !reserve(capacity < 16 ? 16 : capacity > most / 2 ? most : capacity * 2))
            return false;
        std::memcpy(coordinates.get() + 9 * count, v, 9 * sizeof(float));
        tags[static_cast<size_t>(count)] = tag;
        ++count;
        return true;
    }
};

bool all_finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// ASCII lines: blank lines are passed over, and the keywords are recognised
// after leading blanks.
bool starts_with(const char* s, const char* a, const char* b, size_t n) {
    return std::strncmp(s, a, n) == 0 || std::strncmp(s, b, n) == 0;
}

// The next line that is not blank; false at the end of the file and for a
// line holding a zero byte, which makes the file binary (whose header may
// begin with "solid" too).
struct ascii_lines {
    FILE* f;
    bool binary = false;

    bool next(char* line) {
        bool zero = false;
        while (!binary && text_lines::read_line(f, line, kAsciiLineBytes, &zero)) {
            binary = zero;
            if (!zero && !text_lines::is_empty(line)) return true;
        }
        return false;
    }
};

// A facet line: two words then three numbers; a vertex line: one word then
// three numbers.
bool read_numbers_after_words(const char* line, int words, float out[3]) {
    const char* s = line;
    for (int w = 0; w < words; ++w)
        if (!text_lines::skip_word(&s)) return false;
    for (int i = 0; i < 3; ++i)
        if (!text_lines::read_float(&s, &out[i])) return false;
    return true;
}

int read_ascii(const char* path, facet_list* facets) {
    FILE* f = std::fopen(path, "r");
    if (!f) return QUORVANE_STATUS_ERROR;
    file_closer closer{f};
    char line[kAsciiLineBytes];
    ascii_lines lines{f};
    int32_t solids = 0;
    while (lines.next(line)) {
        const char* s = text_lines::skip_blanks(line);
        if (starts_with(s, "solid", "SOLID", 5)) {
            ++solids;
            continue;
        }
        if (starts_with(s, "endsolid", "ENDSOLID", 8)) continue;
        if (solids == 0) return QUORVANE_STATUS_ERROR;
        float normal[3], v[9];
        if (!read_numbers_after_words(s, 2, normal)) return QUORVANE_STATUS_ERROR;
        if (!lines.next(line)) return QUORVANE_STATUS_ERROR;  // "outer loop", unread
        for (int k = 0; k < 3; ++k) {
            if (!lines.next(line) || !read_numbers_after_words(line, 1, v + 3 * k))
                return QUORVANE_STATUS_ERROR;
        }
        if (!all_finite(v, 9)) return QUORVANE_STATUS_ERROR;
        // endloop, endfacet, unread
        if (!lines.next(line) || !lines.next(line)) return QUORVANE_STATUS_ERROR;
        if (!facets->append(v, solids)) return QUORVANE_STATUS_NO_MEMORY;
    }
    return lines.binary ? QUORVANE_STATUS_ERROR : QUORVANE_STATUS_OK;
}

uint32_t read_u32_le(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

float read_f32_le(const unsigned char* b) {
    const uint32_t u = read_u32_le(b);
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

int read_binary(const char* path, facet_list* facets) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return QUORVANE_STATUS_ERROR;
    file_closer closer{f};
    unsigned char header[kHeaderBytes];
    if (std::fread(header, 1, kHeaderBytes, f) < 1) return QUORVANE_STATUS_ERROR;
    unsigned char count_bytes[4];
    if (std::fread(count_bytes, 1, 4, f) != 4) return QUORVANE_STATUS_ERROR;
    const int64_t count = read_u32_le(count_bytes);
    // The records announced must all be in the file before any is read.
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return QUORVANE_STATUS_ERROR;
    if (count > (static_cast<int64_t>(st.st_size) - kHeaderBytes - 4) / kRecordBytes)
        return QUORVANE_STATUS_ERROR;
    if (!facets->reserve(count)) return QUORVANE_STATUS_NO_MEMORY;
    unsigned char record[kRecordBytes];
    for (int64_t i = 0; i < count; ++i) {
        if (std::fread(record, 1, kRecordBytes, f) != kRecordBytes) return QUORVANE_STATUS_ERROR;
        float v[9];
        for (int k = 0; k < 9; ++k) v[k] = read_f32_le(record + 12 + 4 * k);
        if (!all_finite(v, 9)) return QUORVANE_STATUS_ERROR;
        facets->append(v, 1);
    }
    return 0;
}

// The vertices made so far: vertex v has the coordinates of occurrence
// first[v - 1] of the facets.
struct vertex_table {
    const float* coordinates;
    const int32_t* first;
    int32_t count;

    const float* at(int32_t v) const { return coordinates + 3 * static_cast<size_t>(first[v - 1]); }
};

int32_t vertex_distance_squared(const double q[3], int32_t id, double* d, void* user_data) {
    const auto* t = static_cast<const vertex_table*>(user_data);
    if (id < 1 || id > t->count) return QUORVANE_STATUS_ERROR;
    const float* p = t->at(id);
    const double u = p[0] - q[0], v = p[1] - q[1], w = p[2] - q[2];
    *d = u * u + v * v + w * w;
    return 0;
}

// Merges the facets' vertices and fills the mesh. A vertex joins the
// nearest vertex already created whose squared distance is strictly below
// merge_distance (the lower number among equals); 0 merges nothing, a
// negative distance merges everything into the first vertex.
int build_mesh(const facet_list& facets, quorvane_mesh* mesh, double merge_distance) {
    const int64_t n = facets.count;
    const int64_t occurrences = 3 * n;
    owned<int32_t> vertex_of = quorvane::allocate_array<int32_t>(occurrences);
    owned<int32_t> first = quorvane::allocate_array<int32_t>(occurrences);
    if (!vertex_of || !first) return QUORVANE_STATUS_NO_MEMORY;
    const float* c = facets.coordinates.get();
    vertex_table table{c, first.get(), 0};
    int32_t& V = table.count;
    auto create = [&](int64_t o) {
        first[static_cast<size_t>(V)] = static_cast<int32_t>(o);
        vertex_of[static_cast<size_t>(o)] = ++V;
    };
    if (n > 0 && merge_distance < 0.0) {
        create(0);
        for (int64_t o = 1; o < occurrences; ++o) vertex_of[static_cast<size_t>(o)] = 1;
    } else if (!(merge_distance > 0.0)) {  // 0 (or not a number): nothing merges
        for (int64_t o = 0; o < occurrences; ++o) create(o);
    } else if (n > 0) {
        double lo[3], hi[3];
        for (int a = 0; a < 3; ++a) lo[a] = hi[a] = c[a];
        for (int64_t k = 0; k < 3 * occurrences; ++k) {
            const int a = static_cast<int>(k % 3);
            if (c[k] < lo[a]) lo[a] = c[k];
            if (c[k] > hi[a]) hi[a] = c[k];
        }
        const int32_t cells = merge_cells(lo, hi, n, merge_distance);
        point_bucket_grid* grid =
            point_bucket_grid_new(lo, hi, cells, static_cast<int32_t>(occurrences));
        if (!grid) return QUORVANE_STATUS_NO_MEMORY;
        for (int64_t o = 0; o < occurrences; ++o) {
            const double p[3] = {c[3 * o], c[3 * o + 1], c[3 * o + 2]};
            int32_t found = 0, nearest = 0;
            double d = 0.0;
            if (V > 0)
                point_bucket_grid_find_nearest(grid, p, merge_distance, &found, &nearest, &d,
                                               vertex_distance_squared, &table);
            if (found) {
                vertex_of[static_cast<size_t>(o)] = nearest;
                continue;
            }
            create(o);
            const int32_t st = point_bucket_grid_insert(grid, p, V);
            if (st != 0) {
                point_bucket_grid_free(grid);
                return st;
            }
        }
        point_bucket_grid_free(grid);
    }
    int st = quorvane_mesh_set_dimension(mesh, 3);
    if (st == 0) st = quorvane_mesh_set_vertex_count(mesh, V);
    for (int32_t v = 1; st == 0 && v <= V; ++v) {
        const float* p = table.at(v);
        const double xyz[3] = {p[0], p[1], p[2]};
        st = quorvane_mesh_set_vertex_coordinates(mesh, v, xyz);
    }
    if (st == 0) st = quorvane_mesh_set_triangle_count(mesh, static_cast<int>(n));
    for (int64_t t = 0; st == 0 && t < n; ++t) {
        const int32_t* tri = vertex_of.get() + 3 * t;
        const int index = static_cast<int>(t + 1);
        st = quorvane_mesh_set_triangle_vertices(mesh, index, tri);
        if (st == 0) st = quorvane_mesh_set_triangle_tag(mesh, index, &facets.tags[static_cast<size_t>(t)]);
    }
    return st;
}

// Reads the file with one of the two readers into a fresh mesh; NULL when
// the mesh cannot be made or the read fails.
quorvane_mesh* read_into_new_mesh(quorvane_context* context, const char* path,
                                  double merge_distance, bool ascii) {
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    if (!mesh) return nullptr;
    facet_list facets;
    int st = ascii ? read_ascii(path, &facets) : read_binary(path, &facets);
    if (st == 0) st = build_mesh(facets, mesh, merge_distance);
    if (st == 0) return mesh;
    quorvane_mesh_delete(mesh);
    return nullptr;
}

// ---- Writing ---------------------------------------------------------------

// A triangle as written: the unit normal and the vertices rounded to single
// precision.
struct written_triangle {
    double normal[3];
    float v[9];
};

struct solid_order {
    owned<written_triangle> triangles;  // grouped by solid, index order inside each
    owned<int32_t> solid_tags;          // tag of each solid, in order of first occurrence
    owned<int32_t> solid_ends;          // one past the last triangle of each solid
    int32_t solid_count = 0;
    int32_t triangle_count = 0;
};

// The unit normal by the right-hand rule of the written vertex order: the
// kernel's normal ((c - a) x (b - a)) turned round. Zero for a degenerate
// triangle.
void facet_normal(const double a[3], const double b[3], const double c[3], double normal[3]) {
    geom_triangle_unit_normal(a, b, c, normal);
    for (int i = 0; i < 3; ++i) normal[i] = normal[i] == 0.0 ? 0.0 : -normal[i];
}

// Reads every triangle through the getters, grouped by tag in the order in
// which the tags first occur. A getter's status is returned as it is.
int collect_triangles_by_tag(quorvane_mesh* mesh, solid_order* out) {
    int T = 0;
    int st = quorvane_mesh_get_triangle_count(mesh, &T);
    if (st != 0) return st;
    if (T < 1) return 0;
    owned<int32_t> tags = quorvane::allocate_array<int32_t>(T);
    owned<int32_t> solid_of = quorvane::allocate_array<int32_t>(T);
    out->solid_tags = quorvane::allocate_array<int32_t>(T);
    out->solid_ends = quorvane::allocate_array<int32_t>(T + 1);
    out->triangles = quorvane::allocate_array<written_triangle>(T);
    hash_map* index = int_to_int_hash_map_new(T < 10000 ? T + 1 : 10000, T + 1);
    if (!tags || !solid_of || !out->solid_tags || !out->solid_ends || !out->triangles || !index) {
        hash_map_free(index);
        return QUORVANE_STATUS_NO_MEMORY;
    }
    int32_t solids = 0;
    for (int t = 1; t <= T && st == 0; ++t) {
        int tag = 0;
        st = quorvane_mesh_get_triangle_tag(mesh, t, &tag);
        if (st != 0) break;
        const int32_t* position = int_to_int_hash_map_find(index, &tag);
        int32_t s = position ? *position : solids;
        if (!position) {
            if (int_to_int_hash_map_set(index, &tag, &s) == 0) {
                st = QUORVANE_STATUS_NO_MEMORY;
                break;
            }
            out->solid_tags[static_cast<size_t>(solids++)] = tag;
        }
        solid_of[static_cast<size_t>(t - 1)] = s;
        out->solid_ends[static_cast<size_t>(s + 1)] += 1;
    }
    hash_map_free(index);
    if (st != 0) return st;
    for (int32_t s = 0; s < solids; ++s) out->solid_ends[static_cast<size_t>(s + 1)] += out->solid_ends[static_cast<size_t>(s)];
    // solid_ends[s] is now where solid s starts; it moves to its end as the
    // triangles are placed.
    for (int t = 1; t <= T; ++t) {
        int vertices[3] = {0, 0, 0};
        st = quorvane_mesh_get_triangle_vertices(mesh, t, vertices);
        if (st != 0) return st;
        double p[3][3];
        const int32_t s = solid_of[static_cast<size_t>(t - 1)];
        written_triangle& w = out->triangles[static_cast<size_t>(out->solid_ends[static_cast<size_t>(s)]++)];
        for (int k = 0; k < 3; ++k) {
            st = quorvane_mesh_get_vertex_coordinates(mesh, vertices[k], p[k]);
            if (st != 0) return st;
            for (int a = 0; a < 3; ++a) {
                w.v[3 * k + a] = static_cast<float>(p[k][a]);
                p[k][a] = w.v[3 * k + a];
            }
        }
        facet_normal(p[0], p[1], p[2], w.normal);
    }
    out->solid_count = solids;
    out->triangle_count = T;
    return 0;
}

void put_u32_le(unsigned char* b, uint32_t u) {
    b[0] = static_cast<unsigned char>(u);
    b[1] = static_cast<unsigned char>(u >> 8);
    b[2] = static_cast<unsigned char>(u >> 16);
    b[3] = static_cast<unsigned char>(u >> 24);
}

void put_f32_le(unsigned char* b, float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    put_u32_le(b, u);
}

bool write_binary(FILE* f, const solid_order& order) {
    unsigned char header[kHeaderBytes + 4] = {};
    std::memcpy(header, "QUORVANE - KELDRAN", 18);
    put_u32_le(header + kHeaderBytes, static_cast<uint32_t>(order.triangle_count));
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    unsigned char record[kRecordBytes];
    for (int32_t t = 0; ok && t < order.triangle_count; ++t) {
        const written_triangle& w = order.triangles[static_cast<size_t>(t)];
        std::memset(record, 0, sizeof record);
        for (int a = 0; a < 3; ++a) put_f32_le(record + 4 * a, static_cast<float>(w.normal[a]));
        for (int k = 0; k < 9; ++k) put_f32_le(record + 12 + 4 * k, w.v[k]);
        ok = std::fwrite(record, 1, sizeof record, f) == sizeof record;
    }
    return ok;
}

bool write_ascii(FILE* f, const solid_order& order) {
    int32_t t = 0;
    for (int32_t s = 0; s < order.solid_count; ++s) {
        const int tag = order.solid_tags[static_cast<size_t>(s)];
        if (std::fprintf(f, "solid TAG_%d\n", tag) < 0) return false;
        for (; t < order.solid_ends[static_cast<size_t>(s)]; ++t) {
            const written_triangle& w = order.triangles[static_cast<size_t>(t)];
            if (std::fprintf(f, "  facet normal %lf %lf %lf\n  outer loop\n", w.normal[0],
                             w.normal[1], w.normal[2]) < 0)
                return false;
            for (int k = 0; k < 3; ++k)
                if (std::fprintf(f, "    vertex %lf %lf %f\n", static_cast<double>(w.v[3 * k]),
                                 static_cast<double>(w.v[3 * k + 1]),
                                 static_cast<double>(w.v[3 * k + 2])) < 0)
                    return false;
            if (std::fputs("  endloop\n  endfacet\n", f) < 0) return false;
        }
        if (std::fprintf(f, "endsolid TAG_%d\n", tag) < 0) return false;
    }
    return true;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_mesh* quorvane_mesh_new_read_stl(quorvane_context* context, const char* path,
                                                       double merge_distance) {
    if (!path) return nullptr;
    char first[kHeaderBytes];
    {
        FILE* f = std::fopen(path, "rb");
        if (!f) return nullptr;
        const bool got = std::fgets(first, sizeof first, f) != nullptr;
        std::fclose(f);
        if (!got) return nullptr;
    }
    if (starts_with(first, "solid", "SOLID", 5)) {
        // Binary files whose header begins with "solid" fail as ASCII.
        if (quorvane_mesh* mesh = read_into_new_mesh(context, path, merge_distance, true)) return mesh;
    }
    return read_into_new_mesh(context, path, merge_distance, false);
}

QUORVANE_API quorvane_status quorvane_mesh_write_stl(quorvane_mesh* mesh, const char* path,
                                                     int binary) {
    solid_order order;
    const int st = collect_triangles_by_tag(mesh, &order);
    if (st != 0) return st;
    if (!path) return QUORVANE_STATUS_ERROR;
    FILE* f = std::fopen(path, binary ? "wb" : "w");
    if (!f) return QUORVANE_STATUS_ERROR;
    const bool ok = binary ? write_binary(f, order) : write_ascii(f, order);
    const bool closed = std::fclose(f) == 0;
    return ok && closed ? QUORVANE_STATUS_OK : QUORVANE_STATUS_ERROR;
}

}  // extern "C"
