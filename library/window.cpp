#include "library/window.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "library/context.h"
#include "platform/terminal/screen.h"

namespace zp {

namespace {

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kTopLeft = 201;
constexpr std::uint8_t kHorizontal = 205;
constexpr std::uint8_t kTopRight = 187;
constexpr std::uint8_t kVertical = 186;
constexpr std::uint8_t kBottomLeft = 200;
constexpr std::uint8_t kBottomRight = 188;

// Byte offset of a cell's character in the screen's memory; none for a cell
// off the screen.
std::optional<std::size_t> offsetOf(int row, int col) {
    if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return std::nullopt;
    return static_cast<std::size_t>(((row - 1) * kScreenCols + (col - 1)) * 2);
}

void putChar(std::span<std::uint8_t> memory, int row, int col, std::uint8_t ch) {
    if (auto at = offsetOf(row, col); at && *at + 1 < memory.size()) memory[*at] = ch;
}

void putCell(std::span<std::uint8_t> memory, int row, int col, std::uint8_t ch, std::uint8_t attr) {
    if (auto at = offsetOf(row, col); at && *at + 1 < memory.size()) {
        memory[*at] = ch;
        memory[*at + 1] = attr;
    }
}

std::uint8_t charAt(std::span<const std::uint8_t> memory, int row, int col) {
    if (auto at = offsetOf(row, col); at && *at + 1 < memory.size()) return memory[*at];
    return kBlank;
}

int insideLines(const WindowLevel& level) { return level.frameHeight - 2; }
int insideWidth(const WindowLevel& level) { return level.frameWidth - 2; }
int insideRow(const WindowLevel& level, int line) { return level.frameTop + line; }
int insideFirstCol(const WindowLevel& level) { return level.frameLeft + 1; }

// One inside line: the text's characters from the first inside cell, cut to
// the inside width, then blanks.
void writeLine(std::span<std::uint8_t> memory, const WindowLevel& level, int line, std::string_view text) {
    int width = insideWidth(level);
    for (int i = 0; i < width; ++i) {
        std::uint8_t ch = i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : kBlank;
        putChar(memory, insideRow(level, line), insideFirstCol(level) + i, ch);
    }
}

void copyLineChars(std::span<std::uint8_t> memory, const WindowLevel& level, int fromLine, int toLine) {
    int width = insideWidth(level);
    for (int i = 0; i < width; ++i) {
        int col = insideFirstCol(level) + i;
        putChar(memory, insideRow(level, toLine), col, charAt(memory, insideRow(level, fromLine), col));
    }
}

std::size_t saveBufferBytes(const WindowLevel& level) {
    if (level.frameHeight <= 0 || level.frameWidth <= 0) return 0;
    return static_cast<std::size_t>(level.frameHeight) * static_cast<std::size_t>(level.frameWidth + 2) * 2;
}

int colourSlot(const ProgramContext& ctx, int offset) { return ctx.block.wholeNumber(offset); }

// The primitives write the screen's memory directly; the screen is told that
// it changed so that a display looking at its change counter shows it.
void markChanged(Screen& screen) { screen.locate(screen.cursorRow(), screen.cursorCol()); }

// The topmost level of a stack, const or not; null when none is open.
template <typename Stack>
auto* topOf(Stack& windows) {
    return windows.depth < 1 ? nullptr : &windows.levels[static_cast<std::size_t>(windows.depth - 1)];
}

WindowLevel* topLevel(ProgramContext& ctx) { return topOf(ctx.windows); }

void setLineAttribute(ProgramContext& ctx, int line, bool highlighted) {
    WindowLevel* level = topLevel(ctx);
    if (!level) return;
    auto memory = ctx.screen.memory();
    std::uint8_t attr = highlighted ? level->frameAttr : level->fillAttr;
    for (int i = 0; i < insideWidth(*level); ++i) {
        if (auto at = offsetOf(insideRow(*level, line), insideFirstCol(*level) + i)) memory[*at + 1] = attr;
    }
    markChanged(ctx.screen);
}

}  // namespace

namespace screen_block {

void restore(std::span<std::uint8_t> memory, const WindowLevel& level) {
    const auto& buffer = level.saveBuffer;
    std::size_t at = 0;
    for (int r = 0; r < level.frameHeight; ++r) {
        for (int c = 0; c < level.frameWidth; ++c, at += 2) {
            if (at + 1 >= buffer.size()) return;
            putCell(memory, level.frameTop + r, level.frameLeft + c, buffer[at], buffer[at + 1]);
        }
    }
}

void save(std::span<const std::uint8_t> memory, WindowLevel& level) {
    auto& buffer = level.saveBuffer;
    std::size_t at = 0;
    for (int r = 0; r < level.frameHeight; ++r) {
        for (int c = 0; c < level.frameWidth; ++c, at += 2) {
            if (at + 1 >= buffer.size()) return;
            auto cell = offsetOf(level.frameTop + r, level.frameLeft + c);
            buffer[at] = cell ? memory[*cell] : kBlank;
            buffer[at + 1] = cell ? memory[*cell + 1] : Cell{}.attr;
        }
    }
}

void frame(std::span<std::uint8_t> memory, const WindowLevel& level, std::uint8_t attr) {
    int topRow = level.frameTop;
    int bottomRow = level.frameTop + level.frameHeight - 1;
    int leftCol = level.frameLeft;
    int rightCol = level.frameLeft + level.frameWidth - 1;
    if (level.frameHeight < 2 || level.frameWidth < 2) return;
    putCell(memory, topRow, leftCol, kTopLeft, attr);
    putCell(memory, topRow, rightCol, kTopRight, attr);
    putCell(memory, bottomRow, leftCol, kBottomLeft, attr);
    putCell(memory, bottomRow, rightCol, kBottomRight, attr);
    for (int col = leftCol + 1; col < rightCol; ++col) {
        putCell(memory, topRow, col, kHorizontal, attr);
        putCell(memory, bottomRow, col, kHorizontal, attr);
    }
    for (int row = topRow + 1; row < bottomRow; ++row) {
        putCell(memory, row, leftCol, kVertical, attr);
        putCell(memory, row, rightCol, kVertical, attr);
    }
}

void fillInside(std::span<std::uint8_t> memory, const WindowLevel& level, std::uint8_t attr) {
    for (int line = 1; line <= insideLines(level); ++line)
        for (int i = 0; i < insideWidth(level); ++i)
            putCell(memory, insideRow(level, line), insideFirstCol(level) + i, kBlank, attr);
}

void writeLines(std::span<std::uint8_t> memory, const WindowLevel& level, const std::vector<std::string>& lines) {
    for (int line = 1; line <= insideLines(level); ++line) {
        auto k = static_cast<std::size_t>(line - 1);
        writeLine(memory, level, line, k < lines.size() ? std::string_view(lines[k]) : std::string_view());
    }
}

void scrollUpAndWrite(std::span<std::uint8_t> memory, const WindowLevel& level, std::string_view text) {
    int lines = insideLines(level);
    if (lines < 1) return;
    for (int line = 2; line <= lines; ++line) copyLineChars(memory, level, line, line - 1);
    writeLine(memory, level, lines, text);
}

void scrollDownAndWrite(std::span<std::uint8_t> memory, const WindowLevel& level, std::string_view text) {
    int lines = insideLines(level);
    if (lines < 1) return;
    for (int line = lines - 1; line >= 1; --line) copyLineChars(memory, level, line, line + 1);
    writeLine(memory, level, 1, text);
}

}  // namespace screen_block

bool windowOpen(ProgramContext& ctx, int top, int left, int bottom, int right) {
    WindowStack& stack = ctx.windows;
    if (stack.depth >= WindowStack::kMaxDepth) return false;
    ++stack.depth;
    WindowLevel& level = stack.levels[static_cast<std::size_t>(stack.depth - 1)];
    level.frameTop = top - 1;
    level.frameLeft = left - 1;
    level.frameHeight = bottom - top + 3;
    level.frameWidth = right - left + 3;

    const std::uint8_t normalAttr = attributeOf(ctx.normalFg(), ctx.normalBg());
    const std::uint8_t highlightAttr = attributeOf(ctx.highlightFg(), ctx.highlightBg());
    level.fillAttr = normalAttr;
    level.frameAttr = highlightAttr;
    int frameFg = colourSlot(ctx, slot::frameFg);
    int frameBg = colourSlot(ctx, slot::frameBg);
    if (frameFg + frameBg > 0) {
        level.fillAttr = attributeOf(colourSlot(ctx, slot::windowFg), colourSlot(ctx, slot::windowBg));
        level.frameAttr = attributeOf(frameFg, frameBg);
    }
    if (frameFg < 0) level.frameAttr = 0;

    std::size_t needed = saveBufferBytes(level);
    if (level.saveBuffer.size() < needed) level.saveBuffer.resize(needed, kBlank);

    auto memory = ctx.screen.memory();
    screen_block::save(memory, level);
    screen_block::frame(memory, level, level.frameAttr);
    if (stack.openSetsNormalColors) ctx.normalColors();
    screen_block::fillInside(memory, level, level.fillAttr);
    markChanged(ctx.screen);

    // The one-off colours are for this first drawing only.
    level.fillAttr = normalAttr;
    level.frameAttr = highlightAttr;
    return true;
}

void windowClear(ProgramContext& ctx) {
    if (WindowLevel* level = topLevel(ctx)) {
        screen_block::fillInside(ctx.screen.memory(), *level, level->fillAttr);
        markChanged(ctx.screen);
    }
}

void windowList(ProgramContext& ctx, const std::vector<std::string>& items) {
    if (WindowLevel* level = topLevel(ctx)) {
        screen_block::writeLines(ctx.screen.memory(), *level, items);
        markChanged(ctx.screen);
    }
}

void windowClose(ProgramContext& ctx) {
    if (WindowLevel* level = topLevel(ctx)) {
        screen_block::restore(ctx.screen.memory(), *level);
        --ctx.windows.depth;
        markChanged(ctx.screen);
    }
}

void windowScrollUp(ProgramContext& ctx, std::string_view text) {
    if (WindowLevel* level = topLevel(ctx)) {
        screen_block::scrollUpAndWrite(ctx.screen.memory(), *level, text);
        markChanged(ctx.screen);
    }
}

void windowScrollDown(ProgramContext& ctx, std::string_view text) {
    if (WindowLevel* level = topLevel(ctx)) {
        screen_block::scrollDownAndWrite(ctx.screen.memory(), *level, text);
        markChanged(ctx.screen);
    }
}

void windowHighlight(ProgramContext& ctx, int line) { setLineAttribute(ctx, line, true); }
void windowNormal(ProgramContext& ctx, int line) { setLineAttribute(ctx, line, false); }

const WindowLevel* topWindow(const ProgramContext& ctx) { return topOf(ctx.windows); }

}  // namespace zp
