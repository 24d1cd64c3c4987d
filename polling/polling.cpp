#include "polling/polling.h"

#include "library/store_check.h"
#include "library/text.h"

namespace zp::polling {

HandOver run(ProgramContext& ctx) {
    // Every table of the program belongs to one store.
    if (std::optional<HandOver> refused = refuseWithoutStore(ctx)) return *refused;
    // The program works on the store it was started for, whatever the block says later.
    const std::string storeNumber = ctx.block.text(slot::storeNumber);
    const std::string storeTitle = ctx.block.text(slot::storeTitle);

    ctx.normalColors();
    ctx.screen.clear();
    ctx.highlightColors();
    ctx.screen.printAt(1, 1, fitText(centreTitle("Polling Parameters"), kScreenCols));
    ctx.normalColors();
    ctx.screen.printAt(3, 1, "Store: " + storeNumber + "  " + storeTitle);
    ctx.screen.printAt(5, 1, "The screens of the polling parameters come later.");
    ctx.screen.printAt(7, 1, "Press any key to return to the main menu.");
    ctx.keyboard.waitKey();
    return exitToMainMenu(ctx);
}

}  // namespace zp::polling
