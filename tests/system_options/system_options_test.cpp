// The system options program: the function dispatch, the System Options
// screen with its printer code editor, system setup block and modem setup,
// and the disk drive specifications with the system reset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "library/startup.h"
#include "library/text.h"
#include "platform/core/errors.h"
#include "platform/files/bytes.h"
#include "store_files/layouts.h"
#include "system_options/layouts.h"
#include "system_options/system_options.h"
#include "tests/support/program_fixture.h"

namespace zp {
namespace {

using testing::fileBytes;
using testing::putFile;

using systemOptions::kPasswordMask;
using testing::CurrentDirectory;
using testing::ProgramFixture;

// The menu of the System Options screen, as keys.
const std::vector<Key> kSystemSetupItem{keys::Enter};
// The menu opens on its first item, so one Down reaches the second. It opens there again after a
// setup is done, which lets these sequences follow one another in a single run without counting
// from the last choice.
const std::vector<Key> kPrinterSetupItem{keys::Down, keys::Enter};
const std::vector<Key> kModemSetupItem{keys::Down, keys::Down, keys::Enter};
const std::vector<Key> kLeaveMenu{keys::F1};

// Test input: either a key or text typed one character at a time.
struct Input {
    // Implicit on purpose: a braced list can mix single keys, key sequences and typed text, and
    // each element turns into an Input by itself.
    Input(Key key) : keys{std::move(key)} {}                           // NOLINT: a key is input
    Input(const std::vector<Key>& sequence) : keys(sequence) {}        // NOLINT: so is a sequence
    static Input typed(std::string_view text) {
        // Each character becomes a key of its own, so a field that is full after its last
        // character is taken without an Enter. Tests leave the Enter out where the text fills the
        // field.
        std::vector<Key> keys;
        for (char ch : text) keys.push_back(Key(1, ch));
        return Input(keys);
    }
    std::vector<Key> keys;
};
Input typed(std::string_view text) { return Input::typed(text); }



// Bytes whose every position tells which it is, so that a byte moved or
// lost shows.
Bytes patterned(int length, int seed) {
    Bytes bytes(length);
    // The values run from 1 to 251 and are never 0, so bytes zeroed by clobber() stand out. With
    // seed 11 the first are 12, 19, 26. The pattern repeats after 251 bytes, as 7 and 251 have no
    // common factor.
    for (int i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251 + 1);
    return bytes;
}

// `first` counts from 1, as the record layouts do: first 6 and width 8 give the elements 5 to 12.
// The range must lie inside `bytes`; nothing here checks it.
std::string textOf(const Bytes& bytes, int first, int width) {
    return std::string(bytes.begin() + first - 1, bytes.begin() + first - 1 + width);
}

// The program in a fresh installation: the data directory and the
// directory the program runs in are the same temporary directory.
struct SystemOptionsRun : ProgramFixture {
    SystemOptionsRun() = default;

    std::filesystem::path file(const std::string& name) const { return directory.path() / name; }
    Bytes bytesOf(const std::string& name) const { return fileBytes(file(name)); }

    // Puts the inputs into the keyboard queue as one flat run of keys. They are added behind those
    // already waiting.
    void keysFor(const std::vector<Input>& inputs) {
        for (const Input& input : inputs)
            for (const Key& key : input.keys) keyboard.then(key);
    }

    // Stores the function code, queues the keys and calls the program to its end. Keys left over
    // mean the program ended earlier or took another path than the test meant, so that is checked
    // on each normal return. When the program throws, the check is skipped and the exception
    // reaches the test.
    HandOver run(float functionCode, const std::vector<Input>& inputs = {}) {
        block.setNumber(slot::functionCode, functionCode);
        keysFor(inputs);
        HandOver handOver = systemOptions::run(ctx);
        EXPECT_EQ(keyboard.remaining(), 0u) << "keys left over";
        return handOver;
    }

    // The two ways out that the tests tell apart. Both name a program in the installation
    // directory, but the kind differs: a plain hand-over to the main menu, or a fresh start after
    // a system reset.
    HandOver mainMenu() const { return HandOver{HandOver::Kind::handOver, directory.prefix() + "ZP0000"}; }
    HandOver freshStart() const { return HandOver{HandOver::Kind::freshStart, directory.prefix() + "zp0copyr"}; }

    // Sets the first `length` bytes of a file to zero behind the program's
    // back, so that a later write of its record 1 shows.
    void clobber(const std::string& name, int length) {
        Bytes bytes = bytesOf(name);
        // The smaller of the two lengths keeps the fill inside a short file. The file keeps its
        // size, and bytes after `length` stay as they were.
        std::fill_n(bytes.begin(), std::min<std::size_t>(length, bytes.size()), std::uint8_t{0});
        putFile(file(name), bytes);
    }

    // Looks at the screen when the key `at` (counted from 0) is handed out.
    void watchScreenAt(std::size_t at, std::function<void()> look) {
        // The count lives in the lambda, so `look` runs once, just before key `at` is taken, when
        // the screen and files are as the operator would find them. There is one hook: setting
        // keyboard.beforeKey later replaces this one. The count includes the keys that choose a
        // menu item.
        keyboard.beforeKey = [at, look, count = std::size_t{0}](const Key&) mutable {
            if (count++ == at) look();
        };
    }

    // A member of the derived struct, so it is made after the temporary directory in the base and
    // destroyed before it. Moving it into an earlier base would break that order.
    CurrentDirectory cwd{directory.path()};
};

// The run itself does not depend on the test framework's fixture class. A table test can therefore
// make a new SystemOptionsRun for each case, with its own directory, screen and keyboard.
class SystemOptionsTest : public ::testing::Test, public SystemOptionsRun {};

// ---- Dispatch

struct DispatchCase {
    float functionCode;
    float functionCodeAfter;
};

// The codes lie around the ones that have a function: 10 falls between 9 and 11, and 256 is just
// past 255. Fractions such as 0.2 and 5.4 must not reach a function either. The code is 999
// afterwards whatever it was before.
TEST(SystemOptionsDispatch, CodesWithoutAFunctionReturnToTheMainMenuWritingNothing) {
    const DispatchCase cases[] = {
        {0, 999},  {999, 999}, {5, 999},  {3, 999},   {4, 999},
        {6, 999},  {10, 999},  {-1, 999}, {-9, 999},  {256, 999},  {1000, 999}, {4.6f, 999}, {998.7f, 999},
        {0.2f, 999}, {5.4f, 999},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE("functionCode " + std::to_string(c.functionCode));
        SystemOptionsRun program;
        // Text put on the screen beforehand shows whether the program drew anything: had a screen
        // been opened or cleared, row 10 would no longer hold it.
        program.screen.printAt(10, 1, "left by the main menu");
        EXPECT_EQ(program.run(c.functionCode), program.mainMenu());
        EXPECT_EQ(program.block.number(slot::functionCode), c.functionCodeAfter);
        EXPECT_TRUE(std::filesystem::is_empty(program.directory.path())) << "a file was written";
        EXPECT_EQ(program.rowText(10), "left by the main menu") << "a screen was shown";
        EXPECT_EQ(program.textAt(25, 2, 6), "-WAIT-");
    }
}

TEST(SystemOptionsDispatch, NineAndElevenToTwoFiftyFiveOpenTheSystemOptionsScreen) {
    // 8.6 is the telling value: rounded it is 9 and opens this screen, while cut off it would be 8
    // and open the drive specifications.
    for (float code : {9.0f, 11.0f, 100.0f, 255.0f, 8.6f, 254.6f}) {
        SCOPED_TRACE("functionCode " + std::to_string(code));
        SystemOptionsRun program;
        // Taken at the first key, while the menu waits, because the check is about what the
        // operator sees before leaving and not what is on the screen after the run.
        std::string titleWhenAsked;
        program.watchScreenAt(0, [&] { titleWhenAsked = program.rowText(1); });
        EXPECT_EQ(program.run(code, {kLeaveMenu}), program.mainMenu());
        EXPECT_NE(titleWhenAsked.find("System Options"), std::string::npos);
        EXPECT_EQ(program.block.number(slot::functionCode), 999);
        EXPECT_TRUE(std::filesystem::exists(program.file("ZPD111")));
    }
}

TEST_F(SystemOptionsTest, TheExitItemLeavesLikeTheExitKey) {
    // Up on the first item wraps round to the last one, which is the exit item.
    EXPECT_EQ(run(9, {keys::Up, keys::Enter}), mainMenu());
    EXPECT_EQ(block.number(slot::functionCode), 999);
}

TEST_F(SystemOptionsTest, EightOpensTheDriveSpecificationsAndEndsTheProgram) {
    // Four Enters pass the four path fields and the fifth answers "Enter to continue". Nothing was
    // typed, so the way out is the main menu and not a reset, yet the 128-byte record has been
    // written.
    EXPECT_EQ(run(8, {keys::Enter, keys::Enter, keys::Enter, keys::Enter, keys::Enter}), mainMenu());
    EXPECT_EQ(block.number(slot::functionCode), 999);
    EXPECT_EQ(bytesOf("ZPD000").size(), 128u);
}

// ---- The System Options screen

TEST_F(SystemOptionsTest, ANewInstallationGetsABlankSystemRecordBeforeTheScreen) {
    Bytes whenDrawn;
    // Reading the file at the first key proves the order: the blank record is on disk before the
    // menu waits, not written on the way out.
    watchScreenAt(0, [&] { whenDrawn = bytesOf("ZPD010"); });
    run(9, {kLeaveMenu});
    // A blank record is 255 spaces and a final zero byte. The other tests that start without this
    // file build their expected bytes from the same form.
    Bytes expected(256, ' ');
    expected[255] = 0;
    EXPECT_EQ(whenDrawn, expected);
    EXPECT_EQ(bytesOf("ZPD010"), expected);
    EXPECT_EQ(bytesOf("ZPD111"), Bytes{}) << "ZPD111 is written only by the printer code editor";
}

TEST_F(SystemOptionsTest, AnExistingStoreControlFileIsLeftAsItIs) {
    // The 256-byte system record is followed by 12 entries of 33 bytes, 652 bytes in all. The
    // whole file is compared, so a change in either part shows.
    const Bytes zpd010 = patterned(256 + 33 * 12, 3);
    putFile(file("ZPD010"), zpd010);
    run(9, {kLeaveMenu});
    EXPECT_EQ(bytesOf("ZPD010"), zpd010);
}

TEST_F(SystemOptionsTest, TheScreenShowsPrinterCodesSetupAndMenu) {
    Bytes codes(256, 0);
    // The first six bytes are the codes shown in row 4. A 0 and a 255 are among them to show both
    // ends of the range, and that a zero is printed as a number and not left blank.
    for (int i = 0; i < 6; ++i) codes[i] = static_cast<std::uint8_t>(std::vector<int>{27, 15, 0, 18, 255, 7}[i]);
    putFile(file("ZPD111"), codes);
    Bytes system(256, ' ');
    // Indexes count from 0: the date format is at 121, the inventory letter at 141 and the G/L
    // type at 142. The setup tests below use the same three places.
    system[121] = 'U';
    system[141] = 'P';
    system[142] = '2';
    putFile(file("ZPD010"), system);

    Screen shown;
    // The screen is copied while the menu waits, since leaving changes it. The copy is put back
    // into `screen` after the run because rowText, textAt and attrAt read from there.
    watchScreenAt(0, [&] { shown = screen; });
    run(9, {kLeaveMenu});
    screen = shown;

    EXPECT_EQ(rowText(1), std::string(32, ' ') + "System Options");
    EXPECT_EQ(attrAt(1, 1), kHighlight);
    EXPECT_EQ(rowText(24), std::string(18, ' ') + "Press [F1] to exit when update is complete");
    EXPECT_EQ(attrAt(24, 19), kHighlight);
    EXPECT_EQ(rowText(3), "Printer Setup" + std::string(10, ' ') +
                              "\xDA\xC4\xC4\xC4\xC4ON\xC4\xC4\xC4\xC4\xC4\xC4\xBF "
                              "\xDA\xC4\xC4\xC4\xC4OFF\xC4\xC4\xC4\xC4\xC4\xBF");
    // The two boxes cover columns 24 to 37 and 39 to 52. Each code takes five columns from column
    // 23 on, so the first three codes stand under the ON box and the last three under the OFF box.
    EXPECT_EQ(textAt(3, 24, 1), "\xDA");
    EXPECT_EQ(textAt(3, 37, 1), "\xBF");
    EXPECT_EQ(textAt(3, 39, 1), "\xDA");
    EXPECT_EQ(textAt(3, 52, 1), "\xBF");
    EXPECT_EQ(attrAt(3, 1), kHighlight);
    EXPECT_EQ(attrAt(3, 24), kNormal);
    EXPECT_EQ(rowText(4), "       Compressed       27   15    0   18  255    7");
    EXPECT_EQ(rowText(14), "System Setup");
    EXPECT_EQ(attrAt(14, 1), kHighlight);
    EXPECT_EQ(rowText(15), "Date format [U].S.A. [I]nternational.... U");
    EXPECT_EQ(rowText(16), "Inventory [O]rder or [P]rojection....... P");
    EXPECT_EQ(rowText(17), "G/L Interface Type [1]=VRAK/[2]=GP...... 2");
    // The menu, centred with its top at row 8.
    EXPECT_EQ(textAt(8, 31, 19), "    System setup   ");
    EXPECT_EQ(textAt(9, 31, 19), "    Printer setup  ");
    EXPECT_EQ(textAt(10, 31, 19), "     Modem setup   ");
    EXPECT_EQ(textAt(11, 31, 19), "  Exit to main menu");
    // An empty setup text becomes a single space when the screen is opened. Text that is already
    // there is left alone, as SetupTextThatIsNotEmptyIsKept shows.
    EXPECT_EQ(block.text(slot::setupText), " ");
}

// Row 25 tells the keys of what is waiting for one: the menu, the system
// setup letters, the printer codes, the modem setup; and it is clear again
// when the screen is left for the main menu.
TEST_F(SystemOptionsTest, TheKeyHintsFollowWhatWaitsForAKey) {
    const std::string menu = "Up/Down: move   Enter: choose   [F1]: back to the main menu";
    std::vector<std::string> hints;
    // One hint is noted for each key taken, so the expected list has an entry per key. The printer
    // item takes two keys and gives two menu hints, and the modem item takes three. The menu line
    // before the last F1 brings the total to ten.
    keyboard.beforeKey = [&](const Key&) { hints.push_back(rowText(25)); };
    EXPECT_EQ(run(9, {kSystemSetupItem, keys::F1, kPrinterSetupItem, keys::F1, kModemSetupItem, keys::F1, kLeaveMenu}),
              mainMenu());
    const std::vector<std::string> expected{
        menu,
        "Enter: next letter   Backspace: previous letter   [F1]: save",
        menu, menu,
        "Enter: next code   Backspace: previous code, at the first cancels   [F1]: save",
        menu, menu, menu,
        "Enter: next field   Backspace: previous field   [F1]: save",
        menu,
    };
    EXPECT_EQ(hints, expected);
    // After the run the row holds the wait sign again and no trace of a hint.
    EXPECT_EQ(rowText(25), "\xB3-WAIT-  \xB3");
}

TEST_F(SystemOptionsTest, SetupTextThatIsNotEmptyIsKept) {
    block.setText(slot::setupText, "KEEP");
    run(9, {kLeaveMenu});
    EXPECT_EQ(block.text(slot::setupText), "KEEP");
}

// ---- Printer code editor

struct PrinterCodeCase {
    const char* name;
    std::vector<Input> keys;  // in the editor, from byte 1
    std::vector<int> codes;   // bytes 1-6 afterwards
    // When false, the editor was left backwards from byte 1: the file must keep its old bytes and
    // the printer code slot must stay empty.
    bool saved;
};

class PrinterCodeEditorTest : public SystemOptionsTest {
protected:
    void SetUp() override { putFile(file("ZPD111"), original); }
    // Its first six bytes, the codes on the screen, are 12, 19, 26, 33, 40 and 47. The remaining
    // 250 bytes must come through an edit unchanged.
    const Bytes original = patterned(256, 11);
};

TEST_F(PrinterCodeEditorTest, EditsSavesOrDropsTheCodes) {
    const std::vector<int> old(original.begin(), original.begin() + 6);
    // The field holds three characters, so "255" and "7.6" are taken at once and the F1 after
    // "7.6" is pressed in byte 2. A lone "9" followed by F1 is still unfinished and is dropped,
    // which is why byte 3 keeps its old value there. Enter on byte 6 saves without F1.
    const PrinterCodeCase cases[] = {
        {"all six typed", {typed("27"), keys::Enter, typed("15"), keys::Enter, typed("0"), keys::Enter,
                           typed("18"), keys::Enter, typed("255"), typed("1"), keys::Enter},
         {27, 15, 0, 18, 255, 1}, true},
        {"Enter keeps a byte", {keys::Enter, typed("5"), keys::Enter, keys::Enter, keys::Enter, keys::Enter,
                                keys::Enter},
         {old[0], 5, old[2], old[3], old[4], old[5]}, true},
        {"back from byte 1 drops the changes", {typed("12"), keys::Enter, typed("34"), keys::Enter,
                                                keys::Backspace, keys::Backspace, keys::Backspace},
         old, false},
        {"back then on again keeps the earlier change", {typed("12"), keys::Enter, keys::Up, typed("13"),
                                                         keys::Enter, keys::Enter, keys::Enter, keys::Enter,
                                                         keys::Enter, keys::Enter},
         {13, old[1], old[2], old[3], old[4], old[5]}, true},
        {"exit at byte 3 keeps bytes 1 and 2", {typed("1"), keys::Enter, typed("2"), keys::Enter, typed("9"),
                                                keys::F1},
         {1, 2, old[2], old[3], old[4], old[5]}, true},
        {"a letter stores 0", {typed("A"), keys::Enter, keys::F1}, {0, old[1], old[2], old[3], old[4], old[5]},
         true},
        {"a fraction is rounded", {typed("7.6"), keys::F1}, {8, old[1], old[2], old[3], old[4], old[5]}, true},
    };
    for (const PrinterCodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own directory and an empty printer code slot; otherwise the
        // slot filled by a saved case would hide a wrong write in the one that cancels.
        SystemOptionsRun program;
        putFile(program.file("ZPD111"), original);
        std::vector<Input> inputs{kPrinterSetupItem};
        inputs.insert(inputs.end(), c.keys.begin(), c.keys.end());
        inputs.push_back(kLeaveMenu);
        program.run(9, inputs);

        Bytes expected = original;
        for (int i = 0; i < 6; ++i) expected[i] = static_cast<std::uint8_t>(c.codes[i]);
        EXPECT_EQ(program.bytesOf("ZPD111"), expected);
        if (c.saved) {
            // The slot gets twelve characters: the six edited codes and then bytes 41 to 46 of the
            // record, which the editor does not change. A save must fill both halves.
            std::string codes(expected.begin(), expected.begin() + 6);
            codes.append(expected.begin() + 40, expected.begin() + 46);
            EXPECT_EQ(program.block.text(slot::printerCodes), codes);
        } else {
            EXPECT_EQ(program.block.text(slot::printerCodes), "");
        }
        // The screen shows the codes as kept.
        std::string row4 = "       Compressed     ";
        // Each code is printed as a space, three digits and a space. After the 22 columns of the
        // label, six of them end at column 52, and the first number stands in columns 24 to 26.
        for (int code : c.codes) row4 += PrintTemplate(" ### ").number(code).str();
        EXPECT_EQ(program.textAt(4, 1, 52), row4.substr(0, 52));
    }
}

TEST_F(PrinterCodeEditorTest, AValueAboveAByteIsRefusedAndTheFieldReadAgain) {
    std::string boxMessage;
    // Down, Enter, then "300" fills the field; the sixth key is the Esc in the box.
    watchScreenAt(5, [&] { boxMessage = rowText(14); });
    run(9, {kPrinterSetupItem, typed("300"), keys::Esc, keys::F1, kLeaveMenu});
    EXPECT_NE(boxMessage.find("0 to 255"), std::string::npos) << boxMessage;
    EXPECT_FALSE(speaker.sounds.empty()) << "the error signal sounds";
    // The old byte is kept and the rest saved as it was.
    EXPECT_EQ(bytesOf("ZPD111"), original);
    // The field shows the old number again, not the refused 300.
    EXPECT_EQ(textAt(4, 24, 3), PrintTemplate("###").number(original[0]).str());
}

TEST_F(PrinterCodeEditorTest, ARefusedValueCanBeFollowedByAGoodOne) {
    // "999" fills the field and is refused at once, while "-1" is one character short and needs
    // its Enter. Each refusal needs an Esc to close the box before the same field reads again, and
    // then 42 is accepted.
    run(9, {kPrinterSetupItem, typed("999"), keys::Esc, typed("-1"), keys::Enter, keys::Esc, typed("42"),
            keys::Enter, keys::F1, kLeaveMenu});
    Bytes expected = original;
    expected[0] = 42;
    EXPECT_EQ(bytesOf("ZPD111"), expected);
}

TEST_F(SystemOptionsTest, ANewPrinterCodeFileStartsWithZeroCodes) {
    // The program finds no codes to read, so the ones not typed must count as zero. The save
    // writes a full 256-byte record and the twelve-character slot, with 27 as its first byte.
    run(9, {kPrinterSetupItem, typed("27"), keys::Enter, keys::F1, kLeaveMenu});
    Bytes expected(256, 0);
    expected[0] = 27;
    EXPECT_EQ(bytesOf("ZPD111"), expected);
    EXPECT_EQ(block.text(slot::printerCodes), std::string("\x1b") + std::string(11, '\0'));
}

// ---- System setup block

class SystemSetupTest : public SystemOptionsTest {
protected:
    // A store control file whose SystemRecord and store directory are full of
    // other programs' bytes.
    void withStoreControlFile(char dateFormat, char inventory, char glType) {
        // A patterned system record and ten 33-byte entries, 586 bytes. Only the three setup
        // letters are given real values, so a save that touches any other byte fails the
        // comparison.
        stored = patterned(256 + 33 * 10, 5);
        stored[121] = static_cast<std::uint8_t>(dateFormat);
        stored[141] = static_cast<std::uint8_t>(inventory);
        stored[142] = static_cast<std::uint8_t>(glType);
        putFile(file("ZPD010"), stored);
    }
    // The stored file with other setup letters. Call withStoreControlFile first: `stored` is empty
    // until then and has no elements at these indexes.
    Bytes expectedWith(char dateFormat, char inventory, char glType) const {
        Bytes expected = stored;
        expected[121] = static_cast<std::uint8_t>(dateFormat);
        expected[141] = static_cast<std::uint8_t>(inventory);
        expected[142] = static_cast<std::uint8_t>(glType);
        return expected;
    }
    Bytes stored;
};

TEST_F(SystemSetupTest, ANewInstallationNeedsADateFormatButNotTheOtherTwo) {
    block.setText(slot::optionLetters, "AB");
    std::vector<std::string> messages;
    // The box is on the screen while it waits for its Esc, so its message is read from row 14 just
    // before that key is handed out.
    keyboard.beforeKey = [&](const Key& key) {
        if (key == keys::Esc) messages.push_back(rowText(14));
    };
    // Enter on the blank date is refused, and so is "x"; "u" is taken at once and stored as a
    // capital. Enter leaves the inventory letter blank. The "7" is stored as typed and, being in
    // the last field, ends the setup with a save.
    run(9, {kSystemSetupItem, keys::Enter, keys::Esc, typed("x"), keys::Esc, typed("u"), keys::Enter,
            typed("7"), kLeaveMenu});
    ASSERT_EQ(messages.size(), 2u);
    for (const std::string& message : messages) EXPECT_NE(message.find("Must be 'I' or 'U'"), std::string::npos);
    Bytes expected(256, ' ');
    expected[255] = 0;
    expected[121] = 'U';
    expected[142] = '7';
    EXPECT_EQ(bytesOf("ZPD010"), expected);
    // "AB" is shorter than five letters, so it is filled with spaces to four before the date
    // format goes in as the fifth.
    EXPECT_EQ(block.text(slot::optionLetters), "AB  U");
    EXPECT_EQ(rowText(15), "Date format [U].S.A. [I]nternational.... U");
    EXPECT_EQ(rowText(16), "Inventory [O]rder or [P]rojection.......");
    EXPECT_EQ(rowText(17), "G/L Interface Type [1]=VRAK/[2]=GP...... 7");
}

TEST_F(SystemSetupTest, TheDateFormatBecomesTheFifthOptionLetter) {
    withStoreControlFile('U', 'O', '1');
    block.setText(slot::optionLetters, "ABCDEFG");
    run(9, {kSystemSetupItem, typed("I"), keys::F1, kLeaveMenu});
    // The fifth letter alone is replaced; the letters on both sides of it stay.
    EXPECT_EQ(block.text(slot::optionLetters), "ABCDIFG");
    EXPECT_EQ(bytesOf("ZPD010"), expectedWith('I', 'O', '1'));
}

TEST_F(SystemSetupTest, AWrongInventoryLetterIsRefused) {
    withStoreControlFile('U', 'O', '1');
    std::string message;
    keyboard.beforeKey = [&](const Key& key) {
        if (key == keys::Esc) message = rowText(14);
    };
    // Enter keeps the date, "X" is refused, and "P" is taken without an Enter. The last Enter
    // keeps the G/L type and ends the setup.
    run(9, {kSystemSetupItem, keys::Enter, typed("X"), keys::Esc, typed("P"), keys::Enter, kLeaveMenu});
    EXPECT_NE(message.find("Only 'O' or 'P' are valid choices"), std::string::npos) << message;
    EXPECT_EQ(bytesOf("ZPD010"), expectedWith('U', 'P', '1'));
}

TEST_F(SystemSetupTest, TheExitKeyInAnyFieldSavesWhatWasChangedSoFar) {
    struct Case {
        std::vector<Input> keys;
        char dateFormat, inventory, glType;
    };
    // The first three cases press F1 one field later each time. The last has no F1, because an
    // entry in the third field ends the setup by itself. The letters beside the keys are the
    // values expected in the file.
    const Case cases[] = {
        {{keys::F1}, 'U', 'O', '1'},
        {{typed("I"), keys::F1}, 'I', 'O', '1'},
        {{typed("I"), typed("P"), keys::F1}, 'I', 'P', '1'},
        {{typed("I"), typed("P"), typed("2")}, 'I', 'P', '2'},
    };
    for (const Case& c : cases) {
        SystemOptionsRun program;
        Bytes base = patterned(256 + 33 * 10, 5);
        base[121] = 'U';
        base[141] = 'O';
        base[142] = '1';
        putFile(program.file("ZPD010"), base);
        std::vector<Input> inputs{kSystemSetupItem};
        inputs.insert(inputs.end(), c.keys.begin(), c.keys.end());
        inputs.push_back(kLeaveMenu);
        // Another program writes the record once the setup has begun: the
        // save keeps what it wrote and puts in only the letters changed.
        program.watchScreenAt(1, [&] { program.clobber("ZPD010", 256); });
        program.run(9, inputs);
        Bytes expected = base;
        // Zeros are what the other program left in the system record. A letter that was not
        // changed must stay zero here: writing back the value read at the start would undo the
        // other program's work. The entries after byte 256 were not clobbered and stay patterned.
        std::fill_n(expected.begin(), 256, std::uint8_t{0});
        if (c.dateFormat != 'U') expected[121] = static_cast<std::uint8_t>(c.dateFormat);
        if (c.inventory != 'O') expected[141] = static_cast<std::uint8_t>(c.inventory);
        if (c.glType != '1') expected[142] = static_cast<std::uint8_t>(c.glType);
        EXPECT_EQ(program.bytesOf("ZPD010"), expected);
    }
}

TEST_F(SystemSetupTest, TheExitKeyWritesEvenABlankDateFormat) {
    // The new installation's record is written although no format was chosen.
    run(9, {kSystemSetupItem, keys::Backspace, keys::F1, kLeaveMenu});
    Bytes expected(256, ' ');
    expected[255] = 0;
    EXPECT_EQ(bytesOf("ZPD010"), expected);
}

// The file reset program, or another station, closes the period while the
// operator is in the setup: the save puts in the date format alone.
TEST_F(SystemSetupTest, AChangeAnotherProgramSavedMeanwhileStays) {
    withStoreControlFile('U', 'O', '1');
    // Key 0 is the Enter that chooses the setup, so key 1 is the first one inside it. By then the
    // setup has begun and the record changes behind it.
    watchScreenAt(1, [&] {
        Bytes now = bytesOf("ZPD010");
        now[103] = '0';
        now[104] = '7';
        putFile(file("ZPD010"), now);
    });
    run(9, {kSystemSetupItem, typed("I"), keys::F1, kLeaveMenu});
    Bytes expected = expectedWith('I', 'O', '1');
    expected[103] = '0';
    expected[104] = '7';
    EXPECT_EQ(bytesOf("ZPD010"), expected);
}

// A cut ZPD010 is read padded and written only by a save, which keeps the
// bytes it held.
TEST_F(SystemSetupTest, ACutStoreControlFileKeepsItsBytes) {
    Bytes cut = patterned(200, 3);
    cut[103] = '0';
    cut[104] = '5';
    // The date field needs a valid letter here, so that the Enter in the second run passes it and
    // the "P" reaches the inventory field.
    cut[121] = 'I';
    putFile(file("ZPD010"), cut);
    run(9, {kLeaveMenu});
    EXPECT_EQ(bytesOf("ZPD010"), cut) << "nothing is written before a save";

    run(9, {kSystemSetupItem, keys::Enter, typed("P"), keys::F1, kLeaveMenu});
    Bytes expected = cut;
    // The first save brings the record to its full 256 bytes: the 200 bytes it held, spaces up to
    // the last byte, and a zero there.
    expected.resize(256, ' ');
    expected[255] = 0;
    expected[141] = 'P';
    EXPECT_EQ(bytesOf("ZPD010"), expected);
}

// Left, Up and Backspace each step back one field. A letter already entered survives the step:
// Enter on the date, when it is reached again, keeps the "I".
TEST_F(SystemSetupTest, GoingBackStepsThroughTheFieldsAndStaysInTheFirst) {
    withStoreControlFile('U', 'O', '1');
    // Date: back (stays), "I"; inventory: back to date; date: Enter; inventory: "P"; G/L: back to
    // inventory; inventory: Enter; G/L: "2".
    run(9, {kSystemSetupItem, keys::Left, typed("I"), keys::Up, keys::Enter, typed("P"), keys::Backspace,
            keys::Enter, typed("2"), kLeaveMenu});
    EXPECT_EQ(bytesOf("ZPD010"), expectedWith('I', 'P', '2'));
}

// ---- Modem setup

class ModemSetupTest : public SystemOptionsTest {
protected:
    void SetUp() override {
        // The 20 bytes are the port (1), the speed (4), the password (8), the wait time (5) and
        // two reserved bytes. The reserved ones hold values no field could produce, so that a save
        // which blanks them is noticed.
        modem = Bytes{'1', '2', '4', '0', '0', 'S', 'E', 'C', 'R', 'E', 'T', '1', '2',
                      '2', '3', ':', '0', '0', 0xAB, 0xCD};
        putFile(file("ZPDCOMM.CMD"), modem);
        system = patterned(256 + 33 * 10, 9);
        // The answer to the wait mode question is not kept in the modem file but in the system
        // record, at index 132. The setup therefore reads and saves two files.
        system[132] = 'N';
        putFile(file("ZPD010"), system);
    }
    // Adds the keys that choose the modem setup and the F1 that leaves the menu afterwards. The
    // field keys must therefore end the setup themselves, with F1 or an answer in the last field.
    HandOver runModem(const std::vector<Input>& fieldKeys) {
        std::vector<Input> inputs{kModemSetupItem};
        inputs.insert(inputs.end(), fieldKeys.begin(), fieldKeys.end());
        inputs.push_back(kLeaveMenu);
        return run(9, inputs);
    }
    Bytes modem;
    Bytes system;
};

TEST_F(ModemSetupTest, TheScreenShowsTheSettingsWithThePasswordMasked) {
    Screen shown;
    // Keys 0 to 2 are the two Downs and the Enter of the menu; key 3 is the first one the modem
    // setup waits for.
    watchScreenAt(3, [&] { shown = screen; });
    runModem({keys::F1});
    screen = shown;
    EXPECT_EQ(rowText(1), std::string(32, ' ') + "System Options");
    EXPECT_EQ(rowText(9), "Modem Setup");
    EXPECT_EQ(attrAt(9, 1), kHighlight);
    EXPECT_EQ(rowText(10), "Modem Port....................... 1");
    EXPECT_EQ(rowText(11), "Modem Speed...................... 2400");
    EXPECT_EQ(rowText(12), "Communications Password.......... " + kPasswordMask);
    EXPECT_EQ(rowText(13), "Wait Time  military (hh:mm)...... 23:00");
    EXPECT_EQ(rowText(14), "Should Wait Mode be entered at end of day? (Y/N) N");
    EXPECT_EQ(attrAt(11, 1), kNormal);
}

TEST_F(ModemSetupTest, BlankEntriesKeepEveryField) {
    // A blank entry means "keep", whether it is a bare Enter, a few spaces, or the eight spaces
    // that fill the password field and need no Enter. Neither file may change.
    runModem({keys::Enter, typed("  "), keys::Enter, typed("        "), typed(" "), keys::Enter, keys::Enter});
    EXPECT_EQ(bytesOf("ZPDCOMM.CMD"), modem);
    EXPECT_EQ(bytesOf("ZPD010"), system);
}

TEST_F(ModemSetupTest, TypedValuesAreStoredPaddedAndTheReservedBytesKept) {
    runModem({typed("2"), typed("96"), keys::Enter, typed("pw"), keys::Enter, typed("6:30"), keys::Enter,
              typed("y")});
    Bytes expected = modem;
    // The 18 characters of the four fields, each filled with spaces to its width: port 1, speed 4,
    // password 8, wait time 5. Letters are stored as capitals. The copy stops before the two
    // reserved bytes, which stay as they were.
    const std::string fields = "296  PW      6:30 ";
    std::copy(fields.begin(), fields.end(), expected.begin());
    EXPECT_EQ(bytesOf("ZPDCOMM.CMD"), expected);
    Bytes expectedSystem = system;
    expectedSystem[132] = 'Y';
    EXPECT_EQ(bytesOf("ZPD010"), expectedSystem);
    // Back on the System Options screen, drawn again.
    EXPECT_EQ(rowText(3).substr(0, 13), "Printer Setup");
}

TEST_F(ModemSetupTest, ThePasswordIsNeverShownWhileTypedOrAfter) {
    std::vector<std::string> rowsWhileTyping;
    // Row 12 is noted before each key, so the list covers the old password on arrival, each stage
    // of the typing and the screens afterwards.
    keyboard.beforeKey = [&](const Key&) { rowsWhileTyping.push_back(rowText(12)); };
    runModem({keys::Enter, keys::Enter, typed("OPEN"), keys::Enter, keys::F1});
    for (const std::string& row : rowsWhileTyping) {
        EXPECT_EQ(row.find("OPEN"), std::string::npos) << row;
        EXPECT_EQ(row.find("SECRET"), std::string::npos);
    }
    // While typing: one character 254 per typed character, the rest fill.
    EXPECT_NE(std::find(rowsWhileTyping.begin(), rowsWhileTyping.end(),
                        "Communications Password.......... \xFE\xFE\xFE....."),
              rowsWhileTyping.end());
    // The stored password is the text typed, filled with spaces to eight characters; the masking
    // affects the screen only.
    EXPECT_EQ(textOf(bytesOf("ZPDCOMM.CMD"), 6, 8), "OPEN    ");
}

TEST_F(ModemSetupTest, GoingBackStepsToThePreviousFieldAndStaysOnThePort) {
    // Port: back (stays), "3"; speed: back to port; port: Enter; speed ... wait mode: back to wait time,
    // wait time "01:00"; wait mode "N".
    runModem({keys::Backspace, typed("3"), keys::Up, keys::Enter, keys::Enter, keys::Enter, keys::Enter,
              keys::Left, typed("01:00"), typed("n")});
    Bytes expected = modem;
    expected[0] = '3';
    const std::string waitTime = "01:00";
    // The wait time starts at index 13, after one byte for the port, four for the speed and eight
    // for the password.
    std::copy(waitTime.begin(), waitTime.end(), expected.begin() + 13);
    EXPECT_EQ(bytesOf("ZPDCOMM.CMD"), expected);
}

TEST_F(ModemSetupTest, TheExitKeyInTheSpeedFieldWritesBothRecords) {
    keyboard.beforeKey = [this](const Key& key) {
        // Keys still waiting tell the F1 that ends the setup from the one that leaves the menu.
        // Acting on the last one too would zero the files after the save and wipe the port just
        // written.
        if (key == keys::F1 && keyboard.remaining() > 0) {
            clobber("ZPDCOMM.CMD", 20);
            clobber("ZPD010", 256);
        }
    };
    // Another program writes both records meanwhile: the save keeps what it
    // wrote and puts in only the port, the one field changed.
    runModem({typed("4"), typed("12"), keys::F1});
    Bytes expected(20, 0);
    expected[0] = '4';
    EXPECT_EQ(bytesOf("ZPDCOMM.CMD"), expected) << "the speed typed before the exit key is not stored";
    Bytes expectedSystem = system;
    // The wait mode answer was not changed, so nothing of it is put into the record and the zeros
    // of the other program stand.
    std::fill_n(expectedSystem.begin(), 256, std::uint8_t{0});
    EXPECT_EQ(bytesOf("ZPD010"), expectedSystem);
}

TEST_F(ModemSetupTest, ModemSetupCanBeChosenAgain) {
    // "9600" fills the speed field, so the F1 after it is pressed in the password field. The
    // second visit starts from the saved port: Enter keeps the 5.
    run(9, {kModemSetupItem, typed("5"), keys::F1, kModemSetupItem, keys::Enter, typed("9600"), keys::F1,
            kLeaveMenu});
    Bytes expected = modem;
    const std::string fields = "59600";
    std::copy(fields.begin(), fields.end(), expected.begin());
    EXPECT_EQ(bytesOf("ZPDCOMM.CMD"), expected);
}

TEST_F(SystemOptionsTest, ANewModemSetupFileStartsBlank) {
    run(9, {kModemSetupItem, keys::Enter, typed("1200"), keys::F1, kLeaveMenu});
    // A new modem record is 18 spaces and two zero bytes. The port was passed with Enter and stays
    // blank, so the speed is the only text in it.
    Bytes expected(20, ' ');
    const std::string speed = "1200";
    std::copy(speed.begin(), speed.end(), expected.begin() + 1);
    expected[18] = expected[19] = 0;
    EXPECT_EQ(bytesOf("ZPDCOMM.CMD"), expected);
}

// The file that holds the password is its owner's only: made so when the
// setup creates it, and when it finds an older one open to others.
TEST_F(SystemOptionsTest, TheModemSetupFileIsReadableByItsOwnerOnly) {
    const std::filesystem::perms ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    // With the mask at 0 the system removes no permission bits, so the mode found afterwards is
    // the one the program asked for. The mask belongs to the whole process and is put back after
    // the run.
    const mode_t mask = ::umask(0);
    run(9, {kModemSetupItem, keys::Enter, typed("1200"), keys::F1, kLeaveMenu});
    ::umask(mask);
    EXPECT_EQ(std::filesystem::status(file("ZPDCOMM.CMD")).permissions() & std::filesystem::perms::all, ownerOnly);

    // Opens the existing file to everyone, so that the second run has to narrow it again and not
    // merely create it narrowly.
    std::filesystem::permissions(file("ZPDCOMM.CMD"), std::filesystem::perms::all);
    run(9, {kModemSetupItem, keys::Enter, typed("2400"), keys::F1, kLeaveMenu});
    EXPECT_EQ(std::filesystem::status(file("ZPDCOMM.CMD")).permissions() & std::filesystem::perms::all, ownerOnly);
    EXPECT_EQ(textOf(bytesOf("ZPDCOMM.CMD"), 2, 4), "2400");
}

// A link planted in place of the modem setup file is not written through.
TEST_F(ModemSetupTest, ALinkInPlaceOfTheModemSetupFileIsRefused) {
    testing::TemporaryDirectory elsewhere;
    putFile(elsewhere.path() / "target", modem);
    std::filesystem::remove(file("ZPDCOMM.CMD"));
    std::filesystem::create_symlink(elsewhere.path() / "target", file("ZPDCOMM.CMD"));
    int number = 0;
    try {
        // The error comes as soon as the item is chosen, before a field asks for a key, so no
        // further keys are queued. The checks below show that the link, its target and the system
        // record are untouched.
        run(9, {kModemSetupItem});
    } catch (const RuntimeError& error) {
        number = error.number;
    }
    EXPECT_EQ(number, errnum::pathFileAccess);
    EXPECT_TRUE(std::filesystem::is_symlink(file("ZPDCOMM.CMD")));
    EXPECT_EQ(testing::fileBytes(elsewhere.path() / "target"), modem);
    EXPECT_EQ(bytesOf("ZPD010"), system);
}

// ---- Disk drive specifications

// An installation with four stored paths. Drives C and B of this machine
// are mapped, and the directories of the stored data and program paths
// exist (spelt in lower case: names are matched without regard to case).
struct DriveSpecsRun : SystemOptionsRun {
    // Drives D and E, used by the accounting and spreadsheet paths, are left unmapped: those two
    // paths are stored without a directory having to exist. Creating drive-c/zp/data also creates
    // drive-c/zp, which the program path needs.
    DriveSpecsRun() {
        mapDrive('C', "drive-c");
        mapDrive('B', "drive-b");
        std::filesystem::create_directories(file("drive-c/zp/data"));
        stored = Bytes(128, 0);
        std::string paths;
        // Four paths of 20 characters fill the first 80 bytes, in the order of the fields on the
        // screen: data, accounting, programs, spreadsheet. Path n, counted from 0, thus starts at
        // index 20 * n.
        for (const char* path : {"C:\\ZP\\DATA\\", "D:\\ACCT\\", "C:\\ZP\\", "E:\\CALC\\"}) paths += fitText(path, 20);
        std::copy(paths.begin(), paths.end(), stored.begin());
        // The 48 bytes after the paths get values from 200 to 249, which no path holds, to show
        // that a save keeps them.
        for (int i = 80; i < 128; ++i) stored[i] = static_cast<std::uint8_t>(200 + i % 50);
        putFile(file("ZPD000"), stored);
    }
    static std::vector<Key> fourEnters() { return {keys::Enter, keys::Enter, keys::Enter, keys::Enter}; }
    // Makes the directory and points the drive letter at it through the ZP_DRIVE_ variable in the
    // program's environment.
    void mapDrive(char letter, const std::string& name) {
        std::filesystem::create_directories(file(name));
        environment[std::string("ZP_DRIVE_") + letter] = file(name).string();
    }
    Bytes stored;
};

class DriveSpecsTest : public ::testing::Test, public DriveSpecsRun {};

TEST_F(DriveSpecsTest, TheWindowShowsTheFourPaths) {
    Screen shown;
    watchScreenAt(0, [&] { shown = screen; });
    run(8, {fourEnters(), keys::Enter});
    screen = shown;
    EXPECT_EQ(textAt(6, 9, 1), "\xC9");
    EXPECT_EQ(textAt(13, 77, 1), "\xBC");
    EXPECT_EQ(textAt(7, 30, 29), "SET DISK DRIVE SPECIFICATIONS");
    EXPECT_EQ(textAt(8, 12, 62), "Drive Spec. for ZP data files           : " + fitText("C:\\ZP\\DATA\\", 20));
    EXPECT_EQ(textAt(9, 12, 62), "Drive Spec. for accounting data files   : " + fitText("D:\\ACCT\\", 20));
    EXPECT_EQ(textAt(10, 12, 62), "Drive Spec. for ZPS programs            : " + fitText("C:\\ZP\\", 20));
    EXPECT_EQ(textAt(11, 12, 62), "Drive Spec for spreadsheet files        : " + fitText("E:\\CALC\\", 20));
}

TEST_F(DriveSpecsTest, NothingTypedWritesTheRecordUnchangedAndReturnsToTheMainMenu) {
    // Text below the window, put there before it opens, must be on the screen again at the end.
    screen.printAt(20, 1, "under the window");
    EXPECT_EQ(run(8, {fourEnters(), keys::Enter}), mainMenu());
    EXPECT_EQ(bytesOf("ZPD000"), stored);
    EXPECT_EQ(rowText(20), "under the window") << "the window is closed";
}

TEST_F(DriveSpecsTest, AnInvalidStoreControlStartUpResetsTheSystemAnyway) {
    // The status alone forces the reset: no path is typed here, and without it the same keys lead
    // to the main menu.
    block.setText(slot::startupStatus, "INVALID ZPD050");
    EXPECT_EQ(run(8, {fourEnters(), keys::Enter}), freshStart());
    EXPECT_EQ(bytesOf("ZPD000"), stored);
}

TEST_F(DriveSpecsTest, TypedPathsEndWithABackslash) {
    struct Case {
        std::string typedPath;
        std::string stored;  // 20 characters
    };
    const Case cases[] = {
        {"A:", "A:\\                 "},
        {"D:\\ZP\\", "D:\\ZP\\              "},
        {"DATA", "DATA\\               "},
        {"C:\\ABCDEFGHIJKLMNOP", "C:\\ABCDEFGHIJKLMNOP\\"},    // 19 characters and the backslash
        {"C:\\ABCDEFGHIJKLMNOP\\", "C:\\ABCDEFGHIJKLMNOP\\"},  // 20 ending with one: as typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typedPath);
        SystemOptionsRun program;
        putFile(program.file("ZPD000"), stored);
        // The first Enter keeps the data path, so the text goes into the accounting path, which
        // needs no existing directory. That lets "DATA" and the long names be stored as they are.
        std::vector<Input> inputs{keys::Enter, typed(c.typedPath)};
        if (c.typedPath.size() < 20) inputs.push_back(keys::Enter);  // a full field is taken at once
        inputs.insert(inputs.end(), {keys::Enter, keys::Enter, keys::Enter});
        EXPECT_EQ(program.run(8, inputs), program.freshStart());
        Bytes expected = stored;
        // Index 20 is where the second path starts. A stored path takes its full 20 characters,
        // spaces included, so nothing of the old one stays behind.
        std::copy(c.stored.begin(), c.stored.end(), expected.begin() + 20);
        EXPECT_EQ(program.bytesOf("ZPD000"), expected);
    }
}

TEST_F(DriveSpecsTest, APathWithNoRoomForItsBackslashIsRefused) {
    std::string message;
    keyboard.beforeKey = [&](const Key& key) {
        if (key == keys::Esc) message = rowText(14);
    };
    // Twenty characters fill the field and are taken at once.
    EXPECT_EQ(run(8, {typed("C:\\ABCDEFGHIJKLMNOPQ"), keys::Esc, keys::Enter, keys::Enter, keys::Enter,
                      keys::Enter, keys::Enter}),
              mainMenu());
    EXPECT_NE(message.find("20 characters"), std::string::npos) << message;
    EXPECT_EQ(bytesOf("ZPD000"), stored);
}

TEST_F(DriveSpecsTest, RetypingTheSamePathStillResetsTheSystem) {
    // What counts is that a path was entered, not that it differs: the record comes out the same
    // byte for byte, and the system is reset all the same.
    EXPECT_EQ(run(8, {typed("C:\\ZP\\DATA\\"), keys::Enter, keys::Enter, keys::Enter, keys::Enter, keys::Enter}),
              freshStart());
    EXPECT_EQ(bytesOf("ZPD000"), stored);
    EXPECT_EQ(rowText(1), "*** RESETTING SYSTEM ***");
    EXPECT_EQ(attrAt(1, 1), attributeOf(7 + 16, 1));
    EXPECT_EQ(rowText(8), "") << "the screen is cleared";
}

TEST_F(DriveSpecsTest, GoingBackAtEnterToContinueReturnsToTheSpreadsheetField) {
    // Backspace at "Enter to continue" goes to the fourth field, whose path starts at index 60.
    // Drive F is not mapped, but a spreadsheet path is not checked for a directory.
    EXPECT_EQ(run(8, {fourEnters(), keys::Backspace, typed("F:"), keys::Enter, keys::Enter}), freshStart());
    Bytes expected = stored;
    const std::string path = "F:\\                 ";
    std::copy(path.begin(), path.end(), expected.begin() + 60);
    EXPECT_EQ(bytesOf("ZPD000"), expected);
}

TEST_F(DriveSpecsTest, GoingBackStepsThroughThePathFields) {
    // First field: back stays; second: back to the first, which takes a path.
    EXPECT_EQ(run(8, {keys::Up, keys::Enter, keys::Left, typed("B:"), keys::Enter, keys::Enter, keys::Enter,
                      keys::Enter, keys::Enter}),
              freshStart());
    Bytes expected = stored;
    const std::string path = "B:\\                 ";
    std::copy(path.begin(), path.end(), expected.begin());
    EXPECT_EQ(bytesOf("ZPD000"), expected);
}

// The suite starts again from the data and program paths: one that leads to
// no directory is refused in the error box, the same field is read again,
// and nothing is written while it stands.
TEST_F(DriveSpecsTest, DataAndProgramPathsThatLeadNowhereAreRefused) {
    struct Case {
        const char* name;
        int field;  // 0: data path, 2: program path
        std::string typedPath;
    };
    const Case cases[] = {
        {"a directory missing on a mapped drive", 0, "C:\\ZP\\NODATA"},
        {"a drive that is not mapped", 0, "Q:\\ZP"},
        {"a drive letter alone, not mapped", 2, "Q:"},
        {"a relative directory that is missing", 2, "NOWHERE"},
        {"a file, not a directory", 0, "C:\\ZP\\PLAIN"},
        {"a directory below a file", 2, "C:\\ZP\\PLAIN\\SUB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needs the mapped drives of DriveSpecsRun, so that a refusal comes from the path of the
        // case and not from a missing drive C.
        DriveSpecsRun program;
        putFile(program.file("drive-c/zp/plain"), Bytes(1, 'x'));
        std::string message;
        int refusals = 0;
        program.keyboard.beforeKey = [&](const Key& key) {
            if (key == keys::Esc) {
                message = program.rowText(14);
                ++refusals;
                EXPECT_EQ(program.bytesOf("ZPD000"), program.stored) << "written while the box was shown";
            }
        };
        // Enters pass the fields before the one under test: none for the data path, two for the
        // program path. The parentheses choose the constructor that takes a count and a value.
        std::vector<Input> inputs(static_cast<std::size_t>(c.field), Input(keys::Enter));
        inputs.insert(inputs.end(), {typed(c.typedPath), keys::Enter, keys::Esc});
        // The same field again: Enter keeps its value; then the rest.
        for (int rest = c.field; rest < 4; ++rest) inputs.push_back(keys::Enter);
        inputs.push_back(keys::Enter);  // "Enter to continue"
        EXPECT_EQ(program.run(8, inputs), program.mainMenu()) << "nothing changed, so no reset";
        EXPECT_EQ(refusals, 1);
        EXPECT_NE(message.find("Path not found"), std::string::npos) << message;
        EXPECT_EQ(program.bytesOf("ZPD000"), program.stored);
    }
}

TEST_F(DriveSpecsTest, ARefusedPathCanBeFollowedByOneThatLeadsToADirectory) {
    // The data path: missing, then found without regard to case; then the
    // program path through drive B's root.
    EXPECT_EQ(run(8, {typed("C:\\ZP\\DTA"), keys::Enter, keys::Esc, typed("c:\\zp\\Data"), keys::Enter,
                      keys::Enter, typed("B:"), keys::Enter, keys::Enter, keys::Enter}),
              freshStart());
    Bytes expected = stored;
    // Paths are stored in capitals with their backslash, however they were typed: "c:\zp\Data"
    // becomes "C:\ZP\DATA\" at index 0. The program path goes to index 40.
    const std::string paths[] = {fitText("C:\\ZP\\DATA\\", 20), fitText("B:\\", 20)};
    std::copy(paths[0].begin(), paths[0].end(), expected.begin());
    std::copy(paths[1].begin(), paths[1].end(), expected.begin() + 40);
    EXPECT_EQ(bytesOf("ZPD000"), expected);
}

TEST_F(DriveSpecsTest, TheKeyHintsSayWhatTheKeysDoAndGoWithTheWindow) {
    std::vector<std::string> hints;
    keyboard.beforeKey = [&](const Key&) { hints.push_back(rowText(25)); };
    EXPECT_EQ(run(8, {fourEnters(), keys::Enter}), mainMenu());
    ASSERT_EQ(hints.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(hints[i], "Enter: next path   Backspace: previous path") << i;
    EXPECT_EQ(hints[4], "Enter: save the paths   Backspace: back to the paths");
    EXPECT_EQ(rowText(25), "\xB3-WAIT-  \xB3") << "the hint is gone when the main menu is on its way";
}

TEST_F(DriveSpecsTest, TheExitKeyDoesNothingInThePathFieldsAndGoesOnAtEnterToContinue) {
    // The first two F1 keys fall in path fields and are ignored, since each field still waits for
    // its own Enter. The last one falls at "Enter to continue" and acts like Enter.
    EXPECT_EQ(run(8, {keys::F1, keys::Enter, keys::F1, keys::Enter, keys::Enter, keys::Enter, keys::F1}),
              mainMenu());
    EXPECT_EQ(bytesOf("ZPD000"), stored);
}

TEST_F(SystemOptionsTest, AMissingDriveSpecificationFileStartsWithEmptyPaths) {
    // A typed data path must lead to a directory, so drive C is mapped to the installation
    // directory itself; without it "C:" would be refused.
    environment["ZP_DRIVE_C"] = directory.path().string();
    EXPECT_EQ(run(8, {typed("C:"), keys::Enter, keys::Enter, keys::Enter, keys::Enter, keys::Enter}), freshStart());
    Bytes expected(128, 0);
    // The 80 bytes of the four paths become spaces where nothing was entered, while the 48 bytes
    // after them stay zero.
    const std::string paths = "C:\\" + std::string(77, ' ');
    std::copy(paths.begin(), paths.end(), expected.begin());
    EXPECT_EQ(bytesOf("ZPD000"), expected);
}

// ---- Failures

TEST_F(SystemOptionsTest, AFileThatCannotBeOpenedReachesTheErrorHandlerWithItsLocation) {
    // A directory of that name makes opening ZPD010 as a file fail. The error comes before the
    // first key is asked for, so the run is given none.
    std::filesystem::create_directory(file("ZPD010"));
    try {
        run(9);
        FAIL() << "no error";
    } catch (const RuntimeError& error) {
        // Opening ZPD010 is the step that failed.
        EXPECT_EQ(error.location != 0 ? error.location : ctx.location, 5110);
    }
}

}  // namespace
}  // namespace zp
