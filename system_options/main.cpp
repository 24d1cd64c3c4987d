#include "system_options/system_options.h"
#include "library/startup.h"

int main() { return zp::runProgram({"ZP0005", "5.1:002"}, &zp::systemOptions::run); }
