/*
 * Carries out OsFile and the folder helpers with POSIX calls. Each descriptor is opened
 * close-on-exec, with a mode of 0600 that only takes effect when the file is created, and belongs
 * to exactly one OsFile, which closes it once. Reads and writes are positioned, so they never move
 * a shared file offset, and they loop until the whole span is done. Every failure throws a
 * FileError naming the path and the system's reason, except where a function reports an expected
 * case by returning nothing.
 */
#include "engine/osfile.h"

#include "engine/fileerror.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvor {

namespace {

// The errno default is read at the call, so it must come before any other system call that could
// overwrite it.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error = errno) {
    throw FileError(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

// A call interrupted by a signal before it opened anything is retried.
int openFile(const std::filesystem::path& path, int flags) {
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}
constexpr int kCreate = O_RDWR | O_CREAT;
constexpr int kTruncate = O_RDWR | O_CREAT | O_TRUNC;

} // namespace

OsFile OsFile::openOrCreate(const std::filesystem::path& path) {
    const int fd = openFile(path, kCreate);
    if (fd < 0)
        fail("Cannot open", path);
    return OsFile(fd, path);
}

OsFile OsFile::createEmpty(const std::filesystem::path& path) {
    const int fd = openFile(path, kTruncate);
    if (fd < 0)
        fail("Cannot create", path);
    return OsFile(fd, path);
}

// On POSIX a folder can be opened read-only, so it is refused here with EISDIR rather than failing
// at the first read.
std::optional<OsFile> OsFile::openForReading(const std::filesystem::path& path) {
    const int fd = openFile(path, O_RDONLY);
    if (fd < 0 && errno == ENOENT)
        return std::nullopt;
    if (fd < 0)
        fail("Cannot open", path);
    // The OsFile is made before the check, so its destructor closes the descriptor if fail throws.
    OsFile file(fd, path);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        fail("Cannot open", path, EISDIR);
    return file;
}

// Only refusals by permission or a read-only file system give nothing; any other error, such as a
// missing folder, still throws.
std::optional<OsFile> OsFile::createIfAllowed(const std::filesystem::path& path) {
    const int fd = openFile(path, kCreate);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        return std::nullopt;
    if (fd < 0)
        fail("Cannot open", path);
    return OsFile(fd, path);
}

// The moved-from object keeps -1, so its destructor closes nothing.
OsFile::OsFile(OsFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

OsFile::~OsFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The descriptor is cleared first, so the destructor never closes it a second time, even when this
// throws.
void OsFile::close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR)
        fail("Cannot close", path_);
}

std::uint64_t OsFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        fail("Cannot read the size of", path_);
    return static_cast<std::uint64_t>(st.st_size);
}

FileIdentity OsFile::identity() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        fail("Cannot look at", path_);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// A short read is continued from where it stopped; only a read of zero bytes, the end of the file,
// returns fewer bytes than asked for.
std::size_t OsFile::readAt(std::uint64_t offset, std::span<unsigned char> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("Cannot read", path_);
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void OsFile::writeAt(std::uint64_t offset, std::span<const unsigned char> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes is reported as a full disk, so the loop cannot spin forever.
        if (n <= 0)
            fail("Cannot write", path_, n == 0 ? ENOSPC : errno);
        done += static_cast<std::size_t>(n);
    }
}

void OsFile::truncate(std::uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        fail("Cannot truncate", path_);
}

void OsFile::sync() {
    // Character devices and some file systems cannot be flushed; that is not a failure to write.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != ENOTSUP)
        fail("Cannot flush to disk", path_);
}

// rename replaces `to` in a single step; the folder is flushed afterwards so the new name entry
// itself reaches the disk.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        fail("Cannot replace", to);
    syncFolderOf(to);
}

// Creating or replacing a file needs write and search permission on its folder; a file that does
// not exist yet is no obstacle.
std::optional<std::string> whyNotWritable(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + folder.string() + " cannot be written: " + std::strerror(errno);
    if (::access(file.c_str(), W_OK) != 0 && errno != ENOENT)
        return "the file " + file.string() + " cannot be written: " + std::strerror(errno);
    return std::nullopt;
}

void syncFolderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        fail("Cannot open the folder", folder);
    // errno is saved before close, which could overwrite it.
    const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int error = errno;
    ::close(dirFd);
    if (!synced)
        fail("Cannot flush to disk the folder", folder, error);
}

} // namespace kalvor
