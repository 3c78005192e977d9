/*
 * Builds the connectivity that the order-raising steps need from a mesh of tetrahedra, pyramids,
 * prisms and hexahedra. Edges and quadrilateral faces become pairs of node numbers in a hash
 * table, and every such key then lists the volume elements that share it. Boundary marking,
 * ownership flags and the workers' dependencies read that table, so it must be built first, and
 * ownership must be classified before dependencies are declared. Elements are addressed by one
 * global number that runs through the volume kinds in enum order. The other half permutes vertices
 * and elements along a Hilbert curve, undoes that, and gives surface nodes their requested
 * numbers; tables built before a renumbering still hold the old numbers.
 */
#include "highorder/topology.h"

#include <cstdio>
#include <cstring>

#include "highorder/ho_heap.h"
#include "highorder/parallel/parallel.h"

namespace {

constexpr int32_t kFirstVolumeKind = HOELEM_TETRAHEDRON;
// Sharing elements read per lookup by the marks and the ownership test.
constexpr int32_t kLookupLimit = 100;

const quorvane::element_local_numbering& numbering(hoelem_element_type kind) {
    return *hoelem_numbering(kind);
}

// Calls visit(kind, index, a, b) for every edge key, then every
// quadrilateral-face diagonal, of every volume element in table order.
template <class Visit>
void for_each_key(const hoelem_mesh* mesh, Visit&& visit) {
    // This walk fixes the layout of element_keys: kind, then element, then edges, then
    // quadrilateral faces. keys_of, keys_per_element, each_key_bit and the list-filling loop of
    // the table build count on the same sequence, so a change here must be made there too.
    for (hoelem_element_type kind = kFirstVolumeKind; kind <= HOELEM_HEXAHEDRON; ++kind) {
        const auto& num = numbering(kind);
        for (int32_t i = 1; i <= mesh->count_by_kind[kind]; ++i) {
            const int32_t* nodes = hoelem_element_nodes(mesh, kind, i);
            for (int e = 0; e < num.edge_count; ++e) {
                const int32_t p = nodes[num.edges[e][0]], q = nodes[num.edges[e][1]];
                // The smaller number goes first, so two elements that run along the same edge in
                // opposite directions produce one key.
                visit(kind, i, p < q ? p : q, p < q ? q : p);
            }
            for (int f = 0; f < num.face_count; ++f) {
                if (num.face_sizes[f] != 4) continue;
                int32_t a = 0, b = 0;
                p1topk_quad_diagonal(kind, f, nodes, &a, &b);
                visit(kind, i, a, b);
            }
        }
    }
}

// P must be positive. The sum is formed in 64 bits because 3a + 5b can exceed 32 bits for large
// node numbers. With P = 10, key (2, 7) gives 6 + 35 = 41 and so slot 1.
int64_t slot_of(int64_t P, int32_t a, int32_t b) {
    return (3 * static_cast<int64_t>(a) + 5 * static_cast<int64_t>(b)) % P;
}

// The entry holding key (a < b), or -1.
int64_t lookup(const p1topk_edge_table* table, int32_t a, int32_t b) {
    if (table->primary_size <= 0 || !table->entries || a < 0 || b < 0) return -1;
    int64_t e = slot_of(table->primary_size, a, b);
    // An unused primary slot means that no key hashing here was ever entered, so there is no chain
    // to follow.
    if (table->entries[e].uses == 0) return -1;
    for (;;) {
        const p1topk_edge_entry& entry = table->entries[e];
        if (entry.a == a && entry.b == b) return e;
        // Zero can end a chain because linked entries lie at index P or above, and P is at least 1
        // in a built table.
        if (entry.next == 0) return -1;
        e = entry.next;
    }
}

// The global element numbers sharing key {a, b} (count 0 when absent).
const int32_t* shared_elements(const p1topk_edge_table* table, int32_t a, int32_t b,
                               int64_t* count) {
    *count = 0;
    if (!table->key_slices || !table->key_numbers) return nullptr;
    const int64_t e = lookup(table, a < b ? a : b, a < b ? b : a);
    if (e < 0) return nullptr;
    // Entries are sparse, since unused slots lie between them, so key_numbers first turns the
    // entry index into a dense key number, and that number selects the slice of element_lists.
    const p1topk_key_slice& slice = table->key_slices[table->key_numbers[e]];
    *count = slice.count;
    return table->element_lists + slice.offset;
}

// Kind and index of a global volume element number.
void split_global(const hoelem_mesh* mesh, int32_t g, int32_t* kind, int32_t* index) {
    // Takes off the counts of the kinds before it. With 10 tetrahedra, global number 12 becomes
    // index 2 of the next kind, while number 10 stays tetrahedron 10.
    hoelem_element_type k = kFirstVolumeKind;
    while (k < HOELEM_HEXAHEDRON && g > mesh->count_by_kind[k]) g -= mesh->count_by_kind[k++];
    *kind = k;
    *index = g;
}

bool same_pair(int32_t p, int32_t q, int32_t a, int32_t b) {
    return (p == a && q == b) || (p == b && q == a);
}

// The local edge of an element with corners a and b, or -1.
int local_edge_of(hoelem_element_type kind, const int32_t* nodes, int32_t a, int32_t b) {
    const auto& num = numbering(kind);
    for (int e = 0; e < num.edge_count; ++e)
        if (same_pair(nodes[num.edges[e][0]], nodes[num.edges[e][1]], a, b)) return e;
    return -1;
}

// The quadrilateral local face of an element whose diagonal is {a, b}, or -1.
int local_quad_face_of(hoelem_element_type kind, const int32_t* nodes, int32_t a, int32_t b) {
    const auto& num = numbering(kind);
    for (int f = 0; f < num.face_count; ++f) {
        if (num.face_sizes[f] != 4) continue;
        // The diagonal is worked out again with the rule that made the key, so a face matches
        // whichever corner its local numbering starts from.
        int32_t p = 0, q = 0;
        p1topk_quad_diagonal(kind, f, nodes, &p, &q);
        if (same_pair(p, q, a, b)) return f;
    }
    return -1;
}

// Sets, in the boundary flags of the first elements sharing key {a, b},
// the bit that bit_of(kind, element nodes, a, b) gives (0 for none).
template <class BitOf>
void mark_sharing(p1topk_context* record, const hoelem_mesh* mesh, int32_t a, int32_t b,
                  BitOf&& bit_of) {
    int64_t count = 0;
    const int32_t* list = shared_elements(&record->edge_table, a, b, &count);
    for (int64_t s = 0; s < count && s < kLookupLimit; ++s) {
        int32_t kind = 0, index = 0;
        split_global(mesh, list[s], &kind, &index);
        // The bit is OR-ed in because several boundary faces can reach the same element, and the
        // bits they set earlier must stay.
        record->boundary_flags[list[s]] |= bit_of(kind, hoelem_element_nodes(mesh, kind, index), a, b);
    }
}

// Enters one occurrence of key (a < b), whose slot is e, and returns its entry.
int64_t insert_key(p1topk_edge_table* table, int64_t e, int64_t* next_free, int32_t a, int32_t b) {
    // The table has two regions: slots 0 to P - 1 are reached by hashing, and colliding keys are
    // appended from P on and linked through next. The array never grows here, so the caller must
    // have allocated room for the worst case.
    p1topk_edge_entry* entries = table->entries;
    if (entries[e].uses == 0) {
        entries[e] = {a, b, 1, 0};
        return e;
    }
    for (;;) {
        if (entries[e].a == a && entries[e].b == b) {
            // A repeated key only raises its use count, which later becomes the length of its
            // element list.
            ++entries[e].uses;
            return e;
        }
        if (entries[e].next == 0) break;
        e = entries[e].next;
    }
    // The new entry is linked behind the last one of the chain, so indices handed out earlier stay
    // valid and can be kept by the caller.
    const int64_t fresh = (*next_free)++;
    entries[e].next = fresh;
    entries[fresh] = {a, b, 1, 0};
    return fresh;
}

// Edges plus quadrilateral faces of an element of a kind.
int keys_per_element(hoelem_element_type kind) {
    // Gives 6 for a tetrahedron, 9 for a pyramid (8 edges and 1 quadrilateral), 12 for a prism (9
    // and 3) and 18 for a hexahedron (12 and 6).
    const auto& num = numbering(kind);
    int keys = num.edge_count;
    for (int f = 0; f < num.face_count; ++f) keys += num.face_sizes[f] == 4;
    return keys;
}

// The key numbers of element i of a kind, in for_each_key order.
const int64_t* keys_of(const p1topk_edge_table* table, const hoelem_mesh* mesh,
                       hoelem_element_type kind, int32_t i) {
    // Skips the keys of the earlier kinds, then those of the i - 1 elements before this one.
    // Tetrahedron 3 therefore starts at offset 2 * 6 = 12.
    int64_t offset = 0;
    for (hoelem_element_type k = kFirstVolumeKind; k < kind; ++k)
        offset += int64_t{mesh->count_by_kind[k]} * keys_per_element(k);
    return table->element_keys + offset + int64_t{i - 1} * keys_per_element(kind);
}

// Calls visit(key number, flag bit) for the edges, then the quadrilateral
// faces, of an element whose key numbers are `keys`.
template <class Visit>
void each_key_bit(const quorvane::element_local_numbering& num, const int64_t* keys, Visit&& visit) {
    for (int e = 0; e < num.edge_count; ++e) visit(keys[e], 1 << e);
    // Two counters run here: k advances over quadrilateral faces only, as the stored keys do,
    // while the bit uses the local face number f. Edges take bits 0 to 11, enough for a
    // hexahedron's 12, so face f has bit 12 + f. The boundary flags use the same bits.
    int k = num.edge_count;
    for (int f = 0; f < num.face_count; ++f)
        if (num.face_sizes[f] == 4) visit(keys[k++], 0x1000 << f);
}

// Calls body(first, last) over lines 1..n, on the pool's workers (one slice
// each) when there is a pool, else on this thread, also when the pool has
// no room for one more item type. Only for loops whose lines write apart,
// so that the result is the same either way. False when the launch fails.
template <class Body>
bool run_lines(parallel_context* pool, int64_t n, Body& body) {
    if (n <= 0) return true;
    // Type 0 stands both for having no pool and for a refused item type; either way the body runs
    // once over the whole range on the calling thread.
    const int32_t type = pool ? parallel_new_item_type(pool, static_cast<int>(n)) : 0;
    if (type == 0) {
        body(1, static_cast<int32_t>(n));
        return true;
    }
    // The lambda captures nothing so that it can be passed as a plain function pointer; the body
    // travels through the void pointer and is shared by the workers, so it must not change state
    // of its own.
    auto slice = [](int begin, int end, int, void* argument) { (*static_cast<Body*>(argument))(begin, end); };
    const bool ok = parallel_launch(pool, type, 0, slice, &body) > 0;
    parallel_free_item_type(pool, type);
    return ok;
}

// Takes ownership of the fresh block and frees the former one even when the fresh one is null.
// Callers therefore test the slot afterwards, and a failed allocation leaves a null pointer there
// instead of stale data.
template <class T>
void replace_block(T** slot, T* fresh) {
    ho_free(*slot);
    *slot = fresh;
}

}  // namespace

int32_t p1topk_global_element_number(const hoelem_mesh* mesh, hoelem_element_type kind,
                                     int32_t index) {
    // Returns 0 for kinds that are not volume elements; it cannot be mistaken for an element
    // because indices start at 1. For volume kinds this is the inverse of split_global.
    if (kind < kFirstVolumeKind || kind > HOELEM_HEXAHEDRON) return 0;
    int32_t g = index;
    for (hoelem_element_type k = kFirstVolumeKind; k < kind; ++k) g += mesh->count_by_kind[k];
    return g;
}

// Names a quadrilateral face by its smallest node and the corner opposite it. Two elements see the
// face with different starting corners and directions, but the smallest node and its opposite are
// the same for both. Corners 7, 3, 9, 5 give (3, 5), and so does the neighbour's order 5, 9, 3, 7.
void p1topk_quad_diagonal(hoelem_element_type kind, int32_t face, const int32_t* nodes, int32_t* a,
                          int32_t* b) {
    const int* corners = numbering(kind).faces[face];
    int p = 0;
    for (int c = 1; c < 4; ++c)
        if (nodes[corners[c]] < nodes[corners[p]]) p = c;
    const int32_t low = nodes[corners[p]], high = nodes[corners[(p + 2) % 4]];
    *a = low < high ? low : high;
    *b = low < high ? high : low;
}

void p1topk_edge_table_free(p1topk_edge_table* table) {
    ho_free(table->entries);
    ho_free(table->key_numbers);
    ho_free(table->element_lists);
    ho_free(table->key_slices);
    ho_free(table->element_keys);
    // Clearing the pointers and counts makes a second call harmless, makes lookups find nothing,
    // and gives the next build its zero key_count and largest_use.
    std::memset(table, 0, sizeof *table);
}

// The caller must pass a < b, the P the entries were allocated for, and a next_free that starts at
// P and is kept between calls.
void p1topk_edge_table_insert(p1topk_edge_table* table, int64_t P, int64_t* next_free, int32_t a,
                              int32_t b) {
    insert_key(table, slot_of(P, a, b), next_free, a, b);
}

// Works in four steps: gather the keys, hash them, number the distinct ones and give each a slice,
// then fill the slices with element numbers. The old contents are freed first, so the table must
// be zeroed or previously built, never uninitialised. On failure the blocks obtained so far stay
// in the table, for p1topk_edge_table_free to release.
int32_t p1topk_build_edge_table(const hoelem_mesh* mesh, p1topk_edge_table* table) {
    p1topk_edge_table_free(table);
    const int64_t tets = mesh->count_by_kind[HOELEM_TETRAHEDRON];
    const int64_t pyramids = mesh->count_by_kind[HOELEM_PYRAMID];
    const int64_t prisms = mesh->count_by_kind[HOELEM_PRISM];
    const int64_t hexes = mesh->count_by_kind[HOELEM_HEXAHEDRON];
    // The halving rounds down, but a single pyramid still gives 5 / 2 = 2 and a single prism 3, so
    // P is zero only for a mesh without volume elements. That keeps the modulo in slot_of valid.
    const int64_t P = (5 * pyramids + 7 * prisms) / 2 + tets + 6 * hexes;
    // Counts the keys with repeats, using the totals of keys_per_element: 9 per pyramid, 18 per
    // hexahedron, 6 per tetrahedron and 12 per prism. It must agree with what for_each_key visits,
    // because it sizes element_keys.
    const int64_t occurrences = 9 * (pyramids + 2 * hexes) + 6 * (tets + 2 * prisms);
    // Without volume elements every lookup finds nothing.
    if (P == 0) return 1;
    table->primary_size = P;
    table->occurrence_count = occurrences;
    // Even if every occurrence were a new key that collided, P + occurrences entries would hold
    // them. The zero fill matters, since a use count of 0 marks a free slot.
    table->entries = ho_alloc_zeroed<p1topk_edge_entry>(P + occurrences);
    table->element_keys = ho_alloc<int64_t>(occurrences);
    if (!table->entries || !table->element_keys) return 0;
    int64_t next_free = P;
    // The keys are gathered first (a above b in one value), so that each
    // slot can be fetched a few insertions ahead; the insertions keep their
    // order. Each occurrence then keeps its entry, so that the second walk
    // needs no lookup.
    int64_t* keys = table->element_keys;
    // The one array holds three things in turn: packed node pairs, then entry indices, then dense
    // key numbers. Each pass overwrites a line only after reading it.
    int64_t o = 0;
    for_each_key(mesh, [&](hoelem_element_type, int32_t, int32_t a, int32_t b) {
        keys[o++] = int64_t{a} << 32 | int64_t{b};
    });
    constexpr int64_t kAhead = 16;
    auto slot_of_packed = [&](int64_t packed) {
        return slot_of(P, static_cast<int32_t>(packed >> 32), static_cast<int32_t>(packed & 0xffffffff));
    };
    for (o = 0; o < occurrences; ++o) {
        // The line looked at ahead is still a packed pair, because only lines up to o have been
        // replaced by entry indices.
        if (o + kAhead < occurrences) __builtin_prefetch(&table->entries[slot_of_packed(keys[o + kAhead])]);
        const int64_t packed = keys[o];
        keys[o] = insert_key(table, slot_of_packed(packed), &next_free, static_cast<int32_t>(packed >> 32),
                             static_cast<int32_t>(packed & 0xffffffff));
    }
    table->entries_used = next_free;
    table->key_numbers = ho_alloc_zeroed<int64_t>(next_free);
    table->element_lists = ho_alloc_zeroed<int32_t>(occurrences);
    int64_t key_total = 0;
    // Primary slots that were never hit have no uses and receive no key number, so slices are
    // allocated for distinct keys only.
    for (int64_t e = 0; e < next_free; ++e) key_total += table->entries[e].uses > 0;
    table->key_slices = ho_alloc_zeroed<p1topk_key_slice>(key_total);
    if (!table->key_numbers || !table->element_lists || !table->key_slices) return 0;
    int64_t offset = 0;
    for (int64_t e = 0; e < next_free; ++e) {
        const int32_t uses = table->entries[e].uses;
        if (uses == 0) continue;
        table->key_numbers[e] = table->key_count;
        // The count starts at 0 although the uses are known, because the next pass uses it as a
        // write position. Entries with uses 2, 0, 3 become keys 0 and 1, with offsets 0 and 2.
        table->key_slices[table->key_count++] = {0, offset};
        offset += uses;
        if (uses > table->largest_use) table->largest_use = uses;
    }
    // Elements are walked in increasing global number, so each key's list
    // comes out increasing.
    o = 0;
    int32_t g = 0;
    for (hoelem_element_type kind = kFirstVolumeKind; kind <= HOELEM_HEXAHEDRON; ++kind) {
        const int per_element = keys_per_element(kind);
        for (int32_t i = 1; i <= mesh->count_by_kind[kind]; ++i) {
            ++g;
            for (int k = 0; k < per_element; ++k, ++o) {
                // Here o moves through the lines in the order for_each_key wrote them, so keys[o]
                // belongs to element g. When the walk ends, each slice's count has grown to its
                // key's number of uses.
                keys[o] = table->key_numbers[keys[o]];
                p1topk_key_slice& slice = table->key_slices[keys[o]];
                table->element_lists[slice.offset + slice.count++] = g;
            }
        }
    }
    return 1;
}

// The return value is the full number of sharing elements and can exceed max, while at most max
// pairs are written. A caller that loops over the result must stop at max.
int32_t p1topk_edge_table_find(const hoelem_mesh* mesh, const p1topk_edge_table* table, int32_t a,
                               int32_t b, int32_t max, int32_t* kinds, int32_t* indices) {
    int64_t count = 0;
    const int32_t* list = shared_elements(table, a, b, &count);
    for (int64_t i = 0; i < count && i < max; ++i) split_global(mesh, list[i], &kinds[i], &indices[i]);
    return static_cast<int32_t>(count);
}

// Builds the list of elements around each vertex by counting, turning counts into offsets, and
// filling. balls[v] holds the size and then the start in ball_entries.
int32_t p1topk_build_vertex_balls(p1topk_context* record, const hoelem_mesh* mesh) {
    const int64_t nodes = mesh->node_count;
    replace_block(&record->balls, ho_alloc_zeroed<int32_t[2]>(nodes + 1));
    int64_t total = 0;
    for (hoelem_element_type kind = kFirstVolumeKind; kind <= HOELEM_HEXAHEDRON; ++kind)
        total += static_cast<int64_t>(mesh->count_by_kind[kind]) * hoelem_vertex_count(kind);
    replace_block(&record->ball_entries, ho_alloc_zeroed<int32_t>(total));
    if (!record->balls || !record->ball_entries) return 0;
    int32_t (*balls)[2] = record->balls;
    auto each_corner = [&](auto&& visit) {
        for (hoelem_element_type kind = kFirstVolumeKind; kind <= HOELEM_HEXAHEDRON; ++kind)
            for (int32_t i = 1; i <= mesh->count_by_kind[kind]; ++i) {
                const int32_t* list = hoelem_element_nodes(mesh, kind, i);
                // Packs index and kind into one value, which needs kind values below 8 and indices
                // below 2^28. Element 5 of a kind with value 4 is stored as 44, and 44 / 8 = 5 and
                // 44 % 8 = 4 bring both back.
                for (int c = 0; c < hoelem_vertex_count(kind); ++c) visit(list[c], i * 8 + kind);
            }
    };
    each_corner([&](int32_t v, int32_t) { ++balls[v][0]; });
    int32_t offset = 0;
    for (int64_t v = 1; v <= nodes; ++v) {
        balls[v][1] = offset;
        offset += balls[v][0];
        // The size is reset because the filling pass uses it as its cursor and counts it up again
        // to the same value.
        balls[v][0] = 0;
    }
    each_corner([&](int32_t v, int32_t code) {
        record->ball_entries[balls[v][1] + balls[v][0]++] = code;
    });
    return 1;
}

int32_t p1topk_vertex_ball_size(const p1topk_context* record, int32_t v) {
    return record->balls[v][0];
}

// Position i counts from 0 and is not checked, so it must be below p1topk_vertex_ball_size for the
// same vertex. The kind pointer may be null when only the index is wanted.
int32_t p1topk_vertex_ball_element(const p1topk_context* record, int32_t v, int32_t i,
                                   int32_t* kind) {
    const int32_t code = record->ball_entries[record->balls[v][1] + i];
    if (kind) *kind = code % 8;
    return code / 8;
}

const int32_t* p1topk_element_node_list(const hoelem_mesh* mesh, hoelem_element_type kind,
                                        int32_t order, int32_t index) {
    if (kind < HOELEM_TRIANGLE || kind > HOELEM_HEXAHEDRON) return nullptr;
    const int32_t* list = order == mesh->order ? mesh->nodes_by_kind[kind] : nullptr;
    // Order 1 takes the linear list even when the mesh itself is of order 1. An order that is
    // neither 1 nor the mesh's own leaves the list null, and the function returns null.
    if (order == 1) list = mesh->vertices_by_kind[kind];
    if (!list) return nullptr;
    // Indices start at 1, so the row for index 0 exists in the list but is not an element.
    return list + static_cast<int64_t>(hoelem_node_count(kind, order)) * index;
}

// Needs the edge table for the current numbering, because the volume elements beside a boundary
// face are found through its edge and diagonal keys. With an empty table the node flags are still
// set, but no element gets a bit.
int32_t p1topk_mark_surface_nodes(p1topk_context* record, const hoelem_mesh* mesh) {
    replace_block(&record->boundary_node_flags,
                  ho_alloc_zeroed<uint8_t>(static_cast<int64_t>(mesh->node_count) + 1));
    replace_block(&record->boundary_flags,
                  ho_alloc_zeroed<int32_t>(static_cast<int64_t>(mesh->volume_count) + 1));
    if (!record->boundary_node_flags || !record->boundary_flags) return 0;
    for (hoelem_element_type face_kind : {HOELEM_TRIANGLE, HOELEM_QUADRILATERAL}) {
        const int corners = hoelem_vertex_count(face_kind);
        const int32_t stride = mesh->nodes_per_element[face_kind];
        for (int32_t i = 1; i <= mesh->count_by_kind[face_kind]; ++i) {
            const int32_t* nodes = hoelem_element_nodes(mesh, face_kind, i);
            // The whole row is flagged, so on a mesh of higher order the edge and face nodes count
            // as boundary nodes along with the corners.
            for (int32_t n = 0; n < stride; ++n) record->boundary_node_flags[nodes[n]] = 1;
            for (int e = 0; e < corners; ++e)
                mark_sharing(record, mesh, nodes[e], nodes[(e + 1) % corners],
                             [](hoelem_element_type kind, const int32_t* element, int32_t a, int32_t b) {
                                 const int local = local_edge_of(kind, element, a, b);
                                 // An element can share the key without having this edge, when {a,
                                 // b} is the diagonal of one of its quadrilateral faces. It then
                                 // gets no bit.
                                 return local >= 0 ? 1 << local : 0;
                             });
            if (corners != 4) continue;
            const int32_t quad_nodes[4] = {nodes[0], nodes[1], nodes[2], nodes[3]};
            int32_t a = 0, b = 0;
            p1topk_quad_diagonal(HOELEM_QUADRILATERAL, 0, quad_nodes, &a, &b);
            mark_sharing(record, mesh, a, b,
                         [](hoelem_element_type kind, const int32_t* element, int32_t p, int32_t q) {
                             const int f = local_quad_face_of(kind, element, p, q);
                             // The reverse case: an element whose edge joins the two diagonal
                             // nodes is listed under the same key, but has no such face and is
                             // left unmarked.
                             return f >= 0 ? 0x1000 << f : 0;
                         });
        }
    }
    return 1;
}

// Gives every edge and quadrilateral face exactly one owner among the elements sharing it, the one
// with the lowest global number, and records it with the bits of each_key_bit. The edge table must
// be built first.
int32_t p1topk_classify_nodes(p1topk_context* record, const hoelem_mesh* mesh) {
    replace_block(&record->ownership_flags,
                  ho_alloc_zeroed<int32_t>(static_cast<int64_t>(mesh->volume_count) + 1));
    if (!record->ownership_flags) return 0;
    const p1topk_edge_table* table = &record->edge_table;
    // A key's elements come in increasing number: the first one owns it.
    auto owns = [&](int64_t key, int32_t g) {
        // Since g is itself in the increasing list, the first number cannot exceed it, and the
        // test holds only when they are equal. For the list 4, 9, 12, element 4 owns the key.
        return table->element_lists[table->key_slices[key].offset] >= g;
    };
    // Each element writes its own flags only: the workers share nothing.
    auto classify = [&](int32_t begin, int32_t end) {
        int32_t before = 0;  // elements of the kinds before this one
        for (hoelem_element_type kind = kFirstVolumeKind; kind <= HOELEM_HEXAHEDRON; ++kind) {
            const int32_t count = mesh->count_by_kind[kind];
            // Cuts the slice of global numbers down to this kind's own indices. With 10 elements
            // before, 20 of this kind and a slice 8 to 15, the indices are 1 to 5. The running
            // total is advanced before any skip, so later kinds stay aligned.
            const int32_t first = begin - before > 1 ? begin - before : 1;
            const int32_t last = end - before < count ? end - before : count;
            before += count;
            // Without a table no element owns anything.
            if (first > last || !table->element_keys) continue;
            const auto& num = numbering(kind);
            const int per_element = keys_per_element(kind);
            const int64_t* keys = keys_of(table, mesh, kind, first);
            int32_t g = before - count + first;
            for (int32_t i = first; i <= last; ++i, ++g, keys += per_element) {
                int32_t flags = 0;
                each_key_bit(num, keys, [&](int64_t key, int32_t bit) {
                    if (owns(key, g)) flags |= bit;
                });
                record->ownership_flags[g] = flags;
            }
        }
    };
    return run_lines(record->pool, mesh->volume_count, classify) ? 1 : 0;
}

int32_t p1topk_init_threads(p1topk_context* record) {
    // The count is settled in this order: -3 becomes 1, 0 becomes the processor count, and 1000 is
    // cut to 256. The record keeps the result, so later readers see the number requested from the
    // pool.
    int32_t n = record->threads;
    if (n < 0) n = 1;  // a negative count means serial work, never a full pool
    if (n == 0) n = parallel_processor_count();
    if (n > 256) n = 256;
    record->threads = n;
    record->pool = parallel_init(n);
    if (!record->pool) {
        if (record->verbose) std::puts("Cannot initialize th TQ3lib");
        return 0;
    }
    if (record->verbose) std::printf(" --> use static scheduling with nbth = %d \n", n);
    parallel_set_options(record->pool, 6, 0);
    return 1;
}

// Renumbers vertices by position and elements by their centres. In each permutation, first leads
// from the old number to the new one and second from the new back to the old. Coordinates move
// last, because the centres are computed from old rows and old positions.
int32_t p1topk_hilbert_renumber(p1topk_context* record, hoelem_mesh* mesh,
                                p1topk_surface* surface) {
    const int32_t n = mesh->count_by_kind[HOELEM_VERTEX];
    double* xyz = mesh->coordinates;
    replace_block(&record->vertex_permutation, ho_alloc_zeroed<parallel_pair>(int64_t{n} + 1));
    double* moved = ho_alloc<double>(3 * (int64_t{n} + 1));
    if (!record->vertex_permutation || !moved) {
        ho_free(moved);
        return 0;
    }
    // The box starts from vertex 1, whose coordinates begin at index 3; the three values at the
    // front belong to the unused vertex 0 and must not enter the box.
    double box[6] = {xyz[3], xyz[4], xyz[5], xyz[3], xyz[4], xyz[5]};
    for (int64_t v = 1; v <= n; ++v)
        for (int d = 0; d < 3; ++d) {
            const double x = xyz[3 * v + d];
            if (x < box[d]) box[d] = x;
            if (x > box[3 + d]) box[3 + d] = x;
        }
    const parallel_pair* vperm = record->vertex_permutation;
    bool ok = parallel_hilbert_renumber(record->pool, n, box, xyz, record->vertex_permutation) == 1;
    for (hoelem_element_type kind = HOELEM_EDGE; ok && kind <= HOELEM_HEXAHEDRON; ++kind) {
        const int32_t count = mesh->count_by_kind[kind];
        if (count == 0) continue;
        const int corners = hoelem_vertex_count(kind);
        parallel_pair* perm = ho_alloc_zeroed<parallel_pair>(int64_t{count} + 1);
        // The record owns the permutation from here on, so the failure path frees only the centres
        // and rows. The undo needs it later.
        replace_block(&record->element_permutations[kind], perm);
        // The zero fill is required because find_centres adds each corner's share onto the stored
        // value.
        double* centres = ho_alloc_zeroed<double>(3 * (int64_t{count} + 1));
        int32_t* rows = ho_alloc_zeroed<int32_t>(int64_t{corners} * (int64_t{count} + 1));
        ok = perm && centres && rows;
        const int32_t* old_rows = mesh->vertices_by_kind[kind];
        // Each line writes its own centre and its own row only.
        auto find_centres = [&](int32_t first, int32_t last) {
            for (int64_t i = first; i <= last; ++i)
                for (int c = 0; c < corners; ++c)
                    for (int d = 0; d < 3; ++d)
                        centres[3 * i + d] += xyz[3 * int64_t{old_rows[corners * i + c]} + d] / corners;
        };
        auto renumber_rows = [&](int32_t first, int32_t last) {
            for (int64_t i = first; i <= last; ++i) {
                // Row i of the new order is the former element's row with its corners translated
                // to new vertex numbers, so both order and contents change in one pass.
                const int64_t former = perm[i].second;
                for (int c = 0; c < corners; ++c)
                    rows[corners * i + c] =
                        static_cast<int32_t>(vperm[old_rows[corners * former + c]].first);
            }
        };
        ok = ok && run_lines(record->pool, count, find_centres);
        ok = ok && parallel_hilbert_renumber(record->pool, count, box, centres, perm) == 1;
        ok = ok && run_lines(record->pool, count, renumber_rows);
        ho_free(centres);
        if (ok) {
            replace_block(&mesh->vertices_by_kind[kind], rows);
        } else {
            ho_free(rows);
        }
    }
    // Input faces keep their own order and only have their corner numbers translated, so they
    // still match the renumbered vertices.
    if (ok && surface) {
        for (int32_t i = 1; i <= surface->input_triangle_count; ++i)
            for (int c = 0; c < 3; ++c)
                surface->input_triangles[i][c] =
                    static_cast<int32_t>(vperm[surface->input_triangles[i][c]].first);
        for (int32_t i = 1; i <= surface->input_quadrangle_count; ++i)
            for (int c = 0; c < 4; ++c)
                surface->input_quadrangles[i][c] =
                    static_cast<int32_t>(vperm[surface->input_quadrangles[i][c]].first);
    }
    if (ok && record->boundary_layer_pairs) {
        auto* pairs = ho_alloc_zeroed<int32_t[2]>(int64_t{n} + 1);
        ok = pairs != nullptr;
        for (int64_t i = 1; ok && i <= n; ++i) {
            // The rows are indexed by vertex, so row i comes from the vertex that used to hold
            // that place. The first value is itself a vertex number and is translated; the second
            // is carried over as it is. A first value of 0 means no pair, and the row stays zero.
            const int32_t* old = record->boundary_layer_pairs[vperm[i].second];
            if (old[0] == 0) continue;
            pairs[i][0] = static_cast<int32_t>(vperm[old[0]].first);
            pairs[i][1] = old[1];
        }
        if (ok) replace_block(&record->boundary_layer_pairs, pairs);
    }
    if (ok) {
        std::memcpy(moved, xyz, sizeof(double) * 3 * (size_t(n) + 1));
        auto move_vertices = [&](int32_t first, int32_t last) {
            for (int64_t i = first; i <= last; ++i)
                std::memcpy(xyz + 3 * i, moved + 3 * vperm[i].second, 3 * sizeof(double));
        };
        ok = run_lines(record->pool, n, move_vertices);
        // Set only after the coordinates have moved, since the undo uses this count to tell
        // whether there is anything to reverse.
        if (ok) record->renumbered_vertex_count = n;
    }
    ho_free(moved);
    return ok ? 1 : 0;
}

int32_t p1topk_undo_hilbert_renumber(p1topk_context* record, hoelem_mesh* mesh) {
    const int32_t n = record->renumbered_vertex_count;
    const parallel_pair* vperm = record->vertex_permutation;
    // Returns success when no renumbering is in force, so the call can be made unconditionally.
    if (n == 0 || !vperm) return 1;
    double* xyz = mesh->coordinates;
    double* moved = ho_alloc<double>(3 * (int64_t{n} + 1));
    if (!moved) return 0;
    std::memcpy(moved, xyz, sizeof(double) * 3 * (size_t(n) + 1));
    // Every loop below writes each line's own entries only.
    auto place_vertices = [&](int32_t first, int32_t last) {
        for (int64_t i = first; i <= last; ++i)
            std::memcpy(xyz + 3 * i, moved + 3 * vperm[i].first, 3 * sizeof(double));
    };
    const bool placed = run_lines(record->pool, n, place_vertices);
    ho_free(moved);
    if (!placed) return 0;
    for (hoelem_element_type kind = HOELEM_EDGE; kind <= HOELEM_HEXAHEDRON; ++kind) {
        const int32_t count = mesh->count_by_kind[kind];
        const parallel_pair* perm = record->element_permutations[kind];
        if (count == 0 || !perm) continue;
        const int corners = hoelem_vertex_count(kind);
        const int64_t stride = mesh->nodes_per_element[kind];
        // By now the mesh may have full node lists. Those are restored when present, and the
        // linear list is then rebuilt from their corners so that the two cannot disagree.
        int32_t** current = mesh->nodes_by_kind[kind] ? &mesh->nodes_by_kind[kind]
                                                      : &mesh->vertices_by_kind[kind];
        int32_t* rows = ho_alloc_zeroed<int32_t>(stride * (int64_t{count} + 1));
        int32_t* linear = current == &mesh->vertices_by_kind[kind]
                              ? nullptr
                              : ho_alloc_zeroed<int32_t>(int64_t{corners} * (int64_t{count} + 1));
        if (!rows || (!linear && current != &mesh->vertices_by_kind[kind])) {
            ho_free(rows);
            ho_free(linear);
            return 0;
        }
        auto place_rows = [&](int32_t first, int32_t last) {
            for (int64_t i = first; i <= last; ++i) {
                // Original element i now stands at perm[i].first, so its row is fetched from
                // there.
                const int32_t* from = *current + stride * perm[i].first;
                int32_t* to = rows + stride * i;
                // Only corners were renumbered; nodes after them in the row were not part of the
                // permutation and keep their numbers. If old vertex 4 had become 9, then
                // vperm[9].second is 4 and the corner reads 4 again.
                for (int64_t c = 0; c < stride; ++c)
                    to[c] = c < corners ? static_cast<int32_t>(vperm[from[c]].second) : from[c];
                if (linear) std::memcpy(linear + corners * i, to, sizeof(int32_t) * corners);
            }
        };
        if (!run_lines(record->pool, count, place_rows)) {
            ho_free(rows);
            ho_free(linear);
            return 0;
        }
        // The swap waits until every row is placed, because place_rows reads from the current
        // list.
        replace_block(current, rows);
        if (linear) replace_block(&mesh->vertices_by_kind[kind], linear);
    }
    // Clearing the count keeps a second call from applying the inverse permutation again.
    record->renumbered_vertex_count = 0;
    return 1;
}

namespace {

// The argument block handed to the workers through a void pointer; it must stay alive until the
// launch has finished.
struct declaration {
    const p1topk_context* record;
    const hoelem_mesh* mesh;
    hoelem_element_type kind;
    int32_t type;  // the kind's item type
};

// Declares the elements of blocks begin..end (1-based) of the kind's type.
// A block's lines are declared by one worker only, so workers never share
// a bitmap; the bitmaps do not depend on the order of the calls.
void declare_blocks(int begin, int end, int, void* argument) {
    const declaration& job = *static_cast<const declaration*>(argument);
    const hoelem_mesh* mesh = job.mesh;
    const p1topk_edge_table* table = &job.record->edge_table;
    const int32_t* owned = job.record->ownership_flags;
    parallel_context* pool = job.record->pool;
    const hoelem_element_type kind = job.kind;
    const auto& num = numbering(kind);
    const int corners = hoelem_vertex_count(kind);
    const int per_element = keys_per_element(kind);
    const int64_t* keys = table->element_keys ? keys_of(table, mesh, kind, 1) : nullptr;
    const int32_t first_global = p1topk_global_element_number(mesh, kind, 1);
    for (int b = begin; b <= end; ++b) {
        // The range starts out empty, so nothing is declared unless the block lines are filled in.
        // Launch items count from 1 and blocks from 0, hence b - 1.
        int32_t first = 0, last = -1;
        parallel_block_lines(pool, job.type, b - 1, &first, &last);
        for (int32_t i = first; i <= last; ++i) {
            parallel_add_dependencies(pool, 1, &i, corners, hoelem_element_nodes(mesh, kind, i));
            // Elements beside an owned edge or face read the nodes this one
            // moves: their corners are dependencies too.
            const int32_t flags = owned && keys ? owned[first_global + i - 1] : 0;
            if (flags == 0) continue;
            const int64_t* own_keys = keys + int64_t{i - 1} * per_element;
            auto add_key = [&](int64_t key) {
                // The slice lists every element that shares the key, including this one, whose
                // corners are thus declared a second time.
                const p1topk_key_slice& slice = table->key_slices[key];
                const int32_t* list = table->element_lists + slice.offset;
                for (int64_t s = 0; s < slice.count; ++s) {
                    int32_t other_kind = 0, other = 0;
                    split_global(mesh, list[s], &other_kind, &other);
                    parallel_add_dependencies(pool, 1, &i, hoelem_vertex_count(other_kind),
                                              hoelem_element_nodes(mesh, other_kind, other));
                }
            };
            each_key_bit(num, own_keys, [&](int64_t key, int32_t bit) {
                // Only owned keys widen the dependencies; a shared edge or face is handled by its
                // one owner, so the other sharers do not add its neighbours.
                if (flags & bit) add_key(key);
            });
        }
    }
}

}  // namespace

// Needs the pool, and the ownership flags if neighbours are to be covered. Kinds are handled one
// after another, with one begin and end pair around each launch. Elements depend on nodes, so the
// node type is created first.
int32_t p1topk_declare_dependencies(p1topk_context* record, const hoelem_mesh* mesh) {
    parallel_context* pool = record->pool;
    record->node_item_type = parallel_new_item_type(pool, mesh->node_count);
    if (record->node_item_type == 0) return 0;
    bool ok = true;
    for (hoelem_element_type kind = kFirstVolumeKind; ok && kind <= HOELEM_HEXAHEDRON; ++kind) {
        const int32_t count = mesh->count_by_kind[kind];
        if (count == 0) continue;
        const int32_t type = parallel_new_item_type(pool, count);
        record->kind_item_types[kind] = type;
        ok = type != 0 && parallel_begin_dependencies(pool, type, record->node_item_type) != 0;
        // The blocks are declared on the workers, one item per block.
        const int32_t blocks = ok ? parallel_block_lines(pool, type, 0, nullptr, nullptr) : 0;
        const int32_t block_type = blocks > 0 ? parallel_new_item_type(pool, blocks) : 0;
        declaration job{record, mesh, kind, type};
        ok = block_type != 0 && parallel_launch(pool, block_type, 0, declare_blocks, &job) > 0;
        parallel_free_item_type(pool, block_type);
        float statistics[2] = {0, 0};
        // The declaration is closed only after a successful launch; a failure ends the loop
        // through ok and makes the function return 0.
        ok = ok && parallel_end_dependencies(pool, statistics) == 1;
    }
    return ok ? 1 : 0;
}

// Makes out a full renumbering of 1 to node_count. Nodes with a map entry take that number,
// unmapped corners of surface faces keep their own, and the remaining nodes share out the free
// numbers in increasing order.
int32_t p1topk_surface_numbering(const hoelem_mesh* mesh, const int32_t* map, int32_t* out,
                                 const parallel_pair* permutation, int32_t n) {
    const int64_t nodes = mesh->node_count;
    // Translates a mesh number to the one it had before the vertex renumbering. Numbers above n
    // were never permuted and stay the same, as does everything when no permutation is given.
    auto undone = [&](int64_t x) {
        return permutation && x <= n ? static_cast<int32_t>(permutation[x].second)
                                     : static_cast<int32_t>(x);
    };
    out[0] = 0;
    for (int64_t x = 1; x <= nodes; ++x) out[undone(x)] = map[x];
    for (hoelem_element_type kind : {HOELEM_TRIANGLE, HOELEM_QUADRILATERAL})
        for (int32_t i = 1; i <= mesh->count_by_kind[kind]; ++i) {
            const int32_t* list = hoelem_element_nodes(mesh, kind, i);
            for (int c = 0; c < hoelem_vertex_count(kind); ++c) {
                const int32_t u = undone(list[c]);
                if (out[u] == 0) out[u] = u;
            }
        }
    uint8_t* used = ho_alloc_zeroed<uint8_t>(nodes + 1);
    if (!used) return 0;
    bool ok = true;
    for (int64_t v = 1; ok && v <= nodes; ++v) {
        if (out[v] == 0) continue;
        // Rejects a number outside 1 to node_count or one already taken, since two nodes with the
        // same number would overwrite each other when the result is applied.
        ok = out[v] >= 1 && out[v] <= nodes && !used[out[v]];
        if (ok) used[out[v]] = 1;
    }
    int64_t next = 1;
    for (int64_t v = 1; ok && v <= nodes; ++v) {
        // The search cannot run past the end, because the assigned numbers are distinct and leave
        // as many free as there are nodes waiting. With 5 nodes, where node 1 has 3 and node 4 has
        // 1, nodes 2, 3 and 5 get 2, 4 and 5.
        if (out[v] != 0) continue;
        while (used[next]) ++next;
        used[next] = 1;
        out[v] = static_cast<int32_t>(next);
    }
    ho_free(used);
    return ok ? 1 : 0;
}

int32_t p1topk_restore_surface_numbering(hoelem_mesh* mesh, const int32_t* map) {
    const int64_t nodes = mesh->node_count;
    int32_t* out = ho_alloc<int32_t>(nodes + 1);
    double* xyz = ho_alloc<double>(3 * (nodes + 1));
    int32_t* refs = ho_alloc<int32_t>(nodes + 1);
    // The numbering is complete and checked before the mesh is touched, so a failed allocation or
    // a conflicting map leaves the mesh as it was.
    bool ok = out && xyz && refs && p1topk_surface_numbering(mesh, map, out) == 1;
    if (ok) {
        std::memcpy(xyz, mesh->coordinates, sizeof(double) * 3 * (size_t(nodes) + 1));
        std::memcpy(refs, mesh->node_refs, sizeof(int32_t) * (size_t(nodes) + 1));
        // Reads from copies because the permutation is applied in place, and writing node out[v]
        // directly could destroy a position that has not been moved yet.
        for (int64_t v = 1; v <= nodes; ++v) {
            std::memcpy(mesh->coordinates + 3 * int64_t{out[v]}, xyz + 3 * v, 3 * sizeof(double));
            mesh->node_refs[out[v]] = refs[v];
        }
        for (hoelem_element_type kind = HOELEM_EDGE; kind <= HOELEM_HEXAHEDRON; ++kind) {
            const int64_t count = mesh->count_by_kind[kind];
            if (int32_t* list = mesh->nodes_by_kind[kind]) {
                const int64_t stride = mesh->nodes_per_element[kind];
                // Starts at stride to pass over the unused row 0. Elements keep their places; only
                // the node numbers inside the rows change.
                for (int64_t j = stride; j < stride * (count + 1); ++j) list[j] = out[list[j]];
            }
            // The linear lists follow the node lists' corners.
            int32_t* linear = mesh->vertices_by_kind[kind];
            const int64_t corners = hoelem_vertex_count(kind);
            // When both pointers name the same list it has already been translated, and a second
            // pass would apply the renumbering twice.
            if (linear && linear != mesh->nodes_by_kind[kind])
                for (int64_t j = corners; j < corners * (count + 1); ++j) linear[j] = out[linear[j]];
        }
    }
    ho_free(out);
    ho_free(xyz);
    ho_free(refs);
    return ok ? 1 : 0;
}
