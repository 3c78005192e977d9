// Faces: evaluation, parametric range, periodicity, copies, points, and the
// attribute families shared with edges and wires.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cad/cad_internal.h"
#include "cad/cad_test_support.h"

namespace {

using cadtest::context_scope;
// An unknown parametric range reads as minus to plus infinity in both directions.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The cad depends on the context and the face on the cad, so the members must stay in this order.
// The face id 11 is reused as the expected own id in the original-id test.
struct fixture {
    context_scope s;
    quorvane_cad* cad = quorvane_cad_new(s.context);
    quorvane_cad_face* face = quorvane_cad_face_new(cad, 11, cadtest::plane, nullptr);
};

// Records which outputs the surface function was given.
struct surface_probe {
    int calls = 0;
    // Same order as the surface function's outputs: xyz, du, dv, duu, duv, dvv.
    bool given[6] = {};
};
// Writes to none of its outputs, so whatever the test finds in them was put there by
// quorvane_cad_face_surface. The status 17 is unlike the library's 0 and -1.
int probing_surface(const double*, double* xyz, double* du, double* dv, double* duu, double* duv,
                    double* dvv, void* data) {
    auto* p = static_cast<surface_probe*>(data);
    ++p->calls;
    double* outs[6] = {xyz, du, dv, duu, duv, dvv};
    for (int i = 0; i < 6; ++i) p->given[i] = outs[i] != nullptr;
    return 17;  // passed through unchanged
}

TEST(CadFace, SurfaceEvaluation) {
    fixture f;
    surface_probe probe;
    quorvane_cad_face* face = quorvane_cad_face_new(f.cad, 1, probing_surface, &probe);
    const double uv[2] = {0.25, 0.5};
    double xyz[3] = {5, 5, 5};
    EXPECT_EQ(quorvane_cad_face_surface(face, uv, xyz, nullptr, nullptr, nullptr, nullptr, nullptr),
              17);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_TRUE(probe.given[0]);
    for (int i = 1; i < 6; ++i) EXPECT_FALSE(probe.given[i]) << i;
    // The function wrote nothing: xyz was cleared first.
    EXPECT_EQ(xyz[0], 0.0);
    EXPECT_EQ(xyz[2], 0.0);
    double du[3] = {9, 9, 9};
    ASSERT_EQ(quorvane_cad_face_surface(f.face, uv, xyz, du, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(xyz[0], 0.25);
    EXPECT_EQ(xyz[1], 0.5);
    EXPECT_EQ(du[0], 1.0);
    EXPECT_EQ(du[1], 0.0);  // cleared, then left by the plane
    quorvane_cad_surf_t surf = nullptr;
    void* data = nullptr;
    ASSERT_EQ(quorvane_cad_face_get_surf(face, &surf, &data), 0);
    EXPECT_EQ(surf, probing_surface);
    EXPECT_EQ(data, &probe);

    quorvane_mesh* mesh = cadtest::line_mesh(f.s.context, 2);
    quorvane_cad_face* discrete = quorvane_cad_face_new_discrete(f.cad, 2, mesh, nullptr);
    // A non-zero value again, to show that a discrete face clears xyz even though it has no
    // surface function and the call fails.
    xyz[0] = 4;
    EXPECT_EQ(quorvane_cad_face_surface(discrete, uv, xyz, nullptr, nullptr, nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(xyz[0], 0.0);
    int v = 0;
    quorvane_cad_face_has_discrete_definition(discrete, &v);
    EXPECT_EQ(v, 1);
    quorvane_cad_face_has_discrete_definition(f.face, &v);
    EXPECT_EQ(v, 0);
    // One discrete face is enough for the cad to report 1, although its other faces are plain.
    quorvane_cad_has_discrete_definition(f.cad, &v);
    EXPECT_EQ(v, 1);
    quorvane_mesh* m1 = nullptr;
    quorvane_mesh* m2 = mesh;
    // m1 starts null and m2 non-null, so both checks prove that the getter wrote them. The face
    // holds a mesh other than the caller's pointer, and the second stays null because none was
    // given.
    ASSERT_EQ(quorvane_cad_face_get_discrete_definition(discrete, &m1, &m2), 0);
    EXPECT_NE(m1, nullptr);
    EXPECT_NE(m1, mesh);
    EXPECT_EQ(m2, nullptr);
    EXPECT_EQ(quorvane_cad_face_get_discrete_definition(f.face, &m1, &m2), -1);
}

// uv values are interleaved, so the two vertices are (-3, 4) and (2, -1). The arrays are static
// because the caller reads them after the return, and the null xyz shows that the range needs only
// uv.
int edge_support(int* n, double** t, double** uv, double** xyz, void*) {
    static double ts[2] = {0, 1};
    static double uvs[4] = {-3, 4, 2, -1};
    *n = 2;
    if (t) *t = ts;
    if (uv) *uv = uvs;
    if (xyz) *xyz = nullptr;
    return 0;
}

TEST(CadFace, ParametricRange) {
    fixture f;
    double u[2] = {}, v[2] = {};
    ASSERT_EQ(quorvane_cad_face_get_surface_parametric_range(f.face, u, v), 0);
    EXPECT_EQ(u[0], -kInf);
    EXPECT_EQ(u[1], kInf);
    EXPECT_EQ(v[0], -kInf);
    EXPECT_EQ(v[1], kInf);
    int known = 1;
    // Not knowing the range is an answer, not an error: the call returns 0 and known becomes 0.
    ASSERT_EQ(quorvane_cad_face_has_surface_parametric_range(f.face, &known), 0);
    EXPECT_EQ(known, 0);  // no edges

    // From two edges: one with stored support vertices, one with a function.
    quorvane_cad_edge* e1 = quorvane_cad_edge_new(f.face, 1, 0, 1, cadtest::uv_segment, nullptr);
    quorvane_cad_edge* e2 = quorvane_cad_edge_new(f.face, 2, 0, 1, cadtest::uv_segment, nullptr);
    // e1 gets a stored set with uv (0.5, 7.0) and (1.5, 0.25), while e2 has no support vertices
    // yet. One edge without them is enough to keep the range unknown.
    quorvane_cad_edge_set_support_vertex_count(e1, 2);
    const double xyz[3] = {0, 0, 0};
    const double a[2] = {0.5, 7.0}, b[2] = {1.5, 0.25};
    quorvane_cad_edge_set_support_vertex(e1, 1, 0.0, a, xyz);
    quorvane_cad_edge_set_support_vertex(e1, 2, 1.0, b, xyz);
    // e2 has neither: the computation fails and the range stays unknown.
    quorvane_cad_face_has_surface_parametric_range(f.face, &known);
    EXPECT_EQ(known, 0);
    e2->support_function = edge_support;  // installed by the primitives
    // The query itself tries the computation again, so the earlier failure was not remembered.
    // Over all four vertices u runs from -3 to 2, both from e2. v runs from -1, from e2, to 7,
    // from e1.
    quorvane_cad_face_has_surface_parametric_range(f.face, &known);
    EXPECT_EQ(known, 1);
    quorvane_cad_face_get_surface_parametric_range(f.face, u, v);
    EXPECT_EQ(u[0], -3.0);
    EXPECT_EQ(u[1], 2.0);
    EXPECT_EQ(v[0], -1.0);
    EXPECT_EQ(v[1], 7.0);
    // Known ranges are never recomputed.
    quorvane_cad_edge_set_support_vertex(e1, 1, 0.0, b, xyz);
    EXPECT_EQ(cad_face_compute_parametric_range(f.face), 0);
    quorvane_cad_face_get_surface_parametric_range(f.face, u, v);
    EXPECT_EQ(v[1], 7.0);

    const double ur[2] = {0, 1}, vr[2] = {0, 1};
    // Replaces the computed range by the unit square. With u periodic and v not, the cases below
    // may be clamped in v alone.
    quorvane_cad_face_set_surface_parametric_range(f.face, ur, vr);
    quorvane_cad_face_set_surface_periodicity(f.face, 1, 0, 1.0, 0.0);
    // u passes through even at 1.5 and -2.0 because it is periodic. v goes to the nearer bound,
    // -0.5 to 0 and 3.0 to 1. clamped counts the directions that were changed.
    const struct {
        double in[2];
        double out[2];
        int clamped;
    } cases[] = {
        {{1.5, -0.5}, {1.5, 0.0}, 1},
        {{-2.0, 3.0}, {-2.0, 1.0}, 1},
        {{0.5, 0.5}, {0.5, 0.5}, 0},
    };
    for (const auto& c : cases) {
        double uv[2] = {c.in[0], c.in[1]};
        int clamped = -1;
        ASSERT_EQ(quorvane_cad_face_check_point_parametric_range(f.face, uv, &clamped), 0);
        EXPECT_EQ(uv[0], c.out[0]);
        EXPECT_EQ(uv[1], c.out[1]);
        EXPECT_EQ(clamped, c.clamped);
    }
    // With no periodic direction left, the point (1.5, -0.5) is clamped in both, to (1, 0), so the
    // count is 2.
    quorvane_cad_face_set_surface_periodicity(f.face, 0, 0, 0.0, 0.0);
    double uv[2] = {1.5, -0.5};
    int clamped = 0;
    quorvane_cad_face_check_point_parametric_range(f.face, uv, &clamped);
    EXPECT_EQ(clamped, 2);
    EXPECT_EQ(uv[0], 1.0);

    // A NULL range forgets it; an unknown range clamps nothing.
    quorvane_cad_face_set_surface_parametric_range(f.face, nullptr, vr);
    quorvane_cad_face_get_surface_parametric_range(f.face, u, v);
    EXPECT_EQ(u[0], -kInf);
    uv[0] = 5;
    // With the range unknown, clamped is not written at all and keeps the 9. A caller that reads
    // it must set it beforehand.
    clamped = 9;
    quorvane_cad_face_check_point_parametric_range(f.face, uv, &clamped);
    EXPECT_EQ(uv[0], 5.0);
    EXPECT_EQ(clamped, 9);
}

// Successive settings and what the getter reads after each: the period of
// a non-periodic direction is neither stored nor read, and the
// periodicity-set flag stays once raised.
TEST(CadFace, Periodicity) {
    fixture f;
    // Any non-zero setting reads back as 1, as the 3 and 5 show. In the third row v is off, so its
    // 7.0 is dropped and the 2.5 from the second row stays in the field. The last row turns both
    // directions off, yet has is still 1.
    const struct {
        int set_u, set_v;
        double u_period, v_period;
        int up, vp;
        double uper, vper;
        int has;
    } steps[] = {
        {1, 0, 6.28, 9.0, 1, 0, 6.28, 0.0, 1},
        {0, 3, 1.0, 2.5, 0, 1, 0.0, 2.5, 1},
        {5, 0, 4.0, 7.0, 1, 0, 4.0, 0.0, 1},
        {0, 0, 1.0, 1.0, 0, 0, 0.0, 0.0, 1},
    };
    int up = -1, vp = -1, has = -1;
    double uper = -1, vper = -1;
    quorvane_cad_face_get_surface_periodicity(f.face, &up, &vp, &uper, &vper);
    EXPECT_EQ(up + vp, 0);
    EXPECT_EQ(uper + vper, 0.0);
    quorvane_cad_face_has_surface_periodicity(f.face, &has);
    EXPECT_EQ(has, 0);
    for (const auto& st : steps) {
        SCOPED_TRACE(testing::Message() << st.set_u << " " << st.set_v);
        quorvane_cad_face_set_surface_periodicity(f.face, st.set_u, st.set_v, st.u_period,
                                                  st.v_period);
        quorvane_cad_face_get_surface_periodicity(f.face, &up, &vp, &uper, &vper);
        EXPECT_EQ(up, st.up);
        EXPECT_EQ(vp, st.vp);
        EXPECT_EQ(uper, st.uper);
        EXPECT_EQ(vper, st.vper);
        quorvane_cad_face_has_surface_periodicity(f.face, &has);
        EXPECT_EQ(has, st.has);
    }
    // The v period of the second step is still stored, only not read.
    EXPECT_EQ(f.face->v_period, 2.5);
    // All four outputs are optional: passing null for each of them still succeeds.
    EXPECT_EQ(quorvane_cad_face_get_surface_periodicity(f.face, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(CadFace, FlagsPropertiesAndSlots) {
    fixture f;
    int v = -1;
    quorvane_cad_face_geometry_is_imposed(f.face, &v);
    EXPECT_EQ(v, 0);
    quorvane_cad_face_impose_discrete_geometry(f.face);
    quorvane_cad_face_geometry_is_imposed(f.face, &v);
    EXPECT_EQ(v, 1);

    // Setting adds bits and does not replace them: 0x5 then 0x10 gives 0x15, and removing 0x4
    // leaves 0x11.
    quorvane_cad_face_set_property(f.face, 0x5);
    quorvane_cad_face_set_property(f.face, 0x10);
    quorvane_cad_face_unset_property(f.face, 0x4);
    EXPECT_EQ(f.face->property, 0x11u);
    // A query is true if at least one of the asked bits is set: 0x14 matches through 0x10 although
    // 0x4 was removed. Asking for no bits gives 0.
    const struct {
        uint32_t bits;
        int any;
    } queries[] = {{0x1, 1}, {0x4, 0}, {0x6, 0}, {0x14, 1}, {0, 0}};
    for (const auto& q : queries) {
        quorvane_cad_face_query_property(f.face, q.bits, &v);
        EXPECT_EQ(v, q.any) << q.bits;
    }

    // Only positive numbers are stored, each independently of the other: 3, 4 becomes 5, 4 because
    // the 0 is ignored, then 5, 6 because the -1 is ignored.
    quorvane_cad_face_set_sd_info(f.face, 3, 4);
    quorvane_cad_face_set_sd_info(f.face, 5, 0);
    quorvane_cad_face_set_sd_info(f.face, -1, 6);
    int a = 0, b = 0;
    quorvane_cad_face_get_sd_info(f.face, &a, &b);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);

    int tessellator_data = 0;
    // Captures nothing, so it converts to the plain function pointer the setter takes, and the
    // same conversion gives the value to compare with below.
    auto tess = [](quorvane_cad_face*, void*) { return 0; };
    quorvane_cad_face_has_tessellator(f.face, &v);
    EXPECT_EQ(v, 0);
    quorvane_cad_face_set_tessellator(f.face, tess, &tessellator_data);
    quorvane_cad_tessellator_t got = nullptr;
    void* data = nullptr;
    quorvane_cad_face_get_tessellator(f.face, &got, &data);
    EXPECT_EQ(got, static_cast<quorvane_cad_tessellator_t>(tess));
    EXPECT_EQ(data, &tessellator_data);
    quorvane_cad_face_has_tessellator(f.face, &v);
    EXPECT_EQ(v, 1);

    // Without a translator the face stands for itself.
    const double uv[2] = {0.1, 0.2};
    void* entity = nullptr;
    double uv_out[2] = {};
    // Starts at 9 to show that the default answer sets it to 0.
    uint64_t extra = 9;
    ASSERT_EQ(quorvane_cad_face_get_original_geometry(f.face, uv, &entity, uv_out, &extra), 0);
    EXPECT_EQ(entity, f.face);
    EXPECT_EQ(uv_out[0], 0.1);
    EXPECT_EQ(uv_out[1], 0.2);
    EXPECT_EQ(extra, 0u);
    quorvane_cad_face_set_original_geometry_translator(
        f.face, [](const double*, void** e, double*, uint64_t* x, void*) {
            *e = nullptr;
            *x = 42;
            return 3;
        });
    // Once a translator is set, its status and extra value reach the caller unchanged instead of
    // the default answer.
    EXPECT_EQ(quorvane_cad_face_get_original_geometry(f.face, uv, &entity, uv_out, &extra), 3);
    EXPECT_EQ(extra, 42u);

    // A standalone face's tag touches no cad.
    quorvane_cad_face* copy = quorvane_cad_face_new_copy(f.face);
    quorvane_cad_face_set_tag(copy, 8);
    quorvane_cad_face_get_tag(copy, &v);
    EXPECT_EQ(v, 8);
    // The cad's flags are zero as a whole, so none of the earlier settings on the original face
    // raised one either.
    EXPECT_EQ(f.cad->flags, 0u);
    quorvane_cad* cad = f.cad;
    quorvane_cad_face_get_cad(copy, &cad);
    EXPECT_EQ(cad, nullptr);
    quorvane_cad_face_delete(copy);
}

// Every plain int and pair attribute reads back its own value: distinct
// values catch two attributes sharing a field.
TEST(CadFace, PlainAttributesReadBackTheirOwnValues) {
    fixture f;
    // The macros below paste one name both into the function name and as the argument. Each
    // variable must therefore be called exactly what its entity is called in the attribute lists,
    // and another name would not compile.
    quorvane_cad_edge* edge = quorvane_cad_edge_new(f.face, 1, 0, 1, cadtest::uv_segment, nullptr);
    quorvane_cad_wire* wire = quorvane_cad_wire_new(f.cad, 1, 0, 1, cadtest::segment3, nullptr);
    const double xyz[3] = {0, 0, 0};
    quorvane_cad_vertex* vertex = quorvane_cad_vertex_new(f.cad, 1, xyz);
    const double uv[2] = {0, 0};
    quorvane_cad_point* point = quorvane_cad_point_new(f.face, 1, uv);
    quorvane_cad_polygonal_face* polygonal_face = quorvane_cad_polygonal_face_new(f.cad, 1, 1, xyz);
    // A plain alias, needed because the macros refer to the face as `face`.
    quorvane_cad_face* face = f.face;
    int k = 100;
#define SET_INT_(entity, name, flag) quorvane_cad_##entity##_set_##name(entity, ++k);
// The two halves differ in size and sign, so a getter that swaps them is caught: with k at 110 the
// pair is 111 and -112.
#define SET_PAIR_(entity, name, flag)                              \
    k += 2;                                                        \
    quorvane_cad_##entity##_set_##name(entity, k - 1, -k);
    // Every attribute is set before the first is read. If two shared a field, the later set would
    // overwrite the earlier value and the first one's check would see the wrong number.
    QUORVANE_CAD_INT_ATTRIBUTES(SET_INT_)
    QUORVANE_CAD_PAIR_ATTRIBUTES(SET_PAIR_)
    k = 100;
// Reads back with the same count as SET_INT_, which works only while k restarts at 100 and the
// lists run in the same order as for the setters. Adding an attribute to a list covers it in both
// passes.
#define GET_INT_(entity, name, flag)                                        \
    {                                                                       \
        int v = 0;                                                          \
        EXPECT_EQ(quorvane_cad_##entity##_get_##name(entity, &v), 0);       \
        EXPECT_EQ(v, ++k) << #entity " " #name;                             \
        EXPECT_EQ(quorvane_cad_##entity##_get_##name(entity, nullptr), -1); \
        EXPECT_EQ(quorvane_cad_##entity##_set_##name(nullptr, 1), -1);      \
    }
// Also checks that a pair getter refuses the call when just one of its two outputs is null.
#define GET_PAIR_(entity, name, flag)                                              \
    {                                                                              \
        int a = 0, b = 0;                                                          \
        k += 2;                                                                    \
        EXPECT_EQ(quorvane_cad_##entity##_get_##name(entity, &a, &b), 0);          \
        EXPECT_EQ(a, k - 1) << #entity " " #name;                                  \
        EXPECT_EQ(b, -k) << #entity " " #name;                                     \
        EXPECT_EQ(quorvane_cad_##entity##_get_##name(entity, &a, nullptr), -1);    \
    }
    QUORVANE_CAD_INT_ATTRIBUTES(GET_INT_)
    QUORVANE_CAD_PAIR_ATTRIBUTES(GET_PAIR_)
#undef SET_INT_
#undef SET_PAIR_
#undef GET_INT_
#undef GET_PAIR_

    // Flags: set, read, clear, read.
#define FLAG_(entity, name, bit)                                        \
    {                                                                   \
        int v = -1;                                                     \
        quorvane_cad_##entity##_set_##name(entity, 7);                  \
        quorvane_cad_##entity##_get_##name(entity, &v);                 \
        EXPECT_EQ(v, 1) << #entity " " #name;                           \
        EXPECT_NE(entity->flags & (bit), 0u);                           \
        quorvane_cad_##entity##_set_##name(entity, 0);                  \
        quorvane_cad_##entity##_get_##name(entity, &v);                 \
        EXPECT_EQ(v, 0) << #entity " " #name;                           \
    }
    QUORVANE_CAD_FLAG_ATTRIBUTES(FLAG_)
#undef FLAG_
    EXPECT_EQ(face->flags, kFaceInCad);
    // After each flag has been set to 7, read as 1 and cleared, only the bit for belonging to a
    // face or cad is left. Clearing one flag must not touch other bits, and the int and pair
    // setters must not have left any behind.
    EXPECT_EQ(edge->flags, kEdgeOnFace);
    EXPECT_EQ(wire->flags, kWireInCad);
}

// The four original-id operations of faces, edges and wires.
template <class E>
struct original_ids_ops {
    // Function pointers let one check run on faces, edges and wires, whose operations have the
    // same shape but different names. OPS_ fills these members by position, so their order must
    // match there.
    quorvane_status (*add)(E*, int);
    quorvane_status (*count)(E*, int*);
    quorvane_status (*get)(E*, int, int*);
    quorvane_status (*reset)(E*);
};

// Runs the whole life of an id list: an entity to which no id was ever added answers with its own
// id, then come three added ids, a reset and a fresh start. Indices count from 1. On return the
// list holds the single id 5, which the copy check in the test depends on.
template <class E>
void check_original_ids(E* e, int own_id, original_ids_ops<E> ops) {
    int n = -1, id = -1;
    ops.count(e, &n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ops.get(e, 1, &id), 0);
    EXPECT_EQ(id, own_id);
    EXPECT_EQ(ops.get(e, 2, &id), -1);
    EXPECT_EQ(ops.get(e, 0, &id), -1);
    EXPECT_EQ(ops.reset(e), 0);  // nothing to reset
    ops.count(e, &n);
    EXPECT_EQ(n, 1);
    // The first added id takes the place of the entity's own instead of following it, so the count
    // goes from 1 to 3, not 4.
    for (int v : {7, 9, 11}) EXPECT_EQ(ops.add(e, v), 0);
    ops.count(e, &n);
    EXPECT_EQ(n, 3);
    const int expected[] = {7, 9, 11};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(ops.get(e, i, &id), 0);
        EXPECT_EQ(id, expected[i - 1]);
    }
    EXPECT_EQ(ops.get(e, 4, &id), -1);
    // Resetting a list that was in use leaves it empty: the count is 0 and index 1 fails. It does
    // not go back to answering with the own id, as it did before the first add.
    ops.reset(e);
    ops.count(e, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ops.get(e, 1, &id), -1);
    ops.add(e, 5);
    ops.get(e, 1, &id);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(ops.add(nullptr, 1), -1);
    EXPECT_EQ(ops.count(e, nullptr), -1);
}

TEST(CadFace, OriginalIdsOfFacesEdgesAndWires) {
    fixture f;
    quorvane_cad_edge* edge = quorvane_cad_edge_new(f.face, 21, 0, 1, cadtest::uv_segment, nullptr);
    quorvane_cad_wire* wire = quorvane_cad_wire_new(f.cad, 31, 0, 1, cadtest::segment3, nullptr);
// Defines face_ops, edge_ops and wire_ops, one for each entity in the list. The functions are
// given in the member order of original_ids_ops: add, count, get, reset.
#define OPS_(entity)                                                                          \
    original_ids_ops<quorvane_cad_##entity> entity##_ops{                                     \
        quorvane_cad_##entity##_add_original_id, quorvane_cad_##entity##_get_original_id_count, \
        quorvane_cad_##entity##_get_original_id, quorvane_cad_##entity##_reset_original_id};
    QUORVANE_CAD_ORIGINAL_ID_ENTITIES(OPS_)
#undef OPS_
    {
        SCOPED_TRACE("face");
        check_original_ids(f.face, 11, face_ops);
    }
    {
        SCOPED_TRACE("edge");
        check_original_ids(edge, 21, edge_ops);
    }
    {
        SCOPED_TRACE("wire");
        check_original_ids(wire, 31, wire_ops);
    }
    // Copies get their own lists.
    quorvane_cad_face* copy = quorvane_cad_face_new_copy(f.face);
    // The check left 5 in the face's list, and the copy starts with it. Adding 99 makes the copy's
    // count 2, while the source must stay at 1.
    quorvane_cad_face_add_original_id(copy, 99);
    int n = 0;
    quorvane_cad_face_get_original_id_count(f.face, &n);
    EXPECT_EQ(n, 1);
    quorvane_cad_face_get_original_id_count(copy, &n);
    EXPECT_EQ(n, 2);
    quorvane_cad_face_delete(copy);
}

// Each copy gets the clone function's user data; the delete function sees
// each user datum once.
struct tracked {
    // The id is both the generation of the clone and its index in the deleted array, which all
    // clones share.
    int id;
    int* deleted;
};
// Each clone gets the id of its source plus one, so source, copy and copy of the copy are 0, 1 and
// 2. The memory comes from quorvane_malloc because delete_tracked releases it with quorvane_free.
void* clone_tracked(void* data) {
    auto* t = static_cast<tracked*>(data);
    auto* c = static_cast<tracked*>(quorvane_malloc(sizeof(tracked)));
    *c = {t->id + 1, t->deleted};
    return c;
}
int delete_tracked(void* data) {
    auto* t = static_cast<tracked*>(data);
    t->deleted[t->id] += 1;
    // Id 0 is the test's local variable, which was not allocated and must not be freed.
    if (t->id > 0) quorvane_free(t);
    return 0;
}

TEST(CadFace, CopyClonesUserDataAndKeepsFields) {
    fixture f;
    // One counter for each of the ids 0, 1 and 2. A longer chain of copies would need a larger
    // array, as the id is used as index unchecked.
    int deleted[3] = {};
    tracked source_data{0, deleted};
    quorvane_cad_face* face = quorvane_cad_face_new(f.cad, 5, cadtest::plane, &source_data);
    quorvane_cad_face_set_clone_function(face, clone_tracked);
    quorvane_cad_face_set_delete_function(face, delete_tracked);
    quorvane_cad_face_set_tag(face, 4);
    quorvane_cad_face_set_surface_periodicity(face, 1, 1, 2.0, 3.0);
    // Gives the face an edge and a point, so that the zero counts of the copy further down mean
    // something.
    quorvane_cad_edge_new(face, 1, 0, 1, cadtest::uv_segment, nullptr);
    const double uv[2] = {0.5, 0.5};
    quorvane_cad_point_new(face, 1, uv);
    quorvane_cad_face* copy = quorvane_cad_face_new_copy(face);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<tracked*>(copy->user_data)->id, 1);
    int v = 0;
    quorvane_cad_face_get_tag(copy, &v);
    EXPECT_EQ(v, 4);
    double up = 0;
    quorvane_cad_face_get_surface_periodicity(copy, nullptr, nullptr, &up, nullptr);
    EXPECT_EQ(up, 2.0);
    quorvane_cad_face_get_edge_count(copy, &v);
    EXPECT_EQ(v, 0);  // a copy starts without edges or points
    quorvane_cad_face_get_point_count(copy, &v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(copy->flags & kFaceInCad, 0u);
    // Copying the copy proves that the clone function itself was copied: otherwise the id could
    // not reach 2. The deletions below show the same for the delete function.
    quorvane_cad_face* second = quorvane_cad_face_new_copy(copy);
    EXPECT_EQ(static_cast<tracked*>(second->user_data)->id, 2);
    quorvane_cad_face_delete(copy);
    EXPECT_EQ(deleted[1], 1);
    quorvane_cad_face_delete(second);
    EXPECT_EQ(deleted[2], 1);
    // Deleting both copies must not touch the source's user data, which the original face still
    // uses.
    EXPECT_EQ(deleted[0], 0);
    // Deleted by hand because source_data and deleted are declared after the fixture and so are
    // destroyed before it. The delete function must run while they still exist. Clearing the
    // pointer keeps the scope from being left with a deleted context.
    quorvane_context_delete(f.s.context);
    f.s.context = nullptr;
    EXPECT_EQ(deleted[0], 1);
}

TEST(CadFace, Points) {
    fixture f;
    quorvane_cad_point* points[3];
    for (int i = 0; i < 3; ++i) {
        const double uv[2] = {0.1 * i, 0.2 * i};
        points[i] = quorvane_cad_point_new(f.face, 40 + i, uv);
        ASSERT_NE(points[i], nullptr);
    }
    int n = 0;
    quorvane_cad_face_get_point_count(f.face, &n);
    EXPECT_EQ(n, 3);
    double uv[2] = {};
    quorvane_cad_point_get_uv(points[2], uv);
    EXPECT_EQ(uv[1], 0.4);
    int index = 0;
    EXPECT_EQ(quorvane_cad_point_get_discrete_definition(points[0], &index), -1);

    // Only the lowest bit of the value counts: 3 is odd and reads 1, 2 reads 0, and -1 has its
    // lowest bit set and reads 1.
    const struct {
        int value;
        int corner;
    } corners[] = {{3, 1}, {2, 0}, {1, 1}, {0, 0}, {-1, 1}};
    for (const auto& c : corners) {
        int v = -1;
        quorvane_cad_point_set_corner_property(points[1], c.value);
        quorvane_cad_point_get_corner_property(points[1], &v);
        EXPECT_EQ(v, c.corner) << c.value;
    }

    // Deleting the first of three leaves the old third first.
    quorvane_cad_point_delete(points[0]);
    quorvane_cad_point* p = nullptr;
    quorvane_cad_face_get_point(f.face, 1, &p);
    EXPECT_EQ(p, points[2]);
    quorvane_cad_face_get_point(f.face, 2, &p);
    EXPECT_EQ(p, points[1]);
    EXPECT_EQ(quorvane_cad_face_get_point(f.face, 3, &p), -1);
    quorvane_cad_point_delete(nullptr);

    // Discrete faces take only discrete points.
    quorvane_mesh* mesh = cadtest::line_mesh(f.s.context, 2);
    quorvane_cad_face* discrete = quorvane_cad_face_new_discrete(f.cad, 2, mesh, mesh);
    // uv is valid here, so the refusal is due to the kind of face. The next line is the opposite
    // mix, and the one after it lacks the coordinates.
    EXPECT_EQ(quorvane_cad_point_new(discrete, 1, uv), nullptr);
    EXPECT_EQ(quorvane_cad_point_new_discrete(f.face, 1, 3), nullptr);
    EXPECT_EQ(quorvane_cad_point_new(f.face, 1, nullptr), nullptr);
    quorvane_cad_point* dp = quorvane_cad_point_new_discrete(discrete, 8, 12);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(quorvane_cad_point_get_discrete_definition(dp, &index), 0);
    EXPECT_EQ(index, 12);
    quorvane_cad_point_set_tag(dp, 6);
    quorvane_cad_point_set_corner_property(dp, 1);

    // Copies of the points, with their own vertex index, onto another face.
    quorvane_cad_face* target = quorvane_cad_face_new_copy(discrete);
    // The copied face starts without points, and each call appends: one from the discrete face,
    // then two from the plain one. Cloning does not apply the kind check of the constructors, so
    // the discrete target takes plain points too.
    ASSERT_EQ(quorvane_cad_face_clone_points(discrete, target), 0);
    ASSERT_EQ(quorvane_cad_face_clone_points(f.face, target), 0);
    quorvane_cad_face_get_point_count(target, &n);
    ASSERT_EQ(n, 3);
    quorvane_cad_face_get_point(target, 1, &p);
    EXPECT_NE(p, dp);
    EXPECT_EQ(p->face, target);
    // These are pointers: the copy has storage of its own, while the value read through the getter
    // below is still 12.
    EXPECT_NE(p->vertex_index, dp->vertex_index);
    int id = 0, tag = 0, corner = 0;
    quorvane_cad_point_get_id(p, &id);
    quorvane_cad_point_get_tag(p, &tag);
    quorvane_cad_point_get_corner_property(p, &corner);
    quorvane_cad_point_get_discrete_definition(p, &index);
    EXPECT_EQ(id, 8);
    EXPECT_EQ(tag, 6);
    EXPECT_EQ(corner, 1);
    EXPECT_EQ(index, 12);
    quorvane_cad_face_get_point(target, 2, &p);
    quorvane_cad_point_get_id(p, &id);
    // 42 and not 41, because the deletion above moved that point to the front and cloning keeps
    // the order of the source.
    EXPECT_EQ(id, 42);
    EXPECT_EQ(quorvane_cad_face_clone_points(nullptr, target), -1);
    // The target is a copy and belongs to no cad, so the test has to delete it itself.
    quorvane_cad_face_delete(target);
}

}  // namespace
