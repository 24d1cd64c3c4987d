/*
 * Collects a job in memory and, when it is finished, has a separate renderer turn it into a PDF
 * under a name not yet taken. finish checks the pattern and the renderer, opens a hidden temporary
 * file, runs the renderer with that file as its output, flushes it to disk and only then gives it
 * its final name. Each failure leaves through fail as a PrinterNotReady error, and TemporaryFile
 * then removes the unfinished file. The job is cleared on success or by discard, so after a
 * failure finish can be called again with the same bytes.
 */
#include "platform/printing/pdf_printer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/core/errors.h"
#include "platform/printing/device_printer.h"
#include "platform/printing/job_command.h"

namespace zp {

namespace fs = std::filesystem;

namespace {

// Numbers tried for "%d" before the directory counts as full.
constexpr int kHighestNumber = 99'999;

// Writes bytes in the form zppdf's options expect: ESC, 0x1b, becomes "1b", and an empty code
// becomes an empty argument, which means no code.
std::string hexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and give an index outside
        // the digits; the cast prevents that.
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// The renderer's own words: its first line, without its name.
std::string rendererSays(std::string message) {
    // Without a line break, find gives npos and substr keeps the whole message.
    message = message.substr(0, message.find('\n'));
    const std::string prefix = std::string(kPdfRendererName) + ": ";
    if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
    return message;
}

// Puts the finished file at `target` only where nothing is: never over a
// file, never through a link. 0, or the errno value.
int placeWithoutReplacing(const fs::path& temporary, const fs::path& target) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two values mean that the kernel or file system does not know the flag, so the link
    // below is tried. Anything else is the real answer, such as EEXIST, on which finish goes to
    // the next number.
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // A file system without that rename: a new link is made only where no
    // name is, and the temporary name then goes.
    if (::link(temporary.c_str(), target.c_str()) != 0) return errno;
    ::unlink(temporary.c_str());
    return 0;
}

// Owns the temporary file's descriptor and name. Unless keep was called, the destructor removes
// the name, so an exception anywhere in finish leaves no remains.
class TemporaryFile {
public:
    TemporaryFile(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }
    int close() {
        const int result = ::close(fd_);
        // Forgotten even when close fails, so that the destructor does not close a number that may
        // by then belong to another file.
        fd_ = -1;
        return result;
    }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    int fd_;
    bool kept_ = false;
};

}  // namespace

// Reads from left to right and takes each pair as a whole: "r%d-100%%" with 3 gives "r3-100%", and
// "%%d" gives "%d" without a number. A "%" before any other character, or at the end, stays as it
// is.
std::string PdfPrinter::fileForNumber(std::string_view pattern, int n) {
    std::string name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'd' || pattern[i + 1] == '%')) {
            name += pattern[i + 1] == 'd' ? std::to_string(n) : "%";
            ++i;
        } else {
            name += pattern[i];
        }
    }
    return name;
}

// Compares the names for two numbers, so the rules for "%%" live in fileForNumber alone.
bool PdfPrinter::numbered(std::string_view pattern) { return fileForNumber(pattern, 1) != fileForNumber(pattern, 2); }

fs::path PdfPrinter::rendererBesideProgram() {
    // The directory of the executable itself, links followed: the renderer
    // is built and installed with the programs.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    // The empty path given on an error makes finish report the renderer as missing.
    return error ? fs::path() : self.parent_path() / kPdfRendererName;
}

void PdfPrinter::fail(int number, const std::string& cause) const {
    throw PrinterNotReady(number, cause, "printing to PDF " + pattern_ + ": " + cause);
}

Delivery PdfPrinter::finish() {
    // Nothing was sent, so no file is made and no number is used up.
    if (job_.empty()) return {destination(), 0, false};
    const fs::path pattern(pattern_);
    // A pattern that ends in "/" has a directory but no file name.
    if (pattern.filename().empty()) fail(errnum::deviceFault, pattern_ + ": names no file");
    if (numbered(pattern.parent_path().string()))
        fail(errnum::deviceFault, pattern_ + ": %d stands only in the file's name");
    if (renderer_.empty() || ::access(renderer_.c_str(), X_OK) != 0)
        fail(errnum::deviceFault, "the PDF renderer " + std::string(kPdfRendererName) + " is missing: " +
                                      (renderer_.empty() ? std::string(kPdfRendererName) : renderer_.string()));

    // Written beside its name first, so that no half-made PDF is ever seen.
    static std::atomic<int> counter{0};
    // Renames and hard links work only within one file system, so the temporary file goes in the
    // pattern's directory and not in a common one for temporary files.
    const fs::path directory = pattern.parent_path().empty() ? fs::path(".") : pattern.parent_path();
    std::string hidden = ".";
    hidden += kPdfRendererName;
    // The process number keeps programs apart and the counter keeps jobs of one program apart, as
    // in ".zppdf-4711-2.tmp".
    for (const std::string& part : {std::to_string(::getpid()), std::to_string(++counter)}) {
        hidden += '-';
        hidden += part;
    }
    hidden += ".tmp";
    const fs::path temporaryName = directory / hidden;
    int fd;
    do {
        // O_EXCL refuses a name that exists, even as a link. The mode 0666 is narrowed by the
        // user's umask, so the PDF gets the rights of an ordinary new file.
        fd = ::open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved at once, because the calls that build the message may change errno.
        const int error = errno;
        fail(DevicePrinter::errorOf(error), printerPathCause(fs::path(fileForNumber(pattern_, 1)), error, false));
    }
    TemporaryFile temporary(temporaryName, fd);

    const PitchCodes& codes = pitchCodes();
    const CommandRun run = runCommand({renderer_.string(), "--compressed-on", hexOf(codes.compressedOn),
                                       "--compressed-off", hexOf(codes.compressedOff)},
                                      job_, {limit_, temporary.fd()});
    // fail does not return, so the cases need no break, and only a renderer that exited by itself
    // gets past the switch.
    switch (run.end) {
        case CommandRun::End::notStarted:
            fail(errnum::deviceFault, "the PDF renderer cannot be started: " + std::string(std::strerror(run.startError)));
        case CommandRun::End::timedOut:
            fail(errnum::deviceTimeout, "the PDF renderer did not finish within " + secondsText(limit_));
        case CommandRun::End::signalled:
            fail(errnum::deviceFault, "the PDF renderer was stopped by signal " + std::to_string(run.status));
        case CommandRun::End::exited:
            break;
    }
    // Having exited is not enough: a status other than 0, or input not read to its end, also fails
    // the job.
    if (!run.succeeded()) {
        const std::string said = rendererSays(run.message);
        fail(errnum::deviceFault, said.empty() ? "the PDF renderer failed" : said);
    }
    // The data must be on disk before the final name appears, or a crash could leave that name on
    // an incomplete PDF. close can also report a late write error. When fsync fails, close is
    // skipped here and the destructor does it.
    if (::fsync(temporary.fd()) != 0 || temporary.close() != 0) {
        const int error = errno;
        fail(DevicePrinter::errorOf(error), printerPathCause(temporaryName, error, false));
    }

    const bool many = numbered(pattern_);
    // Placing the file is itself the test whether a name is free, so two programs printing at once
    // cannot take the same number. With 1 and 2 taken, the third try gives 3; without "%d" there
    // is a single try.
    for (int n = 1; n <= (many ? kHighestNumber : 1); ++n) {
        const std::string target = fileForNumber(pattern_, n);
        const int error = placeWithoutReplacing(temporaryName, target);
        if (error == EEXIST) continue;
        if (error != 0) fail(DevicePrinter::errorOf(error), printerPathCause(fs::path(target), error, false));
        temporary.keep();
        // Flushing the directory makes the new name last through a crash. It is an extra: the PDF
        // is already in place, so a failure here does not fail the job.
        if (const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        // The pages are counted from the job's bytes, so this comes before the job is cleared.
        const Delivery delivery{target, pagesIn(job_, pitchCodes()), false};
        job_.clear();
        return delivery;
    }
    struct stat there {};
    // Reached when each name tried was taken. A link at the fixed name gets its own message; lstat
    // looks at the link itself, so one that points nowhere is noticed too.
    if (!many && ::lstat(pattern_.c_str(), &there) == 0 && S_ISLNK(there.st_mode))
        fail(errnum::deviceFault, printerPathCause(pattern, ELOOP, false));
    if (!many)
        fail(errnum::deviceFault, pattern_ + " is there already (%d in the name numbers the files)");
    fail(errnum::deviceFault, pattern_ + ": every number up to " + std::to_string(kHighestNumber) + " is taken");
}

}  // namespace zp
