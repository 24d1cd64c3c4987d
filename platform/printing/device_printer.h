#pragma once
// The printer as a device or a file: a finished job is written to it whole,
// in one go. A device (a path such as /dev/usb/lp0) must be there; a file is
// made when missing and each job is appended to it.
//
// Every failure is a printer-not-ready error, so the operator can make the
// printer ready and retry; the job is kept whole for the next finish:
// - 24, time-out: the device is busy or does not answer (EAGAIN, EBUSY,
//   ETIMEDOUT, EINTR);
// - 27, out of paper: no room on the device (ENOSPC, EDQUOT, EFBIG);
// - 25, device fault: anything else, a missing device among them.
// A file that failed part way is cut back to its length before the job, so
// that a retry appends the job once.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/printing/printer.h"

namespace zp {

class DevicePrinter final : public Printer {
public:
    enum class Kind { device, appendedFile };
    DevicePrinter(std::filesystem::path path, Kind kind) : path_(std::move(path)), kind_(kind) {}

    void send(std::string_view bytes) override { job_.append(bytes); }
    void finish() override;
    void discard() override { job_.clear(); }

    // The printer-not-ready error of an errno value.
    static int errorOf(int osError);

private:
    std::filesystem::path path_;
    Kind kind_;
    std::string job_;
};

}  // namespace zp
