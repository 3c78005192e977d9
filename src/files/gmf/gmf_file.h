// The record of one open keyword file and the low-level reading and writing
// services the library's operations share.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <cstdio>

#include "files/gmf/gmf.h"

enum gmf_keyword_kind : int32_t {
    gmf_kind_absent = 0,
    gmf_kind_single = 1,    // no line count: exactly one line
    gmf_kind_table = 2,     // line count, fixed line format
    gmf_kind_solution = 3,  // line count and solution types
};

enum gmf_encoding : int32_t { gmf_ascii = 1, gmf_binary = 2 };

constexpr int gmf_line_buffer_size = 1000;
// Writes leave in large pieces: each write() call costs far more than the
// copy into a buffer that stays in cache, and the kernel fills its page
// cache faster from 1 MiB pieces than from 256 KiB ones (a sixth of a
// large binary write).
constexpr int gmf_write_flush_threshold = 1 << 20;
constexpr int gmf_write_buffer_size = gmf_write_flush_threshold + 1000;
constexpr int gmf_write_direct_size = 1 << 16;  // blocks of this size skip the buffer
// Reading goes through a buffer of its own, large enough that a text file
// costs few read() calls, small enough to stay in cache and to add little to
// a read's peak memory; the slack keeps a whole ASCII token (at most 1023
// characters) in view after a refill.
constexpr int gmf_read_buffer_size = 1 << 18;
constexpr int gmf_token_limit = 1023;
constexpr int gmf_read_lookahead = gmf_token_limit + 64;

struct gmf_keyword_state {
    int32_t kind;
    int32_t field_count;     // letters of the expanded format; solution size
    int32_t words_per_line;  // 4-byte words of a solution line
    int32_t line_count;
    int32_t type_count;
    int32_t types[gmf_max_types];
    int64_t data_position;
    // Field counts by letter, and the fewest binary bytes a line can take.
    int32_t int_fields;
    int32_t real_fields;
    int32_t list_fields;
    int32_t min_line_bytes;
    char expanded_format[gmf_max_solution_size + 8];  // room for the terminator
};

struct gmf_file {
    int32_t dimension;
    int32_t version;
    int32_t mode;
    int32_t encoding;
    int32_t byte_order;  // 1: native; anything else: every value byte-reversed
    int32_t write_fill;
    int64_t pending_offset;  // next-block field of the last block started, 0: none
    int32_t io_errors;
    gmf_keyword_state keywords[gmf_keyword_codes];
    FILE* stream;
    char name[gmf_max_name_length + 8];
    alignas(8) unsigned char line_buffer[gmf_line_buffer_size];
    alignas(8) unsigned char write_buffer[gmf_write_buffer_size];
    int64_t write_offset;  // bytes handed to the stream so far
    int64_t reserved_end;  // disk space claimed ahead of the writes, up to here
    int32_t reserve_refused;  // the file or its filesystem cannot claim space
    // Reading: read_buffer[0] is at file offset read_base.
    int64_t file_size;
    int64_t read_base;
    int32_t read_fill;
    int32_t read_pos;
    int32_t read_eof;  // the stream has nothing beyond read_fill
    alignas(8) unsigned char read_buffer[gmf_read_buffer_size];
};

// Bytes of one real in this file.
inline int gmf_real_size(const gmf_file* f) { return f->version == 1 ? 4 : 8; }
inline bool gmf_swapped(const gmf_file* f) { return f->byte_order != 1; }

// The open file of a slot, or NULL for an index outside 1..100 or an empty slot.
gmf_file* gmf_lookup(gmf_file_index index);

void gmf_expand_format(gmf_file* f, int keyword);

// Reading (binary and ASCII share the buffer). Every short or malformed read
// counts one I/O error and yields 0.
int64_t gmf_tell(const gmf_file* f);
int gmf_seek(gmf_file* f, int64_t offset);
bool gmf_read_bytes(gmf_file* f, void* out, int64_t n);
bool gmf_read_word(gmf_file* f, int32_t* out);
bool gmf_read_float(gmf_file* f, float* out);
bool gmf_read_double_word(gmf_file* f, double* out);
bool gmf_read_position(gmf_file* f, int64_t* out);
// Skips white space and brings the next token into view; false at the end.
bool gmf_ascii_token_start(gmf_file* f);
bool gmf_ascii_read_int(gmf_file* f, int32_t* out);
bool gmf_ascii_read_float(gmf_file* f, float* out);
bool gmf_ascii_read_double(gmf_file* f, double* out);
// count lines of the keyword, field by field as the three readers above;
// ints and reals as for gmf_get_lines (NULL drops those values).
void gmf_ascii_read_lines(gmf_file* f, const gmf_keyword_state* k, int64_t count, int* ints,
                          double* reals);
// For the keyword scan, from a white-space byte at read_pos: moves to the
// next token whose first byte is a letter or '#', looking no further than
// file_end. 1 when found, 0 at file_end, -1 when the file ends short of it
// (an I/O error, counted).
int gmf_ascii_next_name_or_comment(gmf_file* f, int64_t file_end);

// Writing: everything goes through the write buffer.
void gmf_flush(gmf_file* f);
// At the close of a written file: gives back the disk space claimed beyond
// its end (the bytes and the size do not change).
void gmf_release_reserve(gmf_file* f);
void gmf_write_bytes(gmf_file* f, const void* data, int64_t n);
void gmf_write_block(gmf_file* f, const void* words, int64_t n_words);
void gmf_write_word(gmf_file* f, int32_t word);
void gmf_write_position(gmf_file* f, int64_t position);
void gmf_write_text(gmf_file* f, const char* text);
void gmf_ascii_write_int(gmf_file* f, int32_t value);
void gmf_ascii_write_real(gmf_file* f, double value);  // by version: "%.15lg " or "%g "
// "%d" of value at p, which has room for 16 bytes; returns the text's end.
// Inline, by digit count and in pairs of digits: whole blocks of lines are
// made of it, and mesh numbers are mostly short.
inline char* gmf_put_digit_pair(char* p, uint32_t v) {
    static constexpr char pairs[201] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    std::memcpy(p, pairs + 2 * v, 2);
    return p + 2;
}
inline char* gmf_put_leading(char* p, uint32_t v) {  // v < 100, no leading zero
    if (v < 10) {
        *p = static_cast<char>('0' + v);
        return p + 1;
    }
    return gmf_put_digit_pair(p, v);
}
inline char* gmf_format_int(char* p, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    if (value < 0) {
        *p++ = '-';
        v = 0u - v;
    }
    if (v < 100) return gmf_put_leading(p, v);
    if (v < 10000) return gmf_put_digit_pair(gmf_put_leading(p, v / 100), v % 100);
    if (v < 1000000) {
        const uint32_t r = v % 10000;
        p = gmf_put_leading(p, v / 10000);
        return gmf_put_digit_pair(gmf_put_digit_pair(p, r / 100), r % 100);
    }
    if (v < 100000000) {
        uint32_t r = v % 1000000;
        p = gmf_put_digit_pair(gmf_put_leading(p, v / 1000000), r / 10000);
        r %= 10000;
        return gmf_put_digit_pair(gmf_put_digit_pair(p, r / 100), r % 100);
    }
    return std::to_chars(p, p + 10, v).ptr;
}
// The text of gmf_ascii_write_real without its space, at p (room for 47
// bytes); returns its end.
char* gmf_format_real(const gmf_file* f, char* p, double value);
