// Cracking between volume elements of two tags: every face shared by an
// element of tag_a and one of tag_b is a crack face; each of its vertices
// gets one duplicate, which every element not of tag_a takes, and the crack
// face is present twice among the surface faces, once per side.
#include <cstring>

#include "cracker/cracker_internal.h"

using namespace quorvane;
using namespace quorvane::cracker;

namespace {

using hash_generic::int_key;
using user_multimap = hash_generic::multimap_ops<int_key, pair_value>;
using position_map = hash_generic::map_ops<int_key, hash_generic::plain_value<24>>;

// Vertex numbers are one-based throughout, which is what leaves 0 free to mark the missing fourth
// corner.
struct crack_face {
    int32_t v[4];  // v[3] == 0 for a triangle
};

// Working state of one crack call. The destructor releases whatever was built on every return
// path, so the functions below can return on failure without cleanup of their own. After an early
// return some of these pointers are still null and reach the free functions that way.
struct tag_work {
    owned<crack_face> faces;
    int64_t face_count = 0;
    int64_t face_capacity = 0;
    hash_map* rim_edges = nullptr;
    // The vertices of the rim edges, used as a set. It stays null unless option bit 1 is given,
    // and in_flat then reports every vertex as not shared.
    flat_int_to_int_hash_map* shared = nullptr;
    // Maps an input vertex number to the number of its duplicate.
    flat_int_to_int_hash_map* duplicates = nullptr;
    // Maps a duplicate's number to the (record, element) pairs that use it, both zero-based.
    hash_multimap* users = nullptr;
    // Sets of one-based surface item numbers whose vertices must be renumbered. The index is the
    // number of corners minus 2.
    flat_int_to_int_hash_map* touched[3] = {nullptr, nullptr, nullptr};  // edges, triangles, quadrangles
    hash_map* new_positions = nullptr;
    ~tag_work() {
        hash_map_free(rim_edges);
        flat_int_to_int_hash_map_free(shared);
        flat_int_to_int_hash_map_free(duplicates);
        hash_multimap_free(users);
        for (auto* t : touched) flat_int_to_int_hash_map_free(t);
        hash_map_free(new_positions);
    }
    // Capacity goes 16, 32, 64 and so on, so the cost of copying stays small per face. A false
    // return means that memory ran out.
    bool append(const crack_face& f) {
        if (face_count == face_capacity) {
            const int64_t grown = face_capacity < 16 ? 16 : 2 * face_capacity;
            // grow_block can replace the pointer, so ownership is taken out of faces for the call
            // and handed back on both outcomes. Without the reset on failure the block would leak.
            crack_face* block = faces.release();
            if (!grow_block(&block, face_capacity, grown)) {
                faces.reset(block);
                return false;
            }
            faces.reset(block);
            face_capacity = grown;
        }
        faces[size_t(face_count++)] = f;
        return true;
    }
};

// Returns 0 when v has no duplicate. The test for 0 keeps the empty fourth corner of a triangle
// out of the lookup.
int32_t duplicate_of(const flat_int_to_int_hash_map* duplicates, int32_t v) {
    int32_t d = 0;
    return v != 0 && flat_int_to_int_hash_map_find(duplicates, v, &d) ? d : 0;
}
bool in_flat(const flat_int_to_int_hash_map* m, int32_t v) {
    int32_t unused = 0;
    return m && flat_int_to_int_hash_map_find(m, v, &unused) != 0;
}
bool contains(const int32_t* v, int n, int32_t x) {
    for (int i = 0; i < n; ++i)
        if (v[i] == x) return true;
    return false;
}
bool tag_in(int32_t t, int32_t a, int32_t b) { return t == a || t == b; }

// Each face between an element of tag_a and one of tag_b, once, from the
// element with the smaller (record, element) pair, in its own vertex order
// (a quadrangle as the owner's local face, so outwards from it).
bool find_crack_faces(const quorvane_mesh_cracker* c, int32_t tag_a, int32_t tag_b, tag_work& work) {
    // Records and elements are counted from 1 here because the neighbour tables store one-based
    // numbers, with 0 for a face that has no neighbour. renumber_elements counts both from 0.
    for (int32_t r = 1; r <= c->volume_record_count; ++r) {
        const cracker_volume_record& rec = c->volume_records[r - 1];
        const volume_kind_tables t = volume_tables(kind_of(rec.nodes_per_element));
        for (int32_t e = 1; e <= rec.element_count; ++e) {
            const int32_t* ev = rec.element_vertices + int64_t(e - 1) * rec.nodes_per_element;
            const int32_t tag = rec.element_tags[e - 1];
            for (int32_t f = 0; f < rec.faces_per_element; ++f) {
                const int64_t at = int64_t(e - 1) * rec.faces_per_element + f;
                const int32_t R = rec.neighbour_records[at], E = rec.neighbour_elements[at];
                // An inner face is met from both of its elements, and this keeps the visit from
                // the smaller pair. If elements 5 and 9 of record 1 are neighbours, the face is
                // taken at e = 5 and skipped at e = 9, where E = 5 is smaller.
                if (R == 0 || R < r || (R == r && E < e)) continue;
                const cracker_volume_record& nrec = c->volume_records[R - 1];
                const int32_t ntag = nrec.element_tags[E - 1];
                // Both tags must be among the two given and must differ, so a call with tag_a
                // equal to tag_b finds no face.
                if (!tag_in(tag, tag_a, tag_b) || !tag_in(ntag, tag_a, tag_b) || tag == ntag) continue;
                const int32_t* nv = nrec.element_vertices + int64_t(E - 1) * nrec.nodes_per_element;
                crack_face face{{0, 0, 0, 0}};
                // The common face is found by comparing vertex numbers. Three shared vertices
                // leave v[3] at 0, which marks a triangle, and fewer than three cannot form a face
                // and are passed over.
                int shared = 0;
                // Only the first four shared vertices count.
                for (int k = 0; k < rec.nodes_per_element && shared < 4; ++k)
                    if (contains(nv, nrec.nodes_per_element, ev[k])) face.v[shared++] = ev[k];
                if (shared < 3) continue;
                // Four shared vertices were gathered in element order, which need not run around
                // the quadrangle. A local face listing element positions 0, 1, 5, 4 would be
                // gathered as 0, 1, 4, 5, and the diagonal 1-4 would then pass for an edge in
                // mark_rim. The matching local face supplies the proper cyclic order.
                if (shared == 4) {
                    for (int lf = 0; lf < t.face_count; ++lf) {
                        if (t.faces[lf].count != 4) continue;
                        int32_t q[4];
                        bool all = true;
                        for (int i = 0; i < 4; ++i) {
                            q[i] = ev[t.faces[lf].v[i]];
                            all = all && contains(face.v, 4, q[i]);
                        }
                        if (all) {
                            std::memcpy(face.v, q, sizeof(q));
                            break;
                        }
                    }
                }
                if (!work.append(face)) return false;
            }
        }
    }
    return true;
}

// Rim edges (used by an odd number of crack faces) and their vertices.
quorvane_status mark_rim(const tag_work& work, hash_map* rim_edges, flat_int_to_int_hash_map* shared) {
    const int32_t zero = 0;
    // Each use of an edge toggles its presence, so the edges left at the end had an odd number of
    // uses. For triangles 1, 2, 3 and 1, 3, 4 the first sets 3-1 and the second removes 1-3,
    // leaving the four outer edges. This relies on pair_map matching a pair in either order.
    for (int64_t i = 0; i < work.face_count; ++i) {
        const crack_face& f = work.faces[size_t(i)];
        const int n = f.v[3] == 0 ? 3 : 4;
        for (int j = 0; j < n; ++j) {
            const int32_t pair[2] = {f.v[j], f.v[(j + 1) % n]};
            if (pair_map::find(rim_edges, pair))
                pair_map::remove(rim_edges, pair);
            else if (!pair_map::set(rim_edges, pair, &zero))
                return QUORVANE_STATUS_NO_MEMORY;
        }
    }
    // Ids run from 1 to count, so the walk depends on the key set staying packed after the
    // removals above. A vertex lies on several rim edges and is inserted again for each of them.
    const auto* pairs = hash_set_keys<int_pair_key>(rim_edges->keys);
    for (int32_t id = 1; id <= rim_edges->keys->count; ++id)
        for (int32_t v : pairs[id].v)
            if (!flat_int_to_int_hash_map_insert(shared, v, 0)) return QUORVANE_STATUS_NO_MEMORY;
    return QUORVANE_STATUS_OK;
}

// Creates a face kind's arrays and map when the input had none.
bool ensure_kind(int32_t** vertices, int32_t** tags, hash_map** map, int32_t count, int arity, int64_t extra) {
    // The total is checked before anything is allocated, and a negative result means it does not
    // fit. The item count itself is not changed here; append_face_copies raises it as it fills the
    // new room.
    const int32_t total = checked_size(count + extra);
    if (total < 0) return false;
    // With no crack face of this kind nothing is created, so a missing map stays null.
    if (extra == 0) return true;
    if (!*map) {
        const int32_t size = checked_size(extra);
        *map = arity == 3 ? triple_map::create(size, size) : diagonal_map::create(size, size);
        if (!*map) return false;
    }
    return grow_block(vertices, int64_t{count} * arity, int64_t{total} * arity) &&
           grow_block(tags, count, total);
}

// Needs the room made by ensure_kind, two items per crack face, because it appends without
// checking capacity. It must run before renumber_touched, as it looks for crack faces among the
// surface items by their old vertices.
quorvane_status append_face_copies(quorvane_mesh_cracker* c, const tag_work& work, int32_t tag_a_side,
                                   int32_t tag_b_side) {
    for (int64_t i = 0; i < work.face_count; ++i) {
        const crack_face& f = work.faces[size_t(i)];
        const bool quad = f.v[3] != 0;
        const int n = quad ? 4 : 3;
        int32_t*& vertices = quad ? c->quadrangle_vertices : c->triangle_vertices;
        int32_t* tags = quad ? c->quadrangle_tags : c->triangle_tags;
        int32_t& count = quad ? c->quadrangle_count : c->triangle_count;
        // Stays 0 if the crack face is not yet a surface item. With 10 triangles, a new face
        // becomes items 11 and 12, while one already present as item 4 keeps that number and gains
        // item 11 alone.
        int32_t first = 0;
        if (quad) {
            first = find_quadrangle(c, f.v, true);
        } else if (const int32_t* t = find_value<triple_map>(c->triangle_map, f.v)) {
            first = *t;
        }
        if (!first) {
            first = ++count;
            std::memcpy(vertices + int64_t(first - 1) * n, f.v, sizeof(int32_t) * n);
            if (quad) {
                int32_t key[2];
                diagonal_key(f.v, true, key);
                // A different quadrangle on the same diagonal keeps the key.
                if (!diagonal_map::find(c->quadrangle_map, key) && !diagonal_map::set(c->quadrangle_map, key, &first))
                    return QUORVANE_STATUS_ERROR;
            } else if (!triple_map::set(c->triangle_map, f.v, &first)) {
                return QUORVANE_STATUS_ERROR;
            }
        }
        // An item that was already in the surface mesh loses its former tag here.
        tags[first - 1] = tag_a_side;
        const int32_t second = ++count;
        int32_t* sv = vertices + int64_t(second - 1) * n;
        // A corner without a duplicate keeps its number, so the two copies stay joined at a shared
        // rim. If only 6 has a duplicate, 20, the face 5, 6, 7 gets the second copy 5, 20, 7. The
        // corner order is the same as in the crack face, not reversed.
        for (int k = 0; k < n; ++k) {
            const int32_t d = duplicate_of(work.duplicates, f.v[k]);
            sv[k] = d ? d : f.v[k];
        }
        tags[second - 1] = tag_b_side;
    }
    return QUORVANE_STATUS_OK;
}

// Renumbers every element not of tag_a to the duplicates and collects the
// surface items lying against it, from the vertices it had before.
quorvane_status renumber_elements(quorvane_mesh_cracker* c, int32_t tag_a, int32_t tag_b, tag_work& work) {
    for (int32_t r = 0; r < c->volume_record_count; ++r) {
        const cracker_volume_record& rec = c->volume_records[r];
        const volume_kind_tables t = volume_tables(kind_of(rec.nodes_per_element));
        for (int32_t e = 0; e < rec.element_count; ++e) {
            const int32_t tag = rec.element_tags[e];
            // Elements with a tag that is neither tag_a nor tag_b also go on to the duplicates
            // when they touch a duplicated vertex.
            if (tag == tag_a) continue;
            int32_t* ev = rec.element_vertices + int64_t(e) * rec.nodes_per_element;
            // The old vertices are kept because ev is overwritten below while the surface maps are
            // still keyed by the old numbers.
            int32_t L[8];
            std::memcpy(L, ev, sizeof(int32_t) * rec.nodes_per_element);
            bool duplicated[8] = {};
            int replaced = 0;
            for (int k = 0; k < rec.nodes_per_element; ++k) {
                const int32_t d = duplicate_of(work.duplicates, L[k]);
                if (!d) continue;
                ev[k] = d;
                duplicated[k] = true;
                ++replaced;
                // Noted for move_duplicates, which indexes the records and elements with these
                // zero-based values directly.
                const int32_t ref[2] = {r, e};
                if (!user_multimap::insert(work.users, &d, ref)) return QUORVANE_STATUS_NO_MEMORY;
            }
            // An element with no duplicated corner cannot require a change in any edge or face
            // lying on it.
            if (replaced == 0) continue;
            for (int f = 0; f < t.face_count; ++f) {
                const local_face& lf = t.faces[f];
                // Take a tetrahedron 1, 2, 3, 4 with 1, 2 and 3 duplicated. Face 1, 2, 3 counts
                // three and is left alone, while face 1, 2, 4 counts two and is looked up, so that
                // a surface triangle there follows the element.
                int on_crack = 0;
                int32_t fv[4] = {0, 0, 0, 0};
                for (int k = 0; k < lf.count; ++k) {
                    fv[k] = L[lf.v[k]];
                    on_crack += duplicated[lf.v[k]];
                }
                // A face on the crack stays on the old vertices: all its
                // corners duplicated, or (with a shared rim) the face between
                // this element of tag_b and one of tag_a.
                const int64_t at = int64_t(e) * rec.faces_per_element + f;
                const int32_t R = rec.neighbour_records[at];
                if (on_crack == lf.count ||
                    (tag == tag_b && R != 0 &&
                     c->volume_records[R - 1].element_tags[rec.neighbour_elements[at] - 1] == tag_a))
                    continue;
                int32_t number = 0;
                if (lf.count == 3) {
                    if (const int32_t* p = find_value<triple_map>(c->triangle_map, fv)) number = *p;
                } else {
                    number = find_quadrangle(c, fv, true);
                }
                // Three corners select touched[1] and four select touched[2]. Being sets, they
                // hold an item once even if two elements report it.
                if (number && !flat_int_to_int_hash_map_insert(work.touched[lf.count - 2], number, 0))
                    return QUORVANE_STATUS_ERROR;
            }
            // Edges have no exception like the one for crack faces: an edge lying in the crack
            // also moves to the duplicates if an element handled here uses it.
            if (c->edge_count == 0) continue;
            for (int k = 0; k < t.edge_count; ++k) {
                const int32_t pair[2] = {L[t.edges[k].a], L[t.edges[k].b]};
                const int32_t* p = find_value<pair_map>(c->edge_map, pair);
                if (p && !flat_int_to_int_hash_map_insert(work.touched[0], *p, 0)) return QUORVANE_STATUS_ERROR;
            }
        }
    }
    return QUORVANE_STATUS_OK;
}

// Runs after all elements have been visited, so the lookups in renumber_elements see surface items
// with their old vertices. Corners without a duplicate, such as those on a shared rim, are left as
// they are.
void renumber_touched(quorvane_mesh_cracker* c, const tag_work& work) {
    int32_t* arrays[3] = {c->edge_vertices, c->triangle_vertices, c->quadrangle_vertices};
    for (int kind = 0; kind < 3; ++kind) {
        const flat_int_to_int_hash_map* set = work.touched[kind];
        // Gives 2, 3 and 4 corners, matching the order of the arrays above and of touched.
        const int arity = kind + 2;
        for (int32_t id = 1; id <= set->count; ++id) {
            int32_t* v = arrays[kind] + int64_t(set->keys[id] - 1) * arity;
            for (int k = 0; k < arity; ++k)
                if (const int32_t d = duplicate_of(work.duplicates, v[k])) v[k] = d;
        }
    }
}

// Each duplicate moves a quarter of the way to the mean centroid of the
// elements that use it; all centroids are taken before any vertex moves.
quorvane_status move_duplicates(quorvane_mesh_cracker* c, tag_work& work) {
    // Must follow renumber_elements, which fills users and puts the duplicates into the elements
    // whose centroids are taken here.
    const hash_multimap* users = work.users;
    const int32_t* keys = hash_set_keys<int32_t>(users->keys);
    const int32_t* values = static_cast<const int32_t*>(users->values);
    for (int32_t key_id = 1; key_id <= users->keys->count; ++key_id) {
        const int32_t d = keys[key_id];
        double sum[3] = {0, 0, 0};
        int64_t n = 0;
        // A key has a row of bucket heads, and each head starts a chain through value_links that
        // ends at id 0. All slots must be walked to reach every element of the duplicate.
        const int32_t* row = hash_generic::multimap_layout::row(users, uint32_t(key_id));
        for (int32_t slot = 0; slot < users->buckets_per_key; ++slot) {
            for (int32_t id = row[slot]; id; id = users->value_links[id]) {
                const cracker_volume_record& rec = c->volume_records[values[2 * int64_t(id)]];
                const int32_t* ev = rec.element_vertices + int64_t(values[2 * int64_t(id) + 1]) * rec.nodes_per_element;
                double centroid[3] = {0, 0, 0};
                for (int k = 0; k < rec.nodes_per_element; ++k)
                    for (int x = 0; x < 3; ++x) centroid[x] += c->vertex_coordinates[3 * int64_t(ev[k] - 1) + x];
                for (int x = 0; x < 3; ++x) sum[x] += centroid[x] / rec.nodes_per_element;
                ++n;
            }
        }
        const double* P = c->vertex_coordinates + 3 * int64_t(d - 1);
        double moved[3];
        // With P at 4 and a mean centroid of 8 along one axis, the result is (12 + 8) / 4 = 5. The
        // division by n is sound because a key exists only once an element has been inserted under
        // it.
        for (int x = 0; x < 3; ++x) moved[x] = (3.0 * P[x] + sum[x] / double(n)) * 0.25;
        if (!position_map::set(work.new_positions, &d, moved)) return QUORVANE_STATUS_ERROR;
    }
    // Writing back in a second pass keeps a moved duplicate from shifting the centroids of
    // elements that it shares with other duplicates.
    const int32_t* moved_keys = hash_set_keys<int32_t>(work.new_positions->keys);
    const auto* positions = static_cast<const unsigned char*>(work.new_positions->values);
    for (int32_t id = 1; id <= work.new_positions->keys->count; ++id)
        std::memcpy(c->vertex_coordinates + 3 * int64_t(moved_keys[id] - 1), positions + 24 * int64_t(id), 24);
    return QUORVANE_STATUS_OK;
}

// Keeps table sizes from being 0, for example when the mesh has no edges or when a shared rim
// leaves no vertex to duplicate.
int32_t at_least_one(int64_t n) { return n < 1 ? 1 : checked_size(n); }

}  // namespace

// Option bit 1 keeps the rim vertices shared between both sides, and bit 2 moves the duplicates
// off the crack at the end. A cracker accepts one crack; further calls return an error.
quorvane_status quorvane_mesh_cracker_crack_between_volume_elements_with_tags(
    quorvane_mesh_cracker* cracker, int tag_a, int tag_b, int tag_a_side_tag, int tag_b_side_tag, int options) {
    quorvane_mesh_cracker* c = cracker;
    if (!c || c->cracked) return QUORVANE_STATUS_ERROR;
    options &= 0xff;
    tag_work work;
    if (!find_crack_faces(c, tag_a, tag_b, work)) return QUORVANE_STATUS_NO_MEMORY;
    // Finding no face counts as success. The cracker is not marked as cracked, so another pair of
    // tags can still be tried.
    if (work.face_count == 0) {
        messages(c).send(QUORVANE_MESSAGE_REPORT, "No crack surface with these two tags\n");
        return QUORVANE_STATUS_OK;
    }
    const int64_t n = work.face_count;
    // A face has at most four edges and four vertices, so 4 * n bounds the entries of both rim
    // tables. Passing this check also lets the casts of 4 * n and 3 * n below fit in 32 bits.
    if (checked_size(4 * n) < 0) return QUORVANE_STATUS_NO_MEMORY;
    if (options & 1) {
        work.rim_edges = pair_map::create(int32_t(4 * n), int32_t(4 * n));
        work.shared = flat_int_to_int_hash_map_new(int32_t(4 * n), int32_t(4 * n));
        if (!work.rim_edges || !work.shared) return QUORVANE_STATUS_NO_MEMORY;
        if (const quorvane_status s = mark_rim(work, work.rim_edges, work.shared); s != 0) return s;
    }

    // Duplicates are numbered after the input vertices in order of first
    // appearance; they are chosen before anything grows so that a failure
    // leaves the cracker as it was.
    work.duplicates = flat_int_to_int_hash_map_new(int32_t(3 * n), int32_t(3 * n));
    if (!work.duplicates) return QUORVANE_STATUS_NO_MEMORY;
    int64_t duplicate_count = 0, triangle_faces = 0, quadrangle_faces = 0;
    for (int64_t i = 0; i < n; ++i) {
        const crack_face& f = work.faces[size_t(i)];
        (f.v[3] != 0 ? quadrangle_faces : triangle_faces) += 1;
        // With 100 input vertices and faces 5, 6, 7 and 6, 7, 8 away from any shared rim, vertices
        // 5, 6, 7 and 8 get 101, 102, 103 and 104. A lone triangle with bit 1 set has all its
        // corners on the rim and gets no duplicate, yet its face is still doubled.
        for (int32_t v : f.v) {
            if (v == 0 || in_flat(work.shared, v) || in_flat(work.duplicates, v)) continue;
            const int32_t number = checked_size(c->vertex_count + duplicate_count + 1);
            if (number < 0) return QUORVANE_STATUS_NO_MEMORY;
            if (!flat_int_to_int_hash_map_insert(work.duplicates, v, number)) return QUORVANE_STATUS_ERROR;
            ++duplicate_count;
        }
    }
    // Twice the number of faces is the worst case, where neither copy of any crack face exists
    // yet. Counts stay unchanged while the arrays grow, so a failure partway leaves only spare
    // room behind.
    const int32_t vertices_after = checked_size(c->vertex_count + duplicate_count);
    if (vertices_after < 0 ||
        !grow_block(&c->vertex_coordinates, 3 * int64_t{c->vertex_count}, 3 * int64_t{vertices_after}) ||
        !grow_block(&c->vertex_tags, c->vertex_count, vertices_after) ||
        !ensure_kind(&c->triangle_vertices, &c->triangle_tags, &c->triangle_map, c->triangle_count, 3,
                     2 * triangle_faces) ||
        !ensure_kind(&c->quadrangle_vertices, &c->quadrangle_tags, &c->quadrangle_map, c->quadrangle_count, 4,
                     2 * quadrangle_faces))
        return QUORVANE_STATUS_NO_MEMORY;
    const int32_t users_size = at_least_one(duplicate_count);
    work.users = user_multimap::create(vertices_after, users_size, 111, 111);
    work.touched[0] = flat_int_to_int_hash_map_new(at_least_one(c->edge_count), at_least_one(c->edge_count));
    work.touched[1] = flat_int_to_int_hash_map_new(at_least_one(c->triangle_count), at_least_one(c->triangle_count));
    work.touched[2] =
        flat_int_to_int_hash_map_new(at_least_one(c->quadrangle_count), at_least_one(c->quadrangle_count));
    if ((options & 2) && !(work.new_positions = position_map::create(users_size, users_size)))
        return QUORVANE_STATUS_NO_MEMORY;
    if (!work.users || !work.touched[0] || !work.touched[1] || !work.touched[2]) return QUORVANE_STATUS_NO_MEMORY;

    // From here on the mesh is modified, so the flag is set first and a failure in a later step
    // also blocks another call.
    c->cracked = true;
    const int32_t* keys = work.duplicates->keys;
    for (int32_t id = 1; id <= work.duplicates->count; ++id) {
        const int32_t d = work.duplicates->values[id];
        // Both sides of the crack start at the same position; only move_duplicates separates them.
        // The vertex tag of the original is not carried over.
        std::memcpy(c->vertex_coordinates + 3 * int64_t(d - 1), c->vertex_coordinates + 3 * int64_t(keys[id] - 1),
                    3 * sizeof(double));
        c->vertex_tags[d - 1] = 0;
    }
    c->vertex_count = vertices_after;
    // The order matters: crack faces are matched and element faces looked up by old vertices, then
    // the surface items are renumbered, and the move comes last because it needs the finished
    // elements.
    if (const quorvane_status s = append_face_copies(c, work, tag_a_side_tag, tag_b_side_tag); s != 0) return s;
    if (const quorvane_status s = renumber_elements(c, tag_a, tag_b, work); s != 0) return s;
    renumber_touched(c, work);
    if (options & 2) return move_duplicates(c, work);
    return QUORVANE_STATUS_OK;
}
