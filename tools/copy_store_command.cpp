// zpctl copy-store: a store's own tables copied to other stores of the same
// installation, so that a chain keeps the same settings without retyping
// them screen by screen.
//
// Each table is one or more per-store files, copied whole. The files of one
// store are replaced together (written beside and renamed into place under
// one commit note), each under the lock of the whole file that the
// programs' saves respect; a failure leaves that store's old files whole.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/encoding.h"
#include "library/text.h"
#include "platform/files/record_file.h"
#include "platform/files/rewrite.h"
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

struct Table {
    const char* name;         // as typed on the command line
    const char* description;  // as the report names it
    std::vector<const DataFile*> files;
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
            {"queues", "auto report queue", {}},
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
    if (typed.empty() || typed.size() > 3 || typed.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int number = std::stoi(typed);
    if (number < 1 || number > 98) return std::nullopt;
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

constexpr const char* kUsage = "usage: zpctl copy-store [-C DIR] FROM TO[,TO...] [TABLE...]\n";

void help(std::ostream& out) {
    out << kUsage
        << "\n"
           "Copies the tables of store FROM to each store TO of the installation in DIR\n"
           "(default: the current directory), replacing theirs. Stores are given by\n"
           "number (7, 07 or 007) and must be in the store directory. Without TABLE,\n"
           "every table is copied; a table the store FROM does not have is passed over.\n"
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

    // What store FROM has, read once.
    struct Source {
        const Table* table;
        const DataFile* file;
        Bytes bytes;
    };
    std::vector<Source> sources;
    for (const Table* table : chosen) {
        std::string missing;
        for (const DataFile* file : table->files) {
            const fs::path path = data / (std::string(file->name) + *from);
            std::optional<Bytes> bytes = readRegularFileIfPresent(path);
            if (!bytes) {
                missing += (missing.empty() ? "" : " ") + path.filename().string();
                continue;
            }
            sources.push_back({table, file, std::move(*bytes)});
        }
        if (!missing.empty())
            out << "store " << *from << " has no " << table->description << " (" << missing << "); passed over\n";
    }
    if (sources.empty()) {
        err << "zpctl copy-store: store " << *from << " has none of the tables; nothing copied\n";
        return 1;
    }

    for (const std::string& to : targets) {
        std::vector<fs::path> paths;
        std::vector<FileImage> images;
        std::vector<RecordFile> open;
        std::vector<RecordFile::Lock> locks;
        open.reserve(sources.size());
        for (const Source& source : sources) {
            paths.push_back(data / (std::string(source.file->name) + to));
            if (fileExists(paths.back())) {
                open.emplace_back(paths.back(), 1, OpenMode::readWrite);
                std::optional<RecordFile::Lock> lock = open.back().lock(0, kLockPatience);
                if (!lock) {
                    err << "zpctl copy-store: " << paths.back().string()
                        << " is being saved by another program; store " << to << " left as it was\n";
                    return 1;
                }
                locks.push_back(std::move(*lock));
            }
        }
        for (std::size_t i = 0; i < sources.size(); ++i) images.push_back({paths[i], sources[i].bytes});
        writeFilesAtomically(images);
        for (std::size_t i = 0; i < sources.size(); ++i)
            out << "copied " << sources[i].table->description << " of store " << *from << " to store " << to << " ("
                << paths[i].filename().string() << ")\n";
    }
    return 0;
}

}  // namespace zp::tools
