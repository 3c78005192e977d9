/* Periodicity statements of a cad: pairs of face, edge and point ids that are
 * images of one another, and sets of face or edge ids that are the image of
 * another set under a transformation of space. Statements only accumulate and
 * live as long as the cad. Entries are numbered from 1; every operation
 * returns -1 for a NULL cad or output. */
#ifndef QUORVANE_CAD_PERIODICITY_H
#define QUORVANE_CAD_PERIODICITY_H

#include "quorvane/cad.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares faces face1 and face2 periodic (each stored under the other); 0
 * and nothing stored for equal ids or a 0 id; -1 when memory runs out. */
QUORVANE_API quorvane_status quorvane_cad_add_face_periodicity(quorvane_cad* cad, int face1,
                                                               int face2);
/* Declares edge1 on face1 periodic with edge2 on face2; nothing for a 0 edge
 * or the same edge on the same face; faces are stored as 0 unless both are
 * non-zero; -1 when memory runs out. */
QUORVANE_API quorvane_status quorvane_cad_add_edge_periodicity(quorvane_cad* cad, int face1,
                                                               int edge1, int face2, int edge2,
                                                               int orientation);
/* Declares point1 on face1 periodic with point2 on face2 (the edge rules). */
QUORVANE_API quorvane_status quorvane_cad_add_point_periodicity(quorvane_cad* cad, int face1,
                                                                int point1, int face2,
                                                                int point2);
/* Number of faces declared periodic with the face (0 for an unknown id). */
QUORVANE_API quorvane_status quorvane_cad_get_face_id_periodicity_count(quorvane_cad* cad,
                                                                        int face_id, int* count);
/* The k-th such face; 0 written and -1 when there is none. */
QUORVANE_API quorvane_status quorvane_cad_get_face_id_periodicity(quorvane_cad* cad, int face_id,
                                                                  int k, int* other_face);
/* Number of entries stored under the edge id (0 for an unknown id). */
QUORVANE_API quorvane_status quorvane_cad_get_edge_id_periodicity_count(quorvane_cad* cad,
                                                                        int edge_id, int* count);
/* The k-th entry; without one, 0 is written to other_edge and orientation
 * and -1 returned. */
QUORVANE_API quorvane_status quorvane_cad_get_edge_id_periodicity(quorvane_cad* cad, int edge_id,
                                                                  int k, int* own_face,
                                                                  int* other_face,
                                                                  int* other_edge,
                                                                  int* orientation);
/* Number of entries stored under the point id (0 for an unknown id). */
QUORVANE_API quorvane_status quorvane_cad_get_point_id_periodicity_count(quorvane_cad* cad,
                                                                         int point_id,
                                                                         int* count);
/* The k-th entry; without one, 0 is written to other_point and -1 returned. */
QUORVANE_API quorvane_status quorvane_cad_get_point_id_periodicity(quorvane_cad* cad,
                                                                   int point_id, int k,
                                                                   int* own_face,
                                                                   int* other_face,
                                                                   int* other_point);

/* Faces ids2 are the image of faces ids1 under the caller's function (the
 * lists are copied, the user data stays the caller's); -5 out of memory. */
QUORVANE_API quorvane_status
quorvane_cad_add_face_multiple_periodicity_with_transformation_function(
    quorvane_cad* cad, const int* ids1, int count1, const int* ids2, int count2,
    quorvane_periodicity_transformation_function_t function, void* user_data);
/* The same for edges. */
QUORVANE_API quorvane_status
quorvane_cad_add_edge_multiple_periodicity_with_transformation_function(
    quorvane_cad* cad, const int* ids1, int count1, const int* ids2, int count2,
    quorvane_periodicity_transformation_function_t function, void* user_data);
/* Faces ids2 are the image of faces ids1 under the transformation the
 * library fits to the point pairs (3 doubles per point; owned by the cad):
 * 0 fitted, -1 points refused (the record stays, without function), -5 out
 * of memory; -1 without appending for a NULL list or point array. */
QUORVANE_API quorvane_status
quorvane_cad_add_face_multiple_periodicity_with_transformation_function_by_points(
    quorvane_cad* cad, const int* ids1, int count1, const int* ids2, int count2,
    const double* source_points, int source_count, const double* target_points,
    int target_count);
/* The same for edges. */
QUORVANE_API quorvane_status
quorvane_cad_add_edge_multiple_periodicity_with_transformation_function_by_points(
    quorvane_cad* cad, const int* ids1, int count1, const int* ids2, int count2,
    const double* source_points, int source_count, const double* target_points,
    int target_count);
/* Number of face multiple periodicity records. */
QUORVANE_API quorvane_status quorvane_cad_get_face_multiple_periodicity_count(quorvane_cad* cad,
                                                                              int* count);
/* Number of edge multiple periodicity records. */
QUORVANE_API quorvane_status quorvane_cad_get_edge_multiple_periodicity_count(quorvane_cad* cad,
                                                                              int* count);
/* Face record i: both lists copied into the caller's arrays *ids1 and *ids2
 * (a generic buffer of the cad holds either), the counts, the function (NULL
 * when none) and its user data (a fitted transformation stays the cad's). */
QUORVANE_API quorvane_status quorvane_cad_get_face_multiple_periodicity(
    quorvane_cad* cad, int i, int** ids1, int* count1, int** ids2, int* count2,
    quorvane_periodicity_transformation_function_t* function, void** user_data);
/* Edge record i, as the face form. */
QUORVANE_API quorvane_status quorvane_cad_get_edge_multiple_periodicity(
    quorvane_cad* cad, int i, int** ids1, int* count1, int** ids2, int* count2,
    quorvane_periodicity_transformation_function_t* function, void** user_data);

#ifdef __cplusplus
}
#endif

#endif
