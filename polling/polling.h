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

// Writes the first records of file types 1-3 anew when the file holds at
// most one record; true when it did. The file is then opened again.
bool initializeWhenNew(ProgramContext& ctx, RecordFile& file, int fileType);

}  // namespace zp::polling
