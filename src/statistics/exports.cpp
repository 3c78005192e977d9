// The exported statistics family, generated from its table: each export picks
// the report form and the thresholds, runs the measure's routine and maps its
// status to 0 or -1.
#include "quorvane/mesh_statistics.h"

#include "statistics/measures.h"
#include "statistics/statistics_driver.h"

namespace quorvane {
namespace {

// The type of the routine picks the overload: this one serves routines that accept thresholds. A
// zero n_thresholds with a null array passes the check, and the routine then applies its own
// defaults, if it has some.
quorvane_status run(statistics_routine routine, quorvane_mesh* mesh, const char* prefix,
                    int n_thresholds, const double* thresholds) {
    // Nothing reads a missing thresholds array: the call is refused first.
    if (n_thresholds > 0 && !thresholds) return QUORVANE_STATUS_ERROR;
    // Callers see two outcomes only: a QUORVANE_STATUS_NO_MEMORY from the routine comes out as
    // QUORVANE_STATUS_ERROR.
    return routine(mesh, prefix, n_thresholds, thresholds) == QUORVANE_STATUS_OK
               ? QUORVANE_STATUS_OK
               : QUORVANE_STATUS_ERROR;
}

// For routines without thresholds. The two unnamed parameters keep the argument list equal to that
// of the other overload, so the macros below can write one form of call for either routine type.
quorvane_status run(statistics_count_routine routine, quorvane_mesh* mesh, const char* prefix, int,
                    const double*) {
    return routine(mesh, prefix) == QUORVANE_STATUS_OK ? QUORVANE_STATUS_OK : QUORVANE_STATUS_ERROR;
}

}  // namespace
}  // namespace quorvane

using quorvane::run;

// The null prefix selects the human form and the zero count the default thresholds.
#define QUORVANE_STATISTICS_DEFINE_PLAIN_(name)                                                \
    extern "C" QUORVANE_API quorvane_status quorvane_mesh_compute_statistics_##name(           \
        quorvane_mesh* mesh) {                                                                 \
        return run(quorvane::mesh_statistics_##name, mesh, nullptr, 0, nullptr);              \
    }
// Adds the prefixed entry to the plain one; a null prefix passed here gives the plain report.
#define QUORVANE_STATISTICS_DEFINE_VALID_(name)                                                \
    QUORVANE_STATISTICS_DEFINE_PLAIN_(name)                                                    \
    extern "C" QUORVANE_API quorvane_status quorvane_mesh_compute_statistics_##name##_valid(   \
        quorvane_mesh* mesh, const char* prefix) {                                             \
        return run(quorvane::mesh_statistics_##name, mesh, prefix, 0, nullptr);               \
    }
// A row named triangle_angles would get four exports from this: the bare name, _valid,
// _with_custom_histogram and _with_custom_histogram_valid. The routine must accept thresholds,
// because the count overload would compile and drop them.
#define QUORVANE_STATISTICS_DEFINE_FULL_(name)                                                 \
    QUORVANE_STATISTICS_DEFINE_VALID_(name)                                                    \
    extern "C" QUORVANE_API quorvane_status                                                    \
        quorvane_mesh_compute_statistics_##name##_with_custom_histogram(                       \
            quorvane_mesh* mesh, int n_thresholds, const double* thresholds) {                 \
        return run(quorvane::mesh_statistics_##name, mesh, nullptr, n_thresholds, thresholds); \
    }                                                                                          \
    extern "C" QUORVANE_API quorvane_status                                                    \
        quorvane_mesh_compute_statistics_##name##_with_custom_histogram_valid(                 \
            quorvane_mesh* mesh, const char* prefix, int n_thresholds,                         \
            const double* thresholds) {                                                        \
        return run(quorvane::mesh_statistics_##name, mesh, prefix, n_thresholds, thresholds);  \
    }
// The second column is pasted into a macro name, so it must read PLAIN, VALID or FULL.
#define QUORVANE_STATISTICS_DEFINE_(name, variants) QUORVANE_STATISTICS_DEFINE_##variants##_(name)

QUORVANE_STATISTICS_FAMILY(QUORVANE_STATISTICS_DEFINE_)
