#include "outside/stand_ins.h"

int main() { return zp::runProgram(zp::outside::kCrossReferenceIdentity, &zp::outside::terminalCrossReference); }
