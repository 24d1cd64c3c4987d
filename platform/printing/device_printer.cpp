#include "platform/printing/device_printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/errors.h"

namespace zp {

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

void DevicePrinter::finish() {
    if (job_.empty()) return;
    const auto fail = [this](int osError, const char* what) {
        throw RuntimeError(errorOf(osError), std::string(what) + " the printer " + path_.string() + ": " +
                                                 std::strerror(osError));
    };
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_APPEND;
    if (kind_ == Kind::appendedFile) flags |= O_CREAT;
    const int fd = ::open(path_.c_str(), flags, 0666);
    if (fd < 0) fail(errno, "cannot open");

    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const off_t before = regular ? info.st_size : 0;
    int failure = 0;
    std::size_t done = 0;
    while (done < job_.size()) {
        const ssize_t put = ::write(fd, job_.data() + done, job_.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    if (failure == 0 && regular && ::fsync(fd) != 0 && errno != EINVAL) failure = errno;
    if (failure != 0 && regular && ::ftruncate(fd, before) != 0) {
        // Could not cut it back: what was written stays; the retry still sends the whole job.
    }
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
    if (failure != 0) fail(failure, "cannot write to");
    job_.clear();
}

}  // namespace zp
