/*
 * Pins down where a menu is placed, which keys move its bar, and what it leaves on the screen.
 * Placement is computed by itself from a style and the items, while the key and drawing tests run
 * whole menus against a scripted keyboard and an in-memory screen. Keys are queued before the
 * call, because the menu returns only once its script reaches Enter or the exit key. A hook that
 * runs before a key is taken looks at the menu while it is still open.
 */
#include "library/select.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/program_fixture.h"

namespace zp {
namespace {

using testing::ProgramFixture;
using testing::ProgramTest;

// The last item is the widest at 17 characters and the first has only 14, so measuring the first
// item instead of the widest would shift the right-hand and centred styles.
const std::vector<std::string> kThreeItems = {"Reset ring-out", "Reset projection", "Exit to main menu"};  // w 17

TEST(MenuPlacement, EveryStyleHasItsCorner) {
    struct Case {
        int style;
        std::vector<std::string> items;
        MenuPlacement expected;
    };
    const std::vector<std::string> fourOf21(4, std::string(21, 'x'));
    // The inside is one column wider than the widest item. For 17 characters that is 18 columns,
    // so a right-hand menu starts at 61 to end at 78, and three items ending at row 23 start at
    // 21. Centring takes 40 - 17/2 = 31.5, which becomes 32.
    const std::vector<Case> cases = {
        {1, kThreeItems, {2, 2}},
        {2, kThreeItems, {2, 61}},   // inside ends at column 78
        {3, kThreeItems, {21, 2}},   // inside ends at row 23
        {4, kThreeItems, {21, 61}},
        {5, kThreeItems, {8, 32}},   // 40 - 8.5 rounds away from zero
        {5, fourOf21, {8, 30}},      // 40 - 10.5: inside columns 30-51
        {5, {std::string(20, 'x')}, {8, 30}},
        {0, kThreeItems, {2, 2}},    // styles outside 1-5 count as 1
        {6, kThreeItems, {2, 2}},
        {-2, kThreeItems, {2, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuPlacement(c.style, c.items), c.expected) << "style " << c.style << ", w "
                                                                << c.items.front().size();
    }
    EXPECT_EQ(normalizedMenuStyle(0), 1);
    EXPECT_EQ(normalizedMenuStyle(5), 5);
    EXPECT_EQ(normalizedMenuStyle(99), 1);
}

TEST(MenuKeys, TheBarWrapsAndTheExitKeyTakesTheLastItem) {
    struct Case {
        const char* name;
        std::vector<std::string> items;
        std::vector<Key> keys;
        int choice;
    };
    // Choices count from 1. The keys 2, 2, 8 move the bar from item 1 to 2, to 3 and back to 2,
    // which Enter then takes.
    const std::vector<Case> cases = {
        {"Enter takes the first item", kThreeItems, {keys::Enter}, 1},
        {"Up on the first item wraps to the last", kThreeItems, {keys::Up, keys::Enter}, 3},
        {"Down on the last item wraps to the first", kThreeItems, {keys::Down, keys::Down, keys::Down, keys::Enter}, 1},
        {"keypad 2 moves down", kThreeItems, {"2", keys::Enter}, 2},
        {"keypad 8 moves up", kThreeItems, {"2", "2", "8", keys::Enter}, 2},
        {"the exit key takes the last item at once", kThreeItems, {keys::F1}, 3},
        {"the exit key wins wherever the bar is", kThreeItems, {keys::Down, keys::F1}, 3},
        {"other keys are ignored", kThreeItems, {keys::Esc, "x", keys::Tab, "5", keys::F2, keys::Down, keys::Enter}, 2},
        {"a menu of one item", {"Exit"}, {keys::Up, keys::Down, "8", keys::Enter}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture program;
        for (const auto& key : c.keys) program.keyboard.then(key);
        EXPECT_EQ(select(program.ctx, c.items, 1), c.choice);
        EXPECT_EQ(program.keyboard.remaining(), 0u);
    }
}

TEST_F(ProgramTest, CentredMenuShowsItsItemsInABrightFrameWithTheBar) {
    const std::vector<std::string> items = {std::string(21, 'A'), "B", "C", "D"};
    // Filled once per key, before the key acts. Down, Down, Up, Enter therefore record rows 8, 9,
    // 10, 9, and the last entry is the row of item 2, the one chosen.
    std::vector<int> barRows;
    keyboard.beforeKey = [&](const Key&) {
        EXPECT_EQ(screen.cell(7, 29), (Cell{201, kBright}));
        EXPECT_EQ(screen.cell(7, 52), (Cell{187, kBright}));
        EXPECT_EQ(screen.cell(12, 29), (Cell{200, kBright}));
        EXPECT_EQ(screen.cell(12, 52), (Cell{188, kBright}));
        EXPECT_EQ(screen.cell(9, 29).ch, 186);
        EXPECT_EQ(textAt(8, 30, 22), std::string(21, 'A') + " ");
        EXPECT_EQ(textAt(11, 30, 22), "D" + std::string(21, ' '));
        for (int row = 8; row <= 11; ++row) {
            if (attrAt(row, 30) == kHighlight) {
                barRows.push_back(row);
                EXPECT_EQ(attrAt(row, 51), kHighlight);
            } else {
                EXPECT_EQ(attrAt(row, 30), kNormal) << row;
            }
        }
    };
    keyboard.then(keys::Down).then(keys::Down).then(keys::Up).then(keys::Enter);
    EXPECT_EQ(select(ctx, items, 5), 2);
    EXPECT_EQ(barRows, (std::vector<int>{8, 9, 10, 9}));
}

TEST_F(ProgramTest, TheScreenUnderTheMenuIsUnchangedAfterwards) {
    paintPattern();
    // A colour other than the normal one is set first, so the check of the print attribute shows
    // that the menu leaves the normal colours behind, not the caller's.
    screen.color(3, 0);
    const std::vector<std::uint8_t> before(screen.memory().begin(), screen.memory().end());
    for (int style = 1; style <= 5; ++style) {
        keyboard.then(keys::Down).then(keys::Enter);
        EXPECT_EQ(select(ctx, kThreeItems, style), 2);
        EXPECT_EQ(std::vector<std::uint8_t>(screen.memory().begin(), screen.memory().end()), before) << style;
        EXPECT_EQ(ctx.windows.depth, 0);
        EXPECT_EQ(screen.printAttribute(), kNormal);
    }
}

TEST_F(ProgramTest, SelectAtUsesTheFixedPlace) {
    keyboard.beforeKey = [&](const Key&) {
        EXPECT_EQ(screen.cell(7, 28).ch, 201);
        EXPECT_EQ(textAt(8, 29, 17), "Reset ring-out   ");
        EXPECT_EQ(screen.cell(8, 47).ch, 186);  // inside 29-46: one wider than the items
    };
    keyboard.then(keys::F1);
    // The place names the first inside cell, so the frame's corner lies one row up and one column
    // left, at 7, 28.
    EXPECT_EQ(selectAt(ctx, kThreeItems, {8, 29}), 3);
}

TEST_F(ProgramTest, AMenuWithoutItemsIsRefused) {
    EXPECT_THROW(select(ctx, {}, 1), std::invalid_argument);
    // The refusal has to come before a window is opened, or the depth would stay raised.
    EXPECT_EQ(ctx.windows.depth, 0);
}

}  // namespace
}  // namespace zp
