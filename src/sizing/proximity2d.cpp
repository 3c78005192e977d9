// Proximity-based 2D sizemap: fronts start from the triangle sides that are
// mesh edges and spread from triangle to triangle, each triangle vertex
// keeping the boundary segments nearest to it; where the fronts of two facing
// segments meet, the segments' endpoints record their distance to the facing
// segment. The size at a vertex is a ratio of that distance.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/containers/hash_containers.h"
#include "quorvane/context.h"
#include "quorvane/mesh.h"
#include "quorvane/sizemap_creator.h"
#include "quorvane_stubs.h"
#include "sizing/proximity2d_internal.h"

namespace {

constexpr int kMeshData = -2000;
constexpr int kMemory = -3000;

struct proximity_element {
    int32_t vertices[4];
    int32_t neighbour[4];  // per side 1..3, 0 for none
    int32_t flags;         // bits 0-3: number of sides; bits 4-6: side s is a source side
};

constexpr int32_t source_bit(int side) { return 1 << (3 + side); }

struct proximity_vertex_info {
    double distance;  // -1 until known
    double direction[3];
};

// Front nodes come from blocks; nodes taken out of a list go to the free list
// and are handed out again before a new block is made.
struct node_pool {
    struct block {
        block* next;
        int32_t used;
        proximity_front_node nodes[1024];
    };
    block* blocks = nullptr;
    proximity_front_node* free_list = nullptr;

    proximity_front_node* take() {
        if (free_list) {
            proximity_front_node* n = free_list;
            free_list = n->next;
            return n;
        }
        if (!blocks || blocks->used == 1024) {
            auto* b = static_cast<block*>(quorvane_malloc(sizeof(block)));
            if (!b) return nullptr;
            b->next = blocks;
            b->used = 0;
            blocks = b;
        }
        return &blocks->nodes[blocks->used++];
    }
    void give_back(proximity_front_node* n) {
        n->next = free_list;
        free_list = n;
    }
    ~node_pool() {
        while (blocks) {
            block* next = blocks->next;
            quorvane_free(blocks);
            blocks = next;
        }
    }
};

struct proximity_state {
    quorvane_mesh* mesh;
    double epsilon, cos_limit;
    int32_t vertex_count, triangle_count;
    proximity_element* elements = nullptr;        // 1..T
    proximity_vertex_info* vertices = nullptr;    // 1..nv
    proximity_front_node** heads = nullptr;       // 1..T
    int32_t* arrivals = nullptr;                  // 1..T
    node_pool pool;
    uint64_t offers_made = 0;
    uint64_t offers = 0;  // offers that changed something, over all passes
    int32_t passes = 0;
    ~proximity_state() {
        quorvane_free(elements);
        quorvane_free(vertices);
        quorvane_free(heads);
        quorvane_free(arrivals);
    }
};

bool same_segment(const proximity_front_node& n, const proximity_front_node& f) {
    return n.a == f.a && n.b == f.b;
}
bool either_orientation(const proximity_front_node& n, const proximity_front_node& f) {
    return same_segment(n, f) || (n.a == f.b && n.b == f.a);
}
bool share_vertex(const proximity_front_node& n, const proximity_front_node& f) {
    return n.a == f.a || n.a == f.b || n.b == f.a || n.b == f.b;
}

void take_segment(proximity_front_node& n, const proximity_front_node& f) {
    n.a = f.a;
    n.b = f.b;
    std::memcpy(n.A, f.A, sizeof n.A);
    std::memcpy(n.B, f.B, sizeof n.B);
    std::memcpy(n.axis, f.axis, sizeof n.axis);
    n.axis_length = f.axis_length;
}

// The segment's axis terms of segment_angle_cosine.
void set_axis(proximity_front_node& n, double epsilon) {
    for (int q = 0; q < 3; ++q) n.axis[q] = n.A[q] - n.B[q];
    const double l2 = n.axis[0] * n.axis[0] + n.axis[1] * n.axis[1] + n.axis[2] * n.axis[2];
    n.axis_length = std::sqrt(l2 > epsilon ? l2 : epsilon);
}

// segment_angle_cosine(n.A, n.B, f.A, f.B), the same operations in the same
// order, from the kept axis terms.
double cosine_of(const proximity_front_node& n, const proximity_front_node& f) {
    const double dot = n.axis[0] * f.axis[0] + n.axis[1] * f.axis[1] + n.axis[2] * f.axis[2];
    return dot / n.axis_length / f.axis_length;
}

// -1 when no node can be had.
int proximity_front_push(const proximity_front_node* front, proximity_front_node** out, int k,
                         double dist, int triangle, proximity_state& st) {
    proximity_front_node* n = st.pool.take();
    if (!n) return -1;
    take_segment(*n, *front);
    n->k = k;
    n->dist = dist;
    n->next = st.heads[triangle];
    st.heads[triangle] = n;
    *out = n;
    return 0;
}

void record_meeting(proximity_state& st, const double* point, const proximity_front_node& seg,
                    int32_t vertex, double sum) {
    double vec[3];
    const double d = point_segment_distance(point, seg.A, seg.B, vec, st.epsilon);
    proximity_vertex_info& info = st.vertices[vertex];
    if (d >= sum && (info.distance < 0.0 || d < info.distance)) {
        info.distance = d;
        std::memcpy(info.direction, vec, sizeof vec);
    }
}

// Offers front entry f to triangle u: the number of entries created or
// replaced there, or -1 when a node cannot be allocated.
int proximity_propagate_triangle(proximity_state& st, int u, const proximity_front_node& f) {
    const proximity_element& e = st.elements[u];
    double p[3][3];
    for (int k = 0; k < 3; ++k)
        if (quorvane_mesh_get_vertex_coordinates(st.mesh, e.vertices[k], p[k]) != 0) return 0;
    double d[3], vec[3], below[3], above[3];
    for (int k = 0; k < 3; ++k) {
        d[k] = point_segment_distance(p[k], f.A, f.B, vec, st.epsilon);
        below[k] = d[k] / 1.01;
        above[k] = d[k] * 1.01;
    }
    int status[3] = {0, 0, 0};
    proximity_front_node* found[3] = {nullptr, nullptr, nullptr};
    int changes = 0;
    proximity_front_node** link = &st.heads[u];
    while (proximity_front_node* n = *link) {
        const int k = n->k;
        const bool competes =
            same_segment(*n, f) || !share_vertex(*n, f) || cosine_of(*n, f) >= st.cos_limit;
        if (competes && below[k] > n->dist) {
            status[k] = -1;
        } else if (competes && n->dist > above[k]) {
            if (status[k] == 0) {
                take_segment(*n, f);
                n->dist = d[k];
                found[k] = n;
                status[k] = 1;
                ++changes;
            } else {
                *link = n->next;
                st.pool.give_back(n);
                continue;
            }
        } else if (either_orientation(*n, f)) {
            status[k] = -1;
        }
        link = &n->next;
    }
    for (int k = 0; k < 3; ++k)
        if (status[k] == 0) {
            if (proximity_front_push(&f, &found[k], k, d[k], u, st) != 0) return -1;
            ++changes;
        }
    if (changes > 0)
        for (proximity_front_node* n = st.heads[u]; n; n = n->next)
            for (int k = 0; k < 3; ++k) {
                const proximity_front_node* m = found[k];
                if (!m || m == n || same_segment(*m, *n) || status[k] == -1 || k == n->k ||
                    share_vertex(*m, *n) || cosine_of(*n, *m) >= st.cos_limit)
                    continue;
                const double sum = n->dist + m->dist;
                record_meeting(st, n->A, *m, n->a, sum);
                record_meeting(st, n->B, *m, n->b, sum);
                record_meeting(st, m->A, *n, m->a, sum);
                record_meeting(st, m->B, *n, m->b, sum);
            }
    return changes;
}

struct failure {
    quorvane_context* context;
    // Sends the message of a failing step (when it has one), then "Insufficient
    // memory" for a status of -5; always NULL.
    quorvane_sizemap* operator()(int status, int code, const char* text) const {
        if (text) quorvane_context_send_message(context, code, text);
        if (status == QUORVANE_STATUS_NO_MEMORY)
            quorvane_context_send_message(context, kMemory, "Insufficient memory");
        return nullptr;
    }
    quorvane_sizemap* memory() const {
        quorvane_context_send_message(context, kMemory, "Insufficient memory");
        return nullptr;
    }
};

template <class T>
T* allocate_zeroed(int64_t count) {
    return static_cast<T*>(quorvane_calloc(uint64_t(count), sizeof(T)));
}

void aniso_metric(const proximity_vertex_info& info, double h, double D, double epsilon, double m[6]) {
    double e1[3] = {info.direction[0], info.direction[1], info.direction[2]};
    const double n1 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
    if (n1 <= epsilon * epsilon) {
        e1[0] = 1.0, e1[1] = 0.0, e1[2] = 0.0;
        h = D;
    } else {
        const double l = std::sqrt(n1);
        for (double& c : e1) c /= l;
    }
    double e2[3] = {0.0, 0.0, 0.0};
    if (std::fabs(e1[0]) > epsilon) {
        e2[0] = -(e1[1] + e1[2]) / e1[0], e2[1] = 1.0, e2[2] = 1.0;
    } else if (std::fabs(e1[1]) > epsilon) {
        e2[0] = 1.0, e2[1] = -(e1[0] + e1[2]) / e1[1], e2[2] = 1.0;
    } else if (std::fabs(e1[2]) > epsilon) {
        e2[0] = 1.0, e2[1] = 1.0, e2[2] = -(e1[0] + e1[1]) / e1[2];
    }
    const double n2 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
    if (n2 <= epsilon * epsilon) {
        e2[0] = 0.0, e2[1] = 1.0, e2[2] = 0.0;
    } else {
        const double l = std::sqrt(n2);
        for (double& c : e2) c /= l;
    }
    const double e3[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]};
    const double a = 1.0 / (h * h), b = 1.0 / (D * D);
    const auto entry = [&](int i, int j) {
        return a * e1[i] * e1[j] + b * e2[i] * e2[j] + b * e3[i] * e3[j];
    };
    m[0] = entry(0, 0);
    m[1] = entry(0, 1);
    m[2] = entry(1, 1);
    m[3] = entry(0, 2);
    m[4] = entry(1, 2);
    m[5] = entry(2, 2);
}

bool is_source(const hash_map* sources, const int32_t pair[2]) {
    if (!sources) return false;
    const int32_t id = int_pair_hash_set_find(sources->keys, pair);
    return id && id <= sources->value_capacity && hash_map_values<int32_t>(sources)[id] != 0;
}

struct owned_multimap {
    hash_multimap* p = nullptr;
    ~owned_multimap() { hash_multimap_free(p); }
};
struct owned_map {
    hash_map* p = nullptr;
    ~owned_map() { hash_map_free(p); }
};

}  // namespace

double point_segment_distance(const double p[3], const double a[3], const double b[3],
                              double out[3], double epsilon) {
    double d[3], w[3];
    for (int q = 0; q < 3; ++q) {
        d[q] = b[q] - a[q];
        w[q] = b[q] - p[q];
    }
    const double l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (l2 > epsilon) {
        double t = (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / l2;
        if (t > 0.0) {
            if (t > 1.0) t = 1.0;
            for (int q = 0; q < 3; ++q) w[q] -= t * d[q];
        }
    }
    std::memcpy(out, w, sizeof w);
    return std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
}

double segment_angle_cosine(const double p0[3], const double p1[3], const double q0[3],
                            const double q1[3], double epsilon) {
    double u[3], w[3];
    for (int q = 0; q < 3; ++q) {
        u[q] = p0[q] - p1[q];
        w[q] = q0[q] - q1[q];
    }
    const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    const double ww = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    return (u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) / std::sqrt(uu > epsilon ? uu : epsilon) /
           std::sqrt(ww > epsilon ? ww : epsilon);
}

quorvane_sizemap* proximity2d_compute(quorvane_mesh* mesh, double ratio, double default_size,
                                      int aniso, double epsilon, double cos_limit,
                                      proximity_report* report) {
    quorvane_context* context = nullptr;
    if (!mesh || quorvane_mesh_get_context(mesh, &context) != 0 || !context) return nullptr;
    const failure fail{context};
    int32_t nv = 0, T = 0, Q = 0, E = 0;
    int status;
    int32_t* counts[4] = {&nv, &T, &Q, &E};
    quorvane_status (*const getters[4])(quorvane_mesh*, int*) = {
        quorvane_mesh_get_vertex_count, quorvane_mesh_get_triangle_count,
        quorvane_mesh_get_quadrangle_count, quorvane_mesh_get_edge_count};
    for (int i = 0; i < 4; ++i) {
        status = getters[i](mesh, counts[i]);
        // A negative count is no count at all.
        if (status != 0 || *counts[i] < 0) return fail(status, kMeshData, "Problem getting mesh data");
    }
    if (Q > 0) return fail(0, kMeshData, "Mesh contains quads");

    proximity_state st;
    st.mesh = mesh;
    st.epsilon = epsilon;
    st.cos_limit = cos_limit;
    st.vertex_count = nv;
    st.triangle_count = T;
    st.vertices = allocate_zeroed<proximity_vertex_info>(int64_t(nv) + 1);
    st.heads = allocate_zeroed<proximity_front_node*>(int64_t(T) + 1);
    st.arrivals = allocate_zeroed<int32_t>(int64_t(T) + 1);
    st.elements = allocate_zeroed<proximity_element>(int64_t(T) + 1);
    if (!st.vertices || !st.heads || !st.arrivals || !st.elements) return fail.memory();
    for (int32_t v = 1; v <= nv; ++v) st.vertices[v].distance = -1.0;

    // Container sizes from the triangle count, in 64 bits: they must fit an int.
    const int64_t twice = 2 * int64_t(T);
    const int64_t key_buckets = twice < 33 ? 11 : twice / 3;
    const int64_t key_capacity = key_buckets * 3 / 2;
    if (2 * key_capacity > INT32_MAX) return fail.memory();
    owned_multimap edges;
    edges.p = int_pair_to_int_pair_hash_multimap_new(int32_t(key_buckets), int32_t(key_capacity), 2, 2);
    if (!edges.p) return fail.memory();

    for (int32_t t = 1; t <= T; ++t) {
        proximity_element& e = st.elements[t];
        status = quorvane_mesh_get_triangle_vertices(mesh, t, e.vertices);
        if (status != 0) return fail(status, 0, nullptr);
        for (int k = 0; k < 3; ++k)
            if (e.vertices[k] < 1 || e.vertices[k] > nv)
                return fail(0, kMeshData, "Problem getting mesh data");
        e.flags = 3;
        for (int s = 1; s <= 3; ++s) {
            const int32_t pair[2] = {e.vertices[s % 3], e.vertices[(s + 1) % 3]};
            const int32_t value[2] = {t, s};
            if (!int_pair_to_int_pair_hash_multimap_insert(edges.p, pair, value)) return fail.memory();
        }
    }

    // Neighbours: the values of each key chained in visiting order, the last
    // back to the first.
    const hash_multimap* mm = edges.p;
    const auto* values = hash_multimap_values<int_pair_key>(mm);
    int64_t sources_needed = E;
    for (int32_t key = 1; key <= mm->keys->count; ++key) {
        int32_t first = 0, previous = 0, count = 0;
        for (int32_t b = 0; b < mm->buckets_per_key; ++b)
            for (int32_t id = mm->rows[int64_t(key - 1) * mm->buckets_per_key + b]; id;
                 id = mm->value_links[id]) {
                if (previous)
                    st.elements[values[previous].v[0]].neighbour[values[previous].v[1]] = values[id].v[0];
                else
                    first = id;
                previous = id;
                ++count;
            }
        if (count >= 2) st.elements[values[previous].v[0]].neighbour[values[previous].v[1]] = values[first].v[0];
        if (count != 2) ++sources_needed;
    }
    if (sources_needed > INT32_MAX) return fail.memory();

    owned_map sources;
    if (sources_needed > 0) {
        sources.p = int_pair_to_int_hash_map_new(int32_t(sources_needed), int32_t(sources_needed));
        if (!sources.p) return fail.memory();
        for (int32_t i = 1; i <= E; ++i) {
            int32_t pair[2];
            status = quorvane_mesh_get_edge_vertices(mesh, i, pair);
            if (status != 0) return fail(status, 0, nullptr);
            if (pair[0] < 1 || pair[0] > nv || pair[1] < 1 || pair[1] > nv)
                return fail(0, kMeshData, "Problem getting mesh data");
            const int32_t id = int_pair_hash_set_insert(sources.p->keys, pair);
            if (!id) return fail.memory();
            if (id > sources.p->value_capacity &&
                int_pair_to_int_hash_map_resize(sources.p, 0, sources.p->keys->capacity) != 0)
                return fail.memory();
            hash_map_values<int32_t>(sources.p)[id] = 1;
        }
    }

    // Seeds: one entry per source side, at the side's second vertex.
    for (int32_t t = 1; t <= T; ++t) {
        proximity_element& e = st.elements[t];
        for (int s = 1; s <= 3; ++s) {
            const int32_t pair[2] = {e.vertices[s % 3], e.vertices[(s + 1) % 3]};
            if (!is_source(sources.p, pair)) continue;
            e.flags |= source_bit(s);
            proximity_front_node seed{};
            seed.a = pair[0];
            seed.b = pair[1];
            status = quorvane_mesh_get_vertex_coordinates(mesh, seed.a, seed.A);
            if (status == 0) status = quorvane_mesh_get_vertex_coordinates(mesh, seed.b, seed.B);
            if (status != 0) return fail(status, kMeshData, "Problem getting mesh vertex coordinates");
            set_axis(seed, epsilon);
            proximity_front_node* pushed;
            if (proximity_front_push(&seed, &pushed, (s + 1) % 3, 0.0, t, st) != 0) return fail.memory();
            ++st.arrivals[t];
        }
    }

    const int32_t pass_limit = nv / 100 > 25 ? nv / 100 : 25;
    for (int32_t pass = 1; pass <= pass_limit; ++pass) {
        st.passes = pass;
        uint64_t changed = 0;
        for (int32_t t = 1; t <= T; ++t) {
            if (!st.heads[t] || st.arrivals[t] <= 0) continue;
            const proximity_element& e = st.elements[t];
            for (int s = 1; s <= 3; ++s) {
                const int32_t u = e.neighbour[s];
                // A triangle that is its own neighbour (repeated vertices)
                // would walk the list it changes.
                if (u == 0 || u == t || (e.flags & source_bit(s))) continue;
                for (const proximity_front_node* n = st.heads[t]; n; n = n->next) {
                    const proximity_front_node copy = *n;
                    const int r = proximity_propagate_triangle(st, u, copy);
                    ++st.offers_made;
                    if (r < 0) return fail.memory();
                    if (r > 0) {
                        ++st.arrivals[u];
                        ++changed;
                    }
                }
            }
            st.arrivals[t] = 0;
        }
        st.offers += changed;
        if (changed == 0) break;
    }
    if (report) {
        report->passes = st.passes;
        report->offers_made = st.offers_made;
        report->offers = st.offers;
        report->entries = 0;
        for (int32_t t = 1; t <= T; ++t)
            for (const proximity_front_node* n = st.heads[t]; n; n = n->next) ++report->entries;
    }

    quorvane_sizemap* sizemap = quorvane_sizemap_new_in_memory(mesh, aniso ? 8 : 4);
    if (!sizemap) return fail.memory();
    for (int32_t v = 1; v <= nv; ++v) {
        double h = ratio * st.vertices[v].distance;
        if (h < epsilon) h = default_size;
        if (aniso) {
            double m[6];
            aniso_metric(st.vertices[v], h, default_size, epsilon, m);
            status = quorvane_sizemap_aniso_mesh_vertex_set_metric(sizemap, v, m);
        } else {
            status = quorvane_sizemap_iso_mesh_vertex_set_size(sizemap, v, &h);
        }
        if (status != 0) {
            // A partly filled field would pass for a whole one.
            quorvane_sizemap_delete(sizemap);
            return fail(status, 0, nullptr);
        }
    }
    return sizemap;
}

extern "C" QUORVANE_API quorvane_sizemap* quorvane_proximity2D_compute_core(
    quorvane_mesh* mesh, double ratio, double default_size, int aniso, double epsilon,
    double cos_limit) {
    return proximity2d_compute(mesh, ratio, default_size, aniso, epsilon, cos_limit, nullptr);
}
