#pragma once
// The temporary files and commit notes of whole-file rewrites, and the
// finishing of what a killed rewrite left behind.
//
// A rewrite's new file is ".NAME.zp-tmp-HOST-PID-N" beside NAME; a commit
// note of several files is ".zp-commit-HOST-PID-N". HOST and PID say whose
// they are, so that only those of this machine's processes that are gone
// are finished or removed (a data directory may be shared by several
// machines, whose process numbers mean nothing here).
//
// A data directory may also be shared by several users (a sticky or
// group-writable directory). A name says nothing about who made the file,
// so only notes and temporary files that belong to this user, to the
// directory's owner or to root are acted on; those of any other user are
// left alone, whatever their names claim, and listed as such.
#include <sys/types.h>

#include <filesystem>
#include <optional>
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

// The lines between the first and the last of a note of this layer (a
// commit note, a change journal's mark), when it is whole: its first line
// `header`, its last `end`, at most `longest` bytes. None when it is cut
// short, is no regular file (a link is not followed) or cannot be read.
std::optional<std::vector<std::string>> wholeNoteLines(const std::filesystem::path& note, std::string_view header,
                                                        std::string_view end, std::size_t longest);

// The temporary file a rewrite of `target` writes its new contents to
// before the rename: a new name for every call.
std::filesystem::path temporaryPathFor(const std::filesystem::path& target);

// The commit note of a rewrite of several files: the header, the names of
// the new files, the end mark; synced with the directory, so that the note is
// whole before any file is renamed. Returns the note's path.
std::filesystem::path writeCommitNote(const std::filesystem::path& directory,
                                      const std::vector<std::filesystem::path>& temporaries);

// One commit note or temporary file of a directory, and what the next
// open of a file there does with it.
struct Leftover {
    enum class Kind {
        commitNote,          // ".zp-commit-HOST-PID-N"
        temporaryFile,       // ".NAME.zp-tmp-HOST-PID-N"
        temporaryDirectory,  // the same name on a directory (an installation being made)
    };
    enum class Fate {
        finish,  // a whole note of a writer that is gone: its new files are renamed into place
        remove,  // the writer is gone and nothing of it is to be finished: removed
        leave,   // its writer still runs, or ran on another machine: not touched
        refuse,  // not to be trusted (another user's, a link, a file with other names, a
                 // note naming what is not its writer's file beside it): not touched
    };
    Kind kind = Kind::temporaryFile;
    std::string name;                // its name in the directory
    std::vector<std::string> files;  // the files it replaces: NAME of a temporary, every NAME of a note
    std::vector<std::string> renamed;  // a note to be finished: the temporary files it renames into place
    uid_t owner = 0;
    std::string host;  // the writer, as its name tells
    long pid = 0;
    Fate fate = Fate::leave;
    std::string why;  // the fate in words ("its writer, process 123, is still running")
};

// What `directory` holds of interrupted rewrites, in name order, with what
// finishInterruptedRewrites would do with each. Only looks: nothing is
// changed, so it serves where the directory may not be written.
std::vector<Leftover> interruptedRewrites(const std::filesystem::path& directory);

// The file a rewrite left unfinished would become once finished: the
// temporary file that a note to be finished renames over `path`, if any.
// Only looks.
std::optional<std::filesystem::path> unfinishedReplacementOf(const std::filesystem::path& path);

// What a rewrite or a crash of one left in `directory`: finishes the commit
// notes and removes the temporary files of this machine's processes that
// are no longer running, when they belong to this user, the directory's
// owner or root; a note's file that does not (or is not a regular file of
// one name) is not renamed. Every open of this layer does it for the file's
// directory; failures are passed over (a reader may not write there).
// Returns what was left alone: the leftovers of writers still running or of
// other machines, and those refused.
std::vector<Leftover> finishInterruptedRewrites(const std::filesystem::path& directory);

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
