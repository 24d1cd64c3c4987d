#pragma once
// ZP0005, the system options program: started by the main menu with a
// function code, it performs that one function (the System Options screen
// with printer codes, system setup and modem setup, the disk drive
// specifications, a store's hourly figures table, its employee availability
// screen or the availability report) and hands back to the main menu, or,
// after a change of the drive specifications, starts the suite afresh.

#include "library/context.h"
#include "library/startup.h"

namespace zp::systemOptions {

// The program after its start-up sequence: dispatch on functionCode.
HandOver run(ProgramContext& ctx);

}  // namespace zp::systemOptions
