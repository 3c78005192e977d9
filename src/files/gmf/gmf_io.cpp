// Buffered reading and writing of keyword files: binary words and positions
// in either byte order, ASCII numbers read the way "%d" / "%f" / "%lf" read
// them and written the way "%d " / "%.15lg " / "%g " print them.
#include <bit>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/gmf/gmf_file.h"

namespace {

inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t swap64(uint64_t v) { return __builtin_bswap64(v); }

// Eight bytes at a time: masks with the high bit of every byte that passes a
// test, exact per byte (no borrow runs from one byte into the next).
constexpr bool little_endian = std::endian::native == std::endian::little;
constexpr uint64_t byte_ones = 0x0101010101010101ULL;
constexpr uint64_t byte_highs = 0x8080808080808080ULL;
constexpr uint64_t byte_lows = 0x7F7F7F7F7F7F7F7FULL;

inline uint64_t load8(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Bytes below k (1 <= k <= 128).
inline uint64_t bytes_below(uint64_t x, unsigned k) {
    return ~(((x & byte_lows) + (0x80u - k) * byte_ones) | x) & byte_highs;
}
inline uint64_t bytes_equal(uint64_t x, unsigned char c) { return bytes_below(x ^ (c * byte_ones), 1); }
inline uint64_t space_bytes(uint64_t x) {
    return bytes_equal(x, ' ') | (bytes_below(x, '\r' + 1) & ~bytes_below(x, '\t'));
}
// Letters and '#': the bytes that can start a keyword name or a comment.
inline uint64_t name_or_comment_bytes(uint64_t x) {
    const uint64_t folded = x | (0x20 * byte_ones);
    return (bytes_below(folded, 'z' + 1) & ~bytes_below(folded, 'a')) | bytes_equal(x, '#');
}
// Bytes that are not decimal digits.
inline uint64_t non_digit_bytes(uint64_t x) {
    const uint64_t d = x ^ (0x30 * byte_ones);
    return (((d & byte_lows) + 0x76 * byte_ones) | d) & byte_highs;
}
// The value of eight digit bytes (0 to 9 each, the first in the lowest byte).
inline uint32_t eight_digits(uint64_t d) {
    d = (d * 10) + (d >> 8);
    d = (((d & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
         (((d >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
        32;
    return static_cast<uint32_t>(d);
}

inline bool is_name_or_comment_start(unsigned char c) {
    return c == '#' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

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

// The white space before the next token skipped and, when it can be done
// within the buffer, the token brought into full view: true when at least
// the lookahead is visible from the token's first byte. False leaves the
// rest (refills, the end of the file) to gmf_ascii_token_start.
inline bool token_in_view(gmf_file* f) {
    if (f->read_fill - f->read_pos < gmf_read_lookahead) ensure(f, gmf_read_lookahead);
    const unsigned char* p = f->read_buffer + f->read_pos;
    const unsigned char* e = f->read_buffer + f->read_fill;
    while (p < e && is_space(*p)) ++p;
    f->read_pos = static_cast<int32_t>(p - f->read_buffer);
    return p < e && e - p >= gmf_read_lookahead;
}

bool token_start(gmf_file* f) {
    if (token_in_view(f)) return true;
    // A long run of white space, or the end of the file is near.
    if (!skip_space(f)) return false;
    ensure(f, gmf_read_lookahead);
    return true;
}

// "%d" of the token at read_pos, which token_start has brought into view;
// with in_view (the lookahead visible) eight bytes may be looked at at once.
template <bool in_view>
inline bool int_at_token(gmf_file* f, int32_t* out) {
    const unsigned char* p = f->read_buffer + f->read_pos;
    const unsigned char* e = f->read_buffer + f->read_fill;
    bool negative = false;
    if (p < e && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if constexpr (in_view && little_endian) {
        // Up to eight digits in one step; longer runs (leading zeros, values
        // near the limits) take the digit loop below.
        const uint64_t w = load8(p);
        const uint64_t stops = non_digit_bytes(w);
        int run = 8;
        if (stops) run = std::countr_zero(stops) >> 3;
        else if (p[8] >= '0' && p[8] <= '9') run = 9;
        if (run == 0) return malformed(f);
        if (run <= 8) {
            const uint64_t d = (w ^ (0x30 * byte_ones)) << (8 * (8 - run));
            const int32_t v = static_cast<int32_t>(eight_digits(d));
            *out = negative ? -v : v;
            f->read_pos = static_cast<int32_t>(p + run - f->read_buffer);
            return true;
        }
    }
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

inline bool ascii_int(gmf_file* f, int32_t* out) {
    *out = 0;
    if (token_in_view(f)) return int_at_token<true>(f, out);
    if (!token_start(f)) {
        count_error(f);
        return false;
    }
    return int_at_token<false>(f, out);
}

// "%f" / "%lf" of the token at read_pos, brought into view by token_start.
template <class Real>
bool real_at_token(gmf_file* f, Real* out) {
    const char* start = reinterpret_cast<const char*>(f->read_buffer + f->read_pos);
    const char* end = token_end(f);
    if (end - start > gmf_token_limit) return malformed(f);
    const char* p = start;
    // A plus sign is skipped for the fast parser, but only before a digit or
    // point: "+-5" is no number, as the C library says.
    if (p + 1 < end && *p == '+' && p[1] != '-' && p[1] != '+') ++p;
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

constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal ("-12.375", "0.07", "5.") of at most 15 significant digits
// and 22 decimals that ends its token: its digits make an integer and a
// power of ten that are both exact doubles, so one correctly rounded
// division gives the nearest double, as strtod does. False leaves every
// other form to the general parser.
inline bool short_decimal(const char* start, const char* e, double* out, const char** stop) {
    const char* q = start;
    const bool negative = *q == '-';
    if (*q == '-' || *q == '+') ++q;
    uint64_t m = 0;
    int significant = 0, decimals = 0;
    const char* digits = q;
    for (; q < e && static_cast<unsigned>(*q - '0') < 10; ++q) {
        m = m * 10 + static_cast<unsigned>(*q - '0');
        significant += m != 0;
    }
    bool any = q > digits;
    if (q < e && *q == '.') {
        const char* fraction = ++q;
        for (; q < e && static_cast<unsigned>(*q - '0') < 10; ++q) {
            m = m * 10 + static_cast<unsigned>(*q - '0');
            significant += m != 0;
        }
        decimals = static_cast<int>(q - fraction);
        any = any || decimals > 0;
    }
    if (!any || significant > 15 || decimals > 22 || q - start > gmf_token_limit) return false;
    if (q >= e || !is_space(static_cast<unsigned char>(*q))) return false;
    double v = static_cast<double>(m);
    if (decimals) v /= exact_powers_of_ten[decimals];
    *out = negative ? -v : v;
    *stop = q;
    return true;
}

template <class Real>
inline bool ascii_real(gmf_file* f, Real* out) {
    *out = 0;
    if (token_in_view(f)) {
        // The common case in one pass: a number that ends its token. The
        // parse then covers the same characters as over the token alone.
        const char* start = reinterpret_cast<const char*>(f->read_buffer + f->read_pos);
        const char* e = reinterpret_cast<const char*>(f->read_buffer + f->read_fill);
        if constexpr (sizeof(Real) == sizeof(double)) {
            const char* stop = nullptr;
            if (short_decimal(start, e, out, &stop)) {
                f->read_pos += static_cast<int32_t>(stop - start);
                return true;
            }
        }
        const char* p = *start == '+' && start[1] != '-' && start[1] != '+' ? start + 1 : start;
        Real value = 0;
        const auto res = std::from_chars(p, e, value);
        if (res.ec == std::errc() && res.ptr < e && is_space(static_cast<unsigned char>(*res.ptr)) &&
            res.ptr - start <= gmf_token_limit) {
            *out = value;
            f->read_pos += static_cast<int32_t>(res.ptr - start);
            return true;
        }
        return real_at_token(f, out);
    }
    if (!token_start(f)) {
        count_error(f);
        return false;
    }
    return real_at_token(f, out);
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
    if (offset < 0) return QUORVANE_STATUS_ERROR;
    if (offset >= f->read_base && offset <= f->read_base + f->read_fill) {
        f->read_pos = static_cast<int32_t>(offset - f->read_base);
        return 0;
    }
    if (fseeko(f->stream, static_cast<off_t>(offset), SEEK_SET) != 0) return QUORVANE_STATUS_ERROR;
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
bool gmf_ascii_token_start(gmf_file* f) { return token_start(f); }

bool gmf_ascii_read_int(gmf_file* f, int32_t* out) { return ascii_int(f, out); }
bool gmf_ascii_read_float(gmf_file* f, float* out) { return ascii_real(f, out); }
bool gmf_ascii_read_double(gmf_file* f, double* out) { return ascii_real(f, out); }

namespace {

// The white-space bytes and the digit bytes among the 64 from p, bit i for
// byte p[i].
struct byte_classes {
    uint64_t space;
    uint64_t digit;
};
inline byte_classes classify64(const unsigned char* p) {
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), zero = _mm_set1_epi8('0');
    const __m128i four = _mm_set1_epi8(4), nine = _mm_set1_epi8(9);
    byte_classes c{0, 0};
    for (int i = 0; i < 4; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // '\t' to '\r': x - '\t' at most 4, unsigned; digits: x - '0' at most 9.
        const __m128i t = _mm_sub_epi8(x, tab);
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(t, four), t);
        const __m128i s = _mm_or_si128(control, _mm_cmpeq_epi8(x, blank));
        const __m128i d = _mm_sub_epi8(x, zero);
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
        c.space |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(s))) << (16 * i);
        c.digit |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(digit))) << (16 * i);
    }
    return c;
#else
    // The high bit of each byte's test gathered into one bit per byte.
    auto gather = [](uint64_t highs) { return ((highs >> 7) * 0x0102040810204080ULL) >> 56; };
    byte_classes c{0, 0};
    for (int i = 0; i < 8; ++i) {
        const uint64_t w = load8(p + 8 * i);
        c.space |= gather(space_bytes(w)) << (8 * i);
        c.digit |= gather(~non_digit_bytes(w) & byte_highs) << (8 * i);
    }
    return c;
#endif
}

#if defined(__SSE2__)
// Nonzero when one of the 64 bytes from p has its 0x40 bit set or is '#'.
inline int high_or_hash_bytes64(const unsigned char* p) {
    const __m128i hash = _mm_set1_epi8('#');
    __m128i any = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // Each byte's 0x40 bit moves to its 0x80 bit, where movemask reads it.
        any = _mm_or_si128(any, _mm_or_si128(_mm_slli_epi16(x, 1), _mm_cmpeq_epi8(x, hash)));
    }
    return _mm_movemask_epi8(any);
}
#endif

// One field, "%d" for an 'i', else "%f" (version 1) or "%lf", onto ints or
// reals (each moved on; NULL drops the value).
inline void ascii_field(gmf_file* f, char letter, bool v1, int*& ints, double*& reals) {
    if (letter == 'i') {
        int32_t v;
        ascii_int(f, &v);
        if (ints) *ints++ = v;
    } else if (v1) {
        float x;
        ascii_real(f, &x);
        if (reals) *reals++ = x;
    } else {
        double x;
        ascii_real(f, &x);
        if (reals) *reals++ = x;
    }
}

// A plain decimal of at most 8 bytes, digits with at most one point, whose
// digits are the low n bytes of w: false for any other token. Its value is
// what short_decimal gives (an exact integer over an exact power of ten).
inline bool short_decimal8(uint64_t w, int n, double* out) {
    const uint64_t in_token = n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    const uint64_t dots = bytes_equal(w, '.') & in_token;
    if ((non_digit_bytes(w) & in_token & ~dots) || (dots & (dots - 1))) return false;
    int digits = n, decimals = 0;
    if (dots) {
        // The point goes, the digits after it move down one byte.
        const int at = std::countr_zero(dots) >> 3;
        const uint64_t below = (uint64_t{1} << (8 * at)) - 1;
        w = (w & below) | ((w >> 8) & ~below);
        digits = n - 1;
        decimals = digits - at;
        if (digits == 0) return false;
    }
    const double m = eight_digits((w ^ (0x30 * byte_ones)) << (64 - 8 * digits));
    *out = decimals ? m / exact_powers_of_ten[decimals] : m;
    return true;
}

// The fields of count lines, in the order of the file (a block of lines is
// one run of "%d" and "%lf" fields). 64 bytes at a time, the token
// boundaries come from one white-space mask, so finding where a number ends
// never waits on the number before it: an integer of at most eight digits
// with an optional sign, and a real of at most eight bytes of digits and one
// point with an optional sign, whole within the window, are read in place.
// Any other token (longer, malformed, cut by the window) and every token
// near the end of the buffer goes through ascii_int or ascii_real from its
// first byte, so values, positions, refills and errors are the same as field
// by field. Only integers and doubles (versions 2, 3).
void ascii_read_stream(gmf_file* f, const gmf_keyword_state* k, int64_t lines, int* ints,
                       double* reals) {
    constexpr int window = 64;
    const bool int_only = k->int_fields == k->field_count;
    const char* const format = k->expanded_format;
    const int fields = k->field_count;
    int64_t count = lines * fields;
    int field = 0;  // of the next token in its line
    const unsigned char* const b = f->read_buffer;
    const unsigned char* p = b + f->read_pos;  // white space or a token's first byte
    const unsigned char* e = b + f->read_fill;
    auto next_field = [&] {
        if (++field == fields) field = 0;
        --count;
    };
    auto slow = [&](const unsigned char* q) {
        f->read_pos = static_cast<int32_t>(q - b);
        ascii_field(f, format[field], false, ints, reals);
        next_field();
        // It may have refilled the buffer or stopped inside a token
        // ("12abc"): carry on from where it left.
        p = b + f->read_pos;
        e = b + f->read_fill;
    };
    while (count > 0) {
        // Room for the window and an 8-byte load at its last token.
        if (e - p < window + 16) {
            slow(p);
            continue;
        }
        const byte_classes c = classify64(p);
        const uint64_t word = ~c.space;
        uint64_t starts = word & ~(word << 1);
        // A token that reaches the window's last byte may go on past it.
        uint64_t ends = word & ~(word >> 1) & ~(uint64_t{1} << 63);
        int last = -1;
        bool diverted = false;
        if (int_only && (c.space | c.digit) == ~uint64_t{0}) {
            // Every byte a digit or white space, every field an integer: only
            // the length to check.
            int64_t taken = 0;
            for (; ends && taken < count; ++taken) {
                const int s = std::countr_zero(starts);
                last = std::countr_zero(ends);
                const int n = last - s + 1;
                if (n > 8) {
                    count -= taken;
                    slow(p + s);
                    diverted = true;
                    break;
                }
                const uint64_t w = load8(p + s) ^ (0x30 * byte_ones);
                const int32_t v = static_cast<int32_t>(eight_digits(w << (64 - 8 * n)));
                if (ints) *ints++ = v;
                starts &= starts - 1;
                ends &= ends - 1;
            }
            if (!diverted) count -= taken;
        } else {
            while (ends && count > 0) {
                const int s = std::countr_zero(starts);
                last = std::countr_zero(ends);
                const unsigned char* q = p + s;
                const int sign = *q == '-' || *q == '+';
                const int n = last - s + 1 - sign;
                const uint64_t w = load8(q + sign);
                bool fast = n >= 1 && n <= 8;
                if (format[field] == 'i') {
                    const uint64_t in_token = n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
                    fast = fast && !(non_digit_bytes(w) & in_token);
                    if (fast) {
                        const int32_t v =
                            static_cast<int32_t>(eight_digits((w ^ (0x30 * byte_ones)) << (64 - 8 * n)));
                        if (ints) *ints++ = *q == '-' ? -v : v;
                    }
                } else {
                    double x = 0;
                    fast = fast && short_decimal8(w, n, &x);
                    if (fast && reals) *reals++ = *q == '-' ? -x : x;
                }
                if (!fast) {
                    slow(q);
                    diverted = true;
                    break;
                }
                next_field();
                starts &= starts - 1;
                ends &= ends - 1;
            }
        }
        if (diverted) continue;
        if (count == 0) {
            p += last + 1;  // just after the last number, as field by field
        } else if (!starts) {
            p += window;  // nothing but white space after the last token
        } else {
            // A token the window cuts: the next window starts at it, unless
            // it fills the whole window.
            const int s = std::countr_zero(starts);
            if (s == 0) slow(p);
            else p += s;
        }
    }
    f->read_pos = static_cast<int32_t>(p - b);
}

}  // namespace

void gmf_ascii_read_lines(gmf_file* f, const gmf_keyword_state* k, int64_t count, int* ints,
                          double* reals) {
    if constexpr (little_endian) {
        // Integers and doubles: every field is "%d" or "%lf".
        if (k->field_count > 0 && k->int_fields + k->real_fields == k->field_count &&
            (f->version != 1 || k->real_fields == 0)) {
            ascii_read_stream(f, k, count, ints, reals);
            return;
        }
    }
    const bool v1 = f->version == 1;
    const char* format = k->expanded_format;
    const int fields = k->field_count;
    for (int64_t l = 0; l < count; ++l)
        for (int i = 0; i < fields; ++i) ascii_field(f, format[i], v1, ints, reals);
}

int gmf_ascii_next_name_or_comment(gmf_file* f, int64_t file_end) {
    int64_t i = f->read_pos + 1;
    bool carried = true;  // the byte before read_buffer[0], after a refill
    for (;;) {
        const unsigned char* b = f->read_buffer;
        int64_t n = f->read_fill;
        if (f->read_base + n > file_end) n = file_end - f->read_base;
        if constexpr (little_endian) {
            // The first name or comment start in the 8 bytes at j, if any.
            auto found_in_word = [&](int64_t j) {
                const uint64_t w = load8(b + j);
                // Numbers have no byte of 0x40 and up, nor a '#': most words
                // are passed over on this test alone.
                if (!((w & (0x40 * byte_ones)) | bytes_equal(w, '#'))) return false;
                const uint64_t starts = name_or_comment_bytes(w);
                if (!starts) return false;
                const bool before = j > 0 ? is_space(b[j - 1]) : carried;
                const uint64_t after_space = (space_bytes(w) << 8) | (before ? 0x80u : 0u);
                const uint64_t found = starts & after_space;
                if (!found) return false;
                f->read_pos = static_cast<int32_t>(j + (std::countr_zero(found) >> 3));
                return true;
            };
#if defined(__SSE2__)
            // Blocks of numbers are passed over 64 bytes at a time.
            for (; i + 64 <= n; i += 64) {
                if (!high_or_hash_bytes64(b + i)) continue;
                for (int64_t j = i; j < i + 64; j += 8)
                    if (found_in_word(j)) return 1;
            }
#endif
            for (; i + 8 <= n; i += 8)
                if (found_in_word(i)) return 1;
        }
        for (; i < n; ++i) {
            if (is_name_or_comment_start(b[i]) && (i > 0 ? is_space(b[i - 1]) : carried)) {
                f->read_pos = static_cast<int32_t>(i);
                return 1;
            }
        }
        if (n > 0) carried = is_space(b[n - 1]);
        f->read_pos = static_cast<int32_t>(n);
        if (f->read_base + n >= file_end) return 0;
        if (ensure(f, 1) == 0) {
            count_error(f);
            return -1;
        }
        i = f->read_pos;
    }
}

// ---------------------------------------------------------------------------

namespace {

// Disk space for the next n bytes, claimed ahead in large steps before they
// are written: the filesystem then allocates whole extents at once instead
// of reserving block by block as each write arrives (a quarter of a large
// write's time). Only past the file's end, so its size does not change;
// files of less than a megabyte never claim. A refusal (a filesystem, pipe
// or device that cannot) ends the claims and changes nothing else: the
// write itself reports any lack of space.
void reserve_ahead(gmf_file* f, int64_t n) {
    constexpr int64_t smallest = int64_t{1} << 20, largest = int64_t{32} << 20;
    const int64_t end = f->write_offset + n;
    if (f->reserve_refused || end <= f->reserved_end || end < smallest) return;
    const int64_t from = f->reserved_end > f->write_offset ? f->reserved_end : f->write_offset;
    // Steps grow with the file, so a file claims at most about twice its size
    // at any time, and large files take few calls.
    int64_t step = f->write_offset < smallest   ? smallest
                   : f->write_offset > largest ? largest
                                               : f->write_offset;
    if (step < end - from) step = end - from;
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
    if (fallocate(fileno(f->stream), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                  static_cast<off_t>(step)) == 0) {
        f->reserved_end = from + step;
        return;
    }
#endif
    f->reserve_refused = 1;
}

}  // namespace

void gmf_release_reserve(gmf_file* f) {
    // Cutting the file at its own size frees the blocks claimed past it; a
    // failure leaves only unused space behind. After a failed write the size
    // is not known for sure, and the file is left as the failure made it.
    if (f->reserved_end <= f->write_offset || f->io_errors) return;
    if (ftruncate(fileno(f->stream), static_cast<off_t>(f->write_offset)) == 0) f->reserved_end = 0;
}

void gmf_flush(gmf_file* f) {
    if (f->write_fill == 0) return;
    const size_t n = static_cast<size_t>(f->write_fill);
    reserve_ahead(f, f->write_fill);
    if (std::fwrite(f->write_buffer, 1, n, f->stream) != n) count_error(f);
    f->write_offset += static_cast<int64_t>(n);
    f->write_fill = 0;
}

void gmf_write_bytes(gmf_file* f, const void* data, int64_t n) {
    if (n <= 0) return;
    if (f->write_fill + n > gmf_write_buffer_size) gmf_flush(f);
    if (n >= gmf_write_direct_size) {
        // A large block goes straight to the file, in order: copying it
        // into the buffer first would only add a pass over its bytes.
        gmf_flush(f);
        reserve_ahead(f, n);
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
    char* end = gmf_format_int(p, value);
    *end++ = ' ';
    after_append(f, static_cast<int>(end - p));
}

namespace {

constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19};

// "%.15lg" of a value from -4 to 14 as its decimal exponent, when a decimal
// of at most 15 significant digits rounds to it: a double has more than 15
// digits' precision, so that decimal is the 15-digit rounding, and it is
// found as the integer nearest value x 10^(14 - exponent) that gives the
// value back, exactly, when divided by that power (both exact doubles, the
// division correctly rounded). Only its layout remains, as "%g" makes it.
// NULL for any other value: subnormal, non-finite, out of that range, or
// with more than 15 digits.
char* short_decimal_as_g15(char* out, double value) {
    const double a = std::fabs(value);
    if (!(a >= 1e-4 && a < 1e15)) {
        if (value != 0.0) return nullptr;
        if (std::signbit(value)) *out++ = '-';
        *out = '0';
        return out + 1;
    }
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int binary_exponent = static_cast<int>(bits >> 52) - 1023;
    // floor(log10(a)), from below by at most one.
    int exponent = (binary_exponent * 1233) >> 12;
    if (exponent + 1 <= 15 && exponent + 1 >= 0 && a >= powers_of_ten[exponent + 1]) ++exponent;
    else if (exponent + 1 < 0 && a >= 1.0 / powers_of_ten[-(exponent + 1)]) ++exponent;
    if (exponent < -4 || exponent > 14) return nullptr;
    const int scale = 14 - exponent;  // 0 to 18
    const double scaled = a * powers_of_ten[scale];
    uint64_t m = static_cast<uint64_t>(scaled + 0.5);
    if (static_cast<double>(m) / powers_of_ten[scale] != a) return nullptr;
    int digits = 15;
    if (m >= 1000000000000000ULL) {  // the decimal is in the next decade
        if (m % 10 != 0) return nullptr;
        m /= 10;
        ++exponent;
        if (exponent > 14) return nullptr;
    }
    if (m < 100000000000000ULL) return nullptr;  // not 15 digits: leave it
    // Trailing zeros go, as "%g" drops them.
    if (m % 100000000 == 0) { m /= 100000000; digits -= 8; }
    if (m % 10000 == 0) { m /= 10000; digits -= 4; }
    if (m % 100 == 0) { m /= 100; digits -= 2; }
    if (m % 10 == 0) { m /= 10; digits -= 1; }
    char text[24];
    std::to_chars(text, text + sizeof text, m);
    char* o = out;
    if (value < 0) *o++ = '-';
    if (exponent < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -exponent - 1; ++i) *o++ = '0';
        std::memcpy(o, text, static_cast<size_t>(digits));
        return o + digits;
    }
    // exponent + 1 digits before the point, padded with zeros.
    const int whole = exponent + 1;
    for (int i = 0; i < whole; ++i) *o++ = i < digits ? text[i] : '0';
    if (digits > whole) {
        *o++ = '.';
        std::memcpy(o, text + whole, static_cast<size_t>(digits - whole));
        o += digits - whole;
    }
    return o;
}

}  // namespace

// Same text as "%.15lg" (versions 2, 3) and "%g" of the float (version 1),
// at p with 47 bytes of room; returns the end.
char* gmf_format_real(const gmf_file* f, char* p, double value) {
    if (f->version == 1)
        return std::to_chars(p, p + 47, static_cast<double>(static_cast<float>(value)),
                             std::chars_format::general, 6)
            .ptr;
    if (char* end = short_decimal_as_g15(p, value)) return end;
    return std::to_chars(p, p + 47, value, std::chars_format::general, 15).ptr;
}

void gmf_ascii_write_real(gmf_file* f, double value) {
    char* p = reserve(f, 48);
    char* end = gmf_format_real(f, p, value);
    *end++ = ' ';
    after_append(f, static_cast<int>(end - p));
}
