#pragma once
// Stand-in for the suite's start-up program zp0copyr (not part of this
// system): it builds a fresh common block for a run of the suite and starts
// the main menu with it.

#include <filesystem>
#include <optional>

#include "library/commons.h"
#include "platform/files/dos_path.h"

namespace zp::outside {

// The prefixes a drive file leaves blank: the data directory "data\" below
// the directory the suite runs in, and the programs in that directory.
inline constexpr const char* kDefaultDataPath = "data\\";
inline constexpr const char* kDefaultProgramPath = ".\\";

// The block a run starts with: the suite defaults, the data and program
// prefixes of record 1 of ZPD000 in the current directory (not created when
// missing), the printer codes of ZPD111 there (only read), and the first
// store of the store directory as the current one.
// When the data directory cannot be reached, startupStatus says
// "INVALID ZPD050", so that the drive specifications end in a reset.
CommonBlock freshSuiteBlock(const PathResolver& paths);

// A run ended by a signal (a lost connection) leaves its private block
// directory in `base` behind. Those whose process is gone (every program of
// a run keeps the process id of the zp0copyr that made it), that belong to
// this user and hold nothing but the block and its screen are removed.
void removeAbandonedBlockDirectories(const std::filesystem::path& base);

// The current directory is an installation: it holds the drive file ZPD000.
bool isInstallation(const PathResolver& paths);

// The whole of zp0copyr: outside an installation it says how to make one
// and fails; otherwise the block is written to the file ZP_COMMON names,
// or to a private temporary directory made for this run when it is unset,
// and the process becomes programPath + "ZP0000". Returns the exit status
// when that fails.
int startSuite();

}  // namespace zp::outside
