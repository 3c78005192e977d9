/* The mesh cracker: duplicates vertices along an internal surface of a volume
 * mesh and hands the cracked mesh back as a new mesh.
 *
 * Order of use: new, set_input_mesh once, one crack operation, then
 * get_output_mesh any number of times, then delete. The cracker keeps a flat
 * copy of the vertices (coordinates, tags), edges, triangles, quadrangles and
 * volume elements (with tags) of its input; no other attribute is carried.
 *
 * Ownership: the cracker takes over the context given to new and deletes it,
 * with every object still attached to it, in quorvane_mesh_cracker_delete.
 * Each output mesh lives in a new context of its own; release it by deleting
 * that context (quorvane_mesh_get_context, then quorvane_context_delete).
 *
 * Messages (all with code 0) go through the cracker's context; the status
 * alone tells success (0), an invalid argument or refused call (-1) or
 * exhausted memory (-5). */
#ifndef QUORVANE_MESH_CRACKER_H
#define QUORVANE_MESH_CRACKER_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quorvane_mesh_cracker quorvane_mesh_cracker;

/* A new empty cracker that owns context from now on; NULL for a NULL context
 * or when memory runs out (the context then stays the caller's). */
QUORVANE_API quorvane_mesh_cracker* quorvane_mesh_cracker_new(quorvane_context* context);

/* Loads the mesh through its getters: 0; a getter's non-zero status
 * unchanged; -1 for a NULL cracker, a cracker already loaded, a negative
 * count or a vertex number outside 1..vertex count in an edge, face or
 * element (an element whose first vertex is 0 is skipped, an item of only
 * zeros is a removed one); -5 when memory runs out. A failed load leaves the
 * cracker empty. */
QUORVANE_API quorvane_status quorvane_mesh_cracker_set_input_mesh(quorvane_mesh_cracker* cracker,
                                                                  quorvane_mesh* mesh);

/* Writes the cracker's current state into a new in-memory mesh in a new
 * context and stores it in *out (see ownership above); removed faces are left
 * out. 0; -1 for a NULL argument or when the context or mesh cannot be made;
 * a setter's non-zero status unchanged (*out then untouched). */
QUORVANE_API quorvane_status quorvane_mesh_cracker_get_output_mesh(quorvane_mesh_cracker* cracker,
                                                                   quorvane_mesh** out);

/* Releases the cracker and deletes its context; NULL is ignored. */
QUORVANE_API void quorvane_mesh_cracker_delete(quorvane_mesh_cracker* cracker);

/* Cracks along surface triangles of the loaded mesh. triangles holds 3 vertex
 * numbers per crack triangle; triangle_blocks holds n_triangle_blocks + 1
 * non-decreasing offsets starting at 0, block b covering positions
 * blocks[b-1]+1..blocks[b], its new faces tagged side1_tags[b-1] (the face
 * runs like an outward face of the element it bounds) or side2_tags[b-1].
 * The uncracked vertices and edges stay shared. options bit 0: the boundary
 * of the crack surface is not forced to stay shared; bit 1: copies move a
 * quarter of the way towards the centroid of their elements. 0 when cracked
 * or when there is nothing to do (a non-positive last block entry, with a
 * message); -1 for a NULL cracker or array, bad blocks, a crack face or
 * vertex not in the mesh (with a message), or a cracker already cracked; -5
 * when memory runs out or a working container would be empty. */
QUORVANE_API quorvane_status quorvane_mesh_cracker_crack_along_triangles(
    quorvane_mesh_cracker* cracker, const int* triangles, const int* triangle_blocks,
    int n_triangle_blocks, const int* side1_tags, const int* side2_tags,
    const int* uncracked_edges, int n_uncracked_edges, const int* uncracked_vertices,
    int n_uncracked_vertices, int options);

/* As quorvane_mesh_cracker_crack_along_triangles with crack quadrangles too
 * (4 vertex numbers per quadrangle in cyclic order, blocks and tags laid out
 * alike); a NULL block array means no crack face of that kind. */
QUORVANE_API quorvane_status quorvane_mesh_cracker_crack_along_triangles_and_quadrangles(
    quorvane_mesh_cracker* cracker, const int* triangles, const int* triangle_blocks,
    int n_triangle_blocks, const int* tri_side1_tags, const int* tri_side2_tags,
    const int* quadrangles, const int* quadrangle_blocks, int n_quadrangle_blocks,
    const int* quad_side1_tags, const int* quad_side2_tags, const int* uncracked_edges,
    int n_uncracked_edges, const int* uncracked_vertices, int n_uncracked_vertices,
    int options);

/* Cracks along every face shared by a volume element tagged tag_a and one
 * tagged tag_b: each crack vertex gets one duplicate, taken by every element
 * not tagged tag_a; each crack face is then present on the old vertices
 * tagged tag_a_side_tag and on the duplicates tagged tag_b_side_tag. options
 * bit 0: the rim of the crack surface stays shared; bit 1: duplicates move a
 * quarter of the way towards the centroid of the elements that use them.
 * 0 (also when there is no crack face, with a message); -1 for a NULL
 * cracker, a cracker already cracked or a failed map insertion; -5 when
 * memory runs out. */
QUORVANE_API quorvane_status quorvane_mesh_cracker_crack_between_volume_elements_with_tags(
    quorvane_mesh_cracker* cracker, int tag_a, int tag_b, int tag_a_side_tag, int tag_b_side_tag,
    int options);

#ifdef __cplusplus
}
#endif

#endif
