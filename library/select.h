#pragma once
// Pop-up menu selection: a framed window of items with a wrapping bar;
// Enter takes the item under the bar, the exit key the last item.

#include <string>
#include <vector>

#include "library/context.h"

namespace zp {

struct MenuPlacement {
    int insideTop;
    int insideLeft;
};

// The menu's inside rectangle for style 1-5 (other styles count as 1).
MenuPlacement menuPlacement(int menuStyle, const std::vector<std::string>& items);
int normalizedMenuStyle(int menuStyle);

// Returns menuChoice, 1 to items.size().
int select(ProgramContext& ctx, const std::vector<std::string>& items, int menuStyle);
// The same menu at a fixed place (the file reset program's: rows from 8, columns from 29).
int selectAt(ProgramContext& ctx, const std::vector<std::string>& items, MenuPlacement placement);

}  // namespace zp
