#pragma once
// Starting the next program of the suite: where its executable is, and
// replacing this process with it.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/dos_path.h"

namespace zp {

// The directory this process's executable lies in (links followed); empty
// when the system cannot tell.
std::filesystem::path ownProgramDirectory();

// The executable a program name stands for, as programs name them
// (programPath + "ZP0000", "zp0pw"): the directory part is a DOS name
// resolved by `paths`, the last component is matched without regard to case
// among the executable files of that directory (the exact spelling first).
// A bare name is looked for in the current directory, then in
// `ownDirectory`. Nothing when no such executable exists; an unmapped drive
// is the resolver's RuntimeError.
std::optional<std::filesystem::path> findProgram(std::string_view programName, const PathResolver& paths,
                                                 const std::filesystem::path& ownDirectory);

// Whether `program` may be started: a program no other user may change.
// The name may come from a drive file or lie in a directory that others
// share. What it leads to (every link followed) must be a regular file
// owned by this user or root and writable by neither group nor others, in
// directories each owned by this user or root that neither group nor
// others may write to unless they are sticky (so that nobody else may
// put another file in its place); a link in the name's place must be this
// user's or root's too.
struct ProgramTrust {
    std::filesystem::path program;  // the file to start, every link resolved; empty when not trusted
    std::string whyNot;             // empty when trusted
    bool missing = false;           // no such program at all
    std::filesystem::path untrustedDirectory;  // the directory others may change, when that is why
};
ProgramTrust checkTrusted(const std::filesystem::path& program);
// The same, only the reason; empty when trusted.
std::string whyNotTrusted(const std::filesystem::path& program);

// A program of the system, such as the print spooler "lp": looked for only
// in the system's own directories (confstr _CS_PATH, "/bin:/usr/bin"),
// never in PATH, the current directory or an installation, and started
// only when trusted. A name with a "/" is taken as it stands.
ProgramTrust findSystemProgram(const std::string& name);

// A descriptor that becomes readable when the process `pid` (a child of
// this one) ends, closed on exec; -1 where the kernel has none.
int processEndDescriptor(pid_t pid);

// For a program that holds a secret in memory: no core dump of it is ever
// written, and no other process may read its memory.
void forbidCoreDumps();

// Replaces this process with `program`, with argv[0] `argv0` and this
// process's environment. Returns only when that failed: the reason.
std::string replaceProcess(const std::filesystem::path& program, const std::string& argv0);

}  // namespace zp
