/*
 * Checks message objects on their own, messages sent through a context, and the library's version
 * texts. Most tests create a message directly, change it through the setters and read it back
 * through the getters, whose data ranges are 1-based and inclusive. The sending tests install a
 * log as the context's callback and look at what it recorded and what result came back. Allocation
 * failures are then injected into creating, copying, changing and sending. The version tests hold
 * the functions, the macros and the identification string against each other, and ask git about
 * the source directory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quorvane.h"
#include "support/alloc_sweep.h"
#include "support/message_log.h"

namespace {

// The caller supplies only code and text; the sender "Core" and the empty data are filled in by
// the send.
TEST(Message, SendReachesCallbackAsCoreMessage) {
    quorvane_context* c = quorvane_context_new();
    qtest::message_log log;
    log.install(c);
    EXPECT_EQ(quorvane_context_send_message(c, -1000, "failed\n"), 0);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].code, -1000);
    EXPECT_EQ(log.messages[0].description, "failed\n");
    EXPECT_EQ(log.messages[0].sender, "Core");
    EXPECT_TRUE(log.messages[0].integers.empty());
    EXPECT_TRUE(log.messages[0].reals.empty());
    quorvane_context_delete(c);
}

// The callback's result comes back unchanged, with or without data attached.
TEST(Message, SendReturnsCallbackResult) {
    quorvane_context* c = quorvane_context_new();
    qtest::message_log log;
    log.result = 7;
    log.install(c);
    EXPECT_EQ(quorvane_context_send_message(c, 0, "a"), 7);
    const int ints[2] = {4, -9};
    const double reals[1] = {2.5};
    EXPECT_EQ(quorvane_context_send_message_with_data(c, 3, ints, 2, reals, 1, "b"), 7);
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[1].integers, (std::vector<int>{4, -9}));
    EXPECT_EQ(log.messages[1].reals, (std::vector<double>{2.5}));
    quorvane_context_delete(c);
}

// The data is checked before the callback runs: a negative count fails even with a valid pointer,
// and null fails when the count is above 0. Null with a count of 0 is legal, so only the third
// send is logged.
TEST(Message, SendWithBadDataReturnsSetterStatusWithoutCallback) {
    quorvane_context* c = quorvane_context_new();
    qtest::message_log log;
    log.result = 7;
    log.install(c);
    const int ints[1] = {1};
    EXPECT_EQ(quorvane_context_send_message_with_data(c, 0, ints, -1, nullptr, 0, "x"), -1);
    EXPECT_EQ(quorvane_context_send_message_with_data(c, 0, nullptr, 0, nullptr, 2, "x"), -1);
    EXPECT_EQ(quorvane_context_send_message_with_data(c, 0, nullptr, 0, nullptr, 0, "x"), 7);
    EXPECT_EQ(log.messages.size(), 1u);
    quorvane_context_delete(c);
}

// One request for the elements first to last, counted from 1 with both ends included. The expected
// status holds for the integer and the real getter alike.
struct range_case {
    int first, last;
    bool null_out;
    quorvane_status expected;
};

TEST(Message, DataRangeRules) {
    quorvane_message* m = quorvane_message_new(nullptr, 0, "d", "s");
    ASSERT_NE(m, nullptr);
    const int ints[3] = {10, 20, 30};
    const double reals[3] = {1.5, 2.5, 3.5};
    ASSERT_EQ(quorvane_message_set_integer_data(m, ints, 3), 0);
    ASSERT_EQ(quorvane_message_set_real_data(m, reals, 3), 0);
    // With three elements stored, first must be at least 1 and last at most 3, even when the range
    // is empty. So 4..3 is accepted and copies nothing, while 0..-1 and 6..4 are refused.
    const range_case cases[] = {
        {3, 2, true, 0},   // empty range: nothing copied, even with no output
        {2, 2, true, -1},  // non-empty range needs an output
        {0, 1, false, -1}, {1, 3, false, 0}, {1, 4, false, -1}, {3, 3, false, 0},
        {2, 3, false, 0},  {-1, -2, true, -1}, {4, 3, true, 0}, {6, 4, true, -1}, {0, -1, false, -1},
    };
    for (const range_case& k : cases) {
        // One slot more than the data can fill, preset to a value that is not in the data, so a
        // write past the requested range is noticed.
        int iout[4] = {-7, -7, -7, -7};
        double rout[4] = {-7, -7, -7, -7};
        EXPECT_EQ(quorvane_message_get_integer_data(m, k.first, k.last, k.null_out ? nullptr : iout),
                  k.expected)
            << k.first << ".." << k.last;
        EXPECT_EQ(quorvane_message_get_real_data(m, k.first, k.last, k.null_out ? nullptr : rout),
                  k.expected);
        // For 2..3 the output starts at index 0: iout[0] is 20, iout[1] is 30, and iout[2] must
        // still be -7.
        if (k.expected == 0 && !k.null_out && k.first <= k.last) {
            for (int i = k.first; i <= k.last; ++i) {
                EXPECT_EQ(iout[i - k.first], ints[i - 1]);
                EXPECT_EQ(rout[i - k.first], reals[i - 1]);
            }
            EXPECT_EQ(iout[k.last - k.first + 1], -7);
        } else if (!k.null_out) {
            EXPECT_EQ(iout[0], -7) << "rejected range must copy nothing";
        }
    }
    int n = -1;
    EXPECT_EQ(quorvane_message_get_integer_data_count(m, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(quorvane_message_get_integer_data_count(m, nullptr), -1);
    EXPECT_EQ(quorvane_message_get_real_data_count(m, nullptr), -1);
    // n < 0 or NULL data with n > 0 leave the data as it was.
    EXPECT_EQ(quorvane_message_set_integer_data(m, ints, -1), -1);
    EXPECT_EQ(quorvane_message_set_integer_data(m, nullptr, 2), -1);
    quorvane_message_get_integer_data_count(m, &n);
    EXPECT_EQ(n, 3);
    // Null with a count of 0 is the way to clear the data, unlike the refused calls above, which
    // kept all three values.
    EXPECT_EQ(quorvane_message_set_real_data(m, nullptr, 0), 0);
    quorvane_message_get_real_data_count(m, &n);
    EXPECT_EQ(n, 0);
    // Element 1 no longer exists after the clearing, and a non-empty range without an output is
    // refused anyway.
    EXPECT_EQ(quorvane_message_get_real_data(m, 1, 1, nullptr), -1);
    quorvane_message_delete(m);
}

TEST(Message, TextsArePrivateCopies) {
    char description[] = "original";
    quorvane_message* m = quorvane_message_new(nullptr, 5, description, "Me");
    // The new text has eight characters like the old one, so it fits the array. It would show
    // through if the message had kept the caller's pointer.
    std::strcpy(description, "changed!");
    char* text = nullptr;
    quorvane_message_get_description(m, &text);
    EXPECT_STREQ(text, "original");
    int code = 0, number = 0;
    quorvane_message_get_code(m, &code);
    quorvane_message_get_number(m, &number);
    EXPECT_EQ(code, 5);
    // Code and number read the same value; setting the code below changes both.
    EXPECT_EQ(number, 5);
    quorvane_message_set_code(m, -12);
    quorvane_message_get_code(m, &code);
    quorvane_message_get_number(m, &number);
    EXPECT_EQ(code, -12);
    EXPECT_EQ(number, -12);
    quorvane_message_delete(m);
}

// The argument may point into the text that is being replaced, so the setter has to copy it before
// it releases the old one.
TEST(Message, SetSenderAcceptsItsOwnText) {
    quorvane_message* m = quorvane_message_new(nullptr, 0, "d", "a much longer sender name");
    char* sender = nullptr;
    quorvane_message_get_sender(m, &sender);
    EXPECT_EQ(quorvane_message_set_sender(m, sender), 0);
    // Read again after each change, since the earlier pointer may refer to storage the setter has
    // released.
    quorvane_message_get_sender(m, &sender);
    EXPECT_STREQ(sender, "a much longer sender name");
    // A suffix of the own text, then a longer text.
    EXPECT_EQ(quorvane_message_set_sender(m, sender + 7), 0);
    quorvane_message_get_sender(m, &sender);
    // "a much " is seven characters long, so sender + 7 began at "longer".
    EXPECT_STREQ(sender, "longer sender name");
    EXPECT_EQ(quorvane_message_set_sender(m, "HIGHORDER and then some more text"), 0);
    quorvane_message_get_sender(m, &sender);
    EXPECT_STREQ(sender, "HIGHORDER and then some more text");
    EXPECT_EQ(quorvane_message_set_sender(nullptr, "x"), -1);
    quorvane_message_delete(m);
}

TEST(Message, CopyIsDeepAndIndependent) {
    int ctx_marker = 0;
    // Not a real context: the test relies on the message functions only carrying this pointer
    // around and never reading through it.
    auto* fake_ctx = reinterpret_cast<quorvane_context*>(&ctx_marker);
    quorvane_message* m = quorvane_message_new(fake_ctx, 42, "desc", "snd");
    const int ints[2] = {1, 2};
    const double reals[3] = {0.5, 1.5, 2.5};
    quorvane_message_set_integer_data(m, ints, 2);
    quorvane_message_set_real_data(m, reals, 3);
    quorvane_message* c = quorvane_message_new_copy(m);
    ASSERT_NE(c, nullptr);
    // The original is deleted before the copy is read, so a copy that shared texts or arrays with
    // it would be reading freed memory.
    quorvane_message_delete(m);
    int code = 0, n = 0;
    quorvane_message_get_code(c, &code);
    EXPECT_EQ(code, 42);
    char* t = nullptr;
    quorvane_message_get_description(c, &t);
    EXPECT_STREQ(t, "desc");
    quorvane_message_get_sender(c, &t);
    EXPECT_STREQ(t, "snd");
    quorvane_message_get_real_data_count(c, &n);
    EXPECT_EQ(n, 3);
    double out[3];
    EXPECT_EQ(quorvane_message_get_real_data(c, 1, 3, out), 0);
    EXPECT_EQ(out[2], 2.5);
    int iout[2];
    EXPECT_EQ(quorvane_message_get_integer_data(c, 1, 2, iout), 0);
    EXPECT_EQ(iout[1], 2);
    quorvane_message_delete(c);
    EXPECT_EQ(quorvane_message_new_copy(nullptr), nullptr);
}

// Valid outputs are passed along, so the -1 is due to the null message alone. Deleting null must
// simply return.
TEST(Message, NullMessageIsRefused) {
    int i = 0;
    char* t = nullptr;
    EXPECT_EQ(quorvane_message_get_code(nullptr, &i), -1);
    EXPECT_EQ(quorvane_message_get_number(nullptr, &i), -1);
    EXPECT_EQ(quorvane_message_set_code(nullptr, 1), -1);
    EXPECT_EQ(quorvane_message_get_description(nullptr, &t), -1);
    EXPECT_EQ(quorvane_message_get_sender(nullptr, &t), -1);
    EXPECT_EQ(quorvane_message_get_integer_data(nullptr, 1, 1, &i), -1);
    EXPECT_EQ(quorvane_message_set_integer_data(nullptr, &i, 1), -1);
    quorvane_message_delete(nullptr);
}

TEST(Message, AllocationFailureSweep) {
    qtest::alloc_failure_sweep_both([] {
        quorvane_message* m = quorvane_message_new(nullptr, 1, "description", "sender");
        if (!m) return false;
        quorvane_message_delete(m);
        return true;
    });
    // Built outside the sweep, so that the failures hit the copying and not the creation of its
    // source.
    quorvane_message* src = quorvane_message_new(nullptr, 1, "description", "sender");
    const int ints[2] = {1, 2};
    const double reals[2] = {1, 2};
    quorvane_message_set_integer_data(src, ints, 2);
    quorvane_message_set_real_data(src, reals, 2);
    qtest::alloc_failure_sweep_both([src] {
        quorvane_message* m = quorvane_message_new_copy(src);
        if (!m) return false;
        quorvane_message_delete(m);
        return true;
    });
    // A failed data setter leaves no data; a failed sender change keeps the old one.
    qtest::alloc_failure_sweep_both([&ints] {
        quorvane_message* m = quorvane_message_new(nullptr, 1, "d", "sender");
        if (!m) return false;
        // A failure here does not end the round: the sender is changed as well, so both setters
        // are tested against the same message.
        const quorvane_status s = quorvane_message_set_integer_data(m, ints, 2);
        int n = -1;
        quorvane_message_get_integer_data_count(m, &n);
        char* t = nullptr;
        const quorvane_status t_status = quorvane_message_set_sender(m, "another sender");
        quorvane_message_get_sender(m, &t);
        // The sender is either wholly the new text or wholly the old one, never empty or partly
        // written.
        EXPECT_STREQ(t, t_status == 0 ? "another sender" : "sender");
        if (t_status != 0) {
            EXPECT_EQ(t_status, -5);
        }
        if (s != 0) {
            EXPECT_EQ(s, -5);
            EXPECT_EQ(n, 0);
        } else {
            EXPECT_EQ(n, 2);
        }
        quorvane_message_delete(m);
        // The round counts as successful only if both setters worked; one failure is enough to
        // report false.
        return s == 0 && t_status == 0;
    });
    quorvane_message_delete(src);
    quorvane_context* c = quorvane_context_new();
    qtest::message_log log;
    log.install(c);
    qtest::alloc_failure_sweep([c, &ints, &reals] {
        const quorvane_status s = quorvane_context_send_message_with_data(c, 1, ints, 2, reals, 2, "t");
        if (s != 0) {
            // The failing step decides the code. A data setter reports -5, as seen above, while
            // creating a message signals failure only by null and so has no status of its own to
            // pass on.
            EXPECT_TRUE(s == -1 || s == -5) << s;
            return false;
        }
        return true;
    });
    quorvane_context_delete(c);
}

TEST(Version, NumbersAndTexts) {
    EXPECT_EQ(quorvane_core_get_version_major(), 2);
    EXPECT_EQ(quorvane_core_get_version_minor(), 15);
    EXPECT_EQ(quorvane_core_get_version_patch(), 0);
    const char* v = quorvane_core_get_version_string();
    // Compares addresses, not characters: repeated calls must return the same string.
    EXPECT_EQ(v, quorvane_core_get_version_string());
    EXPECT_STREQ(v, "Quorvane-Core 2.15-0");
    // Rebuilds "2.15-0" from the three numbers, so the text and the numbers cannot drift apart
    // when the version changes.
    const std::string tail = std::to_string(quorvane_core_get_version_major()) + "." +
                             std::to_string(quorvane_core_get_version_minor()) + "-" +
                             std::to_string(quorvane_core_get_version_patch());
    const std::string text(v);
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Five lines "$Keyword: value $", no final newline.
    const std::string ident(quorvane_core_get_version_ident_string());
    ASSERT_FALSE(ident.empty());
    EXPECT_NE(ident.back(), '\n');
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = ident.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(ident.substr(start, nl - start));
    // The loop collects only lines that end in a newline, so the last one is added here: four
    // newlines give five lines.
    lines.push_back(ident.substr(start));
    ASSERT_EQ(lines.size(), 5u);
    std::vector<std::string> keywords;
    for (const std::string& l : lines) {
        // "$", ": " and " $" alone take five characters. The check also keeps size() - 2 below
        // from wrapping around on a very short line.
        ASSERT_GE(l.size(), 5u);
        EXPECT_EQ(l.front(), '$');
        EXPECT_EQ(l.substr(l.size() - 2), " $");
        const size_t colon = l.find(": ");
        ASSERT_NE(colon, std::string::npos) << l;
        // Takes what lies between the leading "$" and the colon: in "$Source: x $" the colon is at
        // index 7, so six characters from index 1 give "Source".
        keywords.push_back(l.substr(1, colon - 1));
    }
    // The first, second and fifth lines share one keyword, the third and fourth another.
    EXPECT_EQ(keywords[0], keywords[1]);
    EXPECT_EQ(keywords[0], keywords[4]);
    EXPECT_EQ(keywords[2], keywords[3]);
    EXPECT_NE(keywords[0], keywords[2]);
    EXPECT_NE(lines[0].find(text), std::string::npos) << lines[0];
}

// The output of a shell command, its trailing newline removed; empty when
// it fails.
std::string command_output(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // pclose returns the command's exit status, so whatever a failing command had already printed
    // is dropped.
    if (pclose(pipe) != 0) return "";
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(Version, CompileTimeMacrosAreTheLibrarysVersion) {
    EXPECT_EQ(QUORVANE_VERSION_MAJOR, quorvane_core_get_version_major());
    EXPECT_EQ(QUORVANE_VERSION_MINOR, quorvane_core_get_version_minor());
    EXPECT_EQ(QUORVANE_VERSION_PATCH, quorvane_core_get_version_patch());
    // The parts combine as 2 * 10000 + 15 * 100 + 0.
    EXPECT_EQ(QUORVANE_VERSION_NUMBER, 21500);
    EXPECT_STREQ(QUORVANE_VERSION_TEXT, quorvane_core_get_version_string());
}

// The fourth line names the commit the library was built from when the
// source is a git checkout, and says so plainly otherwise.
TEST(Version, IdentificationNamesTheSourceCommit) {
    const std::string ident(quorvane_core_get_version_ident_string());
    // The nested calls work from the inside out: the innermost finds the first newline, the next
    // the second, the outermost the third. The fourth line starts right after that.
    const size_t third = ident.find('\n', ident.find('\n', ident.find('\n') + 1) + 1);
    const size_t fourth_end = ident.find('\n', third + 1);
    ASSERT_NE(fourth_end, std::string::npos);
    const std::string fourth = ident.substr(third + 1, fourth_end - third - 1);
    const std::string source = QUORVANE_SOURCE_DIR;
    // Outside a repository git fails and the result is empty; its error text is discarded to keep
    // it out of the test output.
    const std::string top = command_output("git -C '" + source + "' rev-parse --show-toplevel 2>/dev/null");
    char real_top[4096], real_source[4096];
    // The source counts as a checkout only if it is itself the top of the repository. A copy
    // unpacked somewhere inside another repository gets that one's top and falls to the
    // unversioned case. Both paths are resolved first, since symbolic links could make equal
    // directories look different.
    const bool checkout = !top.empty() && realpath(top.c_str(), real_top) &&
                          realpath(source.c_str(), real_source) &&
                          std::string(real_top) == real_source;
    if (checkout) {
        const std::string head = command_output("git -C '" + source + "' rev-parse HEAD");
        // A full SHA-1 commit name has 40 hexadecimal digits; command_output has already removed
        // the newline.
        ASSERT_EQ(head.size(), 40u);
        EXPECT_EQ(fourth, "$Source: " + head + " $");
    } else {
        EXPECT_EQ(fourth, "$Source: unversioned build $");
    }
}

}  // namespace
