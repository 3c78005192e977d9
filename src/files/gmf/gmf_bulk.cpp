// Whole blocks of lines in one call, for the mesh and sizemap readers and
// writers: the same bytes and values as line-by-line calls, without the
// per-field argument passing, and with large runs of native binary data
// moved straight between the caller's arrays and the file.
#include <charconv>
#include <cstring>

#include "files/gmf/gmf_file.h"

namespace {

gmf_keyword_state* bulk_keyword(gmf_file* f, int keyword) {
    if (!f || keyword < 1 || keyword >= gmf_keyword_codes) return nullptr;
    gmf_keyword_state* k = &f->keywords[keyword];
    if (k->kind == gmf_kind_absent || k->list_fields != 0) return nullptr;
    return k;
}

// The keyword's lines are its real fields, then its integer fields.
bool reals_then_ints(const gmf_keyword_state* k) {
    for (int i = 0; i < k->field_count; ++i)
        if (k->expanded_format[i] != (i < k->real_fields ? 'r' : 'i')) return false;
    return true;
}

void swap_words(void* data, int64_t n) {
    uint32_t* w = static_cast<uint32_t*>(data);
    for (int64_t i = 0; i < n; ++i) w[i] = __builtin_bswap32(w[i]);
}

void swap_double_words(void* data, int64_t n) {
    uint64_t* w = static_cast<uint64_t*>(data);
    for (int64_t i = 0; i < n; ++i) w[i] = __builtin_bswap64(w[i]);
}

// Binary lines decoded field by field from the line buffer (or straight from
// the stream for a line longer than it).
void read_binary_lines(gmf_file* f, const gmf_keyword_state* k, int64_t count, int* ints,
                       double* reals) {
    const int line_bytes = k->min_line_bytes;
    const bool v1 = f->version == 1;
    const bool swapped = gmf_swapped(f);
    const int ni = k->int_fields, nr = k->real_fields;
    for (int64_t l = 0; l < count; ++l) {
        int* li = ints ? ints + l * ni : nullptr;
        double* lr = reals ? reals + l * nr : nullptr;
        if (line_bytes <= gmf_line_buffer_size) {
            gmf_read_bytes(f, f->line_buffer, line_bytes);
            const unsigned char* p = f->line_buffer;
            for (int i = 0; i < k->field_count; ++i) {
                if (k->expanded_format[i] == 'i' || v1) {
                    uint32_t w;
                    std::memcpy(&w, p, 4);
                    p += 4;
                    if (swapped) w = __builtin_bswap32(w);
                    if (k->expanded_format[i] == 'i') {
                        if (li) std::memcpy(li++, &w, 4);
                    } else if (lr) {
                        float x;
                        std::memcpy(&x, &w, 4);
                        *lr++ = x;
                    }
                } else {
                    uint64_t w;
                    std::memcpy(&w, p, 8);
                    p += 8;
                    if (swapped) w = __builtin_bswap64(w);
                    if (lr) std::memcpy(lr++, &w, 8);
                }
            }
            continue;
        }
        for (int i = 0; i < k->field_count; ++i) {
            if (k->expanded_format[i] == 'i') {
                int32_t v;
                gmf_read_word(f, &v);
                if (li) *li++ = v;
            } else if (v1) {
                float x;
                gmf_read_float(f, &x);
                if (lr) *lr++ = x;
            } else {
                double x;
                gmf_read_double_word(f, &x);
                if (lr) *lr++ = x;
            }
        }
    }
}

// Reads n bytes into out, or drops them when out is NULL.
void read_or_drop(gmf_file* f, void* out, int64_t n) {
    if (out) {
        gmf_read_bytes(f, out, n);
        return;
    }
    while (n > 0) {
        const int64_t step = n < gmf_line_buffer_size ? n : gmf_line_buffer_size;
        if (!gmf_read_bytes(f, f->line_buffer, step)) return;
        n -= step;
    }
}

// Whole lines of line_bytes each, as many as the write buffer has room for,
// are put together by put(p, first, lines); the buffer goes to the file as
// it fills.
template <class Put>
void put_lines(gmf_file* f, int64_t count, int line_bytes, Put&& put) {
    int64_t done = 0;
    while (done < count) {
        int64_t room = (gmf_write_buffer_size - f->write_fill) / line_bytes;
        if (room == 0 || f->write_fill > gmf_write_flush_threshold) {
            gmf_flush(f);
            continue;
        }
        // Up to the flush threshold, so the buffer leaves in the same pieces.
        const int64_t to_threshold = (gmf_write_flush_threshold - f->write_fill) / line_bytes + 1;
        if (room > to_threshold) room = to_threshold;
        const int64_t lines = count - done < room ? count - done : room;
        put(f->write_buffer + f->write_fill, done, lines);
        f->write_fill += static_cast<int32_t>(lines * line_bytes);
        done += lines;
        if (f->write_fill > gmf_write_flush_threshold) gmf_flush(f);
    }
}

// Binary lines of NR reals (doubles) then NI integers, the vertex layout.
template <int NR, int NI>
void put_real_int_lines(gmf_file* f, int64_t count, const int* ints, const double* reals) {
    constexpr int line = 8 * NR + 4 * NI;
    put_lines(f, count, line, [&](unsigned char* p, int64_t first, int64_t lines) {
        const double* r = reals + first * NR;
        const int* i = ints + first * NI;
        for (int64_t l = 0; l < lines; ++l, p += line, r += NR, i += NI) {
            std::memcpy(p, r, 8 * NR);
            std::memcpy(p + 8 * NR, i, 4 * NI);
        }
    });
}

// Binary lines of H integers from head and one from tail.
template <int H>
void put_split_lines(gmf_file* f, int64_t count, const int* head, const int* tail) {
    constexpr int line = 4 * (H + 1);
    put_lines(f, count, line, [&](unsigned char* p, int64_t first, int64_t lines) {
        const int* h = head + first * H;
        const int* t = tail + first;
        for (int64_t l = 0; l < lines; ++l, p += line, h += H, ++t) {
            std::memcpy(p, h, 4 * H);
            std::memcpy(p + 4 * H, t, 4);
        }
    });
}

void put_split_lines_any(gmf_file* f, int64_t count, const int* head, int h, const int* tail) {
    const int line = 4 * (h + 1);
    put_lines(f, count, line, [&](unsigned char* p, int64_t first, int64_t lines) {
        for (int64_t l = first; l < first + lines; ++l, p += line) {
            std::memcpy(p, head + l * h, 4 * static_cast<size_t>(h));
            std::memcpy(p + 4 * h, tail + l, 4);
        }
    });
}

// ASCII lines of h integers from head and one from tail: "%d " each, then
// a newline.
void put_split_text_lines(gmf_file* f, int64_t count, const int* head, int h, const int* tail) {
    const int room = 12 * (h + 1) + 1;  // "%d " is at most 12 bytes
    int64_t done = 0;
    while (done < count) {
        if (f->write_fill + room > gmf_write_buffer_size) gmf_flush(f);
        char* const start = reinterpret_cast<char*>(f->write_buffer + f->write_fill);
        // Lines that surely fit, put together without a check between them.
        int64_t lines = (gmf_write_buffer_size - f->write_fill) / room;
        if (lines > count - done) lines = count - done;
        char* p = start;
        const int* v = head + done * h;
        for (int64_t l = done; l < done + lines; ++l) {
            for (int k = 0; k < h; ++k) {
                p = gmf_format_int(p, *v++);
                *p++ = ' ';
            }
            p = gmf_format_int(p, tail[l]);
            *p++ = ' ';
            *p++ = '\n';
        }
        f->write_fill += static_cast<int32_t>(p - start);
        done += lines;
        if (f->write_fill > gmf_write_flush_threshold) gmf_flush(f);
    }
}

}  // namespace

int gmf_line_shape(gmf_file_index index, int keyword, int* int_fields, int* real_fields) {
    const gmf_keyword_state* k = bulk_keyword(gmf_lookup(index), keyword);
    if (!k) return QUORVANE_STATUS_ERROR;
    if (int_fields) *int_fields = k->int_fields;
    if (real_fields) *real_fields = k->real_fields;
    return 0;
}

int gmf_get_lines(gmf_file_index index, int keyword, int64_t count, int* ints, double* reals) {
    gmf_file* f = gmf_lookup(index);
    const gmf_keyword_state* k = bulk_keyword(f, keyword);
    if (!k || f->mode != gmf_mode_read || count < 0) return QUORVANE_STATUS_ERROR;
    const int ni = k->int_fields, nr = k->real_fields;
    // Every line takes at least one byte; a count beyond the file's size is
    // refused before any array is touched.
    if (count > f->file_size) return QUORVANE_STATUS_ERROR;
    const int errors = f->io_errors;
    if (f->encoding == gmf_binary) {
        if (nr == 0) {
            read_or_drop(f, ints, count * ni * 4);
            if (ints && gmf_swapped(f)) swap_words(ints, count * ni);
        } else if (ni == 0 && f->version > 1) {
            read_or_drop(f, reals, count * nr * 8);
            if (reals && gmf_swapped(f)) swap_double_words(reals, count * nr);
        } else {
            read_binary_lines(f, k, count, ints, reals);
        }
    } else {
        gmf_ascii_read_lines(f, k, count, ints, reals);
    }
    return f->io_errors == errors ? 0 : 1;
}

int gmf_set_lines(gmf_file_index index, int keyword, int64_t count, const int* ints,
                  const double* reals) {
    gmf_file* f = gmf_lookup(index);
    const gmf_keyword_state* k = bulk_keyword(f, keyword);
    if (!k || f->mode != gmf_mode_write || count < 0) return QUORVANE_STATUS_ERROR;
    const int ni = k->int_fields, nr = k->real_fields;
    if ((ni > 0 && !ints) || (nr > 0 && !reals)) return QUORVANE_STATUS_ERROR;
    // Sizes below are computed in 64 bits; no block can be this large.
    if (count > (INT64_C(1) << 40)) return QUORVANE_STATUS_ERROR;
    const bool v1 = f->version == 1;
    if (f->encoding == gmf_binary) {
        if (nr == 0) {
            gmf_write_bytes(f, ints, count * ni * 4);
        } else if (ni == 0 && !v1) {
            gmf_write_bytes(f, reals, count * nr * 8);
        } else if (!v1 && ni == 1 && (nr == 2 || nr == 3) && reals_then_ints(k)) {
            if (nr == 3) put_real_int_lines<3, 1>(f, count, ints, reals);
            else put_real_int_lines<2, 1>(f, count, ints, reals);
        } else {
            // Lines are put together in the write buffer itself, field by
            // field, so a line of any length fits.
            const int fields = k->field_count;
            const char* format = k->expanded_format;
            const int* li = ints;
            const double* lr = reals;
            for (int64_t l = 0; l < count; ++l) {
                for (int i = 0; i < fields; ++i) {
                    if (f->write_fill + 8 > gmf_write_buffer_size) gmf_flush(f);
                    unsigned char* p = f->write_buffer + f->write_fill;
                    if (format[i] == 'i') {
                        std::memcpy(p, li++, 4);
                        f->write_fill += 4;
                    } else if (v1) {
                        const float x = static_cast<float>(*lr++);
                        std::memcpy(p, &x, 4);
                        f->write_fill += 4;
                    } else {
                        std::memcpy(p, lr++, 8);
                        f->write_fill += 8;
                    }
                }
                if (f->write_fill > gmf_write_flush_threshold) gmf_flush(f);
            }
        }
    } else if (12 * ni + 48 * nr + 1 <= gmf_line_buffer_size) {
        // Whole lines put together in the write buffer: "%d " is at most 12
        // bytes, a real and its space at most 48.
        const int line_room = 12 * ni + 48 * nr + 1;
        const int* pi = ints;
        const double* pr = reals;
        const char* format = k->expanded_format;
        const int fields = k->field_count;
        for (int64_t l = 0; l < count; ++l) {
            if (f->write_fill + line_room > gmf_write_buffer_size) gmf_flush(f);
            char* const start = reinterpret_cast<char*>(f->write_buffer + f->write_fill);
            char* p = start;
            if (nr == 0) {
                for (int i = 0; i < fields; ++i) {
                    p = gmf_format_int(p, *pi++);
                    *p++ = ' ';
                }
            } else {
                for (int i = 0; i < fields; ++i) {
                    if (format[i] == 'i') p = gmf_format_int(p, *pi++);
                    else p = gmf_format_real(f, p, *pr++);
                    *p++ = ' ';
                }
            }
            *p++ = '\n';
            f->write_fill += static_cast<int32_t>(p - start);
            if (f->write_fill > gmf_write_flush_threshold) gmf_flush(f);
        }
    } else {
        const int* pi = ints;
        const double* pr = reals;
        for (int64_t l = 0; l < count; ++l) {
            for (int i = 0; i < k->field_count; ++i) {
                if (k->expanded_format[i] == 'i') gmf_ascii_write_int(f, *pi++);
                else gmf_ascii_write_real(f, *pr++);
            }
            gmf_write_text(f, "\n");
        }
    }
    return f->io_errors ? 1 : 0;
}

int gmf_set_split_int_lines(gmf_file_index index, int keyword, int64_t count, const int* head,
                            int head_fields, const int* tail) {
    gmf_file* f = gmf_lookup(index);
    const gmf_keyword_state* k = bulk_keyword(f, keyword);
    if (!k || f->mode != gmf_mode_write || count < 0 || head_fields < 1 || !head || !tail ||
        k->real_fields != 0 || k->int_fields != head_fields + 1)
        return QUORVANE_STATUS_ERROR;
    if (count > (INT64_C(1) << 40)) return QUORVANE_STATUS_ERROR;
    if (f->encoding == gmf_ascii) {
        put_split_text_lines(f, count, head, head_fields, tail);
    } else {
        switch (head_fields) {
            case 2: put_split_lines<2>(f, count, head, tail); break;
            case 3: put_split_lines<3>(f, count, head, tail); break;
            case 4: put_split_lines<4>(f, count, head, tail); break;
            default: put_split_lines_any(f, count, head, head_fields, tail); break;
        }
    }
    return f->io_errors ? 1 : 0;
}
