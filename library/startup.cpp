#include "library/startup.h"

#include <cmath>

#include "library/errhand.h"
#include "library/journal.h"
#include "library/text.h"

namespace zp {

void startUp(ProgramContext& ctx, const ProgramIdentity& identity) {
    ctx.programName = identity.name;
    ctx.block.setText(slot::programVersion, identity.version);
    // What a killed save of an earlier run left half told, the journal says.
    try {
        journal::markInterruptedChanges(journal::dataDirectoryOf(ctx));
    } catch (const RuntimeError&) {
        // An unmapped drive or an unreadable directory: the first file the program opens says so.
    }
    // All 25 rows belong to the program; there is no function-key label line to hide.
    if (ctx.block.number(slot::screenState) != 2) ctx.screen.clear();
}

HandOver mainMenuHandOver(const ProgramContext& ctx) {
    return HandOver{HandOver::Kind::handOver, ctx.block.text(slot::programPath) + "ZP0000"};
}

HandOver exitToMainMenu(ProgramContext& ctx) {
    ctx.brightColors();
    ctx.screen.printAt(25, 1, "\xB3        \xB3");
    ctx.screen.color(ctx.normalFg() + 24, ctx.normalBg());
    ctx.screen.printAt(25, 2, "-WAIT-");
    // The program's files are closed as its run unwinds.
    ctx.normalColors();
    return mainMenuHandOver(ctx);
}

int takeFunctionCode(ProgramContext& ctx) {
    float value = ctx.block.number(slot::functionCode);
    ctx.block.setNumber(slot::functionCode, kFunctionTaken);
    // No program has a function with such a number; 0 is "nothing to do" everywhere.
    if (!std::isfinite(value) || std::fabs(value) > 1e9f) return 0;
    return static_cast<int>(nearest(value));
}

namespace {

// When the error handler itself fails: the error in plain words on the last
// two rows, a key, and the main menu.
HandOver plainFailure(ProgramContext& ctx, const RuntimeError& error) {
    try {
        std::string line = "Error " + std::to_string(error.number) + " in " + ctx.programName + ": " + error.what();
        ctx.screen.color(7, 0);
        ctx.screen.printAt(24, 1, fitText(line, kScreenCols));
        ctx.screen.printAt(25, 1, fitText("Press any key to return to the main menu", kScreenCols - 1));
        ctx.keyboard.waitKey();
    } catch (...) {
        // Nothing more can be shown; the hand-over still happens.
    }
    return mainMenuHandOver(ctx);
}

HandOver handleError(ProgramContext& ctx, const RuntimeError& error) {
    try {
        return errhand(ctx, error);
    } catch (const LeaveProgram& leave) {
        return leave.handOver;
    } catch (...) {
        return plainFailure(ctx, error);
    }
}

}  // namespace

HandOver runStarted(ProgramContext& ctx, const ProgramIdentity& identity, const ProgramRun& run) {
    try {
        startUp(ctx, identity);
        return run(ctx);
    } catch (const LeaveProgram& leave) {
        return leave.handOver;
    } catch (const RuntimeError& error) {
        return handleError(ctx, error);
    } catch (const std::exception& failure) {
        return handleError(ctx, RuntimeError(errnum::internalError, failure.what()));
    } catch (...) {
        return handleError(ctx, RuntimeError(errnum::internalError, "unknown failure"));
    }
}

}  // namespace zp
