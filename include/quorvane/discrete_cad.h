/* The discrete cad: polyline discretizations of the edges and wires of one
 * cad, found by entity. It holds no reference on its cad and is not attached
 * to a context: its creator deletes it, before the cad is gone. Vertices are
 * numbered from 1; every operation returns -1 for a NULL object or required
 * output and for a vertex number outside 1..n. */
#ifndef QUORVANE_DISCRETE_CAD_H
#define QUORVANE_DISCRETE_CAD_H

#include "quorvane/cad.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quorvane_dcad quorvane_dcad;
typedef struct quorvane_dcad_edge_discretization quorvane_dcad_edge_discretization;
typedef struct quorvane_dcad_wire_discretization quorvane_dcad_wire_discretization;

/* A discrete cad over the cad; NULL for a NULL or invalid cad or when memory
 * runs out. */
QUORVANE_API quorvane_dcad* quorvane_dcad_new(quorvane_cad* cad);
/* Releases every discretization and the dcad; NULL is ignored. */
QUORVANE_API void quorvane_dcad_delete(quorvane_dcad* dcad);
/* Writes the cad the dcad was made over. */
QUORVANE_API quorvane_status quorvane_dcad_get_cad(quorvane_dcad* dcad, quorvane_cad** cad);
/* The edge's discretization (owned by the dcad), created empty on the first
 * request; -1 (NULL written) for an edge not on a face of the dcad's cad, -5
 * when memory runs out. */
QUORVANE_API quorvane_status quorvane_dcad_get_edge_discretization(
    quorvane_dcad* dcad, quorvane_cad_edge* edge, quorvane_dcad_edge_discretization** out);
/* The wire's discretization, as for an edge; -1 for a wire not in the cad. */
QUORVANE_API quorvane_status quorvane_dcad_get_wire_discretization(
    quorvane_dcad* dcad, quorvane_cad_wire* wire, quorvane_dcad_wire_discretization** out);
/* The edge's discretization when one was created, else NULL; never creates
 * one; 0 for any edge. */
QUORVANE_API quorvane_status quorvane_dcad_query_edge_discretization(
    quorvane_dcad* dcad, quorvane_cad_edge* edge, quorvane_dcad_edge_discretization** out);
/* The wire form of the query. */
QUORVANE_API quorvane_status quorvane_dcad_query_wire_discretization(
    quorvane_dcad* dcad, quorvane_cad_wire* wire, quorvane_dcad_wire_discretization** out);

/* Resizes to n vertices: growth keeps the old ones and zeroes the new,
 * shrinking drops the last, 0 releases the arrays; -1 for n < 0, -5 when
 * memory runs out (then n is min(old, requested)). */
QUORVANE_API quorvane_status quorvane_dcad_edge_discretization_set_vertex_count(
    quorvane_dcad_edge_discretization* discretization, int n);
/* Writes the vertex count. */
QUORVANE_API quorvane_status quorvane_dcad_edge_discretization_get_vertex_count(
    quorvane_dcad_edge_discretization* discretization, int* n);
/* Stores t of vertex i, and uv and xyz each when non-NULL. */
QUORVANE_API quorvane_status quorvane_dcad_edge_discretization_set_vertex_coordinates(
    quorvane_dcad_edge_discretization* discretization, int i, double t, const double uv[2],
    const double xyz[3]);
/* Writes t, uv and xyz of vertex i, each when its output is non-NULL. */
QUORVANE_API quorvane_status quorvane_dcad_edge_discretization_get_vertex_coordinates(
    quorvane_dcad_edge_discretization* discretization, int i, double* t, double uv[2],
    double xyz[3]);
/* Stores the tag of vertex i. */
QUORVANE_API quorvane_status quorvane_dcad_edge_discretization_set_vertex_tag(
    quorvane_dcad_edge_discretization* discretization, int i, int tag);
/* Writes the tag of vertex i when the output is non-NULL. */
QUORVANE_API quorvane_status quorvane_dcad_edge_discretization_get_vertex_tag(
    quorvane_dcad_edge_discretization* discretization, int i, int* tag);
/* ORs the bits into the property word (bits are never cleared). */
QUORVANE_API quorvane_status quorvane_dcad_edge_discretization_set_property(
    quorvane_dcad_edge_discretization* discretization, uint32_t bits);
/* *value = 1 when any of the bits is set, else 0. */
QUORVANE_API quorvane_status quorvane_dcad_edge_discretization_query_property(
    quorvane_dcad_edge_discretization* discretization, uint32_t bits, int* value);

/* The wire forms: as the edge forms, without uv. */
QUORVANE_API quorvane_status quorvane_dcad_wire_discretization_set_vertex_count(
    quorvane_dcad_wire_discretization* discretization, int n);
/* Writes the vertex count. */
QUORVANE_API quorvane_status quorvane_dcad_wire_discretization_get_vertex_count(
    quorvane_dcad_wire_discretization* discretization, int* n);
/* Stores t of vertex i, and xyz when non-NULL. */
QUORVANE_API quorvane_status quorvane_dcad_wire_discretization_set_vertex_coordinates(
    quorvane_dcad_wire_discretization* discretization, int i, double t, const double xyz[3]);
/* Writes t and xyz of vertex i, each when its output is non-NULL. */
QUORVANE_API quorvane_status quorvane_dcad_wire_discretization_get_vertex_coordinates(
    quorvane_dcad_wire_discretization* discretization, int i, double* t, double xyz[3]);
/* Stores the tag of vertex i. */
QUORVANE_API quorvane_status quorvane_dcad_wire_discretization_set_vertex_tag(
    quorvane_dcad_wire_discretization* discretization, int i, int tag);
/* Writes the tag of vertex i when the output is non-NULL. */
QUORVANE_API quorvane_status quorvane_dcad_wire_discretization_get_vertex_tag(
    quorvane_dcad_wire_discretization* discretization, int i, int* tag);
/* ORs the bits into the property word. */
QUORVANE_API quorvane_status quorvane_dcad_wire_discretization_set_property(
    quorvane_dcad_wire_discretization* discretization, uint32_t bits);
/* *value = 1 when any of the bits is set, else 0. */
QUORVANE_API quorvane_status quorvane_dcad_wire_discretization_query_property(
    quorvane_dcad_wire_discretization* discretization, uint32_t bits, int* value);

#ifdef __cplusplus
}
#endif

#endif
