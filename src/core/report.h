// Formatted reports through a context's message callback: the text is
// formatted into a bounded buffer and sent with sender "Core".
#pragma once

#include <cstdarg>
#include <cstdio>

#include "quorvane/context.h"

constexpr int kReportBufferSize = 4096;

// Formats fmt (a literal of the library, never outside text) and sends it;
// returns the callback's result. NULL context: nothing sent, -1.
__attribute__((format(printf, 3, 4))) inline int report_message(quorvane_context* context,
                                                                int code, const char* fmt, ...) {
    if (!context) return -1;
    char buffer[kReportBufferSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return quorvane_context_send_message(context, code, buffer);
}
