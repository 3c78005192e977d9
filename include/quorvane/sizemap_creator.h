/* Sizemap generators: the sizemap creator (a default size, a gradation and
 * shapes asking for sizes, turned into a size field over space), the
 * boundary-layer sizemap creator (layer thicknesses per surface tag) and the
 * proximity-based size field of a planar triangle mesh. */
#ifndef QUORVANE_SIZEMAP_CREATOR_H
#define QUORVANE_SIZEMAP_CREATOR_H

#include "quorvane/mesh.h"
#include "quorvane/sizemap.h"
#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quorvane_sizemap_creator quorvane_sizemap_creator;
typedef struct quorvane_boundary_layer_sizemap_creator quorvane_boundary_layer_sizemap_creator;

/* A creator of type 1 (isotropic) or 2 (anisotropic) over the region
 * [box_min, box_max], attached to the context. NULL for a NULL context, another
 * type, a NULL, non-finite or reversed box, or out of memory. */
QUORVANE_API quorvane_sizemap_creator* quorvane_sizemap_creator_new(quorvane_context* context,
                                                                    int type,
                                                                    const double box_min[3],
                                                                    const double box_max[3]);
/* Detaches the creator from its context and destroys it; NULL is ignored. */
QUORVANE_API void quorvane_sizemap_creator_delete(quorvane_sizemap_creator* creator);
/* The size where no shape asks for less (the last one given counts). 0; -1
 * for a NULL creator or a negative or non-finite size; -5 out of memory. */
QUORVANE_API quorvane_status quorvane_sizemap_creator_add_constraint_default(
    quorvane_sizemap_creator* creator, double size);
/* The growth factor g of sizes away from the shapes: size + distance x ln g
 * (the last one given counts; 0 turns grading off). 0; -1 for a NULL creator,
 * a negative, non-finite or 0 < g < 1 gradation; -5 out of memory. */
QUORVANE_API quorvane_status quorvane_sizemap_creator_add_constraint_default_gradation(
    quorvane_sizemap_creator* creator, double gradation);
/* A ball asking for size. 0; -1 for a NULL creator, a negative or
 * non-finite size or radius, a NULL or non-finite centre; -5 out of memory. */
QUORVANE_API quorvane_status quorvane_sizemap_creator_add_constraint_on_sphere(
    quorvane_sizemap_creator* creator, const double center[3], double radius, double size);
/* A capped cylinder of the radius around the segment [p1, p2]. As the sphere;
 * -1 also when p1 = p2. */
QUORVANE_API quorvane_status quorvane_sizemap_creator_add_constraint_on_cylinder(
    quorvane_sizemap_creator* creator, const double p1[3], const double p2[3], double radius,
    double size);
/* A hexahedron: p1 p2 p3 p4 counterclockwise seen from the face p5 p6 p7 p8,
 * p(i+4) across from p(i). As the sphere, without a radius. */
QUORVANE_API quorvane_status quorvane_sizemap_creator_add_constraint_on_hexahedron(
    quorvane_sizemap_creator* creator, const double p1[3], const double p2[3], const double p3[3],
    const double p4[3], const double p5[3], const double p6[3], const double p7[3],
    const double p8[3], double size);
/* A single point asking for size. As the sphere, without a radius. */
QUORVANE_API quorvane_status quorvane_sizemap_creator_add_constraint_on_point(
    quorvane_sizemap_creator* creator, const double xyz[3], double size);
/* A new type 7 (creator type 1) or type 9 (type 2, metric diag(1/h^2)) sizemap
 * on the creator's context, owning copies of everything it needs: the creator
 * may change or go afterwards. NULL for a NULL creator or out of memory. */
QUORVANE_API quorvane_sizemap* quorvane_sizemap_creator_generate_sizemap(
    quorvane_sizemap_creator* creator);

/* A creator of layer laws over the surface mesh (referenced, not owned); it
 * belongs to no context. NULL out of memory. */
QUORVANE_API quorvane_boundary_layer_sizemap_creator* quorvane_boundary_layer_sizemap_creator_new(
    quorvane_mesh* mesh);
/* Releases the creator and its laws; NULL is ignored. Sizemaps generated from
 * it must be deleted first. */
QUORVANE_API void quorvane_boundary_layer_sizemap_creator_delete(
    quorvane_boundary_layer_sizemap_creator* creator);
/* The law of one surface tag: first height h0 (times the triangle's longest
 * edge when relative is non-zero), ratio r1 for the first first_layers
 * layers, then r2 (r1 when r2 <= 1), no layer beyond max_layers (>= 1). 0
 * when stored or when the tag already has a law (the first stays); -1 for a
 * NULL creator; -5 out of memory (nothing stored). */
QUORVANE_API quorvane_status quorvane_boundary_layer_sizemap_creator_add_constraint_on_tag(
    quorvane_boundary_layer_sizemap_creator* creator, double h0, double r1, double r2,
    int first_layers, int max_layers, int relative, int tag);
/* The number of tags with a law; 0 for a NULL creator. */
QUORVANE_API int quorvane_boundary_layer_sizemap_creator_get_number_of_tags(
    quorvane_boundary_layer_sizemap_creator* creator);
/* A type 19 sizemap over the creator's mesh that reads the creator at every
 * call (it must outlive the sizemap). NULL for a NULL creator or mesh or out
 * of memory. */
QUORVANE_API quorvane_sizemap* quorvane_boundary_layer_sizemap_creator_generate_sizemap(
    quorvane_boundary_layer_sizemap_creator* creator);

/* A per-vertex sizemap of a planar triangle mesh from the proximity of its
 * boundary (its mesh edges): ratio x the distance to the facing boundary at
 * boundary vertices that have one, default_size elsewhere and below epsilon.
 * aniso 0: type 4; otherwise type 8, the proximity size along the direction
 * to the facing boundary and default_size across it. Boundary segments whose
 * direction cosine is at least cos_limit count as aligned, not facing. NULL
 * on failure, with a message to the mesh's context (-2000 for mesh data,
 * -3000 for memory); no message for a NULL mesh. */
QUORVANE_API quorvane_sizemap* quorvane_proximity2D_compute_core(quorvane_mesh* mesh, double ratio,
                                                                 double default_size, int aniso,
                                                                 double epsilon, double cos_limit);

#ifdef __cplusplus
}
#endif

#endif
