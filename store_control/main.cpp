#include "store_control/store_control.h"
#include "library/command_line.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    const zp::ProgramIdentity identity{"ZP0050", "4.0:001"};
    const zp::CommandLineProgram commandLine{
        "zp0050", identity.version,
        "zp0050 is the store control program of the suite: each store's control\n"
        "record with its dayparts, the communications parameters of a store and of\n"
        "its time clock, and the daily lists of reports the suite runs by itself."};
    if (const std::optional<int> answered = zp::answerCommandLine(argc, argv, commandLine)) return *answered;
    return zp::runProgram(identity, &zp::storeControl::run);
}
