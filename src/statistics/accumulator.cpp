/*
 * Reduces the values of a run of items to one report and sends it as messages. Callers supply two
 * adaptors, each with its own data pointer: one yields an item's values, the other the vertices to
 * name for the extreme items. The accumulator reads the values once for extremes, mean and
 * variance, sends the summary, and reads them again to fill the histogram bins only when
 * thresholds were given and the values differ. Because of this second reading, a value adaptor has
 * to give the same values for the same item both times.
 */
#include "statistics/accumulator.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/owned.h"
#include "quorvane/context.h"

namespace quorvane {

namespace {

constexpr size_t kLineBufferSize = 1024;

// Appends formatted text to a bounded buffer, cutting at its end (the
// terminating zero included); once full, further text is dropped.
class text_buffer {
public:
    text_buffer(char* data, size_t size) : data_(data), size_(size) {
        if (size_ > 0) data_[0] = '\0';
    }
    __attribute__((format(printf, 2, 3))) void append(const char* fmt, ...) {
        if (used_ + 1 >= size_) return;
        va_list args;
        va_start(args, fmt);
        const int n = std::vsnprintf(data_ + used_, size_ - used_, fmt, args);
        va_end(args);
        if (n < 0) return;
        // vsnprintf returns the length the whole text would have had. With size_ 10 and 15
        // characters wanted, used_ becomes 15 and is brought back to 9, the place of the
        // terminating zero, after which append returns at once.
        used_ += static_cast<size_t>(n);
        if (used_ >= size_) used_ = size_ - 1;
    }
    const char* text() const { return data_; }

private:
    char* data_;
    size_t size_;
    size_t used_ = 0;
};

void send(quorvane_context* context, const char* text) {
    if (context) quorvane_context_send_message(context, 0, text);
}

// One line of the machine form in its own message.
__attribute__((format(printf, 3, 4))) void send_line(quorvane_context* context, char* line,
                                                     const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, kLineBufferSize, fmt, args);
    va_end(args);
    send(context, line);
}

void append_vertex_line(text_buffer& block, const char* label, int item, const int* vertices,
                        int n) {
    block.append("     %s achieved for %d :", label, item);
    for (int i = 0; i < n; ++i) block.append(" %d", vertices[i]);
    block.append("\n");
}

// (length of name + 1024) x (n + 3) bytes, n < 0 counting as 0; false when the
// product does not fit.
bool histogram_buffer_size(const char* name, int n_thresholds, size_t* out) {
    const uint64_t line = static_cast<uint64_t>(std::strlen(name)) + 1024u;
    // A name of 10 characters with 4 thresholds gives 1034 * 7 = 7238 bytes. The added 3 also
    // keeps the divisor in the overflow test above zero, and that test divides so that it never
    // forms a product that is too big.
    const uint64_t lines = static_cast<uint64_t>(n_thresholds > 0 ? n_thresholds : 0) + 3u;
    if (line > SIZE_MAX / lines) return false;
    *out = static_cast<size_t>(line * lines);
    return true;
}

}  // namespace

quorvane_status statistics_getter_adaptor(quorvane_mesh* mesh, int index, void* out, void* data) {
    const auto* getter = static_cast<const statistics_getter*>(data);
    // The values getter wins when it is set, and out must then have room for doubles; otherwise
    // out is filled with ints by the vertices getter.
    if (getter->values) return getter->values(mesh, index, static_cast<double*>(out));
    return getter->vertices(mesh, index, static_cast<int*>(out));
}

quorvane_status statistics_edge_length_adaptor(quorvane_mesh* mesh, int index, void* out,
                                               void* data) {
    const auto* set = static_cast<const hash_set*>(data);
    // Entries of the set are numbered from 1, like the items of a report, so index is used without
    // a shift.
    const int_pair_key& edge = hash_set_keys<int_pair_key>(set)[index];
    double a[3] = {0.0, 0.0, 0.0};
    double b[3] = {0.0, 0.0, 0.0};
    quorvane_mesh_get_vertex_coordinates(mesh, edge.v[0], a);
    quorvane_mesh_get_vertex_coordinates(mesh, edge.v[1], b);
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double dz = b[2] - a[2];
    *static_cast<double*>(out) = std::sqrt(dy * dy + dx * dx + dz * dz);
    return QUORVANE_STATUS_OK;
}

quorvane_status statistics_edge_vertices_adaptor(quorvane_mesh*, int index, void* out,
                                                 void* data) {
    const auto* set = static_cast<const hash_set*>(data);
    const int_pair_key& edge = hash_set_keys<int_pair_key>(set)[index];
    int* vertices = static_cast<int*>(out);
    vertices[0] = edge.v[0];
    vertices[1] = edge.v[1];
    return QUORVANE_STATUS_OK;
}

void statistics_histogram_count(int64_t* bins, const double* t, int n, double x) {
    // A bin includes its lower bound and not its upper one. With thresholds 1, 2 and 4, the value
    // 2 goes to bins[2], 4 goes to bins[3] and 0.5 goes to bins[0].
    for (int i = 0; i + 1 < n; ++i)
        if (t[i] <= x && x < t[i + 1]) ++bins[i + 1];
    if (x < t[0])
        ++bins[0];
    else if (x >= t[n - 1])
        ++bins[n];
}

void mesh_statistics_print_histogram(char* buffer, size_t buffer_size, int valid_mode,
                                     const char* name, const int64_t* bins, int64_t n_values,
                                     const double* t, int n) {
    text_buffer out(buffer, buffer_size);
    // Divides by n_values, which is at least 2 when the accumulator calls, since it prints a
    // histogram only if two values differ. A count of 3 out of 12 gives 25.
    const auto percent = [&](int64_t count) {
        return static_cast<double>(count) / static_cast<double>(n_values) * 100.0;
    };
    const long long below = bins[0];
    const long long above = bins[n];
    // The two outer bins are written only when they hold something, while inner bins are written
    // even at zero, so a reader of this form cannot expect count.0 to be present. With one
    // threshold there are no inner bins.
    if (valid_mode) {
        for (int i = 1; i <= n; ++i) out.append("%s.histogram.threshold.%d = %e\n", name, i, t[i - 1]);
        if (below) out.append("%s.histogram.count.0 = %lld\n", name, below);
        for (int i = 1; i <= n - 1; ++i)
            out.append("%s.histogram.count.%d = %lld\n", name, i, static_cast<long long>(bins[i]));
        if (above) out.append("%s.histogram.count.%d = %lld\n", name, n, above);
        if (below) out.append("%s.histogram.percent.0 = %e\n", name, percent(below));
        for (int i = 1; i <= n - 1; ++i)
            out.append("%s.histogram.percent.%d = %e\n", name, i, percent(bins[i]));
        if (above) out.append("%s.histogram.percent.%d = %e\n", name, n, percent(above));
        return;
    }
    out.append("     histogram:\n");
    if (below) out.append("        [-inf , %.3e[:  %.2f%%    (%lld)\n", t[0], percent(below), below);
    for (int i = 0; i <= n - 2; ++i)
        out.append("        [%.3e , %.3e[:  %.2f%%    (%lld)\n", t[i], t[i + 1], percent(bins[i + 1]),
                   static_cast<long long>(bins[i + 1]));
    if (above) out.append("        [%.3e , inf[:  %.2f%%    (%lld)\n", t[n - 1], percent(above), above);
}

quorvane_status mesh_statistics_accumulate(quorvane_mesh* mesh, statistics_adaptor value_adaptor,
                                           void* value_data, statistics_adaptor vertex_adaptor,
                                           void* vertex_data, int count, int values_per_element,
                                           int vertices_per_element, const char* name,
                                           int valid_mode, int with_sum, int n_thresholds,
                                           const double* thresholds) {
    if (!name) name = "";
    size_t histogram_size = 0;
    if (!histogram_buffer_size(name, n_thresholds, &histogram_size)) return QUORVANE_STATUS_NO_MEMORY;
    owned<char> histogram_text = allocate_array<char>(static_cast<int64_t>(histogram_size));
    owned<double> values = allocate_array<double>(values_per_element);
    if (!histogram_text || !values) return QUORVANE_STATUS_NO_MEMORY;

    constexpr double inf = std::numeric_limits<double>::infinity();
    // Starting at the opposite infinities lets the first ordinary value replace both. The
    // comparisons below are strict, so for the values 5, 3, 3 min_element stays 2. A NaN passes
    // neither comparison but still enters the sum and k.
    double min = inf;
    double max = -inf;
    int min_element = 0;
    int max_element = 0;
    double mean = 0.0;
    double variance = 0.0;
    double sum = 0.0;
    int64_t k = 0;  // all values of all items: beyond an int for big angle reports
    for (int e = 1; e <= count; ++e) {
        value_adaptor(mesh, e, values.get(), value_data);
        for (int j = 0; j < values_per_element; ++j) {
            const double x = values[j];
            sum = sum + x;
            if (x < min) {
                min = x;
                min_element = e;
            }
            if (x > max) {
                max = x;
                max_element = e;
            }
            ++k;
            const double kd = static_cast<double>(k);
            // Updates the population variance without keeping the values. For 2 and then 4, m = 1
            // * 2 / 2 + 4 / 2 = 3 and the variance becomes 1/2 * (0 + 1) + 1/2 = 1. The first
            // value leaves it at 0.
            if (k > 1) {
                if (variance < inf && mean < inf) {
                    const double m = ((kd - 1.0) * mean) / kd + x / kd;
                    variance = ((kd - 1.0) / kd) * (variance + (mean - m) * (mean - m)) +
                               (x - m) * (x - m) / kd;
                } else {
                    // A mean or variance that is plus infinity or NaN cannot be updated through
                    // differences, as infinity minus infinity is NaN, so both are pinned to
                    // infinity.
                    variance = inf;
                    mean = inf;
                }
            }
            // Has to come after the variance step, which needs the mean of the first k - 1 values.
            mean = ((kd - 1.0) * mean) / kd + x / kd;
        }
    }

    owned<int> vertices = allocate_array<int>(vertices_per_element);
    if (!vertices) return QUORVANE_STATUS_NO_MEMORY;

    quorvane_context* context = nullptr;
    quorvane_mesh_get_context(mesh, &context);
    const bool histogram_due = n_thresholds >= 1;
    // Values less than 1e-9 apart are reported as a single value at 100 percent. The check after
    // the summary then returns, so a report never carries both this line and a table of bins.
    const bool one_value = histogram_due && max - min < 1e-9;
    char line[kLineBufferSize];
    const long long sample_size = k;
    if (valid_mode) {
        send_line(context, line, "%s.min = %e\n", name, min);
        send_line(context, line, "%s.max = %e\n", name, max);
        send_line(context, line, "%s.avg = %e\n", name, mean);
        send_line(context, line, "%s.var = %e\n", name, variance);
        if (with_sum) send_line(context, line, "%s.sum = %e\n", name, sum);
        send_line(context, line, "%s.count = %lld\n", name, sample_size);
        send_line(context, line, "%s.min_achieved = %d\n", name, min_element);
        send_line(context, line, "%s.max_achieved = %d\n", name, max_element);
        if (one_value) {
            send_line(context, line, "%s.histogram.value = %.3e\n", name, min);
            send_line(context, line, "%s.histogram.percent = 100 %%\n", name);
        }
    } else {
        // The plain form is gathered in the same line array and goes out as one message, cut at
        // kLineBufferSize when the name is very long.
        text_buffer block(line, sizeof line);
        block.append("  %s:\n     min         : %.3e\n     max         : %.3e\n"
                     "     average     : %.3e\n     variance    : %.3e\n",
                     name, min, max, mean, variance);
        if (with_sum) block.append("     sum         : %.3e\n", sum);
        block.append("     sample size : %lld\n", sample_size);
        // Item 0 (no value below +inf or above -inf) is no item to ask about.
        if (min_element > 0) vertex_adaptor(mesh, min_element, vertices.get(), vertex_data);
        append_vertex_line(block, "min", min_element, vertices.get(), vertices_per_element);
        // Reuses the vertices buffer, so the min line has to be appended before this call.
        if (max_element > 0) vertex_adaptor(mesh, max_element, vertices.get(), vertex_data);
        append_vertex_line(block, "max", max_element, vertices.get(), vertices_per_element);
        if (one_value) block.append("     histogram : value = %.3e   :   100 %%\n", min);
        send(context, block.text());
    }

    if (!(histogram_due && max - min > 1e-9)) return QUORVANE_STATUS_OK;

    // The bins are counted while the values are read again, so no array of
    // every value is needed.
    owned<int64_t> bins = allocate_array<int64_t>(int64_t{n_thresholds} + 1);
    if (!bins) return QUORVANE_STATUS_NO_MEMORY;
    // The second pass starts from a zeroed buffer, as the first one did.
    std::memset(values.get(), 0, sizeof(double) * static_cast<size_t>(values_per_element));
    for (int e = 1; e <= count; ++e) {
        value_adaptor(mesh, e, values.get(), value_data);
        for (int j = 0; j < values_per_element; ++j)
            statistics_histogram_count(bins.get(), thresholds, n_thresholds, values[j]);
    }
    // The percents are taken over k. A NaN is part of k but of no bin, so with ascending
    // thresholds and NaN values they add up to less than 100.
    mesh_statistics_print_histogram(histogram_text.get(), histogram_size, valid_mode, name,
                                    bins.get(), k, thresholds, n_thresholds);
    // Both forms send the whole histogram as one message, unlike the machine summary, which goes
    // out line by line.
    send(context, histogram_text.get());
    return QUORVANE_STATUS_OK;
}

}  // namespace quorvane
