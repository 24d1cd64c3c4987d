#pragma once
// The lookup array editors of file types 1, 2 and 3 (key U of the financial
// array menu), and what they read besides the polling parameter file.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "polling/program_state.h"

namespace zp::polling {

// The ring descriptions text of a store laid over `descriptions`: a Ctrl-Z
// ends the text, CR LF or a lone LF end a line; characters 4-6 of a line
// hold its number, whole and 1-74 or the line is ignored, and the
// description runs from character 7 on. A later line replaces an earlier one.
void readRingDescriptions(std::string_view text, RingDescriptions& descriptions);

// The label of a financial field number: fields 1-30, for file type 3 also
// "Misc n" for 35-74; any other number has an empty label.
std::string financialLabel(long number, int fileType);

// The signed field number a TYPE 2 code byte holds: above 100 it is
// -(byte - 100).
long type2FieldNumber(int codeByte);

// Whether a typed field number is taken, as a whole number, for file type 2
// or 3; none when it is refused.
std::optional<long> acceptedFieldNumber(std::string_view entry, int fileType);

void lookupArray1(ProgramState& state);
void lookupArray23(ProgramState& state);

}  // namespace zp::polling
