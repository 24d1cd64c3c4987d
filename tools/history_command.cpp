// zpctl history: the change journal of an installation read back, as a
// table, as its own lines, or as the `zpctl load` lines that undo the
// changes chosen.
//
// An undo puts back each field's value from before the oldest change chosen,
// newest change first. A field that a change not chosen has altered since is
// left out, with a note, so that an undo never overwrites a later change
// silently; so are whole-file actions, lines of text files, secrets and
// changes that never landed.

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "library/journal.h"
#include "platform/core/errors.h"
#include "platform/files/dos_path.h"
#include "platform/files/whole_file.h"
#include "tools/commands.h"
#include "tools/installation.h"

namespace zp::tools {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr const char* kUsage =
    "usage: zpctl history [-C DIR] [--store N] [--file NAME] [--operator NAME]\n"
    "                     [--since TIME] [--until TIME] [--json | --as-load [--type N]]\n";

constexpr const char* kHelp =
    "\n"
    "The change journal of the installation in DIR (default: the current\n"
    "directory), oldest change first: time, operator, program, file, record and\n"
    "field, old and new value.\n"
    "\n"
    "  -C DIR           the installation\n"
    "  --store N        only the files of store N (1-98)\n"
    "  --file NAME      only the file NAME (\"ZPD010\", \"ZPDHOUR.001\")\n"
    "  --operator NAME  only the changes NAME made\n"
    "  --since TIME     only changes at or after TIME\n"
    "  --until TIME     only changes before TIME\n"
    "  --json           the journal's own lines\n"
    "  --as-load        the `zpctl load` lines that put the old values back,\n"
    "                   newest change first, for one file:\n"
    "                     zpctl history --file ZPD010 --since 10:00 --as-load | zpctl load data/ZPD010\n"
    "                   a field changed again since is left out, with a note\n"
    "  --type N         with --as-load, the file type of a polling file ZPD055.\n"
    "\n"
    "TIME is 2027-01-02, 2027-01-02T10:00[:SS][+01:00], or 10:00[:SS] for today.\n";

struct Options {
    fs::path installation = ".";
    std::optional<int> store;
    std::optional<std::string> file;
    std::optional<std::string> operatorName;
    std::optional<std::time_t> since, until;
    bool json = false;
    bool asLoad = false;
    int pollingFileType = 0;
};

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Parses "HH:MM[:SS]" into the fields of `tm`; false when it is not one.
bool parseClock(const std::string& text, std::tm& tm) {
    const std::size_t first = text.find(':');
    if (first == std::string::npos) return false;
    const std::size_t second = text.find(':', first + 1);
    const std::string h = text.substr(0, first);
    const std::string m = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    const std::string s = second == std::string::npos ? "0" : text.substr(second + 1);
    if (!allDigits(h) || !allDigits(m) || !allDigits(s) || h.size() > 2 || m.size() != 2 || s.size() > 2) return false;
    tm.tm_hour = std::atoi(h.c_str());
    tm.tm_min = std::atoi(m.c_str());
    tm.tm_sec = std::atoi(s.c_str());
    return tm.tm_hour < 24 && tm.tm_min < 60 && tm.tm_sec < 61;
}

// "+01:00", "-05:30", "Z" as seconds east of UTC.
std::optional<long> parseOffset(const std::string& text) {
    if (text == "Z") return 0;
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
    const std::string h = text.substr(1, 2), m = text.substr(4, 2);
    if (!allDigits(h) || !allDigits(m)) return std::nullopt;
    const long seconds = std::atol(h.c_str()) * 3600 + std::atol(m.c_str()) * 60;
    return text[0] == '-' ? -seconds : seconds;
}

// A time as the journal writes it or as an operator types it; a date or a
// clock time without an offset is this machine's local time.
std::optional<std::time_t> parseTime(const std::string& text) {
    std::tm tm{};
    tm.tm_isdst = -1;
    std::string rest = text;
    bool dated = false;
    if (rest.size() >= 10 && rest[4] == '-' && rest[7] == '-' && allDigits(rest.substr(0, 4)) &&
        allDigits(rest.substr(5, 2)) && allDigits(rest.substr(8, 2))) {
        tm.tm_year = std::atoi(rest.substr(0, 4).c_str()) - 1900;
        tm.tm_mon = std::atoi(rest.substr(5, 2).c_str()) - 1;
        tm.tm_mday = std::atoi(rest.substr(8, 2).c_str());
        if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31) return std::nullopt;
        dated = true;
        rest = rest.substr(10);
        if (rest.empty()) return std::mktime(&tm);
        if (rest[0] != 'T' && rest[0] != ' ') return std::nullopt;
        rest = rest.substr(1);
    } else {
        const std::time_t now = std::time(nullptr);
        ::localtime_r(&now, &tm);
        tm.tm_isdst = -1;
    }
    std::optional<long> offset;
    for (std::size_t at = rest.find_first_of("+-Z", 1); at != std::string::npos; at = std::string::npos) {
        offset = parseOffset(rest.substr(at));
        if (!offset) return std::nullopt;
        rest = rest.substr(0, at);
    }
    if (!parseClock(rest, tm)) return std::nullopt;
    if (!offset) return std::mktime(&tm);
    if (!dated) return std::nullopt;  // an offset belongs to a whole time
    return ::timegm(&tm) - *offset;
}

// The three digits a per-store file's name ends with, or nothing.
std::optional<int> storeOfFile(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot != 4 || !allDigits(name.substr(dot + 1))) return std::nullopt;
    return std::atoi(name.substr(dot + 1).c_str());
}

std::string text(const json& line, const char* key) {
    const auto found = line.find(key);
    return found != line.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Which number of which record a line names: "record 3", "slot 9", "line 2".
std::string placeOf(const json& line) {
    for (const char* key : {"record", "slot", "line"})
        if (line.contains(key) && line.at(key).is_number_integer())
            return std::string(key) + " " + std::to_string(line.at(key).get<long>());
    return "";
}

// The field a line changed, with its element: "label[2]".
std::string fieldOf(const json& line) {
    std::string field = text(line, "field");
    if (line.contains("index") && line.at("index").is_number_integer())
        field += "[" + std::to_string(line.at("index").get<long>()) + "]";
    return field;
}

// The identity of a changed field: the same for every change of it.
std::string keyOf(const json& line) { return text(line, "file") + "\n" + placeOf(line) + "\n" + fieldOf(line); }

bool isSecret(const json& line) {
    return line.value("old", json()) == std::string(journal::kSecretValue) &&
           line.value("new", json()) == std::string(journal::kSecretValue);
}

int fail(std::ostream& err, const std::string& message) {
    err << "zpctl history: " << message << "\n";
    return 2;
}

int parse(const Args& args, Options& options, std::ostream& err) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--as-load") {
            options.asLoad = true;
        } else if (arg == "-C" || arg == "--store" || arg == "--file" || arg == "--operator" || arg == "--since" ||
                   arg == "--until" || arg == "--type") {
            const std::optional<std::string> v = value();
            if (!v) return fail(err, arg + " needs a value\n" + kUsage);
            if (arg == "-C") {
                options.installation = *v;
            } else if (arg == "--store") {
                if (!allDigits(*v) || v->size() > 3 || std::atoi(v->c_str()) < 1 || std::atoi(v->c_str()) > 98)
                    return fail(err, "--store takes a store number from 1 to 98, not " + *v);
                options.store = std::atoi(v->c_str());
            } else if (arg == "--file") {
                options.file = *v;
            } else if (arg == "--operator") {
                options.operatorName = *v;
            } else if (arg == "--type") {
                if (*v != "1" && *v != "2" && *v != "3" && *v != "4") return fail(err, "--type takes 1, 2, 3 or 4");
                options.pollingFileType = std::atoi(v->c_str());
            } else {
                const std::optional<std::time_t> time = parseTime(*v);
                if (!time) return fail(err, arg + " takes a time such as 2027-01-02, 2027-01-02T10:00 or 10:00, not " + *v);
                (arg == "--since" ? options.since : options.until) = time;
            }
        } else {
            return fail(err, "unknown argument " + arg + "\n" + kUsage);
        }
    }
    if (options.json && options.asLoad) return fail(err, "--json and --as-load do not go together");
    return 0;
}

struct Line {
    std::string text;
    json value;
    std::time_t time = 0;
};

bool chosen(const Line& line, const Options& options) {
    const std::string file = text(line.value, "file");
    if (options.file && !equalIgnoringCase(file, *options.file)) return false;
    if (options.store && storeOfFile(file) != options.store) return false;
    if (options.operatorName && text(line.value, "operator") != *options.operatorName) return false;
    if (options.since && line.time < *options.since) return false;
    if (options.until && line.time >= *options.until) return false;
    return true;
}

std::string shown(const json& value) { return value.is_null() ? "(none)" : value.dump(); }

void printTable(const std::vector<const Line*>& lines, std::ostream& out) {
    std::vector<std::vector<std::string>> rows = {{"time", "operator", "program", "file", "record/field", "old → new"}};
    for (const Line* line : lines) {
        const json& v = line->value;
        std::string what = placeOf(v);
        const std::string field = fieldOf(v);
        if (!field.empty()) what += (what.empty() ? "" : " ") + field;
        std::string change = v.contains("action") ? text(v, "action")
                                                  : shown(v.value("old", json())) + " → " + shown(v.value("new", json()));
        if (v.value("interrupted", false)) change += "  (did not land)";
        std::string time = text(v, "time");
        if (time.size() > 10 && time[10] == 'T') time[10] = ' ';
        rows.push_back({time, text(v, "operator"), text(v, "program"), text(v, "file"), what, change});
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c + 1 < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    for (const auto& row : rows) {
        std::string printed;
        for (std::size_t c = 0; c < row.size(); ++c) {
            printed += row[c];
            if (c + 1 < row.size()) printed += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        out << printed << "\n";
    }
}

// The load lines that put back the old values of the chosen changes.
int printUndo(const std::vector<Line>& all, const std::vector<const Line*>& lines, const Options& options,
              const fs::path& dataDirectory, std::ostream& out, std::ostream& err) {
    std::set<std::string> files;
    for (const Line* line : lines) files.insert(text(line->value, "file"));
    if (files.size() > 1) {
        std::string named;
        for (const std::string& file : files) named += (named.empty() ? "" : ", ") + file;
        return fail(err, "--as-load: the changes chosen are of several files (" + named +
                             "); choose one with --file, and load the lines into that file");
    }
    // Changes that never landed are not undone; the lines that say so name them.
    std::set<std::string> interrupted;
    for (const Line& line : all)
        if (line.value.value("interrupted", false)) interrupted.insert(line.text.substr(0, line.text.rfind(",\"interrupted\"")) + "}");
    const std::set<const Line*> chosenLines(lines.begin(), lines.end());

    struct Undo {
        const Line* oldest = nullptr;
        const Line* newest = nullptr;
    };
    std::map<std::string, Undo> undo;
    std::vector<std::string> order;  // field keys, by their newest chosen change
    for (const Line* line : lines) {
        const json& v = line->value;
        if (v.value("interrupted", false) || interrupted.count(line->text)) continue;
        const std::string what = text(v, "file") + " " + placeOf(v) + (fieldOf(v).empty() ? "" : " " + fieldOf(v));
        if (v.contains("action")) {
            err << "zpctl history: left out " << what << ": \"" << text(v, "action") << "\" is a change of the whole file, not of fields\n";
            continue;
        }
        if (v.contains("line")) {
            err << "zpctl history: left out " << what << ": a line of a text file is not loaded back\n";
            continue;
        }
        if (isSecret(v)) {
            err << "zpctl history: left out " << what << ": a secret is never journaled, so it cannot be put back\n";
            continue;
        }
        Undo& u = undo[keyOf(v)];
        if (!u.oldest) order.push_back(keyOf(v));
        if (!u.oldest || line->time < u.oldest->time) u.oldest = line;
        if (!u.newest || line->time >= u.newest->time) u.newest = line;
    }
    // A field changed again since by a change not chosen stays as it is.
    for (auto it = order.begin(); it != order.end();) {
        const Undo& u = undo[*it];
        const auto later = std::find_if(all.begin(), all.end(), [&](const Line& line) {
            return &line > u.newest && !chosenLines.count(&line) && keyOf(line.value) == *it &&
                   !line.value.value("interrupted", false);
        });
        if (later != all.end()) {
            const json& v = u.newest->value;
            err << "zpctl history: left out " << text(v, "file") << " " << placeOf(v) << " " << fieldOf(v)
                << ": changed again since, by " << text(later->value, "operator") << " at " << text(later->value, "time")
                << "\n";
            it = order.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
        return undo[a].newest > undo[b].newest;  // newest first: lines come in journal order
    });
    // One load line per record, its fields put back; a field that repeats is
    // a whole list in a load line, its other elements as the file holds them.
    std::optional<std::vector<std::string>> dumped;
    const auto currentList = [&](const json& v) -> std::optional<json> {
        if (!dumped) {
            dumped.emplace();
            const fs::path path = dataDirectory / text(v, "file");
            std::optional<Bytes> bytes;
            try {
                bytes = readRegularFileIfPresent(path);
            } catch (const RuntimeError&) {
            }
            std::ostringstream lines;
            if (bytes) dumpFileRecords(text(v, "file"), *bytes, lines, options.pollingFileType);
            std::istringstream in(lines.str());
            for (std::string line; std::getline(in, line);) dumped->push_back(line);
        }
        const std::string numberKey = v.contains("slot") ? "slot" : "record";
        for (const std::string& line : *dumped) {
            const json record = json::parse(line, nullptr, false);
            if (record.is_discarded() || record.value(numberKey, -1L) != v.value(numberKey, -2L)) continue;
            const auto list = record.find(text(v, "field"));
            if (list != record.end() && list->is_array()) return *list;
        }
        return std::nullopt;
    };
    // A load takes a record once: its fields put back go into one line.
    std::vector<std::string> records;
    std::map<std::string, json> lineOf;
    for (const std::string& key : order) {
        const json& v = undo[key].oldest->value;
        const std::string numberKey = v.contains("slot") ? "slot" : "record";
        const std::string record = numberKey + " " + v.at(numberKey).dump();
        auto [at, added] = lineOf.try_emplace(record, json{{numberKey, v.at(numberKey)}});
        json& line = at->second;
        json old = v.value("old", json());
        if (v.contains("index")) {
            std::optional<json> list = line.contains(text(v, "field")) ? std::optional<json>(line.at(text(v, "field")))
                                                                        : currentList(v);
            const auto index = v.at("index").get<std::size_t>();
            if (!list || index >= list->size()) {
                err << "zpctl history: left out " << text(v, "file") << " " << placeOf(v) << " " << fieldOf(v)
                    << ": the file no longer holds that list"
                    << (text(v, "file").rfind("ZPD055.", 0) == 0 && options.pollingFileType == 0 ? " (give --type)" : "")
                    << "\n";
                if (added) lineOf.erase(at);
                continue;
            }
            (*list)[index] = old;
            old = *list;
        }
        line[text(v, "field")] = old;
        if (added) records.push_back(record);
    }
    for (const std::string& record : records)
        if (const auto found = lineOf.find(record); found != lineOf.end()) out << found->second.dump() << "\n";
    return 0;
}

}  // namespace

int historyCommand(const Args& args, std::ostream& out, std::ostream& err) {
    if (asksForHelp(args)) {
        out << kUsage << kHelp;
        return 0;
    }
    Options options;
    if (int status = parse(args, options, err); status != 0) return status;
    fs::path dataDirectory;
    try {
        dataDirectory = dataDirectoryOf(options.installation);
    } catch (const std::exception& error) {
        return fail(err, error.what());
    }
    std::optional<Bytes> bytes;
    try {
        bytes = readRegularFileIfPresent(journal::journalPath(dataDirectory));
    } catch (const RuntimeError& error) {
        err << "zpctl history: " << error.what() << "\n";
        return 1;
    }
    std::vector<Line> all;
    if (bytes) {
        std::string current;
        long number = 0;
        for (std::size_t i = 0; i <= bytes->size(); ++i) {
            if (i < bytes->size() && (*bytes)[i] != '\n') {
                current.push_back(static_cast<char>((*bytes)[i]));
                continue;
            }
            ++number;
            if (current.empty()) continue;
            json value = json::parse(current, nullptr, false);
            const std::optional<std::time_t> time = value.is_object() ? parseTime(text(value, "time")) : std::nullopt;
            if (!time) {
                err << "zpctl history: line " << number << " of the journal is not a change; passed over\n";
            } else {
                all.push_back(Line{current, std::move(value), *time});
            }
            current.clear();
        }
    }
    std::vector<const Line*> lines;
    for (const Line& line : all)
        if (chosen(line, options)) lines.push_back(&line);
    if (options.asLoad) return printUndo(all, lines, options, dataDirectory, out, err);
    if (options.json) {
        for (const Line* line : lines) out << line->text << "\n";
        return 0;
    }
    if (lines.empty()) {
        out << (all.empty() ? "The journal holds no change yet.\n" : "No change of the journal is chosen.\n");
        return 0;
    }
    printTable(lines, out);
    return 0;
}

}  // namespace zp::tools
