// The plain attribute families of the cad entities, generated from the
// tables of cad_attributes.h.
#include "cad/cad_internal.h"

// The public tables name the flag bits by value; they are these.
static_assert(kFacePeriodicitySet == 128 && kFaceDiscreteImposed == 4);
// If one of these constants changed without its table row, the generated setters and getters would
// work on a different bit from the code that uses the constant. The build stops here instead.
static_assert(kFaceFromTessellation == 2 && kEdgeFromTessellation == 1 && kEdgeDegenerated == 8 &&
              kWireFromTessellation == 1);
// These bits live in the flags of the cad, the ones above in the flags of the entities. The value
// 4 therefore appears both for a face and for the cad without a clash.
static_assert(kCadUseVertexTags == 1 && kCadUseEdgeTags == 2 && kCadUseFaceTags == 4 &&
              kCadThreadSafety == 8 && kCadHasDiscreteDefinition == 32);

namespace {

// The cad whose use-tag flags an entity's setters raise: the entity's own
// cad, through the face for edges and points, only while that face is in it.
quorvane_cad* flag_cad(quorvane_cad_face* face) { return cad_of_face(face); }
// An edge is tied to the cad through its face, so the flag reaches the cad only by way of
// cad_of_face.
quorvane_cad* flag_cad(quorvane_cad_edge* edge) { return cad_of_face(edge->face); }
// A wire holds its cad directly, so no face is involved.
quorvane_cad* flag_cad(quorvane_cad_wire* wire) { return wire->cad; }
quorvane_cad* flag_cad(quorvane_cad_point* point) { return cad_of_face(point->face); }
// Vertices and polygonal faces report no cad, so their setters store the value and raise nothing.
// The overloads must still exist, because raise_cad_flag is instantiated for each entity type that
// has a generated setter, even where the table asks for no flag.
quorvane_cad* flag_cad(quorvane_cad_vertex*) { return nullptr; }
quorvane_cad* flag_cad(quorvane_cad_polygonal_face*) { return nullptr; }

// The suffix of these four names is what the flag column of the attribute tables contains: the
// macros paste it after kFlag. A row with VTAG thus becomes kFlagVTAG, and a new keyword in the
// tables needs a constant here. NONE is 0, which raise_cad_flag takes as nothing to do.
constexpr uint32_t kFlagNONE = 0;
constexpr uint32_t kFlagVTAG = kCadUseVertexTags;
constexpr uint32_t kFlagETAG = kCadUseEdgeTags;
constexpr uint32_t kFlagFTAG = kCadUseFaceTags;

// Called by the generated setters after the value is stored. It only ever adds the bit: setting a
// tag back to 0 later does not lower the flag, so the flag means that such a tag was set at some
// time, not that one is non-zero now.
template <class E>
void raise_cad_flag(E* entity, uint32_t bit) {
    // Rows marked NONE leave here, before the cad is looked up.
    if (!bit) return;
    // An entity that is not tied to a cad at this moment raises nothing, and its setter still
    // succeeds. The flag is not raised afterwards by this function if the entity joins a cad
    // later.
    if (quorvane_cad* cad = flag_cad(entity)) cad->flags |= bit;
}

// Original ids: the list of ids an entity stands for; without a list the
// entity stands for its own id.
template <class E>
quorvane_status original_id_add(E* e, int id) {
    if (!e) return -1;
    // The list is created on the first call, with room for one id, so entities that stand only for
    // themselves cost no allocation. Once it exists, the entity's own id is no longer implied: for
    // an entity with id 5, adding 8 makes the count 1 and the first original id 8. To keep 5 as
    // well, it has to be added too.
    if (!e->original_ids && !(e->original_ids = int_vector_new(1))) return QUORVANE_STATUS_NO_MEMORY;
    // The id is appended without looking for an equal one here.
    return int_vector_push(e->original_ids, id) ? 0 : QUORVANE_STATUS_NO_MEMORY;
}

// Must agree with original_id_get, so that a loop from 1 to the count succeeds at each step. With
// no list, both behave as if there were a list of one entry holding the entity's own id.
template <class E>
quorvane_status original_id_count(E* e, int* count) {
    if (!e || !count) return -1;
    *count = e->original_ids ? e->original_ids->count : 1;
    return 0;
}

template <class E>
quorvane_status original_id_get(E* e, int i, int* id) {
    if (!e || !id) return -1;
    // The implied list of one: only index 1 exists, and it yields the current id of the entity,
    // read at the time of the call.
    if (!e->original_ids) {
        if (i != 1) return -1;
        *id = e->id;
        return 0;
    }
    // Positions count from 1, so i = 1 reads data[0]. An empty list refuses every index, and the
    // output is left untouched on refusal.
    if (i < 1 || i > e->original_ids->count) return -1;
    *id = e->original_ids->data[i - 1];
    return 0;
}

template <class E>
quorvane_status original_id_reset(E* e) {
    if (!e) return -1;
    // Empties the list but keeps it allocated for later additions. This is not the state of a new
    // entity: the list still exists, so the count becomes 0 and index 1 is refused, where an
    // entity without a list would report its own id. An entity that never had a list is left as it
    // is.
    if (e->original_ids) e->original_ids->count = 0;
    return 0;
}

}  // namespace

extern "C" {

// One table row gives a setter and a getter. The name serves both as the suffix of the exported
// functions and as the field of the structure, so renaming the field also renames the interface.
// The value is stored unchecked, and the flag is raised whatever the value is, 0 included. The
// getter leaves its output untouched when it returns -1.
#define CAD_INT_ATTRIBUTE_(entity, name, flag)                                              \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_set_##name(quorvane_cad_##entity* e, \
                                                                    int value) {            \
        if (!e) return -1;                                                                  \
        e->name = value;                                                                    \
        raise_cad_flag(e, kFlag##flag);                                                     \
        return 0;                                                                           \
    }                                                                                       \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_get_##name(quorvane_cad_##entity* e, \
                                                                    int* value) {           \
        if (!e || !value) return -1;                                                        \
        *value = e->name;                                                                   \
        return 0;                                                                           \
    }
// The table calls the macro once for each row, so a new integer attribute needs a row there and a
// field of the same name in the entity's structure, with no code here. The macro is undefined
// straight after use, as are the others below, which follow the same pattern for pairs, flag bits,
// original ids, properties, tests and callbacks.
QUORVANE_CAD_INT_ATTRIBUTES(CAD_INT_ATTRIBUTE_)
#undef CAD_INT_ATTRIBUTE_

#define CAD_PAIR_ATTRIBUTE_(entity, name, flag)                                             \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_set_##name(quorvane_cad_##entity* e, \
                                                                    int first, int second) { \
        if (!e) return -1;                                                                  \
        e->name[0] = first;                                                                 \
        e->name[1] = second;                                                                \
        raise_cad_flag(e, kFlag##flag);                                                     \
        return 0;                                                                           \
    }                                                                                       \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_get_##name(quorvane_cad_##entity* e, \
                                                                    int* first, int* second) { \
        if (!e || !first || !second) return -1;                                             \
        *first = e->name[0];                                                                \
        *second = e->name[1];                                                               \
        return 0;                                                                           \
    }
QUORVANE_CAD_PAIR_ATTRIBUTES(CAD_PAIR_ATTRIBUTE_)
#undef CAD_PAIR_ATTRIBUTE_

#define CAD_FLAG_ATTRIBUTE_(entity, name, bit)                                              \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_set_##name(quorvane_cad_##entity* e, \
                                                                    int value) {            \
        if (!e) return -1;                                                                  \
        if (value) e->flags |= (bit);                                                       \
        else e->flags &= ~static_cast<uint32_t>(bit);                                       \
        return 0;                                                                           \
    }                                                                                       \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_get_##name(quorvane_cad_##entity* e, \
                                                                    int* value) {           \
        if (!e || !value) return -1;                                                        \
        *value = (e->flags & (bit)) ? 1 : 0;                                                \
        return 0;                                                                           \
    }
QUORVANE_CAD_FLAG_ATTRIBUTES(CAD_FLAG_ATTRIBUTE_)
#undef CAD_FLAG_ATTRIBUTE_

#define CAD_ORIGINAL_IDS_(entity)                                                          \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_add_original_id(                  \
        quorvane_cad_##entity* e, int id) {                                                \
        return original_id_add(e, id);                                                     \
    }                                                                                      \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_get_original_id_count(            \
        quorvane_cad_##entity* e, int* count) {                                            \
        return original_id_count(e, count);                                                \
    }                                                                                      \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_get_original_id(                  \
        quorvane_cad_##entity* e, int i, int* id) {                                        \
        return original_id_get(e, i, id);                                                  \
    }                                                                                      \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_reset_original_id(                \
        quorvane_cad_##entity* e) {                                                        \
        return original_id_reset(e);                                                       \
    }
QUORVANE_CAD_ORIGINAL_ID_ENTITIES(CAD_ORIGINAL_IDS_)
#undef CAD_ORIGINAL_IDS_

#define CAD_PROPERTY_(entity)                                                              \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_set_property(                     \
        quorvane_cad_##entity* e, uint32_t bits) {                                         \
        if (!e) return -1;                                                                 \
        e->property |= bits;                                                               \
        return 0;                                                                          \
    }                                                                                      \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_unset_property(                   \
        quorvane_cad_##entity* e, uint32_t bits) {                                         \
        if (!e) return -1;                                                                 \
        e->property &= ~bits;                                                              \
        return 0;                                                                          \
    }                                                                                      \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_query_property(                   \
        quorvane_cad_##entity* e, uint32_t bits, int* value) {                             \
        if (!e || !value) return -1;                                                       \
        *value = (e->property & bits) ? 1 : 0;                                             \
        return 0;                                                                          \
    }
QUORVANE_CAD_PROPERTY_ENTITIES(CAD_PROPERTY_)
#undef CAD_PROPERTY_

// Getters writing 1 when the test on the entity e holds, else 0.
#define CAD_READER_(entity, name, test)                                                     \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_##name(quorvane_cad_##entity* e,    \
                                                                int* value) {                \
        if (!e || !value) return -1;                                                        \
        *value = (test) ? 1 : 0;                                                            \
        return 0;                                                                           \
    }
#define CAD_PRESENCE_GETTER_(entity, name, field) CAD_READER_(entity, name, e->field != nullptr)
#define CAD_FLAG_READER_(entity, name, bit) CAD_READER_(entity, name, (e->flags & (bit)) != 0)
QUORVANE_CAD_PRESENCE_GETTERS(CAD_PRESENCE_GETTER_)
QUORVANE_CAD_FLAG_READERS(CAD_FLAG_READER_)
#undef CAD_PRESENCE_GETTER_
#undef CAD_FLAG_READER_
#undef CAD_READER_

#define CAD_CALLBACK_SETTER_(entity, name, type)                                            \
    QUORVANE_API quorvane_status quorvane_cad_##entity##_set_##name(quorvane_cad_##entity* e, \
                                                                    type function) {         \
        if (!e) return -1;                                                                  \
        e->name = function;                                                                 \
        return 0;                                                                           \
    }
QUORVANE_CAD_CALLBACK_SETTERS(CAD_CALLBACK_SETTER_)
#undef CAD_CALLBACK_SETTER_

}  // extern "C"
