// Every slot of the mesh object: order and layout, the defaults of a new
// mesh, dispatch of statuses and user data, installers, and the
// required_status names.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "mesh/mesh_internal.h"
#include "mesh_expected_slots.h"
#include "quorvane.h"
#include "support/alloc_sweep.h"

namespace {

using qtest::default_get;
using qtest::kExpectedSlots;

// ---- Recording callbacks ---------------------------------------------------

struct call {
    // Each callback carries this forward as the old value plus one, while the rest of the record
    // is overwritten, so the other members describe the latest call only.
    int calls;
    int index;
    int local;
    int count;
    int code;
    // Filled by set_subdomain_cb alone; the other callbacks leave all four at zero.
    int fields[4];
    // These hold the addresses the callback received. The checks compare them with the buffer that
    // was passed in and never read through them.
    const void* p1;
    const void* p2;
    void* user_data;
};
// Getters and setters record separately, so a driver can call both and check the two records
// afterwards.
call g_get, g_set;

// The records are globals shared by all tests, so a check that expects a call count has to start
// from here.
void reset_calls() {
    g_get = call{};
    g_set = call{};
}

// The status to return is a template argument because a plain function pointer cannot capture a
// value. Each S makes a distinct function, so the returned number also tells which installed
// callback ran. The callback leaves *count unwritten; only its address is recorded.
template <int S>
int get_count_cb(int* count, void* ud) {
    g_get = call{g_get.calls + 1, 0, 0, 0, 0, {}, count, nullptr, ud};
    return S;
}
template <int S>
int set_count_cb(int count, void* ud) {
    g_set = call{g_set.calls + 1, 0, 0, count, 0, {}, nullptr, nullptr, ud};
    return S;
}
// T defaults to int so that callers with int items can write get_item_cb<-4>; item_driver names T
// to cover double items too.
template <int S, class T = int>
int get_item_cb(int index, T* value, void* ud) {
    g_get = call{g_get.calls + 1, index, 0, 0, 0, {}, value, nullptr, ud};
    return S;
}
template <int S, class T = int>
int set_item_cb(int index, const T* value, void* ud) {
    g_set = call{g_set.calls + 1, index, 0, 0, 0, {}, value, nullptr, ud};
    return S;
}
template <int S>
int get_vector_cb(int index, int local, double* v, void* ud) {
    g_get = call{g_get.calls + 1, index, local, 0, 0, {}, v, nullptr, ud};
    return S;
}
template <int S>
int set_vector_cb(int index, int local, const double* v, void* ud) {
    g_set = call{g_set.calls + 1, index, local, 0, 0, {}, v, nullptr, ud};
    return S;
}
// The code pointer goes into p1 and the list pointer into p2. In set_extra_cb the code arrives by
// value and is kept in code, so there the list takes p1.
template <int S>
int get_extra_cb(int index, int* code, int* list, void* ud) {
    g_get = call{g_get.calls + 1, index, 0, 0, 0, {}, code, list, ud};
    return S;
}
template <int S>
int set_extra_cb(int index, int code, const int* list, void* ud) {
    g_set = call{g_set.calls + 1, index, 0, 0, code, {}, list, nullptr, ud};
    return S;
}
template <int S>
int get_subdomain_cb(int index, int* a, int* b, int* c, int* d, void* ud) {
    // Of the four output pointers the first is kept in p1 and the last in p2.
    g_get = call{g_get.calls + 1, index, 0, 0, 0, {}, a, d, ud};
    (void)b;
    (void)c;
    return S;
}
// The four values are kept in argument order, which lets expect_args compare them as one array.
template <int S>
int set_subdomain_cb(int index, int a, int b, int c, int d, void* ud) {
    g_set = call{g_set.calls + 1, index, 0, 0, 0, {a, b, c, d}, nullptr, nullptr, ud};
    return S;
}

// ---- Per-shape drivers -------------------------------------------------------
// Each driver calls a slot's four functions with fixed arguments and checks
// what reached the callback.

int g_get_token, g_set_token, g_other_token;
// During dispatch checks these buffers serve only as recognisable addresses, since the recording
// callbacks do not touch them. g_ints and g_list are separate so that swapped code and list
// pointers would show.
int g_ints[8];
double g_doubles[8];
int g_list[8];
int g_sub[4];

// The drivers have no state. check_dispatch uses them through their static functions, and
// default_checker takes an empty driver object purely to select an overload.
struct count_driver {
    template <class Api>
    static int get(const Api& a, quorvane_mesh* m) { return a.get(m, g_ints); }
    template <class Api>
    static int set(const Api& a, quorvane_mesh* m) { return a.set(m, 42); }
    // ASSERT_EQ needs a function returning void, and on failure it leaves only this function; the
    // caller carries on with its own checks.
    template <int S, class Api>
    static void install(const Api& a, quorvane_mesh* m, void* gud, void* sud) {
        ASSERT_EQ(a.install_get(m, get_count_cb<S>, gud), 0);
        ASSERT_EQ(a.install_set(m, set_count_cb<S>, sud), 0);
    }
    static void expect_args() {
        EXPECT_EQ(g_get.p1, g_ints);
        EXPECT_EQ(g_set.count, 42);
    }
};

// T is the slot's item type. It selects both the buffer and the callback instantiation, which must
// agree with the slot's signature to compile.
template <class T>
struct item_driver {
    static T* buffer() {
        // The branch not taken is discarded at compile time. That is required here: with T = int,
        // returning g_doubles as an int* would not compile, and the same holds for g_ints with T =
        // double.
        if constexpr (sizeof(T) == sizeof(double)) return g_doubles;
        else return g_ints;
    }
    // The getter is called with index 5 and the setter with 6, so each record must hold the index
    // of its own call. The buffer is the same for both.
    template <class Api>
    static int get(const Api& a, quorvane_mesh* m) { return a.get(m, 5, buffer()); }
    template <class Api>
    static int set(const Api& a, quorvane_mesh* m) { return a.set(m, 6, buffer()); }
    template <int S, class Api>
    static void install(const Api& a, quorvane_mesh* m, void* gud, void* sud) {
        ASSERT_EQ(a.install_get(m, get_item_cb<S, T>, gud), 0);
        ASSERT_EQ(a.install_set(m, set_item_cb<S, T>, sud), 0);
    }
    static void expect_args() {
        EXPECT_EQ(g_get.index, 5);
        EXPECT_EQ(g_get.p1, buffer());
        EXPECT_EQ(g_set.index, 6);
        EXPECT_EQ(g_set.p1, buffer());
    }
};

// Index and local number differ from each other and between get and set (5 and 2, then 6 and 3),
// so swapped or stale arguments fail expect_args.
struct vector_driver {
    template <class Api>
    static int get(const Api& a, quorvane_mesh* m) { return a.get(m, 5, 2, g_doubles); }
    template <class Api>
    static int set(const Api& a, quorvane_mesh* m) { return a.set(m, 6, 3, g_doubles); }
    template <int S, class Api>
    static void install(const Api& a, quorvane_mesh* m, void* gud, void* sud) {
        ASSERT_EQ(a.install_get(m, get_vector_cb<S>, gud), 0);
        ASSERT_EQ(a.install_set(m, set_vector_cb<S>, sud), 0);
    }
    static void expect_args() {
        EXPECT_EQ(g_get.index, 5);
        EXPECT_EQ(g_get.local, 2);
        EXPECT_EQ(g_get.p1, g_doubles);
        EXPECT_EQ(g_set.index, 6);
        EXPECT_EQ(g_set.local, 3);
        EXPECT_EQ(g_set.p1, g_doubles);
    }
};

struct extra_driver {
    template <class Api>
    static int get(const Api& a, quorvane_mesh* m) { return a.get(m, 5, g_ints, g_list); }
    template <class Api>
    static int set(const Api& a, quorvane_mesh* m) { return a.set(m, 6, 2003, g_list); }
    template <int S, class Api>
    static void install(const Api& a, quorvane_mesh* m, void* gud, void* sud) {
        ASSERT_EQ(a.install_get(m, get_extra_cb<S>, gud), 0);
        ASSERT_EQ(a.install_set(m, set_extra_cb<S>, sud), 0);
    }
    static void expect_args() {
        EXPECT_EQ(g_get.index, 5);
        EXPECT_EQ(g_get.p1, g_ints);
        EXPECT_EQ(g_get.p2, g_list);
        EXPECT_EQ(g_set.index, 6);
        EXPECT_EQ(g_set.code, 2003);
        EXPECT_EQ(g_set.p1, g_list);
    }
};

struct subdomain_driver {
    template <class Api>
    static int get(const Api& a, quorvane_mesh* m) {
        return a.get(m, 5, &g_sub[0], &g_sub[1], &g_sub[2], &g_sub[3]);
    }
    // The four values all differ, so exchanging any two of them on the way to the callback changes
    // the recorded array. The negative one shows that values are forwarded without a range test.
    template <class Api>
    static int set(const Api& a, quorvane_mesh* m) { return a.set(m, 6, 11, 2000, 4, -1); }
    template <int S, class Api>
    static void install(const Api& a, quorvane_mesh* m, void* gud, void* sud) {
        ASSERT_EQ(a.install_get(m, get_subdomain_cb<S>, gud), 0);
        ASSERT_EQ(a.install_set(m, set_subdomain_cb<S>, sud), 0);
    }
    static void expect_args() {
        EXPECT_EQ(g_get.index, 5);
        EXPECT_EQ(g_get.p1, &g_sub[0]);
        EXPECT_EQ(g_get.p2, &g_sub[3]);
        EXPECT_EQ(g_set.index, 6);
        const int expected[4] = {11, 2000, 4, -1};
        // An int array has no padding between elements, so comparing bytes here is the same as
        // comparing the four values in order.
        EXPECT_EQ(std::memcmp(g_set.fields, expected, sizeof expected), 0);
    }
};

// These turn the shape column of the slot list into a driver type through DRIVER_##shape(type). A
// shape without a macro here fails to compile. Only the item shape makes use of the type.
#define DRIVER_COUNT(type) count_driver
#define DRIVER_ITEM(type) item_driver<type>
#define DRIVER_VECTOR(type) vector_driver
#define DRIVER_EXTRA(type) extra_driver
#define DRIVER_SUBDOMAIN(type) subdomain_driver

// The four function types are parameters because signatures differ by shape. The number counts
// from 1, so users of the expected table index it with number - 1.
template <class G, class S, class IG, class IS>
struct slot_api {
    int number;
    const char* name;
    G get;
    S set;
    IG install_get;
    IS install_set;
};
// Deduces the four function pointer types from the arguments, so SLOT_API never has to spell them
// out.
template <class G, class S, class IG, class IS>
slot_api<G, S, IG, IS> make_api(int number, const char* name, G g, S s, IG ig, IS is) {
    return {number, name, g, s, ig, is};
}

// Takes one slot through its life on a fresh mesh: installed, replaced, emptied, then called with
// no mesh. The order matters because the call counts build up from stage to stage. Driver is named
// by the caller and Api is deduced.
template <class Driver, class Api>
void check_dispatch(const Api& a) {
    SCOPED_TRACE(a.name);
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = quorvane_mesh_new(context);
    ASSERT_NE(mesh, nullptr);
    reset_calls();

    // Status and both user-data pointers pass through unchanged.
    Driver::template install<-7>(a, mesh, &g_get_token, &g_set_token);
    // The status is neither 0 nor -1, so it cannot be mistaken for a default getter's success or
    // for the answer of an empty slot.
    EXPECT_EQ(Driver::get(a, mesh), -7);
    EXPECT_EQ(Driver::set(a, mesh), -7);
    EXPECT_EQ(g_get.calls, 1);
    EXPECT_EQ(g_set.calls, 1);
    EXPECT_EQ(g_get.user_data, &g_get_token);
    EXPECT_EQ(g_set.user_data, &g_set_token);
    Driver::expect_args();

    // A later install replaces both the callback and its user data.
    Driver::template install<-9>(a, mesh, &g_other_token, nullptr);
    EXPECT_EQ(Driver::get(a, mesh), -9);
    EXPECT_EQ(Driver::set(a, mesh), -9);
    EXPECT_EQ(g_get.user_data, &g_other_token);
    // The setter was reinstalled with null user data, which shows that the earlier pointer is
    // overwritten even by null and not kept.
    EXPECT_EQ(g_set.user_data, nullptr);
    // One call under each install makes two. A third would mean the replaced callback was still
    // being run.
    EXPECT_EQ(g_get.calls, 2);

    // An empty slot answers -1 without calling anything.
    EXPECT_EQ(a.install_get(mesh, nullptr, &g_get_token), 0);
    // Clearing a slot succeeds, and the non-null user data given with the null callback does not
    // make the slot count as filled.
    EXPECT_EQ(a.install_set(mesh, nullptr, &g_set_token), 0);
    EXPECT_EQ(Driver::get(a, mesh), -1);
    EXPECT_EQ(Driver::set(a, mesh), -1);
    // The counts are still two, so the -1 came from the slot functions and not from a callback
    // installed earlier.
    EXPECT_EQ(g_get.calls, 2);
    EXPECT_EQ(g_set.calls, 2);

    // A NULL mesh is refused by all four.
    EXPECT_EQ(Driver::get(a, nullptr), -1);
    EXPECT_EQ(Driver::set(a, nullptr), -1);
    EXPECT_EQ(a.install_get(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(a.install_set(nullptr, nullptr, nullptr), -1);
    // Deleting the context also destroys the mesh, which is why no separate mesh deletion is
    // needed.
    quorvane_context_delete(context);
}

// Takes the same columns as QUORVANE_MESH_SLOTS and builds the four function names by pasting. For
// vertex_tag these are quorvane_mesh_get_vertex_tag and quorvane_mesh_set_vertex_tag to call the
// slot, then quorvane_mesh_set_get_vertex_tag and quorvane_mesh_set_set_vertex_tag to install its
// callbacks.
#define SLOT_API(number, name, kind, shape, type, arity, default_get)                       \
    make_api(number, #name, quorvane_mesh_get_##name, quorvane_mesh_set_##name,             \
             quorvane_mesh_set_get_##name, quorvane_mesh_set_set_##name)

TEST(MeshSlots, TableMatchesTheDocumentedOrderAndItemSizes) {
    for (int i = 0; i < kMeshSlotCount; ++i) {
        SCOPED_TRACE(i + 1);
        // Array position i holds slot number i + 1, the relation that the lookups in
        // kExpectedSlots also rely on.
        EXPECT_EQ(mesh_slot_infos[i].number, i + 1);
        EXPECT_STREQ(mesh_slot_infos[i].name, kExpectedSlots[i].name);
        // A zero in the expected table means that no item size is compared for this slot.
        if (kExpectedSlots[i].item_bytes) {
            EXPECT_EQ(mesh_slot_infos[i].item_bytes, kExpectedSlots[i].item_bytes);
        }
    }
    // Slots lie in memory in table order, the tag system between 49 and 50.
    const size_t offsets[] = {
#define SLOT_OFFSET(number, name, kind, shape, type, arity, default_get) offsetof(quorvane_mesh, name),
        QUORVANE_MESH_SLOTS(SLOT_OFFSET)
#undef SLOT_OFFSET
    };
    for (int i = 1; i < kMeshSlotCount; ++i) EXPECT_LT(offsets[i - 1], offsets[i]) << i;
    EXPECT_EQ(offsetof(quorvane_mesh, kind_magic), 0u);
    EXPECT_LT(offsetof(quorvane_mesh, context), offsets[0]);
    // The offsets are indexed from 0, so offsets[48] belongs to slot 49 and offsets[49] to slot
    // 50; likewise offsets[50] below is slot 51.
    EXPECT_LT(offsets[48], offsetof(quorvane_mesh, tag_system));
    EXPECT_LT(offsetof(quorvane_mesh, tag_system), offsets[49]);
    EXPECT_LT(offsets[50], offsetof(quorvane_mesh, required_discretizations));
    EXPECT_LT(offsetof(quorvane_mesh, signature_length), offsetof(quorvane_mesh, flags));
}

TEST(MeshSlots, EveryGetterAndSetterDispatchesToItsSlot) {
#define CHECK_DISPATCH(number, name, kind, shape, type, arity, default_get) \
    check_dispatch<DRIVER_##shape(type)>(SLOT_API(number, name, kind, shape, type, arity, default_get));
    // Expands to one check_dispatch call per slot, with the driver chosen by the slot's shape and
    // the macro supplying the semicolon.
    QUORVANE_MESH_SLOTS(CHECK_DISPATCH)
#undef CHECK_DISPATCH
}

// ---- Defaults of quorvane_mesh_new ---------------------------------------------

constexpr int kIntSentinel = -12345;
// Exactly representable in binary, so an untouched element still compares equal. Both sentinels
// are nonzero, which keeps them apart from a default of zero.
constexpr double kDoubleSentinel = 77.25;

// One overload per shape, selected by the type of the unnamed driver argument. Each starts from
// sentinels so that it can tell what the default getter wrote from what it left alone, and each
// expects the setter to answer -1 because a new mesh has none.
struct default_checker {
    quorvane_mesh* mesh;

    template <class Api>
    void operator()(const Api& a, count_driver) {
        int count = kIntSentinel;
        EXPECT_EQ(a.get(mesh, &count), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(a.get(mesh, nullptr), -1);
        EXPECT_EQ(a.set(mesh, 3), -1);
        // Ties the observed behaviour to the kind of default that the expected table records for
        // this slot.
        EXPECT_EQ(kExpectedSlots[a.number - 1].get, default_get::count);
    }

    template <class Api, class T>
    void operator()(const Api& a, item_driver<T>) {
        T buffer[8];
        // The size of T selects the sentinel. Both casts must compile for either type, as this is
        // an ordinary conditional and not a discarded branch.
        for (T& v : buffer) v = sizeof(T) == sizeof(double) ? T(kDoubleSentinel) : T(kIntSentinel);
        const T sentinel = buffer[0];
        EXPECT_EQ(a.get(mesh, 1, buffer), 0);
        // The buffer has only eight elements, so the huge index also shows that the index does not
        // shift where the default writes.
        EXPECT_EQ(a.get(mesh, 1000000, buffer), 0);  // no index test
        EXPECT_EQ(a.get(mesh, 1, nullptr), -1);
        EXPECT_EQ(a.set(mesh, 1, buffer), -1);
        // Number of leading elements the default getter sets to zero. With three_doubles, elements
        // 0 to 2 become 0 and elements 3 to 7 must still be 77.25; with first_int only element 0
        // changes.
        int zeros = 1;
        switch (kExpectedSlots[a.number - 1].get) {
            case default_get::first_double:
            case default_get::first_int:
                zeros = 1;
                break;
            case default_get::three_doubles:
                zeros = 3;
                break;
            default:
                // Records the failure without stopping, so the loop below still runs with zeros at
                // 1.
                ADD_FAILURE() << "item slot with a non-item default";
        }
        for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer[i], i < zeros ? T(0) : sentinel) << i;
    }

    template <class Api>
    void operator()(const Api& a, vector_driver) {
        double v[4] = {kDoubleSentinel, kDoubleSentinel, kDoubleSentinel, kDoubleSentinel};
        EXPECT_EQ(a.get(mesh, 1, 9, v), 0);  // local vertex not tested either
        EXPECT_EQ(v[0], 0.0);
        EXPECT_EQ(v[1], 0.0);
        EXPECT_EQ(v[2], 0.0);
        // The fourth element is a guard: the default writes three components and nothing past
        // them.
        EXPECT_EQ(v[3], kDoubleSentinel);
        EXPECT_EQ(a.get(mesh, 1, 1, nullptr), -1);
        EXPECT_EQ(a.set(mesh, 1, 1, v), -1);
        EXPECT_EQ(kExpectedSlots[a.number - 1].get, default_get::vector);
    }

    template <class Api>
    void operator()(const Api& a, extra_driver) {
        int code = kIntSentinel;
        int list[2] = {kIntSentinel, kIntSentinel};
        EXPECT_EQ(a.get(mesh, 1, &code, list), 0);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(list[0], 0);
        // Only the first list entry is written, so a caller gets a zero there and the second entry
        // stays as it was.
        EXPECT_EQ(list[1], kIntSentinel);
        // Either pointer NULL: -1, the other still written.
        code = kIntSentinel;
        EXPECT_EQ(a.get(mesh, 1, &code, nullptr), -1);
        EXPECT_EQ(code, 0);
        // The first call already left a zero here, so the sentinel has to be put back before the
        // next call can prove a new write.
        list[0] = kIntSentinel;
        EXPECT_EQ(a.get(mesh, 1, nullptr, list), -1);
        EXPECT_EQ(list[0], 0);
        EXPECT_EQ(a.set(mesh, 1, 2003, list), -1);
        EXPECT_EQ(kExpectedSlots[a.number - 1].get, default_get::extra);
    }

    // This shape has no default getter: reading fails with -1 and writes nothing.
    // mesh_slot_get_is_default is still expected to be true for it, so an empty getter counts as
    // the default here.
    template <class Api>
    void operator()(const Api& a, subdomain_driver) {
        int f[4] = {kIntSentinel, kIntSentinel, kIntSentinel, kIntSentinel};
        EXPECT_EQ(a.get(mesh, 1, &f[0], &f[1], &f[2], &f[3]), -1);
        EXPECT_EQ(a.set(mesh, 1, 1, 2000, 1, 1), -1);
        EXPECT_EQ(f[0], kIntSentinel);
        EXPECT_EQ(kExpectedSlots[a.number - 1].get, default_get::none);
    }
};

TEST(MeshNew, EverySlotHoldsItsDefault) {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = quorvane_mesh_new(context);
    ASSERT_NE(mesh, nullptr);
    // The checker keeps only a borrowed pointer; the context deleted at the end of the test
    // destroys the mesh.
    default_checker check{mesh};
#define CHECK_DEFAULT(number, name, kind, shape, type, arity, default_get)                   \
    {                                                                                         \
        SCOPED_TRACE(#name);                                                                  \
        check(SLOT_API(number, name, kind, shape, type, arity, default_get), DRIVER_##shape(type){}); \
        EXPECT_TRUE(mesh_slot_get_is_default(mesh, number));                                  \
    }
    // Every slot is checked on the same mesh, which works because the checks install nothing. The
    // braces in the macro limit each SCOPED_TRACE to its own slot.
    QUORVANE_MESH_SLOTS(CHECK_DEFAULT)
#undef CHECK_DEFAULT
    int dimension = 0;
    EXPECT_EQ(quorvane_mesh_get_dimension(mesh, &dimension), 0);
    EXPECT_EQ(dimension, 3);
    EXPECT_EQ(mesh->tag_system, nullptr);
    EXPECT_EQ(mesh->generic_buffer_size, 0);
    EXPECT_EQ(mesh->signature, nullptr);

    // Installing any getter ends the default state, even one that returns 0 like the default does.
    EXPECT_EQ(quorvane_mesh_set_get_vertex_tag(mesh, get_item_cb<0>, nullptr), 0);
    EXPECT_FALSE(mesh_slot_get_is_default(mesh, mesh_slot_number_vertex_tag));
    // Slot numbers start at 1, so 0 and 52 lie just outside the range on either side and are
    // answered with false.
    EXPECT_FALSE(mesh_slot_get_is_default(mesh, 0));
    EXPECT_FALSE(mesh_slot_get_is_default(mesh, 52));
    quorvane_context_delete(context);
}

// ---- The required_status names --------------------------------------------------

struct alias_case {
    const char* kind;
    // The types are taken from the vertex functions, so ALIAS_CASE compiles only while the other
    // kinds have the same signatures.
    decltype(&quorvane_mesh_get_vertex_required_status) get_status;
    decltype(&quorvane_mesh_set_vertex_required_status) set_status;
    decltype(&quorvane_mesh_set_get_vertex_required_status) install_get_status;
    decltype(&quorvane_mesh_set_set_vertex_required_status) install_set_status;
    decltype(&quorvane_mesh_get_vertex_required_property) get_property;
    decltype(&quorvane_mesh_set_vertex_required_property) set_property;
    decltype(&quorvane_mesh_set_get_vertex_required_property) install_get_property;
    decltype(&quorvane_mesh_set_set_vertex_required_property) install_set_property;
};

// Initialisation is positional, so the order must follow the members of alias_case. The trailing
// comma lets the kinds list expand straight into an array initialiser.
#define ALIAS_CASE(kind)                                                                      \
    alias_case{#kind,                                                                         \
               quorvane_mesh_get_##kind##_required_status,                                    \
               quorvane_mesh_set_##kind##_required_status,                                    \
               quorvane_mesh_set_get_##kind##_required_status,                                \
               quorvane_mesh_set_set_##kind##_required_status,                                \
               quorvane_mesh_get_##kind##_required_property,                                  \
               quorvane_mesh_set_##kind##_required_property,                                  \
               quorvane_mesh_set_get_##kind##_required_property,                              \
               quorvane_mesh_set_set_##kind##_required_property},

// Shows that both names work on one slot by installing under one name and calling under the other,
// in both directions.
TEST(MeshSlots, RequiredStatusNamesReachTheRequiredPropertySlot) {
    const alias_case cases[] = {QUORVANE_MESH_REQUIRED_STATUS_KINDS(ALIAS_CASE)};
    // Stops the test when the kinds list grows or shrinks, so that a kind dropped from the list
    // does not go unnoticed.
    ASSERT_EQ(sizeof cases / sizeof cases[0], 7u);
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = quorvane_mesh_new(context);
    for (const alias_case& c : cases) {
        SCOPED_TRACE(c.kind);
        reset_calls();
        int v = 1;
        // Installed under the status name, called under the property name.
        ASSERT_EQ(c.install_set_status(mesh, set_item_cb<-3>, &g_set_token), 0);
        // The four installs use the statuses -3 to -6, one each. When set_status later returns -5
        // and not -3, the install under the property name must have replaced the one made under
        // the status name, so there is a single slot behind both.
        EXPECT_EQ(c.set_property(mesh, 1, &v), -3);
        EXPECT_EQ(g_set.index, 1);
        EXPECT_EQ(g_set.p1, &v);
        EXPECT_EQ(g_set.user_data, &g_set_token);
        ASSERT_EQ(c.install_get_status(mesh, get_item_cb<-4>, &g_get_token), 0);
        EXPECT_EQ(c.get_property(mesh, 2, &v), -4);
        EXPECT_EQ(g_get.index, 2);
        EXPECT_EQ(g_get.user_data, &g_get_token);
        // And the other way round.
        ASSERT_EQ(c.install_set_property(mesh, set_item_cb<-5>, &g_other_token), 0);
        EXPECT_EQ(c.set_status(mesh, 3, &v), -5);
        EXPECT_EQ(g_set.index, 3);
        EXPECT_EQ(g_set.user_data, &g_other_token);
        ASSERT_EQ(c.install_get_property(mesh, get_item_cb<-6>, nullptr), 0);
        EXPECT_EQ(c.get_status(mesh, 4, &v), -6);
        EXPECT_EQ(g_get.index, 4);
        EXPECT_EQ(g_get.user_data, nullptr);
        // A getter is installed at this point, so the -1 comes from the missing mesh and not from
        // an empty slot.
        EXPECT_EQ(c.get_status(nullptr, 4, &v), -1);
    }
    quorvane_context_delete(context);
}

// ---- The object itself ------------------------------------------------------------

TEST(MeshObject, DimensionAcceptsOnlyTwoAndThree) {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = quorvane_mesh_new(context);
    int d = 0;
    EXPECT_EQ(quorvane_mesh_set_dimension(mesh, 4), -1);
    EXPECT_EQ(quorvane_mesh_set_dimension(mesh, 0), -1);
    // Neither refused value changed anything: the dimension is still the 3 a new mesh starts with.
    EXPECT_EQ(quorvane_mesh_get_dimension(mesh, &d), 0);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(quorvane_mesh_set_dimension(mesh, 2), 0);
    EXPECT_EQ(quorvane_mesh_get_dimension(mesh, &d), 0);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(mesh->flags, 2u);  // no other flag bit set
    EXPECT_EQ(quorvane_mesh_set_dimension(mesh, 3), 0);
    EXPECT_EQ(quorvane_mesh_get_dimension(mesh, &d), 0);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(quorvane_mesh_get_dimension(mesh, nullptr), -1);
    EXPECT_EQ(quorvane_mesh_get_dimension(nullptr, &d), -1);
    EXPECT_EQ(quorvane_mesh_set_dimension(nullptr, 3), -1);
    // Unlike the dimension functions, which answer -1 without a mesh, this one answers 0.
    EXPECT_EQ(quorvane_mesh_check_consistency(nullptr), 0);
    quorvane_context_delete(context);
}

TEST(MeshObject, GetContextProvesTheKind) {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* mesh = quorvane_mesh_new(context);
    // Starts non-null so that a NULL written by a refused call can be seen.
    quorvane_context* out = context;
    EXPECT_EQ(quorvane_mesh_get_context(mesh, nullptr), -1);
    EXPECT_EQ(quorvane_mesh_get_context(mesh, &out), 0);
    EXPECT_EQ(out, context);
    // A context passed as a mesh: refused, and NULL written.
    EXPECT_EQ(quorvane_mesh_get_context(reinterpret_cast<quorvane_mesh*>(context), &out), -1);
    EXPECT_EQ(out, nullptr);
    // The refused call above left NULL here, so the pointer is set again to make the next write
    // visible.
    out = context;
    EXPECT_EQ(quorvane_mesh_get_context(nullptr, &out), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(quorvane_mesh_new(nullptr), nullptr);
    quorvane_context_delete(context);
}

// Destruction order of objects attached to meshes.
std::string g_destroyed;
// Expects the attached object to be a C string and appends it, so g_destroyed spells out the order
// of destruction.
void destroy_named(void* object) { g_destroyed += static_cast<const char*>(object); }

TEST(MeshObject, AttachedObjectsDieWithTheMeshNewestFirst) {
    quorvane_context* context = quorvane_context_new();
    quorvane_mesh* a = quorvane_mesh_new(context);
    quorvane_mesh* b = quorvane_mesh_new(context);
    // Writable arrays, because a string literal does not convert to the void* that attaching
    // takes.
    static char n1[] = "1", n2[] = "2", n3[] = "3", n4[] = "4";
    EXPECT_EQ(quorvane_mesh_attach_object(a, n1, destroy_named), 0);
    EXPECT_EQ(quorvane_mesh_attach_object(a, n2, destroy_named), 0);
    // An object may be attached without a destructor. It is then simply skipped, so 3 never
    // appears in the result.
    EXPECT_EQ(quorvane_mesh_attach_object(a, n3, nullptr), 0);
    EXPECT_EQ(quorvane_mesh_attach_object(b, n4, destroy_named), 0);
    // The refused attach must not register anything; otherwise 4 could appear more than once at
    // the end.
    EXPECT_EQ(quorvane_mesh_attach_object(nullptr, n4, destroy_named), -1);
    g_destroyed.clear();
    quorvane_mesh_delete(a);
    // Objects 1 and 2 were attached in that order and are destroyed in reverse, giving 21.
    EXPECT_EQ(g_destroyed, "21");
    // The context destroys the remaining mesh only: a is gone from its list.
    quorvane_context_delete(context);
    // Only 4 is added. A second pass over the deleted mesh would have appended its names again.
    EXPECT_EQ(g_destroyed, "214");
    quorvane_mesh_delete(nullptr);
}

// A destructor that deletes its mesh's sibling while the context is being
// deleted: each mesh is destroyed once.
quorvane_mesh* g_sibling;
// The attached object is ignored. The mesh to delete comes from g_sibling, which has to be set
// before the context is deleted.
void delete_sibling(void*) { quorvane_mesh_delete(g_sibling); }

TEST(MeshObject, DeletingAMeshFromAContextDestructorDestroysItOnce) {
    // Taken before the context exists, so returning to this number at the end means that the
    // context, both meshes and the attachment record were all released.
    const int64_t live = quorvane_stubs_live_blocks();
    quorvane_context* context = quorvane_context_new();
    // Created first and therefore older. Meshes are destroyed newest first, so this one is still
    // alive when delete_sibling runs.
    g_sibling = quorvane_mesh_new(context);
    quorvane_mesh* newer = quorvane_mesh_new(context);
    quorvane_mesh_attach_object(newer, nullptr, delete_sibling);
    quorvane_context_delete(context);  // newer first, which deletes the older
    EXPECT_EQ(quorvane_stubs_live_blocks(), live);
}

TEST(MeshObject, ConstructionAndAttachingSurviveAllocationFailures) {
    quorvane_context* context = quorvane_context_new();
    // The attempt returns true only when both the mesh and the attachment were made, and false
    // when either could not be. The context is created beforehand and shared by the attempts, so
    // its own construction is not part of what is tried.
    qtest::alloc_failure_sweep_both([&] {
        quorvane_mesh* mesh = quorvane_mesh_new(context);
        if (!mesh) return false;
        const bool ok = quorvane_mesh_attach_object(mesh, nullptr, nullptr) == 0;
        // Runs whether or not attaching worked, so a mesh whose attach failed must still be fit
        // for deletion and no attempt leaves its mesh behind in the shared context.
        quorvane_mesh_delete(mesh);
        return ok;
    });
    quorvane_context_delete(context);
}

}  // namespace
