#include "store_files/store_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "library/journal.h"
#include "library/record_save.h"
#include "library/text.h"
#include "platform/core/errors.h"
#include "platform/files/checked_open.h"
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

namespace {

constexpr std::size_t kRecordBytes = storeControlRecord::recordLength;

// The first bytes of a record as one number, most significant byte first,
// so that numbers compare as the bytes do.
std::uint64_t leadingBytes(const std::uint8_t* record, std::size_t from) {
    std::uint64_t value = 0;
    for (std::size_t i = from; i < from + 8; ++i) value = value << 8 | record[i];
    return value;
}

// A kept record in the order of the compaction: its first sixteen bytes,
// which nearly always decide, and its place in the file.
struct SortEntry {
    std::uint64_t first;
    std::uint64_t second;
    std::uint32_t index;
};

// Record `index` (from 0) of a file's bytes.
std::uint8_t* recordAt(Bytes& contents, std::size_t index) { return contents.data() + index * kRecordBytes; }

}  // namespace

Bytes compacted(Bytes contents) {
    bool changed = false;
    return compacted(std::move(contents), changed);
}

Bytes compacted(Bytes contents, bool& changed) {
    const std::size_t given = contents.size();
    const std::size_t count = (contents.size() + kRecordBytes - 1) / kRecordBytes;
    contents.resize(count * kRecordBytes, 0);
    // The kept records move up over the dropped ones, in file order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!(storeKeyValue(std::span<const std::uint8_t>(recordAt(contents, i), kRecordBytes)) > 0)) continue;
        if (kept != i) std::memmove(recordAt(contents, kept), recordAt(contents, i), kRecordBytes);
        ++kept;
    }
    contents.resize(kept * kRecordBytes);
    if (kept > std::numeric_limits<std::uint32_t>::max())
        throw RuntimeError(errnum::overflow, "too many store control records to sort");

    // Ascending by the first 255 bytes, as the suite has always compared
    // them, records equal there in file order: the order an exchange sort of
    // neighbours gives. Byte 256 takes no part in the order but is kept.
    std::vector<SortEntry> order(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const std::uint8_t* record = recordAt(contents, i);
        order[i] = {leadingBytes(record, 0), leadingBytes(record, 8), static_cast<std::uint32_t>(i)};
    }
    const std::uint8_t* base = contents.data();
    std::sort(order.begin(), order.end(), [base](const SortEntry& a, const SortEntry& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second != b.second) return a.second < b.second;
        const int rest = std::memcmp(base + a.index * kRecordBytes + 16, base + b.index * kRecordBytes + 16,
                                     kComparedBytes - 16);
        if (rest != 0) return rest < 0;
        return a.index < b.index;
    });

    // Each record to its place in the same bytes, one cycle of the
    // permutation after another: place k takes the record from[k].
    std::vector<std::uint32_t> from(kept);
    for (std::size_t k = 0; k < kept; ++k) from[k] = order[k].index;
    std::vector<SortEntry>().swap(order);
    changed = given != kept * kRecordBytes;
    for (std::size_t k = 0; k < kept && !changed; ++k) changed = from[k] != k;
    std::array<std::uint8_t, kRecordBytes> held{};
    for (std::size_t k = 0; k < kept; ++k) {
        if (from[k] == k) continue;
        std::memcpy(held.data(), recordAt(contents, k), kRecordBytes);
        std::size_t at = k;
        for (;;) {
            const std::size_t source = from[at];
            from[at] = static_cast<std::uint32_t>(at);
            if (source == k) {
                std::memcpy(recordAt(contents, at), held.data(), kRecordBytes);
                break;
            }
            std::memcpy(recordAt(contents, at), recordAt(contents, source), kRecordBytes);
            at = source;
        }
    }
    return contents;
}

StoreControlFile::StoreControlFile(std::filesystem::path path)
    : path_(std::move(path)),
      file_(path_, storeControlRecord::recordLength),
      replacer_([](std::span<const FileImage> files) { writeFilesAtomically(files); }) {}

StoreControlFile StoreControlFile::open(const ProgramContext& ctx) {
    return StoreControlFile(ctx.fileOf(storeControlRecord::file));
}

namespace {

// The number (from 1) of the first record of the file's bytes whose store
// key names the store, or 0. A cut last record is searched like a whole one
// (padded with zero bytes).
long recordOfStore(const Bytes& contents, double wanted) {
    const std::size_t count = (contents.size() + kRecordBytes - 1) / kRecordBytes;
    const auto keyWidth = static_cast<std::size_t>(storeControlRecord::storeKey.width);
    std::array<std::uint8_t, kRecordBytes> record{};
    for (std::size_t i = 0; i < count; ++i) {
        // Only the key is read; a cut record's missing bytes are zeros.
        const std::size_t at = i * kRecordBytes;
        std::fill_n(record.begin(), keyWidth, 0);
        std::copy_n(contents.begin() + static_cast<long>(at), std::min(keyWidth, contents.size() - at), record.begin());
        const double key = storeKeyValue(record);
        if (key > 0 && key == wanted) return static_cast<long>(i) + 1;
    }
    return 0;
}

// Record `recordNumber` of a file's bytes, zero-padded where the file ends.
Bytes recordOf(const Bytes& contents, long recordNumber, std::size_t length) {
    Bytes record(length, 0);
    const std::size_t at = static_cast<std::size_t>(recordNumber - 1) * length;
    if (at < contents.size())
        std::copy_n(contents.begin() + static_cast<long>(at), std::min(length, contents.size() - at), record.begin());
    return record;
}

void putRecord(Bytes& contents, long recordNumber, const Bytes& record) {
    const std::size_t at = static_cast<std::size_t>(recordNumber - 1) * record.size();
    if (contents.size() < at + record.size()) contents.resize(at + record.size(), 0);
    std::copy(record.begin(), record.end(), contents.begin() + static_cast<long>(at));
}

// The whole file's lock, taken again on the new file when another program
// replaced the file while this one waited; a busy file after `patience`
// is an error (75).
RecordFile::Lock lockWhole(RecordFile& file, std::chrono::milliseconds patience) {
    for (;;) {
        std::optional<RecordFile::Lock> lock = file.lock(0, patience);
        if (!lock)
            throw RuntimeError(errnum::pathFileAccess, file.path().string() + " is being saved by another program");
        if (file.stillAtItsPath()) return std::move(*lock);
        lock.reset();
        file = RecordFile(file.path(), file.recordLength());
    }
}

}  // namespace

FoundRecord StoreControlFile::findOrCreate(std::string_view storeKey, std::string_view storeName) {
    const double wanted = keyValue(storeKey);
    // Under the lock, so that a new record never goes into a file another
    // program's compaction is replacing.
    const RecordFile::Lock lock = lockWhole(file_, kCompactionPatience);
    const Bytes contents = file_.readAll(storeControlRecord::file.largest);
    FoundRecord found;
    if (const long r = recordOfStore(contents, wanted); r > 0) {
        found = {r, recordOf(contents, r, kRecordBytes), {}, false};
    } else {
        // A new store goes after the last whole record, over a cut one.
        const auto next = static_cast<long>(contents.size() / kRecordBytes) + 1;
        const Bytes fresh = newStoreControlRecord(storeKey, storeName);
        // Only the store control program opens stores, from its store list.
        journal::Entry entry(directoryOf(path_), std::string(owner::storeControl));
        entry.add(journal::recordChanges(path_.filename().string(), "record", next, storeControlRecord::layout,
                                         storeControlRecord::layout.newRecord(), fresh));
        entry.expectBytes(path_, static_cast<std::uint64_t>(next - 1) * kRecordBytes, fresh);
        entry.write();
        file_.write(next, fresh);
        entry.landed();
        found = {next, file_.read(next), {}, true};
    }
    found.asRead = found.record;
    RecordView(found.record).setText(storeControlRecord::storeName, storeName);
    return found;
}

SavedStore StoreControlFile::saveAndCompact(ProgramContext& ctx, const RecordChanges& record,
                                            const std::optional<DaypartChanges>& dayparts, bool keepOrder) {
    namespace scr = storeControlRecord;
    // ZPD050's lock first, then the miscellaneous file's, as every save of
    // both takes them; both are held until the new files are in place.
    std::optional<RecordFile::Lock> lock(lockForSaving(ctx, file_, 0));
    std::optional<RecordFile> misc;
    std::optional<RecordFile::Lock> miscLock;
    if (dayparts) {
        misc.emplace(dayparts->miscFile, daypartTable::recordLength);
        miscLock.emplace(lockForSaving(ctx, *misc, 0));
    }

    // The store's record as the file now holds it, with the operator's changes.
    Bytes contents = file_.readAll(storeControlRecord::file.largest);
    const double wanted = storeKeyValue(record.edited);
    long recordNumber = recordOfStore(contents, wanted);
    Bytes saved = record.asRead;
    if (recordNumber > 0) {
        saved = recordOf(contents, recordNumber, kRecordBytes);
    } else {
        // Gone since it was read (a load, or a compaction that could not
        // see it): it comes back after the last whole record.
        recordNumber = static_cast<long>(contents.size() / kRecordBytes) + 1;
    }
    // What the file held of the record, for the journal: nothing, when it came back.
    const Bytes stored = recordOfStore(contents, wanted) > 0 ? saved : scr::layout.newRecord();
    saved = withChanges(scr::layout, record.asRead, record.edited, std::move(saved));
    putRecord(contents, recordNumber, saved);
    bool reordered = false;
    if (!keepOrder) {
        contents = compacted(std::move(contents), reordered);
        recordNumber = recordOfStore(contents, wanted);
    }
    journal::Entry entry(ctx);
    entry.add(journal::recordChanges(path_.filename().string(), "record", recordNumber, scr::layout, stored, saved));
    if (reordered) entry.add(journal::actionOn(path_.filename().string(), "compacted"));

    SavedStore result{recordNumber, saved, {}};
    Bytes miscContents;
    if (dayparts) {
        miscContents = misc->readAll();
        const Bytes storedDayparts = readRecordOrNew(*misc, daypartTable::layout, daypartTable::recordNumber);
        result.dayparts =
            withChanges(daypartTable::layout, dayparts->changes.asRead, dayparts->changes.edited, storedDayparts);
        putRecord(miscContents, daypartTable::recordNumber, result.dayparts);
        entry.add(journal::recordChanges(dayparts->miscFile.filename().string(), "record", daypartTable::recordNumber,
                                         daypartTable::layout, storedDayparts, result.dayparts));
    }

    std::vector<FileImage> images;
    if (dayparts) images.push_back({dayparts->miscFile, miscContents});
    images.push_back({path_, contents});
    for (const FileImage& image : images) entry.expectFile(image.path, image.bytes);
    entry.write();
    // The old files stay open and whole until the new ones are in place.
    try {
        replacer_(images);
    } catch (const RuntimeError&) {
        throw;
    } catch (const std::system_error& e) {
        throw RuntimeError(errorNumberOf(e.code().value()), "rewriting " + path_.string() + ": " + e.what());
    } catch (const std::exception& e) {
        throw RuntimeError(errnum::deviceIO, "rewriting " + path_.string() + ": " + e.what());
    }
    entry.landed();
    miscLock.reset();
    misc.reset();
    lock.reset();
    file_ = RecordFile(path_, scr::recordLength);
    return result;
}

SavedStore StoreControlFile::saveAndCompact(ProgramContext& ctx, const RecordChanges& record,
                                            const std::optional<DaypartChanges>& dayparts) {
    return saveAndCompact(ctx, record, dayparts, ctx.block.text(slot::storeSortMode) == "D");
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
