/* High-order meshing: conversion of a linear volume mesh into a second-order
 * mesh through a session.
 *
 * Calling order: quorvane_highorder_session_new, quorvane_highorder_set_volume_mesh,
 * optionally the surface mesh, parameters and boundary-layer vertices, then
 * quorvane_highorder_compute_mesh, quorvane_highorder_get_mesh, reading the
 * output mesh, and quorvane_highorder_session_delete. */
#ifndef QUORVANE_HIGHORDER_H
#define QUORVANE_HIGHORDER_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quorvane_highorder_session quorvane_highorder_session;

/* A session on the context, attached to it (deleting the context deletes the
 * session); copies the context's message and interrupt callbacks. NULL for a
 * NULL context or when memory runs out. */
QUORVANE_API quorvane_highorder_session* quorvane_highorder_session_new(quorvane_context* context);

/* Detaches the session from its context and releases it with its
 * conversion; an output mesh already handed out stays on the context but its
 * getters fail with -1 from then on. NULL is ignored. */
QUORVANE_API void quorvane_highorder_session_delete(quorvane_highorder_session* session);

/* The input linear volume mesh, kept (not copied, not owned) until the
 * computation has run; -1 for NULL arguments or when already set. */
QUORVANE_API quorvane_status quorvane_highorder_set_volume_mesh(quorvane_highorder_session* session,
                                                                quorvane_mesh* mesh);

/* The optional second-order surface mesh the result must conform to; -1 for
 * NULL arguments or when already set. */
QUORVANE_API quorvane_status quorvane_highorder_set_surface_mesh(
    quorvane_highorder_session* session, quorvane_mesh* mesh);

/* Sets a named parameter from its text ("verbose", "max_number_of_threads",
 * "curve_propagation_mode", "curve", "jacobian_threshold",
 * "use_C3D10M_jacobian"; "debug" and "h" are accepted and ignored); 0, or -1
 * for an unknown name, a value that does not read or a NULL argument. */
QUORVANE_API quorvane_status quorvane_highorder_set_param(quorvane_highorder_session* session,
                                                          const char* name, const char* value);

/* Makes a zeroed table of n boundary-layer vertex entries in place of any
 * earlier one; -1 for a NULL session or n < 0, -5 when memory runs out (the
 * earlier table is kept then). */
QUORVANE_API quorvane_status quorvane_highorder_set_boundary_layer_vertex_count(
    quorvane_highorder_session* session, int n);

/* Copies info = {vertex, partner vertex, layer} into entry i (1..n); -1 for a
 * NULL session or info, no table, or i outside 1..n. */
QUORVANE_API quorvane_status quorvane_highorder_set_boundary_layer_vertex_info(
    quorvane_highorder_session* session, int i, const int* info);

/* Runs the conversion; 0, or -1 (a failure of the conversion itself sends a
 * message with sender "HIGHORDER" and codes 5301, 7500, 2010 or 7000). */
QUORVANE_API quorvane_status quorvane_highorder_compute_mesh(quorvane_highorder_session* session);

/* The result as a mesh owned by the session's context, the same object on
 * every call; it shows the latest successful computation of the session.
 * -1 for a NULL out-pointer (nothing written); -1 with *mesh = NULL for a
 * NULL session or without a successful latest computation; -5 with
 * *mesh = NULL when the mesh cannot be made. */
QUORVANE_API quorvane_status quorvane_highorder_get_mesh(quorvane_highorder_session* session,
                                                         quorvane_mesh** mesh);

#ifdef __cplusplus
}
#endif

#endif
