/*
 * Finds program files, checks who else could change them, and replaces this process with another
 * program. findSystemProgram searches the system's own directories and passes its hit to
 * checkTrusted. findProgram instead takes a name with an optional drive or directory, resolves it
 * through PathResolver and matches it without regard to case. Failures come back as values for the
 * caller to test: a reason in words, an empty path or optional, or -1.
 */
#include "platform/program_start/program_start.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zp {

namespace fs = std::filesystem;

// An empty path means the link could not be read; findProgram skips an empty own directory.
fs::path ownProgramDirectory() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path();
}

namespace {

bool ownedByThisUserOrRoot(const struct stat& info) { return info.st_uid == ::geteuid() || info.st_uid == 0; }

}  // namespace

namespace {

// Why a directory of a program's real path lets another user put another
// file in the program's place; empty when it does not.
std::string whyDirectoryNotTrusted(const fs::path& directory) {
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0) return directory.string() + " cannot be examined: " + std::strerror(errno);
    if (!ownedByThisUserOrRoot(info)) return directory.string() + " belongs to another user";
    // The sticky bit makes the difference: in such a directory only the owner of a file, the owner
    // of the directory or root may rename or remove it. So mode 1777, as /tmp has, passes, while
    // 0777 and 0775 are refused.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
        return directory.string() + " may be changed by other users";
    return {};
}

}  // namespace

// Looks at the named link, then the file it leads to, then each directory above that file, and
// stops at the first objection. On success the result carries the resolved path, not the name that
// was passed in.
ProgramTrust checkTrusted(const fs::path& program) {
    const auto refused = [](std::string why) { return ProgramTrust{{}, std::move(why)}; };
    struct stat link {};
    if (::lstat(program.c_str(), &link) != 0) return refused(program.string() + " cannot be examined: " + std::strerror(errno));
    // The link needs its own test, because its owner can point it at another file later; the tests
    // further down see only where it leads now.
    if (S_ISLNK(link.st_mode) && !ownedByThisUserOrRoot(link)) return refused(program.string() + " is a link of another user");
    std::error_code error;
    const fs::path real = fs::canonical(program, error);
    if (error) return refused(program.string() + " leads to no file: " + error.message());
    struct stat info {};
    if (::lstat(real.c_str(), &info) != 0) return refused(program.string() + " leads to no file: " + std::strerror(errno));
    // Worded so that the reasons below read on from it: "/usr/bin/x (a link) leads to what is not
    // a regular file".
    const std::string named = S_ISLNK(link.st_mode) ? program.string() + " (a link) leads to what" : program.string();
    if (!S_ISREG(info.st_mode)) return refused(named + " is not a regular file");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return refused(named + " may be changed by other users");
    if (!ownedByThisUserOrRoot(info)) return refused(named + " belongs to another user");
    // For /usr/bin/lp this examines /usr/bin, /usr and /. The parent of the root is the root
    // itself, so the break after its check is what ends the loop.
    for (fs::path directory = real.parent_path();; directory = directory.parent_path()) {
        if (std::string why = whyDirectoryNotTrusted(directory); !why.empty()) {
            ProgramTrust trust = refused(program.string() + " lies in a directory no longer its own: " + why);
            trust.untrustedDirectory = directory;
            return trust;
        }
        if (directory == directory.root_path() || directory.empty()) break;
    }
    return ProgramTrust{real, {}};
}

std::string whyNotTrusted(const fs::path& program) { return checkTrusted(program).whyNot; }

ProgramTrust findSystemProgram(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return ProgramTrust{{}, "no program is named"};
    // A name with a slash is taken as a path and is not searched for.
    if (name.find('/') != std::string::npos) return checkTrusted(name);
    // The first call only asks for the size, which includes the closing NUL; the resize below cuts
    // that off again.
    std::string path(::confstr(_CS_PATH, nullptr, 0), '\0');
    if (path.empty() || ::confstr(_CS_PATH, path.data(), path.size()) == 0) path = "/bin:/usr/bin";
    path.resize(std::strlen(path.c_str()));
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view directory = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        // An empty or relative entry would depend on the current directory.
        if (directory.empty() || directory.front() != '/') continue;
        const fs::path candidate = fs::path(directory) / name;
        // The first executable hit decides: if checkTrusted refuses it, later directories are not
        // tried.
        if (::access(candidate.c_str(), X_OK) == 0) return checkTrusted(candidate);
    }
    // The last value is set only here, which lets a caller tell a missing program from one that
    // was refused.
    return ProgramTrust{{}, name + " was not found in the system's directories (" + path + ")", true};
}

// The descriptor becomes readable when the process ends, so it can be waited on with poll. The
// result is -1 where the system call is not available or fails.
int processEndDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
#else
    (void)pid;
    return -1;
#endif
}

// Both steps count: Linux does not apply the size limit when cores are piped to a program, and the
// dumpable flag covers that case.
void forbidCoreDumps() {
    const struct rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

namespace {

bool isExecutableFile(const fs::path& path) {
    struct stat info {};
    // A directory can pass the access test too, hence the test for a regular file.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> executableIn(const fs::path& directory, const std::string& name) {
    fs::path exact = directory / name;
    if (isExecutableFile(exact)) return exact;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir)) {
        if (equalIgnoringCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // Directory order is not fixed, so sorting makes the choice repeatable: of PROG and Prog, PROG
    // is tried first.
    std::sort(matches.begin(), matches.end());
    for (const std::string& match : matches)
        if (isExecutableFile(directory / match)) return directory / match;
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> findProgram(std::string_view programName, const PathResolver& paths,
                                    const fs::path& ownDirectory) {
    std::size_t cut = programName.find_last_of("\\/");
    // A drive without a slash: "C:RUN" is cut after the colon into "C:" and "RUN".
    if (cut == std::string_view::npos && programName.size() >= 2 && programName[1] == ':') cut = 1;
    std::string name(cut == std::string_view::npos ? programName : programName.substr(cut + 1));
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return std::nullopt;

    if (cut == std::string_view::npos) {
        // A bare name is looked for in the current directory first, then in the program's own.
        if (auto found = executableIn(".", name)) return found;
        if (!ownDirectory.empty()) return executableIn(ownDirectory, name);
        return std::nullopt;
    }
    std::string directoryPart(programName.substr(0, cut + 1));
    return executableIn(paths.resolve(directoryPart), name);
}

// Returns only when the start failed, with the reason; on success the new program has taken over
// the process.
std::string replaceProcess(const fs::path& program, const std::string& argv0) {
    // execv wants pointers to non-const text but does not change it. The list ends with a null
    // pointer, and the program gets no arguments beyond its name.
    std::vector<char*> argv{const_cast<char*>(argv0.c_str()), nullptr};
    ::execv(program.c_str(), argv.data());
    return "cannot start " + program.string() + ": " + std::strerror(errno);
}

}  // namespace zp
