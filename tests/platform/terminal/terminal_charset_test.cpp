// The characters as a terminal gets them in each kind of locale, and the
// control strings of terminfo as its own output routine makes them.

#include "platform/terminal/terminal_charset.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <optional>
#include <string>

#include "platform/core/cp437.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_diff.h"
#include "platform/terminal/terminal_output.h"

namespace zp {

void PrintTo(const Glyph& glyph, std::ostream* out) {
    *out << "{\"";
    for (unsigned char c : glyph.bytes) *out << (c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c));
    *out << "\"" << (glyph.alternate ? ", alternate}" : "}");
}

namespace {

// The VT100 line-drawing set with the arrows and the block, as tmux's acsc gives it.
constexpr const char* kVt100Acsc = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

// A locale of one byte a character covering Latin-1, as ISO 8859-1 does.
LocaleCharset latin1() {
    LocaleCharset charset = LocaleCharset::ascii();
    auto ascii = charset.encode;
    charset.encode = [ascii](char32_t ch) -> std::optional<std::string> {
        if (ch >= 0xA0 && ch <= 0xFF) return std::string(1, static_cast<char>(ch));
        return ascii(ch);
    };
    for (int byte = 0xA0; byte <= 0xFF; ++byte) charset.upperHalf[static_cast<std::size_t>(byte - 128)] = static_cast<char32_t>(byte);
    return charset;
}

TEST(GlyphTableTest, UnicodeLocaleGetsUtf8ForEveryGlyph) {
    const GlyphTable table(LocaleCharset::utf8Locale(), kVt100Acsc);
    for (int ch = 0; ch < 256; ++ch) {
        const Glyph& glyph = table[static_cast<std::uint8_t>(ch)];
        EXPECT_EQ(glyph.bytes, cp437::utf8(static_cast<std::uint8_t>(ch))) << ch;
        EXPECT_FALSE(glyph.alternate);
    }
    EXPECT_FALSE(table.usesAlternate());
}

TEST(GlyphTableTest, OtherLocalesGetTheirOwnBytesThenLineDrawingThenAscii) {
    struct Case {
        const char* what;
        std::uint8_t ch;
        Glyph latin1WithLines;  // Latin-1 on a terminal with a line-drawing set
        Glyph asciiPlain;       // the C locale on a terminal without one
    };
    const Case cases[] = {
        {"letter", 'A', {"A", false}, {"A", false}},
        {"e acute", 0x82, {"\xE9", false}, {"e", false}},
        {"pound sign", 0x9C, {"\xA3", false}, {"L", false}},
        {"degree: Latin-1 has it", 0xF8, {"\xB0", false}, {"o", false}},
        {"single line", 0xC4, {"q", true}, {"-", false}},
        {"double line", 0xCD, {"q", true}, {"=", false}},
        {"double corner", 0xC9, {"l", true}, {"+", false}},
        {"single vertical", 0xB3, {"x", true}, {"|", false}},
        {"tee", 0xC3, {"t", true}, {"+", false}},
        {"full block", 0xDB, {"0", true}, {"#", false}},
        {"shade", 0xB1, {"a", true}, {"#", false}},
        {"up arrow", 0x18, {"-", true}, {"^", false}},
        {"left pointer", 0x11, {",", true}, {"<", false}},
        {"small square: no line-drawing letter", 0xFE, {"#", false}, {"#", false}},
        {"smiley", 0x01, {"o", false}, {"o", false}},
        {"blank of byte 0", 0x00, {" ", false}, {" ", false}},
        {"no-break space", 0xFF, {"\xA0", false}, {" ", false}},
    };
    const GlyphTable withLines(latin1(), kVt100Acsc);
    const GlyphTable plain(LocaleCharset::ascii(), "");
    for (const Case& c : cases) {
        EXPECT_EQ(withLines[c.ch], c.latin1WithLines) << c.what;
        EXPECT_EQ(plain[c.ch], c.asciiPlain) << c.what;
    }
    EXPECT_TRUE(withLines.usesAlternate());
    EXPECT_FALSE(plain.usesAlternate());
}

TEST(GlyphTableTest, TheCLocaleNeverGetsAByteAbove127) {
    for (const char* acsc : {"", kVt100Acsc, "q\xC4x\xB3"}) {  // a terminal whose set takes bytes above 127
        const GlyphTable table(LocaleCharset::ascii(), acsc);
        for (int ch = 0; ch < 256; ++ch) {
            const Glyph& glyph = table[static_cast<std::uint8_t>(ch)];
            ASSERT_EQ(glyph.bytes.size(), 1u) << ch;
            const auto byte = static_cast<unsigned char>(glyph.bytes[0]);
            EXPECT_TRUE(byte >= 32 && byte < 127) << "glyph " << ch << " sent as " << int(byte);
        }
    }
}

TEST(GlyphTableTest, LineDrawingNeedsAWayInAndOut) {
    TerminalCapabilities caps;
    caps.alternateCharset = kVt100Acsc;
    caps.enterAlternateCharset = "\x0e";
    EXPECT_FALSE(glyphTableFor(LocaleCharset::ascii(), caps).usesAlternate());  // no rmacs
    caps.exitAlternateCharset = "\x0f";
    EXPECT_TRUE(glyphTableFor(LocaleCharset::ascii(), caps).usesAlternate());
}

// Runs `body` with LC_ALL set to `value` (unset: nullptr), then puts it back.
template <typename Body>
void withLocaleVariable(const char* value, Body body) {
    const char* before = std::getenv("LC_ALL");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    if (value) ::setenv("LC_ALL", value, 1); else ::unsetenv("LC_ALL");
    body();
    if (saved) ::setenv("LC_ALL", saved->c_str(), 1); else ::unsetenv("LC_ALL");
}

TEST(LocaleCharsetTest, FollowsTheEnvironmentsLocale) {
    withLocaleVariable("C.UTF-8", [] { EXPECT_TRUE(LocaleCharset::fromEnvironment().utf8); });
    withLocaleVariable("C", [] {
        const LocaleCharset charset = LocaleCharset::fromEnvironment();
        EXPECT_FALSE(charset.utf8);
        EXPECT_EQ(charset.encode(U'A'), std::optional<std::string>("A"));
        EXPECT_EQ(charset.encode(U'\u2500'), std::nullopt);
        EXPECT_EQ(charset.encode(U'\u00E9'), std::nullopt);
    });
    // A locale the system does not have shows what the C locale shows.
    withLocaleVariable("xx_NO.SUCH-CHARSET", [] { EXPECT_FALSE(LocaleCharset::fromEnvironment().utf8); });
}

TEST(KeyDecoderCharsetTest, KeysOfASingleByteLocaleArriveAsTheirCodePageBytes) {
    KeyDecoder decoder;
    decoder.useSingleByteCharset(latin1().upperHalf);
    decoder.feed("\xE9" "a\xFC" "\x80");  // é, a, ü, and a byte Latin-1 has no character for
    EXPECT_EQ(decoder.next(), std::optional<Key>("\x82"));
    EXPECT_EQ(decoder.next(), std::optional<Key>("a"));
    EXPECT_EQ(decoder.next(), std::optional<Key>("\x81"));
    EXPECT_EQ(decoder.next(), std::nullopt);
    EXPECT_FALSE(decoder.pending());
}

// A terminal with a line-drawing set entered by SO and left by SI, whose
// sgr0 also leaves it (as vt100's does).
TerminalCapabilities lineDrawingTerminal() {
    TerminalCapabilities caps;
    caps.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
    caps.clearScreen = "\x1b[H\x1b[2J";
    caps.resetAttributes = "\x1b[m\x0f";
    caps.bold = "\x1b[1m";
    caps.alternateCharset = kVt100Acsc;
    caps.enterAlternateCharset = "\x0e";
    caps.exitAlternateCharset = "\x0f";
    caps.enableAlternateCharset = "\x1b)0";
    return caps;
}

TEST(TerminalWriterCharsetTest, LineDrawingIsShiftedInAndOutAroundItsCells) {
    const TerminalCapabilities caps = lineDrawingTerminal();
    TerminalWriter writer(caps, kScreenRows, kScreenCols, glyphTableFor(LocaleCharset::ascii(), caps));
    EXPECT_NE(writer.enter(false).find("\x1b)0"), std::string::npos);
    Screen screen;
    ShownScreen shown;
    writer.paint(screen, shown.update(screen));

    screen.printAt(3, 1, "\xDA\xC4\xBFxA");  // ┌─┐xA
    EXPECT_EQ(writer.paint(screen, shown.update(screen)), "\x1b[3;1H\x0elqk\x0fxA");

    // Bold goes off with sgr0, which leaves the line-drawing set too: it is
    // entered again for the next line cell.
    screen.color(15, 0);
    screen.printAt(4, 1, "\xC4");
    writer.paint(screen, shown.update(screen));
    screen.color(7, 0);
    screen.printAt(4, 2, "\xC4");
    EXPECT_EQ(writer.paint(screen, shown.update(screen)), "\x1b[m\x0f\x0eq");

    EXPECT_NE(writer.leave(false).find('\x0f'), std::string::npos);
}

TEST(TerminfoOutputTest, PaddingMarksNeverReachTheTerminal) {
    for (const char* type : {"vt100", "vt102", "xterm", "linux", "tmux-256color"}) {
        SCOPED_TRACE(type);
        const TerminalCapabilities caps = TerminalCapabilities::load(type);
        for (const std::string* plain : {&caps.clearScreen, &caps.resetAttributes, &caps.bold, &caps.reverse,
                                         &caps.blink, &caps.cursorInvisible, &caps.cursorNormal, &caps.bell,
                                         &caps.enterAlternateCharset, &caps.exitAlternateCharset}) {
            EXPECT_EQ(plain->find("$<"), std::string::npos) << *plain;
        }
        const std::string placed = formatCapability(caps.cursorAddress, 4, 9);
        EXPECT_EQ(placed.find("$<"), std::string::npos) << placed;
        EXPECT_NE(placed.find("5;10"), std::string::npos) << placed;
    }
    // vt100 asks for padding after its clear, its cursor address and its attributes.
    const TerminalCapabilities vt100 = TerminalCapabilities::load("vt100");
    EXPECT_NE(vt100.cursorAddress.find("$<"), std::string::npos);  // the raw capability keeps its parameters
    EXPECT_EQ(formatCapability(vt100.cursorAddress, 0, 0), "\x1b[1;1H");
}

TEST(TerminfoOutputTest, TheFlashIsSentWithItsDelayWaitedOutNotWritten) {
    const TerminalCapabilities xterm = TerminalCapabilities::load("xterm");
    ASSERT_NE(xterm.flash.find("$<"), std::string::npos);  // kept for sendCapability
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    sendCapability(xterm.flash, ends[1]);
    ::close(ends[1]);
    std::string sent;
    char buffer[256];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) sent.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    // xterm has no pad character: the delay is a wait, not bytes.
    EXPECT_EQ(sent, "\x1b[?5h\x1b[?5l");
}

}  // namespace
}  // namespace zp
