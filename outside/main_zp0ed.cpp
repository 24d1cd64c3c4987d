#include "outside/stand_ins.h"
#include "library/command_line.h"
#include "library/startup.h"

int main(int argc, char** argv) {
    const zp::ProgramIdentity& identity = zp::outside::kEditorIdentity;
    const zp::CommandLineProgram commandLine{
        "zp0ed", identity.version,
        "zp0ed is a stand-in for the suite's file editor: it names the file the\n"
        "polling parameters program handed it, waits for a key and returns to the\n"
        "main menu."};
    if (const std::optional<int> answered = zp::answerCommandLine(argc, argv, commandLine)) return *answered;
    return zp::runProgram(identity, &zp::outside::editor);
}
