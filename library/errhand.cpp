#include "library/errhand.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "library/text.h"
#include "library/window.h"
#include "platform/files/text_file.h"

namespace zp {

namespace {

// The error log: one line a failure, appended by every program of the suite.
constexpr DataFile kErrorLog{"ZPDELOG", FileHome::startDirectory, false, "every program of the suite"};
constexpr const char* kLogTemplate =
    "PROG \\      \\  ERROR  ###  LINE  #####  DATE  \\        \\  TIME  \\      \\";

// How long the printer screen waits for a key before it beeps again.
constexpr std::chrono::milliseconds kPrinterBeepPace{1000};

// A whole number as the programs print one: its sign place, the digits, a blank.
std::string signedNumber(int value) {
    std::string digits = std::to_string(value);
    return (value < 0 ? digits : " " + digits) + " ";
}

void waitForKey(ProgramContext& ctx, const Key& wanted) {
    while (ctx.keyboard.waitKey() != wanted) {
    }
}

// Appends the log line; false when the log could not be written.
bool appendToErrorLog(ProgramContext& ctx, const std::string& line) {
    try {
        text_file::appendLine(ctx.fileOf(kErrorLog), line);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A text of the error screens that may be long (a file's path, a printer's
// cause): at most kLongestScreenText characters, keeping its end, which
// names the file.
std::string shortened(const std::string& text) {
    if (text.size() <= kLongestScreenText) return text;
    return "..." + text.substr(text.size() - (kLongestScreenText - 3));
}

// The printer screen; below it, after an empty line, why the printer is not
// ready, when that is known. The help lines come below what is there.
void showPrinterNotReady(ProgramContext& ctx, const std::string& cause) {
    ctx.normalColors();
    ctx.screen.clear();
    ctx.screen.printLine("* * * P R I N T E R   N O T   R E A D Y * * *");
    ctx.screen.printLine();
    ctx.screen.printLine("PRESS <ENTER> WHEN READY OR [F1] TO EXIT THIS SECTION...");
    if (cause.empty()) return;
    ctx.screen.printLine();
    ctx.screen.printLine(shortened(cause));
}

// The operator's answer to the printer screen: returns when the step is to
// be tried again, throws LeaveProgram when the operator leaves.
void askOperatorAboutPrinter(ProgramContext& ctx) {
    for (;;) {
        const Key key = ctx.keyboard.waitKey(kPrinterBeepPace);
        if (key.empty()) {
            ctx.speaker.beep();
        } else if (key == ctx.exitKey()) {
            ctx.screen.clear();
            throw LeaveProgram{mainMenuHandOver(ctx)};
        } else if (key == ctx.helpKey()) {
            ctx.screen.printLine();
            ctx.screen.printLine("PLEASE CONSULT YOUR OPERATORS MANUAL");
            ctx.screen.printLine("FOR HELP...");
            ctx.speaker.beep();
        } else if (key == keys::Enter) {
            ctx.screen.clear();
            return;
        } else {
            ctx.speaker.beep();
        }
    }
}

}  // namespace

void errbeep(ProgramContext& ctx, const std::string& entry, const std::string& errorMessage) {
    const std::string message = errorMessage.empty() ? kInvalidSelection : errorMessage;
    const double entryLength = static_cast<double>(entry.size());
    const double messageLength = static_cast<double>(message.size());

    windowOpen(ctx, 12, 10, 17, 70);
    windowClear(ctx);
    ctx.normalColors();
    ctx.screen.printAt(13, static_cast<int>(nearest((58 - entryLength) / 2)), "Data entry error [ " + entry + " ] ");
    ctx.screen.printAt(15, 30, "Press [Esc] to return");
    ctx.brightColors();
    ctx.screen.printAt(14, static_cast<int>(nearest((80 - messageLength) / 2)), message);

    ctx.speaker.tone(500, 1);
    for (int i = 0; i < 3; ++i) {
        ctx.speaker.tone(700, 1);
        ctx.speaker.tone(900, 1);
    }
    waitForKey(ctx, keys::Esc);

    ctx.normalColors();
    windowClose(ctx);
}

std::string errorLogLine(const std::string& programName, int number, int location, const std::string& date,
                         const std::string& time) {
    return PrintTemplate(kLogTemplate)
        .text(programName)
        .number(std::clamp(number, -99, 999))
        .number(std::clamp(location, -9999, 99999))
        .text(date)
        .text(time)
        .str();
}

HandOver errhand(ProgramContext& ctx, const RuntimeError& error) {
    const int location = error.location != 0 ? error.location : ctx.location;
    const std::string date = ctx.clock.date();
    const std::string time = ctx.clock.time();
    const bool logged = appendToErrorLog(ctx, errorLogLine(ctx.programName, error.number, location, date, time));

    ctx.normalColors();
    ctx.screen.clear();
    ctx.screen.printLine("PROG. " + ctx.programName + " ERROR #" + signedNumber(error.number) + " LINE#" +
                         signedNumber(location) + " TIME " + time + " DATE " + date);
    if (!logged) ctx.screen.printLine(kLogNotWritten);
    ctx.screen.printLine();
    ctx.screen.printLine("PRESS <ENTER> TO CONTINUE...");
    // The log keeps its 72 columns for the programs that read it; the file
    // is named on the screen only.
    if (!error.file.empty()) {
        ctx.screen.printLine();
        // As the program opened it: from the directory the suite runs in (the
        // installation) unless the data path is absolute.
        ctx.screen.printLine(shortened(kFileLabel + error.file.lexically_normal().string()));
    }
    waitForKey(ctx, keys::Enter);

    ctx.screen.clear();
    return mainMenuHandOver(ctx);
}

void withPrinterRetry(ProgramContext& ctx, const std::function<void()>& step) {
    for (;;) {
        std::string cause;
        try {
            step();
            return;
        } catch (const RuntimeError& error) {
            if (!isPrinterNotReady(error.number)) throw;
            if (const auto* notReady = dynamic_cast<const PrinterNotReady*>(&error)) cause = notReady->cause;
        }
        showPrinterNotReady(ctx, cause);
        askOperatorAboutPrinter(ctx);
    }
}

}  // namespace zp
