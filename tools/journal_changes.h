#pragma once
// The change journal's lines of a data file that zpctl rewrites, field by
// field as `zpctl dump` names them: the file as it lies on the disk before,
// and its new bytes.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "library/journal.h"

namespace zp::tools {

// The changes from the file at `path` (missing: no bytes) to `after`, for
// the file named `name` (its layouts; a polling parameter file by its file
// type). The file is read a record at a time, never held whole beside
// `after`. A file no layout describes is one "bytes" field a record of 256.
std::vector<journal::Change> fileChangesOf(const std::filesystem::path& path, const std::string& name,
                                           int pollingFileType, std::span<const std::uint8_t> after);

// The data directory whose journal a change of the file at `path` goes to:
// the installation's, when the file lies in an installation's directory
// (its ZPD000 beside it) or in its data directory; else the file's own.
std::filesystem::path journalDirectoryFor(const std::filesystem::path& path);

}  // namespace zp::tools
