#include "tools/screen_picture.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "platform/core/cp437.h"

namespace zp::tools {

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;

// The PC's colours 0-15: black, blue, green, cyan, red, magenta, brown,
// light grey, then their bright forms.
constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

int foregroundOf(std::uint8_t attr) { return attr & 0x0F; }
int backgroundOf(std::uint8_t attr) { return (attr >> 4) & 0x07; }
bool blinks(std::uint8_t attr) { return (attr & 0x80) != 0; }

void appendGlyph(std::string& out, std::uint8_t ch) {
    switch (ch) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    default: out += cp437::utf8(ch);
    }
}

// Whether a cell draws nothing over its background.
bool isBlank(Cell cell) { return cell.ch == ' ' || cell.ch == 0 || cell.ch == 255; }

}  // namespace

std::string screenPicture(const Screen& screen) {
    const int width = kScreenCols * kCellWidth;
    const int height = kScreenRows * kCellHeight;
    std::string out;
    out.reserve(64 * 1024);
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
           "\" font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Consolas, monospace\" font-size=\"15\">\n";
    out += "<style>.b{animation:b 1s steps(1) infinite}@keyframes b{50%{opacity:0}}</style>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"" + std::string(kPalette[0]) + "\"/>\n";

    // Backgrounds: one rectangle a run of equal colour in a row.
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int col = 1; col <= kScreenCols;) {
            const int bg = backgroundOf(screen.cell(row, col).attr);
            int end = col;
            while (end < kScreenCols && backgroundOf(screen.cell(row, end + 1).attr) == bg) ++end;
            if (bg != 0) {
                out += "<rect x=\"" + std::to_string((col - 1) * kCellWidth) + "\" y=\"" +
                       std::to_string((row - 1) * kCellHeight) + "\" width=\"" +
                       std::to_string((end - col + 1) * kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) +
                       "\" fill=\"" + std::string(kPalette[static_cast<std::size_t>(bg)]) + "\"/>\n";
            }
            col = end + 1;
        }
    }

    // Characters: one text a run of cells that are not blank, in one colour
    // and blinking or not, stretched to its cells so that no font moves it.
    for (int row = 1; row <= kScreenRows; ++row) {
        const std::string baseline = std::to_string((row - 1) * kCellHeight + 12);
        for (int col = 1; col <= kScreenCols;) {
            const Cell first = screen.cell(row, col);
            if (isBlank(first)) {
                ++col;
                continue;
            }
            std::string glyphs;
            int end = col;
            for (; end <= kScreenCols; ++end) {
                const Cell cell = screen.cell(row, end);
                if (isBlank(cell) || foregroundOf(cell.attr) != foregroundOf(first.attr) ||
                    blinks(cell.attr) != blinks(first.attr))
                    break;
                appendGlyph(glyphs, cell.ch);
            }
            out += "<text x=\"" + std::to_string((col - 1) * kCellWidth) + "\" y=\"" + baseline + "\" textLength=\"" +
                   std::to_string((end - col) * kCellWidth) + "\" fill=\"" +
                   std::string(kPalette[static_cast<std::size_t>(foregroundOf(first.attr))]) + "\"" +
                   (blinks(first.attr) ? " class=\"b\"" : "") + ">" + glyphs + "</text>\n";
            col = end;
        }
    }

    if (screen.cursorVisible()) {
        const int row = screen.cursorRow();
        const int col = screen.cursorCol();
        const int fg = foregroundOf(screen.cell(row, col).attr);
        out += "<rect class=\"b\" x=\"" + std::to_string((col - 1) * kCellWidth) + "\" y=\"" +
               std::to_string((row - 1) * kCellHeight + 13) + "\" width=\"" + std::to_string(kCellWidth) +
               "\" height=\"2\" fill=\"" + std::string(kPalette[static_cast<std::size_t>(fg)]) + "\"/>\n";
    }
    out += "</svg>\n";
    return out;
}

}  // namespace zp::tools
