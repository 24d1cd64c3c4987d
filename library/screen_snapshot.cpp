#include "library/screen_snapshot.h"

#include <cstring>
#include <string>
#include <string_view>

#include "library/travel_file.h"
#include "platform/files/bytes.h"
#include "platform/files/rewrite.h"

namespace zp {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kScreenMark = "ZPSCREEN";
constexpr std::uint32_t kScreenVersion = 1;

}  // namespace

// The screen snapshot:
//
//   "ZPSCREEN", version (4 bytes LE, 1), rows and columns (4 bytes LE each),
//   the cells as video memory (character, attribute; row by row),
//   cursor row, cursor column, cursor shown (0/1), foreground, background
//   (4 bytes LE each, the colours as signed numbers).

fs::path screenSnapshotPath(const fs::path& blockPath) {
    fs::path path = blockPath;
    path += ".screen";
    return path;
}

void writeScreenSnapshot(const fs::path& path, const Screen& screen) {
    Bytes out(kScreenMark.begin(), kScreenMark.end());
    putWord(out, kScreenVersion);
    putWord(out, kScreenRows);
    putWord(out, kScreenCols);
    std::span<const std::uint8_t> cells = screen.memory();
    out.insert(out.end(), cells.begin(), cells.end());
    putWord(out, static_cast<std::uint32_t>(screen.cursorRow()));
    putWord(out, static_cast<std::uint32_t>(screen.cursorCol()));
    putWord(out, screen.cursorVisible() ? 1 : 0);
    putWord(out, static_cast<std::uint32_t>(screen.foreground()));
    putWord(out, static_cast<std::uint32_t>(screen.background()));
    // Lives for the run only: the rename keeps it whole, the disk is not waited for.
    writeFileAtomically(path, out, DiskSync::skip);
}

std::optional<Screen> readScreenSnapshot(const fs::path& path) {
    constexpr std::string_view what = "screen snapshot";
    std::error_code error;
    if (!fs::exists(path, error)) return std::nullopt;
    Bytes bytes = readWholeFile(path, what);
    TravelFileReader reader(bytes, path, what);
    reader.expectMark(kScreenMark);
    std::uint32_t version = reader.word();
    if (version != kScreenVersion) reader.fail("has format version " + std::to_string(version));
    std::uint32_t rows = reader.word();
    std::uint32_t cols = reader.word();
    if (rows != kScreenRows || cols != kScreenCols)
        reader.fail("is of a " + std::to_string(rows) + " x " + std::to_string(cols) + " screen");

    Screen screen;
    std::span<std::uint8_t> cells = screen.memory();
    std::string memory = reader.text(cells.size());
    std::memcpy(cells.data(), memory.data(), cells.size());
    auto signedWord = [&reader] { return static_cast<std::int32_t>(reader.word()); };
    int row = signedWord();
    int col = signedWord();
    bool visible = reader.word() != 0;
    int fg = signedWord();
    int bg = signedWord();
    reader.expectEnd();
    screen.locate(row, col);
    screen.showCursor(visible);
    screen.color(fg, bg);
    return screen;
}

}  // namespace zp
