// The communications parameters screen of a store (function 2) or of its
// time clock (function 3): one ZPDPCT record and the store's time clock
// settings, painted in a display pass and edited field by field. Which way
// the screen is left decides which of the two records is written.

#include <cmath>
#include <string>
#include <vector>

#include "library/errhand.h"
#include "library/form.h"
#include "library/inkey.h"
#include "library/record_save.h"
#include "library/store_check.h"
#include "library/text.h"
#include "store_control/program_state.h"
#include "store_control/store_control.h"

namespace zp::storeControl {
namespace {

namespace cp = commParamRecord;
namespace tc = timeClockSettings;

// The form's last field is on row 18, so the closing prompt sits just below it. The decode queue
// prompt has a row of its own further down, and decodeQueueField blanks the closing row before
// that prompt is asked again.
constexpr int kClosingRow = 19;
constexpr int kDecodeRow = 21;
// The fixed first four characters of the two device codes. The operator sees and types only what
// follows them: deviceField cuts the prefix off for display and puts it back when storing.
const char* const kPollingPrefix = "ZP0P";
const char* const kDecodePrefix = "ZP0D";

// One visit to the screen. Edits change record_ and timeClock_ in memory only, and writeParameters
// and writeTimeClock take them to the files on the way out. The form fields keep references into
// this object, so it must stay where it is once buildFields has run.
class CommScreen {
public:
    CommScreen(ProgramState& state, int functionCode)
        : ctx_(state.ctx), functionCode_(functionCode),
          storeNumber_(ctx_.block.text(slot::storeNumber)) {}

    // Runs the screen until it is left. Going back out of the form gives exitNow; the other ways
    // out, the missing store included, give throughDispatch.
    CommEnd run() {
        ctx_.normalColors();
        ctx_.screen.clear();
        // "XXX" is the suite's mark for no store; a number that is not three
        // digits names none either, and no file is made from it.
        if (!isStoreNumber(storeNumber_)) {
            // This check must come before open(), which builds the file name and the record key
            // from the store number.
            errbeep(ctx_, storeNumber_, "There are no valid stores in system");
            return CommEnd::throughDispatch;
        }
        open();
        ctx_.highlightColors();
        ctx_.screen.printAt(1, 1, centreTitle("Update communications parameters for store #" + storeNumber_));
        ctx_.normalColors();
        buildFields();
        showForm(ctx_, fields_);
        std::size_t first = 0;
        for (;;) {
            const FormEnd end = editForm(ctx_, fields_, {.firstField = first});
            // Nothing has been written at this point, since both write methods are called only
            // where the screen is left. Edits made before the operator went back are dropped.
            if (end.how == FormEnd::How::back) return CommEnd::exitNow;
            if (end.how == FormEnd::How::exitKey) {
                // Leaving with the exit key on the first field, number 0, writes nothing. From a
                // later field the communications record is written, but changes to the time clock
                // settings are not.
                if (end.field > 0) writeParameters();
                return CommEnd::throughDispatch;
            }
            if (closingPrompt()) return CommEnd::throughDispatch;
            // Going back from the closing prompt resumes on the last field, the inventory report
            // question, with the edits so far still in place.
            first = fields_.size() - 1;
        }
    }

private:
    // Loads both records and keeps a copy of each as read, which the saves compare with. It
    // settles recordNumber_: the first record with this key or, if there is none, the place for a
    // new one.
    void open() {
        file_.emplace(ctx_.fileOf(cp::file), cp::recordLength);
        miscFile_ = ctx_.fileOf(tc::file, storeNumber_);
        timeClock_ = atLocation(ctx_, at::loadCommunications, [&] { return storeFiles::loadTimeClockSettings(miscFile_); });
        timeClockAsRead_ = timeClock_;
        // Store "123" has the key "123" for its own parameters and "T23" for its time clock. The
        // letter keeps the two kinds of record apart in the one file.
        key_ = functionCode_ == kTimeClockCommunications ? "T" + storeNumber_.substr(storeNumber_.size() - 2)
                                                         : storeNumber_;
        atLocation(ctx_, at::loadCommunications, [&] {
            // The count has a fraction when the file ends in a partial record. With 4.5, records 1
            // to 5 are searched and a new one becomes number 5; with 4, records 1 to 4 are
            // searched and the new one is again number 5.
            const double count = file_->recordCount();
            // A partial last record is searched; a new record goes over it.
            const auto searched = static_cast<long>(std::ceil(count));
            for (long r = 1; r <= searched; ++r) {
                Bytes record = readRecordOrNew(*file_, cp::layout, r);
                if (ConstRecordView(record).text(cp::recordKey) == key_) {
                    recordNumber_ = r;
                    asRead_ = record;
                    record_ = std::move(record);
                    // This leaves only the lambda, but nothing in open() follows it.
                    return;
                }
            }
            recordNumber_ = static_cast<long>(std::floor(count)) + 1;
            // What lies there now (the start of a partial record, or
            // nothing) is what the new record's save changes.
            asRead_ = readRecordOrNew(*file_, cp::layout, recordNumber_);
            record_ = cp::layout.newRecord();
            // The key goes in now so that the next visit finds the record once it has been saved.
            RecordView(record_).setText(cp::recordKey, key_);
        });
    }

    // The closing prompt, and the decode queue field from it; true when the
    // screen is left.
    bool closingPrompt() {
        // Exit writes the communications record only, while Enter or an entry other than "D"
        // writes both records. After "D" the prompt is asked again, unless the operator left from
        // the decode queue field.
        for (;;) {
            const FieldResult answer = inkey(ctx_, {.prompt = "Enter to continue :",
                                                    .fieldLength = 1,
                                                    .fieldPosition = fieldPositionOf(kClosingRow, 1)});
            if (answer.backFlag) return false;
            if (answer.isExit(ctx_)) {
                writeParameters();
                return true;
            }
            if (answer.entry == "D") {
                if (decodeQueueField()) return true;
                continue;
            }
            writeParameters();
            writeTimeClock();
            return true;
        }
    }

    // Returns true only for the exit key, and has then already written the parameters, so the
    // caller must not write them again. A new value stays in record_ until the closing prompt is
    // answered.
    bool decodeQueueField() {
        const FieldResult answer = inkey(ctx_, {.prompt = "DECODEQ (***FOR SYSTEM USE ONLY***)     : ",
                                                .fieldLength = 1,
                                                .fieldPosition = fieldPositionOf(kDecodeRow, 1)});
        if (answer.isExit(ctx_)) {
            writeParameters();
            return true;
        }
        if (!answer.backFlag) {
            // An empty entry keeps the present value. The value is then shown at column 43, right
            // after the 42 characters of the prompt.
            if (!answer.entry.empty()) RecordView(record_).setText(cp::decodeQueue, answer.entry);
            ctx_.screen.printAt(kDecodeRow, 43, ConstRecordView(record_).text(cp::decodeQueue));
        }
        ctx_.screen.printAt(kClosingRow, 1, std::string(78, ' '));
        return false;
    }

    void writeParameters() {
        // Only the fields edited here go into the record as it now stands,
        // under its lock: what another station saved to the others stays.
        atLocation(ctx_, at::saveCommunications, [&] {
            // The merged record becomes both the current one and the new basis for comparison, so
            // a later save would count only changes made after this one.
            record_ = saveChanges(ctx_, *file_, recordNumber_, cp::layout, asRead_, record_);
            asRead_ = record_;
        });
    }

    void writeTimeClock() {
        // Only the fields edited here: another program keeps byte 7 (the
        // hourly transaction type) of the misc flags.
        atLocation(ctx_, at::saveCommunications, [&] {
            timeClock_ = storeFiles::saveMiscChanges(ctx_, miscFile_, tc::recordNumber, tc::layout, timeClockAsRead_, timeClock_);
            timeClockAsRead_ = timeClock_;
        });
    }

    // The record is captured by reference, so the field follows record_ or timeClock_ even when a
    // whole new value is assigned to it. The field description is copied into the lambda because
    // the parameter is gone by the time it runs.
    FormField textField(int row, std::string prompt, Bytes& record, const Field& field) {
        return {.row = row,
                .column = 1,
                .prompt = std::move(prompt),
                .width = field.width,
                .shown = shownText(record, field),
                .store = [&record, field](const std::string& entry) -> StoreResult {
                    RecordView(record).setText(field, entry);
                    return std::nullopt;
                }};
    }

    // Shows characters 5 to 8 of the stored code and stores the entry behind the prefix: "0012"
    // typed for the polling device is kept as "ZP0P0012". Fitting the text to 8 characters first
    // lets substr(4) work on a shorter value too.
    FormField deviceField(int row, std::string prompt, const Field& field, std::string prefix) {
        return {.row = row,
                .column = 1,
                .prompt = std::move(prompt),
                .width = 4,
                .shown = [this, field] { return fitText(ConstRecordView(record_).text(field), 8).substr(4); },
                .store = [this, field, prefix](const std::string& entry) -> StoreResult {
                    RecordView(record_).setText(field, prefix + entry);
                    return std::nullopt;
                }};
    }

    void buildFields() {
        const bool timeClock = functionCode_ == kTimeClockCommunications;
        // Both wordings of a label have the same length, 20 characters here and 19 in the next, so
        // the entry column stays in line in either mode.
        const std::string pollingLabel = timeClock ? "Timeclock poll code." : "Polling device code ";
        const std::string decodeLabel = timeClock ? "Timeclock decode..." : "Decode device code.";
        FormField phone = textField(5, "Phone number............................. ", record_, cp::phoneNumber);
        // Going back from the first field ends the form, which run() answers with exitNow.
        phone.back = kLeaveForm;
        fields_.push_back(std::move(phone));
        fields_.push_back(textField(6, "Maximum number of calls.................. ", record_, cp::maximumCalls));
        fields_.push_back(textField(7, "Wait time        military (hh:mm)........ ", record_, cp::waitTime));
        fields_.push_back(textField(8, "Start time       military (hh:mm)........ ", record_, cp::startTime));
        fields_.push_back(deviceField(9, pollingLabel + "..................... ", cp::pollingDevice, kPollingPrefix));
        fields_.push_back(deviceField(10, decodeLabel + "...................... ", cp::decodeDevice, kDecodePrefix));
        fields_.push_back(textField(11, "Special functions code................... ", record_, cp::specialFunctions));
        fields_.push_back(textField(12, "Day to decode payroll (1=Fri,7=Thurs).... ", record_, cp::payrollDecodeDay));
        fields_.push_back(textField(13, "Communications port (1 or 2)............. ", record_, cp::port));
        fields_.push_back(
            textField(14, "Communications control command........... ", record_, cp::communicationsCommand));
        fields_.push_back(textField(15, "Modem control command.................... ", record_, cp::modemCommand));
        // This field and the next change timeClock_, not record_, so they reach the file only when
        // the closing prompt is answered to continue.
        fields_.push_back(textField(16, "Time Clock Polling Device................ ", timeClock_, tc::pollingDevice));
        fields_.push_back(textField(17, "Time Clock Misc Flags.................... ", timeClock_, tc::miscFlags));
        fields_.push_back({.row = 18,
                           .column = 1,
                           .prompt = "Print Inventory Report at EOD (Y or N)... ",
                           .width = 1,
                           // Each pass makes anything but "N" a "Y".
                           .shown =
                               [this] {
                                   // Showing this field can change the record: a blank becomes "Y"
                                   // as soon as it is painted, and the next save of the parameters
                                   // carries that even if the operator never touched the field.
                                   RecordView view(record_);
                                   if (view.text(cp::printInventoryReport) != "N")
                                       view.setText(cp::printInventoryReport, "Y");
                                   return view.text(cp::printInventoryReport);
                               },
                           .store = [this](const std::string& entry) -> StoreResult {
                               // Another entry, such as "X", is ignored and the old value stays.
                               if (entry == "N" || entry == "Y")
                                   RecordView(record_).setText(cp::printInventoryReport, entry);
                               return std::nullopt;
                           }});
    }

    ProgramContext& ctx_;
    int functionCode_;
    std::string storeNumber_;
    std::string key_;
    // Empty until open(), so that no file is opened for an invalid store number.
    std::optional<RecordFile> file_;
    // Counted from 1; 0 means open() has not settled it yet.
    long recordNumber_ = 0;
    Bytes asRead_ = cp::layout.newRecord();
    Bytes record_ = cp::layout.newRecord();
    std::filesystem::path miscFile_;
    Bytes timeClock_ = tc::layout.newRecord();
    // Initialised from timeClock_, so it must be declared after it.
    Bytes timeClockAsRead_ = timeClock_;
    std::vector<FormField> fields_;
};

}  // namespace

// Each call builds a new screen that lasts until run() returns, so no edits carry over from one
// visit to the next except through the files.
CommEnd communicationsParameters(ProgramState& state, int functionCode) {
    return CommScreen(state, functionCode).run();
}

}  // namespace zp::storeControl
