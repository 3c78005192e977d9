// Iterators over the tetrahedra or triangles whose sides carry a tag.
//
// Construction reads the mesh once: a source table maps every mesh edge (or
// triangle), by its unordered vertices, to the tags it carries (base tags of
// its composite tag, and the composite itself when it has several); then each
// target element's sides are looked up there. A target meets the same tag
// again only through another of its own sides, so duplicates are dropped per
// element and the results are plain arrays grouped by tag, with no search
// through a tag's elements however many there are.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/containers/flat_containers.h"
#include "core/containers/hash_containers.h"
#include "core/containers/int_vector.h"
#include "core/owned.h"
#include "mesh/element_kinds.h"
#include "quorvane/mesh.h"
#include "quorvane/mesh_iterators.h"
#include "quorvane/mesh_periodicity.h"
#include "quorvane_stubs.h"

namespace {

// Dense ids 1..count for the tags met, in an open-addressing table that
// doubles (so lookups stay constant time for any number of tags).
struct tag_ids {
    int32_t* keys = nullptr;
    int32_t* ids = nullptr;  // 0: empty slot
    uint32_t mask = 0;
    int32_t count = 0;

    static uint32_t hash(int32_t tag) {
        uint32_t h = static_cast<uint32_t>(tag) * 0x9E3779B1u;
        return h ^ (h >> 15);
    }
    bool init(uint32_t slots) {
        keys = static_cast<int32_t*>(quorvane_calloc(slots, sizeof(int32_t)));
        ids = static_cast<int32_t*>(quorvane_calloc(slots, sizeof(int32_t)));
        mask = slots - 1;
        return keys && ids;
    }
    void release() {
        quorvane_free(keys);
        quorvane_free(ids);
        keys = ids = nullptr;
    }
    int32_t find(int32_t tag) const {
        if (!ids) return 0;
        for (uint32_t s = hash(tag) & mask;; s = (s + 1) & mask) {
            if (ids[s] == 0) return 0;
            if (keys[s] == tag) return ids[s];
        }
    }
    void place(int32_t tag, int32_t id) {
        uint32_t s = hash(tag) & mask;
        while (ids[s] != 0) s = (s + 1) & mask;
        keys[s] = tag;
        ids[s] = id;
    }
    // The tag's id, new when unknown; 0 when memory runs out.
    int32_t get_or_add(int32_t tag) {
        if (const int32_t id = find(tag)) return id;
        if (static_cast<uint64_t>(count + 1) * 2 > uint64_t{mask} + 1) {
            if (mask >= (1u << 30)) return 0;
            tag_ids bigger;
            if (!bigger.init((mask + 1) * 2)) {
                bigger.release();
                return 0;
            }
            for (uint32_t s = 0; s <= mask; ++s)
                if (ids[s]) bigger.place(keys[s], ids[s]);
            bigger.count = count;
            release();
            *this = bigger;
        }
        place(tag, ++count);
        return count;
    }
};

}  // namespace

struct quorvane_mesh_iterator {
    quorvane_mesh* mesh;  // not used after construction
    int_vector* tags;     // the requested tags
    int32_t position;     // 1-based place in tags of the tag being walked, 0 before
    tag_ids ids;
    int32_t* begin;     // ids.count + 2 offsets: the entries of id d are begin[d]..begin[d+1]-1
    int32_t* elements;  // the entries, grouped by id, each group in delivery order
    int32_t current;    // entry number (from 1) under the cursor, 0 when none
    int32_t end;        // one past the last entry number of the walked group
};

namespace {

void iterator_free(quorvane_mesh_iterator* it) {
    if (!it) return;
    int_vector_free(it->tags);
    it->ids.release();
    quorvane_free(it->begin);
    quorvane_free(it->elements);
    quorvane_free(it);
}

using count_getter = quorvane_status (*)(quorvane_mesh*, int*);
using list_getter = quorvane_status (*)(quorvane_mesh*, int, int*);

// The mesh edges or triangles, by unordered vertices.
template <int Arity>
struct source_table;

template <>
struct source_table<2> {
    static hash_multimap* make(int32_t n) { return int_pair_to_int_hash_multimap_new(n, n, 2, 2); }
    static int32_t insert(hash_multimap* m, const int32_t* key, const int32_t* value) {
        return int_pair_to_int_hash_multimap_insert(m, key, value);
    }
    static void seek(hash_multimap_cursor* c, const int32_t* key) { int_pair_hash_multimap_cursor_seek(c, key); }
};

template <>
struct source_table<3> {
    static hash_multimap* make(int32_t n) { return int_triple_to_int_hash_multimap_new(n, n, 2, 2); }
    static int32_t insert(hash_multimap* m, const int32_t* key, const int32_t* value) {
        return int_triple_to_int_hash_multimap_insert(m, key, value);
    }
    static void seek(hash_multimap_cursor* c, const int32_t* key) { int_triple_hash_multimap_cursor_seek(c, key); }
};

struct iterator_kind {
    count_getter source_count;
    list_getter source_vertices;
    list_getter source_tag;
    count_getter target_count;
    list_getter target_vertices;
    // Tags counted for the estimate: the sources', or (true) the targets',
    // which for the one kind that asks are triangles.
    bool estimate_on_targets;
    list_getter estimate_tag;
};

// Distinct tags among a run of elements, plus one: this fixes the divisor of
// the delivery order. An insertion that cannot grow ends the count early; a
// set that cannot be made gives 200000.
quorvane_status estimate_tag_count(quorvane_mesh* mesh, int32_t source_count, int32_t run, list_getter tag_of,
                                   int32_t* k) {
    const int32_t size = source_count / 10 + 1;
    flat_int_hash_set* set = flat_int_hash_set_new(size, size);
    if (!set) {
        *k = 200000;
        return 0;
    }
    for (int32_t i = 1; i <= run; ++i) {
        int tag = 0;
        const quorvane_status status = tag_of(mesh, i, &tag);
        if (status != 0) {
            flat_int_hash_set_free(set);
            return status;
        }
        if (!flat_int_hash_set_insert(set, tag)) break;
    }
    *k = set->count + 1;
    flat_int_hash_set_free(set);
    return 0;
}

// Appends (id, element) records, doubling.
struct record_list {
    int32_t (*records)[2] = nullptr;
    int64_t count = 0, capacity = 0;
    ~record_list() { quorvane_free(records); }
    bool push(int32_t id, int32_t element) {
        if (count == capacity) {
            const int64_t grown = capacity ? capacity * 2 : 1024;
            if (grown > INT32_MAX) return false;
            size_t bytes = 0;
            if (!quorvane::checked_bytes(grown, sizeof(*records), &bytes)) return false;
            void* p = quorvane_realloc(records, bytes);
            if (!p) return false;
            records = static_cast<int32_t(*)[2]>(p);
            capacity = grown;
        }
        records[count][0] = id;
        records[count][1] = element;
        ++count;
        return true;
    }
};

// Groups the records by id, each group ordered by (element mod divisor,
// element): the order of a multimap row of `divisor` buckets filled in
// increasing element order.
bool group_records(quorvane_mesh_iterator* it, const record_list& r, int32_t divisor) {
    const int32_t d = it->ids.count;
    it->begin = static_cast<int32_t*>(quorvane_calloc(static_cast<uint64_t>(d) + 2, sizeof(int32_t)));
    if (!it->begin) return false;
    it->elements = static_cast<int32_t*>(quorvane_calloc(static_cast<uint64_t>(r.count) + 1, sizeof(int32_t)));
    if (!it->elements) return false;
    for (int64_t i = 0; i < r.count; ++i) ++it->begin[r.records[i][0] + 1];
    for (int32_t id = 1; id <= d + 1; ++id) it->begin[id] += it->begin[id - 1];
    // begin[id] is now the first position of group id (0-based, group 0
    // unused); fill in record order, which is increasing element order.
    {
        quorvane::owned<int32_t> fill = quorvane::allocate_array<int32_t>(int64_t{d} + 2);
        if (!fill) return false;
        std::memcpy(fill.get(), it->begin, (static_cast<size_t>(d) + 2) * sizeof(int32_t));
        for (int64_t i = 0; i < r.count; ++i) it->elements[fill[r.records[i][0]]++] = r.records[i][1];
    }
    if (divisor <= 1) return true;
    // Groups of at least divisor / 8 entries: a stable counting sort on the
    // remainder (linear); smaller ones: a comparison sort, cheaper than
    // clearing the divisor's counters.
    quorvane::owned<int32_t> counters, scratch;
    const auto by_remainder = [divisor](int32_t a, int32_t b) {
        const int32_t ra = a % divisor, rb = b % divisor;
        return ra != rb ? ra < rb : a < b;
    };
    for (int32_t id = 1; id <= d; ++id) {
        int32_t* first = it->elements + it->begin[id];
        const int32_t n = it->begin[id + 1] - it->begin[id];
        if (n < 2) continue;
        if (int64_t{n} * 8 < divisor) {
            std::sort(first, first + n, by_remainder);
            continue;
        }
        if (!counters) {
            counters = quorvane::allocate_array<int32_t>(int64_t{divisor} + 1);
            scratch = quorvane::allocate_array<int32_t>(r.count);
            if (!counters || !scratch) return false;
        }
        std::memset(counters.get(), 0, (static_cast<size_t>(divisor) + 1) * sizeof(int32_t));
        for (int32_t i = 0; i < n; ++i) ++counters[first[i] % divisor + 1];
        for (int32_t b = 1; b <= divisor; ++b) counters[b] += counters[b - 1];
        for (int32_t i = 0; i < n; ++i) scratch[counters[first[i] % divisor]++] = first[i];
        std::memcpy(first, scratch.get(), static_cast<size_t>(n) * sizeof(int32_t));
    }
    return true;
}

template <int SourceArity, int TargetArity, size_t Sides>
quorvane_mesh_iterator* iterator_new(quorvane_mesh* mesh, const iterator_kind& kind,
                                     const std::array<std::array<int, SourceArity>, Sides>& sides) {
    if (!mesh) return nullptr;
    auto* it = static_cast<quorvane_mesh_iterator*>(quorvane_calloc(1, sizeof(quorvane_mesh_iterator)));
    if (!it) return nullptr;
    it->mesh = mesh;
    it->tags = int_vector_new(11);
    if (!it->tags) {
        iterator_free(it);
        return nullptr;
    }
    hash_multimap* source = nullptr;
    void* buffer = nullptr;
    const auto fail = [&]() -> quorvane_mesh_iterator* {
        hash_multimap_free(source);
        quorvane_mesh_free_generic_buffer(buffer);
        iterator_free(it);
        return nullptr;
    };

    int n_targets = 0, n_sources = 0, n_estimate = 0;
    if (kind.target_count(mesh, &n_targets) != 0 || kind.source_count(mesh, &n_sources) != 0) return fail();
    n_estimate = kind.estimate_on_targets ? n_targets : n_sources;
    // A negative count holds no element.
    n_targets = std::max(n_targets, 0);
    n_sources = std::max(n_sources, 0);
    n_estimate = std::max(n_estimate, 0);

    int32_t k = 0;
    if (estimate_tag_count(mesh, n_sources, n_estimate, kind.estimate_tag, &k) != 0) return fail();
    const int32_t divisor = std::max(n_sources / k, 2) / 3 + 2;

    buffer = quorvane_mesh_calloc_generic_buffer(mesh);
    if (!buffer) return fail();
    int32_t* definition = static_cast<int32_t*>(buffer);
    source = source_table<SourceArity>::make(std::max(n_sources, 2));
    if (!source || !it->ids.init(64)) return fail();

    for (int i = 1; i <= n_sources; ++i) {
        int v[SourceArity] = {};
        int tag = 0, n = 0;
        if (kind.source_vertices(mesh, i, v) != 0 || kind.source_tag(mesh, i, &tag) != 0 ||
            quorvane_mesh_get_composite_tag_definition(mesh, tag, &n, definition) != 0)
            return fail();
        for (int b = 0; b < n; ++b) {
            const int32_t id = it->ids.get_or_add(definition[b]);
            if (!id || !source_table<SourceArity>::insert(source, v, &id)) return fail();
        }
        if (n > 1) {
            const int32_t id = it->ids.get_or_add(tag);
            if (!id || !source_table<SourceArity>::insert(source, v, &id)) return fail();
        }
    }
    quorvane_mesh_free_generic_buffer(buffer);
    buffer = nullptr;

    record_list records;
    {
        quorvane::owned<int32_t> last_seen = quorvane::allocate_array<int32_t>(int64_t{it->ids.count} + 1);
        if (!last_seen) return fail();
        const int32_t* values = hash_multimap_values<int32_t>(source);
        hash_multimap_cursor cursor{};
        cursor.multimap = source;
        for (int t = 1; t <= n_targets; ++t) {
            int v[TargetArity] = {};
            if (kind.target_vertices(mesh, t, v) != 0) return fail();
            for (const auto& side : sides) {
                int32_t key[SourceArity];
                for (int j = 0; j < SourceArity; ++j) key[j] = v[side[j]];
                source_table<SourceArity>::seek(&cursor, key);
                for (int32_t e = hash_multimap_cursor_next(&cursor); e; e = hash_multimap_cursor_next(&cursor)) {
                    const int32_t id = values[e];
                    if (last_seen[id] == t) continue;
                    last_seen[id] = t;
                    if (!records.push(id, t)) return fail();
                }
            }
        }
    }
    hash_multimap_free(source);
    source = nullptr;
    if (!group_records(it, records, divisor)) return fail();
    return it;
}

quorvane_status iterator_initialize(quorvane_mesh_iterator* it, int tag) {
    if (!it) return QUORVANE_STATUS_ERROR;
    it->position = 0;
    it->tags->count = 0;
    if (!int_vector_push(it->tags, tag)) return QUORVANE_STATUS_NO_MEMORY;
    return 0;
}

int iterator_next(quorvane_mesh_iterator* it) {
    if (!it) return 0;
    if (it->position > 0 && it->current != 0) {
        if (it->current < it->end) return ++it->current;
        it->current = 0;
    }
    while (true) {
        if (it->position >= it->tags->count) {
            it->position = it->tags->count + 1;
            return 0;
        }
        const int32_t tag = it->tags->data[it->position];
        ++it->position;
        const int32_t id = it->ids.find(tag);
        if (id && it->begin[id + 1] > it->begin[id]) {
            it->current = it->begin[id] + 1;
            it->end = it->begin[id + 1];
            return it->current;
        }
        it->current = 0;
    }
}

int iterator_get(quorvane_mesh_iterator* it) {
    if (!it || it->current == 0) return 0;
    return it->elements[it->current - 1];
}

const iterator_kind kTetraUsingEdge = {
    quorvane_mesh_get_edge_count,        quorvane_mesh_get_edge_vertices, quorvane_mesh_get_edge_tag,
    quorvane_mesh_get_tetrahedron_count, quorvane_mesh_get_tetrahedron_vertices, false,
    quorvane_mesh_get_edge_tag,
};
const iterator_kind kTetraUsingTriangle = {
    quorvane_mesh_get_triangle_count,    quorvane_mesh_get_triangle_vertices, quorvane_mesh_get_triangle_tag,
    quorvane_mesh_get_tetrahedron_count, quorvane_mesh_get_tetrahedron_vertices, false,
    quorvane_mesh_get_triangle_tag,
};
// The estimate of this kind counts the triangles' own tags.
const iterator_kind kTriangleUsingEdge = {
    quorvane_mesh_get_edge_count,     quorvane_mesh_get_edge_vertices,     quorvane_mesh_get_edge_tag,
    quorvane_mesh_get_triangle_count, quorvane_mesh_get_triangle_vertices, true,
    quorvane_mesh_get_triangle_tag,
};

// The sides each kind looks up, as local vertex lists taken from the kinds'
// numbering. Neither the order of the sides nor that of a side's vertices
// changes anything: sides match in any order, duplicates are dropped per
// element and each tag's elements are ordered afterwards.
constexpr auto kTetrahedronEdges = [] {
    std::array<std::array<int, 2>, 6> sides{};
    for (int i = 0; i < 6; ++i)
        sides[i] = {quorvane::tetrahedron_numbered_edges[i].a, quorvane::tetrahedron_numbered_edges[i].b};
    return sides;
}();
constexpr auto kTetrahedronFaces = [] {
    std::array<std::array<int, 3>, 4> sides{};
    for (int i = 0; i < 4; ++i) {
        const quorvane::local_face& f = quorvane::tetrahedron_numbered_faces[i];
        sides[i] = {f.v[0], f.v[1], f.v[2]};
    }
    return sides;
}();
constexpr auto kTriangleEdges = [] {
    std::array<std::array<int, 2>, 3> sides{};
    for (int i = 0; i < 3; ++i)
        sides[i] = {quorvane::triangle_sides[i][0], quorvane::triangle_sides[i][1]};
    return sides;
}();

}  // namespace

extern "C" {

QUORVANE_API quorvane_mesh_iterator* quorvane_mesh_iterator_tetra_using_edge_with_tag_new(quorvane_mesh* mesh) {
    return iterator_new<2, 4>(mesh, kTetraUsingEdge, kTetrahedronEdges);
}
QUORVANE_API quorvane_mesh_iterator* quorvane_mesh_iterator_tetra_using_triangle_with_tag_new(quorvane_mesh* mesh) {
    return iterator_new<3, 4>(mesh, kTetraUsingTriangle, kTetrahedronFaces);
}
QUORVANE_API quorvane_mesh_iterator* quorvane_mesh_iterator_triangle_using_edge_with_tag_new(quorvane_mesh* mesh) {
    return iterator_new<2, 3>(mesh, kTriangleUsingEdge, kTriangleEdges);
}

#define MESH_DEFINE_ITERATOR_WALK_(kind)                                                                    \
    QUORVANE_API quorvane_status quorvane_mesh_iterator_##kind##_initialize(quorvane_mesh_iterator* it,      \
                                                                            int tag) {                      \
        return iterator_initialize(it, tag);                                                                \
    }                                                                                                       \
    QUORVANE_API int quorvane_mesh_iterator_##kind##_next(quorvane_mesh_iterator* it) {                     \
        return iterator_next(it);                                                                           \
    }                                                                                                       \
    QUORVANE_API int quorvane_mesh_iterator_##kind##_get(quorvane_mesh_iterator* it) { return iterator_get(it); } \
    QUORVANE_API void quorvane_mesh_iterator_##kind##_delete(quorvane_mesh_iterator* it) { iterator_free(it); }
QUORVANE_MESH_ITERATOR_KINDS(MESH_DEFINE_ITERATOR_WALK_)
#undef MESH_DEFINE_ITERATOR_WALK_

}  // extern "C"
