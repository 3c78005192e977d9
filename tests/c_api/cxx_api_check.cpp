// The public header compiles as C++ and links with C linkage.
#include <cstdio>

#include "quorvane.h"

int main() {
    quorvane_context* context = quorvane_context_new();
    if (!context) return 1;
    const int major = quorvane_core_get_version_major();
    quorvane_context_delete(context);
    if (major != 2) return 2;
    std::puts("c++ api ok");
    return 0;
}
