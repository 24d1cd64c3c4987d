#include "library/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>

#include "platform/core/errors.h"

namespace zp {

namespace {

[[noreturn]] void throwOverflow(const std::string& what) { throw RuntimeError(errnum::overflow, what); }

// ---------------------------------------------------------------------------
// Exact decimal digits of a binary number, and rounding them half away from
// zero. Rounding the decimal text that printf gives would round twice (and
// printf breaks exact ties to even), so the digits are taken exactly and cut
// here: a next digit of 5 or more then always means "half or more".

// |value| = 0.digits x 10^pointPosition; no leading or trailing zeros in
// digits; empty digits is zero.
struct Decimal {
    std::string digits;
    int pointPosition = 0;
};

void dropTrailingZeros(Decimal& decimal) {
    const auto last = decimal.digits.find_last_not_of('0');
    decimal.digits.erase(last == std::string::npos ? 0 : last + 1);
    if (decimal.digits.empty()) decimal.pointPosition = 0;
}

Decimal exactDecimal(double magnitude) {
    Decimal decimal;
    if (magnitude == 0) return decimal;
    int power = 0;
    std::frexp(magnitude, &power);
    // A double is a multiple of 2^(power - 53), and 2^-k has exactly k decimals,
    // so this many decimals write it out exactly.
    const int decimals = std::max(0, 53 - power);
    // std::to_chars, unlike printf, ignores the locale's decimal point.
    std::string text(static_cast<std::size_t>(decimals) + 320, '\0');
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), magnitude, std::chars_format::fixed, decimals);
    text.resize(static_cast<std::size_t>(written.ptr - text.data()));
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    decimal.digits = whole + fraction;
    decimal.pointPosition = static_cast<int>(whole.size());
    const auto first = decimal.digits.find_first_not_of('0');
    decimal.digits.erase(0, first);
    decimal.pointPosition -= static_cast<int>(first);
    dropTrailingZeros(decimal);
    return decimal;
}

// Keeps the first `kept` significant digits (none when kept <= 0, so that
// the value's first digit is itself rounded), rounding half away from zero.
void roundDigits(Decimal& decimal, int kept) {
    if (kept >= static_cast<int>(decimal.digits.size())) return;
    const bool up = kept >= 0 && decimal.digits[static_cast<std::size_t>(kept)] >= '5';
    decimal.digits.resize(static_cast<std::size_t>(std::max(kept, 0)));
    if (up) {
        int i = kept - 1;
        while (i >= 0 && decimal.digits[static_cast<std::size_t>(i)] == '9') {
            decimal.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++decimal.digits[static_cast<std::size_t>(i)];
        } else {
            decimal.digits.insert(decimal.digits.begin(), '1');
            ++decimal.pointPosition;
        }
    } else if (kept <= 0) {
        decimal.digits.clear();
    }
    dropTrailingZeros(decimal);
}

// The digit at a position counted from the decimal point: 0 is the first
// digit after it, -1 the units.
char digitAt(const Decimal& decimal, int index) {
    return index >= 0 && index < static_cast<int>(decimal.digits.size()) ? decimal.digits[static_cast<std::size_t>(index)]
                                                                          : '0';
}

std::string wholePart(const Decimal& decimal) {
    std::string whole;
    for (int i = 0; i < decimal.pointPosition; ++i) whole += digitAt(decimal, i);
    return whole;
}

std::string fractionDigits(const Decimal& decimal, int count) {
    std::string fraction;
    for (int i = 0; i < count; ++i) fraction += digitAt(decimal, decimal.pointPosition + i);
    return fraction;
}

// The decimal form with `precision` significant digits and `exponentLetter`.
std::string decimalFormOf(double value, int precision, char exponentLetter) {
    if (!std::isfinite(value)) throwOverflow("number is not finite");
    const std::string sign = value < 0 ? "-" : " ";
    Decimal decimal = exactDecimal(std::fabs(value));
    roundDigits(decimal, precision);
    if (decimal.digits.empty()) return " 0";
    const int count = static_cast<int>(decimal.digits.size());
    const int point = decimal.pointPosition;
    // Written out in full the number takes max(point, count) digits at or
    // above 1, and the zeros after the point plus its digits below 1.
    const bool plain = point > 0 ? point <= precision : count - point <= precision;
    if (plain) {
        const int fractionLength = count - point;
        std::string text = sign + wholePart(decimal);
        if (fractionLength > 0) text += "." + fractionDigits(decimal, fractionLength);
        return text;
    }
    std::string text = sign + decimal.digits.substr(0, 1);
    if (count > 1) text += "." + decimal.digits.substr(1);
    const int exponent = point - 1;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return text + exponentLetter + digits;
}

// ---------------------------------------------------------------------------
// Print template fields.

struct TemplateField {
    enum class Kind { number, text };
    Kind kind;
    std::size_t length;    // characters of the pattern the field takes
    int wholeDigits = 0;   // number: "#" before the point
    int decimals = 0;      // number: "#" after the point
    bool point = false;    // number: has a decimal point
    std::size_t width = 0; // text: characters shown
};

std::optional<TemplateField> fieldAt(std::string_view pattern, std::size_t at) {
    const auto charAt = [&](std::size_t i) { return i < pattern.size() ? pattern[i] : '\0'; };
    const char c = charAt(at);
    if (c == '#' || (c == '.' && charAt(at + 1) == '#')) {
        TemplateField field{TemplateField::Kind::number, 0};
        std::size_t i = at;
        while (charAt(i) == '#') {
            ++field.wholeDigits;
            ++i;
        }
        if (charAt(i) == '.') {
            field.point = true;
            ++i;
            while (charAt(i) == '#') {
                ++field.decimals;
                ++i;
            }
        }
        field.length = i - at;
        return field;
    }
    if (c == '\\') {
        // The field runs to the next backslash, whatever lies between.
        const std::size_t i = pattern.find('\\', at + 1);
        if (i == std::string_view::npos) return std::nullopt;  // a lone backslash is printed as it is
        TemplateField field{TemplateField::Kind::text, i - at + 1};
        field.width = field.length;
        return field;
    }
    return std::nullopt;
}

std::string formatNumberField(const TemplateField& field, double value) {
    if (!std::isfinite(value)) throwOverflow("number is not finite");
    Decimal decimal = exactDecimal(std::fabs(value));
    roundDigits(decimal, decimal.pointPosition + field.decimals);
    // A value that rounds to zero is shown without a minus.
    const std::string sign = value < 0 && !decimal.digits.empty() ? "-" : "";
    std::string whole = wholePart(decimal);
    // With a "#" before the point a value below 1 keeps its leading 0, unless
    // the minus needs that position.
    if (whole.empty() && static_cast<int>(sign.size()) < field.wholeDigits) whole = "0";
    const std::string fraction = field.point ? "." + fractionDigits(decimal, field.decimals) : "";
    const std::string shown = sign + whole + fraction;
    if (static_cast<int>(sign.size() + whole.size()) > field.wholeDigits) return "%" + shown;
    return std::string(field.length - shown.size(), ' ') + shown;
}

std::string formatTextField(const TemplateField& field, std::string_view value) {
    std::string shown(value.substr(0, field.width));
    shown.resize(field.width, ' ');
    return shown;
}

long monthTableEntry(long month) {
    // Days by which the months before each month exceed 28 days each.
    static constexpr long kBeyond28[12] = {0, 3, 3, 6, 8, 11, 13, 16, 19, 21, 24, 26};
    if (month < 1 || month > 12) {
        throw RuntimeError(errnum::illegalFunctionCall, "month " + std::to_string(month) + " is not 1-12");
    }
    return kBeyond28[month - 1];
}

bool isLeapYear(long year) { return year % 4 == 0; }

// floor(year x 0.25 - 0.25): the leap days of the years before `year`.
long leapDaysBefore(long year) {
    const long shifted = year - 1;
    return shifted >= 0 ? shifted / 4 : -((-shifted + 3) / 4);
}

}  // namespace

long nearest(double value) {
    const double rounded = std::round(value);
    if (!(std::fabs(rounded) < 0x1p62)) throwOverflow("number out of range");
    return static_cast<long>(rounded);
}

std::string trimRight(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return std::string(last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1));
}

namespace {
std::string blanks(long count) { return std::string(static_cast<std::size_t>(std::max(count, 0L)), ' '); }
}  // namespace

std::string centreTitle(std::string_view text) {
    const double half = static_cast<double>(text.size()) / 2;
    return blanks(nearest(39 - half)) + std::string(text) + blanks(nearest(40 - half));
}

std::string centreTitleShort(std::string_view text) {
    const double half = static_cast<double>(text.size()) / 2;
    return blanks(nearest(39 - half)) + std::string(text) + blanks(nearest(39 - half));
}

std::string stripSignBlank(std::string_view text) {
    if (text.empty()) return {};
    if (text.front() == '-') return std::string(text);
    return std::string(text.substr(1));
}

std::string zeroPad(double value, int width) {
    const double sum = value + 100000;
    if (!(std::fabs(sum) <= std::numeric_limits<float>::max())) throwOverflow("number out of range");
    const std::string text = decimalForm(static_cast<float>(sum));
    if (width <= 0) return {};
    const auto count = static_cast<std::size_t>(width);
    return count >= text.size() ? text : text.substr(text.size() - count);
}

std::string firstWord(std::string_view text) {
    const std::string padded = std::string(text) + "  ";
    return padded.substr(0, padded.find("  "));
}

std::string fitText(std::string_view text, int width) {
    if (width <= 0) return {};
    std::string fitted(text.substr(0, static_cast<std::size_t>(width)));
    fitted.resize(static_cast<std::size_t>(width), ' ');
    return fitted;
}

long dayNumber(long year, long month, long day) {
    const long leapDay = month > 2 && isLeapYear(year) ? 1 : 0;
    return 365 * year + leapDaysBefore(year) + 28 * (month - 1) + monthTableEntry(month) + leapDay + day;
}

long yearOfDay(long dayNumber) {
    const auto x = static_cast<double>(dayNumber);
    return static_cast<long>(std::floor((x - x / 1461) / 365));
}

long dayOfYear(long dayNumber) {
    const long year = yearOfDay(dayNumber);
    return dayNumber - leapDaysBefore(year) - 365 * year;
}

long monthOfDay(long dayOfYear, long year) {
    static constexpr long kLeap[11] = {31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    static constexpr long kCommon[11] = {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const long* ends = isLeapYear(year) ? kLeap : kCommon;
    long month = 1;
    for (int i = 0; i < 11; ++i) {
        if (dayOfYear > ends[i]) ++month;
    }
    return month;
}

long dayOfMonth(long year, long month, long dayOfYear) {
    const long leapDay = month > 2 && isLeapYear(year) ? 1 : 0;
    return dayOfYear - 28 * (month - 1) - monthTableEntry(month) - leapDay;
}

double numericValue(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') {
        negative = at(i) == '-';
        ++i;
    }
    // Gathered in the form std::from_chars reads: digits, ".", digits, "e", exponent.
    std::string number;
    bool anyDigit = false;
    while (isDigit(at(i))) {
        number += at(i++);
        anyDigit = true;
    }
    if (at(i) == '.') {
        number += at(i++);
        while (isDigit(at(i))) {
            number += at(i++);
            anyDigit = true;
        }
    }
    if (!anyDigit) return 0;
    const char letter = at(i);
    if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
        std::size_t k = i + 1;
        std::string exponent = "e";
        if (at(k) == '+' || at(k) == '-') exponent += at(k++);
        if (isDigit(at(k))) {
            while (isDigit(at(k))) exponent += at(k++);
            number += exponent;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; tell a huge number from a tiny one
        // by the sign of its decimal exponent.
        const auto e = number.find('e');
        const bool tiny = e != std::string::npos && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    if (value == 0) return 0;  // "-0" is plain 0
    return negative ? -value : value;
}

std::string decimalForm(float value) { return decimalFormOf(static_cast<double>(value), 7, 'E'); }

std::string decimalForm(double value) { return decimalFormOf(value, 16, 'D'); }

std::string decimalForm(long value) {
    const std::string digits = std::to_string(value);
    return value < 0 ? digits : " " + digits;
}

std::string decimalForm(int value) { return decimalForm(static_cast<long>(value)); }

PrintTemplate::PrintTemplate(std::string_view pattern) : pattern_(pattern) { copyLiterals(); }

void PrintTemplate::copyLiterals() {
    while (at_ < pattern_.size() && !fieldAt(pattern_, at_)) out_ += pattern_[at_++];
}

PrintTemplate& PrintTemplate::number(double value) {
    if (at_ >= pattern_.size()) return *this;  // no field left: the value is not shown
    const TemplateField field = *fieldAt(pattern_, at_);
    if (field.kind != TemplateField::Kind::number) {
        throw std::logic_error("a number given for the text field at column " + std::to_string(at_ + 1) +
                               " of the template \"" + pattern_ + "\"");
    }
    out_ += formatNumberField(field, value);
    at_ += field.length;
    copyLiterals();
    return *this;
}

PrintTemplate& PrintTemplate::text(std::string_view value) {
    if (at_ >= pattern_.size()) return *this;
    const TemplateField field = *fieldAt(pattern_, at_);
    if (field.kind != TemplateField::Kind::text) {
        throw std::logic_error("a text given for the number field at column " + std::to_string(at_ + 1) +
                               " of the template \"" + pattern_ + "\"");
    }
    out_ += formatTextField(field, value);
    at_ += field.length;
    copyLiterals();
    return *this;
}

std::string PrintTemplate::str() const { return out_; }

std::string formatUsing(std::string_view pattern, double value) { return PrintTemplate(pattern).number(value).str(); }

std::string printableMessage(std::string_view text) {
    std::string out;
    const auto escape = [&out](unsigned char byte) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) escape(byte); else out += static_cast<char>(byte);
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here, 0 if none.
        const std::size_t length = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                                   : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
        bool wellFormed = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k)
            wellFormed = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        // U+0080 to U+009F are the C1 controls: C2 80 to C2 9F.
        const bool c1 = wellFormed && length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (!wellFormed || c1) {
            escape(byte);
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

int toInteger(double value) {
    if (!std::isfinite(value)) throwOverflow("number is not finite");
    const double rounded = std::round(value);
    if (rounded < -32768 || rounded > 32767) throwOverflow("number out of the integer range: " + std::to_string(value));
    return static_cast<int>(rounded);
}

}  // namespace zp
