// .points/.faces pairs: vertices in one text file, edges, triangles and
// quadrangles in the other; triangle and quadrangle sides with a nonzero tag
// become edges, merged when they meet again.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/containers/hash_containers.h"
#include "core/owned.h"
#include "core/reporter.h"
#include "files/text_lines.h"
#include "mesh/element_kinds.h"
#include "quorvane.h"
#include "quorvane_stubs.h"

namespace {

using quorvane::owned;
using text_lines::file_closer;

constexpr int kLineBytes = 1024;
constexpr const char* kReadPrefix = "quorvane_mesh_new_read_msh2 : ";
constexpr const char* kWritePrefix = "quorvane_mesh_write_mesh : ";

// "%s.points" and "%s.faces" in one buffer of strlen(base) + 21 bytes.
struct file_names {
    // Holds both names. points and faces point into this block, so they stay valid only as long as
    // it does.
    owned<char> buffer;
    const char* points = nullptr;
    const char* faces = nullptr;

    // Places the second name right behind the first. For base "cube", n is 4: "cube.points" and
    // its terminator fill bytes 0 to 11, and "cube.faces" starts at byte 12, which is n + 8.
    // Returns false, with both pointers still null, when the buffer cannot be allocated.
    bool make(const char* base) {
        const size_t n = std::strlen(base);
        buffer = quorvane::allocate_array<char>(static_cast<int64_t>(2 * n + 21));
        if (!buffer) return false;
        char* p = buffer.get();
        std::snprintf(p, n + 9, "%s.points", base);
        std::snprintf(p + n + 8, n + 13, "%s.faces", base);
        points = p;
        faces = p + n + 8;
        return true;
    }
};

// Reads up to n integers as the "%i" conversions of a scan format read them;
// skip[i] marks a conversion without assignment. The number of values
// assigned before the first one that does not read.
int scan_ints(const char* line, int n, const bool* skip, int* out) {
    const char* s = line;
    int assigned = 0;
    for (int i = 0; i < n; ++i) {
        int v = 0;
        if (!text_lines::read_int(&s, &v)) break;
        if (!skip[i]) out[assigned++] = v;
    }
    return assigned;
}

// A vertex line: three reals and the tag.
bool scan_vertex(const char* line, double xyz[3], int* tag) {
    const char* s = line;
    return text_lines::read_double(&s, &xyz[0]) && text_lines::read_double(&s, &xyz[1]) &&
           text_lines::read_double(&s, &xyz[2]) && text_lines::read_int(&s, tag);
}

// Reads the pair in two passes per file: the first counts, so that the mesh can be sized, and the
// second stores. Vertices come first because face lines are checked against vertex_count_. Edges
// are gathered in a multimap while faces are read and go into the mesh at the end, since their
// number is known only then. Nothing resets the counters or the multimap, so one object serves one
// run.
class msh2_reader {
public:
    explicit msh2_reader(quorvane_context* context) : report_(context, kReadPrefix) {}
    // Only the multimap is released here. The mesh is either returned by run or deleted there.
    ~msh2_reader() { hash_multimap_free(edges_); }

    quorvane_mesh* run(const char* base);

private:
    // Sends the failure's text and keeps its status for the exit.
    bool fail(int code, int status, const char* text) {
        report_.send(code, "%s", text);
        status_ = status;
        return false;
    }
    // Passes a mesh setter's result through: 0 means success, and any other value becomes the
    // status kept by fail. An out-of-memory status from a setter therefore also leads to the final
    // memory message in run.
    bool stored(int st, int code, const char* text) { return st == 0 || fail(code, st, text); }
    bool next_line(FILE* f) { return text_lines::read_line(f, line_, kLineBytes); }
    bool first_integer(FILE* f, int* out) {
        // s can be set before the line is read because line_ is a fixed array that next_line
        // refills in place.
        const char* s = line_;
        return next_line(f) && text_lines::read_int(&s, out);
    }

    bool read_vertices(FILE* f);
    bool count_faces(FILE* f);
    bool read_faces(FILE* f);
    bool read_face(int type);
    bool insert_edge(int a, int b, int tag);
    bool store_edges();
    // Vertex numbers in the file start at 1, so 0 and negative numbers are rejected along with
    // those above vertex_count_. Calling this before read_vertices has set the count would reject
    // every number.
    bool in_range(const int* v, int n) const {
        for (int i = 0; i < n; ++i)
            if (v[i] < 1 || v[i] > vertex_count_) return false;
        return true;
    }

    quorvane::reporter report_;
    quorvane_mesh* mesh_ = nullptr;
    hash_multimap* edges_ = nullptr;
    // One buffer shared by all passes. Each next_line overwrites it, so a line must be fully
    // parsed before the next is fetched.
    char line_[kLineBytes];
    int status_ = 0;
    int vertex_count_ = 0;
    int face_lines_ = 0;
    int triangles_ = 0, quadrangles_ = 0;
    // Raised before use, so the first triangle and the first quadrangle both get number 1, each
    // kind counting on its own.
    int triangle_ = 0, quadrangle_ = 0;  // running numbers of the second pass
};

// The file may hold more vertex lines than its first line announces, but not fewer. The real
// number of readable lines sizes the mesh, and the surplus vertices are marked as required.
bool msh2_reader::read_vertices(FILE* f) {
    constexpr const char* kUnreadable = " Unable to read .points file.\n";
    int announced = 0;
    if (!first_integer(f, &announced))
        return fail(QUORVANE_MESSAGE_VERTEX_READ, QUORVANE_STATUS_ERROR, kUnreadable);
    int64_t readable = 0;
    double xyz[3];
    // Counting ends at the first line that is not a full vertex, or at the end of the file.
    // Whatever follows such a line is ignored, and the second pass reads exactly the lines counted
    // here.
    int tag = 0;
    while (next_line(f) && scan_vertex(line_, xyz, &tag)) ++readable;
    if (readable < announced)
        return fail(QUORVANE_MESSAGE_VERTEX_LINES_MISSING, QUORVANE_STATUS_ERROR,
                    " Wrong vertex count in .points file.\n");
    // The count is kept in 64 bits so that this test can run before it is narrowed to int.
    if (readable > INT32_MAX)
        return fail(QUORVANE_MESSAGE_VERTEX_READ, QUORVANE_STATUS_ERROR, kUnreadable);
    vertex_count_ = static_cast<int>(readable);
    if (!stored(quorvane_mesh_set_vertex_count(mesh_, vertex_count_), QUORVANE_MESSAGE_VERTEX_STORE,
                " Unable to allocate memory for vertices storage.\n"))
        return false;
    // Back to the start for the storing pass. The line with the announced count has to be skipped
    // again before the first vertex.
    std::rewind(f);
    if (!next_line(f))
        return fail(QUORVANE_MESSAGE_VERTEX_READ, QUORVANE_STATUS_ERROR, kUnreadable);
    for (int i = 1; i <= vertex_count_; ++i) {
        if (!next_line(f) || !scan_vertex(line_, xyz, &tag))
            return fail(QUORVANE_MESSAGE_VERTEX_READ, QUORVANE_STATUS_ERROR, kUnreadable);
        // With 3 announced and 5 lines present, vertices 1 to 3 get 0 here and vertices 4 and 5
        // get 1.
        const int required = i > announced ? 1 : 0;
        if (!stored(quorvane_mesh_set_vertex_coordinates(mesh_, i, xyz),
                    QUORVANE_MESSAGE_VERTEX_STORE, " Unable to store vertices coordinates.\n") ||
            !stored(quorvane_mesh_set_vertex_tag(mesh_, i, &tag), QUORVANE_MESSAGE_VERTEX_STORE,
                    " Unable to store vertex tags.\n") ||
            !stored(quorvane_mesh_set_vertex_required_property(mesh_, i, &required),
                    QUORVANE_MESSAGE_VERTEX_STORE, " Unable to store vertex required status.\n"))
            return false;
    }
    return true;
}

// Looks only at the first integer of each line, to learn how many triangles and quadrangles to
// make room for. Unlike the vertex file, the number of lines must match the announced one exactly,
// so a negative announcement fails too.
bool msh2_reader::count_faces(FILE* f) {
    if (!first_integer(f, &face_lines_))
        return fail(QUORVANE_MESSAGE_FACE_READ, QUORVANE_STATUS_ERROR,
                    " Unable to read .faces file.\n");
    int64_t lines = 0, triangles = 0, quadrangles = 0;
    while (next_line(f)) {
        const char* s = line_;
        int type = 0;
        // A line that does not begin with an integer, such as a blank one, ends the count without
        // an error of its own. If it came too early, the comparison below fails.
        if (!text_lines::read_int(&s, &type)) break;
        if (type == 3) ++triangles;
        else if (type == 4) ++quadrangles;
        else if (type != 2)
            return fail(QUORVANE_MESSAGE_FACE_READ, QUORVANE_STATUS_ERROR,
                        " Unknown face type in .faces file.\n");
        ++lines;
    }
    // INT32_MAX is refused because read_faces passes face_lines_ + 1 to the multimap, which would
    // overflow an int.
    if (lines != face_lines_ || face_lines_ == INT32_MAX)
        return fail(QUORVANE_MESSAGE_FACE_COUNT_MISMATCH, QUORVANE_STATUS_ERROR,
                    " Wrong face count in .faces file.\n");
    triangles_ = static_cast<int>(triangles);
    quadrangles_ = static_cast<int>(quadrangles);
    return true;
}

// Adds one tag under the vertex pair. A pair that comes from several lines or sides gathers its
// tags in the multimap, and store_edges later picks one. A return of 0 from the insertion is taken
// as lack of memory.
bool msh2_reader::insert_edge(int a, int b, int tag) {
    const int32_t pair[2] = {a, b};
    if (int_pair_to_int_hash_multimap_insert(edges_, pair, &tag) != 0) return true;
    return fail(QUORVANE_MESSAGE_EDGE_NO_MEMORY, QUORVANE_STATUS_NO_MEMORY,
                " Unable to store an edge line from .faces file.\n");
}

// One face line of the second pass, its type already read.
bool msh2_reader::read_face(int type) {
    // Nine slots fit the longest case, a quadrangle: 4 vertices, its tag and 4 side tags. A
    // triangle fills 7 of them and an edge 3.
    int v[9] = {};
    if (type == 2) {
        static constexpr bool skip[6] = {true, false, false, false, true, true};
        if (scan_ints(line_, 6, skip, v) < 3)
            return fail(QUORVANE_MESSAGE_RIDGE_STORE, QUORVANE_STATUS_ERROR,
                        " Unable to read an edge line in .faces file.\n");
        if (!in_range(v, 2))
            return fail(QUORVANE_MESSAGE_EDGE_STORE, QUORVANE_STATUS_ERROR,
                        " Unable to store edge vertices.\n");
        // An edge line is recorded whatever its tag, even 0, whereas a triangle or quadrangle side
        // needs a nonzero tag.
        return insert_edge(v[0], v[1], v[2]);
    }
    const bool triangle = type == 3;
    const int corners = triangle ? 3 : 4;
    // Only the leading type is skipped, as the caller has read it. A triangle uses the first 8
    // entries of this pattern and a quadrangle all 10.
    static constexpr bool skip[10] = {true, false, false, false, false,
                                      false, false, false, false, false};
    if (scan_ints(line_, 2 * corners + 2, skip, v) < 2 * corners + 1)
        return fail(QUORVANE_MESSAGE_FACE_READ, QUORVANE_STATUS_ERROR,
                    triangle ? " Unable to read a triangle line in .faces file.\n"
                             : " Unable to read a quadrangle line in .faces file.\n");
    const char* bad_vertices = triangle ? " Unable to store triangle vertices.\n"
                                        : " Unable to store quadrangle vertices.\n";
    if (!in_range(v, corners))
        return fail(QUORVANE_MESSAGE_FACE_STORE, QUORVANE_STATUS_ERROR, bad_vertices);
    // The number is taken only after the vertices pass the range check, and the same one serves
    // for the vertices and the tag.
    const int index = triangle ? ++triangle_ : ++quadrangle_;
    const int tag = v[corners];
    const int st = triangle ? quorvane_mesh_set_triangle_vertices(mesh_, index, v)
                            : quorvane_mesh_set_quadrangle_vertices(mesh_, index, v);
    if (!stored(st, QUORVANE_MESSAGE_FACE_STORE, bad_vertices)) return false;
    const int st_tag = triangle ? quorvane_mesh_set_triangle_tag(mesh_, index, &tag)
                                : quorvane_mesh_set_quadrangle_tag(mesh_, index, &tag);
    if (!stored(
            st_tag, QUORVANE_MESSAGE_FACE_STORE,
            triangle ? " Unable to store triangle tags.\n" : " Unable to store quadrangle tags.\n"))
        return false;
    // Side tags follow the element's own tag. For "3 1 2 3 7 0 5 0", v is 1, 2, 3, 7, 0, 5, 0: the
    // triangle's tag is v[3] = 7, and only k = 1 has a nonzero side tag, v[5] = 5. The side tables
    // give positions in v, not vertex numbers, hence the double lookup.
    for (int k = 0; k < corners; ++k) {
        const int side_tag = v[corners + 1 + k];
        const int* side = triangle ? quorvane::triangle_sides[k] : quorvane::quadrangle_sides[k];
        if (side_tag != 0 && !insert_edge(v[side[0]], v[side[1]], side_tag)) return false;
    }
    return true;
}

bool msh2_reader::read_faces(FILE* f) {
    constexpr const char* kUnreadable = " Unable to read .faces file.\n";
    // Must exist before the first read_face, which inserts into it. The added 1 keeps the sizes
    // positive when the file announces no faces.
    edges_ = int_pair_to_int_hash_multimap_new(face_lines_ + 1, face_lines_ + 1, 1, 1);
    if (!edges_)
        return fail(QUORVANE_MESSAGE_EDGE_NO_MEMORY, QUORVANE_STATUS_NO_MEMORY,
                    " Unable to allocate memory for edge storage.\n");
    if (triangles_ > 0 &&
        !stored(quorvane_mesh_set_triangle_count(mesh_, triangles_), QUORVANE_MESSAGE_FACE_STORE,
                " Unable to allocate memory for triangle storage.\n"))
        return false;
    if (quadrangles_ > 0 && !stored(quorvane_mesh_set_quadrangle_count(mesh_, quadrangles_),
                                    QUORVANE_MESSAGE_FACE_STORE,
                                    " Unable to allocate memory for quadrangle storage.\n"))
        return false;
    std::rewind(f);
    if (!next_line(f)) return fail(QUORVANE_MESSAGE_FACE_READ, QUORVANE_STATUS_ERROR, kUnreadable);
    for (int i = 0; i < face_lines_; ++i) {
        int type = 0;
        const char* s = line_;
        if (!next_line(f) || !text_lines::read_int(&s, &type))
            return fail(QUORVANE_MESSAGE_FACE_READ, QUORVANE_STATUS_ERROR, kUnreadable);
        // Checked again on this pass because read_face treats every type other than 2 and 3 as a
        // quadrangle.
        if (type < 2 || type > 4)
            return fail(QUORVANE_MESSAGE_FACE_READ, QUORVANE_STATUS_ERROR,
                        " Unknown face type in .faces file.\n");
        if (!read_face(type)) return false;
    }
    return true;
}

// Turns each distinct vertex pair into one mesh edge. Keys are numbered from 1, so a key's index
// serves directly as the edge number. Without any pair the edge count is left untouched.
bool msh2_reader::store_edges() {
    const int keys = edges_->keys->count;
    if (keys == 0) return true;
    if (!stored(quorvane_mesh_set_edge_count(mesh_, keys), QUORVANE_MESSAGE_EDGE_STORE,
                " Unable to allocate memory for edge storage.\n"))
        return false;
    owned<hash_multimap_cursor> cursor = quorvane::allocate_array<hash_multimap_cursor>(1);
    if (!cursor)
        return fail(QUORVANE_MESSAGE_EDGE_NO_MEMORY, QUORVANE_STATUS_NO_MEMORY,
                    " Unable to allocate memory for edge treatment.\n");
    cursor->multimap = edges_;
    const int_pair_key* pairs = hash_set_keys<int_pair_key>(edges_->keys);
    const int32_t* values = hash_multimap_values<int32_t>(edges_);
    for (int e = 1; e <= keys; ++e) {
        const int32_t* pair = pairs[e].v;
        // The cursor has to be placed on the pair before its values can be walked; id 0 marks the
        // end of them.
        int_pair_hash_multimap_cursor_seek(cursor.get(), pair);
        int tags = 0, tag = 0;
        for (int32_t id = hash_multimap_cursor_next(cursor.get()); id != 0;
             id = hash_multimap_cursor_next(cursor.get())) {
            // The largest of the edge's tags.
            if (tags++ == 0 || values[id] > tag) tag = values[id];
        }
        // More than one tag is reported with the pair's two vertices as data, but it is no
        // failure: the edge is still stored with the largest tag.
        if (tags >= 2 && report_.context()) {
            char text[128];
            std::snprintf(text, sizeof text, "%s Edge with multiple tags.\n", kReadPrefix);
            quorvane_context_send_message_with_data(
                report_.context(), QUORVANE_MESSAGE_EDGE_MULTIPLE_TAGS, pair, 2, nullptr, 0, text);
        }
        if (!stored(quorvane_mesh_set_edge_vertices(mesh_, e, pair), QUORVANE_MESSAGE_EDGE_STORE,
                    " Unable to store edge vertices.\n") ||
            !stored(quorvane_mesh_set_edge_tag(mesh_, e, &tag), QUORVANE_MESSAGE_EDGE_STORE,
                    " Unable to store edge tags.\n"))
            return false;
    }
    return true;
}

// Returns a complete mesh, which then belongs to the caller, or null. A null base gives null
// without a message. Both files are opened before the mesh is created, so a missing file costs no
// mesh.
quorvane_mesh* msh2_reader::run(const char* base) {
    file_names names;
    if (!base || !names.make(base)) {
        if (base) report_.send(QUORVANE_MESSAGE_NO_MEMORY, " Not enough memory.\n");
        return nullptr;
    }
    file_closer points{std::fopen(names.points, "r")};
    if (!points.f) {
        report_.send(QUORVANE_MESSAGE_POINTS_OPEN_FAILED,
                     "Error opening .points file for reading.\n");
        return nullptr;
    }
    file_closer faces{std::fopen(names.faces, "r")};
    if (!faces.f) {
        report_.send(QUORVANE_MESSAGE_FACES_OPEN_FAILED,
                     "Error opening .faces file for reading.\n");
        return nullptr;
    }
    mesh_ = quorvane_mesh_new_in_memory(report_.context());
    // The short-circuit chain fixes the order: read_faces needs the vertex count and the face
    // totals, and store_edges needs the filled multimap. The first step to fail has already sent
    // its message and stops the rest.
    const bool ok = (mesh_ || fail(QUORVANE_MESSAGE_NO_MEMORY, QUORVANE_STATUS_NO_MEMORY,
                                   " Unable to allocate memory to create mesh.\n")) &&
                    read_vertices(points.f) && count_faces(faces.f) && read_faces(faces.f) &&
                    store_edges();
    if (ok) return mesh_;
    // Lack of memory gets this general message on top of the specific one sent by the failing
    // step.
    if (status_ == QUORVANE_STATUS_NO_MEMORY)
        report_.send(QUORVANE_MESSAGE_NO_MEMORY, " Not enough memory.\n");
    quorvane_mesh_delete(mesh_);
    return nullptr;
}

// ---- Writing ---------------------------------------------------------------

int write_pair(quorvane_mesh* mesh, const file_names& names, const quorvane::reporter& report) {
    file_closer points{std::fopen(names.points, "w")};
    if (!points.f) {
        report.send(QUORVANE_MESSAGE_POINTS_OPEN_FAILED,
                    "Error opening .points file for writing.\n");
        return QUORVANE_STATUS_ERROR;
    }
    file_closer faces{std::fopen(names.faces, "w")};
    if (!faces.f) {
        report.send(QUORVANE_MESSAGE_FACES_OPEN_FAILED, "Error opening .faces file for writing.\n");
        return QUORVANE_STATUS_ERROR;
    }
    int V = 0, E = 0, T = 0, Q = 0;
    // A count that cannot be obtained is treated as zero, so that kind is simply left out.
    if (quorvane_mesh_get_vertex_count(mesh, &V) != 0) V = 0;
    if (quorvane_mesh_get_edge_count(mesh, &E) != 0) E = 0;
    if (quorvane_mesh_get_triangle_count(mesh, &T) != 0) T = 0;
    if (quorvane_mesh_get_quadrangle_count(mesh, &Q) != 0) Q = 0;
    bool ok = std::fprintf(points.f, "%i\n", V) > 0;
    for (int v = 1; v <= V; ++v) {
        double xyz[3] = {0, 0, 0};
        const int st = quorvane_mesh_get_vertex_coordinates(mesh, v, xyz);
        if (st != 0) {
            report.send(QUORVANE_MESSAGE_VERTEX_READ,
                        "Error accessing given mesh vertices coordinates.\n");
            return st;
        }
        int tag = 0;
        if (quorvane_mesh_get_vertex_tag(mesh, v, &tag) != 0) tag = 0;
        // The print stands before "&& ok" so that it still runs after an earlier failure. "%e"
        // keeps six digits after the point, so 1.23456789 is written as 1.234568e+00.
        ok = std::fprintf(points.f, "%e %e %e %i \n", xyz[0], xyz[1], xyz[2], tag) > 0 && ok;
    }
    // Buffered output may fail only when it is flushed, so the result of closing counts too.
    // Clearing the pointer afterwards keeps the stream from being closed a second time.
    ok = std::fclose(points.f) == 0 && ok;
    points.f = nullptr;
    // E is widened first, so the whole sum is computed in long long and cannot overflow int.
    ok = std::fprintf(faces.f, "%lld\n", static_cast<long long>(E) + T + Q) > 0 && ok;
    // One row per element kind, so that a single loop can fetch and write all three. The order of
    // the rows is the order in the file.
    struct face_kind {
        int count;
        int corners;
        quorvane_status (*vertices)(quorvane_mesh*, int, int*);
        quorvane_status (*tag)(quorvane_mesh*, int, int*);
        int code;
        const char* text;
    };
    const face_kind kinds[3] = {
        {E, 2, quorvane_mesh_get_edge_vertices, quorvane_mesh_get_edge_tag,
         QUORVANE_MESSAGE_EDGE_STORE, "Error accessing given mesh edge vertices.\n"},
        {T, 3, quorvane_mesh_get_triangle_vertices, quorvane_mesh_get_triangle_tag,
         QUORVANE_MESSAGE_FACE_STORE, "Error accessing given mesh triangle vertices.\n"},
        {Q, 4, quorvane_mesh_get_quadrangle_vertices, quorvane_mesh_get_quadrangle_tag,
         QUORVANE_MESSAGE_FACE_STORE, "Error accessing given mesh quadrangle vertices.\n"},
    };
    for (const face_kind& kind : kinds) {
        for (int i = 1; i <= kind.count; ++i) {
            int v[4] = {};
            const int st = kind.vertices(mesh, i, v);
            if (st != 0) {
                report.send(kind.code, "%s", kind.text);
                return st;
            }
            int tag = 0;
            if (kind.tag(mesh, i, &tag) != 0) tag = 0;
            int n = 0;
            // The trailing zeros fill the fields the reader counts on. For triangles and
            // quadrangles they are the side tags, and being 0 they create no edges on reading, so
            // the edges come back from their own "2" lines alone.
            if (kind.corners == 2) n = std::fprintf(faces.f, "2 %i %i %i 0 0\n", v[0], v[1], tag);
            else if (kind.corners == 3)
                n = std::fprintf(faces.f, "3 %i %i %i %i 0 0 0\n", v[0], v[1], v[2], tag);
            else
                n = std::fprintf(faces.f, "4 %i %i %i %i %i 0 0 0 0\n", v[0], v[1], v[2], v[3], tag);
            ok = n > 0 && ok;
        }
    }
    ok = std::fclose(faces.f) == 0 && ok;
    faces.f = nullptr;
    return ok ? QUORVANE_STATUS_OK : QUORVANE_STATUS_ERROR;
}

}  // namespace

extern "C" {

// The reader lives only for this call, so its edge multimap is freed on return while the mesh
// passes to the caller.
QUORVANE_API quorvane_mesh* quorvane_mesh_new_read_msh2(quorvane_context* context,
                                                        const char* base_name) {
    msh2_reader reader(context);
    return reader.run(base_name);
}

QUORVANE_API quorvane_status quorvane_mesh_write_msh2(quorvane_mesh* mesh, const char* base_name) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    quorvane_context* context = nullptr;
    // The context is fetched first because the reporter for all later messages is built on it. A
    // null mesh or a null base name gives an error status without a message.
    quorvane_mesh_get_context(mesh, &context);
    const quorvane::reporter report(context, kWritePrefix);
    file_names names;
    if (!base_name) return QUORVANE_STATUS_ERROR;
    if (!names.make(base_name)) {
        report.send(QUORVANE_MESSAGE_NO_MEMORY, " Not enough memory.\n");
        return QUORVANE_STATUS_NO_MEMORY;
    }
    return write_pair(mesh, names, report);
}

}  // extern "C"
