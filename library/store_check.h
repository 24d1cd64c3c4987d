#pragma once
// The check a program that works on one store makes before it opens a file:
// storeNumber must name a store. The suite marks "no store" with "XXX" (and
// a block never given one holds nothing); a per-store file name made from
// either would create a file that belongs to no store.

#include <optional>
#include <string_view>

#include "library/context.h"
#include "library/startup.h"

namespace zp {

inline constexpr const char* kNoStoreSelected = "No store selected: choose a store on the main menu first";

// True when `storeNumber` is three digits.
bool isStoreNumber(std::string_view storeNumber);

// When the block names no store: the error box says so (with the store
// number it holds as the rejected entry), and the result is `exit` to the
// main menu. Nothing when a store is chosen. Opens no file.
std::optional<HandOver> refuseWithoutStore(ProgramContext& ctx);

}  // namespace zp
