// The disk drive specifications: the four path prefixes of ZPD000 record 1.
// A change, or a start-up that found ZPD050 invalid, ends in a system
// reset: the suite's start-up program is started afresh. The suite starts
// again from the data and program prefixes, so those two must lead to a
// directory; the accounting and spreadsheet prefixes serve other
// programs of the suite and are kept as typed.

#include <span>
#include <string>
#include <vector>

#include "library/directories.h"
#include "library/feedback.h"
#include "library/form.h"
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

const PathField kPaths[] = {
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
        const std::vector<FormField> fields = driveFields();
        showForm(ctx_, std::span(fields).first(std::size(kPaths)));
        // Any way of leaving "Enter to continue" but back goes on, the exit
        // key included; back returns to the last path.
        editForm(ctx_, fields);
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
            file_.emplace(ctx_.fileOf(driveSpecRecord::file), driveSpecRecord::recordLength);
            record_ = file_->lengthBytes() > 1 ? readRecordOrNew(*file_, driveSpecRecord::layout, 1)
                                               : driveSpecRecord::layout.newRecord();
            asRead_ = record_;
        });
    }

    // The four path fields, where the exit key does nothing, then "Enter to
    // continue".
    std::vector<FormField> driveFields() {
        std::vector<FormField> fields;
        for (const PathField& path : kPaths) {
            fields.push_back({.row = path.row,
                              .column = kPromptColumn,
                              .prompt = std::string(path.prompt),
                              .width = path.field.width,
                              .valueColumn = kValueColumn,
                              .exitKeyDisabled = true,
                              .keyHint = kPathFieldKeys,
                              .shown = shownText(record_, path.field),
                              .store = [this, &path](const std::string& entry) { return storePath(path, entry); }});
        }
        fields.push_back({.row = 12, .column = 29, .prompt = "Enter to continue  : ", .keyHint = kContinueKeys});
        return fields;
    }

    // A typed path is a prefix that file names are appended to, so it
    // always ends with a backslash; a path too long to keep its backslash
    // is refused, and so is a data or program path that leads to no
    // directory: the suite could not start again from it.
    StoreResult storePath(const PathField& field, const std::string& entry) {
        std::string path = entry;
        if (path.back() != '\\') path += '\\';
        if (static_cast<int>(path.size()) > field.field.width) return Refusal{"Path and its '\\' must fit in 20 characters"};
        if (field.mustExist && !prefixNamesDirectory(ctx_.paths, path)) return Refusal{"Path not found"};
        RecordView(record_).setText(field.field, path);
        changed_ = true;
        return std::nullopt;
    }

    void save() {
        atLocation(ctx_, at::saveDriveSpecs, [&] {
            record_ = saveChanges(ctx_, *file_, 1, driveSpecRecord::layout, asRead_, record_);
            file_->close();
        });
    }

    ProgramState& state_;
    ProgramContext& ctx_;
    std::optional<RecordFile> file_;  // ZPD000, open until the record is written
    Bytes record_;
    Bytes asRead_;  // record 1 as read
    bool changed_ = false;
};

}  // namespace

HandOver driveSpecifications(ProgramState& state) { return DriveSpecifications(state).run(); }

}  // namespace zp::systemOptions
