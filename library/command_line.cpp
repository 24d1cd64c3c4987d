#include "library/command_line.h"

#include <iostream>
#include <string_view>

#ifndef ZP_BUILD_FLAVOUR
#define ZP_BUILD_FLAVOUR "build of unknown flavour"
#endif

namespace zp {

namespace {

std::string usageLine(const CommandLineProgram& program) {
    return "usage: " + program.command + " [--help | --version]\n";
}

constexpr std::string_view kStartedBySuite =
    "It is normally started by the suite, not by hand: zp0copyr, run in an\n"
    "installation, writes the common block (the shared values of the run) to\n"
    "the file named by ZP_COMMON and starts the main menu zp0000, which starts\n"
    "the other programs and hands each of them the block. To start the suite,\n"
    "make an installation and run zp0copyr in it:\n";

constexpr std::string_view kSuiteStart =
    "An installation is a directory holding the drive file ZPD000, the data\n"
    "directory and links to the programs. Make one and start the suite in it:\n";

constexpr std::string_view kStartCommands =
    "\n"
    "  zpctl init --demo DIR && cd DIR && ./zp0copyr\n"
    "\n"
    "or run `make run` in the source tree. F1 or \"Quit to the shell\" on the\n"
    "main menu ends the suite.\n";

}  // namespace

std::string versionLine(const CommandLineProgram& program) {
    std::string line = program.command;
    if (!program.version.empty()) line += " " + program.version;
    return line + " (" ZP_BUILD_FLAVOUR ", commit " + std::string(sourceCommit()) + ")\n";
}

std::string helpText(const CommandLineProgram& program) {
    const std::string_view how =
        program.role == CommandLineProgram::Role::suiteStart ? kSuiteStart : kStartedBySuite;
    return usageLine(program) + "\n" + program.description + "\n\n" + std::string(how) + std::string(kStartCommands) +
           "\n"
           "  --help     this text\n"
           "  --version  the version and the build\n";
}

std::optional<int> answerCommandLine(int argc, const char* const* argv, const CommandLineProgram& program,
                                     std::ostream& out, std::ostream& err) {
    if (argc <= 1) return std::nullopt;
    const std::string_view first = argv[1];
    if (argc == 2 && (first == "--help" || first == "-h")) {
        out << helpText(program);
        return 0;
    }
    if (argc == 2 && first == "--version") {
        out << versionLine(program);
        return 0;
    }
    if (first == "--help" || first == "-h" || first == "--version") {
        err << program.command << ": " << first << " takes no arguments\n";
    } else if (first.size() > 1 && first.front() == '-') {
        err << program.command << ": unknown option " << first << "\n";
    } else {
        err << program.command << ": takes no arguments"
            << (program.role == CommandLineProgram::Role::suiteStart
                    ? " (run it in an installation)\n"
                    : " (the suite hands it the common block in ZP_COMMON)\n");
    }
    err << usageLine(program) << "Try '" << program.command << " --help'.\n";
    return 2;
}

std::optional<int> answerCommandLine(int argc, const char* const* argv, const CommandLineProgram& program) {
    std::optional<int> status = answerCommandLine(argc, argv, program, std::cout, std::cerr);
    if (status) std::cout.flush();
    return status;
}

}  // namespace zp
