// Lists that scroll: the writer moves the rows that moved with the
// terminal's own scroll where the terminal has one, and sends the cells
// elsewhere. Both ways must leave the same picture; what the terminal does
// with the bytes is played on the model of tests/support/terminal_model.h.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_output.h"
#include "tests/support/terminal_model.h"

namespace zp {
namespace {

TerminalCapabilities plainAnsi(bool backColourErase) {
    TerminalCapabilities caps;
    caps.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
    caps.cursorRight = "\x1b[%p1%dC";
    caps.cursorLeft = "\x1b[%p1%dD";
    caps.cursorLeftOne = "\b";
    caps.carriageReturn = "\r";
    caps.clearScreen = "\x1b[H\x1b[2J";
    caps.clearToLineEnd = "\x1b[K";
    caps.resetAttributes = "\x1b[m";
    caps.bold = "\x1b[1m";
    caps.blink = "\x1b[5m";
    caps.reverse = "\x1b[7m";
    caps.setForeground = "\x1b[3%p1%dm";
    caps.setBackground = "\x1b[4%p1%dm";
    caps.cursorInvisible = "\x1b[?25l";
    caps.cursorNormal = "\x1b[?25h";
    caps.colors = 8;
    caps.autoMargins = true;
    caps.wrapGlitch = true;
    caps.backColourErase = backColourErase;
    if (backColourErase) caps.eraseCharacters = "\x1b[%p1%dX";
    return caps;
}

// The ways of scrolling terminals have, each alone, and none.
struct TerminalKind {
    const char* name;
    TerminalCapabilities caps;
    bool scrolls;
};

std::vector<TerminalKind> terminalKinds() {
    TerminalCapabilities region = plainAnsi(true);
    region.scrollRegion = "\x1b[%i%p1%d;%p2%dr";
    region.scrollForward = "\n";
    region.scrollReverse = "\x1bM";
    TerminalCapabilities counted = region;
    counted.scrollForwardBy = "\x1b[%p1%dS";
    counted.scrollReverseBy = "\x1b[%p1%dT";
    TerminalCapabilities lines = plainAnsi(true);
    lines.deleteLine = "\x1b[M";
    lines.deleteLines = "\x1b[%p1%dM";
    lines.insertLine = "\x1b[L";
    lines.insertLines = "\x1b[%p1%dL";
    TerminalCapabilities rowMoves = region;
    rowMoves.cursorDownOne = "\n";
    rowMoves.cursorUpOne = "\x1b[A";
    rowMoves.cursorDown = "\x1b[%p1%dB";
    rowMoves.cursorUp = "\x1b[%p1%dA";
    rowMoves.columnAddress = "\x1b[%i%p1%dG";
    rowMoves.rowAddress = "\x1b[%i%p1%dd";
    TerminalCapabilities noErase = plainAnsi(false);
    noErase.scrollRegion = region.scrollRegion;
    noErase.scrollForward = region.scrollForward;
    noErase.scrollReverse = region.scrollReverse;
    return {
        {"scroll region with ind and ri", region, true},
        {"scroll region with indn and rin", counted, true},
        {"lines deleted and inserted", lines, true},
        {"scroll region and moves by rows", rowMoves, true},
        {"scroll region, no erase in colour", noErase, true},
        {"no scroll: every cell sent", plainAnsi(true), false},
    };
}

// A browse list as the store control program shows it: a framed window
// over a blue screen, its bar fixed on the middle row; a move changes the
// characters of every line and leaves the bar where it is.
struct BrowseScreen {
    std::vector<std::string> lines;
    int top = 0;                  // the line on the window's first row
    bool tableBehind = false;     // other text on the rows of the window

    static constexpr int kFrameTop = 7, kLeft = 27, kRows = 10, kWidth = 25, kBar = 5;

    void draw(Screen& screen) const {
        screen.color(7, 1);
        screen.clear();
        screen.color(15, 4);
        screen.printAt(1, 1, std::string(80, ' '));
        screen.printAt(1, 27, "Maintain Store Control File");
        screen.color(7, 1);
        if (tableBehind) {
            for (int row = 3; row <= 22; ++row) {
                screen.printAt(row, 2, "table row " + std::to_string(row) + std::string(row % 5, '.'));
                screen.printAt(row, 60, std::to_string(row * 37) + " D");
            }
        }
        screen.color(15, 4);
        screen.printAt(kFrameTop, kLeft - 1, "+" + std::string(kWidth, '-') + "+");
        for (int i = 1; i <= kRows; ++i) {
            screen.color(15, 4);
            screen.printAt(kFrameTop + i, kLeft - 1, "|");
            screen.printAt(kFrameTop + i, kLeft + kWidth, "|");
            screen.color(i == kBar ? 15 : 7, i == kBar ? 4 : 1);
            const int at = top + i - 1;
            std::string text = at >= 0 && at < static_cast<int>(lines.size()) ? lines[at] : std::string();
            text.resize(kWidth, ' ');
            screen.printAt(kFrameTop + i, kLeft, text);
        }
        screen.color(15, 1);
        screen.printAt(kFrameTop + kRows + 1, kLeft - 1, "+" + std::string(kWidth, '-') + "+");
        screen.printAt(25, 1, "Browse functions... | ESC-end search | PgDn | PgUp | scroll |");
    }
};

BrowseScreen storeList(bool tableBehind) {
    BrowseScreen list;
    list.lines.assign(4, "");
    const char* names[] = {"Main Street Grill", "Harbor Cafe",    "Airport Diner",  "Mall Food Court",
                           "Riverside Deli",    "College Corner", "Station Snacks", "Hilltop Pizza",
                           "Beach Shack",       "Old Town Tavern", "Market Square", "Lakeside Bistro"};
    for (int store = 1; store <= 98; ++store) {
        std::string number = std::to_string(store);
        list.lines.push_back(std::string(3 - number.size(), '0') + number + " # " + names[(store * 5) % 12]);
    }
    list.lines.insert(list.lines.end(), 5, "");
    list.tableBehind = tableBehind;
    return list;
}

// Where the list goes, one picture after another: a line down, up, several
// lines at once, a page, past the start.
const std::vector<int> kMoves = {1, 1, -1, 3, 10, -2, -10, -30, 1, 7};

struct Played {
    std::vector<std::size_t> bytes;  // for each move
};

Played playMoves(const TerminalKind& kind, bool tableBehind) {
    Played played;
    TerminalWriter writer(kind.caps, kScreenRows, kScreenCols);
    test::TerminalModel terminal(kind.caps.backColourErase);
    ShownScreen shown;
    BrowseScreen list = storeList(tableBehind);
    list.top = 20;
    Screen screen;
    list.draw(screen);
    std::string bytes = writer.clear(screen, shown);
    bytes += writer.update(screen, shown);
    terminal.play(bytes);
    EXPECT_EQ(terminal.differences(screen), "") << "the first picture";
    for (int move : kMoves) {
        SCOPED_TRACE("a move of " + std::to_string(move) + " from line " + std::to_string(list.top));
        list.top = std::max(0, std::min(list.top + move, static_cast<int>(list.lines.size()) - BrowseScreen::kRows));
        list.draw(screen);
        bytes = writer.update(screen, shown);
        terminal.play(bytes);
        EXPECT_EQ(terminal.differences(screen), "");
        EXPECT_TRUE(terminal.wholeScreenScrolls()) << "a scroll region was left behind";
        // What the writer takes the terminal to show is what it shows.
        EXPECT_TRUE(shown.changes(screen).empty());
        played.bytes.push_back(bytes.size());
    }
    return played;
}

TEST(TerminalScrollTest, ScrollAndFallbackLeaveTheSamePicture) {
    for (bool tableBehind : {false, true}) {
        SCOPED_TRACE(tableBehind ? "a list over a table" : "a list on a plain screen");
        std::vector<Played> plays;
        for (const TerminalKind& kind : terminalKinds()) {
            SCOPED_TRACE(kind.name);
            plays.push_back(playMoves(kind, tableBehind));
        }
        if (tableBehind) continue;
        // On a plain screen a move of a line costs less where the terminal
        // scrolls than the cells sent one by one, and the moves in all no more.
        const Played& fallback = plays.back();
        auto total = [](const Played& p) {
            std::size_t sum = 0;
            for (std::size_t b : p.bytes) sum += b;
            return sum;
        };
        for (std::size_t k = 0; k + 1 < plays.size(); ++k) {
            SCOPED_TRACE(terminalKinds()[k].name);
            EXPECT_LT(plays[k].bytes[0], fallback.bytes[0]);
            EXPECT_LE(total(plays[k]), total(fallback));
        }
    }
}

TEST(TerminalScrollTest, OnlyTheNewLineAndTheBarFollowTheScroll) {
    TerminalKind kind = terminalKinds()[0];
    TerminalWriter writer(kind.caps, kScreenRows, kScreenCols);
    ShownScreen shown;
    BrowseScreen list = storeList(false);
    list.top = 20;
    Screen screen;
    list.draw(screen);
    writer.clear(screen, shown);
    writer.update(screen, shown);

    list.top = 21;
    list.draw(screen);
    const std::string bytes = writer.update(screen, shown);
    // The window's rows (8-17) move up one in a region of their own, which
    // is then the whole screen again.
    const std::string scrolled = "\x1b[8;17r\x1b[17;1H\n\x1b[1;25r";
    const std::size_t at = bytes.find(scrolled);
    ASSERT_NE(at, std::string::npos) << ::testing::PrintToString(bytes);
    // Before it at most the colours of the row it brings in.
    EXPECT_LE(at, 13u) << ::testing::PrintToString(bytes);
    const std::string rest = bytes.substr(at + scrolled.size());
    // Then the row the bar left (11), the bar's (12) and the new last row
    // (17): nothing of the other rows of the window.
    for (int row = 8; row <= 16; ++row) {
        if (row == 11 || row == 12) continue;
        EXPECT_EQ(rest.find("\x1b[" + std::to_string(row) + ";"), std::string::npos) << row << ": " << bytes;
    }
    EXPECT_NE(rest.find("\x1b[17;"), std::string::npos) << bytes;
    EXPECT_LT(bytes.size(), 180u) << ::testing::PrintToString(bytes);
}

TEST(TerminalScrollTest, ANewPictureOrATypedKeyIsNeverScrolled) {
    TerminalKind kind = terminalKinds()[0];
    TerminalWriter writer(kind.caps, kScreenRows, kScreenCols);
    ShownScreen shown;
    Screen screen;
    BrowseScreen list = storeList(false);
    list.draw(screen);
    writer.clear(screen, shown);
    writer.update(screen, shown);
    // Another screen altogether: rows of blanks that "match" a shifted
    // blank row are no reason to scroll.
    screen.color(7, 1);
    screen.clear();
    screen.printAt(3, 10, "SYSTEM OPTIONS");
    std::string bytes = writer.update(screen, shown);
    EXPECT_EQ(bytes.find("\x1b[1;25r"), std::string::npos) << ::testing::PrintToString(bytes);
    screen.printAt(12, 20, "7");
    EXPECT_EQ(writer.update(screen, shown).find("\x1b[1;25r"), std::string::npos);
}

}  // namespace
}  // namespace zp
