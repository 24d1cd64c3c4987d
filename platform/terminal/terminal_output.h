#pragma once
// The bytes sent to the terminal. TerminalCapabilities holds a terminal's
// control strings as its terminfo description gives them; TerminalWriter
// turns changed cells, colours and the cursor into the shortest bytes it
// finds, remembering where the terminal's cursor is and which colours are
// set, so that a typed character costs one byte. The writer only makes bytes:
// it can be tested without a terminal.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_diff.h"

namespace zp {

struct TerminalCapabilities {
    std::string cursorAddress;     // cup: row, column from 0
    std::string cursorRight;       // cuf: count
    std::string cursorLeft;        // cub: count
    std::string cursorLeftOne;     // cub1
    std::string cursorDown;        // cud: count
    std::string cursorDownOne;     // cud1
    std::string cursorUp;          // cuu: count
    std::string cursorUpOne;       // cuu1
    std::string columnAddress;     // hpa: column from 0
    std::string rowAddress;        // vpa: row from 0
    std::string carriageReturn;    // cr
    std::string clearScreen;       // clear: and the cursor home
    std::string clearToLineEnd;    // el
    std::string eraseCharacters;   // ech: count, the cursor stays
    std::string scrollRegion;      // csr: first and last row from 0
    std::string scrollForward;     // ind: at the region's last row, its rows move up one
    std::string scrollForwardBy;   // indn: count
    std::string scrollReverse;     // ri: at the region's first row, its rows move down one
    std::string scrollReverseBy;   // rin: count
    std::string deleteLine;        // dl1: the rows below the cursor's move up one
    std::string deleteLines;       // dl: count
    std::string insertLine;        // il1: the cursor's row and those below move down one
    std::string insertLines;       // il: count
    // Sync (an extended capability): with 1 the terminal holds what it gets
    // until it is given 2, then shows it at once (DEC private mode 2026).
    std::string synchronizedOutput;
    std::string resetAttributes;   // sgr0
    std::string bold;              // bold
    std::string blink;             // blink
    std::string reverse;           // rev
    std::string setForeground;     // setaf: ANSI colour number
    std::string setBackground;     // setab
    std::string cursorInvisible;   // civis
    std::string cursorNormal;      // cnorm
    std::string enterAlternateScreen;  // smcup
    std::string exitAlternateScreen;   // rmcup
    std::string autoMarginsOff;    // rmam
    std::string autoMarginsOn;     // smam
    std::string bell;              // bel
    std::string alternateCharset;  // acsc: VT100 line-drawing letters and the bytes the terminal takes for them
    std::string enterAlternateCharset;   // smacs
    std::string exitAlternateCharset;    // rmacs
    std::string enableAlternateCharset;  // enacs
    std::string flash;             // flash
    int colors = 0;                // colors
    bool autoMargins = false;      // am
    bool wrapGlitch = false;       // xenl: writing the last column does not wrap yet
    bool backColourErase = false;  // bce: what is erased takes the background colour set
    int lines = 0;                 // lines, when the terminal cannot be asked
    int columns = 0;               // cols
    // The key sequences of the description, with the PC keys they stand for.
    std::vector<std::pair<std::string, Key>> keySequences;

    // The description of `terminalType`. Throws std::runtime_error when it is
    // not known or cannot place the cursor. The strings without parameters
    // come already through terminfo's tputs, so their padding marks ("$<5>")
    // are turned into what the description asks for; the description stays
    // the current one of the process for formatCapability.
    static TerminalCapabilities load(const std::string& terminalType);
};

// A capability with its parameters filled in (tiparm), then through tputs
// for its padding.
std::string formatCapability(const std::string& capability, int first, int second = 0);

// Writes a capability straight to `fd` through tputs, which waits out the
// delays it asks for on the way (the flash of the screen).
void sendCapability(const std::string& capability, int fd);

// How a PC attribute is shown: ANSI colour numbers (-1: none), and modes.
struct TerminalAttribute {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    friend bool operator==(const TerminalAttribute&, const TerminalAttribute&) = default;
};

// PC colours 0-7 are black, blue, green, cyan, red, magenta, brown, light
// grey; 8-15 their bright forms, shown as ANSI 8-15 on terminals of 16
// colours or more and with bold on others. Bit 7 blinks. Without colours the
// background shows as reverse video.
TerminalAttribute terminalAttributeOf(std::uint8_t attribute, int colors);

// The glyphs for a locale's character set on a terminal: its alternate
// character set only when it can be entered and left.
GlyphTable glyphTableFor(const LocaleCharset& charset, const TerminalCapabilities& caps);

// The keys that end the suite while the window is too small, as the message names them.
inline constexpr const char* kTooSmallQuitKeys = "F1, Esc, Q or Ctrl-C";

class TerminalWriter {
public:
    // `glyphs`: how the characters reach this terminal (UTF-8 unless told).
    TerminalWriter(TerminalCapabilities capabilities, int rows, int columns, GlyphTable glyphs = GlyphTable());

    const TerminalCapabilities& capabilities() const { return caps_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    void resize(int rows, int columns);

    // Where the cursor is, which colours are set and whether the cursor shows
    // are not known (a program that takes over the terminal from another).
    void forgetState();

    // The bytes that put the runs of `screen` on the terminal, then its cursor.
    // The runs go out in the order that costs the fewest bytes (a colour
    // already set first); where the terminal erases in the colours set, a
    // stretch of blanks is written, erased (ech) or erased to the end of its
    // row (el), whichever costs least with the move that follows it.
    std::string paint(const Screen& screen, const std::vector<CellRun>& runs);

    // The bytes that make the terminal show `screen` where it shows `shown`,
    // which then holds what the terminal shows. Where a band of rows of the
    // picture moved up or down together (a list scrolled) and the terminal
    // can scroll a band of rows (csr with ind/indn or ri/rin, or dl and il),
    // the terminal moves those rows itself when that, with the cells still
    // to send afterwards, costs fewer bytes than sending the cells.
    std::string update(const Screen& screen, ShownScreen& shown);

    // Synchronized output, where the terminal has it (Sync); nothing elsewhere.
    std::string beginFrame() const;
    std::string endFrame() const;

    // Blanks the whole terminal in its own colours.
    std::string clear();
    // Blanks the whole terminal for `screen`: in the colours of most of its
    // blank cells where the terminal erases in the colours set, so that
    // painting it afterwards sends only the rest. `shown` then holds what
    // the terminal shows.
    std::string clear(const Screen& screen, ShownScreen& shown);
    // A terminal too small for the screen: a message in place of it, which
    // names the keys that leave the suite meanwhile (kTooSmallQuitKeys).
    std::string tooSmall();

    // Taking the terminal over from the shell (the clear is left to the
    // first picture: see clear(screen, shown)), and giving it back.
    std::string enter(bool alternateScreen) const;
    std::string leave(bool alternateScreen) const;

    // The bell, nothing when the terminal has none (it flashes instead: see
    // TerminalCapabilities::flash and sendCapability).
    std::string bell() const;

private:
    // For each row, the column from which it was erased to its end (0: none).
    using ErasedToLineEnd = std::array<int, kScreenRows + 1>;

    // What the writer knows of the terminal's cursor and pen.
    struct State {
        bool positionKnown = false;
        int row = 0;
        int col = 0;
        std::optional<std::uint8_t> attribute;
        std::optional<bool> cursorShown;
        std::optional<bool> alternate;  // whether the alternate character set is on
    };

    // Rows top..bottom of the picture whose contents moved by `shift` rows
    // (up when positive).
    struct Band {
        int top;
        int bottom;
        int shift;
    };

    std::string movement(int row, int col, const Screen& screen) const;
    std::string along(int row, int fromCol, int col, const Screen& screen) const;
    std::string vertical(int fromRow, int row) const;
    std::vector<Band> bandsThatMoved(const Screen& screen, const ShownScreen& shown) const;
    std::string scroll(const Band& band, const Screen& screen, ShownScreen& shown);
    void moveTo(std::string& out, int row, int col, const Screen& screen);
    std::string attributeChange(std::uint8_t attribute, bool& reset) const;
    void setAttribute(std::string& out, std::uint8_t attribute);
    void setAlternate(std::string& out, bool alternate);
    bool skipsCell(int row, int col) const;
    bool erasesInColour() const;
    bool erasableIn(std::uint8_t attribute) const;
    bool looksAlike(Cell cell, std::uint8_t attribute) const;
    bool blankIn(Cell cell, std::uint8_t attribute) const;
    std::string clearIn(std::optional<std::uint8_t> colours);
    std::size_t colourCost(const CellRun& run, const Screen& screen) const;
    bool eraseBlanks(std::string& out, const Screen& screen, const CellRun& run, int nextOnRow, int& col,
                     ErasedToLineEnd& erased);
    void paintRun(std::string& out, const Screen& screen, const CellRun& run, int nextOnRow, ErasedToLineEnd& erased);

    TerminalCapabilities caps_;
    int rows_;
    int columns_;
    State state_;
    GlyphTable glyphs_;
};

}  // namespace zp
