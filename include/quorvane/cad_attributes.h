/* The tables of the cad entities' plain attributes.
 *
 * Each table is the single source of a family of near-identical exported
 * functions (declared in cad.h) and of their implementation. Columns:
 *   ENTITY  the entity (face, edge, wire, vertex, point, polygonal_face)
 *   NAME    the attribute; also the name of the entity's field
 *   FLAG    the cad flag that setting the attribute raises on the entity's
 *           cad, when it has one: NONE, VTAG (use vertex tags), ETAG (use
 *           edge tags) or FTAG (use face tags)
 */
#ifndef QUORVANE_CAD_ATTRIBUTES_H
#define QUORVANE_CAD_ATTRIBUTES_H

/* quorvane_cad_ENTITY_set_NAME(entity, int value) and
 * quorvane_cad_ENTITY_get_NAME(entity, int* value): the value as it is. */
#define QUORVANE_CAD_INT_ATTRIBUTES(X)   \
    X(face, id, NONE)                    \
    X(face, uid, NONE)                   \
    X(face, orientation, NONE)           \
    X(face, tag, FTAG)                   \
    X(edge, id, NONE)                    \
    X(edge, sid, NONE)                   \
    X(edge, lsid, NONE)                  \
    X(edge, uid, NONE)                   \
    X(edge, tag, ETAG)                   \
    X(edge, orientation, NONE)           \
    X(edge, coorientation, NONE)         \
    X(wire, id, NONE)                    \
    X(wire, sid, NONE)                   \
    X(wire, lsid, NONE)                  \
    X(wire, uid, NONE)                   \
    X(wire, tag, ETAG)                   \
    X(vertex, uid, NONE)                 \
    X(point, tag, VTAG)                  \
    X(polygonal_face, id, NONE)          \
    X(polygonal_face, tag, NONE)

/* quorvane_cad_ENTITY_set_NAME(entity, int first, int second) and
 * quorvane_cad_ENTITY_get_NAME(entity, int* first, int* second): the values
 * of the entity's two ends. */
#define QUORVANE_CAD_PAIR_ATTRIBUTES(X)                  \
    X(edge, extremities, NONE)                           \
    X(edge, extremities_tag, VTAG)                       \
    X(edge, extremities_required_property, NONE)         \
    X(edge, extremities_corner_property, NONE)           \
    X(edge, extremities_artificial_property, NONE)       \
    X(edge, uv_extremities, NONE)                        \
    X(wire, extremities, NONE)                           \
    X(wire, extremities_tag, VTAG)                       \
    X(wire, extremities_required_property, NONE)         \
    X(wire, extremities_corner_property, NONE)           \
    X(wire, extremities_artificial_property, NONE)

/* quorvane_cad_ENTITY_set_NAME(entity, int value): non-zero sets the flag
 * BIT of the entity, 0 clears it; quorvane_cad_ENTITY_get_NAME(entity,
 * int* value) writes it as 0 or 1. Columns: ENTITY, NAME, BIT. */
#define QUORVANE_CAD_FLAG_ATTRIBUTES(X)  \
    X(face, from_tesselation, 2)         \
    X(edge, from_tesselation, 1)         \
    X(edge, degenerated, 8)              \
    X(wire, from_tesselation, 1)

/* Entities with a list of original ids (the ids they stand for):
 * quorvane_cad_ENTITY_add_original_id, _get_original_id_count,
 * _get_original_id and _reset_original_id. */
#define QUORVANE_CAD_ORIGINAL_ID_ENTITIES(X) X(face) X(edge) X(wire)

/* Entities with a caller-defined property word: quorvane_cad_ENTITY_set_property
 * (ORs the bits in), _unset_property (clears them) and _query_property
 * (1 when any of the bits is set). */
#define QUORVANE_CAD_PROPERTY_ENTITIES(X) X(face) X(edge)

/* The seven int arrays of a polygonal face, one value per side or point:
 * quorvane_cad_polygonal_face_set_NAME(pf, const int* values) and
 * quorvane_cad_polygonal_face_get_NAME(pf, int* values) copy the side count
 * of values. */
#define QUORVANE_CAD_POLYGONAL_FACE_ARRAYS(X) \
    X(edges_ids)                              \
    X(edges_tags)                             \
    X(edges_required_properties)              \
    X(points_ids)                             \
    X(points_tags)                            \
    X(points_required_properties)             \
    X(points_corner_properties)

/* quorvane_cad_ENTITY_NAME(entity, int* value): 1 when the entity has FIELD
 * (a discrete definition, a tessellator, a 3D curve), else 0. Columns:
 * ENTITY, NAME, FIELD. */
#define QUORVANE_CAD_PRESENCE_GETTERS(X)         \
    X(face, has_discrete_definition, discrete)   \
    X(face, has_tessellator, tessellator)        \
    X(edge, has_discrete_definition, discrete)   \
    X(edge, has_curve3d, curve3d)                \
    X(wire, has_discrete_definition, discrete)

/* quorvane_cad_ENTITY_NAME(entity, int* value): the entity's flag BIT as 0 or
 * 1: a periodicity with a periodic direction was set; the discrete geometry
 * is imposed. Columns: ENTITY, NAME, BIT. */
#define QUORVANE_CAD_FLAG_READERS(X)          \
    X(face, has_surface_periodicity, 128)     \
    X(face, geometry_is_imposed, 4)

/* quorvane_cad_ENTITY_set_NAME(entity, TYPE function): stores the function
 * called with the user data when the entity is destroyed, or the one that
 * makes a copy's user data. Columns: ENTITY, NAME, TYPE. */
#define QUORVANE_CAD_CALLBACK_SETTERS(X)                       \
    X(face, delete_function, quorvane_cad_delete_function_t)   \
    X(face, clone_function, quorvane_cad_clone_function_t)     \
    X(edge, delete_function, quorvane_cad_delete_function_t)   \
    X(edge, clone_function, quorvane_cad_clone_function_t)

/* Cad flags read by quorvane_cad_get_NAME / quorvane_cad_has_NAME(cad,
 * int* value) as 0 or 1. Columns: function name suffix, BIT. */
#define QUORVANE_CAD_FLAG_GETTERS(X)        \
    X(get_use_vtag, 1)                      \
    X(get_use_etag, 2)                      \
    X(get_use_ftag, 4)                      \
    X(get_thread_safety, 8)                 \
    X(has_discrete_definition, 32)

#endif
