#pragma once
// ZP0055, the polling parameters program: the setup tables of a store's kind
// of point-of-sale system. It does not dispatch on functionCode.

#include "library/context.h"
#include "library/startup.h"

namespace zp::polling {

// The program after its start-up sequence.
HandOver run(ProgramContext& ctx);

}  // namespace zp::polling
