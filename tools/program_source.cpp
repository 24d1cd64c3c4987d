#include "tools/program_source.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "platform/files/checked_open.h"
#include "platform/files/commit_notes.h"

namespace zp::tools {

namespace fs = std::filesystem;

const std::vector<std::string>& suitePrograms() {
    // zppdf, the PDF renderer, is looked for beside the program that prints.
    static const std::vector<std::string> programs = {"zp0copyr", "zp0000", "zp0005", "zp0055", "zp0050",
                                                      "zp0150",   "zp0ed",  "zp0sfcn", "zp0pw",  "zppdf"};
    return programs;
}

namespace {

bool isRegularFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::runtime_error failure(const std::string& what, const fs::path& path) {
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// Whether `b` is already the copy of `a` that copyProgram makes.
bool sameBytes(const fs::path& a, const fs::path& b) {
    struct stat infoA {}, infoB {};
    if (::stat(a.c_str(), &infoA) != 0 || ::lstat(b.c_str(), &infoB) != 0 || !S_ISREG(infoB.st_mode)) return false;
    if (infoA.st_size != infoB.st_size || (infoA.st_mode & 0755) != (infoB.st_mode & 07777)) return false;
    FileDescriptor fdA(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
    FileDescriptor fdB(::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fdA.get() < 0 || fdB.get() < 0) return false;
    static constexpr std::size_t kChunk = 1 << 16;
    std::vector<char> bufA(kChunk), bufB(kChunk);
    for (;;) {
        const ssize_t gotA = ::read(fdA.get(), bufA.data(), kChunk);
        if (gotA < 0) return false;
        if (gotA == 0) return true;
        ssize_t gotB = 0;
        while (gotB < gotA) {
            const ssize_t more = ::read(fdB.get(), bufB.data() + gotB, static_cast<std::size_t>(gotA - gotB));
            if (more <= 0) return false;
            gotB += more;
        }
        if (std::memcmp(bufA.data(), bufB.data(), static_cast<std::size_t>(gotA)) != 0) return false;
    }
}

// A copy of `from` at the new name `to`, with its mode (write for its owner
// only), on the disk before it is renamed into place.
void copyProgram(const fs::path& from, const fs::path& to) {
    FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) throw failure("cannot read", from);
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) throw failure("cannot examine", from);
    const mode_t mode = info.st_mode & 0755;
    FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.get() < 0) throw failure("cannot write", to);
    // A clone where the file system shares blocks between files (btrfs, XFS),
    // else the bytes.
    if (::ioctl(out.get(), FICLONE, in.get()) != 0) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
            if (got < 0) throw failure("cannot read", from);
            if (got == 0) break;
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
                if (put < 0) throw failure("cannot write", to);
                done += put;
            }
        }
    }
    // The umask may have taken bits away.
    if (::fchmod(out.get(), mode) != 0 || ::fsync(out.get()) != 0) throw failure("cannot write", to);
}

// Puts a copy of the program `from` at `to` in the installation's own
// program directory, written beside `to` and renamed into place, so that a
// program running from the old one goes on undisturbed. A copy, not a hard
// link: a link would share the file with the build, so that a chown or chmod
// of the installation would change the build's program (and every other
// installation's) too.
void bringIn(const fs::path& from, const fs::path& to, std::ostream& out) {
    if (sameBytes(from, to)) return;
    const fs::path fresh = temporaryPathFor(to);
    try {
        copyProgram(from, fresh);
    } catch (...) {
        ::unlink(fresh.c_str());
        throw;
    }
    if (::rename(fresh.c_str(), to.c_str()) != 0) {
        const std::runtime_error error = failure("cannot put a program at", to);
        ::unlink(fresh.c_str());
        throw error;
    }
    out << "copied " << from.string() << " to " << to.string() << "\n";
}

bool isInside(const fs::path& path, const fs::path& directory) {
    const fs::path relative = path.lexically_relative(directory);
    return !relative.empty() && *relative.begin() != "..";
}

// Makes `link` point at `target`, replacing an older link in one step. A
// file that is not a link is left alone. A target inside the installation is
// named relative to the link, so that the installation may be moved.
void linkProgram(const fs::path& installation, const fs::path& target, const fs::path& link, std::ostream& out,
                 std::ostream& err) {
    const fs::path pointsAt = isInside(target, installation) && isInside(link.parent_path(), installation)
                                  ? target.lexically_relative(link.parent_path())
                                  : target;
    std::error_code error;
    const auto status = fs::symlink_status(link, error);
    if (fs::exists(status) && !fs::is_symlink(status)) {
        err << "zpctl init: " << link.string() << " is not a link; left as it is\n";
        return;
    }
    if (fs::is_symlink(status) && fs::read_symlink(link, error) == pointsAt) return;
    const fs::path fresh = link.parent_path() / ("." + link.filename().string() + ".link-" + std::to_string(::getpid()));
    fs::remove(fresh, error);
    fs::create_symlink(pointsAt, fresh);
    fs::rename(fresh, link);
    out << "linked " << link.string() << " -> " << pointsAt.string() << "\n";
}

}  // namespace

bool isInstalledProgramDirectory(const fs::path& directory) {
    const fs::path normal = fs::absolute(directory).lexically_normal();
    const fs::path program = normal.filename().empty() ? normal.parent_path() : normal;
    if (program.filename() != "zp" || program.parent_path().filename() != "lib") return false;
    return isRegularFile(program / "zp0copyr") && isRegularFile(program.parent_path().parent_path() / "bin" / "zpctl");
}

ProgramSource programSourceBeside(const fs::path& toolDirectory) {
    const fs::path installed = (toolDirectory / ".." / kInstalledProgramDirectory).lexically_normal();
    if (isInstalledProgramDirectory(installed)) return {installed, true};
    return {toolDirectory, false};
}

ProgramSource programSourceIn(const fs::path& directory) {
    return {directory, isInstalledProgramDirectory(directory)};
}

void placePrograms(const fs::path& installation, const fs::path& programDirectory, const fs::path& dataDirectory,
                   const ProgramSource& source, std::ostream& out, std::ostream& err) {
    fs::create_directories(programDirectory);
    fs::create_directories(dataDirectory);
    const fs::path from = fs::absolute(source.directory).lexically_normal();
    const fs::path own = installation / kOwnProgramsDirectory;
    if (!source.installed) fs::create_directory(own);

    for (const std::string& program : suitePrograms()) {
        const fs::path built = from / program;
        if (!isRegularFile(built)) {
            err << "zpctl init: no program " << program << " in " << from.string() << " (not built yet?)\n";
            continue;
        }
        fs::path target = built;
        if (!source.installed) {
            target = own / program;
            bringIn(built, target, out);
        }
        linkProgram(installation, target, programDirectory / program, out, err);
        if (program == "zp0copyr") linkProgram(installation, target, dataDirectory / program, out, err);
        if (source.installed) {
            // What a build directory's zpctl put here is no longer used.
            std::error_code ignored;
            if (fs::remove(own / program, ignored)) out << "removed " << (own / program).string() << "\n";
        }
    }
    std::error_code ignored;
    if (source.installed && fs::is_empty(own, ignored)) fs::remove(own, ignored);
}

}  // namespace zp::tools
