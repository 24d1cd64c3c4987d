/*
 * Compares a data file on the disk with its new bytes, piece by piece, and collects the field
 * changes for the journal. `fileChangesOf` picks the record length and layouts from the file's
 * name, cuts both versions into the same pieces and passes only differing ones to
 * `journal::recordChanges`. It has to run before the new bytes are written, since the old ones are
 * read from the disk while it compares. `journalDirectoryFor` separately tells which directory's
 * journal the changes belong to.
 */
#include "tools/journal_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/files/checked_open.h"
#include "platform/files/whole_file.h"
#include "polling/layouts.h"
#include "store_files/layouts.h"
#include "tools/installation.h"
#include "tools/known_files.h"

namespace zp::tools {

namespace fs = std::filesystem;

namespace {

// Where one record of the file lies, how it is named and laid out.
struct Piece {
    std::string numberKey;
    // Counted from 1; 0 goes with the empty key, for bytes that are no numbered record.
    long number;
    std::size_t offset;
    std::size_t length;
    const Layout* layout;
};

// The bytes of a piece of one version of the file: what it holds, then
// those of a new record of its layout where it ends.
Bytes pieceOf(std::span<const std::uint8_t> bytes, const Piece& piece) {
    // Bytes the file lacks are taken from a new record, so a short or missing record shows only
    // fields that differ from an empty one. With 300 bytes and records of 256, the second piece
    // takes 44 bytes from the file and keeps the new record's other 212.
    Bytes record = piece.layout->newRecord();
    record.resize(piece.length, 0);
    if (piece.offset < bytes.size())
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(piece.offset),
                    std::min(piece.length, bytes.size() - piece.offset), record.begin());
    return record;
}

// The piece as the file on the disk holds it (fd -1: no file).
Bytes pieceOnDisk(int fd, std::uint64_t length, const Piece& piece) {
    Bytes record = piece.layout->newRecord();
    record.resize(piece.length, 0);
    if (fd < 0 || piece.offset >= length) return record;
    const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(piece.length, length - piece.offset));
    // `pread` may give fewer bytes than asked for, so the loop goes on behind those already read;
    // bytes it does not reach keep the new record's values.
    std::size_t done = 0;
    while (done < held) {
        const ssize_t got = ::pread(fd, record.data() + done, held - done, static_cast<off_t>(piece.offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return record;
}

}  // namespace

std::vector<journal::Change> fileChangesOf(const fs::path& path, const std::string& name, int pollingFileType,
                                           std::span<const std::uint8_t> after) {
    static const Layout bytesOnly{"bytes", 256, {Field{"bytes", 1, 256, Encoding::raw}}};
    static const Layout behind{"bytes257_264", 8, {Field{"bytes257_264", 1, 8, Encoding::raw}}};
    std::vector<Piece> pieces;
    const std::string file = path.filename().string();
    const bool storeControl = isStoreControlFile(name);
    // A polling parameter file's name does not settle its layout, so the file type decides there;
    // other names are looked up directly, and a name without an entry is compared in blocks of 256
    // bytes.
    const std::optional<KnownFile> known =
        storeControl ? std::nullopt : isNamed(name, polling::parameterFile) ? pollingFile(pollingFileType) : knownFile(name);
    const std::size_t recordLength = storeControl ? storeDirectoryEntry::recordLength
                                     : known      ? static_cast<std::size_t>(known->recordLength)
                                                  : 256;
    std::optional<FileDescriptor> disk;
    std::uint64_t length = 0;
    if (!isMissing(path)) {
        disk.emplace(openDataFile(path, O_RDONLY, 0, "cannot read"));
        struct stat info {};
        if (::fstat(disk->get(), &info) == 0) length = static_cast<std::uint64_t>(info.st_size);
    }
    const int fd = disk ? disk->get() : -1;
    // The longer version sets the end, so records cut off and records added are both compared.
    // Going from 512 to 256 bytes with records of 256, the second record is still visited and
    // compared with a new one.
    const std::uint64_t longest = std::max<std::uint64_t>(length, after.size());
    std::vector<journal::Change> changes;
    const auto compare = [&](const Piece& piece) {
        const Bytes was = pieceOnDisk(fd, length, piece);
        const Bytes now = pieceOf(after, piece);
        if (was == now) return;
        std::vector<journal::Change> found = journal::recordChanges(file, piece.numberKey, piece.number, *piece.layout, was, now);
        changes.insert(changes.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    };
    if (storeControl) {
        // ZPD010: the SystemRecord, the eight bytes behind it, the directory's slots.
        if (longest == 0) return changes;
        compare(Piece{"record", 1, 0, systemRecord::recordLength, &systemRecord::layout});
        compare(Piece{"", 0, systemRecord::recordLength, 8, &behind});
        // Slots are numbered as if they filled the file from its first byte, so slot n begins at
        // (n - 1) * `recordLength`; the numbering starts at `firstSlot` because the pieces above
        // cover what lies before it.
        const std::size_t first = storeDirectoryEntry::firstSlot;
        for (std::size_t slot = first; (slot - 1) * recordLength < longest; ++slot)
            compare(Piece{"slot", static_cast<long>(slot), (slot - 1) * recordLength, recordLength,
                          &storeDirectoryEntry::layout});
        return changes;
    }
    for (std::size_t r = 0; r * recordLength < longest; ++r) {
        // One file may hold records of different layouts, so the rule is asked for by record
        // number; a record without a rule is compared as raw bytes.
        std::optional<DumpRule> rule = known ? known->rule(static_cast<long>(r + 1)) : std::nullopt;
        compare(Piece{"record", static_cast<long>(r + 1), r * recordLength, recordLength, rule ? rule->layout : &bytesOnly});
    }
    return changes;
}

fs::path journalDirectoryFor(const fs::path& path) {
    const fs::path directory = directoryOf(path);
    // The file's own directory is tried first, then its parent. The parent counts only if its data
    // prefix leads back to the file's directory: for `zp/data/X`, a ZPD000 in `zp` naming `data\`
    // gives `zp/data`, while one naming another directory is passed over.
    for (const fs::path& installation : {directory, directory.parent_path()}) {
        if (installation.empty() || !fileExists(installation / "ZPD000")) continue;
        // An unreadable ZPD000 or a data directory that cannot be compared only rules out this
        // candidate; the search goes on and at worst ends with the file's own directory.
        try {
            const fs::path data = dataDirectoryOf(installation);
            if (installation == directory || fs::equivalent(data, directory)) return data;
        } catch (const std::exception&) {
        }
    }
    return directory;
}

}  // namespace zp::tools
