#include "tools/installation.h"

#include <stdexcept>
#include <system_error>

#include "library/encoding.h"
#include "library/text.h"
#include "outside/suite_start.h"
#include "platform/files/dos_path.h"
#include "platform/files/whole_file.h"
#include "store_files/layouts.h"
#include "store_files/store_files.h"

namespace zp::tools {

namespace fs = std::filesystem;

namespace {

// Runs the scope with the installation as the current directory, where the
// suite's relative prefixes are read from.
class InDirectory {
public:
    explicit InDirectory(const fs::path& directory) : previous_(fs::current_path()) { fs::current_path(directory); }
    ~InDirectory() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    fs::path previous_;
};

}  // namespace

fs::path prefixDirectory(const fs::path& installation, const std::string& stored, const char* fallback) {
    std::string prefix = trimRight(stored);
    if (prefix.empty()) prefix = fallback;
    InDirectory here(installation);
    fs::path resolved = PathResolver().resolve(prefix + ".");
    if (resolved.is_relative()) resolved = installation / resolved;
    return resolved.lexically_normal();
}

fs::path dataDirectoryOf(const fs::path& installation) {
    const fs::path drives = installation / std::string(driveSpecRecord::file.name);
    if (!fileExists(drives))
        throw std::runtime_error(installation.string() + " is no installation (it has no " +
                                 std::string(driveSpecRecord::file.name) + ")");
    const Bytes record = storeFiles::readDriveSpecRecord(drives);
    return prefixDirectory(installation, ConstRecordView(record).text(driveSpecRecord::dataPath),
                           outside::kDefaultDataPath);
}

std::optional<int> typedStoreNumber(const std::string& typed) {
    if (typed.empty() || typed.size() > 3 || typed.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int number = std::stoi(typed);
    if (number < 1 || number > 98) return std::nullopt;
    return number;
}

}  // namespace zp::tools
