/*
 * Checks the in-memory text screen and the scripted keyboard without a real terminal. Text goes in
 * through the print calls under a current colour and cursor, and is read back as cells, text or
 * raw bytes. Rows and columns count from 1, on a picture of 25 rows by 80 columns.
 */
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"

#include <gtest/gtest.h>

namespace zp {
namespace {

// The foreground's low four bits stay in place, the background's low three move up four, and a
// foreground of 16 or more sets bit 7. So 15 on 4 gives 4 * 16 + 15 = 0x4F.
TEST(AttributeRule, FollowsThePcTextModeBits) {
    struct Case { int fg, bg; std::uint8_t attr; };
    const Case cases[] = {
        {7, 0, 0x07}, {15, 4, 0x4F}, {7, 1, 0x17},
        {23, 1, 0x97},   // 16 + 7: blinking grey on blue
        {31, 7, 0xFF},   // bright white blinking on grey
        {0, 9, 0x10},    // background taken modulo 8
        {0, 0, 0x00},
    };
    for (const auto& c : cases) EXPECT_EQ(attributeOf(c.fg, c.bg), c.attr) << c.fg << "," << c.bg;
}

TEST(MemoryScreen, PrintUsesCurrentColoursAndMovesTheCursor) {
    Screen screen;
    screen.color(14, 1);
    screen.printAt(3, 78, "abc");
    EXPECT_EQ(screen.text(3, 78, 3), "abc");
    EXPECT_EQ(screen.cell(3, 78), (Cell{'a', 0x1E}));
    EXPECT_EQ(screen.cell(3, 80), (Cell{'c', 0x1E}));
    // The third character went to column 80; the cursor waits past it and the
    // next character opens row 4.
    screen.print("d");
    EXPECT_EQ(screen.cell(4, 1).ch, 'd');
    EXPECT_EQ(screen.cursorRow(), 4);
    EXPECT_EQ(screen.cursorCol(), 2);
}

TEST(MemoryScreen, PrintLinePastTheLastRowScrollsUp) {
    Screen screen;
    screen.printAt(1, 1, "top");
    screen.printAt(25, 1, "bottom");
    // Printing left the cursor after the text, so it goes back to column 1 and printLine
    // overwrites the same six cells. Its line end on row 25 then moves every row up one, and "top"
    // is lost.
    screen.locate(25, 1);
    screen.printLine("bottom");
    EXPECT_EQ(screen.text(24, 1, 6), "bottom");
    EXPECT_EQ(screen.text(1, 1, 3), "   ");
    EXPECT_EQ(screen.cursorRow(), 25);
}

TEST(MemoryScreen, MemoryIsCharacterThenAttributeRowByRow) {
    Screen screen;
    screen.setCell(2, 3, Cell{0xC9, 0x4F});
    auto bytes = screen.memory();
    // Two bytes a cell: (1 * 80 + 2) * 2 = 164 holds the character, 165 its attribute.
    std::size_t at = ((2 - 1) * 80 + (3 - 1)) * 2;
    EXPECT_EQ(bytes[at], 0xC9);
    EXPECT_EQ(bytes[at + 1], 0x4F);
}

TEST(MemoryScreen, ClearFillsWithBlanksInThePrintColours) {
    Screen screen;
    screen.color(7, 1);
    screen.printAt(10, 10, "x");
    screen.clear();
    EXPECT_EQ(screen.cell(10, 10), (Cell{' ', 0x17}));
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorCol(), 1);
}

TEST(ScriptedKeyboard, FailsLoudlyWhenTheScriptRunsOut) {
    ScriptedKeyboard keyboard;
    keyboard.type("ab").then(keys::F1);
    EXPECT_EQ(keyboard.waitKey(), "a");
    EXPECT_EQ(keyboard.waitKey(), "b");
    EXPECT_EQ(keyboard.waitKey(), keys::F1);
    EXPECT_THROW(keyboard.waitKey(), KeysExhausted);
}

TEST(ScriptedKeyboard, TimedWaitsAnswerNoKeyOnlyAFewTimes) {
    ScriptedKeyboard keyboard;
    // After two empty answers the third timed wait throws, so a loop that polls for keys cannot
    // spin forever.
    keyboard.idleAnswers = 2;
    EXPECT_EQ(keyboard.waitKey(std::chrono::milliseconds(10)), "");
    EXPECT_EQ(keyboard.waitKey(std::chrono::milliseconds(10)), "");
    EXPECT_THROW(keyboard.waitKey(std::chrono::milliseconds(10)), KeysExhausted);
}

}  // namespace
}  // namespace zp
