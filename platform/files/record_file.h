#pragma once
// Random-access files of fixed-length records, and locks on their records.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/files/bytes.h"
#include "platform/files/checked_open.h"

namespace zp {

// A random-access file of fixed-length records, numbered from 1. A record
// read past the end comes back as zero bytes (a partial last record is
// padded with zeros). Opening a file first finishes or removes what rewrites
// of its directory killed on the way left behind (see writeFilesAtomically).
class RecordFile {
public:
    RecordFile(const std::filesystem::path& path, int recordLength, OpenMode mode = OpenMode::readWrite);
    ~RecordFile();
    RecordFile(RecordFile&&) noexcept;
    RecordFile& operator=(RecordFile&&) noexcept;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    int recordLength() const { return recordLength_; }
    const std::filesystem::path& path() const { return path_; }
    std::uint64_t lengthBytes() const;
    // Length divided by record length, the fraction kept.
    double recordCount() const;

    Bytes read(long recordNumber) const;
    // Writes exactly recordLength bytes: a shorter buffer is padded with zero
    // bytes, a longer one cut. Returns once the record is on the disk.
    void write(long recordNumber, std::span<const std::uint8_t> record);
    // Every byte of the file, read through this object's descriptor. A file
    // longer than `largest` (kLargestWholeFile unless given) is not read:
    // RuntimeError 57.
    Bytes readAll() const;
    Bytes readAll(std::uint64_t largest) const;
    // Refuses (57) a file longer than `largest`, before anything is read.
    void requireAtMost(std::uint64_t largest) const;
    // Pushes the file's data to the disk.
    void sync();

    // An exclusive fcntl lock on the bytes of one record, or with record 0 on
    // the whole file, let go when the Lock ends (or this object's descriptor
    // is closed). The lock is an open file description lock where the kernel
    // has them: another open and close of the same file by this process
    // keeps it, and another RecordFile of the file is kept out like another
    // program. fcntl locks hold between processes and on network file
    // systems.
    class Lock {
    public:
        Lock(int fd, off_t start, off_t length) : fd_(fd), start_(start), length_(length) {}
        ~Lock();
        Lock(Lock&& other) noexcept : fd_(other.fd_), start_(other.start_), length_(other.length_) { other.fd_ = -1; }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Lock& operator=(Lock&&) = delete;

    private:
        int fd_;
        off_t start_;
        off_t length_;
    };
    // Tries for the lock until `patience` has passed; none when another
    // program still holds it then.
    std::optional<Lock> lock(long recordNumber, std::chrono::milliseconds patience);
    // False when the file at the path is no longer the one this object has
    // open (another program has replaced it whole, or removed it).
    bool stillAtItsPath() const;
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    std::filesystem::path path_;
    int recordLength_;
    int fd_ = -1;
};

}  // namespace zp
