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
           "and loads, store tables copied between stores, the store directory, the change\n"
           "journal, backups.\n"
           "\n"
           "  init [--demo] [--refresh-programs] [--programs-from BINDIR] DIR\n"
           "                                           make an installation\n"
           "  block new FILE                           a common block with the suite's defaults\n"
           "  block show FILE                          every slot of a common block\n"
           "  block set FILE name=value... @OFFSET=value...\n"
           "                                           change slots of a common block\n"
           "  block screen FILE                        the screen handed over with a block\n"
           "  dump [--type N] [--layout NAME] FILE     the records of a data file as JSON lines\n"
           "  dump --list-layouts                      the layouts there are, by file\n"
           "  load [--dry-run] [--type N] [--layout NAME] FILE < LINES\n"
           "                                           write such lines back into the file\n"
           "  copy-store [-C DIR] FROM TO[,TO...] [TABLE...]\n"
           "                                           copy a store's tables to other stores\n"
           "  store list|add|rename|remove [-C DIR] [NUMBER [NAME]]\n"
           "                                           the stores of the store directory\n"
           "  history [-C DIR] [--file NAME] [--since TIME] ... [--json | --as-load]\n"
           "                                           who changed what, and how to undo it\n"
           "  backup [-C DIR] [-o FILE.tar.gz]         one consistent copy of an installation\n"
           "  restore ARCHIVE NEWDIR                   a new installation from a backup\n"
           "  verify ARCHIVE                           check a backup against its manifest\n"
           "  picture SNAPSHOT                         a screen snapshot as an SVG picture\n"
           "  doctor [-C DIR] [--mountinfo FILE]       check an installation: what to do\n"
           "  web-user [-C DIR] add|passwd|remove|list [NAME]\n"
           "                                           the users of the browser gateway zpweb\n"
           "  help [COMMAND]                           this text, or a command's\n"
           "  --version                                the version, the build and its commit\n"
           "\n"
           "`zpctl COMMAND --help` tells more about a command. Start the suite with\n"
           "`zpctl init --demo DIR && cd DIR && ./zp0copyr`.\n";
}

using Command = int (*)(const zp::tools::Args&);

Command commandNamed(const std::string& name) {
    using namespace zp::tools;
    if (name == "block") return [](const Args& args) { return blockCommand(args, std::cout, std::cerr); };
    if (name == "init") return [](const Args& args) { return initCommand(args, std::cout, std::cerr); };
    if (name == "dump") return [](const Args& args) { return dumpCommand(args, std::cout, std::cerr); };
    if (name == "load") return [](const Args& args) { return loadCommand(args, std::cin, std::cout, std::cerr); };
    if (name == "copy-store") return [](const Args& args) { return copyStoreCommand(args, std::cout, std::cerr); };
    if (name == "store") return [](const Args& args) { return storeCommand(args, std::cout, std::cerr); };
    if (name == "history") return [](const Args& args) { return historyCommand(args, std::cout, std::cerr); };
    if (name == "backup") return [](const Args& args) { return backupCommand(args, std::cout, std::cerr); };
    if (name == "restore") return [](const Args& args) { return restoreCommand(args, std::cout, std::cerr); };
    if (name == "verify") return [](const Args& args) { return verifyCommand(args, std::cout, std::cerr); };
    if (name == "picture") return [](const Args& args) { return pictureCommand(args, std::cout, std::cerr); };
    if (name == "doctor") return [](const Args& args) { return doctorCommand(args, std::cout, std::cerr); };
    if (name == "web-user") return [](const Args& args) { return webUserCommand(args, std::cin, std::cout, std::cerr); };
    return nullptr;
}

std::string versionLine() {
    return zp::versionLine({"zpctl", "", "", zp::CommandLineProgram::Role::startedBySuite});
}

// --version among a command's words, as --help is.
bool asksForVersion(const zp::tools::Args& args) {
    for (const std::string& arg : args)
        if (arg == "--version") return true;
    return false;
}

int runCommand(const std::string& name, const zp::tools::Args& args) {
    if (name == "help" || name == "--help" || name == "-h") {
        // zpctl help COMMAND is COMMAND's own help.
        if (args.size() == 1 && commandNamed(args[0]) != nullptr) return runCommand(args[0], {"--help"});
        if (!args.empty() && !(args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))) {
            std::cerr << (args.size() > 1 ? "zpctl help: one command at a time" : "zpctl: unknown command \"" + args[0] + "\"")
                      << "\n";
            printUsage(std::cerr);
            return 2;
        }
        printUsage(std::cout);
        return 0;
    }
    if (name == "--version") {
        if (!args.empty()) {
            std::cerr << "zpctl: --version takes no arguments\n";
            printUsage(std::cerr);
            return 2;
        }
        std::cout << versionLine();
        return 0;
    }
    const Command command = commandNamed(name);
    if (command == nullptr) {
        std::cerr << "zpctl: unknown command \"" << name << "\"\n";
        printUsage(std::cerr);
        return 2;
    }
    // Every command answers --help and --version alike, whatever else its
    // words are.
    if (zp::tools::asksForHelp(args)) {
        const int status = command(args);
        std::cout << "\n"
                     "  --help      this text\n"
                     "  --version   the version of zpctl, its build and the commit of its sources\n";
        return status;
    }
    if (asksForVersion(args)) {
        std::cout << versionLine();
        return 0;
    }
    return command(args);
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
