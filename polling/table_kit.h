#pragma once
// The editing kit of the program's tables, built on the form stepper:
//
// - a cell is a FormField over one field of a record image: typed in at
//   its place, checked before anything is stored, shown again in its
//   display format cut to the cell's width;
// - a number cell refuses what its field cannot hold (a 2-byte integer, an
//   MBF single, a code byte) with the data-entry error box, so a refused
//   value never reaches the record;
// - a line or table number is asked for with the same stepper and must be
//   a whole number; anything else is refused and asked for again;
// - the exit key in a cell is never a value: the cell keeps what it held.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "library/encoding.h"
#include "library/form.h"

namespace zp::polling {

// Clears the screen in the normal colours and prints `text` centred on row
// 1, in the highlight colours unless told otherwise.
void clearWithTitle(ProgramContext& ctx, const std::string& text, bool highlighted = true);

// A check of a value before it is stored: none takes it.
using ValueCheck = std::function<StoreResult(double value)>;

// Refuses a negative value with the default message.
StoreResult refuseNegative(double value);

// A number as a cell of `width` shows it with `pattern`: a value too wide
// is cut to the cell, so that it never runs into the next one.
std::string shownNumber(std::string_view pattern, double value, int width);

// Stores the numeric value of `entry` into `field` of `record` after the
// check, when the field can hold it (integers and code bytes as the nearest
// whole number, an exact half away from zero); the record is left as it was
// when the value is refused.
StoreResult storeNumber(Bytes& record, const Field& field, const std::string& entry, const ValueCheck& check = {});

// A number cell at row, column, shown with `pattern` (as wide as the cell).
FormField numberCell(Bytes& record, const Field& field, int row, int column, std::string_view pattern,
                     ValueCheck check = {});

// A text cell at row, column, as wide as its field: a non-empty entry
// replaces the text, filled with blanks to the width.
FormField textCell(Bytes& record, const Field& field, int row, int column);

// What the operator gave at a line number prompt.
struct LineChoice {
    enum class How { number, exitKey, back };
    How how;
    long number = 0;  // with How::number: the whole number typed (Enter alone is 0)
    std::string entry{};  // as typed, for the error box
};

// Field input of a line or table number at row, column with `prompt`,
// `width` characters. A number that is not whole ("1.5", ".5") is refused
// with the default message and asked for again.
LineChoice askLineNumber(ProgramContext& ctx, int row, int column, std::string_view prompt, int width);

// The whole number `entry` spells, none when its numeric value is not one.
std::optional<long> wholeNumber(std::string_view entry);

}  // namespace zp::polling
