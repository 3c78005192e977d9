/* The CAD model: the reference-counted cad with its faces, edges, wires,
 * vertices, points and polygonal faces.
 *
 * One reference count covers a whole cad: every reference taken on an
 * entity that lives in a cad counts on the cad, and the model is destroyed
 * when it drops to zero (or when its context is deleted). Faces, edges and
 * wires outside any cad count on themselves. Entities are numbered from 1.
 * Every operation returns -1 for a NULL object or output unless its comment
 * says otherwise; nothing here sends a message. */
#ifndef QUORVANE_CAD_H
#define QUORVANE_CAD_H

#include "quorvane/types.h"
#include "quorvane/cad_attributes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quorvane_cad_face quorvane_cad_face;
typedef struct quorvane_cad_edge quorvane_cad_edge;
typedef struct quorvane_cad_wire quorvane_cad_wire;
typedef struct quorvane_cad_vertex quorvane_cad_vertex;
typedef struct quorvane_cad_point quorvane_cad_point;
typedef struct quorvane_cad_polygonal_face quorvane_cad_polygonal_face;

/* The two origin codes of quorvane_cad_set_origin / quorvane_cad_get_origin. */
#define QUORVANE_CAD_ORIGIN_DEFAULT 0x51430001u
#define QUORVANE_CAD_ORIGIN_ALTERNATE 0x51430002u

/* Surface of a face at uv; every output may be NULL; 0 on success. */
typedef int (*quorvane_cad_surf_t)(const double uv[2], double xyz[3], double du[3], double dv[3],
                                   double duu[3], double duv[3], double dvv[3], void* user_data);
/* uv curve of an edge at t; the derivative outputs may be NULL. */
typedef int (*quorvane_cad_curv_t)(double t, double uv[2], double dt[2], double dtt[2],
                                   void* user_data);
/* 3D curve of an edge at t. */
typedef int (*quorvane_cad_curve3d_t)(double t, double xyz[3], void* user_data);
/* Curve of a wire at t; the derivative outputs may be NULL. */
typedef int (*quorvane_cad_wire_curv_t)(double t, double xyz[3], double dt[3], double dtt[3],
                                        void* user_data);
/* Releases an entity's user data; its result is ignored. */
typedef int (*quorvane_cad_delete_function_t)(void* user_data);
/* Makes the user data of an entity's copy. */
typedef void* (*quorvane_cad_clone_function_t)(void* user_data);
/* Stored with its user data and handed back; the library never calls it. */
typedef int (*quorvane_cad_tessellator_t)(quorvane_cad_face* face, void* user_data);
/* Maps a parameter point of a face to the entity and parameter point of the
 * geometry it was made from. */
typedef int (*quorvane_cad_original_geometry_translator_t)(const double uv[2], void** entity,
                                                           double uv_out[2], uint64_t* extra,
                                                           void* user_data);
/* The edge form: the entity and parameter that t stands for, with bounds. */
typedef int (*quorvane_cad_edge_original_geometry_translator_t)(double t, void** entity,
                                                                double* t_out, double* t_low,
                                                                double* t_high, void* user_data);
/* Hands out support vertices of an edge (arrays owned by the function's data). */
typedef int (*quorvane_cad_support_vertices_function_t)(int* n, double** t, double** uv,
                                                        double** xyz, void* user_data);
/* Hands out support vertices of a wire (arrays owned by the function's data). */
typedef int (*quorvane_cad_wire_support_vertices_function_t)(int* n, double** t, double** xyz,
                                                             void* user_data);

/* ---- Cad ---------------------------------------------------------------- */

/* A new empty cad attached to the context, holding one reference; NULL for a
 * NULL context or out of memory. A context that refuses the attachment (not
 * a context, being deleted) leaves the cad unattached. */
QUORVANE_API quorvane_cad* quorvane_cad_new(quorvane_context* context);
/* Releases one reference; the last one destroys the cad. NULL is ignored. */
QUORVANE_API void quorvane_cad_delete(quorvane_cad* cad);
/* Writes NULL, then the cad's context; -1 for a NULL output or an object that
 * is not a cad. */
QUORVANE_API quorvane_status quorvane_cad_get_context(quorvane_cad* cad, quorvane_context** context);
/* Attaches an object destroyed with the cad (newest first); -5 out of memory. */
QUORVANE_API quorvane_status quorvane_cad_attach_object(
    quorvane_cad* cad, void* object, quorvane_context_object_delete_function_t delete_function);
/* The cad owns the tag system from now on (a previous one is not deleted). */
QUORVANE_API quorvane_status quorvane_cad_set_tag_system(quorvane_cad* cad,
                                                         quorvane_tag_system* tag_system);
/* Writes the tag system, NULL when none. */
QUORVANE_API quorvane_status quorvane_cad_get_tag_system(quorvane_cad* cad,
                                                         quorvane_tag_system** tag_system);
/* The composite definition of tag; without a tag system, the tag alone. */
QUORVANE_API quorvane_status quorvane_cad_get_composite_tag_definition(quorvane_cad* cad, int tag,
                                                                       int* n, int* base_tags);
/* The composite tags; without a tag system, none (n = 0, tags[0] = 0). */
QUORVANE_API quorvane_status quorvane_cad_get_composite_tag_list(quorvane_cad* cad, int* n,
                                                                 int* tags);
/* Cad flags as 0 or 1: use vertex/edge/face tags, thread safety, discrete definition. */
#define QUORVANE_CAD_DECLARE_FLAG_GETTER_(name, bit) \
    QUORVANE_API quorvane_status quorvane_cad_##name(quorvane_cad* cad, int* value);
QUORVANE_CAD_FLAG_GETTERS(QUORVANE_CAD_DECLARE_FLAG_GETTER_)
#undef QUORVANE_CAD_DECLARE_FLAG_GETTER_
/* Stores the thread-safety flag (stored and returned only). */
QUORVANE_API quorvane_status quorvane_cad_set_thread_safety(quorvane_cad* cad, int value);
/* Stores a private copy of n bytes plus a NUL; -1 for n < 0 or NULL bytes with
 * n > 0; -5 out of memory (the cad is then unsigned). */
QUORVANE_API quorvane_status quorvane_cad_set_signature(quorvane_cad* cad, const char* bytes, int n);
/* Each output optional: the cad's own copy (NULL when unsigned) and its length. */
QUORVANE_API quorvane_status quorvane_cad_get_signature(quorvane_cad* cad, const char** bytes,
                                                        int* n);
/* 1 when a non-empty signature is stored. */
QUORVANE_API quorvane_status quorvane_cad_is_signed(quorvane_cad* cad, int* value);
/* A zeroed buffer large enough for any id list of the cad's periodicity
 * records and any composite-tag definition or list of its tag system (at
 * least 35 bytes); released with quorvane_cad_free_generic_buffer. */
QUORVANE_API void* quorvane_cad_calloc_generic_buffer(quorvane_cad* cad);
/* Releases a generic buffer; NULL is ignored. */
QUORVANE_API void quorvane_cad_free_generic_buffer(void* buffer);
/* Accepts only the two QUORVANE_CAD_ORIGIN_ codes; -1 otherwise. */
QUORVANE_API quorvane_status quorvane_cad_set_origin(quorvane_cad* cad, uint32_t origin);
/* Writes the origin code (default for a new cad). */
QUORVANE_API quorvane_status quorvane_cad_get_origin(quorvane_cad* cad, uint32_t* origin);
/* Entity counts. */
QUORVANE_API quorvane_status quorvane_cad_get_face_count(quorvane_cad* cad, int* count);
QUORVANE_API quorvane_status quorvane_cad_get_polygonal_face_count(quorvane_cad* cad, int* count);
QUORVANE_API quorvane_status quorvane_cad_get_wire_count(quorvane_cad* cad, int* count);
/* Entity i (1-based) in array order; -1 outside 1..count. */
QUORVANE_API quorvane_status quorvane_cad_get_face(quorvane_cad* cad, int i,
                                                   quorvane_cad_face** face);
QUORVANE_API quorvane_status quorvane_cad_get_polygonal_face(
    quorvane_cad* cad, int i, quorvane_cad_polygonal_face** polygonal_face);
QUORVANE_API quorvane_status quorvane_cad_get_wire(quorvane_cad* cad, int i,
                                                   quorvane_cad_wire** wire);
/* The vertex with this id, or NULL with status 0 when none. */
QUORVANE_API quorvane_status quorvane_cad_get_vertex(quorvane_cad* cad, int id,
                                                     quorvane_cad_vertex** vertex);
/* Does nothing; 0, also for a NULL cad. */
QUORVANE_API quorvane_status quorvane_cad_merge_edges(quorvane_cad* cad);

/* ---- Plain attribute families (tables in cad_attributes.h) ---------------- */

#define QUORVANE_CAD_DECLARE_INT_(entity, name, flag)                                      \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_set_##name(quorvane_cad_##entity* e, \
                                                                    int value);            \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_get_##name(quorvane_cad_##entity* e, \
                                                                    int* value);
QUORVANE_CAD_INT_ATTRIBUTES(QUORVANE_CAD_DECLARE_INT_)
#undef QUORVANE_CAD_DECLARE_INT_

#define QUORVANE_CAD_DECLARE_PAIR_(entity, name, flag)                                     \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_set_##name(quorvane_cad_##entity* e, \
                                                                    int first, int second); \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_get_##name(quorvane_cad_##entity* e, \
                                                                    int* first, int* second);
QUORVANE_CAD_PAIR_ATTRIBUTES(QUORVANE_CAD_DECLARE_PAIR_)
#undef QUORVANE_CAD_DECLARE_PAIR_

#define QUORVANE_CAD_DECLARE_FLAG_(entity, name, bit)                                      \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_set_##name(quorvane_cad_##entity* e, \
                                                                    int value);            \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_get_##name(quorvane_cad_##entity* e, \
                                                                    int* value);
QUORVANE_CAD_FLAG_ATTRIBUTES(QUORVANE_CAD_DECLARE_FLAG_)
#undef QUORVANE_CAD_DECLARE_FLAG_

/* Original ids: add (-5 out of memory, entries kept); the count is 1 while
 * the entity has no list (it stands for its own id), 0 after a reset; entry
 * i is 1-based, -1 outside the list; reset empties the list. */
#define QUORVANE_CAD_DECLARE_ORIGINAL_IDS_(entity)                                         \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_add_original_id(                  \
        quorvane_cad_##entity* e, int id);                                                 \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_get_original_id_count(            \
        quorvane_cad_##entity* e, int* count);                                             \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_get_original_id(                  \
        quorvane_cad_##entity* e, int i, int* id);                                         \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_reset_original_id(                \
        quorvane_cad_##entity* e);
QUORVANE_CAD_ORIGINAL_ID_ENTITIES(QUORVANE_CAD_DECLARE_ORIGINAL_IDS_)
#undef QUORVANE_CAD_DECLARE_ORIGINAL_IDS_

/* Property words: OR the bits in, clear them, 1 when any of them is set. */
#define QUORVANE_CAD_DECLARE_PROPERTY_(entity)                                             \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_set_property(                     \
        quorvane_cad_##entity* e, uint32_t bits);                                          \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_unset_property(                   \
        quorvane_cad_##entity* e, uint32_t bits);                                          \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_query_property(                   \
        quorvane_cad_##entity* e, uint32_t bits, int* value);
QUORVANE_CAD_PROPERTY_ENTITIES(QUORVANE_CAD_DECLARE_PROPERTY_)
#undef QUORVANE_CAD_DECLARE_PROPERTY_

/* Presence of a discrete definition, tessellator or 3D curve, and the face's
 * periodicity-set and imposed-geometry flags, as 0 or 1. */
#define QUORVANE_CAD_DECLARE_INT_READER_(entity, name, what)                                \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_##name(quorvane_cad_##entity* e,    \
                                                                int* value);
QUORVANE_CAD_PRESENCE_GETTERS(QUORVANE_CAD_DECLARE_INT_READER_)
QUORVANE_CAD_FLAG_READERS(QUORVANE_CAD_DECLARE_INT_READER_)
#undef QUORVANE_CAD_DECLARE_INT_READER_

/* Delete and clone functions of faces and edges. */
#define QUORVANE_CAD_DECLARE_CALLBACK_SETTER_(entity, name, type)                           \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_set_##name(quorvane_cad_##entity* e, \
                                                                    type function);
QUORVANE_CAD_CALLBACK_SETTERS(QUORVANE_CAD_DECLARE_CALLBACK_SETTER_)
#undef QUORVANE_CAD_DECLARE_CALLBACK_SETTER_

/* Polygonal face arrays: copy side-count values in or out; -1 for a NULL array. */
#define QUORVANE_CAD_DECLARE_PF_ARRAY_(name)                                               \
    QUORVANE_API quorvane_status quorvane_cad_polygonal_face_set_##name(                   \
        quorvane_cad_polygonal_face* pf, const int* values);                               \
    QUORVANE_API quorvane_status quorvane_cad_polygonal_face_get_##name(                   \
        quorvane_cad_polygonal_face* pf, int* values);
QUORVANE_CAD_POLYGONAL_FACE_ARRAYS(QUORVANE_CAD_DECLARE_PF_ARRAY_)
#undef QUORVANE_CAD_DECLARE_PF_ARRAY_

/* ---- Faces -------------------------------------------------------------- */

/* A face appended to the cad, one reference taken on it; NULL for a NULL cad
 * or out of memory. */
QUORVANE_API quorvane_cad_face* quorvane_cad_face_new(quorvane_cad* cad, int id,
                                                      quorvane_cad_surf_t surf, void* user_data);
/* A face described by in-memory copies of two meshes (either may be NULL); the
 * copies belong to no context (quorvane_mesh_get_context gives NULL, 0). */
QUORVANE_API quorvane_cad_face* quorvane_cad_face_new_discrete(quorvane_cad* cad, int id,
                                                               quorvane_mesh* mesh1,
                                                               quorvane_mesh* mesh2);
/* A standalone copy without edges or points, holding one reference. */
QUORVANE_API quorvane_cad_face* quorvane_cad_face_new_copy(quorvane_cad_face* face);
/* Puts a standalone face into the cad, moving every reference held on it (and
 * its edges) to the cad; -1 for NULL or a face already in a cad; -5 out of memory. */
QUORVANE_API quorvane_status quorvane_cad_face_attach(quorvane_cad_face* face, quorvane_cad* cad);
/* Takes the face out of its cad; the references held on it and its edges
 * move back to the face (the caller holds at least one). */
QUORVANE_API void quorvane_cad_face_remove(quorvane_cad_face* face);
/* One more reference; returns the face. */
QUORVANE_API quorvane_cad_face* quorvane_cad_face_clone(quorvane_cad_face* face);
/* Releases one reference. NULL is ignored. */
QUORVANE_API void quorvane_cad_face_delete(quorvane_cad_face* face);
/* Appends copies of the face's points to target; -5 out of memory (copies so far stay). */
QUORVANE_API quorvane_status quorvane_cad_face_clone_points(quorvane_cad_face* face,
                                                            quorvane_cad_face* target);
/* Zeroes the non-NULL outputs, then the surface function's status; -1 without one. */
QUORVANE_API quorvane_status quorvane_cad_face_surface(quorvane_cad_face* face, const double uv[2],
                                                       double xyz[3], double du[3], double dv[3],
                                                       double duu[3], double duv[3], double dvv[3]);
/* Writes the surface function and its user data. */
QUORVANE_API quorvane_status quorvane_cad_face_get_surf(quorvane_cad_face* face,
                                                        quorvane_cad_surf_t* surf,
                                                        void** user_data);
/* Stores the range; a NULL range forgets it. */
QUORVANE_API quorvane_status quorvane_cad_face_set_surface_parametric_range(
    quorvane_cad_face* face, const double u_range[2], const double v_range[2]);
/* The stored range, or (-inf, +inf) twice when not known. */
QUORVANE_API quorvane_status quorvane_cad_face_get_surface_parametric_range(
    quorvane_cad_face* face, double u_range[2], double v_range[2]);
/* Computes the range from the edges' support vertices when unknown, then
 * writes whether it is known. */
QUORVANE_API quorvane_status quorvane_cad_face_has_surface_parametric_range(
    quorvane_cad_face* face, int* known);
/* Clamps uv into a known range (not in periodic directions); clamped gets the
 * number of bounds applied. */
QUORVANE_API quorvane_status quorvane_cad_face_check_point_parametric_range(
    quorvane_cad_face* face, double uv[2], int* clamped);
/* Sets the periodic flags; stores the period of each periodic direction. */
QUORVANE_API quorvane_status quorvane_cad_face_set_surface_periodicity(
    quorvane_cad_face* face, int u_periodic, int v_periodic, double u_period, double v_period);
/* Each output optional: flags and periods (0.0 for a non-periodic direction). */
QUORVANE_API quorvane_status quorvane_cad_face_get_surface_periodicity(
    quorvane_cad_face* face, int* u_periodic, int* v_periodic, double* u_period,
    double* v_period);
/* Stores the original-geometry translator (NULL removes it). */
QUORVANE_API quorvane_status quorvane_cad_face_set_original_geometry_translator(
    quorvane_cad_face* face, quorvane_cad_original_geometry_translator_t translator);
/* The translator's result; without one, the face itself, uv and 0. */
QUORVANE_API quorvane_status quorvane_cad_face_get_original_geometry(quorvane_cad_face* face,
                                                                     const double uv[2],
                                                                     void** entity,
                                                                     double uv_out[2],
                                                                     uint64_t* extra);
/* The two meshes of the discrete definition (owned by the face); -1 without one. */
QUORVANE_API quorvane_status quorvane_cad_face_get_discrete_definition(quorvane_cad_face* face,
                                                                       quorvane_mesh** mesh1,
                                                                       quorvane_mesh** mesh2);
/* Marks the face's discrete geometry as imposed. */
QUORVANE_API quorvane_status quorvane_cad_face_impose_discrete_geometry(quorvane_cad_face* face);
/* Stores the tessellator and its user data. */
QUORVANE_API quorvane_status quorvane_cad_face_set_tessellator(
    quorvane_cad_face* face, quorvane_cad_tessellator_t tessellator, void* user_data);
/* Writes the tessellator and its user data. */
QUORVANE_API quorvane_status quorvane_cad_face_get_tessellator(
    quorvane_cad_face* face, quorvane_cad_tessellator_t* tessellator, void** user_data);
/* Stores each value that is above 0. */
QUORVANE_API quorvane_status quorvane_cad_face_set_sd_info(quorvane_cad_face* face, int a, int b);
/* Writes the subdomain info. */
QUORVANE_API quorvane_status quorvane_cad_face_get_sd_info(quorvane_cad_face* face, int* a, int* b);
/* The face's cad, NULL for a standalone face. */
QUORVANE_API quorvane_status quorvane_cad_face_get_cad(quorvane_cad_face* face, quorvane_cad** cad);
/* Edge and point counts. */
QUORVANE_API quorvane_status quorvane_cad_face_get_edge_count(quorvane_cad_face* face, int* count);
QUORVANE_API quorvane_status quorvane_cad_face_get_point_count(quorvane_cad_face* face, int* count);
/* Edge or point i (1-based); -1 outside 1..count. */
QUORVANE_API quorvane_status quorvane_cad_face_get_edge(quorvane_cad_face* face, int i,
                                                        quorvane_cad_edge** edge);
QUORVANE_API quorvane_status quorvane_cad_face_get_point(quorvane_cad_face* face, int i,
                                                         quorvane_cad_point** point);

/* ---- Edges -------------------------------------------------------------- */

/* An edge appended to a face without discrete definition, one reference taken
 * (on the face's cad, or on a standalone face); NULL otherwise. */
QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new(quorvane_cad_face* face, int id, double tmin,
                                                      double tmax, quorvane_cad_curv_t curv,
                                                      void* user_data);
/* An edge on a discrete face given by a copy of n ids; NULL for n < 0, NULL
 * ids with n > 0, a face without discrete definition or out of memory. */
QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new_discrete(quorvane_cad_face* face, int id,
                                                               int n, const int* ids);
/* A standalone copy sharing the support vertices, holding one reference. */
QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_new_copy(quorvane_cad_edge* edge);
/* Appends a standalone edge to the face, moving every reference held on it;
 * -1 for NULL or an edge already on a face; -5 out of memory. */
QUORVANE_API quorvane_status quorvane_cad_edge_attach(quorvane_cad_edge* edge,
                                                      quorvane_cad_face* face);
/* One more reference; returns the edge. */
QUORVANE_API quorvane_cad_edge* quorvane_cad_edge_clone(quorvane_cad_edge* edge);
/* Releases one reference. NULL is ignored. */
QUORVANE_API void quorvane_cad_edge_delete(quorvane_cad_edge* edge);
/* Zeroes the non-NULL outputs, then the curve function's status; -1 without one. */
QUORVANE_API quorvane_status quorvane_cad_edge_curve(quorvane_cad_edge* edge, double t,
                                                     double uv[2], double dt[2], double dtt[2]);
/* Writes the curve function and its user data. */
QUORVANE_API quorvane_status quorvane_cad_edge_get_curv(quorvane_cad_edge* edge,
                                                        quorvane_cad_curv_t* curv,
                                                        void** user_data);
/* Stores the 3D curve and its user data (NULL removes it). */
QUORVANE_API quorvane_status quorvane_cad_edge_set_curve3d(quorvane_cad_edge* edge,
                                                           quorvane_cad_curve3d_t curve3d,
                                                           void* user_data);
/* Writes the 3D curve and its user data. */
QUORVANE_API quorvane_status quorvane_cad_edge_get_curve3d(quorvane_cad_edge* edge,
                                                           quorvane_cad_curve3d_t* curve3d,
                                                           void** user_data);
/* -1 without a 3D curve; else zeroes xyz and returns the 3D curve's status. */
QUORVANE_API quorvane_status quorvane_cad_edge_curve3d(quorvane_cad_edge* edge, double t,
                                                       double xyz[3]);
/* Stores the parameter range, unchecked. */
QUORVANE_API quorvane_status quorvane_cad_edge_set_range(quorvane_cad_edge* edge, double tmin,
                                                         double tmax);
/* Writes the parameter range. */
QUORVANE_API quorvane_status quorvane_cad_edge_get_range(quorvane_cad_edge* edge, double* tmin,
                                                         double* tmax);
/* 1 when the curve gives its own derivatives; 0 written then -1 for a NULL edge. */
QUORVANE_API quorvane_status quorvane_cad_edge_get_wdef(quorvane_cad_edge* edge, int* value);
/* The translator's result; without one, the edge itself and t three times. */
QUORVANE_API quorvane_status quorvane_cad_edge_get_original_geometry(quorvane_cad_edge* edge,
                                                                     double t, void** entity,
                                                                     double* t_out, double* t_low,
                                                                     double* t_high);
/* Sizes the edge's own support-vertex set to n (new entries 0); -1 for n < 0;
 * -5 out of memory (a shared set is then kept; an own one keeps min(old, n)). */
QUORVANE_API quorvane_status quorvane_cad_edge_set_support_vertex_count(quorvane_cad_edge* edge,
                                                                        int n);
/* Stores support vertex i (1-based), copying a shared set first; -1 without a
 * set, i outside 1..n or NULL uv/xyz; -5 out of memory. */
QUORVANE_API quorvane_status quorvane_cad_edge_set_support_vertex(quorvane_cad_edge* edge, int i,
                                                                  double t, const double uv[2],
                                                                  const double xyz[3]);
/* The stored set's count and arrays (each array output optional), else the
 * support-vertices function's result; -1 with neither. */
QUORVANE_API quorvane_status quorvane_cad_edge_get_support_vertices(quorvane_cad_edge* edge,
                                                                    int* n, double** t,
                                                                    double** uv, double** xyz);
/* The count and the edge's own id array; -1 without a discrete definition. */
QUORVANE_API quorvane_status quorvane_cad_edge_get_discrete_definition(quorvane_cad_edge* edge,
                                                                       int* n, int** ids);
/* Writes NULL, then the edge's face (NULL for a standalone edge). */
QUORVANE_API quorvane_status quorvane_cad_edge_get_face(quorvane_cad_edge* edge,
                                                        quorvane_cad_face** face);

/* ---- Wires -------------------------------------------------------------- */

/* A wire appended to the cad, one reference taken; NULL for a NULL cad or out of memory. */
QUORVANE_API quorvane_cad_wire* quorvane_cad_wire_new(quorvane_cad* cad, int id, double tmin,
                                                      double tmax, quorvane_cad_wire_curv_t curve,
                                                      void* user_data);
/* A wire described by an in-memory copy of the mesh (NULL allowed), range 0
 * to 0; the copy belongs to no context. */
QUORVANE_API quorvane_cad_wire* quorvane_cad_wire_new_discrete(quorvane_cad* cad, int id,
                                                               quorvane_mesh* mesh);
/* A standalone copy sharing the support vertices, holding one reference. */
QUORVANE_API quorvane_cad_wire* quorvane_cad_wire_new_copy(quorvane_cad_wire* wire);
/* Puts a standalone wire into the cad, moving every reference held on it; -1
 * for NULL or a wire already in a cad; -5 out of memory. */
QUORVANE_API quorvane_status quorvane_cad_wire_attach(quorvane_cad_wire* wire, quorvane_cad* cad);
/* One more reference; returns the wire. */
QUORVANE_API quorvane_cad_wire* quorvane_cad_wire_clone(quorvane_cad_wire* wire);
/* Releases one reference. NULL is ignored. */
QUORVANE_API void quorvane_cad_wire_delete(quorvane_cad_wire* wire);
/* The curve's status, outputs passed as given; -1 without a curve. */
QUORVANE_API quorvane_status quorvane_cad_wire_curve(quorvane_cad_wire* wire, double t,
                                                     double xyz[3], double dt[3], double dtt[3]);
/* Writes the curve function and its user data. */
QUORVANE_API quorvane_status quorvane_cad_wire_get_curv(quorvane_cad_wire* wire,
                                                        quorvane_cad_wire_curv_t* curve,
                                                        void** user_data);
/* Writes the parameter range. */
QUORVANE_API quorvane_status quorvane_cad_wire_get_range(quorvane_cad_wire* wire, double* tmin,
                                                         double* tmax);
/* The support vertices: the support-vertices function's result, or the set
 * sampled from the curve on first request (its failure status is returned and
 * nothing kept). Arrays stay owned by the wire. */
QUORVANE_API quorvane_status quorvane_cad_wire_get_support_vertices(quorvane_cad_wire* wire,
                                                                    int* n, double** t,
                                                                    double** xyz);
/* Each output optional: the wire itself, t, tmin and tmax. */
QUORVANE_API quorvane_status quorvane_cad_wire_get_original_geometry(quorvane_cad_wire* wire,
                                                                     double t, void** entity,
                                                                     double* t_out, double* t_low,
                                                                     double* t_high);
/* The mesh of the discrete definition (owned by the wire); -1 without one. */
QUORVANE_API quorvane_status quorvane_cad_wire_get_discrete_definition(quorvane_cad_wire* wire,
                                                                       quorvane_mesh** mesh);
/* The wire's cad, NULL for a standalone wire. */
QUORVANE_API quorvane_status quorvane_cad_wire_get_cad(quorvane_cad_wire* wire, quorvane_cad** cad);

/* ---- Vertices ----------------------------------------------------------- */

/* The cad's vertex with this id (coordinates kept), or a new one; NULL for a
 * NULL cad or xyz, or out of memory. */
QUORVANE_API quorvane_cad_vertex* quorvane_cad_vertex_new(quorvane_cad* cad, int id,
                                                          const double xyz[3]);
/* Writes the coordinates. */
QUORVANE_API quorvane_status quorvane_cad_vertex_get_coordinates(quorvane_cad_vertex* vertex,
                                                                 double xyz[3]);
/* Writes the vertex itself. */
QUORVANE_API quorvane_status quorvane_cad_vertex_get_original_geometry(quorvane_cad_vertex* vertex,
                                                                       void** entity);

/* ---- Points ------------------------------------------------------------- */

/* A point at uv appended to a face without discrete definition; NULL otherwise. */
QUORVANE_API quorvane_cad_point* quorvane_cad_point_new(quorvane_cad_face* face, int id,
                                                        const double uv[2]);
/* A point of a discrete face given by a vertex index; NULL otherwise. */
QUORVANE_API quorvane_cad_point* quorvane_cad_point_new_discrete(quorvane_cad_face* face, int id,
                                                                 int vertex_index);
/* Removes the point from its face (the last point takes its place) and
 * releases it. NULL is ignored. */
QUORVANE_API void quorvane_cad_point_delete(quorvane_cad_point* point);
/* Writes u and v. */
QUORVANE_API quorvane_status quorvane_cad_point_get_uv(quorvane_cad_point* point, double uv[2]);
/* Writes the id. */
QUORVANE_API quorvane_status quorvane_cad_point_get_id(quorvane_cad_point* point, int* id);
/* Stores the lowest bit of value as the corner flag. */
QUORVANE_API quorvane_status quorvane_cad_point_set_corner_property(quorvane_cad_point* point,
                                                                    int value);
/* Writes the corner flag as 0 or 1. */
QUORVANE_API quorvane_status quorvane_cad_point_get_corner_property(quorvane_cad_point* point,
                                                                    int* value);
/* Writes the vertex index; -1 for a point without one. */
QUORVANE_API quorvane_status quorvane_cad_point_get_discrete_definition(quorvane_cad_point* point,
                                                                        int* vertex_index);

/* ---- Polygonal faces ---------------------------------------------------- */

/* A polygonal face of n sides with a copy of the 3n coordinates, appended to
 * the cad, one reference taken; NULL for a NULL cad or xyz, n < 0 or out of memory. */
QUORVANE_API quorvane_cad_polygonal_face* quorvane_cad_polygonal_face_new(quorvane_cad* cad,
                                                                          int id, int n,
                                                                          const double* xyz);
/* Releases one reference. NULL is ignored. */
QUORVANE_API void quorvane_cad_polygonal_face_delete(quorvane_cad_polygonal_face* pf);
/* Writes the side count. */
QUORVANE_API quorvane_status quorvane_cad_polygonal_face_get_side_count(
    quorvane_cad_polygonal_face* pf, int* n);
/* Copies the 3n coordinates out. */
QUORVANE_API quorvane_status quorvane_cad_polygonal_face_get_points_coordinates(
    quorvane_cad_polygonal_face* pf, double* xyz);

#ifdef __cplusplus
}
#endif

#endif
