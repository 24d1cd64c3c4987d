#include "store_control/store_control.h"

#include "library/text.h"

namespace zp::storeControl {

HandOver run(ProgramContext& ctx) {
    ctx.normalColors();
    ctx.screen.clear();

    switch (takeFunctionCode(ctx)) {
        case kFunctionTaken:
            // Entered again after finishing: straight back to the main menu.
            ctx.screen.color(ctx.normalFg() + 16, ctx.normalBg());
            ctx.screen.printAt(25, 1, "** WAIT **");
            ctx.normalColors();
            return exitToMainMenu(ctx);
        default:
            // The store selection and the screens of functions 1-3 come
            // later; any other code has no function.
            return exitToMainMenu(ctx);
    }
}

}  // namespace zp::storeControl
