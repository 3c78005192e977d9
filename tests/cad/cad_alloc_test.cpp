// Allocation-failure sweeps over every constructor, copy, attach and the
// sampling: each run fails one allocation (or every one from the n-th on);
// a failed operation returns NULL or -5, leaves every count as it was and
// nothing allocated behind.
#include <gtest/gtest.h>

#include <functional>

#include "cad/cad_internal.h"
#include "cad/cad_test_support.h"
#include "support/alloc_sweep.h"

namespace {

// The counts a failed operation must leave as they were.
struct counts {
    // The cad's reference count and the lengths of its four entity arrays. A failed constructor or
    // attach that had already registered something, or taken a reference, would change one of
    // them.
    int32_t references, faces, wires, polygonal_faces, vertices;
    bool operator==(const counts&) const = default;
};
counts counts_of(const quorvane_cad* cad) {
    return {cad->reference_count, cad->faces.count, cad->wires.count, cad->polygonal_faces.count,
            cad->vertices.count};
}

// Hands back the same pointer, so cloning the user data adds no allocation of its own to the
// sweep.
void* clone_data(void* data) { return data; }

// A face with everything a copy must duplicate: original ids, a discrete
// definition, points, a clone function.
quorvane_cad_face* rich_discrete_face(quorvane_context* context, quorvane_cad* cad) {
    quorvane_mesh* mesh = cadtest::line_mesh(context, 3);
    if (!mesh) return nullptr;
    quorvane_cad_face* face = quorvane_cad_face_new_discrete(cad, 1, mesh, mesh);
    // The face holds on to the mesh itself, so the caller's reference goes at once. Doing this
    // before the null check releases it on the failure path too.
    quorvane_mesh_delete(mesh);
    if (!face || quorvane_cad_face_add_original_id(face, 4) != 0 ||
        quorvane_cad_face_add_original_id(face, 5) != 0 ||
        !quorvane_cad_point_new_discrete(face, 1, 2))
        return nullptr;
    quorvane_cad_face_set_clone_function(face, clone_data);
    return face;
}

// An edge on the face (discrete ids on a discrete face), made under the
// unchanged-counts check, then given original ids and support vertices.
template <class F>
bool unchanged_on_failure(quorvane_cad* cad, F make);

// Works for both kinds of face: a discrete one gets an edge from the vertex ids 1, 2, 3, a plain
// one gets a parametric edge on [0, 1]. Returns null when a step fails.
quorvane_cad_edge* rich_edge(quorvane_cad_face* face) {
    const int ids[3] = {1, 2, 3};
    quorvane_cad_edge* edge = nullptr;
    // counts_of looks only at the cad, so the face's own count is kept here to show that a failed
    // edge leaves no reference behind on its face.
    const int held = face->count;
    if (!unchanged_on_failure(face->cad, [&] {
            edge = face->discrete
                       ? quorvane_cad_edge_new_discrete(face, 1, 3, ids)
                       : quorvane_cad_edge_new(face, 1, 0, 1, cadtest::uv_segment, nullptr);
            return edge != nullptr;
        })) {
        EXPECT_EQ(face->count, held);
        return nullptr;
    }
    if (quorvane_cad_edge_add_original_id(edge, 9) != 0 ||
        quorvane_cad_edge_set_support_vertex_count(edge, 4) != 0)
        return nullptr;
    return edge;
}

// One operation under test, run on a fresh context and cad made inside the
// run (their own allocations are swept too). It returns whether it
// succeeded; on failure it checks what it left itself.
using body_t = std::function<bool(quorvane_context*, quorvane_cad*)>;

// Runs body on a new context and cad and deletes the context whatever the result. The body is not
// called when the cad could not be made, so it may rely on a non-null cad.
bool in_fresh_cad(const body_t& body) {
    quorvane_context* context = quorvane_context_new();
    if (!context) return false;
    quorvane_context_set_message_callback(context, nullptr, nullptr);
    quorvane_cad* cad = quorvane_cad_new(context);
    const bool ok = cad && body(context, cad);
    quorvane_context_delete(context);
    return ok;
}

// Runs make() and checks that a failure (NULL or a non-zero status) leaves
// the cad's counts unchanged.
template <class F>
bool unchanged_on_failure(quorvane_cad* cad, F make) {
    // Only a failure is compared with this snapshot, since a success is meant to change the
    // counts.
    const counts before = counts_of(cad);
    const bool ok = make();
    if (!ok) {
        EXPECT_TRUE(counts_of(cad) == before);
    }
    return ok;
}

// One named scenario; the name goes into the trace, so a failing sweep says which operation it was
// in.
struct sweep_case {
    const char* name;
    body_t body;
    // The id map's rebuild is an optimisation: when it cannot be made the
    // old map keeps serving, so the operation may still succeed.
    bool may_succeed_after_failure = false;
};

// The bodies share one pattern: set up with plain null checks, run the operation under test,
// inspect what a failure left, and return whether it worked.
const sweep_case kCases[] = {
    {"cad_new", [](quorvane_context*, quorvane_cad*) { return true; }},
    {"face_new",
     [](quorvane_context*, quorvane_cad* cad) {
         return unchanged_on_failure(
             cad, [&] { return quorvane_cad_face_new(cad, 1, cadtest::plane, nullptr) != nullptr; });
     }},
    {"face_new_discrete",
     [](quorvane_context* context, quorvane_cad* cad) {
         quorvane_mesh* m = cadtest::line_mesh(context, 4);
         return m && unchanged_on_failure(cad, [&] {
                    return quorvane_cad_face_new_discrete(cad, 1, m, m) != nullptr;
                });
     }},
    {"face_new_copy",
     [](quorvane_context* context, quorvane_cad* cad) {
         quorvane_cad_face* face = rich_discrete_face(context, cad);
         if (!face) return false;
         quorvane_cad_face* copy = quorvane_cad_face_new_copy(face);
         if (!copy) return false;
         // A copy starts outside the cad, so the caller has to release it.
         quorvane_cad_face_delete(copy);
         return true;
     }},
    {"face_attach (growing the face array)",
     [](quorvane_context*, quorvane_cad* cad) {
         // Fills the face array to its initial capacity, so the attach that follows must grow it
         // and can fail in doing so.
         for (int i = 0; i < kCadFaceCapacity; ++i)
             if (!quorvane_cad_face_new(cad, i, cadtest::plane, nullptr)) return false;
         quorvane_cad_face* copy = quorvane_cad_face_new_copy(cad->faces.items[0]);
         if (!copy) return false;
         const bool ok = unchanged_on_failure(cad, [&] {
             const quorvane_status status = quorvane_cad_face_attach(copy, cad);
             EXPECT_TRUE(status == 0 || status == -5);
             return status == 0;
         });
         if (!ok) {
             // After a failed attach the copy is as before: in no cad, with one reference, still
             // owned by the caller, who deletes it.
             EXPECT_EQ(copy->cad, nullptr);
             EXPECT_EQ(copy->count, 1);
             quorvane_cad_face_delete(copy);
         }
         return ok;
     }},
    {"edge_new, edge_new_discrete and their setters",
     [](quorvane_context* context, quorvane_cad* cad) {
         quorvane_cad_face* plain = quorvane_cad_face_new(cad, 1, cadtest::plane, nullptr);
         quorvane_cad_face* discrete = rich_discrete_face(context, cad);
         return plain && discrete &&
                rich_edge(plain) && rich_edge(discrete);
     }},
    {"edge_new_copy",
     [](quorvane_context* context, quorvane_cad* cad) {
         quorvane_cad_face* discrete = rich_discrete_face(context, cad);
         quorvane_cad_edge* edge = discrete ? rich_edge(discrete) : nullptr;
         if (!edge) return false;
         quorvane_cad_edge* copy = quorvane_cad_edge_new_copy(edge);
         if (!copy) {
             // The copy shares the edge's support, so a failed copy must have given back the
             // reference it took on it.
             EXPECT_EQ(edge->support->reference_count, 1);
             return false;
         }
         const double uv[2] = {1, 2}, xyz[3] = {3, 4, 5};
         // Writing to the copy must first give it a support of its own, and that allocation can
         // fail. Then both edges go on sharing the old one, at a count of 2.
         const quorvane_status status = quorvane_cad_edge_set_support_vertex(copy, 2, 0.5, uv, xyz);
         if (status != 0) {
             EXPECT_EQ(status, -5);
             EXPECT_EQ(copy->support, edge->support);  // still shared, untouched
             EXPECT_EQ(edge->support->reference_count, 2);
         }
         quorvane_cad_edge_delete(copy);
         return status == 0;
     }},
    {"edge_attach (growing the edge array)",
     [](quorvane_context*, quorvane_cad* cad) {
         quorvane_cad_face* face = quorvane_cad_face_new(cad, 1, cadtest::plane, nullptr);
         if (!face) return false;
         // As with the faces: one edge beyond the full array forces it to grow.
         for (int i = 0; i < kFaceEdgeCapacity; ++i)
             if (!quorvane_cad_edge_new(face, i, 0, 1, cadtest::uv_segment, nullptr)) return false;
         quorvane_cad_edge* copy = quorvane_cad_edge_new_copy(face->edges.items[0]);
         if (!copy) return false;
         const int held = face->count;
         // The wrapper reports only success or failure, so -5 here merely stands for a failed
         // attach and is not the status the call returned.
         const quorvane_status status = unchanged_on_failure(cad, [&] {
             return quorvane_cad_edge_attach(copy, face) == 0;
         }) ? 0 : -5;
         if (status != 0) {
             EXPECT_EQ(face->count, held);
             EXPECT_EQ(copy->face, nullptr);
             quorvane_cad_edge_delete(copy);
         }
         return status == 0;
     }},
    {"wire_new, wire_new_discrete, wire_new_copy",
     [](quorvane_context* context, quorvane_cad* cad) {
         quorvane_mesh* m = cadtest::line_mesh(context, 4);
         if (!m) return false;
         quorvane_cad_wire* wire = nullptr;
         if (!unchanged_on_failure(cad, [&] {
                 // Assigned inside the check because the wire is needed afterwards for the
                 // original id and the copy.
                 return (wire = quorvane_cad_wire_new_discrete(cad, 1, m)) != nullptr;
             }))
             return false;
         if (quorvane_cad_wire_add_original_id(wire, 3) != 0) return false;
         if (!unchanged_on_failure(cad, [&] {
                 return quorvane_cad_wire_new(cad, 2, 0, 1, cadtest::segment3, nullptr) != nullptr;
             }))
             return false;
         quorvane_cad_wire* copy = quorvane_cad_wire_new_copy(wire);
         if (!copy) return false;
         quorvane_cad_wire_delete(copy);
         return true;
     }},
    {"wire_attach (growing the wire array)",
     [](quorvane_context*, quorvane_cad* cad) {
         for (int i = 0; i < kCadWireCapacity; ++i)
             if (!quorvane_cad_wire_new(cad, i, 0, 1, cadtest::segment3, nullptr)) return false;
         // The array is full, so attaching this copy has to enlarge it; on failure the copy stays
         // with the caller.
         quorvane_cad_wire* copy = quorvane_cad_wire_new_copy(cad->wires.items[0]);
         if (!copy) return false;
         const bool ok =
             unchanged_on_failure(cad, [&] { return quorvane_cad_wire_attach(copy, cad) == 0; });
         if (!ok) {
             EXPECT_EQ(copy->cad, nullptr);
             quorvane_cad_wire_delete(copy);
         }
         return ok;
     }},
    {"vertex_new past the initial capacities",
     [](quorvane_context*, quorvane_cad* cad) {
         // Goes 100 vertices past the initial capacity, so that the array and the id map both have
         // to grow. Ids are multiples of 3, so id and position differ: vertex i = 5 has id 15.
         for (int i = 0; i < kCadVertexCapacity + 100; ++i) {
             const double xyz[3] = {double(i), 0, 0};
             const bool ok = unchanged_on_failure(
                 cad, [&] { return quorvane_cad_vertex_new(cad, 3 * i, xyz) != nullptr; });
             if (!ok) {
                 // Starts as null and the lookup's status is ignored: a vertex whose creation
                 // failed must not be found by its id.
                 quorvane_cad_vertex* v = nullptr;
                 quorvane_cad_get_vertex(cad, 3 * i, &v);
                 EXPECT_EQ(v, nullptr);
                 return false;
             }
         }
         // Looks each vertex up again after the growth. Id 15 must lead to x = 5, whether the map
         // was rebuilt or the old one kept serving.
         for (int i = 0; i < kCadVertexCapacity + 100; ++i) {
             quorvane_cad_vertex* v = nullptr;
             quorvane_cad_get_vertex(cad, 3 * i, &v);
             if (!v || v->xyz[0] != double(i)) return false;
         }
         return true;
     },
     true},
    {"points, clone_points and polygonal faces",
     [](quorvane_context* context, quorvane_cad* cad) {
         quorvane_cad_face* face = quorvane_cad_face_new(cad, 1, cadtest::plane, nullptr);
         quorvane_cad_face* discrete = rich_discrete_face(context, cad);
         if (!face || !discrete) return false;
         const double uv[2] = {0.5, 0.5};
         for (int i = 0; i < 3; ++i)
             if (!quorvane_cad_point_new(face, i, uv)) return false;
         const int before = discrete->points.count;
         const quorvane_status status = quorvane_cad_face_clone_points(face, discrete);
         if (status != 0) {
             EXPECT_EQ(status, -5);
             // The clone may stop partway, so up to three added points are allowed to remain; this
             // operation is not held to the unchanged-counts rule.
             EXPECT_LE(discrete->points.count, before + 3);
             return false;
         }
         const double xyz[6] = {0, 0, 0, 1, 1, 1};
         return unchanged_on_failure(cad, [&] {
             return quorvane_cad_polygonal_face_new(cad, 1, 2, xyz) != nullptr;
         });
     }},
    {"attach_object and signature",
     [](quorvane_context*, quorvane_cad* cad) {
         // Only its address is used; being static, it outlives the cad it is attached to.
         static int object;
         const quorvane_status attached = quorvane_cad_attach_object(cad, &object, nullptr);
         if (attached != 0) {
             EXPECT_EQ(attached, -5);
             // A failed attach must not leave a half-made entry in the list.
             EXPECT_EQ(cad->attached_objects->count, 0);
             return false;
         }
         return quorvane_cad_set_signature(cad, "abc", 3) == 0;
     }},
    {"wire sampling",
     [](quorvane_context*, quorvane_cad* cad) {
         quorvane_cad_wire* wire = quorvane_cad_wire_new(cad, 1, 0, 2 * M_PI, cadtest::circle, nullptr);
         if (!wire) return false;
         int n = 0;
         const quorvane_status status = quorvane_cad_wire_get_support_vertices(wire, &n, nullptr, nullptr);
         if (status != 0) {
             EXPECT_EQ(status, -5);
             // The sampled support must be stored only once it is complete; a partial one would be
             // taken for a finished result by a later call.
             EXPECT_EQ(wire->support, nullptr);
             return false;
         }
         // Expects exactly 10817 vertices. A shorter sampling returned with status 0 counts as a
         // failed run.
         return n == 169 * 64 + 1;
     }},
};

TEST(CadAllocation, EveryConstructorCopyAttachAndTheSampling) {
    for (const sweep_case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The flag is true only for the vertex case, where a failed rebuild of the id map need not
        // fail the operation.
        qtest::alloc_failure_sweep_both([&] { return in_fresh_cad(c.body); },
                                        c.may_succeed_after_failure);
    }
}

}  // namespace
