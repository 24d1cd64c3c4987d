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
#include "platform/files/rewrite.h"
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
    Bytes asRead;          // the record as the file held it
    bool created = false;  // no record matched and this one was appended
};

// A record as this program read it and as the operator left it: a save puts
// in only the fields where the two differ.
struct RecordChanges {
    Bytes asRead;
    Bytes edited;
};

// The dayparts of the store: record 1 of its miscellaneous file.
struct DaypartChanges {
    std::filesystem::path miscFile;
    RecordChanges changes;
};

// What a store control save wrote: the store's record and its dayparts as
// the files now hold them, and where the record now lies.
struct SavedStore {
    long recordNumber = 0;
    Bytes record;
    Bytes dayparts;
};

// Writes files whole, together. The default puts each beside its name and
// renames them into place as one change (writeFilesAtomically); tests put in
// one that fails on the way.
using FileReplacer = std::function<void(std::span<const FileImage>)>;

// The compaction of the whole of ZPD050: only the records whose store key is
// a number above 0, whole, in ascending order of their first 255 bytes,
// records equal there in file order. A cut last record counts as a record,
// padded with zero bytes. Works in the bytes it is given: what it needs
// beyond them is a few bytes a record.
Bytes compacted(Bytes contents);
// The same, saying whether the compaction changed any byte.
Bytes compacted(Bytes contents, bool& changed);

class StoreControlFile {
public:
    explicit StoreControlFile(std::filesystem::path path);
    static StoreControlFile open(const ProgramContext& ctx);

    const std::filesystem::path& path() const { return path_; }
    double recordCount() const { return file_.recordCount(); }
    Bytes read(long recordNumber) const { return file_.read(recordNumber); }

    // The record whose store key has the numeric value of `storeKey`; when
    // none has, a new record written after the last whole record (over a
    // partial one), under the whole file's lock. Either way the store name
    // is then set from `storeName` in the returned record only; the next
    // save writes it.
    FoundRecord findOrCreate(std::string_view storeKey, std::string_view storeName);

    // The store control save, one change to both files: under the whole
    // file's lock of ZPD050 and then of the store's miscellaneous file, the
    // fields the operator changed go into the store's record as ZPD050 now
    // holds it (found by its store key: another station's compaction may
    // have moved it; appended when it is gone) and into the dayparts as
    // record 1 of the miscellaneous file now holds them; then, unless
    // keepOrder (storeSortMode "D"), ZPD050 is compacted. Both new files are
    // written beside the old ones and renamed into place together (a commit
    // note finishes the renames after a crash between them): a failure or a
    // crash anywhere leaves both files old or both new. A failure throws a
    // RuntimeError and leaves this object usable. Without dayparts only
    // ZPD050 is saved.
    SavedStore saveAndCompact(ProgramContext& ctx, const RecordChanges& record,
                              const std::optional<DaypartChanges>& dayparts, bool keepOrder);
    // The same with keepOrder from storeSortMode of the common block.
    SavedStore saveAndCompact(ProgramContext& ctx, const RecordChanges& record,
                              const std::optional<DaypartChanges>& dayparts = {});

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
