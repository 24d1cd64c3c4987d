#pragma once
// The suite of one login, run in a pseudo-terminal of its own: the
// installation's zp0copyr in a new session whose controlling terminal is
// the pty, as an SSH login would run it.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zp::web {

struct SuiteStart {
    std::filesystem::path installation;  // the directory the suite runs in
    std::filesystem::path program;       // its zp0copyr
    std::string operatorName;            // ZP_OPERATOR
    int rows = 25;
    int columns = 80;
};

struct SuiteProcess {
    pid_t pid = -1;
    int master = -1;  // the pty's master side, non-blocking, closed on exec
};

// The environment of the suite: this process's, less the variables one run
// of the suite leaves for the next program (the common block, the terminal's
// modes) and the terminal and locale settings, plus TERM=xterm-256color, the
// UTF-8 locale C.UTF-8 and ZP_OPERATOR.
std::vector<std::string> suiteEnvironment(const std::vector<std::string>& inherited, const std::string& operatorName);

// The environment of this process.
std::vector<std::string> currentEnvironment();

// Starts the suite; a std::runtime_error saying why it could not.
SuiteProcess startSuiteProcess(const SuiteStart& start);

// Tells the pty its size (the program gets SIGWINCH when it changed).
void setTerminalSize(int master, int rows, int columns);

// Asks the program to paint its whole screen again: SIGWINCH to the
// foreground process group of the pty, even when the size is the same.
void askForRepaint(int master, pid_t pid);

// SIGHUP to the suite's process group, as a lost connection sends it.
void hangUp(pid_t pid);


}  // namespace zp::web
