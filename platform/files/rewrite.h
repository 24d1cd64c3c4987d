#pragma once
// Whole-file rewrites: one file, or several files of one directory
// together, replaced so that each is at every instant whole, old or new.
#include <cstdint>
#include <filesystem>
#include <span>

namespace zp {

// Whether a whole-file write waits until the file and its directory are on
// the disk. Data files do; a file that lives only for the run and is never
// read after a power loss (the common block and the screen of a hand-over)
// need not: the rename alone keeps it whole against a killed process.
enum class DiskSync { wait, skip };

// A file's new contents, for a whole-file rewrite.
struct FileImage {
    std::filesystem::path path;
    std::span<const std::uint8_t> bytes;
};

// Writes each file whole to a new file beside its name (".NAME.zp-tmp-HOST-PID-N"),
// syncs it (unless told to skip) and renames it into place, so that at every instant each file is
// there whole, old or new. The new file keeps the old one's permissions; one
// its user may not write is not replaced (70). A
// symbolic link or anything but a regular file in the place of a file is
// refused (75): the rewrite never writes through a link nor replaces its
// target. On a failure before the first rename every old file is untouched
// and no temporary file is left.
//
// Several files (in one directory) are replaced together: before the first
// rename a commit note (".zp-commit-HOST-PID-N") naming every new file is
// put beside them and synced. A crash between two renames leaves some files
// new and some old until a file of that directory is next opened by this
// layer, which finishes the renames of the note (see commit_notes.h); a
// crash before the note is whole leaves every old file. Either way the
// temporary files of a process that is no longer running are removed then.
void writeFilesAtomically(std::span<const FileImage> files, DiskSync sync = DiskSync::wait);
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         DiskSync sync = DiskSync::wait);

}  // namespace zp
