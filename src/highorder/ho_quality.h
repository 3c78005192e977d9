// Measures of curved second-order volume elements: straight and curved
// volumes, curved face areas and the element quality (1 for the ideal
// straight element of a kind, 0 or below for an invalid one). Pure
// functions, no heap; safe to call from several threads on distinct
// elements.
#pragma once

#include <cstdint>

#include "highorder/hoelem.h"

struct p1topk_context;

// Cut of a cube cell (i, j, l) .. (i+1, j+1, l+1) of a lattice into six
// tetrahedra, corner numbers c0..c7; and the order-2 tetrahedron's eight
// sub-tetrahedra and sixteen face sub-triangles (local nodes).
extern const int32_t hoelem_hex_cell_tetrahedra[6][4];
extern const int32_t hoelem_prism_cell_tetrahedra[6][4];
extern const int32_t hoelem_p2_tet_sub_tetrahedra[8][4];
extern const int32_t hoelem_p2_tet_face_triangles[16][3];

// det(q - p, r - p, s - p): six times the signed volume of (p, q, r, s).
double hoelem_triple_product(const double p[3], const double q[3], const double r[3],
                             const double s[3]);
// Volume of the linear element on the element's vertices; 0.0 for kinds
// outside 4..7.
double hoelem_straight_volume(hoelem_element_type kind, const double* coordinates,
                              const int32_t* nodes);
// Fills the order-2 lattice array of a pyramid, prism or hexahedron (layout
// of ho_jacobian.h) with its node positions; false for other kinds or k.
bool hoelem_fill_lattice(hoelem_element_type kind, int32_t k, const double* coordinates,
                         const int32_t* nodes, double* lattice);
// Volume of the curved element from its lattice array: the sub-tetrahedra of
// the lattice cells inside the element. ratio (may be NULL) receives their
// smallest triple product over the largest.
double hoelem_highorder_volume(hoelem_element_type kind, int32_t k, const double* lattice,
                               double* ratio);
// Area of local face `face` of the curved element held in the lattice array.
double hoelem_face_area(hoelem_element_type kind, int32_t k, int32_t face, const double* lattice);
// Quality of a pyramid, prism or hexahedron: mode 0 control-coefficient
// Jacobian, mode 1 sub-tetrahedra Jacobian, other modes -1.0; 0.0 for other
// kinds and for results that are not a number.
double hoelem_volume_quality(hoelem_element_type kind, int32_t k, int32_t mode,
                             const double* coordinates, const int32_t* nodes,
                             double jacobian_threshold);
// Quality of an order-2 tetrahedron, modes as above; use_c3d10m also takes the
// four-hexahedra measure in mode 0.
double hoelem_tet_quality(int32_t mode, const double* coordinates, const int32_t* nodes,
                          double jacobian_threshold, int32_t use_c3d10m);
// The quality of one element with the record's threshold and settings.
double hoelem_quality(const p1topk_context* ctx, hoelem_element_type kind, int32_t k, int32_t mode,
                      const double* coordinates, const int32_t* nodes);
