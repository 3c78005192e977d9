// Proximity-based 2D sizemap: fronts start from the triangle sides that are
// mesh edges and spread from triangle to triangle, each triangle vertex
// keeping the boundary segments nearest to it; where the fronts of two facing
// segments meet, the segments' endpoints record their distance to the facing
// segment. The size at a vertex is a ratio of that distance.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

// A triangle's front list: its entries in one array, the head last, so that
// a push appends and a walk from the head runs down the array.
struct front_list {
    proximity_front_node* items;
    int32_t count;
    int32_t size_class;  // room for 4 << size_class entries; -1 without array
    // Per local vertex k, the largest distance of the entries at k (-infinity
    // without one; NaN distances are never clearly farther and count not):
    // when no entry is clearly farther than an offer, the offer can neither
    // replace nor take out an entry, so its walk may stop once every k is
    // blocked.
    double largest[3];
};

void summarise(front_list& l) {
    for (double& v : l.largest) v = -std::numeric_limits<double>::infinity();
    for (int32_t i = 0; i < l.count; ++i) {
        const proximity_front_node& n = l.items[i];
        if (n.dist > l.largest[n.k]) l.largest[n.k] = n.dist;
    }
}

constexpr int kClasses = 29;  // up to 2^30 entries in one list
constexpr int64_t class_room(int c) { return int64_t(4) << c; }

// List arrays come from chunks, by size class; an array given back (the list
// grew out of it) is handed out again before new chunk space is used.
struct entry_pool {
    struct chunk {
        chunk* next;
        int64_t used, room;  // in entries
        proximity_front_node* items() { return reinterpret_cast<proximity_front_node*>(this + 1); }
    };
    static_assert(sizeof(chunk) % alignof(proximity_front_node) == 0);
    static constexpr int64_t chunk_room = 8192;
    chunk* chunks = nullptr;
    // A free array holds the next free array of its class in its first bytes.
    proximity_front_node* free_arrays[kClasses] = {};

    proximity_front_node* take(int c) {
        if (proximity_front_node* a = free_arrays[c]) {
            std::memcpy(&free_arrays[c], a, sizeof(proximity_front_node*));
            return a;
        }
        const int64_t need = class_room(c);
        if (!chunks || chunks->room - chunks->used < need) {
            const int64_t room = need > chunk_room ? need : chunk_room;
            auto* k = static_cast<chunk*>(
                quorvane_malloc(sizeof(chunk) + uint64_t(room) * sizeof(proximity_front_node)));
            if (!k) return nullptr;
            k->next = chunks;
            k->used = 0;
            k->room = room;
            chunks = k;
        }
        proximity_front_node* a = chunks->items() + chunks->used;
        chunks->used += need;
        return a;
    }
    void give_back(proximity_front_node* a, int c) {
        std::memcpy(a, &free_arrays[c], sizeof(proximity_front_node*));
        free_arrays[c] = a;
    }
    ~entry_pool() {
        while (chunks) {
            chunk* next = chunks->next;
            quorvane_free(chunks);
            chunks = next;
        }
    }
};

struct proximity_state {
    quorvane_mesh* mesh;
    double epsilon, cos_limit;
    int32_t vertex_count, triangle_count;
    proximity_element* elements = nullptr;        // 1..T
    proximity_vertex_info* vertices = nullptr;    // 1..nv
    front_list* lists = nullptr;                  // 1..T
    int32_t* arrivals = nullptr;                  // 1..T
    proximity_segment* segments = nullptr;        // one per seed
    int32_t segment_count = 0;
    // Vertex coordinates read once for the passes; a vertex whose getter
    // failed makes every offer to its triangles change nothing.
    double (*coordinates)[3] = nullptr;           // 1..nv
    uint8_t* readable = nullptr;                  // 1..nv
    entry_pool pool;
    uint64_t offers_made = 0;
    uint64_t offers = 0;  // offers that changed something, over all passes
    int32_t passes = 0;
    ~proximity_state() {
        quorvane_free(elements);
        quorvane_free(vertices);
        quorvane_free(lists);
        quorvane_free(arrivals);
        quorvane_free(segments);
        quorvane_free(coordinates);
        quorvane_free(readable);
    }
};

// On segments and on entries, which carry their segment's vertex numbers.
template <class N, class F>
bool same_segment(const N& n, const F& f) {
    return n.a == f.a && n.b == f.b;
}
template <class N, class F>
bool either_orientation(const N& n, const F& f) {
    return same_segment(n, f) || (n.a == f.b && n.b == f.a);
}
template <class N, class F>
bool share_vertex(const N& n, const F& f) {
    return n.a == f.a || n.a == f.b || n.b == f.a || n.b == f.b;
}

// The segment's axis terms of segment_angle_cosine.
void set_axis(proximity_segment& n, double epsilon) {
    for (int q = 0; q < 3; ++q) n.axis[q] = n.A[q] - n.B[q];
    const double l2 = n.axis[0] * n.axis[0] + n.axis[1] * n.axis[1] + n.axis[2] * n.axis[2];
    n.axis_length = std::sqrt(l2 > epsilon ? l2 : epsilon);
}

// segment_angle_cosine(n.A, n.B, f.A, f.B), the same operations in the same
// order, from the kept axis terms.
double cosine_of(const proximity_segment& n, const proximity_segment& f) {
    const double dot = n.axis[0] * f.axis[0] + n.axis[1] * f.axis[1] + n.axis[2] * f.axis[2];
    return dot / n.axis_length / f.axis_length;
}

// Pushes an entry of the front's segment at the head of the triangle's list;
// writes its index there to *out. -1 when the list cannot grow.
int proximity_front_push(const proximity_front_node* front, int32_t* out, int k, double dist,
                         int triangle, proximity_state& st) {
    front_list& l = st.lists[triangle];
    if (l.size_class < 0 || l.count == class_room(l.size_class)) {
        const int c = l.size_class + 1;
        if (c >= kClasses) return -1;
        proximity_front_node* grown = st.pool.take(c);
        if (!grown) return -1;
        if (l.count) std::memcpy(grown, l.items, uint64_t(l.count) * sizeof *grown);
        if (l.size_class >= 0) st.pool.give_back(l.items, l.size_class);
        l.items = grown;
        l.size_class = c;
    }
    l.items[l.count] = {front->segment, k, dist, front->a, front->b};
    *out = l.count++;
    return 0;
}

void record_meeting(proximity_state& st, const double* point, const proximity_segment& seg,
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
// replaced there, or -1 when the list cannot grow.
int proximity_propagate_triangle(proximity_state& st, int u, const proximity_front_node& f) {
    const proximity_element& e = st.elements[u];
    for (int k = 0; k < 3; ++k)
        if (!st.readable[e.vertices[k]]) return 0;
    const proximity_segment* segments = st.segments;
    const proximity_segment& fs = segments[f.segment];
    double d[3], vec[3], below[3], above[3];
    for (int k = 0; k < 3; ++k) {
        d[k] = point_segment_distance(st.coordinates[e.vertices[k]], fs.A, fs.B, vec, st.epsilon);
        below[k] = d[k] / 1.01;
        above[k] = d[k] * 1.01;
    }
    front_list& l = st.lists[u];
    const bool none_farther =
        l.largest[0] <= above[0] && l.largest[1] <= above[1] && l.largest[2] <= above[2];
    if (none_farther) {
        // Without an entry clearly farther than f, the walk below changes
        // nothing exactly when every k holds an entry that blocks it; most
        // often that is an entry of f's own segment, found by vertex numbers
        // alone and in any order.
        unsigned blocked = 0;
        for (int32_t i = l.count - 1; i >= 0; --i) {
            const proximity_front_node& n = l.items[i];
            if (either_orientation(n, f)) {
                blocked |= 1u << n.k;
                if (blocked == 7u) return 0;
            }
        }
    }
    int status[3] = {0, 0, 0};
    int32_t found[3] = {-1, -1, -1};
    int changes = 0;
    // The walk from the head keeps the entries that stay at the top of the
    // array, in order; write is the slot below the last kept one.
    proximity_front_node* items = l.items;
    const int32_t count = l.count;
    int32_t write = count;
    for (int32_t read = count - 1; read >= 0; --read) {
        proximity_front_node n = items[read];
        const int k = n.k;
        const bool competes = same_segment(n, f) || !share_vertex(n, f) ||
                              cosine_of(segments[n.segment], fs) >= st.cos_limit;
        if (competes && below[k] > n.dist) {
            status[k] = -1;
            // Nothing has changed so far and nothing further down can.
            if (none_farther && status[0] == -1 && status[1] == -1 && status[2] == -1) return 0;
        } else if (competes && n.dist > above[k]) {
            if (status[k] == 0) {
                n.segment = f.segment;
                n.a = f.a;
                n.b = f.b;
                n.dist = d[k];
                found[k] = write - 1;
                status[k] = 1;
                ++changes;
            } else {
                continue;  // taken out of the list
            }
        } else if (either_orientation(n, f)) {
            status[k] = -1;
            if (none_farther && status[0] == -1 && status[1] == -1 && status[2] == -1) return 0;
        }
        items[--write] = n;
    }
    if (write > 0) {
        std::memmove(items, items + write, uint64_t(count - write) * sizeof *items);
        for (int32_t& i : found)
            if (i >= 0) i -= write;
    }
    l.count = count - write;
    for (int k = 0; k < 3; ++k)
        if (status[k] == 0) {
            if (proximity_front_push(&f, &found[k], k, d[k], u, st) != 0) return -1;
            ++changes;
        }
    if (changes > 0 || write > 0) summarise(l);
    if (changes > 0) {
        const proximity_front_node* list = l.items;
        for (int32_t i = l.count - 1; i >= 0; --i) {
            const proximity_front_node& n = list[i];
            const proximity_segment& ns = segments[n.segment];
            for (int k = 0; k < 3; ++k) {
                if (found[k] < 0 || found[k] == i) continue;
                const proximity_front_node& m = list[found[k]];
                const proximity_segment& ms = segments[m.segment];
                if (same_segment(ms, ns) || status[k] == -1 || k == n.k || share_vertex(ms, ns) ||
                    cosine_of(ns, ms) >= st.cos_limit)
                    continue;
                const double sum = n.dist + m.dist;
                record_meeting(st, ns.A, ms, ns.a, sum);
                record_meeting(st, ns.B, ms, ns.b, sum);
                record_meeting(st, ms.A, ns, ms.a, sum);
                record_meeting(st, ms.B, ns, ms.b, sum);
            }
        }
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
    st.lists = allocate_zeroed<front_list>(int64_t(T) + 1);
    st.arrivals = allocate_zeroed<int32_t>(int64_t(T) + 1);
    st.elements = allocate_zeroed<proximity_element>(int64_t(T) + 1);
    if (!st.vertices || !st.lists || !st.arrivals || !st.elements) return fail.memory();
    for (int32_t v = 1; v <= nv; ++v) st.vertices[v].distance = -1.0;
    for (int32_t t = 1; t <= T; ++t) st.lists[t].size_class = -1;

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

    // Seeds: one entry per source side, at the side's second vertex, each
    // with its own segment. The sides are marked first so that the segment
    // table is made once.
    int64_t seeds = 0;
    for (int32_t t = 1; t <= T; ++t) {
        proximity_element& e = st.elements[t];
        for (int s = 1; s <= 3; ++s) {
            const int32_t pair[2] = {e.vertices[s % 3], e.vertices[(s + 1) % 3]};
            if (!is_source(sources.p, pair)) continue;
            e.flags |= source_bit(s);
            ++seeds;
        }
    }
    // Segment indices are 32-bit.
    if (seeds > INT32_MAX) return fail.memory();
    if (seeds > 0) {
        st.segments = static_cast<proximity_segment*>(
            quorvane_malloc(uint64_t(seeds) * sizeof(proximity_segment)));
        if (!st.segments) return fail.memory();
    }
    for (int32_t t = 1; t <= T; ++t) {
        const proximity_element& e = st.elements[t];
        for (int s = 1; s <= 3; ++s) {
            if (!(e.flags & source_bit(s))) continue;
            proximity_segment& seg = st.segments[st.segment_count];
            seg.a = e.vertices[s % 3];
            seg.b = e.vertices[(s + 1) % 3];
            status = quorvane_mesh_get_vertex_coordinates(mesh, seg.a, seg.A);
            if (status == 0) status = quorvane_mesh_get_vertex_coordinates(mesh, seg.b, seg.B);
            if (status != 0) return fail(status, kMeshData, "Problem getting mesh vertex coordinates");
            set_axis(seg, epsilon);
            const proximity_front_node seed{st.segment_count++, 0, 0.0, seg.a, seg.b};
            int32_t pushed;
            if (proximity_front_push(&seed, &pushed, (s + 1) % 3, 0.0, t, st) != 0) return fail.memory();
            ++st.arrivals[t];
        }
    }
    for (int32_t t = 1; t <= T; ++t) summarise(st.lists[t]);
    if (seeds > 0) {
        st.coordinates = static_cast<double(*)[3]>(quorvane_malloc((uint64_t(nv) + 1) * sizeof(double[3])));
        st.readable = allocate_zeroed<uint8_t>(int64_t(nv) + 1);
        if (!st.coordinates || !st.readable) return fail.memory();
        for (int32_t v = 1; v <= nv; ++v)
            st.readable[v] = quorvane_mesh_get_vertex_coordinates(mesh, v, st.coordinates[v]) == 0;
    }

    const int32_t pass_limit = nv / 100 > 25 ? nv / 100 : 25;
    for (int32_t pass = 1; pass <= pass_limit; ++pass) {
        st.passes = pass;
        uint64_t changed = 0;
        for (int32_t t = 1; t <= T; ++t) {
            if (st.lists[t].count == 0 || st.arrivals[t] <= 0) continue;
            const proximity_element& e = st.elements[t];
            for (int s = 1; s <= 3; ++s) {
                const int32_t u = e.neighbour[s];
                // A triangle that is its own neighbour (repeated vertices)
                // would walk the list it changes.
                if (u == 0 || u == t || (e.flags & source_bit(s))) continue;
                // Offers go to u only, so t's list stays as it is meanwhile.
                const front_list& l = st.lists[t];
                for (int32_t i = l.count - 1; i >= 0; --i) {
                    const proximity_front_node copy = l.items[i];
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
        for (int32_t t = 1; t <= T; ++t) report->entries += uint64_t(st.lists[t].count);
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
