// The variadic option lists of the extended mesh reader and writer: after
// the fixed arguments an int count, then that many options, each an int key
// followed by its value or values.
#pragma once

#include <cstdarg>

namespace quorvane {

// Reads the options in order: take(key, args) reads the values of a key it
// knows and returns true, or returns false for an unknown key, which ends the
// list (that key and all that follow are ignored). A key given twice keeps
// its last value, as take sees it twice. n_options of 0 or less: no options.
template <class Take>
void read_option_list(int n_options, va_list& args, Take&& take) {
    for (int i = 0; i < n_options; ++i) {
        const int key = va_arg(args, int);
        if (!take(key, args)) return;
    }
}

}  // namespace quorvane
