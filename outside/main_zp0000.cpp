#include "outside/stand_ins.h"
#include "library/command_line.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    const zp::ProgramIdentity& identity = zp::outside::kMainMenuIdentity;
    const zp::CommandLineProgram commandLine{
        "zp0000", identity.version,
        "zp0000 is the main menu of the suite (a small stand-in for the suite's own):\n"
        "it lists the functions of the programs zp0005, zp0055, zp0050 and zp0150,\n"
        "lets the operator choose the current store, and starts the program of the\n"
        "function chosen. \"Quit to the shell\" (or F1) ends the suite."};
    if (const std::optional<int> answered = zp::answerCommandLine(argc, argv, commandLine)) return *answered;
    return zp::runProgram(identity, &zp::outside::mainMenu);
}
