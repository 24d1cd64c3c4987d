#include "file_reset/file_reset.h"
#include "library/command_line.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    const zp::ProgramIdentity identity{"ZP0150", "4.1:007"};
    const zp::CommandLineProgram commandLine{
        "zp0150", identity.version,
        "zp0150 is the file reset program of the suite: it resets a store's\n"
        "ring-out financial history, stamping its days from the period calendar,\n"
        "and its projection history."};
    if (const std::optional<int> answered = zp::answerCommandLine(argc, argv, commandLine)) return *answered;
    return zp::runProgram(identity, &zp::fileReset::run);
}
