// The files zpctl knows by name, and the layouts of their records.

#include "tools/known_files.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "file_reset/layouts.h"
#include "polling/layouts.h"
#include "store_files/layouts.h"
#include "system_options/layouts.h"

namespace zp::tools {

namespace {

// Resolves data file names, whatever their case, through one table that pairs each declared file
// with a record length and a rule; the rule turns a record number into a layout, or into nothing.
// Lookup by file name, lookup by layout name and the listing each build that table afresh and walk
// it, so a row added there reaches all three. The store control file and the polling parameter
// files are not in the table: the listing and the layout lookup add them by hand, and a parameter
// file's layouts come from a file type that the caller supplies.
std::string upper(std::string text) {
    // std::toupper is undefined for negative values other than EOF, and a plain char above 127 may
    // be negative, hence the cast to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Keeps only the layout's address, so the layout must outlive the rule. No field is masked.
std::optional<DumpRule> always(const Layout& layout) { return DumpRule{&layout, {}}; }

}  // namespace

// A per-store name needs at least one character behind the prefix: with "ZPDMISC." declared,
// "zpdmisc.004" matches and "ZPDMISC." alone does not. What follows the prefix is not examined
// here.
bool isNamed(const std::string& fileName, const DataFile& file) {
    const std::string name = upper(fileName);
    const std::string declared = upper(std::string(file.name));
    return file.perStore ? startsWith(name, declared) && name.size() > declared.size() : name == declared;
}

namespace {

struct Declared {
    const DataFile* file;
    KnownFile known;
};

std::vector<Declared> declaredFiles() {
    const auto onlyRecord1 = [](const Layout& layout) {
        // The returned rule outlives this call and refers to the layout itself, so pass only
        // layouts that live as long as the program, never a temporary.
        return [&layout](long r) -> std::optional<DumpRule> {
            if (r == 1) return always(layout);
            return std::nullopt;
        };
    };
    const auto every = [](const Layout& layout) {
        return [&layout](long) -> std::optional<DumpRule> { return always(layout); };
    };
    namespace so = systemOptions;
    // Rows leave `largest` at its default of 0; knownFile fills it in from the declaration. Names
    // are tried in this order and the first match wins.
    std::vector<Declared> files = {
        {&storeControlRecord::file, {storeControlRecord::recordLength, every(storeControlRecord::layout)}},
        {&daypartTable::file,
         {daypartTable::recordLength,
          [](long r) -> std::optional<DumpRule> {
              // Two kinds of record share this file, told apart by number alone; any other number
              // has no layout and is handled as bytes.
              if (r == daypartTable::recordNumber) return always(daypartTable::layout);
              if (r == timeClockSettings::recordNumber) return always(timeClockSettings::layout);
              return std::nullopt;
          }}},
        {&periodCalendar::file, {periodCalendar::recordLength, onlyRecord1(periodCalendar::layout)}},
        {&driveSpecRecord::file, {driveSpecRecord::recordLength, onlyRecord1(driveSpecRecord::layout)}},
        {&ringOut2Record::file, {ringOut2Record::recordLength, every(ringOut2Record::layout)}},
        {&ringOutRecord::file, {ringOutRecord::recordLength, every(ringOutRecord::layout)}},
        {&projectionHistoryRecord::file, {projectionHistoryRecord::recordLength, every(projectionHistoryRecord::layout)}},
        {&employeeRecord::file, {employeeRecord::recordLength, every(employeeRecord::layout)}},
        {&inventoryItemRecord::file, {inventoryItemRecord::recordLength, every(inventoryItemRecord::layout)}},
        {&reportDirectoryEntry::file, {reportDirectoryEntry::recordLength, every(reportDirectoryEntry::layout)}},
        {&commParamRecord::file, {commParamRecord::recordLength, every(commParamRecord::layout)}},
        {&polling::adjectiveRecord::file,
         {polling::adjectiveRecord::recordLength, onlyRecord1(polling::adjectiveRecord::layout)}},
        {&polling::hourlyActivityRecord::file,
         {polling::hourlyActivityRecord::recordLength, onlyRecord1(polling::hourlyActivityRecord::layout)}},
        {&polling::jobCodeRecord::file, {polling::jobCodeRecord::recordLength, every(polling::jobCodeRecord::layout)}},
        {&polling::crossReferenceTable::file,
         {polling::crossReferenceTable::recordLength,
          [](long r) -> std::optional<DumpRule> {
              namespace pl = polling;
              // The leading records, up to `tables`, share one layout, and the department numbers
              // have a record of their own. The range is tested first, so it would win if the two
              // ever overlapped.
              if (r >= 1 && r <= pl::crossReferenceTable::tables) return always(pl::crossReferenceTable::layout);
              if (r == pl::departmentNumbers::recordNumber) return always(pl::departmentNumbers::layout);
              return std::nullopt;
          }}},
        {&so::printerCodeRecord::file, {so::printerCodeRecord::recordLength, onlyRecord1(so::printerCodeRecord::layout)}},
        {&so::hourlyFiguresRecord::file, {so::hourlyFiguresRecord::recordLength, every(so::hourlyFiguresRecord::layout)}},
        {&so::availabilityRecord::file, {so::availabilityRecord::recordLength, every(so::availabilityRecord::layout)}},
        // Every record is read as the modem setup, so that no password can
        // show as bytes.
        {&so::modemSetupRecord::file,
         {so::modemSetupRecord::recordLength,
          [](long) -> std::optional<DumpRule> {
              return DumpRule{&so::modemSetupRecord::layout, so::modemSetupRecord::communicationsPassword};
          }}},
    };
    return files;
}

std::string upperName(std::string_view name) { return upper(std::string(name)); }

// The distinct layouts of a file's records, in the order of its records.
std::vector<std::string_view> layoutsOf(const KnownFile& known) {
    std::vector<std::string_view> names;
    // A rule can only be asked, not enumerated, so records 1 to 200 are probed. A layout first
    // used beyond record 200 would be absent from the listing and from fileNamedByLayout. Repeats
    // are dropped by name: records 1 and 2 of polling type 1 share a layout, which is listed once.
    for (long r = 1; r <= 200; ++r)
        if (const std::optional<DumpRule> rule = known.rule(r))
            if (std::find(names.begin(), names.end(), rule->layout->name) == names.end())
                names.push_back(rule->layout->name);
    return names;
}

std::string joined(const std::vector<std::string_view>& names) {
    std::string text;
    for (std::string_view name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

// How a file of the layout is named: "ZPDPCT", "ZPDMISC.NNN".
std::string listedName(const DataFile& file) {
    return std::string(file.name) + (file.perStore ? "NNN" : "");
}

}  // namespace

std::optional<KnownFile> knownFile(const std::string& fileName) {
    for (const auto& [file, known] : declaredFiles()) {
        if (!isNamed(fileName, *file)) continue;
        // The table is const and goes away on return, so the entry is copied before its size bound
        // is set.
        KnownFile found = known;
        found.largest = file->largest;
        return found;
    }
    return std::nullopt;
}

std::vector<LayoutListing> layoutListings() {
    std::vector<LayoutListing> listings;
    listings.push_back({listedName(systemRecord::file), "",
                        std::string(systemRecord::layout.name) + ", " + std::string(storeDirectoryEntry::layout.name)});
    for (const auto& [file, known] : declaredFiles()) listings.push_back({listedName(*file), "", joined(layoutsOf(known))});
    // The result is dereferenced unchecked, which holds because pollingFile has a case for each of
    // 1 to 4; extend both together.
    for (int type = 1; type <= 4; ++type)
        listings.push_back({listedName(polling::parameterFile), "--type " + std::to_string(type),
                            joined(layoutsOf(*pollingFile(type)))});
    // The four polling entries have equal names, so only a stable sort guarantees that they stay
    // in type order.
    std::stable_sort(listings.begin(), listings.end(),
                     [](const LayoutListing& a, const LayoutListing& b) { return upperName(a.file) < upperName(b.file); });
    return listings;
}

std::optional<std::string> fileNamedByLayout(std::string_view layoutName) {
    std::vector<const DataFile*> files = {&systemRecord::file, &polling::parameterFile};
    // Runs parallel to `files`: entry i holds the layouts of file i, so both must grow together.
    // The polling parameter file has an empty list and is therefore found by its file name only.
    std::vector<std::vector<std::string_view>> layouts = {
        {systemRecord::layout.name, storeDirectoryEntry::layout.name}, {}};
    for (const auto& [file, known] : declaredFiles()) {
        files.push_back(file);
        layouts.push_back(layoutsOf(known));
    }
    const std::string wanted = upperName(layoutName);
    // The file's own name, a per-store one with or without its store...
    for (const DataFile* file : files) {
        const std::string declared = upperName(file->name);
        const std::string bare = file->perStore && declared.ends_with(".") ? declared.substr(0, declared.size() - 1) : declared;
        // Any accepted spelling of a per-store file gives the same answer: "ZPDMISC", "zpdmisc."
        // and "ZPDMISC.004" all return "ZPDMISC.001". The store asked for is dropped; the "001" is
        // there because isNamed rejects a bare prefix.
        if (wanted == declared || wanted == bare || (file->perStore && wanted == declared + "NNN") ||
            (file->perStore && isNamed(std::string(layoutName), *file)))
            return std::string(file->name) + (file->perStore ? "001" : "");
    }
    // ...or the layout of its records, when no other file has it.
    std::optional<std::string> found;
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::string_view name : layouts[i])
            if (upperName(name) == wanted) {
                // A second file with the same layout makes the name ambiguous, so nothing is
                // returned rather than the first match. The break below moves on to the next file,
                // so one file cannot count twice.
                if (found) return std::nullopt;
                found = std::string(files[i]->name) + (files[i]->perStore ? "001" : "");
                break;
            }
    return found;
}

std::optional<KnownFile> pollingFile(int fileType) {
    namespace pl = polling;
    const auto byRecord = [](std::vector<const Layout*> layouts) {
        // The list is captured by value because the rule outlives this call. Record r uses entry r
        // - 1: with five layouts, record 5 takes the last, while records 0 and 6 have none.
        return [layouts](long r) -> std::optional<DumpRule> {
            if (r < 1 || r > static_cast<long>(layouts.size())) return std::nullopt;
            return always(*layouts[static_cast<std::size_t>(r - 1)]);
        };
    };
    switch (fileType) {
    case 1:
        return KnownFile{pl::recordLength,
                         byRecord({&pl::lookupRecord1::layout, &pl::lookupRecord1::layout, &pl::lookupTailRecord1::layout,
                                   &pl::pollingTableRecord::layout, &pl::hourlyTypeRecord::layout})};
    case 2:
        return KnownFile{pl::recordLength, byRecord({&pl::lookupRecord2::layout, &pl::pollingCommandRecord::layout})};
    case 3:
        return KnownFile{pl::recordLength, byRecord({&pl::lookupRecord3::layout, &pl::textSlotRecord3::layout})};
    case 4:
        return KnownFile{pl::recordLength, byRecord({&pl::dataBlockRecord::layout})};
    default:
        return std::nullopt;
    }
}


bool isStoreControlFile(const std::string& fileName) { return isNamed(fileName, systemRecord::file); }

Bytes shownBytes(std::span<const std::uint8_t> record, const DumpRule& rule) {
    Bytes shown(record.begin(), record.end());
    if (rule.masked) {
        const std::string& mask = systemOptions::kPasswordMask;
        for (int i = 0; i < rule.masked->width; ++i) {
            // Field positions count from 1, so a field starting at 5 begins at index 4. The mask
            // repeats to fill the field: four mask characters over a width of six give characters
            // 0, 1, 2, 3, 0, 1. It must not be empty, as its size is the divisor. The bound check
            // lets a record cut short inside the field be masked as far as it goes.
            const auto at = static_cast<std::size_t>(rule.masked->first - 1 + i);
            if (at < shown.size()) shown[at] = static_cast<std::uint8_t>(mask[static_cast<std::size_t>(i) % mask.size()]);
        }
    }
    return shown;
}

}  // namespace zp::tools
