#include "platform/terminal/terminal_output.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/terminal_model.h"

namespace zp {
namespace {

// An ANSI terminal of 8 colours, written out so the expected bytes are plain.
TerminalCapabilities ansiTerminal() {
    TerminalCapabilities caps;
    caps.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
    caps.cursorRight = "\x1b[%p1%dC";
    caps.cursorLeft = "\x1b[%p1%dD";
    caps.cursorLeftOne = "\b";
    caps.carriageReturn = "\r";
    caps.clearScreen = "\x1b[H\x1b[2J";
    caps.resetAttributes = "\x1b[m";
    caps.bold = "\x1b[1m";
    caps.blink = "\x1b[5m";
    caps.reverse = "\x1b[7m";
    caps.setForeground = "\x1b[3%p1%dm";
    caps.setBackground = "\x1b[4%p1%dm";
    caps.cursorInvisible = "\x1b[?25l";
    caps.cursorNormal = "\x1b[?25h";
    caps.enterAlternateScreen = "\x1b[?1049h";
    caps.exitAlternateScreen = "\x1b[?1049l";
    caps.bell = "\a";
    caps.flash = "\x1bg";
    caps.colors = 8;
    caps.autoMargins = true;
    caps.wrapGlitch = true;
    return caps;
}

std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1b) {
            out += "\\e";
        } else if (c < 32) {
            out += "^" + std::string(1, static_cast<char>(c + 64));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The texts written after each cursor placement (ESC [ row ; col H).
struct Placed {
    int row;
    int col;
    std::string text;
};
std::vector<Placed> placedTexts(const std::string& bytes) {
    std::vector<Placed> out;
    std::size_t at = 0;
    while ((at = bytes.find("\x1b[", at)) != std::string::npos) {
        std::size_t semicolon = bytes.find(';', at);
        std::size_t h = bytes.find('H', at);
        std::size_t next = bytes.find('\x1b', at + 1);
        if (semicolon == std::string::npos || h == std::string::npos || h > next || semicolon > h) {
            at += 2;
            continue;
        }
        int row = std::stoi(bytes.substr(at + 2, semicolon - at - 2));
        int col = std::stoi(bytes.substr(semicolon + 1, h - semicolon - 1));
        out.push_back({row, col, bytes.substr(h + 1, next == std::string::npos ? std::string::npos : next - h - 1)});
        at = h + 1;
    }
    return out;
}

// A writer that has shown `screen` in full, as after the first flush.
struct PaintedFixture : ::testing::Test {
    PaintedFixture() : writer(ansiTerminal(), kScreenRows, kScreenCols) {
        screen.color(7, 0);
        screen.clear();
        screen.color(0, 7);
        screen.printAt(22, 20, "..........");
        screen.locate(22, 20);
        screen.showCursor(true);  // a field is being typed there
        flush();
    }
    std::string flush() { return writer.paint(screen, shown.update(screen)); }

    Screen screen;
    ShownScreen shown;
    TerminalWriter writer;
};

TEST_F(PaintedFixture, TypedCharacterCostsOneByte) {
    screen.color(0, 7);
    screen.printAt(22, 20, "A");
    EXPECT_EQ(visible(flush()), "\\e[30m\\e[47mA");  // the field's colours, once
    screen.printAt(22, 21, "B");
    EXPECT_EQ(visible(flush()), "B");
    screen.printAt(22, 22, "C");
    EXPECT_EQ(visible(flush()), "C");
}

TEST_F(PaintedFixture, BackspaceInAFieldStepsBackAndForth) {
    screen.color(0, 7);
    screen.printAt(22, 20, "AB");
    flush();
    screen.printAt(22, 21, ".");
    screen.locate(22, 21);
    EXPECT_EQ(visible(flush()), "^H.^H");
}

TEST_F(PaintedFixture, NothingChangedSendsNothing) {
    EXPECT_EQ(flush(), "");
}

TEST_F(PaintedFixture, MenuBarMoveSendsTwoLinesAndTheirColours) {
    // The bar (bright white on blue) leaves row 6 for row 7; the cursor is hidden.
    screen.showCursor(false);
    screen.color(15, 1);
    screen.printAt(6, 51, " System options     ");
    screen.color(7, 0);
    screen.printAt(7, 51, " Polling            ");
    flush();

    screen.color(7, 0);
    screen.printAt(6, 51, " System options     ");
    screen.color(15, 1);
    screen.printAt(7, 51, " Polling            ");
    // The new bar first, in the colours already set; the colours change once.
    EXPECT_EQ(visible(flush()),
              "\\e[7;51H Polling            "
              "\\e[6;51H\\e[m\\e[37m\\e[40m System options     ");

    screen.color(15, 1);
    screen.printAt(6, 51, " System options     ");
    screen.color(7, 0);
    screen.printAt(7, 51, " Polling            ");
    // Now the old bar is in the colours set: it goes first.
    EXPECT_EQ(visible(flush()),
              "\\e[7;51H Polling            "
              "\\e[6;51H\\e[1m\\e[44m System options     ");
}

TEST_F(PaintedFixture, TheFieldTakingTheCursorKeepsItsColoursForTyping) {
    // The field on row 22 is left in plain colours; the next one, on row 23,
    // takes the field colours and the cursor.
    screen.color(7, 0);
    screen.printAt(23, 20, "..........");
    flush();
    screen.color(0, 7);
    screen.printAt(22, 20, "AB");
    screen.locate(22, 22);
    flush();
    screen.color(7, 0);
    screen.printAt(22, 20, "AB        ");
    screen.color(0, 7);
    screen.printAt(23, 20, "..........");
    screen.locate(23, 20);
    flush();
    screen.printAt(23, 20, "C");
    EXPECT_EQ(visible(flush()), "C");
}

TEST_F(PaintedFixture, CursorMovesTheShortestWay) {
    screen.color(7, 0);
    screen.printAt(5, 1, "abcdefghijklmnopqrstuvwxyz");
    screen.locate(5, 10);
    flush();
    struct Case {
        int row, col;
        const char* bytes;
    };
    const Case cases[] = {
        {5, 10, ""},
        {5, 9, "^H"},
        {5, 3, "\\e[7D"},
        {5, 1, "^M"},
        {5, 12, "jk"},          // the two cells in between, written again
        {5, 40, "\\e[30C"},
        {6, 10, "\\e[6;10H"},
    };
    for (const Case& c : cases) {
        screen.locate(5, 10);
        flush();
        screen.locate(c.row, c.col);
        EXPECT_EQ(visible(flush()), c.bytes) << c.row << "," << c.col;
    }
}

TEST_F(PaintedFixture, CellsInOtherColoursAreNotRewrittenToMove) {
    screen.color(7, 0);
    screen.printAt(5, 1, "ab");
    screen.color(14, 1);
    screen.printAt(5, 3, "cd");
    screen.color(7, 0);
    screen.printAt(5, 5, "e");
    screen.locate(5, 1);
    flush();
    screen.printAt(5, 1, "x");  // attribute 0x07 now set; cells 2-4 differ in colour
    screen.locate(5, 5);
    EXPECT_EQ(visible(flush()), "x\\e[3C");
}

TEST_F(PaintedFixture, CursorVisibilityIsSentWhenItChanges) {
    screen.showCursor(false);
    EXPECT_EQ(visible(flush()), "\\e[?25l");
    EXPECT_EQ(visible(flush()), "");
    screen.showCursor(true);
    EXPECT_EQ(visible(flush()), "\\e[?25h");
}

TEST_F(PaintedFixture, DroppingBlinkOrBoldResetsTheAttributes) {
    screen.color(7 + 16, 0);
    screen.printAt(10, 1, "W");
    screen.color(7, 0);
    screen.printAt(10, 2, "x");
    screen.locate(10, 3);
    EXPECT_EQ(visible(flush()), "\\e[10;1H\\e[5mW\\e[m\\e[37m\\e[40mx");
}

TEST_F(PaintedFixture, ForgottenStateStartsAfresh) {
    // A program that took the terminal over knows neither cursor nor colours.
    writer.forgetState();
    screen.color(0, 7);
    screen.printAt(22, 20, "A");
    EXPECT_EQ(visible(flush()), "\\e[22;20H\\e[m\\e[30m\\e[47mA\\e[?25h");
}

TEST_F(PaintedFixture, AfterTheLastColumnTheCursorIsPlacedAgain) {
    // Where the cursor is after the margin differs between terminals.
    screen.color(7, 0);
    screen.printAt(3, 80, "x");
    screen.printAt(4, 1, "y");
    screen.locate(4, 2);
    EXPECT_EQ(visible(flush()), "\\e[3;80Hx\\e[4;1Hy");
}

TEST(TerminalWriterTest, BottomRightCellLeftAloneWhereWritingItScrolls) {
    TerminalCapabilities caps = ansiTerminal();
    caps.wrapGlitch = false;
    TerminalWriter writer(caps, kScreenRows, kScreenCols);
    Screen screen;
    screen.showCursor(false);
    std::string bytes = writer.paint(screen, {{25, 78, 80}});
    EXPECT_EQ(visible(bytes), "\\e[?25l\\e[25;78H\\e[m\\e[37m\\e[40m  ");

    // A wider terminal has no such cell in the screen's area.
    TerminalWriter wide(caps, kScreenRows, 100);
    EXPECT_EQ(visible(wide.paint(screen, {{25, 80, 80}})), "\\e[?25l\\e[25;80H\\e[m\\e[37m\\e[40m ");
}

TEST(TerminalWriterTest, ColoursOfPcAttributes) {
    struct Case {
        std::uint8_t attribute;
        int colors;
        TerminalAttribute shown;
    };
    const Case cases[] = {
        {0x07, 8, {7, 0, false, false, false}},
        {0x1F, 8, {7, 4, true, false, false}},      // bright white on blue: bold
        {0x1F, 256, {15, 4, false, false, false}},  // ... or the bright colour itself
        {0x4E, 16, {11, 1, false, false, false}},   // yellow on red
        {0x06, 8, {3, 0, false, false, false}},     // brown
        {0x13, 8, {6, 4, false, false, false}},     // cyan on blue
        {0x8A, 8, {2, 0, true, true, false}},       // blinking light green
        {0x00, 8, {0, 0, false, false, false}},     // an invisible frame
        {0x70, 0, {-1, -1, false, false, true}},    // no colours: reverse
        {0x0F, 0, {-1, -1, true, false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminalAttributeOf(c.attribute, c.colors), c.shown)
            << "attribute " << static_cast<int>(c.attribute) << " with " << c.colors << " colours";
    }
}

TEST(TerminalWriterTest, EnteringAndLeaving) {
    TerminalWriter writer(ansiTerminal(), 30, 100);
    // The clear waits for the first picture (clear(screen, shown)).
    EXPECT_EQ(visible(writer.enter(true)), "\\e[?1049h");
    EXPECT_EQ(visible(writer.enter(false)), "");
    EXPECT_EQ(visible(writer.leave(true)), "\\e[m\\e[?25h\\e[?1049l");
    // Without the alternate screen the shell goes on below the last picture.
    EXPECT_EQ(visible(writer.leave(false)), "\\e[m\\e[?25h\\e[30;1H^M^J");
}

TEST(TerminalWriterTest, BellOrNothingForAFlash) {
    TerminalCapabilities caps = ansiTerminal();
    EXPECT_EQ(TerminalWriter(caps, 25, 80).bell(), "\a");
    caps.bell.clear();
    EXPECT_EQ(TerminalWriter(caps, 25, 80).bell(), "");  // the terminal flashes through sendCapability
}

TEST(TerminalWriterTest, TooSmallMessageFitsTheWindow) {
    for (auto [rows, columns] : {std::pair{24, 80}, std::pair{25, 79}, std::pair{10, 30}, std::pair{3, 12}}) {
        TerminalWriter writer(ansiTerminal(), rows, columns);
        std::string bytes = writer.tooSmall();
        std::string words;
        for (const Placed& p : placedTexts(bytes)) {
            EXPECT_LE(p.row, rows);
            EXPECT_LE(p.col - 1 + static_cast<int>(p.text.size()), p.row == rows ? columns - 1 : columns) << p.text;
            words += p.text + " ";
        }
        SCOPED_TRACE(words);
        EXPECT_NE(words.find("This window is " + std::to_string(columns) + " x " + std::to_string(rows)),
                  std::string::npos);
        if (rows >= 10) {
            EXPECT_NE(words.find("80 x 25"), std::string::npos);
        }
    }
}

// ---------------------------------------------------------------------------
// Erasing in the colours set (bce). What the writer sends is played on a
// small model of an ANSI terminal (tests/support/terminal_model.h), and the
// picture it ends up with is compared with the screen.

TerminalCapabilities erasingTerminal() {
    TerminalCapabilities caps = ansiTerminal();
    caps.backColourErase = true;
    caps.clearToLineEnd = "\x1b[K";
    caps.eraseCharacters = "\x1b[%p1%dX";
    return caps;
}

using ModelTerminal = test::TerminalModel;

// Screens of the suite's kind: a background colour, a title bar, a framed
// menu, a field, key hints down to the bottom right cell.
void suiteScreen(Screen& screen) {
    screen.color(7, 1);
    screen.clear();
    screen.color(15, 4);
    screen.printAt(1, 1, std::string(80, ' '));
    screen.printAt(1, 36, "Main Menu");
    screen.color(15, 1);
    screen.printAt(7, 27, "+--------------------+");
    for (int row = 8; row <= 11; ++row) screen.printAt(row, 27, "|                    |");
    screen.printAt(12, 27, "+--------------------+");
    screen.color(7, 1);
    screen.printAt(8, 28, "    System setup");
    screen.printAt(9, 28, "    Printer setup");
    screen.color(15, 4);
    screen.printAt(10, 28, "     Modem setup    ");
    screen.color(0, 7);
    screen.printAt(20, 10, "Speed.......");
    screen.color(7, 1);
    screen.printAt(25, 1, "Up/Down: move   Enter: choose");
    screen.printAt(25, 70, "  [F1] quit");
}

void moveTheBar(Screen& screen) {
    screen.color(7, 1);
    screen.printAt(10, 28, "     Modem setup    ");
    screen.color(15, 4);
    screen.printAt(11, 28, "  Exit to main menu ");
}

void clearTheMenu(Screen& screen) {
    screen.color(7, 1);
    for (int row = 7; row <= 12; ++row) screen.printAt(row, 27, std::string(22, ' '));
    screen.color(0, 3);
    screen.printAt(15, 1, "a message in a cyan band");
    screen.printAt(15, 25, std::string(56, ' '));
}

void blinkingAndOtherForegrounds(Screen& screen) {
    screen.color(14, 1);  // other foreground, same background: blanks look the same
    screen.printAt(3, 1, "    yellow    ");
    screen.color(7 + 16, 1);  // blinking blanks are not what an erase makes
    screen.printAt(4, 1, "          x");
    screen.color(7, 2);
    screen.printAt(5, 1, "left");
    screen.printAt(5, 5, std::string(30, ' '));
    screen.printAt(5, 35, "right");
}

void nothing(Screen&) {}

TEST(TerminalWriterTest, PicturesComeOutRightWithErasesInTheColoursSet) {
    struct Case {
        const char* name;
        TerminalCapabilities caps;
        void (*first)(Screen&);
        void (*then)(Screen&);
    };
    const Case cases[] = {
        {"a suite screen, then the bar moves", erasingTerminal(), suiteScreen, moveTheBar},
        {"a suite screen, then the menu goes", erasingTerminal(), suiteScreen, clearTheMenu},
        {"blinking blanks and other foregrounds", erasingTerminal(), suiteScreen, blinkingAndOtherForegrounds},
        {"a blank screen in one colour", erasingTerminal(), [](Screen& s) { s.color(7, 1), s.clear(); }, nothing},
        {"a terminal that erases in its own colours", ansiTerminal(), suiteScreen, clearTheMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalWriter writer(c.caps, kScreenRows, kScreenCols);
        ModelTerminal terminal;
        ShownScreen shown;
        Screen screen;
        c.first(screen);
        std::string bytes = writer.clear(screen, shown);
        bytes += writer.paint(screen, shown.update(screen));
        terminal.play(bytes);
        EXPECT_EQ(terminal.differences(screen), "") << visible(bytes);

        c.then(screen);
        bytes = writer.paint(screen, shown.update(screen));
        terminal.play(bytes);
        EXPECT_EQ(terminal.differences(screen), "") << visible(bytes);
    }
}

TEST(TerminalWriterTest, FirstPictureClearsInItsOwnColoursAndSendsOnlyTheRest) {
    Screen screen;
    screen.color(7, 1);
    screen.clear();
    screen.color(15, 4);
    screen.printAt(1, 1, std::string(80, ' '));
    screen.printAt(1, 36, "Main Menu");
    screen.color(14, 1);
    screen.printAt(3, 1, "Store: none");

    TerminalWriter erasing(erasingTerminal(), kScreenRows, kScreenCols);
    ShownScreen shown;
    std::string bytes = erasing.clear(screen, shown);
    bytes += erasing.paint(screen, shown.update(screen));
    // One clear, in blue; the title bar's blanks erased, the rest of its row
    // to the end; the yellow text on blue in its colours, and nothing else.
    EXPECT_EQ(visible(bytes),
              "\\e[m\\e[37m\\e[44m\\e[H\\e[2J\\e[?25l"
              "\\e[1m\\e[41m\\e[35X\\e[35CMain Menu\\e[K"
              "\\e[3;1H\\e[33m\\e[44mStore: none");

    // Without erases in colour the clear is the terminal's own, and every cell goes out.
    TerminalWriter plain(ansiTerminal(), kScreenRows, kScreenCols);
    ShownScreen plainShown;
    std::string plainBytes = plain.clear(screen, plainShown);
    EXPECT_EQ(visible(plainBytes), "\\e[m\\e[H\\e[2J");
    std::vector<CellRun> runs = plainShown.update(screen);
    EXPECT_EQ(runs.size(), static_cast<std::size_t>(kScreenRows));
}

TEST(TerminalCapabilitiesTest, LoadsAnInstalledDescription) {
    TerminalCapabilities caps = TerminalCapabilities::load("xterm-256color");
    EXPECT_EQ(caps.colors, 256);
    EXPECT_EQ(formatCapability(caps.cursorAddress, 4, 9), "\x1b[5;10H");
    EXPECT_EQ(formatCapability(caps.setForeground, 12), "\x1b[94m");
    EXPECT_TRUE(caps.autoMargins);
    EXPECT_FALSE(caps.keySequences.empty());
}

TEST(TerminalCapabilitiesTest, ParametersAreFilledInAsTerminfoDoes) {
    // The common forms are filled in without terminfo's formatting, the
    // others (colours, padding) through it: the bytes are the same.
    TerminalCapabilities caps = TerminalCapabilities::load("xterm-256color");
    struct Case {
        const std::string& capability;
        int first, second;
        const char* bytes;
    };
    const Case cases[] = {
        {caps.cursorAddress, 0, 0, "\x1b[1;1H"},      {caps.cursorAddress, 24, 79, "\x1b[25;80H"},
        {caps.scrollRegion, 7, 16, "\x1b[8;17r"},      {caps.columnAddress, 28, 0, "\x1b[29G"},
        {caps.rowAddress, 11, 0, "\x1b[12d"},          {caps.cursorRight, 12, 0, "\x1b[12C"},
        {caps.cursorDown, 2, 0, "\x1b[2B"},            {caps.eraseCharacters, 5, 0, "\x1b[5X"},
        {caps.scrollForwardBy, 3, 0, "\x1b[3S"},       {caps.insertLines, 2, 0, "\x1b[2L"},
        {caps.setForeground, 12, 0, "\x1b[94m"},       {caps.setBackground, 4, 0, "\x1b[44m"},
        {caps.setForeground, 200, 0, "\x1b[38;5;200m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatCapability(c.capability, c.first, c.second), c.bytes) << c.bytes + 1;
        // Again, from what was kept of the first time.
        EXPECT_EQ(formatCapability(c.capability, c.first, c.second), c.bytes) << c.bytes + 1;
    }
    EXPECT_EQ(formatCapability("%p2%d%%%p1%d", 3, 4), "4%3");
}

TEST(TerminalCapabilitiesTest, UnknownTerminalTypeIsRefused) {
    EXPECT_THROW(TerminalCapabilities::load("no-such-terminal-type"), std::runtime_error);
    // A terminal that cannot place the cursor cannot show forms.
    EXPECT_THROW(TerminalCapabilities::load("dumb"), std::runtime_error);
}

}  // namespace
}  // namespace zp
