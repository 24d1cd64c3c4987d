// zpctl load on any lines, into one of the files it knows (the first byte
// picks the name, the second how many bytes the file holds before: 0 is no
// file). Checked:
// - it never crashes and answers 0 (loaded) or 1 (refused);
// - a dry run answers the same and leaves the file as it was;
// - a refused input leaves the file's bytes as they were, and the directory
//   holds no other file (no temporary file, no file made);
// - lines that loaded, loaded again, change nothing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/files/rewrite.h"
#include "platform/files/whole_file.h"
#include "tools/commands.h"

namespace {

namespace fs = std::filesystem;
using zp::fuzz::require;

struct Target {
    std::string_view name;
    std::string_view type;  // --type of a polling parameter file
};

constexpr Target kTargets[] = {
    {"ZPDPCT", ""},       {"ZPD050", ""},       {"ZPD010", ""},           {"ZPDMISC.001", ""},
    {"ZPDCOMM.CMD", ""},  {"ZPDHOUR.001", ""},  {"ZPDJCODE.001", ""},     {"ZPDCREF.001", ""},
    {"ZPD055.001", "1"},  {"ZPD055.002", "2"},  {"ZPD055.003", "3"},      {"ZPD006", ""},
};

struct Run {
    int status;
    std::string out;
    std::string err;
};

Run load(const Target& target, const fs::path& path, std::string_view lines, bool dryRun) {
    zp::tools::Args args;
    if (dryRun) args.push_back("--dry-run");
    if (!target.type.empty()) args.insert(args.end(), {"--type", std::string(target.type)});
    args.push_back(path.string());
    std::istringstream in{std::string(lines)};
    std::ostringstream out, err;
    const int status = zp::tools::loadCommand(args, in, out, err);
    return {status, out.str(), err.str()};
}

std::vector<std::uint8_t> contents(const fs::path& path) {
    return zp::isMissing(path) ? std::vector<std::uint8_t>{} : zp::readRegularFile(path);
}

long filesIn(const fs::path& directory) {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const Target& target = kTargets[data[0] % std::size(kTargets)];
    const std::string_view lines(reinterpret_cast<const char*>(data + 2), size - 2);

    static const zp::fuzz::ScratchDirectory scratch;
    const fs::path path = scratch.path() / std::string(target.name);
    std::error_code ignored;
    fs::remove(path, ignored);
    // A file of odd bytes, a partial record at its end as often as not.
    const std::size_t length = static_cast<std::size_t>(data[1]) * 7;
    std::vector<std::uint8_t> before(length);
    for (std::size_t i = 0; i < length; ++i) before[i] = static_cast<std::uint8_t>(i % 3 == 0 ? ' ' + i % 90 : i * 37);
    if (length > 0) zp::writeFileAtomically(path, before, zp::DiskSync::skip);
    const long files = filesIn(scratch.path());

    const Run dry = load(target, path, lines, true);
    require(dry.status == 0 || dry.status == 1, "a dry run loads or refuses", dry.err);
    require(contents(path) == before && filesIn(scratch.path()) == files, "a dry run writes nothing");

    const Run run = load(target, path, lines, false);
    require(run.status == dry.status, "a dry run answers as the load does", run.err + " / " + dry.err);
    if (run.status != 0) {
        require(run.err.find("nothing written") != std::string::npos, "a refusal says nothing was written", run.err);
        require(contents(path) == before, "a refused input leaves the file's bytes as they were", run.err);
        require(filesIn(scratch.path()) == files, "a refused input leaves no file behind", run.err);
        return 0;
    }
    const std::vector<std::uint8_t> after = contents(path);
    const Run again = load(target, path, lines, false);
    require(again.status == 0 && again.out.find("no change") != std::string::npos,
            "lines loaded again change nothing", again.out + again.err);
    require(contents(path) == after, "lines loaded again leave the file as it was");
    return 0;
}
