// zpctl store: the store directory of an installation, kept from the shell.
// The directory in ZPD010 names the stores the suite knows; it is written by
// a program outside this system, so that an installation made with `zpctl
// init` has no store until one is added here.
//
// A store added gets a slot of the directory (the first that holds no store,
// else a new one after the last) and, when ZPD050 holds none for it, the
// control record a new store gets from the store control screen. A change
// locks the whole of each file it writes, reads it again under the lock and
// replaces the files together, as the programs' own rewrites do. A store
// removed leaves the directory only: its files and its control record stay,
// so that adding it again brings it back as it was.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "library/encoding.h"
#include "library/journal.h"
#include "library/text.h"
#include "platform/core/cp437.h"
#include "platform/files/dos_path.h"
#include "platform/files/record_file.h"
#include "platform/files/rewrite.h"
#include "platform/files/whole_file.h"
#include "store_files/layouts.h"
#include "store_files/store_files.h"
#include "tools/commands.h"
#include "tools/installation.h"
#include "tools/journal_changes.h"

namespace zp::tools {

namespace fs = std::filesystem;
namespace dir = storeDirectoryEntry;
namespace scr = storeControlRecord;

namespace {

// The wait for one lock, on each try; lockWhole refuses the command when it runs out.
constexpr auto kLockPatience = std::chrono::seconds(2);
// Where the first slot begins. The bytes before it hold no store, and a shorter file must be
// filled up to here before a slot can be added.
constexpr std::size_t kDirectoryStart = (dir::firstSlot - 1) * dir::recordLength;

constexpr const char* kUsage =
    "usage: zpctl store list [-C DIR]\n"
    "       zpctl store add [-C DIR] NUMBER NAME\n"
    "       zpctl store rename [-C DIR] NUMBER NAME\n"
    "       zpctl store remove [-C DIR] NUMBER\n";

void help(std::ostream& out) {
    out << kUsage
        << "\n"
           "Keeps the store directory of the installation in DIR (default: the current\n"
           "directory): the stores the suite offers, by number (1-98) and name, in\n"
           "ZPD010 of its data directory.\n"
           "\n"
           "  list     every store of the directory, by number and name\n"
           "  add      a new store: a slot of the directory and, when ZPD050 has none\n"
           "           for it, the control record a new store gets from the store\n"
           "           control screen (a record ZPD050 holds already is kept, with the\n"
           "           new name)\n"
           "  rename   a store's name, in the directory and in its control record\n"
           "  remove   a store out of the directory; its own files (ZPDMISC.NNN,\n"
           "           ZPD055.NNN, the queues, ...) and its control record are kept\n"
           "\n"
           "NUMBER is 7, 07 or 007; NAME holds at most 20 characters of the suite's\n"
           "code page. A number outside 1-98, a store the directory holds already (for\n"
           "add) or does not hold (for the others), or a name too long is refused, and\n"
           "nothing is written. The files are changed under their locks and replaced\n"
           "whole together, as the programs do.\n"
           "\n"
           "An installation from `zpctl init DIR` has no store; its first:\n"
           "  zpctl store add -C DIR 1 \"FIRST STORE\"\n";
}

// Thrown for what the user can put right, and caught in storeCommand, which adds "nothing
// written". It may therefore be thrown only before change begins to write.
struct Refusal {
    std::string what;
};

// The code page 437 bytes of a name typed in UTF-8.
std::string typedName(const std::string& typed) {
    std::string name;
    for (std::size_t i = 0; i < typed.size();) {
        const auto lead = static_cast<unsigned char>(typed[i]);
        // The lead byte tells how many bytes follow; -1 marks a byte that can only continue a
        // character.
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        // The mask leaves the lead byte's own bits. For é (C3 A9), C3 & 1F is 3, and 3 << 6 | 29
        // gives E9. The clamp avoids a shift by -1; the value is not used in that case.
        char32_t code = extra == 0 ? lead : lead & (0x3F >> std::max(extra, 0));
        // Checks that the bytes which should follow are there, before the loop reads them.
        bool whole = extra >= 0 && i + static_cast<std::size_t>(extra) < typed.size();
        for (int k = 1; whole && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(typed[i + static_cast<std::size_t>(k)]);
            whole = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        if (!whole) throw Refusal{"the name is not UTF-8 text"};
        const std::optional<std::uint8_t> byte = cp437::fromUnicode(code);
        // Quotes all bytes of the character, so that the message itself stays readable UTF-8.
        if (!byte) throw Refusal{"the name holds a character the suite cannot show: " + typed.substr(i, extra + 1)};
        name += static_cast<char>(*byte);
        i += static_cast<std::size_t>(extra) + 1;
    }
    // An empty name is caught here too, as nothing but blanks is found in it.
    if (name.find_first_not_of(' ') == std::string::npos) throw Refusal{"a store needs a name"};
    // Measured after the conversion, when each character is one byte: twenty é are 40 bytes as
    // typed but 20 here.
    if (name.size() > static_cast<std::size_t>(dir::storeName.width))
        throw Refusal{"the name has " + std::to_string(name.size()) + " characters; the store directory holds " +
                      std::to_string(dir::storeName.width)};
    return name;
}

// A name as the terminal shows it.
std::string shownName(std::string_view name) {
    // Fields are padded with blanks to their width, which are cut before the name is shown.
    std::string shown;
    for (char c : trimRight(name)) shown += cp437::utf8(static_cast<std::uint8_t>(c));
    return shown;
}

// The whole of a file under its lock, read through the locked descriptor;
// a file another program replaced while this one waited is opened again.
struct LockedFile {
    fs::path path;
    RecordFile file;
    // Declared after file and so destroyed before it: the lock never outlives the open file it was
    // taken on.
    std::optional<RecordFile::Lock> lock;
    // The contents as read under the lock. Changes are made here, and the file keeps its old bytes
    // until the images are written.
    Bytes bytes;
};

// Opens, locks, checks and only then reads. Bytes read before the lock was held could be older
// than another program's save, and writing them back would undo it.
LockedFile lockWhole(const fs::path& path, int recordLength) {
    for (int attempt = 0;; ++attempt) {
        LockedFile locked{path, RecordFile(path, recordLength, OpenMode::readWrite), std::nullopt, {}};
        std::optional<RecordFile::Lock> lock = locked.file.lock(0, kLockPatience);
        if (!lock) throw Refusal{path.string() + " is being saved by another program; try again"};
        // Programs replace a file by renaming a new one over it, so a lock waited for may end up
        // on the old file, where it keeps nobody out. Both file and lock are dropped and the path
        // is opened anew.
        if (!locked.file.stillAtItsPath() && attempt < 10) continue;
        locked.lock.emplace(std::move(*lock));
        locked.bytes = locked.file.readAll();
        return locked;
    }
}

// The slots of the directory that the suite reads, with their numbers.
struct Slot {
    long number;        // 9, 10, ...
    std::size_t offset;
};

std::vector<Slot> slotsOf(const Bytes& zpd010) {
    std::vector<Slot> slots;
    // Only whole records count, up to the last slot the suite reads. A file that ends before the
    // first slot gives an empty list.
    const auto count = std::min<std::size_t>(zpd010.size() / dir::recordLength, dir::lastSlot);
    // Slot numbers are record numbers from 1, so slot 9 begins after eight records.
    for (std::size_t k = dir::firstSlot; k <= count; ++k)
        slots.push_back({static_cast<long>(k), (k - 1) * dir::recordLength});
    return slots;
}

// The slot must lie wholly within the bytes, as those from slotsOf do.
double storeNumberIn(const Bytes& zpd010, const Slot& slot) {
    return numericValue(ConstRecordView(std::span(zpd010).subspan(slot.offset, dir::recordLength)).text(dir::storeNumber));
}

// The range the command accepts. A slot with any other number counts as free and may be used for a
// new store.
bool isStore(double number) { return number >= 1 && number <= 98; }

// Should two slots hold the same number, the first is taken.
std::optional<Slot> slotOfStore(const Bytes& zpd010, int number) {
    for (const Slot& slot : slotsOf(zpd010))
        if (storeNumberIn(zpd010, slot) == number) return slot;
    return std::nullopt;
}

// The record number of the store's control record: the first whose key
// has the store's number, as the store control program finds it.
std::optional<long> controlRecordOf(const Bytes& zpd050, int number) {
    // Rounded up, so that a partial last record is looked at as well: two and a half records count
    // as three.
    const std::size_t records = (zpd050.size() + scr::recordLength - 1) / scr::recordLength;
    for (std::size_t r = 0; r < records; ++r) {
        // Zeros stand in for the bytes a partial record lacks, so its key can be read without
        // running past the end.
        Bytes record(scr::recordLength, 0);
        std::copy_n(zpd050.begin() + static_cast<std::ptrdiff_t>(r * scr::recordLength),
                    std::min<std::size_t>(scr::recordLength, zpd050.size() - r * scr::recordLength), record.begin());
        std::string key = ConstRecordView(record).text(scr::storeKey);
        std::erase(key, ' ');
        // Record numbers count from 1; callers subtract one to get an offset.
        if (numericValue(key) == number) return static_cast<long>(r + 1);
    }
    return std::nullopt;
}

std::string twoDigits(int number) { return zeroPad(number, 2); }

struct Words {
    fs::path installation = ".";
    std::vector<std::string> words;
};

// Takes no lock, since it only reads. The remark about an empty directory goes to err, so out
// holds nothing but store lines, and the result is 0 either way.
int list(const fs::path& data, std::ostream& out, std::ostream& err) {
    const std::vector<storeFiles::StoreListing> stores = storeFiles::readStoreDirectory(data / std::string(dir::file.name));
    for (const storeFiles::StoreListing& store : stores)
        out << twoDigits(static_cast<int>(numericValue(store.number))) << "  " << shownName(store.name) << "\n";
    if (stores.empty())
        err << "zpctl store: the store directory holds no store (zpctl store add NUMBER NAME adds one)\n";
    return 0;
}

// Works the whole change out on locked copies in memory and writes at the end, so a refusal on the
// way leaves the stores as they were. add and rename must pass a name. The directory is locked
// before ZPD050, and another change that takes both should keep this order, or two could wait for
// each other. Both locks are held until the return.
int change(const std::string& action, const fs::path& data, int number, const std::optional<std::string>& name,
           std::ostream& out) {
    const std::string key = storeFiles::storeKeyOf(twoDigits(number));
    const fs::path zpd010Path = data / std::string(dir::file.name);
    const fs::path zpd050Path = data / std::string(scr::file.name);
    // Only an added store makes a file that is not there.
    if (action != "add" && isMissing(zpd010Path)) throw Refusal{"the store directory holds no store " + twoDigits(number)};
    LockedFile zpd010 = lockWhole(zpd010Path, dir::recordLength);
    Bytes& directory = zpd010.bytes;
    // Looked up only now that the lock is held, so the answer stays true until the files are
    // written.
    const std::optional<Slot> slot = slotOfStore(directory, number);
    if (action == "add" && slot)
        throw Refusal{"the store directory holds store " + twoDigits(number) + " already (" +
                      shownName(ConstRecordView(std::span(directory).subspan(slot->offset, dir::recordLength))
                                    .text(dir::storeName)) +
                      ")"};
    if (action != "add" && !slot) throw Refusal{"the store directory holds no store " + twoDigits(number)};

    std::vector<std::string> said;
    std::optional<LockedFile> zpd050;
    if (action == "remove") {
        // A view into the bytes of zpd010: setting a field here changes what is written below.
        RecordView entry{std::span(directory).subspan(slot->offset, dir::recordLength)};
        // Read before the fields are blanked, as the message still needs the name.
        const std::string old = entry.text(dir::storeName);
        // The slot is blanked and not cut out, so the slots behind it keep their numbers. A later
        // add can fill it again.
        entry.setText(dir::storeNumber, "");
        entry.setText(dir::storeName, "");
        said.push_back("store " + twoDigits(number) + " (" + shownName(old) + ") removed from the store directory (slot " +
                       std::to_string(slot->number) + ")");
        std::vector<std::string> own;
        for (const auto& file : fs::directory_iterator(data)) {
            const std::string fileName = file.path().filename().string();
            // Takes names that end in a dot and the store's key, such as ZPDMISC.007 for store 7,
            // in either case of letters. Hidden files are passed over.
            if (fileName.size() > 4 && fileName[0] != '.' && equalIgnoringCase(fileName.substr(fileName.size() - 4), "." + key))
                own.push_back(fileName);
        }
        // A directory is listed in no particular order; sorting gives the same message each time.
        std::sort(own.begin(), own.end());
        std::string files;
        for (const std::string& file : own) files += " " + file;
        said.push_back(own.empty() ? "it has no files of its own"
                                   : "its files are kept:" + files);
        if (!isMissing(zpd050Path)) {
            // Read without a lock, because it serves the message only: removing a store does not
            // write ZPD050.
            const Bytes records = RecordFile(zpd050Path, scr::recordLength, OpenMode::readOnly).readAll(scr::file.largest);
            if (const std::optional<long> record = controlRecordOf(records, number))
                said.push_back("its control record in ZPD050 (record " + std::to_string(*record) + ") is kept");
        }
        said.push_back("`zpctl store add " + std::to_string(number) + " NAME` brings it back");
    } else {
        Slot into{};
        if (slot) {
            // Only a rename comes here, since an add that finds its store has been refused above.
            into = *slot;
        } else {
            // The first slot that holds no store, else one after the last.
            const std::vector<Slot> slots = slotsOf(directory);
            // Slots emptied by a removal are used again before the directory grows.
            const auto free = std::find_if(slots.begin(), slots.end(),
                                           [&](const Slot& s) { return !isStore(storeNumberIn(directory, s)); });
            if (free != slots.end()) {
                into = *free;
            } else {
                // One after the last whole slot: if that is 12, the new one is 13 and begins after
                // twelve records. An empty list starts at the first slot.
                const long next = slots.empty() ? dir::firstSlot : slots.back().number + 1;
                if (next > dir::lastSlot) throw Refusal{"the store directory has no room for another store"};
                into = {next, static_cast<std::size_t>(next - 1) * dir::recordLength};
            }
            // A directory shorter than its first slot gets the suite settings
            // record as a new one starts, and blanks behind it.
            if (directory.size() < kDirectoryStart) {
                const Bytes fresh = systemRecord::layout.newRecord();
                Bytes head(kDirectoryStart, ' ');
                std::copy(fresh.begin(), fresh.end(), head.begin());
                // Copied last, so that whatever the short file does hold wins over the fresh
                // settings.
                std::copy(directory.begin(), directory.end(), head.begin());
                directory = std::move(head);
            }
            if (directory.size() < into.offset + dir::recordLength) {
                // A reused slot lies within the file and skips this. For a new one, the resize
                // first cuts off a partial record behind the last whole slot, so that the new
                // record starts exactly at its offset.
                const Bytes fresh = dir::layout.newRecord();
                directory.resize(into.offset);
                directory.insert(directory.end(), fresh.begin(), fresh.end());
            }
        }
        // Made only after the directory has its final size, because growing it may move the bytes
        // and leave an earlier view dangling.
        RecordView entry{std::span(directory).subspan(into.offset, dir::recordLength)};
        const std::string old = entry.text(dir::storeName);
        entry.setText(dir::storeNumber, twoDigits(number));
        entry.setText(dir::storeName, *name);
        // Read back from the entry, so that the control record gets the name just as the directory
        // holds it.
        const std::string listed = entry.text(dir::storeName);
        said.push_back(action == "add" ? "store " + twoDigits(number) + " (" + shownName(listed) +
                                             ") added to the store directory (slot " + std::to_string(into.number) + ")"
                                       : "store " + twoDigits(number) + " renamed from " + shownName(old) + " to " +
                                             shownName(listed) + " in the store directory");

        // An add needs ZPD050 in any case, to look for a record and perhaps append one. A rename
        // leaves it alone when it is not there.
        if (action == "add" || !isMissing(zpd050Path)) zpd050.emplace(lockWhole(zpd050Path, scr::recordLength));
        // Gives the search an empty file to look through when ZPD050 was not opened.
        static const Bytes kNoRecords;
        const Bytes& found = zpd050 ? zpd050->bytes : kNoRecords;
        const std::optional<long> record = controlRecordOf(found, number);
        if (record) {
            Bytes& records = zpd050->bytes;
            const auto at = static_cast<std::size_t>(*record - 1) * scr::recordLength;
            // The record found may be a partial last one. It is filled with zeros, as
            // controlRecordOf read it, so that the view below covers a whole record.
            if (records.size() < at + scr::recordLength) records.resize(at + scr::recordLength, 0);
            RecordView(std::span(records).subspan(at, scr::recordLength)).setText(scr::storeName, listed);
            said.push_back(action == "add" ? "ZPD050 holds a control record for store " + key + " already (record " +
                                                 std::to_string(*record) + "): kept, with the name of the directory"
                                           : "its control record in ZPD050 (record " + std::to_string(*record) +
                                                 ") renamed too");
        } else if (action == "add") {
            // zpd050 is always set here, because an add has locked it above.
            Bytes& records = zpd050->bytes;
            // After the last whole record, over a partial one, as the store
            // control screen adds a store.
            const std::size_t whole = records.size() / scr::recordLength;
            // With three and a half records the half is cut off, and the new one becomes record 4.
            records.resize(whole * scr::recordLength);
            const Bytes fresh = storeFiles::newStoreControlRecord(key, listed);
            records.insert(records.end(), fresh.begin(), fresh.end());
            said.push_back("a control record for store " + key + " added to ZPD050 (record " + std::to_string(whole + 1) +
                           ")");
        } else {
            // A rename that finds no control record has nothing to change in ZPD050. Letting go of
            // it keeps the file out of the images below.
            zpd050.reset();
        }
    }

    // The directory is always written; ZPD050 joins it only when it was changed, and the two are
    // then replaced in one call.
    std::vector<FileImage> images{{zpd010.path, zpd010.bytes}};
    if (zpd050) images.push_back({zpd050->path, zpd050->bytes});
    // The entry is written before the files are replaced and marked as landed after, so a change
    // cut short in between can be told from a finished one. Keep this order.
    journal::Entry entry(journalDirectoryFor(zpd010.path), "zpctl");
    for (const FileImage& image : images) {
        // Collected while the files on the disk are still the old ones.
        entry.add(fileChangesOf(image.path, image.path.filename().string(), 0, image.bytes));
        entry.expectFile(image.path, image.bytes);
    }
    entry.write();
    writeFilesAtomically(images);
    entry.landed();
    // Said only now, so that no line reports a change that failed to be written.
    for (const std::string& line : said) out << line << "\n";
    return 0;
}

}  // namespace

int storeCommand(const Args& args, std::ostream& out, std::ostream& err) {
    if (asksForHelp(args)) {
        help(out);
        return 0;
    }
    Words given;
    // Options may stand anywhere among the words, and the last -C counts.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-C" && i + 1 < args.size()) {
            // The increment steps over the directory, so it is not taken for a word. A -C with
            // nothing behind it ends up as an unknown option.
            given.installation = args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-' && args[i].find_first_not_of("0123456789", 1) != std::string::npos) {
            // A dash followed by digits alone, such as -5, does not come here: it is kept as a
            // word and judged as a store number. A lone dash is a word too.
            err << "zpctl store: unknown option " << args[i] << "\n" << kUsage;
            return 2;
        } else {
            given.words.push_back(args[i]);
        }
    }
    const std::vector<std::string>& words = given.words;
    const std::string action = words.empty() ? "" : words[0];
    // The count includes the action itself, and 0 marks an action that does not exist. A name with
    // blanks must come as one quoted argument, or the count is off.
    const std::size_t wanted = action == "list" ? 1 : action == "remove" ? 2 : action == "add" || action == "rename" ? 3 : 0;
    if (wanted == 0 || words.size() != wanted) {
        err << (wanted == 0 && !action.empty() ? "zpctl store: no action \"" + action + "\"\n" : "") << kUsage;
        return 2;
    }
    try {
        const fs::path data = dataDirectoryOf(given.installation);
        if (action == "list") return list(data, out, err);
        // Number and name are checked before change is called, so a mistyped one neither opens nor
        // locks a store file.
        const std::optional<int> number = typedStoreNumber(words[1]);
        if (!number) throw Refusal{"\"" + words[1] + "\" is no store number (1-98)"};
        std::optional<std::string> name;
        // Only add and rename take three words, which is how change can rely on their name being
        // set.
        if (wanted == 3) name = typedName(words[2]);
        return change(action, data, *number, name, out);
    } catch (const Refusal& refusal) {
        // Only refusals end here with 1; any other exception, such as a failed write, passes on to
        // the caller.
        err << "zpctl store " << action << ": " << refusal.what << "; nothing written\n";
        return 1;
    }
}

}  // namespace zp::tools
