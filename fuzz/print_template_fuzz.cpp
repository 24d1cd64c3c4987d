// Print templates. The first byte chooses the mode:
// - even: one number field of up to 20 "#", a point and up to 10 decimals
//   between two literals, and a number from the input. The field is either
//   exactly as wide as its template and holds the number rounded to its
//   decimals (within half a unit of the last decimal, no minus on a value
//   that rounds to zero), or too narrow and then "%" and the whole number;
// - odd: any template up to a zero byte, filled with numbers and texts as
//   the rest of the input says, until a value meets a field of the other
//   kind (std::logic_error) or the values run out.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "library/text.h"
#include "platform/core/errors.h"

namespace {

using zp::fuzz::require;

std::uint8_t byteAt(const std::uint8_t* data, std::size_t size, std::size_t at) { return at < size ? data[at] : 0; }

// True when the text is a plain decimal: an optional minus, digits, and an
// optional point with digits after it (exactly `decimals` of them).
bool isPlainDecimal(std::string_view text, bool point, int decimals) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (!point) return i == text.size();
    if (i == text.size() || text[i] != '.') return false;
    const std::size_t fractionStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i == text.size() && static_cast<int>(i - fractionStart) == decimals;
}

void oneNumberField(const std::uint8_t* data, std::size_t size) {
    const int wholeDigits = byteAt(data, size, 0) % 21;
    const bool point = (byteAt(data, size, 1) & 1) != 0;
    const int decimals = point ? (byteAt(data, size, 1) >> 1) % 11 : 0;
    double value = 0;
    if (size > 2) std::memcpy(&value, data + 2, std::min<std::size_t>(size - 2, sizeof value));

    std::string field(static_cast<std::size_t>(wholeDigits), '#');
    if (point) field += "." + std::string(static_cast<std::size_t>(decimals), '#');
    const std::string pattern = "<" + field + ">";
    const bool isField = wholeDigits > 0 || decimals > 0;

    std::string out;
    try {
        out = zp::formatUsing(pattern, value);
    } catch (const zp::RuntimeError& error) {
        require(isField && !std::isfinite(value) && error.number == zp::errnum::overflow,
                "only a number that is not finite is refused, as an overflow");
        return;
    }
    require(!isField || std::isfinite(value), "a number that is not finite is refused");
    if (!isField) {
        require(out == pattern, "a template without a field is printed as it stands");
        return;
    }
    require(out.size() >= 2 && out.front() == '<' && out.back() == '>', "the literals around the field stand");
    std::string shown = out.substr(1, out.size() - 2);
    if (!shown.empty() && shown.front() == '%') {
        shown.erase(0, 1);
        require(shown.size() > field.size(), "only a number wider than its field is marked with %", out);
    } else {
        require(shown.size() == field.size(), "a number that fits takes its field's width", out);
        shown.erase(0, shown.find_first_not_of(' '));
    }
    require(isPlainDecimal(shown, point, decimals), "the field shows a plain decimal with its decimals", out);

    const double printed = zp::numericValue(shown);
    const double halfUnit = 0.5 * std::pow(10.0, -decimals);
    // The printed text is read back as the nearest double: allow for that.
    const double slack = std::fabs(value) * 0x1p-50 + 0x1p-1000;
    require(std::fabs(printed - value) <= halfUnit + slack, "the number is rounded to its decimals", out);
    if (printed == 0) require(shown.find('-') == std::string::npos, "a value that rounds to zero shows no minus", out);
    if (printed != 0) require((shown.front() == '-') == (value < 0), "a minus shows exactly for a negative value", out);
}

void anyTemplate(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = zp::fuzz::textOf(data, size);
    const std::size_t end = std::min(input.find('\0'), input.size());
    zp::PrintTemplate line(input.substr(0, end));
    try {
        for (std::size_t i = end + 1; i < size; ++i) {
            const std::uint8_t b = data[i];
            if (b & 1) {
                line.number((static_cast<int>(b) - 128) * 12.345);
            } else {
                line.text(std::string(b % 7, static_cast<char>('A' + b % 26)));
            }
        }
    } catch (const std::logic_error&) {
        // A value for a field of the other kind: a fault of the caller.
    }
    (void)line.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        anyTemplate(data + 1, size - 1);
    } else {
        oneNumberField(data + 1, size - 1);
    }
    return 0;
}
