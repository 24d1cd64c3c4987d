#include "platform/terminal/terminal_output.h"

#include <algorithm>
#include <array>
#include <cstdlib>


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
    state_.positionKnown = false;
}

void TerminalWriter::forgetState() {
    state_.positionKnown = false;
    state_.attribute.reset();
    state_.cursorShown.reset();
    state_.alternate.reset();
}

bool TerminalWriter::skipsCell(int row, int col) const {
    // On a terminal that scrolls when its bottom right cell is written (auto
    // margins without the wrap glitch, and no way to turn them off) that cell
    // is left alone.
    return row == rows_ && col == columns_ && caps_.autoMargins && !caps_.wrapGlitch && caps_.autoMarginsOff.empty();
}

std::string TerminalWriter::along(int row, int fromCol, int col, const Screen& screen) const {
    // From column fromCol of `row` to column col of it, the cursor already on that row.
    if (fromCol == col) return {};
    std::string best;
    bool found = false;
    auto consider = [&](std::string candidate, bool usable) {
        if (usable && (!found || candidate.size() < best.size())) best = std::move(candidate), found = true;
    };
    consider(formatCapability(caps_.columnAddress, col - 1), !caps_.columnAddress.empty());
    if (col > fromCol) {
        const int distance = col - fromCol;
        consider(formatCapability(caps_.cursorRight, distance), !caps_.cursorRight.empty());
        // Writing the cells in between again moves the cursor as well, and
        // costs nothing else when they show in the colours already set.
        if (state_.attribute && distance <= kLongestRewrite) {
            std::string rewrite;
            bool sameColours = true;
            for (int c = fromCol; c < col && sameColours; ++c) {
                Cell cell = screen.cell(row, c);
                const Glyph& glyph = glyphs_[cell.ch];
                sameColours = looksAlike(cell, *state_.attribute) &&
                              !(glyphs_.usesAlternate() && state_.alternate != glyph.alternate);
                rewrite += glyph.bytes;
            }
            consider(std::move(rewrite), sameColours);
        }
    } else {
        const int distance = fromCol - col;
        constexpr int kLongestRepeat = 4;
        std::string back;
        for (int i = 0; i < distance && i < kLongestRepeat; ++i) back += caps_.cursorLeftOne;
        consider(std::move(back), distance <= kLongestRepeat && !caps_.cursorLeftOne.empty());
        consider(formatCapability(caps_.cursorLeft, distance), !caps_.cursorLeft.empty());
        consider(caps_.carriageReturn, col == 1 && !caps_.carriageReturn.empty());
    }
    if (!found) return formatCapability(caps_.cursorAddress, row - 1, col - 1);
    return best;
}

std::string TerminalWriter::vertical(int fromRow, int row) const {
    // The column stays; nothing when the terminal cannot move so.
    std::string best;
    auto consider = [&best](std::string candidate, bool usable) {
        if (usable && (best.empty() || candidate.size() < best.size())) best = std::move(candidate);
    };
    constexpr int kLongestRepeat = 4;
    const int distance = std::abs(row - fromRow);
    const std::string& one = row > fromRow ? caps_.cursorDownOne : caps_.cursorUpOne;
    const std::string& many = row > fromRow ? caps_.cursorDown : caps_.cursorUp;
    std::string repeated;
    for (int i = 0; i < distance; ++i) repeated += one;
    consider(std::move(repeated), !one.empty() && distance <= kLongestRepeat);
    consider(formatCapability(many, distance), !many.empty());
    consider(formatCapability(caps_.rowAddress, row - 1), !caps_.rowAddress.empty());
    return best;
}

std::string TerminalWriter::movement(int row, int col, const Screen& screen) const {
    if (state_.positionKnown && row == state_.row && col == state_.col) return {};
    std::string best = formatCapability(caps_.cursorAddress, row - 1, col - 1);
    if (!state_.positionKnown) return best;
    auto consider = [&best](std::string candidate) {
        if (candidate.size() < best.size()) best = std::move(candidate);
    };
    if (row == state_.row) {
        consider(along(row, state_.col, col, screen));
        return best;
    }
    const std::string down = vertical(state_.row, row);
    if (down.empty()) return best;
    // Straight up or down, then along the row; or to its start first.
    consider(down + along(row, state_.col, col, screen));
    if (!caps_.carriageReturn.empty()) consider(caps_.carriageReturn + down + along(row, 1, col, screen));
    return best;
}

void TerminalWriter::moveTo(std::string& out, int row, int col, const Screen& screen) {
    out += movement(row, col, screen);
    state_.positionKnown = true;
    state_.row = row;
    state_.col = col;
}

std::string TerminalWriter::attributeChange(std::uint8_t attribute, bool& reset) const {
    reset = false;
    if (state_.attribute && *state_.attribute == attribute) return {};
    TerminalAttribute want = terminalAttributeOf(attribute, caps_.colors);
    TerminalAttribute have;
    reset = true;
    if (state_.attribute) {
        have = terminalAttributeOf(*state_.attribute, caps_.colors);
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
    if (reset && glyphs_.usesAlternate()) state_.alternate.reset();
    state_.attribute = attribute;
}

void TerminalWriter::setAlternate(std::string& out, bool alternate) {
    if (!glyphs_.usesAlternate() || state_.alternate == alternate) return;
    out += alternate ? caps_.enterAlternateCharset : caps_.exitAlternateCharset;
    state_.alternate = alternate;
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
    if (state_.attribute && looksAlike(cell, *state_.attribute)) return 0;
    bool reset = false;
    return attributeChange(cell.attr, reset).size();
}

// Erases the blanks of `run` from `col` on, when that is shorter than writing
// them, counting the move to the next cell to write (`nextOnRow`: the first
// column of the row's next run, 0 when none); `col` is then the last cell
// erased.
bool TerminalWriter::eraseBlanks(std::string& out, const Screen& screen, const CellRun& run, int nextOnRow, int& col,
                                 ErasedToLineEnd& erased) {
    const Cell first = screen.cell(run.row, col);
    if (glyphs_[first.ch].bytes != " ") return false;
    // In the colours already set when they show the same blank.
    const std::uint8_t colours = state_.attribute && looksAlike(first, *state_.attribute) ? *state_.attribute : first.attr;
    if (!erasableIn(colours)) return false;
    int stretch = 0;
    while (col + stretch <= run.lastCol && blankIn(screen.cell(run.row, col + stretch), colours)) ++stretch;

    // The cost of reaching the next cell to write with the cursor at `from`,
    // in these colours.
    const int next = col + stretch <= run.lastCol ? col + stretch : nextOnRow;
    auto onwardFrom = [&](int from) -> std::size_t {
        if (next == 0 || next == from) return 0;
        State saved = state_;
        state_.positionKnown = true;
        state_.row = run.row;
        state_.col = from;
        state_.attribute = colours;
        std::size_t cost = movement(run.row, next, screen).size();
        state_ = saved;
        return cost;
    };
    const std::size_t written = static_cast<std::size_t>(stretch) + onwardFrom(col + stretch);

    // To the end of the row, when the rest of the row shows these blanks
    // (later runs of the row with it); only on a terminal as wide as the
    // screen, whose row ends there too.
    bool toLineEnd = columns_ == kScreenCols && !caps_.clearToLineEnd.empty();
    for (int c = col; toLineEnd && c <= kScreenCols; ++c) toLineEnd = blankIn(screen.cell(run.row, c), colours);
    std::string erase;
    if (toLineEnd) {
        // Later runs of the row are blanks too and need no move: nothing else of the row is sent.
        erase = caps_.clearToLineEnd;
        if (next == 0 && erase.size() >= written) return false;
    } else if (!caps_.eraseCharacters.empty()) {
        erase = formatCapability(caps_.eraseCharacters, stretch);
        if (erase.size() + onwardFrom(col) >= written) return false;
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

void TerminalWriter::paintRun(std::string& out, const Screen& screen, const CellRun& run, int nextOnRow,
                              ErasedToLineEnd& erased) {
    for (int col = run.firstCol; col <= run.lastCol; ++col) {
        if (erased[run.row] != 0 && col >= erased[run.row]) return;  // erased with the rest of the row
        if (skipsCell(run.row, col)) continue;
        if (erasesInColour() && eraseBlanks(out, screen, run, nextOnRow, col, erased)) continue;
        Cell cell = screen.cell(run.row, col);
        const Glyph& glyph = glyphs_[cell.ch];
        moveTo(out, run.row, col, screen);
        if (!state_.attribute || !looksAlike(cell, *state_.attribute)) setAttribute(out, cell.attr);
        setAlternate(out, glyph.alternate);
        out += glyph.bytes;
        if (++state_.col > columns_) state_.positionKnown = false;  // at the margin: where it is depends on the terminal
    }
}

std::string TerminalWriter::paint(const Screen& screen, const std::vector<CellRun>& runs) {
    std::string out;
    bool visible = screen.cursorVisible();
    if (!visible && state_.cursorShown != false) {
        out += caps_.cursorInvisible;
        state_.cursorShown = false;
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
        const int nextOnRow = i + 1 < runs.size() && runs[i + 1].row == runs[i].row ? runs[i + 1].firstCol : 0;
        paintRun(out, screen, runs[i], nextOnRow, erased);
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
        if (state_.cursorShown != true) {
            out += caps_.cursorNormal;
            state_.cursorShown = true;
        }
    }
    return out;
}

std::vector<TerminalWriter::Band> TerminalWriter::bandsThatMoved(const Screen& screen, const ShownScreen& shown) const {
    // For each shift, the rows of the picture that the shift brings closer
    // to what they should show, by enough cells to pay for a scroll. Only
    // cells that show a character count: blanks that happen to meet blanks
    // are no list that moved.
    constexpr int kCellsWorthAScroll = 8;
    constexpr int kLongestGap = 3;       // rows within a band that did not move with it
    constexpr std::size_t kBandsTried = 4;
    // The cells as numbers, for a quick comparison: a cell of the picture
    // that shows no character, and one the terminal is not known to show,
    // match nothing.
    constexpr std::uint32_t kBlank = 1u << 16, kUnknown = 1u << 17;
    std::array<std::array<std::uint32_t, kScreenCols>, kScreenRows + 1> want{}, have{};
    std::array<int, kScreenRows + 1> stays{}, marked{};
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int col = 1; col <= kScreenCols; ++col) {
            const Cell cell = screen.cell(row, col);
            const bool shows = glyphs_[cell.ch].bytes != " ";
            want[row][col - 1] = shows ? (cell.ch << 8u) | cell.attr : kBlank;
            const Cell there = shown.cell(row, col);
            have[row][col - 1] = shown.knows(row, col) ? (there.ch << 8u) | there.attr : kUnknown;
            marked[row] += shows;
            stays[row] += want[row][col - 1] == have[row][col - 1];
        }
    }
    struct Scored {
        Band band;
        int gain;
    };
    std::vector<Scored> found;
    for (int shift = -(kScreenRows - 1); shift <= kScreenRows - 1; ++shift) {
        if (shift == 0) continue;
        int first = 0, last = 0, gain = 0, gap = 0;
        auto close = [&] {
            if (first == 0) return;
            // The rows the moved ones come from lie in the band too.
            Band band = shift > 0 ? Band{first, last + shift, shift} : Band{first + shift, last, shift};
            band.top = std::max(band.top, 1);
            band.bottom = std::min(band.bottom, kScreenRows);
            if (gain >= 2 * kCellsWorthAScroll && band.bottom - band.top + 1 > std::abs(shift))
                found.push_back({band, gain});
            first = last = gain = gap = 0;
        };
        for (int row = 1; row <= kScreenRows; ++row) {
            const int from = row + shift;
            int moved = 0;
            // A row whose characters, all moved, would not pay is not compared.
            if (from >= 1 && from <= kScreenRows && marked[row] - stays[row] >= kCellsWorthAScroll) {
                for (int col = 0; col < kScreenCols; ++col) moved += want[row][col] == have[from][col];
            }
            if (moved - stays[row] >= kCellsWorthAScroll) {
                if (first == 0) first = row;
                last = row;
                gain += moved - stays[row];
                gap = 0;
            } else if (first != 0 && ++gap > kLongestGap) {
                close();
            }
        }
        close();
    }
    std::sort(found.begin(), found.end(), [](const Scored& a, const Scored& b) { return a.gain > b.gain; });
    std::vector<Band> bands;
    for (std::size_t i = 0; i < found.size() && i < kBandsTried; ++i) bands.push_back(found[i].band);
    return bands;
}

std::string TerminalWriter::scroll(const Band& band, const Screen& screen, ShownScreen& shown) {
    // A row brought in at the bottom would need the bottom right cell, which
    // such a terminal cannot be given.
    if (band.bottom == kScreenRows && skipsCell(kScreenRows, kScreenCols)) return {};
    const int n = std::abs(band.shift);
    const bool up = band.shift > 0;
    auto repeat = [](const std::string& one, const std::string& many, int count) {
        if (!many.empty() && (one.empty() || formatCapability(many, count).size() < one.size() * count))
            return formatCapability(many, count);
        if (one.empty()) return std::string();
        std::string out;
        for (int i = 0; i < count; ++i) out += one;
        return out;
    };
    auto at = [this](int row) { return formatCapability(caps_.cursorAddress, row - 1, 0); };
    std::string best;
    auto consider = [&best](std::string candidate) {
        if (!candidate.empty() && (best.empty() || candidate.size() < best.size())) best = std::move(candidate);
    };
    // A scroll region: the rows move within it, the cursor at its edge.
    if (!caps_.scrollRegion.empty()) {
        const std::string moves = up ? repeat(caps_.scrollForward, caps_.scrollForwardBy, n)
                                     : repeat(caps_.scrollReverse, caps_.scrollReverseBy, n);
        if (!moves.empty()) {
            consider(formatCapability(caps_.scrollRegion, band.top - 1, band.bottom - 1) + at(up ? band.bottom : band.top) +
                     moves + formatCapability(caps_.scrollRegion, 0, rows_ - 1));
        }
    }
    // Deleting rows at one edge of the band and inserting as many at the
    // other: the rows below the band come back where they were.
    const std::string deleted = repeat(caps_.deleteLine, caps_.deleteLines, n);
    const std::string inserted = repeat(caps_.insertLine, caps_.insertLines, n);
    if (!deleted.empty() && !inserted.empty()) {
        const bool reachesBottom = band.bottom >= rows_;
        if (up) {
            consider(at(band.top) + deleted + (reachesBottom ? std::string() : at(band.bottom - n + 1) + inserted));
        } else {
            consider((reachesBottom ? std::string() : at(band.bottom - n + 1) + deleted) + at(band.top) + inserted);
        }
    }
    if (best.empty()) return best;
    // What the terminal brings in: blanks in the colours set where it erases
    // in them (so they are set first to those of most blanks of the rows
    // brought in), else nothing known. Where the cursor is afterwards differs
    // between terminals.
    std::string colours;
    if (erasesInColour()) {
        const int first = up ? band.bottom - n + 1 : band.top;
        std::array<int, 256> blanks{};
        for (int row = first; row < first + n; ++row) {
            for (int col = 1; col <= kScreenCols; ++col) {
                const Cell cell = screen.cell(row, col);
                if (glyphs_[cell.ch].bytes == " " && erasableIn(cell.attr)) ++blanks[cell.attr];
            }
        }
        const auto most = std::max_element(blanks.begin(), blanks.end());
        const auto attribute = static_cast<std::uint8_t>(most - blanks.begin());
        if (*most > 0 && !(state_.attribute && looksAlike(Cell{' ', attribute}, *state_.attribute)))
            setAttribute(colours, attribute);
    }
    best = colours + best;
    std::optional<Cell> blank;
    if (state_.attribute && erasableIn(*state_.attribute)) blank = Cell{' ', *state_.attribute};
    shown.scroll(band.top, band.bottom, band.shift, blank);
    state_.positionKnown = false;
    return best;
}

std::string TerminalWriter::update(const Screen& screen, ShownScreen& shown) {
    const std::vector<CellRun> runs = shown.changes(screen);
    const State before = state_;
    std::string best = paint(screen, runs);
    // A scroll pays only where several rows changed.
    const bool severalRows = runs.size() >= 2 && runs.front().row != runs.back().row;
    std::optional<ShownScreen> scrolled;
    State after = state_;
    if (severalRows) {
        for (const Band& band : bandsThatMoved(screen, shown)) {
            state_ = before;
            ShownScreen trial = shown;
            std::string bytes = scroll(band, screen, trial);
            if (bytes.empty() || bytes.size() >= best.size()) continue;
            bytes += paint(screen, trial.changes(screen));
            if (bytes.size() < best.size()) {
                best = std::move(bytes);
                scrolled = trial;
                after = state_;
            }
        }
    }
    state_ = after;
    if (scrolled) shown = *scrolled;
    shown.update(screen);
    return best;
}

std::string TerminalWriter::beginFrame() const { return formatCapability(caps_.synchronizedOutput, 1); }

std::string TerminalWriter::endFrame() const { return formatCapability(caps_.synchronizedOutput, 2); }

std::string TerminalWriter::clearIn(std::optional<std::uint8_t> colours) {
    std::string out;
    state_.attribute.reset();
    if (colours) {
        setAttribute(out, *colours);
    } else {
        out += caps_.resetAttributes;
    }
    if (glyphs_.usesAlternate()) {
        out += caps_.exitAlternateCharset;
        state_.alternate = false;
    }
    out += caps_.clearScreen;
    // The clear puts the cursor home.
    state_.positionKnown = true;
    state_.row = 1;
    state_.col = 1;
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
    if (state_.cursorShown != false) {
        out += caps_.cursorInvisible;
        state_.cursorShown = false;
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
    state_.positionKnown = false;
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
    // A frame a program began for the next is ended: the shell's output shows.
    std::string out = endFrame() + caps_.resetAttributes + caps_.cursorNormal;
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
