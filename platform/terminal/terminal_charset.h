#pragma once
// How the glyphs of code page 437 reach a terminal. In a UTF-8 locale each
// glyph goes out as its UTF-8 bytes. In any other locale a glyph goes out in
// the locale's own character set when that set has it; line drawing and
// blocks otherwise go through the terminal's alternate character set (the
// VT100 line-drawing letters of its acsc capability) when it has one, and
// the rest as a plain ASCII stand-in. Nothing is ever sent that the terminal
// would show as garbage.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zp {

struct Glyph {
    std::string bytes;
    bool alternate = false;  // sent between smacs and rmacs
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

// The character set a terminal's locale can show, as what the keyboard sends
// and what the screen takes.
struct LocaleCharset {
    bool utf8 = true;
    // Outside UTF-8: the locale's bytes for a character, nothing when the
    // locale cannot show it.
    std::function<std::optional<std::string>(char32_t)> encode;
    // Outside UTF-8: the character a byte of 128-255 typed on the keyboard
    // stands for (0: none).
    std::array<char32_t, 128> upperHalf{};

    static LocaleCharset utf8Locale() { return {}; }
    // The character set of the environment's locale (LC_ALL, LC_CTYPE, LANG),
    // read without changing the program's own locale. A locale the system
    // does not have counts as plain ASCII.
    static LocaleCharset fromEnvironment();
    // Plain ASCII: what the C locale can show.
    static LocaleCharset ascii();
};

// The VT100 line-drawing letter that stands for a character ('q' for the
// horizontal line), nothing when it has none. Double lines share the single
// lines' letters.
std::optional<char> lineDrawingLetter(char32_t ch);

// The plain ASCII stand-in for a glyph of code page 437.
char asciiStandIn(std::uint8_t ch);

class GlyphTable {
public:
    // UTF-8 for every glyph.
    GlyphTable();
    // For a locale, on a terminal whose acsc capability is `alternateCharset`
    // (empty when it has no alternate character set).
    GlyphTable(const LocaleCharset& charset, std::string_view alternateCharset);

    const Glyph& operator[](std::uint8_t ch) const { return glyphs_[ch]; }
    // True when some glyph goes through the alternate character set.
    bool usesAlternate() const { return usesAlternate_; }

private:
    std::array<Glyph, 256> glyphs_;
    bool usesAlternate_ = false;
};

}  // namespace zp
