#pragma once
// Pop-up menu selection: a framed window of items with a wrapping bar;
// Enter takes the item under the bar, the exit key the last item. Up and
// Down (or the keypad's "8" and "2") move the bar; every other key is
// ignored. The screen under the menu is as before afterwards, and the print
// colours are the normal ones.

#include <string>
#include <vector>

#include "library/context.h"

namespace zp {

struct MenuPlacement {
    int insideTop;
    int insideLeft;
    friend bool operator==(const MenuPlacement&, const MenuPlacement&) = default;
};

// The menu's inside rectangle for style 1-5 (other styles count as 1):
// 1 top left, 2 top right, 3 bottom left, 4 bottom right, 5 centred across
// the screen with its top at row 8. The inside is one column wider than the
// longest item and as many rows high as there are items.
MenuPlacement menuPlacement(int menuStyle, const std::vector<std::string>& items);
int normalizedMenuStyle(int menuStyle);

// Returns menuChoice, 1 to items.size(). A menu needs at least one item
// (std::invalid_argument otherwise). The bar starts on item 1; the suite's
// main menu starts it on `firstChoice` instead (item 1 when that is no item).
int select(ProgramContext& ctx, const std::vector<std::string>& items, int menuStyle, int firstChoice = 1);
// The same menu at a fixed place (the file reset program's: rows from 8, columns from 29).
int selectAt(ProgramContext& ctx, const std::vector<std::string>& items, MenuPlacement placement,
             int firstChoice = 1);

}  // namespace zp
