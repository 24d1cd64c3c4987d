#include "store_control/store_control.h"
#include "library/startup.h"

int main() { return zp::runProgram({"ZP0050", "4.0:001"}, &zp::storeControl::run); }
