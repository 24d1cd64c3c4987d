#pragma once
// Whether a path prefix, as the suite writes one ("C:\ZP\DATA\", "data\"),
// leads to a directory of this machine.

#include <string_view>

#include "platform/files/dos_path.h"

namespace zp {

// True when `prefix` names an existing directory, resolved as every file
// name of the suite is (drive letters through ZP_DRIVE_<letter>, components
// without regard to case, a relative prefix from the current directory).
// An unmapped drive or a name that cannot be resolved is no directory.
bool prefixNamesDirectory(const PathResolver& paths, std::string_view prefix);

}  // namespace zp
