// The getter-based measure routines, generated from their descriptor table,
// and the face-validity counters.
#include "statistics/measures.h"

#include <cstdio>
#include <cstring>

#include "core/owned.h"
#include "quorvane/context.h"
#include "mesh/element_kinds.h"
#include "statistics/accumulator.h"

namespace quorvane {

namespace {

// The default lists ascend, and kLongRatioSet is kRatioSet extended by 1000 and 10000.
constexpr double kRatioSet[] = {1, 1.5, 2, 3, 4, 5, 10, 100};
constexpr double kLongRatioSet[] = {1, 1.5, 2, 3, 4, 5, 10, 100, 1000, 10000};
constexpr double kUnitSet[] = {0, 0.01, 0.1, 0.2, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1};
constexpr double kAngleSet[] = {0, 15, 30, 45, 60, 75, 90, 105, 120, 135, 150, 165, 180};
constexpr double kSkewSet[] = {0, 0.1, 0.25, 0.5, 0.75, 0.9, 1};

// A borrowed view: the arrays above have static storage, so values stays valid after defaults_of
// returns.
struct threshold_values {
    const double* values;
    int count;
};

// N is deduced from the array, so the count follows an edit of the list; kRatioSet gives 8.
template <size_t N>
constexpr threshold_values of(const double (&values)[N]) {
    return {values, static_cast<int>(N)};
}

constexpr threshold_values defaults_of(threshold_set set) {
    switch (set) {
        case threshold_set::ratio: return of(kRatioSet);
        case threshold_set::long_ratio: return of(kLongRatioSet);
        case threshold_set::unit: return of(kUnitSet);
        case threshold_set::angle: return of(kAngleSet);
        case threshold_set::skew: return of(kSkewSet);
        case threshold_set::none: break;
    }
    // Reached for threshold_set::none: the zero count makes run_measure pass the caller's
    // thresholds on as they are, even when there are none.
    return {nullptr, 0};
}

// One row of the measure table in the form run_measure reads. A statistics_getter has two slots,
// of which a row fills one: the first in value, the second in vertices.
struct measure_descriptor {
    const char* key;  // NULL: human form only
    const char* title;
    quorvane_status (*count)(quorvane_mesh*, int*);
    statistics_getter value;
    statistics_getter vertices;
    int values_per_element;
    int vertices_per_element;
    int with_sum;
    threshold_set defaults;
};

// Reads the element count, settles the name and the thresholds, then leaves the walk over the
// elements to mesh_statistics_accumulate. A failed count or an empty kind ends the call before
// anything is allocated.
quorvane_status run_measure(const measure_descriptor& d, quorvane_mesh* mesh, const char* prefix,
                            int n_thresholds, const double* thresholds) {
    int count = 0;
    const quorvane_status status = d.count(mesh, &count);
    if (status != QUORVANE_STATUS_OK) return status;
    if (count <= 0) return QUORVANE_STATUS_OK;
    // A prefix alone is not enough: hexahedron_planarity has a null key, so it reports under its
    // title in the human form even when a prefix is passed.
    const bool valid = prefix && d.key;
    char name[256];
    if (valid)
        std::snprintf(name, sizeof name, "VALID.%s.%s", prefix, d.key);
    else
        std::snprintf(name, sizeof name, "%s", d.title);
    // Declared outside the branch below because thresholds may point into it until the
    // accumulation returns.
    owned<double> copy;
    const threshold_values defaults = defaults_of(d.defaults);
    // Only a zero count brings in the defaults; with threshold_set::angle it raises n_thresholds
    // to 13.
    if (defaults.count > 0 && n_thresholds == 0) {
        copy = allocate_array<double>(defaults.count);
        if (!copy) return QUORVANE_STATUS_NO_MEMORY;
        std::memcpy(copy.get(), defaults.values, sizeof(double) * static_cast<size_t>(defaults.count));
        n_thresholds = defaults.count;
        thresholds = copy.get();
    }
    // The casts only drop const to fit the parameters. The descriptors are constexpr objects, so
    // nothing may write through these pointers.
    return mesh_statistics_accumulate(mesh, statistics_getter_adaptor, const_cast<statistics_getter*>(&d.value),
                                      statistics_getter_adaptor, const_cast<statistics_getter*>(&d.vertices),
                                      count, d.values_per_element, d.vertices_per_element, name, valid,
                                      d.with_sum, n_thresholds, thresholds);
}

// One face-validity line: the ratio of the elements that pass `test`.
template <int N>
quorvane_status face_validity(quorvane_mesh* mesh, const char* prefix,
                              quorvane_status (*count_getter)(quorvane_mesh*, int*),
                              quorvane_status (*vertices_getter)(quorvane_mesh*, int, int*),
                              bool (*test)(const double*), const char* machine_format,
                              const char* human_format) {
    int count = 0;
    count_getter(mesh, &count);
    if (count < 1) return QUORVANE_STATUS_OK;
    double points[3 * N] = {};
    int passing = 0;
    for (int e = 1; e <= count; ++e) {
        read_element_points(mesh, e, vertices_getter, N, points);
        if (test(points)) ++passing;
    }
    // The casts keep the fraction: 3 passing out of 4 gives 0.75, where integer division would
    // give 0.
    const double ratio = static_cast<double>(passing) / static_cast<double>(count);
    char line[256];
    // The machine format consumes the prefix and then the ratio, the human format the ratio alone.
    // Format strings passed in by the macro below must keep to that.
    if (prefix)
        std::snprintf(line, sizeof line, machine_format, prefix, ratio);
    else
        std::snprintf(line, sizeof line, human_format, ratio);
    quorvane_context* context = nullptr;
    quorvane_mesh_get_context(mesh, &context);
    // Without a context the line is dropped and the call still succeeds.
    if (context) quorvane_context_send_message(context, 0, line);
    return QUORVANE_STATUS_OK;
}

}  // namespace

// The descriptor is static because run_measure hands out addresses inside it. The single kind
// token selects the count getter, the vertex getter and the vertex count, which keeps the three in
// agreement.
#define QUORVANE_STATISTICS_DEFINE_MEASURE_(name, kind, key, title, getter, values, sum, defaults) \
    quorvane_status mesh_statistics_##name(quorvane_mesh* mesh, const char* prefix,                 \
                                           int n_thresholds, const double* thresholds) {            \
        static constexpr measure_descriptor descriptor = {                                          \
            key, title, quorvane_mesh_get_##kind##_count, {getter, nullptr},                        \
            {nullptr, quorvane_mesh_get_##kind##_vertices}, values,                                 \
            element_vertex_count(element_kind::kind), sum, threshold_set::defaults};                \
        return run_measure(descriptor, mesh, prefix, n_thresholds, thresholds);                     \
    }
QUORVANE_STATISTICS_MEASURES(QUORVANE_STATISTICS_DEFINE_MEASURE_)
#undef QUORVANE_STATISTICS_DEFINE_MEASURE_

#define QUORVANE_STATISTICS_DEFINE_FACE_ROUTINE_(kind, ratio)                                           \
    quorvane_status mesh_statistics_##kind##_face_element_validity(quorvane_mesh* mesh, const char* prefix) { \
        return face_validity<element_vertex_count(element_kind::kind)>(                                   \
            mesh, prefix, quorvane_mesh_get_##kind##_count, quorvane_mesh_get_##kind##_vertices,          \
            kind##_faces_valid, "VALID.%s." #kind ".face_element_validity.ratio =" ratio " \n ",           \
            #kind " face_element_validity ratio =" ratio " \n ");                                         \
    }
QUORVANE_STATISTICS_FACE_ROUTINES(QUORVANE_STATISTICS_DEFINE_FACE_ROUTINE_)
#undef QUORVANE_STATISTICS_DEFINE_FACE_ROUTINE_

}  // namespace quorvane
