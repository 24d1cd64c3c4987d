#include "library/store_check.h"

#include <algorithm>

#include "library/errhand.h"

namespace zp {

bool isStoreNumber(std::string_view storeNumber) {
    return storeNumber.size() == 3 &&
           std::all_of(storeNumber.begin(), storeNumber.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

std::optional<HandOver> refuseWithoutStore(ProgramContext& ctx) {
    const std::string storeNumber = ctx.block.text(slot::storeNumber);
    if (isStoreNumber(storeNumber)) return std::nullopt;
    errbeep(ctx, storeNumber, kNoStoreSelected);
    return exitToMainMenu(ctx);
}

}  // namespace zp
