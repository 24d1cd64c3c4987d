/*
 * Opens files for the file layer and turns a failed open or read into a RuntimeError that names
 * the file. openDataFile looks at the path, opens it through openOrThrow, then looks again at the
 * open descriptor, because the path may name another file by then. The descriptor comes back bare:
 * the caller owns it and can hand it to a FileDescriptor. readAll then reads through it from its
 * current position to the end.
 */
#include "platform/files/checked_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/errors.h"

namespace zp {

namespace fs = std::filesystem;

void throwOsError(int osError, const std::string& what, const fs::path& path) {
    throw RuntimeError(errorNumberOf(osError), what + " " + path.string() + ": " + std::strerror(osError), path);
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::close() {
    // The number is forgotten even when the close fails: the system may already have given it to
    // another file, which a second close would hit.
    int result = ::close(fd_);
    fd_ = -1;
    return result;
}

void FileDescriptor::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int FileDescriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

fs::path directoryOf(const fs::path& path) {
    fs::path directory = path.parent_path();
    return directory.empty() ? fs::path(".") : directory;
}

Bytes readAll(int fd, const fs::path& path, std::size_t limit) {
    Bytes bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throwOsError(errno, "cannot read", path);
        }
        if (got == 0) return bytes;
        // Written as a subtraction so that it cannot overflow, as bytes never outgrows limit. With
        // a limit of 100 and 90 bytes held, a read of 10 passes and one of 11 throws.
        if (static_cast<std::size_t>(got) > limit - bytes.size()) throwOsError(EFBIG, "cannot read", path);
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

void refuseLongerThan(std::uint64_t length, std::uint64_t largest, const fs::path& path) {
    if (length <= largest) return;
    throw RuntimeError(errnum::deviceIO, "cannot read " + path.string() + ": it is " + std::to_string(length) +
                                             " bytes long, more than such a file can hold (at most " +
                                             std::to_string(largest) + " bytes); it is left as it is");
}

void throwNotRegular(const fs::path& path, mode_t mode, const char* what) {
    if (S_ISDIR(mode)) throwOsError(EISDIR, what, path);
    if (S_ISLNK(mode))
        throw RuntimeError(errnum::pathFileAccess,
                           std::string(what) + " " + path.string() +
                               ": it is a symbolic link, and no file is written through one",
                           path);
    throw RuntimeError(errnum::pathFileAccess,
                       std::string(what) + " " + path.string() + ": it is " + kindOfFile(mode) + ", not a regular file",
                       path);
}

std::string kindOfFile(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "of an unknown kind";
}

int openOrThrow(const fs::path& path, int flags, mode_t mode, const char* what) {
    for (;;) {
        int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno == EINTR) continue;
        // O_NOFOLLOW met a link; O_NONBLOCK met a FIFO that nobody reads.
        if ((errno == ELOOP && (flags & O_NOFOLLOW) != 0) || errno == ENXIO) {
            struct stat info {};
            if (::lstat(path.c_str(), &info) == 0) throwNotRegular(path, info.st_mode, what);
        }
        throwOsError(errno, what, path);
    }
}

int openDataFile(const fs::path& path, int flags, mode_t mode, const char* what) {
    struct stat before {};
    const bool follow = (flags & O_NOFOLLOW) == 0;
    // A failure of this first look is passed over: the file may be one that O_CREAT is about to
    // make, and other errors come back from the open itself.
    if ((follow ? ::stat(path.c_str(), &before) : ::lstat(path.c_str(), &before)) == 0 && !S_ISREG(before.st_mode))
        throwNotRegular(path, before.st_mode, what);
    int fd = openOrThrow(path, flags | O_NONBLOCK, mode, what);
    struct stat info {};
    // info starts zeroed, so a mode of 0 below means that fstat itself failed. errno is saved
    // first because the close may change it.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        const mode_t found = info.st_mode;
        ::close(fd);
        if (found == 0) throwOsError(error, what, path);
        throwNotRegular(path, found, what);
    }
    // O_NONBLOCK was wanted for the open alone; the caller gets a descriptor with ordinary
    // blocking reads and writes.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

}  // namespace zp
