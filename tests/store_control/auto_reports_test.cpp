// The auto reports of the store control program: the day codes, a day's two
// queue files loaded into the table and written back, the table's editing,
// and the report list read from rptdir and browsed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "library/errhand.h"
#include "library/store_check.h"
#include "library/text.h"
#include "platform/files/record_file.h"
#include "store_control/auto_reports.h"
#include "store_control/program_state.h"
#include "store_control/store_control.h"
#include "store_files/layouts.h"
#include "tests/support/journal_check.h"
#include "tests/support/program_fixture.h"

namespace zp::storeControl {
namespace {

using testing::fileBytes;
using testing::fileText;
using testing::putFile;
namespace rd = reportDirectoryEntry;
namespace queue = autoReportQueue;

const char* const kOutputMessage = "Must be [D] for Disk [P] for printer.";

std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct Report {
    std::string status;
    std::string type;
    std::string description;
    std::string name;
};

Bytes reportDirectory(const std::vector<Report>& reports) {
    Bytes file;
    for (const Report& r : reports) {
        Bytes record = rd::layout.newRecord();
        RecordView view(record);
        view.setText(rd::status, r.status);
        view.setText(rd::reportType, r.type);
        view.setText(rd::description, r.description);
        view.setText(rd::reportName, r.name);
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

// The demo's kinds of report, one of each type, and a deleted one.
std::vector<Report> someReports() {
    return {{" ", " 0", "System backup", "SYSBKUP"},    {" ", " 1", "Inventory variance", "INVVAR"},
            {"D", " 2", "Old payroll summary", "PAYOLD"}, {" ", " 2", "Payroll hours", "PAYHRS"},
            {" ", " 4", "Hourly sales and labour", "HOURLY"}, {" ", " 6", "Current day summary", "CURSUMM"},
            {" ", " 8", "Period to date summary", "PTDSUMM"}};
}

struct AutoRun : testing::ProgramFixture {
    ProgramState state{ctx};

    std::filesystem::path queueOf(int day, std::string_view key) const {
        return ctx.fileOf(queue::ofDay(day), key);
    }
    std::filesystem::path storeQueue(int day = 1, std::string_view key = "007") const { return queueOf(day, key); }
    std::filesystem::path summaryQueue(int day = 1) const { return queueOf(day, "sum"); }
    std::filesystem::path rptdir() const { return ctx.fileOf(rd::file); }
    void putLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
        putFile(path, bytesOf(crlf(lines)));
    }
    void reports(const std::vector<Report>& entries) { putFile(rptdir(), reportDirectory(entries)); }

    AutoRun& type(std::string_view text) {
        keyboard.type(text);
        return *this;
    }
    AutoRun& then(const Key& key) {
        keyboard.then(key);
        return *this;
    }
    AutoRun& times(int count, const Key& key) {
        for (int i = 0; i < count; ++i) keyboard.then(key);
        return *this;
    }
    // Ends the editing (F1 in a name field) and leaves the day selection.
    void leave(std::string_view key = "007") {
        keyboard.then(keys::F1).then(keys::F1);
        run(key);
    }
    void run(std::string_view key = "007") {
        autoReports(state, key);
        EXPECT_EQ(keyboard.remaining(), 0u) << "keys left over";
    }
};

class AutoReportsTest : public ::testing::Test, public AutoRun {};

// ---- Days

TEST(AutoReportDays, EachSelectionHasItsCodeNameAndFiles) {
    const char* const codes[] = {"FRI", "SAT", "SUN", "MON", "TUE", "WED", "THU", "EOP"};
    const char* const names[] = {"Friday...", "Saturday.", "Sunday...", "Monday...",
                                 "Tuesday..", "Wednesday", "Thursday.", "E.O.P... "};
    for (int day = 1; day <= kDayCount; ++day) {
        EXPECT_EQ(dayCode(day), codes[day - 1]);
        EXPECT_EQ(dayName(day), names[day - 1]);
        EXPECT_EQ(queue::ofDay(day).name, "QUE" + dayCode(day) + ".");
        EXPECT_TRUE(queue::ofDay(day).perStore);
    }
    EXPECT_EQ(dayCode(0), "");
    EXPECT_EQ(dayCode(9), "");
    testing::ProgramFixture f;
    const DayFiles files = dayFiles(f.ctx, 1, "007");
    EXPECT_EQ(files.storeQueue.filename(), "QUEFRI.007");
    EXPECT_EQ(files.summaryQueue.filename(), "QUEFRI.sum");
    EXPECT_EQ(dayFiles(f.ctx, 8, "012").storeQueue.filename(), "QUEEOP.012");
}

TEST_F(AutoReportsTest, TheDaySelectionDrawsItsBoxAndBeepsAtAnythingButOneToEight) {
    std::vector<std::string> rows;
    keyboard.beforeKey = [&](const Key& key) {
        if (rows.empty() && key == keys::F1)
            for (int row = 1; row <= 14; ++row) rows.push_back(textAt(row, 9, 24));
    };
    type("9").type("0").type("?").then(keys::F1);
    run();
    EXPECT_EQ(speaker.beeps(), 3);
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0].substr(6, 12), "Auto Reports");
    // The window's inside is columns 10 to 31; the box fills 21 of them.
    EXPECT_EQ(rows[1], "\xBA \xDA" + std::string(18, '\xC4') + "\xBF \xBA");
    EXPECT_EQ(rows[2], "\xBA \xB3Select Day to view\xB3 \xBA");
    EXPECT_EQ(rows[10], "\xBA \xB3[8] End of Period \xB3 \xBA");
    EXPECT_EQ(rows[11], "\xBA \xC0" + std::string(18, '\xC4') + "\xD9 \xBA");
    EXPECT_EQ(rows[13].substr(2, 17), "Enter selection :");
    EXPECT_EQ(ctx.windows.depth, 0) << "F1 closes the window";
    EXPECT_FALSE(std::filesystem::exists(storeQueue())) << "no day was loaded";
}

TEST_F(AutoReportsTest, TheFrameColoursAreZeroInsideAndRestoredAfter) {
    block.setNumber(slot::frameFg, 3);
    block.setNumber(slot::frameBg, 4);
    float inside = -1;
    keyboard.beforeKey = [&](const Key&) { inside = block.number(slot::frameFg) + block.number(slot::frameBg); };
    then(keys::F1);
    run();
    EXPECT_EQ(inside, 0.0f);
    EXPECT_EQ(block.number(slot::frameFg), 3.0f);
    EXPECT_EQ(block.number(slot::frameBg), 4.0f);
}

// ---- Loading and saving a day

TEST(AutoReportQueue, LinesFillTheRowsStoreQueueFirstAndShortLinesArePadded) {
    const DayQueue day = queueOfLines({"PAYHRS  P 007", "AB", ""}, {"CURSUMM D sum", "X       Dsum"});
    EXPECT_EQ(day.rows[0], (QueueRow{"PAYHRS  ", "P ", "1"}));
    EXPECT_EQ(day.rows[1], (QueueRow{"AB      ", "  ", "1"}));
    EXPECT_EQ(day.rows[2], (QueueRow{"        ", "  ", "1"}));
    EXPECT_EQ(day.rows[3], (QueueRow{"CURSUMM ", "D ", "6"}));
    EXPECT_EQ(day.rows[4], (QueueRow{"X       ", "Ds", "6"}));
    EXPECT_EQ(day.rows[5], QueueRow{});
    EXPECT_EQ(day.linesBeyond(), 0u);
}

TEST_F(AutoReportsTest, MissingQueueFilesAreCreatedEmptyAndAnUnchangedDayIsWrittenBack) {
    type("3").leave();
    EXPECT_TRUE(std::filesystem::exists(storeQueue(3)));
    EXPECT_EQ(fileBytes(storeQueue(3)).size(), 0u);
    EXPECT_EQ(fileBytes(summaryQueue(3)).size(), 0u);
}

TEST_F(AutoReportsTest, TheTableShowsBothQueuesAndTheSaveWritesEachRowToItsQueue) {
    putLines(storeQueue(), {"PAYHRS  P 007", "INVVAR  D 007"});
    putLines(summaryQueue(), {"CURSUMM D sum", "PTDSUMM P sum"});
    std::vector<std::string> rows;
    std::uint8_t heading = 0;
    keyboard.beforeKey = [&](const Key& key) {
        if (rows.empty() && key == keys::F1) {
            for (int row = 1; row <= 8; ++row) rows.push_back(textAt(row, 10, 28));
            heading = attrAt(2, 11);
        }
    };
    type("1").leave();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].substr(5, 12), "Friday...\xCD\xCD\xCD");
    EXPECT_EQ(rows[1], " Name      Output D/P       ");
    EXPECT_EQ(rows[2], " PAYHRS       P             ");
    // The summary queue's rows are every store's: marked in the free columns.
    EXPECT_EQ(rows[4], " CURSUMM      D  all stores ");
    EXPECT_EQ(rows[5], " PTDSUMM      P  all stores ");
    EXPECT_EQ(rows[6], std::string(28, ' '));
    EXPECT_EQ(heading, attributeOf(15, 1)) << "the heading is bright";
    EXPECT_EQ(fileText(storeQueue()), crlf({"PAYHRS  P 007", "INVVAR  D 007"}));
    EXPECT_EQ(fileText(summaryQueue()), crlf({"CURSUMM D sum", "PTDSUMM P sum"}));
}

TEST_F(AutoReportsTest, TwoStoresSeeTheSameSummaryQueue) {
    putLines(storeQueue(1, "008"), {"HOURLY  D 008"});
    // Store 007 adds a summary row of its own: the report list knows CURSUMM.
    reports(someReports());
    type("1").then(Key("?")).times(4, keys::Down).then(keys::Enter).type("P");
    leave("007");
    EXPECT_EQ(fileText(summaryQueue()), crlf({"CURSUMM P sum"}));
    EXPECT_EQ(fileText(storeQueue(1, "007")), "");

    // Store 008 sees it after its own row, and its save writes it back.
    std::string seen;
    keyboard.beforeKey = [&](const Key& key) {
        if (seen.empty() && key == Key("X")) seen = textAt(4, 11, 15);
    };
    type("1").type("X").then(keys::Enter).type("d");  // its own row renamed
    leave("008");
    EXPECT_EQ(seen, "CURSUMM      P ");
    EXPECT_EQ(fileText(storeQueue(1, "008")), crlf({"X       D 008"}));
    EXPECT_EQ(fileText(summaryQueue()), crlf({"CURSUMM P sum"}));
}

// Two stations edit the same day of two stores at once: the one that
// saves last keeps what the first saved to the shared summary queue.
TEST_F(AutoReportsTest, ASummaryQueueSavedByAnotherStationMeanwhileKeepsItsChanges) {
    putLines(summaryQueue(), {"CURSUMM D sum", "WTDSUMM D sum"});
    const DayFiles mine = dayFiles(ctx, 1, "007");
    const DayFiles theirs = dayFiles(ctx, 1, "008");
    DayQueue day = loadDay(mine);
    DayQueue other = loadDay(theirs);

    // The other station removes WTDSUMM and adds PTDSUMM, and saves first.
    other.rows[1] = {"        ", "  ", ""};
    other.rows[2] = {"PTDSUMM ", "P ", "8"};
    saveDay(ctx, theirs, other, "008");
    // This station changes CURSUMM to the printer and adds a store report.
    day.rows[0].output = "P ";
    day.rows[2] = {"HOURLY  ", "D ", "1"};
    saveDay(ctx, mine, day, "007");

    EXPECT_EQ(fileText(summaryQueue()), crlf({"PTDSUMM P sum", "CURSUMM P sum"}));
    EXPECT_EQ(fileText(storeQueue(1, "007")), crlf({"HOURLY  D 007"}));
}

// Stores 007 and 008 each add the week to date summary to Friday, on two
// stations at once: the shared summary queue holds it once, whichever saves
// first.
TEST_F(AutoReportsTest, ASummaryReportBothStoresAddIsQueuedOnce) {
    for (const bool sevenFirst : {true, false}) {
        SCOPED_TRACE(sevenFirst ? "007 first" : "008 first");
        putLines(summaryQueue(), {"CURSUMM D sum"});
        putLines(storeQueue(1, "008"), {"HOURLY  D 008"});
        const DayFiles seven = dayFiles(ctx, 1, "007");
        const DayFiles eight = dayFiles(ctx, 1, "008");
        DayQueue ofSeven = loadDay(seven);
        DayQueue ofEight = loadDay(eight);
        ofSeven.rows[1] = {"WTDSUMM ", "D ", " 7"};
        ofEight.rows[2] = {"WTDSUMM ", "D ", " 7"};
        ofEight.rows[0].output = "P ";
        if (sevenFirst) saveDay(ctx, seven, ofSeven, "007");
        saveDay(ctx, eight, ofEight, "008");
        if (!sevenFirst) saveDay(ctx, seven, ofSeven, "007");
        EXPECT_EQ(fileText(summaryQueue()), crlf({"CURSUMM D sum", "WTDSUMM D sum"}));
        EXPECT_EQ(fileText(storeQueue(1, "008")), crlf({"HOURLY  P 008"}));
        EXPECT_EQ(fileText(storeQueue(1, "007")), "");
    }
}

TEST(AutoReportQueue, MergedLinesKeepAnotherStationsChanges) {
    using Lines = std::vector<std::string>;
    const struct {
        Lines loaded, saved, now, merged;
    } cases[] = {
        // Nobody else saved: the operator's lines as they stand.
        {{"A", "B"}, {"B", "C"}, {"A", "B"}, {"B", "C"}},
        // Another station added D: kept, the operator's removal and addition applied.
        {{"A", "B"}, {"B", "C"}, {"A", "B", "D"}, {"B", "D", "C"}},
        // Another station removed what the operator kept: it stays removed.
        {{"A", "B"}, {"A", "B", "C"}, {"A"}, {"A", "C"}},
        // A line twice: the operator's one removal takes one of them.
        {{"A", "A"}, {"A"}, {"A", "A", "B"}, {"A", "B"}},
        // The operator removed what the other station removed too.
        {{"A", "B"}, {"A"}, {"A"}, {"A"}},
        // Both added the same line: it is there once.
        {{}, {"W"}, {"W"}, {"W"}},
        {{"C"}, {"C", "W"}, {"C", "W", "P"}, {"C", "W", "P"}},
        // Both made the same change to one row, another station one more.
        {{"A", "X D", "B"}, {"A", "X P", "B"}, {"A", "X P", "B", "E"}, {"A", "X P", "B", "E"}},
        // A line both removed is gone, whatever else each did.
        {{"A", "B", "C"}, {"A", "C", "D"}, {"E", "A", "C"}, {"E", "A", "C", "D"}},
        // Each one's change where it was made: a row added in the middle
        // stays there, another station's added at the end too.
        {{"A", "B"}, {"A", "W", "B"}, {"A", "B", "P"}, {"A", "W", "B", "P"}},
        // The same line added by both, and once more by this station.
        {{"A"}, {"A", "W", "W"}, {"A", "W"}, {"A", "W", "W"}},
    };
    for (const auto& c : cases) EXPECT_EQ(mergedLines(c.loaded, c.saved, c.now), c.merged);
}

TEST_F(AutoReportsTest, ABlankedRowIsLeftOutOfBothFiles) {
    putLines(storeQueue(), {"PAYHRS  P 007", "INVVAR  D 007"});
    putLines(summaryQueue(), {"CURSUMM D sum"});
    // Row 1 cleared with blanks, its output kept; row 3 (the summary) too.
    type("1").type(" ").then(keys::Enter).then(keys::Enter);
    then(keys::Enter).then(keys::Enter);
    type(" ").then(keys::Enter).then(keys::Enter);
    leave();
    EXPECT_EQ(fileText(storeQueue()), crlf({"INVVAR  D 007"}));
    EXPECT_EQ(fileText(summaryQueue()), "");
}

TEST_F(AutoReportsTest, ASmallDIsStoredAsDAndBlankAndXOnANamedRowAreRefused) {
    std::vector<std::string> messages;
    keyboard.beforeKey = [&](const Key& key) {
        if (key == keys::Esc) {
            std::string screen;
            for (int row = 1; row <= 25; ++row) screen += rowText(row) + "\n";
            messages.push_back(screen);
        }
    };
    // Row 1: "ABC", output "x" refused, then "d". Row 2: "DEF", Enter on a
    // blank output refused, then Up (back) refused, then "p".
    type("1").type("ABC").then(keys::Enter).type("x").then(keys::Esc).type("d");
    type("DEF").then(keys::Enter).then(keys::Enter).then(keys::Esc).then(keys::Up).then(keys::Esc).type("p");
    leave();
    ASSERT_EQ(messages.size(), 3u);
    for (const std::string& screen : messages) EXPECT_NE(screen.find(kOutputMessage), std::string::npos);
    EXPECT_EQ(speaker.beeps(), 0) << "the error box signals with its own tones";
    EXPECT_EQ(fileText(storeQueue()), crlf({"ABC     D 007", "DEF     P 007"}));
}

TEST_F(AutoReportsTest, F1InARefusedOutputFieldIsCheckedTooAndABlankRowTakesAnyOutput) {
    // Row 1 "ABC" with output blank: F1 is refused, then "P" and F1.
    // Row 2 is blank: "Q" as its output is taken, and the row is not saved.
    type("1").type("ABC").then(keys::Enter).then(keys::F1).then(keys::Esc).type("P");
    then(keys::Enter).type("Q");
    leave();
    EXPECT_EQ(fileText(storeQueue()), crlf({"ABC     P 007"}));
}

TEST_F(AutoReportsTest, BackGoesToTheRowBeforeFromRowOneToRowTwentyAndFromOutputToName) {
    // Up in row 1's name: row 20's name, "LAST" and "D"; row 1 comes
    // next: "ONE" and "P"; Up in row 2's name: row 1's again, Enter keeps
    // it; Up in its output: row 1's name again, "UNO", Enter keeps "P".
    type("1").then(keys::Up).type("LAST").then(keys::Enter).type("D");
    type("ONE").then(keys::Enter).type("P");
    then(keys::Up).then(keys::Enter).then(keys::Up);
    type("UNO").then(keys::Enter).then(keys::Enter);
    leave();
    EXPECT_EQ(fileText(storeQueue()), crlf({"UNO     P 007", "LAST    D 007"}));
}

// ---- The report list

TEST_F(AutoReportsTest, PickingAReportFromTheListNamesTheRowAndASummaryGoesToTheSummaryQueue) {
    reports(someReports());
    std::vector<std::string> list;
    std::string help;
    std::uint8_t frame = 0;
    keyboard.beforeKey = [&](const Key& key) {
        if (list.empty() && key == keys::Down) {
            for (int row = 13; row <= 24; ++row) list.push_back(textAt(row, 20, 58));
            help = rowText(25);
            frame = attrAt(13, 20);
        }
    };
    // "?" opens the list at once; the sixth listed entry (PTDSUMM) and "D";
    // then "?" again: the list is where it was left; up to the first
    // (SYSBKUP) and "P".
    type("1").then(Key("?")).times(5, keys::Down).then(keys::Enter).type("D");
    then(Key("?")).times(5, keys::Up).then(keys::Enter).type("P");
    leave();
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[0], "\xC9" + std::string(56, '\xCD') + "\xBB");
    EXPECT_EQ(list[5].substr(1, 56), "SYSTEM      \xFE SYSBKUP  \xFE System backup                  ");
    EXPECT_EQ(list[6].substr(1, 55), "INVENTORY   \xFE INVVAR   \xFE " + fitText("Inventory variance", 30));
    EXPECT_EQ(list[7].substr(1, 21), "PAYROLL     \xFE PAYHRS ") << "the deleted entry is not listed";
    EXPECT_EQ(help, browseHelpLine());
    EXPECT_EQ(frame, attributeOf(15, 1)) << "the frame in normalFg + 8";
    EXPECT_EQ(fileText(storeQueue()), crlf({"SYSBKUP P 007"}));
    EXPECT_EQ(fileText(summaryQueue()), crlf({"PTDSUMM D sum"}));
    EXPECT_TRUE(state.listTaken);
    EXPECT_EQ(block.number(slot::frameFg), 0.0f);
}

// A change to a row of the summary queue is one to every store's day: row
// 25 says so, until the next change; a store's own row says nothing.
TEST(AutoReportsSharedRows, AChangeToASharedRowIsSaidToApplyToEveryStore) {
    const std::string told = "CURSUMM is shared by all stores: the change applies to every store";
    struct Case {
        const char* what;
        std::vector<std::string> keys;  // from row 1's name field; then F1
        std::string row25;
        std::string mark;  // row 3's mark after the change
    };
    const Case cases[] = {
        {"a shared row cleared", {"Enter", "Enter", " ", "Enter"}, told, "          "},
        {"a shared row replaced", {"Enter", "Enter", "X", "Enter"}, told, "all stores"},
        {"a shared row's output changed", {"Enter", "Enter", "Enter", "P"}, told, "all stores"},
        {"a store's own row cleared", {" ", "Enter"}, "", "all stores"},
        {"a shared row passed over", {"Enter", "Enter", "Enter", "Enter"}, "", "all stores"},
        {"the next change, to a store's row", {"Enter", "Enter", " ", "Enter", "Enter", "Y", "Enter", "D"}, "", "          "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoRun f;
        f.putLines(f.storeQueue(), {"PAYHRS  P 007"});
        f.putLines(f.summaryQueue(), {"CURSUMM D sum"});
        std::string row25 = "unread", mark;
        f.keyboard.beforeKey = [&](const Key& key) {
            if (row25 == "unread" && key == keys::F1) {
                row25 = f.rowText(25);
                mark = f.textAt(4, 27, 10);
            }
        };
        f.type("1");
        for (const std::string& key : c.keys) testing::pressInput(f.keyboard, key);
        f.leave();
        EXPECT_EQ(row25, c.row25);
        EXPECT_EQ(mark, c.mark);
    }
}

TEST_F(AutoReportsTest, EscInTheListAsksTheNameAgain) {
    reports(someReports());
    int nameFields = 0;
    keyboard.beforeKey = [&](const Key& key) {
        if (key == Key("A")) nameFields = ctx.windows.depth;
    };
    type("1").then(Key("?")).then(keys::Esc).type("ABC").then(keys::Enter).type("P");
    leave();
    EXPECT_EQ(nameFields, 2) << "the list's window is closed; the day's and its table's stay";
    EXPECT_EQ(fileText(storeQueue()), crlf({"ABC     P 007"}));
}

TEST_F(AutoReportsTest, AQuestionMarkAfterTextOpensTheListToo) {
    reports(someReports());
    type("1").type("AB?").then(keys::Enter).then(keys::Down).then(keys::Enter).type("D");
    leave();
    EXPECT_EQ(fileText(storeQueue()), crlf({"INVVAR  D 007"}));
}

TEST_F(AutoReportsTest, ASummaryTypedByNameKeepsItsRowsKindUntilTheListHasBeenUsed) {
    reports(someReports());
    putLines(storeQueue(), {"PAYHRS  P 007"});
    putLines(summaryQueue(), {"PTDSUMM D sum"});
    // Before the list: row 1 (store) becomes CURSUMM, row 2 (summary)
    // HOURLY, and the new row 3 CURSUMM: each keeps its row's queue.
    type("1").type("CURSUMM").then(keys::Enter).then(keys::Enter);
    type("HOURLY").then(keys::Enter).then(keys::Enter);
    type("CURSUMM").then(keys::Enter).type("P");
    leave();
    EXPECT_EQ(fileText(storeQueue()), crlf({"CURSUMM P 007", "CURSUMM P 007"}));
    EXPECT_EQ(fileText(summaryQueue()), crlf({"HOURLY  D sum"}));

    // The list opened once (and left): the names find their entries.
    type("1").then(Key("?")).then(keys::Esc);
    type("CURSUMM").then(keys::Enter).then(keys::Enter);
    type("HOURLY").then(keys::Enter).then(keys::Enter);
    leave();
    // Row 1 CURSUMM is a summary now, row 2 HOURLY a store report; row 3
    // (HOURLY, loaded from the summary queue) is not touched.
    EXPECT_EQ(fileText(storeQueue()), crlf({"HOURLY  P 007"}));
    EXPECT_EQ(fileText(summaryQueue()), crlf({"CURSUMM P sum", "HOURLY  D sum"}));
}

TEST(ReportDirectory, DeletedEntriesAreLeftOutAndTheRecordOrderKept) {
    testing::ProgramFixture f;
    const std::filesystem::path path = f.ctx.fileOf(rd::file);
    Bytes file = reportDirectory(someReports());
    file.insert(file.end(), 20, 'Z');  // a partial last record
    putFile(path, file);
    const ReportDirectory directory = readReportDirectory(path);
    ASSERT_EQ(directory.entries.size(), 6u);
    EXPECT_EQ(directory.listed, 6u);
    const char* const names[] = {"SYSBKUP ", "INVVAR  ", "PAYHRS  ", "HOURLY  ", "CURSUMM ", "PTDSUMM "};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(directory.entries[i].name, names[i]);
    EXPECT_EQ(directory.entries[3].line, "HOURLY      \xFE HOURLY   \xFE " + fitText("Hourly sales and labour", 30));
    EXPECT_EQ(directory.entries[3].line.size(), 55u);
    EXPECT_EQ(directory.entries[3].type, " 4");
}

TEST(ReportDirectory, TypesOutsideZeroToEightShowBlanksAndKeepTheirValueAsKind) {
    const char* const names[] = {"SYSTEM     ", "INVENTORY  ", "PAYROLL    ", "SALES ITEMS", "HOURLY     ",
                                 "FINANCIAL  ", "CUR-SUMM   ", "WTD-SUMM   ", "PTD-SUMM   "};
    for (int t = 0; t <= 8; ++t) EXPECT_EQ(reportTypeName(" " + std::to_string(t)), names[t]);
    for (const char* type : {" 9", "-1", "99", "1.5"}) EXPECT_EQ(reportTypeName(type), std::string(11, ' ')) << type;
    // A type that spells no number has the value 0, as numbers read from text do.
    EXPECT_EQ(reportTypeName("  "), names[0]);
    EXPECT_EQ(kindOfType(" 6"), " 6");
    EXPECT_EQ(kindOfType(" 9"), " 9");
    EXPECT_EQ(kindOfType("-1"), "-1");
    EXPECT_EQ(kindOfType("AB"), " 0");
}

TEST_F(AutoReportsTest, AnEntryOfAnUnknownTypeGoesToTheQueueItsValueSays) {
    reports({{" ", " 9", "Type nine", "NINE"}, {" ", "-1", "Type minus one", "MINUS"}});
    std::string listed;
    keyboard.beforeKey = [&](const Key& key) {
        if (listed.empty() && key == keys::Enter) listed = textAt(18, 21, 20);
    };
    type("1").then(Key("?")).then(keys::Enter).type("D").then(Key("?")).then(keys::Down).then(keys::Enter).type("P");
    leave();
    EXPECT_EQ(listed, std::string(11, ' ') + " \xFE NINE  ");
    EXPECT_EQ(fileText(summaryQueue()), crlf({"NINE    D sum"}));
    EXPECT_EQ(fileText(storeQueue()), crlf({"MINUS   P 007"}));
}

TEST_F(AutoReportsTest, AMissingReportDirectoryIsAnEmptyListAndIsNotCreated) {
    // Enter on the blank line under the highlight is a cancel.
    type("1").then(Key("?")).then(keys::Enter).type("ABC").then(keys::Enter).type("D");
    leave();
    EXPECT_FALSE(std::filesystem::exists(rptdir()));
    EXPECT_EQ(fileText(storeQueue()), crlf({"ABC     D 007"}));
    ASSERT_TRUE(state.reports.has_value());
    EXPECT_TRUE(state.reports->entries.empty());
}

TEST_F(AutoReportsTest, EnterOnABlankOrShortLineOfTheListIsACancel) {
    state.listTaken = true;
    state.reports = ReportDirectory{};
    for (const char* line : {"", "SYSTEM      \xFE SYS", "            \xFE          \xFE x"}) {
        state.list = listOfEntries({line});
        keyboard.then(keys::Enter);
        EXPECT_EQ(pickReport(state), std::nullopt) << line;
    }
    state.list = listOfEntries({"SYSTEM      \xFE SYSBKUP "});
    keyboard.then(keys::Enter);
    EXPECT_EQ(pickReport(state), std::optional<std::string>("SYSBKUP "));
}

TEST_F(AutoReportsTest, MoreReportsThanTheListHoldsLoadTheFirstAndSaySo) {
    std::vector<Report> many;
    for (int i = 1; i <= 100; ++i) many.push_back({" ", " 1", "Report " + std::to_string(i), "R" + std::to_string(i)});
    many.insert(many.begin() + 3, Report{"D", " 1", "deleted", "GONE"});
    reports(many);
    std::string notice;
    keyboard.beforeKey = [&](const Key& key) {
        if (key == keys::F1 && notice.empty()) notice = rowText(25);
    };
    // PgDn ten times reaches the end of the list: the last entry listed.
    type("1").then(Key("?")).times(10, keys::PgDn).then(keys::Enter).type("D");
    leave();
    EXPECT_EQ(state.reports->entries.size(), kMaxEntries);
    EXPECT_EQ(state.reports->listed, 100u);
    EXPECT_EQ(state.list.lines.size(), kListCapacity);
    EXPECT_EQ(fileText(storeQueue()), crlf({"R91     D 007"}));
    EXPECT_EQ(notice, "List: first 91 of 100 reports");
}

TEST_F(AutoReportsTest, TheReportDirectoryIsReadOncePerRun) {
    reports(someReports());
    type("1").then(Key("?")).then(keys::Esc);
    leave();
    reports({{" ", " 5", "Later", "LATER"}});
    state.listTaken = false;  // the store list was shown in between
    type("1").then(Key("?")).then(keys::Enter).type("D");
    leave();
    EXPECT_EQ(fileText(storeQueue()), crlf({"SYSBKUP D 007"}));
}

// ---- More lines than the table holds

TEST_F(AutoReportsTest, LinesBeyondTheTableAreKeptAsTheyWereAndRowTwentyFiveSaysSo) {
    std::vector<std::string> store, summary;
    for (int i = 1; i <= 15; ++i) store.push_back(fitText("S" + std::to_string(i), 8) + "D 007");
    for (int i = 1; i <= 10; ++i) summary.push_back(fitText("U" + std::to_string(i), 8) + "P sum");
    summary[7] = "odd line, not in the table form";
    putLines(storeQueue(), store);
    putLines(summaryQueue(), summary);
    std::string notice;
    keyboard.beforeKey = [&](const Key&) {
        if (notice.empty()) notice = rowText(25);
    };
    // Row 1 renamed; the rest as loaded.
    type("1").type("NEW").then(keys::Enter).then(keys::Enter);
    leave();
    EXPECT_EQ(notice, "5 lines beyond the table, kept as they are");
    store[0] = "NEW     D 007";
    EXPECT_EQ(fileText(storeQueue()), crlf(store));
    EXPECT_EQ(fileText(summaryQueue()), crlf(summary));
    EXPECT_EQ(rowText(25), "") << "the notice goes with the day";
}

TEST(AutoReportQueue, AStoreQueueFillingTheTableKeepsItsOwnRestAndTheWholeSummary) {
    std::vector<std::string> store, summary{"CURSUMM D sum"};
    for (int i = 1; i <= 22; ++i) store.push_back(fitText("S" + std::to_string(i), 8) + "D 007");
    const DayQueue day = queueOfLines(store, summary);
    EXPECT_EQ(day.storeBeyond, (std::vector<std::string>{store[20], store[21]}));
    EXPECT_EQ(day.summaryBeyond, summary);
    const QueueLines lines = linesOfQueue(day, "007");
    EXPECT_EQ(lines.storeLines, store);
    EXPECT_EQ(lines.summaryLines, summary);
}

// ---- Files

TEST_F(AutoReportsTest, WithoutAThreeDigitStoreNoFileIsOpenedOrCreated) {
    for (const char* key : {"XXX", "", "12", "1A2", "0123"}) {
        AutoRun f;
        std::string screen;
        f.keyboard.beforeKey = [&](const Key&) {
            for (int row = 1; row <= 25; ++row) screen += f.rowText(row) + "\n";
        };
        f.then(keys::Esc);  // the error box
        f.run(key);
        EXPECT_NE(screen.find(kNoStoreSelected), std::string::npos) << key;
        EXPECT_TRUE(std::filesystem::is_empty(f.directory.path())) << key;
        EXPECT_EQ(f.ctx.windows.depth, 0) << key;
    }
}

TEST_F(AutoReportsTest, AQueueFileThatIsASymbolicLinkIsRefusedAndNothingIsWrittenThroughIt) {
    const std::filesystem::path target = directory.path() / "elsewhere";
    putLines(target, {"PAYHRS  P 007"});
    std::filesystem::create_symlink(target, storeQueue());
    type("1");
    try {
        autoReports(state, "007");
        ADD_FAILURE() << "the link was taken";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number, errnum::pathFileAccess);
        EXPECT_EQ(error.location, at::loadAutoReports);
    }
    EXPECT_EQ(fileText(target), crlf({"PAYHRS  P 007"}));
    EXPECT_TRUE(std::filesystem::is_symlink(storeQueue()));
    EXPECT_FALSE(std::filesystem::exists(summaryQueue()) && fileText(summaryQueue()) != "");
}

TEST_F(AutoReportsTest, ASaveThatFailsLeavesBothOldQueuesWhole) {
    putLines(storeQueue(), {"PAYHRS  P 007"});
    putLines(summaryQueue(), {"CURSUMM D sum"});
    for (const DiskStep failing : {DiskStep::write, DiskStep::rename}) {
        int renames = 0;
        setDiskStepHook([&](DiskStep step, const std::filesystem::path&) {
            if (step != failing) return 0;
            // The first rename goes through: the second file's fails.
            if (step == DiskStep::rename && ++renames == 1) return 0;
            return ENOSPC;
        });
        AutoRun f;
        std::filesystem::copy_file(storeQueue(), f.storeQueue());
        std::filesystem::copy_file(summaryQueue(), f.summaryQueue());
        f.type("1").type(" ").then(keys::Enter).then(keys::Enter).then(keys::F1);
        EXPECT_THROW(f.run(), RuntimeError);
        setDiskStepHook({});
        if (failing == DiskStep::write) {
            EXPECT_EQ(fileText(f.storeQueue()), crlf({"PAYHRS  P 007"}));
            EXPECT_EQ(fileText(f.summaryQueue()), crlf({"CURSUMM D sum"}));
        }
        // A rename that fails between the two leaves a note that finishes
        // them at the next open: each file is whole, old or new.
        const std::string store = fileText(f.storeQueue());
        EXPECT_TRUE(store == crlf({"PAYHRS  P 007"}) || store.empty()) << store;
        EXPECT_EQ(fileText(f.summaryQueue()), crlf({"CURSUMM D sum"}));
        for (const auto& entry : std::filesystem::directory_iterator(f.directory.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.rfind("QUEFRI.", 0) == 0 || name.rfind(".zp-", 0) == 0 || name.rfind(".QUE", 0) == 0 ||
                        name == journal::kFileName)
                << name;
        }
    }
}

// A day's save changes both queue files as one: a crash at any step of the
// disk leaves after the next program's open both old or both new, and no
// file beside them.
TEST(AutoReportsSave, ACrashAtAnyStepLeavesBothQueuesOldOrBothNew) {
    const auto prepare = [](AutoRun& f) {
        f.putLines(f.storeQueue(), {"PAYHRS  P 007"});
        f.putLines(f.summaryQueue(), {"CURSUMM D sum"});
        // Row 1 to disk, row 2 (the summary) cleared.
        f.type("1").then(keys::Enter).type("D").type(" ").then(keys::Enter).then(keys::Enter);
        f.keyboard.then(keys::F1).then(keys::F1);
    };
    const auto filesOf = [](const AutoRun& f) { return std::pair{fileText(f.storeQueue()), fileText(f.summaryQueue())}; };
    AutoRun saved;
    prepare(saved);
    const auto before = filesOf(saved);
    saved.run();
    const auto after = filesOf(saved);
    ASSERT_EQ(after, std::pair(crlf({"PAYHRS  D 007"}), std::string()));
    int steps = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("a crash at step " + std::to_string(step));
        AutoRun f;
        prepare(f);
        const int status = testing::crashAtStep(step, [&] { f.run(); });
        RecordFile(f.storeQueue(), 1, OpenMode::readOnly).close();
        const auto now = filesOf(f);
        EXPECT_TRUE(now == before || now == after) << now.first << "|" << now.second;
        EXPECT_TRUE(testing::journalAgrees(f.directory.path(), now == after));
        EXPECT_EQ(testing::namesBesideTheJournal(f.directory.path()),
                  (std::vector<std::string>{"QUEFRI.007", "QUEFRI.sum"}));
        if (status == 0) {
            EXPECT_EQ(now, after);
            break;
        }
        EXPECT_EQ(status, testing::kCrashed);
        ++steps;
        ASSERT_LT(step, 100) << "the save never ended";
    }
    EXPECT_GE(steps, 6);
}

// ---- In the store control program

Bytes storeDirectory(const std::vector<std::string>& slots) {
    Bytes file((storeDirectoryEntry::firstSlot - 1) * storeDirectoryEntry::recordLength, ' ');
    for (const std::string& slot : slots) {
        Bytes entry = storeDirectoryEntry::layout.newRecord();
        RecordView view(entry);
        view.setText(storeDirectoryEntry::storeNumber, slot.substr(0, 2));
        view.setText(storeDirectoryEntry::storeName, slot.substr(2));
        file.insert(file.end(), entry.begin(), entry.end());
    }
    return file;
}

TEST_F(AutoReportsTest, RFromTheScreenEditsTheStoresQueuesAndTheStoreListThenStartsFromTheTop) {
    putFile(ctx.fileOf(storeDirectoryEntry::file), storeDirectory({"01One", "02Two", "03Three", "04Four"}));
    block.setText(slot::storeAccessList, "01020304");
    reports(someReports());
    std::vector<std::string> highlighted;
    keyboard.beforeKey = [&](const Key& key) {
        if (key == keys::Esc) highlighted.push_back(textAt(12, 28, 25));
    };
    // Store 3, R, Friday, a report from the list, F1 out of the editing,
    // the day selection and the screen; then the store list again.
    for (const Key& k : {keys::Down, keys::Down, keys::Enter}) keyboard.then(k);
    type("R").type("1").then(Key("?")).then(keys::Down).then(keys::Enter).type("P");
    then(keys::F1).then(keys::F1).then(keys::F1).then(keys::Esc);
    block.setNumber(slot::functionCode, 1);
    storeControl::run(ctx);
    EXPECT_EQ(keyboard.remaining(), 0u);
    EXPECT_EQ(fileText(storeQueue(1, "003")), crlf({"INVVAR  P 003"}));
    ASSERT_EQ(highlighted.size(), 1u);
    EXPECT_EQ(highlighted[0], "001 \xFE One                ") << "the store list starts from the top again";
    EXPECT_FALSE(state.listTaken) << "(this run had a state of its own)";
}

// ---- The DOS end-of-file byte

// Files written on DOS may end with Ctrl-Z (byte 26): it ends the text of a
// queue, and is neither a row of the table nor a line of the files saved.
TEST_F(AutoReportsTest, AnEndOfFileByteEndsAQueueAndIsNeverSaved) {
    putFile(storeQueue(), bytesOf("PAYHRS  P 007\r\n\x1a"));
    putFile(summaryQueue(), bytesOf("CURSUMM D sum\r\n\x1a\x1aJUNK\r\n"));
    std::string rows;
    keyboard.beforeKey = [&](const Key& key) {
        if (key == keys::F1 && rows.empty())
            for (int row = 3; row <= 5; ++row) rows += textAt(row, 11, 15) + "|";
    };
    type("1");
    leave();
    EXPECT_EQ(rows, "PAYHRS       P |CURSUMM      D |               |");
    EXPECT_EQ(fileText(storeQueue()), crlf({"PAYHRS  P 007"}));
    EXPECT_EQ(fileText(summaryQueue()), crlf({"CURSUMM D sum"}));
}

// In the report directory it ends the entries where one would start.
TEST(ReportDirectoryFile, AnEndOfFileByteEndsTheDirectory) {
    testing::TemporaryDirectory directory;
    Bytes file = reportDirectory(someReports());
    file.resize(3 * rd::recordLength);
    Bytes rest = reportDirectory({{"\x1a", "", "", ""}, {" ", " 1", "Not read", "NOTREAD"}});
    file.insert(file.end(), rest.begin(), rest.end());
    putFile(directory.path() / "rptdir", file);
    const ReportDirectory read = readReportDirectory(directory.path() / "rptdir");
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].name, "SYSBKUP ");
    EXPECT_EQ(read.entries[1].name, "INVVAR  ");
    EXPECT_EQ(read.listed, 2u);
}

}  // namespace
}  // namespace zp::storeControl
