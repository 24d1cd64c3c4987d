#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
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

// Reads a whole file through the descriptor, retrying interrupted calls.
Bytes readAll(int fd, const fs::path& path) {
    Bytes bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throwOsError(errno, "cannot read", path);
        }
        if (got == 0) return bytes;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

void writeAll(int fd, std::span<const std::uint8_t> bytes, const fs::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            throwOsError(errno, "cannot write", path);
        }
        if (put == 0) throwOsError(ENOSPC, "cannot write", path);
        done += static_cast<std::size_t>(put);
    }
}

int openOrThrow(const fs::path& path, int flags, mode_t mode, const char* what) {
    for (;;) {
        int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EINTR) throwOsError(errno, what, path);
    }
}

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

RecordFile::RecordFile(const fs::path& path, int recordLength) : path_(path), recordLength_(recordLength) {
    if (recordLength <= 0) throw std::invalid_argument("record length must be positive: " + path.string());
    fd_ = openOrThrow(path, O_RDWR | O_CREAT, 0666, "cannot open");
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

void RecordFile::write(long recordNumber, std::span<const std::uint8_t> record) {
    requireOpen(fd_, path_);
    off_t offset = recordOffset(recordNumber, recordLength_, path_);
    Bytes buffer(static_cast<std::size_t>(recordLength_), 0);
    std::copy_n(record.begin(), std::min(record.size(), buffer.size()), buffer.begin());
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t put = ::pwrite(fd_, buffer.data() + done, buffer.size() - done, offset + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR) continue;
            throwOsError(errno, "cannot write record " + std::to_string(recordNumber) + " of", path_);
        }
        if (put == 0) throwOsError(ENOSPC, "cannot write record " + std::to_string(recordNumber) + " of", path_);
        done += static_cast<std::size_t>(put);
    }
}

void RecordFile::sync() {
    requireOpen(fd_, path_);
    if (::fsync(fd_) != 0) throwOsError(errno, "cannot write to the disk", path_);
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

std::vector<std::string> readLines(const fs::path& path) {
    FileDescriptor fd(openOrThrow(path, O_RDONLY, 0, "cannot open"));
    Bytes bytes = readAll(fd.get(), path);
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
    FileDescriptor fd(openOrThrow(path, O_WRONLY | O_APPEND | O_CREAT, 0666, "cannot open"));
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

void writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes, DiskSync sync) {
    // A link is followed, so that the link stays and its target is replaced.
    fs::path target = path;
    std::error_code error;
    if (fs::is_symlink(path, error)) {
        fs::path canonical = fs::weakly_canonical(path, error);
        if (!error) target = canonical;
    }
    fs::path directory = target.parent_path();
    if (directory.empty()) directory = ".";

    // The new file gets the old one's permissions, or those of a new file.
    mode_t mode = 0666;
    bool keepMode = false;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) throwOsError(EISDIR, "cannot write", target);
        mode = old.st_mode & 07777;
        keepMode = true;
    }

    std::random_device seed;
    std::mt19937_64 random(seed() ^ static_cast<std::uint64_t>(::getpid()));
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = directory / ("." + target.filename().string() + ".new-" + std::to_string(random() % 1000000000));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) throwOsError(errno, "cannot write", target);
    }

    FileDescriptor file(fd);
    try {
        writeAll(file.get(), bytes, target);
        // The creation mask applies to a new file, not to one that replaces another.
        if (keepMode && ::fchmod(file.get(), mode) != 0 && errno != EPERM) throwOsError(errno, "cannot write", target);
        if (sync == DiskSync::wait && ::fsync(file.get()) != 0) throwOsError(errno, "cannot write", target);
        if (file.close() != 0) throwOsError(errno, "cannot write", target);
        if (sync == DiskSync::skip && exchangeFiles(temporary, target)) {
            // The old file now has the temporary name.
            ::unlink(temporary.c_str());
            return;
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) throwOsError(errno, "cannot replace", target);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }

    if (sync == DiskSync::skip) return;
    // The rename itself reaches the disk with the directory.
    int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        int result = ::fsync(dirFd);
        int syncError = errno;
        ::close(dirFd);
        // Some file systems cannot sync a directory; that is not a failure of the write.
        if (result != 0 && syncError != EINVAL && syncError != EROFS && syncError != ENOTSUP)
            throwOsError(syncError, "cannot write to the disk", directory);
    }
}

}  // namespace zp
