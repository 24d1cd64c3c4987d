#include "system_options/system_options.h"
#include "library/command_line.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    const zp::ProgramIdentity identity{"ZP0005", "5.1:002"};
    const zp::CommandLineProgram commandLine{
        "zp0005", identity.version,
        "zp0005 is the system options program of the suite: the printer codes, the\n"
        "system setup letters, the modem setup, the disk drive specifications (with\n"
        "a system reset after a change), the hourly figures table and the employee\n"
        "availability screen and report. The main menu hands it the number of the\n"
        "function to perform."};
    if (const std::optional<int> answered = zp::answerCommandLine(argc, argv, commandLine)) return *answered;
    return zp::runProgram(identity, &zp::systemOptions::run);
}
