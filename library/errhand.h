#pragma once
// The data-entry error box, and the run-time error handler with its log.
//
// Error numbers (platform/errors.h, the old BASIC numbers):
//    5  illegal function call         53  file not found
//    6  overflow                      57  device I/O error
//   24  printer: device time-out      61  disk full
//   25  printer: device fault         63  bad record number
//   27  printer: out of paper         70  permission denied
//   51  internal error                75  path/file access error
//   52  bad file name                 76  path not found
// 24, 25 and 27 are the printer-not-ready group: withPrinterRetry lets the
// operator make the printer ready and retry. Every other error is fatal: it
// goes to errhand, which logs it and returns to the main menu.
//
// Location numbers say where a program was when it failed: up to five
// digits, unique within the program (the log line names the program). Each
// program numbers its steps in groups, one group per screen or function,
// declared together in one table, and sets them with atLocation
// (library/context.h) around each step that can fail; an error raised with a
// location of its own keeps that one. 0 means no step had set one.

#include <functional>
#include <string>

#include "library/context.h"
#include "library/startup.h"
#include "platform/core/errors.h"

namespace zp {

// Shows the rejected entry and the message (empty: "Invalid selection"),
// sounds the rising signal and waits for Esc; the screen is then as before
// and the print colours are the normal ones.
void errbeep(ProgramContext& ctx, const std::string& entry, const std::string& errorMessage = {});

// The handler for a failure that is not a printer failure: one line in
// ZPDELOG (in the current directory, whatever dataPath says), the error
// screen, Enter, and the hand-over to the main menu. A log that cannot be
// written does not hide the error: the screen says so in one more line.
// The failure of a file names it on the screen, after an empty line below
// the last line ("FILE /srv/zp/data/ZPD010"); the log line stays as it is.
// Closing the program's files is left to the caller, by unwinding.
HandOver errhand(ProgramContext& ctx, const RuntimeError& error);

// Runs one printer step. While it fails with a printer-not-ready error the
// printer screen asks the operator: Enter retries the step, the exit key
// leaves for the main menu (thrown as LeaveProgram), the help key shows the
// help lines; with no key the speaker beeps about once a second. The cause
// of a PrinterNotReady stands below the screen's text after an empty line
// (row 5), and the help lines below it. Other
// errors pass through unchanged. A retry runs the whole step again, so a
// step should be one piece of output (a line, a page) that can be repeated.
void withPrinterRetry(ProgramContext& ctx, const std::function<void()>& step);

// The line appended to ZPDELOG (72 characters, without CR LF). Numbers too
// wide for their places are clamped (error 999, location 99999) so that the
// line keeps its columns.
std::string errorLogLine(const std::string& programName, int number, int location, const std::string& date,
                         const std::string& time);

// The texts of the screens, for the programs' own tests.
inline constexpr const char* kInvalidSelection = "Invalid selection";
inline constexpr const char* kLogNotWritten = "THE ERROR LOG ZPDELOG COULD NOT BE WRITTEN";
inline constexpr const char* kFileLabel = "FILE ";
// The longest file name or printer cause the error screens show: four rows.
inline constexpr std::size_t kLongestScreenText = 4 * 80 - 1;

}  // namespace zp
