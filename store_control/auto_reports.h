#pragma once
// The auto reports of a store: for each day of the week and for the end of a
// period, the reports the suite runs by itself, each to disk or to the
// printer. A day's list lives in two queue files, the store's own and the
// summary queue all stores share; the operator edits both in one table of
// 20 rows, typing report names or picking them from the report list, which
// is read from the report directory rptdir and shown with the browse list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/context.h"

namespace zp::storeControl {

struct ProgramState;

// ---- Days

inline constexpr int kDayCount = 8;
// Day selection 1 (Friday) ... 8 (end of period): the three-letter code
// ("FRI") and the nine-character day name ("Friday...").
std::string dayCode(int selection);
std::string dayName(int selection);

// ---- The queue table

inline constexpr std::size_t kQueueRows = 20;

// Kinds of the rows loaded from the two files.
inline constexpr const char* kStoreQueueKind = "1";
inline constexpr const char* kSummaryQueueKind = "6";

struct QueueRow {
    std::string name = std::string(8, ' ');  // 8 characters
    std::string output = "  ";               // 2 characters
    std::string kind;                        // a number as text; empty for a new row
    friend bool operator==(const QueueRow&, const QueueRow&) = default;
};

// A day as the table holds it: the first 20 lines of the store queue and
// then of the summary queue in the rows, and every line the table has no
// room for kept as read, for the save to write back unchanged.
struct DayQueue {
    std::vector<QueueRow> rows = std::vector<QueueRow>(kQueueRows);
    std::vector<std::string> storeBeyond;
    std::vector<std::string> summaryBeyond;
    std::size_t linesBeyond() const { return storeBeyond.size() + summaryBeyond.size(); }
    // Each file's lines as loaded, for the save to tell what the operator
    // changed from what another station changed since.
    std::vector<std::string> storeAsLoaded;
    std::vector<std::string> summaryAsLoaded;
};

// The day's queue files of a store (its key three digits).
struct DayFiles {
    std::filesystem::path storeQueue;
    std::filesystem::path summaryQueue;
};
DayFiles dayFiles(const ProgramContext& ctx, int selection, std::string_view storeKey);

// The table's rows from the lines of the two files, in that order.
DayQueue queueOfLines(const std::vector<std::string>& storeLines, const std::vector<std::string>& summaryLines);
// Reads both files, first creating either one that is missing (empty; never
// through a symbolic link in its place).
DayQueue loadDay(const DayFiles& files);

// The two files' new lines: each named row (its name up to its first two
// blanks not empty) to the store queue when its kind's value is below 6,
// with the store key, otherwise to the summary queue with "sum"; then the
// lines beyond the table as read.
struct QueueLines {
    std::vector<std::string> storeLines;
    std::vector<std::string> summaryLines;
};
QueueLines linesOfQueue(const DayQueue& queue, std::string_view storeKey);
// A queue's lines after a save, a three-way merge of what this station
// loaded, what it saves and what the file holds `now`: `saved` when the file
// still holds what was loaded. When another station has saved the file
// since, both stations' changes are kept, and a change both made (the same
// report added to the day, the same row changed) is made once. The lines
// that neither changed keep their order and mark where each station's
// changes go; in a stretch that both changed, the file's lines come first,
// the ones this station removed taken out, then the ones it added.
std::vector<std::string> mergedLines(const std::vector<std::string>& loaded, const std::vector<std::string>& saved,
                                     const std::vector<std::string>& now);
// Rewrites both files together, under the locks of both whole files (the
// store queue's first) and merged with what they hold then: each is written
// beside itself and renamed into place, so that a failure leaves the old
// queues whole.
void saveDay(ProgramContext& ctx, const DayFiles& files, const DayQueue& queue, std::string_view storeKey);

// ---- The report directory

// Report type names, 11 characters; blanks for a type that is not a whole
// number 0 to 8.
std::string reportTypeName(std::string_view reportType);

struct ReportEntry {
    std::string name;  // 8 characters
    std::string type;  // the type field as read, 2 characters
    std::string line;  // the list line, 55 characters
    friend bool operator==(const ReportEntry&, const ReportEntry&) = default;
};

struct ReportDirectory {
    std::vector<ReportEntry> entries;  // the first that the list can hold
    std::size_t listed = 0;            // non-deleted entries in the file
};

// The non-deleted entries of rptdir in record order, as many as the list
// array holds. The file is only read: a missing one is an empty directory
// and is not created.
ReportDirectory readReportDirectory(const std::filesystem::path& rptdir);
// The row kind of a report type: its numeric value, with its leading blank.
std::string kindOfType(std::string_view reportType);

// ---- The screens

// The report list: an 8-character report name, or nothing when the operator
// cancelled. Marks the list array as taken from the store list.
std::optional<std::string> pickReport(ProgramState& state);

// The auto reports of the store with this key, from the day selection until
// F1 there. A key that is not three digits opens and creates no file: the
// data-entry error says no store is chosen.
void autoReports(ProgramState& state, std::string_view storeKey);

}  // namespace zp::storeControl
