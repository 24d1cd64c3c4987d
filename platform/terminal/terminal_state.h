#pragma once
// The terminal as it was before the suite started, carried from program to
// program so that the last one can put it back.
//
// A hand-over replaces the process (exec) but keeps the terminal as the old
// program left it: in raw mode, perhaps on the alternate screen, showing the
// old program's picture. Only the first program, started from the shell, sees
// the terminal's own modes; it writes them, and whether it entered the
// alternate screen, into the environment variable ZP_TTY_STATE, which every
// later program inherits through exec. Each program reads it at start: it
// then neither saves the raw modes as the "original" ones nor enters the
// alternate screen again (xterm would clear it, a blank frame between two
// programs), and whichever program ends the suite restores the saved modes
// and leaves the alternate screen. A program handing over also records
// whether the terminal shows its screen at all (it does not while the window
// is too small), so that the next one knows whether it may send only the
// cells that differ.
//
// A program hands over without sending its last picture: the next one sends
// only what its own first picture needs, measured against what the terminal
// really shows. So the state also carries the cells where the terminal does
// not show the screen handed over (what it shows there, or nothing known),
// and, where the terminal holds its output until told to show it
// (synchronized output), that the next program ends the frame begun.
//
// The value is "1:" flags ":" terminal device ":" termios bytes, the last two
// in hex, then optionally ":" and the cells that differ, each as four hex
// bytes: row, column, character and attribute ("--" "--" for the last two when
// nothing is known there). Flag 1 is the alternate screen, flag 2 a picture
// that is shown, flag 4 a frame begun. A value for another terminal device,
// or one that does not parse, is ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

inline constexpr const char* kTerminalStateVariable = "ZP_TTY_STATE";

// A cell where the terminal does not show the screen handed over.
struct ShownCell {
    int row = 1;   // 1-25
    int col = 1;   // 1-80
    bool known = false;
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0;

    friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

struct SavedTerminalState {
    std::vector<std::uint8_t> modes;  // the struct termios from before the suite, as bytes
    std::uint64_t device = 0;         // the terminal it belongs to (st_rdev)
    bool alternateScreen = false;     // the first program entered the alternate screen
    bool pictureShown = false;        // the terminal shows the screen handed over, but for `differences`
    bool frameBegun = false;          // the terminal holds its output until the next picture ends the frame
    std::vector<ShownCell> differences;

    friend bool operator==(const SavedTerminalState&, const SavedTerminalState&) = default;
};

std::string encodeTerminalState(const SavedTerminalState& state);
// Nothing when `text` is not a state with exactly `modesSize` bytes of modes.
std::optional<SavedTerminalState> decodeTerminalState(std::string_view text, std::size_t modesSize);

}  // namespace zp
