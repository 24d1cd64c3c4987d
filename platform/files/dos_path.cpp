/*
 * Turns a DOS-style name into a path of this machine. PathResolver::resolve first picks the
 * starting point (a mapped drive directory, the root, or nothing for a relative name), then walks
 * the components from left to right. Each is looked up by matchingEntry in the path built so far,
 * so an earlier match decides where the later ones are sought. The file system is only looked at,
 * and the result may name something that does not exist.
 */
#include "platform/files/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/core/environment.h"
#include "platform/core/errors.h"

namespace zp {

namespace fs = std::filesystem;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // Only A to Z are folded, whatever the locale; other bytes, such as those of accented letters,
    // must be equal.
    auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

namespace {

// The entry of `directory` spelled like `name` apart from case: the exact
// spelling when it exists, otherwise the first match in name order (so the
// choice does not depend on the order the directory lists its entries).
std::optional<std::string> matchingEntry(const fs::path& directory, const std::string& name) {
    struct stat info {};
    // lstat does not follow links, so a link whose target is missing still counts as an existing
    // entry.
    if (::lstat((directory / name).c_str(), &info) == 0) return name;
    // An empty path stands for the current directory, which opendir needs spelled out.
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    // A directory that cannot be listed counts as one without a match, and the caller keeps the
    // spelling given.
    if (dir == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        // Name order is byte order: for "data" with entries "Data" and "DATA", "DATA" wins because
        // 'A' sorts before 'a'.
        if (equalIgnoringCase(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
    }
    ::closedir(dir);
    return best;
}

bool isSeparator(char ch) { return ch == '\\' || ch == '/'; }

bool isDriveLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

}  // namespace

PathResolver::PathResolver() : environment_(environmentVariable) {}

PathResolver::PathResolver(Environment environment) : environment_(std::move(environment)) {}

fs::path PathResolver::resolve(std::string_view dosName) const {
    if (dosName.empty()) throw RuntimeError(errnum::badFileName, "empty file name");
    if (dosName.find('\0') != std::string_view::npos)
        throw RuntimeError(errnum::badFileName, "file name holds a zero byte");

    fs::path resolved;
    std::string_view rest = dosName;
    if (rest.size() >= 2 && rest[1] == ':' && isDriveLetter(rest[0])) {
        // In ASCII the small letters come after the capitals, so for a letter this test alone
        // tells them apart: 'c' becomes 'C' and the variable is ZP_DRIVE_C.
        char letter = static_cast<char>(rest[0] >= 'a' ? rest[0] - 'a' + 'A' : rest[0]);
        std::string variable = std::string("ZP_DRIVE_") + letter;
        std::optional<std::string> directory = environment_ ? environment_(variable) : std::nullopt;
        // An empty value is refused like an unset one; it would otherwise make the name relative
        // to the current directory.
        if (!directory || directory->empty())
            throw RuntimeError(errnum::pathNotFound, "drive " + std::string(1, letter) + ": of \"" +
                                                         std::string(dosName) + "\" is not mapped (set " +
                                                         variable + " to its directory)");
        resolved = *directory;
        // The separator after the colon is dropped as an empty component below, so "C:\X" and
        // "C:X" give the same path.
        rest.remove_prefix(2);
    } else if (isSeparator(rest.front())) {
        resolved = "/";
    }

    // Past the first missing component nothing more can match, so the rest
    // keeps the spelling given.
    bool matching = true;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        std::string component(rest.substr(0, end));
        // Steps over the separator too, if there is one; the last component has none, and removing
        // more than is left would be undefined.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // Leading, doubled and trailing separators leave empty components: "A\\B\" yields just "A"
        // and "B".
        if (component.empty()) continue;
        // "." and ".." are appended as they stand and do not end the matching.
        if (matching && component != "." && component != "..") {
            std::optional<std::string> found = matchingEntry(resolved, component);
            if (found) {
                component = *found;
            } else {
                matching = false;
            }
        }
        resolved /= component;
    }
    if (resolved.empty()) resolved = ".";
    return resolved;
}

}  // namespace zp
