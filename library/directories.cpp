#include "library/directories.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/core/errors.h"

namespace zp {

bool prefixNamesDirectory(const PathResolver& paths, std::string_view prefix) {
    try {
        std::error_code error;
        // "." stands for the directory itself, the way a file name appended to the prefix would find it.
        return std::filesystem::is_directory(paths.resolve(std::string(prefix) + "."), error);
    } catch (const RuntimeError&) {
        return false;
    }
}

}  // namespace zp
