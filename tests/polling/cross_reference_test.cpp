// The inventory to PLU cross reference of the polling parameters program:
// which inventory numbers name an item, how the file's first records are
// made, the three tables (their screen, cells, wrap and back rules, and the
// record each writes), the department number screen, the error flag the
// program hands on, and what zpctl makes of and for the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "library/encoding.h"
#include "library/text.h"
#include "polling/cross_reference.h"
#include "polling/polling.h"
#include "polling/program_state.h"
#include "tests/support/program_fixture.h"
#include "tools/commands.h"

namespace zp {
namespace {

namespace fs = std::filesystem;
using testing::fileBytes;
using testing::putFile;

constexpr std::size_t kRecord = 320;
constexpr std::size_t kItem = 300;

// Bytes that tell their place, none of them 0 or a blank.
Bytes patterned(std::size_t length, int seed = 0) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>((i * 13 + 7 + seed) % 200 + 33);
    return bytes;
}

// An inventory item file of `count` items "ITEM 1", "ITEM 2", ... with
// patterned bytes after the description.
Bytes itemsFile(int count) {
    Bytes file = patterned(static_cast<std::size_t>(count) * kItem);
    for (int r = 1; r <= count; ++r) {
        const std::string name = fitText("ITEM " + std::to_string(r), 12);
        std::copy(name.begin(), name.end(), file.begin() + static_cast<std::ptrdiff_t>((r - 1) * kItem));
    }
    return file;
}

struct Entry {
    int plu;
    int item;
    float multiplier;
    friend bool operator==(const Entry&, const Entry&) = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{" << e.plu << ", " << e.item << ", " << e.multiplier << "}";
}

// Entry e of table t (records 1-3): PLU in bytes 1-2, item in 3-4, the
// multiplier as an MBF single in 5-8.
std::size_t entryOffset(int table, int entry) {
    return static_cast<std::size_t>(table - 1) * kRecord + static_cast<std::size_t>(entry - 1) * 8;
}

Entry entryOf(const Bytes& file, int table, int entry) {
    const std::size_t at = entryOffset(table, entry);
    const auto integer = [&](std::size_t i) { return static_cast<int>(static_cast<std::int16_t>(file[i] | file[i + 1] << 8)); };
    return {integer(at), integer(at + 2), floatFromMbfSingle(std::span<const std::uint8_t, 4>(file.data() + at + 4, 4))};
}

void setEntry(Bytes& file, int table, int entry, const Entry& e) {
    const std::size_t at = entryOffset(table, entry);
    file[at] = static_cast<std::uint8_t>(e.plu & 0xFF);
    file[at + 1] = static_cast<std::uint8_t>((e.plu >> 8) & 0xFF);
    file[at + 2] = static_cast<std::uint8_t>(e.item & 0xFF);
    file[at + 3] = static_cast<std::uint8_t>((e.item >> 8) & 0xFF);
    const auto mbf = mbfSingleFromFloat(e.multiplier);
    std::copy(mbf.begin(), mbf.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// Four records: every entry of the tables PLU 100 + e, item 0, multiplier
// 1; record 4 department numbers 10, 20, 30 and patterned bytes 7-320.
Bytes crossReferenceFile() {
    Bytes file(3 * kRecord, 0);
    for (int t = 1; t <= 3; ++t)
        for (int e = 1; e <= 40; ++e) setEntry(file, t, e, {100 * t + e, 0, 1});
    Bytes departments = patterned(kRecord, 4);
    departments[0] = 10, departments[1] = 0, departments[2] = 20, departments[3] = 0, departments[4] = 30,
    departments[5] = 0;
    file.insert(file.end(), departments.begin(), departments.end());
    return file;
}

std::array<int, 3> departmentsOf(const Bytes& file) {
    const std::size_t at = 3 * kRecord;
    std::array<int, 3> numbers{};
    for (std::size_t k = 0; k < 3; ++k)
        numbers[k] = static_cast<std::int16_t>(file[at + 2 * k] | file[at + 2 * k + 1] << 8);
    return numbers;
}

struct CrossReferenceRun : testing::ProgramFixture {
    CrossReferenceRun() { block.setText(slot::storeNumber, "004"); }

    fs::path crossReference() const { return directory.path() / "ZPDCREF.004"; }
    fs::path inventory() const { return directory.path() / "ZPDINVT.004"; }

    // Keys by name: "F1", "Enter", "Back", "Esc"; "Snap" takes the screen as
    // it is when the next key is read; anything else is typed. The message
    // row of the data-entry error box is kept at each Esc.
    void script(const std::vector<std::string>& inputs) {
        std::size_t given = 0;
        for (const std::string& input : inputs) {
            if (input == "Snap") {
                snapAt = given;
                continue;
            }
            given += testing::pressInput(keyboard, input);
        }
        keyboard.beforeKey = [this](const Key& key) {
            if (read++ == snapAt) snap = screen;
            if (key == keys::Esc) errorBoxes.push_back(screen.text(14));
        };
    }

    // The cross reference menu, from key I of the financial array menu.
    void run(const std::vector<std::string>& inputs) {
        script(inputs);
        polling::ProgramState state(ctx);
        polling::crossReference(state);
        EXPECT_EQ(keyboard.remaining(), 0u) << "keys left over";
    }

    // Row text of the snapshot, trailing blanks cut.
    std::string snapRow(int row) const {
        std::string text = snap.text(row);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

    // The messages of the data-entry error boxes, in order.
    bool boxesSay(const std::vector<std::string>& messages) const {
        if (errorBoxes.size() != messages.size()) return false;
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (errorBoxes[i].find(messages[i]) == std::string::npos) return false;
        return true;
    }

    Screen snap;
    std::vector<std::string> errorBoxes;
    std::size_t snapAt = std::numeric_limits<std::size_t>::max();
    std::size_t read = 0;
    testing::CurrentDirectory cwd{directory.path()};
};

class CrossReferenceTest : public ::testing::Test, public CrossReferenceRun {};

// Keys that walk through `count` entries with Enter in each of their cells.
std::vector<std::string> passEntries(int count) { return std::vector<std::string>(static_cast<std::size_t>(3 * count), "Enter"); }

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- which inventory numbers name an item

TEST(CrossReference, AnInventoryNumberNamesAWholeRecordOfTheItemFile) {
    struct Case {
        double number;
        double itemCount;
        std::optional<long> record;
    };
    const Case cases[] = {
        {0, 12, 0},            // not used
        {-0.0, 12, 0},
        {1, 12, 1},
        {12, 12, 12},          // the count itself
        {13, 12, std::nullopt},  // one past the end
        {-1, 12, std::nullopt},
        {-0.4, 12, std::nullopt},
        {0.4, 12, std::nullopt},  // rounds to 0, which is no record
        {0.5, 12, 1},
        {2.6, 12, 3},            // rounded, as it is stored
        {12.4, 12, 12},
        {12.5, 12, std::nullopt},  // rounds to 13
        {12, 12.5, 12},            // a cut last record is no item
        {13, 12.5, std::nullopt},
        {1, 0, std::nullopt},      // no item file
        {0, 0, 0},
        {32767, 12, std::nullopt},
        {1e300, 12, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), 12, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(polling::inventoryRecordOf(c.number, c.itemCount), c.record) << c.number << " of " << c.itemCount;
}

// ---- the first records of the file

TEST(CrossReference, TheTablesAreWrittenWhereTheFileDoesNotHoldThem) {
    struct Case {
        std::optional<std::size_t> old;  // its length; none: no file
        std::size_t kept;                // bytes of the old file left as they were
        std::size_t length;              // of the file made
    };
    const Case cases[] = {
        {std::nullopt, 0, 960}, {0, 0, 960},
        {100, 0, 960},     // less than half of record 1: written anew
        {159, 0, 960},
        {160, 160, 960},   // half of it: record 1 stays, cut, and 2 and 3 follow
        {200, 200, 960},
        {320, 320, 960},   // whole records are never written over
        {700, 640, 960},   // the cut record 3 is written anew
        {800, 800, 800},   // half of record 3 counts as the record: nothing is written
        {960, 960, 960},
        {1280, 1280, 1280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old ? std::to_string(*c.old) : "none");
        CrossReferenceRun f;
        const Bytes old = patterned(c.old.value_or(0));
        if (c.old) putFile(f.crossReference(), old);
        f.run({"F1"});
        const Bytes file = fileBytes(f.crossReference());
        ASSERT_EQ(file.size(), c.length);
        for (std::size_t i = 0; i < file.size(); ++i) {
            ASSERT_EQ(file[i], i < c.kept ? old[i] : 0) << "byte " << i + 1;
        }
    }
}

TEST(CrossReference, TheFirstTableWrittenAnewFollowsTheRecordCount) {
    const std::pair<double, long> cases[] = {{0, 1}, {0.3, 1}, {0.5, 2}, {1, 2}, {2.4, 3}, {2.5, 4}, {3, 4}, {7, 8}};
    for (const auto& [count, first] : cases) EXPECT_EQ(polling::firstTableWrittenAnew(count), first) << count;
}

// ---- the menu

TEST(CrossReference, TheMenuChoosesATableByItsLetterAndEnterAloneChoosesOnHand) {
    struct Case {
        std::vector<std::string> choice;
        std::string title;
    };
    const Case cases[] = {
        {{"Enter"}, "On-hand cross reference table for store  #004"},
        {{"Back"}, "On-hand cross reference table for store  #004"},
        {{"O"}, "On-hand cross reference table for store  #004"},
        {{"r"}, "Receive cross reference table for store  #004"},
        {{"M"}, "Misc. cross reference table for store  #004"},
        {{"X", "Esc", "?", "Esc", "M"}, "Misc. cross reference table for store  #004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.front());
        CrossReferenceRun f;
        f.run(c.choice + std::vector<std::string>{"Snap", "F1", "F1"});
        EXPECT_EQ(f.snapRow(1), trimRight(centreTitleShort(c.title)));
        // Each refused key shows the data-entry error box.
        EXPECT_TRUE(f.boxesSay(std::vector<std::string>(
            static_cast<std::size_t>(std::count(c.choice.begin(), c.choice.end(), "Esc")), "Invalid selection")));
    }
}

TEST_F(CrossReferenceTest, TheMenuShowsItsItemsAndRefusesOtherKeys) {
    run({"Snap", "Z", "Esc", "F1"});
    EXPECT_EQ(snapRow(1), trimRight(centreTitleShort("Update Inventory to PLU cross reference tables for store #004")));
    EXPECT_EQ(snap.cell(1, 1).attr, kHighlight);
    EXPECT_EQ(snapRow(5), std::string(29, ' ') + "[O]n-hand cross reference table");
    EXPECT_EQ(snapRow(8), std::string(29, ' ') + "[C]ross reference department numbers");
    EXPECT_EQ(snapRow(9), std::string(29, ' ') + "[F1] Return to section menu.");
    EXPECT_EQ(snap.text(11, 30, 17), "Enter selection :");
    EXPECT_TRUE(boxesSay({"Invalid selection"}));
    EXPECT_EQ(rowText(1), "") << "the exit key leaves a cleared screen";
}

// ---- the table screen

TEST_F(CrossReferenceTest, TheTableShowsEachEntryWithItsItem) {
    putFile(inventory(), itemsFile(12));
    Bytes file = crossReferenceFile();
    setEntry(file, 1, 1, {12, 0, 1.5f});
    setEntry(file, 1, 2, {-7, 12, 0.125f});
    setEntry(file, 1, 3, {5, 13, 100});
    setEntry(file, 1, 4, {6, -1, -2.5f});
    setEntry(file, 1, 20, {9999, 1, 999.999f});
    setEntry(file, 1, 21, {21, 3, 0});
    putFile(crossReference(), file);
    run({"Enter", "Snap", "F1", "F1"});
    EXPECT_EQ(snapRow(1), trimRight(centreTitleShort("On-hand cross reference table for store  #004")));
    EXPECT_EQ(snapRow(2), "PLU#     INVENT#                 MULTI | PLU#     INVENT#                 MULTI");
    EXPECT_EQ(snapRow(3), std::string(38, '-') + "-+-" + std::string(38, '-'));
    EXPECT_EQ(snapRow(4), "  12         0   *NOT USED*      1.500 |   21         3   ITEM 3          0.000");
    EXPECT_EQ(snap.text(5, 1, 38), "  -7        12   ITEM 12         0.125");
    EXPECT_EQ(snap.text(6, 1, 38), "   5        13   *INVALID #*   100.000");
    EXPECT_EQ(snap.text(7, 1, 38), "   6        -1   *INVALID #*    -2.500");
    EXPECT_EQ(snap.text(23, 1, 41), "9999         1   ITEM 1        999.999 | ");
    EXPECT_EQ(snapRow(24), trimRight(centreTitleShort(" Press F1 to exit when update completed")));
    EXPECT_EQ(snap.cell(24, 2).attr, kHighlight);
    EXPECT_EQ(fileBytes(crossReference()), file) << "nothing changed, nothing written";
}

// A typed PLU number: rounded, shown and stored as a 2-byte integer; the
// multiplier as an MBF single; every other byte of the file as it was.
TEST_F(CrossReferenceTest, ATableWritesTheEntriesTypedAndKeepsEveryOtherByte) {
    putFile(inventory(), itemsFile(12));
    Bytes before = patterned(4 * kRecord);
    setEntry(before, 2, 1, {1, 0, 1});
    putFile(crossReference(), before);
    const Bytes items = fileBytes(inventory());
    // Four characters fill the PLU cell.
    run({"R", "12.6", "2.6", "Enter", "1.5", "Enter", "Snap", "F1", "F1"});
    const Bytes file = fileBytes(crossReference());
    EXPECT_EQ(entryOf(file, 2, 1), (Entry{13, 3, 1.5f}));
    // 1.5 as MBF: exponent 0x81, mantissa .1.
    EXPECT_EQ(Bytes(file.begin() + 324, file.begin() + 328), (Bytes{0x00, 0x00, 0x40, 0x81}));
    for (std::size_t i = 0; i < file.size(); ++i)
        if (i < 320 || i >= 328) {
            ASSERT_EQ(file[i], before[i]) << "byte " << i + 1;
        }
    EXPECT_EQ(snap.text(4, 1, 38), "  13         3   ITEM 3          1.500");
    EXPECT_EQ(fileBytes(inventory()), items);
}

// Which cell the next entry goes to after a walk through the table: the
// entry and cell of the value 7 typed at the end, and where it shows.
TEST(CrossReference, TheEntriesWrapAndBackGoesToThePreviousCell) {
    enum Cell { plu, item, multiplier };
    struct Case {
        std::string what;
        std::vector<std::string> walk;
        int entry;
        Cell cell;
        int row, column;
    };
    const Case cases[] = {
        {"back from entry 1 goes to entry 40", {"Back"}, 40, plu, 23, 42},
        {"on from entry 40 goes to entry 1", std::vector<std::string>{"Back"} + passEntries(1), 1, plu, 4, 1},
        {"back in the item cell goes to the PLU of the same entry", {"Enter", "Back"}, 1, plu, 4, 1},
        {"back in the multiplier goes to the item cell", {"Enter", "Enter", "Back"}, 1, item, 4, 11},
        {"back in a PLU goes to the PLU of the entry before", passEntries(1) + std::vector<std::string>{"Back"}, 1, plu, 4, 1},
        {"entry 20 is on row 23 at column 1", passEntries(19), 20, plu, 23, 1},
        {"entry 21 is on row 4 at column 42", passEntries(20), 21, plu, 4, 42},
        {"the multiplier of entry 21", passEntries(20) + std::vector<std::string>{"Enter", "Enter"}, 21, multiplier, 4, 73},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrossReferenceRun f;
        putFile(f.inventory(), itemsFile(12));
        const Bytes before = crossReferenceFile();
        putFile(f.crossReference(), before);
        f.run(std::vector<std::string>{"Enter"} + c.walk + std::vector<std::string>{"7", "Enter", "Snap", "F1", "F1"});
        Entry want = entryOf(before, 1, c.entry);
        if (c.cell == plu) want.plu = 7;
        else if (c.cell == item) want.item = 7;
        else want.multiplier = 7;
        const Bytes file = fileBytes(f.crossReference());
        EXPECT_EQ(entryOf(file, 1, c.entry), want);
        for (int e = 1; e <= 40; ++e)
            if (e != c.entry) {
                EXPECT_EQ(entryOf(file, 1, e), entryOf(before, 1, e)) << "entry " << e;
            }
        const int width = c.cell == multiplier ? 7 : 4;
        EXPECT_EQ(f.snap.text(c.row, c.column, width), c.cell == multiplier ? "  7.000" : "   7");
    }
}

// The exit key is the only way out of a table: it leaves the cell it was
// pressed in as it was, and the entry is written as it stands.
TEST(CrossReference, TheExitKeyLeavesTheCellItWasPressedIn) {
    for (int cell = 0; cell < 3; ++cell) {
        SCOPED_TRACE(cell);
        CrossReferenceRun f;
        putFile(f.inventory(), itemsFile(12));
        Bytes before = crossReferenceFile();
        setEntry(before, 1, 1, {55, 4, 2.5f});
        putFile(f.crossReference(), before);
        f.run(std::vector<std::string>{"Enter"} + std::vector<std::string>(static_cast<std::size_t>(cell), "Enter") +
              std::vector<std::string>{"F1", "F1"});
        EXPECT_EQ(fileBytes(f.crossReference()), before);
    }
}

// An inventory number that names no item shows "*INVALID #*", sets the
// error flag and is asked for again; it never reaches the file, where the
// entry keeps its last item until one is typed that names an item.
TEST(CrossReference, AnInventoryNumberOfNoItemIsAskedForAgainAndNeverWritten) {
    struct Case {
        std::string typed;
        std::string shown;  // in the cell, as typed
    };
    const Case cases[] = {{"13", "13  "}, {"-1", "-1  "}, {"0.4", "0.4 "}, {"99", "99  "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CrossReferenceRun f;
        putFile(f.inventory(), itemsFile(12));
        Bytes before = crossReferenceFile();
        setEntry(before, 1, 1, {55, 4, 2.5f});
        putFile(f.crossReference(), before);
        f.block.setNumber(slot::entryErrorFlag, 0);
        double flagShown = -1;
        f.script({"Enter", "Enter", c.typed, "Enter", "Snap", "F1", "F1"});
        f.keyboard.beforeKey = [&](const Key&) {
            if (f.read++ == f.snapAt) {
                f.snap = f.screen;
                flagShown = f.block.number(slot::entryErrorFlag);
            }
        };
        polling::ProgramState state(f.ctx);
        polling::crossReference(state);
        EXPECT_EQ(f.snap.text(4, 11, 4), c.shown);
        EXPECT_EQ(f.snap.text(4, 18, 12), "*INVALID #* ");
        EXPECT_EQ(flagShown, 1);
        EXPECT_EQ(fileBytes(f.crossReference()), before) << "the entry keeps item 4";
        EXPECT_EQ(f.block.number(slot::entryErrorFlag), 1);
    }
}

TEST_F(CrossReferenceTest, TheItemCellAsksAgainUntilANumberOfAnItemIsTyped) {
    putFile(inventory(), itemsFile(12));
    Bytes before = crossReferenceFile();
    setEntry(before, 1, 1, {55, 99, 2.5f});  // left by another program
    putFile(crossReference(), before);
    // Enter alone looks the 99 up again; 13 names no item either; 12 does,
    // and the multiplier follows.
    run({"Enter", "Enter", "Enter", "13", "Enter", "12", "Enter", "Snap", "3", "Enter", "F1", "F1"});
    EXPECT_EQ(snap.text(4, 1, 38), "  55        12   ITEM 12         2.500");
    EXPECT_EQ(entryOf(fileBytes(crossReference()), 1, 1), (Entry{55, 12, 3}));
    EXPECT_EQ(block.number(slot::entryErrorFlag), 0);
}

// Back or the exit key in a cell holding a number of no item: the entry
// shows what it holds again.
TEST_F(CrossReferenceTest, LeavingTheItemCellDropsTheNumberOfNoItem) {
    putFile(inventory(), itemsFile(12));
    Bytes before = crossReferenceFile();
    setEntry(before, 1, 1, {55, 4, 2.5f});
    putFile(crossReference(), before);
    run({"Enter", "Enter", "13", "Enter", "Back", "Snap", "Enter", "13", "Enter", "F1", "F1"});
    EXPECT_EQ(snap.text(4, 1, 38), "  55         4   ITEM 4          2.500");
    EXPECT_EQ(fileBytes(crossReference()), before);
}

// A number an integer field cannot hold, typed with an exponent, is refused
// with the data-entry error box and the cell is asked again.
TEST_F(CrossReferenceTest, NumbersTheFieldsCannotHoldAreRefused) {
    putFile(inventory(), itemsFile(12));
    const Bytes before = crossReferenceFile();
    putFile(crossReference(), before);
    run({"Enter", "1E5", "Enter", "Esc", "8", "Enter", "9E9", "Enter", "Esc", "2", "Enter", "9E99", "Enter", "Esc", "F1",
         "F1"});
    EXPECT_EQ(entryOf(fileBytes(crossReference()), 1, 1), (Entry{8, 2, 1}));
    EXPECT_TRUE(boxesSay({"Does not fit its field", "Does not fit its field", "Does not fit its field"}));
}

// The inventory item file belongs to other programs: a missing one is no
// items and is not made, and one that is there is never written.
TEST_F(CrossReferenceTest, AMissingItemFileIsNoItemsAndIsNotMade) {
    putFile(crossReference(), crossReferenceFile());
    run({"Enter", "Enter", "1", "Enter", "Snap", "0", "Enter", "Enter", "F1", "F1"});
    EXPECT_EQ(snap.text(4, 18, 12), "*INVALID #* ");
    EXPECT_FALSE(fs::exists(inventory()));
    EXPECT_EQ(entryOf(fileBytes(crossReference()), 1, 1), (Entry{101, 0, 1}));
}

// Every way out of a screen closes both files.
TEST_F(CrossReferenceTest, NoFileStaysOpenAfterTheCrossReference) {
    putFile(inventory(), itemsFile(12));
    const auto openNames = [] {
        std::vector<std::string> names;
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ignored;
            names.push_back(fs::read_symlink(fd.path(), ignored).filename().string());
        }
        return names;
    };
    std::vector<std::string> insideTable;
    script({"Enter", "Snap", "F1", "C", "Back", "C", "F1", "C", "Enter", "Enter", "Enter", "Enter", "F1"});
    keyboard.beforeKey = [&](const Key&) {
        if (read++ == snapAt) insideTable = openNames();
    };
    polling::ProgramState state(ctx);
    polling::crossReference(state);
    const auto count = [](const std::vector<std::string>& names, const std::string& name) {
        return std::count(names.begin(), names.end(), name);
    };
    EXPECT_EQ(count(insideTable, "ZPDCREF.004"), 1);
    EXPECT_EQ(count(insideTable, "ZPDINVT.004"), 1);
    const std::vector<std::string> after = openNames();
    EXPECT_EQ(count(after, "ZPDCREF.004"), 0);
    EXPECT_EQ(count(after, "ZPDINVT.004"), 0);
}

// ---- the department numbers

TEST_F(CrossReferenceTest, TheDepartmentScreenShowsItsNumbersInADisplayPass) {
    putFile(crossReference(), crossReferenceFile());
    run({"C", "Snap", "Enter", "Enter", "Enter", "Enter", "F1"});
    EXPECT_EQ(snapRow(1), trimRight(centreTitleShort("Cross reference department numbers for store #004")));
    EXPECT_EQ(snapRow(4), "Department number for posting on-hand........... 10");
    EXPECT_EQ(snapRow(6), "Department number for posting received.......... 20");
    EXPECT_EQ(snapRow(8), "Department number for posting misc.............. 30");
    EXPECT_EQ(snapRow(10), "") << "the prompt comes after the display pass";
    EXPECT_EQ(fileBytes(crossReference()), crossReferenceFile());
    EXPECT_EQ(speaker.beeps(), 0);
}

TEST(CrossReference, DepartmentNumbersTakeTheirEntriesByTheirOwnRules) {
    struct Case {
        std::string what;
        std::vector<std::string> keys;  // after C
        std::optional<std::array<int, 3>> written;  // none: the file as it was
        int beeps;
    };
    const Case cases[] = {
        {"Enter keeps each number", {"Enter", "Enter", "Enter", "Enter"}, std::array{10, 20, 30}, 0},
        {"two characters fill a field", {".6", "46", "-3", "Enter"}, std::array{1, 46, -3}, 1},
        {"a blank in on-hand is 0 and beeps", {" ", "Enter", "Enter", "Enter", "Enter"}, std::array{0, 20, 30}, 1},
        {"a blank in received and misc changes nothing", {"Enter", " ", "Enter", " ", "Enter", "Enter"},
         std::array{10, 20, 30}, 0},
        {"a letter is 0 in received", {"Enter", "A", "Enter", "Enter", "Enter"}, std::array{10, 0, 30}, 0},
        {"the exit key writes what was typed", {"7", "Enter", "8", "Enter", "F1"}, std::array{7, 8, 30}, 1},
        {"the exit key in on-hand writes", {"F1"}, std::array{10, 20, 30}, 0},
        {"back from on-hand at the first input writes nothing", {"Back"}, std::nullopt, 0},
        {"back from on-hand after changes writes nothing", {"7", "Enter", "8", "Enter", "Back", "Back"},
         std::nullopt, 1},
        {"back from misc goes to on-hand", {"Enter", "8", "Enter", "Back", "9", "Enter", "Enter", "Enter", "Enter"},
         std::array{9, 8, 30}, 1},
        {"back from received goes to on-hand", {"Enter", "Back", "Back"}, std::nullopt, 0},
        {"the exit key at the last prompt writes", {"Enter", "Enter", "6", "Enter", "F1"}, std::array{10, 20, 6}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrossReferenceRun f;
        const Bytes before = crossReferenceFile();
        putFile(f.crossReference(), before);
        f.run(std::vector<std::string>{"C"} + c.keys + std::vector<std::string>{"F1"});
        const Bytes file = fileBytes(f.crossReference());
        if (!c.written) {
            EXPECT_EQ(file, before);
        } else {
            EXPECT_EQ(departmentsOf(file), *c.written);
            for (std::size_t i = 0; i < file.size(); ++i)
                if (i < 3 * kRecord || i >= 3 * kRecord + 6) {
                    ASSERT_EQ(file[i], before[i]) << "byte " << i + 1;
                }
        }
        EXPECT_EQ(f.speaker.beeps(), c.beeps);
    }
}

TEST_F(CrossReferenceTest, BackFromMiscShowsTheReceivedNumberOnItsWay) {
    putFile(crossReference(), crossReferenceFile());
    run({"C", "Enter", "8", "Enter", "Back", "Snap", "Back", "F1"});
    EXPECT_EQ(snap.text(6, 50, 2), " 8");
    EXPECT_EQ(snap.cursorRow(), 4) << "in the on-hand field";
    EXPECT_EQ(fileBytes(crossReference()), crossReferenceFile());
}

TEST_F(CrossReferenceTest, ANewFileStartsWithDepartmentNumbersZero) {
    run({"C", "Snap", "Enter", "Enter", "Enter", "Enter", "F1"});
    EXPECT_EQ(snap.text(4, 50, 2), " 0");
    const Bytes file = fileBytes(crossReference());
    ASSERT_EQ(file.size(), 4 * kRecord);
    EXPECT_EQ(file, Bytes(4 * kRecord, 0));
}

// ---- through the program

struct ProgramRun : CrossReferenceRun {
    HandOver runProgram(const std::vector<std::string>& inputs) {
        script(inputs);
        const HandOver handOver = polling::run(ctx);
        EXPECT_EQ(keyboard.remaining(), 0u) << "keys left over";
        return handOver;
    }
};

// The financial array menu's key I opens the cross reference for every file
// type, and the error flag of the last lookup travels on in the block.
TEST(CrossReference, TheErrorFlagOfTheLastLookupIsHandedOn) {
    struct Case {
        std::string fileType;
        std::string key;
        std::vector<std::string> table;  // typed in the on-hand table
        double flag;
    };
    const Case cases[] = {
        {"2", "I", {"Enter", "13", "Enter"}, 1},
        {"2", "I", {"Enter", "13", "Enter", "5", "Enter"}, 0},
        {"1", "i", {"Enter", "0", "Enter"}, 0},
        {"3", "I", {"Enter", "-2", "Enter"}, 1},
        {"2", "I", {}, 7},  // no lookup: the flag as it came
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileType);
        ProgramRun f;
        putFile(f.inventory(), itemsFile(12));
        f.block.setNumber(slot::entryErrorFlag, 7);
        const HandOver handOver = f.runProgram(std::vector<std::string>{c.fileType, c.key, "Snap", "Enter"} + c.table +
                                               std::vector<std::string>{"F1", "F1", "F1"});
        EXPECT_EQ(handOver, (HandOver{HandOver::Kind::handOver, f.directory.prefix() + "ZP0000"}));
        EXPECT_EQ(f.snapRow(1), trimRight(centreTitleShort("Update Inventory to PLU cross reference tables for store #004")));
        EXPECT_EQ(f.block.number(slot::entryErrorFlag), c.flag);
    }
}

// ---- zpctl

TEST_F(CrossReferenceTest, DumpShowsTheTablesAndTheDepartmentNumbers) {
    Bytes file = crossReferenceFile();
    setEntry(file, 1, 1, {13, 2, 1.5f});
    file.resize(file.size() + 10, 0xAB);
    putFile(crossReference(), file);
    std::ostringstream out, err;
    ASSERT_EQ(tools::dumpCommand({crossReference().string()}, out, err), 0) << err.str();
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    const std::string first = "{\"record\":1,\"layout\":\"CrossReferenceTable\",\"pluNumber\":[13,102,";
    EXPECT_EQ(lines[0].substr(0, first.size()), first);
    EXPECT_NE(lines[0].find("\"inventoryNumber\":[2,0,"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"multiplier\":[1.5,1,"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[2].substr(0, 52), "{\"record\":3,\"layout\":\"CrossReferenceTable\",\"pluNumbe");
    Bytes reserved(file.begin() + 3 * kRecord + 6, file.begin() + 4 * kRecord);
    std::string hex;
    for (std::uint8_t b : reserved) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    EXPECT_EQ(lines[3], "{\"record\":4,\"layout\":\"DepartmentNumbers\",\"onHandDepartment\":10,\"receivedDepartment\":20,"
                        "\"miscDepartment\":30,\"reserved7\":\"" + hex + "\"}");
    EXPECT_EQ(lines[4], "{\"record\":5,\"bytes\":\"abababababababababab\"}");
}

TEST(CrossReference, TheDemoStoreOfFileType3HasACrossReferenceAndItems) {
    testing::TemporaryDirectory root, bin;
    std::ostringstream out, err;
    ASSERT_EQ(tools::initCommand({"--demo", "--programs-from", bin.path().string(), (root.path() / "suite").string()}, out, err),
              0)
        << err.str();
    const fs::path data = root.path() / "suite" / "data";
    const Bytes items = fileBytes(data / "ZPDINVT.004");
    ASSERT_GT(items.size(), 0u);
    ASSERT_EQ(items.size() % kItem, 0u);
    const Bytes file = fileBytes(data / "ZPDCREF.004");
    ASSERT_EQ(file.size(), 4 * kRecord);
    const double count = static_cast<double>(items.size() / kItem);
    int filled = 0, invalid = 0;
    for (int t = 1; t <= 3; ++t)
        for (int e = 1; e <= 40; ++e) {
            const Entry entry = entryOf(file, t, e);
            filled += entry.plu != 0;
            invalid += !polling::inventoryRecordOf(entry.item, count);
        }
    EXPECT_GE(filled, 5);
    EXPECT_EQ(invalid, 1) << "one entry as another program may leave it";
    EXPECT_NE(departmentsOf(file), (std::array<int, 3>{0, 0, 0}));
    for (std::size_t i = 3 * kRecord + 6; i < 4 * kRecord; ++i) {
        EXPECT_NE(file[i], 0) << "byte " << i + 1;
        EXPECT_NE(file[i], ' ') << "byte " << i + 1;
    }
    // The items' bytes after the description tell their place too.
    for (std::size_t i = 12; i < kItem; ++i) EXPECT_NE(items[i], 0) << "byte " << i + 1;
}

}  // namespace
}  // namespace zp
