#include "polling/polling.h"
#include "library/command_line.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    const zp::ProgramIdentity identity{"ZP0055", "4.1:015"};
    const zp::CommandLineProgram commandLine{
        "zp0055", identity.version,
        "zp0055 is the polling parameters program of the suite: the setup tables of\n"
        "a store's point-of-sale system (lookup arrays, polling tables and commands,\n"
        "the inventory to PLU cross reference, the hourly transaction type,\n"
        "adjectives, the hourly activity table and job codes), chosen by the file\n"
        "type typed at its start."};
    if (const std::optional<int> answered = zp::answerCommandLine(argc, argv, commandLine)) return *answered;
    return zp::runProgram(identity, &zp::polling::run);
}
