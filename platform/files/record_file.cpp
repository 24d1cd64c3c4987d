/*
 * Treats a file as a row of records of one fixed length, numbered from 1, and reads, writes and
 * locks them by number. recordOffset turns a number into a byte position, and the positioned calls
 * pread and pwrite use it, so no shared file position is involved. A RecordFile owns its
 * descriptor; -1 marks one that is closed or moved from, and requireOpen turns its use into an
 * error. A save that must not mix with another program's takes lock first, and stillAtItsPath
 * tells whether the opened file is still the one its name leads to.
 */
#include "platform/files/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/core/errors.h"
#include "platform/files/commit_notes.h"
#include "platform/files/disk_steps.h"

namespace zp {

namespace fs = std::filesystem;

RecordFile::RecordFile(const fs::path& path, int recordLength, OpenMode mode)
    : path_(path), recordLength_(recordLength) {
    // Checked before anything is opened, since recordOffset and recordCount divide by this length.
    if (recordLength <= 0) throw std::invalid_argument("record length must be positive: " + path.string());
    // Must come before the open: finishing a rewrite renames a new file over the name, and a
    // descriptor opened earlier would stay on the replaced file.
    finishInterruptedRewrites(directoryOf(path));
    if (mode == OpenMode::readOnly) {
        // Without O_CREAT, so reading never creates a missing file.
        fd_ = openDataFile(path, O_RDONLY, 0, "cannot open");
        return;
    }
    const bool ownerOnly = mode == OpenMode::readWriteOwnerOnly;
    // The mode counts only when the file is created, and the process's umask narrows it further.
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
    // Leaves the source without a descriptor, so that its destructor does not close the one handed
    // over.
    other.fd_ = -1;
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    // Without this test, assigning an object to itself would close the descriptor it is to keep.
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
    if (fd < 0) throw RuntimeError(errnum::badFileName, "file is not open: " + path.string(), path);
}

off_t recordOffset(long recordNumber, int recordLength, const fs::path& path) {
    // The bound is tested by division, before the product is formed, so it cannot overflow itself,
    // and it leaves room for the record's last byte as well. With length 128, record 3 starts at
    // offset 256.
    if (recordNumber < 1 ||
        recordNumber - 1 > (std::numeric_limits<off_t>::max() - recordLength) / recordLength)
        throw RuntimeError(errnum::badRecordNumber,
                           "bad record number " + std::to_string(recordNumber) + " in " + path.string(), path);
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
    // An incomplete last record shows as a fraction: 300 bytes in records of 128 give 2.34375.
    return static_cast<double>(lengthBytes()) / static_cast<double>(recordLength_);
}

Bytes RecordFile::read(long recordNumber) const {
    requireOpen(fd_, path_);
    off_t offset = recordOffset(recordNumber, recordLength_, path_);
    // Starts as zeros, so a record that lies partly or wholly past the end comes back at full
    // length without an error.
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

Bytes RecordFile::readAll() const { return readAll(kLargestWholeFile); }

void RecordFile::requireAtMost(std::uint64_t largest) const { refuseLongerThan(lengthBytes(), largest, path_); }

Bytes RecordFile::readAll(std::uint64_t largest) const {
    requireOpen(fd_, path_);
    // The limit is applied before memory is reserved for the contents.
    requireAtMost(largest);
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
    // The length was measured before reading: a file that shrank gives only the bytes read, and
    // bytes appended later are not picked up.
    bytes.resize(done);
    return bytes;
}

void RecordFile::write(long recordNumber, std::span<const std::uint8_t> record) {
    requireOpen(fd_, path_);
    off_t offset = recordOffset(recordNumber, recordLength_, path_);
    Bytes buffer(static_cast<std::size_t>(recordLength_), 0);
    // A longer record is cut to the record length and a shorter one is filled with zeros: 5 bytes
    // for a length of 128 are followed by 123 zeros.
    std::copy_n(record.begin(), std::min(record.size(), buffer.size()), buffer.begin());
    // The record may hold a password: its copy goes with the call.
    struct Cleared {
        Bytes& bytes;
        // Declared after the buffer, so it runs before the memory is released, also when a write
        // throws. explicit_bzero is used because a compiler may drop an ordinary clearing of
        // memory that is not read again.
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
    // A normal return therefore means that the sync succeeded too, not just the write.
    syncOrThrow(fd_, path_);
}

void RecordFile::sync() {
    requireOpen(fd_, path_);
    syncOrThrow(fd_, path_);
}

namespace {

// Open file description locks belong to the open file, not to the process:
// another open and close of the same file by this process keeps them, and a
// second open of it in this process is kept out like another program.
// Where the kernel has none, the classic process locks stand in.
#ifdef F_OFD_SETLK
constexpr int kOfdSetLock = F_OFD_SETLK;
#else
// A negative command makes setLock start with the classic locks at once.
constexpr int kOfdSetLock = -1;
#endif

// fcntl(F_OFD_SETLK), or F_SETLK where the kernel does not know the first.
int setLock(int fd, struct flock& range) {
    // Shared by all files and threads of the process: once the kernel has refused the newer
    // command, later calls go straight to the classic one.
    static std::atomic<bool> withoutOfd{kOfdSetLock < 0};
    if (!withoutOfd) {
        // The kernel requires a zero here for these locks and answers EINVAL otherwise, which
        // would be mistaken below for a missing feature.
        range.l_pid = 0;
        const int result = ::fcntl(fd, kOfdSetLock, &range);
        if (result == 0 || errno != EINVAL) return result;
        withoutOfd = true;
    }
    return ::fcntl(fd, F_SETLK, &range);
}

}  // namespace

// Gives back exactly the range that was taken. The descriptor is borrowed and not closed here, so
// the lock should end before its RecordFile closes the file, after which the number may belong to
// another file.
RecordFile::Lock::~Lock() {
    if (fd_ < 0) return;
    struct flock range {};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = start_;
    range.l_len = length_;
    setLock(fd_, range);
}

// Tries without blocking until the lock is had or the patience runs out; an empty result means
// that someone else still holds it. A write lock needs a descriptor open for writing, so on a file
// opened read-only this throws.
std::optional<RecordFile::Lock> RecordFile::lock(long recordNumber, std::chrono::milliseconds patience) {
    requireOpen(fd_, path_);
    // Record 0 is the whole file: from its start, however long it grows.
    const off_t start = recordNumber == 0 ? 0 : recordOffset(recordNumber, recordLength_, path_);
    // For fcntl a length of 0 means up to the end of the file, wherever that comes to be. Record 3
    // of length 128 locks bytes 256 to 383.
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
        if (setLock(fd_, range) == 0) return Lock(fd_, start, length);
        // Saved at once, before another call can change errno.
        const int error = errno;
        if (error == EINTR) continue;
        // These two mean that the range is held elsewhere; any other error would not pass by
        // waiting.
        if (error != EACCES && error != EAGAIN) throwOsError(error, "cannot lock", path_);
        // Tested after a try, so even zero patience gets one attempt.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pace);
    }
}

// Tells whether the name still leads to the file that is open here. After a rewrite has renamed a
// new file over the name, this descriptor still works but reaches only the old contents.
bool RecordFile::stillAtItsPath() const {
    requireOpen(fd_, path_);
    struct stat opened {}, named {};
    if (::fstat(fd_, &opened) != 0) throwOsError(errno, "cannot look at", path_);
    if (::stat(path_.c_str(), &named) != 0) return false;
    // An inode number is unique only within its device, so both must agree.
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void RecordFile::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    // Cleared before the close, so that a failure thrown below does not lead the destructor to
    // close the same number again. A second call does nothing.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throwOsError(errno, "cannot close", path_);
}

}  // namespace zp
