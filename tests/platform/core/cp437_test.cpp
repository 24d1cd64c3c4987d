/*
 * Checks the mapping between code page 437 bytes, Unicode characters and UTF-8 text in both
 * directions. toUnicode and utf8 give every byte a visible glyph, for output, while fromUnicode
 * turns a typed character into a byte or into nothing. The two directions are inverse for bytes
 * 128 to 255 but not below 32, where a glyph has a byte to show it and none to type it.
 */
#include "platform/core/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace zp {
namespace {

// One row of the chart: the byte, the character expected from toUnicode and the text expected from
// utf8, written out so that the encoding is checked independently of the mapping.
struct Glyph {
    std::uint8_t byte;
    char32_t unicode;
    const char* utf8;
};

TEST(Cp437Test, ChartShowsTheGlyphsTheScreensUse) {
    const Glyph glyphs[] = {
        {0, U' ', " "},
        {17, U'\u25C4', "\xE2\x97\x84"},    // ◄
        {24, U'\u2191', "\xE2\x86\x91"},    // ↑
        {25, U'\u2193', "\xE2\x86\x93"},    // ↓
        {27, U'\u2190', "\xE2\x86\x90"},    // ←
        {'A', U'A', "A"},
        {127, U'\u2302', "\xE2\x8C\x82"},   // ⌂
        {130, U'\u00E9', "\xC3\xA9"},       // é
        {179, U'\u2502', "\xE2\x94\x82"},   // │
        {186, U'\u2551', "\xE2\x95\x91"},   // ║
        {196, U'\u2500', "\xE2\x94\x80"},   // ─
        {201, U'\u2554', "\xE2\x95\x94"},   // ╔
        {205, U'\u2550', "\xE2\x95\x90"},   // ═
        {217, U'\u2518', "\xE2\x94\x98"},   // ┘
        {225, U'\u00DF', "\xC3\x9F"},       // ß
        {230, U'\u00B5', "\xC2\xB5"},       // µ
        {254, U'\u25A0', "\xE2\x96\xA0"},   // ■
        {255, U'\u00A0', "\xC2\xA0"},       // no-break space
    };
    for (const Glyph& g : glyphs) {
        SCOPED_TRACE(static_cast<int>(g.byte));
        EXPECT_EQ(cp437::toUnicode(g.byte), g.unicode);
        EXPECT_EQ(cp437::utf8(g.byte), g.utf8);
    }
}

TEST(Cp437Test, EveryByteIsAPrintableGlyph) {
    // A control character or a C1 code sent to the terminal would act, not show.
    for (int byte = 0; byte < 256; ++byte) {
        char32_t u = cp437::toUnicode(static_cast<std::uint8_t>(byte));
        SCOPED_TRACE(byte);
        EXPECT_GE(u, U' ');
        // The range stops short of 0xA0, which is allowed because byte 255 maps to it.
        EXPECT_FALSE(u >= 0x7F && u < 0xA0);
        // Surrogates are not characters of their own and have no valid UTF-8 form.
        EXPECT_FALSE(u >= 0xD800 && u <= 0xDFFF);
    }
}

TEST(Cp437Test, UpperHalfHasOneByteForEachGlyph) {
    std::set<char32_t> seen;
    // The lower half is left out because it does not map back: byte 0 shows a space, yet a typed
    // space gives 32.
    for (int byte = 128; byte < 256; ++byte) {
        char32_t u = cp437::toUnicode(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(seen.insert(u).second) << "glyph of byte " << byte << " appears twice";
        EXPECT_EQ(cp437::fromUnicode(u), std::optional<std::uint8_t>(static_cast<std::uint8_t>(byte))) << byte;
    }
}

TEST(Cp437Test, TypedCharactersMapToTheirBytes) {
    struct Case {
        char32_t typed;
        std::optional<std::uint8_t> byte;
    };
    // Byte 27 is shown as U+2190, but typing U+2190 gives no byte: the result would be taken for
    // the Esc key.
    const Case cases[] = {
        {U'a', 'a'},
        {U' ', ' '},
        {U'~', '~'},
        {U'\u00E9', 130},           // é
        {U'\u00F1', 164},           // ñ
        {U'\u00A3', 156},           // £
        {U'\u00A0', 255},
        {U'\u20AC', std::nullopt},  // € is not in the code page
        {U'\u4E2D', std::nullopt},
        // The symbols of control codes must not arrive as those codes.
        {U'\u2190', std::nullopt},  // ← would be Esc
        {U'\u25D8', std::nullopt},  // ◘ would be Backspace
        {U'\u266A', std::nullopt},  // ♪ would be Enter
        {U'\u2302', std::nullopt},  // ⌂ would be DEL
        {U'\x7F', std::nullopt},
        {U'\r', std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437::fromUnicode(c.typed), c.byte) << "U+" << std::hex << static_cast<std::uint32_t>(c.typed);
    }
}

TEST(Cp437Test, AppendUtf8EncodesEveryLength) {
    // All four go into one string, so each call must append and not replace: 1 + 2 + 3 + 4 = 10
    // bytes.
    std::string out;
    cp437::appendUtf8(out, U'A');
    cp437::appendUtf8(out, U'\u00E9');
    cp437::appendUtf8(out, U'\u2554');
    cp437::appendUtf8(out, U'\U0001F600');
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace zp
