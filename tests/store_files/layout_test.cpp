// Every record layout against the bytes other programs of the suite read and
// write: each field's name, first byte, width and encoding as numbers written
// out here, not taken from the layouts; then that the fields of each layout
// neither overlap nor leave a byte of the record unnamed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_reset/layouts.h"
#include "library/encoding.h"
#include "polling/layouts.h"
#include "store_files/layouts.h"
#include "system_options/layouts.h"

namespace zp {
namespace {

using E = Encoding;

// A field, or `count` of them `stride` bytes apart.
struct Expected {
    std::string_view name;
    // Counted from 1, so a field covers first through first + width - 1: storeKey at 1 with width
    // 3 takes bytes 1 to 3, and the next field starts at 4.
    int first;
    int width;
    Encoding encoding;
    // With the defaults of count 1 and stride 0, expand() emits the field once at first, so a
    // plain field needs only its first four values.
    int count = 1;
    // Measured from the start of one repeat to the start of the next, so it spans the whole group
    // and not just this field. The daypart label is 10 bytes wide but has stride 12, because a
    // 2-byte startHour follows each label.
    int stride = 0;
};

// One row of the expectation table, pairing a layout under test with what it must say. The name
// and length are typed again here, so a changed layout disagrees with its row instead of changing
// the expectation too.
struct ExpectedLayout {
    // A reference to the program's own layout object, not a copy. The object has to live as long
    // as the table, which lasts to the end of the test process.
    const Layout& layout;
    std::string_view name;
    int recordLength;
    // Groups of fields that repeat together are given field by field per
    // group: {label 1, hour 1, label 2, ...} as runs with the group's stride.
    std::vector<std::vector<Expected>> runs;
};

// Shared by the two tests that go through whole layouts. A layout gets both the field comparison
// and the coverage check by having a row here; one without a row gets neither.
const std::vector<ExpectedLayout>& expectedLayouts() {
    // Built on the first call and reused afterwards. In each row the inner braces are one run, and
    // runs stand in the order of the layout's own field list. Filler bytes need rows as well: the
    // six 12-byte daypart groups end at byte 72, so reserved73 must follow with 184 bytes to reach
    // 256. When a repeat count changes, the first byte and width of the filler behind it change
    // too.
    static const std::vector<ExpectedLayout> layouts = {
        {systemRecord::layout, "SystemRecord", 256,
         {{{"suiteSetting1", 1, 30, E::text}},      {{"suiteSetting2", 31, 30, E::text}},
          {{"suiteSetting3", 61, 30, E::text}},     {{"suiteSetting4", 91, 13, E::text}},
          {{"currentPeriod", 104, 2, E::text}},     {{"suiteSetting6", 106, 2, E::text}},
          {{"suiteSetting7", 108, 1, E::text}},     {{"suiteSetting8", 109, 12, E::text}},
          {{"suiteSetting9", 121, 1, E::text}},     {{"dateFormat", 122, 1, E::text}},
          {{"suiteSetting10", 123, 6, E::text}},    {{"suiteSetting11", 129, 1, E::text}},
          {{"suiteSetting12", 130, 3, E::text}},    {{"endOfDayWaitMode", 133, 1, E::text}},
          {{"suiteSetting13", 134, 5, E::text}},    {{"suiteSetting14", 139, 3, E::text}},
          {{"inventoryMode", 142, 1, E::text}},     {{"glInterfaceType", 143, 1, E::text}},
          {{"reserved144", 144, 113, E::raw}}}},
        {storeDirectoryEntry::layout, "StoreDirectoryEntry", 33,
         {{{"storeNumber", 1, 2, E::text}}, {{"storeName", 3, 20, E::text}}, {{"reserved23", 23, 11, E::raw}}}},
        {storeControlRecord::layout, "StoreControlRecord", 256,
         {{{"storeKey", 1, 3, E::text}},
          {{"storeFlag", 4, 1, E::text}},
          {{"payrollInterface", 5, 3, E::text}},
          {{"generalLedgerInterface", 8, 3, E::text}},
          {{"accountsPayableInterface", 11, 3, E::text}},
          {{"payablesAccount", 14, 4, E::single}},
          {{"distributionAccount", 18, 4, E::single}},
          {{"reserved22", 22, 3, E::raw}},
          {{"lastDecodeDate", 25, 6, E::text}},
          {{"other31", 31, 8, E::text}},
          {{"storeName", 39, 30, E::text}},
          {{"streetAddress", 69, 30, E::text}},
          {{"cityStateZip", 99, 30, E::text}},
          {{"other129", 129, 10, E::text}},
          {{"ringOutHour", 139, 2, E::text}},
          {{"reserved141", 141, 3, E::raw}},
          {{"yieldItem", 144, 2, E::integer, 12, 2}},
          {{"reserved168", 168, 7, E::raw}},
          {{"otherField", 175, 8, E::text, 7, 8}},
          {{"other231", 231, 4, E::text}},
          {{"reserved235", 235, 22, E::raw}}}},
        {daypartTable::layout, "DaypartTable", 256,
         {{{"label", 1, 10, E::text, 6, 12}, {"startHour", 11, 2, E::text, 6, 12}},
          {{"reserved73", 73, 184, E::raw}}}},
        {timeClockSettings::layout, "TimeClockSettings", 256,
         {{{"pollingDevice", 1, 4, E::text}}, {{"miscFlags", 5, 8, E::text}}, {{"reserved13", 13, 244, E::raw}}}},
        {periodCalendar::layout, "PeriodCalendar", 128,
         {{{"month", 1, 2, E::text, 13, 6}, {"day", 3, 2, E::text, 13, 6}, {"year", 5, 2, E::text, 13, 6}},
          {{"reserved79", 79, 50, E::raw}}}},
        {driveSpecRecord::layout, "DriveSpecRecord", 128,
         {{{"dataPath", 1, 20, E::text}},
          {{"accountingPath", 21, 20, E::text}},
          {{"programPath", 41, 20, E::text}},
          {{"spreadsheetPath", 61, 20, E::text}},
          {{"reserved81", 81, 48, E::raw}}}},
        {employeeRecord::layout, "EmployeeRecord", 256,
         {{{"employeeName", 1, 26, E::text}}, {{"reserved27", 27, 230, E::raw}}}},
        {inventoryItemRecord::layout, "InventoryItemRecord", 300,
         {{{"description", 1, 12, E::text}}, {{"reserved13", 13, 288, E::raw}}}},
        {reportDirectoryEntry::layout, "ReportDirectoryEntry", 41,
         {{{"status", 1, 1, E::text}},
          {{"reportType", 2, 2, E::text}},
          {{"description", 4, 30, E::text}},
          {{"reportName", 34, 8, E::text}}}},
        {commParamRecord::layout, "CommParamRecord", 128,
         {{{"notEdited1", 1, 2, E::raw}},
          {{"maximumCalls", 3, 2, E::text}},
          {{"specialFunctions", 5, 5, E::text}},
          {{"waitTime", 10, 5, E::text}},
          {{"decodeQueue", 15, 1, E::text}},
          {{"phoneNumber", 16, 20, E::text}},
          {{"recordKey", 36, 3, E::text}},
          {{"pollingDevice", 39, 8, E::text}},
          {{"decodeDevice", 47, 8, E::text}},
          {{"startTime", 55, 5, E::text}},
          {{"payrollDecodeDay", 60, 1, E::text}},
          {{"port", 61, 1, E::text}},
          {{"communicationsCommand", 62, 30, E::text}},
          {{"modemCommand", 92, 20, E::text}},
          {{"unused112", 112, 16, E::raw}},
          {{"printInventoryReport", 128, 1, E::text}}}},
        {systemOptions::printerCodeRecord::layout, "PrinterCodeRecord", 256,
         {{{"compressedOn", 1, 3, E::raw}},
          {{"compressedOff", 4, 3, E::raw}},
          {{"reserved7", 7, 34, E::raw}},
          {{"secondGroup", 41, 6, E::raw}},
          {{"reserved47", 47, 210, E::raw}}}},
        {systemOptions::modemSetupRecord::layout, "ModemSetupRecord", 20,
         {{{"modemPort", 1, 1, E::text}},
          {{"modemSpeed", 2, 4, E::text}},
          {{"communicationsPassword", 6, 8, E::text}},
          {{"waitTime", 14, 5, E::text}},
          {{"reserved19", 19, 2, E::raw}}}},
        {systemOptions::hourlyFiguresRecord::layout, "HourlyFiguresRecord", 24,
         {{{"sales", 1, 4, E::single}},
          {{"transactions", 5, 4, E::single}},
          {{"reserved9", 9, 4, E::raw}},
          {{"labourDollars", 13, 4, E::single}},
          {{"labourHours", 17, 4, E::single}},
          {{"reserved21", 21, 4, E::raw}}}},
        {polling::lookupRecord1::layout, "LookupRecord1", 340,
         {{{"typeValue", 1, 2, E::integer, 34, 10}, {"value1", 3, 2, E::integer, 34, 10},
           {"value2", 5, 2, E::integer, 34, 10}, {"value3", 7, 2, E::integer, 34, 10},
           {"value4", 9, 2, E::integer, 34, 10}}}},
        {polling::lookupTailRecord1::layout, "LookupTailRecord1", 340,
         {{{"typeValue", 1, 2, E::integer, 6, 10}, {"value1", 3, 2, E::integer, 6, 10},
           {"value2", 5, 2, E::integer, 6, 10}, {"value3", 7, 2, E::integer, 6, 10},
           {"value4", 9, 2, E::integer, 6, 10}},
          {{"reserved61", 61, 280, E::raw}}}},
        {polling::pollingTableRecord::layout, "PollingTableRecord", 340,
         {{{"tableNumber", 1, 2, E::integer, 34, 10}, {"offset", 3, 4, E::single, 34, 10},
           {"length", 7, 4, E::single, 34, 10}}}},
        {polling::hourlyTypeRecord::layout, "HourlyTypeRecord", 340,
         {{{"reserved1", 1, 300, E::raw}}, {{"hourlyTransactionType", 301, 1, E::text}}, {{"reserved302", 302, 39, E::raw}}}},
        {polling::lookupRecord2::layout, "LookupRecord2", 340,
         {{{"fieldNumber", 1, 1, E::codeByte, 30, 10}, {"type", 2, 1, E::text, 30, 10},
           {"descriptor", 3, 8, E::text, 30, 10}},
          {{"reserved301", 301, 40, E::raw}}}},
        {polling::pollingCommandRecord::layout, "PollingCommandRecord", 340, {{{"command", 1, 20, E::text, 17, 20}}}},
        {polling::lookupRecord3::layout, "LookupRecord3", 340,
         {{{"fieldNumber", 1, 1, E::codeByte, 30, 10}, {"totalBlock", 2, 4, E::text, 30, 10},
           {"type", 6, 1, E::text, 30, 10}, {"reserved7", 7, 4, E::raw, 30, 10}},
          {{"reserved301", 301, 40, E::raw}}}},
        {polling::textSlotRecord3::layout, "TextSlotRecord3", 340, {{{"textSlot", 1, 20, E::text, 17, 20}}}},
        {polling::dataBlockRecord::layout, "DataBlockRecord", 340,
         {{{"dataBlockCount", 1, 4, E::text}}, {{"reserved5", 5, 336, E::raw}}}},
        {polling::crossReferenceTable::layout, "CrossReferenceTable", 320,
         {{{"pluNumber", 1, 2, E::integer, 40, 8}, {"inventoryNumber", 3, 2, E::integer, 40, 8},
           {"multiplier", 5, 4, E::single, 40, 8}}}},
        {polling::departmentNumbers::layout, "DepartmentNumbers", 320,
         {{{"onHandDepartment", 1, 2, E::integer}}, {{"receivedDepartment", 3, 2, E::integer}},
          {{"miscDepartment", 5, 2, E::integer}}, {{"reserved7", 7, 314, E::raw}}}},
        {systemOptions::availabilityRecord::layout, "AvailabilityRecord", 160,
         {{{"timeField", 1, 2, E::text, 28, 2}}, {{"reserved57", 57, 104, E::raw}}}},
        {ringOutRecord::layout, "RingOutRecord", 256,
         {{{"total", 1, 8, E::mbfDouble, 31, 8}}, {{"filler", 249, 2, E::text}}, {{"dayStamp", 251, 6, E::text}}}},
        {ringOut2Record::layout, "RingOut2Record", 180,
         {{{"doubleTotal", 1, 8, E::mbfDouble, 5, 8}}, {{"singleTotal", 41, 4, E::single, 35, 4}}}},
        {projectionHistoryRecord::layout, "ProjectionHistoryRecord", 256,
         {{{"value", 1, 4, E::single, 24, 6}, {"count", 5, 2, E::integer, 24, 6}},
          {{"reserved145", 145, 112, E::raw}}}},
    };
    return layouts;
}

// The expected fields in layout order: each run group by group.
std::vector<Field> expand(const ExpectedLayout& expected) {
    // For DaypartTable this yields label at 1, startHour at 11, label at 13, startHour at 23 and
    // so on. Listing all the labels before the hours would cover the same bytes but fail the
    // comparison, which goes by position.
    std::vector<Field> fields;
    for (const std::vector<Expected>& run : expected.runs) {
        // The first entry's count drives the whole run, so all entries of a run must have the same
        // count; a larger one further on would be cut short without notice. A run must also hold
        // at least one entry, since front() of an empty vector is undefined.
        for (int i = 0; i < run.front().count; ++i)
            for (const Expected& e : run) fields.push_back({e.name, e.first + i * e.stride, e.width, e.encoding});
    }
    return fields;
}

// Turns a field into one string so that a single EXPECT_EQ compares name, position, width and
// encoding together and a failure prints both sides readably. The storeKey field begins "storeKey
// 1+3 encoding", followed by the encoding's numeric value.
std::string describe(const Field& f) {
    return std::string(f.name) + " " + std::to_string(f.first) + "+" + std::to_string(f.width) + " encoding " +
           std::to_string(static_cast<int>(f.encoding));
}

// Compares field by field in list order, so moving an entry within a layout's list fails here even
// if its bytes stay the same.
TEST(Layouts, EveryFieldLiesWhereTheFileHasIt) {
    for (const ExpectedLayout& expected : expectedLayouts()) {
        const Layout& layout = expected.layout;
        // Names the record in each failure of this pass. It uses the table's name, so the row can
        // still be found when the layout's own name is what is wrong.
        SCOPED_TRACE(std::string(expected.name));
        EXPECT_EQ(layout.name, expected.name);
        EXPECT_EQ(layout.recordLength, expected.recordLength);
        const std::vector<Field> want = expand(expected);
        // ASSERT and not EXPECT, because the loop below indexes layout.fields by the expected size
        // and would read past the end of a shorter list. A mismatch leaves the whole test, so the
        // rows after this one are not compared in that run.
        ASSERT_EQ(layout.fields.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(describe(layout.fields[i]), describe(want[i])) << "field " << i + 1;
    }
}

// Works from the layout's own fields and record length, not from the expected runs, so it also
// catches a mistake made alike in the layout and in the table.
TEST(Layouts, FieldsCoverEachRecordExactlyWithoutOverlapping) {
    for (const ExpectedLayout& expected : expectedLayouts()) {
        const Layout& layout = expected.layout;
        SCOPED_TRACE(std::string(layout.name));
        // A copy, since the walk needs the fields by position while the layout's own order has to
        // stay as it is.
        std::vector<Field> fields = layout.fields;
        // Two fields with the same first byte may come out in either order, but the second of them
        // is reported as an overlap either way.
        std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.first < b.first; });
        // The first byte not yet covered, counted from 1 like the fields' positions.
        int next = 1;
        for (const Field& field : fields) {
            // With next at 12, a field starting at 10 is reported as an overlap and one starting
            // at 13 as a gap before it.
            EXPECT_EQ(field.first, next) << (field.first < next ? "overlaps: " : "a gap before: ") << describe(field);
            // Continues from this field's own end even after a mismatch, so one gap gives one
            // failure and not another for each field behind it.
            next = field.first + field.width;
        }
        // After the last field next is one past its end: reserved73 of DaypartTable gives 73 + 184
        // = 257, which is 256 + 1. This catches a list that stops short of the record or runs
        // beyond it, which the loop cannot see.
        EXPECT_EQ(next, layout.recordLength + 1) << "the fields end at byte " << next - 1;
    }
}

// Fields outside the layouts' lists: a character inside another field, and
// the repeats the programs step through by hand.
TEST(Layouts, FieldsReachedOnTheirOwnLieInsideTheirRecord) {
    // Byte 7 lies inside miscFlags, which covers bytes 5 to 12. Adding this field to the layout's
    // list would therefore make the coverage test report an overlap.
    EXPECT_EQ(describe(timeClockSettings::hourlyTransactionType), describe({"hourlyTransactionType", 7, 1, E::text}));
    // nth() counts from 1, so the twelfth item starts at 144 + 11 * 2 = 166 and ends at 167, just
    // before reserved168.
    EXPECT_EQ(describe(storeControlRecord::yieldItem.nth(12, storeControlRecord::yieldItemStride)),
              describe({"yieldItem", 166, 2, E::integer}));
    // The seventh repeat starts at 175 + 6 * 8 = 223 and ends at 230, right before other231.
    EXPECT_EQ(describe(storeControlRecord::otherField.nth(7, storeControlRecord::otherFieldStride)),
              describe({"otherField", 223, 8, E::text}));
    // Uses the layout's own count and stride, so both are checked at once: 1 + 30 * 8 = 241 holds
    // only if they lead to the 31st total, which ends at 248 before filler.
    EXPECT_EQ(describe(ringOutRecord::total.nth(ringOutRecord::totalCount, ringOutRecord::totalStride)),
              describe({"total", 241, 8, E::mbfDouble}));
    // The directory shares ZPD010 with the 256-byte system record. Eight 33-byte slots take 264
    // bytes, so slot 9 starts at byte 265 and is the first to lie wholly behind that record.
    EXPECT_EQ(storeDirectoryEntry::firstSlot, 9);
    // The dayparts and the time clock settings are two 256-byte records of the same file. Swapping
    // these numbers would make each program read and overwrite the other's record.
    EXPECT_EQ(daypartTable::recordNumber, 1);
    EXPECT_EQ(timeClockSettings::recordNumber, 2);
}

struct NamedFile {
    const DataFile& file;
    // In the table below, the names that end in a dot are the per-store ones, and the store number
    // completes them: "ZPDMISC." becomes "ZPDMISC.004" for store 004.
    std::string_view name;
    FileHome home;
    bool perStore;
};

TEST(Layouts, EachFileHasTheNameTheSuiteKnowsItBy) {
    // Some names appear twice on purpose, because two record kinds share a file: ZPD010, ZPDMISC.
    // and ZPDCREF. each have two rows, and those must agree in name, home and perStore.
    const NamedFile files[] = {
        {systemRecord::file, "ZPD010", FileHome::dataDirectory, false},
        {storeDirectoryEntry::file, "ZPD010", FileHome::dataDirectory, false},
        {storeControlRecord::file, "ZPD050", FileHome::dataDirectory, false},
        {daypartTable::file, "ZPDMISC.", FileHome::dataDirectory, true},
        {timeClockSettings::file, "ZPDMISC.", FileHome::dataDirectory, true},
        {periodCalendar::file, "ZPD006", FileHome::dataDirectory, false},
        {driveSpecRecord::file, "ZPD000", FileHome::startDirectory, false},
        {employeeRecord::file, "ZPDPAY.", FileHome::dataDirectory, true},
        {inventoryItemRecord::file, "ZPDINVT.", FileHome::dataDirectory, true},
        {reportDirectoryEntry::file, "rptdir", FileHome::dataDirectory, false},
        {commParamRecord::file, "ZPDPCT", FileHome::dataDirectory, false},
        {ringDescriptions::file, "ringdesc.", FileHome::dataDirectory, true},
        {systemOptions::printerCodeRecord::file, "ZPD111", FileHome::startDirectory, false},
        {systemOptions::modemSetupRecord::file, "ZPDCOMM.CMD", FileHome::dataDirectory, false},
        {systemOptions::hourlyFiguresRecord::file, "ZPDHOUR.", FileHome::dataDirectory, true},
        {polling::parameterFile, "ZPD055.", FileHome::dataDirectory, true},
        {polling::crossReferenceTable::file, "ZPDCREF.", FileHome::dataDirectory, true},
        {polling::departmentNumbers::file, "ZPDCREF.", FileHome::dataDirectory, true},
        {systemOptions::availabilityRecord::file, "ZPD500.", FileHome::dataDirectory, true},
        {ringOutRecord::file, "ZPDRING.", FileHome::dataDirectory, true},
        {ringOut2Record::file, "ZPDRING2.", FileHome::dataDirectory, true},
        {projectionHistoryRecord::file, "ZPDAYSTK.", FileHome::dataDirectory, true},
    };
    for (const NamedFile& f : files) {
        EXPECT_EQ(f.file.name, f.name);
        // The name is added to the message here and below because a bare home or flag would not
        // tell which row failed.
        EXPECT_EQ(f.file.home, f.home) << f.name;
        EXPECT_EQ(f.file.perStore, f.perStore) << f.name;
        // Only requires that some owner is given; which one it is stays unchecked.
        EXPECT_FALSE(f.file.owner.empty()) << f.name;
    }
}

// A new record as bytes: runs of one byte value, from byte 1.
struct NewRecordCase {
    const Layout& layout;
    // The lengths must add up to the record length: for modemSetupRecord 18 blanks and 2 zero
    // bytes make 20.
    std::vector<std::pair<int, std::uint8_t>> runs;  // (length, byte)
};

TEST(Layouts, ANewRecordStartsTheOneWayItsFileExpects) {
    // The fill does not follow from the field encodings. SystemRecord ends in a single zero byte
    // although reserved144 is one raw field of 113 bytes, and availabilityRecord has '0'
    // characters in its 28 two-byte fields (56 bytes) with blanks behind. The store control record
    // is all blanks here; its key, name and other defaults come from newStoreControlRecord().
    const NewRecordCase cases[] = {
        {systemRecord::layout, {{255, ' '}, {1, 0}}},
        {driveSpecRecord::layout, {{80, ' '}, {48, 0}}},
        {systemOptions::modemSetupRecord::layout, {{18, ' '}, {2, 0}}},
        {systemOptions::printerCodeRecord::layout, {{256, 0}}},
        {systemOptions::hourlyFiguresRecord::layout, {{24, 0}}},
        {polling::pollingTableRecord::layout, {{340, 0}}},
        {polling::pollingCommandRecord::layout, {{340, 0}}},
        {polling::dataBlockRecord::layout, {{340, 0}}},
        {polling::crossReferenceTable::layout, {{320, 0}}},
        {polling::departmentNumbers::layout, {{320, 0}}},
        {systemOptions::availabilityRecord::layout, {{56, '0'}, {104, ' '}}},
        {storeControlRecord::layout, {{256, ' '}}},
        {commParamRecord::layout, {{128, ' '}}},
        {daypartTable::layout, {{256, ' '}}},
        {timeClockSettings::layout, {{256, ' '}}},
        {ringOutRecord::layout, {{256, 0}}},
        {ringOut2Record::layout, {{180, 0}}},
        {projectionHistoryRecord::layout, {{256, 0}}},
    };
    for (const NewRecordCase& c : cases) {
        std::vector<std::uint8_t> expected;
        for (const auto& [length, byte] : c.runs) expected.insert(expected.end(), static_cast<std::size_t>(length), byte);
        // Compares whole vectors, so a new record of the wrong length fails as well as one with a
        // wrong byte.
        EXPECT_EQ(c.layout.newRecord(), expected) << c.layout.name;
    }
}

}  // namespace
}  // namespace zp
