#pragma once
// The state of one run of the polling parameters program, and its screens.

#include <array>
#include <optional>
#include <string>

#include "library/context.h"
#include "platform/files/record_file.h"

namespace zp::polling {

// Where the program was when it failed, one group per screen.
namespace at {
inline constexpr int lookUpStoreTitle = 5510;
inline constexpr int openParameterFile = 5520;
inline constexpr int initializeParameterFile = 5530;
inline constexpr int readDataBlocks = 5540;
inline constexpr int writeDataBlocks = 5541;
inline constexpr int readPollingTables = 5600;
inline constexpr int writePollingTables = 5610;
inline constexpr int readPollingCommands = 5620;
inline constexpr int writePollingCommands = 5630;
inline constexpr int readLookupArray = 5700;
inline constexpr int writeLookupArray = 5710;
// The small tables of the financial array menu (polling/small_tables.cpp).
inline constexpr int writeHourlyType = 5800;
inline constexpr int readAdjectives = 5810;
inline constexpr int writeAdjectives = 5811;
inline constexpr int readHourlyActivity = 5820;
inline constexpr int writeHourlyActivity = 5821;
inline constexpr int readJobCodes = 5830;
inline constexpr int writeJobCodes = 5831;
// The inventory to PLU cross reference (polling/cross_reference.cpp).
inline constexpr int openCrossReference = 5900;
inline constexpr int makeCrossReferenceTables = 5910;
inline constexpr int readCrossReference = 5920;
inline constexpr int readInventoryItem = 5930;
inline constexpr int writeCrossReference = 5940;
}  // namespace at

// The descriptions of TYPE 1 lookup lines 1-74, empty until read.
using RingDescriptions = std::array<std::string, 74>;

struct ProgramState {
    explicit ProgramState(ProgramContext& context) : ctx(context) {}

    ProgramContext& ctx;
    std::string savedStoreNumber;  // as the program was started, put back on leaving
    std::string savedStoreTitle;
    int fileType = 0;                  // 1-9, as typed on the file type screen
    std::optional<RecordFile> file;    // ZPD055. + store, 340-byte records, open from the file type on
    int lookupPage = 0;                // the TYPE 1 editor's page, kept between its visits
    RingDescriptions ringDescriptions{};
};

// Row 3 of the screens of a file type: the store and the type.
std::string storeAndTypeLine(const ProgramState& state);

// Key D of the financial array menu: file type 1 and 2.
void pollingTables(ProgramState& state);
void pollingCommands(ProgramState& state);

}  // namespace zp::polling
