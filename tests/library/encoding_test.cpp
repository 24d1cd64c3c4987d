/*
 * Pins the MBF conversions bit for bit, then shows that record fields go through them. Tables of
 * known byte images are checked in both directions, rounding ties, underflow and overflow are
 * probed at their borders, and seeded random values are sent there and back. Byte arrays are
 * compared through hex, so that a mismatch prints as readable bytes, and refused values through
 * overflowNumber. The record tests share a fixture of 24 marked bytes with a view over them: a
 * write goes through the view, and the bytes are then inspected directly to see what changed and
 * what did not.
 */
#include "library/encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/core/errors.h"

namespace zp {
namespace {

using Single = std::array<std::uint8_t, 4>;
using Double = std::array<std::uint8_t, 8>;

// Gives two upper-case digits per byte with a blank between, so {0x0A, 0xD7} becomes "0A D7". N
// must be at least 1, because pop_back on an empty string is undefined.
template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes) {
    std::string text;
    for (auto b : bytes) {
        // Room for two digits, the blank and the terminating zero.
        char cell[4];
        std::snprintf(cell, sizeof cell, "%02X ", b);
        text += cell;
    }
    text.pop_back();
    return text;
}

// Turns a thrown RuntimeError into its number, whichever number that is, and gives 0 when f
// returns normally. The callers therefore compare with errnum::overflow. An exception of another
// type passes through and fails the test.
template <typename F>
int overflowNumber(F&& f) {
    try {
        f();
    } catch (const RuntimeError& error) {
        return error.number;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// MBF single

struct SingleCase {
    // The exponent byte is the power of two plus 129, and the top bit of b2 is the sign. 10 is
    // 1.25 * 2^3, so b3 is 3 + 129 = 0x84 and the fraction 0.25 fills b2 with 0.25 * 128 = 0x20.
    // The leading 1 of the mantissa is not stored.
    float value;
    Single bytes;
};

// Byte images in file order, b3 the exponent.
const SingleCase kSingles[] = {
    {1.0f, {0x00, 0x00, 0x00, 0x81}},
    {-1.0f, {0x00, 0x00, 0x80, 0x81}},
    {0.5f, {0x00, 0x00, 0x00, 0x80}},
    {3.0f, {0x00, 0x00, 0x40, 0x82}},
    {10.0f, {0x00, 0x00, 0x20, 0x84}},
    {100.0f, {0x00, 0x00, 0x48, 0x87}},
    {0.1f, {0xCD, 0xCC, 0x4C, 0x7D}},
    {0.01f, {0x0A, 0xD7, 0x23, 0x7A}},
    {12.35f, {0x9A, 0x99, 0x45, 0x84}},
    {-12.35f, {0x9A, 0x99, 0xC5, 0x84}},
    {1234.56f, {0xEC, 0x51, 0x1A, 0x8B}},
    {0x1.fffffep126f, {0xFF, 0xFF, 0x7F, 0xFF}},  // the largest MBF single
    {-0x1.fffffep126f, {0xFF, 0xFF, 0xFF, 0xFF}},
    {0x1p-126f, {0x00, 0x00, 0x00, 0x03}},        // IEEE's smallest normal
    {0x1p-127f, {0x00, 0x00, 0x00, 0x02}},        // IEEE denormals MBF holds exactly
    {0x1p-128f, {0x00, 0x00, 0x00, 0x01}},        // the smallest MBF single
    {0x1.8p-128f, {0x00, 0x00, 0x40, 0x01}},
};

TEST(MbfSingle, KnownImagesBothWays) {
    for (const auto& c : kSingles) {
        SCOPED_TRACE(std::to_string(c.value));
        EXPECT_EQ(hex(mbfSingleFromFloat(c.value)), hex(c.bytes));
        // Exact equality is meant: the table's values fit MBF without rounding.
        EXPECT_EQ(floatFromMbfSingle(c.bytes), c.value);
    }
}

// Exponent byte 0xFF stands for 2^126 and the mantissa is just under 2, so the value lies just
// under 2^127. The seven-digit decimal is itself about 2.7e31 off, hence the tolerance of 1e32.
TEST(MbfSingle, LargestIsAbout1Point7E38) {
    EXPECT_NEAR(floatFromMbfSingle(Single{0xFF, 0xFF, 0x7F, 0xFF}), 1.701412e38f, 1e32f);
}

TEST(MbfSingle, ExponentByteZeroReadsAsZeroWhateverTheOtherBytes) {
    for (const Single bytes : {Single{0, 0, 0, 0}, Single{0xFF, 0xFF, 0xFF, 0x00}, Single{0x12, 0x34, 0x80, 0x00}}) {
        const float value = floatFromMbfSingle(bytes);
        EXPECT_EQ(value, 0.0f);
        // Needed besides the comparison, since -0.0f equals 0.0f. Two of the images have the sign
        // bit set and must still give a positive zero.
        EXPECT_FALSE(std::signbit(value));
    }
}

// 2^-128 is the smallest magnitude kept. 0x1.ffp-129 lies close below it but needs no rounding, so
// it becomes zero instead of moving up. Negative inputs must leave no sign bit behind.
TEST(MbfSingle, ZeroAndValuesBelowTheSmallestBecomeZero) {
    for (float tiny : {0.0f, -0.0f, 0x1.ffp-129f, 0x1p-129f, 0x1p-140f, std::numeric_limits<float>::denorm_min(),
                       -std::numeric_limits<float>::denorm_min()}) {
        SCOPED_TRACE(tiny);
        EXPECT_EQ(hex(mbfSingleFromFloat(tiny)), "00 00 00 00");
    }
}

// 2^127 would need the exponent byte 127 + 129 = 256, one more than a byte holds. Infinities and
// NaN have no MBF image and are reported with the same number.
TEST(MbfSingle, BeyondTheRangeIsAnOverflow) {
    for (float huge : {0x1p127f, -0x1p127f, std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(huge);
        EXPECT_EQ(overflowNumber([&] { mbfSingleFromFloat(huge); }), errnum::overflow);
    }
    // The range has to be judged after rounding: 0x1.ffffffp126 is below 2^127, but its 24
    // fraction bits are one too many, and the tie goes up to 2^127.
    for (double huge : {0x1p127, 1e300, 0x1.ffffffp126 /* rounds up to 2^127 */}) {
        SCOPED_TRACE(huge);
        EXPECT_EQ(overflowNumber([&] { mbfSingleFromDouble(huge); }), errnum::overflow);
    }
}

// A single keeps 23 fraction bits, so near 1 the step is 2^-23 and 2^-24 is half a step. 1 + 3 *
// 2^-24 lies midway between steps 1 and 2 and goes to the even one, giving a low byte of 0x02.
TEST(MbfSingle, DoublesRoundToNearestEvenMantissa) {
    struct Case {
        double value;
        Single bytes;
    };
    const Case cases[] = {
        {1.0 + 0x1p-24, {0x00, 0x00, 0x00, 0x81}},           // tie, even neighbour below
        {1.0 + 3 * 0x1p-24, {0x02, 0x00, 0x00, 0x81}},       // tie, even neighbour above
        {1.0 + 0x1p-24 + 0x1p-40, {0x01, 0x00, 0x00, 0x81}}, // just above the tie
        {1.0 + 0x1p-24 - 0x1p-40, {0x00, 0x00, 0x00, 0x81}}, // just below
        {2.0 - 0x1p-25, {0x00, 0x00, 0x00, 0x82}},           // carries into the exponent
        {0.1, {0xCD, 0xCC, 0x4C, 0x7D}},
        {12.35, {0x9A, 0x99, 0x45, 0x84}},
        {0x1.fffffefp126, {0xFF, 0xFF, 0x7F, 0xFF}},         // rounds down to the largest
        {0x1.ffffffp-129, {0x00, 0x00, 0x00, 0x01}},         // rounds up to the smallest
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(hex(mbfSingleFromDouble(c.value)), hex(c.bytes));
    }
}

TEST(MbfSingle, DoublesNarrowAsAFloatDoes) {
    // A fixed seed makes a failure repeatable.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    // Keeps magnitudes between 2^-125 and 2^126, where the cast to float neither overflows nor
    // yields a denormal. The cast then serves as the reference for rounding.
    std::uniform_int_distribution<int> exponent(-125, 125);
    for (int i = 0; i < 20000; ++i) {
        const double value = std::ldexp(mantissa(random), exponent(random)) * (i % 2 ? -1 : 1);
        // ASSERT stops at the first mismatch instead of reporting up to 20000 of them.
        ASSERT_EQ(hex(mbfSingleFromDouble(value)), hex(mbfSingleFromFloat(static_cast<float>(value)))) << value;
    }
}

TEST(MbfSingle, RoundTripsAreExact) {
    std::mt19937 random(11);
    // Every float MBF can hold comes back unchanged...
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t bits = random();
        float value;
        // Copying the bits turns a random pattern into a float without breaking the aliasing
        // rules.
        std::memcpy(&value, &bits, sizeof value);
        // Leaves out infinities, NaN, magnitudes from 2^127 up and whatever lies below the
        // smallest normal float, zero included. The tables and border tests above cover samples of
        // those.
        if (!std::isfinite(value) || std::fabs(value) >= 0x1p127f || std::fabs(value) < 0x1p-126f) continue;
        ASSERT_EQ(floatFromMbfSingle(mbfSingleFromFloat(value)), value) << value;
    }
    // ...and every MBF image whose value is a normal float.
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t bits = random();
        // The lowest bits go first, so bytes[3] is the exponent byte.
        Single bytes{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                     static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
        // Exponent bytes 1 and 2 mean 2^-128 and 2^-127, which are denormal as floats and keep 21
        // and 22 fraction bits instead of 23, so a random image would not survive. Exponent byte 0
        // reads as zero and would come back as four zero bytes.
        if (bytes[3] < 3) continue;
        ASSERT_EQ(hex(mbfSingleFromFloat(floatFromMbfSingle(bytes))), hex(bytes));
    }
}

// ---------------------------------------------------------------------------
// MBF double

struct DoubleCase {
    // Exponent and sign sit as in the single, but 55 mantissa bits are stored against the 52 of an
    // IEEE double.
    double value;
    Double bytes;
};

// The three extra bits are zero in an image made from a double. The fraction of 0.1 is
// 0x999999999999A; shifted left by 3 it is 0x4CCCCCCCCCCCD0, which gives the low byte 0xD0 and b6
// 0x4C.
const DoubleCase kDoubles[] = {
    {1.0, {0, 0, 0, 0, 0, 0, 0x00, 0x81}},
    {-1.0, {0, 0, 0, 0, 0, 0, 0x80, 0x81}},
    {0.5, {0, 0, 0, 0, 0, 0, 0x00, 0x80}},
    {0.1, {0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D}},
    {0.01, {0xD8, 0xA3, 0x70, 0x3D, 0x0A, 0xD7, 0x23, 0x7A}},
    {12.35, {0x98, 0x99, 0x99, 0x99, 0x99, 0x99, 0x45, 0x84}},
    {-12.35, {0x98, 0x99, 0x99, 0x99, 0x99, 0x99, 0xC5, 0x84}},
    {1234.56, {0x50, 0xB8, 0x1E, 0x85, 0xEB, 0x51, 0x1A, 0x8B}},
    {0x1p-128, {0, 0, 0, 0, 0, 0, 0x00, 0x01}},
    {0x1.fffffffffffffp126, {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}},
};

TEST(MbfDouble, KnownImagesBothWays) {
    for (const auto& c : kDoubles) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(hex(mbfDoubleFromDouble(c.value)), hex(c.bytes));
        EXPECT_EQ(doubleFromMbfDouble(c.bytes), c.value);
    }
}

// The low byte splits into kept steps of 8 and a dropped rest of 0 to 7, with 4 as the tie. 0x0C
// is one step plus 4: the kept part is odd, so it goes up to two steps.
TEST(MbfDouble, ExtraMantissaBitsRoundToNearestEven) {
    struct Case {
        std::uint8_t low;  // the lowest byte; its three low bits are what IEEE cannot keep
        double value;
    };
    const double ulp = 0x1p-52;  // of a value in [1, 2)
    const Case cases[] = {
        {0x03, 1.0},            // below half: down
        {0x04, 1.0},            // a tie, kept bits even: down
        {0x0C, 1.0 + 2 * ulp},  // a tie, kept bits odd: up to even
        {0x05, 1.0 + ulp},      // above half: up
        {0x08, 1.0 + ulp},      // nothing dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.low));
        EXPECT_EQ(doubleFromMbfDouble(Double{c.low, 0, 0, 0, 0, 0, 0x00, 0x81}), c.value);
    }
    // All 55 stored bits set: rounds up to the next power of two.
    EXPECT_EQ(doubleFromMbfDouble(Double{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x81}), 2.0);
    // The magnitude rounds up to 2^127, which can be read as a double but is refused when written
    // back.
    EXPECT_EQ(doubleFromMbfDouble(Double{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), -0x1p127);
}

TEST(MbfDouble, ExponentByteZeroReadsAsZero) {
    EXPECT_EQ(doubleFromMbfDouble(Double{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}), 0.0);
    EXPECT_EQ(hex(mbfDoubleFromDouble(0.0)), "00 00 00 00 00 00 00 00");
    EXPECT_EQ(hex(mbfDoubleFromDouble(-0.0)), "00 00 00 00 00 00 00 00");
    EXPECT_EQ(hex(mbfDoubleFromDouble(0x1p-129)), "00 00 00 00 00 00 00 00");
    EXPECT_EQ(hex(mbfDoubleFromDouble(std::numeric_limits<double>::denorm_min())), "00 00 00 00 00 00 00 00");
}

TEST(MbfDouble, BeyondTheRangeIsAnOverflow) {
    for (double huge : {0x1p127, -0x1p127, 1e300, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(huge);
        EXPECT_EQ(overflowNumber([&] { mbfDoubleFromDouble(huge); }), errnum::overflow);
    }
}

TEST(MbfDouble, RoundTripsAreExact) {
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // The lower limit is MBF's own smallest value here, not IEEE's as in the single test,
        // because 2^-128 is still a normal double.
        if (!std::isfinite(value) || std::fabs(value) >= 0x1p127 || std::fabs(value) < 0x1p-128) continue;
        ASSERT_EQ(doubleFromMbfDouble(mbfDoubleFromDouble(value)), value) << value;
    }
    // MBF images whose three lowest mantissa bits are clear fit a double exactly.
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        Double bytes;
        for (int k = 0; k < 8; ++k) bytes[k] = static_cast<std::uint8_t>(bits >> (8 * k));
        // Leaves 52 stored bits, as many as a double has, so that reading does not round.
        bytes[0] &= 0xF8;
        // Such an image reads as zero and would come back as eight zero bytes.
        if (bytes[7] == 0) continue;
        ASSERT_EQ(hex(mbfDoubleFromDouble(doubleFromMbfDouble(bytes))), hex(bytes));
    }
}

// ---------------------------------------------------------------------------
// Records

const Layout kSample{"SAMPLE",
                     24,
                     {
                         {"name", 1, 6, Encoding::text},
                         {"price", 7, 4, Encoding::single},
                         {"total", 11, 8, Encoding::mbfDouble},
                         {"count", 19, 2, Encoding::integer},
                         {"code", 21, 1, Encoding::codeByte},
                         // bytes 22-23 belong to no field
                         {"flag", 24, 1, Encoding::raw},
                     }};

// Byte i starts as 0xA0 + i, so a byte that was not written can be recognised by its value. Field
// positions in kSample count from 1 and indexes into bytes from 0: "price" at 7 starts at
// bytes[6].
class RecordTest : public ::testing::Test {
protected:
    RecordTest() {
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    std::array<std::uint8_t, 24> bytes{};
    // Must stay below bytes: members are initialised in order of declaration, and the view is
    // built over that array.
    RecordView view{bytes};
};

TEST_F(RecordTest, TextIsPaddedWithBlanksOrCut) {
    view.setText(kSample["name"], "AB");
    EXPECT_EQ(view.text(kSample["name"]), "AB    ");
    view.setText(kSample["name"], "ABCDEFGHI");
    EXPECT_EQ(view.text(kSample["name"]), "ABCDEF");
    view.setText(kSample["name"], "");
    EXPECT_EQ(view.text(kSample["name"]), "      ");
    EXPECT_EQ(bytes[6], 0xA6);  // the next field is untouched
}

TEST_F(RecordTest, NumbersGoThroughTheirEncodings) {
    view.setNumber(kSample["price"], 12.35);
    view.setNumber(kSample["total"], 0.1);
    view.setNumber(kSample["count"], -2);
    view.setNumber(kSample["code"], 65);
    // 12.35 is rounded to a single on the way in, giving the same image as in the table above.
    EXPECT_EQ(hex(std::array<std::uint8_t, 4>{bytes[6], bytes[7], bytes[8], bytes[9]}), "9A 99 45 84");
    EXPECT_EQ(bytes[10], 0xD0);
    EXPECT_EQ(bytes[17], 0x7D);
    // -2 is 0xFFFE in 16 bits, low byte first.
    EXPECT_EQ(bytes[18], 0xFE);
    EXPECT_EQ(bytes[19], 0xFF);
    EXPECT_EQ(bytes[20], 'A');

    const ConstRecordView read{bytes};
    // Reading widens the stored single, so the result is the double nearest to nothing shorter
    // than 12.35f itself and differs from 12.35. The eight-byte field returns 0.1 unchanged.
    EXPECT_EQ(read.number(kSample["price"]), static_cast<double>(12.35f));
    EXPECT_EQ(read.number(kSample["total"]), 0.1);
    EXPECT_EQ(read.number(kSample["count"]), -2);
    EXPECT_EQ(read.number(kSample["code"]), 65);
}

// Five fields are written and "flag" is left alone. bytes[21] and bytes[22] belong to no field and
// must keep their marks, 0xA0 + 21 being 0xB5.
TEST_F(RecordTest, BytesNoFieldNamesSurviveEveryWrite) {
    view.setText(kSample["name"], "X");
    view.setNumber(kSample["price"], 1);
    view.setNumber(kSample["total"], 1);
    view.setNumber(kSample["count"], 1);
    view.setNumber(kSample["code"], 1);
    EXPECT_EQ(bytes[21], 0xB5);
    EXPECT_EQ(bytes[22], 0xB6);
    EXPECT_EQ(bytes[23], 0xB7);
}

// 258 is 0x0102 and is stored as 02 01. -2.5 becomes -3, or 0xFFFD. 32767.4 and -32768.4 are
// accepted because they round to values within the range.
TEST_F(RecordTest, IntegersAreLittleEndianAndRoundHalfAwayFromZero) {
    struct Case {
        double value;
        std::uint8_t low, high;
    };
    const Case cases[] = {
        {258, 0x02, 0x01},  {2.5, 0x03, 0x00},    {-2.5, 0xFD, 0xFF},   {2.4999, 0x02, 0x00},
        {-0.4, 0x00, 0x00}, {32767, 0xFF, 0x7F},  {32767.4, 0xFF, 0x7F}, {-32768, 0x00, 0x80},
        {-32768.4, 0x00, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        view.setNumber(kSample["count"], c.value);
        EXPECT_EQ(bytes[18], c.low);
        EXPECT_EQ(bytes[19], c.high);
    }
    // Set by hand to check the sign when reading: 0x8000 has to come out as -32768, not 32768.
    bytes[18] = 0x00;
    bytes[19] = 0x80;
    EXPECT_EQ(view.number(kSample["count"]), -32768);
}

// The limits apply to the rounded value: 32767.5 becomes 32768 and 255.5 becomes 256, both one too
// large. A refusal has to come before the first byte is written, otherwise the comparison with the
// copy fails.
TEST_F(RecordTest, AValueTheFieldCannotHoldIsRefusedAndTheBytesStay) {
    const auto before = bytes;
    const struct {
        const char* field;
        double value;
    } cases[] = {
        {"count", 32767.5}, {"count", -32768.5}, {"count", 1e9},   {"code", 256},  {"code", 255.5},
        {"code", -1},       {"price", 1e39},     {"total", 1e300}, {"price", NAN}, {"count", INFINITY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        EXPECT_EQ(overflowNumber([&] { view.setNumber(kSample[c.field], c.value); }), errnum::overflow);
        EXPECT_EQ(bytes, before);
    }
    view.setNumber(kSample["code"], 255.4);
    EXPECT_EQ(bytes[20], 255);
    // Rounds to 0 and is therefore accepted, while -1 above is refused.
    view.setNumber(kSample["code"], -0.4);
    EXPECT_EQ(bytes[20], 0);
}

// Wrong use of a layout raises std::logic_error, unlike a value that does not fit, which raises
// RuntimeError with a number.
TEST_F(RecordTest, LayoutFaultsAreLogicErrors) {
    EXPECT_THROW(kSample["nonesuch"], std::logic_error);
    EXPECT_THROW(view.number(kSample["name"]), std::logic_error);
    EXPECT_THROW(view.number(kSample["flag"]), std::logic_error);
    EXPECT_THROW(view.setNumber(kSample["name"], 1), std::logic_error);
    EXPECT_THROW(view.setText(kSample["price"], "AB"), std::logic_error);
    // Bytes 20 to 25 would be needed, and the record ends at 24.
    EXPECT_THROW(view.text(Field{"beyond", 20, 6, Encoding::text}), std::logic_error);
    // The first byte of a record is 1, so position 0 is outside it.
    EXPECT_THROW(view.number(Field{"zero", 0, 2, Encoding::integer}), std::logic_error);
    // A single takes exactly four bytes; a width of 3 does not match its encoding.
    EXPECT_THROW(view.number(Field{"narrow", 1, 3, Encoding::single}), std::logic_error);
}

TEST_F(RecordTest, RawAndRepeatedFieldsLocateTheirBytes) {
    const auto raw = view.raw(kSample["flag"]);
    ASSERT_EQ(raw.size(), 1u);
    // raw gives access to the record's own bytes, not to a copy.
    raw[0] = 'Y';
    EXPECT_EQ(bytes[23], 'Y');

    const Field slot{"slot", 1, 2, Encoding::text};
    // The occurrence counts from 1 and the second argument is the distance between occurrences: 1
    // + (3 - 1) * 5 = 11.
    EXPECT_EQ(slot.nth(3, 5).first, 11);
    view.setText(slot.nth(2, 5), "QQ");
    EXPECT_EQ(bytes[5], 'Q');
    EXPECT_EQ(bytes[6], 'Q');
}

}  // namespace
}  // namespace zp
