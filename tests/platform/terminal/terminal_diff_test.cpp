/*
 * Checks which cells count as changed between what a terminal shows and the next picture. Both
 * changes and update return runs of differing cells, but only update records them as shown, so a
 * second update of the same picture returns nothing.
 */
#include "platform/terminal/terminal_diff.h"

#include <gtest/gtest.h>

namespace zp {
namespace {

// A run is a row with its first and last column, both included. Runs never cross rows, so a full
// repaint is one run per row.
std::vector<CellRun> wholeScreen() {
    std::vector<CellRun> runs;
    for (int row = 1; row <= kScreenRows; ++row) runs.push_back({row, 1, kScreenCols});
    return runs;
}

// A terminal that shows `picture` already.
struct ShownFixture : ::testing::Test {
    ShownFixture() {
        picture.color(7, 0);
        picture.printAt(3, 10, "STORE CONTROL");
        // Taken over only once the picture is drawn, so a copy of it starts with no differences.
        shown = ShownScreen(picture);
    }
    Screen picture;
    ShownScreen shown;
};

TEST(ShownScreenTest, NothingKnownMeansEveryCellIsSent) {
    ShownScreen shown;
    Screen screen;
    EXPECT_EQ(shown.update(screen), wholeScreen());
    EXPECT_TRUE(shown.update(screen).empty());
}

TEST(ShownScreenTest, ForgetSendsEverythingAgain) {
    ShownScreen shown;
    Screen screen;
    shown.update(screen);
    shown.forget();
    EXPECT_EQ(shown.changes(screen), wholeScreen());
}

TEST_F(ShownFixture, TakenOverPictureSendsOnlyWhatDiffers) {
    Screen next = picture;
    next.printAt(3, 10, "STORE C0NTROL");
    // The text starts in column 10, so its eighth character, the zero, is in column 17.
    EXPECT_EQ(shown.update(next), (std::vector<CellRun>{{3, 17, 17}}));
    EXPECT_TRUE(shown.update(next).empty());
}

TEST_F(ShownFixture, RunsAreRowByRowLeftToRight) {
    Screen next = picture;
    // Printed out of order to show that the result is sorted by position. Unchanged columns 3 and
    // 4 split row 1 into two runs, and filling the bottom right cell must not scroll.
    next.printAt(25, 80, "x");
    next.printAt(1, 1, "ab");
    next.printAt(1, 5, "c");
    next.printAt(12, 79, "yz");
    EXPECT_EQ(shown.changes(next), (std::vector<CellRun>{{1, 1, 2}, {1, 5, 5}, {12, 79, 80}, {25, 80, 80}}));
}

TEST_F(ShownFixture, AnAttributeChangeAloneIsAChange) {
    Screen next = picture;
    for (int col = 10; col <= 22; ++col) {
        Cell c = next.cell(3, col);
        c.attr = attributeOf(15, 1);
        next.setCell(3, col, c);
    }
    EXPECT_EQ(shown.changes(next), (std::vector<CellRun>{{3, 10, 22}}));
}

TEST_F(ShownFixture, ChangedAndChangedBackIsNoChange) {
    Screen next = picture;
    next.printAt(3, 10, "X");
    next.printAt(3, 10, "S");
    // Cursor position and visibility are not cells, so they yield no runs.
    next.locate(20, 20);
    next.showCursor(false);
    EXPECT_TRUE(shown.changes(next).empty());
}

TEST_F(ShownFixture, ChangesDoesNotMarkCellsShown) {
    Screen next = picture;
    next.printAt(5, 1, "A");
    EXPECT_EQ(shown.changes(next).size(), 1u);
    EXPECT_EQ(shown.changes(next).size(), 1u);
    EXPECT_EQ(shown.update(next).size(), 1u);
    EXPECT_TRUE(shown.changes(next).empty());
    EXPECT_EQ(shown.cell(5, 1).ch, 'A');
}

}  // namespace
}  // namespace zp
