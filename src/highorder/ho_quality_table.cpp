/*
 * Rates all tetrahedra, pyramids, prisms and hexahedra of a mesh, stores each quality with a flag,
 * and prints how the values spread over eleven classes. The compute step clears the counters, then
 * runs the worker kind by kind, either directly or on the pool. Workers pass their counts through
 * per-thread rows in the context, which the print step adds up, so printing needs a finished
 * computation and the same worker count.
 */
#include "highorder/ho_quality_table.h"

#include <cmath>
#include <cstdio>

#include "highorder/ho_heap.h"
#include "highorder/ho_quality.h"

namespace {

constexpr int kClasses = 11;

}  // namespace

int32_t p1topk_quality_class(double q) {
    if (!(q > 0.0) || q > 1.0) return 0;  // NaN fails q > 0
    // The upper bound belongs to the class: 0.3 gives 3, and anything slightly above it gives 4.
    for (int32_t j = 1; j < 10; ++j)
        if (q <= j / 10.0) return j;
    return 10;
}

// Both ends of the range are included and elements count from 1. The kind comes from the context,
// so it must not change while workers run.
void p1topk_quality_worker(int begin, int end, int thread, void* argument) {
    auto* context = static_cast<p1topk_context*>(argument);
    hoelem_mesh* mesh = context->mesh;
    const hoelem_element_type kind = context->current_kind;
    const int32_t mode = context->boundary_layer_mode ? context->quality_mode : 0;
    double* quality = context->quality[context->quality_set][kind];
    int8_t* modes = mesh->element_quality_modes[kind];
    // Counted here and added once, away from the other threads' rows.
    uint64_t counts[kClasses] = {};
    for (int i = begin; i <= end; ++i) {
        const double q = hoelem_quality(context, kind, 2, mode, mesh->coordinates,
                                        hoelem_element_nodes(mesh, kind, i));
        ++counts[p1topk_quality_class(q)];
        quality[i] = q;
        // The flag is rewritten on each run: in the final check 0.5 gives 1 and 0.49 gives 0,
        // otherwise it is 0.
        modes[i] = context->final_check && (q >= 0.5 || std::isnan(q)) ? 1 : 0;
    }
    // Each thread adds to its own row, so no lock is needed, and adding lets one thread handle
    // several ranges.
    uint64_t* row = context->thread_counts[thread][kind - HOELEM_TETRAHEDRON];
    for (int j = 0; j < kClasses; ++j) row[j] += counts[j];
}

int32_t p1topk_compute_quality(p1topk_context* context, hoelem_mesh* mesh) {
    if (!context || !mesh || context->mesh != mesh) return 0;
    // Workers only add to these rows, so old counts must go first.
    for (auto& per_thread : context->thread_counts)
        for (auto& per_kind : per_thread)
            for (uint64_t& count : per_kind) count = 0;
    const int set = context->quality_set ? 1 : 0;
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind) {
        const int32_t count = mesh->count_by_kind[kind];
        if (count == 0) continue;
        if (!context->quality[set][kind]) {
            // One extra entry because index 0 is unused. An array already present is reused
            // without resizing.
            context->quality[set][kind] = ho_alloc_zeroed<double>(static_cast<int64_t>(count) + 1);
            if (!context->quality[set][kind]) return 0;
        }
        // Set before the worker starts, since the worker looks up its arrays by this kind.
        context->current_kind = kind;
        if (p1topk_worker_count(context) < 2 || count <= p1topk_serial_limit) {
            p1topk_quality_worker(1, count, 0, context);
        } else if (p1topk_launch_runs(context, context->kind_item_types[kind], count,
                                      p1topk_quality_worker) <= 0) {
            return 0;
        }
    }
    return 1;
}

void p1topk_print_quality_histogram(const p1topk_context* context, const hoelem_mesh* mesh) {
    const int32_t threads = p1topk_worker_count(context);
    long long total = 0;
    for (hoelem_element_type kind = HOELEM_TETRAHEDRON; kind <= HOELEM_HEXAHEDRON; ++kind)
        total += mesh->count_by_kind[kind];
    std::puts(p1topk_rule);
    std::puts("     Quality    |    Tet   |    Pyr   |    Pri   |    Hex   | Combined  ");
    std::puts(p1topk_rule);
    for (int j = 0; j < kClasses; ++j) {
        long long n[4] = {0, 0, 0, 0};
        for (int32_t t = 0; t < threads; ++t)
            for (int k = 0; k < 4; ++k) n[k] += static_cast<long long>(context->thread_counts[t][k][j]);
        const long long sum = n[0] + n[1] + n[2] + n[3];
        // Without volume elements every class holds 0 %.
        const long long percent = total > 0 ? sum * 100 / total : 0;
        // Row 0 is labelled -0.1 to 0.0 but also holds lower values, values above 1 and NaN.
        const float low = static_cast<float>(j - 1) / 10.0f, high = static_cast<float>(j) / 10.0f;
        std::printf("% .1f < Q <= %.1f | %8lld | %8lld | %8lld | %8lld |      %3lld%%  \n",
                    static_cast<double>(low), static_cast<double>(high), n[0], n[1], n[2], n[3],
                    percent);
    }
    std::puts(p1topk_rule);
    std::fflush(stdout);
}
