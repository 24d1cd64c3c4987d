#pragma once
// Record layouts of the suite files shared by the programs: the store control
// file ZPD010 (the suite settings and the store directory), the store control
// records file ZPD050, the per-store miscellaneous file ZPDMISC., the period
// calendar ZPD006 and the drive file ZPD000. Also the files that
// programs outside this system write and this system only reads, as far as it
// reads them. Each layout is the one place that says where a field lies;
// every reader and writer goes through these tables.
//
// Each record's fields are constants in a namespace of their own
// (`storeControlRecord::storeName`); `layout` there lists them all in record
// order for tools that walk a record, and says how a new record starts. A
// field that repeats is declared once as its first occurrence and reached with
// `nth(i, stride)`; the layout lists every occurrence under the same name.
// Each file is declared once, as `file` in the namespace of its (first)
// record, with its name and the program that keeps it; the path of a file is
// always formed from that declaration.

#include <string_view>

#include "library/encoding.h"

namespace zp {

// The programs of this system, as owners of the files they lay out.
namespace owner {
inline constexpr std::string_view systemOptions = "ZP0005";
inline constexpr std::string_view polling = "ZP0055";
inline constexpr std::string_view storeControl = "ZP0050";
inline constexpr std::string_view fileReset = "ZP0150";
inline constexpr std::string_view outside = "the suite's other programs";
}  // namespace owner

// ZPD010 read as 256-byte records: record 1 holds the suite-wide settings.
// Settings 1-14 belong to programs outside this system, which keep them; this
// system only places them so that their bytes survive every rewrite.
namespace systemRecord {
// The suite settings and the store directory are written outside this
// system; the system options program keeps the setup letters.
inline constexpr DataFile file{"ZPD010", FileHome::dataDirectory, false, owner::outside};
inline constexpr int recordLength = 256;
inline constexpr Field suiteSetting1{"suiteSetting1", 1, 30, Encoding::text};
inline constexpr Field suiteSetting2{"suiteSetting2", 31, 30, Encoding::text};
inline constexpr Field suiteSetting3{"suiteSetting3", 61, 30, Encoding::text};
inline constexpr Field suiteSetting4{"suiteSetting4", 91, 13, Encoding::text};
inline constexpr Field currentPeriod{"currentPeriod", 104, 2, Encoding::text};  // two digits, 1-13
inline constexpr Field suiteSetting6{"suiteSetting6", 106, 2, Encoding::text};
inline constexpr Field suiteSetting7{"suiteSetting7", 108, 1, Encoding::text};
inline constexpr Field suiteSetting8{"suiteSetting8", 109, 12, Encoding::text};
inline constexpr Field suiteSetting9{"suiteSetting9", 121, 1, Encoding::text};
inline constexpr Field dateFormat{"dateFormat", 122, 1, Encoding::text};  // "U" U.S.A., "I" international
inline constexpr Field suiteSetting10{"suiteSetting10", 123, 6, Encoding::text};
inline constexpr Field suiteSetting11{"suiteSetting11", 129, 1, Encoding::text};
inline constexpr Field suiteSetting12{"suiteSetting12", 130, 3, Encoding::text};
inline constexpr Field endOfDayWaitMode{"endOfDayWaitMode", 133, 1, Encoding::text};  // "Y" or "N"
inline constexpr Field suiteSetting13{"suiteSetting13", 134, 5, Encoding::text};
inline constexpr Field suiteSetting14{"suiteSetting14", 139, 3, Encoding::text};
inline constexpr Field inventoryMode{"inventoryMode", 142, 1, Encoding::text};    // "O" order, "P" projection
inline constexpr Field glInterfaceType{"glInterfaceType", 143, 1, Encoding::text};  // "1" or "2"
inline constexpr Field reserved144{"reserved144", 144, 113, Encoding::raw};

inline const Layout layout{"SystemRecord", recordLength,
                           fieldTable({suiteSetting1, suiteSetting2, suiteSetting3, suiteSetting4, currentPeriod,
                                       suiteSetting6, suiteSetting7, suiteSetting8, suiteSetting9, dateFormat,
                                       suiteSetting10, suiteSetting11, suiteSetting12, endOfDayWaitMode,
                                       suiteSetting13, suiteSetting14, inventoryMode, glInterfaceType,
                                       reserved144}),
                           {.blankBytes = 255}};
}  // namespace systemRecord

// ZPD010 read as 33-byte slots: slots 9, 10, ... are the store directory.
// Slots 1-8 lie over the SystemRecord and the eight bytes behind it.
namespace storeDirectoryEntry {
inline constexpr const DataFile& file = systemRecord::file;
inline constexpr int recordLength = 33;
inline constexpr int firstSlot = 9;
// One slot for each two-digit store number "01" ... "99": no store can lie
// beyond slot 107, however long the file is.
inline constexpr int lastSlot = firstSlot + 98;
inline constexpr Field storeNumber{"storeNumber", 1, 2, Encoding::text};  // "01" ... "98"
inline constexpr Field storeName{"storeName", 3, 20, Encoding::text};
inline constexpr Field reserved23{"reserved23", 23, 11, Encoding::raw};

inline const Layout layout{"StoreDirectoryEntry", recordLength, fieldTable({storeNumber, storeName, reserved23}),
                           {.blankBytes = recordLength}};
}  // namespace storeDirectoryEntry

// ZPD050, one record per store.
namespace storeControlRecord {
inline constexpr int recordLength = 256;
// One record a store of the directory, and the dropped ones a compaction
// clears; the compaction and the data tools are measured up to a million
// records, and a reader takes at most two million.
inline constexpr DataFile file{"ZPD050", FileHome::dataDirectory, false, owner::storeControl,
                               2'000'000ULL * recordLength};
inline constexpr Field storeKey{"storeKey", 1, 3, Encoding::text};  // "0" + the two-digit store number
inline constexpr Field storeFlag{"storeFlag", 4, 1, Encoding::text};
inline constexpr Field payrollInterface{"payrollInterface", 5, 3, Encoding::text};
inline constexpr Field generalLedgerInterface{"generalLedgerInterface", 8, 3, Encoding::text};
inline constexpr Field accountsPayableInterface{"accountsPayableInterface", 11, 3, Encoding::text};
inline constexpr Field payablesAccount{"payablesAccount", 14, 4, Encoding::single};
inline constexpr Field distributionAccount{"distributionAccount", 18, 4, Encoding::single};
inline constexpr Field reserved22{"reserved22", 22, 3, Encoding::raw};
inline constexpr Field lastDecodeDate{"lastDecodeDate", 25, 6, Encoding::text};  // MMDDYY
inline constexpr Field other31{"other31", 31, 8, Encoding::text};
inline constexpr Field storeName{"storeName", 39, 30, Encoding::text};
inline constexpr Field streetAddress{"streetAddress", 69, 30, Encoding::text};
inline constexpr Field cityStateZip{"cityStateZip", 99, 30, Encoding::text};
inline constexpr Field other129{"other129", 129, 10, Encoding::text};
inline constexpr Field ringOutHour{"ringOutHour", 139, 2, Encoding::text};  // "03" = 3:00 am
inline constexpr Field reserved141{"reserved141", 141, 3, Encoding::raw};
// Inventory items 1-12 of the yield section of the hourly report.
inline constexpr Field yieldItem{"yieldItem", 144, 2, Encoding::integer};
inline constexpr int yieldItemCount = 12;
inline constexpr int yieldItemStride = 2;
inline constexpr Field reserved168{"reserved168", 168, 7, Encoding::raw};
inline constexpr Field otherField{"otherField", 175, 8, Encoding::text};
inline constexpr int otherFieldCount = 7;
inline constexpr int otherFieldStride = 8;
inline constexpr Field other231{"other231", 231, 4, Encoding::text};
inline constexpr Field reserved235{"reserved235", 235, 22, Encoding::raw};

inline const Layout layout{
    "StoreControlRecord", recordLength,
    fieldTable({storeKey, storeFlag, payrollInterface, generalLedgerInterface, accountsPayableInterface,
                payablesAccount, distributionAccount, reserved22, lastDecodeDate, other31, storeName, streetAddress,
                cityStateZip, other129, ringOutHour, reserved141, {yieldItem, yieldItemCount, yieldItemStride},
                reserved168, {otherField, otherFieldCount, otherFieldStride}, other231, reserved235}),
    {.blankBytes = recordLength}};
}  // namespace storeControlRecord

// ZPDMISC. + store key, record 1: the six dayparts of the store.
namespace daypartTable {
inline constexpr DataFile file{"ZPDMISC.", FileHome::dataDirectory, true, owner::storeControl};
inline constexpr int recordLength = 256;
inline constexpr int recordNumber = 1;
inline constexpr int daypartCount = 6;
inline constexpr int stride = 12;
inline constexpr Field label{"label", 1, 10, Encoding::text};     // "breakfast", "lunch", ...
inline constexpr Field startHour{"startHour", 11, 2, Encoding::text};  // two digits
inline constexpr Field reserved73{"reserved73", 73, 184, Encoding::raw};

inline const Layout layout{"DaypartTable", recordLength,
                           fieldTable({{{label, startHour}, daypartCount, stride}, reserved73}),
                           {.blankBytes = recordLength}};
}  // namespace daypartTable

// ZPDMISC. + store number, record 2: the store's time clock settings. The
// store control program and the polling parameters program both write it,
// each rewriting the whole record as read.
namespace timeClockSettings {
inline constexpr const DataFile& file = daypartTable::file;
inline constexpr int recordLength = 256;
inline constexpr int recordNumber = 2;
inline constexpr Field pollingDevice{"pollingDevice", 1, 4, Encoding::text};
inline constexpr Field miscFlags{"miscFlags", 5, 8, Encoding::text};  // one character per flag
// The third misc flag is the store's hourly transaction type ("0" customer
// count, "1" total of item counters 1-20); it lies inside miscFlags.
inline constexpr Field hourlyTransactionType{"hourlyTransactionType", 7, 1, Encoding::text};
inline constexpr Field reserved13{"reserved13", 13, 244, Encoding::raw};

inline const Layout layout{"TimeClockSettings", recordLength, fieldTable({pollingDevice, miscFlags, reserved13}),
                           {.blankBytes = recordLength}};
}  // namespace timeClockSettings

// ZPDPCT: how the polling computer calls a store or its time clock, one
// record per key, in the order the keys were first used.
namespace commParamRecord {
inline constexpr DataFile file{"ZPDPCT", FileHome::dataDirectory, false, owner::storeControl};
inline constexpr int recordLength = 128;
inline constexpr Field notEdited1{"notEdited1", 1, 2, Encoding::raw};
inline constexpr Field maximumCalls{"maximumCalls", 3, 2, Encoding::text};
inline constexpr Field specialFunctions{"specialFunctions", 5, 5, Encoding::text};
inline constexpr Field waitTime{"waitTime", 10, 5, Encoding::text};  // hh:mm
inline constexpr Field decodeQueue{"decodeQueue", 15, 1, Encoding::text};
inline constexpr Field phoneNumber{"phoneNumber", 16, 20, Encoding::text};
// The store number, or "T" and its last two characters for the time clock.
inline constexpr Field recordKey{"recordKey", 36, 3, Encoding::text};
inline constexpr Field pollingDevice{"pollingDevice", 39, 8, Encoding::text};  // "ZP0P" + four
inline constexpr Field decodeDevice{"decodeDevice", 47, 8, Encoding::text};    // "ZP0D" + four
inline constexpr Field startTime{"startTime", 55, 5, Encoding::text};          // hh:mm
inline constexpr Field payrollDecodeDay{"payrollDecodeDay", 60, 1, Encoding::text};  // "1" Fri .. "7" Thu
inline constexpr Field port{"port", 61, 1, Encoding::text};
inline constexpr Field communicationsCommand{"communicationsCommand", 62, 30, Encoding::text};
inline constexpr Field modemCommand{"modemCommand", 92, 20, Encoding::text};
inline constexpr Field unused112{"unused112", 112, 16, Encoding::raw};
inline constexpr Field printInventoryReport{"printInventoryReport", 128, 1, Encoding::text};  // "Y" or "N"

inline const Layout layout{"CommParamRecord", recordLength,
                           fieldTable({notEdited1, maximumCalls, specialFunctions, waitTime, decodeQueue,
                                       phoneNumber, recordKey, pollingDevice, decodeDevice, startTime,
                                       payrollDecodeDay, port, communicationsCommand, modemCommand, unused112,
                                       printInventoryReport}),
                           {.blankBytes = recordLength}};
}  // namespace commParamRecord

// "QUE" + day code + "." + store key, and "QUE" + day code + ".sum": the
// reports the suite runs by itself on a day (the days Friday to Thursday,
// then the end of a period), one CR LF text line per report: the name in 8
// columns, the output "D " or "P " in 2, then the store key, or "sum" in
// the summary queue that every store shares. Each file is declared per
// store; the summary queue is the one of the key `summaryKey`.
namespace autoReportQueue {
inline constexpr int dayCount = 8;
// What a queue file holds: the 20 reports a day can have, each line as long
// as a line can be (255 characters and its CR LF).
inline constexpr std::uint64_t largestFile = readerBound(20 * (255 + 2));
inline constexpr DataFile days[dayCount] = {
    {"QUEFRI.", FileHome::dataDirectory, true, owner::storeControl, largestFile},
    {"QUESAT.", FileHome::dataDirectory, true, owner::storeControl, largestFile},
    {"QUESUN.", FileHome::dataDirectory, true, owner::storeControl, largestFile},
    {"QUEMON.", FileHome::dataDirectory, true, owner::storeControl, largestFile},
    {"QUETUE.", FileHome::dataDirectory, true, owner::storeControl, largestFile},
    {"QUEWED.", FileHome::dataDirectory, true, owner::storeControl, largestFile},
    {"QUETHU.", FileHome::dataDirectory, true, owner::storeControl, largestFile},
    {"QUEEOP.", FileHome::dataDirectory, true, owner::storeControl, largestFile},
};
// The queue of day selection 1 (Friday) ... 8 (end of period).
constexpr const DataFile& ofDay(int selection) { return days[selection - 1]; }
inline constexpr std::string_view summaryKey = "sum";
inline constexpr int nameWidth = 8;
inline constexpr int outputWidth = 2;
}  // namespace autoReportQueue

// ZPD006, record 1: the start dates of the 13 accounting periods of the year,
// each as two-digit month, day and year.
namespace periodCalendar {
inline constexpr DataFile file{"ZPD006", FileHome::dataDirectory, false, owner::outside};
inline constexpr int recordLength = 128;
inline constexpr int periodCount = 13;
inline constexpr int stride = 6;
inline constexpr Field month{"month", 1, 2, Encoding::text};
inline constexpr Field day{"day", 3, 2, Encoding::text};
inline constexpr Field year{"year", 5, 2, Encoding::text};
inline constexpr Field reserved79{"reserved79", 79, 50, Encoding::raw};

inline const Layout layout{"PeriodCalendar", recordLength,
                           fieldTable({{{month, day, year}, periodCount, stride}, reserved79}),
                           {.blankBytes = recordLength}};
}  // namespace periodCalendar

// ZPD000, record 1, in the directory the suite runs in: the four path
// prefixes, each a drive and directory that file names are appended to.
namespace driveSpecRecord {
inline constexpr DataFile file{"ZPD000", FileHome::startDirectory, false, owner::systemOptions};
inline constexpr int recordLength = 128;
inline constexpr Field dataPath{"dataPath", 1, 20, Encoding::text};
inline constexpr Field accountingPath{"accountingPath", 21, 20, Encoding::text};
inline constexpr Field programPath{"programPath", 41, 20, Encoding::text};
inline constexpr Field spreadsheetPath{"spreadsheetPath", 61, 20, Encoding::text};
inline constexpr Field reserved81{"reserved81", 81, 48, Encoding::raw};

inline const Layout layout{"DriveSpecRecord", recordLength,
                           fieldTable({dataPath, accountingPath, programPath, spreadsheetPath, reserved81}),
                           {.blankTextFields = true}};
}  // namespace driveSpecRecord

// ---- Files written by programs outside this system, as far as it reads them.

// ZPDPAY. + store: record r is the employee with position number r.
namespace employeeRecord {
inline constexpr DataFile file{"ZPDPAY.", FileHome::dataDirectory, true, owner::outside};
inline constexpr int recordLength = 256;
inline constexpr Field employeeName{"employeeName", 1, 26, Encoding::text};
inline constexpr Field reserved27{"reserved27", 27, 230, Encoding::raw};

inline const Layout layout{"EmployeeRecord", recordLength, fieldTable({employeeName, reserved27}),
                           {.blankBytes = recordLength}};
}  // namespace employeeRecord

// ZPDINVT. + store: record r is inventory item r.
namespace inventoryItemRecord {
inline constexpr DataFile file{"ZPDINVT.", FileHome::dataDirectory, true, owner::outside};
inline constexpr int recordLength = 300;
inline constexpr Field description{"description", 1, 12, Encoding::text};
inline constexpr Field reserved13{"reserved13", 13, 288, Encoding::raw};

inline const Layout layout{"InventoryItemRecord", recordLength, fieldTable({description, reserved13}),
                           {.blankBytes = recordLength}};
}  // namespace inventoryItemRecord

// "rptdir": the report directory, one entry per report.
namespace reportDirectoryEntry {
inline constexpr DataFile file{"rptdir", FileHome::dataDirectory, false, owner::outside};
inline constexpr int recordLength = 41;
inline constexpr Field status{"status", 1, 1, Encoding::text};        // "D" marks a deleted entry
inline constexpr Field reportType{"reportType", 2, 2, Encoding::text};  // 0-8 as text
inline constexpr Field description{"description", 4, 30, Encoding::text};
inline constexpr Field reportName{"reportName", 34, 8, Encoding::text};

inline const Layout layout{"ReportDirectoryEntry", recordLength,
                           fieldTable({status, reportType, description, reportName}),
                           {.blankBytes = recordLength}};
}  // namespace reportDirectoryEntry

// "ringdesc." + store: a text file of CR LF lines, the descriptions of the
// store's ring numbers.
namespace ringDescriptions {
inline constexpr DataFile file{"ringdesc.", FileHome::dataDirectory, true, owner::outside};
}  // namespace ringDescriptions

}  // namespace zp
