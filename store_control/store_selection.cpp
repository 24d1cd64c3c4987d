// Store selection: the store list, built once from the store directory and
// storeAccessList, browsed in a window on the "Maintain Store Control File"
// screen.

#include <algorithm>

#include "library/feedback.h"
#include "library/text.h"
#include "store_control/program_state.h"

namespace zp::storeControl {
namespace {

constexpr BrowseWindow kStoreListWindow{.frameRow = 7, .frameColumn = 27, .visibleRows = 10, .width = 25};
constexpr int kLoadingRow = 23;
constexpr int kLoadingBlanks = 49;
// Where the list says it could not show every store; row 25 holds the
// browse's help line.
constexpr int kOverflowRow = 24;

void buildStoreList(ProgramState& state) {
    std::vector<std::string> lines;
    for (const storeFiles::StoreListing& store : *state.stores) {
        if (lines.size() == kStoreListCapacity) break;
        lines.push_back(storeListLine(store));
    }
    state.list = listOfEntries(lines);
    state.listTaken = false;
}

}  // namespace


std::string storeListLine(const storeFiles::StoreListing& store) {
    return storeKeyOf(store.number) + " \xFE " + fitText(store.name, 20);
}

std::optional<ChosenStore> selectStore(ProgramState& state) {
    ProgramContext& ctx = state.ctx;
    if (!state.stores) {
        ctx.blinkingColors();
        ctx.screen.printAt(kLoadingRow, 1, "Loading store control file.   Please stand by...");
        ctx.normalColors();
        state.stores = atLocation(ctx, at::readStoreDirectory, [&] { return storeFiles::readStoreDirectory(ctx); });
        if (state.stores->empty()) {
            ctx.screen.clear();
            for (int i = 0; i < 3; ++i) ctx.speaker.beep();
            ctx.screen.printAt(1, 1, "No valid stores in system....");
            throw LeaveProgram{HandOver{HandOver::Kind::handOver, "zp0pw"}};
        }
        buildStoreList(state);
        ctx.screen.printAt(kLoadingRow, 1, std::string(kLoadingBlanks, ' '));
    } else if (state.listTaken) {
        buildStoreList(state);
    }
    if (state.stores->size() > kStoreListCapacity) {
        ctx.normalColors();
        ctx.screen.printAt(kOverflowRow, 1,
                           centreTitle("Only the first " + std::to_string(kStoreListCapacity) + " of " +
                                       std::to_string(state.stores->size()) + " stores are shown"));
    }

    const std::string line = browse(ctx, state.list, kStoreListWindow);
    if (line.empty()) return std::nullopt;
    ChosenStore chosen;
    chosen.key = line.substr(0, 3);
    chosen.number = numericValue(chosen.key);
    chosen.name = line.size() > 6 ? line.substr(6) : std::string();
    return chosen;
}

}  // namespace zp::storeControl
