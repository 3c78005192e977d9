/* Iterators over the elements that touch tagged edges or triangles.
 *
 * Three kinds answer one question each: which tetrahedra have an edge that
 * carries a tag, which tetrahedra have a face that carries a tag, and which
 * triangles have a side that carries a tag. A side matches a mesh edge or
 * triangle with the same vertices in any order. An element found through a
 * composite tag is found under each of its base tags and under the composite
 * tag itself. The mesh is read once, when the iterator is made: it is a
 * snapshot, independent of the mesh's and the context's lifetimes.
 *
 * For each KIND below:
 *   quorvane_mesh_iterator_KIND_new(mesh): the iterator, or NULL for a NULL
 *     mesh, a failing mesh getter, a tag unknown to the mesh's tag system or
 *     when memory runs out;
 *   quorvane_mesh_iterator_KIND_initialize(iterator, tag): starts a walk over
 *     the elements of the tag; 0, -1 for a NULL iterator;
 *   quorvane_mesh_iterator_KIND_next(iterator): positive while an element is
 *     available, 0 at the end of the walk (and until the next initialize) or
 *     for a NULL iterator;
 *   quorvane_mesh_iterator_KIND_get(iterator): the current element's index
 *     (from 1), 0 when there is none; initialize leaves it at the previous
 *     walk's element until next is called;
 *   quorvane_mesh_iterator_KIND_delete(iterator): releases it; NULL ignored.
 * The four walking operations accept an iterator of any kind. The elements of
 * one tag come grouped by the remainder of their index over a divisor fixed at
 * construction, in increasing index order within a group.
 */
#ifndef QUORVANE_MESH_ITERATORS_H
#define QUORVANE_MESH_ITERATORS_H

#include "quorvane/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quorvane_mesh_iterator quorvane_mesh_iterator;

/* Columns: X(KIND). */
#define QUORVANE_MESH_ITERATOR_KINDS(X) \
    X(tetra_using_edge_with_tag)        \
    X(tetra_using_triangle_with_tag)    \
    X(triangle_using_edge_with_tag)

#define QUORVANE_MESH_DECLARE_ITERATOR_(kind)                                                          \
    QUORVANE_API quorvane_mesh_iterator* quorvane_mesh_iterator_##kind##_new(quorvane_mesh* mesh);     \
    QUORVANE_API quorvane_status quorvane_mesh_iterator_##kind##_initialize(quorvane_mesh_iterator* it, \
                                                                            int tag);                  \
    QUORVANE_API int quorvane_mesh_iterator_##kind##_next(quorvane_mesh_iterator* it);                 \
    QUORVANE_API int quorvane_mesh_iterator_##kind##_get(quorvane_mesh_iterator* it);                  \
    QUORVANE_API void quorvane_mesh_iterator_##kind##_delete(quorvane_mesh_iterator* it);
QUORVANE_MESH_ITERATOR_KINDS(QUORVANE_MESH_DECLARE_ITERATOR_)
#undef QUORVANE_MESH_DECLARE_ITERATOR_

#ifdef __cplusplus
}
#endif

#endif
