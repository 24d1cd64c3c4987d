#include "outside/stand_ins.h"
#include "library/command_line.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    const zp::ProgramIdentity& identity = zp::outside::kNoStoresIdentity;
    const zp::CommandLineProgram commandLine{
        "zp0pw", identity.version,
        "zp0pw is a stand-in for the program the suite starts when no store may be\n"
        "worked with: it says \"No valid stores in system....\"; Q quits to the\n"
        "shell, any other key returns to the main menu."};
    if (const std::optional<int> answered = zp::answerCommandLine(argc, argv, commandLine)) return *answered;
    return zp::runProgram(identity, &zp::outside::noValidStores);
}
