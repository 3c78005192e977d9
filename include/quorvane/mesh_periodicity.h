/* Mesh tag systems, face periodicity, signature, generic buffers and required discretizations. */
#ifndef QUORVANE_MESH_PERIODICITY_H
#define QUORVANE_MESH_PERIODICITY_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Tag system. The mesh owns the tag system set on it. */
QUORVANE_API quorvane_status quorvane_mesh_get_tag_system(quorvane_mesh* mesh,
                                                          quorvane_tag_system** tag_system);
/* A tag system set before is not deleted: it stays the caller's. */
QUORVANE_API quorvane_status quorvane_mesh_set_tag_system(quorvane_mesh* mesh,
                                                          quorvane_tag_system* tag_system);
/* Deletes the mesh's tag system; the mesh then has none. */
QUORVANE_API quorvane_status quorvane_mesh_clear_tag_system(quorvane_mesh* mesh);
/* -5 when the source has a tag system and the clone cannot be made. */
QUORVANE_API quorvane_status quorvane_mesh_clone_tag_system(quorvane_mesh* source,
                                                            quorvane_mesh* target);
/* Without a tag system a tag is its own definition. */
QUORVANE_API quorvane_status quorvane_mesh_get_composite_tag_definition(quorvane_mesh* mesh,
                                                                        int tag, int* count,
                                                                        int* base_tags);
/* Every composite tag of the mesh's tag system into tags (a generic buffer
 * is large enough), their number into *count; none without a tag system. */
QUORVANE_API quorvane_status quorvane_mesh_get_composite_tag_list(quorvane_mesh* mesh,
                                                                  int* count, int* tags);
/* Adds every element and subdomain tag of the mesh as a base tag. */
QUORVANE_API quorvane_status quorvane_mesh_create_tag_system_from_existing_tags(
    quorvane_mesh* mesh);

/* Face multiple periodicity: faces2 is the image of faces1. */
QUORVANE_API quorvane_status quorvane_mesh_add_face_multiple_periodicity_with_transformation_function(
    quorvane_mesh* mesh, int* faces1, int n_faces1, int* faces2, int n_faces2,
    quorvane_periodicity_transformation_function_t function, void* user_data);
/* Fits the transformation to point pairs (3 doubles per point); the record
 * is appended even when the points are refused. */
QUORVANE_API quorvane_status
quorvane_mesh_add_face_multiple_periodicity_with_transformation_function_by_points(
    quorvane_mesh* mesh, int* faces1, int n_faces1, int* faces2, int n_faces2, double* points1,
    int n_points1, double* points2, int n_points2);
/* Writes the number of face periodicity records. */
QUORVANE_API quorvane_status quorvane_mesh_get_face_multiple_periodicity_count(quorvane_mesh* mesh,
                                                                               int* count);
/* Record i (from 1): the face lists are copied into the arrays *faces1 and
 * *faces2 point to (a generic buffer each is large enough). */
QUORVANE_API quorvane_status quorvane_mesh_get_face_multiple_periodicity(
    quorvane_mesh* mesh, int i, int** faces1, int* n_faces1, int** faces2, int* n_faces2,
    quorvane_periodicity_transformation_function_t* function, void** user_data);

/* A zero-filled buffer large enough for any face list, tag list or
 * definition and any extra vertex list; release it with
 * quorvane_mesh_free_generic_buffer. */
QUORVANE_API void* quorvane_mesh_calloc_generic_buffer(quorvane_mesh* mesh);
/* Releases a buffer from quorvane_mesh_calloc_generic_buffer; NULL is
 * ignored. */
QUORVANE_API void quorvane_mesh_free_generic_buffer(void* buffer);

/* Opaque signature bytes, stored as a copy followed by a zero byte. */
QUORVANE_API quorvane_status quorvane_mesh_set_signature(quorvane_mesh* mesh, const char* bytes,
                                                         int length);
/* Writes the mesh's own pointer, not a copy. */
QUORVANE_API quorvane_status quorvane_mesh_get_signature(quorvane_mesh* mesh, char** bytes,
                                                         int* length);
/* Writes 1 when the mesh has a signature, 0 otherwise. */
QUORVANE_API quorvane_status quorvane_mesh_is_signed(quorvane_mesh* mesh, int* is_signed);

/* Required discretizations of reference lines, kept in the order set. */
QUORVANE_API quorvane_status quorvane_mesh_set_required_discretization_on_reference_line(
    quorvane_mesh* mesh, int reference_line, int n, const int* ids, const double* xyz);
/* Writes the number of required discretizations. */
QUORVANE_API quorvane_status quorvane_mesh_get_required_discretization_on_reference_line_count(
    quorvane_mesh* mesh, int* count);
/* Record i (from 1): writes the record's own ids and xyz pointers. */
QUORVANE_API quorvane_status quorvane_mesh_get_required_discretization_on_reference_line(
    quorvane_mesh* mesh, int i, int* reference_line, int* n, int** ids, double** xyz);

#ifdef __cplusplus
}
#endif

#endif
