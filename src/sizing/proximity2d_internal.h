// Pieces of the proximity-based 2D sizemap shared with its tests and
// benchmark.
#pragma once

#include <cstdint>

#include "quorvane/sizemap_creator.h"

// A boundary segment (mesh edge a-b, as one source side orients it) that
// front entries come from, with the axis terms of segment_angle_cosine:
// A - B and sqrt(max(epsilon, |A - B|^2)), so that the cosine between two
// entries costs one dot product.
struct proximity_segment {
    int32_t a, b;
    double axis[3];
    double axis_length;
    double A[3], B[3];
};

// One front entry: the boundary segment nearest to local vertex k of the
// triangle whose list holds it, and the distance from that vertex to it. The
// segment is an index into the call's segment table, so that an entry is 24
// bytes and a triangle's list one contiguous run.
struct proximity_front_node {
    int32_t segment;
    int32_t k;
    double dist;
    int32_t a, b;  // the segment's vertex numbers, which most tests compare
};

// Distance from p to the segment [a, b]; out receives the vector from p to
// the closest point (b itself for a segment with squared length <= epsilon).
double point_segment_distance(const double p[3], const double a[3], const double b[3],
                              double out[3], double epsilon);
// Cosine of the angle between p0 - p1 and q0 - q1, squared lengths floored
// at epsilon.
double segment_angle_cosine(const double p0[3], const double p1[3], const double q0[3],
                            const double q1[3], double epsilon);

// What the propagation did: passes run, offers made and offers that changed
// a triangle, front entries held at the end.
struct proximity_report {
    int32_t passes;
    uint64_t offers_made;
    uint64_t offers;
    uint64_t entries;
};

// quorvane_proximity2D_compute_core, with the report filled when not NULL.
quorvane_sizemap* proximity2d_compute(quorvane_mesh* mesh, double ratio, double default_size,
                                      int aniso, double epsilon, double cos_limit,
                                      proximity_report* report);
