#include "system_options/system_options.h"

#include "library/store_check.h"
#include "system_options/program_state.h"

namespace zp::systemOptions {
namespace {

enum class Function {
    none,
    employeeAvailability,
    availabilityReport,
    hourlyFigures,
    driveSpecifications,
    systemOptionsScreen,
};

// 0, 999 and the codes that never had a function take the way back to the
// main menu.
Function functionOf(int code) {
    switch (code) {
        case 1: return Function::employeeAvailability;
        case 2: return Function::availabilityReport;
        case 7: return Function::hourlyFigures;
        case 8: return Function::driveSpecifications;
        default: break;
    }
    if (code == 9 || (code >= 11 && code <= 255)) return Function::systemOptionsScreen;
    return Function::none;
}

// The functions that work on the current store's files.
bool needsStore(Function function) {
    return function == Function::employeeAvailability || function == Function::availabilityReport ||
           function == Function::hourlyFigures;
}

}  // namespace

HandOver run(ProgramContext& ctx) {
    ctx.windows.openSetsNormalColors = true;
    ctx.normalColors();
    ProgramState state(ctx);

    for (;;) {
        const Function function = functionOf(takeFunctionCode(ctx));
        // A store number that is not three digits would name files of no
        // store: none is opened or made.
        if (needsStore(function)) {
            if (std::optional<HandOver> refused = refuseWithoutStore(ctx)) {
                state.closeAll();
                return *refused;
            }
        }
        switch (function) {
            case Function::systemOptionsScreen:
                systemOptionsScreen(state);
                break;
            case Function::employeeAvailability:
                employeeAvailability(state);
                break;
            case Function::availabilityReport:
                availabilityReport(state);
                break;
            case Function::hourlyFigures:
                hourlyFigures(state);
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
