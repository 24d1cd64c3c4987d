#include "platform/terminal/terminal_charset.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <cwchar>
#include <memory>

#include "platform/core/cp437.h"

namespace zp {

namespace {

// Plain ASCII for every glyph of code page 437, 16 to a line as on the chart.
// Printable ASCII (0x20-0x7E) stands for itself and is not looked up here.
constexpr std::string_view kStandIns =
    " oo****.#o#*****"   // 0x00
    "><|!PS-|^v><L-^v"   // 0x10
    "                "   // 0x20
    "                "   // 0x30
    "                "   // 0x40
    "                "   // 0x50
    "                "   // 0x60
    "               ^"   // 0x70
    "CueaaaaceeeiiiAA"   // 0x80
    "EaAooouuyOUcLYPf"   // 0x90
    "aiounNao?--24!<>"   // 0xA0
    "###|++++++|+++++"   // 0xB0
    "++++-++++++++=++"   // 0xC0
    "+++++++++++#####"   // 0xD0
    "aBGpSsutFTOd8fen"   // 0xE0
    "=+><()/~o..Vn2# ";  // 0xF0
// asciiStandIn indexes this with a byte and no bounds check, so a row typed too short or too long
// has to stop the build.
static_assert(kStandIns.size() == 256);

struct LetterOf {
    char32_t ch;
    char letter;
};

// The VT100 line-drawing set: its letter for each character it draws.
constexpr LetterOf kLineDrawing[] = {
    {U'\u2500', 'q'}, {U'\u2550', 'q'},                                       // ─ ═
    {U'\u2502', 'x'}, {U'\u2551', 'x'},                                       // │ ║
    {U'\u250C', 'l'}, {U'\u2554', 'l'}, {U'\u2552', 'l'}, {U'\u2553', 'l'},   // ┌ ╔ ╒ ╓
    {U'\u2510', 'k'}, {U'\u2557', 'k'}, {U'\u2555', 'k'}, {U'\u2556', 'k'},   // ┐ ╗ ╕ ╖
    {U'\u2514', 'm'}, {U'\u255A', 'm'}, {U'\u2558', 'm'}, {U'\u2559', 'm'},   // └ ╚ ╘ ╙
    {U'\u2518', 'j'}, {U'\u255D', 'j'}, {U'\u255B', 'j'}, {U'\u255C', 'j'},   // ┘ ╝ ╛ ╜
    {U'\u251C', 't'}, {U'\u2560', 't'}, {U'\u255E', 't'}, {U'\u255F', 't'},   // ├ ╠ ╞ ╟
    {U'\u2524', 'u'}, {U'\u2563', 'u'}, {U'\u2561', 'u'}, {U'\u2562', 'u'},   // ┤ ╣ ╡ ╢
    {U'\u252C', 'w'}, {U'\u2566', 'w'}, {U'\u2564', 'w'}, {U'\u2565', 'w'},   // ┬ ╦ ╤ ╥
    {U'\u2534', 'v'}, {U'\u2569', 'v'}, {U'\u2567', 'v'}, {U'\u2568', 'v'},   // ┴ ╩ ╧ ╨
    {U'\u253C', 'n'}, {U'\u256C', 'n'}, {U'\u256A', 'n'}, {U'\u256B', 'n'},   // ┼ ╬ ╪ ╫
    {U'\u2588', '0'}, {U'\u2592', 'a'}, {U'\u2593', 'a'}, {U'\u2591', 'h'},   // █ ▒ ▓ ░
    {U'\u00B0', 'f'}, {U'\u00B1', 'g'}, {U'\u2264', 'y'}, {U'\u2265', 'z'},   // ° ± ≤ ≥
    {U'\u03C0', '{'}, {U'\u00A3', '}'}, {U'\u00B7', '~'}, {U'\u2219', '~'},   // π £ · ∙
    {U'\u2191', '-'}, {U'\u2193', '.'}, {U'\u2192', '+'}, {U'\u2190', ','},   // ↑ ↓ → ←
    {U'\u25B2', '-'}, {U'\u25BC', '.'}, {U'\u25BA', '+'}, {U'\u25C4', ','},   // ▲ ▼ ► ◄
};

// What a terminal shows for each VT100 letter in its alternate set, from acsc
// (pairs of the VT100 letter and the byte the terminal takes for it).
std::array<char, 128> alternateBytes(std::string_view acsc) {
    // Zero marks a letter the terminal has no byte for; GlyphTable tests for it before using an
    // entry.
    std::array<char, 128> bytes{};
    // The bound drops an odd last byte. With "qqx" only the pair for 'q' is read.
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
        auto letter = static_cast<unsigned char>(acsc[i]);
        auto sent = static_cast<unsigned char>(acsc[i + 1]);
        // Only printable ASCII is safe to send, whatever the locale.
        if (letter < 128 && sent > 32 && sent < 127) bytes[letter] = static_cast<char>(sent);
    }
    return bytes;
}

}  // namespace

// Several characters share a letter, so this cannot be inverted: U+2500 and U+2550 both give 'q'.
std::optional<char> lineDrawingLetter(char32_t ch) {
    for (const LetterOf& l : kLineDrawing)
        if (l.ch == ch) return l.letter;
    return std::nullopt;
}

char asciiStandIn(std::uint8_t ch) {
    // 0x7F is left out because it is a control code in ASCII but a glyph in code page 437; the
    // table gives '^' for it.
    if (ch >= 0x20 && ch < 0x7F) return static_cast<char>(ch);
    return kStandIns[ch];
}

LocaleCharset LocaleCharset::ascii() {
    LocaleCharset charset;
    // The member defaults to true, and GlyphTable ignores encode while it is set.
    charset.utf8 = false;
    charset.encode = [](char32_t ch) -> std::optional<std::string> {
        if (ch >= 0x20 && ch < 0x7F) return std::string(1, static_cast<char>(ch));
        return std::nullopt;
    };
    return charset;
}

LocaleCharset LocaleCharset::fromEnvironment() {
    // Only the character type category is loaded, into a separate object; setlocale is not
    // involved.
    locale_t made = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (made == static_cast<locale_t>(nullptr)) return ascii();
    // The encoder below outlives this function and std::function may copy it, so the locale is
    // shared and freed with its last holder. `made` stays valid here as long as `locale` does.
    auto locale = std::shared_ptr<void>(made, [](void* l) { ::freelocale(static_cast<locale_t>(l)); });

    const char* codeset = ::nl_langinfo_l(CODESET, made);
    if (codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) {
        return utf8Locale();
    }

    // Wide characters are code points here, in every locale.
    struct InLocale {
        locale_t previous;
        // wcrtomb and mbrtowc take no locale argument and use the calling thread's. The guard
        // switches it and puts the former one back on each way out of the scope.
        explicit InLocale(locale_t l) : previous(::uselocale(l)) {}
        ~InLocale() { ::uselocale(previous); }
    };

    LocaleCharset charset;
    charset.utf8 = false;
    charset.encode = [locale](char32_t ch) -> std::optional<std::string> {
        if (ch >= 0x20 && ch < 0x7F) return std::string(1, static_cast<char>(ch));
        // This also turns away 0x7F and the codes below 0x20, which the test above let through.
        if (ch < 0xA0) return std::nullopt;  // control codes of the upper half
        InLocale in(static_cast<locale_t>(locale.get()));
        char bytes[MB_LEN_MAX];
        // A fresh state for each character keeps the result independent of earlier calls.
        std::mbstate_t state{};
        std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(ch), &state);
        // A character the locale lacks makes wcrtomb return -1; the empty result sends GlyphTable
        // on to its next source.
        if (length == static_cast<std::size_t>(-1) || length == 0) return std::nullopt;
        return std::string(bytes, length);
    };
    InLocale in(made);
    for (int byte = 128; byte < 256; ++byte) {
        const char single = static_cast<char>(byte);
        wchar_t wide = 0;
        std::mbstate_t state{};
        // A result of 1 means the byte is a whole character by itself. The lead byte of a
        // multibyte set gives another result and its slot stays 0. In ISO-8859-1 byte 0xE9 fills
        // slot 105 with U+00E9.
        if (std::mbrtowc(&wide, &single, 1, &state) == 1 && wide >= 0xA0)
            charset.upperHalf[static_cast<std::size_t>(byte - 128)] = static_cast<char32_t>(wide);
    }
    return charset;
}

GlyphTable::GlyphTable() {
    for (int ch = 0; ch < 256; ++ch) glyphs_[static_cast<std::size_t>(ch)].bytes = cp437::utf8(static_cast<std::uint8_t>(ch));
}

// The delegated constructor has already filled in UTF-8, which is why a UTF-8 locale can return at
// once; otherwise the loop replaces all 256 entries.
GlyphTable::GlyphTable(const LocaleCharset& charset, std::string_view alternateCharset) : GlyphTable() {
    if (charset.utf8) return;
    const std::array<char, 128> alternate = alternateBytes(alternateCharset);
    for (int index = 0; index < 256; ++index) {
        const auto ch = static_cast<std::uint8_t>(index);
        Glyph& glyph = glyphs_[ch];
        const char32_t unicode = cp437::toUnicode(ch);
        // Calling an empty std::function throws, so a charset without an encoder counts as one
        // that can show nothing.
        if (std::optional<std::string> bytes = charset.encode ? charset.encode(unicode) : std::nullopt) {
            glyph = Glyph{*bytes, false};
            continue;
        }
        // Having a letter is not enough, the terminal must also list it. For 0xCD (U+2550) an acsc
        // of "qq" gives 'q' in the alternate set; an empty one falls through to '='.
        if (std::optional<char> letter = lineDrawingLetter(unicode); letter && alternate[static_cast<unsigned char>(*letter)]) {
            glyph = Glyph{std::string(1, alternate[static_cast<unsigned char>(*letter)]), true};
            usesAlternate_ = true;
            continue;
        }
        glyph = Glyph{std::string(1, asciiStandIn(ch)), false};
    }
}

}  // namespace zp
