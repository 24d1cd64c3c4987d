#include "platform/program_start/program_start.h"

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zp {

namespace fs = std::filesystem;

fs::path ownProgramDirectory() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path();
}

namespace {

bool ownedByThisUserOrRoot(const struct stat& info) { return info.st_uid == ::geteuid() || info.st_uid == 0; }

}  // namespace

std::string whyNotTrusted(const fs::path& program) {
    struct stat link {};
    if (::lstat(program.c_str(), &link) != 0) return program.string() + " cannot be examined: " + std::strerror(errno);
    if (S_ISLNK(link.st_mode) && !ownedByThisUserOrRoot(link))
        return program.string() + " is a link of another user";
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0)
        return program.string() + " leads to no file: " + std::strerror(errno);
    const std::string named = S_ISLNK(link.st_mode) ? program.string() + " (a link) leads to what" : program.string();
    if (!S_ISREG(info.st_mode)) return named + " is not a regular file";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return named + " may be changed by other users";
    if (!ownedByThisUserOrRoot(info)) return named + " belongs to another user";
    return {};
}

void forbidCoreDumps() {
    const struct rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

namespace {

bool isExecutableFile(const fs::path& path) {
    struct stat info {};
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
    std::sort(matches.begin(), matches.end());
    for (const std::string& match : matches)
        if (isExecutableFile(directory / match)) return directory / match;
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> findProgram(std::string_view programName, const PathResolver& paths,
                                    const fs::path& ownDirectory) {
    std::size_t cut = programName.find_last_of("\\/");
    if (cut == std::string_view::npos && programName.size() >= 2 && programName[1] == ':') cut = 1;
    std::string name(cut == std::string_view::npos ? programName : programName.substr(cut + 1));
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return std::nullopt;

    if (cut == std::string_view::npos) {
        if (auto found = executableIn(".", name)) return found;
        if (!ownDirectory.empty()) return executableIn(ownDirectory, name);
        return std::nullopt;
    }
    std::string directoryPart(programName.substr(0, cut + 1));
    return executableIn(paths.resolve(directoryPart), name);
}

std::string replaceProcess(const fs::path& program, const std::string& argv0) {
    std::vector<char*> argv{const_cast<char*>(argv0.c_str()), nullptr};
    ::execv(program.c_str(), argv.data());
    return "cannot start " + program.string() + ": " + std::strerror(errno);
}

}  // namespace zp
