#pragma once
// ZP0050, the store control program: store control records, communications
// parameters of a store and of its time clock.

#include "library/context.h"
#include "library/startup.h"

namespace zp::storeControl {

// Function codes of the dispatch.
inline constexpr int kStoreControlMaintenance = 1;
inline constexpr int kStoreCommunications = 2;
inline constexpr int kTimeClockCommunications = 3;

// The program after its start-up sequence: dispatch on functionCode.
HandOver run(ProgramContext& ctx);

}  // namespace zp::storeControl
