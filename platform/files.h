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

// How a file is opened. Every open refuses what is not a regular file (a
// directory, a FIFO, a device: RuntimeError 75) without waiting on it.
//   readOnly             for a file that is only read: never created, a
//                        missing one is RuntimeError 53; a link is followed.
//   readWrite            a missing file is created; a symbolic link in its
//                        place is refused (75), so nothing is written through it.
//   readWriteOwnerOnly   as readWrite, for a file that holds a secret: created
//                        readable by its owner only (0600), and made so
//                        again when an older one was open to others.
enum class OpenMode { readOnly, readWrite, readWriteOwnerOnly };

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
    // Every byte of the file, read through this object's descriptor (so that
    // a lock it holds stays: closing any other descriptor of the file would
    // let the lock go).
    Bytes readAll() const;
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
// The same lines from a file's bytes.
std::vector<std::string> linesOf(std::span<const std::uint8_t> bytes);
// Writes the whole file beside it and renames it into place.
void writeLines(const std::filesystem::path& path, const std::vector<std::string>& lines);
// Appends one line and its CR LF, creating the file when missing; a link or
// anything but a regular file in its place is refused (75).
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

// The whole of a file that is only read (links followed): 53 when missing,
// 75 for anything but a regular file, which is never waited on.
Bytes readRegularFile(const std::filesystem::path& path);
// The same, nothing when the file is missing.
std::optional<Bytes> readRegularFileIfPresent(const std::filesystem::path& path);

// A file's new contents, for a whole-file rewrite.
struct FileImage {
    std::filesystem::path path;
    std::span<const std::uint8_t> bytes;
};

// Writes each file whole to a new file beside its name (".NAME.zp-tmp-HOST-PID-N"),
// syncs it (unless told to skip) and renames it into place, so that at every instant each file is
// there whole, old or new. The new file keeps the old one's permissions; one
// its user may not write is not replaced (70). A
// symbolic link or anything but a regular file in the place of a file is
// refused (75): the rewrite never writes through a link nor replaces its
// target. On a failure before the first rename every old file is untouched
// and no temporary file is left.
//
// Several files (in one directory) are replaced together: before the first
// rename a commit note (".zp-commit-HOST-PID-N") naming every new file is
// put beside them and synced. A crash between two renames leaves some files
// new and some old until a file of that directory is next opened by this
// layer, which finishes the renames of the note; a crash before the note is
// whole leaves every old file. Either way the temporary files of a process
// that is no longer running are removed then.
void writeFilesAtomically(std::span<const FileImage> files, DiskSync sync = DiskSync::wait);
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         DiskSync sync = DiskSync::wait);

// What a rewrite or a crash of one left in `directory`: finishes the commit
// notes and removes the temporary files of this machine's processes that
// are no longer running. Every open of this layer does it for the file's
// directory; failures are passed over (a reader may not write there).
void finishInterruptedRewrites(const std::filesystem::path& directory);

// For crash tests: every step of this layer that changes the disk asks the
// hook first. A hook returns 0 to let the step go on, or an errno value to
// make it fail as the system would (ENOSPC for a full disk); it may also end
// the process there, as a crash would. No hook is set outside tests.
enum class DiskStep { write, sync, rename, remove };
using DiskStepHook = std::function<int(DiskStep, const std::filesystem::path&)>;
void setDiskStepHook(DiskStepHook hook);

}  // namespace zp
