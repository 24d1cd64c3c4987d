#include "outside/stand_ins.h"
#include "library/command_line.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    const zp::ProgramIdentity& identity = zp::outside::kCrossReferenceIdentity;
    const zp::CommandLineProgram commandLine{
        "zp0sfcn", identity.version,
        "zp0sfcn is a stand-in for the suite's terminal cross reference program:\n"
        "it shows the function code and the program to return to that it was\n"
        "handed, waits for a key and returns there (to the main menu when none is\n"
        "named)."};
    if (const std::optional<int> answered = zp::answerCommandLine(argc, argv, commandLine)) return *answered;
    return zp::runProgram(identity, &zp::outside::terminalCrossReference);
}
