#pragma once
// What one run of the store control program holds: the stores of the store
// list, read once, and the list array the store list and the report list
// are browsed in. Internal to the program.

#include <optional>
#include <string>
#include <vector>

#include "library/context.h"
#include "library/startup.h"
#include "store_control/auto_reports.h"
#include "store_control/browse_list.h"
#include "store_files/store_files.h"

namespace zp::storeControl {

// Location numbers of the steps that can fail, for the error log.
namespace at {
inline constexpr int openStoreControlRecords = 1100;
inline constexpr int readStoreDirectory = 1110;
inline constexpr int findStoreRecord = 1120;
inline constexpr int loadDayparts = 1200;
inline constexpr int saveStoreRecord = 1220;
inline constexpr int loadCommunications = 1300;
inline constexpr int saveCommunications = 1310;
inline constexpr int loadAutoReports = 1400;
inline constexpr int saveAutoReports = 1410;
inline constexpr int readReportDirectory = 1420;
}  // namespace at

// The most stores the store list holds.
inline constexpr std::size_t kStoreListCapacity = 32;

// A store chosen from the store list.
struct ChosenStore {
    std::string key;     // "0" + the two-digit store number
    double number = 0;   // the key's numeric value
    std::string name;    // 20 characters
    friend bool operator==(const ChosenStore&, const ChosenStore&) = default;
};

struct ProgramState {
    explicit ProgramState(ProgramContext& context) : ctx(context) {}

    ProgramContext& ctx;
    // The stores of the list, kept to rebuild it without reading ZPD010
    // again; none until the first selection reads them.
    std::optional<std::vector<storeFiles::StoreListing>> stores;
    // The list array; it holds the store list unless listTaken.
    BrowseList list;
    // The report list has used the list array since the store list was
    // built: the array holds the report list.
    bool listTaken = false;
    // The report directory, read at the first use of the report list and
    // kept until the program ends.
    std::optional<ReportDirectory> reports;
};

using storeFiles::storeKeyOf;
// A line of the store list: the key, " ", character 254, " ", the name.
std::string storeListLine(const storeFiles::StoreListing& store);

// The store list in its window. Nothing when the operator cancelled;
// throws LeaveProgram with the hand-over to zp0pw when no store qualifies.
std::optional<ChosenStore> selectStore(ProgramState& state);

// The store control screen of the chosen store, whose record `found` holds;
// returns after its F1 save.
void storeControlScreen(ProgramState& state, storeFiles::StoreControlFile& file, storeFiles::FoundRecord found,
                        const ChosenStore& store);

// How the communications parameters screen was left: through the dispatch
// (the main menu after "** WAIT **"), or straight to `exit` (back on the
// first field).
enum class CommEnd { throughDispatch, exitNow };
// The communications parameters of storeNumber (function 2) or of its time
// clock (function 3); when storeNumber names no store it says so and opens
// nothing.
CommEnd communicationsParameters(ProgramState& state, int functionCode);

}  // namespace zp::storeControl
