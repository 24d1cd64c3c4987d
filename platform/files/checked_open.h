#pragma once
// The one checked open of the file layer: only a regular file, never waited
// on, a link refused where the file is written. Every failure is thrown as a
// RuntimeError with a BASIC error number and the file named.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/files/bytes.h"

namespace zp {

// How a file is opened. Every open refuses what is not a regular file (a
// directory, a FIFO, a device: RuntimeError 75) without waiting on it.
//   readOnly             for a file that is only read: never created, a
//                        missing one is RuntimeError 53; a link is followed.
//   readWrite            a missing file is created; a symbolic link in its
//                        place is refused (75), so nothing is written through it.
//   readWriteOwnerOnly   as readWrite, for a file that holds a secret: created
//                        readable by its owner only (0600), and made so
//                        again when an older one was open to others.
enum class OpenMode { readOnly, readWrite, readWriteOwnerOnly };

// What went wrong, with the operating system's own words and the file named.
[[noreturn]] void throwOsError(int osError, const std::string& what, const std::filesystem::path& path);
// What a file of this mode is, in words: "a FIFO", "a character device", ...
std::string kindOfFile(mode_t mode);
// The error of finding something other than a regular file at `path`.
[[noreturn]] void throwNotRegular(const std::filesystem::path& path, mode_t mode, const char* what);

// open(2) with O_CLOEXEC, retried when interrupted; a link met with
// O_NOFOLLOW, or a FIFO nobody reads met with O_NONBLOCK, is told as such.
int openOrThrow(const std::filesystem::path& path, int flags, mode_t mode, const char* what);
// Opens a data file: only a regular file, never waiting on a FIFO or a
// device (it is looked at before it is opened, and again once it is open).
// With O_NOFOLLOW a link in the file's place is refused.
int openDataFile(const std::filesystem::path& path, int flags, mode_t mode, const char* what);

// Reads a whole file through the descriptor, retrying interrupted calls;
// more than `limit` bytes is a RuntimeError 57.
Bytes readAll(int fd, const std::filesystem::path& path,
              std::size_t limit = std::numeric_limits<std::size_t>::max());

// The most bytes a reader that takes a file whole reads when it knows no
// bound of its own: far more than any file of the suite holds.
inline constexpr std::uint64_t kLargestWholeFile = 16 * 1024 * 1024;
// A file of `length` bytes where at most `largest` belong is not read:
// RuntimeError 57, naming the file, its length and the largest it may be.
void refuseLongerThan(std::uint64_t length, std::uint64_t largest, const std::filesystem::path& path);

// The directory a file lies in ("." for a bare name).
std::filesystem::path directoryOf(const std::filesystem::path& path);

// Closes a descriptor on every way out of a scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, so that an error of the close itself is seen.
    int close();
    // Closes the one held (if any) and holds `fd` instead.
    void reset(int fd = -1);
    // Gives the descriptor up without closing it.
    int release();

private:
    int fd_;
};

}  // namespace zp
