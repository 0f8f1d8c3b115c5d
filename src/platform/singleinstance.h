#pragma once

#include <filesystem>

namespace kalvor::platform {

// The lock on the event file's folder, held while Kalvor works on it, so that exactly one copy
// fires its events. It is a kernel lock on KALVOR.LCK in the data folder (private to the user):
// released when the process ends, however it ends, and out of reach of other users.
class SingleInstance {
public:
    static constexpr const char* kLockName = "KALVOR.LCK";

    explicit SingleInstance(std::filesystem::path dataFolder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this copy holds the lock, false when another running copy does (or the lock file
    // cannot be opened at all).
    bool acquire();

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool held_ = false;
};

} // namespace kalvor::platform
