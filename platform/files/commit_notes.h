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
#include <vector>

namespace zp {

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

// For a tool that writes many files of one directory in one go: while one
// lives, this process's opens and rewrites leave what interrupted rewrites
// left in the directory alone, and its owner finishes that itself with
// now(), once, when it holds the locks of every file it is about to write
// (so that no writer of those files can leave anything behind after it).
class TidyingOnce {
public:
    explicit TidyingOnce(const std::filesystem::path& directory);
    ~TidyingOnce();
    TidyingOnce(const TidyingOnce&) = delete;
    TidyingOnce& operator=(const TidyingOnce&) = delete;
    void now() const;

private:
    std::filesystem::path directory_;
};

}  // namespace zp
