// The modem setup: port, speed, communications password and wait time of
// ZPDCOMM.CMD record 1, and the wait mode flag of the SystemRecord. The
// password is kept as typed, for the suite's communications programs, but
// is never shown: it is echoed and displayed as characters 254. ZPDCOMM.CMD
// is readable by its owner only, and the record's bytes are cleared when the
// setup ends.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library/feedback.h"
#include "library/form.h"
#include "library/text.h"
#include "store_files/layouts.h"
#include "system_options/layouts.h"
#include "system_options/program_state.h"

namespace zp::systemOptions {
namespace {

// The value of each field stands right after its prompt.
struct ModemField {
    int row;
    std::string_view prompt;
    Field field;
    bool hidden = false;  // shown and echoed as characters 254
};

const ModemField kModemFields[] = {
    {10, "Modem Port....................... ", modemSetupRecord::modemPort},
    {11, "Modem Speed...................... ", modemSetupRecord::modemSpeed},
    {12, "Communications Password.......... ", modemSetupRecord::communicationsPassword, true},
    {13, "Wait Time  military (hh:mm)...... ", modemSetupRecord::waitTime},
};
constexpr int kWaitModeRow = 14;

// Any text is taken as typed; one of blanks only keeps the stored value.
std::function<StoreResult(const std::string&)> storeTyped(Bytes& record, const Field& field) {
    return [&record, field](const std::string& entry) -> StoreResult {
        if (!trimRight(entry).empty()) RecordView(record).setText(field, entry);
        return std::nullopt;
    };
}

class ModemSetup {
public:
    explicit ModemSetup(ProgramState& state) : state_(state), ctx_(state.ctx) {}
    ~ModemSetup() {
        // The password is not left in memory.
        for (Bytes* copy : {&record_, &asRead_})
            if (!copy->empty()) ::explicit_bzero(copy->data(), copy->size());
    }
    ModemSetup(const ModemSetup&) = delete;
    ModemSetup& operator=(const ModemSetup&) = delete;

    void run() {
        atLocation(ctx_, at::openModemSetup, [&] {
            file_.emplace(ctx_.fileOf(modemSetupRecord::file), modemSetupRecord::recordLength,
                          OpenMode::readWriteOwnerOnly);
            record_ = readRecordOrNew(*file_, modemSetupRecord::layout, 1);
            asRead_ = record_;
        });
        atLocation(ctx_, at::readSystemRecord, [&] { state_.readSystemRecord(); });
        const std::vector<FormField> fields = modemFields();
        draw(fields);
        // Each field in turn, until the last one or the exit key.
        editForm(ctx_, fields);
        save();
    }

private:
    std::vector<FormField> modemFields() {
        std::vector<FormField> fields;
        for (const ModemField& modem : kModemFields) {
            fields.push_back({.row = modem.row,
                              .prompt = std::string(modem.prompt),
                              .width = modem.field.width,
                              .hiddenEntry = modem.hidden,
                              .shown = modem.hidden ? std::function<std::string()>([] { return kPasswordMask; })
                                                    : shownText(record_, modem.field),
                              .store = storeTyped(record_, modem.field)});
        }
        fields.push_back({.row = kWaitModeRow,
                          .prompt = "Should Wait Mode be entered at end of day? (Y/N) ",
                          .width = systemRecord::endOfDayWaitMode.width,
                          .shown = shownText(state_.systemRecord, systemRecord::endOfDayWaitMode),
                          .store = storeTyped(state_.systemRecord, systemRecord::endOfDayWaitMode)});
        return fields;
    }

    void draw(const std::vector<FormField>& fields) {
        ctx_.normalColors();
        ctx_.screen.clear();
        ctx_.highlightColors();
        ctx_.screen.printAt(1, 1, centreTitle("System Options"));
        ctx_.screen.printAt(9, 1, "Modem Setup");
        ctx_.normalColors();
        showForm(ctx_, fields);
        showKeyHint(ctx_, "Enter: next field   Backspace: previous field   [F1]: save");
    }

    // Two files, two writes, each on the disk before the next begins: the
    // modem setup first, then the wait mode flag. The flag lives in ZPD010
    // among the settings and the store directory that other programs write
    // in place while this one runs, so it cannot be replaced whole together
    // with ZPDCOMM.CMD. A crash between the two keeps the new modem setup
    // and the old wait mode flag, which the setup then shows as it is kept.
    void save() {
        atLocation(ctx_, at::saveModemSetup, [&] {
            record_ = saveChanges(ctx_, *file_, 1, modemSetupRecord::layout, asRead_, record_);
            file_->close();
            state_.saveSystemRecord();
        });
    }

    ProgramState& state_;
    ProgramContext& ctx_;
    std::optional<RecordFile> file_;  // ZPDCOMM.CMD, open only during the setup
    Bytes record_;
    Bytes asRead_;  // record 1 as read
};

}  // namespace

void modemSetup(ProgramState& state) { ModemSetup(state).run(); }

}  // namespace zp::systemOptions
