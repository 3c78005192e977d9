// Records and geometric helpers of the sizemap creator, shared with its tests.
#pragma once

#include <cstdint>

#include "quorvane/sizemap_creator.h"
#include "sizing/boxgrid.h"

enum sizemap_constraint_kind : int32_t {
    sizemap_constraint_kind_default = 1,
    sizemap_constraint_kind_sphere = 2,
    sizemap_constraint_kind_cylinder = 3,
    sizemap_constraint_kind_hexahedron = 4,
    sizemap_constraint_kind_point = 5,
    sizemap_constraint_kind_default_gradation = 6,
};

struct sizemap_constraint {
    int32_t kind;
    double box_min[3];
    double box_max[3];
    double size;  // the gradation for kind 6
    // sphere: centre, radius; cylinder: radius, p1, p2, p2 - p1, 1/|p2 - p1|;
    // hexahedron: the eight vertices; point: the point.
    double parameters[24];
};

// What an evaluation reads of a shape, in one small record per shape (item
// order) so that the shapes of a cell stay in cache; only spheres are measured
// from it, the other kinds from their full copy.
struct sizemap_eval_shape {
    double centre[3];
    double radius;
    double radius_squared;
    double size;
    int32_t kind;
};

struct sizemap_creator_data {
    quorvane_context* context;
    double box_min[3], box_max[3];
    double tolerance;  // 0.0003 x the box diagonal
    double default_size;
    double gradation;
    double log_gradation;
    int32_t shape_count;
    sizemap_constraint** shapes;  // shape i is entry i - 1
    boxgrid* grid;                // indexes the grown boxes
    sizemap_constraint* shape_block;  // the copies, in one block for locality
    sizemap_eval_shape* eval_shapes;  // shape i is entry i - 1
};

sizemap_creator_data* sizemap_creator_build_data(quorvane_sizemap_creator* creator);
void sizemap_creator_data_free(void* data);
int sizemap_creator_eval_iso(const double xyz[3], double* size_out, void* data);
int sizemap_creator_eval_aniso(const double xyz[3], double* metric_out, void* data);

// 1 when the point is inside the shape, else 0; the distance (0 inside) goes
// to distance_out when it is not NULL.
int sizemap_constraint_distance(const sizemap_constraint* shape, const double xyz[3],
                                double* distance_out);
double point_tetrahedron_distance(const double xyz[3], const double q1[3], const double q2[3],
                                  const double q3[3], const double q4[3]);
double point_triangle_distance(const double xyz[3], const double q1[3], const double q2[3],
                               const double q3[3]);
