#include "outside/stand_ins.h"

#include <algorithm>

#include "library/feedback.h"
#include "library/select.h"
#include "library/store_check.h"
#include "library/text.h"
#include "platform/core/errors.h"
#include "store_files/store_files.h"

namespace zp::outside {

const std::vector<MenuFunction>& menuFunctions() {
    static const std::vector<MenuFunction> functions{
        {"Store control", "ZP0050", 1, true},
        {"Store communications", "ZP0050", 2, true},
        {"Time clock communications", "ZP0050", 3, true},
        {"System options", "ZP0005", 9, true},
        {"Disk drive specifications", "ZP0005", 8, true},
        {"Hourly figures", "ZP0005", 7, true},
        {"Employee availability", "ZP0005", 1, true},
        {"Availability report", "ZP0005", 2, true},
        {"Polling parameters", "ZP0055", 1, true},
        {"Reset ring-out files", "ZP0150", 1, true},
        {"Reset projection history", "ZP0150", 2, true},
    };
    return functions;
}

namespace {

constexpr int kCentredMenu = 5;
constexpr int kHintRow = 24;
constexpr int kNoticeRow = 23;  // below the menu's frame

void drawTitle(ProgramContext& ctx, const std::string& title) {
    ctx.normalColors();
    ctx.screen.clear();
    ctx.highlightColors();
    ctx.screen.printAt(1, 1, fitText(centreTitle(title), kScreenCols));
    ctx.normalColors();
}

std::string currentStore(const ProgramContext& ctx) {
    const std::string storeNumber = ctx.block.text(slot::storeNumber);
    if (!isStoreNumber(storeNumber)) return "No store selected";
    return ctx.block.text(slot::storeTitle);
}

// The stores to pick from; a directory that cannot be read offers none, so
// that the menu itself always works.
std::vector<storeFiles::StoreListing> listedStores(const ProgramContext& ctx) {
    try {
        return storeFiles::readStoreDirectory(ctx);
    } catch (const RuntimeError&) {
        return {};
    }
}

// The stores in pages that fit the screen, each page ending with "More
// stores..." (when there are more) and "Cancel".
void pickStore(ProgramContext& ctx, const std::vector<storeFiles::StoreListing>& stores) {
    constexpr std::size_t kStoresPerPage = 14;
    // A full page reaches down to row 24, so the picker's own keys go below
    // it, and the menu's hint, whose F1 means something else, goes away.
    ctx.screen.printAt(kHintRow, 1, std::string(kScreenCols, ' '));
    showKeyHint(ctx, "Up/Down: move   Enter: choose the store   [F1]: cancel");
    std::size_t first = 0;
    for (;;) {
        const std::size_t last = std::min(stores.size(), first + kStoresPerPage);
        std::vector<std::string> items;
        for (std::size_t i = first; i < last; ++i)
            items.push_back("0" + stores[i].number + " " + trimRight(stores[i].name));
        const bool more = stores.size() > kStoresPerPage;
        if (more) items.push_back("More stores...");
        items.push_back("Cancel");
        const auto choice = static_cast<std::size_t>(select(ctx, items, kCentredMenu));
        if (choice <= last - first) {
            const auto& store = stores[first + choice - 1];
            ctx.block.setText(slot::storeNumber, "0" + store.number);
            ctx.block.setText(slot::storeTitle, items[choice - 1]);
            return;
        }
        if (!more || choice == items.size()) return;
        first = last < stores.size() ? last : 0;
    }
}

void waitForAnyKey(ProgramContext& ctx, int row, const std::string& prompt) {
    ctx.screen.printAt(row, 1, prompt);
    ctx.keyboard.waitKey();
}

}  // namespace

HandOver mainMenu(ProgramContext& ctx) {
    const auto& functions = menuFunctions();
    std::string notice;  // what the last choice could not do
    // A value that is no item of the menu starts it on the first.
    int lastChoice = ctx.block.wholeNumber(kLastChoiceSlot);
    for (;;) {
        const std::vector<storeFiles::StoreListing> stores = listedStores(ctx);
        drawTitle(ctx, "Main Menu");
        ctx.screen.printAt(3, 1, "Store: " + currentStore(ctx));
        ctx.screen.printAt(kHintRow, 1, "Up/Down: move   Enter: choose   [F1]: quit to the shell");
        ctx.screen.printAt(kNoticeRow, 1, notice);

        std::vector<std::string> items;
        for (const MenuFunction& function : functions) items.push_back(function.label);
        const int selectStore = stores.empty() ? 0 : static_cast<int>(items.size()) + 1;
        if (selectStore != 0) items.push_back("Select store");
        items.push_back("Quit to the shell");

        const int choice = select(ctx, items, kCentredMenu, lastChoice);
        lastChoice = choice;
        if (choice <= static_cast<int>(functions.size())) {
            const MenuFunction& function = functions[static_cast<std::size_t>(choice - 1)];
            if (!function.built) {
                notice = function.label + ": not built yet";
                continue;
            }
            ctx.block.setNumber(kLastChoiceSlot, static_cast<float>(choice));
            ctx.block.setNumber(slot::functionCode, static_cast<float>(function.functionCode));
            return HandOver{HandOver::Kind::handOver, ctx.block.text(slot::programPath) + function.program};
        }
        notice.clear();
        if (choice == selectStore) {
            pickStore(ctx, stores);
            continue;
        }
        return HandOver{HandOver::Kind::quit, ""};
    }
}

HandOver editor(ProgramContext& ctx) {
    drawTitle(ctx, "Editor");
    ctx.screen.printAt(3, 1, "The suite's editor would edit the file \"" + ctx.block.text(slot::editFileName) + "\"");
    ctx.screen.printAt(4, 1, "(editFileName) in the data directory \"" + ctx.block.text(slot::dataPath) + "\".");
    waitForAnyKey(ctx, 6, "Press any key to return to the main menu.");
    return mainMenuHandOver(ctx);
}

HandOver terminalCrossReference(ProgramContext& ctx) {
    drawTitle(ctx, "Terminal Cross Reference");
    const std::string returnProgram = ctx.block.text(slot::returnProgram);
    ctx.screen.printAt(3, 1, "The suite's terminal cross reference would run here for store " + currentStore(ctx) + ".");
    ctx.screen.printAt(4, 1, "functionCode:" + decimalForm(ctx.block.number(slot::functionCode)));
    ctx.screen.printAt(5, 1, "returnProgram: \"" + returnProgram + "\"");
    const std::string next = returnProgram.empty() ? std::string("ZP0000") : returnProgram;
    waitForAnyKey(ctx, 7, "Press any key to return to " + next + ".");
    return HandOver{HandOver::Kind::handOver, ctx.block.text(slot::programPath) + next};
}

HandOver noValidStores(ProgramContext& ctx) {
    ctx.normalColors();
    ctx.screen.clear();
    ctx.screen.printAt(1, 1, "No valid stores in system....");
    ctx.screen.printAt(3, 1, "Press Q to quit to the shell, any other key for the main menu.");
    const Key key = ctx.keyboard.waitKey();
    if (key == "Q" || key == "q") return HandOver{HandOver::Kind::quit, ""};
    return mainMenuHandOver(ctx);
}

}  // namespace zp::outside
