// Collects the messages a context sends, for tests that assert codes and texts.
#pragma once

#include <string>
#include <vector>

#include "quorvane.h"

namespace qtest {

// Copies each message handed to the callback into plain values and appends it in arrival order, so
// a test can inspect the log after the sending call has returned.
struct logged_message {
    int code = 0;
    std::string description;
    std::string sender;
    std::vector<int> integers;
    std::vector<double> reals;
};

struct message_log {
    std::vector<logged_message> messages;
    int result = 0;  // what the callback returns

    static int callback(quorvane_message* message, void* user_data) {
        auto* log = static_cast<message_log*>(user_data);
        logged_message m;
        quorvane_message_get_code(message, &m.code);
        char* text = nullptr;
        quorvane_message_get_description(message, &text);
        if (text) m.description = text;
        quorvane_message_get_sender(message, &text);
        if (text) m.sender = text;
        int n = 0;
        quorvane_message_get_integer_data_count(message, &n);
        m.integers.resize(n);
        // Items count from 1 while the vector counts from 0: with n = 3, items 1 to 3 fill
        // integers[0] to integers[2].
        if (n > 0) quorvane_message_get_integer_data(message, 1, n, m.integers.data());
        quorvane_message_get_real_data_count(message, &n);
        m.reals.resize(n);
        if (n > 0) quorvane_message_get_real_data(message, 1, n, m.reals.data());
        log->messages.push_back(m);
        return log->result;
    }

    void install(quorvane_context* context) {
        // The context is given this log's address, so the log must stay alive and in place while
        // messages can still arrive.
        quorvane_context_set_message_callback(context, &message_log::callback, this);
    }
};

}  // namespace qtest
