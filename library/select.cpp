#include "library/select.h"

#include <algorithm>
#include <stdexcept>

#include "library/text.h"
#include "library/window.h"

namespace zp {

namespace {

int longestItem(const std::vector<std::string>& items) {
    std::size_t w = 0;
    for (const auto& item : items) w = std::max(w, item.size());
    return static_cast<int>(w);
}

}  // namespace

int normalizedMenuStyle(int menuStyle) { return menuStyle < 1 || menuStyle > 5 ? 1 : menuStyle; }

MenuPlacement menuPlacement(int menuStyle, const std::vector<std::string>& items) {
    const int style = normalizedMenuStyle(menuStyle);
    const int w = longestItem(items);
    const int count = static_cast<int>(items.size());
    if (style == 5) return {8, static_cast<int>(nearest(40.0 - w / 2.0))};
    const int left = style == 1 || style == 3 ? 2 : 78 - w;
    const int top = style == 1 || style == 2 ? 2 : 24 - count;
    return {top, left};
}

int select(ProgramContext& ctx, const std::vector<std::string>& items, int menuStyle, int firstChoice) {
    return selectAt(ctx, items, menuPlacement(menuStyle, items), firstChoice);
}

int selectAt(ProgramContext& ctx, const std::vector<std::string>& items, MenuPlacement placement, int firstChoice) {
    if (items.empty()) throw std::invalid_argument("select: a menu needs at least one item");
    const int count = static_cast<int>(items.size());
    const int bottom = placement.insideTop + count - 1;
    const int right = placement.insideLeft + longestItem(items);

    windowOpen(ctx, placement.insideTop, placement.insideLeft, bottom, right);
    const WindowLevel* menu = topWindow(ctx);
    if (menu) {
        screen_block::writeLines(ctx.screen.memory(), *menu, items);
        screen_block::frame(ctx.screen.memory(), *menu, attributeOf(ctx.normalFg() + 8, ctx.normalBg()));
    }

    int choice = firstChoice >= 1 && firstChoice <= count ? firstChoice : 1;
    windowHighlight(ctx, choice);
    for (;;) {
        const Key key = ctx.keyboard.waitKey();
        if (key == keys::Up || key == "8") {
            windowNormal(ctx, choice);
            choice = choice == 1 ? count : choice - 1;
            windowHighlight(ctx, choice);
        } else if (key == keys::Down || key == "2") {
            windowNormal(ctx, choice);
            choice = choice == count ? 1 : choice + 1;
            windowHighlight(ctx, choice);
        } else if (!key.empty() && key == ctx.exitKey()) {
            choice = count;
            break;
        } else if (key == keys::Enter) {
            break;
        }
    }
    ctx.normalColors();
    windowClose(ctx);
    return choice;
}

}  // namespace zp
