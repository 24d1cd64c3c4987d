#pragma once
// The four small per-store settings of the financial array menu:
// the hourly transaction type (key H, file types 1 and 3), the adjectives
// (key A), the hourly activity table (key B) and the job code table (key J).
// Each screen returns to the menu, which draws itself again.

#include "polling/program_state.h"

namespace zp::polling {

// File type 1: byte 301 of record 5 of the polling parameter file, "1"-"4".
// File type 3: byte 7 of record 2 of the store's miscellaneous file, "0" or
// "1" (a letter as typed, Enter alone a blank); only that byte is saved.
// Back and the exit key write nothing.
void hourlyTransactionType(ProgramState& state);

// ZPD056. + store: twenty adjectives, written when left with the exit key.
void adjectiveSetup(ProgramState& state);

// ZPDHACT. + store: 24 addresses of two parts, written when left with the
// exit key.
void hourlyActivityTable(ProgramState& state);

// ZPDJCODE. + store: 99 rates, all written when the line number prompt is
// left with the exit key; records beyond 99 are kept as they are.
void jobCodeTable(ProgramState& state);

}  // namespace zp::polling
