// The auto reports of a store and the report list: the day selection, the
// day's two queue files loaded into one table, the table edited row by row
// with names typed or picked from the report directory, and both files
// rewritten together when the editing ends.

#include "store_control/auto_reports.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "library/errhand.h"
#include "library/inkey.h"
#include "library/journal.h"
#include "library/record_save.h"
#include "library/store_check.h"
#include "library/text.h"
#include "library/window.h"
#include "platform/files/record_file.h"
#include "platform/files/rewrite.h"
#include "platform/files/text_file.h"
#include "platform/files/whole_file.h"
#include "store_control/program_state.h"
#include "store_files/layouts.h"

namespace zp::storeControl {

namespace queue = autoReportQueue;
namespace rd = reportDirectoryEntry;

// ---- Days

namespace {

// Codes and names are packed at fixed widths and cut out by position: selection 3 takes 3
// characters from offset 6, "SUN", and 9 from offset 18, "Sunday...". A changed text has to keep
// its width, or each one after it shifts.
const char* const kDayCodes = "FRISATSUNMONTUEWEDTHUEOP";
const char* const kDayNames = "Friday...Saturday.Sunday...Monday...Tuesday..WednesdayThursday.";
const char* const kEndOfPeriodName = "E.O.P... ";

bool isDay(int selection) { return selection >= 1 && selection <= kDayCount; }

}  // namespace

std::string dayCode(int selection) {
    // Any other selection would point outside the packed text, so it gets an empty string.
    if (!isDay(selection)) return {};
    return std::string(kDayCodes + 3 * (selection - 1), 3);
}

std::string dayName(int selection) {
    if (!isDay(selection)) return {};
    // The packed names end with Thursday; the end of period, the last selection, has its own text
    // of the same nine characters.
    if (selection == kDayCount) return kEndOfPeriodName;
    return std::string(kDayNames + 9 * (selection - 1), 9);
}

// ---- The queue table

DayFiles dayFiles(const ProgramContext& ctx, int selection, std::string_view storeKey) {
    // Both queues of a day are the same data file under two keys, the store's own and the summary
    // key.
    const DataFile& file = queue::ofDay(selection);
    return {ctx.fileOf(file, storeKey), ctx.fileOf(file, queue::summaryKey)};
}

namespace {

// A queue line as a row: a line shorter than 13 characters reads as if
// padded with blanks.
QueueRow rowOfLine(std::string_view line, const char* kind) {
    // Whatever follows the thirteenth character is dropped from the row; linesOfQueue appends the
    // key of the queue again when the day is saved.
    const std::string padded = fitText(line, queue::nameWidth + queue::outputWidth);
    return {padded.substr(0, queue::nameWidth), padded.substr(queue::nameWidth, queue::outputWidth), kind};
}

// Opening for appending and closing, as the suite does: a missing file is
// created empty, a file there is not changed, and a symbolic link or
// anything but a regular file in its place is refused.
void createIfMissing(const std::filesystem::path& path) {
    RecordFile file(path, 1, OpenMode::readWrite);
    file.close();
}

std::vector<std::uint8_t> bytesOfLines(const std::vector<std::string>& lines) {
    std::vector<std::uint8_t> bytes;
    // Each line gets its CR LF, the last one too, and no lines at all give an empty file.
    for (const std::string& line : lines) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.push_back('\r');
        bytes.push_back('\n');
    }
    return bytes;
}

}  // namespace

// Both queues share one table: the summary lines start in the row after the last store line. Once
// the rows are used up, the remaining lines are set aside per queue, so that saving can put them
// back into the file they came from.
DayQueue queueOfLines(const std::vector<std::string>& storeLines, const std::vector<std::string>& summaryLines) {
    DayQueue day;
    std::size_t next = 0;
    for (const std::string& line : storeLines) {
        if (next < kQueueRows) day.rows[next++] = rowOfLine(line, kStoreQueueKind);
        else day.storeBeyond.push_back(line);
    }
    for (const std::string& line : summaryLines) {
        if (next < kQueueRows) day.rows[next++] = rowOfLine(line, kSummaryQueueKind);
        else day.summaryBeyond.push_back(line);
    }
    return day;
}

DayQueue loadDay(const DayFiles& files) {
    createIfMissing(files.storeQueue);
    createIfMissing(files.summaryQueue);
    const std::vector<std::string> storeLines = text_file::readLines(files.storeQueue, queue::largestFile);
    const std::vector<std::string> summaryLines = text_file::readLines(files.summaryQueue, queue::largestFile);
    DayQueue day = queueOfLines(storeLines, summaryLines);
    day.storeAsLoaded = storeLines;
    day.summaryAsLoaded = summaryLines;
    return day;
}

// The kind of a row, not its place in the table, decides the queue: kind 3 goes to the store
// queue, kind 7 to the summary queue. A row whose report was changed can therefore move from one
// file to the other. Lines beyond the table follow the rows unchanged.
QueueLines linesOfQueue(const DayQueue& day, std::string_view storeKey) {
    QueueLines lines;
    for (const QueueRow& row : day.rows) {
        // A row whose name is all blanks names no report: it is left out.
        // Only then: a name read with leading blanks is still a name.
        if (row.name.find_first_not_of(' ') == std::string::npos) continue;
        const std::string line = fitText(row.name, queue::nameWidth) + fitText(row.output, queue::outputWidth);
        if (numericValue(row.kind) < 6) lines.storeLines.push_back(line + std::string(storeKey));
        else lines.summaryLines.push_back(line + std::string(queue::summaryKey));
    }
    lines.storeLines.insert(lines.storeLines.end(), day.storeBeyond.begin(), day.storeBeyond.end());
    lines.summaryLines.insert(lines.summaryLines.end(), day.summaryBeyond.begin(), day.summaryBeyond.end());
    return lines;
}

namespace {

using Lines = std::vector<std::string>;

// The pairs (i, j) of a longest common subsequence of two lists of lines,
// in order; none when the lists are too long to compare line by line.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> commonLines(const Lines& a, const Lines& b) {
    constexpr std::size_t kMostCells = 1u << 22;
    if (a.empty() || b.empty()) return std::vector<std::pair<std::size_t, std::size_t>>{};
    if (a.size() > kMostCells / b.size()) return std::nullopt;
    // length[i][j]: the longest common subsequence of a[i..] and b[j..].
    const std::size_t width = b.size() + 1;
    std::vector<std::uint32_t> length((a.size() + 1) * width, 0);
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            length[i * width + j] = a[i] == b[j] ? length[(i + 1) * width + j + 1] + 1
                                                 : std::max(length[(i + 1) * width + j], length[i * width + j + 1]);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j]) {
            pairs.emplace_back(i++, j++);
        } else if (length[(i + 1) * width + j] >= length[i * width + j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

// One stretch that the loaded lines, this station's and the file's differ
// in. Each line is counted: a change both made is made once (a line both
// added is there once, a line both removed is gone), and the rest of each
// one's change to the count of a line is applied to the other's. The file's lines
// keep their order; the lines this station added follow them.
Lines mergedStretch(const Lines& loaded, const Lines& saved, const Lines& now) {
    if (saved == loaded) return now;
    if (now == loaded || now == saved) return saved;
    std::map<std::string, long> inLoaded, inSaved, inNow;
    for (const std::string& line : loaded) ++inLoaded[line];
    for (const std::string& line : saved) ++inSaved[line];
    for (const std::string& line : now) ++inNow[line];
    // How often a line is there after both changes: what both added (or
    // removed) counts once, the rest of each one's change on top.
    const auto wanted = [&](const std::string& line) {
        const long base = inLoaded[line], mine = inSaved[line] - base, theirs = inNow[line] - base;
        if (mine > 0 && theirs > 0) return base + std::max(mine, theirs);
        if (mine < 0 && theirs < 0) return base + std::min(mine, theirs);
        return std::max(0L, base + mine + theirs);
    };
    Lines merged;
    std::map<std::string, long> placed;
    // Of the file's lines, the first ones go where this station removed some.
    for (const std::string& line : now) {
        const long extra = inNow[line] - wanted(line);
        long& seen = placed[line];
        ++seen;
        if (seen > extra) merged.push_back(line);
    }
    std::map<std::string, long> count;
    for (const std::string& line : merged) ++count[line];
    for (const std::string& line : saved)
        if (count[line] < wanted(line)) {
            merged.push_back(line);
            ++count[line];
        }
    return merged;
}

}  // namespace

std::vector<std::string> mergedLines(const std::vector<std::string>& loaded, const std::vector<std::string>& saved,
                                     const std::vector<std::string>& now) {
    if (now == loaded) return saved;
    const auto mine = commonLines(loaded, saved);
    const auto theirs = commonLines(loaded, now);
    if (!mine || !theirs) return mergedStretch(loaded, saved, now);
    // The loaded lines that both kept, where neither changed anything, cut
    // the three lists into stretches that are merged one by one.
    std::vector<std::size_t> inSaved(loaded.size(), SIZE_MAX), inNow(loaded.size(), SIZE_MAX);
    for (const auto& [i, j] : *mine) inSaved[i] = j;
    for (const auto& [i, k] : *theirs) inNow[i] = k;
    Lines merged;
    std::size_t i0 = 0, j0 = 0, k0 = 0;
    const auto stretch = [&](std::size_t i1, std::size_t j1, std::size_t k1) {
        const auto part = [](const Lines& lines, std::size_t from, std::size_t to) {
            return Lines(lines.begin() + static_cast<long>(from), lines.begin() + static_cast<long>(to));
        };
        const Lines lines = mergedStretch(part(loaded, i0, i1), part(saved, j0, j1), part(now, k0, k1));
        merged.insert(merged.end(), lines.begin(), lines.end());
    };
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        if (inSaved[i] == SIZE_MAX || inNow[i] == SIZE_MAX) continue;
        stretch(i, inSaved[i], inNow[i]);
        merged.push_back(loaded[i]);
        i0 = i + 1;
        j0 = inSaved[i] + 1;
        k0 = inNow[i] + 1;
    }
    stretch(loaded.size(), saved.size(), now.size());
    return merged;
}

void saveDay(ProgramContext& ctx, const DayFiles& files, const DayQueue& day, std::string_view storeKey) {
    const QueueLines lines = linesOfQueue(day, storeKey);
    // Read through the descriptors that hold the locks.
    RecordFile storeFile(files.storeQueue, 1);
    RecordFile summaryFile(files.summaryQueue, 1);
    const RecordFile::Lock storeLock = lockForSaving(ctx, storeFile, 0);
    const RecordFile::Lock summaryLock = lockForSaving(ctx, summaryFile, 0);
    const std::vector<std::string> storeNow = text_file::linesOf(storeFile.readAll(queue::largestFile));
    const std::vector<std::string> summaryNow = text_file::linesOf(summaryFile.readAll(queue::largestFile));
    const std::vector<std::string> storeMerged = mergedLines(day.storeAsLoaded, lines.storeLines, storeNow);
    const std::vector<std::string> summaryMerged = mergedLines(day.summaryAsLoaded, lines.summaryLines, summaryNow);
    const std::vector<std::uint8_t> storeBytes = bytesOfLines(storeMerged);
    const std::vector<std::uint8_t> summaryBytes = bytesOfLines(summaryMerged);
    journal::Entry entry(ctx);
    entry.addTextRewrite(files.storeQueue, storeNow, storeMerged, storeBytes);
    entry.addTextRewrite(files.summaryQueue, summaryNow, summaryMerged, summaryBytes);
    entry.write();
    const FileImage images[] = {{files.storeQueue, storeBytes}, {files.summaryQueue, summaryBytes}};
    writeFilesAtomically(images);
    entry.landed();
}

// ---- The report directory

namespace {

// The position is the report type: types 6 to 8 are the summaries, the same ones linesOfQueue
// sends to the summary queue. Each name is 11 characters wide, as kTypeNameWidth says, so that the
// report name starts at the same place in every list line.
const std::array<const char*, 9> kTypeNames = {"SYSTEM     ", "INVENTORY  ", "PAYROLL    ",
                                               "SALES ITEMS", "HOURLY     ", "FINANCIAL  ",
                                               "CUR-SUMM   ", "WTD-SUMM   ", "PTD-SUMM   "};
constexpr int kTypeNameWidth = 11;

}  // namespace

std::string reportTypeName(std::string_view reportType) {
    const double value = numericValue(reportType);
    // The range is tested before the cast; a NaN fails it as well. Type 9 or 2.5 gets blanks of
    // the full width, which keeps the list columns in line.
    if (value >= 0 && value < static_cast<double>(kTypeNames.size()) && value == std::floor(value))
        return kTypeNames[static_cast<std::size_t>(value)];
    return std::string(kTypeNameWidth, ' ');
}

std::string kindOfType(std::string_view reportType) {
    const double value = numericValue(reportType);
    // A type without a finite value counts as 0, a kind that belongs to the store queue.
    return decimalForm(static_cast<float>(std::isfinite(value) ? value : 0));
}

ReportDirectory readReportDirectory(const std::filesystem::path& rptdir) {
    ReportDirectory directory;
    if (!fileExists(rptdir)) return directory;
    RecordFile file(rptdir, rd::recordLength, OpenMode::readOnly);
    const auto whole = static_cast<long>(std::floor(file.recordCount()));
    for (long r = 1; r <= whole; ++r) {
        const Bytes record = file.read(r);
        // A DOS end-of-file byte where an entry would start ends the directory.
        if (record.front() == text_file::kEndOfText) break;
        const ConstRecordView view(record);
        if (view.text(rd::status) == "D") continue;
        ++directory.listed;
        if (directory.entries.size() == kMaxEntries) continue;
        ReportEntry entry{view.text(rd::reportName), view.text(rd::reportType), {}};
        entry.line = reportTypeName(entry.type) + " \xFE " + entry.name + " \xFE " + view.text(rd::description);
        directory.entries.push_back(std::move(entry));
    }
    file.close();
    return directory;
}

// ---- The screens

namespace {

constexpr BrowseWindow kReportListWindow{.frameRow = 13, .frameColumn = 20, .visibleRows = 10, .width = 56};
// The window's interior. A day's table is shown in one six columns wider on
// the right, for the mark of the rows all stores share.
constexpr int kWindowTop = 2, kWindowLeft = 10, kWindowBottom = 22, kWindowRight = 31;
constexpr int kTableWindowRight = 37;
constexpr int kSharedMarkColumn = 27;
const char* const kSharedMark = "all stores";
constexpr int kMessageRow = 25;
constexpr int kNoticeWidth = 79;
// Where a list line holds the report name (characters 15 to 22).
constexpr std::size_t kListNameStart = 14;
const char* const kOutputMessage = "Must be [D] for Disk [P] for printer.";

void setFrameColors(ProgramContext& ctx, int fg, int bg) {
    ctx.block.setNumber(slot::frameFg, static_cast<float>(fg));
    ctx.block.setNumber(slot::frameBg, static_cast<float>(bg));
}

// What row 25 says while a day is edited: lines kept beyond the table, and
// a report list that could not hold every report.
std::string noticeLine(const ProgramState& state, const DayQueue& day) {
    // With 2 lines beyond the table and 200 of 250 reports listed, the text is "2 lines beyond the
    // table, kept as they are  List: first 200 of 250 reports". The second part can appear only
    // once the report directory has been read.
    std::string text;
    if (const std::size_t beyond = day.linesBeyond(); beyond > 0)
        text = beyond == 1 ? "1 line beyond the table, kept as it is"
                           : std::to_string(beyond) + " lines beyond the table, kept as they are";
    if (state.reports && state.reports->listed > state.reports->entries.size()) {
        if (!text.empty()) text += "  ";
        text += "List: first " + std::to_string(state.reports->entries.size()) + " of " +
                std::to_string(state.reports->listed) + " reports";
    }
    return text;
}

class AutoReports {
public:
    AutoReports(ProgramState& state, std::string_view storeKey)
        : state_(state), ctx_(state.ctx), storeKey_(storeKey) {}

    void run() {
        if (!isStoreNumber(storeKey_)) {
            errbeep(ctx_, storeKey_, kNoStoreSelected);
            return;
        }
        const CommonBlock::Value frameFg = ctx_.block.slotValue(slot::frameFg);
        const CommonBlock::Value frameBg = ctx_.block.slotValue(slot::frameBg);
        setFrameColors(ctx_, 0, 0);
        windowOpen(ctx_, kWindowTop, kWindowLeft, kWindowBottom, kWindowRight);
        for (;;) {
            const std::optional<int> day = selectDay();
            if (!day) break;
            editDay(*day);
        }
        ctx_.block.setSlotValue(slot::frameFg, frameFg);
        ctx_.block.setSlotValue(slot::frameBg, frameBg);
        windowClose(ctx_);
    }

private:
    std::optional<int> selectDay() {
        // Title and box are drawn on each call, since editDay puts the day's name over the title
        // and clears the window.
        ctx_.highlightColors();
        ctx_.screen.printAt(1, 15, "Auto Reports");
        ctx_.normalColors();
        drawDayBox();
        for (;;) {
            const FieldResult answer = inkey(ctx_, {.prompt = "Enter selection :",
                                                    .fieldLength = 1,
                                                    .fieldPosition = fieldPositionOf(14, 11)});
            if (answer.isExit(ctx_)) return std::nullopt;
            const double value = numericValue(answer.entry);
            // Letters, Enter alone and digits outside the list beep and are asked for again; only
            // the exit key leaves without a day.
            if (value >= 1 && value <= kDayCount && value == std::floor(value)) return static_cast<int>(value);
            ctx_.speaker.beep();
        }
    }

    void drawDayBox() {
        const std::string bar(18, '\xC4');
        ctx_.screen.printAt(2, 10, " \xDA" + bar + "\xBF");
        const char* const texts[] = {"Select Day to view", "[1] Friday",    "[2] Saturday",
                                     "[3] Sunday",         "[4] Monday",    "[5] Tuesday",
                                     "[6] Wednesday",      "[7] Thursday",  "[8] End of Period"};
        int row = 3;
        // The nine texts fill rows 3 to 11, so the bottom edge belongs on row 12; another line
        // here moves it, and the prompt on row 14 must stay clear of it.
        for (const char* text : texts) ctx_.screen.printAt(row++, 10, " \xB3" + fitText(text, 18) + "\xB3");
        ctx_.screen.printAt(12, 10, " \xC0" + bar + "\xD9");
    }

    void editDay(int selection) {
        windowClear(ctx_);
        day_ = DayQueue{};
        const std::string name = dayName(selection);
        const DayFiles files = dayFiles(ctx_, selection, storeKey_);

        ctx_.screen.color(ctx_.normalFg() + 24, ctx_.normalBg());
        ctx_.screen.printAt(10, 10, " Loading " + name);
        ctx_.normalColors();
        day_ = atLocation(ctx_, at::loadAutoReports, [&] { return loadDay(files); });

        windowOpen(ctx_, kWindowTop, kWindowLeft, kWindowBottom, kTableWindowRight);
        ctx_.highlightColors();
        ctx_.screen.printAt(1, 15, name + "\xCD\xCD\xCD");
        ctx_.normalColors();
        windowClear(ctx_);
        showTable();
        showNotice();
        editTable();

        windowClear(ctx_);
        ctx_.screen.printAt(kMessageRow, 1, std::string(kNoticeWidth, ' '));
        ctx_.screen.color(ctx_.normalFg() + 24, ctx_.normalBg());
        ctx_.screen.printAt(10, 10, " Saving " + name);
        ctx_.normalColors();
        atLocation(ctx_, at::saveAutoReports, [&] { saveDay(ctx_, files, day_, storeKey_); });
        windowClear(ctx_);
        windowClose(ctx_);
        windowClear(ctx_);
    }

    void showTable() {
        ctx_.brightColors();
        ctx_.screen.printAt(2, 10, " Name      Output D/P");
        ctx_.normalColors();
        for (std::size_t r = 0; r < kQueueRows; ++r) {
            const QueueRow& row = day_.rows[r];
            ctx_.screen.printAt(rowOf(r), 10, " " + fitText(row.name, 8) + "     " + fitText(row.output, 2));
            showSharedMark(r);
        }
    }

    // A named row of the summary queue: every store's day holds it.
    static bool isShared(const QueueRow& row) {
        return row.name.find_first_not_of(' ') != std::string::npos && numericValue(row.kind) >= 6;
    }

    void showSharedMark(std::size_t r) {
        ctx_.screen.printAt(rowOf(r), kSharedMarkColumn, fitText(isShared(day_.rows[r]) ? kSharedMark : "", 10));
    }

    // Row 25 tells what the table does not show: lines kept beyond it, a
    // report list cut short, or that a change to a shared row is one to
    // every store's day.
    void showNotice() {
        ctx_.normalColors();
        ctx_.screen.printAt(kMessageRow, 1, fitText(noticeLine(state_, day_), kNoticeWidth));
    }

    // After a change to row r: a shared row's change is said to apply to
    // every store, until the next change.
    void tellChange(const QueueRow& before, std::size_t r) {
        showNotice();
        const QueueRow& after = day_.rows[r];
        if (!isShared(before) || (after.name == before.name && after.output == before.output)) return;
        ctx_.normalColors();
        ctx_.screen.printAt(kMessageRow, 1,
                            fitText(trimRight(before.name) + " is shared by all stores: the change applies to every store",
                                    kNoticeWidth));
    }

    static int rowOf(std::size_t r) { return static_cast<int>(r) + 3; }

    void editTable() {
        std::size_t r = 0;
        bool onName = true;
        for (;;) {
            // The row as it was before this field, to tell what it changed.
            const QueueRow before = day_.rows[r];
            if (onName) {
                const Leave leave = nameField(r);
                if (day_.rows[r] != before) {
                    showSharedMark(r);
                    tellChange(before, r);
                }
                if (leave == Leave::exitKey) return;
                if (leave == Leave::back) r = r == 0 ? kQueueRows - 1 : r - 1;
                else onName = false;
                continue;
            }
            const FieldResult answer = inkey(ctx_, {.prompt = "", .fieldLength = 1,
                                                    .fieldPosition = fieldPositionOf(rowOf(r), 24)});
            const bool exit = answer.isExit(ctx_);
            QueueRow& row = day_.rows[r];
            if (!exit && !answer.backFlag && !answer.entry.empty()) row.output = fitText(answer.entry, 2);
            ctx_.screen.printAt(rowOf(r), 24, row.output);
            if (row != before) tellChange(before, r);
            if (row.output != "D " && row.output != "P " && row.name > " !") {
                errbeep(ctx_, exit || answer.backFlag ? trimRight(row.output) : answer.entry, kOutputMessage);
                continue;
            }
            if (exit) return;
            if (!answer.backFlag) r = (r + 1) % kQueueRows;
            onName = true;
        }
    }

    enum class Leave { next, back, exitKey };

    // The name field of row r, and how it was left.
    Leave nameField(std::size_t r) {
        // Goes round again only when the report list was left without a choice; the row is then
        // still unchanged.
        for (;;) {
            const FieldResult answer = inkey(ctx_, {.prompt = "", .fieldLength = 8,
                                                    .fieldPosition = fieldPositionOf(rowOf(r), 11)});
            QueueRow& row = day_.rows[r];
            if (answer.isExit(ctx_)) {
                // Shows the stored name again in place of anything typed, which the exit key
                // discards.
                ctx_.screen.printAt(rowOf(r), 11, row.name);
                return Leave::exitKey;
            }
            std::string text = answer.entry;
            if (!answer.backFlag && text.find('?') != std::string::npos) {
                const std::optional<std::string> picked = pickReport(state_);
                // pickReport blanks part of the notice's row, and its first call may have read the
                // directory, which can add the list count to the notice.
                showNotice();
                if (!picked) continue;
                text = *picked;
            }
            if (!answer.backFlag && !text.empty()) {
                row.name = fitText(text, 8);
                // The kind follows the first listed report of that name. When the directory has
                // not been read, or does not list the name, the row keeps its kind and so its
                // queue.
                if (state_.reports) {
                    for (const ReportEntry& entry : state_.reports->entries) {
                        if (entry.name == row.name) {
                            row.kind = kindOfType(entry.type);
                            break;
                        }
                    }
                }
            }
            ctx_.screen.printAt(rowOf(r), 11, row.name);
            return answer.backFlag ? Leave::back : Leave::next;
        }
    }

    ProgramState& state_;
    ProgramContext& ctx_;
    std::string storeKey_;
    DayQueue day_;
};

}  // namespace

// Lets the operator choose a report and returns its name, or none when cancelled. The directory
// and the browse list stay in the program state, so later calls skip the loading.
std::optional<std::string> pickReport(ProgramState& state) {
    ProgramContext& ctx = state.ctx;
    if (!state.listTaken) {
        ctx.blinkingColors();
        ctx.screen.printAt(kMessageRow, 1, "Loading report list. Please stand by...");
        ctx.normalColors();
        // Tested apart from listTaken: when just the list has to be built again, the directory
        // already in memory is used.
        if (!state.reports) {
            state.reports = atLocation(ctx, at::readReportDirectory,
                                       [&] { return readReportDirectory(ctx.fileOf(rd::file)); });
        }
        std::vector<std::string> lines;
        for (const ReportEntry& entry : state.reports->entries) lines.push_back(entry.line);
        // A list built anew starts at the top.
        state.list = listOfEntries(lines);
    }
    ctx.screen.printAt(kMessageRow, 1, std::string(40, ' '));
    state.listTaken = true;

    setFrameColors(ctx, ctx.normalFg() + 8, ctx.normalBg());
    const std::string line = browse(ctx, state.list, kReportListWindow);
    // Back to the 0, 0 that run has set for the auto report screen, not to whatever the slots held
    // before the call.
    setFrameColors(ctx, 0, 0);
    // Esc, the exit key, and Enter on a blank or short line are a cancel.
    if (line.size() < kListNameStart + 8) return std::nullopt;
    const std::string name = line.substr(kListNameStart, 8);
    if (name.find_first_not_of(' ') == std::string::npos) return std::nullopt;
    return name;
}

void autoReports(ProgramState& state, std::string_view storeKey) { AutoReports(state, storeKey).run(); }

}  // namespace zp::storeControl
