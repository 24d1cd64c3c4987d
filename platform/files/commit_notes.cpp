/*
 * Writes the commit notes that tie several renames together, and works out later what an
 * interrupted rewrite left in a directory. Each note and temporary file carries its writer's host
 * and process in its name, so a later process can tell whether that writer is gone.
 * interruptedRewrites only judges: notes first, then temporary files in the light of those notes.
 * finishInterruptedRewrites acts on the verdicts in the same order and returns what it left alone.
 * A list shared by the whole process, filled by TidyingOnce, makes that call return at once for a
 * directory whose writer tidies it itself.
 */
#include "platform/files/commit_notes.h"

#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/core/errors.h"
#include "platform/files/checked_open.h"
#include "platform/files/disk_steps.h"

namespace zp {

namespace fs = std::filesystem;

// Gives the lines between header and end mark, or nothing when the note is not whole. A note that
// cannot be opened or read, is a link, or is longer than `longest` gives nothing too, so callers
// cannot tell these cases apart.
std::optional<std::vector<std::string>> wholeNoteLines(const fs::path& note, std::string_view header,
                                                        std::string_view end, std::size_t longest) {
    Bytes bytes;
    try {
        FileDescriptor file(openDataFile(note, O_RDONLY | O_NOFOLLOW, 0, "cannot open"));
        bytes = readAll(file.get(), note, longest);
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::string line;
    for (std::uint8_t byte : bytes) {
        if (byte == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(static_cast<char>(byte));
        }
    }
    // Text after the last LF means a write cut short. At least two lines are needed so that header
    // and end mark are separate lines; with exactly two, the result is an empty list, not a
    // missing one.
    if (!line.empty() || lines.size() < 2 || lines.front() != header || lines.back() != end) return std::nullopt;
    return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
}

namespace {

constexpr std::string_view kTemporaryMark = ".zp-tmp-";
constexpr std::string_view kCommitPrefix = ".zp-commit-";
constexpr std::string_view kCommitHeader = "ZP COMMIT NOTE 1";
constexpr std::string_view kCommitEnd = "END";
constexpr std::size_t kLongestCommitNote = 64 * 1024;

// The machine's name as it appears in file names, worked out once. Characters other than letters,
// digits, "-" and "." become "_", so that a "/" cannot break the path. Tags are written and
// compared with this same form, so the two agree.
const std::string& hostName() {
    static const std::string name = [] {
        char buffer[256] = {};
        if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') return std::string("localhost");
        std::string host(buffer);
        for (char& ch : host)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '.') ch = '_';
        return host;
    }();
    return name;
}

std::string newWriterTag() {
    // The count keeps the names of one process apart: its first two tags may be "alpha-4242-1" and
    // "alpha-4242-2".
    static std::atomic<unsigned long> counter{0};
    return hostName() + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

struct Writer {
    std::string host;
    long pid = 0;
    friend bool operator==(const Writer&, const Writer&) = default;
};

bool allDigits(std::string_view text, std::size_t longest) {
    return !text.empty() && text.size() <= longest &&
           std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// Takes a tag apart from the right, because a host name may hold dashes itself: "my-host-4242-7"
// gives host "my-host" and pid 4242. The final count is checked for digits and then dropped, so
// all tags of one process give equal Writers.
std::optional<Writer> writerOf(std::string_view tag) {
    const std::size_t lastDash = tag.rfind('-');
    if (lastDash == std::string_view::npos || lastDash == 0 || !allDigits(tag.substr(lastDash + 1), 20))
        return std::nullopt;
    const std::size_t pidDash = tag.rfind('-', lastDash - 1);
    if (pidDash == std::string_view::npos || pidDash == 0) return std::nullopt;
    const std::string_view pid = tag.substr(pidDash + 1, lastDash - pidDash - 1);
    // Nine digits at most, so the number fits a 32-bit pid_t.
    if (!allDigits(pid, 9)) return std::nullopt;
    return Writer{std::string(tag.substr(0, pidDash)), std::strtol(std::string(pid).c_str(), nullptr, 10)};
}

struct TemporaryName {
    std::string target;  // the NAME it is to replace
    Writer writer;
};

// Splits a name such as ".ZPD010.zp-tmp-alpha-4242-1" into the target "ZPD010" and its writer. The
// mark is found at index 7, and the target is the 6 characters between the leading dot and it. A
// mark at index 1 would leave an empty target and is turned down, as is a tag that writerOf cannot
// read.
std::optional<TemporaryName> temporaryNameOf(std::string_view name) {
    if (name.size() < 2 || name.front() != '.' || name.find('/') != std::string_view::npos) return std::nullopt;
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark <= 1) return std::nullopt;
    std::optional<Writer> writer = writerOf(name.substr(mark + kTemporaryMark.size()));
    if (!writer) return std::nullopt;
    return TemporaryName{std::string(name.substr(1, mark - 1)), *writer};
}

// The lines of a commit note when it is whole: its first line the header,
// its last one the end mark. None when it is cut short or cannot be read.
std::optional<std::vector<std::string>> commitNoteLines(const fs::path& note) {
    return wholeNoteLines(note, kCommitHeader, kCommitEnd, kLongestCommitNote);
}

bool isCommitNoteName(std::string_view name) { return name.substr(0, kCommitPrefix.size()) == kCommitPrefix; }

// A name a note may rename a file to: a plain name beside it, not one of
// the rewrite's own.
bool isPlainTarget(std::string_view name) {
    // Without "/", "." and "..", a rename to this name cannot leave the note's directory.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           !isCommitNoteName(name) && !temporaryNameOf(name);
}

// Gives "user 1000 (name)", or just "user 1000" when the user database has no entry or the lookup
// fails. sysconf may know no buffer size and return -1, hence the fallback.
std::string userName(uid_t uid) {
    std::string name = "user " + std::to_string(uid);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        name += " (" + std::string(found->pw_name) + ")";
    return name;
}

// Whose leftovers are acted on: this user's, the directory owner's (who may
// replace its files anyway) and root's.
struct Trust {
    uid_t directoryOwner;
    bool trusts(uid_t owner) const { return owner == ::geteuid() || owner == directoryOwner || owner == 0; }
    std::string whyNot(uid_t owner) const {
        return "belongs to " + userName(owner) + ", neither this user nor the directory's owner";
    }
};

bool isRunning(const Writer& writer) {
    // Signal 0 delivers nothing and only asks whether the process exists. A failure other than
    // ESRCH, such as EPERM for another user's process, still counts as running, so doubt keeps the
    // leftover.
    return ::kill(static_cast<pid_t>(writer.pid), 0) == 0 || errno != ESRCH;
}

// Why a leftover's writer keeps it from being acted on; empty when the
// writer is a process of this machine that is gone.
std::string whyWriterKeepsIt(const Writer& writer) {
    // The host comes first: a process number means something only on its own machine, and asking
    // here about a number from elsewhere could hit an unrelated process.
    if (writer.host != hostName()) return "written on another machine (" + writer.host + ")";
    if (writer.pid <= 0) return "its name tells no process";
    if (isRunning(writer)) return "its writer, process " + std::to_string(writer.pid) + ", is still running";
    return {};
}

// A temporary file a note may rename into place: a regular file of one name
// (a second name would make the data file share its bytes with a file
// elsewhere) that a trusted user owns. Empty when it is.
std::string whyNotRenamed(const struct stat& info, const Trust& trust) {
    if (!trust.trusts(info.st_uid)) return trust.whyNot(info.st_uid);
    if (!S_ISREG(info.st_mode)) return "is not a regular file";
    if (info.st_nlink != 1) return "has other names (" + std::to_string(info.st_nlink) + " links)";
    return {};
}

// Decides the fate of one note, the first failing check settling it. Name, owner and file type
// come before the content is read, and a writer that may still be alive leaves the note alone. On
// return, files holds the targets named and renamed the temporary files still to be moved: of
// three entries with one already moved, files has 3 and renamed has 2.
Leftover judgeNote(const fs::path& directory, const std::string& name, const struct stat& info, const Trust& trust) {
    Leftover note;
    note.kind = Leftover::Kind::commitNote;
    note.name = name;
    note.owner = info.st_uid;
    const std::optional<Writer> writer = writerOf(std::string_view(name).substr(kCommitPrefix.size()));
    if (writer) {
        note.host = writer->host;
        note.pid = writer->pid;
    }
    const auto decide = [&](Leftover::Fate fate, std::string why) {
        note.fate = fate;
        note.why = std::move(why);
        return note;
    };
    if (!writer) return decide(Leftover::Fate::refuse, "its name tells no writer");
    if (!trust.trusts(info.st_uid)) return decide(Leftover::Fate::refuse, trust.whyNot(info.st_uid));
    if (!S_ISREG(info.st_mode)) return decide(Leftover::Fate::refuse, "is not a regular file");
    if (std::string why = whyWriterKeepsIt(*writer); !why.empty()) return decide(Leftover::Fate::leave, why);

    const std::optional<std::vector<std::string>> entries = commitNoteLines(directory / name);
    // A note cut short was never acted on: its old files are all still there.
    if (!entries) return decide(Leftover::Fate::remove, "cut short: none of its files was renamed yet");
    for (const std::string& entry : *entries) {
        const std::optional<TemporaryName> temporary = temporaryNameOf(entry);
        // One bad entry discards the whole note. Host and pid must match the note's own, while the
        // counts differ: a note tagged "alpha-4242-3" may name files tagged "alpha-4242-1" and
        // "alpha-4242-2".
        if (!temporary || !(temporary->writer == *writer) || !isPlainTarget(temporary->target))
            return decide(Leftover::Fate::remove, "names what is not a file of its writer beside it: nothing is renamed");
        note.files.push_back(temporary->target);
    }
    // A second pass, begun only once each entry has passed, so a discarded note leaves renamed
    // empty and claims no temporary file.
    for (const std::string& entry : *entries) {
        struct stat temporary {};
        if (::lstat((directory / entry).c_str(), &temporary) != 0) continue;  // renamed before the crash
        if (whyNotRenamed(temporary, trust).empty()) note.renamed.push_back(entry);
    }
    return decide(Leftover::Fate::finish, "its writer, process " + std::to_string(writer->pid) + ", is gone: " +
                                              std::to_string(note.renamed.size()) + " of its " +
                                              std::to_string(note.files.size()) + " files to be renamed into place");
}

// Decides the fate of one temporary file or directory. The name must already have passed
// temporaryNameOf, as the result is used unchecked, and the notes must be judged before, since a
// file that a note will rename has to be spared from removal.
Leftover judgeTemporary(const std::string& name, const struct stat& info, const Trust& trust,
                        const std::vector<Leftover>& notes) {
    const TemporaryName temporary = *temporaryNameOf(name);
    Leftover left;
    left.kind = S_ISDIR(info.st_mode) ? Leftover::Kind::temporaryDirectory : Leftover::Kind::temporaryFile;
    left.name = name;
    left.files = {temporary.target};
    left.owner = info.st_uid;
    left.host = temporary.writer.host;
    left.pid = temporary.writer.pid;
    if (!trust.trusts(info.st_uid)) {
        left.fate = Leftover::Fate::refuse;
        left.why = trust.whyNot(info.st_uid);
        return left;
    }
    // This comes before the check of the writer: a file claimed by a note being finished is the
    // note's business, and removing it would lose the new contents.
    for (const Leftover& note : notes) {
        if (std::find(note.renamed.begin(), note.renamed.end(), name) == note.renamed.end()) continue;
        left.fate = Leftover::Fate::finish;
        left.why = "renamed into place by " + note.name;
        return left;
    }
    if (std::string why = whyWriterKeepsIt(temporary.writer); !why.empty()) {
        left.fate = Leftover::Fate::leave;
        left.why = why;
        return left;
    }
    left.fate = Leftover::Fate::remove;
    left.why = "its writer, process " + std::to_string(temporary.writer.pid) + ", is gone";
    // Changes only the reason, not the fate: when a note being finished names this target but did
    // not claim the file, the text also says why, for instance that it has other names (2 links).
    for (const Leftover& note : notes) {
        if (note.fate != Leftover::Fate::finish || note.pid != temporary.writer.pid || note.host != temporary.writer.host ||
            std::find(note.files.begin(), note.files.end(), temporary.target) == note.files.end())
            continue;
        left.why = "not renamed into place by " + note.name + ": it " + whyNotRenamed(info, trust) + "; " + left.why;
    }
    return left;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string writerTag() { return newWriterTag(); }

// False for a tag that cannot be read and for one from another machine, so a caller that removes
// on true keeps whatever is in doubt.
bool writerIsGone(std::string_view tag) {
    const std::optional<Writer> writer = writerOf(tag);
    return writer && writer->host == hostName() && !isRunning(*writer);
}

// The temporary file lies in the target's own directory because rename works only within one file
// system. Each call gives a new name, so the caller must keep the one it got.
fs::path temporaryPathFor(const fs::path& target) {
    return directoryOf(target) / ("." + target.filename().string() + std::string(kTemporaryMark) + writerTag());
}

// Writes the note and returns its path once note and directory are synced; only then may the
// caller start to rename. The entries are bare file names, so each temporary file must lie in
// `directory`. A failure removes the note and passes the error on.
fs::path writeCommitNote(const fs::path& directory, const std::vector<fs::path>& temporaries) {
    std::string text = std::string(kCommitHeader) + "\n";
    for (const fs::path& temporary : temporaries) text += temporary.filename().string() + "\n";
    text += std::string(kCommitEnd) + "\n";
    const fs::path note = directory / (std::string(kCommitPrefix) + writerTag());
    // Opened outside the try block: if O_EXCL finds the name taken, the file there is not ours and
    // must not be unlinked by the handler.
    FileDescriptor file(openOrThrow(note, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644, "cannot write"));
    try {
        writeAll(file.get(), bytesOf(text), note);
        syncOrThrow(file.get(), note);
        // Closed by hand to see an error that the destructor would swallow.
        if (file.close() != 0) throwOsError(errno, "cannot write", note);
        // Syncing the file secures its contents, but its name is an entry of the directory and
        // needs a sync of its own.
        syncDirectory(directory);
    } catch (...) {
        ::unlink(note.c_str());
        throw;
    }
    return note;
}

namespace {

// The directories whose tidying a TidyingOnce of this process has taken over.
std::vector<fs::path>& tidiedByTheirWriter() {
    static std::vector<fs::path> directories;
    return directories;
}

// One spelling of a directory: "data" and "data/" are the same.
fs::path spelling(const fs::path& directory) { return (directory / "").lexically_normal(); }

bool isTidiedByItsWriter(const fs::path& directory) {
    const std::vector<fs::path>& directories = tidiedByTheirWriter();
    return !directories.empty() &&
           std::find(directories.begin(), directories.end(), spelling(directory)) != directories.end();
}

}  // namespace

// While this object lives, finishInterruptedRewrites passes over the directory, sparing each open
// a scan. The spelling is compared as text: "./data" matches "data/", but a relative and an
// absolute path of one directory do not match.
TidyingOnce::TidyingOnce(const fs::path& directory) : directory_(spelling(directory)) {
    tidiedByTheirWriter().push_back(directory_);
}

TidyingOnce::~TidyingOnce() {
    std::vector<fs::path>& directories = tidiedByTheirWriter();
    // Removes one entry only, so another TidyingOnce for the same directory stays in force.
    if (const auto it = std::find(directories.begin(), directories.end(), directory_); it != directories.end())
        directories.erase(it);
}

// Tidies the directory despite its own entry in the list. Aside swaps the list for an empty one
// during the call, and its destructor puts it back even when the call throws.
void TidyingOnce::now() const {
    struct Aside {
        std::vector<fs::path> kept;
        Aside() { std::swap(kept, tidiedByTheirWriter()); }
        ~Aside() { std::swap(kept, tidiedByTheirWriter()); }
    } aside;
    finishInterruptedRewrites(directory_);
}

// Changes nothing on the disk. A directory that is missing or cannot be listed gives an empty
// result, and a file that vanishes between the listing and its lstat is skipped. Notes come first
// in the result, then temporary files, both in name order.
std::vector<Leftover> interruptedRewrites(const fs::path& directory) {
    std::vector<Leftover> leftovers;
    struct stat self {};
    if (::stat(directory.c_str(), &self) != 0) return leftovers;
    const Trust trust{self.st_uid};
    std::vector<std::string> noteNames;
    std::vector<std::string> temporaryNames;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return leftovers;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (isCommitNoteName(name))
            noteNames.emplace_back(name);
        else if (temporaryNameOf(name))
            temporaryNames.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(noteNames.begin(), noteNames.end());
    std::sort(temporaryNames.begin(), temporaryNames.end());

    for (const std::string& name : noteNames) {
        struct stat info {};
        if (::lstat((directory / name).c_str(), &info) == 0) leftovers.push_back(judgeNote(directory, name, info, trust));
    }
    // A copy taken while leftovers holds notes alone, as the loop below goes on adding temporary
    // files to it.
    const std::vector<Leftover> notes = leftovers;
    for (const std::string& name : temporaryNames) {
        struct stat info {};
        if (::lstat((directory / name).c_str(), &info) == 0) leftovers.push_back(judgeTemporary(name, info, trust, notes));
    }
    return leftovers;
}

// For a caller that wants the current contents without renaming anything: the path of the
// temporary file that a finishable note would move onto `path`, or nothing. Only names in renamed
// are looked at, and judgeNote has already parsed these, so the dereference holds.
std::optional<fs::path> unfinishedReplacementOf(const fs::path& path) {
    const std::string name = path.filename().string();
    for (const Leftover& note : interruptedRewrites(directoryOf(path))) {
        if (note.kind != Leftover::Kind::commitNote || note.fate != Leftover::Fate::finish) continue;
        for (const std::string& temporary : note.renamed)
            if (temporaryNameOf(temporary)->target == name) return directoryOf(path) / temporary;
    }
    return std::nullopt;
}

// Acts on the verdicts of interruptedRewrites and returns the leftovers to be left or refused.
// Failed renames and removals are not reported.
std::vector<Leftover> finishInterruptedRewrites(const fs::path& directory) {
    if (isTidiedByItsWriter(directory)) return {};
    std::vector<Leftover> leftovers = interruptedRewrites(directory);
    struct stat self {};
    const Trust trust{::stat(directory.c_str(), &self) == 0 ? self.st_uid : ::geteuid()};
    std::vector<Leftover> leftAlone;
    for (const Leftover& left : leftovers) {
        if (left.kind != Leftover::Kind::commitNote) continue;
        const fs::path note = directory / left.name;
        if (left.fate == Leftover::Fate::finish) {
            bool renamed = false;
            for (const std::string& entry : left.renamed) {
                // Looked at again just before: it must still be the file judged.
                struct stat info {};
                const fs::path temporary = directory / entry;
                if (::lstat(temporary.c_str(), &info) != 0 || !whyNotRenamed(info, trust).empty()) continue;
                // The rename stands left of the "||" so that it runs for each entry; the other way
                // round, the first success would skip the rest.
                renamed = ::rename(temporary.c_str(), (directory / temporaryNameOf(entry)->target).c_str()) == 0 || renamed;
            }
            // The sync comes before the note is unlinked: until the renames are on the disk, the
            // note is the only record of what remains to be done after a power loss.
            if (renamed) {
                try {
                    syncDirectory(directory);
                } catch (const RuntimeError&) {
                }
            }
            ::unlink(note.c_str());
        } else if (left.fate == Leftover::Fate::remove) {
            ::unlink(note.c_str());
        } else {
            leftAlone.push_back(left);
        }
    }
    // Temporary files follow once the notes are dealt with. One marked finish belonged to a note
    // handled above, so it is neither removed here nor reported.
    for (const Leftover& left : leftovers) {
        if (left.kind == Leftover::Kind::commitNote) continue;
        const fs::path temporary = directory / left.name;
        if (left.fate == Leftover::Fate::remove) {
            if (left.kind == Leftover::Kind::temporaryDirectory) {
                // The error code form keeps remove_all from throwing on file system errors, so one
                // stubborn directory does not stop the rest of the tidying.
                std::error_code ignored;
                fs::remove_all(temporary, ignored);
            } else {
                ::unlink(temporary.c_str());
            }
        } else if (left.fate != Leftover::Fate::finish) {
            leftAlone.push_back(left);
        }
    }
    return leftAlone;
}

}  // namespace zp
