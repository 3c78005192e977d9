// The uv-domain check of a face: the domain's triangulation is built on the
// first check from the edges' support vertices, simplified per edge to a
// tolerance that shrinks only while the boundary cannot be recovered, and
// kept in the face for every later check.
#include "cad/uv_check.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "quorvane/cad_uv.h"

namespace {

// Tolerance factors of the simplifying passes (times the domain diagonal);
// the pass after the last keeps every support vertex.
constexpr double kPassFactors[] = {1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
constexpr int kPassCount = sizeof(kPassFactors) / sizeof(kPassFactors[0]) + 1;

struct support_view {
    int n = 0;
    double* t = nullptr;
    double* uv = nullptr;
    double* xyz = nullptr;
};

// The edge's support vertices as the edge hands them out; false when they
// cannot be read or lack a count of at least 1 or one of their arrays.
bool read_support(quorvane_cad_edge* edge, support_view* s) {
    *s = support_view{};
    if (!edge || quorvane_cad_edge_get_support_vertices(edge, &s->n, &s->t, &s->uv, &s->xyz) != 0)
        return false;
    return s->n >= 1 && s->t && s->uv && s->xyz;
}

struct uv_edge_polyline {
    quorvane_cad_edge* edge;
    int32_t n;      // support vertices
    int32_t m;      // kept points
    int32_t* kept;  // 1-based support-vertex numbers, increasing, first 1, last n
    int32_t* work;  // the next sweep's list
    int32_t* done;  // per support vertex: no point beyond the tolerance after it
};

void release_polylines(uv_edge_polyline* lines, int32_t count) {
    if (!lines) return;
    for (int32_t i = 0; i < count; ++i) {
        quorvane_free(lines[i].kept);
        quorvane_free(lines[i].work);
        quorvane_free(lines[i].done);
    }
    quorvane_free(lines);
}

// Simplifies one edge's polyline by farthest points; 0, -1 or -5.
quorvane_status simplify(uv_edge_polyline* line, quorvane_cad_edge* edge, double tol2) {
    support_view s;
    if (!read_support(edge, &s)) return -1;
    line->edge = edge;
    line->n = s.n;
    // An edge of one support vertex still lists both of its ends.
    const uint64_t capacity = s.n < 2 ? 2u : static_cast<uint64_t>(s.n);
    line->kept = static_cast<int32_t*>(quorvane_malloc(capacity * sizeof(int32_t)));
    line->work = static_cast<int32_t*>(quorvane_malloc(capacity * sizeof(int32_t)));
    line->done = static_cast<int32_t*>(quorvane_calloc(static_cast<uint64_t>(s.n), sizeof(int32_t)));
    if (!line->kept || !line->work || !line->done) return -5;
    line->kept[0] = 1;
    line->kept[1] = s.n;
    line->m = 2;
    for (bool inserted = true; inserted;) {
        inserted = false;
        int32_t w = 0;
        for (int32_t i = 0; i + 1 < line->m; ++i) {
            const int32_t k = line->kept[i];
            line->work[w++] = k;
            if (line->done[k - 1]) continue;
            int far = 0;
            if (uv_polyline_farthest_point(edge, k, line->kept[i + 1], tol2, &far) != 0) return -1;
            if (far) {
                line->work[w++] = far;
                inserted = true;
            } else {
                line->done[k - 1] = 1;
            }
        }
        line->work[w++] = line->kept[line->m - 1];
        int32_t* swap = line->kept;
        line->kept = line->work;
        line->work = swap;
        line->m = w;
    }
    return 0;
}

void release_face_triangulation(quorvane_cad_face* face) {
    uv_domain_triangulation_free(static_cast<uv_domain_triangulation*>(face->uv_domain));
    face->uv_domain = nullptr;
    face->uv_domain_free = nullptr;
}

void free_triangulation(void* T) {
    uv_domain_triangulation_free(static_cast<uv_domain_triangulation*>(T));
}

void clear_vertex_map(flat_int_to_int_hash_map* map) {
    std::memset(map->bucket_heads, 0, static_cast<uint64_t>(map->bucket_count) * sizeof(int32_t));
    map->count = 0;
}

struct pass_state {
    quorvane_cad_face* face;
    uv_domain_triangulation* T;
    flat_int_to_int_hash_map* ends;  // uv-extremity id -> vertex number
    int32_t next_vertex;
};

// The vertex of an edge end: found by its uv-extremity id, else a new vertex
// at support vertex i.
quorvane_status end_vertex(pass_state* st, int32_t id, const support_view& s, int32_t i,
                           int32_t* vertex) {
    if (flat_int_to_int_hash_map_find(st->ends, id, vertex)) return 0;
    *vertex = ++st->next_vertex;
    if (!flat_int_to_int_hash_map_insert(st->ends, id, *vertex)) return -5;
    return uvtri_set_vertex(st->T, *vertex, s.uv + 2 * int64_t{i - 1}, s.xyz + 3 * int64_t{i - 1},
                            1);
}

quorvane_status add_segment(pass_state* st, int32_t a, int32_t b, uint32_t flags) {
    // An edge collapsed onto one vertex bounds nothing.
    if (a == b) return 0;
    uvtri_boundary_edge entry{a, b, flags, {0, 0, 0}};
    return int_pair_entry24_hash_set_insert(st->T->boundary_edges, &entry) ? 0 : -5;
}

// Step 6 for one edge: its ends, its kept intermediate points, its segments.
quorvane_status add_edge(pass_state* st, const uv_edge_polyline& line, bool all_points) {
    support_view s;
    if (!read_support(line.edge, &s) || s.n != line.n) return -1;
    const uint32_t flags = (line.edge->property & 1u) ? kUvBoundaryNonSeparating : 0u;
    int32_t previous = 0;
    if (const quorvane_status status = end_vertex(st, line.edge->uv_extremities[0], s, 1, &previous))
        return status;
    const int32_t count = all_points ? s.n - 2 : line.m - 2;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = all_points ? i + 2 : line.kept[i + 1];
        const int32_t v = ++st->next_vertex;
        if (const quorvane_status status = uvtri_set_vertex(
                st->T, v, s.uv + 2 * int64_t{k - 1}, s.xyz + 3 * int64_t{k - 1}, 1))
            return status;
        if (const quorvane_status status = add_segment(st, previous, v, flags)) return status;
        previous = v;
    }
    int32_t last = 0;
    if (const quorvane_status status = end_vertex(st, line.edge->uv_extremities[1], s, s.n, &last))
        return status;
    return add_segment(st, previous, last, flags);
}

// One pass (steps 3 to 9); *recovered tells whether the triangulation
// stands. On a non-zero status or an unrecovered boundary the caller
// releases the face's triangulation.
quorvane_status run_pass(pass_state* st, const double lo[2], const double hi[2], double tol2,
                         bool all_points, bool* recovered) {
    *recovered = false;
    quorvane_cad_face* face = st->face;
    const int32_t ne = face->edges.count;
    auto* lines = static_cast<uv_edge_polyline*>(
        quorvane_calloc(static_cast<uint64_t>(ne), sizeof(uv_edge_polyline)));
    if (!lines) return -5;
    quorvane_status status = 0;
    int64_t total = 0;
    for (int32_t i = 0; i < ne && status == 0; ++i) {
        status = simplify(&lines[i], face->edges.items[i], tol2);
        total += lines[i].m;
    }
    if (status == 0 && total + 4 >= INT32_MAX) status = -5;
    if (status == 0) {
        uv_domain_triangulation* T = uv_domain_triangulation_new();
        if (!T) status = -5;
        face->uv_domain = T;
        face->uv_domain_free = T ? free_triangulation : nullptr;
        st->T = T;
    }
    if (status == 0) status = uvtri_reserve(st->T, total + 4, total);
    if (status == 0) {
        const int32_t size = total > 2 ? static_cast<int32_t>(total) : 2;
        st->T->boundary_edges = static_cast<hash_set*>(quorvane_calloc(1, sizeof(hash_set)));
        if (!st->T->boundary_edges || entry24_hash_set_resize(st->T->boundary_edges, size, size))
            status = -5;
    }
    if (status == 0) {
        if (!st->ends)
            st->ends = flat_int_to_int_hash_map_new(ne + 1, ne + 1);
        else
            clear_vertex_map(st->ends);
        if (!st->ends) status = -5;
    }
    if (status == 0) status = uvtri_init_bounding_triangulation(st->T, lo, hi);
    st->next_vertex = 4;
    for (int32_t i = 0; i < ne && status == 0; ++i) status = add_edge(st, lines[i], all_points);
    release_polylines(lines, ne);
    if (status == 0) status = uvtri_insert_vertices(st->T);
    if (status == 0 && st->T->failed_vertex_count > 0) status = -1;
    if (status == 0) status = uvtri_recover_boundary(st->T);
    if (status == 0 && st->T->unrecovered_edge_count == 0) {
        *recovered = true;
        status = uvtri_mark_regions(st->T);
        if (status == 0) status = uvtri_compact_triangles(st->T);
        if (status == 0) status = uvtri_prepare_queries(st->T);
        if (status == 0) status = uvtri_build_query_mesh(st->T);
    }
    return status;
}

}  // namespace

quorvane_status uv_polyline_farthest_point(quorvane_cad_edge* edge, int a, int b, double tol2,
                                           int* far) {
    *far = 0;
    support_view s;
    if (!read_support(edge, &s) || a < 1 || b > s.n || a > b) return -1;
    const double* A = s.uv + 2 * int64_t{a - 1};
    const double* B = s.uv + 2 * int64_t{b - 1};
    const double ex = B[0] - A[0], ey = B[1] - A[1];
    const double e2 = ex * ex + ey * ey;
    double best = -1;
    int best_vertex = 0;
    for (int i = a + 1; i < b; ++i) {
        const double* P = s.uv + 2 * int64_t{i - 1};
        const double wx = P[0] - A[0], wy = P[1] - A[1];
        const double we = wx * ex + wy * ey;
        double d2;
        if (we <= 0) {
            d2 = wx * wx + wy * wy;
        } else if (we >= e2 || e2 <= 0) {
            const double bx = P[0] - B[0], by = P[1] - B[1];
            d2 = bx * bx + by * by;
        } else {
            const double r = we / e2;
            const double dx = wx - r * ex, dy = wy - r * ey;
            d2 = dx * dx + dy * dy;
        }
        if (d2 > best) {
            best = d2;
            best_vertex = i;
        }
    }
    if (best_vertex && best > tol2) *far = best_vertex;
    return 0;
}

quorvane_status cad_face_uv_domain_build(quorvane_cad_face* face) {
    if (face->uv_domain) return 0;
    constexpr double inf = std::numeric_limits<double>::infinity();
    double lo[2] = {inf, inf}, hi[2] = {-inf, -inf};
    for (int32_t i = 0; i < face->edges.count; ++i) {
        quorvane_cad_edge* edge = face->edges.items[i];
        support_view s;
        if (!edge || quorvane_cad_edge_get_support_vertices(edge, &s.n, &s.t, &s.uv, &s.xyz) != 0)
            return -1;
        if (s.n < 1 || !s.t || !s.uv || !s.xyz) continue;
        for (int64_t k = 0; k < s.n; ++k)
            for (int c = 0; c < 2; ++c) {
                const double x = s.uv[2 * k + c];
                if (x < lo[c]) lo[c] = x;
                if (x > hi[c]) hi[c] = x;
            }
    }
    const double d2 = (hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]);
    // An infinite box (no readable edge, or infinite uv) cannot be normalised.
    if (d2 == 0 || !std::isfinite(d2)) return -1;
    const double d = std::sqrt(d2);
    pass_state st{face, nullptr, nullptr, 0};
    quorvane_status status = -1;
    for (int pass = 0; pass < kPassCount; ++pass) {
        const bool all_points = pass == kPassCount - 1;
        const double f = all_points ? kPassFactors[kPassCount - 2] : kPassFactors[pass];
        bool recovered = false;
        status = run_pass(&st, lo, hi, (f * d) * (f * d), all_points, &recovered);
        if (status == 0 && recovered) break;
        release_face_triangulation(face);
        if (status != 0) break;
        status = -1;
    }
    flat_int_to_int_hash_map_free(st.ends);
    if (status != 0) release_face_triangulation(face);
    return status;
}

quorvane_status cad_face_uv_domain_locate(uv_domain_triangulation* T, const double uv[2],
                                          int* inside) {
    *inside = 0;
    const double p[2] = {T->sx * uv[0] + T->ox, T->sy * uv[1] + T->oy};
    // The square's outer layer is exterior, so a point beyond the square is
    // outside; this also keeps huge coordinates out of the area products.
    if (!(p[0] >= 0 && p[0] <= 10000 && p[1] >= 0 && p[1] <= 10000)) return 0;
    if (T->query_triangles) {
        const int_vector* found = uvtri_query_locate(T, p);
        if (!found) return -5;
        for (int32_t i = 0; i < found->count; ++i)
            if (!T->query_exterior[found->data[i]]) *inside = 1;
        return 0;
    }
    const int_vector* found = uvtri_locate(T, p);
    if (!found) return -5;
    for (int32_t i = 0; i < found->count; ++i)
        if (!(T->triangles[found->data[i]].flags & kUvTriangleExterior)) *inside = 1;
    return 0;
}

QUORVANE_API quorvane_status quorvane_cad_face_check_uv(quorvane_cad_face* face,
                                                        const double uv[2], double extra,
                                                        int* inside) {
    (void)extra;
    if (!face || !uv || !inside || (face->flags & kFaceUvDomainFailed)) return -1;
    if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) return -1;
    if (!face->uv_domain) {
        if (face->edges.count == 0) {
            *inside = 0;
            return 0;
        }
        if (const quorvane_status status = cad_face_uv_domain_build(face)) {
            face->flags |= kFaceUvDomainFailed;
            return status;
        }
    }
    return cad_face_uv_domain_locate(static_cast<uv_domain_triangulation*>(face->uv_domain), uv,
                                     inside);
}
