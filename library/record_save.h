#pragma once
// Saving a record that another program, at this station or another one
// sharing the data directory, may be saving at the same moment. The program
// keeps the record as it read it beside the record the operator edits; a
// save takes the record's lock, reads it again, puts in only the fields the
// operator changed, writes and syncs it, and lets the lock go. A change
// another program saved in the meantime to any other field stays.

#include <chrono>
#include <vector>

#include "library/context.h"
#include "library/encoding.h"
#include "platform/files/record_file.h"

namespace zp {

// How long a save waits for a lock another program holds before it tells
// the operator.
inline constexpr std::chrono::milliseconds kLockPatience{2000};

// Record `recordNumber` of the file; bytes the file does not hold (a record
// past its end, or the missing end of a cut last record) are those of a new
// record of the layout.
Bytes readRecordOrNew(const RecordFile& file, const Layout& layout, long recordNumber);

// The fields of the layout whose bytes differ between the two records; of a
// field of raw bytes, each byte that differs, as a field of its own.
std::vector<Field> changedFields(const Layout& layout, const Bytes& asRead, const Bytes& edited);

// The record's lock, or with record 0 the whole file's. While another
// program keeps it past `patience`, the operator is told in a box and each
// Enter tries again. A file that another program replaced whole while this
// one waited is opened again, so that what follows reads the new one.
RecordFile::Lock lockForSaving(ProgramContext& ctx, RecordFile& file, long recordNumber,
                               std::chrono::milliseconds patience = kLockPatience);

// `current` with the operator's changes put in: each field where `edited`
// differs from `asRead` takes the bytes of `edited`; every other byte stays
// as `current` holds it. `current` is the record as the file holds it now.
Bytes withChanges(const Layout& layout, const Bytes& asRead, const Bytes& edited, Bytes current);

// Saves the operator's changes (the fields where `edited` differs from
// `asRead`) into the record as it now stands in the file, under the
// record's lock, and syncs the file. Returns the record as saved: the new
// "as read" and the new buffer of the caller.
Bytes saveChanges(ProgramContext& ctx, RecordFile& file, long recordNumber, const Layout& layout,
                  const Bytes& asRead, const Bytes& edited, std::chrono::milliseconds patience = kLockPatience);

}  // namespace zp
