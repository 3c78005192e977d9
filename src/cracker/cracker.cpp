// The cracker object: its creation, the load of an input mesh into flat
// arrays with the face adjacency of its volume elements, the output as a new
// in-memory mesh, and its release.
#include <cstring>

#include "cracker/cracker_internal.h"
#include "quorvane/context.h"
#include "quorvane/mesh.h"

using namespace quorvane;
using namespace quorvane::cracker;

namespace {

// The mesh functions of one volume kind, in record order.
struct volume_kind_io {
    // Passed to element_vertex_count and volume_tables on load. write_output knows just the node
    // count of a record and finds the row again through io_of.
    element_kind kind;
    quorvane_status (*get_count)(quorvane_mesh*, int*);
    quorvane_status (*get_vertices)(quorvane_mesh*, int, int*);
    quorvane_status (*get_tag)(quorvane_mesh*, int, int*);
    quorvane_status (*set_count)(quorvane_mesh*, int);
    quorvane_status (*set_vertices)(quorvane_mesh*, int, const int*);
    quorvane_status (*set_tag)(quorvane_mesh*, int, const int*);
};

// Pastes k into the accessor names, so one row cannot mix the functions of two kinds. The
// initialisers are positional, and get_vertices and get_tag have the same type, so swapping them
// here would still compile.
#define QUORVANE_CRACKER_VOLUME_KIND(k)                                                     \
    volume_kind_io {                                                                        \
        element_kind::k, quorvane_mesh_get_##k##_count, quorvane_mesh_get_##k##_vertices,   \
            quorvane_mesh_get_##k##_tag, quorvane_mesh_set_##k##_count,                     \
            quorvane_mesh_set_##k##_vertices, quorvane_mesh_set_##k##_tag                   \
    }
// The row order is relied on twice: io_of returns rows by fixed index, and load reads volume
// counts 0 to 3 as T, P, R and H. It also sets the order of the volume records, because load walks
// this array to build them.
const volume_kind_io volume_kinds[4] = {
    QUORVANE_CRACKER_VOLUME_KIND(tetrahedron), QUORVANE_CRACKER_VOLUME_KIND(pyramid),
    QUORVANE_CRACKER_VOLUME_KIND(prism), QUORVANE_CRACKER_VOLUME_KIND(hexahedron)};
#undef QUORVANE_CRACKER_VOLUME_KIND

// A volume record stores its kind as a node count. kind_of turns 4, 5 and 6 into the first three
// kinds and any other number into a hexahedron, which the default branch serves.
const volume_kind_io& io_of(int32_t nodes_per_element) {
    switch (kind_of(nodes_per_element)) {
        case element_kind::tetrahedron: return volume_kinds[0];
        case element_kind::pyramid: return volume_kinds[1];
        case element_kind::prism: return volume_kinds[2];
        default: return volume_kinds[3];
    }
}

// The surface kinds, each with its arrays in the cracker.
struct surface_kind_io {
    int arity;
    quorvane_status (*get_count)(quorvane_mesh*, int*);
    quorvane_status (*get_vertices)(quorvane_mesh*, int, int*);
    quorvane_status (*get_tag)(quorvane_mesh*, int, int*);
    quorvane_status (*set_count)(quorvane_mesh*, int);
    quorvane_status (*set_vertices)(quorvane_mesh*, int, const int*);
    quorvane_status (*set_tag)(quorvane_mesh*, int, const int*);
    // Pointers to members let one loop serve the three kinds: c->*io.vertices is edge_vertices for
    // the first row and triangle_vertices for the second. The cracker's fields must keep the
    // naming that the macro pastes together.
    int32_t quorvane_mesh_cracker::*count;
    int32_t* quorvane_mesh_cracker::*vertices;
    int32_t* quorvane_mesh_cracker::*tags;
    hash_map* quorvane_mesh_cracker::*map;
};

#define QUORVANE_CRACKER_SURFACE_KIND(k, arity)                                            \
    surface_kind_io {                                                                      \
        arity, quorvane_mesh_get_##k##_count, quorvane_mesh_get_##k##_vertices,            \
            quorvane_mesh_get_##k##_tag, quorvane_mesh_set_##k##_count,                    \
            quorvane_mesh_set_##k##_vertices, quorvane_mesh_set_##k##_tag,                 \
            &quorvane_mesh_cracker::k##_count, &quorvane_mesh_cracker::k##_vertices,       \
            &quorvane_mesh_cracker::k##_tags, &quorvane_mesh_cracker::k##_map              \
    }
// Edges, triangles, quadrangles: the order of load and output.
const surface_kind_io surface_kinds[3] = {QUORVANE_CRACKER_SURFACE_KIND(edge, 2),
                                          QUORVANE_CRACKER_SURFACE_KIND(triangle, 3),
                                          QUORVANE_CRACKER_SURFACE_KIND(quadrangle, 4)};
#undef QUORVANE_CRACKER_SURFACE_KIND

// Every number in 1..vertex_count, or (when zeros_allowed) all of them 0.
bool valid_vertices(const int32_t* v, int n, int32_t vertex_count) {
    // Both answers are collected in one pass because a mixture must fail. With 10 vertices, (3, 7,
    // 10) passes as in range and (0, 0, 0) as all zero, while (3, 0, 10) clears both flags and is
    // refused.
    bool all_zero = true, in_range = true;
    for (int i = 0; i < n; ++i) {
        all_zero = all_zero && v[i] == 0;
        in_range = in_range && v[i] >= 1 && v[i] <= vertex_count;
    }
    return in_range || all_zero;
}
// Recognises a removed surface item: load keeps it out of the hash map and write_output leaves it
// out of the new mesh.
bool all_zero(const int32_t* v, int n) {
    for (int i = 0; i < n; ++i)
        if (v[i] != 0) return false;
    return true;
}

// Keys a surface item by its vertices; the first of equal items keeps the key.
bool enter_item(hash_map* map, int arity, const int32_t* v, int32_t number) {
    // True means that the key is in the map, whether entered now or before; false is left for a
    // failed insertion, which load reports as lack of memory. As load enters items in ascending
    // order, the number kept is the lowest.
    if (arity == 2) {
        if (pair_map::find(map, v)) return true;
        return pair_map::set(map, v, &number) != 0;
    }
    if (arity == 3) {
        if (triple_map::find(map, v)) return true;
        return triple_map::set(map, v, &number) != 0;
    }
    // With distinct vertices the diagonal key does not depend on the starting corner or the
    // direction. In (7, 2, 9, 4) the smallest vertex 2 stands opposite 4, and the reversed (4, 9,
    // 2, 7) gives the same key (2, 4).
    int32_t key[2];
    diagonal_key(v, true, key);
    if (diagonal_map::find(map, key)) return true;
    return diagonal_map::set(map, key, &number) != 0;
}

using face_multimap = hash_generic::multimap_ops<triple_keys, hash_generic::int_tuple_value<3, false>>;
using quad_multimap = hash_generic::multimap_ops<hash_generic::int_pair_key_traits<true>,
                                                 hash_generic::int_tuple_value<3, false>>;

// Links the first two elements found on each face key; a third on the same
// face stays without a neighbour there.
void link_neighbours(quorvane_mesh_cracker* c, const hash_multimap* faces) {
    // Values are packed as three ints, (local face, element, record), all counted from 1 as
    // load_volume_kind inserted them. kth_value gives a value number, 0 for none, and value a
    // starts at 3 * a.
    const int32_t* values = static_cast<const int32_t*>(faces->values);
    for (int32_t key = 1; key <= faces->keys->count; ++key) {
        const int32_t a = hash_generic::multimap_layout::kth_value(faces, key, 1);
        if (!a) continue;
        const int32_t b = hash_generic::multimap_layout::kth_value(faces, key, 2);
        const int32_t* va = values + 3 * int64_t(a);
        cracker_volume_record& ra = c->volume_records[va[2] - 1];
        // Turns numbers from 1 into a flat index from 0: element 3, local face 2 in a record with
        // 4 faces per element gives (3 - 1) * 4 + (2 - 1) = 9. The product is taken in 64 bits
        // because it can exceed an int.
        const int64_t ia = int64_t(va[1] - 1) * ra.faces_per_element + (va[0] - 1);
        // A face found on a single element lies on the boundary of the volume mesh.
        if (!b) {
            ra.neighbour_elements[ia] = 0;
            ra.neighbour_records[ia] = 0;
            continue;
        }
        const int32_t* vb = values + 3 * int64_t(b);
        cracker_volume_record& rb = c->volume_records[vb[2] - 1];
        const int64_t ib = int64_t(vb[1] - 1) * rb.faces_per_element + (vb[0] - 1);
        // The link is written from both sides, so the face can be crossed in either direction. An
        // element number alone would be ambiguous, since each record counts its elements from 1,
        // so the record number is stored with it.
        ra.neighbour_elements[ia] = vb[1];
        ra.neighbour_records[ia] = vb[2];
        rb.neighbour_elements[ib] = va[1];
        rb.neighbour_records[ib] = va[2];
    }
}

// Owns the two multimaps for the length of one load, so each early return there frees them. The
// quadrangle one stays null when the mesh has no quadrangle faces.
struct face_multimaps {
    hash_multimap* triangles = nullptr;
    hash_multimap* quadrangles = nullptr;
    ~face_multimaps() {
        hash_multimap_free(triangles);
        hash_multimap_free(quadrangles);
    }
};

// Reads the volume elements of one kind into a new record and enters their
// faces; an element whose first vertex is 0 is skipped.
quorvane_status load_volume_kind(quorvane_mesh_cracker* c, quorvane_mesh* mesh,
                                 const volume_kind_io& io, face_multimaps& faces) {
    int count = 0;
    if (const quorvane_status s = io.get_count(mesh, &count); s != 0) return s;
    if (count < 0) return QUORVANE_STATUS_ERROR;
    // A kind without elements gets no record, so a mesh of tetrahedra and hexahedra has records 1
    // and 2, not 1 and 4.
    if (count == 0) return QUORVANE_STATUS_OK;
    const int nodes = element_vertex_count(io.kind);
    const volume_kind_tables tables = volume_tables(io.kind);
    // Growing may move the block, so the reference r is taken afterwards. The new record comes
    // zeroed and is counted before its arrays are allocated: if an allocation fails,
    // release_contents still reaches the record and finds an array or null in each pointer.
    if (!grow_block(&c->volume_records, c->volume_record_count, int64_t{c->volume_record_count} + 1))
        return QUORVANE_STATUS_NO_MEMORY;
    const int32_t record_number = ++c->volume_record_count;
    cracker_volume_record& r = c->volume_records[record_number - 1];
    r.faces_per_element = tables.face_count;
    r.element_count = count;
    r.nodes_per_element = nodes;
    r.neighbour_elements = allocate_array<int32_t>(int64_t{count} * tables.face_count).release();
    r.neighbour_records = allocate_array<int32_t>(int64_t{count} * tables.face_count).release();
    r.element_vertices = allocate_array<int32_t>(int64_t{count} * nodes).release();
    r.element_tags = allocate_array<int32_t>(count).release();
    if (!r.neighbour_elements || !r.neighbour_records || !r.element_vertices || !r.element_tags)
        return QUORVANE_STATUS_NO_MEMORY;
    for (int i = 1; i <= count; ++i) {
        int32_t v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        if (const quorvane_status s = io.get_vertices(mesh, i, v); s != 0) return s;
        // The element keeps its place i - 1 in the arrays but enters no faces, so no neighbour can
        // point to it. Past this line v[0] is not 0, so valid_vertices can succeed only with all
        // vertices in range.
        if (v[0] == 0) continue;
        if (!valid_vertices(v, nodes, c->vertex_count)) return QUORVANE_STATUS_ERROR;
        int32_t tag = 0;
        if (const quorvane_status s = io.get_tag(mesh, i, &tag); s != 0) return s;
        r.element_tags[i - 1] = tag;
        std::memcpy(r.element_vertices + int64_t(i - 1) * nodes, v, sizeof(int32_t) * nodes);
        for (int f = 0; f < tables.face_count; ++f) {
            const local_face& lf = tables.faces[f];
            const int32_t value[3] = {f + 1, i, record_number};
            int32_t fv[4];
            for (int k = 0; k < lf.count; ++k) fv[k] = v[lf.v[k]];
            // Triangle faces are keyed without regard to vertex order, since the two elements on a
            // face may list it from different corners and in opposite directions.
            if (lf.count == 3) {
                if (!face_multimap::insert(faces.triangles, fv, value)) return QUORVANE_STATUS_NO_MEMORY;
            } else {
                int32_t key[2];
                // Faces must all be keyed with the same flag. If the smallest vertex is repeated,
                // as in (1, 1, 5, 6), true gives the key (1, 6) and false gives (1, 5), and two
                // elements keyed differently would not meet.
                diagonal_key(fv, true, key);
                if (!quad_multimap::insert(faces.quadrangles, key, value))
                    return QUORVANE_STATUS_NO_MEMORY;
            }
        }
    }
    return QUORVANE_STATUS_OK;
}

// Works in stages: counts, face multimaps, surface items, vertices, volume records and last the
// links between elements. An error return leaves the cracker partly filled, and
// quorvane_mesh_cracker_set_input_mesh then empties it.
quorvane_status load(quorvane_mesh_cracker* c, quorvane_mesh* mesh) {
    int counts[3] = {0, 0, 0};
    int vertex_count = 0;
    if (const quorvane_status s = quorvane_mesh_get_vertex_count(mesh, &vertex_count); s != 0) return s;
    for (int k = 0; k < 3; ++k)
        if (const quorvane_status s = surface_kinds[k].get_count(mesh, &counts[k]); s != 0) return s;
    if (vertex_count < 0 || counts[0] < 0 || counts[1] < 0 || counts[2] < 0)
        return QUORVANE_STATUS_ERROR;
    c->vertex_count = vertex_count;
    c->vertex_coordinates = allocate_array<double>(3 * int64_t{vertex_count}).release();
    if (!c->vertex_coordinates) return QUORVANE_STATUS_NO_MEMORY;

    int volume_counts[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        if (const quorvane_status s = volume_kinds[k].get_count(mesh, &volume_counts[k]); s != 0)
            return s;
        if (volume_counts[k] < 0) return QUORVANE_STATUS_ERROR;
    }
    // Widened to 64 bits so that the face totals cannot overflow before checked_size has tested
    // them.
    const int64_t T = volume_counts[0], P = volume_counts[1], R = volume_counts[2],
                  H = volume_counts[3];
    face_multimaps faces;
    const int32_t triangle_faces = checked_size(3 * T + 4 * P + 2 * R + 1);
    // A pyramid has one quadrangle face, a prism three and a hexahedron six: two pyramids, one
    // prism and one hexahedron give 2 + 3 + 6 = 11. A mesh of tetrahedra alone gives 0 and gets no
    // quadrangle multimap.
    const int32_t quadrangle_faces = checked_size(P + 3 * R + 6 * H);
    if (triangle_faces < 0 || quadrangle_faces < 0) return QUORVANE_STATUS_NO_MEMORY;
    faces.triangles = face_multimap::create(triangle_faces, triangle_faces, 2, 2);
    if (!faces.triangles) return QUORVANE_STATUS_NO_MEMORY;
    if (quadrangle_faces != 0) {
        faces.quadrangles = quad_multimap::create(quadrangle_faces, quadrangle_faces, 2, 2);
        if (!faces.quadrangles) return QUORVANE_STATUS_NO_MEMORY;
    }

    for (int k = 0; k < 3; ++k) {
        const surface_kind_io& io = surface_kinds[k];
        const int32_t n = counts[k];
        // An absent kind keeps a count of 0 and null arrays and map; find_value treats a null map
        // as holding nothing.
        if (n == 0) continue;
        c->*io.map = io.arity == 2   ? pair_map::create(n, n)
                     : io.arity == 3 ? triple_map::create(n, n)
                                     : diagonal_map::create(n, n);
        c->*io.vertices = allocate_array<int32_t>(int64_t{n} * io.arity).release();
        c->*io.tags = allocate_array<int32_t>(n).release();
        if (!(c->*io.map) || !(c->*io.vertices) || !(c->*io.tags)) return QUORVANE_STATUS_NO_MEMORY;
        c->*io.count = n;
        for (int i = 1; i <= n; ++i) {
            // The mesh writes straight into the cracker's array, so a removed item leaves its
            // zeros there for write_output to recognise.
            int32_t* v = c->*io.vertices + int64_t(i - 1) * io.arity;
            if (const quorvane_status s = io.get_vertices(mesh, i, v); s != 0) return s;
            if (!valid_vertices(v, io.arity, vertex_count)) return QUORVANE_STATUS_ERROR;
            // A removed item (only zeros) keeps its number but is no face.
            if (!all_zero(v, io.arity) && !enter_item(c->*io.map, io.arity, v, i))
                return QUORVANE_STATUS_NO_MEMORY;
            if (const quorvane_status s = io.get_tag(mesh, i, &(c->*io.tags)[i - 1]); s != 0) return s;
        }
    }

    c->vertex_tags = allocate_array<int32_t>(vertex_count).release();
    if (!c->vertex_tags) return QUORVANE_STATUS_NO_MEMORY;
    for (int i = 1; i <= vertex_count; ++i) {
        if (const quorvane_status s =
                quorvane_mesh_get_vertex_coordinates(mesh, i, c->vertex_coordinates + 3 * int64_t(i - 1));
            s != 0)
            return s;
        if (const quorvane_status s = quorvane_mesh_get_vertex_tag(mesh, i, &c->vertex_tags[i - 1]); s != 0)
            return s;
    }

    // All kinds must enter their faces before any linking, because a face can lie between two
    // kinds, such as a triangle shared by a pyramid and a tetrahedron.
    for (const volume_kind_io& io : volume_kinds)
        if (const quorvane_status s = load_volume_kind(c, mesh, io, faces); s != 0) return s;
    link_neighbours(c, faces.triangles);
    if (faces.quadrangles) link_neighbours(c, faces.quadrangles);
    return QUORVANE_STATUS_OK;
}

}  // namespace

// The arrays of each record go before the block that holds the records. Afterwards the struct is
// zeroed, so a second call finds no records and null pointers.
void quorvane::cracker::release_contents(quorvane_mesh_cracker* c) {
    for (int32_t i = 0; i < c->volume_record_count; ++i) {
        cracker_volume_record& r = c->volume_records[i];
        quorvane_free(r.neighbour_elements);
        quorvane_free(r.neighbour_records);
        quorvane_free(r.element_vertices);
        quorvane_free(r.element_tags);
    }
    quorvane_free(c->vertex_tags);
    quorvane_free(c->edge_tags);
    quorvane_free(c->triangle_tags);
    quorvane_free(c->quadrangle_tags);
    quorvane_free(c->volume_records);
    quorvane_free(c->vertex_coordinates);
    quorvane_free(c->edge_vertices);
    quorvane_free(c->triangle_vertices);
    quorvane_free(c->quadrangle_vertices);
    hash_map_free(c->triangle_map);
    hash_map_free(c->quadrangle_map);
    hash_map_free(c->edge_map);
    // Carried across the memset: quorvane_mesh_cracker_delete still needs the context, and a
    // cleared loaded flag would let a loaded cracker be loaded again.
    quorvane_context* context = c->context;
    const bool loaded = c->loaded, cracked = c->cracked;
    std::memset(static_cast<void*>(c), 0, sizeof(*c));
    c->context = context;
    c->loaded = loaded;
    c->cracked = cracked;
}

// Zeroed memory is the empty state: no counts, null pointers, both flags false. The cracker takes
// over the context, which quorvane_mesh_cracker_delete deletes; when null is returned the context
// stays with the caller.
quorvane_mesh_cracker* quorvane_mesh_cracker_new(quorvane_context* context) {
    if (!context) return nullptr;
    auto* c = static_cast<quorvane_mesh_cracker*>(quorvane_calloc(1, sizeof(quorvane_mesh_cracker)));
    if (!c) return nullptr;
    c->context = context;
    return c;
}

quorvane_status quorvane_mesh_cracker_set_input_mesh(quorvane_mesh_cracker* cracker,
                                                     quorvane_mesh* mesh) {
    if (!cracker || cracker->loaded) return QUORVANE_STATUS_ERROR;
    // A failed load leaves nothing half-built behind: the cracker is empty
    // again and may be loaded once more.
    const quorvane_status s = load(cracker, mesh);
    if (s != QUORVANE_STATUS_OK) {
        release_contents(cracker);
        return s;
    }
    // Set last, so that only a successful load blocks the next one.
    cracker->loaded = true;
    return QUORVANE_STATUS_OK;
}

namespace {

quorvane_status write_output(const quorvane_mesh_cracker* c, quorvane_mesh* m) {
    quorvane_status s = quorvane_mesh_set_vertex_count(m, c->vertex_count);
    // These surface counts still include removed items; each is set again below once the items
    // written are known.
    for (int k = 0; k < 3 && s == 0; ++k) s = surface_kinds[k].set_count(m, c->*surface_kinds[k].count);
    if (s != 0) return s;
    for (int i = 1; i <= c->vertex_count; ++i) {
        if ((s = quorvane_mesh_set_vertex_coordinates(m, i, c->vertex_coordinates + 3 * int64_t(i - 1))) != 0 ||
            (s = quorvane_mesh_set_vertex_tag(m, i, &c->vertex_tags[i - 1])) != 0)
            return s;
    }
    for (int32_t r = 0; r < c->volume_record_count; ++r) {
        const cracker_volume_record& rec = c->volume_records[r];
        const volume_kind_io& io = io_of(rec.nodes_per_element);
        // Volume elements keep their numbers, so this count is final, whereas the surface items
        // below are renumbered.
        if ((s = io.set_count(m, rec.element_count)) != 0) return s;
        for (int i = 1; i <= rec.element_count; ++i) {
            if ((s = io.set_vertices(m, i, rec.element_vertices + int64_t(i - 1) * rec.nodes_per_element)) != 0 ||
                (s = io.set_tag(m, i, &rec.element_tags[i - 1])) != 0)
                return s;
        }
    }
    for (const surface_kind_io& io : surface_kinds) {
        const int32_t n = c->*io.count;
        int written = 0;
        for (int i = 1; i <= n; ++i) {
            const int32_t* v = c->*io.vertices + int64_t(i - 1) * io.arity;
            if (all_zero(v, io.arity)) continue;
            // Numbers close up over removed items: with triangle 2 of 5 removed, triangles 1, 3,
            // 4, 5 become 1, 2, 3, 4 and the count drops from 5 to 4. The tag is still taken from
            // the old number.
            ++written;
            if ((s = io.set_vertices(m, written, v)) != 0 || (s = io.set_tag(m, written, &(c->*io.tags)[i - 1])) != 0)
                return s;
        }
        if ((s = io.set_count(m, written)) != 0) return s;
    }
    return QUORVANE_STATUS_OK;
}

}  // namespace

quorvane_status quorvane_mesh_cracker_get_output_mesh(quorvane_mesh_cracker* cracker,
                                                      quorvane_mesh** out) {
    if (!cracker || !out) return QUORVANE_STATUS_ERROR;
    // The output gets a context of its own, so it does not depend on the cracker's context, which
    // goes with the cracker. On failure the caller's pointer is left unwritten.
    quorvane_context* context = quorvane_context_new();
    if (!context) return QUORVANE_STATUS_ERROR;
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    if (!mesh) {
        quorvane_context_delete(context);
        return QUORVANE_STATUS_ERROR;
    }
    const quorvane_status s = write_output(cracker, mesh);
    if (s != QUORVANE_STATUS_OK) {
        quorvane_context_delete(context);
        return s;
    }
    *out = mesh;
    return QUORVANE_STATUS_OK;
}

void quorvane_mesh_cracker_delete(quorvane_mesh_cracker* cracker) {
    if (!cracker) return;
    // release_contents spares the context pointer, so it can still be read and deleted here before
    // the struct itself goes.
    release_contents(cracker);
    if (cracker->context) quorvane_context_delete(cracker->context);
    quorvane_free(cracker);
}
