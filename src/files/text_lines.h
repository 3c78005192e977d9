// Line and number reading shared by the text mesh readers: a line of any
// length is one line (the part beyond the buffer is dropped), and numbers are
// read as the C conversions read them, but refused beyond their type's range.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace text_lines {

// Closes a file on every way out of a reader or writer that did not close it
// itself (set f to nullptr after an explicit close).
struct file_closer {
    FILE* f;
    ~file_closer() {
        if (f) std::fclose(f);
    }
};

// Reads the next line into buffer (size bytes; at most size - 1 characters
// kept, the newline included when it fits) and passes over the rest of a
// longer line. False at the end of the file with nothing read. *has_zero,
// when given, tells whether the line held a zero byte (no text file does).
inline bool read_line(FILE* f, char* buffer, int size, bool* has_zero = nullptr) {
    int n = 0, c = 0;
    bool zero = false, any = false;
    while ((c = getc_unlocked(f)) != EOF) {
        any = true;
        zero = zero || c == 0;
        if (n < size - 1) buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    if (has_zero) *has_zero = zero;
    return any;
}

inline bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Whether the line holds white space only.
inline bool is_empty(const char* s) {
    while (is_blank(*s)) ++s;
    return *s == '\0';
}

inline const char* skip_blanks(const char* s) {
    while (is_blank(*s)) ++s;
    return s;
}

// Passes over one word (the "%s" conversion): white space, then the
// characters up to the next white space. False when no word is left.
inline bool skip_word(const char** s) {
    const char* p = skip_blanks(*s);
    if (*p == '\0') return false;
    while (*p != '\0' && !is_blank(*p)) ++p;
    *s = p;
    return true;
}

// An integer as "%i" reads it (leading white space, sign, 0x hexadecimal,
// 0 octal), refused when it lies outside the int range.
inline bool read_int(const char** s, int* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(*s, &end, 0);
    if (end == *s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    *s = end;
    return true;
}

// A real as "%lf" (double) or "%f" (float) reads it.
inline bool read_double(const char** s, double* out) {
    char* end = nullptr;
    const double v = std::strtod(*s, &end);
    if (end == *s) return false;
    *out = v;
    *s = end;
    return true;
}

inline bool read_float(const char** s, float* out) {
    char* end = nullptr;
    const float v = std::strtof(*s, &end);
    if (end == *s) return false;
    *out = v;
    *s = end;
    return true;
}

}  // namespace text_lines
