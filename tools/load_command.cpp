// zpctl load: records as JSON lines, in the form `zpctl dump` prints them,
// written back into a data file through the same layouts.
//
// A line names its record ("record", or "slot" in the store directory of
// ZPD010) and any of its fields; fields it leaves out, and every record it
// does not name, keep their bytes. A field whose value is what the file
// already holds keeps its bytes too, so that a dump loaded back gives the
// file byte for byte, odd encodings and the masked password included: the
// mask never reaches the file.
//
// The file is read once, and the lines are checked and put into that one
// image of it as they come, each field read once: nothing of a line is kept
// but the bytes it changes, so that a load of millions of records holds the
// file and one block of input. One bad line refuses the whole input and
// nothing is written. The new image is then written whole, beside the file
// and renamed into place, under the lock of the whole file that the
// programs' saves respect, and only if the file is still what was read: the
// lock is not held while the lines come in (a station saving meanwhile is
// not kept waiting), and a change made meanwhile refuses the load rather
// than being overwritten.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/journal.h"
#include "platform/core/cp437.h"
#include "platform/core/errors.h"
#include "platform/files/record_file.h"
#include "platform/files/rewrite.h"
#include "platform/files/whole_file.h"
#include "polling/layouts.h"
#include "store_files/layouts.h"
#include "tools/commands.h"
#include "tools/input_lines.h"
#include "tools/journal_changes.h"
#include "tools/json_line.h"
#include "tools/known_files.h"

namespace zp::tools {

namespace fs = std::filesystem;

namespace {

constexpr auto kLockPatience = std::chrono::seconds(2);
// No record line comes near this; a longer one is no record.
constexpr std::size_t kLongestLine = 1 << 20;
// A record number beyond any file there can be (it would also carry its
// offset past what the arithmetic holds).
constexpr long kMostRecords = 1L << 36;
// The file is compared with what was read in pieces of this size.
constexpr int kCompareChunk = 64 << 10;

// A refused input line.
struct Refused : std::runtime_error {
    // The line number goes into the message here, so the handler has only to print what().
    Refused(long line, const std::string& why) : std::runtime_error("line " + std::to_string(line) + ": " + why) {}
};

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// ---- where a line's record lies

// Where one line's record lies in the file, and how it is read.
struct Place {
    enum class Kind { record, slot, behindSystemRecord };
    Kind kind = Kind::record;
    long number = 0;
    std::size_t index = 0;  // places in file order, from 0, dense
    std::size_t offset = 0;
    std::size_t length = 0;
    std::optional<DumpRule> rule;

    std::string label() const {
        switch (kind) {
            case Kind::record: return "record " + std::to_string(number);
            case Kind::slot: return "slot " + std::to_string(number);
            case Kind::behindSystemRecord: break;
        }
        return "bytes 257-264";
    }
};

const JsonMember* memberNamed(std::span<const JsonMember> members, std::string_view name) {
    for (const JsonMember& member : members)
        if (member.name == name) return &member;
    return nullptr;
}

// The records of a file: equal records from record 1, or the store control
// file's SystemRecord, the eight bytes behind it and the directory slots.
class Geometry {
public:
    static Geometry of(KnownFile known) { return Geometry(std::move(known), false); }
    static Geometry storeControlFile() {
        return Geometry({storeDirectoryEntry::recordLength, [](long) { return std::optional<DumpRule>{}; }}, true);
    }
    int lockRecordLength() const { return known_.recordLength; }
    // The longest file of its kind that is read whole.
    std::uint64_t largest() const { return known_.largest != 0 ? known_.largest : kLargestWholeFile; }
    // The shortest place: how many places a file's bytes can hold at most.
    std::size_t shortestPlace() const {
        return storeControl_ ? storeDirectoryEntry::recordLength : static_cast<std::size_t>(known_.recordLength);
    }

    Place placeOf(long line, std::span<const JsonMember> members) const {
        Place place;
        if (storeControl_ && memberNamed(members, "bytes257_264")) {
            place.kind = Place::Kind::behindSystemRecord;
            place.index = 1;
            place.offset = systemRecord::recordLength;
            place.length = (storeDirectoryEntry::firstSlot - 1) * storeDirectoryEntry::recordLength - place.offset;
            return place;
        }
        const bool slot = storeControl_ && memberNamed(members, "slot");
        const char* key = slot ? "slot" : "record";
        place.kind = slot ? Place::Kind::slot : Place::Kind::record;
        place.number = numberOf(line, members, key);
        const long number = place.number;
        if (!storeControl_) {
            if (number < 1) throw Refused(line, "no record " + std::to_string(number) + " (records count from 1)");
            place.index = static_cast<std::size_t>(number - 1);
            place.offset = place.index * static_cast<std::size_t>(known_.recordLength);
            place.length = static_cast<std::size_t>(known_.recordLength);
            place.rule = known_.rule(number);
        } else if (!slot) {
            if (number != 1) throw Refused(line, "ZPD010 has one record; the store directory is in slots");
            place.length = systemRecord::recordLength;
            place.rule = DumpRule{&systemRecord::layout, {}};
        } else {
            if (number < storeDirectoryEntry::firstSlot)
                throw Refused(line, "no slot " + std::to_string(number) + " (the store directory starts at slot " +
                                        std::to_string(storeDirectoryEntry::firstSlot) + ")");
            place.index = static_cast<std::size_t>(number - storeDirectoryEntry::firstSlot) + 2;
            place.offset = static_cast<std::size_t>(number - 1) * storeDirectoryEntry::recordLength;
            place.length = storeDirectoryEntry::recordLength;
            place.rule = DumpRule{&storeDirectoryEntry::layout, {}};
        }
        return place;
    }

private:
    Geometry(KnownFile known, bool storeControl) : known_(std::move(known)), storeControl_(storeControl) {}

    static long numberOf(long line, std::span<const JsonMember> members, const char* key) {
        const JsonMember* member = memberNamed(members, key);
        if (member == nullptr) throw Refused(line, std::string("no \"") + key + "\" number");
        if (!member->value.whole) throw Refused(line, std::string("\"") + key + "\" is no whole number");
        if (member->value.integer > kMostRecords)
            throw Refused(line, std::string(key) + " " + std::to_string(member->value.integer) +
                                    " lies past the end of the file, which would leave a gap");
        return static_cast<long>(member->value.integer);
    }

    KnownFile known_;
    bool storeControl_;
};

// ---- the names a line may give, per layout

// The names of a line that are no field of a layout.
enum Special : int { sRecord, sSlot, sLayout, sPartial, sLength, sBytes, sBytesBehind, kSpecials };
constexpr std::string_view kSpecialNames[kSpecials] = {"record", "slot",  "layout",      "partial",
                                                       "length", "bytes", "bytes257_264"};

int specialNamed(std::string_view name) {
    for (int i = 0; i < kSpecials; ++i)
        if (kSpecialNames[i] == name) return i;
    return -1;
}

// What one name of a layout stands for: a field, a field that repeats (its
// occurrences in order) or bytes no field covers.
struct Named {
    int id = 0;  // for telling a name given twice, after the specials
    std::string_view name;
    std::vector<const Field*> fields;
    std::size_t rangeStart = 0;
    std::size_t rangeLength = 0;  // bytes no field covers; 0 for a field
};

class LayoutNames {
public:
    explicit LayoutNames(const Layout& layout) {
        for (const Field& field : layout.fields) {
            auto it = std::find_if(named_.begin(), named_.end(), [&](const Named& n) { return n.name == field.name; });
            if (it == named_.end()) {
                named_.push_back({kSpecials + static_cast<int>(named_.size()), field.name, {}, 0, 0});
                it = named_.end() - 1;
            }
            it->fields.push_back(&field);
        }
        // The byte ranges no field covers, named as dump names them.
        std::vector<bool> covered(static_cast<std::size_t>(layout.recordLength), false);
        for (const Field& field : layout.fields)
            for (int i = field.first; i < field.first + field.width; ++i) covered[static_cast<std::size_t>(i - 1)] = true;
        for (std::size_t i = 0; i < covered.size();) {
            if (covered[i]) {
                ++i;
                continue;
            }
            std::size_t last = i;
            while (last + 1 < covered.size() && !covered[last + 1]) ++last;
            rangeNames_.push_back(std::make_unique<std::string>("bytes" + std::to_string(i + 1) + "_" +
                                                                std::to_string(last + 1)));
            named_.push_back({kSpecials + static_cast<int>(named_.size()), *rangeNames_.back(), {}, i, last - i + 1});
            i = last + 1;
        }
        for (const Named& n : named_) byName_.emplace(n.name, &n);
    }
    int count() const { return kSpecials + static_cast<int>(named_.size()); }

    // What `name` stands for, none for a name the layout does not have.
    // `hint` is where the name after the last one found stands: dump
    // writes the names in their order, so most lookups are one comparison.
    const Named* find(std::string_view name, std::size_t& hint) const {
        if (hint < named_.size() && named_[hint].name == name) return &named_[hint++];
        const auto it = byName_.find(name);
        if (it == byName_.end()) return nullptr;
        hint = static_cast<std::size_t>(it->second - named_.data()) + 1;
        return it->second;
    }

private:
    std::vector<std::unique_ptr<std::string>> rangeNames_;
    std::vector<Named> named_;
    std::unordered_map<std::string_view, const Named*> byName_;
};

// ---- the values of fields

// The code page 437 bytes of a UTF-8 text as dump writes it: code points
// below 128 stand for themselves, the others for the byte whose glyph they
// are. False for a character code page 437 does not have.
bool cp437Text(std::string_view text, Bytes& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            bytes.push_back(lead);
            ++i;
            continue;
        }
        // The line reader let only whole UTF-8 characters through.
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        char32_t code = lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        const std::optional<std::uint8_t> byte = cp437::fromUnicode(code);
        if (!byte) return false;
        bytes.push_back(*byte);
    }
    return true;
}

// Hex digits into bytes; false for anything but pairs of hex digits.
bool fromHex(std::string_view digits, Bytes& bytes) {
    bytes.clear();
    if (digits.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = hexDigit(digits[i]);
        const int low = hexDigit(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return true;
}

// The number dump shows for a single: the shortest text that reads back as
// the single, read as the number a line gives.
double shownSingle(float value) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shown = 0;
    std::from_chars(text, written.ptr, shown);
    return shown;
}

// ---- one load

// The changes of one input to one file: the file's image, changed line by
// line, and what lies past the file's end until all lines are in.
class Load {
public:
    Load(Geometry geometry, Bytes file, bool listChanges)
        : geometry_(std::move(geometry)),
          image_(std::move(file)),
          fileLength_(image_.size()),
          listChanges_(listChanges),
          given_(fileLength_ / geometry_.shortestPlace() + 3, false) {}

    void take(long line, const JsonLine& json);
    // Puts what lies past the end of the file in its place; refuses a gap.
    void finish();

    const Bytes& image() const { return image_; }
    bool changed() const { return changed_; }
    long changeCount() const { return changeCount_; }
    // The changes as "record 3: name old -> new", in file order.
    std::vector<std::string> changeList() {
        std::stable_sort(changeList_.begin(), changeList_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> list;
        for (auto& [offset, text] : changeList_) list.push_back(std::move(text));
        return list;
    }

private:
    // A record that lies past the end of the file as it is until the lines
    // before it in file order are in, or that ends the file.
    struct Pending {
        long line;
        Place place;
        Bytes bytes;
    };

    const LayoutNames& namesOf(const Layout& layout);
    void edit(long line, const Place& place, std::span<const JsonMember> members, std::span<const std::uint8_t> stored,
              const JsonLine& json);
    void editFields(long line, const Place& place, std::span<const JsonMember> members,
                    std::span<const std::uint8_t> stored, const JsonLine& json);
    void storeField(long line, const Field& field, std::string_view name, const JsonValue& value);
    void noteChanges(const Place& place, std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                     bool isNew);
    void note(const Place& place, std::string text) {
        ++changeCount_;
        if (listChanges_) changeList_.emplace_back(place.offset, place.label() + ": " + text);
    }
    // Whether the place was given on an earlier line; notes it as given.
    long givenBefore(const Place& place, long line);

    Geometry geometry_;
    Bytes image_;
    std::size_t fileLength_;
    bool listChanges_;
    std::vector<bool> given_;  // each place of the file, whether a line gave it
    std::vector<std::pair<std::size_t, long>> unusualLines_;  // place and line, where not a dump's
    std::map<std::size_t, long> laterLines_;
    std::map<std::size_t, Pending> pending_;
    std::size_t lastOffset_ = 0;
    long lastOffsetLine_ = 0;
    bool changed_ = false;
    long changeCount_ = 0;
    std::vector<std::pair<std::size_t, std::string>> changeList_;
    std::map<const Layout*, std::unique_ptr<LayoutNames>> names_;
    std::vector<long> seen_;  // the line that last gave each name of the layout at hand
    // Scratch, kept between lines.
    Bytes record_;
    Bytes shown_;
    Bytes value_;
};

const LayoutNames& Load::namesOf(const Layout& layout) {
    std::unique_ptr<LayoutNames>& names = names_[&layout];
    if (!names) names = std::make_unique<LayoutNames>(layout);
    return *names;
}

long Load::givenBefore(const Place& place, long line) {
    // Places up to the end of the image so far are told by one bit each,
    // which grow only as records are added; others (a record far past the
    // end, refused in the end) by a map. A place's line is kept only when it
    // is not the place's own line in a dump: most often none is.
    const std::size_t index = place.index;
    if (index < given_.size() || index <= image_.size() / geometry_.shortestPlace() + 1024) {
        if (index >= given_.size()) given_.resize(index + 1, false);
        if (given_[index]) {
            for (auto it = unusualLines_.rbegin(); it != unusualLines_.rend(); ++it)
                if (it->first == index) return it->second;
            return static_cast<long>(index) + 1;
        }
        given_[index] = true;
        if (line != static_cast<long>(index) + 1) unusualLines_.emplace_back(index, line);
        return 0;
    }
    const auto [it, added] = laterLines_.emplace(index, line);
    return added ? 0 : it->second;
}

void Load::take(long line, const JsonLine& json) {
    if (json.value().kind != JsonKind::object) throw Refused(line, "not a JSON object");
    const std::span<const JsonMember> members = json.members();
    const Place place = geometry_.placeOf(line, members);
    if (const long earlier = givenBefore(place, line))
        throw Refused(line, place.label() + " is given twice (also on line " + std::to_string(earlier) + ")");
    if (place.offset >= lastOffset_) {
        lastOffset_ = place.offset;
        lastOffsetLine_ = line;
    }

    // The record as the file holds it; a record the file does not hold
    // whole starts as a new one.
    const std::size_t held = place.offset < fileLength_ ? std::min(place.length, fileLength_ - place.offset) : 0;
    std::span<const std::uint8_t> stored;
    Bytes fresh;
    if (held == place.length) {
        stored = std::span<const std::uint8_t>(image_).subspan(place.offset, place.length);
    } else {
        fresh = place.rule ? place.rule->layout->newRecord() : Bytes(place.length, 0);
        if (held > 0) std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(place.offset), held, fresh.begin());
        stored = fresh;
    }
    edit(line, place, members, stored, json);

    const bool whole = record_.size() == place.length;
    if (whole && held == place.length) {
        noteChanges(place, stored, record_, false);
        if (!std::equal(record_.begin(), record_.end(), stored.begin())) {
            std::copy(record_.begin(), record_.end(), image_.begin() + static_cast<std::ptrdiff_t>(place.offset));
            changed_ = true;
        }
        return;
    }
    noteChanges(place, stored.first(held), record_, held == 0);
    if (whole && held == 0 && place.offset == image_.size()) {
        // The next record after the end, as lines in file order give it.
        image_.insert(image_.end(), record_.begin(), record_.end());
        changed_ = true;
        return;
    }
    pending_.emplace(place.offset, Pending{line, place, record_});
}

void Load::finish() {
    for (auto& [offset, pending] : pending_) {
        const Place& place = pending.place;
        if (offset > image_.size())
            throw Refused(pending.line, place.label() + " lies past the end of the file, which would leave a gap");
        if (pending.bytes.size() < place.length) {
            if (offset != lastOffset_ || fileLength_ > offset + place.length)
                throw Refused(pending.line, "a partial " + place.label() + " can only end the file");
            const std::size_t end = offset + pending.bytes.size();
            if (end != image_.size() ||
                !std::equal(pending.bytes.begin(), pending.bytes.end(), image_.begin() + static_cast<std::ptrdiff_t>(offset)))
                changed_ = true;
            image_.resize(offset);
            image_.insert(image_.end(), pending.bytes.begin(), pending.bytes.end());
            continue;
        }
        const std::size_t end = offset + pending.bytes.size();
        if (end > image_.size()) {
            image_.resize(end);
            changed_ = true;
        }
        const auto into = image_.begin() + static_cast<std::ptrdiff_t>(offset);
        if (!std::equal(pending.bytes.begin(), pending.bytes.end(), into)) changed_ = true;
        std::copy(pending.bytes.begin(), pending.bytes.end(), into);
    }
    pending_.clear();
}

// The record as the line makes it from `stored`, into record_.
void Load::edit(long line, const Place& place, std::span<const JsonMember> members,
                std::span<const std::uint8_t> stored, const JsonLine& json) {
    const auto hexOf = [&](const JsonValue& value, std::string_view name) {
        if (value.kind != JsonKind::string) throw Refused(line, quoted(name) + " takes hex digits in quotes");
        if (!fromHex(value.text, value_))
            throw Refused(line, quoted(name) + (value.text.size() % 2 != 0 ? " has an odd number of hex digits"
                                                                          : " holds something other than hex digits"));
    };
    if (!place.rule) {
        // Bytes no layout describes: given whole, or shorter at the end.
        const JsonValue* bytes = nullptr;
        std::string_view bytesName;
        bool seen[kSpecials] = {};
        for (const JsonMember& member : members) {
            const int special = specialNamed(member.name);
            if (special != sRecord && special != sSlot && special != sBytes && special != sBytesBehind)
                throw Refused(line, place.label() + " has no field " + quoted(member.name));
            if (seen[special]) throw Refused(line, quoted(member.name) + " is given twice");
            seen[special] = true;
            if ((special == sBytes || special == sBytesBehind) && (bytes == nullptr || special == sBytes)) {
                bytes = &member.value;
                bytesName = member.name;
            }
        }
        if (bytes == nullptr) throw Refused(line, place.label() + " is given without its \"bytes\"");
        hexOf(*bytes, bytesName);
        if (value_.size() > place.length)
            throw Refused(line, place.label() + " holds " + std::to_string(place.length) + " bytes, the value has " +
                                    std::to_string(value_.size()));
        record_ = value_;
        return;
    }
    const Layout& layout = *place.rule->layout;
    const JsonMember* partial = memberNamed(members, "partial");
    if (partial != nullptr && partial->value.kind != JsonKind::boolean)
        throw Refused(line, "\"partial\" takes true or false");
    if (const JsonMember* named = memberNamed(members, "layout");
        named != nullptr && (named->value.kind != JsonKind::string || named->value.text != layout.name))
        throw Refused(line, place.label() + " is laid out as " + std::string(layout.name) + ", not as " +
                                shownValue(named->value));
    if (partial == nullptr || !partial->value.truth) {
        editFields(line, place, members, stored, json);
        return;
    }

    // A record the file holds only the first bytes of: those bytes.
    const JsonValue* bytes = nullptr;
    const JsonValue* length = nullptr;
    bool seen[kSpecials] = {};
    for (const JsonMember& member : members) {
        const int special = specialNamed(member.name);
        if (special < 0 || special == sBytesBehind)
            throw Refused(line, "a partial " + place.label() + " has no field " + quoted(member.name));
        if (seen[special]) throw Refused(line, quoted(member.name) + " is given twice");
        seen[special] = true;
        if (special == sBytes) bytes = &member.value;
        if (special == sLength) length = &member.value;
    }
    if (bytes == nullptr) throw Refused(line, "\"bytes\" takes hex digits in quotes");
    hexOf(*bytes, "bytes");
    if (value_.size() >= place.length) throw Refused(line, "a partial " + place.label() + " is shorter than a record");
    if (length != nullptr && (!length->whole || length->integer != static_cast<std::int64_t>(value_.size())))
        throw Refused(line, "the \"length\" of " + place.label() + " is not that of its bytes");
    record_ = value_;
    // A masked secret shown in the bytes keeps the file's bytes.
    shown_ = shownBytes(stored, *place.rule);
    for (std::size_t i = 0; i < record_.size(); ++i)
        if (shown_[i] != stored[i] && record_[i] == shown_[i]) record_[i] = stored[i];
}

void Load::editFields(long line, const Place& place, std::span<const JsonMember> members,
                      std::span<const std::uint8_t> stored, const JsonLine& json) {
    const Layout& layout = *place.rule->layout;
    const LayoutNames& names = namesOf(layout);
    record_.assign(stored.begin(), stored.end());
    shown_ = place.rule->masked ? shownBytes(stored, *place.rule) : record_;
    if (seen_.size() < static_cast<std::size_t>(names.count())) seen_.resize(static_cast<std::size_t>(names.count()), 0);
    const auto once = [&](int id, std::string_view name) {
        long& last = seen_[static_cast<std::size_t>(id)];
        if (last == line) throw Refused(line, quoted(name) + " is given twice");
        last = line;
    };
    std::size_t hint = 0;
    for (const JsonMember& member : members) {
        const std::string_view name = member.name;
        const Named* named = names.find(name, hint);
        if (named == nullptr) {
            const int special = specialNamed(name);
            if (special != sRecord && special != sSlot && special != sLayout && special != sPartial)
                throw Refused(line, std::string(layout.name) + " has no field " + quoted(name));
            once(special, name);
            continue;
        }
        once(named->id, name);
        const JsonValue& value = member.value;
        if (named->rangeLength > 0) {
            if (value.kind != JsonKind::string) throw Refused(line, quoted(name) + " takes hex digits in quotes");
            if (!fromHex(value.text, value_))
                throw Refused(line, quoted(name) + (value.text.size() % 2 != 0 ? " has an odd number of hex digits"
                                                                               : " holds something other than hex digits"));
            if (value_.size() != named->rangeLength)
                throw Refused(line, quoted(name) + " holds " + std::to_string(named->rangeLength) +
                                        " bytes, the value has " + std::to_string(value_.size()));
            std::copy(value_.begin(), value_.end(), record_.begin() + static_cast<std::ptrdiff_t>(named->rangeStart));
            continue;
        }
        if (named->fields.size() == 1) {
            storeField(line, *named->fields.front(), name, value);
            continue;
        }
        if (value.kind != JsonKind::list || value.count != named->fields.size())
            throw Refused(line, quoted(name) + " takes a list of " + std::to_string(named->fields.size()) + " values");
        const std::span<const JsonValue> values = json.elements(value);
        for (std::size_t i = 0; i < values.size(); ++i)
            storeField(line, *named->fields[i], std::string(name) + "[" + std::to_string(i + 1) + "]", values[i]);
    }
}

// Puts `value` into `field` of record_. A value the record shows for the
// field already leaves its bytes as they are.
void Load::storeField(long line, const Field& field, std::string_view name, const JsonValue& value) {
    const auto first = static_cast<std::size_t>(field.first - 1);
    const auto width = static_cast<std::size_t>(field.width);
    const std::span<const std::uint8_t> shown = std::span<const std::uint8_t>(shown_).subspan(first, width);
    const auto into = record_.begin() + static_cast<std::ptrdiff_t>(first);
    RecordView view(record_);
    const auto wholeIn = [&](double low, double high) {
        if (value.kind != JsonKind::number) throw Refused(line, quoted(name) + " takes a number");
        const double number = value.number;
        if (number != std::floor(number) || number < low || number > high)
            throw Refused(line, quoted(name) + " takes a whole number from " + std::to_string(static_cast<long>(low)) +
                                    " to " + std::to_string(static_cast<long>(high)));
        view.setNumber(field, number);
    };
    switch (field.encoding) {
        case Encoding::text: {
            if (value.kind != JsonKind::string) throw Refused(line, quoted(name) + " takes a text in quotes");
            if (!cp437Text(value.text, value_))
                throw Refused(line, quoted(name) + " holds a character that code page 437 does not have");
            if (std::equal(value_.begin(), value_.end(), shown.begin(), shown.end())) return;
            if (value_.size() > width)
                throw Refused(line, quoted(name) + " holds " + std::to_string(width) + " characters, the value has " +
                                        std::to_string(value_.size()));
            std::fill(std::copy(value_.begin(), value_.end(), into), into + static_cast<std::ptrdiff_t>(width), ' ');
            return;
        }
        case Encoding::raw: {
            if (value.kind != JsonKind::string) throw Refused(line, quoted(name) + " takes hex digits in quotes");
            if (value.text == hex(shown)) return;
            if (!fromHex(value.text, value_))
                throw Refused(line, quoted(name) + (value.text.size() % 2 != 0 ? " has an odd number of hex digits"
                                                                               : " holds something other than hex digits"));
            if (value_.size() != width)
                throw Refused(line, quoted(name) + " holds " + std::to_string(width) + " bytes, the value has " +
                                        std::to_string(value_.size()));
            std::copy(value_.begin(), value_.end(), into);
            return;
        }
        case Encoding::integer:
            if (value.kind == JsonKind::number && value.number == ConstRecordView(shown_).number(field)) return;
            wholeIn(-32768, 32767);
            return;
        case Encoding::codeByte:
            if (value.kind == JsonKind::number && value.number == shown[0]) return;
            wholeIn(0, 255);
            return;
        case Encoding::single:
        case Encoding::mbfDouble: {
            if (value.kind != JsonKind::number) throw Refused(line, quoted(name) + " takes a number");
            if (field.encoding == Encoding::single) {
                if (value.number == shownSingle(floatFromMbfSingle(shown.first<4>()))) return;
            } else if (value.number == doubleFromMbfDouble(shown.first<8>())) {
                return;
            }
            try {
                view.setNumber(field, value.number);
            } catch (const RuntimeError&) {
                throw Refused(line, quoted(name) + " cannot hold " + shownValue(value));
            }
            return;
        }
    }
}

// The fields of a record whose shown values differ, each "name old -> new".
void Load::noteChanges(const Place& place, std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                       bool isNew) {
    if (isNew) {
        note(place, "new");
        return;
    }
    if (std::equal(before.begin(), before.end(), after.begin(), after.end())) return;
    if (!place.rule || before.size() != place.length || after.size() != place.length) {
        note(place, std::to_string(after.size()) + " bytes " + hex(after));
        return;
    }
    const std::vector<Field>& fields = place.rule->layout->fields;
    const Bytes shownBefore = listChanges_ ? shownBytes(before, *place.rule) : Bytes();
    const Bytes shownAfter = listChanges_ ? shownBytes(after, *place.rule) : Bytes();
    const long notedBefore = changeCount_;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& field = fields[i];
        const auto from = before.subspan(static_cast<std::size_t>(field.first - 1), static_cast<std::size_t>(field.width));
        const auto to = after.subspan(static_cast<std::size_t>(field.first - 1), static_cast<std::size_t>(field.width));
        if (std::equal(from.begin(), from.end(), to.begin(), to.end())) continue;
        if (!listChanges_) {
            ++changeCount_;
            continue;
        }
        std::size_t nth = 0;
        std::size_t occurrences = 0;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (fields[k].name != field.name) continue;
            ++occurrences;
            if (k <= i) ++nth;
        }
        std::string text(field.name);
        if (occurrences > 1) text += '[' + std::to_string(nth) + ']';
        note(place, text + " " + fieldValue(field, shownBefore) + " -> " + fieldValue(field, shownAfter));
    }
    if (changeCount_ == notedBefore) note(place, "bytes no field names");
}

// ---- the file

// A fingerprint of a file's bytes, taken in pieces of kCompareChunk.
std::uint64_t fingerprint(std::span<const std::uint8_t> bytes) {
    std::uint64_t print = bytes.size();
    for (std::size_t at = 0; at < bytes.size(); at += kCompareChunk) {
        const std::size_t length = std::min<std::size_t>(kCompareChunk, bytes.size() - at);
        const std::string_view piece(reinterpret_cast<const char*>(bytes.data() + at), length);
        print = print * 0x9E3779B97F4A7C15ULL + std::hash<std::string_view>{}(piece);
    }
    return print;
}

// Whether the file open (and locked) in `file` holds what had the print.
bool stillHolds(const RecordFile& file, std::uint64_t length, std::uint64_t print) {
    if (file.lengthBytes() != length) return false;
    std::uint64_t now = length;
    for (long piece = 1; static_cast<std::uint64_t>(piece - 1) * kCompareChunk < length; ++piece) {
        const Bytes bytes = file.read(piece);
        const std::size_t size =
            std::min<std::uint64_t>(kCompareChunk, length - static_cast<std::uint64_t>(piece - 1) * kCompareChunk);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), size);
        now = now * 0x9E3779B97F4A7C15ULL + std::hash<std::string_view>{}(text);
    }
    return now == print;
}

struct Options {
    int pollingFileType = 0;
    bool dryRun = false;
    std::optional<std::string> layout;
    fs::path path;
};

constexpr const char* kUsage = "usage: zpctl load [--dry-run] [--type N] [--layout NAME] FILE < LINES\n";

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
        } else if (args[i] == "--layout" && i + 1 < args.size()) {
            options.layout = args[++i];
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

// The reasons the line reader gives, in the tool's words.
Refused refusalOf(long line, const JsonRefusal& refusal) {
    switch (refusal.why) {
        case JsonRefusal::Why::tooDeep:
            return Refused(line, "lists and objects nest more than " + std::to_string(JsonLine::kMaxDepth) +
                                     " deep; a record's line nests two");
        case JsonRefusal::Why::numberTooLarge:
            return Refused(line, "the number " + refusal.what.substr(0, 40) + (refusal.what.size() > 40 ? "..." : "") +
                                     " (column " + std::to_string(refusal.column) +
                                     ") is larger than any field can hold");
        case JsonRefusal::Why::notJson: break;
    }
    return Refused(line, "not a JSON line (column " + std::to_string(refusal.column) + ": " + refusal.what + ")");
}

// The new file, its changes journaled first (each field as dump names it).
void writeJournaled(const Options& options, const std::string& name, std::span<const std::uint8_t> image) {
    journal::Entry entry(journalDirectoryFor(options.path), "zpctl");
    entry.add(fileChangesOf(options.path, name, options.pollingFileType, image));
    entry.expectFile(options.path, image);
    entry.write();
    writeFileAtomically(options.path, image);
    entry.landed();
}

}  // namespace

int loadCommand(const Args& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (asksForHelp(args)) {
        out << kUsage
            << "\n"
               "Writes records given as JSON lines, in the form `zpctl dump FILE` prints\n"
               "them, into FILE. A line names its record and any of its fields; what it\n"
               "leaves out keeps its bytes, and so does a masked password. Every line is\n"
               "checked first: a value that does not fit its field, an unknown field or\n"
               "one given twice, a record number past the end of the file, a number\n"
               "beyond any field, lists nested deeper than a record's or a line that is\n"
               "not JSON refuses the whole input, with its line number, and nothing is\n"
               "written. The file is rewritten whole, beside its name and renamed into\n"
               "place, if no other program changed it while the lines were read.\n"
               "\n"
               "  --dry-run       only say what would change\n"
               "  --type N        the file type (1-4) of a polling parameter file\n"
               "  --layout NAME   write FILE with the layout of the file NAME, whatever\n"
               "                  FILE is called (as for zpctl dump)\n";
        return 0;
    }
    Options options;
    if (const int status = parse(args, options, err); status != 0) return status;
    std::string name = options.path.filename().string();
    if (options.layout) {
        const std::optional<std::string> named = fileNamedByLayout(*options.layout);
        if (!named) {
            err << "zpctl load: no layout \"" << *options.layout << "\" (zpctl dump --list-layouts lists them)\n";
            return 2;
        }
        name = *named;
    }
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
        err << "zpctl load: no record layout is known for " << name << " (--layout NAME names one)\n";
        return 2;
    }

    const std::string shownPath = options.path.string();
    try {
        // The file as it is now; checked again under the lock before the write.
        const bool existed = !isMissing(options.path);
        Bytes file;
        if (existed)
            file = RecordFile(options.path, geometry->lockRecordLength(), OpenMode::readOnly).readAll(geometry->largest());
        const std::uint64_t length = file.size();
        const std::uint64_t print = fingerprint(file);

        Load load(*geometry, std::move(file), options.dryRun);
        InputLines lines(in, kLongestLine);
        JsonLine json;
        try {
            while (const std::optional<std::string_view> text = lines.next()) {
                if (text->find_first_not_of(" \t\r") == std::string_view::npos) continue;
                if (const std::optional<JsonRefusal> refusal = json.read(*text)) throw refusalOf(lines.number(), *refusal);
                load.take(lines.number(), json);
            }
        } catch (const InputLines::TooLong& tooLong) {
            throw Refused(tooLong.line, std::string("longer than any record's line (") +
                                            std::to_string(kLongestLine) + " bytes)");
        }
        load.finish();

        if (!load.changed()) {
            out << "zpctl load: " << shownPath << ": no change\n";
            return 0;
        }
        const long count = load.changeCount();
        const std::string changes = std::to_string(count) + (count == 1 ? " change" : " changes");
        if (options.dryRun) {
            for (const std::string& line : load.changeList()) out << line << "\n";
            out << "zpctl load: " << shownPath << ": " << changes << " would be written (dry run: nothing written)\n";
            return 0;
        }

        const auto changedMeanwhile = [&] {
            err << "zpctl load: " << shownPath
                << ": another program changed the file while the lines were read; nothing written (load them again)\n";
            return 1;
        };
        if (existed) {
            if (isMissing(options.path)) return changedMeanwhile();
            RecordFile locked(options.path, kCompareChunk, OpenMode::readWrite);
            const std::optional<RecordFile::Lock> lock = locked.lock(0, kLockPatience);
            if (!lock) {
                err << "zpctl load: " << shownPath << " is being saved by another program; try again\n";
                return 1;
            }
            if (!stillHolds(locked, length, print)) return changedMeanwhile();
            writeJournaled(options, name, load.image());
        } else {
            if (!isMissing(options.path)) return changedMeanwhile();
            writeJournaled(options, name, load.image());
        }
        out << "zpctl load: " << shownPath << ": " << changes << " written\n";
        return 0;
    } catch (const Refused& refused) {
        err << "zpctl load: " << shownPath << ": " << refused.what() << "; nothing written\n";
        return 1;
    }
}

}  // namespace zp::tools
