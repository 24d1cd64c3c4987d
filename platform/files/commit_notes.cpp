#include "platform/files/commit_notes.h"

#include <dirent.h>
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

namespace {

constexpr std::string_view kTemporaryMark = ".zp-tmp-";
constexpr std::string_view kCommitPrefix = ".zp-commit-";
constexpr std::string_view kCommitHeader = "ZP COMMIT NOTE 1";
constexpr std::string_view kCommitEnd = "END";
constexpr std::size_t kLongestCommitNote = 64 * 1024;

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

// HOST-PID-N, new for every file this process makes.
std::string writerTag() {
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

std::optional<Writer> writerOf(std::string_view tag) {
    const std::size_t lastDash = tag.rfind('-');
    if (lastDash == std::string_view::npos || lastDash == 0 || !allDigits(tag.substr(lastDash + 1), 20))
        return std::nullopt;
    const std::size_t pidDash = tag.rfind('-', lastDash - 1);
    if (pidDash == std::string_view::npos || pidDash == 0) return std::nullopt;
    const std::string_view pid = tag.substr(pidDash + 1, lastDash - pidDash - 1);
    if (!allDigits(pid, 9)) return std::nullopt;
    return Writer{std::string(tag.substr(0, pidDash)), std::strtol(std::string(pid).c_str(), nullptr, 10)};
}

// The writer ran on this machine and is no longer running.
bool isGone(const Writer& writer) {
    return writer.host == hostName() && writer.pid > 0 && ::kill(static_cast<pid_t>(writer.pid), 0) == -1 &&
           errno == ESRCH;
}

struct TemporaryName {
    std::string target;  // the NAME it is to replace
    Writer writer;
};

std::optional<TemporaryName> temporaryNameOf(std::string_view name) {
    if (name.size() < 2 || name.front() != '.' || name.find('/') != std::string_view::npos) return std::nullopt;
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark <= 1) return std::nullopt;
    std::optional<Writer> writer = writerOf(name.substr(mark + kTemporaryMark.size()));
    if (!writer) return std::nullopt;
    return TemporaryName{std::string(name.substr(1, mark - 1)), *writer};
}

// The new files a commit note names, when it is whole: its first line the
// header, its last one the end mark, every line between the name of a
// temporary file of the note's own writer.
std::optional<std::vector<std::string>> commitNoteEntries(const fs::path& note, const Writer& writer) {
    int fd = ::open(note.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    Bytes bytes;
    try {
        bytes = readAll(fd, note, kLongestCommitNote);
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
    if (!line.empty() || lines.size() < 2 || lines.front() != kCommitHeader || lines.back() != kCommitEnd)
        return std::nullopt;
    std::vector<std::string> entries(lines.begin() + 1, lines.end() - 1);
    for (const std::string& entry : entries) {
        std::optional<TemporaryName> temporary = temporaryNameOf(entry);
        if (!temporary || !(temporary->writer == writer)) return std::nullopt;
    }
    return entries;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

fs::path temporaryPathFor(const fs::path& target) {
    return directoryOf(target) / ("." + target.filename().string() + std::string(kTemporaryMark) + writerTag());
}

fs::path writeCommitNote(const fs::path& directory, const std::vector<fs::path>& temporaries) {
    std::string text = std::string(kCommitHeader) + "\n";
    for (const fs::path& temporary : temporaries) text += temporary.filename().string() + "\n";
    text += std::string(kCommitEnd) + "\n";
    const fs::path note = directory / (std::string(kCommitPrefix) + writerTag());
    FileDescriptor file(openOrThrow(note, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644, "cannot write"));
    try {
        writeAll(file.get(), bytesOf(text), note);
        syncOrThrow(file.get(), note);
        if (file.close() != 0) throwOsError(errno, "cannot write", note);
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

TidyingOnce::TidyingOnce(const fs::path& directory) : directory_(spelling(directory)) {
    tidiedByTheirWriter().push_back(directory_);
}

TidyingOnce::~TidyingOnce() {
    std::vector<fs::path>& directories = tidiedByTheirWriter();
    if (const auto it = std::find(directories.begin(), directories.end(), directory_); it != directories.end())
        directories.erase(it);
}

void TidyingOnce::now() const {
    struct Aside {
        std::vector<fs::path> kept;
        Aside() { std::swap(kept, tidiedByTheirWriter()); }
        ~Aside() { std::swap(kept, tidiedByTheirWriter()); }
    } aside;
    finishInterruptedRewrites(directory_);
}

void finishInterruptedRewrites(const fs::path& directory) {
    if (isTidiedByItsWriter(directory)) return;
    std::vector<std::string> notes;
    std::vector<std::string> temporaries;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.substr(0, kCommitPrefix.size()) == kCommitPrefix)
            notes.emplace_back(name);
        else if (temporaryNameOf(name))
            temporaries.emplace_back(name);
    }
    ::closedir(dir);

    // A whole note of a writer that is gone: its renames are finished. A
    // note cut short was never acted on: its old files are all still there.
    bool renamed = false;
    for (const std::string& note : notes) {
        std::optional<Writer> writer = writerOf(std::string_view(note).substr(kCommitPrefix.size()));
        if (!writer || !isGone(*writer)) continue;
        const fs::path notePath = directory / note;
        if (std::optional<std::vector<std::string>> entries = commitNoteEntries(notePath, *writer)) {
            for (const std::string& entry : *entries) {
                struct stat info {};
                const fs::path temporary = directory / entry;
                if (::lstat(temporary.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
                renamed = ::rename(temporary.c_str(), (directory / temporaryNameOf(entry)->target).c_str()) == 0 || renamed;
            }
        }
        if (renamed) {
            try {
                syncDirectory(directory);
            } catch (const RuntimeError&) {
            }
        }
        ::unlink(notePath.c_str());
    }
    for (const std::string& name : temporaries) {
        if (isGone(temporaryNameOf(name)->writer)) ::unlink((directory / name).c_str());
    }
}

}  // namespace zp
