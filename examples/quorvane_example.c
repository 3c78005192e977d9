/* Example: create a context, report the library version through it. */
#include <stdio.h>

#include "quorvane.h"

int main(int argc, char** argv) {
    quorvane_context* context = quorvane_context_new();
    char line[256];
    (void)argc;
    (void)argv;
    if (!context) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    snprintf(line, sizeof line, "%s (%d.%d.%d)\n", quorvane_core_get_version_string(),
             quorvane_core_get_version_major(), quorvane_core_get_version_minor(),
             quorvane_core_get_version_patch());
    quorvane_context_send_message(context, 0, line);
    quorvane_context_delete(context);
    return 0;
}
