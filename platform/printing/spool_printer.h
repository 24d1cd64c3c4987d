#pragma once
// The printer as a print spooler: what a program sends is collected and
// handed to the spooler as one job when the program finishes it.
//
// Every failure is a printer-not-ready error, so that the operator can make
// the printer ready and retry: a job that failed is kept whole and sent
// again by the next finish (or dropped by discard). What the spooler says
// tells which error it is (its messages are read in the C locale):
// - 24, time-out: the spooler could not reach the print server, or it was
//   stopped by a signal;
// - 25, device fault: no spooler is installed, or there is no such printer
//   (no queue of that name, no default queue), or the spooler did not take
//   the whole job;
// - 27, out of paper: the printer is there but does not take the job (a
//   queue that rejects jobs), and any other refusal.

#include <string>
#include <string_view>
#include <vector>

#include "platform/printing/printer.h"

namespace zp {

class SpoolPrinter final : public Printer {
public:
    // The spooler's command and arguments; the job arrives on its standard
    // input. Its own output is discarded, so it never reaches the screen.
    explicit SpoolPrinter(std::vector<std::string> command = defaultCommand());

    void send(std::string_view bytes) override;
    void finish() override;
    void discard() override { job_.clear(); }

    bool hasPendingJob() const { return !job_.empty(); }

    // "lp -s -o raw": the bytes go to the default destination unchanged.
    static std::vector<std::string> defaultCommand();
    // The same to the CUPS queue of that name.
    static std::vector<std::string> queueCommand(const std::string& queue);
    // The error number of a spooler's message on its standard error.
    static int errorOfMessage(std::string_view message);

private:
    std::vector<std::string> command_;
    std::string job_;
};

}  // namespace zp
