#pragma once
// The JSON form of a record's fields, as `zpctl dump` prints them and the
// change journal records them: text with JSON escapes (code page 437
// characters as the Unicode characters they show), numbers decoded from
// their binary forms, bytes no field interprets as hex.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "library/encoding.h"

namespace zp {

// The bytes as lowercase hex digits.
std::string hex(std::span<const std::uint8_t> bytes);
// The value of one hex digit, either case; -1 for anything else.
int hexDigit(char ch);
// A JSON string of code page 437 text: printable ASCII as it is, control
// bytes by their own code (\u0001), bytes above 127 as the characters they
// show on the screen.
std::string jsonText(std::span<const std::uint8_t> bytes);
// A JSON string of a text of this machine's (an operator's name, a file
// name): printable ASCII as it is, quotes, backslashes and control
// characters escaped, other bytes passed through.
std::string jsonString(std::string_view text);
// A field's value as JSON: text as jsonText, numbers decoded, raw bytes as hex.
std::string fieldValue(const Field& field, std::span<const std::uint8_t> record);

}  // namespace zp
