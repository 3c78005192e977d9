// Lifetimes of a cad and its entities: one scenario table with the expected
// calls of every delete function after the scenario's own steps and after the
// context is deleted; the release orders of a removed face; destruction from
// inside delete functions and during context deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cad/cad_internal.h"
#include "cad/cad_test_support.h"

namespace {

using cadtest::deletions;

// State of one scenario. Entities keep a pointer to d as their user data, so a world must outlive
// its context. It has no destructor that frees anything: the test body deletes the context itself,
// because the counts are compared before and after that call.
struct world {
    quorvane_context* context = nullptr;
    quorvane_cad* cad = nullptr;
    deletions d;
};

// The face's user data is the world's counter block, so its destruction shows up in w.d.face. The
// cad is a parameter, and the new face takes one reference on it. Copies made from this face count
// in the same block.
quorvane_cad_face* counted_face(world& w, quorvane_cad* cad) {
    quorvane_cad_face* face = quorvane_cad_face_new(cad, 1, cadtest::plane, &w.d);
    quorvane_cad_face_set_delete_function(face, cadtest::count_face_delete);
    return face;
}

// The edge takes its reference through the face: on the cad when the face is in one, otherwise on
// the face's own count. Its delete function runs when the owner is destroyed, not when the edge's
// own references are given back.
quorvane_cad_edge* counted_edge(world& w, quorvane_cad_face* face) {
    quorvane_cad_edge* edge = quorvane_cad_edge_new(face, 1, 0.0, 1.0, cadtest::uv_segment, &w.d);
    quorvane_cad_edge_set_delete_function(edge, cadtest::count_edge_delete);
    return edge;
}

quorvane_cad_wire* counted_wire(world& w) {
    quorvane_cad_wire* wire = quorvane_cad_wire_new(w.cad, 1, 0.0, 1.0, cadtest::segment3, &w.d);
    wire->delete_function = cadtest::count_wire_delete;  // installed by primitives only
    return wire;
}

// A face delete function that releases the cad and the face once more, as a
// careless caller's clean-up would.
struct reentrant {
    quorvane_cad* cad;
    quorvane_cad_face* face;
    deletions* d;
};
// Counts first, then makes the two surplus releases while the destruction is still under way. If
// either started a second destruction, d->face would pass the expected number. The cad pointer is
// null when the face is standalone, so the attach check is skipped there.
int reentrant_face_delete(void* data) {
    auto* r = static_cast<reentrant*>(data);
    ++r->d->face;
    quorvane_cad_delete(r->cad);
    quorvane_cad_face_delete(r->face);
    // Nothing attaches to a cad that is going: it would never be destroyed.
    static int late;
    if (r->cad) {
        EXPECT_EQ(quorvane_cad_attach_object(r->cad, &late, nullptr), -1);
    }
    return 0;
}
// The record is static because the face may be destroyed by the context deletion, long after the
// scenario's steps have returned. There is one record for the whole program, so each call
// overwrites the last: use it once per world.
reentrant* make_reentrant_face(world& w) {
    static reentrant r;
    r = {w.cad, nullptr, &w.d};
    // The face gets the address of r before r.face is known. That works because the record is read
    // only when the delete function runs.
    r.face = quorvane_cad_face_new(w.cad, 1, cadtest::plane, &r);
    quorvane_cad_face_set_delete_function(r.face, reentrant_face_delete);
    return &r;
}

// An object attached to the context whose destructor gives back the last
// reference on the cad it holds.
struct cad_holder {
    quorvane_cad* cad;
};
void release_held_cad(void* holder) { quorvane_cad_delete(static_cast<cad_holder*>(holder)->cad); }

struct scenario {
    const char* name;
    std::function<void(world&)> steps;
    deletions after_steps;    // face, edge, wire, cad
    deletions after_context;  // totals once the context is deleted
};

// A reference on an entity inside a cad is a reference on the cad, so the rows do their sums on
// one number: the creator's 1 plus 1 for each entity or clone. Outside a cad, a face with its
// edges, or a lone edge or wire, keeps its own count.
const scenario kScenarios[] = {
    {"face keeps the cad alive after its delete; the face's release destroys it",
     [](world& w) {
         quorvane_cad_face* face = counted_face(w, w.cad);
         quorvane_cad_delete(w.cad);
         EXPECT_EQ(w.d.cad, 0);
         // The creator's 1 and the face's 1 made 2, and the cad's delete took one. The face's
         // release brings 0, which destroys both.
         EXPECT_EQ(w.cad->reference_count, 1);
         quorvane_cad_face_delete(face);
     },
     {1, 0, 0, 1}, {1, 0, 0, 1}},
    {"wire new and delete leave the creator's reference",
     [](world& w) {
         quorvane_cad_wire_delete(counted_wire(w));
         // The wire's delete gives back its reference but leaves the wire in the cad. That is why
         // the wire count is still 0 after the steps and becomes 1 only with the context.
         EXPECT_EQ(w.cad->reference_count, 1);
     },
     {0, 0, 0, 0}, {0, 0, 1, 1}},
    {"a wire keeps the cad alive; its delete destroys it",
     [](world& w) {
         quorvane_cad_wire* wire = counted_wire(w);
         quorvane_cad_delete(w.cad);
         quorvane_cad_wire_delete(wire);
     },
     {0, 0, 1, 1}, {0, 0, 1, 1}},
    {"context deletion destroys a cad of count 3 with its entities",
     [](world& w) {
         counted_edge(w, counted_face(w, w.cad));
         counted_wire(w);
         // Creator, face, edge and wire give 4; the delete below leaves 3. Context deletion does
         // not wait for those three.
         EXPECT_EQ(w.cad->reference_count, 4);
         quorvane_cad_delete(w.cad);
     },
     {0, 0, 0, 0}, {1, 1, 1, 1}},
    {"edges and clones of a face in a cad count on the cad",
     [](world& w) {
         quorvane_cad_face* face = counted_face(w, w.cad);
         quorvane_cad_edge* edge = counted_edge(w, face);
         quorvane_cad_edge_clone(edge);
         quorvane_cad_face_clone(face);
         // Creator 1, face 1, edge 1, and one for each of the two clones. The cad's delete and two
         // edge deletes leave 2, so the first face delete still destroys nothing and the second
         // does.
         EXPECT_EQ(w.cad->reference_count, 5);
         quorvane_cad_delete(w.cad);
         quorvane_cad_edge_delete(edge);
         quorvane_cad_edge_delete(edge);
         quorvane_cad_face_delete(face);
         EXPECT_EQ(w.d.face, 0);
         quorvane_cad_face_delete(face);
     },
     {1, 1, 0, 1}, {1, 1, 0, 1}},
    {"a standalone face with two edges counts 3 and is destroyed once",
     [](world& w) {
         quorvane_cad_face* source = counted_face(w, w.cad);
         quorvane_cad_face* face = quorvane_cad_face_new_copy(source);
         quorvane_cad_edge* e1 = counted_edge(w, face);
         quorvane_cad_edge* e2 = counted_edge(w, face);
         // The copy starts with its own 1 and gains 1 for each edge. Deleting the face and then e1
         // leaves 1, so the face and both edges live until e2 is released.
         EXPECT_EQ(face->count, 3);
         quorvane_cad_edge_set_support_vertex_count(e1, 2);
         quorvane_cad_edge* shared = quorvane_cad_edge_new_copy(e1);  // shares e1's set
         quorvane_cad_face_delete(face);
         quorvane_cad_edge_delete(e1);
         EXPECT_EQ(w.d.face, 0);
         quorvane_cad_edge_delete(e2);
         EXPECT_EQ(w.d.face, 1);
         EXPECT_EQ(w.d.edge, 2);
         // Destroying e1 gave up its hold on the support set, and the copy's hold is the one left.
         // The copy was never on the face, so it survives and brings the edge count to 3 with its
         // own delete.
         EXPECT_EQ(shared->support->reference_count, 1);
         quorvane_cad_edge_delete(shared);
     },
     {1, 3, 0, 0}, {2, 3, 0, 1}},
    {"the copy of an attached edge goes with one delete",
     [](world& w) {
         quorvane_cad_edge* edge = counted_edge(w, counted_face(w, w.cad));
         quorvane_cad_edge* copy = quorvane_cad_edge_new_copy(edge);
         // The copy belongs to no face although its source does. Its one reference is therefore
         // its own, and a single delete destroys it without touching the cad.
         EXPECT_EQ(copy->face, nullptr);
         quorvane_cad_edge_delete(copy);
     },
     {0, 1, 0, 0}, {1, 2, 0, 1}},
    {"an edge copy with clones attached to a standalone face moves its whole count",
     [](world& w) {
         quorvane_cad_edge* edge = counted_edge(w, counted_face(w, w.cad));
         quorvane_cad_face* face = quorvane_cad_face_new_copy(edge->face);
         quorvane_cad_edge* copy = quorvane_cad_edge_new_copy(edge);
         quorvane_cad_edge_clone(copy);
         EXPECT_EQ(quorvane_cad_edge_attach(copy, face), 0);
         // The face's 1 plus the 2 that the edge copy brought, its own and its clone's. From here
         // an edge delete lowers the face's count, so three releases are needed, in whatever mix.
         EXPECT_EQ(face->count, 3);
         EXPECT_EQ(quorvane_cad_edge_attach(copy, face), -1);  // already on a face
         quorvane_cad_face_delete(face);
         quorvane_cad_edge_delete(copy);
         EXPECT_EQ(w.d.face, 0);
         quorvane_cad_edge_delete(copy);
     },
     {1, 1, 0, 0}, {2, 2, 0, 1}},
    {"attach of a standalone copy with edges and clones moves every reference to the cad",
     [](world& w) {
         quorvane_cad_face* face = quorvane_cad_face_new_copy(counted_face(w, w.cad));
         quorvane_cad_face_clone(face);
         quorvane_cad_edge* edge = counted_edge(w, face);
         quorvane_cad_edge_clone(edge);
         // Face, face clone, edge and edge clone. While the face is standalone the four sit in its
         // own count; attaching moves them as one sum.
         EXPECT_EQ(face->count, 4);
         const int before = w.cad->reference_count;
         EXPECT_EQ(quorvane_cad_face_attach(face, w.cad), 0);
         // before is 2, the creator and the source face, so the cad now stands at 6. The cad's
         // delete, two face deletes and two edge deletes take it to 1, held by the source face.
         EXPECT_EQ(w.cad->reference_count, before + 4);
         EXPECT_EQ(quorvane_cad_face_attach(face, w.cad), -1);  // already in a cad
         quorvane_cad_delete(w.cad);
         quorvane_cad_face_delete(face);
         quorvane_cad_face_delete(face);
         quorvane_cad_edge_delete(edge);
         // Both of the face's own references are gone, yet it can still be copied, because it
         // lives as long as its cad. The copy is standalone and dies at once, which is the single
         // face deletion expected after the steps.
         quorvane_cad_face_delete(quorvane_cad_face_new_copy(face));
         EXPECT_EQ(w.d.cad, 0);
         quorvane_cad_edge_delete(edge);  // the face made in the cad holds the last
     },
     {1, 0, 0, 0}, {3, 1, 0, 1}},
    {"a wire copy with a clone attached moves its whole count",
     [](world& w) {
         quorvane_cad_wire* copy = quorvane_cad_wire_new_copy(counted_wire(w));
         quorvane_cad_wire_clone(copy);
         const int before = w.cad->reference_count;
         EXPECT_EQ(quorvane_cad_wire_attach(copy, w.cad), 0);
         // The cad goes from 2 to 4, and the two deletes bring it back to 2. The attached wire
         // stays in the cad without references of its own, so both wires are counted only when the
         // context goes.
         EXPECT_EQ(w.cad->reference_count, before + 2);
         EXPECT_EQ(quorvane_cad_wire_attach(copy, w.cad), -1);
         quorvane_cad_wire_delete(copy);
         quorvane_cad_wire_delete(copy);
         EXPECT_EQ(w.cad->reference_count, before);
     },
     {0, 0, 0, 0}, {0, 0, 2, 1}},
    {"a face whose delete function releases the cad and the face, destroyed by the last release",
     [](world& w) {
         reentrant* r = make_reentrant_face(w);
         // This takes the cad from 2 to 1, so the delete function first runs inside the cad's
         // delete on the next line, when the count is already used up.
         quorvane_cad_face_delete(r->face);
         quorvane_cad_delete(w.cad);
     },
     {1, 0, 0, 1}, {1, 0, 0, 1}},
    {"the same face, destroyed by context deletion",
     [](world& w) { make_reentrant_face(w); },
     {0, 0, 0, 0}, {1, 0, 0, 1}},
    {"a standalone face whose delete function releases it again",
     [](world& w) {
         reentrant* r = make_reentrant_face(w);
         // Being static, own can be used by the lambda without a capture, which keeps the lambda
         // convertible to a plain function pointer.
         static reentrant own;
         quorvane_cad_face_set_clone_function(r->face, [](void* data) -> void* {
             own = *static_cast<reentrant*>(data);
             own.cad = nullptr;  // the copy holds no reference on the cad
             return &own;
         });
         quorvane_cad_face* copy = quorvane_cad_face_new_copy(r->face);
         // The clone function runs before the copy's address is known, so own.face still names the
         // source face until this line. It must be set before the delete, or the second release
         // would go to the wrong face.
         own.face = copy;
         quorvane_cad_face_delete(copy);
     },
     {1, 0, 0, 0}, {2, 0, 0, 1}},
    {"the last release from another object's destructor during context deletion",
     [](world& w) {
         counted_face(w, w.cad);
         quorvane_cad_delete(w.cad);  // the face's reference is the last one
         // Static because the context calls the destructor after these steps have returned. The
         // cad may already be going, or may be destroyed by this very release; either way the
         // totals allow one destruction.
         static cad_holder holder;
         holder.cad = w.cad;
         quorvane_context_attach_object(w.context, &holder, release_held_cad);
     },
     {0, 0, 0, 0}, {1, 0, 0, 1}},
    {"a polygonal face counts on the cad",
     [](world& w) {
         const double xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
         quorvane_cad_polygonal_face* pf = quorvane_cad_polygonal_face_new(w.cad, 1, 3, xyz);
         // Takes the cad from 2 to 1, so it is the polygonal face's delete that destroys it.
         // Polygonal faces have no counter in deletions, hence the 0 in the face column.
         quorvane_cad_delete(w.cad);
         EXPECT_EQ(w.d.cad, 0);
         quorvane_cad_polygonal_face_delete(pf);
     },
     {0, 0, 0, 1}, {0, 0, 0, 1}},
};

TEST(CadLifetime, ScenarioTable) {
    for (const scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        // Taken before the context exists and compared after it is gone, so a block left over from
        // the steps, the cad or the context fails the row that leaked it.
        const int64_t live = quorvane_stubs_live_blocks();
        world w;
        w.context = quorvane_context_new();
        w.cad = cadtest::counted_cad(w.context, &w.d);
        ASSERT_NE(w.cad, nullptr);
        s.steps(w);
        EXPECT_EQ(w.d.face, s.after_steps.face);
        EXPECT_EQ(w.d.edge, s.after_steps.edge);
        EXPECT_EQ(w.d.wire, s.after_steps.wire);
        EXPECT_EQ(w.d.cad, s.after_steps.cad);
        quorvane_context_delete(w.context);
        // These are running totals, not the calls made by the context deletion alone. A row with
        // equal columns therefore says that the context found nothing left to destroy.
        EXPECT_EQ(w.d.face, s.after_context.face);
        EXPECT_EQ(w.d.edge, s.after_context.edge);
        EXPECT_EQ(w.d.wire, s.after_context.wire);
        EXPECT_EQ(w.d.cad, s.after_context.cad);
        EXPECT_EQ(quorvane_stubs_live_blocks(), live);
    }
}

// A face in a cad with a clone, two edges and a clone of one, removed: the
// five references move to the face, the creator's stays on the cad. In every
// order of the six releases the face's delete function runs once, at the last
// of its five, and the cad goes exactly with its own.
TEST(CadLifetime, RemovedFaceReleasesInEveryOrder) {
    enum release { face_ref, edge1_ref, edge2_ref, cad_ref };
    std::vector<release> order = {face_ref, face_ref, edge1_ref, edge1_ref, edge2_ref, cad_ref};
    // next_permutation stops at the last arrangement in sorted order, so starting from the sorted
    // one is what makes it visit them all.
    std::sort(order.begin(), order.end());
    int orders = 0;
    do {
        ++orders;
        world w;
        w.context = quorvane_context_new();
        w.cad = cadtest::counted_cad(w.context, &w.d);
        quorvane_cad_face* face = counted_face(w, w.cad);
        quorvane_cad_face* other = quorvane_cad_face_new(w.cad, 2, cadtest::plane, nullptr);
        quorvane_cad_face_clone(face);
        quorvane_cad_edge* e1 = counted_edge(w, face);
        quorvane_cad_edge* e2 = counted_edge(w, face);
        quorvane_cad_edge_clone(e1);
        // Creator 1, face and its clone 2, the other face 1, e1 and its clone 2, e2 1. Deleting
        // the other face leaves 6, and the removal then moves 5 of them to the face.
        ASSERT_EQ(w.cad->reference_count, 7);
        quorvane_cad_face_delete(other);  // in the cad until the cad goes
        quorvane_cad_face_remove(face);
        ASSERT_EQ(w.cad->reference_count, 1);
        ASSERT_EQ(face->count, 5);
        quorvane_cad* cad_out = nullptr;
        quorvane_cad_face_get_cad(face, &cad_out);
        EXPECT_EQ(cad_out, nullptr);
        // Mirrors the removed face's count in the test. Face and edge releases draw on the same
        // five; the cad's release does not.
        int face_refs = 5;
        for (release r : order) {
            switch (r) {
                case face_ref: quorvane_cad_face_delete(face); --face_refs; break;
                case edge1_ref: quorvane_cad_edge_delete(e1); --face_refs; break;
                case edge2_ref: quorvane_cad_edge_delete(e2); --face_refs; break;
                case cad_ref: quorvane_cad_delete(w.cad); break;
            }
            ASSERT_EQ(w.d.face, face_refs == 0 ? 1 : 0);
            // Both edges go together with the face. Releasing e2 first, for example, gives back
            // its only reference but leaves the edge count at 0 until the fifth release.
            ASSERT_EQ(w.d.edge, face_refs == 0 ? 2 : 0);
        }
        // Checked before the context is deleted, so the cad was destroyed by its own release and
        // not by the context.
        EXPECT_EQ(w.d.cad, 1);
        quorvane_context_delete(w.context);
        EXPECT_EQ(w.d.face, 1);
    } while (std::next_permutation(order.begin(), order.end()));
    // Six releases with two equal pairs: 720 / (2 * 2) = 180.
    EXPECT_EQ(orders, 180);
}

// Removing the face that holds the cad's last references destroys the cad;
// the removed face survives with them.
TEST(CadLifetime, RemoveOfTheLastHolderDestroysTheCadNotTheFace) {
    world w;
    w.context = quorvane_context_new();
    w.cad = cadtest::counted_cad(w.context, &w.d);
    quorvane_cad_face* face = counted_face(w, w.cad);
    quorvane_cad_edge* edge = counted_edge(w, face);
    quorvane_cad_delete(w.cad);
    // The cad's count is 2 here, the face's and the edge's. Both move to the face, so the cad
    // drops to 0 and is destroyed during this call, while the face carries on with a count of 2.
    quorvane_cad_face_remove(face);
    EXPECT_EQ(w.d.cad, 1);
    EXPECT_EQ(w.d.face, 0);
    quorvane_cad_edge_delete(edge);
    quorvane_cad_face_delete(face);
    EXPECT_EQ(w.d.face, 1);
    EXPECT_EQ(w.d.edge, 1);
    quorvane_context_delete(w.context);
}

// The destruction runs in its fixed order: attached objects (which still see
// the faces), then faces with their edges, then wires.
std::string g_events;
int record_face(void*) { g_events += "face "; return 0; }
int record_edge(void*) { g_events += "edge "; return 0; }
int record_wire(void*) { g_events += "wire "; return 0; }
// Receives the cad itself, because the test attaches the cad as its own object. The number it
// records shows whether the faces were still there when the destructor ran.
void record_object(void* cad) {
    int faces = 0;
    quorvane_cad_get_face_count(static_cast<quorvane_cad*>(cad), &faces);
    g_events += "object(" + std::to_string(faces) + ") ";
}

TEST(CadLifetime, DestructionOrder) {
    g_events.clear();
    quorvane_context* context = quorvane_context_new();
    quorvane_cad* cad = quorvane_cad_new(context);
    // The wire is made before the face and yet expected last, so the order checked cannot be mere
    // order of creation.
    quorvane_cad_wire* wire = quorvane_cad_wire_new(cad, 1, 0, 1, cadtest::segment3, nullptr);
    wire->delete_function = record_wire;
    quorvane_cad_face* face = quorvane_cad_face_new(cad, 1, cadtest::plane, nullptr);
    quorvane_cad_face_set_delete_function(face, record_face);
    quorvane_cad_edge_set_delete_function(
        quorvane_cad_edge_new(face, 1, 0, 1, cadtest::uv_segment, nullptr), record_edge);
    quorvane_cad_attach_object(cad, cad, record_object);
    quorvane_context_delete(context);
    EXPECT_EQ(g_events, "object(1) edge face wire ");
}

// The meshes of a discrete face and wire belong to no context: the source
// meshes' context may go first, and releasing the copies touches none.
TEST(CadLifetime, DiscreteMeshesOutliveTheirSourceContext) {
    const int64_t live = quorvane_stubs_live_blocks();
    quorvane_context* mesh_context = quorvane_context_new();
    quorvane_context* cad_context = quorvane_context_new();
    quorvane_mesh* m1 = cadtest::line_mesh(mesh_context, 3);
    quorvane_mesh* m2 = cadtest::line_mesh(mesh_context, 5);
    quorvane_cad* cad = quorvane_cad_new(cad_context);
    quorvane_cad_face* face = quorvane_cad_face_new_discrete(cad, 4, m1, m2);
    quorvane_cad_wire* wire = quorvane_cad_wire_new_discrete(cad, 6, m2);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(wire, nullptr);
    quorvane_cad_face* copy = quorvane_cad_face_new_copy(face);
    // The sources go before any copy is read. The reads below would touch freed meshes if the
    // face, the wire or the face's copy had kept the originals.
    quorvane_context_delete(mesh_context);

    quorvane_mesh* c1 = nullptr;
    quorvane_mesh* c2 = nullptr;
    quorvane_mesh* cw = nullptr;
    ASSERT_EQ(quorvane_cad_face_get_discrete_definition(face, &c1, &c2), 0);
    ASSERT_EQ(quorvane_cad_wire_get_discrete_definition(wire, &cw), 0);
    quorvane_mesh* cc1 = nullptr;
    quorvane_mesh* cc2 = nullptr;
    ASSERT_EQ(quorvane_cad_face_get_discrete_definition(copy, &cc1, &cc2), 0);
    EXPECT_NE(cc1, c1);  // the copy never shares the face's meshes
    EXPECT_NE(cc2, c2);
    for (quorvane_mesh* m : {c1, c2, cw, cc1}) {
        // Starts as a real context so that the null found afterwards must have been written by the
        // call.
        quorvane_context* context = cad_context;
        EXPECT_EQ(quorvane_mesh_get_context(m, &context), 0);
        EXPECT_EQ(context, nullptr);
    }
    int n = 0;
    double xyz[3] = {};
    quorvane_mesh_get_vertex_count(c2, &n);
    quorvane_mesh_get_vertex_coordinates(cw, 5, xyz);
    EXPECT_EQ(n, 5);
    // The buffer was zeroed, so 5.0 can only come from a successful read of the copied mesh. The
    // vertex counts 5 and 3 likewise tell the copies of m2 and m1 apart.
    EXPECT_EQ(xyz[0], 5.0);
    quorvane_mesh_get_vertex_count(cc1, &n);
    EXPECT_EQ(n, 3);

    // The copy is in no cad, so the context would not free it; without this delete the block count
    // at the end would not match.
    quorvane_cad_face_delete(copy);
    quorvane_cad_delete(cad);  // the face and the wire still hold it
    quorvane_context_delete(cad_context);
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);
}

}  // namespace
