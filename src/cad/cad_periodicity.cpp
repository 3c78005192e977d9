// Periodicity statements of a cad: the three id maps and the face and edge
// multiple periodicity records.
#include "quorvane/cad_periodicity.h"

#include "cad/cad_internal.h"

namespace {

// The stored tuple of the key's k-th value (k from 1, row slots in turn and
// each chain in link order); NULL when the key is unknown or has fewer.
const int32_t* kth_tuple(const hash_multimap* map, int key, int k, int width) {
    // The lookup has two steps: the id is turned into a key position in the map's key table, then
    // the k-th value id of that key is fetched. Value id 0 stands for "no such value", so it must
    // be tested before it is used as an index.
    const int32_t id = hash_multimap_kth_value_id(map, int_hash_multimap_find_key(map->keys, &key), k);
    // Tuples lie back to back in one int array, width ints each, so value id 3 in a map of width 4
    // starts at int 12. The width must match the map: 1 for faces, 4 for edges, 3 for points. The
    // product is taken in 64 bits so a large id cannot overflow it. The pointer refers to the
    // map's own storage, so callers copy the ints out at once.
    return id ? static_cast<const int32_t*>(map->values) + static_cast<int64_t>(id) * width
              : nullptr;
}

quorvane_status count_of(const hash_multimap* map, int key, int* count) {
    *count = hash_multimap_key_value_count(map, int_hash_multimap_find_key(map->keys, &key));
    // A count query has no failure of its own; the callers have already turned away a NULL cad or
    // count.
    return QUORVANE_STATUS_OK;
}

// The two directions of an edge or point statement: (f1, f2, other, extra...)
// under the first id and (f2, f1, first, extra...) under the other. The faces
// are kept only when both are known.
template <int Width, int32_t (*Insert)(hash_multimap*, const int32_t*, const int32_t*)>
quorvane_status add_pair(hash_multimap* map, int face1, int id1, int face2, int id2,
                         const int* extra) {
    // An unset id (0) or an entity paired with itself on the same face is accepted as a no-op and
    // reported as success. Equal ids on different faces do go through: edge 7 between faces 1 and
    // 2 is stored twice under key 7, as (1, 2, 7, ...) and (2, 1, 7, ...).
    if (id1 == 0 || id2 == 0 || (id1 == id2 && face1 == face2)) return QUORVANE_STATUS_OK;
    // One known face alone is dropped: faces 3 and 0 are both stored as 0, so a reader finds
    // either two real face ids or two zeros.
    const int f1 = face1 && face2 ? face1 : 0, f2 = face1 && face2 ? face2 : 0;
    // Edge 10 on face 1 paired with edge 20 on face 2, orientation 1, gives (1, 2, 20, 1) under
    // key 10 and (2, 1, 10, 1) under key 20. Each tuple starts with the face of its own key, which
    // is why the faces swap along with the ids.
    int32_t forward[Width] = {f1, f2, id2}, backward[Width] = {f2, f1, id1};
    // Slots from 3 on are the same in both directions. With Width 3 the loop never runs, so the
    // point form may pass a NULL extra.
    for (int i = 3; i < Width; ++i) forward[i] = backward[i] = extra[i - 3];
    // The forward tuple goes in first; if that insert fails, the backward one is not tried.
    if (!Insert(map, &id1, forward) || !Insert(map, &id2, backward)) return QUORVANE_STATUS_ERROR;
    return QUORVANE_STATUS_OK;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_status quorvane_cad_add_face_periodicity(quorvane_cad* cad, int face1,
                                                               int face2) {
    if (!cad) return QUORVANE_STATUS_ERROR;
    // Unlike edges and points, a face has no second id to tell two equal ones apart, so equal ids
    // are always skipped here, as is 0.
    if (face1 == face2 || face1 == 0 || face2 == 0) return QUORVANE_STATUS_OK;
    // Both directions are stored so the pair can be queried from either face: for 3 and 5, key 3
    // yields 5 and key 5 yields 3.
    if (!int_to_int_hash_multimap_insert(cad->face_periodicity_map, &face1, &face2) ||
        !int_to_int_hash_multimap_insert(cad->face_periodicity_map, &face2, &face1))
        return QUORVANE_STATUS_ERROR;
    return QUORVANE_STATUS_OK;
}

QUORVANE_API quorvane_status quorvane_cad_add_edge_periodicity(quorvane_cad* cad, int face1,
                                                               int edge1, int face2, int edge2,
                                                               int orientation) {
    if (!cad) return QUORVANE_STATUS_ERROR;
    // The address of the by-value parameter is enough, because add_pair copies the orientation
    // into both tuples before it returns.
    return add_pair<4, int_to_int_quad_hash_multimap_insert>(cad->edge_periodicity_map, face1,
                                                             edge1, face2, edge2, &orientation);
}

QUORVANE_API quorvane_status quorvane_cad_add_point_periodicity(quorvane_cad* cad, int face1,
                                                                int point1, int face2,
                                                                int point2) {
    if (!cad) return QUORVANE_STATUS_ERROR;
    // A point tuple ends at the other point's id, so there is nothing extra to pass.
    return add_pair<3, int_to_int_triple_hash_multimap_insert>(cad->point_periodicity_map, face1,
                                                               point1, face2, point2, nullptr);
}

QUORVANE_API quorvane_status quorvane_cad_get_face_id_periodicity_count(quorvane_cad* cad,
                                                                        int face_id, int* count) {
    if (!cad || !count) return QUORVANE_STATUS_ERROR;
    return count_of(cad->face_periodicity_map, face_id, count);
}

// Walks the partners of a face one at a time, with k counted from 1 rather than 0. A k with no
// partner gives an error and sets other_face to 0.
QUORVANE_API quorvane_status quorvane_cad_get_face_id_periodicity(quorvane_cad* cad, int face_id,
                                                                  int k, int* other_face) {
    if (!cad || !other_face) return QUORVANE_STATUS_ERROR;
    const int32_t* v = kth_tuple(cad->face_periodicity_map, face_id, k, 1);
    *other_face = v ? v[0] : 0;
    return v ? QUORVANE_STATUS_OK : QUORVANE_STATUS_ERROR;
}

QUORVANE_API quorvane_status quorvane_cad_get_edge_id_periodicity_count(quorvane_cad* cad,
                                                                        int edge_id, int* count) {
    if (!cad || !count) return QUORVANE_STATUS_ERROR;
    return count_of(cad->edge_periodicity_map, edge_id, count);
}

QUORVANE_API quorvane_status quorvane_cad_get_edge_id_periodicity(quorvane_cad* cad, int edge_id,
                                                                  int k, int* own_face,
                                                                  int* other_face,
                                                                  int* other_edge,
                                                                  int* orientation) {
    // Every output is mandatory and checked before the lookup, so this error leaves all of them
    // untouched.
    if (!cad || !own_face || !other_face || !other_edge || !orientation)
        return QUORVANE_STATUS_ERROR;
    const int32_t* v = kth_tuple(cad->edge_periodicity_map, edge_id, k, 4);
    // On a miss only the other edge and the orientation are zeroed; own_face and other_face keep
    // the caller's values, so the status has to be checked before they are read.
    if (!v) {
        *other_edge = *orientation = 0;
        return QUORVANE_STATUS_ERROR;
    }
    *own_face = v[0], *other_face = v[1], *other_edge = v[2], *orientation = v[3];
    // Success can still come with both faces 0, which means the statement was made without two
    // known faces.
    return QUORVANE_STATUS_OK;
}

QUORVANE_API quorvane_status quorvane_cad_get_point_id_periodicity_count(quorvane_cad* cad,
                                                                         int point_id,
                                                                         int* count) {
    if (!cad || !count) return QUORVANE_STATUS_ERROR;
    return count_of(cad->point_periodicity_map, point_id, count);
}

QUORVANE_API quorvane_status quorvane_cad_get_point_id_periodicity(quorvane_cad* cad,
                                                                   int point_id, int k,
                                                                   int* own_face,
                                                                   int* other_face,
                                                                   int* other_point) {
    if (!cad || !own_face || !other_face || !other_point) return QUORVANE_STATUS_ERROR;
    const int32_t* v = kth_tuple(cad->point_periodicity_map, point_id, k, 3);
    // As for edges, a miss zeroes only the partner id and leaves the two face outputs as they
    // were.
    if (!v) {
        *other_point = 0;
        return QUORVANE_STATUS_ERROR;
    }
    *own_face = v[0], *other_face = v[1], *other_point = v[2];
    return QUORVANE_STATUS_OK;
}

// The face and edge forms of the multiple periodicity differ only in the
// record array they use.
#define CAD_MULTIPLE_PERIODICITY_KINDS(X) \
    X(face, face_multiple_periodicity)    \
    X(edge, edge_multiple_periodicity)

// Defines four entry points for one kind: add with a function, add by points, count and get. The
// kind is pasted into the function names, while array must name a periodicity_record_array field
// of quorvane_cad. Both add forms also hand over the cad's generic_buffer_size, a single value
// shared by the face and edge records, so an add of either kind works on the same size.
#define CAD_DEFINE_MULTIPLE_PERIODICITY(kind, array)                                             \
    QUORVANE_API quorvane_status                                                                 \
        quorvane_cad_add_##kind##_multiple_periodicity_with_transformation_function(            \
            quorvane_cad* cad, const int* ids1, int count1, const int* ids2, int count2,         \
            quorvane_periodicity_transformation_function_t function, void* user_data) {         \
        if (!cad) return QUORVANE_STATUS_ERROR;                                                  \
        return periodicity_record_add_with_function(&cad->array, &cad->generic_buffer_size,     \
                                                    ids1, count1, ids2, count2, function,        \
                                                    user_data);                                  \
    }                                                                                            \
    QUORVANE_API quorvane_status                                                                 \
        quorvane_cad_add_##kind##_multiple_periodicity_with_transformation_function_by_points(  \
            quorvane_cad* cad, const int* ids1, int count1, const int* ids2, int count2,         \
            const double* source_points, int source_count, const double* target_points,          \
            int target_count) {                                                                  \
        if (!cad) return QUORVANE_STATUS_ERROR;                                                  \
        return periodicity_record_add_by_points(&cad->array, &cad->generic_buffer_size, ids1,   \
                                                count1, ids2, count2, source_points,             \
                                                source_count, target_points, target_count);      \
    }                                                                                            \
    QUORVANE_API quorvane_status quorvane_cad_get_##kind##_multiple_periodicity_count(          \
        quorvane_cad* cad, int* count) {                                                         \
        if (!cad || !count) return QUORVANE_STATUS_ERROR;                                        \
        *count = cad->array.count;                                                               \
        return QUORVANE_STATUS_OK;                                                               \
    }                                                                                            \
    QUORVANE_API quorvane_status quorvane_cad_get_##kind##_multiple_periodicity(                \
        quorvane_cad* cad, int i, int** ids1, int* count1, int** ids2, int* count2,              \
        quorvane_periodicity_transformation_function_t* function, void** user_data) {           \
        if (!cad) return QUORVANE_STATUS_ERROR;                                                  \
        return periodicity_record_get(&cad->array, i, ids1, count1, ids2, count2, function,     \
                                      user_data);                                                \
    }
// Expands to eight functions, four for faces and four for edges. They must stay inside the extern
// "C" block to keep C linkage, and a change to the macro body changes both kinds at once.
CAD_MULTIPLE_PERIODICITY_KINDS(CAD_DEFINE_MULTIPLE_PERIODICITY)
#undef CAD_DEFINE_MULTIPLE_PERIODICITY

}  // extern "C"
