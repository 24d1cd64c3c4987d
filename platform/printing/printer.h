#pragma once
// The printer: text lines ended by CR LF, control bytes and form feeds.
// What a program sends makes up one job, which goes to the printer when the
// program finishes it. A printer that is not ready throws RuntimeError 24
// (time-out), 25 (device fault) or 27 (out of paper).

#include <string>
#include <string_view>

namespace zp {

class Printer {
public:
    virtual ~Printer() = default;
    virtual void send(std::string_view bytes) = 0;
    // Ends the current job (the spooler may print it now).
    virtual void finish() = 0;
    // Drops what was sent since the last finished job: none of it is printed.
    virtual void discard() = 0;
};

// Collects what was printed, for tests; can be made to fail.
class MemoryPrinter final : public Printer {
public:
    void send(std::string_view bytes) override;
    void finish() override;
    void discard() override;
    std::string output;  // every job finished, then the one being sent
    int jobs = 0;
    int failuresToThrow = 0;        // that many sends throw failureNumber first
    int finishFailuresToThrow = 0;  // that many finishes throw failureNumber first, keeping the job
    int failureNumber = 27;

private:
    std::size_t jobStart_ = 0;
};

}  // namespace zp
