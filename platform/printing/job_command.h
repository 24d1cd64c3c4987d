#pragma once
// Runs a helper program of printing (lp, lpstat, the PDF renderer) with a
// job on its standard input and a time limit: a helper that has not ended
// when the limit has passed is stopped. Its messages are read in the C
// locale and never reach the screen.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

struct CommandRun {
    enum class End {
        exited,      // `status` holds its exit status
        signalled,   // ended by signal `status`
        timedOut,    // stopped at the time limit
        notStarted,  // could not be started: `startError` is the errno value
    };
    End end = End::notStarted;
    int status = 0;
    int startError = 0;
    std::string refusal;     // why a program was not started: not in the system's directories, or not to be trusted
    bool tookInput = false;  // read the whole input before it ended
    std::string output;      // its standard output, when it was kept
    std::string message;     // its standard error, a few lines at most

    bool succeeded() const { return end == End::exited && status == 0 && tookInput; }
};

struct CommandOptions {
    std::chrono::milliseconds limit{20'000};
    // Where the standard output goes: a descriptor of the caller's, or -1 to
    // keep it (a few kilobytes at most) in CommandRun::output.
    int outputFd = -1;
};

// Runs `command` (the program, then its arguments) with `input` on its
// standard input. A program named without a directory is looked for in the
// system's own directories only, never on PATH, and like every program
// started it must be one no other user may change. Never throws for the helper's failures:
// they are told in the result.
CommandRun runCommand(const std::vector<std::string>& command, std::string_view input, const CommandOptions& options);

}  // namespace zp
