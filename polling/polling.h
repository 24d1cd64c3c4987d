#pragma once
// ZP0055, the polling parameters program: the setup tables of a store's kind
// of point-of-sale system. It does not dispatch on functionCode.

#include <filesystem>
#include <optional>
#include <string>

#include "library/context.h"
#include "library/startup.h"
#include "platform/files/record_file.h"

namespace zp::polling {

// The program after its start-up sequence.
HandOver run(ProgramContext& ctx);

// The store title the store control records file gives the store: two
// blanks, the store number, "-" and the name without trailing blanks; none
// when no record has the store's key (or there is no file).
std::optional<std::string> lookUpStoreTitle(const std::filesystem::path& storeControlFile,
                                            const std::string& storeNumber);

// A file of at most one record gets the first records of file types 1-3:
// its record 1 (zero-padded), none when it holds more.
std::optional<Bytes> fileToStart(const RecordFile& file);

// True when bytes of the file are neither zero nor blank: someone wrote
// them (a count of data blocks, a table of another type).
bool holdsData(const Bytes& contents);

enum class FirstRecords { written, notNeeded, changedMeanwhile };

// Writes the first records of file types 1-3 over the file, under the lock
// of the whole file, when it still holds at most one record and that is
// `seen` (as fileToStart read it); the file is then opened again. Not needed when it has grown (or
// for other types); changed meanwhile when another program wrote it since.
FirstRecords writeFirstRecords(ProgramContext& ctx, RecordFile& file, int fileType, const Bytes& seen);

}  // namespace zp::polling
