#include "platform/singleinstance.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kalvor::platform {

namespace {

// The lock of an open file (not of the process): two holders in one process exclude each other
// too, and it is released when the last descriptor of the opening closes.
int lockFile(int fd) {
#ifdef F_OFD_SETLK
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock);
#else
    return ::flock(fd, LOCK_EX | LOCK_NB);
#endif
}

bool heldElsewhere(int error) {
    return error == EWOULDBLOCK || error == EAGAIN || error == EACCES;
}

} // namespace

SingleInstance::SingleInstance(std::filesystem::path dataFolder) : folder_(std::move(dataFolder)) {}

SingleInstance::~SingleInstance() {
    if (fileFd_ >= 0)
        ::close(fileFd_);
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

SingleInstance::Outcome SingleInstance::fail(const std::string& why) {
    failure_ = why;
    return Outcome::Failed;
}

SingleInstance::Outcome SingleInstance::acquire() {
    if (held_)
        return Outcome::Acquired;
    if (folderFd_ < 0)
        folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0)
        return fail("Kalvor cannot open its data folder " + folder_.string() + ": " + std::strerror(errno) + ".");
    const std::filesystem::path file = folder_ / kLockName;
    if (::flock(folderFd_, LOCK_EX | LOCK_NB) == 0) {
        // An older copy locks only the lock file: an existing one that is held means one runs.
        if (fileFd_ < 0)
            fileFd_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fileFd_ >= 0 && lockFile(fileFd_) != 0 && heldElsewhere(errno)) {
            ::flock(folderFd_, LOCK_UN);
            return Outcome::HeldByAnother;
        }
        held_ = true;
        return Outcome::Acquired;
    }
    const int folderError = errno;
    if (heldElsewhere(folderError))
        return Outcome::HeldByAnother;
    // The file system cannot lock a folder (some network file systems): a lock file does.
    if (fileFd_ < 0)
        fileFd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fileFd_ < 0)
        return fail("Kalvor cannot lock its data folder " + folder_.string() + " (" + std::strerror(folderError) +
                    "), nor make the lock file " + file.string() + ": " + std::strerror(errno) + ".");
    if (lockFile(fileFd_) == 0) {
        held_ = true;
        return Outcome::Acquired;
    }
    if (heldElsewhere(errno))
        return Outcome::HeldByAnother;
    return fail("The file system of Kalvor's data folder " + folder_.string() +
                " cannot lock files: " + std::strerror(errno) + ".");
}

SingleInstance::Outcome SingleInstance::acquire(std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const Outcome outcome = acquire();
        if (outcome != Outcome::HeldByAnother || std::chrono::steady_clock::now() >= until)
            return outcome;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace kalvor::platform
