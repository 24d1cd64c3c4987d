/*
 * Drives the error box, the log line, the fatal error screen and the printer retry against
 * scripted devices. Keys are queued before the call, and the keyboard's beforeKey hook runs as
 * each one is about to be delivered, which is the moment to look at a screen that is gone once the
 * call returns. Afterwards the tests check the sounds, the log file, the printer output and where
 * control goes next: back to the caller, on to another program, or out through an exception. The
 * fatal and printer tests run in a temporary current directory, because the log is written there.
 */
#include "library/errhand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "library/text.h"
#include "platform/files/record_file.h"
#include "tests/support/program_fixture.h"

namespace zp {
namespace {

using testing::TimedWaitKeyboard;

using testing::fileText;
using testing::CurrentDirectory;
using testing::ProgramTest;
using testing::TemporaryDirectory;

using Sounds = std::vector<RecordingSpeaker::Sound>;


// Takes a copy, so that a snapshot does not change along with the screen.
std::vector<std::uint8_t> memoryOf(const Screen& screen) {
    return std::vector<std::uint8_t>(screen.memory().begin(), screen.memory().end());
}

// ---- the data-entry error box ----

TEST_F(ProgramTest, ErrbeepShowsTheEntryAndMessageCentredAndSoundsTheSignal) {
    // A patterned background shows whether the box puts back what it covered; on a blank screen,
    // merely clearing would look the same.
    paintPattern();
    const auto before = memoryOf(screen);
    int keysSeen = 0;
    // The checks sit in the hook because the box is visible only while errbeep waits for a key.
    keyboard.beforeKey = [&](const Key&) {
        ++keysSeen;
        EXPECT_EQ(screen.cell(11, 9).ch, 201);
        EXPECT_EQ(screen.cell(18, 71).ch, 188);
        // "Data entry error [ 12X ] " is 25 long: column (58 - 3) / 2 = 27.5 -> 28.
        EXPECT_EQ(textAt(13, 27, 27), " Data entry error [ 12X ]  ");
        EXPECT_EQ(attrAt(13, 28), kNormal);
        // "Invalid selection" is 17 long: column 31.5 -> 32, in the bright colour.
        EXPECT_EQ(textAt(14, 31, 19), " Invalid selection ");
        EXPECT_EQ(attrAt(14, 32), kBright);
        EXPECT_EQ(textAt(15, 30, 21), "Press [Esc] to return");
        EXPECT_EQ(attrAt(15, 30), kNormal);
        // The row above the text is blank over the whole inside of the box, columns 10 to 70
        // between the edges at 9 and 71.
        EXPECT_EQ(textAt(12, 10, 61), std::string(61, ' '));
    };
    // Three keys that must be ignored come before the one that closes the box.
    keyboard.then(keys::Enter).then(keys::F1).then("x").then(keys::Esc);

    errbeep(ctx, "12X");

    EXPECT_EQ(keysSeen, 4);  // only Esc ended the box
    // One opening tone, then the pair 700 and 900 three times.
    EXPECT_EQ(speaker.sounds, (Sounds{{500, 1}, {700, 1}, {900, 1}, {700, 1}, {900, 1}, {700, 1}, {900, 1}}));
    EXPECT_EQ(memoryOf(screen), before);
    EXPECT_EQ(screen.printAttribute(), kNormal);
    // The box was also taken off the window stack, not just wiped from the screen.
    EXPECT_EQ(ctx.windows.depth, 0);
}

// The expected text is read with one extra column on each side, so a start that is off by one
// column fails. The entry moves its line left by half its own length: nothing for "" here, 1.5 for
// "12X" above.
TEST_F(ProgramTest, ErrbeepCentresAnEmptyEntryAndTheCallersMessage) {
    keyboard.beforeKey = [&](const Key&) {
        EXPECT_EQ(textAt(13, 28, 24), " Data entry error [  ]  ");  // column 58 / 2 = 29
        // 28 characters: column (80 - 28) / 2 = 26.
        EXPECT_EQ(textAt(14, 25, 30), " Store number must be 001-999 ");
    };
    keyboard.then(keys::Esc);
    errbeep(ctx, "", "Store number must be 001-999");
}

// ---- the error log line ----

TEST(ErrorLogLine, SeventyTwoColumnsLaidOutByTheTemplate) {
    struct Case {
        std::string program;
        // The number has three places and the location five. Larger values become 999 and 99999
        // instead of widening the line or losing digits.
        int number, location;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"ZP0150", 53, 10020,
         "PROG ZP0150    ERROR   53  LINE  10020  DATE  08-15-1989  TIME  10:30:00"},
        {"ZP0005", 6, 7, "PROG ZP0005    ERROR    6  LINE      7  DATE  08-15-1989  TIME  10:30:00"},
        {"ZP0055", 0, 0, "PROG ZP0055    ERROR    0  LINE      0  DATE  08-15-1989  TIME  10:30:00"},
        // Numbers too wide for their places keep the columns.
        {"ZP0050", 1234, 123456, "PROG ZP0050    ERROR  999  LINE  99999  DATE  08-15-1989  TIME  10:30:00"},
        {"ZPLONGNAME", 57, 30000, "PROG ZPLONGNA  ERROR   57  LINE  30000  DATE  08-15-1989  TIME  10:30:00"},
    };
    for (const auto& c : cases) {
        std::string line = errorLogLine(c.program, c.number, c.location, "08-15-1989", "10:30:00");
        EXPECT_EQ(line, c.expected);
        // The widths add up as 5 + 8 + 2 for the name, 7 + 3 + 2 for the number, 6 + 5 + 2 for the
        // line, 6 + 10 + 2 for the date and 6 + 8 for the time, 72 in all. A name is padded or cut
        // to its 8 columns.
        EXPECT_EQ(line.size(), 72u);
    }
}

// ---- fatal errors ----

class FatalErrorTest : public ProgramTest {
protected:
    TemporaryDirectory runDirectory;  // the current directory, apart from dataPath
    // Must follow runDirectory, whose path it takes. Members are destroyed in reverse order, so
    // this one ends while runDirectory is still alive.
    CurrentDirectory inRunDirectory{runDirectory.path()};
    std::filesystem::path log() const { return runDirectory.path() / "ZPDELOG"; }
};

TEST_F(FatalErrorTest, OneLineIsAppendedToTheLogInTheCurrentDirectory) {
    ctx.programName = "ZP0150";
    std::vector<std::string> screenAtEnter;
    keyboard.beforeKey = [&](const Key& key) {
        // Taken at Enter alone, which shows that the text outlasted the three keys before it.
        if (key == keys::Enter)
            for (int row = 1; row <= 4; ++row) screenAtEnter.push_back(rowText(row));
    };
    keyboard.then(keys::Esc).then(keys::F1).then("y").then(keys::Enter);

    // As a program meets it: the step fails inside its location and the
    // handler catches the failure outside.
    HandOver handOver;
    try {
        // The error is created without a location, so the 10020 in the log line comes from
        // atLocation.
        atLocation(ctx, 10020, [] { throw RuntimeError(errnum::fileNotFound, "ZPD010 missing"); });
    } catch (const RuntimeError& error) {
        handOver = errhand(ctx, error);
    }

    // The log pads its columns and ends in CR LF, while the screen line below has the same facts
    // in another order and without padding.
    EXPECT_EQ(fileText(log()), "PROG ZP0150    ERROR   53  LINE  10020  DATE  08-15-1989  TIME  10:30:00\r\n");
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "ZPDELOG"));  // never under dataPath
    EXPECT_EQ(screenAtEnter, (std::vector<std::string>{
                                 "PROG. ZP0150 ERROR # 53  LINE# 10020  TIME 10:30:00 DATE 08-15-1989",
                                 "",
                                 "PRESS <ENTER> TO CONTINUE...",
                                 "",
                             }));
    EXPECT_EQ(keyboard.remaining(), 0u);  // only Enter ended the screen
    // The result tells the caller to run ZP0000 next, found under the data path and not in the
    // current directory.
    EXPECT_EQ(handOver, (HandOver{HandOver::Kind::handOver, directory.prefix() + "ZP0000"}));
    EXPECT_EQ(rowText(1), "");
    EXPECT_EQ(screen.printAttribute(), kNormal);
}

// The older line is written through a temporary stream that closes at the end of its statement, so
// it is in the file before errhand appends to it.
TEST_F(FatalErrorTest, TheLogGrowsAndTheErrorsOwnLocationWins) {
    { std::ofstream(log(), std::ios::binary) << "an older line\r\n"; }
    // Stands in the context as the current location, but the error brings 30500 of its own and
    // that one is logged.
    ctx.location = 20010;
    keyboard.then(keys::Enter);
    errhand(ctx, RuntimeError(errnum::diskFull, "no room", 30500));
    EXPECT_EQ(fileText(log()),
              "an older line\r\nPROG ZPTEST    ERROR   61  LINE  30500  DATE  08-15-1989  TIME  10:30:00\r\n");
}

// A failed log write is reported on row 2, which moves the prompt from row 3 to row 4. The
// original error number and the hand-over stay the same.
TEST_F(FatalErrorTest, ALogThatCannotBeWrittenDoesNotHideTheError) {
    std::filesystem::create_directory(log());  // nothing can append to a directory
    std::vector<std::string> screenAtEnter;
    keyboard.beforeKey = [&](const Key&) {
        for (int row = 1; row <= 4; ++row) screenAtEnter.push_back(rowText(row));
    };
    keyboard.then(keys::Enter);

    HandOver handOver = errhand(ctx, RuntimeError(errnum::permissionDenied, "read-only data", 10010));

    EXPECT_EQ(screenAtEnter, (std::vector<std::string>{
                                 "PROG. ZPTEST ERROR # 70  LINE# 10010  TIME 10:30:00 DATE 08-15-1989",
                                 kLogNotWritten,
                                 "",
                                 "PRESS <ENTER> TO CONTINUE...",
                             }));
    EXPECT_EQ(handOver.program, directory.prefix() + "ZP0000");
}

// A file's failure names the file below the screen's text; the log line
// keeps its 72 columns, as the programs that read the log expect.
TEST_F(FatalErrorTest, AFilesFailureNamesTheFileOnTheScreenOnly) {
    ctx.programName = "ZP0150";
    // 400 + 12 = 412 characters, more than the four rows below the prompt can take.
    const std::string longName = std::string(400, 'D') + "/ZPDRING.001";
    // Each case raises its failure inside atLocation, as a program would, and states what rows 5
    // to 9 must then show when joined.
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::string fileLine;  // row 5, and what follows on rows 6 to 8
    };
    // The relative name is shown tidied, with "./" dropped. For the long name the limit is 4 * 80
    // - 1 = 319 characters: three dots and the last 316 of the name. The cut takes the "FILE "
    // label away along with the front of the name.
    const Case cases[] = {
        // A real failure of the file layer: a file only read that is not there.
        {"from the file layer", [&] { RecordFile(directory.path() / "ZPDRING.001", 10, OpenMode::readOnly); },
         "FILE " + (directory.path() / "ZPDRING.001").string()},
        {"a relative name, as the data path gives it",
         [] { throw RuntimeError(errnum::fileNotFound, "missing", std::filesystem::path("data/./ZPD010")); },
         "FILE data/ZPD010"},
        // Four rows at most, keeping the end that names the file.
        {"a name longer than four rows",
         [&] { throw RuntimeError(errnum::fileNotFound, "missing", std::filesystem::path(longName)); },
         "..." + longName.substr(longName.size() - (4 * 80 - 1 - 3))},
        {"not a file's failure", [] { throw RuntimeError(errnum::overflow, "too large"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is appended to, so without this the length check below would fail from the
        // second case on.
        std::filesystem::remove(log());
        std::vector<std::string> rows;
        // Set anew for each case, because it refers to the rows of this turn of the loop.
        keyboard.beforeKey = [&](const Key&) {
            for (int row = 1; row <= 9; ++row) rows.push_back(rowText(row));
        };
        keyboard.then(keys::Enter);
        try {
            atLocation(ctx, 10020, c.fail);
            ADD_FAILURE() << "no failure";
        } catch (const RuntimeError& error) {
            errhand(ctx, error);
        }
        // One key means one snapshot of nine rows. It is an ASSERT because the indexes below rely
        // on it.
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(rows[2], "PRESS <ENTER> TO CONTINUE...");
        EXPECT_EQ(rows[3], "");
        std::string shown;
        // Joins rows 5 to 9, so a name that wraps is compared as one string. Row 9 is included to
        // show that nothing runs past row 8.
        for (int row = 4; row < 9; ++row) shown += rows[static_cast<std::size_t>(row)];
        EXPECT_EQ(trimRight(shown), c.fileLine);
        const std::string logged = fileText(log());
        // 72 columns plus CR LF: the file name did not reach the log.
        ASSERT_EQ(logged.size(), 74u);
        EXPECT_EQ(logged.substr(0, 22), "PROG ZP0150    ERROR  ");
    }
}

// With the extra line the prompt is on row 4, and the file moves from row 5 to row 6, still below
// an empty row.
TEST_F(FatalErrorTest, TheFileComesBelowTheLineThatSaysTheLogWasNotWritten) {
    std::filesystem::create_directory(log());
    std::vector<std::string> rows;
    keyboard.beforeKey = [&](const Key&) {
        for (int row = 1; row <= 7; ++row) rows.push_back(rowText(row));
    };
    keyboard.then(keys::Enter);
    errhand(ctx, RuntimeError(errnum::diskFull, "no room", std::filesystem::path("data/ZPD050"), 10010));
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "PROG. ZPTEST ERROR # 61  LINE# 10010  TIME 10:30:00 DATE 08-15-1989",
                        kLogNotWritten,
                        "",
                        "PRESS <ENTER> TO CONTINUE...",
                        "",
                        "FILE data/ZPD050",
                        "",
                    }));
}

// ---- printer failures ----

class PrinterTest : public ProgramTest {
protected:
    TemporaryDirectory runDirectory;
    CurrentDirectory inRunDirectory{runDirectory.path()};
    int steps = 0;
    // The step is counted before the send, so attempts that fail are counted too.
    std::function<void()> printReport = [this] {
        ++steps;
        printer.send("REPORT\r\n");
    };
};

// The six keys run as follows: "x" beeps, F2 beeps and shows help, Enter retries and meets the
// second failure, F2 twice shows help twice, and Enter retries with success. screens[n] is what
// stood there before key n took effect, so screens[2] shows the first help and screens[3] the new
// screen.
TEST_F(PrinterTest, EnterRetriesTheStepUntilThePrinterIsReady) {
    printer.failuresToThrow = 2;
    std::vector<std::vector<std::string>> screens;
    keyboard.beforeKey = [&](const Key&) {
        std::vector<std::string> rows;
        for (int row = 1; row <= 9; ++row) rows.push_back(rowText(row));
        screens.push_back(rows);
    };
    keyboard.then("x").then(keys::F2).then(keys::Enter).then(keys::F2).then(keys::F2).then(keys::Enter);

    withPrinterRetry(ctx, printReport);

    // Two failed attempts and the one that printed. The output holds the report once, so the
    // failed attempts left nothing in it.
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(printer.output, "REPORT\r\n");
    EXPECT_EQ(speaker.beeps(), 4);  // "x" and three times help
    ASSERT_EQ(screens.size(), 6u);
    const std::vector<std::string> printerScreen = {
        "* * * P R I N T E R   N O T   R E A D Y * * *", "",
        "PRESS <ENTER> WHEN READY OR [F1] TO EXIT THIS SECTION...", "", "", "", "", "", ""};
    EXPECT_EQ(screens[0], printerScreen);
    std::vector<std::string> withHelp = printerScreen;
    withHelp[4] = "PLEASE CONSULT YOUR OPERATORS MANUAL";
    withHelp[5] = "FOR HELP...";
    EXPECT_EQ(screens[2], withHelp);
    EXPECT_EQ(screens[3], printerScreen);  // the second failure shows the screen afresh
    std::vector<std::string> withHelpTwice = withHelp;  // each press adds the lines below the last
    // The second help starts on row 8, leaving row 7 empty below the first help on rows 5 and 6.
    withHelpTwice[7] = "PLEASE CONSULT YOUR OPERATORS MANUAL";
    withHelpTwice[8] = "FOR HELP...";
    EXPECT_EQ(screens[5], withHelpTwice);
    EXPECT_EQ(rowText(1), "");  // cleared before the retry
    EXPECT_FALSE(std::filesystem::exists(runDirectory.path() / "ZPDELOG"));
}

// The cause stands on row 5, below an empty row; the screen's own text is
// as before, and the help lines come below the cause.
TEST_F(PrinterTest, TheCauseStandsBelowTheScreensTextAndTheHelpBelowIt) {
    printer.failuresToThrow = 1;
    // A timeout is treated as a printer failure as well and leads to the same retry screen.
    printer.failureNumber = errnum::deviceTimeout;
    printer.failureCause = "the print server did not answer within 20 s";
    std::vector<std::vector<std::string>> screens;
    keyboard.beforeKey = [&](const Key&) {
        std::vector<std::string> rows;
        for (int row = 1; row <= 9; ++row) rows.push_back(rowText(row));
        screens.push_back(rows);
    };
    keyboard.then("x").then(keys::F2).then(keys::Enter);

    withPrinterRetry(ctx, printReport);

    EXPECT_EQ(steps, 2);
    ASSERT_EQ(screens.size(), 3u);
    const std::vector<std::string> withCause = {
        "* * * P R I N T E R   N O T   R E A D Y * * *", "",
        "PRESS <ENTER> WHEN READY OR [F1] TO EXIT THIS SECTION...", "",
        "the print server did not answer within 20 s", "", "", "", ""};
    EXPECT_EQ(screens[0], withCause);
    std::vector<std::string> withHelp = withCause;
    // The cause occupies row 5, so the help moves down to rows 7 and 8, again after an empty row.
    withHelp[6] = "PLEASE CONSULT YOUR OPERATORS MANUAL";
    withHelp[7] = "FOR HELP...";
    EXPECT_EQ(screens[2], withHelp);
    EXPECT_FALSE(std::filesystem::exists(runDirectory.path() / "ZPDELOG"));
}

TEST_F(PrinterTest, AFailureHandledByARetryLeavesNoLocationBehind) {
    printer.failuresToThrow = 1;
    // The first Enter answers the printer screen, the second ends the fatal error screen.
    keyboard.then(keys::Enter).then(keys::Enter);
    atLocation(ctx, 27000, [&] {
        // The failure passes out through location 27010 before the retry catches it. If that
        // location stayed behind, the later error would be logged at 27010 instead of 27000.
        withPrinterRetry(ctx, [&] { atLocation(ctx, 27010, [&] { printReport(); }); });
        EXPECT_EQ(ctx.location, 27000);
        // A later failure of the report's own step is logged where it happened.
        HandOver handOver = errhand(ctx, RuntimeError(errnum::diskFull, "no room"));
        EXPECT_EQ(handOver.program, directory.prefix() + "ZP0000");
    });
    // Leaving the outer step brings back the value from before it.
    EXPECT_EQ(ctx.location, 0);
    EXPECT_EQ(fileText(runDirectory.path() / "ZPDELOG"),
              "PROG ZPTEST    ERROR   61  LINE  27000  DATE  08-15-1989  TIME  10:30:00\r\n");
}

TEST_F(PrinterTest, TheExitKeyAbandonsForTheMainMenuWithoutALogLine) {
    // More failures than the test uses, so a further attempt would fail again instead of printing.
    printer.failuresToThrow = 5;
    keyboard.then(keys::F1);
    try {
        withPrinterRetry(ctx, printReport);
        ADD_FAILURE() << "the exit key did not leave";
    } catch (const LeaveProgram& leave) {
        // The exit key does not return to the caller: the destination travels in a LeaveProgram
        // exception, past whatever the report still had to do.
        EXPECT_EQ(leave.handOver, (HandOver{HandOver::Kind::handOver, directory.prefix() + "ZP0000"}));
    }
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(printer.output, "");
    EXPECT_EQ(rowText(1), "");
    EXPECT_FALSE(std::filesystem::exists(runDirectory.path() / "ZPDELOG"));
}

TEST_F(PrinterTest, WithNoKeyTheSpeakerBeepsAtTheWaitsPace) {
    TimedWaitKeyboard timed(keyboard);
    // A context of its own, since the fixture's ctx does not use the timed keyboard. The other
    // devices are shared, so the checks on speaker still apply.
    ProgramContext program{block, screen, timed, speaker, clock, printer, paths, "ZPTEST"};
    printer.failuresToThrow = 1;
    // Three waits end without a key. No keys are queued, so the next wait throws KeysExhausted,
    // which is how the otherwise endless loop ends.
    keyboard.idleAnswers = 3;
    EXPECT_THROW(withPrinterRetry(program, printReport), KeysExhausted);
    EXPECT_EQ(speaker.beeps(), 3);  // one beep per timed wait
    // Each wait lasts long enough that the beeps are a signal, not a flood.
    ASSERT_FALSE(timed.timeouts.empty());
    for (auto timeout : timed.timeouts) EXPECT_GE(timeout, std::chrono::milliseconds(500));
}

// An error that is not the printer's must leave with its number and location intact and without
// the retry screen appearing. The painted pattern would reveal even a cleared screen.
TEST_F(PrinterTest, OtherErrorsPassThroughUnchanged) {
    paintPattern();
    const auto before = memoryOf(screen);
    try {
        withPrinterRetry(ctx, [] { throw RuntimeError(errnum::fileNotFound, "ZPDAVAIL.001", 40010); });
        ADD_FAILURE() << "the error was swallowed";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number, errnum::fileNotFound);
        EXPECT_EQ(error.location, 40010);
    }
    EXPECT_EQ(memoryOf(screen), before);
    EXPECT_TRUE(speaker.sounds.empty());
}

}  // namespace
}  // namespace zp
