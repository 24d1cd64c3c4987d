// The hourly transaction type, the adjectives, the hourly activity
// table and the job codes, each a screen of its own reached from the
// financial array menu. Every file a screen opens is closed when the screen
// ends, however it is left; the exit key never changes a cell.

#include "polling/small_tables.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "library/errhand.h"
#include "library/form.h"
#include "library/journal.h"
#include "library/record_save.h"
#include "library/text.h"
#include "platform/files/rewrite.h"
#include "polling/layouts.h"
#include "polling/table_kit.h"
#include "store_files/layouts.h"
#include "store_files/store_files.h"

namespace zp::polling {
namespace {


// ---- Hourly transaction type

namespace ht = hourlyTypeRecord;
namespace tc = timeClockSettings;

// The miscellaneous file's record 2 as this screen saves it: only the
// hourly transaction type is compared and put into the record as it stands,
// so that a change the store control program saved meanwhile to any other
// byte (the other misc flags among them) stays.
const Layout kHourlyTypeOnly{tc::layout.name, tc::recordLength, {tc::hourlyTransactionType}, tc::layout.start};

class HourlyType {
public:
    explicit HourlyType(ProgramState& state) : state_(state), ctx_(state.ctx), type1_(state.fileType == 1) {}

    void run() {
        clearWithTitle(ctx_, "Hourly Transaction Type for store #" + ctx_.block.text(slot::storeNumber));
        if (type1_) {
            ctx_.screen.printAt(15, 5, "1 - Transaction count");
            ctx_.screen.printAt(16, 5, "2 - Customer count (may not be avail in your installation)");
            ctx_.screen.printAt(17, 5, "3 - Bonus total 1");
            ctx_.screen.printAt(18, 5, "4 - Bonus total 2");
        } else {
            ctx_.screen.printAt(15, 5, "0 - Customer Count (Default)");
            ctx_.screen.printAt(16, 5, "1 - Total of item counters 1-20");
        }
        std::string typed;
        const double lowest = type1_ ? 1 : 0;
        const double highest = type1_ ? 4 : 1;
        const std::string refused = type1_ ? "Invalid transaction type. Enter digit 1,2,3, or 4."
                                           : "Invalid transaction type. Enter digit 0 or 1.";
        const std::vector<FormField> prompt{
            {.row = 5,
             .column = 1,
             .prompt = type1_ ? "Enter hourly transaction type (1-4)... " : "Enter hourly transaction type (0-1)... ",
             .width = 1,
             .store = [&](const std::string& entry) -> StoreResult {
                 // A letter or Enter alone reads as 0.
                 const double value = numericValue(entry);
                 if (value < lowest || value > highest) return Refusal{refused};
                 typed = entry;
                 return std::nullopt;
             },
             .storesEmptyEntry = true,
             .back = kLeaveForm}};
        // Back and the exit key: nothing is opened or written.
        if (editForm(ctx_, prompt).how != FormEnd::How::pastLastField) return;
        atLocation(ctx_, at::writeHourlyType, [&] { type1_ ? writeType1(typed) : writeType3(typed); });
    }

private:
    // Record 5 of the polling parameter file, made from the layout's new
    // record when the file holds only four.
    void writeType1(const std::string& typed) {
        RecordFile& file = *state_.file;
        const Bytes asRead = readRecordOrNew(file, ht::layout, ht::recordNumber);
        Bytes edited = asRead;
        RecordView(edited).setText(ht::hourlyTransactionType, typed);
        saveChanges(ctx_, file, ht::recordNumber, ht::layout, asRead, edited);
    }

    // Byte 7 of record 2 of the store's miscellaneous file, the one the
    // store control program keeps; nothing else of the file changes.
    void writeType3(const std::string& typed) {
        const std::filesystem::path misc = ctx_.fileOf(tc::file);
        const Bytes asRead = storeFiles::loadTimeClockSettings(misc);
        Bytes edited = asRead;
        RecordView(edited).setText(tc::hourlyTransactionType, typed);  // Enter alone: a blank
        storeFiles::saveMiscChanges(ctx_, misc, tc::recordNumber, kHourlyTypeOnly, asRead, edited);
    }

    ProgramState& state_;
    ProgramContext& ctx_;
    bool type1_;
};

// ---- Adjectives

namespace ad = adjectiveRecord;

class Adjectives {
public:
    explicit Adjectives(ProgramState& state) : ctx_(state.ctx) {}

    void run() {
        clearWithTitle(ctx_, " Adjective Setup ");
        ctx_.highlightColors();
        ctx_.screen.printAt(20, 1, centreTitleShort(" Press F1 to Exit "));
        ctx_.normalColors();
        atLocation(ctx_, at::readAdjectives, [&] {
            file_.emplace(ctx_.fileOf(ad::file), ad::recordLength);
            asRead_ = readRecordOrNew(*file_, ad::layout, 1);
        });
        record_ = asRead_;
        const std::string first = ConstRecordView(record_).text(ad::state);
        if (first != "A" && first != "B") {
            for (int line = 1; line <= ad::entries; ++line) {
                RecordView(record_).setText(ad::state.nth(line, ad::stride), "B");
                RecordView(record_).setText(ad::adjective.nth(line, ad::stride), "");
            }
            save();
        }
        std::vector<FormField> cells;
        for (int line = 1; line <= ad::entries; ++line) cells.push_back(cellOf(line));
        // Back from line 1 goes to line 20.
        cells.front().back = ad::entries - 1;
        // The display pass: every state follows its adjective.
        for (int line = 1; line <= ad::entries; ++line) setState(line);
        showForm(ctx_, cells);
        // Down from line 20 goes to line 1: only the exit key leaves.
        editForm(ctx_, cells, {.firstField = 0, .wrapsToFirstField = true});
        save();
    }

private:
    static int columnOf(int line) { return line <= 10 ? 1 : 40; }
    static int rowOf(int line) {
        int r = line <= 10 ? line : line - 10;
        if (r > 5) ++r;
        return r + 5;
    }
    static std::string promptOf(int line) {
        const std::string text = "   " + decimalForm(line) + ".  ";
        return text.substr(text.size() - 6);
    }

    void setState(int line) {
        RecordView view(record_);
        const bool blank = trimRight(view.text(ad::adjective.nth(line, ad::stride))).empty();
        view.setText(ad::state.nth(line, ad::stride), blank ? "B" : "A");
    }

    FormField cellOf(int line) {
        const Field adjective = ad::adjective.nth(line, ad::stride);
        return FormField{.row = rowOf(line),
                         .column = columnOf(line) + 1,
                         .prompt = promptOf(line),
                         .width = adjective.width,
                         .shown = shownText(record_, adjective),
                         .store = [this, line, adjective](const std::string& entry) -> StoreResult {
                             if (!entry.empty()) RecordView(record_).setText(adjective, entry);
                             setState(line);
                             return std::nullopt;
                         },
                         .storesEmptyEntry = true};
    }

    void save() {
        atLocation(ctx_, at::writeAdjectives, [&] { asRead_ = saveChanges(ctx_, *file_, 1, ad::layout, asRead_, record_); });
        record_ = asRead_;
    }

    ProgramContext& ctx_;
    std::optional<RecordFile> file_;
    Bytes asRead_;
    Bytes record_;
};

// ---- Hourly activity table

namespace ha = hourlyActivityRecord;

class HourlyActivity {
public:
    explicit HourlyActivity(ProgramState& state) : ctx_(state.ctx) {}

    void run() {
        // A handle of its own; the polling parameter file stays open.
        atLocation(ctx_, at::readHourlyActivity, [&] {
            file_.emplace(ctx_.fileOf(ha::file), ha::recordLength);
            asRead_ = readRecordOrNew(*file_, ha::layout, 1);
        });
        record_ = asRead_;
        if (file_->recordCount() < 1) {
            for (int a = 1; a <= ha::addresses; ++a) {
                RecordView(record_).setText(ha::firstPart.nth(a, ha::stride), "00");
                RecordView(record_).setText(ha::secondPart.nth(a, ha::stride), "00");
            }
            save();
        }
        draw();
        std::vector<FormField> cells;
        for (int a = 1; a <= ha::addresses; ++a) {
            const int row = 3 + (a <= 12 ? a : a - 12);
            const int offset = a <= 12 ? 0 : 27;
            FormField first = textCell(record_, ha::firstPart.nth(a, ha::stride), row, 18 + offset);
            // Back: the first part of the address before (from 1, of 24).
            first.back = 2 * ((a + ha::addresses - 2) % ha::addresses);
            cells.push_back(first);
            // Back: the first part of the same address.
            cells.push_back(textCell(record_, ha::secondPart.nth(a, ha::stride), row, 21 + offset));
        }
        editForm(ctx_, cells, {.firstField = 0, .wrapsToFirstField = true});
        save();
    }

private:
    std::string half(int a) const {
        const ConstRecordView view(record_);
        return "  " + formatUsing("##", a) + "       |     " + fitText(view.text(ha::firstPart.nth(a, ha::stride)), 2) +
               ":" + fitText(view.text(ha::secondPart.nth(a, ha::stride)), 2) + "  ";
    }

    void draw() {
        clearWithTitle(ctx_, "Hourly Activity Table for store :" + ctx_.block.text(slot::storeNumber));
        const std::string heading = "Address    |     Entry  ";
        const std::string rule = "-----------+------------";
        ctx_.screen.printAt(2, 1, heading + " | " + heading);
        ctx_.screen.printAt(3, 1, rule + "-+-" + rule);
        for (int a = 1; a <= 12; ++a) ctx_.screen.printAt(3 + a, 1, half(a) + " | " + half(a + 12));
        ctx_.highlightColors();
        ctx_.screen.printAt(23, 1, centreTitleShort("Press the F1 key to exit when update has been completed"));
        ctx_.normalColors();
    }

    void save() {
        atLocation(ctx_, at::writeHourlyActivity,
                   [&] { asRead_ = saveChanges(ctx_, *file_, 1, ha::layout, asRead_, record_); });
        record_ = asRead_;
    }

    ProgramContext& ctx_;
    std::optional<RecordFile> file_;
    Bytes asRead_;
    Bytes record_;
};

// ---- Job codes

namespace jc = jobCodeRecord;

constexpr std::size_t kRateBytes = static_cast<std::size_t>(jc::lines * jc::recordLength);

// The rates of lines 1-99 are held as one image of records 1-99.
Field rateOf(int line) { return jc::rate.nth(line, jc::recordLength); }
int rowOf(int line) { return line % 20 == 0 ? 22 : line % 20 + 2; }
int blockOf(int line) { return (line - 1) / 20; }

class JobCodes {
public:
    explicit JobCodes(ProgramState& state) : ctx_(state.ctx) {}

    void run() {
        atLocation(ctx_, at::readJobCodes, [&] {
            file_.emplace(ctx_.fileOf(jc::file), jc::recordLength);
            file_->requireAtMost(jc::file.largest);
            asRead_.clear();
            // Records the file does not hold read as 0.
            for (int line = 1; line <= jc::lines; ++line) {
                const Bytes record = readRecordOrNew(*file_, jc::layout, line);
                asRead_.insert(asRead_.end(), record.begin(), record.end());
            }
        });
        rates_ = asRead_;
        clearWithTitle(ctx_, "JOB CODE TABLE (TYPE 3) -  STORE # " + ctx_.block.text(slot::storeTitle), false);
        show();
        for (;;) {
            const LineChoice choice = askLineNumber(ctx_, 24, 1, "Enter line number to change or F1 to exit : ", 2);
            if (choice.how == LineChoice::How::exitKey) {
                save();
                return;
            }
            if (choice.how == LineChoice::How::number && choice.entry == "IN") {
                // In memory only, until the exit key.
                for (int line = 1; line <= jc::lines; ++line) RecordView(rates_).setNumber(rateOf(line), 0);
                show();
                continue;
            }
            // Back is an empty entry, 0.
            const long line = choice.how == LineChoice::How::number ? choice.number : 0;
            if (line < 1 || line > jc::lines) {
                errbeep(ctx_, choice.entry);
                continue;
            }
            editRates(static_cast<int>(line));
        }
    }

private:
    std::string item(int line) const {
        return "  " + formatUsing("###", line) + "  " +
               shownNumber("###.##", ConstRecordView(rates_).number(rateOf(line)), 6) + " ";
    }

    void show() {
        for (int i = 1; i <= 20; ++i) {
            std::string row;
            for (int line = i; line <= jc::lines; line += 20) row += item(line);
            ctx_.screen.printAt(i + 2, 1, row);
        }
    }

    // From line L on, until the exit key or past line 1 or 99. The exit key
    // keeps the rate of its cell.
    void editRates(int line) {
        while (line >= 1 && line <= jc::lines) {
            FormField cell = numberCell(rates_, rateOf(line), rowOf(line), 8 + 14 * blockOf(line), "###.##");
            cell.back = kLeaveForm;
            const std::vector<FormField> cells{cell};
            const FormEnd end = editForm(ctx_, cells);
            if (end.how == FormEnd::How::exitKey) {
                showFieldValue(ctx_, cell);
                return;
            }
            line += end.how == FormEnd::How::back ? -1 : 1;
        }
    }

    // All 99 records, written together: under the whole file's lock the file
    // is read again, a rate this screen changed replaces the one there (the
    // others are kept as they stand now), and the file is written beside
    // itself and renamed into place, so that a crash or a full disk leaves
    // the old table or the new one, never half of each. Every byte after
    // record 99 (records 100 on, a cut last record) is the file's own.
    void save() {
        atLocation(ctx_, at::writeJobCodes, [&] {
            const std::filesystem::path path = file_->path();
            {
                const RecordFile::Lock lock = lockForSaving(ctx_, *file_, 0);
                // Read on this descriptor: closing another one would let the lock go.
                Bytes contents = file_->readAll(jc::file.largest);
                const Bytes before = contents;
                if (contents.size() < kRateBytes) contents.resize(kRateBytes, 0);
                for (int line = 1; line <= jc::lines; ++line) {
                    const Field rate = rateOf(line);
                    const auto mine = ConstRecordView(rates_).raw(rate);
                    const auto was = ConstRecordView(asRead_).raw(rate);
                    if (!std::equal(mine.begin(), mine.end(), was.begin()))
                        std::copy(mine.begin(), mine.end(), RecordView(contents).raw(rate).begin());
                }
                journal::Entry entry(ctx_);
                entry.addRewrite(path, jc::recordLength, [](long) { return &jc::layout; }, before, contents);
                entry.write();
                writeFileAtomically(path, contents);
                entry.landed();
                asRead_.assign(contents.begin(), contents.begin() + static_cast<std::ptrdiff_t>(kRateBytes));
            }
            file_.emplace(path, jc::recordLength);
        });
        rates_ = asRead_;
    }

    ProgramContext& ctx_;
    std::optional<RecordFile> file_;
    Bytes asRead_;
    Bytes rates_;
};

}  // namespace

void hourlyTransactionType(ProgramState& state) { HourlyType(state).run(); }
void adjectiveSetup(ProgramState& state) { Adjectives(state).run(); }
void hourlyActivityTable(ProgramState& state) { HourlyActivity(state).run(); }
void jobCodeTable(ProgramState& state) { JobCodes(state).run(); }

}  // namespace zp::polling
