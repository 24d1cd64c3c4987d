#pragma once
// Field input: writes a prompt, shows a fixed-length field in the highlight
// colours and reads what the operator types, with the suite's key rules.

#include <string>
#include <string_view>

#include "library/context.h"

namespace zp {

// Screen position as the suite codes it: row x 80 + column - 1.
constexpr int fieldPositionOf(int row, int col) { return row * 80 + col - 1; }

struct FieldRequest {
    std::string_view prompt;
    int fieldLength = 1;
    int fieldPosition = fieldPositionOf(1, 1);
    bool displayOnly = false;      // only write the prompt
    bool exitKeyDisabled = false;  // the exit key does nothing
    bool hiddenEntry = false;      // echo character 254
    bool keepCase = false;         // keep lower-case letters
};

struct FieldResult {
    std::string entry;      // typed text, "?" or the exit key code
    bool backFlag = false;  // Backspace, Up or Left in an empty field
    bool isExit(const ProgramContext& ctx) const { return entry == ctx.exitKey(); }
};

FieldResult inkey(ProgramContext& ctx, const FieldRequest& request);

}  // namespace zp
