// The mesh's own data: tag system operations, face periodicity records,
// generic buffer, signature and required discretizations.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "core/tag_system_internal.h"
#include "mesh/mesh_extras.h"
#include "mesh/mesh_internal.h"
#include "quorvane/context.h"
#include "quorvane/mesh.h"
#include "quorvane/mesh_periodicity.h"
#include "quorvane/tag_system.h"
#include "quorvane_stubs_test_hooks.h"
#include "support/alloc_sweep.h"

namespace {

// Checks that data put on a mesh reads back as given, that refused arguments return -1 and running
// out of memory returns -5, and what the mesh holds after such a failure. A fresh context and
// in-memory mesh are made for each test, and some tests add a callback mesh on the same context.
// Teardown deletes just the context and compares the stubs' live block count with the one from
// before setup, so anything a test leaves alive must be freed through the context. The allocation
// tests repeat an operation under failing allocations and must undo its effect before the next
// round.
struct MeshData : ::testing::Test {
    quorvane_context* context = nullptr;
    quorvane_mesh* mesh = nullptr;
    int64_t live_at_start = 0;

    void SetUp() override {
        // The count is read before the context exists, so the context's own blocks are part of the
        // balance that TearDown checks.
        live_at_start = quorvane_stubs_live_blocks();
        context = quorvane_context_new();
        mesh = quorvane_mesh_new_in_memory(context);
        ASSERT_NE(mesh, nullptr);
    }
    void TearDown() override {
        // Meshes made by the tests are not deleted one by one; deleting the context has to release
        // them, or the count below stays too high.
        quorvane_context_delete(context);
        EXPECT_EQ(quorvane_stubs_live_blocks(), live_at_start);
    }

    // Gives the mesh tagged vertices and triangles, entry i of an array going to entity i + 1
    // because entities are numbered from 1. A failing ASSERT returns from this helper alone: the
    // test is marked failed but its body runs on.
    void set_tags(int vertex_tags_count, const int* vertex_tags, int triangle_tags_count,
                  const int* triangle_tags) {
        ASSERT_EQ(quorvane_mesh_set_vertex_count(mesh, vertex_tags_count), 0);
        for (int i = 0; i < vertex_tags_count; ++i)
            ASSERT_EQ(quorvane_mesh_set_vertex_tag(mesh, i + 1, &vertex_tags[i]), 0);
        ASSERT_EQ(quorvane_mesh_set_triangle_count(mesh, triangle_tags_count), 0);
        for (int i = 0; i < triangle_tags_count; ++i)
            ASSERT_EQ(quorvane_mesh_set_triangle_tag(mesh, i + 1, &triangle_tags[i]), 0);
    }
    // Follows three internal pointers without a check, so call it only once the mesh has a tag
    // system.
    int tag_system_buckets() const { return mesh->tag_system->composite->keys->bucket_count; }
};

// ---- Tag system ----------------------------------------------------------------

TEST_F(MeshData, WithoutTagSystemATagIsItsOwnDefinition) {
    // A non-null start value, never dereferenced, so that the nullptr below proves the getter
    // wrote its output.
    quorvane_tag_system* tags = reinterpret_cast<quorvane_tag_system*>(1);
    EXPECT_EQ(quorvane_mesh_get_tag_system(mesh, &tags), 0);
    EXPECT_EQ(tags, nullptr);
    int count = -1, base[4] = {-1, -1, -1, -1};
    EXPECT_EQ(quorvane_mesh_get_composite_tag_definition(mesh, 7, &count, base), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(base[0], 7);
    // Reset so that the 0 expected below must come from the list call. With a count of 0 that call
    // still writes the first entry, so a caller needs room for at least one int.
    base[0] = -1;
    EXPECT_EQ(quorvane_mesh_get_composite_tag_list(mesh, &count, base), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(base[0], 0);
    // NULL arguments.
    EXPECT_EQ(quorvane_mesh_get_tag_system(mesh, nullptr), -1);
    EXPECT_EQ(quorvane_mesh_get_tag_system(nullptr, &tags), -1);
    EXPECT_EQ(quorvane_mesh_get_composite_tag_definition(mesh, 7, nullptr, base), -1);
    EXPECT_EQ(quorvane_mesh_get_composite_tag_definition(mesh, 7, &count, nullptr), -1);
    EXPECT_EQ(quorvane_mesh_get_composite_tag_list(mesh, &count, nullptr), -1);
    EXPECT_EQ(quorvane_mesh_set_tag_system(nullptr, nullptr), -1);
    EXPECT_EQ(quorvane_mesh_clear_tag_system(nullptr), -1);
    // Clearing a mesh that has no tag system is a success, not an error.
    EXPECT_EQ(quorvane_mesh_clear_tag_system(mesh), 0);
}

// Takes one tag system through set, lookup, clone, failed clone and clear. The base tags 2 and 3
// form one composite tag, which is then used to recognise the copy.
TEST_F(MeshData, SetClearAndCloneTagSystem) {
    quorvane_tag_system* tags = quorvane_tag_system_new(4);
    ASSERT_EQ(quorvane_tag_system_add_base_tag(tags, 2), 0);
    ASSERT_EQ(quorvane_tag_system_add_base_tag(tags, 3), 0);
    int pair[2] = {2, 3}, composite = 0;
    ASSERT_EQ(quorvane_tag_system_get_composite_tag(tags, pair, 2, &composite), 0);
    ASSERT_EQ(quorvane_mesh_set_tag_system(mesh, tags), 0);
    int count = 0, base[4] = {};
    EXPECT_EQ(quorvane_mesh_get_composite_tag_definition(mesh, composite, &count, base), 0);
    EXPECT_EQ(count, 2);
    // Status 1 means the tag is unknown to an existing tag system, as distinct from -1 for bad
    // arguments. Without a tag system the same kind of lookup succeeds, as the test above shows
    // for tag 7.
    EXPECT_EQ(quorvane_mesh_get_composite_tag_definition(mesh, 99, &count, base), 1);
    EXPECT_EQ(quorvane_mesh_get_composite_tag_list(mesh, &count, base), 0);
    // The list holds composite tags only: the base tags 2 and 3 are not counted.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(base[0], composite);

    quorvane_mesh* other = quorvane_mesh_new_in_memory(context);
    EXPECT_EQ(quorvane_mesh_clone_tag_system(mesh, nullptr), -1);
    EXPECT_EQ(quorvane_mesh_clone_tag_system(nullptr, other), -1);
    ASSERT_EQ(quorvane_mesh_clone_tag_system(mesh, other), 0);
    ASSERT_NE(other->tag_system, nullptr);
    // The clone must be a separate object that keeps the numbering, so the composite number
    // obtained from the source is valid in the copy too. The presence calls answer 0 for
    // "present", like a status.
    EXPECT_NE(other->tag_system, tags);
    EXPECT_EQ(quorvane_tag_system_is_tag_present(other->tag_system, composite), 0);

    // A failed clone says so and leaves the target without a tag system.
    quorvane_tag_system* previous = other->tag_system;
    // Failure is switched on just around the clone and switched off by the (0, 0) call before
    // anything else allocates. The old pointer is saved first because the clone overwrites the
    // field without freeing what it pointed to.
    quorvane_stubs_fail_at(1, 1);
    EXPECT_EQ(quorvane_mesh_clone_tag_system(mesh, other), -5);
    quorvane_stubs_fail_at(0, 0);
    EXPECT_EQ(other->tag_system, nullptr);
    quorvane_tag_system_delete(previous);  // replaced tag systems stay the caller's

    // A source without a tag system clears the target's field.
    quorvane_mesh* bare = quorvane_mesh_new_in_memory(context);
    ASSERT_EQ(quorvane_mesh_clone_tag_system(mesh, other), 0);
    // Saved again for the same reason: cloning from the bare mesh nulls the field, and this
    // pointer would be the last way to free the copy.
    previous = other->tag_system;
    EXPECT_EQ(quorvane_mesh_clone_tag_system(bare, other), 0);
    EXPECT_EQ(other->tag_system, nullptr);
    quorvane_tag_system_delete(previous);

    // The test does not delete `tags` itself, so the block balance in TearDown also relies on this
    // call to give its memory back.
    EXPECT_EQ(quorvane_mesh_clear_tag_system(mesh), 0);
    EXPECT_EQ(mesh->tag_system, nullptr);
}

TEST_F(MeshData, TagSystemFromExistingTagsIsRebuiltForLargeTags) {
    // Tag 5 occurs in both lists, so that the count below shows duplicates being merged.
    const int vertex_tags[2] = {3, 5}, triangle_tags[2] = {5, 400};
    set_tags(2, vertex_tags, 2, triangle_tags);
    ASSERT_EQ(quorvane_mesh_create_tag_system_from_existing_tags(mesh), 0);
    ASSERT_NE(mesh->tag_system, nullptr);
    EXPECT_EQ(tag_system_buckets(), 4000 + 3);  // 3 x 400 > 1000: sized 10 x 400
    for (int tag : {0, 3, 5, 400}) EXPECT_EQ(quorvane_tag_system_is_base_tag_present(mesh->tag_system, tag), 0) << tag;
    int count = 0;
    quorvane_tag_system_get_tag_count(mesh->tag_system, &count);
    // The four are 0, 3, 5 and 400: 0 is a base tag although no entity here carries it, and 5 is
    // counted once.
    EXPECT_EQ(count, 4);
}

TEST_F(MeshData, TagSystemFromExistingTagsStaysBoundedForHugeTags) {
    // Ten times INT_MAX does not fit in an int, so sizing by the largest tag has to be capped. The
    // negative extreme is -INT_MAX, whose magnitude is still a valid int, unlike that of INT_MIN.
    const int vertex_tags[3] = {INT_MAX, -INT_MAX, 12}, triangle_tags[1] = {1 << 30};
    set_tags(3, vertex_tags, 1, triangle_tags);
    ASSERT_EQ(quorvane_mesh_create_tag_system_from_existing_tags(mesh), 0);
    // The cap is 131072 plus the same 3 as in the test above, whatever the tags are; the tags
    // themselves must still all be found.
    EXPECT_LE(tag_system_buckets(), (1 << 17) + 3);
    for (int tag : {INT_MAX, -INT_MAX, 12, 1 << 30})
        EXPECT_EQ(quorvane_tag_system_is_base_tag_present(mesh->tag_system, tag), 0) << tag;
}

TEST_F(MeshData, TagSystemFromExistingTagsAddsToAnExistingOne) {
    // By the rule of the tests above, 3 x 9000 > 1000 would call for a rebuild, which makes the
    // unchanged pointer below meaningful.
    const int vertex_tags[1] = {9000}, triangle_tags[1] = {4};
    set_tags(1, vertex_tags, 1, triangle_tags);
    quorvane_tag_system* tags = quorvane_tag_system_new(2);
    ASSERT_EQ(quorvane_tag_system_add_base_tag(tags, 77), 0);
    ASSERT_EQ(quorvane_mesh_set_tag_system(mesh, tags), 0);
    ASSERT_EQ(quorvane_mesh_create_tag_system_from_existing_tags(mesh), 0);
    EXPECT_EQ(mesh->tag_system, tags);  // no rebuild of a tag system the caller set
    // 77 was added by the caller and the other two come from the mesh, so existing tags survive
    // and new ones are added beside them.
    for (int tag : {77, 9000, 4}) EXPECT_EQ(quorvane_tag_system_is_base_tag_present(tags, tag), 0);
}

// Serves as the count callback for vertices, edges and subdomains alike; the user data is ignored.
int two(int* count, void*) {
    *count = 2;
    return 0;
}
// Gives the same tag to whatever index is asked, so two edges lead to a single base tag 6.
int tag_six(int, int* value, void*) {
    *value = 6;
    return 0;
}
// Fails without writing a count. The value -9 differs from the -1 and -5 expected elsewhere, so
// seeing it come back proves that it was passed through.
int no_subdomains(int*, void*) { return -9; }

TEST_F(MeshData, TagSystemFromExistingTagsReturnsTheSubdomainPassStatus) {
    // A mesh over callbacks: edge tags, subdomains counted but not described.
    quorvane_mesh* callbacks = quorvane_mesh_new(context);
    quorvane_mesh_set_get_edge_count(callbacks, two, nullptr);
    quorvane_mesh_set_get_edge_tag(callbacks, tag_six, nullptr);
    // Two subdomains are announced but no description callback is installed, so reading the first
    // one yields the -1 expected below.
    quorvane_mesh_set_get_subdomain_count(callbacks, two, nullptr);
    EXPECT_EQ(quorvane_mesh_create_tag_system_from_existing_tags(callbacks), -1);
    // Despite the -1 the mesh keeps the tag system with the edge tag in it: a bad status from the
    // subdomains does not undo the earlier passes.
    ASSERT_NE(callbacks->tag_system, nullptr);
    EXPECT_EQ(quorvane_tag_system_is_base_tag_present(callbacks->tag_system, 6), 0);
    // A failing subdomain count read is returned as it is.
    quorvane_mesh_set_get_subdomain_count(callbacks, no_subdomains, nullptr);
    EXPECT_EQ(quorvane_mesh_create_tag_system_from_existing_tags(callbacks), -9);
    // Subdomain tags become base tags too.
    ASSERT_EQ(quorvane_mesh_set_subdomain_count(mesh, 1), 0);
    // Of this description, 31 is the number that has to turn up as a base tag.
    ASSERT_EQ(quorvane_mesh_set_subdomain_description(mesh, 1, 31, 2000, 1, 1), 0);
    EXPECT_EQ(quorvane_mesh_create_tag_system_from_existing_tags(mesh), 0);
    EXPECT_EQ(quorvane_tag_system_is_base_tag_present(mesh->tag_system, 31), 0);
    EXPECT_EQ(quorvane_mesh_create_tag_system_from_existing_tags(nullptr), -1);
}

// Returns -5, the same number as out of memory, to show that the status of a getter is not
// mistaken for a failed add.
int vertex_tag_fails(int, int*, void*) { return -5; }
int one(int* count, void*) {
    *count = 1;
    return 0;
}
// The same -5 from a subdomain description, where it does become the result of the whole
// operation.
int description_fails(int, int*, int*, int*, int*, void*) { return -5; }

// A getter's failure, even -5, ends only its kind's pass; only a failed add
// (out of memory inside the tag system) ends the operation.
TEST_F(MeshData, TagSystemFromExistingTagsGetterFailureEndsOnlyItsPass) {
    quorvane_mesh* callbacks = quorvane_mesh_new(context);
    quorvane_mesh_set_get_vertex_count(callbacks, two, nullptr);
    quorvane_mesh_set_get_vertex_tag(callbacks, vertex_tag_fails, nullptr);
    quorvane_mesh_set_get_edge_count(callbacks, two, nullptr);
    quorvane_mesh_set_get_edge_tag(callbacks, tag_six, nullptr);
    // The vertex pass stops at its first tag, yet the result is 0 and the edge pass still runs, as
    // tag 6 below proves.
    EXPECT_EQ(quorvane_mesh_create_tag_system_from_existing_tags(callbacks), 0);
    ASSERT_NE(callbacks->tag_system, nullptr);
    EXPECT_EQ(quorvane_tag_system_is_base_tag_present(callbacks->tag_system, 6), 0);
    // A subdomain getter's -5 is the operation's status; the tags stay.
    quorvane_mesh_set_get_subdomain_count(callbacks, one, nullptr);
    quorvane_mesh_set_get_subdomain_description(callbacks, description_fails, nullptr);
    // Without this the second run would add to the tag system left by the first, and finding tag 6
    // afterwards would prove nothing.
    quorvane_mesh_clear_tag_system(callbacks);
    EXPECT_EQ(quorvane_mesh_create_tag_system_from_existing_tags(callbacks), -5);
    ASSERT_NE(callbacks->tag_system, nullptr);
    EXPECT_EQ(quorvane_tag_system_is_base_tag_present(callbacks->tag_system, 6), 0);
}

TEST_F(MeshData, TagSystemFromExistingTagsUnderAllocationFailure) {
    int vertex_tags[40], triangle_tags[30];
    // The tags are 0, 100, ..., 3900, enough adds for failures to strike at many different points.
    for (int i = 0; i < 40; ++i) vertex_tags[i] = 100 * i;  // rebuilt: 3 x 3900 > 1000
    for (int i = 0; i < 30; ++i) triangle_tags[i] = -i;
    set_tags(40, vertex_tags, 30, triangle_tags);
    // The body runs again and again while allocations are made to fail, and returns whether the
    // operation got through. Each round must end with the mesh as it began.
    qtest::alloc_failure_sweep_both([&] {
        const quorvane_status status = quorvane_mesh_create_tag_system_from_existing_tags(mesh);
        const bool ok = status == 0;
        if (!ok) {
            EXPECT_EQ(status, -5);
            // Out of memory leaves no half-filled tag system behind, in contrast to a failing
            // getter, after which the tags read so far stay.
            EXPECT_EQ(mesh->tag_system, nullptr);
        } else {
            int count = 0;
            quorvane_tag_system_get_tag_count(mesh->tag_system, &count);
            // 69 in all: the shared 0, the 39 values 100 to 3900 and the 29 values -1 to -29.
            EXPECT_EQ(count, 1 + 39 + 29);  // 0 appears in both lists
        }
        // Needed on both paths: a tag system left over would turn the next round into an add to an
        // existing one, which takes another path than building it.
        quorvane_mesh_clear_tag_system(mesh);
        return ok;
    });
}

// ---- Face periodicity ------------------------------------------------------------

TEST_F(MeshData, FacePeriodicityRecordsReadBackInOrder) {
    // Record r takes r + 1 entries of row r and 4 - r entries of the next row, so the lengths are
    // 1 and 4, 2 and 3, 3 and 2. Swapped lists or lengths would show.
    int lists[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    int user[3];
    EXPECT_EQ(mesh->face_periodicity.capacity, 0);
    for (int r = 0; r < 3; ++r) {
        ASSERT_EQ(quorvane_mesh_add_face_multiple_periodicity_with_transformation_function(
                      mesh, lists[r], r + 1, lists[(r + 1) % 3], 4 - r, nullptr, &user[r]),
                  0);
        // The first record creates room for seven, and the next two must fit without another
        // growth.
        EXPECT_EQ(mesh->face_periodicity.capacity, 7);
    }
    int count = 0;
    ASSERT_EQ(quorvane_mesh_get_face_multiple_periodicity_count(mesh, &count), 0);
    EXPECT_EQ(count, 3);
    for (int r = 0; r < 3; ++r) {
        int a[4] = {}, b[4] = {};
        // The getter is handed the addresses of pointers that already lead to buffers; it fills
        // those buffers, as the comparisons of a and b below rely on.
        int *pa = a, *pb = b, na = 0, nb = 0;
        // Starts as a real function so that the nullptr expected later must have been written by
        // the getter.
        quorvane_periodicity_transformation_function_t function = periodicity_transformation_apply;
        void* data = nullptr;
        ASSERT_EQ(quorvane_mesh_get_face_multiple_periodicity(mesh, r + 1, &pa, &na, &pb, &nb,
                                                              &function, &data),
                  0);
        EXPECT_EQ(na, r + 1);
        EXPECT_EQ(nb, 4 - r);
        EXPECT_EQ(std::memcmp(a, lists[r], na * sizeof(int)), 0);
        EXPECT_EQ(std::memcmp(b, lists[(r + 1) % 3], nb * sizeof(int)), 0);
        EXPECT_EQ(function, nullptr);
        // The user data comes back as the very address that was given, not as a copy of what it
        // points to.
        EXPECT_EQ(data, &user[r]);
    }
    int a[4], b[4];
    int *pa = a, *pb = b, na, nb;
    quorvane_periodicity_transformation_function_t function;
    void* data;
    // With three records the valid indices are 1 to 3, so these are the values just below, just
    // above and negative.
    for (int i : {0, 4, -1})
        EXPECT_EQ(quorvane_mesh_get_face_multiple_periodicity(mesh, i, &pa, &na, &pb, &nb,
                                                              &function, &data),
                  -1);
    EXPECT_EQ(quorvane_mesh_get_face_multiple_periodicity(mesh, 1, &pa, &na, &pb, nullptr,
                                                          &function, &data),
              -1);
    // A valid pointer to a null buffer is refused as well: the caller must supply the storage.
    int* missing = nullptr;
    EXPECT_EQ(quorvane_mesh_get_face_multiple_periodicity(mesh, 1, &missing, &na, &pb, &nb,
                                                          &function, &data),
              -1);
    EXPECT_EQ(quorvane_mesh_get_face_multiple_periodicity_count(mesh, nullptr), -1);
    EXPECT_EQ(quorvane_mesh_add_face_multiple_periodicity_with_transformation_function(
                  mesh, nullptr, 1, lists[0], 1, nullptr, nullptr),
              -1);
    EXPECT_EQ(quorvane_mesh_add_face_multiple_periodicity_with_transformation_function(
                  nullptr, lists[0], 1, lists[0], 1, nullptr, nullptr),
              -1);
}

TEST_F(MeshData, FacePeriodicityByPoints) {
    int f1[2] = {1, 2}, f2[2] = {3, 4};
    // Three points with three coordinates each. The unit vector x goes to y, y goes to -x and z
    // stays, which fixes the quarter turn used further down.
    double s[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, d[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    // Two source points against three targets: refused, yet appended.
    EXPECT_EQ(quorvane_mesh_add_face_multiple_periodicity_with_transformation_function_by_points(
                  mesh, f1, 2, f2, 2, s, 2, d, 3),
              -1);
    int count = 0;
    quorvane_mesh_get_face_multiple_periodicity_count(mesh, &count);
    // A return of -1 here does not mean that nothing changed: a caller who retries adds a second
    // record.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mesh->face_periodicity.records[0].transformation_function, nullptr);
    // A quarter turn about z.
    ASSERT_EQ(quorvane_mesh_add_face_multiple_periodicity_with_transformation_function_by_points(
                  mesh, f1, 2, f2, 1, s, 3, d, 3),
              0);
    int a[2], b[2];
    int *pa = a, *pb = b, na, nb;
    quorvane_periodicity_transformation_function_t function = nullptr;
    void* data = nullptr;
    // Index 2, because the refused call above already took index 1.
    ASSERT_EQ(quorvane_mesh_get_face_multiple_periodicity(mesh, 2, &pa, &na, &pb, &nb, &function,
                                                          &data),
              0);
    ASSERT_NE(function, nullptr);
    // Turned by 90 degrees about z, (2, 0, 5) becomes (0, 2, 5); the third coordinate shows that z
    // is left alone.
    const double x[3] = {2, 0, 5};
    double y[3];
    EXPECT_EQ(function(x, y, data), 0);
    EXPECT_NEAR(y[0], 0.0, 1e-14);
    EXPECT_NEAR(y[1], 2.0, 1e-14);
    EXPECT_NEAR(y[2], 5.0, 1e-14);
    EXPECT_EQ(quorvane_mesh_add_face_multiple_periodicity_with_transformation_function_by_points(
                  mesh, f1, 2, f2, 2, nullptr, 1, d, 1),
              -1);
    quorvane_mesh_get_face_multiple_periodicity_count(mesh, &count);
    // Still two: a null point list is refused before anything is appended, unlike the mismatched
    // counts above.
    EXPECT_EQ(count, 2);
}

TEST_F(MeshData, FacePeriodicityUnderAllocationFailure) {
    int f1[3] = {1, 2, 3}, f2[1] = {4};
    double s[3] = {0, 0, 0}, d[3] = {1, 1, 1};
    qtest::alloc_failure_sweep_both([&] {
        const int before = mesh->face_periodicity.count;
        const quorvane_status status =
            quorvane_mesh_add_face_multiple_periodicity_with_transformation_function_by_points(
                mesh, f1, 3, f2, 1, s, 1, d, 1);
        if (status == -5) {
            // Either nothing appended, or appended without a transformation.
            const int after = mesh->face_periodicity.count;
            // The order of the two tests matters: when nothing was appended the array may be
            // empty, and records[after - 1] must not be read then.
            EXPECT_TRUE(after == before || mesh->face_periodicity.records[after - 1].transformation_function == nullptr);
        }
        // Records are never removed: release them to balance the sweep.
        periodicity_record_array_release(&mesh->face_periodicity);
        return status == 0;
    });
}

// ---- Generic buffer ------------------------------------------------------------

TEST_F(MeshData, GenericBufferCoversEveryList) {
    // Read as bytes so that each one can be checked: a mesh without any lists still gives a buffer
    // with at least these 216 zeroed bytes.
    unsigned char* buffer = static_cast<unsigned char*>(quorvane_mesh_calloc_generic_buffer(mesh));
    ASSERT_NE(buffer, nullptr);
    for (int i = 0; i < 216; ++i) ASSERT_EQ(buffer[i], 0) << i;
    quorvane_mesh_free_generic_buffer(buffer);
    quorvane_mesh_free_generic_buffer(nullptr);
    EXPECT_EQ(quorvane_mesh_calloc_generic_buffer(nullptr), nullptr);

    int ten[10], hundred[100];
    for (int i = 0; i < 100; ++i) hundred[i] = i + 1;
    for (int i = 0; i < 10; ++i) ten[i] = -i;
    ASSERT_EQ(quorvane_mesh_add_face_multiple_periodicity_with_transformation_function(
                  mesh, ten, 10, hundred, 100, nullptr, nullptr),
              0);
    // The longer of the two lists decides: 100 ints of 4 bytes are 400 bytes, so one buffer can
    // hold either list of the record.
    EXPECT_EQ(mesh->generic_buffer_size, 400);
    // Two buffers are taken because the getter below fills both lists in the same call.
    int* first = static_cast<int*>(quorvane_mesh_calloc_generic_buffer(mesh));
    int* second = static_cast<int*>(quorvane_mesh_calloc_generic_buffer(mesh));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The last entry is zero now and 100 after the getter, which shows that the far end of the
    // buffer is really used.
    EXPECT_EQ(second[99], 0);
    int n1, n2;
    quorvane_periodicity_transformation_function_t function;
    void* data;
    ASSERT_EQ(quorvane_mesh_get_face_multiple_periodicity(mesh, 1, &first, &n1, &second, &n2,
                                                          &function, &data),
              0);
    EXPECT_EQ(second[99], 100);
    EXPECT_EQ(first[9], -9);
    quorvane_mesh_free_generic_buffer(first);
    quorvane_mesh_free_generic_buffer(second);

    // A tag system with a long composite tag raises the size further.
    quorvane_tag_system* tags = quorvane_tag_system_new(4);
    int base[200];
    for (int i = 0; i < 200; ++i) {
        base[i] = i + 1;
        ASSERT_EQ(quorvane_tag_system_add_base_tag(tags, base[i]), 0);
    }
    int composite = 0;
    ASSERT_EQ(quorvane_tag_system_get_composite_tag(tags, base, 200, &composite), 0);
    quorvane_mesh_set_tag_system(mesh, tags);
    // Allocated after the tag system is set: 200 tags need 800 bytes, and a buffer taken while the
    // size was 400 would be overrun by the definition below.
    int* definition = static_cast<int*>(quorvane_mesh_calloc_generic_buffer(mesh));
    int count = 0;
    ASSERT_EQ(quorvane_mesh_get_composite_tag_definition(mesh, composite, &count, definition), 0);
    EXPECT_EQ(count, 200);
    quorvane_mesh_free_generic_buffer(definition);
}

// ---- Signature ---------------------------------------------------------------------

TEST_F(MeshData, Signature) {
    int is_signed = -1;
    EXPECT_EQ(quorvane_mesh_is_signed(mesh, &is_signed), 0);
    EXPECT_EQ(is_signed, 0);
    // The zero byte in the middle shows that the given length counts, not the first terminator.
    ASSERT_EQ(quorvane_mesh_set_signature(mesh, "a\0bc", 4), 0);
    char* bytes = nullptr;
    int length = 0;
    ASSERT_EQ(quorvane_mesh_get_signature(mesh, &bytes, &length), 0);
    ASSERT_EQ(length, 4);
    // Five bytes are compared for a length of 4: a terminating zero follows the signature and is
    // not part of the length.
    EXPECT_EQ(std::memcmp(bytes, "a\0bc\0", 5), 0);
    EXPECT_EQ(quorvane_mesh_is_signed(mesh, &is_signed), 0);
    EXPECT_EQ(is_signed, 1);
    // Handing back the mesh's own pointer works: copied before released.
    ASSERT_EQ(quorvane_mesh_set_signature(mesh, bytes + 2, 2), 0);
    // The pointer has to be fetched again, since the old one led into storage that the set call
    // has released.
    ASSERT_EQ(quorvane_mesh_get_signature(mesh, &bytes, &length), 0);
    EXPECT_EQ(length, 2);
    EXPECT_STREQ(bytes, "bc");
    // An empty signature is one zero byte and does not sign.
    ASSERT_EQ(quorvane_mesh_set_signature(mesh, "", 0), 0);
    ASSERT_EQ(quorvane_mesh_get_signature(mesh, &bytes, &length), 0);
    // An empty signature gives a valid pointer, unlike the null pointer after running out of
    // memory below; the length is 0 in both cases.
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], '\0');
    EXPECT_EQ(length, 0);
    EXPECT_EQ(quorvane_mesh_is_signed(mesh, &is_signed), 0);
    EXPECT_EQ(is_signed, 0);
    // Out of memory: no signature left.
    ASSERT_EQ(quorvane_mesh_set_signature(mesh, "xyz", 3), 0);
    quorvane_stubs_fail_at(1, 0);
    // The old "xyz" is lost as well, so a caller cannot fall back on the earlier signature after
    // -5.
    EXPECT_EQ(quorvane_mesh_set_signature(mesh, "longer", 6), -5);
    quorvane_stubs_fail_at(0, 0);
    ASSERT_EQ(quorvane_mesh_get_signature(mesh, &bytes, &length), 0);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 0);
    // Refused arguments leave the signature alone; NULL outputs are skipped.
    ASSERT_EQ(quorvane_mesh_set_signature(mesh, "ok", 2), 0);
    EXPECT_EQ(quorvane_mesh_set_signature(mesh, "ok", -1), -1);
    EXPECT_EQ(quorvane_mesh_set_signature(mesh, nullptr, 3), -1);
    EXPECT_EQ(quorvane_mesh_set_signature(nullptr, "ok", 2), -1);
    EXPECT_EQ(quorvane_mesh_get_signature(mesh, nullptr, &length), 0);
    // The length 2 also proves that "ok" survived the refused calls above.
    EXPECT_EQ(length, 2);
    EXPECT_EQ(quorvane_mesh_is_signed(mesh, nullptr), 0);
    EXPECT_EQ(quorvane_mesh_get_signature(nullptr, &bytes, &length), -1);
    EXPECT_EQ(quorvane_mesh_is_signed(nullptr, &is_signed), -1);
}

// ---- Required discretizations ------------------------------------------------------

TEST_F(MeshData, RequiredDiscretizationsKeepTheirOrder) {
    int count = -1;
    EXPECT_EQ(quorvane_mesh_get_required_discretization_on_reference_line_count(mesh, &count), 0);
    EXPECT_EQ(count, 0);
    // The list pointers are left unset on purpose: unlike the periodicity getter, this one sets
    // them itself and needs no buffers from the caller.
    int line, n, *ids;
    double* xyz;
    EXPECT_EQ(quorvane_mesh_get_required_discretization_on_reference_line(mesh, 1, &line, &n,
                                                                            &ids, &xyz),
              -1);
    for (int r = 1; r <= 12; ++r) {
        // These arrays end with each turn of the loop while the values are read after it, so the
        // mesh has to keep its own copy.
        int given_ids[12];
        double given_xyz[36];
        for (int i = 0; i < r; ++i) {
            given_ids[i] = 100 * r + i;
            // All values are multiples of 1/8 and so exact in binary, which allows the plain
            // equality check further down.
            for (int c = 0; c < 3; ++c) given_xyz[3 * i + c] = r + 0.5 * i + 0.125 * c;
        }
        // The line number repeats, for example 1 for r = 1, 6 and 11, and still each call adds a
        // record of its own instead of replacing one.
        ASSERT_EQ(quorvane_mesh_set_required_discretization_on_reference_line(
                      mesh, r % 5, r, given_ids, given_xyz),
                  0);
    }
    EXPECT_EQ(quorvane_mesh_get_required_discretization_on_reference_line_count(mesh, &count), 0);
    EXPECT_EQ(count, 12);
    for (int r = 1; r <= 12; ++r) {
        ASSERT_EQ(quorvane_mesh_get_required_discretization_on_reference_line(mesh, r, &line, &n,
                                                                                &ids, &xyz),
                  0);
        EXPECT_EQ(line, r % 5);
        ASSERT_EQ(n, r);
        // The last entry of each record is checked. For r = 3 that is ids[2] = 302 and xyz[8] = 3
        // + 1 + 0.25 = 4.25.
        EXPECT_EQ(ids[r - 1], 100 * r + r - 1);
        EXPECT_EQ(xyz[3 * (r - 1) + 2], r + 0.5 * (r - 1) + 0.25);
    }
    for (int i : {-1, 0, 13})
        EXPECT_EQ(quorvane_mesh_get_required_discretization_on_reference_line(mesh, i, &line, &n,
                                                                                &ids, &xyz),
                  -1);
    // A null output is refused here, while the signature getter just skips it.
    EXPECT_EQ(quorvane_mesh_get_required_discretization_on_reference_line(mesh, 1, &line, &n,
                                                                            nullptr, &xyz),
              -1);
    EXPECT_EQ(quorvane_mesh_set_required_discretization_on_reference_line(mesh, 1, -1, nullptr,
                                                                            nullptr),
              -1);
    // A positive count needs both arrays; the call before it is refused for its negative count.
    EXPECT_EQ(quorvane_mesh_set_required_discretization_on_reference_line(mesh, 1, 2, nullptr,
                                                                            nullptr),
              -1);
}

TEST_F(MeshData, RequiredDiscretizationUnderAllocationFailure) {
    const int ids[2] = {4, 5};
    const double xyz[6] = {1, 2, 3, 4, 5, 6};
    qtest::alloc_failure_sweep_both([&] {
        // Eleven records: the table is created and doubled on the way.
        for (int r = 0; r < 11; ++r) {
            int before = 0, after = 0;
            quorvane_mesh_get_required_discretization_on_reference_line_count(mesh, &before);
            const quorvane_status status =
                quorvane_mesh_set_required_discretization_on_reference_line(mesh, r, 2, ids, xyz);
            quorvane_mesh_get_required_discretization_on_reference_line_count(mesh, &after);
            if (status != 0) {
                EXPECT_EQ(status, -5);
                // A failed call adds no record, so the count can be trusted after -5.
                EXPECT_EQ(after, before);
                // Dropping the records makes the next round start from an empty table, so that
                // creating and doubling it are exposed to failures again.
                mesh_release_extras(mesh);
                return false;
            }
            EXPECT_EQ(after, before + 1);
        }
        mesh_release_extras(mesh);
        return true;
    });
}

}  // namespace
