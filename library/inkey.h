#pragma once
// Field input: writes a prompt, shows a fixed-length field in the highlight
// colours and reads what the operator types, with the suite's key rules:
//
// - the field's old contents (written there by the caller) show highlighted
//   until the first character is typed, which fills the field with "." first;
// - letters come back in capitals unless keepCase;
// - "?" as the first key asks for help and returns "?" at once;
// - Backspace, Up or Left in an empty field steps back (backFlag);
//   Backspace in a field holding characters takes the last one off;
// - Enter, Right or Down accept, and so does typing the last free cell;
// - the exit key returns its own code unless exitKeyDisabled;
// - every other key is ignored.
// The accepted field is redrawn in the normal colours, blank-padded. The
// print colours are the normal ones afterwards. The options apply to one call
// only: each call gets its own request.

#include <string>
#include <string_view>

#include "library/context.h"

namespace zp {

// Screen position as the suite codes it: row x 80 + column - 1.
constexpr int fieldPositionOf(int row, int col) { return row * 80 + col - 1; }

// Fill character of a field's free cells while it is edited, and the echo of
// a hidden entry.
inline constexpr char kFieldFill = '.';
inline constexpr char kHiddenEcho = static_cast<char>(254);

struct FieldRequest {
    std::string prompt;
    int fieldLength = 1;
    int fieldPosition = fieldPositionOf(1, 1);
    bool displayOnly = false;      // only write the prompt (in the current colours)
    bool exitKeyDisabled = false;  // the exit key does nothing
    bool hiddenEntry = false;      // echo character 254
    bool keepCase = false;         // keep lower-case letters
};

struct FieldResult {
    std::string entry;      // typed text, "?" or the exit key code
    // Backspace, Up or Left in an empty field. A display-only call reads no
    // key and returns false here: a form that paints itself in a display pass
    // keeps its own flag from the last real field.
    bool backFlag = false;
    bool isExit(const ProgramContext& ctx) const { return entry == ctx.exitKey(); }
};

FieldResult inkey(ProgramContext& ctx, const FieldRequest& request);

}  // namespace zp
