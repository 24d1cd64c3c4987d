// The store control screen: one store's control record and its dayparts,
// painted in a display pass, edited field by field from its menu, and saved
// with F1: the dayparts and the record with the file's compaction, as one
// change to both files.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "library/errhand.h"
#include "library/form.h"
#include "library/inkey.h"
#include "library/text.h"
#include "library/window.h"
#include "store_control/program_state.h"

namespace zp::storeControl {
namespace {

namespace scr = storeControlRecord;
namespace dp = daypartTable;

constexpr int kMenuRow = 24;
constexpr int kSavingRow = 25;
// The form's fields: the six dayparts' label and hour, then the store's.
constexpr std::size_t kDaypartFields = 2 * dp::daypartCount;
constexpr std::size_t labelField(int daypart) { return 2 * static_cast<std::size_t>(daypart - 1); }

const char* const kItemTemplate = "###";
const char* const kAccountTemplate = "######";

// Record 1 of the miscellaneous file as the screen edits it. A record of
// only zero bytes was written when record 2 came first: its dayparts are
// blank.
Bytes daypartsAsShown(Bytes record) {
    if (std::all_of(record.begin(), record.end(), [](std::uint8_t b) { return b == 0; })) {
        RecordView view(record);
        for (int d = 1; d <= dp::daypartCount; ++d) {
            view.setText(dp::label.nth(d, dp::stride), "");
            view.setText(dp::startHour.nth(d, dp::stride), "");
        }
    }
    return record;
}

// A template's picture of a value fits its places: no "%" for a value too wide.
bool fitsTemplate(const char* pattern, double value) {
    return formatUsing(pattern, value).find('%') == std::string::npos;
}

class ControlScreen {
public:
    ControlScreen(ProgramState& state, storeFiles::StoreControlFile& file, storeFiles::FoundRecord found,
                  const ChosenStore& store)
        : state_(state), ctx_(state.ctx), file_(file), record_(std::move(found.record)), recordAsRead_(std::move(found.asRead)),
          store_(store), miscFile_(ctx_.fileOf(dp::file, store.key)) {
        buildFields();
    }

    void run() {
        open();
        for (;;) {
            showMenu();
            if (menuKey()) return;
        }
    }

private:
    void open() {
        ctx_.normalColors();
        ctx_.screen.clear();
        ctx_.highlightColors();
        ctx_.screen.printAt(1, 1,
                            centreTitle("Update store control file for store" + decimalForm(static_cast<float>(store_.number)) +
                                        "-" + fitText(store_.name, 20)));
        ctx_.normalColors();
        RecordView(record_).setText(scr::storeName, store_.name);
        // The display pass: the dayparts are read here, once.
        daypartsInFile_ = atLocation(ctx_, at::loadDayparts, [&] { return storeFiles::loadDaypartTable(miscFile_); });
        dayparts_ = daypartsAsShown(daypartsInFile_);
        drawDaypartBox();
        showForm(ctx_, fields_);
    }

    void drawDaypartBox() {
        ctx_.normalColors();
        ctx_.screen.printAt(2, 1, "\xDA" + std::string(6, '\xC4') + "[DAYPARTS]" + std::string(6, '\xC4') + "\xBF");
        ctx_.highlightColors();
        ctx_.screen.printAt(3, 2, "LABEL          BEG HOUR");
        ctx_.screen.printAt(3, 1, " ");
        ctx_.screen.printAt(4, 1, " ");
        for (int d = 1; d <= dp::daypartCount; ++d) ctx_.screen.printAt(d + 4, 1, std::to_string(d));
        ctx_.normalColors();
    }

    void showMenu() {
        ctx_.highlightColors();
        ctx_.screen.printAt(kMenuRow, 1, centreTitle("[U]pdate      [R]eports      [F1] exit"));
        ctx_.normalColors();
    }

    void showMenuHint(const char* text) {
        ctx_.highlightColors();
        ctx_.screen.printAt(kMenuRow, 1, centreTitle(text));
        ctx_.normalColors();
    }

    // One key of the menu; true when the screen is left.
    bool menuKey() {
        for (;;) {
            const Key key = ctx_.keyboard.waitKey();
            if (key == "U" || key == "u") {
                showMenuHint("Press [F1] to exit when update complete");
                editForm(ctx_, fields_, {.firstField = 0, .wrapsToFirstField = true});
                return false;
            }
            if (key == "D" || key == "d") {
                showMenuHint("Press [F1] to exit when update complete");
                lastDecodeDate();
                return false;
            }
            if (key == "R" || key == "r") {
                showMenuHint("Press [F1] to exit report update");
                autoReports(state_, store_.key);
                return false;
            }
            if (key == ctx_.exitKey()) {
                save();
                return true;
            }
            ctx_.speaker.beep();
        }
    }

    void lastDecodeDate() {
        windowOpen(ctx_, 10, 10, 17, 65);
        for (;;) {
            const FieldResult result = inkey(ctx_, {.prompt = "Last decode date (For system use only ) : ",
                                                    .fieldLength = 6,
                                                    .fieldPosition = fieldPositionOf(13, 12)});
            if (result.backFlag) {
                ctx_.speaker.beep();
                continue;
            }
            if (!result.isExit(ctx_) && !result.entry.empty())
                RecordView(record_).setText(scr::lastDecodeDate, result.entry);
            break;
        }
        windowClose(ctx_);
    }

    void save() {
        ctx_.blinkingColors();
        ctx_.screen.printAt(kSavingRow, 1, "Saving store control file. Please stand by...");
        ctx_.normalColors();
        // Only what the operator changed goes in, over what the files hold
        // by then: another station's save or a load made since stays.
        atLocation(ctx_, at::saveStoreRecord, [&] {
            file_.saveAndCompact(ctx_, {recordAsRead_, record_},
                                 storeFiles::DaypartChanges{miscFile_, {daypartsInFile_, dayparts_}});
        });
    }

    // ---- the form

    FormField textField(int row, int column, std::string prompt, const Field& field) {
        return {.row = row,
                .column = column,
                .prompt = std::move(prompt),
                .width = field.width,
                .shown = shownText(record_, field),
                .store = [this, field](const std::string& entry) -> StoreResult {
                    RecordView(record_).setText(field, entry);
                    return std::nullopt;
                }};
    }

    FormField daypartField(int daypart, const Field& field, int column) {
        const Field at = field.nth(daypart, dp::stride);
        return {.row = daypart + 4,
                .column = column,
                .width = at.width,
                .shown = shownText(dayparts_, at),
                .store = [this, at](const std::string& entry) -> StoreResult {
                    RecordView(dayparts_).setText(at, entry);
                    return std::nullopt;
                }};
    }

    FormField itemField(int item, int row, int column, std::string prompt) {
        const Field at = scr::yieldItem.nth(item, scr::yieldItemStride);
        return {.row = row,
                .column = column,
                .prompt = std::move(prompt),
                .width = 3,
                .shown = [this, at] { return formatUsing(kItemTemplate, ConstRecordView(record_).number(at)); },
                .store = [this, at](const std::string& entry) -> StoreResult {
                    const double value = numericValue(entry);
                    if (value < 0) return Refusal{""};
                    if (!std::isfinite(value) || !fitsTemplate(kItemTemplate, std::round(value)))
                        return Refusal{"Inventory item numbers are 0 to 999"};
                    RecordView(record_).setNumber(at, static_cast<double>(toInteger(value)));
                    return std::nullopt;
                }};
    }

    FormField accountField(int row, std::string prompt, const Field& field) {
        return {.row = row,
                .column = 1,
                .prompt = std::move(prompt),
                .width = 6,
                .shown = [this, field] { return formatUsing(kAccountTemplate, ConstRecordView(record_).number(field)); },
                .store = [this, field](const std::string& entry) -> StoreResult {
                    const double value = numericValue(entry);
                    // What the single holds must show in the six places.
                    if (!std::isfinite(value) || std::fabs(value) > 1e7 ||
                        !fitsTemplate(kAccountTemplate, static_cast<double>(static_cast<float>(value))))
                        return Refusal{"Account numbers are -99999 to 999999"};
                    RecordView(record_).setNumber(field, value);
                    return std::nullopt;
                }};
    }

    void buildFields() {
        for (int d = 1; d <= dp::daypartCount; ++d) {
            FormField label = daypartField(d, dp::label, 3);
            label.back = static_cast<int>(d == 1 ? kDaypartFields + 19 : labelField(d - 1));
            fields_.push_back(std::move(label));
            fields_.push_back(daypartField(d, dp::startHour, 20));
        }
        FormField street = textField(12, 1, "Street address........................... ", scr::streetAddress);
        street.back = static_cast<int>(labelField(dp::daypartCount));
        fields_.push_back(std::move(street));
        fields_.push_back(textField(13, 1, "City/State/Zip........................... ", scr::cityStateZip));
        fields_.push_back(textField(14, 1, "Store Ring-out time (03 for 3:00am)...... ", scr::ringOutHour));
        const int itemColumns[] = {48, 53, 58, 63, 68};
        fields_.push_back(itemField(1, 15, 1, "Inventory items for theo food cost rept.. "));
        for (int i = 0; i < 5; ++i) fields_.push_back(itemField(2 + i, 15, itemColumns[i], ""));
        fields_.push_back(itemField(7, 16, 1, std::string(42, ' ')));
        for (int i = 0; i < 5; ++i) fields_.push_back(itemField(8 + i, 16, itemColumns[i], ""));
        fields_.push_back(textField(17, 1, "Payroll user interface number............ ", scr::payrollInterface));
        fields_.push_back(textField(18, 1, "General Ledger user interface number..... ", scr::generalLedgerInterface));
        fields_.push_back(textField(19, 1, "Accounts Payable user interface number... ", scr::accountsPayableInterface));
        fields_.push_back(accountField(20, "G/L account number for Accounts Payable.. ", scr::payablesAccount));
        fields_.push_back(accountField(21, "G/L Distribution Account number.......... ", scr::distributionAccount));
    }

    ProgramState& state_;
    ProgramContext& ctx_;
    storeFiles::StoreControlFile& file_;
    Bytes record_;
    Bytes recordAsRead_;  // as the file held it when the screen opened
    ChosenStore store_;
    std::filesystem::path miscFile_;
    Bytes daypartsInFile_ = dp::layout.newRecord();  // as read
    Bytes dayparts_ = dp::layout.newRecord();
    std::vector<FormField> fields_;
};

}  // namespace

void storeControlScreen(ProgramState& state, storeFiles::StoreControlFile& file, storeFiles::FoundRecord found,
                        const ChosenStore& store) {
    ControlScreen(state, file, std::move(found), store).run();
}

}  // namespace zp::storeControl
