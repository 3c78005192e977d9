// Runs a shell command for the checks against independent tools and
// collects what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace qtest {

// Standard output and error of the command; *status receives its exit
// status (-1 when it could not run or did not exit).
inline std::string run_command(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int raw = pclose(p);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

}  // namespace qtest
