#include "store_control/store_control.h"

#include <cmath>

#include "library/text.h"

namespace zp::storeControl {

namespace {

// The function asked for, to the nearest whole number, without taking it.
long requestedFunction(const ProgramContext& ctx) {
    float value = ctx.block.number(slot::functionCode);
    if (!std::isfinite(value) || std::fabs(value) > 1e9f) return 0;
    return nearest(value);
}

}  // namespace

HandOver run(ProgramContext& ctx) {
    ctx.normalColors();
    ctx.screen.clear();

    long requested = requestedFunction(ctx);
    if (requested == 999) {
        // Entered again after finishing: straight back to the main menu.
        ctx.screen.color(ctx.normalFg() + 16, ctx.normalBg());
        ctx.screen.printAt(25, 1, "** WAIT **");
        ctx.normalColors();
        return exitToMainMenu(ctx);
    }
    if (requested < kStoreControlMaintenance || requested > kTimeClockCommunications) {
        // No such function: the program ends, leaving the code as it was.
        return exitToMainMenu(ctx);
    }

    takeFunctionCode(ctx);
    // The store selection and the screens of the three functions come later.
    return exitToMainMenu(ctx);
}

}  // namespace zp::storeControl
