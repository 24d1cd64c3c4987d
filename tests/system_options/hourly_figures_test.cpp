// The hourly figures table of the system options program (function 7): the
// screen, the hour prompt and its wrap round the day, the editing that
// cycles through the hours, the figures it takes and refuses, and the save
// that rewrites the file keeping every byte it does not edit.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/encoding.h"
#include "library/errhand.h"
#include "library/store_check.h"
#include "library/text.h"
#include "system_options/system_options.h"
#include "tests/support/program_fixture.h"

namespace zp {
namespace {

using testing::fileBytes;
using testing::putFile;

constexpr int kRecord = 24;

// Four bytes of a single as the file holds it.
std::array<std::uint8_t, 4> single(float value) { return mbfSingleFromFloat(value); }

void putSingle(Bytes& file, int hour, int firstByte, float value) {
    const auto bytes = single(value);
    std::copy(bytes.begin(), bytes.end(), file.begin() + (hour - 1) * kRecord + firstByte - 1);
}

float singleAt(const Bytes& file, int hour, int firstByte) {
    const std::size_t at = static_cast<std::size_t>((hour - 1) * kRecord + firstByte - 1);
    return floatFromMbfSingle(std::span<const std::uint8_t, 4>(file.data() + at, 4));
}

// Bytes that tell their place, with a valid single of a small value in
// every figure, so that a figure or a reserved byte that moved shows.
Bytes patternedTable(int records) {
    Bytes file(static_cast<std::size_t>(records * kRecord));
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>((i * 13 + 7) % 251 + 1);
    for (int hour = 1; hour <= records; ++hour) {
        putSingle(file, hour, 1, 100.25f + hour);
        putSingle(file, hour, 5, static_cast<float>(hour * 3));
        putSingle(file, hour, 13, 20.5f + hour);
        putSingle(file, hour, 17, 1.5f * hour);
    }
    return file;
}

struct HourlyRun : testing::ProgramFixture {
    HourlyRun() {
        block.setText(slot::storeNumber, "001");
        block.setText(slot::storeTitle, "001 Main Street");
    }
    std::filesystem::path table() const { return directory.path() / "ZPDHOUR.001"; }

    // Function 7 with these keys: text is typed a character at a time.
    HandOver run(const std::vector<std::string>& inputs) {
        for (const std::string& input : inputs) testing::pressInput(keyboard, input);
        block.setNumber(slot::functionCode, 7);
        const HandOver handOver = systemOptions::run(ctx);
        EXPECT_EQ(keyboard.remaining(), 0u) << "keys left over";
        return handOver;
    }
    HandOver mainMenu() const { return HandOver{HandOver::Kind::handOver, directory.prefix() + "ZP0000"}; }
    testing::CurrentDirectory cwd{directory.path()};
};

class HourlyFiguresTest : public ::testing::Test, public HourlyRun {};

const std::string kV(1, '\xB3');

TEST_F(HourlyFiguresTest, TheTableShowsBothHalvesWithTheirBorders) {
    Bytes file(24 * kRecord, 0);
    putSingle(file, 1, 1, 12.346f);
    putSingle(file, 1, 5, 41);
    putSingle(file, 1, 13, 999.5f);
    putSingle(file, 1, 17, 0.25f);
    putSingle(file, 13, 1, 1234.5f);
    putSingle(file, 13, 13, 1234.5f);  // wider than the old labour templates
    putSingle(file, 13, 17, 2000.06f);
    putSingle(file, 24, 5, 9999);
    putFile(table(), file);
    Screen shown;
    keyboard.beforeKey = [&](const Key&) { shown = screen; };
    run({"F1"});
    screen = shown;

    EXPECT_EQ(rowText(1), trimRight(centreTitle("Update hourly figures table")));
    EXPECT_EQ(attrAt(1, 27), kHighlight);
    const std::string heading = "Hour Sales  Trans   Lab $  Lab Hours   ";
    EXPECT_EQ(screen.text(3, 1, 79), heading + " " + heading);
    const std::string top = "\xD5\xCD\xCD\xD1" + std::string(7, '\xCD') + "\xD1" + std::string(5, '\xCD') + "\xD1" +
                            std::string(8, '\xCD') + "\xD1" + std::string(11, '\xCD') + "\xB8";
    const std::string bottom = "\xD4\xCD\xCD\xCF" + std::string(7, '\xCD') + "\xCF" + std::string(5, '\xCD') + "\xCF" +
                               std::string(8, '\xCD') + "\xCF" + std::string(11, '\xCD') + "\xBE";
    EXPECT_EQ(screen.text(4, 1, 79), top + " " + top);
    EXPECT_EQ(screen.text(17, 1, 79), bottom + " " + bottom);
    // Hour 1 and hour 13 on row 5; values below 1000 as the old templates
    // showed them, wider ones as their fields take them.
    EXPECT_EQ(screen.text(5, 1, 79), kV + " 1" + kV + "  12.35" + kV + "   41" + kV + " 999.50 " + kV + "    0.3    " + kV +
                                         " " + kV + "13" + kV + "1234.50" + kV + "    0" + kV + "1234.50 " + kV +
                                         " 2000.1    " + kV);
    EXPECT_EQ(screen.text(16, 41, 39), kV + "24" + kV + "   0.00" + kV + " 9999" + kV + "   0.00 " + kV + "    0.0    " + kV);
    EXPECT_EQ(rowText(19), "[U]pdate tables   [F1]Exit  :");
}

// A stored value too wide for its template shows in the template's overflow
// form, "%" and the number, as exactly as the room between its bars allows,
// and never over a bar.
TEST_F(HourlyFiguresTest, AStoredValueTooWideShowsItsOverflowFormBetweenTheBars) {
    struct Case {
        int hour, firstByte;
        float value;
        std::string room;  // the room between the figure's bars
    };
    const Case cases[] = {
        {1, 1, 10000.0f, " %10000"},            // sales: "%10000.00" whole is too wide
        {2, 1, 12345.67f, " %12346"},
        {3, 1, 123456789.0f, "%1.2E+8"},
        {4, 1, -1000.0f, " %-1000"},
        {5, 5, 10000.0f, "%1E+4"},               // transactions: the blank before the field too
        {6, 5, 98765.0f, "%1E+5"},
        {7, 5, 1.701411e38f, "%%%%%"},           // no form of it fits
        {8, 13, 99999.0f, "%99999.0"},           // labour dollars: the blank after the field too
        {9, 17, 10000.0f, "%10000.0   "},        // labour hours: the blanks on both sides
        {10, 17, -1.0e30f, "%-1E+30    "},
        {13, 1, 1234.5f, "1234.50"},             // what fits stays as it was
        {14, 5, 9999.0f, " 9999"},
        {15, 17, 9999.9f, " 9999.9    "},
    };
    Bytes file(24 * kRecord, 0);
    for (const Case& c : cases) putSingle(file, c.hour, c.firstByte, c.value);
    putFile(table(), file);
    run({"F1"});
    for (const Case& c : cases) {
        const int row = c.hour <= 12 ? 4 + c.hour : c.hour - 8;
        const int column = (c.hour <= 12 ? 1 : 41) + (c.firstByte == 1 ? 4 : c.firstByte == 5 ? 12 : c.firstByte == 13 ? 18 : 27);
        EXPECT_EQ(screen.text(row, column - 1, static_cast<int>(c.room.size()) + 2), kV + c.room + kV) << c.value;
    }
    EXPECT_EQ(screen.text(16, 80, 1), " ");
    // Saved untouched.
    EXPECT_EQ(fileBytes(table()), file);
}

// Where the hour typed leads: the sales field of the wrapped hour.
TEST(HourlyFigures, TheHourWrapsRoundTheDay) {
    struct Case {
        std::vector<std::string> keys;
        int hour;  // whose sales become 5
    };
    const Case cases[] = {
        {{"U", "7", "Enter", "5", "Enter", "F1"}, 7},
        {{"U", "0", "Enter", "5", "Enter", "F1"}, 24},
        {{"U", "25", "5", "Enter", "F1"}, 1},
        {{"U", "99", "5", "Enter", "F1"}, 1},
        {{"U", "-3", "5", "Enter", "F1"}, 24},
        {{"U", "13", "5", "Enter", "F1"}, 13},
        {{"U", "2.", "5", "Enter", "F1"}, 2},
        // Below 1 before any rounding: hour 24, though .5 rounds to 1.
        {{"U", ".5", "5", "Enter", "F1"}, 24},
        {{"U", ".9", "5", "Enter", "F1"}, 24},
        {{"U", "1.", "5", "Enter", "F1"}, 1},
        {{"U", "1", "Enter", "Back", "5", "Enter", "F1"}, 24},       // back from hour 1's sales
        {{"U", "14", "Back", "5", "Enter", "F1"}, 13},               // back from hour 14's sales
        {{"U", "24", "Enter", "Enter", "Enter", "Enter", "5", "Enter", "F1"}, 1},  // on past hour 24
        {{"U", "3", "Enter", "Enter", "Back", "Back", "5", "Enter", "F1"}, 2},  // back within the hour, then to hour 2
    };
    for (const Case& c : cases) {
        HourlyRun program;
        std::string trace;
        for (const std::string& key : c.keys) trace += key + " ";
        SCOPED_TRACE(trace);
        program.run(c.keys);
        const Bytes file = fileBytes(program.table());
        ASSERT_EQ(file.size(), 24u * kRecord);
        for (int hour = 1; hour <= 24; ++hour)
            EXPECT_EQ(singleAt(file, hour, 1), hour == c.hour ? 5.0f : 0.0f) << "hour " << hour;
    }
}

TEST_F(HourlyFiguresTest, TypedFiguresAreStoredAndShownInTheirTemplates) {
    run({"U", "1", "Enter", "12.346", "Enter", "A", "Enter", "1234.5", "Enter", "9999.9", "Enter", "F1"});
    const Bytes file = fileBytes(table());
    EXPECT_EQ(singleAt(file, 1, 1), 12.346f);
    EXPECT_EQ(singleAt(file, 1, 5), 0.0f) << "a letter stores 0";
    EXPECT_EQ(singleAt(file, 1, 13), 1234.5f);
    EXPECT_EQ(singleAt(file, 1, 17), 9999.9f);
    EXPECT_EQ(screen.text(5, 5, 7), "  12.35");
    EXPECT_EQ(screen.text(5, 14, 4), "   0");
    EXPECT_EQ(screen.text(5, 19, 7), "1234.50");
    EXPECT_EQ(screen.text(5, 29, 6), "9999.9");
    EXPECT_EQ(screen.text(5, 1, 39), kV + " 1" + kV + "  12.35" + kV + "    0" + kV + "1234.50 " + kV + " 9999.9    " + kV);
}

// Every value a single holds is stored, however wide for its template, and
// shown in its overflow form; only what a single cannot hold is refused, and
// the field read again.
TEST_F(HourlyFiguresTest, OnlyAFigureASingleCannotHoldIsRefused) {
    struct Case {
        std::string typed;
        int byte;           // the field's first byte
        std::size_t skips;  // Enters before the field
        std::optional<float> stored;  // none: refused
        std::string shown;  // the room between the field's bars
    };
    const Case cases[] = {
        {"10000", 1, 0, 10000.0f, " %10000"},   {"-1000", 1, 0, -1000.0f, " %-1000"},
        {"1E38", 1, 0, 1e38f, " %1E+38"},      {"1E4", 5, 1, 10000.0f, "%1E+4"},
        {"99999", 13, 2, 99999.0f, "%99999.0"}, {"10000", 17, 3, 10000.0f, "%10000.0   "},
        {"-1000", 17, 3, -1000.0f, "%-1000.0   "}, {"1E-50", 1, 0, 0.0f, "   0.00"},
        {"2E38", 1, 0, std::nullopt, ""},     {"1E39", 1, 0, std::nullopt, ""},
        {"-2E38", 13, 2, std::nullopt, ""},   {"9E99", 5, 1, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        HourlyRun program;
        std::vector<std::string> keys{"U", "5", "Enter"};
        for (std::size_t i = 0; i < c.skips; ++i) keys.push_back("Enter");
        keys.insert(keys.end(), {c.typed, "Enter"});
        if (!c.stored) keys.insert(keys.end(), {"Esc", "7", "Enter"});
        keys.push_back("F1");
        std::string message;
        program.keyboard.beforeKey = [&](const Key& key) {
            if (key == keys::Esc) message = program.rowText(14);
        };
        EXPECT_EQ(program.run(keys), program.mainMenu());
        const float stored = singleAt(fileBytes(program.table()), 5, c.byte);
        if (!c.stored) {
            EXPECT_NE(message.find("A figure is at most 1.701412E+38"), std::string::npos) << message;
            EXPECT_EQ(stored, 7.0f) << "the same field again";
            continue;
        }
        EXPECT_EQ(stored, *c.stored);
        const int column = c.byte == 1 ? 5 : c.byte == 5 ? 13 : c.byte == 13 ? 19 : 28;
        EXPECT_EQ(program.screen.text(9, column - 1, static_cast<int>(c.shown.size()) + 2), kV + c.shown + kV);
    }
}

TEST_F(HourlyFiguresTest, TheSaveKeepsEveryByteItDidNotEdit) {
    Bytes original = patternedTable(26);
    original.erase(original.end() - 5, original.end());  // a cut record behind the table
    putFile(table(), original);
    run({"U", "3", "Enter", "1.5", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "42", "Enter", "F1"});
    Bytes expected = original;
    putSingle(expected, 3, 1, 1.5f);
    putSingle(expected, 4, 13, 42);
    EXPECT_EQ(fileBytes(table()), expected);
}

// Another station's save (or a load) between this station's reading of the
// table and its F1: only the figures typed here go in, over the file as it
// then stands, even where the other changed the same hour.
TEST_F(HourlyFiguresTest, TheSavePutsOnlyTheTypedFiguresIntoTheFileAsItThenStands) {
    const Bytes original = patternedTable(24);
    putFile(table(), original);
    Bytes meanwhile = original;
    putSingle(meanwhile, 2, 1, 77);   // sales of hour 2
    putSingle(meanwhile, 3, 13, 8);   // labour dollars of the hour typed here
    putSingle(meanwhile, 3, 1, 66);   // and the very figure typed here
    meanwhile[3 * kRecord - 1] = 0x5A;  // a byte this program never edits
    keyboard.beforeKey = [&](const Key& key) {
        if (key == keys::F1) putFile(table(), meanwhile);
    };
    run({"U", "3", "Enter", "1.5", "Enter", "F1"});
    Bytes expected = meanwhile;
    putSingle(expected, 3, 1, 1.5f);
    EXPECT_EQ(fileBytes(table()), expected);
}

TEST_F(HourlyFiguresTest, ANewTableHasAll24HoursAfterTheSave) {
    EXPECT_EQ(run({"U", "24", "3", "Enter", "F1"}), mainMenu());
    Bytes expected(24 * kRecord, 0);
    putSingle(expected, 24, 1, 3);
    EXPECT_EQ(fileBytes(table()), expected);
}

TEST(HourlyFigures, EveryWayOutSavesTheTable) {
    const std::vector<std::vector<std::string>> ways = {
        {"F1"},                                 // the command prompt
        {"U", "F1"},                            // the hour prompt
        {"U", "Enter", "F1"},                   // no hour: the command prompt again
        {"U", "Back", "F1"},                    // back from the hour prompt
        {"U", "6", "Enter", "Enter", "F1"},     // a figure field
    };
    for (const auto& way : ways) {
        HourlyRun program;
        putFile(program.table(), patternedTable(2));
        Bytes expected = patternedTable(2);
        expected.resize(24 * kRecord, 0);
        EXPECT_EQ(program.run(way), program.mainMenu());
        EXPECT_EQ(fileBytes(program.table()), expected) << way.size();
    }
}

TEST_F(HourlyFiguresTest, AnyOtherCommandIsAnInvalidSelection) {
    std::vector<std::string> boxes;
    keyboard.beforeKey = [&](const Key& key) {
        if (key == keys::Esc) boxes.push_back(rowText(13) + "|" + rowText(14));
    };
    run({"X", "Esc", "Enter", "Esc", "F1"});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("Data entry error [ X ]"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("Data entry error [  ]"), std::string::npos) << boxes[1];
    for (const std::string& box : boxes) EXPECT_NE(box.find(kInvalidSelection), std::string::npos);
}

TEST_F(HourlyFiguresTest, TheHourPromptShowsTheExitNote) {
    std::string note;
    keyboard.beforeKey = [&](const Key& key) {
        if (key == keys::F1) note = rowText(23);
    };
    run({"U", "8", "Enter", "F1"});
    EXPECT_EQ(note, trimRight(centreTitle("[ Press [F1] to exit when update is completed ]")));
    EXPECT_EQ(rowText(20).substr(0, 23), "Enter hour to change  :");
}

TEST_F(HourlyFiguresTest, WithoutAStoreNoFileIsMade) {
    block.setText(slot::storeNumber, "XXX");
    EXPECT_EQ(run({"Esc"}), mainMenu());
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
}

}  // namespace
}  // namespace zp
