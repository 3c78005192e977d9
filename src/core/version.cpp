#include "quorvane/context.h"

namespace {
constexpr const char kVersion[] = "Quorvane-Core 2.15-0";
constexpr const char kIdent[] =
    "$Quorvane: Quorvane-Core 2.15-0, December 2026, all rights reserved $\n"
    "$Quorvane: 2025-2026 the quorvane developers $\n"
    "$Source: main $\n"
    "$Source: unversioned build $\n"
    "$Quorvane: built " __DATE__ " " __TIME__ " for linux-x86_64 $";
}  // namespace

extern "C" {
QUORVANE_API int quorvane_core_get_version_major(void) { return 2; }
QUORVANE_API int quorvane_core_get_version_minor(void) { return 15; }
QUORVANE_API int quorvane_core_get_version_patch(void) { return 0; }
QUORVANE_API const char* quorvane_core_get_version_string(void) { return kVersion; }
QUORVANE_API const char* quorvane_core_get_version_ident_string(void) { return kIdent; }
}
