/*
 * Exercises contexts through the C API: defaults, callbacks, sub-contexts, attached objects and
 * failing allocations. Fake objects live on the test's stack and push their id into a shared log
 * when destroyed, so one vector shows how often and in which order destructors ran. Objects and
 * log must therefore outlive the context that will destroy them. Deleting a context drives the
 * chain: it walks its records and calls each destructor, and some of the fakes call back into the
 * same context during that walk. The record list itself is read through the internal header. The
 * output of the default callback is checked in a forked child, because it goes to the process's
 * standard output.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/context_internal.h"
#include "quorvane.h"
#include "support/alloc_sweep.h"
#include "support/message_log.h"

namespace {

// Records the order in which fake attached objects are destroyed.
struct destruction_log {
    // An id that appears twice means its object was destroyed twice.
    std::vector<int> order;
};

struct fake_object {
    int id;
    destruction_log* log;
    // Lets a destructor call back into the context that is being deleted.
    quorvane_context* context;
    fake_object* victim;  // deleted through its public delete from this destructor
    // Starts at a value that is neither 0 nor -1, so a destructor that never ran cannot pass for a
    // refused or accepted attach.
    int attach_status = 12345;
};

// Only logs the id; the objects are on the stack, so there is nothing to free.
void fake_destroy(void* p) {
    auto* o = static_cast<fake_object*>(p);
    o->log->order.push_back(o->id);
}

// A public delete as every attached object has: detach, then destroy.
void fake_public_delete(fake_object* o) {
    // Drops the record without running its destructor, so the id is logged once, by the call
    // below.
    quorvane_context_delete_attached_object(o->context, o);
    fake_destroy(o);
}

void destroy_and_delete_victim(void* p) {
    auto* o = static_cast<fake_object*>(p);
    fake_destroy(o);
    if (o->victim) fake_public_delete(o->victim);
}

// Attaches the object again while its context is being deleted. The status is kept in the object
// because a destructor has no return value to pass it on.
void destroy_and_attach(void* p) {
    auto* o = static_cast<fake_object*>(p);
    fake_destroy(o);
    o->attach_status = quorvane_context_attach_object(o->context, o, fake_destroy);
}

// Reads the internal list with no null or kind check, so c must be a live context.
int attached_count(quorvane_context* c) { return c->attached_objects->count; }

TEST(Context, NewHasDefaults) {
    quorvane_context* c = quorvane_context_new();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind_magic, 6264u);
    int banner = 0;
    EXPECT_EQ(quorvane_context_get_banner(c, &banner), 0);
    EXPECT_EQ(banner, 2);
    EXPECT_EQ(attached_count(c), 0);
    quorvane_message_callback_t cb = nullptr;
    void* ud = nullptr;
    EXPECT_EQ(quorvane_context_get_message_callback(c, &cb, &ud), 0);
    EXPECT_NE(cb, nullptr);
    EXPECT_EQ(ud, stdout);
    quorvane_interrupt_callback_t icb = nullptr;
    // Starts non-null, so the null expected below can only come from the getter.
    void* iud = &banner;
    EXPECT_EQ(quorvane_context_get_interrupt_callback(c, &icb, &iud), 0);
    ASSERT_NE(icb, nullptr);
    EXPECT_EQ(iud, nullptr);
    // Starts at 7 to show that the default interrupt callback writes 0 itself.
    int status = 7;
    EXPECT_EQ(icb(&status, nullptr), 0);
    EXPECT_EQ(status, 0);
    // Negative values are stored as given, not clamped.
    EXPECT_EQ(quorvane_context_set_banner(c, -4), 0);
    EXPECT_EQ(quorvane_context_get_banner(c, &banner), 0);
    EXPECT_EQ(banner, -4);
    quorvane_context_delete(c);
}

// Status functions answer a null context with -1 and the sub-context constructor with null. The
// last three calls only have to return.
TEST(Context, NullContextIsRefused) {
    int banner = 0;
    EXPECT_EQ(quorvane_context_get_banner(nullptr, &banner), -1);
    EXPECT_EQ(quorvane_context_set_banner(nullptr, 1), -1);
    EXPECT_EQ(quorvane_context_set_message_callback(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(quorvane_context_get_message_callback(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(quorvane_context_set_interrupt_callback(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(quorvane_context_get_interrupt_callback(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(quorvane_context_attach_object(nullptr, &banner, nullptr), -1);
    EXPECT_EQ(quorvane_context_new_sub_context(nullptr), nullptr);
    EXPECT_EQ(quorvane_context_send_message(nullptr, 0, "x"), -1);
    quorvane_context_delete(nullptr);
    quorvane_context_delete_attached_object(nullptr, &banner);
    quorvane_context_detach_object(nullptr, &banner);
}

TEST(Context, NullMessageCallbackSilencesAndDropsUserData) {
    quorvane_context* c = quorvane_context_new();
    int marker = 0;
    EXPECT_EQ(quorvane_context_set_message_callback(c, nullptr, &marker), 0);
    quorvane_message_callback_t cb = nullptr;
    // Points at the marker beforehand, so reading back null proves both that the setter dropped it
    // and that the getter wrote the output.
    void* ud = &marker;
    quorvane_context_get_message_callback(c, &cb, &ud);
    EXPECT_NE(cb, nullptr);
    EXPECT_EQ(ud, nullptr);
    EXPECT_EQ(quorvane_context_send_message(c, -3, "nothing\n"), 0);
    quorvane_context_delete(c);
}

// The tests compare only its address with what the getter returns.
int custom_interrupt(int* status, void*) {
    *status = 1;
    return 3;
}

TEST(Context, NullInterruptCallbackReinstallsDefault) {
    quorvane_context* c = quorvane_context_new();
    int marker = 0;
    quorvane_interrupt_callback_t def = nullptr;
    void* ud = nullptr;
    // The default is read first, as its address is needed to recognise it after the reset.
    quorvane_context_get_interrupt_callback(c, &def, &ud);
    quorvane_context_set_interrupt_callback(c, custom_interrupt, &marker);
    quorvane_interrupt_callback_t cb = nullptr;
    quorvane_context_get_interrupt_callback(c, &cb, &ud);
    EXPECT_EQ(cb, custom_interrupt);
    EXPECT_EQ(ud, &marker);
    quorvane_context_set_interrupt_callback(c, nullptr, &marker);
    quorvane_context_get_interrupt_callback(c, &cb, &ud);
    EXPECT_EQ(cb, def);
    EXPECT_EQ(ud, nullptr);
    quorvane_context_delete(c);
}

TEST(Context, SubContextInheritsCallbacksAndOutlivesParent) {
    quorvane_context* parent = quorvane_context_new();
    qtest::message_log log;
    log.result = 9;
    log.install(parent);
    int marker = 0;
    quorvane_context_set_interrupt_callback(parent, custom_interrupt, &marker);
    quorvane_context_set_banner(parent, 5);
    quorvane_context* sub = quorvane_context_new_sub_context(parent);
    ASSERT_NE(sub, nullptr);
    int banner = 0;
    quorvane_context_get_banner(sub, &banner);
    // The parent's 5 is not inherited: a sub-context starts with the default banner, although it
    // takes over both callbacks.
    EXPECT_EQ(banner, 2);
    quorvane_interrupt_callback_t cb = nullptr;
    void* ud = nullptr;
    quorvane_context_get_interrupt_callback(sub, &cb, &ud);
    EXPECT_EQ(cb, custom_interrupt);
    EXPECT_EQ(ud, &marker);
    destruction_log dlog;
    fake_object a{1, &dlog, parent, nullptr};
    quorvane_context_attach_object(parent, &a, fake_destroy);
    // Each context has its own list, so the object attached to the parent is destroyed with the
    // parent alone.
    EXPECT_EQ(attached_count(sub), 0);
    quorvane_context_delete(parent);
    EXPECT_EQ(dlog.order, std::vector<int>{1});
    // The parent is gone by now, so the sub-context must hold its own copy of the callback and
    // user data. 9 is the result set in the log.
    EXPECT_EQ(quorvane_context_send_message(sub, 4, "from sub\n"), 9);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].description, "from sub\n");
    quorvane_context_delete(sub);
}

TEST(Context, DeleteDestroysNewestFirst) {
    quorvane_context* c = quorvane_context_new();
    destruction_log log;
    fake_object a{1, &log, c, nullptr}, b{2, &log, c, nullptr}, d{3, &log, c, nullptr};
    EXPECT_EQ(quorvane_context_attach_object(c, &a, fake_destroy), 0);
    EXPECT_EQ(quorvane_context_attach_object(c, &b, fake_destroy), 0);
    EXPECT_EQ(quorvane_context_attach_object(c, &d, fake_destroy), 0);
    EXPECT_EQ(attached_count(c), 3);
    quorvane_context_delete(c);
    EXPECT_EQ(log.order, (std::vector<int>{3, 2, 1}));
}

// After three attaches the list reads a, b, a from newest to oldest. Removing a takes the front
// record and leaves b, a. Deleting the context then skips b, which has no destructor, and logs 1
// once for the older record of a.
TEST(Context, RemovalTakesNewestRecordAndNullDestructorIsSkipped) {
    quorvane_context* c = quorvane_context_new();
    destruction_log log;
    fake_object a{1, &log, c, nullptr}, b{2, &log, c, nullptr};
    quorvane_context_attach_object(c, &a, fake_destroy);
    quorvane_context_attach_object(c, &b, nullptr);
    quorvane_context_attach_object(c, &a, fake_destroy);
    quorvane_context_delete_attached_object(c, &a);
    EXPECT_EQ(attached_count(c), 2);
    // The older record of a stays, behind b.
    EXPECT_EQ(c->attached_objects->first->record->object, &b);
    EXPECT_EQ(c->attached_objects->last->record->object, &a);
    quorvane_context_delete(c);
    EXPECT_EQ(log.order, std::vector<int>{1});
}

TEST(Context, RemovalOfUnknownObjectOrWrongKindChangesNothing) {
    quorvane_context* c = quorvane_context_new();
    destruction_log log;
    fake_object a{1, &log, c, nullptr};
    quorvane_context_attach_object(c, &a, fake_destroy);
    int other = 0;
    quorvane_context_delete_attached_object(c, &other);
    quorvane_context_detach_object(c, &other);
    EXPECT_EQ(attached_count(c), 1);
    // A record whose first word is the mesh kind magic is not a context.
    struct { uint32_t magic; void* rest[8]; } mesh_like = {2537, {}};
    // The kind must be checked before anything else is read, since the pointers behind this magic
    // are null.
    quorvane_context_delete_attached_object(reinterpret_cast<quorvane_context*>(&mesh_like), &a);
    EXPECT_EQ(quorvane_context_attach_object(reinterpret_cast<quorvane_context*>(&mesh_like), &a,
                                             fake_destroy),
              -1);
    // Detaching hands the object back without destroying it, which is why the log is still empty
    // after the context is deleted.
    quorvane_context_detach_object(c, &a);
    EXPECT_EQ(attached_count(c), 0);
    quorvane_context_delete(c);
    EXPECT_TRUE(log.order.empty());
}

// The refused attach must also leave no new record, or the walk would reach the object again and
// log a second 1.
TEST(Context, AttachFromDestructorIsRefused) {
    quorvane_context* c = quorvane_context_new();
    destruction_log log;
    fake_object a{1, &log, c, nullptr};
    quorvane_context_attach_object(c, &a, destroy_and_attach);
    quorvane_context_delete(c);
    EXPECT_EQ(a.attach_status, -1);
    EXPECT_EQ(log.order, std::vector<int>{1});
}

// A destructor that deletes an older attached object through its public
// delete: the walk must not destroy that object a second time.
TEST(Context, PublicDeleteDuringContextDeleteDestroysOnce) {
    quorvane_context* c = quorvane_context_new();
    destruction_log log;
    fake_object victim{2, &log, c, nullptr};
    fake_object bystander{3, &log, c, nullptr};
    // Attached last, so it is destroyed first, while the records of bystander and victim are still
    // in the list.
    fake_object killer{1, &log, c, &victim};
    quorvane_context_attach_object(c, &victim, fake_destroy);
    quorvane_context_attach_object(c, &bystander, fake_destroy);
    quorvane_context_attach_object(c, &killer, destroy_and_delete_victim);
    quorvane_context_delete(c);
    // The killer logs 1 and deletes the victim, which logs 2; the walk then goes on to the
    // bystander, 3. Had the victim's record stayed, a second 2 would follow.
    EXPECT_EQ(log.order, (std::vector<int>{1, 2, 3}));
}

// Each lambda returns false when its operation failed and true when it went through, and undoes
// what it built so that rounds start alike.
TEST(Context, AllocationFailureSweep) {
    qtest::alloc_failure_sweep_both([] {
        quorvane_context* c = quorvane_context_new();
        if (!c) return false;
        quorvane_context_delete(c);
        return true;
    });
    quorvane_context* parent = quorvane_context_new();
    qtest::alloc_failure_sweep_both([parent] {
        quorvane_context* c = quorvane_context_new_sub_context(parent);
        if (!c) return false;
        quorvane_context_delete(c);
        return true;
    });
    int object = 0;
    qtest::alloc_failure_sweep_both([parent, &object] {
        const int before = attached_count(parent);
        const quorvane_status s = quorvane_context_attach_object(parent, &object, nullptr);
        if (s != 0) {
            EXPECT_EQ(s, -5);
            // A failed attach must leave no half-made record behind.
            EXPECT_EQ(attached_count(parent), before);
            return false;
        }
        // Without this the count would grow with every successful round.
        quorvane_context_detach_object(parent, &object);
        return true;
    });
    quorvane_context_delete(parent);
}

// Runs fn in a child process with its standard output captured.
template <class Fn>
std::string child_stdout(Fn fn) {
    int fds[2];
    if (pipe(fds) != 0) return "<pipe failed>";
    // Text still buffered here would be copied into the child by fork and turn up in the captured
    // output.
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        fn();
        // Needed because _exit does not flush stdio buffers; _exit in turn keeps the child from
        // running the exit handlers it inherited from the test process.
        fflush(stdout);
        _exit(0);
    }
    // While the parent holds a write end open, read never reports end of file and the loop would
    // hang.
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading: a child that fills the pipe blocks until someone empties it, so
    // the reverse order could deadlock.
    waitpid(pid, &status, 0);
    return out;
}

// Negative codes get an "ERROR code : " prefix, while 0 and 2101 print the bare text. Percent
// signs come out unchanged, so the text is not used as a format, and no newline is added: "bad
// thing" runs straight into the next message.
TEST(Context, DefaultCallbackExactOutput) {
    const std::string out = child_stdout([] {
        quorvane_context* c = quorvane_context_new();
        quorvane_context_send_message(c, -1, "bad thing");
        quorvane_context_send_message(c, 0, "|plain %d %s|");
        quorvane_context_send_message(c, 2101, "warning\n");
        quorvane_context_send_message(c, -2201, "100%% sure\n");
        quorvane_context_delete(c);
    });
    EXPECT_EQ(out, "ERROR -1 : bad thing|plain %d %s|warning\nERROR -2201 : 100%% sure\n");
}

}  // namespace
