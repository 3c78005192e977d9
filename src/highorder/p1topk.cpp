/*
 * Loads a linear volume mesh, and optionally a second-order surface, into a record, then raises
 * the mesh to order k and curves it. The volume has to be loaded before the surface, whose corners
 * are checked against the volume's vertices; p1topk_run follows both. Whatever is loaded or built
 * hangs on the record at once, so a failing step simply returns and p1topk_free releases the
 * partial state. During a run the wanted node positions live in record->targets, apart from the
 * mesh coordinates, until they are copied over or the smoothing has worked with them. The worker
 * pool is stopped before p1topk_run returns, on success and on failure.
 */
#include "highorder/p1topk.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "highorder/ho_boundary_layer.h"
#include "highorder/ho_heap.h"
#include "highorder/ho_quality_table.h"
#include "highorder/ho_smoothing.h"
#include "highorder/parallel/parallel.h"
#include "highorder/session.h"
#include "highorder/surface.h"
#include "highorder/topology.h"
#include "quorvane/mesh.h"

namespace {

// Lines a worker takes at a time in p1topk_launch_runs: about four runs
// per worker, from 64 lines up to 1024 (a third of a millisecond of
// quality evaluations).
int64_t run_lines_for(int64_t count, int32_t workers) {
    // With 8 workers, 10000 lines give runs of 312; 1000 lines would give 31 and are raised to 64,
    // and 100000 would give 3125 and are cut to 1024. The worker count must be at least 1, as it
    // divides.
    const int64_t lines = count / (4 * int64_t{workers});
    return lines < 64 ? 64 : lines > 1024 ? 1024 : lines;
}

// Shared by all workers of one launch. It lives on the stack of p1topk_launch_runs, so it is valid
// only until that call returns.
struct run_job {
    p1topk_context* record;
    parallel_procedure procedure;
    int64_t count;
    int64_t run;  // lines per run
    // Starts at 1 because lines are numbered from 1; it is the only member that changes during the
    // launch.
    std::atomic<int64_t> next{1};
};

// Ignores the first two arguments it is launched with and draws its lines from the shared counter
// instead, so a worker that gets cheap lines comes back for more.
void take_runs(int, int, int thread, void* argument) {
    run_job& job = *static_cast<run_job*>(argument);
    for (;;) {
        // The atomic addition gives each worker a range of its own; relaxed order is enough
        // because the counter publishes no other data. With 150 lines and runs of 64 the ranges
        // are 1..64, 65..128 and 129..150, and the next draw, 193, ends the loop. Every worker
        // overshoots once, which the 64-bit counter absorbs even for a count near INT32_MAX.
        const int64_t first = job.next.fetch_add(job.run, std::memory_order_relaxed);
        if (first > job.count) return;
        const int64_t last = first + job.run - 1 < job.count ? first + job.run - 1 : job.count;
        job.procedure(static_cast<int>(first), static_cast<int>(last), thread, job.record);
    }
}

// The mesh getters of each element kind, in hoelem_element_type order.
struct kind_getters {
    // Both loaders and the banner rely on the return convention of these calls: anything but 0
    // from a getter ends the load.
    quorvane_status (*count)(quorvane_mesh*, int*);
    quorvane_status (*vertices)(quorvane_mesh*, int, int*);
    quorvane_status (*tag)(quorvane_mesh*, int, int*);
    const char* word;  // of the verbose summary
};

// The row position is the kind code, so the rows must stay in that order. Vertices have no vertex
// getter; loops that call it start at kind 1.
const kind_getters kGetters[HOELEM_KIND_COUNT] = {
    {quorvane_mesh_get_vertex_count, nullptr, quorvane_mesh_get_vertex_tag, "Vertices"},
    {quorvane_mesh_get_edge_count, quorvane_mesh_get_edge_vertices, quorvane_mesh_get_edge_tag,
     "Edges"},
    {quorvane_mesh_get_triangle_count, quorvane_mesh_get_triangle_vertices,
     quorvane_mesh_get_triangle_tag, "Triangles"},
    {quorvane_mesh_get_quadrangle_count, quorvane_mesh_get_quadrangle_vertices,
     quorvane_mesh_get_quadrangle_tag, "Quadrilaterals"},
    {quorvane_mesh_get_tetrahedron_count, quorvane_mesh_get_tetrahedron_vertices,
     quorvane_mesh_get_tetrahedron_tag, "Tetrahedra"},
    {quorvane_mesh_get_pyramid_count, quorvane_mesh_get_pyramid_vertices,
     quorvane_mesh_get_pyramid_tag, "Pyramids"},
    {quorvane_mesh_get_prism_count, quorvane_mesh_get_prism_vertices, quorvane_mesh_get_prism_tag,
     "Prisms"},
    {quorvane_mesh_get_hexahedron_count, quorvane_mesh_get_hexahedron_vertices,
     quorvane_mesh_get_hexahedron_tag, "Hexahedra"},
};

// Room for the longest list an extra-vertex getter may write (type code
// modulo 1000), whatever code it announces.
constexpr int kExtraBuffer = 1000;

void print_banner(const p1topk_context* record) {
    const hoelem_mesh* mesh = record->mesh;
    std::puts("");
    std::puts(p1topk_rule);
    std::puts(" Module P1toPk,  v1.44,  may 23 2022,  Arno TERVELIN / KV");
    std::puts(p1topk_rule);
    std::puts(" Converting the P1 volume mesh made of:");
    for (int kind = 0; kind < HOELEM_KIND_COUNT; ++kind) {
        // Kinds without elements are left out of the list.
        const long long n = mesh ? mesh->count_by_kind[kind] : 0;
        if (n != 0) std::printf(" %8lld %s\n", n, kGetters[kind].word);
    }
    std::puts(" Provided by the API call");
    std::puts(p1topk_rule);
    const p1topk_surface* surface = record->surface;
    if (surface) {
        const long long order = 2;  // the caller's surface is second order
        std::printf(" Conforming to input %lld-order surface mesh made of:\n", order);
        std::printf(" %8lld Vertices\n", static_cast<long long>(surface->vertex_count));
        if (surface->input_triangle_count > 0)
            std::printf(" %8lld P%lld Triangles\n",
                        static_cast<long long>(surface->input_triangle_count), order);
        if (surface->input_quadrangle_count > 0)
            std::printf(" %8lld Q%lld Quadrilaterals\n",
                        static_cast<long long>(surface->input_quadrangle_count), order);
        std::puts(" Provided by the API call");
    } else {
        std::puts("Deriving high-order mid-nodes from the P1 input surface.");
    }
    std::puts(p1topk_rule);
    std::printf(" Into an order %lld volume mesh\n", static_cast<long long>(record->order));
    std::puts(" To return to the API call");
    std::puts(p1topk_rule);
    std::puts("");
    std::fflush(stdout);
}

bool in_range(int value, int32_t count) { return value >= 1 && value <= count; }

}  // namespace

// Also called on a half-loaded surface: the structure is zero-filled when created, so arrays the
// load never reached are null here.
void p1topk_surface_free(p1topk_surface* surface) {
    if (!surface) return;
    ho_free(surface->vertices);
    ho_free(surface->triangles);
    ho_free(surface->quadrangles);
    ho_free(surface->input_triangles);
    ho_free(surface->input_quadrangles);
    ho_free(surface);
}

float p1topk_launch_runs(p1topk_context* record, int32_t item_type, int32_t count,
                         parallel_procedure procedure) {
    // The job is filled before the launch and only read afterwards, except for its counter.
    // Workers get the record itself as the argument of the procedure.
    run_job job;
    job.record = record;
    job.procedure = procedure;
    job.count = count;
    job.run = run_lines_for(count, p1topk_worker_count(record));
    return parallel_launch(record->pool, item_type, 0, take_runs, &job);
}

p1topk_context* p1topk_new() {
    auto* record = ho_alloc_zeroed<p1topk_context>(1);
    if (!record) return nullptr;
    // The cosine of 60 degrees.
    record->feature_angle_cosine = 0.5;
    // The smallest positive normal double, so the threshold is strictly positive yet below any
    // ordinary value.
    record->jacobian_threshold = 2.2250738585072014e-308;
    record->length_tolerance = 1e-6;
    record->curvature_deviation_threshold = 0.01;
    record->order = 2;
    record->verbose = 1;
    record->final_check = 1;
    record->curve_propagation_mode = 1;
    record->boundary_layer_steps = 20;
    record->quality_mode = 1;
    record->curve = 1;
    return record;
}

// Frees what the record owns at whatever stage the work stopped. The pool is not touched, as
// p1topk_run has already stopped it and cleared the pointer.
void p1topk_free(p1topk_context* record) {
    if (!record) return;
    hoelem_mesh_free(record->mesh);
    ho_free(record->targets);
    p1topk_surface_free(record->surface);
    p1topk_edge_table_free(&record->edge_table);
    ho_free(record->vertex_permutation);
    for (parallel_pair* permutation : record->element_permutations) ho_free(permutation);
    ho_free(record->ball_entries);
    ho_free(record->balls);
    ho_free(record->boundary_layer_pairs);
    ho_free(record->ownership_flags);
    ho_free(record->boundary_flags);
    ho_free(record->surface_node_map);
    ho_free(record->boundary_node_flags);
    ho_free(record->bl_step_flags);
    for (auto& set : record->quality)
        for (double* array : set) ho_free(array);
    ho_free(record);
}

int highorder_load_volume_mesh(quorvane_highorder_session* session, quorvane_mesh* mesh,
                               p1topk_context* record) {
    // A record takes one mesh only; loading a second would lose the first.
    if (!session || !mesh || !record || record->mesh) return -1;
    int counts[HOELEM_KIND_COUNT];
    bool any_element = false;
    for (int kind = 0; kind < HOELEM_KIND_COUNT; ++kind) {
        // Zeroed before the call so that the sign test never reads an unset value.
        counts[kind] = 0;
        if (kGetters[kind].count(mesh, &counts[kind]) != 0 || counts[kind] < 0) return -1;
        if (kind > 0 && counts[kind] > 0) any_element = true;
    }
    // Vertices alone are not enough: at least one element of some kind is required.
    if (counts[0] == 0 || !any_element) return -1;
    // The counts were checked to be non-negative, so the conversions to unsigned keep their
    // values.
    hoelem_mesh* ho = hoelem_mesh_new(
        static_cast<uint32_t>(counts[0]), static_cast<uint32_t>(counts[1]),
        static_cast<uint32_t>(counts[2]), static_cast<uint32_t>(counts[3]),
        static_cast<uint32_t>(counts[4]), static_cast<uint32_t>(counts[5]),
        static_cast<uint32_t>(counts[6]), static_cast<uint32_t>(counts[7]));
    if (!ho) return -1;
    record->mesh = ho;  // released with the record, also on the failures below
    const int32_t vertex_count = counts[0];
    for (int32_t i = 1; i <= vertex_count; ++i) {
        double* xyz = ho->coordinates + 3 * static_cast<int64_t>(i);
        if (quorvane_mesh_get_vertex_coordinates(mesh, i, xyz) != 0 ||
            quorvane_mesh_get_vertex_tag(mesh, i, &ho->node_refs[i]) != 0)
            return -1;
    }
    for (int kind = 1; kind < HOELEM_KIND_COUNT; ++kind) {
        const int32_t vertices = hoelem_vertex_count(kind);
        for (int32_t e = 1; e <= counts[kind]; ++e) {
            // The getter writes straight into the element's slot. With 4 vertices per tetrahedron,
            // element 3 fills entries 12..15; entries 0..3 stay unused.
            int32_t* list = ho->vertices_by_kind[kind] + static_cast<int64_t>(vertices) * e;
            if (kGetters[kind].vertices(mesh, e, list) != 0 ||
                kGetters[kind].tag(mesh, e, &ho->refs_by_kind[kind][e]) != 0)
                return -1;
            // Vertex numbers index the coordinates: refuse any outside the mesh.
            for (int32_t v = 0; v < vertices; ++v)
                if (!in_range(list[v], vertex_count)) return -1;
        }
    }
    // Boundary-layer mode is switched on by the session having a table, even if every entry is
    // then skipped below.
    if (session->boundary_layer_vertex_count > 0 && session->boundary_layer_table) {
        record->boundary_layer_mode = 1;
        record->boundary_layer_pairs =
            ho_alloc_zeroed<int32_t[2]>(static_cast<int64_t>(vertex_count) + 1);
        if (!record->boundary_layer_pairs) return -1;
        for (int32_t i = 1; i <= session->boundary_layer_vertex_count; ++i) {
            const int32_t* entry = session->boundary_layer_table[i];
            // Unlike a bad element, an entry naming a vertex outside the mesh is passed over and
            // the load goes on.
            if (!in_range(entry[0], vertex_count) || !in_range(entry[1], vertex_count)) continue;
            // Indexed by the entry's first vertex: slot 0 takes the second vertex and slot 1 the
            // third value. Vertex numbers start at 1, so a 0 in slot 0 means the vertex has no
            // entry; if a vertex is listed twice, the later entry wins.
            record->boundary_layer_pairs[entry[0]][0] = entry[1];
            record->boundary_layer_pairs[entry[0]][1] = entry[2];
        }
    }
    return 0;
}

int highorder_load_surface_mesh(quorvane_highorder_session* session, quorvane_mesh* mesh,
                                p1topk_context* record) {
    // The volume mesh must already be loaded, since its vertex count bounds the corners, and a
    // record accepts only one surface.
    if (!session || !mesh || !record || !record->mesh || record->surface) return -1;
    int vertices = 0, triangles = 0, quadrangles = 0;
    if (quorvane_mesh_get_vertex_count(mesh, &vertices) != 0 ||
        quorvane_mesh_get_triangle_count(mesh, &triangles) != 0 ||
        quorvane_mesh_get_quadrangle_count(mesh, &quadrangles) != 0)
        return -1;
    if (vertices < 0 || triangles < 0 || quadrangles < 0) return -1;
    // Only a completely empty mesh is refused; one with vertices but no faces is accepted and
    // leaves both face counts at 0.
    if (vertices == 0 && triangles == 0 && quadrangles == 0) return -1;
    auto* surface = ho_alloc_zeroed<p1topk_surface>(1);
    if (!surface) return -1;
    record->surface = surface;  // released with the record
    surface->vertex_count = vertices;
    surface->vertices = ho_alloc_zeroed<p1topk_surface_vertex>(static_cast<int64_t>(vertices) + 1);
    if (!surface->vertices) return -1;
    for (int i = 1; i <= vertices; ++i) {
        if (quorvane_mesh_get_vertex_coordinates(mesh, i, surface->vertices[i].xyz) != 0 ||
            quorvane_mesh_get_vertex_tag(mesh, i, &surface->vertices[i].tag) != 0)
            return -1;
    }
    const int32_t volume_vertices = record->mesh->count_by_kind[0];
    int extra[kExtraBuffer];
    // Reads the faces of one kind: corners are volume vertices, the extra
    // vertices (edge nodes, quadrangle centre) surface vertices.
    auto load_faces = [&](int count, int corners, int code, int32_t* rows, int stride,
                          quorvane_status (*get_vertices)(quorvane_mesh*, int, int*),
                          quorvane_status (*get_extra)(quorvane_mesh*, int, int*, int*),
                          quorvane_status (*get_tag)(quorvane_mesh*, int, int*)) {
        for (int f = 1; f <= count; ++f) {
            // A row holds the corners, then the extra vertices, then the tag in its last entry: 3
            // + 3 + 1 = 7 for a triangle, 4 + 5 + 1 = 10 for a quadrangle.
            int32_t* row = rows + static_cast<int64_t>(stride) * f;
            int type_code = 0;
            if (get_vertices(mesh, f, row) != 0 || get_extra(mesh, f, &type_code, extra) != 0 ||
                type_code != code || get_tag(mesh, f, &row[stride - 1]) != 0)
                return false;
            // Corners and extras are checked against different counts because they number
            // different meshes. With 100 volume vertices and 400 surface vertices, 250 is a valid
            // extra but not a valid corner.
            for (int c = 0; c < corners; ++c)
                if (!in_range(row[c], volume_vertices)) return false;
            // The last three digits of the code are the number of extras: 2003 gives 3 and 3005
            // gives 5. The code was compared with the expected one above, so the row cannot
            // overflow.
            const int extras = code % 1000;
            for (int x = 0; x < extras; ++x) {
                if (!in_range(extra[x], vertices)) return false;
                row[corners + x] = extra[x];
            }
        }
        return true;
    };
    if (triangles > 0) {
        surface->triangle_count = surface->input_triangle_count = triangles;
        // One row more than the number of faces, as row 0 is unused.
        surface->input_triangles = ho_alloc_zeroed<int32_t[7]>(static_cast<int64_t>(triangles) + 1);
        if (!surface->input_triangles ||
            !load_faces(triangles, 3, 2003, &surface->input_triangles[0][0], 7,
                        quorvane_mesh_get_triangle_vertices,
                        quorvane_mesh_get_triangle_extra_vertices, quorvane_mesh_get_triangle_tag))
            return -1;
    }
    if (quadrangles > 0) {
        surface->quadrangle_count = surface->input_quadrangle_count = quadrangles;
        surface->input_quadrangles =
            ho_alloc_zeroed<int32_t[10]>(static_cast<int64_t>(quadrangles) + 1);
        if (!surface->input_quadrangles ||
            !load_faces(quadrangles, 4, 3005, &surface->input_quadrangles[0][0], 10,
                        quorvane_mesh_get_quadrangle_vertices,
                        quorvane_mesh_get_quadrangle_extra_vertices,
                        quorvane_mesh_get_quadrangle_tag))
            return -1;
    }
    return 0;
}

namespace {

// Passes the result through so it can wrap a return. Clearing the pointer makes a second call
// harmless, which p1topk_run needs: a successful curved_run has already stopped the pool.
int32_t stop_pool(p1topk_context* record, int32_t result) {
    if (record->pool) parallel_stop(record->pool);
    record->pool = nullptr;
    return result;
}

// Adds the time since the last mark to a phase of the record.
struct phase_clock {
    // Each mark charges the time since the previous one, so marks must follow the steps in order
    // and a phase marked twice would add up. A step that fails returns before its mark, and its
    // time is not recorded.
    p1topk_context* record;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    void mark(p1topk_phase phase) {
        const auto now = std::chrono::steady_clock::now();
        record->phase_seconds[phase] += std::chrono::duration<double>(now - last).count();
        last = now;
    }
};

// Steps 3 to 13 of a curving run; the caller stops the pool.
int32_t curved_run(p1topk_context* record) {
    for (double& seconds : record->phase_seconds) seconds = 0;
    phase_clock clock{record};
    hoelem_mesh* mesh = record->mesh;
    p1topk_surface* input = record->surface;
    // Checked first, before the mesh is changed in any way, so a mismatch leaves the loaded data
    // as it was.
    if (input && p1topk_check_surface_numbering(record, mesh, input) < 1)
        return P1TOPK_SURFACE_MISMATCH;
    // A negative count asks for no pool: the work is serial.
    if (record->threads < 0) record->threads = 1;
    bool renumbered = false;
    if (record->threads != 1) {
        if (p1topk_init_threads(record) < 1) return P1TOPK_THREADS_FAILED;
        // Tested again after the start-up, because a count of 0 also gets here and
        // p1topk_init_threads has the record in hand. Only a run with several workers pays for the
        // renumbering, and the flag remembers that it must be undone.
        if (record->threads > 1) {
            if (p1topk_hilbert_renumber(record, mesh, input) < 1) return P1TOPK_STEP_FAILED;
            renumbered = true;
        }
    }
    clock.mark(P1TOPK_PHASE_THREADS);
    // Raises node_count and may grow the coordinates, so the node count and the targets below can
    // only be taken afterwards.
    if (hoelem_create_nodes(mesh, record->order) != 0) return P1TOPK_NODES_FAILED;
    const int64_t nodes = mesh->node_count;
    // Entry 0 is unused here too: 10 nodes take 33 doubles.
    record->targets = ho_alloc<double>(3 * (nodes + 1));
    if (!record->targets) return P1TOPK_STEP_FAILED;
    // Targets start at the straight positions, so a node that no surface step moves keeps its
    // place.
    std::memcpy(record->targets, mesh->coordinates, sizeof(double) * 3 * (size_t(nodes) + 1));
    clock.mark(P1TOPK_PHASE_NODES);
    if (p1topk_build_edge_table(mesh, &record->edge_table) < 1) return P1TOPK_STEP_FAILED;
    clock.mark(P1TOPK_PHASE_EDGE_TABLE);
    if (input) {
        if (p1topk_conform_to_surface(record, input, mesh, record->targets) < 1)
            return P1TOPK_STEP_FAILED;
    } else {
        // The extracted surface goes to the record, which frees it, while input stays null; the
        // last step uses that to tell a caller's surface from a derived one.
        record->surface = p1topk_extract_surface(mesh);
        if (!record->surface || p1topk_prepare_surface(record, record->surface) < 1)
            return P1TOPK_STEP_FAILED;
        p1topk_curve_from_surface(record, record->surface, mesh, record->targets);
    }
    clock.mark(P1TOPK_PHASE_SURFACE);
    // In this mode the targets become the final positions directly, with no classification,
    // quality measure, smoothing or curvature report.
    if (record->curve_propagation_mode == -1) {
        std::memcpy(mesh->coordinates, record->targets, sizeof(double) * 3 * (size_t(nodes) + 1));
    } else {
        if (p1topk_mark_surface_nodes(record, mesh) < 1 || p1topk_build_vertex_balls(record, mesh) < 1 ||
            p1topk_classify_nodes(record, mesh) < 1)
            return P1TOPK_STEP_FAILED;
        // Declared once ownership is known: an element also waits for the
        // elements around the edges and faces whose nodes it moves.
        if (record->threads > 1 && p1topk_declare_dependencies(record, mesh) < 1)
            return P1TOPK_STEP_FAILED;
        clock.mark(P1TOPK_PHASE_CLASSIFICATION);
        int64_t tetrahedra = mesh->count_by_kind[HOELEM_TETRAHEDRON];
        // More than 80 percent tetrahedra turn the final check off: 81 of 100 gives 810 > 800,
        // while exactly 80 keeps it. Without volume elements 0 > 0 is false and the setting
        // stands.
        if (tetrahedra * 10 > static_cast<int64_t>(mesh->volume_count) * 8) record->final_check = 0;
        if (record->boundary_layer_mode &&
            p1topk_bl_place_midnodes(record, mesh, record->targets) < 1)
            return P1TOPK_STEP_FAILED;
        record->quality_set = 0;
        if (p1topk_compute_quality(record, mesh) < 1) return P1TOPK_STEP_FAILED;
        if (record->verbose) {
            std::puts(p1topk_rule);
            std::puts(" Initial Quality statistics before the mid-nodes smoothing");
            p1topk_print_quality_histogram(record, mesh);
            std::puts("");
        }
        clock.mark(P1TOPK_PHASE_QUALITY);
        // Boundary-layer mode replaces the ordinary smoothing rather than adding to it.
        if ((record->boundary_layer_mode ? p1topk_bl_relax(record, mesh)
                                         : p1topk_smooth_midnodes(record, mesh)) < 1)
            return P1TOPK_STEP_FAILED;
        clock.mark(P1TOPK_PHASE_SMOOTHING);
        if (record->verbose) {
            std::puts(p1topk_rule);
            std::puts(" Optimized Quality statistics");
            // The smoothing has moved nodes since the first measure, so the histogram needs fresh
            // values; a quiet run skips this cost.
            if (p1topk_compute_quality(record, mesh) < 1) return P1TOPK_STEP_FAILED;
            p1topk_print_quality_histogram(record, mesh);
            std::puts("");
        }
        if (p1topk_curvature_report(record, mesh, record->targets) < 1) return P1TOPK_STEP_FAILED;
    }
    // Comes after all steps that work with the renumbered mesh, so the result goes back in the
    // numbering it was loaded with.
    if (renumbered && p1topk_undo_hilbert_renumber(record, mesh) < 1) return P1TOPK_STEP_FAILED;
    stop_pool(record, P1TOPK_OK);
    // Applies only to a caller's surface that has faces; a derived surface or one with vertices
    // alone skips it. The pool is already stopped, so this step runs without workers.
    if (input && (input->input_triangle_count > 0 || input->input_quadrangle_count > 0) &&
        p1topk_restore_surface_numbering(mesh, record->surface_node_map) < 1)
        return P1TOPK_STEP_FAILED;
    clock.mark(P1TOPK_PHASE_FINISH);
    return P1TOPK_OK;
}

}  // namespace

int32_t p1topk_run(p1topk_context* record) {
    if (!record || !record->mesh) return P1TOPK_STEP_FAILED;
    if (record->verbose) print_banner(record);
    // Without curving, the order-k nodes are just placed on the straight elements; no pool is
    // started and a loaded surface is ignored.
    if (record->curve == 0)
        return hoelem_create_nodes(record->mesh, record->order) == 0 ? P1TOPK_OK : P1TOPK_NODES_FAILED;
    // Wrapping the call here covers all early returns of curved_run, which can therefore leave at
    // any step without stopping the workers.
    return stop_pool(record, curved_run(record));
}
