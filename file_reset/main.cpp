#include "file_reset/file_reset.h"
#include "library/startup.h"

int main() { return zp::runProgram({"ZP0150", "4.1:007"}, &zp::fileReset::run); }
