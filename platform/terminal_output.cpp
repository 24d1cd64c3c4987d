#include "platform/terminal_output.h"

#include <algorithm>
#include <array>


namespace zp {

namespace {

// PC colour number (0-7) to ANSI colour number: the PC counts blue, green,
// red as bits 0, 1, 2, ANSI red, green, blue.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The longest run of unchanged cells rewritten instead of moving the cursor over them.
constexpr int kLongestRewrite = 16;

std::vector<std::string> wrapWords(const std::string& text, int width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        while (static_cast<int>(word.size()) > width) {
            if (!line.empty()) lines.push_back(std::move(line)), line.clear();
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (word.empty()) continue;
        if (line.empty()) {
            line = word;
        } else if (static_cast<int>(line.size() + 1 + word.size()) <= width) {
            line += ' ' + word;
        } else {
            lines.push_back(std::move(line));
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace

TerminalAttribute terminalAttributeOf(std::uint8_t attribute, int colors) {
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    TerminalAttribute out;
    out.blink = (attribute & 0x80) != 0;
    bool bright = fg >= 8;
    if (colors >= 16) {
        out.foreground = kAnsiOfPc[fg & 7] + (bright ? 8 : 0);
        out.background = kAnsiOfPc[bg];
    } else if (colors >= 8) {
        out.foreground = kAnsiOfPc[fg & 7];
        out.background = kAnsiOfPc[bg];
        out.bold = bright;
    } else {
        out.bold = bright;
        out.reverse = bg != 0;
    }
    return out;
}

TerminalWriter::TerminalWriter(TerminalCapabilities capabilities, int rows, int columns, GlyphTable glyphs)
    : caps_(std::move(capabilities)), rows_(rows), columns_(columns), glyphs_(std::move(glyphs)) {}

GlyphTable glyphTableFor(const LocaleCharset& charset, const TerminalCapabilities& caps) {
    // Without a way in and out of the alternate set its glyphs cannot be used.
    const bool alternate = !caps.enterAlternateCharset.empty() && !caps.exitAlternateCharset.empty();
    return GlyphTable(charset, alternate ? caps.alternateCharset : std::string());
}

void TerminalWriter::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    positionKnown_ = false;
}

void TerminalWriter::forgetState() {
    positionKnown_ = false;
    attribute_.reset();
    cursorShown_.reset();
    alternate_.reset();
}

bool TerminalWriter::skipsCell(int row, int col) const {
    // On a terminal that scrolls when its bottom right cell is written (auto
    // margins without the wrap glitch, and no way to turn them off) that cell
    // is left alone.
    return row == rows_ && col == columns_ && caps_.autoMargins && !caps_.wrapGlitch && caps_.autoMarginsOff.empty();
}

void TerminalWriter::moveTo(std::string& out, int row, int col, const Screen& screen) {
    if (positionKnown_ && row == cursorRow_ && col == cursorCol_) return;
    std::string best = formatCapability(caps_.cursorAddress, row - 1, col - 1);
    auto consider = [&best](std::string candidate, bool usable) {
        if (usable && candidate.size() < best.size()) best = std::move(candidate);
    };
    if (positionKnown_ && row == cursorRow_) {
        if (col > cursorCol_) {
            int distance = col - cursorCol_;
            consider(formatCapability(caps_.cursorRight, distance), !caps_.cursorRight.empty());
            // Writing the cells in between again moves the cursor as well, and
            // costs nothing else when they show in the colours already set.
            if (attribute_ && distance <= kLongestRewrite) {
                std::string rewrite;
                bool sameColours = true;
                for (int c = cursorCol_; c < col; ++c) {
                    Cell cell = screen.cell(row, c);
                    const Glyph& glyph = glyphs_[cell.ch];
                    if (cell.attr != *attribute_ || (glyphs_.usesAlternate() && alternate_ != glyph.alternate)) {
                        sameColours = false;
                        break;
                    }
                    rewrite += glyph.bytes;
                }
                consider(std::move(rewrite), sameColours);
            }
        } else {
            int distance = cursorCol_ - col;
            consider(caps_.cursorLeftOne, distance == 1 && !caps_.cursorLeftOne.empty());
            consider(formatCapability(caps_.cursorLeft, distance), !caps_.cursorLeft.empty());
            consider(caps_.carriageReturn, col == 1 && !caps_.carriageReturn.empty());
        }
    }
    out += best;
    positionKnown_ = true;
    cursorRow_ = row;
    cursorCol_ = col;
}

void TerminalWriter::setAttribute(std::string& out, std::uint8_t attribute) {
    if (attribute_ && *attribute_ == attribute) return;
    TerminalAttribute want = terminalAttributeOf(attribute, caps_.colors);
    TerminalAttribute have;
    bool reset = true;
    if (attribute_) {
        have = terminalAttributeOf(*attribute_, caps_.colors);
        reset = (have.bold && !want.bold) || (have.blink && !want.blink) || (have.reverse && !want.reverse);
    }
    if (reset) {
        out += caps_.resetAttributes;
        have = TerminalAttribute{};
        // Some terminals leave the alternate character set with the attributes, some do not.
        if (glyphs_.usesAlternate()) alternate_.reset();
    }
    if (want.bold && !have.bold) out += caps_.bold;
    if (want.blink && !have.blink) out += caps_.blink;
    if (want.reverse && !have.reverse) out += caps_.reverse;
    if (want.foreground != have.foreground && want.foreground >= 0) {
        out += formatCapability(caps_.setForeground, want.foreground);
    }
    if (want.background != have.background && want.background >= 0) {
        out += formatCapability(caps_.setBackground, want.background);
    }
    attribute_ = attribute;
}

void TerminalWriter::setAlternate(std::string& out, bool alternate) {
    if (!glyphs_.usesAlternate() || alternate_ == alternate) return;
    out += alternate ? caps_.enterAlternateCharset : caps_.exitAlternateCharset;
    alternate_ = alternate;
}

std::string TerminalWriter::paint(const Screen& screen, const std::vector<CellRun>& runs) {
    std::string out;
    bool visible = screen.cursorVisible();
    if (!visible && cursorShown_ != false) {
        out += caps_.cursorInvisible;
        cursorShown_ = false;
    }
    for (const CellRun& run : runs) {
        for (int col = run.firstCol; col <= run.lastCol; ++col) {
            if (skipsCell(run.row, col)) continue;
            Cell cell = screen.cell(run.row, col);
            const Glyph& glyph = glyphs_[cell.ch];
            moveTo(out, run.row, col, screen);
            setAttribute(out, cell.attr);
            setAlternate(out, glyph.alternate);
            out += glyph.bytes;
            if (++cursorCol_ > columns_) positionKnown_ = false;  // at the margin: where it is depends on the terminal
        }
    }
    if (visible) {
        moveTo(out, screen.cursorRow(), std::min(screen.cursorCol(), kScreenCols), screen);
        if (cursorShown_ != true) {
            out += caps_.cursorNormal;
            cursorShown_ = true;
        }
    }
    return out;
}

std::string TerminalWriter::clear() {
    std::string out = caps_.resetAttributes;
    if (glyphs_.usesAlternate()) {
        out += caps_.exitAlternateCharset;
        alternate_ = false;
    }
    out += caps_.clearScreen;
    positionKnown_ = false;
    attribute_.reset();
    return out;
}

std::string TerminalWriter::tooSmall() {
    std::string out = clear();
    if (cursorShown_ != false) {
        out += caps_.cursorInvisible;
        cursorShown_ = false;
    }
    std::string text = "This window is " + std::to_string(columns_) + " x " + std::to_string(rows_) +
                       ". The programs need at least " + std::to_string(kScreenCols) + " x " +
                       std::to_string(kScreenRows) + ": please make it larger.";
    if (columns_ < 1 || rows_ < 1) return out;
    std::vector<std::string> lines = wrapWords(text, columns_);
    int first = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
    for (int i = 0; i < static_cast<int>(lines.size()) && first + i < rows_; ++i) {
        const std::string& line = lines[i];
        // The last cell of the last line is left out, as it could scroll the terminal.
        int room = (first + i == rows_ - 1) ? columns_ - 1 : columns_;
        std::string shown = line.substr(0, std::max(0, room));
        int col = std::max(0, (columns_ - static_cast<int>(shown.size())) / 2);
        out += formatCapability(caps_.cursorAddress, first + i, col);
        out += shown;
    }
    positionKnown_ = false;
    return out;
}

std::string TerminalWriter::enter(bool alternateScreen) {
    std::string out;
    if (alternateScreen) out += caps_.enterAlternateScreen;
    if (caps_.autoMargins && !caps_.wrapGlitch) out += caps_.autoMarginsOff;
    if (glyphs_.usesAlternate()) out += caps_.enableAlternateCharset;
    out += clear();
    return out;
}

std::string TerminalWriter::leave(bool alternateScreen) const {
    std::string out = caps_.resetAttributes + caps_.cursorNormal;
    if (glyphs_.usesAlternate()) out += caps_.exitAlternateCharset;
    if (caps_.autoMargins && !caps_.wrapGlitch) out += caps_.autoMarginsOn;
    if (alternateScreen && !caps_.exitAlternateScreen.empty()) {
        out += caps_.exitAlternateScreen;
    } else {
        // Without an alternate screen the picture stays; the shell goes on below it.
        out += formatCapability(caps_.cursorAddress, std::max(0, rows_ - 1), 0);
        out += "\r\n";
    }
    return out;
}

std::string TerminalWriter::bell() const { return caps_.bell; }

}  // namespace zp
