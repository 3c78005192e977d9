// Version getters and the identification text, from the project's version
// (quorvane/version.h, generated from project(VERSION)) and the commit the
// library was built from (generated at each build).
#include "quorvane/context.h"
#include "quorvane/version.h"
#include "quorvane_source_commit.h"

namespace {
#define QUORVANE_STRINGIFY_(x) #x
#define QUORVANE_STRINGIFY(x) QUORVANE_STRINGIFY_(x)

constexpr const char kVersion[] = QUORVANE_VERSION_TEXT;
constexpr const char kIdent[] =
    "$Quorvane: " QUORVANE_VERSION_TEXT ", December 2026, all rights reserved $\n"
    "$Quorvane: 2025-2026 the quorvane developers $\n"
    "$Source: main $\n"
    "$Source: " QUORVANE_SOURCE_COMMIT " $\n"
    "$Quorvane: built " __DATE__ " " __TIME__ " for linux-x86_64 $";
}  // namespace

extern "C" {
QUORVANE_API int quorvane_core_get_version_major(void) { return QUORVANE_VERSION_MAJOR; }
QUORVANE_API int quorvane_core_get_version_minor(void) { return QUORVANE_VERSION_MINOR; }
QUORVANE_API int quorvane_core_get_version_patch(void) { return QUORVANE_VERSION_PATCH; }
QUORVANE_API const char* quorvane_core_get_version_string(void) { return kVersion; }
QUORVANE_API const char* quorvane_core_get_version_ident_string(void) { return kIdent; }
}
