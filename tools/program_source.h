#pragma once
// Where an installation's programs come from, and how the installation
// refers to them so that it keeps working when they are rebuilt or their
// build directory is removed.
//
// Programs of an installed zpctl (PREFIX/bin/zpctl with PREFIX/lib/zp/) are
// linked where they lie: the package manager replaces them in place, so an
// upgrade reaches every installation, and they belong to root, so every
// operator sharing the installation may start them.
//
// Programs of a build directory are copied into the installation itself, in
// .zp-programs/, and the program names link there. `make clean` then removes
// nothing an installation uses, a rebuild changes no installation before
// `zpctl init --refresh-programs`, and the installation may be moved, or
// chowned to the users who share it, without touching the build.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace zp::tools {

// The suite's programs, as the programs name one another.
const std::vector<std::string>& suitePrograms();

// The directory of the suite's programs below an installation prefix, beside bin/.
inline constexpr const char* kInstalledProgramDirectory = "lib/zp";
// The directory of an installation that holds its own programs.
inline constexpr const char* kOwnProgramsDirectory = ".zp-programs";

struct ProgramSource {
    std::filesystem::path directory;
    bool installed = false;  // PREFIX/lib/zp of an installed zpctl
};

// Whether `directory` is the program directory of an installed tree:
// PREFIX/lib/zp holding zp0copyr, with PREFIX/bin/zpctl beside it.
bool isInstalledProgramDirectory(const std::filesystem::path& directory);

// The programs of the zpctl whose executable lies in `toolDirectory`: the
// installed PREFIX/lib/zp when that directory is PREFIX/bin of one, else the
// build directory itself.
ProgramSource programSourceBeside(const std::filesystem::path& toolDirectory);
// The programs of a directory named on the command line.
ProgramSource programSourceIn(const std::filesystem::path& directory);

// Makes each program name under `programDirectory` (and zp0copyr also under
// `dataDirectory`) refer to the programs of `source`, as said above. A name
// that holds anything but a link is left alone, with a line on `err`, as is a
// program that `source` lacks. Says on `out` what it changed; nothing when
// everything already refers to `source`.
void placePrograms(const std::filesystem::path& installation, const std::filesystem::path& programDirectory,
                   const std::filesystem::path& dataDirectory, const ProgramSource& source, std::ostream& out,
                   std::ostream& err);

}  // namespace zp::tools
