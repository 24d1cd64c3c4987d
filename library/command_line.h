#pragma once
// The command line of the suite's executables. The programs take no
// arguments: the suite starts them with the common block in ZP_COMMON. From a
// shell they answer --help and --version; anything else is wrong usage.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace zp {

struct CommandLineProgram {
    enum class Role {
        startedBySuite,  // a program the main menu or another program starts
        suiteStart,      // zp0copyr, which an operator runs to start the suite
    };
    std::string command;      // the executable's name as typed: "zp0005"
    std::string version;      // "5.1:002", "stand-in"
    std::string description;  // one paragraph: what the program is and does
    Role role = Role::startedBySuite;
};

// The commit of the sources the program was built from: twelve hex digits,
// "+changes" behind them when the work tree had changes; "unknown" for a
// build outside git.
std::string_view sourceCommit();

// "zp0005 5.1:002 (optimised build, Release, commit 1a2b3c4d5e6f)": the
// version, the build and the commit of its sources.
std::string versionLine(const CommandLineProgram& program);

// The usage line, the description and how the suite is started.
std::string helpText(const CommandLineProgram& program);

// Called first by main. Without arguments it returns nothing and the program
// runs. --help writes the help to `out` and --version the version line, and
// the exit status is 0; any other argument is wrong usage: a line saying so
// and the usage go to `err`, and the exit status is 2.
std::optional<int> answerCommandLine(int argc, const char* const* argv, const CommandLineProgram& program,
                                     std::ostream& out, std::ostream& err);

// The same with the process's own standard output and error.
std::optional<int> answerCommandLine(int argc, const char* const* argv, const CommandLineProgram& program);

}  // namespace zp
