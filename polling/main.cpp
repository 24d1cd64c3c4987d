#include "polling/polling.h"
#include "library/startup.h"

int main() { return zp::runProgram({"ZP0055", "4.1:015"}, &zp::polling::run); }
