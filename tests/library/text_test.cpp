/*
 * Pins down exact results for rounding, fixed-width text, calendar arithmetic, reading numbers
 * from text, writing them in decimal form, filling print templates and escaping messages for a
 * terminal. Most tests walk a table of inputs and expected results and print the row's input or
 * pattern on failure. The calendar tests chain the functions, turning a date into a day number and
 * back through year, day of year, month and day of month. Tests for refused values mostly go
 * through one helper that turns a thrown RuntimeError into its number.
 */
#include "library/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/core/errors.h"

namespace zp {
namespace {

// Returns 0 when f finishes normally, so a comparison with a nonzero number also fails if nothing
// is thrown. Only RuntimeError is caught; an exception of another type passes through to
// GoogleTest and fails the test.
template <typename F>
int errorNumberOfCall(F&& f) {
    try {
        f();
    } catch (const RuntimeError& error) {
        return error.number;
    }
    return 0;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// ---------------------------------------------------------------------------
// Rounding

TEST(Nearest, HalvesGoAwayFromZero) {
    // 0.5, 2.5 and 36.5 tell this rule from rounding halves to even, which would give 0, 2 and 36.
    const struct {
        double value;
        long expected;
    } cases[] = {{0.5, 1}, {-0.5, -1}, {1.5, 2}, {2.5, 3}, {-2.5, -3}, {36.5, 37}, {2.4999, 2}, {-2.6, -3}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(nearest(c.value), c.expected) << c.value;
}

TEST(ToInteger, RoundsHalfAwayFromZeroWithinTwoBytes) {
    // The limits apply to the rounded result, not to the input: 32767.49 lies above 32767 but
    // rounds down into range.
    const struct {
        double value;
        int expected;
    } cases[] = {{0, 0},           {2.5, 3},         {-2.5, -3},         {1.4999, 1},
                 {-0.4, 0},        {32767.49, 32767}, {-32768.49, -32768}, {12.35, 12}};
    for (const auto& c : cases) EXPECT_EQ(toInteger(c.value), c.expected) << c.value;
}

TEST(ToInteger, OutsideTheRangeIsAnOverflow) {
    // 32767.5 and -32768.5 are the nearest halves that fail, since they round to 32768 and -32769.
    // NaN needs its own row because it compares false with both limits, so a plain "below or
    // above" check would let it through.
    for (double value : {32767.5, -32768.5, 1e10, -1e10, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(errorNumberOfCall([&] { toInteger(value); }), errnum::overflow) << value;
    }
}

// ---------------------------------------------------------------------------
// Text

TEST(TrimRight, DropsTrailingBlanksOnly) {
    EXPECT_EQ(trimRight("AB  "), "AB");
    EXPECT_EQ(trimRight(" A B "), " A B");
    EXPECT_EQ(trimRight("    "), "");
    EXPECT_EQ(trimRight(""), "");
}

TEST(CentreTitle, EvenLengthsMakeA79CharacterLine) {
    // The runs are 39 and 40 less half the length. For two characters that is 38 before and 39
    // after, 79 in all; for 78 characters it is 0 before and 1 after.
    EXPECT_EQ(centreTitle("AB"), blanks(38) + "AB" + blanks(39));
    EXPECT_EQ(centreTitle(""), blanks(79));
    EXPECT_EQ(centreTitle(std::string(76, 'X')), " " + std::string(76, 'X') + "  ");
    EXPECT_EQ(centreTitle(std::string(78, 'X')), std::string(78, 'X') + " ");
}

TEST(CentreTitle, OddLengthsRoundBothHalvesUp) {
    // 39 - 1.5 = 37.5 and 40 - 1.5 = 38.5: the line is 80 characters.
    EXPECT_EQ(centreTitle("ABC"), blanks(38) + "ABC" + blanks(39));
    // 39 - 0.5 = 38.5 and 40 - 0.5 = 39.5 both round up, which again makes 80 characters.
    EXPECT_EQ(centreTitle("A"), blanks(39) + "A" + blanks(40));
}

TEST(CentreTitle, ATextWiderThanTheLineStandsAlone) {
    // With 85 characters, 39 - 42.5 is negative; the run must then count as empty and the text
    // comes back uncut.
    const std::string wide(85, 'W');
    EXPECT_EQ(centreTitle(wide), wide);
    EXPECT_EQ(centreTitleShort(wide), wide);
}

TEST(CentreTitleShort, TrailingRunMatchesTheLeadingOne) {
    // Both runs come from 39 less half the length, so "AB" makes 78 characters. For "ABC", 37.5
    // rounds up to 38 on each side and makes 79.
    EXPECT_EQ(centreTitleShort("AB"), blanks(38) + "AB" + blanks(38));
    EXPECT_EQ(centreTitleShort("ABC"), blanks(38) + "ABC" + blanks(38));
}

TEST(StripSignBlank, DropsTheBlankAndKeepsTheMinus) {
    // decimalForm puts a blank in the sign column of a number that is not negative. Only that
    // column is dropped, so a minus survives.
    EXPECT_EQ(stripSignBlank(decimalForm(5.0f)), "5");
    EXPECT_EQ(stripSignBlank(decimalForm(-5.0f)), "-5");
    EXPECT_EQ(stripSignBlank(decimalForm(0.5f)), ".5");
    EXPECT_EQ(stripSignBlank(""), "");
}

TEST(ZeroPad, LastCharactersOfTheValuePlus100000) {
    // 7 + 100000 is 100007, whose last three characters are "007". Digits that do not fit are lost
    // from the left without an error: 123456 becomes 223456 and yields "456". A fraction takes up
    // places too, and a width beyond the text returns all of it, sign blank included.
    const struct {
        double value;
        int width;
        const char* expected;
    } cases[] = {
        {7, 3, "007"},        {12, 4, "0012"},   {0, 5, "00000"},   {99999, 5, "99999"},
        {123456, 3, "456"},   {7.5, 3, "7.5"},   {7, 0, ""},        {7, 10, " 100007"},
    };
    for (const auto& c : cases) EXPECT_EQ(zeroPad(c.value, c.width), c.expected) << c.value << " " << c.width;
}

TEST(FirstWord, TextUpToTheFirstDoubleBlank) {
    // Single blanks inside the text belong to the word, but a single blank at the end is dropped.
    // Text that starts with two blanks has an empty first word.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {{"ABC", "ABC"},    {"AB  CD", "AB"}, {"A B  C", "A B"}, {"  AB", ""},
                 {"", ""},          {"AB ", "AB"},    {"A B", "A B"}};
    for (const auto& c : cases) EXPECT_EQ(firstWord(c.text), c.expected) << '"' << c.text << '"';
}

TEST(FitText, PadsOrCutsToTheWidth) {
    EXPECT_EQ(fitText("ABC", 5), "ABC  ");
    EXPECT_EQ(fitText("ABCDEF", 3), "ABC");
    EXPECT_EQ(fitText("", 4), "    ");
    EXPECT_EQ(fitText("AB", 0), "");
}

// ---------------------------------------------------------------------------
// Calendar

TEST(Calendar, DayNumberAnchors) {
    // Day 0 is 1 January of year 0. That year counts as a leap year, so year 1 starts at 366.
    EXPECT_EQ(dayNumber(0, 1, 1), 0);
    EXPECT_EQ(dayNumber(0, 1, 2), 1);
    EXPECT_EQ(dayNumber(1, 1, 1), 366);
    EXPECT_EQ(dayNumber(1989, 8, 1) - dayNumber(1989, 7, 1), 31);
    EXPECT_EQ(dayNumber(1990, 1, 1) - dayNumber(1989, 1, 1), 365);
    EXPECT_EQ(dayNumber(1989, 1, 1) - dayNumber(1988, 1, 1), 366);
    // A day beyond the month's end lands in the next month.
    EXPECT_EQ(dayNumber(89, 6, 31), dayNumber(89, 7, 1));
}

TEST(Calendar, LeapDayInEveryYearDivisibleByFour) {
    // 1900 and 2100 are leap years here, unlike in the Gregorian calendar; adding the century rule
    // would shift every later day number. Short years such as 88 are taken as they stand, not as
    // 1988.
    for (long year : {88L, 89L, 0L, 1900L, 1988L, 1989L, 2000L, 2100L}) {
        SCOPED_TRACE(year);
        const bool leap = year % 4 == 0;
        EXPECT_EQ(dayNumber(year, 3, 1) - dayNumber(year, 2, 28), leap ? 2 : 1);
        // Day 60 is 31 + 29, the leap day, in a leap year. Otherwise January and February end at
        // day 59 and day 60 is 1 March.
        EXPECT_EQ(monthOfDay(60, year), leap ? 2 : 3);
        EXPECT_EQ(dayOfMonth(year, leap ? 2 : 3, 60), leap ? 29 : 1);
        EXPECT_EQ(dayOfYear(dayNumber(year, 12, 31)), leap ? 366 : 365);
    }
}

TEST(Calendar, YearEndsAndStarts) {
    // Checks both sides of the year boundary, where an error of one day in splitting a day number
    // would give the wrong year.
    for (long year : {0L, 1L, 3L, 4L, 89L, 99L, 100L, 1989L, 1999L, 2000L, 2024L}) {
        SCOPED_TRACE(year);
        EXPECT_EQ(yearOfDay(dayNumber(year, 12, 31)), year);
        EXPECT_EQ(yearOfDay(dayNumber(year + 1, 1, 1)), year + 1);
        EXPECT_EQ(dayOfYear(dayNumber(year + 1, 1, 1)), 1);
    }
}

TEST(Calendar, EveryDateComesBackFromItsDayNumber) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (long year = 0; year <= 2100; ++year) {
        for (long month = 1; month <= 12; ++month) {
            const long days = kDays[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
            for (long day = 1; day <= days; ++day) {
                // The way back has a fixed order: monthOfDay needs the year for the leap day, and
                // dayOfMonth needs both year and month.
                const long x = dayNumber(year, month, day);
                const long y = yearOfDay(x);
                const long n = dayOfYear(x);
                const long m = monthOfDay(n, y);
                // ASSERT stops at the first wrong date; EXPECT could report hundreds of thousands
                // of them.
                ASSERT_EQ(y, year) << year << "-" << month << "-" << day;
                ASSERT_EQ(m, month) << year << "-" << month << "-" << day;
                ASSERT_EQ(dayOfMonth(y, m, n), day) << year << "-" << month << "-" << day;
            }
        }
    }
}

TEST(Calendar, AMonthOutsideTheYearIsRefused) {
    // 0 and 13 are the nearest months outside the year. Unlike a day past the month's end, a month
    // is not carried over into the next year.
    for (long month : {0L, 13L, -1L}) {
        EXPECT_EQ(errorNumberOfCall([&] { dayNumber(1989, month, 1); }), errnum::illegalFunctionCall) << month;
        EXPECT_EQ(errorNumberOfCall([&] { dayOfMonth(1989, month, 100); }), errnum::illegalFunctionCall) << month;
    }
}

// ---------------------------------------------------------------------------
// Numbers from text

TEST(NumericValue, ReadsTheLongestLeadingNumber) {
    // Leading blanks are skipped, but a blank after the sign or a digit ends the number, so "- 5"
    // is 0 and "1 2" is 1. E and D in either case start an exponent, which counts only if digits
    // follow: "1E+" reads as 1. Text without a leading number gives 0, not an error. The
    // comparison is exact, so "0.1" must give the same double as the literal.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"", 0},        {"   ", 0},       {"12", 12},       {"  12", 12},      {"-12", -12},     {"+3", 3},
        {"1.5", 1.5},   {".5", 0.5},      {"-.5", -0.5},    {"5.", 5},         {"007", 7},       {"1E3", 1000},
        {"1e3", 1000},  {"1D2", 100},     {"1d2", 100},     {"2.5E-1", 0.25},  {"1E+2", 100},    {"1E", 1},
        {"1E+", 1},     {"1EX", 1},       {"12AB", 12},     {"1 2", 1},        {"A12", 0},       {".", 0},
        {"-", 0},       {"- 5", 0},       {"1.2.3", 1.2},   {"0.1", 0.1},      {"12.35", 12.35},
    };
    for (const auto& c : cases) EXPECT_EQ(numericValue(c.text), c.expected) << '"' << c.text << '"';
}

// -0.0 equals 0.0 in a comparison, so only the sign bit shows the difference.
TEST(NumericValue, MinusZeroIsPlainZero) { EXPECT_FALSE(std::signbit(numericValue("-0"))); }

TEST(NumericValue, BeyondADoublesRange) {
    // Too large a number becomes infinity without an error here; decimalForm and toInteger are
    // where infinity is refused as an overflow.
    EXPECT_EQ(numericValue("1E999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(numericValue("-1E999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(numericValue("1E-999"), 0);
}

// ---------------------------------------------------------------------------
// Decimal form

TEST(DecimalForm, SinglesShowUpToSevenDigits) {
    // The first column holds a blank or the minus, a zero before the point is left out, and minus
    // zero shows as plain zero. The f suffixes matter, because the argument's type selects the
    // number of digits.
    const struct {
        float value;
        const char* expected;
    } cases[] = {
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {5.0f, " 5"},
        {-5.0f, "-5"},
        {100.0f, " 100"},
        {0.1f, " .1"},
        {-0.5f, "-.5"},
        {12.35f, " 12.35"},
        {-12.35f, "-12.35"},
        {1234.56f, " 1234.56"},
        {99999.99f, " 99999.99"},
        {1.0f / 3, " .3333333"},
        {2.0f / 3, " .6666667"},
        {0.0001234f, " .0001234"},
        {1000000.0f, " 1000000"},
        {9999999.0f, " 9999999"},
        {1234567.5f, " 1234568"},  // exactly half: away from zero
        {1234568.5f, " 1234569"},
        {100100.0f, " 100100"},
    };
    for (const auto& c : cases) EXPECT_EQ(decimalForm(c.value), c.expected) << c.value;
}

TEST(DecimalForm, SinglesBeyondSevenDigitsTakeAnExponent) {
    // 9999999 still fits in seven digits, while 1e7 needs eight and takes an exponent. Below one,
    // the decimal places count: 1.5e-7 written out would be .00000015, eight places. The exponent
    // shows its sign and at least two digits.
    const struct {
        float value;
        const char* expected;
    } cases[] = {
        {1e7f, " 1E+07"},
        {12345678.0f, " 1.234568E+07"},
        {-1e20f, "-1E+20"},
        {0x1.fffffep126f, " 1.701412E+38"},
        {1e-7f, " .0000001"},  // seven digits written out
        {1e-8f, " 1E-08"},
        {1.5e-7f, " 1.5E-07"},
        {-2.5e-9f, "-2.5E-09"},
        {0x1p-128f, " 2.938736E-39"},
    };
    for (const auto& c : cases) EXPECT_EQ(decimalForm(c.value), c.expected) << c.value;
}

TEST(DecimalForm, DoublesShowUpToSixteenDigits) {
    // The limit is sixteen digits and the exponent letter is D. The single 0.1f widened to double
    // shows its binary error as .1000000014901161, so converting before the call changes the
    // output.
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.0, " 0"},
        {0.1, " .1"},
        {-2.5, "-2.5"},
        {12.35, " 12.35"},
        {1.0 / 3, " .3333333333333333"},
        {2.0 / 3, " .6666666666666666"},  // the double is just below ...6667
        {0.125, " .125"},
        {static_cast<double>(0.1f), " .1000000014901161"},
        {1e15, " 1000000000000000"},
        {1e16, " 1D+16"},
        {1e-16, " .0000000000000001"},
        {1e-17, " 1D-17"},
        {-1.5e30, "-1.5D+30"},
    };
    for (const auto& c : cases) EXPECT_EQ(decimalForm(c.value), c.expected) << c.value;
}

TEST(DecimalForm, WholeNumbersShowAllTheirDigits) {
    // Integer arguments have no seven-digit limit: 12345678 stays whole, where the single of the
    // same value shows as 1.234568E+07.
    EXPECT_EQ(decimalForm(0), " 0");
    EXPECT_EQ(decimalForm(-32768), "-32768");
    EXPECT_EQ(decimalForm(726343L), " 726343");
    EXPECT_EQ(decimalForm(12345678L), " 12345678");
}

TEST(DecimalForm, NotAFiniteNumberIsAnOverflow) {
    EXPECT_EQ(errorNumberOfCall([] { decimalForm(std::numeric_limits<float>::infinity()); }), errnum::overflow);
    EXPECT_EQ(errorNumberOfCall([] { decimalForm(std::numeric_limits<double>::quiet_NaN()); }), errnum::overflow);
}

// ---------------------------------------------------------------------------
// Print templates

TEST(FormatUsing, NumberFields) {
    // Numbers stand at the right of the field, and a minus uses one of its places. The width is
    // judged after rounding: 99.996 becomes 100.00 and just fills the six columns of "###.##".
    const struct {
        const char* pattern;
        double value;
        const char* expected;
    } cases[] = {
        {" ### ", 7, "   7 "},
        {" ### ", 255, " 255 "},
        {"### ", 0, "  0 "},
        {"###", 12.5, " 13"},  // half away from zero
        {"###", -12.5, "-13"},
        {"###", -12, "-12"},
        {"###", 0.4, "  0"},
        {"###.##", 0.5, "  0.50"},
        {"###.##", 12.345, " 12.35"},  // 12.345 as a double is above the half
        {"###.##", 2.675, "  2.67"},   // 2.675 as a double is below it
        {"###.##", 0.125, "  0.13"},   // exact half
        {"###.##", -0.125, " -0.13"},
        {"###.##", static_cast<float>(1.005), "  1.00"},  // the single is below the half
        {"###.##", 99.996, "100.00"},
        {"####.###", 1.5, "   1.500"},
        {"#.##", -0.5, "-.50"},  // the leading 0 gives way to the minus
        {".##", 0.5, ".50"},
        {"###.##", -0.001, "  0.00"},  // rounds to zero: no minus
        {"##", -0.4, " 0"},
        {"TOTAL ###.## DUE", 3.5, "TOTAL   3.50 DUE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatUsing(c.pattern, c.value), c.expected) << '"' << c.pattern << "\" " << c.value;
    }
}

TEST(FormatUsing, TooWideANumberIsShownWholeAfterAPercentSign) {
    // The number is never cut, so the line grows and whatever follows the field moves right.
    // 99.996 rounds to 100.00, six characters for the five of "##.##". Even without its leading
    // zero, "-.50" needs four places where ".##" has three.
    const struct {
        const char* pattern;
        double value;
        const char* expected;
    } cases[] = {
        {"###", 1234, "%1234"},      {"###", -123, "%-123"},      {"### ", 1000, "%1000 "},
        {"##.##", 99.996, "%100.00"}, {"##.##", 653.98, "%653.98"}, {".##", 0.999, "%1.00"},
        {".##", -0.5, "%-.50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatUsing(c.pattern, c.value), c.expected) << '"' << c.pattern << "\" " << c.value;
    }
}

TEST(PrintTemplate, TextFields) {
    // A text field runs from one backslash to the next and counts both, so the two blanks in the
    // second row make a width of four. Number signs between backslashes do not open a number
    // field.
    const struct {
        const char* pattern;
        const char* value;
        const char* expected;
    } cases[] = {
        {"\\      \\", "ZP0005", "ZP0005  "},
        {"\\  \\", "ABCDEF", "ABCD"},
        {"\\  \\", "", "    "},
        {"\\\\", "XYZ", "XY"},
        {"[\\ \\]", "AB", "[AB ]"},
        {"\\ x!\\", "ABCDEFG", "ABCDE"},  // whatever lies between the backslashes
        {"!\\#.#\\", "XY", "!XY   "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintTemplate(c.pattern).text(c.value).str(), c.expected) << '"' << c.pattern << '"';
    }
}

TEST(PrintTemplate, FillsFieldsInOrder) {
    const std::string logLine =
        PrintTemplate("PROG \\      \\  ERROR  ###  LINE  #####  DATE  \\        \\  TIME  \\      \\")
            .text("ZP0005")
            .number(53)
            .number(1200)
            .text("08-01-1989")
            .text("12:34:56")
            .str();
    EXPECT_EQ(logLine, "PROG ZP0005    ERROR   53  LINE   1200  DATE  08-01-1989  TIME  12:34:56");
    EXPECT_EQ(logLine.size(), 72u);

    // Two adjacent backslashes are a complete field of width two; the colons and blanks between
    // the pairs are copied as they are.
    EXPECT_EQ(PrintTemplate("\\\\:\\\\     \\\\:\\\\").text("08").text("30").text("17").text("00").str(),
              "08:30     17:00");

    // Bytes above 0x7F are copied unchanged and count as one character each. 8.25 is an exact half
    // at one decimal and becomes 8.3.
    const std::string hourRow = PrintTemplate("\xB3##\xB3####.##\xB3 ####\xB3 ###.## \xB3  ###.#    \xB3")
                                    .number(5)
                                    .number(1234.5)
                                    .number(17)
                                    .number(45.25)
                                    .number(8.25)
                                    .str();
    // The literal is split after \xB3 because a hex escape takes in all hex digits that follow and
    // would swallow 1234.
    EXPECT_EQ(hourRow, "\xB3 5\xB3" "1234.50\xB3   17\xB3  45.25 \xB3    8.3    \xB3");
    EXPECT_EQ(hourRow.size(), 39u);

    EXPECT_EQ(PrintTemplate(" ##  ###  \\        \\  !    \\       \\   ")
                  .number(3)
                  .number(-12)
                  .text("SALES")
                  .text("NET SALES AMOUNT")
                  .str(),
              "  3  -12  SALES       !    NET SALES   ");
}

TEST(PrintTemplate, TheLineEndsAtTheFirstFieldWithoutAValue) {
    // Fixed text after a filled field is still written, up to the next field that has no value.
    EXPECT_EQ(PrintTemplate("A ## B ## C").number(1).str(), "A  1 B ");
    EXPECT_EQ(PrintTemplate("A ## B").str(), "A ");
    // Surplus values are dropped without an error, whatever their kind.
    EXPECT_EQ(PrintTemplate("## X").number(1).number(2).text("ignored").str(), " 1 X");
}

TEST(PrintTemplate, CharactersOutsideFieldsStandAsTheyAre) {
    EXPECT_EQ(PrintTemplate("NO FIELDS").str(), "NO FIELDS");
    EXPECT_EQ(PrintTemplate("A\\B").str(), "A\\B");       // a lone backslash
    EXPECT_EQ(PrintTemplate("A!B").text("ignored").str(), "A!B");
    EXPECT_EQ(PrintTemplate("## \\").number(7).text("ignored").str(), " 7 \\");  // no second backslash
    // A period belongs to a number field only when a number sign follows it; here a blank does.
    EXPECT_EQ(PrintTemplate("END. ##").number(4).str(), "END.  4");
    EXPECT_EQ(PrintTemplate("").number(4).str(), "");
}

TEST(PrintTemplate, AValueForAFieldOfTheOtherKindIsRefused) {
    // The wrong kind of value is a std::logic_error and carries no error number. An infinite value
    // in a fitting field is a RuntimeError instead.
    EXPECT_THROW(PrintTemplate("\\  \\").number(1), std::logic_error);
    EXPECT_THROW(PrintTemplate("###").text("A"), std::logic_error);
    EXPECT_EQ(errorNumberOfCall([] { formatUsing("###", std::numeric_limits<double>::infinity()); }),
              errnum::overflow);
}

}  // namespace
}  // namespace zp

namespace zp {
namespace {

TEST(PrintableMessage, ControlCharactersFromFilesReachTheTerminalAsEscapes) {
    // Control bytes and 0x7F become \x and two lower-case hex digits. A backslash already in the
    // text is not doubled, so the result cannot be turned back reliably. Valid UTF-8 passes,
    // except C1 controls such as U+009B, whose two bytes are both escaped. Bytes that do not form
    // a complete sequence are escaped one by one.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"data\\ZPD010 not found", "data\\ZPD010 not found"},
        {"evil\x1b]0;title\x07path", "evil\\x1b]0;title\\x07path"},
        {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
        {"del\x7f", "del\\x7f"},
        {"caf\xc3\xa9 \xe2\x95\x90", "caf\xc3\xa9 \xe2\x95\x90"},  // UTF-8 stays
        {"c1 \xc2\x9b" "2J", "c1 \\xc2\\x9b2J"},                    // CSI as a C1 control
        {"cp437 \x9b\xcd", "cp437 \\x9b\\xcd"},                     // no UTF-8
        {"cut \xe2\x95", "cut \\xe2\\x95"},
    };
    // The failure note prints the escaped form, which keeps the raw control characters out of it.
    for (const auto& c : cases) EXPECT_EQ(printableMessage(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace zp
