#include "platform/singleinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kalvor::platform {

SingleInstance::SingleInstance(std::filesystem::path dataFolder) : path_(std::move(dataFolder) / kLockName) {}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool SingleInstance::acquire() {
    if (held_)
        return true;
    if (fd_ < 0)
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return false;
#ifdef F_OFD_SETLK
    // A lock of the open file, not of the process: two holders in one process exclude each other
    // too, and it works on network file systems that honour byte-range locks.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
#else
    held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
#endif
    return held_;
}

} // namespace kalvor::platform
