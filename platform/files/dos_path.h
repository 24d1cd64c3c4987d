#pragma once
// DOS-style names ("C:\ZP\DATA\ZPD010", "zpdmisc.001") translated to paths
// of this machine.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zp {

// Translates DOS-style names to paths: "\" separates directories, a drive
// letter maps to the directory named by ZP_DRIVE_<letter>, and every
// component is matched to an existing entry without regard to case (the
// exact spelling first, otherwise the first match in name order). A
// component that does not exist keeps the spelling given, and so does
// everything below it. A relative name stays relative: it is matched against
// the current directory. POSIX names ("/srv/zp/data/", "data/") work as they
// stand. An empty name, or one holding a zero byte, is a RuntimeError 52.
class PathResolver {
public:
    using Environment = std::function<std::optional<std::string>(const std::string&)>;
    PathResolver();  // reads the process environment
    explicit PathResolver(Environment environment);

    // Throws RuntimeError 76 (path not found) for an unmapped drive letter.
    std::filesystem::path resolve(std::string_view dosName) const;

private:
    Environment environment_;
};

// Names compared as DOS compares them: ASCII letters without regard to case.
bool equalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace zp
