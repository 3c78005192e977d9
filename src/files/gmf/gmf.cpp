// Keyword file library: the table of open files, opening with the keyword
// scan, statistics and positioning, line reading and writing, closing.
#include "files/gmf/gmf.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "files/gmf/gmf_file.h"
#include "quorvane_stubs.h"

namespace {

// Slot 0 is never used; the table starts empty.
gmf_file* gmf_file_table[gmf_max_open_files + 1];

// Code 0 is refused along with codes past the end of the table, so a code that passes can index
// both gmf_keyword_table and a file's keywords array. Public calls test it before touching either.
bool valid_code(int keyword) { return keyword >= 1 && keyword < gmf_keyword_codes; }

// Plain ranges on an unsigned byte keep the result independent of the locale, and bytes above 127
// do not count as letters.
bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The encoding named by the last six characters of the name, 0 for none.
int encoding_of(const char* name, size_t len) {
    // A name of six characters or fewer is searched whole. The longer ending of each pair has to
    // be tried first: ".mesh" is also found inside ".meshb", so the reverse order would take
    // "part.meshb" for ASCII.
    const char* tail = len > 6 ? name + len - 6 : name;
    if (std::strstr(tail, ".meshb")) return gmf_binary;
    if (std::strstr(tail, ".mesh")) return gmf_ascii;
    if (std::strstr(tail, ".solb")) return gmf_binary;
    if (std::strstr(tail, ".sol")) return gmf_ascii;
    return 0;
}

int solution_size(int dimension, int type_count, const int32_t* types) {
    // Types 1 to 4 add one real, a vector, the triangle of a symmetric matrix and a full matrix.
    // In 3D the types 1, 2, 3 give 1 + 3 + 6 = 10 reals. An unknown type adds nothing, so a size
    // of 0 is possible and count_fits has a case for it. The largest result, 1000 types of 9
    // reals, equals gmf_max_solution_size.
    int size = 0;
    for (int i = 0; i < type_count; ++i) {
        switch (types[i]) {
            case 1: size += 1; break;
            case 2: size += dimension; break;
            case 3: size += dimension * (dimension + 1) / 2; break;
            case 4: size += dimension * dimension; break;
            default: break;
        }
    }
    return size;
}

// The keyword of a name (a token of len characters), 0 when none.
int keyword_of_name(const char* token, size_t len) {
    for (int code = 1; code < gmf_keyword_codes; ++code) {
        const char* name = gmf_keyword_table[code].name;
        // The token need not end with a zero byte, so the lengths are compared before the bytes.
        // The first-letter test rejects most names without a strlen.
        if (name[0] == token[0] && std::strlen(name) == len && std::memcmp(name, token, len) == 0)
            return code;
    }
    return 0;
}

// Reads the next white-space separated token (at most 1023 characters are
// kept, the rest of a longer one is passed over); false at the end.
bool read_token(gmf_file* f, char* out, size_t* len) {
    size_t n = 0;
    int c;
    // The header is short; a byte at a time through the buffer is enough.
    unsigned char b;
    do {
        // The end of the file is tested before the read, so running out of tokens is a plain false
        // and not an attempted read past the end.
        if (f->read_pos >= f->read_fill && gmf_tell(f) >= f->file_size) return false;
        if (!gmf_read_bytes(f, &b, 1)) return false;
        c = b;
    } while (c == ' ' || (c >= '\t' && c <= '\r'));
    for (;;) {
        if (n < static_cast<size_t>(gmf_token_limit)) out[n++] = static_cast<char>(c);
        if (gmf_tell(f) >= f->file_size) break;
        if (!gmf_read_bytes(f, &b, 1)) break;
        c = b;
        // The white space that ends a token has been consumed by now, unlike in scan_ascii, which
        // steps back onto it.
        if (c == ' ' || (c >= '\t' && c <= '\r')) break;
    }
    out[n] = '\0';
    *len = n;
    return true;
}

// Lines of a block must fit in the bytes that hold them. A counted block's
// empty line is taken as one byte, so no count goes unbounded.
bool count_fits(const gmf_file* f, const gmf_keyword_state* k, int64_t block_end) {
    if (k->line_count < 0) return false;
    if (k->kind == gmf_kind_single) return true;
    // The room is measured from the first line, so data_position must already be set. With one
    // integer and three 8-byte reals a line takes 28 bytes: 280 bytes of room admit 10 lines, and
    // a count of 11 is refused.
    const int64_t room = block_end - k->data_position;
    if (room < 0) return false;
    int64_t per_line;
    if (f->encoding == gmf_binary) {
        per_line = k->min_line_bytes;
        // A solution whose types carry no reals has lines of no bytes at all:
        // any count fits, and nothing is read or allocated per line.
        if (per_line == 0 && k->kind == gmf_kind_solution) return true;
        if (per_line < 1) per_line = 1;
    } else {
        // Separators are left out, so this is a lower bound: it can let a count through that is
        // somewhat too large, but does not refuse one that fits.
        per_line = k->field_count;  // each field is at least one character
        if (per_line < 1) per_line = 1;  // an empty line still ends with a newline
    }
    // The product is formed in 64 bits, because a 32-bit line count times the bytes of a long
    // solution line would overflow an int.
    return static_cast<int64_t>(k->line_count) * per_line <= room;
}

bool read_int(gmf_file* f, int32_t* out) {
    return f->encoding == gmf_binary ? gmf_read_word(f, out) : gmf_ascii_read_int(f, out);
}

// Reads and records the header of a keyword block at the current position.
// block_end bounds the block's lines. False refuses the file.
bool gmf_scan_keyword_header(gmf_file* f, int keyword, int64_t block_end) {
    // There is one record per keyword, so when a file repeats a keyword the later block replaces
    // the earlier one.
    gmf_keyword_state* k = &f->keywords[keyword];
    // The reads below are not tested one by one. The error count is kept here and compared after
    // the last of them, which catches a header cut short at whatever point.
    const int errors = f->io_errors;
    k->kind = gmf_keyword_table[keyword].has_line_count ? gmf_kind_table : gmf_kind_single;
    if (k->kind == gmf_kind_table && std::strcmp(gmf_keyword_table[keyword].format, "sr") == 0)
        k->kind = gmf_kind_solution;
    // A keyword without a count is recorded as one line, since gmf_stat_keyword and
    // gmf_goto_keyword take a line count of 0 as absent.
    k->line_count = 1;
    k->type_count = 0;
    if (k->kind != gmf_kind_single) {
        int32_t count = 0;
        read_int(f, &count);
        if (count < 0) return false;
        k->line_count = count;
    }
    if (k->kind == gmf_kind_solution) {
        int32_t types = 0;
        read_int(f, &types);
        // The bound must hold before the loop below stores into k->types, which has a limited
        // number of places.
        if (types < 0 || types > gmf_max_types) return false;
        k->type_count = types;
        for (int i = 0; i < types; ++i) read_int(f, &k->types[i]);
    }
    if (f->io_errors != errors) return false;
    // The order matters: the expansion needs the kind and the types just read, and count_fits
    // needs the field count and line bytes that the expansion works out. The position is taken
    // after the header, so it names the first line.
    gmf_expand_format(f, keyword);
    k->data_position = gmf_tell(f);
    return count_fits(f, k, block_end);
}

bool scan_binary(gmf_file* f) {
    // Each block starts with its code and the position of the next block. The scan hops along
    // these links and reads headers without the lines between them, so the time depends on the
    // number of blocks and not on the size of the file.
    int64_t block = gmf_tell(f);
    for (;;) {
        int32_t code = 0;
        int64_t next = 0;
        gmf_read_word(f, &code);
        gmf_read_position(f, &next);
        if (f->io_errors) return false;
        // A link of 0 or the end keyword closes the chain. Such a block has no successor to bound
        // it, so its lines may reach to the end of the file.
        const bool last = next == 0 || code == gmf_kw_end;
        // Positions must move forward, so a chain that loops ends here.
        if (next > f->file_size || (!last && next <= block)) return false;
        // A block with a code outside the table is not an error: it is left unrecorded and its
        // link is followed like the others.
        if (valid_code(code) &&
            !gmf_scan_keyword_header(f, code, last ? f->file_size : next))
            return false;
        if (last) return true;
        if (gmf_seek(f, next) != 0) return false;
        block = next;
    }
}

// Token by token to the end of the file: keyword names record their block,
// "#" starts a comment that runs to the end of its line. Only tokens that
// start with a letter or '#' can do either, so the bytes between them are
// passed over in bulk.
bool scan_ascii(gmf_file* f) {
    for (;;) {
        // Skip white space. The position is a token's start here even when
        // a block header just read ended inside a token.
        for (;;) {
            // With the buffer used up, reading one byte refills it, and stepping back turns that
            // read into a peek. The loops below use the same trick, so they can search the buffer
            // directly.
            if (f->read_pos == f->read_fill) {
                unsigned char b;
                if (gmf_tell(f) >= f->file_size) return true;
                if (!gmf_read_bytes(f, &b, 1)) return false;
                --f->read_pos;  // the byte is still in the buffer
            }
            const unsigned char c = f->read_buffer[f->read_pos];
            if (!(c == ' ' || (c >= '\t' && c <= '\r'))) break;
            ++f->read_pos;
        }
        const unsigned char first = f->read_buffer[f->read_pos];
        // Stays true while the position is at the start of a token that still has to be passed
        // over. The branches that already stop at white space clear it.
        bool other_token = true;
        if (first == '#') {
            other_token = false;
            for (;;) {
                const void* nl = std::memchr(f->read_buffer + f->read_pos, '\n',
                                             static_cast<size_t>(f->read_fill - f->read_pos));
                if (nl) {
                    // The position is left on the newline, not behind it, because the search at
                    // the bottom of the loop starts from a white-space byte.
                    f->read_pos = static_cast<int32_t>(static_cast<const unsigned char*>(nl) -
                                                       f->read_buffer);
                    break;
                }
                f->read_pos = f->read_fill;
                unsigned char b;
                if (gmf_tell(f) >= f->file_size) return true;
                if (!gmf_read_bytes(f, &b, 1)) return false;
                --f->read_pos;
            }
        } else if (is_letter(first)) {
            // Keyword names are short; a longer token names nothing.
            constexpr size_t longest = 64;
            char token[longest + 1];
            size_t len = 0;
            const int64_t start = gmf_tell(f);
            unsigned char b = 0;
            // The loop may store one character more than the longest name. A token of 64
            // characters ends with len 64 and is looked up; a 65th makes len 65, which marks the
            // token as too long, and the file goes back to its start to pass over it in bulk.
            while (len <= longest && gmf_tell(f) < f->file_size) {
                if (!gmf_read_bytes(f, &b, 1)) return false;
                if (b == ' ' || (b >= '\t' && b <= '\r')) {
                    --f->read_pos;
                    break;
                }
                token[len++] = static_cast<char>(b);
            }
            if (len <= longest) {
                const int code = keyword_of_name(token, len);
                if (code) {
                    // ASCII blocks carry no link to the next one, so the end of the file is the
                    // tightest bound at hand. The end keyword gets no special treatment here: the
                    // scan runs on to the last byte.
                    if (!gmf_scan_keyword_header(f, code, f->file_size)) return false;
                    continue;
                }
                if (gmf_tell(f) >= f->file_size) return true;
                other_token = false;  // at the white space after the name
            } else if (gmf_seek(f, start) != 0) {
                return false;
            }
        }
        if (other_token) {
            // Pass over the token.
            for (;;) {
                while (f->read_pos < f->read_fill) {
                    const unsigned char c = f->read_buffer[f->read_pos];
                    if (c == ' ' || (c >= '\t' && c <= '\r')) break;
                    ++f->read_pos;
                }
                if (f->read_pos < f->read_fill) break;
                unsigned char b;
                if (gmf_tell(f) >= f->file_size) return true;
                if (!gmf_read_bytes(f, &b, 1)) return false;
                --f->read_pos;
            }
        }
        // At a white-space byte: on to the next name or comment.
        const int next = gmf_ascii_next_name_or_comment(f, f->file_size);
        // A result of 0 means no further name or comment and ends the scan well; a negative one is
        // a failure.
        if (next <= 0) return next == 0;
    }
}

bool open_for_reading(gmf_file* f, int* version_out, int* dimension_out) {
    // The early returns below leave the stream open on purpose of the caller: gmf_open_mesh hands
    // the record to release, which closes it.
    f->stream = std::fopen(f->name, "rb");
    if (!f->stream) return false;
    std::setvbuf(f->stream, nullptr, _IONBF, 0);  // the record buffers reads itself
    if (fseeko(f->stream, 0, SEEK_END) != 0) return false;
    f->file_size = ftello(f->stream);
    if (f->file_size < 0 || fseeko(f->stream, 0, SEEK_SET) != 0) return false;

    int32_t version = 0, dimension = 0;
    if (f->encoding == gmf_binary) {
        int32_t order = 0, first_code = 0;
        int64_t unused_next = 0;
        // The first word is read unswapped. It holds 1, which appears as 16777216 (hexadecimal
        // 01000000) when the file has the other byte order. Storing that value in byte_order is
        // what makes the later reads swap.
        f->byte_order = 1;
        gmf_read_word(f, &order);
        if (order != 1 && order != 16777216) return false;
        f->byte_order = order;
        gmf_read_word(f, &version);
        if (version < 1 || version > 3) return false;
        // The version must be in the record before the first position is read, since links take 4
        // bytes in versions 1 and 2 and 8 bytes in version 3.
        f->version = version;
        gmf_read_word(f, &first_code);
        if (first_code != gmf_kw_dimension) return false;
        // The link of the dimension block is read to get past it and then dropped. The scan starts
        // right behind the dimension value instead.
        gmf_read_position(f, &unused_next);
        gmf_read_word(f, &dimension);
    } else {
        f->byte_order = 1;
        char token[gmf_token_limit + 1];
        size_t len = 0;
        // Tokens before the expected word are passed over, so comments or other text may precede
        // it, but the version has to come before the dimension.
        do {
            if (!read_token(f, token, &len)) return false;
        } while (std::strcmp(token, "MeshVersionFormatted") != 0);
        if (!gmf_ascii_read_int(f, &version) || version < 1 || version > 3) return false;
        f->version = version;
        do {
            if (!read_token(f, token, &len)) return false;
        } while (std::strcmp(token, "Dimension") != 0);
        if (!gmf_ascii_read_int(f, &dimension)) return false;
    }
    // This also covers the binary reads above, whose results were not tested singly. Version and
    // dimension must be settled before the scan, because the expansion of every recorded keyword
    // depends on them.
    if (f->io_errors || dimension < 2 || dimension > 3) return false;
    f->dimension = dimension;
    const bool scanned = f->encoding == gmf_binary ? scan_binary(f) : scan_ascii(f);
    if (!scanned || f->io_errors) return false;
    *version_out = version;
    *dimension_out = dimension;
    return true;
}

int start_keyword(gmf_file* f, int keyword, int line_count, int type_count, const int* types);

bool open_for_writing(gmf_file* f, int index, int version, int dimension) {
    f->byte_order = 1;
    f->version = version;
    f->dimension = dimension;
    // The arguments are checked before the file is opened, since opening with "wb" empties an
    // existing file: a bad version leaves that file as it was.
    if (version < 1 || version > 3 || dimension < 2 || dimension > 3) return false;
    f->stream = std::fopen(f->name, "wb");
    if (!f->stream) return false;
    std::setvbuf(f->stream, nullptr, _IONBF, 0);  // the record buffers writes itself
    gmf_file_table[index] = f;
    if (f->encoding == gmf_ascii) {
        char line[64];
        std::snprintf(line, sizeof line, "%s %d\n\n", gmf_keyword_table[1].name, version);
        gmf_write_text(f, line);
        std::snprintf(line, sizeof line, "%s %d\n", gmf_keyword_table[3].name, dimension);
        gmf_write_text(f, line);
        gmf_flush(f);
    } else {
        gmf_write_word(f, 1);
        gmf_write_word(f, version);
        // The dimension is an ordinary block, so the next one gets linked to it. In version 3 its
        // code is at byte 8, its link at 12 and its value at 20; the next block starts at 24, and
        // that number is later written into byte 12.
        start_keyword(f, gmf_kw_dimension, 0, 0, nullptr);
        gmf_write_word(f, dimension);
        gmf_flush(f);
    }
    return f->io_errors == 0;
}

// Starts a block: closes the previous binary block's chain, writes the
// header. Returns the line count, 0 on failure.
int start_keyword(gmf_file* f, int keyword, int line_count, int type_count, const int* types) {
    gmf_keyword_state* k = &f->keywords[keyword];
    const int has_count = gmf_keyword_table[keyword].has_line_count;
    const bool solution = has_count && std::strcmp(gmf_keyword_table[keyword].format, "sr") == 0;
    // A refused header writes nothing but counts as an I/O error, so later calls that start a
    // block return 0 and gmf_close_mesh reports the failure.
    if (has_count && line_count < 0) {
        ++f->io_errors;
        return 0;
    }
    if (solution && (type_count < 0 || type_count > gmf_max_types || (type_count > 0 && !types))) {
        ++f->io_errors;
        return 0;
    }
    k->kind = !has_count ? gmf_kind_single : solution ? gmf_kind_solution : gmf_kind_table;
    k->line_count = has_count ? line_count : 1;
    k->type_count = solution ? type_count : 0;
    for (int i = 0; i < k->type_count; ++i) k->types[i] = types[i];
    gmf_expand_format(f, keyword);

    if (f->encoding == gmf_binary) {
        const int64_t here = f->write_offset + f->write_fill;
        // Versions 1 and 2 link blocks with 32-bit positions: a block that
        // starts beyond them cannot be linked, and the file is not valid.
        if (f->version < 3 && here > INT32_MAX) ++f->io_errors;
        // An offset of 0 means there is no earlier block to link; a real link cannot be there, as
        // the file opens with the byte order word. The flush must come before the seek, or
        // buffered bytes would land in the wrong place. The second seek returns to the end, where
        // this block begins.
        if (f->pending_offset) {
            gmf_flush(f);
            int64_t link = here;
            const int bytes = f->version < 3 ? 4 : 8;
            int32_t link32 = static_cast<int32_t>(here);
            const void* data = bytes == 4 ? static_cast<const void*>(&link32) : &link;
            if (fseeko(f->stream, f->pending_offset, SEEK_SET) != 0 ||
                std::fwrite(data, 1, static_cast<size_t>(bytes), f->stream) !=
                    static_cast<size_t>(bytes) ||
                fseeko(f->stream, here, SEEK_SET) != 0)
                ++f->io_errors;
        }
        gmf_write_word(f, keyword);
        // The link is written as 0, which a reader takes for the last block, and its place is kept
        // until the next block starts. The end block therefore keeps its 0.
        f->pending_offset = f->write_offset + f->write_fill;
        gmf_write_position(f, 0);
        if (k->kind != gmf_kind_single) gmf_write_word(f, k->line_count);
        if (k->kind == gmf_kind_solution) {
            gmf_write_word(f, k->type_count);
            for (int i = 0; i < k->type_count; ++i) gmf_write_word(f, k->types[i]);
        }
    } else {
        gmf_write_text(f, "\n");
        gmf_write_text(f, gmf_keyword_table[keyword].name);
        gmf_write_text(f, "\n");
        if (k->kind != gmf_kind_single) {
            char line[16];
            std::snprintf(line, sizeof line, "%d\n", k->line_count);
            gmf_write_text(f, line);
        }
        if (k->kind == gmf_kind_solution) {
            gmf_ascii_write_int(f, k->type_count);
            for (int i = 0; i < k->type_count; ++i) gmf_ascii_write_int(f, k->types[i]);
            gmf_write_text(f, "\n\n");
        }
    }
    gmf_flush(f);
    // Errors are sticky: one counted long before this block also gives 0. A table block started
    // with no lines returns 0 as well.
    return f->io_errors ? 0 : k->line_count;
}

void release(gmf_file* f) {
    // The stream is null when the open failed before or at fopen, so it is tested first.
    if (f->stream) std::fclose(f->stream);
    quorvane_free(f);
}

gmf_file* open_file_of(gmf_file_index index, int keyword, int mode) {
    gmf_file* f = gmf_lookup(index);
    if (!f || f->mode != mode || !valid_code(keyword)) return nullptr;
    // For a file being read this means the scan found the keyword; for one being written, that its
    // block has been started. Line calls depend on it, as they use the expanded format that those
    // steps set up.
    if (f->keywords[keyword].kind == gmf_kind_absent) return nullptr;
    return f;
}

// One binary line assembled in the line buffer, handed on in pieces when
// it outgrows it.
struct line_assembler {
    gmf_file* f;
    int fill = 0;
    void put(const void* data, int n) {
        // Values of 4 or 8 bytes are put in whole: one that no longer fits goes into the next
        // piece. The fill is thus a multiple of 4, and flush can hand it on as a count of 4-byte
        // words without losing a remainder.
        if (fill + n > gmf_line_buffer_size) flush();
        std::memcpy(f->line_buffer + fill, data, static_cast<size_t>(n));
        fill += n;
    }
    void flush() {
        gmf_write_block(f, f->line_buffer, fill / 4);
        fill = 0;
    }
};

}  // namespace

gmf_file* gmf_lookup(gmf_file_index index) {
    if (index < 1 || index > gmf_max_open_files) return nullptr;
    return gmf_file_table[index];
}

void gmf_expand_format(gmf_file* f, int keyword) {
    gmf_keyword_state* k = &f->keywords[keyword];
    // Multiplied letters are written out, giving one letter per field. In 3D the format "dri"
    // becomes "rrri", with three reals and one integer; "sr" with a size of 10 becomes ten times
    // "r". The line functions then walk the result without knowing about dimensions or types.
    int size = 0;
    if (k->kind == gmf_kind_solution) size = solution_size(f->dimension, k->type_count, k->types);
    const char* format = gmf_keyword_table[keyword].format;
    int n = 0;
    for (const char* p = format; *p; ++p) {
        if ((*p == 'd' || *p == 's') && p[1]) {
            const int times = *p == 'd' ? f->dimension : size;
            // The pointer moves on to the letter being repeated, so the outer loop does not see
            // that letter again as a field of its own.
            const char letter = *++p;
            for (int i = 0; i < times && n < gmf_max_solution_size; ++i) k->expanded_format[n++] = letter;
        } else if (n < gmf_max_solution_size) {
            k->expanded_format[n++] = *p;
        }
    }
    k->expanded_format[n] = '\0';
    k->field_count = n;
    // Counted in 4-byte words: 10 reals make 10 words as floats in version 1 and 20 as doubles in
    // later versions.
    k->words_per_line = k->kind == gmf_kind_solution ? (f->version == 1 ? size : 2 * size) : 0;
    k->int_fields = k->real_fields = k->list_fields = 0;
    for (int i = 0; i < n; ++i) {
        if (k->expanded_format[i] == 'i') ++k->int_fields;
        else if (k->expanded_format[i] == 'r') ++k->real_fields;
        else if (k->expanded_format[i] == 'n') ++k->list_fields;
    }
    // A list adds just the 4 bytes of its count, since its length differs from line to line. That
    // makes this a minimum, which is what count_fits needs.
    k->min_line_bytes = 4 * k->int_fields + gmf_real_size(f) * k->real_fields + 4 * k->list_fields;
}

gmf_file_index gmf_open_mesh(const char* file_name, int mode, ...) {
    if (!file_name) return 0;
    int index = 0;
    // The lowest free slot is taken, so the index of a closed file is soon used again and must not
    // be kept by its owner.
    for (int i = 1; i <= gmf_max_open_files; ++i) {
        if (!gmf_file_table[i]) {
            index = i;
            break;
        }
    }
    if (!index) return 0;
    const size_t len = std::strlen(file_name);
    if (len > static_cast<size_t>(gmf_max_name_length)) return 0;
    const int encoding = encoding_of(file_name, len);
    if (!encoding || (mode != gmf_mode_read && mode != gmf_mode_write)) return 0;

    // The zeroed record matters: the error count, the buffer positions, the pending link and the
    // line counts of keywords not met are all relied on to start at 0.
    gmf_file* f = static_cast<gmf_file*>(quorvane_calloc(1, sizeof(gmf_file)));
    if (!f) return 0;
    std::memcpy(f->name, file_name, len + 1);
    f->encoding = encoding;
    f->mode = mode;

    va_list args;
    va_start(args, mode);
    bool ok;
    if (mode == gmf_mode_read) {
        int* version_out = va_arg(args, int*);
        int* dimension_out = va_arg(args, int*);
        int version = 0, dimension = 0;
        // The results go to locals first, so a failed open leaves the caller's variables
        // untouched.
        ok = open_for_reading(f, &version, &dimension);
        if (ok) {
            if (version_out) *version_out = version;
            if (dimension_out) *dimension_out = dimension;
        }
    } else {
        const int version = va_arg(args, int);
        const int dimension = va_arg(args, int);
        ok = open_for_writing(f, index, version, dimension);
    }
    va_end(args);
    if (!ok) {
        // A file being written enters the table before its header is complete, so its slot has to
        // be emptied before the record is freed.
        gmf_file_table[index] = nullptr;
        release(f);
        return 0;
    }
    gmf_file_table[index] = f;
    return index;
}

int gmf_close_mesh(gmf_file_index index) {
    gmf_file* f = gmf_lookup(index);
    if (!f) return 0;
    if (f->mode == gmf_mode_write) {
        gmf_flush(f);
        if (f->encoding == gmf_ascii) {
            gmf_write_text(f, "\nEnd\n");
            gmf_flush(f);
        } else {
            // Starting the end block also links the last data block to it and flushes, so no
            // further write is needed.
            start_keyword(f, gmf_kw_end, 0, 0, nullptr);
        }
        gmf_release_reserve(f);
    }
    // The result of fclose counts too, because a device can report a failed write as late as this.
    // The record is freed and the slot emptied whatever the outcome.
    const bool closed = std::fclose(f->stream) == 0;
    f->stream = nullptr;
    const bool ok = closed && f->io_errors == 0;
    gmf_file_table[index] = nullptr;
    quorvane_free(f);
    return ok ? 1 : 0;
}

int gmf_stat_keyword(gmf_file_index index, int keyword, int* type_count, int* size, int* types) {
    gmf_file* f = gmf_lookup(index);
    if (!f || !valid_code(keyword)) return 0;
    const gmf_keyword_state* k = &f->keywords[keyword];
    if (k->line_count <= 0) return 0;
    // For other kinds of keyword the three outputs are left as they were, so a caller should set
    // them beforehand. For a solution the field count is the number of reals, as its format
    // expands to nothing but "r".
    if (k->kind == gmf_kind_solution) {
        if (type_count) *type_count = k->type_count;
        if (size) *size = k->field_count;
        if (types) std::memcpy(types, k->types, sizeof(int32_t) * static_cast<size_t>(k->type_count));
    }
    return k->line_count;
}

int gmf_goto_keyword(gmf_file_index index, int keyword) {
    gmf_file* f = gmf_lookup(index);
    // A keyword present with no lines is treated like an absent one: the result is 0 and the
    // position does not move.
    if (!f || !valid_code(keyword) || f->keywords[keyword].line_count <= 0) return 0;
    if (f->mode != gmf_mode_read) return QUORVANE_STATUS_ERROR;
    return gmf_seek(f, f->keywords[keyword].data_position);
}

int gmf_default_write_version() { return 3; }

void gmf_get_line(gmf_file_index index, int keyword, ...) {
    gmf_file* f = open_file_of(index, keyword, gmf_mode_read);
    if (!f) return;
    const gmf_keyword_state* k = &f->keywords[keyword];
    const bool binary = f->encoding == gmf_binary;
    const bool v1 = f->version == 1;
    va_list args;
    va_start(args, keyword);
    if (k->kind == gmf_kind_solution) {
        void* out = va_arg(args, void*);
        // A version 1 binary line already has the layout of the caller's float array, so it is
        // read in one piece and swapped in place if need be. Without an array the values are still
        // read one by one, to leave the position at the next line.
        if (binary && v1) {
            if (out) gmf_read_bytes(f, out, 4 * static_cast<int64_t>(k->words_per_line));
            else
                for (int i = 0; i < k->field_count; ++i) {
                    float dropped;
                    gmf_read_float(f, &dropped);
                }
            if (out && gmf_swapped(f)) {
                uint32_t* w = static_cast<uint32_t*>(out);
                for (int i = 0; i < k->words_per_line; ++i) w[i] = __builtin_bswap32(w[i]);
            }
        } else {
            for (int i = 0; i < k->field_count; ++i) {
                if (v1) {
                    float v;
                    gmf_ascii_read_float(f, &v);
                    if (out) static_cast<float*>(out)[i] = v;
                } else {
                    double v;
                    if (binary) gmf_read_double_word(f, &v);
                    else gmf_ascii_read_double(f, &v);
                    if (out) static_cast<double*>(out)[i] = v;
                }
            }
        }
        va_end(args);
        return;
    }
    for (int i = 0; i < k->field_count; ++i) {
        const char letter = k->expanded_format[i];
        // The arguments are taken in the order of the expanded letters, and a null pointer still
        // uses up its place. The field is read from the file in that case too, which keeps both in
        // step.
        if (letter == 'i') {
            int* out = va_arg(args, int*);
            int32_t v;
            read_int(f, &v);
            if (out) *out = v;
        } else if (letter == 'r') {
            if (v1) {
                float* out = va_arg(args, float*);
                float v;
                if (binary) gmf_read_float(f, &v);
                else gmf_ascii_read_float(f, &v);
                if (out) *out = v;
            } else {
                double* out = va_arg(args, double*);
                double v;
                if (binary) gmf_read_double_word(f, &v);
                else gmf_ascii_read_double(f, &v);
                if (out) *out = v;
            }
        } else if (letter == 'n') {
            int* count_out = va_arg(args, int*);
            int capacity = va_arg(args, int);
            const int stride = va_arg(args, int);
            int* values = va_arg(args, int*);
            int32_t count = 0;
            read_int(f, &count);
            // A count the rest of the file cannot hold is an error, not a
            // loop over values that are not there.
            const int64_t room = f->file_size - gmf_tell(f);
            // Each value needs 4 bytes in binary and at least one character in ASCII. With 40
            // bytes left a binary list of 10 passes and one of 11 is refused.
            if (count < 0 || static_cast<int64_t>(count) * (binary ? 4 : 1) > room) {
                ++f->io_errors;
                count = 0;
            }
            if (count_out) *count_out = count;
            // Values without a place are still read, or the next field would start in the middle
            // of this list.
            if (!values) capacity = 0;
            for (int j = 0; j < count; ++j) {
                int32_t v;
                read_int(f, &v);
                // The stride is in bytes, so the values can go into a member of an array of
                // structures: with a stride of 12, value 2 lands at byte 24. Copying with memcpy
                // asks for no alignment.
                if (j < capacity)
                    std::memcpy(reinterpret_cast<char*>(values) + static_cast<int64_t>(stride) * j,
                                &v, sizeof v);
            }
        }
    }
    va_end(args);
}

extern "C" QUORVANE_API int quorvane_mesh_write_mesh_set_key(int index, int keyword, ...) {
    gmf_file* f = gmf_lookup(index);
    if (!f) return 0;
    if (f->mode != gmf_mode_write) return 0;
    gmf_flush(f);
    if (!valid_code(keyword)) return 0;
    int line_count = 0, type_count = 0;
    const int* types = nullptr;
    va_list args;
    va_start(args, keyword);
    // The number of variable arguments depends on the keyword: none for a single one, a line count
    // for a table, and also the type count and types for a solution. A caller must pass just
    // those, since nothing here can detect a mismatch.
    if (gmf_keyword_table[keyword].has_line_count) {
        line_count = va_arg(args, int);
        if (std::strcmp(gmf_keyword_table[keyword].format, "sr") == 0) {
            type_count = va_arg(args, int);
            types = va_arg(args, const int*);
        }
    }
    va_end(args);
    return start_keyword(f, keyword, line_count, type_count, types);
}

extern "C" QUORVANE_API int quorvane_mesh_write_mesh_set_line(int index, int keyword, ...) {
    gmf_file* f = open_file_of(index, keyword, gmf_mode_write);
    if (!f) return 0;
    const gmf_keyword_state* k = &f->keywords[keyword];
    const bool binary = f->encoding == gmf_binary;
    const bool v1 = f->version == 1;
    va_list args;
    va_start(args, keyword);
    if (k->kind == gmf_kind_solution) {
        // The array must hold floats in version 1 and doubles otherwise. In binary its bytes are
        // written as they stand, so the pointer's type is a matter of trust between caller and
        // file version.
        const void* reals = va_arg(args, const void*);
        if (binary) {
            if (reals) gmf_write_block(f, reals, k->words_per_line);
            else ++f->io_errors;
        } else if (reals) {
            for (int i = 0; i < k->field_count; ++i)
                gmf_ascii_write_real(f, v1 ? static_cast<const float*>(reals)[i]
                                           : static_cast<const double*>(reals)[i]);
            gmf_write_text(f, "\n");
        } else {
            ++f->io_errors;
        }
        va_end(args);
        // The result is 1 even when an error was counted above; failures of this kind surface at
        // the next block or in gmf_close_mesh.
        return 1;
    }
    line_assembler line{f};
    for (int i = 0; i < k->field_count; ++i) {
        const char letter = k->expanded_format[i];
        if (letter == 'i') {
            const int32_t v = va_arg(args, int);
            if (binary) line.put(&v, 4);
            else gmf_ascii_write_int(f, v);
        } else if (letter == 'r') {
            // Variable arguments promote a float to double, so a real is fetched as double in
            // every version and narrowed here for version 1. gmf_get_line differs: it takes
            // pointers, whose type does follow the version.
            const double v = va_arg(args, double);
            if (!binary) {
                gmf_ascii_write_real(f, v);
            } else if (v1) {
                const float x = static_cast<float>(v);
                line.put(&x, 4);
            } else {
                line.put(&v, 8);
            }
        } else if (letter == 'n') {
            int32_t count = va_arg(args, int);
            const int stride = va_arg(args, int);
            const int* values = va_arg(args, const int*);
            // A list the file could not describe is refused, and noted.
            if (count < 0 || (count > 0 && !values)) {
                ++f->io_errors;
                // The list is written as empty, so the line keeps its full set of fields and the
                // following ones stay where a reader expects them.
                count = 0;
            }
            if (binary) line.put(&count, 4);
            else gmf_ascii_write_int(f, count);
            for (int j = 0; j < count; ++j) {
                int32_t v;
                std::memcpy(&v, reinterpret_cast<const char*>(values) + static_cast<int64_t>(stride) * j,
                            sizeof v);
                if (binary) line.put(&v, 4);
                else gmf_ascii_write_int(f, v);
            }
        }
    }
    va_end(args);
    // Binary values still in the line buffer have to go out here, since the assembler dies with
    // this call and the next line starts again at the front of the buffer.
    if (binary) line.flush();
    else gmf_write_text(f, "\n");
    return 1;
}
