#include "platform/terminal/terminal_output.h"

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

std::string TerminalWriter::movement(int row, int col, const Screen& screen) const {
    if (positionKnown_ && row == cursorRow_ && col == cursorCol_) return {};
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
                    if (!looksAlike(cell, *attribute_) || (glyphs_.usesAlternate() && alternate_ != glyph.alternate)) {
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
    return best;
}

void TerminalWriter::moveTo(std::string& out, int row, int col, const Screen& screen) {
    out += movement(row, col, screen);
    positionKnown_ = true;
    cursorRow_ = row;
    cursorCol_ = col;
}

std::string TerminalWriter::attributeChange(std::uint8_t attribute, bool& reset) const {
    reset = false;
    if (attribute_ && *attribute_ == attribute) return {};
    TerminalAttribute want = terminalAttributeOf(attribute, caps_.colors);
    TerminalAttribute have;
    reset = true;
    if (attribute_) {
        have = terminalAttributeOf(*attribute_, caps_.colors);
        reset = (have.bold && !want.bold) || (have.blink && !want.blink) || (have.reverse && !want.reverse);
    }
    std::string out;
    if (reset) {
        out += caps_.resetAttributes;
        have = TerminalAttribute{};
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
    return out;
}

void TerminalWriter::setAttribute(std::string& out, std::uint8_t attribute) {
    bool reset = false;
    out += attributeChange(attribute, reset);
    // Some terminals leave the alternate character set with the attributes, some do not.
    if (reset && glyphs_.usesAlternate()) alternate_.reset();
    attribute_ = attribute;
}

void TerminalWriter::setAlternate(std::string& out, bool alternate) {
    if (!glyphs_.usesAlternate() || alternate_ == alternate) return;
    out += alternate ? caps_.enterAlternateCharset : caps_.exitAlternateCharset;
    alternate_ = alternate;
}

bool TerminalWriter::erasesInColour() const { return caps_.backColourErase && caps_.colors >= 8; }

bool TerminalWriter::erasableIn(std::uint8_t attribute) const {
    // An erase takes the background colour alone: not blink, not reverse video.
    TerminalAttribute shown = terminalAttributeOf(attribute, caps_.colors);
    return erasesInColour() && shown.background >= 0 && !shown.blink && !shown.reverse;
}

bool TerminalWriter::looksAlike(Cell cell, std::uint8_t attribute) const {
    if (cell.attr == attribute) return true;
    // A blank shows its background only; the foreground and bold are not seen.
    if (glyphs_[cell.ch].bytes != " ") return false;
    TerminalAttribute a = terminalAttributeOf(cell.attr, caps_.colors);
    TerminalAttribute b = terminalAttributeOf(attribute, caps_.colors);
    return a.background == b.background && a.reverse == b.reverse && a.blink == b.blink;
}

bool TerminalWriter::blankIn(Cell cell, std::uint8_t attribute) const {
    return glyphs_[cell.ch].bytes == " " && looksAlike(cell, attribute);
}

std::size_t TerminalWriter::colourCost(const CellRun& run, const Screen& screen) const {
    const Cell cell = screen.cell(run.row, run.firstCol);
    if (attribute_ && looksAlike(cell, *attribute_)) return 0;
    bool reset = false;
    return attributeChange(cell.attr, reset).size();
}

// Erases the blanks of `run` from `col` on, when that is shorter than writing
// them; `col` is then the last cell erased.
bool TerminalWriter::eraseBlanks(std::string& out, const Screen& screen, const CellRun& run, bool rowGoesOn, int& col,
                                 ErasedToLineEnd& erased) {
    const Cell first = screen.cell(run.row, col);
    if (glyphs_[first.ch].bytes != " ") return false;
    // In the colours already set when they show the same blank.
    const std::uint8_t colours = attribute_ && looksAlike(first, *attribute_) ? *attribute_ : first.attr;
    if (!erasableIn(colours)) return false;
    int stretch = 0;
    while (col + stretch <= run.lastCol && blankIn(screen.cell(run.row, col + stretch), colours)) ++stretch;

    // To the end of the row, when the rest of the row shows these blanks
    // (later runs of the row with it); only on a terminal as wide as the
    // screen, whose row ends there too.
    bool toLineEnd = columns_ == kScreenCols && !caps_.clearToLineEnd.empty();
    for (int c = col; toLineEnd && c <= kScreenCols; ++c) toLineEnd = blankIn(screen.cell(run.row, c), colours);
    std::string erase;
    if (toLineEnd) {
        erase = caps_.clearToLineEnd;
        if (!rowGoesOn && erase.size() >= static_cast<std::size_t>(stretch)) return false;
    } else if (!caps_.eraseCharacters.empty()) {
        erase = formatCapability(caps_.eraseCharacters, stretch);
        // The erase leaves the cursor where it was: the rest of the run is reached by moving.
        std::size_t onward = col + stretch <= run.lastCol ? formatCapability(caps_.cursorRight, stretch).size() : 0;
        if (caps_.cursorRight.empty() || erase.size() + onward >= static_cast<std::size_t>(stretch)) return false;
    } else {
        return false;
    }
    moveTo(out, run.row, col, screen);
    setAttribute(out, colours);
    out += erase;
    if (toLineEnd) erased[run.row] = col;
    col += stretch - 1;
    return true;
}

void TerminalWriter::paintRun(std::string& out, const Screen& screen, const CellRun& run, bool rowGoesOn,
                              ErasedToLineEnd& erased) {
    for (int col = run.firstCol; col <= run.lastCol; ++col) {
        if (erased[run.row] != 0 && col >= erased[run.row]) return;  // erased with the rest of the row
        if (skipsCell(run.row, col)) continue;
        if (erasesInColour() && eraseBlanks(out, screen, run, rowGoesOn, col, erased)) continue;
        Cell cell = screen.cell(run.row, col);
        const Glyph& glyph = glyphs_[cell.ch];
        moveTo(out, run.row, col, screen);
        if (!attribute_ || !looksAlike(cell, *attribute_)) setAttribute(out, cell.attr);
        setAlternate(out, glyph.alternate);
        out += glyph.bytes;
        if (++cursorCol_ > columns_) positionKnown_ = false;  // at the margin: where it is depends on the terminal
    }
}

std::string TerminalWriter::paint(const Screen& screen, const std::vector<CellRun>& runs) {
    std::string out;
    bool visible = screen.cursorVisible();
    if (!visible && cursorShown_ != false) {
        out += caps_.cursorInvisible;
        cursorShown_ = false;
    }
    // In order, but of the next few runs one that starts in the colours
    // already set goes first: of a bar that moves, the new bar is written
    // before the old, and the colours change once instead of twice. The run
    // under a cursor that shows goes last, so that the field being typed
    // keeps its colours set for the next character.
    constexpr std::size_t kRunsWeighed = 8;
    std::vector<bool> painted(runs.size(), false);
    std::optional<std::size_t> underCursor;
    for (std::size_t i = 0; visible && i < runs.size(); ++i) {
        const CellRun& run = runs[i];
        if (run.row == screen.cursorRow() && run.firstCol <= screen.cursorCol() && screen.cursorCol() <= run.lastCol) {
            underCursor = i;
            painted[i] = true;
        }
    }
    ErasedToLineEnd erased{};
    auto paintOne = [&](std::size_t i) {
        const bool rowGoesOn = i + 1 < runs.size() && runs[i + 1].row == runs[i].row;
        paintRun(out, screen, runs[i], rowGoesOn, erased);
        painted[i] = true;
    };
    std::size_t first = 0;
    while (first < runs.size() && painted[first]) ++first;
    while (first < runs.size()) {
        std::size_t chosen = first;
        std::size_t cheapest = colourCost(runs[first], screen);
        std::size_t weighed = 1;
        for (std::size_t i = first + 1; i < runs.size() && weighed < kRunsWeighed && cheapest > 0; ++i) {
            if (painted[i]) continue;
            ++weighed;
            std::size_t cost = colourCost(runs[i], screen);
            if (cost < cheapest) {
                cheapest = cost;
                chosen = i;
            }
        }
        paintOne(chosen);
        while (first < runs.size() && painted[first]) ++first;
    }
    if (underCursor) paintOne(*underCursor);
    if (visible) {
        moveTo(out, screen.cursorRow(), std::min(screen.cursorCol(), kScreenCols), screen);
        if (cursorShown_ != true) {
            out += caps_.cursorNormal;
            cursorShown_ = true;
        }
    }
    return out;
}

std::string TerminalWriter::clearIn(std::optional<std::uint8_t> colours) {
    std::string out;
    attribute_.reset();
    if (colours) {
        setAttribute(out, *colours);
    } else {
        out += caps_.resetAttributes;
    }
    if (glyphs_.usesAlternate()) {
        out += caps_.exitAlternateCharset;
        alternate_ = false;
    }
    out += caps_.clearScreen;
    // The clear puts the cursor home.
    positionKnown_ = true;
    cursorRow_ = 1;
    cursorCol_ = 1;
    return out;
}

std::string TerminalWriter::clear() { return clearIn(std::nullopt); }

std::string TerminalWriter::clear(const Screen& screen, ShownScreen& shown) {
    shown.forget();
    if (!erasesInColour()) return clear();
    // The colours that leave the most blanks of the screen shown by the
    // clear itself: a blank in other colours of the same background shows
    // the same.
    std::array<int, 256> blanks{};
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int col = 1; col <= kScreenCols; ++col) {
            Cell cell = screen.cell(row, col);
            if (glyphs_[cell.ch].bytes == " " && erasableIn(cell.attr)) ++blanks[cell.attr];
        }
    }
    std::optional<std::uint8_t> colours;
    int covered = 0;
    for (int a = 0; a < 256; ++a) {
        if (blanks[a] == 0) continue;
        int alike = 0;
        for (int b = 0; b < 256; ++b) {
            if (blanks[b] != 0 && looksAlike(Cell{' ', static_cast<std::uint8_t>(b)}, static_cast<std::uint8_t>(a)))
                alike += blanks[b];
        }
        if (alike > covered) {
            covered = alike;
            colours = static_cast<std::uint8_t>(a);
        }
    }
    if (!colours) return clear();

    std::string out = clearIn(colours);
    Screen cleared;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int col = 1; col <= kScreenCols; ++col) {
            Cell cell = screen.cell(row, col);
            cleared.setCell(row, col, blankIn(cell, *colours) ? cell : Cell{' ', *colours});
        }
    }
    shown = ShownScreen(cleared);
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
                       std::to_string(kScreenRows) + ": please make it larger, or press " + kTooSmallQuitKeys +
                       " to quit to the shell.";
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

std::string TerminalWriter::enter(bool alternateScreen) const {
    std::string out;
    if (alternateScreen) out += caps_.enterAlternateScreen;
    if (caps_.autoMargins && !caps_.wrapGlitch) out += caps_.autoMarginsOff;
    if (glyphs_.usesAlternate()) out += caps_.enableAlternateCharset;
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
