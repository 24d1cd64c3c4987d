// zpctl: the suite's maintenance tool. Each subcommand lives in its own file
// (tools/commands.h); this only picks one.

#include <exception>
#include <iostream>
#include <string>

#include "library/command_line.h"
#include "tools/commands.h"

namespace {

void printUsage(std::ostream& out) {
    out << "usage: zpctl COMMAND ...\n"
           "\n"
           "The maintenance tool of the suite: installations, common blocks, record dumps\n"
           "and loads, store tables copied between stores.\n"
           "\n"
           "  init [--demo] [--refresh-programs] [--programs-from BINDIR] DIR\n"
           "                                           make an installation\n"
           "  block new FILE                           a common block with the suite's defaults\n"
           "  block show FILE                          every slot of a common block\n"
           "  block set FILE name=value... @OFFSET=value...\n"
           "                                           change slots of a common block\n"
           "  block screen FILE                        the screen handed over with a block\n"
           "  dump FILE                                the records of a data file as JSON lines\n"
           "  load [--dry-run] FILE < LINES            write such lines back into the file\n"
           "  copy-store [-C DIR] FROM TO[,TO...] [TABLE...]\n"
           "                                           copy a store's tables to other stores\n"
           "  store list|add|rename|remove [-C DIR] [NUMBER [NAME]]\n"
           "                                           the stores of the store directory\n"
           "  picture SNAPSHOT                         a screen snapshot as an SVG picture\n"
           "  help [COMMAND]                           this text, or a command's\n"
           "  --version                                the version and the build\n"
           "\n"
           "`zpctl COMMAND --help` tells more about a command. Start the suite with\n"
           "`zpctl init --demo DIR && cd DIR && ./zp0copyr`.\n";
}

int runCommand(const std::string& command, const zp::tools::Args& args) {
    if (command == "block") return zp::tools::blockCommand(args, std::cout, std::cerr);
    if (command == "init") return zp::tools::initCommand(args, std::cout, std::cerr);
    if (command == "dump") return zp::tools::dumpCommand(args, std::cout, std::cerr);
    if (command == "copy-store") return zp::tools::copyStoreCommand(args, std::cout, std::cerr);
    if (command == "store") return zp::tools::storeCommand(args, std::cout, std::cerr);
    if (command == "picture") return zp::tools::pictureCommand(args, std::cout, std::cerr);
    if (command == "load") return zp::tools::loadCommand(args, std::cin, std::cout, std::cerr);
    if (command == "help" || command == "--help" || command == "-h") {
        // zpctl help COMMAND is COMMAND's own help.
        if (args.size() == 1 && args[0] != "help" && args[0] != "--help" && args[0] != "-h")
            return runCommand(args[0], {"--help"});
        if (args.size() > 1) {
            std::cerr << "zpctl help: one command at a time\n";
            printUsage(std::cerr);
            return 2;
        }
        printUsage(std::cout);
        return 0;
    }
    if (command == "--version" && args.empty()) {
        std::cout << zp::versionLine({"zpctl", "", "", zp::CommandLineProgram::Role::startedBySuite});
        return 0;
    }
    std::cerr << "zpctl: unknown command \"" << command << "\"\n";
    printUsage(std::cerr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(std::cerr);
        return 2;
    }
    const std::string command = argv[1];
    try {
        return runCommand(command, zp::tools::Args(argv + 2, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "zpctl " << command << ": " << error.what() << "\n";
        return 1;
    }
}
