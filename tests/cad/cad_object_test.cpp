// The cad object: defaults, kind test, flags, signature, origin codes, tag
// system and generic buffer, entity getters and the vertex id map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "cad/cad_internal.h"
#include "cad/cad_test_support.h"
#include "quorvane/tag_system.h"

namespace {

using cadtest::context_scope;

// Most outputs are preset to a value the getter should not return, so a passing check proves that
// the call wrote its result and did not merely leave the variable alone.
TEST(CadObject, NewCadDefaults) {
    context_scope s;
    quorvane_cad* cad = quorvane_cad_new(s.context);
    ASSERT_NE(cad, nullptr);
    int v = -1;
    // The nine getters share the signature (cad, int*), which lets the braced list deduce a single
    // function pointer type. The origin getter writes a uint32_t and the tag system getter a
    // pointer, so both are checked separately below.
    for (auto getter : {quorvane_cad_get_face_count, quorvane_cad_get_polygonal_face_count,
                        quorvane_cad_get_wire_count, quorvane_cad_get_use_vtag,
                        quorvane_cad_get_use_etag, quorvane_cad_get_use_ftag,
                        quorvane_cad_get_thread_safety, quorvane_cad_has_discrete_definition,
                        quorvane_cad_is_signed}) {
        // Reset in each round, otherwise the 0 left by the previous getter would hide one that
        // writes nothing.
        v = -1;
        EXPECT_EQ(getter(cad, &v), 0);
        EXPECT_EQ(v, 0);
        EXPECT_EQ(getter(nullptr, &v), -1);
        EXPECT_EQ(getter(cad, nullptr), -1);
    }
    uint32_t origin = 0;
    EXPECT_EQ(quorvane_cad_get_origin(cad, &origin), 0);
    EXPECT_EQ(origin, QUORVANE_CAD_ORIGIN_DEFAULT);
    // The cad's own address serves as a non-null marker that is never dereferenced. The getter
    // must overwrite it with null, because a cad without a tag system still answers with status 0.
    quorvane_tag_system* ts = reinterpret_cast<quorvane_tag_system*>(cad);
    EXPECT_EQ(quorvane_cad_get_tag_system(cad, &ts), 0);
    EXPECT_EQ(ts, nullptr);
    unsigned char* buffer = static_cast<unsigned char*>(quorvane_cad_calloc_generic_buffer(cad));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(quorvane_stubs_request_count() > 0, true);
    // The loop covers 35 bytes, the size generic_buffer_size reports for a cad without long id
    // lists or a tag system. Reading further would leave the guaranteed part of the buffer.
    for (int i = 0; i < 35; ++i) EXPECT_EQ(buffer[i], 0);
    quorvane_cad_free_generic_buffer(buffer);
    quorvane_cad_free_generic_buffer(nullptr);
    EXPECT_EQ(cad->generic_buffer_size, 35);
    // A null cad is a successful no-op here, unlike in the getters above, which answer -1.
    EXPECT_EQ(quorvane_cad_merge_edges(nullptr), 0);
    EXPECT_EQ(quorvane_cad_new(nullptr), nullptr);
    quorvane_cad_delete(nullptr);
}

// A mesh passed under a cad pointer must be told apart at run time and refused. The context output
// is cleared on refusal, so a caller that ignores the status gets null and not a stale context.
TEST(CadObject, ContextKindTest) {
    context_scope s;
    quorvane_cad* cad = quorvane_cad_new(s.context);
    quorvane_mesh* mesh = quorvane_mesh_new(s.context);
    quorvane_context* out = s.context;
    EXPECT_EQ(quorvane_cad_get_context(reinterpret_cast<quorvane_cad*>(mesh), &out), -1);
    EXPECT_EQ(out, nullptr);
    // Set again because the refused call above cleared it; without this the null check after the
    // next call would pass by itself.
    out = s.context;
    EXPECT_EQ(quorvane_cad_get_context(nullptr, &out), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(quorvane_cad_get_context(cad, nullptr), -1);
    EXPECT_EQ(quorvane_cad_get_context(cad, &out), 0);
    EXPECT_EQ(out, s.context);
}

// A context that refuses the cad (the object is not a context) leaves it
// unattached and the caller's to delete.
TEST(CadObject, RefusedAttachmentLeavesTheCadUnattached) {
    // Taken before the cad exists, so the final comparison shows that deleting the unattached cad
    // gives back every block its creation took.
    const int64_t live = quorvane_stubs_live_blocks();
    uint32_t not_a_context[16] = {7};
    quorvane_cad* cad = quorvane_cad_new(reinterpret_cast<quorvane_context*>(not_a_context));
    ASSERT_NE(cad, nullptr);
    // A count of one means that the refused attachment left no extra reference behind, so the
    // single delete below is enough to destroy the cad.
    EXPECT_EQ(cad->reference_count, 1);
    quorvane_cad_delete(cad);
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);
}

// The steps run in order on one cad and the whole flag word is compared, so a setter that clears
// or adds a foreign bit fails. The expected words run 8, 12, 14, 6, 7: thread safety is bit 8,
// face tags 4, edge tags 2 and vertex tags 1.
TEST(CadObject, FlagsSetByTheEntities) {
    context_scope s;
    quorvane_cad* cad = quorvane_cad_new(s.context);
    quorvane_cad_face* face = quorvane_cad_face_new(cad, 1, cadtest::plane, nullptr);
    quorvane_cad_edge* edge = quorvane_cad_edge_new(face, 1, 0, 1, cadtest::uv_segment, nullptr);
    quorvane_cad_wire* wire = quorvane_cad_wire_new(cad, 1, 0, 1, cadtest::segment3, nullptr);
    const double uv[2] = {0.5, 0.5};
    quorvane_cad_point* point = quorvane_cad_point_new(face, 1, uv);
    struct step {
        const char* what;
        // The lambdas capture the local cad and entities by reference, so the table must not
        // outlive this test body.
        std::function<void()> set;
        uint32_t flags_after;
    };
    const step steps[] = {
        {"thread safety on", [&] { quorvane_cad_set_thread_safety(cad, 5); }, kCadThreadSafety},
        {"face tag", [&] { quorvane_cad_face_set_tag(face, 3); }, 8 | 4},
        {"edge tag", [&] { quorvane_cad_edge_set_tag(edge, 3); }, 8 | 4 | 2},
        {"thread safety off", [&] { quorvane_cad_set_thread_safety(cad, 0); }, 4 | 2},
        {"point tag", [&] { quorvane_cad_point_set_tag(point, 3); }, 4 | 2 | 1},
    };
    // Steps may not be reordered or skipped, since flags_after includes the bits left by the
    // earlier ones. Switching thread safety off, for instance, expects 4 | 2 only because the face
    // and edge tags came first.
    for (const step& st : steps) {
        SCOPED_TRACE(st.what);
        st.set();
        EXPECT_EQ(cad->flags, st.flags_after);
    }
    int v = 0;
    quorvane_cad_get_use_vtag(cad, &v);
    EXPECT_EQ(v, 1);
    // The wire's setters reach the same flags on a fresh cad.
    quorvane_cad* other = quorvane_cad_new(s.context);
    quorvane_cad_wire* w2 = quorvane_cad_wire_new(other, 1, 0, 1, cadtest::segment3, nullptr);
    // Tagging a wire raises the edge tag bit; there is no separate bit for wires. The vertex bit
    // follows only when the extremities are tagged below.
    quorvane_cad_wire_set_tag(w2, 4);
    EXPECT_EQ(other->flags, kCadUseEdgeTags);
    quorvane_cad_wire_set_extremities_tag(w2, 1, 2);
    EXPECT_EQ(other->flags, kCadUseEdgeTags | kCadUseVertexTags);
    // A third cad is needed because the other two already carry the vertex bit. The edge itself
    // gets no tag here, so the edge tag bit must stay clear.
    quorvane_cad* third = quorvane_cad_new(s.context);
    quorvane_cad_face* f3 = quorvane_cad_face_new(third, 1, cadtest::plane, nullptr);
    quorvane_cad_edge_set_extremities_tag(
        quorvane_cad_edge_new(f3, 1, 0, 1, cadtest::uv_segment, nullptr), 1, 2);
    EXPECT_EQ(third->flags, kCadUseVertexTags);
    (void)wire;
}

TEST(CadObject, SignatureAndOrigin) {
    context_scope s;
    quorvane_cad* cad = quorvane_cad_new(s.context);
    // The zero byte in the middle shows that the length argument decides how much is stored: a
    // copy that stopped at the terminator would keep only 'a'.
    const char bytes[4] = {'a', '\0', 'c', 'd'};
    ASSERT_EQ(quorvane_cad_set_signature(cad, bytes, 4), 0);
    const char* out = nullptr;
    int n = 0;
    ASSERT_EQ(quorvane_cad_get_signature(cad, &out, &n), 0);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::memcmp(out, bytes, 4), 0);
    // One byte past the reported length is a terminator the setter adds, so the stored signature
    // can be read as a C string although n stays 4.
    EXPECT_EQ(out[4], '\0');
    EXPECT_NE(out, bytes);
    int is_signed = 0;
    quorvane_cad_is_signed(cad, &is_signed);
    EXPECT_EQ(is_signed, 1);
    // Replacing a signature with its own bytes keeps them.
    ASSERT_EQ(quorvane_cad_set_signature(cad, out + 2, 2), 0);
    // The pointer is fetched again because the setter may have replaced the storage that out
    // pointed into. The source was out + 2, inside the old signature, so the bytes have to be
    // copied before that storage goes.
    quorvane_cad_get_signature(cad, &out, nullptr);
    EXPECT_STREQ(out, "cd");
    EXPECT_EQ(quorvane_cad_set_signature(cad, nullptr, 1), -1);
    EXPECT_EQ(quorvane_cad_set_signature(cad, bytes, -1), -1);
    // Null with length 0 is the way to remove a signature, while null with a positive length is
    // refused above.
    ASSERT_EQ(quorvane_cad_set_signature(cad, nullptr, 0), 0);
    quorvane_cad_is_signed(cad, &is_signed);
    EXPECT_EQ(is_signed, 0);
    EXPECT_EQ(quorvane_cad_get_signature(cad, nullptr, nullptr), 0);

    // The signature was already removed, and out and n still hold old values. After the failed
    // allocation both must read as empty, so no partial signature is left behind. The second call
    // to the hook disarms it before the cad is used again.
    quorvane_stubs_fail_at(1, 0);
    EXPECT_EQ(quorvane_cad_set_signature(cad, bytes, 4), -5);
    quorvane_stubs_fail_at(0, 0);
    quorvane_cad_get_signature(cad, &out, &n);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(n, 0);

    const struct {
        uint32_t code;
        int status;
        uint32_t origin_after;
    } origins[] = {
        {QUORVANE_CAD_ORIGIN_ALTERNATE, 0, QUORVANE_CAD_ORIGIN_ALTERNATE},
        {12345u, -1, QUORVANE_CAD_ORIGIN_ALTERNATE},
        {0u, -1, QUORVANE_CAD_ORIGIN_ALTERNATE},
        {QUORVANE_CAD_ORIGIN_DEFAULT, 0, QUORVANE_CAD_ORIGIN_DEFAULT},
        {QUORVANE_CAD_ORIGIN_ALTERNATE + 1, -1, QUORVANE_CAD_ORIGIN_DEFAULT},
    };
    // Rows build on each other: a refused code must leave the origin of the row before. Code 12345
    // thus still reads as the alternate origin, and the last row still reads as the default.
    for (const auto& o : origins) {
        EXPECT_EQ(quorvane_cad_set_origin(cad, o.code), o.status) << o.code;
        uint32_t origin = 0;
        quorvane_cad_get_origin(cad, &origin);
        EXPECT_EQ(origin, o.origin_after) << o.code;
    }
    // Neither signing nor changing the origin may touch a flag other than the alternate origin
    // bit.
    EXPECT_EQ(cad->flags & ~kCadAlternateOrigin, 0u);
}

TEST(CadObject, TagSystemCompositeTagsAndGenericBuffer) {
    context_scope s;
    quorvane_cad* cad = quorvane_cad_new(s.context);
    int n = -1;
    int tags[64] = {-1, -1};
    // Without a tag system a tag is its own definition, so 7 yields the one-element list {7}. The
    // list of composite tags is then empty, yet its first slot is still set to 0.
    ASSERT_EQ(quorvane_cad_get_composite_tag_definition(cad, 7, &n, tags), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(tags[0], 7);
    ASSERT_EQ(quorvane_cad_get_composite_tag_list(cad, &n, tags), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(tags[0], 0);
    EXPECT_EQ(quorvane_cad_get_composite_tag_definition(cad, 7, nullptr, tags), -1);
    EXPECT_EQ(quorvane_cad_get_composite_tag_list(cad, &n, nullptr), -1);

    // A tag system with a composite tag of 40 base tags: the generic buffer
    // holds its definition.
    quorvane_tag_system* ts = quorvane_tag_system_new(100);
    int base[40];
    for (int i = 0; i < 40; ++i) {
        base[i] = i + 1;
        quorvane_tag_system_add_base_tag(ts, base[i]);
    }
    int composite = 0;
    int scratch[40];
    std::memcpy(scratch, base, sizeof base);  // rearranged by the call
    ASSERT_EQ(quorvane_tag_system_get_composite_tag(ts, scratch, 40, &composite), 0);
    ASSERT_EQ(quorvane_cad_set_tag_system(cad, ts), 0);
    quorvane_tag_system* got = nullptr;
    quorvane_cad_get_tag_system(cad, &got);
    EXPECT_EQ(got, ts);
    const int bytes = quorvane_tag_system_get_buffer_size(ts);
    EXPECT_GE(bytes, 40 * 4);
    // The buffer is requested only after the tag system is attached, since 40 base tags need 160
    // bytes and the default of 35 would be overrun by the definition read below.
    int* buffer = static_cast<int*>(quorvane_cad_calloc_generic_buffer(cad));
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(quorvane_cad_get_composite_tag_definition(cad, composite, &n, buffer), 0);
    ASSERT_EQ(n, 40);
    // The definition is compared as a set, because the order of the base tags is not part of what
    // is checked; base is ascending already.
    std::sort(buffer, buffer + 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(buffer[i], base[i]);
    quorvane_cad_free_generic_buffer(buffer);
    // The cad owns the tag system: context deletion releases it (the sweep of
    // live blocks in the lifetime suite checks nothing stays).
}

TEST(CadObject, EntityGettersAreOneBased) {
    context_scope s;
    quorvane_cad* cad = quorvane_cad_new(s.context);
    quorvane_cad_face* faces[3];
    // Ids 10 to 12 differ from the positions 1 to 3, so a getter that looked up by id instead of
    // position would fail.
    for (int i = 0; i < 3; ++i) faces[i] = quorvane_cad_face_new(cad, 10 + i, cadtest::plane, nullptr);
    quorvane_cad_wire* wire = quorvane_cad_wire_new(cad, 5, 0, 1, cadtest::segment3, nullptr);
    const double xyz[3] = {0, 0, 0};
    quorvane_cad_polygonal_face* pf = quorvane_cad_polygonal_face_new(cad, 2, 1, xyz);
    int count = 0;
    quorvane_cad_get_face_count(cad, &count);
    EXPECT_EQ(count, 3);
    quorvane_cad_face* f = nullptr;
    EXPECT_EQ(quorvane_cad_get_face(cad, 0, &f), -1);
    EXPECT_EQ(quorvane_cad_get_face(cad, 4, &f), -1);
    EXPECT_EQ(quorvane_cad_get_face(cad, 1, nullptr), -1);
    EXPECT_EQ(quorvane_cad_get_face(cad, 3, &f), 0);
    EXPECT_EQ(f, faces[2]);
    quorvane_cad_wire* w = nullptr;
    EXPECT_EQ(quorvane_cad_get_wire(cad, 1, &w), 0);
    EXPECT_EQ(w, wire);
    EXPECT_EQ(quorvane_cad_get_wire(cad, 2, &w), -1);
    quorvane_cad_polygonal_face* p = nullptr;
    EXPECT_EQ(quorvane_cad_get_polygonal_face(cad, 1, &p), 0);
    EXPECT_EQ(p, pf);
    EXPECT_EQ(quorvane_cad_get_polygonal_face(cad, 0, &p), -1);

    // Removing the first face moves the last one into its place.
    quorvane_cad_face_remove(faces[0]);
    // Positions change from {10, 11, 12} to {12, 11} in terms of face ids. A position is therefore
    // not a lasting handle: a loop that removes faces while counting upward would skip the one
    // moved in.
    quorvane_cad_get_face(cad, 1, &f);
    EXPECT_EQ(f, faces[2]);
    quorvane_cad_get_face(cad, 2, &f);
    EXPECT_EQ(f, faces[1]);
    quorvane_cad_get_face_count(cad, &count);
    EXPECT_EQ(count, 2);
    quorvane_cad_face_remove(faces[0]);  // standalone now: nothing
    quorvane_cad_face_delete(faces[0]);  // destroys it alone
    quorvane_cad_get_face_count(cad, &count);
    EXPECT_EQ(count, 2);
}

// Arrays grow past their initial capacities (faces 128, vertices 1024).
TEST(CadObject, ArraysGrowAndVerticesStayUnique) {
    context_scope s;
    quorvane_cad* cad = quorvane_cad_new(s.context);
    for (int i = 0; i < 300; ++i) ASSERT_NE(quorvane_cad_face_new(cad, i, cadtest::plane, nullptr), nullptr);
    // Storing 300 faces from an initial 128 fits doubling: 128, 256, 512.
    EXPECT_EQ(cad->faces.capacity, 512);
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
        const double xyz[3] = {double(i), 1.0, 2.0};
        // The ids run from -100 to 34893 in steps of 7, which covers negative keys and leaves gaps
        // for the lookup of an absent id further down.
        quorvane_cad_vertex* v = quorvane_cad_vertex_new(cad, 7 * i - 100, xyz);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->cad, cad);
    }
    // The id map grew with the vertices instead of keeping 1024 buckets.
    EXPECT_GE(cad->vertex_ids->bucket_count, n / 2);
    for (int i = 0; i < n; ++i) {
        quorvane_cad_vertex* v = nullptr;
        ASSERT_EQ(quorvane_cad_get_vertex(cad, 7 * i - 100, &v), 0);
        ASSERT_NE(v, nullptr);
        double xyz[3] = {};
        quorvane_cad_vertex_get_coordinates(v, xyz);
        EXPECT_EQ(xyz[0], double(i));
        EXPECT_EQ(xyz[2], 2.0);
    }
    // A second vertex with a known id is the first one, coordinates kept.
    quorvane_cad_vertex* first = nullptr;
    quorvane_cad_get_vertex(cad, 5 * 7 - 100, &first);
    const double moved[3] = {9, 9, 9};
    EXPECT_EQ(quorvane_cad_vertex_new(cad, 5 * 7 - 100, moved), first);
    double xyz[3] = {};
    quorvane_cad_vertex_get_coordinates(first, xyz);
    EXPECT_EQ(xyz[0], 5.0);
    EXPECT_EQ(cad->vertices.count, n);
    quorvane_cad_vertex* none = first;
    // An id that is not present is no error: the status is 0 and the pointer null. Callers must
    // test the pointer, unlike with the face getter, where a bad position gives -1.
    EXPECT_EQ(quorvane_cad_get_vertex(cad, 3, &none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(quorvane_cad_vertex_new(cad, 1, nullptr), nullptr);
    EXPECT_EQ(quorvane_cad_vertex_new(nullptr, 1, xyz), nullptr);

    quorvane_cad_vertex_set_uid(first, 77);
    int uid = 0;
    quorvane_cad_vertex_get_uid(first, &uid);
    EXPECT_EQ(uid, 77);
    void* entity = nullptr;
    EXPECT_EQ(quorvane_cad_vertex_get_original_geometry(first, &entity), 0);
    EXPECT_EQ(entity, first);
}

}  // namespace
