#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace kalvor::platform {

// The lock on the event file's folder, held while Kalvor works on it, so that exactly one copy
// fires its events. It is a kernel lock on the data folder itself, so it needs no file of its own
// (a read-only folder can be locked) and is released when the process ends, however it ends.
// Where the file system cannot lock a folder, a lock on KALVOR.LCK in it does the same. A copy of
// an older Kalvor, which locks KALVOR.LCK only, is recognised too.
class SingleInstance {
public:
    static constexpr const char* kLockName = "KALVOR.LCK";
    enum class Outcome {
        Acquired,      // this copy holds the lock
        HeldByAnother, // another running copy holds it
        Failed,        // it could not be taken at all: failure() says why
    };

    explicit SingleInstance(std::filesystem::path dataFolder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Outcome acquire();
    // The same, waiting up to `patience` while another holds the lock: a script's command holds
    // it for the moment it takes to change the event file.
    Outcome acquire(std::chrono::milliseconds patience);
    // Why the lock could not be taken, naming the folder, when acquire() failed.
    const std::string& failure() const noexcept { return failure_; }

private:
    Outcome fail(const std::string& why);

    std::filesystem::path folder_;
    int folderFd_ = -1;
    int fileFd_ = -1;
    bool held_ = false;
    std::string failure_;
};

} // namespace kalvor::platform
