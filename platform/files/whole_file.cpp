#include "platform/files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/errors.h"
#include "platform/files/checked_open.h"
#include "platform/files/commit_notes.h"

namespace zp {

namespace fs = std::filesystem;

bool isMissing(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

bool fileExists(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::uint64_t fileLength(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throwOsError(errno, "cannot find the length of", path);
    if (S_ISDIR(info.st_mode)) throwOsError(EISDIR, "cannot find the length of", path);
    return static_cast<std::uint64_t>(info.st_size);
}

void deleteFile(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) throwOsError(errno, "cannot delete", path);
}

namespace {

Bytes readOpenFile(int fd, const fs::path& path, std::uint64_t largest) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) throwOsError(errno, "cannot read", path);
    refuseLongerThan(static_cast<std::uint64_t>(info.st_size), largest, path);
    // A file that grows while it is read is cut at the bound as well.
    return readAll(fd, path, static_cast<std::size_t>(largest));
}

}  // namespace

Bytes readRegularFile(const fs::path& path) { return readRegularFile(path, kLargestWholeFile); }

Bytes readRegularFile(const fs::path& path, std::uint64_t largest) {
    finishInterruptedRewrites(directoryOf(path));
    FileDescriptor fd(openDataFile(path, O_RDONLY, 0, "cannot open"));
    return readOpenFile(fd.get(), path, largest);
}

std::optional<Bytes> readRegularFileIfPresent(const fs::path& path) {
    return readRegularFileIfPresent(path, kLargestWholeFile);
}

std::optional<Bytes> readRegularFileIfPresent(const fs::path& path, std::uint64_t largest) {
    try {
        return readRegularFile(path, largest);
    } catch (const RuntimeError& error) {
        if (error.number == errnum::fileNotFound && isMissing(path)) return std::nullopt;
        throw;
    }
}

std::optional<Bytes> readFileToRewrite(const fs::path& path, std::uint64_t largest) {
    finishInterruptedRewrites(directoryOf(path));
    int fd = -1;
    try {
        fd = openDataFile(path, O_RDONLY | O_NOFOLLOW, 0, "cannot open");
    } catch (const RuntimeError& error) {
        if (error.number == errnum::fileNotFound && isMissing(path)) return std::nullopt;
        throw;
    }
    FileDescriptor file(fd);
    return readOpenFile(file.get(), path, largest);
}

}  // namespace zp
