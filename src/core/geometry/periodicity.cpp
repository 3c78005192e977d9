// Periodicity records and the transformation fitted to point pairs.
#include "core/geometry/periodicity.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/geometry/det3.h"
#include "quorvane_stubs.h"

namespace {

// The caller owns the copy and takes null for out of memory. With count 0 nothing is read from
// ids.
int* copy_ids(const int* ids, int count) {
    int* copy = static_cast<int*>(quorvane_calloc(static_cast<uint64_t>(count), sizeof(int)));
    if (copy && count > 0) std::memcpy(copy, ids, static_cast<size_t>(count) * sizeof(int));
    return copy;
}

// Frees the transformation only when the record owns it; data supplied by a caller with its own
// function is just forgotten. The counts are not reset.
void release_record(multiple_periodicity_record* record) {
    quorvane_free(record->ids1);
    quorvane_free(record->ids2);
    if (record->owned) quorvane_free(record->transformation_data);
    record->ids1 = nullptr;
    record->ids2 = nullptr;
    record->transformation_data = nullptr;
    record->transformation_function = nullptr;
    record->owned = 0;
}

struct vec3 {
    double x, y, z;
};

// Points are packed three doubles each, so point 2 reads p[6], p[7] and p[8].
vec3 point(const double* p, int i) { return {p[3 * i], p[3 * i + 1], p[3 * i + 2]}; }
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 scaled(vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(vec3 a) { return std::sqrt(dot(a, a)); }
vec3 cross(vec3 a, vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Lengths of a source edge and its image must agree to 8% of the larger one.
bool lengths_disagree(double source, double target) {
    // Measuring against the larger length makes the test symmetric. Lengths 1.00 and 0.93 agree,
    // since 0.07 is within 0.08; 1.00 and 0.90 do not. Two zero lengths would also agree, so
    // callers reject zero edges first.
    const double larger = source > target ? source : target;
    return std::fabs(source - target) > 0.08 * larger;
}

// The 3x3 matrix whose columns are a, b, c, row by row.
void columns(vec3 a, vec3 b, vec3 c, double m[9]) {
    // With row-by-row storage, vector a ends up in m[0], m[3] and m[6].
    const double values[9] = {a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z};
    std::memcpy(m, values, sizeof values);
}

// The transformation is y = M(x - q) + t. Taking q from the first source point and t from its
// image makes the first pair match whatever M is.
void set_translation(periodicity_transformation* tr, vec3 s0, vec3 d0) {
    tr->q[0] = s0.x;
    tr->q[1] = s0.y;
    tr->q[2] = s0.z;
    tr->t[0] = d0.x;
    tr->t[1] = d0.y;
    tr->t[2] = d0.z;
}

// M = D S^-1 from the source frame S and target frame D; false when S is
// singular.
bool frame_map(const double S[9], const double D[9], double M[9]) {
    // Column k of the inverse is the solution of S times x = unit vector k, so three solves build
    // it.
    double inverse[9];
    for (int k = 0; k < 3; ++k) {
        double unit[3] = {0.0, 0.0, 0.0};
        unit[k] = 1.0;
        double column[3];
        // solve3x3 returns the determinant and uses 0 for failure, in which case column was never
        // written.
        if (solve3x3(S, unit, column) == 0.0) return false;
        for (int r = 0; r < 3; ++r) inverse[3 * r + k] = column[r];
    }
    // M sends each column of S to the same column of D, which is how source edges are carried to
    // their images.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            M[3 * r + c] = D[3 * r] * inverse[c] + D[3 * r + 1] * inverse[3 + c] +
                           D[3 * r + 2] * inverse[6 + c];
    return true;
}

// Frames for three pairs: two edges from the first point and their normal.
bool three_pair_frames(const double* src, const double* dst, double S[9], double D[9]) {
    const vec3 s0 = point(src, 0), d0 = point(dst, 0);
    // Edges are taken relative to the first point, so the shift between the two sets drops out and
    // M holds the linear part alone.
    vec3 a = point(src, 1) - s0, b = point(src, 2) - s0;
    vec3 a2 = point(dst, 1) - d0, b2 = point(dst, 2) - d0;
    const double la = length(a), lb = length(b), la2 = length(a2), lb2 = length(b2);
    // Coincident points give a zero edge, which could not be normalised below.
    if (la == 0.0 || lb == 0.0 || la2 == 0.0 || lb2 == 0.0) return false;
    if (lengths_disagree(la, la2) || lengths_disagree(lb, lb2)) return false;
    // Normalising after the length test drops the remaining size difference: a source edge of 100
    // whose image measures 104 is still mapped to length 100.
    a = scaled(a, 1.0 / la);
    b = scaled(b, 1.0 / lb);
    a2 = scaled(a2, 1.0 / la2);
    b2 = scaled(b2, 1.0 / lb2);
    // For unit edges the dot product is the cosine of their angle. Above 0.99, about 8 degrees
    // from parallel, the normal would be poorly defined. The angles must also be alike: cosines of
    // 0.5 and 0.75 differ by 0.25 and are refused.
    const double cs = std::fabs(dot(a, b)), cs2 = std::fabs(dot(a2, b2));
    if (cs > 0.99 || cs2 > 0.99 || std::fabs(cs - cs2) > 0.2) return false;
    vec3 n = cross(a, b), n2 = cross(a2, b2);
    // The cross product's length is the sine of the angle, at least about 0.14 after the test
    // above, so this division cannot hit zero.
    n = scaled(n, 1.0 / length(n));
    n2 = scaled(n2, 1.0 / length(n2));
    // Both normals come from the same edge order, so both frames have the same handedness and the
    // fitted M is not a reflection.
    columns(a, b, n, S);
    columns(a2, b2, n2, D);
    return true;
}

// Frames for four pairs: three edges from the first point.
bool four_pair_frames(const double* src, const double* dst, double S[9], double D[9]) {
    // The third edge takes the place of the computed normal, so the four points of each set must
    // not lie in one plane.
    const vec3 s0 = point(src, 0), d0 = point(dst, 0);
    vec3 e[3], e2[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = point(src, i + 1) - s0;
        e2[i] = point(dst, i + 1) - d0;
        const double l = length(e[i]), l2 = length(e2[i]);
        // The zero test comes first because both edges are divided by their lengths just below.
        if (l == 0.0 || l2 == 0.0 || lengths_disagree(l, l2)) return false;
        e[i] = scaled(e[i], 1.0 / l);
        e2[i] = scaled(e2[i], 1.0 / l2);
    }
    // Edges are passed as rows while the frames hold them as columns; transposing does not change
    // a determinant. For unit edges its size runs from 0, coplanar, to 1, mutually perpendicular.
    const double det = std::fabs(det3(e[0].x, e[0].y, e[0].z, e[1].x, e[1].y, e[1].z, e[2].x,
                                      e[2].y, e[2].z));
    const double det2 = std::fabs(det3(e2[0].x, e2[0].y, e2[0].z, e2[1].x, e2[1].y, e2[1].z,
                                       e2[2].x, e2[2].y, e2[2].z));
    // Below 0.02 the edges are nearly coplanar and the inverse would amplify errors. Signs were
    // dropped, so determinants 0.5 and -0.5 pass and give an M that mirrors.
    if (det < 0.02 || det2 < 0.02 || std::fabs(det - det2) > 0.2) return false;
    columns(e[0], e[1], e[2], S);
    columns(e2[0], e2[1], e2[2], D);
    return true;
}

}  // namespace

// The returned pointer goes into the array's storage and is good until a later append grows it or
// the array is released.
multiple_periodicity_record* periodicity_record_append(periodicity_record_array* array,
                                                       int* generic_buffer_size, const int* ids1,
                                                       int count1, const int* ids2, int count2) {
    if (!array || count1 < 0 || count2 < 0) return nullptr;
    if (array->count >= array->capacity) {
        // Tested before adding, since the sum itself could overflow an int.
        if (array->capacity > INT_MAX - kPeriodicityRecordGrowth) return nullptr;
        const int capacity = array->capacity + kPeriodicityRecordGrowth;
        void* grown = quorvane_realloc(
            array->records, static_cast<uint64_t>(capacity) * sizeof(multiple_periodicity_record));
        if (!grown) return nullptr;
        // Stored at once because the old block may have moved. The larger capacity is kept even if
        // copying the ids fails below.
        array->records = static_cast<multiple_periodicity_record*>(grown);
        array->capacity = capacity;
    }
    // The slot lies just past the counted records. It is counted only once both id lists are
    // copied, so a failure leaves the existing records as they were.
    multiple_periodicity_record* record = &array->records[array->count];
    *record = multiple_periodicity_record{};
    record->ids1 = copy_ids(ids1, count1);
    record->ids2 = copy_ids(ids2, count2);
    if (!record->ids1 || !record->ids2) {
        release_record(record);
        return nullptr;
    }
    record->count1 = count1;
    record->count2 = count2;
    ++array->count;
    if (generic_buffer_size) {
        // The shared size is four times the longest id list so far: lists of 10 and 25 ask for
        // 100. It is only ever raised, and the 64-bit product is clamped so that it fits an int.
        const int64_t longer = count1 > count2 ? count1 : count2;
        const int64_t bytes = 4 * longer;
        const int clamped = bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
        if (clamped > *generic_buffer_size) *generic_buffer_size = clamped;
    }
    return record;
}

// Fits M to the first pairs: one pair gives a shift, two must share the same shift, three or more
// give a linear map as well. When a fit is refused after the allocation, the record keeps an
// identity transformation and a null function, so a null function marks it as unfitted.
quorvane_status periodicity_transformation_from_points(multiple_periodicity_record* record,
                                                       const double* src, int n_src,
                                                       const double* dst, int n_dst) {
    if (!record || n_src != n_dst) return QUORVANE_STATUS_ERROR;
    // A record fitted again reuses its own transformation instead of leaking it.
    periodicity_transformation* tr =
        record->owned ? static_cast<periodicity_transformation*>(record->transformation_data)
                      : static_cast<periodicity_transformation*>(
                            quorvane_calloc(1, sizeof(periodicity_transformation)));
    if (!tr) return QUORVANE_STATUS_NO_MEMORY;
    *tr = periodicity_transformation{};
    // The identity is set before the input checks. It is also the final M for one or two pairs.
    tr->M[0] = tr->M[4] = tr->M[8] = 1.0;
    record->transformation_data = tr;
    record->transformation_function = nullptr;
    record->owned = 1;

    const int n = n_src;
    if (n < 1 || !src || !dst) return QUORVANE_STATUS_ERROR;
    // NaN slips through every tolerance test; such points fit nothing.
    const int used = n < 4 ? n : 4;
    // Pairs past the fourth are not read: ten pairs still mean 12 coordinates checked on each
    // side.
    for (int i = 0; i < 3 * used; ++i)
        if (!std::isfinite(src[i]) || !std::isfinite(dst[i])) return QUORVANE_STATUS_ERROR;
    const vec3 s0 = point(src, 0), d0 = point(dst, 0);
    if (n == 2) {
        const vec3 shift1 = point(dst, 1) - point(src, 1);
        // Both shifts must agree to 0.1% of the second. Shifts of 10 and 10.005 along one axis
        // differ by 0.005, within the limit of about 0.01. If the second shift is zero, the first
        // must be zero too.
        if (length((d0 - s0) - shift1) > 0.001 * length(shift1)) return QUORVANE_STATUS_ERROR;
    } else if (n >= 3) {
        // M is built locally and copied on success, so a refused frame leaves the identity in the
        // record.
        double S[9], D[9], M[9];
        const bool framed = n == 3 ? three_pair_frames(src, dst, S, D)
                                   : four_pair_frames(src, dst, S, D);
        if (!framed || !frame_map(S, D, M)) return QUORVANE_STATUS_ERROR;
        std::memcpy(tr->M, M, sizeof M);
    }
    set_translation(tr, s0, d0);
    // Set last, when the data it will be called with is complete.
    record->transformation_function = periodicity_transformation_apply;
    return QUORVANE_STATUS_OK;
}

// With M the identity, q = (1, 0, 0) and t = (5, 0, 0), the point (2, 0, 0) goes to (6, 0, 0). x
// and y must be separate arrays: y[0] is written before x[0] is read for the next row.
int periodicity_transformation_apply(const double x[3], double y[3], void* data) {
    const periodicity_transformation* tr = static_cast<const periodicity_transformation*>(data);
    for (int r = 0; r < 3; ++r) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) sum += tr->M[3 * r + k] * (x[k] - tr->q[k]);
        y[r] = sum + tr->t[r];
    }
    return 0;
}

// Gaussian elimination with row pivoting. Returns the determinant, or 0 on failure with x
// untouched. A diagonal of 2, 2, 2 with b = (2, 4, 6) returns 8 and gives x = (1, 2, 3).
double solve3x3(const double A[9], const double b[3], double x[3]) {
    const double det = det3(A[0], A[1], A[2], A[3], A[4], A[5], A[6], A[7], A[8]);
    if (det == 0.0) return 0.0;
    // Elimination works on copies, so A and b keep their values. x is written at the very end and
    // may be the same array as b.
    double a[3][3], r[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) a[i][j] = A[3 * i + j];
        r[i] = b[i];
    }
    // Subtracts a multiple of the pivot row so that the given column vanishes below it. Entries
    // left of that column are not updated, because they are not read again.
    auto eliminate = [&](int pivot, int row, int column) {
        if (a[row][column] == 0.0) return;
        const double factor = a[row][column] / a[pivot][column];
        for (int j = column; j < 3; ++j) a[row][j] -= factor * a[pivot][j];
        r[row] -= factor * r[pivot];
    };
    // Rows are never swapped; p0, p1 and p2 record the order instead. Choosing the largest entry
    // keeps the factors at most 1 in size, which limits rounding growth.
    int p0 = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(a[i][0]) > std::fabs(a[p0][0])) p0 = i;
    if (a[p0][0] == 0.0) return 0.0;
    // The remaining two rows, wrapping round: p0 = 2 gives o1 = 0 and o2 = 1.
    const int o1 = (p0 + 1) % 3, o2 = (p0 + 2) % 3;
    eliminate(p0, o1, 0);
    eliminate(p0, o2, 0);
    const int p1 = std::fabs(a[o2][1]) > std::fabs(a[o1][1]) ? o2 : o1;
    const int p2 = p1 == o1 ? o2 : o1;
    if (a[p1][1] == 0.0) return 0.0;
    eliminate(p1, p2, 1);
    // Rounding can leave the last pivot at zero although det is not; that
    // would divide by zero.
    if (a[p2][2] == 0.0) return 0.0;
    // Back substitution, last pivot first. Columns were not exchanged, so the results are already
    // in the order of x.
    const double x2 = r[p2] / a[p2][2];
    const double x1 = (r[p1] - a[p1][2] * x2) / a[p1][1];
    const double x0 = (r[p0] - a[p0][1] * x1 - a[p0][2] * x2) / a[p0][0];
    x[0] = x0;
    x[1] = x1;
    x[2] = x2;
    return det;
}

// dst is overwritten without being released, so it must not hold records. On failure it is left
// empty.
quorvane_status periodicity_record_array_copy(periodicity_record_array* dst,
                                              const periodicity_record_array* src) {
    *dst = periodicity_record_array{};
    if (src->capacity <= 0) return QUORVANE_STATUS_OK;
    dst->records = static_cast<multiple_periodicity_record*>(
        quorvane_calloc(static_cast<uint64_t>(src->capacity), sizeof(multiple_periodicity_record)));
    if (!dst->records) return QUORVANE_STATUS_NO_MEMORY;
    dst->capacity = src->capacity;
    // The zeroed slots have null pointers and owned 0, so release can handle a record that is only
    // partly filled.
    for (int i = 0; i < src->count; ++i) {
        const multiple_periodicity_record& from = src->records[i];
        multiple_periodicity_record& to = dst->records[i];
        // Counted first so a failure part-way releases this record too.
        dst->count = i + 1;
        to.ids1 = copy_ids(from.ids1, from.count1);
        to.ids2 = copy_ids(from.ids2, from.count2);
        if (!to.ids1 || !to.ids2) {
            periodicity_record_array_release(dst);
            return QUORVANE_STATUS_NO_MEMORY;
        }
        to.count1 = from.count1;
        to.count2 = from.count2;
        to.transformation_function = from.transformation_function;
        // Caller-supplied data stays shared between both arrays and must outlive them; only an
        // owned transformation is replaced below.
        to.transformation_data = from.transformation_data;
        // A fitted transformation belongs to its record: the copy gets its
        // own, so it stays valid after the source is gone.
        if (from.owned && from.transformation_data) {
            void* own = quorvane_malloc(sizeof(periodicity_transformation));
            if (!own) {
                // owned is still 0 here, so the release cannot free the transformation that
                // belongs to the source.
                to.transformation_data = nullptr;
                periodicity_record_array_release(dst);
                return QUORVANE_STATUS_NO_MEMORY;
            }
            std::memcpy(own, from.transformation_data, sizeof(periodicity_transformation));
            to.transformation_data = own;
            to.owned = 1;
        }
    }
    return QUORVANE_STATUS_OK;
}

// Visits the counted records only, then clears the struct, so the array can be filled again
// afterwards.
void periodicity_record_array_release(periodicity_record_array* array) {
    if (!array) return;
    for (int i = 0; i < array->count; ++i) release_record(&array->records[i]);
    quorvane_free(array->records);
    *array = periodicity_record_array{};
}

quorvane_status periodicity_record_add_with_function(
    periodicity_record_array* array, int* generic_buffer_size, const int* ids1, int count1,
    const int* ids2, int count2, quorvane_periodicity_transformation_function_t function,
    void* user_data) {
    if (!ids1 || !ids2 || count1 < 0 || count2 < 0) return QUORVANE_STATUS_ERROR;
    multiple_periodicity_record* record =
        periodicity_record_append(array, generic_buffer_size, ids1, count1, ids2, count2);
    if (!record) return QUORVANE_STATUS_NO_MEMORY;
    // The record is left with owned 0: user_data is never freed here, and the caller must keep it
    // alive as long as the record may use it.
    record->transformation_function = function;
    record->transformation_data = user_data;
    return QUORVANE_STATUS_OK;
}

quorvane_status periodicity_record_add_by_points(periodicity_record_array* array,
                                                 int* generic_buffer_size, const int* ids1,
                                                 int count1, const int* ids2, int count2,
                                                 const double* src, int n_src, const double* dst,
                                                 int n_dst) {
    if (!ids1 || !ids2 || !src || !dst || count1 < 0 || count2 < 0) return QUORVANE_STATUS_ERROR;
    multiple_periodicity_record* record =
        periodicity_record_append(array, generic_buffer_size, ids1, count1, ids2, count2);
    if (!record) return QUORVANE_STATUS_NO_MEMORY;
    // The record has already been appended, so a refused fit returns an error while the record
    // stays counted, with its ids and a null function.
    return periodicity_transformation_from_points(record, src, n_src, dst, n_dst);
}

// Records are numbered from 1, so i = 1 reads records[0]. array itself must not be null.
quorvane_status periodicity_record_get(const periodicity_record_array* array, int i, int** ids1,
                                       int* count1, int** ids2, int* count2,
                                       quorvane_periodicity_transformation_function_t* function,
                                       void** user_data) {
    if (!ids1 || !count1 || !ids2 || !count2 || !function || !user_data)
        return QUORVANE_STATUS_ERROR;
    if (i < 1 || i > array->count) return QUORVANE_STATUS_ERROR;
    // The lists are copied into the caller's arrays, which must exist.
    if (!*ids1 || !*ids2) return QUORVANE_STATUS_ERROR;
    // The caller's arrays must have room for count1 and count2 ints, as no size is passed in. The
    // transformation data is handed out as the record's own pointer, not a copy, so an owned one
    // ends with the record.
    const multiple_periodicity_record& record = array->records[i - 1];
    *count1 = record.count1;
    *count2 = record.count2;
    if (record.count1 > 0)
        std::memcpy(*ids1, record.ids1, static_cast<size_t>(record.count1) * sizeof(int));
    if (record.count2 > 0)
        std::memcpy(*ids2, record.ids2, static_cast<size_t>(record.count2) * sizeof(int));
    *function = record.transformation_function;
    *user_data = record.transformation_data;
    return QUORVANE_STATUS_OK;
}
