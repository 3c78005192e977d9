// The output mesh: a callback mesh whose getters read the second-order mesh
// of the session's latest successful computation. Nothing is copied.
#include <cstdio>
#include <cstring>

#include "highorder/session.h"
#include "mesh/element_kinds.h"
#include "quorvane/mesh.h"
#include "quorvane/mesh_periodicity.h"
#include "quorvane/tag_system.h"
#include "quorvane_stubs.h"

namespace {

using quorvane::element_kind;

// The mesh the output shows, or NULL: after its session is deleted, and
// while the session's latest computation has not succeeded.
const hoelem_mesh* shown(void* user_data) {
    // The link, not the session, is the user data of every getter, so a mesh held longer than its
    // session stays usable: highorder_release_output_link clears link->session, and from then on
    // the getters return -1 instead of following a dead pointer.
    const auto* link = static_cast<const highorder_output_link*>(user_data);
    if (!link || !link->session || !link->session->computed || !link->session->record) return nullptr;
    return link->session->record->mesh;
}

// Elements and nodes are numbered from 1 with entry 0 unused, so index 0 is refused like a
// negative one, and a count of 0 lets nothing through.
bool in_range(int index, int32_t count) { return index >= 1 && index <= count; }

// Extra-vertex kind of each hoelem kind (the digit of its type code).
constexpr element_kind kExtraKind[HOELEM_KIND_COUNT] = {
    element_kind::edge,        element_kind::edge,    element_kind::triangle,
    element_kind::quadrangle,  element_kind::tetrahedron, element_kind::pyramid,
    element_kind::prism,       element_kind::hexahedron,
};

// Node list positions of the hexahedron's extra vertices: the edges, faces
// and centre in the order the mesh's extra-vertex convention lists them.
constexpr int32_t kHexahedronExtra[19] = {8,  15, 9,  12, 11, 14, 10, 13, 16, 17,
                                          18, 19, 24, 25, 22, 21, 23, 20, 26};

// Reports all order-k nodes, not just the linear vertices in count_by_kind[0], because the extra
// vertices handed out by get_extra_vertices are node numbers above the linear ones and must be
// valid vertices here.
int get_vertex_count(int* count, void* user_data) {
    const hoelem_mesh* mesh = shown(user_data);
    if (!mesh || !count) return -1;
    *count = mesh->node_count;
    return 0;
}

int get_vertex_coordinates(int index, double* xyz, void* user_data) {
    const hoelem_mesh* mesh = shown(user_data);
    if (!mesh || !xyz || !in_range(index, mesh->node_count)) return -1;
    // The index is widened before the multiplication, since 3 * index would overflow 32 bits from
    // node 715827883 on.
    std::memcpy(xyz, mesh->coordinates + 3 * static_cast<int64_t>(index), 3 * sizeof(double));
    return 0;
}

// A linear vertex gives back its input tag; a node made by the conversion gives 1, 2 or 3 for
// edge, face or volume.
int get_vertex_tag(int index, int* tag, void* user_data) {
    const hoelem_mesh* mesh = shown(user_data);
    if (!mesh || !tag || !in_range(index, mesh->node_count)) return -1;
    *tag = mesh->node_refs[index];
    return 0;
}

// The kind is a template argument because the callback signature has no room for it: each kind
// gets its own function, whose address can be installed.
template <hoelem_element_type Kind>
int get_count(int* count, void* user_data) {
    const hoelem_mesh* mesh = shown(user_data);
    if (!mesh || !count) return -1;
    *count = mesh->count_by_kind[Kind];
    return 0;
}

// Element `index` of the kind in the shown mesh, or NULL.
template <hoelem_element_type Kind>
const int32_t* element(void* user_data, int index) {
    const hoelem_mesh* mesh = shown(user_data);
    // The test of nodes_by_kind matters because hoelem_element_nodes falls back to the linear
    // list, which has no extra nodes: get_extra_vertices would then read into the next element or
    // past the end.
    if (!mesh || !in_range(index, mesh->count_by_kind[Kind]) || !mesh->nodes_by_kind[Kind])
        return nullptr;
    return hoelem_element_nodes(mesh, Kind, index);
}

template <hoelem_element_type Kind>
int get_vertices(int index, int* vertices, void* user_data) {
    const int32_t* nodes = element<Kind>(user_data, index);
    if (!nodes || !vertices) return -1;
    // The corners lead the order-k list, so its first hoelem_vertex_count entries are the linear
    // element, such as 3 of the 6 entries of a second-order triangle.
    std::memcpy(vertices, nodes, sizeof(int32_t) * hoelem_vertex_count(Kind));
    return 0;
}

template <hoelem_element_type Kind>
int get_tag(int index, int* tag, void* user_data) {
    // The element is looked up only to validate the index and the mesh; once it is found, shown
    // cannot be null on the next line.
    if (!element<Kind>(user_data, index) || !tag) return -1;
    *tag = shown(user_data)->refs_by_kind[Kind][index];
    return 0;
}

template <hoelem_element_type Kind>
int get_extra_vertices(int index, int* type_code, int* extra, void* user_data) {
    const int32_t* nodes = element<Kind>(user_data, index);
    if (!nodes || !type_code || !extra) return -1;
    // Fixes the number of extras at second order, whatever the order of the shown mesh. For all
    // kinds but the hexahedron they directly follow the corners, so a triangle returns entries 3,
    // 4 and 5. The hexahedron goes through its table: extra 1 is entry 15, not 9. The caller's
    // array must have room for all of them.
    constexpr element_kind kind = kExtraKind[Kind];
    const int count = quorvane::element_second_order_extra(kind);
    *type_code = quorvane::element_extra_code(kind);
    for (int x = 0; x < count; ++x)
        extra[x] = nodes[Kind == HOELEM_HEXAHEDRON ? kHexahedronExtra[x] : hoelem_vertex_count(Kind) + x];
    return 0;
}

// The one place where the typed getters meet the installers' callback
// types: a plain cast while those are untyped, nothing once they are typed.
template <class Callback, class Getter>
void install(quorvane_status (*installer)(quorvane_mesh*, Callback, void*), quorvane_mesh* mesh,
             Getter getter, void* user_data) {
    installer(mesh, reinterpret_cast<Callback>(getter), user_data);
}

// Each row pairs the name pasted into the installer names with the kind code passed to the getter
// templates; the two must agree, or a kind would report another kind's elements.
#define HIGHORDER_OUTPUT_KINDS(X)            \
    X(edge, HOELEM_EDGE)                     \
    X(triangle, HOELEM_TRIANGLE)             \
    X(quadrangle, HOELEM_QUADRILATERAL)      \
    X(tetrahedron, HOELEM_TETRAHEDRON)       \
    X(pyramid, HOELEM_PYRAMID)               \
    X(prism, HOELEM_PRISM)                   \
    X(hexahedron, HOELEM_HEXAHEDRON)

void install_getters(quorvane_mesh* mesh, void* link) {
    install(quorvane_mesh_set_get_vertex_count, mesh, get_vertex_count, link);
    install(quorvane_mesh_set_get_vertex_coordinates, mesh, get_vertex_coordinates, link);
    install(quorvane_mesh_set_get_vertex_tag, mesh, get_vertex_tag, link);
#define HIGHORDER_INSTALL_KIND_(name, kind)                                                  \
    install(quorvane_mesh_set_get_##name##_count, mesh, get_count<kind>, link);               \
    install(quorvane_mesh_set_get_##name##_vertices, mesh, get_vertices<kind>, link);         \
    install(quorvane_mesh_set_get_##name##_tag, mesh, get_tag<kind>, link);                   \
    install(quorvane_mesh_set_get_##name##_extra_vertices, mesh, get_extra_vertices<kind>, link);
    // Expands to four installations for each of the seven kinds; the kind code becomes a
    // compile-time argument, and the link stays the only run-time state.
    HIGHORDER_OUTPUT_KINDS(HIGHORDER_INSTALL_KIND_)
#undef HIGHORDER_INSTALL_KIND_
}

// Runs when the output mesh is destroyed: the session forgets it.
void output_link_destroy(void* object) {
    // The mesh owns the link, so it is freed here and not with the session. With the session's
    // pointers cleared, the next highorder_build_output_mesh makes a new mesh.
    auto* link = static_cast<highorder_output_link*>(object);
    if (link->session) {
        link->session->output_mesh = nullptr;
        link->session->output_link = nullptr;
    }
    quorvane_free(link);
}

constexpr const char* kGeneratedWords[HOELEM_KIND_COUNT] = {
    nullptr, "EDGE", "TRIA", "QUAD", "TETRA", "PYRA", "PRIS", "HEXA"};

}  // namespace

// Cuts the tie from the session's side without deleting the mesh, which still owns the link. The
// link's pointer goes first, while output_link can still reach it; output_link_destroy then finds
// no session to update.
void highorder_release_output_link(quorvane_highorder_session* session) {
    if (session->output_link) session->output_link->session = nullptr;
    session->output_link = nullptr;
    session->output_mesh = nullptr;
}

quorvane_status highorder_build_output_mesh(quorvane_highorder_session* session) {
    // One mesh serves the session for as long as it exists: its getters read the current record,
    // so a later computation shows through it without a rebuild.
    if (session->output_mesh) return 0;
    quorvane_tag_system* tags = nullptr;
    if (session->tag_clone && !(tags = quorvane_tag_system_clone(session->tag_clone))) return -5;
    quorvane_mesh* mesh = quorvane_mesh_new(session->context);
    auto* link = static_cast<highorder_output_link*>(quorvane_calloc(1, sizeof(highorder_output_link)));
    // Until the attachment succeeds nothing else owns the link, so the failure path frees it by
    // hand together with the mesh and the cloned tags.
    if (!mesh || !link || quorvane_mesh_attach_object(mesh, link, output_link_destroy) != 0) {
        quorvane_free(link);
        quorvane_mesh_delete(mesh);
        quorvane_tag_system_delete(tags);
        return -5;
    }
    quorvane_mesh_set_tag_system(mesh, tags);
    install_getters(mesh, link);
    // The link was zero-filled, so up to this assignment a getter would find no session and return
    // -1.
    link->session = session;
    session->output_link = link;
    session->output_mesh = mesh;
    if (session->verbose) {
        std::printf("Generated elements\n");
        // The number after each word is the node count of one element, not a number of elements:
        // order 2 prints EDGE3 and TRIA6. The record and its mesh must exist here.
        const int32_t order = session->record->mesh->order;
        for (hoelem_element_type kind = HOELEM_EDGE; kind <= HOELEM_HEXAHEDRON; ++kind)
            std::printf("%s%i\n", kGeneratedWords[kind], hoelem_node_count(kind, order));
        std::fflush(stdout);
    }
    return 0;
}
