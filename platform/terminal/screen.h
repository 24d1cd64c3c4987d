#pragma once
// The 80 x 25 text screen as the programs see it: cells of a code page 437
// character byte and a PC attribute byte, a cursor and the current print
// colours. This memory screen is the whole model; a terminal backend only
// shows it (see display.h), so every screen can be tested without one.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zp {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Attribute of colour pair (fg, bg): foreground numbers 16-31 blink.
constexpr std::uint8_t attributeOf(int fg, int bg) {
    int blink = fg > 15 ? 128 : 0;
    return static_cast<std::uint8_t>(blink + ((fg % 16) + 16) % 16 + 16 * (((bg % 8) + 8) % 8));
}

class Screen {
public:
    Screen();

    // Rows and columns count from 1. Positions off the screen are ignored on
    // write and read back as a blank.
    Cell cell(int row, int col) const;
    void setCell(int row, int col, Cell cell);

    // The cells as video memory: 160 bytes per row, character byte first.
    std::span<std::uint8_t> memory() { return bytes_; }
    std::span<const std::uint8_t> memory() const { return bytes_; }

    void locate(int row, int col);
    int cursorRow() const { return cursorRow_; }
    int cursorCol() const { return cursorCol_; }
    void showCursor(bool visible) { cursorVisible_ = visible; }
    bool cursorVisible() const { return cursorVisible_; }

    // Current print colours; fg 16-31 is blinking fg - 16.
    void color(int fg, int bg);
    int foreground() const { return fg_; }
    int background() const { return bg_; }
    std::uint8_t printAttribute() const { return attributeOf(fg_, bg_); }

    // Writes text at the cursor in the current colours; the cursor moves on,
    // to the next row after column 80. Writing past row 25 scrolls the screen.
    void print(std::string_view text);
    // print, then the cursor goes to column 1 of the next row.
    void printLine(std::string_view text = {});
    // print at a position.
    void printAt(int row, int col, std::string_view text);

    // Blanks in the current colours, cursor home.
    void clear();

    // The characters of one row (or part of it), as code page 437 bytes.
    std::string text(int row, int col = 1, int length = kScreenCols) const;

    // Counts every change; a display uses it to know when to look.
    std::uint64_t generation() const { return generation_; }

private:
    void scrollUp();
    std::array<std::uint8_t, kScreenRows * kScreenCols * 2> bytes_{};
    int cursorRow_ = 1;
    int cursorCol_ = 1;
    bool cursorVisible_ = false;  // shown only where a field is being typed
    int fg_ = 7;
    int bg_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace zp
