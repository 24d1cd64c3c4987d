// The polling parameters program: its start with the store title, the two
// ways of leaving, the file type screen, the first records of each file
// type, the data block screen, the financial array menu and its
// hand-overs, and the polling tables and polling commands.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "library/encoding.h"
#include "library/store_check.h"
#include "library/text.h"
#include "polling/lookup_arrays.h"
#include "polling/polling.h"
#include "tests/support/program_fixture.h"

namespace zp {
namespace {

using testing::fileBytes;
using testing::putFile;

constexpr std::size_t kRecord = 340;
const std::string kStartTitle = "Started title";
const std::string kLookedUp = "  001-Main Street";

// Bytes that tell their place, none of them 0 or a blank.
Bytes patterned(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>((i * 13 + 7) % 200 + 33);
    return bytes;
}

struct PollingRun : testing::ProgramFixture {
    PollingRun() {
        block.setText(slot::storeNumber, "001");
        block.setText(slot::storeTitle, kStartTitle);
        // Store key in bytes 1-3, store name in bytes 39-68.
        const auto controlRecord = [](const std::string& key, const std::string& name) {
            Bytes record(256, ' ');
            std::copy(key.begin(), key.end(), record.begin());
            std::copy(name.begin(), name.end(), record.begin() + 38);
            return record;
        };
        Bytes control = controlRecord("002", "Other Store");
        const Bytes ours = controlRecord("001", "Main Street");
        control.insert(control.end(), ours.begin(), ours.end());
        putFile(directory.path() / "ZPD050", control);
    }
    std::filesystem::path parameters() const { return directory.path() / "ZPD055.001"; }

    HandOver run(const std::vector<std::string>& inputs) {
        for (const std::string& input : inputs) testing::pressInput(keyboard, input);
        const HandOver handOver = polling::run(ctx);
        EXPECT_EQ(keyboard.remaining(), 0u) << "keys left over";
        return handOver;
    }
    HandOver to(const std::string& program) const {
        return HandOver{HandOver::Kind::handOver, directory.prefix() + program};
    }
    testing::CurrentDirectory cwd{directory.path()};
};

class PollingTest : public ::testing::Test, public PollingRun {};

TEST_F(PollingTest, TheTitleIsLookedUpAndEachWayOfLeavingHandsOnItsOwn) {
    struct Case {
        std::vector<std::string> keys;
        std::string title;  // handed to the main menu
    };
    const Case cases[] = {
        {{"F1"}, kStartTitle},                 // the file type screen
        {{"1", "F1"}, kStartTitle},            // the financial array menu
        {{"4", "F1"}, kLookedUp},              // the data block screen keeps the looked-up title
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.front());
        PollingRun f;
        std::string shownTitle;
        f.keyboard.beforeKey = [&](const Key&) { shownTitle = f.block.text(slot::storeTitle); };
        EXPECT_EQ(f.run(c.keys), f.to("ZP0000"));
        EXPECT_EQ(shownTitle, kLookedUp);
        EXPECT_EQ(f.block.text(slot::storeTitle), c.title);
        EXPECT_EQ(f.block.text(slot::storeNumber), "001");
    }
}

TEST_F(PollingTest, AStoreNotInTheControlFileKeepsItsTitle) {
    block.setText(slot::storeNumber, "003");
    run({"4", "F1"});
    EXPECT_EQ(block.text(slot::storeTitle), kStartTitle);
}

TEST_F(PollingTest, TheFileTypeScreenRefusesWhatIsNoTypeAndOpensNothing) {
    Screen shown;
    keyboard.beforeKey = [&](const Key&) { shown = screen; };
    run({"0", "Esc", "A", "Esc", " ", "Esc", "?", "Esc", ".", "Esc", "Enter", "Esc", "Back", "Esc", "F1"});
    EXPECT_FALSE(std::filesystem::exists(parameters()));
    screen = shown;
    EXPECT_EQ(rowText(1), trimRight(centreTitleShort("Maintain Polling Parameters Table  001")));
    EXPECT_EQ(rowText(5), "             Enter the proper file type for setup tables for your");
    EXPECT_EQ(rowText(8), "             Operator's manual.");
    EXPECT_EQ(textAt(15, 1, 31), "     Enter file type number  : ");
}

TEST_F(PollingTest, FileTypesSixToNineMakeAnEmptyFileAndAskAgain) {
    run({"6", "9", "F1"});
    ASSERT_TRUE(std::filesystem::exists(parameters()));
    EXPECT_EQ(std::filesystem::file_size(parameters()), 0u);
}

TEST_F(PollingTest, WithoutAStoreNoFileIsOpenedOrMade) {
    block.setText(slot::storeNumber, "XXX");
    EXPECT_EQ(run({"Esc"}), to("ZP0000"));
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "ZPD055.XXX"));
}

// The records a new file of each type starts with.
Bytes firstRecordsOf(int fileType) {
    Bytes expected;
    const Bytes blanks(kRecord, ' ');
    if (fileType == 1) return Bytes(4 * kRecord, 0);
    if (fileType == 2) expected.insert(expected.end(), 300, ' ');
    if (fileType == 3)
        for (int line = 1; line <= 30; ++line) {
            expected.push_back(' ');
            expected.insert(expected.end(), 9, 0);
        }
    expected.insert(expected.end(), 40, 0);
    expected.insert(expected.end(), blanks.begin(), blanks.end());
    return expected;
}

// A file of one record or less starts again (after a yes when it holds
// data); a longer one is used as it is.
TEST(Polling, EachFileTypeStartsItsFileAndAFileOfOneRecordStartsAgain) {
    struct Case {
        int fileType;
        std::size_t lengthBefore;  // none: no file
        bool initialized;
    };
    const Case cases[] = {
        {1, 0, true}, {2, 0, true}, {3, 0, true}, {1, 340, true}, {2, 340, true}, {3, 200, true},
        {1, 341, false}, {2, 341, false}, {3, 680, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileType) + " over " + std::to_string(c.lengthBefore));
        PollingRun f;
        const Bytes before = patterned(c.lengthBefore);
        if (c.lengthBefore > 0) putFile(f.parameters(), before);
        const bool asks = c.initialized && c.lengthBefore > 0;
        if (asks) f.run({std::to_string(c.fileType), "Y", "F1"});
        else f.run({std::to_string(c.fileType), "F1"});
        EXPECT_EQ(fileBytes(f.parameters()), c.initialized ? firstRecordsOf(c.fileType) : before);
    }
}

// The question before a file of one record that holds data is started
// again: only a yes writes; a no (N, Esc or the exit key) leaves the file
// as it was and asks for the file type again. Other keys are not answers.
TEST(Polling, AFileThatHoldsDataIsStartedAgainOnlyAfterAYes) {
    Bytes dataBlocks(kRecord, 0);
    std::copy_n("0012", 4, dataBlocks.begin());
    struct Case {
        const char* what;
        Bytes before;
        std::vector<std::string> answers;
        bool initialized;
    };
    const Case cases[] = {
        {"no", dataBlocks, {"N"}, false},
        {"small no", dataBlocks, {"n"}, false},
        {"Esc", dataBlocks, {"Esc"}, false},
        {"the exit key", dataBlocks, {"F1"}, false},
        {"not answers, then no", dataBlocks, {"X", "Enter", "1", "N"}, false},
        {"yes", dataBlocks, {"Y"}, true},
        {"small yes", patterned(200), {"y"}, true},
        {"a blank among zeros", [] { Bytes b(kRecord, 0); b[100] = ' '; b[339] = 1; return b; }(), {"Y"}, true},
    };
    for (const int fileType : {1, 2, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(fileType) + " " + c.what);
            PollingRun f;
            putFile(f.parameters(), c.before);
            std::vector<std::string> keys{std::to_string(fileType)};
            keys.insert(keys.end(), c.answers.begin(), c.answers.end());
            // A yes opens the menu, a no the file type prompt again; F1 leaves either.
            keys.push_back("F1");
            std::vector<std::string> questions;
            std::string nextPrompt;
            f.keyboard.beforeKey = [&](const Key&) {
                if (f.rowText(18).find("holds data") != std::string::npos)
                    questions.push_back(f.rowText(18) + "|" + f.rowText(19));
                else if (f.keyboard.remaining() == 0)
                    nextPrompt = f.rowText(c.initialized ? 13 : 15);
            };
            EXPECT_EQ(f.run(keys), f.to("ZP0000"));
            EXPECT_EQ(fileBytes(f.parameters()), c.initialized ? firstRecordsOf(fileType) : c.before);
            ASSERT_FALSE(questions.empty()) << "it did not ask";
            const std::string expected = std::string(15, ' ') + "\xBA   The polling file of store 001 holds data.   \xBA|" +
                                         std::string(15, ' ') + "\xBA   Start it anew as file type " +
                                         std::to_string(fileType) + "? (Y/N)" + std::string(9, ' ') + "\xBA";
            for (const std::string& shown : questions) EXPECT_EQ(shown, expected);
            EXPECT_EQ(nextPrompt, c.initialized ? "Enter selection  :" : "     Enter file type number  :");
        }
    }
}

// Nothing to lose: a file of zeros and blanks (as first records leave it)
// is started without a question.
TEST(Polling, AFileOfZerosAndBlanksIsStartedWithoutAQuestion) {
    const auto firstRecordOf = [](int fileType) {
        Bytes record = firstRecordsOf(fileType);
        record.resize(kRecord);
        return record;
    };
    for (const Bytes& before : {Bytes(kRecord, 0), Bytes(kRecord, ' '), Bytes(17, ' '), firstRecordOf(2), firstRecordOf(3)}) {
        for (const int fileType : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(fileType) + " over " + std::to_string(before.size()));
            PollingRun f;
            putFile(f.parameters(), before);
            f.run({std::to_string(fileType), "F1"});
            EXPECT_EQ(fileBytes(f.parameters()), firstRecordsOf(fileType));
        }
    }
}

// The first records go in under the lock of the whole file, and only over
// the bytes that were looked at: a file another station wrote meanwhile is
// left as it is.
TEST(Polling, FirstRecordsGoOnlyOverTheBytesThatWereLookedAt) {
    struct Case {
        const char* what;
        Bytes seen;
        Bytes now;  // the file when the records are to be written
        polling::FirstRecords done;
    };
    const Case cases[] = {
        {"as seen", patterned(100), patterned(100), polling::FirstRecords::written},
        {"empty as seen", {}, {}, polling::FirstRecords::written},
        {"zeros added meanwhile", patterned(100), [] { Bytes b = patterned(100); b.resize(340, 0); return b; }(),
         polling::FirstRecords::written},
        {"written meanwhile", {}, patterned(12), polling::FirstRecords::changedMeanwhile},
        {"changed meanwhile", patterned(340), Bytes(340, 0), polling::FirstRecords::changedMeanwhile},
        {"grown meanwhile", patterned(340), patterned(680), polling::FirstRecords::notNeeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PollingRun f;
        putFile(f.parameters(), c.seen);
        RecordFile file(f.parameters(), kRecord);
        const std::optional<Bytes> seen = polling::fileToStart(file);
        ASSERT_TRUE(seen);
        putFile(f.parameters(), c.now);
        EXPECT_EQ(polling::writeFirstRecords(f.ctx, file, 2, *seen), c.done);
        EXPECT_EQ(fileBytes(f.parameters()), c.done == polling::FirstRecords::written ? firstRecordsOf(2) : c.now);
    }
}

// The question stands in a window over the file type screen, which comes
// back whole after a no.
TEST_F(PollingTest, TheQuestionIsAWindowOverTheFileTypeScreen) {
    putFile(parameters(), patterned(kRecord));
    Screen beforeQuestion, question, afterNo;
    int key = 0;
    keyboard.beforeKey = [&](const Key&) {
        ++key;
        if (key == 1) beforeQuestion = screen;
        if (key == 2) question = screen;
        if (key == 3) afterNo = screen;
    };
    run({"2", "N", "F1"});
    EXPECT_EQ(question.cell(16, 16).ch, 201);  // the frame's top left corner
    EXPECT_EQ(question.cell(21, 64).ch, 188);  // and its bottom right
    EXPECT_EQ(question.cell(16, 16).attr, kHighlight);
    EXPECT_EQ(question.cell(18, 20).attr, kNormal);
    EXPECT_EQ(question.text(15, 1, 32), "     Enter file type number  : 2") << "the file type typed stays in sight";
    for (int row = 1; row <= kScreenRows; ++row) {
        if (row == 15 || (row >= 16 && row <= 21)) continue;
        EXPECT_EQ(question.text(row), beforeQuestion.text(row)) << "row " << row;
    }
    for (int row = 16; row <= 21; ++row) EXPECT_EQ(afterNo.text(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(afterNo.text(5), beforeQuestion.text(5));
    EXPECT_TRUE(question.cursorVisible());
    EXPECT_EQ(question.cursorRow(), 19);
}

TEST_F(PollingTest, TheDataBlockCountTakesWholeNumbersOneTo9999) {
    const Bytes before = patterned(kRecord);
    putFile(parameters(), before);
    Screen shown;
    keyboard.beforeKey = [&](const Key&) { shown = screen; };
    run({"4", "2.5", "Enter", "1E4", "Enter", "9E9", "Enter", "0", "Enter", "-5", "Enter", "A", "Enter", "Back", "F1"});
    EXPECT_EQ(fileBytes(parameters()), before);

    run({"4", "300", "Enter", "F1"});
    Bytes expected = before;
    std::copy_n("0300", 4, expected.begin());
    EXPECT_EQ(fileBytes(parameters()), expected);
    screen = shown;

    // Until the screen is entered again the count shows as typed; then a
    // count above 256 shows as 0 and the file keeps it.
    run({"4", "F1"});
    EXPECT_EQ(fileBytes(parameters()), expected);
    EXPECT_EQ(textAt(9, 30, 31), "Number of blocks to poll :    0");
    run({"4", "12", "Enter", "F1"});
    std::copy_n("0012", 4, expected.begin());
    EXPECT_EQ(fileBytes(parameters()), expected);
    EXPECT_EQ(textAt(9, 30, 31), "Number of blocks to poll :   12");
    EXPECT_EQ(rowText(1), trimRight(centreTitleShort("Select Number of Data Blocks - Menlotek E Version 001")));
    EXPECT_EQ(rowText(3), "              STORE NUMBER : " + kLookedUp + "   TYPE :  4");
}

TEST(Polling, TheMenuShowsTheItemsOfItsTypeAndTakesItsKeys) {
    struct Case {
        int fileType;
        std::vector<std::string> rows;  // from row 5
        std::string takenKeys;           // back to the menu, the parameter file unchanged
        std::string refusedKeys;
    };
    const Case cases[] = {
        {1,
         {"[U]pdate array", "[D]efine P.O.S. polling tables", "[H]ourly transaction type", "[T]erminal Cross Reference",
          "[F1] Return to main menu"},
         "JHj", "ABXZ"},
        {2, {"[U]pdate array", "[D]efine P.O.S. polling tables", "[I]nventory PLU cross reference tables",
             "[F1] Return to main menu"},
         "J", "HTAB"},
        {3,
         {"[U]pdate array", "[H]ourly transaction type", "[A]djective setup", "[B]uild hourly activity table.",
          "[J]ob code table", "[F1] Return to main menu"},
         "JHAB", "DTd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileType);
        PollingRun f;
        std::vector<std::string> keys{std::to_string(c.fileType)};
        for (char key : c.takenKeys) {
            keys.push_back(std::string(1, key));
            // The small tables are left with the exit key.
            if (std::string("JHABjhab").find(key) != std::string::npos) keys.push_back("F1");
        }
        for (char key : c.refusedKeys) {
            keys.push_back(std::string(1, key));
            keys.push_back("Esc");
        }
        keys.insert(keys.end(), {"Enter", "Esc", "Back", "Esc"});  // no item
        keys.push_back("F1");
        Screen shown;
        f.keyboard.beforeKey = [&](const Key&) { shown = f.screen; };
        const Bytes before = [&] {
            PollingRun g;
            g.run({std::to_string(c.fileType), "F1"});
            return fileBytes(g.parameters());
        }();
        EXPECT_EQ(f.run(keys), f.to("ZP0000"));
        EXPECT_EQ(fileBytes(f.parameters()), before);
        f.screen = shown;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(f.textAt(5 + static_cast<int>(i), 20, static_cast<int>(c.rows[i].size())), c.rows[i]);
        EXPECT_EQ(f.rowText(5 + static_cast<int>(c.rows.size())), "");
        EXPECT_EQ(f.rowText(3), "              STORE NUMBER : " + kLookedUp + "   TYPE :  " + std::to_string(c.fileType));
    }
}

TEST_F(PollingTest, TypeFiveHandsOverToTheEditorAndKeyTToTheCrossReference) {
    {
        PollingRun f;
        f.block.setNumber(slot::functionCode, 7);
        EXPECT_EQ(f.run({"5"}), f.to("zp0ed"));
        EXPECT_EQ(f.block.text(slot::editFileName), "zpdcomf.");
        EXPECT_EQ(f.block.number(slot::functionCode), 7);
        EXPECT_EQ(f.block.text(slot::storeTitle), kLookedUp);
        EXPECT_TRUE(std::filesystem::exists(f.parameters()));
    }
    {
        PollingRun f;
        EXPECT_EQ(f.run({"1", "t"}), f.to("zp0sfcn"));
        EXPECT_EQ(f.block.number(slot::functionCode), 1);
        EXPECT_EQ(f.block.text(slot::returnProgram), "ZP0000");
        EXPECT_EQ(f.block.text(slot::storeTitle), kLookedUp);
    }
}

// ---- Polling tables, file type 1

struct Entry {
    int tableNumber;
    float offset;
    float length;
};

Entry entryAt(const Bytes& file, int entry) {
    const ConstRecordView view(std::span<const std::uint8_t>(file).subspan(3 * kRecord, kRecord));
    const int at = (entry - 1) * 10;
    return {static_cast<int>(view.number(Field{"t", at + 1, 2, Encoding::integer})),
            static_cast<float>(view.number(Field{"o", at + 3, 4, Encoding::single})),
            static_cast<float>(view.number(Field{"l", at + 7, 4, Encoding::single}))};
}

// A type 1 file whose record 4 holds entry k = (k, 10k, 100k), the other
// records patterned, and a record 5 after it.
Bytes pollingTableFile() {
    Bytes file = patterned(5 * kRecord);
    for (int entry = 1; entry <= 34; ++entry) {
        RecordView view(std::span<std::uint8_t>(file).subspan(3 * kRecord, kRecord));
        const int at = (entry - 1) * 10;
        view.setNumber(Field{"t", at + 1, 2, Encoding::integer}, entry);
        view.setNumber(Field{"o", at + 3, 4, Encoding::single}, 10 * entry);
        view.setNumber(Field{"l", at + 7, 4, Encoding::single}, 100 * entry);
    }
    return file;
}

TEST_F(PollingTest, APayrollEntryIsWrittenIntoRecordFourAloneAndShownInItsCells) {
    const Bytes before = pollingTableFile();
    putFile(parameters(), before);
    Screen shown;
    keyboard.beforeKey = [&](const Key&) {
        if (keyboard.remaining() == 2) shown = screen;  // back at the line number prompt
    };
    run({"1", "D", "P", "5", "Enter", "Esc", "4", "Enter", "7", "Enter", "1.5", "Enter", "-20", "Enter", "F1", "F1", "F1"});
    Bytes file = fileBytes(parameters());
    const Entry e = entryAt(file, 34);
    EXPECT_EQ(e.tableNumber, 7);
    EXPECT_EQ(e.offset, 1.5f);
    EXPECT_EQ(e.length, -20.0f);
    // Only entry 34's bytes changed.
    for (std::size_t i = 0; i < file.size(); ++i)
        if (i < 3 * kRecord + 330 || i >= 4 * kRecord) {
            ASSERT_EQ(file[i], before[i]) << "byte " << i;
        }
    screen = shown;
    EXPECT_EQ(textAt(8, 53, 26), "  4    7       2    -20   ");
    EXPECT_EQ(rowText(2), "          SETUP                     DAILY                     PAYROLL");
    EXPECT_EQ(screen.text(3, 1, 78), " LN TABLE OFFSET LENGTH    LN TABLE OFFSET LENGTH    LN TABLE OFFSET LENGTH   ");
    EXPECT_EQ(textAt(5, 1, 26), "  1    1      10    100   ");
    EXPECT_EQ(textAt(19, 27, 26), " 15   30     300   3000   ");
}

// Where a line number typed under a table leads: the entry edited (its
// table number becomes 9) and the row and column of its table number cell.
TEST(Polling, LineNumbersLeadToTheirEntriesAndNegativeOnesBackward) {
    struct Case {
        std::string table;
        std::string line;
        int entry;  // 0: none, back to the table prompt
        int row;
        int column;
    };
    const Case cases[] = {
        {"S", "15", 15, 19, 6}, {"D", "1", 16, 5, 32}, {"P", "1", 31, 5, 58},
        {"D", "-1", 14, 18, 6}, {"S", "-1", 0, 0, 0},
        // Counted back from PAYROLL: drawn on the row of the DAILY entry it edits.
        {"P", "-1", 29, 18, 32}, {"P", "-9", 21, 10, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table + c.line);
        PollingRun f;
        const Bytes before = pollingTableFile();
        putFile(f.parameters(), before);
        std::vector<std::string> keys{"1", "D", c.table, c.line};
        if (c.line.size() < 2) keys.push_back("Enter");
        Screen shown;
        if (c.entry > 0) {
            keys.insert(keys.end(), {"9", "Enter", "Enter", "Enter", "F1"});
            f.keyboard.beforeKey = [&](const Key&) {
                if (f.keyboard.remaining() == 4) shown = f.screen;  // the offset cell, table number shown again
            };
        }
        keys.insert(keys.end(), {"F1", "F1"});
        f.run(keys);
        const Bytes file = fileBytes(f.parameters());
        for (int entry = 1; entry <= 34; ++entry)
            EXPECT_EQ(entryAt(file, entry).tableNumber, entry == c.entry ? 9 : entry) << entry;
        if (c.entry > 0) {
            EXPECT_EQ(shown.text(c.row, c.column, 3), "  9");
            EXPECT_EQ(shown.text(3, 1, 4), " LN ");  // the heading stays
        }
    }
}

// What each cell makes of an entry: the table number refuses negative
// numbers and what a 2-byte integer cannot hold, offset and length what a
// single cannot hold; halves round away from zero. The exit key leaves the
// line as back from the table number does: nothing is written, and what
// was typed before it is written with the next completed line.
TEST(Polling, ThePollingTableCellsTakeWhatTheirFieldsHold) {
    struct Case {
        std::vector<std::string> cells;  // keys after "4"
        Entry stored;
    };
    const Case cases[] = {
        {{"-1", "Enter", "Esc", "3", "Enter", "Enter", "Enter"}, {3, 340, 3400}},
        {{"9E9", "Esc", "2.5", "Enter", "Enter"}, {3, 340, 3400}},
        {{"-2", "Enter", "Esc", "Enter", "9E99", "Enter", "Esc", "-1.5", "Enter", "1E38", "Enter"}, {34, -1.5f, 1e38f}},
        {{"F1"}, {34, 340, 3400}},
        {{"7", "Enter", "1", "Enter", "F1"}, {34, 340, 3400}},
        {{"7", "Enter", "1", "Enter", "F1", "4", "Enter", "Enter", "Enter", "Enter"}, {7, 1, 3400}},
        {{"7", "Enter", "Back", "Back", "4", "Enter", "Enter", "Enter", "Enter"}, {7, 340, 3400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells.front());
        PollingRun f;
        putFile(f.parameters(), pollingTableFile());
        std::vector<std::string> keys{"1", "D", "P", "4", "Enter"};
        keys.insert(keys.end(), c.cells.begin(), c.cells.end());
        keys.insert(keys.end(), {"F1", "F1", "F1"});
        f.run(keys);
        const Entry e = entryAt(fileBytes(f.parameters()), 34);
        EXPECT_EQ(e.tableNumber, c.stored.tableNumber);
        EXPECT_EQ(e.offset, c.stored.offset);
        EXPECT_EQ(e.length, c.stored.length);
    }
}

TEST_F(PollingTest, AValueTooWideForItsCellIsCutToTheCell) {
    Bytes file = pollingTableFile();
    RecordView record(std::span<std::uint8_t>(file).subspan(3 * kRecord, kRecord));
    record.setNumber(Field{"o", 3, 4, Encoding::single}, 123456);        // entry 1's offset
    record.setNumber(Field{"l", 330 + 7 - 10, 4, Encoding::single}, -1e9);  // entry 33's length
    putFile(parameters(), file);
    Screen shown;
    keyboard.beforeKey = [&](const Key&) {
        if (keyboard.remaining() == 1) shown = screen;  // the table prompt
    };
    run({"1", "D", "F1", "F1"});
    EXPECT_EQ(shown.text(5, 1, 26), "  1    1   %1234    100   ");
    EXPECT_EQ(shown.text(7, 53, 26), "  3   33     330  %-100   ");
    EXPECT_EQ(fileBytes(parameters()), file);
}

TEST_F(PollingTest, LineNumbersThatAreNotWholeAreRefused) {
    const Bytes before = pollingTableFile();
    putFile(parameters(), before);
    run({"1", "D", "S", ".5", "Esc", ".9", "Esc", "F1", "F1", "F1"});
    EXPECT_EQ(fileBytes(parameters()), before);
}

TEST_F(PollingTest, BackFromTheTableNumberKeepsTheLineForTheNextWrite) {
    const Bytes before = pollingTableFile();
    putFile(parameters(), before);
    run({"1", "D", "S", "1", "Enter", "5", "Enter", "Back", "Back", "F1", "F1", "F1"});
    EXPECT_EQ(fileBytes(parameters()), before);
    run({"1", "D", "S", "1", "Enter", "5", "Enter", "Back", "Back", "2", "Enter", "Enter", "Enter", "Enter", "F1", "F1", "F1"});
    const Bytes file = fileBytes(parameters());
    EXPECT_EQ(entryAt(file, 1).tableNumber, 5);
    EXPECT_EQ(entryAt(file, 2).tableNumber, 2);
}

// ---- Polling commands, file type 2

Bytes commandFile() {
    Bytes file = patterned(2 * kRecord);
    for (int k = 1; k <= 17; ++k) {
        const std::string command = fitText("COMMAND " + std::to_string(k), 20);
        std::copy(command.begin(), command.end(), file.begin() + static_cast<long>(kRecord) + (k - 1) * 20);
    }
    return file;
}

std::string commandAt(const Bytes& file, int k) {
    return std::string(file.begin() + static_cast<long>(kRecord) + (k - 1) * 20,
                       file.begin() + static_cast<long>(kRecord) + k * 20);
}

TEST(Polling, PollingCommandsWriteTheLinesTypedAndKeepTheRest) {
    struct Case {
        std::vector<std::string> keys;  // after the menu's D
        std::vector<std::pair<int, std::string>> changed;
    };
    const Case cases[] = {
        {{"15", "NEW FIFTEEN", "Enter"}, {{15, "NEW FIFTEEN"}}},
        {{"1", "Enter", "Enter", "ONE", "Enter", "Back", "Back", "Back"}, {{2, "ONE"}}},
        // The exit key in a command cell leaves what was typed there.
        {{"3", "Enter", "THREE", "F1"}, {}},
        {{"16", "30", "0", "Enter", "-1", "31", "Esc"}, {}},
        {{"5", "1.5", "Esc"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.front());
        PollingRun f;
        const Bytes before = commandFile();
        putFile(f.parameters(), before);
        std::vector<std::string> keys{"2", "D"};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        keys.insert(keys.end(), {"F1", "F1"});
        Screen shown;
        f.keyboard.beforeKey = [&](const Key&) {
            if (f.keyboard.remaining() == 1) shown = f.screen;  // the line number prompt before leaving
        };
        f.run(keys);
        Bytes expected = before;
        for (const auto& [k, text] : c.changed) {
            const std::string command = fitText(text, 20);
            std::copy(command.begin(), command.end(), expected.begin() + static_cast<long>(kRecord) + (k - 1) * 20);
        }
        for (int k = 1; k <= 17; ++k) EXPECT_EQ(commandAt(fileBytes(f.parameters()), k), commandAt(expected, k)) << k;
        EXPECT_EQ(fileBytes(f.parameters()), expected);
        EXPECT_EQ(commandAt(fileBytes(f.parameters()), 16), fitText("COMMAND 16", 20));
        EXPECT_EQ(shown.text(4 + 15, 21, 26), "15    " + commandAt(expected, 15));
    }
}

// The file carries no mark of its type: a file of type 1 opened as type 2
// is read and written with the type 2 layout, without a word.
TEST_F(PollingTest, AFileOfAnotherTypeIsReadWithTheTypeTyped) {
    const Bytes before = pollingTableFile();
    putFile(parameters(), before);
    run({"2", "D", "1", "Enter", "X", "Enter", "F1", "F1", "F1"});
    Bytes expected = before;
    const std::string command = fitText("X", 20);
    std::copy(command.begin(), command.end(), expected.begin() + static_cast<long>(kRecord));
    EXPECT_EQ(fileBytes(parameters()), expected);
}

// ---- Lookup arrays, file types 1 to 3

// The five values of TYPE 1 line k as the file holds them.
std::array<int, 5> lookupLine1(const Bytes& file, int line) {
    const int record = (line - 1) / 34;
    const ConstRecordView view(std::span<const std::uint8_t>(file).subspan(record * kRecord, kRecord));
    const int at = ((line - 1) % 34) * 10;
    std::array<int, 5> values{};
    for (int k = 0; k < 5; ++k) values[k] = static_cast<int>(view.number(Field{"v", at + 1 + 2 * k, 2, Encoding::integer}));
    return values;
}

// A type 1 file whose line k holds (k, 0, 0, 0, 0), its other bytes patterned.
Bytes lookupFile1() {
    Bytes file = patterned(5 * kRecord);
    for (int line = 1; line <= 74; ++line) {
        RecordView view(std::span<std::uint8_t>(file).subspan((line - 1) / 34 * kRecord, kRecord));
        const int at = ((line - 1) % 34) * 10;
        for (int k = 0; k < 5; ++k) view.setNumber(Field{"v", at + 1 + 2 * k, 2, Encoding::integer}, k == 0 ? line : 0);
    }
    return file;
}

// Every byte outside the line's ten is as it was.
void expectOnlyLineChanged(const Bytes& file, const Bytes& before, std::size_t lineStart) {
    ASSERT_EQ(file.size(), before.size());
    for (std::size_t i = 0; i < file.size(); ++i)
        if (i < lineStart || i >= lineStart + 10) {
            ASSERT_EQ(file[i], before[i]) << "byte " << i;
        }
}

TEST_F(PollingTest, ACompleteType1LineIsWrittenRoundedAndTheRestKept) {
    const Bytes before = lookupFile1();
    putFile(parameters(), before);
    Screen shown;
    keyboard.beforeKey = [&](const Key&) {
        if (keyboard.remaining() == 1) shown = screen;
    };
    run({"1", "U", "N", "Enter", "74", "2.6", "Enter", "-2", "Enter", "3", "Enter", "4", "Enter", "5", "Enter", "F1", "F1"});
    const Bytes file = fileBytes(parameters());
    EXPECT_EQ(lookupLine1(file, 74), (std::array<int, 5>{3, -2, 3, 4, 5}));
    expectOnlyLineChanged(file, before, 2 * kRecord + 50);
    // Line 74: page 1, right column, row index 18.
    EXPECT_EQ(shown.text(20, 41, 39), " 74              3   -2    3    4    5 ");
    EXPECT_EQ(shown.text(2, 1, 39), " LN DESCR     TYPE    1    2    3    4 ");
}

// Where a line number leads on each page: the line whose TYPE becomes 9 and
// the row and column of its TYPE cell; 0 is a refusal.
TEST(Polling, Type1LineNumbersLeadToTheLinesOfThePage) {
    struct Case {
        std::vector<std::string> keys;  // after "1", "U"
        int line;
        int row;
        int column;
    };
    const Case cases[] = {
        {{"38"}, 38, 21, 55}, {{"1", "Enter"}, 1, 3, 15}, {{"20"}, 20, 3, 55},
        {{"39", "Esc"}, 0, 0, 0},
        {{"N", "Enter", "39"}, 39, 3, 15}, {{"N", "Enter", "56"}, 56, 20, 15}, {{"N", "Enter", "57"}, 57, 3, 55},
        {{"N", "Enter", "5", "Enter", "Esc"}, 0, 0, 0}, {{"N", "Enter", "75", "Esc"}, 0, 0, 0},
        {{"N", "Enter", "N", "Enter", "39"}, 39, 3, 15}, {{"P", "Enter", "1", "Enter"}, 1, 3, 15},
        {{"N", "Enter", "P", "Enter", "1", "Enter"}, 1, 3, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.back() + " " + std::to_string(c.line));
        PollingRun f;
        const Bytes before = lookupFile1();
        putFile(f.parameters(), before);
        std::vector<std::string> keys{"1", "U"};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        if (c.line > 0) keys.insert(keys.end(), {"9", "Enter", "Enter", "Enter", "Enter", "Enter"});
        keys.insert(keys.end(), {"F1", "F1"});
        Screen shown;
        f.keyboard.beforeKey = [&](const Key&) {
            if (f.keyboard.remaining() == 1) shown = f.screen;
        };
        f.run(keys);
        const Bytes file = fileBytes(f.parameters());
        if (c.line == 0) {
            EXPECT_EQ(file, before);
            continue;
        }
        EXPECT_EQ(lookupLine1(file, c.line)[0], 9);
        EXPECT_EQ(shown.text(c.row, c.column, 4), "   9");
        expectOnlyLineChanged(file, before, (c.line - 1) / 34 * kRecord + (c.line - 1) % 34 * 10);
    }
}

// The cells of a TYPE 1 line: back, the exit key leaving the line as back
// from its TYPE does, negative TYPE and values a 2-byte integer cannot hold
// refused.
TEST(Polling, Type1CellsKeepTheirBackRules) {
    struct Case {
        std::vector<std::string> keys;  // after "1", "U"
        int line;
        std::array<int, 5> stored;
    };
    const Case cases[] = {
        {{"24", "5", "Enter", "Back", "7", "Enter", "Enter", "Enter", "Enter", "Enter"}, 24, {7, 0, 0, 0, 0}},
        {{"25", "5", "Enter", "Back"}, 25, {25, 0, 0, 0, 0}},
        {{"25", "5", "Enter", "Back", "26", "Enter", "Enter", "Enter", "Enter", "Enter"}, 25, {5, 0, 0, 0, 0}},
        {{"N", "Enter", "40", "5", "Enter", "Back"}, 40, {40, 0, 0, 0, 0}},
        {{"3", "Enter", "F1"}, 3, {3, 0, 0, 0, 0}},
        {{"3", "Enter", "7", "Enter", "8", "Enter", "F1"}, 3, {3, 0, 0, 0, 0}},
        {{"3", "Enter", "7", "Enter", "8", "Enter", "F1", "3", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter"}, 3,
         {7, 8, 0, 0, 0}},
        {{"3", "Enter", "-1", "Enter", "Esc", "Enter", "1", "Enter", "2", "Enter", "Back", "Back", "Enter", "Enter", "Enter", "-4", "Enter"}, 3, {3, 1, 2, 0, -4}},
        {{"3", "Enter", "Enter", "9E9", "Enter", "Esc", "-4E4", "Esc", "-9E3", "Enter", "Enter", "1E4", "Enter"}, 3, {3, -9000, 0, 0, 10000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.front() + " " + std::to_string(c.line));
        PollingRun f;
        putFile(f.parameters(), lookupFile1());
        std::vector<std::string> keys{"1", "U"};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        keys.insert(keys.end(), {"F1", "F1"});
        f.run(keys);
        EXPECT_EQ(lookupLine1(fileBytes(f.parameters()), c.line), c.stored);
    }
}

// The exit key in a cell never becomes its value: the cell shows what it
// held, the line number prompt follows, and the file is as it was.
TEST(Polling, TheExitKeyInACellKeepsItsValueAndLeadsToTheLineNumberPrompt) {
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::string> keys;  // up to the F1 in the cell holding 174
        int row;
        int column;
        int width;
        std::string prompt;  // the prompt of the key after that F1
        int promptRow;
        std::vector<std::string> out;  // from that prompt out of the program
    };
    Bytes tables = pollingTableFile();
    RecordView(std::span<std::uint8_t>(tables).subspan(3 * kRecord, kRecord))
        .setNumber(Field{"o", 2 * 10 + 3, 4, Encoding::single}, 174);  // entry 3's offset
    Bytes lookup = lookupFile1();
    RecordView(std::span<std::uint8_t>(lookup).subspan(2 * kRecord, kRecord))
        .setNumber(Field{"v", 5 * 10 + 1 + 2 * 3, 2, Encoding::integer}, 174);  // line 74's value 3
    const Case cases[] = {
        {"polling tables", tables, {"1", "D", "S", "3", "Enter", "Enter", "F1"}, 7, 12, 5, "Enter line number to change   : ", 23,
         {"F1", "F1", "F1"}},
        {"TYPE 1", lookup, {"1", "U", "N", "Enter", "74", "Enter", "Enter", "Enter", "F1"}, 20, 70, 4,
         "Enter line number to change F1 to exit or [P] for previous page  : ", 22, {"F1", "F1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PollingRun f;
        putFile(f.parameters(), c.file);
        std::vector<std::string> keys = c.keys;
        keys.insert(keys.end(), c.out.begin(), c.out.end());
        Screen shown;
        f.keyboard.beforeKey = [&](const Key&) {
            if (f.keyboard.remaining() == c.out.size() - 1) shown = f.screen;  // the first key of `out`
        };
        f.run(keys);
        EXPECT_EQ(shown.text(c.row, c.column, c.width), std::string(static_cast<std::size_t>(c.width) - 3, ' ') + "174");
        EXPECT_EQ(shown.text(c.promptRow, 1, static_cast<int>(c.prompt.size())), c.prompt);
        EXPECT_EQ(fileBytes(f.parameters()), c.file) << "nothing is written";
    }
}

TEST_F(PollingTest, TheType1PageIsKeptBetweenVisitsAndRingDescriptionsAreOnlyRead) {
    putFile(parameters(), lookupFile1());
    const std::string text = "xxx 39Forty-less-one long\r\n  7\nabc  7Seven\nabc  7Replaced\r\nxx 7x later\n";
    const Bytes descriptions(text.begin(), text.end());
    putFile(directory.path() / "ringdesc.001", descriptions);
    Screen shown;
    keyboard.beforeKey = [&](const Key&) {
        if (keyboard.remaining() == 1) shown = screen;
    };
    run({"1", "U", "N", "Enter", "F1", "U", "F1", "F1"});
    EXPECT_EQ(shown.text(3, 1, 14), " 39 Forty-les ");
    EXPECT_EQ(fileBytes(directory.path() / "ringdesc.001"), descriptions);
    run({"1", "U", "F1", "F1"});
    EXPECT_EQ(shown.text(9, 1, 14), "  7 later     ");
    std::filesystem::remove(directory.path() / "ringdesc.001");
    run({"1", "U", "F1", "F1"});
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "ringdesc.001"));
}

TEST(Polling, RingDescriptionLinesSetTheirNumbersOnly) {
    struct Case {
        std::string text;
        int line;
        std::string description;
    };
    const Case cases[] = {
        {"abc  7Seven", 7, "Seven"},
        {"abc7A desc", 7, "desc"},
        {"xx  7 two\r\n", 7, "two"},
        {"  7", 7, ""},
        {"abc", 1, ""},
        {"abc  0zero\nabc 75over", 1, ""},
        {"abc1.5half", 1, ""},
        {"abc  1x\x1a" "abc  2y", 2, ""},
        {"abc  1x\x1a" "abc  2y", 1, "x"},
        {"abc  3a\rabc  4b\nabc  3c", 3, "c"},
        {"abc  3a\rabc  4b\n", 3, "a\rabc  4b"},
        {"abc -1neg", 1, ""},
        {"abc 74last", 74, "last"},
        {"abc  9old\nabc  9", 9, ""},
        {"abc9E9big", 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        polling::RingDescriptions descriptions{};
        polling::readRingDescriptions(c.text, descriptions);
        EXPECT_EQ(descriptions[static_cast<std::size_t>(c.line - 1)], c.description);
    }
}

// A type 2 file whose line k holds field number k, type "T" and descriptor
// "DESCRIPT"; line 2 holds the code byte 200, which is no field.
Bytes lookupFile2() {
    Bytes file = patterned(2 * kRecord);
    for (int line = 1; line <= 30; ++line) {
        const std::size_t at = (line - 1) * 10;
        file[at] = static_cast<std::uint8_t>(line == 2 ? 200 : line);
        file[at + 1] = 'T';
        const std::string descriptor = "DESCRIPT";
        std::copy(descriptor.begin(), descriptor.end(), file.begin() + static_cast<long>(at) + 2);
    }
    return file;
}

// The field number of a TYPE 2 line: the code byte written and what the
// line shows; a refused number leaves the byte as read.
TEST(Polling, Type2FieldNumbersAreCheckedBeforeTheyAreEncoded) {
    struct Case {
        std::vector<std::string> typed;  // in the field number cell of line 1
        int codeByte;
        std::string shown;  // from column 6
    };
    const Case cases[] = {
        {{"-5", "Enter"}, 105, " -5  TRANS #   "},
        {{"75", "Enter"}, 75, " 75            "},
        {{"-75"}, 175, "-75            "},
        {{"30", "Enter"}, 30, " 30  FOOD CST  "},
        {{"0", "Enter"}, 0, "  0            "},
        {{"105", "Esc", "-80", "Esc", "256", "Esc", "9E9", "Esc", "31", "Enter", "Esc", "-34", "Esc", "5.5", "Esc", "Enter"},
         1, "  1  GROSS     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.front());
        PollingRun f;
        const Bytes before = lookupFile2();
        putFile(f.parameters(), before);
        std::vector<std::string> keys{"2", "U", "1", "Enter"};
        keys.insert(keys.end(), c.typed.begin(), c.typed.end());
        keys.insert(keys.end(), {"F1", "F1", "F1"});
        Screen shown;
        f.keyboard.beforeKey = [&](const Key&) {
            if (f.keyboard.remaining() == 1) shown = f.screen;
        };
        f.run(keys);
        const Bytes file = fileBytes(f.parameters());
        EXPECT_EQ(file[0], c.codeByte);
        expectOnlyLineChanged(file, before, 0);
        EXPECT_EQ(shown.text(4, 6, 15), c.shown);
    }
}

TEST_F(PollingTest, Type2LinesAreEditedOneAfterAnotherAndPadded) {
    const Bytes before = lookupFile2();
    putFile(parameters(), before);
    Screen shown;
    keyboard.beforeKey = [&](const Key&) {
        if (keyboard.remaining() == 1) shown = screen;
    };
    // Line 2's byte 200 is no field: Enter there is refused until a number is typed.
    run({"2", "U", "1", "Enter", "Enter", "X", "AB", "Enter", "Enter", "Esc", "-5", "Enter", "Enter", "Enter",
         "F1", "F1", "F1"});
    const Bytes file = fileBytes(parameters());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 10), std::string("\x01XAB      ", 10));
    EXPECT_EQ(file[10], 105);
    for (std::size_t i = 20; i < file.size(); ++i) ASSERT_EQ(file[i], before[i]) << "byte " << i;
    screen = shown;
    EXPECT_EQ(textAt(4, 1, 39), "  1    1  GROSS       X    AB          ");
    EXPECT_EQ(textAt(5, 1, 39), "  2   -5  TRANS #     T    DESCRIPT    ");
    EXPECT_EQ(textAt(2, 1, 39), " LN FLD # FIELD DESC TYPE  DESCRIPTOR  ");
    EXPECT_EQ(textAt(3, 41, 39), " == ===== ========== ====  ==========  ");
}

// Enter alone on a stored number TYPE 2 refuses: the error box shows the
// number the code byte decodes to, as the line shows it, and the cell is
// asked again.
TEST(Polling, Type2EnterAloneOnARefusedNumberShowsItInTheErrorBox) {
    struct Case {
        int codeByte;
        std::string boxed;  // between the brackets
    };
    const Case cases[] = {{200, "-100"}, {32, " 32"}, {80, " 80"}, {176, "-76"}, {33, " 33"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeByte);
        PollingRun f;
        Bytes before = lookupFile2();
        before[0] = static_cast<std::uint8_t>(c.codeByte);
        putFile(f.parameters(), before);
        std::string box;
        f.keyboard.beforeKey = [&](const Key& key) {
            if (key == keys::Esc) box = f.rowText(13);
        };
        f.run({"2", "U", "1", "Enter", "Enter", "Esc", "F1", "F1", "F1"});
        EXPECT_NE(box.find("Data entry error [ " + c.boxed + " ]"), std::string::npos) << box;
        EXPECT_EQ(fileBytes(f.parameters()), before);
    }
}

TEST_F(PollingTest, AType2CodeByteOfNoFieldShowsAnEmptyLabel) {
    putFile(parameters(), lookupFile2());
    Screen shown;
    keyboard.beforeKey = [&](const Key&) {
        if (keyboard.remaining() == 1) shown = screen;
    };
    run({"2", "U", "F1", "F1"});
    EXPECT_EQ(shown.text(5, 11, 10), std::string(10, ' '));
    EXPECT_EQ(shown.text(5, 41, 39), " 17   17  DISC A      T    DESCRIPT    ");
    EXPECT_EQ(fileBytes(parameters()), lookupFile2());
}

TEST(Polling, FieldNumbersTakenByType2AndType3) {
    struct Case {
        std::string entry;
        std::optional<long> type2;
        std::optional<long> type3;
    };
    const Case cases[] = {
        {"-5", -5, std::nullopt}, {"31", std::nullopt, 31}, {"32", std::nullopt, std::nullopt},
        {"34", std::nullopt, std::nullopt}, {"35", 35, 35}, {"74", 74, 74}, {"75", 75, std::nullopt},
        {"-76", std::nullopt, std::nullopt}, {"105", std::nullopt, std::nullopt}, {"9E9", std::nullopt, std::nullopt},
        {"2.5", std::nullopt, std::nullopt}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(polling::acceptedFieldNumber(c.entry, 2), c.type2);
        EXPECT_EQ(polling::acceptedFieldNumber(c.entry, 3), c.type3);
    }
    EXPECT_EQ(polling::financialLabel(35, 3), "Misc 35");
    EXPECT_EQ(polling::financialLabel(35, 2), "");
    EXPECT_EQ(polling::financialLabel(12, 2), "");
    EXPECT_EQ(polling::type2FieldNumber(255), -155);
}

// A type 3 file: line k holds field number k (line 1 a blank), block "  12"
// and type "Z"; the bytes the editor does not interpret are patterned.
Bytes lookupFile3() {
    Bytes file = patterned(2 * kRecord);
    for (int line = 1; line <= 30; ++line) {
        const std::size_t at = (line - 1) * 10;
        file[at] = static_cast<std::uint8_t>(line == 1 ? ' ' : line);
        const std::string cells = "  12Z";
        std::copy(cells.begin(), cells.end(), file.begin() + static_cast<long>(at) + 1);
    }
    return file;
}

TEST_F(PollingTest, Type3InitializesWithInAndKeepsTheBytesItDoesNotInterpret) {
    const Bytes before = lookupFile3();
    putFile(parameters(), before);
    Screen shown;
    keyboard.beforeKey = [&](const Key&) {
        if (keyboard.remaining() == 1) shown = screen;
    };
    run({"3", "U", "in", "F1", "F1"});
    Bytes expected = before;
    for (std::size_t at = 0; at < 300; at += 10) {
        expected[at] = 0;
        std::fill(expected.begin() + static_cast<long>(at) + 1, expected.begin() + static_cast<long>(at) + 6, ' ');
    }
    EXPECT_EQ(fileBytes(parameters()), expected);
    EXPECT_EQ(shown.text(4, 1, 39), "  1    0" + std::string(16, ' ') + "  0" + std::string(12, ' '));
}

// Enter alone in the field number cell reads as 0, which TYPE 3 takes:
// a stored number it would refuse stays as it is, and the block number
// cell follows.
TEST(Polling, Type3EnterAloneOnANumberItWouldRefuseStoresNothingAndMovesOn) {
    for (const int codeByte : {75, 133, 255, 33}) {
        SCOPED_TRACE(codeByte);
        PollingRun f;
        Bytes before = lookupFile3();
        before[10] = static_cast<std::uint8_t>(codeByte);  // line 2
        putFile(f.parameters(), before);
        Screen shown;
        f.keyboard.beforeKey = [&](const Key&) {
            if (f.keyboard.remaining() == 2) shown = f.screen;  // the F1 in the type cell
        };
        // The 9 typed after that Enter is the line's block number.
        f.run({"3", "U", "2", "Enter", "Enter", "9", "Enter", "F1", "F1", "F1"});
        Bytes expected = before;
        expected[0] = 0;  // line 1's blank, shown as 0, is written as 0
        std::copy_n("9   ", 4, expected.begin() + 11);
        EXPECT_EQ(fileBytes(f.parameters()), expected);
        const std::string number = std::to_string(codeByte);
        EXPECT_EQ(shown.text(5, 6, 3), std::string(3 - number.size(), ' ') + number);
    }
}

TEST_F(PollingTest, Type3CellsWriteTheLineAndABlankCodeByteBecomesZero) {
    const Bytes before = lookupFile3();
    putFile(parameters(), before);
    Screen shown;
    keyboard.beforeKey = [&](const Key&) {
        if (keyboard.remaining() == 1) shown = screen;
    };
    run({"3", "U", "2", "Enter", "75", "Enter", "Esc", "31", "Enter", "7", "Enter", "Q", "F1", "F1", "F1"});
    Bytes expected = before;
    expected[0] = 0;
    expected[10] = 31;
    const std::string cells = "7   Q";
    std::copy(cells.begin(), cells.end(), expected.begin() + 11);
    EXPECT_EQ(fileBytes(parameters()), expected);
    EXPECT_EQ(shown.text(5, 1, 39), "  2   31" + std::string(16, ' ') + "  7       Q    ");
    EXPECT_EQ(shown.text(4, 41, 39), " 16   16  MGR MEALS      12       Z    ");
    EXPECT_EQ(shown.text(2, 1, 39), " LN FLD # FIELD DESC TOTAL BLK # TYPE  ");
}

}  // namespace
}  // namespace zp
