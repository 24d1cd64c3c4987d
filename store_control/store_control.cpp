#include "store_control/store_control.h"

#include "library/text.h"
#include "store_control/program_state.h"

namespace zp::storeControl {
namespace {

// Function 1: the store list, the chosen store's control screen, and the
// list again, until the list is left with Esc or the exit key.
HandOver storeControlMaintenance(ProgramState& state) {
    ProgramContext& ctx = state.ctx;
    storeFiles::StoreControlFile file =
        atLocation(ctx, at::openStoreControlRecords, [&] { return storeFiles::StoreControlFile::open(ctx); });
    for (;;) {
        ctx.normalColors();
        ctx.screen.clear();
        ctx.highlightColors();
        ctx.screen.printAt(1, 1, centreTitle("Maintain Store Control File"));
        ctx.normalColors();
        std::optional<ChosenStore> store;
        try {
            store = selectStore(state);
        } catch (const LeaveProgram& leave) {
            file.close();
            return leave.handOver;
        }
        if (!store) {
            file.close();
            return exitToMainMenu(ctx);
        }
        storeFiles::FoundRecord found =
            atLocation(ctx, at::findStoreRecord, [&] { return file.findOrCreate(store->key, store->name); });
        storeControlScreen(state, file, std::move(found), *store);
    }
}

// The dispatch found its function done: "** WAIT **", then the main menu.
HandOver throughDispatch(ProgramContext& ctx) {
    ctx.screen.color(ctx.normalFg() + 16, ctx.normalBg());
    ctx.screen.printAt(25, 1, "** WAIT **");
    ctx.normalColors();
    return exitToMainMenu(ctx);
}

}  // namespace

HandOver run(ProgramContext& ctx) {
    ctx.normalColors();
    ctx.screen.clear();
    ProgramState state(ctx);

    const int code = takeFunctionCode(ctx);
    switch (code) {
        case kFunctionTaken:
            // Entered again after finishing: straight back to the main menu.
            return throughDispatch(ctx);
        case kStoreControlMaintenance:
            return storeControlMaintenance(state);
        case kStoreCommunications:
        case kTimeClockCommunications: {
            const CommEnd end = communicationsParameters(state, code);
            return end == CommEnd::exitNow ? exitToMainMenu(ctx) : throughDispatch(ctx);
        }
        default:
            // Any other code has no function.
            return exitToMainMenu(ctx);
    }
}

}  // namespace zp::storeControl
