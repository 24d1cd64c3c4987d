#include "file_reset/file_reset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "file_reset/layouts.h"
#include "library/store_check.h"
#include "library/text.h"
#include "platform/core/errors.h"
#include "platform/files/checked_open.h"
#include "platform/files/record_file.h"
#include "platform/files/whole_file.h"
#include "store_files/layouts.h"
#include "tests/support/journal_check.h"
#include "tests/support/program_fixture.h"

namespace zp::fileReset {
namespace {

using testing::fileBytes;
using testing::putFile;
namespace fs = std::filesystem;

struct PeriodDate {
    int period;
    std::string month, day, year;
};

// Record 1 of ZPD006 with the given period starts; other periods blank.
Bytes calendarWith(const std::vector<PeriodDate>& dates) {
    namespace pc = periodCalendar;
    Bytes record(pc::recordLength, ' ');
    RecordView view(record);
    for (const PeriodDate& d : dates) {
        view.setText(pc::month.nth(d.period, pc::stride), d.month);
        view.setText(pc::day.nth(d.period, pc::stride), d.day);
        view.setText(pc::year.nth(d.period, pc::stride), d.year);
    }
    return record;
}

// Periods on the calendar months of a year: period i starts on the 1st of
// month i, period 13 on the last day of December.
Bytes monthlyCalendar(const std::string& year) {
    std::vector<PeriodDate> dates;
    for (int i = 1; i <= 12; ++i) dates.push_back({i, zeroPad(i, 2), "01", year});
    dates.push_back({13, "12", "31", year});
    return calendarWith(dates);
}

// Where each record ends up: the last stamp written to it.
std::map<long, std::string> finalStamps(const StampPlan& plan) {
    std::map<long, std::string> stamps;
    for (const DayStamp& day : plan.stamps) stamps[day.recordNumber] = day.stamp;
    return stamps;
}

// The stamps MMDDYY of days first..last of one month, at records from `record`.
void expectDays(const std::map<long, std::string>& stamps, long record, int month, int first, int last,
                const std::string& year) {
    for (int day = first; day <= last; ++day, ++record) {
        SCOPED_TRACE("record " + std::to_string(record));
        auto found = stamps.find(record);
        ASSERT_NE(found, stamps.end());
        EXPECT_EQ(found->second, zeroPad(month, 2) + zeroPad(day, 2) + year);
    }
}

// ---- planning the stamps

TEST(DayStamping, CalendarMonthsStampTheCurrentAndThePreviousMonth) {
    const StampPlan plan = planDayStamps(8, monthlyCalendar("89"), "08-15-1989");
    ASSERT_EQ(plan.problem, "");
    EXPECT_EQ(plan.stamps.size(), 62u);
    const auto stamps = finalStamps(plan);
    EXPECT_EQ(stamps.size(), 62u);
    expectDays(stamps, 1, 8, 1, 31, "89");
    expectDays(stamps, 32, 7, 1, 31, "89");
    EXPECT_EQ(stamps.at(1), "080189");
    // Written from the month's last day back.
    EXPECT_EQ(plan.stamps.front(), (DayStamp{31, "083189"}));
    EXPECT_EQ(plan.stamps.back(), (DayStamp{32, "070189"}));
}

TEST(DayStamping, FourWeekPeriodsStartTheirPreviousPeriod28DaysEarlier) {
    // Periods 1 and 3 start 56 days apart.
    const Bytes calendar = calendarWith({{1, "01", "01", "89"}, {3, "02", "26", "89"}, {8, "08", "05", "89"}});
    const StampPlan plan = planDayStamps(8, calendar, "08-20-1989");
    ASSERT_EQ(plan.problem, "");
    EXPECT_EQ(plan.stamps.size(), 55u);
    const auto stamps = finalStamps(plan);
    expectDays(stamps, 5, 8, 5, 31, "89");
    expectDays(stamps, 32, 8, 1, 4, "89");
    expectDays(stamps, 39, 7, 8, 31, "89");
    for (long untouched : {1, 2, 3, 4, 36, 37, 38}) EXPECT_EQ(stamps.count(untouched), 0u) << untouched;
}

TEST(DayStamping, PreviousPeriodOfDecemberAndOfJanuary) {
    {
        SCOPED_TRACE("December: the previous period starts in November of the same year");
        const auto stamps = finalStamps(planDayStamps(12, monthlyCalendar("89"), "12-05-1989"));
        EXPECT_EQ(stamps.size(), 61u);  // November has 30 days: record 62 is not reached
        expectDays(stamps, 1, 12, 1, 31, "89");
        expectDays(stamps, 32, 11, 1, 30, "89");
    }
    {
        SCOPED_TRACE("January: the previous period starts in December of the year before");
        const auto stamps = finalStamps(planDayStamps(1, monthlyCalendar("24"), "01-15-2024"));
        EXPECT_EQ(stamps.size(), 62u);
        expectDays(stamps, 1, 1, 1, 31, "24");
        expectDays(stamps, 32, 12, 1, 31, "23");
    }
}

TEST(DayStamping, CenturyWindowReadsTwoDigitYearsOfBothCenturies) {
    const std::pair<long, long> cases[] = {{80, 1980}, {89, 1989}, {99, 1999}, {0, 2000}, {24, 2024}, {79, 2079}};
    for (const auto& [twoDigits, year] : cases) EXPECT_EQ(fullYear(twoDigits), year) << twoDigits;

    // A period calendar whose year turns: periods 1 and 3 on each side of
    // the new year are still eight weeks apart.
    const Bytes calendar = calendarWith({{1, "12", "18", "99"}, {3, "02", "12", "00"}, {2, "01", "15", "00"}});
    const auto stamps = finalStamps(planDayStamps(2, calendar, "01-20-2000"));
    expectDays(stamps, 15, 1, 15, 31, "00");  // the period from 15 January 2000
    expectDays(stamps, 32, 1, 1, 14, "00");   // January before it, previous period
    expectDays(stamps, 49, 12, 18, 31, "99"); // and the end of December 1999
}

TEST(DayStamping, NothingIsStampedWhenTodayIsBeforeThePreviousPeriod) {
    const StampPlan plan = planDayStamps(8, monthlyCalendar("89"), "06-10-1989");
    EXPECT_EQ(plan.problem, "");
    EXPECT_TRUE(plan.stamps.empty());
}

TEST(DayStamping, DaysSharingARecordKeepTheEarlierDay) {
    // A four-week period that started in the month before today's month.
    const Bytes calendar = calendarWith({{1, "01", "01", "89"}, {3, "02", "26", "89"}, {8, "07", "31", "89"}});
    const StampPlan plan = planDayStamps(8, calendar, "08-10-1989");
    ASSERT_EQ(plan.problem, "");
    EXPECT_EQ(plan.stamps.size(), 60u);
    const auto stamps = finalStamps(plan);
    expectDays(stamps, 1, 8, 1, 30, "89");
    EXPECT_EQ(stamps.at(31), "073189");  // over 31 August
    expectDays(stamps, 34, 7, 3, 30, "89");
}

TEST(DayStamping, ProblemsStopTheStamping) {
    struct Case {
        const char* name;
        double period;
        std::optional<Bytes> calendar;
        std::string today;
        std::string problem;
    };
    const Case cases[] = {
        {"period 0", 0, monthlyCalendar("89"), "08-15-1989", "Current period in ZPD010 is not 1 to 13"},
        {"period 14", 14, monthlyCalendar("89"), "08-15-1989", "Current period in ZPD010 is not 1 to 13"},
        {"period 7.5", 7.5, monthlyCalendar("89"), "08-15-1989", "Current period in ZPD010 is not 1 to 13"},
        {"no calendar", 8, std::nullopt, "08-15-1989", "No period calendar in ZPD006"},
        {"short calendar", 8, Bytes(100, '0'), "08-15-1989", "No period calendar in ZPD006"},
        {"blank period", 8, calendarWith({{1, "01", "01", "89"}, {3, "03", "01", "89"}}), "08-15-1989",
         "ZPD006 has no valid start for period 8"},
        {"month 13", 8,
         calendarWith({{1, "01", "01", "89"}, {3, "13", "01", "89"}, {8, "08", "01", "89"}}), "08-15-1989",
         "ZPD006 has no valid start for period 3"},
        {"three months to stamp", 7, monthlyCalendar("89"), "08-15-1989", "More than 62 days to stamp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StampPlan plan = planDayStamps(c.period, c.calendar, c.today);
        EXPECT_EQ(plan.problem, c.problem);
        EXPECT_TRUE(plan.stamps.empty());
    }
}

// ---- the program

class FileResetTest : public testing::ProgramTest {
protected:
    FileResetTest() { block.setText(slot::storeNumber, "001"); }

    std::filesystem::path data(const std::string& name) const { return directory.path() / name; }

    void writeSystemRecordWithPeriod(const std::string& period) {
        Bytes record(systemRecord::recordLength, ' ');
        RecordView(record).setText(systemRecord::currentPeriod, period);
        putFile(data("ZPD010"), record);
    }

    HandOver runFunction(int code) {
        block.setNumber(slot::functionCode, static_cast<float>(code));
        return run(ctx);
    }

    HandOver mainMenu() const { return HandOver{HandOver::Kind::handOver, block.text(slot::programPath) + "ZP0000"}; }

    // The files of the directory beside the change journal.
    std::vector<std::string> dataFiles() const { return testing::namesBesideTheJournal(directory.path()); }
};

TEST_F(FileResetTest, CodesOtherThanOneAndTwoGoStraightBackToTheMainMenu) {
    for (int code : {0, 3, 999, -1}) {
        SCOPED_TRACE(code);
        screen.clear();
        EXPECT_EQ(runFunction(code), mainMenu());
        EXPECT_EQ(block.number(slot::functionCode), 999);
        EXPECT_EQ(rowText(1), "");
        EXPECT_TRUE(dataFiles().empty());
    }
}

// What each function shows while its confirmation menu waits for a key: the
// title bar, the three lines of explanation and the menu at its fixed place,
// inside rows from 8 and columns from 29.
TEST_F(FileResetTest, ExplanationAndMenuAtTheirFixedPlaces) {
    struct Case {
        int function;
        std::vector<std::string> rows;   // rows 1-4
        std::vector<std::string> items;  // the menu's inside, rows 8-10 from column 29
    };
    const Case cases[] = {
        {1,
         {trimRight(centreTitle("Reset Ringout file financial data files for store 001")),
          "This function will reset all Ringout financial data to zero for the",
          "current and previous periods.  Once this function has been executed, any",
          "data located in these files cannot be recovered..."},
         {"  ", "Reset RingOut file", "Exit to main menu    "}},
        {2,
         {trimRight(centreTitle("Reset Projection history files for store 001")),
          "This function will reset all projection history values to zero.",
          "Projection history files should only be reset on a new store or",
          "when you wish to restart your history files from zero..."},
         {"  ", "Reset Projection history", "  Exit to main menu    "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("function " + std::to_string(c.function));
        std::vector<std::string> shown;
        std::vector<std::string> inside;
        std::string frameCorners;
        keyboard.then(keys::F1);
        keyboard.beforeKey = [&](const Key&) {
            for (int row = 1; row <= 4; ++row) shown.push_back(rowText(row));
            std::size_t longest = 0;
            for (const std::string& item : c.items) longest = std::max(longest, item.size());
            const int width = static_cast<int>(longest) + 1;
            for (int row = 8; row <= 10; ++row) inside.push_back(textAt(row, 29, width));
            frameCorners = textAt(7, 28, 1) + textAt(11, 29 + width, 1);
        };
        EXPECT_EQ(runFunction(c.function), mainMenu());
        keyboard.beforeKey = nullptr;

        EXPECT_EQ(shown, c.rows);
        ASSERT_EQ(inside.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(inside[i], fitText(c.items[i], static_cast<int>(inside[i].size())));
        EXPECT_EQ(frameCorners, "\xC9\xBC");  // the frame lies one cell outside
    }
}

TEST_F(FileResetTest, RingOutResetClearsSixtyTwoDaysStampsThemAndKeepsTheRest) {
    writeSystemRecordWithPeriod("08");
    putFile(data("ZPD006"), monthlyCalendar("89"));
    putFile(data("ZPDRING.001"), Bytes(70 * 256, 0xEE));
    putFile(data("ZPDRING2.001"), Bytes(70 * 180, 0xDD));
    keyboard.then(keys::Down).then(keys::Enter);

    EXPECT_EQ(runFunction(1), mainMenu());
    EXPECT_EQ(block.number(slot::functionCode), 999);

    const Bytes ring = fileBytes(data("ZPDRING.001"));
    ASSERT_EQ(ring.size(), 70u * 256);
    for (long r = 1; r <= 62; ++r) {
        SCOPED_TRACE("record " + std::to_string(r));
        const Bytes record(ring.begin() + (r - 1) * 256, ring.begin() + r * 256);
        EXPECT_EQ(Bytes(record.begin(), record.begin() + 248), Bytes(248, 0));
        const std::string tail(record.begin() + 248, record.end());
        const int month = r <= 31 ? 8 : 7;
        const long day = r <= 31 ? r : r - 31;
        EXPECT_EQ(tail, "  " + zeroPad(month, 2) + zeroPad(static_cast<double>(day), 2) + "89");
    }
    EXPECT_EQ(Bytes(ring.begin() + 62 * 256, ring.end()), Bytes(8 * 256, 0xEE));

    const Bytes ring2 = fileBytes(data("ZPDRING2.001"));
    ASSERT_EQ(ring2.size(), 70u * 180);
    EXPECT_EQ(Bytes(ring2.begin(), ring2.begin() + 62 * 180), Bytes(62 * 180, 0));
    EXPECT_EQ(Bytes(ring2.begin() + 62 * 180, ring2.end()), Bytes(8 * 180, 0xDD));

    EXPECT_EQ(rowText(1), trimRight(centreTitle("Reset Ringout file financial data files for store 001")));
    EXPECT_EQ(attrAt(1, 1), kHighlight);
    EXPECT_EQ(rowText(2), "This function will reset all Ringout financial data to zero for the");
    EXPECT_EQ(rowText(4), "data located in these files cannot be recovered...");
    EXPECT_EQ(rowText(23), "Process complete.  Returning to main menu...");
    EXPECT_EQ(attrAt(23, 1), attributeOf(7 + 16, 1));
}

TEST_F(FileResetTest, MissingRingOutFilesAreCreatedWithSixtyTwoRecords) {
    writeSystemRecordWithPeriod("08");
    putFile(data("ZPD006"), monthlyCalendar("89"));
    keyboard.then(keys::Down).then(keys::Enter);
    runFunction(1);
    EXPECT_EQ(fileLength(data("ZPDRING.001")), 62u * 256);
    EXPECT_EQ(fileBytes(data("ZPDRING2.001")), Bytes(62 * 180, 0));
}

TEST_F(FileResetTest, StampingProblemIsShownAndTheResetStillCompletes) {
    writeSystemRecordWithPeriod("08");  // and no ZPD006
    putFile(data("ZPDRING.001"), Bytes(62 * 256, 0xEE));
    std::string shownWhileWaiting;
    keyboard.then(keys::Down).then(keys::Enter).then("x");
    keyboard.beforeKey = [&](const Key& key) {
        if (key == "x") shownWhileWaiting = rowText(24);
    };

    EXPECT_EQ(runFunction(1), mainMenu());
    EXPECT_EQ(shownWhileWaiting, "No period calendar in ZPD006 - days not stamped. Press any key...");
    EXPECT_EQ(keyboard.remaining(), 0u);
    EXPECT_FALSE(std::filesystem::exists(data("ZPD006")));

    Bytes cleared(256, 0);
    std::fill(cleared.begin() + 248, cleared.end(), ' ');
    const Bytes ring = fileBytes(data("ZPDRING.001"));
    for (long r = 0; r < 62; ++r) {
        EXPECT_EQ(Bytes(ring.begin() + r * 256, ring.begin() + (r + 1) * 256), cleared) << "record " << r + 1;
    }
    EXPECT_EQ(rowText(23), "Process complete.  Returning to main menu...");
}

TEST_F(FileResetTest, BlankItemBeepsAndLeavingWritesNothing) {
    struct Case {
        const char* name;
        int function;
        std::vector<Key> keys;
        int beeps;
    };
    const Case cases[] = {
        {"F1 at the ring-out menu", 1, {keys::F1}, 0},
        {"the blank item, then F1", 1, {keys::Enter, keys::Enter, keys::F1}, 2},
        {"the exit item", 1, {keys::Down, keys::Down, keys::Enter}, 0},
        {"F1 at the projection menu", 2, {keys::F1}, 0},
        {"the blank item, then the exit item", 2, {keys::Enter, keys::Up, keys::Enter}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        speaker.sounds.clear();
        for (const Key& key : c.keys) keyboard.then(key);
        EXPECT_EQ(runFunction(c.function), mainMenu());
        EXPECT_EQ(speaker.beeps(), c.beeps);
        EXPECT_EQ(keyboard.remaining(), 0u);
        EXPECT_TRUE(dataFiles().empty());
    }
}

// Without a store the resets would make files of a store named "XXX" (or
// of none): the program says so in the error box and returns to the main
// menu, opening and creating nothing.
TEST_F(FileResetTest, WithoutAStoreNothingIsOpenedAndTheErrorBoxSaysSo) {
    putFile(data("ZPD010"), Bytes(256, ' '));
    putFile(data("ZPD006"), monthlyCalendar("89"));
    const std::vector<std::string> filesBefore = dataFiles();
    const Bytes storeControlBefore = fileBytes(data("ZPD010"));
    for (const char* storeNumber : {"XXX", "", "01", "0001", "A01", " 01", "01 "}) {
        for (int function : {1, 2}) {
            SCOPED_TRACE("store \"" + std::string(storeNumber) + "\", function " + std::to_string(function));
            block.setText(slot::storeNumber, storeNumber);
            screen.clear();
            std::string entryLine, message;
            keyboard.then("x").then(keys::Esc);  // the box stays until Esc
            keyboard.beforeKey = [&](const Key& key) {
                if (key != keys::Esc) return;
                entryLine = rowText(13);
                message = rowText(14);
            };
            EXPECT_EQ(runFunction(function), mainMenu());
            keyboard.beforeKey = nullptr;
            EXPECT_EQ(keyboard.remaining(), 0u);
            EXPECT_NE(entryLine.find("Data entry error [ " + std::string(storeNumber) + " ]"), std::string::npos)
                << entryLine;
            EXPECT_NE(message.find(kNoStoreSelected), std::string::npos) << message;
            EXPECT_EQ(block.number(slot::functionCode), 999) << "a restart does not ask again";
            EXPECT_EQ(rowText(1), "") << "no explanation screen";
            EXPECT_EQ(textAt(25, 1, 10), "\xB3-WAIT-  \xB3");
            EXPECT_EQ(dataFiles(), filesBefore);
            EXPECT_EQ(fileBytes(data("ZPD010")), storeControlBefore);
        }
    }
}

// "Process complete" stays on the screen until a key (which is taken) or
// the pause runs out, in one timed wait; only then comes the main menu.
TEST_F(FileResetTest, TheClosingMessageStaysUntilAKeyOrThePause) {
    writeSystemRecordWithPeriod("08");
    putFile(data("ZPD006"), monthlyCalendar("89"));
    for (int function : {1, 2}) {
        {
            SCOPED_TRACE("a key: function " + std::to_string(function));
            std::string shown, row25;
            keyboard.then(keys::Down).then(keys::Enter).then("x");
            keyboard.beforeKey = [&](const Key& key) {
                if (key != "x") return;
                shown = rowText(23);
                row25 = rowText(25);
            };
            EXPECT_EQ(runFunction(function), mainMenu());
            keyboard.beforeKey = nullptr;
            EXPECT_EQ(shown, "Process complete.  Returning to main menu...");
            EXPECT_EQ(row25, "") << "the main menu is not on its way yet";
            EXPECT_EQ(keyboard.remaining(), 0u) << "the key was taken";
            EXPECT_EQ(textAt(25, 1, 10), "\xB3-WAIT-  \xB3");
        }
        {
            SCOPED_TRACE("no key: function " + std::to_string(function));
            keyboard.then(keys::Down).then(keys::Enter);
            const int idleBefore = keyboard.idleAnswers;
            EXPECT_EQ(runFunction(function), mainMenu());
            EXPECT_EQ(keyboard.idleAnswers, idleBefore - 1) << "one timed wait, that ran out";
            EXPECT_EQ(rowText(23), "Process complete.  Returning to main menu...");
        }
    }
}

TEST_F(FileResetTest, TheConfirmationMenuNamesItsKeysAndTheHintGoesWithIt) {
    for (int function : {1, 2}) {
        SCOPED_TRACE(function);
        std::vector<std::string> hints;
        keyboard.beforeKey = [&](const Key&) { hints.push_back(rowText(25)); };
        keyboard.then(keys::Enter).then(keys::F1);  // the blank item, then F1
        EXPECT_EQ(runFunction(function), mainMenu());
        keyboard.beforeKey = nullptr;
        const std::string hint = "Up/Down: move   Enter: choose   [F1]: back to the main menu";
        EXPECT_EQ(hints, (std::vector<std::string>{hint, hint}));
        EXPECT_EQ(rowText(25), "\xB3-WAIT-  \xB3");
    }
}

TEST_F(FileResetTest, ProjectionResetClearsSevenRecordsAndKeepsTheirOtherBytes) {
    putFile(data("ZPDAYSTK.001"), Bytes(9 * 256, 0xCC));
    keyboard.then(keys::Down).then(keys::Enter);
    EXPECT_EQ(runFunction(2), mainMenu());

    const Bytes history = fileBytes(data("ZPDAYSTK.001"));
    ASSERT_EQ(history.size(), 9u * 256);
    for (long r = 0; r < 7; ++r) {
        SCOPED_TRACE("record " + std::to_string(r + 1));
        EXPECT_EQ(Bytes(history.begin() + r * 256, history.begin() + r * 256 + 144), Bytes(144, 0));
        EXPECT_EQ(Bytes(history.begin() + r * 256 + 144, history.begin() + (r + 1) * 256), Bytes(112, 0xCC));
    }
    EXPECT_EQ(Bytes(history.begin() + 7 * 256, history.end()), Bytes(2 * 256, 0xCC));
    EXPECT_EQ(rowText(1), trimRight(centreTitle("Reset Projection history files for store 001")));
    EXPECT_EQ(rowText(23), "Process complete.  Returning to main menu...");
}

TEST_F(FileResetTest, NewProjectionHistoryFileHoldsSevenZeroRecords) {
    keyboard.then(keys::Down).then(keys::Enter);
    runFunction(2);
    EXPECT_EQ(fileBytes(data("ZPDAYSTK.001")), Bytes(7 * 256, 0));
}

TEST_F(FileResetTest, FileFailureCarriesTheLocationOfItsStep) {
    putFile(data("notadirectory"), Bytes(1, 'x'));
    block.setText(slot::dataPath, data("notadirectory").string() + "/");
    keyboard.then(keys::Down).then(keys::Enter);
    try {
        runFunction(2);
        ADD_FAILURE() << "no failure reported";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.location != 0 ? error.location : ctx.location, 15210);
    }
}


// ---- all or nothing

// Each reset with the files it replaces, as they are before it runs.
struct ResetCase {
    const char* name;
    int function;
    std::map<std::string, Bytes> before;
};

class ResetSafetyTest : public FileResetTest {
protected:
    ResetSafetyTest() {
        writeSystemRecordWithPeriod("08");
        putFile(data("ZPD006"), monthlyCalendar("89"));
    }

    static std::vector<ResetCase> cases() {
        return {
            {"ring-out", 1, {{"ZPDRING.001", Bytes(70 * 256, 0xEE)}, {"ZPDRING2.001", Bytes(70 * 180, 0xDD)}}},
            {"projection history", 2, {{"ZPDAYSTK.001", Bytes(9 * 256 + 100, 0xCC)}}},
        };
    }

    void putFiles(const ResetCase& c) {
        for (const std::string& name : dataFiles())
            if (name != "ZPD010" && name != "ZPD006") fs::remove(data(name));
        for (const auto& [name, bytes] : c.before) putFile(data(name), bytes);
    }

    // The files as a reset left them undisturbed.
    std::map<std::string, Bytes> afterAReset(const ResetCase& c) {
        putFiles(c);
        keyboard.then(keys::Down).then(keys::Enter);
        runFunction(c.function);
        std::map<std::string, Bytes> after;
        for (const auto& [name, bytes] : c.before) after[name] = fileBytes(data(name));
        return after;
    }

    // How many of the reset's files are new; each must be wholly old or new.
    int newFiles(const ResetCase& c, const std::map<std::string, Bytes>& after) {
        int count = 0;
        for (const auto& [name, bytes] : c.before) {
            const Bytes now = fileBytes(data(name));
            EXPECT_TRUE(now == bytes || now == after.at(name)) << name << " is neither old nor new";
            count += now == after.at(name) ? 1 : 0;
        }
        return count;
    }

    std::vector<std::string> namesOf(const ResetCase& c) const {
        std::vector<std::string> names{"ZPD006", "ZPD010"};
        for (const auto& entry : c.before) names.push_back(entry.first);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Killed at each step that changes the disk, a reset leaves each of its
// files wholly old or wholly new; once the next program opens one of them,
// they are all old or all new and nothing else is left.
TEST_F(ResetSafetyTest, AResetKilledAtEveryStepLeavesAllItsFilesOldOrAllNew) {
    for (const ResetCase& c : cases()) {
        const std::map<std::string, Bytes> after = afterAReset(c);
        std::set<int> outcomes;
        int step = 1;
        for (; step < 100; ++step) {
            SCOPED_TRACE(std::string(c.name) + ", killed at step " + std::to_string(step));
            putFiles(c);
            fs::remove(data("ZPDAUDIT"));
            const int ended = testing::crashAtStep(step, [&] {
                keyboard.then(keys::Down).then(keys::Enter);
                runFunction(c.function);
            });
            if (ended == 0) break;
            ASSERT_EQ(ended, testing::kCrashed);
            newFiles(c, after);
            RecordFile(data(c.before.begin()->first), 256, OpenMode::readOnly);
            const int fresh = newFiles(c, after);
            EXPECT_TRUE(fresh == 0 || fresh == static_cast<int>(c.before.size())) << fresh << " files new";
            EXPECT_TRUE(testing::journalAgrees(directory.path(), fresh != 0));
            outcomes.insert(fresh);
            EXPECT_EQ(dataFiles(), namesOf(c));
        }
        EXPECT_EQ(outcomes, (std::set<int>{0, static_cast<int>(c.before.size())})) << c.name;
    }
}

// A full disk at any write of a reset leaves every file as it was, nothing
// beside them, and the error handler says so.
TEST_F(ResetSafetyTest, AFullDiskDuringAResetLeavesTheOldFilesAndSaysSo) {
    testing::CurrentDirectory inside(directory.path());  // where the error log goes
    for (const ResetCase& c : cases()) {
        int write = 1;
        for (; write < 100; ++write) {
            SCOPED_TRACE(std::string(c.name) + ", disk full at write " + std::to_string(write));
            putFiles(c);
            fs::remove(data("ZPDELOG"));
            fs::remove(data("ZPDAUDIT"));
            testing::FullDiskAtWrite full(write);
            keyboard.then(keys::Down).then(keys::Enter).then(keys::Enter);
            std::string shown;  // row 1 when the last Enter is asked for
            keyboard.beforeKey = [&](const Key&) { shown = rowText(1); };
            block.setNumber(slot::functionCode, static_cast<float>(c.function));
            runStarted(ctx, {"ZP0150", "4.1:007"}, &run);
            keyboard.beforeKey = nullptr;
            if (!full.reached(write)) break;
            EXPECT_NE(shown.find("PROG. ZP0150 ERROR # 61 "), std::string::npos) << shown;
            EXPECT_NE(testing::fileText(data("ZPDELOG")).find("ERROR   61"), std::string::npos);
            for (const auto& [name, bytes] : c.before) EXPECT_EQ(fileBytes(data(name)), bytes) << name;
            std::vector<std::string> expected = namesOf(c);
            expected.push_back("ZPDELOG");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(dataFiles(), expected);
            EXPECT_TRUE(testing::journalAgrees(directory.path(), false));
        }
        EXPECT_GT(write, static_cast<int>(c.before.size())) << "every file was written";
    }
}

// A link planted in place of a file of a reset is refused (75, also when
// it leads nowhere): its target is untouched, and so are the reset's other
// files.
TEST_F(ResetSafetyTest, ALinkInPlaceOfAFileOfAResetIsRefused) {
    testing::TemporaryDirectory elsewhere;
    for (const ResetCase& c : cases()) {
        for (const auto& linked : c.before) for (const char* pointsAt : {"target", "missing"}) {
            SCOPED_TRACE(std::string(c.name) + ", a link in place of " + linked.first + " to " + pointsAt);
            putFiles(c);
            putFile(elsewhere.path() / "target", Bytes(62 * 256, 'T'));
            fs::remove(data(linked.first));
            fs::create_symlink(elsewhere.path() / pointsAt, data(linked.first));
            keyboard.then(keys::Down).then(keys::Enter);
            int number = 0;
            try {
                runFunction(c.function);
            } catch (const RuntimeError& error) {
                number = error.number;
            }
            EXPECT_EQ(number, errnum::pathFileAccess);
            EXPECT_EQ(fileBytes(elsewhere.path() / "target"), Bytes(62 * 256, 'T'));
            EXPECT_FALSE(fs::exists(elsewhere.path() / "missing"));
            EXPECT_TRUE(fs::is_symlink(data(linked.first)));
            for (const auto& [name, bytes] : c.before) {
                if (name == linked.first) continue;
                EXPECT_EQ(fileBytes(data(name)), bytes) << name;
            }
            EXPECT_EQ(dataFiles(), namesOf(c));
        }
    }
}

// The reset only reads the period calendar: one its user may not write does
// not stop it. One that is no file is refused before anything is changed.
TEST_F(ResetSafetyTest, TheCalendarIsOnlyRead) {
    const ResetCase ringOut = cases().front();
    const std::map<std::string, Bytes> after = afterAReset(ringOut);
    putFiles(ringOut);
    for (const auto& entry : ringOut.before) fs::remove(data(entry.first));
    fs::remove(data("ZPDAUDIT"));  // the user's own journal, as the files are
    fs::permissions(data("ZPD006"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(directory.path(), fs::perms::all);
    EXPECT_EQ(testing::asUnprivilegedUser([&] {
                  keyboard.then(keys::Down).then(keys::Enter);
                  runFunction(1);
                  return 0;
              }),
              0);
    // Made anew by the reset: the 62 records of the files read before.
    for (const auto& [name, bytes] : after) {
        const std::size_t length = 62 * (name == "ZPDRING.001" ? 256 : 180);
        EXPECT_EQ(fileBytes(data(name)), Bytes(bytes.begin(), bytes.begin() + length)) << name;
    }
    EXPECT_EQ(fileBytes(data("ZPD006")), monthlyCalendar("89"));

    for (const char* kind : {"a directory", "a FIFO"}) {
        SCOPED_TRACE(std::string("ZPD006 is ") + kind);
        putFiles(ringOut);
        fs::remove(data("ZPD006"));
        if (std::string(kind) == "a directory") {
            fs::create_directory(data("ZPD006"));
        } else {
            ASSERT_EQ(::mkfifo(data("ZPD006").c_str(), 0600), 0);
        }
        keyboard.then(keys::Down).then(keys::Enter);
        int number = 0;
        try {
            runFunction(1);
        } catch (const RuntimeError& error) {
            number = error.number;
        }
        EXPECT_EQ(number, errnum::pathFileAccess);
        for (const auto& [name, bytes] : ringOut.before) EXPECT_EQ(fileBytes(data(name)), bytes) << name;
        fs::remove(data("ZPD006"));
    }
}

}  // namespace
}  // namespace zp::fileReset
