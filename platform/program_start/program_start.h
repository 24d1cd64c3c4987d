#pragma once
// Starting the next program of the suite: where its executable is, and
// replacing this process with it.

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

// Why `program` is not to be trusted to start the suite afresh; empty when it
// is. It must be a regular file, and so must what a link there points to,
// that no other user may write: writable by neither group nor others, owned
// by this user or root (a link itself too). The name may come from a data
// directory that others share.
std::string whyNotTrusted(const std::filesystem::path& program);

// For a program that holds a secret in memory: no core dump of it is ever
// written, and no other process may read its memory.
void forbidCoreDumps();

// Replaces this process with `program`, with argv[0] `argv0` and this
// process's environment. Returns only when that failed: the reason.
std::string replaceProcess(const std::filesystem::path& program, const std::string& argv0);

}  // namespace zp
