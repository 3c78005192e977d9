// Tag system: two int -> int multimaps, from every known tag to its base tags
// and from every base tag to the tags containing it.
#include <algorithm>
#include <climits>

#include "core/containers/flat_containers.h"
#include "core/containers/hash_container_generic.h"
#include "core/tag_system_internal.h"
#include "quorvane_stubs.h"

namespace {

using relation_ops =
    hash_generic::multimap_ops<hash_generic::int_key, hash_generic::int_tuple_value<1, true>>;

// Relations sized from the expected number of tags: (n+3, n/2+2, 2, 2).
hash_multimap* new_relation(int n) {
    // Computed in 64 bits so that a large n is refused below instead of overflowing. For n = 10
    // this gives 13 buckets and room for 7 keys.
    const int64_t bucket_count = int64_t{n} + 3;
    const int64_t key_capacity = int64_t{n} / 2 + 2;
    if (bucket_count > INT32_MAX || key_capacity > INT32_MAX) return nullptr;
    return int_to_int_hash_multimap_new(static_cast<int32_t>(bucket_count),
                                        static_cast<int32_t>(key_capacity), 2, 2);
}

// A tag is known exactly when it is a key of the composite relation, which holds base tags as well
// as composite ones. Ids start at 1, so 0 means absent.
bool is_known(const quorvane_tag_system* ts, int32_t tag) {
    return int_hash_set_find(ts->composite->keys, &tag) != 0;
}
bool is_base(const quorvane_tag_system* ts, int32_t tag) {
    return int_hash_set_find(ts->base->keys, &tag) != 0;
}

// Cursor over the values of one key of a relation.
struct relation_walk {
    // key_id stays 0 when the key has no row; next then ends at once, so an unknown key walks like
    // an empty one.
    hash_multimap_cursor cursor;
    relation_walk(hash_multimap* relation, int32_t key) : cursor{relation, 0, 0, 0} {
        relation_ops::seek(&cursor, &key);
    }
    bool found() const { return cursor.key_id != 0; }
    // The next value id, 0 at the end.
    int32_t next() { return hash_multimap_cursor_next(&cursor); }
    int32_t value(int32_t id) const { return hash_multimap_values<int32_t>(cursor.multimap)[id]; }
};

// The next free number moves on with wrapping arithmetic: tags span all ints.
int32_t advance_free(quorvane_tag_system* ts) {
    // Unsigned addition lets INT32_MAX step on to INT32_MIN without signed overflow.
    ts->next_free = static_cast<int32_t>(static_cast<uint32_t>(ts->next_free) + 1u);
    return ts->next_free;
}

// Makes room in a relation for `new_keys` (0 or 1) more keys and `values`
// more values, so the inserts that follow cannot fail half-way.
bool reserve(hash_multimap* relation, int new_keys, int64_t values) {
    if (new_keys && !relation_ops::reserve_key(relation)) return false;
    return hash_generic::multimap_layout::reserve_values(relation, values, sizeof(int32_t));
}

// Records a new base tag in both relations; the tag must be unknown.
quorvane_status record_base_tag(quorvane_tag_system* ts, int32_t tag) {
    // Room is made in both relations before either insert, so running out of memory here can't
    // leave the tag known to one and missing from the other.
    if (!reserve(ts->composite, 1, 1) || !reserve(ts->base, 1, 1)) return QUORVANE_STATUS_NO_MEMORY;
    // A base tag is its own definition: tag 5 maps to {5} in both directions. A request for the
    // union {5} therefore finds tag 5 itself and creates nothing.
    if (!int_to_int_hash_multimap_insert(ts->composite, &tag, &tag) ||
        !int_to_int_hash_multimap_insert(ts->base, &tag, &tag))
        return QUORVANE_STATUS_NO_MEMORY;
    return QUORVANE_STATUS_OK;
}

// The first tag containing union_set's first base tag whose set is exactly
// the union, into *tag; false when there is none (tag 0 is a valid answer).
bool find_tag_with_set(quorvane_tag_system* ts, const flat_int_hash_set* union_set, int32_t* tag) {
    // A tag with the wanted set must contain each of its members, so walking the tags of one
    // member is enough. The union must not be empty, since its ids start at 1.
    relation_walk containing(ts->base, union_set->keys[1]);
    for (int32_t id = containing.next(); id; id = containing.next()) {
        const int32_t q = containing.value(id);
        relation_walk definition(ts->composite, q);
        int32_t n = 0;
        bool inside = true;
        for (int32_t v = definition.next(); v; v = definition.next()) {
            if (!flat_int_hash_set_find(union_set, definition.value(v))) {
                inside = false;
                break;
            }
            ++n;
        }
        // A definition lists a base tag once, so being inside the union and having its size means
        // the sets are equal. For the union {2, 5}, a tag with {2, 5, 7} fails at 7, and one with
        // {2} has n = 1 instead of 2.
        if (inside && n == union_set->count) {
            *tag = q;
            return true;
        }
    }
    return false;
}

}  // namespace

// Tag 0 is recorded as a base tag from the start, so a new system already has one known tag.
// Numbering starts from next_free = 0, left by the zero-filled block.
quorvane_tag_system* quorvane_tag_system_new(int n) {
    auto* ts = static_cast<quorvane_tag_system*>(quorvane_calloc(1, sizeof(quorvane_tag_system)));
    if (!ts) return nullptr;
    ts->composite = new_relation(n);
    ts->base = new_relation(n);
    if (!ts->composite || !ts->base || record_base_tag(ts, 0) != QUORVANE_STATUS_OK) {
        quorvane_tag_system_delete(ts);
        return nullptr;
    }
    return ts;
}

void quorvane_tag_system_delete(quorvane_tag_system* tag_system) {
    if (!tag_system) return;
    hash_multimap_free(tag_system->composite);
    hash_multimap_free(tag_system->base);
    quorvane_free(tag_system);
}

quorvane_tag_system* quorvane_tag_system_clone(quorvane_tag_system* tag_system) {
    if (!tag_system) return nullptr;
    auto* ts = static_cast<quorvane_tag_system*>(quorvane_calloc(1, sizeof(quorvane_tag_system)));
    if (!ts) return nullptr;
    // The clone goes on numbering where the source stands, so both hand out the same next tag
    // until their contents differ.
    ts->next_free = tag_system->next_free;
    ts->composite = int_to_int_hash_multimap_clone(tag_system->composite);
    // The second copy is tried only after the first succeeded, so a NULL base relation stands for
    // either failure.
    ts->base = ts->composite ? int_to_int_hash_multimap_clone(tag_system->base) : nullptr;
    if (!ts->base) {
        quorvane_tag_system_delete(ts);
        return nullptr;
    }
    return ts;
}

quorvane_status quorvane_tag_system_add_base_tag(quorvane_tag_system* tag_system, int tag) {
    if (!tag_system) return QUORVANE_STATUS_ERROR;
    // Adding a tag twice succeeds without change. A number already used by a composite tag also
    // returns OK and stays composite.
    if (is_known(tag_system, tag)) return QUORVANE_STATUS_OK;
    return record_base_tag(tag_system, tag);
}

quorvane_status quorvane_tag_system_create_base_tag(quorvane_tag_system* tag_system, int* tag) {
    if (!tag_system || !tag) return QUORVANE_STATUS_ERROR;
    // next_free may still be in use: the search starts on it and moves on only while the tag is
    // known. In a new system 0 is taken, so the first created tag is 1.
    int32_t t = tag_system->next_free;
    while (is_known(tag_system, t)) t = advance_free(tag_system);
    *tag = t;
    return record_base_tag(tag_system, t);
}

// Finds or creates the tag that stands for the union of the given tags' base tags. On entry
// *composite proposes a number, used when it is at least 1, not yet known and no existing tag has
// the same set; on return it holds the answer, or 0 on failure. The caller's tags array is left
// sorted. An unknown tag in it gives status 1.
quorvane_status quorvane_tag_system_get_composite_tag(quorvane_tag_system* tag_system, int* tags,
                                                      int n, int* composite) {
    if (!tag_system || !composite || (n > 0 && !tags)) return QUORVANE_STATUS_ERROR;
    const int32_t proposed = *composite;
    if (n == 0) {
        *composite = 0;
        return QUORVANE_STATUS_OK;
    }
    // The largest n accepted is 1073741823, for which 2n + 1 is exactly INT32_MAX.
    const int64_t union_size = 2 * int64_t{n} + 1;
    if (n < 0 || union_size > INT32_MAX) {
        *composite = 0;
        return QUORVANE_STATUS_NO_MEMORY;
    }
    // Ascending order: a valid strict weak order, so the sort is well defined.
    std::sort(tags, tags + n);

    flat_int_hash_set* union_set =
        flat_int_hash_set_new(static_cast<int32_t>(union_size), static_cast<int32_t>(union_size));
    quorvane_status status = QUORVANE_STATUS_OK;
    int32_t result = 0;
    if (!union_set) status = QUORVANE_STATUS_NO_MEMORY;
    // Composite tags are flattened as they are read: if tag 4 stands for {1, 2}, then the tags 3
    // and 4 give the union {1, 2, 3}. Base tags reached more than once enter the set once.
    for (int i = 0; status == QUORVANE_STATUS_OK && i < n; ++i) {
        relation_walk definition(tag_system->composite, tags[i]);
        if (!definition.found()) status = 1;
        for (int32_t v = definition.next(); status == QUORVANE_STATUS_OK && v;
             v = definition.next())
            if (!flat_int_hash_set_insert(union_set, definition.value(v)))
                status = QUORVANE_STATUS_NO_MEMORY;
    }
    if (status == QUORVANE_STATUS_OK && !find_tag_with_set(tag_system, union_set, &result)) {
        // Without a usable proposal the search starts after next_free, not on it. With next_free =
        // 2 and tags up to 2 known, the new composite tag is 3.
        int32_t t = proposed >= 1 ? proposed : advance_free(tag_system);
        while (is_known(tag_system, t)) t = advance_free(tag_system);
        // Room for the whole definition first: a failure leaves no partial tag.
        if (!reserve(tag_system->composite, 1, union_set->count) ||
            !reserve(tag_system->base, 0, union_set->count)) {
            // No new key is reserved in the base relation, because each member of the union is
            // already a base tag with a row there.
            status = QUORVANE_STATUS_NO_MEMORY;
        } else {
            // Each pair is entered in both directions, which keeps find_tag_with_set and the
            // definition walk in agreement.
            for (int32_t id = 1; id <= union_set->count; ++id) {
                const int32_t b = union_set->keys[id];
                int_to_int_hash_multimap_insert(tag_system->composite, &t, &b);
                int_to_int_hash_multimap_insert(tag_system->base, &b, &t);
            }
            result = t;
        }
    }
    flat_int_hash_set_free(union_set);
    *composite = status == QUORVANE_STATUS_OK ? result : 0;
    return status;
}

// A base tag yields itself with a count of 1, an unknown tag a count of 0 and status 1. base_tags
// must have room for the whole definition; quorvane_tag_system_get_buffer_size gives a size in
// bytes that is enough.
quorvane_status quorvane_tag_system_get_composite_tag_definition(quorvane_tag_system* tag_system,
                                                                 int tag, int* count,
                                                                 int* base_tags) {
    if (!tag_system || !count || !base_tags) return QUORVANE_STATUS_ERROR;
    *count = 0;
    relation_walk definition(tag_system->composite, tag);
    for (int32_t v = definition.next(); v; v = definition.next())
        base_tags[(*count)++] = definition.value(v);
    return *count == 0 ? 1 : QUORVANE_STATUS_OK;
}

// Composite tags are the known tags that have no row of their own in the base relation. A NULL
// system counts as an empty one and succeeds.
quorvane_status quorvane_tag_system_get_composite_tag_list(quorvane_tag_system* tag_system,
                                                           int* count, int* tags) {
    if (!count || !tags) return QUORVANE_STATUS_ERROR;
    *count = 0;
    if (!tag_system) return QUORVANE_STATUS_OK;
    const hash_set* known = tag_system->composite->keys;
    const int32_t* keys = hash_set_keys<int32_t>(known);
    for (int32_t id = 1; id <= known->count; ++id)
        if (!is_base(tag_system, keys[id])) tags[(*count)++] = keys[id];
    return QUORVANE_STATUS_OK;
}

// Counts base and composite tags together, tag 0 included.
quorvane_status quorvane_tag_system_get_tag_count(quorvane_tag_system* tag_system, int* count) {
    if (!count) return QUORVANE_STATUS_ERROR;
    *count = tag_system ? tag_system->composite->keys->count : 0;
    return QUORVANE_STATUS_OK;
}

// Positions run from 1 to the count given by quorvane_tag_system_get_tag_count, so the two calls
// together visit every known tag.
quorvane_status quorvane_tag_system_get_tag_tag(quorvane_tag_system* tag_system, int i, int* tag) {
    if (!tag_system || !tag) return QUORVANE_STATUS_ERROR;
    const hash_set* known = tag_system->composite->keys;
    if (i < 1 || i > known->count) return QUORVANE_STATUS_ERROR;
    *tag = hash_set_keys<int32_t>(known)[i];
    return QUORVANE_STATUS_OK;
}

// The answer is a status, so compare it with QUORVANE_STATUS_OK instead of using it as a truth
// value. A NULL system answers like an absent tag.
quorvane_status quorvane_tag_system_is_tag_present(quorvane_tag_system* tag_system, int tag) {
    return tag_system && is_known(tag_system, tag) ? QUORVANE_STATUS_OK : QUORVANE_STATUS_ERROR;
}

quorvane_status quorvane_tag_system_is_base_tag_present(quorvane_tag_system* tag_system, int tag) {
    return tag_system && is_base(tag_system, tag) ? QUORVANE_STATUS_OK : QUORVANE_STATUS_ERROR;
}

// Gives one size in bytes that holds either the list of all known tags or the longest single
// definition, with a minimum of two ints.
int quorvane_tag_system_get_buffer_size(quorvane_tag_system* tag_system) {
    if (!tag_system) return QUORVANE_STATUS_ERROR;
    const hash_multimap* relation = tag_system->composite;
    const int64_t v = relation->value_count;
    const int64_t k = relation->keys->count;
    // With few values their total serves as the bound, since no definition can be longer than all
    // of them together. Base tags 0, 1 and 2 plus a composite {1, 2} make 5 values and 4 keys,
    // hence 20 bytes.
    int64_t longest = v;
    if (v >= 11) {
        // Definitions are the runs of values under each key's row.
        longest = 0;
        for (int32_t id = 1; id <= k; ++id) {
            // The cursor is placed on the row by key id, so no lookup by tag is needed.
            hash_multimap_cursor c{const_cast<hash_multimap*>(relation), uint32_t(id), 0, 0};
            int64_t length = 0;
            while (hash_multimap_cursor_next(&c)) ++length;
            longest = std::max(longest, length);
        }
    }
    // The product is formed in 64 bits and capped at INT_MAX, so a huge system can't turn the size
    // negative.
    const int64_t bytes = 4 * std::max({int64_t{2}, k, longest});
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}
