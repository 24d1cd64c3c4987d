// zpctl doctor [-C DIR] [--mountinfo FILE]: checks an installation and says,
// one line a finding, what is wrong and what to do. Exit status 0 when all
// is well, 1 otherwise.

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>

#include "library/commons.h"
#include "library/encoding.h"
#include "library/text.h"
#include "outside/suite_start.h"
#include "platform/core/environment.h"
#include "platform/files/whole_file.h"
#include "platform/printing/printer_setting.h"
#include "platform/program_start/program_start.h"
#include "polling/layouts.h"
#include "store_files/layouts.h"
#include "tools/commands.h"
#include "tools/doctor.h"
#include "tools/installation.h"
#include "tools/known_files.h"
#include "tools/mount_table.h"
#include "tools/program_source.h"

namespace zp::tools {

namespace fs = std::filesystem;

namespace {

// The change journal of the data directory; only its owner and group may read it.
constexpr const char* kJournal = "ZPDAUDIT";
// The widest mode checkJournal accepts is this one plus group write, 0660, and only bits beyond
// that count. A journal of mode 0644 leaves 0004 after the mask and is a fault, while 0600 leaves
// nothing and passes although it is not 0640.
constexpr mode_t kJournalMode = 0640;

// Collects the findings of the checks in the order they are made. The checks hand over whole
// paths, and the shortening to what the operator sees happens here, so a subject has one spelling
// whichever check reports it.
class Findings {
public:
    // The installation must be absolute and lexically normal, as examineInstallation makes it,
    // because named() compares paths by their parts and never asks the file system.
    explicit Findings(fs::path installation) : installation_(std::move(installation)) {}
    void fault(const fs::path& about, std::string text) { add(about, std::move(text), true); }
    // A note is printed like a fault but does not count towards the exit status.
    void note(const fs::path& about, std::string text) { add(about, std::move(text), false); }
    // For subjects that are no path, such as "the printer"; the text is kept as given. Callers
    // must pass a std::string, since a bare literal converts equally well to a path and the call
    // would be ambiguous.
    void fault(const std::string& about, std::string text) { list_.push_back({about, std::move(text), true}); }
    // A path as the operator knows it: inside the installation, from there.
    std::string named(const fs::path& given) const {
        // A path ending in a slash has an empty last part, which is what "." becomes once made
        // absolute and normal. Dropping it lets "/srv/zp/" and "/srv/zp" get the same name.
        const fs::path path = given.has_filename() ? given : given.parent_path();
        const fs::path relative = path.lexically_relative(installation_);
        // With the installation /srv/zp, /srv/zp/data/ZPD050 becomes "data/ZPD050". /srv gives
        // "..", so it lies outside and is shown whole. An empty result means the two cannot be
        // related, as when one is relative and the other absolute.
        if (relative.empty() || *relative.begin() == "..") return path.string();
        // The installation itself would come out as ".", which tells the operator nothing, so its
        // full path is used.
        return relative == "." ? installation_.string() : relative.string();
    }
    // Moves the list out, so it must be the last use of the object.
    std::vector<DoctorFinding> take() { return std::move(list_); }
    // Lets a later check see what earlier ones reported; checkPrograms uses it to avoid naming a
    // directory twice.
    const std::vector<DoctorFinding>& list() const { return list_; }

private:
    // The one place where a path becomes a subject, so both path overloads go through named().
    void add(const fs::path& about, std::string text, bool isFault) {
        list_.push_back({named(about), std::move(text), isFault});
    }
    fs::path installation_;
    std::vector<DoctorFinding> list_;
};

// A file name from a shared directory may hold anything: control characters
// are shown as "?", so that none reaches the terminal.
std::string shown(const std::string& text) {
    std::string out = text;
    // The cast matters where char is signed: a byte of a UTF-8 letter would be negative, compare
    // below 0x20 and turn into "?". With it, bytes from 0x80 up pass unchanged.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

// A command's answer on one line.
std::string oneLine(const std::string& text) {
    std::string line;
    std::istringstream in(text);
    // Blank lines are dropped and the rest joined, so "a\n\nb\n" becomes "a; b". This keeps a
    // finding to one line when it quotes a command that answered with several.
    for (std::string part; std::getline(in, part);) {
        part = trimRight(part);
        if (part.empty()) continue;
        if (!line.empty()) line += "; ";
        line += part;
    }
    return line;
}

std::string octal(mode_t mode) {
    std::ostringstream out;
    // st_mode also holds the file type, which the mask removes: 0100640 is shown as "0640", and a
    // sticky directory as "01777".
    out << '0' << std::oct << (mode & 07777);
    return out.str();
}

std::string userName(uid_t uid) {
    // The entry lies in storage the library reuses, so the name is copied into the returned string
    // at once. A user without an entry, as on a share written from another machine, is shown by
    // number.
    if (const passwd* entry = ::getpwuid(uid)) return entry->pw_name;
    return "uid " + std::to_string(uid);
}

std::string thisHost() {
    // Zeroed and filled to one byte less than its size, so the name ends in a null even if it is
    // cut. On failure the result is empty, which matches no leftover's host, and checkLeftovers
    // then treats every leftover as another machine's.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// ---- the installation and its directories

struct Places {
    // Without an installation, `data` and `programs` are the installation directory itself and
    // `drives` is empty, so checks that read the record must look at isInstallation first.
    fs::path installation;
    bool isInstallation = false;
    Bytes drives;  // ZPD000's record, when there is one
    fs::path data;
    fs::path programs;
};

// Reads ZPD000 once and resolves the two directories the later checks need. Failure becomes a
// finding rather than an exception, so the remaining checks still run with the fallback
// directories.
Places placesOf(const fs::path& installation, Findings& findings) {
    Places places;
    places.installation = installation;
    places.data = installation;
    places.programs = installation;
    const fs::path drives = installation / std::string(driveSpecRecord::file.name);
    // The drive specification file is what marks a directory as an installation; nothing else is
    // consulted.
    if (!fileExists(drives)) {
        findings.fault(installation, "no installation of the suite (no " + std::string(driveSpecRecord::file.name) +
                                         "); make one with `zpctl init " + installation.string() + "`");
        return places;
    }
    try {
        const Bytes bytes = readRegularFile(drives);
        places.drives.assign(bytes.begin(), bytes.end());
        // Brings the buffer to exactly one record: a short file is padded with blanks, which read
        // as unset fields, and further records are cut off. Every field of the view then lies
        // inside the buffer.
        places.drives.resize(driveSpecRecord::recordLength, ' ');
        const ConstRecordView view(places.drives);
        // Set before the paths are resolved. If resolving one throws, the directory still counts
        // as an installation and the unresolved path stays at the installation directory, and
        // checkDrivePaths goes on to examine each stored path by itself.
        places.isInstallation = true;
        places.data = prefixDirectory(installation, view.text(driveSpecRecord::dataPath), outside::kDefaultDataPath);
        places.programs =
            prefixDirectory(installation, view.text(driveSpecRecord::programPath), outside::kDefaultProgramPath);
    } catch (const std::exception& error) {
        findings.fault(drives, std::string("cannot be read: ") + error.what() + "; restore it from a backup");
    }
    return places;
}

// ---- the mounts

void checkMounts(const DoctorSetup& setup, const Places& places, Findings& findings) {
    const std::optional<Bytes> table = readRegularFileIfPresent(setup.mountTable);
    if (!table) {
        findings.fault(setup.mountTable, "the mount table cannot be read, so the file system is not known");
        return;
    }
    // The table is parsed once and both directories are looked up in it.
    const std::vector<Mount> mounts = parseMountInfo(std::string(table->begin(), table->end()));
    std::set<std::string> seen;
    // The data directory comes first, so when both lie on one mount, its faults are reported under
    // the data directory, where the locks matter.
    for (const fs::path& directory : {places.data, places.installation}) {
        std::error_code error;
        // Mount points are real paths, so links are resolved before the lookup. The weak form also
        // accepts a directory that does not exist yet; if resolving fails, the path is used as
        // given.
        const fs::path real = fs::weakly_canonical(directory, error);
        const std::optional<Mount> mount = mountOf(mounts, error ? directory : real);
        if (!mount) {
            findings.fault(directory, "lies on no mount the table " + setup.mountTable.string() + " lists");
            continue;
        }
        // A mount point already handled is skipped, otherwise each of its faults would appear once
        // for the data directory and again for the installation.
        if (!seen.insert(mount->mountPoint.string()).second) continue;
        // One mount may have several faults, and each becomes a finding of its own.
        for (const std::string& fault : mountFaults(*mount))
            findings.fault(directory, "on " + mount->source + " at " + mount->mountPoint.string() + ", " + fault);
    }
}

// ---- who may write where

// A directory anyone may write to lets anyone plant a file in place of a
// data file or a program; one above it, without the sticky bit, lets anyone
// rename it away and put another in its place.
// `reported` holds the directories already found writable by everyone, which
// are not named again as lying above another.
void checkDirectory(const fs::path& directory, const std::string& what, std::set<fs::path>& reported,
                    Findings& findings) {
    // stat follows links, so a link to a directory is accepted here and the mode tested is that of
    // the directory it leads to.
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        findings.fault(directory, "the " + what + " is missing; make it, or correct its path");
        return;
    }
    std::error_code error;
    // The resolved path serves as the key in `reported`, so one directory reached under two names
    // is still reported once.
    const fs::path real = fs::canonical(directory, error);
    if (error) return;
    // The sticky bit makes no difference for the directory itself: it stops others from removing
    // files, not from adding new ones. The mode is tested first, so only directories that are
    // reported enter the set.
    if ((info.st_mode & S_IWOTH) != 0 && reported.insert(real).second)
        findings.fault(directory, "the " + what + " may be written by every user (mode " + octal(info.st_mode) +
                                      "), who may then plant files in it; chmod o-w it and share it through a "
                                      "group instead");
    // Climbs from the resolved directory to the root. A parent such as /tmp with mode 01777
    // passes, because the sticky bit keeps others from renaming what they do not own. If /srv/zp
    // is 0777 and was reported as the installation, the climb from /srv/zp/data does not repeat
    // it.
    for (fs::path above = real.parent_path(); !above.empty(); above = above.parent_path()) {
        struct stat up {};
        if (::stat(above.c_str(), &up) == 0 && (up.st_mode & S_IWOTH) != 0 && (up.st_mode & S_ISVTX) == 0 &&
            reported.insert(above).second)
            findings.fault(above, "every user may write to this directory above the " + what + " (mode " +
                                      octal(up.st_mode) + ", no sticky bit) and so replace the " + what +
                                      "; chmod o-w it");
        // The parent of "/" is "/" again, so without this the loop would not end.
        if (above == above.root_path()) break;
    }
}

// Looks for CMakeCache.txt in each directory above the program, short of the root. A program at
// /home/u/build/tools/zpctl is recognised through /home/u/build.
bool insideBuildDirectory(const fs::path& program) {
    for (fs::path up = program.parent_path(); !up.empty() && up != up.root_path(); up = up.parent_path())
        if (fs::exists(up / "CMakeCache.txt")) return true;
    return false;
}

// Goes through the suite's programs and reports faults of single files at once, but gathers
// directories in two sets, so that many programs in one directory do not repeat the same finding.
void checkPrograms(const Places& places, Findings& findings) {
    const std::string refresh = "zpctl init --refresh-programs " + places.installation.string();
    std::set<fs::path> directories;
    std::set<fs::path> unsafeDirectories;  // where programs lie that others may change
    for (const std::string& program : suitePrograms()) {
        const fs::path name = places.programs / program;
        std::error_code error;
        // exists() follows links, so a link whose target is gone counts as missing too.
        if (!fs::exists(name, error)) {
            // Reading the link tells the two cases apart: it fails, and sets `error`, when there
            // is no link at all. The message names the lost target only when it succeeds.
            const fs::path target = fs::read_symlink(name, error);
            findings.fault(name, "the program is missing" +
                                     (error ? std::string() : " (its link leads to " + target.string() + ", which is gone)") +
                                     "; " + refresh);
            continue;
        }
        const ProgramTrust trust = checkTrusted(name);
        // The fault lies with the directory, not the program, so it is kept for the loop below and
        // the program's own checks are skipped.
        if (!trust.untrustedDirectory.empty()) {
            unsafeDirectories.insert(trust.untrustedDirectory);
            continue;
        }
        if (const std::string& why = trust.whyNot; !why.empty()) {
            // Chooses the advice by the wording of checkTrusted's reason. If that phrase changes
            // there, it must change here too, or the chmod hint disappears from the message.
            const bool writable = why.find("changed by other users") != std::string::npos;
            findings.fault(name, "the suite will not restart with it: " + why + "; " +
                                     (writable ? std::string("chmod go-w it, or ") + refresh : refresh));
            continue;
        }
        // Programs are often links, so the place that counts for the build directory and for write
        // access is where the link ends.
        const fs::path real = fs::canonical(name, error);
        if (error) continue;
        if (insideBuildDirectory(real))
            findings.fault(name, "leads into the build directory " + real.parent_path().string() +
                                     ", which a clean or a rebuild changes; " + refresh);
        // Reached only by programs that exist and passed checkTrusted; their real directories are
        // examined after the loop.
        directories.insert(real.parent_path());
    }
    // One finding a directory, none where it is told already (the
    // installation's own directory open to every user).
    for (const fs::path& directory : unsafeDirectories) {
        const std::vector<DoctorFinding>& told = findings.list();
        // Compares subjects, which are shortened names, so the directory has to go through named()
        // before it can match an earlier finding.
        if (std::any_of(told.begin(), told.end(),
                        [&](const DoctorFinding& f) { return f.subject == findings.named(directory); }))
            continue;
        findings.fault(directory, "the directory of the programs may be written by other users, so the suite will "
                                  "not start them; chmod go-w it");
    }
    for (const fs::path& directory : directories) {
        struct stat info {};
        // Group write counts here as well as write by everyone, unlike in checkDirectory, which
        // tests only the latter.
        if (::stat(directory.c_str(), &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            findings.fault(directory, "the directory of the programs may be written by other users (mode " +
                                          octal(info.st_mode) + "), who may replace a program; chmod go-w it");
    }
}

// ---- the common block's directory

bool usableDirectory(const fs::path& directory) {
    // Creating a directory inside another needs both write and search permission, hence W_OK and
    // X_OK together. The type is checked first because access alone would also accept an
    // executable file.
    struct stat info {};
    return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(directory.c_str(), W_OK | X_OK) == 0;
}

// Where zp0copyr puts the run's private directory: TMPDIR, else the runtime
// directory, /dev/shm, the system's temporary directory.
void checkCommonBlockDirectory(const DoctorSetup& setup, Findings& findings) {
    // A variable set to nothing is treated as unset, so TMPDIR= falls through to the next choice
    // instead of naming an empty path.
    const auto value = [&](const char* name) -> std::optional<std::string> {
        std::optional<std::string> found = setup.environment(name);
        if (found && found->empty()) return std::nullopt;
        return found;
    };
    // An explicit block file decides alone, and the places below are then not looked at. Its
    // directory is a fault when group or others may write to it, and also when another user owns
    // it, even with mode 0755, since the owner can replace what is inside.
    if (const std::optional<std::string> block = value(kCommonBlockVariable)) {
        // A bare file name has no parent path and means the current directory.
        const fs::path directory = fs::path(*block).parent_path().empty() ? fs::path(".") : fs::path(*block).parent_path();
        struct stat info {};
        if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            findings.fault(directory, std::string(kCommonBlockVariable) +
                                          " names a file in a directory that is not there; unset it (zp0copyr then "
                                          "makes a private one) or make the directory");
        else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (info.st_uid != ::geteuid()))
            findings.fault(directory, std::string(kCommonBlockVariable) +
                                          " names a file in a directory that other users may write to (mode " +
                                          octal(info.st_mode) + ", owner " + userName(info.st_uid) +
                                          "), who could replace the block; unset it or name a directory of your own");
        return;
    }
    if (const std::optional<std::string> chosen = value("TMPDIR")) {
        // A TMPDIR that is set but unusable is a fault even if /dev/shm would do, because the
        // choice does not move on once TMPDIR is given.
        if (!usableDirectory(*chosen)) {
            findings.fault(fs::path(*chosen), "TMPDIR names a directory where zp0copyr cannot make the common "
                                              "block's directory; set TMPDIR to a directory you may write to, or "
                                              "unset it");
            return;
        }
        struct stat info {};
        if (::stat(chosen->c_str(), &info) == 0 && (info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0)
            findings.fault(fs::path(*chosen), "TMPDIR names a directory every user may write to without the sticky "
                                              "bit, where another user could remove the common block's directory; "
                                              "chmod +t it or choose another");
        return;
    }
    // From here any one usable place is enough, tried in order, and the first that works ends the
    // check without a finding.
    std::optional<std::string> runtime = value("XDG_RUNTIME_DIR");
    if (runtime && usableDirectory(*runtime)) return;
    if (usableDirectory("/dev/shm")) return;
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error || !usableDirectory(temporary))
        findings.fault(std::string("the common block"), "no directory to put it in: neither XDG_RUNTIME_DIR, "
                                                        "/dev/shm nor the temporary directory may be written; set "
                                                        "TMPDIR to a directory of yours");
}

// ---- interrupted rewrites and temporary files

struct LeftoverFile {
    // One file left by a rewrite, with the machine and process taken from its name alone; the
    // content is not read.
    fs::path path;
    bool commitNote = false;  // an interrupted rewrite of several files
    std::string host;
    long pid = 0;
};

// The leftovers of whole-file rewrites in a directory, by the names the file
// layer gives them: ".zp-commit-HOST-PID-N" and ".NAME.zp-tmp-HOST-PID-N".
// (One place, so that a listing of the file layer's own can take its place.)
std::vector<LeftoverFile> leftoverFilesIn(const fs::path& directory) {
    // A directory that cannot be opened gives an empty list, not an exception.
    std::vector<LeftoverFile> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        std::string rest;
        LeftoverFile leftover;
        leftover.path = entry.path();
        if (name.rfind(".zp-commit-", 0) == 0) {
            leftover.commitNote = true;
            rest = name.substr(std::strlen(".zp-commit-"));
        } else if (const std::size_t at = name.find(".zp-tmp-"); name[0] == '.' && at != std::string::npos && at > 1) {
            // Takes what follows the marker: ".ZPD050.zp-tmp-till-2-4711-3" leaves
            // "till-2-4711-3". The test on `at` requires a leading dot and at least one character
            // of NAME between it and the marker.
            rest = name.substr(at + std::strlen(".zp-tmp-"));
        } else {
            continue;
        }
        // HOST may hold dashes: the process and the count are the last two parts.
        const std::size_t lastDash = rest.rfind('-');
        // Cutting from the right, "till-2-4711-3" has its last dash at 11 and the one before at 6,
        // which gives process 4711 and host "till-2". Names without both dashes, or with nothing
        // before them for a host, are not leftovers and are passed over.
        if (lastDash == std::string::npos || lastDash == 0) continue;
        const std::size_t pidDash = rest.rfind('-', lastDash - 1);
        if (pidDash == std::string::npos || pidDash == 0) continue;
        const std::string pid = rest.substr(pidDash + 1, lastDash - pidDash - 1);
        // At most nine digits, so the value fits a 32-bit pid_t and std::stol cannot throw.
        // Anything but digits means the name is not of this form.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
        leftover.host = rest.substr(0, pidDash);
        leftover.pid = std::stol(pid);
        found.push_back(std::move(leftover));
    }
    // Directory iteration has no fixed order; sorting makes two runs print the same list.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return found;
}

// Sorts each leftover into one of three cases: its process still runs here, it has ended here, or
// it belongs to another machine, where this one cannot tell.
void checkLeftovers(const std::vector<fs::path>& directories, Findings& findings) {
    const std::string host = thisHost();
    for (const fs::path& directory : directories) {
        for (const LeftoverFile& leftover : leftoverFilesIn(directory)) {
            struct stat info {};
            // lstat describes the entry itself, so for a link the owner shown is the link's and
            // not its target's. A file that vanished since the listing is shown with an unknown
            // owner.
            const std::string owner =
                ::lstat(leftover.path.c_str(), &info) == 0 ? userName(info.st_uid) : std::string("unknown");
            const std::string whose =
                "of process " + std::to_string(leftover.pid) + " on " + leftover.host + " (user " + owner + ")";
            const std::string what = leftover.commitNote ? "an interrupted rewrite of several files " + whose
                                                         : "a temporary file of a rewrite " + whose;
            if (leftover.host == host) {
                // Signal 0 sends nothing and only asks whether the process exists. EPERM also
                // means it does, under another user; errno is read only after kill has failed.
                const bool running = ::kill(static_cast<pid_t>(leftover.pid), 0) == 0 || errno == EPERM;
                if (running) {
                    // A note and not a fault, so running the check during a save does not change
                    // the exit status.
                    findings.note(leftover.path, what + ", a save still in progress; nothing to do");
                } else if (leftover.commitNote) {
                    findings.fault(leftover.path, what + ", which is no longer running; the next program that opens "
                                                         "a file of this directory finishes it (start the suite)");
                } else {
                    findings.fault(leftover.path, what + ", which is no longer running; the next program that opens "
                                                         "a file of this directory removes it, or remove it");
                }
            } else {
                // A process number means nothing on a different host, so kill is not asked and the
                // advice stays conditional.
                findings.fault(leftover.path, what + ", another machine; if that process has ended, the next program "
                                                     "on " + leftover.host + " that opens a file here " +
                                                     (leftover.commitNote ? "finishes it" : "removes it"));
            }
        }
    }
}

// ---- the data files

// The highest record number any layout of the file describes; none when
// every record has the layout.
std::optional<long> largestRecord(const KnownFile& known) {
    // A record number far past any fixed layout: if the rule accepts it, the file is taken to
    // repeat one layout without end and has no upper limit.
    constexpr long kFar = 1000000;
    if (known.rule(kFar)) return std::nullopt;
    long largest = 0;
    // Keeps the last match instead of stopping at the first miss, so gaps are allowed: a rule true
    // for 1 and 3 to 12 gives 12. A limited layout must end by record 1000 for the result to hold.
    for (long r = 1; r <= 1000; ++r)
        if (known.rule(r)) largest = r;
    return largest;
}

void checkDataFiles(const std::vector<fs::path>& directories, Findings& findings) {
    for (const fs::path& directory : directories) {
        std::error_code error;
        std::vector<fs::path> names;
        // The entries are gathered before any is examined, so they can be sorted and the findings
        // come out in a steady order.
        for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) names.push_back(entry.path());
        std::sort(names.begin(), names.end());
        for (const fs::path& path : names) {
            const std::string name = path.filename().string();
            const bool storeControl = isStoreControlFile(name);
            const bool pollingParameters = isNamed(name, polling::parameterFile);
            std::optional<KnownFile> known = knownFile(name);
            if (pollingParameters) {
                // It carries no mark of its file type: the largest of the types.
                known = pollingFile(1);
                for (int type = 2; type <= 4; ++type)
                    if (const auto other = pollingFile(type); largestRecord(*other) > largestRecord(*known)) known = other;
            }
            // Files the suite does not know are passed over silently. After this line, a file that
            // is not a store control file has a value in `known`, which the code below relies on.
            if (!known && !storeControl) continue;
            struct stat info {};
            // lstat, not stat, so that a link is seen as a link; stat would report the file behind
            // it and the next test could not fire.
            if (::lstat(path.c_str(), &info) != 0) continue;
            if (S_ISLNK(info.st_mode)) {
                findings.fault(path, "a symbolic link in place of a data file: the suite never writes through it; "
                                     "put the file itself here");
                continue;
            }
            if (!S_ISREG(info.st_mode)) {
                findings.fault(path, "not a regular file, so the suite cannot use it; remove it or put the data file "
                                     "here");
                continue;
            }
            const long length = static_cast<long>(info.st_size);
            // Store control files take their length from their own layout because `known` may be
            // empty for them.
            const long recordLength = storeControl ? storeDirectoryEntry::recordLength : known->recordLength;
            // For example, 1000 bytes with records of 256 are three whole records and 232 bytes
            // over, which is a fault. An empty file divides evenly and passes.
            if (length % recordLength != 0)
                findings.fault(path, std::to_string(length) + " bytes, not a whole number of records of " +
                                         std::to_string(recordLength) + " (cut short by a full disk or a broken "
                                         "copy?): the programs see only the whole records; check it with `zpctl "
                                         "dump` and restore it from a backup");
            // Only the length rule applies to a store control file; the limit below needs the rule
            // of a known file.
            if (storeControl) continue;
            // With 12 records of 128 bytes the limit is 1536 bytes: a file of that size passes,
            // and one of 1664 bytes holds 13 records and is reported. Files without an upper limit
            // skip the test.
            if (const std::optional<long> largest = largestRecord(*known);
                largest && length > *largest * recordLength)
                findings.fault(path, std::to_string(length / recordLength) + " records, more than the " +
                                         std::to_string(*largest) + " its layout has: the programs leave the rest "
                                         "alone; check where it came from");
        }
    }
}

// ---- the drive paths of ZPD000

void checkDrivePaths(const Places& places, Findings& findings) {
    // Without an installation the record buffer is empty, and there are no fields to read.
    if (!places.isInstallation) return;
    const ConstRecordView view(places.drives);
    // A null fallback marks a path that may be left blank; the other two have a default that is
    // checked in place of a blank field.
    const struct {
        const Field& field;
        const char* what;
        const char* fallback;
    } paths[] = {
        {driveSpecRecord::dataPath, "data path", outside::kDefaultDataPath},
        {driveSpecRecord::accountingPath, "accounting path", nullptr},
        {driveSpecRecord::programPath, "program path", outside::kDefaultProgramPath},
        {driveSpecRecord::spreadsheetPath, "spreadsheet path", nullptr},
    };
    const fs::path drives = places.installation / std::string(driveSpecRecord::file.name);
    for (const auto& path : paths) {
        const std::string stored = trimRight(view.text(path.field));
        if (stored.empty() && path.fallback == nullptr) continue;
        // The try is inside the loop, so one path that cannot be resolved does not keep the others
        // from being checked.
        try {
            // Resolved with the same function and defaults as in placesOf, so the directory tested
            // is the one the other checks use.
            const fs::path directory = prefixDirectory(places.installation, stored, path.fallback ? path.fallback : "");
            if (!fs::is_directory(directory))
                findings.fault(drives, std::string("the ") + path.what + " \"" + stored + "\" names no directory (" +
                                           directory.string() + "); make it, or correct it on the disk drive "
                                           "specifications screen of System Options");
        } catch (const std::exception& error) {
            findings.fault(drives, std::string("the ") + path.what + " \"" + stored + "\" cannot be followed: " +
                                       error.what() + "; set the ZP_DRIVE_ variable of its drive letter");
        }
    }
}

// ---- the printer

bool writableFileOrDirectory(const fs::path& file) {
    struct stat info {};
    // An existing file must be a regular one this user may write to; its directory does not matter
    // then. Only when there is no file does the directory have to allow making it.
    if (::stat(file.c_str(), &info) == 0) return S_ISREG(info.st_mode) && ::access(file.c_str(), W_OK) == 0;
    const fs::path directory = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    return usableDirectory(directory);
}

// Takes the queue by value, because an empty one is replaced by the default that CUPS names. The
// questions then go from general to particular, and the first failure ends the check: is there a
// queue, is its name valid, does it accept jobs, does it print.
void checkQueue(const DoctorSetup& setup, std::string queue, Findings& findings) {
    const std::string subject = "the printer";
    if (queue.empty()) {
        const CommandAnswer answer = setup.run({"lpstat", "-d"});
        if (!answer.ran) {
            findings.fault(subject, "reports go to the default CUPS queue, but lpstat and lp are not installed; "
                                    "install cups-client, or set ZP_PRINTER to file:PATH or a device");
            return;
        }
        // Matches lpstat's English wording, which is why runWithTimeLimit sets LC_ALL to C for the
        // command.
        const std::string mark = "system default destination: ";
        const std::size_t at = answer.output.find(mark);
        if (answer.status != 0 || at == std::string::npos) {
            findings.fault(subject, "ZP_PRINTER is not set and CUPS has no default queue (" +
                                        oneLine(answer.output) + "); set ZP_PRINTER to a queue `lpstat -a` lists, "
                                        "or make one the default with lpoptions -d");
            return;
        }
        // From "system default destination: laser1" and a newline this keeps "laser1"; the name
        // ends at the first line break.
        queue = answer.output.substr(at + mark.size());
        queue = queue.substr(0, queue.find_first_of("\r\n"));
    }
    // Must come before the name is passed to lpstat, which would read a leading dash as an option.
    // Blanks and the listed signs cannot be part of a queue name.
    if (queue.empty() || queue[0] == '-' || queue.find_first_of(" \t/#\\'\"") != std::string::npos) {
        findings.fault(subject, "ZP_PRINTER \"" + queue + "\" is no CUPS queue name; set it to a queue `lpstat -a` "
                                "lists");
        return;
    }
    const CommandAnswer accepting = setup.run({"lpstat", "-a", queue});
    if (!accepting.ran) {
        findings.fault(subject, "reports go to the CUPS queue " + queue +
                                    ", but lpstat and lp are not installed; install cups-client");
        return;
    }
    // The name and the phrase are searched together, so "laser not accepting requests" does not
    // match. The exit status alone would not show a queue that exists but refuses jobs.
    if (accepting.status != 0 || accepting.output.find(queue + " accepting requests") == std::string::npos) {
        findings.fault(subject, "the CUPS queue " + queue + " does not accept jobs (" + oneLine(accepting.output) +
                                    "); cupsaccept " + queue + ", or set ZP_PRINTER to a queue that does");
        return;
    }
    // Accepting and printing are separate states in CUPS: a disabled queue still takes jobs and
    // holds them. If this last question cannot be asked, nothing is reported.
    const CommandAnswer state = setup.run({"lpstat", "-p", queue});
    if (state.ran && state.output.find("disabled") != std::string::npos)
        findings.fault(subject, "the CUPS queue " + queue + " accepts jobs but does not print them (disabled); "
                                "cupsenable " + queue);
}

void checkPrinter(const DoctorSetup& setup, Findings& findings) {
    // Unset and empty are the same here: both reach checkQueue as "" and mean the default queue.
    const std::string setting = setup.environment(kPrinterVariable).value_or("");
    const std::string subject = "the printer";
    // The forms are tried in order: a file or PDF path, then a device, then a queue name. Each of
    // the first two returns, so lpstat is run only for a queue.
    for (const char* kind : {"file:", "pdf:"}) {
        if (setting.rfind(kind, 0) != 0) continue;
        // For "file:/srv/out.txt" this leaves "/srv/out.txt".
        std::string file = setting.substr(std::strlen(kind));
        if (file.empty()) {
            findings.fault(subject, "ZP_PRINTER=" + setting + " names no file; give its path");
        } else if (!writableFileOrDirectory(file)) {
            findings.fault(subject, "ZP_PRINTER names the file " + file + ", which cannot be written; make its "
                                    "directory or name another file");
        }
        return;
    }
    // A leading slash means a device path; queue names cannot contain one.
    if (!setting.empty() && setting[0] == '/') {
        struct stat info {};
        if (::stat(setting.c_str(), &info) != 0)
            findings.fault(subject, "ZP_PRINTER names the device " + setting + ", which is not there; connect the "
                                    "printer or correct the setting");
        else if (::access(setting.c_str(), W_OK) != 0)
            findings.fault(subject, "ZP_PRINTER names the device " + setting + ", which this user may not write "
                                    "to; add the user to the device's group (lp)");
        return;
    }
    checkQueue(setup, setting, findings);
}

// ---- the journal

void checkJournal(const Places& places, Findings& findings) {
    const fs::path journal = places.data / kJournal;
    struct stat info {};
    // No journal is no fault. lstat is used so that a link in its place fails the next test
    // instead of passing for the file it leads to.
    if (::lstat(journal.c_str(), &info) != 0) return;
    if (!S_ISREG(info.st_mode)) {
        findings.fault(journal, "the change journal is not a regular file; put the journal itself here");
        return;
    }
    // The group may be let write it, where the operators of a shared
    // installation share a group; no one else may read or change it.
    if ((info.st_mode & 07777 & ~(kJournalMode | S_IWGRP)) != 0)
        findings.fault(journal, "the change journal has mode " + octal(info.st_mode) + " (" +
                                    octal(kJournalMode) + " expected, or 0660 for the group of the operators), so "
                                    "more users may read or change who changed what; chmod " +
                                    octal(kJournalMode).substr(1) + " it");
}

// ---- the command

CommandAnswer runWithTimeLimit(const std::vector<std::string>& command) {
    // Both ends close on exec, so the command keeps just the copies that dup2 puts on its standard
    // output and error, which do not inherit the flag.
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        // An answer with `ran` false, the same as for a program that is not installed.
        return {};
    }
    // The child ends in exec or in _exit. It must not return from here or leave through exit,
    // which would flush the parent's buffered output a second time.
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        // Standard input is empty, so a command that asks something gets end of file instead of
        // waiting on the operator's terminal.
        const int none = ::open("/dev/null", O_RDONLY);
        if (none >= 0) ::dup2(none, STDIN_FILENO);
        // The pointers refer to the strings of `command`, which stay in place in the child until
        // exec replaces it; exec wants the list to end in a null.
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::setenv("LC_ALL", "C", 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    CommandAnswer answer;
    // Assumed until the exit status says otherwise at the end.
    answer.ran = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(child, SIGKILL);
            answer.output += "(no answer within 10 seconds)";
            break;
        }
        pollfd wait{pipeEnds[0], POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Zero is end of output, which comes once every copy of the write end is closed; that is
        // why the parent closed its own before the loop.
        if (got <= 0) break;
        // Past the limit, output is still read but thrown away, since a command facing a full pipe
        // would block. The last piece is added whole, so the text can reach 65535 + 4096 bytes.
        if (answer.output.size() < 65536) answer.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    // Collects the child so that it does not remain as a zombie, trying again when a signal
    // interrupts the wait.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell's convention: a command ended by signal 9 gives 137, which callers see as
    // a failure because it is not 0.
    answer.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // 127 is what the child returns when exec fails. A command that itself exits with 127 is
    // therefore also taken as not there.
    if (answer.status == 127) answer.ran = false;
    return answer;
}

// Goes to the error stream after a wrong argument and to standard output as the first line of the
// help.
void usage(std::ostream& err) { err << "usage: zpctl doctor [-C DIR] [--mountinfo FILE]\n"; }

void help(std::ostream& out) {
    usage(out);
    out << "\n"
           "Checks the installation in DIR (default: the current directory) and prints\n"
           "one line a finding, with what to do: the file system of the data directory\n"
           "and whether its locks reach every station (SMB with nobrl or without POSIX\n"
           "extensions, NFS with nolock or local_lock, FUSE mounts such as sshfs,\n"
           "cache=loose), directories and programs other users may write to, the\n"
           "common block's directory, interrupted rewrites and temporary files left\n"
           "behind and whose they are, data files that are not a whole number of\n"
           "records or longer than their layout, drive paths of ZPD000 that name no\n"
           "directory, the printer of ZP_PRINTER and whether its queue accepts jobs,\n"
           "and the mode of the change journal. The checks of the environment are\n"
           "those of the user who runs it: run it as an operator would.\n"
           "\n"
           "Exit status 0 when all is well, 1 when something needs doing.\n"
           "\n"
           "  -C DIR            the installation (default: the current directory)\n"
           "  --mountinfo FILE  read the mounts from FILE instead of\n"
           "                    /proc/self/mountinfo (same form)\n";
}

}  // namespace

// Runs the checks one after another on a shared Findings. The order is part of the result:
// placesOf must come first because the others use its paths, and checkPrograms comes after the
// directory checks because it leaves out what they have told.
std::vector<DoctorFinding> examineInstallation(const DoctorSetup& setup) {
    // named() and the comparisons with places.data work on the text of the path, so a relative or
    // unnormalised one would not match.
    const fs::path installation = fs::absolute(setup.installation).lexically_normal();
    Findings findings(installation);
    const Places places = placesOf(installation, findings);
    checkMounts(setup, places, findings);
    // Shared by both calls of checkDirectory, so a parent of the installation and the data
    // directory is reported once.
    std::set<fs::path> writable;
    checkDirectory(installation, "installation directory", writable, findings);
    if (places.isInstallation) {
        // When the data lies in the installation directory itself, the first call has covered it.
        if (places.data != installation) checkDirectory(places.data, "data directory", writable, findings);
        checkPrograms(places, findings);
    }
    // Depends on the environment alone, so it runs even where there is no installation.
    checkCommonBlockDirectory(setup, findings);
    std::vector<fs::path> directories{installation};
    if (places.data != installation) directories.push_back(places.data);
    // Programs are replaced by rewrites too, so their directory is searched for leftovers; it is
    // kept out of `directories` because no data files are looked for there.
    std::vector<fs::path> withPrograms = directories;
    if (fs::is_directory(installation / kOwnProgramsDirectory)) withPrograms.push_back(installation / kOwnProgramsDirectory);
    checkLeftovers(withPrograms, findings);
    checkDataFiles(directories, findings);
    checkDrivePaths(places, findings);
    if (places.isInstallation) {
        checkPrinter(setup, findings);
        checkJournal(places, findings);
    }
    return findings.take();
}

// The mount table keeps its default; doctorCommand replaces it when --mountinfo is given. A caller
// may set other functions in the result to answer for the environment and the commands.
DoctorSetup doctorSetupOfThisProcess(const fs::path& installation) {
    DoctorSetup setup;
    setup.installation = installation;
    setup.environment = [](const std::string& name) { return environmentVariable(name); };
    setup.run = runWithTimeLimit;
    return setup;
}

// Returns 2 for wrong arguments, apart from the 0 and 1 that tell the state of the installation.
// Nothing is examined before all arguments have been accepted.
int doctorCommand(const Args& args, std::ostream& out, std::ostream& err) {
    if (asksForHelp(args)) {
        help(out);
        return 0;
    }
    fs::path installation = ".";
    std::optional<fs::path> mountTable;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The value must follow, so a -C at the end of the line falls through to the last branch
        // and is refused as an unknown option. Given twice, the last one counts.
        if (args[i] == "-C" && i + 1 < args.size()) {
            installation = args[++i];
        } else if (args[i] == "--mountinfo" && i + 1 < args.size()) {
            mountTable = args[++i];
        } else {
            err << "zpctl doctor: " << (args[i].rfind('-', 0) == 0 ? "unknown option " : "unexpected ") << args[i]
                << "\n";
            usage(err);
            return 2;
        }
    }
    DoctorSetup setup = doctorSetupOfThisProcess(installation);
    if (mountTable) setup.mountTable = *mountTable;
    const std::vector<DoctorFinding> findings = examineInstallation(setup);
    int faults = 0;
    for (const DoctorFinding& finding : findings) {
        // Control characters are replaced only here, at printing; the findings themselves hold
        // file names and command output as they were.
        out << shown(finding.subject) << ": " << shown(finding.text) << "\n";
        faults += finding.fault ? 1 : 0;
    }
    const std::string where = fs::absolute(installation).lexically_normal().string();
    // Judged by faults and not by the length of the list, so a run that printed only notes still
    // ends with "all is well" and status 0.
    if (faults == 0)
        out << "zpctl doctor: all is well in " << where << "\n";
    else
        out << "zpctl doctor: " << faults << (faults == 1 ? " thing" : " things") << " to do in " << where << "\n";
    return faults == 0 ? 0 : 1;
}

}  // namespace zp::tools
