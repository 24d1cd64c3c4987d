#include "outside/stand_ins.h"

int main() { return zp::runProgram(zp::outside::kMainMenuIdentity, &zp::outside::mainMenu); }
