// The forwarding view and the two deep copies, compared slot by slot with
// their source over a mesh that fills every slot.
#include <gtest/gtest.h>

#include <cstring>

#include "core/geometry/periodicity.h"
#include "mesh/mesh_internal.h"
#include "mesh/mesh_slots.h"
#include "mesh/mesh_store.h"
#include "quorvane/context.h"
#include "quorvane/mesh.h"
#include "quorvane/mesh_copy.h"
#include "quorvane/mesh_periodicity.h"
#include "quorvane/tag_system.h"
#include "quorvane_stubs_test_hooks.h"
#include "support/alloc_sweep.h"

namespace {

// Element counts per kind, in slot order: different so that a slot copied
// with another kind's count shows.
int kind_count(mesh_entity_kind kind) {
    // Takes the remainder of the enumerator's value: a kind numbered 4 gets 2 + 1 = 3 items. The
    // count is at least 2, which the spot checks on item 2 rely on.
    return 2 + static_cast<int>(kind) % 3;  // 2, 3 or 4
}

// A distinct value for every (slot, index, component).
double value_of(int slot, int index, int component) {
    // Slot 12, index 3, component 1 gives 12031.25. The quarter is exact in binary, so doubles can
    // be compared bit for bit after a copy, and integer slots drop it in the cast and keep 12031.
    return slot * 1000.0 + index * 10.0 + component + 0.25;
}

// Extra vertex codes with lists of different lengths (and one empty code).
int extra_code(int slot, int index) { return (slot % 7 + 1) * 1000 + (index % 3) * 2; }

// Fills every slot of an in-memory mesh, plus subdomains, a tag system, two
// face periodicity records (one caller function, one fitted), the dimension,
// a signature and a required discretization.
int caller_transform(const double x[3], double y[3], void*) {
    // A shift by one along x. The comparisons look at this function's address, to see that a copy
    // hands back the same pointer the caller registered.
    y[0] = x[0] + 1;
    y[1] = x[1];
    y[2] = x[2];
    return 0;
}
// Its address alone matters: it is the user pointer of the first periodicity record, and a copy
// must carry the same address. The value is not read.
int caller_data;

// The ASSERT macros return from this function at the first refused setter. As it runs inside
// SetUp, such a fatal failure also makes the test framework skip the test body, so no test
// compares a half-filled mesh.
void fill_every_slot(quorvane_mesh* mesh) {
// The slot's name is pasted into the setter's name, so one macro serves the count slots of
// different kinds.
#define FILL_COUNT_(number, name, kind, type, arity) \
    ASSERT_EQ(quorvane_mesh_set_##name(mesh, kind_count(mesh_entity_kind::kind)), 0);
// Items are numbered from 1 and components from 0. For an int slot the cast truncates, so slot 12,
// item 1, component 7 is stored as 12017.
#define FILL_ITEM_(number, name, kind, type, arity)                                     \
    for (int i = 1; i <= kind_count(mesh_entity_kind::kind); ++i) {                     \
        type v[arity];                                                                  \
        for (int c = 0; c < (arity); ++c) v[c] = static_cast<type>(value_of(number, i, c)); \
        ASSERT_EQ(quorvane_mesh_set_##name(mesh, i, v), 0);                             \
    }
// Vector slots take a second one-based index, the local vertex. Local vertex 1 holds components 3,
// 4 and 5, vertex 2 holds 6, 7 and 8, so neighbouring vertices of one item never share a value.
#define FILL_VECTOR_(number, name, kind, type, arity)                                   \
    for (int i = 1; i <= kind_count(mesh_entity_kind::kind); ++i)                       \
        for (int l = 1; l <= (arity); ++l) {                                            \
            const double v[3] = {value_of(number, i, 3 * l), value_of(number, i, 3 * l + 1), \
                                 value_of(number, i, 3 * l + 2)};                       \
            ASSERT_EQ(quorvane_mesh_set_##name(mesh, i, l, v), 0);                      \
        }
// The last three digits of the code give the list's length, so items 1, 2, 3 and 4 use 2, 4, 0 and
// 2 entries. The array has room for eight, and the setter learns from the code how many count.
#define FILL_EXTRA_(number, name, kind, type, arity)                                    \
    for (int i = 1; i <= kind_count(mesh_entity_kind::kind); ++i) {                     \
        int list[8];                                                                    \
        for (int c = 0; c < 8; ++c) list[c] = number * 100 + i * 10 + c;                \
        ASSERT_EQ(quorvane_mesh_set_##name(mesh, i, extra_code(number, i), list), 0);   \
    }
// Pastes the slot's shape into a macro name, which picks one of the four fillers above. A new
// shape in the slot table needs a filler here and a matching comparison in expect_same_slots, or
// the file stops compiling.
#define FILL_(number, name, kind, shape, type, arity, default_get) \
    FILL_##shape##_(number, name, kind, type, arity)
    // Expands to one block of setter calls per table entry, in table order, so a slot added to the
    // table is filled without a change here.
    QUORVANE_MESH_ATTRIBUTE_SLOTS(FILL_)
#undef FILL_
    ASSERT_EQ(quorvane_mesh_set_subdomain_count(mesh, 2), 0);
    // The two descriptions differ in each of their four fields, so a copy that swaps the
    // subdomains, or repeats one of them, shows up.
    ASSERT_EQ(quorvane_mesh_set_subdomain_description(mesh, 1, 7, 2000, 3, -1), 0);
    ASSERT_EQ(quorvane_mesh_set_subdomain_description(mesh, 2, 8, 3000, 1, 1), 0);

    // Two base tags and one composite of both: a copy must then report one composite whose
    // definition has two entries. The system is not deleted here; the block count in TearDown
    // expects it to go with the mesh.
    quorvane_tag_system* tags = quorvane_tag_system_new(10);
    ASSERT_NE(tags, nullptr);
    ASSERT_EQ(quorvane_tag_system_add_base_tag(tags, 5), 0);
    ASSERT_EQ(quorvane_tag_system_add_base_tag(tags, 6), 0);
    int pair[2] = {5, 6}, composite = 0;
    ASSERT_EQ(quorvane_tag_system_get_composite_tag(tags, pair, 2, &composite), 0);
    ASSERT_EQ(quorvane_mesh_set_tag_system(mesh, tags), 0);

    // Lists of different lengths, so that a copy which mixes up the two sides or their counts is
    // noticed.
    int faces1[3] = {1, 2, 3}, faces2[5] = {4, 5, 6, 7, 8};
    ASSERT_EQ(quorvane_mesh_add_face_multiple_periodicity_with_transformation_function(
                  mesh, faces1, 3, faces2, 5, caller_transform, &caller_data),
              0);
    // One point pair, (0,0,0) to (0,0,2), so the fitted transformation is a shift by 2 along z.
    // The test of the independent copy relies on this when it expects z = 3 to become 5.
    double s[3] = {0, 0, 0}, d[3] = {0, 0, 2};
    ASSERT_EQ(quorvane_mesh_add_face_multiple_periodicity_with_transformation_function_by_points(
                  mesh, faces2, 2, faces1, 1, s, 1, d, 1),
              0);
    ASSERT_EQ(quorvane_mesh_set_dimension(mesh, 2), 0);
    // The signature and the discretization below are set so that expect_same_extras can show they
    // are absent from a copy; without them that check would pass on any mesh.
    ASSERT_EQ(quorvane_mesh_set_signature(mesh, "sig", 3), 0);
    const int ids[2] = {1, 2};
    const double xyz[6] = {0, 0, 0, 1, 1, 1};
    ASSERT_EQ(quorvane_mesh_set_required_discretization_on_reference_line(mesh, 4, 2, ids, xyz),
              0);
}

// Every getter of every slot gives the same status and values on both meshes
// for indices 0 to count + beyond (local vertices 0 to arity + 1). A view
// answers beyond its frozen counts where its source refuses, so it is
// compared up to the count.
void expect_same_slots(quorvane_mesh* a, quorvane_mesh* b, int beyond = 1) {
// The two outputs start at different values, so a pair of getters that both succeed without
// writing anything still fails the comparison.
#define SAME_COUNT_(number, name, kind, type, arity)                      \
    {                                                                     \
        int ca = -7, cb = -8;                                             \
        EXPECT_EQ(quorvane_mesh_get_##name(a, &ca), quorvane_mesh_get_##name(b, &cb)) << #name; \
        EXPECT_EQ(ca, cb) << #name;                                       \
    }
// The outputs start as zeros on both sides, so an index that both meshes refuse compares equal
// when nothing is written. The bounds come from kind_count and not from the meshes, so call this
// before a test changes any count.
#define SAME_ITEM_(number, name, kind, type, arity)                                      \
    for (int i = 0; i <= kind_count(mesh_entity_kind::kind) + beyond; ++i) {                  \
        type va[arity] = {}, vb[arity] = {};                                             \
        EXPECT_EQ(quorvane_mesh_get_##name(a, i, va), quorvane_mesh_get_##name(b, i, vb)) \
            << #name << " " << i;                                                        \
        EXPECT_EQ(std::memcmp(va, vb, sizeof va), 0) << #name << " " << i;               \
    }
// The local index runs one step past both ends as well, so status codes for a bad local vertex are
// compared for valid and invalid items alike.
#define SAME_VECTOR_(number, name, kind, type, arity)                                    \
    for (int i = 0; i <= kind_count(mesh_entity_kind::kind) + beyond; ++i)                    \
        for (int l = 0; l <= (arity) + 1; ++l) {                                         \
            double va[3] = {}, vb[3] = {};                                               \
            EXPECT_EQ(quorvane_mesh_get_##name(a, i, l, va),                             \
                      quorvane_mesh_get_##name(b, i, l, vb))                             \
                << #name << " " << i << " " << l;                                        \
            EXPECT_EQ(std::memcmp(va, vb, sizeof va), 0) << #name << " " << i;           \
        }
// The whole eight-entry buffers are compared. Entries past the list's length stay zero on both
// sides, so a getter that writes too many entries on one side shows, while filled lists need at
// most four.
#define SAME_EXTRA_(number, name, kind, type, arity)                                     \
    for (int i = 0; i <= kind_count(mesh_entity_kind::kind) + beyond; ++i) {                  \
        int code_a = -1, code_b = -1, la[8] = {}, lb[8] = {};                            \
        EXPECT_EQ(quorvane_mesh_get_##name(a, i, &code_a, la),                           \
                  quorvane_mesh_get_##name(b, i, &code_b, lb))                           \
            << #name << " " << i;                                                        \
        EXPECT_EQ(code_a, code_b) << #name << " " << i;                                  \
        EXPECT_EQ(std::memcmp(la, lb, sizeof la), 0) << #name << " " << i;               \
    }
#define SAME_(number, name, kind, shape, type, arity, default_get) \
    SAME_##shape##_(number, name, kind, type, arity)
    QUORVANE_MESH_ATTRIBUTE_SLOTS(SAME_)
#undef SAME_
    int ca = -1, cb = -2;
    EXPECT_EQ(quorvane_mesh_get_subdomain_count(a, &ca), quorvane_mesh_get_subdomain_count(b, &cb));
    EXPECT_EQ(ca, cb);
    // The bound comes from the first mesh's own count: with two subdomains the loop tries 0 to 3,
    // which covers a refused index at either end.
    for (int i = 0; i <= ca + 1; ++i) {
        int fa[4] = {}, fb[4] = {};
        EXPECT_EQ(quorvane_mesh_get_subdomain_description(a, i, &fa[0], &fa[1], &fa[2], &fa[3]),
                  quorvane_mesh_get_subdomain_description(b, i, &fb[0], &fb[1], &fb[2], &fb[3]));
        EXPECT_EQ(std::memcmp(fa, fb, sizeof fa), 0) << "subdomain " << i;
    }
    int da = 0, db = 0;
    quorvane_mesh_get_dimension(a, &da);
    quorvane_mesh_get_dimension(b, &db);
    EXPECT_EQ(da, db);
}

// Spot checks that the filled values really are in the source (so the
// slot-by-slot comparison compares something).
void expect_filled_values(quorvane_mesh* mesh) {
    double xyz[3];
    ASSERT_EQ(quorvane_mesh_get_vertex_coordinates(mesh, 2, xyz), 0);
    // Slot number times 1000, plus 22.25, for item 2 and component 2.
    EXPECT_EQ(xyz[2], value_of(mesh_slot_number_vertex_coordinates, 2, 2));
    int hexa[8];
    ASSERT_EQ(quorvane_mesh_get_hexahedron_vertices(mesh, 1, hexa), 0);
    // The last of the eight vertices, to show that the whole item was stored: 10 for item 1 plus
    // 7, with the quarter cut off by the cast.
    EXPECT_EQ(hexa[7], static_cast<int>(value_of(mesh_slot_number_hexahedron_vertices, 1, 7)));
    int code = 0, list[8] = {};
    ASSERT_EQ(quorvane_mesh_get_prism_extra_vertices(mesh, 2, &code, list), 0);
    EXPECT_EQ(code, extra_code(mesh_slot_number_prism_extra_vertices, 2));
    // Item 2 has a list of four, so entry 3 is its last one: 2 * 10 + 3 gives the 23.
    EXPECT_EQ(list[3], mesh_slot_number_prism_extra_vertices * 100 + 23);
}

// Tag system, generic buffer size and face periodicity records of a copy.
void expect_same_extras(quorvane_mesh* source, quorvane_mesh* copy) {
    // The copy needs a tag system with the same content but another address; a shared one would be
    // gone once the source is deleted.
    EXPECT_NE(copy->tag_system, nullptr);
    EXPECT_NE(copy->tag_system, source->tag_system);
    int definition[4] = {}, count = 0;
    EXPECT_EQ(quorvane_mesh_get_composite_tag_list(copy, &count, definition), 0);
    ASSERT_EQ(count, 1);
    int n = 0, base[4] = {};
    EXPECT_EQ(quorvane_mesh_get_composite_tag_definition(copy, definition[0], &n, base), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(copy->generic_buffer_size, source->generic_buffer_size);
    ASSERT_EQ(copy->face_periodicity.count, 2);
    // The getter numbers records from 1, while the records array read directly below starts at 0,
    // hence r - 1.
    for (int r = 1; r <= 2; ++r) {
        int a1[8] = {}, a2[8] = {}, b1[8] = {}, b2[8] = {};
        // The getter takes pointers to the buffer pointers, so the arrays need these named
        // variables. Eight entries are enough for the longer list of five faces.
        int *pa1 = a1, *pa2 = a2, *pb1 = b1, *pb2 = b2;
        int na1, na2, nb1, nb2;
        quorvane_periodicity_transformation_function_t fa, fb;
        void *ua, *ub;
        ASSERT_EQ(quorvane_mesh_get_face_multiple_periodicity(source, r, &pa1, &na1, &pa2, &na2,
                                                              &fa, &ua),
                  0);
        ASSERT_EQ(quorvane_mesh_get_face_multiple_periodicity(copy, r, &pb1, &nb1, &pb2, &nb2,
                                                              &fb, &ub),
                  0);
        EXPECT_EQ(na1, nb1);
        EXPECT_EQ(na2, nb2);
        EXPECT_EQ(std::memcmp(a1, b1, sizeof a1), 0);
        EXPECT_EQ(std::memcmp(a2, b2, sizeof a2), 0);
        EXPECT_EQ(fa, fb);
        // Equal ids in separate storage: this catches a copy that takes over the source's pointer,
        // which the value comparisons above would miss.
        EXPECT_NE(copy->face_periodicity.records[r - 1].ids1,
                  source->face_periodicity.records[r - 1].ids1);
    }
    // The caller's data is shared, the fitted transformation is the copy's own.
    EXPECT_EQ(copy->face_periodicity.records[0].transformation_data, &caller_data);
    // The flag tells whether the transformation data belongs to the record. The caller's data must
    // stay 0 in the copy, while fitted data is 1 and therefore has to be duplicated, or two meshes
    // would own one block.
    EXPECT_EQ(copy->face_periodicity.records[0].owned, 0);
    EXPECT_EQ(copy->face_periodicity.records[1].owned, 1);
    EXPECT_NE(copy->face_periodicity.records[1].transformation_data,
              source->face_periodicity.records[1].transformation_data);
    // Neither the signature nor the required discretizations come along.
    int is_signed = -1, discretizations = -1;
    // Both outputs start at -1, so the zeros expected below must have been written by the getters.
    quorvane_mesh_is_signed(copy, &is_signed);
    quorvane_mesh_get_required_discretization_on_reference_line_count(copy, &discretizations);
    EXPECT_EQ(is_signed, 0);
    EXPECT_EQ(discretizations, 0);
}

// Gives each test a filled source in a fresh context and checks afterwards that the number of live
// blocks is back where it began. A copy made in this context may be left to it; an independent
// copy has its own context, which the test must delete.
struct CopyTest : ::testing::Test {
    quorvane_context* context = nullptr;
    quorvane_mesh* source = nullptr;
    int64_t live_at_start = 0;

    void SetUp() override {
        // Read before the context exists, so the context and whatever hangs on it are part of what
        // TearDown expects to be released.
        live_at_start = quorvane_stubs_live_blocks();
        context = quorvane_context_new();
        ASSERT_NE(context, nullptr);
        quorvane_context_set_message_callback(context, nullptr, nullptr);
        source = quorvane_mesh_new_in_memory(context);
        ASSERT_NE(source, nullptr);
        fill_every_slot(source);
    }
    void TearDown() override {
        // Deleting the context takes the source with it. The pointer is null here after the test
        // that deletes the context itself, and that call must do nothing.
        quorvane_context_delete(context);
        EXPECT_EQ(quorvane_stubs_live_blocks(), live_at_start);
    }
};

TEST_F(CopyTest, InMemoryCopyMatchesEverySlot) {
    // Comes first because two empty meshes would also agree slot by slot.
    expect_filled_values(source);
    quorvane_mesh* copy = quorvane_mesh_new_in_memory_copy(source);
    ASSERT_NE(copy, nullptr);
    quorvane_context* copy_context = nullptr;
    EXPECT_EQ(quorvane_mesh_get_context(copy, &copy_context), 0);
    EXPECT_EQ(copy_context, context);
    expect_same_slots(source, copy);
    expect_same_extras(source, copy);
    // The copy's data is its own.
    const double moved[3] = {9, 9, 9};
    // Changes the source after the copy was made. The copy must still return the filled x of
    // vertex 1, the slot number times 1000 plus 10.25.
    ASSERT_EQ(quorvane_mesh_set_vertex_coordinates(source, 1, moved), 0);
    double xyz[3];
    ASSERT_EQ(quorvane_mesh_get_vertex_coordinates(copy, 1, xyz), 0);
    EXPECT_EQ(xyz[0], value_of(mesh_slot_number_vertex_coordinates, 1, 0));
    quorvane_mesh_delete(copy);
    // Deleting the copy leaves the source's records intact.
    ASSERT_EQ(source->face_periodicity.count, 2);
    // The last of the five faces, read from the source's own array after the copy has released its
    // records.
    EXPECT_EQ(source->face_periodicity.records[0].ids2[4], 8);
}

TEST_F(CopyTest, IndependentCopyOutlivesItsSource) {
    quorvane_mesh* copy = quorvane_mesh_new_in_memory_independent_copy(source);
    ASSERT_NE(copy, nullptr);
    quorvane_context* copy_context = nullptr;
    ASSERT_EQ(quorvane_mesh_get_context(copy, &copy_context), 0);
    ASSERT_NE(copy_context, nullptr);
    // A separate context is what sets this copy apart from the plain in-memory one, and what lets
    // it survive the deletion below.
    EXPECT_NE(copy_context, context);
    expect_same_slots(source, copy);
    expect_same_extras(source, copy);

    // Everything of the source goes, including its fitted transformation.
    quorvane_context_delete(context);
    // Keeps TearDown from deleting the same context a second time.
    context = nullptr;
    expect_filled_values(copy);
    int f1[8], f2[8];
    int *p1 = f1, *p2 = f2, n1, n2;
    quorvane_periodicity_transformation_function_t function;
    void* data;
    ASSERT_EQ(quorvane_mesh_get_face_multiple_periodicity(copy, 2, &p1, &n1, &p2, &n2, &function,
                                                          &data),
              0);
    const double x[3] = {1, 2, 3};
    double y[3];
    // Calls the transformation through the copy once the source is gone, so it has to work on the
    // copy's own data: z goes from 3 to 3 + 2 = 5.
    ASSERT_EQ(function(x, y, data), 0);
    EXPECT_EQ(y[2], 5.0);
    int n = 0, base[4];
    // Tag 5 is a base tag, so its definition has a single entry, unlike the composite's two.
    EXPECT_EQ(quorvane_mesh_get_composite_tag_definition(copy, 5, &n, base), 0);
    EXPECT_EQ(n, 1);

    // The new context has the default callbacks: its messages go to
    // standard output.
    ::testing::internal::CaptureStdout();
    quorvane_context_send_message(copy_context, 0, "from the copy\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "from the copy\n");

    // Deleting the mesh leaves its context; deleting the context then
    // releases the rest.
    quorvane_mesh_delete(copy);
    quorvane_context_delete(copy_context);
}

// The counterpart of the test above: here the mesh is not deleted first, so the context alone has
// to release it.
TEST_F(CopyTest, IndependentCopyGoesWithItsContext) {
    quorvane_mesh* copy = quorvane_mesh_new_in_memory_independent_copy(source);
    ASSERT_NE(copy, nullptr);
    quorvane_context* copy_context = nullptr;
    ASSERT_EQ(quorvane_mesh_get_context(copy, &copy_context), 0);
    quorvane_context_delete(copy_context);  // TearDown checks nothing is left
}

TEST_F(CopyTest, ForwardingViewMatchesEverySlot) {
    quorvane_mesh* view = quorvane_mesh_new_copy(source);
    ASSERT_NE(view, nullptr);
    // No index beyond the count is tried, because there the source refuses while the view answers
    // with zeros.
    expect_same_slots(source, view, 0);
    // Although the view forwards its attributes, it has its own tag system and periodicity
    // records, so the checks for deep copies hold for it too.
    expect_same_extras(source, view);
    quorvane_mesh_delete(view);
}

TEST_F(CopyTest, ForwardingViewFreezesItemCountsAndWritesThrough) {
    quorvane_mesh* view = quorvane_mesh_new_copy(source);
    ASSERT_NE(view, nullptr);
    const int triangles = kind_count(mesh_entity_kind::triangle);
    int vertices[3] = {-1, -1, -1}, expected[3];
    // Uses the last valid index, the edge of the range the view has frozen. Index 0 further down
    // is refused, so the lower bound is still checked.
    ASSERT_EQ(quorvane_mesh_get_triangle_vertices(source, triangles, expected), 0);
    EXPECT_EQ(quorvane_mesh_get_triangle_vertices(view, triangles, vertices), 0);
    EXPECT_EQ(std::memcmp(vertices, expected, sizeof vertices), 0);
    EXPECT_EQ(quorvane_mesh_get_triangle_vertices(view, 0, vertices), -1);

    // The source grows: the view's count follows, its items stop at the old
    // count and read as zeros beyond it.
    ASSERT_EQ(quorvane_mesh_set_triangle_count(source, triangles + 1), 0);
    const int added[3] = {1, 2, 3};
    ASSERT_EQ(quorvane_mesh_set_triangle_vertices(source, triangles + 1, added), 0);
    int count = 0;
    EXPECT_EQ(quorvane_mesh_get_triangle_count(view, &count), 0);
    EXPECT_EQ(count, triangles + 1);
    int beyond[3] = {-1, -1, -1};
    // The source now holds 1, 2, 3 at this index, yet the view reports success and zeros. The -1
    // start values prove that the zeros were written.
    EXPECT_EQ(quorvane_mesh_get_triangle_vertices(view, triangles + 1, beyond), 0);
    EXPECT_EQ(beyond[0], 0);
    EXPECT_EQ(beyond[1], 0);
    EXPECT_EQ(beyond[2], 0);

    // Zero outputs of the other forwarding shapes beyond the frozen count.
    const int vertex_count = kind_count(mesh_entity_kind::vertex);
    double xyz[3] = {-1, -1, -1};
    EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(view, vertex_count + 1, xyz), 0);
    EXPECT_EQ(xyz[0] + xyz[1] + xyz[2], 0.0);
    double tangent[3] = {-1, -1, -1};
    // Local vertex 7 goes with an edge index that is already beyond the count, and the call still
    // succeeds with zeros.
    EXPECT_EQ(quorvane_mesh_get_edge_vertex_tangent_coordinates(
                  view, kind_count(mesh_entity_kind::edge) + 1, 7, tangent),
              0);
    EXPECT_EQ(tangent[0] + tangent[1] + tangent[2], 0.0);
    // One entry is enough, because code 0 announces an empty list and the getter leaves the array
    // alone.
    int code = -1, list[1] = {-1};
    EXPECT_EQ(quorvane_mesh_get_pyramid_extra_vertices(
                  view, kind_count(mesh_entity_kind::pyramid) + 1, &code, list),
              0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(list[0], -1);  // the list is not written
    int hexa[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(quorvane_mesh_get_hexahedron_vertices(view, 99, hexa), 0);
    for (int v : hexa) EXPECT_EQ(v, 0);

    // Writing through the view writes into the source, counts included.
    const int tag = 4242;
    ASSERT_EQ(quorvane_mesh_set_vertex_tag(view, 1, &tag), 0);
    int read = 0;
    ASSERT_EQ(quorvane_mesh_get_vertex_tag(source, 1, &read), 0);
    EXPECT_EQ(read, tag);
    // Lowers the count through the view and reads it from the source, so count setters forward
    // just as item setters do.
    ASSERT_EQ(quorvane_mesh_set_prism_count(view, 1), 0);
    ASSERT_EQ(quorvane_mesh_get_prism_count(source, &count), 0);
    EXPECT_EQ(count, 1);
    quorvane_mesh_delete(view);
}

TEST_F(CopyTest, CopiesUnderAllocationFailure) {
    // The callback reports whether the copy was made and has to release what it built, as it is
    // run repeatedly. The delete is also reached with a null copy when an allocation failed.
    qtest::alloc_failure_sweep_both([&] {
        quorvane_mesh* copy = quorvane_mesh_new_in_memory_copy(source);
        quorvane_mesh_delete(copy);
        return copy != nullptr;
    });
    qtest::alloc_failure_sweep_both([&] {
        quorvane_mesh* copy = quorvane_mesh_new_in_memory_independent_copy(source);
        if (!copy) return false;
        quorvane_context* copy_context = nullptr;
        quorvane_mesh_get_context(copy, &copy_context);
        // Deleting the copy alone would leave its private context behind on each successful run,
        // so the context is deleted and takes the mesh along.
        quorvane_context_delete(copy_context);
        return true;
    });
    // A view whose forwarding record cannot be made keeps the default getter
    // and is still built, so success after a failure is allowed.
    qtest::alloc_failure_sweep_both(
        [&] {
            quorvane_mesh* view = quorvane_mesh_new_copy(source);
            quorvane_mesh_delete(view);
            return view != nullptr;
        },
        true);
}

// A mesh over caller callbacks that only serve counts and vertex
// coordinates: the default getters of the other slots are skipped.
int three(int* count, void*) {
    *count = 3;
    return 0;
}
int coordinates(int index, double* xyz, void*) {
    // Three different multiples of the index, so swapped components show: vertex 3 becomes (3, 6,
    // -3), which the test below expects.
    xyz[0] = index;
    xyz[1] = 2.0 * index;
    xyz[2] = -index;
    return 0;
}

// Both counts are served but no triangle vertices or tags are. The copy must still have three
// triangles, which read as zeros, and must not fail over the getters that were never set.
TEST(DeepCopy, CallbackMeshCopiesOnlyWhatItServes) {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = quorvane_mesh_new(context);
    ASSERT_NE(mesh, nullptr);
    quorvane_mesh_set_get_vertex_count(mesh, three, nullptr);
    quorvane_mesh_set_get_triangle_count(mesh, three, nullptr);
    quorvane_mesh_set_get_vertex_coordinates(mesh, coordinates, nullptr);
    quorvane_mesh* copy = quorvane_mesh_new_in_memory_copy(mesh);
    ASSERT_NE(copy, nullptr);
    int count = 0;
    EXPECT_EQ(quorvane_mesh_get_vertex_count(copy, &count), 0);
    EXPECT_EQ(count, 3);
    double xyz[3];
    ASSERT_EQ(quorvane_mesh_get_vertex_coordinates(copy, 3, xyz), 0);
    EXPECT_EQ(xyz[0], 3.0);
    EXPECT_EQ(xyz[1], 6.0);
    EXPECT_EQ(xyz[2], -3.0);
    int vertices[3] = {-1, -1, -1}, tag = -1;
    EXPECT_EQ(quorvane_mesh_get_triangle_vertices(copy, 2, vertices), 0);
    EXPECT_EQ(vertices[0] + vertices[1] + vertices[2], 0);
    EXPECT_EQ(quorvane_mesh_get_vertex_tag(copy, 1, &tag), 0);
    EXPECT_EQ(tag, 0);
    // Skipped attributes were never allocated in the copy's store.
    EXPECT_TRUE(mesh_slot_is_empty_store_attribute(copy, mesh_slot_number_triangle_vertices));
    // The served attribute is the counter-check: without it, a function that calls every slot
    // empty would pass.
    EXPECT_FALSE(mesh_slot_is_empty_store_attribute(copy, mesh_slot_number_vertex_coordinates));
    quorvane_context_delete(context);
}

int two(int* count, void*) {
    *count = 2;
    return 0;
}
// Any nonzero status from a getter that was set must abort the copy, unlike a getter that was
// never set, which is skipped.
int failing_tag(int, int*, void*) { return -7; }

TEST(DeepCopy, FailuresLeaveNothingBehind) {
    const int64_t live = quorvane_stubs_live_blocks();
    quorvane_context* context = quorvane_context_new();
    // Subdomains counted but not described; then a getter that fails.
    quorvane_mesh* no_description = quorvane_mesh_new(context);
    quorvane_mesh_set_get_subdomain_count(no_description, two, nullptr);
    quorvane_mesh* failing = quorvane_mesh_new(context);
    quorvane_mesh_set_get_edge_count(failing, two, nullptr);
    quorvane_mesh_set_get_edge_tag(failing, failing_tag, nullptr);
    // The baseline is taken once both sources exist, so after each failed copy the count must be
    // exactly this again. For the independent copy that includes the new context it had started.
    const int64_t with_sources = quorvane_stubs_live_blocks();
    for (quorvane_mesh* source : {no_description, failing}) {
        EXPECT_EQ(quorvane_mesh_new_in_memory_copy(source), nullptr);
        EXPECT_EQ(quorvane_stubs_live_blocks(), with_sources);
        EXPECT_EQ(quorvane_mesh_new_in_memory_independent_copy(source), nullptr);
        EXPECT_EQ(quorvane_stubs_live_blocks(), with_sources);
    }
    // All three ways to copy answer a null source with null instead of reading it.
    EXPECT_EQ(quorvane_mesh_new_in_memory_copy(nullptr), nullptr);
    EXPECT_EQ(quorvane_mesh_new_in_memory_independent_copy(nullptr), nullptr);
    EXPECT_EQ(quorvane_mesh_new_copy(nullptr), nullptr);
    quorvane_context_delete(context);
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);
}

// A caller may set any type code; the copy's buffer takes the longest list.
TEST(DeepCopy, LongestExtraVertexListIsCopiedWhole) {
    // Made without a context of the caller's, so the mesh and its copy are deleted one by one at
    // the end.
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(nullptr);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(quorvane_mesh_set_tetrahedron_count(mesh, 1), 0);
    int list[999];
    for (int i = 0; i < 999; ++i) list[i] = i + 1;
    // 4999 ends in 999, the largest length three digits can express, so the copy has to move 999
    // entries, far more than the four at most in the filled mesh.
    ASSERT_EQ(quorvane_mesh_set_tetrahedron_extra_vertices(mesh, 1, 4999, list), 0);
    quorvane_mesh* copy = quorvane_mesh_new_in_memory_copy(mesh);
    ASSERT_NE(copy, nullptr);
    int code = 0, read[999] = {};
    ASSERT_EQ(quorvane_mesh_get_tetrahedron_extra_vertices(copy, 1, &code, read), 0);
    EXPECT_EQ(code, 4999);
    EXPECT_EQ(std::memcmp(read, list, sizeof list), 0);
    quorvane_mesh_delete(copy);
    quorvane_mesh_delete(mesh);
}

}  // namespace
