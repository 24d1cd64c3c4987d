// zpctl load: records as JSON lines, in the form `zpctl dump` prints them,
// written back into a data file through the same layouts.
//
// A line names its record ("record", or "slot" in the store directory of
// ZPD010) and any of its fields; fields it leaves out, and every record it
// does not name, keep their bytes. A field whose value is what the file
// already holds keeps its bytes too, so that a dump loaded back gives the
// file byte for byte, odd encodings and the masked password included: the
// mask never reaches the file. The whole input is checked before anything is
// written; one bad line refuses it all. The file is then rewritten whole,
// beside its name and renamed into place, under the lock of the whole file
// that the programs' saves respect.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/cp437.h"
#include "platform/core/errors.h"
#include "platform/files/record_file.h"
#include "platform/files/rewrite.h"
#include "platform/files/whole_file.h"
#include "polling/layouts.h"
#include "store_files/layouts.h"
#include "system_options/layouts.h"
#include "tools/commands.h"
#include "tools/known_files.h"

namespace zp::tools {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr auto kLockPatience = std::chrono::seconds(2);

// A refused input line.
struct Refused : std::runtime_error {
    Refused(long line, const std::string& why) : std::runtime_error("line " + std::to_string(line) + ": " + why) {}
};

// Where one line's record lies in the file, and how it is read.
struct Place {
    long line = 0;
    std::string label;  // "record 3", "slot 9"
    std::size_t offset = 0;
    std::size_t length = 0;
    std::optional<DumpRule> rule;
    json object;
};

// The records of a file: equal records from record 1, or the store control
// file's SystemRecord, the eight bytes behind it and the directory slots.
class Geometry {
public:
    static Geometry of(const KnownFile& known) { return Geometry(known, false); }
    static Geometry storeControlFile() {
        return Geometry({storeDirectoryEntry::recordLength, [](long) { return std::optional<DumpRule>{}; }}, true);
    }
    int lockRecordLength() const { return known_.recordLength; }

    Place placeOf(long line, const json& object) const {
        Place place;
        place.line = line;
        place.object = object;
        if (storeControl_ && object.contains("bytes257_264")) {
            place.label = "bytes 257-264";
            place.offset = systemRecord::recordLength;
            place.length = (storeDirectoryEntry::firstSlot - 1) * storeDirectoryEntry::recordLength - place.offset;
            return place;
        }
        const char* key = storeControl_ && object.contains("slot") ? "slot" : "record";
        const long number = numberOf(line, object, key);
        place.label = std::string(key) + " " + std::to_string(number);
        if (!storeControl_) {
            if (number < 1) throw Refused(line, "no record " + std::to_string(number) + " (records count from 1)");
            place.offset = static_cast<std::size_t>(number - 1) * static_cast<std::size_t>(known_.recordLength);
            place.length = static_cast<std::size_t>(known_.recordLength);
            place.rule = known_.rule(number);
        } else if (std::string(key) == "record") {
            if (number != 1) throw Refused(line, "ZPD010 has one record; the store directory is in slots");
            place.length = systemRecord::recordLength;
            place.rule = DumpRule{&systemRecord::layout, {}};
        } else {
            if (number < storeDirectoryEntry::firstSlot)
                throw Refused(line, "no slot " + std::to_string(number) + " (the store directory starts at slot " +
                                        std::to_string(storeDirectoryEntry::firstSlot) + ")");
            place.offset = static_cast<std::size_t>(number - 1) * storeDirectoryEntry::recordLength;
            place.length = storeDirectoryEntry::recordLength;
            place.rule = DumpRule{&storeDirectoryEntry::layout, {}};
        }
        return place;
    }

private:
    Geometry(KnownFile known, bool storeControl) : known_(std::move(known)), storeControl_(storeControl) {}

    static long numberOf(long line, const json& object, const char* key) {
        if (!object.contains(key)) throw Refused(line, std::string("no \"") + key + "\" number");
        const json& value = object.at(key);
        if (!value.is_number_integer()) throw Refused(line, std::string("\"") + key + "\" is no whole number");
        return value.get<long>();
    }

    KnownFile known_;
    bool storeControl_;
};

Bytes fromHex(long line, const std::string& name, const json& value, std::optional<std::size_t> length) {
    if (!value.is_string()) throw Refused(line, "\"" + name + "\" takes hex digits in quotes");
    const std::string& digits = value.get_ref<const std::string&>();
    if (digits.size() % 2 != 0) throw Refused(line, "\"" + name + "\" has an odd number of hex digits");
    Bytes bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hexDigit(digits[i]);
        const int low = hexDigit(digits[i + 1]);
        if (high < 0 || low < 0) throw Refused(line, "\"" + name + "\" holds something other than hex digits");
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    if (length && bytes.size() != *length)
        throw Refused(line, "\"" + name + "\" holds " + std::to_string(*length) + " bytes, the value has " +
                                std::to_string(bytes.size()));
    return bytes;
}

// The code page 437 bytes of a UTF-8 text as dump writes it: code points
// below 128 stand for themselves, the others for the byte whose glyph they are.
Bytes cp437Text(long line, const std::string& name, const std::string& text) {
    Bytes bytes;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < text.size(); ++k)
            code = code << 6 | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        if (code < 0x80) {
            bytes.push_back(static_cast<std::uint8_t>(code));
        } else if (const std::optional<std::uint8_t> byte = cp437::fromUnicode(code)) {
            bytes.push_back(*byte);
        } else {
            throw Refused(line, "\"" + name + "\" holds a character that code page 437 does not have");
        }
    }
    return bytes;
}

double wholeIn(long line, const std::string& name, const json& value, double low, double high) {
    if (!value.is_number()) throw Refused(line, "\"" + name + "\" takes a number");
    const double number = value.get<double>();
    if (number != std::floor(number) || number < low || number > high)
        throw Refused(line, "\"" + name + "\" takes a whole number from " + std::to_string(static_cast<long>(low)) +
                                " to " + std::to_string(static_cast<long>(high)));
    return number;
}

// Puts `value` into `field` of the record. A value the record already shows
// for the field leaves its bytes as they are.
void storeField(const Place& place, const Field& field, const std::string& name, const json& value, Bytes& record,
                std::span<const std::uint8_t> shown) {
    if (json::parse(fieldValue(field, shown)) == value) return;
    const long line = place.line;
    const auto width = static_cast<std::size_t>(field.width);
    auto into = std::span(record).subspan(static_cast<std::size_t>(field.first - 1), width);
    RecordView view(record);
    switch (field.encoding) {
    case Encoding::text: {
        if (!value.is_string()) throw Refused(line, "\"" + name + "\" takes a text in quotes");
        Bytes bytes = cp437Text(line, name, value.get_ref<const std::string&>());
        if (bytes.size() > width)
            throw Refused(line, "\"" + name + "\" holds " + std::to_string(width) + " characters, the value has " +
                                    std::to_string(bytes.size()));
        bytes.resize(width, ' ');
        std::copy(bytes.begin(), bytes.end(), into.begin());
        return;
    }
    case Encoding::raw: {
        const Bytes bytes = fromHex(line, name, value, width);
        std::copy(bytes.begin(), bytes.end(), into.begin());
        return;
    }
    case Encoding::integer: view.setNumber(field, wholeIn(line, name, value, -32768, 32767)); return;
    case Encoding::codeByte: view.setNumber(field, wholeIn(line, name, value, 0, 255)); return;
    case Encoding::single:
    case Encoding::mbfDouble:
        if (!value.is_number() || !std::isfinite(value.get<double>())) throw Refused(line, "\"" + name + "\" takes a number");
        try {
            view.setNumber(field, value.get<double>());
        } catch (const RuntimeError&) {
            throw Refused(line, "\"" + name + "\" cannot hold " + value.dump());
        }
        return;
    }
}

// The byte ranges of a record that no field covers, as dump names them.
std::map<std::string, std::pair<std::size_t, std::size_t>> uncoveredRanges(const Layout& layout) {
    std::vector<bool> covered(static_cast<std::size_t>(layout.recordLength), false);
    for (const Field& field : layout.fields)
        for (int i = field.first; i < field.first + field.width; ++i) covered[static_cast<std::size_t>(i - 1)] = true;
    std::map<std::string, std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t i = 0; i < covered.size();) {
        if (covered[i]) {
            ++i;
            continue;
        }
        std::size_t last = i;
        while (last + 1 < covered.size() && !covered[last + 1]) ++last;
        ranges["bytes" + std::to_string(i + 1) + "_" + std::to_string(last + 1)] = {i, last - i + 1};
        i = last + 1;
    }
    return ranges;
}

// The record as the line makes it from `stored` (the file's bytes, or a
// new record's).
Bytes editedRecord(const Place& place, const Bytes& stored) {
    const long line = place.line;
    Bytes record = stored;
    if (!place.rule) {
        for (const auto& [key, value] : place.object.items()) {
            if (key == "record" || key == "slot") continue;
            if (key != "bytes" && key != "bytes257_264") throw Refused(line, place.label + " has no field \"" + key + "\"");
        }
        const char* key = place.object.contains("bytes") ? "bytes" : "bytes257_264";
        if (!place.object.contains(key)) throw Refused(line, place.label + " is given without its \"bytes\"");
        Bytes bytes = fromHex(line, key, place.object.at(key), std::nullopt);
        if (bytes.size() > place.length)
            throw Refused(line, place.label + " holds " + std::to_string(place.length) + " bytes, the value has " +
                                    std::to_string(bytes.size()));
        return bytes;
    }
    const Layout& layout = *place.rule->layout;
    if (place.object.contains("layout") && place.object.at("layout") != std::string(layout.name))
        throw Refused(line, place.label + " is laid out as " + std::string(layout.name) + ", not as " +
                                place.object.at("layout").dump());
    if (place.object.value("partial", false)) {
        for (const auto& [key, value] : place.object.items())
            if (key != "record" && key != "slot" && key != "layout" && key != "partial" && key != "length" && key != "bytes")
                throw Refused(line, "a partial " + place.label + " has no field \"" + key + "\"");
        Bytes bytes = fromHex(line, "bytes", place.object.value("bytes", json()), std::nullopt);
        if (bytes.size() >= place.length) throw Refused(line, "a partial " + place.label + " is shorter than a record");
        if (place.object.contains("length") && place.object.at("length") != bytes.size())
            throw Refused(line, "the \"length\" of " + place.label + " is not that of its bytes");
        // A masked secret shown in the bytes keeps the file's bytes.
        const Bytes shown = shownBytes(stored, *place.rule);
        for (std::size_t i = 0; i < bytes.size() && i < stored.size(); ++i)
            if (shown[i] != stored[i] && bytes[i] == shown[i]) bytes[i] = stored[i];
        return bytes;
    }
    record.resize(place.length);
    const Bytes shown = shownBytes(record, *place.rule);
    const auto ranges = uncoveredRanges(layout);
    for (const auto& [key, value] : place.object.items()) {
        if (key == "record" || key == "slot" || key == "layout") continue;
        if (const auto range = ranges.find(key); range != ranges.end()) {
            const Bytes bytes = fromHex(line, key, value, range->second.second);
            std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(range->second.first));
            continue;
        }
        std::vector<const Field*> fields;
        for (const Field& field : layout.fields)
            if (field.name == key) fields.push_back(&field);
        if (fields.empty()) throw Refused(line, std::string(layout.name) + " has no field \"" + key + "\"");
        if (fields.size() == 1) {
            storeField(place, *fields.front(), key, value, record, shown);
            continue;
        }
        if (!value.is_array() || value.size() != fields.size())
            throw Refused(line, "\"" + key + "\" takes a list of " + std::to_string(fields.size()) + " values");
        for (std::size_t i = 0; i < fields.size(); ++i)
            storeField(place, *fields[i], key + "[" + std::to_string(i + 1) + "]", value[i], record, shown);
    }
    return record;
}

// The fields of a record whose shown values differ, as "name old -> new".
std::vector<std::string> changes(const Place& place, const Bytes& before, const Bytes& after) {
    std::vector<std::string> out;
    if (!place.rule || before.size() != place.length || after.size() != place.length) {
        if (before != after) out.push_back(std::to_string(after.size()) + " bytes " + hex(after));
        return out;
    }
    const Bytes shownBefore = shownBytes(before, *place.rule);
    const Bytes shownAfter = shownBytes(after, *place.rule);
    std::map<std::string, int> seen;
    for (const Field& field : place.rule->layout->fields) {
        const int n = ++seen[std::string(field.name)];
        const auto from = std::span(before).subspan(static_cast<std::size_t>(field.first - 1), static_cast<std::size_t>(field.width));
        const auto to = std::span(after).subspan(static_cast<std::size_t>(field.first - 1), static_cast<std::size_t>(field.width));
        if (std::equal(from.begin(), from.end(), to.begin(), to.end())) continue;
        const bool repeats = std::count_if(place.rule->layout->fields.begin(), place.rule->layout->fields.end(),
                                           [&](const Field& f) { return f.name == field.name; }) > 1;
        out.push_back(std::string(field.name) + (repeats ? "[" + std::to_string(n) + "]" : "") + " " +
                      fieldValue(field, shownBefore) + " -> " + fieldValue(field, shownAfter));
    }
    if (out.empty() && before != after) out.push_back("bytes no field names");
    return out;
}

struct Options {
    int pollingFileType = 0;
    bool dryRun = false;
    fs::path path;
};

constexpr const char* kUsage = "usage: zpctl load [--dry-run] [--type N] FILE < LINES\n";

int parse(const Args& args, Options& options, std::ostream& err) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--dry-run") {
            options.dryRun = true;
        } else if (args[i] == "--type" && i + 1 < args.size()) {
            const std::string& type = args[++i];
            if (type.size() != 1 || type[0] < '1' || type[0] > '4') {
                err << "zpctl load: --type takes a file type 1-4\n";
                return 2;
            }
            options.pollingFileType = type[0] - '0';
        } else if (options.path.empty() && !args[i].empty() && args[i][0] != '-') {
            options.path = args[i];
        } else {
            err << kUsage;
            return 2;
        }
    }
    if (options.path.empty()) {
        err << kUsage;
        return 2;
    }
    return 0;
}

}  // namespace

int loadCommand(const Args& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (asksForHelp(args)) {
        out << kUsage
            << "\n"
               "Writes records given as JSON lines, in the form `zpctl dump FILE` prints\n"
               "them, into FILE. A line names its record and any of its fields; what it\n"
               "leaves out keeps its bytes, and so does a masked password. Every line is\n"
               "checked first: a value that does not fit its field, an unknown field, a\n"
               "record number past the end of the file or a line that is not JSON refuses\n"
               "the whole input, with its line number, and nothing is written. The file is\n"
               "rewritten whole, beside its name and renamed into place.\n"
               "\n"
               "  --dry-run   only say what would change\n"
               "  --type N    the file type (1-4) of a polling parameter file\n";
        return 0;
    }
    Options options;
    if (const int status = parse(args, options, err); status != 0) return status;
    const std::string name = options.path.filename().string();
    const bool pollingParameters = isNamed(name, polling::parameterFile);
    if (pollingParameters != (options.pollingFileType != 0)) {
        err << (pollingParameters ? "zpctl load: a polling parameter file needs --type N (1-4)\n"
                                  : "zpctl load: --type is for a polling parameter file only\n");
        return 2;
    }
    std::optional<Geometry> geometry;
    if (isStoreControlFile(name)) {
        geometry = Geometry::storeControlFile();
    } else if (const std::optional<KnownFile> known =
                   pollingParameters ? pollingFile(options.pollingFileType) : knownFile(name)) {
        geometry = Geometry::of(*known);
    } else {
        err << "zpctl load: no record layout is known for " << name << "\n";
        return 2;
    }

    try {
        std::vector<Place> places;
        std::string text;
        for (long line = 1; std::getline(in, text); ++line) {
            if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
            json object;
            try {
                object = json::parse(text);
            } catch (const json::parse_error&) {
                throw Refused(line, "not a JSON line");
            }
            if (!object.is_object()) throw Refused(line, "not a JSON object");
            places.push_back(geometry->placeOf(line, object));
        }
        std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.offset < b.offset; });
        for (std::size_t i = 1; i < places.size(); ++i)
            if (places[i].offset == places[i - 1].offset)
                throw Refused(places[i].line, places[i].label + " is given twice (also on line " +
                                                  std::to_string(places[i - 1].line) + ")");

        // The file as it is, under the lock of the whole file.
        std::optional<RecordFile> file;
        std::optional<std::optional<RecordFile::Lock>> lock;
        Bytes before;
        if (fileExists(options.path)) {
            file.emplace(options.path, geometry->lockRecordLength(), OpenMode::readWrite);
            lock.emplace(file->lock(0, kLockPatience));
            if (!*lock) {
                err << "zpctl load: " << options.path.string() << " is being saved by another program; try again\n";
                return 1;
            }
            before = readRegularFile(options.path);
        }

        Bytes after = before;
        std::vector<std::string> report;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const Place& place = places[i];
            if (place.offset > after.size())
                throw Refused(place.line, place.label + " lies past the end of the file, which would leave a gap");
            const std::size_t held = std::min(place.length, after.size() - place.offset);
            Bytes stored(after.begin() + static_cast<std::ptrdiff_t>(place.offset),
                         after.begin() + static_cast<std::ptrdiff_t>(place.offset + held));
            if (held < place.length) {
                // A record the file does not hold whole starts as a new one.
                const Bytes fresh = place.rule ? place.rule->layout->newRecord() : Bytes(place.length, 0);
                stored.insert(stored.end(), fresh.begin() + static_cast<std::ptrdiff_t>(held), fresh.end());
            }
            const Bytes storedPart(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(held));
            const Bytes record = editedRecord(place, stored);
            if (record.size() < place.length && (i + 1 < places.size() || after.size() > place.offset + place.length))
                throw Refused(place.line, "a partial " + place.label + " can only end the file");
            const bool isNew = held == 0;
            const Bytes& old = held < place.length ? storedPart : stored;
            // A partial record ends the file; a whole one may lengthen it.
            if (record.size() < place.length || after.size() < place.offset + record.size())
                after.resize(place.offset + record.size());
            std::copy(record.begin(), record.end(), after.begin() + static_cast<std::ptrdiff_t>(place.offset));
            if (isNew) {
                report.push_back(place.label + ": new");
            } else {
                for (const std::string& change : changes(place, old, record)) report.push_back(place.label + ": " + change);
            }
        }

        const std::string shownPath = options.path.string();
        if (after == before) {
            out << "zpctl load: " << shownPath << ": no change\n";
            return 0;
        }
        if (options.dryRun) {
            for (const std::string& line : report) out << line << "\n";
            out << "zpctl load: " << shownPath << ": " << report.size() << (report.size() == 1 ? " change" : " changes")
                << " would be written (dry run: nothing written)\n";
            return 0;
        }
        writeFileAtomically(options.path, after);
        out << "zpctl load: " << shownPath << ": " << report.size() << (report.size() == 1 ? " change" : " changes")
            << " written\n";
        return 0;
    } catch (const Refused& refused) {
        err << "zpctl load: " << options.path.string() << ": " << refused.what() << "; nothing written\n";
        return 1;
    }
}

}  // namespace zp::tools
