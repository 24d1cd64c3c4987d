#pragma once
// The printer as a print spooler: what a program sends is collected and
// handed to the spooler as one job when the program finishes it.
//
// Every failure is a printer-not-ready error, so that the operator can make
// the printer ready and retry: a job that failed is kept whole and sent
// again by the next finish (or dropped by discard). What the spooler says
// tells which error it is, and its cause in plain words (its messages are
// read in the C locale):
// - 24, time-out: the spooler did not end within the time limit, or could
//   not reach the print server ("no print server at localhost:631"), or it
//   was stopped by a signal;
// - 25, device fault: no spooler is installed, or there is no such printer
//   ("no such queue: NAME", "no default queue"), or the spooler did not take
//   the whole job;
// - 27, out of paper: the printer is there but does not take the job
//   ("queue NAME is not accepting jobs"), and any other refusal.
// With lpstat at hand the server is asked, after a job was taken, whether
// the queue is stopped (the job then waits there), and after a refusal for
// "no such printer", whether a server answers at all.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printing/job_command.h"
#include "platform/printing/print_time_limit.h"
#include "platform/printing/printer.h"

namespace zp {

struct SpoolerSetup {
    // The spooler's command and arguments; the job arrives on its standard
    // input. Its own output never reaches the screen.
    std::vector<std::string> command;
    // The queue the command names; empty for the default queue.
    std::string queue;
    // The program that asks the print server about its queues; empty: the
    // server is never asked.
    std::string lpstat;
    std::chrono::milliseconds limit = kDefaultPrintTimeLimit;
};

class SpoolPrinter final : public Printer {
public:
    explicit SpoolPrinter(std::vector<std::string> command = defaultCommand());
    explicit SpoolPrinter(SpoolerSetup setup);

    std::string destination() const override;
    void send(std::string_view bytes) override;
    Delivery finish() override;
    void discard() override { job_.clear(); }

    bool hasPendingJob() const { return !job_.empty(); }

    // "lp -s -o raw": the bytes go to the default destination unchanged.
    static std::vector<std::string> defaultCommand();
    // The same to the CUPS queue of that name.
    static std::vector<std::string> queueCommand(const std::string& queue);
    // lp and lpstat for a queue ("" the default queue), with the time limit.
    static SpoolerSetup cupsSetup(const std::string& queue, std::chrono::milliseconds limit);
    // The error number of a spooler's message on its standard error.
    static int errorOfMessage(std::string_view message);

private:
    [[noreturn]] void refused(const CommandRun& run) const;
    CommandRun ask(const std::vector<std::string>& arguments) const;
    std::string serverName() const;

    SpoolerSetup setup_;
    std::string job_;
};

}  // namespace zp
