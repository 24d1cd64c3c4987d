#include "platform/terminal/terminal_state.h"

#include <gtest/gtest.h>

namespace zp {
namespace {

SavedTerminalState sample() {
    SavedTerminalState state;
    state.modes = {0x00, 0x01, 0x7f, 0x80, 0xff, 0x10};
    state.device = 0x8801;
    state.alternateScreen = true;
    state.pictureShown = false;
    return state;
}

TEST(TerminalStateTest, RoundTripsEveryFlagCombination) {
    for (bool alternate : {false, true}) {
        for (bool picture : {false, true}) {
            SavedTerminalState state = sample();
            state.alternateScreen = alternate;
            state.pictureShown = picture;
            std::string text = encodeTerminalState(state);
            EXPECT_EQ(decodeTerminalState(text, state.modes.size()), state) << text;
        }
    }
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
        "1:4:8801:00017f80ff10",    // unknown flag
        "1:-1:8801:00017f80ff10",
        "1::8801:00017f80ff10",
        "1:1::00017f80ff10",
        "1:1:88g1:00017f80ff10",
        "1:1:8801:00017f80ff10:",
        "1:1:8801",
    };
    for (const char* text : bad) EXPECT_EQ(decodeTerminalState(text, 6), std::nullopt) << text;
}

}  // namespace
}  // namespace zp
