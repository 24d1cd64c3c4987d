// The readers of the files that travel between the programs: the common
// block and the screen snapshot beside it, on any bytes. Checked:
// - a damaged file is refused with a std::runtime_error, nothing else;
// - a block that is read is written back byte for byte as it was (the
//   format has one spelling for each block);
// - a snapshot that is read, written and read again is the same screen.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "library/commons.h"
#include "library/screen_snapshot.h"

namespace {

namespace fs = std::filesystem;
using zp::fuzz::require;

void putFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    require(static_cast<bool>(out), "the input can be written to the scratch directory");
}

std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool sameScreen(const zp::Screen& a, const zp::Screen& b) {
    const auto ma = a.memory();
    const auto mb = b.memory();
    return std::equal(ma.begin(), ma.end(), mb.begin(), mb.end()) && a.cursorRow() == b.cursorRow() &&
           a.cursorCol() == b.cursorCol() && a.cursorVisible() == b.cursorVisible() &&
           a.foreground() == b.foreground() && a.background() == b.background();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zp::fuzz::ScratchDirectory scratch;
    const fs::path input = scratch.path() / "input";
    const fs::path again = scratch.path() / "again";
    putFile(input, data, size);

    try {
        const zp::CommonBlock block = zp::CommonBlock::readFile(input);
        block.writeFile(again);
        const std::vector<std::uint8_t> written = bytesOf(again);
        require(written == std::vector<std::uint8_t>(data, data + size), "a block read is written back as it was");
    } catch (const std::runtime_error&) {
        // A damaged block, refused with what is wrong with it.
    }

    try {
        const std::optional<zp::Screen> screen = zp::readScreenSnapshot(input);
        require(screen.has_value(), "an existing snapshot file is read or refused");
        zp::writeScreenSnapshot(again, *screen);
        const std::optional<zp::Screen> reread = zp::readScreenSnapshot(again);
        require(reread.has_value() && sameScreen(*screen, *reread), "a snapshot read and written reads the same");
    } catch (const std::runtime_error&) {
        // A damaged snapshot.
    }
    return 0;
}
