// The MBF conversions on any bytes, read both as MBF images and as IEEE
// numbers. Checked:
// - MBF -> IEEE -> MBF gives the image back: a single for every exponent
//   byte whose value is a normal float, a double whenever its last 3
//   mantissa bits are 0 (the bits IEEE has no room for); any other double
//   image reads as a double that writes back and reads the same, except at
//   the very top of the range, which reads as 2^127;
// - IEEE -> MBF -> IEEE gives the number back for every value MBF holds;
//   beyond MBF's largest it is an overflow (RuntimeError 6), below its
//   smallest MBF zero;
// - a double narrowed to a single is within half a unit of its last place.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "fuzz/fuzz_support.h"
#include "library/encoding.h"
#include "platform/core/errors.h"

namespace {

using zp::fuzz::require;

// The largest MBF single, FF FF 7F FF; every double below 2^127 fits an
// MBF double.
const double kLargestSingle = std::ldexp(1.0 - std::ldexp(1.0, -24), 127);
const double kBeyondMbf = std::ldexp(1.0, 127);
// The smallest positive MBF number, 80 00 ... 00 01 in either width.
const double kSmallest = std::ldexp(1.0, -128);

bool overflows(auto convert) {
    try {
        convert();
        return false;
    } catch (const zp::RuntimeError& error) {
        require(error.number == zp::errnum::overflow, "a number MBF cannot hold is error 6");
        return true;
    }
}

void singleImage(std::span<const std::uint8_t, 4> image) {
    const float value = zp::floatFromMbfSingle(image);
    require(std::isfinite(value), "an MBF single is a finite float");
    if (image[3] == 0) {
        require(value == 0, "exponent byte 0 is zero");
        return;
    }
    require(value != 0, "a nonzero exponent byte is not zero");
    // Exponent bytes 1 and 2 are below float's normal range: rounded there.
    if (image[3] < 3) return;
    const auto back = zp::mbfSingleFromFloat(value);
    require(std::equal(back.begin(), back.end(), image.begin()), "MBF single -> float -> MBF single is exact");
}

void doubleImage(std::span<const std::uint8_t, 8> image) {
    const double value = zp::doubleFromMbfDouble(image);
    require(std::isfinite(value), "an MBF double is a finite double");
    if (image[7] == 0) {
        require(value == 0, "exponent byte 0 is zero");
        return;
    }
    // The images within half a double's unit of MBF's largest read as the
    // nearest double, 2^127, which is beyond MBF's range.
    if (std::fabs(value) == kBeyondMbf) {
        require(image[7] == 0xFF && overflows([&] { zp::mbfDoubleFromDouble(value); }),
                "only the top of MBF's range reads as 2^127, which overflows");
        return;
    }
    const auto back = zp::mbfDoubleFromDouble(value);
    if ((image[0] & 0x07) == 0) {
        require(std::equal(back.begin(), back.end(), image.begin()), "MBF double -> double -> MBF double is exact");
    }
    // The rounded value is one a double holds, so from here it is exact.
    require(zp::doubleFromMbfDouble(back) == value, "double -> MBF double -> double is exact");
}

void floatValue(float value) {
    const double magnitude = std::fabs(static_cast<double>(value));
    std::array<std::uint8_t, 4> image{};
    const bool overflow = overflows([&] { image = zp::mbfSingleFromFloat(value); });
    require(overflow == !(magnitude < kBeyondMbf), "a float overflows exactly when MBF cannot hold it");
    if (overflow) return;
    const float back = zp::floatFromMbfSingle(image);
    if (magnitude < kSmallest) {
        require(back == 0, "a float below MBF's smallest becomes zero");
    } else {
        require(back == value, "float -> MBF single -> float is exact");
    }
}

void doubleValue(double value) {
    const double magnitude = std::fabs(value);
    std::array<std::uint8_t, 8> image{};
    const bool overflow = overflows([&] { image = zp::mbfDoubleFromDouble(value); });
    require(overflow == !(magnitude < kBeyondMbf), "a double overflows exactly when MBF cannot hold it");
    if (overflow) return;
    const double back = zp::doubleFromMbfDouble(image);
    if (magnitude < kSmallest) {
        require(back == 0, "a double below MBF's smallest becomes zero");
    } else {
        require(back == value, "double -> MBF double -> double is exact");
    }

    // Narrowed to a single: the nearest 24-bit mantissa, unless that is
    // beyond the largest single (an overflow) or below the smallest.
    std::array<std::uint8_t, 4> narrowed{};
    if (overflows([&] { narrowed = zp::mbfSingleFromDouble(value); })) {
        require(magnitude > kLargestSingle, "only a double beyond the largest single overflows a single");
        return;
    }
    const double single = zp::floatFromMbfSingle(narrowed);
    if (narrowed[3] < 3) return;  // the float reading rounds those again
    int power = 0;
    std::frexp(magnitude, &power);
    const double halfUnit = std::ldexp(1.0, power - 25);
    require(std::fabs(single - value) <= halfUnit, "a double narrowed to a single is within half a unit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, 8> bytes{};
    std::memcpy(bytes.data(), data, std::min(size, bytes.size()));

    singleImage(std::span<const std::uint8_t, 4>(bytes.data(), 4));
    singleImage(std::span<const std::uint8_t, 4>(bytes.data() + 4, 4));
    doubleImage(std::span<const std::uint8_t, 8>(bytes));

    float asFloat;
    std::memcpy(&asFloat, bytes.data(), sizeof asFloat);
    floatValue(asFloat);
    double asDouble;
    std::memcpy(&asDouble, bytes.data(), sizeof asDouble);
    doubleValue(asDouble);
    return 0;
}
