#pragma once
// What keeps the operator told: the line of key hints at the foot of a
// screen, and a message that says work is done, left on the screen long
// enough to be read.

#include <chrono>
#include <string_view>

#include "library/context.h"

namespace zp {

// The row of the key hints: row 25, which the suite's screens leave free.
inline constexpr int kKeyHintRow = 25;

// How long a message that says work is done stays when no key is pressed.
inline constexpr std::chrono::milliseconds kCompletionPause{2000};

// Writes `hint` on the key hint row in the normal colours, over whatever
// hint stood there; an empty hint clears the row. The last column is left
// alone, so that a terminal never scrolls.
void showKeyHint(ProgramContext& ctx, std::string_view hint);

// Leaves what the screen shows until a key is pressed (the key is taken) or
// kCompletionPause has passed.
void holdCompletionMessage(ProgramContext& ctx);

}  // namespace zp
