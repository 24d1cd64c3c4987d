#include "store_files/store_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <system_error>

#include "library/record_save.h"
#include "library/text.h"
#include "platform/core/errors.h"
#include "platform/files/rewrite.h"

namespace zp::storeFiles {

namespace {

// How long the compaction waits for another program's save to end.
constexpr std::chrono::milliseconds kCompactionPatience{5000};
// The bytes of a store control record that the compaction sorts on.
constexpr long kComparedBytes = storeControlRecord::recordLength - 1;

// Only a name that leads to nothing is a missing file; a directory or a
// FIFO there is refused when it is opened.
bool isMissing(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// Record `recordNumber` of a file laid out by `layout`; bytes the file does
// not hold (all of them when it is missing) are those of a new record.
Bytes readRecordOrNew(const std::filesystem::path& path, const Layout& layout, long recordNumber) {
    if (isMissing(path)) return layout.newRecord();
    return readRecordOrNew(RecordFile(path, layout.recordLength, OpenMode::readOnly), layout, recordNumber);
}

void writeRecord(const std::filesystem::path& path, int recordLength, long recordNumber,
                 std::span<const std::uint8_t> record) {
    RecordFile file(path, recordLength);
    file.write(recordNumber, record);
    file.close();
}

// A store key's number. Blanks inside it are passed over, as the suite's
// number reading always did, so "0 1" (a blank for the number's leading
// zero) names store 1 like "001".
double keyValue(std::string_view key) {
    std::string digits;
    for (char c : key) {
        if (c != ' ') digits += c;
    }
    return numericValue(digits);
}

double storeKeyValue(std::span<const std::uint8_t> record) {
    return keyValue(ConstRecordView(record).text(storeControlRecord::storeKey));
}

// How many two-character pairs of storeAccessList are walked: half the
// length, to the nearest whole number, an exact half to the even neighbour.
std::size_t accessPairCount(std::size_t length) {
    const std::size_t half = length / 2;
    if (length % 2 == 0) return half;
    return half % 2 == 0 ? half : half + 1;
}

}  // namespace

// ---- ZPD010

Bytes readSystemRecord(const std::filesystem::path& zpd010) {
    return readRecordOrNew(zpd010, systemRecord::layout, 1);
}

void writeSystemRecord(const std::filesystem::path& zpd010, std::span<const std::uint8_t> record) {
    writeRecord(zpd010, systemRecord::recordLength, 1, record);
}

double currentPeriodNumber(const std::filesystem::path& zpd010) {
    const Bytes record = readSystemRecord(zpd010);
    return numericValue(ConstRecordView(record).text(systemRecord::currentPeriod));
}

double currentPeriodNumber(const ProgramContext& ctx) { return currentPeriodNumber(ctx.fileOf(systemRecord::file)); }

bool storeAccessAllows(std::string_view storeAccessList, double storeNumber) {
    const std::size_t pairs = accessPairCount(storeAccessList.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        if (numericValue(storeAccessList.substr(2 * i, 2)) == storeNumber) return true;
    }
    return false;
}

std::vector<StoreListing> readStoreDirectory(const std::filesystem::path& zpd010, std::string_view storeAccessList) {
    std::vector<StoreListing> stores = readStoreDirectory(zpd010);
    std::erase_if(stores, [&](const StoreListing& store) {
        return !storeAccessAllows(storeAccessList, numericValue(store.number));
    });
    return stores;
}

std::string storeKeyOf(std::string_view directoryNumber) { return "0" + zeroPad(numericValue(directoryNumber), 2); }

std::vector<StoreListing> readStoreDirectory(const std::filesystem::path& zpd010) {
    std::vector<StoreListing> stores;
    if (isMissing(zpd010)) return stores;
    const RecordFile file(zpd010, storeDirectoryEntry::recordLength, OpenMode::readOnly);
    const auto slotCount = static_cast<long>(std::min<std::uint64_t>(
        file.lengthBytes() / storeDirectoryEntry::recordLength, storeDirectoryEntry::lastSlot));
    for (long slot = storeDirectoryEntry::firstSlot; slot <= slotCount; ++slot) {
        const Bytes bytes = file.read(slot);
        const ConstRecordView entry(bytes);
        const std::string number = entry.text(storeDirectoryEntry::storeNumber);
        const double value = numericValue(number);
        if (value < 1 || value > 98) continue;
        stores.push_back({number, entry.text(storeDirectoryEntry::storeName)});
    }
    return stores;
}

std::vector<StoreListing> readStoreDirectory(const ProgramContext& ctx) {
    return readStoreDirectory(ctx.fileOf(storeDirectoryEntry::file), ctx.block.text(slot::storeAccessList));
}

// ---- ZPD050

Bytes newStoreControlRecord(std::string_view storeKey, std::string_view storeName) {
    namespace f = storeControlRecord;
    Bytes record = f::layout.newRecord();
    RecordView view(record);
    view.setText(f::storeKey, storeKey);
    view.setText(f::storeFlag, " ");
    view.setText(f::payrollInterface, "000");
    view.setText(f::generalLedgerInterface, "000");
    view.setText(f::accountsPayableInterface, "000");
    view.setNumber(f::payablesAccount, 0);
    view.setNumber(f::distributionAccount, 0);
    view.setText(f::lastDecodeDate, "010180");
    view.setText(f::other31, "");
    view.setText(f::storeName, storeName);
    view.setText(f::streetAddress, "");
    view.setText(f::cityStateZip, "");
    view.setText(f::other129, "");
    view.setText(f::ringOutHour, "00");
    for (int i = 1; i <= f::yieldItemCount; ++i) view.setNumber(f::yieldItem.nth(i, f::yieldItemStride), 0);
    for (int j = 1; j <= f::otherFieldCount; ++j) view.setText(f::otherField.nth(j, f::otherFieldStride), "");
    return record;
}

StoreControlFile::StoreControlFile(std::filesystem::path path)
    : path_(std::move(path)),
      file_(path_, storeControlRecord::recordLength),
      replacer_([](const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
          writeFileAtomically(target, bytes);
      }) {}

StoreControlFile StoreControlFile::open(const ProgramContext& ctx) {
    return StoreControlFile(ctx.fileOf(storeControlRecord::file));
}

FoundRecord StoreControlFile::findOrCreate(std::string_view storeKey, std::string_view storeName) {
    const double wanted = keyValue(storeKey);
    const double count = file_.recordCount();
    // A partial last record is searched like a whole one (it reads padded
    // with zero bytes)...
    const auto searched = static_cast<long>(std::ceil(count));
    FoundRecord found;
    for (long r = 1; r <= searched; ++r) {
        Bytes record = file_.read(r);
        const double key = storeKeyValue(record);
        if (key > 0 && key == wanted) {
            found = {r, std::move(record), false};
            break;
        }
    }
    if (found.recordNumber == 0) {
        // ...and a new store is written over it, after the last whole record.
        const auto r = static_cast<long>(std::floor(count)) + 1;
        file_.write(r, newStoreControlRecord(storeKey, storeName));
        found = {r, file_.read(r), true};
    }
    RecordView(found.record).setText(storeControlRecord::storeName, storeName);
    return found;
}

void StoreControlFile::saveAndCompact(long recordNumber, std::span<const std::uint8_t> record, bool keepOrder) {
    // The rewrite holds the whole file's lock from the record's write to
    // the new file's rename, so that no other program's save falls between.
    std::optional<RecordFile::Lock> lock = file_.lock(0, kCompactionPatience);
    if (!lock) throw RuntimeError(errnum::permissionDenied, path_.string() + " is being saved by another program");
    file_.write(recordNumber, record);
    file_.sync();
    if (keepOrder) return;
    const double count = file_.recordCount();
    if (count < 1) return;

    const auto last = static_cast<long>(std::ceil(count));
    std::vector<Bytes> kept;
    kept.reserve(static_cast<std::size_t>(last));
    for (long r = 1; r <= last; ++r) {
        Bytes stored = file_.read(r);
        if (storeKeyValue(stored) > 0) kept.push_back(std::move(stored));
    }
    // Ascending by the first 255 bytes, as the suite has always compared
    // them, records equal there in file order: the order an exchange sort of
    // neighbours gives. Byte 256 takes no part in the order but is kept.
    std::stable_sort(kept.begin(), kept.end(), [](const Bytes& a, const Bytes& b) {
        return std::lexicographical_compare(a.begin(), a.begin() + kComparedBytes, b.begin(),
                                            b.begin() + kComparedBytes);
    });
    Bytes compacted;
    compacted.reserve(kept.size() * storeControlRecord::recordLength);
    for (const Bytes& entry : kept) compacted.insert(compacted.end(), entry.begin(), entry.end());

    // The old file stays open and whole until the new one is in its place.
    try {
        replacer_(path_, compacted);
    } catch (const RuntimeError&) {
        throw;
    } catch (const std::system_error& e) {
        throw RuntimeError(errorNumberOf(e.code().value()), "rewriting " + path_.string() + ": " + e.what());
    } catch (const std::exception& e) {
        throw RuntimeError(errnum::deviceIO, "rewriting " + path_.string() + ": " + e.what());
    }
    lock.reset();
    file_ = RecordFile(path_, storeControlRecord::recordLength);
}

void StoreControlFile::saveAndCompact(const ProgramContext& ctx, long recordNumber,
                                      std::span<const std::uint8_t> record) {
    saveAndCompact(recordNumber, record, ctx.block.text(slot::storeSortMode) == "D");
}

// ---- ZPDMISC.

Bytes loadDaypartTable(const std::filesystem::path& miscFile) {
    return readRecordOrNew(miscFile, daypartTable::layout, daypartTable::recordNumber);
}

Bytes loadTimeClockSettings(const std::filesystem::path& miscFile) {
    return readRecordOrNew(miscFile, timeClockSettings::layout, timeClockSettings::recordNumber);
}

Bytes saveMiscChanges(ProgramContext& ctx, const std::filesystem::path& miscFile, long recordNumber,
                      const Layout& layout, const Bytes& asRead, const Bytes& edited) {
    RecordFile file(miscFile, timeClockSettings::recordLength);
    if (recordNumber > daypartTable::recordNumber &&
        file.lengthBytes() < static_cast<std::uint64_t>(daypartTable::recordLength)) {
        const RecordFile::Lock lock = lockForSaving(ctx, file, daypartTable::recordNumber);
        // Read on this descriptor: closing another one of the file would let the lock go.
        if (file.lengthBytes() < static_cast<std::uint64_t>(daypartTable::recordLength))
            file.write(daypartTable::recordNumber, readRecordOrNew(file, daypartTable::layout, daypartTable::recordNumber));
    }
    return saveChanges(ctx, file, recordNumber, layout, asRead, edited);
}

// ---- ZPD000

Bytes readDriveSpecRecord(const std::filesystem::path& zpd000) {
    return readRecordOrNew(zpd000, driveSpecRecord::layout, 1);
}


// ---- ZPD006

std::optional<Bytes> readPeriodCalendar(const std::filesystem::path& zpd006) {
    if (isMissing(zpd006)) return std::nullopt;
    const RecordFile file(zpd006, periodCalendar::recordLength, OpenMode::readOnly);
    if (file.lengthBytes() < static_cast<std::uint64_t>(periodCalendar::recordLength)) return std::nullopt;
    return file.read(1);
}

}  // namespace zp::storeFiles
