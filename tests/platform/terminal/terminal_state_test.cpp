/*
 * Pins the text form of a saved terminal state, which encoding writes and decoding must read back
 * unchanged. The text is colon-separated: format version, flags, device, mode bytes, then an
 * optional list of cells. Decoding also takes the expected number of mode bytes and gives no value
 * when the text does not fit.
 */
#include "platform/terminal/terminal_state.h"

#include <gtest/gtest.h>

namespace zp {
namespace {

SavedTerminalState sample() {
    SavedTerminalState state;
    // Includes a zero byte and bytes with the high bit set, which show up lost leading zeros or
    // sign extension in the hex.
    state.modes = {0x00, 0x01, 0x7f, 0x80, 0xff, 0x10};
    state.device = 0x8801;
    state.alternateScreen = true;
    state.pictureShown = false;
    return state;
}

TEST(TerminalStateTest, RoundTripsEveryFlagCombination) {
    for (bool alternate : {false, true}) {
        for (bool picture : {false, true}) {
            for (bool frame : {false, true}) {
                SavedTerminalState state = sample();
                state.alternateScreen = alternate;
                state.pictureShown = picture;
                state.frameBegun = frame;
                std::string text = encodeTerminalState(state);
                EXPECT_EQ(decodeTerminalState(text, state.modes.size()), state) << text;
            }
        }
    }
}

TEST(TerminalStateTest, CellsTheTerminalDoesNotShowTravelWithIt) {
    SavedTerminalState state = sample();
    state.pictureShown = true;
    state.differences = {{1, 1, true, 0xC9, 0x1F}, {25, 80, false, ' ', 0}, {12, 40, true, ' ', 0x07}};
    const std::string text = encodeTerminalState(state);
    // Flags 3 is alternate screen (1) plus picture shown (2). Each cell is eight characters: row,
    // column, character, attribute. Row 25, column 80 gives 1950, and its false third field turns
    // the last two bytes into dashes.
    EXPECT_EQ(text, "1:3:8801:00017f80ff10:0101c91f1950----0c282007");
    EXPECT_EQ(decodeTerminalState(text, state.modes.size()), state);
}

TEST(TerminalStateTest, TextIsPlainHex) {
    EXPECT_EQ(encodeTerminalState(sample()), "1:1:8801:00017f80ff10");
}

TEST(TerminalStateTest, ValuesThatDoNotParseAreIgnored) {
    const char* bad[] = {
        "",
        "garbage",
        "2:1:8801:00017f80ff10",    // another version of the format
        "1:1:8801:00017f80ff",      // modes of another size
        "1:1:8801:00017f80ff1000",
        "1:1:8801:00017f80ffzz",    // not hex
        "1:8:8801:00017f80ff10",    // unknown flag
        "1:-1:8801:00017f80ff10",
        "1::8801:00017f80ff10",
        "1:1::00017f80ff10",
        "1:1:88g1:00017f80ff10",
        "1:1:8801:00017f80ff10:",
        "1:1:8801",
        "1:3:8801:00017f80ff10:0101c9",         // a cell cut short
        "1:3:8801:00017f80ff10:0051c91f",       // a row off the screen
        "1:3:8801:00017f80ff10:1a01c91f",
        "1:3:8801:00017f80ff10:0151c91f",       // a column off the screen
        "1:3:8801:00017f80ff10:0101c9zz",
        "1:3:8801:00017f80ff10:0101c91f:",
    };
    // Six is the length of the modes in the good text. Rows run 1 to 25 and columns 1 to 80, so
    // 00, 1a (26) and 51 (81) are refused.
    for (const char* text : bad) EXPECT_EQ(decodeTerminalState(text, 6), std::nullopt) << text;
}

}  // namespace
}  // namespace zp
