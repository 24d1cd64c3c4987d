#pragma once
// The polling parameter file ZPD055. + store: 340-byte records whose layout
// depends on the file type typed at the program's start; the file carries
// no mark of its type. Each record kind is a namespace of its own with its
// fields and `layout`. Bytes no program of this system interprets are named
// reserved and written back as read.

#include "store_files/layouts.h"

namespace zp::polling {

inline constexpr DataFile parameterFile{"ZPD055.", FileHome::dataDirectory, true, owner::polling};
inline constexpr int recordLength = 340;
// Every table line of records 1-4 takes ten bytes.
inline constexpr int slotStride = 10;

// File type 1, records 1 and 2: TYPE 1 lookup lines 1-34 and 35-68.
namespace lookupRecord1 {
inline constexpr int lines = 34;
inline constexpr Field typeValue{"typeValue", 1, 2, Encoding::integer};
inline constexpr Field value1{"value1", 3, 2, Encoding::integer};
inline constexpr Field value2{"value2", 5, 2, Encoding::integer};
inline constexpr Field value3{"value3", 7, 2, Encoding::integer};
inline constexpr Field value4{"value4", 9, 2, Encoding::integer};
inline const Layout layout{"LookupRecord1", recordLength,
                           fieldTable({{{typeValue, value1, value2, value3, value4}, lines, slotStride}})};
}  // namespace lookupRecord1

// File type 1, record 3: TYPE 1 lookup lines 69-74; the rest is not interpreted.
namespace lookupTailRecord1 {
inline constexpr int lines = 6;
inline constexpr Field reserved61{"reserved61", 61, 280, Encoding::raw};
inline const Layout layout{"LookupTailRecord1", recordLength,
                           fieldTable({{{lookupRecord1::typeValue, lookupRecord1::value1, lookupRecord1::value2,
                                         lookupRecord1::value3, lookupRecord1::value4},
                                        lines, slotStride},
                                       reserved61})};
}  // namespace lookupTailRecord1

// File type 1, record 4: the polling table entries; 1-15 SETUP, 16-30
// DAILY, 31-34 PAYROLL.
namespace pollingTableRecord {
inline constexpr long recordNumber = 4;
inline constexpr int entries = 34;
inline constexpr Field tableNumber{"tableNumber", 1, 2, Encoding::integer};
inline constexpr Field offset{"offset", 3, 4, Encoding::single};
inline constexpr Field length{"length", 7, 4, Encoding::single};
inline const Layout layout{"PollingTableRecord", recordLength,
                           fieldTable({{{tableNumber, offset, length}, entries, slotStride}})};
}  // namespace pollingTableRecord

// File type 1, record 5: the hourly transaction type, "1" to "4".
namespace hourlyTypeRecord {
inline constexpr long recordNumber = 5;
inline constexpr Field reserved1{"reserved1", 1, 300, Encoding::raw};
inline constexpr Field hourlyTransactionType{"hourlyTransactionType", 301, 1, Encoding::text};
inline constexpr Field reserved302{"reserved302", 302, 39, Encoding::raw};
inline const Layout layout{"HourlyTypeRecord", recordLength, {reserved1, hourlyTransactionType, reserved302}};
}  // namespace hourlyTypeRecord

// File type 2, record 1: TYPE 2 lookup lines 1-30. The field number byte
// holds n for a field number n >= 0 and 100 + n for -n.
namespace lookupRecord2 {
inline constexpr int lines = 30;
inline constexpr Field fieldNumber{"fieldNumber", 1, 1, Encoding::codeByte};
inline constexpr Field type{"type", 2, 1, Encoding::text};
inline constexpr Field descriptor{"descriptor", 3, 8, Encoding::text};
inline constexpr Field reserved301{"reserved301", 301, 40, Encoding::raw};
inline const Layout layout{"LookupRecord2", recordLength,
                           fieldTable({{{fieldNumber, type, descriptor}, lines, slotStride}, reserved301})};
}  // namespace lookupRecord2

// File type 2, record 2: polling commands 1-17; the editor keeps to 1-15.
namespace pollingCommandRecord {
inline constexpr long recordNumber = 2;
inline constexpr int commands = 17;
inline constexpr int stride = 20;
inline constexpr Field command{"command", 1, 20, Encoding::text};
inline const Layout layout{"PollingCommandRecord", recordLength, fieldTable({{command, commands, stride}})};
}  // namespace pollingCommandRecord

// File type 3, record 1: TYPE 3 lookup lines 1-30.
namespace lookupRecord3 {
inline constexpr int lines = 30;
inline constexpr Field fieldNumber{"fieldNumber", 1, 1, Encoding::codeByte};
inline constexpr Field totalBlock{"totalBlock", 2, 4, Encoding::text};
inline constexpr Field type{"type", 6, 1, Encoding::text};
inline constexpr Field reserved7{"reserved7", 7, 4, Encoding::raw};
inline constexpr Field reserved301{"reserved301", 301, 40, Encoding::raw};
inline const Layout layout{"LookupRecord3", recordLength,
                           fieldTable({{{fieldNumber, totalBlock, type, reserved7}, lines, slotStride}, reserved301})};
}  // namespace lookupRecord3

// File type 3, record 2: 17 text slots, written blank and not used otherwise.
namespace textSlotRecord3 {
inline constexpr int slots = 17;
inline constexpr Field textSlot{"textSlot", 1, 20, Encoding::text};
inline const Layout layout{"TextSlotRecord3", recordLength, fieldTable({{textSlot, slots, 20}})};
}  // namespace textSlotRecord3

// File type 4, record 1: the number of data blocks to poll, four digits.
namespace dataBlockRecord {
inline constexpr Field dataBlockCount{"dataBlockCount", 1, 4, Encoding::text};
inline constexpr Field reserved5{"reserved5", 5, 336, Encoding::raw};
inline const Layout layout{"DataBlockRecord", recordLength, {dataBlockCount, reserved5}};
}  // namespace dataBlockRecord

// ---- ZPDCREF. + store: the inventory to PLU cross reference, 320-byte
// records. Records 1-3 are the on-hand, receive and misc tables; record 4
// holds the department numbers for posting them.

// Records 1-3: 40 entries of eight bytes. The inventory number is a record
// number of the store's inventory item file (0: not used); other programs
// of the suite read the item at that record.
namespace crossReferenceTable {
inline constexpr DataFile file{"ZPDCREF.", FileHome::dataDirectory, true, owner::polling};
inline constexpr int recordLength = 320;
inline constexpr int tables = 3;
inline constexpr int entries = 40;
inline constexpr int stride = 8;
inline constexpr Field pluNumber{"pluNumber", 1, 2, Encoding::integer};
inline constexpr Field inventoryNumber{"inventoryNumber", 3, 2, Encoding::integer};
inline constexpr Field multiplier{"multiplier", 5, 4, Encoding::single};
inline const Layout layout{"CrossReferenceTable", recordLength,
                           fieldTable({{{pluNumber, inventoryNumber, multiplier}, entries, stride}})};
}  // namespace crossReferenceTable

// Record 4: the department numbers; bytes 7-320 are not interpreted.
namespace departmentNumbers {
inline constexpr const DataFile& file = crossReferenceTable::file;
inline constexpr long recordNumber = 4;
inline constexpr Field onHand{"onHandDepartment", 1, 2, Encoding::integer};
inline constexpr Field received{"receivedDepartment", 3, 2, Encoding::integer};
inline constexpr Field misc{"miscDepartment", 5, 2, Encoding::integer};
inline constexpr Field reserved7{"reserved7", 7, 314, Encoding::raw};
inline const Layout layout{"DepartmentNumbers", crossReferenceTable::recordLength,
                           {onHand, received, misc, reserved7}};
}  // namespace departmentNumbers

}  // namespace zp::polling

// ---- The small per-store tables of the financial array menu (keys A, B
// and J); each file has a record layout of its own. The hourly
// transaction type of file type 1 is hourlyTypeRecord above; that of file
// type 3 is timeClockSettings in store_files/layouts.h.

namespace zp::polling {

// ZPD056. + store, record 1: the twenty adjectives, entry i in bytes
// 10i - 9 to 10i; bytes 201-256 are not interpreted.
namespace adjectiveRecord {
inline constexpr DataFile file{"ZPD056.", FileHome::dataDirectory, true, owner::polling};
inline constexpr int recordLength = 256;
inline constexpr int entries = 20;
inline constexpr int stride = 10;
inline constexpr Field state{"state", 1, 1, Encoding::text};  // "A" an adjective, "B" a blank one
inline constexpr Field adjective{"adjective", 2, 9, Encoding::text};
inline constexpr Field reserved201{"reserved201", 201, 56, Encoding::raw};
inline const Layout layout{"AdjectiveRecord", recordLength,
                           fieldTable({{{state, adjective}, entries, stride}, reserved201}),
                           {.blankTextFields = true}};
}  // namespace adjectiveRecord

// ZPDHACT. + store, record 1: the hourly activity table, address a in bytes
// 4a - 3 to 4a; bytes 97-128 are not interpreted. A new record holds "00"
// in every part.
namespace hourlyActivityRecord {
inline constexpr DataFile file{"ZPDHACT.", FileHome::dataDirectory, true, owner::polling};
inline constexpr int recordLength = 128;
inline constexpr int addresses = 24;
inline constexpr int stride = 4;
inline constexpr Field firstPart{"firstPart", 1, 2, Encoding::text};    // shown before the colon
inline constexpr Field secondPart{"secondPart", 3, 2, Encoding::text};  // shown after it
inline constexpr Field reserved97{"reserved97", 97, 32, Encoding::raw};
inline const Layout layout{"HourlyActivityRecord", recordLength,
                           fieldTable({{{firstPart, secondPart}, addresses, stride}, reserved97}),
                           {.textFieldStart = "00"}};
}  // namespace hourlyActivityRecord

// ZPDJCODE. + store: record j is the rate of job code line j, 1-99. Records
// beyond 99 belong to no screen of this system and are kept as they are;
// the layout holds 100 records.
namespace jobCodeRecord {
inline constexpr int recordLength = 4;
inline constexpr DataFile file{"ZPDJCODE.", FileHome::dataDirectory, true, owner::polling,
                               readerBound(100 * recordLength)};
inline constexpr int lines = 99;
inline constexpr Field rate{"rate", 1, 4, Encoding::single};
inline const Layout layout{"JobCodeRate", recordLength, {rate}};
}  // namespace jobCodeRecord

}  // namespace zp::polling
