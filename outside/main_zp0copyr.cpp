#include "library/command_line.h"
#include "outside/suite_start.h"

int main(int argc, char** argv) {
    const zp::CommandLineProgram commandLine{
        "zp0copyr", "stand-in",
        "zp0copyr starts the suite (a small stand-in for the suite's own start-up).\n"
        "Run in an installation, it makes a fresh common block from the drive file\n"
        "ZPD000 and the store directory, names it in ZP_COMMON (a private temporary\n"
        "file unless ZP_COMMON is set) and starts the main menu zp0000. The system\n"
        "reset of zp0005 starts it again.",
        zp::CommandLineProgram::Role::suiteStart};
    if (const std::optional<int> answered = zp::answerCommandLine(argc, argv, commandLine)) return *answered;
    return zp::outside::startSuite();
}
