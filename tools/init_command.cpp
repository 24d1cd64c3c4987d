// zpctl init: a new, empty installation of the suite in a directory, or with
// --demo one filled with what the suite's other programs would have written;
// --refresh-programs only renews the links to the programs.
//
// An installation is the directory the suite runs in: ZPD000 with the drive
// prefixes, the data directory ("data\", relative to that directory), the
// accounting and spreadsheet directories, and the programs reachable under
// the program prefix (".\", the directory itself) as links to the programs
// of this zpctl (tools/program_source.h says which and how). zp0copyr is also
// linked into the data directory, from where the system reset starts it.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "library/encoding.h"
#include "library/journal.h"
#include "library/text.h"
#include "outside/suite_start.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/files/checked_open.h"
#include "platform/files/commit_notes.h"
#include "platform/files/disk_steps.h"
#include "platform/files/rewrite.h"
#include "platform/files/text_file.h"
#include "platform/files/whole_file.h"
#include "polling/layouts.h"
#include "store_files/layouts.h"
#include "store_files/store_files.h"
#include "system_options/layouts.h"
#include "tools/commands.h"
#include "tools/installation.h"
#include "tools/program_source.h"

namespace zp::tools {

namespace fs = std::filesystem;

namespace {

// The data and program prefixes are those the suite's start-up takes for
// blank ones.
constexpr const char* kDataPath = outside::kDefaultDataPath;
constexpr const char* kAccountingPath = "acct\\";
constexpr const char* kProgramPath = outside::kDefaultProgramPath;
constexpr const char* kSpreadsheetPath = "sheets\\";

void usage(std::ostream& err) {
    err << "usage: zpctl init [--demo] [--programs-from BINDIR] DIR\n"
           "       zpctl init --refresh-programs [--programs-from BINDIR] DIR\n";
}

void help(std::ostream& out) {
    usage(out);
    out << "\n"
           "Makes an installation of the suite in DIR: the drive file ZPD000, the data\n"
           "directory and links to the programs. Start the suite in it with\n"
           "`cd DIR && ./zp0copyr`.\n"
           "\n"
           "The programs are those of this zpctl: an installed zpctl links the installed\n"
           "programs (PREFIX/lib/zp); a zpctl of a build directory puts copies of its\n"
           "programs into DIR/.zp-programs, so that the installation keeps working\n"
           "when the build directory is cleaned or removed.\n"
           "\n"
           "  --demo                 fill it with a few stores and sample data\n"
           "  --refresh-programs     only point an existing installation at the programs\n"
           "                         of this zpctl (after a rebuild or an upgrade)\n"
           "  --programs-from BINDIR the programs of BINDIR instead (a build's bin/, or\n"
           "                         an installed lib/zp, which is linked)\n";
}

struct Options {
    bool demo = false;
    bool refreshOnly = false;
    fs::path programsFrom;
    fs::path installation;
};

fs::path thisToolDirectory() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) throw RuntimeError(errnum::fileNotFound, "cannot tell where zpctl lies; give --programs-from");
    return self.parent_path();
}

// Makes the program prefix (and the data prefix, for zp0copyr) refer to the
// programs of `source` (tools/program_source.h).
void linkPrograms(const fs::path& installation, const std::string& programPath, const std::string& dataPath,
                  const ProgramSource& source, std::ostream& out, std::ostream& err) {
    placePrograms(installation, prefixDirectory(installation, programPath, kProgramPath),
                  prefixDirectory(installation, dataPath, kDataPath), source, out, err);
}

// ---- the demo data

// A record of the layout as it starts, filled in by `fill`.
template <typename Fill>
Bytes recordOf(const Layout& layout, Fill&& fill) {
    Bytes record = layout.newRecord();
    RecordView view(record);
    fill(view);
    return record;
}

void append(Bytes& file, const Bytes& record) { file.insert(file.end(), record.begin(), record.end()); }

struct Today {
    long month;
    long year;
};

Today today() {
    const std::string date = SystemClock().date();  // MM-DD-YYYY
    return {static_cast<long>(numericValue(date.substr(0, 2))), static_cast<long>(numericValue(date.substr(6, 4)))};
}

// ZPD010: the suite settings with the current period, and the store directory.
Bytes demoStoreControlFile(const Today& now) {
    Bytes file = recordOf(systemRecord::layout, [&](RecordView& r) {
        r.setText(systemRecord::currentPeriod, zeroPad(static_cast<double>(now.month), 2));
        r.setText(systemRecord::dateFormat, "U");
        r.setText(systemRecord::endOfDayWaitMode, "N");
        r.setText(systemRecord::inventoryMode, "O");
        r.setText(systemRecord::glInterfaceType, "1");
    });
    // The eight bytes between the record and slot 9.
    file.resize(static_cast<std::size_t>((storeDirectoryEntry::firstSlot - 1) * storeDirectoryEntry::recordLength), ' ');
    // Enough stores for the store list to scroll, with two slots that are
    // no store ("99" and "00") among them.
    const std::pair<const char*, const char*> stores[] = {
        {"01", "Main Street Grill"}, {"02", "Harbor Cafe"},     {"03", "Airport Diner"},   {"04", "Mall Food Court"},
        {"05", "Riverside Deli"},    {"06", "College Corner"},  {"99", "Closed Warehouse"}, {"07", "Station Snacks"},
        {"08", "Hilltop Pizza"},     {"09", "Beach Shack"},     {"10", "Old Town Tavern"}, {"00", "Unused slot"},
        {"11", "Market Square"},     {"12", "Lakeside Bistro"}, {"13", "Stadium Stand"},   {"14", "Parkway Drive-In"}};
    for (const auto& store : stores) {
        append(file, recordOf(storeDirectoryEntry::layout, [&](RecordView& r) {
                   r.setText(storeDirectoryEntry::storeNumber, store.first);
                   r.setText(storeDirectoryEntry::storeName, store.second);
               }));
    }
    return file;
}

// Fills the bytes of a field this system does not interpret with a pattern
// that tells each byte's place, so that a rewrite that moves or loses one shows.
void markUninterpreted(RecordView& r, const Field& field, int seed) {
    auto bytes = r.raw(field);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(0x80 + (seed * 16 + field.first + static_cast<int>(i)) % 0x70);
}

// ZPD050: the records of stores 003 and 001 out of order, and between them
// one of key "000", which the next save drops.
Bytes demoStoreControlRecords() {
    namespace scr = storeControlRecord;
    struct Store {
        const char* key;
        const char* name;
        const char* street;
        const char* city;
        const char* ringOut;
        double payables;
        double distribution;
    };
    const Store stores[] = {
        {"003", "Airport Diner", "1 Terminal Way", "Fairfield, CA 94533", "04", 2100, 5100},
        {"000", "Nobody", "", "", "00", 0, 0},
        {"001", "Main Street Grill", "100 Main Street", "Springfield, IL 62701", "03", 2000, 5000},
    };
    Bytes file;
    int seed = 1;
    for (const Store& store : stores) {
        Bytes record = storeFiles::newStoreControlRecord(store.key, store.name);
        RecordView r(record);
        r.setText(scr::streetAddress, store.street);
        r.setText(scr::cityStateZip, store.city);
        r.setText(scr::ringOutHour, store.ringOut);
        r.setNumber(scr::payablesAccount, store.payables);
        r.setNumber(scr::distributionAccount, store.distribution);
        for (int i = 1; i <= 4; ++i) r.setNumber(scr::yieldItem.nth(i, scr::yieldItemStride), i);
        for (const Field& field : {scr::reserved22, scr::reserved141, scr::reserved168, scr::other231, scr::reserved235})
            markUninterpreted(r, field, seed);
        r.setText(scr::storeFlag, "A");
        ++seed;
        append(file, record);
    }
    return file;
}

// ZPDMISC. + store, record 1: the store's dayparts; record 2, the time
// clock settings, blank but for the hourly transaction type.
Bytes demoMiscFile(int store) {
    namespace dp = daypartTable;
    const std::pair<const char*, const char*> dayparts[] = {
        {"BREAKFAST", "06"}, {"LUNCH", "11"}, {"AFTERNOON", "14"}, {"DINNER", "17"}, {"LATE", "21"}, {"", ""}};
    Bytes file = recordOf(dp::layout, [&](RecordView& r) {
        for (int d = 1; d <= dp::daypartCount; ++d) {
            r.setText(dp::label.nth(d, dp::stride), dayparts[d - 1].first);
            r.setText(dp::startHour.nth(d, dp::stride), dayparts[d - 1].second);
        }
        markUninterpreted(r, dp::reserved73, store);
    });
    append(file, recordOf(timeClockSettings::layout,
                          [](RecordView& r) { r.setText(timeClockSettings::hourlyTransactionType, "0"); }));
    return file;
}

// ZPD006: periods on the calendar months of this year; period 13 starts on
// the first day of the next year.
Bytes demoPeriodCalendar(const Today& now) {
    namespace pc = periodCalendar;
    return recordOf(pc::layout, [&](RecordView& r) {
        for (int i = 1; i <= pc::periodCount; ++i) {
            const bool nextYear = i == 13;
            r.setText(pc::month.nth(i, pc::stride), zeroPad(nextYear ? 1 : i, 2));
            r.setText(pc::day.nth(i, pc::stride), "01");
            r.setText(pc::year.nth(i, pc::stride), zeroPad(static_cast<double>((now.year + (nextYear ? 1 : 0)) % 100), 2));
        }
    });
}

const char* const kFirstNames[] = {"MARIA", "KEVIN", "LINDA", "ROBERTO", "SARAH", "TOM", "ELENA", "DANIEL", "NOOR"};
const char* const kLastNames[] = {"ADAMS", "BROOKS", "CHEN", "DIAZ", "EVANS"};

// Store 001: twelve employees; store 002: 45, two printed pages of them.
std::vector<std::string> demoEmployeeNames(int store) {
    if (store == 1) {
        return {"ADAMS, MARIA",  "BROOKS, KEVIN", "CHEN, LINDA",   "DIAZ, ROBERTO",  "EVANS, SARAH",   "FISHER, TOM",
                "GARCIA, ELENA", "HUGHES, DANIEL", "IBRAHIM, NOOR", "JONES, PETER", "KOWALSKI, ANNA", "LOPEZ, MIGUEL"};
    }
    std::vector<std::string> names;
    for (int i = 0; i < 45; ++i)
        names.push_back(std::string(kLastNames[i % 5]) + ", " + kFirstNames[i % 9] + " " + std::to_string(i / 5 + 1));
    return names;
}

Bytes demoEmployees(int store) {
    Bytes file;
    for (const std::string& name : demoEmployeeNames(store)) {
        append(file, recordOf(employeeRecord::layout,
                              [&](RecordView& r) { r.setText(employeeRecord::employeeName, name); }));
    }
    return file;
}

// Availability: an early or a late shift on most days; in store 001 every
// fourth employee has no times yet (the report leaves them out).
Bytes demoAvailability(int store) {
    namespace av = systemOptions::availabilityRecord;
    const char* shifts[] = {"07001500", "11001900", "16002300"};
    Bytes file;
    const auto count = static_cast<int>(demoEmployeeNames(store).size());
    for (int e = 0; e < count; ++e) {
        append(file, recordOf(av::layout, [&](RecordView& r) {
                   if (store == 1 && e % 4 == 3) return;
                   for (int day = 0; day < 7; ++day) {
                       if ((day + e) % 7 == 6) continue;  // a day off
                       const std::string shift = shifts[(day + e) % 3];
                       for (int k = 0; k < 4; ++k)
                           r.setText(av::timeField.nth(day * av::fieldsPerDay + k + 1, av::timeFieldStride),
                                     shift.substr(static_cast<std::size_t>(k) * 2, 2));
                   }
               }));
    }
    return file;
}

// ZPDHOUR.: a day of sales and labour, with bytes in the places other
// programs of the suite keep.
Bytes demoHourlyFigures() {
    namespace hf = systemOptions::hourlyFiguresRecord;
    Bytes file;
    for (int hour = 1; hour <= hf::hourCount; ++hour) {
        append(file, recordOf(hf::layout, [&](RecordView& r) {
                   const bool open = hour >= 7 && hour <= 22;
                   const double busy = open ? 1.0 + (hour == 12 || hour == 13 || hour == 18 || hour == 19) : 0.0;
                   r.setNumber(hf::sales, busy * (180.25 + 7.5 * hour));
                   r.setNumber(hf::transactions, busy * (22 + hour));
                   r.setNumber(hf::labourDollars, open ? 38.5 + 9.25 * busy : 0);
                   r.setNumber(hf::labourHours, open ? 4.5 * busy : 0);
                   for (auto reserved : {hf::reserved9, hf::reserved21}) {
                       auto bytes = r.raw(reserved);
                       for (std::size_t i = 0; i < bytes.size(); ++i)
                           bytes[i] = static_cast<std::uint8_t>(hour * 16 + reserved.first + i);
                   }
               }));
    }
    return file;
}

// Bytes that tell their place, in the parts of a record no program of this
// system interprets, so that a screen that moved or lost one shows.
void markReserved(RecordView& r, const Field& reserved, int record) {
    auto bytes = r.raw(reserved);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((record * 37 + reserved.first + static_cast<int>(i)) % 223 + 33);
}

// Code bytes of the last lookup lines that other programs or files written
// under another file type may leave.
constexpr int kOddType2Bytes[] = {32, 75, 175, 76, 200, 255};
constexpr int kType3MiscFields[] = {35, 41, 50, 60, 70, 74};
constexpr int kOddType3Bytes[] = {32, 75, 133, 255};

// ZPD055.: store 001 of file type 1, 002 of file type 2, 003 of file type 4,
// 004 of file type 3.
Bytes demoPollingParameters(int fileType) {
    namespace pl = polling;
    Bytes file;
    if (fileType == 1) {
        namespace l1 = pl::lookupRecord1;
        for (int record = 1; record <= 3; ++record) {
            const Layout& layout = record < 3 ? l1::layout : pl::lookupTailRecord1::layout;
            const int lines = record < 3 ? l1::lines : pl::lookupTailRecord1::lines;
            append(file, recordOf(layout, [&](RecordView& r) {
                       for (int k = 1; k <= lines; ++k) {
                           const int line = (record - 1) * l1::lines + k;
                           r.setNumber(l1::typeValue.nth(k, pl::slotStride), line % 5);
                           r.setNumber(l1::value1.nth(k, pl::slotStride), line);
                           r.setNumber(l1::value2.nth(k, pl::slotStride), -line);
                           r.setNumber(l1::value3.nth(k, pl::slotStride), 100 + line);
                           r.setNumber(l1::value4.nth(k, pl::slotStride), 0);
                       }
                       if (record == 3) markReserved(r, pl::lookupTailRecord1::reserved61, record);
                   }));
        }
        namespace pt = pl::pollingTableRecord;
        append(file, recordOf(pt::layout, [&](RecordView& r) {
                   for (int k = 1; k <= pt::entries; ++k) {
                       r.setNumber(pt::tableNumber.nth(k, pl::slotStride), k);
                       r.setNumber(pt::offset.nth(k, pl::slotStride), 16 * (k - 1));
                       r.setNumber(pt::length.nth(k, pl::slotStride), 16 + k % 3);
                   }
               }));
        namespace ht = pl::hourlyTypeRecord;
        append(file, recordOf(ht::layout, [&](RecordView& r) {
                   markReserved(r, ht::reserved1, 5);
                   r.setText(ht::hourlyTransactionType, "2");
                   markReserved(r, ht::reserved302, 5);
               }));
    } else if (fileType == 2) {
        namespace l2 = pl::lookupRecord2;
        append(file, recordOf(l2::layout, [&](RecordView& r) {
                   for (int k = 1; k <= l2::lines; ++k) {
                       r.setNumber(l2::fieldNumber.nth(k, pl::slotStride), k % 3 == 0 ? 100 + k : k);
                       // The last lines hold every other kind of code byte: a
                       // blank, 75 and -75, and values no field number has.
                       if (k >= 25) r.setNumber(l2::fieldNumber.nth(k, pl::slotStride), kOddType2Bytes[k - 25]);
                       r.setText(l2::type.nth(k, pl::slotStride), k % 2 ? "S" : "C");
                       r.setText(l2::descriptor.nth(k, pl::slotStride), "FIELD " + std::to_string(k));
                   }
                   markReserved(r, l2::reserved301, 1);
               }));
        namespace pc = pl::pollingCommandRecord;
        append(file, recordOf(pc::layout, [&](RecordView& r) {
                   for (int k = 1; k <= pc::commands; ++k)
                       r.setText(pc::command.nth(k, pc::stride), "POLL BLOCK " + zeroPad(k, 2));
               }));
    } else if (fileType == 3) {
        namespace l3 = pl::lookupRecord3;
        append(file, recordOf(l3::layout, [&](RecordView& r) {
                   for (int k = 1; k <= l3::lines; ++k) {
                       // Fields 1-30 and the misc fields 35-74, then a blank
                       // byte (shown as 0) and values no field number has.
                       const int code = k <= 20 ? k : k <= 26 ? kType3MiscFields[k - 21] : kOddType3Bytes[k - 27];
                       r.setNumber(l3::fieldNumber.nth(k, pl::slotStride), code);
                       r.setText(l3::totalBlock.nth(k, pl::slotStride), zeroPad(k + 100, 4));
                       r.setText(l3::type.nth(k, pl::slotStride), k % 2 ? "S" : "C");
                       markReserved(r, l3::reserved7.nth(k, pl::slotStride), k);
                   }
                   markReserved(r, l3::reserved301, 1);
               }));
        namespace ts = pl::textSlotRecord3;
        append(file, recordOf(ts::layout, [](RecordView& r) {
                   for (int k = 1; k <= ts::slots; ++k) r.setText(ts::textSlot.nth(k, 20), "");
               }));
    } else {
        namespace db = pl::dataBlockRecord;
        append(file, recordOf(db::layout, [&](RecordView& r) {
                   r.setText(db::dataBlockCount, "0012");
                   markReserved(r, db::reserved5, 1);
               }));
    }
    return file;
}

// ZPD056.: store 004's adjectives, lines 4, 9 and 17 blank (state "B"),
// and marked bytes where this system interprets none.
Bytes demoAdjectives() {
    namespace ad = polling::adjectiveRecord;
    const char* const adjectives[ad::entries] = {"LARGE", "SMALL",  "MEDIUM", "",      "EXTRA",  "NO",    "LIGHT",
                                                 "ON SIDE", "",     "PLAIN",  "DOUBLE", "TRIPLE", "HOT",   "COLD",
                                                 "TO GO", "HERE",   "",       "DIET",   "KIDS",   "SENIOR"};
    return recordOf(ad::layout, [&](RecordView& r) {
        for (int i = 1; i <= ad::entries; ++i) {
            const std::string adjective = adjectives[i - 1];
            r.setText(ad::state.nth(i, ad::stride), adjective.empty() ? "B" : "A");
            r.setText(ad::adjective.nth(i, ad::stride), adjective);
        }
        markReserved(r, ad::reserved201, 1);
    });
}

// ZPDHACT.: store 004's hourly activity table: address a holds its hour
// and a code, with marked bytes behind the table.
Bytes demoHourlyActivity() {
    namespace ha = polling::hourlyActivityRecord;
    return recordOf(ha::layout, [](RecordView& r) {
        for (int a = 1; a <= ha::addresses; ++a) {
            r.setText(ha::firstPart.nth(a, ha::stride), zeroPad(a, 2));
            r.setText(ha::secondPart.nth(a, ha::stride), a % 3 == 0 ? "TC" : a % 3 == 1 ? "IC" : "0" + std::to_string(a % 10));
        }
        markReserved(r, ha::reserved97, 1);
    });
}

// ZPDJCODE.: store 004's rates of lines 1-99, and a record 100 that no
// screen edits, with bytes of its own.
Bytes demoJobCodes() {
    namespace jc = polling::jobCodeRecord;
    Bytes file;
    for (int line = 1; line <= jc::lines; ++line)
        append(file, recordOf(jc::layout, [&](RecordView& r) { r.setNumber(jc::rate, 4.25 + 0.25 * line); }));
    append(file, Bytes{0x12, 0x34, 0x56, 0x91});
    return file;
}

// ZPDMISC.004: the dayparts, and time clock settings whose bytes around the
// hourly transaction type (the third misc flag) are all set.
Bytes demoType3MiscFile() {
    namespace tc = timeClockSettings;
    Bytes file = demoMiscFile(4);
    RecordView r(std::span<std::uint8_t>(file).subspan(static_cast<std::size_t>(tc::recordLength), tc::recordLength));
    r.setText(tc::pollingDevice, "ZP04");
    r.setText(tc::miscFlags, "YN0NYNNY");
    markReserved(r, tc::reserved13, 2);
    return file;
}

// ZPD111: compressed print on with ESC SI, off with DC2.
Bytes demoPrinterCodes() {
    namespace pc = systemOptions::printerCodeRecord;
    return recordOf(pc::layout, [](RecordView& r) {
        const std::uint8_t on[] = {27, 15, 0};
        const std::uint8_t off[] = {18, 0, 0};
        std::copy(std::begin(on), std::end(on), r.raw(pc::compressedOn).begin());
        std::copy(std::begin(off), std::end(off), r.raw(pc::compressedOff).begin());
    });
}

Bytes demoInventoryItems() {
    const char* items[] = {"GROUND BEEF", "BUNS 4 INCH", "CHEDDAR SLC", "FRIES 3/8",   "LETTUCE",    "TOMATOES",
                           "COLA SYRUP",  "COFFEE",      "CHICKEN BRST", "ONIONS",     "PICKLES",    "SHAKE MIX"};
    Bytes file;
    for (const char* item : items) {
        append(file, recordOf(inventoryItemRecord::layout,
                              [&](RecordView& r) { r.setText(inventoryItemRecord::description, item); }));
    }
    return file;
}

// Store 004: inventory items whose bytes past the description tell their
// place, and a cross reference with a few entries in each table (one of
// them an inventory number past the last item), department numbers, and
// the uninterpreted bytes of record 4 marked.
void writeDemoCrossReference(const fs::path& data) {
    namespace ct = polling::crossReferenceTable;
    namespace dn = polling::departmentNumbers;
    namespace inv = inventoryItemRecord;
    Bytes items = demoInventoryItems();
    for (std::size_t at = 0, r = 1; at < items.size(); at += inv::recordLength, ++r) {
        RecordView view(std::span<std::uint8_t>(items).subspan(at, inv::recordLength));
        markReserved(view, inv::reserved13, static_cast<int>(r));
    }
    struct Entry {
        int table, entry, plu, item;
        double multiplier;
    };
    const Entry entries[] = {{1, 1, 101, 1, 0.25}, {1, 2, 102, 2, 1},     {1, 3, 103, 3, 2.5}, {1, 21, 150, 8, 0.125},
                             {1, 40, 199, 99, 1},  {2, 1, 201, 4, 12.35}, {2, 2, 202, 12, 6}, {3, 1, 301, 7, 0.1}};
    Bytes file;
    for (int table = 1; table <= ct::tables; ++table) {
        append(file, recordOf(ct::layout, [&](RecordView& r) {
                   for (const Entry& e : entries) {
                       if (e.table != table) continue;
                       r.setNumber(ct::pluNumber.nth(e.entry, ct::stride), e.plu);
                       r.setNumber(ct::inventoryNumber.nth(e.entry, ct::stride), e.item);
                       r.setNumber(ct::multiplier.nth(e.entry, ct::stride), e.multiplier);
                   }
               }));
    }
    append(file, recordOf(dn::layout, [](RecordView& r) {
               r.setNumber(dn::onHand, 10);
               r.setNumber(dn::received, 20);
               r.setNumber(dn::misc, 30);
               markUninterpreted(r, dn::reserved7, 4);
           }));
    writeFileAtomically(data / (std::string(inv::file.name) + "004"), items);
    writeFileAtomically(data / (std::string(ct::file.name) + "004"), file);
}

// "ringdesc.": characters 4-6 hold the line number, the description follows.
std::vector<std::string> demoRingDescriptions() {
    const char* descriptions[] = {"GROSS SALES", "NET SALES", "SALES TAX", "DISCOUNTS", "VOIDS",  "REFUNDS",
                                  "CASH",        "CHARGE",    "COUPONS",   "CUST COUNT", "NO SALE", "OVER/SHORT"};
    std::vector<std::string> lines;
    int line = 1;
    for (const char* description : descriptions) lines.push_back("   " + zeroPad(line++, 3) + description);
    // Lines the lookup array editor must take as the other programs leave
    // them: a short one, a later one for line 3, a long description.
    lines.push_back("  7");
    lines.push_back("   003TAX COLLECTED");
    lines.push_back("   074LAST LINE WITH A LONG DESCRIPTION");
    return lines;
}

// "rptdir": one deleted entry among them.
Bytes demoReportDirectory() {
    struct Entry {
        const char* status;
        const char* type;
        const char* description;
        const char* name;
    };
    const Entry entries[] = {
        {" ", " 0", "System backup", "SYSBKUP"},       {" ", " 1", "Inventory variance", "INVVAR"},
        {" ", " 2", "Payroll hours", "PAYHRS"},        {"D", " 2", "Old payroll summary", "PAYOLD"},
        {" ", " 3", "Sales item mix", "ITEMMIX"},      {" ", " 4", "Hourly sales and labour", "HOURLY"},
        {" ", " 5", "Daily financial", "DAILYFIN"},    {" ", " 6", "Current day summary", "CURSUMM"},
        {" ", " 7", "Week to date summary", "WTDSUMM"}, {" ", " 8", "Period to date summary", "PTDSUMM"},
    };
    Bytes file;
    for (const Entry& e : entries) {
        append(file, recordOf(reportDirectoryEntry::layout, [&](RecordView& r) {
                   r.setText(reportDirectoryEntry::status, e.status);
                   r.setText(reportDirectoryEntry::reportType, e.type);
                   r.setText(reportDirectoryEntry::description, e.description);
                   r.setText(reportDirectoryEntry::reportName, e.name);
               }));
    }
    return file;
}

// More reports for the report list, so that it scrolls: with the first ten
// the directory lists 24 entries (one of its 25 records is deleted).
Bytes demoMoreReports() {
    struct Entry {
        const char* type;
        const char* description;
        const char* name;
    };
    const Entry entries[] = {
        {" 0", "File index rebuild", "REINDEX"},      {" 1", "Inventory on hand", "INVONHND"},
        {" 1", "Inventory usage", "INVUSE"},          {" 1", "Theoretical food cost", "FOODCOST"},
        {" 2", "Labour by employee", "LABOUR"},       {" 2", "Overtime watch", "OVERTIME"},
        {" 3", "Sales item ranking", "ITEMRANK"},     {" 3", "Menu price list", "PRICES"},
        {" 4", "Hourly customer count", "HRCUST"},    {" 4", "Daypart sales", "DAYPART"},
        {" 5", "Cash and deposits", "DEPOSITS"},      {" 5", "Paid outs", "PAIDOUT"},
        {" 6", "Current day by store", "CURSTORE"},   {" 7", "Week to date labour", "WTDLAB"},
        {" 8", "Period to date sales", "PTDSALES"},
    };
    Bytes file;
    for (const Entry& e : entries) {
        append(file, recordOf(reportDirectoryEntry::layout, [&](RecordView& r) {
                   r.setText(reportDirectoryEntry::status, " ");
                   r.setText(reportDirectoryEntry::reportType, e.type);
                   r.setText(reportDirectoryEntry::description, e.description);
                   r.setText(reportDirectoryEntry::reportName, e.name);
               }));
    }
    return file;
}

// ZPDPCT: how the polling computer calls store 001 and its time clock.
Bytes demoCommParams() {
    namespace cp = commParamRecord;
    Bytes file;
    for (const bool timeClock : {false, true}) {
        append(file, recordOf(cp::layout, [&](RecordView& r) {
                   r.setText(cp::maximumCalls, "3");
                   r.setText(cp::specialFunctions, "00000");
                   r.setText(cp::waitTime, timeClock ? "00:10" : "00:05");
                   r.setText(cp::decodeQueue, "N");
                   r.setText(cp::phoneNumber, timeClock ? "555-0199" : "555-0100");
                   // The time clock's key is "T" and the store's last two characters.
                   r.setText(cp::recordKey, timeClock ? "T01" : "001");
                   r.setText(cp::pollingDevice, timeClock ? "ZP0PTC01" : "ZP0PCOM1");
                   r.setText(cp::decodeDevice, timeClock ? "ZP0DTC01" : "ZP0DDEC1");
                   r.setText(cp::startTime, timeClock ? "03:00" : "02:00");
                   r.setText(cp::payrollDecodeDay, "1");
                   r.setText(cp::port, timeClock ? "2" : "1");
                   r.setText(cp::communicationsCommand, "MODE COM1:1200,N,8,1");
                   r.setText(cp::modemCommand, "ATZ");
                   r.setText(cp::printInventoryReport, "Y");
               }));
    }
    return file;
}

// Friday's auto reports: the store queue of store 001 and the summary
// queue of every store.
std::vector<std::string> demoStoreQueue() { return {"PAYHRS  P 001", "HOURLY  D 001"}; }
std::vector<std::string> demoSummaryQueue() { return {"CURSUMM D sum"}; }

void writeDemoData(const fs::path& data, const fs::path& shownAs, std::ostream& out) {
    const Today now = today();
    // The demo store's files are those of store 001.
    const auto in = [&](const DataFile& file) {
        return data / (std::string(file.name) + (file.perStore ? "001" : ""));
    };
    writeFileAtomically(in(systemRecord::file), demoStoreControlFile(now));
    writeFileAtomically(in(periodCalendar::file), demoPeriodCalendar(now));
    writeFileAtomically(in(storeControlRecord::file), demoStoreControlRecords());
    for (int store : {1, 2}) writeFileAtomically(data / (std::string(daypartTable::file.name) + zeroPad(store, 3)), demoMiscFile(store));
    writeFileAtomically(in(employeeRecord::file), demoEmployees(1));
    writeFileAtomically(data / (std::string(employeeRecord::file.name) + "002"), demoEmployees(2));
    namespace so = systemOptions;
    writeFileAtomically(in(so::availabilityRecord::file), demoAvailability(1));
    writeFileAtomically(data / (std::string(so::availabilityRecord::file.name) + "002"), demoAvailability(2));
    writeFileAtomically(in(so::hourlyFiguresRecord::file), demoHourlyFigures());
    writeFileAtomically(in(inventoryItemRecord::file), demoInventoryItems());
    text_file::writeLines(in(ringDescriptions::file), demoRingDescriptions());
    Bytes reports = demoReportDirectory();
    append(reports, demoMoreReports());
    writeFileAtomically(in(reportDirectoryEntry::file), reports);
    writeFileAtomically(in(commParamRecord::file), demoCommParams());
    const DataFile& friday = autoReportQueue::ofDay(1);
    text_file::writeLines(data / (std::string(friday.name) + "001"), demoStoreQueue());
    text_file::writeLines(data / (std::string(friday.name) + std::string(autoReportQueue::summaryKey)),
                          demoSummaryQueue());
    const std::string pollingParameters(polling::parameterFile.name);
    writeFileAtomically(data / (pollingParameters + "001"), demoPollingParameters(1));
    writeFileAtomically(data / (pollingParameters + "002"), demoPollingParameters(2));
    writeFileAtomically(data / (pollingParameters + "003"), demoPollingParameters(4));
    writeFileAtomically(data / (pollingParameters + "004"), demoPollingParameters(3));
    writeFileAtomically(data / (std::string(polling::adjectiveRecord::file.name) + "004"), demoAdjectives());
    writeFileAtomically(data / (std::string(polling::hourlyActivityRecord::file.name) + "004"), demoHourlyActivity());
    writeFileAtomically(data / (std::string(polling::jobCodeRecord::file.name) + "004"), demoJobCodes());
    writeFileAtomically(data / (std::string(daypartTable::file.name) + "004"), demoType3MiscFile());
    writeDemoCrossReference(data);
    out << "demo data in " << shownAs.string() << ": fourteen stores, the control records of stores 001 and 003 "
           "with the dayparts of stores 001 and 002, period " << now.month
        << " of a calendar-month year, employees, inventory items and ring descriptions of store 001, "
           "hourly figures of store 001, employees with their availability in stores 001 and 002, "
           "a report directory of 24 reports (and one deleted), the communications parameters of store 001 "
           "and its time clock, Friday's auto reports of store 001 with the summary queue, "
           "polling parameters of file type 1 in store 001, 2 in store 002, 4 in store 003 and 3 in store 004, "
           "with its adjectives, hourly activity table, job codes and miscellaneous file, "
           "inventory items and an inventory to PLU cross reference\n";
}

// Why no installation can be made at `installation`: empty when the name is
// free or an empty directory, which the new installation replaces.
std::string whyNoPlaceFor(const fs::path& installation) {
    struct stat info {};
    if (::lstat(installation.c_str(), &info) != 0) return {};
    if (!S_ISDIR(info.st_mode))
        return installation.string() + " is " + kindOfFile(info.st_mode) + ", not a directory";
    std::error_code error;
    if (!fs::is_empty(installation, error) || error)
        return installation.string() +
               " is not empty and no installation (it has no ZPD000); name a new or an empty directory";
    return {};
}

// Makes the installation whole beside its name (".NAME.zp-tmp-HOST-PID-N")
// and renames it into place in one step, so that an init that fails or is
// killed leaves no half-made installation: the name holds nothing new, or
// the whole installation. A directory left beside by a killed init is
// removed by the next one.
// The journal of a demo installation begins with a line for each file the
// demo made. It is written in the installation being made, which comes into
// place whole with its files or not at all: its change has landed once it is
// written.
void journalDemoData(const fs::path& data) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(data))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    journal::Entry entry(data, "zpctl");
    for (const std::string& name : names)
        entry.add(journal::actionOn(name, "made with the demo data"));
    entry.write();
    entry.landed();
}

void makeInstallation(const fs::path& installation, const Options& options, const ProgramSource& programsFrom,
                      std::ostream& out, std::ostream& err) {
    const fs::path staging = temporaryPathFor(installation);
    struct stat existing {};
    const bool replacing = ::lstat(installation.c_str(), &existing) == 0;
    std::error_code made;
    if (!fs::create_directory(staging, made))
        throw RuntimeError(made ? errorNumberOf(made.value()) : errnum::pathFileAccess,
                           "cannot make the installation beside " + installation.filename().string() + " in " +
                               installation.parent_path().string() + " (" +
                               (made ? made.message() : std::string("it is there already")) +
                               "): the installation is made there whole and then renamed into place");
    try {
        // An empty directory named for it keeps its permissions.
        if (replacing) fs::permissions(staging, static_cast<fs::perms>(existing.st_mode & 07777));
        for (const char* directory : {"data", "acct", "sheets"}) fs::create_directories(staging / directory);
        // The programs are told by the names they have once the installation is in place.
        std::ostringstream told;
        linkPrograms(staging, kProgramPath, kDataPath, programsFrom, told, err);
        std::string text = told.str();
        for (std::size_t at; (at = text.find(staging.string())) != std::string::npos;)
            text.replace(at, staging.string().size(), installation.string());
        out << text;
        if (options.demo) {
            writeDemoData(staging / "data", installation / "data", out);
            // The printer codes lie in the directory the suite runs in.
            writeFileAtomically(staging / std::string(systemOptions::printerCodeRecord::file.name), demoPrinterCodes());
        }
        writeFileAtomically(staging / std::string(driveSpecRecord::file.name),
                            recordOf(driveSpecRecord::layout, [](RecordView& r) {
                                r.setText(driveSpecRecord::dataPath, kDataPath);
                                r.setText(driveSpecRecord::accountingPath, kAccountingPath);
                                r.setText(driveSpecRecord::programPath, kProgramPath);
                                r.setText(driveSpecRecord::spreadsheetPath, kSpreadsheetPath);
                            }));
        if (options.demo) journalDemoData(staging / "data");
        for (const char* directory : {"data", "acct", "sheets"}) syncDirectory(staging / directory);
        syncDirectory(staging);
        renameOrThrow(staging, installation);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw;
    }
    syncDirectory(installation.parent_path());
}

int parse(const Args& args, Options& options, std::ostream& err) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--refresh-programs") {
            options.refreshOnly = true;
        } else if (arg == "--programs-from" && i + 1 < args.size()) {
            options.programsFrom = args[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            err << "zpctl init: unknown option " << arg << "\n";
            usage(err);
            return 2;
        } else if (options.installation.empty()) {
            options.installation = arg;
        } else {
            err << "zpctl init: one directory only\n";
            usage(err);
            return 2;
        }
    }
    if (options.installation.empty() || (options.demo && options.refreshOnly)) {
        usage(err);
        return 2;
    }
    return 0;
}

}  // namespace

int initCommand(const Args& args, std::ostream& out, std::ostream& err) {
    if (asksForHelp(args)) {
        help(out);
        return 0;
    }
    Options options;
    if (int status = parse(args, options, err); status != 0) return status;
    fs::path installation = fs::absolute(options.installation).lexically_normal();
    if (installation.filename().empty()) installation = installation.parent_path();  // "DIR/"
    const ProgramSource programsFrom = options.programsFrom.empty() ? programSourceBeside(thisToolDirectory())
                                                                    : programSourceIn(options.programsFrom);
    const fs::path drives = installation / std::string(driveSpecRecord::file.name);

    if (options.refreshOnly) {
        if (!fileExists(drives)) {
            err << "zpctl init: " << installation.string() << " is no installation (it has no " << driveSpecRecord::file.name << ")\n";
            return 1;
        }
        const Bytes record = storeFiles::readDriveSpecRecord(drives);
        const ConstRecordView view(record);
        linkPrograms(installation, view.text(driveSpecRecord::programPath), view.text(driveSpecRecord::dataPath),
                     programsFrom, out, err);
        return 0;
    }

    if (fileExists(drives)) {
        err << "zpctl init: " << installation.string()
            << " is already an installation; --refresh-programs renews its program links\n";
        return 1;
    }
    if (const std::string why = whyNoPlaceFor(installation); !why.empty()) {
        err << "zpctl init: " << why << "\n";
        return 1;
    }
    // What an init killed on the way left beside it goes first.
    fs::create_directories(installation.parent_path());
    finishInterruptedRewrites(installation.parent_path());
    makeInstallation(installation, options, programsFrom, out, err);
    out << "installation in " << installation.string() << "\n";
    return 0;
}

}  // namespace zp::tools
