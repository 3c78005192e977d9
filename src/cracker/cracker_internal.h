// The cracker record, its volume records and the helpers its three crack
// operations share: element kinds by node count, quadrangle diagonal keys and
// the shapes of hashed containers they key faces and elements by.
#pragma once

#include <cstdint>

#include "core/containers/flat_containers.h"
#include "core/containers/hash_container_generic.h"
#include "core/owned.h"
#include "core/reporter.h"
#include "mesh/element_kinds.h"
#include "quorvane/mesh_cracker.h"
#include "quorvane/message_codes.h"

struct cracker_volume_record {
    int32_t* neighbour_elements;  // per (element, local face): element across, 0 for none
    int32_t* neighbour_records;   // same indexing: its record number from 1, 0 for none
    int32_t faces_per_element;
    int32_t element_count;
    int32_t nodes_per_element;    // 4, 5, 6 or 8: the kind
    int32_t* element_vertices;
    int32_t* element_tags;
};

struct quorvane_mesh_cracker {
    quorvane_context* context;
    int32_t vertex_count;
    int32_t edge_count;
    int32_t triangle_count;
    int32_t quadrangle_count;
    int32_t* vertex_tags;
    int32_t* edge_tags;
    int32_t* triangle_tags;
    int32_t* quadrangle_tags;
    int32_t volume_record_count;
    cracker_volume_record* volume_records;
    double* vertex_coordinates;
    int32_t* edge_vertices;
    int32_t* triangle_vertices;
    int32_t* quadrangle_vertices;
    hash_map* triangle_map;    // unordered vertex triple -> triangle number
    hash_map* quadrangle_map;  // diagonal key -> quadrangle number
    hash_map* edge_map;        // unordered vertex pair -> edge number
    // One load and one crack per cracker: a second of either is refused.
    bool loaded;
    bool cracked;
};

namespace quorvane::cracker {

using pair_keys = hash_generic::int_pair_key_traits<false>;
using ordered_pair_keys = hash_generic::ordered_int_pair_key_traits;
using triple_keys = hash_generic::int_triple_key_traits<false>;
using ordered_triple_keys = hash_generic::int_triple_key_traits<true>;
using int_value = hash_generic::int_tuple_value<1, true>;
using pair_value = hash_generic::int_tuple_value<2, true>;

// Unordered pair -> int (edges), unordered triple -> int (triangles), diagonal
// key (an ordered pair) -> int (quadrangles).
using pair_map = hash_generic::map_ops<pair_keys, int_value>;
using triple_map = hash_generic::map_ops<triple_keys, int_value>;
using diagonal_map = hash_generic::map_ops<ordered_pair_keys, int_value>;

// Every message of the cracker: code 0, at most 256 bytes.
inline quorvane::reporter messages(const quorvane_mesh_cracker* cracker) {
    return quorvane::reporter(cracker->context, "", 256);
}

constexpr element_kind kind_of(int32_t nodes_per_element) {
    return nodes_per_element == 4   ? element_kind::tetrahedron
           : nodes_per_element == 5 ? element_kind::pyramid
           : nodes_per_element == 6 ? element_kind::prism
                                    : element_kind::hexahedron;
}

// Diagonal key of a quadrangle in cyclic order: (smallest vertex, the vertex
// opposite it). The load keys by the last position holding the smallest, the
// crack steps by the first; they differ only on degenerate quadrangles.
inline void diagonal_key(const int32_t q[4], bool last_of_smallest, int32_t key[2]) {
    int p = 0;
    for (int i = 1; i < 4; ++i)
        if (q[i] < q[p] || (last_of_smallest && q[i] == q[p])) p = i;
    key[0] = q[p];
    key[1] = q[(p + 2) % 4];
}

// Same four vertex numbers as multisets: two quadrangles sharing a diagonal
// share a key, so a key match alone does not prove it is the same face.
inline bool same_quadrangle(const int32_t* a, const int32_t* b) {
    bool used[4] = {false, false, false, false};
    for (int i = 0; i < 4; ++i) {
        int j = 0;
        while (j < 4 && (used[j] || b[j] != a[i])) ++j;
        if (j == 4) return false;
        used[j] = true;
    }
    return true;
}

// The value stored under a key, or NULL (also for an absent map).
template <class Ops, class K>
inline int32_t* find_value(const hash_map* map, const K* key) {
    return map ? static_cast<int32_t*>(Ops::find(map, key)) : nullptr;
}

// The number of the cracker quadrangle with these four vertices, 0 when none.
inline int32_t find_quadrangle(const quorvane_mesh_cracker* c, const int32_t q[4],
                               bool last_of_smallest) {
    int32_t key[2];
    diagonal_key(q, last_of_smallest, key);
    const int32_t* number = find_value<diagonal_map>(c->quadrangle_map, key);
    if (!number || *number < 1 || *number > c->quadrangle_count) return 0;
    return same_quadrangle(c->quadrangle_vertices + 4 * int64_t(*number - 1), q) ? *number : 0;
}

// Sizes computed from counts must stay within an int; -1 beyond.
inline int32_t checked_size(int64_t n) { return n < 0 || n > INT32_MAX ? -1 : int32_t(n); }

// Grows a block to n elements keeping its content, zeroing the new tail from
// old_n on; false (block untouched) when memory runs out or n is negative.
template <class T>
inline bool grow_block(T** block, int64_t old_n, int64_t n) {
    if (n < 0) return false;
    if (n <= old_n && *block) return true;
    size_t bytes = 0;
    if (!quorvane::checked_bytes(n > 0 ? n : 1, sizeof(T), &bytes)) return false;
    void* p = quorvane_realloc(*block, bytes);
    if (!p) return false;
    *block = static_cast<T*>(p);
    for (int64_t i = old_n < 0 ? 0 : old_n; i < n; ++i) (*block)[i] = T{};
    return true;
}

// Releases every array, record and map of the cracker and zeroes its counts;
// the context, the flags and the record itself stay.
void release_contents(quorvane_mesh_cracker* cracker);

}  // namespace quorvane::cracker
