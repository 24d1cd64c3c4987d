/*
 * Turns the bytes of a record's fields into JSON values. fieldValue cuts a field's bytes out of
 * the record and picks the form by encoding: jsonText for text, shortest decimal digits for the
 * floating-point numbers, quoted hex for raw bytes. jsonString serves plain strings that come from
 * no record. Nothing here keeps state between calls.
 */
#include "library/field_json.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "platform/core/cp437.h"

namespace zp {

namespace {

template <typename Number>
std::string shortest(Number value) {
    // With no precision given, to_chars writes the fewest digits that read back to the same value
    // of that type, so a float 0.1 gives 0.1, not the longer digits of its double.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

std::string jsonText(std::span<const std::uint8_t> bytes) {
    std::string out = "\"";
    char escape[8];
    for (std::uint8_t b : bytes) {
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
        } else {
            const auto code = b < 0x80 ? static_cast<unsigned>(b) : static_cast<unsigned>(cp437::kChart[b]);
            std::snprintf(escape, sizeof escape, "\\u%04x", code);
            out += escape;
        }
    }
    return out + "\"";
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    char escape[8];
    for (char ch : text) {
        // Where char is signed, a byte above 127 would be negative and pass for a control
        // character; as unsigned it reaches the last branch unchanged.
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (b < 0x20 || b == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string fieldValue(const Field& field, std::span<const std::uint8_t> record) {
    // Positions count from 1, so first 5 with width 2 takes bytes[4] and bytes[5]. Nothing checks
    // the length here: the caller must pass a record that reaches the field's end.
    const auto bytes = record.subspan(static_cast<std::size_t>(field.first - 1), static_cast<std::size_t>(field.width));
    switch (field.encoding) {
        case Encoding::text: return jsonText(bytes);
        case Encoding::raw: return inQuotes(hex(bytes));
        case Encoding::single: return shortest(floatFromMbfSingle(bytes.first<4>()));
        case Encoding::mbfDouble: return shortest(doubleFromMbfDouble(bytes.first<8>()));
        // The low byte comes first, and the cast restores the sign: FE FF gives 0xFFFE, which is
        // -2.
        case Encoding::integer: return std::to_string(static_cast<std::int16_t>(bytes[0] | bytes[1] << 8));
        case Encoding::codeByte: return std::to_string(bytes[0]);
    }
    return inQuotes(hex(bytes));
}

}  // namespace zp
