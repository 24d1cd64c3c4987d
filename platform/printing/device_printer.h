#pragma once
// The printer as a device or a file: a finished job is written to it whole,
// in one go.
// - A device (a path such as /dev/usb/lp0) must be there, and be a character
//   device or a FIFO: a regular file, a disk or a directory at the path is
//   refused, and nothing is made in its place. Links to it are followed (the
//   system names devices by links). A device that takes no bytes for the
//   time limit is a time-out.
// - A file is made when missing and each job is appended to it. A symbolic
//   link in its place is refused, as everywhere: nothing is written through
//   one. So is anything but a regular file.
//
// Every failure is a printer-not-ready error, so the operator can make the
// printer ready and retry; the job is kept whole for the next finish:
// - 24, time-out: the device is busy or does not take the bytes (EAGAIN,
//   EBUSY, ETIMEDOUT, EINTR, or the time limit);
// - 27, out of paper: no room on the device (ENOSPC, EDQUOT, EFBIG);
// - 25, device fault: anything else, a missing device among them.
// A file that failed part way is cut back to its length before the job, so
// that a retry appends the job once.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/printing/print_time_limit.h"
#include "platform/printing/printer.h"

namespace zp {

class DevicePrinter final : public Printer {
public:
    enum class Kind { device, appendedFile };
    DevicePrinter(std::filesystem::path path, Kind kind, std::chrono::milliseconds limit = kDefaultPrintTimeLimit)
        : path_(std::move(path)), kind_(kind), limit_(limit) {}

    std::string destination() const override { return path_.string(); }
    void send(std::string_view bytes) override { job_.append(bytes); }
    Delivery finish() override;
    void discard() override { job_.clear(); }

    // The printer-not-ready error of an errno value.
    static int errorOf(int osError);

private:
    int open() const;
    [[noreturn]] void fail(int number, const std::string& cause) const;
    [[noreturn]] void failWith(int osError) const;

    std::filesystem::path path_;
    Kind kind_;
    std::chrono::milliseconds limit_;
    std::string job_;
};

// The cause of a failure of a printer path in the operator's words:
// "/dev/usb/lp0: no such device", "/srv/reports: no such directory".
std::string printerPathCause(const std::filesystem::path& path, int osError, bool isDevice);

}  // namespace zp
