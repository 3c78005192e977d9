// Buffered reading and writing of keyword files: binary words and positions
// in either byte order, ASCII numbers read the way "%d" / "%f" / "%lf" read
// them and written the way "%d " / "%.15lg " / "%g " print them.
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "files/gmf/gmf_file.h"

namespace {

inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t swap64(uint64_t v) { return __builtin_bswap64(v); }

void count_error(gmf_file* f) { ++f->io_errors; }

// Makes at least n bytes (n <= buffer size) visible from read_pos unless the
// file ends first; returns the bytes visible.
int64_t ensure(gmf_file* f, int64_t n) {
    int64_t avail = f->read_fill - f->read_pos;
    if (avail >= n || f->read_eof) return avail;
    if (f->read_pos > 0) {
        std::memmove(f->read_buffer, f->read_buffer + f->read_pos, static_cast<size_t>(avail));
        f->read_base += f->read_pos;
        f->read_pos = 0;
        f->read_fill = static_cast<int32_t>(avail);
    }
    while (f->read_fill < n && !f->read_eof) {
        const size_t want = static_cast<size_t>(gmf_read_buffer_size - f->read_fill);
        const size_t got = std::fread(f->read_buffer + f->read_fill, 1, want, f->stream);
        f->read_fill += static_cast<int32_t>(got);
        if (got < want) f->read_eof = 1;
    }
    return f->read_fill - f->read_pos;
}

// Skips white space; false at the end of the file.
bool skip_space(gmf_file* f) {
    for (;;) {
        while (f->read_pos < f->read_fill) {
            if (!is_space(f->read_buffer[f->read_pos])) return true;
            ++f->read_pos;
        }
        if (ensure(f, 1) == 0) return false;
    }
}

// Passes over the rest of the current token.
void skip_token(gmf_file* f) {
    for (;;) {
        while (f->read_pos < f->read_fill) {
            if (is_space(f->read_buffer[f->read_pos])) return;
            ++f->read_pos;
        }
        if (ensure(f, 1) == 0) return;
    }
}

// Start and end of the token at read_pos, which the caller has made visible
// with ensure(gmf_read_lookahead); end - start is capped by the lookahead.
const char* token_end(const gmf_file* f) {
    const unsigned char* p = f->read_buffer + f->read_pos;
    const unsigned char* e = f->read_buffer + f->read_fill;
    while (p < e && !is_space(*p)) ++p;
    return reinterpret_cast<const char*>(p);
}

// A number field that cannot be read: counted, the token passed over so the
// next field starts afresh.
bool malformed(gmf_file* f) {
    count_error(f);
    skip_token(f);
    return false;
}

template <class Real>
bool ascii_read_real(gmf_file* f, Real* out) {
    *out = 0;
    if (!gmf_ascii_token_start(f)) {
        count_error(f);
        return false;
    }
    const char* start = reinterpret_cast<const char*>(f->read_buffer + f->read_pos);
    const char* end = token_end(f);
    if (end - start > gmf_token_limit) return malformed(f);
    const char* p = start;
    if (p < end && *p == '+') ++p;
    Real value = 0;
    auto res = std::from_chars(p, end, value);
    const char* stop = res.ptr;
    if (res.ec != std::errc() || stop != end) {
        // Forms the fast parser leaves to the C library (hexadecimal, values
        // out of range) or a number followed by more text.
        char copy[gmf_token_limit + 1];
        const size_t len = static_cast<size_t>(end - start);
        std::memcpy(copy, start, len);
        copy[len] = '\0';
        char* after = nullptr;
        if constexpr (sizeof(Real) == sizeof(float))
            value = std::strtof(copy, &after);
        else
            value = std::strtod(copy, &after);
        if (after == copy) return malformed(f);
        stop = start + (after - copy);
    }
    *out = value;
    f->read_pos += static_cast<int32_t>(stop - start);
    return true;
}

char* reserve(gmf_file* f, int n) {
    if (f->write_fill + n > gmf_write_buffer_size) gmf_flush(f);
    return reinterpret_cast<char*>(f->write_buffer + f->write_fill);
}

void after_append(gmf_file* f, int n) {
    f->write_fill += n;
    if (f->write_fill > gmf_write_flush_threshold) gmf_flush(f);
}

}  // namespace

int64_t gmf_tell(const gmf_file* f) { return f->read_base + f->read_pos; }

int gmf_seek(gmf_file* f, int64_t offset) {
    if (offset < 0) return -1;
    if (offset >= f->read_base && offset <= f->read_base + f->read_fill) {
        f->read_pos = static_cast<int32_t>(offset - f->read_base);
        return 0;
    }
    if (fseeko(f->stream, static_cast<off_t>(offset), SEEK_SET) != 0) return -1;
    f->read_base = offset;
    f->read_fill = 0;
    f->read_pos = 0;
    f->read_eof = 0;
    return 0;
}

bool gmf_read_bytes(gmf_file* f, void* out, int64_t n) {
    unsigned char* dst = static_cast<unsigned char*>(out);
    while (n > 0) {
        int64_t avail = f->read_fill - f->read_pos;
        if (avail == 0) {
            // Large reads bypass the buffer.
            if (n >= gmf_read_buffer_size && !f->read_eof) {
                f->read_base += f->read_fill;
                f->read_fill = 0;
                f->read_pos = 0;
                const size_t got = std::fread(dst, 1, static_cast<size_t>(n), f->stream);
                f->read_base += static_cast<int64_t>(got);
                if (got == static_cast<size_t>(n)) return true;
                f->read_eof = 1;
                dst += got;
                n -= static_cast<int64_t>(got);
                std::memset(dst, 0, static_cast<size_t>(n));
                count_error(f);
                return false;
            }
            avail = ensure(f, n < gmf_read_buffer_size ? n : gmf_read_buffer_size);
            if (avail == 0) {
                std::memset(dst, 0, static_cast<size_t>(n));
                count_error(f);
                return false;
            }
        }
        const int64_t take = avail < n ? avail : n;
        std::memcpy(dst, f->read_buffer + f->read_pos, static_cast<size_t>(take));
        f->read_pos += static_cast<int32_t>(take);
        dst += take;
        n -= take;
    }
    return true;
}

namespace {

// One 4- or 8-byte value at the current position, byte-reversed when the
// file's order is not ours; 0 after a short read.
template <class Word>
bool read_value(gmf_file* f, Word* w) {
    *w = 0;
    if (f->read_fill - f->read_pos >= static_cast<int32_t>(sizeof(Word))) {
        std::memcpy(w, f->read_buffer + f->read_pos, sizeof(Word));
        f->read_pos += static_cast<int32_t>(sizeof(Word));
    } else if (!gmf_read_bytes(f, w, sizeof(Word))) {
        *w = 0;
        return false;
    }
    if (gmf_swapped(f)) *w = sizeof(Word) == 4 ? swap32(static_cast<uint32_t>(*w)) : swap64(*w);
    return true;
}

template <class Out, class Word>
bool read_as(gmf_file* f, Out* out) {
    static_assert(sizeof(Out) == sizeof(Word));
    Word w;
    const bool ok = read_value(f, &w);
    std::memcpy(out, &w, sizeof w);
    return ok;
}

}  // namespace

bool gmf_read_word(gmf_file* f, int32_t* out) { return read_as<int32_t, uint32_t>(f, out); }
bool gmf_read_float(gmf_file* f, float* out) { return read_as<float, uint32_t>(f, out); }
bool gmf_read_double_word(gmf_file* f, double* out) { return read_as<double, uint64_t>(f, out); }

bool gmf_read_position(gmf_file* f, int64_t* out) {
    if (f->version < 3) {
        int32_t w = 0;
        const bool ok = gmf_read_word(f, &w);
        *out = w;
        return ok;
    }
    return read_as<int64_t, uint64_t>(f, out);
}

// Skips white space and makes the token that follows visible (up to the
// lookahead); false at the end of the file.
bool gmf_ascii_token_start(gmf_file* f) {
    if (f->read_fill - f->read_pos < gmf_read_lookahead) ensure(f, gmf_read_lookahead);
    const unsigned char* p = f->read_buffer + f->read_pos;
    const unsigned char* e = f->read_buffer + f->read_fill;
    while (p < e && is_space(*p)) ++p;
    f->read_pos = static_cast<int32_t>(p - f->read_buffer);
    if (p < e && e - p >= gmf_read_lookahead) return true;
    // A long run of white space, or the end of the file is near.
    if (!skip_space(f)) return false;
    ensure(f, gmf_read_lookahead);
    return true;
}

bool gmf_ascii_read_int(gmf_file* f, int32_t* out) {
    *out = 0;
    if (!gmf_ascii_token_start(f)) {
        count_error(f);
        return false;
    }
    const unsigned char* p = f->read_buffer + f->read_pos;
    const unsigned char* e = f->read_buffer + f->read_fill;
    bool negative = false;
    if (p < e && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const unsigned char* digits = p;
    int64_t v = 0;
    while (p < e && *p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > 2147483648LL) return malformed(f);
        ++p;
    }
    if (p == digits) return malformed(f);
    if (negative) v = -v;
    if (v > 2147483647LL) return malformed(f);
    *out = static_cast<int32_t>(v);
    f->read_pos = static_cast<int32_t>(p - f->read_buffer);
    return true;
}

bool gmf_ascii_read_float(gmf_file* f, float* out) { return ascii_read_real(f, out); }
bool gmf_ascii_read_double(gmf_file* f, double* out) { return ascii_read_real(f, out); }

// ---------------------------------------------------------------------------

void gmf_flush(gmf_file* f) {
    if (f->write_fill == 0) return;
    const size_t n = static_cast<size_t>(f->write_fill);
    if (std::fwrite(f->write_buffer, 1, n, f->stream) != n) count_error(f);
    f->write_offset += static_cast<int64_t>(n);
    f->write_fill = 0;
}

void gmf_write_bytes(gmf_file* f, const void* data, int64_t n) {
    if (n <= 0) return;
    if (f->write_fill + n > gmf_write_buffer_size) gmf_flush(f);
    if (n > gmf_write_buffer_size) {
        // Longer than the buffer: straight to the file, in order.
        if (std::fwrite(data, 1, static_cast<size_t>(n), f->stream) != static_cast<size_t>(n))
            count_error(f);
        f->write_offset += n;
        return;
    }
    std::memcpy(f->write_buffer + f->write_fill, data, static_cast<size_t>(n));
    after_append(f, static_cast<int>(n));
}

void gmf_write_block(gmf_file* f, const void* words, int64_t n_words) {
    if (n_words <= 0) {
        gmf_flush(f);
        return;
    }
    gmf_write_bytes(f, words, 4 * n_words);
}

void gmf_write_word(gmf_file* f, int32_t word) { gmf_write_bytes(f, &word, 4); }

void gmf_write_position(gmf_file* f, int64_t position) {
    if (f->version < 3) {
        gmf_write_word(f, static_cast<int32_t>(position));
    } else {
        gmf_write_bytes(f, &position, 8);
    }
}

void gmf_write_text(gmf_file* f, const char* text) {
    gmf_write_bytes(f, text, static_cast<int64_t>(std::strlen(text)));
}

void gmf_ascii_write_int(gmf_file* f, int32_t value) {
    char* p = reserve(f, 16);
    char* end = std::to_chars(p, p + 15, value).ptr;
    *end++ = ' ';
    after_append(f, static_cast<int>(end - p));
}

void gmf_ascii_write_real(gmf_file* f, double value) {
    char* p = reserve(f, 48);
    char* end;
    // Same text as "%.15lg" (versions 2, 3) and "%g" of the float (version 1).
    if (f->version == 1)
        end = std::to_chars(p, p + 47, static_cast<double>(static_cast<float>(value)),
                            std::chars_format::general, 6)
                  .ptr;
    else
        end = std::to_chars(p, p + 47, value, std::chars_format::general, 15).ptr;
    *end++ = ' ';
    after_append(f, static_cast<int>(end - p));
}
