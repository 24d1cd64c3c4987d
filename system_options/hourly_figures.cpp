// The hourly figures table of the current store: sales, transactions,
// labour dollars and labour hours for each of the 24 hours, all on one
// screen, hours 1-12 on the left half and 13-24 on the right. Editing runs
// round the table until the exit key, which saves the whole table.
//
// The table in memory is the 24 records as read: a figure the operator does
// not type keeps its four stored bytes, and the bytes between the figures,
// which other programs of the suite keep, are never touched. The save puts
// only the figures the operator changed into the file as it then stands.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "library/errhand.h"
#include "library/journal.h"
#include "library/feedback.h"
#include "library/form.h"
#include "library/record_save.h"
#include "library/text.h"
#include "platform/files/rewrite.h"
#include "system_options/layouts.h"
#include "system_options/program_state.h"

namespace zp::systemOptions {
namespace {

namespace hf = hourlyFiguresRecord;

// One figure of an hour's half row: where its field lies from the half
// row's first column, and the template it is typed for and shown with; and
// the room between its bars, where a value too wide for the template is
// shown. Every figure is shown with the template of its own field, so what a
// field takes the table shows the same way.
struct FigureColumn {
    Field field;
    int offset;
    int width;
    std::string_view pattern;
    int roomOffset;
    int roomWidth;
};
constexpr std::array<FigureColumn, 4> kFigures{{
    {hf::sales, 4, 7, "####.##", 4, 7},
    {hf::transactions, 13, 4, "####", 12, 5},
    {hf::labourDollars, 18, 7, "####.##", 18, 8},
    {hf::labourHours, 28, 6, "####.#", 27, 11},
}};

constexpr std::string_view kHeading = "Hour Sales  Trans   Lab $  Lab Hours   ";
constexpr std::string_view kCommandPrompt = "[U]pdate tables   [F1]Exit  :";
constexpr std::string_view kHourPrompt = "Enter hour to change  :";
constexpr std::string_view kEditKeys = "Enter: next figure   Backspace: previous figure   [F1]: save and exit";
constexpr int kCommandRow = 19;
constexpr int kHourRow = 20;
constexpr int kExitNoteRow = 23;

constexpr char kVertical = '\xB3';

// Hours outside 1-24 wrap round: below 1 is hour 24, above 24 hour 1.
int wrappedHour(long hour) {
    if (hour < 1) return hf::hourCount;
    if (hour > hf::hourCount) return 1;
    return static_cast<int>(hour);
}

int halfRowColumn(int hour) { return hour <= 12 ? 1 : 41; }
int halfRowRow(int hour) { return hour <= 12 ? 4 + hour : hour - 8; }

// A border of one half: the corners and the joins over or under each bar.
std::string border(char left, char join, char right) {
    constexpr char kLine = '\xCD';
    constexpr std::size_t kRuns[] = {2, 7, 5, 8, 11};  // the hour, then each figure's width between the bars
    std::string text(1, left);
    for (std::size_t i = 0; i < std::size(kRuns); ++i) {
        if (i > 0) text += join;
        text += std::string(kRuns[i], kLine);
    }
    return text + right;
}

// The decimals of a template's number field.
int decimalsOf(std::string_view pattern) {
    const std::size_t point = pattern.find('.');
    return point == std::string_view::npos ? 0 : static_cast<int>(pattern.size() - point - 1);
}

// A value too wide for its template in the template's overflow form, "%"
// and the number, in at most `room` characters: whole when it fits, else
// with fewer decimals, else in exponent form with fewer digits ("%1.2E+08",
// "%1E+08", then "%1E+8"); a room too small for any of them is filled with
// "%".
std::string overflowForm(std::string_view pattern, double value, std::size_t room) {
    std::vector<std::string> forms{formatUsing(pattern, value)};
    for (int decimals = decimalsOf(pattern) - 1; decimals >= 0; --decimals)
        forms.push_back(formatUsing(decimals == 0 ? "#" : "#." + std::string(static_cast<std::size_t>(decimals), '#'), value));
    for (int digits = 7; digits >= 1; --digits) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*E", digits - 1, value);
        std::string number = text;
        // Trailing zeros of the digits say nothing: "1.000000E+30" is "1E+30".
        const std::size_t exponent = number.find('E');
        std::string digitsPart = number.substr(0, exponent);
        if (digitsPart.find('.') != std::string::npos) {
            digitsPart.erase(digitsPart.find_last_not_of('0') + 1);
            if (digitsPart.back() == '.') digitsPart.pop_back();
        }
        const std::string power = number.substr(exponent);
        forms.push_back("%" + digitsPart + power);
        // The exponent without its leading zero: "E+08" as "E+8".
        if (power.size() > 3 && power[2] == '0') forms.push_back("%" + digitsPart + power.substr(0, 2) + power.substr(3));
    }
    for (const std::string& form : forms)
        if (form.size() <= room) return form;
    return std::string(room, '%');
}

// A figure's room between its bars as the half row shows it: a value its
// template holds in the field's places; one too wide in the overflow form,
// ending where the field ends when it fits there, else from the room's
// first place. It never runs over a bar or off the screen.
std::string shownFigure(const FigureColumn& figure, const Bytes& record) {
    const double value = ConstRecordView(record).number(figure.field);
    const auto room = static_cast<std::size_t>(figure.roomWidth);
    const auto before = static_cast<std::size_t>(figure.offset - figure.roomOffset);
    std::string shown = formatUsing(figure.pattern, value);
    if (shown.find('%') == std::string::npos) return fitText(std::string(before, ' ') + shown, figure.roomWidth);
    shown = overflowForm(figure.pattern, value, room);
    const std::size_t toFieldEnd = before + static_cast<std::size_t>(figure.width);
    if (shown.size() <= toFieldEnd) shown = std::string(toFieldEnd - shown.size(), ' ') + shown;
    return fitText(shown, figure.roomWidth);
}

// The 39 characters of an hour's half row.
std::string halfRow(int hour, const Bytes& record) {
    std::string row(1, kVertical);
    row += formatUsing("##", hour);
    for (const FigureColumn& figure : kFigures) row += kVertical + shownFigure(figure, record);
    return row + kVertical;
}

// Takes a typed figure: its numeric value (a text that is no number is 0),
// stored as a single. Only a value a single cannot hold is refused; one too
// wide for the template is shown in its overflow form.
StoreResult storeFigure(Bytes& record, const FigureColumn& figure, const std::string& entry) {
    const double value = numericValue(entry);
    const Refusal tooLarge{"A figure is at most 1.701412E+38"};
    if (!std::isfinite(value)) return tooLarge;
    std::array<std::uint8_t, 4> bytes{};
    try {
        bytes = mbfSingleFromDouble(value);
    } catch (const RuntimeError&) {
        return tooLarge;
    }
    std::copy(bytes.begin(), bytes.end(), RecordView(record).raw(figure.field).begin());
    return std::nullopt;
}

// The whole file as it stands, read through the descriptor that holds the
// lock, at least the 24 records of the table long: hours the file does not
// hold yet start as new records.
Bytes currentContents(const RecordFile& file) {
    Bytes contents = file.readAll();
    const std::size_t table = static_cast<std::size_t>(hf::hourCount) * hf::recordLength;
    if (contents.size() < table) contents.resize(table, 0);
    return contents;
}

class HourlyFigures {
public:
    explicit HourlyFigures(ProgramState& state) : ctx_(state.ctx) {}

    void run() {
        ctx_.normalColors();
        ctx_.screen.clear();
        open();
        draw();
        const std::vector<FormField> table = tableFields();
        for (;;) {
            if (!command()) break;
            const std::optional<int> hour = askHour();
            if (!hour) continue;
            if (*hour == kLeave) break;
            showKeyHint(ctx_, kEditKeys);
            // Only the exit key leaves the table.
            editForm(ctx_, table, {.firstField = fieldIndex(*hour, 0), .wrapsToFirstField = true});
            break;
        }
        showKeyHint(ctx_, "");
        save();
    }

private:
    static constexpr int kLeave = 0;

    void open() {
        atLocation(ctx_, at::openHourlyFigures, [&] {
            file_.emplace(ctx_.fileOf(hf::file), hf::recordLength);
            for (int hour = 1; hour <= hf::hourCount; ++hour)
                records_[static_cast<std::size_t>(hour - 1)] = readRecordOrNew(*file_, hf::layout, hour);
            asRead_ = records_;
        });
    }

    Bytes& recordOf(int hour) { return records_[static_cast<std::size_t>(hour - 1)]; }

    void draw() {
        ctx_.normalColors();
        ctx_.screen.clear();
        ctx_.highlightColors();
        ctx_.screen.printAt(1, 1, centreTitle("Update hourly figures table"));
        ctx_.normalColors();
        ctx_.screen.printAt(3, 1, std::string(kHeading) + " " + std::string(kHeading));
        const std::string top = border('\xD5', '\xD1', '\xB8');
        const std::string bottom = border('\xD4', '\xCF', '\xBE');
        ctx_.screen.printAt(4, 1, top + " " + top);
        for (int hour = 1; hour <= 12; ++hour)
            ctx_.screen.printAt(halfRowRow(hour), 1, halfRow(hour, recordOf(hour)) + " " + halfRow(hour + 12, recordOf(hour + 12)));
        ctx_.screen.printAt(17, 1, bottom + " " + bottom);
    }

    static std::size_t fieldIndex(int hour, std::size_t figure) {
        return static_cast<std::size_t>(hour - 1) * kFigures.size() + figure;
    }

    // The four figures of every hour in turn; back from an hour's sales is
    // the sales of the hour before (from hour 1, hour 24).
    std::vector<FormField> tableFields() {
        std::vector<FormField> fields;
        for (int hour = 1; hour <= hf::hourCount; ++hour) {
            Bytes& record = recordOf(hour);
            for (std::size_t i = 0; i < kFigures.size(); ++i) {
                const FigureColumn& figure = kFigures[i];
                fields.push_back({.row = halfRowRow(hour),
                                  .column = halfRowColumn(hour) + figure.offset,
                                  .width = figure.width,
                                  .valueColumn = halfRowColumn(hour) + figure.roomOffset,
                                  .shown = [&record, &figure] { return shownFigure(figure, record); },
                                  .store = [&record, &figure](const std::string& entry) {
                                      return storeFigure(record, figure, entry);
                                  },
                                  .back = i == 0 ? static_cast<int>(fieldIndex(wrappedHour(hour - 1), 0))
                                                 : kPreviousField});
            }
        }
        return fields;
    }

    // The command prompt until "U" (true) or the exit key (false); anything
    // else is an invalid selection.
    bool command() {
        const std::vector<FormField> prompt{{.row = kCommandRow,
                                             .column = 1,
                                             .prompt = std::string(kCommandPrompt),
                                             .width = 1,
                                             .store = [](const std::string& entry) -> StoreResult {
                                                 if (entry == "U") return std::nullopt;
                                                 return Refusal{};
                                             },
                                             .storesEmptyEntry = true,
                                             .back = kLeaveForm}};
        for (;;) {
            const FormEnd end = editForm(ctx_, prompt);
            if (end.how == FormEnd::How::exitKey) return false;
            if (end.how == FormEnd::How::pastLastField) return true;
            errbeep(ctx_, "");
        }
    }

    // The hour to edit, kLeave for the exit key, nothing when none was typed.
    std::optional<int> askHour() {
        std::optional<int> hour;
        const std::vector<FormField> prompt{{.row = kHourRow,
                                             .column = 1,
                                             .prompt = std::string(kHourPrompt),
                                             .width = 2,
                                             .store = [&hour](const std::string& entry) -> StoreResult {
                                                 // Below 1 is hour 24 and above 24 hour 1, before
                                                 // any rounding (".5" is hour 24); a fraction
                                                 // between is taken to the nearest whole hour.
                                                 const double value = numericValue(entry);
                                                 hour = value < 1    ? hf::hourCount
                                                        : value > hf::hourCount ? 1
                                                                                : wrappedHour(nearest(value));
                                                 return std::nullopt;
                                             },
                                             .back = kLeaveForm}};
        const FormEnd end = editForm(ctx_, prompt);
        ctx_.highlightColors();
        ctx_.screen.printAt(kExitNoteRow, 1, centreTitle("[ Press [F1] to exit when update is completed ]"));
        ctx_.normalColors();
        if (end.how == FormEnd::How::exitKey) return kLeave;
        return hour;
    }

    // The whole file written beside the old one and renamed into place,
    // under the whole file's lock: the figures the operator changed go into
    // each record as the file now holds it (another station's save or a load
    // made since the table was read stays), every other byte as it is.
    void save() {
        atLocation(ctx_, at::saveHourlyFigures, [&] {
            const RecordFile::Lock lock = lockForSaving(ctx_, *file_, 0);
            Bytes contents = currentContents(*file_);
            const Bytes before = contents;
            for (int hour = 1; hour <= hf::hourCount; ++hour) {
                const auto index = static_cast<std::size_t>(hour - 1);
                const auto stored = std::span<std::uint8_t>(contents).subspan(index * hf::recordLength, hf::recordLength);
                const Bytes saved =
                    withChanges(hf::layout, asRead_[index], records_[index], Bytes(stored.begin(), stored.end()));
                std::copy(saved.begin(), saved.end(), stored.begin());
            }
            // A file that holds the table as it stands already is not written again.
            if (contents == before && file_->lengthBytes() == contents.size()) return;
            journal::Entry entry(ctx_);
            entry.addRewrite(file_->path(), hf::recordLength, [](long) { return &hf::layout; }, before, contents);
            entry.write();
            writeFileAtomically(file_->path(), contents);
            entry.landed();
        });
        file_.reset();
    }

    ProgramContext& ctx_;
    std::optional<RecordFile> file_;  // ZPDHOUR. + store, open for the whole function
    std::array<Bytes, hf::hourCount> records_;  // as the operator leaves them
    std::array<Bytes, hf::hourCount> asRead_;   // as the file held them
};

}  // namespace

void hourlyFigures(ProgramState& state) { HourlyFigures(state).run(); }

}  // namespace zp::systemOptions
