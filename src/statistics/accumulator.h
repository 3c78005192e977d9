// One statistics report: the values of items 1..count of one kind (elements
// or distinct edges) reduced to min, max (with the first item reaching each),
// mean, variance, optional sum, sample size and a histogram over thresholds,
// sent as code-0 messages through the mesh's context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/containers/hash_containers.h"
#include "quorvane/mesh.h"

namespace quorvane {

// Writes what belongs to item `index` (from 1) into `out`: doubles for a value
// adaptor, ints for a vertex adaptor. The accumulator ignores the status; out
// keeps what it held where nothing was written.
using statistics_adaptor = quorvane_status (*)(quorvane_mesh* mesh, int index, void* out,
                                               void* data);

using statistics_value_getter = quorvane_status (*)(quorvane_mesh* mesh, int index,
                                                    double* values);
using statistics_vertex_getter = quorvane_status (*)(quorvane_mesh* mesh, int index,
                                                     int* vertices);

// Data of statistics_getter_adaptor: exactly one of the two getters is set.
struct statistics_getter {
    statistics_value_getter values;
    statistics_vertex_getter vertices;
};

// Calls the getter of the statistics_getter that data points to with
// (mesh, index, out); returns its status.
quorvane_status statistics_getter_adaptor(quorvane_mesh* mesh, int index, void* out, void* data);
// data: the edge set. One double: the length of the entry's edge.
quorvane_status statistics_edge_length_adaptor(quorvane_mesh* mesh, int index, void* out,
                                               void* data);
// data: the edge set. Two ints: the entry's vertex numbers as first inserted.
quorvane_status statistics_edge_vertices_adaptor(quorvane_mesh* mesh, int index, void* out,
                                                 void* data);

// Bin counters of a histogram over n thresholds: bins[0] below t[0],
// bins[1..n-1] the inner bins [t[i-1], t[i]), bins[n] at or above t[n-1].
// Each value is tested against every inner bin on its own, so thresholds that
// are not ascending give empty or overlapping bins; NaN falls in no bin.
void statistics_histogram_count(int64_t* bins, const double* thresholds, int n, double x);

// Writes the histogram text of the counted bins (n + 1 counters, n >= 1) into
// buffer (at most buffer_size bytes, cut there); percents are over n_values.
void mesh_statistics_print_histogram(char* buffer, size_t buffer_size, int valid_mode,
                                     const char* name, const int64_t* bins, int64_t n_values,
                                     const double* thresholds, int n_thresholds);

// The report of items 1..count (count >= 1). n_thresholds < 1: no histogram
// and thresholds unread; otherwise thresholds holds n_thresholds values.
// 0; -5 when a buffer cannot be allocated (nothing sent when that happens
// before the report; the histogram missing when it happens after).
quorvane_status mesh_statistics_accumulate(quorvane_mesh* mesh, statistics_adaptor value_adaptor,
                                           void* value_data, statistics_adaptor vertex_adaptor,
                                           void* vertex_data, int count, int values_per_element,
                                           int vertices_per_element, const char* name,
                                           int valid_mode, int with_sum, int n_thresholds,
                                           const double* thresholds);

}  // namespace quorvane
