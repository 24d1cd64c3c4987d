// The disk drive specifications: the four path prefixes of ZPD000 record 1.
// A change, or a start-up that found ZPD050 invalid, ends in a system
// reset: the suite's start-up program is started afresh. The suite starts
// again from the data and program prefixes, so those two must lead to a
// directory; the accounting and spreadsheet prefixes serve other
// programs of the suite and are kept as typed.

#include <string>

#include "library/directories.h"
#include "library/errhand.h"
#include "library/feedback.h"
#include "library/inkey.h"
#include "library/text.h"
#include "library/window.h"
#include "store_files/layouts.h"
#include "system_options/program_state.h"

namespace zp::systemOptions {
namespace {

struct PathField {
    int row;
    std::string_view prompt;  // 42 characters: the value stands at column 54
    Field field;
    bool mustExist;  // the suite starts from this prefix: it must name a directory
};

const PathField kFields[] = {
    {8, "Drive Spec. for ZP data files           : ", driveSpecRecord::dataPath, true},
    {9, "Drive Spec. for accounting data files   : ", driveSpecRecord::accountingPath, false},
    {10, "Drive Spec. for ZPS programs            : ", driveSpecRecord::programPath, true},
    {11, "Drive Spec for spreadsheet files        : ", driveSpecRecord::spreadsheetPath, false},
};

constexpr std::string_view kPathFieldKeys = "Enter: next path   Backspace: previous path";
constexpr std::string_view kContinueKeys = "Enter: save the paths   Backspace: back to the paths";
constexpr int kPromptColumn = 12;
constexpr int kValueColumn = 54;

class DriveSpecifications {
public:
    explicit DriveSpecifications(ProgramState& state) : state_(state), ctx_(state.ctx) {}

    HandOver run() {
        open();
        windowOpen(ctx_, 7, 10, 12, 76);
        ctx_.screen.printAt(7, 30, "SET DISK DRIVE SPECIFICATIONS");
        for (const PathField& field : kFields) {
            inkey(ctx_, {.prompt = field.prompt, .fieldLength = field.field.width,
                         .fieldPosition = fieldPositionOf(field.row, kPromptColumn), .displayOnly = true});
            showValue(field);
        }
        // Going back at "Enter to continue" returns to the last path field;
        // any other answer, the exit key included, goes on.
        std::size_t firstStep = 0;
        for (;;) {
            editPaths(firstStep);
            showKeyHint(ctx_, kContinueKeys);
            const FieldResult result = inkey(ctx_, {.prompt = "Enter to continue  : ", .fieldLength = 1,
                                                    .fieldPosition = fieldPositionOf(12, 29)});
            if (!result.backFlag) break;
            firstStep = std::size(kFields) - 1;
        }
        save();
        windowClose(ctx_);
        showKeyHint(ctx_, "");

        if (changed_ || ctx_.block.text(slot::startupStatus) == "INVALID ZPD050") {
            state_.closeAll();
            ctx_.normalColors();
            ctx_.screen.clear();
            ctx_.blinkingColors();
            ctx_.screen.printAt(1, 1, "*** RESETTING SYSTEM ***");
            return HandOver{HandOver::Kind::freshStart, ctx_.block.text(slot::dataPath) + "zp0copyr"};
        }
        state_.closeAll();
        return exitToMainMenu(ctx_);
    }

private:
    void open() {
        atLocation(ctx_, at::openDriveSpecs, [&] {
            file_.emplace(ctx_.localFile("ZPD000"), driveSpecRecord::recordLength);
            if (file_->lengthBytes() > 1) {
                record_ = file_->read(1);
            } else {
                record_ = Bytes(driveSpecRecord::recordLength, 0);
                RecordView view(record_);
                for (const PathField& field : kFields) view.setText(field.field, "");
            }
        });
    }

    void showValue(const PathField& field) {
        ctx_.normalColors();
        ctx_.screen.printAt(field.row, kValueColumn,
                            fitText(ConstRecordView(record_).text(field.field), field.field.width));
    }

    // The four path fields, the exit key does nothing in them. A typed path
    // is a prefix that file names are appended to, so it always ends with a
    // backslash; a path too long to keep its backslash is refused, and so is
    // a data or program path that leads to no directory: the suite could
    // not start again from it.
    void editPaths(std::size_t step) {
        showKeyHint(ctx_, kPathFieldKeys);
        while (step < std::size(kFields)) {
            const PathField& field = kFields[step];
            const FieldResult result =
                inkey(ctx_, {.prompt = field.prompt, .fieldLength = field.field.width,
                             .fieldPosition = fieldPositionOf(field.row, kPromptColumn), .exitKeyDisabled = true});
            if (!result.backFlag && !result.entry.empty()) {
                std::string path = result.entry;
                if (path.back() != '\\') path += '\\';
                if (static_cast<int>(path.size()) > field.field.width) {
                    errbeep(ctx_, result.entry, "Path and its '\\' must fit in 20 characters");
                    showValue(field);
                    continue;
                }
                if (field.mustExist && !prefixNamesDirectory(ctx_.paths, path)) {
                    errbeep(ctx_, result.entry, "Path not found");
                    showValue(field);
                    continue;
                }
                RecordView(record_).setText(field.field, path);
                changed_ = true;
            }
            showValue(field);
            if (result.backFlag) {
                if (step > 0) --step;
            } else {
                ++step;
            }
        }
    }

    void save() {
        atLocation(ctx_, at::saveDriveSpecs, [&] {
            file_->write(1, record_);
            file_->close();
        });
    }

    ProgramState& state_;
    ProgramContext& ctx_;
    std::optional<RecordFile> file_;  // ZPD000, open until the record is written
    Bytes record_;
    bool changed_ = false;
};

}  // namespace

HandOver driveSpecifications(ProgramState& state) { return DriveSpecifications(state).run(); }

}  // namespace zp::systemOptions
