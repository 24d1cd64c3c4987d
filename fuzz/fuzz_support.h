#pragma once
// What the fuzz targets share: a property that must hold, and a scratch
// directory for the readers that take a file name.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace zp::fuzz {

// A property of the code under test does not hold: says which and aborts,
// so that the fuzzer keeps the input that shows it.
[[noreturn]] inline void fail(std::string_view property, std::string_view detail = {}) {
    std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(property.size()), property.data());
    if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void require(bool holds, std::string_view property, std::string_view detail = {}) {
    if (!holds) fail(property, detail);
}

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A fresh directory under TMPDIR for the whole run, removed at its end.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "zp-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) fail("a scratch directory can be made", pattern);
        path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace zp::fuzz
