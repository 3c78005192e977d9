// Cracking along given surface triangles and quadrangles: the crack faces are
// checked against the mesh, the vertices that may split are collected, the
// elements around each of them are split into groups that the crack
// separates, every group but the first gets a copy of the vertex, and each
// crack face is replaced by one new face per side.
#include <algorithm>
#include <cstring>

#include "cracker/cracker_internal.h"

using namespace quorvane;
using namespace quorvane::cracker;

namespace {

using hash_generic::int_key;
using hash_generic::multimap_layout;
using int_multimap = hash_generic::multimap_ops<int_key, int_value>;
using group_multimap_ops = hash_generic::multimap_ops<ordered_pair_keys, pair_value>;
using element_set = hash_generic::set_ops<ordered_pair_keys>;

// (record index, element index), both from 0.
struct element_ref {
    // The two fields must stay adjacent and in this order: the sets take the address of record as
    // a two-number key and hand the pair back as v[0], v[1].
    int32_t record;
    int32_t element;
};

// A new face owned by one element next to a crack face.
struct cracker_new_face {
    int32_t vertices[4];  // the caller's order, renumbered by the duplication; 4th 0 for a triangle
    int32_t side;         // +1: the face runs like an outward face of its element
    int32_t position;     // the crack face's position (from 1) in the caller's list
};
// The side map keeps its values as 24-byte blocks that are read back as this struct, so a new
// field needs the value size in side_map_ops changed with it.
static_assert(sizeof(cracker_new_face) == 24);

// Keyed by (record index, element index, local face of that element).
using side_map_ops = hash_generic::map_ops<ordered_triple_keys, hash_generic::plain_value<24>>;
using coordinate_map_ops = hash_generic::map_ops<int_key, hash_generic::plain_value<24>>;

// One kind of crack face as the caller gives it.
struct face_list {
    const int32_t* faces = nullptr;  // arity numbers per face
    // Filled in by crack_along from the last block offset, blocks[block_count]; the entry points
    // pass 0.
    int32_t count = 0;
    int arity = 3;
    // block_count + 1 offsets. Block b, from 1, covers the positions blocks[b - 1] + 1 to
    // blocks[b], counted from 1, and takes its tags from entry b - 1. A null pointer means that
    // the caller gives no faces of this kind.
    const int32_t* blocks = nullptr;
    int32_t block_count = 0;
    const int32_t* side1_tags = nullptr;
    const int32_t* side2_tags = nullptr;
    // The product is formed in 64 bits so that a long list does not overflow the index.
    const int32_t* face(int32_t position_from_0) const { return faces + int64_t(position_from_0) * arity; }
};

void free_set(hash_set* s) { hash_generic::set_free(s); }

// The working structures of one crack, released on every return.
struct crack_work {
    // Sides of the triangles and quadrangles stored in the mesh. Only the keys matter, the values
    // are 0.
    hash_map* surface_edge_map = nullptr;
    // Number of listed crack faces around each crack edge; 1 marks an edge on the rim of the
    // crack.
    hash_map* crack_edge_map = nullptr;
    // For each vertex of a crack face, the vertices at the other end of its crack edges; each edge
    // is entered in both directions.
    hash_multimap* crack_edge_adjacency = nullptr;
    // Vertices that must stay whole: those named by the caller and those kept on the rim of the
    // crack. It has to be complete before crack_vertex_map is filled.
    flat_int_to_int_hash_map* uncracked_vertex_map = nullptr;
    // Vertices that may split: those on a crack face and not in uncracked_vertex_map. The number
    // of an entry, from 1, is also its index in seeds.
    flat_int_to_int_hash_map* crack_vertex_map = nullptr;
    // Position from 0 of each crack face that has a vertex in crack_vertex_map. A face without one
    // is left out and so separates nothing. This map, like the one for quadrangles, stays null
    // when no face of its kind is listed.
    hash_map* crack_triangle_map = nullptr;
    hash_map* crack_quadrangle_map = nullptr;
    owned<element_ref> seeds;  // by crack vertex entry number; record -1: none
    // The faces that will replace the crack faces, collected by split_sides with the old vertex
    // numbers, renumbered by duplicate_vertices and copied to the mesh by append_new_faces.
    hash_map* side_map = nullptr;
    // (crack vertex, group number from 0) -> the elements of that group, as (record, element).
    hash_multimap* group_multimap = nullptr;
    // Displaced position by vertex number; it gets entries only when options has bit 1.
    hash_map* new_coordinate_map = nullptr;
    // An early return can come while several of these pointers are still null, so the free
    // functions are called with null as well. seeds releases itself.
    ~crack_work() {
        hash_map_free(surface_edge_map);
        hash_map_free(crack_edge_map);
        hash_multimap_free(crack_edge_adjacency);
        flat_int_to_int_hash_map_free(uncracked_vertex_map);
        flat_int_to_int_hash_map_free(crack_vertex_map);
        hash_map_free(crack_triangle_map);
        hash_map_free(crack_quadrangle_map);
        hash_map_free(side_map);
        hash_multimap_free(group_multimap);
        hash_map_free(new_coordinate_map);
    }
};

// The find call returns the entry number, which is 0 for an absent key; the stored value plays no
// part, so these maps serve as sets.
bool in_flat(const flat_int_to_int_hash_map* m, int32_t key) {
    int32_t unused = 0;
    return flat_int_to_int_hash_map_find(m, key, &unused) != 0;
}

const int32_t* element_vertices(const quorvane_mesh_cracker* c, element_ref ref) {
    const cracker_volume_record& r = c->volume_records[ref.record];
    return r.element_vertices + int64_t(ref.element) * r.nodes_per_element;
}
int32_t* element_vertices_mut(quorvane_mesh_cracker* c, element_ref ref) {
    const cracker_volume_record& r = c->volume_records[ref.record];
    return r.element_vertices + int64_t(ref.element) * r.nodes_per_element;
}
bool has_vertex(const int32_t* v, int n, int32_t x) {
    for (int i = 0; i < n; ++i)
        if (v[i] == x) return true;
    return false;
}

// ---- Surface edges, crack faces, uncracked vertices ---------------------------

bool collect_surface_edges(const quorvane_mesh_cracker* c, hash_map* surface_edge_map) {
    // The value is a placeholder, since later code only asks whether an edge is present.
    const int32_t zero = 0;
    for (int kind = 0; kind < 2; ++kind) {
        const int arity = kind == 0 ? 3 : 4;
        const int32_t count = kind == 0 ? c->triangle_count : c->quadrangle_count;
        const int32_t* all = kind == 0 ? c->triangle_vertices : c->quadrangle_vertices;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t* v = all + int64_t(i) * arity;
            for (int j = 0; j < arity; ++j) {
                // The modulo closes the loop: a triangle gives (v0, v1), (v1, v2) and (v2, v0). An
                // edge shared by several faces is stored once.
                const int32_t pair[2] = {v[j], v[(j + 1) % arity]};
                if (!pair_map::find(surface_edge_map, pair) && !pair_map::set(surface_edge_map, pair, &zero))
                    return false;
            }
        }
    }
    return true;
}

// Checks each listed face and enters its sides in the adjacency and the edge counts. Positions in
// the messages count from 1. A failure here leaves the mesh as it was, as only the working
// structures have been written.
quorvane_status register_crack_faces(const quorvane_mesh_cracker* c, const face_list& list,
                                     hash_multimap* adjacency, hash_map* crack_edge_map) {
    const char* noun = list.arity == 3 ? "triangle" : "quadrangle";
    for (int32_t p = 1; p <= list.count; ++p) {
        const int32_t* v = list.face(p - 1);
        for (int j = 0; j < list.arity; ++j) {
            // The number is checked before the face is looked up, so that a wrong vertex gets its
            // own message and not the one for a missing face.
            if (v[j] > c->vertex_count) {
                messages(c).send(QUORVANE_MESSAGE_REPORT,
                                 "In the %dth %s, the %dth vertex do not exist in the mesh\n", p,
                                 noun, j + 1);
                return QUORVANE_STATUS_ERROR;
            }
        }
        const bool exists = list.arity == 3 ? find_value<triple_map>(c->triangle_map, v) != nullptr
                                            : find_quadrangle(c, v, false) != 0;
        if (!exists) {
            messages(c).send(QUORVANE_MESSAGE_REPORT, "The %dth %s do not exist in the mesh\n", p,
                             noun);
            return QUORVANE_STATUS_ERROR;
        }
        for (int j = 0; j < list.arity; ++j) {
            const int32_t a = v[j], b = v[(j + 1) % list.arity];
            // A value count that does not grow means the pair was already known, and then its
            // reverse was entered along with it, so the second insert can be skipped.
            const int32_t before = adjacency->value_count;
            if (!int_multimap::insert(adjacency, &a, &b)) return QUORVANE_STATUS_NO_MEMORY;
            if (adjacency->value_count != before && !int_multimap::insert(adjacency, &b, &a))
                return QUORVANE_STATUS_NO_MEMORY;
            const int32_t pair[2] = {a, b};
            // Counts the faces on this edge. Two crack triangles that share one side leave 2 there
            // and 1 on their other four sides, and mark_crack_boundary picks out the ones.
            int32_t* n = find_value<pair_map>(crack_edge_map, pair);
            const int32_t one = 1;
            if (n)
                ++*n;
            else if (!pair_map::set(crack_edge_map, pair, &one))
                return QUORVANE_STATUS_NO_MEMORY;
        }
    }
    return QUORVANE_STATUS_OK;
}

// Puts the caller's vertices, and both ends of the caller's edges, into the set of vertices that
// must not split. A vertex may be named more than once.
quorvane_status register_uncracked(const quorvane_mesh_cracker* c, const int32_t* vertices,
                                   int32_t n_vertices, const int32_t* edges, int32_t n_edges,
                                   flat_int_to_int_hash_map* uncracked) {
    for (int32_t i = 0; i < n_vertices; ++i) {
        if (vertices[i] > c->vertex_count) {
            messages(c).send(QUORVANE_MESSAGE_REPORT,
                             "The %dth vertex in uncracked_vertices do not exist in the mesh\n",
                             vertices[i]);
            return QUORVANE_STATUS_ERROR;
        }
        if (!flat_int_to_int_hash_map_insert(uncracked, vertices[i], 0)) return QUORVANE_STATUS_NO_MEMORY;
    }
    // The edges are treated as one flat list of 2 * n_edges vertex numbers; the count is formed in
    // 64 bits because the doubled value may not fit an int32_t.
    for (int64_t i = 0; i < 2 * int64_t{n_edges}; ++i) {
        if (edges[i] > c->vertex_count) {
            messages(c).send(QUORVANE_MESSAGE_REPORT,
                             "The %dth vertex in uncracked_edges do not exist in the mesh\n",
                             edges[i]);
            return QUORVANE_STATUS_ERROR;
        }
        if (!flat_int_to_int_hash_map_insert(uncracked, edges[i], 0)) return QUORVANE_STATUS_NO_MEMORY;
    }
    return QUORVANE_STATUS_OK;
}

// Whether p has a crack edge (p, w), w other than q, that is a surface edge.
bool has_other_surface_crack_edge(const hash_multimap* adjacency, const hash_map* surface_edge_map,
                                  int32_t p, int32_t q) {
    // Key ids start at 1, so 0 says that p has no crack edge at all.
    const int32_t key_id = hash_generic::set_ops<int_key>::find(adjacency->keys, &p);
    if (!key_id) return false;
    const int32_t* values = static_cast<const int32_t*>(adjacency->values);
    const int32_t* row = multimap_layout::row(adjacency, uint32_t(key_id));
    // The values of one key are spread over buckets_per_key chains. Each chain starts in the key's
    // row and follows value_links until id 0, so all slots have to be walked to see all
    // neighbours.
    for (int32_t slot = 0; slot < adjacency->buckets_per_key; ++slot) {
        for (int32_t id = row[slot]; id; id = adjacency->value_links[id]) {
            const int32_t w = values[id];
            const int32_t pair[2] = {p, w};
            if (w != q && pair_map::find(surface_edge_map, pair)) return true;
        }
    }
    return false;
}

// Adds the ends of the crack's rim edges to uncracked, so that the crack stays closed there. Needs
// the finished edge counts, and has to run before the crack vertices are collected, as they are
// chosen by their absence from uncracked.
quorvane_status mark_crack_boundary(const hash_multimap* adjacency, const hash_map* crack_edge_map,
                                    const hash_map* surface_edge_map, int options,
                                    flat_int_to_int_hash_map* uncracked) {
    const auto* pairs = hash_set_keys<int_pair_key>(crack_edge_map->keys);
    const auto* counts = hash_map_values<int32_t>(crack_edge_map);
    for (int32_t id = 1; id <= crack_edge_map->keys->count; ++id) {
        // An edge with two or more crack faces lies inside the crack and puts no restriction on
        // its ends.
        if (counts[id] != 1) continue;
        const int32_t a = pairs[id].v[0], b = pairs[id].v[1];
        bool add_a = true, add_b = true;
        // With options bit 0, an end of a surface edge is held only if it has no further crack
        // edge that is a surface edge. Say the rim edge is (1, 2), vertex 2 also has the crack
        // edge (2, 3) in the surface map, and vertex 1 has no other there: then 1 is added and 2
        // is not. Another rim edge may still add 2.
        if (options & 1) {
            if (pair_map::find(surface_edge_map, pairs[id].v)) {
                add_a = !has_other_surface_crack_edge(adjacency, surface_edge_map, a, b);
                add_b = !has_other_surface_crack_edge(adjacency, surface_edge_map, b, a);
            }
        }
        if ((add_a && !flat_int_to_int_hash_map_insert(uncracked, a, 0)) ||
            (add_b && !flat_int_to_int_hash_map_insert(uncracked, b, 0)))
            return QUORVANE_STATUS_NO_MEMORY;
    }
    return QUORVANE_STATUS_OK;
}

// Adds the crack vertices of the listed faces in discovery order and maps
// every face with one of them to its position from 0; the count added, -1
// when a container cannot grow.
int32_t collect_crack_vertices(const face_list& list, const flat_int_to_int_hash_map* uncracked,
                               flat_int_to_int_hash_map* crack_vertices, hash_map* crack_face_map) {
    // Counts new entries only, so the sums for the triangles and the quadrangles add up to the
    // size of the vertex map even when the two lists share vertices.
    int32_t added = 0;
    for (int32_t p = 0; p < list.count; ++p) {
        const int32_t* v = list.face(p);
        bool any = false;
        for (int j = 0; j < list.arity; ++j) {
            // An uncracked vertex neither enters the map nor sets any; a crack vertex already
            // known from an earlier face still sets any, so this face gets its map entry too.
            if (in_flat(uncracked, v[j])) continue;
            any = true;
            if (in_flat(crack_vertices, v[j])) continue;
            if (!flat_int_to_int_hash_map_insert(crack_vertices, v[j], 0)) return -1;
            ++added;
        }
        // A face whose vertices are all held cannot open, so it is left out of the face map. The
        // side split then passes through it like any ordinary face, and it gets no new faces.
        if (!any) continue;
        int32_t stored = 0;
        if (list.arity == 3) {
            stored = triple_map::set(crack_face_map, v, &p);
        } else {
            // A quadrangle is stored under a key of two numbers taken from its four vertices, so
            // whoever looks one up has to compare the full face afterwards with same_quadrangle.
            int32_t key[2];
            diagonal_key(v, false, key);
            stored = diagonal_map::set(crack_face_map, key, &p);
        }
        if (!stored) return -1;
    }
    return added;
}

// ---- Seeds and side splitting --------------------------------------------------

// The first element holding each crack vertex, in (record, element, node)
// order, found through the crack vertex map.
void find_seed_elements(const quorvane_mesh_cracker* c, const flat_int_to_int_hash_map* crack_vertices,
                        element_ref* seeds) {
    // Entries are numbered from 1, so seeds needs k + 1 places and place 0 stays unused. Once k
    // seeds are found, both loops stop.
    const int32_t k = crack_vertices->count;
    for (int32_t i = 0; i <= k; ++i) seeds[i] = {-1, -1};
    int32_t found = 0;
    for (int32_t r = 0; r < c->volume_record_count && found < k; ++r) {
        const cracker_volume_record& rec = c->volume_records[r];
        const int64_t n = int64_t(rec.element_count) * rec.nodes_per_element;
        for (int64_t i = 0; i < n && found < k; ++i) {
            const int32_t v = rec.element_vertices[i];
            // 0 is no vertex number, so such a node is skipped.
            if (v == 0) continue;
            int32_t unused = 0;
            const int32_t id = flat_int_to_int_hash_map_find(crack_vertices, v, &unused);
            // The first element wins, which makes the seed, and with it the group that keeps the
            // old vertex number, depend only on the order of the mesh.
            if (id && seeds[id].record < 0) {
                // The index runs over the nodes of all elements of the record, so the division
                // gives the element: node index 9 with 4 nodes per element lies in element 2.
                seeds[id] = {r, int32_t(i / rec.nodes_per_element)};
                ++found;
            }
        }
    }
}

// +1 when face runs like one of the element's outward faces, -1 when it runs
// the other way, 0 when it is not a face of the element.
int face_orientation(const quorvane_mesh_cracker* c, element_ref ref, const int32_t face[4]) {
    // Compares the face with each local face of the same vertex count, in each rotation and in
    // both directions. Since it matches vertex numbers, it must run before the duplication
    // renumbers the element.
    const int32_t nodes = c->volume_records[ref.record].nodes_per_element;
    const element_kind kind = kind_of(nodes);
    const int32_t* ev = element_vertices(c, ref);
    // Hexahedra have only quadrangles and tetrahedra only triangles; for the other kinds a 4th
    // vertex of 0 tells that the face is a triangle.
    const int want = kind == element_kind::hexahedron ? 4
                     : kind == element_kind::tetrahedron || face[3] == 0 ? 3
                                                                           : 4;
    const volume_kind_tables t = volume_tables(kind);
    for (int f = 0; f < t.face_count; ++f) {
        const local_face& outward = t.faces[f];
        if (outward.count != want) continue;
        const local_face inward = reversed_face(outward);
        // The starting vertex is free, only the direction counts. If the outward face holds 5, 6,
        // 7, then the face 6, 7, 5 matches at rot 1 and gives 1, while 7, 6, 5 gives -1.
        for (int rot = 0; rot < want; ++rot) {
            bool same = true, reversed = true;
            for (int i = 0; i < want; ++i) {
                same = same && face[i] == ev[outward.v[(rot + i) % want]];
                reversed = reversed && face[i] == ev[inward.v[(rot + i) % want]];
            }
            if (same) return 1;
            if (reversed) return -1;
        }
    }
    return 0;
}

// The four sets split_sides works with; the destructor frees them on each of its returns, also
// when one of the allocations failed and left a null pointer.
struct element_sets {
    hash_set* pending = nullptr;
    hash_set* front = nullptr;
    hash_set* visited = nullptr;
    hash_set* group = nullptr;
    ~element_sets() {
        free_set(pending);
        free_set(front);
        free_set(visited);
        free_set(group);
    }
};

// Empties the set but keeps its tables for the next use: without bucket heads the old entries
// cannot be reached, and with count 0 the loops over the members see nothing.
void clear_set(hash_set* s) {
    s->count = 0;
    std::memset(s->bucket_heads, 0, sizeof(int32_t) * size_t(s->bucket_count));
}
// Passes the address of record as the key, so both fields of the element_ref are read.
bool in_set(const hash_set* s, element_ref e) { return element_set::find(s, &e.record) != 0; }
bool add_to_set(hash_set* s, element_ref e) { return element_set::insert(s, &e.record) != 0; }
// Takes the key with id 1, so the set must not be empty, and ids must still run from 1 without
// gaps after an element was removed.
element_ref first_of(const hash_set* s) {
    const int_pair_key k = hash_set_keys<int_pair_key>(s)[1];
    return {k.v[0], k.v[1]};
}

struct split_inputs {
    // Pointers borrowed from crack_work and from the caller's lists; nothing here is owned. One of
    // the two crack face maps is null when its list is empty, and it is still handed to
    // find_value.
    const flat_int_to_int_hash_map* crack_vertices;
    const element_ref* seeds;
    const face_list* triangles;
    const face_list* quadrangles;
    const hash_map* crack_triangle_map;
    const hash_map* crack_quadrangle_map;
};

// The crack face between two elements sharing the vertices s (3 or 4 of
// them), in the order of a local face of n; its position from 0, or -1 when
// it is no crack face. face gets the face as found.
int32_t crack_face_between(const quorvane_mesh_cracker* c, const split_inputs& in, element_ref n,
                           const int32_t s[4], int32_t face[4]) {
    // Starts with the shared vertices as they come; for a triangle, or between tetrahedra, this is
    // the face handed back.
    std::memcpy(face, s, sizeof(int32_t) * 4);
    // s is filled from the front, so a 0 in the 4th place means that just three vertices are
    // shared.
    if (s[3] == 0) {
        const int32_t* p = find_value<triple_map>(in.crack_triangle_map, s);
        return p ? *p : -1;
    }
    const int32_t nodes = c->volume_records[n.record].nodes_per_element;
    const element_kind kind = kind_of(nodes);
    // s lists the shared vertices in the node order of n, which need not run around the face. The
    // key is formed from corners in face order, so the face is read again from the local
    // quadrangle of n whose corners all lie in s.
    if (kind != element_kind::tetrahedron) {
        const int32_t* ev = element_vertices(c, n);
        const volume_kind_tables t = volume_tables(kind);
        for (int f = 0; f < t.face_count; ++f) {
            if (t.faces[f].count != 4) continue;
            bool all = true;
            for (int i = 0; i < 4; ++i) {
                face[i] = ev[t.faces[f].v[i]];
                all = all && has_vertex(s, 4, face[i]);
            }
            if (all) break;
        }
    }
    int32_t key[2];
    diagonal_key(face, false, key);
    const int32_t* p = find_value<diagonal_map>(in.crack_quadrangle_map, key);
    // Different quadrangles can lead to the same two-number key, so a hit counts only if its four
    // vertices are those of the face.
    if (!p || !same_quadrangle(in.quadrangles->face(*p), face)) return -1;
    return *p;
}

// The local face (from 1) of element e whose neighbour is other; the first
// whose vertices are those of face when several are.
int32_t local_face_towards(const quorvane_mesh_cracker* c, element_ref e, element_ref other,
                           const int32_t face[4]) {
    // Needed because the neighbour table of the other element tells which element lies across a
    // face, but not which local face leads back.
    const cracker_volume_record& r = c->volume_records[e.record];
    const volume_kind_tables t = volume_tables(kind_of(r.nodes_per_element));
    const int32_t* ev = element_vertices(c, e);
    int32_t first = 0;
    for (int f = 0; f < t.face_count; ++f) {
        const int64_t i = int64_t(e.element) * r.faces_per_element + f;
        // The tables store numbers from 1 and use 0 for no neighbour, while element_ref counts
        // from 0: record index 2 is stored as 3.
        if (r.neighbour_records[i] != other.record + 1 || r.neighbour_elements[i] != other.element + 1)
            continue;
        bool same = true;
        for (int k = 0; k < t.faces[f].count; ++k) same = same && has_vertex(face, 4, ev[t.faces[f].v[k]]);
        // Two elements may touch over more than one face, so the vertices decide. Without a match
        // the first face towards the neighbour is returned, and 0 if there is none.
        if (same) return f + 1;
        if (!first) first = f + 1;
    }
    return first;
}

// Adds the new face that owner will have in place of a crack face, unless it is already there.
// local_face counts from 1, position from 0.
bool add_new_face(const quorvane_mesh_cracker* c, hash_map* side_map, element_ref owner, int32_t local_face,
                  const face_list& list, int32_t position) {
    const int32_t key[3] = {owner.record, owner.element, local_face};
    // A crack face with several crack vertices is met once for each of them; the key makes sure
    // that its owner gets a single new face.
    if (side_map_ops::find(side_map, key)) return true;
    cracker_new_face nf{};
    // For a triangle three numbers are copied and the 4th stays 0 from the initialisation, which
    // is how later steps tell triangles from quadrangles.
    std::memcpy(nf.vertices, list.face(position), sizeof(int32_t) * list.arity);
    // The side is fixed now, while the element and the listed face still use the same vertex
    // numbers; after the duplication the two could no longer be compared.
    nf.side = face_orientation(c, owner, nf.vertices);
    // Stored from 1, as block_of expects.
    nf.position = position + 1;
    return side_map_ops::set(side_map, key, &nf) != 0;
}

// Splits the elements around every crack vertex into groups that no crack
// face separates; each crack face met gets one new face per side. The number
// of groups over all vertices, -1 when memory runs out.
int64_t split_sides(const quorvane_mesh_cracker* c, const split_inputs& in, hash_map* side_map,
                    hash_multimap* groups) {
    // A flood fill around each crack vertex. front holds elements reached without passing a crack
    // face, which belong to the current group; pending holds elements seen across one, which may
    // start a group of their own; visited holds those already placed for this vertex.
    element_sets sets;
    sets.pending = hash_generic::set_new<ordered_pair_keys>(111, 111);
    sets.front = hash_generic::set_new<ordered_pair_keys>(111, 111);
    sets.visited = hash_generic::set_new<ordered_pair_keys>(111, 111);
    sets.group = hash_generic::set_new<ordered_pair_keys>(111, 111);
    if (!sets.pending || !sets.front || !sets.visited || !sets.group) return -1;
    int64_t total = 0;
    const int32_t* crack_vertex_keys = in.crack_vertices->keys;
    for (int32_t id = 1; id <= in.crack_vertices->count; ++id) {
        const int32_t v = crack_vertex_keys[id];
        // An element with two crack vertices is grouped once for each of them, so visited starts
        // afresh per vertex. pending and front need no clearing, since their loops run until they
        // are empty.
        clear_set(sets.visited);
        // No seed means that no volume element uses the vertex, so it gets no group and is not
        // copied.
        if (in.seeds[id].record < 0) continue;
        if (!add_to_set(sets.pending, in.seeds[id])) return -1;
        int32_t g = 0;
        while (sets.pending->count > 0) {
            clear_set(sets.group);
            const element_ref x = first_of(sets.pending);
            element_set::remove(sets.pending, &x.record);
            // An element put in pending from across a crack face may since have been reached by
            // the front on a way around that face. It then belongs to an existing group and must
            // not start another.
            if (in_set(sets.visited, x)) continue;
            if (!add_to_set(sets.front, x)) return -1;
            // Grows the group until no neighbour is left that can be reached without passing a
            // crack face.
            while (sets.front->count > 0) {
                const element_ref y = first_of(sets.front);
                // y is marked as visited before its neighbours are looked at, so it cannot enter
                // the front a second time.
                if (!add_to_set(sets.visited, y) || !add_to_set(sets.group, y)) return -1;
                element_set::remove(sets.front, &y.record);
                const cracker_volume_record& ry = c->volume_records[y.record];
                const int32_t* yv = element_vertices(c, y);
                for (int32_t f = 0; f < ry.faces_per_element; ++f) {
                    const int64_t at = int64_t(y.element) * ry.faces_per_element + f;
                    // 0 means a face on the outside of the mesh, with nothing behind it.
                    if (ry.neighbour_records[at] == 0) continue;
                    const element_ref n = {ry.neighbour_records[at] - 1, ry.neighbour_elements[at] - 1};
                    // A crack face between y and a visited n needs no work: it was dealt with when
                    // n was taken from the front, as y was not yet visited then, and that step
                    // added the new faces of both sides.
                    if (in_set(sets.visited, n)) continue;
                    const cracker_volume_record& rn = c->volume_records[n.record];
                    const int32_t* nv = element_vertices(c, n);
                    // The fill stays among the elements that hold v; one that has lost contact
                    // with v says nothing about how v splits.
                    if (!has_vertex(nv, rn.nodes_per_element, v)) continue;
                    // Only the first four shared vertices count.
                    int32_t s[4] = {0, 0, 0, 0};
                    int shared = 0;
                    for (int k = 0; k < rn.nodes_per_element && shared < 4; ++k)
                        if (has_vertex(yv, ry.nodes_per_element, nv[k])) s[shared++] = nv[k];
                    int32_t face[4];
                    // Fewer than three shared vertices cannot make up a face, so n then counts as
                    // lying on the same side. face stays unset in that case and is read only when
                    // p is a position.
                    const int32_t p = shared < 3 ? -1 : crack_face_between(c, in, n, s, face);
                    if (p >= 0) {
                        // n waits in pending instead of joining the front, which is what separates
                        // the two sides.
                        if (!in_set(sets.pending, n) && !add_to_set(sets.pending, n)) return -1;
                        const face_list& list = s[3] == 0 ? *in.triangles : *in.quadrangles;
                        // One new face for each of the two elements. For y the local face is the
                        // one being walked through, f + 1; for n it has to be searched.
                        if (!add_new_face(c, side_map, n, local_face_towards(c, n, y, face), list, p) ||
                            !add_new_face(c, side_map, y, f + 1, list, p))
                            return -1;
                    } else if (!in_set(sets.front, n) && !add_to_set(sets.front, n)) {
                        return -1;
                    }
                }
            }
            // Groups are stored vertex by vertex and with g rising, starting from the seed's group
            // 0. duplicate_vertices relies on g == 0 marking the group that keeps the old number.
            const int32_t key[2] = {v, g};
            const auto* members = hash_set_keys<int_pair_key>(sets.group);
            for (int32_t m = 1; m <= sets.group->count; ++m)
                if (!group_multimap_ops::insert(groups, key, members[m].v)) return -1;
            ++g;
        }
        // A vertex with one group stays whole; with three groups it will get two copies.
        total += g;
    }
    return total;
}

// ---- Duplication and new faces ----------------------------------------------------

struct duplicate_inputs {
    // Pointers borrowed from crack_work and from the quadrangle list. The face maps may be null
    // here too when a list is empty.
    const flat_int_to_int_hash_map* crack_vertices;
    const face_list* quadrangles;
    const hash_map* crack_triangle_map;
    const hash_map* crack_quadrangle_map;
    int options;
};

bool is_crack_vertex(const duplicate_inputs& in, int32_t v) { return in_flat(in.crack_vertices, v); }

// Moves the edges of one element from v to its copy w. L holds the element's vertices from before
// this change, since the edges are looked up under those numbers.
quorvane_status renumber_edges(quorvane_mesh_cracker* c, const duplicate_inputs& in, element_kind kind,
                               const int32_t* L, int32_t v, int32_t w) {
    const volume_kind_tables t = volume_tables(kind);
    for (int k = 0; k < t.edge_count; ++k) {
        const int32_t pair[2] = {L[t.edges[k].a], L[t.edges[k].b]};
        const int32_t* found = find_value<pair_map>(c->edge_map, pair);
        // The mesh need not store each edge of an element. An edge whose other end was renumbered
        // earlier as part of a removed edge is not found either.
        if (!found) continue;
        const int32_t j = *found;
        int32_t* ev = c->edge_vertices + 2 * int64_t(j - 1);
        // Only original numbers are in the crack vertex map, so a copy w does not count as a crack
        // vertex.
        const int h = int(is_crack_vertex(in, pair[0])) + int(is_crack_vertex(in, pair[1]));
        if (h == 2) {
            // Zeros mark the edge as removed. The entry keeps its place, so the numbers of the
            // other edges stay valid.
            ev[0] = ev[1] = 0;
        } else if (h == 1 && (ev[0] != 0 || ev[1] != 0)) {
            // The old key still leads to this edge, so other elements can come here again. Once v
            // has been replaced, the loop finds nothing to change: the first group to reach the
            // edge has it.
            for (int i = 0; i < 2; ++i)
                if (ev[i] == v) ev[i] = w;
            // Also stores the edge under its new vertices, so that a later step, whose element
            // already holds w, still finds it.
            if (!pair_map::set(c->edge_map, ev, &j)) return QUORVANE_STATUS_NO_MEMORY;
        }
    }
    return QUORVANE_STATUS_OK;
}

// Does for the mesh's own triangles and quadrangles what renumber_edges does for edges: a listed
// crack face is zeroed, another face follows the element from v to w and is stored under its new
// key as well.
quorvane_status renumber_faces(quorvane_mesh_cracker* c, const duplicate_inputs& in, element_kind kind,
                               const int32_t* L, int32_t v, int32_t w) {
    const volume_kind_tables t = volume_tables(kind);
    for (int f = 0; f < t.face_count; ++f) {
        const local_face& lf = t.faces[f];
        int32_t fv[4] = {0, 0, 0, 0};
        for (int k = 0; k < lf.count; ++k) fv[k] = L[lf.v[k]];
        if (lf.count == 3) {
            const int32_t* found = find_value<triple_map>(c->triangle_map, fv);
            if (!found) continue;
            const int32_t number = *found;
            int32_t* tv = c->triangle_vertices + 3 * int64_t(number - 1);
            // Tested with the old numbers in fv, as the crack face maps are not renumbered. The
            // new faces collected in the side map take the place of this one.
            if (find_value<triple_map>(in.crack_triangle_map, fv)) {
                tv[0] = tv[1] = tv[2] = 0;
            } else if (tv[0] != 0 || tv[1] != 0 || tv[2] != 0) {
                for (int i = 0; i < 3; ++i)
                    if (tv[i] == v) tv[i] = w;
                if (!triple_map::set(c->triangle_map, tv, &number)) return QUORVANE_STATUS_ERROR;
            }
        } else {
            int32_t key[2];
            diagonal_key(fv, false, key);
            const int32_t* found = find_value<diagonal_map>(c->quadrangle_map, key);
            if (!found) continue;
            const int32_t number = *found;
            int32_t* qv = c->quadrangle_vertices + 4 * int64_t(number - 1);
            const int32_t* p = find_value<diagonal_map>(in.crack_quadrangle_map, key);
            // The key alone could belong to another crack quadrangle, so the face is compared in
            // full before it is zeroed.
            if (p && same_quadrangle(in.quadrangles->face(*p), fv)) {
                qv[0] = qv[1] = qv[2] = qv[3] = 0;
            } else if (qv[0] != 0 || qv[1] != 0 || qv[2] != 0 || qv[3] != 0) {
                for (int i = 0; i < 4; ++i)
                    if (qv[i] == v) qv[i] = w;
                // The key is formed again from the renumbered corners; the old one would lead back
                // to the old vertices.
                diagonal_key(qv, false, key);
                if (!diagonal_map::set(c->quadrangle_map, key, &number)) return QUORVANE_STATUS_ERROR;
            }
        }
    }
    return QUORVANE_STATUS_OK;
}

// Gives every group but the first of each crack vertex a copy and renumbers
// the vertex to it in the group's elements, in their edges and faces and in
// the new faces they own; removes crack faces and edges between crack
// vertices; with options bit 1 records displaced positions.
quorvane_status duplicate_vertices(quorvane_mesh_cracker* c, const duplicate_inputs& in, hash_multimap* groups,
                                   hash_map* side_map, hash_map* new_coordinates) {
    // groups is not changed below, so these pointers into its tables stay valid through the loop.
    const auto* keys = hash_set_keys<int_pair_key>(groups->keys);
    const auto* values = static_cast<const int32_t*>(groups->values);
    for (int32_t key_id = 1; key_id <= groups->keys->count; ++key_id) {
        const int32_t v = keys[key_id].v[0], g = keys[key_id].v[1];
        // Group 0 keeps the old number and skips the renumbering, but it still takes part in the
        // displacement.
        int32_t w = v;
        if (g != 0) {
            // Vertex numbers start at 1, so the raised count is itself the new number: with 100
            // vertices the first copy is 101 and its coordinates go to index 300. The arrays must
            // have been grown beforehand.
            w = ++c->vertex_count;
            std::memcpy(c->vertex_coordinates + 3 * int64_t(w - 1), c->vertex_coordinates + 3 * int64_t(v - 1),
                        3 * sizeof(double));
        }
        double sum[3] = {0, 0, 0};
        int64_t counted = 0;
        const int32_t* row = multimap_layout::row(groups, uint32_t(key_id));
        for (int32_t slot = 0; slot < groups->buckets_per_key; ++slot) {
            for (int32_t id = row[slot]; id; id = groups->value_links[id]) {
                const element_ref e = {values[2 * int64_t(id)], values[2 * int64_t(id) + 1]};
                const cracker_volume_record& r = c->volume_records[e.record];
                const element_kind kind = kind_of(r.nodes_per_element);
                int32_t* ev = element_vertices_mut(c, e);
                int32_t L[8];
                // Keeps the numbers from before this step, which the edge and face look-ups need
                // once ev has been overwritten. Copies made for earlier crack vertices are already
                // in it.
                std::memcpy(L, ev, sizeof(int32_t) * r.nodes_per_element);
                if (g != 0)
                    for (int k = 0; k < r.nodes_per_element; ++k)
                        if (ev[k] == v) ev[k] = w;
                // Adds the element's centre, the mean of its nodes. The coordinates are still the
                // undisplaced ones, because new positions are only gathered in new_coordinates.
                if (in.options & 2) {
                    for (int k = 0; k < r.nodes_per_element; ++k)
                        for (int d = 0; d < 3; ++d)
                            sum[d] += c->vertex_coordinates[3 * int64_t(L[k] - 1) + d] / r.nodes_per_element;
                    ++counted;
                }
                if (g == 0) continue;
                if (c->edge_map) {
                    if (const quorvane_status s = renumber_edges(c, in, kind, L, v, w); s != 0) return s;
                }
                if (const quorvane_status s = renumber_faces(c, in, kind, L, v, w); s != 0) return s;
                // Local faces are numbered from 1 in the side map. The found value is changed in
                // place, so append_new_faces later sees the final vertices.
                for (int32_t f = 1; f <= r.faces_per_element; ++f) {
                    const int32_t side_key[3] = {e.record, e.element, f};
                    auto* nf = static_cast<cracker_new_face*>(side_map_ops::find(side_map, side_key));
                    if (!nf) continue;
                    for (int32_t& x : nf->vertices)
                        if (x == v) x = w;
                }
            }
        }
        if ((in.options & 2) && counted > 0) {
            const double* P = c->vertex_coordinates + 3 * int64_t(v - 1);
            double moved[3];
            // Three parts of the old position and one part of the mean element centre, which draws
            // each group's vertex towards its own elements. With P at 0 and the mean centre at 2
            // the result is (0 + 2) * 0.25 = 0.5.
            for (int d = 0; d < 3; ++d) moved[d] = (3.0 * P[d] + sum[d] / double(counted)) * 0.25;
            if (!coordinate_map_ops::set(new_coordinates, &w, moved)) return QUORVANE_STATUS_ERROR;
        }
    }
    return QUORVANE_STATUS_OK;
}

// Runs after the last group is done; writing positions earlier would shift the element centres
// computed for the groups that follow.
void store_new_coordinates(quorvane_mesh_cracker* c, const hash_map* new_coordinates) {
    const int32_t* keys = hash_set_keys<int32_t>(new_coordinates->keys);
    const auto* values = static_cast<const unsigned char*>(new_coordinates->values);
    for (int32_t id = 1; id <= new_coordinates->keys->count; ++id)
        std::memcpy(c->vertex_coordinates + 3 * int64_t(keys[id] - 1), values + 24 * int64_t(id), 24);
}

// The block holding a position: blocks are checked to start at 0 and never
// decrease, so it is the first b >= 1 with blocks[b] >= position.
int32_t block_of(const face_list& list, int32_t position) {
    // position runs from 1 and blocks[0] is 0, so the result is at least 1; the last offset equals
    // the face count, so the search does not run past the end. With offsets 0, 3, 3, 7, position 3
    // lies in block 1 and position 4 in block 3, as block 2 is empty.
    const int32_t* end = list.blocks + list.block_count + 1;
    return int32_t(std::lower_bound(list.blocks, end, position) - list.blocks);
}

// Copies the finished new faces to the end of the mesh's lists and gives them their tags. Needs
// vertices that are already renumbered and arrays already grown, since it does not check for room.
void append_new_faces(quorvane_mesh_cracker* c, const hash_map* side_map, const face_list& triangles,
                      const face_list& quadrangles) {
    const auto* faces = hash_map_values<cracker_new_face>(side_map);
    for (int32_t id = 1; id <= side_map->keys->count; ++id) {
        const cracker_new_face& nf = faces[id];
        const bool quad = nf.vertices[3] != 0;
        const face_list& list = quad ? quadrangles : triangles;
        const int32_t b = block_of(list, nf.position);
        // Side 1 is the face that runs like an outward face of its owner; the others take the tag
        // of side 2. Block numbers start at 1, tag arrays at 0.
        const int32_t tag = nf.side == 1 ? list.side1_tags[b - 1] : list.side2_tags[b - 1];
        if (quad) {
            const int32_t i = c->quadrangle_count++;
            std::memcpy(c->quadrangle_vertices + 4 * int64_t(i), nf.vertices, 4 * sizeof(int32_t));
            c->quadrangle_tags[i] = tag;
        } else {
            const int32_t i = c->triangle_count++;
            std::memcpy(c->triangle_vertices + 3 * int64_t(i), nf.vertices, 3 * sizeof(int32_t));
            c->triangle_tags[i] = tag;
        }
    }
}

// ---- The pipeline -------------------------------------------------------------------

// Block offsets start at 0 and never decrease (the block of a position would
// otherwise need a tag before the first).
bool valid_blocks(const int32_t* blocks, int32_t n_blocks) {
    // Reads n_blocks + 1 offsets. With the first at 0 and none falling, each position from 1 to
    // the last offset falls into one block.
    if (blocks[0] != 0) return false;
    for (int32_t b = 1; b <= n_blocks; ++b)
        if (blocks[b] < blocks[b - 1]) return false;
    return true;
}

// A list without blocks is absent, and its other pointers are not looked at. Uses count, so
// crack_along has to set that first.
bool list_arguments_valid(const face_list& list) {
    if (!list.blocks) return true;
    if (list.count > 0 && (!list.faces || !list.side1_tags || !list.side2_tags)) return false;
    return valid_blocks(list.blocks, list.block_count);
}

quorvane_status crack_along(quorvane_mesh_cracker* c, face_list& tri, face_list& quad, bool with_quadrangles,
                            const int32_t* uncracked_edges, int32_t n_uncracked_edges,
                            const int32_t* uncracked_vertices, int32_t n_uncracked_vertices, int options) {
    // A cracker can be cracked once; a second call ends here.
    if (!c || c->cracked) return QUORVANE_STATUS_ERROR;
    // The triangle blocks may be left out only in the call that also takes quadrangles.
    if ((!with_quadrangles && !tri.blocks) || (tri.blocks && tri.block_count < 0) ||
        (quad.blocks && quad.block_count < 0) || n_uncracked_edges < 0 || n_uncracked_vertices < 0 ||
        (n_uncracked_edges > 0 && !uncracked_edges) || (n_uncracked_vertices > 0 && !uncracked_vertices))
        return QUORVANE_STATUS_ERROR;
    crack_work work;
    const int64_t T = c->triangle_count, Q = c->quadrangle_count;
    const int32_t surface_size = checked_size(3 * T + (with_quadrangles ? 4 * Q : 0));
    if (surface_size < 1 || !(work.surface_edge_map = pair_map::create(surface_size, surface_size)))
        return QUORVANE_STATUS_NO_MEMORY;
    // The last offset is the number of listed faces. It is read before the offsets are checked,
    // because an empty list is reported and returns with OK and an unchanged mesh.
    tri.count = tri.blocks ? tri.blocks[tri.block_count] : 0;
    if (tri.blocks && tri.count <= 0) {
        messages(c).send(QUORVANE_MESSAGE_REPORT,
                         "The last element in triangle_blocks is not positive\n");
        return QUORVANE_STATUS_OK;
    }
    quad.count = quad.blocks ? quad.blocks[quad.block_count] : 0;
    if (quad.blocks && quad.count <= 0) {
        messages(c).send(QUORVANE_MESSAGE_REPORT,
                         "The last element in quadrangle_blocks is not positive\n");
        return QUORVANE_STATUS_OK;
    }
    if (!list_arguments_valid(tri) || !list_arguments_valid(quad)) return QUORVANE_STATUS_ERROR;
    const int64_t n = tri.count, m = quad.count;
    // Each triangle has at most 3 new edges and 3 new vertices, each quadrangle 4 of both, so N
    // bounds the edge map as well as the crack vertex map.
    const int32_t N = checked_size(3 * n + 4 * m);
    const int32_t K_bound = N;
    if (N < 1 || c->vertex_count < 1) return QUORVANE_STATUS_NO_MEMORY;
    work.crack_edge_map = pair_map::create(N, N);
    work.uncracked_vertex_map = flat_int_to_int_hash_map_new(N, N);
    work.crack_vertex_map = flat_int_to_int_hash_map_new(N, K_bound);
    work.crack_edge_adjacency = int_multimap::create(c->vertex_count, N, 111, 111);
    if (!work.crack_edge_map || !work.uncracked_vertex_map || !work.crack_vertex_map || !work.crack_edge_adjacency ||
        !collect_surface_edges(c, work.surface_edge_map))
        return QUORVANE_STATUS_NO_MEMORY;
    // Both kinds go through the same maps, so an edge between a crack triangle and a crack
    // quadrangle counts 2 and is not taken for the rim. The counts must be complete before
    // mark_crack_boundary reads them.
    for (const face_list* list : {&tri, &quad}) {
        if (list->count == 0) continue;
        if (const quorvane_status s = register_crack_faces(c, *list, work.crack_edge_adjacency, work.crack_edge_map);
            s != 0)
            return s;
    }
    if (const quorvane_status s = register_uncracked(c, uncracked_vertices, n_uncracked_vertices, uncracked_edges,
                                                     n_uncracked_edges, work.uncracked_vertex_map);
        s != 0)
        return s;
    if (const quorvane_status s = mark_crack_boundary(work.crack_edge_adjacency, work.crack_edge_map,
                                                      work.surface_edge_map, options, work.uncracked_vertex_map);
        s != 0)
        return s;
    if ((n > 0 && !(work.crack_triangle_map = triple_map::create(int32_t(n), int32_t(n)))) ||
        (m > 0 && !(work.crack_quadrangle_map = diagonal_map::create(int32_t(m), int32_t(m)))))
        return QUORVANE_STATUS_NO_MEMORY;
    int64_t K = 0;
    for (const face_list* list : {&tri, &quad}) {
        if (list->count == 0) continue;
        const int32_t added =
            collect_crack_vertices(*list, work.uncracked_vertex_map, work.crack_vertex_map,
                                   list->arity == 3 ? work.crack_triangle_map : work.crack_quadrangle_map);
        if (added < 0) return QUORVANE_STATUS_NO_MEMORY;
        K += added;
    }
    // If each vertex of the crack is held, nothing can open; the call succeeds and the mesh stays
    // as it is.
    if (K == 0) return QUORVANE_STATUS_OK;
    // One extra place because the entries of the crack vertex map are numbered from 1.
    work.seeds = allocate_array<element_ref>(K + 1);
    // At most two new faces, one per side, for each listed face.
    const int32_t side_size = checked_size(2 * (n + m));
    if (!work.seeds || side_size < 1 || !(work.side_map = side_map_ops::create(side_size, side_size)) ||
        !(work.group_multimap = group_multimap_ops::create(c->vertex_count, int32_t(K), 111, 111)))
        return QUORVANE_STATUS_NO_MEMORY;
    find_seed_elements(c, work.crack_vertex_map, work.seeds.get());
    const split_inputs split{work.crack_vertex_map, work.seeds.get(), &tri, &quad,
                             work.crack_triangle_map, work.crack_quadrangle_map};
    const int64_t G = split_sides(c, split, work.side_map, work.group_multimap);
    if (G < 0) return QUORVANE_STATUS_NO_MEMORY;

    // Room for everything the duplication and the append write, so nothing
    // can fail for want of memory once the cracker starts changing.
    int64_t copies = 0, new_triangles = 0, new_quadrangles = 0;
    const auto* group_keys = hash_set_keys<int_pair_key>(work.group_multimap->keys);
    // Each group except number 0 needs a new vertex, so the copies are the keys with a group
    // number other than 0.
    for (int32_t id = 1; id <= work.group_multimap->keys->count; ++id) copies += group_keys[id].v[1] != 0;
    const auto* new_faces = hash_map_values<cracker_new_face>(work.side_map);
    for (int32_t id = 1; id <= work.side_map->keys->count; ++id)
        (new_faces[id].vertices[3] != 0 ? new_quadrangles : new_triangles) += 1;
    const int32_t vertices_after = checked_size(c->vertex_count + copies);
    const int32_t triangles_after = checked_size(T + new_triangles);
    const int32_t quadrangles_after = checked_size(Q + new_quadrangles);
    const int32_t G32 = checked_size(G);
    // The counts in the cracker still have their old values while the arrays grow, so a return
    // from here leaves the same mesh, just with more room behind it.
    if (vertices_after < 0 || triangles_after < 0 || quadrangles_after < 0 || G32 < 1 ||
        !grow_block(&c->vertex_coordinates, 3 * int64_t{c->vertex_count}, 3 * int64_t{vertices_after}) ||
        !grow_block(&c->vertex_tags, c->vertex_count, vertices_after) ||
        !grow_block(&c->triangle_vertices, 3 * T, 3 * int64_t{triangles_after}) ||
        !grow_block(&c->triangle_tags, T, triangles_after) ||
        !grow_block(&c->quadrangle_vertices, 4 * Q, 4 * int64_t{quadrangles_after}) ||
        !grow_block(&c->quadrangle_tags, Q, quadrangles_after) ||
        !(work.new_coordinate_map = coordinate_map_ops::create(G32, G32)))
        return QUORVANE_STATUS_NO_MEMORY;

    // Set before the first change, so that a failure halfway also blocks a second call on a partly
    // renumbered mesh.
    c->cracked = true;
    const duplicate_inputs dup{work.crack_vertex_map, &quad, work.crack_triangle_map, work.crack_quadrangle_map,
                               options};
    if (const quorvane_status s = duplicate_vertices(c, dup, work.group_multimap, work.side_map,
                                                     work.new_coordinate_map);
        s != 0)
        return s;
    // The order matters: displaced positions go in once the centres are no longer needed, and the
    // faces are appended once their vertices have been renumbered.
    store_new_coordinates(c, work.new_coordinate_map);
    append_new_faces(c, work.side_map, tri, quad);
    return QUORVANE_STATUS_OK;
}

}  // namespace

quorvane_status quorvane_mesh_cracker_crack_along_triangles(
    quorvane_mesh_cracker* cracker, const int* triangles, const int* triangle_blocks, int n_triangle_blocks,
    const int* side1_tags, const int* side2_tags, const int* uncracked_edges, int n_uncracked_edges,
    const int* uncracked_vertices, int n_uncracked_vertices, int options) {
    // The count of 0 is replaced in crack_along by the last offset. The quadrangle list has null
    // blocks and so stays empty through all steps.
    face_list tri{triangles, 0, 3, triangle_blocks, n_triangle_blocks, side1_tags, side2_tags};
    face_list quad{nullptr, 0, 4, nullptr, 0, nullptr, nullptr};
    return crack_along(cracker, tri, quad, false, uncracked_edges, n_uncracked_edges, uncracked_vertices,
                       n_uncracked_vertices, options);
}

quorvane_status quorvane_mesh_cracker_crack_along_triangles_and_quadrangles(
    quorvane_mesh_cracker* cracker, const int* triangles, const int* triangle_blocks, int n_triangle_blocks,
    const int* tri_side1_tags, const int* tri_side2_tags, const int* quadrangles, const int* quadrangle_blocks,
    int n_quadrangle_blocks, const int* quad_side1_tags, const int* quad_side2_tags, const int* uncracked_edges,
    int n_uncracked_edges, const int* uncracked_vertices, int n_uncracked_vertices, int options) {
    // Either list may be absent, given by null blocks; the two arities decide which maps and mesh
    // arrays the faces of a list go to.
    face_list tri{triangles, 0, 3, triangle_blocks, n_triangle_blocks, tri_side1_tags, tri_side2_tags};
    face_list quad{quadrangles, 0, 4, quadrangle_blocks, n_quadrangle_blocks, quad_side1_tags, quad_side2_tags};
    return crack_along(cracker, tri, quad, true, uncracked_edges, n_uncracked_edges, uncracked_vertices,
                       n_uncracked_vertices, options);
}
