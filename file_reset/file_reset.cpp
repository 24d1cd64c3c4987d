#include "file_reset/file_reset.h"

#include <cmath>
#include <cstdio>

#include "file_reset/layouts.h"
#include "library/feedback.h"
#include "library/journal.h"
#include "library/select.h"
#include "library/store_check.h"
#include "library/text.h"
#include "platform/core/errors.h"
#include "platform/files/rewrite.h"
#include "platform/files/whole_file.h"
#include "store_files/store_files.h"

namespace zp::fileReset {

namespace {

// Location numbers of the steps, for the error log.
namespace at {
inline constexpr int ringOutConfirm = 15100;
inline constexpr int ringOutOpen = 15110;
inline constexpr int ringOutWrite = 15120;
inline constexpr int readPeriod = 15130;
inline constexpr int readCalendar = 15131;
inline constexpr int projectionConfirm = 15200;
inline constexpr int projectionOpen = 15210;
inline constexpr int projectionWrite = 15220;
}  // namespace at

constexpr long kRingOutRecords = 62;
constexpr long kProjectionRecords = 7;
constexpr long kPreviousPeriodOffset = 31;

const std::string kProcessComplete = "Process complete.  Returning to main menu...                ";

// The explanation screen: a title bar on row 1 and three lines below it.
void showExplanation(ProgramContext& ctx, const std::string& title, const std::string (&lines)[3]) {
    ctx.normalColors();
    ctx.screen.clear();
    ctx.highlightColors();
    ctx.screen.printAt(1, 1, centreTitle(title + ctx.block.text(slot::storeNumber)));
    ctx.normalColors();
    for (int i = 0; i < 3; ++i) ctx.screen.printAt(2 + i, 1, lines[i]);
}

// The confirmation menu: true to go on with the reset, false to leave.
// The blank first item only beeps.
bool confirmed(ProgramContext& ctx, const std::vector<std::string>& items) {
    showKeyHint(ctx, "Up/Down: move   Enter: choose   [F1]: back to the main menu");
    for (;;) {
        const int choice = selectAt(ctx, items, MenuPlacement{8, 29});
        if (choice != 1) {
            showKeyHint(ctx, "");
            return choice == 2;
        }
        ctx.speaker.beep();
    }
}

// The closing message, left for the operator to read before the main menu.
HandOver completeAndExit(ProgramContext& ctx) {
    ctx.screen.printAt(23, 1, kProcessComplete);
    holdCompletionMessage(ctx);
    return exitToMainMenu(ctx);
}

// A whole number read from calendar text, when it lies in [low, high].
std::optional<long> wholeIn(std::string_view text, long low, long high) {
    const double value = numericValue(text);
    if (value != std::floor(value) || value < low || value > high) return std::nullopt;
    return static_cast<long>(value);
}

struct Date {
    long year;
    long month;
    long day;
};

std::optional<Date> periodStart(const Bytes& calendar, int period) {
    namespace pc = periodCalendar;
    const ConstRecordView view(calendar);
    const auto month = wholeIn(view.text(pc::month.nth(period, pc::stride)), 1, 12);
    const auto day = wholeIn(view.text(pc::day.nth(period, pc::stride)), 1, 31);
    const auto year = wholeIn(view.text(pc::year.nth(period, pc::stride)), 0, 99);
    if (!month || !day || !year) return std::nullopt;
    return Date{fullYear(*year), *month, *day};
}

// Record r (from 1) of a file's bytes in memory, which hold it whole.
std::span<std::uint8_t> recordIn(Bytes& image, int recordLength, long r) {
    return {image.data() + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(recordLength),
            static_cast<std::size_t>(recordLength)};
}

// A file the reset writes whole, as it is now (none when missing), with room
// for at least `records` records; what lies behind them is kept. A link in
// its place is refused here already, even one that leads nowhere.
Bytes imageOf(const std::filesystem::path& path, int recordLength, long records) {
    Bytes image = readFileToRewrite(path).value_or(Bytes{});
    const std::size_t least = static_cast<std::size_t>(records) * static_cast<std::size_t>(recordLength);
    if (image.size() < least) image.resize(least, 0);
    return image;
}

long dayNumberOf(const Date& date) { return dayNumber(date.year, date.month, date.day); }

std::string stampOf(long year, long month, long day) {
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02ld%02ld%02ld", month, day, year % 100);
    return stamp;
}

}  // namespace

long fullYear(long twoDigitYear) { return twoDigitYear >= 80 ? 1900 + twoDigitYear : 2000 + twoDigitYear; }

StampPlan planDayStamps(double periodNumber, const std::optional<Bytes>& calendar, std::string_view today) {
    StampPlan plan;
    if (periodNumber != std::floor(periodNumber) || periodNumber < 1 || periodNumber > 13) {
        plan.problem = "Current period in ZPD010 is not 1 to 13";
        return plan;
    }
    if (!calendar || calendar->size() < static_cast<std::size_t>(periodCalendar::recordLength)) {
        plan.problem = "No period calendar in ZPD006";
        return plan;
    }
    const int period = static_cast<int>(periodNumber);
    for (int needed : {period, 1, 3}) {
        if (!periodStart(*calendar, needed)) {
            plan.problem =
                std::string(periodCalendar::file.name) + " has no valid start for period " + std::to_string(needed);
            return plan;
        }
    }
    const Date start = *periodStart(*calendar, period);
    const long periodDay = dayNumberOf(start);

    // Periods 1 and 3 eight weeks apart: four-week periods; otherwise the
    // periods follow the calendar months.
    const long firstToThird = dayNumberOf(*periodStart(*calendar, 3)) - dayNumberOf(*periodStart(*calendar, 1));
    long previousStart = 0;
    if (firstToThird * 0.5 == 28) {
        previousStart = periodDay - 28;
    } else {
        // The same day of the month before, even where that month is shorter
        // (the 31st of a 30-day month is the 1st of the next).
        const Date before = start.month == 1 ? Date{start.year - 1, 12, start.day}
                                             : Date{start.year, start.month - 1, start.day};
        previousStart = dayNumberOf(before);
    }

    // The last day of today's month.
    const auto month = wholeIn(today.substr(0, 2), 1, 12);
    const double year = today.size() >= 4 ? numericValue(today.substr(today.size() - 4)) : 0;
    if (!month || year < 1) {
        plan.problem = "Today's date is not MM-DD-YYYY";
        return plan;
    }
    const auto thisYear = static_cast<long>(year);
    const long lastDay = (*month == 12 ? dayNumber(thisYear + 1, 1, 1) : dayNumber(thisYear, *month + 1, 1)) - 1;

    const long days = lastDay - previousStart + 1;
    if (days < 1) return plan;
    if (days > kRingOutRecords) {
        plan.problem = "More than 62 days to stamp";
        return plan;
    }
    long offset = 0;
    for (long j = lastDay, n = 0; n < days; ++n, --j) {
        const long y = yearOfDay(j);
        const long doy = dayOfYear(j);
        const long m = monthOfDay(doy, y);
        const long d = dayOfMonth(y, m, doy);
        plan.stamps.push_back({d + offset, stampOf(y, m, d)});
        // The days before the period's start belong to the previous period.
        if (j == periodDay) offset = kPreviousPeriodOffset;
    }
    return plan;
}

std::string stampRingOutDays(ProgramContext& ctx, Bytes& ringOut) {
    const double period = atLocation(ctx, at::readPeriod, [&] { return storeFiles::currentPeriodNumber(ctx); });
    const auto calendar =
        atLocation(ctx, at::readCalendar, [&] { return storeFiles::readPeriodCalendar(ctx.fileOf(periodCalendar::file)); });
    const StampPlan plan = planDayStamps(period, calendar, ctx.clock.date());
    if (!plan.problem.empty()) return plan.problem;
    for (const DayStamp& day : plan.stamps)
        RecordView(recordIn(ringOut, ringOutRecord::recordLength, day.recordNumber))
            .setText(ringOutRecord::dayStamp, day.stamp);
    return {};
}

// A reset is one line of the journal a file: the whole table made anew.
void journalReset(journal::Entry& entry, const FileImage& file, const char* action) {
    entry.add(journal::actionOn(file.path.filename().string(), action));
    entry.expectFile(file.path, file.bytes);
}

HandOver resetRingOut(ProgramContext& ctx) {
    const std::string explanation[3] = {
        "This function will reset all Ringout financial data to zero for the ",
        "current and previous periods.  Once this function has been executed, any",
        "data located in these files cannot be recovered...",
    };
    showExplanation(ctx, "Reset Ringout file financial data files for store ", explanation);
    const bool go = atLocation(ctx, at::ringOutConfirm, [&] {
        return confirmed(ctx, {"  ", "Reset RingOut file", "Exit to main menu    "});
    });
    if (!go) return exitToMainMenu(ctx);

    ctx.blinkingColors();
    ctx.screen.printAt(23, 1, "Resetting Ringout files.  Please stand by...");

    // Both files are made anew in memory and replaced together, so that a
    // failure anywhere, a full disk or a crash leaves them as they were or
    // both reset (see writeFilesAtomically).
    const std::filesystem::path ringOutPath = ctx.fileOf(ringOutRecord::file);
    const std::filesystem::path ringOut2Path = ctx.fileOf(ringOut2Record::file);
    auto images = atLocation(ctx, at::ringOutOpen, [&] {
        return std::pair{imageOf(ringOutPath, ringOutRecord::recordLength, kRingOutRecords),
                         imageOf(ringOut2Path, ringOut2Record::recordLength, kRingOutRecords)};
    });
    Bytes& ringOut = images.first;
    Bytes& ringOut2 = images.second;

    // An MBF zero is all zero bytes, so a record of zero bytes holds every
    // total at 0; only the text fields of ZPDRING. need their blanks.
    for (long r = 1; r <= kRingOutRecords; ++r) {
        const auto day = recordIn(ringOut, ringOutRecord::recordLength, r);
        std::fill(day.begin(), day.end(), 0);
        RecordView(day).setText(ringOutRecord::filler, "");
        RecordView(day).setText(ringOutRecord::dayStamp, "");  // blank until a day is stamped in
        const auto day2 = recordIn(ringOut2, ringOut2Record::recordLength, r);
        std::fill(day2.begin(), day2.end(), 0);
    }

    const std::string problem = stampRingOutDays(ctx, ringOut);
    atLocation(ctx, at::ringOutWrite, [&] {
        const FileImage replaced[] = {{ringOutPath, ringOut}, {ringOut2Path, ringOut2}};
        journal::Entry entry(ctx);
        for (const FileImage& file : replaced) journalReset(entry, file, "ring-out reset");
        entry.write();
        writeFilesAtomically(replaced);
        entry.landed();
    });
    if (!problem.empty()) {
        // The reset is done; only the days are missing. Say so until a key.
        ctx.brightColors();
        ctx.screen.printAt(24, 1, fitText(problem + " - days not stamped. Press any key...", 79));
        ctx.keyboard.waitKey();
        ctx.blinkingColors();
    }
    return completeAndExit(ctx);
}

HandOver resetProjectionHistory(ProgramContext& ctx) {
    const std::string explanation[3] = {
        "This function will reset all projection history values to zero.",
        "Projection history files should only be reset on a new store or",
        "when you wish to restart your history files from zero...",
    };
    showExplanation(ctx, "Reset Projection history files for store ", explanation);
    const bool go = atLocation(ctx, at::projectionConfirm, [&] {
        return confirmed(ctx, {"  ", "Reset Projection history", "  Exit to main menu    "});
    });
    if (!go) return exitToMainMenu(ctx);

    ctx.blinkingColors();
    ctx.screen.printAt(23, 1, "Resetting Projection history file.  Please stand by...");

    const std::filesystem::path historyPath = ctx.fileOf(projectionHistoryRecord::file);
    Bytes history = atLocation(ctx, at::projectionOpen, [&] {
        return imageOf(historyPath, projectionHistoryRecord::recordLength, kProjectionRecords);
    });
    namespace ph = projectionHistoryRecord;
    for (long r = 1; r <= kProjectionRecords; ++r) {
        // The bytes behind the 24 pairs stay as the record held them.
        RecordView view(recordIn(history, ph::recordLength, r));
        for (int i = 1; i <= ph::pairCount; ++i) {
            view.setNumber(ph::value.nth(i, ph::stride), 0);
            view.setNumber(ph::count.nth(i, ph::stride), 0);
        }
    }
    atLocation(ctx, at::projectionWrite, [&] {
        journal::Entry entry(ctx);
        journalReset(entry, {historyPath, history}, "projection history reset");
        entry.write();
        writeFileAtomically(historyPath, history);
        entry.landed();
    });
    return completeAndExit(ctx);
}

HandOver run(ProgramContext& ctx) {
    const int function = takeFunctionCode(ctx);
    if (function != 1 && function != 2) return exitToMainMenu(ctx);
    // Both resets work on the files of one store: without one they would
    // make files of their own name.
    if (std::optional<HandOver> refused = refuseWithoutStore(ctx)) return *refused;
    return function == 1 ? resetRingOut(ctx) : resetProjectionHistory(ctx);
}

}  // namespace zp::fileReset
