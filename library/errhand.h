#pragma once
// The data-entry error box, and the run-time error handler with its log.

#include <functional>
#include <string>

#include "library/context.h"
#include "library/startup.h"
#include "platform/errors.h"

namespace zp {

// Shows the rejected entry and the message (empty: "Invalid selection"),
// sounds the rising signal and waits for Esc; the screen is then as before.
void errbeep(ProgramContext& ctx, const std::string& entry, const std::string& errorMessage = {});

// The handler for a failure that is not a printer failure: one line in
// ZPDELOG, the error screen, Enter, and the hand-over to the main menu.
HandOver errhand(ProgramContext& ctx, const RuntimeError& error);

// Runs one printer step. While it fails with a printer-not-ready error the
// printer screen asks the operator: Enter retries the step, the exit key
// leaves for the main menu (thrown as LeaveProgram).
void withPrinterRetry(ProgramContext& ctx, const std::function<void()>& step);

// Thrown to end the program from deep inside with a hand-over.
struct LeaveProgram {
    HandOver handOver;
};

// The line appended to ZPDELOG (72 characters, without CR LF).
std::string errorLogLine(const std::string& programName, int number, int location, const std::string& date,
                         const std::string& time);

}  // namespace zp
