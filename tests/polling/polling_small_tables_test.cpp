// The small tables of the polling parameters program: the hourly transaction type
// of file types 1 and 3, the adjectives, the hourly activity table and the
// job codes, each reached from the financial array menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "library/encoding.h"
#include "library/text.h"
#include "polling/layouts.h"
#include "polling/polling.h"
#include "store_files/layouts.h"
#include "tests/support/program_fixture.h"

namespace zp {
namespace {

using testing::fileBytes;
using testing::putFile;

// Length in bytes of one record in the polling parameter file. Record n starts at (n - 1) * 340,
// so record 5 covers offsets 1360 to 1699.
constexpr std::size_t kParameterRecord = 340;

// Bytes that tell their place, none of them 0 or a blank.
Bytes patterned(std::size_t length, int seed = 0) {
    // The remainder of 200 plus 33 keeps each byte within 33 to 232, so a program that fills with
    // zeros or blanks cannot go unnoticed. With seed 0 the first bytes are 40, 53, 66. The pattern
    // repeats after 200 bytes, and another seed shifts it.
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 13 + 7 + static_cast<std::size_t>(seed)) % 200 + 33);
    return bytes;
}

// A data-entry error box as it was shown: its entry line and its message.
struct ErrorBox {
    std::string entry;
    std::string message;
    friend bool operator==(const ErrorBox&, const ErrorBox&) = default;
    // GoogleTest finds this function by argument-dependent lookup and prints a failed comparison
    // as entry and message instead of raw object bytes.
    friend void PrintTo(const ErrorBox& box, std::ostream* os) { *os << "{" << box.entry << " / " << box.message << "}"; }
};

std::string trimmed(std::string text) {
    // For a text of blanks alone, find_first_not_of gives npos and erase(0, npos) empties the
    // string, so no special case is needed.
    text.erase(0, text.find_first_not_of(' '));
    return trimRight(text);
}

// Runs the whole polling program on scripted keys in its own directory. The hook set in the
// constructor records what the screen shows between keys, and a test compares those records and
// the files once run has returned.
struct SmallTablesRun : testing::ProgramFixture {
    explicit SmallTablesRun(const std::string& store = "004") : store(store) {
        block.setText(slot::storeNumber, store);
        block.setText(slot::storeTitle, "  " + store + "-Test Store");
        // The hook holds this object's address, so a run must stay where it was built and not be
        // copied or moved. An error box is recorded at the Esc that closes it, because that is the
        // last moment it is on the screen. An Esc pressed with no box showing records nothing.
        keyboard.beforeKey = [this](const Key& key) {
            // The box lies inside rows 12-17, columns 10-70.
            if (key == keys::Esc && screen.text(15, 30, 21) == "Press [Esc] to return")
                errors.push_back({trimmed(screen.text(13, 11, 59)), trimmed(screen.text(14, 11, 59))});
            // The count leaves out the key about to be pressed. As run adds F1 for the menu at the
            // end, 0 means the moment before that F1, with the menu showing, and 1 means the
            // moment before the test's own last key.
            if (snapshotAt && keyboard.remaining() == *snapshotAt) {
                shown = screen;
                // The watched file is read before atSnapshot is called, so a callback that
                // rewrites the file does not alter what the test sees here.
                if (!watched.empty()) watchedBytes = fileBytes(watched);
                if (atSnapshot) atSnapshot();
            }
        };
    }
    // Data files carry the store number as their extension, so for store 004 the name "ZPD055."
    // becomes "ZPD055.004".
    std::filesystem::path data(const std::string& name) const { return directory.path() / (name + store); }
    std::filesystem::path parameters() const { return data("ZPD055."); }

    // The file type, the keys and the exit key of the menu after them.
    void run(int fileType, const std::vector<std::string>& inputs) {
        // The program asks for the file type first, so its digit leads the script. A test's inputs
        // then start at the financial array menu, with the letter that picks a screen.
        std::vector<std::string> all{std::to_string(fileType)};
        all.insert(all.end(), inputs.begin(), inputs.end());
        all.push_back("F1");
        for (const std::string& input : all) testing::pressInput(keyboard, input);
        polling::run(ctx);
        // Keys left over mean the program ended sooner than the script expected, for example
        // because one F1 too many left a screen and then the menu.
        EXPECT_EQ(keyboard.remaining(), 0u) << "keys left over";
    }

    std::string store;
    std::vector<ErrorBox> errors;
    // The screen (and the watched file) just before the key that leaves
    // this many keys after it.
    std::optional<std::size_t> snapshotAt;
    Screen shown;
    std::filesystem::path watched;
    Bytes watchedBytes;
    std::function<void()> atSnapshot;
    // The directory belongs to the base class, so it exists before this member is built and is
    // still there when this member is destroyed. The tests rely on the program finding its files
    // by bare name in that directory.
    testing::CurrentDirectory cwd{directory.path()};
};

// ---- Hourly transaction type, file type 1

const std::string kType1Refused = "Invalid transaction type. Enter digit 1,2,3, or 4.";
const std::string kType3Refused = "Invalid transaction type. Enter digit 0 or 1.";

TEST(SmallTables, TheType1HourlyTypeRefusesWhatIsNotOneToFourAndWritesByte301OfRecord5) {
    SmallTablesRun f("001");
    const Bytes before = patterned(5 * kParameterRecord);
    putFile(f.parameters(), before);
    f.snapshotAt = 0;
    // A digit from 1 to 4 is taken at once, without Enter. Each refused entry needs its Esc before
    // the next key, and the letter a is reported in upper case. An empty entry shows as two blanks
    // between the brackets.
    f.run(1, {"H", "Enter", "Esc", "0", "Esc", "5", "Esc", "a", "Esc", "3"});
    const std::vector<ErrorBox> expected{{"Data entry error [  ]", kType1Refused},
                                         {"Data entry error [ 0 ]", kType1Refused},
                                         {"Data entry error [ 5 ]", kType1Refused},
                                         {"Data entry error [ A ]", kType1Refused}};
    EXPECT_EQ(f.errors, expected);
    Bytes file = before;
    // Byte 301 of record 5 is offset 4 * 340 + 300 = 1660. Comparing the whole file also shows
    // that no other byte was touched.
    file[4 * kParameterRecord + 300] = '3';
    EXPECT_EQ(fileBytes(f.parameters()), file);
    // Back on the menu, drawn again.
    EXPECT_EQ(f.shown.text(5, 20, 14), "[U]pdate array");
}

TEST(SmallTables, TheType1ScreenShowsItsChoicesAndNotTheStoredValue) {
    SmallTablesRun f("001");
    putFile(f.parameters(), patterned(5 * kParameterRecord));
    // One key after the snapshot is the menu's F1, so the picture is taken before the F1 that
    // leaves the type screen.
    f.snapshotAt = 1;
    f.run(1, {"H", "F1"});
    EXPECT_EQ(trimRight(f.shown.text(1)), trimRight(centreTitleShort("Hourly Transaction Type for store #001")));
    EXPECT_EQ(f.shown.cell(1, 30).attr, testing::ProgramFixture::kHighlight);
    EXPECT_EQ(f.shown.text(5, 1, 39), "Enter hourly transaction type (1-4)... ");
    EXPECT_EQ(f.shown.text(15, 5, 21), "1 - Transaction count");
    EXPECT_EQ(f.shown.text(16, 5, 58), "2 - Customer count (may not be avail in your installation)");
    EXPECT_EQ(f.shown.text(17, 5, 17), "3 - Bonus total 1");
    EXPECT_EQ(f.shown.text(18, 5, 17), "4 - Bonus total 2");
    EXPECT_EQ(f.shown.cell(15, 5).attr, testing::ProgramFixture::kNormal);
}

TEST(SmallTables, BackAndTheExitKeyLeaveTheHourlyTypesUnwritten) {
    for (const std::string leave : {"F1", "Back"}) {
        SCOPED_TRACE(leave);
        SmallTablesRun one("001");
        // Four records put the file just short of record 5. A program that appended the record on
        // opening the screen, and not on an accepted digit, would change the length and fail here.
        const Bytes before = patterned(4 * kParameterRecord);
        putFile(one.parameters(), before);
        one.run(1, {"H", leave});
        EXPECT_EQ(fileBytes(one.parameters()), before);

        // File type 3: the miscellaneous file is not even made.
        SmallTablesRun three;
        // The refused 2 comes first, so the test covers leaving after an error as well, and
        // neither the refusal nor the exit may create the file.
        three.run(3, {"H", "2", "Esc", leave});
        EXPECT_FALSE(std::filesystem::exists(three.data("ZPDMISC.")));
    }
}

TEST(SmallTables, TheType1HourlyTypeMakesRecord5AsANewRecordWhenTheFileHoldsFour) {
    SmallTablesRun f("001");
    const Bytes before = patterned(4 * kParameterRecord);
    putFile(f.parameters(), before);
    f.run(1, {"H", "4"});
    Bytes expected = before;
    // The expected record comes from the layout's own new record, and the count at the end pins
    // its content independently: 339 zero bytes and the one digit make 340.
    Bytes record5 = polling::hourlyTypeRecord::layout.newRecord();
    record5[300] = '4';
    expected.insert(expected.end(), record5.begin(), record5.end());
    EXPECT_EQ(fileBytes(f.parameters()), expected);
    EXPECT_EQ(std::count(record5.begin(), record5.end(), 0), 339);
}

TEST(SmallTables, ACutRecord5KeepsTheBytesItHolds) {
    SmallTablesRun f("001");
    // The file ends 100 bytes into record 5, at length 1460. Those 100 bytes must survive, the
    // rest is filled with zeros up to 1700, and the digit lands at offset 1660, inside the filled
    // part.
    const Bytes before = patterned(4 * kParameterRecord + 100);
    putFile(f.parameters(), before);
    f.run(1, {"H", "1"});
    Bytes expected = before;
    expected.resize(5 * kParameterRecord, 0);
    expected[4 * kParameterRecord + 300] = '1';
    EXPECT_EQ(fileBytes(f.parameters()), expected);
}

// ---- Hourly transaction type, file type 3

// A miscellaneous file of two patterned records and a third after them.
Bytes miscFile() { return patterned(3 * 256, 5); }

TEST(SmallTables, TheType3HourlyTypeWritesByte7OfRecord2Only) {
    struct Case {
        std::vector<std::string> keys;  // after "H"
        char stored;
    };
    // Enter on an empty entry stores a blank, and a letter is stored in upper case, both without
    // an error box. Of these cases the digit 2 alone is refused, and the 1 typed after its Esc is
    // what reaches the file.
    const Case cases[] = {{{"1"}, '1'}, {{"0"}, '0'}, {{"Enter"}, ' '}, {{"x"}, 'X'}, {{"2", "Esc", "1"}, '1'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.front());
        SmallTablesRun f;
        const Bytes before = miscFile();
        putFile(f.data("ZPDMISC."), before);
        std::vector<std::string> keys{"H"};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        f.run(3, keys);
        Bytes expected = before;
        // Records here are 256 bytes long, so byte 7 of record 2 is offset 262. The third record
        // shows that writing record 2 does not cut off what follows it.
        expected[256 + 6] = static_cast<std::uint8_t>(c.stored);
        EXPECT_EQ(fileBytes(f.data("ZPDMISC.")), expected);
        if (c.keys.front() == "2") {
            EXPECT_EQ(f.errors, (std::vector<ErrorBox>{{"Data entry error [ 2 ]", kType3Refused}}));
        } else {
            EXPECT_TRUE(f.errors.empty());
        }
    }
}

TEST(SmallTables, TheType3ScreenShowsItsTwoChoices) {
    SmallTablesRun f;
    f.snapshotAt = 1;
    f.run(3, {"H", "F1"});
    EXPECT_EQ(trimRight(f.shown.text(1)), trimRight(centreTitleShort("Hourly Transaction Type for store #004")));
    EXPECT_EQ(f.shown.text(5, 1, 39), "Enter hourly transaction type (0-1)... ");
    EXPECT_EQ(f.shown.text(15, 5, 28), "0 - Customer Count (Default)");
    EXPECT_EQ(f.shown.text(16, 5, 31), "1 - Total of item counters 1-20");
    // A row of 80 blanks below the second choice shows that the longer list of file type 1 is not
    // drawn here.
    EXPECT_EQ(f.shown.text(17, 1, 80), std::string(80, ' '));
}

// A missing file is made with record 2, and record 1 is the new record the
// store files read where a file holds none: the dayparts all blank.
TEST(SmallTables, AMissingMiscFileGetsANewRecord1AndRecord2) {
    SmallTablesRun f;
    f.run(3, {"H", "1"});
    Bytes expected = daypartTable::layout.newRecord();
    Bytes record2 = timeClockSettings::layout.newRecord();
    record2[6] = '1';
    expected.insert(expected.end(), record2.begin(), record2.end());
    EXPECT_EQ(fileBytes(f.data("ZPDMISC.")), expected);
    // Two records make 512 bytes, and the one that is not a blank is the stored digit. This checks
    // the new records themselves, which the comparison above takes from the layouts.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), ' '), 511);
}

TEST(SmallTables, AMiscFileWithACutRecord1KeepsItsBytes) {
    SmallTablesRun f;
    const Bytes before = patterned(100, 5);
    putFile(f.data("ZPDMISC."), before);
    f.run(3, {"H", "0"});
    Bytes expected = before;
    // The 100 bytes present stay, and the file is filled up to two records with blanks, unlike the
    // parameter file, where the fill is zero bytes.
    expected.resize(512, ' ');
    expected[256 + 6] = '0';
    EXPECT_EQ(fileBytes(f.data("ZPDMISC.")), expected);
}

// ---- Adjectives

namespace ad = polling::adjectiveRecord;

// An adjective record: entry i with state and text.
Bytes adjectiveFile(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Twenty entries of ten bytes, one for the state and nine for the adjective, take 200 bytes.
    // The 56 bytes after them keep the pattern, so a test can tell whether the program preserves
    // them.
    Bytes record = patterned(256, 9);
    for (std::size_t i = 0; i < 20; ++i) {
        // Entries not given become state A with a numbered text, as in ADJ7 for the seventh. The
        // conditional yields a temporary pair, whose life the const reference extends to the end
        // of the loop body, so both names stay valid.
        const auto& [state, text] = i < entries.size() ? entries[i] : std::pair<std::string, std::string>{"A", "ADJ" + std::to_string(i + 1)};
        RecordView view(record);
        view.setText(ad::state.nth(static_cast<int>(i) + 1, 10), state);
        view.setText(ad::adjective.nth(static_cast<int>(i) + 1, 10), text);
    }
    return record;
}

std::string entryOf(const Bytes& file, int line) {
    return std::string(file.begin() + (line - 1) * 10, file.begin() + line * 10);
}

TEST(SmallTables, ANewAdjectiveFileHoldsTwentyBlankAdjectives) {
    SmallTablesRun f;
    f.snapshotAt = 1;
    f.run(3, {"A", "F1"});
    Bytes expected;
    // A blank adjective is state B and nine blanks. Twenty of them and 56 zero bytes make the full
    // record of 256.
    for (int i = 0; i < 20; ++i) {
        expected.push_back('B');
        expected.insert(expected.end(), 9, ' ');
    }
    expected.insert(expected.end(), 56, 0);
    EXPECT_EQ(fileBytes(f.data("ZPD056.")), expected);
    EXPECT_EQ(trimRight(f.shown.text(1)), trimRight(centreTitleShort(" Adjective Setup ")));
    EXPECT_EQ(trimRight(f.shown.text(20)), trimRight(centreTitleShort(" Press F1 to Exit ")));
    EXPECT_EQ(f.shown.cell(20, 35).attr, testing::ProgramFixture::kHighlight);
    EXPECT_EQ(f.shown.text(6, 1, 16), "   1." + std::string(11, ' '));
    EXPECT_EQ(f.shown.text(16, 40, 16), "  20." + std::string(11, ' '));
}

TEST(SmallTables, AdjectivesLieInTwoColumnsWithAnEmptyRowBetween) {
    SmallTablesRun f;
    putFile(f.data("ZPD056."), adjectiveFile({}));
    f.snapshotAt = 1;
    f.run(3, {"A", "F1"});
    const Screen& s = f.shown;
    EXPECT_EQ(s.text(6, 1, 16), "   1.  ADJ1     ");
    EXPECT_EQ(s.text(10, 1, 16), "   5.  ADJ5     ");
    EXPECT_EQ(s.text(11, 1, 80), std::string(80, ' '));
    EXPECT_EQ(s.text(12, 1, 16), "   6.  ADJ6     ");
    EXPECT_EQ(s.text(16, 1, 16), "  10.  ADJ10    ");
    EXPECT_EQ(s.text(6, 40, 16), "  11.  ADJ11    ");
    EXPECT_EQ(s.text(7, 40, 16), "  12.  ADJ12    ");
    EXPECT_EQ(s.text(12, 40, 16), "  16.  ADJ16    ");
    EXPECT_EQ(fileBytes(f.data("ZPD056.")), adjectiveFile({}));
}

TEST(SmallTables, AdjectivesWrapBetweenLine20AndLine1) {
    // Down from 20 to 1: twenty Enters, then line 1 again.
    {
        SmallTablesRun f;
        putFile(f.data("ZPD056."), adjectiveFile({}));
        std::vector<std::string> keys{"A"};
        for (int i = 0; i < 20; ++i) keys.push_back("Enter");
        keys.insert(keys.end(), {"FIRST", "Enter", "F1"});
        f.run(3, keys);
        EXPECT_EQ(entryOf(fileBytes(f.data("ZPD056.")), 1), "AFIRST    ");
    }
    // Back from line 1 goes to line 20.
    {
        SmallTablesRun f;
        putFile(f.data("ZPD056."), adjectiveFile({}));
        f.snapshotAt = 1;
        f.run(3, {"A", "Back", "LAST", "Enter", "F1"});
        EXPECT_EQ(entryOf(fileBytes(f.data("ZPD056.")), 20), "ALAST     ");
        EXPECT_EQ(f.shown.text(16, 40, 16), "  20.  LAST     ");
    }
}

TEST(SmallTables, ASingleBlankBlanksAnAdjectiveAndTheExitKeyKeepsOne) {
    SmallTablesRun f;
    const Bytes before = adjectiveFile({});
    putFile(f.data("ZPD056."), before);
    f.run(3, {"A", "Enter", "Enter", " ", "Enter", "NEW", "F1"});
    Bytes expected = before;
    std::string blank = "B         ";
    std::copy(blank.begin(), blank.end(), expected.begin() + 20);
    // Line 4: "NEW" was typed but the exit key left the cell as it was.
    EXPECT_EQ(fileBytes(f.data("ZPD056.")), expected);
}

// An entry 1 of state "A" or "B" leaves the file as it is; the display pass
// then sets every state from its adjective.
TEST(SmallTables, AnAdjectiveFileIsInitializedOnlyWhenEntry1HasNoState) {
    struct Case {
        std::string state1;
        bool initialized;
    };
    for (const Case& c : {Case{"A", false}, Case{"B", false}, Case{"Z", true}, Case{" ", true}}) {
        SCOPED_TRACE(c.state1);
        SmallTablesRun f;
        // The entries pair states with texts that do not match them: Z with PEPPER, A with an
        // empty text and B with OIL. The display pass must turn these into A, B and A.
        const Bytes before = adjectiveFile({{c.state1, "SALT"}, {"Z", "PEPPER"}, {"A", ""}, {"B", "OIL"}});
        putFile(f.data("ZPD056."), before);
        f.run(3, {"A", "F1"});
        const Bytes file = fileBytes(f.data("ZPD056."));
        // An assertion that stops the test is needed here, because the comparisons below read up
        // to offset 255 without checking the length.
        ASSERT_EQ(file.size(), 256u);
        if (c.initialized) {
            for (int line = 1; line <= 20; ++line) EXPECT_EQ(entryOf(file, line), "B         ");
        } else {
            EXPECT_EQ(entryOf(file, 1), "ASALT     ");
            EXPECT_EQ(entryOf(file, 2), "APEPPER   ");
            EXPECT_EQ(entryOf(file, 3), "B         ");
            EXPECT_EQ(entryOf(file, 4), "AOIL      ");
            EXPECT_EQ(entryOf(file, 5), "AADJ5     ");
        }
        // Whether or not the entries were initialized, the 56 bytes behind them must come through
        // unchanged.
        EXPECT_TRUE(std::equal(file.begin() + 200, file.end(), before.begin() + 200));
    }
}

// ---- Hourly activity table

namespace ha = polling::hourlyActivityRecord;

// Address a holds "A<a mod 10>" and "B<a mod 10>"; bytes 97-128 patterned.
Bytes activityFile() {
    Bytes record = patterned(128, 3);
    // Each address takes four bytes, two for each part, so address a starts at (a - 1) * 4. The
    // last digit alone is used to fit the width, which is why address 13 shows A3:B3, the same as
    // address 3.
    for (int a = 1; a <= 24; ++a) {
        RecordView view(record);
        view.setText(ha::firstPart.nth(a, 4), "A" + std::to_string(a % 10));
        view.setText(ha::secondPart.nth(a, 4), "B" + std::to_string(a % 10));
    }
    return record;
}

TEST(SmallTables, TheHourlyActivityTableLiesInTwoHalves) {
    SmallTablesRun f;
    putFile(f.data("ZPDHACT."), activityFile());
    f.snapshotAt = 1;
    f.run(3, {"B", "F1"});
    const Screen& s = f.shown;
    EXPECT_EQ(trimRight(s.text(1)), trimRight(centreTitleShort("Hourly Activity Table for store :004")));
    EXPECT_EQ(s.text(2, 1, 51), "Address    |     Entry   | Address    |     Entry  ");
    EXPECT_EQ(s.text(3, 1, 51), "-----------+-------------+------------+------------");
    // Address 1 shares row 4 with address 13, and address 12 shares row 15 with address 24. In the
    // right half the parts start at columns 45 and 48, with the colon between them.
    EXPECT_EQ(s.text(4, 1, 51), "   1       |     A1:B1   |   13       |     A3:B3  ");
    EXPECT_EQ(s.text(15, 1, 51), "  12       |     A2:B2   |   24       |     A4:B4  ");
    EXPECT_EQ(s.text(4, 45, 2), "A3");
    EXPECT_EQ(s.text(4, 48, 2), "B3");
    EXPECT_EQ(trimRight(s.text(23)), trimRight(centreTitleShort("Press the F1 key to exit when update has been completed")));
    EXPECT_EQ(s.cell(23, 40).attr, testing::ProgramFixture::kHighlight);
    EXPECT_EQ(fileBytes(f.data("ZPDHACT.")), activityFile());
}

TEST(SmallTables, OneCharacterOfAnHourlyActivityPartIsStoredWithABlank) {
    SmallTablesRun f;
    const Bytes before = activityFile();
    putFile(f.data("ZPDHACT."), before);
    // To address 13: twelve addresses of two parts each.
    std::vector<std::string> keys{"B"};
    for (int i = 0; i < 24; ++i) keys.push_back("Enter");
    keys.insert(keys.end(), {"Q", "Enter", "R", "Enter"});
    f.snapshotAt = 1;
    keys.push_back("F1");
    f.run(3, keys);
    Bytes expected = before;
    const std::string parts = "Q R ";
    // Twelve addresses of four bytes come before address 13, so its two parts lie at offsets 48 to
    // 51. Each single character is followed by a blank, which replaces the old second character.
    std::copy(parts.begin(), parts.end(), expected.begin() + 48);
    EXPECT_EQ(fileBytes(f.data("ZPDHACT.")), expected);
    EXPECT_EQ(f.shown.text(4, 45, 5), "Q :R ");
}

TEST(SmallTables, HourlyActivityPartsGoBackAndWrapAndTheExitKeyKeepsOne) {
    SmallTablesRun f;
    const Bytes before = activityFile();
    putFile(f.data("ZPDHACT."), before);
    // Back from address 1 goes to address 24; back from a second part to
    // its first; past address 24 to address 1; F1 typed in a part keeps it.
    f.run(3, {"B", "Back", "X", "Enter", "Back", "Y", "Enter", "Z", "Enter", "W", "Enter", "V", "F1"});
    Bytes expected = before;
    const std::string address24 = "Y Z ";
    std::copy(address24.begin(), address24.end(), expected.begin() + 92);
    expected[0] = 'W';
    expected[1] = ' ';
    EXPECT_EQ(fileBytes(f.data("ZPDHACT.")), expected);
}

TEST(SmallTables, ANewHourlyActivityFileHoldsZeroesInEveryPart) {
    SmallTablesRun f;
    f.snapshotAt = 1;
    // The watched bytes are taken before the first F1, so they show what opening the screen wrote,
    // while the last comparison shows that leaving it changed nothing more.
    f.watched = f.data("ZPDHACT.");
    f.run(3, {"B", "F1"});
    Bytes expected;
    for (int a = 0; a < 24; ++a) expected.insert(expected.end(), {'0', '0', '0', '0'});
    expected.insert(expected.end(), 32, 0);
    // Written when opened, before any key.
    EXPECT_EQ(f.watchedBytes, expected);
    EXPECT_EQ(fileBytes(f.data("ZPDHACT.")), expected);
    EXPECT_EQ(f.shown.text(4, 18, 5), "00:00");
}

TEST(SmallTables, AHourlyActivityFileOfLessThanOneRecordGetsItsZeroes) {
    SmallTablesRun f;
    const Bytes before = patterned(100, 3);
    putFile(f.data("ZPDHACT."), before);
    f.run(3, {"B", "F1"});
    // With parentheses this is 96 copies of the digit; braces would make a list of two bytes. The
    // table part is overwritten although the file held bytes there, the four bytes from offset 96
    // stay, and zeros fill the rest up to 128.
    Bytes expected(96, '0');
    expected.insert(expected.end(), before.begin() + 96, before.end());
    expected.resize(128, 0);
    EXPECT_EQ(fileBytes(f.data("ZPDHACT.")), expected);
}

// ---- Job codes

namespace jc = polling::jobCodeRecord;

// Records 1-99 hold the rates j + 0.25, then a record 100 and two bytes of
// a cut record 101 that no screen edits.
Bytes jobCodeFile(int records = 99) {
    Bytes file;
    for (int line = 1; line <= records; ++line) {
        // A quarter is exact in binary, so these rates convert to MBF singles without rounding and
        // can be compared byte for byte.
        const auto rate = mbfSingleFromDouble(line + 0.25);
        file.insert(file.end(), rate.begin(), rate.end());
    }
    // The full table is 99 * 4 = 396 bytes, and these six bring the file to 402. A shorter table
    // gets no such tail and ends after its last rate.
    if (records == 99) file.insert(file.end(), {0x12, 0x34, 0x56, 0x91, 0xAB, 0xCD});
    return file;
}

// The bytes are replaced in place, so the file must already reach the end of that record. A
// shorter one has to be resized first.
void putRate(Bytes& file, int line, double rate) {
    const auto bytes = mbfSingleFromDouble(rate);
    std::copy(bytes.begin(), bytes.end(), file.begin() + (line - 1) * 4);
}

TEST(SmallTables, TheJobCodeTableShowsFiveColumnsOfLines) {
    SmallTablesRun f;
    putFile(f.data("ZPDJCODE."), jobCodeFile());
    f.snapshotAt = 1;
    f.run(3, {"J", "F1"});
    const Screen& s = f.shown;
    EXPECT_EQ(trimRight(s.text(1)), trimRight(centreTitleShort("JOB CODE TABLE (TYPE 3) -  STORE #   004-Test Store")));
    EXPECT_EQ(s.cell(1, 30).attr, testing::ProgramFixture::kNormal);
    EXPECT_EQ(s.text(3, 1, 70), "    1    1.25    21   21.25    41   41.25    61   61.25    81   81.25 ");
    EXPECT_EQ(s.text(22, 1, 70), "   20   20.25    40   40.25    60   60.25    80   80.25" + std::string(15, ' '));
    EXPECT_EQ(s.text(22, 8, 6), " 20.25");
    EXPECT_EQ(s.text(22, 22, 6), " 40.25");
    EXPECT_EQ(s.text(21, 64, 6), " 99.25");
    EXPECT_EQ(s.text(24, 1, 44), "Enter line number to change or F1 to exit : ");
    // F1 at the prompt writes all 99, the same rates: nothing changed.
    EXPECT_EQ(fileBytes(f.data("ZPDJCODE.")), jobCodeFile());
}

// Each line's rate cell at its row and column: the rate typed shows there
// and is written as an MBF single into its record alone.
TEST(SmallTables, JobCodeLinesLeadToTheirCells) {
    struct Case {
        std::string line;
        int row;
        int column;
    };
    for (const Case& c : {Case{"20", 22, 8}, Case{"40", 22, 22}, Case{"99", 21, 64}, Case{"1", 3, 8}, Case{"61", 3, 50}}) {
        SCOPED_TRACE(c.line);
        SmallTablesRun f;
        putFile(f.data("ZPDJCODE."), jobCodeFile());
        std::vector<std::string> keys{"J", c.line};
        // Two characters fill the line number entry and are taken at once, while a single digit
        // needs Enter.
        if (c.line.size() < 2) keys.push_back("Enter");
        keys.insert(keys.end(), {"7.5", "Enter", "F1", "F1"});
        // Line 99: Enter moves past it, straight back to the prompt.
        if (c.line == "99") keys.erase(keys.end() - 2);
        f.snapshotAt = c.line == "99" ? 1 : 2;
        f.run(3, keys);
        Bytes expected = jobCodeFile();
        putRate(expected, std::stoi(c.line), 7.5);
        EXPECT_EQ(fileBytes(f.data("ZPDJCODE.")), expected);
        EXPECT_EQ(f.shown.text(c.row, c.column, 6), "  7.50");
    }
}

TEST(SmallTables, TheExitKeyInARateCellKeepsTheRateAndWritesNothing) {
    SmallTablesRun f;
    const Bytes before = jobCodeFile();
    putFile(f.data("ZPDJCODE."), before);
    f.watched = f.data("ZPDJCODE.");
    f.snapshotAt = 1;
    // Line 5 becomes 3; line 6 has "9" typed and F1: it keeps 6.25.
    f.run(3, {"J", "5", "Enter", "3", "Enter", "9", "F1", "F1"});
    EXPECT_EQ(f.watchedBytes, before);  // nothing written before the prompt's F1
    EXPECT_EQ(f.shown.text(8, 8, 6), "  6.25");
    EXPECT_EQ(f.shown.text(7, 8, 6), "  3.00");
    Bytes expected = before;
    putRate(expected, 5, 3);
    EXPECT_EQ(fileBytes(f.data("ZPDJCODE.")), expected);
}

TEST(SmallTables, InSetsEveryRateToZeroAndRecordsBeyond99AreKept) {
    SmallTablesRun f;
    const Bytes before = jobCodeFile();
    putFile(f.data("ZPDJCODE."), before);
    f.watched = f.data("ZPDJCODE.");
    f.snapshotAt = 1;
    f.run(3, {"J", "in", "F1"});
    EXPECT_EQ(f.watchedBytes, before);  // in memory until the exit key
    // Zero as an MBF single is four zero bytes, so 99 cleared rates are 396 zeros. Record 100 and
    // the two bytes after it follow unchanged.
    Bytes expected(396, 0);
    expected.insert(expected.end(), before.begin() + 396, before.end());
    EXPECT_EQ(fileBytes(f.data("ZPDJCODE.")), expected);
    EXPECT_EQ(f.shown.text(3, 1, 14), "    1    0.00 ");
}

TEST(SmallTables, AShortJobCodeFileIsWrittenWithAll99Records) {
    SmallTablesRun f;
    putFile(f.data("ZPDJCODE."), jobCodeFile(10));
    f.run(3, {"J", "12", "2", "Enter", "F1", "F1"});
    Bytes expected = jobCodeFile(10);
    // The ten records present take 40 bytes. The missing ones are added as zero rates before
    // record 12 is set at offset 44, so records 11 and 13 to 99 stay zero.
    expected.resize(396, 0);
    putRate(expected, 12, 2);
    EXPECT_EQ(fileBytes(f.data("ZPDJCODE.")), expected);
}

TEST(SmallTables, JobCodeLinesAndRatesAreRefusedWhenTheyDoNotFit) {
    SmallTablesRun f;
    const Bytes before = jobCodeFile();
    putFile(f.data("ZPDJCODE."), before);
    f.run(3, {"J", "0", "Enter", "Esc", "Enter", "Esc", "Back", "Esc", "-1", "Esc", "1", "Enter", "9E39", "Enter", "Esc",
              "Back", "F1"});
    const std::vector<ErrorBox> expected{{"Data entry error [ 0 ]", "Invalid selection"},
                                         {"Data entry error [  ]", "Invalid selection"},
                                         {"Data entry error [  ]", "Invalid selection"},
                                         {"Data entry error [ -1 ]", "Invalid selection"},
                                         {"Data entry error [ 9E39 ]", "Does not fit its field"}};
    EXPECT_EQ(f.errors, expected);
    EXPECT_EQ(fileBytes(f.data("ZPDJCODE.")), before);
}

TEST(SmallTables, TheJobCodeTableIsTakenForEveryFileType) {
    SmallTablesRun f("001");
    putFile(f.parameters(), patterned(5 * kParameterRecord));
    // No job code file exists beforehand, so the table starts from zero rates and the exit key
    // writes a new file of 99 records with the one rate set.
    f.run(1, {"J", "1", "Enter", "5", "Enter", "F1", "F1"});
    Bytes expected(396, 0);
    putRate(expected, 1, 5);
    EXPECT_EQ(fileBytes(f.data("ZPDJCODE.")), expected);
}

// Another program's rate saved while the table was on the screen stays,
// and so do records it added beyond 99: only the rates typed here replace
// what the file holds.
TEST(SmallTables, JobCodesSaveTheRatesTypedIntoTheFileAsItStandsThen) {
    SmallTablesRun f;
    putFile(f.data("ZPDJCODE."), jobCodeFile(99));
    Bytes meanwhile = jobCodeFile(99);
    putRate(meanwhile, 50, 99);
    meanwhile.insert(meanwhile.end(), {1, 2, 3, 4, 5});
    f.snapshotAt = 1;  // before the exit key at the prompt
    // The callback plays the other program: it replaces the file after the rate was typed but
    // before the exit key saves it. It captures by reference, which holds because both objects
    // outlive the run.
    f.atSnapshot = [&] { putFile(f.data("ZPDJCODE."), meanwhile); };
    f.run(3, {"J", "5", "Enter", "3", "Enter", "F1", "F1"});
    Bytes expected = meanwhile;
    putRate(expected, 5, 3);
    EXPECT_EQ(fileBytes(f.data("ZPDJCODE.")), expected);
}

// Descriptors of this process open on a file.
int openDescriptors(const std::filesystem::path& path) {
    int count = 0;
    std::error_code ignored;
    // The links under /proc/self/fd give resolved absolute paths, so the name must be resolved the
    // same way to match. For a missing file this yields an empty path and the count is 0, the same
    // as for a closed one.
    const std::filesystem::path file = std::filesystem::canonical(path, ignored);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        // An entry whose link cannot be read is skipped, since a descriptor may be gone again
        // between listing and reading.
        if (!error && target == file) ++count;
    }
    return count;
}

// Back on the menu, each screen has closed its file, however it was left.
TEST(SmallTables, EveryScreenClosesItsFileWhenItEnds) {
    struct Case {
        std::vector<std::string> keys;
        std::string file;
    };
    const Case cases[] = {
        {{"H", "1"}, "ZPDMISC."},   {{"A", "F1"}, "ZPD056."},  {{"B", "F1"}, "ZPDHACT."},
        {{"J", "F1"}, "ZPDJCODE."}, {{"J", "7", "Enter", "F1", "F1"}, "ZPDJCODE."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.keys.back());
        SmallTablesRun f;
        // Starting from -1, the check for 0 also fails if the snapshot was never reached and
        // nothing was counted.
        int open = -1;
        f.snapshotAt = 0;  // before the menu's exit key
        f.atSnapshot = [&] { open = openDescriptors(f.data(c.file)); };
        f.run(3, c.keys);
        // A file that was never made would also count 0 descriptors, so its existence is checked
        // before the count is trusted.
        ASSERT_TRUE(std::filesystem::exists(f.data(c.file)));
        EXPECT_EQ(open, 0);
        // The polling parameter file is the program's and stays open.
        f.snapshotAt = 0;
        int parameterFile = -1;
        f.atSnapshot = [&] { parameterFile = openDescriptors(f.parameters()); };
        // The same keys run again on the files the first run left, now counting the parameter
        // file. A result of 1 also shows that the counting does find an open file, which gives the
        // zeros above their meaning.
        f.run(3, c.keys);
        EXPECT_EQ(parameterFile, 1);
    }
}

}  // namespace
}  // namespace zp
