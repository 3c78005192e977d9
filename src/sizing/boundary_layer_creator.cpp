// The boundary-layer sizemap creator: one growth law per surface tag, and the
// type 19 sizemap that reads the laws at every call to tell how thick layer
// k is above triangle t.
#include <cmath>

#include "core/containers/hash_containers.h"
#include "mesh/geometry_kernels.h"
#include "quorvane/mesh.h"
#include "quorvane/sizemap_creator.h"
#include "quorvane_stubs.h"

namespace {

// Keeps one layer-growth law per surface tag and answers, for a triangle and a layer number, how
// thick that layer is. Laws sit in a growing pointer array, and a hash map takes a tag to its
// index there. The generated sizemap carries the creator itself as user data, so a query goes from
// triangle to tag, through the map to the law, then to a size that the triangle's longest edge may
// scale or cut to 0. The creator and its mesh must therefore outlive any query.
struct boundary_layer_constraint {
    double h0;  // absolute, or a factor of the longest edge when relative
    // Ratio between consecutive layers up to first_layers, and beyond them too unless r2 is above
    // 1.0.
    double r1;
    double r2;  // used only when above 1.0
    int32_t first_layers;
    int32_t max_layers;  // 0 or less: no limit
    int32_t relative;
    int32_t tag;
};

}  // namespace

struct quorvane_boundary_layer_sizemap_creator {
    hash_map* tag_map;  // tag -> 0-based constraint index
    int32_t constraint_count;
    boundary_layer_constraint** constraints;
    quorvane_mesh* mesh;  // referenced
};

namespace {

// Longest edge of the triangle; false when its vertices or coordinates
// cannot be read.
bool longest_edge(quorvane_mesh* mesh, int triangle, double* length) {
    int v[3];
    if (quorvane_mesh_get_triangle_vertices(mesh, triangle, v) != 0) return false;
    double p[3][3];
    for (int i = 0; i < 3; ++i)
        if (quorvane_mesh_get_vertex_coordinates(mesh, v[i], p[i]) != 0) return false;
    double l = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double e = quorvane::geom_detail::distance(p[i], p[(i + 1) % 3]);
        if (e > l) l = e;
    }
    *length = l;
    return true;
}

// A size of 0 stands for no layer: the tag has no law, the triangle cannot be read, or growth has
// ended. The return value is 0 in these cases too.
int bl_sizemap_layer_size(void*, int triangle, int layer, int, double* size_out, int* flag_out,
                          void* user) {
    auto* creator = static_cast<quorvane_boundary_layer_sizemap_creator*>(user);
    *size_out = 0.0;
    *flag_out = 0;
    int32_t tag = 0;
    quorvane_mesh_get_triangle_tag(creator->mesh, triangle, &tag);
    const int32_t* index = int_to_int_hash_map_find(creator->tag_map, &tag);
    if (!index) return 0;
    const boundary_layer_constraint& law = *creator->constraints[*index];
    const int n = law.first_layers;
    double l;
    if (!longest_edge(creator->mesh, triangle, &l)) return 0;
    // Growth switches ratio after layer n without a jump. With h0 = 0.1 absolute, r1 = 1.2, r2 =
    // 1.5 and n = 3, layer 3 is 0.1 x 1.2^2 = 0.144 and layer 4 is 0.144 x 1.5 = 0.216.
    const double q = law.r2 > 1.0 ? law.r2 : law.r1;
    double h = law.relative ? law.h0 * l : law.h0;
    if (layer <= n)
        h *= std::pow(law.r1, layer - 1);
    else
        h *= std::pow(law.r1, n - 1) * std::pow(q, layer - n);
    *flag_out = layer <= n ? 1 : 0;
    // Reaching the longest edge ends growth only past the first layers, while max_layers cuts off
    // any layer.
    if ((law.max_layers >= 1 && layer > law.max_layers) || (h >= l && layer > n)) return 0;
    *size_out = h;
    return 0;
}

}  // namespace

extern "C" {

QUORVANE_API quorvane_boundary_layer_sizemap_creator* quorvane_boundary_layer_sizemap_creator_new(
    quorvane_mesh* mesh) {
    // Zeroed memory gives an empty creator: a NULL array, which the first realloc treats as a new
    // allocation, and a count of 0.
    auto* c = static_cast<quorvane_boundary_layer_sizemap_creator*>(
        quorvane_calloc(1, sizeof(quorvane_boundary_layer_sizemap_creator)));
    if (!c) return nullptr;
    c->mesh = mesh;
    c->tag_map = int_to_int_hash_map_new(10000, 10000);
    if (!c->tag_map) {
        quorvane_free(c);
        return nullptr;
    }
    return c;
}

QUORVANE_API void quorvane_boundary_layer_sizemap_creator_delete(
    quorvane_boundary_layer_sizemap_creator* creator) {
    if (!creator) return;
    for (int32_t i = 0; i < creator->constraint_count; ++i) quorvane_free(creator->constraints[i]);
    quorvane_free(creator->constraints);
    hash_map_free(creator->tag_map);
    quorvane_free(creator);
}

QUORVANE_API quorvane_status quorvane_boundary_layer_sizemap_creator_add_constraint_on_tag(
    quorvane_boundary_layer_sizemap_creator* creator, double h0, double r1, double r2,
    int first_layers, int max_layers, int relative, int tag) {
    if (!creator) return QUORVANE_STATUS_ERROR;
    const int32_t key = tag;
    // The first law of a tag wins; a repeated tag reports success and changes nothing.
    if (int_to_int_hash_map_find(creator->tag_map, &key)) return 0;
    auto* law =
        static_cast<boundary_layer_constraint*>(quorvane_malloc(sizeof(boundary_layer_constraint)));
    if (!law) return QUORVANE_STATUS_NO_MEMORY;
    *law = {h0, r1, r2, first_layers, max_layers, relative, tag};
    void* grown = quorvane_realloc(creator->constraints,
                                   (uint64_t(creator->constraint_count) + 1) * sizeof(*creator->constraints));
    // A failed realloc leaves the old array valid and still owned by the creator.
    if (!grown) {
        quorvane_free(law);
        return QUORVANE_STATUS_NO_MEMORY;
    }
    creator->constraints = static_cast<boundary_layer_constraint**>(grown);
    creator->constraints[creator->constraint_count] = law;
    // The value room grows before the key goes in, so a failure leaves no
    // key without its value.
    const int32_t index = creator->constraint_count;
    if (!int_to_int_hash_map_set(creator->tag_map, &key, &index)) {
        quorvane_free(law);
        return QUORVANE_STATUS_NO_MEMORY;
    }
    // Counted last, so after a failed map insert the freed law lies beyond the count, where delete
    // does not look and the next add overwrites it.
    ++creator->constraint_count;
    return 0;
}

QUORVANE_API int quorvane_boundary_layer_sizemap_creator_get_number_of_tags(
    quorvane_boundary_layer_sizemap_creator* creator) {
    return creator ? creator->constraint_count : 0;
}

QUORVANE_API quorvane_sizemap* quorvane_boundary_layer_sizemap_creator_generate_sizemap(
    quorvane_boundary_layer_sizemap_creator* creator) {
    if (!creator) return nullptr;
    return quorvane_sizemap_new(creator->mesh, quorvane_sizemap_type_boundary_layer,
                                reinterpret_cast<void*>(&bl_sizemap_layer_size), creator);
}

}  // extern "C"
