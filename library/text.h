#pragma once
// Text, number and calendar functions shared by every program. Text is code
// page 437 bytes in a std::string; positions count from 1.

#include <string>
#include <string_view>

namespace zp {

// Rounds to the nearest whole number; an exact half goes away from zero.
// Used wherever the suite halves a length to centre something.
long nearest(double value);

std::string trimRight(std::string_view text);
std::string centreTitle(std::string_view text);           // nearest(39 - L/2) blanks, text, nearest(40 - L/2)
std::string centreTitleShort(std::string_view text);      // the polling program's: trailing run nearest(39 - L/2)
std::string stripSignBlank(std::string_view text);
std::string zeroPad(double value, int width);
std::string firstWord(std::string_view text);
std::string fitText(std::string_view text, int width);

long dayNumber(long year, long month, long day);
long yearOfDay(long dayNumber);
long dayOfYear(long dayNumber);
long monthOfDay(long dayOfYear, long year);
long dayOfMonth(long year, long month, long dayOfYear);

// The number spelled by the longest leading part of the text: blanks skipped,
// an optional sign, digits, an optional point and exponent. 0 when none.
double numericValue(std::string_view text);

// The decimal form of a number as the programs print it: a leading blank or
// minus, up to 7 significant digits of a single, no leading zero before the
// point (" .1"), exponent form beyond (" 1E+07").
std::string decimalForm(float value);
// The same for a double (up to 16 significant digits).
std::string decimalForm(double value);

// Lays out values by a print template: "#" digit positions with an optional
// "." among them, "\  \" text fields, every other character as it stands.
// A number too wide for its positions is shown whole with a leading "%".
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

// Rounds to the nearest integer for a 2-byte integer, an exact half away
// from zero; throws RuntimeError 6 (overflow) outside -32768..32767.
int toInteger(double value);

}  // namespace zp
