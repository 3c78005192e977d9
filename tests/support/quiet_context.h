// A context whose messages are dropped, deleted with everything on it at the
// end of the scope.
#pragma once

#include "quorvane.h"

namespace qtest {

struct quiet_context {
    quorvane_context* context = quorvane_context_new();
    quiet_context() { quorvane_context_set_message_callback(context, nullptr, nullptr); }
    ~quiet_context() { quorvane_context_delete(context); }
    quiet_context(const quiet_context&) = delete;
    quiet_context& operator=(const quiet_context&) = delete;
};

}  // namespace qtest
