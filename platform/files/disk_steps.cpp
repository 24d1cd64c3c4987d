/*
 * Carries out the steps that change the disk and turns a failed one into an exception that names
 * the path. Each step first asks injectedFailure, which consults one hook shared by the whole
 * process, so an errno chosen by a test takes the same way out as one from the system.
 */
#include "platform/files/disk_steps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files/checked_open.h"

namespace zp {

namespace fs = std::filesystem;

namespace {

// Built on first use, so setting or asking the hook does not depend on the order in which static
// objects are initialised.
DiskStepHook& diskStepHook() {
    static DiskStepHook hook;
    return hook;
}

}  // namespace

void setDiskStepHook(DiskStepHook hook) { diskStepHook() = std::move(hook); }

int injectedFailure(DiskStep step, const fs::path& path) {
    const DiskStepHook& hook = diskStepHook();
    return hook ? hook(step, path) : 0;
}

void writeAll(int fd, std::span<const std::uint8_t> bytes, const fs::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Asked again before every try, so a hook can fail a write after part of the bytes has
        // gone out.
        if (int failure = injectedFailure(DiskStep::write, path)) throwOsError(failure, "cannot write", path);
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            throwOsError(errno, "cannot write", path);
        }
        // No progress is treated as a full disk; otherwise the loop would repeat the same call
        // without end.
        if (put == 0) throwOsError(ENOSPC, "cannot write", path);
        // A short write moves the start: if 4 of 10 bytes went out, the next call offers the 6
        // from offset 4.
        done += static_cast<std::size_t>(put);
    }
}

void syncOrThrow(int fd, const fs::path& path) {
    int failure = injectedFailure(DiskStep::sync, path);
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (failure != 0) throwOsError(failure, "cannot write to the disk", path);
}

void syncDirectory(const fs::path& directory) {
    int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened is passed over, so a normal return does not prove that its
    // entries were synced.
    if (dirFd < 0) return;
    int failure = injectedFailure(DiskStep::sync, directory);
    if (failure == 0 && ::fsync(dirFd) != 0) failure = errno;
    ::close(dirFd);
    if (failure != 0 && failure != EINVAL && failure != EROFS && failure != ENOTSUP)
        throwOsError(failure, "cannot write to the disk", directory);
}

void renameOrThrow(const fs::path& from, const fs::path& to) {
    // The hook is given the name being replaced, not that of the temporary source.
    int failure = injectedFailure(DiskStep::rename, to);
    if (failure == 0 && ::rename(from.c_str(), to.c_str()) != 0) failure = errno;
    if (failure != 0) throwOsError(failure, "cannot replace", to);
}

}  // namespace zp
