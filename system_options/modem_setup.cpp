// The modem setup: port, speed, communications password and wait time of
// ZPDCOMM.CMD record 1, and the wait mode flag of the SystemRecord. The
// password is kept as typed, for the suite's communications programs, but
// is never shown: it is echoed and displayed as characters 254.

#include <string>

#include "library/feedback.h"
#include "library/inkey.h"
#include "library/text.h"
#include "store_files/layouts.h"
#include "system_options/layouts.h"
#include "system_options/program_state.h"

namespace zp::systemOptions {
namespace {

enum class Record { modemSetup, systemRecord };

struct ModemField {
    int row;
    std::string_view prompt;  // the value stands right after it
    Record record;
    Field field;
    bool hidden = false;
};

const ModemField kFields[] = {
    {10, "Modem Port....................... ", Record::modemSetup, modemSetupRecord::modemPort},
    {11, "Modem Speed...................... ", Record::modemSetup, modemSetupRecord::modemSpeed},
    {12, "Communications Password.......... ", Record::modemSetup, modemSetupRecord::communicationsPassword, true},
    {13, "Wait Time  military (hh:mm)...... ", Record::modemSetup, modemSetupRecord::waitTime},
    {14, "Should Wait Mode be entered at end of day? (Y/N) ", Record::systemRecord, systemRecord::endOfDayWaitMode},
};

class ModemSetup {
public:
    explicit ModemSetup(ProgramState& state) : state_(state), ctx_(state.ctx) {}

    void run() {
        atLocation(ctx_, at::openModemSetup, [&] {
            file_.emplace(ctx_.dataFile("ZPDCOMM.CMD"), modemSetupRecord::recordLength);
            if (file_->lengthBytes() == 0) {
                // A new file: its fields start blank.
                record_ = Bytes(modemSetupRecord::recordLength, 0);
                RecordView view(record_);
                for (const Field& field : modemSetupRecord::layout.fields)
                    if (field.encoding == Encoding::text) view.setText(field, "");
            } else {
                record_ = file_->read(1);
            }
        });
        atLocation(ctx_, at::readSystemRecord, [&] { state_.systemRecord = state_.storeControlFile->read(1); });
        draw();
        edit();
        save();
    }

private:
    Bytes& bytesOf(const ModemField& field) {
        return field.record == Record::modemSetup ? record_ : state_.systemRecord;
    }

    void showValue(const ModemField& field) {
        ctx_.normalColors();
        const int col = static_cast<int>(field.prompt.size()) + 1;
        const std::string value = field.hidden ? kPasswordMask
                                               : fitText(ConstRecordView(bytesOf(field)).text(field.field),
                                                         field.field.width);
        ctx_.screen.printAt(field.row, col, value);
    }

    void draw() {
        ctx_.normalColors();
        ctx_.screen.clear();
        ctx_.highlightColors();
        ctx_.screen.printAt(1, 1, centreTitle("System Options"));
        ctx_.screen.printAt(9, 1, "Modem Setup");
        ctx_.normalColors();
        for (const ModemField& field : kFields) {
            ctx_.screen.printAt(field.row, 1, field.prompt);
            showValue(field);
        }
        showKeyHint(ctx_, "Enter: next field   Backspace: previous field   [F1]: save");
    }

    // Each field in turn; a blank entry keeps the stored value. Ends after
    // the last field or at the exit key.
    void edit() {
        std::size_t step = 0;
        while (step < std::size(kFields)) {
            const ModemField& field = kFields[step];
            const FieldResult result = inkey(ctx_, {.prompt = field.prompt,
                                                    .fieldLength = field.field.width,
                                                    .fieldPosition = fieldPositionOf(field.row, 1),
                                                    .hiddenEntry = field.hidden});
            const bool exitKey = result.isExit(ctx_);
            if (!result.backFlag && !exitKey && !trimRight(result.entry).empty())
                RecordView(bytesOf(field)).setText(field.field, result.entry);
            showValue(field);
            if (exitKey) return;
            if (result.backFlag) {
                if (step > 0) --step;
            } else {
                ++step;
            }
        }
    }

    void save() {
        atLocation(ctx_, at::saveModemSetup, [&] {
            file_->write(1, record_);
            file_->close();
            state_.storeControlFile->write(1, state_.systemRecord);
        });
    }

    ProgramState& state_;
    ProgramContext& ctx_;
    std::optional<RecordFile> file_;  // ZPDCOMM.CMD, open only during the setup
    Bytes record_;
};

}  // namespace

void modemSetup(ProgramState& state) { ModemSetup(state).run(); }

}  // namespace zp::systemOptions
