#pragma once
// The store files every program of the suite shares: the suite settings and
// store directory in ZPD010, the store control records file ZPD050 with its
// find-or-create and its save with compaction, and the dayparts and time
// clock settings in ZPDMISC. + store. Field places are in layouts.h.
//
// Each operation takes the file's path (or the program context to form it
// from dataPath) and returns what it read; failures are RuntimeErrors for the
// program's error handler.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/context.h"
#include "platform/files/record_file.h"
#include "store_files/layouts.h"

namespace zp::storeFiles {

// ---- ZPD010: SystemRecord and store directory

// Record 1 of ZPD010 as 256 bytes. Here and in every read below, bytes the
// file does not hold read as the layout starts a new record, and a missing
// file is not created.
Bytes readSystemRecord(const std::filesystem::path& zpd010);
// Writes record 1 in place; the store directory behind it is not touched.
void writeSystemRecord(const std::filesystem::path& zpd010, std::span<const std::uint8_t> record);

// The numeric value of the current accounting period field of the
// SystemRecord; 0 when the file holds no such record.
double currentPeriodNumber(const std::filesystem::path& zpd010);
double currentPeriodNumber(const ProgramContext& ctx);

// One store of the directory as the store list shows it.
struct StoreListing {
    std::string number;  // the slot's two characters, "01" ... "98"
    std::string name;    // the slot's 20 characters
    friend bool operator==(const StoreListing&, const StoreListing&) = default;
};

// Whether storeAccessList, read as two-character numbers, names store s.
bool storeAccessAllows(std::string_view storeAccessList, double storeNumber);

// The valid stores of the directory (slots 9 on, store numbers 1-98) that
// storeAccessList allows, in slot order.
std::vector<StoreListing> readStoreDirectory(const std::filesystem::path& zpd010, std::string_view storeAccessList);
// Every valid store of the directory, whatever an access list allows.
std::vector<StoreListing> readStoreDirectory(const std::filesystem::path& zpd010);

// The store key of a directory store number: "0" and the number as two
// digits, whatever blanks or point the directory spells it with.
std::string storeKeyOf(std::string_view directoryNumber);
std::vector<StoreListing> readStoreDirectory(const ProgramContext& ctx);

// ---- ZPD050: store control records

// The contents of a new store control record.
Bytes newStoreControlRecord(std::string_view storeKey, std::string_view storeName);

struct FoundRecord {
    long recordNumber = 0;
    Bytes record;          // 256 bytes, the store name already set from the directory
    bool created = false;  // no record matched and this one was appended
};

// Writes the new ZPD050 whole. The default puts it beside the old one and
// renames it into place; tests put in one that fails on the way.
using FileReplacer = std::function<void(const std::filesystem::path&, std::span<const std::uint8_t>)>;

class StoreControlFile {
public:
    explicit StoreControlFile(std::filesystem::path path);
    static StoreControlFile open(const ProgramContext& ctx);

    const std::filesystem::path& path() const { return path_; }
    double recordCount() const { return file_.recordCount(); }
    Bytes read(long recordNumber) const { return file_.read(recordNumber); }

    // The record whose store key has the numeric value of `storeKey`; when
    // none has, a new record written after the last whole record (over a
    // partial one). Either way the store name is then set from `storeName`
    // in the returned bytes only; the next save writes it.
    FoundRecord findOrCreate(std::string_view storeKey, std::string_view storeName);

    // Writes the record to its number; then, unless keepOrder (storeSortMode
    // "D"), rewrites the file with only the records whose store key is a
    // number above 0, whole, in ascending order of their first 255 bytes,
    // records equal there in file order. The new file replaces the old in
    // one step: a failure on the way throws a RuntimeError and leaves the
    // old file whole and this object usable.
    void saveAndCompact(long recordNumber, std::span<const std::uint8_t> record, bool keepOrder);
    // The same with keepOrder from storeSortMode of the common block.
    void saveAndCompact(const ProgramContext& ctx, long recordNumber, std::span<const std::uint8_t> record);

    void replaceFilesWith(FileReplacer replacer) { replacer_ = std::move(replacer); }
    void close() { file_.close(); }

private:
    std::filesystem::path path_;
    RecordFile file_;
    FileReplacer replacer_;
};

// ---- ZPDMISC. + store: dayparts and time clock settings

// Record 1 (DaypartTable) and record 2 (TimeClockSettings) as 256 bytes each;
// a record the file does not hold yet reads as blanks, as a new one starts.
Bytes loadDaypartTable(const std::filesystem::path& miscFile);
Bytes loadTimeClockSettings(const std::filesystem::path& miscFile);
// Saves the fields of record 1 or 2 that `edited` changed from `asRead`
// (the fields of `layout`: DaypartTable, TimeClockSettings or a narrower
// one) through the shared save: under the record's lock, into the record as
// it now stands. Before record 2, a file that does not hold record 1 whole
// gets it as it reads (the bytes of it the file held, blanks for the rest),
// so that record 2 never lies behind a gap. Returns the record as saved.
Bytes saveMiscChanges(ProgramContext& ctx, const std::filesystem::path& miscFile, long recordNumber,
                      const Layout& layout, const Bytes& asRead, const Bytes& edited);

// ---- ZPD000: drive specifications (no path prefix; the start directory)

// Record 1, 128 bytes.
Bytes readDriveSpecRecord(const std::filesystem::path& zpd000);

// ---- ZPD006: the period calendar

// Record 1 when the file holds a whole one; nothing when it is missing or
// shorter. Opening it for a read never creates it.
std::optional<Bytes> readPeriodCalendar(const std::filesystem::path& zpd006);

}  // namespace zp::storeFiles
