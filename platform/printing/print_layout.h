#pragma once
// How the bytes of a printer job fall on paper, as a line printer lays them
// out: US Letter pages of 60 lines at 6 lines an inch, lines 8 inches wide
// that hold 80 characters in normal print and 132 in compressed print. A
// form feed ends the page; a full page, or a full line, goes on to the next
// one. The PDF printer draws these pages, and every printer counts its pages
// with them.
//
// The bytes: the compressed print codes switch the pitch; CR returns to the
// start of the line and LF goes down one line and back to its start; a tab
// goes on to the next stop of 8 columns; backspace goes back one column; ESC
// and the letter after it are a printer command of some other kind and print
// nothing (a control byte after ESC counts on its own); NUL, the other control bytes and DEL print nothing; blank and 255
// (the no-break space) leave a blank; every other byte is the glyph of code
// page 437.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

// The printer codes that switch compressed print on and off, as the system
// options keep them. The NUL bytes that pad a code to its field are no part
// of it; an empty code never matches.
struct PitchCodes {
    std::string compressedOn;
    std::string compressedOff;
    friend bool operator==(const PitchCodes&, const PitchCodes&) = default;
};

namespace paper {
inline constexpr double kPageWidth = 612;   // points (1/72 inch): 8.5 inches
inline constexpr double kPageHeight = 792;  // 11 inches
inline constexpr double kLeftMargin = 18;   // a quarter of an inch
inline constexpr double kLineWidth = 576;   // 8 inches
inline constexpr double kTopMargin = 36;    // half an inch
inline constexpr double kLineHeight = 12;   // 6 lines an inch
inline constexpr int kLinesPerPage = 60;
inline constexpr int kNormalColumns = 80;
inline constexpr int kCompressedColumns = 132;
inline constexpr double kNormalPitch = kLineWidth / kNormalColumns;          // 7.2 points
inline constexpr double kCompressedPitch = kLineWidth / kCompressedColumns;  // 4.36 points
}  // namespace paper

// One glyph on a page: its line (0 the first), where it starts on the line
// in points from the left margin, and its pitch.
struct PlacedGlyph {
    int line = 0;
    double x = 0;
    bool compressed = false;
    std::uint8_t byte = 0;
    friend bool operator==(const PlacedGlyph&, const PlacedGlyph&) = default;
};

struct PrintedPage {
    std::vector<PlacedGlyph> glyphs;
};

// The pages of a job. A page that a form feed ends is a page even when
// blank; what follows the last form feed is a page only when it prints a
// glyph (the line end after a report's last form feed is not a page).
std::vector<PrintedPage> layOutPages(std::string_view job, const PitchCodes& codes);

// How many pages the job prints.
int pagesIn(std::string_view job, const PitchCodes& codes);

}  // namespace zp
