/*
 * Feeds terminal bytes to a KeyDecoder and checks the keys that come out: escape sequences, single
 * bytes, and UTF-8 turned into code page 437. Most tests are tables for expectCases, which decodes
 * each row in one piece and again byte by byte and wants the same keys. Bytes that could begin a
 * longer sequence stay in the decoder until more arrive or expire says that nothing follows. The
 * helpers therefore feed, take keys until none is left, expire, and take keys again.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_output.h"

namespace zp {
namespace {

using Keys = std::vector<Key>;

std::string show(const Key& key) {
    std::string out;
    for (unsigned char c : key) {
        // c is unsigned, so bytes from 128 up give an index from 8 to 15 and not a negative one:
        // 0x82 is shown as \x82.
        if (c < 32 || c >= 127) {
            out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string show(const Keys& keys) {
    std::string out = "[";
    for (const Key& k : keys) out += (out.size() > 1 ? " " : "") + show(k);
    return out + "]";
}

Keys collect(KeyDecoder& decoder) {
    Keys out;
    while (std::optional<Key> key = decoder.next()) out.push_back(*key);
    return out;
}

// Everything the bytes decode to, once no more bytes follow them.
Keys decodeAll(std::string_view bytes, KeyDecoder decoder = KeyDecoder()) {
    // The decoder came by value, so the caller's own keeps its sequences and its state and can
    // serve for further calls.
    decoder.feed(bytes);
    Keys out = collect(decoder);
    decoder.expire();
    Keys rest = collect(decoder);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

struct Case {
    const char* what;
    std::string bytes;
    Keys keys;
};

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Keys whole = decodeAll(c.bytes);
        EXPECT_EQ(show(whole), show(c.keys)) << c.what << ": " << show(c.bytes);
        // The terminal's bytes may come in any pieces: one at a time gives the same keys.
        KeyDecoder decoder;
        Keys piecewise;
        for (char b : c.bytes) {
            decoder.feed(std::string_view(&b, 1));
            Keys got = collect(decoder);
            piecewise.insert(piecewise.end(), got.begin(), got.end());
        }
        // expire comes only after the last byte. Called between bytes it would end a sequence that
        // is still on its way, and F1 would come out as Esc, O and P.
        decoder.expire();
        Keys rest = collect(decoder);
        piecewise.insert(piecewise.end(), rest.begin(), rest.end());
        EXPECT_EQ(show(piecewise), show(c.keys)) << c.what << " (byte by byte): " << show(c.bytes);
    }
}

TEST(KeyDecoderTest, FunctionAndCursorKeysOfCommonTerminals) {
    using namespace keys;
    using namespace pc_keys;
    expectCases({
        {"F1 xterm", "\x1bOP", {F1}},
        {"F1 rxvt", "\x1b[11~", {F1}},
        {"F1 Linux console", "\x1b[[A", {F1}},
        {"F2 xterm", "\x1bOQ", {F2}},
        {"F5 Linux console", "\x1b[[E", {F5}},
        {"F10", "\x1b[21~", {F10}},
        {"F12", "\x1b[24~", {F12}},
        {"Up normal mode", "\x1b[A", {Up}},
        {"Up application mode", "\x1bOA", {Up}},
        {"Down", "\x1b[B", {Down}},
        {"Right", "\x1bOC", {Right}},
        {"Left", "\x1b[D", {Left}},
        {"Home xterm", "\x1b[H", {Home}},
        {"Home tmux", "\x1b[1~", {Home}},
        {"Home rxvt", "\x1b[7~", {Home}},
        {"End xterm", "\x1bOF", {End}},
        {"End tmux", "\x1b[4~", {End}},
        {"PgUp", "\x1b[5~", {PgUp}},
        {"PgDn", "\x1b[6~", {PgDn}},
        {"Insert", "\x1b[2~", {Insert}},
        {"Delete", "\x1b[3~", {Delete}},
        {"Shift-Tab", "\x1b[Z", {ShiftTab}},
        {"several at once", "\x1bOP\x1b[A\x1b[B", {F1, Up, Down}},
    });
}

TEST(KeyDecoderTest, KeypadInApplicationModeGivesDigitsAndSigns) {
    // After ESC O the letters p to y stand for 0 to 9 in order, so x, eight places after p, gives
    // 8.
    expectCases({
        {"keypad 8", "\x1bOx", {"8"}},
        {"keypad 2", "\x1bOr", {"2"}},
        {"keypad 0 to 9", "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy",
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"keypad signs", "\x1bOn\x1bOk\x1bOm\x1bOj\x1bOo", {".", "+", "-", "*", "/"}},
        {"keypad Enter", "\x1bOM", {keys::Enter}},
        {"keypad 5 without Num Lock", "\x1b[E\x1bOE\x1b[G", {"5", "5", "5"}},
        {"keypad in numeric mode", "82", {"8", "2"}},
    });
}

TEST(KeyDecoderTest, SingleBytes) {
    expectCases({
        {"Enter", "\r", {keys::Enter}},
        {"Backspace as DEL", "\x7f", {keys::Backspace}},
        {"Backspace as Ctrl-H", "\x08", {keys::Backspace}},
        {"Tab", "\t", {keys::Tab}},
        {"letters and signs", "aZ?", {"a", "Z", "?"}},
        {"other control keys arrive as they are", "\x03\x1a", {"\x03", "\x1a"}},
        {"Ctrl-@ has no key", std::string("\0a", 2), {"a"}},
    });
}

TEST(KeyDecoderTest, EscapeOnItsOwnAndBeforeOtherKeys) {
    using namespace keys;
    // An Esc is a key of its own when what follows cannot continue it. In the third case the first
    // Esc is given out and the second begins the sequence for Up. A started sequence that never
    // goes on comes out as the keys typed.
    expectCases({
        {"lone Esc, once nothing follows", "\x1b", {Esc}},
        {"Esc Esc", "\x1b\x1b", {Esc, Esc}},
        {"Esc then a cursor key", "\x1b\x1b[A", {Esc, Up}},
        {"Esc typed quickly before a letter", "\x1bx", {Esc, "x"}},
        {"Esc then [ with nothing after", "\x1b[", {Esc, "["}},
        {"Esc then O with nothing after", "\x1bO", {Esc, "O"}},
    });
}

TEST(KeyDecoderTest, UnknownSequencesAreDroppedWhole) {
    // An unknown sequence is swallowed up to and including its final byte, so the letter after it
    // still arrives: of ESC [1;5Aa only a is left. A control byte inside ends the sequence early
    // and is itself decoded, here as Enter.
    expectCases({
        {"Ctrl-Up", "\x1b[1;5Aa", {"a"}},
        {"Shift-F1", "\x1b[1;2Pb", {"b"}},
        {"a terminal's report", "\x1b[?1;2c", {}},
        {"unknown SS3", "\x1bOzc", {"c"}},
        {"unknown console key", "\x1b[[Zd", {"d"}},
        {"broken off by a control byte", "\x1b[12\rx", {keys::Enter, "x"}},
    });
}

TEST(KeyDecoderTest, Utf8InputBecomesCodePage437) {
    // Code page 437 draws the left arrow U+2190 as 0x1B, the byte of Esc, so the arrow must be
    // dropped and not passed on. The overlong C0 AF would give a slash in a lax decoder and is
    // dropped too.
    expectCases({
        {"e acute", "\xC3\xA9", {"\x82"}},
        {"n tilde", "\xC3\xB1", {"\xA4"}},
        {"filled square", "\xE2\x96\xA0", {"\xFE"}},
        {"no-break space", "\xC2\xA0", {"\xFF"}},
        {"euro sign is not in the code page", "\xE2\x82\xAC" "a", {"a"}},
        {"arrow symbol is not Esc", "\xE2\x86\x90" "b", {"b"}},
        {"emoji", "\xF0\x9F\x98\x80" "c", {"c"}},
        {"overlong encoding", "\xC0\xAF" "d", {"d"}},
        {"stray continuation byte", "\x80" "e", {"e"}},
        {"cut short by an ASCII byte", "\xC3" "f", {"f"}},
        {"cut short at the end", "\xE2\x96", {}},
    });
}

TEST(KeyDecoderTest, HeldBytesWaitForTheRestOfTheSequence) {
    KeyDecoder decoder;
    decoder.feed("\x1b");
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.next(), std::nullopt);
    decoder.feed("O");
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.next(), std::nullopt);
    decoder.feed("P");
    // pending tells of an unfinished sequence, not of waiting keys: it is false here although F1
    // has not been taken yet.
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.next(), keys::F1);
    EXPECT_EQ(decoder.next(), std::nullopt);

    decoder.feed("\xE2\x96");
    EXPECT_TRUE(decoder.pending());
    decoder.feed("\xA0");
    EXPECT_EQ(decoder.next(), Key("\xFE"));
}

TEST(KeyDecoderTest, TerminalsOwnSequencesComeFirst) {
    KeyDecoder decoder;
    decoder.addSequence("\x1b[11~", keys::F2);  // a terminal that numbers its keys its own way
    decoder.addSequence("\x1b[200z", pc_keys::F9);
    decoder.addSequence("\x7f", keys::Esc);     // single bytes keep their own rules
    // The first sequence is F1 in the standard table and gives F2 here, so added sequences win;
    // DEL still gives Backspace although Esc was added for it.
    EXPECT_EQ(show(decodeAll("\x1b[11~\x1b[200z\x7f", decoder)), show(Keys{keys::F2, pc_keys::F9, keys::Backspace}));
}

TEST(KeyDecoderTest, CapabilityNamesGiveTheirKeys) {
    EXPECT_EQ(keyOfCapability("kf1"), keys::F1);
    EXPECT_EQ(keyOfCapability("kf10"), pc_keys::F10);
    EXPECT_EQ(keyOfCapability("kcuu1"), keys::Up);
    EXPECT_EQ(keyOfCapability("knp"), keys::PgDn);
    // ka1 and kc3 are terminfo's names for the upper left and lower right keys of the keypad,
    // hence 7 and 3.
    EXPECT_EQ(keyOfCapability("ka1"), Key("7"));
    EXPECT_EQ(keyOfCapability("kc3"), Key("3"));
    EXPECT_EQ(keyOfCapability("kmous"), std::nullopt);
}

// The key sequences of real terminal descriptions decode to their keys with
// the standard table and with the description's own sequences added.
TEST(KeyDecoderTest, SequencesOfInstalledTerminalDescriptions) {
    for (const char* type : {"xterm", "xterm-256color", "tmux-256color", "screen", "linux", "rxvt", "vt220"}) {
        TerminalCapabilities caps;
        try {
            caps = TerminalCapabilities::load(type);
        } catch (const std::exception&) {
            continue;  // not installed here
        }
        KeyDecoder own;
        for (const auto& [bytes, key] : caps.keySequences) own.addSequence(bytes, key);
        for (const auto& [bytes, key] : caps.keySequences) {
            Keys expected{key};
            EXPECT_EQ(show(decodeAll(bytes, own)), show(expected)) << type << ": " << show(bytes);
            // Only sequences that begin with ESC [ or ESC O are expected of the standard table;
            // what else a description holds is checked just with its own sequences added.
            if (bytes.starts_with("\x1b[") || bytes.starts_with("\x1bO")) {
                EXPECT_EQ(show(decodeAll(bytes)), show(expected)) << type << " without its description: " << show(bytes);
            }
        }
    }
}

}  // namespace
}  // namespace zp
