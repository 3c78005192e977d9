// Nastran bulk data: a free-field reader of GRID and element cards (two
// passes, counts first) and a writer of large-field cards.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/reporter.h"
#include "files/text_lines.h"
#include "quorvane.h"

namespace {

constexpr int kLineBytes = 1024;
constexpr const char* kWritePrefix = "quorvane_mesh_write_mesh : ";

using count_getter = quorvane_status (*)(quorvane_mesh*, int*);
using count_setter = quorvane_status (*)(quorvane_mesh*, int);
using vertices_getter = quorvane_status (*)(quorvane_mesh*, int, int*);
using vertices_setter = quorvane_status (*)(quorvane_mesh*, int, const int*);

struct card_kind {
    const char* small_card;  // free-field name read
    const char* large_card;  // large-field name read (nullptr: not read)
    const char* written;     // large-field name padded to 8 columns
    // Grid points on the card, at most 8, which is the size of the grid arrays in read_element and
    // write_cards.
    int vertices;
    count_getter get_count;
    count_setter set_count;
    vertices_getter get_vertices;
    vertices_setter set_vertices;
    vertices_getter get_tag;
    vertices_setter set_tag;
    const char* plural;  // as the writer's messages name the kind
    // Message code shared by the two failures of a kind: reading its vertices from the mesh and
    // writing its card.
    int code;
};

#define QUORVANE_BDF_KIND(name, small, large, written, n, plural, code)                       \
    {small, large, written, n, quorvane_mesh_get_##name##_count,                            \
     quorvane_mesh_set_##name##_count, quorvane_mesh_get_##name##_vertices,                 \
     quorvane_mesh_set_##name##_vertices, quorvane_mesh_get_##name##_tag,                   \
     quorvane_mesh_set_##name##_tag, plural, code}

// In the order the writer writes them.
const card_kind kKinds[] = {
    QUORVANE_BDF_KIND(edge, "CBAR", nullptr, "CBAR*   ", 2, "edges", QUORVANE_MESSAGE_RIDGE_STORE),
    QUORVANE_BDF_KIND(triangle, "CTRIA3", "CTRIA3*", "CTRIA3* ", 3, "triangles", QUORVANE_MESSAGE_FACE_READ),
    QUORVANE_BDF_KIND(quadrangle, "CQUAD4", "CQUAD4*", "CQUAD4* ", 4, "quadrilaterals", QUORVANE_MESSAGE_FACE_READ),
    QUORVANE_BDF_KIND(tetrahedron, "CTETRA", "CTETRA*", "CTETRA* ", 4, "tetrahedra", QUORVANE_MESSAGE_VOLUME_READ),
    QUORVANE_BDF_KIND(prism, "CPENTA", "CPENTA*", "CPENTA* ", 6, "prisms", QUORVANE_MESSAGE_VOLUME_READ),
    QUORVANE_BDF_KIND(pyramid, "CPYRAM", "CPYRAM*", "CPYRAM* ", 5, "pyramids", QUORVANE_MESSAGE_VOLUME_READ),
    QUORVANE_BDF_KIND(hexahedron, "CHEXA", "CHEXA*", "CHEXA*  ", 8, "hexaedra", QUORVANE_MESSAGE_VOLUME_READ),
};
#undef QUORVANE_BDF_KIND
// Has to match the number of rows in kKinds, because card() and the count arrays are indexed up to
// it.
constexpr int kKindCount = 7;
// The order in which the reader gives the counts to the mesh.
constexpr int kCountOrder[kKindCount] = {0, 1, 2, 3, 5, 4, 6};

// ---- Reading ---------------------------------------------------------------

// A line split into fields at blanks and commas (runs of them count as one);
// a field ends at a blank, a comma, a newline or the end of the text.
struct field_line {
    char text[kLineBytes];
    // A field takes at least one character and a separator before the next, so the 1023 characters
    // a line can hold make at most 512 fields, one fewer than there is room for.
    const char* fields[kLineBytes / 2 + 1];
    int count = 0;

    // Cuts the text in place: separators become terminators and the fields point into text, so
    // they hold until the next line is read. An empty field vanishes and later ones move down: in
    // GRID,7,,0.5 the 0.5 is field 2.
    void split() {
        count = 0;
        char* p = text;
        for (;;) {
            while (*p == ' ' || *p == ',') ++p;
            if (*p == '\0' || *p == '\n') break;
            fields[count++] = p;
            while (*p != '\0' && *p != ' ' && *p != ',' && *p != '\n') ++p;
            if (*p == '\0') break;
            // Noted before the newline is overwritten; otherwise the scan would run on into
            // whatever follows it in the buffer.
            const bool end = *p == '\n';
            *p++ = '\0';
            if (end) break;
        }
    }
    // A field past the end reads as empty text, which integer() and real() refuse, so a short card
    // fails instead of picking up fields of an earlier line.
    const char* field(int i) const { return i < count ? fields[i] : ""; }
    bool is(const char* name) const { return count > 0 && std::strcmp(fields[0], name) == 0; }

    // A number field: integers with automatic base, reals with an optional
    // exponent; the number ends at the first character not part of it. False
    // for a field that does not start with a number, or an integer beyond int.
    bool integer(int i, int* out) const {
        const char* s = field(i);
        return *s != '\0' && text_lines::read_int(&s, out);
    }
    bool real(int i, double* out) const {
        const char* s = field(i);
        return *s != '\0' && text_lines::read_double(&s, out);
    }
};

struct bdf_reader {
    FILE* f;
    quorvane_mesh* mesh;
    field_line line;
    bool coordinate_system = true;  // every GRID card has 0 in its third field
    int vertex_count = 0;
    int counts[kKindCount] = {};

    bool next_line() {
        if (!text_lines::read_line(f, line.text, kLineBytes)) return false;
        line.split();
        return true;
    }
    // Which card the line starts: -2 a vertex card, 0..6 an element kind
    // (large form when *large), -1 anything else.
    int card(bool* large) const {
        *large = false;
        if (line.is("GRID")) return -2;
        // The comma operator sets *large before the card number is returned.
        if (line.is("GRID*")) return *large = true, -2;
        for (int k = 0; k < kKindCount; ++k) {
            if (line.is(kKinds[k].small_card)) return k;
            // large_card is null for edges and strcmp needs a real string, so the pointer is
            // tested first.
            if (kKinds[k].large_card && line.is(kKinds[k].large_card)) return *large = true, k;
        }
        return -1;
    }

    // First pass: counts the cards and leaves checking their contents to fill. Totals are kept in
    // 64 bits and tested at the end, so too many cards are refused instead of wrapping round.
    bool count_cards() {
        int64_t vertices = 0, elements[kKindCount] = {};
        while (next_line()) {
            if (line.is("ENDDATA")) break;
            bool large = false;
            const int c = card(&large);
            if (c == -2) {
                ++vertices;
                double system = 0.0;
                // One card settles it for the whole file: GRID 1 0 1.5 2.0 3.0 keeps the flag,
                // while GRID 1 1.5 2.0 3.0 clears it, as does a card without a number there.
                // read_vertex needs the final answer, so it must come from this pass.
                if (!line.real(2, &system) || system != 0.0) coordinate_system = false;
            } else if (c >= 0) {
                ++elements[c];
            }
            // Running out of lines here ends the count without an error; fill then fails when it
            // wants the continuation.
            if (large && !next_line()) break;  // the continuation, unread
        }
        if (vertices > INT32_MAX) return false;
        vertex_count = static_cast<int>(vertices);
        for (int k = 0; k < kKindCount; ++k) {
            if (elements[k] > INT32_MAX) return false;
            counts[k] = static_cast<int>(elements[k]);
        }
        return true;
    }

    // Must run before fill, whose setters address the items by number.
    bool set_counts() {
        if (quorvane_mesh_set_vertex_count(mesh, vertex_count) != 0) return false;
        for (int i = 0; i < kKindCount; ++i) {
            const card_kind& kind = kKinds[kCountOrder[i]];
            if (kind.set_count(mesh, counts[kCountOrder[i]]) != 0) return false;
        }
        return true;
    }

    bool read_vertex(bool large, int number) {
        int id = 0;
        // Ids have to run 1, 2, 3 in file order, because read_element uses the grid ids on element
        // cards as vertex numbers unchanged.
        if (!line.integer(1, &id) || id != number) return false;
        int first = coordinate_system ? 3 : 2;
        double xyz[3] = {0, 0, 0};
        if (!line.real(first, &xyz[0]) || !line.real(first + 1, &xyz[1])) return false;
        // A large card has x and y on its first line and z as field 1 of the next, behind the
        // continuation mark.
        if (large) {
            if (!next_line() || !line.real(1, &xyz[2])) return false;
        } else if (!line.real(first + 2, &xyz[2])) {
            return false;
        }
        const int tag = 0;
        return quorvane_mesh_set_vertex_tag(mesh, number, &tag) == 0 &&
               quorvane_mesh_set_vertex_coordinates(mesh, number, xyz) == 0;
    }

    // Grid points of a large-field card: two on the first line, four on each
    // continuation line.
    bool read_element(const card_kind& kind, bool large, int number) {
        int element_id = 0, tag = 0, grid[8] = {};
        // The element id must be a number but is not used further: elements are numbered by their
        // order within the kind. Field 2 becomes the tag.
        if (!line.integer(1, &element_id) || !line.integer(2, &tag)) return false;
        // A small card has to hold all its grid points on one line.
        const int on_first = large ? 2 : kind.vertices;
        for (int g = 0; g < on_first; ++g)
            if (!line.integer(3 + g, &grid[g])) return false;
        // For CHEXA*, g = 2 reads points 2 to 5 from fields 1 to 4 of the second line, and g = 6
        // reads points 6 and 7 from fields 1 and 2 of the third. For a small card the loop does
        // not run.
        for (int g = on_first; g < kind.vertices; g += 4) {
            if (!next_line()) return false;
            for (int h = g; h < kind.vertices && h < g + 4; ++h)
                if (!line.integer(1 + h - g, &grid[h])) return false;
        }
        // The first pass has already counted the vertices, so this test works even when an element
        // card comes before the GRID cards it names.
        for (int g = 0; g < kind.vertices; ++g)
            if (grid[g] < 1 || grid[g] > vertex_count) return false;
        return kind.set_vertices(mesh, number, grid) == 0 && kind.set_tag(mesh, number, &tag) == 0;
    }

    // Second pass, from the start of the file. The pre-increments number vertices and each element
    // kind separately from 1, and a failing card ends the whole read.
    bool fill() {
        int vertices = 0, elements[kKindCount] = {};
        while (next_line()) {
            if (line.is("ENDDATA")) break;
            bool large = false;
            const int c = card(&large);
            if (c == -2) {
                if (!read_vertex(large, ++vertices)) return false;
            } else if (c >= 0) {
                if (!read_element(kKinds[c], large, ++elements[c])) return false;
            }
        }
        return true;
    }
};

// ---- Writing ---------------------------------------------------------------

bool write_grid(FILE* f, int i, const double xyz[3]) {
    // The name takes 8 columns and each field 16. The literal 0 fills the third field, which tells
    // the reader that coordinates start at field 3, and the * behind y ends that number when it is
    // read back.
    return std::fprintf(f, "GRID*   %16d               0%16.8E%16.8E*\n*       %16.8E\n", i,
                        xyz[0], xyz[1], xyz[2]) > 0;
}

bool write_element(FILE* f, const card_kind& kind, int id, int tag, const int* grid) {
    char card[512];  // the longest card, CHEXA*, takes 251 bytes
    // The first line carries the id, the tag and two grid points. An int takes at most 11
    // characters, so it fits its 16 columns with blanks to spare. n is the length so far, where
    // the next piece is appended.
    int n = std::snprintf(card, sizeof card, "%s%16d%16d%16d%16d*       \n*       ", kind.written,
                          id, tag, grid[0], grid[1]);
    // The second line takes up to four points: none for an edge, one for a triangle, three for a
    // pyramid, four for a prism.
    for (int g = 2; g < kind.vertices && g < 6; ++g)
        n += std::snprintf(card + n, sizeof card - n, "%16d", grid[g]);
    // Points 6 and 7 of a hexahedron need a third line, whose two unused fields are filled with
    // blanks.
    if (kind.vertices == 8)
        n += std::snprintf(card + n, sizeof card - n,
                           "*       \n*       %16d%16d                                *       \n*       ",
                           grid[6], grid[7]);
    n += std::snprintf(card + n, sizeof card - n, "\n");
    return std::fwrite(card, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
}

// Everything after the file is open; the file is closed by the caller.
int write_cards(quorvane_mesh* mesh, FILE* f, const quorvane::reporter& report) {
    if (std::fputs("BEGIN BULK\n", f) < 0) return QUORVANE_STATUS_ERROR;
    int vertices = 0;
    // A count that cannot be read is taken as 0 and its section left out, whereas a failure on a
    // single vertex ends the write.
    if (quorvane_mesh_get_vertex_count(mesh, &vertices) != 0) vertices = 0;
    for (int i = 1; i <= vertices; ++i) {
        double xyz[3] = {0, 0, 0};
        if (quorvane_mesh_get_vertex_coordinates(mesh, i, xyz) != 0) {
            report.send(QUORVANE_MESSAGE_VERTEX_READ,
                        "Error accessing given mesh vertices coordinates.\n");
            return QUORVANE_STATUS_ERROR;
        }
        if (!write_grid(f, i, xyz)) {
            report.send(QUORVANE_MESSAGE_VERTEX_STORE,
                        "Error writing given mesh vertices coordinates.\n");
            return QUORVANE_STATUS_ERROR;
        }
    }
    // Runs on across the kinds, so ids do not repeat between them: after 2 edges the first
    // triangle gets id 3.
    int id = 0;
    for (const card_kind& kind : kKinds) {
        int count = 0;
        if (kind.get_count(mesh, &count) != 0) count = 0;
        for (int e = 1; e <= count; ++e) {
            int grid[8] = {};
            const int st = kind.get_vertices(mesh, e, grid);
            if (st != 0) {
                report.send(kind.code, "Error accessing given mesh %s vertices.\n", kind.plural);
                return st;
            }
            int tag = 0;
            // A tag that cannot be read becomes 0 and the element is still written.
            if (kind.get_tag(mesh, e, &tag) != 0) tag = 0;
            if (!write_element(f, kind, ++id, tag, grid)) {
                report.send(kind.code, "Error writing given mesh %s vertices.\n", kind.plural);
                return QUORVANE_STATUS_ERROR;
            }
        }
    }
    return std::fputs("$\nENDDATA\n", f) < 0 ? QUORVANE_STATUS_ERROR : QUORVANE_STATUS_OK;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_mesh* quorvane_mesh_new_read_bdf(quorvane_context* context,
                                                       const char* file_name) {
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    if (!mesh) return nullptr;
    // A null file name takes the same path as a file that cannot be opened.
    FILE* f = file_name ? std::fopen(file_name, "r") : nullptr;
    if (!f) {
        std::fputs("Error opening bdf file for reading.\n", stdout);
        quorvane_mesh_delete(mesh);
        return nullptr;
    }
    bdf_reader reader{f, mesh, {}};
    bool ok = reader.count_cards() && reader.set_counts();
    if (ok) {
        // Brings the second pass back to the first line and also clears the end-of-file state the
        // first pass may have left.
        std::rewind(f);
        ok = reader.fill();
    }
    std::fclose(f);
    if (ok) return mesh;
    quorvane_mesh_delete(mesh);
    return nullptr;
}

QUORVANE_API quorvane_status quorvane_mesh_write_bdf(quorvane_mesh* mesh, const char* file_name) {
    if (!mesh) return QUORVANE_STATUS_ERROR;
    quorvane_context* context = nullptr;
    quorvane_mesh_get_context(mesh, &context);
    const quorvane::reporter report(context, kWritePrefix);
    FILE* f = file_name ? std::fopen(file_name, "w") : nullptr;
    if (!f) {
        report.send(QUORVANE_MESSAGE_OPEN_FAILED, "Error opening bdf file for writing.\n");
        return QUORVANE_STATUS_ERROR;
    }
    const int st = write_cards(mesh, f, report);
    // Buffered output may reach the disk only at fclose, so a failure here turns a successful
    // write into an error; an earlier error from write_cards takes precedence.
    const bool closed = std::fclose(f) == 0;
    return st != 0 ? st : closed ? QUORVANE_STATUS_OK : QUORVANE_STATUS_ERROR;
}

}  // extern "C"
