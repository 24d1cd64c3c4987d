// The employee availability report of the current store: one line for each
// employee with a name and any time, in compressed print, 40 lines a page.
// The whole report is laid out first and goes to the printer as one job,
// so a printer that is not ready, made ready, prints it once and whole.
// While it goes out row 23 says where to; then it says how many pages went
// there (or that a stopped queue holds them) until a key or two seconds.

#include <algorithm>
#include <string>

#include "library/errhand.h"
#include "library/feedback.h"
#include "library/text.h"
#include "store_files/layouts.h"
#include "system_options/employee_files.h"
#include "system_options/layouts.h"
#include "system_options/program_state.h"

namespace zp::systemOptions {
namespace {

namespace av = availabilityRecord;

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFormFeed = "\f";
// The heading's first three lines start at this print column.
constexpr std::size_t kHeadingColumn = 52;
constexpr int kHeadingLines = 7;
constexpr int kLastLineOfPage = 46;
constexpr char kTitleSwitchSet = '\xFF';
// The row of the messages while and after the report goes out, as the
// suite's other messages that say work is done.
constexpr int kMessageRow = 23;

constexpr std::string_view kProductTitle = "      K a l d e r V I N  S y s t e m  R e p o r t      ";
constexpr std::string_view kCompanyTitle = "V O R L E N T H E";
constexpr std::size_t kTitleWidth = 55;
constexpr std::string_view kSubtitle = "            EMPLOYEE AVAILABILITY REPORT               ";
constexpr std::string_view kColumnHeading =
    "EMP. NO.  EMP. NAME                 |  IN  / OUT |  IN  / OUT |  IN  / OUT |  IN  / OUT |  IN  / OUT |"
    "  IN  / OUT |  IN  / OUT  |";

std::string dayLine() {
    return std::string(42, ' ') + "FRI" + std::string(10, ' ') + "SAT" + std::string(9, ' ') + "SUN" +
           std::string(10, ' ') + "MON" + std::string(10, ' ') + "TUE" + std::string(10, ' ') + "WED" +
           std::string(10, ' ') + "THU";
}

std::string rule() {
    std::string text(36, '-');
    for (int i = 0; i < 6; ++i) text += "|" + std::string(12, '-');
    return text + "|" + std::string(13, '-') + "|";
}

// The position number, the name and seven days of hh:mm/hh:mm.
std::string detailTemplate() {
    const std::string time = "\\\\:\\\\";
    std::string pattern = "###   \\" + std::string(24, ' ') + "\\    |";
    for (int i = 0; i < 6; ++i) pattern += " " + time + "/" + time + "|";
    return pattern + " " + time + "/" + time + " |";
}

class AvailabilityReport {
public:
    explicit AvailabilityReport(ProgramState& state) : ctx_(state.ctx) {}

    void run() {
        ctx_.normalColors();
        ctx_.screen.clear();
        atLocation(ctx_, at::readReportFiles, [&] { layOut(); });
        atLocation(ctx_, at::printReport, [&] { print(); });
    }

private:
    void layOut() {
        const std::string codes = ctx_.block.text(slot::printerCodes);
        const std::string on = codes.substr(0, std::min<std::size_t>(3, codes.size()));
        const std::string off = codes.size() > 3 ? codes.substr(3, 3) : std::string();
        codes_ = {on, off};
        const std::string titleSwitch = ctx_.block.text(slot::titleSwitch);
        title_ = !titleSwitch.empty() && titleSwitch.front() == kTitleSwitchSet ? std::string(kProductTitle)
                                                                                 : fitText(kCompanyTitle, kTitleWidth);
        storeLine_ = "               STORE #" + ctx_.block.text(slot::storeNumber) + " " + ctx_.clock.date();

        const ReadOnlyRecords availability(ctx_.fileOf(av::file), av::recordLength);
        const ReadOnlyRecords employees(ctx_.fileOf(employeeRecord::file), employeeRecord::recordLength);
        const PrintTemplate detail(detailTemplate());

        report_ = on;
        heading(on.size());
        const long count = availability.wholeRecords();
        for (long r = 1; r <= count; ++r) {
            const std::optional<Bytes> record = availability.read(r);
            if (!record) break;  // cut meanwhile
            const std::string name = employeeName(employees, r);
            double sum = 0;
            for (int j = 1; j <= av::timeFieldCount; ++j) sum += numericValue(timeFieldText(*record, j));
            if (sum == 0 || trimRight(name).empty()) continue;
            // A page's heading comes with its first line, so that a full
            // last page is not followed by one with only a heading.
            if (lineCount_ > kLastLineOfPage) {
                report_ += std::string(kFormFeed) + std::string(kLineEnd);
                heading(0);
            }
            PrintTemplate line = detail;
            line.number(static_cast<double>(r)).text(name);
            for (int j = 1; j <= av::timeFieldCount; ++j) line.text(timeFieldText(*record, j));
            printLine(line.str());
            ++lineCount_;
        }
        report_ += off;
        report_ += std::string(kFormFeed) + std::string(kLineEnd);
    }

    void printLine(std::string_view text) {
        report_ += text;
        report_ += kLineEnd;
    }

    // Seven lines. The first three start at print column 52, which counts
    // every byte sent on the line: on the first page the codes that switch
    // compressed print on stand before the title.
    void heading(std::size_t sentOnLine) {
        const std::string indent(kHeadingColumn - 1, ' ');
        printLine(std::string(kHeadingColumn - 1 - std::min(sentOnLine, kHeadingColumn - 1), ' ') + title_);
        printLine(indent + std::string(kSubtitle));
        printLine(indent + storeLine_);
        printLine("");
        printLine(dayLine());
        printLine(kColumnHeading);
        printLine(rule());
        lineCount_ = kHeadingLines;
    }

    // The report as one job. Each try sends it whole, after dropping what
    // an earlier try left; leaving at the printer screen (or any failure)
    // drops it, so that nothing of it is printed later either.
    void print() {
        Printer& printer = ctx_.printer;
        printer.usePitchCodes(codes_);
        Delivery delivery;
        try {
            withPrinterRetry(ctx_, [&] {
                showMessage("Printing the report to " + printer.destination() + "...");
                ctx_.showScreen();
                printer.discard();
                printer.send(report_);
                delivery = printer.finish();
            });
        } catch (...) {
            printer.discard();
            throw;
        }
        showMessage(delivery.queueStopped
                        ? "Report queued; the printer " + delivery.destination + " is stopped"
                        : "Report sent to " + delivery.destination + ": " + std::to_string(delivery.pages) + " page(s)");
        holdCompletionMessage(ctx_);
    }

    // A message on its row, over the one before; a long file name may take
    // the next row too.
    void showMessage(const std::string& text) {
        ctx_.normalColors();
        ctx_.screen.printAt(kMessageRow, 1, fitText(text, 2 * kScreenCols - 1));
    }

    ProgramContext& ctx_;
    PitchCodes codes_;
    std::string title_;
    std::string storeLine_;
    std::string report_;
    int lineCount_ = 0;
};

}  // namespace

void availabilityReport(ProgramState& state) { AvailabilityReport(state).run(); }

}  // namespace zp::systemOptions
