#include "library/record_save.h"

#include <string.h>

#include <algorithm>
#include <string>

#include "library/journal.h"
#include "library/window.h"

namespace zp {

Bytes readRecordOrNew(const RecordFile& file, const Layout& layout, long recordNumber) {
    Bytes record = layout.newRecord();
    const std::uint64_t start = static_cast<std::uint64_t>(recordNumber - 1) * static_cast<std::uint64_t>(layout.recordLength);
    const std::uint64_t length = file.lengthBytes();
    if (length <= start) return record;
    Bytes stored = file.read(recordNumber);
    const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(length - start, layout.recordLength));
    std::copy_n(stored.begin(), held, record.begin());
    // The record may hold a password: the copy goes without leaving it behind.
    ::explicit_bzero(stored.data(), stored.size());
    return record;
}

std::vector<Field> changedFields(const Layout& layout, const Bytes& asRead, const Bytes& edited) {
    std::vector<Field> changed;
    const ConstRecordView before(asRead), after(edited);
    for (const Field& field : layout.fields) {
        const auto was = before.raw(field);
        const auto now = after.raw(field);
        if (field.encoding == Encoding::raw) {
            // Bytes as they stand, each its own value: only the bytes changed.
            for (int i = 0; i < field.width; ++i)
                if (was[i] != now[i]) changed.push_back(Field{field.name, field.first + i, 1, Encoding::raw});
        } else if (!std::equal(was.begin(), was.end(), now.begin(), now.end())) {
            changed.push_back(field);
        }
    }
    return changed;
}

Bytes withChanges(const Layout& layout, const Bytes& asRead, const Bytes& edited, Bytes current) {
    for (const Field& field : changedFields(layout, asRead, edited)) {
        const auto from = ConstRecordView(edited).raw(field);
        std::copy(from.begin(), from.end(), RecordView(current).raw(field).begin());
    }
    return current;
}

namespace {

// The box that tells the operator the file is busy; Enter tries again.
void waitForOperator(ProgramContext& ctx, const RecordFile& file) {
    windowOpen(ctx, 11, 12, 14, 68);
    windowClear(ctx);
    ctx.normalColors();
    const std::string name = file.path().filename().string();
    ctx.screen.printAt(12, 14, name.substr(0, 30) + " is being saved by another program.");
    ctx.screen.printAt(13, 14, "Press [Enter] to try again.");
    ctx.speaker.beep();
    while (ctx.keyboard.waitKey() != keys::Enter) {
    }
    windowClose(ctx);
}

}  // namespace

RecordFile::Lock lockForSaving(ProgramContext& ctx, RecordFile& file, long recordNumber,
                               std::chrono::milliseconds patience) {
    for (;;) {
        std::optional<RecordFile::Lock> lock = file.lock(recordNumber, patience);
        if (!lock) {
            waitForOperator(ctx, file);
            continue;
        }
        if (file.stillAtItsPath()) return std::move(*lock);
        // Replaced whole while this program waited: the lock is on the old
        // file, which nobody reads any more.
        lock.reset();
        file = RecordFile(file.path(), file.recordLength());
    }
}

Bytes saveChanges(ProgramContext& ctx, RecordFile& file, long recordNumber, const Layout& layout,
                  const Bytes& asRead, const Bytes& edited, std::chrono::milliseconds patience) {
    const RecordFile::Lock lock = lockForSaving(ctx, file, recordNumber, patience);
    const Bytes stored = readRecordOrNew(file, layout, recordNumber);
    Bytes record = withChanges(layout, asRead, edited, stored);
    journal::Entry entry(ctx);
    entry.add(journal::recordChanges(file.path().filename().string(), "record", recordNumber, layout, stored, record));
    entry.expectBytes(file.path(), static_cast<std::uint64_t>(recordNumber - 1) * static_cast<std::uint64_t>(layout.recordLength),
                      record);
    entry.write();
    file.write(recordNumber, record);
    file.sync();
    entry.landed();
    return record;
}

}  // namespace zp
