#pragma once
// Text, number and calendar functions shared by every program. Text is code
// page 437 bytes in a std::string; positions count from 1.

#include <string>
#include <string_view>

namespace zp {

// Rounds to the nearest whole number; an exact half goes away from zero.
// Used wherever the suite halves a length to centre something.
long nearest(double value);

// The text without its trailing blanks.
std::string trimRight(std::string_view text);
// A title line: nearest(39 - L/2) blanks, the text, nearest(40 - L/2) blanks
// for a text of length L (79 characters for an even L, 80 for an odd one).
std::string centreTitle(std::string_view text);
// The polling program's title line: the trailing run is nearest(39 - L/2).
std::string centreTitleShort(std::string_view text);
// A decimal form without its leading blank; a leading minus stays.
std::string stripSignBlank(std::string_view text);
// The last `width` characters of the decimal form of the single value + 100000:
// a whole value 0-99999 with leading zeros (7 and 3 give "007").
std::string zeroPad(double value, int width);
// The text before its first two blanks in a row; all of it when there are none.
std::string firstWord(std::string_view text);
// The text padded with blanks or cut to exactly `width` characters.
std::string fitText(std::string_view text, int width);

// The calendar counts every year divisible by 4 as a leap year and takes the
// year as given (2 or 4 digits). Day number 1 is 2 January of year 0, 366 is
// 1 January of year 1. A month outside 1-12 throws RuntimeError 5 (illegal
// function call).
long dayNumber(long year, long month, long day);
long yearOfDay(long dayNumber);
long dayOfYear(long dayNumber);
long monthOfDay(long dayOfYear, long year);
long dayOfMonth(long year, long month, long dayOfYear);

// The number spelled by the longest leading part of the text: blanks skipped,
// an optional sign, digits, an optional point and exponent ("E" or "D", either
// case, with an optional sign; "1E" is 1). 0 when none. A number beyond a
// double's range is infinite, with its sign.
double numericValue(std::string_view text);

// The decimal form of a number as the programs print it: a leading blank or
// minus, the value rounded to 7 significant digits (an exact half away from
// zero) without trailing zeros, no leading zero before the point (" .1").
// A number that needs more than 7 digits written out in full is shown with an
// exponent of at least two digits: " 1E+07", " 1.234568E+07", " 1E-08"
// (1E-07 itself is " .0000001"). Not a number or infinite throws
// RuntimeError 6 (overflow).
std::string decimalForm(float value);
// The same for a double: 16 significant digits and "D" for the exponent
// (" 1D+17").
std::string decimalForm(double value);
// A whole number: a blank or minus, then its digits.
std::string decimalForm(int value);
std::string decimalForm(long value);

// Lays out values by a print template:
// - a run of "#" digit positions with at most one "." among or before them
//   (".##") is a number field: the value is rounded to the decimals shown (an
//   exact half of the binary value away from zero) and right-aligned; a minus
//   takes a position; with a "#" before the point a value below 1 shows its
//   leading 0 ("###.##" with 0.5: "  0.50") unless a minus needs the room;
//   a value that rounds to zero shows no minus;
// - a number too wide for its positions is shown whole with a leading "%"
//   ("###" with 1234: "%1234", with -123: "%-123");
// - "\" and the next "\" are a text field as wide as they and what lies
//   between them, whatever that is: the text left-aligned, cut or padded
//   with blanks; a "\" with no other one after it stands as it is;
// - every other character, "!" among them, stands as it is.
// A value given for a field of the other kind is a fault in the caller and
// throws std::logic_error; a number that is not finite throws RuntimeError 6.
class PrintTemplate {
public:
    explicit PrintTemplate(std::string_view pattern);
    // Fills the fields in order; values beyond the fields are ignored, fields
    // beyond the values end the line there.
    PrintTemplate& number(double value);
    PrintTemplate& text(std::string_view value);
    std::string str() const;

private:
    void copyLiterals();
    std::string pattern_;
    std::size_t at_ = 0;
    std::string out_;
};

// One number in a template with one numeric field, for the common case.
std::string formatUsing(std::string_view pattern, double value);

// A message for the standard error, which goes straight to the terminal:
// control characters (C0, DEL, C1), and bytes that are no UTF-8, as "\xNN"
// escapes, so that a name read from a file cannot steer the terminal.
std::string printableMessage(std::string_view text);

// Rounds to the nearest integer for a 2-byte integer, an exact half away
// from zero; throws RuntimeError 6 (overflow) outside -32768..32767.
int toInteger(double value);

}  // namespace zp
