// The sizemap object and the element generation map: which parents each type
// takes, the accessors, and destruction order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sizing/sizemap_internal.h"
#include "sizing_test_support.h"
#include "support/alloc_sweep.h"

using sizing_test::logged;

namespace {

// Written for mesh vertices but handed to sizemaps of every type. That works because the
// constructor takes a plain void* and no test in this file evaluates a sizemap built on it; only
// its address is compared.
int some_function(int, double* out, void*) {
    out[0] = 1.0;
    return 0;
}

// What each type is defined over.
enum class parent { cad, mesh, context, none };
// A second statement of the rule, kept apart from the library's own. Types 1 to 19 each have one
// kind of parent. Every other number gives none, which matches no offered parent, so for -3 to 0
// and for 20 all three must be refused.
parent expected_parent(int type) {
    switch (type) {
        case 1: case 2: case 3: case 5: case 6: case 10: case 11: case 12: case 15: case 18:
            return parent::cad;
        case 4: case 8: case 13: case 14: case 16: case 17: case 19:
            return parent::mesh;
        case 7: case 9:
            return parent::context;
        default:
            return parent::none;
    }
}

// Every type from -3 to 20 over each kind of parent: only the parent its type
// names is accepted (a mesh given as a cad or as a context is refused by the
// kind tests), and the fields read back.
TEST(Sizemap, TypesAgainstParents) {
    logged ctx;
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(ctx.context);
    quorvane_cad* cad = quorvane_cad_new(ctx.context);
    ASSERT_NE(cad, nullptr);
    void* fn = reinterpret_cast<void*>(some_function);
    int user = 0;
    struct offered {
        parent kind;
        void* object;
    };
    const offered parents[] = {
        {parent::cad, cad}, {parent::mesh, mesh}, {parent::context, ctx.context}};
    for (int type = -3; type <= 20; ++type) {
        for (const offered& p : parents) {
            quorvane_sizemap* s = quorvane_sizemap_new(p.object, type, fn, &user);
            // Type 4, for example, is over a mesh: the cad and the context must be turned down and
            // only the mesh gives a sizemap.
            const bool accepted = expected_parent(type) == p.kind;
            ASSERT_EQ(s != nullptr, accepted) << "type " << type << " parent " << int(p.kind);
            if (!s) continue;
            int t = -1;
            void* f = nullptr;
            void* u = nullptr;
            // The outputs start at values the getters must change. Both parents begin as non-null
            // pointers, so a getter that returned 0 but left its output alone when the sizemap has
            // no such parent would be caught by the nullptr expectation. They are never
            // dereferenced.
            quorvane_cad* c = reinterpret_cast<quorvane_cad*>(&user);
            quorvane_mesh* m = reinterpret_cast<quorvane_mesh*>(&user);
            EXPECT_EQ(quorvane_sizemap_get_type(s, &t), 0);
            EXPECT_EQ(quorvane_sizemap_get_function(s, &f), 0);
            EXPECT_EQ(quorvane_sizemap_get_user_data(s, &u), 0);
            EXPECT_EQ(quorvane_sizemap_get_parent_cad(s, &c), 0);
            EXPECT_EQ(quorvane_sizemap_get_parent_mesh(s, &m), 0);
            EXPECT_EQ(t, type);
            EXPECT_EQ(f, fn);
            EXPECT_EQ(u, &user);
            EXPECT_EQ(c, p.kind == parent::cad ? cad : nullptr);
            EXPECT_EQ(m, p.kind == parent::mesh ? mesh : nullptr);
            // Read from the object's header, as the context has to be found from each kind of
            // parent, and from the context itself when that is the parent.
            EXPECT_EQ(s->head.context, ctx.context);
            quorvane_sizemap_delete(s);
        }
        EXPECT_EQ(quorvane_sizemap_new(nullptr, type, fn, nullptr), nullptr);
        // For the mesh types the parent is right here, so the missing function alone causes the
        // refusal.
        EXPECT_EQ(quorvane_sizemap_new(mesh, type, nullptr, nullptr), nullptr);
    }
    // None of the refused combinations logs a message; the caller learns of them from the null
    // result alone.
    EXPECT_TRUE(ctx.log.messages.empty());
}

TEST(Sizemap, AccessorsRefuseWrongTypesAndNulls) {
    logged ctx;
    quorvane_mesh* mesh = sizing_test::line_mesh(ctx.context, 3);
    int calls = 0;
    auto counting = [](int, double* out, void* data) -> int {
        // The counter arrives through the user data and is shared by both sizemaps, so it shows
        // whether any of the refused calls below still reached the function.
        ++*static_cast<int*>(data);
        out[0] = 2.5;
        return 7;
    };
    quorvane_sizemap_mesh_vertex_function_t fn = counting;
    quorvane_sizemap* iso = quorvane_sizemap_new(mesh, 4, reinterpret_cast<void*>(fn), &calls);
    quorvane_sizemap* aniso = quorvane_sizemap_new(mesh, 8, reinterpret_cast<void*>(fn), &calls);
    double v[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(quorvane_sizemap_iso_mesh_vertex_get_size(iso, 99, v), 7);  // vertex passed on
    EXPECT_EQ(v[0], 2.5);
    EXPECT_EQ(quorvane_sizemap_iso_mesh_vertex_get_size(aniso, 1, v), -1);
    EXPECT_EQ(quorvane_sizemap_aniso_mesh_vertex_get_metric(iso, 1, v), -1);
    EXPECT_EQ(quorvane_sizemap_iso_mesh_vertex_get_size(iso, 1, nullptr), -1);
    EXPECT_EQ(quorvane_sizemap_iso_mesh_vertex_get_size(nullptr, 1, v), -1);
    // Only the first getter call got through. The wrong type, the null output and the null sizemap
    // are all turned down before the function is called.
    EXPECT_EQ(calls, 1);

    // The values come from a function, so there is nothing to store into, and a setter of the
    // matching type fails with a message.
    EXPECT_EQ(quorvane_sizemap_iso_mesh_vertex_set_size(iso, 1, v), -1);
    EXPECT_EQ(quorvane_sizemap_aniso_mesh_vertex_set_metric(aniso, 1, v), -1);
    EXPECT_EQ(quorvane_sizemap_iso_mesh_vertex_set_size(aniso, 1, v), -1);  // no message
    // Three setter calls failed but only two left a message: a setter used on the wrong type of
    // sizemap returns -1 silently.
    ASSERT_EQ(ctx.log.messages.size(), 2u);
    EXPECT_TRUE(ctx.has(-1, "sizemap:iso_mesh_vertex_set_size : Error setting size.\n"));
    EXPECT_TRUE(ctx.has(-1, "sizemap:aniso_mesh_vertex_set_metric : Error setting metric.\n"));

    int t = 0;
    EXPECT_EQ(quorvane_sizemap_get_type(nullptr, &t), -1);
    EXPECT_EQ(quorvane_sizemap_get_type(iso, nullptr), -1);
    EXPECT_EQ(quorvane_sizemap_get_function(iso, nullptr), -1);
    EXPECT_EQ(quorvane_sizemap_get_parent_cad(iso, nullptr), -1);
    EXPECT_EQ(quorvane_sizemap_get_parent_mesh(nullptr, nullptr), -1);
    EXPECT_EQ(quorvane_sizemap_get_user_data(iso, nullptr), -1);
    EXPECT_EQ(quorvane_sizemap_set_delete_function(nullptr, nullptr), -1);
    EXPECT_EQ(quorvane_sizemap_attach_object(nullptr, nullptr, nullptr), -1);
}

// Destructors record their order.
std::vector<std::string>* g_order = nullptr;
void destroy_first(void*) { g_order->push_back("first"); }
void destroy_second(void*) { g_order->push_back("second"); }
void delete_user_data(void*) { g_order->push_back("user data"); }

TEST(Sizemap, DeletionRunsAttachedObjectsNewestFirstThenTheDeleteFunction) {
    std::vector<std::string> order;
    // The callbacks append through this global, so it must point at a live list until the last
    // context is deleted.
    g_order = &order;
    int user = 0;
    // One pass deletes the sizemap directly and the other leaves it to the context. The order must
    // be the same both ways.
    for (const bool through_context : {false, true}) {
        order.clear();
        quorvane_context* context = quorvane_context_new();
        quorvane_sizemap* s =
            quorvane_sizemap_new(context, 7, reinterpret_cast<void*>(some_function), &user);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(quorvane_sizemap_attach_object(s, &user, destroy_first), 0);
        ASSERT_EQ(quorvane_sizemap_attach_object(s, &user, destroy_second), 0);
        // Attached last, so it is the first one reached at deletion; with no destructor it adds
        // nothing to the list and does not stop the older ones.
        ASSERT_EQ(quorvane_sizemap_attach_object(s, &user, nullptr), 0);  // left alone
        ASSERT_EQ(quorvane_sizemap_set_delete_function(s, delete_user_data), 0);
        if (!through_context) quorvane_sizemap_delete(s);
        quorvane_context_delete(context);
        // Compared after the context is gone in both passes. If the context ran the callbacks
        // again for a sizemap already deleted, the list would hold extra entries.
        EXPECT_EQ(order, (std::vector<std::string>{"second", "first", "user data"}))
            << (through_context ? "context deletion" : "sizemap delete");
    }
    // No user data: the delete function is not called.
    order.clear();
    quorvane_context* context = quorvane_context_new();
    quorvane_sizemap* s = quorvane_sizemap_new(context, 9, reinterpret_cast<void*>(some_function), nullptr);
    quorvane_sizemap_set_delete_function(s, delete_user_data);
    quorvane_sizemap_delete(s);
    quorvane_context_delete(context);
    EXPECT_TRUE(order.empty());
    g_order = nullptr;
}

TEST(SizemapMemory, ConstructorAndAttachFailCleanly) {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    qtest::alloc_failure_sweep_both([&] {
        quorvane_sizemap* s = quorvane_sizemap_new(mesh, 4, reinterpret_cast<void*>(some_function), nullptr);
        // Two outcomes count as failure: no sizemap at all, or a sizemap whose attachment failed.
        // In the second case the sizemap must still be deleted, which is why the attach status is
        // kept until after the delete.
        if (!s) return false;
        int x = 0;
        const bool ok = quorvane_sizemap_attach_object(s, &x, nullptr) == 0;
        quorvane_sizemap_delete(s);
        return ok;
    });
    quorvane_context_delete(context);
}

// Never called here; the map is only expected to hand its address back.
void map_function() {}

TEST(ElementGenerationMap, TypesParentsFieldsAndLifetime) {
    std::vector<std::string> order;
    g_order = &order;
    quorvane_context* context = quorvane_context_new();
    quorvane_cad* cad = quorvane_cad_new(context);
    quorvane_mesh* mesh = quorvane_mesh_new_in_memory(context);
    int user = 0;
    // The range takes in one number on either side of the valid types 1 and 2, so both ends of the
    // check are tried.
    for (int type = 0; type <= 3; ++type) {
        quorvane_element_generation_map* m =
            quorvane_element_generation_map_new(cad, type, map_function, &user);
        EXPECT_EQ(m != nullptr, type == 1 || type == 2) << type;
        if (!m) continue;
        int t = 0;
        void* f = nullptr;
        void* u = nullptr;
        // The two parents start at the opposite of what is expected, null for the cad and non-null
        // for the mesh, so each getter has to write its output.
        quorvane_cad* c = nullptr;
        quorvane_mesh* pm = mesh;
        EXPECT_EQ(quorvane_element_generation_map_get_type(m, &t), 0);
        EXPECT_EQ(quorvane_element_generation_map_get_function(m, &f), 0);
        EXPECT_EQ(quorvane_element_generation_map_get_user_data(m, &u), 0);
        EXPECT_EQ(quorvane_element_generation_map_get_parent_cad(m, &c), 0);
        EXPECT_EQ(quorvane_element_generation_map_get_parent_mesh(m, &pm), 0);
        EXPECT_EQ(t, type);
        EXPECT_EQ(f, reinterpret_cast<void*>(map_function));
        EXPECT_EQ(u, &user);
        EXPECT_EQ(c, cad);
        EXPECT_EQ(pm, nullptr);
        EXPECT_EQ(quorvane_element_generation_map_get_type(m, nullptr), -1);
        quorvane_element_generation_map_delete(m);
    }
    EXPECT_EQ(quorvane_element_generation_map_new(nullptr, 1, map_function, nullptr), nullptr);
    EXPECT_EQ(quorvane_element_generation_map_new(cad, 1, nullptr, nullptr), nullptr);
    // A mesh where a cad belongs is refused by the cad's kind test.
    EXPECT_EQ(quorvane_element_generation_map_new(reinterpret_cast<quorvane_cad*>(mesh), 1,
                                                  map_function, nullptr),
              nullptr);
    EXPECT_EQ(quorvane_element_generation_map_get_type(nullptr, nullptr), -1);
    EXPECT_EQ(quorvane_element_generation_map_set_delete_function(nullptr, nullptr), -1);
    EXPECT_EQ(quorvane_element_generation_map_attach_object(nullptr, nullptr, nullptr), -1);

    // A map left alive dies with the cad's context: objects, then user data.
    quorvane_element_generation_map* kept =
        quorvane_element_generation_map_new(cad, 2, map_function, &user);
    ASSERT_NE(kept, nullptr);
    quorvane_element_generation_map_attach_object(kept, &user, destroy_first);
    quorvane_element_generation_map_attach_object(kept, &user, destroy_second);
    quorvane_element_generation_map_set_delete_function(kept, delete_user_data);
    quorvane_context_delete(context);
    // The maps deleted in the loop had no attached objects and no delete function, so the list was
    // still empty and these entries come from the kept map alone. The newest object goes first, as
    // with sizemaps.
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first", "user data"}));
    g_order = nullptr;
}

TEST(ElementGenerationMapMemory, ConstructorFailsCleanly) {
    quorvane_context* context = quorvane_context_new();
    quorvane_cad* cad = quorvane_cad_new(context);
    qtest::alloc_failure_sweep_both([&] {
        quorvane_element_generation_map* m =
            quorvane_element_generation_map_new(cad, 1, map_function, nullptr);
        // In a failing round the pointer is null and is still passed to delete, so every round
        // ends the same way and leaves no map on the context, which outlives the whole sweep.
        quorvane_element_generation_map_delete(m);
        return m != nullptr;
    });
    quorvane_context_delete(context);
}

}  // namespace
