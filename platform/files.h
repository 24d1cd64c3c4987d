#pragma once
// Files as the programs use them: random-access record files, sequential
// text files with CR LF lines, and DOS-style names translated to this
// machine. Every failure is thrown as a RuntimeError with a BASIC error number.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

using Bytes = std::vector<std::uint8_t>;

// Translates DOS-style names ("C:\ZP\DATA\ZPD010", "zpdmisc.001") to paths:
// "\" separates directories, a drive letter maps to the directory named by
// ZP_DRIVE_<letter>, and every component is matched to an existing entry
// without regard to case (the exact spelling first, otherwise the first match
// in name order). A component that does not exist keeps the spelling given,
// and so does everything below it. A relative name stays relative: it is
// matched against the current directory. POSIX names ("/srv/zp/data/",
// "data/") work as they stand. An empty name, or one holding a zero byte, is
// a RuntimeError 52.
class PathResolver {
public:
    using Environment = std::function<std::optional<std::string>(const std::string&)>;
    PathResolver();  // reads the process environment
    explicit PathResolver(Environment environment);

    // Throws RuntimeError 76 (path not found) for an unmapped drive letter.
    std::filesystem::path resolve(std::string_view dosName) const;

private:
    Environment environment_;
};

// A random-access file of fixed-length records, numbered from 1. A missing
// file is created empty when opened. A record read past the end comes back as
// zero bytes (a partial last record is padded with zeros).
class RecordFile {
public:
    RecordFile(const std::filesystem::path& path, int recordLength);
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
    // bytes, a longer one cut.
    void write(long recordNumber, std::span<const std::uint8_t> record);
    // Pushes the file's data to the disk.
    void sync();

    // An exclusive fcntl lock on the bytes of one record, or with record 0 on
    // the whole file, let go when the Lock ends. fcntl locks hold between
    // processes and on network file systems; within one process they are
    // not exclusive, and closing any descriptor of the file lets them go.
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

// Sequential text files of CR LF lines.
namespace text_file {
// The lines without their CR LF (a lone LF also ends a line). Throws 53 when missing.
std::vector<std::string> readLines(const std::filesystem::path& path);
// Writes the whole file beside it and renames it into place.
void writeLines(const std::filesystem::path& path, const std::vector<std::string>& lines);
// Appends one line and its CR LF, creating the file when missing.
void appendLine(const std::filesystem::path& path, std::string_view line);
}  // namespace text_file

// Names compared as DOS compares them: ASCII letters without regard to case.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// True for anything but a directory (links followed).
bool fileExists(const std::filesystem::path& path);
std::uint64_t fileLength(const std::filesystem::path& path);
void deleteFile(const std::filesystem::path& path);
// Whether a whole-file write waits until the file and its directory are on
// the disk. Data files do; a file that lives only for the run and is never
// read after a power loss (the common block and the screen of a hand-over)
// need not: the rename alone keeps it whole against a killed process.
enum class DiskSync { wait, skip };

// Writes `bytes` to a new file beside `path`, syncs it (unless told to skip)
// and renames it into place, so that at every instant either the old or the
// new file is there, whole. The new file keeps the old one's permissions; a
// link is followed and stays. On a failure the old file is untouched and no
// temporary file is left.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         DiskSync sync = DiskSync::wait);

}  // namespace zp
