// The one way a failing operation tells its caller: the text, behind the
// operation's prefix, formatted into a bounded buffer and sent with a code
// through the context (sender "Core").
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "quorvane/context.h"

namespace quorvane {

class reporter {
public:
    static constexpr size_t max_buffer_size = 4096;

    // prefix is a literal of the library ("quorvane_mesh_new_read_mesh : ");
    // buffer_size bounds prefix plus text, terminator included (at most 4096).
    reporter(quorvane_context* context, const char* prefix, size_t buffer_size = max_buffer_size)
        : context_(context),
          prefix_(prefix ? prefix : ""),
          buffer_size_(buffer_size == 0 || buffer_size > max_buffer_size ? max_buffer_size
                                                                         : buffer_size) {}

    quorvane_context* context() const { return context_; }

    // Formats fmt (a literal of the library, never outside text) behind the
    // prefix, cutting what does not fit, and sends it; returns the message
    // callback's result. NULL context: nothing sent, -1.
    __attribute__((format(printf, 3, 4))) int send(int code, const char* fmt, ...) const {
        if (!context_) return QUORVANE_STATUS_ERROR;
        char buffer[max_buffer_size];
        const size_t prefix_length = std::strlen(prefix_);
        const size_t kept = prefix_length < buffer_size_ ? prefix_length : buffer_size_ - 1;
        std::memcpy(buffer, prefix_, kept);
        buffer[kept] = '\0';
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(buffer + kept, buffer_size_ - kept, fmt, args);
        va_end(args);
        return quorvane_context_send_message(context_, code, buffer);
    }

private:
    quorvane_context* context_;
    const char* prefix_;
    size_t buffer_size_;
};

}  // namespace quorvane
