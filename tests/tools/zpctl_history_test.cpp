/*
 * Tests the history command against a journal that each test writes itself into a demo
 * installation. The lines are built by change() or by hand, journal() stores them, and history()
 * then runs the command on that installation, so journal() has to be called first. The tests cover
 * the table and the options that narrow it, the raw JSON output, refused options, and --as-load,
 * which turns journaled changes into input that puts the old values back. What --as-load leaves
 * out is explained on the error stream, apart from its output.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "library/journal.h"
#include "tests/support/command_run.h"
#include "tests/support/demo_installation.h"
#include "tests/support/program_fixture.h"
#include "tools/commands.h"

namespace zp::tools {
namespace {

using testing::fileBytes;
using testing::putFile;

namespace fs = std::filesystem;

using testing::CommandRun;

// A demo installation and a journal of its own lines.
class HistoryTest : public testing::DemoInstallationTest {
protected:
    // Puts all lines in one file in the order given, each with a line end. The journal is not
    // sorted here, so a test lists its changes oldest first.
    void journal(const std::vector<std::string>& lines) const {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        putFile(data("ZPDAUDIT"), Bytes(text.begin(), text.end()));
    }
    // Takes the arguments by value because it puts -C and the suite directory in front of them;
    // the caller's list stays as it was.
    CommandRun history(Args args) const {
        args.insert(args.begin(), {"-C", suite().string()});
        return testing::runCommand(historyCommand, args);
    }
};

// Joins the parts without escaping anything. place is a whole JSON member, and the two values are
// raw JSON with their own quotes, so a number fits as well: "sales", "0" and "99" give
// "field":"sales","old":0,"new":99.
std::string change(const std::string& time, const std::string& who, const std::string& file, const std::string& place,
                   const std::string& field, const std::string& oldValue, const std::string& newValue) {
    return R"({"time":")" + time + R"(","operator":")" + who + R"(","host":"pc1","program":"ZP0005","file":")" + file +
           R"(",)" + place + R"(,"field":")" + field + R"(","old":)" + oldValue + R"(,"new":)" + newValue + "}";
}

// Shared by several tests that rely on its make-up: the third line is the only one of a store's
// file, ana has changes in two different files, and the lines run from oldest to newest.
const std::vector<std::string> kJournal = {
    change("2027-01-02T09:00:00+00:00", "ben", "ZPD010", R"("record":1)", "dateFormat", R"("U")", R"("I")"),
    change("2027-01-02T10:25:51+00:00", "ana", "ZPD010", R"("record":1)", "inventoryMode", R"("O")", R"("P")"),
    change("2027-01-02T10:30:00+00:00", "ana", "ZPDHOUR.001", R"("record":1)", "sales", "0", "99"),
    change("2027-01-02T11:00:00+00:00", "ben", "ZPD010", R"("slot":9)", "storeName", R"("Main Street Grill   ")",
           R"("Main St Grill       ")"),
};

TEST_F(HistoryTest, TheTableOldestFirstAndTheChoicesThatNarrowIt) {
    journal(kJournal);
    struct Case {
        Args args;
        std::vector<std::string> shown;  // a text of each row expected, in order
    };
    // A file name matches in either case, and --store 1 finds ZPDHOUR.001 by its ending. The end
    // of a period is exclusive: the sales change at exactly 10:30:00 is left out, while --since
    // 10:00Z drops the one from 09:00.
    const std::vector<Case> cases = {
        {{}, {"dateFormat", "inventoryMode", "sales", "storeName"}},
        {{"--operator", "ana"}, {"inventoryMode", "sales"}},
        {{"--file", "zpd010"}, {"dateFormat", "inventoryMode", "storeName"}},
        {{"--store", "1"}, {"sales"}},
        {{"--since", "2027-01-02T10:00Z", "--until", "2027-01-02T10:30:00+00:00"}, {"inventoryMode"}},
    };
    for (const Case& c : cases) {
        const CommandRun run = history(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        std::istringstream rows(run.out);
        std::string header;
        // Takes the heading off first, so that the loop below sees only rows of changes.
        std::getline(rows, header);
        EXPECT_EQ(header.rfind("time ", 0), 0u) << run.out;
        std::vector<std::string> got;
        for (std::string row; std::getline(rows, row);) {
            // Each journal line names one of these fields, so a row adds one entry to got.
            // Comparing got with the expected list then checks the choice, the number and the
            // order of the rows at once.
            for (const char* field : {"dateFormat", "inventoryMode", "sales", "storeName"})
                if (row.find(field) != std::string::npos) got.push_back(field);
        }
        EXPECT_EQ(got, c.shown) << run.out;
    }
    const CommandRun table = history({"--operator", "ana"});
    // A full row, to pin down the layout: the T of the time becomes a blank, short columns are
    // padded, and text values keep their JSON quotes.
    EXPECT_NE(table.out.find("2027-01-02 10:25:51+00:00  ana       ZP0005   ZPD010       record 1 inventoryMode  \"O\" → \"P\""),
              std::string::npos)
        << table.out;
}

TEST_F(HistoryTest, JsonGivesTheJournalsOwnLines) {
    journal(kJournal);
    const CommandRun run = history({"--json", "--store", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The line comes out byte for byte as it was written, not put together again from its parts.
    EXPECT_EQ(run.out, kJournal[2] + "\n");
}

TEST_F(HistoryTest, BadChoicesAreRefusedWithWhatIsWrong) {
    journal(kJournal);
    // Besides bad values and an unknown option, the rows hold --file without its value and two
    // output forms that exclude each other.
    for (const Args& args : std::vector<Args>{{"--since", "yesterday"}, {"--store", "99"}, {"--file"},
                                             {"--json", "--as-load"}, {"--colour"}}) {
        const CommandRun run = history(args);
        EXPECT_EQ(run.status, 2) << args.front();
        EXPECT_EQ(run.err.rfind("zpctl history: ", 0), 0u) << run.err;
    }
}

TEST_F(HistoryTest, UndoGivesTheOldValuesNewestFirstAndLeavesOutWhatChangedSince) {
    journal({
        change("2027-01-02T10:00:00+00:00", "ana", "ZPD010", R"("record":1)", "dateFormat", R"("U")", R"("I")"),
        change("2027-01-02T10:01:00+00:00", "ana", "ZPD010", R"("record":1)", "dateFormat", R"("I")", R"("X")"),
        change("2027-01-02T10:02:00+00:00", "ana", "ZPD010", R"("record":1)", "inventoryMode", R"("O")", R"("P")"),
        change("2027-01-02T10:03:00+00:00", "ana", "ZPD010", R"("record":1)", "glInterfaceType", R"("1")", R"("2")"),
        // ben changed the interface type again after ana: her change of it stays.
        change("2027-01-02T10:04:00+00:00", "ben", "ZPD010", R"("record":1)", "glInterfaceType", R"("2")", R"("3")"),
        R"({"time":"2027-01-02T10:05:00+00:00","operator":"ana","host":"pc1","program":"zpctl","file":"ZPD010","action":"copy-store"})",
    });
    // The choice of ana's changes must not hide ben's later one from the check: glInterfaceType
    // went from 2 to 3 after her, and giving back 1 would wipe out his work.
    const CommandRun run = history({"--operator", "ana", "--as-load"});
    ASSERT_EQ(run.status, 0) << run.err;
    // One line a record, as a load takes each record once.
    EXPECT_EQ(run.out, "{\"dateFormat\":\"U\",\"inventoryMode\":\"O\",\"record\":1}\n");
    EXPECT_NE(run.err.find("glInterfaceType: changed again since, by ben at 2027-01-02T10:04:00+00:00"), std::string::npos)
        << run.err;
    // A line with an action in place of a field has no old value that could be given back, so it
    // is named and left out.
    EXPECT_NE(run.err.find("\"copy-store\" is a change of the whole file"), std::string::npos) << run.err;
}

TEST_F(HistoryTest, UndoOfSeveralFilesAsksForOne) {
    journal(kJournal);
    // ana changed ZPD010 and ZPDHOUR.001. A load writes to one file, so the command refuses with
    // status 2 and names both for the user to choose from.
    const CommandRun run = history({"--operator", "ana", "--as-load"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("several files (ZPD010, ZPDHOUR.001)"), std::string::npos) << run.err;
}

TEST_F(HistoryTest, UndoLeavesOutSecretsAndChangesThatNeverLanded) {
    // The journal holds the same marker as old and new value, so there is nothing to restore. The
    // raw strings need the delimiter x because the value contains a bracket followed by a quote,
    // which would end them early.
    const std::string secret =
        change("2027-01-02T10:00:00+00:00", "ana", "ZPDCOMM.CMD", R"("record":1)", "communicationsPassword",
               R"x("(changed)")x", R"x("(changed)")x");
    const std::string lost = change("2027-01-02T10:01:00+00:00", "ana", "ZPDCOMM.CMD", R"("record":1)", "modemSpeed",
                                    R"("1200")", R"("9600")");
    // The last line repeats the lost change with its closing brace cut off and "interrupted":true
    // added. It cancels the line before it, so the undo has to skip the pair.
    journal({secret, lost, lost.substr(0, lost.size() - 1) + ",\"interrupted\":true}"});
    const CommandRun run = history({"--as-load"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Having nothing to undo is no error: the status is 0 and the output stays empty.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("a secret is never journaled"), std::string::npos) << run.err;
    // The table still shows the change that the undo passes over, marked as one that did not land.
    const CommandRun table = history({});
    EXPECT_NE(table.out.find("(did not land)"), std::string::npos) << table.out;
}

TEST_F(HistoryTest, UndoOfOneElementOfAListKeepsTheOthersAsTheFileHoldsThem) {
    // The element is the label's second: the line names it by its index.
    std::string line = change("2027-01-02T10:00:00+00:00", "ana", "ZPDMISC.001", R"("record":1)", "label",
                              R"("BRUNCH    ")", R"("LUNCH     ")");
    // Gives "field":"label","index":1,"old":"BRUNCH    ". The index counts from 0, so 1 is the
    // second element.
    line.insert(line.find(",\"old\""), ",\"index\":1");
    journal({line});
    const CommandRun run = history({"--as-load"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The list is written out with all six elements: the second takes its old value from the
    // journal, and the other five come from the demo file.
    EXPECT_EQ(run.out,
              "{\"label\":[\"BREAKFAST \",\"BRUNCH    \",\"AFTERNOON \",\"DINNER    \",\"LATE      \",\"          \"],"
              "\"record\":1}\n");
}

}  // namespace
}  // namespace zp::tools
