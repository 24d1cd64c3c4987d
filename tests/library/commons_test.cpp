/*
 * Checks the common block that the programs share, the screen snapshot kept beside it, and the
 * zpctl command that edits both from outside. The first tests work on a block in memory: the table
 * of named slots, the type each slot holds and how numbers are read. The file tests then write a
 * block, read it back, and alter bytes, file kinds or directory permissions to see that reading or
 * writing is refused with the right reason. The last part calls blockCommand within the test
 * process and reads the resulting files with the same library calls, so the byte layout, the
 * library and the command are held to one another.
 */
#include "library/commons.h"
#include "library/screen_snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "platform/core/errors.h"
#include "platform/terminal/keyboard.h"
#include "tests/support/program_fixture.h"
#include "tools/commands.h"

namespace zp {
namespace {

using testing::fileText;

namespace fs = std::filesystem;
using testing::TemporaryDirectory;


// Binary mode and a string_view keep NUL bytes and line ends as given. An existing file is
// replaced, and the stream is closed on return, so the file can be read at once.
void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// What reading the file throws; empty when it reads.
std::string refusalOf(const fs::path& path) {
    // Only a std::runtime_error counts as a refusal; an exception of another kind passes through
    // and fails the test.
    try {
        CommonBlock::readFile(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

TEST(CommonBlockSlots, TheTableNamesEachSlotOnceInBlockOrder) {
    const auto& slots = namedSlots();
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // insert reports false in second when the name was already there, which is how a duplicate
        // shows up.
        EXPECT_TRUE(names.insert(slots[i].name).second) << slots[i].name;
        if (i > 0) {
            // Strictly rising offsets also rule out two names for one slot.
            EXPECT_GT(slots[i].offset, slots[i - 1].offset) << slots[i].name;
        }
        // Pointers are compared, not contents: both lookups must return the table's own row.
        EXPECT_EQ(findNamedSlot(slots[i].name), &slots[i]);
        EXPECT_EQ(findNamedSlot(slots[i].offset), &slots[i]);
    }
    EXPECT_EQ(findNamedSlot("noSuchSlot"), nullptr);
    // 200 is a valid offset in the block, but its slot has no name.
    EXPECT_EQ(findNamedSlot(200), nullptr);

    struct Expected {
        std::string_view name;
        int offset;
        SlotType type;
    };
    // Rising order alone would still hold if the whole table were shifted by a slot; these fixed
    // offsets would not.
    const Expected samples[] = {
        {"programVersion", 4, SlotType::text},   {"screenState", 8, SlotType::number},
        {"exitKey", 12, SlotType::text},         {"functionCode", 24, SlotType::number},
        {"frameBg", 76, SlotType::number},       {"storeTitle", 84, SlotType::text},
        {"entryErrorFlag", 192, SlotType::number}, {"returnProgram", 196, SlotType::text},
        {"editFileName", 1796, SlotType::text},
    };
    for (const Expected& e : samples) {
        const NamedSlot* named = findNamedSlot(e.name);
        ASSERT_NE(named, nullptr) << e.name;
        EXPECT_EQ(named->offset, e.offset) << e.name;
        EXPECT_EQ(named->type, e.type) << e.name;
    }
}

TEST(CommonBlockSlots, ANewBlockHoldsEverySlotWithItsType) {
    CommonBlock block;
    // With four offsets to a slot, 557 slots take 557 * 4 = 2228, so the last slot stands at 2224
    // and 2228 is the first offset past the end.
    EXPECT_EQ(kCommonSlotCount, 557);
    for (int offset = 0; offset < kCommonBlockBytes; offset += 4) {
        const NamedSlot* named = findNamedSlot(offset);
        bool isNumber = std::holds_alternative<float>(block.slotValue(offset));
        // Unnamed slots start as text, with the one exception of offset 88, which starts as a
        // number.
        SlotType expected = named ? named->type : (offset == 88 ? SlotType::number : SlotType::text);
        EXPECT_EQ(isNumber, expected == SlotType::number) << offset;
        // Reading a slot as the other type gives that type's empty value and does not throw, so
        // both checks hold for each slot whatever it contains.
        EXPECT_EQ(block.text(offset), "") << offset;
        EXPECT_EQ(block.number(offset), 0.0f) << offset;
    }
    EXPECT_THROW(block.slotValue(2228), std::out_of_range);
    EXPECT_THROW(block.slotValue(-4), std::out_of_range);
    // 6 lies inside the block but is not a multiple of 4, so no slot starts there.
    EXPECT_THROW(block.setText(6, "x"), std::out_of_range);
}

TEST(CommonBlockSlots, NamedSlotsKeepTheirTypeAndUnnamedOnesTakeEither) {
    CommonBlock block;
    EXPECT_THROW(block.setText(slot::functionCode, "1"), std::invalid_argument);
    // storeNumber is a text slot in spite of its name, which lets a value such as "007" keep its
    // zeros.
    EXPECT_THROW(block.setNumber(slot::storeNumber, 1), std::invalid_argument);
    // The refused write left the value as it was.
    EXPECT_EQ(block.number(slot::functionCode), 0.0f);

    block.setNumber(200, 12.5f);
    EXPECT_EQ(block.number(200), 12.5f);
    EXPECT_EQ(block.text(200), "");  // the other type reads empty
    // Writing text into the unnamed slot changes its type as well, so the 12.5 stored before is
    // gone and the number reads 0.
    block.setText(200, "again text");
    EXPECT_EQ(block.text(200), "again text");
    EXPECT_EQ(block.number(200), 0.0f);
}

TEST(CommonBlockSlots, WholeNumbersOfSlotsAreCutTowardsZeroAndSafeForAnyValue) {
    // Converting a float outside the range of int is undefined in C++, so such values must be
    // sorted out before the cast; they give 0, not the nearest limit. 2147483520 is the largest
    // float below 2^31 and still fits, while 2147483648 is 2^31 itself and gives 0. Cutting
    // towards zero turns -1.5 into -1, not -2.
    const struct {
        float stored;
        int whole;
    } cases[] = {
        {7, 7},         {15.9f, 15},   {-1.5f, -1},   {0, 0},
        {1e20f, 0},     {-1e20f, 0},   {2147483520.0f, 2147483520}, {2147483648.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : cases) {
        CommonBlock block;
        block.setNumber(slot::normalFg, c.stored);
        EXPECT_EQ(block.wholeNumber(slot::normalFg), c.whole) << c.stored;
    }
    CommonBlock block;
    block.setText(200, "text");
    EXPECT_EQ(block.wholeNumber(200), 0) << "a text slot";

    // The colours a program paints with come through it.
    testing::ProgramFixture f;
    // Values no colour can have reach the painting code as 0, through the context instead of the
    // block directly.
    f.block.setNumber(slot::normalFg, 1e20f);
    f.block.setNumber(slot::highlightBg, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(f.ctx.normalFg(), 0);
    EXPECT_EQ(f.ctx.highlightBg(), 0);
}

// Gives each test a directory of its own for its block files, along with a block filled to strain
// the file format.
class CommonBlockFileTest : public ::testing::Test {
protected:
    // Only forms the path; nothing is created, so a test can also name a file that must be
    // missing.
    fs::path file(const std::string& name) const { return directory.path() / name; }

    // A block with something unusual in every kind of slot.
    static CommonBlock sampleBlock() {
        CommonBlock block = suiteDefaults("C:\\ZP\\DATA\\", ".\\");
        block.setNumber(slot::functionCode, 999);
        block.setText(slot::storeNumber, "007");
        block.setText(slot::editFileName, "zpdcomf.");
        // This text begins with a NUL and contains line ends, so a format that ended its texts at
        // such a byte would lose part of it.
        std::string everyByte;
        for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
        block.setText(200, everyByte);               // an unnamed slot, any bytes
        // -0.1 has no exact binary form, so a file that rounded the number would be noticed by the
        // exact comparison after reading.
        block.setNumber(20, -0.1f);                  // an unnamed slot holding a number
        block.setText(0, std::string(100000, 'L'));  // text of any length
        block.setText(2224, "last");
        block.setNumber(88, 3.0f);
        return block;
    }

    TemporaryDirectory directory;
};

TEST_F(CommonBlockFileTest, EverySlotSurvivesTheFile) {
    CommonBlock written = sampleBlock();
    written.writeFile(file("common"));
    CommonBlock read = CommonBlock::readFile(file("common"));
    EXPECT_EQ(read, written);
    // These look at single slots by themselves, so the test does not rest on the block's equality
    // operator alone.
    EXPECT_EQ(read.text(200).size(), 256u);
    EXPECT_EQ(read.number(20), -0.1f);
    EXPECT_EQ(read.text(2224), "last");

    // Written again unchanged, the file is the same byte for byte.
    read.writeFile(file("again"));
    EXPECT_EQ(fileText(file("again")), fileText(file("common")));
}

TEST_F(CommonBlockFileTest, TheFileStartsWithItsMarkVersionAndSlotCount) {
    CommonBlock().writeFile(file("common"));
    std::string bytes = fileText(file("common"));
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 8), "ZPCOMMON");
    // The length is given because the literal contains NUL bytes, at the first of which the string
    // would otherwise end.
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x01\x00\x00\x00", 4));
    // The low byte comes first: 0x2d + 2 * 256 = 45 + 512.
    EXPECT_EQ(bytes.substr(12, 4), std::string("\x2d\x02\x00\x00", 4));  // 557
    EXPECT_EQ(bytes.substr(16, 5), std::string("T\0\0\0\0", 5));          // slot 0: empty text
}

TEST_F(CommonBlockFileTest, DamagedOrForeignFilesAreRefusedWithTheReason) {
    sampleBlock().writeFile(file("good"));
    const std::string good = fileText(file("good"));
    std::string badVersion = good;
    // Byte 8 is the low byte of the version, just behind the eight bytes of the mark.
    badVersion[8] = 2;
    std::string badCount = good;
    // Lowers the count by one: 0x2c + 2 * 256 = 44 + 512 = 556, the number the refusal must quote.
    badCount[12] = 0x2c;
    std::string badTag = good;
    // The header is 16 bytes long, so this is the type mark of slot 0.
    badTag[16] = 'Q';
    // screenState (offset 8, the third slot) holding text instead of a number.
    CommonBlock plain;
    plain.writeFile(file("plain"));
    std::string plainBytes = fileText(file("plain"));
    // In an empty block the slots at 0 and 4 are empty texts of five bytes each, so the third slot
    // starts at 16 + 5 + 5 = 26. A number also takes five bytes, a mark and four of value, so the
    // rest of the file keeps its place and only the type is wrong.
    std::string wrongType = plainBytes.substr(0, 26) + std::string("T\0\0\0\0", 5) + plainBytes.substr(31);

    struct Case {
        std::string what;
        std::optional<std::string> bytes;  // nothing: the file is missing
        std::string reason;
    };
    // The three cuts fall in different places. Ten bytes keep the mark whole but break the
    // version. Byte 40 lies within the 100000 letters of slot 0, which start at 16 + 5 = 21. The
    // last nine bytes are exactly the last slot, a mark, four bytes of length and "last", so there
    // the file ends cleanly between two slots and is still refused.
    const Case cases[] = {
        {"missing", std::nullopt, "does not exist"},
        {"empty", "", "is not a common block"},
        {"foreign", "#!/bin/sh\necho hello\n", "is not a common block"},
        {"other version", badVersion, "version 2"},
        {"other slot count", badCount, "556 slots"},
        {"unknown type mark", badTag, "unknown type mark in slot 0"},
        {"named slot of the other type", wrongType, "slot 8 (screenState)"},
        {"trailing garbage", good + "xyz", "3 bytes after its end"},
        {"cut in the header", good.substr(0, 10), "truncated"},
        {"cut in a text", good.substr(0, 40), "truncated"},
        {"cut before the last slot", good.substr(0, good.size() - 9), "truncated"},
    };
    for (const Case& c : cases) {
        fs::path path = file("case");
        // One path serves all cases, so the file of the case before must go, or the missing one
        // would be found.
        fs::remove(path);
        if (c.bytes) writeBytes(path, *c.bytes);
        std::string refusal = refusalOf(path);
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.what << ": " << refusal;
        // The message must name the file as well as the reason.
        EXPECT_NE(refusal.find(path.string()), std::string::npos) << c.what << ": " << refusal;
    }

    // A directory in place of the file is refused as such.
    fs::create_directory(file("folder"));
    const std::string refusal = refusalOf(file("folder"));
    EXPECT_NE(refusal.find("common block file " + file("folder").string() + " is a directory"), std::string::npos)
        << refusal;

    // Cut anywhere, the file is refused, never misread.
    CommonBlock small = suiteDefaults("data\\", ".\\");
    small.setText(200, "unnamed");
    small.writeFile(file("small"));
    const std::string smallBytes = fileText(file("small"));
    // Starts with an empty file and stops short of the full length, where the file would be valid.
    // The step of 5 samples the lengths and does not try each one.
    for (std::size_t length = 0; length < smallBytes.size(); length += 5) {
        writeBytes(file("cut"), smallBytes.substr(0, length));
        EXPECT_FALSE(refusalOf(file("cut")).empty()) << length;
    }
}

// A FIFO, a device or a directory in the block's place is refused at once,
// never waited on or read forever; a link there is not written through.
TEST_F(CommonBlockFileTest, OnlyARegularFileIsABlock) {
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here; /dev/zero
    // would deliver bytes without end. A reader that did not look at the kind of file first would
    // hang the test.
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", file("device"));
    for (const char* name : {"fifo", "device"}) {
        const std::string refusal = refusalOf(file(name));
        EXPECT_NE(refusal.find("common block file " + file(name).string() + " is not a regular file"),
                  std::string::npos)
            << refusal;
        try {
            CommonBlock().writeFile(file(name));
            // Reached only when writeFile did not throw. The try block stands in for EXPECT_THROW
            // because the error's number is checked too.
            ADD_FAILURE() << name << " was written";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number, errnum::pathFileAccess) << name;
        }
    }
    // The refused writes must not have removed or replaced what stood there.
    EXPECT_TRUE(fs::is_fifo(file("fifo")));
    EXPECT_TRUE(fs::is_symlink(file("device")));

    CommonBlock().writeFile(file("target"));
    const std::string target = fileText(file("target"));
    fs::create_symlink(file("target"), file("ZPCOMMON"));
    // The link leads to a valid regular file, yet the write is refused. The sample block differs
    // from the empty one in the target, so writing through the link would show in the bytes
    // compared next.
    EXPECT_THROW(sampleBlock().writeFile(file("ZPCOMMON")), RuntimeError);
    EXPECT_EQ(fileText(file("target")), target);
    EXPECT_TRUE(fs::is_symlink(file("ZPCOMMON")));
}

// Another user who may write to the block's directory could put a block of
// their own in its place: such a directory is refused, /tmp as well.
TEST_F(CommonBlockFileTest, ABlockInADirectoryOthersMayWriteToIsRefused) {
    struct Case {
        fs::perms perms;
        bool refused;
    };
    const fs::perms own = fs::perms::owner_all;
    // Reading by others is accepted; write permission for the group or for others is not. The
    // sticky bit changes nothing in that: it limits who may delete a file, not who may create one.
    const Case cases[] = {
        {own, false},
        {own | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec, false},
        {own | fs::perms::group_write, true},
        {own | fs::perms::others_write, true},
        {fs::perms::all | fs::perms::sticky_bit, true},  // as /tmp
    };
    fs::create_directory(file("shared"));
    // This write comes before the loop sets any permissions, so it needs a umask that takes write
    // permission from group and others, such as 022.
    sampleBlock().writeFile(file("shared") / "ZPCOMMON");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.perms));
        // Replaces all permission bits, so nothing is left over from the case before.
        fs::permissions(file("shared"), c.perms);
        const std::string refusal = refusalOf(file("shared") / "ZPCOMMON");
        EXPECT_EQ(refusal.find("other users may write to") != std::string::npos, c.refused) << refusal;
        // Together with the line above: a refused directory gives exactly this reason, and an
        // accepted one lets the block be read without error.
        EXPECT_EQ(refusal.empty(), !c.refused) << refusal;
        // 0 stands for no error, so one comparison covers both outcomes. Writing must follow the
        // same rule as reading.
        int number = 0;
        try {
            sampleBlock().writeFile(file("shared") / "ZPCOMMON");
        } catch (const RuntimeError& error) {
            number = error.number;
        }
        EXPECT_EQ(number, c.refused ? errnum::permissionDenied : 0);
    }
    fs::permissions(file("shared"), own);
}

TEST_F(CommonBlockFileTest, TheSuiteDefaults) {
    CommonBlock block = suiteDefaults("data\\", ".\\");
    EXPECT_EQ(block.text(slot::dataPath), "data\\");
    EXPECT_EQ(block.text(slot::programPath), ".\\");
    EXPECT_EQ(block.text(slot::exitKey), keys::F1);
    EXPECT_EQ(block.text(slot::helpKey), keys::F2);
    EXPECT_EQ(block.number(slot::screenState), 0.0f);
    EXPECT_EQ(block.number(slot::functionCode), 0.0f);
    // Compares the finished attributes, not the colour numbers, since highlighted text has to look
    // different on the screen.
    EXPECT_NE(attributeOf(static_cast<int>(block.number(slot::normalFg)), static_cast<int>(block.number(slot::normalBg))),
              attributeOf(static_cast<int>(block.number(slot::highlightFg)),
                          static_cast<int>(block.number(slot::highlightBg))));
    EXPECT_EQ(block.text(slot::storeNumber), "XXX");
    const std::string access = block.text(slot::storeAccessList);
    // The list holds two digits for each number from 01 to 98: 98 * 2 = 196 characters, ending in
    // "9798".
    ASSERT_EQ(access.size(), 196u);
    EXPECT_EQ(access.substr(0, 6), "010203");
    EXPECT_EQ(access.substr(access.size() - 4), "9798");
    EXPECT_GE(block.text(slot::optionLetters).size(), 5u);
}

// ---------------------------------------------------------------------------

TEST_F(CommonBlockFileTest, TheScreenSnapshotKeepsCellsCursorAndColours) {
    Screen screen;
    screen.color(15, 1);
    screen.clear();
    screen.printAt(25, 1, "\xB3        \xB3");
    screen.color(7 + 24, 1);
    // Overwrites columns 2 to 7 between the bars at 1 and 10. Columns 8 and 9 stay blank, which
    // gives the two spaces in the text read back below.
    screen.printAt(25, 2, "-WAIT-");
    // The last column of the first row with extreme byte values, to show that a cell is kept as it
    // is and not treated as printable text.
    screen.setCell(1, 80, Cell{0xFF, 0x00});
    screen.locate(12, 40);
    screen.showCursor(false);
    // Set after the last print, so 23 is in no cell: the colours in force must be stored on their
    // own and not taken from the picture.
    screen.color(23, 1);

    fs::path path = screenSnapshotPath(file("common"));
    EXPECT_EQ(path, file("common.screen"));
    writeScreenSnapshot(path, screen);
    std::optional<Screen> read = readScreenSnapshot(path);
    ASSERT_TRUE(read);
    // The comparison runs over the length of the memory read back and covers characters and
    // attributes alike.
    EXPECT_TRUE(std::equal(read->memory().begin(), read->memory().end(), screen.memory().begin()));
    EXPECT_EQ(read->text(25, 1, 10), "\xB3-WAIT-  \xB3");
    EXPECT_EQ(read->cell(25, 2).attr, attributeOf(31, 1));
    EXPECT_EQ(read->cursorRow(), 12);
    EXPECT_EQ(read->cursorCol(), 40);
    EXPECT_FALSE(read->cursorVisible());
    EXPECT_EQ(read->foreground(), 23);
    EXPECT_EQ(read->background(), 1);
}

TEST_F(CommonBlockFileTest, AMissingSnapshotIsNothingAndADamagedOneIsRefused) {
    // A missing snapshot is an ordinary state and gives an empty optional, whereas the empty file
    // in the list below exists and makes the reader throw.
    EXPECT_FALSE(readScreenSnapshot(file("none.screen")));

    writeScreenSnapshot(file("good.screen"), Screen());
    const std::string good = fileText(file("good.screen"));
    // One byte too few, one too many, the common block's mark in place of the snapshot's own, and
    // nothing at all.
    for (const std::string& bad : {good.substr(0, good.size() - 1), good + "x", std::string("ZPCOMMON") + good.substr(8),
                                   std::string()}) {
        writeBytes(file("bad.screen"), bad);
        EXPECT_THROW(readScreenSnapshot(file("bad.screen")), std::runtime_error) << bad.size();
    }
}

}  // namespace
}  // namespace zp

// ---------------------------------------------------------------------------
// zpctl block

namespace zp::tools {
namespace {

// What one call of the command gave back: its return value as the status, and the texts it wrote
// to the two streams it was handed.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the command in this process, without starting zpctl. The arguments begin after the word
// "block", so the first one is the subcommand.
Outcome block(const Args& args) {
    std::ostringstream out, err;
    int status = blockCommand(args, out, err);
    return {status, out.str(), err.str()};
}

class BlockCommandTest : public ::testing::Test {
protected:
    std::string file() const { return (directory.path() / "common").string(); }
    testing::TemporaryDirectory directory;
};

TEST_F(BlockCommandTest, NewWritesTheSuiteDefaultsAndShowListsEveryNamedSlot) {
    ASSERT_EQ(block({"new", file()}).status, 0);
    EXPECT_EQ(CommonBlock::readFile(file()), suiteDefaults("data\\", ".\\"));

    Outcome shown = block({"show", file()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The spaces on both sides keep a name from being found inside a longer one.
    for (const NamedSlot& named : namedSlots())
        EXPECT_NE(shown.out.find(" " + std::string(named.name) + " "), std::string::npos) << named.name;
    // The F1 key is two characters, a NUL and a semicolon. show writes the NUL as \x00, and in the
    // line below it doubles the backslash, so that each value stays readable on one line.
    EXPECT_NE(shown.out.find("   12  exitKey          \"\\x00;\"\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("   32  dataPath         \"data\\\\\"\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("   48  normalFg         7\n"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("  200  "), std::string::npos) << "empty unnamed slots are left out";

    // An existing file is not replaced unless --force is given. The refusal has status 1, since
    // the words of the command were right.
    Outcome again = block({"new", file()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos);
    EXPECT_EQ(block({"new", file(), "--force", "--data-path", "C:\\ZP\\"}).status, 0);
    EXPECT_EQ(CommonBlock::readFile(file()).text(slot::dataPath), "C:\\ZP\\");
}

TEST_F(BlockCommandTest, SetChangesSlotsByNameOrOffsetWithEscapes) {
    ASSERT_EQ(block({"new", file()}).status, 0);
    Outcome set = block({"set", file(), "functionCode=2.5", "storeTitle=A\\x01B\\\\C", "@200=text:kept \\x22here\\x22",
                     "@20=number:-4", "dataPath=C:\\ZP\\DATA\\", "exitKey=\\x00;", "@88=12"});
    ASSERT_EQ(set.status, 0) << set.err;

    CommonBlock changed = CommonBlock::readFile(file());
    EXPECT_EQ(changed.number(slot::functionCode), 2.5f);
    // The literal is split because C++ would otherwise read the B as a further hex digit and make
    // the single byte 0x1B.
    EXPECT_EQ(changed.text(slot::storeTitle), "A\x01" "B\\C");
    EXPECT_EQ(changed.text(200), "kept \"here\"");
    EXPECT_EQ(changed.number(20), -4.0f);
    EXPECT_EQ(changed.text(slot::dataPath), "C:\\ZP\\DATA\\");
    EXPECT_EQ(changed.text(slot::exitKey), keys::F1);
    EXPECT_EQ(changed.number(88), 12.0f) << "an unnamed slot keeps the type it has";

    Outcome shown = block({"show", file()});
    EXPECT_NE(shown.out.find("  200  -                \"kept \\\"here\\\"\"\n"), std::string::npos) << shown.out;
    // A whole number is shown without a decimal point, and the dash stands where a named slot has
    // its name.
    EXPECT_NE(shown.out.find("   20  -                -4\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\"A\\x01B\\\\C\""), std::string::npos) << shown.out;

    // What show prints sets the same value again.
    ASSERT_EQ(block({"set", file(), "@200=text:kept \\\"here\\\""}).status, 0);
    EXPECT_EQ(CommonBlock::readFile(file()).text(200), "kept \"here\"");
}

TEST_F(BlockCommandTest, ABadAssignmentChangesNothing) {
    ASSERT_EQ(block({"new", file()}).status, 0);
    const std::string before = fileText(file());
    // Among these, 1e99 is too large for a float, @6 falls between two slots, @2228 is just past
    // the last one, and storeTitle refuses a number because it is a named text slot.
    const std::string bad[] = {"noSuchSlot=1", "functionCode=abc", "functionCode=", "functionCode=1e99",
                               "@6=x", "@2228=x", "@-4=x", "@x=1", "storeTitle=number:5", "=x", "novalue"};
    for (const std::string& assignment : bad) {
        // The valid assignment comes first on purpose: a command that wrote each change as it went
        // would already have altered the file before meeting the bad one. So all assignments must
        // be checked before anything is saved.
        Outcome run = block({"set", file(), "storeNumber=001", assignment});
        EXPECT_EQ(run.status, 2) << assignment;
        EXPECT_FALSE(run.err.empty()) << assignment;
        EXPECT_EQ(fileText(file()), before) << assignment;
    }
    // A file that cannot be read gives 1; an unknown or absent subcommand is wrong usage and gives
    // 2.
    EXPECT_EQ(block({"show", (directory.path() / "none").string()}).status, 1);
    EXPECT_EQ(block({"frobnicate", file()}).status, 2);
    EXPECT_EQ(block({}).status, 2);
}

TEST_F(BlockCommandTest, ScreenShowsTheHandedOverPicture) {
    ASSERT_EQ(block({"new", file()}).status, 0);
    // The block is there but no snapshot lies beside it, which is reported as a failure and not
    // shown as an empty screen.
    EXPECT_EQ(block({"screen", file()}).status, 1) << "no screen yet";
    Screen screen;
    screen.printAt(25, 1, "\xB3-WAIT-  \xB3");
    writeScreenSnapshot(screenSnapshotPath(file()), screen);
    Outcome shown = block({"screen", file()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The byte 0xB3 comes out as the Unicode line character U+2502. The newline right after the
    // second bar shows that the blanks filling the rest of the row are not printed.
    EXPECT_NE(shown.out.find("\n\u2502-WAIT-  \u2502\n"), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace zp::tools
