// 3x3 determinant of the rows (a0, a1, a2), (a3, a4, a5), (a6, a7, a8).
#pragma once

// The operation order is fixed (products left to right, then each sum of three
// left to right) so that volumes and orientation tests agree bit for bit
// wherever they are computed; contraction into fused multiply-adds is off for
// the whole library.
inline double det3(double a0, double a1, double a2, double a3, double a4, double a5, double a6,
                   double a7, double a8) {
    const double plus = (a3 * a7 * a2 + a0 * a4 * a8) + a1 * a6 * a5;
    const double minus = (a4 * a6 * a2 + a0 * a7 * a5) + a1 * a3 * a8;
    return plus - minus;
}
