#pragma once
// The printer as a print spooler: what a program sends is collected and
// handed to the spooler as one job when the program finishes it.
//
// A spooler that cannot be started (not installed) is a device fault (25);
// one that refuses the job (no printer, printer not accepting) is reported
// as out of paper (27). Both are printer-not-ready errors, so the operator
// can make the printer ready and retry: a job that failed is kept whole and
// sent again by the next finish.

#include <string>
#include <string_view>
#include <vector>

#include "platform/printer.h"

namespace zp {

class SpoolPrinter final : public Printer {
public:
    // The spooler's command and arguments; the job arrives on its standard
    // input. Its own output is discarded, so it never reaches the screen.
    explicit SpoolPrinter(std::vector<std::string> command = defaultCommand());

    void send(std::string_view bytes) override;
    void finish() override;

    bool hasPendingJob() const { return !job_.empty(); }
    // Sends a job that was never finished (when the program ends); failures
    // are ignored, there is nobody left to tell.
    void finishQuietly() noexcept;

    // "lp -s -o raw": the bytes go to the default destination unchanged.
    static std::vector<std::string> defaultCommand();

private:
    std::vector<std::string> command_;
    std::string job_;
};

}  // namespace zp
