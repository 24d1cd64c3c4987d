#pragma once
// An installation of the suite as zpctl finds it: the directory the suite
// runs in, with ZPD000 naming its prefixes.

#include <filesystem>
#include <optional>
#include <string>

namespace zp::tools {

// The directory a prefix of ZPD000 names ("data\", "C:\ZP\DATA\"), seen from
// the installation; a blank prefix is `fallback`.
std::filesystem::path prefixDirectory(const std::filesystem::path& installation, const std::string& stored,
                                      const char* fallback);

// The data directory of the installation, from the data prefix of its
// ZPD000; a std::runtime_error when the directory holds no ZPD000.
std::filesystem::path dataDirectoryOf(const std::filesystem::path& installation);

// A store number as typed on the command line ("7", "07", "007"): none for
// anything but a whole number 1-98.
std::optional<int> typedStoreNumber(const std::string& typed);

}  // namespace zp::tools
