/*
 * Opens, fills, scrolls, highlights and closes text windows on a simulated 25 by 80 screen and
 * checks the resulting cells, often against a copy of the whole screen memory. The open windows
 * are a stack in ctx.windows: an open saves what it covers and draws a frame and a blank inside,
 * the drawing calls work on the top window, and a close puts the covered cells back. The typical
 * path is therefore snapshot, open, draw, close, compare. Coordinates are 1-based and inclusive,
 * while window lines count from 1 at the top of the inside.
 */
#include "library/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/program_fixture.h"

namespace zp {
namespace {

using Memory = std::vector<std::uint8_t>;

class WindowTest : public testing::ProgramTest {
protected:
    // A painted screen makes a restore visible: on a blank one, a close that merely cleared its
    // rectangle could pass as a restore.
    void SetUp() override { paintPattern(); }
    // The bytes are copied, so a snapshot keeps its contents while later calls draw on the screen.
    Memory snapshot() const { return Memory(screen.memory().begin(), screen.memory().end()); }
    // Both columns are included, hence the + 1: columns 10 to 70 are 61 characters.
    std::string insideText(int row, int left, int right) const { return textAt(row, left, right - left + 1); }
};

TEST_F(WindowTest, OpenFramesTheInsideAndCloseRestoresEveryByte) {
    const Memory before = snapshot();
    const auto generation = screen.generation();

    // The four numbers are the inside: rows 12 to 17, columns 10 to 70. The frame lies one cell
    // further out on each side, so it starts at 11, 9 and measures 6 + 2 = 8 rows by 61 + 2 = 63
    // columns.
    ASSERT_TRUE(windowOpen(ctx, 12, 10, 17, 70));

    EXPECT_NE(screen.generation(), generation);  // a display sees the change
    ASSERT_EQ(ctx.windows.depth, 1);
    const WindowLevel& level = ctx.windows.levels[0];
    EXPECT_EQ(level.frameTop, 11);
    EXPECT_EQ(level.frameLeft, 9);
    EXPECT_EQ(level.frameHeight, 8);
    EXPECT_EQ(level.frameWidth, 63);
    EXPECT_EQ(screen.cell(11, 9), (Cell{201, kHighlight}));
    EXPECT_EQ(screen.cell(11, 40), (Cell{205, kHighlight}));
    EXPECT_EQ(screen.cell(11, 71), (Cell{187, kHighlight}));
    EXPECT_EQ(screen.cell(14, 9), (Cell{186, kHighlight}));
    EXPECT_EQ(screen.cell(14, 71), (Cell{186, kHighlight}));
    EXPECT_EQ(screen.cell(18, 9), (Cell{200, kHighlight}));
    EXPECT_EQ(screen.cell(18, 70), (Cell{205, kHighlight}));
    EXPECT_EQ(screen.cell(18, 71), (Cell{188, kHighlight}));
    for (int row = 12; row <= 17; ++row) {
        EXPECT_EQ(insideText(row, 10, 70), std::string(61, ' ')) << row;
        EXPECT_EQ(attrAt(row, 10), kNormal);
        EXPECT_EQ(attrAt(row, 70), kNormal);
    }
    // Nothing outside the frame was touched.
    EXPECT_EQ(screen.cell(10, 9), (Cell{before[(9 * 80 + 8) * 2], before[(9 * 80 + 8) * 2 + 1]}));
    // A cell takes two bytes, character then attribute, in rows of 80. Row 14, column 72 is the
    // first cell right of the frame, at byte (13 * 80 + 71) * 2 = 2222 with its attribute at 2223.
    EXPECT_EQ(screen.cell(14, 72), (Cell{before[(13 * 80 + 71) * 2], before[(13 * 80 + 71) * 2 + 1]}));

    windowClose(ctx);
    EXPECT_EQ(ctx.windows.depth, 0);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, StackedWindowsCloseInReverseOrder) {
    const Memory before = snapshot();
    windowOpen(ctx, 5, 5, 15, 40);
    windowList(ctx, {"lower window"});
    // Closing the upper window must bring back this state, with the lower window's text and frame
    // under the overlap, and not the pattern from before both.
    const Memory withFirst = snapshot();
    windowOpen(ctx, 10, 30, 20, 60);  // overlaps the first one
    windowList(ctx, {"upper window"});

    windowClose(ctx);
    EXPECT_EQ(snapshot(), withFirst);
    windowClose(ctx);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, ATenthOpenIsIgnoredAndTheNextCloseClosesTheNinth) {
    std::vector<Memory> afterOpen{snapshot()};  // [n]: the screen with n windows open
    for (int n = 1; n <= 9; ++n) {
        // Window n covers rows 2 + n to 4 + n and columns 2n to 20 + 3n, so window 1 is 3 to 5 by
        // 2 to 23 and window 9 is 11 to 13 by 18 to 47. Neighbours overlap, so restoring in a
        // wrong order would leave wrong cells.
        ASSERT_TRUE(windowOpen(ctx, 2 + n, 2 * n, 4 + n, 20 + 3 * n));
        afterOpen.push_back(snapshot());
    }
    EXPECT_FALSE(windowOpen(ctx, 1, 1, 20, 70));
    EXPECT_EQ(ctx.windows.depth, 9);
    EXPECT_EQ(snapshot(), afterOpen[9]);  // the tenth shows nothing

    windowClose(ctx);  // the caller's close of its tenth
    EXPECT_EQ(ctx.windows.depth, 8);
    EXPECT_EQ(snapshot(), afterOpen[8]);
    for (int n = 7; n >= 0; --n) {
        windowClose(ctx);
        // The counter has to be signed to pass below 0 and end the loop, so it is converted only
        // for the index.
        EXPECT_EQ(snapshot(), afterOpen[static_cast<std::size_t>(n)]) << n;
    }
    windowClose(ctx);  // one close too many does nothing
    EXPECT_EQ(ctx.windows.depth, 0);
    EXPECT_EQ(snapshot(), afterOpen[0]);
}

TEST_F(WindowTest, ALevelReusedForWindowsOfOtherSizesRestoresEachByteForByte) {
    // Level 1 holds a small window, then a larger one (its save buffer grows),
    // then a small one again (the buffer keeps its size; only the rectangle
    // counts).
    const struct {
        int top, left, bottom, right;
    } rectangles[] = {{10, 10, 11, 20}, {3, 2, 22, 78}, {12, 30, 13, 35}};
    for (const auto& r : rectangles) {
        // The difference of the columns names the round in a failure: 10, 76, then 5.
        SCOPED_TRACE(r.right - r.left);
        const Memory before = snapshot();
        ASSERT_TRUE(windowOpen(ctx, r.top, r.left, r.bottom, r.right));
        windowList(ctx, {"inside"});
        windowClose(ctx);
        EXPECT_EQ(snapshot(), before);
        // The pattern is renewed and partly overprinted between rounds, so bytes left in the
        // level's buffer by the last window would not match what the next one covers.
        paintPattern();
        screen.printAt(r.top, r.left, "changed since");  // the next window covers other bytes
    }
}

TEST_F(WindowTest, WindowColoursStandardAndOneOff) {
    struct Case {
        const char* name;
        int windowFg, windowBg, frameFg, frameBg;
        std::uint8_t firstFill, firstFrame;
    };
    // The inside colours depend on the frame pair: with frameFg -1 and frameBg 0, colours 14 and 2
    // are passed over for kNormal, while frameBg 3 brings them into use. A negative frameFg gives
    // the frame attribute 0 either way.
    const Case cases[] = {
        {"standard colours when frameFg and frameBg are 0", 0, 0, 0, 0, kNormal, kHighlight},
        {"one-off colours for the first drawing", 14, 2, 12, 3, attributeOf(14, 2), attributeOf(12, 3)},
        {"negative frameFg: invisible frame, standard inside", 14, 2, -1, 0, kNormal, 0},
        {"negative frameFg with the one-off inside", 14, 2, -1, 3, attributeOf(14, 2), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own program, so neither colour slots nor open windows carry over from
        // the case before.
        testing::ProgramFixture program;
        program.block.setNumber(slot::windowFg, static_cast<float>(c.windowFg));
        program.block.setNumber(slot::windowBg, static_cast<float>(c.windowBg));
        program.block.setNumber(slot::frameFg, static_cast<float>(c.frameFg));
        program.block.setNumber(slot::frameBg, static_cast<float>(c.frameBg));

        windowOpen(program.ctx, 5, 5, 7, 20);
        // The inside is rows 5 to 7 and columns 5 to 20, which puts two opposite frame corners at
        // 4, 4 and 8, 21.
        EXPECT_EQ(program.attrAt(4, 4), c.firstFrame);
        EXPECT_EQ(program.attrAt(8, 21), c.firstFrame);
        EXPECT_EQ(program.attrAt(6, 12), c.firstFill);

        // Later drawing uses the standard colours whatever the first one did.
        windowClear(program.ctx);
        EXPECT_EQ(program.attrAt(6, 12), kNormal);
        windowHighlight(program.ctx, 2);
        EXPECT_EQ(program.attrAt(6, 12), kHighlight);
        EXPECT_EQ(program.attrAt(4, 4), c.firstFrame);  // the frame stays as drawn
    }
}

TEST_F(WindowTest, OnlyTheSystemOptionsOpenSetsThePrintColours) {
    screen.color(3, 0);
    windowOpen(ctx, 5, 5, 7, 20);
    EXPECT_EQ(screen.printAttribute(), attributeOf(3, 0));
    windowClose(ctx);

    // With this flag set, the same open that left the print colours at 3 on 0 above now resets
    // them to kNormal.
    ctx.windows.openSetsNormalColors = true;
    windowOpen(ctx, 5, 5, 7, 20);
    EXPECT_EQ(screen.printAttribute(), kNormal);
}

TEST_F(WindowTest, ListCutsLongItemsAndBlanksTheRest) {
    windowOpen(ctx, 5, 5, 8, 14);  // four lines of ten cells
    // The bar is set before the list is written, so row 6 would lose its kHighlight if windowList
    // wrote attributes too.
    windowHighlight(ctx, 2);
    windowList(ctx, {"first", "", "a line longer than the window"});
    EXPECT_EQ(insideText(5, 5, 14), "first     ");
    EXPECT_EQ(insideText(6, 5, 14), std::string(10, ' '));
    EXPECT_EQ(insideText(7, 5, 14), "a line lon");
    EXPECT_EQ(insideText(8, 5, 14), std::string(10, ' '));
    EXPECT_EQ(screen.cell(7, 15).ch, 186);  // the frame is not overwritten
    EXPECT_EQ(attrAt(6, 5), kHighlight);    // only characters were written
    EXPECT_EQ(attrAt(5, 5), kNormal);
}

TEST_F(WindowTest, ScrollingMovesTheTextAndKeepsTheAttributes) {
    windowOpen(ctx, 5, 5, 7, 14);
    windowList(ctx, {"first", "second", "third"});
    windowHighlight(ctx, 1);

    windowScrollUp(ctx, "new");
    EXPECT_EQ(insideText(5, 5, 14), "second    ");
    EXPECT_EQ(insideText(6, 5, 14), "third     ");
    EXPECT_EQ(insideText(7, 5, 14), "new       ");
    EXPECT_EQ(attrAt(5, 5), kHighlight);  // the bar stays on its line
    EXPECT_EQ(attrAt(6, 5), kNormal);

    windowList(ctx, {"first", "second", "third"});
    windowScrollDown(ctx, "a new first line too long");
    EXPECT_EQ(insideText(5, 5, 14), "a new firs");
    EXPECT_EQ(insideText(6, 5, 14), "first     ");
    EXPECT_EQ(insideText(7, 5, 14), "second    ");
}

TEST_F(WindowTest, ScrollingAOneLineWindowRewritesItsLine) {
    windowOpen(ctx, 5, 5, 5, 14);
    windowList(ctx, {"only"});
    const Memory before = snapshot();
    windowScrollUp(ctx, "up");
    EXPECT_EQ(insideText(5, 5, 14), "up        ");
    windowScrollDown(ctx, "down");
    EXPECT_EQ(insideText(5, 5, 14), "down      ");
    // Nothing but the line's characters changed.
    Memory after = snapshot();
    // The old characters are put back into the copy at every even offset of the line, so the
    // comparison that follows fails only on attributes or on cells elsewhere.
    for (int col = 5; col <= 14; ++col) after[((5 - 1) * 80 + (col - 1)) * 2] = before[((5 - 1) * 80 + (col - 1)) * 2];
    EXPECT_EQ(after, before);
}

TEST_F(WindowTest, HighlightThenNormalLeavesTheWindowAsItWas) {
    windowOpen(ctx, 5, 5, 7, 14);
    windowList(ctx, {"first", "second", "third"});
    const Memory before = snapshot();
    windowHighlight(ctx, 2);
    for (int col = 5; col <= 14; ++col) EXPECT_EQ(screen.cell(6, col).attr, kHighlight) << col;
    EXPECT_EQ(insideText(6, 5, 14), "second    ");
    // Column 4 has had kHighlight since the open drew the frame, so this shows that the bar starts
    // at column 5.
    EXPECT_EQ(attrAt(6, 4), kHighlight);  // the frame, not the bar
    EXPECT_EQ(attrAt(5, 5), kNormal);
    windowNormal(ctx, 2);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, OperationsWithoutAWindowDoNothing) {
    const Memory before = snapshot();
    windowClear(ctx);
    windowList(ctx, {"x"});
    windowClose(ctx);
    windowScrollUp(ctx, "x");
    windowScrollDown(ctx, "x");
    windowHighlight(ctx, 1);
    windowNormal(ctx, 1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(ctx.windows.depth, 0);
    EXPECT_EQ(topWindow(ctx), nullptr);
}

TEST_F(WindowTest, AWindowReachingPastTheScreenTouchesOnlyTheScreen) {
    const Memory before = snapshot();
    // The frame would be at rows 0 and 26 and columns 0 and 81. Drawing, saving and restoring must
    // all leave those cells out, while the inside still fills the whole screen.
    windowOpen(ctx, 1, 1, 25, 80);  // the frame lies off the screen on every side
    EXPECT_EQ(insideText(1, 1, 80), std::string(80, ' '));
    EXPECT_EQ(insideText(25, 1, 80), std::string(80, ' '));
    windowScrollUp(ctx, "bottom");
    windowScrollDown(ctx, "top");
    windowHighlight(ctx, 25);
    windowClose(ctx);
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace zp
