// Validity of curved second-order elements: the Jacobian determinant of the
// element's map expanded into Bernstein control coefficients, measured as
// the smallest coefficient over the largest (the Jacobian ratio), and the
// corner measures of linear hexahedra. Pure functions, no heap; every order
// other than 2 gives NaN (the arrays are sized for order 2).
#pragma once

#include <cstdint>

#include "highorder/hoelem.h"

// Order-2 lattice arrays: hexahedron and pyramid [x][y][z], prism
// [a1][a2][a3][h], three doubles per entry.
using hoelem_p2_net = double[3][3][3][3];
using hoelem_p2_prism_net = double[3][3][3][3][3];

// Converts in place the order-2 node positions of one element (local order,
// 3 doubles per node) into Bezier control points; nothing unless k = 2.
void hoelem_p2_lagrange_to_bezier(hoelem_element_type kind, int32_t k, double* points);

// The 20 Bernstein coefficients of the cubic Jacobian of an order-2
// tetrahedron (block in local order; mid-edge entries become control
// points). The ratio variant returns min / max.
void hoelem_p2_tet_bezier_coefficients(double tet[10][3], double coefficients[20]);
double hoelem_p2_tet_bezier_jacobian_ratio(double tet[10][3]);

// The four-hexahedra measure of the order-2 tetrahedron nodes[0..9]: the
// smallest of 1.0 and the corner measures of its four hexahedra.
double hoelem_tet_c3d10m_jacobian(const double* coordinates, const int32_t* nodes);

// Corner measure of the linear hexahedron points[list[0..7]]: min / max of
// the 64 triple products of its edge vectors.
double hoelem_corner_jacobian_ratio(hoelem_element_type kind, const double* points,
                                    const int32_t* list);

// Control coefficients of the order-2 hexahedron (216, [s1][s2][s3] with
// s = 0..5), prism (90: triangle index (i1, i2, 4 - i1 - i2) times height
// 0..5, stored [i1][i2][h]) and pyramid (144 valid ones, [s1][s2][s3] with
// s3 = 0..3). Each returns the number of coefficients written, 0 for k != 2.
int32_t hoelem_hex_jacobian_coefficients(const double* coordinates, const int32_t* nodes,
                                         int32_t k, double coefficients[6][6][6]);
int32_t hoelem_prism_jacobian_coefficients(const double* coordinates, const int32_t* nodes,
                                           int32_t k, double coefficients[5][5][6]);
int32_t hoelem_pyramid_jacobian_coefficients(const double* coordinates, const int32_t* nodes,
                                             int32_t k, double coefficients[6][6][4]);

double hoelem_hex_jacobian_ratio(const double* coordinates, const int32_t* nodes, int32_t k);
double hoelem_prism_jacobian_ratio(const double* coordinates, const int32_t* nodes, int32_t k);
double hoelem_pyramid_jacobian_ratio(const double* coordinates, const int32_t* nodes, int32_t k);

// Lattice position of local node `index` of an order-2 element of kind 4..7:
// (x, y, z) for tetrahedron (first three barycentric), pyramid and
// hexahedron, (a1, a2, a3, h) for the prism. -1 for anything else.
int32_t hoelem_p2_lattice_position(hoelem_element_type kind, int32_t index, int32_t position[4]);
