#pragma once
// The files of the page (the login form, the terminal and its scripts),
// read once at start from the page directory. Only these names are served,
// so no request can reach any other file.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace zp::web {

struct PageFile {
    std::string contentType;
    std::string bytes;
};

class PageFiles {
public:
    // Reads every file of the page; a std::runtime_error naming one missing.
    static PageFiles load(const std::filesystem::path& directory);
    // The page directory beside the program: zpweb-page next to it, or
    // share/zp/web of its installation prefix.
    static std::optional<std::filesystem::path> findBeside(const std::filesystem::path& programDirectory);

    // The file of a request path ("/" is the page itself).
    const PageFile* find(const std::string& target) const;

private:
    std::map<std::string, PageFile> files_;
};

}  // namespace zp::web
