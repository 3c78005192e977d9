// The sizemap creator: constraints kept in order of addition, and the point
// sizemap generated from them, which finds the shapes near a point through a
// box grid over their boxes grown by the gradation margin.
#include <cmath>
#include <cstring>
#include <limits>

#include "files/point_bucket_grid.h"
#include "mesh/geometry_kernels.h"
#include "quorvane/context.h"
#include "quorvane_stubs.h"
#include "sizing/sizemap_creator_internal.h"

namespace {

// The node owns its constraint: sizemap_creator_destroy frees both.
struct constraint_node {
    constraint_node* next;
    constraint_node* prev;
    sizemap_constraint* constraint;
};

// Order of addition matters, because sizemap_creator_build_data walks from head to tail and a
// later default or gradation replaces an earlier one.
struct constraint_list {
    constraint_node* head;
    constraint_node* tail;
    int32_t count;
};

// Serves as the unbounded margin and as the starting value of the minimum searches.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Also rejects a null pointer, which is the only null test the add functions make on their
// coordinate arguments.
bool finite_point(const double* p) {
    return p && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// A size, gradation or radius the field can use: finite and not negative.
bool usable(double value) { return std::isfinite(value) && value >= 0.0; }

}  // namespace

// The context is borrowed and the constraints are owned. Type 1 generates a size sizemap and type
// 2 a metric one. The box is both the extent of the grid and the box recorded with the two default
// constraints.
struct quorvane_sizemap_creator {
    quorvane_context* context;
    int32_t type;
    constraint_list* constraints;
    double box_min[3];
    double box_max[3];
};

namespace {

// On failure the list is unchanged and the constraint still belongs to the caller, which
// add_constraint relies on to free it.
constraint_node* constraint_list_append(constraint_list* list, sizemap_constraint* constraint) {
    auto* node = static_cast<constraint_node*>(quorvane_calloc(1, sizeof(constraint_node)));
    if (!node) return nullptr;
    node->constraint = constraint;
    node->prev = list->tail;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    ++list->count;
    return node;
}

void sizemap_creator_destroy(void* object) {
    auto* creator = static_cast<quorvane_sizemap_creator*>(object);
    if (!creator) return;
    // The list is missing when quorvane_sizemap_creator_new could not allocate it.
    if (creator->constraints) {
        for (constraint_node* n = creator->constraints->head; n;) {
            // Read before the node is freed.
            constraint_node* next = n->next;
            quorvane_free(n->constraint);
            quorvane_free(n);
            n = next;
        }
        quorvane_free(creator->constraints);
    }
    quorvane_free(creator);
}

// Fills a new constraint through fill(constraint) and appends it; 0 or -5.
template <class Fill>
quorvane_status add_constraint(quorvane_sizemap_creator* creator, int32_t kind, double size,
                               Fill&& fill) {
    // Zeroed memory, so parameters that fill does not write are 0 rather than indeterminate.
    auto* c = static_cast<sizemap_constraint*>(quorvane_calloc(1, sizeof(sizemap_constraint)));
    if (!c) return QUORVANE_STATUS_NO_MEMORY;
    c->kind = kind;
    c->size = size;
    fill(*c);
    if (!constraint_list_append(creator->constraints, c)) {
        quorvane_free(c);
        return QUORVANE_STATUS_NO_MEMORY;
    }
    return 0;
}

// The two default constraints apply everywhere, so they carry the creator's whole box.
void creator_box(const quorvane_sizemap_creator* creator, sizemap_constraint& c) {
    std::memcpy(c.box_min, creator->box_min, sizeof c.box_min);
    std::memcpy(c.box_max, creator->box_max, sizeof c.box_max);
}

// Needs at least one point, since the first one starts both bounds. A sphere centred at 5 with
// radius 2 gets 3 to 7 on that axis.
void box_of_points(sizemap_constraint& c, const double* const* points, int n, double grow) {
    for (int q = 0; q < 3; ++q) {
        double lo = points[0][q], hi = points[0][q];
        for (int i = 1; i < n; ++i) {
            if (points[i][q] < lo) lo = points[i][q];
            if (points[i][q] > hi) hi = points[i][q];
        }
        c.box_min[q] = lo - grow;
        c.box_max[q] = hi + grow;
    }
}

// The margin beyond which shape i's graded size exceeds the default size.
// A gradation of exactly 1 never grows a size, so a shape below the default
// wins everywhere: its margin is unbounded.
double grading_margin(const sizemap_creator_data* d, const sizemap_constraint* s) {
    // No growth is needed without a gradation, or when the shape's size is not below the default,
    // because grading can then never bring the result under the default.
    if (!(d->gradation > 0.0) || !(d->default_size > s->size)) return 0.0;
    // Solves size + distance * log_gradation = default_size for the distance. With default 10,
    // size 1 and log_gradation 0.5 the margin is 18, since 1 + 18 * 0.5 = 10. Farther away the
    // shape cannot lower the size, so the grid need not return it.
    if (d->log_gradation > 0.0) return (d->default_size - s->size) / d->log_gradation;
    if (d->log_gradation == 0.0) return infinity;
    return 0.0;
}

// Called by the grid and by the insertion loop in sizemap_creator_build_data, so both see the same
// box. Items are numbered from 1, hence the shift.
void grown_box(void* user, uint32_t item, double lo[3], double hi[3]) {
    const auto* d = static_cast<const sizemap_creator_data*>(user);
    const sizemap_constraint* s = d->shapes[item - 1];
    const double m = grading_margin(d, s);
    for (int q = 0; q < 3; ++q) {
        lo[q] = s->box_min[q] - m;
        hi[q] = s->box_max[q] + m;
    }
}

// The field at x. The flattened grid needs no memory to be queried, so this
// never fails.
double evaluate(const double* x, const sizemap_creator_data* d) {
    const bool graded = d->gradation > 0.0;
    // The two modes start differently. With a gradation the default is an upper limit: default 1
    // and a containing shape of size 5 give 1. Without one, a containing shape replaces the
    // default even when larger, and the same input gives 5.
    double h = graded ? d->default_size : infinity;
    bool covered = graded;
    // The query is a small box around x rather than a bare point, so rounding at a box face does
    // not lose a shape. For a creator box with diagonal 100 it reaches 0.03 to each side.
    const double t = d->tolerance;
    const double qmin[3] = {x[0] - t, x[1] - t, x[2] - t};
    const double qmax[3] = {x[0] + t, x[1] + t, x[2] + t};
    const double log_gradation = d->log_gradation;
    // Only a minimum is kept, so neither the order of the items nor meeting a shape twice changes
    // the result.
    boxgrid_query_runs(d->grid, qmin, qmax, [&](const uint32_t* items, uint32_t count) {
        for (uint32_t n = 0; n < count; ++n) {
            const uint32_t i = items[n] - 1;
            const sizemap_eval_shape& s = d->eval_shapes[i];
            // A shape of size 0 asks for nothing, so it covers nothing either.
            if (!(s.size > 0.0)) continue;
            double distance = 0.0;
            bool inside;
            if (s.kind == sizemap_constraint_kind_sphere) {
                // sizemap_constraint_distance's sphere, the same operations.
                const double d2 = quorvane::geom_detail::squared_distance(x, s.centre);
                inside = d2 <= s.radius_squared;
                // Without a gradation the distance is never used, so the square root is skipped.
                if (!inside && graded) {
                    distance = std::sqrt(d2) - s.radius;
                    // Just outside the sphere, rounding can make the root no larger than the
                    // radius.
                    if (!(distance > 0.0)) distance = 0.0;
                }
            } else {
                // The distance is asked for only when grading, and is read only when the point
                // lies outside the shape.
                inside = sizemap_constraint_distance(d->shapes[i], x, graded ? &distance : nullptr);
            }
            if (inside) {
                covered = true;
                if (s.size <= h) h = s.size;
            } else if (graded) {
                // The size grows linearly with distance: size 1, distance 4 and log_gradation 0.25
                // give 2. A gradation of 1 has logarithm 0 and keeps the shape's own size at any
                // distance.
                const double v = s.size + distance * log_gradation;
                if (v <= h) h = v;
            }
        }
    });
    // Without a gradation, a point in no shape of positive size gets the default, which is 0 if no
    // default constraint was added.
    return covered ? h : d->default_size;
}

// Drops the position along the segment, which the callers here do not need.
double squared_segment(const double* x, const double* a, const double* b) {
    double t;
    return point_segment_distance_squared(x, a, b, &t);
}

}  // namespace

// Returns a squared distance in spite of its name; the hexahedron case takes the root at the end.
// The triangle and the point are projected on the triangle's plane, three side tests pick a
// segment, and a point over the interior is measured to the plane.
double point_triangle_distance(const double xyz[3], const double q1[3], const double q2[3],
                               const double q3[3]) {
    using namespace quorvane::geom_detail;
    double n[3];
    geom_triangle_unit_normal(q1, q2, q3, n);
    double u[3], v[3];
    // A normal along z would make r below zero and divide by it, so the x and y axes serve as the
    // basis. An all-zero normal leaves no plane to project on.
    if (n[0] == 0.0 && n[1] == 0.0) {
        if (n[2] == 0.0) return squared_segment(xyz, q1, q2);
        u[0] = 1.0, u[1] = 0.0, u[2] = 0.0;
        v[0] = 0.0, v[1] = 1.0, v[2] = 0.0;
    } else {
        // u is horizontal and at right angles to n, and v is at right angles to both. For n =
        // (0.6, 0, 0.8), r is 0.6, u is (0, 1, 0) and v is (0.8, 0, -0.6) after scaling.
        const double r = std::sqrt(n[0] * n[0] + n[1] * n[1]);
        u[0] = -n[1] / r, u[1] = n[0] / r, u[2] = 0.0;
        v[0] = n[0] * n[2], v[1] = n[1] * n[2], v[2] = -(n[0] * n[0] + n[1] * n[1]);
        const double lv = std::sqrt(dot(v, v));
        for (double& c : v) c /= lv;
    }
    const double p1[2] = {dot(q1, u), dot(q1, v)}, p2[2] = {dot(q2, u), dot(q2, v)},
                 p3[2] = {dot(q3, u), dot(q3, v)}, px[2] = {dot(xyz, u), dot(xyz, v)};
    // Twice the signed area of p, q, r, so its sign tells on which side of the line p-q the point
    // r lies.
    const auto orient = [](const double* p, const double* q, const double* r) {
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
    };
    const double D = orient(p1, p2, p3);
    if (D == 0.0) return squared_segment(xyz, q1, q2);
    // Gives the side tests the same meaning for both windings, so the order of the vertices does
    // not decide what counts as outside.
    const double s = D > 0.0 ? 1.0 : -1.0;
    // Not the Euclidean distance: the first side that x lies outside of
    // decides which segment is measured, even when another side is nearer
    // (triangle (0,0,0) (1,0.2,0) (2,0,0), x = (1.3,1,0): 0.73, not 0.7112).
    if (s * orient(p1, p2, px) <= 0.0) return squared_segment(xyz, q1, q2);
    if (s * orient(p2, p3, px) <= 0.0) return squared_segment(xyz, q2, q3);
    if (s * orient(p3, p1, px) <= 0.0) return squared_segment(xyz, q3, q1);
    // The projection falls strictly inside, so only the offset along the unit normal is left.
    // Squaring makes the direction of the normal irrelevant.
    double w[3];
    sub(xyz, q1, w);
    const double e = dot(w, n);
    return e * e;
}

// Least of the four squared face distances. A point inside the tetrahedron therefore gets its
// distance to the nearest face, not 0.
double point_tetrahedron_distance(const double xyz[3], const double q1[3], const double q2[3],
                                  const double q3[3], const double q4[3]) {
    const double a = point_triangle_distance(xyz, q1, q3, q4);
    const double b = point_triangle_distance(xyz, q1, q2, q3);
    const double c = point_triangle_distance(xyz, q1, q2, q4);
    const double d = point_triangle_distance(xyz, q2, q3, q4);
    double m = a < b ? a : b;
    if (c < m) m = c;
    return d < m ? d : m;
}

// Returns 1 for inside and 0 for outside. Through distance_out it gives a plain distance, not a
// squared one; pass null when only the inside test matters, which saves the roots and, for a
// hexahedron, the remaining faces.
int sizemap_constraint_distance(const sizemap_constraint* shape, const double xyz[3],
                                double* distance_out) {
    using namespace quorvane::geom_detail;
    const double* p = shape->parameters;
    switch (shape->kind) {
        case sizemap_constraint_kind_sphere: {
            const double d2 = squared_distance(xyz, p);
            const double r = p[3];
            if (d2 <= r * r) {
                if (distance_out) *distance_out = 0.0;
                return 1;
            }
            if (distance_out) {
                const double d = std::sqrt(d2) - r;
                *distance_out = d > 0.0 ? d : 0.0;
            }
            return 0;
        }
        case sizemap_constraint_kind_cylinder: {
            // Layout written by quorvane_sizemap_creator_add_constraint_on_cylinder: radius, first
            // end, second end, the vector between them, and the inverse of its length.
            const double r = p[0];
            const double* p1 = p + 1;
            const double* p2 = p + 4;
            const double* axis = p + 7;
            const double k = p[10];
            // Distance to the axis line, as the height of the triangle over the axis. For ends
            // (0,0,0) and (4,0,0) and the point (2,3,0), the area is 6 and k is 0.25, which gives
            // 3.
            const double rho = 2.0 * geom_triangle_area(p1, p2, xyz) * k;
            const double e = rho - r;
            double w1[3], w2[3];
            sub(xyz, p1, w1);
            sub(xyz, p2, w2);
            // Negative t1 means before the first end and positive t2 past the second. The axis is
            // not of unit length, so both need the factor k to become distances.
            const double t1 = dot(w1, axis), t2 = dot(w2, axis);
            double beyond;
            if (t1 < 0.0)
                beyond = -t1 * k;
            else if (t2 > 0.0)
                beyond = t2 * k;
            else {
                if (e <= 0.0) return 1;
                if (distance_out) *distance_out = e;
                return 0;
            }
            // Beyond an end but within the radius, the nearest point is on the flat cap. Otherwise
            // it is on the rim: 3 beyond and 4 outside the radius give 5.
            if (distance_out) *distance_out = e <= 0.0 ? beyond : std::sqrt(beyond * beyond + e * e);
            return 0;
        }
        case sizemap_constraint_kind_hexahedron: {
            // Vertex numbers (from 0) of each face's two triangles; the
            // quadrilateral is (a, b, c, f).
            static const int faces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
                                            {1, 5, 6, 2}, {2, 6, 7, 3}, {0, 3, 7, 4}};
            const auto v = [p](int i) { return p + 3 * i; };
            bool inside = true;
            double best = infinity;
            for (const auto& f : faces) {
                // A face fails only if both of its triangles put the point on the negative side,
                // which settles warped faces in favour of inside. The vertex numbering must give
                // interior points non-negative volumes.
                const bool passes =
                    geom_tetrahedron_volume(v(f[0]), v(f[1]), v(f[2]), xyz) >= 0.0 ||
                    geom_tetrahedron_volume(v(f[0]), v(f[2]), v(f[3]), xyz) >= 0.0;
                if (passes) continue;
                inside = false;
                // One failed face proves the point is outside, so without a distance to compute
                // the rest can be skipped.
                if (!distance_out) return 0;
                // The four corners of the face are measured as a tetrahedron, which is flat when
                // the face is plane. The result is squared, so best is compared squared and rooted
                // once after the loop.
                const double d = point_tetrahedron_distance(xyz, v(f[0]), v(f[1]), v(f[2]), v(f[3]));
                if (d < best) best = d;
            }
            if (distance_out) *distance_out = inside ? 0.0 : std::sqrt(best);
            return inside ? 1 : 0;
        }
        default: {
            // A point contains only its exact coordinates, so without a gradation it sets the size
            // there and nowhere else.
            const bool same = xyz[0] == p[0] && xyz[1] == p[1] && xyz[2] == p[2];
            if (distance_out) *distance_out = same ? 0.0 : distance(xyz, p);
            return same ? 1 : 0;
        }
    }
}

// Also used on half-built data, whose missing parts are null from the zeroed allocation. The
// entries of shapes point into shape_block and are not freed one by one.
void sizemap_creator_data_free(void* object) {
    auto* data = static_cast<sizemap_creator_data*>(object);
    if (!data) return;
    quorvane_free(data->shape_block);
    quorvane_free(data->shapes);
    quorvane_free(data->eval_shapes);
    boxgrid_free(data->grid);
    quorvane_free(data);
}

// Builds everything the evaluation needs from copies, so the result does not change or dangle when
// constraints are added later or the creator is deleted. The shapes are counted first, then
// copied, then put into the grid.
sizemap_creator_data* sizemap_creator_build_data(quorvane_sizemap_creator* creator) {
    auto* d = static_cast<sizemap_creator_data*>(quorvane_calloc(1, sizeof(sizemap_creator_data)));
    if (!d) return nullptr;
    d->context = creator->context;
    std::memcpy(d->box_min, creator->box_min, sizeof d->box_min);
    std::memcpy(d->box_max, creator->box_max, sizeof d->box_max);
    d->tolerance = 0.0003 * quorvane::geom_detail::distance(d->box_max, d->box_min);
    if (!creator->constraints) {
        quorvane_free(d);
        return nullptr;
    }
    int32_t shapes = 0;
    // Counts the shapes and picks up the two global values; the last one added of each wins.
    for (const constraint_node* n = creator->constraints->head; n; n = n->next) {
        const sizemap_constraint* c = n->constraint;
        if (c->kind == sizemap_constraint_kind_default) {
            d->default_size = c->size;
        } else if (c->kind == sizemap_constraint_kind_default_gradation) {
            d->gradation = c->size;
            // With gradation 0 grading is off and the logarithm is not used, so the value only
            // avoids taking log(0).
            d->log_gradation = c->size > 0.0 ? std::log(c->size) : 1.0;
        } else {
            ++shapes;
        }
    }
    // No shape is a valid creator: no array is needed then.
    if (shapes > 0) {
        d->shapes = static_cast<sizemap_constraint**>(
            quorvane_calloc(uint64_t(shapes), sizeof(sizemap_constraint*)));
        d->shape_block = static_cast<sizemap_constraint*>(
            quorvane_malloc(uint64_t(shapes) * sizeof(sizemap_constraint)));
        d->eval_shapes = static_cast<sizemap_eval_shape*>(
            quorvane_calloc(uint64_t(shapes), sizeof(sizemap_eval_shape)));
        if (!d->shapes || !d->shape_block || !d->eval_shapes) {
            sizemap_creator_data_free(d);
            return nullptr;
        }
    }
    // Must skip exactly the kinds that the first pass did not count, or shape_count would run past
    // the arrays.
    for (const constraint_node* n = creator->constraints->head; n; n = n->next) {
        const sizemap_constraint* c = n->constraint;
        if (c->kind == sizemap_constraint_kind_default ||
            c->kind == sizemap_constraint_kind_default_gradation)
            continue;
        sizemap_constraint* copy = &d->shape_block[d->shape_count];
        std::memcpy(copy, c, sizeof *copy);
        // Entry i here and entry i of shapes describe the same shape, since evaluate moves from
        // one to the other by index. Centre and radius are filled for spheres only; other kinds go
        // through the full record.
        sizemap_eval_shape& e = d->eval_shapes[d->shape_count];
        e.kind = c->kind;
        e.size = c->size;
        if (c->kind == sizemap_constraint_kind_sphere) {
            std::memcpy(e.centre, c->parameters, sizeof e.centre);
            e.radius = c->parameters[3];
            e.radius_squared = e.radius * e.radius;
        }
        d->shapes[d->shape_count++] = copy;
    }
    // The data goes in as the user pointer of grown_box, so the shapes and the gradation have to
    // be in place before the grid is used.
    d->grid = boxgrid_new(d->box_min, d->box_max, 125000, uint32_t(shapes), 64, 41, 3, d, grown_box);
    if (!d->grid) {
        sizemap_creator_data_free(d);
        return nullptr;
    }
    // Numbers run from 1, matching the subtraction in grown_box and evaluate.
    for (int32_t i = 1; i <= shapes; ++i) {
        double lo[3], hi[3];
        grown_box(d, uint32_t(i), lo, hi);
        if (boxgrid_insert(d->grid, 0, uint32_t(i), lo, hi, 0) != 0) {
            sizemap_creator_data_free(d);
            return nullptr;
        }
    }
    // Comes after the last insertion, because evaluate queries the flattened form.
    if (boxgrid_flatten(d->grid) != 0) {
        sizemap_creator_data_free(d);
        return nullptr;
    }
    return d;
}

// The data arrives as the sizemap's user data. A null argument is the only failure, and size_out
// is then left alone.
int sizemap_creator_eval_iso(const double xyz[3], double* size_out, void* data) {
    if (!xyz || !size_out || !data) return QUORVANE_STATUS_ERROR;
    *size_out = evaluate(xyz, static_cast<const sizemap_creator_data*>(data));
    return 0;
}

int sizemap_creator_eval_aniso(const double xyz[3], double* metric_out, void* data) {
    if (!xyz || !metric_out || !data) return QUORVANE_STATUS_ERROR;
    const double h = evaluate(xyz, static_cast<const sizemap_creator_data*>(data));
    // The metric holds the inverse square of the size: 0.5 gives 4. A size of 0 has no inverse and
    // gets a tiny value instead, which amounts to a size of a million.
    const double m = h > 0.0 ? 1.0 / (h * h) : 1e-12;
    // Entries 0, 2 and 5 are the diagonal; with equal values there and zeros elsewhere the metric
    // asks for the same size in all directions.
    metric_out[0] = m;
    metric_out[1] = 0.0;
    metric_out[2] = m;
    metric_out[3] = 0.0;
    metric_out[4] = 0.0;
    metric_out[5] = m;
    return 0;
}

extern "C" {

QUORVANE_API quorvane_sizemap_creator* quorvane_sizemap_creator_new(quorvane_context* context,
                                                                    int type,
                                                                    const double box_min[3],
                                                                    const double box_max[3]) {
    if (!context) return nullptr;
    // A reversed or non-finite box would lay the grid over negative or NaN
    // extents.
    if (!finite_point(box_min) || !finite_point(box_max)) return nullptr;
    // Equal bounds pass, so a box that is flat along an axis is accepted.
    for (int q = 0; q < 3; ++q)
        if (box_min[q] > box_max[q]) return nullptr;
    auto* creator =
        static_cast<quorvane_sizemap_creator*>(quorvane_calloc(1, sizeof(quorvane_sizemap_creator)));
    if (!creator) return nullptr;
    if (type != 1 && type != 2) {
        quorvane_free(creator);
        return nullptr;
    }
    creator->context = context;
    creator->type = type;
    // If attaching fails, nothing but the record exists yet, so it is freed directly.
    if (quorvane_context_attach_object(context, creator, sizemap_creator_destroy) != 0) {
        quorvane_free(creator);
        return nullptr;
    }
    creator->constraints = static_cast<constraint_list*>(quorvane_calloc(1, sizeof(constraint_list)));
    if (!creator->constraints) {
        // The context already has an entry for the creator, so it is removed before the record
        // goes.
        quorvane_context_delete_attached_object(context, creator);
        sizemap_creator_destroy(creator);
        return nullptr;
    }
    std::memcpy(creator->box_min, box_min, sizeof creator->box_min);
    std::memcpy(creator->box_max, box_max, sizeof creator->box_max);
    return creator;
}

// Sizemaps generated earlier stay usable, since they hold their own copies of the constraints.
QUORVANE_API void quorvane_sizemap_creator_delete(quorvane_sizemap_creator* creator) {
    if (!creator) return;
    quorvane_context_delete_attached_object(creator->context, creator);
    sizemap_creator_destroy(creator);
}

// May be called again: the latest value is the one used at the next generation.
QUORVANE_API quorvane_status quorvane_sizemap_creator_add_constraint_default(
    quorvane_sizemap_creator* creator, double size) {
    if (!creator || !usable(size)) return QUORVANE_STATUS_ERROR;
    return add_constraint(creator, sizemap_constraint_kind_default, size,
                          [&](sizemap_constraint& c) { creator_box(creator, c); });
}

// A gradation of 0 switches grading off and 1 spreads each smaller size without growth; larger
// values let sizes grow with distance.
QUORVANE_API quorvane_status quorvane_sizemap_creator_add_constraint_default_gradation(
    quorvane_sizemap_creator* creator, double gradation) {
    if (!creator || !usable(gradation)) return QUORVANE_STATUS_ERROR;
    // Below 1 the graded sizes would fall with the distance, below zero far
    // enough away.
    if (gradation > 0.0 && gradation < 1.0) return QUORVANE_STATUS_ERROR;
    return add_constraint(creator, sizemap_constraint_kind_default_gradation, gradation,
                          [&](sizemap_constraint& c) { creator_box(creator, c); });
}

QUORVANE_API quorvane_status quorvane_sizemap_creator_add_constraint_on_sphere(
    quorvane_sizemap_creator* creator, const double center[3], double radius, double size) {
    if (!creator || !usable(size) || !usable(radius) || !finite_point(center))
        return QUORVANE_STATUS_ERROR;
    // Parameters are the centre followed by the radius, the layout that both the distance function
    // and the evaluation copy read.
    return add_constraint(creator, sizemap_constraint_kind_sphere, size, [&](sizemap_constraint& c) {
        std::memcpy(c.parameters, center, 3 * sizeof(double));
        c.parameters[3] = radius;
        const double* points[1] = {center};
        box_of_points(c, points, 1, radius);
    });
}

QUORVANE_API quorvane_status quorvane_sizemap_creator_add_constraint_on_cylinder(
    quorvane_sizemap_creator* creator, const double p1[3], const double p2[3], double radius,
    double size) {
    if (!creator || !usable(size) || !usable(radius) || !finite_point(p1) || !finite_point(p2))
        return QUORVANE_STATUS_ERROR;
    // Without an axis every point the grid yields would count as inside.
    if (p1[0] == p2[0] && p1[1] == p2[1] && p1[2] == p2[2]) return QUORVANE_STATUS_ERROR;
    return add_constraint(creator, sizemap_constraint_kind_cylinder, size, [&](sizemap_constraint& c) {
        double* p = c.parameters;
        p[0] = radius;
        std::memcpy(p + 1, p1, 3 * sizeof(double));
        std::memcpy(p + 4, p2, 3 * sizeof(double));
        quorvane::geom_detail::sub(p2, p1, p + 7);
        const double length = std::sqrt(quorvane::geom_detail::dot(p + 7, p + 7));
        // Distinct ends can still give a length of 0 when the squares of tiny differences
        // underflow; the test then avoids an infinite factor.
        p[10] = length > 0.0 ? 1.0 / length : 0.0;
        const double* points[2] = {p1, p2};
        // Grows both ends by the radius along each axis, which encloses the cylinder with some
        // room to spare: ends at x = 0 and 10 with radius 2 give -2 to 12.
        box_of_points(c, points, 2, radius);
    });
}

QUORVANE_API quorvane_status quorvane_sizemap_creator_add_constraint_on_hexahedron(
    quorvane_sizemap_creator* creator, const double p1[3], const double p2[3], const double p3[3],
    const double p4[3], const double p5[3], const double p6[3], const double p7[3],
    const double p8[3], double size) {
    const double* points[8] = {p1, p2, p3, p4, p5, p6, p7, p8};
    if (!creator || !usable(size)) return QUORVANE_STATUS_ERROR;
    for (const double* p : points)
        if (!finite_point(p)) return QUORVANE_STATUS_ERROR;
    return add_constraint(creator, sizemap_constraint_kind_hexahedron, size,
                          [&](sizemap_constraint& c) {
                              // The eight vertices are stored in argument order, which the face
                              // table of the distance function indexes from 0.
                              for (int i = 0; i < 8; ++i)
                                  std::memcpy(c.parameters + 3 * i, points[i], 3 * sizeof(double));
                              box_of_points(c, points, 8, 0.0);
                          });
}

QUORVANE_API quorvane_status quorvane_sizemap_creator_add_constraint_on_point(
    quorvane_sizemap_creator* creator, const double xyz[3], double size) {
    if (!creator || !usable(size) || !finite_point(xyz)) return QUORVANE_STATUS_ERROR;
    return add_constraint(creator, sizemap_constraint_kind_point, size, [&](sizemap_constraint& c) {
        std::memcpy(c.parameters, xyz, 3 * sizeof(double));
        const double* points[1] = {xyz};
        // The box has no extent; the tolerance around the query point is what lets the grid find
        // it.
        box_of_points(c, points, 1, 0.0);
    });
}

// Each call builds separate data, so one creator can generate several sizemaps, each with the
// constraints present at that moment.
QUORVANE_API quorvane_sizemap* quorvane_sizemap_creator_generate_sizemap(
    quorvane_sizemap_creator* creator) {
    if (!creator) return nullptr;
    sizemap_creator_data* data = sizemap_creator_build_data(creator);
    if (!data) return nullptr;
    const bool iso = creator->type == 1;
    void* fn = iso ? reinterpret_cast<void*>(&sizemap_creator_eval_iso)
                   : reinterpret_cast<void*>(&sizemap_creator_eval_aniso);
    // The context is passed as the parent, so both types must be ones that parent_of_type maps to
    // a context.
    quorvane_sizemap* sizemap =
        quorvane_sizemap_new(creator->context, iso ? quorvane_sizemap_type_iso_xyz
                                                   : quorvane_sizemap_type_aniso_xyz,
                             fn, data);
    if (!sizemap) {
        sizemap_creator_data_free(data);
        return nullptr;
    }
    // Once attached, the data belongs to the sizemap. If attaching fails, the sizemap has no
    // delete function and leaves the data alone, so it is freed here exactly once.
    if (quorvane_sizemap_attach_object(sizemap, data, sizemap_creator_data_free) != 0) {
        quorvane_sizemap_delete(sizemap);
        sizemap_creator_data_free(data);
        return nullptr;
    }
    return sizemap;
}

}  // extern "C"
