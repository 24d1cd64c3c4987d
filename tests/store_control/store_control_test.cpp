// The store control program: the dispatch, the store list and its browse,
// and the store control screen with its save.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "library/errhand.h"
#include "library/text.h"
#include "platform/files/disk_steps.h"
#include "platform/files/record_file.h"
#include "store_control/browse_list.h"
#include "store_control/program_state.h"
#include "store_control/store_control.h"
#include "store_files/layouts.h"
#include "tests/support/journal_check.h"
#include "tests/support/program_fixture.h"

namespace zp::storeControl {
namespace {

using testing::fileBytes;
using testing::putFile;
namespace scr = storeControlRecord;
namespace dp = daypartTable;

// A store directory: eight slots over the suite settings, then one slot per
// "NNname" text, the slot's last 11 bytes marked.
Bytes storeDirectory(const std::vector<std::string>& slots) {
    // The blank fill is firstSlot - 1 whole records, so the first entry appended lands exactly on
    // record firstSlot. A fill of any other length would shift every store off its slot.
    Bytes file((storeDirectoryEntry::firstSlot - 1) * storeDirectoryEntry::recordLength, ' ');
    for (const std::string& slot : slots) {
        Bytes entry = storeDirectoryEntry::layout.newRecord();
        RecordView view(entry);
        // The first two characters are the number and the rest is the name: "07Harbour View" gives
        // "07" and "Harbour View". A text shorter than two characters makes substr(2) throw.
        view.setText(storeDirectoryEntry::storeNumber, slot.substr(0, 2));
        view.setText(storeDirectoryEntry::storeName, slot.substr(2));
        // The mark gives the tail of each slot a value that is neither blank nor zero, so a
        // comparison of the whole file shows whether those bytes were touched.
        std::fill(view.raw(storeDirectoryEntry::reserved23).begin(), view.raw(storeDirectoryEntry::reserved23).end(),
                  std::uint8_t{0xC7});
        file.insert(file.end(), entry.begin(), entry.end());
    }
    return file;
}

// Bytes that tell their place, for the parts of a record this system does
// not interpret.
Bytes patterned(int length, int seed) {
    Bytes bytes(static_cast<std::size_t>(length));
    // The values run from 1 to 251, so no byte is zero. With seed 3 the first bytes are 4, 11 and
    // 18. As 7 and 251 share no factor, no value repeats within 251 neighbouring bytes, and a
    // shifted copy shows up in a comparison.
    for (int i = 0; i < length; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7 + seed) % 251 + 1);
    return bytes;
}

std::string textOf(const Bytes& bytes, const Field& field) { return ConstRecordView(bytes).text(field); }

// The fixture is kept apart from ::testing::Test so that a test can also make it as a plain local
// object. The table tests do that to give each case its own directory, keyboard and screen. The
// helpers only queue keys; nothing is consumed until run().
struct StoreControlRun : testing::ProgramFixture {
    std::filesystem::path zpd050() const { return ctx.fileOf(scr::file); }
    std::filesystem::path misc(std::string_view key) const { return ctx.fileOf(dp::file, key); }

    // A store must be in both places to be listed: the slot supplies its name, and the access
    // list, two digits per store without separators, allows it. "0307" allows stores 03 and 07.
    void stores(const std::vector<std::string>& slots, std::string_view access) {
        putFile(ctx.fileOf(storeDirectoryEntry::file), storeDirectory(slots));
        block.setText(slot::storeAccessList, std::string(access));
    }

    StoreControlRun& keys(std::initializer_list<Key> sequence) {
        for (const Key& key : sequence) keyboard.then(key);
        return *this;
    }
    StoreControlRun& type(std::string_view text) {
        keyboard.type(text);
        return *this;
    }
    StoreControlRun& then(const Key& key) {
        keyboard.then(key);
        return *this;
    }
    StoreControlRun& enters(int count) {
        for (int i = 0; i < count; ++i) keyboard.then(keys::Enter);
        return *this;
    }

    // All keys must be queued, and any beforeKey hook set, before this call, because it returns
    // only when the program hands over. The leftover check catches a program that left earlier
    // than the test meant. Code 1 opens the store list; the communications tests pass 2 and 3.
    HandOver run(float functionCode = 1) {
        block.setNumber(slot::functionCode, functionCode);
        HandOver handOver = storeControl::run(ctx);
        EXPECT_EQ(keyboard.remaining(), 0u) << "keys left over";
        return handOver;
    }

    // The program name carries the prefix of this fixture's own directory, so the expected value
    // differs from one fixture to the next and has to be built here.
    HandOver mainMenu() const { return HandOver{HandOver::Kind::handOver, directory.prefix() + "ZP0000"}; }

    // Record r of ZPD050 as it is on disk.
    Bytes storedRecord(long r) const {
        // Records count from 1, so record 2 of 256 bytes starts at byte 256. A record that is
        // missing or cut short comes back as empty bytes, which a test sees as size 0.
        const Bytes all = fileBytes(zpd050());
        const auto start = static_cast<std::size_t>(r - 1) * scr::recordLength;
        if (all.size() < start + scr::recordLength) return {};
        return Bytes(all.begin() + static_cast<std::ptrdiff_t>(start),
                     all.begin() + static_cast<std::ptrdiff_t>(start + scr::recordLength));
    }
};

class StoreControlTest : public ::testing::Test, public StoreControlRun {};

// ---- Dispatch

TEST_F(StoreControlTest, WithoutAValidStoreItBeepsThriceAndHandsOverToThePasswordProgram) {
    // None of the three slots can be listed, since the access list holds only 01 and no slot has
    // that number. The directory itself is therefore not empty, which is the point of the case.
    stores({"99not a store", "00nor this", "05not allowed"}, "01");
    EXPECT_EQ(run(), (HandOver{HandOver::Kind::handOver, "zp0pw"}));
    EXPECT_EQ(speaker.beeps(), 3);
    EXPECT_EQ(rowText(1), "No valid stores in system....");
}

TEST_F(StoreControlTest, EscOnTheStoreListLeavesForTheMainMenuWritingNothing) {
    stores({"01Main Street", "02Harbor"}, "0102");
    // The expected directory is built again from the same slots instead of being read from disk,
    // so the comparison covers every byte, marks included.
    const Bytes before = storeDirectory({"01Main Street", "02Harbor"});
    keys({keys::Esc});
    EXPECT_EQ(run(), mainMenu());
    EXPECT_EQ(fileBytes(zpd050()).size(), 0u);
    EXPECT_EQ(fileBytes(ctx.fileOf(storeDirectoryEntry::file)), before);
    EXPECT_FALSE(std::filesystem::exists(misc("001")));
}

// ---- The store list

TEST(StoreList, ItsLinesAreTheKeyASquareAndTheName) {
    struct Case {
        const char* number;
        const char* name;
        const char* line;
    };
    // Each line is the three-digit key, a blank, the square, a blank and the name padded to 20,
    // which makes 26 characters. The list window is 25 wide, so the screen tests expect one
    // trailing blank less. The second and third cases show a blank and a point in the number
    // giving the same key, 001.
    const Case cases[] = {
        {"07", "Harbour View", "007 \xFE Harbour View        "},
        {" 1", "Blank for a zero", "001 \xFE Blank for a zero    "},
        {"1.", "Point after", "001 \xFE Point after         "},
        {"98", "A name of twenty ch", "098 \xFE A name of twenty ch "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storeListLine({c.number, c.name}), c.line) << c.number;
        EXPECT_EQ(storeKeyOf(c.number), std::string(c.line, 3)) << c.number;
    }
}

TEST_F(StoreControlTest, TheListShowsTheAllowedStoresWithItsLoadingLineCleared) {
    stores({"03North Side", "99not a store", "07Harbour View", "08Closed"}, "0307");
    std::vector<std::string> loading;
    // The hook runs before each key is handed out, and the empty check keeps only the first call,
    // when the list is complete on the screen. The 13 texts are row 23, row 1, rows 8 to 17 and
    // row 25, so index 6 is row 12, the highlighted line, and index 5 is the blank line above the
    // first store.
    keyboard.beforeKey = [&](const Key&) {
        if (loading.empty()) {
            loading.push_back(rowText(23));
            loading.push_back(rowText(1));
            for (int row = 8; row <= 17; ++row) loading.push_back(textAt(row, 28, 25));
            loading.push_back(rowText(25));
        }
    };
    keys({keys::Esc});
    run();
    ASSERT_EQ(loading.size(), 13u);
    EXPECT_EQ(loading[0], "") << "the loading line is cleared";
    EXPECT_EQ(loading[1], trimRight(centreTitle("Maintain Store Control File")));
    EXPECT_EQ(loading[6], "003 \xFE North Side         ");
    EXPECT_EQ(loading[7], "007 \xFE Harbour View       ");
    EXPECT_EQ(loading[5], std::string(25, ' '));
    EXPECT_EQ(loading[12], browseHelpLine());
}

TEST_F(StoreControlTest, MoreStoresThanTheListHoldsShowTheFirstOnesAndSaySo) {
    std::vector<std::string> slots;
    std::string access;
    // Every store is in the directory and in the access list, so all 40 are valid and only the
    // list's own limit of 32 can cut them off.
    for (int s = 1; s <= 40; ++s) {
        slots.push_back(zeroPad(s, 2) + "Store " + std::to_string(s));
        access += zeroPad(s, 2);
    }
    stores(slots, access);
    std::string note;
    std::string lastLine;
    keyboard.beforeKey = [&](const Key& key) {
        // The note is kept from the first key at which row 24 holds text, because later keys could
        // redraw that row. The last line is read at Esc, after all the scrolling.
        if (note.empty()) note = rowText(24);
        if (key == keys::Esc) lastLine = textAt(8 + 4, 28, 25);
    };
    // From store 1, 31 Downs reach store 32. The other 29 must change nothing, which shows that
    // scrolling stops at the last store shown and not at store 40.
    for (int i = 0; i < 60; ++i) keyboard.then(keys::Down);
    keys({keys::Esc});
    run();
    EXPECT_NE(note.find("first 32 of 40 stores"), std::string::npos) << note;
    EXPECT_EQ(lastLine, "032 \xFE Store 32           ") << "the highlight rests on the last store shown";
}

// ---- The browse list

struct BrowseTest : ::testing::Test, testing::ProgramFixture {
    // The frame takes row 7 and column 27, so the text starts at row 8, column 28, and its ten
    // rows end at row 17. The highlight stays on the fifth of them, row 12; the list moves beneath
    // it. The screen positions read in these tests follow from these numbers.
    static constexpr BrowseWindow kWindow{.frameRow = 7, .frameColumn = 27, .visibleRows = 10, .width = 25};
    static std::vector<std::string> entries(int count) {
        std::vector<std::string> lines;
        for (int i = 1; i <= count; ++i) lines.push_back("entry " + std::to_string(i));
        return lines;
    }
    // The line under the highlight (window row 5) when `at` key is handed out.
    std::vector<std::string> highlighted;
    void watchHighlight() {
        // One line is recorded per key, the final Enter included, and each shows the effect of the
        // keys before it. The lambda holds this, so the fixture must outlive the browse.
        keyboard.beforeKey = [this](const Key&) { highlighted.push_back(trimRight(textAt(12, 28, 25))); };
    }
};

TEST_F(BrowseTest, OneStoreStaysUnderTheHighlightWhateverScrollsAndEnterChoosesIt) {
    BrowseList list = listOfEntries(entries(1));
    // One entry still makes ten lines, a full window. Blank lines go before it so that the first
    // entry can stand on the fifth row, and after it so that the last entry can stand there too.
    ASSERT_EQ(list.lines.size(), 10u);
    watchHighlight();
    for (const Key& key : {keys::Up, keys::Down, keys::PgUp, keys::PgDn, Key("2"), Key("8"), Key("3"), Key("9")})
        keyboard.then(key);
    keyboard.then(keys::Enter);
    EXPECT_EQ(browse(ctx, list, kWindow), "entry 1");
    for (const std::string& line : highlighted) EXPECT_EQ(line, "entry 1");
    // With the blank lines in front, top equals the number of the entry under the highlight: 1 for
    // the first entry, 20 for the twentieth.
    EXPECT_EQ(list.top, 1u);
    EXPECT_EQ(ctx.windows.depth, 0) << "the window is closed";
}

TEST_F(BrowseTest, ScrollingStopsAtBothEndsOfTheList) {
    struct Case {
        const char* what;
        int entries;
        std::vector<Key> keys;
        std::string chosen;
        std::size_t top;
    };
    // Down and Up move one entry and PgDn and PgUp move ten, held within the list. With 20 entries
    // PgDn goes from 1 to 11, and a second one would reach 21 but stops at 20. The digits 2, 8, 3
    // and 9 act as Down, Up, PgDn and PgUp.
    const Case cases[] = {
        {"three stores, Down twice", 3, {keys::Down, keys::Down}, "entry 3", 3},
        {"three stores, Down three times", 3, {keys::Down, keys::Down, keys::Down}, "entry 3", 3},
        {"2 is Down, 8 is Up", 3, {Key("2"), Key("2"), Key("8")}, "entry 2", 2},
        {"PgUp at the top", 20, {keys::PgUp}, "entry 1", 1},
        {"9 at the top", 20, {Key("9")}, "entry 1", 1},
        {"PgDn", 20, {keys::PgDn}, "entry 11", 11},
        {"PgDn near the end stops on the last line", 20, {keys::PgDn, keys::PgDn}, "entry 20", 20},
        {"3 is PgDn", 20, {Key("3"), Key("3"), Key("3")}, "entry 20", 20},
        {"PgDn then PgUp", 20, {keys::PgDn, keys::PgUp}, "entry 1", 1},
        {"other keys are ignored", 3, {Key("X"), keys::Left, keys::Down}, "entry 2", 2},
    };
    for (const Case& c : cases) {
        // Each case uses a fresh fixture instead of the inherited one, so no key, hook or screen
        // text carries over from the case before.
        testing::ProgramFixture f;
        BrowseList list = listOfEntries(entries(c.entries));
        for (const Key& key : c.keys) f.keyboard.then(key);
        f.keyboard.then(keys::Enter);
        std::string bottomLine;
        // The text is overwritten at every key, so what remains is the screen as it stood at
        // Enter. With entry 20 on row 12, rows 13 to 17 are blank, and row 17 is the last of them.
        f.keyboard.beforeKey = [&](const Key&) { bottomLine = f.textAt(17, 28, 25); };
        EXPECT_EQ(browse(f.ctx, list, kWindow), c.chosen) << c.what;
        EXPECT_EQ(list.top, c.top) << c.what;
        if (c.chosen == "entry 20") {
            EXPECT_EQ(bottomLine, std::string(25, ' ')) << "five blank lines follow";
        }
    }
}

TEST_F(BrowseTest, EscAndTheExitKeyCancelAndTheListKeepsItsPlace) {
    for (const Key& cancel : {keys::Esc, keys::F1}) {
        testing::ProgramFixture f;
        BrowseList list = listOfEntries(entries(5));
        // Down makes entry 2 current before the cancel. The browse returns an empty text but
        // leaves top in the list as it was, which is why the second browse with the same list
        // object starts on entry 2.
        f.keyboard.then(keys::Down).then(cancel);
        EXPECT_EQ(browse(f.ctx, list, kWindow), "");
        EXPECT_EQ(f.rowText(25), "");
        f.keyboard.then(keys::Enter);
        EXPECT_EQ(browse(f.ctx, list, kWindow), "entry 2") << "shown again as it was left";
    }
}

TEST(BrowseHelp, TheHelpLineNamesTheKeys) {
    // A hex escape takes in every hex digit after it, so each one here is followed by a blank, a
    // hyphen or another backslash. A letter from A to F or a digit placed directly after one would
    // change the character.
    EXPECT_EQ(browseHelpLine(),
              "Browse functions...\xB3 ESC-end search \xB3 \x11\xD9-paste \xB3 PgDn \xB3 PgUp \xB3 \x18\x19 scroll \xB3");
}

// ---- The store control screen

// Field indexes of the form, in the order the operator steps through it.
constexpr int kStreet = 12, kRingOut = 14, kFirstItem = 15, kPayroll = 27, kPayables = 30, kDistribution = 31;

// One store, 07, reached with Enter on the list, and "U".
struct ScreenRun : StoreControlRun {
    // Enter is queued first, so every ScreenRun starts by choosing the only store listed and each
    // later key goes to the screen's menu. A test may call stores() again to replace the
    // directory; the queued Enter still applies.
    ScreenRun() {
        stores({"07Harbour View"}, "07");
        keys({keys::Enter});
    }
    // From the menu: edit from daypart 1's label and step over `n` fields.
    ScreenRun& update(int fieldsToSkip = 0) {
        // The count equals the index of the field reached. The six dayparts have a label and an
        // hour each, which makes fields 0 to 11, so 12 Enters reach the street address. The twelve
        // inventory items start at 15 and end just before payroll at 27.
        type("U");
        enters(fieldsToSkip);
        return *this;
    }
    // F1 in the field, F1 at the menu (the save), Esc on the list.
    void leaveAndSave() {
        // The three keys must follow the last edit in this order: the first F1 only returns to the
        // menu, the second saves, and Esc leaves the list that comes back. This helper also runs
        // the program, so nothing queued after it is seen.
        keys({keys::F1, keys::F1, keys::Esc});
        EXPECT_EQ(run(), mainMenu());
    }
    Bytes saved() const { return storedRecord(1); }
};

class ScreenTest : public ::testing::Test, public ScreenRun {};

TEST_F(ScreenTest, ANewStoreShowsItsDefaultsInTheDisplayPass) {
    std::vector<std::string> rows;
    keyboard.beforeKey = [&](const Key& key) {
        // The keys are Enter on the list, F1 at the menu and Esc, so the first F1 is the moment
        // the whole form is shown and nothing has been edited. Screen row r is rows[r - 1].
        if (rows.empty() && key == keys::F1)
            for (int row = 1; row <= 24; ++row) rows.push_back(rowText(row));
    };
    keys({keys::F1, keys::Esc});
    run();
    ASSERT_EQ(rows.size(), 24u);
    // The title shows the store number without its leading zero and the name at its full width of
    // 20, so the trailing blanks take part in the centring.
    EXPECT_EQ(rows[0], trimRight(centreTitle("Update store control file for store 7-Harbour View        ")));
    EXPECT_EQ(rows[1], "\xDA\xC4\xC4\xC4\xC4\xC4\xC4[DAYPARTS]\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(rows[2], " LABEL          BEG HOUR");
    EXPECT_EQ(rows[4], "1");
    EXPECT_EQ(rows[9], "6");
    EXPECT_EQ(rows[13], "Store Ring-out time (03 for 3:00am)...... 00");
    EXPECT_EQ(rows[14], "Inventory items for theo food cost rept..   0    0    0    0    0    0");
    EXPECT_EQ(rows[15], std::string(42, ' ') + "  0    0    0    0    0    0");
    EXPECT_EQ(rows[16], "Payroll user interface number............ 000");
    EXPECT_EQ(rows[19], "G/L account number for Accounts Payable..      0");
    EXPECT_EQ(rows[20], "G/L Distribution Account number..........      0");
    EXPECT_EQ(rows[23], trimRight(centreTitle("[U]pdate      [R]eports      [F1] exit")));
}

TEST_F(ScreenTest, FieldsAreStoredAsTheirFieldsHoldThem) {
    update();
    // The label holds ten characters, so BREAKFAST needs an Enter. The hour holds two, so "06"
    // fills it and the form goes on by itself; an Enter there would skip the next label.
    type("BREAKFAST").then(keys::Enter).type("06");            // daypart 1
    // After the first label and hour the form stands on field 2, so kStreet - 2, ten Enters, reach
    // the street address.
    enters(kStreet - 2).type("12 QUAY ROAD").then(keys::Enter);  // street
    enters(1).type("3").then(keys::Enter);                      // ring-out hour
    // The items are three columns wide: "5.6" and "ABC" fill theirs and go on, while "12" needs
    // Enter. The form then stands on field 18, and the nine Enters of the next step bring it to
    // payroll at 27.
    type("5.6").type("ABC").type("12").then(keys::Enter);       // items 1-3
    enters(kPayroll - kFirstItem - 3).type("123");              // payroll
    enters(2).type("4711").then(keys::Enter).type("-12.6").then(keys::Enter);
    leaveAndSave();

    const Bytes record = saved();
    ASSERT_EQ(record.size(), 256u);
    const ConstRecordView view(record);
    EXPECT_EQ(view.text(scr::storeKey), "007");
    EXPECT_EQ(trimRight(view.text(scr::streetAddress)), "12 QUAY ROAD");
    EXPECT_EQ(view.text(scr::ringOutHour), "3 ");
    // nth counts from 1, and its second argument is the distance in bytes from one item to the
    // next, here 2.
    EXPECT_EQ(view.number(scr::yieldItem.nth(1, 2)), 6) << "5.6 is stored as the nearest whole number";
    EXPECT_EQ(view.number(scr::yieldItem.nth(2, 2)), 0) << "letters only are 0";
    EXPECT_EQ(view.number(scr::yieldItem.nth(3, 2)), 12);
    EXPECT_EQ(view.text(scr::payrollInterface), "123");
    EXPECT_EQ(view.number(scr::payablesAccount), 4711);
    // -12.6 has no exact binary form, so the value is compared as a float with a rounding
    // tolerance and not for equality.
    EXPECT_FLOAT_EQ(static_cast<float>(view.number(scr::distributionAccount)), -12.6f);
    const Bytes dayparts = fileBytes(misc("007"));
    EXPECT_EQ(textOf(dayparts, dp::label), "BREAKFAST ");
    EXPECT_EQ(textOf(dayparts, dp::startHour), "06");
}

TEST_F(ScreenTest, AValueItsFieldCannotHoldOrShowIsRefusedAndAskedAgain) {
    struct Case {
        int field;
        const char* typed;  // then Enter
        const char* message;
        double kept;        // what the field holds after the retry "7"
    };
    // The short notation lets a number out of range fit into a narrow field: 1E3 is 1000, above
    // 999, in three columns, and -1E5 is -100000, one below the lowest account number.
    const Case cases[] = {
        {kFirstItem, "-1", kInvalidSelection, 7},
        {kFirstItem, "9E9", "Inventory item numbers are 0 to 999", 7},
        {kFirstItem, "1E3", "Inventory item numbers are 0 to 999", 7},
        {kPayables, "9E99", "Account numbers are -99999 to 999999", 7},
        {kPayables, "1E7", "Account numbers are -99999 to 999999", 7},
        {kDistribution, "-1E5", "Account numbers are -99999 to 999999", 7},
    };
    for (const Case& c : cases) {
        ScreenRun f;
        f.update(c.field).type(c.typed);
        // A value that fills its field is taken without Enter: "9E9" fills the three columns of an
        // item, while "9E99" leaves two of an account's six free. An Enter after a full field
        // would be one key too many in the sequence.
        if (std::string(c.typed).size() < (c.field == kFirstItem ? 3u : 6u)) f.keyboard.then(keys::Enter);
        std::string message;
        f.keyboard.beforeKey = [&](const Key& key) {
            // Esc occurs twice, first to close the message and later on the store list. Keeping
            // only the first non-empty text makes sure it is the message that is compared.
            if (key == keys::Esc && message.empty()) message = trimRight(f.textAt(14, 11, 59));
        };
        // The form returns to the same field after the message, so the 7 goes where the refused
        // value was typed. The saved record then shows that nothing of the refused value stayed.
        f.keys({keys::Esc}).type("7").then(keys::Enter);
        f.leaveAndSave();
        EXPECT_NE(message.find(c.message), std::string::npos) << c.typed << ": " << message;
        const Field field = c.field == kFirstItem ? scr::yieldItem
                            : c.field == kPayables ? scr::payablesAccount
                                                   : scr::distributionAccount;
        EXPECT_EQ(ConstRecordView(f.saved()).number(field), c.kept) << c.typed;
    }
}

TEST_F(ScreenTest, BackGoesWhereTheFormSays) {
    struct Case {
        const char* what;
        int startAfter;  // Enters after "U"
        std::vector<Key> then;
        int row, column;  // where the "9" typed next shows
    };
    // Going back is not simply one field less. From the street address, field 12, it skips daypart
    // 6's hour and lands on its label. From daypart 3's label, field 4, it lands on daypart 2's
    // label. The 32 Enters of the last case run past field 31 and wrap round to field 0.
    const Case cases[] = {
        {"daypart 1's label goes to the distribution account", 0, {keys::Up}, 21, 48},
        {"the street address goes to daypart 6's label", kStreet, {keys::Up}, 10, 3},
        {"an hour goes to its label", 3, {keys::Left}, 6, 3},
        {"a label goes to the label before", 4, {keys::Backspace}, 6, 3},
        {"the ring-out hour goes to the city", kRingOut, {keys::Up}, 13, 43},
        {"Enter on the last field goes to daypart 1's label", kDistribution + 1, {}, 5, 3},
    };
    for (const Case& c : cases) {
        ScreenRun f;
        f.update(c.startAfter);
        for (const Key& key : c.then) f.keyboard.then(key);
        // The 9 marks the field that the back key reached. Looking for it at the expected row and
        // column finds the place by its effect on the screen, without asking the form for its
        // position.
        f.type("9").then(keys::Enter);
        f.keys({keys::F1, keys::F1, keys::Esc});
        std::string landed;
        f.keyboard.beforeKey = [&](const Key& key) {
            if (key == keys::F1) landed = f.textAt(c.row, c.column, 1);
        };
        f.run();
        EXPECT_EQ(landed, "9") << c.what;
    }
}

TEST_F(ScreenTest, F1InAFieldWritesNothingUntilF1AtTheMenu) {
    update().type("LUNCH").then(keys::Enter);
    // Both starting values would fail the checks below, so the test cannot pass if the hook does
    // not run.
    std::size_t writtenAtMenu = 99;
    bool miscAtMenu = true;
    keyboard.beforeKey = [&](const Key& key) {
        // X is no menu choice and so costs one beep, but it gives the hook a moment at the menu,
        // after the first F1 and before the second, to look at the files on disk.
        if (key == Key("X")) {
            writtenAtMenu = fileBytes(zpd050()).size();
            miscAtMenu = std::filesystem::exists(misc("007"));
        }
    };
    keys({keys::F1}).type("X");  // X at the menu: a beep
    keys({keys::F1, keys::Esc});
    run();
    EXPECT_EQ(speaker.beeps(), 1);
    EXPECT_EQ(writtenAtMenu, 256u) << "only the new store's record, as found";
    EXPECT_FALSE(miscAtMenu);
    EXPECT_EQ(textOf(fileBytes(misc("007")), dp::label), "LUNCH     ");
}

TEST_F(ScreenTest, TheLastDecodeDateWindowWritesWhatIsTyped) {
    // Either case of D opens the window. Backspace is refused with the test's one beep and leaves
    // the window open, and the six digits then fill the field without Enter. The second visit,
    // left with F1, must keep that date.
    keys({Key("d"), keys::Backspace}).type("123199");  // back: a beep, then again
    keys({Key("D"), keys::F1});                          // F1 leaves it unchanged
    keys({keys::F1, keys::Esc});
    std::string windowLine;
    keyboard.beforeKey = [&](const Key& key) {
        if (key == keys::Backspace) windowLine = textAt(13, 12, 42);
    };
    run();
    EXPECT_EQ(windowLine, "Last decode date (For system use only ) : ");
    EXPECT_EQ(speaker.beeps(), 1);
    EXPECT_EQ(textOf(saved(), scr::lastDecodeDate), "123199");
}

TEST_F(ScreenTest, RAndUnknownKeysComeBackToTheMenu) {
    // "r" opens the auto reports, whose day selection F1 leaves.
    keys({Key("r"), keys::F1, Key("Q"), keys::F1, keys::Esc});
    EXPECT_EQ(run(), mainMenu());
    EXPECT_EQ(speaker.beeps(), 1);
    EXPECT_EQ(saved().size(), 256u);
}

// The save: the dayparts with their other bytes as read, then ZPD050
// compacted and sorted, its invalid records gone and byte 256 kept.
TEST_F(ScreenTest, TheSaveWritesTheDaypartsThenCompactsTheFile) {
    // With an empty sort mode the save drops record 000 and sorts by key. With "D" it leaves the
    // file's order alone and 000 stays in it.
    for (const char* sortMode : {"", "D"}) {
        SCOPED_TRACE(sortMode);
        ScreenRun f;
        f.block.setText(slot::storeSortMode, sortMode);
        auto record = [](const char* key, std::uint8_t mark) {
            Bytes r = storeFiles::newStoreControlRecord(key, "Some store");
            // Index 255 is the record's byte 256. Each record gets a different mark there, so the
            // result shows whether the byte travelled with its own key when the records were
            // moved.
            r[255] = mark;
            return r;
        };
        Bytes file;
        for (const Bytes& r : {record("009", 0x91), record("000", 0x90), record("007", 0x97), record("003", 0x93)})
            file.insert(file.end(), r.begin(), r.end());
        putFile(f.zpd050(), file);
        Bytes dayparts = patterned(256, 3);
        putFile(f.misc("007"), dayparts);

        f.update().type("DINNER").then(keys::Enter).type("17");
        f.leaveAndSave();

        Bytes expectedDayparts = dayparts;
        // Only the first label and hour are changed in the copy of the pattern. Comparing whole
        // files then proves that the other five dayparts and the bytes behind them were written
        // back as read.
        RecordView(expectedDayparts).setText(dp::label, "DINNER");
        RecordView(expectedDayparts).setText(dp::startHour, "17");
        EXPECT_EQ(fileBytes(f.misc("007")), expectedDayparts);

        const Bytes all = fileBytes(f.zpd050());
        std::vector<std::pair<std::string, int>> keysAndMarks;
        // The step is one record, and the condition leaves out a tail shorter than 256 bytes, so
        // reading the byte at offset 255 stays within the file.
        for (std::size_t at = 0; at + 256 <= all.size(); at += 256)
            keysAndMarks.emplace_back(std::string(all.begin() + static_cast<std::ptrdiff_t>(at),
                                                  all.begin() + static_cast<std::ptrdiff_t>(at + 3)),
                                      all[at + 255]);
        if (std::string(sortMode) == "D") {
            EXPECT_EQ(keysAndMarks, (std::vector<std::pair<std::string, int>>{
                                        {"009", 0x91}, {"000", 0x90}, {"007", 0x97}, {"003", 0x93}}));
        } else {
            EXPECT_EQ(keysAndMarks,
                      (std::vector<std::pair<std::string, int>>{{"003", 0x93}, {"007", 0x97}, {"009", 0x91}}));
        }
    }
}

// The save of the dayparts and the record is one change: a crash at any
// step of the disk, or a step that fails (a full disk), leaves after the
// next program's open both files old or both new, and nothing beside them.
TEST(StoreControlSave, TheDaypartsAndTheRecordAreSavedAllOrNothingWhateverStepFails) {
    // Every run must start from the same files and keys, or a step number would not mean the same
    // step each time. Record 000 is included so that the save has to rewrite ZPD050 and not just
    // the dayparts.
    const auto prepare = [](ScreenRun& f) {
        Bytes file;
        for (const char* key : {"009", "000", "007"}) {
            const Bytes r = storeFiles::newStoreControlRecord(key, "Harbour View");
            file.insert(file.end(), r.begin(), r.end());
        }
        putFile(f.zpd050(), file);
        putFile(f.misc("007"), patterned(512, 5));
        f.update().type("LUNCH").then(keys::Enter).type("11").keys({keys::F1, keys::F1, keys::Esc});
    };
    const auto filesOf = [](const ScreenRun& f) { return std::pair{fileBytes(f.zpd050()), fileBytes(f.misc("007"))}; };
    // An undisturbed run supplies the new state. The two asserts require both files to change; if
    // one stayed the same, a half-finished save could not be told from a complete one.
    ScreenRun saved;
    prepare(saved);
    const auto before = filesOf(saved);
    saved.run();
    const auto after = filesOf(saved);
    ASSERT_NE(before.first, after.first);
    ASSERT_NE(before.second, after.second);

    for (const bool crash : {true, false}) {
        int steps = 0;
        // The loop has no end condition because the number of disk steps is not known beforehand.
        // It moves the fault one step later each time until a run finishes with status 0, meaning
        // the fault was set beyond the last step.
        for (int step = 1;; ++step) {
            SCOPED_TRACE((crash ? "a crash at step " : "a failure of step ") + std::to_string(step));
            // A fresh directory is needed for each step, since the interrupted save before it may
            // have left its files in either state.
            ScreenRun f;
            prepare(f);
            const auto save = [&] { f.run(); };
            // The faulty run takes place in a child process, so the hook and its counter end with
            // it and cannot disturb the open that follows here.
            const int status = crash ? testing::crashAtStep(step, save) : testing::inChildProcess([&] {
                int seen = 0;
                // The hook's result is the error for that step, and 0 lets the step go ahead. Only
                // the chosen step fails as if the disk were full; later ones succeed, so any
                // tidying up after the failure can still work.
                setDiskStepHook([&](DiskStep, const std::filesystem::path&) { return ++seen == step ? ENOSPC : 0; });
                try {
                    save();
                } catch (const RuntimeError&) {
                    return 1;
                }
                return 0;
            });
            // This open stands for the next program and must come before the files are read,
            // because an interrupted save is finished or undone at that point. Reading first could
            // show one old file and one new one.
            RecordFile(f.zpd050(), 256, OpenMode::readOnly).close();
            const auto now = filesOf(f);
            // The two files are compared as a pair, so one old and one new file matches neither
            // state and fails.
            EXPECT_TRUE(now == before || now == after) << "status " << status;
            EXPECT_TRUE(testing::journalAgrees(f.directory.path(), now == after));
            // Any working file the save left behind would appear as an extra name in this list.
            EXPECT_EQ(testing::namesBesideTheJournal(f.directory.path()),
                      (std::vector<std::string>{"ZPD010", "ZPD050", "ZPDMISC.007"}));
            if (status == 0) {
                EXPECT_EQ(now, after);
                break;
            }
            EXPECT_EQ(status, crash ? testing::kCrashed : 1);
            ++steps;
            // This stops the test if no run ever finishes, which the loop itself would not do.
            ASSERT_LT(step, 100) << "the save never ended";
        }
        // At least a write and a sync of each new file, the note and two renames.
        EXPECT_GE(steps, 6);
    }
}

TEST_F(ScreenTest, AStoredKeyIsKeptAndFilesAreNamedFromTheDirectoryNumber) {
    ScreenRun f;
    // This replaces the directory made by the constructor. The slot number is now " 7" while the
    // access list says "07", so the blank has to be read as a zero for the store to be listed.
    f.stores({" 7Harbour View"}, "07");
    // The stored key also has a blank for a zero. The save must find this record as store 007,
    // refresh its name and leave the key's bytes alone, while the daypart file is still named with
    // 007.
    Bytes stored = storeFiles::newStoreControlRecord("0 7", "Old name");
    putFile(f.zpd050(), stored);
    f.update().type("X").then(keys::Enter);
    f.leaveAndSave();
    EXPECT_EQ(textOf(f.saved(), scr::storeKey), "0 7");
    EXPECT_EQ(trimRight(textOf(f.saved(), scr::storeName)), "Harbour View");
    EXPECT_EQ(textOf(fileBytes(f.misc("007")), dp::label), "X         ");
}

TEST_F(ScreenTest, ADaypartRecordOfZeroBytesReadsAndIsWrittenAsBlanks) {
    putFile(misc("007"), Bytes(512, 0));
    std::string shown = "unread";
    keyboard.beforeKey = [&](const Key&) {
        if (shown == "unread") shown = textAt(5, 3, 20);
    };
    // The form is not edited at all: F1 at the menu is enough to write the dayparts, and their
    // zero bytes become blanks on the way.
    keys({keys::F1, keys::Esc});
    run();
    EXPECT_EQ(shown, std::string(20, ' '));
    const Bytes written = fileBytes(misc("007"));
    ASSERT_EQ(written.size(), 512u);
    // The dayparts take 72 bytes, six times a ten-character label and a two-character hour.
    // Everything from byte 72 on, including the second 256-byte record, must stay zero.
    EXPECT_EQ(std::string(written.begin(), written.begin() + 72), std::string(72, ' '));
    EXPECT_TRUE(std::all_of(written.begin() + 72, written.end(), [](std::uint8_t b) { return b == 0; }))
        << "the bytes behind the dayparts and record 2 stay";
}

TEST_F(ScreenTest, EditingAgainNeverReloadsTheDayparts) {
    update().type("FIRST").then(keys::Enter);
    keyboard.beforeKey = [this](const Key& key) {
        // The hook puts a different daypart file on disk just before U is handed over. If U read
        // the file again, the label FIRST, typed earlier but not yet saved, would be lost.
        if (key == Key("U")) {
            Bytes other = dp::layout.newRecord();
            RecordView(other).setText(dp::label.nth(2, dp::stride), "BEHIND");
            putFile(misc("007"), other);
        }
    };
    // Two Enters step over daypart 1's label and hour, so SECOND goes into daypart 2, the one that
    // the file written by the hook fills with BEHIND. The save must put the values held in memory
    // over it.
    keys({keys::F1}).type("U").enters(2).type("SECOND").then(keys::Enter);
    leaveAndSave();
    const Bytes written = fileBytes(misc("007"));
    EXPECT_EQ(textOf(written, dp::label), "FIRST     ");
    EXPECT_EQ(textOf(written, dp::label.nth(2, dp::stride)), "SECOND    ");
}

TEST_F(StoreControlTest, AfterTheSaveTheListShowsTheSameStoreUnderTheHighlight) {
    stores({"01One", "02Two", "03Three", "04Four"}, "01020304");
    std::vector<std::string> highlighted;
    keyboard.beforeKey = [&](const Key& key) {
        if (key == keys::Esc) highlighted.push_back(textAt(12, 28, 25));
    };
    // Two Downs choose store 03. Its record is made when the screen opens and, as ZPD050 was
    // empty, becomes record 1. There is a single Esc, so one line is recorded, from the list that
    // comes back after the save.
    keys({keys::Down, keys::Down, keys::Enter, keys::F1, keys::Esc});
    run();
    ASSERT_EQ(highlighted.size(), 1u);
    EXPECT_EQ(highlighted[0], "003 \xFE Three              ");
    EXPECT_EQ(textOf(storedRecord(1), scr::storeKey), "003");
}


// ---- Communications parameters

namespace cp = commParamRecord;
namespace tc = timeClockSettings;

struct CommRun : StoreControlRun {
    // These screens take their store from the parameter block and not from the list, so no store
    // directory is set up and the first key already goes to the phone field.
    explicit CommRun(std::string_view store = "012") { block.setText(slot::storeNumber, std::string(store)); }
    std::filesystem::path zpdpct() const { return ctx.fileOf(cp::file); }
    // A record of ZPDPCT with this key, its bytes not edited here patterned.
    static Bytes commRecord(std::string_view key, std::string_view phone) {
        Bytes record = patterned(cp::recordLength, 3);
        RecordView view(record);
        // The editable fields are blanked because pattern bytes are not text an operator could
        // have entered. The pattern stays in the rest of the record, where a save must not change
        // anything.
        for (const Field* f : {&cp::maximumCalls, &cp::specialFunctions, &cp::waitTime, &cp::decodeQueue,
                               &cp::pollingDevice, &cp::decodeDevice, &cp::startTime, &cp::payrollDecodeDay,
                               &cp::port, &cp::communicationsCommand, &cp::modemCommand})
            view.setText(*f, "");
        view.setText(cp::recordKey, key);
        view.setText(cp::phoneNumber, phone);
        view.setText(cp::printInventoryReport, "N");
        return record;
    }
    static Bytes timeClockRecord(std::string_view flags) {
        Bytes record = patterned(tc::recordLength, 5);
        RecordView(record).setText(tc::pollingDevice, "TCPD");
        RecordView(record).setText(tc::miscFlags, flags);
        return record;
    }
    // Record r of a file of 128-byte records.
    static Bytes recordOf(const Bytes& file, long r) {
        const auto start = static_cast<std::size_t>(r - 1) * cp::recordLength;
        if (file.size() < start + cp::recordLength) return {};
        return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start),
                     file.begin() + static_cast<std::ptrdiff_t>(start + cp::recordLength));
    }
};

// The fixture is empty because each case needs its own store number and files; the tests make a
// CommRun where they need one.
class CommTest : public ::testing::Test {};

TEST_F(CommTest, TheRecordKeyIsTheStoreOrTForItsTimeClockAndTheLabelsFollowTheCode) {
    struct Case {
        float code;
        const char* key;
        const char* pollingPrompt;
        const char* decodePrompt;
    };
    const Case cases[] = {
        {2, "012", "Polling device code .....................", "Decode device code......................."},
        {3, "T12", "Timeclock poll code......................", "Timeclock decode........................."},
    };
    for (const Case& c : cases) {
        CommRun f;
        // A record with another key comes first, so the new one must be added as record 2 and
        // record 1 must stay byte for byte the same.
        putFile(f.zpdpct(), CommRun::commRecord("099", "other"));
        // Enter moves from the phone to the second field, and F1 there saves. F1 on the phone
        // field itself would leave without writing.
        f.type("5551234").then(keys::Enter).then(keys::F1);
        EXPECT_EQ(f.run(c.code), f.mainMenu()) << c.key;
        const Bytes file = fileBytes(f.zpdpct());
        ASSERT_EQ(file.size(), 2u * cp::recordLength) << c.key;
        EXPECT_EQ(CommRun::recordOf(file, 1), CommRun::commRecord("099", "other")) << c.key;
        Bytes expected = cp::layout.newRecord();
        RecordView(expected).setText(cp::recordKey, c.key);
        RecordView(expected).setText(cp::phoneNumber, "5551234");
        RecordView(expected).setText(cp::printInventoryReport, "Y");
        EXPECT_EQ(CommRun::recordOf(file, 2), expected) << c.key;
        EXPECT_EQ(trimRight(f.rowText(9)).substr(0, 41), c.pollingPrompt) << c.key;
        EXPECT_EQ(trimRight(f.rowText(10)).substr(0, 41), c.decodePrompt) << c.key;
        EXPECT_EQ(f.rowText(1), trimRight(centreTitle("Update communications parameters for store #012"))) << c.key;
        EXPECT_FALSE(std::filesystem::exists(f.misc("012")) && !fileBytes(f.misc("012")).empty()) << c.key;
    }
}

TEST_F(CommTest, EveryWayOutWritesWhatItsTableSays) {
    // From an existing record and misc record 2: the phone on field 1, the
    // misc flags on field 13, then the way out.
    struct Case {
        const char* name;
        std::vector<Key> tail;  // after the phone and Enter
        bool writesParameters;
        bool writesTimeClock;
        bool exitNow;
    };
    // After the phone and its Enter the form is on field 2, so 11 more Enters bring it to the
    // flags on field 13. The seven letters leave room in that field, and one more Enter moves on
    // to field 14.
    std::vector<Key> toFlags(11, keys::Enter);
    auto with = [&](std::vector<Key> more) {
        std::vector<Key> all = toFlags;
        for (const char ch : std::string("ABCDEFG")) all.push_back(Key(1, ch));
        all.push_back(keys::Enter);
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // In the cases that start with with(), the next Enter goes from field 14 to the closing
    // prompt. Enter or another character there writes both records, while F1 writes only the
    // parameters, also when it is pressed after going back or in the decode queue field.
    const Case cases[] = {
        {"F1 on field 2", {keys::F1}, true, false, false},
        {"F1 on field 14", with({keys::F1}), true, false, false},
        {"Enter at the closing prompt", with({keys::Enter, keys::Enter}), true, true, false},
        {"X at the closing prompt", with({keys::Enter, Key("X")}), true, true, false},
        {"F1 at the closing prompt", with({keys::Enter, keys::F1}), true, false, false},
        {"Up at the closing prompt, then F1", with({keys::Enter, keys::Up, keys::F1}), true, false, false},
        {"F1 in the decode queue field", with({keys::Enter, Key("d"), keys::F1}), true, false, false},
        {"decode queue, then Enter", with({keys::Enter, Key("D"), keys::Enter, keys::Enter}), true, true, false},
    };
    for (const Case& c : cases) {
        CommRun f;
        const Bytes before = CommRun::commRecord("012", "old phone");
        putFile(f.zpdpct(), before);
        // Record 1 of the misc file is plain pattern and the time clock settings follow as record
        // 2. The whole file is compared, so a write to the wrong record would show.
        Bytes misc = patterned(256, 9);
        const Bytes clock = CommRun::timeClockRecord("oldflags");
        misc.insert(misc.end(), clock.begin(), clock.end());
        putFile(f.misc("012"), misc);
        f.type("NEW PHONE").then(keys::Enter);
        for (const Key& k : c.tail) f.then(k);
        EXPECT_EQ(f.run(2), f.mainMenu()) << c.name;
        Bytes expected = before;
        if (c.writesParameters) RecordView(expected).setText(cp::phoneNumber, "NEW PHONE");
        EXPECT_EQ(fileBytes(f.zpdpct()), expected) << c.name;
        Bytes expectedMisc = misc;
        if (c.writesTimeClock) {
            RecordView view(expectedMisc);
            // The view covers the whole file, so the field's position within its record is moved
            // on by the 256 bytes of record 1. Writing ABCDEFG also blanks the eighth character
            // left from "oldflags".
            const Field flags{"flags", 256 + tc::miscFlags.first, tc::miscFlags.width, Encoding::text};
            view.setText(flags, "ABCDEFG");
        }
        EXPECT_EQ(fileBytes(f.misc("012")), expectedMisc) << c.name;
    }
}

// The save puts only the fields edited here into the record as it stands
// then: what another station saved to the others in the meantime stays.
TEST_F(CommTest, ASaveKeepsWhatAnotherStationSavedMeanwhile) {
    CommRun f;
    putFile(f.zpdpct(), CommRun::commRecord("012", "old phone"));
    // The hook changes the file just before F1 is handed over, after the screen has read the
    // record and taken the new phone. A save that wrote back its earlier copy of the record would
    // lose ATDT.
    f.keyboard.beforeKey = [&](const Key& key) {
        if (key != keys::F1) return;
        Bytes record = fileBytes(f.zpdpct());
        RecordView(record).setText(cp::modemCommand, "ATDT");
        putFile(f.zpdpct(), record);
    };
    f.type("NEW PHONE").then(keys::Enter).then(keys::F1);
    EXPECT_EQ(f.run(2), f.mainMenu());
    Bytes expected = CommRun::commRecord("012", "NEW PHONE");
    RecordView(expected).setText(cp::modemCommand, "ATDT");
    EXPECT_EQ(fileBytes(f.zpdpct()), expected);
}

TEST_F(CommTest, LeavingFromTheFirstFieldWritesNothing) {
    struct Case {
        const char* name;
        Key key;
    };
    // Up has no earlier field to go to from the phone, so it leaves just as F1 does. For a store
    // without a record this must not add one to the file.
    for (const Case& c : {Case{"F1", keys::F1}, Case{"Up", keys::Up}}) {
        CommRun f;
        f.then(c.key);
        EXPECT_EQ(f.run(2), f.mainMenu()) << c.name;
        EXPECT_EQ(fileBytes(f.zpdpct()).size(), 0u) << c.name;
    }
}

TEST_F(CommTest, FieldsAreStoredAsTyped) {
    CommRun f;
    putFile(f.zpdpct(), CommRun::commRecord("012", "p"));
    // Phone kept, then calls, wait, start, polling device (two letters),
    // decode device, special, day, port, commands, the time clock kept;
    // field 14 "N", then F1 at the closing prompt.
    // A field typed full goes on by itself.
    f.enters(1).type("3").enters(1).type("99:99").type("x").enters(1).type("AB").enters(1);
    f.type("WXYZ").type("SF").enters(1).type("9").type("7").type("ATZ").enters(1);
    // The first of the three Enters ends the modem command and the other two pass the two time
    // clock fields. The n then fills field 14, so F1 arrives at the closing prompt, where it saves
    // the parameters only.
    f.type("M").enters(3).type("n").then(keys::F1);
    EXPECT_EQ(f.run(2), f.mainMenu());
    const Bytes stored = fileBytes(f.zpdpct());
    ASSERT_EQ(stored.size(), 128u);
    ConstRecordView view(stored);
    EXPECT_EQ(trimRight(view.text(cp::maximumCalls)), "3");
    EXPECT_EQ(view.text(cp::waitTime), "99:99");
    EXPECT_EQ(trimRight(view.text(cp::startTime)), "X");
    // The operator types only the end of the program name, and the record holds it with ZP0P in
    // front, or ZP0D for the decode device. The screen shows the typed part alone, as the last
    // check of this test confirms.
    EXPECT_EQ(fitText(view.text(cp::pollingDevice), 8), "ZP0PAB  ");
    EXPECT_EQ(view.text(cp::decodeDevice), "ZP0DWXYZ");
    EXPECT_EQ(view.text(cp::payrollDecodeDay), "9");
    EXPECT_EQ(view.text(cp::port), "7");
    EXPECT_EQ(view.text(cp::printInventoryReport), "N");
    EXPECT_EQ(f.rowText(9).substr(42), "AB");
}

TEST_F(CommTest, FieldFourteenShowsYForAnythingButN) {
    struct Case {
        const char* stored;
        const char* typed;
        const char* saved;
    };
    // A stored value other than N becomes Y once the field has been passed, even with nothing
    // typed. A typed N replaces Y, but a typed Q does not turn a stored N into Y.
    const Case cases[] = {{"N", "", "N"}, {"X", "", "Y"}, {" ", "", "Y"}, {"Y", "N", "N"}, {"N", "Q", "N"}};
    for (const Case& c : cases) {
        CommRun f;
        Bytes record = CommRun::commRecord("012", "p");
        RecordView(record).setText(cp::printInventoryReport, c.stored);
        putFile(f.zpdpct(), record);
        f.enters(13).type(c.typed);
        // A typed letter fills the one-column field by itself; without one an Enter is needed to
        // pass it. The F1 that follows saves the parameters both from field 14 and from the
        // closing prompt.
        if (std::string(c.typed).empty()) f.then(keys::Enter);
        f.then(keys::F1);
        EXPECT_EQ(f.run(2), f.mainMenu()) << c.stored << c.typed;
        EXPECT_EQ(ConstRecordView(fileBytes(f.zpdpct())).text(cp::printInventoryReport), c.saved)
            << c.stored << c.typed;
    }
}

TEST_F(CommTest, ANewRecordGoesOverAPartialLastRecordAndAPartialOneIsSearched) {
    struct Case {
        const char* name;
        const char* partialKey;
        long written;
    };
    for (const Case& c : {Case{"other key", "099", 2}, Case{"same key", "012", 2}}) {
        CommRun f;
        Bytes file = CommRun::commRecord("077", "a");
        const Bytes partial = CommRun::commRecord(c.partialKey, "b");
        // Only 50 of the 128 bytes are added, so the file ends inside record 2. The save must
        // complete that place to 256 bytes and not start a third record, whether or not the cut
        // record has this store's key.
        file.insert(file.end(), partial.begin(), partial.begin() + 50);
        putFile(f.zpdpct(), file);
        f.type("C").then(keys::Enter).then(keys::F1);
        EXPECT_EQ(f.run(2), f.mainMenu()) << c.name;
        const Bytes after = fileBytes(f.zpdpct());
        ASSERT_EQ(after.size(), 256u) << c.name;
        EXPECT_EQ(ConstRecordView(CommRun::recordOf(after, c.written)).text(cp::recordKey), "012") << c.name;
        EXPECT_EQ(ConstRecordView(CommRun::recordOf(after, c.written)).text(cp::phoneNumber), fitText("C", 20)) << c.name;
    }
}

// Without a store the screen says so in the data-entry error box, opens
// no file, and the main menu follows.
TEST_F(CommTest, WithoutAThreeDigitStoreItSaysThereAreNoValidStoresAndOpensNothing) {
    // The values cover letters, an empty number, one digit too few, a letter between digits and
    // one digit too many. Only exactly three digits count as a store.
    for (const char* store : {"XXX", "", "12", "1A2", "0123"}) {
        for (float code : {2.0f, 3.0f}) {
            SCOPED_TRACE(std::string(store) + " " + std::to_string(code));
            CommRun f(store);
            std::string box, message;
            f.keyboard.beforeKey = [&](const Key&) {
                box = f.rowText(13);
                message = f.rowText(14);
            };
            const auto files = [&f] {
                std::set<std::filesystem::path> names;
                for (const auto& entry : std::filesystem::directory_iterator(f.directory.path())) names.insert(entry.path());
                return names;
            };
            // The names are taken after the fixture is set up and before the program runs, so
            // anything extra afterwards was made by the program, even an empty file.
            const std::set<std::filesystem::path> before = files();
            // Esc closes the error box and is the only key queued. The hook therefore reads the
            // box while it is on the screen, and run() fails the test if the program leaves
            // without asking for a key.
            f.then(keys::Esc);  // the error box
            EXPECT_EQ(f.run(code), f.mainMenu());
            EXPECT_NE(box.find("Data entry error [ " + std::string(store) + " ]"), std::string::npos) << box;
            EXPECT_NE(message.find("There are no valid stores in system"), std::string::npos) << message;
            EXPECT_EQ(files(), before) << "a file was made";
        }
    }
}

}  // namespace
}  // namespace zp::storeControl
