#pragma once
// Program start-up, the function dispatch, the return to the main menu and
// the two ways one program starts another. A program's run returns a
// HandOver; only main turns it into starting the next program.

#include <functional>
#include <string>

#include "library/context.h"

namespace zp {

struct HandOver {
    enum class Kind {
        handOver,    // start `program` with the common block
        freshStart,  // start `program` with no common block
        quit,        // back to the shell (only the main menu stand-in does this)
    };
    Kind kind = Kind::handOver;
    std::string program;  // as the program names it: programPath + "ZP0000", "zp0pw", ...

    friend bool operator==(const HandOver&, const HandOver&) = default;
};

struct ProgramIdentity {
    std::string name;     // "ZP0150"
    std::string version;  // "4.1:007"
};

// Steps 1-2 of the start-up sequence: identity into the block and the
// context, and the screen cleared unless screenState is 2.
void startUp(ProgramContext& ctx, const ProgramIdentity& identity);

// The hand-over to the main menu, programPath + "ZP0000".
HandOver mainMenuHandOver(const ProgramContext& ctx);

// `exit`: the framed, blinking "-WAIT-" on row 25, normal colours, and the
// hand-over to programPath + "ZP0000".
HandOver exitToMainMenu(ProgramContext& ctx);

// The function dispatch: reads functionCode, taken to the nearest whole
// number, sets it to 999 and returns the code taken. The caller decides
// which codes mean there is nothing to do.
int takeFunctionCode(ProgramContext& ctx);

using ProgramRun = std::function<HandOver(ProgramContext&)>;

// The part of runProgram between opening the terminal and the hand-over:
// the start-up sequence and `run`. A RuntimeError goes to errhand, a
// LeaveProgram gives its hand-over, any other failure reaches errhand as an
// internal error; should errhand itself fail, a plain message and the main
// menu. Returns the hand-over to perform.
HandOver runStarted(ProgramContext& ctx, const ProgramIdentity& identity, const ProgramRun& run);

// Runs a program as `main` does: reads the common block named by ZP_COMMON,
// prepares the terminal, runs the start-up sequence and `run` with every
// run-time failure going to the error handler, then performs the hand-over
// (which does not return) or quits. Returns the process exit status.
int runProgram(const ProgramIdentity& identity, const ProgramRun& run);

// The program's name as a user types it at the shell ("zp0005"), for the
// command line and the messages on the standard error.
std::string commandName(const ProgramIdentity& identity);

// The whole of a program's main: --help (with `description`) and --version
// are answered, any other argument is wrong usage, and without arguments the
// program runs as runProgram runs it.
int programMain(int argc, const char* const* argv, const ProgramIdentity& identity, std::string description,
                const ProgramRun& run);

}  // namespace zp
