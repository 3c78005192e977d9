// The in-memory store: every slot round-trips its values, and the store's
// rules for lazy sizing, stale arrays, extra vertices and subdomains, run
// once plainly and once under the allocation-failure sweep.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "core/context_internal.h"
#include "mesh/mesh_store.h"
#include "mesh_expected_slots.h"
#include "quorvane.h"
#include "support/alloc_sweep.h"

namespace {

using qtest::kExpectedSlots;

// ---- Every slot round-trips through the store --------------------------------

// Fills n bytes with a pattern that no zero-filled or shifted copy matches.
template <class T>
void fill_pattern(T* values, int n, int seed) {
    // Seed 3 gives 301, 302, 303 and so on: neighbours differ, so a copy shifted by one value
    // fails the memcmp, and different seeds keep slots and corners apart.
    for (int i = 0; i < n; ++i) values[i] = T(seed * 100 + i + 1);
}

// One checker for each slot shape; the ROUNDTRIP_ macros pick the member by pasting the shape's
// name. An ASSERT_ that fails in a member returns from that member only, so control goes back to
// the test body, which still deletes the mesh.
struct roundtrip {
    quorvane_mesh* mesh;
    // Slot numbers start at 1, hence the "number - 1" when indexing kExpectedSlots. The number
    // also seeds the patterns, so values from different slots differ.
    int number;

    template <class G, class S>
    void count(G get, S set) {
        // Starts at -1 so that the 0 expected next can only come from the getter having written
        // it.
        int c = -1;
        EXPECT_EQ(get(mesh, &c), 0);
        EXPECT_EQ(c, 0);
        EXPECT_EQ(set(mesh, 7), 0);
        EXPECT_EQ(get(mesh, &c), 0);
        EXPECT_EQ(c, 7);
        EXPECT_EQ(set(mesh, -2), 0);  // stored whatever its value
        EXPECT_EQ(get(mesh, &c), 0);
        EXPECT_EQ(c, -2);
        EXPECT_EQ(get(mesh, nullptr), -1);
    }

    // T appears in no parameter, so the caller has to name it. A count of 3 with only item 2 set
    // leaves item 1 as a neighbour that must read as zeros.
    template <class T, class SetCount, class G, class S>
    void item(SetCount set_kind_count, G get, S set) {
        // The number of values comes from the expected byte size, not from the slot's arity: 24
        // bytes of double, for instance, give 24 / 8 = 3. The result must fit the 8-value buffers
        // below.
        const int values = kExpectedSlots[number - 1].item_bytes / int(sizeof(T));
        ASSERT_GT(values, 0);
        T in[8] = {}, out[8];
        fill_pattern(in, values, number);
        EXPECT_EQ(get(mesh, 1, out), -1);  // count 0
        ASSERT_EQ(set_kind_count(mesh, 3), 0);
        // Setting the count to 3 must allocate nothing: the store sizes an array at the first item
        // set. The store pointer is taken from the vertex count slot's user data, which the slots
        // of one mesh share.
        EXPECT_EQ(mesh_in_memory_store_allocated_count(
                      static_cast<const mesh_in_memory_store*>(mesh->vertex_count.get_user_data),
                      number),
                  0);
        // Emptiness follows stored items, not the count: the attribute is still empty at count 3
        // and stops being so once item 2 is set.
        EXPECT_TRUE(mesh_slot_is_empty_store_attribute(mesh, number));
        EXPECT_EQ(set(mesh, 2, in), 0);
        EXPECT_FALSE(mesh_slot_is_empty_store_attribute(mesh, number));
        // Filling the buffer with 0x7f first means that bytes the getter fails to write show up as
        // a mismatch. It is done again before reading item 1, where the zeros have to be written
        // too.
        std::memset(out, 0x7f, sizeof out);
        EXPECT_EQ(get(mesh, 2, out), 0);
        EXPECT_EQ(std::memcmp(in, out, sizeof(T) * values), 0);
        std::memset(out, 0x7f, sizeof out);
        EXPECT_EQ(get(mesh, 1, out), 0);
        for (int i = 0; i < values; ++i) EXPECT_EQ(out[i], T(0)) << i;
        // Indices run from 1 to the count, so 0 and 4 are the nearest refused values on either
        // side when the count is 3.
        EXPECT_EQ(get(mesh, 4, out), -1);
        EXPECT_EQ(get(mesh, 0, out), -1);
        EXPECT_EQ(set(mesh, 4, in), -1);
        EXPECT_EQ(set(mesh, 0, in), -1);
        EXPECT_EQ(set(mesh, 1, nullptr), -1);
        EXPECT_EQ(get(mesh, 1, nullptr), -1);
    }

    // Here locals is the number of local vertices per element, at most 4 to fit the array of
    // inputs.
    template <class SetCount, class G, class S>
    void vector(SetCount set_kind_count, int locals, G get, S set) {
        ASSERT_EQ(set_kind_count(mesh, 2), 0);
        double in[4][3], out[3];
        // All corners are written before any is read, so a corner that landed on another one's
        // place would be caught. With slot number 9 the seeds are 9, 19, 29 and so on.
        for (int k = 0; k < locals; ++k) {
            fill_pattern(in[k], 3, number + 10 * k);
            EXPECT_EQ(set(mesh, 2, k + 1, in[k]), 0);
        }
        for (int k = 0; k < locals; ++k) {
            EXPECT_EQ(get(mesh, 2, k + 1, out), 0);
            EXPECT_EQ(std::memcmp(in[k], out, sizeof out), 0) << k;
            // Element 1 was never set, so its corners must read as zeros although element 2's are
            // filled. The buffer still holds element 2's non-zero corner from the read above, so
            // the getter has to overwrite it.
            EXPECT_EQ(get(mesh, 1, k + 1, out), 0);
            EXPECT_EQ(out[0] + out[1] + out[2], 0.0);
        }
        // Both indices are checked independently: local vertices 0 and locals + 1 are refused on a
        // valid element, then element 3 is refused with a valid local vertex.
        EXPECT_EQ(get(mesh, 2, 0, out), -1);
        EXPECT_EQ(get(mesh, 2, locals + 1, out), -1);
        EXPECT_EQ(set(mesh, 2, locals + 1, in[0]), -1);
        EXPECT_EQ(get(mesh, 3, 1, out), -1);
    }

    template <class SetCount, class G, class S>
    void extra(SetCount set_kind_count, G get, S set) {
        ASSERT_EQ(set_kind_count(mesh, 2), 0);
        const int list[5] = {11, 12, 13, 14, 15};
        // In the positive codes used here the remainder by 1000 is the number of indices in the
        // list: 3005 carries five, so the setter takes no separate length.
        EXPECT_EQ(set(mesh, 2, 3005, list), 0);
        // The sixth entry is a guard: the getter must write exactly five indices and leave the -1
        // behind them.
        int code = 0, out[6] = {-1, -1, -1, -1, -1, -1};
        EXPECT_EQ(get(mesh, 2, &code, out), 0);
        EXPECT_EQ(code, 3005);
        EXPECT_EQ(std::memcmp(out, list, sizeof list), 0);
        EXPECT_EQ(out[5], -1);
        EXPECT_EQ(get(mesh, 1, &code, out), 0);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(get(mesh, 3, &code, out), -1);
        // Code 2003 promises three indices, so a null list is refused rather than stored as an
        // empty one.
        EXPECT_EQ(set(mesh, 1, 2003, nullptr), -1);
    }

    template <class SetCount, class G, class S>
    void subdomain(SetCount set_kind_count, G get, S set) {
        ASSERT_EQ(set_kind_count(mesh, 2), 0);
        // Four different values, one of them negative, so that swapped fields or a lost sign would
        // show.
        EXPECT_EQ(set(mesh, 2, 9, 3000, 4, -1), 0);
        int f[4] = {};
        EXPECT_EQ(get(mesh, 2, &f[0], &f[1], &f[2], &f[3]), 0);
        EXPECT_EQ(f[0], 9);
        EXPECT_EQ(f[1], 3000);
        EXPECT_EQ(f[2], 4);
        EXPECT_EQ(f[3], -1);
        EXPECT_EQ(get(mesh, 3, &f[0], &f[1], &f[2], &f[3]), -1);
    }
};

// The ROUNDTRIP_ macros share one parameter list even where a parameter goes unused, because the
// test selects among them by pasting the shape and passes the same arguments to each.
#define ROUNDTRIP_COUNT(name, kind, type, arity) \
    r.count(quorvane_mesh_get_##name, quorvane_mesh_set_##name)
// The kind selects the count that governs the item: kind vertex gives
// quorvane_mesh_set_vertex_count.
#define ROUNDTRIP_ITEM(name, kind, type, arity) \
    r.item<type>(quorvane_mesh_set_##kind##_count, quorvane_mesh_get_##name, quorvane_mesh_set_##name)
// For this shape the arity is passed on as the number of local vertices per element.
#define ROUNDTRIP_VECTOR(name, kind, type, arity)                                         \
    r.vector(quorvane_mesh_set_##kind##_count, arity, quorvane_mesh_get_##name,           \
             quorvane_mesh_set_##name)
#define ROUNDTRIP_EXTRA(name, kind, type, arity) \
    r.extra(quorvane_mesh_set_##kind##_count, quorvane_mesh_get_##name, quorvane_mesh_set_##name)
#define ROUNDTRIP_SUBDOMAIN(name, kind, type, arity)                                      \
    r.subdomain(quorvane_mesh_set_##kind##_count, quorvane_mesh_get_##name,               \
                quorvane_mesh_set_##name)

TEST(MeshStore, EverySlotRoundTripsItsValues) {
    // Taken before any mesh exists, so the comparison at the end covers what the meshes of all
    // slots allocated and released.
    const int64_t live = quorvane_stubs_live_blocks();
#define ROUNDTRIP(number, name, kind, shape, type, arity, default_get) \
    {                                                                   \
        SCOPED_TRACE(#name);                                            \
        roundtrip r{quorvane_mesh_new_in_memory(nullptr), number};      \
        ASSERT_NE(r.mesh, nullptr);                                     \
        ROUNDTRIP_##shape(name, kind, type, arity);                     \
        quorvane_mesh_delete(r.mesh);                                   \
    }
    // Expands to one block per slot. Each gets a new mesh, since the checkers expect counts of 0
    // and empty attributes at the start, and its own trace naming the slot.
    QUORVANE_MESH_SLOTS(ROUNDTRIP)
#undef ROUNDTRIP
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);
}

// ---- The store's rules, as a table of cases ---------------------------------------

// A status that may be -5 under the allocation sweep: the case then ends
// and reports failure; any other status must be the expected one.
#define STATUS(expr, expected)                                              \
    do {                                                                    \
        const int status_ = (expr);                                         \
        if (status_ == -5 && (expected) != -5) return false;                \
        EXPECT_EQ(status_, (expected)) << #expr;                            \
    } while (0)
// Setters in a case go through this or STATUS, because a plain EXPECT_EQ would record a simulated
// allocation failure as a test failure. Both return false from the enclosing function, so they fit
// only functions returning bool.
#define OK(expr) STATUS(expr, 0)

// The buffer starts at -1, so expected zeros must really be written. Exact comparison works
// because the cases use small whole numbers, which a double holds exactly.
void expect_xyz(quorvane_mesh* mesh, int vertex, double x, double y, double z) {
    double v[3] = {-1, -1, -1};
    EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(mesh, vertex, v), 0) << vertex;
    EXPECT_EQ(v[0], x) << vertex;
    EXPECT_EQ(v[1], y) << vertex;
    EXPECT_EQ(v[2], z) << vertex;
}

// Folds a refused read into the value -99, which lets the cases check refusal and stored value in
// one expression. No case may therefore store -99 as a tag.
int tag_of(quorvane_mesh* mesh, int vertex) {
    int tag = -99;
    if (quorvane_mesh_get_vertex_tag(mesh, vertex, &tag) != 0) return -99;
    return tag;
}

// Sets nothing, so it needs no STATUS and returns true in every run that reaches it.
bool fresh_mesh(quorvane_mesh* mesh) {
    int count = -1;
#define FRESH_COUNT(name)                                      \
    EXPECT_EQ(quorvane_mesh_get_##name(mesh, &count), 0);      \
    EXPECT_EQ(count, 0);
    FRESH_COUNT(vertex_count)
    FRESH_COUNT(edge_count)
    FRESH_COUNT(triangle_count)
    FRESH_COUNT(quadrangle_count)
    FRESH_COUNT(tetrahedron_count)
    FRESH_COUNT(hexahedron_count)
    FRESH_COUNT(pyramid_count)
    FRESH_COUNT(prism_count)
    FRESH_COUNT(subdomain_count)
#undef FRESH_COUNT
    double xyz[3];
    int ints[8];
    EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(mesh, 1, xyz), -1);
    EXPECT_EQ(quorvane_mesh_get_hexahedron_vertices(mesh, 1, ints), -1);
    EXPECT_EQ(quorvane_mesh_get_prism_extra_vertices(mesh, 1, &ints[0], &ints[1]), -1);
    // All outputs are null, which is allowed for this getter, so the -1 can only come from the
    // index being beyond a count of 0.
    EXPECT_EQ(quorvane_mesh_get_subdomain_description(mesh, 1, nullptr, nullptr, nullptr, nullptr),
              -1);
    int dimension = 0;
    EXPECT_EQ(quorvane_mesh_get_dimension(mesh, &dimension), 0);
    EXPECT_EQ(dimension, 3);
    EXPECT_EQ(mesh->tag_system, nullptr);
    return true;
}

// Reads are bounded by the count, not by what is allocated: with count 3 and no array, vertex 2
// reads as zeros while 4 and 0 are refused.
bool count_without_items(quorvane_mesh* mesh) {
    OK(quorvane_mesh_set_vertex_count(mesh, 3));
    expect_xyz(mesh, 2, 0, 0, 0);
    double v[3];
    EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(mesh, 4, v), -1);
    EXPECT_EQ(quorvane_mesh_get_vertex_coordinates(mesh, 0, v), -1);
    return true;
}

bool raising_the_count_appends(quorvane_mesh* mesh) {
    const double a[3] = {1, 2, 3}, b[3] = {7, 8, 9};
    OK(quorvane_mesh_set_vertex_count(mesh, 3));
    OK(quorvane_mesh_set_vertex_coordinates(mesh, 1, a));
    // The array was sized for 3 vertices when vertex 1 was set. Setting vertex 5 after this has to
    // grow it, keep vertex 1 and zero the new part.
    OK(quorvane_mesh_set_vertex_count(mesh, 5));
    OK(quorvane_mesh_set_vertex_coordinates(mesh, 5, b));
    expect_xyz(mesh, 1, 1, 2, 3);
    for (int i = 2; i <= 4; ++i) expect_xyz(mesh, i, 0, 0, 0);
    expect_xyz(mesh, 5, 7, 8, 9);
    return true;
}

// Uses two attributes under one count, tags 11 to 15 and ids 21 to 25, to show that each array is
// resized on its own when one of its own items is set.
bool lowering_and_raising_the_count(quorvane_mesh* mesh) {
    OK(quorvane_mesh_set_vertex_count(mesh, 5));
    for (int i = 1; i <= 5; ++i) {
        const int tag = 10 + i, id = 20 + i;
        OK(quorvane_mesh_set_vertex_tag(mesh, i, &tag));
        OK(quorvane_mesh_set_vertex_periodic_id(mesh, i, &id));
    }
    OK(quorvane_mesh_set_vertex_count(mesh, 2));
    // Lowering the count only hides items 3 to 5: the reads are refused, which tag_of reports as
    // -99, while the array keeps its five entries.
    for (int i = 3; i <= 5; ++i) EXPECT_EQ(tag_of(mesh, i), -99) << i;
    // Raised again before any item set: the stale array still serves.
    OK(quorvane_mesh_set_vertex_count(mesh, 5));
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(tag_of(mesh, i), 10 + i) << i;
    // A tag set while the count is 2 cuts the tag array, and only it.
    OK(quorvane_mesh_set_vertex_count(mesh, 2));
    const int tag = 31;
    // This set happens at count 2, so the tag array is cut to two entries and tags 13 to 15 are
    // lost. Once the count is 5 again, those items read as 0 instead of their old values.
    OK(quorvane_mesh_set_vertex_tag(mesh, 1, &tag));
    OK(quorvane_mesh_set_vertex_count(mesh, 5));
    EXPECT_EQ(tag_of(mesh, 1), 31);
    EXPECT_EQ(tag_of(mesh, 2), 12);
    for (int i = 3; i <= 5; ++i) EXPECT_EQ(tag_of(mesh, i), 0) << i;
    int id = 0;
    // No id was set while the count was 2, so the id array was not cut and item 5 still holds 20 +
    // 5 = 25.
    EXPECT_EQ(quorvane_mesh_get_vertex_periodic_id(mesh, 5, &id), 0);
    EXPECT_EQ(id, 25);
    return true;
}

bool extra_vertex_codes(quorvane_mesh* mesh) {
    OK(quorvane_mesh_set_triangle_count(mesh, 3));
    const int three[3] = {4, 5, 6};
    OK(quorvane_mesh_set_triangle_extra_vertices(mesh, 1, 2003, three));
    OK(quorvane_mesh_set_triangle_extra_vertices(mesh, 2, 1000, nullptr));  // no indices
    OK(quorvane_mesh_set_triangle_extra_vertices(mesh, 3, -2003, nullptr));  // no list
    int code = 0, out[4] = {-1, -1, -1, -1};
    EXPECT_EQ(quorvane_mesh_get_triangle_extra_vertices(mesh, 1, &code, out), 0);
    EXPECT_EQ(code, 2003);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(out[2], 6);
    EXPECT_EQ(out[3], -1);
    // Shared by the reads whose codes carry no indices; it must keep its -1 entries throughout.
    int untouched[2] = {-1, -1};
    EXPECT_EQ(quorvane_mesh_get_triangle_extra_vertices(mesh, 2, &code, untouched), 0);
    EXPECT_EQ(code, 1000);
    EXPECT_EQ(untouched[0], -1);
    EXPECT_EQ(quorvane_mesh_get_triangle_extra_vertices(mesh, 3, &code, untouched), 0);
    EXPECT_EQ(code, -2003);
    EXPECT_EQ(untouched[0], -1);
    // A shorter list replaces the old one; only its indices are written.
    const int one[1] = {9};
    OK(quorvane_mesh_set_triangle_extra_vertices(mesh, 1, 1001, one));
    int again[3] = {-1, -1, -1};
    EXPECT_EQ(quorvane_mesh_get_triangle_extra_vertices(mesh, 1, &code, again), 0);
    EXPECT_EQ(code, 1001);
    EXPECT_EQ(again[0], 9);
    EXPECT_EQ(again[1], -1);
    // Cutting the tables releases the lists beyond the new count.
    OK(quorvane_mesh_set_triangle_count(mesh, 1));
    // The set, not the lower count, does the cutting. With the count at 1 it drops elements 2 and
    // 3, so element 2 reads as code 0 after the count goes back to 3 rather than as its old 1000.
    OK(quorvane_mesh_set_triangle_extra_vertices(mesh, 1, 2003, three));
    OK(quorvane_mesh_set_triangle_count(mesh, 3));
    EXPECT_EQ(quorvane_mesh_get_triangle_extra_vertices(mesh, 2, &code, untouched), 0);
    EXPECT_EQ(code, 0);
    // Element 1 now has code 2003, so its three indices need somewhere to go and the null list is
    // refused.
    EXPECT_EQ(quorvane_mesh_get_triangle_extra_vertices(mesh, 1, &code, nullptr), -1);
    return true;
}

// Asking only for the code needs no list where the code carries no extra
// vertex: never set, code 0, a bare kind code, a negative code.
bool extra_vertex_code_without_a_list(quorvane_mesh* mesh) {
    OK(quorvane_mesh_set_tetrahedron_count(mesh, 5));
    int code = -7;
    EXPECT_EQ(quorvane_mesh_get_tetrahedron_extra_vertices(mesh, 2, &code, nullptr), 0);
    EXPECT_EQ(code, 0);  // no table yet
    const int six[6] = {1, 2, 3, 4, 5, 6};
    OK(quorvane_mesh_set_tetrahedron_extra_vertices(mesh, 1, 4006, six));
    OK(quorvane_mesh_set_tetrahedron_extra_vertices(mesh, 3, 4000, nullptr));
    OK(quorvane_mesh_set_tetrahedron_extra_vertices(mesh, 4, -4006, nullptr));
    OK(quorvane_mesh_set_tetrahedron_extra_vertices(mesh, 5, 0, nullptr));
    // The code column is what the variable must hold after the call. It is reset to -7 before each
    // row, so -7 in the last row means the getter refused before writing the code.
    const struct {
        int index;
        int status;
        int code;
    } rows[] = {{2, 0, 0}, {3, 0, 4000}, {4, 0, -4006}, {5, 0, 0},
                // Extra vertices to copy and nowhere to put them: refused,
                // nothing written.
                {1, -1, -7}};
    for (const auto& r : rows) {
        code = -7;
        EXPECT_EQ(quorvane_mesh_get_tetrahedron_extra_vertices(mesh, r.index, &code, nullptr),
                  r.status)
            << r.index;
        EXPECT_EQ(code, r.code) << r.index;
    }
    // The code stays required, and the index is still checked.
    EXPECT_EQ(quorvane_mesh_get_tetrahedron_extra_vertices(mesh, 3, nullptr, nullptr), -1);
    EXPECT_EQ(quorvane_mesh_get_tetrahedron_extra_vertices(mesh, 6, &code, nullptr), -1);
    return true;
}

bool subdomain_outputs_may_be_null(quorvane_mesh* mesh) {
    OK(quorvane_mesh_set_subdomain_count(mesh, 2));
    int t = -1, s = -1, i = -1, o = -1;
    EXPECT_EQ(quorvane_mesh_get_subdomain_description(mesh, 2, &t, &s, &i, &o), 0);
    // The four variables start at -1, so a sum of 0 needs them written.
    EXPECT_EQ(t + s + i + o, 0);  // count set, nothing stored: zeros
    OK(quorvane_mesh_set_subdomain_description(mesh, 1, 7, 2000, 3, -1));
    t = s = i = o = -9;
    EXPECT_EQ(quorvane_mesh_get_subdomain_description(mesh, 1, &t, nullptr, nullptr, &o), 0);
    EXPECT_EQ(t, 7);
    EXPECT_EQ(o, -1);
    EXPECT_EQ(quorvane_mesh_get_subdomain_description(mesh, 1, nullptr, &s, &i, nullptr), 0);
    EXPECT_EQ(s, 2000);
    EXPECT_EQ(i, 3);
    // With no output at all the getter still checks the index: it succeeds for subdomain 1 of 2.
    EXPECT_EQ(quorvane_mesh_get_subdomain_description(mesh, 1, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(quorvane_mesh_get_subdomain_description(mesh, 3, &t, &s, &i, &o), -1);
    STATUS(quorvane_mesh_set_subdomain_description(mesh, 3, 1, 1, 1, 1), -1);
    return true;
}

bool vector_local_vertex_ranges(quorvane_mesh* mesh) {
    OK(quorvane_mesh_set_edge_count(mesh, 1));
    OK(quorvane_mesh_set_triangle_count(mesh, 1));
    OK(quorvane_mesh_set_quadrangle_count(mesh, 1));
    double v[3];
    // Nothing has been set yet, so these refusals come from the local vertex range alone: 1 to 2
    // on an edge, 1 to 3 on a triangle and 1 to 4 on a quadrangle.
    EXPECT_EQ(quorvane_mesh_get_edge_vertex_tangent_coordinates(mesh, 1, 0, v), -1);
    EXPECT_EQ(quorvane_mesh_get_edge_vertex_tangent_coordinates(mesh, 1, 3, v), -1);
    EXPECT_EQ(quorvane_mesh_get_triangle_vertex_normal_coordinates(mesh, 1, 4, v), -1);
    EXPECT_EQ(quorvane_mesh_get_quadrangle_vertex_normal_coordinates(mesh, 1, 5, v), -1);
    EXPECT_EQ(quorvane_mesh_get_quadrangle_vertex_normal_coordinates(mesh, 1, 4, v), 0);
    const double n[3] = {0, 0, 1};
    OK(quorvane_mesh_set_quadrangle_vertex_normal_coordinates(mesh, 1, 4, n));
    EXPECT_EQ(quorvane_mesh_get_quadrangle_vertex_normal_coordinates(mesh, 1, 4, v), 0);
    EXPECT_EQ(v[2], 1.0);
    // The buffer still holds 1.0 from corner 4, so reading 0.0 proves that corner 3 was fetched
    // separately and that setting corner 4 did not touch it.
    EXPECT_EQ(quorvane_mesh_get_quadrangle_vertex_normal_coordinates(mesh, 1, 3, v), 0);
    EXPECT_EQ(v[2], 0.0);
    return true;
}

bool negative_and_zero_counts(quorvane_mesh* mesh) {
    OK(quorvane_mesh_set_vertex_count(mesh, 2));
    const int tag = 5;
    OK(quorvane_mesh_set_vertex_tag(mesh, 1, &tag));
    // A negative count refuses every item and leaves the stored data alone.
    OK(quorvane_mesh_set_vertex_count(mesh, -1));
    // The refused set must not resize the array. Tag 5 has to survive both negative counts and be
    // readable again at count 2.
    STATUS(quorvane_mesh_set_vertex_tag(mesh, 1, &tag), -1);
    EXPECT_EQ(tag_of(mesh, 1), -99);
    // The lowest int has no positive counterpart, so a size computed from the count by negating or
    // multiplying would overflow here.
    OK(quorvane_mesh_set_vertex_count(mesh, INT_MIN));
    STATUS(quorvane_mesh_set_vertex_tag(mesh, 1, &tag), -1);
    OK(quorvane_mesh_set_vertex_count(mesh, 2));
    EXPECT_EQ(tag_of(mesh, 1), 5);
    // An item set at count 0 empties that attribute.
    OK(quorvane_mesh_set_vertex_count(mesh, 0));
    // Returns -1 like the negative count but has an effect: the array is cut to zero entries, so
    // vertex 1 reads as 0, not 5, once the count is 2 again.
    STATUS(quorvane_mesh_set_vertex_tag(mesh, 1, &tag), -1);
    OK(quorvane_mesh_set_vertex_count(mesh, 2));
    EXPECT_EQ(tag_of(mesh, 1), 0);
    // The same for extra vertices and subdomains.
    const int list[3] = {1, 2, 3};
    OK(quorvane_mesh_set_edge_count(mesh, -4));
    STATUS(quorvane_mesh_set_edge_extra_vertices(mesh, 1, 2003, list), -1);
    OK(quorvane_mesh_set_subdomain_count(mesh, -4));
    STATUS(quorvane_mesh_set_subdomain_description(mesh, 1, 1, 1, 1, 1), -1);
    return true;
}

bool release_after_count_changes(quorvane_mesh* mesh) {
    // Lists and arrays left at every stage: sized, stale above, stale below.
    const int list[6] = {1, 2, 3, 4, 5, 6};
    OK(quorvane_mesh_set_prism_count(mesh, 4));
    for (int i = 1; i <= 4; ++i) OK(quorvane_mesh_set_prism_extra_vertices(mesh, i, 6006, list));
    OK(quorvane_mesh_set_prism_vertices(mesh, 2, list));
    // No prism item is set after this, so the lists of prisms 2 to 4 stay allocated above the
    // count. Releasing by the current count would leak those three.
    OK(quorvane_mesh_set_prism_count(mesh, 1));
    OK(quorvane_mesh_set_vertex_count(mesh, 8));
    const double xyz[3] = {1, 1, 1};
    OK(quorvane_mesh_set_vertex_normal_coordinates(mesh, 8, xyz));
    // The opposite state: the normals were allocated for 8 vertices and the count now says 100, so
    // the count cannot serve as the array's length.
    OK(quorvane_mesh_set_vertex_count(mesh, 100));
    OK(quorvane_mesh_set_subdomain_count(mesh, 1));
    OK(quorvane_mesh_set_subdomain_description(mesh, 1, 1, 1000, 1, 1));
    OK(quorvane_mesh_set_subdomain_count(mesh, 0));
    return true;  // the runner checks that deleting the mesh releases every block
}

// A case is a plain function that gets a new mesh. It returns false when an allocation failure
// ended it early; wrong values are reported through EXPECT_ and do not change the result.
struct store_case {
    const char* name;
    bool (*run)(quorvane_mesh*);
};

// Both tests below walk this table, so a case added here runs plainly and under the sweep. It must
// therefore send allocating calls through OK or STATUS.
const store_case kCases[] = {
    {"fresh mesh: counts 0, items refused", fresh_mesh},
    {"count without items reads zeros", count_without_items},
    {"raising the count keeps stored entries", raising_the_count_appends},
    {"lowering and raising the count", lowering_and_raising_the_count},
    {"extra vertex codes and lists", extra_vertex_codes},
    {"extra vertex code without a list", extra_vertex_code_without_a_list},
    {"subdomain outputs may be NULL", subdomain_outputs_may_be_null},
    {"vector local vertex ranges", vector_local_vertex_ranges},
    {"negative and zero counts", negative_and_zero_counts},
    {"release after count changes", release_after_count_changes},
};

// Builds a context and an in-memory mesh on it, runs the case, and deletes
// the context (which destroys the mesh).
bool run_case(const store_case& c) {
    quorvane_context* context = quorvane_context_new();
    if (!context) return false;
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    // A failed mesh construction skips the case and yields false, but control still reaches the
    // context's deletion, so what the context holds is released on this path too.
    const bool ok = mesh && c.run(mesh);
    quorvane_context_delete(context);
    return ok;
}

TEST(MeshStore, Cases) {
    for (const store_case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Counted afresh for each case, so a leak is reported under the name of the case that
        // caused it.
        const int64_t live = quorvane_stubs_live_blocks();
        EXPECT_TRUE(run_case(c));
        EXPECT_EQ(quorvane_stubs_live_blocks(), live);
    }
}

TEST(MeshStore, CasesUnderAllocationFailures) {
    for (const store_case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The lambda builds its own context and mesh on each call, so one run leaves no state for
        // the next.
        qtest::alloc_failure_sweep_both([&] { return run_case(c); });
    }
}

// ---- Failure paths in detail ---------------------------------------------------------

TEST(MeshStore, FailedResizeKeepsTheOldEntries) {
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(nullptr);
    ASSERT_NE(mesh, nullptr);
    const int tag = 5, list[3] = {7, 8, 9};
    ASSERT_EQ(quorvane_mesh_set_vertex_count(mesh, 2), 0);
    ASSERT_EQ(quorvane_mesh_set_vertex_tag(mesh, 2, &tag), 0);
    ASSERT_EQ(quorvane_mesh_set_triangle_count(mesh, 1), 0);
    ASSERT_EQ(quorvane_mesh_set_triangle_extra_vertices(mesh, 1, 2003, list), 0);

    ASSERT_EQ(quorvane_mesh_set_vertex_count(mesh, 4), 0);
    // The first argument picks which of the coming allocations fails, 1 being the next one; 0
    // turns failures off again. The tag array holds 2 entries and the count is 4, so setting tag 3
    // must allocate.
    quorvane_stubs_fail_at(1, 0);
    EXPECT_EQ(quorvane_mesh_set_vertex_tag(mesh, 3, &tag), -5);
    quorvane_stubs_fail_at(0, 0);
    // The failed growth must leave the old two-entry array in place, with tag 2 still readable.
    EXPECT_EQ(tag_of(mesh, 2), 5);
    EXPECT_EQ(tag_of(mesh, 3), 0);  // beyond the old allocation: zero, status 0

    ASSERT_EQ(quorvane_mesh_set_triangle_count(mesh, 3), 0);
    // Growing from 1 to 3 elements takes two tables. With n = 2 the first allocation succeeds and
    // the second fails, and element 1 must still read back its code and list after that
    // half-finished growth.
    for (int n = 1; n <= 2; ++n) {  // either table's allocation failing
        quorvane_stubs_fail_at(n, 0);
        EXPECT_EQ(quorvane_mesh_set_triangle_extra_vertices(mesh, 3, 2003, list), -5);
        quorvane_stubs_fail_at(0, 0);
        int code = 0, out[3] = {};
        EXPECT_EQ(quorvane_mesh_get_triangle_extra_vertices(mesh, 1, &code, out), 0);
        EXPECT_EQ(code, 2003);
        EXPECT_EQ(out[2], 9);
    }
    // The list itself failing: the element is left with code 0 and no list.
    ASSERT_EQ(quorvane_mesh_set_triangle_count(mesh, 1), 0);
    // With the count back at 1 the tables need no growth, so the next allocation is the one for
    // the new list.
    quorvane_stubs_fail_at(1, 0);
    EXPECT_EQ(quorvane_mesh_set_triangle_extra_vertices(mesh, 1, 1001, list), -5);
    quorvane_stubs_fail_at(0, 0);
    int code = -1, out[3] = {-1, -1, -1};
    // Unlike a failed resize, a failed list does not keep the old data: code 2003 and its indices
    // are gone, and the getter writes code 0 while leaving the output list alone.
    EXPECT_EQ(quorvane_mesh_get_triangle_extra_vertices(mesh, 1, &code, out), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out[0], -1);
    quorvane_mesh_delete(mesh);
}

// Calls the callbacks directly, without a mesh, passing null as the trailing user data where the
// store is expected.
TEST(MeshStore, CallbacksRefuseANullStore) {
    double xyz[3] = {1, 2, 3};
    int ints[4] = {};
    EXPECT_EQ(mesh_mem_get_vertex_count(ints, nullptr), -1);
    EXPECT_EQ(mesh_mem_set_vertex_count(3, nullptr), -1);
    EXPECT_EQ(mesh_mem_get_vertex_coordinates(1, xyz, nullptr), -1);
    EXPECT_EQ(mesh_mem_set_vertex_coordinates(1, xyz, nullptr), -1);
    EXPECT_EQ(mesh_mem_get_edge_vertex_tangent_coordinates(1, 1, xyz, nullptr), -1);
    EXPECT_EQ(mesh_mem_set_edge_vertex_tangent_coordinates(1, 1, xyz, nullptr), -1);
    EXPECT_EQ(mesh_mem_get_tetrahedron_extra_vertices(1, &ints[0], &ints[1], nullptr), -1);
    // Code 0 needs no list, so the first null is acceptable and the -1 is due to the missing
    // store.
    EXPECT_EQ(mesh_mem_set_tetrahedron_extra_vertices(1, 0, nullptr, nullptr), -1);
    EXPECT_EQ(mesh_mem_get_subdomain_description(1, nullptr, nullptr, nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(mesh_mem_set_subdomain_description(1, 1, 1, 1, 1, nullptr), -1);
    // Without a store the answer is -1, which keeps it apart from the 0 of an attribute that has
    // no array yet.
    EXPECT_EQ(mesh_in_memory_store_allocated_count(nullptr, 2), -1);
    // Has no result to check; the test requires only that freeing a null store returns normally.
    mesh_in_memory_store_free(nullptr);
}

TEST(MeshStore, ConstructionWithAndWithoutAContext) {
    // Without a context: a working mesh that belongs to no context.
    quorvane_mesh* lone = quorvane_mesh_new_in_memory(nullptr);
    ASSERT_NE(lone, nullptr);
    // A deliberately non-null value, so the null expected below must have been written by the
    // getter. The cast pointer is only overwritten, not dereferenced.
    quorvane_context* context = reinterpret_cast<quorvane_context*>(lone);
    EXPECT_EQ(quorvane_mesh_get_context(lone, &context), 0);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(quorvane_mesh_set_vertex_count(lone, 1), 0);
    quorvane_mesh_delete(lone);

    // On a context: every slot is the store's, the subdomain slots included,
    // and deleting the context destroys the mesh.
    context = quorvane_context_new();
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->subdomain_description.get, mesh_mem_get_subdomain_description);
    // Slots of one mesh carry the same store pointer as user data, for setters as for getters.
    EXPECT_EQ(mesh->subdomain_description.set_user_data, mesh->vertex_count.get_user_data);
    EXPECT_EQ(mesh->attached_objects->count, 1);  // the store
    // The context's one attached object is the mesh, as the mesh's is the store. Deleting the
    // context releases both through this chain, so the mesh must not be deleted separately.
    EXPECT_EQ(context->attached_objects->count, 1);
    quorvane_context_delete(context);

    // Covers failures inside construction itself. The context is deleted even when the mesh could
    // not be made, and false tells the sweep that the run was cut short.
    qtest::alloc_failure_sweep_both([] {
        quorvane_context* c = quorvane_context_new();
        if (!c) return false;
        const bool ok = quorvane_mesh_new_in_memory(c) != nullptr;
        quorvane_context_delete(c);
        return ok;
    });
}

}  // namespace
