#pragma once

#include <filesystem>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

// File permissions do not hold the superuser back: a test of what they refuse runs its part in a
// child process as "nobody" when the tests run as root. The child owns `folder` (whose parents
// must let it through); its exit status is returned, the part's result 0 or 1.
inline int asUnprivileged(const std::filesystem::path& folder, const std::function<bool()>& part) {
    constexpr uid_t kNobody = 65534;
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0) {
            if (chown(folder.c_str(), kNobody, kNobody) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(2);
        }
        _exit(part() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}
