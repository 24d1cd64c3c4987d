#pragma once
// The temporary files and commit notes of whole-file rewrites, and the
// finishing of what a killed rewrite left behind.
//
// A rewrite's new file is ".NAME.zp-tmp-HOST-PID-N" beside NAME; a commit
// note of several files is ".zp-commit-HOST-PID-N". HOST and PID say whose
// they are, so that only those of this machine's processes that are gone
// are finished or removed (a data directory may be shared by several
// machines, whose process numbers mean nothing here).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

// HOST-PID-N, new for every call: the part of a name that says which
// process of which machine made the file.
std::string writerTag();
// Whether the writer a tag names ran on this machine and is no longer
// running; false for a tag that is not one.
bool writerIsGone(std::string_view tag);

// The temporary file a rewrite of `target` writes its new contents to
// before the rename: a new name for every call.
std::filesystem::path temporaryPathFor(const std::filesystem::path& target);

// The commit note of a rewrite of several files: the header, the names of
// the new files, the end mark; synced with the directory, so that the note is
// whole before any file is renamed. Returns the note's path.
std::filesystem::path writeCommitNote(const std::filesystem::path& directory,
                                      const std::vector<std::filesystem::path>& temporaries);

// What a rewrite or a crash of one left in `directory`: finishes the commit
// notes and removes the temporary files of this machine's processes that
// are no longer running. Every open of this layer does it for the file's
// directory; failures are passed over (a reader may not write there).
void finishInterruptedRewrites(const std::filesystem::path& directory);

}  // namespace zp
