#include "platform/files.h"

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
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

#include "platform/errors.h"
#include "platform/environment.h"

namespace zp {

namespace fs = std::filesystem;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

namespace {

// What went wrong, with the operating system's own words and the file named.
[[noreturn]] void throwOsError(int osError, const std::string& what, const fs::path& path) {
    throw RuntimeError(errorNumberOf(osError), what + " " + path.string() + ": " + std::strerror(osError));
}


// The entry of `directory` spelled like `name` apart from case: the exact
// spelling when it exists, otherwise the first match in name order (so the
// choice does not depend on the order the directory lists its entries).
std::optional<std::string> matchingEntry(const fs::path& directory, const std::string& name) {
    struct stat info {};
    if (::lstat((directory / name).c_str(), &info) == 0) return name;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        if (equalIgnoringCase(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
    }
    ::closedir(dir);
    return best;
}

bool isSeparator(char ch) { return ch == '\\' || ch == '/'; }

bool isDriveLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// Closes a descriptor on every way out of a scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, so that an error of the close itself is seen.
    int close() {
        int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

DiskStepHook& diskStepHook() {
    static DiskStepHook hook;
    return hook;
}

// The errno a test's hook makes this step fail with; 0 to go on.
int injectedFailure(DiskStep step, const fs::path& path) {
    const DiskStepHook& hook = diskStepHook();
    return hook ? hook(step, path) : 0;
}

fs::path directoryOf(const fs::path& path) {
    fs::path directory = path.parent_path();
    return directory.empty() ? fs::path(".") : directory;
}

// Reads a whole file through the descriptor, retrying interrupted calls;
// more than `limit` bytes is a RuntimeError 57.
Bytes readAll(int fd, const fs::path& path, std::size_t limit = std::numeric_limits<std::size_t>::max()) {
    Bytes bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throwOsError(errno, "cannot read", path);
        }
        if (got == 0) return bytes;
        if (static_cast<std::size_t>(got) > limit - bytes.size()) throwOsError(EFBIG, "cannot read", path);
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

void writeAll(int fd, std::span<const std::uint8_t> bytes, const fs::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (int failure = injectedFailure(DiskStep::write, path)) throwOsError(failure, "cannot write", path);
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            throwOsError(errno, "cannot write", path);
        }
        if (put == 0) throwOsError(ENOSPC, "cannot write", path);
        done += static_cast<std::size_t>(put);
    }
}

void syncOrThrow(int fd, const fs::path& path) {
    int failure = injectedFailure(DiskStep::sync, path);
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (failure != 0) throwOsError(failure, "cannot write to the disk", path);
}

// Pushes the directory's entries (a rename, a new file) to the disk. Some
// file systems cannot sync a directory; that is not a failure of the write.
void syncDirectory(const fs::path& directory) {
    int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    int failure = injectedFailure(DiskStep::sync, directory);
    if (failure == 0 && ::fsync(dirFd) != 0) failure = errno;
    ::close(dirFd);
    if (failure != 0 && failure != EINVAL && failure != EROFS && failure != ENOTSUP)
        throwOsError(failure, "cannot write to the disk", directory);
}

[[noreturn]] void throwNotRegular(const fs::path& path, mode_t mode, const char* what) {
    if (S_ISDIR(mode)) throwOsError(EISDIR, what, path);
    if (S_ISLNK(mode))
        throw RuntimeError(errnum::pathFileAccess, std::string(what) + " " + path.string() +
                                                       ": it is a symbolic link, and no file is written through one");
    throw RuntimeError(errnum::pathFileAccess, std::string(what) + " " + path.string() +
                                                   ": it is not a regular file (a FIFO, a device or a socket)");
}

int openOrThrow(const fs::path& path, int flags, mode_t mode, const char* what) {
    for (;;) {
        int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno == EINTR) continue;
        // O_NOFOLLOW met a link; O_NONBLOCK met a FIFO that nobody reads.
        if ((errno == ELOOP && (flags & O_NOFOLLOW) != 0) || errno == ENXIO) {
            struct stat info {};
            if (::lstat(path.c_str(), &info) == 0) throwNotRegular(path, info.st_mode, what);
        }
        throwOsError(errno, what, path);
    }
}

// Opens a data file: only a regular file, never waiting on a FIFO or a
// device (it is looked at before it is opened, and again once it is open).
// With O_NOFOLLOW a link in the file's place is refused.
int openDataFile(const fs::path& path, int flags, mode_t mode, const char* what) {
    struct stat before {};
    const bool follow = (flags & O_NOFOLLOW) == 0;
    if ((follow ? ::stat(path.c_str(), &before) : ::lstat(path.c_str(), &before)) == 0 && !S_ISREG(before.st_mode))
        throwNotRegular(path, before.st_mode, what);
    int fd = openOrThrow(path, flags | O_NONBLOCK, mode, what);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        const mode_t found = info.st_mode;
        ::close(fd);
        if (found == 0) throwOsError(error, what, path);
        throwNotRegular(path, found, what);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

// ---- Temporary files and commit notes of whole-file rewrites
//
// A rewrite's new file is ".NAME.zp-tmp-HOST-PID-N" beside NAME; a commit
// note of several files is ".zp-commit-HOST-PID-N". HOST and PID say whose
// they are, so that only those of this machine's processes that are gone
// are finished or removed (a data directory may be shared by several
// machines, whose process numbers mean nothing here).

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

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// ---------------------------------------------------------------------------
// PathResolver

PathResolver::PathResolver() : environment_(environmentVariable) {}

PathResolver::PathResolver(Environment environment) : environment_(std::move(environment)) {}

fs::path PathResolver::resolve(std::string_view dosName) const {
    if (dosName.empty()) throw RuntimeError(errnum::badFileName, "empty file name");
    if (dosName.find('\0') != std::string_view::npos)
        throw RuntimeError(errnum::badFileName, "file name holds a zero byte");

    fs::path resolved;
    std::string_view rest = dosName;
    if (rest.size() >= 2 && rest[1] == ':' && isDriveLetter(rest[0])) {
        char letter = static_cast<char>(rest[0] >= 'a' ? rest[0] - 'a' + 'A' : rest[0]);
        std::string variable = std::string("ZP_DRIVE_") + letter;
        std::optional<std::string> directory = environment_ ? environment_(variable) : std::nullopt;
        if (!directory || directory->empty())
            throw RuntimeError(errnum::pathNotFound, "drive " + std::string(1, letter) + ": of \"" +
                                                         std::string(dosName) + "\" is not mapped (set " +
                                                         variable + " to its directory)");
        resolved = *directory;
        rest.remove_prefix(2);
    } else if (isSeparator(rest.front())) {
        resolved = "/";
    }

    // Past the first missing component nothing more can match, so the rest
    // keeps the spelling given.
    bool matching = true;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        std::string component(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (component.empty()) continue;
        if (matching && component != "." && component != "..") {
            std::optional<std::string> found = matchingEntry(resolved, component);
            if (found) {
                component = *found;
            } else {
                matching = false;
            }
        }
        resolved /= component;
    }
    if (resolved.empty()) resolved = ".";
    return resolved;
}

// ---------------------------------------------------------------------------
// RecordFile

RecordFile::RecordFile(const fs::path& path, int recordLength, OpenMode mode)
    : path_(path), recordLength_(recordLength) {
    if (recordLength <= 0) throw std::invalid_argument("record length must be positive: " + path.string());
    finishInterruptedRewrites(directoryOf(path));
    if (mode == OpenMode::readOnly) {
        fd_ = openDataFile(path, O_RDONLY, 0, "cannot open");
        return;
    }
    const bool ownerOnly = mode == OpenMode::readWriteOwnerOnly;
    fd_ = openDataFile(path, O_RDWR | O_CREAT | O_NOFOLLOW, ownerOnly ? 0600 : 0666, "cannot open");
    struct stat info {};
    // A secret kept by an older version, or copied in, may be open to others.
    if (ownerOnly && ::fstat(fd_, &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(fd_, 0600);
}

RecordFile::~RecordFile() {
    if (fd_ >= 0) ::close(fd_);
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : path_(std::move(other.path_)), recordLength_(other.recordLength_), fd_(other.fd_) {
    other.fd_ = -1;
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        recordLength_ = other.recordLength_;
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

namespace {

void requireOpen(int fd, const fs::path& path) {
    if (fd < 0) throw RuntimeError(errnum::badFileName, "file is not open: " + path.string());
}

off_t recordOffset(long recordNumber, int recordLength, const fs::path& path) {
    if (recordNumber < 1 ||
        recordNumber - 1 > (std::numeric_limits<off_t>::max() - recordLength) / recordLength)
        throw RuntimeError(errnum::badRecordNumber,
                           "bad record number " + std::to_string(recordNumber) + " in " + path.string());
    return static_cast<off_t>(recordNumber - 1) * recordLength;
}

}  // namespace

std::uint64_t RecordFile::lengthBytes() const {
    requireOpen(fd_, path_);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) throwOsError(errno, "cannot find the length of", path_);
    return static_cast<std::uint64_t>(info.st_size);
}

double RecordFile::recordCount() const {
    return static_cast<double>(lengthBytes()) / static_cast<double>(recordLength_);
}

Bytes RecordFile::read(long recordNumber) const {
    requireOpen(fd_, path_);
    off_t offset = recordOffset(recordNumber, recordLength_, path_);
    Bytes record(static_cast<std::size_t>(recordLength_), 0);
    std::size_t done = 0;
    while (done < record.size()) {
        ssize_t got = ::pread(fd_, record.data() + done, record.size() - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throwOsError(errno, "cannot read record " + std::to_string(recordNumber) + " of", path_);
        }
        if (got == 0) break;  // past the end: the rest stays zero
        done += static_cast<std::size_t>(got);
    }
    return record;
}

Bytes RecordFile::readAll() const {
    requireOpen(fd_, path_);
    Bytes bytes(static_cast<std::size_t>(lengthBytes()));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throwOsError(errno, "cannot read", path_);
        }
        if (got == 0) break;  // cut short meanwhile
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

void RecordFile::write(long recordNumber, std::span<const std::uint8_t> record) {
    requireOpen(fd_, path_);
    off_t offset = recordOffset(recordNumber, recordLength_, path_);
    Bytes buffer(static_cast<std::size_t>(recordLength_), 0);
    std::copy_n(record.begin(), std::min(record.size(), buffer.size()), buffer.begin());
    // The record may hold a password: its copy goes with the call.
    struct Cleared {
        Bytes& bytes;
        ~Cleared() { ::explicit_bzero(bytes.data(), bytes.size()); }
    } cleared{buffer};
    const std::string what = "cannot write record " + std::to_string(recordNumber) + " of";
    std::size_t done = 0;
    while (done < buffer.size()) {
        if (int failure = injectedFailure(DiskStep::write, path_)) throwOsError(failure, what, path_);
        ssize_t put = ::pwrite(fd_, buffer.data() + done, buffer.size() - done, offset + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR) continue;
            throwOsError(errno, what, path_);
        }
        if (put == 0) throwOsError(ENOSPC, what, path_);
        done += static_cast<std::size_t>(put);
    }
    syncOrThrow(fd_, path_);
}

void RecordFile::sync() {
    requireOpen(fd_, path_);
    syncOrThrow(fd_, path_);
}

RecordFile::Lock::~Lock() {
    if (fd_ < 0) return;
    struct flock range {};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = start_;
    range.l_len = length_;
    ::fcntl(fd_, F_SETLK, &range);
}

std::optional<RecordFile::Lock> RecordFile::lock(long recordNumber, std::chrono::milliseconds patience) {
    requireOpen(fd_, path_);
    // Record 0 is the whole file: from its start, however long it grows.
    const off_t start = recordNumber == 0 ? 0 : recordOffset(recordNumber, recordLength_, path_);
    const off_t length = recordNumber == 0 ? 0 : recordLength_;
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    // Another program holds a lock only for the moment of a save: a short
    // wait between tries is enough, and costs nothing while it lasts.
    constexpr auto pace = std::chrono::milliseconds(20);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::fcntl(fd_, F_SETLK, &range) == 0) return Lock(fd_, start, length);
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EACCES && error != EAGAIN) throwOsError(error, "cannot lock", path_);
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pace);
    }
}

bool RecordFile::stillAtItsPath() const {
    requireOpen(fd_, path_);
    struct stat opened {}, named {};
    if (::fstat(fd_, &opened) != 0) throwOsError(errno, "cannot look at", path_);
    if (::stat(path_.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void RecordFile::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throwOsError(errno, "cannot close", path_);
}

// ---------------------------------------------------------------------------
// Text files

namespace text_file {

std::vector<std::string> readLines(const fs::path& path) { return linesOf(readRegularFile(path)); }

std::vector<std::string> linesOf(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::uint8_t byte : bytes) {
        if (byte == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(static_cast<char>(byte));
        }
    }
    if (!line.empty()) {
        if (line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

void writeLines(const fs::path& path, const std::vector<std::string>& lines) {
    std::string text = joinLines(lines);
    writeFileAtomically(path, bytesOf(text));
}

void appendLine(const fs::path& path, std::string_view line) {
    std::string text(line);
    text += "\r\n";
    FileDescriptor fd(openDataFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666, "cannot open"));
    writeAll(fd.get(), bytesOf(text), path);
    if (fd.close() != 0 && errno != EINTR) throwOsError(errno, "cannot close", path);
}

}  // namespace text_file

// ---------------------------------------------------------------------------
// Whole files

bool fileExists(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::uint64_t fileLength(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throwOsError(errno, "cannot find the length of", path);
    if (S_ISDIR(info.st_mode)) throwOsError(EISDIR, "cannot find the length of", path);
    return static_cast<std::uint64_t>(info.st_size);
}

void deleteFile(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) throwOsError(errno, "cannot delete", path);
}

namespace {

// Swaps two names in one step. A rename over an existing file makes ext4
// (auto_da_alloc) write the new file's blocks out before it returns, half a
// millisecond of a hand-over that does not wait for the disk otherwise; a
// swap does not, and the old file can then go. False where the file system
// cannot swap, or there is no old file: a rename does.
bool exchangeFiles(const fs::path& from, const fs::path& to) {
#ifdef RENAME_EXCHANGE
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

}  // namespace

Bytes readRegularFile(const fs::path& path) {
    finishInterruptedRewrites(directoryOf(path));
    FileDescriptor fd(openDataFile(path, O_RDONLY, 0, "cannot open"));
    return readAll(fd.get(), path);
}

std::optional<Bytes> readRegularFileIfPresent(const fs::path& path) {
    try {
        return readRegularFile(path);
    } catch (const RuntimeError& error) {
        struct stat info {};
        if (error.number == errnum::fileNotFound && ::lstat(path.c_str(), &info) != 0 && errno == ENOENT)
            return std::nullopt;
        throw;
    }
}

void finishInterruptedRewrites(const fs::path& directory) {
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

namespace {

// Writes the new contents of `target` to a temporary file beside it, synced
// unless told to skip, with the old file's permissions; returns the
// temporary file's path.
fs::path writeTemporary(const fs::path& target, std::span<const std::uint8_t> bytes, DiskSync sync) {
    mode_t mode = 0666;
    struct stat old {};
    const bool replacing = ::lstat(target.c_str(), &old) == 0;
    if (replacing) {
        if (!S_ISREG(old.st_mode)) throwNotRegular(target, old.st_mode, "cannot write");
        // A file its user may not write is not replaced either, though the
        // directory would allow it.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throwOsError(errno, "cannot write", target);
        mode = old.st_mode & 07777;
    } else if (errno != ENOENT) {
        throwOsError(errno, "cannot write", target);
    }

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = directoryOf(target) / ("." + target.filename().string() + std::string(kTemporaryMark) + writerTag());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) throwOsError(errno, "cannot write", target);
    }
    FileDescriptor file(fd);
    try {
        writeAll(file.get(), bytes, target);
        if (replacing) {
            // The creation mask applies to a new file, not to one that
            // replaces another; the owner and group are kept where allowed.
            if (::fchown(file.get(), old.st_uid, old.st_gid) != 0) {
            }
            if (::fchmod(file.get(), mode) != 0 && errno != EPERM) throwOsError(errno, "cannot write", target);
        }
        if (sync == DiskSync::wait) syncOrThrow(file.get(), target);
        if (file.close() != 0) throwOsError(errno, "cannot write", target);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    return temporary;
}

// The commit note of a rewrite of several files: the header, the names of
// the new files, the end mark; synced with the directory, so that the note is
// whole before any file is renamed.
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

void renameOrThrow(const fs::path& from, const fs::path& to) {
    int failure = injectedFailure(DiskStep::rename, to);
    if (failure == 0 && ::rename(from.c_str(), to.c_str()) != 0) failure = errno;
    if (failure != 0) throwOsError(failure, "cannot replace", to);
}

}  // namespace

void writeFilesAtomically(std::span<const FileImage> files, DiskSync sync) {
    if (files.empty()) return;
    const fs::path directory = directoryOf(files.front().path);
    for (const FileImage& file : files)
        if (directoryOf(file.path) != directory)
            throw std::invalid_argument("files replaced together must share a directory: " + file.path.string());
    // The run's own files (the common block, the screen of a hand-over) lie
    // in the run's private directory, which the suite's start-up tidies: a
    // hand-over does not scan it again.
    if (sync == DiskSync::wait) finishInterruptedRewrites(directory);

    std::vector<fs::path> temporaries;
    fs::path note;
    // The note goes first, so that an interrupted clean-up never leaves a
    // note naming only some of the new files.
    const auto removeNew = [&] {
        if (!note.empty()) ::unlink(note.c_str());
        for (const fs::path& temporary : temporaries) ::unlink(temporary.c_str());
    };
    try {
        for (const FileImage& file : files) temporaries.push_back(writeTemporary(file.path, file.bytes, sync));
        if (files.size() > 1) note = writeCommitNote(directory, temporaries);
    } catch (...) {
        removeNew();
        throw;
    }

    // A file that lives only for the run swaps places with the old one,
    // which then goes: no wait for the disk at all (see exchangeFiles).
    if (sync == DiskSync::skip && files.size() == 1 && injectedFailure(DiskStep::rename, files[0].path) == 0 &&
        exchangeFiles(temporaries[0], files[0].path)) {
        ::unlink(temporaries[0].c_str());
        return;
    }
    std::size_t renamed = 0;
    try {
        for (; renamed < files.size(); ++renamed) renameOrThrow(temporaries[renamed], files[renamed].path);
        if (sync == DiskSync::wait) syncDirectory(directory);
    } catch (const RuntimeError& error) {
        if (renamed == 0) {
            removeNew();
            throw;
        }
        if (renamed == files.size()) {
            if (!note.empty()) ::unlink(note.c_str());
            throw;
        }
        // Some files are new and some old. The note and the new files stay:
        // once this process is gone, the next open of the directory finishes
        // the renames.
        std::string state;
        for (std::size_t i = 0; i < files.size(); ++i)
            state += (i == 0 ? "" : ", ") + files[i].path.filename().string() + (i < renamed ? " new" : " old");
        throw RuntimeError(error.number, std::string(error.what()) + " (" + state + ")");
    }
    if (!note.empty()) {
        if (injectedFailure(DiskStep::remove, note) == 0) ::unlink(note.c_str());
    }
}

void writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes, DiskSync sync) {
    const FileImage image{path, bytes};
    writeFilesAtomically(std::span<const FileImage>(&image, 1), sync);
}

void setDiskStepHook(DiskStepHook hook) { diskStepHook() = std::move(hook); }

}  // namespace zp
