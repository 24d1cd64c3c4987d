// zpctl copy-store: a store's own tables copied to other stores of the same
// installation, so that a chain keeps the same settings without retyping
// them screen by screen.
//
// Each table is one or more per-store files, copied whole; a queue's lines
// name the store they belong to, and get the key of the store they are
// copied to. The files of every store are one change: each locked whole (the
// lock the programs' saves respect) before anything is written, then
// written beside and renamed into place under one commit note, so that a
// failure leaves every old file whole.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/encoding.h"
#include "library/field_json.h"
#include "library/journal.h"
#include "library/text.h"
#include "platform/files/commit_notes.h"
#include "platform/files/record_file.h"
#include "platform/files/rewrite.h"
#include "platform/files/text_file.h"
#include "platform/files/whole_file.h"
#include "polling/layouts.h"
#include "store_files/layouts.h"
#include "store_files/store_files.h"
#include "system_options/layouts.h"
#include "tools/commands.h"
#include "tools/installation.h"

namespace zp::tools {

namespace fs = std::filesystem;

namespace {

constexpr auto kLockPatience = std::chrono::seconds(2);
// Descriptors kept free for everything else the process opens.
constexpr std::size_t kSpareDescriptors = 64;
// How many files one commit note names at most: its names (a temporary
// file's name is the file's and the writer's host, process and count, at
// most about 110 characters) stay well within what a note may hold.
constexpr std::size_t kNoteNames = 400;

struct Table {
    const char* name;         // as typed on the command line
    const char* description;  // as the report names it
    std::vector<const DataFile*> files;
    bool queue = false;  // its lines carry the store's key
};

const std::vector<Table>& tables() {
    static const std::vector<Table> all = [] {
        namespace pl = polling;
        std::vector<Table> tables = {
            {"polling", "polling parameters", {&pl::parameterFile}},
            {"xref", "inventory to PLU cross reference", {&pl::crossReferenceTable::file}},
            {"adjectives", "adjectives", {&pl::adjectiveRecord::file}},
            {"activity", "hourly activity table", {&pl::hourlyActivityRecord::file}},
            {"jobcodes", "job codes", {&pl::jobCodeRecord::file}},
            {"hourly", "hourly figures", {&systemOptions::hourlyFiguresRecord::file}},
            {"queues", "auto report queue", {}, true},
        };
        // The store's own queue of each day; the summary queues are every store's.
        for (const DataFile& day : autoReportQueue::days) tables.back().files.push_back(&day);
        return tables;
    }();
    return all;
}

const Table* tableNamed(const std::string& name) {
    for (const Table& table : tables())
        if (name == table.name) return &table;
    return nullptr;
}

std::string tableNames() {
    std::string names;
    for (const Table& table : tables()) names += std::string(names.empty() ? "" : ", ") + table.name;
    return names;
}

// The store key of a store number as typed ("1", "01", "001"): none for
// anything but a whole number 1-98.
std::optional<std::string> typedStoreKey(const std::string& typed) {
    const std::optional<int> number = typedStoreNumber(typed);
    if (!number) return std::nullopt;
    return storeFiles::storeKeyOf(typed);
}

std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    return parts;
}

// What store FROM has of the tables, read once.
struct Source {
    const Table* table;
    const DataFile* file;
    Bytes bytes;
};

std::vector<Source> readSources(const std::vector<const Table*>& chosen, const fs::path& data, const std::string& from,
                                std::ostream& out) {
    std::vector<Source> sources;
    for (const Table* table : chosen) {
        std::string missing;
        for (const DataFile* file : table->files) {
            const fs::path path = data / (std::string(file->name) + from);
            std::optional<Bytes> bytes = readRegularFileIfPresent(path);
            if (!bytes) {
                if (!missing.empty()) missing += ' ';
                missing += path.filename().string();
                continue;
            }
            sources.push_back({table, file, std::move(*bytes)});
        }
        if (!missing.empty())
            out << "store " << from << " has no " << table->description << " (" << missing << "); passed over\n";
    }
    return sources;
}

// One file copied to one store.
struct Copy {
    const Source* source;
    std::string store;
    fs::path path;
    Bytes ownBytes;  // a queue's lines with the store's key
};

// A queue's lines for store `key`, as the store's auto reports save writes
// them: the report name and output in the first ten columns, then the
// store's key. A line that names no report is copied as it is, and so is
// whatever a line holds behind the key.
Bytes queueForStore(const Bytes& queue, const std::string& key) {
    constexpr std::size_t kKeyAt = autoReportQueue::nameWidth + autoReportQueue::outputWidth;
    std::vector<std::string> lines = text_file::linesOf(queue);
    for (std::string& line : lines) {
        if (line.substr(0, autoReportQueue::nameWidth).find_first_not_of(' ') == std::string::npos) continue;
        const std::string behind = line.size() > kKeyAt + key.size() ? line.substr(kKeyAt + key.size()) : "";
        line = fitText(line.substr(0, kKeyAt), static_cast<int>(kKeyAt)) + key + behind;
    }
    Bytes bytes;
    for (const std::string& line : lines) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.push_back('\r');
        bytes.push_back('\n');
    }
    return bytes;
}

struct LockedFile {
    fs::path path;
    std::string store;
    RecordFile file;
    std::optional<RecordFile::Lock> lock;
};

bool lockOpen(LockedFile& locked, std::ostream& err) {
    std::optional<RecordFile::Lock> lock = locked.file.lock(0, kLockPatience);
    if (lock) {
        locked.lock.emplace(std::move(*lock));
        return true;
    }
    err << "zpctl copy-store: " << locked.path.string() << " is being saved by another program; nothing copied to store "
        << locked.store << " or after it\n";
    return false;
}

// Locks the whole file at `path` when there is one.
bool lockIfThere(const fs::path& path, const std::string& store, std::vector<LockedFile>& locked, std::ostream& err) {
    if (!fileExists(path)) return true;
    locked.push_back({path, store, RecordFile(path, 1, OpenMode::readWrite), std::nullopt});
    return lockOpen(locked.back(), err);
}

bool relock(LockedFile& locked, std::ostream& err) {
    locked.lock.reset();
    locked.file = RecordFile(locked.path, 1, OpenMode::readWrite);
    return lockOpen(locked, err);
}

// How many of the stores left go into the next batch: as many as the
// descriptors the process may open allow (each target file is held open
// for its lock), and as a commit note can name.
std::size_t storesPerBatch(std::size_t filesPerStore, std::size_t storesLeft) {
    rlimit limit{};
    std::size_t descriptors = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        const rlim_t wanted = static_cast<rlim_t>(filesPerStore * storesLeft + kSpareDescriptors);
        if (limit.rlim_cur < wanted && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = std::min(wanted, limit.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &limit);
            ::getrlimit(RLIMIT_NOFILE, &limit);
        }
        descriptors = limit.rlim_cur == RLIM_INFINITY ? wanted : static_cast<std::size_t>(limit.rlim_cur);
    }
    const std::size_t byDescriptors = descriptors > kSpareDescriptors ? (descriptors - kSpareDescriptors) / filesPerStore : 1;
    const std::size_t byNote = kNoteNames / filesPerStore;
    return std::clamp<std::size_t>(std::min(byDescriptors, byNote), 1, storesLeft);
}

constexpr const char* kUsage = "usage: zpctl copy-store [-C DIR] FROM TO[,TO...] [TABLE...]\n";

void help(std::ostream& out) {
    out << kUsage
        << "\n"
           "Copies the tables of store FROM to each store TO of the installation in DIR\n"
           "(default: the current directory), replacing theirs. Stores are given by\n"
           "number (7, 07 or 007) and must be in the store directory. Without TABLE,\n"
           "every table is copied; a table the store FROM does not have is passed over.\n"
           "A queue line names its store: a copied one names the store it is copied to.\n"
           "The files of all stores are locked first and replaced together, so that a\n"
           "file another program is saving stops the copy to every store.\n"
           "\n"
           "Tables:\n";
    for (const Table& table : tables()) {
        std::string files;
        for (const DataFile* file : table.files) files += std::string(files.empty() ? "" : " ") + std::string(file->name) + "NNN";
        out << "  " << fitText(table.name, 12) << fitText(table.description, 34) << files << "\n";
    }
}

}  // namespace

int copyStoreCommand(const Args& args, std::ostream& out, std::ostream& err) {
    if (asksForHelp(args)) {
        help(out);
        return 0;
    }
    fs::path installation = ".";
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-C" && i + 1 < args.size()) {
            installation = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            err << "zpctl copy-store: unknown option " << args[i] << "\n" << kUsage;
            return 2;
        } else {
            words.push_back(args[i]);
        }
    }
    if (words.size() < 2) {
        err << kUsage;
        return 2;
    }
    std::vector<const Table*> chosen;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const Table* table = tableNamed(words[i]);
        if (table == nullptr) {
            err << "zpctl copy-store: no table \"" << words[i] << "\"; the tables are " << tableNames() << "\n";
            return 2;
        }
        chosen.push_back(table);
    }
    if (chosen.empty())
        for (const Table& table : tables()) chosen.push_back(&table);

    const fs::path data = dataDirectoryOf(installation);
    // What interrupted rewrites left in the data directory is finished once,
    // below, under the locks of every file written (see TidyingOnce).
    const TidyingOnce tidying(data);
    const fs::path zpd010 = data / std::string(systemRecord::file.name);
    std::vector<std::string> held;
    for (const storeFiles::StoreListing& store : storeFiles::readStoreDirectory(zpd010))
        held.push_back(storeFiles::storeKeyOf(store.number));
    const auto storeGiven = [&](const std::string& typed) -> std::optional<std::string> {
        const std::optional<std::string> key = typedStoreKey(typed);
        if (!key) {
            err << "zpctl copy-store: \"" << typed << "\" is no store number (1-98)\n";
            return std::nullopt;
        }
        if (std::find(held.begin(), held.end(), *key) == held.end()) {
            err << "zpctl copy-store: the store directory holds no store " << *key << "; nothing copied\n";
            return std::nullopt;
        }
        return key;
    };

    const std::optional<std::string> from = storeGiven(words[0]);
    if (!from) return 1;
    std::vector<std::string> targets;
    for (const std::string& typed : splitAtCommas(words[1])) {
        const std::optional<std::string> to = storeGiven(typed);
        if (!to) return 1;
        if (*to == *from) {
            err << "zpctl copy-store: store " << *to << " is the store copied from; nothing copied\n";
            return 1;
        }
        if (std::find(targets.begin(), targets.end(), *to) == targets.end()) targets.push_back(*to);
    }

    // Every target file there is, locked, before anything is read or
    // written; then what interrupted rewrites left in the directory is
    // finished once for all of them, and the sources are read. The stores go in as few batches as the process's descriptors
    // and a commit note allow: most often one.
    // The files store FROM has: those the stores get.
    std::vector<const DataFile*> copied;
    for (const Table* table : chosen)
        for (const DataFile* file : table->files)
            if (fileExists(data / (std::string(file->name) + *from))) copied.push_back(file);
    bool sourcesRead = false;
    std::vector<Source> sources;
    for (std::size_t next = 0; next < targets.size();) {
        const std::size_t end = next + storesPerBatch(std::max<std::size_t>(copied.size(), 1), targets.size() - next);
        // Each file of the batch's stores, and its lock (none for a file not there).
        std::vector<fs::path> paths;
        std::vector<LockedFile> locked;
        for (std::size_t t = next; t < end; ++t)
            for (const DataFile* file : copied) {
                paths.push_back(data / (std::string(file->name) + targets[t]));
                if (!lockIfThere(paths.back(), targets[t], locked, err)) return 1;
            }
        tidying.now();
        // A rewrite finished just now may have put a new file in the place
        // of one locked, or where there was none.
        for (LockedFile& file : locked)
            if (!file.file.stillAtItsPath() && !relock(file, err)) return 1;
        if (locked.size() < paths.size()) {
            const std::size_t lockedBefore = locked.size();
            for (std::size_t i = 0, held = 0; i < paths.size(); ++i) {
                if (held < lockedBefore && locked[held].path == paths[i]) {
                    ++held;
                    continue;
                }
                if (!lockIfThere(paths[i], targets[next + i / copied.size()], locked, err)) return 1;
            }
        }

        if (!sourcesRead) {
            sourcesRead = true;
            sources = readSources(chosen, data, *from, out);
            if (sources.empty()) {
                err << "zpctl copy-store: store " << *from << " has none of the tables; nothing copied\n";
                return 1;
            }
        }
        std::vector<Copy> batch;
        for (std::size_t t = next; t < end; ++t)
            for (const Source& source : sources) {
                Copy copy{&source, targets[t], data / (std::string(source.file->name) + targets[t]), {}};
                // A queue line names its store: each copied line names the store it now belongs to.
                if (source.table->queue) copy.ownBytes = queueForStore(source.bytes, targets[t]);
                batch.push_back(std::move(copy));
            }
        std::vector<FileImage> images;
        for (const Copy& copy : batch)
            images.push_back({copy.path, copy.source->table->queue ? std::span<const std::uint8_t>(copy.ownBytes)
                                                                   : std::span<const std::uint8_t>(copy.source->bytes)});
        // One line a file copied: the whole table, from which store.
        journal::Entry entry(data, "zpctl");
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const std::optional<Bytes> before = readRegularFileIfPresent(batch[i].path);
            if (before && std::equal(before->begin(), before->end(), images[i].bytes.begin(), images[i].bytes.end()))
                continue;
            entry.add(journal::actionOn(batch[i].path.filename().string(), "copy-store",
                                      {"\"from\":" + jsonString(std::string(batch[i].source->file->name) + *from)}));
            entry.expectFile(batch[i].path, images[i].bytes);
        }
        entry.write();
        writeFilesAtomically(images);
        entry.landed();
        for (const Copy& copy : batch)
            out << "copied " << copy.source->table->description << " of store " << *from << " to store " << copy.store
                << " (" << copy.path.filename().string() << ")\n";
        next = end;
    }
    return 0;
}

}  // namespace zp::tools
