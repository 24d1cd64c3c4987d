#include "platform/printing/device_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/core/errors.h"
#include "platform/files/checked_open.h"

namespace zp {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string lowerFirst(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

fs::path directoryPart(const fs::path& path) {
    fs::path directory = path.parent_path();
    return directory.empty() ? fs::path(".") : directory;
}

}  // namespace

std::string printerPathCause(const fs::path& path, int osError, bool isDevice) {
    const std::string name = path.string();
    switch (osError) {
        case ENOENT:
            return isDevice ? name + ": no such device" : directoryPart(path).string() + ": no such directory";
        case ENXIO:
        case ENODEV:
            if (isDevice) return name + ": no such device";
            break;
        case ENOTDIR: return directoryPart(path).string() + ": not a directory";
        case ELOOP:
            if (!isDevice) return name + ": a symbolic link; nothing is written through one";
            break;
        case EISDIR: return name + ": a directory";
        default: break;
    }
    return name + ": " + lowerFirst(std::strerror(osError));
}

int DevicePrinter::errorOf(int osError) {
    switch (osError) {
        case EAGAIN:
        case EBUSY:
        case ETIMEDOUT:
        case EINTR:
            return errnum::deviceTimeout;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return errnum::outOfPaper;
        default:
            return errnum::deviceFault;
    }
}

void DevicePrinter::fail(int number, const std::string& cause) const {
    throw PrinterNotReady(number, cause, "the printer " + path_.string() + ": " + cause);
}

void DevicePrinter::failWith(int osError) const {
    fail(errorOf(osError), printerPathCause(path_, osError, kind_ == Kind::device));
}

// Opens the device or the file, never waiting on it, and makes sure it is
// what the setting says it is before anything is written.
int DevicePrinter::open() const {
    const bool device = kind_ == Kind::device;
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_APPEND | O_NONBLOCK;
    if (!device) flags |= O_CREAT | O_NOFOLLOW;
    int fd;
    do {
        fd = ::open(path_.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) failWith(errno);
    FileDescriptor opened(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) failWith(errno);
    if (device) {
        if (S_ISREG(info.st_mode))
            fail(errnum::deviceFault, path_.string() + ": a regular file, not a device");
        if (!S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode))
            fail(errnum::deviceFault, path_.string() + ": not a printer device");
    } else {
        if (!S_ISREG(info.st_mode)) fail(errnum::deviceFault, path_.string() + ": not a regular file");
        const int status = ::fcntl(fd, F_GETFL);
        if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return opened.release();
}

Delivery DevicePrinter::finish() {
    if (job_.empty()) return {destination(), 0, false};
    FileDescriptor fd(open());

    struct stat info {};
    const bool regular = ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
    const off_t before = regular ? info.st_size : 0;
    const Clock::time_point deadline = Clock::now() + limit_;
    int failure = 0;
    bool timedOut = false;
    std::size_t done = 0;
    while (done < job_.size()) {
        const ssize_t put = ::write(fd.get(), job_.data() + done, job_.size() - done);
        if (put >= 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
            failure = errno;
            break;
        }
        // A device that is busy: wait for it, but not past the limit.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        struct pollfd ready {fd.get(), POLLOUT, 0};
        ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 24LL * 3600 * 1000)));
    }
    if (failure == 0 && !timedOut && regular && ::fsync(fd.get()) != 0 && errno != EINVAL) failure = errno;
    if ((failure != 0 || timedOut) && regular && ::ftruncate(fd.get(), before) != 0) {
        // Could not cut it back: what was written stays; the retry still sends the whole job.
    }
    if (fd.close() != 0 && failure == 0 && !timedOut && errno != EINTR) failure = errno;
    if (timedOut)
        fail(errnum::deviceTimeout, "the printer " + path_.string() + " did not answer within " + secondsText(limit_));
    if (failure != 0) failWith(failure);
    const Delivery delivery{destination(), pagesIn(job_, pitchCodes()), false};
    job_.clear();
    return delivery;
}

}  // namespace zp
