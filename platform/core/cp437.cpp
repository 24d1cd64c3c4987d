/*
 * Converts between the one-byte codes of kChart and Unicode, as UTF-8 on the way out and as code
 * points on the way in. Both directions use tables derived from kChart, so a change there reaches
 * both; the UTF-8 encoder also serves appendUtf8, which bypasses the chart.
 */
#include "platform/core/cp437.h"

#include <algorithm>

namespace zp::cp437 {

namespace {

// The bytes have no terminator, so length must go with them.
struct Encoded {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;
};

// The size of the code point picks one to four bytes: U+00E9 takes two, 0xC0 | 3 = C3 and 0x80 |
// 0x29 = A9.
constexpr Encoded encode(char32_t ch) {
    Encoded e;
    if (ch < 0x80) {
        e.bytes[0] = static_cast<char>(ch);
        e.length = 1;
    } else if (ch < 0x800) {
        e.bytes[0] = static_cast<char>(0xC0 | (ch >> 6));
        e.bytes[1] = static_cast<char>(0x80 | (ch & 0x3F));
        e.length = 2;
    } else if (ch < 0x10000) {
        e.bytes[0] = static_cast<char>(0xE0 | (ch >> 12));
        e.bytes[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        e.bytes[2] = static_cast<char>(0x80 | (ch & 0x3F));
        e.length = 3;
    } else {
        e.bytes[0] = static_cast<char>(0xF0 | (ch >> 18));
        e.bytes[1] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        e.bytes[2] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        e.bytes[3] = static_cast<char>(0x80 | (ch & 0x3F));
        e.length = 4;
    }
    return e;
}

constexpr std::array<Encoded, 256> encodeChart() {
    std::array<Encoded, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = encode(kChart[i]);
    return table;
}

constexpr std::array<Encoded, 256> kUtf8 = encodeChart();

// The upper half of the chart sorted by code point, for reading typed characters.
struct Reverse {
    char32_t unicode;
    std::uint8_t byte;
};

std::array<Reverse, 128> makeReverse() {
    std::array<Reverse, 128> table{};
    for (int i = 0; i < 128; ++i) table[i] = {kChart[128 + i], static_cast<std::uint8_t>(128 + i)};
    // fromUnicode's binary search relies on this order.
    std::sort(table.begin(), table.end(), [](const Reverse& a, const Reverse& b) { return a.unicode < b.unicode; });
    return table;
}

}  // namespace

// The view points into a table that lasts for the whole program, so it never dangles.
std::string_view utf8(std::uint8_t ch) {
    const Encoded& e = kUtf8[ch];
    return std::string_view(e.bytes.data(), e.length);
}

std::optional<std::uint8_t> fromUnicode(char32_t ch) {
    // Printable ASCII maps to itself; anything else is looked up in the upper half only.
    if (ch >= 0x20 && ch < 0x7F) return static_cast<std::uint8_t>(ch);
    static const std::array<Reverse, 128> reverse = makeReverse();
    auto it = std::lower_bound(reverse.begin(), reverse.end(), ch,
                               [](const Reverse& r, char32_t value) { return r.unicode < value; });
    // lower_bound stops at the first entry not below ch, which may be a different character or the
    // end.
    if (it != reverse.end() && it->unicode == ch) return it->byte;
    return std::nullopt;
}

void appendUtf8(std::string& out, char32_t ch) {
    Encoded e = encode(ch);
    out.append(e.bytes.data(), e.length);
}

}  // namespace zp::cp437
