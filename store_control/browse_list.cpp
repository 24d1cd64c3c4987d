/*
 * Builds padded pick lists and runs the key loop that moves a list past a highlight row that stays
 * put. The chosen line therefore follows from the list's top position plus the highlight's offset.
 * The whole window is painted once, and after that each one-line scroll moves top and bottom
 * together and supplies just the line that comes into view.
 */
#include "store_control/browse_list.h"

#include <algorithm>

#include "library/window.h"

namespace zp::storeControl {

BrowseList listOfEntries(const std::vector<std::string>& entries) {
    BrowseList list;
    // At most 100 - 4 - 5 = 91 entries are kept, so the padded list stays within the array.
    const std::size_t kept = std::min(entries.size(), kMaxEntries);
    list.lines.assign(kBlankLinesBefore, std::string());
    list.lines.insert(list.lines.end(), entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(kept));
    list.lines.insert(list.lines.end(), kBlankLinesAfter, std::string());
    return list;
}

std::string browseHelpLine() {
    const std::string bar = "\xB3";
    return "Browse functions..." + bar + " ESC-end search " + bar + " \x11\xD9-paste " + bar + " PgDn " + bar +
           " PgUp " + bar + " \x18\x19 scroll " + bar;
}

// Ten visible rows give row 5, which at top 1 is the first entry after four blank lines; a single
// row gives 0, raised to 1.
int highlightRow(const BrowseWindow& window) { return std::max(1, window.visibleRows / 2); }

namespace {

// The list line at a position from 1; none past the list's end.
std::string lineAt(const BrowseList& list, std::size_t position) {
    return position >= 1 && position <= list.lines.size() ? list.lines[position - 1] : std::string();
}

void scrollDown(ProgramContext& ctx, BrowseList& list) {
    // With 3 entries (12 lines) and ten rows, bottom goes from 10 to 12, then stops with the
    // highlight on the last entry.
    if (list.bottom + 1 > list.lines.size()) return;
    ++list.top;
    ++list.bottom;
    windowScrollUp(ctx, lineAt(list, list.bottom));
}

void scrollUp(ProgramContext& ctx, BrowseList& list) {
    if (list.top <= 1) return;
    --list.top;
    --list.bottom;
    windowScrollDown(ctx, lineAt(list, list.top));
}

}  // namespace

std::string browse(ProgramContext& ctx, BrowseList& list, const BrowseWindow& window) {
    const auto visible = static_cast<std::size_t>(std::max(1, window.visibleRows));
    if (list.top == 0) {
        list.top = 1;
        list.bottom = visible;
    }
    const int highlight = highlightRow(window);
    windowOpen(ctx, window.frameRow + 1, window.frameColumn + 1, window.frameRow + window.visibleRows,
               window.frameColumn + window.width);
    windowHighlight(ctx, highlight);
    std::vector<std::string> shown;
    for (std::size_t p = list.top; p <= list.bottom; ++p) shown.push_back(lineAt(list, p));
    windowList(ctx, shown);

    const std::string help = browseHelpLine();
    ctx.brightColors();
    ctx.screen.printAt(25, 1, help);
    ctx.normalColors();

    std::string chosen;
    for (;;) {
        const Key key = ctx.keyboard.waitKey();
        if (key == keys::PgDn || key == "3") {
            // A page is a run of single scrolls, so near an end it simply stops short.
            for (std::size_t i = 0; i < visible; ++i) scrollDown(ctx, list);
        } else if (key == keys::PgUp || key == "9") {
            for (std::size_t i = 0; i < visible; ++i) scrollUp(ctx, list);
        } else if (key == keys::Down || key == "2") {
            scrollDown(ctx, list);
        } else if (key == keys::Up || key == "8") {
            scrollUp(ctx, list);
        } else if (key == keys::Enter) {
            // Top 3 with highlight row 5 gives position 7, the third entry.
            chosen = lineAt(list, list.top + static_cast<std::size_t>(highlight) - 1);
            break;
        } else if (key == keys::Esc || key == ctx.exitKey()) {
            break;
        }
    }
    windowClose(ctx);
    ctx.screen.printAt(25, 1, std::string(help.size(), ' '));
    return chosen;
}

}  // namespace zp::storeControl
