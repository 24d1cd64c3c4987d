// zpctl: the suite's maintenance tool. Each subcommand lives in its own file
// (tools/commands.h); this only picks one.

#include <exception>
#include <iostream>
#include <string>

#include "tools/commands.h"

namespace {

void printUsage(std::ostream& out) {
    out << "usage: zpctl COMMAND ...\n"
           "\n"
           "  init [--demo] [--refresh-programs] DIR   make an installation\n"
           "  block new FILE                           a common block with the suite's defaults\n"
           "  block show FILE                          every slot of a common block\n"
           "  block set FILE name=value... @OFFSET=value...\n"
           "                                           change slots of a common block\n"
           "  block screen FILE                        the screen handed over with a block\n"
           "  dump FILE                                the records of a data file as JSON lines\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(std::cerr);
        return 2;
    }
    const std::string command = argv[1];
    const zp::tools::Args args(argv + 2, argv + argc);
    try {
        if (command == "block") return zp::tools::blockCommand(args, std::cout, std::cerr);
        if (command == "init") return zp::tools::initCommand(args, std::cout, std::cerr);
        if (command == "dump") return zp::tools::dumpCommand(args, std::cout, std::cerr);
        if (command == "help" || command == "--help" || command == "-h") {
            printUsage(std::cout);
            return 0;
        }
    } catch (const std::exception& error) {
        std::cerr << "zpctl " << command << ": " << error.what() << "\n";
        return 1;
    }
    std::cerr << "zpctl: unknown command \"" << command << "\"\n";
    printUsage(std::cerr);
    return 2;
}
