#pragma once
// What one run of the system options program holds: the files the System
// Options screen keeps open and their record buffers, which the printer code
// editor, the system setup block and the modem setup change and write back.
// Internal to the program.

#include <optional>

#include "library/context.h"
#include "library/record_save.h"
#include "library/startup.h"
#include "platform/files/record_file.h"
#include "store_files/layouts.h"

namespace zp::systemOptions {

// Location numbers of the steps that can fail, for the error log.
namespace at {
inline constexpr int openPrinterCodes = 5100;
inline constexpr int openStoreControl = 5110;
inline constexpr int writeBlankSystemRecord = 5120;
inline constexpr int savePrinterCodes = 5200;
inline constexpr int saveSystemSetup = 5300;
inline constexpr int openModemSetup = 5400;
inline constexpr int readSystemRecord = 5410;
inline constexpr int saveModemSetup = 5420;
inline constexpr int openHourlyFigures = 5700;
inline constexpr int saveHourlyFigures = 5710;
inline constexpr int openAvailability = 5500;
inline constexpr int growAvailability = 5510;
inline constexpr int readAvailability = 5520;
inline constexpr int saveAvailability = 5530;
inline constexpr int readReportFiles = 5600;
inline constexpr int printReport = 5610;
inline constexpr int openDriveSpecs = 5800;
inline constexpr int saveDriveSpecs = 5810;
}  // namespace at

struct ProgramState {
    explicit ProgramState(ProgramContext& context) : ctx(context) {}

    ProgramContext& ctx;
    std::optional<RecordFile> printerCodeFile;   // ZPD111, 256-byte records
    Bytes printerCodeRecord;                     // its record 1, as read or last saved
    std::optional<RecordFile> storeControlFile;  // ZPD010 read as 256-byte records
    Bytes systemRecord;                          // its record 1, the SystemRecord, as the operator edits it
    Bytes systemRecordAsRead;                    // the same as read or last saved

    // Record 1 of ZPD010 read again into both buffers.
    void readSystemRecord();
    // The operator's changes to the SystemRecord saved (see saveChanges).
    void saveSystemRecord();

    void closeAll() {
        printerCodeFile.reset();
        storeControlFile.reset();
    }
};

inline void ProgramState::readSystemRecord() {
    systemRecord = readRecordOrNew(*storeControlFile, systemRecord::layout, 1);
    systemRecordAsRead = systemRecord;
}

inline void ProgramState::saveSystemRecord() {
    systemRecord = saveChanges(ctx, *storeControlFile, 1, systemRecord::layout, systemRecordAsRead, systemRecord);
    systemRecordAsRead = systemRecord;
}

// The System Options screen: runs until "Exit to main menu" or the exit key.
void systemOptionsScreen(ProgramState& state);
// The printer code editor on the screen's row 4; saves to ZPD111 or drops the changes.
void editPrinterCodes(ProgramState& state);
// The system setup block, rows 15-17.
void showSystemSetup(ProgramState& state);
void editSystemSetup(ProgramState& state);
// The modem setup screen; always writes ZPDCOMM.CMD and the SystemRecord.
void modemSetup(ProgramState& state);
// The disk drive specifications; ends the program.
HandOver driveSpecifications(ProgramState& state);
// The hourly figures table of the current store; saves it whenever it is left.
void hourlyFigures(ProgramState& state);
// The employee availability screen of the current store. Without employees
// and availability records it says so and writes nothing.
void employeeAvailability(ProgramState& state);
// The employee availability report of the current store, as one print job.
void availabilityReport(ProgramState& state);

}  // namespace zp::systemOptions
