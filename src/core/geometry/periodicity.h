// Multiple periodicity records (two id lists related by a transformation of
// space) and the affine transformation the library fits to point pairs.
// Shared by the cad (faces and edges) and the mesh (faces).
#pragma once

#include "quorvane/types.h"

struct multiple_periodicity_record {
    int* ids1;  // private copy of the first id list
    int count1;
    int* ids2;  // private copy of the second id list
    int count2;
    void* transformation_data;  // caller's user data, or a periodicity_transformation
    quorvane_periodicity_transformation_function_t transformation_function;  // NULL when none
    int owned;  // 1: transformation_data is a periodicity_transformation released with the record
};

// An owner's growable array of records, stored by value.
struct periodicity_record_array {
    int count;
    int capacity;
    multiple_periodicity_record* records;
};

// y = M (x - q) + t, M stored row by row. Allocated zero-filled.
struct periodicity_transformation {
    double M[9];
    double q[3];
    double t[3];
};

// Records grow by this many at a time.
constexpr int kPeriodicityRecordGrowth = 7;

// Appends a record holding copies of both lists, with no transformation, and
// raises *generic_buffer_size to the byte size of the longer list. NULL when
// memory runs out or a count is negative; the array is then unchanged.
multiple_periodicity_record* periodicity_record_append(periodicity_record_array* array,
                                                       int* generic_buffer_size, const int* ids1,
                                                       int count1, const int* ids2, int count2);

// Fits the transformation mapping the source points onto the target points
// (three doubles per point) and stores it in the record as owned data.
// 0 when the record has a function afterwards; -1 when the points are
// refused; -5 when memory runs out.
quorvane_status periodicity_transformation_from_points(multiple_periodicity_record* record,
                                                       const double* src, int n_src,
                                                       const double* dst, int n_dst);

// The library's transformation function; data is a periodicity_transformation.
// x and y must be distinct arrays.
int periodicity_transformation_apply(const double x[3], double y[3], void* data);

// Solves A x = b (A row by row); returns det(A), or 0.0 with x not written
// when the determinant or a pivot is 0.
double solve3x3(const double A[9], const double b[3], double x[3]);

// The owner operations shared by the mesh and the cad. Adding: appends a
// record and stores the caller's function and data (not owned); -1 for a NULL
// list or a negative count, -5 out of memory.
quorvane_status periodicity_record_add_with_function(
    periodicity_record_array* array, int* generic_buffer_size, const int* ids1, int count1,
    const int* ids2, int count2, quorvane_periodicity_transformation_function_t function,
    void* user_data);
// Appends a record, then fits its transformation to the point pairs: the fit's
// status (a refused fit leaves the record appended without function); -1
// without appending for a NULL list or point array or a negative count.
quorvane_status periodicity_record_add_by_points(periodicity_record_array* array,
                                                 int* generic_buffer_size, const int* ids1,
                                                 int count1, const int* ids2, int count2,
                                                 const double* src, int n_src, const double* dst,
                                                 int n_dst);
// Record i (from 1): both counts, the lists copied into the caller's arrays
// *ids1 and *ids2, the function and its data; -1 for i outside 1..count, a
// NULL output or a NULL caller array.
quorvane_status periodicity_record_get(const periodicity_record_array* array, int i, int** ids1,
                                       int* count1, int** ids2, int* count2,
                                       quorvane_periodicity_transformation_function_t* function,
                                       void** user_data);

// Fills dst with copies of src's records: own id lists, an own copy of an
// owned transformation, and the caller's function and data shared. 0, or -5
// with dst left empty. dst must be empty on entry.
quorvane_status periodicity_record_array_copy(periodicity_record_array* dst,
                                              const periodicity_record_array* src);

// Releases every record's lists and owned transformation, then the array;
// leaves the array empty.
void periodicity_record_array_release(periodicity_record_array* array);
