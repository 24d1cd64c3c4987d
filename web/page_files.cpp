/*
 * Loads a fixed set of files into memory and answers request paths from there. load fills the map
 * from kServed, and find only looks in that map, so a request never touches the disk and a changed
 * file shows after a restart.
 */
#include "web/page_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zp::web {

namespace fs = std::filesystem;

namespace {

struct Served {
    const char* target;
    const char* file;
    const char* contentType;
};

// A new page file needs a row here: load reads exactly these, and the target is the key find looks
// for.
constexpr Served kServed[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/app.js", "app.js", "text/javascript; charset=utf-8"},
    {"/app.css", "app.css", "text/css; charset=utf-8"},
    {"/xterm.js", "xterm.js", "text/javascript; charset=utf-8"},
    {"/xterm.css", "xterm.css", "text/css; charset=utf-8"},
    {"/addon-fit.js", "addon-fit.js", "text/javascript; charset=utf-8"},
};

}  // namespace

PageFiles PageFiles::load(const fs::path& directory) {
    PageFiles page;
    for (const Served& served : kServed) {
        std::ifstream in(directory / served.file, std::ios::binary);
        if (!in) throw std::runtime_error("the page file " + (directory / served.file).string() + " cannot be read");
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        page.files_[served.target] = PageFile{served.contentType, std::move(bytes)};
    }
    return page;
}

std::optional<fs::path> PageFiles::findBeside(const fs::path& programDirectory) {
    // The first directory with an index.html wins; other missing files are noticed only by load.
    // For a program in /opt/zp/bin the second candidate becomes /opt/zp/share/zp/web.
    for (const fs::path& candidate : {programDirectory / "zpweb-page", programDirectory / ".." / "share" / "zp" / "web"}) {
        std::error_code error;
        if (fs::is_regular_file(candidate / "index.html", error)) return candidate.lexically_normal();
    }
    return std::nullopt;
}

const PageFile* PageFiles::find(const std::string& target) const {
    // "/app.js?v=2" is looked up as "/app.js"; without a '?' the whole target is kept.
    std::string path = target.substr(0, target.find('?'));
    if (path == "/index.html") path = "/";
    auto found = files_.find(path);
    // The pointer leads into files_, so it is valid only while this PageFiles lives.
    return found == files_.end() ? nullptr : &found->second;
}

}  // namespace zp::web
