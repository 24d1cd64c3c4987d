// The files zpctl knows by name, and the layouts of their records.

#include "tools/known_files.h"

#include <cctype>
#include <utility>
#include <vector>

#include "file_reset/layouts.h"
#include "polling/layouts.h"
#include "store_files/layouts.h"
#include "system_options/layouts.h"

namespace zp::tools {

namespace {

// Matches a file name, or the type number of a polling parameter file, to a record length and a
// rule that picks a layout from a record number. knownFile walks a table of declared files and
// takes the first one isNamed accepts, while pollingFile goes by type number alone. The rules
// point at the layouts and do not copy them, so the layouts must outlive any KnownFile handed out.
// shownBytes applies the masked field a rule may carry, working on a copy so that the record
// itself keeps its bytes.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is
// never scanned.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Gives a rule with no masked field. It keeps the layout's address, so a temporary must not be
// passed.
std::optional<DumpRule> always(const Layout& layout) { return DumpRule{&layout, {}}; }

}  // namespace

bool isNamed(const std::string& fileName, const DataFile& file) {
    const std::string name = upper(fileName);
    const std::string declared = upper(std::string(file.name));
    // A per-store name needs at least one character after the declared part: for a declared ABC.,
    // abc.12 matches and ABC. alone does not. What follows the prefix is not checked any further.
    return file.perStore ? startsWith(name, declared) && name.size() > declared.size() : name == declared;
}

std::optional<KnownFile> knownFile(const std::string& fileName) {
    // The inner lambda lives on inside the returned KnownFile, after this call has ended. Its
    // reference must therefore be to a lasting layout, not to a local one.
    const auto onlyRecord1 = [](const Layout& layout) {
        return [&layout](long r) -> std::optional<DumpRule> {
            if (r == 1) return always(layout);
            return std::nullopt;
        };
    };
    const auto every = [](const Layout& layout) {
        return [&layout](long) -> std::optional<DumpRule> { return always(layout); };
    };
    namespace so = systemOptions;
    // The rows are tried from the top, so if a name fits two of them the earlier one wins. The
    // matching KnownFile is returned as a copy, because the table itself ends with the call.
    const std::pair<const DataFile&, KnownFile> files[] = {
        {storeControlRecord::file, {storeControlRecord::recordLength, every(storeControlRecord::layout)}},
        {daypartTable::file,
         {daypartTable::recordLength,
          [](long r) -> std::optional<DumpRule> {
              // Two unlike records share this file, and only the record number tells them apart.
              // Any other number gets no layout and is handled as plain bytes.
              if (r == daypartTable::recordNumber) return always(daypartTable::layout);
              if (r == timeClockSettings::recordNumber) return always(timeClockSettings::layout);
              return std::nullopt;
          }}},
        {periodCalendar::file, {periodCalendar::recordLength, onlyRecord1(periodCalendar::layout)}},
        {driveSpecRecord::file, {driveSpecRecord::recordLength, onlyRecord1(driveSpecRecord::layout)}},
        {ringOut2Record::file, {ringOut2Record::recordLength, every(ringOut2Record::layout)}},
        {ringOutRecord::file, {ringOutRecord::recordLength, every(ringOutRecord::layout)}},
        {projectionHistoryRecord::file, {projectionHistoryRecord::recordLength, every(projectionHistoryRecord::layout)}},
        {employeeRecord::file, {employeeRecord::recordLength, every(employeeRecord::layout)}},
        {inventoryItemRecord::file, {inventoryItemRecord::recordLength, every(inventoryItemRecord::layout)}},
        {reportDirectoryEntry::file, {reportDirectoryEntry::recordLength, every(reportDirectoryEntry::layout)}},
        {commParamRecord::file, {commParamRecord::recordLength, every(commParamRecord::layout)}},
        {polling::adjectiveRecord::file,
         {polling::adjectiveRecord::recordLength, onlyRecord1(polling::adjectiveRecord::layout)}},
        {polling::hourlyActivityRecord::file,
         {polling::hourlyActivityRecord::recordLength, onlyRecord1(polling::hourlyActivityRecord::layout)}},
        {polling::jobCodeRecord::file, {polling::jobCodeRecord::recordLength, every(polling::jobCodeRecord::layout)}},
        {polling::crossReferenceTable::file,
         {polling::crossReferenceTable::recordLength,
          [](long r) -> std::optional<DumpRule> {
              namespace pl = polling;
              // The first records, up to the number of tables, share one layout, and one more
              // record has its own. The range is tested first, so it would win if the two ever
              // overlapped.
              if (r >= 1 && r <= pl::crossReferenceTable::tables) return always(pl::crossReferenceTable::layout);
              if (r == pl::departmentNumbers::recordNumber) return always(pl::departmentNumbers::layout);
              return std::nullopt;
          }}},
        {so::printerCodeRecord::file, {so::printerCodeRecord::recordLength, onlyRecord1(so::printerCodeRecord::layout)}},
        {so::hourlyFiguresRecord::file, {so::hourlyFiguresRecord::recordLength, every(so::hourlyFiguresRecord::layout)}},
        {so::availabilityRecord::file, {so::availabilityRecord::recordLength, every(so::availabilityRecord::layout)}},
        // Every record is read as the modem setup, so that no password can
        // show as bytes.
        {so::modemSetupRecord::file,
         {so::modemSetupRecord::recordLength,
          [](long) -> std::optional<DumpRule> {
              // The second member names the field that shownBytes covers with the mask.
              return DumpRule{&so::modemSetupRecord::layout, so::modemSetupRecord::communicationsPassword};
          }}},
    };
    for (const auto& [file, known] : files)
        if (isNamed(fileName, file)) return known;
    return std::nullopt;
}

std::optional<KnownFile> pollingFile(int fileType) {
    namespace pl = polling;
    // The place in the list is the record number, counted from 1. With two layouts, record 2 takes
    // index 1 and record 3 gets none. The list is captured by value because the rule outlives this
    // call.
    const auto byRecord = [](std::vector<const Layout*> layouts) {
        return [layouts](long r) -> std::optional<DumpRule> {
            if (r < 1 || r > static_cast<long>(layouts.size())) return std::nullopt;
            return always(*layouts[static_cast<std::size_t>(r - 1)]);
        };
    };
    switch (fileType) {
    case 1:
        // The first layout stands twice on purpose of position: records 1 and 2 share it, which
        // makes the tail record number 3.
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
            // Fields count bytes from 1, so a field with first 5 and width 3 covers indexes 4, 5
            // and 6. Bytes beyond the end are skipped, which lets a record cut short be shown too.
            const auto at = static_cast<std::size_t>(rule.masked->first - 1 + i);
            // A mask shorter than the field starts over from its first character, so the mask must
            // not be empty.
            if (at < shown.size()) shown[at] = static_cast<std::uint8_t>(mask[static_cast<std::size_t>(i) % mask.size()]);
        }
    }
    return shown;
}

}  // namespace zp::tools
