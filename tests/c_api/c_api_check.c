/* Compiled as strict C99 against the public header; runs a little of the
 * interface to prove the C linkage. */
#include <stdio.h>
#include <string.h>

#include "quorvane.h"

int main(void) {
    quorvane_context* context = quorvane_context_new();
    int banner = 0;
    if (!context) return 1;
    if (quorvane_context_get_banner(context, &banner) != 0 || banner != 2) return 2;
    if (strcmp(quorvane_core_get_version_string(), "Quorvane-Core 2.15-0") != 0) return 3;
    quorvane_context_set_message_callback(context, NULL, NULL);
    if (quorvane_context_send_message(context, -1, "silent\n") != 0) return 4;
    quorvane_context_delete(context);
    puts("c api ok");
    return 0;
}
