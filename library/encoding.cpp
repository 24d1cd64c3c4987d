#include "library/encoding.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "library/text.h"
#include "platform/core/errors.h"

namespace zp {

namespace {

// MBF keeps the binary point before the hidden leading 1, with a bias of 128:
// value = 0.1mmm... (binary) x 2^(exponent byte - 128). std::frexp gives the
// same split (a fraction in [0.5, 1) and a power of two), so the exponent byte
// is frexp's exponent + 128.
constexpr int kBias = 128;

[[noreturn]] void throwOverflow(double value) {
    throw RuntimeError(errnum::overflow, "number out of range for the field: " + std::to_string(value));
}

// The mantissa of |value| as a whole number of `bits` bits (top bit the hidden
// 1), rounded to nearest with ties to even, and its MBF exponent byte; the
// exponent is 0 when the value is zero or below MBF's smallest.
struct MbfParts {
    std::uint64_t mantissa = 0;
    int exponent = 0;
    bool negative = false;
};

MbfParts splitForMbf(double value, int bits) {
    if (!std::isfinite(value)) throwOverflow(value);
    MbfParts parts;
    parts.negative = std::signbit(value);
    if (value == 0) return parts;
    int power = 0;
    const double fraction = std::frexp(std::fabs(value), &power);
    // Exact: a double has at most 53 significant bits, and scaling by a power
    // of two only moves them.
    const double scaled = std::ldexp(fraction, bits);
    double whole = std::floor(scaled);
    const double rest = scaled - whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
    auto mantissa = static_cast<std::uint64_t>(whole);
    if (mantissa == (std::uint64_t{1} << bits)) {  // rounded up to the next power of two
        mantissa >>= 1;
        ++power;
    }
    const int exponent = power + kBias;
    if (exponent > 255) throwOverflow(value);
    if (exponent < 1) return parts;  // below 2^-128: MBF zero
    parts.mantissa = mantissa;
    parts.exponent = exponent;
    return parts;
}

void requireWidth(const Field& field, int width) {
    if (field.width != width) {
        throw std::logic_error("field " + std::string(field.name) + " has width " + std::to_string(field.width) +
                               ", its encoding needs " + std::to_string(width));
    }
}

std::span<const std::uint8_t> locate(std::span<const std::uint8_t> bytes, const Field& field) {
    if (field.first < 1 || field.width < 0 ||
        static_cast<std::size_t>(field.first - 1) + static_cast<std::size_t>(field.width) > bytes.size()) {
        throw std::logic_error("field " + std::string(field.name) + " (bytes " + std::to_string(field.first) + ", width " +
                               std::to_string(field.width) + ") lies outside a record of " +
                               std::to_string(bytes.size()) + " bytes");
    }
    return bytes.subspan(static_cast<std::size_t>(field.first - 1), static_cast<std::size_t>(field.width));
}

std::span<std::uint8_t> locate(std::span<std::uint8_t> bytes, const Field& field) {
    const auto found = locate(std::span<const std::uint8_t>(bytes), field);
    return bytes.subspan(static_cast<std::size_t>(found.data() - bytes.data()), found.size());
}

std::string textOf(std::span<const std::uint8_t> bytes, const Field& field) {
    const auto at = locate(bytes, field);
    return std::string(at.begin(), at.end());
}

double numberOf(std::span<const std::uint8_t> bytes, const Field& field) {
    const auto at = locate(bytes, field);
    switch (field.encoding) {
        case Encoding::single:
            requireWidth(field, 4);
            return floatFromMbfSingle(at.first<4>());
        case Encoding::mbfDouble:
            requireWidth(field, 8);
            return doubleFromMbfDouble(at.first<8>());
        case Encoding::integer:
            requireWidth(field, 2);
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
        case Encoding::codeByte:
            requireWidth(field, 1);
            return at[0];
        case Encoding::text:
        case Encoding::raw:
            break;
    }
    throw std::logic_error("field " + std::string(field.name) + " does not hold a number");
}

}  // namespace

std::array<std::uint8_t, 4> mbfSingleFromDouble(double value) {
    const MbfParts parts = splitForMbf(value, 24);
    if (parts.exponent == 0) return {0, 0, 0, 0};
    const auto m = parts.mantissa;
    return {
        static_cast<std::uint8_t>(m & 0xFF),
        static_cast<std::uint8_t>((m >> 8) & 0xFF),
        static_cast<std::uint8_t>(((m >> 16) & 0x7F) | (parts.negative ? 0x80 : 0x00)),
        static_cast<std::uint8_t>(parts.exponent),
    };
}

std::array<std::uint8_t, 4> mbfSingleFromFloat(float value) {
    // Every float fits a 24-bit mantissa, so nothing is rounded here; floats
    // below 2^-128 (IEEE denormals among them) become MBF zero.
    return mbfSingleFromDouble(static_cast<double>(value));
}

float floatFromMbfSingle(std::span<const std::uint8_t, 4> bytes) {
    if (bytes[3] == 0) return 0.0f;
    const std::uint32_t mantissa = 0x800000u | (static_cast<std::uint32_t>(bytes[2] & 0x7F) << 16) |
                                   (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[0];
    // Exact in a double; the narrowing only rounds for exponent bytes 1 and 2,
    // whose values are IEEE denormals.
    const double magnitude = std::ldexp(static_cast<double>(mantissa), bytes[3] - kBias - 24);
    const auto result = static_cast<float>(magnitude);
    return (bytes[2] & 0x80) ? -result : result;
}

std::array<std::uint8_t, 8> mbfDoubleFromDouble(double value) {
    // 56 mantissa bits hold every double's 53, so nothing is rounded.
    const MbfParts parts = splitForMbf(value, 56);
    std::array<std::uint8_t, 8> bytes{};
    if (parts.exponent == 0) return bytes;
    for (int i = 0; i < 6; ++i) bytes[i] = static_cast<std::uint8_t>((parts.mantissa >> (8 * i)) & 0xFF);
    bytes[6] = static_cast<std::uint8_t>(((parts.mantissa >> 48) & 0x7F) | (parts.negative ? 0x80 : 0x00));
    bytes[7] = static_cast<std::uint8_t>(parts.exponent);
    return bytes;
}

double doubleFromMbfDouble(std::span<const std::uint8_t, 8> bytes) {
    if (bytes[7] == 0) return 0.0;
    std::uint64_t mantissa = static_cast<std::uint64_t>(0x80 | (bytes[6] & 0x7F)) << 48;
    for (int i = 0; i < 6; ++i) mantissa |= std::uint64_t{bytes[i]} << (8 * i);
    // 56 bits to IEEE's 53: round to nearest, ties to even. A carry gives
    // 2^53, which a double still holds exactly.
    std::uint64_t kept = mantissa >> 3;
    const std::uint64_t dropped = mantissa & 0x7;
    if (dropped > 4 || (dropped == 4 && (kept & 1))) ++kept;
    const double magnitude = std::ldexp(static_cast<double>(kept), bytes[7] - kBias - 53);
    return (bytes[6] & 0x80) ? -magnitude : magnitude;
}

std::vector<Field> fieldTable(std::initializer_list<FieldRun> runs) {
    std::vector<Field> fields;
    for (const FieldRun& run : runs) {
        for (int i = 1; i <= run.count; ++i)
            for (const Field& field : run.group) fields.push_back(field.nth(i, run.stride));
    }
    return fields;
}

std::vector<std::uint8_t> Layout::newRecord() const {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(recordLength), 0);
    std::fill_n(record.begin(), std::min(start.blankBytes, recordLength), std::uint8_t{' '});
    if (start.blankTextFields || !start.textFieldStart.empty()) {
        RecordView view(record);
        for (const Field& field : fields)
            if (field.encoding == Encoding::text) view.setText(field, start.textFieldStart);
    }
    return record;
}

bool Layout::isSecret(const Field& field) const {
    return std::find(secretFields.begin(), secretFields.end(), field.name) != secretFields.end();
}

const Field& Layout::operator[](std::string_view fieldName) const {
    for (const Field& field : fields) {
        if (field.name == fieldName) return field;
    }
    throw std::logic_error("layout " + std::string(name) + " has no field " + std::string(fieldName));
}

std::string RecordView::text(const Field& field) const { return textOf(bytes_, field); }

void RecordView::setText(const Field& field, std::string_view value) {
    if (field.encoding != Encoding::text && field.encoding != Encoding::raw) {
        throw std::logic_error("field " + std::string(field.name) + " does not hold text");
    }
    const auto at = locate(bytes_, field);
    for (std::size_t i = 0; i < at.size(); ++i) {
        at[i] = i < value.size() ? static_cast<std::uint8_t>(value[i]) : std::uint8_t{' '};
    }
}

double RecordView::number(const Field& field) const { return numberOf(bytes_, field); }

void RecordView::setNumber(const Field& field, double value) {
    const auto at = locate(bytes_, field);
    switch (field.encoding) {
        case Encoding::single: {
            requireWidth(field, 4);
            const auto bytes = mbfSingleFromDouble(value);
            std::copy(bytes.begin(), bytes.end(), at.begin());
            return;
        }
        case Encoding::mbfDouble: {
            requireWidth(field, 8);
            const auto bytes = mbfDoubleFromDouble(value);
            std::copy(bytes.begin(), bytes.end(), at.begin());
            return;
        }
        case Encoding::integer: {
            requireWidth(field, 2);
            const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(toInteger(value)));
            at[0] = static_cast<std::uint8_t>(bits & 0xFF);
            at[1] = static_cast<std::uint8_t>(bits >> 8);
            return;
        }
        case Encoding::codeByte: {
            requireWidth(field, 1);
            const int code = toInteger(value);
            if (code < 0 || code > 255) throwOverflow(value);
            at[0] = static_cast<std::uint8_t>(code);
            return;
        }
        case Encoding::text:
        case Encoding::raw:
            break;
    }
    throw std::logic_error("field " + std::string(field.name) + " does not hold a number");
}

std::span<std::uint8_t> RecordView::raw(const Field& field) const { return locate(bytes_, field); }

std::string ConstRecordView::text(const Field& field) const { return textOf(bytes_, field); }

double ConstRecordView::number(const Field& field) const { return numberOf(bytes_, field); }

std::span<const std::uint8_t> ConstRecordView::raw(const Field& field) const { return locate(bytes_, field); }

}  // namespace zp
