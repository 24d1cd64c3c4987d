#pragma once
// The printer: text lines ended by CR LF, control bytes and form feeds.
// What a program sends makes up one job, which goes to the printer when the
// program finishes it. A printer that is not ready throws PrinterNotReady:
// error 24 (time-out), 25 (device fault) or 27 (out of paper), with its
// cause in the operator's words.

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/errors.h"
#include "platform/printing/print_layout.h"

namespace zp {

struct PrinterNotReady : RuntimeError {
    // `cause` is for the operator ("queue zpraw is not accepting jobs"),
    // `detail` for the developers.
    PrinterNotReady(int number, std::string cause, const std::string& detail)
        : RuntimeError(number, detail), cause(std::move(cause)) {}
    std::string cause;
};

// What became of a finished job.
struct Delivery {
    std::string destination;    // the queue, device or file that took it
    int pages = 0;              // as the job lays them out
    bool queueStopped = false;  // a queue took it but is stopped: the job waits there
    friend bool operator==(const Delivery&, const Delivery&) = default;
};

class Printer {
public:
    virtual ~Printer() = default;
    // Where jobs go, in the operator's words: the queue's name, the device,
    // the file.
    virtual std::string destination() const = 0;
    // The codes of compressed print in the jobs to come: a printer that lays
    // out the pages itself follows them, and every printer counts the pages
    // with them.
    void usePitchCodes(PitchCodes codes) { codes_ = std::move(codes); }
    virtual void send(std::string_view bytes) = 0;
    // Ends the current job (the spooler may print it now). A job that fails
    // is kept whole for the next finish. Nothing to finish: a Delivery of 0
    // pages.
    virtual Delivery finish() = 0;
    // Drops what was sent since the last finished job: none of it is printed.
    virtual void discard() = 0;

protected:
    const PitchCodes& pitchCodes() const { return codes_; }

private:
    PitchCodes codes_;
};

// Collects what was printed, for tests; can be made to fail.
class MemoryPrinter final : public Printer {
public:
    std::string destination() const override { return name; }
    void send(std::string_view bytes) override;
    Delivery finish() override;
    void discard() override;
    std::string output;  // every job finished, then the one being sent
    int jobs = 0;
    int failuresToThrow = 0;        // that many sends throw failureNumber first
    int finishFailuresToThrow = 0;  // that many finishes throw failureNumber first, keeping the job
    int failureNumber = 27;
    std::string failureCause;       // the cause the failures give
    std::string name = "PRN";
    bool queueStopped = false;      // what a finished job's delivery says
    std::function<void()> onFinish;  // called as each finish begins, to look at the screen then

private:
    std::size_t jobStart_ = 0;
};

}  // namespace zp
