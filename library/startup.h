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

// Thrown to end the program from deep inside with a hand-over.
struct LeaveProgram {
    HandOver handOver;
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

// What functionCode holds once a program has taken its function: every later
// pass through the dispatch finds it and leaves for the main menu.
inline constexpr int kFunctionTaken = 999;

// The function dispatch of every program that has one: reads functionCode,
// taken to the nearest whole number (a value no function can have reads as
// 0), sets it to kFunctionTaken and returns the code read. The program then
// performs the function of that code; for 0, kFunctionTaken or any code it
// has no function for it returns to the main menu.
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
