#pragma once
// Key I of the financial array menu: the inventory to PLU cross reference
// of the current store (ZPDCREF. + store), with the names of the store's
// inventory items (ZPDINVT. + store, only read).

#include <optional>
#include <string>

#include "polling/program_state.h"

namespace zp::polling {

// The cross reference menu, until the operator leaves it with the exit key.
void crossReference(ProgramState& state);

// The first of the records 1-3 that opening a cross reference file of
// `recordCount` records writes anew: the count + 1, rounded. A file holding
// less than half of record 1 gets all three; whole records are never
// written over. Above 3 nothing is written.
long firstTableWrittenAnew(double recordCount);

// The inventory record an inventory number names in an inventory item file
// of `itemCount` records (the fraction kept): 0 for a number that is exactly
// 0 (not used), otherwise the number rounded to a whole number when that is
// a whole record of the file (1 to the count). None for anything else: a
// negative number, one past the end, and one that only rounds to 0 (0.4),
// which names no record.
std::optional<long> inventoryRecordOf(double number, double itemCount);

// What the tables show beside an inventory number that names no record,
// and beside 0.
inline constexpr const char* kInvalidItem = "*INVALID #*";
inline constexpr const char* kUnusedItem = "*NOT USED*";

}  // namespace zp::polling
