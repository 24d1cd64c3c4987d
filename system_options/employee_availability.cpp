// The employee availability screen of the current store: one employee at a
// time, by position number, with the time in and out of each day from
// Friday to Thursday; paging, a search by position number and the update of
// the 28 time fields.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "library/errhand.h"
#include "library/feedback.h"
#include "library/form.h"
#include "library/journal.h"
#include "library/text.h"
#include "store_files/layouts.h"
#include "system_options/employee_files.h"
#include "system_options/layouts.h"
#include "system_options/program_state.h"

namespace zp::systemOptions {
namespace {

namespace av = availabilityRecord;

constexpr std::string_view kCommandPrompt = "Enter [U]=update, [N]=next, [P]=previous, [S]=search  [F1]=exit : ";
constexpr std::string_view kSearchPrompt = "Enter position # : ";
constexpr std::string_view kCommandKeys = "U: update   N: next   P: previous   S: search   [F1]: back to the main menu";
constexpr std::string_view kUpdateKeys = "Enter: next time   Backspace: previous time, at the first saves   [F1]: save";
constexpr std::array<std::string_view, 7> kDays{"FRI", "SAT", "SUN", "MON", "TUE", "WED", "THU"};
// The columns of a day's hour in, minute in, hour out and minute out.
constexpr std::array<int, 4> kTimeColumns{46, 49, 56, 59};
constexpr int kFirstDayRow = 5;
constexpr int kSearchRow = 17;
constexpr int kCommandRow = 18;

std::string noEmployeesMessage(const std::string& storeNumber) {
    return "No employees on file for store " + storeNumber;
}

class EmployeeAvailability {
public:
    explicit EmployeeAvailability(ProgramState& state) : ctx_(state.ctx) {}

    void run() {
        ctx_.normalColors();
        ctx_.screen.clear();
        if (!open()) return;
        draw();
        select(1);
        for (;;) {
            showKeyHint(ctx_, kCommandKeys);
            const std::optional<char> command = askCommand();
            if (!command) break;
            switch (*command) {
                case 'U': update(); break;
                case 'N': select(position_ + 1); break;
                case 'P': select(position_ - 1); break;
                case 'S': search(); break;
                default: break;
            }
        }
        showKeyHint(ctx_, "");
    }

private:
    // Opens both files and gives the availability file a record for every
    // employee. With no employee and no availability record there is
    // nothing to show: the operator is told, and no file is made.
    bool open() {
        return atLocation(ctx_, at::openAvailability, [&] {
            employees_.emplace(ctx_.fileOf(employeeRecord::file), employeeRecord::recordLength);
            const std::filesystem::path path = ctx_.fileOf(av::file);
            const long employeeCount = employees_->wholeRecords();
            if (employeeCount == 0) {
                const ReadOnlyRecords existing(path, av::recordLength);
                if (existing.wholeRecords() == 0) {
                    errbeep(ctx_, "", noEmployeesMessage(ctx_.block.text(slot::storeNumber)));
                    return false;
                }
            }
            file_.emplace(path, av::recordLength);
            atLocation(ctx_, at::growAvailability, [&] { grow(employeeCount); });
            return true;
        });
    }

    long recordCount() const { return static_cast<long>(file_->lengthBytes() / av::recordLength); }

    // New records after the last whole one, up to the employees' count.
    void grow(long employeeCount) {
        if (recordCount() >= employeeCount) return;
        const RecordFile::Lock lock = lockForSaving(ctx_, *file_, 0);
        const Bytes fresh = av::layout.newRecord();
        const long first = recordCount() + 1;
        journal::Entry entry(ctx_);
        entry.add(journal::actionOn(file_->path().filename().string(), "records added",
                                  {"\"records\":\"" + std::to_string(first) + "-" + std::to_string(employeeCount) + "\""}));
        for (long r = first; r <= employeeCount; ++r)
            entry.expectBytes(file_->path(), static_cast<std::uint64_t>(r - 1) * av::recordLength, fresh);
        entry.write();
        for (long r = first; r <= employeeCount; ++r) file_->write(r, fresh);
        file_->sync();
        entry.landed();
    }

    void draw() {
        ctx_.highlightColors();
        ctx_.screen.printAt(1, 1, centreTitle("EMPLOYEE AVAILABILITY  " + ctx_.block.text(slot::storeTitle)));
        ctx_.normalColors();
        ctx_.screen.printAt(3, 44, "Time In  Time Out");
        ctx_.screen.printAt(4, 44, "-------  --------");
        for (std::size_t d = 0; d < kDays.size(); ++d)
            ctx_.screen.printAt(kFirstDayRow + static_cast<int>(d), 40, std::string(kDays[d]));
    }

    // Position p, brought back with a beep to the first or last one when
    // it lies outside them; its records read and shown.
    void select(double wanted) {
        const long last = recordCount();
        long p = 0;
        if (wanted < 1) {
            p = 1;
            ctx_.speaker.beep();
        } else if (wanted > static_cast<double>(last)) {
            p = last;
            ctx_.speaker.beep();
        } else {
            // Record numbers are whole: a fraction is taken to the nearest one.
            p = nearest(wanted);
        }
        position_ = p;
        atLocation(ctx_, at::readAvailability, [&] {
            record_ = readRecordOrNew(*file_, av::layout, position_);
            asRead_ = record_;
            name_ = employeeName(*employees_, position_);
        });
        show();
    }

    void show() {
        ctx_.normalColors();
        ctx_.screen.printAt(3, 1, "Position#: " + decimalForm(position_) + "    ");
        ctx_.screen.printAt(4, 1, "Employee : " + name_);
        for (int d = 1; d <= 7; ++d) {
            const int j = (d - 1) * av::fieldsPerDay;
            ctx_.screen.printAt(kFirstDayRow + d - 1, kTimeColumns[0],
                                timeFieldText(record_, j + 1) + ":" + timeFieldText(record_, j + 2) + "     " +
                                    timeFieldText(record_, j + 3) + ":" + timeFieldText(record_, j + 4));
        }
    }

    // The command letter, or none for the exit key; any other entry is
    // read again.
    std::optional<char> askCommand() {
        std::optional<char> letter;
        const std::vector<FormField> prompt{{.row = kCommandRow,
                                             .column = 1,
                                             .prompt = std::string(kCommandPrompt),
                                             .width = 1,
                                             .store = [&letter](const std::string& entry) -> StoreResult {
                                                 if (entry == "U" || entry == "N" || entry == "P" || entry == "S")
                                                     letter = entry[0];
                                                 return std::nullopt;
                                             },
                                             .back = kLeaveForm}};
        for (;;) {
            if (editForm(ctx_, prompt).how == FormEnd::How::exitKey) return std::nullopt;
            if (letter) return letter;
        }
    }

    // The exit key cancels the search and keeps the employee shown.
    void search() {
        double wanted = 0;
        const std::vector<FormField> prompt{{.row = kSearchRow,
                                             .column = 1,
                                             .prompt = std::string(kSearchPrompt),
                                             .width = 3,
                                             .store = [&wanted](const std::string& entry) -> StoreResult {
                                                 wanted = numericValue(entry);
                                                 return std::nullopt;
                                             },
                                             .back = kLeaveForm}};
        const FormEnd end = editForm(ctx_, prompt);
        ctx_.normalColors();
        ctx_.screen.printAt(kSearchRow, 1, std::string(30, ' '));
        if (end.how == FormEnd::How::exitKey) return;
        select(wanted);
    }

    // The 28 time fields in order; however the update ends, the record is
    // written and shown.
    void update() {
        showKeyHint(ctx_, kUpdateKeys);
        std::vector<FormField> fields;
        for (int j = 1; j <= av::timeFieldCount; ++j) {
            const Field field = av::timeField.nth(j, av::timeFieldStride);
            fields.push_back({.row = kFirstDayRow + (j - 1) / av::fieldsPerDay,
                              .column = kTimeColumns[static_cast<std::size_t>((j - 1) % av::fieldsPerDay)],
                              .width = field.width,
                              .shown = shownText(record_, field),
                              .store = [this, field](const std::string& entry) -> StoreResult {
                                  RecordView(record_).setText(field, twoDigitTime(entry));
                                  return std::nullopt;
                              },
                              .back = j == 1 ? kLeaveForm : kPreviousField});
        }
        editForm(ctx_, fields);
        atLocation(ctx_, at::saveAvailability, [&] {
            record_ = saveChanges(ctx_, *file_, position_, av::layout, asRead_, record_);
            asRead_ = record_;
        });
        show();
    }

    ProgramContext& ctx_;
    std::optional<ReadOnlyRecords> employees_;  // ZPDPAY. + store, only read
    std::optional<RecordFile> file_;            // ZPD500. + store
    long position_ = 1;
    Bytes record_;  // the availability record shown, as edited
    Bytes asRead_;  // the same as read or last saved
    std::string name_;
};

}  // namespace

void employeeAvailability(ProgramState& state) { EmployeeAvailability(state).run(); }

}  // namespace zp::systemOptions
