#pragma once
// The subcommands of zpctl. Each takes the words after its name and returns
// the process exit status; output goes to the given streams.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace zp::tools {

using Args = std::vector<std::string>;

// --help (or -h) among a subcommand's words: its usage goes to the standard
// output and nothing else is done.
inline bool asksForHelp(const Args& args) {
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h") return true;
    return false;
}

// zpctl block new|show|set FILE ...
int blockCommand(const Args& args, std::ostream& out, std::ostream& err);
// zpctl init [--demo] [--refresh-programs] DIR
int initCommand(const Args& args, std::ostream& out, std::ostream& err);
// zpctl load [--dry-run] [--type N] FILE, the lines from `in`
int loadCommand(const Args& args, std::istream& in, std::ostream& out, std::ostream& err);
// zpctl copy-store [-C DIR] FROM TO[,TO...] [TABLE...]
int copyStoreCommand(const Args& args, std::ostream& out, std::ostream& err);
// zpctl store list|add|rename|remove [-C DIR] ...: the store directory
int storeCommand(const Args& args, std::ostream& out, std::ostream& err);
// zpctl picture SNAPSHOT: the screen as an SVG picture
int pictureCommand(const Args& args, std::ostream& out, std::ostream& err);
// zpctl history [-C DIR] [--store N] [--file NAME] [--operator NAME] [--since T] [--until T] [--json|--as-load]
int historyCommand(const Args& args, std::ostream& out, std::ostream& err);
// zpctl backup [-C DIR] [-o FILE], restore ARCHIVE NEWDIR, verify ARCHIVE
int backupCommand(const Args& args, std::ostream& out, std::ostream& err);
int restoreCommand(const Args& args, std::ostream& out, std::ostream& err);
int verifyCommand(const Args& args, std::ostream& out, std::ostream& err);
// zpctl web-user [-C DIR] add|passwd|remove|list [NAME], passwords from `in`
int webUserCommand(const Args& args, std::istream& in, std::ostream& out, std::ostream& err);
// zpctl doctor [-C DIR] [--mountinfo FILE]: the health check of an installation
int doctorCommand(const Args& args, std::ostream& out, std::ostream& err);
// zpctl dump FILE
int dumpCommand(const Args& args, std::ostream& out, std::ostream& err);
// The records of a file's bytes as dump prints them, by the layout its name
// (compared without regard to case) gives; false, and nothing printed, for a
// name with no known layout.
// The polling parameter file ZPD055. carries no mark of its file type:
// `pollingFileType` (1-4) names the layout; it is known with no other.
bool dumpFileRecords(const std::string& fileName, std::istream& in, std::ostream& out, int pollingFileType = 0);
bool dumpFileRecords(const std::string& fileName, const std::vector<std::uint8_t>& file, std::ostream& out,
                     int pollingFileType = 0);

}  // namespace zp::tools
