#include "system_options/system_options.h"

#include "system_options/program_state.h"

namespace zp::systemOptions {
namespace {

enum class Function { none, systemOptionsScreen, driveSpecifications };

// 1, 2 and 7 (employee availability screen and report, hourly figures table)
// are not part of this build and take the way back to the main menu, as do
// 0, 999 and the codes that never had a function.
Function functionOf(int code) {
    if (code == 8) return Function::driveSpecifications;
    if (code == 9 || (code >= 11 && code <= 255)) return Function::systemOptionsScreen;
    return Function::none;
}

}  // namespace

HandOver run(ProgramContext& ctx) {
    ctx.windows.openSetsNormalColors = true;
    ctx.normalColors();
    ProgramState state(ctx);

    for (;;) {
        switch (functionOf(takeFunctionCode(ctx))) {
            case Function::systemOptionsScreen:
                systemOptionsScreen(state);
                break;
            case Function::driveSpecifications:
                return driveSpecifications(state);
            case Function::none:
                state.closeAll();
                return exitToMainMenu(ctx);
        }
        // Back to the dispatch, which now finds 999.
    }
}

}  // namespace zp::systemOptions
