#pragma once
// Framed pop-up windows over the text screen: a stack of at most nine,
// each saving the cells it covers and putting them back, byte for byte,
// when it is closed.
//
// A window is opened on its inside rectangle; the double-line frame lies one
// cell outside it on every side. Every operation but open works on the
// topmost window and does nothing when none is open. Windows are closed in
// reverse order of opening. A tenth open is ignored, so the next close closes
// the ninth window.
//
// Beneath the window operations lie the screen-block primitives, which move
// the character and attribute bytes of a rectangle in the screen's memory
// directly (160 bytes a row, character byte first). Cells off the screen are
// skipped on write and read back as blanks, so a window that sticks out of
// the screen never touches memory outside it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

struct WindowLevel {
    int frameTop = 0;
    int frameLeft = 0;
    int frameHeight = 0;
    int frameWidth = 0;
    std::uint8_t fillAttr = 0;
    std::uint8_t frameAttr = 0;
    std::vector<std::uint8_t> saveBuffer;
};

struct WindowStack {
    static constexpr int kMaxDepth = 9;
    int depth = 0;
    std::array<WindowLevel, kMaxDepth> levels{};
    // The system options program's open also sets the print colours to
    // normal; the copies in the other programs leave them as they were.
    bool openSetsNormalColors = false;
};

struct ProgramContext;

// The screen-block primitives, on the rectangle of a level (frameTop,
// frameLeft, frameHeight rows, frameWidth columns).
namespace screen_block {
// Copies the rectangle's bytes from the level's save buffer to the screen.
void restore(std::span<std::uint8_t> memory, const WindowLevel& level);
// Copies the rectangle's bytes from the screen into the level's save buffer,
// which must hold at least frameHeight x (frameWidth + 2) x 2 bytes.
void save(std::span<const std::uint8_t> memory, WindowLevel& level);
// The double-line frame (201 205 187 / 186 186 / 200 205 188) in `attr`;
// the inside is not touched.
void frame(std::span<std::uint8_t> memory, const WindowLevel& level, std::uint8_t attr);
// Blanks in `attr` over the inside.
void fillInside(std::span<std::uint8_t> memory, const WindowLevel& level, std::uint8_t attr);
// Inside line k gets the k-th text, cut to the inside width and blank-padded;
// lines beyond the texts are blanked. Characters only: attributes stay.
void writeLines(std::span<std::uint8_t> memory, const WindowLevel& level, const std::vector<std::string>& lines);
// The inside's characters move up one line; `text` goes on the last line.
// With one inside line the line is just rewritten.
void scrollUpAndWrite(std::span<std::uint8_t> memory, const WindowLevel& level, std::string_view text);
// The inside's characters move down one line; `text` goes on the first line.
// With one inside line the line is just rewritten.
void scrollDownAndWrite(std::span<std::uint8_t> memory, const WindowLevel& level, std::string_view text);
}  // namespace screen_block

// The window operations by name. Open uses the colours of the common block:
// the inside in the normal colours and the frame in the highlight colours,
// or for this first drawing only the one-off colours windowFg/windowBg and
// frameFg/frameBg when frameFg + frameBg > 0; a negative frameFg draws the
// frame black on black. The caller sets frameFg/frameBg back to 0 itself.
// Returns false when the stack was full and nothing was opened.
bool windowOpen(ProgramContext& ctx, int top, int left, int bottom, int right);
void windowClear(ProgramContext& ctx);
// Item k on inside line k, for as many lines as the window has.
void windowList(ProgramContext& ctx, const std::vector<std::string>& items);
void windowClose(ProgramContext& ctx);
void windowScrollUp(ProgramContext& ctx, std::string_view text);
void windowScrollDown(ProgramContext& ctx, std::string_view text);
// The selection bar on inside line `line` (from 1): the frame's attribute on
// its cells, characters unchanged; windowNormal takes it off again.
void windowHighlight(ProgramContext& ctx, int line);
void windowNormal(ProgramContext& ctx, int line);

// The topmost open window, or null.
const WindowLevel* topWindow(const ProgramContext& ctx);

}  // namespace zp
