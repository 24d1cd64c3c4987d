#include "outside/stand_ins.h"

int main() { return zp::runProgram(zp::outside::kNoStoresIdentity, &zp::outside::noValidStores); }
