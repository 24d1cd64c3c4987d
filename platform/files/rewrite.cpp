#include "platform/files/rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/errors.h"
#include "platform/files/checked_open.h"
#include "platform/files/commit_notes.h"
#include "platform/files/disk_steps.h"

namespace zp {

namespace fs = std::filesystem;

namespace {

// Swaps two names in one step. A rename over an existing file makes ext4
// (auto_da_alloc) write the new file's blocks out before it returns, half a
// millisecond of a hand-over that does not wait for the disk otherwise; a
// swap does not, and the old file can then go. False where the file system
// cannot swap, or there is no old file: a rename does.
bool exchangeFiles(const fs::path& from, const fs::path& to) {
#ifdef RENAME_EXCHANGE
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

// Writes the new contents of `target` to a temporary file beside it, synced
// unless told to skip, with the old file's permissions; returns the
// temporary file's path.
fs::path writeTemporary(const fs::path& target, std::span<const std::uint8_t> bytes, DiskSync sync) {
    mode_t mode = 0666;
    struct stat old {};
    const bool replacing = ::lstat(target.c_str(), &old) == 0;
    if (replacing) {
        if (!S_ISREG(old.st_mode)) throwNotRegular(target, old.st_mode, "cannot write");
        // A file its user may not write is not replaced either, though the
        // directory would allow it.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throwOsError(errno, "cannot write", target);
        mode = old.st_mode & 07777;
    } else if (errno != ENOENT) {
        throwOsError(errno, "cannot write", target);
    }

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = temporaryPathFor(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) throwOsError(errno, "cannot write", target);
    }
    FileDescriptor file(fd);
    try {
        writeAll(file.get(), bytes, target);
        if (replacing) {
            // The creation mask applies to a new file, not to one that
            // replaces another; the owner and group are kept where allowed.
            if (::fchown(file.get(), old.st_uid, old.st_gid) != 0) {
            }
            if (::fchmod(file.get(), mode) != 0 && errno != EPERM) throwOsError(errno, "cannot write", target);
        }
        if (sync == DiskSync::wait) syncOrThrow(file.get(), target);
        if (file.close() != 0) throwOsError(errno, "cannot write", target);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    return temporary;
}

}  // namespace

void writeFilesAtomically(std::span<const FileImage> files, DiskSync sync) {
    if (files.empty()) return;
    const fs::path directory = directoryOf(files.front().path);
    for (const FileImage& file : files)
        if (directoryOf(file.path) != directory)
            throw std::invalid_argument("files replaced together must share a directory: " + file.path.string());
    // The run's own files (the common block, the screen of a hand-over) lie
    // in the run's private directory, which the suite's start-up tidies: a
    // hand-over does not scan it again.
    if (sync == DiskSync::wait) finishInterruptedRewrites(directory);

    std::vector<fs::path> temporaries;
    fs::path note;
    // The note goes first, so that an interrupted clean-up never leaves a
    // note naming only some of the new files.
    const auto removeNew = [&] {
        if (!note.empty()) ::unlink(note.c_str());
        for (const fs::path& temporary : temporaries) ::unlink(temporary.c_str());
    };
    try {
        for (const FileImage& file : files) temporaries.push_back(writeTemporary(file.path, file.bytes, sync));
        if (files.size() > 1) note = writeCommitNote(directory, temporaries);
    } catch (...) {
        removeNew();
        throw;
    }

    // A file that lives only for the run swaps places with the old one,
    // which then goes: no wait for the disk at all (see exchangeFiles).
    if (sync == DiskSync::skip && files.size() == 1 && injectedFailure(DiskStep::rename, files[0].path) == 0 &&
        exchangeFiles(temporaries[0], files[0].path)) {
        ::unlink(temporaries[0].c_str());
        return;
    }
    std::size_t renamed = 0;
    try {
        for (; renamed < files.size(); ++renamed) renameOrThrow(temporaries[renamed], files[renamed].path);
        if (sync == DiskSync::wait) syncDirectory(directory);
    } catch (const RuntimeError& error) {
        if (renamed == 0) {
            removeNew();
            throw;
        }
        if (renamed == files.size()) {
            if (!note.empty()) ::unlink(note.c_str());
            throw;
        }
        // Some files are new and some old. The note and the new files stay:
        // once this process is gone, the next open of the directory finishes
        // the renames.
        std::string state;
        for (std::size_t i = 0; i < files.size(); ++i)
            state += (i == 0 ? "" : ", ") + files[i].path.filename().string() + (i < renamed ? " new" : " old");
        throw RuntimeError(error.number, std::string(error.what()) + " (" + state + ")", error.file);
    }
    if (!note.empty()) {
        if (injectedFailure(DiskStep::remove, note) == 0) ::unlink(note.c_str());
    }
}

void writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes, DiskSync sync) {
    const FileImage image{path, bytes};
    writeFilesAtomically(std::span<const FileImage>(&image, 1), sync);
}

}  // namespace zp
