// Per-vertex sizemaps the library builds itself: the value store behind
// in-memory sizemaps and files, snapshots of any per-vertex sizemap, and
// sizemaps that evaluate a point sizemap at the vertices of a mesh or grid.
#include <climits>
#include <cmath>
#include <cstring>

#include "core/reporter.h"
#include "mesh/mesh_internal.h"
#include "quorvane/mesh.h"
#include "quorvane/mesh_copy.h"
#include "quorvane/mesh_periodicity.h"
#include "quorvane_stubs.h"
#include "sizing/sizemap_internal.h"

namespace {

// Null data and a store whose magic is not kSizemapStoreAlive both come back as null, so the
// getters and setters need a single test for the two cases.
sizemap_store* live_store(void* data) {
    auto* s = static_cast<sizemap_store*>(data);
    return s && s->magic == kSizemapStoreAlive ? s : nullptr;
}

// Vertices are numbered from 1: a store of 5 accepts 1 to 5 and refuses 0 and 6, and an empty
// store refuses every number.
bool in_range(const sizemap_store* s, int vertex) { return vertex >= 1 && vertex <= s->count; }

// What a derived sizemap evaluates.
struct sizemap_xyz_on_mesh_data {
    // Mesh and source are borrowed. The getter reads both when it evaluates a vertex, so they have
    // to outlive the derived sizemap.
    quorvane_mesh* mesh;
    // Taken once at creation, so vertices added to the mesh later are out of range for this
    // sizemap.
    int32_t vertex_count;
    quorvane_sizemap* source;
};

// Serves sizes and metrics alike: it looks up the vertex's coordinates and passes out straight on
// to the source's function, which writes the values of its own type.
int sizemap_mesh_vertex_from_xyz_get(int vertex, double* out, void* data) {
    if (!out) return QUORVANE_STATUS_ERROR;
    const auto* d = static_cast<const sizemap_xyz_on_mesh_data*>(data);
    if (vertex < 1 || vertex > d->vertex_count) {
        out[0] = 0.0;
        return QUORVANE_STATUS_ERROR;
    }
    double xyz[3] = {0.0, 0.0, 0.0};
    if (quorvane_mesh_get_vertex_coordinates(d->mesh, vertex, xyz) != 0) return QUORVANE_STATUS_ERROR;
    // The cast holds only because the function that fills this data accepts nothing but the two
    // xyz sizemap types.
    const auto fn = reinterpret_cast<quorvane_sizemap_xyz_function_t>(d->source->head.function);
    return fn(xyz, out, d->source->head.user_data);
}

}  // namespace

// On success the count is zero or more, which the allocation and the vertex loops rely on; a
// negative count becomes an error.
quorvane_status sizemap_mesh_vertex_count(quorvane_mesh* mesh, int* count) {
    *count = 0;
    const quorvane_status s = quorvane_mesh_get_vertex_count(mesh, count);
    if (s != 0) return s;
    if (*count < 0) {
        *count = 0;
        return QUORVANE_STATUS_ERROR;
    }
    return 0;
}

sizemap_store* sizemap_store_new(int count, int stride) {
    if (count < 0 || stride < 1) return nullptr;
    // Multiplied in 64 bits because 400,000,000 vertices with 6 values each make 2,400,000,000,
    // more than an int holds.
    const uint64_t n = static_cast<uint64_t>(count) * static_cast<uint64_t>(stride);
    auto* s = static_cast<sizemap_store*>(quorvane_calloc(1, sizeof(sizemap_store)));
    if (!s) return nullptr;
    // An empty store still gets a live block, so NULL always means no memory.
    s->values = static_cast<double*>(quorvane_calloc(n > 0 ? n : 1, sizeof(double)));
    if (!s->values) {
        quorvane_free(s);
        return nullptr;
    }
    s->count = count;
    s->stride = stride;
    s->magic = kSizemapStoreAlive;
    return s;
}

void sizemap_store_free(void* data) {
    auto* s = static_cast<sizemap_store*>(data);
    if (!s) return;
    quorvane_free(s->values);
    s->values = nullptr;
    s->magic = kSizemapStoreDead;
    quorvane_free(s);
}

int sizemap_store_iso_get(int vertex, double* out, void* data) {
    if (!out) return QUORVANE_STATUS_ERROR;
    const sizemap_store* s = live_store(data);
    if (!s || !in_range(s, vertex)) {
        out[0] = 0.0;
        return QUORVANE_STATUS_ERROR;
    }
    out[0] = s->values[vertex - 1];
    return 0;
}

int sizemap_store_aniso_get(int vertex, double* out, void* data) {
    if (!out) return QUORVANE_STATUS_ERROR;
    const auto* raw = static_cast<const sizemap_store*>(data);
    const sizemap_store* s = live_store(data);
    if (!s || !in_range(s, vertex)) {
        // A dead store's stride is still the one it had.
        const int stride = raw && raw->stride > 0 && raw->stride <= 6 ? raw->stride : 6;
        for (int i = 0; i < stride; ++i) out[i] = 0.0;
        return QUORVANE_STATUS_ERROR;
    }
    // With stride 6, vertex 3 starts at 6 * 2 = 12 and takes values 12 to 17. The offset is 64-bit
    // for the same reason as the size in sizemap_store_new.
    std::memcpy(out, s->values + int64_t{s->stride} * (vertex - 1),
                sizeof(double) * static_cast<size_t>(s->stride));
    return 0;
}

int sizemap_store_iso_set(int vertex, const double* in, void* data) {
    sizemap_store* s = live_store(data);
    if (!in || !s || s->stride != 1 || !in_range(s, vertex)) return QUORVANE_STATUS_ERROR;
    s->values[vertex - 1] = in[0];
    return 0;
}

int sizemap_store_aniso_set(int vertex, const double* in, void* data) {
    sizemap_store* s = live_store(data);
    // The stride must be 6: in a store with one value per vertex, copying six would overwrite the
    // neighbours and run past the end.
    if (!in || !s || s->stride != 6 || !in_range(s, vertex)) return QUORVANE_STATUS_ERROR;
    std::memcpy(s->values + int64_t{6} * (vertex - 1), in, 6 * sizeof(double));
    return 0;
}

// Takes ownership of the store, so callers must not free it even when null comes back. The stride
// alone decides type, getter and setter, which keeps the three consistent.
quorvane_sizemap* sizemap_over_store(quorvane_context* context, quorvane_mesh* mesh,
                                     sizemap_store* store, bool writable) {
    const bool iso = store->stride == 1;
    quorvane_sizemap* s = sizemap_make(
        context, mesh, nullptr,
        iso ? quorvane_sizemap_type_iso_mesh_vertex : quorvane_sizemap_type_aniso_mesh_vertex,
        reinterpret_cast<void*>(iso ? sizemap_store_iso_get : sizemap_store_aniso_get), store);
    if (!s) {
        sizemap_store_free(store);
        return nullptr;
    }
    // Installed only once the sizemap exists, which is why the failure branch above has to free
    // the store itself.
    s->head.delete_function = sizemap_store_free;
    if (writable) s->set_function = iso ? sizemap_store_iso_set : sizemap_store_aniso_set;
    return s;
}

extern "C" {

QUORVANE_API quorvane_sizemap* quorvane_sizemap_new_in_memory(quorvane_mesh* mesh, int type) {
    quorvane_context* context = nullptr;
    if (!mesh || quorvane_mesh_get_context(mesh, &context) != 0) return nullptr;
    const quorvane::reporter report(context, "sizemap:new_in_memory : ");
    int n = 0;
    const quorvane_status s = sizemap_mesh_vertex_count(mesh, &n);
    if (s != 0) {
        report.send(s, "Error accessing associated mesh.\n");
        return nullptr;
    }
    int stride = 0;
    if (type == quorvane_sizemap_type_iso_mesh_vertex) stride = 1;
    if (type == quorvane_sizemap_type_aniso_mesh_vertex) stride = 6;
    if (stride == 0) {
        report.send(QUORVANE_STATUS_ERROR, "Unsupported sizemap type.\n");
        return nullptr;
    }
    sizemap_store* store = sizemap_store_new(n, stride);
    if (!store) return nullptr;
    return sizemap_over_store(context, mesh, store, true);
}

// Reads each vertex through the source's own getter, so it works for sizemaps with or without a
// store behind them. The copy holds its own values, and later changes to the source do not reach
// it.
QUORVANE_API quorvane_sizemap* quorvane_sizemap_new_in_memory_copy(quorvane_sizemap* source) {
    if (!source) return nullptr;
    const quorvane::reporter report(source->head.context, "sizemap:new_in_memory_copy : ");
    const int type = source->head.type;
    const bool iso = type == quorvane_sizemap_type_iso_mesh_vertex;
    if (!iso && type != quorvane_sizemap_type_aniso_mesh_vertex) {
        report.send(QUORVANE_STATUS_ERROR, "Unsupported sizemap type.\n");
        return nullptr;
    }
    int n = 0;
    quorvane_status s = sizemap_mesh_vertex_count(source->head.parent_mesh, &n);
    if (s != 0) {
        report.send(s, "Error accessing vertex count.\n");
        return nullptr;
    }
    quorvane_sizemap* copy = quorvane_sizemap_new_in_memory(source->head.parent_mesh, type);
    if (!copy) {
        report.send(0, "Unable to allocate new sizemap copy.\n");
        return nullptr;
    }
    double values[6] = {0, 0, 0, 0, 0, 0};
    for (int v = 1; v <= n; ++v) {
        s = iso ? quorvane_sizemap_iso_mesh_vertex_get_size(source, v, values)
                : quorvane_sizemap_aniso_mesh_vertex_get_metric(source, v, values);
        if (s != 0) {
            report.send(s, iso ? "Unable to get size.\n" : "Unable to get metric.\n");
            quorvane_sizemap_delete(copy);
            return nullptr;
        }
        // The setter is present because quorvane_sizemap_new_in_memory asks for a writable
        // sizemap; the user data is the copy's own store.
        s = copy->set_function(v, values, copy->head.user_data);
        if (s != 0) {
            report.send(s, iso ? "Unable to set size.\n" : "Unable to set metric.\n");
            quorvane_sizemap_delete(copy);
            return nullptr;
        }
    }
    return copy;
}

// Stores no values: a query evaluates the source at the vertex's current coordinates, so a moved
// vertex gives a new result.
QUORVANE_API quorvane_sizemap* quorvane_sizemap_new_mesh_vertex_from_sizemap_and_mesh(
    quorvane_sizemap* source, quorvane_mesh* mesh) {
    if (!source) return nullptr;
    const int type = source->head.type;
    if (type != quorvane_sizemap_type_iso_xyz && type != quorvane_sizemap_type_aniso_xyz)
        return nullptr;
    auto* d = static_cast<sizemap_xyz_on_mesh_data*>(
        quorvane_calloc(1, sizeof(sizemap_xyz_on_mesh_data)));
    if (!d) return nullptr;
    d->mesh = mesh;
    d->source = source;
    int n = 0;
    if (!mesh || sizemap_mesh_vertex_count(mesh, &n) != 0) {
        quorvane_free(d);
        return nullptr;
    }
    d->vertex_count = n;
    quorvane_sizemap* s = quorvane_sizemap_new(
        mesh,
        type == quorvane_sizemap_type_iso_xyz ? quorvane_sizemap_type_iso_mesh_vertex
                                              : quorvane_sizemap_type_aniso_mesh_vertex,
        reinterpret_cast<void*>(sizemap_mesh_vertex_from_xyz_get), d);
    if (!s) {
        quorvane_free(d);
        return nullptr;
    }
    // Ties d to the lifetime of the sizemap. Until this succeeds d still belongs to this function,
    // so the failure branch deletes the sizemap, which refers to d, and then frees d.
    if (quorvane_sizemap_attach_object(s, d, quorvane_mesh_free_generic_buffer) != 0) {
        quorvane_sizemap_delete(s);
        quorvane_free(d);
        return nullptr;
    }
    return s;
}

QUORVANE_API quorvane_sizemap* quorvane_sizemap_new_mesh_vertex_from_sizemap(
    quorvane_sizemap* source, const double box_min[3], const double box_max[3], int n) {
    // Each axis gets a count of at least 2, and 2 * 2 * 2 = 8 is the smallest n accepted.
    if (n < 8 || !source || !box_min || !box_max) return nullptr;
    const double dx = box_max[0] - box_min[0], dy = box_max[1] - box_min[1],
                 dz = box_max[2] - box_min[2];
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) return nullptr;
    // h is the side of a cube holding one n-th of the box volume. A box of 20 by 10 by 5 with n =
    // 1000 gives h = 1 and the counts 20, 10 and 5.
    double h = std::pow(std::fabs(dx * dy * dz) / n, 0.3333333333333333);
    // A flat box has no volume and would leave a zero h to divide by; the negated test also
    // catches NaN. With h = 1, a box of 10 by 10 by 0 gets the counts 10, 10 and 2.
    if (!(h > 0.0)) h = 1.0;
    // Counts beyond an int cannot make a grid: refused before converting.
    int counts[3];
    const double d[3] = {dx, dy, dz};
    for (int i = 0; i < 3; ++i) {
        const double c = std::trunc(d[i] / h);
        if (!(c < static_cast<double>(INT_MAX))) return nullptr;
        counts[i] = c > 2.0 ? static_cast<int>(c) : 2;
    }
    quorvane_mesh* grid = quorvane_mesh_new_tetra_grid(source->head.context, box_min, box_max,
                                                       counts[0], counts[1], counts[2]);
    if (!grid) return nullptr;
    quorvane_sizemap* s = quorvane_sizemap_new_mesh_vertex_from_sizemap_and_mesh(source, grid);
    if (!s) return nullptr;  // the grid stays with the context
    // The sizemap takes the grid before the context lets go of it, so the grid has an owner at
    // each step. If attaching fails, the context keeps it.
    if (quorvane_sizemap_attach_object(s, grid, mesh_destroy) == 0)
        quorvane_context_detach_object(source->head.context, grid);
    return s;
}

}  // extern "C"
